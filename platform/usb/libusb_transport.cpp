/*
 * Reaches USB devices through libusb, naming each by the bus and ports it is plugged into. Listing
 * hands out these keys, claiming turns a key into an open handle kept in a map, and transfers look
 * the handle up there until release closes it. A mutex guards the map.
 */
#include "platform/usb/libusb_transport.h"

#include <libusb.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace usb {

namespace {

constexpr int kInterface = 0;

// Bus 1 with ports 4 and then 1 gives "1-4.1". With no port numbers, or an error (negative n), the
// loop is skipped and the key is the bus number alone.
std::string PortPath(libusb_device* dev)
{
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    std::string key = std::to_string(libusb_get_bus_number(dev));
    for (int i = 0; i < n; ++i) key += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    return key;
}

class LibusbTransport : public ITransport
{
public:
    LibusbTransport()
    {
        // ListDevices and OpenByKey test for this null, because libusb would take a null context
        // to mean its default one.
        if (libusb_init(&m_ctx) != 0) m_ctx = nullptr;
    }
    ~LibusbTransport() override
    {
        // Handles belong to the context, so they are all closed before libusb_exit.
        for (auto& [key, h] : m_open) {
            libusb_release_interface(h, kInterface);
            libusb_close(h);
        }
        if (m_ctx) libusb_exit(m_ctx);
    }

    std::vector<DeviceInfo> ListDevices() override
    {
        std::vector<DeviceInfo> out;
        if (!m_ctx) return out;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(m_ctx, &list);
        // On failure n is negative and list stays null, so the result is simply empty.
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
            if (d.bDeviceClass == LIBUSB_CLASS_HUB) continue;
            DeviceInfo info;
            info.key = PortPath(list[i]);
            info.vendorId = d.idVendor;
            info.productId = d.idProduct;
            info.name = ProductName(list[i], d);
            out.push_back(std::move(info));
        }
        if (list) libusb_free_device_list(list, 1);
        return out;
    }

    bool Claim(const std::string& key) override
    {
        std::lock_guard lock(m_m);
        // One handle per key: a second claim fails until Release erases the entry.
        if (m_open.count(key)) return false;
        libusb_device_handle* h = OpenByKey(key);
        if (!h) return false;
        // Lets libusb detach a kernel driver on claim and reattach it on release. The result is
        // ignored because the claim below decides.
        libusb_set_auto_detach_kernel_driver(h, 1);
        if (libusb_claim_interface(h, kInterface) != 0) {
            libusb_close(h);
            return false;
        }
        m_open[key] = h;
        return true;
    }

    void Release(const std::string& key) override
    {
        std::lock_guard lock(m_m);
        auto it = m_open.find(key);
        if (it == m_open.end()) return;
        libusb_release_interface(it->second, kInterface);
        libusb_close(it->second);
        m_open.erase(it);
    }

    int Bulk(const std::string& key, BYTE endpoint, BYTE* data, int length, DWORD timeoutMs) override
    {
        libusb_device_handle* h = nullptr;
        {
            std::lock_guard lock(m_m);
            auto it = m_open.find(key);
            if (it == m_open.end()) return -1;
            h = it->second;
        }
        int moved = 0;
        const int r = libusb_bulk_transfer(h, endpoint, data, length, &moved, timeoutMs);
        // A time-out can strike after part of the data has moved, so the count is returned then
        // too; 0 means nothing arrived in time.
        if (r == 0 || r == LIBUSB_ERROR_TIMEOUT) return moved;
        return -1;
    }

    bool Reset(const std::string& key) override
    {
        std::lock_guard lock(m_m);
        // A claimed device is reset through its stored handle, which stays in the map; otherwise
        // one is opened just for the reset.
        if (auto it = m_open.find(key); it != m_open.end()) return libusb_reset_device(it->second) == 0;
        libusb_device_handle* h = OpenByKey(key);
        if (!h) return false;
        const int r = libusb_reset_device(h);
        libusb_close(h);
        // after a reset the device may come back as a new one; both count as done
        return r == 0 || r == LIBUSB_ERROR_NOT_FOUND;
    }

private:
    // Claim and Reset call this with m_m held; the caller must close the returned handle.
    libusb_device_handle* OpenByKey(const std::string& key)
    {
        if (!m_ctx) return nullptr;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(m_ctx, &list);
        libusb_device_handle* h = nullptr;
        for (ssize_t i = 0; i < n && !h; ++i)
            if (PortPath(list[i]) == key && libusb_open(list[i], &h) != 0) h = nullptr;
        // Drops the list's device references; an open handle keeps its own.
        if (list) libusb_free_device_list(list, 1);
        return h;
    }

    static CString ProductName(libusb_device* dev, const libusb_device_descriptor& d)
    {
        libusb_device_handle* h = nullptr;
        // Index 0 means the device has no product string. Then, or if opening or reading fails,
        // the IDs make the name, such as "USB device 1234:930c".
        if (d.iProduct && libusb_open(dev, &h) == 0) {
            unsigned char text[256] = {};
            const int n = libusb_get_string_descriptor_ascii(h, d.iProduct, text, sizeof text - 1);
            libusb_close(h);
            if (n > 0) return CString(std::string_view(reinterpret_cast<char*>(text), static_cast<size_t>(n)));
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "USB device %04x:%04x", d.idVendor, d.idProduct);
        return CString(std::string_view(buf));
    }

    libusb_context* m_ctx = nullptr;
    std::mutex m_m;
    std::map<std::string, libusb_device_handle*> m_open;
};

}  // namespace

ITransport& DefaultLibusbTransport()
{
    // Built on the first call and destroyed at program exit, which closes handles still open.
    static LibusbTransport t;
    return t;
}

}  // namespace usb

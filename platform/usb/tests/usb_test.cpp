/*
 * Tests the Windows-style device listing, file and device-tree calls against a fake transport, so
 * no hardware is needed. The fixture installs the fake with two devices; tests then open paths,
 * move bytes or eject through the public calls and check both the results and what the fake
 * recorded. The last test runs without the fixture, on the default transport.
 */
#include "platform/usb/usb.h"
#include "platform/win32/errors.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace usb;

namespace {

const GUID kClass{0x00a0a395, 0xce37, 0x4640, {0x86, 0x3c, 0x5f, 0x8d, 0xdd, 0x9d, 0x42, 0x8c}};

// One recorded Bulk call. For writes, data is a copy of the bytes sent; for reads it stays empty,
// even when a packet was delivered.
struct Transfer {
    std::string key;
    BYTE endpoint;
    std::vector<BYTE> data;
};

// A transport that plays packets to reads and records every transfer.
struct FakeTransport : ITransport {
    std::vector<DeviceInfo> devices;
    // Keys in busyElsewhere refuse to be claimed, as if another program held the device.
    std::set<std::string> claimed, busyElsewhere;
    std::deque<std::vector<BYTE>> inPackets;
    std::vector<Transfer> transfers;
    std::vector<std::string> resets;
    // Makes Bulk return -1 before anything is recorded.
    bool failTransfers = false;

    std::vector<DeviceInfo> ListDevices() override { return devices; }
    bool Claim(const std::string& key) override
    {
        if (busyElsewhere.count(key)) return false;
        // Inserting a key already present yields false, so a double claim fails just as in
        // LibusbTransport.
        return claimed.insert(key).second;
    }
    void Release(const std::string& key) override { claimed.erase(key); }
    int Bulk(const std::string& key, BYTE ep, BYTE* data, int length, DWORD) override
    {
        if (failTransfers) return -1;
        // Bit 7 of a USB endpoint address marks the direction towards the host: 0x82 reads from
        // endpoint 2, 0x03 writes to endpoint 3.
        if (ep & 0x80) {
            transfers.push_back({key, ep, {}});
            // The same result the libusb transport gives for a time-out with no data.
            if (inPackets.empty()) return 0;
            auto p = inPackets.front();
            inPackets.pop_front();
            // A packet longer than the buffer is cut, and its rest is lost because it has already
            // left the queue.
            const int n = std::min<int>(length, static_cast<int>(p.size()));
            std::copy(p.begin(), p.begin() + n, data);
            return n;
        }
        transfers.push_back({key, ep, std::vector<BYTE>(data, data + length)});
        return length;
    }
    bool Reset(const std::string& key) override
    {
        resets.push_back(key);
        return true;
    }
};

struct Usb : ::testing::Test {
    FakeTransport t;
    void SetUp() override
    {
        t.devices = {{"1-2", 0x1234, 0x1111, u"Mouse", true}, {"1-4.1", 0x1234, 0x930c, u"VARONEX Verdanta Interface", true}};
        SetTransport(&t);
        // The vendor filter outlives a test (the first one leaves 0x1234 set), so each starts from
        // 0, with which both devices are listed.
        SetVendorId(0);
    }
    // The fake dies with the fixture, so its pointer is withdrawn first.
    void TearDown() override { SetTransport(nullptr); }

    // Walks the whole interface list and returns the paths in device order, so index 1 is the
    // device at port key "1-4.1".
    std::vector<CString> Paths()
    {
        std::vector<CString> out;
        HDEVINFO list = SetupDiGetClassDevs(&kClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        EXPECT_NE(list, INVALID_HDEVINFO);
        SP_DEVICE_INTERFACE_DATA d;
        for (DWORD i = 0; SetupDiEnumDeviceInterfaces(list, nullptr, &kClass, i, &d); ++i) {
            CString p;
            EXPECT_TRUE(SetupDiGetDeviceInterfaceDetail(list, &d, &p));
            out.push_back(p);
        }
        // The loop ends on any failure; this proves it ended because the list ran out. It also
        // holds for an empty list, where the body never runs.
        EXPECT_EQ(win32::GetLastError(), ERROR_NO_MORE_ITEMS);
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(list));
        return out;
    }
};

}  // namespace

TEST_F(Usb, DevicePathsCarryVendorProductPortAndClass)
{
    const auto paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[1], CString(u"\\\\?\\usb#vid_1234&pid_930c#1-4.1#{00a0a395-ce37-4640-863c-5f8ddd9d428c}"));
    // No fake device has this vendor, while both have 0x1234.
    SetVendorId(0x9999);
    EXPECT_TRUE(Paths().empty());
    SetVendorId(0x1234);
    EXPECT_EQ(Paths().size(), 2u);
}

TEST_F(Usb, PipesAreBulkEndpointsByNumberAndDirection)
{
    const CString dev = Paths()[1];
    // The pipe number and the access together select the endpoint: PIPE02 for reading becomes
    // 0x82, PIPE03 for writing becomes 0x03.
    HANDLE in = CreateFile(dev + u"\\PIPE02", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFile(dev + u"\\PIPE03", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    // Two pipes are open but the device is claimed once; the fake would refuse a second claim of
    // the same key.
    EXPECT_EQ(t.claimed, std::set<std::string>{"1-4.1"});

    const BYTE cmd[] = {2};
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(out, cmd, 1, &n, nullptr));
    EXPECT_EQ(n, 1u);
    t.inPackets.push_back({'M', 'K'});
    BYTE buf[64];
    ASSERT_TRUE(ReadFile(in, buf, 64, &n, nullptr));
    EXPECT_EQ(n, 2u);
    ASSERT_TRUE(ReadFile(in, buf, 64, &n, nullptr));  // nothing within the time-out
    EXPECT_EQ(n, 0u);
    // One write and two reads, as the read that found no packet also reached the transport.
    ASSERT_EQ(t.transfers.size(), 3u);
    EXPECT_EQ(t.transfers[0].endpoint, 0x03);
    EXPECT_EQ(t.transfers[1].endpoint, 0x82);

    // a pipe opened for reading cannot write
    EXPECT_FALSE(WriteFile(in, cmd, 1, &n, nullptr));
    EXPECT_EQ(win32::GetLastError(), ERROR_ACCESS_DENIED);
    t.failTransfers = true;
    EXPECT_FALSE(ReadFile(in, buf, 64, &n, nullptr));

    EXPECT_TRUE(CloseHandle(in));
    // The claim is shared by the pipes, so it lasts until the last handle on the device closes.
    EXPECT_EQ(t.claimed.size(), 1u);
    EXPECT_TRUE(CloseHandle(out));
    EXPECT_TRUE(t.claimed.empty());
    EXPECT_FALSE(CloseHandle(out));
    EXPECT_EQ(win32::GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Usb, OpeningFailsForMissingBusyOrSharedPaths)
{
    const CString dev = Paths()[1];
    // An unknown port key or a suffix that is not PIPE with a number counts as a missing file.
    // Asking a pipe for both directions is an invalid parameter, since a bulk endpoint runs one
    // way only.
    struct Case {
        CString path;
        DWORD access;
        DWORD error;
    } cases[] = {
        {u"\\\\?\\usb#vid_1234&pid_930c#9-9#{00a0a395-ce37-4640-863c-5f8ddd9d428c}", GENERIC_READ, ERROR_FILE_NOT_FOUND},
        {dev + u"\\PIPE02", GENERIC_READ | GENERIC_WRITE, ERROR_INVALID_PARAMETER},
        {dev + u"\\PIPEX", GENERIC_READ, ERROR_FILE_NOT_FOUND},
        {dev + u"\\other", GENERIC_READ, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateFile(c.path, c.access, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE) << c.path.ToUtf8();
        EXPECT_EQ(win32::GetLastError(), c.error) << c.path.ToUtf8();
    }

    // Share mode 0 makes this open exclusive, so the next one fails although it offers to share
    // reading itself.
    HANDLE probe = CreateFile(dev, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFile(dev, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(win32::GetLastError(), ERROR_SHARING_VIOLATION);
    // Sharing is judged per path, so a pipe opens beside its device; the lower-case name shows
    // that case does not matter.
    HANDLE pipe = CreateFile(dev + u"\\pipe02", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(pipe, INVALID_HANDLE_VALUE);  // another path
    CloseHandle(pipe);
    CloseHandle(probe);

    // Both handles are closed by now, so the next open must claim the device afresh, and the
    // refusal surfaces as access denied.
    t.busyElsewhere.insert("1-4.1");
    EXPECT_EQ(CreateFile(dev, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(win32::GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Usb, DeviceTreeAndEject)
{
    DEVINST root = 0;
    // A null ID stands for the root of the tree.
    ASSERT_EQ(CM_Locate_DevNode(&root, nullptr, 0), CR_SUCCESS);
    ULONG status = 0, problem = 0;
    ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, root, 0), CR_SUCCESS);
    EXPECT_EQ(status & DN_REMOVABLE, 0u);

    std::vector<std::pair<CString, CString>> seen;
    DEVINST n = 0;
    // The first step goes down to a child, later ones move sideways; n serves as both the starting
    // node and the result.
    for (CONFIGRET r = CM_Get_Child(&n, root, 0); r == CR_SUCCESS; r = CM_Get_Sibling(&n, n, 0)) {
        CString id, name;
        EXPECT_EQ(CM_Get_Device_ID(n, &id, 0), CR_SUCCESS);
        // There is no friendly name, so the name stored in seen comes from the description read
        // next.
        EXPECT_EQ(CM_Get_DevNode_Registry_Property(n, CM_DRP_FRIENDLYNAME, &name, 0), CR_NO_SUCH_VALUE);
        EXPECT_EQ(CM_Get_DevNode_Registry_Property(n, CM_DRP_DEVICEDESC, &name, 0), CR_SUCCESS);
        DEVINST parent = 0;
        EXPECT_EQ(CM_Get_Parent(&parent, n, 0), CR_SUCCESS);
        EXPECT_EQ(parent, root);
        seen.emplace_back(id, name);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, CString(u"USB\\VID_1234&PID_930C\\1-4.1"));
    EXPECT_EQ(seen[1].second, CString(u"VARONEX Verdanta Interface"));

    DEVINST unit = 0;
    // The ID was listed in upper case, yet the lower-case form finds the same node.
    ASSERT_EQ(CM_Locate_DevNode(&unit, u"usb\\vid_1234&pid_930c\\1-4.1", 0), CR_SUCCESS);
    // an open handle vetoes the eject
    HANDLE h = CreateFile(Paths()[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    int veto = 0;
    EXPECT_EQ(CM_Request_Device_Eject(unit, &veto, nullptr, 0), CR_REMOVE_VETOED);
    CloseHandle(h);
    EXPECT_EQ(CM_Request_Device_Eject(unit, &veto, nullptr, 0), CR_SUCCESS);
    // Exactly one reset: the vetoed attempt never reached the transport, the successful one did.
    EXPECT_EQ(t.resets, std::vector<std::string>{"1-4.1"});
    EXPECT_EQ(CM_Request_Device_Eject(root, &veto, nullptr, 0), CR_REMOVE_VETOED);
}

TEST(UsbLibusb, ListingWithoutDevicesOrPermissionsDoesNotFail)
{
    // whatever the machine has (often nothing, or no access): the call returns a list
    SetTransport(nullptr);
    HDEVINFO list = SetupDiGetClassDevs(&kClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(list, INVALID_HDEVINFO);
    SetupDiDestroyDeviceInfoList(list);
}

/*
 * Stores and reads per-device settings under the current user's registry hive, one key per device.
 * Every read or write opens the key, does its work and closes it again, so no handle is kept
 * between calls. Reads report a missing key, a missing value or a wrong type alike as an empty
 * optional, and writes create the key when needed.
 */
#include "hardware/devicekey.h"

#include "platform/registry/registry.h"

#include <vector>

namespace devicekey {

namespace {

// Opens the device key for reading, or for writing (created when missing); null on failure.
HKEY OpenKey(const CString& device, bool write)
{
    HKEY key = nullptr;
    const CString path = KeyPath(device);
    const LSTATUS r = write ? win32::RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                    KEY_WRITE, nullptr, &key, nullptr)
                            : win32::RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    return r == ERROR_SUCCESS ? key : nullptr;
}

// Closes the key on every return path and accepts the null of a failed open. It owns the handle,
// so a copy would close it twice.
struct KeyCloser {
    HKEY key;
    ~KeyCloser()
    {
        if (key) win32::RegCloseKey(key);
    }
};

}  // namespace

CString KeyPath(const CString& device)
{
    CString path;
    path.Format(u"%s\\Devices\\%s", kRoot, device);
    return path;
}

std::optional<DWORD> ReadDword(const CString& device, const CString& value)
{
    KeyCloser k{OpenKey(device, false)};
    if (!k.key) return std::nullopt;
    DWORD type = 0, data = 0, size = sizeof data;
    // Type and size are both checked, so data is returned only when all four bytes were filled by
    // a DWORD value.
    if (win32::RegQueryValueEx(k.key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return std::nullopt;
    return data;
}

std::optional<CString> ReadString(const CString& device, const CString& value)
{
    KeyCloser k{OpenKey(device, false)};
    if (!k.key) return std::nullopt;
    DWORD type = 0, size = 0;
    // The first query asks only for type and byte size; REG_EXPAND_SZ text is returned without
    // expanding its variables here.
    if (win32::RegQueryValueEx(k.key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // One extra zero unit ends text stored without a terminator: 8 stored bytes give 5 units, the
    // last staying zero.
    std::vector<char16_t> text(size / sizeof(char16_t) + 1, 0);
    size = static_cast<DWORD>(text.size() * sizeof(char16_t));
    if (win32::RegQueryValueEx(k.key, value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return CString(text.data());  // up to the first zero
}

bool WriteDword(const CString& device, const CString& value, DWORD data)
{
    KeyCloser k{OpenKey(device, true)};
    return k.key && win32::RegSetValueEx(k.key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                         sizeof data) == ERROR_SUCCESS;
}

bool WriteString(const CString& device, const CString& value, const CString& data)
{
    KeyCloser k{OpenKey(device, true)};
    // Bytes, not characters, with the terminator counted: a three-character text takes 8.
    const DWORD size = static_cast<DWORD>((data.GetLength() + 1) * sizeof(char16_t));
    return k.key && win32::RegSetValueEx(k.key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.GetString()),
                                         size) == ERROR_SUCCESS;
}

bool WriteServer(const CString& device, const CString& address, DWORD port, const CString& name)
{
    // Stops at the first write that fails; values already written stay.
    return WriteDword(device, u"Enabled", 1) && WriteString(device, u"Address", address) &&
           WriteDword(device, u"Port", port) && WriteString(device, u"Name", name);
}

}  // namespace devicekey

bool IsNetworkDeviceEnabled(const CString& deviceKeyName)
{
    // A missing or non-DWORD value counts as disabled, any nonzero number as enabled.
    const auto enabled = devicekey::ReadDword(deviceKeyName, u"Enabled");
    return enabled && *enabled != 0;
}

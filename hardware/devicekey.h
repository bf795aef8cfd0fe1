#pragma once
// The current user's registry entries of network device servers: one key per device under
// "Software\VARONEX\Nodexa\Devices". Reads take read-only access; a missing key or value reads
// as absent.
#include "platform/mfc/cstring.h"

#include <optional>

namespace devicekey {

constexpr const char16_t* kRoot = u"Software\\VARONEX\\Nodexa";

// "Software\VARONEX\Nodexa\Devices\<device>"
CString KeyPath(const CString& device);

std::optional<DWORD> ReadDword(const CString& device, const CString& value);
std::optional<CString> ReadString(const CString& device, const CString& value);
bool WriteDword(const CString& device, const CString& value, DWORD data);
bool WriteString(const CString& device, const CString& value, const CString& data);
// The device's server entry: enabled, at the address and port, with a display name.
bool WriteServer(const CString& device, const CString& address, DWORD port, const CString& name);

}  // namespace devicekey

// "Enabled" of the device key is not 0: the device is reached through its device server.
bool IsNetworkDeviceEnabled(const CString& deviceKeyName);

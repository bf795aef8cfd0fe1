#pragma once
// Test seams of the registry. Tests run as root, for whom every file is writable; this lets them
// see the machine hive as an ordinary user does.
namespace win32::registry_testing {

// true: the machine hive counts as not writable whatever its file permissions;
// false: its file permissions decide again.
void SetMachineReadOnly(bool readOnly);

}  // namespace win32::registry_testing

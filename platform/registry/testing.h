#pragma once
// Test seams of the registry. Tests run as root, for whom every file is writable; this lets them
// see the machine hive as an ordinary user does.
namespace win32::registry_testing {

// true: the machine hive counts as not writable whatever its file permissions;
// false: its file permissions decide again.
void SetMachineReadOnly(bool readOnly);

// true: every call looks for edits of the hive files by other programs, as the test main asks
// (PRAXIUM_REGISTRY_LOOK_ALWAYS=1), since tests write hive files directly and read them at once;
// false: such edits are looked for once per tick of the coarse clock, as in the program.
void SetLookAtEveryCall(bool always);

}  // namespace win32::registry_testing

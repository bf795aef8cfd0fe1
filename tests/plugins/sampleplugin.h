#pragma once
// The sample plug-in library's classes and the properties it answers, shared with the tests.
#include "shell/praxiumplugin.h"

// Four classes of one library: "Scope" (enabled), a second "Scope" that is disabled, "Meter"
// (enabled), and one whose Initialize refuses.
// {3A7C1E20-5B64-4F0D-8E2A-61C9D4B7A001}
constexpr CLSID CLSID_SampleScope{0x3A7C1E20, 0x5B64, 0x4F0D, {0x8E, 0x2A, 0x61, 0xC9, 0xD4, 0xB7, 0xA0, 0x01}};
constexpr CLSID CLSID_SampleScopeDisabled{0x3A7C1E20, 0x5B64, 0x4F0D, {0x8E, 0x2A, 0x61, 0xC9, 0xD4, 0xB7, 0xA0, 0x02}};
constexpr CLSID CLSID_SampleMeter{0x3A7C1E20, 0x5B64, 0x4F0D, {0x8E, 0x2A, 0x61, 0xC9, 0xD4, 0xB7, 0xA0, 0x03}};
constexpr CLSID CLSID_SampleRefusing{0x3A7C1E20, 0x5B64, 0x4F0D, {0x8E, 0x2A, 0x61, 0xC9, 0xD4, 0xB7, 0xA0, 0x04}};

// Its menu (number 0): three commands. Menu 1: the first command, a separator, and a popup
// with the other two.
constexpr UINT kSampleRun = 100, kSampleStop = 101, kSampleSettings = 102;
// Stop is disabled by its update.

// Properties: 1 and 2 are its two values (kept in the workspace section); the others tell a
// test what the plug-in saw.
enum SampleProperty : int {
    kSampleValue1 = 1,
    kSampleValue2 = 2,
    // the interface command kind only "Meter" takes; reading it gives the last text taken
    kSampleInterfaceKind = 7,
    kSampleCommands = 100,      // the command ids received, comma-separated
    kSampleIdleCount = 101,
    kSampleVisible = 102,       // "01": instrument 0 hidden, 1 shown
    kSampleUpdates = 103,       // the command-UI ids seen in updates, comma-separated
    kSampleTerminated = 104,    // "1" after Terminate
    kSampleMainWindow = 105,    // "1" after SetMainWindow with flag 1
    kSampleMessages = 106,      // messages taken
};
// The message the "Scope" plug-ins take in pre-translation.
constexpr UINT kSampleTakenMessage = 0x8000 + 1;

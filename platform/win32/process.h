#pragma once
// Processes: a command line split as the platform's process creation splits it, started with the
// caller's folder and environment; a handle to wait on and to ask for the exit code.
#include "platform/win32/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace win32 {

struct ProcessRecord;
using HPROCESS = ProcessRecord*;

constexpr DWORD STILL_ACTIVE = 259;

// The first token names the program: up to the next blank, or between quotes without escapes.
// The others follow the run-time library's rules: quotes group, 2n backslashes before a quote give
// n backslashes and the quote groups, 2n+1 give n backslashes and a literal quote, a doubled quote
// inside quotes is a literal quote, other backslashes are literal.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
// Arguments without a program name in front, split by the rules of the arguments above.
std::vector<std::u16string> SplitArguments(std::u16string_view arguments);

// Starts the program (searched on PATH when its name has no slash). The child gets only the
// standard streams; every other descriptor is closed in it. Null when the program cannot be
// started (GetLastError-style code in *error: 2 not found, 5 access denied, 193 bad format).
HPROCESS CreateProcess(std::u16string_view commandLine, DWORD* error = nullptr);
// As above, in the working folder given (empty: the caller's); a folder that cannot be entered
// gives error 3.
HPROCESS CreateProcessIn(std::u16string_view commandLine, std::u16string_view directory, DWORD* error = nullptr);
// As above with the program (the first entry) and each argument given as they are, never split.
HPROCESS CreateProcessWithArguments(const std::vector<std::u16string>& args, std::u16string_view directory,
                                    DWORD* error = nullptr);
// WAIT_OBJECT_0 when the process has ended, WAIT_TIMEOUT otherwise.
DWORD WaitForProcess(HPROCESS process, DWORD ms);
// STILL_ACTIVE while it runs; the exit status, or 128 + the signal that ended it.
DWORD GetExitCodeProcess(HPROCESS process);
int GetProcessId(HPROCESS process);
// Ends a running child at once (it is killed; the code given is not its status). False when it
// had already ended.
BOOL TerminateProcess(HPROCESS process, UINT exitCode);
// Forgets the handle; a child still running is reaped later, never left as a zombie.
void CloseProcessHandle(HPROCESS process);

}  // namespace win32

#pragma once
// Starting other programs from a command line.
#include "platform/mfc/cstring.h"
#include "platform/win32/process.h"

// The path in double quotes when it holds a blank and is not quoted yet, then a blank and the
// arguments when there are any.
CString BuildCommandLine(const CString& program, LPCTSTR arguments);
// The program path is one argument, whatever it holds; the arguments are split by the platform's
// rules. Waits as RunProgram.
win32::HPROCESS RunProgramWithArguments(const CString& program, LPCTSTR arguments, bool wait);
// Null when the program cannot be started. With wait the caller's messages keep being served
// until the program ends or the application quits; without, it returns once the program started.
// The caller closes the handle (win32::CloseProcessHandle).
win32::HPROCESS RunProgram(const CString& commandLine, bool wait);
// 32 when the program was started, 2 when not; the program is not waited for.
int RunCommandLineAsShell(const CString& commandLine);

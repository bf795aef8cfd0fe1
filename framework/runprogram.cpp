#include "framework/runprogram.h"

#include "platform/mfc/ui/app.h"
#include "platform/win32/kernel.h"

CString BuildCommandLine(const CString& program, LPCTSTR arguments)
{
    CString path = program;
    if (!path.IsEmpty() && path[0] != u'"' && path.Find(u' ') >= 0) path = CString(u"\"") + path + CString(u"\"");
    if (!arguments || !*arguments) return path;
    CString line;
    line.Format(u"%s %s", path.GetString(), arguments);
    return line;
}

win32::HPROCESS RunProgramWithArguments(const CString& program, LPCTSTR arguments, bool wait)
{
    return RunProgram(BuildCommandLine(program, arguments), wait);
}

win32::HPROCESS RunProgram(const CString& commandLine, bool wait)
{
    win32::HPROCESS p = win32::CreateProcess(commandLine.str());
    if (!p || !wait) return p;
    // the interface stays alive while the program runs; a quit ends the wait, not the program
    auto ended = [p] { return win32::WaitForProcess(p, 0) == WAIT_OBJECT_0; };
    while (!ended()) {
        if (AfxPumpUntil(ended, 200)) break;
        MSG m;
        if (::PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) break;
    }
    return p;
}

int RunCommandLineAsShell(const CString& commandLine)
{
    win32::HPROCESS p = RunProgram(commandLine, false);
    if (!p) return 2;
    win32::CloseProcessHandle(p);
    return 32;
}

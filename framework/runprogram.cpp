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

namespace {

win32::HPROCESS Started(win32::HPROCESS p, bool wait)
{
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

}  // namespace

win32::HPROCESS RunProgramWithArguments(const CString& program, LPCTSTR arguments, bool wait)
{
    // the path is one argument whatever it holds; one that came in quotes loses them
    std::u16string path = program.str();
    if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') path = path.substr(1, path.size() - 2);
    std::vector<std::u16string> args{path};
    if (arguments)
        for (std::u16string& a : win32::SplitArguments(arguments)) args.push_back(std::move(a));
    return Started(win32::CreateProcessWithArguments(args, {}), wait);
}

win32::HPROCESS RunProgram(const CString& commandLine, bool wait) { return Started(win32::CreateProcess(commandLine.str()), wait); }

int RunCommandLineAsShell(const CString& commandLine)
{
    win32::HPROCESS p = RunProgram(commandLine, false);
    if (!p) return 2;
    win32::CloseProcessHandle(p);
    return 32;
}

#pragma once
// What instrument windows need of the program's shell: the help file of an instrument, opening
// help at a context, and the main window. The shell installs its implementation at start-up;
// without one there is no help and the main window is the framework's.
#include "platform/mfc/ui/wnd.h"

class IInstrumentShell
{
public:
    static constexpr UINT kHelpContext = 15;  // the HTML Help command that opens a context id

    virtual ~IInstrumentShell() = default;
    // The full path of the help file for a context id and help command; empty for no help.
    virtual CString GetHelpFilePath(DWORD contextId, UINT command) = 0;
    // Opens HTML Help: the path with ">context" appended, the command and its data.
    virtual void ShowHtmlHelp(const CString& path, UINT command, DWORD_PTR data) = 0;
    // The program's main window, or none.
    virtual CWnd* GetMainWindow() = 0;
};

void SetInstrumentShell(IInstrumentShell* shell);
IInstrumentShell* GetInstrumentShell();
// The shell's main window, else the framework's.
CWnd* GetInstrumentMainWindow();

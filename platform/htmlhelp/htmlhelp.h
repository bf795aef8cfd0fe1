#pragma once
// Help files: a topic, the topic of a context id, or the default topic of a compiled help file,
// shown in a help window on the web engine; closing every help window.
//
// The file name may carry a topic ("help.chm::/scope.htm") and a window name after ">"
// ("help.chm>context"), which is ignored: every file has one help window. A missing file, a
// missing topic or an unknown context id is reported in a message box and answers null.
// Main thread only.
#include "platform/mfc/ui/user.h"

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;  // data: the topic (const char16_t*), or 0 for the default
constexpr UINT HH_HELP_CONTEXT = 0x000F;   // data: the context id
constexpr UINT HH_CLOSE_ALL = 0x0012;

// The help window's handle (a top-level frame window with the topic in a browser view) or null.
// The caller's window is not the help window's owner: help stays open when the caller goes.
HWND HtmlHelp(HWND caller, const char16_t* file, UINT command, DWORD_PTR data);

// Registers the help scheme with the web engine; called before the application object exists.
void HtmlHelpRegisterScheme();

namespace htmlhelp {

// For tests and the shell's status: the address the help window of that file shows, empty when
// it has none; the number of help windows open.
std::u16string ShownAddress(const char16_t* file);
// The title of the page it shows.
std::u16string ShownTitle(const char16_t* file);
// The text of the page it shows, read back from the page (pumping events, at most timeoutMs).
std::u16string ShownText(const char16_t* file, int timeoutMs = 10000);
// The help window of that file, or null.
HWND WindowOf(const char16_t* file);
int OpenWindowCount();
// Waits (pumping events, at most timeoutMs) until the window of that file has loaded its page;
// true when it did.
bool WaitForLoad(const char16_t* file, int timeoutMs);
// The browser widget of the help window (opaque here), for pictures in tests.
void* WindowWidget(const char16_t* file);

}  // namespace htmlhelp

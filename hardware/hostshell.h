#pragma once
// What a card object needs of the program's shell: a way to run work on the user-interface
// thread and the notification window that receives the card's progress codes. The main frame
// implements it; the card object may call it from its worker thread.
#include "platform/win32/types.h"

#include <functional>

// The WM_COMMNOTIFY code of a card object whose link failed: it runs without an interface until
// the next probe.
constexpr WPARAM kCommNotifyLinkLost = 502;

class IHostShell
{
public:
    virtual ~IHostShell() = default;
    // Queues fn to run on the user-interface thread and returns at once.
    virtual void PostToUi(std::function<void()> fn) = 0;
    // Posts WM_COMMNOTIFY with the code and parameter to the notification window.
    virtual void PostCommNotify(WPARAM code, LPARAM param) = 0;
};

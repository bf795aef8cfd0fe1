#pragma once
// The shell of the program's card objects until the main frame is one: work from the worker
// runs on the user-interface thread (so a worker's stream error beeps and is shown there), and
// the card's progress codes go to the notification window once one is set.
#include "hardware/hostshell.h"
#include "platform/mfc/ui/user.h"

#include <atomic>

class CUiHostShell : public IHostShell
{
public:
    // Where WM_COMMNOTIFY goes; none drops the codes.
    void SetNotifyWindow(HWND window) { m_notify.store(window); }
    HWND GetNotifyWindow() const { return m_notify.load(); }

    // Without an interface thread there is no window to touch, and fn runs where it is.
    void PostToUi(std::function<void()> fn) override;
    void PostCommNotify(WPARAM code, LPARAM param) override;

private:
    std::atomic<HWND> m_notify{nullptr};
};

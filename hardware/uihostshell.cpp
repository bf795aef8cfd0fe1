/*
 * Passes calls and progress codes from a worker to the interface thread.
 */
#include "hardware/uihostshell.h"

#include "platform/mfc/ui/user.h"

void CUiHostShell::PostToUi(std::function<void()> fn)
{
    if (!fn) return;
    // The move may empty fn even when the post fails, so a copy stays runnable.
    std::function<void()> keep = fn;
    if (!::PostCallToUiThread(std::move(fn))) keep();
}

void CUiHostShell::PostCommNotify(WPARAM code, LPARAM param)
{
    if (HWND h = m_notify.load()) ::PostMessage(h, WM_COMMNOTIFY, code, param);
}

#pragma once
// Objects that watch and alter the messages of an existing window: each puts itself in front of
// the window's procedure, several in a chain per window, the one hooked last seeing a message first.
#include "platform/mfc/object.h"
#include "platform/mfc/ui/wnd.h"

class CSubclassWnd : public CObject
{
    DECLARE_DYNAMIC(CSubclassWnd)

public:
    CSubclassWnd() = default;
    ~CSubclassWnd() override;
    CSubclassWnd(const CSubclassWnd&) = delete;
    CSubclassWnd& operator=(const CSubclassWnd&) = delete;

    // Puts the object at the front of the window's chain; false for no window or one hooked already.
    BOOL HookWindow(HWND hwnd);
    void Unhook();
    BOOL IsHooked() const { return m_hWnd != nullptr; }
    HWND GetHwnd() const { return m_hWnd; }

    // The base passes the message to the next object of the chain, at its end to the window.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The current message passed on.
    LRESULT Default();

protected:
    HWND m_hWnd = nullptr;
    WNDPROC m_pOldWndProc = nullptr;
    CSubclassWnd* m_pNext = nullptr;

private:
    static LRESULT HookWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

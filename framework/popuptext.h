#pragma once
// A one-line tip in the tooltip colours next to the pointer: shown without taking the activation,
// after an optional delay, and gone as soon as the pointer leaves it or presses on it.
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/wnd.h"

class CPopupText : public CWnd
{
public:
    enum Options : DWORD { GrowLeft = 0x1 };  // a new text keeps the right edge
    static constexpr UINT_PTR ShowTimerId = 1;

    CPopupText();
    ~CPopupText() override;

    // A zero-size pop-up at the point.
    BOOL Create(CPoint point, CWnd* parent, DWORD options = 0, UINT id = 0);
    // 0: at once.
    void ShowDelayed(UINT delayMs);
    // Stops a pending show, hides the window and lets the mouse go.
    void Cancel();
    bool IsShowPending() const { return m_bPending; }

    CSize m_szMargins{2, 2};
    UINT m_nFormat;
    COLORREF m_crText;
    COLORREF m_crBackground;

    void OnPaint();
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    // never activated: the click is eaten
    LRESULT OnMouseActivateMessage(WPARAM, LPARAM);
    void OnActivate(UINT state, CWnd* other, BOOL minimized) {}

protected:
    void Show();

    CString m_strText;
    CFont m_font;
    DWORD m_dwOptions = 0;
    CRect m_rcHot;
    bool m_bPending = false;

    DECLARE_MESSAGE_MAP()
};

/*
 * Shows text in a small bordered popup without activating it. Setting the window text sizes it,
 * ShowDelayed starts a timer, and Show displays it and captures the mouse, so that Cancel can
 * follow when the pointer leaves or a button is pressed. Create comes first, and the owner places
 * the window before it is shown.
 */
#include "framework/popuptext.h"

#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/msgmap.h"

BEGIN_MESSAGE_MAP(CPopupText, CWnd)
ON_WM_PAINT()
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_MOUSEACTIVATE, OnMouseActivateMessage)
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CPopupText::CPopupText()
    : m_nFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE),
      m_crText(::GetSysColor(COLOR_INFOTEXT)),
      m_crBackground(::GetSysColor(COLOR_INFOBK))
{
    NONCLIENTMETRICS metrics;
    ::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    m_font.CreateFontIndirect(&metrics.lfStatusFont);
}

CPopupText::~CPopupText()
{
    if (m_hWnd) DestroyWindow();
}

BOOL CPopupText::Create(CPoint point, CWnd* parent, DWORD options, UINT id)
{
    m_dwOptions = options;
    // Registered once; the class has no background brush, so OnPaint fills the client area itself.
    static const CString cls(AfxRegisterWndClass(0));
    return CreateEx(WS_EX_TOOLWINDOW, cls, u"", WS_POPUP | WS_BORDER, point.x, point.y, 0, 0,
                    parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

LRESULT CPopupText::OnSetText(WPARAM, LPARAM lParam)
{
    m_strText = lParam ? reinterpret_cast<LPCTSTR>(lParam) : u"";
    CRect window;
    GetWindowRect(&window);
    CRect text = window;
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_font);
        dc.DrawText(m_strText, &text, DT_CALCRECT | m_nFormat);
        dc.SelectObject(old);
    }
    const int cx = text.Width() + 2 * m_szMargins.cx, cy = text.Height() + 2 * m_szMargins.cy;
    // GrowLeft holds the right edge: for a window from 100 to 180, a new width of 120 gives a left
    // edge of 60.
    const int left = (m_dwOptions & GrowLeft) ? window.right - cx : window.left;
    SetWindowPos(nullptr, left, window.top, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    return Default();
}

void CPopupText::ShowDelayed(UINT delayMs)
{
    if (delayMs == 0) {
        Show();
        return;
    }
    // A second call while one is waiting restarts the wait, as the timer id is the same.
    m_bPending = SetTimer(ShowTimerId, delayMs, nullptr) != 0;
}

void CPopupText::Show()
{
    ShowWindow(SW_SHOWNA);
    Invalidate(TRUE);
    UpdateWindow();
    // The timer would otherwise fire again after each interval.
    KillTimer(ShowTimerId);
    m_bPending = false;
    GetClientRect(&m_rcHot);
    // With the capture, moves outside the window arrive here and reach OnMouseMove.
    SetCapture();
}

void CPopupText::Cancel()
{
    if (!m_hWnd) return;
    KillTimer(ShowTimerId);
    m_bPending = false;
    ShowWindow(SW_HIDE);
    // Another window's capture is left alone.
    if (GetCapture() == this) ::ReleaseCapture();
}

void CPopupText::OnTimer(UINT_PTR id)
{
    if (id == ShowTimerId) Show();
}

void CPopupText::OnMouseMove(UINT, CPoint point)
{
    if (!m_rcHot.PtInRect(point)) Cancel();
}

void CPopupText::OnLButtonDown(UINT, CPoint) { Cancel(); }

LRESULT CPopupText::OnMouseActivateMessage(WPARAM, LPARAM)
{
    Cancel();
    // The click is dropped and the popup stays inactive.
    return MA_NOACTIVATEANDEAT;
}

void CPopupText::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_crBackground);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(m_crText);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_strText, &client, m_nFormat);
    dc.SelectObject(old);
}

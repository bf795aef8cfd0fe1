/*
 * Hooks a list box and turns mouse moves into a tip for entries cut off at its edge. WindowProc
 * hands each move to OnMouseMove, which has HitItem find and measure the entry, TextFits judge its
 * width, and m_tip wait and show. The mouse capture passes between the list box and the tip, and
 * m_nCurItem remembers the last entry so that moves within it leave the tip alone.
 */
#include "framework/listboxtiphandler.h"

#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"

IMPLEMENT_DYNAMIC(CListBoxTipHandler, CSubclassWnd)

CListBoxTipHandler::~CListBoxTipHandler()
{
    Unhook();
}

BOOL CListBoxTipHandler::Attach(CListBox* listBox)
{
    if (!listBox || !HookWindow(listBox->GetSafeHwnd())) return FALSE;
    m_nCtrlId = static_cast<UINT>(listBox->GetDlgCtrlID());
    // Replaces the 500 ms default, so a caller's own delay must be set after Attach.
    m_nTipDelay = ::GetDoubleClickTime();
    if (!m_tip.m_hWnd) m_tip.Create(CPoint(0, 0), listBox, 0, 0);
    return TRUE;
}

LRESULT CListBoxTipHandler::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEMOVE) OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return CSubclassWnd::WindowProc(message, wParam, lParam);
}

int CListBoxTipHandler::HitItem(int x, int y, CRect& rect, CString& text)
{
    rect.SetRectEmpty();
    text.Empty();
    CWnd* box = CWnd::FromHandle(m_hWnd);
    CRect client;
    box->GetClientRect(&client);
    const DWORD hit = static_cast<DWORD>(box->SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y)));
    // the list box answers the nearest entry with the high word set when the point is past them
    if (HIWORD(hit) || !client.PtInRect(CPoint(x, y))) return -1;
    const int item = LOWORD(hit);
    const int length = static_cast<int>(box->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(item)));
    if (length < 0) return -1;
    // One place more than the length, for the terminator LB_GETTEXT writes; the resize below cuts
    // it off.
    std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
    box->SendMessage(LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(length));
    text = CString(std::move(buffer));
    CRect itemRect;
    box->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&itemRect));
    CRect measured(itemRect.left, itemRect.top, itemRect.left, itemRect.top);
    {
        CClientDC dc(box);
        HFONT font = box->GetFontHandle();
        // A new client DC holds the system font, so without this the measured width would be
        // wrong.
        HGDIOBJ old = font ? dc.SelectObject(static_cast<HGDIOBJ>(font)) : nullptr;
        dc.DrawText(text, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        if (old) dc.SelectObject(old);
    }
    rect.SetRect(itemRect.left, itemRect.top, measured.right + m_nOffset, itemRect.bottom);
    return item;
}

bool CListBoxTipHandler::TextFits(const CRect& rect)
{
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    // With offset 0 and a client 120 wide, text 119 wide fits and 120 does not.
    return m_nOffset + rect.Width() < client.Width();
}

void CListBoxTipHandler::OnMouseMove(int x, int y)
{
    CWnd* box = CWnd::FromHandle(m_hWnd);
    // the tip takes the capture while it shows; the list box takes it back afterwards
    m_bCaptured = CWnd::GetCapture() == box;
    if (!m_bCaptured) {
        // Without the capture, a pointer leaving the list box would send no further moves and a
        // waiting tip would still appear.
        box->SetCapture();
        m_bCaptured = true;
    }
    CRect rect;
    CString text;
    const int item = HitItem(x, y, rect, text);
    if (item == -1 || item != m_nCurItem) {
        m_tip.Cancel();
        if (item != -1 && !TextFits(rect)) {
            box->ClientToScreen(&rect);
            // The text comes first because it sizes the window; the move then keeps that size.
            m_tip.SetWindowText(text);
            m_tip.SetWindowPos(nullptr, m_nOffset + rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            m_tip.ShowDelayed(m_nTipDelay);
        }
    }
    m_nCurItem = item;
    if (item == -1) {
        if (CWnd::GetCapture() == box) ::ReleaseCapture();
        m_bCaptured = false;
    }
}

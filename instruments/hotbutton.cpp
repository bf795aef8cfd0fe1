/*
 * Runs the press of the push buttons: OnLButtonDown stays in its own loop until the mouse button
 * is up or the cursor has left, and sends repeat commands from there when a CRepeatTimer says so.
 * CHotButton reports to its sink, while CHotUpDownButton posts WM_COMMAND to the view. A button's
 * default size follows from its symbol, so SetSymbol runs again after loading.
 */
#include "instruments/hotbutton.h"

#include "instruments/viskinmanager.h"
#include "platform/gdi/cdc.h"
#include "platform/win32/kernel.h"

#include <algorithm>

// The delay shrinks at the first step too: with a first delay of 500, a minimum of 50 and a
// decrement of 100, the later steps need more than 400, 300, 200, 100, 50 and again 50 ms. The
// unsigned difference stays right when the tick count wraps, and comparing before subtracting
// keeps the delay from wrapping below 0.
bool CRepeatTimer::Due(DWORD now)
{
    // the first step is due at once, whatever the clock says
    if (m_started && now - m_last <= m_delay) return false;
    m_delay = std::max(m_delay > m_dec ? m_delay - m_dec : 0, m_min);
    m_started = true;
    m_last = now;
    return true;
}

namespace {
bool AnyMouseButtonDown()
{
    return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (::GetAsyncKeyState(VK_RBUTTON) & 0x8000) ||
           (::GetAsyncKeyState(VK_MBUTTON) & 0x8000);
}
}  // namespace

CHotButton::CHotButton()
{
    InitType(kHotButton);
    SetSymbol(0);
}

void CHotButton::SetSymbol(int symbol)
{
    m_button.symbol = symbol;
    int w, h;
    CVISkinManager::GetButtonSize(symbol, &w, &h);
    m_width = w;
    m_height = h;
}

void CHotButton::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_button.Serialize(ar);
    if (ar.IsLoading()) SetSymbol(m_button.symbol);  // the size follows the symbol; the rectangle stays
}

BOOL CHotButton::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    RecalcRect();
    return TRUE;
}

BOOL CHotButton::OnLButtonDown(CDC* dc, CWnd* view)
{
    m_pressed = 1;
    Invalidate();
    CRepeatTimer timer(m_button.firstDelay, m_button.minDelay, m_button.decrement);
    view->SetCapture();
    if (m_button.notifyOnPress && m_pSink) m_pSink->OnHotspotCommand(this);

    bool cancelled = false;
    for (;;) {
        if (!IsCursorOver(dc, view, nullptr)) {
            cancelled = true;
            break;
        }
        if (m_button.autoRepeat && timer.Due(win32::GetTickCount()) && m_pSink) m_pSink->OnHotspotCommand(this);
        if (!AnyMouseButtonDown()) break;
        win32::Sleep(1);
    }

    m_pressed = 0;
    Invalidate();
    ::ReleaseCapture();
    // With notifyOnPress the sink gets a second command here even after a cancel. Otherwise a
    // plain button reports only a release over itself, and a repeating one has already reported
    // from the loop.
    if (m_pSink && (m_button.notifyOnPress || (!m_button.autoRepeat && !cancelled))) m_pSink->OnHotspotCommand(this);
    return TRUE;
}

CHotToolButton::CHotToolButton()
{
    InitType(kHotToolButton);
    SetSymbol(9);
    m_button.autoRepeat = 1;
}

void CHotToolButton::Serialize(CArchive& ar)
{
    CHotButton::Serialize(ar);
    m_tool.Serialize(ar);
}

CHotUpDownButton::CHotUpDownButton()
{
    InitType(kHotUpDown);
    SetSymbol(20);
}

void CHotUpDownButton::SetHover(BOOL over, const POINT* point)
{
    CHotButton::SetHover(over, point);
    if (over && point) m_upper = IsUpperHalf(point->y) ? 1 : 0;
}

BOOL CHotUpDownButton::OnMouseMove(int x, int y)
{
    const BYTE upper = IsUpperHalf(y) ? 1 : 0;
    if (upper == m_upper) return FALSE;
    m_upper = upper;
    return TRUE;
}

BOOL CHotUpDownButton::OnLButtonDown(CDC* dc, CWnd* view)
{
    m_pressed = 1;
    POINT p{};
    ::GetCursorPos(&p);
    view->ScreenToClient(&p);
    if (dc) dc->DPtoLP(&p);
    m_upper = IsUpperHalf(p.y) ? 1 : 0;
    // The half is settled once, at the press: with id 100 the upper arrow sends 100 and the lower
    // 101. Moving onto the other half leaves part and cancels instead of switching the command.
    const WPARAM command = static_cast<WPARAM>(static_cast<UINT>(m_id + (m_upper ? 0 : 1)));
    const LONG half = (m_rect.bottom - m_rect.top) / 2;
    const RECT part = m_upper ? RECT{m_rect.left, m_rect.top, m_rect.right, m_rect.top + half}
                              : RECT{m_rect.left, m_rect.top + half, m_rect.right, m_rect.bottom};
    Invalidate();
    CRepeatTimer timer(m_button.firstDelay, m_button.minDelay, m_button.decrement);
    view->SetCapture();

    bool cancelled = false;
    while (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) {
        if (!IsCursorOver(dc, view, &part)) {
            cancelled = true;
            break;
        }
        if (m_button.autoRepeat && timer.Due(win32::GetTickCount())) view->PostMessage(WM_COMMAND, command, 0);
        win32::Sleep(1);
    }

    m_pressed = 0;
    Invalidate();
    ::ReleaseCapture();
    if (!m_button.autoRepeat && !cancelled) view->PostMessage(WM_COMMAND, command, 0);
    return TRUE;
}

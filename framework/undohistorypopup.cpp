/*
 * Shows a pop-up list of step names and returns how many of them, counted from the top, the user
 * chose. Track measures the names, creates the window and its list, diverts the thread's mouse
 * messages to the pop-up, runs a modal loop and takes everything down again. The list's handlers
 * move the selection, and EndTracking records whether it was confirmed and ends the loop. SetItems
 * has to come before Track, because the sizes and the scroll bar depend on the names. The mouse
 * diversion is a queue filter with one target for the whole program.
 */
#include "framework/undohistorypopup.h"

#include "framework/backbufferdc.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/msgmap.h"

#include <algorithm>
#include <mutex>

// ---- the application-wide mouse capture ----

namespace {

// non-client mouse messages and their client forms lie this far apart
constexpr UINT kNcMouseMove = 0x00A0, kNcMouseLast = 0x00A9;
// 0x200 - 0xA0 = 0x160, so a non-client left press, 0xA1, becomes 0x201, the client left press.
constexpr UINT kNcToClient = WM_MOUSEMOVE - kNcMouseMove;

std::mutex g_captureLock;
HWND g_target = nullptr;
bool g_filtering = false;
QueueMessageFilter g_next;

bool IsClientMouse(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK; }
bool IsNonClientMouse(UINT m) { return m >= kNcMouseMove && m <= kNcMouseLast; }

// The flags are built afresh because wParam of a non-client message holds a hit-test code instead
// of the button and key flags.
WPARAM KeyStateFlags()
{
    WPARAM f = 0;
    if (::GetKeyState(VK_LBUTTON) < 0) f |= MK_LBUTTON;
    if (::GetKeyState(VK_RBUTTON) < 0) f |= MK_RBUTTON;
    if (::GetKeyState(VK_MBUTTON) < 0) f |= MK_MBUTTON;
    if (::GetKeyState(VK_SHIFT) < 0) f |= MK_SHIFT;
    if (::GetKeyState(VK_CONTROL) < 0) f |= MK_CONTROL;
    return f;
}

// Returns true for a message it has handed to the target, which keeps it from its own window.
// Messages for the target or its children, and those that are not mouse messages, go on to the
// filter that was installed before.
bool FilterMouse(MSG& m)
{
    const HWND target = g_target;
    const bool client = IsClientMouse(m.message), nonClient = IsNonClientMouse(m.message);
    if (target && (client || nonClient) && m.hwnd != target && !::IsChild(target, m.hwnd) && ::IsWindow(target)) {
        POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        // a client message's point is in its window's client coordinates, a non-client one's on the screen
        if (client) ::ClientToScreen(m.hwnd, &p);
        ::ScreenToClient(target, &p);
        // Both kinds arrive at the target as client messages, so its ordinary mouse handlers serve
        // for clicks on title bars and borders too.
        const UINT message = nonClient ? m.message + kNcToClient : m.message;
        ::SendMessage(target, message, KeyStateFlags(), MAKELPARAM(p.x, p.y));
        return true;
    }
    return g_next ? g_next(m) : false;
}

}  // namespace

CWnd* CaptureThreadMouse(CWnd* wnd)
{
    HWND before;
    {
        std::lock_guard lock(g_captureLock);
        before = g_target;
        // Only the first capture installs the filter; later ones just change the target.
        // Installing it twice would make FilterMouse its own predecessor in g_next, and it would
        // call itself without end.
        if (!g_filtering) {
            g_next = AfxSetQueueMessageFilter(&FilterMouse);
            g_filtering = true;
        }
        g_target = wnd ? wnd->GetSafeHwnd() : nullptr;
    }
    // Sent after the lock is released: a handler that captures or releases the mouse in response
    // would otherwise block on the same mutex.
    if (before && before != g_target && ::IsWindow(before))
        ::SendMessage(before, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(g_target));
    return wnd;
}

void ReleaseThreadMouse()
{
    HWND before;
    {
        std::lock_guard lock(g_captureLock);
        // A release without a capture does nothing, so the earlier filter is put back only once.
        if (!g_filtering) return;
        AfxSetQueueMessageFilter(std::move(g_next));
        // Cleared explicitly, so that nothing depends on what the move leaves behind.
        g_next = nullptr;
        g_filtering = false;
        before = g_target;
        g_target = nullptr;
    }
    if (before && ::IsWindow(before)) ::SendMessage(before, WM_CAPTURECHANGED, 0, 0);
}

// ---- the list ----

BEGIN_MESSAGE_MAP(CUndoHistoryList, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_KILLFOCUS()
ON_WM_VSCROLL()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

void CUndoHistoryList::Changed()
{
    Invalidate(FALSE);
    // Paints at once instead of waiting for the queue to run empty, so that the highlight and the
    // status line change together.
    UpdateWindow();
    if (m_pPopup) m_pPopup->RedrawStatus();
}

void CUndoHistoryList::OnMouseMove(UINT, CPoint point)
{
    // The row height is 0 until Track has measured the font, and the division below needs a
    // positive one.
    if (m_nRowHeight <= 0 || point.y < 0) return;
    // With rows 17 high and row 3 at the top, y = 40 gives 40 / 17 + 3 = 5. A point below the last
    // name leaves the selection alone.
    const int row = point.y / m_nRowHeight + m_nTop;
    if (row >= 0 && row < m_names.GetSize() && row != m_nSel) {
        m_nSel = row;
        Changed();
    }
}

void CUndoHistoryList::OnLButtonDown(UINT, CPoint)
{
    m_bPressedInside = true;
    SetFocus();
    Default();
}

void CUndoHistoryList::OnLButtonUp(UINT, CPoint)
{
    // A release counts only after a press in the list. The button may still be down from opening
    // the drop-down, and letting it go over the list must not confirm.
    if (m_bPressedInside && m_pPopup) m_pPopup->EndTracking(true);
}

void CUndoHistoryList::OnKeyDown(UINT ch, UINT, UINT)
{
    int code = -1;
    switch (ch) {
    case VK_RETURN: m_pPopup->EndTracking(true); return;
    case VK_ESCAPE: m_pPopup->EndTracking(false); return;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    case VK_UP: code = SB_LINEUP; break;
    case VK_DOWN: code = SB_LINEDOWN; break;
    default: return;
    }
    // The keys are sent as scroll codes, so keyboard and scroll bar share the rules in OnVScroll,
    // which also moves the selection.
    SendMessage(WM_VSCROLL, static_cast<WPARAM>(code), 0);
}

void CUndoHistoryList::OnKillFocus(CWnd*)
{
    // Losing the focus cancels. Track clears the tracking flag and the list's back pointer before
    // it destroys the list, so the focus change at that point does nothing here.
    if (m_pPopup && m_pPopup->IsTracking()) m_pPopup->EndTracking(false);
}

void CUndoHistoryList::OnVScroll(UINT code, UINT pos, CScrollBar*)
{
    // The last possible top row: 10 names with 6 visible give 4, and a page down from 1 stops
    // there instead of at 7. With 6 names or fewer it is 0 or less, and the list does not scroll.
    const int highest = static_cast<int>(m_names.GetSize()) - VisibleRows;
    int top = m_nTop;
    switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
    case SB_TOP:
        if (top == 0) return;
        top = code == SB_TOP ? 0 : std::max(0, top - (code == SB_LINEUP ? 1 : VisibleRows));
        break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
    case SB_BOTTOM:
        if (top >= highest) return;
        top = code == SB_BOTTOM ? highest : std::min(highest, top + (code == SB_LINEDOWN ? 1 : VisibleRows));
        break;
    case SB_THUMBPOSITION:
    // The upper bound is raised to at least 0, because clamp needs bounds in the right order even
    // for a short list.
    case SB_THUMBTRACK: top = std::clamp(static_cast<int>(pos), 0, std::max(highest, 0)); break;
    default: return;
    }
    if (top == m_nTop) return;
    const bool up = top < m_nTop;
    m_nTop = top;
    // The selection goes to the edge in the direction of the scroll: the first visible row going
    // up, the last going down. Of 10 names, scrolling down to top 4 selects min(4 + 5, 9) = 9.
    m_nSel = up ? top : std::min(top + VisibleRows - 1, static_cast<int>(m_names.GetSize()) - 1);
    SetScrollPos(SB_VERT, m_nTop);
    Changed();
}

void CUndoHistoryList::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CBackBufferDC dc(&paint, client);
    dc.FillSolid(::GetSysColor(COLOR_WINDOW));
    // Choosing a step includes all those before it, so the highlight is one block from the first
    // visible row through the selected one: selection 2 at top 0 covers three rows.
    if (m_nSel >= m_nTop) dc.FillSolidRect(0, 0, client.Width(), (m_nSel - m_nTop + 1) * m_nRowHeight, ::GetSysColor(COLOR_HIGHLIGHT));
    HGDIOBJ old = dc.SelectObject(::GetStockObject(DEFAULT_GUI_FONT));
    dc.SetBkMode(TRANSPARENT);
    const int end = std::min(m_nTop + VisibleRows, static_cast<int>(m_names.GetSize()));
    for (int i = m_nTop; i < end; ++i) {
        CRect row(0, (i - m_nTop) * m_nRowHeight, client.right, (i - m_nTop + 1) * m_nRowHeight);
        row.DeflateRect(2, 1);
        dc.SetTextColor(::GetSysColor(i <= m_nSel ? COLOR_WINDOW : COLOR_WINDOWTEXT));
        // DT_NOPREFIX shows an ampersand in a name as it is instead of underlining the next
        // letter.
        dc.DrawText(m_names[i], &row, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    dc.SelectObject(old);
}

// ---- the pop-up ----

BEGIN_MESSAGE_MAP(CUndoHistoryPopup, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CUndoHistoryPopup::CUndoHistoryPopup() { m_list.m_pPopup = this; }

CUndoHistoryPopup::~CUndoHistoryPopup()
{
    if (m_list.m_hWnd) m_list.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

// The names are kept twice: the pop-up's copy is measured in Track, the list's is drawn and
// scrolled.
void CUndoHistoryPopup::SetItems(const CStringArray& names)
{
    m_names.RemoveAll();
    m_list.m_names.RemoveAll();
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        m_names.Add(names[i]);
        m_list.m_names.Add(names[i]);
    }
}

CString CUndoHistoryPopup::GetStatusText() const
{
    const int sel = m_list.m_nSel;
    CString text;
    if (sel < 0) return text;
    if (sel == 0) {
        text.LoadString(m_nStatusId);
    } else {
        CString format;
        format.LoadString(m_nStatusId + 1);
        // The selection is a zero-based index, so index 2 is reported as 3 steps. The string after
        // the one for a single step holds the format.
        text.Format(format, sel + 1);
    }
    return text;
}

void CUndoHistoryPopup::RedrawStatus()
{
    if (!m_hWnd) return;
    // Has to stay the same rectangle as in OnPaint, or parts of the old status text would remain.
    CRect status(3, m_nListHeight + 6, m_nListWidth + 2, m_nListHeight + m_nStatusHeight + 5);
    InvalidateRect(&status, FALSE);
    UpdateWindow();
}

// Returns 0 both when the user cancels and when a window cannot be created; otherwise the number
// of steps, from 1.
int CUndoHistoryPopup::Track(CPoint point, CWnd* owner, UINT statusId)
{
    m_nStatusId = statusId;
    m_bConfirmed = false;
    // sizes from the several-steps text with a wide number, then the names
    {
        CClientDC dc(owner);
        HGDIOBJ old = dc.SelectObject(::GetStockObject(DEFAULT_GUI_FONT));
        CString format, sample;
        format.LoadString(statusId + 1);
        sample.Format(format, 8888);
        const CSize text = dc.GetTextExtent(sample);
        m_nListWidth = text.cx + 4;
        m_list.m_nRowHeight = text.cy + 4;
        // Each row is the text height plus 4, and 24 is that 4 for the six visible rows: text 13
        // high gives rows of 17 and 6 * 13 + 24 = 102. A change of VisibleRows has to change the
        // 24 too.
        m_nListHeight = CUndoHistoryList::VisibleRows * text.cy + 24;
        for (INT_PTR i = 0; i < m_names.GetSize(); ++i)
            m_nListWidth = std::max(m_nListWidth, static_cast<int>(dc.GetTextExtent(m_names[i]).cx) + 4);
        m_nListWidth += ::GetSystemMetrics(SM_CXVSCROLL) + 6;
        m_nStatusHeight = text.cy + 10;
        dc.SelectObject(old);
    }
    CRect rect(point, CSize(m_nListWidth + 6, m_nListHeight + m_nStatusHeight + 9));
    RECT work;
    // Only the right edge is checked: a pop-up reaching past the work area is moved left by the
    // excess.
    if (::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) && rect.right > work.right) rect.OffsetRect(work.right - rect.right, 0);

    m_hTopLevel = owner ? ::GetAncestor(owner->GetSafeHwnd(), GA_ROOT) : nullptr;
    if (m_hTopLevel) ::UpdateWindow(m_hTopLevel);
    static const CString cls(AfxRegisterWndClass(CS_SAVEBITS | CS_OWNDC | CS_HREDRAW | CS_VREDRAW));
    if (!CreateEx(WS_EX_TOPMOST, cls, u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, rect.left, rect.top, rect.Width(),
                  rect.Height(), owner ? owner->GetSafeHwnd() : nullptr, nullptr))
        return 0;
    // The new pop-up has taken the activation; this keeps the owner's title bar drawn as active.
    if (m_hTopLevel) ::SendMessage(m_hTopLevel, WM_NCACTIVATE, TRUE, 0);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus();

    const int count = static_cast<int>(m_names.GetSize());
    const DWORD style = WS_CHILD | WS_VISIBLE | (count > CUndoHistoryList::VisibleRows ? WS_VSCROLL : 0);
    if (!m_list.Create(nullptr, nullptr, style, CRect(3, 3, 3 + m_nListWidth, 3 + m_nListHeight - 1), this, 1)) {
        DestroyWindow();
        return 0;
    }
    if (count > CUndoHistoryList::VisibleRows) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // The range end is inclusive. With 10 names it is 9, and a page of 6 lets the thumb go no
        // further than 4, the same limit as in OnVScroll.
        si.nMax = count - 1;
        si.nPage = CUndoHistoryList::VisibleRows;
        si.nPos = 0;
        m_list.SetScrollInfo(SB_VERT, &si, TRUE);
    }
    m_list.m_nSel = 0;
    m_list.m_nTop = 0;
    m_list.m_bPressedInside = false;
    m_list.GetWindowRect(&m_rcList);
    m_bTracking = true;
    m_list.SetFocus();

    CaptureThreadMouse(this);
    // Tracking may already have ended while the focus and the capture were being set. EndTracking
    // would then have found no loop to end, and one started now would miss that.
    if (m_bTracking) RunModalLoop(MLF_NOKICKIDLE);
    ReleaseThreadMouse();

    // Read before the windows go and the selection is reset below.
    const int result = m_bConfirmed ? m_list.m_nSel + 1 : 0;
    m_bTracking = false;
    // Cuts the way back to the pop-up while the list is destroyed; the pointer is restored right
    // after for the next Track.
    m_list.m_pPopup = nullptr;
    m_list.DestroyWindow();
    m_list.m_pPopup = this;
    DestroyWindow();
    if (m_hTopLevel && ::IsWindow(m_hTopLevel)) {
        ::SendMessage(m_hTopLevel, WM_NCACTIVATE, TRUE, 0);
        ::SetActiveWindow(m_hTopLevel);
    }
    // Without a selection the status text is empty and OnPaint stops after the frame.
    m_list.m_nSel = -1;
    return result;
}

void CUndoHistoryPopup::EndTracking(bool confirmed)
{
    if (!m_bTracking) return;
    // Cleared first, so that focus or capture changes set off below cannot enter again and
    // overwrite the user's choice.
    m_bTracking = false;
    if (::GetCapture() == m_hWnd || ::GetCapture() == m_list.m_hWnd) ::ReleaseCapture();
    m_bConfirmed = confirmed;
    if (m_hWnd && ContinueModal()) EndModalLoop(0);
}

// Reached by a click on the pop-up outside its list and, through the mouse filter, by a click in
// another window of the thread. Both cancel.
void CUndoHistoryPopup::OnLButtonDown(UINT, CPoint) { EndTracking(false); }

void CUndoHistoryPopup::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CBackBufferDC dc(&paint, client);
    dc.FillSolid(::GetSysColor(COLOR_BTNFACE));
    dc.Draw3dRect(&client, ::GetSysColor(COLOR_3DSHADOW), ::GetSysColor(COLOR_3DDKSHADOW));
    if (m_list.m_nSel == -1) return;
    HGDIOBJ old = dc.SelectObject(::GetStockObject(DEFAULT_GUI_FONT));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    CRect status(3, m_nListHeight + 6, m_nListWidth + 2, m_nListHeight + m_nStatusHeight + 5);
    dc.DrawText(GetStatusText(), &status, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old);
}

/*
 * Scrolls a hooked window continuously while the pointer is away from the point where scrolling
 * began. WindowProc watches for the start press; Start then shows the mark, divides the screen
 * into zones around it, captures the mouse and runs a timer. Pointer moves select a zone and set
 * the two speeds, and each timer tick turns these speeds into scroll messages and rechecks what
 * the window can still scroll. Stop undoes all this and can be called in any state. The direction
 * codes are bit sums that serve alike as axes, zone keys and cursor keys.
 */
#include "framework/intellimouse.h"

#include "framework/dib.h"
#include "platform/resources/chain.h"

#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/icons.h"
#include "platform/mfc/ui/msgmap.h"

#include <cstdlib>

namespace {

// the non-client presses; a non-client message's client form lies this far above it
constexpr UINT kNcLButtonDown = 0x00A1, kNcLButtonDblClk = 0x00A3, kNcRButtonDown = 0x00A4,
               kNcRButtonDblClk = 0x00A6, kNcMButtonDown = 0x00A7, kNcMButtonDblClk = 0x00A9;
// The difference is 0x0201 - 0x00A1 = 0x0160, and it holds for all three buttons: 0x00A7 + 0x0160
// = 0x0207, the middle press.
constexpr UINT kNcToClient = WM_LBUTTONDOWN - kNcLButtonDown;

bool IsPress(UINT m)
{
    switch (m) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case kNcLButtonDown: case kNcLButtonDblClk:
    case kNcRButtonDown: case kNcRButtonDblClk: case kNcMButtonDown: case kNcMButtonDblClk:
        return true;
    default: return false;
    }
}

bool IsNonClient(UINT m) { return m >= kNcLButtonDown && m <= kNcMButtonDblClk; }

}  // namespace

// ---- origin mark ----

BEGIN_MESSAGE_MAP(COriginMark, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

COriginMark::~COriginMark()
{
    // The window goes first, because its painting uses the bitmap.
    if (m_hWnd) DestroyWindow();
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
}

// Succeeds even without the resource: the handle then stays null, the size is kept and OnPaint
// draws a substitute.
BOOL COriginMark::LoadBitmap(UINT id)
{
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    CDib dib;
    HMODULE module = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_BITMAP);
    if (module && dib.LoadResourceBitmap(module, MAKEINTRESOURCE(id))) {
        const BITMAP& bm = dib.GetBitmapInfo();
        if (bm.bmWidth > 0 && bm.bmHeight > 0) m_size = CSize(bm.bmWidth, bm.bmHeight);
        // Detach hands the bitmap over to this object, which deletes it on the next load or in the
        // destructor.
        m_hBitmap = static_cast<HBITMAP>(dib.Detach());
    }
    return TRUE;
}

BOOL COriginMark::Show(CPoint topLeft, CWnd* owner)
{
    // The window is created on first use and only moved and shown again afterwards.
    if (!m_hWnd) {
        static const CString cls(AfxRegisterWndClass(0));
        if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_TRANSPARENT, cls, u"", WS_POPUP, topLeft.x, topLeft.y,
                      m_size.cx, m_size.cy, owner ? owner->GetSafeHwnd() : nullptr, nullptr))
            return FALSE;
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, topLeft.x, topLeft.y, m_size.cx, m_size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow();
    return TRUE;
}

void COriginMark::Hide()
{
    if (m_hWnd) ShowWindow(SW_HIDE);
}

void COriginMark::OnPaint()
{
    CPaintDC dc(this);
    if (m_hBitmap) {
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(m_hBitmap));
        dc.BitBlt(0, 0, m_size.cx, m_size.cy, &mem, 0, 0, SRCCOPY);
        // The bitmap is taken out of the memory context before that is destroyed, so that it can
        // be selected again for the next paint.
        mem.SelectObject(old);
        return;
    }
    // without its picture: the four directions round a dot
    const int w = m_size.cx, h = m_size.cy, cx = w / 2, cy = h / 2;
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush fill(RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&fill);
    // Each row is one triangle, tip first; at 32 by 32 the upper one has its tip at (16, 3) and
    // its base from (12, 8) to (20, 8).
    const POINT arrows[4][3] = {{{cx, 3}, {cx - 4, 8}, {cx + 4, 8}},
                                {{cx, h - 4}, {cx - 4, h - 9}, {cx + 4, h - 9}},
                                {{3, cy}, {8, cy - 4}, {8, cy + 4}},
                                {{w - 4, cy}, {w - 9, cy - 4}, {w - 9, cy + 4}}};
    for (const auto& a : arrows) dc.Polygon(a, 3);
    dc.Ellipse(cx - 2, cy - 2, cx + 3, cy + 3);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// ---- auto-scroll ----

IMPLEMENT_DYNAMIC(CIntelliMouse, CSubclassWnd)

CIntelliMouse::CIntelliMouse() { Reset(); }

CIntelliMouse::~CIntelliMouse()
{
    // Must precede Unhook, since stopping the timer and releasing the capture need the window
    // handle.
    Stop();
    Unhook();
}

UINT CIntelliMouse::CursorId(int code)
{
    // Left and Right together equal NeutralH, Up and Down together NeutralV, so a neutral code
    // names the axes that can scroll. Sums such as 7 have no cursor and give 0.
    switch (code) {
    case Left: return 31001;
    case Up: return 30999;
    case Left | Up: return 30998;
    case Right: return 31003;
    case NeutralH: return 31007;
    case Up | Right: return 31000;
    case Down: return 31005;
    case Left | Down: return 31004;
    case NeutralV: return 31008;
    case Right | Down: return 31006;
    case NeutralHV: return 31002;
    default: return 0;
    }
}

BOOL CIntelliMouse::AttachWindow(CWnd* wnd, UINT startMessage, UINT keyFlags)
{
    Stop();
    Reset();
    m_mark.LoadBitmap(COriginMark::BitmapId);
    // The same codes as in CursorId; a new direction has to be added to both, and to ComputeZones.
    for (int code : {1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 15}) {
        HCURSOR c = ::LoadCursor(nullptr, MAKEINTRESOURCE_UI(CursorId(code)));
        // the platform's all-ways cursor stands in while the program's is missing
        m_cursors[code] = c ? c : ::LoadCursor(nullptr, IDC_SIZEALL);
    }
    if (!wnd || !HookWindow(wnd->GetSafeHwnd())) return FALSE;
    m_nStartMsg = startMessage;
    m_nKeyFlags = keyFlags;
    return TRUE;
}

// Clears the fields only. A running timer must be killed beforehand, as Stop does, because its id
// is lost here.
void CIntelliMouse::Reset()
{
    m_ptStart = CPoint(-1, -1);
    m_bActive = false;
    m_nAxes = 0;
    m_nTimer = 0;
    m_nDirection = 0;
    m_nHorzSpeed = m_nVertSpeed = 0;
}

CRect CIntelliMouse::GetZone(int code) const
{
    auto it = m_zones.find(code);
    return it == m_zones.end() ? CRect() : it->second;
}

HCURSOR CIntelliMouse::GetCursor(int code) const
{
    auto it = m_cursors.find(code);
    return it == m_cursors.end() ? nullptr : it->second;
}

BOOL CIntelliMouse::UpdateScrollState()
{
    m_nAxes = 0;
    struct Bar
    {
        int bar;
        SCROLLINFO* si;
        UINT back, forward;
    };
    for (Bar b : {Bar{SB_HORZ, &m_siHorz, Left, Right}, Bar{SB_VERT, &m_siVert, Up, Down}}) {
        *b.si = SCROLLINFO{};
        b.si->fMask = SIF_ALL;
        if (!::GetScrollInfo(m_hWnd, b.bar, b.si)) continue;
        const int page = static_cast<int>(b.si->nPage);
        // Without a range or page, or with a range smaller than the page, this axis cannot scroll.
        if (b.si->nMax == 0 || page == 0 || b.si->nMax < page) continue;
        if (b.si->nPos > 0) m_nAxes |= b.back;
        // The last position is nMax - nPage + 1. With nMax 99 and nPage 10, position 89 still
        // allows a step (99 >= 99), position 90 does not (99 >= 100).
        if (b.si->nMax >= page + b.si->nPos) m_nAxes |= b.forward;
    }
    if ((m_nHorzSpeed < 0 && !(m_nAxes & Left)) || (m_nHorzSpeed > 0 && !(m_nAxes & Right))) m_nHorzSpeed = 0;
    if ((m_nVertSpeed < 0 && !(m_nAxes & Up)) || (m_nVertSpeed > 0 && !(m_nAxes & Down))) m_nVertSpeed = 0;
    return TRUE;
}

BOOL CIntelliMouse::Start()
{
    UpdateScrollState();
    // Nothing to scroll: the caller then passes the press on to the window as usual.
    if (m_nAxes == 0) return FALSE;
    if (!::SetTimer(m_hWnd, ScrollTimerId, ScrollPeriodMs, nullptr)) return FALSE;
    m_nTimer = ScrollTimerId;
    POINT p;
    ::GetCursorPos(&p);
    m_ptStart = p;
    m_hForeground = ::GetForegroundWindow();
    if (!m_hForeground) m_hForeground = ::GetDesktopWindow();
    const CSize s = m_mark.GetSize();
    if (!m_mark.Show(CPoint(p.x - s.cx / 2, p.y - s.cy / 2), CWnd::FromHandle(m_hWnd))) {
        ::KillTimer(m_hWnd, ScrollTimerId);
        Reset();
        return FALSE;
    }
    const bool horz = m_nAxes & (Left | Right), vert = m_nAxes & (Up | Down);
    m_nDirection = horz && vert ? NeutralHV : vert ? NeutralV : NeutralH;
    ComputeZones();
    m_nHorzSpeed = m_nVertSpeed = 0;
    ::SetCursor(GetCursor(m_nDirection));
    ::SetCapture(m_hWnd);
    // Set last, so that messages arriving during the setup still get the window's normal handling.
    m_bActive = true;
    return TRUE;
}

void CIntelliMouse::Stop()
{
    if (m_bActive) {
        // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED, which
        // would otherwise enter Stop again.
        m_bActive = false;
        m_mark.Hide();
        if (m_hForeground && m_hForeground != ::GetDesktopWindow() && ::IsWindow(m_hForeground) &&
            ::GetForegroundWindow() != m_hForeground)
            ::SetForegroundWindow(m_hForeground);
        if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    // Outside the block above, so that a timer is killed even if scrolling never became active.
    if (m_nTimer && m_hWnd) ::KillTimer(m_hWnd, m_nTimer);
    Reset();
}

void CIntelliMouse::ComputeZones()
{
    m_zones.clear();
    const int W = ::GetSystemMetrics(SM_CXSCREEN), H = ::GetSystemMetrics(SM_CYSCREEN);
    const CSize s = m_mark.GetSize();
    const int x = m_ptStart.x, y = m_ptStart.y;
    // The mark's rectangle is the centre cell of a grid. A start at (500, 400) with a 32 pixel
    // mark gives l 484, t 384, r 516, b 416. With both axes there are nine cells; with one axis,
    // three strips across the whole screen.
    const int l = x - s.cx / 2, t = y - s.cy / 2, r = l + s.cx, b = t + s.cy;
    const bool horz = m_nAxes & (Left | Right), vert = m_nAxes & (Up | Down);
    // Unused zones stay empty, and an empty rectangle contains no point, so ZoneAt passes over
    // them.
    for (int code : {1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 15}) m_zones[code] = CRect();
    if (horz) {
        m_zones[Left] = vert ? CRect(0, t, l, b) : CRect(0, 0, l, H);
        m_zones[Right] = vert ? CRect(r, t, W, b) : CRect(r, 0, W, H);
    }
    if (vert) {
        m_zones[Up] = horz ? CRect(l, 0, r, t) : CRect(0, 0, W, t);
        m_zones[Down] = horz ? CRect(l, b, r, H) : CRect(0, b, W, H);
    }
    if (horz && vert) {
        m_zones[Left | Up] = CRect(0, 0, l, t);
        m_zones[Up | Right] = CRect(r, 0, W, t);
        m_zones[Left | Down] = CRect(0, b, l, H);
        m_zones[Right | Down] = CRect(r, b, W, H);
        m_zones[NeutralHV] = CRect(l, t, r, b);
    } else if (horz) {
        m_zones[NeutralH] = CRect(l, 0, r, H);
    } else if (vert) {
        m_zones[NeutralV] = CRect(0, t, W, b);
    }
}

int CIntelliMouse::ZoneAt(CPoint screen) const
{
    // The search order does not matter: neighbouring zones share edges but do not overlap, as
    // PtInRect excludes the right and bottom edges.
    for (const auto& [code, zone] : m_zones)
        if (zone.PtInRect(screen)) return code;
    return 0;
}

void CIntelliMouse::OnPointer(CPoint screen)
{
    const int code = ZoneAt(screen);
    // Outside the zones, for example beyond the primary screen, the last direction and speed stay
    // in force.
    if (code == 0) return;
    m_nDirection = code;
    ::SetCursor(GetCursor(code));
    m_nHorzSpeed = m_nVertSpeed = 0;
    if (code == NeutralH || code == NeutralV || code == NeutralHV) return;
    // Speeds are lines per timer tick, measured from the zone edge next to the mark. With that
    // edge at x 516, a pointer at 566 gives 50 / 25 = 2; 30 pixels above the mark gives -30 / 10 =
    // -3.
    const CRect zone = GetZone(code);
    // integer division truncates towards zero: the first pixels off the mark do not scroll
    if (code & Left) m_nHorzSpeed = (screen.x - zone.right) / 25;
    if (code & Right) m_nHorzSpeed = (screen.x - zone.left) / 25;
    if (code & Up) m_nVertSpeed = (screen.y - zone.bottom) / 10;
    if (code & Down) m_nVertSpeed = (screen.y - zone.top) / 10;
}

LRESULT CIntelliMouse::OnButton(UINT message, WPARAM, LPARAM)
{
    // Ends the scroll before anything is sent, so the hit test below and the press itself meet the
    // inactive state.
    Stop();
    POINT screen;
    ::GetCursorPos(&screen);
    HWND under = ::WindowFromPoint(screen);
    if (under != m_hWnd) return 0;  // a press elsewhere only ends the scroll
    // While captured, the mouse reports presses in client form even over a scroll bar or caption.
    // The hit test finds the real place, and the message is converted to match: 0x0201 over a
    // scroll bar becomes 0x00A1 with screen coordinates.
    const LRESULT hit = ::SendMessage(under, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    UINT form = message;
    LPARAM at;
    if (hit == HTCLIENT) {
        if (IsNonClient(form)) form += kNcToClient;
        POINT client = screen;
        ::ScreenToClient(m_hWnd, &client);
        at = MAKELPARAM(client.x, client.y);
    } else {
        if (!IsNonClient(form)) form -= kNcToClient;
        at = MAKELPARAM(screen.x, screen.y);
    }
    // Goes to the base class directly; through this class's own WindowProc, a press equal to the
    // start message would begin a new scroll.
    return CSubclassWnd::WindowProc(form, static_cast<WPARAM>(hit), at);
}

void CIntelliMouse::Scroll()
{
    // no view of the program is a scroll view: every window scrolls by its scroll messages
    for (int i = 0; i < std::abs(m_nHorzSpeed); ++i)
        ::SendMessage(m_hWnd, WM_HSCROLL, m_nHorzSpeed < 0 ? SB_LINELEFT : SB_LINERIGHT, 0);
    for (int i = 0; i < std::abs(m_nVertSpeed); ++i)
        ::SendMessage(m_hWnd, WM_VSCROLL, m_nVertSpeed < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
}

LRESULT CIntelliMouse::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_bActive) {
        if (message == m_nStartMsg) {
            const bool keys = (!(m_nKeyFlags & NeedCtrl) || ::GetKeyState(VK_CONTROL) < 0) &&
                              (!(m_nKeyFlags & NeedShift) || ::GetKeyState(VK_SHIFT) < 0) &&
                              (!(m_nKeyFlags & NeedAlt) || ::GetKeyState(VK_MENU) < 0);
            // The press is swallowed only if scrolling really starts.
            if (keys && Start()) return 0;
        }
        return CSubclassWnd::WindowProc(message, wParam, lParam);
    }
    HWND capture = ::GetCapture();
    // Another window has taken the mouse, so the scroll ends and the message gets its normal
    // handling.
    if (capture && capture != m_hWnd) Stop();
    if (!m_bActive) return CSubclassWnd::WindowProc(message, wParam, lParam);

    switch (message) {
    case WM_KEYDOWN:
    // The key only ends the scroll and is not passed on.
    case WM_SYSKEYDOWN: Stop(); return 1;
    // Keeps the window from replacing the direction cursor with its own.
    case WM_SETCURSOR: return 1;
    case WM_MOUSEMOVE: {
        // Signed extraction matters: under capture, client coordinates are negative to the left of
        // or above the window.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(m_hWnd, &p);
        OnPointer(p);
        break;
    }
    case WM_NCMOUSEMOVE: OnPointer(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); break;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != m_hWnd) Stop();
        break;
    case WM_TIMER:
        if (wParam == ScrollTimerId) {
            Scroll();
            // Follows the scrolling so that a speed towards an end just reached drops to 0 before
            // the next tick.
            UpdateScrollState();
            return 0;
        }
        break;
    default:
        if (IsPress(message)) return OnButton(message, wParam, lParam);
        break;
    }
    return CSubclassWnd::WindowProc(message, wParam, lParam);
}

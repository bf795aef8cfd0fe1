/*
 * Implements a window class for editing a LOGPEN: a preview above a colour control and a width box
 * with arrows. m_pen holds the state; changes in colour or by the arrows go into it, repaint the
 * preview and are reported to the parent. A typed width is different: it is read when the parent
 * asks for the pen with LSM_GETPEN. RegisterControlClasses has to run before such a window can be
 * created, and DDX_LineStyle carries the pen between a dialog and the control.
 */
#include "framework/linestylectrl.h"

#include "platform/mfc/ui/controls.h"

#include <algorithm>

namespace {

constexpr char16_t kClassName[] = u"KTLINESTYLE";

LRESULT LineStyleWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The first message for a window creates its C++ object, and later ones find it through the
    // handle map. WM_NCDESTROY is left out so that a window at its end does not get a new object.
    if (!CWnd::FromHandlePermanent(hwnd) && msg != WM_NCDESTROY) {
        auto* obj = new CLineStyleCtrlExported;
        if (!obj->Attach(hwnd)) {
            delete obj;
            return ::DefWindowProc(hwnd, msg, wp, lp);
        }
    }
    return AfxWndProc(hwnd, msg, wp, lp);
}

// LineTo leaves out the end point, which is why some callers in Paint go one pixel further.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c)
{
    HPEN p = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, p);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(p);
}

}  // namespace

int CLineStyleCtrl::Create(LPCREATESTRUCT cs)
{
    HWND parent = ::GetParent(m_hWnd);
    HFONT font = parent ? reinterpret_cast<HFONT>(::SendMessage(parent, WM_GETFONT, 0, 0)) : nullptr;
    // Margins and the size of the width box in dialog units, turned into pixels by the parent, so
    // that they scale with the dialog's font. Without a parent the numbers are used as pixels.
    RECT du{0, 0, 3, 3};
    RECT eu{0, 0, 25, 14};
    if (parent) {
        ::MapDialogRect(parent, &du);
        ::MapDialogRect(parent, &eu);
    }
    int mx = du.right, my = du.bottom, ew = eu.right, eh = eu.bottom;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    int cx = rc.right, cy = rc.bottom;

    CString text = GetWindowTextString(m_hWnd);
    // The window's text becomes the caption of a group box, made as a sibling with the same
    // rectangle.
    if (!text.IsEmpty() && parent) {
        m_group = ::CreateWindowEx(0, u"button", text, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, cs->x, cs->y, cs->cx,
                                   cs->cy, parent, nullptr, nullptr, nullptr);
        if (m_group) {
            if (font) ::SendMessage(m_group, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            // below the control, so the control's children stay on top of the frame
            ::SetWindowPos(m_group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    // Three margins and the width box are taken from the row. With cx 200, mx 5 and ew 40 the
    // colour control is 145 wide, and the box runs from 155 to 195.
    int colourWidth = cx - 3 * mx - ew;
    int y = cy - eh - my;
    m_color = ::CreateWindowEx(0, u"ColorControl32", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, mx, y, colourWidth,
                               eh, m_hWnd, reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(IDC_LINESTYLE_COLOR)),
                               nullptr, nullptr);
    // The control cannot do without its colour part; the width box and the arrows are checked for
    // null wherever they are used.
    if (!m_color) return -1;
    m_width = ::CreateWindowEx(WS_EX_CLIENTEDGE, u"edit", u"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, colourWidth + 2 * mx, y,
                               ew, eh, m_hWnd, reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(IDC_LINESTYLE_WIDTH)),
                               nullptr, nullptr);
    if (m_width && font) ::SendMessage(m_width, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    m_spin = ::CreateWindowEx(0, UPDOWN_CLASS, nullptr,
                              WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY |
                                  UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                              0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(IDC_LINESTYLE_SPIN)),
                              nullptr, nullptr);
    if (m_spin) {
        if (m_width) ::SendMessage(m_spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(m_width), 0);
        ShowWidth();
    }
    // Leaves room for the caption of the group box.
    int top = m_group ? 3 * my : 0;
    m_preview = RECT{mx, top, cx - mx, cy - eh - 2 * my};
    // WM_SETFOCUS goes to the other one of the two, so the first focus lands on the colour
    // control.
    m_lastFocus = m_width;
    return 0;
}

void CLineStyleCtrl::PaintGroupFrame(HDC dc)
{
    // the window layer paints every window opaque, so the group box behind the control is drawn
    // again here as the control's own background
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    ::FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    if (!m_group) return;
    HFONT font = reinterpret_cast<HFONT>(::SendMessage(m_group, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    CString text = GetWindowTextString(m_group);
    SIZE ext{};
    GetTextExtentPoint32(dc, text.GetString(), text.GetLength(), &ext);
    // The frame starts at half the height of the caption, so its upper line would run through the
    // middle of the text; the gap filled below interrupts it there.
    RECT frame{rc.left, rc.top + ext.cy / 2, rc.right, rc.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    int x = m_preview.left + 2;
    RECT gap{x - 2, rc.top, x + ext.cx + 2, rc.top + ext.cy};
    ::FillRect(dc, &gap, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    TextOut(dc, x, rc.top, text.GetString(), text.GetLength());
    if (oldFont) SelectObject(dc, oldFont);
}

void CLineStyleCtrl::Paint(HDC dc)
{
    PaintGroupFrame(dc);
    RECT r = m_preview;
    HBRUSH bg = CreateSolidBrush(m_background);
    FillRect(dc, &r, bg);
    DeleteObject(bg);
    int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    // Two nested one-pixel borders, dark at the left and top and light at the right and bottom,
    // make the preview look sunken.
    Line(dc, l, b, l, t, GetSysColor(COLOR_BTNSHADOW));
    Line(dc, l, t, rr + 1, t, GetSysColor(COLOR_BTNSHADOW));
    Line(dc, l + 1, b - 1, l + 1, t + 1, GetSysColor(COLOR_WINDOWFRAME));
    Line(dc, l + 1, t + 1, rr, t + 1, GetSysColor(COLOR_WINDOWFRAME));
    Line(dc, l, b, rr, b, GetSysColor(COLOR_BTNHIGHLIGHT));
    Line(dc, rr, b, rr, t - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    Line(dc, l + 1, b - 1, rr - 1, b - 1, GetSysColor(COLOR_BTNFACE));
    Line(dc, rr - 1, b - 1, rr - 1, t, GetSysColor(COLOR_BTNFACE));

    HPEN pen = CreatePenIndirect(&m_pen);
    HGDIOBJ old = SelectObject(dc, pen);
    // Keeps a wide pen from painting over the two-pixel border.
    RECT clip{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    if (GetStyle() & LSS_LINE) {
        int mid = (r.top + r.bottom) / 2;
        MoveToEx(dc, r.left + 8, mid, nullptr);
        LineTo(dc, r.right - 8, mid);
    } else {
        // For a preview 50 high, step is 10 and the corners lie 20, 40 and 10 below its top.
        int step = (r.bottom - r.top) / 5, fifth = r.right / 5;
        POINT pts[3] = {{fifth, r.top + 2 * step}, {2 * fifth, r.top + 4 * step}, {4 * fifth, r.top + step}};
        Polyline(dc, pts, 3);
    }
    RestoreDC(dc, saved);
    // The pen has to be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void CLineStyleCtrl::RepaintPreview()
{
    RECT r{m_preview.left + 2, m_preview.top + 2, m_preview.right - 2, m_preview.bottom - 2};
    ::InvalidateRect(m_hWnd, &r, FALSE);
}

namespace {
constexpr int kPenArrowsWidest = 10;
constexpr int kPenWidest = 0x7FFF;  // what the arrows can hold
}  // namespace

// The arrows go up to 10, or up to the pen's own width if that is larger: width 3 gives the range
// 0 to 10, width 25 gives 0 to 25. The range is set first, because the position is held within it.
void CLineStyleCtrl::ShowWidth()
{
    if (!m_spin) return;
    const int width = static_cast<SHORT>(m_pen.lopnWidth.x & 0xFFFF);
    ::SendMessage(m_spin, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(std::clamp(width, kPenArrowsWidest, kPenWidest)), 0));
    ::SendMessage(m_spin, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(m_pen.lopnWidth.x & 0xFFFF), 0));
}

// Takes the number in the box into the pen. Empty, too long or non-numeric text and values above
// kPenWidest leave the pen as it is. The parent is not notified, since this runs while it is
// asking for the pen.
void CLineStyleCtrl::TakeTypedWidth()
{
    if (!m_width) return;
    const CString text = GetWindowTextString(m_width);
    // 32767 has five digits, and five digits cannot overflow typed.
    if (text.IsEmpty() || text.GetLength() > 5) return;
    int typed = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return;  // pasted text the number style let through
        typed = typed * 10 + (text[i] - u'0');
    }
    if (typed > kPenWidest || typed == m_pen.lopnWidth.x) return;
    m_pen.lopnWidth.x = typed;
    ShowWidth();
    RepaintPreview();
}

// Sent rather than posted, so the parent may ask for the pen while handling it; callers change
// m_pen first.
void CLineStyleCtrl::Notify()
{
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(m_hWnd)), CCN_CHANGED),
                      reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CLineStyleCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        if (CWnd::WindowProc(msg, wp, lp) == -1) return -1;
        return Create(reinterpret_cast<LPCREATESTRUCT>(lp));
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        if (dc) Paint(dc);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // no background: the group box behind the control shows through
        return 1;
    case WM_GETDLGCODE:
        return DLGC_WANTTAB;
    case WM_SETFOCUS: {
        HWND next = m_lastFocus == m_width ? m_color : m_width;
        if (next) {
            m_lastFocus = next;
            ::SetFocus(next);
        }
        return 0;
    }
    case WM_VSCROLL:
        // The arrows report a new position with this code; the scroll messages that carry none are
        // ignored.
        if (LOWORD(wp) == SB_THUMBPOSITION && reinterpret_cast<HWND>(lp) == m_spin) {
            int pos = static_cast<SHORT>(HIWORD(wp));
            if (pos != m_pen.lopnWidth.x) {
                m_pen.lopnWidth.x = pos;
                ShowWidth();  // the box shows the width the pen has
                RepaintPreview();
                Notify();
            }
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == IDC_LINESTYLE_COLOR && HIWORD(wp) == CCN_CHANGED) {
            // The notification does not carry the colour, so the control is asked for it.
            m_pen.lopnColor = static_cast<COLORREF>(::SendMessage(m_color, CCM_GETCOLOR, 0, 0));
            RepaintPreview();
            Notify();
            return 0;
        }
        break;
    case LSM_SETPEN:
        if (const auto* p = reinterpret_cast<const LOGPEN*>(lp)) {
            m_pen = *p;
            if (m_color) ::SendMessage(m_color, CCM_SETCOLOR, 0, static_cast<LPARAM>(m_pen.lopnColor));
            ShowWidth();
        }
        return 1;
    case LSM_GETPEN:
        // Comes before the copy, so that a width typed but not yet taken over is in the pen
        // returned.
        TakeTypedWidth();
        if (auto* p = reinterpret_cast<LOGPEN*>(lp)) *p = m_pen;
        return 1;
    case LSM_SETBACKGROUND:
        m_background = static_cast<COLORREF>(lp);
        RepaintPreview();
        ::UpdateWindow(m_hWnd);
        return 1;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wp, lp);
}

BOOL RegisterControlClasses()
{
    WNDCLASS existing;
    // A repeated call succeeds if the name belongs to this window procedure and fails if another
    // one has taken it.
    if (::GetClassInfo(nullptr, kClassName, &existing)) return existing.lpfnWndProc == &LineStyleWndProc;
    WNDCLASS wc;
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &LineStyleWndProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!::RegisterClass(&wc)) return FALSE;
    return RegisterColorControlClass();
}

// When loading, the pen goes before the background: LSM_SETBACKGROUND is the message that repaints
// the preview, at once and with the pen then set.
void DDX_LineStyle(CDataExchange* dx, int id, LOGPEN& pen, COLORREF background)
{
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        ::SendMessage(h, LSM_GETPEN, 0, reinterpret_cast<LPARAM>(&pen));
    } else {
        ::SendMessage(h, LSM_SETPEN, 0, reinterpret_cast<LPARAM>(&pen));
        ::SendMessage(h, LSM_SETBACKGROUND, 0, static_cast<LPARAM>(background));
    }
}

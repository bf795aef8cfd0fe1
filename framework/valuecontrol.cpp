/*
 * Implements a small window with a caption, a number and two arrow buttons that step the number. A
 * press on an arrow starts tracking with mouse capture and a timer; the timer and the release of
 * the button both go through Step, which computes the new value, redraws it and notifies the
 * parent with WM_COMMAND. Moving off the arrow or destroying the window ends tracking. Layout
 * derives from a row height and font shared by all fields, so Create must run before anything is
 * measured or drawn.
 */
#include "framework/valuecontrol.h"

#include "framework/drawhelpers.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dc.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNCREATE(CValueControl, CObject)  // the window base has no class record of its own

namespace {

// Shared by all value fields, set up by the first Create.
LPCTSTR g_className = nullptr;
HFONT g_font = nullptr;
// In pixels, and zero until the first Create.
int g_rowHeight = 0;

// Runs once per process, so a later change of the font setting has no effect on new fields. The
// font is a stock object and needs no deleting.
void SetUpShared()
{
    if (g_className) return;
    g_className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                                      reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    int stock = SYSTEM_FONT;
    if (CWinApp* app = AfxGetApp()) stock = static_cast<int>(app->GetProfileInt(u"Settings", u"SysFont", SYSTEM_FONT));
    HGDIOBJ font = ::GetStockObject(stock);
    if (!font || ::GetObjectType(font) != OBJ_FONT) font = ::GetStockObject(SYSTEM_FONT);  // not a stock font
    g_font = static_cast<HFONT>(font);
    // A memory DC is enough to measure the font, so no window has to exist yet.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, g_font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, u"\u00c4g", 2, &size);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    // Two pixels more than the text height: a 16-pixel font gives rows of 18.
    g_rowHeight = size.cy + 2;
}

}  // namespace

int CValueControl::GetRowHeight() { return g_rowHeight; }
HFONT CValueControl::GetSharedFont() { return g_font; }

// One style word serves both the window and the field's own VCS_ flags. SetUpShared must come
// first because it registers the window class.
BOOL CValueControl::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    SetUpShared();
    m_controlStyle = style;
    return CWnd::Create(g_className, caption, style | WS_CHILD, rect, parent, id);
}

// Neither moves the current value into the range nor repaints. A step of zero or below selects the
// automatic step size in Step, with its absolute value as the smallest step.
void CValueControl::SetRange(double minimum, double maximum, double step, int decimals)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
    m_decimals = decimals;
}

// With rows of 18 and a border of 2, a caption alone is 22 high, two rows are 40 and three rows
// are 59, which includes one pixel for the line under the caption. VCS_CAPTIONONLY wins over
// VCS_THREEROWS.
int CValueControl::GetHeight() const
{
    int h = g_rowHeight;
    int rows = (m_controlStyle & VCS_CAPTIONONLY) ? h : (m_controlStyle & VCS_THREEROWS) ? 3 * h + 1 : 2 * h;
    return rows + 2 * m_borderWidth;
}

// Starts two pixels below the caption so that filling it spares the line there: with rows of 18
// and a border of 2 the line is at 20 and this row runs from 22 to 38.
CRect CValueControl::ValueRow() const
{
    CRect rc;
    GetClientRect(&rc);
    int b = m_borderWidth, h = g_rowHeight;
    return CRect(b, b + h + 2, rc.right - b, 2 * h + 2);
}

// Measured from the bottom edge, the halves meeting at W / 2 - 1. In a 100 by 59 field with rows
// of 18 and a border of 2, the decreasing arrow spans x 2 to 49, the increasing one 49 to 98, both
// y 39 to 57.
RECT CValueControl::GetArrowRect(bool increasing) const
{
    CRect rc;
    GetClientRect(&rc);
    int b = m_borderWidth, h = g_rowHeight, W = rc.Width(), H = rc.Height();
    if (increasing) return RECT{W / 2 - 1, H - b - h, W - b, H - b};
    return RECT{b, H - b - h, W / 2 - 1, H - b};
}

// ---- drawing -----------------------------------------------------------------------------------

void CValueControl::DrawValue(CDC* dc, double value)
{
    if ((m_controlStyle & (VCS_CAPTIONONLY | VCS_HIDEVALUE)) || !m_hWnd || !IsWindowVisible()) {
        m_value = value;
        return;
    }
    if (value == m_value) return;
    m_value = value;
    if (dc) DrawValueText(dc);
}

// Repeats the visibility test to avoid opening a device context that would not be used.
void CValueControl::DrawValue(double value)
{
    if (!m_hWnd || (m_controlStyle & (VCS_CAPTIONONLY | VCS_HIDEVALUE)) || !IsWindowVisible()) {
        m_value = value;
        return;
    }
    CClientDC dc(this);
    DrawValue(&dc, value);
}

// The fill wipes the previous digits. Text wider than the row gets a negative offset and is
// clipped at both ends: 80 pixels in a row of 60 start 10 to the left of it.
void CValueControl::DrawValueText(CDC* dc)
{
    CString text;
    text.Format(u"%.*lf", std::clamp(m_decimals, 0, MaxDecimals), m_value);
    CRect row = ValueRow();
    int saved = dc->SaveDC();
    dc->SelectObject(CFont::FromHandle(g_font));
    dc->IntersectClipRect(row);
    dc->FillSolidRect(&row, ::GetSysColor(COLOR_WINDOW));
    dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    dc->SetBkColor(::GetSysColor(COLOR_WINDOW));
    dc->SetBkMode(OPAQUE);
    CSize size = dc->GetTextExtent(text);
    dc->TextOut(row.left + (row.Width() - size.cx) / 2, row.top, text);
    dc->RestoreDC(saved);
}

// A pressed arrow has a shadow at the top and left alone, and its triangle moves one pixel right
// and down. Centred on (10, 10), the unpressed increasing triangle is (10, 8), (7, 11), (13, 11).
void CValueControl::DrawArrow(CDC* dc, const RECT& r, bool increasing, bool pressed)
{
    CRect rc(r);
    if (rc.IsRectEmpty()) return;
    CBrush frame(::GetSysColor(COLOR_WINDOWFRAME));
    dc->FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
    dc->FrameRect(&rc, &frame);
    CRect face = rc;
    face.DeflateRect(1, 1);
    COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), shadow = ::GetSysColor(COLOR_BTNSHADOW);
    if (pressed) {
        dc->FillSolidRect(face.left, face.top, face.Width(), 1, shadow);
        dc->FillSolidRect(face.left, face.top, 1, face.Height(), shadow);
    } else {
        dc->FillSolidRect(face.left, face.top, face.Width(), 1, light);
        dc->FillSolidRect(face.left, face.top, 1, face.Height(), light);
        dc->FillSolidRect(face.left, face.bottom - 1, face.Width(), 1, shadow);
        dc->FillSolidRect(face.right - 1, face.top, 1, face.Height(), shadow);
    }
    int cx = (rc.left + rc.right) / 2 + (pressed ? 1 : 0), cy = (rc.top + rc.bottom) / 2 + (pressed ? 1 : 0);
    POINT tri[3];
    if (increasing) {
        tri[0] = {cx, cy - 2};
        tri[1] = {cx - 3, cy + 1};
        tri[2] = {cx + 3, cy + 1};
    } else {
        tri[0] = {cx, cy + 1};
        tri[1] = {cx - 3, cy - 2};
        tri[2] = {cx + 3, cy - 2};
    }
    int saved = dc->SaveDC();
    if (IsWindowEnabled()) {
        CBrush text(::GetSysColor(COLOR_BTNTEXT));
        CPen pen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
        dc->SelectObject(&text);
        dc->SelectObject(&pen);
        dc->Polygon(tri, 3);
        // Restored inside the block so that brush and pen are out of the device context before
        // their destructors delete them.
        dc->RestoreDC(saved);
    } else {
        // the outline twice: white offset by one, then black
        POINT white[4] = {{tri[0].x + 1, tri[0].y + 1}, {tri[1].x + 1, tri[1].y + 1}, {tri[2].x + 1, tri[2].y + 1},
                          {tri[0].x + 1, tri[0].y + 1}};
        POINT black[4] = {tri[0], tri[1], tri[2], tri[0]};
        dc->SelectStockObject(WHITE_PEN);
        dc->Polyline(white, 4);
        dc->SelectStockObject(BLACK_PEN);
        dc->Polyline(black, 4);
        dc->RestoreDC(saved);
    }
}

void CValueControl::Paint(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    int b = m_borderWidth, h = g_rowHeight, W = rc.Width();
    int saved = dc->SaveDC();
    dc->SelectObject(CFont::FromHandle(g_font));
    CRect caption(b, b, W - b, b + h);
    dc->FillSolidRect(&caption, m_captionColor);
    CString text = GetWindowTextString(m_hWnd).Left(40);
    {
        // The inner save confines the caption's clipping, which would otherwise hide the line,
        // value and arrows drawn next.
        int inner = dc->SaveDC();
        dc->IntersectClipRect(caption);
        dc->SetBkMode(TRANSPARENT);
        // Inverts each colour channel, so a caption of 0x800000 gets text in 0x7FFFFF.
        dc->SetTextColor(m_captionColor ^ 0xFFFFFF);
        CSize size = dc->GetTextExtent(text);
        dc->TextOut(caption.left + (caption.Width() - size.cx) / 2, b, text);
        dc->RestoreDC(inner);
    }
    if (!(m_controlStyle & VCS_CAPTIONONLY)) {
        dc->SelectStockObject(BLACK_PEN);
        dc->MoveTo(b, b + h);
        dc->LineTo(W, b + h);
        if (!(m_controlStyle & VCS_HIDEVALUE)) DrawValueText(dc);
        if (!(m_controlStyle & VCS_NOARROWS)) {
            // Asking the tracking state keeps a held arrow pressed when the window repaints during
            // the hold. Held arrow 1 is the decreasing one, 0 the increasing one.
            DrawArrow(dc, GetArrowRect(false), false, m_tracking && m_heldArrow == 1);
            DrawArrow(dc, GetArrowRect(true), true, m_tracking && m_heldArrow == 0);
        }
    }
    dc->RestoreDC(saved);
    if (b == 2) {
        CRect edge = rc;
        dc->DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    } else {
        DrawBorder3D(dc, rc, b - 1);
    }
}

// ---- the mouse and the step --------------------------------------------------------------------

void CValueControl::OnButtonDown(POINT pt)
{
    if (m_controlStyle & (VCS_CAPTIONONLY | VCS_NOARROWS)) return;
    CRect rc;
    GetClientRect(&rc);
    if (pt.y < rc.Height() - m_borderWidth - g_rowHeight) return;
    bool increasing = pt.x > rc.Width() / 2;
    CRect arrow(GetArrowRect(increasing));
    if (!arrow.PtInRect(pt)) return;
    m_heldArrow = increasing ? 0 : 1;
    m_arrowRect = arrow;
    m_tracking = true;
    SetCapture();
    {
        CClientDC dc(this);
        DrawArrow(&dc, m_arrowRect, increasing, true);
    }
    m_repeatInterval = FirstRepeatMs;
    m_timerRunning = ::SetTimer(m_hWnd, RepeatTimer, m_repeatInterval, nullptr) != 0;
}

// Harmless when nothing is tracked. The held arrow and its rectangle are kept, because callers use
// them afterwards to draw the arrow released.
void CValueControl::StopTracking()
{
    if (m_timerRunning) ::KillTimer(m_hWnd, RepeatTimer);
    m_timerRunning = false;
    m_tracking = false;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

// Leaving the arrow cancels the press without a step on release, and moving back does not resume
// it.
void CValueControl::OnMouseMove(POINT pt)
{
    if (!m_tracking || CRect(m_arrowRect).PtInRect(pt)) return;
    StopTracking();
    CClientDC dc(this);
    DrawArrow(&dc, m_arrowRect, m_heldArrow == 0, false);
}

// The release steps once more after any timer steps, so a hold of three ticks gives four steps.
// The parent's handler runs inside Step and may destroy the window, hence the check before
// drawing.
void CValueControl::OnButtonUp()
{
    if (!m_tracking) return;
    StopTracking();
    Step();
    if (!m_hWnd) return;
    CClientDC dc(this);
    DrawArrow(&dc, m_arrowRect, m_heldArrow == 0, false);
}

void CValueControl::OnTimer()
{
    if (!m_tracking) return;
    Step();
    // Tracking is tested again because the parent's handler may have ended it during Step. Setting
    // the same timer id replaces the long first delay with the shorter repeat.
    if (m_tracking && m_repeatInterval == FirstRepeatMs) {
        m_repeatInterval = RepeatMs;
        m_timerRunning = ::SetTimer(m_hWnd, RepeatTimer, m_repeatInterval, nullptr) != 0;
    }
}

// Picks a step size, moves the value, stops it at the limit in the direction of travel, and tells
// the parent if it changed.
void CValueControl::Step()
{
    const bool up = m_heldArrow == 0;
    const double configured = std::fabs(m_step);
    double s;
    if (m_step > 0) s = m_step;
    else if (m_value == 0) s = configured;
    else if (m_value < 0) s = 0;  // the logarithm rule knows positive values only
    else s = std::pow(10.0, std::trunc(std::fabs(std::log10(m_value) - 1)));
    if (::GetKeyState(VK_CONTROL) < 0) s *= 10;
    if (configured > s) s = configured;
    else if (!up && s >= m_value - s) s /= 10;
    double next;
    if (up) {
        next = m_value + s;
        // The negated comparison also sends a NaN result to the limit.
        if (!(next < m_maximum)) next = m_maximum;
    } else {
        next = m_value - s;
        if (!(next > m_minimum)) next = m_minimum;
    }
    // At the limit the parent gets no message.
    if (next == m_value) return;
    // Must precede the assignment, since DrawValue skips a value equal to m_value.
    DrawValue(next);
    m_value = next;  // stored even when not drawn
    HWND parent = ::GetParent(m_hWnd);
    // Sent, not posted: the parent's handler finishes before Step returns and already finds the
    // new value in place. The message carries the control id but not the value.
    if (parent) ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), 0), 0);
}

LRESULT CValueControl::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    switch (msg) {
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONDOWN: OnButtonDown(pt); return 0;
    case WM_LBUTTONUP: OnButtonUp(); return 0;
    case WM_MOUSEMOVE: OnMouseMove(pt); return 0;
    case WM_TIMER:
        // Timers with other ids are left to the base class.
        if (wp == RepeatTimer) {
            OnTimer();
            return 0;
        }
        break;
    // The timer is killed while the window handle is still valid; the message then goes on to the
    // base class.
    case WM_DESTROY: StopTracking(); break;
    default: break;
    }
    return CWnd::WindowProc(msg, wp, lp);
}

// ---- the stored form ---------------------------------------------------------------------------

void CValueControl::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(m_controlStyle) << static_cast<DWORD>(m_borderWidth) << static_cast<DWORD>(m_captionColor);
        ar << m_value << m_maximum << m_minimum << m_step;
        ar << static_cast<DWORD>(m_decimals) << m_reserved;
        return;
    }
    DWORD style = 0, border = 0, colour = 0, decimals = 0, reserved = 0;
    double value = 0, maximum = 0, minimum = 0, step = 0;
    ar >> style >> border >> colour;
    ar >> value >> maximum >> minimum >> step;
    ar >> decimals >> reserved;
    for (double d : {value, maximum, minimum, step})
        if (!std::isfinite(d)) AfxThrowArchiveException(CArchiveException::badIndex);
    m_controlStyle = style;
    // a frame and a precision the field can draw
    m_borderWidth = static_cast<int>(std::min<DWORD>(border, MaxBorderWidth));
    // Drops the top byte, leaving a plain RGB value that Paint can invert.
    m_captionColor = colour & 0xFFFFFF;
    m_value = value;
    m_maximum = maximum;
    m_minimum = minimum;
    m_step = step;
    // Limited while still unsigned, so 0xFFFFFFFF becomes MaxDecimals and not -1.
    m_decimals = static_cast<int>(std::min<DWORD>(decimals, MaxDecimals));
    m_reserved = reserved;
}

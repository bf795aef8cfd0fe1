/*
 * Lays out, draws and hit-tests a row of tabs that share the control's rectangle. Mouse points go
 * through TabAt, which sets the hot tab while the mouse moves and finds the tab to select on a
 * click; drawing goes through TabRect. Both divide the width by the current tab count, so adding
 * or removing a tab shifts the others without a layout step. The tab objects belong to the control
 * and are deleted with it.
 */
#include "instruments/hottab.h"

#include "framework/gdiplusplus.h"
#include "instruments/vigdi.h"
#include "instruments/viskinmanager.h"
#include "platform/gdi/cdc.h"

using namespace Gdiplusplus;
using Gdiplus::RectF;

CHotTabControl::CHotTabControl() { InitType(kHotTabControl); }

CHotTabControl::~CHotTabControl() { DeleteTabItems(m_tabs); }

void CHotTabControl::AddTab(const CString& caption, LONG value, BYTE enabled) { m_tabs.Add(new CHotTabItem(caption, value, enabled)); }

BOOL CHotTabControl::RemoveTab(int index)
{
    // GetTab gives null for an index out of range, so nothing is removed or deleted then. The
    // selected and hot indexes are left as they were.
    CHotTabItem* t = GetTab(index);
    if (!t) return FALSE;
    m_tabs.RemoveAt(index);
    delete t;
    return TRUE;
}

int CHotTabControl::TabAt(int x, int y) const
{
    const int n = static_cast<int>(m_tabs.GetSize());
    if (!n || x < m_rect.left || x >= m_rect.right || y < m_rect.top || y >= m_rect.bottom) return -1;
    const int w = (m_rect.right - m_rect.left) / n;
    // more tabs than pixels leaves no width to hit
    if (w <= 0) return -1;
    // Whole-pixel widths can leave a remainder: with 200 pixels and 3 tabs each is 66 wide, so
    // offset 131 gives tab 1, while offset 198 gives 3, which is no tab.
    const int index = (x - m_rect.left) / w;
    return index < n ? index : -1;
}

RECT CHotTabControl::TabRect(int index) const
{
    const int n = static_cast<int>(m_tabs.GetSize());
    const int w = n ? (m_rect.right - m_rect.left) / n : 0;
    const LONG left = m_rect.left + index * w;
    // With 200 pixels and 3 tabs the last one runs from 132 to 200, 68 wide instead of 66.
    const LONG right = index == n - 1 ? m_rect.right : left + w;
    return RECT{left, m_rect.top, right, m_rect.bottom};
}

BOOL CHotTabControl::SetOrigin(int x, int y)
{
    m_rect = CRect(x, y, x + 200, y + 22);
    return TRUE;
}

// A point inside the rectangle that meets no tab is not a hit, so a control without tabs takes no
// mouse input.
BOOL CHotTabControl::HitTest(int x, int y) { return CHotspot::HitTest(x, y) && TabAt(x, y) >= 0; }

void CHotTabControl::SetHover(BOOL over, const POINT* point)
{
    CHotspot::SetHover(over, point);
    m_hot = over && point ? TabAt(point->x, point->y) : -1;
}

BOOL CHotTabControl::OnMouseMove(int x, int y)
{
    const int hot = TabAt(x, y);
    // TRUE is returned just when the hot tab changes, so moving within one tab reports nothing.
    if (hot == m_hot) return FALSE;
    m_hot = hot;
    return TRUE;
}

BOOL CHotTabControl::OnLButtonDown(CDC* dc, CWnd* view)
{
    POINT p{};
    ::GetCursorPos(&p);
    view->ScreenToClient(&p);
    // TabAt compares with the layout rectangle, so client pixels must become logical units first.
    if (dc) dc->DPtoLP(&p);
    const int index = TabAt(p.x, p.y);
    // A click on a disabled tab or on the one already selected sends no command, yet it still
    // repaints and counts as handled.
    if (index >= 0 && index != m_selected && m_tabs[index]->m_enabled) {
        // the instrument's handler still sees the old selection
        view->SendMessage(WM_COMMAND, static_cast<WPARAM>(static_cast<UINT>(m_id + index)), 0);
        m_selected = index;
    }
    Invalidate();
    return TRUE;
}

void CHotTabControl::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    SerializeTabControlFields(ar, m_tabs);
    if (ar.IsLoading()) {
        // The selection is not among the values read here, so an earlier one may be too high for
        // the new tabs: index 2 with two tabs loaded becomes -1.
        if (m_selected >= m_tabs.GetSize()) m_selected = -1;
        m_hot = -1;
    }
}

void CHotTabControl::Draw(GGraphics* g, CVISkinManager* skin)
{
    const int n = static_cast<int>(m_tabs.GetSize());
    if (!n) return;
    LOGFONT lf = ToLogFont(skin->m_textFont);
    GFont font(*g, &lf);
    GStringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    GSolidBrush textBrush{GColor(skin->m_buttonColours[CVISkin::kButtonText])};
    GPen outline{GColor(skin->m_buttonColours[CVISkin::kOuterBorder]), 1.0f};
    for (int i = 0; i < n; ++i) {
        const RECT r = TabRect(i);
        const int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
        const bool selected = i == m_selected;
        // a selected tab reaches two pixels further down, into the page below
        const int filled = selected ? h + 1 : h - 1;
        if (selected) g->FillRect(GColor(ColorrefToArgb(skin->m_panelColour)), x, y, w - 1, filled);
        else g->FillRect(GColor(skin->m_buttonColours[CVISkin::kGradientEnd]), x, y, w - 1, filled);
        if (selected) {
            g->DrawLine(&outline, x, y + filled, x, y);
            g->DrawLine(&outline, x, y, x + w - 1, y);
            g->DrawLine(&outline, x + w - 1, y, x + w - 1, y + filled);
        } else {
            g->DrawRectangle(&outline, x, y, w - 1, h - 1);
        }
        if (i == m_hot && !selected) {
            g->SetClip(Gdiplus::Rect{x, y, w - 1, filled});
            // The ellipse is larger than the tab and centred on the middle of its lower edge. For
            // a fill 100 wide and 20 high it starts at x - 35, y - 3 and measures 170 by 46, so
            // its centre is x + 50, y + 20. The clip cuts off what lies outside the tab.
            const REAL ex = REAL(x - 0.35 * (w - 1)), ey = REAL(y - 0.15 * filled);
            const REAL ew = REAL(1.7 * (w - 1)), eh = REAL(2.3 * filled);
            GPath ellipse;
            ellipse.AddEllipse(ex, ey, ew, eh);
            GPathGradientBrush glow(ellipse);
            const DWORD c = skin->m_buttonColours[CVISkin::kHoverGlow];
            glow.SetCenterColor(GColor(c));
            glow.SetCenterPoint(Gdiplus::PointF{ex + ew / 2, ey + eh / 2});
            // Same colour with zero alpha, so the glow fades out towards the rim.
            GColor edge(c & 0x00FFFFFF);
            int count = 1;
            glow.SetSurroundColors(&edge, &count);
            g->FillPath(&glow, &ellipse);
            g->ResetClip();
        }
        const CString& caption = m_tabs[i]->m_caption;
        g->DrawString(caption.GetString(), caption.GetLength(), &font, RectF{REAL(x), REAL(y), REAL(w), REAL(h)}, &format,
                      &textBrush);
    }
}

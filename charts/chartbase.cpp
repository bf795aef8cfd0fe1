/*
 * Turns the mouse, menu and size messages of a chart view into calls to virtual hooks, and manages
 * the text labels the view owns. The derived class's HitTest names the region under the pointer,
 * and the double click and context menu handlers pick the hook from it. Selection and dragging
 * live in one record shared by the whole process: HitTestLabel fills it, and the label commands
 * act on what it holds. A label's place is kept as pixels and as fractions of the plot;
 * PlaceLabels turns fractions into pixels, OnLabelMoved does the reverse, and both need a laid out
 * m_rcPlot.
 */
#include "charts/chartbase.h"
#include "charts/chartsupport.h"

#include "framework/drawhelpers.h"
#include "framework/gdiplusplus.h"
#include "framework/uihelpers.h"
#include "framework/windowhelpers.h"
#include "platform/mfc/ui/appex.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/framewndex.h"
#include "platform/win32/kernel.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CChartBase, CView)

BEGIN_MESSAGE_MAP(CChartBase, CView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CONTEXTMENU()
    ON_COMMAND(ID_CHART_REDRAW, OnRedraw)
    ON_COMMAND(ID_CHART_BACKGROUND, OnBackgroundColor)
    ON_COMMAND(ID_CHART_PROPERTIES, OnProperties)
    ON_COMMAND(ID_CHART_LABEL_ADD, OnAddLabel)
    ON_COMMAND(ID_CHART_LABEL_DELETE, OnDeleteLabel)
    ON_COMMAND(ID_CHART_LABEL_PROPERTIES, OnLabelProperties)
END_MESSAGE_MAP()

using namespace chartsupport;

namespace {

// One label can be dragged at a time in the whole process.
struct LabelDrag
{
    // Borrowed from the m_labels list of some chart. Code that deletes a label must reset this
    // record first, or the pointer dangles.
    CLabel* selected = nullptr;
    // Where the focus frame is now, in client pixels; the label's own m_rect stays put until the
    // button is released.
    CRect dragRect;
    // The frame at button down, compared at button up to tell a real move from a plain click.
    CRect startRect;
    CPoint last;
    bool dragging = false;
};
LabelDrag g_drag;

}  // namespace

CChartBase::CChartBase()
{
    m_nResX = m_nResY = ScreenDpi();
    m_export.Add(new CExportFormatWmf(IDS_CHART_EXPORT_PICTURE));
    m_export.Add(new CExportFormatBmp(IDS_CHART_EXPORT_BITMAP));
}

CChartBase::~CChartBase()
{
    // The labels are raw pointers owned by this view; this also drops the shared selection if it
    // points at one of them.
    DeleteLabels();
}

CLabel* CChartBase::GetSelectedLabel() { return g_drag.selected; }
bool CChartBase::IsDraggingLabel() { return g_drag.dragging; }

int CChartBase::ScreenResX() const { return ScreenDpi(); }

// ---- own operations ----

void CChartBase::SetModified() { m_bLayoutNeeded = TRUE; }

void CChartBase::SetDocumentModified()
{
    if (CDocument* doc = GetDocument()) doc->SetModifiedFlag(TRUE);
}

int CChartBase::WriteDataText(std::wostream&) { return 0; }

void CChartBase::SetResolution(int x, int y)
{
    // Scaled sizes depend on the resolution, so a change also marks the layout as outdated.
    m_nResX = x;
    m_nResY = y;
    SetModified();
}

int CChartBase::GetPlotTop() const { return m_rcPlot.top; }

void CChartBase::ShowContextMenu(int x, int y, UINT menuId, int defaultItem)
{
    if (dynamic_cast<CFrameWndEx*>(GetTopLevelFrame())) {
        // the frame's manager shows only menus registered with it; the default item is its own
        if (CContextMenuManager* m = AfxGetContextMenuManager()) m->ShowPopupMenu(menuId, x, y, this);
        return;
    }
    // Here x and y are screen coordinates: both callers, the double click and context menu paths,
    // convert before they call the hooks.
    TrackContextMenu(this, x, y, menuId, defaultItem);
}

void CChartBase::OnPlotRightClick(int x, int y)
{
    if (m_nPlotMenu) ShowContextMenu(x, y, m_nPlotMenu, 0);
}

void CChartBase::ShowProperties() {}

void CChartBase::OnPlotDoubleClick(int, int) { ShowProperties(); }

void CChartBase::OnXAxisRightClick(int x, int y, int)
{
    if (m_nXAxisMenu) ShowContextMenu(x, y, m_nXAxisMenu, -1);
}

void CChartBase::OnXAxisDoubleClick(int, int, int) {}

void CChartBase::OnValueAxisRightClick(int x, int y, int)
{
    if (m_nValueAxisMenu) ShowContextMenu(x, y, m_nValueAxisMenu, -1);
}

void CChartBase::OnValueAxisDoubleClick(int, int, int) {}

void CChartBase::OnLabelRightClick(int x, int y)
{
    if (m_nLabelMenu) ShowContextMenu(x, y, m_nLabelMenu, -1);
}

void CChartBase::OnLabelDoubleClick(int, int) { OnLabelProperties(); }

void CChartBase::OnLabelMoved()
{
    // Without new fractions the next PlaceLabels would put the label back where it was before the
    // drag.
    if (g_drag.selected) g_drag.selected->UpdateRelativePosition(m_rcPlot);
}

bool CChartBase::PreContextMenu(int, int, int) { return false; }

void CChartBase::ExportText() {}

void CChartBase::DrawChartPlus(Gdiplusplus::GGraphics&) {}

void CChartBase::DrawDataPlus(Gdiplusplus::GGraphics&) {}

void CChartBase::DrawData(CDC*) {}

void CChartBase::DrawLabelsPlus(Gdiplusplus::GGraphics& g)
{
    for (CLabel* l : m_labels) l->DrawPlus(g);
}

void CChartBase::DrawLabels(CDC* dc)
{
    if (m_labels.empty()) return;
    // CLabel::Draw leaves text colour, background mode and alignment changed in the DC, so the
    // state is saved around the whole loop.
    const int saved = dc->SaveDC();
    for (CLabel* l : m_labels) l->Draw(dc, m_nResY);
    dc->RestoreDC(saved);
}

bool CChartBase::DragChartOut() { return false; }

void CChartBase::PlaceLabels()
{
    // A label at fraction 0.25 in a plot from 100 to 500 gets left = 100 + 400 * 0.25 = 200. The
    // anchor is the left bottom corner; CalcSize derives right and top from it, so it must run
    // last.
    const double w = m_rcPlot.right - m_rcPlot.left, h = m_rcPlot.bottom - m_rcPlot.top;
    for (CLabel* l : m_labels) {
        const double x = m_rcPlot.left + w * l->m_relX, y = m_rcPlot.top + h * l->m_relY;
        l->m_rect.left = SaturatePixel(std::trunc(x));
        l->m_rect.bottom = SaturatePixel(std::trunc(y));
        l->CalcSize();
    }
}

// ---- labels ----

CRect CChartBase::GetChartClientRect() const
{
    CRect r;
    if (GetSafeHwnd())
        GetClientRect(&r);
    else
        r = m_rcOutput;
    return r;
}

CLabel* CChartBase::AddLabel(int x, int y, LPCTSTR text, bool drawNow)
{
    const CRect client = GetChartClientRect();
    // A point outside is pulled back in: with a client width of 800, x = 900 becomes 790. At the
    // bottom no gap is needed, because the text grows upwards from y.
    if (x > client.right) x = client.right - 10;
    if (x < client.left) x = client.left + 10;
    if (y > client.bottom) y = client.bottom;
    if (y < client.top) y = client.top + 10;
    auto* label = new CLabel;
    label->m_rect.SetRect(x, y, x, y);
    if (text) {
        label->m_strText = text;
    } else {
        label->m_strText.LoadString(IDS_CHART_LABEL_TEXT);
        if (label->m_strText.IsEmpty()) label->m_strText = u"Text";
    }
    label->CalcSize();
    m_labels.push_back(label);
    // Needs the final left and bottom edges. With an empty plot rectangle the call does nothing
    // and the fractions keep their earlier values.
    label->UpdateRelativePosition(m_rcPlot);
    if (drawNow && GetSafeHwnd()) {
        CClientDC dc(this);
        label->Draw(&dc, m_nResY);
    }
    return label;
}

void CChartBase::DeleteLabels()
{
    for (CLabel* l : m_labels) {
        // The selection is reset before the delete so that no handler can reach a freed label
        // through g_drag.
        if (g_drag.selected == l) g_drag = LabelDrag{};
        delete l;
    }
    m_labels.clear();
}

void CChartBase::DeleteLabel(CLabel* label)
{
    // The lookup comes before any use of the pointer: the shared selection may name a label of
    // another chart, which this view must not touch.
    auto it = std::find(m_labels.begin(), m_labels.end(), label);
    if (it == m_labels.end()) return;
    // Copied now because the label is gone by the time its area is invalidated.
    const CRect r = label->m_rect;
    m_labels.erase(it);
    if (g_drag.selected == label) g_drag = LabelDrag{};
    delete label;
    if (GetSafeHwnd()) InvalidateRect(&r, TRUE);
    SetDocumentModified();
}

CLabel* CChartBase::HitTestLabel(int x, int y)
{
    // Where labels overlap, the first in list order wins. A hit also selects the label, and a miss
    // clears the selection, so calling this is never a mere query.
    for (CLabel* l : m_labels) {
        if (l->m_rect.PtInRect(CPoint(x, y))) {
            g_drag.selected = l;
            g_drag.dragRect = l->m_rect;
            return l;
        }
    }
    g_drag.selected = nullptr;
    return nullptr;
}

void CChartBase::LayoutToClient()
{
    if (!GetSafeHwnd()) return;
    CClientDC dc(this);
    CRect r;
    GetClientRect(&r);
    Layout(&dc, r);
}

// Creates the pen in the caller's object and returns the pen it replaced. The caller must select
// the old one back, or restore the DC, before its pen is destroyed. Widths are limited to 0..255,
// then scaled from screen to output: 2 on a 96 dpi screen becomes 10 at 480 dpi.
CPen* CChartBase::SelectScaledPen(CDC* dc, UINT style, int widthX, int widthY, COLORREF color, CPen& pen) const
{
    LOGPEN lp;
    lp.lopnStyle = style;
    lp.lopnWidth.x = win32::MulDiv(std::clamp(widthX, 0, 255), m_nResX, ScreenDpi());
    lp.lopnWidth.y = win32::MulDiv(std::clamp(widthY, 0, 255), m_nResY, ScreenDpi());
    lp.lopnColor = MapPrintColor(dc, color);
    pen.CreatePenIndirect(&lp);
    return dc->SelectObject(&pen);
}

// Same contract as SelectScaledPen: the brush belongs to the caller, and the replaced brush is
// returned for selecting back.
CBrush* CChartBase::SelectMappedBrush(CDC* dc, UINT style, COLORREF color, ULONG_PTR hatch, CBrush& brush) const
{
    LOGBRUSH lb{style, MapPrintColor(dc, color), hatch};
    brush.CreateBrushIndirect(&lb);
    return dc->SelectObject(&brush);
}

bool CChartBase::EditLabel(CLabel* label) { return label->EditProperties(this); }

COLORREF CChartBase::PickBackground(COLORREF initial) { return PickColor(initial, this); }

// ---- messages ----

int CChartBase::OnCreate(LPCREATESTRUCT cs)
{
    // Returning -1 makes Windows abandon the window, so the style change is skipped.
    if (CView::OnCreate(cs) == -1) return -1;
    // a chart reads left to right in every language
    ModifyStyleEx(WS_EX_LAYOUTRTL, 0);
    return 0;
}

void CChartBase::OnSize(UINT type, int cx, int cy)
{
    SetModified();
    CView::OnSize(type, cx, cy);
}

// TRUE tells Windows the background is done, which avoids a flash before each repaint. Pixels the
// drawing code doesn't paint therefore keep their old content.
BOOL CChartBase::OnEraseBkgnd(CDC*) { return TRUE; }

void CChartBase::OnLButtonDown(UINT flags, CPoint point)
{
    if (HitTestLabel(point.x, point.y)) {
        g_drag.startRect = g_drag.dragRect;
        {
            CClientDC dc(this);
            // DrawFocusRect works by XOR: a second call with the same rectangle removes the frame.
            // The move and release handlers rely on this, so each frame drawn must be matched by
            // one more call.
            dc.DrawFocusRect(&g_drag.dragRect);
        }
        g_drag.last = point;
        g_drag.dragging = true;
        CRect client;
        GetClientRect(&client);
        // ClipCursor takes screen coordinates; the clip keeps the pointer, and so the drag, inside
        // the client area.
        ClientToScreen(&client);
        ::ClipCursor(&client);
        SetCapture();
        return;
    }
    if (DragChartOut()) return;
    Default();
}

void CChartBase::OnMouseMove(UINT flags, CPoint point)
{
    if (!g_drag.dragging || CWnd::GetCapture() != this) {
        Default();
        return;
    }
    CClientDC dc(this);
    // Erases the frame at its old place before the offset changes the rectangle; after the offset
    // the old frame could no longer be removed.
    dc.DrawFocusRect(&g_drag.dragRect);
    g_drag.dragRect.OffsetRect(point.x - g_drag.last.x, point.y - g_drag.last.y);
    dc.DrawFocusRect(&g_drag.dragRect);
    g_drag.last = point;
}

void CChartBase::OnLButtonUp(UINT flags, CPoint point)
{
    if (!g_drag.dragging || CWnd::GetCapture() != this) {
        Default();
        return;
    }
    {
        CClientDC dc(this);
        dc.DrawFocusRect(&g_drag.dragRect);
    }
    const bool moved = g_drag.dragRect != g_drag.startRect;
    if (moved && g_drag.selected) {
        // The old area is repainted after the label has its new rectangle, so the label no longer
        // appears there; the new area is invalidated afterwards and painted with the next paint
        // message.
        InvalidateRect(&g_drag.startRect, TRUE);
        g_drag.selected->m_rect = g_drag.dragRect;
        OnLabelMoved();
        UpdateWindow();
        InvalidateRect(&g_drag.dragRect, TRUE);
    }
    g_drag.dragging = false;
    ::ReleaseCapture();
    ::ClipCursor(nullptr);
    if (moved) SetDocumentModified();
}

void CChartBase::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (CWnd::GetCapture() == this) return;
    // HitTest takes client coordinates and fills in axis, while the hooks below get screen
    // coordinates.
    int axis = 0;
    const int region = HitTest(point.x, point.y, axis);
    CPoint screen = point;
    ClientToScreen(&screen);
    switch (region) {
    case regionXAxis: OnXAxisDoubleClick(screen.x, screen.y, axis); break;
    case regionValueAxis: OnValueAxisDoubleClick(screen.x, screen.y, axis); break;
    case regionPlot: OnPlotDoubleClick(screen.x, screen.y); break;
    case regionLabel: OnLabelDoubleClick(screen.x, screen.y); break;
    default: break;
    }
}

void CChartBase::OnContextMenu(CWnd*, CPoint point)
{
    if (CWnd::GetCapture() == this || g_drag.dragging) return;
    CPoint client = point;
    ScreenToClient(&client);
    int axis = 0;
    const int region = HitTest(client.x, client.y, axis);
    // A derived chart can return true here to suppress the menu; unlike the click hooks, it gets
    // client coordinates.
    if (PreContextMenu(client.x, client.y, region)) return;
    CPoint screen = client;
    ClientToScreen(&screen);
    switch (region) {
    case regionXAxis: OnXAxisRightClick(screen.x, screen.y, axis); break;
    case regionValueAxis: OnValueAxisRightClick(screen.x, screen.y, axis); break;
    case regionPlot: OnPlotRightClick(screen.x, screen.y); break;
    case regionLabel: OnLabelRightClick(screen.x, screen.y); break;
    default: break;
    }
}

// Asks for a repaint without setting m_bLayoutNeeded.
void CChartBase::OnRedraw() { Invalidate(FALSE); }

void CChartBase::OnBackgroundColor()
{
    const COLORREF c = PickBackground(m_background);
    if (c == m_background) return;
    m_background = c;
    SetDocumentModified();
    // InvalidateRect leaves out the right and bottom edges, so one is added to include the plot's
    // last column and row.
    CRect r(m_rcPlot.left + 1, m_rcPlot.top, m_rcPlot.right + 1, m_rcPlot.bottom + 1);
    InvalidateRect(&r, FALSE);
    UpdateWindow();
}

void CChartBase::OnProperties() { ShowProperties(); }

void CChartBase::OnAddLabel()
{
    // Uses the pointer's position when the command arrives; AddLabel pulls it into the client area
    // if it lies outside.
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    AddLabel(p.x, p.y, nullptr, true);
    SetDocumentModified();
}

void CChartBase::OnDeleteLabel()
{
    if (g_drag.selected) DeleteLabel(g_drag.selected);
}

void CChartBase::OnLabelProperties()
{
    CLabel* label = g_drag.selected;
    // Selection is shared between charts, so the label must be found in this view's list before it
    // is edited.
    if (!label || std::find(m_labels.begin(), m_labels.end(), label) == m_labels.end()) return;
    const CRect old = label->m_rect;
    if (!EditLabel(label)) return;
    // Confirming an empty text deletes the label, since nothing would be left to see or click.
    if (label->m_strText.IsEmpty()) {
        DeleteLabel(label);
        return;
    }
    InvalidateRect(&old, TRUE);
    UpdateWindow();
    {
        // The edited text may reach beyond the old rectangle just repainted, so the label is drawn
        // once more directly.
        CClientDC dc(this);
        label->Draw(&dc, m_nResY);
    }
    SetDocumentModified();
}

/*
 * Lays out, paints, hit-tests and stores a chart with one X axis and a list of value axes set side
 * by side, leftwards from the plot. OnDraw lays out first if m_bLayoutNeeded is set, then paints
 * background and axes, then grid and data in the order m_bGridInFront chooses, and labels last, on
 * a device context or a GDI+ surface. Painting, hit testing and the curve methods rely on m_rcPlot
 * and the axis pixel ranges LayoutWith leaves behind, so layout must come before them. The chart
 * owns its axes; m_pCurrentAxis only points at one of them, or is null, and scales the curves.
 */
#include "charts/chart.h"
#include "charts/chartsupport.h"

#include "charts/scopedata.h"
#include "framework/backbufferdc.h"
#include "framework/drawhelpers.h"
#include "framework/gdiplusplus.h"
#include "framework/linestylectrl.h"
#include "platform/mfc/ui/dc.h"
#include "platform/win32/kernel.h"

#include <algorithm>
#include <functional>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

IMPLEMENT_SERIAL(CChart, CChartBase, 0)

BEGIN_MESSAGE_MAP(CChart, CChartBase)
    ON_WM_CREATE()
END_MESSAGE_MAP()

using namespace Gdiplusplus;

using namespace chartsupport;

namespace {

void StorePen(CArchive& ar, const LOGPEN& p)
{
    // Four 32-bit values, in the order LoadPen reads them; a change to one needs the same change
    // in the other.
    ar << DWORD(p.lopnStyle) << LONG(p.lopnWidth.x) << LONG(p.lopnWidth.y) << DWORD(p.lopnColor);
}

LOGPEN LoadPen(CArchive& ar)
{
    DWORD style = 0, color = 0;
    LONG wx = 0, wy = 0;
    ar >> style >> wx >> wy >> color;
    // Both width fields must lie in 0 to 255, so a damaged record cannot ask for a giant or
    // negative pen.
    if (wx < 0 || wx > 255 || wy < 0 || wy > 255) Refuse();
    return LOGPEN{style, {wx, wy}, color};
}

}  // namespace

void RegisterChartClasses()
{
    AfxClassInit(RUNTIME_CLASS(CChart));
    AfxClassInit(RUNTIME_CLASS(CAxis));
    AfxClassInit(RUNTIME_CLASS(CLabel));
    AfxClassInit(RUNTIME_CLASS(CScopeData));
}

CChart::CChart()
{
    RegisterControlClasses();
    // The X axis is kept outside m_axes and exists from here to the destructor, which is why the
    // other methods use it without a null check.
    m_pXAxis = new CAxis;
    m_pXAxis->m_nResX = m_nResX;
    m_pXAxis->m_nResY = m_nResY;
}

CChart::~CChart()
{
    // The drop target holds a pointer to this chart, so it is revoked before anything it could
    // reach is deleted.
    m_dropTarget.Revoke();
    RemoveAllAxes();
    delete m_pXAxis;
    DeleteLabels();
}

int CChart::OnCreate(LPCREATESTRUCT cs)
{
    if (CChartBase::OnCreate(cs) == -1) return -1;
    // Registration needs the window handle, so it waits until the base class has created the
    // window; a result of -1 makes Windows abandon the creation.
    if (m_bDropTarget) m_dropTarget.Register(this);
    return 0;
}

// ---- dropped text ----

DROPEFFECT CChartDropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD keyState, CPoint point)
{
    return m_pChart->OnDragEnter(data, keyState, point);
}

DROPEFFECT CChartDropTarget::OnDragOver(CWnd*, COleDataObject* data, DWORD keyState, CPoint point)
{
    return m_pChart->OnDragOver(data, keyState, point);
}

BOOL CChartDropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point)
{
    return m_pChart->OnDrop(data, effect, point);
}

DROPEFFECT CChart::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point)
{
    return OnDragOver(data, keyState, point);
}

DROPEFFECT CChart::OnDragOver(COleDataObject* data, DWORD keyState, CPoint)
{
    // The answer depends on the data format and the Ctrl key alone; the position plays no part.
    if (!data || !data->IsDataAvailable(CF_UNICODETEXT)) return DROPEFFECT_NONE;
    return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

BOOL CChart::OnDrop(COleDataObject* data, DROPEFFECT, CPoint point)
{
    if (!data) return FALSE;
    // The memory block belongs to this method once returned, so each path from here on frees it.
    HGLOBAL g = data->GetGlobalData(CF_UNICODETEXT);
    if (!g) return FALSE;
    const auto* p = static_cast<const char16_t*>(::GlobalLock(g));
    if (!p) {
        ::GlobalFree(g);
        return FALSE;
    }
    // text from another program: no more than a label keeps
    const size_t n = std::char_traits<char16_t>::length(p);
    // The text is copied into the string before the block is unlocked and freed, after which p is
    // no longer valid.
    CString text(std::u16string(p, std::min<size_t>(n, 4096)).c_str());
    ::GlobalUnlock(g);
    ::GlobalFree(g);
    CLabel* label = AddLabel(point.x, point.y, text.GetString(), false);
    label->m_bFill = TRUE;
    // The new label is drawn straight onto the client area, without waiting for a repaint; a chart
    // with no window just keeps it.
    if (GetSafeHwnd()) {
        CClientDC dc(this);
        label->Draw(&dc, m_nResY);
    }
    SetDocumentModified();
    return TRUE;
}

// ---- axes ----

CAxis* CChart::AddAxis(int number, BOOL shown, UINT nameId)
{
    return InsertAxis(static_cast<int>(m_axes.size()), number, shown, nameId);
}

CAxis* CChart::InsertAxis(int index, int number, BOOL shown, UINT nameId)
{
    auto* a = new CAxis;
    a->m_nNumber = number;
    a->m_bShown = shown;
    a->m_nNameId = nameId;
    // Equals flagValueAxis | flagNumeric; flagHorizontal is absent, so the axis runs vertically.
    a->m_flags = 0x1008;
    a->m_nResX = m_nResX;
    a->m_nResY = m_nResY;
    a->m_bLayoutDirty = TRUE;
    // The newest axis becomes the current one, so DrawCurve, DrawXYCurve and SetYAxisTitle use it
    // from now on.
    m_pCurrentAxis = a;
    // An index out of range is moved to the nearest end: with two axes, -1 becomes 0 and 9 becomes
    // 2, which appends. Index 0 is the place next to the plot.
    index = std::clamp(index, 0, static_cast<int>(m_axes.size()));
    m_axes.insert(m_axes.begin() + index, a);
    return a;
}

void CChart::RemoveAllAxes()
{
    for (CAxis* a : m_axes) delete a;
    m_axes.clear();
    // The current axis was one of those just deleted. Pointers that callers kept from AddAxis or
    // InsertAxis are dead now too; the X axis is untouched.
    m_pCurrentAxis = nullptr;
    SetModified();
}

CAxis* CChart::GetFirstShownValueAxis() const
{
    for (CAxis* a : m_axes)
        if (a->m_bShown) return a;
    return nullptr;
}

CAxis* CChart::GetGridAxis() const
{
    if (CAxis* a = GetFirstShownValueAxis()) return a;
    // With every value axis hidden the grid still follows axis 0, which works because LayoutWith
    // gives hidden axes a pixel range as well.
    return m_axes.empty() ? nullptr : m_axes.front();
}

void CChart::GetValueAxisRange(int index, double& minimum, double& maximum, double& step) const
{
    // A bad index leaves the three outputs as they were, so the caller should set them beforehand.
    if (index < 0 || index >= static_cast<int>(m_axes.size())) return;
    m_axes[static_cast<size_t>(index)]->GetRange(minimum, maximum, step);
}

void CChart::ToggleValueAxis(int index)
{
    // The index is the position in m_axes, the same one HitTest reports for the value axis region.
    if (index < 0 || index >= static_cast<int>(m_axes.size())) return;
    CAxis* a = m_axes[static_cast<size_t>(index)];
    a->m_bShown = !a->m_bShown;
    SetModified();
    SetDocumentModified();
    if (GetSafeHwnd()) Invalidate(TRUE);
}

void CChart::AssignXAxis(const CAxis& axis)
{
    *m_pXAxis = axis;
    // Assignment does not carry the layout flag over, so it has to be set by hand.
    m_pXAxis->m_bLayoutDirty = TRUE;
    // The source may be a value axis, so its direction bits are forced: flags 0x1008 become 0x808.
    m_pXAxis->m_flags = (m_pXAxis->m_flags | CAxis::flagHorizontal) & ~DWORD(CAxis::flagValueAxis);
    SetModified();
    if (GetSafeHwnd()) Invalidate(TRUE);
}

void CChart::SetValueAxisFont(const LOGFONTW& font)
{
    for (CAxis* a : m_axes) {
        a->m_font = font;
        a->m_bLayoutDirty = TRUE;
    }
    // Label sizes change the margins and with them the plot rectangle, so the next OnDraw must lay
    // out again. Nothing is invalidated here; a repaint is up to the caller.
    m_bLayoutNeeded = TRUE;
}

void CChart::SetXAxisFont(const LOGFONTW& font)
{
    m_pXAxis->m_font = font;
    m_pXAxis->m_bLayoutDirty = TRUE;
    m_bLayoutNeeded = TRUE;
}

void CChart::SetAxisFont(const LOGFONTW& font)
{
    SetValueAxisFont(font);
    SetXAxisFont(font);
    SetDocumentModified();
}

void CChart::SetYAxisTitle(UINT stringId)
{
    if (!m_pCurrentAxis) return;
    m_pCurrentAxis->SetTitle(stringId);
    SetModified();
}

void CChart::SetResolution(int x, int y)
{
    // Each axis keeps its own copy of the resolution, so a change must reach all of them;
    // InsertAxis and Serialize hand it to axes added later.
    for (CAxis* a : m_axes) {
        a->m_nResX = x;
        a->m_nResY = y;
        a->m_bLayoutDirty = TRUE;
    }
    m_pXAxis->m_nResX = x;
    m_pXAxis->m_nResY = y;
    m_pXAxis->m_bLayoutDirty = TRUE;
    CChartBase::SetResolution(x, y);
}

// ---- own operations ----

void CChart::FillPlotBackgroundPlus(GGraphics& g)
{
    g.FillRect(GColor::FromCOLORREF(m_background), m_rcPlot.left + 1, m_rcPlot.top, m_rcPlot.Width() + 1,
               m_rcPlot.Height() + 1);
}

void CChart::FillPlotBackground(CDC* dc)
{
    // Pen and brush share the colour so that Rectangle shows no border. It leaves out its right
    // and bottom edges, hence the + 1 there; the left + 1 spares the column where the first value
    // axis stands.
    const COLORREF c = MapPrintColor(dc, m_background);
    CBrush brush(c);
    CPen pen(PS_SOLID, 0, c);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->Rectangle(m_rcPlot.left + 1, m_rcPlot.top, m_rcPlot.right + 1, m_rcPlot.bottom + 1);
    // The old objects go back before the local pen and brush are destroyed, since GDI cannot
    // properly delete an object still selected.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CChart::GetScaleLimits(int, double& lowestMinimum, double& highestMaximum, double& lowestMaximum)
{
    // The widest limits a double allows, so the base chart restricts no scale; a derived view
    // overrides this to narrow them.
    lowestMinimum = -DBL_MAX;
    highestMaximum = DBL_MAX;
    lowestMaximum = -DBL_MAX;
}

bool CChart::AutoScale(bool, void*) { return false; }

void CChart::LoadAxisName(CAxis* axis, CString& name)
{
    if (axis) name.LoadString(axis->m_nNameId);
}

// ---- layout ----

void CChart::Layout(CDC* dc, const CRect& rect)
{
    LayoutWith(rect, [dc](CAxis* a) { a->Measure(dc); });
}

void CChart::LayoutPlus(GGraphics& g, const CRect& rect)
{
    LayoutWith(rect, [&g](CAxis* a) { a->MeasurePlus(g); });
}

// Both drawing forms lay out alike; only the axes' measuring differs.
void CChart::LayoutWith(const CRect& rect, const std::function<void(CAxis*)>& measure)
{
    m_rcOutput = rect;
    // Margins used when the X axis is hidden and therefore not measured.
    CRect m(10, 10, 10, 10);
    if (m_pXAxis->m_bShown) {
        measure(m_pXAxis);
        m = m_pXAxis->GetMargins();
    }
    // The X axis settles the right and bottom edges; left and top start at the output's edge and
    // move inwards as the value axes are measured.
    m_rcPlot.SetRect(rect.left, rect.top, rect.right - m.right, rect.bottom - m.bottom);
    bool anyShown = false;
    for (CAxis* a : m_axes) {
        if (!a->m_bShown) continue;
        anyShown = true;
        measure(a);
        // Widths add up because the axes stand side by side: margins of 40 and 35 move the left
        // edge by 75. The top takes the largest margin instead, as they share the same height.
        m_rcPlot.left += a->GetMargins().left;
        m_rcPlot.top = std::max<LONG>(m_rcPlot.top, rect.top + a->GetMargins().top);
    }
    // The extra space is given in screen pixels and scaled to the output: 16 at a screen of 96 dpi
    // becomes 50 at 300.
    m_rcPlot.left += win32::MulDiv(m_nExtraLeft, m_nResX, ScreenDpi());
    // Without a value axis nothing has made room on the left, so the X axis's left margin and a
    // fixed top gap stand in.
    if (!anyShown) {
        m_rcPlot.left += m.left;
        m_rcPlot.top += 10;
    }
    m_pXAxis->SetPixelRange(m_rcPlot.left, m_rcPlot.right);
    // The plot ends where the axis's last value falls, which need not be the end of the range just
    // set, so SetPixelRange has to run first.
    m_rcPlot.right = m_pXAxis->GetEndPixel();
    // Hidden axes are included, since the grid or the curves may still be scaled by one.
    for (CAxis* a : m_axes) a->SetPixelRange(m_rcPlot.top, m_rcPlot.bottom);
    if (CAxis* first = GetFirstShownValueAxis()) m_rcPlot.top = first->GetEndPixel();
    // Comes after the last change to m_rcPlot, so labels are placed against the final edges.
    PlaceLabels();
    m_bLayoutNeeded = FALSE;
}

int CChart::HitTest(int x, int y, int& axis)
{
    axis = 0;
    if (HitTestLabel(x, y)) return regionLabel;
    if (x >= m_rcPlot.left) {
        // On or above the bottom edge, only points strictly below the top and left of the right
        // edge count as plot.
        if (y <= m_rcPlot.bottom) return (m_rcPlot.top < y && x < m_rcPlot.right) ? regionPlot : regionNone;
        axis = m_pXAxis->m_nNumber;
        return regionXAxis;
    }
    // Walks outwards as LayoutWith and DrawAxes do. With the plot's left at 75 and margins of 40
    // and 35, x = 50 lies right of 35 and gives axis 0, while x = 20 gives axis 1. Beyond the last
    // axis the index stays 0.
    int edge = m_rcPlot.left;
    for (size_t i = 0; i < m_axes.size(); ++i) {
        if (!m_axes[i]->m_bShown) continue;
        edge -= m_axes[i]->GetMargins().left;
        if (edge < x) {
            axis = static_cast<int>(i);
            break;
        }
    }
    return regionValueAxis;
}

// ---- drawing ----

void CChart::DrawAxes(CDC* dc)
{
    const int saved = dc->SaveDC();
    FillPlotBackground(dc);
    if (m_pXAxis->m_bShown) m_pXAxis->Draw(dc, m_rcPlot.bottom, TRUE);
    // The first shown axis stands at the plot's left edge and each further one is shifted by the
    // margin of the one before; order and margins must match LayoutWith and HitTest.
    int x = m_rcPlot.left;
    for (CAxis* a : m_axes) {
        if (!a->m_bShown) continue;
        a->Draw(dc, x, TRUE);
        x -= a->GetMargins().left;
    }
    dc->RestoreDC(saved);
}

void CChart::DrawGrid(CDC* dc)
{
    // Lines at the value axis's steps span the plot's width, those of the X axis its height. The X
    // axis is asked even while hidden.
    if (CAxis* g = GetGridAxis()) g->DrawGrid(dc, m_gridY, m_zeroY, m_rcPlot.left, m_rcPlot.right);
    m_pXAxis->DrawGrid(dc, m_gridX, m_zeroX, m_rcPlot.top, m_rcPlot.bottom);
}

void CChart::DrawGridPlus(GGraphics& g)
{
    if (CAxis* a = GetGridAxis()) a->DrawGridPlus(g, m_gridY, m_zeroY, m_rcPlot.left, m_rcPlot.right);
    m_pXAxis->DrawGridPlus(g, m_gridX, m_zeroX, m_rcPlot.top, m_rcPlot.bottom);
}

void CChart::DrawChartPlus(GGraphics& g)
{
    FillPlotBackgroundPlus(g);
    if (m_pXAxis->m_bShown) m_pXAxis->DrawPlus(g, m_rcPlot.bottom, TRUE);
    int x = m_rcPlot.left;
    for (CAxis* a : m_axes) {
        if (!a->m_bShown) continue;
        a->DrawPlus(g, x, TRUE);
        x -= a->GetMargins().left;
    }
    if (m_bGridInFront) {
        DrawDataPlus(g);
        DrawGridPlus(g);
    } else {
        DrawGridPlus(g);
        DrawDataPlus(g);
    }
    DrawLabelsPlus(g);
}

void CChart::OnDraw(CDC* dc)
{
    // Declared out here so the buffer outlives the block below and lasts until all drawing is
    // done; it is also destroyed after the GDI+ surface that draws on it.
    std::unique_ptr<CBackBufferDC> buffer;
    CDC* target = dc;
    // A printer is drawn on directly; only other output goes through the buffer, which covers just
    // the clip box.
    if (!dc->IsPrinting()) {
        CRect clip;
        dc->GetClipBox(&clip);
        buffer = std::make_unique<CBackBufferDC>(dc, clip);
        buffer->FillSolid(::GetSysColor(COLOR_WINDOW));
        target = buffer.get();
    }
    // Layout uses the whole client area, not the clip box, so a partial repaint gives the same
    // positions.
    const CRect client = GetChartClientRect();
    if (m_bGdiPlus) {
        GGraphics g(target);
        if (m_bLayoutNeeded) LayoutPlus(g, client);
        DrawChartPlus(g);
        return;
    }
    if (m_bLayoutNeeded) Layout(target, client);
    DrawAxes(target);
    if (m_bGridInFront) {
        // Whatever clipping, pens or modes a view's DrawData leaves selected is undone here, so it
        // cannot affect the grid or the labels.
        const int saved = target->SaveDC();
        DrawData(target);
        target->RestoreDC(saved);
        DrawGrid(target);
    } else {
        DrawGrid(target);
        const int saved = target->SaveDC();
        DrawData(target);
        target->RestoreDC(saved);
    }
    DrawLabels(target);
}

void CChart::ClipToPlotArea(CDC* dc)
{
    // The right and bottom of a clip rectangle are exclusive, hence the + 1. The clip can only
    // shrink, so callers save the DC first and restore it to get rid of the clip.
    dc->IntersectClipRect(m_rcPlot.left + 1, m_rcPlot.top, m_rcPlot.right + 1, m_rcPlot.bottom + 1);
}

void CChart::InvalidatePlotArea(bool updateNow)
{
    if (!GetSafeHwnd()) return;
    // Covers the plot without the axes, so it suits changed data; a changed range or font needs
    // the whole window repainted.
    CRect r(m_rcPlot.left + 1, m_rcPlot.top, m_rcPlot.right + 1, m_rcPlot.bottom + 1);
    InvalidateRect(&r, FALSE);
    if (updateNow) UpdateWindow();
}

void CChart::DrawCurve(CDC* dc, int count, double dx, const double* values, const LOGPEN& style)
{
    // Sample i lies at x = i * dx, so with dx = 0.5 sample 4 is at 2. Nothing is clipped here,
    // unlike in DrawXYCurve.
    if (!m_pCurrentAxis || !values || count <= 0) return;
    CPen pen;
    CPen* old = SelectScaledPen(dc, style.lopnStyle, style.lopnWidth.x, style.lopnWidth.y, style.lopnColor, pen);
    dc->MoveTo(m_pXAxis->ValueToPixel(0), m_pCurrentAxis->ValueToPixel(values[0]));
    // one call for the whole curve: the same lines as one LineTo per sample, far cheaper
    std::vector<POINT> pts(static_cast<size_t>(count - 1));
    for (int i = 1; i < count; ++i)
        pts[static_cast<size_t>(i - 1)] = POINT{m_pXAxis->ValueToPixel(i * dx), m_pCurrentAxis->ValueToPixel(values[i])};
    // PolylineTo starts from the position MoveTo set, so sample 0 is not in the array; a single
    // sample leaves it empty and draws no line.
    if (!pts.empty()) dc->PolylineTo(pts.data(), static_cast<int>(pts.size()));
    dc->SelectObject(old);
}

void CChart::DrawXYCurve(CDC* dc, int count, const double* xs, const double* ys, const LOGPEN& style)
{
    if (count <= 0 || !xs || !ys || !m_pCurrentAxis) return;
    const int saved = dc->SaveDC();
    CPen pen;
    try {
        ClipToPlotArea(dc);
        SelectScaledPen(dc, style.lopnStyle, style.lopnWidth.x, style.lopnWidth.y, style.lopnColor, pen);
        std::vector<POINT> pts(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            pts[static_cast<size_t>(i)] = POINT{m_pXAxis->ValueToPixel(xs[i]), m_pCurrentAxis->ValueToPixel(ys[i])};
        dc->Polyline(pts.data(), count);
    } catch (...) {
        // Restoring the DC deselects the pen, which must happen before the pen is deleted; the
        // exception then goes on to the caller.
        dc->RestoreDC(saved);
        pen.DeleteObject();
        throw;
    }
    dc->RestoreDC(saved);
}

CLabel* CChart::AddCurveLabel(int x, int y, const CString& text, COLORREF color)
{
    CLabel* l = AddLabel(x, y, text.GetString(), false);
    l->m_textColor = color;
    return l;
}

// ---- stored form ----

void CChart::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The order written here is the stored format, and the loading half below must read the
        // same sequence.
        ar << kStoredSchema << LONG(m_rcPlot.left) << LONG(m_rcPlot.top) << LONG(m_rcPlot.right)
           << LONG(m_rcPlot.bottom);
        ar.WriteCount(m_axes.size());
        for (CAxis* a : m_axes) ar.WriteObject(a);
        // The X axis already exists on both sides, so its contents are written directly, without
        // the class record WriteObject adds for the value axes.
        m_pXAxis->Serialize(ar);
        ar << LONG(0) << LONG(ScreenDpi()) << LONG(ScreenDpi()) << DWORD(m_background);
        for (const LOGPEN* p : {&m_gridX, &m_gridY, &m_zeroX, &m_zeroY}) StorePen(ar, *p);
        ar << m_marginLeft << m_marginRight << m_marginTop << m_marginBottom;
        ar.WriteCount(m_labels.size());
        for (CLabel* l : m_labels) ar.WriteObject(l);
        m_export.Serialize(ar);
        return;
    }
    // The name ids the program gave its axes are remembered, to be put back at the end.
    const UINT xName = m_pXAxis->m_nNameId;
    std::vector<UINT> names;
    for (CAxis* a : m_axes) names.push_back(a->m_nNameId);

    DWORD schema = 0;
    LONG l = 0, t = 0, r = 0, b = 0;
    ar >> schema >> l >> t >> r >> b;
    RemoveAllAxes();
    const DWORD_PTR axisCount = ar.ReadCount();
    if (axisCount > kMaxAxes) Refuse();
    for (DWORD_PTR i = 0; i < axisCount; ++i) {
        CObject* o = ar.ReadObject(RUNTIME_CLASS(CAxis));
        // Gives null for an object of another class. The code after each check counts on Refuse
        // not returning.
        auto* a = dynamic_cast<CAxis*>(o);
        // an object read before is owned already: a record naming it twice is damaged
        if (!a || std::find(m_axes.begin(), m_axes.end(), a) != m_axes.end()) Refuse();
        a->m_nResX = m_nResX;
        a->m_nResY = m_nResY;
        m_axes.push_back(a);
    }
    m_pXAxis->Serialize(ar);
    LONG reserved = 0, sx = 0, sy = 0;
    DWORD background = 0;
    // The first three values are read only to keep the position in the stream; they are not used.
    ar >> reserved >> sx >> sy >> background;
    LOGPEN pens[4];
    for (LOGPEN& p : pens) p = LoadPen(ar);
    double margins[4];
    for (double& m : margins) {
        ar >> m;
        // The isfinite test is needed because NaN would pass both comparisons.
        if (!std::isfinite(m) || m < 0 || m > 100) Refuse();
    }
    // Pens, margins and background are taken over only after all of them have been read and
    // checked; the value axes have been replaced by then.
    m_rcPlot.SetRect(l, t, r, b);
    m_background = background;
    m_gridX = pens[0];
    m_gridY = pens[1];
    m_zeroX = pens[2];
    m_zeroY = pens[3];
    m_marginLeft = margins[0];
    m_marginRight = margins[1];
    m_marginTop = margins[2];
    m_marginBottom = margins[3];
    m_pCurrentAxis = m_axes.empty() ? nullptr : m_axes.front();
    DeleteLabels();
    const DWORD_PTR labelCount = ar.ReadCount();
    if (labelCount > kMaxLabels) Refuse();
    for (DWORD_PTR i = 0; i < labelCount; ++i) {
        CObject* o = ar.ReadObject(RUNTIME_CLASS(CLabel));
        auto* label = dynamic_cast<CLabel*>(o);
        // A label named twice would be listed, and so owned, twice.
        if (!label || std::find(m_labels.begin(), m_labels.end(), label) != m_labels.end()) Refuse();
        m_labels.push_back(label);
    }
    // Records of schema 2 and below end after the labels, so reading on would run past their data.
    if (schema > 2) m_export.Serialize(ar);
    SetModified();
    // Ids are matched by position, so they return only if the number of value axes is unchanged;
    // otherwise those of the loaded axes stand.
    if (names.size() == m_axes.size()) {
        m_pXAxis->m_nNameId = xName;
        for (size_t i = 0; i < names.size(); ++i) m_axes[i]->m_nNameId = names[i];
    }
}

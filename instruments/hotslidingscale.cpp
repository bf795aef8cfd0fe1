/*
 * Paints a scale that slides under a cursor line fixed at the middle of the rectangle. Draw clips
 * to the rectangle, hands over to the horizontal or vertical painter, records the value shown and
 * finally puts a sunken edge on top. Both painters lay down two gradient halves, find a major tick
 * near the low end of the view, and step value and coordinate together from tick to tick. The
 * cursor comes last so that it lies over the ticks.
 */
#include "instruments/hotslidingscale.h"

#include "framework/gdiplusplus.h"
#include "instruments/vigdi.h"

#include <algorithm>
#include <cmath>

using namespace Gdiplusplus;
using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {

CString HorizontalLabel(double value)
{
    CString n;
    n.Format(u"%.0lf", value);
    return n;
}

// Every how many major ticks a number fits without touching its neighbours (1, 2, 5, 10, 20,
// ...): the widest of the numbers at both ends of the view, with the layout's padding on both
// sides as the space between two, within the ticks' spacing.
int LabelEvery(GGraphics* g, const GFont& font, double first, double last, double spacing)
{
    REAL widest = 0;
    for (double v : {first, last}) {
        // Either end can have the wider number, as with -100 and 0, so both are measured.
        const CString n = HorizontalLabel(v);
        RectF box{};
        g->MeasureString(n.GetString(), n.GetLength(), &font, PointF{0, 0}, &box);
        widest = std::max(widest, box.Width);
    }
    // Written as negated comparisons so that a NaN also ends here.
    if (!(spacing > 0) || !(widest > 0)) return 1;
    // With a spacing of 30 and a widest number of 70, 1 and 2 give only 30 and 60, so 5 with 150
    // is the answer.
    for (int every = 1; every < 100000; every *= 10)
        for (int k : {1, 2, 5})
            if (every * k * spacing >= widest) return every * k;
    return 100000;
}

}  // namespace

CHotSlidingScale::CHotSlidingScale() { InitType(kHotSlidingScale); }

void CHotSlidingScale::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_scale.Serialize(ar);
}

BOOL CHotSlidingScale::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    // The size is fixed here and replaces both the base's 10 by 10 and any earlier width and
    // height.
    m_width = 200;
    m_height = 50;
    RecalcRect();
    return TRUE;
}

void CHotSlidingScale::Draw(GGraphics* g, CVISkinManager*)
{
    // The painters may start before the near edge and step beyond the far one; the clip cuts off
    // what sticks out.
    g->SetClip(Gdiplus::Rect{m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height()});
    if (m_scale.horizontal) DrawHorizontal(g);
    else DrawVertical(g);
    m_lastDrawn = m_value;
    g->ResetClip();
    // GDI+ allows no other call on the graphics object until the device context is released, so
    // the clip is reset before this.
    HDC hdc = g->GetHDC();
    if (!hdc) return;
    CRect r = m_rect;
    ::DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT);
    g->ReleaseHDC(hdc);
}

void CHotSlidingScale::DrawHorizontal(GGraphics* g)
{
    const SlidingScaleFields& f = m_scale;
    const int left = m_rect.left, top = m_rect.top, W = m_rect.Width(), H = m_rect.Height();
    // A gradient needs a rectangle with some extent, so a control too narrow to halve gets no
    // background.
    if (W / 2 > 0 && H > 0) {
        GLinearGradientBrush a(RectF{REAL(left), REAL(top), REAL(W / 2), REAL(H)}, GColor(f.edgeColour1), GColor(f.centreColour), 0.0f, true);
        g->FillRectangle(&a, left, top, W / 2, H);
        // Starts one past the middle column, which the cursor line covers. The angle of 180 puts
        // edgeColour2 at the right edge, so both halves meet in centreColour.
        GLinearGradientBrush b(RectF{REAL(left + W / 2 + 1), REAL(top), REAL(W / 2), REAL(H)}, GColor(f.edgeColour2),
                               GColor(f.centreColour), 180.0f, true);
        g->FillRectangle(&b, left + W / 2 + 1, top, W / 2, H);
    }
    // The divisions below rely on the positive span and the nonzero division count that HasScale
    // checks.
    if (HasScale() && W > 0) {
        const double majorStep = f.span / f.majorDivisions;
        // Four minor ticks cut a major step into five parts, hence the one added.
        const double minorStep = majorStep / (f.minorTicks + 1.0);
        const double p = W / f.span;
        const double minorDist = p * minorStep;
        // The major tick at or below the left end of the view. For value 53, span 100 and 10
        // divisions the view begins at 3, so the start is 0; at a width of 200 its x is 6 units
        // left of the rectangle.
        double value = std::floor((m_value - f.span / 2) / majorStep) * majorStep;
        double x = std::floor(W / 2.0 - (m_value - value) * p) + left;
        GPen major(GColor(f.scaleColour), 2.0f), minor(GColor(f.scaleColour), 1.0f);
        LOGFONT lf = ToLogFont(f.font);
        GFont font(*g, &lf);
        GStringFormat centred;
        centred.SetAlignment(Gdiplus::StringAlignmentCenter);
        centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        GSolidBrush ink{GColor(f.scaleColour)};
        // Halfway between the tips of the major ticks and the bottom edge.
        const REAL numberY = REAL(top + (static_cast<int>(f.majorTickLength) + H) / 2);
        const int every = LabelEvery(g, font, value, value + f.majorDivisions * majorStep, p * majorStep);
        for (DWORD i = 0; i <= f.majorDivisions; ++i) {
            g->DrawLine(&major, REAL(x), REAL(top + 1), REAL(x), REAL(top + static_cast<int>(f.majorTickLength)));
            // the numbered ticks go by value, so they slide with the scale instead of jumping
            const long long index = std::llround(value / majorStep);
            // The index is rounded because value is a sum of many small steps. The remainder is
            // zero for negative multiples too, so numbering continues evenly below zero.
            if (index % every == 0) {
                const CString n = HorizontalLabel(value);
                g->DrawString(n.GetString(), n.GetLength(), &font, PointF{REAL(x), numberY}, &centred, &ink);
            }
            for (DWORD m = 0; m < f.minorTicks; ++m) {
                value += minorStep;
                x += minorDist;
                g->DrawLine(&minor, REAL(x), REAL(top + 1), REAL(x), REAL(top + static_cast<int>(f.minorTickLength)));
            }
            // One step more than there are minor ticks, which lands on the next major tick.
            value += minorStep;
            x += minorDist;
        }
    }
    GPen cursor(GColor(f.cursorColour), 2.0f);
    g->DrawLine(&cursor, left + W / 2, top, left + W / 2, top + H);
}

void CHotSlidingScale::DrawVertical(GGraphics* g)
{
    const SlidingScaleFields& f = m_scale;
    const int left = m_rect.left, top = m_rect.top, W = m_rect.Width(), H = m_rect.Height();
    if (W > 0 && H / 2 > 0) {
        // Angle 90 runs down from the top edge and 270 up from the bottom one, so the halves meet
        // in centreColour.
        GLinearGradientBrush a(RectF{REAL(left), REAL(top), REAL(W), REAL(H / 2)}, GColor(f.edgeColour1), GColor(f.centreColour), 90.0f, true);
        g->FillRectangle(&a, left, top, W, H / 2);
        GLinearGradientBrush b(RectF{REAL(left), REAL(top + H / 2), REAL(W), REAL(H / 2)}, GColor(f.edgeColour2),
                               GColor(f.centreColour), 270.0f, true);
        g->FillRectangle(&b, left, top + H / 2, W, H / 2);
    }
    if (HasScale() && H > 0) {
        const double majorStep = f.span / f.majorDivisions;
        const double minorStep = majorStep / (f.minorTicks + 1.0);
        const double p = H / f.span;
        const double minorDist = p * minorStep;
        // Here the start is the first major tick at or above the bottom end: for value 53, span
        // 100 and 10 divisions that is 10. From there value grows while y shrinks.
        double value = std::ceil((m_value - f.span / 2) / majorStep) * majorStep;
        double y = top + std::ceil((m_value - value) * p + H / 2.0);
        GPen major(GColor(f.scaleColour), 2.0f), minor(GColor(f.scaleColour), 1.0f);
        LOGFONT lf = ToLogFont(f.font);
        GFont font(*g, &lf);
        GStringFormat centred;
        centred.SetAlignment(Gdiplus::StringAlignmentCenter);
        centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        GSolidBrush ink{GColor(f.scaleColour)};
        const REAL numberX = REAL(left + (static_cast<int>(f.majorTickLength) + W) / 2);
        for (DWORD i = 0; i <= f.majorDivisions; ++i) {
            g->DrawLine(&major, REAL(left), REAL(y), REAL(left + static_cast<int>(f.majorTickLength)), REAL(y));
            CString n;
            // Each major tick is numbered here, and fractions such as 2.5 are kept, unlike in
            // HorizontalLabel.
            n.Format(u"%lg", value);
            g->DrawString(n.GetString(), n.GetLength(), &font, PointF{numberX, REAL(y)}, &centred, &ink);
            for (DWORD m = 0; m < f.minorTicks; ++m) {
                value += minorStep;
                y -= minorDist;
                g->DrawLine(&minor, REAL(left), REAL(y), REAL(left + static_cast<int>(f.minorTickLength)), REAL(y));
            }
            value += minorStep;
            y -= minorDist;
        }
    }
    GPen cursor(GColor(f.cursorColour), 2.0f);
    g->DrawLine(&cursor, left, top + H / 2, left + W, top + H / 2);
}

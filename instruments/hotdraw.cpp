// How the controls draw themselves: with GDI+ on the graphics of the view's paint pass, in
// layout units.
#include "framework/drawhelpers.h"
#include "framework/gdiplusplus.h"
#include "instruments/hotbutton.h"
#include "instruments/hotframe.h"
#include "instruments/hotlabel.h"
#include "instruments/hotseg7.h"
#include "instruments/hotstatus.h"
#include "instruments/hotvaluedisplay.h"
#include "instruments/imagelistcache.h"
#include "instruments/vigdi.h"
#include "instruments/viskinmanager.h"

using namespace Gdiplusplus;
using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {
RectF ToRectF(const RECT& r) { return RectF{REAL(r.left), REAL(r.top), REAL(r.right - r.left), REAL(r.bottom - r.top)}; }

// A polygon of whole points, relative to the origin (a, b).
void FillShape(GGraphics* g, const GBrush& brush, int a, int b, std::initializer_list<std::pair<int, int>> points)
{
    // There is room for eight points, and n is not checked against it; the segment shapes in this
    // file have six each.
    PointF p[8];
    int n = 0;
    for (auto [x, y] : points) p[n++] = PointF{REAL(a + x), REAL(b + y)};
    g->FillPolygon(&brush, p, n);
}
}  // namespace

// Bridges a GDI paint to the virtual Draw: a temporary GDI+ graphics is put on the context and
// prepared by the skin first. A control that overrides only Draw can therefore be painted through
// either call. A null context paints nothing.
void CHotspot::Paint(CDC* dc, BOOL)
{
    if (!dc) return;
    CVISkinManager* skin = GetSkinManager();
    GGraphics g(dc);
    skin->PrepareGraphics(&g);
    Draw(&g, skin);
}

// The lamp is a gradient from the centre colour to the surround colour at the ellipse's edge. The
// bright point comes from the geometry and need not be the ellipse's middle, and the geometry
// itself may differ by state. The outline is drawn last so that it lies over the edge of the fill.
void CHotStatusInfo::Draw(GGraphics* g, const RECT* r, BYTE state) const
{
    const IndicatorLook& look = GetLook(state);
    const Geometry e = GetGeometry(*r, state);
    GPath shape;
    shape.AddEllipse(REAL(e.x), REAL(e.y), REAL(e.width), REAL(e.height));
    GPathGradientBrush brush(shape);
    brush.SetCenterColor(GColor(look.centreColour));
    brush.SetCenterPoint(PointF{REAL(e.centreX), REAL(e.centreY)});
    GColor surround(look.surroundColour);
    // The count is passed by address because GDI+ writes back how many colours it used; a single
    // colour serves the whole edge.
    int count = 1;
    brush.SetSurroundColors(&surround, &count);
    g->FillPath(&brush, &shape);
    GPen pen(GColor(look.penColour), REAL(look.penWidth));
    g->DrawEllipse(&pen, e.x, e.y, e.width, e.height);
}

// -- seven-segment displays ---------------------------------------------------------------------

void CHotSeg7::Draw(GGraphics* g, CVISkinManager*)
{
    g->FillRect(GColor(0xFF280204), m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height());
    // Unlit segments are painted too, in a darker red, so the full digit shape stays visible
    // behind the lit part.
    GSolidBrush lit{GColor(0xFFFF0000)}, unlit{GColor(0xFF540504)};
    int x = m_rect.left;
    const int y = m_rect.top;
    for (const Cell& c : GetCells()) {
        // Bits 0 to 5 run clockwise from the top segment (top, upper right, lower right, bottom,
        // lower left, upper left) and bit 6 is the middle one. The pattern 0x06 thus lights the
        // two right segments, a 1, and 0x5B lights bits 0, 1, 3, 4 and 6, a 2.
        auto brush = [&](int bit) -> const GBrush& { return (c.pattern >> bit) & 1 ? lit : unlit; };
        auto vertical = [&](int bit, int a, int b) {
            FillShape(g, brush(bit), a, b, {{3, 0}, {6, 3}, {6, 17}, {3, 20}, {0, 17}, {0, 3}});
        };
        auto horizontal = [&](int bit, int a, int b) {
            FillShape(g, brush(bit), a, b, {{0, 3}, {3, 0}, {18, 0}, {21, 3}, {18, 6}, {3, 6}});
        };
        horizontal(0, x + 9, y + 4);
        vertical(1, x + 28, y + 7);
        vertical(2, x + 28, y + 27);
        horizontal(3, x + 9, y + 44);
        vertical(4, x + 5, y + 27);
        vertical(5, x + 5, y + 7);
        horizontal(6, x + 9, y + 24);
        // The point is placed from the cell's right and bottom edges, so this has to come before x
        // moves on to the next cell. Unlike a segment it is not drawn at all when off.
        if (c.point) g->FillEllipse(&lit, x + m_pitch - 7, y + m_height - 8, 5, 5);
        x += m_pitch;
    }
}

// -- value display ------------------------------------------------------------------------------

void CHotValueDisplayBase::Draw(GGraphics* g, CVISkinManager*)
{
    // A hidden display leaves its area untouched, background included.
    if (!IsVisible()) return;
    const int l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    g->FillRect(GColor(0xFFC0C0C0), l, t, r - l, b - t);
    GPen grey(GColor(0xFF808080), 1.0f), dark(GColor(0xFF5C5C5C), 1.0f), white(GColor(0xFFFFFFFF), 1.0f);
    // GDI+ draws the right and bottom lines of a rectangle at x + width and y + height, hence the
    // 1 taken off to stay inside m_rect. The two nested outlines below, darker at the left and top
    // and white at the right and bottom, make the value field look sunken.
    g->DrawRectangle(&grey, l, t, r - l - 1, b - t - 1);
    g->DrawLine(&grey, l + 5, b - 6, l + 5, t + 5);
    g->DrawLine(&grey, l + 5, t + 5, r - 6, t + 5);
    g->DrawLine(&white, l + 5, b - 6, r - 6, b - 6);
    g->DrawLine(&white, r - 6, t + 5, r - 6, b - 6);
    g->DrawLine(&dark, l + 6, b - 7, l + 6, t + 6);
    g->DrawLine(&dark, l + 6, t + 6, r - 7, t + 6);
    g->DrawLine(&white, l + 6, b - 7, r - 7, b - 7);
    g->DrawLine(&white, r - 7, t + 6, r - 7, b - 7);
    DrawContent(g);
}

void CHotValueDisplayBase::DrawContent(GGraphics* g)
{
    // Has to come before the tests of m_lowerText and m_sideText further down, which decide
    // whether a font is made at all.
    PrepareTexts();
    // The unlit colour has an alpha of 0x3C, 60 of 255, so about three quarters of the background
    // shows through it.
    GSolidBrush lit{GColor(0xFF000000)}, unlit{GColor(0x3C969696)};
    RECT area;
    GetValueRect(&area);
    int a = area.left + 10;
    const int b = area.top + 10;
    for (const Cell& c : GetCells()) {
        auto brush = [&](int bit) -> const GBrush& { return (c.pattern >> bit) & 1 ? lit : unlit; };
        // The bits stand for the same segments as in CHotSeg7, but the outlines leave gaps between
        // neighbours.
        FillShape(g, brush(0), a, b, {{8, 6}, {8, 4}, {29, 4}, {29, 6}, {24, 9}, {13, 9}});
        FillShape(g, brush(1), a, b, {{29, 7}, {31, 7}, {31, 25}, {29, 25}, {26, 20}, {26, 12}});
        FillShape(g, brush(2), a, b, {{29, 27}, {31, 27}, {31, 45}, {29, 45}, {26, 40}, {26, 32}});
        FillShape(g, brush(3), a, b, {{8, 45}, {13, 42}, {24, 42}, {29, 45}, {29, 47}, {8, 47}});
        FillShape(g, brush(4), a, b, {{7, 27}, {10, 32}, {10, 40}, {7, 45}, {5, 45}, {5, 27}});
        FillShape(g, brush(5), a, b, {{7, 7}, {10, 12}, {10, 20}, {7, 25}, {5, 25}, {5, 7}});
        FillShape(g, brush(6), a, b, {{8, 26}, {13, 23}, {24, 23}, {29, 26}, {24, 29}, {13, 29}});
        a += kCellWidth;
        // Here a has already moved on, so the point sits at the left edge of the following cell,
        // near the foot of the digits.
        if (c.point) g->FillEllipse(&lit, a, b + 44, 4, 4);
    }
    if (m_lowerText.IsEmpty() && m_sideText.IsEmpty()) return;
    LOGFONT lf = ToLogFont(TextFont());
    GFont font(*g, &lf);
    GSolidBrush black{GColor(0xFF000000)};
    GStringFormat format;
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    RECT r;
    if (!m_lowerText.IsEmpty()) {
        GetLowerTextRect(&r);
        format.SetAlignment(Gdiplus::StringAlignmentNear);
        g->DrawString(m_lowerText.GetString(), m_lowerText.GetLength(), &font, ToRectF(r), &format, &black);
    }
    if (!m_sideText.IsEmpty()) {
        GetSideTextRect(&r);
        // one line against the right edge: a unit wider than its column ("mVA") reaches left
        // instead of wrapping
        GStringFormat side(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
        side.SetLineAlignment(Gdiplus::StringAlignmentNear);
        side.SetAlignment(Gdiplus::StringAlignmentFar);
        side.SetTrimming(Gdiplus::StringTrimmingNone);
        g->DrawString(m_sideText.GetString(), m_sideText.GetLength(), &font, ToRectF(r), &side, &black);
    }
}

// -- buttons ------------------------------------------------------------------------------------

void CHotButton::Draw(GGraphics* g, CVISkinManager* skin)
{
    skin->DrawButton(g, m_rect, &m_button.text, m_button.symbol, m_bHover, m_pressed);
}

CHotToolButton::~CHotToolButton()
{
    // Gives back the list under the id it was acquired with, since m_tool.imageId may have changed
    // after the last draw.
    if (m_images) ReleaseImageList(m_imagesId);
}

void CHotToolButton::Draw(GGraphics* g, CVISkinManager* skin)
{
    // The button face comes first because the picture lies on top of it. An image id of 0 leaves
    // just the face.
    CHotButton::Draw(g, skin);
    if (!m_tool.imageId) return;
    const WORD id = static_cast<WORD>(m_tool.imageId);
    // The list is held from one draw to the next and exchanged only when the id has changed. After
    // a failed acquire m_images stays null, so the next draw tries again.
    if (m_images && m_imagesId != id) {
        ReleaseImageList(m_imagesId);
        m_images = nullptr;
    }
    if (!m_images) {
        int height = 0;
        m_images = AcquireImageList(id, &height, RGB(0xC0, 0xC0, 0xC0));
        m_imagesId = id;
        if (!m_images) return;
    }
    const int h = m_images->GetImageSize().cy;
    // The picture's height is used in both directions: between left 100 and right 140 a height of
    // 16 gives x = 112. While pressed, the picture moves one unit right and down.
    POINT at{(m_rect.left + m_rect.right - h) / 2, (m_rect.top + m_rect.bottom - h) / 2};
    if (m_pressed) ++at.x, ++at.y;
    HDC hdc = g->GetHDC();
    if (!hdc) return;
    m_images->Draw(CDC::FromHandle(hdc), static_cast<int>(m_tool.imageIndex), at, ILD_TRANSPARENT);
    g->ReleaseHDC(hdc);
}

void CHotUpDownButton::Draw(GGraphics* g, CVISkinManager* skin) { skin->DrawUpDown(g, m_rect, m_bHover, m_pressed, m_upper); }

// -- lamps and texts ----------------------------------------------------------------------------

void CHotStatus::Draw(GGraphics* g, CVISkinManager* skin)
{
    // A lamp with its own style draws itself, one unit inside the rectangle on each side;
    // otherwise the skin picks the look by the style index.
    if (m_ownStyle) {
        const RECT inner{m_rect.left + 1, m_rect.top + 1, m_rect.right - 1, m_rect.bottom - 1};
        m_ownStyle->Draw(g, &inner, m_state);
        return;
    }
    skin->DrawStatusLamp(g, m_rect, m_status.styleIndex, m_state);
}

void CHotLabel::Draw(GGraphics* g, CVISkinManager* skin)
{
    const CHotLabelInfo info = GetLabelInfo();
    skin->DrawLabelText(g, m_rect.left, m_rect.top, &m_label.text, &info);
}

void CHotFrame::Draw(GGraphics* g, CVISkinManager*)
{
    const int style = m_frame.style;
    const LONG w = m_rect.Width(), h = m_rect.Height();
    if (style == 0 || style == 1) {
        LOGPEN lp = ToLogPen(m_frame.pen);
        // The border width of the frame replaces the width stored in the pen.
        lp.lopnWidth.x = m_frame.borderWidth;
        GPen pen(lp);
        if (style == 0) g->DrawRectangle(&pen, m_rect.left, m_rect.top, w, h);
        else g->DrawRoundRect(&pen, m_rect.left, m_rect.top, w, h, m_frame.cornerRadius);
        return;
    }
    // Styles 2, 3, 4 and 6 are drawn with GDI. Any other value that gets here draws nothing, and
    // leaving now spares the switch to a device context.
    if (style != 2 && style != 3 && style != 4 && style != 6) return;
    HDC hdc = g->GetHDC();
    if (!hdc) return;
    CDC* dc = CDC::FromHandle(hdc);
    // The saved state lets RestoreDC undo the clipping that style 2 may set, which would otherwise
    // cut into whatever is drawn on this context next.
    const int saved = dc->SaveDC();
    CRect r = m_rect;
    switch (style) {
    case 2: {
        CBrush fill(m_frame.fillColour);
        LOGPEN lp = ToLogPen(m_frame.pen);
        lp.lopnWidth.x = lp.lopnWidth.y = m_frame.borderWidth;
        CPen pen;
        pen.CreatePenIndirect(&lp);
        dc->SelectObject(&fill);
        dc->SelectObject(&pen);
        // Without an inside fill the middle is clipped away, so the brush reaches only a ring.
        // With a border width of 3, d is 4, and a frame from 0 to 100 keeps the area from 4 to 96
        // as it was.
        if (!m_frame.fillInside) {
            const int d = m_frame.borderWidth + 1;
            dc->ExcludeClipRect(r.left + d, r.top + d, r.right - d, r.bottom - d);
        }
        dc->Rectangle(&r);
        dc->DrawEdge(&r, EDGE_RAISED, BF_RECT);
        // A raised edge outside and a sunken one a border width further in make the band between
        // them look like a raised moulding.
        CRect in = r;
        in.DeflateRect(m_frame.borderWidth, m_frame.borderWidth);
        dc->DrawEdge(&in, EDGE_SUNKEN, BF_RECT);
        break;
    }
    case 3: dc->DrawEdge(&r, EDGE_SUNKEN, BF_RECT); break;
    case 4: dc->DrawEdge(&r, EDGE_RAISED, BF_RECT); break;
    case 6: DrawBorder3D(dc, r, m_frame.borderWidth); break;
    default: break;
    }
    dc->RestoreDC(saved);
    g->ReleaseHDC(hdc);
}

void CHotText::Draw(GGraphics* g, CVISkinManager* skin)
{
    // The order is background, text, border: the fill covers the whole rectangle and would wipe
    // out a border drawn before it.
    g->FillRect(GColor(m_text.background), m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height());
    GStringFormat format;
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    // 1 centres and 2 aligns right; every other value, unknown ones included, aligns left.
    // Vertically the text is centred in each case.
    format.SetAlignment(m_text.alignment == 1   ? Gdiplus::StringAlignmentCenter
                        : m_text.alignment == 2 ? Gdiplus::StringAlignmentFar
                                                : Gdiplus::StringAlignmentNear);
    const CString text = GetDisplayText();
    LOGFONT lf = ToLogFont(m_text.font);
    GFont font(*g, &lf);
    GSolidBrush brush{GColor(m_text.textColour)};
    g->DrawString(text.GetString(), text.GetLength(), &font, ToRectF(m_rect), &format, &brush);
    CHotFrame::Draw(g, skin);
}

// The skin manager's drawing primitives. Pens, brushes and paths are made for each call and go
// with it; only the symbol bitmap is kept, in the image-list cache.
#include "framework/gdiplusplus.h"
#include "instruments/imagelistcache.h"
#include "instruments/vigdi.h"
#include "instruments/viskinmanager.h"
#include "resources/praxium/ids/instruments.h"

using namespace Gdiplusplus;
using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {
// Symbols 6, 7 and 8 become images 0, 1 and 2 of the strip, so another image symbol needs both
// this number and the case list in DrawButtonSymbol extended.
constexpr int kSymbolImages = 3;

// Position and size, the form the GDI+ calls take: an inset by n is x + n and w - 2n.
struct Box
{
    int x, y, w, h;
};

RectF ToRectF(const Box& b) { return RectF{REAL(b.x), REAL(b.y), REAL(b.w), REAL(b.h)}; }
RectF ToRectF(const RECT& r) { return RectF{REAL(r.left), REAL(r.top), REAL(r.right - r.left), REAL(r.bottom - r.top)}; }

// A gradient shape in one indicator state: the path is filled from the centre colour at the
// centre point to the surround colour and outlined with the state's pen.
void DrawIndicator(GGraphics* g, const Box& box, const IndicatorLook& look, bool ellipse, bool gradientFromRect = false)
{
    GPath shape;
    if (ellipse) shape.AddEllipse(REAL(box.x), REAL(box.y), REAL(box.w), REAL(box.h));
    else shape.AddRectangle(ToRectF(box));
    // With gradientFromRect the gradient spans the bounding rectangle although an ellipse is
    // filled. With the centre point in the middle of a square, the ellipse's edge has the full
    // surround colour on the axes but is only about 71% of the way to it on the diagonals.
    GPath rectPath;
    if (gradientFromRect) rectPath.AddRectangle(ToRectF(box));
    // A path gradient paints nothing beyond its path, so the path must cover the shape filled
    // below.
    GPathGradientBrush brush(gradientFromRect ? rectPath : shape);
    brush.SetCenterColor(GColor(look.centreColour));
    // The offsets count from the box's top left corner, not from its middle: with x 12 and offsetX
    // 4 the centre colour sits at 16.
    brush.SetCenterPoint(PointF{REAL(box.x + look.offsetX), REAL(box.y + look.offsetY)});
    GColor surround(look.surroundColour);
    // One surround colour serves the whole outline. The count goes by address because GDI+ writes
    // back the number it used.
    int count = 1;
    brush.SetSurroundColors(&surround, &count);
    // The pen straddles the outline, so half its width falls outside the box; the check box and
    // the power indicators inset their boxes to allow for that.
    GPen pen(GColor(look.penColour), REAL(look.penWidth));
    if (ellipse) {
        g->FillEllipse(&brush, box.x, box.y, box.w, box.h);
        g->DrawEllipse(&pen, box.x, box.y, box.w, box.h);
    } else {
        g->FillRectangle(&brush, box.x, box.y, box.w, box.h);
        g->DrawRectangle(&pen, box.x, box.y, box.w, box.h);
    }
}

// The text centred (or from the left) in the rectangle in a font and colour.
void DrawBoxText(GGraphics* g, const CString& text, const RectF& r, const FontRecord& font, DWORD argb,
                 Gdiplus::StringAlignment horizontal)
{
    LOGFONT lf = ToLogFont(font);
    GFont f(*g, &lf);
    GStringFormat format;
    format.SetAlignment(horizontal);
    // Vertical centring is fixed; the caller chooses the horizontal placement alone.
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    GSolidBrush brush{GColor(argb)};
    g->DrawString(text.GetString(), text.GetLength(), &f, r, &format, &brush);
}
}  // namespace

CVISkinManager::~CVISkinManager()
{
    // Gives back the single reference DrawButtonSymbol keeps. The flag stays false when no image
    // symbol was drawn, and then there is nothing to release.
    if (m_symbolsAcquired) ReleaseImageList(IDB_BUTTON_SYMBOLS);
}

void CVISkinManager::PrepareGraphics(GGraphics* g)
{
    g->SetSmoothingMode(static_cast<Gdiplus::SmoothingMode>(m_smoothingMode));
    g->SetCompositingQuality(static_cast<Gdiplus::CompositingQuality>(m_compositingQuality));
    g->SetTextRenderingHint(static_cast<Gdiplus::TextRenderingHint>(m_textRenderingHint));
}

BOOL CVISkinManager::SetDefaultFonts()
{
    SetDefaultTextFont();
    return TRUE;
}

void CVISkinManager::FillPanel(GGraphics* g, const RECT* r)
{
    // The panel colour is a COLORREF, with red in the low byte, while GDI+ takes ARGB; DrawPanel
    // can use the same field without conversion.
    g->FillRect(GColor(ColorrefToArgb(m_panelColour)), r->left, r->top, r->right - r->left, r->bottom - r->top);
}

void CVISkinManager::DrawLabelText(GGraphics* g, int x, int y, const CString* text, const CHotLabelInfo* style)
{
    if (!text) return;
    // The default text colour is kept as ARGB and a style's colour as COLORREF, so each of the two
    // paths below converts the one that is not in its own format.
    const bool skinColour = !style || style->m_colour == kSkinColour;
    if (m_gdiText) {
        // Between GetHDC and ReleaseHDC the Graphics cannot be drawn on, so this path does all its
        // work on the HDC and gives it back before returning.
        HDC hdc = g->GetHDC();
        if (!hdc) return;
        CDC* dc = CDC::FromHandle(hdc);
        const int saved = dc->SaveDC();
        CFont font;
        if (style) {
            LOGFONT lf = ToLogFont(style->m_font);
            // A font that cannot be created is not selected, and the text appears in the font the
            // device context already has.
            if (font.CreateFontIndirect(&lf)) dc->SelectObject(&font);
        }
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(skinColour ? ArgbToColorref(m_defaultTextColour) : style->m_colour);
        dc->TextOut(x, y, *text);
        // Takes the font out of the device context before the CFont is destroyed at the end of the
        // block; a font must not be deleted while it is selected.
        dc->RestoreDC(saved);
        g->ReleaseHDC(hdc);
        return;
    }
    LOGFONT lf;
    if (style) lf = ToLogFont(style->m_font);
    // lf is filled only with a style; without one a null pointer goes in its place and the unset
    // structure is not read.
    GFont font(*g, style ? &lf : nullptr);
    GSolidBrush brush{GColor(skinColour ? m_defaultTextColour : ColorrefToArgb(style->m_colour))};
    g->DrawString(text->GetString(), text->GetLength(), &font, PointF{REAL(x), REAL(y)}, nullptr, &brush);
}

void CVISkinManager::DrawStatusLamp(GGraphics* g, RECT r, int index, BYTE state)
{
    // a layout may name a style this skin lacks; its lamp is drawn in the default one
    const CHotStatusInfo* style = FindStatusStyle(index);
    if (!style) style = GetDefaultStatusStyle();
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    style->Draw(g, &inner, state);
}

void CVISkinManager::DrawButtonFace(GGraphics* g, RECT rc, BOOL hover, BOOL pressed)
{
    // GDI+ outlines a rectangle through x + w inclusive, so one unit is taken off: a 36-unit
    // button at 0 gets w 35 and a border from 0 to 35. inner1 then runs from 1 to 34 and inner2
    // from 2 to 33.
    const int w = rc.right - rc.left - 1, h = rc.bottom - rc.top - 1;
    const Box outer{rc.left, rc.top, w, h};
    const Box inner1{rc.left + 1, rc.top + 1, w - 2, h - 2};
    const Box inner2{rc.left + 2, rc.top + 2, w - 4, h - 4};
    const DWORD* c = m_buttonColours;
    const int r = m_cornerRadius;
    if (r > 0) {
        GLinearGradientBrush gradient(ToRectF(outer), GColor(c[pressed ? kGradientStartPressed : kGradientStart]),
                                      GColor(c[pressed ? kGradientEndPressed : kGradientEnd]), REAL(m_gradientAngle), true);
        gradient.SetWrapMode(Gdiplus::WrapModeTile);
        GPath face;
        face.AddRoundRect(outer.x, outer.y, outer.w, outer.h, r);
        g->FillPath(&gradient, &face);
        // The 2-unit highlight goes first, because the outer border and the inner border then
        // cover its two edges and leave it as a line between them.
        GPen highlight(GColor(c[kInnerHighlight]), 2.0f);
        g->DrawRoundRect(&highlight, inner1.x, inner1.y, inner1.w, inner1.h, r);
        GPen border(GColor(c[kOuterBorder]), 1.0f);
        g->DrawRoundRect(&border, outer.x, outer.y, outer.w, outer.h, r);
        GPen innerBorder(GColor(c[pressed ? kInnerBorderPressed : kInnerBorder]), 1.0f);
        g->DrawRoundRect(&innerBorder, inner2.x, inner2.y, inner2.w, inner2.h, r);
    } else {
        // A radius of 0 or less gives the flat face: the gradient's end colour alone, with no
        // highlight or inner border.
        g->FillRect(GColor(c[pressed ? kGradientEndPressed : kGradientEnd]), outer.x, outer.y, outer.w, outer.h);
        GPen border(GColor(c[kOuterBorder]), 1.0f);
        g->DrawRectangle(&border, outer.x, outer.y, outer.w, outer.h);
    }
    if (hover && !pressed) {
        // The glow ellipse is larger than the button, so it is clipped to the inner area and
        // leaves the borders unlit.
        GPath clip;
        if (r > 0) clip.AddRoundRect(inner2.x, inner2.y, inner2.w, inner2.h, r);
        else clip.AddRectangle(ToRectF(inner2));
        g->SetClip(&clip);
        // For an inner area of 100 by 20 at 0, 0 the ellipse runs from -35 to 135 across and from
        // -3 to 43 down. It is centred on the bottom edge, while the brush's centre point is
        // lifted to the middle of the face.
        const REAL ex = REAL(inner2.x) - 0.35f * REAL(inner2.w), ey = REAL(inner2.y) - 0.15f * REAL(inner2.h);
        const REAL ew = 1.7f * REAL(inner2.w), eh = 2.3f * REAL(inner2.h);
        GPath glow;
        glow.AddEllipse(ex, ey, ew, eh);
        GPathGradientBrush brush(glow);
        brush.SetCenterPoint(PointF{REAL(outer.x) + REAL(outer.w) / 2, REAL(outer.y) + REAL(outer.h) / 2});
        brush.SetCenterColor(GColor(c[kHoverGlow]));
        // The same colour with alpha 0, so the glow fades out in its own hue and not toward black.
        GColor clear(c[kHoverGlow] & 0x00FFFFFFu);
        int count = 1;
        brush.SetSurroundColors(&clear, &count);
        g->FillPath(&brush, &glow);
        g->ResetClip();
    }
}

void CVISkinManager::DrawRadio(GGraphics* g, RECT r, BOOL hover, BOOL pressed, BOOL checked)
{
    DrawButtonFace(g, r, hover, pressed);
    const int d = m_radioDiameter;
    const Box circle{r.left + (r.right - r.left - d) / 2, r.top + (r.bottom - r.top - d) / 2, d, d};
    DrawIndicator(g, circle, checked ? m_radioChecked : m_radioUnchecked, true);
}

void CVISkinManager::DrawCheckBox(GGraphics* g, RECT r, BOOL hover, BOOL pressed, BOOL checked)
{
    DrawButtonFace(g, r, hover, pressed);
    // The checked look's pen width gives the inset in both states, so the box keeps its place when
    // toggled. With s 16, p 2 and a 36-unit button it starts at 12 and is 12 wide, and its outline
    // stays within 10 to 26.
    const int s = m_checkSize, p = m_checkChecked.penWidth;
    const Box box{r.left + (r.right - r.left - s) / 2 + p, r.top + (r.bottom - r.top - s) / 2 + p, s - 2 * p, s - 2 * p};
    DrawIndicator(g, box, checked ? m_checkChecked : m_checkUnchecked, false);
}

void CVISkinManager::DrawTriangle(GGraphics* g, const RECT& r, Direction d, int w, int h, int dy)
{
    // Halves are kept as REAL so that odd sizes stay centred. In a rectangle from 0 to 36 both
    // ways, kUp with w 12 and h 8 gives the base (12, 22) to (24, 22) and the tip (18, 14).
    const REAL cx = REAL(r.left + r.right) / 2, cy = REAL(r.top + r.bottom) / 2 + REAL(dy);
    const REAL hw = REAL(w) / 2, hh = REAL(h) / 2;
    PointF p[3];
    switch (d) {
    case kUp: p[0] = {cx - hw, cy + hh}, p[1] = {cx + hw, cy + hh}, p[2] = {cx, cy - hh}; break;
    case kDown: p[0] = {cx - hw, cy - hh}, p[1] = {cx + hw, cy - hh}, p[2] = {cx, cy + hh}; break;
    case kLeft: p[0] = {cx + hw, cy - hh}, p[1] = {cx + hw, cy + hh}, p[2] = {cx - hw, cy}; break;
    case kRight: p[0] = {cx - hw, cy - hh}, p[1] = {cx - hw, cy + hh}, p[2] = {cx + hw, cy}; break;
    }
    GSolidBrush fill{GColor(m_arrowFill)};
    g->FillPolygon(&fill, p, 3);
    GPen outline(GColor(m_arrowOutline), 1.0f);
    g->DrawPolygon(&outline, p, 3);
}

// Some symbols are triangles worked out here, others are images from the strip; a number without a
// case, such as 0 or 9, draws nothing. The two states are unnamed because they do not change the
// symbol.
void CVISkinManager::DrawButtonSymbol(GGraphics* g, RECT r, int symbol, BOOL, BOOL)
{
    switch (symbol) {
    case 1:
    case 4: DrawTriangle(g, r, kUp, 12, 8); return;
    case 2:
    case 5: DrawTriangle(g, r, kDown, 12, 8, 1); return;
    case 10: DrawTriangle(g, r, kLeft, 8, 12); return;
    case 11: DrawTriangle(g, r, kRight, 8, 12); return;
    case 6:
    case 7:
    case 8: {
        int w = 0, h = 0;
        // Acquired before the surplus reference is given back, so the manager holds at least one
        // reference throughout.
        CImageListRC* list = AcquireImageStrip(IDB_BUTTON_SYMBOLS, kSymbolImages, &w, &h, TRUE);
        if (!list) return;
        // held for the manager's life: one reference, not one per button drawn
        if (m_symbolsAcquired) ReleaseImageList(IDB_BUTTON_SYMBOLS);
        m_symbolsAcquired = true;
        HDC hdc = g->GetHDC();
        if (!hdc) return;
        const POINT at{(r.left + r.right - w) / 2, (r.top + r.bottom - h) / 2};
        list->Draw(CDC::FromHandle(hdc), symbol - 6, at, ILD_TRANSPARENT);
        g->ReleaseHDC(hdc);
        return;
    }
    default: return;
    }
}

void CVISkinManager::DrawButton(GGraphics* g, RECT r, const CString* text, int symbol, BOOL hover, BOOL pressed)
{
    DrawButtonFace(g, r, hover, pressed);
    DrawButtonSymbol(g, r, symbol, hover, pressed);
    if (text && !text->IsEmpty())
        DrawBoxText(g, *text, ToRectF(r), m_textFont, m_buttonColours[kButtonText], Gdiplus::StringAlignmentCenter);
}

void CVISkinManager::DrawMenuButton(GGraphics* g, RECT r, const CString* text, BOOL hover, BOOL pressed)
{
    DrawButtonFace(g, r, hover, pressed);
    // The arrow is centred in a strip 22 units wide, which puts it 11 units from the right edge.
    DrawButtonSymbol(g, RECT{r.right - 22, r.top, r.right, r.bottom}, 2, hover, pressed);
    if (text && !text->IsEmpty()) {
        const RectF area{REAL(r.left + 5), REAL(r.top), REAL(r.right - r.left - 5), REAL(r.bottom - r.top)};
        DrawBoxText(g, *text, area, m_textFont, m_buttonColours[kButtonText], Gdiplus::StringAlignmentNear);
    }
}

void CVISkinManager::DrawUpDown(GGraphics* g, RECT r, BOOL hover, BOOL pressed, BOOL upperActive)
{
    // An odd height leaves the middle row free: from 0 to 31, e is 15, the upper half takes 0 to
    // 15 and the lower 16 to 31.
    const int e = (r.bottom - r.top) / 2;
    const RECT upper{r.left, r.top, r.right, r.top + e};
    const RECT lower{r.left, r.bottom - e, r.right, r.bottom};
    DrawButtonFace(g, upper, hover && upperActive, pressed && upperActive);
    // Starting the rectangle 2 units higher lifts the arrow's centre by 1, here and in the lower
    // half.
    DrawTriangle(g, RECT{r.left, r.top - 2, r.right, r.top + e}, kUp, 8, 6);
    DrawButtonFace(g, lower, hover && !upperActive, pressed && !upperActive);
    DrawTriangle(g, RECT{r.left, r.bottom - e - 2, r.right, r.bottom}, kDown, 8, 6);
}

void CVISkinManager::DrawPowerButton(GGraphics* g, RECT r, const PowerIndicatorRecord* indicator, BOOL hover, BOOL pressed,
                                     BOOL on)
{
    DrawButtonFace(g, r, hover, pressed);
    // A given indicator replaces the skin's as a whole; single fields are not merged.
    const PowerIndicatorRecord& p = indicator ? *indicator : m_power;
    // As in DrawCheckBox, one look's pen width serves both states, so switching does not shift the
    // box.
    const int i = p.rectOn.penWidth;
    const Box box{r.left + (r.right - r.left - p.rectWidth) / 2 + i, r.top + (r.bottom - r.top - p.rectHeight) / 2 + i,
                  p.rectWidth - 2 * i, p.rectHeight - 2 * i};
    DrawIndicator(g, box, on ? p.rectOn : p.rectOff, false);
}

void CVISkinManager::DrawPowerButtonRound(GGraphics* g, RECT r, const PowerIndicatorRecord* indicator, BOOL hover,
                                          BOOL pressed, BOOL on, BOOL notAlternate)
{
    DrawButtonFace(g, r, hover, pressed);
    const PowerIndicatorRecord& p = indicator ? *indicator : m_power;
    const int i = p.roundOn.penWidth;
    const Box box{r.left + (r.right - r.left - p.roundWidth) / 2 + i, r.top + (r.bottom - r.top - p.roundHeight) / 2 + i,
                  p.roundWidth - 2 * i, p.roundHeight - 2 * i};
    // With notAlternate false the alternate look is used whatever on says; otherwise on decides
    // between the other two.
    const IndicatorLook& look = !notAlternate ? p.roundAlternate : on ? p.roundOn : p.roundOff;
    DrawIndicator(g, box, look, true, true);
}

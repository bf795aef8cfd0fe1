// Lines, shapes, fills and pixels.
//
// Every coordinate is mapped to device pixels first (the mapping mode's integer rounding) and
// drawn with an unscaled, aliased painter, so the pixels follow the platform's rules: lines leave
// out their last pixel, a rectangle's right and bottom edges are exclusive, and a shape drawn with
// the null pen is one pixel smaller.
#include "platform/gdi/gdi_internal.h"

#include <QPaintEngine>

#include <cmath>

namespace gdi_impl {

// Resolves the brush argument of the fill and frame calls further down. Those calls treat a null
// result as a failure and return before anything is recorded or drawn.
Brush* BrushOrSysColor(HBRUSH h);

namespace {

// The platform's cosmetic dash patterns, in pixels.
const qreal kDash[] = {18, 6};
// Entries alternate between drawn and skipped lengths, starting with a drawn one. Each table has
// an even number of entries, which Qt needs for a dash pattern and which SoftPen::On relies on
// when it takes even indexes as drawn.
const qreal kDot[] = {3, 3};
const qreal kDashDot[] = {9, 6, 3, 6};
const qreal kDashDotDot[] = {9, 3, 3, 3, 3, 3};
// Lights every other pixel: one drawn, one skipped.
const qreal kAlternate[] = {1, 1};

// The selected pen translated for one drawing call. The defaults describe a null pen, so a setup
// that was never filled in strokes nothing.
struct PenSetup
{
    bool null = true;
    QPen pen;
    // Filled only for pens at most one device pixel wide. Stroke and SoftStroke take an empty
    // pattern as a solid line with no gaps to paint.
    QVector<qreal> pattern;  // cosmetic styled pens
    int width = 1;           // device pixels
    bool insideFrame = false;
};

// How the binary raster operation is carried out with Qt: by a composition mode, by replacing the
// source colour, or by not drawing at all.
struct RopSetup
{
    bool skip = false;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    int colour = 0;  // 0 as given, 1 black, 2 white, 3 inverted
};

// Applies the colour substitution that stands in for a raster operation whose result depends on
// the source alone or on nothing. Alpha is kept when inverting: (255, 0, 128) becomes (0, 255,
// 127).
QColor RopColour(const RopSetup& r, QColor c)
{
    switch (r.colour) {
    case 1:
        return Qt::black;
    case 2:
        return Qt::white;
    case 3:
        return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue(), c.alpha());
    default:
        return c;
    }
}

}  // namespace

// Maps the operations that combine source and destination to Qt's raster modes. The rest, R2_NOP
// among them, fall to plain SourceOver, so a caller that may meet R2_NOP has to look at skip as
// well. The pointer may be null when the caller has already ruled that case out.
QPainter::CompositionMode Rop2Mode(int rop2, bool* skip)
{
    if (skip) *skip = rop2 == R2_NOP;
    switch (rop2) {
    case R2_NOTMERGEPEN:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN:
        return QPainter::RasterOp_NotSourceAndDestination;
    case R2_MASKPENNOT:
        return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN:
        return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MERGENOTPEN:
        return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT:
        return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN:
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// Chooses how the current raster operation is drawn and sets the painter's composition mode to
// match. Black, white and inverted-source results don't depend on the destination, so they become
// colour changes under SourceOver and also work on paint engines without raster modes.
static RopSetup SetupRop(DC* dc, QPainter* p)
{
    RopSetup r;
    switch (dc->s.rop2) {
    case R2_NOP:
        // Leaves before the painter is touched, since Begin gives up on the whole call when skip
        // is set.
        r.skip = true;
        return r;
    case R2_BLACK:
        r.colour = 1;
        break;
    case R2_WHITE:
        r.colour = 2;
        break;
    case R2_NOTCOPYPEN:
        r.colour = 3;
        break;
    case R2_COPYPEN:
        break;
    // What is left here needs the destination pixel. An engine without raster modes can't supply
    // that, so the shape is drawn plainly on a printer and dropped elsewhere.
    default:
        if (p->paintEngine() && p->paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
            r.mode = Rop2Mode(dc->s.rop2, nullptr);
        else if (dc->technology == DT_RASPRINTER)
            break;  // a printer has no destination to combine with: draw plainly
        else
            r.skip = true;
    }
    p->setCompositionMode(r.mode);
    return r;
}

// Builds the Qt pen from the selected one. The raster operation comes in because its colour
// substitution has to be applied before the QPen is made, which is why Begin calls SetupRop first.
static PenSetup MakePen(DC* dc, const RopSetup& rop)
{
    PenSetup ps;
    Pen* pen = AsPen(dc->s.pen);
    if (!pen || pen->Kind() == PS_NULL) return ps;
    ps.null = false;
    // A pen flagged dcPen takes its colour from the device context at the time of drawing, not
    // from the pen object.
    COLORREF c = pen->dcPen ? dc->s.dcPenColor : pen->color;
    QColor qc = RopColour(rop, ToQColor(c));
    bool geometric = (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // Width 0 means one device pixel whatever the mapping. Other widths are scaled but never fall
    // below one pixel, so a thin pen doesn't vanish when the mapping shrinks.
    int w = pen->width == 0 ? 1 : std::max(1, dc->DevLenX(pen->width));
    ps.width = w;
    // At one pixel there is nothing to move inwards, so the inside-frame style matters only for
    // wider pens.
    ps.insideFrame = pen->Kind() == PS_INSIDEFRAME && w > 1;
    if (w <= 1) {
        // A width of 0 makes the Qt pen cosmetic: one pixel under any transform, with dash lengths
        // counted in pixels.
        ps.pen = QPen(qc, 0);
        ps.pen.setCapStyle(Qt::FlatCap);
        ps.pen.setJoinStyle(Qt::MiterJoin);
        auto set = [&](const qreal* d, int n) { ps.pattern = QVector<qreal>(d, d + n); };
        switch (pen->Kind()) {
        case PS_DASH:
            set(kDash, 2);
            break;
        case PS_DOT:
            set(kDot, 2);
            break;
        case PS_DASHDOT:
            set(kDashDot, 4);
            break;
        case PS_DASHDOTDOT:
            set(kDashDotDot, 6);
            break;
        case PS_ALTERNATE:
            set(kAlternate, 2);
            break;
        case PS_USERSTYLE:
            // A zero length is raised to 1, so the pattern always moves forward by whole pixels
            // and its period can't be zero.
            for (DWORD v : pen->user) ps.pattern.push_back(std::max<DWORD>(1, v));
            // Qt wants an even number of entries. An odd list repeats its last one: {5, 3, 2}
            // becomes {5, 3, 2, 2}, a drawn 2 followed by a gap of 2.
            if (ps.pattern.size() % 2) ps.pattern.push_back(ps.pattern.back());
            break;
        default:
            break;
        }
        if (!ps.pattern.isEmpty()) ps.pen.setDashPattern(ps.pattern);
        return ps;
    }
    // From here on the pen is wider than one pixel. Only a geometric pen keeps its dash style;
    // another wide pen is drawn solid. The pattern field stays empty in both cases, so Stroke
    // paints no background into the gaps.
    ps.pen = QPen(qc, w);
    UINT cap = pen->style & PS_ENDCAP_MASK, join = pen->style & PS_JOIN_MASK;
    ps.pen.setCapStyle(cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : cap == PS_ENDCAP_FLAT ? Qt::FlatCap : Qt::RoundCap);
    ps.pen.setJoinStyle(join == PS_JOIN_BEVEL ? Qt::BevelJoin : join == PS_JOIN_MITER ? Qt::MiterJoin : Qt::RoundJoin);
    if (geometric) {
        switch (pen->Kind()) {
        case PS_DASH:
            ps.pen.setStyle(Qt::DashLine);
            break;
        case PS_DOT:
            ps.pen.setStyle(Qt::DotLine);
            break;
        case PS_DASHDOT:
            ps.pen.setStyle(Qt::DashDotLine);
            break;
        case PS_DASHDOTDOT:
            ps.pen.setStyle(Qt::DashDotDotLine);
            break;
        case PS_USERSTYLE: {
            QVector<qreal> d;
            // Qt measures dashes in pen widths, so a length of 10 on a pen 4 pixels wide becomes
            // 2.5. The floor of 0.01 keeps each entry positive.
            for (DWORD v : pen->user) d.push_back(std::max<qreal>(0.01, static_cast<qreal>(v) / w));
            if (d.size() % 2) d.push_back(d.back());
            ps.pen.setDashPattern(d);
            break;
        }
        default:
            break;
        }
    }
    return ps;
}

// Draws one 8 by 8 cell of a hatch, which repeats without a seam because the lines sit on the
// cell's last row or column or run corner to corner. An unknown hatch value gives a cell of
// background only.
QImage HatchTile(int hatch, QRgb fg, QRgb bg)
{
    QImage t(8, 8, QImage::Format_ARGB32_Premultiplied);
    // The raw pixel values must be premultiplied to suit the image format. A fully transparent
    // background stays 0 and lets the destination show between the lines.
    t.fill(qPremultiply(bg));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            switch (hatch) {
            case HS_HORIZONTAL:
                on = y == 7;
                break;
            case HS_VERTICAL:
                on = x == 7;
                break;
            case HS_FDIAGONAL:
                on = x == y;
                break;
            case HS_BDIAGONAL:
                on = x + y == 7;
                break;
            case HS_CROSS:
                on = x == 7 || y == 7;
                break;
            case HS_DIAGCROSS:
                on = x == y || x + y == 7;
                break;
            }
            if (on) t.setPixel(x, y, qPremultiply(fg));
        }
    return t;
}

// The brush as Qt draws it with the device context's colours and background mode.
QBrush MakeQBrush(DC* dc, Brush* b, const RopSetup* rop, bool* isNull)
{
    *isNull = true;
    // isNull is written before this check, so it must point to a valid bool. It stays true for a
    // missing brush, a pattern brush without an image and any style not handled below; callers
    // must then skip the fill.
    if (!b) return QBrush();
    // Without a raster setup the colours pass unchanged, which is what the rectangle and region
    // fills ask for.
    auto col = [&](QColor c) { return rop ? RopColour(*rop, c) : c; };
    switch (b->lb.lbStyle) {
    case BS_SOLID:
        *isNull = false;
        return QBrush(col(ToQColor(b->dcBrush ? dc->s.dcBrushColor : b->lb.lbColor)));
    case BS_HATCHED: {
        *isNull = false;
        QRgb fg = col(ToQColor(b->lb.lbColor)).rgba();
        // Only opaque mode paints between the hatch lines; otherwise the background is
        // transparent.
        QRgb bg = dc->s.bkMode == OPAQUE ? col(ToQColor(dc->s.bkColor)).rgba() : qRgba(0, 0, 0, 0);
        return QBrush(HatchTile(static_cast<int>(b->lb.lbHatch), fg, bg));
    }
    case BS_PATTERN:
    case BS_PATTERN8X8:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8: {
        if (b->pattern.isNull()) return QBrush();
        *isNull = false;
        // A coloured pattern with no raster setup needs no pixel work and is used as it is.
        // Monochrome patterns can't take this path, because their colours come from the device
        // context at the time of drawing.
        if (!b->monoPattern && !rop) return QBrush(b->pattern);
        // The conversion gives 32-bit pixels, so each scan line can be walked as QRgb values. The
        // work is done on a separate image and the brush keeps its own pattern for the next call,
        // when the colours may differ.
        QImage t = b->pattern.convertToFormat(QImage::Format_RGB32);
        QRgb fg = ToQColor(dc->s.textColor).rgb(), bg = ToQColor(dc->s.bkColor).rgb();
        for (int y = 0; y < t.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(t.scanLine(y));
            for (int x = 0; x < t.width(); ++x) {
                QRgb v = line[x];
                if (b->monoPattern) v = qGray(v) >= 128 ? bg : fg;  // 1 bits are background, 0 bits text
                line[x] = rop ? col(QColor(v)).rgb() : v;
            }
        }
        return QBrush(t);
    }
    default:
        return QBrush();
    }
}

// The selected brush with the raster operation's colour substitution, as Begin needs it for closed
// shapes.
QBrush CurrentBrush(DC* dc, const RopSetup* rop, bool* isNull)
{
    return MakeQBrush(dc, AsBrush(dc->s.brush), rop, isNull);
}

// The selected brush in its own colours, for callers that don't apply the drawing mode.
QBrush CurrentBrushPlain(DC* dc, bool* isNull) { return MakeQBrush(dc, AsBrush(dc->s.brush), nullptr, isNull); }

namespace {

// Strokes with the pen; a styled cosmetic pen in opaque mode fills its gaps with the background
// colour first, as the platform does.
template <class Draw>
void Stroke(DC* dc, QPainter* p, const PenSetup& ps, const RopSetup& rop, Draw draw)
{
    // For opaque dashed pens the draw callback runs twice, so it has to be repeatable and must
    // leave the painter's pen alone.
    if (ps.null) return;
    p->setBrush(Qt::NoBrush);
    if (!ps.pattern.isEmpty() && dc->s.bkMode == OPAQUE) {
        // The gap pen is the dash pattern rotated by one entry, so it draws exactly where the real
        // pen skips. For {18, 6} it becomes {6, 18} with offset 24 - 18 = 6: it starts in its
        // 18-pixel gap and then draws 6. No solid underlay is used, since a combining raster
        // operation would then hit the dash pixels twice.
        QVector<qreal> gaps;
        for (int i = 1; i < ps.pattern.size(); ++i) gaps.push_back(ps.pattern[i]);
        gaps.push_back(ps.pattern[0]);
        qreal period = 0;
        for (qreal v : ps.pattern) period += v;
        QPen bk(RopColour(rop, ToQColor(dc->s.bkColor)), 0);
        bk.setCapStyle(Qt::FlatCap);
        bk.setDashPattern(gaps);
        bk.setDashOffset(period - ps.pattern[0]);
        p->setPen(bk);
        draw();
    }
    p->setPen(ps.pen);
    draw();
}

// What one drawing call needs, collected by Begin. When ok is false nothing may be drawn, and the
// painter may be null.
struct Ctx
{
    DC* dc = nullptr;
    QPainter* p = nullptr;
    RopSetup rop;
    PenSetup pen;
    QBrush brush;
    bool brushNull = true;
    bool ok = false;
};

// Prepares a call in a fixed order: painter, raster operation, pen, then the brush if asked for.
// The public functions return TRUE when ok comes back false, because having no painter or a raster
// operation that draws nothing isn't an error of the caller.
Ctx Begin(DC* dc, bool wantBrush)
{
    Ctx c;
    c.dc = dc;
    c.p = dc->GdiPainter();
    if (!c.p) return c;
    c.rop = SetupRop(dc, c.p);
    if (c.rop.skip) return c;
    c.pen = MakePen(dc, c.rop);
    if (wantBrush) {
        c.brush = CurrentBrush(dc, &c.rop, &c.brushNull);
        // Pattern and hatch tiles are anchored at the brush origin, not at the shape, so
        // neighbouring shapes filled with the same brush line up.
        POINT o = dc->s.brushOrg;
        c.p->setBrushOrigin(o.x, o.y);
    }
    c.ok = true;
    return c;
}

// One-pixel cosmetic lines on an image are rasterised here: the platform leaves out the last
// pixel in the direction of drawing (Qt leaves out the one at the positive end), and a polyline or
// polygon outline touches every vertex exactly once, which raster operations make visible.
bool CanSoftStroke(Ctx& c)
{
    // PrepareDirectWrite stands last so that it is called only when the pen itself qualifies for
    // the software path.
    return !c.pen.null && c.pen.width <= 1 && c.dc->PrepareDirectWrite();
}

// Evaluates a raster operation bit by bit. The code less one is a truth table whose bit number is
// 2 * pen bit + destination bit. R2_XORPEN is 7, so the table is 0110: bits 1 and 2 give (~P & D)
// | (P & ~D), which is XOR. R2_COPYPEN is 13, table 1100, which reduces to P. The top byte is
// forced to opaque.
inline uint32_t Rop2Pixel(int rop2, uint32_t P, uint32_t D)
{
    int table = rop2 - 1;
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i)
        if (table & (1 << i)) r |= ((i & 2) ? P : ~P) & ((i & 1) ? D : ~D);
    return 0xFF000000u | (r & 0x00FFFFFFu);
}

// The state of one software stroke. It writes straight into the image's 32-bit pixels, so it does
// its own clipping, raster operation and dashing.
struct SoftPen
{
    QImage* img;
    QRect bounds;
    QRegion clip;
    // True when the clip is at most one rectangle. The bounds test then decides alone, and the
    // slower region lookup per pixel is left out.
    bool simpleClip;
    int rop2;
    uint32_t colour, gapColour;
    bool gaps;  // opaque background under the gaps
    QVector<qreal> pattern;
    int period = 0;
    // Points at the dash position, either the device context's own or a local one, so the pattern
    // can run on across segments and, where wanted, across calls.
    int* pos;

    // Tells whether dash position p falls on a drawn entry. With {3, 3} the period is 6: position
    // 8 gives 2, inside the first entry, so it is drawn; position 10 gives 4, in the second, so it
    // is a gap.
    bool On(int p) const
    {
        if (pattern.isEmpty()) return true;
        int k = p % period, acc = 0;
        for (int i = 0; i < pattern.size(); ++i) {
            acc += static_cast<int>(pattern[i]);
            if (k < acc) return (i % 2) == 0;
        }
        return true;
    }
    void Plot(int x, int y)
    {
        // The position moves on before any clipping test, so the dashes lie in the same places
        // however much of the line is hidden.
        bool on = On(*pos);
        ++*pos;
        if (!on && !gaps) return;
        if (!bounds.contains(x, y)) return;
        if (!simpleClip && !clip.contains(QPoint(x, y))) return;
        auto* px = reinterpret_cast<uint32_t*>(img->scanLine(y)) + x;
        *px = Rop2Pixel(rop2, on ? colour : gapColour, *px);
    }
    // Bresenham from a towards b, b itself left out. Only the steps that fall on the bounds are
    // walked: the pixel of step i is found directly, so a line far beyond the device costs what it
    // covers on it. The dash pattern still advances by every step.
    void Segment(QPoint a, QPoint b)
    {
        using I64 = long long;
        // Coordinates are widened first, because the difference of two 32-bit values can overflow
        // an int.
        I64 x0 = a.x(), y0 = a.y();
        I64 dx = b.x() - x0, dy = b.y() - y0;
        bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
        // along the major axis u with n steps, the minor axis v moves round(i * dm / n) steps
        I64 su = xMajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
        // The minor direction when dx or dy is 0 comes out as -1, but it is harmless: dm is then 0
        // and the minor axis never moves.
        I64 sv = xMajor ? (dy > 0 ? 1 : -1) : (dx > 0 ? 1 : -1);
        I64 n = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
        I64 dm = xMajor ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx);
        I64 u0 = xMajor ? x0 : y0, v0 = xMajor ? y0 : x0;
        // A segment without length draws nothing and doesn't advance the dashes. This also covers
        // a closed outline whose last point repeats its first.
        if (n == 0) return;
        // Splitting ties by direction makes a line cover the same inner pixels both ways. From
        // (0,0) to (4,2) the pixels are (0,0), (1,1), (2,1), (3,2); from (4,2) back they are
        // (4,2), (3,2), (2,1), (1,1). Only the end left out differs.
        bool tieUp = su > 0;  // a tie moves the minor axis when the major one runs forward
        auto minorSteps = [&](I64 i) -> I64 {
            // Adding n before dividing by 2n rounds a half up, adding n - 1 rounds it down. For n
            // = 4, dm = 2, i = 1 that is (4 + 4) / 8 = 1 against (4 + 3) / 8 = 0. The product can
            // need more than 64 bits for extreme coordinates, hence the 128-bit type.
            __int128 num = static_cast<__int128>(2) * i * dm + (tieUp ? n : n - 1);
            return static_cast<I64>(num / (static_cast<__int128>(2) * n));
        };
        I64 uLo = xMajor ? bounds.left() : bounds.top(), uHi = xMajor ? bounds.right() : bounds.bottom();
        I64 vLo = xMajor ? bounds.top() : bounds.left(), vHi = xMajor ? bounds.bottom() : bounds.right();
        // steps whose major coordinate is on the bounds
        I64 first, last;
        // Step n would be point b, so n - 1 is the last step allowed.
        if (su > 0) {
            first = std::max<I64>(0, uLo - u0);
            last = std::min<I64>(n - 1, uHi - u0);
        } else {
            // Running backwards, the high edge of the bounds is met first. From 1000 to 0 with
            // bounds 0 to 99, first is 901 and last is 999, which are the pixels 99 down to 1.
            first = std::max<I64>(0, u0 - uHi);
            last = std::min<I64>(n - 1, u0 - uLo);
        }
        if (first <= last) {
            // the minor coordinate is monotone in the step: narrow the range by bisection
            auto vAt = [&](I64 i) { return v0 + sv * minorSteps(i); };
            auto inside = [&](I64 i) { return sv > 0 ? vAt(i) >= vLo : vAt(i) <= vHi; };   // not before
            auto notPast = [&](I64 i) { return sv > 0 ? vAt(i) <= vHi : vAt(i) >= vLo; };  // not after
            // If even the last step hasn't reached the near edge of the bounds, none has; setting
            // first beyond last marks the range as empty.
            if (!inside(last)) first = last + 1;
            else if (!inside(first)) {
                // The loop keeps hi on the bounds and lo before them until they are neighbours, so
                // hi ends as the first step that can show.
                I64 lo = first, hi = last;  // inside(hi), !inside(lo)
                while (hi - lo > 1) {
                    I64 mid = lo + (hi - lo) / 2;
                    (inside(mid) ? hi : lo) = mid;
                }
                first = hi;
            }
            // The same search at the far edge. A line that is already past it on its first
            // candidate step never comes back, since the minor coordinate moves one way only.
            if (first <= last && !notPast(first)) first = last + 1;
            else if (first <= last && !notPast(last)) {
                I64 lo = first, hi = last;  // notPast(lo), !notPast(hi)
                while (hi - lo > 1) {
                    I64 mid = lo + (hi - lo) / 2;
                    (notPast(mid) ? lo : hi) = mid;
                }
                last = lo;
            }
        }
        auto advance = [&](I64 steps) {
            // Skipped steps are reduced by the period, so a very long hidden stretch can't
            // overflow the position. Solid pens have period 0 and need no tracking here.
            if (period > 0) *pos = static_cast<int>((static_cast<I64>(*pos) + steps % period) % period);
        };
        if (first > last) {
            // Nothing is visible, yet the dashes move on by the full length so that the next
            // segment starts in the right place.
            advance(n);
            return;
        }
        // The dash position moves in three parts: the steps before the visible range, one per
        // plotted pixel, and the steps after it. Together they make n.
        advance(first);
        I64 k = minorSteps(first);
        I64 u = u0 + su * first, v = v0 + sv * k;
        // the error term of the incremental form at step first
        I64 err = static_cast<I64>(static_cast<__int128>(2) * dm * (first + 1) - n - static_cast<__int128>(2) * n * k);
        for (I64 i = first; i <= last; ++i) {
            if (xMajor) Plot(static_cast<int>(u), static_cast<int>(v));
            else Plot(static_cast<int>(v), static_cast<int>(u));
            if (err > 0 || (err == 0 && tieUp)) {
                v += sv;
                err -= 2 * n;
            }
            err += 2 * dm;
            u += su;
        }
        advance(n - 1 - last);
        if (period > 0) *pos %= period;
    }
};

// Draws a polyline pixel by pixel through SoftPen. Segments leave out their end point and the next
// one starts there, so a joint is plotted once; an open line's final point stays undrawn. The
// caller must have had a true result from CanSoftStroke first.
void SoftStroke(Ctx& c, const QPolygon& pts, bool closed, bool keepStyle)
{
    DC* dc = c.dc;
    SoftPen sp;
    sp.img = dc->targetImage;
    // Cutting the clip to the image is what keeps the raw scan line writes within its memory.
    sp.clip = dc->EffectiveClip() & QRegion(sp.img->rect());
    sp.simpleClip = sp.clip.rectCount() <= 1;
    sp.bounds = sp.clip.boundingRect();
    sp.rop2 = dc->s.rop2;
    Pen* pen = AsPen(dc->s.pen);
    // Pen and background colours are taken unmodified, not from the prepared QPen. Rop2Pixel
    // handles the full set of raster codes itself, and a colour already inverted for R2_NOTCOPYPEN
    // would be inverted a second time.
    sp.colour = ToQColor(pen && pen->dcPen ? dc->s.dcPenColor : (pen ? pen->color : 0)).rgb();
    sp.gapColour = ToQColor(dc->s.bkColor).rgb();
    sp.pattern = c.pen.pattern;
    sp.gaps = !sp.pattern.isEmpty() && dc->s.bkMode == OPAQUE;
    for (qreal v : sp.pattern) sp.period += static_cast<int>(v);
    if (sp.period <= 0) sp.pattern.clear();
    int localPos = 0;
    // With keepStyle the dash position lives in the device context, so a run of LineTo calls
    // continues one pattern; MoveToEx sets it back to 0. Otherwise each call starts its pattern
    // afresh.
    sp.pos = keepStyle ? &dc->stylePos : &localPos;
    if (sp.bounds.isEmpty()) return;
    for (int i = 0; i + 1 < pts.size(); ++i) sp.Segment(pts.point(i), pts.point(i + 1));
    // The closing edge runs from the last point to the first and leaves the first out, since the
    // opening segment has already drawn it.
    if (closed && pts.size() > 1) sp.Segment(pts.point(pts.size() - 1), pts.point(0));
}

// Strokes a polyline: in software where the pixels must follow the platform, else with Qt.
void StrokePolyline(Ctx& c, const QPolygon& pts, bool closed, bool keepStyle = false)
{
    if (c.pen.null) return;
    if (CanSoftStroke(c)) {
        SoftStroke(c, pts, closed, keepStyle);
        return;
    }
    QPainterPath path;
    path.addPolygon(pts);
    if (closed) path.closeSubpath();
    Stroke(c.dc, c.p, c.pen, c.rop, [&] { c.p->drawPath(path); });
}

// Fills then strokes a closed shape given as a path in device pixels.
void FillStroke(Ctx& c, const QPainterPath& path)
{
    // The fill comes first so that the outline ends up on top of it. Fill and stroke use the same
    // path, so the two overlap along the edge.
    if (!c.brushNull) {
        c.p->setPen(Qt::NoPen);
        c.p->setBrush(c.brush);
        c.p->drawPath(path);
    }
    Stroke(c.dc, c.p, c.pen, c.rop, [&] { c.p->drawPath(path); });
}

// The box a closed shape is drawn in: the device rectangle less its exclusive right and bottom
// edges, shrunk so an inside-frame pen stays inside.
QRectF ShapeBox(const Ctx& c, const QRect& d)
{
    // A rectangle from 0 to 10 is 10 pixels wide and gives a box from 0 to 9, the centre lines of
    // its outermost pixels.
    QRectF box(d.x(), d.y(), d.width() - 1, d.height() - 1);
    if (c.pen.insideFrame) {
        // A 4-pixel pen moves each side in by 1.5. The box 0 to 9 becomes 1.5 to 7.5, and the
        // stroke then spans -0.5 to 9.5, the full 10 pixels and no more.
        qreal h = c.pen.width / 2.0;
        box.adjust(h - 0.5, h - 0.5, -(h - 0.5), -(h - 0.5));
    }
    return box;
}

// Angle of a radial point seen from the box centre, counter-clockwise on the screen, as the
// parameter Qt's arcs take on that ellipse.
qreal ArcParam(const QRectF& box, QPointF pt)
{
    QPointF c = box.center();
    // The vertical difference is negated because device y grows downwards while the angle runs
    // counter-clockwise.
    double dx = pt.x() - c.x(), dy = -(pt.y() - c.y());
    double a = box.width() / 2, b = box.height() / 2;
    // A box without width or height has no usable angle; 0 is returned for it.
    if (a <= 0 || b <= 0) return 0;
    double th = std::atan2(dy, dx);
    // Turns the true angle into the ellipse's parameter t, where x = a cos t and y = b sin t. With
    // a = 100, b = 50 and a point at 45 degrees, t is about 63.4 degrees: x and y both come to
    // about 44.7, which lies on the 45 degree ray. On a circle the two angles are equal.
    double t = std::atan2(a * std::sin(th), b * std::cos(th));
    return t * 180.0 / M_PI;
}

// Angles in degrees in Qt's sense, where a positive sweep runs counter-clockwise. The default is
// the full ellipse.
struct ArcSpec
{
    qreal start = 0, sweep = 360;
};

// Turns the two radial points into a start angle and a signed sweep. From 90 to 0 degrees the raw
// difference is -90: counter-clockwise that becomes 270, clockwise it stays -90. Points on the
// same ray give a difference of 0 and so a full turn, not an empty arc.
ArcSpec MakeArc(DC* dc, const QRectF& box, POINT s, POINT e)
{
    POINT ds = dc->ToDevice(s), de = dc->ToDevice(e);
    ArcSpec a;
    a.start = ArcParam(box, QPointF(ds.x, ds.y));
    qreal end = ArcParam(box, QPointF(de.x, de.y));
    qreal sweep = end - a.start;
    if (dc->s.arcDir == AD_COUNTERCLOCKWISE) {
        while (sweep <= 0) sweep += 360;
    } else {
        while (sweep >= 0) sweep -= 360;
    }
    if (std::abs(sweep) > 360) sweep = std::fmod(sweep, 360.0);
    a.sweep = sweep;
    return a;
}

}  // namespace

}  // namespace gdi_impl

using namespace gdi_impl;

// ---------------------------------------------------------------------------------------------
// Lines

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("MoveToEx", {x, y}, {POINT{x, y}});
    // The old position is handed out before it is overwritten.
    if (old) *old = dc->s.curPos;
    dc->s.curPos = POINT{x, y};
    // A new starting point restarts the dash pattern that LineTo and PolylineTo carry on from call
    // to call.
    dc->stylePos = 0;
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* p)
{
    DC* dc = AsDC(hdc);
    if (!dc || !p) return FALSE;
    *p = dc->s.curPos;
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("LineTo", {x, y}, {dc->s.curPos, POINT{x, y}});
    POINT from = dc->s.curPos;
    // The position moves even if nothing can be drawn afterwards, so later calls don't depend on
    // the painter or the raster operation.
    dc->s.curPos = POINT{x, y};
    Ctx c = Begin(dc, false);
    if (!c.ok) return TRUE;
    QPoint a = dc->Dev(from.x, from.y), b = dc->Dev(x, y);
    // With the end point left out, a line that begins and ends on one device pixel has nothing to
    // draw. Different logical points can meet like this after mapping.
    if (a == b) return TRUE;
    QPolygon seg;
    seg << a << b;
    StrokePolyline(c, seg, false, true);
    return TRUE;
}

// Maps logical points to device pixels. The origins are dealt with apart from the identity test:
// under an identity mapping each point only shifts by viewport origin less window origin, so 15
// with a window origin of 10 and a viewport origin of 0 becomes 5.
static QPolygon DevPolygon(DC* dc, const POINT* pts, int n)
{
    QPolygon poly(n);
    if (dc->IsIdentity()) {
        int ox = dc->s.vpOrg.x - dc->s.winOrg.x, oy = dc->s.vpOrg.y - dc->s.winOrg.y;
        for (int i = 0; i < n; ++i) poly.setPoint(i, pts[i].x + ox, pts[i].y + oy);
    } else {
        for (int i = 0; i < n; ++i) {
            POINT d = dc->ToDevice(pts[i]);
            poly.setPoint(i, d.x, d.y);
        }
    }
    return poly;
}

// Neither uses nor moves the current position, and starts its dash pattern anew on each call;
// PolylineTo does the opposite on both counts.
BOOL Polyline(HDC hdc, const POINT* pts, int n)
{
    DC* dc = AsDC(hdc);
    if (!dc || !pts || n < 2) return FALSE;
    dc->Rec("Polyline", {n}, {}, {}, nullptr, pts, n);
    Ctx c = Begin(dc, false);
    if (!c.ok) return TRUE;
    StrokePolyline(c, DevPolygon(dc, pts, n), false);
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD n)
{
    DC* dc = AsDC(hdc);
    if (!dc || !pts || n == 0) return FALSE;
    dc->Rec("PolylineTo", {static_cast<long>(n)}, {}, {}, nullptr, pts, static_cast<int>(n));
    std::vector<POINT> all;
    all.reserve(n + 1);
    // The line starts at the current position, so that point is copied in before the position is
    // moved to the last point given.
    all.push_back(dc->s.curPos);
    all.insert(all.end(), pts, pts + n);
    dc->s.curPos = pts[n - 1];
    Ctx c = Begin(dc, false);
    if (!c.ok) return TRUE;
    StrokePolyline(c, DevPolygon(dc, all.data(), static_cast<int>(all.size())), false, true);
    return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys)
{
    DC* dc = AsDC(hdc);
    if (!dc || !pts || !counts) return FALSE;
    size_t total = 0;
    // All counts are checked before anything is recorded or drawn, so a bad one can't leave half
    // the lines on the surface. The sum tells the recorder how many points belong to the call.
    for (DWORD i = 0; i < polys; ++i) {
        if (counts[i] < 2) return FALSE;
        total += counts[i];
    }
    dc->Rec("PolyPolyline", {static_cast<long>(polys)}, {}, {}, nullptr, pts, static_cast<int>(total),
            [&](GdiRecord& r) { r.counts.assign(counts, counts + polys); });
    Ctx c = Begin(dc, false);
    if (!c.ok) return TRUE;
    const POINT* p = pts;
    for (DWORD i = 0; i < polys; ++i) {
        StrokePolyline(c, DevPolygon(dc, p, static_cast<int>(counts[i])), false);
        // The points of all lines lie one after another in a single array, and each count moves on
        // to the next line.
        p += counts[i];
    }
    return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD n)
{
    DC* dc = AsDC(hdc);
    // One start point plus three points per curve, so 4, 7, 10 and so on are accepted.
    if (!dc || !pts || n < 4 || (n - 1) % 3) return FALSE;
    dc->Rec("PolyBezier", {static_cast<long>(n)}, {}, {}, nullptr, pts, static_cast<int>(n));
    Ctx c = Begin(dc, false);
    if (!c.ok) return TRUE;
    QPolygon q = DevPolygon(dc, pts, static_cast<int>(n));
    QPainterPath path(q.point(0));
    // Each curve starts where the previous one ended. With 7 points the loop runs for i = 1 and i
    // = 4, using points 1 to 3 and 4 to 6.
    for (DWORD i = 1; i + 2 < n; i += 3) path.cubicTo(q.point(static_cast<int>(i)), q.point(static_cast<int>(i + 1)), q.point(static_cast<int>(i + 2)));
    Stroke(dc, c.p, c.pen, c.rop, [&] { c.p->drawPath(path); });
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Closed shapes

BOOL Polygon(HDC hdc, const POINT* pts, int n)
{
    DC* dc = AsDC(hdc);
    if (!dc || !pts || n < 2) return FALSE;
    dc->Rec("Polygon", {n}, {}, {}, nullptr, pts, n);
    Ctx c = Begin(dc, true);
    if (!c.ok) return TRUE;
    QPolygon poly = DevPolygon(dc, pts, n);
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    // The fill rule decides whether areas enclosed more than once by a self-crossing outline are
    // filled.
    path.setFillRule(dc->s.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (!c.brushNull) {
        c.p->setPen(Qt::NoPen);
        c.p->setBrush(c.brush);
        c.p->drawPath(path);
    }
    // The outline goes through StrokePolyline instead of FillStroke, so that a thin pen can be
    // drawn in software.
    StrokePolyline(c, poly, true);
    return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys)
{
    DC* dc = AsDC(hdc);
    if (!dc || !pts || !counts || polys <= 0) return FALSE;
    int total = 0;
    for (int i = 0; i < polys; ++i) {
        if (counts[i] < 2) return FALSE;
        total += counts[i];
    }
    dc->Rec("PolyPolygon", {polys}, {}, {}, nullptr, pts, total,
            [&](GdiRecord& r) { r.counts.assign(counts, counts + polys); });
    Ctx c = Begin(dc, true);
    if (!c.ok) return TRUE;
    // The rings share one path for the fill, so the fill rule sees them together: in alternate
    // mode a ring inside another cuts a hole. They are also kept apart, because each outline is
    // stroked separately as a closed line.
    QPainterPath path;
    std::vector<QPolygon> rings;
    const POINT* p = pts;
    for (int i = 0; i < polys; ++i) {
        rings.push_back(DevPolygon(dc, p, counts[i]));
        path.addPolygon(rings.back());
        path.closeSubpath();
        p += counts[i];
    }
    path.setFillRule(dc->s.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (!c.brushNull) {
        c.p->setPen(Qt::NoPen);
        c.p->setBrush(c.brush);
        c.p->drawPath(path);
    }
    for (const QPolygon& r : rings) StrokePolyline(c, r, true);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("Rectangle", {l, t, r, b}, {POINT{l, t}, POINT{r, b}});
    Ctx c = Begin(dc, true);
    if (!c.ok) return TRUE;
    QRect d = dc->DevRect(l, t, r, b);
    // With the right and bottom edges exclusive, a size of one pixel or less leaves no box to
    // draw.
    if (d.width() <= 1 || d.height() <= 1) return TRUE;
    QRectF box = ShapeBox(c, d);
    if (!c.brushNull) {
        c.p->setPen(Qt::NoPen);
        c.p->setBrush(c.brush);
        if (c.pen.null) {
            // Without a pen the fill takes the box itself, which is one pixel smaller than the
            // device rectangle on the right and bottom.
            c.p->drawRect(box);
        } else {
            // only the inside of the frame, so combining raster operations touch each pixel once
            int in = (c.pen.width + 1) / 2;
            // A 3-pixel pen centred on column 0 covers -1 to 1, and in is 2, so the fill starts
            // right beside it.
            QRectF inner(d.x() + in, d.y() + in, d.width() - 2 * in, d.height() - 2 * in);
            // An inside-frame pen lies wholly within the rectangle, so the fill has to start
            // further in. With width 4, in is 2 and the adjustment adds 2: the stroke takes
            // columns 0 to 3 and the fill starts at 4.
            if (c.pen.insideFrame) inner.adjust(c.pen.width / 2, c.pen.width / 2, -(c.pen.width / 2), -(c.pen.width / 2));
            if (inner.width() > 0 && inner.height() > 0) c.p->drawRect(inner);
        }
    }
    Stroke(dc, c.p, c.pen, c.rop, [&] { c.p->drawRect(box); });
    return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("RoundRect", {l, t, r, b, w, h}, {POINT{l, t}, POINT{r, b}});
    Ctx c = Begin(dc, true);
    if (!c.ok) return TRUE;
    QRect d = dc->DevRect(l, t, r, b);
    if (d.width() <= 1 || d.height() <= 1) return TRUE;
    QRectF box = ShapeBox(c, d);
    QPainterPath path;
    // The arguments give the full width and height of the corner ellipse while Qt takes radii.
    // Halving after the mapping, in floating point, keeps odd sizes exact: 5 gives 2.5.
    path.addRoundedRect(box, dc->DevLenX(w) / 2.0, dc->DevLenY(h) / 2.0);
    FillStroke(c, path);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("Ellipse", {l, t, r, b}, {POINT{l, t}, POINT{r, b}});
    Ctx c = Begin(dc, true);
    if (!c.ok) return TRUE;
    QRect d = dc->DevRect(l, t, r, b);
    if (d.width() <= 1 || d.height() <= 1) return TRUE;
    QPainterPath path;
    path.addEllipse(ShapeBox(c, d));
    FillStroke(c, path);
    return TRUE;
}

enum ArcKind { kArc, kArcTo, kPie, kChord };

// Shared body of the four arc calls. The box and two radial points become angles through MakeArc;
// the kind then decides on the path, the fill and whether the current position takes part.
static BOOL ArcShape(HDC hdc, ArcKind kind, const char* name, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec(name, {l, t, r, b, xs, ys, xe, ye}, {POINT{l, t}, POINT{r, b}, POINT{xs, ys}, POINT{xe, ye}});
    QRect d = dc->DevRect(l, t, r, b);
    // Only the closed kinds ask for a brush. The result isn't checked yet, because ArcTo has to
    // move the current position even when nothing can be drawn.
    Ctx c = Begin(dc, kind == kPie || kind == kChord);
    QRectF box(d.x(), d.y(), d.width() - 1, d.height() - 1);
    ArcSpec a = MakeArc(dc, box, POINT{xs, ys}, POINT{xe, ye});
    if (kind == kArcTo) {
        // the current position ends where the arc ends
        QPainterPath tmp;
        // An empty helper path is moved to the arc's end angle to learn that point's coordinates,
        // which are then rounded to a pixel and mapped back to logical units.
        tmp.arcMoveTo(box, a.start + a.sweep);
        QPointF endPt = tmp.currentPosition();
        POINT dev{static_cast<LONG>(std::lround(endPt.x())), static_cast<LONG>(std::lround(endPt.y()))};
        // The old position is saved before the update, as the connecting line drawn below starts
        // from it.
        POINT from = dc->s.curPos;
        dc->s.curPos = dc->ToLogical(dev);
        if (!c.ok || d.width() <= 1 || d.height() <= 1) return TRUE;
        QPainterPath path(QPointF(dc->Dev(from.x, from.y)));
        QPainterPath arc;
        arc.arcMoveTo(box, a.start);
        path.lineTo(arc.currentPosition());
        path.arcTo(box, a.start, a.sweep);
        Stroke(dc, c.p, c.pen, c.rop, [&] { c.p->drawPath(path); });
        return TRUE;
    }
    if (!c.ok || d.width() <= 1 || d.height() <= 1) return TRUE;
    // The angles were worked out on the full box; only the ellipse that is drawn shrinks for an
    // inside-frame pen.
    if (c.pen.insideFrame) box = ShapeBox(c, d);
    QPainterPath path;
    if (kind == kPie) {
        path.moveTo(box.center());
        // arcTo first adds a straight line from the centre to the arc's start, which is one radius
        // of the pie. Closing the path adds the other.
        path.arcTo(box, a.start, a.sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, a.start);
        path.arcTo(box, a.start, a.sweep);
        // Closing joins the arc's two ends with a straight line, which is the chord.
        if (kind == kChord) path.closeSubpath();
    }
    if (kind == kArc)
        Stroke(dc, c.p, c.pen, c.rop, [&] { c.p->drawPath(path); });
    else
        FillStroke(c, path);
    return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return ArcShape(hdc, kArc, "Arc", l, t, r, b, xs, ys, xe, ye);
}
BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return ArcShape(hdc, kArcTo, "ArcTo", l, t, r, b, xs, ys, xe, ye);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return ArcShape(hdc, kPie, "Pie", l, t, r, b, xs, ys, xe, ye);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return ArcShape(hdc, kChord, "Chord", l, t, r, b, xs, ys, xe, ye);
}

// ---------------------------------------------------------------------------------------------
// Pixels

static bool Visible(DC* dc, QPoint d)
{
    // The bounds are checked first, and the clip region is fetched only when there is a clip at
    // all.
    if (!dc->DeviceBounds().contains(d)) return false;
    if (dc->s.hasClip || dc->hasSystemClip) return dc->EffectiveClip().contains(d);
    return true;
}

// Returns the colour that was set, or CLR_INVALID if the pixel is outside the bounds or the clip.
// It writes directly where the device context allows it and otherwise fills a one-pixel rectangle
// through the painter.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    DC* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    dc->Rec("SetPixel", {x, y, static_cast<long>(color)}, {POINT{x, y}});
    QPoint d = dc->Dev(x, y);
    if (!Visible(dc, d)) return CLR_INVALID;
    // Keeps only the three colour bytes, so white comes back as 0x00FFFFFF and stays distinct from
    // CLR_INVALID, which SetPixelV tests for.
    color &= 0x00FFFFFF;
    if (dc->PrepareDirectWrite()) {
        // A one-bit memory context can't hold an arbitrary colour, so the nearest one is stored
        // and reported back.
        if (dc->kind == DC::Memory && dc->bitsPixel == 1) color = GetNearestColor(hdc, color);
        dc->targetImage->setPixel(d, ToQColor(color).rgb());
        return color;
    }
    QPainter* p = dc->GdiPainter();
    if (!p) return CLR_INVALID;
    p->fillRect(QRect(d, QSize(1, 1)), ToQColor(color));
    return color;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DC* dc = AsDC(hdc);
    if (!dc || !dc->targetImage) return CLR_INVALID;
    dc->Realize();
    // Two coordinate systems meet here: the image is read at the position mapped through base,
    // while the clip test uses the plain device position.
    QPoint d = dc->base.map(dc->Dev(x, y));
    if (!dc->targetImage->rect().contains(d) || !Visible(dc, dc->Dev(x, y))) return CLR_INVALID;
    return FromQRgb(dc->targetImage->pixel(d));
}

// ---------------------------------------------------------------------------------------------
// Rectangle fills

static void FillDevice(DC* dc, QPainter* p, const QRect& d, Brush* b)
{
    bool isNull = true;
    QBrush qb = MakeQBrush(dc, b, nullptr, &isNull);
    if (isNull) return;
    p->setBrushOrigin(dc->s.brushOrg.x, dc->s.brushOrg.y);
    p->fillRect(d, qb);
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush)
{
    DC* dc = AsDC(hdc);
    Brush* b = BrushOrSysColor(brush);
    if (!dc || !rc || !b) return 0;
    dc->Rec("FillRect", {rc->left, rc->top, rc->right, rc->bottom}, {POINT{rc->left, rc->top}, POINT{rc->right, rc->bottom}}, {}, brush);
    QRect d = dc->DevRect(rc->left, rc->top, rc->right, rc->bottom);
    // Only a solid brush is announced as covering the rectangle. A hatch can leave transparent
    // gaps and a null brush paints nothing, so the old pixels may still matter for those.
    if (b->lb.lbStyle == BS_SOLID) dc->WillCover(d);
    QPainter* p = dc->GdiPainter();
    if (!p) return 1;
    if (!d.isEmpty()) FillDevice(dc, p, d, b);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush)
{
    DC* dc = AsDC(hdc);
    Brush* b = BrushOrSysColor(brush);
    if (!dc || !rc || !b) return 0;
    dc->Rec("FrameRect", {rc->left, rc->top, rc->right, rc->bottom}, {POINT{rc->left, rc->top}, POINT{rc->right, rc->bottom}}, {}, brush);
    QPainter* p = dc->GdiPainter();
    if (!p) return 1;
    QRect d = dc->DevRect(rc->left, rc->top, rc->right, rc->bottom);
    if (d.isEmpty()) return 1;
    // The frame is one logical unit thick, scaled separately for each axis, but at least one
    // pixel.
    int wx = std::max(1, dc->DevLenX(1)), wy = std::max(1, dc->DevLenY(1));
    // Top and bottom run the full width and the sides fit between them, so the corners aren't
    // painted twice. QRect's bottom and right are the last pixels inside, hence the + 1 when
    // counting back by the thickness.
    FillDevice(dc, p, QRect(d.left(), d.top(), d.width(), wy), b);
    FillDevice(dc, p, QRect(d.left(), d.bottom() + 1 - wy, d.width(), wy), b);
    FillDevice(dc, p, QRect(d.left(), d.top() + wy, wx, d.height() - 2 * wy), b);
    FillDevice(dc, p, QRect(d.right() + 1 - wx, d.top() + wy, wx, d.height() - 2 * wy), b);
    return 1;
}

// Inverts the pixels of a device region. It returns false only without a painter; on an engine
// that lacks raster modes it draws nothing and still returns true.
static bool InvertDevice(DC* dc, const QRegion& area)
{
    QPainter* p = dc->GdiPainter();
    if (!p) return false;
    if (!p->paintEngine() || !p->paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) return true;
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    // The rectangles of a QRegion don't overlap, so no pixel is inverted twice and thereby
    // restored. The black is a placeholder, because this mode ignores the source.
    for (const QRect& r : area) p->fillRect(r, Qt::black);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

BOOL InvertRect(HDC hdc, const RECT* rc)
{
    DC* dc = AsDC(hdc);
    if (!dc || !rc) return FALSE;
    dc->Rec("InvertRect", {rc->left, rc->top, rc->right, rc->bottom}, {POINT{rc->left, rc->top}, POINT{rc->right, rc->bottom}});
    QRect d = dc->DevRect(rc->left, rc->top, rc->right, rc->bottom);
    if (d.isEmpty()) return TRUE;
    InvertDevice(dc, QRegion(d));
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc)
{
    DC* dc = AsDC(hdc);
    if (!dc || !rc) return FALSE;
    dc->Rec("DrawFocusRect", {rc->left, rc->top, rc->right, rc->bottom}, {POINT{rc->left, rc->top}, POINT{rc->right, rc->bottom}});
    QPainter* p = dc->GdiPainter();
    if (!p) return TRUE;
    if (!p->paintEngine() || !p->paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) return TRUE;
    QRect d = dc->DevRect(rc->left, rc->top, rc->right, rc->bottom);
    if (d.width() <= 0 || d.height() <= 0) return TRUE;
    // every other pixel of a one-pixel frame is inverted: XOR with a white/black checkerboard
    static const QImage checker = [] {
        QImage t(2, 2, QImage::Format_RGB32);
        t.setPixel(0, 0, qRgb(255, 255, 255));
        t.setPixel(1, 1, qRgb(255, 255, 255));
        t.setPixel(1, 0, qRgb(0, 0, 0));
        t.setPixel(0, 1, qRgb(0, 0, 0));
        return t;
    }();
    // XOR with white flips a pixel and XOR with black leaves it alone, so drawing the same
    // rectangle a second time removes it.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // The checkerboard is tied to the device origin, not to the context's brush origin. The second
    // call therefore hits the same pixels even if the brush origin has changed in between.
    p->setBrushOrigin(0, 0);
    QBrush br(checker);
    QRegion frame(d);
    // At 2 pixels or less in either direction there is no interior to remove, and the whole
    // rectangle is the frame.
    if (d.width() > 2 && d.height() > 2) frame -= QRegion(d.adjusted(1, 1, -1, -1));
    for (const QRect& r : frame) p->fillRect(r, br);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return TRUE;
}

// Works out the strips of an edge as device rectangles with colours, without painting them. Up to
// two one-pixel borders are collected, outer before inner, and laid from the outside in.
std::vector<gdi_impl::EdgePiece> gdi_impl::EdgePieces(DC* dc, const RECT& rc, UINT edge, UINT flags, int* count)
{
    struct Border
    {
        COLORREF lt, rb;
    };
    std::vector<Border> borders;
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    auto sys = [](int i) { return GetSysColor(i); };
    // Mono takes precedence over flat, and both ignore whether the edge is raised or sunken; only
    // the presence of an outer or inner part counts.
    if (flags & BF_MONO) {
        if (outer) borders.push_back({sys(COLOR_WINDOWFRAME), sys(COLOR_WINDOWFRAME)});
        if (inner) borders.push_back({sys(COLOR_WINDOW), sys(COLOR_WINDOW)});
    } else if (flags & BF_FLAT) {
        if (outer) borders.push_back({sys(COLOR_BTNSHADOW), sys(COLOR_BTNSHADOW)});
        if (inner) borders.push_back({sys(COLOR_BTNFACE), sys(COLOR_BTNFACE)});
    } else {
        bool soft = flags & BF_SOFT;
        if (outer & BDR_RAISEDOUTER)
            borders.push_back({sys(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW)});
        else if (outer & BDR_SUNKENOUTER)
            borders.push_back({sys(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT)});
        if (inner & BDR_RAISEDINNER)
            borders.push_back({sys(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW)});
        else if (inner & BDR_SUNKENINNER)
            borders.push_back({sys(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT)});
    }
    // Counts the borders asked for, even if the rectangle turns out too small to hold them all.
    // DrawEdge uses this number to adjust the caller's rectangle.
    if (count) *count = static_cast<int>(borders.size());
    std::vector<EdgePiece> pieces;
    QRect d = dc->DevRect(rc.left, rc.top, rc.right, rc.bottom);
    for (const Border& b : borders) {
        if (d.width() <= 0 || d.height() <= 0) break;
        // Top and left stop one pixel short, while right and bottom run their full length. The top
        // right and bottom left corners therefore belong to the right and bottom colour.
        if (flags & BF_TOP) pieces.push_back({QRect(d.left(), d.top(), d.width() - 1, 1), b.lt});
        if (flags & BF_LEFT) pieces.push_back({QRect(d.left(), d.top(), 1, d.height() - 1), b.lt});
        if (flags & BF_RIGHT) pieces.push_back({QRect(d.right(), d.top(), 1, d.height()), b.rb});
        if (flags & BF_BOTTOM) pieces.push_back({QRect(d.left(), d.bottom(), d.width(), 1), b.rb});
        // Only sides that were drawn move in, so on a side without a flag the next border still
        // reaches the rectangle's edge.
        d.adjust(flags & BF_LEFT ? 1 : 0, flags & BF_TOP ? 1 : 0, flags & BF_RIGHT ? -1 : 0, flags & BF_BOTTOM ? -1 : 0);
    }
    // The middle is whatever the borders have left over.
    if ((flags & BF_MIDDLE) && d.width() > 0 && d.height() > 0)
        pieces.push_back({d, sys((flags & (BF_MONO | BF_FLAT)) ? COLOR_WINDOW : COLOR_BTNFACE)});
    return pieces;
}

BOOL DrawEdge(HDC hdc, RECT* rc, UINT edge, UINT flags)
{
    DC* dc = AsDC(hdc);
    if (!dc || !rc) return FALSE;
    dc->Rec("DrawEdge", {rc->left, rc->top, rc->right, rc->bottom, static_cast<long>(edge), static_cast<long>(flags)},
            {POINT{rc->left, rc->top}, POINT{rc->right, rc->bottom}});
    int n = 0;
    std::vector<EdgePiece> pieces = EdgePieces(dc, *rc, edge, flags, &n);
    if (QPainter* p = dc->GdiPainter())
        for (const EdgePiece& e : pieces)
            if (!e.dev.isEmpty()) p->fillRect(e.dev, ToQColor(e.colour));
    // Shrinks the caller's rectangle past the borders, on the flagged sides only. With a raised
    // outer and inner edge on all four sides n is 2, and (0, 0, 10, 10) becomes (2, 2, 8, 8). It
    // comes last because the record and the pieces need the original rectangle.
    if (flags & BF_ADJUST) {
        if (flags & BF_LEFT) rc->left += n;
        if (flags & BF_TOP) rc->top += n;
        if (flags & BF_RIGHT) rc->right -= n;
        if (flags & BF_BOTTOM) rc->bottom -= n;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Region fills (region coordinates are logical here)

static QRegion DevRegion(DC* dc, const QRegion& logical)
{
    // An identity mapping alone isn't enough for this shortcut; the origins must also cancel out,
    // as they do in DevPolygon's offset.
    if (dc->IsIdentity() && dc->s.winOrg.x == dc->s.vpOrg.x && dc->s.winOrg.y == dc->s.vpOrg.y) return logical;
    QRegion out;
    // QRect's right and bottom are inclusive while DevRect takes exclusive edges, hence the + 1.
    // Adding to a region merges rectangles that come to overlap after mapping, so no pixel is
    // filled twice.
    for (const QRect& r : logical) out += dc->DevRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    return out;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush)
{
    DC* dc = AsDC(hdc);
    Region* r = AsRegion(rgn);
    Brush* b = BrushOrSysColor(brush);
    if (!dc || !r || !b) return FALSE;
    // The record's handle argument is taken by the region, so the brush is added through the
    // callback.
    dc->Rec("FillRgn", {}, {}, {}, rgn, nullptr, 0, [&](GdiRecord& rr) { rr.brush = brush; });
    QPainter* p = dc->GdiPainter();
    if (!p) return TRUE;
    for (const QRect& d : DevRegion(dc, r->rgn)) FillDevice(dc, p, d, b);
    return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    // Goes through FillRgn for the checks and the drawing, so the call is recorded under that name
    // with the selected brush.
    return FillRgn(hdc, rgn, static_cast<HBRUSH>(dc->s.brush));
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h)
{
    DC* dc = AsDC(hdc);
    Region* r = AsRegion(rgn);
    Brush* b = BrushOrSysColor(brush);
    if (!dc || !r || !b) return FALSE;
    dc->Rec("FrameRgn", {w, h}, {}, {}, rgn, nullptr, 0, [&](GdiRecord& rr) { rr.brush = brush; });
    QPainter* p = dc->GdiPainter();
    if (!p) return TRUE;
    QRegion dev = DevRegion(dc, r->rgn);
    int wx = std::max(1, dc->DevLenX(w)), wy = std::max(1, dc->DevLenY(h));
    // the frame is the region less the region shrunk by the frame width
    QRegion inner = dev;
    // A pixel stays in the inner part only if the pixels one frame width to its left, right, top
    // and bottom are also in the region. For columns 0 to 9 and a width of 2 the shifted copies
    // cover 2 to 11 and -2 to 7, which leaves 2 to 7 inside and 0, 1, 8 and 9 as the frame.
    inner &= dev.translated(wx, 0);
    inner &= dev.translated(-wx, 0);
    inner &= dev.translated(0, wy);
    inner &= dev.translated(0, -wy);
    for (const QRect& d : dev - inner) FillDevice(dc, p, d, b);
    return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn)
{
    DC* dc = AsDC(hdc);
    Region* r = AsRegion(rgn);
    if (!dc || !r) return FALSE;
    dc->Rec("InvertRgn", {}, {}, {}, rgn);
    // The result of InvertDevice is dropped: a missing painter isn't reported to the caller, as
    // with the other region calls.
    InvertDevice(dc, DevRegion(dc, r->rgn));
    return TRUE;
}

// Brushes and pens: solid, hatch, texture, linear and path gradients, and how they paint.
//
// A path gradient has no Qt counterpart (Qt's radial gradient is an ellipse about a focal point);
// it is rendered here pixel by pixel: each pixel's place between the centre point and the path's
// boundary along the ray through it gives the blend between the centre and surround colours.
#include "platform/gdiplus/gdiplus_internal.h"

#include <cmath>

namespace Gdiplus {

namespace {

// Each of the four channels is blended on its own, on colour values not multiplied by alpha;
// Premul comes afterwards. Clamping f keeps every rounded channel within 0 to 255, so no bits
// spill into the next channel when they are shifted and or-ed together. Halfway between 0x00 and
// 0xFF is 127.5, which lround turns into 128.
ARGB Lerp(ARGB a, ARGB b, double f)
{
    f = std::clamp(f, 0.0, 1.0);
    ARGB out = 0;
    for (int s : {24, 16, 8, 0}) {
        double ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
        out |= static_cast<ARGB>(std::lround(ca + (cb - ca) * f)) << s;
    }
    return out;
}

// The images made here use a premultiplied format, and their pixels are written raw, so a plain
// ARGB value has to pass through this first. Half-transparent red 0x80FF0000 becomes 0x80800000.
QRgb Premul(ARGB c)
{
    return qPremultiply(qRgba((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, (c >> 24) & 0xFF));
}

// Blend factor at a position (0 at the start colour, 1 at the end colour).
double Factor(const BrushState& b, double pos)
{
    // Without a blend the position itself is the factor, which gives the plain linear ramp.
    if (b.factors.empty()) return pos;
    const auto& P = b.positions;
    const auto& F = b.factors;
    // positions is known to be filled here because SetBlend assigns both vectors together with the
    // same count; code that sets one must set the other.
    if (pos <= P.front()) return F.front();
    // The first position not below pos ends the search. With positions {0, 0.25, 1} and factors
    // {0, 1, 0}, pos 0.625 stops at i = 2, t is 0.375 / 0.75 = 0.5, and the factor is 0.5.
    for (size_t i = 1; i < P.size(); ++i)
        if (pos <= P[i]) {
            double span = P[i] - P[i - 1];
            double t = span > 0 ? (pos - P[i - 1]) / span : 1.0;
            return F[i - 1] + (F[i] - F[i - 1]) * t;
        }
    return F.back();
}

// The same search as Factor, but it mixes neighbouring colours instead of factors. The caller must
// check that presetColors is not empty, since front() is read at once; SetPreset keeps both
// vectors equally long.
ARGB Preset(const BrushState& b, double pos)
{
    const auto& P = b.presetPositions;
    const auto& C = b.presetColors;
    if (pos <= P.front()) return C.front();
    for (size_t i = 1; i < P.size(); ++i)
        if (pos <= P[i]) {
            double span = P[i] - P[i - 1];
            return Lerp(C[i - 1], C[i], span > 0 ? (pos - P[i - 1]) / span : 1.0);
        }
    return C.back();
}

// The colour between start and end colour at a position along the gradient.
ARGB GradientColour(const BrushState& b, ARGB start, ARGB end, double pos)
{
    // Preset colours win over everything else: start, end and any factors are then ignored.
    // SetBlend and SetPreset each clear the other's data, so the kind that was set last is the one
    // that takes effect here.
    if (!b.presetColors.empty()) return Preset(b, pos);
    return Lerp(start, end, Factor(b, pos));
}

// Qt wants a list of colour stops instead of factors, so each blend position becomes one stop
// carrying the colour GradientColour gives there. Factors {0, 1, 0} at {0, 0.5, 1} turn into c1,
// c2, c1. Qt fills in the colours between stops, so none are needed between neighbouring
// positions.
QGradientStops Stops(const BrushState& b)
{
    QGradientStops stops;
    std::vector<double> at;
    if (!b.presetColors.empty())
        at.assign(b.presetPositions.begin(), b.presetPositions.end());
    else if (!b.factors.empty())
        at.assign(b.positions.begin(), b.positions.end());
    else
        at = {0.0, 1.0};
    for (double p : at) {
        ARGB c = GradientColour(b, b.c1, b.c2, p);
        stops << QGradientStop(std::clamp(p, 0.0, 1.0), ToQColor(c));
    }
    return stops;
}

// Builds one 8 by 8 tile that the brush then repeats. Line styles test x and y directly: a
// horizontal hatch lights row 0 only, giving one line in every eight pixels. Both colours are
// premultiplied once, outside the loop, to match the tile's format.
QImage HatchImage(int style, ARGB fore, ARGB back)
{
    QImage t(8, 8, QImage::Format_ARGB32_Premultiplied);
    QRgb f = Premul(fore), bk = Premul(back);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on;
            switch (style) {
            case HatchStyleHorizontal:
                on = y == 0;
                break;
            case HatchStyleVertical:
                on = x == 0;
                break;
            case HatchStyleForwardDiagonal:
                on = x == y;
                break;
            case HatchStyleBackwardDiagonal:
                on = x + y == 7;
                break;
            case HatchStyleCross:
                on = x == 0 || y == 0;
                break;
            case HatchStyleDiagonalCross:
                on = x == y || x + y == 7;
                break;
            default: {
                // the percentage patterns as an ordered dither of that density
                static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
                static const int pct[] = {5, 10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90};
                // Indexing pct by the distance from HatchStyle05Percent relies on the percentage
                // styles having consecutive values in the table's order. A style outside that
                // range that has no case above falls back to a density of 50.
                int density = style >= HatchStyle05Percent && style <= HatchStyle90Percent ? pct[style - HatchStyle05Percent] : 50;
                // The 4 by 4 matrix holds each of 0 to 15 once, so the threshold equals the number
                // of lit cells in sixteen. For 25 percent it is 25 * 16 / 100 = 4, which lights
                // the cells holding 0, 1, 2 and 3. The pattern repeats twice in each direction
                // across the tile.
                on = bayer[y % 4][x % 4] < density * 16 / 100;
                break;
            }
            }
            t.setPixel(x, y, on ? f : bk);
        }
    return t;
}

// Surround colour of a point on the boundary.
struct Boundary
{
    // Vertices in device pixels. The list is treated as closed: edge i runs from vertex i to
    // vertex (i + 1) % n. colours must stay the same length as this vector.
    std::vector<QPointF> pts;
    std::vector<ARGB> colours;  // per vertex
};

// Maps the gradient's path to device space and gives each vertex a surround colour. A
// straight-edged path with several colours uses its own points, so that point i meets colour i. In
// the other cases the path is flattened, which makes new vertices that must be matched back to the
// original points.
Boundary MakeBoundary(const BrushState& b, const QTransform& t)
{
    Boundary bd;
    bool uniform = b.surround.size() <= 1;
    if (b.polygonal && !uniform) {
        for (size_t i = 0; i < b.points.size(); ++i) {
            bd.pts.push_back(t.map(b.points[i]));
            // With fewer colours than points the last colour serves the remaining points: two
            // colours A and B on four points give A, B, B, B.
            bd.colours.push_back(b.surround[std::min(i, b.surround.size() - 1)]);
        }
    } else {
        // Flattening happens after mapping by t, so curves are split according to their size in
        // device pixels rather than in world units.
        QPolygonF poly = b.path.toFillPolygon(t);
        ARGB c = b.surround.empty() ? 0xFFFFFFFF : b.surround[0];
        for (const QPointF& p : poly) {
            bd.pts.push_back(p);
            if (uniform) {
                bd.colours.push_back(c);
            } else {
                // the colour of the nearest original point
                size_t best = 0;
                double bestD = 1e300;
                for (size_t i = 0; i < b.points.size(); ++i) {
                    // Distances are compared squared and in device space, so both points must be
                    // mapped by the same t. On a tie the point with the lower index wins because
                    // the test is a strict less-than.
                    QPointF q = t.map(b.points[i]) - p;
                    double d = q.x() * q.x() + q.y() * q.y();
                    if (d < bestD) {
                        bestD = d;
                        best = i;
                    }
                }
                bd.colours.push_back(b.surround[std::min(best, b.surround.size() - 1)]);
            }
        }
    }
    // A closed polygon repeats its first vertex at the end. Since the edges already wrap around,
    // the repeat would add an edge of zero length, so it is dropped together with its colour.
    if (bd.pts.size() > 1 && bd.pts.front() == bd.pts.back()) {
        bd.pts.pop_back();
        bd.colours.pop_back();
    }
    return bd;
}

// Renders the path gradient over a device rectangle.
QImage RenderPathGradient(const BrushState& b, const QTransform& t, const QRect& area)
{
    // Pixel (0, 0) of the image stands for the device pixel at area's top left corner;
    // FillWithBrush shifts the brush by the same amount. The image starts fully transparent, and
    // that is what is returned when there is no usable outline.
    QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(0);
    Boundary bd = MakeBoundary(b, t);
    size_t n = bd.pts.size();
    // Fewer than three vertices enclose no area. A two-point polygon is accepted by
    // GdipCreatePathGradient and ends up here.
    if (n < 3) return img;
    QPointF c = t.map(b.center);
    // farthest crossing of the boundary along rays from the centre, with its colour; a few rays
    // for every pixel of the boundary's length are plenty
    double perimeter = 0;
    for (size_t i = 0; i < n; ++i) {
        QPointF d = bd.pts[(i + 1) % n] - bd.pts[i];
        perimeter += std::sqrt(d.x() * d.x() + d.y() * d.y());
    }
    // The boundary is sampled once per direction into a table, so that a pixel needs only a lookup
    // instead of a test against every edge. An outline 100 pixels long gets 400 rays; lengths from
    // 1024 pixels up stay at the cap of 4096, which bounds the cost of rays times edges.
    const int kRays = std::clamp(static_cast<int>(perimeter * 4), 64, 4096);
    std::vector<float> radius(static_cast<size_t>(kRays), 0.0f);
    std::vector<ARGB> colour(static_cast<size_t>(kRays), 0);
    for (int k = 0; k < kRays; ++k) {
        double a = 2 * M_PI * k / kRays;
        double dx = std::cos(a), dy = std::sin(a);
        double best = 0;
        ARGB bc = bd.colours[0];
        for (size_t i = 0; i < n; ++i) {
            QPointF p = bd.pts[i], q = bd.pts[(i + 1) % n];
            double ex = q.x() - p.x(), ey = q.y() - p.y();
            // Solves centre + tr * ray = p + ts * edge using cross products. For a centre at (0,
            // 0), the ray (1, 0) and an edge from (10, -5) to (10, 5), den is 10, tr is 10 and ts
            // is 0.5: the ray meets the middle of the edge ten pixels out.
            double den = dx * ey - dy * ex;
            // A ray parallel to the edge has no single crossing, and dividing by den would blow
            // up.
            if (std::abs(den) < 1e-12) continue;
            double wx = p.x() - c.x(), wy = p.y() - c.y();
            double tr = (wx * ey - wy * ex) / den;   // along the ray
            double ts = (wx * dy - wy * dx) / den;   // along the edge
            // A negative tr lies behind the centre. The small slack on ts keeps a ray through a
            // shared vertex from slipping between two edges by rounding. Keeping the largest tr
            // means that in a concave outline the outermost crossing sets the radius.
            if (tr >= 0 && ts >= -1e-9 && ts <= 1 + 1e-9 && tr > best) {
                best = tr;
                // The edge's colour runs linearly from one vertex to the next; ts is clamped
                // because the slack above lets it fall just outside 0 to 1.
                bc = Lerp(bd.colours[i], bd.colours[(i + 1) % n], std::clamp(ts, 0.0, 1.0));
            }
        }
        radius[static_cast<size_t>(k)] = static_cast<float>(best);
        colour[static_cast<size_t>(k)] = bc;
    }
    // The two focus scales are reduced to one by averaging and then limited to 0 to 1.
    // GdipSetPathGradientFocusScales stores whatever it is given, so this is where the range is
    // enforced.
    double focus = std::max(0.0, std::min(1.0, (b.focusX + b.focusY) / 2.0));
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The added 0.5 measures from the pixel's middle, relative to the centre point.
        double py = area.y() + y + 0.5 - c.y();
        for (int x = 0; x < area.width(); ++x) {
            double px = area.x() + x + 0.5 - c.x();
            double dist = std::sqrt(px * px + py * py);
            double a = std::atan2(py, px);
            // atan2 answers between -pi and pi, while the rays are numbered from 0 to a full turn,
            // so negative angles move up by one turn.
            if (a < 0) a += 2 * M_PI;
            double fk = a / (2 * M_PI) * kRays;
            // The modulo guards against an angle that rounds up to a full turn, and it makes the
            // last ray's neighbour ray 0, so the table has no seam.
            int k0 = static_cast<int>(fk) % kRays, k1 = (k0 + 1) % kRays;
            double w = fk - std::floor(fk);
            // The radius is interpolated between the two rays around the pixel, but the colour is
            // taken from the nearer one. At fk = 10.3 the radius is 0.7 of ray 10 plus 0.3 of ray
            // 11, and the colour is that of ray 10.
            double r = radius[static_cast<size_t>(k0)] * (1 - w) + radius[static_cast<size_t>(k1)] * w;
            ARGB sc = w < 0.5 ? colour[static_cast<size_t>(k0)] : colour[static_cast<size_t>(k1)];
            double s;
            // A radius of zero means that no crossing was found in this direction; the pixel then
            // counts as lying on the boundary, which also avoids dividing by zero. Pixels beyond
            // the boundary are held at 1 and take the surround colour.
            if (r <= 0)
                s = 1;
            else
                s = std::min(1.0, dist / r);
            // a focus scale keeps the centre colour over that share of the way
            if (focus > 0) s = s <= focus ? 0 : (s - focus) / (1 - focus);
            // With a focus of 0.5, a pixel at s = 0.75 is rescaled to 0.5. A focus of 1 cannot
            // divide by zero, because s never exceeds 1 and so takes the first branch.
            double pos = 1.0 - s;  // 0 on the boundary, 1 at the centre
            line[x] = Premul(GradientColour(b, sc, b.centerColor, pos));
        }
    }
    return img;
}

}  // namespace

// Builds the brush in the painter's own coordinates, where p1, p2 and xform are given. The
// painter's transform is used by the hatch case alone.
QBrush MakeQBrush(const BrushState& b, const QTransform& painterTransform)
{
    switch (b.type) {
    case BrushTypeSolidColor:
        return QBrush(ToQColor(b.color));
    case BrushTypeHatchFill: {
        QBrush br(HatchImage(b.hatch, b.fore, b.back));
        // Qt applies the painter's transform to brushes as well, and the inverse cancels it, so
        // one tile cell covers one device pixel at any zoom. A transform that cannot be inverted
        // yields the identity from Qt.
        br.setTransform(painterTransform.inverted());  // hatches stay on the device's grid
        return br;
    }
    case BrushTypeTextureFill: {
        QBrush br(b.image);
        br.setTransform(b.xform);
        return br;
    }
    case BrushTypeLinearGradient: {
        QLinearGradient lg(b.p1, b.p2);
        lg.setStops(Stops(b));
        // Clamp holds the end colours beyond the line, and tile starts the gradient again. The
        // remaining wrap modes, flips included, mirror it.
        lg.setSpread(b.wrap == WrapModeClamp ? QGradient::PadSpread
                     : b.wrap == WrapModeTile ? QGradient::RepeatSpread
                                              : QGradient::ReflectSpread);
        QBrush br(lg);
        br.setTransform(b.xform);
        return br;
    }
    case BrushTypePathGradient:
        return QBrush(ToQColor(b.centerColor));  // only for pens; fills render it exactly
    }
    return QBrush();
}

// Most brushes go straight to Qt. A path gradient is first rendered into an image for just the
// device pixels it may touch, and the shape is then filled with that image as a texture.
void FillWithBrush(GpGraphics* g, QPainter* p, const QPainterPath& worldPath, const BrushState& b)
{
    (void)g;
    if (b.type != BrushTypePathGradient) {
        p->fillPath(worldPath, MakeQBrush(b, p->transform()));
        return;
    }
    QTransform t = p->transform();
    QPainterPath dev = t.map(worldPath);
    // Limits the rendering to where the shape and the gradient's path overlap, since the cost
    // grows with the number of pixels.
    QRectF box = dev.boundingRect().intersected(t.map(b.path).boundingRect());
    QRect area = box.toAlignedRect().adjusted(-1, -1, 1, 1);
    // A shape may reach far outside the surface; without this bound the image would grow with the
    // shape's size.
    if (p->device()) area &= QRect(0, 0, p->device()->width(), p->device()->height());
    if (p->hasClipping()) area &= p->clipBoundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (area.isEmpty()) return;
    QImage img = RenderPathGradient(b, t, area);
    QBrush br(img);
    br.setTransform(QTransform::fromTranslate(area.x(), area.y()));
    p->save();
    // dev already holds device coordinates, so the painter's transform has to be dropped or it
    // would be applied twice. The save and restore around it hand the painter back as it was.
    p->setTransform(QTransform());
    p->fillPath(dev, br);
    p->restore();
}

// Turns a pen into a QPen in world units and strokes the path under the painter's current
// transform. The caller says through closed whether the path has an inside, which matters for
// inset pens.
void StrokeWithPen(GpGraphics* g, QPainter* p, const QPainterPath& worldPath, const GpPen& pen, bool closed)
{
    double w = pen.width;
    // Widths in units such as points or millimetres are converted to pixels and then divided by
    // the page's own unit and scale, because the painter's transform will apply those again.
    // World, pixel and display widths are used as given.
    if (pen.unit != UnitWorld && pen.unit != UnitPixel && pen.unit != UnitDisplay)
        w = w * g->PagePixelsPerUnit(pen.unit) / g->PagePixelsPerUnit(g->pageUnit) / g->pageScale;
    QTransform t = p->transform();
    // The square root of the area factor serves as an average scale: 1 for a pure rotation, 4 for
    // scales of 2 and 8.
    double scale = std::sqrt(std::abs(t.determinant()));
    QBrush brush = pen.brush ? MakeQBrush(*pen.brush, t) : QBrush(ToQColor(pen.color));
    QPen qp(brush, w);
    // A width of 0.5 under a scale of 1 covers half a pixel and becomes a one-pixel hairline;
    // under a scale of 3 it covers 1.5 pixels and keeps its width.
    if (w <= 0 || w * scale < 1.0) {
        qp.setWidth(0);  // the platform never draws thinner than a pixel
        qp.setCosmetic(true);
    }
    // A QPen has one cap style for the whole stroke, taken here from endCap. The square and round
    // anchors become plain caps, and the others end up flat.
    switch (pen.endCap) {
    case LineCapSquare:
    case LineCapSquareAnchor:
        qp.setCapStyle(Qt::SquareCap);
        break;
    case LineCapRound:
    case LineCapRoundAnchor:
        qp.setCapStyle(Qt::RoundCap);
        break;
    default:
        qp.setCapStyle(Qt::FlatCap);
        break;
    }
    switch (pen.join) {
    case LineJoinBevel:
        qp.setJoinStyle(Qt::BevelJoin);
        break;
    case LineJoinRound:
        qp.setJoinStyle(Qt::RoundJoin);
        break;
    default:
        qp.setJoinStyle(Qt::MiterJoin);
        qp.setMiterLimit(pen.miterLimit);
        break;
    }
    // Dash and gap lengths alternate and are counted in pen widths, as Qt expects. A list left
    // empty means a solid line, which is also the result of a custom style with no array set.
    QVector<qreal> d;
    switch (pen.dash) {
    case DashStyleDash:
        d = {3, 1};
        break;
    case DashStyleDot:
        d = {1, 1};
        break;
    case DashStyleDashDot:
        d = {3, 1, 1, 1};
        break;
    case DashStyleDashDotDot:
        d = {3, 1, 1, 1, 1, 1};
        break;
    case DashStyleCustom:
        // Qt requires positive entries and an even number of them, so tiny values are raised to
        // 0.01 and an odd list repeats its last entry: {2, 1, 3} becomes {2, 1, 3, 3}.
        for (REAL v : pen.dashes) d.push_back(std::max<qreal>(v, 0.01));
        if (d.size() % 2) d.push_back(d.back());
        break;
    default:
        break;
    }
    if (!d.isEmpty()) {
        qp.setDashPattern(d);
        qp.setDashOffset(pen.dashOffset);
    }
    // A width of 4 is stroked as 8, four on each side of the outline, and the clip removes the
    // outer four. An open path has no inside to clip to, and a hairline has no width to double, so
    // both take the ordinary stroke below.
    if (pen.align == PenAlignmentInset && closed && !qp.isCosmetic()) {
        // inside the shape: twice the width, clipped to the shape
        qp.setWidthF(w * 2);
        p->save();
        p->setClipPath(worldPath, Qt::IntersectClip);
        p->strokePath(worldPath, qp);
        p->restore();
        return;
    }
    p->strokePath(worldPath, qp);
}

// Creates the class that matches the state's type and copies the state into it. The create calls
// rely on that match when they static_cast the result to the specific brush class, so st.type must
// be set before calling. The caller owns the result.
GpBrush* NewBrush(const BrushState& st)
{
    // Both pointers refer to the same new object, seen through its two separate base classes: impl
    // to store the state, out to return the handle.
    BrushImpl* impl = nullptr;
    GpBrush* out = nullptr;
    switch (st.type) {
    case BrushTypeSolidColor: {
        auto* b = new SolidImpl;
        impl = b;
        out = b;
        break;
    }
    case BrushTypeHatchFill: {
        auto* b = new HatchImpl;
        impl = b;
        out = b;
        break;
    }
    case BrushTypeTextureFill: {
        auto* b = new TextureImpl;
        impl = b;
        out = b;
        break;
    }
    case BrushTypePathGradient: {
        auto* b = new PathGradientImpl;
        impl = b;
        out = b;
        break;
    }
    case BrushTypeLinearGradient: {
        auto* b = new LineImpl;
        impl = b;
        out = b;
        break;
    }
    }
    impl->st = st;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Brush interface

Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush)
{
    if (!brush) return InvalidParameter;
    // The default state is already a solid brush, so the type needs no setting here.
    BrushState st;
    st.color = color;
    *brush = static_cast<GpSolidFill*>(NewBrush(st));
    return Ok;
}

Status GdipSetSolidFillColor(GpSolidFill* brush, ARGB color)
{
    BrushImpl* b = Impl(brush);
    if (!b) return InvalidParameter;
    b->st.color = color;
    return Ok;
}

Status GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color)
{
    BrushImpl* b = Impl(brush);
    if (!b || !color) return InvalidParameter;
    *color = b->st.color;
    return Ok;
}

Status GdipCreateHatchBrush(HatchStyle style, ARGB fore, ARGB back, GpHatch** brush)
{
    if (!brush || style < HatchStyleHorizontal || style >= HatchStyleTotal) return InvalidParameter;
    BrushState st;
    st.type = BrushTypeHatchFill;
    st.hatch = style;
    st.fore = fore;
    st.back = back;
    *brush = static_cast<GpHatch*>(NewBrush(st));
    return Ok;
}

Status GdipCreateTexture(GpImage* image, WrapMode wrap, GpTexture** brush)
{
    ImageImpl* im = Impl(image);
    if (!im || !brush) return InvalidParameter;
    BrushState st;
    st.type = BrushTypeTextureFill;
    // A deep copy, so later drawing into the source image, or deleting it, does not change the
    // brush.
    st.image = im->img.copy();
    st.wrap = wrap;
    *brush = static_cast<GpTexture*>(NewBrush(st));
    return Ok;
}

static Status NewLine(const QPointF& p1, const QPointF& p2, const QTransform& xform, const RectF& rect, ARGB c1, ARGB c2,
                      WrapMode wrap, GpLineGradient** brush)
{
    if (!brush) return InvalidParameter;
    BrushState st;
    st.type = BrushTypeLinearGradient;
    st.p1 = p1;
    st.p2 = p2;
    st.xform = xform;
    st.rect = rect;
    st.c1 = c1;
    st.c2 = c2;
    st.wrap = wrap;
    *brush = static_cast<GpLineGradient*>(NewBrush(st));
    return Ok;
}

Status GdipCreateLineBrush(const PointF* p1, const PointF* p2, ARGB c1, ARGB c2, WrapMode wrap, GpLineGradient** brush)
{
    if (!p1 || !p2) return InvalidParameter;
    if (p1->X == p2->X && p1->Y == p2->Y) return OutOfMemory;  // as the platform answers a degenerate line
    RectF r{std::min(p1->X, p2->X), std::min(p1->Y, p2->Y), std::abs(p2->X - p1->X), std::abs(p2->Y - p1->Y)};
    return NewLine(QPointF(p1->X, p1->Y), QPointF(p2->X, p2->Y), QTransform(), r, c1, c2, wrap, brush);
}

Status GdipCreateLineBrushI(const Point* p1, const Point* p2, ARGB c1, ARGB c2, WrapMode wrap, GpLineGradient** brush)
{
    if (!p1 || !p2) return InvalidParameter;
    PointF a{static_cast<REAL>(p1->X), static_cast<REAL>(p1->Y)}, b{static_cast<REAL>(p2->X), static_cast<REAL>(p2->Y)};
    return GdipCreateLineBrush(&a, &b, c1, c2, wrap, brush);
}

Status GdipCreateLineBrushFromRectWithAngle(const RectF* rect, ARGB c1, ARGB c2, REAL angle, BOOL scalable, WrapMode wrap,
                                            GpLineGradient** brush)
{
    // A rectangle without width or height gives the gradient no extent and is refused, as is a
    // null one. Both get OutOfMemory, while the integer variant answers InvalidParameter for null
    // before it gets here.
    if (!rect || rect->Width == 0 || rect->Height == 0) return OutOfMemory;
    double a = angle * M_PI / 180.0;
    double dx = std::cos(a), dy = std::sin(a);  // clockwise from the x axis on a y-down device
    if (scalable) {
        // the angle holds in the unit square, which is then stretched over the rectangle
        double half = (std::abs(dx) + std::abs(dy)) / 2;
        QPointF c(0.5, 0.5);
        // Maps the unit square onto the rectangle. At 45 degrees half is about 0.707, so the line
        // runs from (0, 0) to (1, 1) in the square, and on a 100 by 50 rectangle from its top left
        // corner to its bottom right one.
        QTransform x = QTransform::fromScale(rect->Width, rect->Height) * QTransform::fromTranslate(rect->X, rect->Y);
        return NewLine(c - QPointF(dx, dy) * half, c + QPointF(dx, dy) * half, x, *rect, c1, c2, wrap, brush);
    }
    // Half the rectangle's extent along the gradient's direction, so that the outermost corners
    // fall exactly on the start and end colours. For 100 by 50 at 45 degrees it is about 53.03,
    // and with the rectangle at the origin the line runs from (12.5, -12.5) to (87.5, 62.5).
    double half = (std::abs(rect->Width * dx) + std::abs(rect->Height * dy)) / 2;
    QPointF c(rect->X + rect->Width / 2.0, rect->Y + rect->Height / 2.0);
    return NewLine(c - QPointF(dx, dy) * half, c + QPointF(dx, dy) * half, QTransform(), *rect, c1, c2, wrap, brush);
}

Status GdipCreateLineBrushFromRectWithAngleI(const Rect* rect, ARGB c1, ARGB c2, REAL angle, BOOL scalable, WrapMode wrap,
                                             GpLineGradient** brush)
{
    if (!rect) return InvalidParameter;
    RectF r{static_cast<REAL>(rect->X), static_cast<REAL>(rect->Y), static_cast<REAL>(rect->Width), static_cast<REAL>(rect->Height)};
    return GdipCreateLineBrushFromRectWithAngle(&r, c1, c2, angle, scalable, wrap, brush);
}

Status GdipCreateLineBrushFromRect(const RectF* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                   GpLineGradient** brush)
{
    // Indexed by the mode itself, so the order must follow the enumeration; the range check below
    // has to come before the lookup. Passing TRUE for scalable makes the diagonal modes run from
    // corner to corner on any rectangle.
    static const REAL angles[] = {0, 90, 45, 135};
    if (mode < LinearGradientModeHorizontal || mode > LinearGradientModeBackwardDiagonal) return InvalidParameter;
    return GdipCreateLineBrushFromRectWithAngle(rect, c1, c2, angles[mode], TRUE, wrap, brush);
}

Status GdipCreateLineBrushFromRectI(const Rect* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                    GpLineGradient** brush)
{
    if (!rect) return InvalidParameter;
    RectF r{static_cast<REAL>(rect->X), static_cast<REAL>(rect->Y), static_cast<REAL>(rect->Width), static_cast<REAL>(rect->Height)};
    return GdipCreateLineBrushFromRect(&r, c1, c2, mode, wrap, brush);
}

// Gives the brush's state only if the brush is of the wanted kind, and null otherwise. The blend
// helpers below take that null and answer InvalidParameter, so the callers can pass the result on
// unchecked.
static BrushImpl* Gradient(GpBrush* brush, BrushType type)
{
    BrushImpl* b = Impl(brush);
    return b && b->st.type == type ? b : nullptr;
}

static Status SetBlend(BrushImpl* b, const REAL* factors, const REAL* positions, INT count)
{
    if (!b || !factors || !positions || count < 2) return InvalidParameter;
    // The ends must be exactly 0 and 1, so that each position from 0 to 1 has an entry on both
    // sides. The order of the positions in between is left to the caller.
    if (positions[0] != 0.0f || positions[count - 1] != 1.0f) return InvalidParameter;
    b->st.factors.assign(factors, factors + count);
    b->st.positions.assign(positions, positions + count);
    // Presets have to go, because GradientColour would prefer them and the new factors would have
    // no effect.
    b->st.presetColors.clear();
    b->st.presetPositions.clear();
    return Ok;
}

static Status SetPreset(BrushImpl* b, const ARGB* colors, const REAL* positions, INT count)
{
    if (!b || !colors || !positions || count < 2) return InvalidParameter;
    if (positions[0] != 0.0f || positions[count - 1] != 1.0f) return InvalidParameter;
    b->st.presetColors.assign(colors, colors + count);
    b->st.presetPositions.assign(positions, positions + count);
    b->st.factors.clear();
    b->st.positions.clear();
    return Ok;
}

// A triangular blend: 0 at both ends, scale at the focus.
static Status SetTriangle(BrushImpl* b, REAL focus, REAL scale)
{
    if (!b || focus < 0 || focus > 1 || scale < 0 || scale > 1) return InvalidParameter;
    std::vector<REAL> f, p;
    // A focus on either end leaves one slope, so two entries are enough and no two positions
    // coincide. In between, a focus of 0.25 with scale 0.8 gives factors {0, 0.8, 0} at {0, 0.25,
    // 1}.
    if (focus <= 0) {
        f = {scale, 0};
        p = {0, 1};
    } else if (focus >= 1) {
        f = {0, scale};
        p = {0, 1};
    } else {
        f = {0, scale, 0};
        p = {0, focus, 1};
    }
    return SetBlend(b, f.data(), p.data(), static_cast<INT>(f.size()));
}

// A bell-shaped blend about the focus, sampled.
static Status SetSigma(BrushImpl* b, REAL focus, REAL scale)
{
    if (!b || focus < 0 || focus > 1 || scale < 0 || scale > 1) return InvalidParameter;
    std::vector<REAL> f, p;
    constexpr int n = 33;
    // The cumulative normal curve over two standard deviations to each side of the middle. It runs
    // from about 0.023 to 0.977, which is why the values are shifted by lo and divided by hi - lo
    // to reach exactly 0 and 1.
    auto bell = [](double x) { return 0.5 * (1 + std::erf((x - 0.5) * 4.0 / std::sqrt(2.0))); };
    double lo = bell(0), hi = bell(1);
    // Takes 33 samples, 1/32 apart. The curve rises from 0 at the start to scale at the focus and
    // then falls back to 0, each side squeezed into its own part of the range. With a focus of
    // 0.5, sample 16 is the peak.
    for (int i = 0; i < n; ++i) {
        double x = double(i) / (n - 1);
        double v;
        if (focus <= 0)
            v = 1 - (bell(x) - lo) / (hi - lo);
        else if (focus >= 1 || x <= focus)
            v = (bell(x / std::max(1e-9, double(focus))) - lo) / (hi - lo);
        else
            v = 1 - (bell((x - focus) / (1 - focus)) - lo) / (hi - lo);
        p.push_back(static_cast<REAL>(x));
        f.push_back(static_cast<REAL>(std::clamp(v, 0.0, 1.0) * scale));
    }
    // SetBlend compares the end positions exactly, so they are pinned here rather than left to
    // arithmetic.
    p.front() = 0;
    p.back() = 1;
    return SetBlend(b, f.data(), p.data(), n);
}

Status GdipSetLineBlend(GpLineGradient* brush, const REAL* f, const REAL* p, INT n)
{
    return SetBlend(Gradient(brush, BrushTypeLinearGradient), f, p, n);
}
Status GdipSetLinePresetBlend(GpLineGradient* brush, const ARGB* c, const REAL* p, INT n)
{
    return SetPreset(Gradient(brush, BrushTypeLinearGradient), c, p, n);
}
Status GdipSetLineLinearBlend(GpLineGradient* brush, REAL focus, REAL scale)
{
    return SetTriangle(Gradient(brush, BrushTypeLinearGradient), focus, scale);
}
Status GdipSetLineSigmaBlend(GpLineGradient* brush, REAL focus, REAL scale)
{
    return SetSigma(Gradient(brush, BrushTypeLinearGradient), focus, scale);
}
Status GdipSetLineWrapMode(GpLineGradient* brush, WrapMode wrap)
{
    BrushImpl* b = Gradient(brush, BrushTypeLinearGradient);
    if (!b) return InvalidParameter;
    b->st.wrap = wrap;
    return Ok;
}
Status GdipSetLineGammaCorrection(GpLineGradient* brush, BOOL)
{
    return Gradient(brush, BrushTypeLinearGradient) ? Ok : InvalidParameter;
}
Status GdipGetLineColors(GpLineGradient* brush, ARGB* colors)
{
    BrushImpl* b = Gradient(brush, BrushTypeLinearGradient);
    if (!b || !colors) return InvalidParameter;
    colors[0] = b->st.c1;
    colors[1] = b->st.c2;
    return Ok;
}

static Status NewPathGradient(const QPainterPath& path, const std::vector<QPointF>& points, bool polygonal,
                              GpPathGradient** brush)
{
    if (!brush) return InvalidParameter;
    if (points.size() < 2 && path.elementCount() < 3) return OutOfMemory;
    BrushState st;
    st.type = BrushTypePathGradient;
    st.path = path;
    st.points = points;
    st.polygonal = polygonal;
    // the centre defaults to the centroid of the path's points
    QPointF sum;
    for (const QPointF& p : points) sum += p;
    // A plain average of the points: the corners (0, 0), (4, 0), (4, 4) and (0, 4) give (2, 2).
    // Without points the middle of the bounding box is used, which also avoids dividing by zero.
    st.center = points.empty() ? path.boundingRect().center() : sum / static_cast<qreal>(points.size());
    st.centerColor = 0xFF000000;
    st.surround = {0xFFFFFFFF};
    st.wrap = WrapModeClamp;
    *brush = static_cast<GpPathGradient*>(NewBrush(st));
    return Ok;
}

Status GdipCreatePathGradient(const PointF* pts, INT n, WrapMode, GpPathGradient** brush)
{
    if (!pts || n < 2) return InvalidParameter;
    QPolygonF poly;
    std::vector<QPointF> points;
    for (INT i = 0; i < n; ++i) {
        poly << QPointF(pts[i].X, pts[i].Y);
        points.emplace_back(pts[i].X, pts[i].Y);
    }
    QPainterPath path;
    path.addPolygon(poly);
    // Closing the path adds the edge back to the start, while points keeps just the caller's
    // vertices, so surround colours still pair with them by index.
    path.closeSubpath();
    return NewPathGradient(path, points, true, brush);
}

Status GdipCreatePathGradientI(const Point* pts, INT n, WrapMode wrap, GpPathGradient** brush)
{
    if (!pts || n < 2) return InvalidParameter;
    std::vector<PointF> f;
    for (INT i = 0; i < n; ++i) f.push_back(PointF{static_cast<REAL>(pts[i].X), static_cast<REAL>(pts[i].Y)});
    return GdipCreatePathGradient(f.data(), n, wrap, brush);
}

Status GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush)
{
    if (!path) return InvalidParameter;
    std::vector<QPointF> points;
    bool polygonal = true;
    for (int i = 0; i < path->p.elementCount(); ++i) {
        const QPainterPath::Element& e = path->p.elementAt(i);
        // One curve is enough to send MakeBoundary to the flattened outline with its nearest-point
        // colours. The curve's control points are still added to points, so they count towards the
        // centre and the point count.
        if (e.isCurveTo() || e.type == QPainterPath::CurveToDataElement) polygonal = false;
        points.emplace_back(e.x, e.y);
    }
    // The points were collected before closing, so the closing edge adds none. Closing works on a
    // copy and leaves the caller's path as it was.
    QPainterPath closed = path->p;
    closed.closeSubpath();
    return NewPathGradient(closed, points, polygonal, brush);
}

Status GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB c)
{
    BrushImpl* b = Gradient(brush, BrushTypePathGradient);
    if (!b) return InvalidParameter;
    b->st.centerColor = c;
    return Ok;
}

Status GdipGetPathGradientCenterColor(GpPathGradient* brush, ARGB* c)
{
    BrushImpl* b = Gradient(brush, BrushTypePathGradient);
    if (!b || !c) return InvalidParameter;
    *c = b->st.centerColor;
    return Ok;
}

Status GdipSetPathGradientCenterPoint(GpPathGradient* brush, const PointF* p)
{
    BrushImpl* b = Gradient(brush, BrushTypePathGradient);
    if (!b || !p) return InvalidParameter;
    b->st.center = QPointF(p->X, p->Y);
    return Ok;
}

Status GdipSetPathGradientCenterPointI(GpPathGradient* brush, const Point* p)
{
    if (!p) return InvalidParameter;
    PointF f{static_cast<REAL>(p->X), static_cast<REAL>(p->Y)};
    return GdipSetPathGradientCenterPoint(brush, &f);
}

Status GdipGetPathGradientCenterPoint(GpPathGradient* brush, PointF* p)
{
    BrushImpl* b = Gradient(brush, BrushTypePathGradient);
    if (!b || !p) return InvalidParameter;
    *p = PointF{static_cast<REAL>(b->st.center.x()), static_cast<REAL>(b->st.center.y())};
    return Ok;
}

Status GdipGetPathGradientPointCount(GpPathGradient* brush, INT* count)
{
    BrushImpl* b = Gradient(brush, BrushTypePathGradient);
    if (!b || !count) return InvalidParameter;
    *count = static_cast<INT>(b->st.points.size());
    return Ok;
}

Status GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colors, INT* count)
{
    BrushImpl* b = Gradient(brush, BrushTypePathGradient);
    if (!b || !colors || !count || *count <= 0) return InvalidParameter;
    // There may be as many colours as points, and one is accepted in any case. Fewer are fine,
    // since MakeBoundary repeats the last.
    if (static_cast<size_t>(*count) > std::max<size_t>(1, b->st.points.size())) return InvalidParameter;
    b->st.surround.assign(colors, colors + *count);
    return Ok;
}

Status GdipGetPathGradientSurroundColorsWithCount(GpPathGradient* brush, ARGB* colors, INT* count)
{
    BrushImpl* b = Gradient(brush, BrushTypePathGradient);
    if (!b || !colors || !count) return InvalidParameter;
    // On entry count is the room in the caller's array; on return it is the number of colours
    // written, which may be smaller.
    INT n = std::min<INT>(*count, static_cast<INT>(b->st.surround.size()));
    for (INT i = 0; i < n; ++i) colors[i] = b->st.surround[static_cast<size_t>(i)];
    *count = n;
    return Ok;
}

Status GdipSetPathGradientBlend(GpPathGradient* brush, const REAL* f, const REAL* p, INT n)
{
    return SetBlend(Gradient(brush, BrushTypePathGradient), f, p, n);
}
Status GdipSetPathGradientPresetBlend(GpPathGradient* brush, const ARGB* c, const REAL* p, INT n)
{
    return SetPreset(Gradient(brush, BrushTypePathGradient), c, p, n);
}
Status GdipSetPathGradientLinearBlend(GpPathGradient* brush, REAL focus, REAL scale)
{
    return SetTriangle(Gradient(brush, BrushTypePathGradient), focus, scale);
}
Status GdipSetPathGradientSigmaBlend(GpPathGradient* brush, REAL focus, REAL scale)
{
    return SetSigma(Gradient(brush, BrushTypePathGradient), focus, scale);
}
Status GdipSetPathGradientFocusScales(GpPathGradient* brush, REAL x, REAL y)
{
    BrushImpl* b = Gradient(brush, BrushTypePathGradient);
    if (!b) return InvalidParameter;
    b->st.focusX = x;
    b->st.focusY = y;
    return Ok;
}
Status GdipSetPathGradientWrapMode(GpPathGradient* brush, WrapMode wrap)
{
    BrushImpl* b = Gradient(brush, BrushTypePathGradient);
    if (!b) return InvalidParameter;
    b->st.wrap = wrap;
    return Ok;
}

Status GdipCloneBrush(GpBrush* brush, GpBrush** clone)
{
    BrushImpl* b = Impl(brush);
    if (!b || !clone) return InvalidParameter;
    *clone = NewBrush(b->st);
    return Ok;
}

Status GdipDeleteBrush(GpBrush* brush)
{
    if (!brush) return InvalidParameter;
    delete brush;
    return Ok;
}

Status GdipGetBrushType(GpBrush* brush, BrushType* type)
{
    BrushImpl* b = Impl(brush);
    if (!b || !type) return InvalidParameter;
    *type = b->st.type;
    return Ok;
}

// ---------------------------------------------------------------------------------------------
// Pens

Status GdipCreatePen1(ARGB color, REAL width, Unit unit, GpPen** pen)
{
    if (!pen || width < 0) return InvalidParameter;
    auto* p = new GpPen;
    p->color = color;
    p->width = width;
    p->unit = unit;
    *pen = p;
    return Ok;
}

Status GdipCreatePen2(GpBrush* brush, REAL width, Unit unit, GpPen** pen)
{
    // The pen takes its own copy of the brush's state, so the brush may be changed or deleted
    // afterwards without affecting the pen. A solid brush is reduced to its colour, and the pen's
    // brush pointer stays null.
    BrushImpl* b = Impl(brush);
    if (!b || !pen || width < 0) return InvalidParameter;
    auto* p = new GpPen;
    p->width = width;
    p->unit = unit;
    p->color = b->st.type == BrushTypeSolidColor ? b->st.color : RecColour(b->st);
    if (b->st.type != BrushTypeSolidColor) p->brush = std::make_unique<BrushState>(b->st);
    *pen = p;
    return Ok;
}

Status GdipClonePen(GpPen* pen, GpPen** clone)
{
    if (!pen || !clone) return InvalidParameter;
    // GpPen cannot be copied as a whole because it owns its brush through a unique_ptr, so each
    // field is copied by hand. A field added to GpPen must be added here too, or clones will
    // silently carry its default.
    auto* p = new GpPen;
    p->color = pen->color;
    p->width = pen->width;
    p->unit = pen->unit;
    p->dash = pen->dash;
    p->dashes = pen->dashes;
    p->dashOffset = pen->dashOffset;
    p->align = pen->align;
    p->startCap = pen->startCap;
    p->endCap = pen->endCap;
    p->dashCap = pen->dashCap;
    p->join = pen->join;
    p->miterLimit = pen->miterLimit;
    if (pen->brush) p->brush = std::make_unique<BrushState>(*pen->brush);
    *clone = p;
    return Ok;
}

Status GdipDeletePen(GpPen* pen)
{
    if (!pen) return InvalidParameter;
    delete pen;
    return Ok;
}

Status GdipSetPenWidth(GpPen* pen, REAL w)
{
    if (!pen || w < 0) return InvalidParameter;
    pen->width = w;
    return Ok;
}
Status GdipGetPenWidth(GpPen* pen, REAL* w)
{
    if (!pen || !w) return InvalidParameter;
    *w = pen->width;
    return Ok;
}
Status GdipSetPenColor(GpPen* pen, ARGB c)
{
    if (!pen) return InvalidParameter;
    pen->color = c;
    // StrokeWithPen prefers the brush over the colour, so an old gradient or hatch would hide the
    // new colour if it stayed.
    pen->brush.reset();
    return Ok;
}
Status GdipGetPenColor(GpPen* pen, ARGB* c)
{
    if (!pen || !c) return InvalidParameter;
    *c = pen->color;
    return Ok;
}
Status GdipSetPenBrushFill(GpPen* pen, GpBrush* brush)
{
    BrushImpl* b = Impl(brush);
    if (!pen || !b) return InvalidParameter;
    // The same split as in GdipCreatePen2: a solid brush becomes a plain colour, and other kinds
    // are stored as a copy of their state.
    if (b->st.type == BrushTypeSolidColor) {
        pen->color = b->st.color;
        pen->brush.reset();
    } else {
        pen->brush = std::make_unique<BrushState>(b->st);
    }
    return Ok;
}
Status GdipSetPenDashStyle(GpPen* pen, DashStyle s)
{
    if (!pen || s < DashStyleSolid || s > DashStyleCustom) return InvalidParameter;
    // Array entries set earlier stay in the pen, so switching back to the custom style uses them
    // again.
    pen->dash = s;
    return Ok;
}
Status GdipGetPenDashStyle(GpPen* pen, DashStyle* s)
{
    if (!pen || !s) return InvalidParameter;
    *s = pen->dash;
    return Ok;
}
Status GdipSetPenDashArray(GpPen* pen, const REAL* d, INT n)
{
    if (!pen || !d || n <= 0) return InvalidParameter;
    // All entries are checked before anything is stored, so a refused array leaves the pen's
    // pattern and style untouched. Storing a valid one also switches the pen to the custom style,
    // without which the array would not be read.
    for (INT i = 0; i < n; ++i)
        if (d[i] <= 0) return InvalidParameter;
    pen->dashes.assign(d, d + n);
    pen->dash = DashStyleCustom;
    return Ok;
}
Status GdipSetPenDashOffset(GpPen* pen, REAL off)
{
    if (!pen) return InvalidParameter;
    pen->dashOffset = off;
    return Ok;
}
Status GdipSetPenDashCap197819(GpPen* pen, DashCap cap)
{
    if (!pen) return InvalidParameter;
    pen->dashCap = cap;
    return Ok;
}
Status GdipSetPenAlignment(GpPen* pen, PenAlignment a)
{
    // Other alignments are refused instead of being mapped to the nearest one. Inset takes effect
    // on closed shapes whose pen is wider than a hairline; elsewhere StrokeWithPen centres the
    // line.
    if (!pen || (a != PenAlignmentCenter && a != PenAlignmentInset)) return InvalidParameter;
    pen->align = a;
    return Ok;
}
Status GdipGetPenAlignment(GpPen* pen, PenAlignment* a)
{
    if (!pen || !a) return InvalidParameter;
    *a = pen->align;
    return Ok;
}
Status GdipSetPenStartCap(GpPen* pen, LineCap c)
{
    if (!pen) return InvalidParameter;
    pen->startCap = c;
    return Ok;
}
Status GdipSetPenEndCap(GpPen* pen, LineCap c)
{
    if (!pen) return InvalidParameter;
    pen->endCap = c;
    return Ok;
}
Status GdipSetPenLineCap197819(GpPen* pen, LineCap start, LineCap end, DashCap dash)
{
    if (!pen) return InvalidParameter;
    pen->startCap = start;
    pen->endCap = end;
    pen->dashCap = dash;
    return Ok;
}
Status GdipSetPenLineJoin(GpPen* pen, LineJoin j)
{
    if (!pen) return InvalidParameter;
    pen->join = j;
    return Ok;
}
Status GdipSetPenMiterLimit(GpPen* pen, REAL limit)
{
    if (!pen) return InvalidParameter;
    pen->miterLimit = limit;
    return Ok;
}

}  // namespace Gdiplus

// Playing enhanced metafiles into any device context. The player keeps the picture's own
// mapping (mapping mode, window, viewport, world transform) and hands every call to the target
// in the target's logical units, with the picture's frame mapped onto the given rectangle.
#include "platform/gdi/metafile_internal.h"
#include "platform/gdi/qt_bridge.h"

#include <QRawFont>

#include <cmath>
#include <map>
#include <unordered_map>

using namespace gdi_impl;
using namespace gdi_meta;

// Walks the record chain from the header to the end record before anything is played, so the loop
// in Play can step by record length without checks of its own. Each length must be at least 8, a
// multiple of 4 and within what is left, which also makes the walk end. Data that runs out without
// an end record, or an end record that does not finish exactly at the stated total, is refused.
bool GdiCheckEnhMetaFile(const BYTE* data, size_t size)
{
    if (!data || size < 88) return false;
    Reader r(data, size);
    uint32_t hs = r.u32(4), total = r.u32(48);
    if (r.u32(0) != EMR_HEADER || r.u32(40) != ENHMETA_SIGNATURE) return false;
    if (hs < 88 || hs % 4 || total > size || total < hs + 20) return false;
    uint32_t nd = r.u32(60), od = r.u32(64);
    // The description text is optional. When present it must start past the fixed 88 bytes, and
    // its UTF-16 units, two bytes each, must fit before the header's end: with hs 108 and od 88,
    // up to 10 units pass.
    if (nd && (od < 88 || od > hs || size_t(nd) * 2 > hs - od)) return false;
    size_t off = hs;
    while (off < total) {
        uint32_t type = r.u32(off), n = r.u32(off + 4);
        if (n < 8 || n % 4 || n > total - off) return false;
        if (type == EMR_EOF) return off + n == total;
        off += n;
    }
    return false;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// a * b / c rounded half away from zero, as the drawing layer maps
long long MapMul(long long a, long long b, long long c)
{
    if (c == 0) return 0;
    long long nn = static_cast<long long>(a) * b;
    // Example: 5 * 1 / 2 gives q 2 and rr 1; twice 1 reaches 2, so q becomes 3. With -5 the
    // division truncates to -2 and the step goes down to -3.
    long long q = nn / c, rr = nn % c;
    if (rr != 0 && 2 * (rr < 0 ? -rr : rr) >= (c < 0 ? -c : c)) q += ((nn < 0) != (c < 0)) ? -1 : 1;
    return q;
}

// The part of the picture's state that the target does not hold for it. A save record copies it
// whole and a restore puts it back, so a value that must follow those two belongs here.
struct MapState
{
    int mode = MM_TEXT;
    // Window origin, then viewport origin; the next line holds the extents the same way. The ratio
    // vex / wex is the scale, so window extents must stay non-zero, and the record handlers ignore
    // requests that would make them zero.
    double wox = 0, woy = 0, vox = 0, voy = 0;
    double wex = 1, wey = 1, vex = 1, vey = 1;
    XFormD world;
    // -1 means that nothing of that kind has been selected. A stock value turns negative when
    // stored as int, but it cannot be -1, because its index part would then be out of the range
    // SelectIndex accepts.
    int selPen = -1, selBrush = -1, selFont = -1;  // table index, or stock | flag
};

// A slot of the picture's object table. It holds a description, not a target object, because
// widths and heights depend on the mapping at the time of selection; Realise makes the real object
// from it.
struct Entry
{
    enum Kind { None, Pen, ExtPen, Brush, Pattern, Font } kind = None;
    LOGPEN pen{};
    DWORD extStyle = 0, extWidth = 0;
    std::vector<DWORD> user;
    LOGBRUSH brush{};
    QImage pattern;
    bool mono = false;
    LOGFONTW font{};
};

// Coordinates from a picture stay inside what the drawing layer takes.
LONG Clamp(long long v) { return static_cast<LONG>(std::clamp<long long>(v, -(1LL << 27), 1LL << 27)); }
// Clamps to plus or minus 134217728, then rounds half away from zero. Infinity and NaN become 0,
// as llround has no defined result for them.
LONG ClampD(double v)
{
    if (!std::isfinite(v)) return 0;
    return static_cast<LONG>(std::llround(std::clamp(v, -double(1 << 27), double(1 << 27))));
}
// The first operand is widened, so a sum past the 32 bit range is clamped rather than wrapped.
LONG Add(LONG a, LONG b) { return Clamp(static_cast<long long>(a) + b); }

// Plays one picture: Play sets up the frame mapping, and Record carries out one record at a time.
// Points go from picture logical to picture device to target logical units; m drives the first
// step, and sx, sy, ox and oy the second. Colours, drawing modes and text alignment are kept by
// the target itself, so a save record has to save both sides.
class EmfPlayer
{
public:
    EmfPlayer(HDC t, const BYTE* d, size_t n, const RECT& dest) : t(t), all(d, n), dest(dest) {}
    bool Play();

private:
    HDC t;
    Reader all;
    RECT dest;
    // On both axes, target = device * scale + offset. Play sets these once, before the first
    // record.
    double sx = 1, sy = 1, ox = 0, oy = 0;  // picture device -> target logical
    // True when both scales are 1 and both offsets are whole, which lets Map use integer
    // arithmetic.
    bool unit = true;
    MapState m;
    // One entry per save level the picture has open, in step with the levels SaveDC made on the
    // target.
    std::vector<MapState> stack;
    std::vector<Entry> table;
    // Owned by the player. A slot is null before the first selection and after a stock object is
    // chosen. An old object is deleted once its successor is selected, the last ones at the end of
    // Play.
    HGDIOBJ realised[3] = {nullptr, nullptr, nullptr};  // pen, brush, font made for the target
    // The clip the target had when play began, in device units. SelectClip cuts the picture's own
    // regions down to it.
    HRGN baseClip = nullptr;
    bool hasBaseClip = false;
    // path under construction, in target logical units
    bool inPath = false;
    QPainterPath path;
    // True from the end of a path bracket until the path is drawn, used as a clip or dropped.
    // Fill, stroke and path clip records act only in this state.
    bool havePath = false;
    // Kept unmapped, so that a record starting from it is mapped with the mapping then in force,
    // not with the one at the time of the move.
    POINT cur{};  // current position, picture logical

    // ---- mapping
    void FixIso()
    {
        // Isotropic mapping needs the same scale on both axes, so the viewport extent with the
        // larger scale is shrunk and the signs are kept. With window 100 by 100 and viewport 200
        // by -100 the scales are 2 and 1, so the viewport becomes 100 by -100.
        if (m.mode != MM_ISOTROPIC) return;
        double kx = std::fabs(m.vex / m.wex), ky = std::fabs(m.vey / m.wey);
        double k = std::min(kx, ky);
        m.vex = std::copysign(std::fabs(m.wex) * k, m.vex);
        m.vey = std::copysign(std::fabs(m.wey) * k, m.vey);
    }
    // Uses refDpiX and refDpiY, so Play must have read the header first. A mode out of range
    // leaves the mapping as it was, and the origins are not touched.
    void SetMode(int mode)
    {
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
        int old = m.mode;
        m.mode = mode;
        // metric modes: logical units per inch over the reference's pixels per inch
        double dx = refDpiX, dy = refDpiY;
        switch (mode) {
        case MM_TEXT: m.wex = m.wey = m.vex = m.vey = 1; break;
        // An inch has 254 tenths of a millimetre, so at 96 pixels per inch a length of 254 maps to
        // 96 pixels. The negative y extent makes y grow upwards, as in the other metric modes.
        case MM_LOMETRIC: m.wex = 254; m.wey = 254; m.vex = dx; m.vey = -dy; break;
        case MM_HIMETRIC: m.wex = 2540; m.wey = 2540; m.vex = dx; m.vey = -dy; break;
        case MM_LOENGLISH: m.wex = 100; m.wey = 100; m.vex = dx; m.vey = -dy; break;
        case MM_HIENGLISH: m.wex = 1000; m.wey = 1000; m.vex = dx; m.vey = -dy; break;
        case MM_TWIPS: m.wex = 1440; m.wey = 1440; m.vex = dx; m.vey = -dy; break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC && old != MM_TEXT) break;  // keeps the extents
            if (old == MM_TEXT) m.wex = m.wey = m.vex = m.vey = 1;
            break;
        }
        // Has an effect in isotropic mode alone: extents taken over from a metric mode can differ
        // in scale when the reference device has unequal resolutions.
        FixIso();
    }
    // picture logical -> picture device (double)
    void ToDev(double x, double y, double& dx, double& dy) const
    {
        // The world transform comes first, then window to viewport. Points are row vectors, so m21
        // carries the share of y in the new x.
        double wx = x * m.world.m11 + y * m.world.m21 + m.world.dx;
        double wy = x * m.world.m12 + y * m.world.m22 + m.world.dy;
        dx = (wx - m.wox) * m.vex / m.wex + m.vox;
        dy = (wy - m.woy) * m.vey / m.wey + m.voy;
    }
    // True when the mapping is window to viewport alone and in whole numbers, so MapMul can do it
    // exactly. Metric modes can fail here, as their viewport extents are pixels per inch and need
    // not be whole. The viewport origin needs no test because it comes from integer records.
    bool IntMapping() const
    {
        return m.world.m11 == 1 && m.world.m22 == 1 && m.world.m12 == 0 && m.world.m21 == 0 && m.world.dx == 0 &&
               m.world.dy == 0 && m.wex == std::round(m.wex) && m.vex == std::round(m.vex) && m.wey == std::round(m.wey) &&
               m.vey == std::round(m.vey) && m.wex != 0 && m.wey != 0 && m.wox == std::round(m.wox) &&
               m.woy == std::round(m.woy);
    }
    POINT Map(LONG x, LONG y) const
    {
        // The order of rounding matters: here the quotient is rounded before the viewport origin
        // is added. With window extent 2, viewport extent 1 and viewport origin 1, x = -1 gives -1
        // + 1 = 0, while the double path below rounds 0.5 to 1.
        if (unit && IntMapping()) {
            // the drawing layer's own rounding, so a picture played 1:1 lands on the same pixels
            long long px = MapMul(static_cast<long long>(x) - static_cast<long long>(m.wox), static_cast<long long>(m.vex),
                                  static_cast<long long>(m.wex)) + static_cast<long long>(m.vox);
            long long py = MapMul(static_cast<long long>(y) - static_cast<long long>(m.woy), static_cast<long long>(m.vey),
                                  static_cast<long long>(m.wey)) + static_cast<long long>(m.voy);
            return POINT{Clamp(px + static_cast<long long>(ox)), Clamp(py + static_cast<long long>(oy))};
        }
        double dx, dy;
        ToDev(x, y, dx, dy);
        return POINT{ClampD(dx * sx + ox), ClampD(dy * sy + oy)};
    }
    // Map without the rounding, for image corners, gradient vertices and the affine map, where
    // rounded points would skew the result.
    QPointF MapF(double x, double y) const
    {
        double dx, dy;
        ToDev(x, y, dx, dy);
        return QPointF(dx * sx + ox, dy * sy + oy);
    }
    // Clip regions are recorded in device units, so the picture's window, viewport and world
    // transform must not be applied to them again.
    POINT MapDev(LONG x, LONG y) const  // picture device -> target logical
    {
        return POINT{ClampD(x * sx + ox), ClampD(y * sy + oy)};
    }
    // A length has no origin, so just the scales apply; their signs are dropped and the sign of v
    // stays. The hypot is the length of the world's x unit vector, so a pure rotation does not
    // change a width. For v = 10, a viewport to window ratio of 2 and sx 0.5, the result is 10.
    double LenX(double v) const { return v * std::fabs(m.vex / m.wex) * std::hypot(m.world.m11, m.world.m12) * std::fabs(sx); }
    double LenY(double v) const { return v * std::fabs(m.vey / m.wey) * std::hypot(m.world.m21, m.world.m22) * std::fabs(sy); }
    // The corners may come out swapped when an axis is mirrored, so right can be below left.
    // Callers that need an upright box sort the edges themselves.
    RECT MapRect(const RECT& r) const
    {
        POINT a = Map(r.left, r.top), b = Map(r.right, r.bottom);
        return RECT{a.x, a.y, b.x, b.y};
    }
    // A world transform that turns or shears: boxes no longer stay boxes on the target.
    bool Turned() const { return m.world.m12 != 0 || m.world.m21 != 0; }
    // Picture logical -> target logical as one affine map.
    QTransform PictureToTarget() const
    {
        // The mapping is affine, so the images of the origin and of the two unit points fix it
        // fully.
        QPointF o = MapF(0, 0), x = MapF(1, 0), y = MapF(0, 1);
        return QTransform(x.x() - o.x(), x.y() - o.y(), y.x() - o.x(), y.y() - o.y(), o.x(), o.y());
    }
    // A shape given in picture logical units, drawn point by point through the whole mapping:
    // filled and outlined when closed, else outlined.
    void DrawMapped(const QPainterPath& logical, bool closed)
    {
        // The points of the subpaths lie one after another and counts tells how many belong to
        // each, the layout PolyPolygon takes. Curves have already become short lines in
        // toSubpathPolygons, so mapping the points is enough.
        std::vector<POINT> pts;
        std::vector<INT> counts;
        for (const QPolygonF& poly : logical.toSubpathPolygons()) {
            if (poly.size() < 2) continue;
            for (const QPointF& q : poly) {
                QPointF p = MapF(q.x(), q.y());
                pts.push_back(POINT{ClampD(p.x()), ClampD(p.y())});
            }
            counts.push_back(static_cast<INT>(poly.size()));
        }
        if (counts.empty()) return;
        // Inside a path bracket nothing is drawn. The figure joins the path, which is kept in
        // target logical units like these points.
        if (inPath) {
            size_t k = 0;
            for (INT c : counts) {
                for (INT i = 0; i < c; ++i, ++k) (i == 0 ? PathMoveTo(pts[k]) : PathLineTo(pts[k]));
                if (closed) path.closeSubpath();
            }
            return;
        }
        // One call for the whole set, so that the target's fill mode decides about overlapping
        // subpaths.
        if (closed) {
            PolyPolygon(t, pts.data(), counts.data(), static_cast<int>(counts.size()));
            return;
        }
        size_t at = 0;
        for (INT c : counts) {
            Polyline(t, pts.data() + at, c);
            at += static_cast<size_t>(c);
        }
    }
    // The parameter Qt's arcs take for the point where the ray from the box centre through p
    // meets the ellipse, counter-clockwise in degrees.
    static double ArcAngle(const QRectF& box, double px, double py)
    {
        double a = box.width() / 2, b = box.height() / 2;
        // The y difference is negated because y grows downwards while the angle runs
        // counter-clockwise.
        double th = std::atan2(-(py - box.center().y()), px - box.center().x());
        if (a <= 0 || b <= 0) return th * 180 / kPi;
        // Example: in a box 200 by 100, a is 100 and b is 50. A ray at 45 degrees gives atan2(2,
        // 1), about 63.4 degrees, and the ellipse point for that parameter is about (44.7, 44.7)
        // from the centre, which lies on the ray.
        return std::atan2(a * std::sin(th), b * std::cos(th)) * 180 / kPi;
    }
    // A bitmap placed on a picture logical rectangle under a turning transform.
    void DrawDibTurned(const DibRef& dib, const QRect& srcTopDown, const QRectF& dstLogical)
    {
        DC* d = AsDC(t);
        QPainter* p = d ? d->GdiPainter() : nullptr;
        if (!p) return;
        QImage img = QtDecodeDib(dib.info, dib.bits);
        if (img.isNull()) return;
        QRect sr = srcTopDown.normalized().intersected(img.rect());
        if (sr.isEmpty()) return;
        p->save();
        // In Qt the left factor applies first: picture logical to target logical, then to device.
        // The save and restore keep this transform out of later drawing.
        p->setTransform(PictureToTarget() * QtDCLogicalToDevice(t));
        p->drawImage(dstLogical, img, sr);
        p->restore();
    }

    // ---- objects
    Entry* At(uint32_t ih)
    {
        // Indexes come from the file, and null tells the caller to ignore the request. The pointer
        // stays good during play, as the table gets its size once in Play.
        if (ih >= table.size()) return nullptr;
        return &table[ih];
    }
    // Makes a target object from a description at the present scale. The caller owns the result;
    // null means that it could not be made.
    HGDIOBJ Realise(const Entry& e)
    {
        switch (e.kind) {
        case Entry::Pen: {
            LOGPEN lp = e.pen;
            // Width 0 asks for the thinnest line whatever the scale and is kept. Other widths are
            // held at 1 or more, or a small scale could round them to 0 and change their meaning.
            lp.lopnWidth.x = e.pen.lopnWidth.x == 0 ? 0 : std::max<LONG>(1, ClampD(LenX(e.pen.lopnWidth.x)));
            return CreatePenIndirect(&lp);
        }
        case Entry::ExtPen: {
            LOGBRUSH lb = e.brush;
            DWORD w = e.extWidth;
            // Geometric widths are in logical units and scale with the picture; a cosmetic width
            // is left alone.
            if ((e.extStyle & PS_TYPE_MASK) == PS_GEOMETRIC) w = static_cast<DWORD>(std::max<LONG>(1, ClampD(LenX(w))));
            HPEN p = ExtCreatePen(e.extStyle, w, &lb, static_cast<DWORD>(e.user.size()), e.user.empty() ? nullptr : e.user.data());
            // If the extended pen is refused, a plain pen with the same style, width and colour
            // takes its place, so that lines can still be drawn.
            if (!p) {
                LOGPEN lp{e.extStyle & PS_STYLE_MASK, POINT{static_cast<LONG>(w), 0}, e.brush.lbColor};
                p = CreatePenIndirect(&lp);
            }
            return p;
        }
        case Entry::Brush: return CreateBrushIndirect(&e.brush);
        case Entry::Pattern: {
            HBITMAP bmp = QtCreateBitmapFromImage(e.pattern);
            if (!bmp) return nullptr;
            HBITMAP use = bmp;
            if (e.mono) {
                // a monochrome pattern takes the text and background colours when drawn
                int w = e.pattern.width(), h = e.pattern.height();
                std::vector<BYTE> bits(static_cast<size_t>((w + 15) / 16 * 2) * static_cast<size_t>(h), 0);
                // CreateBitmap takes rows padded to 16 bits. A width of 20 gives (20 + 15) / 16 *
                // 2 = 4 bytes a row, and pixel 10 is then bit 0x20 of byte 1. Light pixels become
                // 1 bits.
                int stride = (w + 15) / 16 * 2;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (qGray(e.pattern.pixel(x, y)) >= 128) bits[static_cast<size_t>(y * stride + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
                use = CreateBitmap(w, h, 1, 1, bits.data());
                DeleteObject(bmp);
            }
            HBRUSH b = CreatePatternBrush(use);
            // The bitmap is deleted at once, so this counts on the brush having its own copy of
            // the pattern.
            DeleteObject(use);
            return b;
        }
        case Entry::Font: {
            LOGFONTW lf = e.font;
            if (lf.lfHeight) {
                // The sign of the height tells character height (negative) from cell height
                // (positive), so the magnitude is scaled and the sign put back: -12 at scale 2
                // becomes -24. The floor of 1 avoids 0, which would ask for a default size.
                LONG h = std::max<LONG>(1, ClampD(LenY(std::fabs(double(lf.lfHeight)))));
                lf.lfHeight = lf.lfHeight < 0 ? -h : h;
            }
            if (lf.lfWidth) lf.lfWidth = std::max<LONG>(1, ClampD(LenX(std::labs(lf.lfWidth))));
            if (Turned()) {
                // the baseline follows the world's x axis; tenths of a degree, counter-clockwise
                QTransform w = PictureToTarget();
                // w.m11 and w.m12 tell where the x unit vector goes. If it points straight up, (0,
                // -1), this is atan2(1, 0), or 90 degrees, and turn becomes 900.
                double deg = std::atan2(-w.m12(), w.m11()) * 180 / kPi;
                LONG turn = ClampD(deg * 10);
                lf.lfEscapement = (lf.lfEscapement + turn) % 3600;
                lf.lfOrientation = (lf.lfOrientation + turn) % 3600;
            }
            return CreateFontIndirectW(&lf);
        }
        case Entry::None: break;
        }
        return nullptr;
    }
    // Selects a table entry or a stock object into the target and notes the index in m, so that
    // Reselect can make it again later. An unusable index, or an object that cannot be made,
    // leaves the selection as it was.
    void SelectIndex(uint32_t ih)
    {
        if (ih & EMF_STOCK) {
            int stock = static_cast<int>(ih & 0x7FFFFFFF);
            if (stock < 0 || stock > DC_PEN || stock == 9) return;
            HGDIOBJ o = GetStockObject(stock);
            DWORD type = GetObjectType(o);
            int k = type == OBJ_PEN ? 0 : type == OBJ_BRUSH ? 1 : type == OBJ_FONT ? 2 : -1;
            if (k < 0) return;
            SelectObject(t, o);
            if (realised[k]) DeleteObject(realised[k]);
            // Stock objects are not the player's to delete, so the slot is cleared instead of
            // holding one.
            realised[k] = nullptr;
            int* sel = k == 0 ? &m.selPen : k == 1 ? &m.selBrush : &m.selFont;
            *sel = static_cast<int>(ih);
            return;
        }
        Entry* e = At(ih);
        if (!e || e->kind == Entry::None) return;
        int k = (e->kind == Entry::Pen || e->kind == Entry::ExtPen) ? 0 : e->kind == Entry::Font ? 2 : 1;
        HGDIOBJ o = Realise(*e);
        if (!o) return;
        // The new object goes in before the old one is deleted, since an object still selected
        // into a device context must not be deleted.
        SelectObject(t, o);
        if (realised[k]) DeleteObject(realised[k]);
        realised[k] = o;
        int* sel = k == 0 ? &m.selPen : k == 1 ? &m.selBrush : &m.selFont;
        *sel = static_cast<int>(ih);
    }
    // Pen widths and font sizes are fixed when an object is made, hence the remaking. An index
    // whose slot has been emptied is passed over by SelectIndex, and the object made earlier stays
    // selected.
    void Reselect()
    {
        // after a restore or a mapping change the objects are made again at the new scale
        for (int s : {m.selPen, m.selBrush, m.selFont})
            if (s != -1) SelectIndex(static_cast<uint32_t>(s));
    }
    // The made flag tells the caller to delete the brush after use; stock brushes come back with
    // it false. The result can be null with made true if creation fails, so the brush itself must
    // be tested first.
    HBRUSH BrushOf(uint32_t ih, bool* made)
    {
        *made = false;
        if (ih & EMF_STOCK) {
            int stock = static_cast<int>(ih & 0x7FFFFFFF);
            if (stock < 0 || stock > DC_PEN) return nullptr;
            HGDIOBJ o = GetStockObject(stock);
            return GetObjectType(o) == OBJ_BRUSH ? static_cast<HBRUSH>(o) : nullptr;
        }
        Entry* e = At(ih);
        if (!e || (e->kind != Entry::Brush && e->kind != Entry::Pattern)) return nullptr;
        *made = true;
        return static_cast<HBRUSH>(Realise(*e));
    }

    // ---- helpers
    bool Points16(Reader& r, size_t off, uint32_t n, std::vector<POINT>& pts)
    {
        // Checked before the resize, so a wrong count cannot ask for more memory than the record's
        // size justifies. A point is two 16 bit values, 4 bytes.
        if (!r.has(off, size_t(n) * 4)) return false;
        pts.resize(n);
        for (uint32_t i = 0; i < n; ++i) pts[i] = Map(r.i16(off + i * 4), r.i16(off + i * 4 + 2));
        return true;
    }
    bool Points32(Reader& r, size_t off, uint32_t n, std::vector<POINT>& pts)
    {
        if (!r.has(off, size_t(n) * 8)) return false;
        pts.resize(n);
        for (uint32_t i = 0; i < n; ++i) pts[i] = Map(r.i32(off + i * 8), r.i32(off + i * 8 + 4));
        return true;
    }
    // Reads region data: a 32 byte header with the count at byte 8, then rectangles of 16 bytes.
    // With cb 64, a count of up to (64 - 32) / 16 = 2 is accepted.
    bool RegionRects(Reader& r, size_t off, uint32_t cb, std::vector<RECT>& rects)
    {
        if (cb < 32 || !r.has(off, cb)) return false;
        uint32_t count = r.u32(off + 8);
        if (count > (cb - 32) / 16) return false;
        rects.resize(count);
        for (uint32_t i = 0; i < count; ++i) rects[i] = r.rect(off + 32 + size_t(i) * 16);
        return true;
    }
    // Builds the union of the rectangles; the caller deletes it. An empty list gives an empty
    // region, not null, and SelectClip treats the two differently: null lifts the picture's clip,
    // while an empty region shuts drawing out.
    HRGN MakeRegion(const std::vector<RECT>& rects, bool deviceUnits)
    {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        for (const RECT& rc : rects) {
            POINT a = deviceUnits ? MapDev(rc.left, rc.top) : Map(rc.left, rc.top);
            POINT b = deviceUnits ? MapDev(rc.right, rc.bottom) : Map(rc.right, rc.bottom);
            if (deviceUnits) {
                // target logical -> target device, as clipping regions are
                POINT q[2] = {a, b};
                LPtoDP(t, q, 2);
                a = q[0];
                b = q[1];
            }
            // Mirrored axes can swap the corners, hence the sorting.
            HRGN one = CreateRectRgn(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            CombineRgn(rgn, rgn, one, RGN_OR);
            DeleteObject(one);
        }
        return rgn;
    }
    // Keeps the target's starting clip in force when the picture replaces its clip or adds to it.
    // The region is in device units, stays the caller's to delete, and is changed in place by the
    // copy mode.
    void SelectClip(HRGN rgn, int mode)
    {
        if (mode == RGN_COPY) {
            if (!rgn) {
                // Null with copy removes the picture's clip, which here means going back to the
                // starting one.
                SelectClipRgn(t, hasBaseClip ? baseClip : nullptr);
                return;
            }
            if (hasBaseClip) CombineRgn(rgn, rgn, baseClip, RGN_AND);
            SelectClipRgn(t, rgn);
            return;
        }
        if (!rgn) return;
        ExtSelectClipRgn(t, rgn, mode);
        // Adding a region may reach past the starting clip, so the result is cut back at once.
        if (hasBaseClip && mode == RGN_OR) ExtSelectClipRgn(t, baseClip, RGN_AND);
    }
    // bitmaps: the source rectangle is in top-down pixel rows
    void DrawDib(const DibRef& dib, const QRect& srcTopDown, const RECT& dst, DWORD rop, bool transparent, COLORREF key)
    {
        QImage img = QtDecodeDib(dib.info, dib.bits);
        if (img.isNull()) return;
        // A source rectangle may come mirrored or reach outside the bitmap; it is turned upright
        // and cut to the pixels that exist.
        QRect sr = srcTopDown.normalized().intersected(img.rect());
        if (sr.isEmpty()) return;
        HBITMAP bmp = QtCreateBitmapFromImage(img.copy(sr));
        if (!bmp) return;
        HDC mem = CreateCompatibleDC(t);
        HGDIOBJ old = SelectObject(mem, bmp);
        // After a mirrored mapping w or h is negative, which StretchBlt takes as a mirrored copy.
        int w = dst.right - dst.left, h = dst.bottom - dst.top;
        if (transparent) TransparentBlt(t, dst.left, dst.top, w, h, mem, 0, 0, sr.width(), sr.height(), key);
        else StretchBlt(t, dst.left, dst.top, w, h, mem, 0, 0, sr.width(), sr.height(), rop);
        // The bitmap has to be out of the memory context before it can be deleted.
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bmp);
    }
    void AlphaDib(const DibRef& dib, const QRect& srcTopDown, const RECT& dst, DWORD blend)
    {
        QImage img = QtDecodeDib(dib.info, dib.bits);
        if (img.isNull()) return;
        const BITMAPINFOHEADER& bh = dib.info->bmiHeader;
        // The blend value holds the constant alpha in bits 16 to 23 and the format flag in the top
        // byte. 0x01800000 means per pixel alpha with a constant of 128, drawn at opacity 128 /
        // 255.
        bool perPixel = (blend >> 24) & 0x01;  // source alpha
        int constant = (blend >> 16) & 0xFF;
        if (bh.biBitCount == 32 && perPixel) {
            // the bits carry premultiplied alpha
            QImage a(img.size(), QImage::Format_ARGB32_Premultiplied);
            const BYTE* bits = static_cast<const BYTE*>(dib.bits);
            int hgt = std::abs(bh.biHeight);
            for (int y = 0; y < hgt; ++y) {
                // A positive height means that rows are stored from the bottom: with 10 rows, y =
                // 0 reads row 9. A row is width * 4 bytes without padding, as 32 bit pixels are
                // aligned already.
                int row = bh.biHeight > 0 ? hgt - 1 - y : y;
                const BYTE* s = bits + static_cast<size_t>(row) * static_cast<size_t>(bh.biWidth) * 4;
                auto* o = reinterpret_cast<QRgb*>(a.scanLine(y));
                // The bytes are blue, green, red, alpha. In premultiplied form a colour value
                // cannot exceed its alpha, so larger ones are cut to it.
                for (int x = 0; x < bh.biWidth; ++x)
                    o[x] = qRgba(std::min(s[x * 4 + 2], s[x * 4 + 3]), std::min(s[x * 4 + 1], s[x * 4 + 3]),
                                 std::min(s[x * 4], s[x * 4 + 3]), s[x * 4 + 3]);
            }
            img = a;
        }
        QRect sr = srcTopDown.normalized().intersected(img.rect());
        if (sr.isEmpty()) return;
        DC* d = AsDC(t);
        QPainter* p = d ? d->GdiPainter() : nullptr;
        if (!p) {
            DrawDib(dib, srcTopDown, dst, SRCCOPY, false, 0);
            return;
        }
        POINT q[2] = {{dst.left, dst.top}, {dst.right, dst.bottom}};
        // The painter is given device units here, so the corners are converted first.
        LPtoDP(t, q, 2);
        p->save();
        p->setOpacity(constant / 255.0);
        p->drawImage(QRect(QPoint(std::min(q[0].x, q[1].x), std::min(q[0].y, q[1].y)),
                           QSize(std::abs(q[1].x - q[0].x), std::abs(q[1].y - q[0].y))),
                     img, sr);
        p->restore();
    }
    // A source bitmap with the mask's 0 bits made transparent (no mask: opaque).
    QImage Masked(const DibRef& src, const DibRef* mask, QPoint maskAt, QRect sr)
    {
        // The uncut rectangle is kept because the mask is aligned to it. If it starts at x = -5
        // and is cut to 0, image column 0 belongs to mask column maskAt.x() + 5.
        const QRect sr0 = sr;
        QImage img = QtDecodeDib(src.info, src.bits);
        if (img.isNull()) return img;
        sr = sr.intersected(img.rect());
        if (sr.isEmpty()) return QImage();
        // Converted to a format with alpha, so that a masked pixel can be set to 0, fully
        // transparent.
        img = img.copy(sr).convertToFormat(QImage::Format_ARGB32);
        if (!mask) return img;
        QImage mk = QtDecodeDib(mask->info, mask->bits);
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                int mx = maskAt.x() + (sr.x() - sr0.x()) + x, my = maskAt.y() + (sr.y() - sr0.y()) + y;
                // A place outside the mask counts as a 0 bit. The bounds are tested first so that
                // pixel is not asked for a point outside the mask.
                bool on = mx >= 0 && my >= 0 && mx < mk.width() && my < mk.height() && qGray(mk.pixel(mx, my)) >= 128;
                if (!on) row[x] = 0;
            }
        }
        return img;
    }
    // Draws an image on a parallelogram of target logical points: a to the image's top left,
    // b to its top right, c to its bottom left.
    void DrawOnto(const QImage& img, QPointF a, QPointF b, QPointF c)
    {
        DC* d = AsDC(t);
        QPainter* p = d ? d->GdiPainter() : nullptr;
        if (!p || img.isNull()) return;
        double w = img.width(), h = img.height();
        // Maps image point (w, 0) to b and (0, h) to c; the fourth corner follows. An image 10
        // pixels wide with a at (0, 0) and b at (20, 0) gets a horizontal scale of 2. The null
        // test above rules out a division by zero.
        QTransform place((b.x() - a.x()) / w, (b.y() - a.y()) / w, (c.x() - a.x()) / h, (c.y() - a.y()) / h, a.x(), a.y());
        p->save();
        p->setTransform(place * QtDCLogicalToDevice(t));
        p->drawImage(QPointF(0, 0), img);
        p->restore();
    }
    // The bitmap records' source rectangle in the bitmap's pixels, through the source transform.
    static QRect SourceRect(Reader& r, size_t xform, LONG xs, LONG ys, LONG ws, LONG hs)
    {
        // The transform is six floats in the order m11, m12, m21, m22, dx, dy, hence the offsets
        // 12, 16 and 20. The two shear terms are not read.
        float m11 = r.f32(xform), m22 = r.f32(xform + 12), fdx = r.f32(xform + 16), fdy = r.f32(xform + 20);
        // A zero or non-finite scale counts as 1, so the rectangle cannot collapse because of it.
        // The position gets scale and shift, the size just the scale: xs 10 and ws 4 with scale 2
        // and shift 3 give 23 and 8.
        double sxf = std::isfinite(m11) && m11 != 0 ? m11 : 1, syf = std::isfinite(m22) && m22 != 0 ? m22 : 1;
        double tx = std::isfinite(fdx) ? fdx : 0, ty = std::isfinite(fdy) ? fdy : 0;
        return QRect(ClampD(xs * sxf + tx), ClampD(ys * syf + ty), ClampD(ws * sxf), ClampD(hs * syf));
    }
    // Fills with the target's brush the pixels joined to the start that are not the border
    // colour (border mode) or are the surface colour (surface mode).
    void FloodFill(POINT start, COLORREF colour, bool surface)
    {
        DC* d = AsDC(t);
        // The fill has to read pixels back, so without a target image the record draws nothing.
        if (!d || !d->PrepareDirectWrite() || !d->targetImage) return;
        QImage& img = *d->targetImage;
        POINT q[1] = {start};
        LPtoDP(t, q, 1);
        // The search stays inside the bounding box of clip and image, which also bounds the size
        // of the mask below.
        QRect area = (d->EffectiveClip() & QRegion(img.rect())).boundingRect();
        if (!area.contains(q[0].x, q[0].y)) return;
        // Alpha is forced to full on both sides of the comparison, so that colour alone decides.
        QRgb want = 0xFF000000u | ToQColor(colour).rgb();
        auto fillable = [&](int x, int y) {
            QRgb c = img.pixel(x, y) | 0xFF000000u;
            return surface ? c == want : c != want;
        };
        if (!fillable(q[0].x, q[0].y)) return;
        // scan-line fill into a mask, then painted span by span
        std::vector<uint8_t> seen(static_cast<size_t>(area.width()) * static_cast<size_t>(area.height()), 0);
        // The mask marks pixels already in a span, which makes the search end. Painting waits
        // until the search is over, so the brush's colours cannot change what counts as fillable
        // halfway through.
        auto at = [&](int x, int y) -> uint8_t& {
            return seen[static_cast<size_t>(y - area.top()) * static_cast<size_t>(area.width()) + static_cast<size_t>(x - area.left())];
        };
        std::vector<QPoint> todo{QPoint(q[0].x, q[0].y)};
        struct Span
        {
            int y, x0, x1;
        };
        std::vector<Span> spans;
        while (!todo.empty()) {
            QPoint p = todo.back();
            todo.pop_back();
            // The same run can be queued more than once, for instance from the row above and the
            // row below; a later visit stops here.
            if (at(p.x(), p.y()) || !fillable(p.x(), p.y())) continue;
            int x0 = p.x(), x1 = p.x();
            while (x0 > area.left() && !at(x0 - 1, p.y()) && fillable(x0 - 1, p.y())) --x0;
            while (x1 < area.right() && !at(x1 + 1, p.y()) && fillable(x1 + 1, p.y())) ++x1;
            for (int x = x0; x <= x1; ++x) at(x, p.y()) = 1;
            spans.push_back({p.y(), x0, x1});
            for (int ny : {p.y() - 1, p.y() + 1}) {
                if (ny < area.top() || ny > area.bottom()) continue;
                // Queues one start for each run of fillable pixels that touches this span: its
                // first pixel, known by a left neighbour that is not open. Under a span from 0 to
                // 10, a row open at 3 to 5 and 8 to 9 gives starts at 3 and 8.
                for (int x = x0; x <= x1; ++x)
                    if (!at(x, ny) && fillable(x, ny) && (x == x0 || at(x - 1, ny) || !fillable(x - 1, ny))) todo.emplace_back(x, ny);
            }
        }
        for (const Span& sp : spans) {
            // x1 is part of the span, so 1 is added to get the outer edge. PatBlt paints with the
            // target's selected brush and needs logical units, hence the conversion back.
            POINT e[2] = {{sp.x0, sp.y}, {sp.x1 + 1, sp.y + 1}};
            DPtoLP(t, e, 2);
            PatBlt(t, e[0].x, e[0].y, e[1].x - e[0].x, e[1].y - e[0].y, PATCOPY);
        }
    }
    void PathMoveTo(POINT p) { path.moveTo(p.x, p.y); }
    // Qt would begin a line on an empty path at (0, 0); the move makes the first point the start
    // instead.
    void PathLineTo(POINT p)
    {
        if (path.elementCount() == 0) path.moveTo(p.x, p.y);
        else path.lineTo(p.x, p.y);
    }
    // A path as polygons for the target: curves flattened.
    void PathPolygons(std::vector<POINT>& pts, std::vector<INT>& counts)
    {
        // Points and counts are laid out as in DrawMapped. The path itself is left for the caller
        // to clear.
        for (const QPolygonF& poly : path.toSubpathPolygons()) {
            if (poly.size() < 2) continue;
            for (const QPointF& q : poly) pts.push_back(POINT{ClampD(q.x()), ClampD(q.y())});
            counts.push_back(static_cast<INT>(poly.size()));
        }
    }
    // Uses up the path: it is cleared even if it had nothing to draw, so a second fill or stroke
    // record finds none.
    void FillOrStroke(bool fill, bool stroke)
    {
        std::vector<POINT> pts;
        std::vector<INT> counts;
        PathPolygons(pts, counts);
        if (!counts.empty()) {
            if (fill) {
                HGDIOBJ oldPen = nullptr;
                // PolyPolygon outlines as well as fills, so a fill without stroke swaps in a null
                // pen for the call.
                if (!stroke) oldPen = SelectObject(t, GetStockObject(NULL_PEN));
                PolyPolygon(t, pts.data(), counts.data(), static_cast<int>(counts.size()));
                if (oldPen) SelectObject(t, oldPen);
            } else {
                size_t at = 0;
                for (INT c : counts) {
                    Polyline(t, pts.data() + at, c);
                    at += static_cast<size_t>(c);
                }
            }
        }
        path = QPainterPath();
        havePath = false;
    }
    // Appends curves in groups of three points, two controls and an end, starting at index from.
    // The path needs a current point beforehand. Points left over after the last full group are
    // dropped.
    void AddBeziers(const std::vector<POINT>& pts, size_t from)
    {
        for (size_t i = from; i + 2 < pts.size() + 0 && i + 2 < pts.size(); i += 3)
            path.cubicTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
    }
    // Glyph indexes as the characters the target's face draws with them; an index the face does
    // not reach from any character stays as it is.
    void GlyphsToCharacters(std::u16string& s)
    {
        // Reads the font selected in the target, so it gives the right characters only while the
        // picture's font for this text is selected.
        LOGFONTW lf = QtSelectedLogFont(t);
        QRawFont raw = QRawFont::fromFont(QtFontForLogFont(lf, 16, nullptr));
        if (!raw.isValid()) return;
        // the face's characters by glyph, once a face
        thread_local std::map<QString, std::unordered_map<quint32, char16_t>> faces;
        // The separator keeps different pairs of family and style from running together into the
        // same key.
        QString key = raw.familyName() + QChar(0x1F) + raw.styleName();
        auto it = faces.find(key);
        if (it == faces.end()) {
            // Bounds the memory of the cache; emptying it costs no more than a rebuild.
            if (faces.size() >= 32) faces.clear();
            std::vector<QChar> chars;
            for (char32_t c = 0x20; c < 0xFFFE; ++c)
                if (c < 0xD800 || c > 0xDFFF) chars.push_back(QChar(static_cast<char16_t>(c)));
            std::vector<quint32> glyphs(chars.size(), 0);
            int n = static_cast<int>(glyphs.size());
            std::unordered_map<quint32, char16_t> back;
            // Glyph 0 stands for a missing character and is left out. Several characters can share
            // a glyph; the lowest code wins, as they are tried in rising order.
            if (raw.glyphIndexesForChars(chars.data(), static_cast<int>(chars.size()), glyphs.data(), &n))
                for (size_t i = 0; i < glyphs.size(); ++i)
                    if (glyphs[i] && !back.count(glyphs[i])) back.emplace(glyphs[i], chars[i].unicode());
            it = faces.emplace(key, std::move(back)).first;
        }
        for (char16_t& c : s) {
            auto g = it->second.find(c);
            if (g != it->second.end()) c = g->second;
        }
    }
    // Draws one string. emrText is the place of the text block in the record, while the string and
    // advance offsets inside the block count from the start of the record, which lets several
    // blocks share one record.
    void Text(Reader& r, size_t emrText, bool wide, double exScale)
    {
        (void)exScale;
        LONG x = r.i32(emrText), y = r.i32(emrText + 4);
        uint32_t n = r.u32(emrText + 8), offStr = r.u32(emrText + 12), opts = r.u32(emrText + 16);
        RECT rc = r.rect(emrText + 20);
        uint32_t offDx = r.u32(emrText + 36);
        // The count is held to the record's size before it is multiplied or used to reserve
        // memory.
        if (!r.ok() || n > r.size()) return;
        size_t cw = wide ? 2 : 1;
        if (n && !r.has(offStr, n * cw)) return;
        std::u16string s;
        s.reserve(n);
        for (uint32_t i = 0; i < n; ++i) s.push_back(wide ? r.u16(offStr + i * 2) : static_cast<char16_t>(r.u8(offStr + i)));
        if ((opts & ETO_GLYPH_INDEX) && wide) GlyphsToCharacters(s);
        std::vector<INT> dx;
        bool pdy = opts & ETO_PDY;
        // Advances are optional. With ETO_PDY they come as x, y pairs of 8 bytes, of which x is
        // used.
        if (offDx && n && r.has(offDx, size_t(n) * 4 * (pdy ? 2 : 1))) {
            // the advances summed in the picture and mapped, so rounding does not add up
            double acc = 0;
            LONG last = 0;
            for (uint32_t i = 0; i < n; ++i) {
                // Example at scale 0.5 with advances 5, 5, 5: the positions 2.5, 5 and 7.5 round
                // to 3, 5 and 8, so the mapped advances are 3, 2 and 3 with a sum of 8. Scaling
                // them one by one would give 3, 3, 3 and a string one unit too long.
                acc += r.i32(offDx + size_t(i) * 4 * (pdy ? 2 : 1));
                LONG pos = ClampD(LenX(acc));
                dx.push_back(static_cast<INT>(pos - last));
                last = pos;
            }
        }
        POINT p = Map(x, y);
        bool hasRect = (opts & (ETO_OPAQUE | ETO_CLIPPED)) && rc.right > rc.left && rc.bottom > rc.top;
        RECT trc = MapRect(rc);
        // The two flags are taken out because dx now holds single x values and the string goes out
        // as characters.
        ExtTextOutW(t, p.x, p.y, opts & ~ETO_PDY & ~ETO_GLYPH_INDEX, hasRect ? &trc : nullptr,
                    reinterpret_cast<LPCWSTR>(s.c_str()), n, dx.empty() ? nullptr : dx.data());
    }

    // Pixels per inch of the device the picture was recorded for. Play replaces the defaults
    // before the first record.
    double refDpiX = 96, refDpiY = 96;
    bool Record(uint32_t type, Reader& r);
};

// Reads the frame mapping from the header, then plays the records between a save and a restore of
// the target. A record that fails does not stop the rest but makes the result false. The early
// returns come before SaveDC, so they leave the target untouched.
bool EmfPlayer::Play()
{
    if (!GdiCheckEnhMetaFile(all.data(), all.size())) return false;
    uint32_t hs = all.u32(4);
    RECT frame = all.rect(24);
    LONG devX = all.i32(72), devY = all.i32(76);
    LONG mmX = all.i32(80), mmY = all.i32(84);
    double umX = mmX * 1000.0, umY = mmY * 1000.0;
    // The longer header gives the device size in micrometres directly, which is finer than whole
    // millimetres and so replaces them when both values are positive.
    if (EmfHeaderFieldBytes(all) >= 108 && all.i32(100) > 0 && all.i32(104) > 0) {
        umX = all.i32(100);
        umY = all.i32(104);
    }
    if (devX <= 0 || devY <= 0 || umX <= 0 || umY <= 0) return false;
    // An inch is 25400 micrometres: 1920 pixels over 508000 micrometres give 1920 * 25400 / 508000
    // = 96.
    refDpiX = devX * 25400.0 / umX;
    refDpiY = devY * 25400.0 / umY;
    // the frame in picture device units, edges included
    double fl = double(frame.left) * devX / (umX / 10.0), ft = double(frame.top) * devY / (umY / 10.0);
    // Frame units are 0.01 mm, or 10 micrometres, hence the division by 10. With 1920 pixels over
    // 508000 micrometres, a right edge of 2646 lands at 2646 * 1920 / 50800, about 100.006 pixels.
    double fr = double(frame.right) * devX / (umX / 10.0), fb = double(frame.bottom) * devY / (umY / 10.0);
    double fw = fr - fl, fh = fb - ft;
    if (std::fabs(fw) < 1e-9 || std::fabs(fh) < 1e-9) {
        // An empty frame falls back to the bounds, which are in pixels and include their last row
        // and column, hence the added 1.
        RECT b = all.rect(8);
        fl = b.left;
        ft = b.top;
        fw = double(b.right) - b.left + 1;
        fh = double(b.bottom) - b.top + 1;
    }
    if (fw <= 0 || fh <= 0) return true;  // nothing drawn
    sx = (dest.right - dest.left) / fw;
    sy = (dest.bottom - dest.top) / fh;
    // a frame that ends on the last pixel plays 1:1 into a rectangle of the picture's size
    if (std::fabs(sx - 1) < 0.002 && std::fabs(std::round(fl) - fl) < 0.01) sx = 1;
    // A frame of 100.006 pixels in a rectangle of 100 gives 0.99994, near enough to count as 1.
    // The edge must lie near a whole pixel too, since it is rounded next and a larger step would
    // shift the picture.
    if (std::fabs(sy - 1) < 0.002 && std::fabs(std::round(ft) - ft) < 0.01) sy = 1;
    if (sx == 1) fl = std::round(fl);
    if (sy == 1) ft = std::round(ft);
    // Puts the frame's left edge on dest.left. With sx 1 the edge has just been rounded, so the
    // offset is whole and Map can work in integers.
    ox = dest.left - fl * sx;
    oy = dest.top - ft * sy;
    unit = sx == 1 && sy == 1 && ox == std::round(ox) && oy == std::round(oy);
    uint32_t handles = all.u16(56);
    table.assign(std::max<uint32_t>(handles, 1), Entry{});

    int savedTarget = SaveDC(t);
    baseClip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 when a clip region is set and 0 when there is none, in which case the
    // flag stays false and baseClip is not used.
    hasBaseClip = GetClipRgn(t, baseClip) == 1;
    bool ok = true;
    size_t off = hs;
    uint32_t total = all.u32(48);
    while (off < total) {
        uint32_t type = all.u32(off), n = all.u32(off + 4);
        // The record sees just its own bytes, so the offsets used in Record count from its first
        // byte.
        Reader rec = all.sub(off, n);
        if (type == EMR_EOF) break;
        // a record that cannot be played is left out and reported; the lengths were checked
        if (!Record(type, rec)) ok = false;
        off += n;
    }
    // Going back to this saved level also drops levels the picture left open. It must come before
    // the deletions, as the realised objects may be selected until then.
    RestoreDC(t, savedTarget);
    for (HGDIOBJ& o : realised)
        if (o) DeleteObject(o);
    DeleteObject(baseClip);
    return ok;
}

// False when the record cannot be played; unknown records are skipped.
bool EmfPlayer::Record(uint32_t type, Reader& r)
{
    // Type and size take the first 8 bytes, so parameters start at offset 8 and a record with one
    // 32 bit value needs 12. A record that is too short returns false; a request without effect,
    // such as an unknown handle, returns true.
    size_t n = r.size();
    auto need = [&](size_t bytes) { return n >= bytes; };
    switch (type) {
    case EMR_HEADER: return true;
    case EMR_SETMAPMODE:
        if (!need(12)) return false;
        SetMode(r.i32(8));
        // The scale may have changed, so pens and fonts are made again, after the mode is set.
        Reselect();
        return true;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX: {
        if (!need(16)) return false;
        LONG x = r.i32(8), y = r.i32(12);
        // The fixed modes do not take extents, and a zero window extent would later be a divisor.
        if (x == 0 || y == 0 || (m.mode != MM_ISOTROPIC && m.mode != MM_ANISOTROPIC)) return true;
        if (type == EMR_SETWINDOWEXTEX) {
            m.wex = x;
            m.wey = y;
        } else {
            m.vex = x;
            m.vey = y;
        }
        FixIso();
        Reselect();
        return true;
    }
    case EMR_SETWINDOWORGEX:
        if (!need(16)) return false;
        // Origins move points but change no lengths, so the selected objects need no remaking.
        m.wox = r.i32(8);
        m.woy = r.i32(12);
        return true;
    case EMR_SETVIEWPORTORGEX:
        if (!need(16)) return false;
        m.vox = r.i32(8);
        m.voy = r.i32(12);
        return true;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
        if (!need(24)) return false;
        LONG xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
        if (xd == 0 || yd == 0 || (m.mode != MM_ISOTROPIC && m.mode != MM_ANISOTROPIC)) return true;
        double& ex = type == EMR_SCALEWINDOWEXTEX ? m.wex : m.vex;
        double& ey = type == EMR_SCALEWINDOWEXTEX ? m.wey : m.vey;
        // Keeps extents whole, as integer arithmetic would: 100 * 1 / 3 becomes 33. If either
        // result is 0 or beyond 32 bits, both axes stay as they were.
        double nx = std::trunc(ex * xn / xd), ny = std::trunc(ey * yn / yd);
        if (nx == 0 || ny == 0 || std::fabs(nx) > 2147483647.0 || std::fabs(ny) > 2147483647.0) return true;
        ex = nx;
        ey = ny;
        FixIso();
        Reselect();
        return true;
    }
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
        if (!need(type == EMR_SETWORLDTRANSFORM ? 32 : 36)) return false;
        XFormD x{r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28)};
        // One infinity or NaN would spread through later products, so the whole transform is
        // ignored.
        for (double v : {x.m11, x.m12, x.m21, x.m22, x.dx, x.dy})
            if (!std::isfinite(v)) return true;
        // Setting is handled as modify mode 4, which replaces. Mode 1 resets to identity, 2
        // applies the new transform before the old one, and 3 after it. With an old scale of 2 and
        // a new shift of 10, mode 2 gives a shift of 20 and mode 3 a shift of 10.
        uint32_t mode = type == EMR_SETWORLDTRANSFORM ? 4 : r.u32(32);
        XFormD& w = m.world;
        auto mul = [](const XFormD& a, const XFormD& b) {  // a then b
            return XFormD{a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22,
                          a.m21 * b.m11 + a.m22 * b.m21, a.m21 * b.m12 + a.m22 * b.m22,
                          a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy};
        };
        if (mode == 1) w = XFormD{};
        else if (mode == 2) w = mul(x, w);
        else if (mode == 3) w = mul(w, x);
        else if (mode == 4) w = x;
        Reselect();
        return true;
    }
    case EMR_SETBRUSHORGEX: {
        if (!need(16)) return false;
        POINT p = MapDev(r.i32(8), r.i32(12));
        SetBrushOrgEx(t, p.x, p.y, nullptr);
        return true;
    }
    // These attributes live in the target, where SaveDC and RestoreDC carry them along with the
    // picture's save levels.
    case EMR_SETBKMODE: if (!need(12)) return false; SetBkMode(t, r.i32(8)); return true;
    case EMR_SETPOLYFILLMODE: if (!need(12)) return false; SetPolyFillMode(t, r.i32(8)); return true;
    case EMR_SETROP2: if (!need(12)) return false; SetROP2(t, r.i32(8)); return true;
    case EMR_SETSTRETCHBLTMODE: if (!need(12)) return false; SetStretchBltMode(t, r.i32(8)); return true;
    case EMR_SETTEXTALIGN: if (!need(12)) return false; SetTextAlign(t, r.u32(8)); return true;
    // The mask keeps the red, green and blue bytes; a set high byte would give the colour value
    // another meaning.
    case EMR_SETTEXTCOLOR: if (!need(12)) return false; SetTextColor(t, r.u32(8) & 0xFFFFFF); return true;
    case EMR_SETBKCOLOR: if (!need(12)) return false; SetBkColor(t, r.u32(8) & 0xFFFFFF); return true;
    case EMR_SETARCDIRECTION: if (!need(12)) return false; SetArcDirection(t, r.i32(8)); return true;
    case EMR_SAVEDC:
        // The target and m are saved together. The restore below relies on both having the same
        // number of levels.
        SaveDC(t);
        stack.push_back(m);
        return true;
    case EMR_RESTOREDC: {
        if (!need(12)) return false;
        LONG lv = r.i32(8);
        LONG cnt = static_cast<LONG>(stack.size());
        // Negative levels count back from the newest. With 3 saved, -1 gives 3 and pops one level,
        // while a plain 1 pops all three.
        LONG target = lv < 0 ? cnt + lv + 1 : lv;
        // A level outside the picture's own saves is ignored, which keeps the level saved by Play
        // from being popped.
        if (target <= 0 || target > cnt) return true;
        for (LONG i = cnt; i >= target; --i) RestoreDC(t, -1);
        m = stack[static_cast<size_t>(target - 1)];
        stack.resize(static_cast<size_t>(target - 1));
        Reselect();
        return true;
    }
    case EMR_CREATEPEN: {
        if (!need(28)) return false;
        Entry* e = At(r.u32(8));
        if (!e) return true;
        *e = Entry{};
        // The reset just before this clears what an earlier object of another kind left in the
        // slot.
        e->kind = Entry::Pen;
        e->pen.lopnStyle = r.u32(12);
        // The record stores the width as a point; its y value, at offset 20, has no meaning for a
        // pen and is dropped.
        e->pen.lopnWidth = POINT{r.i32(16), 0};
        e->pen.lopnColor = r.u32(24) & 0xFFFFFF;
        return true;
    }
    case EMR_EXTCREATEPEN: {
        if (!need(52)) return false;
        Entry* e = At(r.u32(8));
        if (!e) return true;
        *e = Entry{};
        e->kind = Entry::ExtPen;
        e->extStyle = r.u32(28);
        e->extWidth = r.u32(32);
        e->brush.lbStyle = r.u32(36);
        e->brush.lbColor = r.u32(40) & 0xFFFFFF;
        e->brush.lbHatch = r.u32(44);
        if (e->brush.lbStyle != BS_SOLID && e->brush.lbStyle != BS_HATCHED && e->brush.lbStyle != BS_NULL)
            e->brush.lbStyle = BS_SOLID;  // bitmap pens draw in their colour
        uint32_t cnt = r.u32(48);
        if (cnt > (n - 52) / 4) return false;
        // ExtCreatePen takes no more than 16 dash lengths.
        for (uint32_t i = 0; i < cnt && i < 16; ++i) e->user.push_back(r.u32(52 + size_t(i) * 4));
        // Dash lengths belong to PS_USERSTYLE; for other styles ExtCreatePen expects none.
        if ((e->extStyle & PS_STYLE_MASK) != PS_USERSTYLE) e->user.clear();
        return true;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        if (!need(24)) return false;
        Entry* e = At(r.u32(8));
        if (!e) return true;
        *e = Entry{};
        e->kind = Entry::Brush;
        e->brush.lbStyle = r.u32(12);
        e->brush.lbColor = r.u32(16) & 0xFFFFFF;
        e->brush.lbHatch = r.u32(20);
        // This record carries no bitmap, so a pattern style cannot be honoured and becomes solid
        // in the brush's colour.
        if (e->brush.lbStyle != BS_SOLID && e->brush.lbStyle != BS_NULL && e->brush.lbStyle != BS_HATCHED)
            e->brush.lbStyle = BS_SOLID;
        if (e->brush.lbStyle == BS_HATCHED && e->brush.lbHatch > HS_DIAGCROSS) e->brush.lbHatch = HS_HORIZONTAL;
        return true;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        if (!need(32)) return false;
        Entry* e = At(r.u32(8));
        if (!e) return true;
        DibRef dib;
        // A bitmap that fails the check or the decoding leaves the slot as it was; the slot is
        // reset below, just before the new pattern goes in.
        if (!CheckDib(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), dib)) return true;
        QImage img = QtDecodeDib(dib.info, dib.bits);
        if (img.isNull()) return true;
        *e = Entry{};
        e->kind = Entry::Pattern;
        e->pattern = img;
        // A 1 bit bitmap counts as monochrome in either record type, so Realise makes a 1 bit
        // pattern from it.
        e->mono = type == EMR_CREATEMONOBRUSH || dib.info->bmiHeader.biBitCount == 1;
        return true;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        // After the record's 8 bytes come 4 for the handle and 92 for the font: 28 bytes of fields
        // and 32 UTF-16 units of face name.
        if (!need(12 + 92)) return false;
        Entry* e = At(r.u32(8));
        if (!e) return true;
        *e = Entry{};
        e->kind = Entry::Font;
        LOGFONTW& lf = e->font;
        lf.lfHeight = r.i32(12);
        lf.lfWidth = r.i32(16);
        lf.lfEscapement = r.i32(20);
        lf.lfOrientation = r.i32(24);
        lf.lfWeight = r.i32(28);
        lf.lfItalic = r.u8(32);
        lf.lfUnderline = r.u8(33);
        lf.lfStrikeOut = r.u8(34);
        lf.lfCharSet = r.u8(35);
        lf.lfOutPrecision = r.u8(36);
        lf.lfClipPrecision = r.u8(37);
        lf.lfQuality = r.u8(38);
        lf.lfPitchAndFamily = r.u8(39);
        for (int i = 0; i < LF_FACESIZE; ++i) lf.lfFaceName[i] = r.u16(40 + size_t(i) * 2);
        // Terminates a name that fills the whole field.
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        return true;
    }
    case EMR_SELECTOBJECT:
        if (!need(12)) return false;
        SelectIndex(r.u32(8));
        return true;
    case EMR_DELETEOBJECT: {
        if (!need(12)) return false;
        Entry* e = At(r.u32(8));
        // The target's object is held in realised, not in the slot, so clearing the slot frees
        // nothing that is still selected.
        if (e) *e = Entry{};  // what is selected stays selected, as the platform keeps it
        return true;
    }
    case EMR_SELECTPALETTE:
    case EMR_CREATEPALETTE:
    case EMR_REALIZEPALETTE:
    case EMR_SETMAPPERFLAGS:
    case EMR_SETMITERLIMIT:
    case EMR_GDICOMMENT:  // also EMF+ records: the GDI records that follow draw the picture
        return true;
    case EMR_MOVETOEX: {
        if (!need(16)) return false;
        cur = {r.i32(8), r.i32(12)};
        POINT p = Map(cur.x, cur.y);
        if (inPath) PathMoveTo(p);
        else MoveToEx(t, p.x, p.y, nullptr);
        return true;
    }
    case EMR_LINETO: {
        if (!need(16)) return false;
        cur = {r.i32(8), r.i32(12)};
        POINT p = Map(cur.x, cur.y);
        if (inPath) PathLineTo(p);
        else LineTo(t, p.x, p.y);
        return true;
    }
    case EMR_SETPIXELV: {
        if (!need(20)) return false;
        POINT p = Map(r.i32(8), r.i32(12));
        SetPixelV(t, p.x, p.y, r.u32(16) & 0xFFFFFF);
        return true;
    }
    case EMR_RECTANGLE:
    case EMR_ELLIPSE: {
        if (!need(24)) return false;
        // A turned box is no longer upright on the target, so it goes out as a shape, point by
        // point. DrawMapped also covers the case of an open path.
        if (Turned()) {
            RECT l = r.rect(8);
            QPainterPath q;
            QRectF box = QRectF(QPointF(l.left, l.top), QPointF(l.right, l.bottom)).normalized();
            if (type == EMR_RECTANGLE) q.addRect(box);
            else q.addEllipse(box);
            DrawMapped(q, true);
            return true;
        }
        RECT b = MapRect(r.rect(8));
        if (inPath) {
            // A mirrored mapping may have swapped the corners, so the box is made upright before
            // it joins the path.
            QRectF q(QPointF(b.left, b.top), QPointF(b.right, b.bottom));
            if (type == EMR_RECTANGLE) path.addRect(q.normalized());
            else path.addEllipse(q.normalized());
            return true;
        }
        if (type == EMR_RECTANGLE) Rectangle(t, b.left, b.top, b.right, b.bottom);
        else Ellipse(t, b.left, b.top, b.right, b.bottom);
        return true;
    }
    case EMR_ROUNDRECT: {
        if (!need(32)) return false;
        if (Turned()) {
            RECT l = r.rect(8);
            QRectF box = QRectF(QPointF(l.left, l.top), QPointF(l.right, l.bottom)).normalized();
            // The record gives the full size of the corner ellipse, while Qt takes radii. A width
            // of 40 in a box 60 wide gives 20; a width of 100 is held at 30, half the box.
            double rx = std::min(std::fabs(double(r.i32(24))) / 2, box.width() / 2);
            double ry = std::min(std::fabs(double(r.i32(28))) / 2, box.height() / 2);
            QPainterPath q;
            q.addRoundedRect(box, rx, ry);
            DrawMapped(q, true);
            return true;
        }
        RECT b = MapRect(r.rect(8));
        RoundRect(t, b.left, b.top, b.right, b.bottom, ClampD(LenX(r.i32(24))),
                  ClampD(LenY(r.i32(28))));
        return true;
    }
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: {
        if (!need(40)) return false;
        if (Turned() && type != EMR_ARCTO) {
            RECT l = r.rect(8);
            QRectF box = QRectF(QPointF(l.left, l.top), QPointF(l.right, l.bottom)).normalized();
            double a0 = ArcAngle(box, r.i32(24), r.i32(28)), a1 = ArcAngle(box, r.i32(32), r.i32(36));
            double sweep = a1 - a0;
            // Gives the sweep the sign of the drawing direction, counter-clockwise being positive
            // in Qt. From 30 to 10 degrees the difference is -20: counter-clockwise it becomes
            // 340, clockwise it stays. Equal angles give a full turn.
            if (GetArcDirection(t) == AD_COUNTERCLOCKWISE) {
                while (sweep <= 0) sweep += 360;
            } else {
                while (sweep >= 0) sweep -= 360;
            }
            QPainterPath q;
            if (type == EMR_PIE) {
                // Starting at the centre makes arcTo add the first straight edge of the pie;
                // closing the subpath adds the other. An arc or chord starts on the ellipse
                // instead, so no extra line leads to it.
                q.moveTo(box.center());
                q.arcTo(box, a0, sweep);
            } else {
                q.arcMoveTo(box, a0);
                q.arcTo(box, a0, sweep);
            }
            if (type != EMR_ARC) q.closeSubpath();
            DrawMapped(q, type != EMR_ARC);
            return true;
        }
        RECT b = MapRect(r.rect(8));
        POINT s = Map(r.i32(24), r.i32(28)), e = Map(r.i32(32), r.i32(36));
        if (type == EMR_ARC) Arc(t, b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
        else if (type == EMR_CHORD) Chord(t, b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
        else if (type == EMR_PIE) Pie(t, b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
        else ArcTo(t, b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
        return true;
    }
    case EMR_ANGLEARC: {
        if (!need(28)) return false;
        double cx = r.i32(8), cy = r.i32(12), rad = r.u32(16);
        double a0 = r.f32(20), sw = r.f32(24);
        if (!std::isfinite(a0) || !std::isfinite(sw) || rad > 1e7) return true;
        // The figure begins with a line from the current position to the start of the arc, so that
        // position is the first point.
        std::vector<POINT> pts{Map(cur.x, cur.y)};
        // About one step per 5 degrees: a sweep of 90 gives 18 + 2 = 20 steps of 4.5 degrees.
        // Larger sweeps are counted as 1000 at most before the division, and 200 steps are the
        // limit.
        int steps = std::clamp(static_cast<int>(std::min(std::fabs(sw), 1000.0) / 5) + 2, 2, 200);
        for (int i = 0; i <= steps; ++i) {
            double a = (a0 + sw * i / steps) * kPi / 180;
            pts.push_back(Map(ClampD(cx + rad * std::cos(a)), ClampD(cy - rad * std::sin(a))));
        }
        Polyline(t, pts.data(), static_cast<int>(pts.size()));
        MoveToEx(t, pts.back().x, pts.back().y, nullptr);
        return true;
    }
    case EMR_POLYLINE16: case EMR_POLYGON16: case EMR_POLYBEZIER16: case EMR_POLYLINETO16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINE: case EMR_POLYGON: case EMR_POLYBEZIER: case EMR_POLYLINETO: case EMR_POLYBEZIERTO: {
        if (!need(28)) return false;
        // The 16 bit types are numbered after the 32 bit ones and in the same order. This test and
        // the conversion of kind below depend on that: EMR_POLYGON16 is one past EMR_POLYBEZIER16,
        // as EMR_POLYGON is one past EMR_POLYBEZIER.
        bool small = type >= EMR_POLYBEZIER16;
        uint32_t cnt = r.u32(24);
        std::vector<POINT> pts;
        if (!(small ? Points16(r, 28, cnt, pts) : Points32(r, 28, cnt, pts))) return false;
        // The code below reads the first and the last point, so there has to be one.
        if (cnt == 0) return true;
        uint32_t kind = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
        if (inPath) {
            switch (kind) {
            case EMR_POLYLINE:
            case EMR_POLYGON:
                PathMoveTo(pts[0]);
                for (size_t i = 1; i < pts.size(); ++i) PathLineTo(pts[i]);
                if (kind == EMR_POLYGON) path.closeSubpath();
                break;
            case EMR_POLYBEZIER:
                PathMoveTo(pts[0]);
                AddBeziers(pts, 1);
                break;
            case EMR_POLYLINETO:
                for (const POINT& p : pts) PathLineTo(p);
                break;
            case EMR_POLYBEZIERTO:
                // A curve needs a starting point; on an empty path that is the picture's current
                // position.
                if (path.elementCount() == 0) PathMoveTo(Map(cur.x, cur.y));
                AddBeziers(pts, 0);
                break;
            }
        } else {
            int c = static_cast<int>(cnt);
            switch (kind) {
            case EMR_POLYLINE: Polyline(t, pts.data(), c); break;
            case EMR_POLYGON: Polygon(t, pts.data(), c); break;
            // A start point and groups of three make 4, 7, 10 and so on. Other counts draw
            // nothing.
            case EMR_POLYBEZIER: if (cnt >= 4 && (cnt - 1) % 3 == 0) PolyBezier(t, pts.data(), cnt); break;
            case EMR_POLYLINETO: PolylineTo(t, pts.data(), cnt); break;
            case EMR_POLYBEZIERTO: {
                if (cnt % 3) break;
                POINT start;
                // The record leaves out the start, so the target's own position is put in front.
                // PolyBezier does not move that position, hence the MoveToEx to the last point
                // afterwards.
                GetCurrentPositionEx(t, &start);
                std::vector<POINT> all{start};
                all.insert(all.end(), pts.begin(), pts.end());
                PolyBezier(t, all.data(), static_cast<DWORD>(all.size()));
                MoveToEx(t, pts.back().x, pts.back().y, nullptr);
                break;
            }
            }
        }
        // the current position in the picture's units
        size_t last = 28 + (size_t(cnt) - 1) * (small ? 4 : 8);
        // The position is read again from the record because pts holds mapped points. For three 16
        // bit points the last one starts at 28 + 2 * 4 = 36.
        if (kind == EMR_POLYLINETO || kind == EMR_POLYBEZIERTO)
            cur = small ? POINT{r.i16(last), r.i16(last + 2)} : POINT{r.i32(last), r.i32(last + 4)};
        return true;
    }
    case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: {
        if (!need(32)) return false;
        bool small = type == EMR_POLYPOLYLINE16 || type == EMR_POLYPOLYGON16;
        uint32_t polys = r.u32(24), cnt = r.u32(28);
        if (polys > (n - 32) / 4) return false;
        std::vector<INT> counts(polys);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < polys; ++i) {
            counts[i] = static_cast<INT>(r.u32(32 + size_t(i) * 4));
            if (counts[i] < 0) return false;
            sum += static_cast<uint64_t>(counts[i]);
        }
        // The running index into pts relies on the counts adding up to the number of points. The
        // sum is 64 bits wide so that it cannot wrap to a matching value.
        if (sum != cnt) return false;
        size_t at = 32 + size_t(polys) * 4;
        std::vector<POINT> pts;
        if (!(small ? Points16(r, at, cnt, pts) : Points32(r, at, cnt, pts))) return false;
        bool polygon = type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYGON;
        if (inPath) {
            size_t k = 0;
            for (INT c : counts) {
                for (INT i = 0; i < c; ++i, ++k) (i == 0 ? PathMoveTo(pts[k]) : PathLineTo(pts[k]));
                if (polygon) path.closeSubpath();
            }
            return true;
        }
        if (polygon) {
            std::vector<INT> ok;
            for (INT c : counts)
                if (c < 2) return true;
            PolyPolygon(t, pts.data(), counts.data(), static_cast<int>(polys));
        } else {
            std::vector<DWORD> dc(counts.begin(), counts.end());
            for (DWORD c : dc)
                if (c < 2) return true;
            PolyPolyline(t, pts.data(), dc.data(), polys);
        }
        return true;
    }
    case EMR_POLYDRAW16:
    case EMR_POLYDRAW: {
        if (!need(28)) return false;
        bool small = type == EMR_POLYDRAW16;
        uint32_t cnt = r.u32(24);
        std::vector<POINT> pts;
        if (!(small ? Points16(r, 28, cnt, pts) : Points32(r, 28, cnt, pts))) return false;
        // One type byte per point follows the points.
        size_t tOff = 28 + size_t(cnt) * (small ? 4 : 8);
        if (!r.has(tOff, cnt)) return false;
        // Outside a path bracket the path member serves as a scratch path, drawn as lines at the
        // end. Inside one the figures join the open path.
        bool own = !inPath;
        if (own) path = QPainterPath();
        if (path.elementCount() == 0) PathMoveTo(Map(cur.x, cur.y));
        for (uint32_t i = 0; i < cnt; ++i) {
            // Bits 1 and 2 give the kind: 6 is a move, 4 a curve, and the rest is drawn as a line.
            // Bit 0 closes the figure after the point.
            BYTE k = r.u8(tOff + i);
            if ((k & 6) == 6) PathMoveTo(pts[i]);
            else if ((k & 6) == 4 && i + 2 < cnt) {
                path.cubicTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
                // A curve uses three points, and the loop adds the third step itself. The close
                // flag is taken from the last of them, hence the second read of k.
                i += 2;
                k = r.u8(tOff + i);
            } else PathLineTo(pts[i]);
            if (k & 1) path.closeSubpath();
        }
        if (own) FillOrStroke(false, true);
        return true;
    }
    case EMR_BEGINPATH:
        // A new bracket throws away a path that was finished but not yet used.
        inPath = true;
        path = QPainterPath();
        havePath = false;
        return true;
    case EMR_ENDPATH:
        inPath = false;
        havePath = true;
        return true;
    case EMR_ABORTPATH:
        inPath = false;
        havePath = false;
        path = QPainterPath();
        return true;
    case EMR_CLOSEFIGURE:
        if (inPath) path.closeSubpath();
        return true;
    // Flattening needs no work here, as PathPolygons turns curves into lines when the path is
    // used.
    case EMR_FLATTENPATH:
    case EMR_WIDENPATH:
        return true;
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH:
        if (inPath || !havePath) return true;
        FillOrStroke(type != EMR_STROKEPATH, type != EMR_FILLPATH);
        return true;
    case EMR_SELECTCLIPPATH: {
        if (!need(12)) return false;
        if (inPath || !havePath) return true;
        std::vector<POINT> pts;
        std::vector<INT> counts;
        PathPolygons(pts, counts);
        path = QPainterPath();
        havePath = false;
        if (counts.empty()) return true;
        // Clip regions are in device units, while the path was built in target logical units.
        LPtoDP(t, pts.data(), static_cast<int>(pts.size()));
        HRGN rgn = CreatePolyPolygonRgn(pts.data(), counts.data(), static_cast<int>(counts.size()), GetPolyFillMode(t));
        SelectClip(rgn, r.i32(8));
        DeleteObject(rgn);
        return true;
    }
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT: {
        if (!need(24)) return false;
        RECT b = MapRect(r.rect(8));
        RECT nb{std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right), std::max(b.top, b.bottom)};
        if (type == EMR_INTERSECTCLIPRECT) IntersectClipRect(t, nb.left, nb.top, nb.right, nb.bottom);
        else ExcludeClipRect(t, nb.left, nb.top, nb.right, nb.bottom);
        return true;
    }
    case EMR_OFFSETCLIPRGN: {
        if (!need(16)) return false;
        OffsetClipRgn(t, ClampD(LenX(r.i32(8))), ClampD(LenY(r.i32(12))));
        return true;
    }
    case EMR_EXTSELECTCLIPRGN: {
        if (!need(16)) return false;
        uint32_t cb = r.u32(8);
        int mode = r.i32(12);
        if (mode < RGN_AND || mode > RGN_COPY) return true;
        // No region data with copy means that the picture drops its clip; with another mode there
        // is nothing to combine.
        if (cb == 0) {
            if (mode == RGN_COPY) SelectClip(nullptr, RGN_COPY);
            return true;
        }
        std::vector<RECT> rects;
        if (!RegionRects(r, 16, cb, rects)) return false;
        HRGN rgn = MakeRegion(rects, true);
        SelectClip(rgn, mode);
        DeleteObject(rgn);
        return true;
    }
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN: {
        // The region data follows a head whose size depends on the record: a fill adds the brush
        // index, and a frame adds that and the two border widths.
        size_t head = type == EMR_FRAMERGN ? 40 : (type == EMR_FILLRGN ? 32 : 28);
        if (!need(head)) return false;
        uint32_t cb = r.u32(24);
        std::vector<RECT> rects;
        if (!RegionRects(r, head, cb, rects)) return false;
        HRGN rgn = MakeRegion(rects, false);
        // the region is now in target logical units; the target maps it
        if (type == EMR_INVERTRGN) InvertRgn(t, rgn);
        else if (type == EMR_PAINTRGN) PaintRgn(t, rgn);
        else {
            bool made;
            HBRUSH b = BrushOf(r.u32(28), &made);
            if (b) {
                if (type == EMR_FILLRGN) FillRgn(t, rgn, b);
                else FrameRgn(t, rgn, b, std::max(1, ClampD(LenX(r.i32(32)))),
                              std::max(1, ClampD(LenY(r.i32(36)))));
                if (made) DeleteObject(b);
            }
        }
        DeleteObject(rgn);
        return true;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_TRANSPARENTBLT:
    case EMR_ALPHABLEND: {
        bool big = type != EMR_BITBLT;
        if (!need(big ? 108 : 100)) return false;
        RECT dst{r.i32(24), r.i32(28), 0, 0};
        dst.right = Add(dst.left, r.i32(32));
        dst.bottom = Add(dst.top, r.i32(36));
        // The field changes meaning with the record: a raster operation, the transparent colour
        // for EMR_TRANSPARENTBLT, or the blend function for EMR_ALPHABLEND.
        DWORD rop = r.u32(40);
        LONG xs = r.i32(44), ys = r.i32(48);
        float m11 = r.f32(52), m22 = r.f32(64), fdx = r.f32(68), fdy = r.f32(72);
        uint32_t offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92), cbBits = r.u32(96);
        // EMR_BITBLT has no source size of its own, which is why it is 8 bytes shorter; its source
        // is as large as the destination.
        LONG ws = big ? r.i32(100) : r.i32(32), hs = big ? r.i32(104) : r.i32(36);
        RECT td = MapRect(dst);
        if (cbBmi == 0) {
            // Without a bitmap a BitBlt is a fill with the brush; the other records then have
            // nothing to draw.
            if (type == EMR_BITBLT) PatBlt(t, td.left, td.top, td.right - td.left, td.bottom - td.top, rop);
            return true;
        }
        DibRef dib;
        if (!CheckDib(r, offBmi, cbBmi, offBits, cbBits, dib)) return false;
        // the source transform maps the source rectangle to the bitmap's pixels
        double sxf = std::isfinite(m11) && m11 != 0 ? m11 : 1, syf = std::isfinite(m22) && m22 != 0 ? m22 : 1;
        double tx = std::isfinite(fdx) ? fdx : 0, ty = std::isfinite(fdy) ? fdy : 0;
        QRect src(ClampD(xs * sxf + tx), ClampD(ys * syf + ty),
                  ClampD(ws * sxf), ClampD(hs * syf));
        // The two types that use the field for something else are ruled out before it is compared
        // with a raster operation.
        if (Turned() && type != EMR_ALPHABLEND && type != EMR_TRANSPARENTBLT && rop == SRCCOPY) {
            DrawDibTurned(dib, src, QRectF(QPointF(dst.left, dst.top), QPointF(dst.right, dst.bottom)));
            return true;
        }
        if (type == EMR_ALPHABLEND) AlphaDib(dib, src, td, rop);
        else DrawDib(dib, src, td, type == EMR_TRANSPARENTBLT ? SRCCOPY : rop, type == EMR_TRANSPARENTBLT, rop & 0xFFFFFF);
        return true;
    }
    case EMR_STRETCHDIBITS: {
        if (!need(80)) return false;
        RECT dst{r.i32(24), r.i32(28), 0, 0};
        LONG xs = r.i32(32), ys = r.i32(36), ws = r.i32(40), hs = r.i32(44);
        dst.right = Add(dst.left, r.i32(72));
        dst.bottom = Add(dst.top, r.i32(76));
        DibRef dib;
        if (!CheckDib(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), dib)) return false;
        if (Turned() && r.u32(68) == SRCCOPY && r.u32(64) == DIB_RGB_COLORS) {
            // the source rows are counted from the bottom for bottom-up bitmaps
            int ih = std::abs(dib.info->bmiHeader.biHeight);
            // Turns a row counted from the bottom into one counted from the top: height 100, ys 10
            // and hs 20 give 100 - 10 - 20 = 70. Top-down bitmaps use ys as it is.
            int top = dib.info->bmiHeader.biHeight > 0 ? Clamp(static_cast<long long>(ih) - ys - hs) : ys;
            DrawDibTurned(dib, QRect(static_cast<int>(xs), top, static_cast<int>(ws), static_cast<int>(hs)),
                          QRectF(QPointF(dst.left, dst.top), QPointF(dst.right, dst.bottom)));
            return true;
        }
        RECT td = MapRect(dst);
        StretchDIBits(t, td.left, td.top, td.right - td.left, td.bottom - td.top, xs, ys, ws, hs, dib.bits, dib.info,
                      DIB_RGB_COLORS, r.u32(68));
        return true;
    }
    case EMR_SETDIBITSTODEVICE: {
        if (!need(76)) return false;
        LONG xd = r.i32(24), yd = r.i32(28), xs = r.i32(32), ys = r.i32(36), ws = r.i32(40), hs = r.i32(44);
        DibRef dib;
        if (!CheckDib(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), dib)) return false;
        uint32_t start = r.u32(68), scans = r.u32(72);
        (void)start;
        (void)scans;
        int ih = std::abs(dib.info->bmiHeader.biHeight);
        // rows counted from the bottom for bottom-up bitmaps
        int top = dib.info->bmiHeader.biHeight > 0 ? Clamp(static_cast<long long>(ih) - ys - hs) : ys;
        // The record has one size for source and destination, so the same ws and hs are used for
        // both.
        RECT dst{xd, yd, Add(xd, ws), Add(yd, hs)};
        if (Turned()) {
            DrawDibTurned(dib, QRect(static_cast<int>(xs), top, static_cast<int>(ws), static_cast<int>(hs)),
                          QRectF(QPointF(dst.left, dst.top), QPointF(dst.right, dst.bottom)));
            return true;
        }
        DrawDib(dib, QRect(static_cast<int>(xs), top, static_cast<int>(ws), static_cast<int>(hs)), MapRect(dst), SRCCOPY, false, 0);
        return true;
    }
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA:
        if (!need(76)) return false;
        Text(r, 36, type == EMR_EXTTEXTOUTW, r.f32(28));
        return true;
    case EMR_SMALLTEXTOUT: {
        if (!need(36)) return false;
        constexpr uint32_t kNoRect = 0x100, kSmallChars = 0x200;
        LONG x = r.i32(8), y = r.i32(12);
        uint32_t cnt = r.u32(16), opts = r.u32(20);
        size_t at = 36;
        RECT rc{};
        // Unless the flag is set, a 16 byte rectangle comes before the characters, which moves
        // their start from 36 to 52.
        if (!(opts & kNoRect)) {
            if (!need(52)) return false;
            rc = r.rect(36);
            at = 52;
        }
        size_t cw = (opts & kSmallChars) ? 1 : 2;
        if (cnt > (n - at) / cw) return false;
        std::u16string s;
        for (uint32_t i = 0; i < cnt; ++i) s.push_back(cw == 1 ? char16_t(r.u8(at + i)) : char16_t(r.u16(at + i * 2)));
        POINT p = Map(x, y);
        bool hasRect = !(opts & kNoRect) && (opts & (ETO_OPAQUE | ETO_CLIPPED)) && rc.right > rc.left && rc.bottom > rc.top;
        RECT trc = MapRect(rc);
        // The record has no advances, so the target spaces the characters itself.
        ExtTextOutW(t, p.x, p.y, opts & (ETO_OPAQUE | ETO_CLIPPED | ETO_RTLREADING), hasRect ? &trc : nullptr,
                    reinterpret_cast<LPCWSTR>(s.c_str()), cnt, nullptr);
        return true;
    }
    case EMR_EXTFLOODFILL: {
        if (!need(24)) return false;
        POINT p = Map(r.i32(8), r.i32(12));
        // A mode of 1 spreads over the given colour; other values treat that colour as the border.
        FloodFill(p, r.u32(16) & 0xFFFFFF, r.u32(20) == 1);
        return true;
    }
    case EMR_MASKBLT: {
        if (!need(128)) return false;
        RECT dst{r.i32(24), r.i32(28), 0, 0};
        dst.right = Add(dst.left, r.i32(32));
        dst.bottom = Add(dst.top, r.i32(36));
        DWORD rop4 = r.u32(40);
        // The low 24 bits are the operation where the mask is 1, the top byte the one where it is
        // 0. 0xAACC0020 splits into 0xCC0020, which is SRCCOPY, and 0xAA.
        DWORD fore = rop4 & 0xFFFFFF;
        uint32_t back = rop4 >> 24;
        QRect src = SourceRect(r, 52, r.i32(44), r.i32(48), r.i32(32), r.i32(36));
        if (r.u32(88) == 0) {
            RECT td = MapRect(dst);
            PatBlt(t, td.left, td.top, td.right - td.left, td.bottom - td.top, fore);
            return true;
        }
        DibRef dib;
        if (!CheckDib(r, r.u32(84), r.u32(88), r.u32(92), r.u32(96), dib)) return false;
        DibRef mask;
        bool haveMask = r.u32(116) != 0 && CheckDib(r, r.u32(112), r.u32(116), r.u32(120), r.u32(124), mask);
        if (haveMask && fore == SRCCOPY && back == 0xAA) {
            // the mask's 1 bits take the source, its 0 bits leave the destination
            QRect sr = src.normalized();
            QImage img = Masked(dib, &mask, QPoint(Clamp(r.i32(100)), Clamp(r.i32(104))), sr);
            QTransform to = PictureToTarget();
            // Three corners are mapped without rounding to place the image, so it turns with the
            // picture.
            DrawOnto(img, to.map(QPointF(dst.left, dst.top)), to.map(QPointF(dst.right, dst.top)),
                     to.map(QPointF(dst.left, dst.bottom)));
            return true;
        }
        DrawDib(dib, src, MapRect(dst), fore, false, 0);
        return true;
    }
    case EMR_PLGBLT: {
        if (!need(140)) return false;
        QRect src = SourceRect(r, 64, r.i32(48), r.i32(52), r.i32(56), r.i32(60));
        DibRef dib;
        if (!CheckDib(r, r.u32(96), r.u32(100), r.u32(104), r.u32(108), dib)) return false;
        DibRef mask;
        bool haveMask = r.u32(128) != 0 && CheckDib(r, r.u32(124), r.u32(128), r.u32(132), r.u32(136), mask);
        QRect sr = src.normalized();
        QImage img = Masked(dib, haveMask ? &mask : nullptr, QPoint(Clamp(r.i32(112)), Clamp(r.i32(116))), sr);
        // The record gives three corners in picture units: top left, top right and bottom left.
        // Each is mapped by itself, so the parallelogram also follows a turning transform.
        DrawOnto(img, MapF(r.i32(24), r.i32(28)), MapF(r.i32(32), r.i32(36)), MapF(r.i32(40), r.i32(44)));
        return true;
    }
    case EMR_POLYTEXTOUTW:
    case EMR_POLYTEXTOUTA: {
        if (!need(40)) return false;
        uint32_t cnt = r.u32(36);
        // The text blocks take 40 bytes each after a 40 byte head. Text checks where their strings
        // lie.
        if (cnt > (n - 40) / 40) return false;
        for (uint32_t i = 0; i < cnt; ++i) Text(r, 40 + size_t(i) * 40, type == EMR_POLYTEXTOUTW, 0);
        return true;
    }
    case EMR_GRADIENTFILL: {
        if (!need(36)) return false;
        uint32_t nv = r.u32(24), nt = r.u32(28), mode = r.u32(32);
        if (nv > (n - 36) / 16) return false;
        size_t tri = 36 + size_t(nv) * 16;
        // Mode 2 lists triangles as three vertex indexes; the other modes list rectangles as two,
        // for opposite corners.
        size_t each = mode == 2 ? 12 : 8;
        if (nt > (n - tri) / each) return false;
        struct V
        {
            QPointF p;
            QColor c;
        };
        std::vector<V> vs(nv);
        for (uint32_t i = 0; i < nv; ++i) {
            size_t o = 36 + size_t(i) * 16;
            vs[i].p = MapF(r.i32(o), r.i32(o + 4));
            // Colours have 16 bits a channel and QColor takes 8, so the upper byte is used: 0xFF00
            // becomes 255.
            vs[i].c = QColor(r.u16(o + 8) >> 8, r.u16(o + 10) >> 8, r.u16(o + 12) >> 8);
        }
        DC* d = AsDC(t);
        QPainter* p = d ? d->GdiPainter() : nullptr;
        QTransform toDev = QtDCLogicalToDevice(t);
        for (uint32_t i = 0; i < nt; ++i) {
            size_t o = tri + size_t(i) * each;
            if (mode == 2) {
                uint32_t a = r.u32(o), b = r.u32(o + 4), c = r.u32(o + 8);
                // Indexes are checked shape by shape: a bad one ends the record with false, while
                // shapes before it stay drawn.
                if (a >= nv || b >= nv || c >= nv) return false;
                // A triangle is filled with the mean of its corner colours: red values of 255, 0
                // and 0 give 85.
                QColor avg((vs[a].c.red() + vs[b].c.red() + vs[c].c.red()) / 3,
                           (vs[a].c.green() + vs[b].c.green() + vs[c].c.green()) / 3,
                           (vs[a].c.blue() + vs[b].c.blue() + vs[c].c.blue()) / 3);
                if (p) {
                    QPolygonF poly;
                    poly << toDev.map(vs[a].p) << toDev.map(vs[b].p) << toDev.map(vs[c].p);
                    p->save();
                    p->setPen(Qt::NoPen);
                    p->setBrush(avg);
                    p->drawPolygon(poly);
                    p->restore();
                }
            } else {
                uint32_t a = r.u32(o), b = r.u32(o + 4);
                if (a >= nv || b >= nv) return false;
                QRectF box = QRectF(toDev.map(vs[a].p), toDev.map(vs[b].p)).normalized();
                if (p) {
                    QLinearGradient g(box.topLeft(), mode == 0 ? box.topRight() : box.bottomLeft());
                    QPointF pa = toDev.map(vs[a].p);
                    // The gradient starts at the left or top edge of the sorted box, so it has to
                    // be known which vertex lies there; the order in the record or a mirrored
                    // mapping can put either one first. Half a pixel allows for rounding.
                    bool aFirst = mode == 0 ? pa.x() <= box.left() + 0.5 : pa.y() <= box.top() + 0.5;
                    g.setColorAt(0, aFirst ? vs[a].c : vs[b].c);
                    g.setColorAt(1, aFirst ? vs[b].c : vs[a].c);
                    p->save();
                    p->fillRect(box, g);
                    p->restore();
                }
            }
        }
        return true;
    }
    default:
        return true;  // records without drawing of their own, or not known: skipped
    }
}

}  // namespace

// FALSE means a handle without bytes, an unusable device context or no rectangle, but also that
// some record could not be played; the others have then been drawn all the same.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rc)
{
    const std::vector<BYTE>* b = EnhBytes(emf);
    if (!b || !AsDC(hdc) || !rc) return FALSE;
    std::vector<BYTE> copy = *b;  // the handle may be deleted by what the picture's target does
    EmfPlayer p(hdc, copy.data(), copy.size(), *rc);
    return p.Play() ? TRUE : FALSE;
}

// Plays straight from the caller's buffer without a copy, so the bytes must stay in place and
// unchanged until it returns.
bool GdiPlayEnhMetaFileBytes(HDC hdc, const BYTE* data, size_t size, const RECT& rc)
{
    EmfPlayer p(hdc, data, size, rc);
    return p.Play();
}

// Graphics: creation on a device context or an image, state, transforms, clipping and the
// drawing of lines, shapes and images.
#include "platform/gdiplus/gdiplus_internal.h"

#include <cmath>
#include <cstring>

namespace Gdiplus {

// ---------------------------------------------------------------------------------------------
// Start-up. Every function works without it; the token only pairs the two calls.

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output)
{
    // The token is mandatory because it is written unconditionally on success, while output may be
    // null. Both checks come before the counter moves, so a failed call uses up no token.
    if (!token || !input) return InvalidParameter;
    if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
    QtEnsureApplication();
    static ULONG_PTR next = 1;
    *token = next++;
    if (output) *output = GdiplusStartupOutput{};
    return Ok;
}

// Ignores its token and releases nothing, so graphics objects still alive at this point must be
// deleted by their owners as usual.
void GdiplusShutdown(ULONG_PTR) {}

// ---------------------------------------------------------------------------------------------
// Graphics object

GpGraphics::~GpGraphics()
{
    // The hold on the DC has to be given up first, while the handle still exists; DeleteDC may
    // destroy it on the next line.
    if (hdc) QtDCReleaseOwner(hdc, this);
    // ownDC is set for graphics made by GdipGetImageGraphicsContext, whose DC was created just for
    // them. A handle passed to GdipCreateFromHDC belongs to the caller and is left alone.
    if (ownDC && hdc) DeleteDC(hdc);
}

// Gives device pixels per page unit from the horizontal resolution alone; PageTransform corrects
// the vertical axis. At 96 dpi a point is 96 / 72 = 1.33 pixels and a millimetre 96 / 25.4 = 3.78.
REAL GpGraphics::PagePixelsPerUnit(Unit u) const
{
    switch (u) {
    case UnitPoint:
        return dpiX / 72.0f;
    case UnitInch:
        return dpiX;
    case UnitDocument:
        return dpiX / 300.0f;
    case UnitMillimeter:
        return dpiX / 25.4f;
    default:
        return 1.0f;  // world, display and pixel units are device pixels here
    }
}

QTransform GpGraphics::PageTransform() const
{
    // Physical units need their own vertical factor when the resolutions differ: the ratio cancels
    // dpiX out of sx and puts dpiY in its place. With inches, scale 1, dpiX 96 and dpiY 192, sx is
    // 96 and sy is 96 * 2 = 192. Pixel-like units use the page scale on both axes.
    double sx = PagePixelsPerUnit(pageUnit) * pageScale;
    double sy = sx * (pageUnit == UnitPoint || pageUnit == UnitInch || pageUnit == UnitDocument || pageUnit == UnitMillimeter
                          ? dpiY / dpiX
                          : 1.0);
    return QTransform::fromScale(sx, sy);
}

// Returns the DC's painter with this object's state on it, or null when the DC has none, which the
// drawing functions treat as success without painting. The costly set-up is repeated only when the
// DC asks for it, when serial has moved since it was last applied, or when the DC's own clip has
// changed. State changes must therefore go through Changed() to reach the painter.
QPainter* GpGraphics::Painter()
{
    bool reconfigure = false;
    QPainter* p = QtDCPainter(hdc, this, &reconfigure);
    if (!p) return nullptr;
    QRegion dcClip;
    unsigned dcSerial = 0;
    bool dcClipped = QtDCClip(hdc, &dcClip, &dcSerial);
    if (reconfigure || applied != serial || appliedDcClip != dcSerial) {
        // Qt reads clip shapes through the transform in force when they are set. Both clips are
        // already in device pixels, so they are set under base alone; under the full transform
        // further down, the world and page scaling would be applied to them a second time.
        p->setTransform(base);
        if (dcClipped)
            p->setClipRegion(dcClip);
        else
            p->setClipping(false);
        // The DC's clip limits whatever this object does, so its own clip may only narrow it.
        // Replacing is right only when the DC has no clip, as there is nothing to keep.
        if (hasClip) p->setClipPath(clip, dcClipped ? Qt::IntersectClip : Qt::ReplaceClip);
        // the platform centres its pixels on whole coordinates: seen by antialiased drawing
        QTransform offset;
        if (Antialias() && pixelOffset != PixelOffsetModeHalf && pixelOffset != PixelOffsetModeHighQuality)
            offset = QTransform::fromTranslate(0.5, 0.5);
        // Qt applies the left factor first: world to device, then the half-pixel shift, then base.
        // The shift is thus half a device pixel at any zoom: under a world scale of 10, x = 1 goes
        // to 10 and then to 10.5, not to 15.
        p->setTransform(ToDevice() * offset * base);
        p->setRenderHint(QPainter::Antialiasing, Antialias());
        // Text loses its smoothing only under the two single-bit hints; the system default counts
        // as smoothed.
        p->setRenderHint(QPainter::TextAntialiasing,
                         textHint != TextRenderingHintSingleBitPerPixel && textHint != TextRenderingHintSingleBitPerPixelGridFit);
        p->setRenderHint(QPainter::SmoothPixmapTransform, interpolation != InterpolationModeNearestNeighbor);
        p->setOpacity(1.0);
        // Remember what was applied, so that the next call with unchanged state and DC clip can
        // skip the whole block.
        applied = serial;
        appliedDcClip = dcSerial;
    }
    // Set on every call, outside the cached block, so a composition mode left on the painter by
    // other drawing does not carry over into this one.
    p->setCompositionMode(compositing == CompositingModeSourceCopy ? QPainter::CompositionMode_Source
                                                                   : QPainter::CompositionMode_SourceOver);
    return p;
}

// Adds one entry to the DC's recording and costs almost nothing when the DC is not recording. The
// reals are kept as given, in world units, and also mapped to rounded device points through the
// current transform, so the entry stays meaningful after the transform changes.
void GpGraphics::Record(const char* name, std::initializer_list<double> reals, std::initializer_list<long> args,
                        const std::u16string& text)
{
    if (!QtDCIsRecording(hdc)) return;
    GdiRecord r;
    r.name = name;
    r.reals.assign(reals.begin(), reals.end());
    r.args.assign(args.begin(), args.end());
    r.text = text;
    QTransform t = ToDevice();
    // Two reals make one point, and an odd one at the end is left out: five reals give two points.
    // The test is written as i + 1 < size because size() - 1 would wrap round to a huge number for
    // an empty list.
    for (size_t i = 0; i + 1 < r.reals.size(); i += 2) {
        QPointF d = t.map(QPointF(r.reals[i], r.reals[i + 1]));
        r.device.push_back(POINT{static_cast<LONG>(std::lround(d.x())), static_cast<LONG>(std::lround(d.y()))});
    }
    QtDCRecord(hdc, r);
}

// Like Record, but also stores the outline as device points with a type for each: 6 starts a
// figure, 2 ends a line, 4 marks each of the three points of a curve, and bit 1 is added to the
// last point of a closed figure. fill is null for strokes, which get neither close bits nor
// pixels.
void GpGraphics::RecordShape(const char* name, std::initializer_list<double> reals, std::initializer_list<long> args,
                             const QPainterPath& worldPath, double penWidth, const BrushState* fill)
{
    if (!QtDCIsRecording(hdc)) return;
    GdiRecord r;
    r.name = name;
    r.reals.assign(reals.begin(), reals.end());
    r.args.assign(args.begin(), args.end());
    QTransform t = ToDevice();
    for (size_t i = 0; i + 1 < r.reals.size(); i += 2) {
        QPointF d = t.map(QPointF(r.reals[i], r.reals[i + 1]));
        r.device.push_back(POINT{static_cast<LONG>(std::lround(d.x())), static_cast<LONG>(std::lround(d.y()))});
    }
    QPainterPath dev = t.map(worldPath);
    auto pt = [](const QPointF& q) { return POINT{static_cast<LONG>(std::lround(q.x())), static_cast<LONG>(std::lround(q.y()))}; };
    for (int i = 0; i < dev.elementCount(); ++i) {
        const QPainterPath::Element& e = dev.elementAt(i);
        if (e.isMoveTo()) {
            // the previous figure is closed when it ends where it started
            if (!r.pathPoints.empty() && i > 0) {
                // Walk back to just past the move that began the figure. For types 6, 2, 2, 2
                // start goes from 4 down to 1, so point 0 is compared with point 3.
                size_t start = r.pathPoints.size();
                while (start > 0 && r.pathTypes[start - 1] != 6) --start;
                // The points compared are already rounded, so a figure whose ends fall on the same
                // pixel counts as closed.
                if (start > 0 && r.pathPoints[start - 1].x == r.pathPoints.back().x &&
                    r.pathPoints[start - 1].y == r.pathPoints.back().y && fill)
                    r.pathTypes.back() |= 1;
            }
            r.pathPoints.push_back(pt(e));
            r.pathTypes.push_back(6);
        } else if (e.isLineTo()) {
            r.pathPoints.push_back(pt(e));
            r.pathTypes.push_back(2);
        } else if (e.isCurveTo() && i + 2 < dev.elementCount()) {
            // Qt stores a cubic as one curve element followed by two data elements. All three are
            // taken here and the index skips the data pair, which would otherwise be visited as
            // elements of their own.
            r.pathPoints.push_back(pt(e));
            r.pathPoints.push_back(pt(dev.elementAt(i + 1)));
            r.pathPoints.push_back(pt(dev.elementAt(i + 2)));
            r.pathTypes.insert(r.pathTypes.end(), {4, 4, 4});
            i += 2;
        }
    }
    // The check above runs only when another figure begins, so the last figure is never seen by
    // it. A filled area is closed by nature, so it is marked without comparing its ends.
    if (fill && !r.pathTypes.empty()) r.pathTypes.back() |= 1;
    // The root of the determinant is the average scale of the transform, giving one width even
    // when the axes differ. Scales of 2 and 8 give a determinant of 16 and a factor of 4, so a pen
    // of width 3 is recorded as 12.
    r.penWidth = penWidth * std::sqrt(std::abs(t.determinant()));
    // A solid brush is fully described by the colour in the arguments. Other brushes are painted
    // into a small image of the shape, so the record holds their real look.
    if (fill && fill->type != BrushTypeSolidColor) {
        QRect box = dev.boundingRect().toAlignedRect();
        // An empty box or one over 4096 pixels on a side gets no pixels, which caps a record at
        // 4096 * 4096 * 4 bytes, or 64 MiB. The outline and the colour are still recorded.
        if (!box.isEmpty() && box.width() <= 4096 && box.height() <= 4096) {
            QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            // Same mapping as on the device, then shifted so the box's corner lands on the image's
            // origin: with a box at (100, 50), device point (100, 50) is drawn at (0, 0).
            p.setTransform(t * QTransform::fromTranslate(-box.x(), -box.y()));
            FillWithBrush(this, &p, worldPath, *fill);
            // Painting must be finished before the image's bits are read below.
            p.end();
            r.pixelWidth = img.width();
            r.pixelHeight = img.height();
            r.pixels.resize(static_cast<size_t>(img.width()) * static_cast<size_t>(img.height()));
            // Rows are packed without gaps, four bytes a pixel, so pixel (x, y) is at index y *
            // width + x.
            for (int y = 0; y < img.height(); ++y)
                std::memcpy(r.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(img.width()), img.constScanLine(y),
                            static_cast<size_t>(img.width()) * 4);
        }
    }
    QtDCRecord(hdc, r);
}

// Picks a single colour to stand for the brush in a record. Gradients and hatches are reduced to
// one of their colours and other types give 0; Fill records the brush type beside it, so that 0 is
// not mistaken for a real colour.
long RecColour(const BrushState& b)
{
    switch (b.type) {
    case BrushTypeSolidColor:
        return static_cast<long>(b.color);
    case BrushTypeLinearGradient:
        return static_cast<long>(b.c1);
    case BrushTypePathGradient:
        return static_cast<long>(b.centerColor);
    case BrushTypeHatchFill:
        return static_cast<long>(b.fore);
    default:
        return 0;
    }
}

// Common end of both creation functions. The mapping, base transform and resolution are read from
// the DC at this moment. The caller gets ownership of the object, and own decides whether its
// destructor also deletes the DC.
static Status MakeGraphics(HDC hdc, bool own, GpGraphics** out)
{
    auto* g = new GpGraphics;
    g->hdc = hdc;
    g->ownDC = own;
    g->dcMap = QtDCLogicalToDevice(hdc);
    g->base = QtDCBaseTransform(hdc);
    QPoint dpi = QtDCDpi(hdc);
    g->dpiX = static_cast<REAL>(dpi.x());
    g->dpiY = static_cast<REAL>(dpi.y());
    *out = g;
    return Ok;
}

Status GdipCreateFromHDC(HDC hdc, GpGraphics** out)
{
    // GetObjectType returns 0 for a handle that names no GDI object, so stale handles are refused
    // before anything is allocated.
    if (!out || !hdc || GetObjectType(hdc) == 0) return InvalidParameter;
    return MakeGraphics(hdc, false, out);
}

Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** out)
{
    ImageImpl* im = Impl(image);
    if (!im || !out) return InvalidParameter;
    // The format is settled before the DC is created, because the DC is built on the address of
    // this very QImage and a later conversion would swap the pixels under it.
    if (im->img.format() != QImage::Format_ARGB32_Premultiplied)
        im->img = im->img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Drawing is about to change the image, so the colour-keyed copy cached by Keyed() is dropped.
    im->keyedFrom = -1;
    HDC hdc = QtCreateImageDC(&im->img);
    if (!hdc) return OutOfMemory;
    // Passing true makes the graphics delete the DC with itself. The DC's resolution is then
    // overwritten with the image's, so inches and millimetres follow the image and not the DC.
    Status s = MakeGraphics(hdc, true, out);
    (*out)->dpiX = im->dpiX;
    (*out)->dpiY = im->dpiY;
    return s;
}

Status GdipDeleteGraphics(GpGraphics* g)
{
    if (!g) return InvalidParameter;
    delete g;
    return Ok;
}

// Lends the DC out for direct GDI drawing. Until GdipReleaseDC is called, each function guarded by
// GRAPHICS_OK answers ObjectBusy, and a second GdipGetDC does the same.
Status GdipGetDC(GpGraphics* g, HDC* hdc)
{
    if (!g || !hdc) return InvalidParameter;
    if (g->dcOut) return ObjectBusy;
    g->dcOut = true;
    // The painter is given up before the handle leaves, so this object no longer holds the DC
    // while the caller draws on it.
    QtDCReleaseOwner(g->hdc, g);
    *hdc = g->hdc;
    return Ok;
}

Status GdipReleaseDC(GpGraphics* g, HDC hdc)
{
    // Only the handle that was lent can be returned, and only once per GdipGetDC.
    if (!g || hdc != g->hdc || !g->dcOut) return InvalidParameter;
    g->dcOut = false;
    // The caller may have altered the DC meanwhile, so the next Painter() call must set everything
    // up again.
    g->Changed();
    return Ok;
}

// Guard for the start of a function, before it changes anything. It returns from the enclosing
// function, which must therefore return Status; the do/while makes it a single statement that is
// followed by a semicolon.
#define GRAPHICS_OK(g)                 \
    do {                               \
        if (!(g)) return InvalidParameter; \
        if ((g)->dcOut) return ObjectBusy; \
    } while (0)

Status GdipGetDpiX(GpGraphics* g, REAL* dpi)
{
    if (!g || !dpi) return InvalidParameter;
    *dpi = g->dpiX;
    return Ok;
}

Status GdipGetDpiY(GpGraphics* g, REAL* dpi)
{
    if (!g || !dpi) return InvalidParameter;
    *dpi = g->dpiY;
    return Ok;
}

Status GdipSaveGraphics(GpGraphics* g, GraphicsState* state)
{
    GRAPHICS_OK(g);
    if (!state) return InvalidParameter;
    // Saved is filled by position, so this list must follow the order of its members. A new piece
    // of state has to be added to the struct, here and in GdipRestoreGraphics, or it will survive
    // a restore unchanged.
    GpGraphics::Saved s{g->nextToken++, g->world,   g->pageUnit,     g->pageScale,   g->hasClip,
                        g->clip,        g->smoothing, g->textHint, g->quality, g->compositing,
                        g->interpolation, g->pixelOffset};
    g->saved.push_back(s);
    *state = s.token;
    return Ok;
}

Status GdipRestoreGraphics(GpGraphics* g, GraphicsState state)
{
    GRAPHICS_OK(g);
    // Searches from the newest entry down. The decrement sits in the condition because an unsigned
    // index can never be below zero.
    for (size_t i = g->saved.size(); i-- > 0;) {
        if (g->saved[i].token != state) continue;
        // This is a reference into the vector, so every field must be copied out before the resize
        // below destroys the entry. With tokens 1, 2 and 3 saved, restoring 2 finds index 1 and
        // leaves only token 1, so a token can be restored just once.
        const auto& s = g->saved[i];
        g->world = s.world;
        g->pageUnit = s.pageUnit;
        g->pageScale = s.pageScale;
        g->hasClip = s.hasClip;
        g->clip = s.clip;
        g->smoothing = s.smoothing;
        g->textHint = s.textHint;
        g->quality = s.quality;
        g->compositing = s.compositing;
        g->interpolation = s.interpolation;
        g->pixelOffset = s.pixelOffset;
        g->saved.resize(i);  // states saved after it are gone too
        g->Changed();
        return Ok;
    }
    return Ok;  // an unknown token changes nothing, as on the platform
}

// Check is an expression on the parameter v. It is evaluated before the field is touched, so a
// refused value leaves the old one in force.
#define SIMPLE_SETTER(Name, Field, Type, Check)          \
    Status Name(GpGraphics* g, Type v)                   \
    {                                                    \
        GRAPHICS_OK(g);                                  \
        if (!(Check)) return InvalidParameter;           \
        g->Field = v;                                    \
        g->Changed();                                    \
        return Ok;                                       \
    }
// Getters test the pointers but not dcOut, so state can still be read while the DC is lent out.
#define SIMPLE_GETTER(Name, Field, Type)                 \
    Status Name(GpGraphics* g, Type* v)                  \
    {                                                    \
        if (!g || !v) return InvalidParameter;           \
        *v = g->Field;                                   \
        return Ok;                                       \
    }

// The ranges rely on the order of the enum values. Page scale must be above 0 since GdipDrawImage
// divides by it; the comparison also turns away NaN, which is not greater than anything.
SIMPLE_SETTER(GdipSetSmoothingMode, smoothing, SmoothingMode, v >= SmoothingModeDefault && v <= SmoothingModeAntiAlias8x8)
SIMPLE_GETTER(GdipGetSmoothingMode, smoothing, SmoothingMode)
SIMPLE_SETTER(GdipSetCompositingQuality, quality, CompositingQuality, v >= CompositingQualityDefault && v <= CompositingQualityAssumeLinear)
SIMPLE_GETTER(GdipGetCompositingQuality, quality, CompositingQuality)
SIMPLE_SETTER(GdipSetCompositingMode, compositing, CompositingMode, v == CompositingModeSourceOver || v == CompositingModeSourceCopy)
SIMPLE_GETTER(GdipGetCompositingMode, compositing, CompositingMode)
SIMPLE_SETTER(GdipSetTextRenderingHint, textHint, TextRenderingHint, v >= TextRenderingHintSystemDefault && v <= TextRenderingHintClearTypeGridFit)
SIMPLE_GETTER(GdipGetTextRenderingHint, textHint, TextRenderingHint)
SIMPLE_SETTER(GdipSetInterpolationMode, interpolation, InterpolationMode, v >= InterpolationModeDefault && v <= InterpolationModeHighQualityBicubic)
SIMPLE_GETTER(GdipGetInterpolationMode, interpolation, InterpolationMode)
SIMPLE_SETTER(GdipSetPixelOffsetMode, pixelOffset, PixelOffsetMode, v >= PixelOffsetModeDefault && v <= PixelOffsetModeHalf)
SIMPLE_GETTER(GdipGetPixelOffsetMode, pixelOffset, PixelOffsetMode)
SIMPLE_SETTER(GdipSetPageUnit, pageUnit, Unit, v >= UnitWorld && v <= UnitMillimeter && v != UnitWorld)
SIMPLE_GETTER(GdipGetPageUnit, pageUnit, Unit)
SIMPLE_SETTER(GdipSetPageScale, pageScale, REAL, v > 0 && v < 1e9f)
SIMPLE_GETTER(GdipGetPageScale, pageScale, REAL)

static void Combine(QTransform& target, const QTransform& m, MatrixOrder order)
{
    // prepend applies m first (in world space), append after the current transform
    target = order == MatrixOrderAppend ? target * m : m * target;
}

Status GdipSetWorldTransform(GpGraphics* g, GpMatrix* m)
{
    GRAPHICS_OK(g);
    if (!m) return InvalidParameter;
    g->world = m->m;
    g->Changed();
    return Ok;
}

Status GdipGetWorldTransform(GpGraphics* g, GpMatrix* m)
{
    if (!g || !m) return InvalidParameter;
    m->m = g->world;
    return Ok;
}

Status GdipResetWorldTransform(GpGraphics* g)
{
    GRAPHICS_OK(g);
    // Clears the world transform only; page unit and page scale stay in force.
    g->world.reset();
    g->Changed();
    return Ok;
}

Status GdipMultiplyWorldTransform(GpGraphics* g, const GpMatrix* m, MatrixOrder order)
{
    GRAPHICS_OK(g);
    if (!m) return InvalidParameter;
    Combine(g->world, m->m, order);
    g->Changed();
    return Ok;
}

// Under MatrixOrderPrepend the shift is measured in the existing world units, under
// MatrixOrderAppend in the units after them. With a world scale of 2, moving by 10 takes x to 2x +
// 20 when prepended and to 2x + 10 when appended.
Status GdipTranslateWorldTransform(GpGraphics* g, REAL dx, REAL dy, MatrixOrder order)
{
    GRAPHICS_OK(g);
    Combine(g->world, QTransform::fromTranslate(dx, dy), order);
    g->Changed();
    return Ok;
}

Status GdipScaleWorldTransform(GpGraphics* g, REAL sx, REAL sy, MatrixOrder order)
{
    GRAPHICS_OK(g);
    Combine(g->world, QTransform::fromScale(sx, sy), order);
    g->Changed();
    return Ok;
}

Status GdipRotateWorldTransform(GpGraphics* g, REAL angle, MatrixOrder order)
{
    GRAPHICS_OK(g);
    QTransform r;
    r.rotate(angle);  // clockwise on a y-down device, as the platform turns
    Combine(g->world, r, order);
    g->Changed();
    return Ok;
}

// ---------------------------------------------------------------------------------------------
// Clipping: kept in device pixels, so later transforms do not move it.

static Status SetClip(GpGraphics* g, const QPainterPath& world, CombineMode mode)
{
    GRAPHICS_OK(g);
    // The shape is fixed in device pixels with the transform of this moment, which is what makes
    // later transform changes leave it in place.
    QPainterPath dev = g->ToDevice().map(world);
    QPainterPath cur = g->clip;
    if (!g->hasClip) {
        // Without a clip everything is visible, which is not the same as an empty path. A huge
        // rectangle stands in for it so the operations below have something to cut from: for a DC
        // 800 wide it runs from -1000000 to 1000800.
        QSize sz = QtDCSize(g->hdc);
        cur = QPainterPath();
        cur.addRect(QRectF(-1e6, -1e6, 2e6 + sz.width(), 2e6 + sz.height()));
    }
    // Example on one axis, with the current clip 0 to 10 and the new shape 5 to 15: intersect
    // leaves 5 to 10, union 0 to 15, xor 0 to 5 and 10 to 15, exclude 0 to 5, and complement 10 to
    // 15.
    switch (mode) {
    case CombineModeReplace:
        cur = dev;
        break;
    case CombineModeIntersect:
        cur = cur.intersected(dev);
        break;
    case CombineModeUnion:
        cur = cur.united(dev);
        break;
    case CombineModeXor:
        cur = cur.united(dev).subtracted(cur.intersected(dev));
        break;
    case CombineModeExclude:
        cur = cur.subtracted(dev);
        break;
    case CombineModeComplement:
        cur = dev.subtracted(cur);
        break;
    default:
        // Nothing has been stored yet, so an unknown mode leaves the old clip as it was.
        return InvalidParameter;
    }
    g->clip = cur;
    g->hasClip = true;
    g->Changed();
    return Ok;
}

Status GdipSetClipRect(GpGraphics* g, REAL x, REAL y, REAL w, REAL h, CombineMode mode)
{
    QPainterPath p;
    // Normalizing lets negative sizes describe a real area: x = 10 with w = -4 covers 6 to 10.
    p.addRect(QRectF(x, y, w, h).normalized());
    return SetClip(g, p, mode);
}

Status GdipSetClipRectI(GpGraphics* g, INT x, INT y, INT w, INT h, CombineMode mode)
{
    return GdipSetClipRect(g, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h), mode);
}

Status GdipSetClipPath(GpGraphics* g, GpPath* path, CombineMode mode)
{
    if (!path) return InvalidParameter;
    return SetClip(g, path->Filled(), mode);
}

Status GdipSetClipGraphics(GpGraphics* g, GpGraphics* src, CombineMode mode)
{
    GRAPHICS_OK(g);
    if (!src) return InvalidParameter;
    if (!src->hasClip) return mode == CombineModeReplace ? GdipResetClip(g) : Ok;
    // The source clip is in device pixels, while SetClip expects world coordinates and maps them
    // itself. Undoing this object's transform first makes the two cancel, so the clip keeps its
    // pixels even if the two graphics have different transforms.
    return SetClip(g, g->ToDevice().inverted().map(src->clip), mode);
}

Status GdipResetClip(GpGraphics* g)
{
    GRAPHICS_OK(g);
    g->hasClip = false;
    g->clip = QPainterPath();
    g->Changed();
    return Ok;
}

// Starts from the DC's clip box, or its whole surface if it has none, narrows that by this
// object's clip and maps the result back to world units. On an unclipped 800 by 600 DC with a
// scale of 2 the answer is 400 by 300. Under rotation it is the upright box around the turned
// area.
Status GdipGetClipBounds(GpGraphics* g, RectF* rect)
{
    if (!g || !rect) return InvalidParameter;
    QRegion dc;
    QRectF area;
    if (QtDCClip(g->hdc, &dc, nullptr))
        area = dc.boundingRect();
    else
        area = QRectF(QPointF(0, 0), QSizeF(QtDCSize(g->hdc)));
    if (g->hasClip) area = area.intersected(g->clip.boundingRect());
    QRectF w = g->ToDevice().inverted().mapRect(area);
    *rect = RectF{static_cast<REAL>(w.x()), static_cast<REAL>(w.y()), static_cast<REAL>(w.width()), static_cast<REAL>(w.height())};
    return Ok;
}

Status GdipGetClipBoundsI(GpGraphics* g, Rect* rect)
{
    RectF f;
    Status s = GdipGetClipBounds(g, &f);
    if (s != Ok) return s;
    if (!rect) return InvalidParameter;
    *rect = Rect{static_cast<INT>(std::floor(f.X)), static_cast<INT>(std::floor(f.Y)), static_cast<INT>(std::ceil(f.Width)),
                 static_cast<INT>(std::ceil(f.Height))};
    return Ok;
}

Status GdipIsClipEmpty(GpGraphics* g, BOOL* empty)
{
    if (!g || !empty) return InvalidParameter;
    RectF r;
    // Both pointers are known to be good here, so the call cannot fail and its status is not
    // needed.
    GdipGetClipBounds(g, &r);
    *empty = r.Width <= 0 || r.Height <= 0;
    return Ok;
}

Status GdipGraphicsClear(GpGraphics* g, ARGB color)
{
    GRAPHICS_OK(g);
    g->Record("GdipGraphicsClear", {}, {static_cast<long>(color)});
    QPainter* p = g->Painter();
    if (!p) return Ok;
    // Saving and restoring keeps the painter in step with the state that Painter() has noted as
    // applied; otherwise the next drawing would run with the transform set here.
    p->save();
    // Source mode overwrites, alpha included, so clearing with a transparent colour really empties
    // the surface and does not blend over it.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    // World and page transforms must not move or shrink the rectangle, which is given in device
    // pixels. The clip set by Painter() still holds, so only the clipped area is cleared.
    p->setTransform(g->base);
    p->fillRect(QRect(QPoint(0, 0), QtDCSize(g->hdc)), ToQColor(color));
    p->restore();
    return Ok;
}

// ---------------------------------------------------------------------------------------------
// Lines and shapes

namespace {

// GDI+ measures angles clockwise from the x axis; on an ellipse the angle is that of the point
// seen from the centre. Qt takes counter-clockwise parametric angles.
qreal ParamAngle(const QRectF& box, qreal deg)
{
    double a = box.width() / 2, b = box.height() / 2;
    double th = -deg * M_PI / 180.0;
    // On a circle both kinds of angle are the same, and a box without area has no ellipse to
    // correct for. The result is folded into -180 to 180, as atan2 does below: 270 becomes -270
    // and then 90.
    if (a <= 0 || b <= 0 || a == b) return std::remainder(-deg, 360.0);
    // Stretching by the half axes turns the seen angle into the parametric one. For a box of 200
    // by 100 and 45 degrees, atan2(-70.7, 35.4) gives about -63.4; that parameter yields the point
    // (44.7, 44.7), which does lie at 45 degrees from the centre.
    return std::atan2(a * std::sin(th), b * std::cos(th)) * 180.0 / M_PI;
}

}  // namespace

// Appends an arc to the path. With join set, a line leads from the current point to the arc's
// start, as a pie needs; without it the arc begins a new figure.
void ArcInto(QPainterPath& path, const QRectF& box, qreal start, qreal sweep, bool join)
{
    qreal s = ParamAngle(box, start);
    qreal span;
    // Folded angles cannot tell a whole turn from none, so sweeps of a full turn or more are
    // handled apart and drawn as exactly one.
    if (std::abs(sweep) >= 360) {
        span = sweep > 0 ? -360 : 360;
    } else {
        // Both ends are folded, so the difference may have the wrong sign and is moved by whole
        // turns until it fits. On a circle, start 0 and sweep 270 give an end of 90 and a span of
        // 90; the loop turns that into -270, the long way round clockwise.
        span = ParamAngle(box, start + sweep) - s;
        // clockwise sweeps are negative spans for Qt, and the other way round
        if (sweep > 0)
            while (span > 0) span -= 360;
        else
            while (span < 0) span += 360;
        // Ends that fold onto the same angle with a sweep other than zero are taken as a full
        // turn, not as nothing.
        if (sweep != 0 && span == 0) span = sweep > 0 ? -360 : 360;
        if (sweep == 0) span = 0;
    }
    // A scratch path asks Qt for the arc's starting point. Placing the real path there first
    // matters because arcTo draws a line from the current point, which would otherwise show up as
    // a stray edge.
    QPainterPath tmp;
    tmp.arcMoveTo(box, s);
    if (join)
        path.lineTo(tmp.currentPosition());
    else
        path.moveTo(tmp.currentPosition());
    path.arcTo(box, s, span);
}

namespace {

// Common route of all outlines. The path is in world units and reals serve the record only.
// Recording comes before the painter is fetched, so a DC without one still gets its entry and the
// call returns Ok.
Status Stroke(GpGraphics* g, GpPen* pen, const QPainterPath& path, bool closed, const char* name,
              std::initializer_list<double> reals)
{
    GRAPHICS_OK(g);
    if (!pen) return InvalidParameter;
    g->RecordShape(name, reals, {static_cast<long>(pen->color)}, path, pen->width, nullptr);
    QPainter* p = g->Painter();
    if (!p) return Ok;
    StrokeWithPen(g, p, path, *pen, closed);
    return Ok;
}

// Counterpart of Stroke for areas. The record's arguments are the brush type followed by its
// representative colour, and the pen width is 0 as there is no outline.
Status Fill(GpGraphics* g, GpBrush* brush, const QPainterPath& path, const char* name, std::initializer_list<double> reals)
{
    GRAPHICS_OK(g);
    BrushImpl* b = Impl(brush);
    if (!b) return InvalidParameter;
    g->RecordShape(name, reals, {static_cast<long>(b->st.type), RecColour(b->st)}, path, 0, &b->st);
    QPainter* p = g->Painter();
    if (!p) return Ok;
    FillWithBrush(g, p, path, b->st);
    return Ok;
}

QPainterPath RectPath(REAL x, REAL y, REAL w, REAL h)
{
    QPainterPath p;
    p.addRect(QRectF(x, y, w, h));
    return p;
}

QPainterPath EllipsePath(REAL x, REAL y, REAL w, REAL h)
{
    QPainterPath p;
    p.addEllipse(QRectF(x, y, w, h));
    return p;
}

QPainterPath PiePath(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep)
{
    // The path starts at the centre, the joined arc adds the first straight side, and closing the
    // figure adds the second one back to the centre.
    QRectF box(x, y, w, h);
    QPainterPath p(box.center());
    ArcInto(p, box, start, sweep, true);
    p.closeSubpath();
    return p;
}

// One body serves both PointF and Point, since it needs nothing but X and Y members.
template <class P>
QPolygonF Poly(const P* pts, INT n)
{
    QPolygonF poly;
    for (INT i = 0; i < n; ++i) poly << QPointF(pts[i].X, pts[i].Y);
    return poly;
}

}  // namespace

Status GdipDrawLine(GpGraphics* g, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    QPainterPath p(QPointF(x1, y1));
    p.lineTo(x2, y2);
    return Stroke(g, pen, p, false, "GdipDrawLine", {x1, y1, x2, y2});
}

Status GdipDrawLineI(GpGraphics* g, GpPen* pen, INT x1, INT y1, INT x2, INT y2)
{
    // The integer variants go through REAL, a float, which holds whole numbers exactly up to
    // 16777216.
    return GdipDrawLine(g, pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}

Status GdipDrawLines(GpGraphics* g, GpPen* pen, const PointF* pts, INT n)
{
    // Checked before anything else because the first and last points are read for the record
    // below; g and pen are checked later, in Stroke.
    if (!pts || n < 2) return InvalidParameter;
    QPainterPath p;
    p.addPolygon(Poly(pts, n));
    return Stroke(g, pen, p, false, "GdipDrawLines", {pts[0].X, pts[0].Y, pts[n - 1].X, pts[n - 1].Y});
}

Status GdipDrawLinesI(GpGraphics* g, GpPen* pen, const Point* pts, INT n)
{
    if (!pts || n < 2) return InvalidParameter;
    QPainterPath p;
    p.addPolygon(Poly(pts, n));
    // The casts are required: C++ does not allow integer variables to be narrowed to double inside
    // a braced list. The REAL variants need none, as float widens to double.
    return Stroke(g, pen, p, false, "GdipDrawLines", {double(pts[0].X), double(pts[0].Y), double(pts[n - 1].X), double(pts[n - 1].Y)});
}

Status GdipDrawRectangle(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL w, REAL h)
{
    return Stroke(g, pen, RectPath(x, y, w, h), true, "GdipDrawRectangle", {x, y, w, h});
}

Status GdipDrawRectangleI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h)
{
    return GdipDrawRectangle(g, pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h));
}

Status GdipDrawEllipse(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL w, REAL h)
{
    return Stroke(g, pen, EllipsePath(x, y, w, h), true, "GdipDrawEllipse", {x, y, w, h});
}

Status GdipDrawEllipseI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h)
{
    return GdipDrawEllipse(g, pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h));
}

Status GdipDrawArc(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep)
{
    QPainterPath p;
    ArcInto(p, QRectF(x, y, w, h), start, sweep, false);
    return Stroke(g, pen, p, false, "GdipDrawArc", {x, y, w, h, start, sweep});
}

Status GdipDrawArcI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h, REAL start, REAL sweep)
{
    return GdipDrawArc(g, pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h), start, sweep);
}

Status GdipDrawPie(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep)
{
    return Stroke(g, pen, PiePath(x, y, w, h, start, sweep), true, "GdipDrawPie", {x, y, w, h, start, sweep});
}

Status GdipDrawPieI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h, REAL start, REAL sweep)
{
    return GdipDrawPie(g, pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h), start, sweep);
}

Status GdipDrawPolygon(GpGraphics* g, GpPen* pen, const PointF* pts, INT n)
{
    if (!pts || n < 2) return InvalidParameter;
    QPainterPath p;
    p.addPolygon(Poly(pts, n));
    // addPolygon leaves the figure open, so the edge from the last point back to the first is
    // added here.
    p.closeSubpath();
    return Stroke(g, pen, p, true, "GdipDrawPolygon", {pts[0].X, pts[0].Y});
}

Status GdipDrawPolygonI(GpGraphics* g, GpPen* pen, const Point* pts, INT n)
{
    if (!pts || n < 2) return InvalidParameter;
    QPainterPath p;
    p.addPolygon(Poly(pts, n));
    p.closeSubpath();
    return Stroke(g, pen, p, true, "GdipDrawPolygon", {double(pts[0].X), double(pts[0].Y)});
}

Status GdipDrawBezier(GpGraphics* g, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4)
{
    QPainterPath p(QPointF(x1, y1));
    p.cubicTo(x2, y2, x3, y3, x4, y4);
    // The reals name only the two ends; the control points reach the record through the path
    // itself.
    return Stroke(g, pen, p, false, "GdipDrawBezier", {x1, y1, x4, y4});
}

Status GdipDrawPath(GpGraphics* g, GpPen* pen, GpPath* path)
{
    if (!path) return InvalidParameter;
    // A path has no natural parameters to record, so its bounding box in world units stands for
    // it.
    QRectF b = path->p.boundingRect();
    return Stroke(g, pen, path->Filled(), false, "GdipDrawPath", {b.x(), b.y(), b.width(), b.height()});
}

Status GdipFillRectangle(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL w, REAL h)
{
    return Fill(g, brush, RectPath(x, y, w, h), "GdipFillRectangle", {x, y, w, h});
}

Status GdipFillRectangleI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT w, INT h)
{
    return GdipFillRectangle(g, brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h));
}

Status GdipFillEllipse(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL w, REAL h)
{
    return Fill(g, brush, EllipsePath(x, y, w, h), "GdipFillEllipse", {x, y, w, h});
}

Status GdipFillEllipseI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT w, INT h)
{
    return GdipFillEllipse(g, brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h));
}

Status GdipFillPie(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep)
{
    return Fill(g, brush, PiePath(x, y, w, h, start, sweep), "GdipFillPie", {x, y, w, h, start, sweep});
}

Status GdipFillPieI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT w, INT h, REAL start, REAL sweep)
{
    return GdipFillPie(g, brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h), start, sweep);
}

Status GdipFillPolygon(GpGraphics* g, GpBrush* brush, const PointF* pts, INT n, FillMode mode)
{
    if (!pts || n < 2) return InvalidParameter;
    QPainterPath p;
    p.addPolygon(Poly(pts, n));
    p.closeSubpath();
    // The rule decides on areas that the outline encloses more than once: in a five-pointed star
    // drawn in one stroke, winding fills the middle and odd-even leaves it open. Any mode other
    // than winding is treated as alternate.
    p.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return Fill(g, brush, p, "GdipFillPolygon", {pts[0].X, pts[0].Y});
}

Status GdipFillPolygonI(GpGraphics* g, GpBrush* brush, const Point* pts, INT n, FillMode mode)
{
    if (!pts || n < 2) return InvalidParameter;
    QPainterPath p;
    p.addPolygon(Poly(pts, n));
    p.closeSubpath();
    p.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return Fill(g, brush, p, "GdipFillPolygon", {double(pts[0].X), double(pts[0].Y)});
}

Status GdipFillPolygon2(GpGraphics* g, GpBrush* brush, const PointF* pts, INT n)
{
    return GdipFillPolygon(g, brush, pts, n, FillModeAlternate);
}

Status GdipFillPolygon2I(GpGraphics* g, GpBrush* brush, const Point* pts, INT n)
{
    return GdipFillPolygonI(g, brush, pts, n, FillModeAlternate);
}

Status GdipFillPath(GpGraphics* g, GpBrush* brush, GpPath* path)
{
    if (!path) return InvalidParameter;
    QRectF b = path->p.boundingRect();
    return Fill(g, brush, path->Filled(), "GdipFillPath", {b.x(), b.y(), b.width(), b.height()});
}

// ---------------------------------------------------------------------------------------------
// Images

static bool InRange(QRgb px, ARGB low, ARGB high)
{
    auto ch = [](ARGB v, int s) { return static_cast<int>((v >> s) & 0xFF); };
    // Compares red, green and blue, each with both limits included; alpha is left out. With limits
    // 0xF0F0F0 and 0xFFFFFF, 0xF8F4FF matches but 0xEFFFFF does not, since one channel outside is
    // enough.
    for (int s : {16, 8, 0}) {
        int c = (static_cast<ARGB>(px) >> s) & 0xFF;
        if (c < ch(low, s) || c > ch(high, s)) return false;
    }
    return true;
}

// The image with the colour key applied: pixels inside the key range become transparent.
static const QImage& Keyed(ImageImpl* im, const GpImageAttributes* attr)
{
    // Without a key the image itself is returned, with no copy made.
    if (!attr || !attr->keyOn) return im->img;
    // The copy is reused while the source pixels and the key range are both unchanged; Qt gives an
    // image a new cacheKey when it is modified. An image keeps one such copy, so the returned
    // reference holds only until another range is asked for.
    if (im->keyedFrom == im->img.cacheKey() && im->keyLow == attr->low && im->keyHigh == attr->high) return im->keyed;
    // Keys are compared with plain colours, so premultiplication is undone first. Half-transparent
    // white is stored as 0x80808080 and would otherwise look grey and miss a key for white.
    QImage k = im->img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < k.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(k.scanLine(y));
        for (int x = 0; x < k.width(); ++x)
            if (InRange(line[x], attr->low, attr->high)) line[x] = 0;
    }
    im->keyed = k.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    im->keyedFrom = im->img.cacheKey();
    im->keyLow = attr->low;
    im->keyHigh = attr->high;
    return im->keyed;
}

// Every image drawing function ends here. dest is in world units and src in image pixels.
static Status DrawImageImpl(GpGraphics* g, GpImage* image, const QRectF& dest, const QRectF& src,
                            const GpImageAttributes* attr)
{
    GRAPHICS_OK(g);
    ImageImpl* im = Impl(image);
    if (!im) return InvalidParameter;
    g->Record("GdipDrawImage", {dest.x(), dest.y(), dest.width(), dest.height(), src.x(), src.y(), src.width(), src.height()});
    // A rectangle of zero width or height is still recorded, but paints nothing and counts as
    // success.
    if (dest.isEmpty() || src.isEmpty()) return Ok;
    QPainter* p = g->Painter();
    if (!p) return Ok;
    const QImage& pic = Keyed(im, attr);
    p->drawImage(dest, pic, src);
    return Ok;
}

// Dividing by the page unit and scale cancels what the page transform will multiply in, leaving
// the physical size. An image 400 pixels wide at 192 dpi on a 96 dpi graphics covers 400 * 96 /
// 192 = 200 pixels; with inches as page unit w is 200 / 96 = 2.08. An image without a resolution
// is taken as 96 dpi.
Status GdipDrawImage(GpGraphics* g, GpImage* image, REAL x, REAL y)
{
    ImageImpl* im = Impl(image);
    // g is read for the size before DrawImageImpl gets to check it, so it has to be tested here as
    // well.
    if (!g || !im) return InvalidParameter;
    // drawn at its physical size: its pixels scaled from its resolution to the graphics'
    REAL w = im->img.width() * g->dpiX / (im->dpiX > 0 ? im->dpiX : 96) / g->PagePixelsPerUnit(g->pageUnit) / g->pageScale;
    REAL h = im->img.height() * g->dpiY / (im->dpiY > 0 ? im->dpiY : 96) / g->PagePixelsPerUnit(g->pageUnit) / g->pageScale;
    return DrawImageImpl(g, image, QRectF(x, y, w, h), QRectF(im->img.rect()), nullptr);
}

Status GdipDrawImageI(GpGraphics* g, GpImage* image, INT x, INT y)
{
    return GdipDrawImage(g, image, static_cast<REAL>(x), static_cast<REAL>(y));
}

Status GdipDrawImageRect(GpGraphics* g, GpImage* image, REAL x, REAL y, REAL w, REAL h)
{
    ImageImpl* im = Impl(image);
    // The image's own rectangle is needed as the source, so the null test cannot wait for
    // DrawImageImpl.
    if (!im) return InvalidParameter;
    return DrawImageImpl(g, image, QRectF(x, y, w, h), QRectF(im->img.rect()), nullptr);
}

Status GdipDrawImageRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT w, INT h)
{
    return GdipDrawImageRect(g, image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h));
}

Status GdipDrawImageRectRect(GpGraphics* g, GpImage* image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx, REAL sy, REAL sw,
                             REAL sh, Unit srcUnit, const GpImageAttributes* attr, void*, void*)
{
    // Source rectangles are understood in pixels only, and world units count as the same. Other
    // units are refused before the remaining arguments are looked at. The last two parameters are
    // unused, so a callback passed in is never called.
    if (srcUnit != UnitPixel && srcUnit != UnitWorld) return NotImplemented;
    return DrawImageImpl(g, image, QRectF(dx, dy, dw, dh), QRectF(sx, sy, sw, sh), attr);
}

Status GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dx, INT dy, INT dw, INT dh, INT sx, INT sy, INT sw, INT sh,
                              Unit srcUnit, const GpImageAttributes* attr, void* cb, void* data)
{
    return GdipDrawImageRectRect(g, image, static_cast<REAL>(dx), static_cast<REAL>(dy), static_cast<REAL>(dw),
                                 static_cast<REAL>(dh), static_cast<REAL>(sx), static_cast<REAL>(sy), static_cast<REAL>(sw),
                                 static_cast<REAL>(sh), srcUnit, attr, cb, data);
}

Status GdipCreateImageAttributes(GpImageAttributes** attr)
{
    if (!attr) return InvalidParameter;
    *attr = new GpImageAttributes;
    return Ok;
}

// The copy has its own key settings, so changing one object later does not affect the other, and
// each must be disposed of separately.
Status GdipCloneImageAttributes(const GpImageAttributes* attr, GpImageAttributes** clone)
{
    if (!attr || !clone) return InvalidParameter;
    *clone = new GpImageAttributes(*attr);
    return Ok;
}

Status GdipDisposeImageAttributes(GpImageAttributes* attr)
{
    if (!attr) return InvalidParameter;
    delete attr;
    return Ok;
}

// The adjust type is ignored: one key serves all drawing with these attributes. The range is
// stored even when the key is being switched off. It takes effect at the next draw, where Keyed()
// compares it with the range of its cached copy.
Status GdipSetImageAttributesColorKeys(GpImageAttributes* attr, ColorAdjustType, BOOL enable, ARGB low, ARGB high)
{
    if (!attr) return InvalidParameter;
    attr->keyOn = enable != FALSE;
    attr->low = low;
    attr->high = high;
    return Ok;
}

}  // namespace Gdiplus

// Bit-block transfers: BitBlt, StretchBlt, PatBlt, TransparentBlt and the DIB transfers.
// A plain copy goes through the painter; the combining raster operations are computed per
// pixel on the destination image, so they work the same on every image-backed device context.
#include "platform/gdi/gdi_internal.h"

#include <QPaintEngine>

namespace gdi_impl {

// Callers skip the fill when isNull comes back true, and PatternImage then hands back a null
// image.
QBrush CurrentBrushPlain(DC* dc, bool* isNull);
QImage GdiDibToImage(const BITMAPINFO* info, const void* bits, UINT usage, HDC hdc);

namespace {

// The operation code is a truth table indexed by P*4 + S*2 + D, so entries that differ only in S
// lie two bits apart. Shifting by 2 and masking with 0x33 lines them up; any difference means the
// source matters. SRCCOPY (0xCC) gives 0x33 against 0x00 and needs a source, PATCOPY (0xF0) gives
// 0x30 against 0x30 and does not.
bool UsesSource(DWORD rop)
{
    BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// Pattern bit set and clear are the two halves of the truth table, so comparing the nibbles is
// enough: 0xF0 differs (F against 0), 0xCC does not.
bool UsesPattern(DWORD rop)
{
    BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

// Result of the ternary operation for 24-bit colour values.
inline uint32_t Rop3(uint32_t P, uint32_t S, uint32_t D, BYTE code)
{
    uint32_t r = 0;
    // Each set bit of the code contributes one combination of P, S and D, and the results are
    // joined with OR. For PATINVERT (0x5A) bits 1, 3, 4 and 6 are set, which adds up to P xor D.
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1 << i))) continue;
        uint32_t t = ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
        r |= t;
    }
    // The top byte is cleared because the inverted terms set bits there; the caller puts the alpha
    // back.
    return r & 0x00FFFFFF;
}

// Two monochrome contexts, or two colour ones, match neither this test nor ColourToMono, so their
// pixels pass through SourceFor unchanged.
bool MonoToColour(DC* dst, DC* src)
{
    return src->kind == DC::Memory && src->bitsPixel == 1 && !(dst->kind == DC::Memory && dst->bitsPixel == 1);
}

bool ColourToMono(DC* dst, DC* src)
{
    return dst->kind == DC::Memory && dst->bitsPixel == 1 && !(src->kind == DC::Memory && src->bitsPixel == 1);
}

// The source pixels as the destination sees them: a monochrome source takes the destination's
// text colour for 0 and background colour for 1.
QImage SourceFor(DC* dst, DC* src, const QRect& srcRect)
{
    // The copy is independent of the source bitmap, so recolouring it below leaves the source
    // context's own pixels alone.
    QImage part = src->targetImage->copy(srcRect);
    if (MonoToColour(dst, src)) {
        QRgb fg = ToQColor(dst->s.textColor).rgb(), bg = ToQColor(dst->s.bkColor).rgb();
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            // Monochrome pixels are handled as 32-bit values too, so a threshold on grey decides
            // between 0 and 1.
            for (int x = 0; x < part.width(); ++x) line[x] = qGray(line[x]) >= 128 ? bg : fg;
        }
    } else if (ColourToMono(dst, src)) {
        // colour to monochrome: the source's background colour becomes white, the rest black
        QRgb bk = ToQColor(src->s.bkColor).rgb() & 0x00FFFFFF;
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                line[x] = (line[x] & 0x00FFFFFF) == bk ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
    }
    return part;
}

// Gives the pixel loop in Transfer one tile to repeat. A texture brush yields its own image, any
// other style is reduced to a single pixel of its colour, and a null brush yields a null image,
// which leaves P at 0.
QImage PatternImage(DC* dc)
{
    bool isNull = true;
    QBrush b = CurrentBrushPlain(dc, &isNull);
    if (isNull) return QImage();
    if (b.style() == Qt::TexturePattern) return b.textureImage().convertToFormat(QImage::Format_RGB32);
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(b.color());
    return one;
}

// Destination rectangle in device pixels, and whether it is mirrored.
struct DevBox
{
    QRect r;
    bool flipX = false, flipY = false;
};

DevBox MapBox(DC* dc, int x, int y, int w, int h)
{
    // Both corners are mapped, not the size, so the rounding and the sign of the mapping show up
    // in the device rectangle.
    POINT a = dc->ToDevice(POINT{x, y}), b = dc->ToDevice(POINT{x + w, y + h});
    DevBox d;
    d.flipX = b.x < a.x;
    d.flipY = b.y < a.y;
    // a mirrored rectangle runs from its start pixel back to one past its end
    int x0 = d.flipX ? b.x + 1 : a.x, y0 = d.flipY ? b.y + 1 : a.y;
    // With x = 20 and w = -10 at one pixel per unit, a.x is 20 and b.x is 10: the box starts at
    // 11, is 10 wide and covers pixels 11 to 20.
    d.r = QRect(QPoint(x0, y0), QSize(std::abs(b.x - a.x), std::abs(b.y - a.y)));
    return d;
}

// Translates an operation that combines only source and destination into a painter mode. When
// known comes back false the returned mode has no meaning and the caller has to use another path.
QPainter::CompositionMode ModeFor(DWORD rop, bool* known)
{
    *known = true;
    switch (rop) {
    case SRCCOPY:
        return QPainter::CompositionMode_Source;
    case SRCPAINT:
        return QPainter::RasterOp_SourceOrDestination;
    case SRCAND:
        return QPainter::RasterOp_SourceAndDestination;
    case SRCINVERT:
        return QPainter::RasterOp_SourceXorDestination;
    case SRCERASE:
        return QPainter::RasterOp_SourceAndNotDestination;
    case NOTSRCCOPY:
        return QPainter::RasterOp_NotSource;
    case NOTSRCERASE:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case MERGEPAINT:
        return QPainter::RasterOp_NotSourceOrDestination;
    default:
        *known = false;
        return QPainter::CompositionMode_Source;
    }
}

// Whether the operation writes every pixel of the rectangle with an opaque colour.
bool Opaque(DC* dst, const QImage* src, DWORD rop)
{
    // The answer errs towards false, which merely means that WillCover is not called. Operations
    // that mix in the destination must not pass, because they still need the old pixels.
    if (src) return rop == SRCCOPY && !src->hasAlphaChannel();
    if (rop == BLACKNESS || rop == WHITENESS) return true;
    if (rop != PATCOPY) return false;
    bool isNull = true;
    QBrush b = CurrentBrushPlain(dst, &isNull);
    // A null brush draws nothing, and a patterned or translucent one may let old pixels show
    // through.
    return !isNull && b.style() == Qt::SolidPattern && b.color().alpha() == 255;
}

// Writes the source pixels to the destination rectangle with the operation. The source is
// already at destination size; its pixels for the rectangle start at `from`.
bool Transfer(DC* dst, const QRect& d, const QImage* src, DWORD rop, QPoint from = QPoint())
{
    // Flag bits such as CAPTUREBLT sit in the top byte and would make the comparisons with the
    // named operations fail.
    rop &= 0x00FFFFFF;
    // This has to happen before the painter is fetched, because opening one goes through Realize.
    if (dst->blankBitmap && Opaque(dst, src, rop)) dst->WillCover(d);
    QPainter* p = dst->GdiPainter();
    if (!p) return dst->kind == DC::Info;  // an information context accepts and draws nothing
    BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
    bool rasterOps = p->paintEngine() && p->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    // The origin is in device pixels, so adjacent fills with the same pattern line up whatever
    // rectangle they start from.
    POINT org = dst->s.brushOrg;
    p->setBrushOrigin(org.x, org.y);
    // the common operations through the painter
    const QRect part(from, d.size());
    // GdiPainter has just set SourceOver, which copies an image without alpha as it is.
    if (src && rop == SRCCOPY) {
        p->drawImage(d.topLeft(), *src, part);
        return true;
    }
    if (!src) {
        switch (rop) {
        case PATCOPY: {
            // A null brush counts as success and leaves the destination untouched.
            bool isNull = true;
            QBrush b = CurrentBrushPlain(dst, &isNull);
            if (!isNull) p->fillRect(d, b);  // a solid brush fills directly, a pattern tiles
            return true;
        }
        case BLACKNESS:
            p->fillRect(d, Qt::black);
            return true;
        case WHITENESS:
            p->fillRect(d, Qt::white);
            return true;
        case DSTINVERT:
            // Without raster operations the call succeeds and draws nothing.
            if (!rasterOps) return true;
            // This mode ignores the fill colour, so black is just a placeholder. The painter may
            // stay open after the call, hence the return to SourceOver.
            p->setCompositionMode(QPainter::RasterOp_NotDestination);
            p->fillRect(d, Qt::black);
            p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            return true;
        case PATINVERT: {
            if (!rasterOps) return true;
            bool isNull = true;
            QBrush b = CurrentBrushPlain(dst, &isNull);
            // To the painter the brush is the source, so source xor destination computes P xor D
            // here.
            p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            if (!isNull) p->fillRect(d, b);
            p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            return true;
        }
        default:
            break;
        }
    }
    bool known = false;
    QPainter::CompositionMode mode = ModeFor(rop, &known);
    // The painter applies its own clip and transform here, so this path also works where the image
    // cannot be written directly.
    if (src && known && rasterOps) {
        p->setCompositionMode(mode);
        p->drawImage(d.topLeft(), *src, part);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return true;
    }
    if (dst->PrepareDirectWrite()) {
        // any other ternary operation, pixel by pixel on the destination image inside the clip
        QImage& img = *dst->targetImage;
        QImage pat = UsesPattern(rop) ? PatternImage(dst) : QImage();
        // Direct writes bypass the painter, so its clip must be applied by hand. The image bounds
        // keep scanLine and the column index in range.
        QRegion area = dst->EffectiveClip() & QRegion(d) & QRegion(img.rect());
        for (const QRect& r : area) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                // Row and column are used as image coordinates without any transform;
                // PrepareDirectWrite has made sure that the base transform is the identity.
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                const QRgb* sl =
                    src ? reinterpret_cast<const QRgb*>(src->constScanLine(y - d.top() + from.y())) + from.x() : nullptr;
                const QRgb* pl = nullptr;
                if (!pat.isNull()) {
                    // The second modulo keeps the row non-negative left of or above the origin: y
                    // = 2, origin 5 and height 8 give -3, then 5.
                    int py = ((y - org.y) % pat.height() + pat.height()) % pat.height();
                    pl = reinterpret_cast<const QRgb*>(pat.constScanLine(py));
                }
                for (int x = r.left(); x <= r.right(); ++x) {
                    uint32_t P = 0, S = 0;
                    if (pl) P = pl[((x - org.x) % pat.width() + pat.width()) % pat.width()];
                    if (sl) S = sl[x - d.left()];
                    // Rop3 returns 24 bits, and a 32-bit RGB image expects 0xFF in the top byte.
                    line[x] = 0xFF000000u | Rop3(P, S, line[x], code);
                }
            }
        }
        return true;
    }
    // a device without raster operations (a printer): the source as it is
    if (src) p->drawImage(d.topLeft(), *src, part);
    return true;
}

// Resizes first and mirrors afterwards. The final conversion removes any alpha channel and gives
// the 32-bit layout that the pixel loop in Transfer reads.
QImage Scaled(const QImage& img, const QSize& size, bool flipX, bool flipY, bool smooth)
{
    QImage out = img;
    if (out.size() != size)
        out = out.scaled(size, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    if (flipX || flipY) out = out.mirrored(flipX, flipY);
    return out.convertToFormat(QImage::Format_RGB32);
}

// Common path of BitBlt and StretchBlt: maps both rectangles to device pixels, trims the source to
// its bitmap, then either reads the source in place or builds a recoloured and scaled copy for
// Transfer.
BOOL Blt(DC* dst, int x, int y, int w, int h, DC* src, int xs, int ys, int ws, int hs, DWORD rop)
{
    DevBox db = MapBox(dst, x, y, w, h);
    // An empty destination succeeds before the source is looked at, so a missing source matters
    // only when there is something to draw.
    if (db.r.isEmpty()) return TRUE;
    if (!UsesSource(rop)) return Transfer(dst, db.r, nullptr, rop) ? TRUE : FALSE;
    if (!src || !src->targetImage || src->targetImage->isNull()) return FALSE;
    DevBox sb = MapBox(src, xs, ys, ws, hs);
    QRect sr = sb.r.intersected(src->targetImage->rect());
    if (sr.isEmpty()) return TRUE;
    // a source rectangle that reaches outside the bitmap copies only the part inside
    QRect dr = db.r;
    if (sr != sb.r && sb.r.width() > 0 && sb.r.height() > 0) {
        // The destination shrinks in proportion. A source box from -10 with width 100, drawn 200
        // wide, keeps 90 source pixels: the factor is 2, the left edge moves by 20 and the width
        // becomes 180.
        double fx = double(db.r.width()) / sb.r.width(), fy = double(db.r.height()) / sb.r.height();
        dr = QRect(db.r.left() + int((sr.left() - sb.r.left()) * fx), db.r.top() + int((sr.top() - sb.r.top()) * fy),
                   int(sr.width() * fx), int(sr.height() * fy));
        if (dr.isEmpty()) return TRUE;
    }
    // A program can write straight into the memory of a DIB section, so its bits are read in
    // before copying. While the source has a painter of its own, the image holds drawing that
    // EndPainting has not yet written back, and it must not be overwritten.
    if (src->kind == DC::Memory)
        if (Bitmap* b = AsBitmap(src->s.bitmap))
            if (b->dibSection && src->ownPainter == nullptr) b->DibBitsToImage();
    src->Realize();
    const QImage& whole = *src->targetImage;
    // an unscaled copy of colour pixels reads them where they are; a copy within one image
    // still goes through a copy of its source
    if (dr.size() == sr.size() && db.flipX == sb.flipX && db.flipY == sb.flipY && whole.format() == QImage::Format_RGB32 &&
        !MonoToColour(dst, src) && !ColourToMono(dst, src) && dst->base.type() <= QTransform::TxTranslate &&
        !(dst->targetImage && dst->targetImage->constBits() == whole.constBits()))
        return Transfer(dst, dr, &whole, rop, sr.topLeft()) ? TRUE : FALSE;
    QImage part = SourceFor(dst, src, sr);
    // Smoothing blends neighbouring colours, so it is used just for HALFTONE; the other modes take
    // the nearest pixel.
    bool smooth = dst->s.stretchMode == HALFTONE;
    // Mirroring on both sides cancels out, which is why the flags are compared.
    QImage img = Scaled(part, dr.size(), db.flipX != sb.flipX, db.flipY != sb.flipY, smooth);
    return Transfer(dst, dr, &img, rop) ? TRUE : FALSE;
}

}  // namespace

}  // namespace gdi_impl

using namespace gdi_impl;

BOOL BitBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int xs, int ys, DWORD rop)
{
    DC* dst = AsDC(hdest);
    if (!dst) return FALSE;
    DC* src = AsDC(hsrc);
    // Recorded before drawing, so a call that fails later still appears in the log.
    dst->Rec("BitBlt", {x, y, w, h, xs, ys, static_cast<long>(rop)}, {POINT{x, y}, POINT{x + w, y + h}}, {}, nullptr,
             nullptr, 0, [&](GdiRecord& r) { r.source = hsrc; });
    // the source rectangle has the destination's size in device pixels
    if (src && UsesSource(rop)) {
        // Finds the source extent, in source logical units, that covers as many device pixels as
        // the destination. If the destination scales 50 units to 100 pixels and the source is one
        // to one, the source width becomes 100 and nothing is stretched.
        DevBox db = MapBox(dst, x, y, w, h);
        POINT s0 = src->ToDevice(POINT{xs, ys});
        POINT s1 = src->ToLogical(POINT{s0.x + (db.flipX ? -db.r.width() : db.r.width()), s0.y + (db.flipY ? -db.r.height() : db.r.height())});
        return Blt(dst, x, y, w, h, src, xs, ys, s1.x - xs, s1.y - ys, rop);
    }
    // Reached for operations without a source, or with an invalid source handle, where Blt returns
    // FALSE unless the destination is empty.
    return Blt(dst, x, y, w, h, src, xs, ys, w, h, rop);
}

// Takes the source size as given, so it stretches when the device sizes differ and mirrors when
// the device directions differ.
BOOL StretchBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs, DWORD rop)
{
    DC* dst = AsDC(hdest);
    if (!dst) return FALSE;
    dst->Rec("StretchBlt", {x, y, w, h, xs, ys, ws, hs, static_cast<long>(rop)}, {POINT{x, y}, POINT{x + w, y + h}}, {},
             nullptr, nullptr, 0, [&](GdiRecord& r) { r.source = hsrc; });
    return Blt(dst, x, y, w, h, AsDC(hsrc), xs, ys, ws, hs, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    DC* dc = AsDC(hdc);
    if (!dc) return FALSE;
    dc->Rec("PatBlt", {x, y, w, h, static_cast<long>(rop)}, {POINT{x, y}, POINT{x + w, y + h}});
    // There is no source handle to read from, so such operations are refused, though already
    // recorded.
    if (UsesSource(rop)) return FALSE;
    DevBox db = MapBox(dc, x, y, w, h);
    if (db.r.isEmpty()) return TRUE;
    return Transfer(dc, db.r, nullptr, rop) ? TRUE : FALSE;
}

BOOL TransparentBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs, UINT key)
{
    DC* dst = AsDC(hdest);
    DC* src = AsDC(hsrc);
    // Unlike StretchBlt, negative sizes are rejected here instead of mirroring.
    if (!dst || !src || w < 0 || h < 0 || ws < 0 || hs < 0) return FALSE;
    dst->Rec("TransparentBlt", {x, y, w, h, xs, ys, ws, hs, static_cast<long>(key)}, {POINT{x, y}, POINT{x + w, y + h}},
             {}, nullptr, nullptr, 0, [&](GdiRecord& r) { r.source = hsrc; });
    if (!src->targetImage) return FALSE;
    src->Realize();
    DevBox db = MapBox(dst, x, y, w, h);
    DevBox sb = MapBox(src, xs, ys, ws, hs);
    QRect sr = sb.r.intersected(src->targetImage->rect());
    if (db.r.isEmpty() || sr.isEmpty()) return TRUE;
    // Recolouring comes before the key test, so for a monochrome source the key is compared with
    // the destination's text and background colours.
    QImage part = SourceFor(dst, src, sr);
    // Nearest-pixel scaling keeps colours exact. Blending would produce shades near the key that
    // no longer match it and would leave a fringe.
    QImage img = part.scaled(db.r.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
    QRgb k = ToQColor(key).rgb() & 0x00FFFFFF;
    for (int yy = 0; yy < img.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
        // A matching pixel becomes fully transparent, so SourceOver leaves the destination visible
        // there.
        for (int xx = 0; xx < img.width(); ++xx)
            if ((line[xx] & 0x00FFFFFF) == k) line[xx] = 0;
    }
    QPainter* p = dst->GdiPainter();
    if (!p) return TRUE;
    p->drawImage(db.r.topLeft(), img);
    return TRUE;
}

// Decodes the DIB into an image and sends the chosen part through Scaled and Transfer. Returns 0
// for a bad handle or an image that cannot be decoded, otherwise the source height.
int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop)
{
    DC* dc = AsDC(hdc);
    if (!dc) return 0;
    dc->Rec("StretchDIBits", {xd, yd, wd, hd, xs, ys, ws, hs, static_cast<long>(rop)}, {POINT{xd, yd}, POINT{xd + wd, yd + hd}},
            {}, nullptr, nullptr, 0, [&](GdiRecord& r) {
                r.dibInfo = info;
                r.dibBits = bits;
                r.dibUsage = usage;
            });
    QImage img = GdiDibToImage(info, bits, usage, hdc);
    if (img.isNull()) return 0;
    // source coordinates of a DIB count from its bottom line when it is stored bottom-up
    int top = info->bmiHeader.biHeight > 0 ? img.height() - (ys + hs) : ys;
    // For a bottom-up image 100 lines high, ys = 10 and hs = 20 give top = 70. Normalizing turns
    // negative sizes into an ordinary rectangle before the trim.
    QRect sr = QRect(xs, top, ws, hs).normalized().intersected(img.rect());
    DevBox db = MapBox(dc, xd, yd, wd, hd);
    if (sr.isEmpty() || db.r.isEmpty()) return hs;
    // The sign of the source size counts as a mirror of its own and cancels one in the
    // destination.
    QImage scaled = Scaled(img.copy(sr), db.r.size(), db.flipX != (ws < 0), db.flipY != (hs < 0), dc->s.stretchMode == HALFTONE);
    Transfer(dc, db.r, &scaled, UsesSource(rop) ? rop : rop);
    return std::abs(hs);
}

int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT start, UINT lines, const void* bits,
                      const BITMAPINFO* info, UINT usage)
{
    if (!info || start != 0) return 0;
    (void)lines;
    // The same numbers serve as source and destination size, so nothing is stretched while one
    // logical unit is one pixel.
    return StretchDIBits(hdc, xd, yd, static_cast<int>(w), static_cast<int>(h), xs, ys, static_cast<int>(w),
                         static_cast<int>(h), bits, info, usage, SRCCOPY);
}


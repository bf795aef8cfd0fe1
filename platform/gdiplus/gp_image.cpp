// Images: loading, creation from bitmaps and memory, pixels, and the codecs found by their
// identifiers. BMP is read and written here; the other formats go through Qt's image plugins.
#include "platform/gdiplus/gdiplus_internal.h"
#include "platform/gdiplus/gdiplusicon.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Gdiplus {

namespace {

// Being constexpr, this lets the identifiers below be constant-initialised, so other static
// initialisers can use them whatever the order between source files.
constexpr GUID G(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e,
                 uint8_t f, uint8_t g, uint8_t h)
{
    return GUID{d1, d2, d3, {a, b, c, d, e, f, g, h}};
}

}  // namespace

// Registered identifiers of the platform's image formats, encoders and encoder parameters.
const GUID ImageFormatUndefined = G(0xB96B3CA9, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatMemoryBMP = G(0xB96B3CAA, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatBMP = G(0xB96B3CAB, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatEMF = G(0xB96B3CAC, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatWMF = G(0xB96B3CAD, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatJPEG = G(0xB96B3CAE, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatPNG = G(0xB96B3CAF, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatGIF = G(0xB96B3CB0, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatTIFF = G(0xB96B3CB1, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatEXIF = G(0xB96B3CB2, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID ImageFormatIcon = G(0xB96B3CB5, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
const GUID EncoderCompression = G(0xE09D739D, 0xCCD4, 0x44EE, 0x8E, 0xBA, 0x3F, 0xBF, 0x8B, 0xE4, 0xFC, 0x58);
const GUID EncoderQuality = G(0x1D5BE4B5, 0xFA4A, 0x452D, 0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB);
const GUID EncoderColorDepth = G(0x66087055, 0xAD66, 0x4C7C, 0x9A, 0x18, 0x38, 0xA2, 0x31, 0x0B, 0x83, 0x37);

namespace {

struct Codec
{
    GUID clsid;
    // Points at one of the exported constants above; Codecs() dereferences it to fill FormatID.
    const GUID* format;
    const char16_t* name;
    const char16_t* description;
    const char16_t* extensions;
    const char16_t* mime;
    const char* qtFormat;  // null: our own
};

// Row order is the order in which callers see the codecs, since Codecs() walks the table from the
// top and skips what it can't offer.
const Codec kCodecs[] = {
    {G(0x557CF400, 0x1A04, 0x11D3, 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E), &ImageFormatBMP, u"Built-in BMP Codec",
     u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", nullptr},
    {G(0x557CF401, 0x1A04, 0x11D3, 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E), &ImageFormatJPEG, u"Built-in JPEG Codec",
     u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg", "jpeg"},
    {G(0x557CF402, 0x1A04, 0x11D3, 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E), &ImageFormatGIF, u"Built-in GIF Codec",
     u"GIF", u"*.GIF", u"image/gif", "gif"},
    {G(0x557CF405, 0x1A04, 0x11D3, 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E), &ImageFormatTIFF, u"Built-in TIFF Codec",
     u"TIFF", u"*.TIF;*.TIFF", u"image/tiff", "tiff"},
    {G(0x557CF406, 0x1A04, 0x11D3, 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E), &ImageFormatPNG, u"Built-in PNG Codec",
     u"PNG", u"*.PNG", u"image/png", "png"},
    {G(0x557CF407, 0x1A04, 0x11D3, 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E), &ImageFormatIcon, u"Built-in ICO Codec",
     u"ICO", u"*.ICO", u"image/x-icon", "ico"},
};

// The answer depends on the Qt plugins present at run time, so a format such as TIFF may be listed
// on one machine and absent on another. The built-in BMP row needs no plugin.
bool CanRead(const Codec& c)
{
    if (!c.qtFormat) return true;
    QtEnsureApplication();
    return QImageReader::supportedImageFormats().contains(QByteArray(c.qtFormat));
}

bool CanWrite(const Codec& c)
{
    if (!c.qtFormat) return true;
    if (std::strcmp(c.qtFormat, "ico") == 0) return false;  // only read
    QtEnsureApplication();
    return QImageWriter::supportedImageFormats().contains(QByteArray(c.qtFormat));
}

// Builds the list afresh on each call from the rows that can be written (encoders) or read
// (decoders). With the plugin present, ICO shows up among the decoders but not among the encoders.
std::vector<ImageCodecInfo> Codecs(bool encoders)
{
    std::vector<ImageCodecInfo> v;
    for (const Codec& c : kCodecs) {
        if (encoders ? !CanWrite(c) : !CanRead(c)) continue;
        ImageCodecInfo i;
        i.Clsid = c.clsid;
        i.FormatID = *c.format;
        i.CodecName = c.name;
        i.FormatDescription = c.description;
        i.FilenameExtension = c.extensions;
        i.MimeType = c.mime;
        i.Flags = (encoders ? ImageCodecFlagsEncoder : ImageCodecFlagsDecoder) | ImageCodecFlagsSupportBitmap | ImageCodecFlagsBuiltin;
        i.Version = 1;
        v.push_back(i);
    }
    return v;
}

// The result points into the static table, so the caller doesn't free it. Null means that no row
// has this identifier.
const Codec* CodecByClsid(const CLSID& id)
{
    for (const Codec& c : kCodecs)
        if (c.clsid == id) return &c;
    return nullptr;
}

// ---- BMP, written by hand: file header, information header, rows bottom-up

void Put16(std::vector<BYTE>& b, uint32_t v)
{
    // BMP fields are little-endian, so the low byte goes first whatever the byte order of the
    // host.
    b.push_back(static_cast<BYTE>(v & 0xFF));
    b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
}

// Low half first, to match Put16: the value 54 becomes the bytes 36 00 00 00 in hexadecimal.
void Put32(std::vector<BYTE>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Builds the whole file in memory: a 14-byte file header, a 40-byte information header, then the
// pixel rows. The fields are appended one by one, so their order here is the file layout.
std::vector<BYTE> EncodeBmp(const ImageImpl& im)
{
    // The recorded pixel format picks the depth, not the stored pixels, which NewBitmap keeps as
    // 32-bit in every case. Formats without alpha are written with 24 bits, PixelFormat32bppRGB
    // included.
    bool alpha = im.format == PixelFormat32bppARGB || im.format == PixelFormat32bppPARGB;
    int bpp = alpha ? 32 : 24;
    // Undoes the premultiplication of the stored pixels. Both target formats hold one QRgb per
    // pixel, which is what lets the row loop read either through the same pointer.
    QImage src = im.img.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    int w = src.width(), h = src.height();
    // Rows are padded to a multiple of four bytes. For a width of 5 at 24 bits: (120 + 31) / 32 =
    // 4, times 4 gives 16, that is 15 bytes of pixels and one of padding.
    uint32_t stride = static_cast<uint32_t>(((w * bpp + 31) / 32) * 4);
    uint32_t image = stride * static_cast<uint32_t>(h);
    std::vector<BYTE> b;
    b.reserve(54 + image);
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + image);
    Put16(b, 0);
    Put16(b, 0);
    // Offset of the pixels from the start of the file: 14 + 40, as no palette comes in between.
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    // A positive height declares the rows bottom-up, so it must agree with the direction of the
    // loop below.
    Put32(b, static_cast<uint32_t>(h));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bpp));
    Put32(b, BI_RGB);
    Put32(b, image);
    // Dots per inch become pixels per metre: 96 / 0.0254 is 3779.5, written as 3780.
    Put32(b, static_cast<uint32_t>(std::lround(im.dpiX / 0.0254)));
    Put32(b, static_cast<uint32_t>(std::lround(im.dpiY / 0.0254)));
    // Colours used and colours important, both zero because there is no palette.
    Put32(b, 0);
    Put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        // Remembered so that the padding loop can measure how many bytes this row has produced and
        // fill it up to the stride.
        size_t start = b.size();
        for (int x = 0; x < w; ++x) {
            // BMP stores blue first, then green and red, with alpha last in 32-bit rows.
            b.push_back(static_cast<BYTE>(qBlue(line[x])));
            b.push_back(static_cast<BYTE>(qGreen(line[x])));
            b.push_back(static_cast<BYTE>(qRed(line[x])));
            if (bpp == 32) b.push_back(static_cast<BYTE>(qAlpha(line[x])));
        }
        while (b.size() - start < stride) b.push_back(0);
    }
    return b;
}

BitmapImpl* DecodeBmp(const BYTE* data, size_t size)
{
    // Room for the file header and the smallest information header, 26 bytes in all. The size is
    // tested first, so the two signature bytes are not read from a shorter buffer.
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return nullptr;
    int bpp = 0, xppm = 0, yppm = 0;
    // the packed DIB after the file header; its own sizes are checked against the bytes
    QImage img = QtDecodePackedDib(data + 14, size - 14, &bpp, &xppm, &yppm);
    if (img.isNull()) return nullptr;
    // The depth of the file survives as a label, while NewBitmap converts the pixels themselves. A
    // 32-bit file is labelled RGB, not ARGB, so saving it as BMP again gives 24 bits.
    PixelFormat fmt = bpp == 32 ? PixelFormat32bppRGB
                      : bpp == 24 ? PixelFormat24bppRGB
                      : bpp == 16 ? PixelFormat16bppRGB555
                      : bpp == 8 ? PixelFormat8bppIndexed
                      : bpp == 4 ? PixelFormat4bppIndexed
                                 : PixelFormat1bppIndexed;
    // Pixels per metre back to dots per inch, left unrounded: 3780 gives 96.012, which EncodeBmp
    // turns into 3780 again. A zero or negative value falls back to 96.
    REAL dx = xppm > 0 ? static_cast<REAL>(xppm * 0.0254) : 96, dy = yppm > 0 ? static_cast<REAL>(yppm * 0.0254) : 96;
    return NewBitmap(img, ImageFormatBMP, fmt, dx, dy);
}

// Recognises a format by its leading bytes, with no regard to a file name. It returns the address
// of an exported constant, so callers may compare pointers; null means unknown. The name passed
// back in qt stays null for BMP, which is decoded here.
const GUID* SniffFormat(const BYTE* d, size_t n, const char** qt)
{
    *qt = nullptr;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return &ImageFormatBMP;
    if (n >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') {
        *qt = "png";
        return &ImageFormatPNG;
    }
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        *qt = "jpeg";
        return &ImageFormatJPEG;
    }
    if (n >= 4 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F' && d[3] == '8') {
        *qt = "gif";
        return &ImageFormatGIF;
    }
    // TIFF states its own byte order: "II" is little-endian and "MM" big-endian, and the number 42
    // that follows is stored accordingly.
    if (n >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) || (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42))) {
        *qt = "tiff";
        return &ImageFormatTIFF;
    }
    // Two zero bytes, then the type 1 for icons as a little-endian word. A cursor file has type 2
    // there and is not matched.
    if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0) {
        *qt = "ico";
        return &ImageFormatIcon;
    }
    return nullptr;
}

}  // namespace

// Images made in this code end up here. The caller owns the result, which GdipDisposeImage
// deletes. The format argument is only recorded for later queries and for saving; it doesn't
// affect how pixels are held.
BitmapImpl* NewBitmap(QImage img, const GUID& raw, PixelFormat format, REAL dpiX, REAL dpiY)
{
    auto* b = new BitmapImpl;
    // One storage format for every bitmap: GdipBitmapGetPixel and GdipBitmapSetPixel count on
    // premultiplied pixels when they convert colours.
    b->img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    b->raw = raw;
    b->format = format;
    b->dpiX = dpiX;
    b->dpiY = dpiY;
    return b;
}

// Sniffs the format, decodes with DecodeBmp or a Qt plugin, and wraps the pixels through
// NewBitmap. On failure *image is left untouched.
Status GdipLoadImageFromBuffer(const BYTE* data, size_t size, GpImage** image)
{
    if (!data || !image) return InvalidParameter;
    QtEnsureApplication();
    const char* qt = nullptr;
    const GUID* fmt = SniffFormat(data, size, &qt);
    if (!fmt) return UnknownImageFormat;
    // Comparing addresses is enough, as SniffFormat returns a pointer to this very constant.
    if (fmt == &ImageFormatBMP) {
        BitmapImpl* b = DecodeBmp(data, size);
        if (!b) return OutOfMemory;  // the platform's answer to a damaged bitmap
        *image = b;
        return Ok;
    }
    // fromRawData doesn't copy, so the caller's buffer must stay valid while the reader works.
    // That ends with this call.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, qt);
    QImage img = reader.read();
    if (img.isNull()) return UnknownImageFormat;
    // Worked out from the decoded image, not from the file. Alpha is tested first, so a palette
    // picture with transparent entries counts as ARGB; an opaque one of 8 bits or fewer counts as
    // indexed.
    PixelFormat pf = img.hasAlphaChannel() ? PixelFormat32bppARGB
                     : img.depth() <= 8    ? PixelFormat8bppIndexed
                                           : PixelFormat24bppRGB;
    // Whole metres make the value inexact, hence the rounding when the bitmap is made: 72 dpi is
    // stored as 2835, which gives 72.009 and then 72.
    REAL dx = img.dotsPerMeterX() > 0 ? static_cast<REAL>(img.dotsPerMeterX() * 0.0254) : 96;
    REAL dy = img.dotsPerMeterY() > 0 ? static_cast<REAL>(img.dotsPerMeterY() * 0.0254) : 96;
    *image = NewBitmap(img.copy(), *fmt, pf, std::round(dx), std::round(dy));
    return Ok;
}

// Finds the size without decoding pixels: BMP from its header bytes, the other formats through the
// reader. A size returned here doesn't promise that the picture itself will load.
Status GdipGetImageSizeFromBuffer(const BYTE* data, size_t size, UINT* width, UINT* height)
{
    if (!data || !width || !height) return InvalidParameter;
    const char* qt = nullptr;
    const GUID* fmt = SniffFormat(data, size, &qt);
    if (!fmt) return UnknownImageFormat;
    if (fmt == &ImageFormatBMP) {
        // the information header after the 14-byte file header: the old core header has 16-bit
        // sizes, every later one 32-bit, the height negative for a top-down picture
        if (size < 14 + 12) return OutOfMemory;
        const BYTE* h = data + 14;
        // The top byte is widened to unsigned before the shift, since shifting it as an int could
        // run into the sign bit.
        const uint32_t headerSize = h[0] | h[1] << 8 | h[2] << 16 | uint32_t(h[3]) << 24;
        if (headerSize == 12) {
            *width = h[4] | h[5] << 8;
            *height = h[6] | h[7] << 8;
            return Ok;
        }
        if (size < 14 + 12 + 4) return OutOfMemory;
        const int32_t w = int32_t(h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24);
        const int32_t ht = int32_t(h[8] | h[9] << 8 | h[10] << 16 | uint32_t(h[11]) << 24);
        // INT32_MIN has no positive counterpart, so it must be refused before the negation below.
        if (w < 0 || ht == INT32_MIN) return OutOfMemory;
        *width = UINT(w);
        *height = UINT(ht < 0 ? -ht : ht);
        return Ok;
    }
    QtEnsureApplication();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, qt);
    // Asks the plugin for the size alone; an invalid size means that it couldn't tell.
    const QSize s = reader.size();
    if (!s.isValid()) return UnknownImageFormat;
    *width = UINT(s.width());
    *height = UINT(s.height());
    return Ok;
}

Status GdipLoadImageFromFile(const WCHAR* path, GpImage** image)
{
    if (!path || !image) return InvalidParameter;
    QFile f(QString::fromUtf16(path));
    // A file that exists but won't open is reported as denied, so callers can tell it from a
    // missing one.
    if (!f.open(QIODevice::ReadOnly)) return f.exists() ? AccessDenied : FileNotFound;
    QByteArray all = f.readAll();
    // The array lives until this call returns, which is long enough because the image keeps its
    // own pixels.
    return GdipLoadImageFromBuffer(reinterpret_cast<const BYTE*>(all.constData()), static_cast<size_t>(all.size()), image);
}

Status GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap)
{
    if (!bitmap) return InvalidParameter;
    GpImage* img = nullptr;
    Status s = GdipLoadImageFromFile(path, &img);
    // The cast down holds because the loader's images all come from NewBitmap, which makes a
    // BitmapImpl.
    if (s == Ok) *bitmap = static_cast<GpBitmap*>(img);
    return s;
}

// With scan0 the caller's pixels are copied in the given format; without it the bitmap starts
// transparent and stride is ignored. Either way the stored pixels are premultiplied ARGB and the
// format is kept as a label.
Status GdipCreateBitmapFromScan0(INT w, INT h, INT stride, PixelFormat format, BYTE* scan0, GpBitmap** bitmap)
{
    // The product is taken in 64 bits so that it can't overflow. The limit is 2^28 pixels, or 1
    // GiB at four bytes each: 16384 by 16384 just passes.
    if (!bitmap || w <= 0 || h <= 0 || static_cast<long long>(w) * h > (1LL << 28)) return InvalidParameter;
    QImage::Format qf;
    switch (format) {
    case PixelFormat32bppARGB:
        qf = QImage::Format_ARGB32;
        break;
    case PixelFormat32bppPARGB:
        qf = QImage::Format_ARGB32_Premultiplied;
        break;
    case PixelFormat32bppRGB:
        qf = QImage::Format_RGB32;
        break;
    case PixelFormat24bppRGB:
        // Blue comes first in memory in the platform's 24-bit rows, which is Qt's BGR888 and not
        // RGB888.
        qf = QImage::Format_BGR888;
        break;
    default:
        return NotImplemented;
    }
    QImage img;
    if (scan0) {
        // the pixels are copied; a negative stride runs from the top line upwards in memory
        int bpl = format == PixelFormat24bppRGB ? w * 3 : w * 4;
        // The stride may be wider than the pixels but not narrower: 5 pixels at 24 bits need 15
        // bytes, so 16 and -16 both pass and 12 does not.
        if (std::abs(stride) < bpl) return InvalidParameter;
        img = QImage(w, h, qf);
        if (img.isNull()) return OutOfMemory;
        // Rows are copied singly because the two strides may differ. scan0 is the top line for
        // either sign; with a negative stride, line y lies y strides below it in memory.
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), scan0 + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(bpl));
    } else {
        img = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        if (img.isNull()) return OutOfMemory;
        // A new QImage has uninitialised memory, so it must be cleared; zero is fully transparent.
        img.fill(0);
    }
    if (img.isNull()) return OutOfMemory;
    *bitmap = NewBitmap(img, ImageFormatMemoryBMP, format, 96, 96);
    return Ok;
}

// The graphics object lends only its resolution; no pixels are taken from it.
Status GdipCreateBitmapFromGraphics(INT w, INT h, GpGraphics* g, GpBitmap** bitmap)
{
    if (!g) return InvalidParameter;
    // This call also checks the bitmap pointer and the size, so *bitmap is read only after it has
    // succeeded.
    Status s = GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppPARGB, nullptr, bitmap);
    if (s == Ok) {
        Impl(*bitmap)->dpiX = g->dpiX;
        Impl(*bitmap)->dpiY = g->dpiY;
    }
    return s;
}

// The palette argument is ignored. The pixels are copied, so later drawing into the GDI bitmap
// doesn't show in the new image.
Status GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE, GpBitmap** bitmap)
{
    if (!bitmap) return InvalidParameter;
    QImage* src = QtBitmapImage(hbm);
    if (!src || src->isNull()) return InvalidParameter;
    *bitmap = NewBitmap(src->copy(), ImageFormatMemoryBMP, PixelFormat32bppRGB, 96, 96);
    return Ok;
}

Status GdipCreateBitmapFromHICON(HICON icon, GpBitmap** bitmap)
{
    if (!bitmap) return InvalidParameter;
    QImage img = QtIconImage(icon);
    if (img.isNull()) return InvalidParameter;
    *bitmap = NewBitmap(std::move(img), ImageFormatMemoryBMP, PixelFormat32bppARGB, 96, 96);
    return Ok;
}

// A GDI bitmap made here carries no alpha, so the image is painted over the background colour
// first. The stored bitmap is not changed.
Status GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, ARGB background)
{
    ImageImpl* im = Impl(bitmap);
    if (!im || !hbm) return InvalidParameter;
    QImage flat(im->img.size(), QImage::Format_RGB32);
    // The background is forced opaque: 0x00FFFFFF is used as 0xFFFFFFFF, and transparent parts
    // come out white.
    flat.fill(ToQColor(background | 0xFF000000));
    {
        // The inner block ends the painter before flat is handed on; it must not still be active
        // on the image then.
        QPainter p(&flat);
        p.drawImage(0, 0, im->img);
    }
    *hbm = QtCreateBitmapFromImage(flat);
    return *hbm ? Ok : OutOfMemory;
}

Status GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap)
{
    if (!info || !bits || !bitmap) return InvalidParameter;
    QImage img = QtDecodeDib(info, bits);
    if (img.isNull()) return InvalidParameter;
    *bitmap = NewBitmap(img, ImageFormatMemoryBMP, PixelFormat32bppRGB, 96, 96);
    return Ok;
}

// The clone has its own pixels and keeps raw format, label and resolution. Each of the two needs
// its own GdipDisposeImage.
Status GdipCloneImage(GpImage* image, GpImage** clone)
{
    ImageImpl* im = Impl(image);
    if (!im || !clone) return InvalidParameter;
    *clone = NewBitmap(im->img.copy(), im->raw, im->format, im->dpiX, im->dpiY);
    return Ok;
}

// Ends the ownership that began in NewBitmap; the pointer must not be used afterwards.
Status GdipDisposeImage(GpImage* image)
{
    if (!image) return InvalidParameter;
    delete image;
    return Ok;
}

Status GdipGetImageWidth(GpImage* image, UINT* w)
{
    ImageImpl* im = Impl(image);
    if (!im || !w) return InvalidParameter;
    *w = static_cast<UINT>(im->img.width());
    return Ok;
}

Status GdipGetImageHeight(GpImage* image, UINT* h)
{
    ImageImpl* im = Impl(image);
    if (!im || !h) return InvalidParameter;
    *h = static_cast<UINT>(im->img.height());
    return Ok;
}

// The size is in pixels, like the width and height queries, and isn't scaled by the resolution.
Status GdipGetImageDimension(GpImage* image, REAL* w, REAL* h)
{
    ImageImpl* im = Impl(image);
    if (!im || !w || !h) return InvalidParameter;
    *w = static_cast<REAL>(im->img.width());
    *h = static_cast<REAL>(im->img.height());
    return Ok;
}

// Tells where the image came from: the format of the file it was loaded from, or
// ImageFormatMemoryBMP for one built from memory, a GDI bitmap or an icon.
Status GdipGetImageRawFormat(GpImage* image, GUID* format)
{
    ImageImpl* im = Impl(image);
    if (!im || !format) return InvalidParameter;
    *format = im->raw;
    return Ok;
}

// Returns the recorded label, which can differ from the stored layout: an 8-bit BMP reports
// indexed although its pixels are held as 32-bit.
Status GdipGetImagePixelFormat(GpImage* image, PixelFormat* format)
{
    ImageImpl* im = Impl(image);
    if (!im || !format) return InvalidParameter;
    *format = im->format;
    return Ok;
}

Status GdipGetImageHorizontalResolution(GpImage* image, REAL* dpi)
{
    ImageImpl* im = Impl(image);
    if (!im || !dpi) return InvalidParameter;
    *dpi = im->dpiX;
    return Ok;
}

Status GdipGetImageVerticalResolution(GpImage* image, REAL* dpi)
{
    ImageImpl* im = Impl(image);
    if (!im || !dpi) return InvalidParameter;
    *dpi = im->dpiY;
    return Ok;
}

// Changes only the recorded resolution; no pixel is resampled. The new values are written out when
// the image is saved.
Status GdipBitmapSetResolution(GpBitmap* bitmap, REAL x, REAL y)
{
    ImageImpl* im = Impl(bitmap);
    if (!im || x <= 0 || y <= 0) return InvalidParameter;
    im->dpiX = x;
    im->dpiY = y;
    return Ok;
}

Status GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color)
{
    ImageImpl* im = Impl(bitmap);
    if (!im || !color || !im->img.rect().contains(x, y)) return InvalidParameter;
    // Callers expect plain colours, so the premultiplication is undone: stored alpha 128 with red
    // 128 reads back as red 255. At low alpha the rounding can make the result differ a little
    // from the colour once set.
    QRgb c = qUnpremultiply(im->img.pixel(x, y));
    *color = MakeARGB(static_cast<BYTE>(qAlpha(c)), static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
                      static_cast<BYTE>(qBlue(c)));
    return Ok;
}

Status GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color)
{
    ImageImpl* im = Impl(bitmap);
    if (!im || !im->img.rect().contains(x, y)) return InvalidParameter;
    // Premultiplied to suit the storage: 0x80FF0000 is held as alpha 128, red 128. With alpha 0
    // the colour is lost and reads back as 0.
    im->img.setPixel(x, y, qPremultiply(qRgba((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, color >> 24)));
    return Ok;
}

// Encodes into memory, through EncodeBmp or a Qt writer. The out vector is replaced only on
// success, so its former contents survive an error.
Status GdipSaveImageToBuffer(GpImage* image, const CLSID* encoder, const EncoderParameters* params, std::vector<BYTE>* out)
{
    ImageImpl* im = Impl(image);
    if (!im || !encoder || !out) return InvalidParameter;
    const Codec* c = CodecByClsid(*encoder);
    if (!c || !CanWrite(*c)) return FileNotFound;  // the platform's answer to an unknown encoder
    if (!c->qtFormat) {
        // run-length compression exists only for 4- and 8-bit bitmaps; images here are deeper,
        // so a compression request leaves the rows as they are
        *out = EncodeBmp(*im);
        return Ok;
    }
    // Stays at -1 when the caller names no quality. Other parameters are skipped, and if quality
    // is given more than once the last one counts.
    int quality = -1;
    if (params)
        for (UINT i = 0; i < params->Count; ++i) {
            const EncoderParameter& p = params->Parameter[i];
            if (p.Guid == EncoderQuality && p.NumberOfValues >= 1 && p.Value)
                quality = static_cast<int>(*static_cast<const ULONG*>(p.Value));
        }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, c->qtFormat);
    // Values above 100 are cut to 100. Without a request JPEG gets 75, while the other formats
    // pass -1, Qt's sign for its own default.
    w.setQuality(quality >= 0 ? std::min(quality, 100) : (std::strcmp(c->qtFormat, "jpeg") == 0 ? 75 : -1));
    // A cheap shared copy; Qt detaches it once it is changed, so the resolution set below doesn't
    // reach the stored image.
    QImage img = im->img;
    // JPEG has no alpha channel, so the pixels are made opaque RGB before writing.
    if (std::strcmp(c->qtFormat, "jpeg") == 0) img = img.convertToFormat(QImage::Format_RGB32);
    img.setDotsPerMeterX(static_cast<int>(std::lround(im->dpiX / 0.0254)));
    img.setDotsPerMeterY(static_cast<int>(std::lround(im->dpiY / 0.0254)));
    if (!w.write(img)) return Win32Error;
    out->assign(reinterpret_cast<const BYTE*>(bytes.constData()), reinterpret_cast<const BYTE*>(bytes.constData()) + bytes.size());
    return Ok;
}

Status GdipSaveImageToFile(GpImage* image, const WCHAR* path, const CLSID* encoder, const EncoderParameters* params)
{
    if (!path) return InvalidParameter;
    std::vector<BYTE> bytes;
    // Encoding comes before the file is opened, because opening truncates it: a failed encode
    // leaves an existing file as it was.
    Status s = GdipSaveImageToBuffer(image, encoder, params, &bytes);
    if (s != Ok) return s;
    QFile f(QString::fromUtf16(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Win32Error;
    if (f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        return Win32Error;
    return Ok;
}

// First half of a two-step query: the caller learns the count and the byte size, allocates, then
// passes both to the list call.
static Status CodecsSize(bool enc, UINT* count, UINT* size)
{
    if (!count || !size) return InvalidParameter;
    auto v = Codecs(enc);
    *count = static_cast<UINT>(v.size());
    *size = static_cast<UINT>(v.size() * sizeof(ImageCodecInfo));
    return Ok;
}

static Status CodecsList(bool enc, UINT count, UINT size, ImageCodecInfo* out)
{
    if (!out) return InvalidParameter;
    auto v = Codecs(enc);
    // The count must match exactly, while the buffer may be larger than needed. As the list is
    // rebuilt here, a count that no longer fits is refused before anything is written.
    if (count != v.size() || size < v.size() * sizeof(ImageCodecInfo)) return GenericError;
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i];
    return Ok;
}

Status GdipGetImageEncodersSize(UINT* count, UINT* size) { return CodecsSize(true, count, size); }
Status GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* out) { return CodecsList(true, count, size, out); }
Status GdipGetImageDecodersSize(UINT* count, UINT* size) { return CodecsSize(false, count, size); }
Status GdipGetImageDecoders(UINT count, UINT size, ImageCodecInfo* out) { return CodecsList(false, count, size, out); }

}  // namespace Gdiplus

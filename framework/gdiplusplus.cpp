/*
 * Wraps the GDI+ flat API in classes for brushes, pens, paths, fonts, images and a drawing
 * context. A wrapper holds one native handle, releases it in its destructor and mostly passes the
 * status of its native calls to Keep, so failures surface as statuses and default return values.
 * GGraphics takes the other wrappers as arguments, unwraps them through NativeOf and draws with
 * them; it also owns a font, a pen, a brush and a string format. Image serialization is the part
 * that throws, when encoding or the archive data fails.
 */
#include "framework/gdiplusplus.h"

#include "platform/gdi/gdi.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/kernel.h"

using namespace Gdiplus;

namespace Gdiplusplus {

// A colour is archived as one DWORD holding its ARGB value; the extraction operator must read the
// same type to stay in step with stored data.
CArchive& operator<<(CArchive& ar, const GColor& c) { return ar << static_cast<DWORD>(c.GetValue()); }

CArchive& operator>>(CArchive& ar, GColor& c)
{
    DWORD v = 0;
    ar >> v;
    c.SetValue(v);
    return ar;
}

// ---------------------------------------------------------------------------------------------
// Brushes

GBrush::~GBrush() { Free(); }

// Clearing the handle makes a second call harmless, which matters because the destructor calls
// this too.
void GBrush::Free()
{
    if (m_brush) GdipDeleteBrush(m_brush);
    m_brush = nullptr;
}

namespace {

// A wrapper around a brush handle already made (the clone of another).
class GClonedBrush : public GBrush
{
public:
    // Takes over the handle; the base destructor deletes it.
    explicit GClonedBrush(GpBrush* b) { m_brush = b; }
};

}  // namespace

// The result is a plain GBrush wrapper whatever the source class was, so it must not be cast to
// GSolidBrush or a gradient class; GetType still tells the native kind. The caller owns it, and
// null means that cloning or allocation failed.
GBrush* GBrush::Clone() const
{
    GpBrush* copy = nullptr;
    if (Keep(GdipCloneBrush(m_brush, &copy)) != Ok) return nullptr;
    auto* w = new (std::nothrow) GClonedBrush(copy);
    // Without a wrapper nobody else would delete the native copy.
    if (!w) GdipDeleteBrush(copy);
    return w;
}

BrushType GBrush::GetType() const
{
    // This value is also the answer when the query fails, so a solid result alone does not prove
    // success.
    BrushType t = BrushTypeSolidColor;
    Keep(GdipGetBrushType(m_brush, &t));
    return t;
}

GSolidBrush::GSolidBrush(const GColor& color)
{
    // Creation needs a pointer of the specific type, while m_brush is the general one. The local
    // starts null, so a creation that writes nothing leaves m_brush null and Free skips it; the
    // other brush constructors do the same.
    GpSolidFill* b = nullptr;
    Keep(GdipCreateSolidFill(color.GetValue(), &b));
    m_brush = b;
}

// The downcast relies on the constructor having made a solid fill. The gradient classes make the
// same assumption about their own native type.
void GSolidBrush::SetColor(const GColor& color) { Keep(GdipSetSolidFillColor(static_cast<GpSolidFill*>(m_brush), color.GetValue())); }

GColor GSolidBrush::GetColor() const
{
    ARGB c = 0;
    Keep(GdipGetSolidFillColor(static_cast<GpSolidFill*>(m_brush), &c));
    return GColor(c);
}

// The angle is in degrees; scalable lets the angle follow the proportions of the rectangle. The
// linear constructors start with tiling, which SetWrapMode can change later.
GLinearGradientBrush::GLinearGradientBrush(const RectF& rect, const GColor& c1, const GColor& c2, REAL angle, bool scalable)
{
    GpLineGradient* b = nullptr;
    Keep(GdipCreateLineBrushFromRectWithAngle(&rect, c1.GetValue(), c2.GetValue(), angle, scalable, WrapModeTile, &b));
    m_brush = b;
}

GLinearGradientBrush::GLinearGradientBrush(const Rect& rect, const GColor& c1, const GColor& c2, REAL angle, bool scalable)
{
    GpLineGradient* b = nullptr;
    Keep(GdipCreateLineBrushFromRectWithAngleI(&rect, c1.GetValue(), c2.GetValue(), angle, scalable, WrapModeTile, &b));
    m_brush = b;
}

// The gradient runs along the line from p1 to p2, with c1 at the first point and c2 at the second.
GLinearGradientBrush::GLinearGradientBrush(const PointF& p1, const PointF& p2, const GColor& c1, const GColor& c2)
{
    GpLineGradient* b = nullptr;
    Keep(GdipCreateLineBrush(&p1, &p2, c1.GetValue(), c2.GetValue(), WrapModeTile, &b));
    m_brush = b;
}

// Takes one of the fixed directions of LinearGradientMode in place of a free angle.
GLinearGradientBrush::GLinearGradientBrush(const RectF& rect, const GColor& c1, const GColor& c2, LinearGradientMode mode)
{
    GpLineGradient* b = nullptr;
    Keep(GdipCreateLineBrushFromRect(&rect, c1.GetValue(), c2.GetValue(), mode, WrapModeTile, &b));
    m_brush = b;
}

// focus is the position, from 0 to 1, where the end colour peaks; scale is how much of that colour
// is reached there.
Status GLinearGradientBrush::SetBlendTriangularShape(REAL focus, REAL scale)
{
    return Keep(GdipSetLineLinearBlend(static_cast<GpLineGradient*>(m_brush), focus, scale));
}

Status GLinearGradientBrush::SetBlendBellShape(REAL focus, REAL scale)
{
    return Keep(GdipSetLineSigmaBlend(static_cast<GpLineGradient*>(m_brush), focus, scale));
}

// f and p run in parallel and must both hold n entries: factor f[i] applies at position p[i].
Status GLinearGradientBrush::SetBlend(const REAL* f, const REAL* p, int n)
{
    return Keep(GdipSetLineBlend(static_cast<GpLineGradient*>(m_brush), f, p, n));
}

Status GLinearGradientBrush::SetInterpolationColors(const GColor* colors, const REAL* p, int n)
{
    // The native call wants a contiguous array of ARGB values, so the colours are unpacked from
    // their wrappers first. p must hold n positions as well.
    std::vector<ARGB> c;
    for (int i = 0; i < n; ++i) c.push_back(colors[i].GetValue());
    return Keep(GdipSetLinePresetBlend(static_cast<GpLineGradient*>(m_brush), c.data(), p, n));
}

Status GLinearGradientBrush::SetWrapMode(WrapMode mode)
{
    return Keep(GdipSetLineWrapMode(static_cast<GpLineGradient*>(m_brush), mode));
}

GPathGradientBrush::GPathGradientBrush(const GPath& path)
{
    GpPathGradient* b = nullptr;
    Keep(GdipCreatePathGradientFromPath(path.Native(), &b));
    m_brush = b;
}

// Polygon gradients start clamped, so nothing is painted outside the polygon, unlike the tiled
// linear ones.
GPathGradientBrush::GPathGradientBrush(const PointF* pts, int n)
{
    GpPathGradient* b = nullptr;
    Keep(GdipCreatePathGradient(pts, n, WrapModeClamp, &b));
    m_brush = b;
}

Status GPathGradientBrush::SetCenterColor(const GColor& c)
{
    return Keep(GdipSetPathGradientCenterColor(static_cast<GpPathGradient*>(m_brush), c.GetValue()));
}

Status GPathGradientBrush::SetCenterPoint(const PointF& p)
{
    return Keep(GdipSetPathGradientCenterPoint(static_cast<GpPathGradient*>(m_brush), &p));
}

Status GPathGradientBrush::SetCenterPoint(const Point& p)
{
    return Keep(GdipSetPathGradientCenterPointI(static_cast<GpPathGradient*>(m_brush), &p));
}

// count goes both ways: it gives the number of colours on entry and receives the number the native
// call reports. A null argument is refused before it is dereferenced, and that status also goes
// through Keep.
Status GPathGradientBrush::SetSurroundColors(const GColor* colors, int* count)
{
    if (!colors || !count) return Keep(InvalidParameter);
    std::vector<ARGB> c;
    for (int i = 0; i < *count; ++i) c.push_back(colors[i].GetValue());
    // The native call gets its own INT to write to; it is copied back even when the call fails.
    INT n = *count;
    Status s = Keep(GdipSetPathGradientSurroundColorsWithCount(static_cast<GpPathGradient*>(m_brush), c.data(), &n));
    *count = n;
    return s;
}

Status GPathGradientBrush::SetBlendTriangularShape(REAL focus, REAL scale)
{
    return Keep(GdipSetPathGradientLinearBlend(static_cast<GpPathGradient*>(m_brush), focus, scale));
}

Status GPathGradientBrush::SetBlendBellShape(REAL focus, REAL scale)
{
    return Keep(GdipSetPathGradientSigmaBlend(static_cast<GpPathGradient*>(m_brush), focus, scale));
}

// Needs n entries in both arrays, like the linear version.
Status GPathGradientBrush::SetInterpolationColors(const GColor* colors, const REAL* p, int n)
{
    std::vector<ARGB> c;
    for (int i = 0; i < n; ++i) c.push_back(colors[i].GetValue());
    return Keep(GdipSetPathGradientPresetBlend(static_cast<GpPathGradient*>(m_brush), c.data(), p, n));
}

// Sets how large the inner area in the centre colour is, as fractions of the outline's width and
// height.
Status GPathGradientBrush::SetFocusScales(REAL x, REAL y)
{
    return Keep(GdipSetPathGradientFocusScales(static_cast<GpPathGradient*>(m_brush), x, y));
}

// fore colours the hatch lines and back the gaps between them.
GHatchBrush::GHatchBrush(HatchStyle style, const GColor& fore, const GColor& back)
{
    GpHatch* b = nullptr;
    Keep(GdipCreateHatchBrush(style, fore.GetValue(), back.GetValue(), &b));
    m_brush = b;
}

// ---------------------------------------------------------------------------------------------
// Pens

GPen::GPen(const LOGPEN& lp)
{
    // A COLORREF holds no alpha and orders its bytes differently from ARGB, hence the conversion.
    ARGB colour = GColor::FromCOLORREF(lp.lopnColor).GetValue();
    DashStyle dash = DashStyleDot;
    switch (lp.lopnStyle) {
    case PS_SOLID:
    case PS_INSIDEFRAME:
        dash = DashStyleSolid;
        break;
    case PS_DASH:
        dash = DashStyleDash;
        break;
    case PS_DASHDOT:
        dash = DashStyleDashDot;
        break;
    case PS_DASHDOTDOT:
        dash = DashStyleDashDotDot;
        break;
    case PS_NULL:
        dash = DashStyleSolid;
        // The pen is still created, so callers can use a PS_NULL pen like the others.
        colour = 0;  // fully transparent: nothing shows
        break;
    default:
        // PS_DOT arrives here together with styles that have no case of their own.
        dash = DashStyleDot;
        break;
    }
    // Of lopnWidth, a POINT, GDI uses only x. UnitWorld makes the width scale with the world
    // transform of the context.
    Keep(GdipCreatePen1(colour, static_cast<REAL>(lp.lopnWidth.x), UnitWorld, &m_pen));
    Keep(GdipSetPenDashStyle(m_pen, dash));
}

GPen::GPen(const GColor& color, REAL width) { Keep(GdipCreatePen1(color.GetValue(), width, UnitWorld, &m_pen)); }

// Strokes take their colour from the brush, so a gradient or hatch can be drawn as a line.
GPen::GPen(const GBrush& brush, REAL width) { Keep(GdipCreatePen2(brush.Native(), width, UnitWorld, &m_pen)); }

GPen::~GPen()
{
    if (m_pen) GdipDeletePen(m_pen);
}

Status GPen::SetAlignment(PenAlignment a) { return Keep(GdipSetPenAlignment(m_pen, a)); }
Status GPen::SetDashStyle(DashStyle s) { return Keep(GdipSetPenDashStyle(m_pen, s)); }
Status GPen::SetWidth(REAL w) { return Keep(GdipSetPenWidth(m_pen, w)); }
Status GPen::SetColor(const GColor& c) { return Keep(GdipSetPenColor(m_pen, c.GetValue())); }
Status GPen::SetLineJoin(LineJoin j) { return Keep(GdipSetPenLineJoin(m_pen, j)); }
// Start, end and dash caps are set by one native call, so changing one of them means passing the
// other two again.
Status GPen::SetLineCap(LineCap s, LineCap e, DashCap d) { return Keep(GdipSetPenLineCap197819(m_pen, s, e, d)); }

REAL GPen::GetWidth() const
{
    // The getters preset their result, so a failed query gives that default: 0 here, colour value
    // 0 and a solid dash style below.
    REAL w = 0;
    Keep(GdipGetPenWidth(m_pen, &w));
    return w;
}

GColor GPen::GetColor() const
{
    ARGB c = 0;
    Keep(GdipGetPenColor(m_pen, &c));
    return GColor(c);
}

DashStyle GPen::GetDashStyle() const
{
    DashStyle s = DashStyleSolid;
    Keep(GdipGetPenDashStyle(m_pen, &s));
    return s;
}

// ---------------------------------------------------------------------------------------------
// Paths

GPath::GPath(FillMode mode) { Keep(GdipCreatePath(mode, &m_path)); }

GPath::~GPath()
{
    if (m_path) GdipDeletePath(m_path);
}

Status GPath::AddLine(int x1, int y1, int x2, int y2) { return Keep(GdipAddPathLineI(m_path, x1, y1, x2, y2)); }
Status GPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) { return Keep(GdipAddPathLine(m_path, x1, y1, x2, y2)); }
Status GPath::AddLines(const PointF* pts, int n) { return Keep(GdipAddPathLine2(m_path, pts, n)); }
// x, y, w and h frame the full ellipse; s is the start angle and sw the sweep, in degrees,
// clockwise from the x axis.
Status GPath::AddArc(REAL x, REAL y, REAL w, REAL h, REAL s, REAL sw) { return Keep(GdipAddPathArc(m_path, x, y, w, h, s, sw)); }
Status GPath::AddArc(int x, int y, int w, int h, REAL s, REAL sw) { return Keep(GdipAddPathArcI(m_path, x, y, w, h, s, sw)); }
Status GPath::AddRectangle(const RectF& r) { return Keep(GdipAddPathRectangle(m_path, r.X, r.Y, r.Width, r.Height)); }
Status GPath::AddEllipse(REAL x, REAL y, REAL w, REAL h) { return Keep(GdipAddPathEllipse(m_path, x, y, w, h)); }
Status GPath::AddPie(REAL x, REAL y, REAL w, REAL h, REAL s, REAL sw) { return Keep(GdipAddPathPie(m_path, x, y, w, h, s, sw)); }
Status GPath::AddPolygon(const PointF* pts, int n) { return Keep(GdipAddPathPolygon(m_path, pts, n)); }
// Begins a new figure without closing the current one; CloseFigure also draws the line back to the
// figure's start.
Status GPath::StartFigure() { return Keep(GdipStartPathFigure(m_path)); }
Status GPath::CloseFigure() { return Keep(GdipClosePathFigure(m_path)); }
Status GPath::Reset() { return Keep(GdipResetPath(m_path)); }

int GPath::GetPointCount() const
{
    INT n = 0;
    Keep(GdipGetPointCount(m_path, &n));
    return n;
}

// Appends one closed figure to what the path already holds, clockwise from the left end of the top
// left corner. The corners need 2 * r to fit into w and h, or the straight edges run backwards.
// Only the status of the closing call is returned.
Status GPath::AddRoundRect(int x, int y, int w, int h, int r)
{
    // An arc is given by the box of its full circle, hence the diameter. For 0, 0, 100, 60 with r
    // = 10 the first arc goes from (0, 10) to (10, 0), the top edge runs to (90, 0), and the next
    // box starts at x = 80.
    const int d = 2 * r;
    AddArc(x, y, d, d, 180.0f, 90.0f);
    AddLine(x + r, y, x + w - r, y);
    AddArc(x + w - d, y, d, d, 270.0f, 90.0f);
    AddLine(x + w, y + r, x + w, y + h - r);
    AddArc(x + w - d, y + h - d, d, d, 0.0f, 90.0f);
    AddLine(x + w - r, y + h, x + r, y + h);
    AddArc(x, y + h - d, d, d, 90.0f, 90.0f);
    AddLine(x, y + h - r, x, y + r);
    return CloseFigure();
}

// ---------------------------------------------------------------------------------------------
// Fonts, formats, attributes

GFont::GFont(GGraphics& graphics, const LOGFONTW* lf)
{
    // The device context is borrowed from the graphics object, which refuses other calls until it
    // is released. The release below is therefore reached whether or not the font could be made.
    HDC hdc = nullptr;
    Status s = GdipGetDC(graphics.m_graphics, &hdc);
    if (s != Ok) {
        // Failing to get the context is recorded on the graphics object, since no font call has
        // been made yet.
        graphics.Keep(s);
        return;
    }
    // Without a LOGFONT the font currently selected into the device context is used.
    if (lf)
        Keep(GdipCreateFontFromLogfontW(hdc, lf, &m_font));
    else
        Keep(GdipCreateFontFromDC(hdc, &m_font));
    graphics.Keep(GdipReleaseDC(graphics.m_graphics, hdc));
}

GFont::GFont(const char16_t* family, REAL emSize, int style, Unit unit)
{
    GpFontFamily* fam = nullptr;
    // Without the family there is nothing to build from or to free, so the constructor stops here.
    if (Keep(GdipCreateFontFamilyFromName(family, nullptr, &fam)) != Ok) return;
    Keep(GdipCreateFont(fam, emSize, style, unit, &m_font));
    // The family is needed only to create the font and is released whether or not that worked.
    GdipDeleteFontFamily(fam);
}

GFont::~GFont()
{
    if (m_font) GdipDeleteFont(m_font);
}

REAL GFont::GetSize() const
{
    REAL s = 0;
    Keep(GdipGetFontSize(m_font, &s));
    return s;
}

GStringFormat::GStringFormat(int flags, LANGID language) { Keep(GdipCreateStringFormat(flags, language, &m_format)); }

GStringFormat::~GStringFormat()
{
    if (m_format) GdipDeleteStringFormat(m_format);
}

// SetAlignment places text along the reading direction and SetLineAlignment across it: left or
// right and top or bottom for horizontal text.
Status GStringFormat::SetAlignment(StringAlignment a) { return Keep(GdipSetStringFormatAlign(m_format, a)); }
Status GStringFormat::SetLineAlignment(StringAlignment a) { return Keep(GdipSetStringFormatLineAlign(m_format, a)); }
Status GStringFormat::SetFormatFlags(int f) { return Keep(GdipSetStringFormatFlags(m_format, f)); }
Status GStringFormat::SetTrimming(StringTrimming t) { return Keep(GdipSetStringFormatTrimming(m_format, t)); }
Status GStringFormat::SetHotkeyPrefix(HotkeyPrefix p) { return Keep(GdipSetStringFormatHotkeyPrefix(m_format, p)); }

GImageAttributes::GImageAttributes() { Keep(GdipCreateImageAttributes(&m_attr)); }

GImageAttributes::~GImageAttributes()
{
    if (m_attr) GdipDisposeImageAttributes(m_attr);
}

// Pixels whose channels all lie between low and high are left out when an image is drawn with
// these attributes.
Status GImageAttributes::SetColorKey(const GColor& low, const GColor& high)
{
    return Keep(GdipSetImageAttributesColorKeys(m_attr, ColorAdjustTypeDefault, TRUE, low.GetValue(), high.GetValue()));
}

Status GImageAttributes::ClearColorKey()
{
    // FALSE switches the key off, so the two zero colours have no effect.
    return Keep(GdipSetImageAttributesColorKeys(m_attr, ColorAdjustTypeDefault, FALSE, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Images

GImage::GImage(const char16_t* path) { Keep(GdipLoadImageFromFile(path, &m_image)); }

GImage::~GImage()
{
    if (m_image) GdipDisposeImage(m_image);
}

// Makes a plain GImage that the caller owns and must delete, or returns null on failure.
GImage* GImage::Clone() const
{
    GpImage* copy = nullptr;
    if (Keep(GdipCloneImage(m_image, &copy)) != Ok) return nullptr;
    auto* w = new (std::nothrow) GImage;
    if (!w) {
        // The native copy has no owner yet, so it is disposed of by hand.
        GdipDisposeImage(copy);
        return nullptr;
    }
    w->m_image = copy;
    return w;
}

// Takes ownership of the handle and disposes of the one held before; null leaves the wrapper
// empty.
void GImage::Attach(GpImage* image)
{
    if (m_image) GdipDisposeImage(m_image);
    m_image = image;
}

UINT GImage::GetWidth() const
{
    UINT w = 0;
    Keep(GdipGetImageWidth(m_image, &w));
    return w;
}

UINT GImage::GetHeight() const
{
    UINT h = 0;
    Keep(GdipGetImageHeight(m_image, &h));
    return h;
}

GUID GImage::GetRawFormat() const
{
    // A failed query therefore reports the undefined format.
    GUID g = ImageFormatUndefined;
    Keep(GdipGetImageRawFormat(m_image, &g));
    return g;
}

// RLE is requested only when the raw format is exactly BMP. A memory bitmap also ends up with the
// BMP encoder through GetEncoderClsid, but is stored uncompressed.
bool GImage::ChooseEncoder(const GUID& raw, CLSID* encoder, bool* compressRle)
{
    if (compressRle) *compressRle = raw == ImageFormatBMP;
    return GetEncoderClsid(raw, encoder);
}

// The stored form is a DWORD byte count followed by the encoded image file, with a count of 0 for
// no image. Storing throws when no encoder fits or encoding fails; loading throws on bad archive
// data, while bytes that do not decode only show in m_lastStatus.
void GImage::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        if (!m_image) {
            ar << static_cast<DWORD>(0);
            return;
        }
        GUID raw;
        if (GdipGetImageRawFormat(m_image, &raw) != Ok) raw = ImageFormatBMP;
        CLSID encoder;
        bool rle = false;
        if (!ChooseEncoder(raw, &encoder, &rle)) AfxThrowInvalidArgException();
        // params keeps only a pointer to this value, so it must live until the save call has
        // returned.
        ULONG rleValue = EncoderValueCompressionRle;
        EncoderParameters params;
        params.Count = 1;
        params.Parameter[0].Guid = EncoderCompression;
        params.Parameter[0].NumberOfValues = 1;
        params.Parameter[0].Type = EncoderParameterValueTypeLong;
        params.Parameter[0].Value = &rleValue;
        std::vector<BYTE> bytes;
        Status s = Keep(GdipSaveImageToBuffer(m_image, &encoder, rle ? &params : nullptr, &bytes));
        // The count has to fit the DWORD in front of the data. Encoding is finished before
        // anything is written, so a failure here leaves no partial record.
        if (s != Ok || bytes.size() > 0xFFFFFFFFu) AfxThrowArchiveException(CArchiveException::badIndex);
        ar << static_cast<DWORD>(bytes.size());
        ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        return;
    }
    DWORD length = 0;
    ar >> length;
    if (length == 0) return;  // no image stored: the present one stays
    // the length must be backed by the archive's bytes before anything is allocated
    ar.CheckCount(length, 1);
    std::vector<BYTE> bytes;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc&) {
        AfxThrowArchiveException(CArchiveException::badIndex);
    }
    // The bytes are read before the old image is released, so a short archive that throws leaves
    // the present image in place.
    ar.EnsureRead(bytes.data(), length);
    if (m_image) {
        GdipDisposeImage(m_image);
        // Cleared so that a failed load cannot leave the disposed handle behind for the
        // destructor.
        m_image = nullptr;
    }
    m_lastStatus = GdipLoadImageFromBuffer(bytes.data(), bytes.size(), &m_image);
}

GBitmap::GBitmap(int w, int h, PixelFormat format)
{
    GpBitmap* b = nullptr;
    // Stride 0 and a null buffer make GDI+ allocate and own the pixels.
    Keep(GdipCreateBitmapFromScan0(w, h, 0, format, nullptr, &b));
    m_image = b;
}

// The palette supplies the colours for palette-based bitmaps.
GBitmap::GBitmap(HBITMAP bitmap, HPALETTE palette)
{
    GpBitmap* b = nullptr;
    Keep(GdipCreateBitmapFromHBITMAP(bitmap, palette, &b));
    m_image = b;
}

// Same steps as GImage::Clone, but with a GBitmap wrapper, so that the pixel methods can be used
// on the copy.
GBitmap* GBitmap::Clone() const
{
    GpImage* copy = nullptr;
    if (Keep(GdipCloneImage(m_image, &copy)) != Ok) return nullptr;
    auto* w = new (std::nothrow) GBitmap;
    if (!w) {
        GdipDisposeImage(copy);
        return nullptr;
    }
    w->m_image = copy;
    return w;
}

// A failed read, for example outside the bitmap, gives colour value 0, so check the status where
// that matters.
GColor GBitmap::GetPixel(int x, int y) const
{
    ARGB c = 0;
    Keep(GdipBitmapGetPixel(static_cast<GpBitmap*>(m_image), x, y, &c));
    return GColor(c);
}

Status GBitmap::SetPixel(int x, int y, const GColor& c)
{
    return Keep(GdipBitmapSetPixel(static_cast<GpBitmap*>(m_image), x, y, c.GetValue()));
}

// The caller owns the returned handle and must free it with DeleteObject; null means failure.
// background shows through where the image is transparent.
HBITMAP GBitmap::GetHBITMAP(const GColor& background) const
{
    HBITMAP h = nullptr;
    Keep(GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(m_image), &h, background.GetValue()));
    return h;
}

// Looks up the installed encoder for an image format; false when there is none or the list cannot
// be read. A null encoder only asks whether one exists.
bool GetEncoderClsid(const GUID& format, CLSID* encoder)
{
    // Bitmaps made in memory have a format of their own without an encoder, so they are treated as
    // BMP.
    const GUID& want = format == ImageFormatMemoryBMP ? ImageFormatBMP : format;
    UINT n = 0, size = 0;
    if (GdipGetImageEncodersSize(&n, &size) != Ok || n == 0 || size == 0) return false;
    std::vector<BYTE> buf;
    try {
        // size is in bytes and larger than n structures, because the strings they point to follow
        // in the same block. This is why a byte buffer is used rather than an array of
        // ImageCodecInfo.
        buf.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
    if (GdipGetImageEncoders(n, size, codecs) != Ok) return false;
    for (UINT i = 0; i < n; ++i)
        if (codecs[i].FormatID == want) {
            if (encoder) *encoder = codecs[i].Clsid;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The drawing context

GGraphics::GGraphics(CDC* dc) : m_brush(GColor(255, 0, 0, 0))
{
    // The string format's creation status is held apart in m_createStatus; the context's own
    // status goes to Keep in the next line.
    m_createStatus = m_format.GetLastStatus();
    // A null dc is passed on as a null HDC, so the outcome is whatever status the native call
    // gives.
    Keep(GdipCreateFromHDC(dc ? dc->GetSafeHdc() : nullptr, &m_graphics));
}

GGraphics::GGraphics(GImage* image) : m_brush(GColor(255, 0, 0, 0))
{
    m_createStatus = m_format.GetLastStatus();
    // Drawing goes into the image itself, so the image has to outlive this object.
    Keep(GdipGetImageGraphicsContext(image ? image->Native() : nullptr, &m_graphics));
}

GGraphics::~GGraphics()
{
    // Font and pen belong to this object: SetFont makes the one, and SetPen takes over the other.
    delete m_font;
    m_font = nullptr;
    delete m_pen;
    m_pen = nullptr;
    if (m_graphics) GdipDeleteGraphics(m_graphics);
    m_graphics = nullptr;
    // the brush and the string format go with their members
}

// Takes ownership, so the pen must come from new; it is deleted by the next SetPen or the
// destructor. Null just drops the current pen.
void GGraphics::SetPen(GPen* pen)
{
    delete m_pen;
    m_pen = pen;
}

REAL GGraphics::GetDpiX() const
{
    // 96 is also the answer when the query fails, which keeps size calculations such as the one in
    // SetFont from working with zero.
    REAL d = 96;
    Keep(GdipGetDpiX(m_graphics, &d));
    return d;
}

REAL GGraphics::GetDpiY() const
{
    REAL d = 96;
    Keep(GdipGetDpiY(m_graphics, &d));
    return d;
}

void GGraphics::SetFont(LOGFONTW& lf)
{
    const LONG height = lf.lfHeight;
    // keep the size the font has on the screen on printers and metafile devices
    lf.lfHeight = win32::MulDiv(height, static_cast<int>(GetDpiY()), GdiGetScreenDpi());
    delete m_font;
    // Built while lf holds the scaled height. If the allocation fails m_font is null, the old font
    // being gone already.
    m_font = new (std::nothrow) GFont(*this, &lf);
    // The caller's structure is only borrowed for the scaling and gets its height back.
    lf.lfHeight = height;
}

// The returned token belongs to the matching Restore, which also discards states saved after it.
GraphicsState GGraphics::Save()
{
    GraphicsState s = 0;
    Keep(GdipSaveGraphics(m_graphics, &s));
    return s;
}

void GGraphics::Restore(GraphicsState s) { Keep(GdipRestoreGraphics(m_graphics, s)); }

// Pair with ReleaseHDC: until then GDI+ calls on this object fail as busy, so only plain GDI may
// draw in between.
HDC GGraphics::GetHDC()
{
    HDC h = nullptr;
    Keep(GdipGetDC(m_graphics, &h));
    return h;
}

void GGraphics::ReleaseHDC(HDC h) { Keep(GdipReleaseDC(m_graphics, h)); }

// Lets callers pass a null wrapper for an optional object; the native function then receives a
// null handle of the right type and decides what to do.
template <class W>
static auto NativeOf(const W* w) -> decltype(w->Native())
{
    return w ? w->Native() : nullptr;
}

void GGraphics::DrawPath(const GPen* pen, const GPath* path) { Keep(GdipDrawPath(m_graphics, NativeOf(pen), NativeOf(path))); }
void GGraphics::FillPath(const GBrush* b, const GPath* path) { Keep(GdipFillPath(m_graphics, NativeOf(b), NativeOf(path))); }

// Fills take a brush where outlines take a pen. Whole numbers and REAL values have separate
// overloads, so an argument list mixing the two may need a cast.
void GGraphics::FillRectangle(const GBrush* b, int x, int y, int w, int h)
{
    Keep(GdipFillRectangleI(m_graphics, NativeOf(b), x, y, w, h));
}

void GGraphics::FillRectangle(const GBrush* b, REAL x, REAL y, REAL w, REAL h)
{
    Keep(GdipFillRectangle(m_graphics, NativeOf(b), x, y, w, h));
}

void GGraphics::DrawString(const char16_t* text, int length, const GFont* font, const PointF& origin,
                           const GStringFormat* format, const GBrush* brush)
{
    // A layout of zero size only anchors the text: it is neither wrapped nor clipped.
    RectF layout{origin.X, origin.Y, 0, 0};
    Keep(GdipDrawString(m_graphics, text, length, NativeOf(font), &layout, NativeOf(format), NativeOf(brush)));
}

void GGraphics::DrawString(const char16_t* text, int length, const GFont* font, const RectF& layout,
                           const GStringFormat* format, const GBrush* brush)
{
    // Wrapping, trimming and alignment work within layout. Font, format and brush are the
    // arguments passed in, not the members set by SetFont, SetStringAlignment or SetTextColor.
    Keep(GdipDrawString(m_graphics, text, length, NativeOf(font), &layout, NativeOf(format), NativeOf(brush)));
}

void GGraphics::MeasureString(const char16_t* text, int length, const GFont* font, const PointF& origin, RectF* bounds)
{
    RectF layout{origin.X, origin.Y, 0, 0};
    // Measured without a string format, so text drawn with one may come out at a different size;
    // the overload with a layout rectangle accepts a format.
    Keep(GdipMeasureString(m_graphics, text, length, NativeOf(font), &layout, nullptr, bounds, nullptr, nullptr));
}

void GGraphics::MeasureString(const char16_t* text, int length, const GFont* font, const RectF& layout,
                              const GStringFormat* format, RectF* bounds)
{
    Keep(GdipMeasureString(m_graphics, text, length, NativeOf(font), &layout, NativeOf(format), bounds, nullptr, nullptr));
}

void GGraphics::DrawRoundRect(const GPen* pen, int x, int y, int w, int h, int radius)
{
    GPath path(FillModeAlternate);
    // The path's figure is closed, so the corner where it starts gets a proper line join.
    path.AddRoundRect(x, y, w, h, radius);
    DrawPath(pen, &path);
}

// Replaces the contents of path, unlike GPath::AddRoundRect, which appends. The same geometry is
// used: d is the box size of the corner circles, and the sides are shortened by r at both ends.
void GGraphics::BuildRoundRectPath(GPath* path, REAL x, REAL y, REAL w, REAL h, REAL r)
{
    if (!path) return;
    const REAL d = 2 * r;
    path->Reset();
    path->AddArc(x, y, d, d, 180.0f, 90.0f);
    path->AddLine(x + r, y, x + w - r, y);
    path->AddArc(x + w - d, y, d, d, 270.0f, 90.0f);
    path->AddLine(x + w, y + r, x + w, y + h - r);
    path->AddArc(x + w - d, y + h - d, d, d, 0.0f, 90.0f);
    path->AddLine(x + w - r, y + h, x + r, y + h);
    path->AddArc(x, y + h - d, d, d, 90.0f, 90.0f);
    path->AddLine(x, y + h - r, x, y + r);  // ends where the first arc begins; the figure stays open
}

void GGraphics::DrawFrameRect(const GColor& border, int width, const GColor& fill, const RECT& rect)
{
    GPen pen(border, static_cast<REAL>(width));
    pen.SetAlignment(PenAlignmentInset);  // the stroke lies inside the rectangle
    GSolidBrush brush(fill);
    CRect r(rect);
    // Swapped edges would give a negative width or height, and the deflation below would then work
    // the wrong way round.
    r.NormalizeRect();
    DrawRectangle(&pen, r.left, r.top, r.Width(), r.Height());
    // The filling starts where the inset border ends: 0, 0, 100, 50 with width 2 is filled from
    // (2, 2) with 96 by 46.
    r.DeflateRect(width, width);
    FillRectangle(&brush, r.left, r.top, r.Width(), r.Height());
}

// Makes a brush for this one call; for many rectangles of one colour, a GSolidBrush passed to
// FillRectangle avoids the repeated creation.
void GGraphics::FillRect(const GColor& color, int x, int y, int w, int h)
{
    GSolidBrush brush(color);
    FillRectangle(&brush, x, y, w, h);
}

void GGraphics::SetStringAlignment(StringAlignment h, StringAlignment v)
{
    // The format keeps the status for itself; the outer Keep hands it to the graphics object as
    // well.
    Keep(m_format.SetAlignment(h));
    Keep(m_format.SetLineAlignment(v));
}

// Recolours the existing m_brush instead of creating a new one.
void GGraphics::SetTextColor(COLORREF c) { m_brush.SetColor(GColor::FromCOLORREF(c)); }

void GGraphics::Clear(const GColor& c) { Keep(GdipGraphicsClear(m_graphics, c.GetValue())); }
void GGraphics::DrawLine(const GPen* p, int x1, int y1, int x2, int y2) { Keep(GdipDrawLineI(m_graphics, NativeOf(p), x1, y1, x2, y2)); }
void GGraphics::DrawLine(const GPen* p, REAL x1, REAL y1, REAL x2, REAL y2) { Keep(GdipDrawLine(m_graphics, NativeOf(p), x1, y1, x2, y2)); }
// Joins the points in order and leaves the ends open, whereas DrawPolygon connects the last point
// with the first.
void GGraphics::DrawLines(const GPen* p, const PointF* pts, int n) { Keep(GdipDrawLines(m_graphics, NativeOf(p), pts, n)); }
void GGraphics::DrawRectangle(const GPen* p, int x, int y, int w, int h) { Keep(GdipDrawRectangleI(m_graphics, NativeOf(p), x, y, w, h)); }
void GGraphics::DrawRectangle(const GPen* p, REAL x, REAL y, REAL w, REAL h) { Keep(GdipDrawRectangle(m_graphics, NativeOf(p), x, y, w, h)); }
// Ellipses are given by their bounding box, not by centre and radius.
void GGraphics::DrawEllipse(const GPen* p, int x, int y, int w, int h) { Keep(GdipDrawEllipseI(m_graphics, NativeOf(p), x, y, w, h)); }
void GGraphics::DrawEllipse(const GPen* p, REAL x, REAL y, REAL w, REAL h) { Keep(GdipDrawEllipse(m_graphics, NativeOf(p), x, y, w, h)); }
void GGraphics::FillEllipse(const GBrush* b, int x, int y, int w, int h) { Keep(GdipFillEllipseI(m_graphics, NativeOf(b), x, y, w, h)); }
void GGraphics::FillEllipse(const GBrush* b, REAL x, REAL y, REAL w, REAL h) { Keep(GdipFillEllipse(m_graphics, NativeOf(b), x, y, w, h)); }
// Angles are in degrees, as in GPath::AddArc: a start of 0 with a sweep of 90 is the lower right
// quarter.
void GGraphics::DrawArc(const GPen* p, REAL x, REAL y, REAL w, REAL h, REAL s, REAL sw) { Keep(GdipDrawArc(m_graphics, NativeOf(p), x, y, w, h, s, sw)); }
void GGraphics::DrawPie(const GPen* p, REAL x, REAL y, REAL w, REAL h, REAL s, REAL sw) { Keep(GdipDrawPie(m_graphics, NativeOf(p), x, y, w, h, s, sw)); }
void GGraphics::FillPie(const GBrush* b, REAL x, REAL y, REAL w, REAL h, REAL s, REAL sw) { Keep(GdipFillPie(m_graphics, NativeOf(b), x, y, w, h, s, sw)); }
void GGraphics::DrawPolygon(const GPen* p, const PointF* pts, int n) { Keep(GdipDrawPolygon(m_graphics, NativeOf(p), pts, n)); }
// Alternate filling leaves areas enclosed twice empty, such as the centre of a five-pointed star
// drawn in one stroke.
void GGraphics::FillPolygon(const GBrush* b, const PointF* pts, int n) { Keep(GdipFillPolygon(m_graphics, NativeOf(b), pts, n, FillModeAlternate)); }
// Without a target size the image's own resolution counts: 200 pixels at 192 dpi come out 100
// pixels wide on a 96 dpi context. The overload with w and h ignores this and scales to fit.
void GGraphics::DrawImage(const GImage* img, int x, int y) { Keep(GdipDrawImageI(m_graphics, NativeOf(img), x, y)); }
void GGraphics::DrawImage(const GImage* img, int x, int y, int w, int h) { Keep(GdipDrawImageRectI(m_graphics, NativeOf(img), x, y, w, h)); }

// Draws the source part sx, sy, sw, sh, measured in image pixels, scaled into d. attr may carry a
// colour key; the two trailing nulls mean no abort callback.
void GGraphics::DrawImage(const GImage* img, const Rect& d, int sx, int sy, int sw, int sh, const GImageAttributes* attr)
{
    Keep(GdipDrawImageRectRectI(m_graphics, NativeOf(img), d.X, d.Y, d.Width, d.Height, sx, sy, sw, sh, UnitPixel,
                                NativeOf(attr), nullptr, nullptr));
}

// m decides how the new area combines with the present clip, for example replacing it or
// intersecting with it.
void GGraphics::SetClip(const Rect& r, CombineMode m) { Keep(GdipSetClipRectI(m_graphics, r.X, r.Y, r.Width, r.Height, m)); }
void GGraphics::SetClip(const RectF& r, CombineMode m) { Keep(GdipSetClipRect(m_graphics, r.X, r.Y, r.Width, r.Height, m)); }
void GGraphics::SetClip(const GPath* p, CombineMode m) { Keep(GdipSetClipPath(m_graphics, NativeOf(p), m)); }
void GGraphics::ResetClip() { Keep(GdipResetClip(m_graphics)); }
// o decides whether the new step is applied before or after the existing transform; moving and
// then rotating differs from the reverse, so the order of calls matters.
void GGraphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder o) { Keep(GdipTranslateWorldTransform(m_graphics, dx, dy, o)); }
void GGraphics::RotateTransform(REAL a, MatrixOrder o) { Keep(GdipRotateWorldTransform(m_graphics, a, o)); }
void GGraphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder o) { Keep(GdipScaleWorldTransform(m_graphics, sx, sy, o)); }
void GGraphics::ResetTransform() { Keep(GdipResetWorldTransform(m_graphics)); }
// Page unit and scale act after the world transform, so ResetTransform does not undo them.
void GGraphics::SetPageUnit(Unit u) { Keep(GdipSetPageUnit(m_graphics, u)); }
void GGraphics::SetPageScale(REAL s) { Keep(GdipSetPageScale(m_graphics, s)); }
// The quality settings stay in force for later drawing on this object; Save and Restore can limit
// them to a section.
void GGraphics::SetSmoothingMode(SmoothingMode m) { Keep(GdipSetSmoothingMode(m_graphics, m)); }
void GGraphics::SetCompositingQuality(CompositingQuality q) { Keep(GdipSetCompositingQuality(m_graphics, q)); }
void GGraphics::SetTextRenderingHint(TextRenderingHint h) { Keep(GdipSetTextRenderingHint(m_graphics, h)); }
void GGraphics::SetInterpolationMode(InterpolationMode m) { Keep(GdipSetInterpolationMode(m_graphics, m)); }

}  // namespace Gdiplusplus

#pragma once
// A thin object layer over the GDI+ flat interface. Each wrapper owns one GDI+ object, frees it
// in its destructor and keeps the status of the last call that failed (a later success leaves an
// earlier failure in place). Nothing here throws or reports; callers that care read the status.
#include "platform/gdi/cdc.h"
#include "platform/gdiplus/gdiplus.h"

class CArchive;

namespace Gdiplusplus {

using Gdiplus::ARGB;
using Gdiplus::REAL;
using Gdiplus::Status;

class GGraphics;

// One 32-bit ARGB value, alpha in the top byte.
class GColor
{
public:
    GColor() = default;
    explicit GColor(ARGB argb) : m_argb(argb) {}
    GColor(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(Gdiplus::MakeARGB(a, r, g, b)) {}
    static GColor FromCOLORREF(COLORREF c, BYTE alpha = 255)
    {
        return GColor(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
    }
    ARGB GetValue() const { return m_argb; }
    void SetValue(ARGB v) { m_argb = v; }
    BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(m_argb); }
    COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
    bool operator==(const GColor& o) const { return m_argb == o.m_argb; }

private:
    ARGB m_argb = 0xFF000000;
};

// The archive form: one 32-bit word.
CArchive& operator<<(CArchive& ar, const GColor& c);
CArchive& operator>>(CArchive& ar, GColor& c);

// Base of every wrapper: the status rule.
class GStatusHolder
{
public:
    Status GetLastStatus() const { return m_lastStatus; }

protected:
    Status Keep(Status s) const
    {
        if (s != Gdiplus::Ok) m_lastStatus = s;
        return s;
    }
    mutable Status m_lastStatus = Gdiplus::Ok;
};

class GBrush : public GStatusHolder
{
public:
    virtual ~GBrush();
    GBrush(const GBrush&) = delete;
    GBrush& operator=(const GBrush&) = delete;
    // A new wrapper on a copy of the brush; null when it cannot be made.
    virtual GBrush* Clone() const;
    Gdiplus::GpBrush* Native() const { return m_brush; }
    Gdiplus::BrushType GetType() const;

protected:
    GBrush() = default;
    void Free();
    Gdiplus::GpBrush* m_brush = nullptr;
};

class GSolidBrush : public GBrush
{
public:
    explicit GSolidBrush(const GColor& color);
    void SetColor(const GColor& color);
    GColor GetColor() const;
};

class GLinearGradientBrush : public GBrush
{
public:
    // From start colour to end colour at an angle (degrees, clockwise) over the rectangle.
    GLinearGradientBrush(const Gdiplus::RectF& rect, const GColor& c1, const GColor& c2, REAL angle,
                         bool scalable = false);
    GLinearGradientBrush(const Gdiplus::Rect& rect, const GColor& c1, const GColor& c2, REAL angle,
                         bool scalable = false);
    GLinearGradientBrush(const Gdiplus::PointF& p1, const Gdiplus::PointF& p2, const GColor& c1, const GColor& c2);
    GLinearGradientBrush(const Gdiplus::RectF& rect, const GColor& c1, const GColor& c2, Gdiplus::LinearGradientMode mode);
    Status SetBlendTriangularShape(REAL focus, REAL scale = 1.0f);
    Status SetBlendBellShape(REAL focus, REAL scale = 1.0f);
    Status SetBlend(const REAL* factors, const REAL* positions, int count);
    Status SetInterpolationColors(const GColor* colors, const REAL* positions, int count);
    Status SetWrapMode(Gdiplus::WrapMode mode);
};

class GPath;

class GPathGradientBrush : public GBrush
{
public:
    explicit GPathGradientBrush(const GPath& path);
    GPathGradientBrush(const Gdiplus::PointF* points, int count);
    Status SetCenterColor(const GColor& color);
    Status SetCenterPoint(const Gdiplus::PointF& point);
    Status SetCenterPoint(const Gdiplus::Point& point);
    // count in: colours given, out: colours taken
    Status SetSurroundColors(const GColor* colors, int* count);
    Status SetBlendTriangularShape(REAL focus, REAL scale = 1.0f);
    Status SetBlendBellShape(REAL focus, REAL scale = 1.0f);
    Status SetInterpolationColors(const GColor* colors, const REAL* positions, int count);
    Status SetFocusScales(REAL x, REAL y);
};

class GHatchBrush : public GBrush
{
public:
    GHatchBrush(Gdiplus::HatchStyle style, const GColor& fore, const GColor& back);
};

class GPen : public GStatusHolder
{
public:
    // Colour opaque from the COLORREF, width from the horizontal width in world units, dash style
    // from the pen style (null: a solid, fully transparent pen; unknown styles: dotted).
    explicit GPen(const LOGPEN& lp);
    GPen(const GColor& color, REAL width = 1.0f);
    GPen(const GBrush& brush, REAL width = 1.0f);
    ~GPen();
    GPen(const GPen&) = delete;
    GPen& operator=(const GPen&) = delete;
    Gdiplus::GpPen* Native() const { return m_pen; }
    Status SetAlignment(Gdiplus::PenAlignment a);
    Status SetDashStyle(Gdiplus::DashStyle s);
    Status SetWidth(REAL w);
    Status SetColor(const GColor& c);
    Status SetLineJoin(Gdiplus::LineJoin j);
    Status SetLineCap(Gdiplus::LineCap start, Gdiplus::LineCap end, Gdiplus::DashCap dash);
    REAL GetWidth() const;
    GColor GetColor() const;
    Gdiplus::DashStyle GetDashStyle() const;

private:
    Gdiplus::GpPen* m_pen = nullptr;
};

class GPath : public GStatusHolder
{
public:
    explicit GPath(Gdiplus::FillMode mode = Gdiplus::FillModeAlternate);
    ~GPath();
    GPath(const GPath&) = delete;
    GPath& operator=(const GPath&) = delete;
    Gdiplus::GpPath* Native() const { return m_path; }
    Status AddLine(int x1, int y1, int x2, int y2);
    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    Status AddLine(const Gdiplus::Point& a, const Gdiplus::Point& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
    Status AddLine(const Gdiplus::PointF& a, const Gdiplus::PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
    Status AddLines(const Gdiplus::PointF* pts, int count);
    Status AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
    Status AddArc(int x, int y, int w, int h, REAL start, REAL sweep);
    Status AddRectangle(const Gdiplus::RectF& r);
    Status AddEllipse(REAL x, REAL y, REAL w, REAL h);
    Status AddPie(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
    Status AddPolygon(const Gdiplus::PointF* pts, int count);
    // A rounded rectangle of whole coordinates as one closed figure.
    Status AddRoundRect(int x, int y, int w, int h, int r);
    Status StartFigure();
    Status CloseFigure();
    Status Reset();
    int GetPointCount() const;

private:
    Gdiplus::GpPath* m_path = nullptr;
};

class GFont : public GStatusHolder
{
public:
    // From the LOGFONT, or from the font selected in the graphics' device context when null.
    GFont(GGraphics& graphics, const LOGFONTW* lf);
    GFont(const char16_t* family, REAL emSize, int style = Gdiplus::FontStyleRegular, Gdiplus::Unit unit = Gdiplus::UnitPoint);
    ~GFont();
    GFont(const GFont&) = delete;
    GFont& operator=(const GFont&) = delete;
    Gdiplus::GpFont* Native() const { return m_font; }
    REAL GetSize() const;

private:
    Gdiplus::GpFont* m_font = nullptr;
};

class GStringFormat : public GStatusHolder
{
public:
    explicit GStringFormat(int flags = 0, LANGID language = 0);
    ~GStringFormat();
    GStringFormat(const GStringFormat&) = delete;
    GStringFormat& operator=(const GStringFormat&) = delete;
    Gdiplus::GpStringFormat* Native() const { return m_format; }
    Status SetAlignment(Gdiplus::StringAlignment a);
    Status SetLineAlignment(Gdiplus::StringAlignment a);
    Status SetFormatFlags(int flags);
    Status SetTrimming(Gdiplus::StringTrimming t);
    Status SetHotkeyPrefix(Gdiplus::HotkeyPrefix p);

private:
    Gdiplus::GpStringFormat* m_format = nullptr;
};

class GImageAttributes : public GStatusHolder
{
public:
    GImageAttributes();
    ~GImageAttributes();
    GImageAttributes(const GImageAttributes&) = delete;
    GImageAttributes& operator=(const GImageAttributes&) = delete;
    Gdiplus::GpImageAttributes* Native() const { return m_attr; }
    Status SetColorKey(const GColor& low, const GColor& high);
    Status ClearColorKey();

private:
    Gdiplus::GpImageAttributes* m_attr = nullptr;
};

class GImage : public GStatusHolder
{
public:
    virtual ~GImage();
    GImage(const GImage&) = delete;
    GImage& operator=(const GImage&) = delete;
    // An empty image (filled by Serialize or Attach).
    GImage() = default;
    // Loads a file.
    explicit GImage(const char16_t* path);
    virtual GImage* Clone() const;

    Gdiplus::GpImage* Native() const { return m_image; }
    bool IsEmpty() const { return m_image == nullptr; }
    // Takes ownership of a GDI+ image, disposing the present one.
    void Attach(Gdiplus::GpImage* image);
    UINT GetWidth() const;
    UINT GetHeight() const;
    GUID GetRawFormat() const;

    // The archive form: a 32-bit length, then the image encoded by the encoder of its own format.
    void Serialize(CArchive& ar);
    // The encoder that stores an image of that raw format, and whether run-length compression is
    // asked of it (only for images read from BMP files).
    static bool ChooseEncoder(const GUID& rawFormat, CLSID* encoder, bool* compressRle);

protected:
    Gdiplus::GpImage* m_image = nullptr;
};

class GBitmap : public GImage
{
public:
    GBitmap(int width, int height, Gdiplus::PixelFormat format = Gdiplus::PixelFormat32bppARGB);
    GBitmap(HBITMAP bitmap, HPALETTE palette);
    explicit GBitmap(const char16_t* path) : GImage(path) {}
    GBitmap* Clone() const override;
    GColor GetPixel(int x, int y) const;
    Status SetPixel(int x, int y, const GColor& c);
    // A device bitmap of the image over the background colour; null on failure.
    HBITMAP GetHBITMAP(const GColor& background) const;

protected:
    GBitmap() = default;
};

// The drawing context: a graphics object made on a device context with a string format, a current
// font, a solid brush for text and a pen, and composite operations of the program's own.
class GGraphics : public GStatusHolder
{
public:
    explicit GGraphics(CDC* dc);
    explicit GGraphics(GImage* image);  // draws into the image
    ~GGraphics();
    GGraphics(const GGraphics&) = delete;
    GGraphics& operator=(const GGraphics&) = delete;

    Gdiplus::GpGraphics* Native() const { return m_graphics; }
    Status GetCreateStatus() const { return m_createStatus; }
    GStringFormat& GetStringFormat() { return m_format; }
    GSolidBrush& GetBrush() { return m_brush; }
    GFont* GetFont() const { return m_font; }
    GPen* GetPen() const { return m_pen; }
    void SetPen(GPen* pen);  // takes ownership

    // The current font from the LOGFONT, its height scaled from the screen to this graphics'
    // resolution; the caller's LOGFONT is unchanged afterwards.
    void SetFont(LOGFONTW& lf);
    REAL GetDpiX() const;
    REAL GetDpiY() const;
    Gdiplus::GraphicsState Save();
    void Restore(Gdiplus::GraphicsState state);
    HDC GetHDC();
    void ReleaseHDC(HDC hdc);

    void DrawPath(const GPen* pen, const GPath* path);
    void FillPath(const GBrush* brush, const GPath* path);
    void FillRectangle(const GBrush* brush, int x, int y, int w, int h);
    void FillRectangle(const GBrush* brush, REAL x, REAL y, REAL w, REAL h);
    void DrawString(const char16_t* text, int length, const GFont* font, const Gdiplus::PointF& origin,
                    const GStringFormat* format, const GBrush* brush);
    void DrawString(const char16_t* text, int length, const GFont* font, const Gdiplus::RectF& layout,
                    const GStringFormat* format, const GBrush* brush);
    void MeasureString(const char16_t* text, int length, const GFont* font, const Gdiplus::PointF& origin,
                       Gdiplus::RectF* bounds);
    void MeasureString(const char16_t* text, int length, const GFont* font, const Gdiplus::RectF& layout,
                       const GStringFormat* format, Gdiplus::RectF* bounds);
    void DrawRoundRect(const GPen* pen, int x, int y, int w, int h, int radius);
    static void BuildRoundRectPath(GPath* path, REAL x, REAL y, REAL w, REAL h, REAL radius);
    void DrawFrameRect(const GColor& border, int width, const GColor& fill, const RECT& rect);
    void FillRect(const GColor& color, int x, int y, int w, int h);
    void SetStringAlignment(Gdiplus::StringAlignment horizontal, Gdiplus::StringAlignment vertical);
    void SetTextColor(COLORREF color);

    // Thin forwards.
    void Clear(const GColor& color);
    void DrawLine(const GPen* pen, int x1, int y1, int x2, int y2);
    void DrawLine(const GPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    void DrawLines(const GPen* pen, const Gdiplus::PointF* pts, int count);
    void DrawRectangle(const GPen* pen, int x, int y, int w, int h);
    void DrawRectangle(const GPen* pen, REAL x, REAL y, REAL w, REAL h);
    void DrawEllipse(const GPen* pen, int x, int y, int w, int h);
    void DrawEllipse(const GPen* pen, REAL x, REAL y, REAL w, REAL h);
    void FillEllipse(const GBrush* brush, int x, int y, int w, int h);
    void FillEllipse(const GBrush* brush, REAL x, REAL y, REAL w, REAL h);
    void DrawArc(const GPen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
    void DrawPie(const GPen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
    void FillPie(const GBrush* brush, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
    void DrawPolygon(const GPen* pen, const Gdiplus::PointF* pts, int count);
    void FillPolygon(const GBrush* brush, const Gdiplus::PointF* pts, int count);
    void DrawImage(const GImage* image, int x, int y);
    void DrawImage(const GImage* image, int x, int y, int w, int h);
    void DrawImage(const GImage* image, const Gdiplus::Rect& dest, int sx, int sy, int sw, int sh,
                   const GImageAttributes* attributes = nullptr);
    void SetClip(const Gdiplus::Rect& rect, Gdiplus::CombineMode mode = Gdiplus::CombineModeReplace);
    void SetClip(const Gdiplus::RectF& rect, Gdiplus::CombineMode mode = Gdiplus::CombineModeReplace);
    void SetClip(const GPath* path, Gdiplus::CombineMode mode = Gdiplus::CombineModeReplace);
    void IntersectClip(const Gdiplus::Rect& rect) { SetClip(rect, Gdiplus::CombineModeIntersect); }
    void ResetClip();
    void TranslateTransform(REAL dx, REAL dy, Gdiplus::MatrixOrder order = Gdiplus::MatrixOrderPrepend);
    void RotateTransform(REAL angle, Gdiplus::MatrixOrder order = Gdiplus::MatrixOrderPrepend);
    void ScaleTransform(REAL sx, REAL sy, Gdiplus::MatrixOrder order = Gdiplus::MatrixOrderPrepend);
    void ResetTransform();
    void SetPageUnit(Gdiplus::Unit unit);
    void SetPageScale(REAL scale);
    void SetSmoothingMode(Gdiplus::SmoothingMode mode);
    void SetCompositingQuality(Gdiplus::CompositingQuality q);
    void SetTextRenderingHint(Gdiplus::TextRenderingHint hint);
    void SetInterpolationMode(Gdiplus::InterpolationMode mode);

private:
    GStringFormat m_format;
    Status m_createStatus = Gdiplus::Ok;
    GFont* m_font = nullptr;
    GSolidBrush m_brush;
    GPen* m_pen = nullptr;
    Gdiplus::GpGraphics* m_graphics = nullptr;

    friend class GFont;
};

// The encoder for an image format (the in-memory bitmap format counts as BMP); false when there
// is none.
bool GetEncoderClsid(const GUID& format, CLSID* encoder);

}  // namespace Gdiplusplus

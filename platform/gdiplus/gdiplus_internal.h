#pragma once
// The objects behind the GDI+ handles. Only platform/gdiplus sources include this.
#include "platform/gdiplus/gdiplus.h"
#include "platform/gdi/qt_bridge.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <memory>
#include <vector>

namespace Gdiplus {

inline QColor ToQColor(ARGB c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, (c >> 24) & 0xFF); }

class GpMatrix
{
public:
    QTransform m;
};

class GpPath
{
public:
    QPainterPath p;
    FillMode fill = FillModeAlternate;
    bool figureOpen = false;  // the next segment joins the figure in progress
    void Join(QPointF start)
    {
        if (figureOpen)
            p.lineTo(start);
        else
            p.moveTo(start);
        figureOpen = true;
    }
    QPainterPath Filled() const
    {
        QPainterPath q = p;
        q.setFillRule(fill == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
        return q;
    }
};

// Everything a brush may carry; the kind says which part counts.
struct BrushState
{
    BrushType type = BrushTypeSolidColor;
    ARGB color = 0xFF000000;
    // hatch
    int hatch = 0;
    ARGB fore = 0xFF000000, back = 0xFFFFFFFF;
    // linear gradient: from p1 to p2 in gradient space, mapped to world by xform
    QPointF p1, p2;
    ARGB c1 = 0, c2 = 0;
    QTransform xform;
    RectF rect;
    WrapMode wrap = WrapModeTile;
    // blends of both gradients: factors at positions, or preset colours at positions
    std::vector<REAL> factors, positions;
    std::vector<ARGB> presetColors;
    std::vector<REAL> presetPositions;
    // path gradient
    QPainterPath path;
    std::vector<QPointF> points;   // the path's points, for the surround colours
    bool polygonal = false;        // the path has only straight edges
    QPointF center;
    ARGB centerColor = 0xFFFFFFFF;
    std::vector<ARGB> surround{0xFFFFFFFF};
    REAL focusX = 0, focusY = 0;
    // texture
    QImage image;
};

struct BrushImpl
{
    BrushState st;
};
class SolidImpl final : public GpSolidFill, public BrushImpl
{
};
class LineImpl final : public GpLineGradient, public BrushImpl
{
};
class PathGradientImpl final : public GpPathGradient, public BrushImpl
{
};
class HatchImpl final : public GpHatch, public BrushImpl
{
};
class TextureImpl final : public GpTexture, public BrushImpl
{
};

inline BrushImpl* Impl(const GpBrush* b) { return b ? const_cast<BrushImpl*>(dynamic_cast<const BrushImpl*>(b)) : nullptr; }
GpBrush* NewBrush(const BrushState& st);

class GpPen
{
public:
    ARGB color = 0xFF000000;
    REAL width = 1;
    Unit unit = UnitWorld;
    DashStyle dash = DashStyleSolid;
    std::vector<REAL> dashes;
    REAL dashOffset = 0;
    PenAlignment align = PenAlignmentCenter;
    LineCap startCap = LineCapFlat, endCap = LineCapFlat;
    DashCap dashCap = DashCapFlat;
    LineJoin join = LineJoinMiter;
    REAL miterLimit = 10;
    std::unique_ptr<BrushState> brush;
};

class GpFontFamily
{
public:
    QString name;  // as asked for
};

class GpFont
{
public:
    LOGFONTW lf{};  // face, weight, style and character set
    REAL size = 12;
    Unit unit = UnitPoint;
    INT style = FontStyleRegular;
};

class GpStringFormat
{
public:
    INT flags = 0;
    LANGID language = 0;
    StringAlignment align = StringAlignmentNear;
    StringAlignment lineAlign = StringAlignmentNear;
    StringTrimming trimming = StringTrimmingCharacter;
    INT hotkey = HotkeyPrefixNone;
    bool typographic = false;  // no padding around the text
    REAL firstTab = 0;
    std::vector<REAL> tabs;
};

struct ImageImpl
{
    QImage img;  // ARGB32 premultiplied
    GUID raw;
    PixelFormat format = PixelFormat32bppARGB;
    REAL dpiX = 96, dpiY = 96;
    // the last colour-keyed copy, kept for repeated drawing
    QImage keyed;
    ARGB keyLow = 0, keyHigh = 0;
    qint64 keyedFrom = -1;
};
class BitmapImpl final : public GpBitmap, public ImageImpl
{
};
inline ImageImpl* Impl(const GpImage* i) { return i ? const_cast<ImageImpl*>(dynamic_cast<const ImageImpl*>(i)) : nullptr; }
BitmapImpl* NewBitmap(QImage img, const GUID& raw, PixelFormat format, REAL dpiX, REAL dpiY);

class GpImageAttributes
{
public:
    bool keyOn = false;
    ARGB low = 0, high = 0;
};

class GpGraphics
{
public:
    HDC hdc = nullptr;
    bool ownDC = false;
    bool dcOut = false;  // lent out by GdipGetDC
    QTransform dcMap;    // the device context's mapping at creation
    QTransform base;     // painter transform for device pixels
    QTransform world;
    Unit pageUnit = UnitDisplay;
    REAL pageScale = 1;
    bool hasClip = false;
    QPainterPath clip;   // device pixels of the device context
    SmoothingMode smoothing = SmoothingModeDefault;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;
    CompositingQuality quality = CompositingQualityDefault;
    CompositingMode compositing = CompositingModeSourceOver;
    InterpolationMode interpolation = InterpolationModeBilinear;
    PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
    REAL dpiX = 96, dpiY = 96;

    struct Saved
    {
        UINT token;
        QTransform world;
        Unit pageUnit;
        REAL pageScale;
        bool hasClip;
        QPainterPath clip;
        SmoothingMode smoothing;
        TextRenderingHint textHint;
        CompositingQuality quality;
        CompositingMode compositing;
        InterpolationMode interpolation;
        PixelOffsetMode pixelOffset;
    };
    std::vector<Saved> saved;
    UINT nextToken = 1;
    unsigned serial = 1, applied = 0, appliedDcClip = 0;

    ~GpGraphics();
    void Changed() { ++serial; }
    bool Antialias() const
    {
        return smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeAntiAlias8x8 ||
               smoothing == SmoothingModeHighQuality;
    }
    REAL PagePixelsPerUnit(Unit u) const;
    QTransform PageTransform() const;
    // world to the device context's pixels
    QTransform ToDevice() const { return world * PageTransform() * dcMap; }
    // The painter, set up for this graphics; null when the device context cannot paint.
    QPainter* Painter();
    void Record(const char* name, std::initializer_list<double> reals, std::initializer_list<long> args = {},
                const std::u16string& text = {});
    bool Recording() const { return QtDCIsRecording(hdc); }
    // A shape call with its outline in device units, so metafile recorders can keep it; fills
    // that are not a plain colour also carry their pixels.
    void RecordShape(const char* name, std::initializer_list<double> reals, std::initializer_list<long> args,
                     const QPainterPath& worldPath, double penWidth, const struct BrushState* fill);
};

// Shared drawing helpers
QBrush MakeQBrush(const BrushState& b, const QTransform& painterTransform);
void FillWithBrush(GpGraphics* g, QPainter* p, const QPainterPath& worldPath, const BrushState& b);
void StrokeWithPen(GpGraphics* g, QPainter* p, const QPainterPath& worldPath, const GpPen& pen, bool closed);
long RecColour(const BrushState& b);
QString FaceOf(const LOGFONTW& lf);
// Adds an arc in GDI+ terms (clockwise degrees from the x axis) to a Qt path.
void ArcInto(QPainterPath& path, const QRectF& box, qreal start, qreal sweep, bool join);
QFont FontFor(const GpGraphics* g, const GpFont& f, double* emWorld, int* symbolMap);

}  // namespace Gdiplus

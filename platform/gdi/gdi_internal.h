#pragma once
// Internal state of the drawing layer: the objects behind the handles and the device context
// with its painter. Only platform/gdi sources include this; other platform modules use
// qt_bridge.h.
#include "platform/gdi/cdc.h"
#include "platform/gdi/recording.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

class QPrinter;

namespace gdi_impl {

class DC;

// Every object behind a handle. The wrapper is the framework object made on demand for the
// handle (owned); attached is the framework object the caller made (not owned).
struct Object
{
    explicit Object(DWORD t) : type(t) {}
    virtual ~Object();
    DWORD type;
    bool stock = false;
    int selectCount = 0;
    bool deletePending = false;
    CGdiObject* wrapper = nullptr;
    CGdiObject* attached = nullptr;
};

struct Pen : Object
{
    Pen() : Object(OBJ_PEN) {}
    UINT style = PS_SOLID;  // full style word: kind, caps, joins
    int width = 0;          // logical units; 0 is one device pixel
    COLORREF color = 0;
    bool dcPen = false;     // the DC pen: colour comes from the device context
    LOGBRUSH brush{};       // geometric pens
    std::vector<DWORD> user;
    UINT Kind() const { return style & PS_STYLE_MASK; }
};

struct Bitmap;

struct Brush : Object
{
    Brush() : Object(OBJ_BRUSH) {}
    LOGBRUSH lb{};
    bool dcBrush = false;
    QImage pattern;         // pattern brushes: a copy of the bitmap
    bool monoPattern = false;
};

struct Font : Object
{
    Font() : Object(OBJ_FONT) {}
    LOGFONTW lf{};
};

struct Bitmap : Object
{
    Bitmap() : Object(OBJ_BITMAP) {}
    ~Bitmap() override;
    QImage image;           // always RGB32; the format the callers see is bpp
    // Not written yet: the pixels read as black but the image holds whatever its memory held.
    // Pixels() makes them black; a drawing that covers every pixel opaquely skips that.
    bool blank = false;
    int bpp = 32;
    int planes = 1;
    std::vector<RGBQUAD> colors;  // colour table of DIB sections and palettised bitmaps
    bool dibSection = false;
    BITMAPINFOHEADER dibHeader{};
    std::vector<uint8_t> dibBits;  // the bits a DIB section hands out
    SIZE dimension{};
    DC* selectedInto = nullptr;
    int WidthBytes() const { return ((image.width() * bpp + 15) / 16) * 2; }
    // Copies between the DIB section's bits and the image.
    void DibBitsToImage();
    void ImageToDibBits();
    // The image, black when nothing has been written yet.
    QImage& Pixels()
    {
        if (blank) FillBlank();
        return image;
    }
    void FillBlank();
};

struct Region : Object
{
    Region() : Object(OBJ_REGION) {}
    QRegion rgn;
};

struct Palette : Object
{
    Palette() : Object(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

Object* Lookup(HGDIOBJ h);                 // null for a handle that is not a live object
template <class T> T* LookupAs(HGDIOBJ h, DWORD type)
{
    Object* o = Lookup(h);
    return o && o->type == type ? static_cast<T*>(o) : nullptr;
}
inline Pen* AsPen(HGDIOBJ h) { return LookupAs<Pen>(h, OBJ_PEN); }
inline Brush* AsBrush(HGDIOBJ h) { return LookupAs<Brush>(h, OBJ_BRUSH); }
inline Font* AsFont(HGDIOBJ h) { return LookupAs<Font>(h, OBJ_FONT); }
inline Bitmap* AsBitmap(HGDIOBJ h) { return LookupAs<Bitmap>(h, OBJ_BITMAP); }
inline Region* AsRegion(HGDIOBJ h) { return LookupAs<Region>(h, OBJ_REGION); }
inline Palette* AsPalette(HGDIOBJ h) { return LookupAs<Palette>(h, OBJ_PAL); }
HGDIOBJ Register(Object* o);               // takes ownership, returns the handle
void Destroy(Object* o);                   // frees the object now

// Device context state kept by SaveDC.
struct State
{
    int mapMode = MM_TEXT;
    POINT winOrg{}, vpOrg{};
    SIZE winExt{1, 1}, vpExt{1, 1};
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr, palette = nullptr;
    COLORREF textColor = 0x000000, bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT textAlign = 0;
    int polyFill = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int arcDir = AD_COUNTERCLOCKWISE;
    int charExtra = 0;
    POINT curPos{};
    POINT brushOrg{};
    COLORREF dcBrushColor = 0xFFFFFF, dcPenColor = 0x000000;
    bool hasClip = false;
    QRegion clip;           // device coordinates
};

class DC
{
public:
    enum Kind { Memory, Device, Printer, Info };

    explicit DC(Kind k);
    ~DC();

    Kind kind;
    State s;
    std::vector<State> saved;

    // device description
    int width = 0, height = 0;
    int dpiX = 96, dpiY = 96;
    int numColors = -1;
    int bitsPixel = 32;
    int technology = DT_RASDISPLAY;
    int physOffsetX = 0, physOffsetY = 0, physWidth = 0, physHeight = 0;

    // painting target: a paint device opened here, a painter lent by the caller, or the bitmap
    QPaintDevice* device = nullptr;
    QImage* targetImage = nullptr;   // image devices: raster operations and pixel access
    QPainter* lentPainter = nullptr;
    std::unique_ptr<QPainter> ownPainter;
    QTransform base;                 // painter transform to device pixels
    QRegion systemClip;              // the area the device lets us paint (paint events)
    bool hasSystemClip = false;
    std::function<void()> onRelease;

    std::unique_ptr<QPrinter> printer;
    bool inDoc = false;
    bool pagePending = false;
    int pdfColors = -1;

    IGdiRecorder* recorder = nullptr;
    CDC* wrapper = nullptr;   // made on demand for the handle (owned)
    CDC* attached = nullptr;  // the framework object that owns the handle

    // Which drawing layer configured the painter last; each layer re-applies its state when it
    // takes the painter back.
    const void* painterOwner = nullptr;
    unsigned clipSerial = 1;
    unsigned appliedClipSerial = 0;
    int stylePos = 0;  // position in the pen's dash pattern, carried from one LineTo to the next

    // --- mapping
    bool IsIdentity() const;
    POINT ToDevice(POINT p) const;
    POINT ToLogical(POINT p) const;
    QPoint Dev(int x, int y) const { POINT p = ToDevice({x, y}); return {p.x, p.y}; }
    QRect DevRect(int l, int t, int r, int b) const;  // normalised, right/bottom exclusive
    int DevLenX(int v) const;
    int DevLenY(int v) const;
    double ScaleX() const { return double(s.vpExt.cx) / s.winExt.cx; }
    double ScaleY() const { return double(s.vpExt.cy) / s.winExt.cy; }
    QTransform LogicalToDevice() const;
    void FixIsotropic();

    // --- painting
    QPainter* Painter();             // active painter or null when the device cannot paint
    bool CanPaint() const { return kind == Memory ? targetImage != nullptr : (kind != Info); }
    QPainter* GdiPainter();          // painter set up for GDI drawing (device space, clip)
    void EndPainting();
    // Before writing pixels of the target image directly: true when that is safe (the painter,
    // if any, still paints into the same pixels).
    bool PrepareDirectWrite();
    QRegion EffectiveClip() const;   // in device pixels; the whole device when unclipped
    QRect DeviceBounds() const { return QRect(0, 0, width, height); }
    void ClipChanged() { ++clipSerial; }

    // --- memory device contexts
    void SelectBitmap(Bitmap* b);
    // The selected bitmap while it has not been written (see Bitmap::blank), else null.
    Bitmap* blankBitmap = nullptr;
    // Before anything reads or writes the target image.
    void Realize()
    {
        if (blankBitmap) {
            blankBitmap->Pixels();
            blankBitmap = nullptr;
        }
    }
    // Just before an opaque drawing of the device rectangle: when that writes every pixel of a
    // target not written yet, the target needs no black first.
    void WillCover(const QRect& device);

    // --- recording
    void Rec(const char* name, std::initializer_list<long> args, std::initializer_list<POINT> coords = {},
             const std::u16string& text = {}, HGDIOBJ obj = nullptr, const POINT* pts = nullptr, int npts = 0,
             const std::function<void(GdiRecord&)>& extra = {});
};

DC* AsDC(HDC h);
HDC Handle(DC* dc);
void EnsureGuiApplication();

// --- helpers shared by the sources
QColor ToQColor(COLORREF c);
COLORREF FromQRgb(QRgb c);
QFont MakeQFont(const LOGFONTW& lf, int devHeight, int devWidth);
// The font to draw a LOGFONT with at the given device height, and the text to draw for it
// (symbol faces are mapped to Unicode).
struct ResolvedFont
{
    QFont font;
    int symbolMap = 0;  // 0 none, 1 Symbol, 2 Wingdings
};
ResolvedFont ResolveFont(DC* dc, const LOGFONTW& lf);
ResolvedFont ResolveFontPx(const LOGFONTW& lf, double emPixels, double widthPixels);
QString MapSymbolText(const QString& text, int symbolMap);
QString SubstituteFace(const QString& face, BYTE pitchAndFamily, int* weightHint);
// Families of font files added with FR_NOT_ENUM: not enumerated.
bool IsHiddenFamily(const QString& family);
int SymbolMapForFace(const QString& face, BYTE charset);
const LOGFONTW& DefaultGuiLogFont();
const LOGFONTW& SystemLogFont();

QPainter::CompositionMode Rop2Mode(int rop2, bool* skip);
QImage HatchTile(int hatch, QRgb fg, QRgb bg);
HBITMAP CreateBitmapFromDibBlock(const void* packed, bool* ok);  // a packed DIB in memory
QImage GdiDibToImage(const BITMAPINFO* info, const void* bits, UINT usage, HDC hdc);

// What DrawEdge paints, in device pixels: each piece filled in its colour, in order; *borders is
// how many pixels the edge takes from each side it draws.
struct EdgePiece
{
    QRect dev;
    COLORREF colour;
};
std::vector<EdgePiece> EdgePieces(DC* dc, const RECT& rc, UINT edge, UINT flags, int* borders);

}  // namespace gdi_impl

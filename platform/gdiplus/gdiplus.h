/*
 * Declares the status codes, option enums, plain structs, opaque object types and free functions
 * through which callers draw, measure text and load or save images. GdiplusStartup comes first and
 * hands out the token that GdiplusShutdown takes last. In between, a create, clone or load call
 * returns an object through its last pointer parameter, setters adjust it, and drawing calls
 * combine a GpGraphics with a pen, brush, path, font or image. The GpGraphics carries the state
 * those calls share: transform, clip and quality modes. Results travel through out parameters
 * because the return value is the Status, and each kind of object goes back through its own delete
 * or dispose call.
 */
#pragma once
// The GDI+ subset the system draws with, in the form of the platform's flat interface: opaque
// objects handled through Gdip* functions that return a Status. No Qt type appears here.
#include "platform/gdi/gdi.h"

#include <vector>

namespace Gdiplus {

using REAL = float;
using UINT16 = uint16_t;
using UINT32 = uint32_t;
using ARGB = DWORD;
using PixelFormat = INT;
using GraphicsState = UINT;
using GraphicsContainer = UINT;

// Ok is zero, so a Status used directly as a condition is true on failure. Out parameters should
// be read only after comparing the result with Ok. The numbers match the platform's codes and must
// not be reordered.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};
using GpStatus = Status;

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5, UnitMillimeter = 6 };
using GpUnit = Unit;
// SmoothingModeAntiAlias and SmoothingModeAntiAlias8x4 are both 4, so a switch that lists both as
// case labels does not compile, and a mode read back as 4 cannot tell which name was used to set
// it.
enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
    SmoothingModeAntiAlias8x4 = 4,
    SmoothingModeAntiAlias8x8 = 5,
};
enum CompositingQuality {
    CompositingQualityInvalid = -1,
    CompositingQualityDefault = 0,
    CompositingQualityHighSpeed = 1,
    CompositingQualityHighQuality = 2,
    CompositingQualityGammaCorrected = 3,
    CompositingQualityAssumeLinear = 4,
};
// SourceOver blends by source alpha, while SourceCopy overwrites the destination, alpha included.
// Drawing a fully transparent colour therefore changes nothing in the first mode and erases pixels
// in the second.
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};
enum InterpolationMode {
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};
enum PixelOffsetMode {
    PixelOffsetModeInvalid = -1,
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4,
};
// Alternate fills a point when a ray from it crosses the outline an odd number of times; Winding
// fills it when the signed crossings do not sum to zero. For two nested squares drawn in the same
// direction, a point in the inner one has two crossings, so Alternate leaves a hole and Winding
// fills it.
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
using GpFillMode = FillMode;
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3, WrapModeClamp = 4 };
using GpWrapMode = WrapMode;
enum LinearGradientMode {
    LinearGradientModeHorizontal = 0,
    LinearGradientModeVertical = 1,
    LinearGradientModeForwardDiagonal = 2,
    LinearGradientModeBackwardDiagonal = 3,
};
// The named styles run from 0 to 17, then HatchStyleTotal jumps to 53. It is a count and not a
// style, and a loop running up to it passes through values that have no name in this enum.
enum HatchStyle {
    HatchStyleHorizontal = 0,
    HatchStyleVertical = 1,
    HatchStyleForwardDiagonal = 2,
    HatchStyleBackwardDiagonal = 3,
    HatchStyleCross = 4,
    HatchStyleDiagonalCross = 5,
    HatchStyle05Percent = 6,
    HatchStyle10Percent = 7,
    HatchStyle20Percent = 8,
    HatchStyle25Percent = 9,
    HatchStyle30Percent = 10,
    HatchStyle40Percent = 11,
    HatchStyle50Percent = 12,
    HatchStyle60Percent = 13,
    HatchStyle70Percent = 14,
    HatchStyle75Percent = 15,
    HatchStyle80Percent = 16,
    HatchStyle90Percent = 17,
    HatchStyleTotal = 53,
};
enum PenAlignment { PenAlignmentCenter = 0, PenAlignmentInset = 1 };
using GpPenAlignment = PenAlignment;
enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3, DashStyleDashDotDot = 4, DashStyleCustom = 5 };
using GpDashStyle = DashStyle;
// The values skip 1 so that they line up with LineCap: flat is 0, round is 2 and triangle is 3 in
// both. LineCap uses 1 for the square cap, which has no dash counterpart.
enum DashCap { DashCapFlat = 0, DashCapRound = 2, DashCapTriangle = 3 };
using GpDashCap = DashCap;
// Plain caps use the low values and anchor caps have bit 0x10 set, so a round cap is 0x02 and a
// round anchor 0x12. Testing that bit separates the two groups.
enum LineCap {
    LineCapFlat = 0,
    LineCapSquare = 1,
    LineCapRound = 2,
    LineCapTriangle = 3,
    LineCapNoAnchor = 0x10,
    LineCapSquareAnchor = 0x11,
    LineCapRoundAnchor = 0x12,
    LineCapDiamondAnchor = 0x13,
    LineCapArrowAnchor = 0x14,
};
using GpLineCap = LineCap;
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };
using GpLineJoin = LineJoin;
// Near and Far follow the reading direction instead of naming left and right. Near is the left
// edge for left-to-right text and becomes the right edge once
// StringFormatFlagsDirectionRightToLeft is set.
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
// These are single bits to be combined with OR, such as NoWrap with LineLimit giving 0x1000 |
// 0x2000 = 0x3000. A combination is usually not an enumerator, which is why the format functions
// take and return the flags as INT.
enum StringFormatFlags {
    StringFormatFlagsDirectionRightToLeft = 0x0001,
    StringFormatFlagsDirectionVertical = 0x0002,
    StringFormatFlagsNoFitBlackBox = 0x0004,
    StringFormatFlagsDisplayFormatControl = 0x0020,
    StringFormatFlagsNoFontFallback = 0x0400,
    StringFormatFlagsMeasureTrailingSpaces = 0x0800,
    StringFormatFlagsNoWrap = 0x1000,
    StringFormatFlagsLineLimit = 0x2000,
    StringFormatFlagsNoClip = 0x4000,
};
enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5,
};
// Controls what an ampersand in the text does. None draws it as an ordinary character, Show
// removes it and underlines the character after it, and Hide removes it without underlining.
enum HotkeyPrefix { HotkeyPrefixNone = 0, HotkeyPrefixShow = 1, HotkeyPrefixHide = 2 };
// Decides on which side a new transform joins the existing one. With a translation by 10 already
// set, scaling by 2 with Prepend scales the point first, so x = 1 becomes 1 * 2 + 10 = 12. With
// Append the scale comes last and gives (1 + 10) * 2 = 22.
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
using GpMatrixOrder = MatrixOrder;
// Exclude and Complement are mirror images: the first keeps the old region minus the new one, the
// second the new region minus the old. With an old clip of 0..10 and a new one of 5..15, Exclude
// leaves 0..5, Complement 10..15, Intersect 5..10, and Xor both outer parts.
enum CombineMode {
    CombineModeReplace = 0,
    CombineModeIntersect = 1,
    CombineModeUnion = 2,
    CombineModeXor = 3,
    CombineModeExclude = 4,
    CombineModeComplement = 5,
};
enum ColorAdjustType {
    ColorAdjustTypeDefault = 0,
    ColorAdjustTypeBitmap = 1,
    ColorAdjustTypeBrush = 2,
    ColorAdjustTypePen = 3,
    ColorAdjustTypeText = 4,
};
// Style bits, with BoldItalic being Bold | Italic = 3. Other mixtures have no name, for example
// bold underlined is 1 | 4 = 5, so functions dealing in styles use INT instead of this enum.
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};
// Tells which GpBrush subclass stands behind a base pointer. Check it through GdipGetBrushType
// before casting a GpBrush down to call a setter that belongs to one kind of brush.
enum BrushType {
    BrushTypeSolidColor = 0,
    BrushTypeHatchFill = 1,
    BrushTypeTextureFill = 2,
    BrushTypePathGradient = 3,
    BrushTypeLinearGradient = 4,
};
using GpBrushType = BrushType;
// Bits held in ImageCodecInfo::Flags. Test them with a mask and not for equality, since a built-in
// bitmap encoder would combine at least 0x1 | 0x4 | 0x10000 = 0x10005.
enum ImageCodecFlags {
    ImageCodecFlagsEncoder = 0x1,
    ImageCodecFlagsDecoder = 0x2,
    ImageCodecFlagsSupportBitmap = 0x4,
    ImageCodecFlagsSupportVector = 0x8,
    ImageCodecFlagsBuiltin = 0x10000,
    ImageCodecFlagsSystem = 0x20000,
};
// Stored in EncoderParameter::Type to say how the untyped Value pointer is to be read. A type that
// does not match the pointed-to data makes the encoder read the wrong number of bytes.
enum EncoderParameterValueType {
    EncoderParameterValueTypeByte = 1,
    EncoderParameterValueTypeASCII = 2,
    EncoderParameterValueTypeShort = 3,
    EncoderParameterValueTypeLong = 4,
    EncoderParameterValueTypeRational = 5,
};
enum EncoderValue {
    EncoderValueColorTypeCMYK = 0,
    EncoderValueColorTypeYCCK = 1,
    EncoderValueCompressionLZW = 2,
    EncoderValueCompressionCCITT3 = 3,
    EncoderValueCompressionCCITT4 = 4,
    EncoderValueCompressionRle = 5,
    EncoderValueCompressionNone = 6,
};

// A format packs several facts into one number. The low byte is an index, the next byte is the
// bits per pixel, and the higher bits are flags such as indexed or alpha. In 0x00021808 the second
// byte is 0x18, which is 24 bits. These constants need their exact values because code can derive
// pixel size from them.
constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
constexpr PixelFormat PixelFormat4bppIndexed = 0x00030402;
constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
constexpr PixelFormat PixelFormat16bppRGB555 = 0x00021005;
constexpr PixelFormat PixelFormat16bppRGB565 = 0x00021006;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
// Straight alpha: the colour channels are stored independently of alpha. The PARGB format below
// stores them already multiplied by it, so half-transparent pure red has a red byte near 128 there
// and 255 here. Treating one as the other darkens or brightens translucent pixels.
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

struct PointF
{
    REAL X = 0, Y = 0;
};
struct Point
{
    INT X = 0, Y = 0;
};
struct SizeF
{
    REAL Width = 0, Height = 0;
};
// Holds a size and not a right and bottom edge, unlike GDI's RECT. A rectangle from 10 to 15 has X
// = 10 and Width = 5, so converting from a RECT means subtracting left from right and top from
// bottom.
struct RectF
{
    REAL X = 0, Y = 0, Width = 0, Height = 0;
};
struct Rect
{
    INT X = 0, Y = 0, Width = 0, Height = 0;
};
using GpPointF = PointF;
using GpPoint = Point;
using GpRectF = RectF;
using GpRect = Rect;

// Puts alpha in the top byte and blue in the lowest, so MakeARGB(0xFF, 0x12, 0x34, 0x56) gives
// 0xFF123456. The casts come before the shifts because a BYTE is promoted to signed int, where
// 0xFF << 24 does not fit. GDI's COLORREF keeps red in the lowest byte, so the two cannot be
// exchanged without swapping red and blue.
constexpr ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b)
{
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
}

// One encoder setting. Guid names the setting, Type gives the element type and NumberOfValues
// counts the elements at Value, not bytes. Value is a bare pointer that this struct does not free,
// so the data behind it must stay alive until the save call returns.
struct EncoderParameter
{
    GUID Guid;
    ULONG NumberOfValues = 0;
    ULONG Type = 0;
    void* Value = nullptr;
};

// Parameter is a trailing array declared with one element. A single setting fits in a plain local
// variable, but more need a block enlarged by one EncoderParameter for each extra entry. Count
// starts at 0 and must be set to the number of entries filled in.
struct EncoderParameters
{
    UINT Count = 0;
    EncoderParameter Parameter[1];
};

// Describes one codec. Clsid is what the save functions take as their encoder, while FormatID
// identifies the file format, so the two must not be confused. SigPattern and SigMask each cover
// SigCount signatures of SigSize bytes: two signatures of four bytes occupy eight bytes in each
// array.
struct ImageCodecInfo
{
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName = nullptr;
    const WCHAR* DllName = nullptr;
    const WCHAR* FormatDescription = nullptr;
    const WCHAR* FilenameExtension = nullptr;
    const WCHAR* MimeType = nullptr;
    DWORD Flags = 0;
    DWORD Version = 0;
    DWORD SigCount = 0;
    DWORD SigSize = 0;
    const BYTE* SigPattern = nullptr;
    const BYTE* SigMask = nullptr;
};

// A default-constructed input asks for version 1 with the background thread and external codecs
// left on. Setting SuppressBackgroundThread ties in with GdiplusStartupOutput, whose two hooks the
// caller then has to use itself.
struct GdiplusStartupInput
{
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput
{
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// Image formats, encoders and encoder parameters by their registered identifiers.
extern const GUID ImageFormatUndefined;
// The raw format of a bitmap built in memory instead of loaded from a file. It names no file type,
// so code that picks an encoder from an image's raw format needs a separate choice for this value.
extern const GUID ImageFormatMemoryBMP;
extern const GUID ImageFormatBMP;
extern const GUID ImageFormatEMF;
extern const GUID ImageFormatWMF;
extern const GUID ImageFormatJPEG;
extern const GUID ImageFormatPNG;
extern const GUID ImageFormatGIF;
extern const GUID ImageFormatTIFF;
extern const GUID ImageFormatEXIF;
extern const GUID ImageFormatIcon;
// This and the next two identifiers go into EncoderParameter::Guid. They name settings, not codecs
// or file formats.
extern const GUID EncoderCompression;
extern const GUID EncoderQuality;
extern const GUID EncoderColorDepth;

// Objects. Brushes and images form the platform's small hierarchies.
class GpBrush
{
public:
    virtual ~GpBrush() = default;

protected:
    GpBrush() = default;
};
class GpSolidFill : public GpBrush
{
};
class GpLineGradient : public GpBrush
{
};
class GpPathGradient : public GpBrush
{
};
class GpHatch : public GpBrush
{
};
class GpTexture : public GpBrush
{
};
class GpImage
{
public:
    virtual ~GpImage() = default;

protected:
    GpImage() = default;
};
// A GpBitmap* can be passed wherever a GpImage* is expected. The pointer-to-pointer out parameters
// do not convert that way, so a call returning GpImage** cannot be handed the address of a
// GpBitmap* variable.
class GpBitmap : public GpImage
{
};
// These types are only declared, so callers can hold and pass pointers but cannot create, copy or
// measure the objects. They must be released through the Gdip functions, since a plain delete on
// an incomplete type would not run the real destructor.
class GpGraphics;
class GpPen;
class GpPath;
class GpFont;
class GpFontFamily;
class GpFontCollection;
class GpStringFormat;
class GpImageAttributes;
class GpMatrix;
using DebugEventProc = void*;

// ---- start-up
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// Delete remaining graphics, pens, images and other objects before this call, since they depend on
// the started library. C++ wrappers with automatic lifetime therefore have to go out of scope
// first.
void GdiplusShutdown(ULONG_PTR token);

// ---- graphics
Status GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
// Drawing on the returned graphics changes the image's pixels. The graphics refers to the image,
// so delete it before disposing the image.
Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
Status GdipDeleteGraphics(GpGraphics* graphics);
// Pair this with GdipReleaseDC, passing the same HDC back. Under the platform's contract the
// graphics is busy while the DC is out, so finish the GDI drawing and release it before making
// further Gdip calls on that graphics.
Status GdipGetDC(GpGraphics* graphics, HDC* hdc);
Status GdipReleaseDC(GpGraphics* graphics, HDC hdc);
Status GdipGetDpiX(GpGraphics* graphics, REAL* dpi);
Status GdipGetDpiY(GpGraphics* graphics, REAL* dpi);
// The returned value identifies the saved state and has to be kept for GdipRestoreGraphics. Saves
// nest: restoring an outer state also drops the states saved after it, so their values must not be
// used again.
Status GdipSaveGraphics(GpGraphics* graphics, GraphicsState* state);
Status GdipRestoreGraphics(GpGraphics* graphics, GraphicsState state);
Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
Status GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
Status GdipSetCompositingQuality(GpGraphics* graphics, CompositingQuality q);
Status GdipGetCompositingQuality(GpGraphics* graphics, CompositingQuality* q);
Status GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode);
Status GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode);
Status GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint);
Status GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* hint);
Status GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
Status GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode);
Status GdipSetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode mode);
Status GdipGetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode* mode);
// Page unit and page scale act after the world transform, on the way to device pixels. With
// UnitInch, scale 1 and 96 dpi, a world length of 2 becomes 192 pixels. Pens with a UnitWorld
// width scale along with it.
Status GdipSetPageUnit(GpGraphics* graphics, Unit unit);
Status GdipGetPageUnit(GpGraphics* graphics, Unit* unit);
Status GdipSetPageScale(GpGraphics* graphics, REAL scale);
Status GdipGetPageScale(GpGraphics* graphics, REAL* scale);
Status GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
// Fills a matrix the caller has already created, as the single pointer shows, so no new object
// results and the caller still deletes its own matrix.
Status GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
Status GdipResetWorldTransform(GpGraphics* graphics);
Status GdipMultiplyWorldTransform(GpGraphics* graphics, const GpMatrix* matrix, MatrixOrder order);
Status GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, MatrixOrder order);
Status GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy, MatrixOrder order);
// The angle is in degrees, not radians. Positive angles turn clockwise on screen because y grows
// downwards by default.
Status GdipRotateWorldTransform(GpGraphics* graphics, REAL angle, MatrixOrder order);
Status GdipSetClipRect(GpGraphics* graphics, REAL x, REAL y, REAL w, REAL h, CombineMode mode);
Status GdipSetClipRectI(GpGraphics* graphics, INT x, INT y, INT w, INT h, CombineMode mode);
Status GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode);
Status GdipSetClipGraphics(GpGraphics* graphics, GpGraphics* src, CombineMode mode);
Status GdipResetClip(GpGraphics* graphics);
Status GdipGetClipBounds(GpGraphics* graphics, RectF* rect);
Status GdipGetClipBoundsI(GpGraphics* graphics, Rect* rect);
Status GdipIsClipEmpty(GpGraphics* graphics, BOOL* empty);
Status GdipGraphicsClear(GpGraphics* graphics, ARGB color);

Status GdipDrawLine(GpGraphics* g, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
Status GdipDrawLineI(GpGraphics* g, GpPen* pen, INT x1, INT y1, INT x2, INT y2);
// The count is in points, not segments: four points give three connected lines. The polygon
// functions add the closing line from the last point back to the first.
Status GdipDrawLines(GpGraphics* g, GpPen* pen, const PointF* pts, INT count);
Status GdipDrawLinesI(GpGraphics* g, GpPen* pen, const Point* pts, INT count);
Status GdipDrawRectangle(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL w, REAL h);
Status GdipDrawRectangleI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h);
Status GdipDrawEllipse(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL w, REAL h);
Status GdipDrawEllipseI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h);
// The rectangle bounds the whole ellipse from which the arc is cut, not the arc itself. Angles are
// degrees measured clockwise from the positive x axis, so start 0 and sweep 90 trace the lower
// right quarter.
Status GdipDrawArc(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
Status GdipDrawArcI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h, REAL start, REAL sweep);
Status GdipDrawPie(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
Status GdipDrawPieI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h, REAL start, REAL sweep);
Status GdipDrawPolygon(GpGraphics* g, GpPen* pen, const PointF* pts, INT count);
Status GdipDrawPolygonI(GpGraphics* g, GpPen* pen, const Point* pts, INT count);
// The curve starts at the first point and ends at the fourth. The second and third only pull it
// towards them, and it generally does not pass through them.
Status GdipDrawBezier(GpGraphics* g, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
Status GdipDrawPath(GpGraphics* g, GpPen* pen, GpPath* path);
// A fill covers the width itself, while an outline is centred on the edge. With x = 0 and w = 10,
// a fill takes columns 0 to 9, but a one-pixel outline from GdipDrawRectangle also marks column
// 10. To frame a filled area exactly, pass a width and height one smaller to the outline.
Status GdipFillRectangle(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL w, REAL h);
Status GdipFillRectangleI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT w, INT h);
Status GdipFillEllipse(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL w, REAL h);
Status GdipFillEllipseI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT w, INT h);
Status GdipFillPie(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
Status GdipFillPieI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT w, INT h, REAL start, REAL sweep);
Status GdipFillPolygon(GpGraphics* g, GpBrush* brush, const PointF* pts, INT count, FillMode mode);
Status GdipFillPolygonI(GpGraphics* g, GpBrush* brush, const Point* pts, INT count, FillMode mode);
Status GdipFillPolygon2(GpGraphics* g, GpBrush* brush, const PointF* pts, INT count);
Status GdipFillPolygon2I(GpGraphics* g, GpBrush* brush, const Point* pts, INT count);
// Takes no fill mode because the path carries its own, set by GdipCreatePath or
// GdipSetPathFillMode.
Status GdipFillPath(GpGraphics* g, GpBrush* brush, GpPath* path);

// With no size given, the image is drawn at its physical size, not pixel for pixel. An image 100
// pixels wide at 192 dpi covers 50 pixels on a 96 dpi graphics. Use GdipDrawImageRect when the
// result must not depend on the stored resolution.
Status GdipDrawImage(GpGraphics* g, GpImage* image, REAL x, REAL y);
Status GdipDrawImageI(GpGraphics* g, GpImage* image, INT x, INT y);
Status GdipDrawImageRect(GpGraphics* g, GpImage* image, REAL x, REAL y, REAL w, REAL h);
Status GdipDrawImageRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT w, INT h);
// The destination rectangle comes before the source rectangle. They are eight values of one type,
// so swapping them still compiles. A source smaller than the destination enlarges that part of the
// image, and srcUnit applies to the source values only.
Status GdipDrawImageRectRect(GpGraphics* g, GpImage* image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx, REAL sy,
                             REAL sw, REAL sh, Unit srcUnit, const GpImageAttributes* attributes, void* callback,
                             void* callbackData);
Status GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dx, INT dy, INT dw, INT dh, INT sx, INT sy, INT sw,
                              INT sh, Unit srcUnit, const GpImageAttributes* attributes, void* callback, void* callbackData);

Status GdipDrawString(GpGraphics* g, const WCHAR* text, INT length, const GpFont* font, const RectF* layout,
                      const GpStringFormat* format, const GpBrush* brush);
// Use the same graphics, font, layout and format as for the later GdipDrawString, because
// wrapping, trimming and the text rendering hint affect the result. If codepointsFitted is below
// the text length, part of the text did not fit the layout rectangle.
Status GdipMeasureString(GpGraphics* g, const WCHAR* text, INT length, const GpFont* font, const RectF* layout,
                         const GpStringFormat* format, RectF* bounds, INT* codepointsFitted, INT* linesFilled);

// ---- pens
Status GdipCreatePen1(ARGB color, REAL width, Unit unit, GpPen** pen);
Status GdipCreatePen2(GpBrush* brush, REAL width, Unit unit, GpPen** pen);
Status GdipClonePen(GpPen* pen, GpPen** clone);
Status GdipDeletePen(GpPen* pen);
Status GdipSetPenWidth(GpPen* pen, REAL width);
Status GdipGetPenWidth(GpPen* pen, REAL* width);
Status GdipSetPenColor(GpPen* pen, ARGB color);
Status GdipGetPenColor(GpPen* pen, ARGB* color);
Status GdipSetPenBrushFill(GpPen* pen, GpBrush* brush);
Status GdipSetPenDashStyle(GpPen* pen, DashStyle style);
Status GdipGetPenDashStyle(GpPen* pen, DashStyle* style);
// Entries alternate between dash and gap and are multiples of the pen width, not absolute lengths.
// With width 2, the array {3, 1} gives dashes of 6 and gaps of 2, so changing the width rescales
// the pattern.
Status GdipSetPenDashArray(GpPen* pen, const REAL* dashes, INT count);
Status GdipSetPenDashOffset(GpPen* pen, REAL offset);
Status GdipSetPenDashCap197819(GpPen* pen, DashCap cap);
Status GdipSetPenAlignment(GpPen* pen, PenAlignment alignment);
Status GdipGetPenAlignment(GpPen* pen, PenAlignment* alignment);
Status GdipSetPenStartCap(GpPen* pen, LineCap cap);
Status GdipSetPenEndCap(GpPen* pen, LineCap cap);
Status GdipSetPenLineCap197819(GpPen* pen, LineCap start, LineCap end, DashCap dash);
Status GdipSetPenLineJoin(GpPen* pen, LineJoin join);
Status GdipSetPenMiterLimit(GpPen* pen, REAL limit);

// ---- brushes
Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
Status GdipSetSolidFillColor(GpSolidFill* brush, ARGB color);
Status GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color);
Status GdipCreateHatchBrush(HatchStyle style, ARGB fore, ARGB back, GpHatch** brush);
Status GdipCreateTexture(GpImage* image, WrapMode wrap, GpTexture** brush);
Status GdipCreateLineBrush(const PointF* p1, const PointF* p2, ARGB c1, ARGB c2, WrapMode wrap, GpLineGradient** brush);
Status GdipCreateLineBrushI(const Point* p1, const Point* p2, ARGB c1, ARGB c2, WrapMode wrap, GpLineGradient** brush);
Status GdipCreateLineBrushFromRect(const RectF* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                   GpLineGradient** brush);
Status GdipCreateLineBrushFromRectI(const Rect* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                    GpLineGradient** brush);
// When scalable is TRUE, the angle is adjusted to the rectangle's proportions. When it is FALSE,
// the angle is used as given.
Status GdipCreateLineBrushFromRectWithAngle(const RectF* rect, ARGB c1, ARGB c2, REAL angle, BOOL scalable,
                                            WrapMode wrap, GpLineGradient** brush);
Status GdipCreateLineBrushFromRectWithAngleI(const Rect* rect, ARGB c1, ARGB c2, REAL angle, BOOL scalable,
                                             WrapMode wrap, GpLineGradient** brush);
// The two arrays run in parallel with count entries each. Positions rise from 0 to 1, and a factor
// gives the share of the end colour there. Factors {0, 1, 0} at {0, 0.5, 1} go from the first
// colour to the second at the middle and back again.
Status GdipSetLineBlend(GpLineGradient* brush, const REAL* factors, const REAL* positions, INT count);
Status GdipSetLinePresetBlend(GpLineGradient* brush, const ARGB* colors, const REAL* positions, INT count);
Status GdipSetLineLinearBlend(GpLineGradient* brush, REAL focus, REAL scale);
Status GdipSetLineSigmaBlend(GpLineGradient* brush, REAL focus, REAL scale);
Status GdipSetLineWrapMode(GpLineGradient* brush, WrapMode wrap);
Status GdipSetLineGammaCorrection(GpLineGradient* brush, BOOL on);
// Writes two colours, start then end, so the caller's array needs room for two entries although
// the signature does not show it.
Status GdipGetLineColors(GpLineGradient* brush, ARGB* colors);
Status GdipCreatePathGradient(const PointF* pts, INT count, WrapMode wrap, GpPathGradient** brush);
Status GdipCreatePathGradientI(const Point* pts, INT count, WrapMode wrap, GpPathGradient** brush);
Status GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush);
Status GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB color);
Status GdipGetPathGradientCenterColor(GpPathGradient* brush, ARGB* color);
Status GdipSetPathGradientCenterPoint(GpPathGradient* brush, const PointF* point);
Status GdipSetPathGradientCenterPointI(GpPathGradient* brush, const Point* point);
Status GdipGetPathGradientCenterPoint(GpPathGradient* brush, PointF* point);
// The count is passed by pointer because it works both ways: the caller supplies the number of
// colours and reads back a number. It must be a writable variable and be set before each call.
// GdipGetPathGradientPointCount gives the number of boundary points the colours belong to.
Status GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colors, INT* count);
Status GdipGetPathGradientSurroundColorsWithCount(GpPathGradient* brush, ARGB* colors, INT* count);
Status GdipGetPathGradientPointCount(GpPathGradient* brush, INT* count);
Status GdipSetPathGradientBlend(GpPathGradient* brush, const REAL* factors, const REAL* positions, INT count);
Status GdipSetPathGradientPresetBlend(GpPathGradient* brush, const ARGB* colors, const REAL* positions, INT count);
Status GdipSetPathGradientLinearBlend(GpPathGradient* brush, REAL focus, REAL scale);
Status GdipSetPathGradientSigmaBlend(GpPathGradient* brush, REAL focus, REAL scale);
Status GdipSetPathGradientFocusScales(GpPathGradient* brush, REAL xScale, REAL yScale);
Status GdipSetPathGradientWrapMode(GpPathGradient* brush, WrapMode wrap);
// The clone comes back as a base pointer whatever the brush kind, so cast it to the concrete type
// before using that type's setters. It is a separate object that needs its own GdipDeleteBrush.
Status GdipCloneBrush(GpBrush* brush, GpBrush** clone);
Status GdipDeleteBrush(GpBrush* brush);
Status GdipGetBrushType(GpBrush* brush, BrushType* type);

// ---- paths
Status GdipCreatePath(FillMode mode, GpPath** path);
Status GdipClonePath(GpPath* path, GpPath** clone);
Status GdipDeletePath(GpPath* path);
Status GdipResetPath(GpPath* path);
Status GdipGetPointCount(GpPath* path, INT* count);
Status GdipSetPathFillMode(GpPath* path, FillMode mode);
Status GdipGetPathFillMode(GpPath* path, FillMode* mode);
// Begins a new figure without closing the current one. Without this call, the next added line or
// arc is joined to the last point by a straight segment.
Status GdipStartPathFigure(GpPath* path);
Status GdipClosePathFigure(GpPath* path);
Status GdipClosePathFigures(GpPath* path);
Status GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2);
Status GdipAddPathLineI(GpPath* path, INT x1, INT y1, INT x2, INT y2);
Status GdipAddPathLine2(GpPath* path, const PointF* pts, INT count);
Status GdipAddPathLine2I(GpPath* path, const Point* pts, INT count);
Status GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
Status GdipAddPathArcI(GpPath* path, INT x, INT y, INT w, INT h, REAL start, REAL sweep);
Status GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
Status GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL w, REAL h);
Status GdipAddPathRectangleI(GpPath* path, INT x, INT y, INT w, INT h);
Status GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL w, REAL h);
Status GdipAddPathEllipseI(GpPath* path, INT x, INT y, INT w, INT h);
Status GdipAddPathPie(GpPath* path, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
Status GdipAddPathPolygon(GpPath* path, const PointF* pts, INT count);
Status GdipAddPathPolygonI(GpPath* path, const Point* pts, INT count);
Status GdipAddPathPath(GpPath* path, const GpPath* add, BOOL connect);
// The optional matrix gives the bounds as they would be after transforming, without altering the
// path. The pen widens them to allow for the outline, which a repaint area needs and a pure fill
// does not.
Status GdipGetPathWorldBounds(GpPath* path, RectF* bounds, const GpMatrix* matrix, const GpPen* pen);
Status GdipTransformPath(GpPath* path, GpMatrix* matrix);
Status GdipIsVisiblePathPoint(GpPath* path, REAL x, REAL y, GpGraphics* g, BOOL* result);

// ---- matrices
Status GdipCreateMatrix(GpMatrix** matrix);
// A point maps to x' = m11*x + m21*y + dx and y' = m12*x + m22*y + dy. The elements (2, 0, 0, 3,
// 10, 20) take (1, 1) to (12, 23). m12 feeds y and m21 feeds x, so swapping them reverses a
// rotation.
Status GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix);
Status GdipCloneMatrix(GpMatrix* matrix, GpMatrix** clone);
Status GdipDeleteMatrix(GpMatrix* matrix);
Status GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
// Writes six values in the order GdipCreateMatrix2 takes them, so the array must have at least six
// entries.
Status GdipGetMatrixElements(const GpMatrix* matrix, REAL* elements);
Status GdipTranslateMatrix(GpMatrix* matrix, REAL dx, REAL dy, MatrixOrder order);
Status GdipScaleMatrix(GpMatrix* matrix, REAL sx, REAL sy, MatrixOrder order);
Status GdipRotateMatrix(GpMatrix* matrix, REAL angle, MatrixOrder order);
Status GdipMultiplyMatrix(GpMatrix* matrix, const GpMatrix* other, MatrixOrder order);
// Inverts in place, so clone first if the original is still needed. A matrix whose m11*m22 -
// m12*m21 is zero, such as a scale by 0, has no inverse, so check the status before using the
// result.
Status GdipInvertMatrix(GpMatrix* matrix);
Status GdipTransformMatrixPoints(GpMatrix* matrix, PointF* pts, INT count);

// ---- fonts and string formats
Status GdipCreateFontFromLogfontW(HDC hdc, const LOGFONTW* lf, GpFont** font);
Status GdipCreateFontFromDC(HDC hdc, GpFont** font);
// The size is meaningful only together with the unit: 12 in UnitPoint is 16 pixels at 96 dpi,
// while 12 in UnitPixel stays 12 pixels.
Status GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font);
Status GdipCloneFont(GpFont* font, GpFont** clone);
Status GdipDeleteFont(GpFont* font);
Status GdipGetFontSize(GpFont* font, REAL* size);
Status GdipGetFontUnit(GpFont* font, Unit* unit);
Status GdipGetFontStyle(GpFont* font, INT* style);
Status GdipGetFontHeight(const GpFont* font, const GpGraphics* g, REAL* height);
Status GdipGetLogFontW(GpFont* font, GpGraphics* g, LOGFONTW* lf);
Status GdipGetFamily(GpFont* font, GpFontFamily** family);
Status GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family);
Status GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
Status GdipGetGenericFontFamilySerif(GpFontFamily** family);
Status GdipGetGenericFontFamilyMonospace(GpFontFamily** family);
Status GdipDeleteFontFamily(GpFontFamily* family);
// The array size in the parameter is not enforced, since it decays to a pointer. The caller's
// buffer must really hold LF_FACESIZE wide characters.
Status GdipGetFamilyName(const GpFontFamily* family, WCHAR name[LF_FACESIZE], LANGID language);
// This and the three metrics below are in font design units, not pixels. Multiply by the font size
// and divide by the em height: a spacing of 2560 with an em height of 2048 at 16 pixels gives 16 *
// 2560 / 2048 = 20 pixels.
Status GdipGetEmHeight(const GpFontFamily* family, INT style, UINT16* height);
Status GdipGetCellAscent(const GpFontFamily* family, INT style, UINT16* ascent);
Status GdipGetCellDescent(const GpFontFamily* family, INT style, UINT16* descent);
Status GdipGetLineSpacing(const GpFontFamily* family, INT style, UINT16* spacing);

Status GdipCreateStringFormat(INT flags, LANGID language, GpStringFormat** format);
Status GdipStringFormatGetGenericDefault(GpStringFormat** format);
Status GdipStringFormatGetGenericTypographic(GpStringFormat** format);
Status GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone);
Status GdipDeleteStringFormat(GpStringFormat* format);
Status GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
Status GdipGetStringFormatAlign(GpStringFormat* format, StringAlignment* align);
// Places the lines across the reading direction, which is vertically for horizontal text.
// GdipSetStringFormatAlign places text along the line, so centring in a box needs both.
Status GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
Status GdipGetStringFormatLineAlign(GpStringFormat* format, StringAlignment* align);
Status GdipSetStringFormatFlags(GpStringFormat* format, INT flags);
Status GdipGetStringFormatFlags(GpStringFormat* format, INT* flags);
Status GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming);
Status GdipGetStringFormatTrimming(GpStringFormat* format, StringTrimming* trimming);
Status GdipSetStringFormatHotkeyPrefix(GpStringFormat* format, INT prefix);
// Stops are distances from the preceding stop, not absolute positions. With first = 0, the array
// {50, 30} puts tabs at 50 and 80.
Status GdipSetStringFormatTabStops(GpStringFormat* format, REAL first, INT count, const REAL* stops);

// ---- images
Status GdipLoadImageFromFile(const WCHAR* path, GpImage** image);
Status GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap);
// Image bytes in memory (the platform's streams are not part of this subset).
Status GdipLoadImageFromBuffer(const BYTE* data, size_t size, GpImage** image);
// Not the platform's: the pixel size image bytes declare, read from their header without
// decoding them, so a caller can refuse a picture before it costs its pixels.
Status GdipGetImageSizeFromBuffer(const BYTE* data, size_t size, UINT* width, UINT* height);
// Stride is the byte distance between rows and must be a multiple of 4: a 24-bit row of 5 pixels
// has 15 bytes and needs a stride of 16. On the platform, a non-null scan0 is used in place and
// not copied, so the buffer must outlive the bitmap. A null scan0 lets the library provide the
// pixels.
Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0, GpBitmap** bitmap);
Status GdipCreateBitmapFromGraphics(INT width, INT height, GpGraphics* g, GpBitmap** bitmap);
Status GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE pal, GpBitmap** bitmap);
// An HBITMAP is a GDI object, so the caller frees it with DeleteObject and not with
// GdipDisposeImage. The background colour stands in where the image is transparent.
Status GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, ARGB background);
Status GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap);
Status GdipCloneImage(GpImage* image, GpImage** clone);
Status GdipDisposeImage(GpImage* image);
Status GdipGetImageWidth(GpImage* image, UINT* width);
Status GdipGetImageHeight(GpImage* image, UINT* height);
Status GdipGetImageDimension(GpImage* image, REAL* width, REAL* height);
Status GdipGetImageRawFormat(GpImage* image, GUID* format);
Status GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
Status GdipGetImageHorizontalResolution(GpImage* image, REAL* dpi);
Status GdipGetImageVerticalResolution(GpImage* image, REAL* dpi);
// Changes the stored dpi and not the pixels. It does alter the size at which GdipDrawImage draws
// the bitmap.
Status GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi);
Status GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
Status GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);
// The encoder is the Clsid of an entry from GdipGetImageEncoders, not one of the ImageFormat
// identifiers, although both are GUID-like values.
Status GdipSaveImageToFile(GpImage* image, const WCHAR* path, const CLSID* encoder, const EncoderParameters* params);
Status GdipSaveImageToBuffer(GpImage* image, const CLSID* encoder, const EncoderParameters* params, std::vector<BYTE>* out);
// First half of a two-step query. The size is in bytes and may exceed count *
// sizeof(ImageCodecInfo), because the strings the entries point to can share the block. Allocate
// by size, pass both numbers on unchanged, and keep the block while those strings are in use.
Status GdipGetImageEncodersSize(UINT* count, UINT* size);
Status GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);
Status GdipGetImageDecodersSize(UINT* count, UINT* size);
Status GdipGetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders);

Status GdipCreateImageAttributes(GpImageAttributes** attributes);
Status GdipCloneImageAttributes(const GpImageAttributes* attributes, GpImageAttributes** clone);
Status GdipDisposeImageAttributes(GpImageAttributes* attributes);
// Makes pixels transparent when each colour channel lies between low and high. With low 0xFFF0F0F0
// and high 0xFFFFFFFF, 0xFFF8F8F8 matches, but 0xFFF8F8E0 does not because its blue is below 0xF0.
// The setting takes effect only where the attributes are passed to a draw call.
Status GdipSetImageAttributesColorKeys(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable, ARGB low, ARGB high);

}  // namespace Gdiplus

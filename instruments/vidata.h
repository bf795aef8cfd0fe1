#pragma once
// Small values shared by the layout and skin records: the font and pen records in their archive
// form, the two colour forms and the numbered resource types of layouts and skins.
//
// This header includes nothing of the window or drawing layers, so that the build-time compiler
// in tools/ can link the record code.
#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"

#include <array>

// Instrument layouts (numbered by instrument id) and skins (named).
constexpr WORD kLayoutResourceType = 301;
constexpr WORD kSkinResourceType = 304;

// A font as layouts, skins and control records keep it: the LOGFONT fields in their order, with
// the face name in a fixed buffer of 32 characters, terminated.
struct FontRecord
{
    static constexpr int kFaceSize = 32;

    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char16_t lfFaceName[kFaceSize] = {};

    // Copies at most 31 characters; a longer name is cut.
    void SetFaceName(const CString& face);
    CString GetFaceName() const;

    friend bool operator==(const FontRecord&, const FontRecord&) = default;
};

// Character sets and precisions of the stored fonts.
constexpr BYTE kDefaultCharset = 1;
constexpr BYTE kOutTtPrecis = 4;
constexpr BYTE kClipStrokePrecis = 2;

// A font with the given face, height and weight and the stored fonts' usual precisions.
FontRecord MakeFont(const char16_t* face, LONG height, LONG weight);

// Archive form: five 32-bit values, eight bytes, the face name as an archive string. A face
// name longer than the buffer is cut on loading.
void SerializeFont(CArchive& ar, FontRecord& font);

// A pen as the frame records keep it (LOGPEN: style, width x, width y, colour).
struct PenRecord
{
    UINT lopnStyle = 0;
    LONG widthX = 0;
    LONG widthY = 0;
    COLORREF lopnColor = 0;

    friend bool operator==(const PenRecord&, const PenRecord&) = default;
};
// Archive form: four 32-bit values.
void SerializePen(CArchive& ar, PenRecord& pen);

// Colours: ARGB 0xAARRGGBB (GDI+) and COLORREF 0x00BBGGRR (GDI).
constexpr COLORREF ArgbToColorref(DWORD argb)
{
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}
constexpr DWORD ColorrefToArgb(COLORREF c)
{
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
// The colour of a control field that means "the skin's colour".
constexpr COLORREF kSkinColour = 0xFFFFFFFFu;

// The look of one state of a gradient indicator (lamps, radio buttons, check boxes, power-button
// indicators): pen width, pen colour, centre colour, surround colour (ARGB) and where the gradient
// centre lies, measured from the indicator's corner.
struct IndicatorLook
{
    LONG penWidth = 0;
    DWORD penColour = 0;
    DWORD centreColour = 0;
    DWORD surroundColour = 0;
    LONG offsetX = 0;
    LONG offsetY = 0;
    friend bool operator==(const IndicatorLook&, const IndicatorLook&) = default;
};
// Archive form: six 32-bit values in the order above.
void SerializeLook(CArchive& ar, IndicatorLook& look);

// Ten 32-bit hardware-resource masks of an instrument.
using LayoutMasks = std::array<DWORD, 10>;

// What a face can show. Layouts and skins are read from outside; a stored value beyond these
// is refused with the archive's format error, so no drawing arithmetic on it can overflow.
constexpr LONG kMaxFaceExtent = 8192;    // face width and height
constexpr LONG kMaxCoordinate = 16384;   // any edge of a control's or element's rectangle
constexpr LONG kMaxSeg7Digits = 64;      // digits of a seven-segment display
constexpr LONG kMaxStrokeWidth = 256;    // pen widths and gradient offsets of looks and pens
constexpr LONG kMaxFontExtent = 1024;    // font height and width
// A scale's ticks all lie on its control, so more than these make a solid bar and cost seconds
// to draw: ticks beyond them (the majors times the minor ticks between them plus one) are not
// drawn.
constexpr double kMaxScaleTicks = 10000;
inline bool ScaleTicksFit(double majors, double minorsEach)
{
    return majors >= 0 && minorsEach >= 0 && majors * (minorsEach + 1) <= kMaxScaleTicks;
}
// Loading: refuses a value outside lo to hi. Storing: nothing.
void CheckStoredRange(CArchive& ar, LONG value, LONG lo, LONG hi);
void CheckStoredRect(CArchive& ar, const RECT& r);

// One 32-bit value in both directions (the archive writes DWORD and LONG alike).
inline void SerializeValue(CArchive& ar, DWORD& v)
{
    if (ar.IsStoring()) ar << v;
    else ar >> v;
}
inline void SerializeValue(CArchive& ar, LONG& v)
{
    if (ar.IsStoring()) ar << v;
    else ar >> v;
}
inline void SerializeValue(CArchive& ar, WORD& v)
{
    if (ar.IsStoring()) ar << v;
    else ar >> v;
}
inline void SerializeValue(CArchive& ar, BYTE& v)
{
    if (ar.IsStoring()) ar << v;
    else ar >> v;
}
inline void SerializeValue(CArchive& ar, CString& v)
{
    if (ar.IsStoring()) ar << v;
    else ar >> v;
}

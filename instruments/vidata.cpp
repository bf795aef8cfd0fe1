/*
 * Moves font, pen and indicator-look records to and from an archive, with one function for both
 * directions. Fields pass through SerializeValue one by one, so the order of the calls is the
 * stored format, and changing it would misread existing data. The range checks follow the reads
 * and throw on loading, when the record already holds the refused value.
 */
#include "instruments/vidata.h"

#include "platform/mfc/exceptions.h"

#include <algorithm>

void FontRecord::SetFaceName(const CString& face)
{
    const int n = std::min(face.GetLength(), kFaceSize - 1);
    // Clearing the whole buffer terminates the name and removes the rest of a longer earlier one,
    // which would otherwise make equal fonts compare as different.
    std::fill(std::begin(lfFaceName), std::end(lfFaceName), u'\0');
    std::copy_n(face.GetString(), n, lfFaceName);
}

// Stops at the terminator or after 32 characters, so an unterminated buffer is not read past its
// end.
CString FontRecord::GetFaceName() const
{
    int n = 0;
    while (n < kFaceSize && lfFaceName[n]) ++n;
    return CString(lfFaceName, n);
}

FontRecord MakeFont(const char16_t* face, LONG height, LONG weight)
{
    FontRecord f;
    f.lfHeight = height;
    f.lfWeight = weight;
    f.lfCharSet = kDefaultCharset;
    f.lfOutPrecision = kOutTtPrecis;
    f.lfClipPrecision = kClipStrokePrecis;
    f.SetFaceName(face);
    return f;
}

void SerializeFont(CArchive& ar, FontRecord& f)
{
    SerializeValue(ar, f.lfHeight);
    SerializeValue(ar, f.lfWidth);
    SerializeValue(ar, f.lfEscapement);
    SerializeValue(ar, f.lfOrientation);
    SerializeValue(ar, f.lfWeight);
    SerializeValue(ar, f.lfItalic);
    SerializeValue(ar, f.lfUnderline);
    SerializeValue(ar, f.lfStrikeOut);
    SerializeValue(ar, f.lfCharSet);
    SerializeValue(ar, f.lfOutPrecision);
    SerializeValue(ar, f.lfClipPrecision);
    SerializeValue(ar, f.lfQuality);
    SerializeValue(ar, f.lfPitchAndFamily);
    CheckStoredRange(ar, f.lfHeight, -kMaxFontExtent, kMaxFontExtent);
    CheckStoredRange(ar, f.lfWidth, -kMaxFontExtent, kMaxFontExtent);
    if (ar.IsStoring()) {
        ar << f.GetFaceName();
    } else {
        CString face;
        ar >> face;
        f.SetFaceName(face);
    }
}

// Both limits are allowed: with a font height limit of 1024, -1024 loads and -1025 throws.
void CheckStoredRange(CArchive& ar, LONG value, LONG lo, LONG hi)
{
    if (ar.IsLoading() && (value < lo || value > hi)) AfxThrowArchiveException(CArchiveException::badSchema);
}

// Checks each edge by itself; a rectangle with left beyond right passes.
void CheckStoredRect(CArchive& ar, const RECT& r)
{
    for (LONG v : {r.left, r.top, r.right, r.bottom}) CheckStoredRange(ar, v, -kMaxCoordinate, kMaxCoordinate);
}

void SerializePen(CArchive& ar, PenRecord& p)
{
    SerializeValue(ar, p.lopnStyle);
    SerializeValue(ar, p.widthX);
    SerializeValue(ar, p.widthY);
    SerializeValue(ar, p.lopnColor);
    CheckStoredRange(ar, p.widthX, -kMaxStrokeWidth, kMaxStrokeWidth);
    CheckStoredRange(ar, p.widthY, -kMaxStrokeWidth, kMaxStrokeWidth);
}

void SerializeLook(CArchive& ar, IndicatorLook& l)
{
    SerializeValue(ar, l.penWidth);
    SerializeValue(ar, l.penColour);
    SerializeValue(ar, l.centreColour);
    SerializeValue(ar, l.surroundColour);
    SerializeValue(ar, l.offsetX);
    SerializeValue(ar, l.offsetY);
    CheckStoredRange(ar, l.penWidth, -kMaxStrokeWidth, kMaxStrokeWidth);
    CheckStoredRange(ar, l.offsetX, -kMaxStrokeWidth, kMaxStrokeWidth);
    CheckStoredRange(ar, l.offsetY, -kMaxStrokeWidth, kMaxStrokeWidth);
}

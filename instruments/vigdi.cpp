/*
 * Converts fonts and pens between the stored records and the GDI structures, field by field, and
 * measures text with a font built from a record. Measuring goes through ToLogFont and uses its own
 * memory device context, released before returning, so it needs no window.
 */
#include "instruments/vigdi.h"

#include <algorithm>

LOGFONT ToLogFont(const FontRecord& f)
{
    LOGFONT lf;
    lf.lfHeight = f.lfHeight;
    lf.lfWidth = f.lfWidth;
    lf.lfEscapement = f.lfEscapement;
    lf.lfOrientation = f.lfOrientation;
    lf.lfWeight = f.lfWeight;
    lf.lfItalic = f.lfItalic;
    lf.lfUnderline = f.lfUnderline;
    lf.lfStrikeOut = f.lfStrikeOut;
    lf.lfCharSet = f.lfCharSet;
    lf.lfOutPrecision = f.lfOutPrecision;
    lf.lfClipPrecision = f.lfClipPrecision;
    lf.lfQuality = f.lfQuality;
    lf.lfPitchAndFamily = f.lfPitchAndFamily;
    // The copy below fills the whole face name, so both buffers must have the same length.
    static_assert(LF_FACESIZE == FontRecord::kFaceSize);
    std::copy(std::begin(f.lfFaceName), std::end(f.lfFaceName), lf.lfFaceName);
    return lf;
}

FontRecord FromLogFont(const LOGFONT& lf)
{
    FontRecord f;
    f.lfHeight = lf.lfHeight;
    f.lfWidth = lf.lfWidth;
    f.lfEscapement = lf.lfEscapement;
    f.lfOrientation = lf.lfOrientation;
    f.lfWeight = lf.lfWeight;
    f.lfItalic = lf.lfItalic;
    f.lfUnderline = lf.lfUnderline;
    f.lfStrikeOut = lf.lfStrikeOut;
    f.lfCharSet = lf.lfCharSet;
    f.lfOutPrecision = lf.lfOutPrecision;
    f.lfClipPrecision = lf.lfClipPrecision;
    f.lfQuality = lf.lfQuality;
    f.lfPitchAndFamily = lf.lfPitchAndFamily;
    std::copy(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), f.lfFaceName);
    // Ends the name even if the source filled all 32 characters.
    f.lfFaceName[FontRecord::kFaceSize - 1] = u'\0';
    return f;
}

LOGPEN ToLogPen(const PenRecord& p)
{
    LOGPEN lp;
    lp.lopnStyle = p.lopnStyle;
    lp.lopnWidth = POINT{p.widthX, p.widthY};
    lp.lopnColor = p.lopnColor;
    return lp;
}

SIZE MeasureTextOnScreen(const FontRecord& font, const CString& text)
{
    SIZE size{};
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) return size;
    LOGFONT lf = ToLogFont(font);
    HFONT f = ::CreateFontIndirect(&lf);
    // If no font could be created, the context's default font is measured instead.
    HGDIOBJ old = f ? ::SelectObject(dc, f) : nullptr;
    ::GetTextExtentPoint32(dc, text.GetString(), text.GetLength(), &size);
    // The font has to be deselected first, as GDI does not properly delete an object still
    // selected into a context.
    if (old) ::SelectObject(dc, old);
    if (f) ::DeleteObject(f);
    ::DeleteDC(dc);
    return size;
}

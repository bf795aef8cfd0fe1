/*
 * Bundles a label's font and colour for drawing and archiving; the ARGB form is worked out on
 * construction and is not archived.
 */
#include "instruments/hotlabelinfo.h"

IMPLEMENT_SERIAL(CHotLabelInfo, CObject, 1)

FontRecord CHotLabelInfo::DefaultFont() { return MakeFont(u"Tahoma", -9, 0); }

CHotLabelInfo::CHotLabelInfo() : m_font(DefaultFont()) {}

CHotLabelInfo::CHotLabelInfo(const FontRecord& font, COLORREF colour) : m_font(font), m_colour(colour)
{
    m_argb = colour == kSkinColour ? 0xFF000000 : ColorrefToArgb(colour);
}

void CHotLabelInfo::Serialize(CArchive& ar)
{
    SerializeFont(ar, m_font);
    SerializeValue(ar, m_colour);
}

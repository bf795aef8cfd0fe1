#pragma once
// The font and text colour a label is drawn with; the skin's label-text primitive takes it.
#include "instruments/vidata.h"
#include "platform/mfc/object.h"

class CHotLabelInfo : public CObject
{
    DECLARE_SERIAL(CHotLabelInfo)

public:
    // Tahoma, height -9, the skin's text colour.
    CHotLabelInfo();
    // The ARGB colour is the colour made opaque, or opaque black for the skin's colour.
    CHotLabelInfo(const FontRecord& font, COLORREF colour);

    // Font, then the colour as a DWORD; loading leaves the ARGB colour as it was.
    void Serialize(CArchive& ar) override;

    // The font labels start with.
    static FontRecord DefaultFont();

    FontRecord m_font;
    COLORREF m_colour = kSkinColour;
    DWORD m_argb = 0xFF000000;
};

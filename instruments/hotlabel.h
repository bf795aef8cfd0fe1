#pragma once
// A line of text on an instrument face, in a font and colour of its own (the skin's text colour
// for -1), sized to its text.
#include "instruments/controlrecords.h"
#include "instruments/hotlabelinfo.h"
#include "instruments/hotspot.h"

class CHotLabel : public CHotspot
{
public:
    CHotLabel();

    void SetText(const CString& text) { m_label.text = text; }
    const CString& GetText() const { return m_label.text; }
    void SetColour(COLORREF colour) { m_label.colour = colour; }
    COLORREF GetColour() const { return m_label.colour; }
    // The font and colour the skin draws the text with.
    CHotLabelInfo GetLabelInfo() const { return CHotLabelInfo(m_label.font, m_label.colour); }

    void Serialize(CArchive& ar) override;
    // Unless the no-hand-cursor flag keeps the layout's rectangle: the text's extent in the font.
    void RecalcRect() override;
    BOOL SetOrigin(int x, int y) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    LabelFields m_label;
};

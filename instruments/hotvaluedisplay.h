#pragma once
// The numeric readout of the measuring instruments: large liquid-crystal digits on a grey
// bevelled panel, a side text right of the digits and a lower text below them. Derived displays
// fill the texts in PrepareTexts.
#include "instruments/hotspot.h"
#include "instruments/vidata.h"

#include <vector>

// The pattern of a readout character: the digits, "L" and "-"; blank for anything else.
BYTE ValueDisplayPattern(char16_t ch);

class CHotValueDisplayBase : public CHotspot
{
public:
    static constexpr int kValueTextSize = 80;  // characters, terminator included
    static constexpr int kCellWidth = 33;

    struct Cell
    {
        BYTE pattern;
        bool point;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    CHotValueDisplayBase();

    // Derived displays set the value text and the two texts here, before every drawing.
    virtual void PrepareTexts() {}
    // Digits and texts.
    virtual void DrawContent(GGraphics* graphics);
    // The area the digits and texts are laid out in: the whole control in the base.
    virtual void GetValueRect(RECT* r);
    virtual void GetLowerTextRect(RECT* r);
    virtual void GetSideTextRect(RECT* r);

    void SetCharCount(int n);
    // At most 79 characters.
    void SetValueText(const char16_t* text);
    const char16_t* GetValueText() const { return m_valueText; }
    // The cells the digits fill: up to one more than the character count, a decimal point
    // riding on the cell before it.
    std::vector<Cell> GetCells() const;

    // Offers the value text for a copy by drag and drop; never takes the click.
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void RecalcRect() override;
    BOOL SetOrigin(int x, int y) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    LONG m_charCount = 4;
    char16_t m_valueText[kValueTextSize];
    CString m_sideText;
    CString m_lowerText;

    // The font of both texts, shared by every display.
    static const FontRecord& TextFont();
};

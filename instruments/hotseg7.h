#pragma once
// Red seven-segment LED digits on a dark background: a text of digits (CHotSeg7) or a 16-bit
// register value in hexadecimal, decimal or octal (CHotDigSeg7). Neither reacts to the mouse.
#include "instruments/controlrecords.h"
#include "instruments/hotspot.h"

#include <vector>

// The segment pattern of a character (bit 0 top, 1 upper right, 2 lower right, 3 bottom,
// 4 lower left, 5 upper left, 6 middle); blank for anything the display cannot show.
BYTE Seg7Pattern(char16_t ch);

class CHotSeg7 : public CHotspot
{
public:
    static constexpr int kTextSize = 20;  // characters, terminator included

    // What one digit position shows.
    struct Cell
    {
        BYTE pattern;
        bool point;  // a decimal point after the digit
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    CHotSeg7();

    // The value right-aligned in a field as wide as the display; true when the text changed.
    BOOL SetNumber(int value);
    // At most 19 characters; true when the text changed.
    BOOL SetText(const char16_t* text);
    const char16_t* GetText() const { return m_text; }
    // One cell per digit position, in order.
    std::vector<Cell> GetCells() const;

    void Serialize(CArchive& ar) override;
    void RecalcRect() override;
    BOOL SetOrigin(int x, int y) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    LONG m_pitch = 42;
    Seg7Fields m_seg;
    char16_t m_text[kTextSize];
    BYTE m_override = 0;  // every position shows blank, or a minus with the dash flag
    BYTE m_dash = 0;
};

class CHotDigSeg7 : public CHotSeg7
{
public:
    enum Mode { kBothBytes = 0, kWord = 1, kHighByte = 2, kLowByte = 3 };

    CHotDigSeg7();

    void SetValue(int value);
    void SetRadix(int index);
    void SetMode(int mode);
    int GetValue() const { return m_value; }
    // 16, 10 or 8 by the radix index.
    int GetRadix() const;

    void Serialize(CArchive& ar) override;

private:
    void RebuildText();

public:
    DigSeg7Fields m_dig;
    int m_value = 0;
};

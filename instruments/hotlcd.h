#pragma once
// A graphic dot-matrix LCD of up to 128 x 64 dots, kept like the display controllers of such
// modules: one byte per column of 8 dots in each 8-dot page. Text is printed with a 5 x 8 font
// (the built-in one or an instrument's); every dot is painted from a cached strip of all 256
// column patterns.
#include "instruments/displayrecords.h"
#include "instruments/hotspot.h"
#include "platform/gdi/cdc.h"

#include <array>
#include <span>
#include <vector>

// The built-in font: width 5, height 8, 5 bytes per glyph, codes 32 to 76, each glyph's first
// column blank; J and L hold k and z so that "JHL" shows kHz, K is blank.
std::span<const BYTE> LcdDefaultFont();

class CHotLCD : public CHotspot
{
public:
    static constexpr int kColumns = 128;
    static constexpr int kPages = 8;

    CHotLCD();
    ~CHotLCD() override;

    void ClearDots();
    // A position outside the 128 x 64 dots is ignored.
    virtual void SetDot(int x, int y);
    // The text from dot column x on text line `line` (as many pages as the font is high), in
    // the write mode; dots outside the buffer are skipped, codes outside the font are blank.
    virtual void PrintText(int x, int line, const char16_t* text);
    // Clear, then the number right-aligned in a field of columns / glyph width characters.
    void ShowByte(BYTE value);
    void ShowShort(short value);
    void ShowWord(WORD value);
    // Clear, then the value in the caller's format (at most 199 characters).
    void ShowDouble(double value, const char16_t* format);
    void ShowText(const char16_t* text);
    // Every page one column to the left; the last column becomes empty.
    void ScrollLeft();
    // A font table: width, height (a multiple of 8), bytes per glyph, first code, then the
    // glyphs; the table's size bounds the glyphs read.
    void SetFont(std::span<const BYTE> table);
    void SetDefaultFont();

    BYTE GetDots(int page, int column) const { return m_dots[static_cast<size_t>(page * kColumns + column)]; }
    // The strip cell of a column pattern: grid, lit or unlit colour at a pixel of it.
    const CBitmap& GetStrip() const { return m_strip; }
    // Rebuilds the strip in the present colours (skin colours resolved now).
    void BuildStrip();

    void Serialize(CArchive& ar) override;
    void RecalcRect() override;
    BOOL SetOrigin(int x, int y) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;
    void Paint(CDC* dc, BOOL flag) override;

    LcdFields m_lcd;
    BYTE m_writeMode = 2;

private:
    void ShowNumber(int value);
    COLORREF Resolve(COLORREF c, COLORREF skin) const;

    std::array<BYTE, kColumns * kPages> m_dots{};
    std::span<const BYTE> m_font;
    CBitmap m_strip;
    std::vector<DWORD> m_stripPixels;  // the strip's pixels, rows top down
    DWORD m_grid = 0;
    LONG m_stripDot = 0;
};

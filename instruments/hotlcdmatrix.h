#pragma once
// A character LCD module: lines of text in cells of 5 x 8 dots, drawn dot by dot from a strip of
// pre-rendered glyphs. Its text can be dragged into another program.
#include "instruments/displayrecords.h"
#include "instruments/hotspot.h"
#include "platform/gdi/cdc.h"

#include <span>
#include <vector>

class CHotLcdMatrix : public CHotspot
{
public:
    static constexpr int kFirstCode = 32;
    static constexpr int kGlyphCount = 224;

    CHotLcdMatrix();

    // The column bytes of a code; a blank for codes without a glyph.
    static std::span<const BYTE, 5> Glyph(int code);

    // Rows and columns; the glyph strip is rebuilt only when there is none or the dot size
    // changes. The size follows.
    void SetGeometry(int columns, int rows, int dotSize);
    // A line index outside the rows raises the invalid-argument exception.
    void SetLine(int line, const char16_t* text);
    // Formats into 128 characters at most.
    template <class... A>
    void SetLineFormat(int line, const char16_t* format, const A&... args)
    {
        CString s;
        s.Format(format, args...);
        SetFormattedLine(line, s);
    }
    // The number taken as 16-bit signed, "%*d" as wide as the line, painted at once.
    void SetLineNumber(CDC* dc, int line, int number);
    const CString& GetLine(int line) const;
    // All lines joined with CRLF.
    CString GetText() const;

    int GetCellWidth() const { return 5 * m_matrix.dotSize + 6; }
    int GetCellHeight() const { return 8 * m_matrix.dotSize + 9; }
    const CBitmap& GetStrip() const { return m_strip; }

    void Serialize(CArchive& ar) override;
    // With the drag flag, offers the text for a copy by drag and drop; never takes the click.
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    BOOL SetOrigin(int x, int y) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;
    void Paint(CDC* dc, BOOL flag = FALSE) override;

    LcdMatrixFields m_matrix;
    bool m_drag = false;  // an instrument allows the text to be dragged out

private:
    void BuildStrip();
    void CheckLine(int line) const;
    void Resize();
    void SetFormattedLine(int line, CString text);

    std::vector<CString> m_lines;
    CBitmap m_strip;
    LONG m_stripDot = 0;
};

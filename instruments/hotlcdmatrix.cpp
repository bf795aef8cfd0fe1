/*
 * Shows rows of text as dot-matrix characters, keeping a string for each row and a bitmap strip
 * with all the glyphs. SetGeometry keeps the row count, the strings, the strip and the control's
 * size in step, and both loading and SetOrigin go through it. Setting a line changes only the
 * stored text, except in SetLineNumber, which also paints. Paint then copies one strip cell for
 * each character position.
 */
#include "instruments/hotlcdmatrix.h"

#include "framework/backbufferdc.h"
#include "framework/gdiplusplus.h"
#include "instruments/viskinmanager.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/oledrag.h"

#include <algorithm>

namespace {
COLORREF Resolve(COLORREF c, COLORREF skin) { return c == kSkinColour ? skin : c; }
}  // namespace

CHotLcdMatrix::CHotLcdMatrix()
{
    InitType(kHotLcdMatrix);
    // No strip is built here; until SetGeometry or BuildStrip has run, Paint shows only the
    // background.
    m_lines.resize(static_cast<size_t>(m_matrix.rows));
}

void CHotLcdMatrix::SetGeometry(int columns, int rows, int dotSize)
{
    m_matrix.columns = columns;
    m_matrix.rows = rows;
    // every row has a line, whatever else changes
    m_lines.resize(static_cast<size_t>(std::max(rows, 0)));
    // Compares with m_stripDot because, on loading, m_matrix.dotSize already holds the new size
    // and would look unchanged.
    if (!m_strip.m_hObject || dotSize != m_stripDot) {
        m_matrix.dotSize = dotSize;
        BuildStrip();
    }
    Resize();
}

void CHotLcdMatrix::Resize()
{
    const LONG gap = m_matrix.gap;
    // There is a gap before each cell and one after the last: 12 cells of 26 with a gap of 2 make
    // 28 * 12 + 2 = 338.
    m_width = (gap + GetCellWidth()) * m_matrix.columns + gap;
    m_height = (gap + GetCellHeight()) * m_matrix.rows + gap;
    RecalcRect();
}

void CHotLcdMatrix::BuildStrip()
{
    m_strip.DeleteObject();
    m_stripDot = m_matrix.dotSize;
    const int d = m_matrix.dotSize;
    // A dot size out of range leaves the control without a strip, and the text is not drawn.
    if (d < 1 || d > LcdMatrixFields::kMaxDotSize) return;
    const CVISkinManager* skin = GetSkinManager();
    auto pixel = [](COLORREF c) { return DWORD((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)); };
    const DWORD off = pixel(Resolve(m_matrix.offColour, skin->m_dotUnlit));
    const DWORD on = pixel(Resolve(m_matrix.onColour, skin->m_dotLit));
    const DWORD back = pixel(Resolve(m_matrix.background, skin->m_dotGrid));
    const int cw = GetCellWidth(), ch = GetCellHeight();
    // written as pixels, since thousands of small fills cost milliseconds
    const size_t w = static_cast<size_t>(kGlyphCount) * static_cast<size_t>(cw);
    std::vector<DWORD> pixels(w * static_cast<size_t>(ch), back);
    for (int r = 0; r < 8; ++r) {
        // the first pixel row of a dot row, then copies of it for the dot's height
        DWORD* row = &pixels[static_cast<size_t>(1 + r * (d + 1)) * w];
        for (int g = 0; g < kGlyphCount; ++g) {
            // Each glyph is five column bytes, with bit r standing for dot row r counted from the
            // top.
            const auto glyph = Glyph(kFirstCode + g);
            for (int c = 0; c < 5; ++c) std::fill_n(row + 1 + g * cw + c * (d + 1), d, (glyph[c] >> r) & 1 ? on : off);
        }
        // Fills the dot's remaining d - 1 pixel rows. The row after them is left in the background
        // colour, so with d = 3 the dot rows start at 1, 5, 9 and so on.
        for (int y = 1; y < d; ++y) std::copy_n(row, w, row + static_cast<size_t>(y) * w);
    }
    m_strip.CreateBitmap(static_cast<int>(w), ch, 1, 32, pixels.data());
}

void CHotLcdMatrix::CheckLine(int line) const
{
    // Both limits are tested, since the row count and the vector are separate and agree only once
    // SetGeometry has resized the vector.
    if (line < 0 || line >= m_matrix.rows || static_cast<size_t>(line) >= m_lines.size()) AfxThrowInvalidArgException();
}

void CHotLcdMatrix::SetLine(int line, const char16_t* text)
{
    CheckLine(line);
    // A null text empties the line.
    m_lines[static_cast<size_t>(line)] = text ? CString(text) : CString();
}

void CHotLcdMatrix::SetFormattedLine(int line, CString text)
{
    CheckLine(line);
    // the formatter's buffer holds 127 characters and the terminator
    if (text.GetLength() > 127) text = text.Left(127);
    m_lines[static_cast<size_t>(line)] = std::move(text);
}

void CHotLcdMatrix::SetLineNumber(CDC* dc, int line, int number)
{
    CheckLine(line);
    CString s;
    // Only the low 16 bits count, as a signed number: 40000 shows as -25536. With 12 columns, 42
    // gets 10 leading spaces; a number wider than the field is stored whole and cut when painted.
    s.Format(u"%*d", static_cast<int>(m_matrix.columns), static_cast<int>(static_cast<int16_t>(number)));
    m_lines[static_cast<size_t>(line)] = s;
    Paint(dc);
}

const CString& CHotLcdMatrix::GetLine(int line) const
{
    CheckLine(line);
    return m_lines[static_cast<size_t>(line)];
}

CString CHotLcdMatrix::GetText() const
{
    CString s;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // Breaks go between lines only, so four rows give three, and empty rows keep their place.
        if (i) s += u"\r\n";
        s += m_lines[i];
    }
    return s;
}

void CHotLcdMatrix::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_matrix.Serialize(ar);
    if (ar.IsLoading()) SetGeometry(m_matrix.columns, m_matrix.rows, m_matrix.dotSize);
}

BOOL CHotLcdMatrix::OnLButtonDown(CDC*, CWnd*)
{
    if (m_drag) AfxDragTextCopy(GetText());
    return FALSE;
}

BOOL CHotLcdMatrix::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    // A new control starts with 12 x 4 characters and keeps its dot size.
    SetGeometry(12, 4, m_matrix.dotSize);
    return TRUE;
}

void CHotLcdMatrix::Draw(GGraphics* g, CVISkinManager*)
{
    HDC hdc = g->GetHDC();
    if (!hdc) return;
    Paint(CDC::FromHandle(hdc), FALSE);
    g->ReleaseHDC(hdc);
}

void CHotLcdMatrix::Paint(CDC* dc, BOOL)
{
    if (!dc) return;
    CBackBufferDC buffer(dc, m_rect);
    // The cells do not cover the gaps between them, so the whole rectangle is filled first.
    buffer.FillSolidRect(&m_rect, Resolve(m_matrix.background, GetSkinManager()->m_dotGrid));
    if (!m_strip.m_hObject) return;
    CDC mem;
    if (!mem.CreateCompatibleDC(dc)) return;
    CBitmap* old = mem.SelectObject(&m_strip);
    const int cw = GetCellWidth(), ch = GetCellHeight(), gap = m_matrix.gap;
    for (int i = 0; i < m_matrix.rows; ++i) {
        const CString* line = static_cast<size_t>(i) < m_lines.size() ? &m_lines[static_cast<size_t>(i)] : nullptr;
        for (int j = 0; j < m_matrix.columns; ++j) {
            // Text shorter than the row is filled up with blanks; characters beyond the last
            // column are not shown.
            int code = line && j < line->GetLength() ? static_cast<int>(line->GetAt(j)) : ' ';
            // a code without a glyph shows a blank cell, never whatever lies beside the strip
            if (code < kFirstCode || code >= kFirstCode + kGlyphCount) code = ' ';
            // With a gap of 2 and cells 26 wide, column 2 starts at 2 + 2 * 28 = 58 from the left
            // edge.
            buffer.BitBlt(m_rect.left + gap + j * (cw + gap), m_rect.top + gap + i * (ch + gap), cw, ch, &mem,
                          (code - kFirstCode) * cw, 0, SRCCOPY);
        }
    }
    // m_strip outlives this call and BuildStrip deletes it later, which GDI refuses while it is
    // selected into a context.
    mem.SelectObject(old);
}

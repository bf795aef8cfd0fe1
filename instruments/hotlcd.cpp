#include "instruments/hotlcd.h"

#include "framework/gdiplusplus.h"
#include "instruments/viskinmanager.h"

#include <algorithm>
#include <cstring>

namespace {
// Four columns of seven rows per glyph ('#' lit), codes 32 to 76; the blank first column and
// the blank eighth row are added below.
constexpr const char* kArt[45][7] = {
    {"....", "....", "....", "....", "....", "....", "...."},  // space
    {".#..", ".#..", ".#..", ".#..", ".#..", "....", ".#.."},  // !
    {"#.#.", "#.#.", "....", "....", "....", "....", "...."},  // "
    {".#.#", ".#.#", "####", ".#.#", "####", ".#.#", ".#.#"},  // #
    {".#..", ".###", "#...", ".##.", "...#", "###.", ".#.."},  // $
    {"##..", "##.#", "..#.", ".#..", "#...", "#.##", "..##"},  // %
    {".#..", "#.#.", "#.#.", ".#..", "#.##", "#..#", ".##."},  // &
    {".#..", ".#..", "....", "....", "....", "....", "...."},  // '
    {"..#.", ".#..", "#...", "#...", "#...", ".#..", "..#."},  // (
    {".#..", "..#.", "...#", "...#", "...#", "..#.", ".#.."},  // )
    {"....", "#..#", ".##.", "####", ".##.", "#..#", "...."},  // *
    {"....", ".#..", ".#..", "###.", ".#..", ".#..", "...."},  // +
    {"....", "....", "....", "....", ".##.", "..#.", ".#.."},  // ,
    {"....", "....", "....", "####", "....", "....", "...."},  // -
    {"....", "....", "....", "....", "....", ".##.", ".##."},  // .
    {"...#", "..#.", "..#.", ".#..", ".#..", "#...", "#..."},  // /
    {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."},  // 0
    {".#..", "##..", ".#..", ".#..", ".#..", ".#..", "###."},  // 1
    {".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"},  // 2
    {".##.", "#..#", "...#", ".##.", "...#", "#..#", ".##."},  // 3
    {"..#.", ".##.", "#.#.", "#.#.", "####", "..#.", "..#."},  // 4
    {"####", "#...", "###.", "...#", "...#", "#..#", ".##."},  // 5
    {".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."},  // 6
    {"####", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."},  // 7
    {".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."},  // 8
    {".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."},  // 9
    {"....", ".##.", ".##.", "....", ".##.", ".##.", "...."},  // :
    {"....", ".##.", ".##.", "....", ".##.", "..#.", ".#.."},  // ;
    {"...#", "..#.", ".#..", "#...", ".#..", "..#.", "...#"},  // <
    {"....", "....", "####", "....", "####", "....", "...."},  // =
    {"#...", ".#..", "..#.", "...#", "..#.", ".#..", "#..."},  // >
    {".##.", "#..#", "...#", "..#.", ".#..", "....", ".#.."},  // ?
    {".##.", "#..#", "#.##", "#.##", "#.#.", "#...", ".###"},  // @
    {".##.", "#..#", "#..#", "####", "#..#", "#..#", "#..#"},  // A
    {"###.", "#..#", "#..#", "###.", "#..#", "#..#", "###."},  // B
    {".##.", "#..#", "#...", "#...", "#...", "#..#", ".##."},  // C
    {"###.", "#..#", "#..#", "#..#", "#..#", "#..#", "###."},  // D
    {"####", "#...", "#...", "###.", "#...", "#...", "####"},  // E
    {"####", "#...", "#...", "###.", "#...", "#...", "#..."},  // F
    {".##.", "#..#", "#...", "#.##", "#..#", "#..#", ".###"},  // G
    {"#..#", "#..#", "#..#", "####", "#..#", "#..#", "#..#"},  // H
    {"###.", ".#..", ".#..", ".#..", ".#..", ".#..", "###."},  // I
    {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"},  // J holds k
    {"....", "....", "....", "....", "....", "....", "...."},  // K is blank
    {"....", "....", "####", "..#.", ".#..", "#...", "####"},  // L holds z
};

// Packs the art at compile time into the table layout that PrintText reads: a four-byte header,
// then five column bytes per glyph with bit 0 as the top row. That makes 4 + 45 * 5 = 229 bytes.
constexpr std::array<BYTE, 4 + 45 * 5> MakeFont()
{
    // Starting from zero leaves column 0 of each glyph blank, which is the gap between characters,
    // and bit 7 clear, which is the gap between lines.
    std::array<BYTE, 4 + 45 * 5> t{};
    t[0] = 5;
    t[1] = 8;
    t[2] = 5;
    t[3] = 32;
    for (int g = 0; g < 45; ++g)
        for (int c = 1; c < 5; ++c) {
            BYTE b = 0;
            for (int r = 0; r < 7; ++r)
                if (kArt[g][r][c - 1] == '#') b |= static_cast<BYTE>(1 << r);
            // The second art column of "!" is lit in rows 0 to 4 and 6, so b is 0x5F and lands in
            // t[4 + 1 * 5 + 2], that is t[11].
            t[static_cast<size_t>(4 + g * 5 + c)] = b;
        }
    return t;
}
constexpr auto kFont = MakeFont();
}  // namespace

std::span<const BYTE> LcdDefaultFont() { return kFont; }

CHotLCD::CHotLCD()
{
    InitType(kHotLCD);
    // m_font is only a view; kFont has static storage and so outlives every control.
    m_font = kFont;
    BuildStrip();
    RecalcRect();
}

CHotLCD::~CHotLCD() = default;

void CHotLCD::ClearDots() { m_dots.fill(0); }

void CHotLCD::SetDot(int x, int y)
{
    if (x < 0 || x >= kColumns || y < 0 || y >= kPages * 8) return;
    // Dot (3, 10) is in page 1, so it sets bit 2 of byte 1 * 128 + 3 = 131.
    m_dots[static_cast<size_t>((y / 8) * kColumns + x)] |= static_cast<BYTE>(1 << (y % 8));
}

void CHotLCD::PrintText(int x, int line, const char16_t* text)
{
    if (!text || m_font.size() < 4) return;
    const int width = m_font[0], pages = m_font[1] / 8, perGlyph = m_font[2], first = m_font[3];
    // A glyph must hold width * pages bytes or the column loop would read into the next one. The
    // test also rules out a perGlyph of 0 before the division below.
    if (width <= 0 || pages <= 0 || perGlyph < width * pages) return;
    // A glyph cut short at the end of the table is not counted. The built-in table gives (229 - 4)
    // / 5 = 45.
    const size_t glyphs = (m_font.size() - 4) / static_cast<size_t>(perGlyph);
    for (; *text; ++text, x += width) {
        // In the built-in font "A" is 65 - 32 = 33, while "k" gives 75, beyond the 45 glyphs, and
        // so prints as a blank that still takes up a full width.
        const long index = static_cast<long>(*text) - first;
        const BYTE* glyph = index >= 0 && static_cast<size_t>(index) < glyphs ? &m_font[4 + static_cast<size_t>(index) * perGlyph] : nullptr;
        for (int gp = 0; gp < pages; ++gp) {
            const long page = static_cast<long>(line) * pages + gp;
            if (page < 0 || page >= kPages) continue;
            for (int gc = 0; gc < width; ++gc) {
                const long column = static_cast<long>(x) + gc;
                // Clipping works by column, so a character that straddles either edge is partly
                // shown.
                if (column < 0 || column >= kColumns) continue;
                const BYTE b = glyph ? glyph[gp * width + gc] : 0;
                BYTE& target = m_dots[static_cast<size_t>(page * kColumns + column)];
                // Mode 2 replaces what was there, so a space erases; other modes add dots to those
                // already lit, and a space changes nothing.
                target = m_writeMode == 2 ? b : static_cast<BYTE>(target | b);
            }
        }
    }
}

void CHotLCD::ShowNumber(int value)
{
    ClearDots();
    // An empty font or a width of 0 counts as 1, to keep the division below defined.
    const int width = m_font.empty() || m_font[0] == 0 ? 1 : m_font[0];
    CString s;
    // With 128 columns and the 5-wide font the field is 25 characters, so 42 gets 23 leading
    // spaces. The clamp bounds the field at kColumns, whatever m_lcd holds.
    s.Format(u"%*d", static_cast<int>(std::clamp<LONG>(m_lcd.columns, 0, kColumns)) / width, value);
    PrintText(0, 0, s.GetString());
}

void CHotLCD::ShowByte(BYTE value) { ShowNumber(value); }
void CHotLCD::ShowShort(short value) { ShowNumber(value); }
void CHotLCD::ShowWord(WORD value) { ShowNumber(value); }

void CHotLCD::ShowDouble(double value, const char16_t* format)
{
    CString s;
    // The format has to consume exactly one double, since that is the only argument passed.
    s.Format(format ? format : u"%g", value);
    if (s.GetLength() > 199) s = s.Left(199);
    ClearDots();
    PrintText(0, 0, s.GetString());
}

void CHotLCD::ShowText(const char16_t* text)
{
    ClearDots();
    // A null text leaves the display empty, as PrintText returns at once.
    PrintText(0, 0, text);
}

void CHotLCD::ScrollLeft()
{
    for (int p = 0; p < kPages; ++p) {
        BYTE* row = &m_dots[static_cast<size_t>(p * kColumns)];
        // Source and destination overlap, which memmove allows and memcpy does not.
        std::memmove(row, row + 1, kColumns - 1);
        row[kColumns - 1] = 0;
    }
}

// Only the view is kept, so the caller's table must stay alive and unmoved while it is in use.
// Text already printed keeps its dots.
void CHotLCD::SetFont(std::span<const BYTE> table) { m_font = table; }
void CHotLCD::SetDefaultFont() { m_font = kFont; }

COLORREF CHotLCD::Resolve(COLORREF c, COLORREF skin) const { return c == kSkinColour ? skin : c; }

namespace {
// A 32-bit device pixel of a COLORREF.
DWORD Pixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
}  // namespace

// Lays 256 cells side by side, one for each column byte, each d wide and 8 * d high. With d = 4
// the strip is 1024 x 32 pixels.
void CHotLCD::BuildStrip()
{
    m_strip.DeleteObject();
    m_stripPixels.clear();
    // The old strip is dropped first, so each early return leaves m_stripPixels empty, and Paint
    // takes that as nothing to draw.
    m_stripDot = 0;
    const LONG d = m_lcd.dotSize;
    if (d < 1 || d > 256) return;
    const CVISkinManager* skin = GetSkinManager();
    m_grid = Pixel(Resolve(m_lcd.gridColour, skin->m_dotGrid));
    const DWORD lit = Pixel(Resolve(m_lcd.litColour, skin->m_dotLit));
    const DWORD unlit = Pixel(Resolve(m_lcd.unlitColour, skin->m_dotUnlit));
    // written as pixels, since thousands of small fills cost milliseconds
    const size_t w = static_cast<size_t>(256 * d), h = static_cast<size_t>(8 * d);
    // Filled with the grid colour, so whatever the dots below leave uncovered forms the grid
    // lines.
    m_stripPixels.assign(w * h, m_grid);
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 8; ++k) {
            const DWORD c = (v >> k) & 1 ? lit : unlit;
            // Each dot starts one pixel in from the top and left of its square. With d = 4, dot 0
            // fills rows 1 to 3 and row 0 stays grid.
            for (int y = k * d + 1; y < (k + 1) * d; ++y)
                std::fill_n(&m_stripPixels[static_cast<size_t>(y) * w + static_cast<size_t>(v * d + 1)], d - 1, c);
        }
    if (!m_strip.CreateBitmap(static_cast<int>(w), static_cast<int>(h), 1, 32, m_stripPixels.data())) {
        m_stripPixels.clear();
        return;
    }
    m_stripDot = d;
}

void CHotLCD::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_lcd.Serialize(ar);
    // The loaded colours and dot size may differ from those the constructor built the strip with.
    if (ar.IsLoading()) BuildStrip();
}

void CHotLCD::RecalcRect()
{
    // The extra pixel is the closing grid line: 128 columns of 4 give 513.
    m_width = m_lcd.columns * m_lcd.dotSize + 1;
    m_height = m_lcd.rows * m_lcd.dotSize + 1;
    CHotspot::RecalcRect();
}

BOOL CHotLCD::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    RecalcRect();
    return TRUE;
}

void CHotLCD::Draw(GGraphics* g, CVISkinManager*)
{
    HDC hdc = g->GetHDC();
    if (!hdc) return;
    Paint(CDC::FromHandle(hdc), FALSE);
    g->ReleaseHDC(hdc);
}

void CHotLCD::Paint(CDC* dc, BOOL)
{
    if (!dc || m_stripPixels.empty()) return;
    // The strip's own dot size, not m_lcd.dotSize, which may have changed since; the offsets below
    // must match the pixels actually held.
    const int d = m_stripDot;
    // a control changed in code is held to the buffer as well as a loaded one
    const int columns = std::clamp<LONG>(m_lcd.columns, 0, kColumns);
    // Only whole pages are painted: 20 rows give 2 pages, or 16 dot rows.
    const int pages = std::clamp<LONG>(m_lcd.rows / 8, 0, kPages);
    // the strip's cell columns are put together in memory and the picture goes out in one copy,
    // with the closing grid line along the bottom and the right edge
    const int w = columns * d + 1, h = pages * 8 * d + 1;
    const size_t stripWidth = static_cast<size_t>(256 * d);
    std::vector<DWORD> frame(static_cast<size_t>(w) * static_cast<size_t>(h), m_grid);
    for (int p = 0; p < pages; ++p)
        for (int c = 0; c < columns; ++c) {
            // Byte 5 with d = 4 starts at pixel column 20 of the strip.
            const size_t from = static_cast<size_t>(GetDots(p, c) * d);
            for (int y = 0; y < 8 * d; ++y)
                std::copy_n(&m_stripPixels[static_cast<size_t>(y) * stripWidth + from], d,
                            &frame[static_cast<size_t>(p * 8 * d + y) * static_cast<size_t>(w) + static_cast<size_t>(c * d)]);
        }
    CBitmap picture;
    if (!picture.CreateBitmap(w, h, 1, 32, frame.data())) return;
    CDC mem;
    if (!mem.CreateCompatibleDC(dc)) return;
    CBitmap* old = mem.SelectObject(&picture);
    dc->BitBlt(m_rect.left, m_rect.top, w, h, &mem, 0, 0, SRCCOPY);
    // The context gets its first bitmap back, so picture is no longer selected when the two are
    // destroyed.
    mem.SelectObject(old);
}

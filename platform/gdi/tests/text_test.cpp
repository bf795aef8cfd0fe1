// Fonts and text: the substituted faces measure like the originals, alignment, DrawText layout.
#include "gdi_fixture.h"

#include "platform/gdi/recording.h"

namespace {

// The escapement is passed as the orientation too, in tenths of a degree, so the glyphs turn
// together with the baseline. A width of 0 keeps the natural proportions of the face. The caller
// owns the font and must select it out of a context before deleting it.
HFONT Font(const char16_t* face, int height, int weight = FW_NORMAL, BYTE charset = DEFAULT_CHARSET, int esc = 0)
{
    return CreateFontW(height, 0, esc, esc, weight, 0, 0, 0, charset, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, 0, face);
}

// Owns a recording context and at most one test font. The font the context came with is kept in
// old and has to go back in before the test font is deleted, because a selected object must not be
// deleted. The destructor keeps that order and deletes the context last.
struct TextDC : ::testing::Test
{
    CGdiRecordLog log;
    HDC hdc = CreateRecordingDC(800, 600, &log);
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    ~TextDC() override
    {
        if (old) SelectObject(hdc, old);
        if (font) DeleteObject(font);
        DeleteDC(hdc);
    }
    // Takes ownership of f. Because old is put back first, SelectObject returns the context's
    // first font again, and old stays right through repeated calls.
    void Use(HFONT f)
    {
        if (old) SelectObject(hdc, old);
        if (font) DeleteObject(font);
        font = f;
        old = SelectObject(hdc, f);
    }
    // The length is passed without the terminator. The size comes back in logical units, so it
    // depends on the mapping mode as well as on the font.
    SIZE Extent(const char16_t* s)
    {
        SIZE sz{};
        GetTextExtentPoint32W(hdc, s, static_cast<int>(std::char_traits<char16_t>::length(s)), &sz);
        return sz;
    }
};

TEST_F(TextDC, SubstitutedFacesHaveTheOriginalAdvanceWidths)
{
    // advance widths of the original faces in units of 2048 per em, at an em of 100 pixels
    struct Case
    {
        const char16_t* face;
        const char16_t* text;
        int units;
    } cases[] = {
        {u"Arial", u"Hello", 1479 + 1139 + 455 + 455 + 1139},
        {u"Times New Roman", u"Hello", 1479 + 909 + 569 + 569 + 1024},
        {u"Courier New", u"Hello", 5 * 1229},
    };
    for (const auto& c : cases) {
        Use(Font(c.face, -100));
        // For Arial the units add up to 4667, which gives 4667 * 100 / 2048, about 227.9 pixels.
        // The tolerance of 1.5 leaves room for rounding to whole pixels.
        double expect = c.units * 100.0 / 2048;
        EXPECT_NEAR(Extent(c.text).cx, expect, 1.5) << std::string(c.face, c.face + 5);
    }
    Use(Font(u"Courier New", -20));
    EXPECT_EQ(Extent(u"abcdefghij").cx, 120);  // 0.6 em per character
}

TEST_F(TextDC, HeightsNegativeForTheCharacterPositiveForTheCell)
{
    Use(Font(u"Arial", -13));
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    // A negative height asks for the character height, which is the cell without its internal
    // leading. The positive height further down asks for the whole cell, so there tmHeight itself
    // is compared.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 13);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_EQ(Extent(u"x").cy, tm.tmHeight);
    Use(Font(u"Arial", 16));
    GetTextMetricsW(hdc, &tm);
    EXPECT_NEAR(tm.tmHeight, 16, 1);
    Use(Font(u"Courier New", -13, FW_BOLD));
    GetTextMetricsW(hdc, &tm);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // the bit is clear for fixed pitch
    wchar_t dummy = 0;
    (void)dummy;
    char16_t face[LF_FACESIZE];
    // The name reported is the one asked for, whichever face supplies the glyphs.
    GetTextFaceW(hdc, LF_FACESIZE, face);
    EXPECT_EQ(std::u16string(face), u"Courier New");
}

TEST_F(TextDC, ExtentsFollowTheMappingMode)
{
    Use(Font(u"Arial", -26));
    SIZE plain = Extent(u"Hello");
    SetMapMode(hdc, MM_ANISOTROPIC);
    SetWindowExtEx(hdc, 2, 2, nullptr);
    SetViewportExtEx(hdc, 1, 1, nullptr);  // two logical units per pixel: the font is 13 pixels
    // The font is made and selected anew so that it is sized under the new mapping. Its width in
    // logical units must then be twice that of a 13 pixel font in MM_TEXT.
    Use(Font(u"Arial", -26));
    SIZE mapped = Extent(u"Hello");
    SetMapMode(hdc, MM_TEXT);
    Use(Font(u"Arial", -13));
    SIZE small = Extent(u"Hello");
    EXPECT_EQ(mapped.cx, 2 * small.cx);
    EXPECT_NEAR(plain.cx, mapped.cx, 4);
}

TEST_F(TextDC, SymbolAndWingdingsMapToUnicode)
{
    Use(Font(u"Symbol", -40, FW_NORMAL, SYMBOL_CHARSET));
    SIZE sym = Extent(u"l");  // lambda
    Use(Font(u"DejaVu Sans", -40));
    SIZE lambda = Extent(u"\u03BB");
    EXPECT_EQ(sym.cx, lambda.cx);
    // The Latin l has another width in the same face, so the equality above comes from the mapping
    // of the symbol and not from two glyphs that happen to be equally wide.
    EXPECT_NE(Extent(u"l").cx, sym.cx);
    Use(Font(u"Wingdings", -40, FW_NORMAL, SYMBOL_CHARSET));
    SIZE disc = Extent(u"l");
    Use(Font(u"DejaVu Sans", -40));
    EXPECT_EQ(disc.cx, Extent(u"\u25CF").cx);
}

TEST_F(TextDC, DrawTextCalcRectAndWordBreak)
{
    Use(Font(u"Arial", -13));
    SIZE word = Extent(u"alpha");
    SIZE line = Extent(u"alpha beta");
    RECT rc{10, 20, 1000, 20};
    // DT_CALCRECT draws nothing: it fits the rectangle to the text, keeps the left top corner and
    // returns the text height.
    int h = DrawTextW(hdc, u"alpha beta", -1, &rc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(rc.right - rc.left, line.cx);
    EXPECT_EQ(rc.bottom - rc.top, h);
    EXPECT_EQ(rc.left, 10);
    // too narrow for both words: two lines
    RECT wrap{0, 0, word.cx + 5, 0};
    int h2 = DrawTextW(hdc, u"alpha beta", -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(h2, 2 * h);
    EXPECT_LE(wrap.right, word.cx + 5);
    // explicit line breaks and prefixes
    RECT two{0, 0, 500, 0};
    EXPECT_EQ(DrawTextW(hdc, u"a\r\nb", -1, &two, DT_CALCRECT), 2 * h);
    RECT pre{0, 0, 500, 0};
    // The prefix character takes no room here, while DT_NOPREFIX below measures it like any other.
    DrawTextW(hdc, u"&File", -1, &pre, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(pre.right, Extent(u"File").cx);
    RECT nopre{0, 0, 500, 0};
    DrawTextW(hdc, u"&File", -1, &nopre, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(nopre.right, Extent(u"&File").cx);
    // the record of the call
    EXPECT_EQ(log.Count("DrawText"), 5u);
    EXPECT_EQ(log.Find("DrawText")[0].text, u"alpha beta");
}

TEST(TextPixels, AlignmentBackgroundAndOpaqueRectangle)
{
    MemDC m(120, 60);
    HFONT f = Font(u"Arial", -20);
    HGDIOBJ of = SelectObject(m.hdc, f);
    SetBkMode(m.hdc, TRANSPARENT);
    SetTextAlign(m.hdc, TA_RIGHT | TA_BOTTOM);
    TextOutW(m.hdc, 60, 30, u"MM", 2);
    // everything drawn lies left of and above the reference point
    int minX = 999, maxX = -1, maxY = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            if (m.At(x, y) != kWhite) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
    EXPECT_LT(maxX, 60);
    EXPECT_LT(maxY, 30);
    // Two letters at an em of 20 pixels take less than 40 pixels, so text that ends at 60 begins
    // right of 20.
    EXPECT_GT(minX, 20);
    // opaque background fills the text cell
    m.Fill(kWhite);
    SetTextAlign(m.hdc, TA_LEFT | TA_TOP);
    SetBkMode(m.hdc, OPAQUE);
    SetBkColor(m.hdc, kBlue);
    TextOutW(m.hdc, 0, 0, u"i", 1);
    EXPECT_EQ(m.At(0, 1), kBlue);
    // ExtTextOut with ETO_OPAQUE and no text fills the rectangle, the framework's solid fill
    RECT rc{50, 40, 60, 45};
    SetBkColor(m.hdc, kRed);
    ExtTextOutW(m.hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    // The right and bottom edges are not part of the rectangle, which leaves 10 by 5 pixels.
    EXPECT_EQ(m.Count(kRed), 50);
    SelectObject(m.hdc, of);
    DeleteObject(f);
}

TEST(TextPixels, EscapementRotatesCounterClockwise)
{
    MemDC m(60, 100);
    // 900 tenths of a degree are a quarter turn, so the width of the text shows up as height in
    // the scan below.
    HFONT f = Font(u"Arial", -20, FW_NORMAL, DEFAULT_CHARSET, 900);
    HGDIOBJ of = SelectObject(m.hdc, f);
    SetBkMode(m.hdc, TRANSPARENT);
    SetTextAlign(m.hdc, TA_LEFT | TA_BASELINE);
    TextOutW(m.hdc, 30, 90, u"HHHH", 4);
    int minX = 999, maxX = -1, minY = 999, maxY = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 60; ++x)
            if (m.At(x, y) != kWhite) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    EXPECT_GT(maxY - minY, 40);  // runs upwards from the reference point
    EXPECT_LE(maxY, 90);
    EXPECT_LT(maxX, 31);         // the glyphs stand left of the baseline
    EXPECT_LT(maxX - minX, 20);
    SelectObject(m.hdc, of);
    DeleteObject(f);
}

TEST(TextPixels, DrawTextCentresInTheRectangle)
{
    MemDC m(100, 40);
    HFONT f = Font(u"Arial", -16);
    HGDIOBJ of = SelectObject(m.hdc, f);
    SetBkMode(m.hdc, TRANSPARENT);
    RECT rc{0, 0, 100, 40};
    DrawTextW(m.hdc, u"IIII", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int minX = 999, maxX = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (m.At(x, y) != kWhite) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // The middle of the inked columns is compared, with some room for side bearings and rounding.
    EXPECT_NEAR((minX + maxX) / 2.0, 50, 3);
    SelectObject(m.hdc, of);
    DeleteObject(f);
}

}  // namespace

// The program's skins and bitmaps as the resource module carries them.
#include "instruments/viskin.h"
#include "instruments/tests/bytes.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/instruments.h"

#include <gtest/gtest.h>

namespace {

// Returns a copy of the named skin's bytes, or an empty vector when the lookup finds nothing.
// Registering on each call lets either skin test run alone and in any order; the row test
// therefore repeats it five times in one process.
std::vector<BYTE> SkinBytes(const char16_t* name)
{
    RegisterPraxiumResources();
    HRSRC res = FindResource(nullptr, name, MAKEINTRESOURCE(kSkinResourceType));
    if (!res) return {};
    auto bytes = ResourceBytes(nullptr, res);
    return {bytes.begin(), bytes.end()};
}

TEST(SkinResources, GrayIsTheDefaultSkinByteForByte)
{
    Bytes want;
    // After the leading 1, the values agree with the GRAY row of the table below: GDI text on,
    // smoothing 2, compositing 2, hint 0, the panel colour and the text colour. A change to the
    // GRAY skin has to be made in both tests.
    want.u32(1).u8(1).u32(2).u32(2).u32(0).u32(0x00B3B3B3).u32(0xFF000000);
    // The numbers follow the order of a LOGFONT: height, width, escapement, orientation and
    // weight, then the eight single-byte members. The negative height asks for a character height
    // of 11 rather than a cell height.
    want.font(-11, 0, 0, 0, 700, {0, 0, 0, 1, 4, 2, 0, 0}, u"Courier New");
    want.u32s({0xFFC0C0C0, 0xFF808080, 0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFFA0A0A4, 0xFF969696, 0xFF808080, 0xFFFFFBF0,
               0xFF000000});
    want.u32(2).u32(70);
    want.u32(10).u32s({1, 0x64008000, 0xFFFFFBF0, 0xFF00FF00, 3, 3}).u32s({1, 0xFF000000, 0xFF32CD32, 0xFF005500, 4, 4});
    want.u32(12).u32s({1, 0x4E00008B, 0xFFD4FF7F, 0xFF00FF00, 2, 2}).u32s({1, 0x4F00008B, 0xFF32CD32, 0xFF005500, 4, 4});
    want.u32s({12, 18, 1, 0xFF800000, 0xFFFF0000, 0xFF000000, 3, 3, 1, 0xFF8B0000, 0xFFFFFBF0, 0xFFFF0000, 5, 7,
               18, 18, 1, 0xFFC0C0C0, 0xFF00FF00, 0xFF000000, 5, 5, 1, 0xFF008080, 0xFFFFFBF0, 0xFF00FF00, 7, 7,
               1, 0xFF8B0000, 0xFFFFFBF0, 0xFFFF0000, 5, 7});
    want.u32(0xFF757D95).u32(0xFFFFFFFF);
    // The lamps are laid out as an MFC object array: a 16-bit count of 6, then 0xFFFF to announce
    // a class not yet seen in the archive, its schema 1 and the length 14 of the class name. The
    // name follows without a terminator.
    want.u16(6).u16(0xFFFF).u16(1).u16(14);
    for (char c : std::string("CHotStatusInfo")) want.u8(static_cast<unsigned char>(c));
    // Each lamp is its size and then a lit and an unlit group of six values. In a group the third
    // value is the centre colour and the fourth the surround, so this lamp has size 21 and a lit
    // surround of 0xFFFF0000.
    want.u32s({21, 1, 0xFF800000, 0xFFFFFFFF, 0xFFFF0000, 9, 9, 1, 0xFF000000, 0xFFFF1717, 0xFF590000, 7, 7});
    // 0x8001 is MFC's class tag bit together with index 1, pointing back to the class announced by
    // the first lamp. The name is thus stored once, and reordering or inserting objects before it
    // would change the index.
    want.u16(0x8001).u32s({21, 1, 0xFE008000, 0xFFFFFFFF, 0xFF00D700, 9, 9, 1, 0xFF000000, 0xFF00E100, 0xFF005500, 7, 7});
    want.u16(0x8001).u32s({21, 1, 0xFF808000, 0xFFFFFFFF, 0xFFCECE00, 9, 9, 1, 0xFF000000, 0xFFE5E500, 0xFF776500, 7, 7});
    want.u16(0x8001).u32s({14, 1, 0xFFAE0000, 0xFFFFFFFF, 0xFFFF0000, 6, 6, 1, 0xFF000000, 0xFFFF1717, 0xFF590000, 5, 5});
    want.u16(0x8001).u32s({14, 1, 0xFF008000, 0xFFFFFFFF, 0xFF00FF00, 6, 6, 1, 0xFF000000, 0xFF32CD32, 0xFF005500, 5, 5});
    want.u16(0x8001).u32s({12, 1, 0xFF808000, 0xFFFFFBF0, 0xFFC7C700, 6, 6, 1, 0xFF000000, 0xFFFFFF00, 0xFF808000, 5, 5});
    want.u32(0x000000).u32(0xFFFFFF).u32(0x494949);
    // Comparing whole vectors also catches a missing or surplus byte at the end.
    EXPECT_EQ(SkinBytes(u"GRAY"), want.b);
}

// Expected values for one skin. The rows are filled by position, so a field added or moved here
// has to be added or moved in every row as well.
struct SkinRow
{
    const char16_t* name;
    bool gdiText;
    DWORD smoothing, compositing, hint;
    // A COLORREF keeps red in its low byte: 0x00D8B300 is red 0, green 0xB3, blue 0xD8. The lamp
    // colours have red in the third byte instead, so values can't be copied from one kind to the
    // other.
    COLORREF panel;
    DWORD text;
    const char16_t* face;
    LONG height, weight;
    LONG radius, angle, radio, check;
    LONG largeLamp, smallLamp;
    COLORREF grid, lit, unlit;
};

TEST(SkinResources, EverySkinFollowsItsSummaryRow)
{
    const SkinRow rows[] = {
        {u"BLUE", false, 2, 0, 0, 0x00800000, 0xFFFFFFFF, u"Courier New", -11, 700, 2, 70, 12, 12, 19, 14, 0x000000, 0x0000FF, 0x000037},
        {u"BLUEFLAT", true, 2, 0, 0, 0x00D8B300, 0xFF000000, u"Tahoma", -12, 400, 0, 70, 12, 12, 19, 14, 0x800000, 0xFFFFFF, 0x494949},
        {u"GRAY", true, 2, 2, 0, 0x00B3B3B3, 0xFF000000, u"Courier New", -11, 700, 2, 70, 10, 12, 21, 14, 0x000000, 0xFFFFFF, 0x494949},
        {u"GRAYFLAT", true, 2, 2, 0, 0x00B3B3B3, 0xFF000000, u"Courier New", -11, 700, 0, 70, 10, 12, 21, 14, 0x000000, 0xFFFFFF, 0x494949},
        {u"YELLOW", true, 2, 1, 0, 0x004B4B4B, 0xFFFFFFFF, u"Courier New", -11, 700, 2, 70, 10, 10, 19, 14, 0x000000, 0x0000FF, 0x000037},
    };
    for (const SkinRow& r : rows) {
        SCOPED_TRACE(CString(r.name).ToUtf8());
        std::vector<BYTE> bytes = SkinBytes(r.name);
        // An assertion here leaves the whole test, so the skins after a missing one are not
        // checked in that run.
        ASSERT_FALSE(bytes.empty());
        LoadArchive la(bytes);
        CVISkin s;
        s.Serialize(la.ar);
        // Serialize has to use up exactly the stored bytes; a field dropped from the reader shows
        // here even when the values before it are right.
        EXPECT_TRUE(la.ar.IsBufferEmpty());
        EXPECT_EQ(s.m_gdiText, r.gdiText);
        EXPECT_EQ(s.m_smoothingMode, r.smoothing);
        EXPECT_EQ(s.m_compositingQuality, r.compositing);
        EXPECT_EQ(s.m_textRenderingHint, r.hint);
        EXPECT_EQ(s.m_panelColour, r.panel);
        EXPECT_EQ(s.m_defaultTextColour, r.text);
        EXPECT_EQ(s.m_textFont.GetFaceName(), CString(r.face));
        EXPECT_EQ(s.m_textFont.lfHeight, r.height);
        EXPECT_EQ(s.m_textFont.lfWeight, r.weight);
        EXPECT_EQ(s.m_cornerRadius, r.radius);
        EXPECT_EQ(s.m_gradientAngle, r.angle);
        EXPECT_EQ(s.m_radioDiameter, r.radio);
        EXPECT_EQ(s.m_checkSize, r.check);
        // The count is asserted because the lines below index the styles up to 4.
        ASSERT_EQ(s.GetStatusStyleCount(), 6);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.GetStatusStyle(i)->m_size, r.largeLamp);
        EXPECT_EQ(s.GetStatusStyle(3)->m_size, r.smallLamp);
        EXPECT_EQ(s.GetStatusStyle(4)->m_size, r.smallLamp);
        // the lamps keep their colours from skin to skin: large red, green, yellow, small red, green, yellow
        EXPECT_EQ(s.GetStatusStyle(0)->m_lit.surroundColour, 0xFFFF0000u);
        EXPECT_EQ(s.GetStatusStyle(1)->m_lit.surroundColour, 0xFF00D700u);
        EXPECT_EQ(s.GetStatusStyle(4)->m_unlit.centreColour, 0xFF32CD32u);
        EXPECT_EQ(s.m_dotGrid, r.grid);
        EXPECT_EQ(s.m_dotLit, r.lit);
        EXPECT_EQ(s.m_dotUnlit, r.unlit);
    }
}

// Width and height of a bitmap resource (the BITMAPINFOHEADER at its start).
std::pair<int32_t, int32_t> BitmapSize(UINT id)
{
    // Nothing is registered here, so the caller must have called RegisterPraxiumResources first.
    HRSRC res = FindResource(nullptr, MAKEINTRESOURCE(id), RT_BITMAP);
    if (!res) return {0, 0};
    auto b = ResourceBytes(nullptr, res);
    // Assembles a little-endian 32-bit value byte by byte, independent of alignment: 10 00 00 00
    // gives 16.
    auto i32 = [&](size_t at) { return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
    // A bitmap resource has no file header, so the info header starts at 0 with its own size,
    // followed by width at 4 and height at 8.
    return {i32(4), i32(8)};
}

TEST(SkinResources, IconAndButtonBitmaps)
{
    RegisterPraxiumResources();
    EXPECT_NE(FindResource(nullptr, MAKEINTRESOURCE(IDI_INSTRUMENT), RT_GROUP_ICON), nullptr);
    // three symbols side by side; tool pictures are squares of the strip's height
    auto [sw, sh] = BitmapSize(IDB_BUTTON_SYMBOLS);
    EXPECT_EQ(sw, 3 * sh);
    auto [tw, th] = BitmapSize(IDB_TOOL_IMAGES);
    EXPECT_EQ(th, 16);
    // A remainder would mean a picture cut off at the end of the strip; 160 by 16, for example,
    // holds ten whole ones.
    EXPECT_EQ(tw % th, 0);
}

}  // namespace

// The controls' own behaviour: texts and cells of the displays, the repeat rate of held buttons,
// lamp styles, labels, the common record and the skin manager's choice of skin.
#include "instruments/hotbutton.h"
#include "instruments/hotframe.h"
#include "instruments/hotlabel.h"
#include "instruments/hotseg7.h"
#include "instruments/hotstatus.h"
#include "instruments/hotvaluedisplay.h"
#include "instruments/viskinmanager.h"
#include "instruments/tests/bytes.h"
#include "platform/registry/registry.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

namespace {

using Cells = std::vector<CHotSeg7::Cell>;

// SetNumber and SetText put a text into the display, GetCells turns that text into segment
// patterns, and SetNumber returns whether the text changed, so setting -5 twice gives true and
// then false.
TEST(Seg7, NumbersAreRightAlignedAndRepeatsReportNoChange)
{
    // A new display has three digits, so -5 is padded to " -5". 12345 keeps its five characters in
    // the text, while GetCells stops after the cells of 1, 2 and 3.
    CHotSeg7 s;
    EXPECT_TRUE(s.SetNumber(-5));
    EXPECT_EQ(std::u16string(s.GetText()), u" -5");
    EXPECT_FALSE(s.SetNumber(-5));
    EXPECT_TRUE(s.SetNumber(12345));
    EXPECT_EQ(std::u16string(s.GetText()), u"12345");
    // only as many positions as the display has
    EXPECT_EQ(s.GetCells(), (Cells{{0x06, false}, {0x5B, false}, {0x4F, false}}));
}

TEST(Seg7, DecimalPointRidesOnTheDigitBefore)
{
    CHotSeg7 s;
    s.m_seg.digits = 2;
    // Three characters need only two cells here: the point sets the flag in the cell of the 1 and
    // takes no position itself.
    s.SetText(u"1.5");
    EXPECT_EQ(s.GetCells(), (Cells{{0x06, true}, {0x6D, false}}));
    s.SetText(u"a");
    EXPECT_EQ(s.GetCells(), (Cells{{0x77, false}, {0x00, false}}));  // past the text: blank
}

TEST(Seg7, OverrideBlinksBetweenBlankAndDashes)
{
    CHotSeg7 s;
    s.SetText(u"8.88");
    // The override hides the text without replacing it, and the points go dark too. m_dash then
    // selects the phase: 0 gives blank cells, 1 gives dashes.
    s.m_override = 1;
    EXPECT_EQ(s.GetCells(), (Cells{{0, false}, {0, false}, {0, false}}));
    s.m_dash = 1;
    EXPECT_EQ(s.GetCells(), (Cells{{0x40, false}, {0x40, false}, {0x40, false}}));
}

TEST(Seg7, AFieldWiderThanTheTextBufferStaysInIt)
{
    CHotSeg7 s;
    s.m_seg.digits = 100000;  // from a damaged layout
    EXPECT_TRUE(s.SetNumber(42));
    const std::u16string text(s.GetText());
    // The padding stops at 19 characters instead of the 100000 asked for: 17 spaces, then "42" at
    // index 17. SetText has the same limit and keeps 19 of the 50 sevens.
    EXPECT_EQ(text.size(), 19u);
    EXPECT_EQ(text.substr(17), u"42");
    EXPECT_TRUE(s.SetText(std::u16string(50, u'7').c_str()));
    EXPECT_EQ(std::u16string(s.GetText()), std::u16string(19, u'7'));
}

TEST(DigSeg7, RegisterValueByModeAndRadix)
{
    struct Case
    {
        int mode, radix, value;
        const char16_t* text;
    };
    // Mode 0 shows both bytes apart, mode 1 the whole word, mode 2 the high byte and mode 3 the
    // low byte. Radix 0 is hexadecimal, 1 decimal and 2 octal. So 0x12AB in decimal gives 018 and
    // 171 as bytes but 4779 as a word, and each text is filled to seven characters.
    const Case cases[] = {
        {0, 0, 0x12AB, u" 12  ab"}, {0, 1, 0x12AB, u"018 171"}, {1, 0, 0x12AB, u"   12ab"}, {1, 1, 0x12AB, u"  04779"},
        {1, 2, 0xFFFF, u" 177777"}, {2, 0, 0x12AB, u" 12    "}, {3, 1, 0x12AB, u"171    "}, {0, 2, 0x0102, u"001 002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        CHotDigSeg7 d;
        d.m_dig.mode = c.mode;
        d.m_dig.radix = c.radix;
        d.SetValue(c.value);
        EXPECT_EQ(std::u16string(d.GetText()), std::u16string(c.text));
    }
    CHotDigSeg7 d;
    EXPECT_EQ(d.m_seg.digits, 7);
    EXPECT_EQ(d.m_flags & 0x3u, 0x3u);
    d.SetValue(0x12AB);
    // The display keeps its value apart from the text, so a new radix formats 0x12AB again without
    // another SetValue.
    d.SetRadix(1);
    EXPECT_EQ(std::u16string(d.GetText()), u"018 171");
}

using VCells = std::vector<CHotValueDisplayBase::Cell>;

TEST(ValueDisplay, CellsOfTheValueText)
{
    CHotValueDisplayBase v;
    v.SetValueText(u"-1.234");
    // Six characters give five cells, since the point is carried by the cell of the 1, as on the
    // seven-segment display.
    EXPECT_EQ(v.GetCells(), (VCells{{0x40, false}, {0x06, true}, {0x5B, false}, {0x4F, false}, {0x66, false}}));
    v.SetValueText(u"OL");
    // The letter O has no pattern here and leaves a blank cell, whereas L lights 0x38.
    EXPECT_EQ(v.GetCells(), (VCells{{0x00, false}, {0x38, false}}));
    v.SetValueText(u"1234567");  // one cell more than the count, no further
    EXPECT_EQ(v.GetCells().size(), 5u);
    EXPECT_EQ(v.m_rect.Width(), 170);
    EXPECT_EQ(v.m_id, -1);
}

TEST(ValueDisplay, TextRectanglesFollowTheCharacterCount)
{
    CHotValueDisplayBase v;
    v.SetOrigin(100, 50);
    v.m_rect = CRect(100, 50, 270, 130);
    RECT lower, side;
    v.GetLowerTextRect(&lower);
    v.GetSideTextRect(&side);
    // The lower text ends at x = 110 + 132 = 242, exactly where the side text begins, so the two
    // rectangles touch without overlapping.
    EXPECT_EQ(lower, (RECT{110, 110, 110 + 132, 110 + 11}));
    EXPECT_EQ(side, (RECT{242, 70, 260, 120}));
}

TEST(RepeatTimer, HeldButtonSpeedsUp)
{
    CRepeatTimer t(500, 10, 100);
    std::vector<DWORD> steps;
    // A step is due only once more than the interval has passed, so polling each millisecond adds
    // one to every wait: 0 + 401 = 401, 401 + 301 = 702, and at the end 1004 + 11 = 1015.
    for (DWORD now = 0; now <= 1100; ++now)
        if (t.Due(now)) steps.push_back(now);
    // at once, then after 400, 300, 200 and 100 ms, then every 10 ms
    ASSERT_GE(steps.size(), 8u);
    EXPECT_EQ(std::vector<DWORD>(steps.begin(), steps.begin() + 8), (std::vector<DWORD>{0, 401, 702, 903, 1004, 1015, 1026, 1037}));
}

TEST(Buttons, SizesFollowTheSymbol)
{
    int w, h;
    CVISkinManager::GetButtonSize(20, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 30);
    CVISkinManager::GetButtonSize(7, &w, &h);
    EXPECT_EQ(w, 36);
    EXPECT_EQ(h, 36);
    CVISkinManager::GetButtonSize(4, &w, &h);
    EXPECT_EQ(w, 28);
    EXPECT_EQ(h, 19);

    CHotButton b;
    EXPECT_EQ(b.m_flags, 0x10001u);
    // after loading the symbol's size applies, the layout's rectangle stays
    Bytes rec;
    // The stored rectangle is 100 x 50, deliberately different from the 26 x 26 of the symbol, so
    // the checks below can tell which of the two sizes is in force.
    rec.rect(5, 6, 105, 56).i32(9).u32(1).u32(9).u8(0).str(u"").u8(1).u16(500).u16(10).u16(100);
    LoadArchive la(rec.b);
    b.Serialize(la.ar);
    EXPECT_EQ(b.m_rect, CRect(5, 6, 105, 56));
    EXPECT_EQ(b.m_width, 26);
    // Loading only notes the symbol's size in m_width; placing the button with SetOrigin is what
    // makes the rectangle take it.
    b.SetOrigin(0, 0);
    EXPECT_EQ(b.m_rect, CRect(0, 0, 26, 26));

    CHotUpDownButton ud;
    // An up-down button has the flags of a plain button, 0x10001, plus the top bit, and starts
    // with the 16 x 30 size that symbol 20 has above.
    EXPECT_EQ(ud.m_flags, 0x80010001u);
    EXPECT_EQ(ud.m_width, 16);
    EXPECT_EQ(ud.m_height, 30);
    CHotToolButton tb;
    EXPECT_EQ(tb.m_tool.imageId, 5135u);
    EXPECT_EQ(tb.GetSymbol(), 9);
}

TEST(UpDown, ActivePartFollowsTheMouse)
{
    CHotUpDownButton ud;
    ud.SetOrigin(0, 0);
    // Part 1 is the upper one and part 0 the lower. OnMouseMove returns true only when the part
    // changes: y = 3 stays in the initial upper part, y = 20 of the 30 pixels lies in the lower.
    EXPECT_FALSE(ud.OnMouseMove(5, 3));  // already the upper part
    EXPECT_TRUE(ud.OnMouseMove(5, 20));
    EXPECT_EQ(ud.GetActivePart(), 0);
    const POINT top{5, 2};
    // Hovering with a point picks the part as well, so entering at y = 2 makes the upper part
    // active with no mouse move in between.
    ud.SetHover(TRUE, &top);
    EXPECT_EQ(ud.GetActivePart(), 1);
}

TEST(Hotspot, CommonRecordAndPlacement)
{
    CHotFrame f;
    EXPECT_EQ(f.m_flags, 0x7u);
    EXPECT_EQ(f.m_id, -1);
    // a frame placed on a face is 100 square from its origin, through its own SetOrigin
    CHotspot* base = &f;
    EXPECT_TRUE(base->SetOrigin(100, 50));
    EXPECT_EQ(f.m_rect, CRect(100, 50, 200, 150));
    RECT inner;
    // The inner rectangle lies one pixel further in than the border width: with 2 it starts at 100
    // + 3 = 103 and ends at 200 - 3 = 197.
    f.m_frame.borderWidth = 2;
    f.GetInnerRect(&inner);
    EXPECT_EQ(inner, (RECT{103, 53, 197, 147}));
    // a seven-segment display is as wide as its digits at the skin's pitch
    CHotSeg7 seg;
    seg.m_seg.digits = 4;
    CHotspot* segBase = &seg;
    EXPECT_TRUE(segBase->SetOrigin(10, 20));
    EXPECT_EQ(seg.m_rect.left, 10);
    EXPECT_EQ(seg.m_rect.top, 20);
    EXPECT_GT(seg.m_rect.right - seg.m_rect.left, 0);
    // The pitch belongs to the skin, so the test fixes no width and only requires that it divides
    // evenly among the four digits.
    EXPECT_EQ((seg.m_rect.right - seg.m_rect.left) % 4, 0);

    CHotSeg7 s;
    Bytes rec;
    // The fields are the rectangle, the id, the flags and the digit count. Bit 16 of the stored
    // flags does not survive loading, so 0x10001 is read back as 0x1.
    rec.rect(1, 2, 3, 4).i32(7).u32(0x10001).i32(2);
    LoadArchive la(rec.b);
    s.Serialize(la.ar);
    EXPECT_EQ(s.m_flags, 0x1u);
    EXPECT_EQ(s.m_seg.digits, 2);
}

TEST(Hotspot, DisplayNameTakesTheTypeNameLine)
{
    // The type names come from the program's resources, which must be registered before a name is
    // asked for.
    RegisterPraxiumResources();
    CHotLabel label;
    label.m_id = 7;
    CString name;
    label.GetDisplayName(name);
    EXPECT_EQ(name, CString(u"7 - Label"));
    CHotSeg7 seg;
    seg.m_id = 7;
    seg.m_type = 32815;  // a code without a name
    seg.GetDisplayName(name);
    EXPECT_EQ(name, CString(u"7 - "));
}

TEST(HotspotArray, HitTestSkipsDisabledControls)
{
    CHotspotArray a;
    auto* below = new CHotFrame;
    below->m_rect = CRect(0, 0, 100, 100);
    auto* above = new CHotFrame;
    above->m_rect = CRect(10, 10, 50, 50);
    a.Add(below);
    a.Add(above);
    // The point lies in both frames; the one added last is on top and wins.
    EXPECT_EQ(a.HitTest(20, 20), above);
    above->Enable(FALSE);
    EXPECT_EQ(a.HitTest(20, 20), below);
    below->Enable(FALSE);
    EXPECT_EQ(a.HitTest(20, 20), nullptr);
    above->Enable(TRUE);
    // The upper frame is enabled again and the lower one is still disabled, so the null result now
    // rests on the cleared visible bit alone.
    above->m_flags &= ~DWORD(kHotVisible);
    EXPECT_EQ(a.HitTest(20, 20), nullptr);
    // Controls that the hit test skips keep their place in the array.
    EXPECT_EQ(a.IndexOf(above), 1);
    EXPECT_TRUE(a.RemoveHotspot(above));
    EXPECT_EQ(a.GetSize(), 1);
    a.DeleteAll();
}

TEST(Label, WhiteMeansTheSkinColourAndTheSizeFollowsTheText)
{
    CHotLabel label;
    EXPECT_EQ(label.m_flags, 0x3u);
    Bytes rec;
    rec.rect(10, 10, 11, 11).i32(-1).u32(0x3);
    rec.font(-9, 0, 0, 0, 0, {0, 0, 0, 1, 4, 2, 0, 0}, u"Tahoma").u32(0x00FFFFFF).str(u"Frequency");
    LoadArchive la(rec.b);
    label.Serialize(la.ar);
    // The stored 0x00FFFFFF is not kept as white but becomes the marker for the skin's colour,
    // which is opaque black here.
    EXPECT_EQ(label.GetColour(), kSkinColour);
    EXPECT_EQ(label.GetLabelInfo().m_argb, 0xFF000000u);
    EXPECT_GT(label.m_rect.Width(), 20);  // the text's extent, not the stored 1
    EXPECT_EQ(label.m_rect.left, 10);

    CHotLabel fixed;
    Bytes rec2;
    // Flag 0x4 is the only flag that differs from the first label, and it keeps the stored 1 x 1
    // rectangle instead of measuring the text.
    rec2.rect(10, 10, 11, 11).i32(-1).u32(0x7);
    rec2.font(-9, 0, 0, 0, 0, {0, 0, 0, 1, 4, 2, 0, 0}, u"Tahoma").u32(0x000000FF).str(u"Frequency");
    LoadArchive lb(rec2.b);
    fixed.Serialize(lb.ar);
    EXPECT_EQ(fixed.m_rect, CRect(10, 10, 11, 11));
    // The stored colour has red in its low byte; the drawing colour has it above green and blue,
    // with full alpha, so 0x000000FF becomes 0xFFFF0000.
    EXPECT_EQ(fixed.GetLabelInfo().m_argb, 0xFFFF0000u);
}

TEST(TextBox, BackslashNBreaksTheLine)
{
    CHotText t;
    EXPECT_EQ(t.m_flags, 0x7u);
    t.m_text.text = u"one\\ntwo\\n";
    EXPECT_EQ(t.GetDisplayText(), CString(u"one\ntwo\n"));  // the drawing test shows the two lines
    t.m_text.text = u"a\\\\nb";
    EXPECT_EQ(t.GetDisplayText(), CString(u"a\\\nb"));  // only the first backslash of "\\n" pairs with it
}

// The skin manager over the program's skins, with the setting in the test's own registry.
class SkinChoice : public ::testing::Test
{
protected:
    void SetUp() override { RegisterPraxiumResources(); }
    void TearDown() override
    {
        // Both the registry value and the manager outlive a test, so both are cleared here;
        // otherwise the next test would start with this one's skin.
        SetSkin(nullptr);
        FreeSkinManager();
    }
    // A null pointer deletes the setting, while an empty string is written as a value, so the two
    // cases can be tested apart.
    static void SetSkin(const char16_t* value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(win32::RegCreateKeyEx(HKEY_CURRENT_USER, CVISkinManager::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                        nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (value) {
            std::u16string v(value);
            // The size is in bytes and includes the terminating null, hence (length + 1) * 2.
            win32::RegSetValueEx(key, u"Skin", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                                 static_cast<DWORD>((v.size() + 1) * 2));
        } else {
            win32::RegDeleteValue(key, u"Skin");
        }
        win32::RegCloseKey(key);
    }
};

TEST_F(SkinChoice, TheSettingNamesTheSkinWithoutRegardToCase)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"blueflat", u"BLUEFLAT"}, {u"Yellow", u"YELLOW"}, {u"no such skin", u"BLUE"}, {nullptr, u"GRAY"}, {u"", u"GRAY"}};
    for (const auto& [value, skin] : cases) {
        SCOPED_TRACE(CString(skin).ToUtf8());
        SetSkin(value);
        // The setting must be written before this call, because the manager chooses its skin when
        // it is created. An unknown name leads to BLUE, a missing or empty one to GRAY.
        CreateSkinManager();
        EXPECT_EQ(GetSkinManager()->GetSkinName(), CString(skin));
    }
    // GRAY: six lamps, a grey panel and rounded buttons; GRAYFLAT: square ones
    SetSkin(nullptr);
    CreateSkinManager();
    EXPECT_EQ(GetSkinManager()->GetStatusStyleCount(), 6);
    EXPECT_EQ(GetSkinManager()->m_panelColour, 0x00B3B3B3u);
    EXPECT_EQ(GetSkinManager()->m_cornerRadius, 2);
    // ApplySkin changes the skin of the existing manager directly, without going through the
    // registry.
    GetSkinManager()->ApplySkin(u"grayflat");
    EXPECT_EQ(GetSkinManager()->m_cornerRadius, 0);
}

TEST_F(SkinChoice, LampsTakeTheSkinsStylesAndKeepTheirRectangle)
{
    CreateSkinManager();
    Bytes rec;
    rec.rect(30, 40, 51, 61).i32(3).u32(3).i32(4).u8(0);
    LoadArchive la(rec.b);
    CHotStatus lamp;
    lamp.Serialize(la.ar);
    EXPECT_EQ(lamp.GetStyle()->m_size, 14);  // small green
    EXPECT_EQ(lamp.GetStyle()->m_lit.surroundColour, 0xFF00FF00u);
    // The chosen style is 14 pixels in size, yet the stored 21 x 21 rectangle remains, and so it
    // does after SetStyle(0) below.
    EXPECT_EQ(lamp.m_rect, CRect(30, 40, 51, 61));
    EXPECT_EQ(lamp.m_flags & 0xFFFF0000u, 0x20000u);

    EXPECT_TRUE(lamp.SetState(1));
    EXPECT_FALSE(lamp.SetState(1));
    EXPECT_TRUE(lamp.Reset());
    EXPECT_FALSE(lamp.Reset());
    // With six styles the valid indexes are 0 to 5, so 6 is the first one refused.
    EXPECT_THROW(lamp.SetStyle(6), CInvalidArgException);
    lamp.SetStyle(0);
    EXPECT_EQ(lamp.m_rect, CRect(30, 40, 51, 61));
}

TEST_F(SkinChoice, WithoutLampStylesLampsStillLoad)
{
    FreeSkinManager();  // the defaults: no skin, no lamp styles
    ASSERT_EQ(GetSkinManager()->GetStatusStyleCount(), 0);
    CHotStatus lamp;
    EXPECT_EQ(lamp.m_rect.Width(), 21);
    Bytes rec;
    // Style 4 does not exist in a manager without styles; loading must fall back to the default
    // style instead of throwing.
    rec.rect(0, 0, 14, 14).i32(1).u32(3).i32(4).u8(0);
    LoadArchive la(rec.b);
    EXPECT_NO_THROW(lamp.Serialize(la.ar));
    EXPECT_EQ(lamp.GetStyle(), GetSkinManager()->GetDefaultStatusStyle());
    // a style of the lamp's own needs no skin at all
    Bytes own;
    // The byte 1 after the style index says that the lamp's own style follows. The eleventh of its
    // 13 numbers, 8, must arrive as the unlit surround colour, so a shifted read would show.
    own.rect(0, 0, 19, 19).i32(1).u32(3).i32(0).u8(1).u32s({19, 1, 1, 2, 3, 4, 5, 1, 6, 7, 8, 9, 10});
    LoadArchive lb(own.b);
    CHotStatus ownLamp;
    ownLamp.Serialize(lb.ar);
    EXPECT_TRUE(ownLamp.HasOwnStyle());
    EXPECT_EQ(ownLamp.GetStyle()->m_unlit.surroundColour, 8u);
}

}  // namespace

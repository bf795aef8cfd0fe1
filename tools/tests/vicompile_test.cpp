// The source forms of layouts and skins and what the compiler makes of them.
#include "tools/vicompile/source.h"
#include "instruments/interactiverecords.h"
#include "instruments/tests/bytes.h"

#include <gtest/gtest.h>

namespace {

// Compares the compiled stream with one built by hand, so a change in field order, width or
// default shows up here. The source also carries a whole-line comment, one after a value, indented
// properties and a blank line, none of which may reach the output.
TEST(ViCompile, LayoutBytesAsTheReaderExpectsThem)
{
    const std::string source = R"(# a small face
title "Gen"   # the caption
size 200 120
masks 0x4 0 1

label
  rect 10 10 60 22
  text "Frequency"
  font "Arial" height -12 weight 700
  colour 0x000000FF
seg7
  rect 10 30 136 85
  id 300
  digits 3
custom
  rect 1 2 3 4
  kind 100
  param 7
)";
    Bytes want;
    // The masks line gives three values and ten words are stored: the other seven are filled with
    // zeros. Size and title come after the masks, though the source names them first.
    want.u32(1).u32s({4, 0, 1, 0, 0, 0, 0, 0, 0, 0}).i32(200).i32(120).str(u"Gen");
    // The label has neither an id nor a flags line, so -1 and 3 are the defaults expected after
    // the rect.
    want.u32(32809).rect(10, 10, 60, 22).i32(-1).u32(3);
    // The record's order counts, not the source's: text is written before font and colour above,
    // but stored last. Font fields left unnamed get defaults, among them the 1, 4 and 2 in the
    // byte group, which the skin source below spells out as charset, out and clip.
    want.font(-12, 0, 0, 0, 700, {0, 0, 0, 1, 4, 2, 0, 0}, u"Arial").u32(0xFF).str(u"Frequency");
    want.u32(32814).rect(10, 30, 136, 85).i32(300).u32(3).i32(3);
    // A custom record has no id or flag word; kind and param follow the rect directly.
    want.u32(32850).rect(1, 2, 3, 4).u32(100).u32(7);
    // The end record is a bare type number. The loading tests below expect the reader to stop on
    // it with LayoutStop::EndRecord.
    want.u32(32808);
    EXPECT_EQ(vic::CompileLayout(source), want.b);
}

// Two escapes are decoded in a quoted string, the quote and the doubled backslash. A backslash
// followed by n stays two characters, so the control's text must still hold both after parsing.
TEST(ViCompile, StringsKeepBackslashN)
{
    const std::string source = "title \"a \\\"b\\\" c\\\\d\"\nsize 1 1\ntextbox\n rect 0 0 1 1\n text \"one\\ntwo\"\n";
    LayoutDocument doc;
    vic::ParseLayout(source, doc);
    EXPECT_EQ(doc.title, CString(u"a \"b\" c\\d"));
    // at() throws if the parser produced no record, so the cast never works on a missing element.
    auto& text = static_cast<CTextRecord&>(*doc.records.at(0).control);
    EXPECT_EQ(text.m_text.text, CString(u"one\\ntwo"));
}

// Each source has one mistake and must be refused with the right line and a telling message.
TEST(ViCompile, SourceErrorsNameTheLine)
{
    struct Case
    {
        const char* name;
        std::string source;
        int line;
        // Only a fragment that the message must contain, so the rest of the wording can change
        // freely.
        const char* words;
    };
    const std::string head = "title \"T\"\nsize 10 10\n";
    const std::vector<Case> cases = {
        {"unknown key", head + "colour 3\n", 3, "unknown key"},
        {"property of another control", head + "seg7\n rect 0 0 1 1\n text \"x\"\n", 5, "not a property"},
        {"record without rect", head + "label\n text \"x\"\nlabel\n rect 0 0 1 1\n", 3, "no rect"},
        {"value out of range", head + "button\n rect 0 0 1 1\n notify 256\n", 5, "out of range"},
        {"power state beyond on", head + "powerbutton\n rect 0 0 1 1\n state 2\n", 5, "0 or 1"},
        {"strip of no frames", head + "bitmapknob\n rect 0 0 1 1\n frames 0\n", 3, "0 frames"},
        {"frame outside the strip", head + "bitmapknob\n rect 0 0 1 1\n frames 5\n index 5\n", 3, "outside"},
        {"tab neither enabled nor disabled", head + "tabcontrol\n rect 0 0 1 1\n tab \"A\" enabled 2\n", 5, "0 or 1"},
        {"indicator short of values", head + "powerbutton\n rect 0 0 1 1\n indicator 1 2 3\n", 5, "expects 34"},
        {"given twice", head + "seg7\n rect 0 0 1 1\n digits 3\n digits 4\n", 6, "twice"},
        {"open string", head + "label\n rect 0 0 1 1\n text \"x\n", 5, "closing quote"},
        {"face name too long", head + "label\n rect 0 0 1 1\n font \"" + std::string(32, 'a') + "\"\n", 5, "longer"},
        {"too many values", head + "seg7\n rect 0 0 1 1 5\n", 4, "expects 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            vic::CompileLayout(c.source);
            // Non-fatal, so the remaining cases still run.
            ADD_FAILURE() << "compiled";
        } catch (const vic::SourceError& e) {
            EXPECT_EQ(e.GetLine(), c.line);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(vic::CompileLayout("size 1 1\n"), vic::SourceError);  // no title
}

// Checks the compiled layout through the loader instead of byte by byte: what the source says must
// be found in the loaded records, at the index given by their order in the source.
TEST(ViCompile, OperatedControlsReadBackAsWritten)
{
    const std::string source = R"(title "T"
size 100 100
powerbutton
  rect 0 0 36 36
  style 1
  state 1
  indicator 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34
check
  rect 0 40 24 62
  state 1
radio
  rect 30 40 54 62
hyperlink
  rect 0 70 50 84
  font "Arial" height -12
  text "Help"
knob
  rect 0 0 100 100
bitmapknob
  rect 60 0 92 32
  image 5203
  frames 10
  index 9
menu
  rect 0 0 74 21
  menuid 6100
tabcontrol
  rect 0 80 100 100
  tab "A"
  tab "B" value 7 enabled 0
)";
    const std::vector<BYTE> bytes = vic::CompileLayout(source);
    // CMemFile wants a writable pointer, but the archive only loads from it. The vector has to
    // outlive both.
    CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    LayoutDocument doc;
    ASSERT_EQ(LoadLayoutDocument(ar, doc), LayoutStop::EndRecord);
    // Fatal on a mismatch, since the fixed indexes 0 to 7 below rely on it.
    ASSERT_EQ(doc.records.size(), 8u);
    auto* power = dynamic_cast<CPowerButtonRecord*>(doc.records[0].control.get());
    ASSERT_NE(power, nullptr);
    // The source never sets this flag. It follows from the indicator line, and without it the
    // indicator would not be stored.
    EXPECT_TRUE(power->m_flags & kHotOwnIndicator);
    ASSERT_NE(power->m_indicator, nullptr);
    // The source numbers the values 1 to 34, so the last field holding 34 shows that no value was
    // skipped or shifted.
    EXPECT_EQ(power->m_indicator->roundAlternate.offsetY, 34);
    EXPECT_EQ(dynamic_cast<CToggleRecord*>(doc.records[1].control.get())->m_toggle.state, 1);
    auto* link = dynamic_cast<CHyperlinkRecord*>(doc.records[3].control.get());
    EXPECT_EQ(link->m_link.text, CString(u"Help"));
    EXPECT_EQ(link->m_link.font.lfHeight, -12);
    auto* knob = dynamic_cast<CBitmapKnobRecord*>(doc.records[5].control.get());
    EXPECT_EQ(knob->m_knob.bitmapId, 5203u);
    EXPECT_EQ(knob->m_knob.frame, 9u);
    EXPECT_EQ(dynamic_cast<CMenuRecord*>(doc.records[6].control.get())->m_menu.menuId, 6100u);
    auto* tabs = dynamic_cast<CTabControlRecord*>(doc.records[7].control.get());
    ASSERT_EQ(tabs->m_tabs.GetSize(), 2);
    // Tab B overrides both defaults; a tab without these fields, like A, gets value -1 and enabled
    // 1.
    EXPECT_EQ(tabs->m_tabs[1]->m_value, 7);
    EXPECT_EQ(tabs->m_tabs[1]->m_enabled, 0);
}

TEST(ViCompile, LampsTakeAFlagsLineAndKeepTheirOwnHighBits)
{
    // a hidden lamp of the skin's style 4, a hidden lamp with a style of its own
    const std::string source = R"(title "L"
size 50 30
lamp
  rect 2 2 16 16
  id 4000
  flags 0x2
  style 4
lamp
  rect 20 2 41 23
  flags 0x20006
  ownstyle 21 1 0xFFFF0000 0xFFFFFFFF 0xFF0000FF 5 5 2 0xFF000000 0xFF1717FF 0xFF000059 7 7
)";
    // Without a masks line all ten mask words are zero.
    Bytes want;
    want.u32(1).u32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).i32(50).i32(30).str(u"L");
    // the stored flag word keeps the lamp's 0x20000; the style index, then the own-style byte
    want.u32(32811).rect(2, 2, 16, 16).i32(4000).u32(0x20002).i32(4).u8(0);
    // own-style byte 1: the 13 DWORDs of the style follow, bare
    want.u32(32811).rect(20, 2, 41, 23).i32(0).u32(0x20006).i32(0).u8(1);
    // No class tag precedes these words, unlike the lamp styles of a skin, which are stored as
    // archive objects.
    want.u32s({21, 1, 0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 5, 5, 2, 0xFF000000, 0xFF1717FF, 0xFF000059, 7, 7});
    want.u32(32808);
    const std::vector<BYTE> bytes = vic::CompileLayout(source);
    EXPECT_EQ(bytes, want.b);

    CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    LayoutDocument doc;
    ASSERT_EQ(LoadLayoutDocument(ar, doc), LayoutStop::EndRecord);
    ASSERT_EQ(doc.records.size(), 2u);
    auto* hidden = dynamic_cast<CStatusRecord*>(doc.records[0].control.get());
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->m_flags & kHotVisible, 0u);
    EXPECT_EQ(hidden->m_status.styleIndex, 4);
    EXPECT_EQ(hidden->m_ownStyle, nullptr);
    auto* own = dynamic_cast<CStatusRecord*>(doc.records[1].control.get());
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->m_ownStyle, nullptr);
    EXPECT_EQ(own->m_ownStyle->m_size, 21);
    // The eleventh of the 13 values: the size comes first, then six for the lit look and six for
    // the unlit one, whose fourth is this colour.
    EXPECT_EQ(own->m_ownStyle->m_unlit.surroundColour, 0xFF000059u);

    // a high half other than the control's own cannot survive loading
    try {
        vic::CompileLayout("title \"T\"\nsize 10 10\nlamp\n rect 0 0 1 1\n flags 0x10002\n");
        ADD_FAILURE() << "compiled";
    } catch (const vic::SourceError& e) {
        EXPECT_EQ(e.GetLine(), 5);
        EXPECT_NE(std::string(e.what()).find("low 16 bits"), std::string::npos) << e.what();
    }
}

// A complete skin, shared by the two tests below; the second one breaks it by removing a line and
// by adding one. The lamp line may repeat, and each one adds a style.
const char* kSkin = R"(
gditext 1
smoothing 2
compositing 2
texthint 0
panel 0x00B3B3B3
defaulttext 0xFF000000
font "Courier New" height -11 width 0 escapement 0 orientation 0 weight 700 italic 0 underline 0 strikeout 0 charset 1 out 4 clip 2 quality 0 pitch 0
buttons 0xFFC0C0C0 0xFF808080 0xFF000000 0xFF808080 0xFFFFFFFF 0xFFA0A0A4 0xFF969696 0xFF808080 0xFFFFFBF0 0xFF000000
corner 2
angle 70
radio 10
radio.checked 1 0x64008000 0xFFFFFBF0 0xFF00FF00 3 3
radio.unchecked 1 0xFF000000 0xFF32CD32 0xFF005500 4 4
check 12
check.checked 1 0x4E00008B 0xFFD4FF7F 0xFF00FF00 2 2
check.unchecked 1 0x4F00008B 0xFF32CD32 0xFF005500 4 4
power 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33
arrows 0xFF757D95 0xFFFFFFFF
lamp 21 1 0xFF800000 0xFFFFFFFF 0xFFFF0000 9 9 1 0xFF000000 0xFFFF1717 0xFF590000 7 7
lamp 21 1 0xFE008000 0xFFFFFFFF 0xFF00D700 9 9 1 0xFF000000 0xFF00E100 0xFF005500 7 7
dotmatrix 0x000000 0x00FFFFFF 0x00494949
)";

TEST(ViCompile, SkinBytesInRecordOrder)
{
    Bytes want;
    // The first word is 1 and has no line in the source. The gditext value takes a single byte,
    // the ones after it four each.
    want.u32(1).u8(1).u32(2).u32(2).u32(0).u32(0x00B3B3B3).u32(0xFF000000);
    want.font(-11, 0, 0, 0, 700, {0, 0, 0, 1, 4, 2, 0, 0}, u"Courier New");
    want.u32s({0xFFC0C0C0, 0xFF808080, 0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFFA0A0A4, 0xFF969696, 0xFF808080, 0xFFFFFBF0,
               0xFF000000});
    want.u32(2).u32(70).u32(10);
    want.u32s({1, 0x64008000, 0xFFFFFBF0, 0xFF00FF00, 3, 3, 1, 0xFF000000, 0xFF32CD32, 0xFF005500, 4, 4});
    want.u32(12);
    want.u32s({1, 0x4E00008B, 0xFFD4FF7F, 0xFF00FF00, 2, 2, 1, 0x4F00008B, 0xFF32CD32, 0xFF005500, 4, 4});
    for (uint32_t i = 0; i < 34; ++i) want.u32(i);
    want.u32(0xFF757D95).u32(0xFFFFFFFF);
    // The lamp list in MFC's object format: a 16-bit count, then for the first object the
    // new-class tag 0xFFFF, schema 1 and the length of the class name, whose 14 characters follow
    // without a terminator.
    want.u16(2).u16(0xFFFF).u16(1).u16(14);
    for (char c : std::string("CHotStatusInfo")) want.u8(static_cast<unsigned char>(c));
    want.u32s({21, 1, 0xFF800000, 0xFFFFFFFF, 0xFFFF0000, 9, 9, 1, 0xFF000000, 0xFFFF1717, 0xFF590000, 7, 7});
    // The class is already known to the archive, so the second lamp refers to it by index 1 with
    // the high bit set, and the name is not repeated.
    want.u16(0x8001).u32s({21, 1, 0xFE008000, 0xFFFFFFFF, 0xFF00D700, 9, 9, 1, 0xFF000000, 0xFF00E100, 0xFF005500, 7, 7});
    want.u32(0).u32(0x00FFFFFF).u32(0x00494949);
    EXPECT_EQ(vic::CompileSkin(kSkin), want.b);
}

TEST(ViCompile, SkinNeedsEveryField)
{
    std::string s = kSkin;
    // Cuts from the start of the arrows line up to the first lamp line, newline included, so just
    // that one field is missing.
    s.erase(s.find("arrows"), s.find("lamp") - s.find("arrows"));
    try {
        vic::CompileSkin(s);
        ADD_FAILURE() << "compiled";
    } catch (const vic::SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("arrows"), std::string::npos);
    }
    // The skin already has a corner line, and a second one must be refused, not override the
    // first.
    EXPECT_THROW(vic::CompileSkin(std::string(kSkin) + "corner 3\n"), vic::SourceError);
}

}  // namespace

// The layout reader, the control records, the lamp style and the skin record, against bytes
// written by hand.
#include "instruments/controlrecords.h"
#include "instruments/layoutreader.h"
#include "instruments/viskin.h"
#include "instruments/tests/bytes.h"

#include <gtest/gtest.h>

namespace {

// The layout's header up to the first record.
Bytes LayoutHead(int w, int h, const std::u16string& title)
{
    Bytes b;
    // Version 1, then ten masks, then the size and the title. The first and the last mask are not
    // zero, so a reader that takes too few or too many of them is noticed.
    b.u32(1).u32s({0x3, 0, 0, 0, 0, 0, 0, 0, 0, 0x80000000}).i32(w).i32(h).str(title);
    return b;
}

// The record begins with its type code, which a control's Serialize does not read. A test that
// loads one record by itself has to take the code off the archive first.
Bytes LabelRecord(int l, int t, const std::u16string& text, uint32_t colour = 0xFFFFFFFF)
{
    Bytes b;
    b.u32(32809).rect(l, t, l + 50, t + 12).i32(-1).u32(0x2);
    b.font(-9, 0, 0, 0, 0, {0, 0, 0, 1, 4, 2, 0, 0}, u"Tahoma").u32(colour).str(text);
    return b;
}

// The digit count comes last. The flags have bit 16 set beside bit 0, which the flag test below
// relies on.
Bytes Seg7Record(int digits)
{
    Bytes b;
    b.u32(32814).rect(5, 5, 131, 60).i32(12).u32(0x10001).i32(digits);
    return b;
}

// Turns each call from the reader into a line of text, so that a test can compare content and
// order in one step.
struct Recorder : ILayoutReaderSink
{
    std::vector<std::string> events;
    std::vector<std::unique_ptr<CControlRecord>> controls;
    bool refuseCustom = false;

    void OnLayoutSize(LONG w, LONG h) override { events.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); }
    void OnLayoutTitle(const CString& t) override { events.push_back("title " + t.ToUtf8()); }
    void OnCustomElement(DWORD kind, DWORD param, const RECT& r) override
    {
        events.push_back("custom " + std::to_string(kind) + "/" + std::to_string(param) + " at " + std::to_string(r.left));
    }
    bool OnControlRecord(DWORD type, CArchive& ar) override
    {
        auto c = CreateControlRecord(type);
        // False tells the reader that the type has no record class. It cannot go on from there,
        // since a record does not store its length.
        if (!c) return false;
        // Kept before it is read: when Serialize throws, the half-read record is already in
        // controls but has no event.
        controls.push_back(std::move(c));
        controls.back()->Serialize(ar);
        events.push_back("control " + std::to_string(type));
        return true;
    }
    void OnLayoutEnd() override { events.push_back("end"); }
};

struct LayoutCase
{
    const char* name;
    Bytes body;  // after the head
    LayoutStop stop;
    std::vector<std::string> tail;  // events after size and title
};

// The two unknown types end the reading at once: label b after 32815 gives no event, and neither
// does the end record behind it. In the custom case, "100/3 at 7" is the kind, the parameter and
// the left edge of the rectangle.
TEST(LayoutReader, ReadsRecordsUntilTheEndOrAnUnknownType)
{
    const std::vector<LayoutCase> cases = {
        {"empty", Bytes().u32(32808), LayoutStop::EndRecord, {"end"}},
        {"label and display",
         Bytes().append(LabelRecord(10, 20, u"Volt")).append(Seg7Record(4)).u32(32808),
         LayoutStop::EndRecord,
         {"control 32809", "control 32814", "end"}},
        {"custom element",
         Bytes().u32(32850).rect(7, 8, 90, 40).u32(100).u32(3).append(LabelRecord(0, 0, u"x")).u32(32808),
         LayoutStop::EndRecord,
         {"custom 100/3 at 7", "control 32809", "end"}},
        {"type without class",
         Bytes().append(LabelRecord(0, 0, u"a")).u32(32815).append(LabelRecord(0, 20, u"b")).u32(32808),
         LayoutStop::UnknownType,
         {"control 32809"}},
        {"code outside the table", Bytes().append(Seg7Record(3)).u32(40000).u32(32808), LayoutStop::UnknownType, {"control 32814"}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes all = LayoutHead(300, 200, u"Meter");
        all.append(c.body);
        LoadArchive la(all.b);
        DWORD version;
        LayoutMasks masks;
        // Reads as far as the masks; the size and the title are left for ReadLayoutBody, which
        // reports them as the first two events.
        ReadLayoutPrefix(la.ar, version, masks);
        EXPECT_EQ(masks[0], 0x3u);
        EXPECT_EQ(masks[9], 0x80000000u);
        Recorder rec;
        EXPECT_EQ(ReadLayoutBody(la.ar, rec), c.stop);
        // These two lines come from the shared head, so the table lists just what follows them.
        std::vector<std::string> expected = {"size 300x200", "title Meter"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(rec.events, expected);
    }
}

TEST(LayoutReader, TruncatedRecordsRaiseEndOfFileAndKeepWhatWasRead)
{
    // A whole label stands first in each case, so there is something to keep when the record after
    // it breaks off.
    Bytes label = LabelRecord(1, 2, u"ok");
    // Each body stops at a different place. In the last one the string's prefix (0xFF, 0xFFFE, 20)
    // announces 20 UTF-16 characters and one follows.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"short custom rectangle", Bytes().append(label).u32(32850).u32(1).u32(2).u32(3)},
        {"short control rectangle", Bytes().append(label).u32(32814).u32(1).u32(2)},
        {"control without its own fields", Bytes().append(label).u32(32814).rect(0, 0, 1, 1).i32(0).u32(1)},
        {"no end record", Bytes().append(label)},
        {"cut inside a string", Bytes().append(label).u32(32809).rect(0, 0, 1, 1).i32(0).u32(1).font(-9, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, u"Tahoma").u32(0).u8(0xFF).u16(0xFFFE).u8(20).u16('a')},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        Bytes all = LayoutHead(10, 10, u"T");
        all.append(body);
        LoadArchive la(all.b);
        DWORD version;
        LayoutMasks masks;
        ReadLayoutPrefix(la.ar, version, masks);
        Recorder rec;
        try {
            ReadLayoutBody(la.ar, rec);
            // Reached only when the reader took the cut layout without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
        // At least one, not exactly one: Recorder stores a control before reading it, so a control
        // that broke off is there too.
        ASSERT_GE(rec.controls.size(), 1u);
        EXPECT_EQ(rec.controls[0]->GetType(), DWORD(kHotLabel));
    }
}

TEST(LayoutReader, ShortHeaderRaisesEndOfFile)
{
    Bytes b;
    // Three masks where the prefix has ten, so the data ends in the fourth.
    b.u32(1).u32s({0, 0, 0});
    LoadArchive la(b.b);
    DWORD version;
    LayoutMasks masks;
    EXPECT_THROW(ReadLayoutPrefix(la.ar, version, masks), CArchiveException);
}

TEST(ControlRecords, OnlyTheLowSixteenFlagBitsAreTaken)
{
    Bytes b = Seg7Record(3);  // flags stored as 0x10001
    LoadArchive la(b.b);
    DWORD type;
    // Serialize begins at the rectangle, so the type is read here and also chooses the class.
    la.ar >> type;
    auto seg = CreateControlRecord(type);
    ASSERT_TRUE(seg);
    seg->Serialize(la.ar);
    EXPECT_EQ(seg->m_flags, 0x1u);  // the display's own static bit is among the low bits
    EXPECT_EQ(seg->m_id, 12);

    Bytes up;
    // No type code in front this time, as the class is named directly below. Of the stored flags
    // 0xFFFF0009 just 0x0009 is taken; together with 0x80010000 from the constructor that makes
    // 0x80010009.
    up.rect(0, 0, 16, 30).i32(400).u32(0xFFFF0009).u32(1).u8(0).str(u"").u8(1).u16(500).u16(10).u16(100);
    LoadArchive lb(up.b);
    auto ud = CreateControlRecord(kHotUpDown);
    ud->Serialize(lb.ar);
    EXPECT_EQ(ud->m_flags, 0x80010009u);  // mouse-move and the button's 0x10000 stay from the constructor
}

TEST(ControlRecords, EachRecordWritesItsFieldsInOrder)
{
    // The record is made and not loaded, so fields that are not set here show the constructor's
    // values in the bytes.
    auto tool = CreateControlRecord(kHotToolButton);
    tool->m_rect = {10, 20, 36, 46};
    tool->m_id = 77;
    static_cast<CToolButtonRecord&>(*tool).m_button.text = u"Go";
    static_cast<CToolButtonRecord&>(*tool).m_tool.imageIndex = 3;
    Bytes want;
    // The order is the common part (rectangle, id, flags), the button's part, then the tool's own
    // two values, with the image index 3 last. Serialize does not write the type code.
    want.rect(10, 20, 36, 46).i32(77).u32(0x10001).u32(9).u8(0).str(u"Go").u8(1).u16(500).u16(10).u16(100).u32(5135).u32(3);
    EXPECT_EQ(StoreToBytes([&](CArchive& ar) { tool->Serialize(ar); }), want.b);

    auto text = CreateControlRecord(kHotText);
    // Nothing is set on this one, so the expected bytes are wholly the defaults of a text control.
    Bytes wantText;
    wantText.rect(0, 0, 0, 0).i32(-1).u32(0x7);
    wantText.u32(3).u32(10).u32(5).u32(6).u32(2).u32(2).u32(0x00FFFFFF).u32(0).u32(0x00C0C0C0);
    wantText.font(-24, 0, 0, 0, 0, {0, 0, 0, 1, 4, 2, 0, 0}, u"Arial").u32(0xFFFFFFFF).u32(0xFF000000).str(u"").u32(1);
    EXPECT_EQ(StoreToBytes([&](CArchive& ar) { text->Serialize(ar); }), wantText.b);
}

TEST(ControlRecords, LabelWhiteMeansTheSkinColour)
{
    // 0x00FFFFFF is plain white, unlike the helper's default colour 0xFFFFFFFF.
    Bytes b = LabelRecord(3, 4, u"Hz", 0x00FFFFFF);
    LoadArchive la(b.b);
    DWORD type;
    la.ar >> type;
    auto rec = CreateControlRecord(type);
    rec->Serialize(la.ar);
    auto& label = static_cast<CLabelRecord&>(*rec);
    EXPECT_EQ(label.m_label.colour, kSkinColour);
    EXPECT_EQ(label.m_label.text, CString(u"Hz"));
    EXPECT_EQ(label.m_label.font.GetFaceName(), CString(u"Tahoma"));
    // stored again it says -1, not white
    std::vector<BYTE> out = StoreToBytes([&](CArchive& ar) { rec->Serialize(ar); });
    Bytes tail;
    tail.u32(0xFFFFFFFF).str(u"Hz");
    // Guards the subtraction from the end in the next check.
    ASSERT_GE(out.size(), tail.size());
    // Colour and text are the last fields of a label, so comparing the end of the output is
    // enough.
    EXPECT_TRUE(std::equal(tail.b.begin(), tail.b.end(), out.end() - static_cast<long>(tail.size())));
}

TEST(ControlRecords, LongFaceNamesAreCutToTheBuffer)
{
    // The name buffer has room for 32 characters with the closing zero: of the 40 given, 31 stay
    // and index 31 holds the zero.
    const std::u16string longFace(40, u'F');
    Bytes b;
    b.font(-9, 0, 0, 0, 0, {0, 0, 0, 1, 4, 2, 0, 0}, longFace);
    LoadArchive la(b.b);
    FontRecord f;
    SerializeFont(la.ar, f);
    EXPECT_EQ(f.GetFaceName(), CString(std::u16string(31, u'F')));
    EXPECT_EQ(f.lfFaceName[31], u'\0');
}

TEST(ControlRecords, OwnLampStyleFollowsTheFlag)
{
    Bytes b;
    // The last byte, 1, announces that a style of thirteen values follows.
    b.rect(0, 0, 21, 21).i32(5).u32(3).i32(2).u8(1);
    b.u32s({19, 1, 0xFF800000, 0xFFFFFFFF, 0xFFFF0000, 9, 9, 1, 0xFF000000, 0xFFFF1717, 0xFF590000, 7, 7});
    LoadArchive la(b.b);
    auto rec = CreateControlRecord(kHotStatus);
    rec->Serialize(la.ar);
    auto& lamp = static_cast<CStatusRecord&>(*rec);
    ASSERT_TRUE(lamp.m_ownStyle);
    EXPECT_EQ(lamp.m_ownStyle->m_size, 19);
    // The eleventh of the thirteen values: the size, six values for the lit look, then pen width,
    // pen colour, centre colour and this one for the unlit look.
    EXPECT_EQ(lamp.m_ownStyle->m_unlit.surroundColour, 0xFF590000u);
    // An empty buffer shows that the style was read to its last value and no further.
    EXPECT_TRUE(la.ar.IsBufferEmpty());
}

TEST(LampStyle, BareRecordIsThirteenValues)
{
    CHotStatusInfo s;
    Bytes want;
    // The size, six values for the lit look and six for the unlit one: 13 values of 4 bytes make
    // the 52 checked below.
    want.u32s({21, 1, 0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 5, 5, 2, 0xFF000000, 0xFF1717FF, 0xFF000059, 7, 7});
    std::vector<BYTE> got = StoreToBytes([&](CArchive& ar) { s.Serialize(ar); });
    EXPECT_EQ(got.size(), 52u);
    EXPECT_EQ(got, want.b);
}

TEST(LampStyle, GeometryOfTheDefaultStyle)
{
    CHotStatusInfo s;
    const RECT r{0, 0, 21, 21};
    // The lit look has a pen of 1, so the circle starts at 1 and is 21 - 2 = 19 wide. The unlit
    // pen of 2 gives 2 and 21 - 4 = 17. The last two numbers are the offsets stored in the style.
    EXPECT_EQ(s.GetGeometry(r, 1), (CHotStatusInfo::Geometry{1, 1, 19, 19, 5, 5}));
    EXPECT_EQ(s.GetGeometry(r, 0), (CHotStatusInfo::Geometry{2, 2, 17, 17, 7, 7}));
}

// A skin record with the given lamp records (each 13 values) written by hand.
Bytes SkinBytes(const std::vector<std::vector<uint32_t>>& lamps)
{
    Bytes b;
    b.u32(1).u8(1).u32(2).u32(2).u32(0).u32(0x00B3B3B3).u32(0xFF000000);
    b.font(-11, 0, 0, 0, 700, {0, 0, 0, 1, 4, 2, 0, 0}, u"Courier New");
    b.u32s({0xFFC0C0C0, 0xFF808080, 0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFFA0A0A4, 0xFF969696, 0xFF808080, 0xFFFFFBF0,
            0xFF000000});
    b.u32(2).u32(70).u32(10);
    b.u32s({1, 0x64008000, 0xFFFFFBF0, 0xFF00FF00, 3, 3, 1, 0xFF000000, 0xFF32CD32, 0xFF005500, 4, 4});
    b.u32(12);
    b.u32s({1, 0x4E00008B, 0xFFD4FF7F, 0xFF00FF00, 2, 2, 1, 0x4F00008B, 0xFF32CD32, 0xFF005500, 4, 4});
    // The 34 power button values count up from 0, so a value tells its own place: rectWidth must
    // read 0 as the first, roundAlternate.offsetY 33 as the last.
    for (int i = 0; i < 34; ++i) b.u32(static_cast<uint32_t>(i));
    b.u32(0xFF757D95).u32(0xFFFFFFFF);
    b.u16(static_cast<unsigned>(lamps.size()));
    for (size_t i = 0; i < lamps.size(); ++i) {
        // The archive's object format names a class just once: the tag 0xFFFF, the schema number,
        // then the length of the name and its characters.
        if (i == 0) {
            const std::string name = "CHotStatusInfo";
            b.u16(0xFFFF).u16(1).u16(static_cast<unsigned>(name.size()));
            for (char c : name) b.u8(static_cast<unsigned char>(c));
        } else {
            // Later objects refer back to that class: 0x8000 marks a class reference and 1 is its
            // index, as it was the first entry of the archive's table.
            b.u16(0x8001);
        }
        for (uint32_t v : lamps[i]) b.u32(v);
    }
    // These three values, 12 bytes, follow the lamps; the test with the cut record counts on that
    // length.
    b.u32(0).u32(0x00FFFFFF).u32(0x00494949);
    return b;
}

// Thirteen values in the order of a lamp style. The pen colours of the two differ, which lets the
// tests tell which lamp stands at which index.
const std::vector<uint32_t> kRed{21, 1, 0xFF800000, 0xFFFFFFFF, 0xFFFF0000, 9, 9, 1, 0xFF000000, 0xFFFF1717, 0xFF590000, 7, 7};
const std::vector<uint32_t> kGreen{21, 1, 0xFE008000, 0xFFFFFFFF, 0xFF00D700, 9, 9, 1, 0xFF000000, 0xFF00E100, 0xFF005500, 7, 7};

TEST(SkinRecord, ReadsEveryFieldAndTheLampObjects)
{
    Bytes b = SkinBytes({kRed, kGreen});
    LoadArchive la(b.b);
    CVISkin skin;
    skin.Serialize(la.ar);
    EXPECT_TRUE(la.ar.IsBufferEmpty());
    EXPECT_TRUE(skin.m_gdiText);
    EXPECT_EQ(skin.m_panelColour, 0x00B3B3B3u);
    EXPECT_EQ(skin.m_textFont.GetFaceName(), CString(u"Courier New"));
    EXPECT_EQ(skin.m_textFont.lfWeight, 700);
    EXPECT_EQ(skin.m_buttonColours[CVISkin::kHoverGlow], 0xFFFFFBF0u);
    EXPECT_EQ(skin.m_cornerRadius, 2);
    EXPECT_EQ(skin.m_gradientAngle, 70);
    EXPECT_EQ(skin.m_radioChecked.penColour, 0x64008000u);
    EXPECT_EQ(skin.m_checkUnchecked.penColour, 0x4F00008Bu);
    EXPECT_EQ(skin.m_power.rectWidth, 0);
    EXPECT_EQ(skin.m_power.roundAlternate.offsetY, 33);
    EXPECT_EQ(skin.m_arrowOutline, 0xFF757D95u);
    ASSERT_EQ(skin.GetStatusStyleCount(), 2);
    EXPECT_EQ(skin.GetStatusStyle(1)->m_lit.penColour, 0xFE008000u);
    // With styles loaded, the default is the first of them.
    EXPECT_EQ(skin.GetDefaultStatusStyle(), skin.GetStatusStyle(0));
    EXPECT_EQ(skin.m_dotUnlit, 0x00494949u);

    // written again it gives the same bytes
    EXPECT_EQ(StoreToBytes([&](CArchive& ar) { skin.Serialize(ar); }), b.b);
}

TEST(SkinRecord, ALoadReplacesTheStylesAndAFailureKeepsWhatWasRead)
{
    CVISkin skin;
    {
        // Fills the skin with two styles first, so the second load has something to replace.
        Bytes b = SkinBytes({kRed, kGreen});
        LoadArchive la(b.b);
        skin.Serialize(la.ar);
    }
    Bytes cut = SkinBytes({kGreen, kRed});
    // Takes off the 12 bytes after the lamps and 30 of the second lamp's 52. The 22 left are five
    // values and half of the sixth, while the first lamp is whole.
    cut.b.resize(cut.size() - 12 - 30);  // inside the second lamp
    LoadArchive la(cut.b);
    EXPECT_THROW(skin.Serialize(la.ar), CArchiveException);
    EXPECT_EQ(skin.m_panelColour, 0x00B3B3B3u);
    // One style: the two old ones are gone and the lamp that broke off was not added. Its pen
    // colour is green's, where the earlier load had red at index 0.
    ASSERT_EQ(skin.GetStatusStyleCount(), 1);
    EXPECT_EQ(skin.GetStatusStyle(0)->m_lit.penColour, 0xFE008000u);
}

TEST(SkinRecord, DefaultsBeforeASkinIsLoaded)
{
    CVISkin skin;
    EXPECT_EQ(skin.m_textFont.GetFaceName(), CString(u"Tahoma"));
    EXPECT_EQ(skin.m_textFont.lfHeight, -11);
    EXPECT_EQ(skin.m_textFont.lfWeight, 400);
    EXPECT_EQ(skin.m_buttonColours[CVISkin::kButtonText], 0xFF000000u);
    EXPECT_EQ(skin.m_power.roundWidth, 16);
    EXPECT_EQ(skin.m_power.roundOn.centreColour, 0xFFFFFBF0u);
    EXPECT_EQ(skin.GetStatusStyleCount(), 0);
    // Asking for a style by index throws when there are none, while GetDefaultStatusStyle below
    // still gives one of size 21.
    EXPECT_THROW(skin.GetStatusStyle(0), CInvalidArgException);
    // lamps still have a style to take
    ASSERT_NE(skin.GetDefaultStatusStyle(), nullptr);
    EXPECT_EQ(skin.GetDefaultStatusStyle()->m_size, 21);
}

}  // namespace

namespace {

// A lamp record with its own style, the lit look's pen width given.
Bytes OwnLamp(uint32_t flag, int32_t penWidth)
{
    Bytes b;
    b.u32(kHotStatus).rect(0, 0, 21, 21).i32(5).u32(3).i32(2).u8(static_cast<unsigned>(flag));
    // Without flag 1 the record ends at the flag byte and penWidth has no effect. The pen width is
    // the second value, straight after the size.
    if (flag == 1) b.u32s({19, static_cast<uint32_t>(penWidth), 0xFF800000, 0xFFFFFFFF, 0xFFFF0000, 9, 9, 1, 0xFF000000, 0xFFFF1717, 0xFF590000, 7, 7});
    return b;
}

// Reads a whole layout; the archive's cause, or -1 when it loaded.
int LoadCause(const Bytes& layout)
{
    LoadArchive la(layout.b);
    LayoutDocument doc;
    try {
        // The returned stop is not looked at, so -1 says only that no archive exception came. An
        // exception of another kind goes on to the caller and fails the test.
        LoadLayoutDocument(la.ar, doc);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

}  // namespace

TEST(LayoutLimits, StoredValuesBeyondWhatAFaceShowsAreRefused)
{
    // The cause tells a refused value from data that ran out, which would be endOfFile.
    constexpr int kFormat = CArchiveException::badSchema;
    struct Case {
        const char* name;
        Bytes layout;
        int cause;  // -1: loads
    };
    auto head = [](int w, int h) { return LayoutHead(w, h, u"t"); };
    auto withEnd = [](Bytes b) { return b.u32(kHotEnd); };
    Bytes hugeRect = head(100, 100);
    // Left and right are equal, so the width is 0 and looks harmless; the position itself has to
    // be checked.
    hugeRect.u32(32814).rect(0x7FFFFFFF, 5, 0x7FFFFFFF, 60).i32(12).u32(0x10001).i32(3);
    Bytes customRect = head(100, 100);
    customRect.u32(kHotCustom).rect(-20000, 0, 10, 10).u32(1).u32(2);
    Bytes hugeFont = head(100, 100);
    hugeFont.u32(32809).rect(0, 0, 50, 12).i32(-1).u32(0x2);
    // The height is -2^30; a negative height is an ordinary way to ask for a font, so the sign
    // alone is no reason to refuse it.
    hugeFont.font(-0x40000000, 0, 0, 0, 0, {0, 0, 0, 1, 4, 2, 0, 0}, u"Tahoma").u32(0).str(u"x");
    // Where a limit is named (kMaxFaceExtent, kMaxSeg7Digits), the value at the limit must load
    // and larger ones must be refused. For the lamp's pen, 256 still loads.
    Case cases[] = {
        {"face of the largest size", withEnd(head(kMaxFaceExtent, kMaxFaceExtent)), -1},
        {"face 0x7FFFFFFF wide", withEnd(head(0x7FFFFFFF, 10)), kFormat},
        {"face 20000 high", withEnd(head(10, 20000)), kFormat},
        {"face of negative width", withEnd(head(-1, 10)), kFormat},
        {"64 digits", withEnd(head(100, 100).append(Seg7Record(kMaxSeg7Digits))), -1},
        {"10 000 000 digits", withEnd(head(100, 100).append(Seg7Record(10000000))), kFormat},
        {"0x7FFFFFFF digits", withEnd(head(100, 100).append(Seg7Record(0x7FFFFFFF))), kFormat},
        {"negative digits", withEnd(head(100, 100).append(Seg7Record(-5))), kFormat},
        {"rectangle at the end of the range", withEnd(std::move(hugeRect)), kFormat},
        {"custom element far outside", withEnd(std::move(customRect)), kFormat},
        {"a lamp's pen of 1107296259", withEnd(head(100, 100).append(OwnLamp(1, 1107296259))), kFormat},
        {"a lamp's pen of 256", withEnd(head(100, 100).append(OwnLamp(1, 256))), -1},
        {"a font 2^30 high", withEnd(std::move(hugeFont)), kFormat},
    };
    for (Case& c : cases) EXPECT_EQ(LoadCause(c.layout), c.cause) << c.name;
}

TEST(ControlRecords, OnlyFlagOneBringsALampStyleOfItsOwn)
{
    // flag 2 and then one more value: the value is the next record's type, not a style
    for (uint32_t flag : {0u, 2u, 255u}) {
        Bytes layout = LayoutHead(100, 100, u"t");
        // The end code stands directly behind the flag byte. A reader that took flag 2 or 255 for
        // a style would swallow it as the lamp's size and then run out of data.
        layout.append(OwnLamp(flag, 0)).u32(kHotEnd);
        LoadArchive la(layout.b);
        LayoutDocument doc;
        EXPECT_EQ(LoadLayoutDocument(la.ar, doc), LayoutStop::EndRecord) << flag;
        // Fatal, because the next line takes the first record.
        ASSERT_EQ(doc.records.size(), 1u) << flag;
        EXPECT_FALSE(static_cast<CStatusRecord&>(*doc.records[0].control).m_ownStyle) << flag;
    }
}

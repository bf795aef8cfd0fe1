// The records of the operated controls against bytes written by hand.
#include "instruments/interactiverecords.h"
#include "instruments/tests/bytes.h"

#include <gtest/gtest.h>

namespace {


// Reads the bytes into a fresh record of the type; the archive must be used up.
std::unique_ptr<CControlRecord> Load(DWORD type, const Bytes& bytes)
{
    auto rec = CreateControlRecord(type);
    EXPECT_NE(rec, nullptr);
    // A failed EXPECT does not leave the function, so null is returned here before it is
    // dereferenced.
    if (!rec) return rec;
    LoadArchive la(bytes.b);
    rec->Serialize(la.ar);
    EXPECT_TRUE(la.ar.IsBufferEmpty());
    return rec;
}

// These fields take 24 bytes: four 32-bit rectangle edges, the id and the flags. Tests that build
// a record in memory set the same rectangle, so that its stored bytes can be compared with these.
Bytes Common(int id, uint32_t flags)
{
    Bytes b;
    b.rect(10, 20, 46, 56).i32(id).u32(flags);
    return b;
}

// The indicator record a power button starts with, in stored order.
Bytes DefaultIndicator()
{
    Bytes b;
    // The groups of 14, 14 and 6 values make the 34 that the power button test counts. The last
    // group repeats the final six values of the first.
    b.u32s({12, 18, 1, 0xFF800000, 0xFFFF0000, 0xFF000000, 3, 3, 1, 0xFF8B0000, 0xFFFFFBF0, 0xFFFF0000, 5, 7});
    b.u32s({16, 16, 1, 0xFF008000, 0xFF008080, 0xFF000000, 3, 3, 1, 0xFF008000, 0xFFFFFBF0, 0xFF00FF00, 5, 4});
    b.u32s({1, 0xFF8B0000, 0xFFFFFBF0, 0xFFFF0000, 5, 7});
    return b;
}

// One tab's own fields without the archive tag before it, which the callers add because it differs
// between the first tab and the later ones.
Bytes Tab(const std::u16string& caption, int32_t value, unsigned enabled)
{
    Bytes b;
    b.str(caption).i32(value).u8(enabled);
    return b;
}

// Flag 0x8000 alone decides whether the indicator is in the archive: 0x10005 ends after the two
// bytes, 0x18005 goes on with 136 more.
TEST(OperatedRecords, PowerButtonCarriesItsIndicatorOnlyUnderFlag8000)
{
    Bytes plain = Common(700, 0x10005);
    plain.u8(1).u8(1);
    auto rec = Load(kHotPowerButton, plain);
    auto* p = dynamic_cast<CPowerButtonRecord*>(rec.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_power.style, 1);
    EXPECT_EQ(p->m_power.state, 1);
    EXPECT_EQ(p->m_indicator, nullptr);
    EXPECT_EQ(Store(*p), plain.b);

    // 34 values follow the two bytes
    Bytes own = Common(701, 0x18005);
    own.u8(0).u8(0).append(DefaultIndicator());
    ASSERT_EQ(own.size(), 24u + 2 + 34 * 4);
    rec = Load(kHotPowerButton, own);
    p = dynamic_cast<CPowerButtonRecord*>(rec.get());
    ASSERT_NE(p->m_indicator, nullptr);
    EXPECT_EQ(*p->m_indicator, PowerIndicatorRecord{});
    EXPECT_EQ(Store(*p), own.b);

    // a record made under the flag without an indicator stores the defaults
    auto made = CreateControlRecord(kHotPowerButton);
    made->m_rect = RECT{10, 20, 46, 56};
    made->m_id = 701;
    // The indicator pointer is not set, yet 34 values must be written. Storing therefore has to
    // follow the flag and not the pointer, or a reader would run past the end.
    made->m_flags |= kHotOwnIndicator;
    EXPECT_EQ(Store(*made), own.b);
}

TEST(OperatedRecords, TogglesKnobsAndMenusInStoredOrder)
{
    struct Case
    {
        const char* name;
        DWORD type;
        Bytes bytes;
    };
    Bytes check = Common(1, 0x10001);
    check.u8(1);
    Bytes radio = Common(720, 0x10001);
    radio.u8(0);
    Bytes link = Common(730, 0x10001);
    // The font precedes the text. Both are also what a new link starts with, so these bytes serve
    // again for the check after the loop.
    link.u8(0).font(-9, 0, 0, 0, 0, {0, 0, 0, 1, 4, 2, 0, 0}, u"Tahoma").str(u"HYPERLINK");
    Bytes bitmapKnob = Common(750, 0x3);
    bitmapKnob.u32s({5203, 10, 7});
    Bytes menu = Common(761, 0x1);
    menu.u32(6100);
    // Nothing follows the 24 common bytes, so reading even one more field would run out of data.
    Bytes knob = Common(740, 0x40005);
    const std::vector<Case> cases = {
        {"check box", kHotCheck, check},         {"radio button", kHotRadio, radio},
        {"hyperlink", kHotHyperlink, link},      {"bitmap knob", kHotBitmapKnob, bitmapKnob},
        {"menu", kHotMenu, menu},                {"knob: the common fields only", kHotKnob, knob},
    };
    // Each record is read and written back, and the result must equal the input byte for byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = Load(c.type, c.bytes);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(Store(*rec), c.bytes.b);
    }

    // a new link's text and font; a new check box's id
    auto l = CreateControlRecord(kHotHyperlink);
    l->m_rect = RECT{10, 20, 46, 56};
    l->m_id = 730;
    EXPECT_EQ(Store(*l), link.b);
    EXPECT_EQ(CreateControlRecord(kHotCheck)->m_id, 1);
}

TEST(OperatedRecords, TabControlStoresVersionCountOneClassRecordThenReferences)
{
    Bytes want = Common(770, 0x80000005);
    // After version 1 and count 3 comes the archive's tag for a class not seen before: 0xFFFF,
    // schema 1, then the length 11 of the class name that follows.
    want.u32(1).u16(3).u16(0xFFFF).u16(1).u16(11);
    for (char c : std::string("CHotTabItem")) want.u8(static_cast<unsigned char>(c));
    // The class took index 1 in the archive, so later tabs carry 0x8001, the class bit 0x8000 with
    // that index. The first tab has no such tag because its class record stands directly before
    // it.
    want.append(Tab(u"A", -1, 1)).u16(0x8001).append(Tab(u"B", -1, 1)).u16(0x8001).append(Tab(u"C", 5, 0));

    auto rec = CreateControlRecord(kHotTabControl);
    auto* t = dynamic_cast<CTabControlRecord*>(rec.get());
    ASSERT_NE(t, nullptr);
    t->m_rect = RECT{10, 20, 46, 56};
    t->m_id = 770;
    t->m_tabs.Add(new CHotTabItem(u"A", -1, 1));
    t->m_tabs.Add(new CHotTabItem(u"B", -1, 1));
    t->m_tabs.Add(new CHotTabItem(u"C", 5, 0));
    EXPECT_EQ(Store(*t), want.b);

    auto back = Load(kHotTabControl, want);
    auto* b = dynamic_cast<CTabControlRecord*>(back.get());
    ASSERT_EQ(b->m_tabs.GetSize(), 3);
    // The third tab is the one whose value and enabled byte differ from the others, so a mix-up of
    // fields shows here.
    EXPECT_EQ(b->m_tabs[2]->m_caption, CString(u"C"));
    EXPECT_EQ(b->m_tabs[2]->m_value, 5);
    EXPECT_EQ(b->m_tabs[2]->m_enabled, 0);
    EXPECT_EQ(Store(*b), want.b);
}

TEST(OperatedRecords, TabRecordNamingATabReadBeforeIsRefused)
{
    // the second tab is a reference to the first object (index 2, after its class)
    Bytes bad = Common(770, 0x80000005);
    bad.u32(1).u16(2).u16(0xFFFF).u16(1).u16(11);
    for (char c : std::string("CHotTabItem")) bad.u8(static_cast<unsigned char>(c));
    // A tag without the high bit names an object instead of a class. Accepting it would put the
    // same tab in the array twice.
    bad.append(Tab(u"A", -1, 1)).u16(0x0002);
    auto rec = CreateControlRecord(kHotTabControl);
    LoadArchive la(bad.b);
    EXPECT_THROW(rec->Serialize(la.ar), CArchiveException);
    // The tab read before the exception stays, so a record whose load failed is partly filled.
    EXPECT_EQ(dynamic_cast<CTabControlRecord*>(rec.get())->m_tabs.GetSize(), 1);
}

}  // namespace

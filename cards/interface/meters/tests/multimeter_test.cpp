// The external multimeter's four faces: each reads its meter family, shows the texts and the
// switch position, and blanks 3 s after the meter stops answering (on a shifted clock).
#include "cards/interface/meters/metrahitvi.h"
#include "cards/interface/meters/tests/meterfixture.h"

#include "instruments/hotknob.h"
#include "instruments/imagelistcache.h"
#include "platform/win32/kernel.h"
#include "tests/peer/metrahit_model.h"

#include <atomic>

namespace {

struct Variant {
    int variant;
    std::function<void(peer::MetraHitModel&)> reading;
    const char16_t *display, *mode, *unit;
    DWORD position;
};

class Multimeter : public MeterFixture
{
protected:
    void SetUp() override
    {
        MeterFixture::SetUp();
        // the real clock, moved on by the test
        win32::SetTickSource([this] {
            return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count()) +
                   shift.load();
        });
    }
    void TearDown() override
    {
        MeterFixture::TearDown();
        win32::SetTickSource(nullptr);
    }
    std::atomic<ULONGLONG> shift{0};
};

TEST_F(Multimeter, EachFamilyShowsItsReadingAndBlanksWhenTheMeterFallsSilent)
{
    const Variant variants[] = {
        {1, [](peer::MetraHitModel& m) { m.SetValueReading(1, 1, "012345", true); }, u"-0.1234", u"V DC", u"V", 1},
        {2, [](peer::MetraHitModel& m) { m.SetStatusReading(8, 2, 1, "1234"); }, u" 1.234", u"DC", u"V", 1},
        {3, [](peer::MetraHitModel& m) { m.SetDisplayReading(3, 1, "01234"); }, u"+0.1234", u"DC", u"V", 2},
        {4, [](peer::MetraHitModel& m) { m.SetTextReading(3, "1.234E-3", "VDC"); }, u"  1.234", u"VDC", u"mV", 3},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.variant);
        unit.MetraHit().SetAnswering(true);
        v.reading(unit.MetraHit());
        const UINT id = CMetraHitVI::kFirstId + static_cast<UINT>(v.variant) - 1;
        auto* w = Open<CMetraHitVI>(id);
        ASSERT_NE(w, nullptr);
        EXPECT_NE(card->GetSubDevice(CVerface::subMetraHit), nullptr);
        EXPECT_TRUE(unit.CreatedSubDevices().count(8));
        ASSERT_NE(w->GetSwitch(), nullptr);
        ASSERT_NE(w->GetSwitch()->GetImages(), nullptr);
        EXPECT_EQ(w->GetSwitch()->GetImages()->GetImageCount(), CMetraHitVI::SwitchPositions(v.variant));
        CHotMetraLcd* lcd = w->GetDisplay();
        ASSERT_NE(lcd, nullptr);
        ASSERT_TRUE(WaitFor([&] { return CString(lcd->GetValueText()) == CString(v.display); }))
            << CString(lcd->GetValueText()).ToUtf8();
        EXPECT_EQ(lcd->m_sideText, CString(v.mode));
        EXPECT_EQ(lcd->m_lowerText, CString(v.unit));
        EXPECT_EQ(w->GetSwitch()->GetFrame(), v.position);
        EXPECT_TRUE(SaveFace(w, "generic-" + std::to_string(id)));

        // silent for less than 3 s: the last reading stays
        unit.MetraHit().SetAnswering(false);
        shift += 2500;
        EXPECT_FALSE(WaitFor([&] { return lcd->GetValueText()[0] == 0; }, 300));
        shift += 600;
        ASSERT_TRUE(WaitFor([&] { return lcd->GetValueText()[0] == 0; }));
        EXPECT_TRUE(lcd->m_sideText.IsEmpty());
        EXPECT_TRUE(lcd->m_lowerText.IsEmpty());

        CloseAll();
        // closing takes the meter's sub-device on both sides
        EXPECT_EQ(card->GetSubDevice(CVerface::subMetraHit), nullptr);
        EXPECT_FALSE(unit.CreatedSubDevices().count(8));
    }
    EXPECT_TRUE(Violations().empty());
}

TEST_F(Multimeter, TheFaceIsDrawnOnTheMetersOwnGrey)
{
    auto* w = Open<CMetraHitVI>(10070);
    ASSERT_NE(w, nullptr);
    const SIZE s = w->GetLayoutSize();
    Canvas c(s.cx, s.cy);
    w->DrawFace(c.DC(), CRect(0, 0, s.cx, s.cy));
    EXPECT_EQ(c.At(2, 2), RGB(75, 75, 75));
    EXPECT_EQ(c.At(s.cx - 3, s.cy - 3), RGB(75, 75, 75));
}

}  // namespace

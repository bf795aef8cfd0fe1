// The external multimeter's four faces: each reads its meter family, shows the texts and the
// switch position, and blanks 3 s after the meter stops answering (on a clock of the test's).
#include "cards/interface/meters/metrahitvi.h"
#include "cards/interface/meters/tests/meterfixture.h"

#include "instruments/hotknob.h"
#include "instruments/imagelistcache.h"
#include "platform/win32/kernel.h"
#include "tests/peer/metrahit_model.h"

#include <atomic>
#include <thread>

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
        // A clock that moves only as the worker reads it (25 ms a reading), never beyond the
        // test's limit: a pass reads it a few times, so the program's time follows its passes
        // and the test's limits, never the machine's load. At the limit the passes wait.
        const std::thread::id ui = std::this_thread::get_id();
        win32::SetTickSource([this, ui] {
            if (std::this_thread::get_id() == ui) return now.load();
            ULONGLONG t = now.load();
            while (t + 25 <= limit.load() && !now.compare_exchange_weak(t, t + 25)) {
            }
            return now.load();
        });
    }
    void TearDown() override
    {
        MeterFixture::TearDown();
        win32::SetTickSource(nullptr);
    }
    // The meter reads the unit has had so far.
    size_t Reads()
    {
        size_t n = 0;
        for (const auto& c : unit.Commands())
            if (c.Opcode() == 80 || c.Opcode() == 81 || c.Opcode() == 'T') ++n;
        return n;
    }
    // true once the worker's clock has come to the limit
    bool AtLimit() { return now.load() + 25 > limit.load(); }
    std::atomic<ULONGLONG> now{1000000};
    std::atomic<ULONGLONG> limit{~0ULL};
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
        ASSERT_TRUE(WaitFor([&] { return CString(lcd->GetValueText()) == CString(v.display); }, 60000))
            << CString(lcd->GetValueText()).ToUtf8();
        EXPECT_EQ(lcd->m_sideText, CString(v.mode));
        EXPECT_EQ(lcd->m_lowerText, CString(v.unit));
        EXPECT_EQ(w->GetSwitch()->GetFrame(), v.position);
        EXPECT_TRUE(SaveFace(w, "generic-" + std::to_string(id)));

        // silent for less than 3 s since the last good reading: it stays through the silent reads
        unit.MetraHit().SetAnswering(false);
        const size_t silentFrom = Reads() + 1;
        limit = now.load() + 2800;
        ASSERT_TRUE(WaitFor([&] { return AtLimit() && Reads() >= silentFrom + 1; }, 60000));
        for (int i = 0; i < 5; ++i) AfxPumpPendingMessages();
        EXPECT_NE(lcd->GetValueText()[0], 0);
        // and blanks once more than 3 s have passed
        limit = ~0ULL;
        ASSERT_TRUE(WaitFor([&] { return lcd->GetValueText()[0] == 0; }, 60000));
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

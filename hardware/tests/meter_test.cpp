// The multimeter end to end against the simulated unit.
#include "hardware/tests/support/device_fixture.h"
#include "hardware/vermeter.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "tests/peer/analog.h"
#include "tests/peer/meter_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using devtest::DeviceFixture;
using peer::Bytes;
using peer::FaultKind;
using peer::Signal;

namespace {

// Tests step the meter by hand: Pass sends pending settings and starts or stops the unit, Poll
// asks for the status and reads the values once they are ready. Opcodes and Last then show what
// went out since ClearRecords.
struct MeterTest : DeviceFixture {
    // Poll under the communication lock, as the worker does
    void Poll()
    {
        Locked([&] { Meter().Poll(); });
        Sync();
    }
    // Starts the meter and runs passes until the values are in
    void Measure()
    {
        // The user has to be counted before the pass, because the pass sends the start command
        // only for a meter in use.
        Meter().AddUser();
        Pass();
        // A poll that finds the unit still measuring brings no values, so several may be needed;
        // the limit of five keeps a unit that stays busy from hanging the test.
        for (int i = 0; i < 5; ++i) {
            Poll();
            if (Meter().GetLastStatus() == CVerMeter::kStatusReady) break;
        }
        // A fatal assertion leaves only this helper, so after a failure here the calling test
        // still runs its own checks.
        ASSERT_EQ(Meter().GetLastStatus(), CVerMeter::kStatusReady);
    }
};

// The parameter is the revision of the unit: below 2 a sample is one byte with full scale 127,
// from 2 on it is two bytes with full scale 511.
struct MeterRevision : MeterTest, ::testing::WithParamInterface<int> {
};

// Puts the low byte first, as the archive stores a DWORD: 2 becomes 2, 0, 0, 0. The unit's own
// value block runs the other way, high byte first.
Bytes Words32(std::initializer_list<DWORD> words)
{
    Bytes b;
    for (DWORD w : words)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(w >> (8 * i)));
    return b;
}

void PutDouble(Bytes& b, double v)
{
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar << v;
        // The archive may still hold data in its buffer, so it is closed before the bytes are
        // taken from the file.
        ar.Close();
    }
    const Bytes d = f.GetBytes();
    b.insert(b.end(), d.begin(), d.end());
}

}  // namespace

TEST_P(MeterRevision, DcAndSineGiveTheirKnownValues)
{
    Connect(GetParam());
    const double a = 1.5;
    unit.Analog().SetSignal(0, Signal::Dc(0.6));
    unit.Analog().SetSignal(1, Signal::Sine(a, 50));  // 2048 samples span one period
    Meter().SetRangeIndex(0, 3);                      // 1 V
    Meter().SetRangeIndex(1, 4);                      // 2 V
    Measure();
    EXPECT_EQ(Opcodes()[0], 96);
    // One converter step in volts is the tolerance: on the 1 V range 1/127 is about 0.0079 and
    // 1/511 about 0.0020.
    const double lsbA = 1.0 / (GetParam() < 2 ? 127 : 511);
    const double lsbB = 2.0 / (GetParam() < 2 ? 127 : 511);
    const CVerMeter::Result rA = CVerMeter::GetResult(0);
    EXPECT_NEAR(rA[CVerMeter::valAverage], 0.6, lsbA);
    EXPECT_NEAR(rA[CVerMeter::valRectified], 0.6, lsbA);
    EXPECT_NEAR(rA[CVerMeter::valRms], 0.6, lsbA);
    EXPECT_NEAR(rA[CVerMeter::valPeak], 0.6, lsbA);
    // A constant input turns every sample into the same count, so maximum minus minimum is exactly
    // zero and needs no step of tolerance.
    EXPECT_NEAR(rA[CVerMeter::valPeakToPeak], 0, 1e-12);
    EXPECT_NEAR(rA[CVerMeter::valInstant], 0.6, lsbA);
    const CVerMeter::Result rB = CVerMeter::GetResult(1);
    EXPECT_NEAR(rB[CVerMeter::valAverage], 0, lsbB);
    // The mean of a rectified sine is 2a/pi, here about 0.955 V, and its RMS value a/sqrt(2),
    // about 1.061 V.
    EXPECT_NEAR(rB[CVerMeter::valRectified], 2 * a / std::numbers::pi, lsbB);
    EXPECT_NEAR(rB[CVerMeter::valRms], a / std::sqrt(2.0), lsbB);
    EXPECT_NEAR(rB[CVerMeter::valPeak], a, lsbB);
    // Both extremes are rounded to a step, so their difference may be off by two.
    EXPECT_NEAR(rB[CVerMeter::valPeakToPeak], 2 * a, 2 * lsbB);
    EXPECT_NEAR(rB[CVerMeter::valInstant], 0, lsbB);
    EXPECT_FALSE(CVerMeter::GetOverflow(0));
    EXPECT_FALSE(CVerMeter::GetOverflow(1));
    EXPECT_TRUE(Violations().empty());
}

TEST_P(MeterRevision, ValueBlockOrderScalingAndOverflowRules)
{
    const int rev = GetParam();
    Connect(rev);
    Meter().SetRangeIndex(0, 3);
    Meter().SetRangeIndex(1, 3);
    Meter().AddUser();
    Pass();
    const bool wide = rev >= 2;
    // Builds a value reply in the order the meter reads it: the instant values of A and B, six
    // 32-bit sums of which only the first is filled, then minimum and maximum of A and of B. That
    // makes 30 bytes with one-byte samples and 36 with two-byte samples.
    auto block = [&](int instA, int instB, int sumA, int minA, int maxA, int minB, int maxB) {
        Bytes b;
        auto s = [&](int v) {
            if (wide) {
                // The cast to WORD keeps the two's complement, so -511 goes out as 0xFE, 0x01.
                b.push_back(static_cast<BYTE>(static_cast<WORD>(v) >> 8));
                b.push_back(static_cast<BYTE>(v));
            } else {
                b.push_back(static_cast<BYTE>(v));
            }
        };
        auto l = [&](DWORD v) {
            for (int sh = 24; sh >= 0; sh -= 8) b.push_back(static_cast<BYTE>(v >> sh));
        };
        s(instA);
        s(instB);
        l(static_cast<DWORD>(sumA)), l(0), l(0), l(0), l(0), l(0);
        s(minA), s(maxA), s(minB), s(maxB);
        return b;
    };
    struct Case {
        const char* what;
        Bytes reply;
        bool overA, overB;
    };
    const int top = wide ? 511 : 127;
    // Two-byte samples overflow at 511 and at -511, while 510 either way is still inside. One-byte
    // samples overflow at 127 but on the negative side only at -128, so -127 passes. The flags
    // belong to one channel each: a maximum of 511 on B leaves A clear.
    const std::vector<Case> cases = wide ? std::vector<Case>{
        {"max 511", block(1, 2, 2048 * 255, 0, 511, 0, 0), true, false},
        {"min -511", block(1, 2, 2048 * 255, -511, 0, 0, 0), true, false},
        {"B max 511", block(1, 2, 2048 * 255, -510, 510, 0, 511), false, true},
        {"inside", block(1, 2, 2048 * 255, -510, 510, -510, 510), false, false},
    } : std::vector<Case>{
        {"max 127", block(1, 2, 2048 * 100, 0, 127, 0, 0), true, false},
        {"min -128", block(1, 2, 2048 * 100, -128, 0, 0, 0), true, false},
        {"min -127", block(1, 2, 2048 * 100, -127, 126, 0, 0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults left from the case before would otherwise answer this poll.
        unit.ClearFaults();
        // Status 2 makes the same poll go on to read the values, which the second fault replaces
        // with the prepared block: opcode 102 for two-byte samples, 100 for one-byte ones.
        unit.ArmFault({.kind = FaultKind::ReplaceReply, .opcode = 101, .reply = {2}});
        unit.ArmFault({.kind = FaultKind::ReplaceReply, .opcode = wide ? 102 : 100, .reply = c.reply});
        Poll();
        EXPECT_EQ(CVerMeter::GetOverflow(0), c.overA);
        EXPECT_EQ(CVerMeter::GetOverflow(1), c.overB);
        const auto r = CVerMeter::GetResult(0);
        // the sum over the 2048 samples is divided by N, then scaled
        const double avgRaw = wide ? 255 : 100;
        // With two-byte samples the sum 2048 * 255 gives an average count of 255, and 255/511 of
        // the 1 V range is about 0.499 V.
        EXPECT_NEAR(r[CVerMeter::valAverage], avgRaw / top, 1e-12);
        EXPECT_NEAR(r[CVerMeter::valInstant], 1.0 / top, 1e-12);
        EXPECT_NEAR(CVerMeter::GetResult(1)[CVerMeter::valInstant], 2.0 / top, 1e-12);
    }
    EXPECT_TRUE(Violations().empty());
}

// The values 1 and 2 lie on either side of the split between one-byte and two-byte samples.
INSTANTIATE_TEST_SUITE_P(Generations, MeterRevision, ::testing::Values(1, 2));

TEST_F(MeterTest, FirstPassSendsGainModeAndOptionThenStarts)
{
    Connect(2);
    // A newly created sub-device has sent none of its settings, so the next pass has to send them
    // all before the start. The comparison below also fixes their order: gain 96, mode 97, option
    // 103, start 98.
    card->DestroySubDevice(CVerface::subMeter);
    card->CreateSubDevice(CVerface::subMeter);
    ClearRecords();
    Meter().AddUser();
    Pass();
    EXPECT_EQ(Opcodes(), (std::vector<int>{96, 97, 103, 98}));
    EXPECT_EQ(Last(97), (Bytes{97, 0, 10, 0x08, 0x08, 0x08, 0x00}));
    EXPECT_EQ(unit.Meter().Mode(), 10);
    EXPECT_EQ(unit.Meter().SampleCount(), 2048);
    EXPECT_TRUE(Meter().IsRunning());
}

TEST_F(MeterTest, OptionOnlyFromFirmware239)
{
    for (int firmware : {238, 239}) {
        SCOPED_TRACE(firmware);
        unit.SetFirmware(firmware);
        // The fixture connects in the first round only; the second needs a new card, so that the
        // changed firmware number is read at connection.
        if (!card) {
            Connect(2, firmware);
        } else {
            // Assigning the new card directly would construct it while the old one still exists;
            // the reset ends the old one first.
            card.reset();
            card = std::make_unique<devtest::TestCard>();
            card->SetShell(&shell);
            ASSERT_EQ(card->Connect(false, false), CVerface::kConnected);
            card->CreateSubDevice(CVerface::subMeter);
        }
        ClearRecords();
        // No user is counted here, so the pass sends the settings without starting a measurement.
        Pass();
        EXPECT_EQ(Last(103).empty(), firmware < 239);
        if (firmware >= 239) {
            EXPECT_EQ(Last(103), (Bytes{103, 0}));
        }
        Meter().SetOption(true);
        Pass();
        if (firmware >= 239) {
            EXPECT_EQ(Last(103), (Bytes{103, 1}));
        }
        EXPECT_TRUE(Violations().empty());
    }
}

TEST_F(MeterTest, AcCouplingRemovesAnOffset)
{
    Connect(2);
    // The sine of amplitude 0.3 rides on 0.5 V. If the offset came through, the average would be
    // 0.5 and the RMS value about 0.543 instead of 0.212.
    unit.Analog().SetSignal(0, Signal::Sine(0.3, 50, 0, 0.5));
    Meter().SetRangeIndex(0, 3);
    Meter().SetCoupling(0, CMeasureBase::couplingAC);
    Measure();
    const auto r = CVerMeter::GetResult(0);
    EXPECT_NEAR(r[CVerMeter::valAverage], 0, 1.0 / 511);
    EXPECT_NEAR(r[CVerMeter::valRms], 0.3 / std::sqrt(2.0), 1.0 / 511);
    // The gain command carries channel B before channel A, so the range index 3 set for A is found
    // in the last byte.
    EXPECT_EQ(Last(96), (Bytes{96, 0x08, 0x83}));
}

TEST_F(MeterTest, StatusThreeWaitsAndStatusZeroStartsAgain)
{
    Connect(2);
    // With no measuring queries the unit is ready at once, so the forced status 3 is the only wait
    // in this test.
    unit.Meter().SetMeasuringQueries(0);
    Meter().AddUser();
    Pass();
    ClearRecords();
    unit.ArmFault({.kind = FaultKind::ReplaceReply, .opcode = 101, .reply = {3}});
    Poll();
    EXPECT_EQ(Opcodes(), std::vector<int>{101});
    EXPECT_EQ(Meter().GetLastStatus(), 3);
    // the values are read, and the unit goes idle: the next status 0 starts it again
    Poll();
    // The records were not cleared after the first poll, so its 101 is still at the front; the
    // second poll added 101 and 102.
    EXPECT_EQ(Opcodes(), (std::vector<int>{101, 101, 102}));
    ClearRecords();
    Poll();
    EXPECT_EQ(Opcodes(), (std::vector<int>{101, 98}));
    EXPECT_EQ(unit.Meter().State(), 1);
}

TEST_F(MeterTest, AutoRangeStepsAndStopsAtTheLimits)
{
    Connect(2);
    struct Case {
        double volts;
        int from, to;
        bool stepped;
    } cases[] = {
        {0.9, 3, 4, true},    // above 0.75 of 1 V
        {0.7, 3, 3, false},   // inside
        {0.25, 3, 2, true},   // below 0.3 of 1 V
        {0.0, 0, 0, false},   // bottom
        {60, 8, 8, false},    // top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volts);
        unit.Analog().SetSignal(1, Signal::Dc(c.volts));
        // Channel A gets the same voltage with the opposite sign on its own range, so a step that
        // looked at the wrong channel or moved both would show.
        unit.Analog().SetSignal(0, Signal::Dc(-c.volts));
        Meter().SetRangeIndex(0, 5);
        Meter().SetRangeIndex(1, c.from);
        Measure();
        // The stepping is tried on a stopped meter, so that the records hold only what AutoRange
        // itself sends.
        Meter().RemoveUser();
        Pass();
        ClearRecords();
        bool stepped = false;
        // AutoRange talks to the unit directly instead of leaving the change to the next pass, so
        // it needs the communication lock.
        Locked([&] { stepped = Meter().AutoRange(1); });
        Sync();
        EXPECT_EQ(stepped, c.stepped);
        EXPECT_EQ(Meter().GetRangeIndex(1), c.to);
        EXPECT_EQ(Meter().GetRangeIndex(0), 5);  // channel A is not looked at
        if (c.stepped) {
            // The gain changes between a stop and a new start, so no measurement mixes samples of
            // two ranges.
            EXPECT_EQ(Opcodes(), (std::vector<int>{99, 96, 98}));
            EXPECT_EQ(Last(96)[1], c.to);
        } else {
            EXPECT_TRUE(Opcodes().empty());
        }
        // A step has started the unit again although no user is counted. The count stays at zero
        // here, and the pass brings the meter to rest before the next case.
        Meter().RemoveUser();
        Pass();
    }
}

TEST_F(MeterTest, RemovingTheLastUserStopsAndTheCountStaysAtZero)
{
    Connect(2);
    Meter().AddUser();
    Meter().AddUser();
    Pass();
    ClearRecords();
    Meter().RemoveUser();
    Pass();
    EXPECT_TRUE(Opcodes().empty());
    Meter().RemoveUser();
    // One removal too many must not take the count to -1, or the next AddUser would only bring it
    // back to zero.
    Meter().RemoveUser();
    EXPECT_EQ(Meter().GetUserCount(), 0);
    Pass();
    EXPECT_EQ(Opcodes(), std::vector<int>{99});
    EXPECT_FALSE(Meter().IsRunning());
}

TEST_F(MeterTest, AUserWhoComesBeforeThePassAfterTheLastLeftKeepsTheMeterRunning)
{
    Connect(2);
    Meter().AddUser();
    Pass();
    ClearRecords();
    // one meter closes and the next opens before the worker's next pass
    Meter().RemoveUser();
    Meter().AddUser();
    Pass();
    // The pass goes by the count it finds, not by the departure in between, so no stop 99 is sent.
    EXPECT_EQ(Opcodes(), std::vector<int>{98});
    EXPECT_TRUE(Meter().IsRunning());
    EXPECT_EQ(unit.Meter().State(), 1);
    // and the other way round the meter stops
    ClearRecords();
    Meter().AddUser();
    Meter().RemoveUser();
    // One user was left, one more comes and two go, so the pass finds zero.
    Meter().RemoveUser();
    Pass();
    EXPECT_EQ(Opcodes(), std::vector<int>{99});
    EXPECT_FALSE(Meter().IsRunning());
}

TEST_F(MeterTest, DroppedLinkWithOnlyTheMeterPollingIsReportedWithinOnePass)
{
    Connect(2);
    Meter().AddUser();
    unit.Meter().SetMeasuringQueries(1000);  // the status never gets ready: nothing else is read
    FakeSink sink;
    sink.Activate();
    card->RegisterInstrument(&sink);
    // Two steps show that the loop is running before the link is cut.
    ASSERT_TRUE(WaitFor([&] { return sink.steps.load() >= 2; }));
    const int before = sink.steps.load();
    server.DropClient();
    ASSERT_TRUE(WaitFor([&] { return !card->IsLoopRunning(); }, 3000));
    // The loop has ended by now, so the counter is still. One step more than before is allowed for
    // a pass under way when the link dropped.
    EXPECT_LE(sink.steps.load(), before + 1);
    EXPECT_FALSE(card->IsConnected());
    EXPECT_EQ(sink.GetState(), CVIEventSink::Closed);
    // The report reaches the shell as a queued message and is shown only when the queue is pumped,
    // once for the whole loss.
    ASSERT_TRUE(WaitFor([&] { return shell.Pending() > 0; }));
    shell.Pump();
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(MeterTest, SetupRecordGoldenBytesAndShuntsOfVersionOne)
{
    Connect(2);
    Meter().SetRangeIndex(0, 2);
    Meter().SetCoupling(0, 1);
    Meter().SetRangeIndex(1, 6);
    Meter().SetCoupling(1, 2);
    CVerMeter::SetShunt(0, 0.5);
    CVerMeter::SetShunt(1, 100.0);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        Meter().Serialize(ar);
        ar.Close();
    }
    // The words are the version, then coupling and range of A, then coupling and range of B;
    // version 2 adds the two shunts as doubles.
    Bytes expected = Words32({2, 1, 2, 2, 6});
    PutDouble(expected, 0.5);
    PutDouble(expected, 100.0);
    const Bytes stored = file.GetBytes();
    ASSERT_EQ(stored, expected);
    // 0.5 and 100 as the archive writes doubles, little-endian
    EXPECT_EQ(Bytes(stored.begin() + 20, stored.begin() + 28), (Bytes{0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));

    auto load = [&](const Bytes& b) {
        CMemFile in(b.data(), static_cast<UINT>(b.size()));
        CArchive ar(&in, CArchive::load);
        Meter().Serialize(ar);
    };
    // Range and shunt are moved away first, so that finding 2 and 0.5 again proves that they were
    // read.
    Meter().SetRangeIndex(0, 8);
    CVerMeter::SetShunt(0, 1.0);
    load(stored);
    EXPECT_EQ(Meter().GetRangeIndex(0), 2);
    EXPECT_EQ(Meter().GetCoupling(1), 2);
    EXPECT_DOUBLE_EQ(CVerMeter::GetShunt(0), 0.5);
    // reading raised the settings: the next pass sends gain and mode again
    ClearRecords();
    Pass();
    // No start follows because no user is counted.
    EXPECT_EQ(Opcodes(), (std::vector<int>{96, 97, 103}));

    // version 1 carries no shunts and keeps the ones there are
    CVerMeter::SetShunt(0, 3.0);
    load(Words32({1, 0, 4, 0, 5}));
    EXPECT_EQ(Meter().GetRangeIndex(0), 4);
    EXPECT_DOUBLE_EQ(CVerMeter::GetShunt(0), 3.0);
    EXPECT_DOUBLE_EQ(CVerMeter::GetShunt(1), 100.0);

    // ranges and couplings past their tables are refused and change nothing
    for (const Bytes& bad : {Words32({2, 0, 20, 0, 5}), Words32({2, 3, 4, 0, 5}), Words32({1, 0, 4, 0, 9})}) {
        EXPECT_THROW(load(bad), CArchiveException);
        EXPECT_EQ(Meter().GetRangeIndex(0), 4);
    }
    // so are shunts the shunt dialog would not take, on either channel
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // NaN compares false with any bound, so a check that asks only for too small or too large
    // would let it through. The value 1000000.5 lies just above the limit.
    for (const auto& [a, b] : std::vector<std::pair<double, double>>{{0.0, 10.0}, {-10.0, 10.0}, {nan, 10.0}, {10.0, inf}, {10.0, 1000000.5}}) {
        // Range 7 differs from the current 4, so a record applied in part before its shunts were
        // checked would show.
        Bytes bad = Words32({2, 0, 7, 0, 5});
        PutDouble(bad, a);
        PutDouble(bad, b);
        try {
            load(bad);
            ADD_FAILURE() << a << " " << b;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
        EXPECT_EQ(Meter().GetRangeIndex(0), 4);
        EXPECT_DOUBLE_EQ(CVerMeter::GetShunt(0), 3.0);
        EXPECT_DOUBLE_EQ(CVerMeter::GetShunt(1), 100.0);
    }
    // The upper limit itself is accepted, and so is a small positive shunt of 0.001.
    Bytes largest = Words32({2, 0, 7, 0, 5});
    PutDouble(largest, 1000000.0);
    PutDouble(largest, 1e-3);
    load(largest);
    EXPECT_EQ(Meter().GetRangeIndex(0), 7);
    EXPECT_DOUBLE_EQ(CVerMeter::GetShunt(0), 1000000.0);
}

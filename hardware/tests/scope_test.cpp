// The oscilloscope end to end: card object, device-server stream, loopback, simulated unit.
#include "charts/scopebuffer.h"
#include "hardware/scope.h"
#include "hardware/tests/support/device_fixture.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/controls.h"
#include "tests/peer/analog.h"
#include "tests/peer/scope_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <vector>

using devtest::DeviceFixture;
using peer::AnalogFrontEnd;
using peer::Bytes;
using peer::FaultKind;
using peer::Signal;

namespace {

struct ScopeTest : DeviceFixture {
    // 100 µs/div: 1.25 µs per sample at both revisions, 801 or 800 samples
    static constexpr int kTimebase = 6;
    // Ten divisions of 100 µs make a sweep of 1 ms, and 1 ms over 800 intervals is 1.25 µs.
    static constexpr double kPeriod = 1.25e-6;
};

// The parameter is the unit's revision, so each TEST_P on this fixture runs once per generation.
struct ScopeRevision : ScopeTest, ::testing::WithParamInterface<int> {
};

}  // namespace

// A new scope object sends its whole setup in a fixed order, and a second pass without changes
// sends nothing. Opcode 208 is expected twice, right after the timebase and again after the gain.
// Only the timebase opcode differs between the generations: 216 below revision 2, 219 from it.
TEST_P(ScopeRevision, FirstPassSendsTimebaseGainTriggerAndLevelOnce)
{
    Connect(GetParam());
    // the object just made has all bits raised
    card->DestroySubDevice(CVerface::subScope);
    card->CreateSubDevice(CVerface::subScope);
    ClearRecords();
    Pass();
    const int timebase = GetParam() < 2 ? 216 : 219;
    EXPECT_EQ(Opcodes(), (std::vector<int>{timebase, 208, 217, 208, 209}));
    ClearRecords();
    Pass();
    EXPECT_TRUE(Opcodes().empty());
    EXPECT_TRUE(Violations().empty());
}

TEST_P(ScopeRevision, SettersReachTheUnitAsTheirBytes)
{
    Connect(GetParam());
    CScope& s = Scope();
    // This pass uses up the bits raised so far; without it the first case would see more than its
    // own command.
    Pass();
    // the fixture's 1 ms/div has 800 samples below revision 2 and 801 from it
    const int n = GetParam() < 2 ? 800 : 801;
    // The trigger count is a share of the sweep's samples in whole numbers, sent high byte first:
    // 50 % of 801 is 400, bytes 0x01 and 0x90, while 100 % is 0x0321.
    auto trigger = [&](int percent, BYTE mode) {
        const int count = n * percent / 100;
        return Bytes{208, static_cast<BYTE>(count >> 8), static_cast<BYTE>(count), mode};
    };
    struct Case {
        const char* what;
        std::function<void()> set;
        Bytes bytes;
    };
    // The cases build on each other: "half" expects mode 0 because "free run" has just switched
    // the source off. Levels are scaled to ±127 and cut to a whole number, so 50 gives 63.5 and
    // then 63, −100 gives −127 or 0x81, and 300 is held at 100 and gives 127.
    const std::vector<Case> cases = {
        {"gain", [&] { s.SetRangeIndex(0, 3), s.SetCoupling(0, 1), s.SetRangeIndex(1, 8), s.SetCoupling(1, 0); }, {217, 0x08, 0x83}},
        {"level -100", [&] { s.SetTriggerLevel(-100); }, {209, 0x81}},
        {"level 50", [&] { s.SetTriggerLevel(50); }, {209, 63}},
        {"level clamped", [&] { s.SetTriggerLevel(300); }, {209, 127}},
        {"A falling", [&] { s.SetTriggerSource(1), s.SetTriggerSlope(1); }, trigger(100, 14)},
        {"B rising", [&] { s.SetTriggerSource(2), s.SetTriggerSlope(0); }, trigger(100, 2)},
        {"free run", [&] { s.SetTriggerSource(0); }, trigger(100, 0)},
        {"half", [&] { s.SetPreTrigger(50); }, trigger(50, 0)},
    };
    for (const Case& c : cases) {
        ClearRecords();
        c.set();
        Pass();
        // However many setters a case calls, they must end up in one command; the gain case calls
        // four and expects a single 217.
        ASSERT_EQ(Commands().size(), 1u) << c.what;
        EXPECT_EQ(Commands()[0].bytes, c.bytes) << c.what;
    }

    // 5 µs/div
    ClearRecords();
    s.SetTimebase(2);
    Pass();
    // Ten divisions of 5 µs over 800 intervals make 62.5 ns per sample. Revision 2 sends 5 for
    // that, in steps of 12.5 ns. Revision 1 sends 1 where it sends 39 for 1.25 µs, which fits a
    // divider sent less one: 2 and 40 steps of 31.25 ns.
    EXPECT_EQ(Commands()[0].bytes, GetParam() < 2 ? (Bytes{216, 0, 0, 1, 0x03, 0x20}) : (Bytes{219, 0, 0, 5, 0x03, 0x21}));

    // at the top of the ranges nothing moves and nothing is raised
    s.SetRangeIndex(0, 8);
    // Sends whatever the setter raised before the records are cleared, so that a command seen
    // later could only come from the refused RangeUp.
    Pass();
    ClearRecords();
    EXPECT_FALSE(s.RangeUp(0));
    EXPECT_EQ(s.GetRangeIndex(0), 8);
    Pass();
    EXPECT_TRUE(Opcodes().empty());
    EXPECT_TRUE(s.RangeDown(0));
    EXPECT_EQ(s.GetRangeIndex(0), 7);

    // every block command came in one write message of its own
    EXPECT_TRUE(Violations().empty());
    for (const auto& m : server.Messages()) {
        if (m.type != peer::msg::Write || m.data.empty()) continue;
        const int op = m.data[0];
        // Fixed lengths of the commands checked here, opcode included; 0 leaves other opcodes out.
        // A command split over two messages, or two joined in one, would show up as a wrong size.
        const size_t length = op == 219 || op == 216 ? 6 : op == 208 ? 4 : op == 209 ? 2 : 0;
        if (length) {
            EXPECT_EQ(m.data.size(), length) << op;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, ScopeRevision, ::testing::Values(1, 2));

// Compares each stored sample with what the simulated front end yields at the same instant, so a
// shift by one sample, swapped channels or a wrong period would be noticed.
TEST_F(ScopeTest, FastSweepMatchesTheModelSampleForSample)
{
    Connect(2);
    unit.Analog().SetSignal(0, Signal::Sine(0.8, 1000));
    unit.Analog().SetSignal(1, Signal::Triangle(1.5, 2500, 0, 0.2));
    CScope& s = Scope();
    s.SetRangeIndex(0, 3);  // 1 V
    s.SetRangeIndex(1, 4);  // 2 V
    s.SetTimebase(kTimebase);
    Pass();
    Locked([&] { s.ReadSweep(); });
    const int n = 801;
    // Opcode 220 asks for 0x0321 = 801 samples; the last byte is a channel mask, 3 for both and 1
    // for A alone.
    EXPECT_EQ(Last(220), (Bytes{220, 0x03, 0x21, 3}));
    const double t0 = unit.Scope().CaptureStart(n);
    const double period = unit.Analog().SamplePeriod();
    EXPECT_DOUBLE_EQ(period, kPeriod);
    for (int ch = 0; ch < 2; ++ch) {
        CScopeBuffer& b = CScope::Buffer(ch);
        ASSERT_EQ(b.GetCount(), n);
        EXPECT_EQ(b.GetLastIndex(), n - 1);
        EXPECT_EQ(b.GetCaptureEnd(), n);
        int mismatches = 0;
        // The buffer holds each sample shifted left by six bits. Mismatches are counted, so a
        // failure gives one line per channel instead of hundreds.
        for (int i = 0; i < n; ++i)
            mismatches += b.GetCurrent()[i] != static_cast<SHORT>(unit.Analog().Sample(ch, t0 + i * period) << 6);
        EXPECT_EQ(mismatches, 0) << ch;
    }
    // the scale of each buffer follows its range
    EXPECT_DOUBLE_EQ(CScope::Buffer(0).GetScale(), 1.0 / (4 * 0.2));

    // the same signal as volts
    std::vector<double> a(n), b(n);
    Locked([&] { s.ReadSamplesToArrays(n, a.data(), b.data()); });
    for (int i = 0; i < n; i += 50) {
        EXPECT_DOUBLE_EQ(a[i], AnalogFrontEnd::Volts(unit.Analog().Sample(0, t0 + i * period), 1.0, 2));
        EXPECT_DOUBLE_EQ(b[i], AnalogFrontEnd::Volts(unit.Analog().Sample(1, t0 + i * period), 2.0, 2));
    }
    EXPECT_FALSE(s.GetOverflow(0));
    EXPECT_TRUE(Violations().empty());
}

TEST_F(ScopeTest, ChannelOnGroundIsNotAskedForAndReadsZeros)
{
    Connect(2);
    unit.Analog().SetSignal(1, Signal::Dc(20));
    CScope& s = Scope();
    s.SetTimebase(kTimebase);
    Pass();
    Locked([&] { s.ReadSweep(); });
    // Makes sure B really showed a signal first; otherwise the zeros found later would prove
    // nothing.
    ASSERT_NE(CScope::Buffer(1).GetCurrent()[5], 0);
    Locked([&] { s.ReadSweep(); });  // both arrays of B now hold the signal
    s.SetCoupling(1, CMeasureBase::couplingGND);
    Pass();
    Locked([&] { s.ReadSweep(); });
    EXPECT_EQ(Last(220), (Bytes{220, 0x03, 0x21, 1}));
    const SHORT* b = CScope::Buffer(1).GetCurrent();
    // The unit no longer delivers B, so the sweep itself has to write all 801 zeros over the old
    // samples.
    EXPECT_EQ(std::count(b, b + 801, SHORT(0)), 801);

    // Filled with 1.0 so that an array left untouched would fail the comparison with zeros.
    std::vector<double> va(10, 1.0), vb(10, 1.0);
    Locked([&] { s.ReadSamplesToArrays(10, va.data(), vb.data()); });
    EXPECT_EQ(Last(220), (Bytes{220, 0, 10, 1}));
    EXPECT_EQ(vb, std::vector<double>(10, 0.0));
    EXPECT_TRUE(Violations().empty());
}

TEST_F(ScopeTest, ClippedInputSetsTheOverflowAndGivesTheFullRange)
{
    for (int revision : {1, 2}) {
        SCOPED_TRACE(revision);
        unit.SetRevision(revision);
        if (!card) Connect(revision);
        else {
            // a unit of the other generation: reconnect and make the scope again
            card.reset();
            card = std::make_unique<devtest::TestCard>();
            card->SetShell(&shell);
            ASSERT_EQ(card->Connect(false, false), CVerface::kConnected);
            card->CreateSubDevice(CVerface::subScope);
        }
        // Five volts either way lie far outside the 1 V range chosen below, so both channels clip.
        unit.Analog().SetSignal(0, Signal::Dc(5));
        unit.Analog().SetSignal(1, Signal::Dc(-5));
        CScope& s = Scope();
        s.SetRangeIndex(0, 3);
        s.SetRangeIndex(1, 3);
        s.SetTimebase(kTimebase);
        Pass();
        double a = 0, b = 0;
        Locked([&] { s.ReadSampleBlock(1, &a, 1.0, &b, 1.0); });
        EXPECT_TRUE(s.GetOverflow(0));
        EXPECT_TRUE(s.GetOverflow(1));
        // Full scale upwards must be exactly 1.0. Downwards it is only bounded, so a code one step
        // past −1.0 still passes.
        EXPECT_DOUBLE_EQ(a, 1.0);
        EXPECT_LE(b, -1.0);
        unit.Analog().SetSignal(0, Signal::Dc(0.5));
        // B is left out by its null pointer. Its input is still at −5 V, yet its flag must be
        // cleared too, so flags describe the latest read only.
        Locked([&] { s.ReadSampleBlock(1, &a, 1.0, nullptr, 0); });
        EXPECT_FALSE(s.GetOverflow(0));
        EXPECT_FALSE(s.GetOverflow(1));
        EXPECT_TRUE(Violations().empty());
    }
}

TEST_F(ScopeTest, SlowTimebaseAppendsRollPairs)
{
    Connect(2);
    unit.Analog().SetSignal(0, Signal::Sine(4, 2));
    unit.Analog().SetSignal(1, Signal::Dc(-3));
    unit.Scope().SetRollPairs(5);
    CScope& s = Scope();
    s.SetRangeIndex(0, 5);
    s.SetRangeIndex(1, 5);
    s.SetTimebase(14);  // 50 ms/div: 1 ms per sample, 501 samples
    Pass();
    // The 1 after the opcode marks slow mode, where a step is 100 µs: divider 10 gives 1 ms per
    // sample. 0x01F5 is 501 samples.
    EXPECT_EQ(Last(219), (Bytes{219, 1, 0, 10, 0x01, 0xF5}));
    bool got = false;
    Locked([&] { got = s.ReadRollSamples(); });
    ASSERT_TRUE(got);
    const CScopeBuffer& a = CScope::Buffer(0);
    EXPECT_EQ(a.GetLastIndex(), 500);
    // New pairs enter at the end of the buffer: five pairs in 501 places land at indexes 496 to
    // 500, oldest first.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.GetCurrent()[496 + i], static_cast<SHORT>(unit.Analog().Sample(0, i * 1e-3) << 6)) << i;
        EXPECT_EQ(CScope::Buffer(1).GetCurrent()[496 + i], static_cast<SHORT>(unit.Analog().Sample(1, i * 1e-3) << 6));
    }
    // nothing to deliver in fast mode
    s.SetTimebase(kTimebase);
    Pass();
    Locked([&] { got = s.ReadRollSamples(); });
    EXPECT_FALSE(got);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(ScopeTest, RevisionOneGivesTheSameCaptureWithin8Bits)
{
    Connect(1);
    unit.Analog().SetSignal(0, Signal::Sine(0.8, 1000));
    CScope& s = Scope();
    s.SetRangeIndex(0, 3);
    s.SetTimebase(kTimebase);
    Pass();
    EXPECT_EQ(Last(216), (Bytes{216, 0, 0, 39, 0x03, 0x20}));
    std::vector<double> a(800), b(800);
    Locked([&] { s.ReadSamplesToArrays(800, a.data(), b.data()); });
    // 0x1CE0 is 7392, which is 8192 − 800: the read starts where its 800 samples end exactly at
    // 8192. 0x0320 is the count and the final 3 asks for both channels.
    EXPECT_EQ(Last(212), (Bytes{212, 0x1C, 0xE0, 0x03, 0x20, 0, 1, 3}));
    const double t0 = unit.Scope().CaptureStart(800);
    double worst = 0;
    for (int i = 0; i < 800; ++i) worst = std::max(worst, std::fabs(a[i] - 0.8 * std::sin(2 * M_PI * 1000 * (t0 + i * kPeriod))));
    // At 8 bits the 1 V range has 127 steps, so rounding may miss the true sine by half a step,
    // about 3.9 mV.
    EXPECT_LE(worst, 0.5 / 127 + 1e-9);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(ScopeTest, RevisionOneSlowSingleChannelBlockIsReadWhole)
{
    Connect(1);
    unit.Analog().SetSignal(0, Signal::Dc(0.5));
    unit.Analog().SetSignal(1, Signal::Dc(-0.25));
    CScope& s = Scope();
    s.SetRangeIndex(0, 3);
    s.SetRangeIndex(1, 3);
    s.SetTimebase(14);
    Pass();
    std::vector<double> v(100);
    // Starts as true so that the call has to clear it.
    bool over = true;
    Locked([&] { s.ReadSamples(1, v.data(), 100, 0.0, 10.0, &over); });
    // B's bytes, every second one: -32 of 127 mapped onto 0..10
    EXPECT_NEAR(v[0], (-32 / 127.0 + 1) * 5, 1e-9);
    EXPECT_NEAR(v[99], v[0], 1e-12);
    EXPECT_FALSE(over);
    // the link is still in step
    BYTE status = 99;
    // Bytes of the block left unread would be taken for this status, and 99 would remain if
    // nothing were stored.
    Locked([&] { status = s.ReadStatus(); });
    EXPECT_EQ(status, 0);
    EXPECT_NO_THROW(Locked([&] { s.SendGain(); }));
    EXPECT_TRUE(Violations().empty());
}

// With 801 samples, 25 % is 200 from the trigger on, so the trigger falls at index 801 − 200 =
// 601. The 1 kHz sine runs through one period per sweep, which makes that crossing easy to tell
// from its neighbours.
TEST_F(ScopeTest, TriggerCountIsTheShareFromTheTriggerOn)
{
    Connect(2);
    unit.Analog().SetSignal(0, Signal::Sine(0.8, 1000));
    CScope& s = Scope();
    s.SetRangeIndex(0, 3);
    s.SetTimebase(kTimebase);
    s.SetTriggerSource(1);
    s.SetTriggerLevel(0);
    s.SetPreTrigger(25);
    Pass();
    // Arming, waiting and reading stay in this order: the sweep is fetched only after the status
    // reports a complete capture.
    Locked([&] {
        s.Arm();
        while (s.ReadStatus() != CScope::statusComplete) {
        }
        s.ReadSweep();
    });
    // 200 samples from the trigger on: the rising zero crossing sits at 601
    const SHORT* a = CScope::Buffer(0).GetCurrent();
    EXPECT_LE(a[600], 0);
    EXPECT_GE(a[601], 0);
    EXPECT_LT(a[590], 0);
    EXPECT_GT(a[612], 0);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(ScopeTest, TimebaseArithmeticKeepsItsDividersAboveZero)
{
    Connect(2);
    CScope& s = Scope();
    // a sweep just over 0.1024 s with 1024 samples: t = 1024 in slow mode
    int samples = 1024, divider = -1;
    bool slow = false;
    // The first argument is one over the sweep time; samples is read and rewritten. The results
    // fit steps / divider − 1: here 1024 steps of 100 µs with divider 1 leave 1023 samples.
    s.ComputeTimebase(1 / 0.10241, samples, divider, slow);
    EXPECT_TRUE(slow);
    EXPECT_EQ(divider, 1);
    EXPECT_EQ(samples, 1023);
    // a sweep far too short for the clock
    samples = 801;
    // One nanosecond is less than a single 12.5 ns step. The divider must still be 1, as 0 could
    // not be divided by, and the count must not drop to −1.
    s.ComputeTimebase(1e9, samples, divider, slow);
    EXPECT_FALSE(slow);
    EXPECT_EQ(divider, 1);
    EXPECT_GE(samples, 0);
    // an ordinary one: 5 µs/div over 801 samples
    samples = 801;
    // 50 µs are 4000 steps of 12.5 ns; 4000 / 5 − 1 gives 799.
    s.ComputeTimebase(1 / 50e-6, samples, divider, slow);
    EXPECT_FALSE(slow);
    EXPECT_EQ(divider, 5);
    EXPECT_EQ(samples, 799);
    EXPECT_DOUBLE_EQ(s.GetSamplePeriod(5), 62.5e-9);
}

// The worker meets the refusal, but the report has to appear on the thread that pumps the shell.
// The changed range raises the gain command, 217, which the armed fault then refuses.
TEST_F(ScopeTest, RefusedGainEndsTheWorkerAndTheMessageReachesTheUiThread)
{
    Connect(2);
    unit.ArmFault({.kind = FaultKind::Refuse, .opcode = 217});
    Scope().SetRangeIndex(0, 2);
    FakeSink sink;
    sink.Activate();
    card->RegisterInstrument(&sink);
    ASSERT_TRUE(WaitFor([&] { return sink.GetState() == CVIEventSink::Closed; }));
    EXPECT_TRUE(WaitFor([&] { return !card->IsLoopRunning(); }));
    EXPECT_FALSE(card->IsConnected());
    // The message only waits in the shell until Pump runs it here, which is why the thread id
    // below must be this thread's.
    ASSERT_TRUE(WaitFor([&] { return shell.Pending() > 0; }));
    shell.Pump();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.texts[0], CString(u"20014|%1|%2"));
    EXPECT_EQ(reports.threads[0], std::this_thread::get_id());
}

TEST_F(ScopeTest, ReplyCutShortDuringALargeReadEndsTheWorkerWithinTheTimeOut)
{
    struct Case {
        const char* what;
        peer::Fault fault;
    };
    const Case cases[] = {
        {"cut short", {.kind = FaultKind::ShortReply, .opcode = 220, .amount = 5000}},
        {"dropped half-way", {.kind = FaultKind::DropMidReply, .opcode = 220, .amount = 16384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second case needs a fresh connection, and the old report is dropped so that exactly
        // one can be expected again.
        if (card) {
            card.reset();
            server.Stop();
            reports.texts.clear();
        }
        unit.ClearFaults();
        Connect(2);
        std::vector<double> a(8192), b(8192);
        // The read runs on the worker and writes into a and b by reference, so the loop must have
        // ended before this round's arrays go away.
        card->onPoll = [&](devtest::TestCard& t) {
            if (auto* s = dynamic_cast<CScope*>(t.GetSubDevice(CVerface::subScope))) s->ReadSamplesToArrays(8192, a.data(), b.data());
        };
        FakeSink sink;
        sink.Activate();
        unit.ArmFault(c.fault);
        const auto start = std::chrono::steady_clock::now();
        card->RegisterInstrument(&sink);
        ASSERT_TRUE(WaitFor([&] { return !card->IsLoopRunning() && sink.GetState() == CVIEventSink::Closed; }, 5000));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // A missing rest of the reply may cost at most two read time-outs, with 500 ms to spare
        // for scheduling.
        EXPECT_LT(ms, 2 * static_cast<long>(devtest::kReadTimeoutMs) + 500);
        EXPECT_FALSE(card->IsConnected());
        ASSERT_TRUE(WaitFor([&] { return shell.Pending() > 0; }));
        shell.Pump();
        EXPECT_EQ(reports.Count(), 1u);
    }
}

TEST_F(ScopeTest, SetupRecordGoldenBytes)
{
    Connect(2);
    CScope& s = Scope();
    s.SetRangeIndex(0, 3);
    s.SetCoupling(0, 1);
    s.SetRangeIndex(1, 7);
    s.SetCoupling(1, 2);
    s.SetTimebase(4);
    // Only 4 is applied here. Choosing 5 afterwards without a pass keeps the two values apart, so
    // the record shows if they were swapped.
    Pass();  // applied 4
    s.SetTimebase(5);
    s.SetTriggerSource(2);
    s.SetTriggerSlope(1);
    s.SetPreTrigger(60);
    s.SetTriggerLevel(-20);
    s.m_bSingleShot = true;
    CScope::Buffer(0).SetSize(2);
    CScope::Buffer(0).GetCurrent()[0] = 0x0102;
    CScope::Buffer(0).GetCurrent()[1] = -1;
    CScope::Buffer(1).SetSize(1);
    CScope::Buffer(1).GetCurrent()[0] = 0x0040;
    CScope::Buffer(0).SetScale(0.5);
    CScope::Buffer(1).SetScale(2.0);

    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        s.Serialize(ar);
        ar.Close();
    }
    Bytes expected;
    // Appends 32 bits low byte first, so the expected record does not depend on the host's byte
    // order.
    auto word = [&](DWORD w) {
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<BYTE>(w >> (8 * i)));
    };
    // After the leading 1 come the applied timebase 4 and the selected 5. Range 3 of A, coupling 2
    // and range 7 of B follow, then slope 1, source 2, pre-trigger 60 and level −20 in two's
    // complement.
    for (DWORD w : {1u, 4u, 5u, 1u, 1u, 3u, 1u, 2u, 7u, 1u, 2u, 60u, static_cast<DWORD>(-20), 8192u, 1u}) word(w);
    // buffer A: version 2, count 2, last 1, scale 0.5, samples
    for (DWORD w : {2u, 2u, 1u}) word(w);
    // 0.5 as a little-endian double, 0x3FE0000000000000; the samples after it are 16 bits each,
    // low byte first.
    for (BYTE x : {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}) expected.push_back(x);
    for (BYTE x : {0x02, 0x01, 0xFF, 0xFF}) expected.push_back(x);
    // buffer B: count 1, scale 2.0
    for (DWORD w : {2u, 1u, 0u}) word(w);
    for (BYTE x : {0, 0, 0, 0, 0, 0, 0, 0x40}) expected.push_back(x);
    for (BYTE x : {0x40, 0x00}) expected.push_back(x);
    const Bytes stored = file.GetBytes();
    EXPECT_EQ(stored, expected);

    // a round trip through other settings
    s.SetRangeIndex(0, 8);
    s.SetCoupling(1, 0);
    s.SetTimebase(9);
    s.SetTriggerLevel(90);
    CScope::Buffer(0).SetSize(7);
    {
        CMemFile in(stored.data(), static_cast<UINT>(stored.size()));
        CArchive ar(&in, CArchive::load);
        s.Serialize(ar);
    }
    EXPECT_EQ(s.GetRangeIndex(0), 3);
    EXPECT_EQ(s.GetCoupling(0), 1);
    EXPECT_EQ(s.GetCoupling(1), 2);
    EXPECT_EQ(s.GetSelectedTimebase(), 5);
    EXPECT_EQ(s.GetAppliedTimebase(), 4);
    EXPECT_EQ(s.GetTriggerLevel(), -20);
    EXPECT_EQ(s.GetTriggerSource(), 2);
    EXPECT_EQ(CScope::Buffer(0).GetCount(), 2);
    EXPECT_EQ(CScope::Buffer(0).GetCurrent()[1], -1);
    // reading raised every bit: the next pass sends everything
    ClearRecords();
    Pass();
    EXPECT_EQ(Opcodes(), (std::vector<int>{219, 208, 217, 208, 209}));
}

// Each record has one index out of range. The timebase table ends at 21, so 22 is the first one
// past it; −1 would slip through a signed check of the upper end alone. The range of A must still
// be 3 after the throw, not the refused 20 or −1.
TEST_F(ScopeTest, SetupRecordWithAnIndexPastItsTableIsRefused)
{
    Connect(2);
    CScope& s = Scope();
    s.SetRangeIndex(0, 3);
    auto record = [](DWORD applied, DWORD selected, DWORD rangeA, DWORD couplingB) {
        Bytes b;
        for (DWORD w : {1u, applied, selected, 1u, 0u, rangeA, 1u, couplingB, 8u, 0u, 0u, 100u, 0u, 8192u, 0u})
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(w >> (8 * i)));
        return b;
    };
    const Bytes bad[] = {record(40, 3, 3, 0), record(3, 22, 3, 0), record(3, 3, 20, 0), record(3, 3, 3, 7),
                         record(3, 3, static_cast<DWORD>(-1), 0)};
    for (const Bytes& b : bad) {
        CMemFile in(b.data(), static_cast<UINT>(b.size()));
        CArchive ar(&in, CArchive::load);
        EXPECT_THROW(s.Serialize(ar), CArchiveException);
        EXPECT_EQ(s.GetRangeIndex(0), 3);
    }
}

TEST_F(ScopeTest, RangeAndTimebaseCombos)
{
    Connect(2);
    CScope& s = Scope();
    s.SetRangeIndex(0, 2);
    s.SetRangeIndex(1, 6);
    s.SetTimebase(4);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 80, 100), &parent, 8));
    auto text = [&](int i) {
        CString t;
        combo.GetLBText(i, t);
        return t;
    };
    // The flag chooses between volts per division and full range, five times as much: 20 mV/DIV
    // against 100 mV. Each fill replaces the list, so the count stays 9 on the second call, and
    // selects the channel's current range.
    CScope::FillScopeRangeCombo(&combo, 0, true);
    EXPECT_EQ(combo.GetCount(), 9);
    EXPECT_EQ(text(0), CString(u"20 mV/DIV"));
    EXPECT_EQ(text(8), CString(u"10 V/DIV"));
    EXPECT_EQ(combo.GetCurSel(), 2);
    CScope::FillScopeRangeCombo(&combo, 1, false);
    EXPECT_EQ(combo.GetCount(), 9);
    EXPECT_EQ(text(0), CString(u"100 mV"));
    EXPECT_EQ(combo.GetCurSel(), 6);
    // Channel 2 is neither A nor B: it gets a longer list of 15 ranges and no selection.
    CScope::FillScopeRangeCombo(&combo, 2, false);
    EXPECT_EQ(combo.GetCount(), 15);
    EXPECT_EQ(text(14), CString(u"5 kV"));
    EXPECT_EQ(combo.GetCurSel(), -1);
    s.FillTimebaseCombo(&combo);
    EXPECT_EQ(combo.GetCount(), 22);
    EXPECT_EQ(text(0), CString(u"1 \u00B5s/DIV"));
    EXPECT_EQ(text(21), CString(u"10 s/DIV"));
    EXPECT_EQ(combo.GetCurSel(), 4);
    parent.DestroyWindow();
}

// The simulated unit's analogue inputs, oscilloscope and meter at the byte level.
#include "tests/peer/analog.h"
#include "tests/peer/bench.h"
#include "tests/peer/interface_unit.h"
#include "tests/peer/meter_model.h"
#include "tests/peer/scope_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

using peer::AnalogFrontEnd;
using peer::Bytes;
using peer::Signal;

namespace {

struct Analog : ::testing::Test {
    peer::InterfaceUnit unit;
    Bytes Ask(const Bytes& in, bool oneMessage = false)
    {
        unit.Feed(in, oneMessage);
        return unit.TakeOutput(1 << 20);
    }
};

}  // namespace

TEST(Signals, ModelsAndTheirTextForm)
{
    const double pi = std::numbers::pi;
    struct Case {
        const char* text;
        double t, expected;
    } cases[] = {
        {"dc:1.5", 0.3, 1.5},
        {"sine:2:50", 0.005, 2.0},               // a quarter period
        {"sine:2:50:90", 0, 2.0},                // phase in degrees
        {"sine:1:1000:0:0.5", 0.00025, 1.5},     // offset
        {"square:1:10", 0.01, 1.0},
        {"square:1:10", 0.06, -1.0},
        {"triangle:2:1", 0.125, 1.0},
        {"triangle:2:1", 0.5, 0.0},
        {"dc:1+sine:1:1", 0.25, 2.0},
    };
    for (const Case& c : cases) {
        auto s = Signal::Parse(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_NEAR(s->At(c.t), c.expected, 1e-9) << c.text;
    }
    EXPECT_NEAR(Signal::Sine(1, 1).At(1.0 / 12), std::sin(pi / 6), 1e-12);
    EXPECT_DOUBLE_EQ((Signal::Dc(2) + Signal::Sine(1, 5, 0, 0.5)).Mean(), 2.5);
    for (const char* bad : {"", "sine:1", "dc", "dc:x", "saw:1:2", "noise:1:-1", "dc:1+", "sine:1:2:3:4:5"})
        EXPECT_FALSE(Signal::Parse(bad)) << bad;

    // noise is the same at the same instant, and bounded
    const Signal n = Signal::Noise(0.1, 7);
    EXPECT_EQ(n.At(1e-3), Signal::Noise(0.1, 7).At(1e-3));
    EXPECT_NE(n.At(1e-3), Signal::Noise(0.1, 8).At(1e-3));
    for (int i = 0; i < 1000; ++i) EXPECT_LE(std::fabs(n.At(i * 1e-6)), 0.1);
}

TEST(Signals, QuantisationClipsToTheOverflowCodes)
{
    struct Case {
        double volts, range;
        int revision, raw;
    } cases[] = {
        {1.0, 1.0, 2, 511},  {-1.0, 1.0, 2, -511}, {5.0, 1.0, 2, 511},   {-5.0, 1.0, 2, -512},
        {0.5, 1.0, 2, 256},  {1.0, 1.0, 1, 127},   {-5.0, 1.0, 1, -128}, {0.5, 1.0, 1, 64},
    };
    for (const Case& c : cases) EXPECT_EQ(AnalogFrontEnd::Quantise(c.volts, c.range, c.revision), c.raw) << c.volts;
}

TEST_F(Analog, TriggeredCaptureStartsAtTheCrossing)
{
    // 1 kHz sine on A, 1 V range, 12.5 ns x 100 = 1.25 µs per sample
    unit.Analog().SetSignal(0, Signal::Sine(0.8, 1000));
    EXPECT_EQ(Ask({217, 0x08, 0x03}), Bytes{'!'});
    EXPECT_EQ(Ask({219, 0, 0, 100, 0x03, 0x21}), Bytes{'!'});
    // half of 801 from the trigger on, source A, rising, level 50 % of 1 V
    EXPECT_EQ(Ask({208, 0x01, 0x90, 6}), Bytes{'!'});
    Ask({209, 63});
    const int n = 801;
    const double t0 = unit.Scope().CaptureStart(n);
    const double period = 1.25e-6;
    const double level = 63 / 127.0;
    const int triggerIndex = n - 400;
    EXPECT_LT(unit.Analog().Input(0, t0 + (triggerIndex - 1) * period), level);
    EXPECT_GE(unit.Analog().Input(0, t0 + triggerIndex * period), level);
    // and the block carries exactly those samples, channel A only
    const Bytes reply = Ask({220, 0x03, 0x21, 1});
    ASSERT_EQ(reply.size(), 2u * n);
    const int raw = static_cast<std::int16_t>((reply[2 * triggerIndex] << 8) | reply[2 * triggerIndex + 1]);
    EXPECT_EQ(raw, unit.Analog().Sample(0, t0 + triggerIndex * period));
    EXPECT_TRUE(unit.Violations().empty());
}

TEST_F(Analog, StatusMovesOnWithQueries)
{
    unit.Scope().SetStatusQueries(2, 1);
    Ask({208, 0, 100, 6});
    EXPECT_EQ(Ask({213}), Bytes{0});
    EXPECT_EQ(Ask({210}), Bytes{'!'});
    EXPECT_EQ(Ask({213, 213, 213, 213, 213}), (Bytes{1, 1, 2, 3, 3}));
    Ask({211});
    EXPECT_EQ(Ask({213}), Bytes{0});
    // free run skips the waiting
    Ask({208, 0, 100, 0});
    Ask({210});
    EXPECT_EQ(Ask({213, 213}), (Bytes{2, 3}));
}

TEST_F(Analog, EachGenerationRefusesTheOthersCommands)
{
    // revision 2 by default
    EXPECT_EQ(Ask({216, 0, 0, 1, 0x03, 0x20}), Bytes{'?'});
    EXPECT_EQ(Ask({100}), Bytes{'?'});
    EXPECT_EQ(unit.Violations().size(), 2u);
    unit.ClearRecords();
    unit.SetRevision(1);
    EXPECT_EQ(Ask({219, 0, 0, 5, 0x03, 0x21}), Bytes{'?'});
    EXPECT_EQ(Ask({102}), Bytes{'?'});
    EXPECT_EQ(Ask({221}), Bytes{'?'});
    EXPECT_EQ(Ask({216, 0, 0, 1, 0x03, 0x20}), Bytes{'!'});
    EXPECT_EQ(unit.Violations().size(), 3u);
}

TEST_F(Analog, BlockCommandSplitAcrossMessagesIsAViolation)
{
    Ask({219, 0, 0}, true);
    Ask({5, 0x03, 0x21}, true);
    ASSERT_EQ(unit.Violations().size(), 1u);
    // a plain command may come in pieces
    unit.ClearRecords();
    Ask({217, 0x08}, true);
    Ask({0x08}, true);
    EXPECT_TRUE(unit.Violations().empty());
}

TEST_F(Analog, RevisionOneSlowSingleChannelBlockIsInterleaved)
{
    unit.SetRevision(1);
    unit.Analog().SetSignal(0, Signal::Dc(0.5));
    unit.Analog().SetSignal(1, Signal::Dc(-0.5));
    Ask({217, 0x03, 0x03});
    Ask({216, 1, 0, 10, 0x01, 0xF4});
    const Bytes reply = Ask({212, 0x1F, 0xFC, 0, 4, 0, 1, 2});
    EXPECT_EQ(reply, (Bytes{64, 0xC0, 64, 0xC0, 64, 0xC0, 64, 0xC0}));
    EXPECT_TRUE(unit.Violations().empty());
}

TEST_F(Analog, FaultsReplaceOrCutAReply)
{
    unit.ArmFault({.kind = peer::FaultKind::ReplaceReply, .opcode = 213, .skip = 1, .times = -1, .reply = {7}});
    EXPECT_EQ(Ask({213, 213, 213}), (Bytes{0, 7, 7}));
    unit.ArmFault({.kind = peer::FaultKind::DropMidReply, .opcode = 220, .amount = 3});
    EXPECT_EQ(Ask({220, 0, 4, 1, 213}).size(), 3u);
    EXPECT_TRUE(unit.TakeTransportActions().dropWhenServed);
}

TEST_F(Analog, MeterValueBlockOfADcInput)
{
    unit.Analog().SetSignal(0, Signal::Dc(0.5));
    unit.Analog().SetSignal(1, Signal::Dc(-1.0));
    unit.Meter().SetMeasuringQueries(1);
    // mode 10, ranges 3 and 3, 4 samples
    EXPECT_EQ(Ask({97, 0, 10, 0x03, 0x03, 0, 4}), Bytes{'!'});
    EXPECT_EQ(Ask({98, 101, 101}), (Bytes{'!', 1, 2}));
    const Bytes v = Ask({102});
    const Bytes expected{0x01, 0x00, 0xFE, 0x01,                           // instantaneous 256, -511
                         0, 0, 0x04, 0x00, 0xFF, 0xFF, 0xF8, 0x04,         // sums of s
                         0, 0, 0x04, 0x00, 0, 0, 0x07, 0xFC,               // sums of |s|
                         0, 0x04, 0, 0, 0, 0x0F, 0xF0, 0x04,               // sums of s²
                         0x01, 0x00, 0x01, 0x00, 0xFE, 0x01, 0xFE, 0x01};  // min, max of A, of B
    EXPECT_EQ(v, expected);
    EXPECT_EQ(Ask({101}), Bytes{0});  // read: idle again
    Ask({103, 1});
    EXPECT_TRUE(unit.Violations().empty());
    unit.SetFirmware(238);
    Ask({103, 1});
    EXPECT_EQ(unit.Violations().size(), 1u);
}

// The named bench through the meter: the six quantities against values worked out by hand, the
// same bench seen by the scope, the overload and the generator wiring.
TEST_F(Analog, MeterBenchGivesTheQuantitiesWorkedOutByHand)
{
    ASSERT_TRUE(peer::ApplyBench(unit, "meters"));
    EXPECT_FALSE(peer::ApplyBench(unit, "no such bench"));
    // A on range 5 (5 V) DC, B on range 2 (0.5 V) DC; 2048 samples are one 50 Hz period
    unit.Analog().SetGainWord(0x0205);
    const double lsbA = 5.0 / 511, lsbB = 0.5 / 511;
    const peer::MeterQuantities a = unit.Meter().Quantities(0);
    EXPECT_NEAR(a.average, 1.5, lsbA);
    EXPECT_NEAR(a.rms, std::sqrt(1.5 * 1.5 + 2.0 * 2.0 / 2), lsbA);
    EXPECT_NEAR(a.peak, 3.5, lsbA);
    EXPECT_NEAR(a.peakToPeak, 4.0, 2 * lsbA);
    EXPECT_NEAR(a.instantaneous, 1.5, lsbA);  // the window starts at the sine's zero
    EXPECT_FALSE(a.overload);
    const peer::MeterQuantities b = unit.Meter().Quantities(1);
    EXPECT_NEAR(b.average, 0.3, lsbB);
    EXPECT_NEAR(b.rectified, 0.3, lsbB);
    EXPECT_NEAR(b.peakToPeak, 0.0, lsbB);
    // the scope model reads the same inputs
    EXPECT_EQ(unit.Analog().Sample(1, 0.0), peer::AnalogFrontEnd::Quantise(0.3, 0.5, 2));

    // AC coupling of A takes the 1.5 V away: the sine's rectified mean is 2 x 2 / pi
    unit.Analog().SetGainWord(0x0285);
    const peer::MeterQuantities ac = unit.Meter().Quantities(0);
    EXPECT_NEAR(ac.average, 0.0, lsbA);
    EXPECT_NEAR(ac.rectified, 4.0 / std::numbers::pi, 2 * lsbA);
    EXPECT_NEAR(ac.rms, 2.0 / std::sqrt(2.0), lsbA);

    ASSERT_TRUE(peer::ApplyBench(unit, "meters:overload"));
    unit.Analog().SetGainWord(0x0208);  // 50 V is the highest the meter steps to
    EXPECT_TRUE(unit.Meter().Quantities(0).overload);
    EXPECT_FALSE(unit.Meter().Quantities(1).overload);

    ASSERT_TRUE(peer::ApplyBench(unit, "meters:generator"));
    unit.Analog().SetGainWord(0x0606);
    EXPECT_NEAR(unit.Meter().Quantities(0).rms, 0.0, 1e-12);  // the generator is off
    unit.Analog().SetGenerator(Signal::Dc(2.0));
    EXPECT_NEAR(unit.Meter().Quantities(0).average, 2.0, 10.0 / 511);
    EXPECT_NEAR(unit.Meter().Quantities(1).average, 2.0, 10.0 / 511);  // not twice: wired, not added
}

TEST(Bench, EveryNamedSetUpApplies)
{
    std::set<std::string> names;
    for (const auto& b : peer::BenchSetups()) {
        EXPECT_TRUE(names.insert(b.name).second) << b.name;
        EXPECT_FALSE(b.description.empty()) << b.name;
        peer::InterfaceUnit unit;
        EXPECT_TRUE(peer::ApplyBench(unit, b.name));
    }
    EXPECT_TRUE(names.count("meters"));
}

// The sample course's board: a DC level on A that the relays' faults change, a sine on B.
TEST_F(Analog, TheSampleBoardsRelaysSwitchItsFaultsIntoInputA)
{
    ASSERT_TRUE(peer::ApplyBench(unit, "sample"));
    unit.Analog().SetGainWord(0x0606);  // 10 V ranges
    const double lsb = 10.0 / 511;
    EXPECT_NEAR(unit.Meter().Quantities(0).average, 2.0, lsb);  // 12 V x 1k / 6k
    EXPECT_NEAR(unit.Meter().Quantities(1).rms, 1.0 / std::sqrt(2.0), lsb);
    EXPECT_NEAR(unit.Meter().Quantities(1).average, 0.0, lsb);
    // the fault page's state: R2 and R3 shorted, the whole 12 V across R1
    struct Case {
        int relays;
        double volts;
    } cases[] = {{5, 12.0}, {1, 12.0 / 4}, {4, 12.0 / 3}, {0, 2.0}};
    unit.Analog().SetGainWord(0x0607);  // 20 V on A
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relays);
        EXPECT_EQ(Ask({50, static_cast<std::uint8_t>(c.relays)}), Bytes{'!'});
        EXPECT_NEAR(unit.Meter().Quantities(0).average, c.volts, 20.0 / 511);
        EXPECT_DOUBLE_EQ(peer::SampleBoardVoltageA(c.relays), c.volts);
    }
    // another bench takes the board away: the relays switch nothing any more
    ASSERT_TRUE(peer::ApplyBench(unit, "meters:dc"));
    Ask({50, 5});
    EXPECT_NEAR(unit.Meter().Quantities(0).average, 1.0, 20.0 / 511);
    EXPECT_TRUE(unit.Violations().empty());
}

// The function generator end to end against the simulated unit.
#include "hardware/funcgen.h"
#include "hardware/scope.h"
#include "hardware/tests/support/device_fixture.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "tests/peer/analog.h"
#include "tests/peer/funcgen_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using devtest::DeviceFixture;
using peer::Bytes;

namespace {

struct FuncGen : DeviceFixture {
    // The cast result is dereferenced at once, so the sub-device must have been created before the
    // first call.
    CFuncGen& Gen() { return *dynamic_cast<CFuncGen*>(card->GetSubDevice(CVerface::subFuncGen)); }
    // The settings are the class's: every test starts from the same ones, all sent.
    void ConnectWithGenerator(int revision = 2)
    {
        // Puts known settings in place, sends them in one pass and then drops the records, so that
        // a test sees just the commands its own changes cause.
        Connect(revision);
        card->CreateSubDevice(CVerface::subFuncGen);
        Gen().SetOutputOn(false);
        // The range goes before the frequency, because choosing another range replaces the
        // frequency: in SteppingStopsAtTheRangeLimits, 1000 becomes 1 when range 1 is chosen.
        Gen().SetFrequencyRange(0);
        Gen().SetFrequency(1000);
        Gen().SetAmplitude(0);
        Gen().SetAmplitudeRange(0);
        Gen().SetOffset(50);
        Gen().SetWaveform(0);
        Pass();
        ClearRecords();
    }
    Bytes Store()
    {
        CMemFile out;
        {
            // The inner scope ends the archive before the length is taken; until then bytes may
            // still sit in the archive's buffer and be missing from the file.
            CArchive ar(&out, CArchive::store);
            Gen().Serialize(ar);
        }
        const auto n = static_cast<size_t>(out.GetLength());
        Bytes b(n);
        out.SeekToBegin();
        out.Read(b.data(), static_cast<UINT>(n));
        return b;
    }
    // Reads a record into the live generator, so its current settings are replaced by those in the
    // bytes.
    void Load(const Bytes& b)
    {
        CMemFile in(b.data(), static_cast<UINT>(b.size()));
        CArchive ar(&in, CArchive::load);
        Gen().Serialize(ar);
    }
    // The command with its body, as the unit took them.
    Bytes Table(int opcode) { return Last(opcode); }
};

// The parameter is the unit's revision, handed to ConnectWithGenerator; the tests on this fixture
// run once for each value listed at INSTANTIATE_TEST_SUITE_P.
struct FuncGenRevision : FuncGen, ::testing::WithParamInterface<int> {
};

// Appends the low byte first, as the archive stores a DWORD: 440 = 0x1B8 becomes B8 01 00 00.
void Put32(Bytes& b, DWORD w)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(w >> (8 * i)));
}

}  // namespace

TEST_F(FuncGen, FirstPassSendsTheWholeStateThenOnlyWhatChanged)
{
    // Connects by hand, because ConnectWithGenerator would run the first pass itself and clear the
    // very commands checked here.
    Connect(2);
    card->CreateSubDevice(CVerface::subFuncGen);
    // the settings are the class's: start from the ones this sequence assumes
    Gen().SetOutputOn(false);
    Gen().SetFrequencyRange(0);
    Gen().SetFrequency(1000);
    Gen().SetAmplitude(0);
    Gen().SetAmplitudeRange(0);
    Gen().SetWaveform(0);
    Gen().SetOffset(50);
    Pass();
    // created, then frequency, the range at zero amplitude, offset, amplitude, waveform, output last
    EXPECT_EQ(Opcodes(), (std::vector<int>{14, 202, 195, 198, 201, 195, 196, 193}));
    // The offset of 50 percent is scaled to a byte and cut off: 50 * 255 / 100 = 127.5, sent as
    // 127.
    EXPECT_EQ(Last(201), (Bytes{201, 127}));
    ClearRecords();
    // A second pass without a change must stay silent, which shows that the first one marked the
    // settings as sent.
    Pass();
    EXPECT_TRUE(Opcodes().empty());

    Gen().SetAmplitude(40);
    Gen().SetOutputOn(true);
    Pass();
    EXPECT_EQ(Opcodes(), (std::vector<int>{195, 192}));
    EXPECT_EQ(Last(195), (Bytes{195, 102}));  // 40 * 255 / 100
    EXPECT_TRUE(unit.FuncGen().Get().output);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(FuncGen, NewGenerationDividersOfTheFourExamples)
{
    // The produced frequency is 80 MHz divided by both factors. For 1000 Hz, 800 * 100 = 80000
    // hits it exactly; for 30000 Hz, 889 * 3 = 2667 gives about 29996.3 Hz, the nearby value that
    // f must then hold.
    struct Case {
        double f;
        WORD first, second;
        double produced;
    } cases[] = {
        {1000, 800, 100, 1000},
        {1, 1300, 61538, 80e6 / (61538.0 * 1300)},
        {30000, 889, 3, 80e6 / (3.0 * 889)},
        {1e6, 40, 2, 1e6},
    };
    for (const Case& c : cases) {
        // f goes in as the wanted frequency and comes back as the produced one, hence the copy.
        // The fine value starts at 9 so that the expected 0 proves it was written.
        double f = c.f;
        BYTE fine = 9;
        WORD divider = 0, prescaler = 0;
        CFuncGen::ComputeDivider(2, f, fine, divider, prescaler);
        EXPECT_EQ(prescaler, c.first) << c.f;
        EXPECT_EQ(divider, c.second) << c.f;
        EXPECT_EQ(fine, 0) << c.f;
        EXPECT_NEAR(f, c.produced, 1e-9 * c.produced) << c.f;
    }
    // the word on the wire is in 0.1 Hz; the record follows for display
    ConnectWithGenerator(2);
    Gen().SetFrequency(1000);
    Pass();
    // 1000 Hz is 10000 tenths, 0x2710, sent as four bytes with the high byte first.
    EXPECT_EQ(Last(202), (Bytes{202, 0x00, 0x00, 0x27, 0x10}));
    WORD first = 0, second = 0;
    Gen().GetDividers(&first, &second, nullptr);
    EXPECT_EQ(first, 800);
    EXPECT_EQ(second, 100);
    EXPECT_DOUBLE_EQ(unit.FuncGen().Get().frequency, 1000);
}

TEST_F(FuncGen, OldGenerationDividersProduceTheFrequencyWithinOnePercent)
{
    for (double want : {0.5, 1.0, 3.7, 50.0, 999.0, 12345.0, 77777.0, 250000.0, 500000.0, 1e6}) {
        double f = want;
        BYTE fine;
        WORD divider, prescaler;
        CFuncGen::ComputeDivider(1, f, fine, divider, prescaler);
        // The simulated unit's own formula turns the dividers back into a frequency, so the result
        // is checked against a second calculation and not only against the returned f.
        const double produced = peer::FuncGenModel::FrequencyFromDivider(1, prescaler, divider, fine);
        EXPECT_NEAR(produced, want, want * 0.01) << want;
        EXPECT_DOUBLE_EQ(f, produced) << want;
        // The prescaler has to stay within 32 to 8192 from 0.5 Hz up to 1 MHz, even where another
        // split would also reach the frequency.
        EXPECT_GE(prescaler, 32) << want;
        EXPECT_LE(prescaler, 8192) << want;
    }
    // a frequency nothing can produce gives an empty record instead of a division by zero
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        for (int revision : {1, 2}) {
            double f = bad;
            // The outputs start at 1, so the zeros expected below must have been written by the
            // call and cannot be left over.
            BYTE fine = 1;
            WORD divider = 1, prescaler = 1;
            CFuncGen::ComputeDivider(revision, f, fine, divider, prescaler);
            EXPECT_EQ(prescaler, 0);
            EXPECT_EQ(divider, 0);
            EXPECT_EQ(f, 0);
        }
    }
    // and on the wire: 194 only, the unit makes what was asked
    ConnectWithGenerator(1);
    Gen().SetFrequencyRange(3);
    Gen().SetFrequency(4321);
    Pass();
    EXPECT_EQ(Opcodes(), (std::vector<int>{194}));
    // 43.21 is one percent of 4321, the same tolerance as for the calculated dividers above.
    EXPECT_NEAR(unit.FuncGen().Get().frequency, 4321, 43.21);
    EXPECT_TRUE(Violations().empty());
}

TEST_P(FuncGenRevision, AmplitudeRangeSwitchesAtZeroAndTheAmplitudeComesBack)
{
    ConnectWithGenerator(GetParam());
    Gen().SetAmplitude(80);
    Pass();
    ClearRecords();
    Gen().SetAmplitudeRange(2);
    Pass();
    const auto cmds = Commands();
    ASSERT_EQ(cmds.size(), 3u);
    // The amplitude is taken to zero before the range switches and restored afterwards, so the old
    // level is never put out in the new range. 80 percent comes back as 80 * 255 / 100 = 204.
    EXPECT_EQ(cmds[0].bytes, (Bytes{195, 0}));
    EXPECT_EQ(cmds[1].bytes, (Bytes{198, 2}));
    EXPECT_EQ(cmds[2].bytes, (Bytes{195, 204}));
    // Range 2 divides the 10 V by 100, and 127 counts make up the peak: 0.1 V / 127 is about 0.79
    // mV per count.
    EXPECT_DOUBLE_EQ(Gen().GetVoltsPerCount(), 10.0 / 100 / 127);
    EXPECT_TRUE(Violations().empty());
}

TEST_P(FuncGenRevision, WaveValuesAtAndBeyondTheLimits)
{
    const int revision = GetParam();
    ConnectWithGenerator(revision);
    const double values[] = {1, -1, -1.5, 2, 0};
    // Covers both limits, a value beyond each and zero. The count 5 precedes the values in both
    // table commands, high byte first.
    Locked([&] { Gen().SendWaveTable(5, values); });
    if (revision >= 2) {
        // the header in its block, "!", the body in one write, "!"
        EXPECT_EQ(Table(203), (Bytes{203, 0, 5, 0x01, 0xFF, 0xFE, 0x02, 0xFE, 0x01, 0x01, 0xFF, 0x00, 0x00}));
    } else {
        // One byte per value here: -1 to 1 maps to 0 to 255, with 0 at 127, and values beyond the
        // limits end at 0 or 255.
        EXPECT_EQ(Table(197), (Bytes{197, 0, 5, 255, 0, 0, 255, 127}));
    }
    // Sending a table also selects it in the unit, which is why no separate select command is
    // needed.
    EXPECT_EQ(unit.FuncGen().Get().waveform, 6);
    // the link is still in step after the two phases
    ClearRecords();
    // An ordinary command follows as a probe: a byte too many or too few in the table transfer
    // would spoil it. One percent is 2.55, cut off to 2.
    Gen().SetAmplitude(1);
    Pass();
    EXPECT_EQ(Last(195), (Bytes{195, 2}));
    EXPECT_TRUE(Violations().empty());
}

TEST_P(FuncGenRevision, FormulaWaveformIsSampledOnceAndThenSelected)
{
    const int revision = GetParam();
    ConnectWithGenerator(revision);
    EXPECT_TRUE(Gen().SetFormula(u"sin(x)", false));
    // An accepted formula is kept in upper case; a rejected one returns false and leaves the
    // previous text in force.
    EXPECT_EQ(Gen().GetSettings().formula, CString(u"SIN(X)"));
    EXPECT_FALSE(Gen().SetFormula(u"sin(", false));
    EXPECT_EQ(Gen().GetSettings().formula, CString(u"SIN(X)"));

    Gen().SetWaveform(CFuncGen::kFormulaWaveform);
    Pass();
    const int table = revision >= 2 ? 203 : 197;
    EXPECT_EQ(Opcodes(), (std::vector<int>{table}));  // no 196 for a table just sent
    const auto model = unit.FuncGen().Get();
    // The 8192 samples span one period of 2 pi, so a quarter of it lies at index 2048 and three
    // quarters at 6144.
    ASSERT_EQ(model.table.size(), 8192u);
    EXPECT_NEAR(model.table[2048], 1.0, 0.01);   // X = pi / 2
    EXPECT_NEAR(model.table[6144], -1.0, 0.01);  // X = 3 pi / 2
    // Sending the table clears this flag, and that is what lets the next selection go out as a
    // plain 196.
    EXPECT_FALSE(Gen().GetSettings().formulaChanged);

    // the same formula again: only selected
    ClearRecords();
    Gen().SetWaveform(CFuncGen::kFormulaWaveform);
    Pass();
    EXPECT_EQ(Last(196), (Bytes{196, 6}));
    EXPECT_EQ(Opcodes().size(), 1u);

    // a stored formula that cannot be evaluated sends nothing
    ClearRecords();
    // SetFormula accepts this text, as it is well formed; the division by zero shows up when the
    // pass samples it, and then neither a table nor a select command may go out.
    EXPECT_TRUE(Gen().SetFormula(u"1/(X-X)", false));
    Gen().SetWaveform(CFuncGen::kFormulaWaveform);
    Pass();
    EXPECT_TRUE(Opcodes().empty());
    EXPECT_TRUE(Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, FuncGenRevision, ::testing::Values(1, 2));

TEST_F(FuncGen, SteppingStopsAtTheRangeLimits)
{
    ConnectWithGenerator(2);
    ASSERT_TRUE(Gen().SetFrequencyRange(1));  // 1 to 100 Hz by 1
    // Choosing the range already in force returns false and leaves the frequency alone.
    EXPECT_FALSE(Gen().SetFrequencyRange(1));
    // The 1000 Hz set before lies outside the new range, and the frequency now stands at its lower
    // end, where a step down is refused.
    EXPECT_EQ(Gen().GetSettings().frequency, 1);
    EXPECT_FALSE(Gen().FrequencyDown());
    Gen().SetFrequency(100);
    Pass();
    ClearRecords();
    // A refused step must not mark the frequency as changed either, or the next pass would send it
    // again.
    EXPECT_FALSE(Gen().FrequencyUp());
    Pass();
    EXPECT_TRUE(Opcodes().empty());
    EXPECT_TRUE(Gen().FrequencyDown());
    EXPECT_EQ(Gen().GetSettings().frequency, 99);

    Gen().SetAmplitude(100);
    // Amplitude and offset are percentages from 0 to 100, and a step past an end returns false
    // without moving them.
    EXPECT_FALSE(Gen().AmplitudeUp());
    Gen().SetOffset(0);
    EXPECT_FALSE(Gen().OffsetDown());
    EXPECT_TRUE(Gen().OffsetUp());
    EXPECT_EQ(Gen().GetOffset(), 1);
}

TEST_F(FuncGen, SineSetOnTheGeneratorIsCapturedOnChannelB)
{
    ConnectWithGenerator(2);
    Gen().SetFrequencyRange(2);
    Gen().SetFrequency(1000);
    Gen().SetAmplitude(50);  // 5 V peak in range 0
    Gen().SetWaveform(0);
    Gen().SetOutputOn(true);
    CScope& s = Scope();
    s.SetRangeIndex(1, 6);  // 10 V
    s.SetTimebase(7);       // 200 µs/div: 801 samples of 2.5 µs
    // The pass has to send the generator and scope settings before the sweep is read, or the
    // capture would still show the old state.
    Pass();
    Locked([&] { s.ReadSweep(); });
    // One count of the 10 V range, about 0.02 V; the peaks may be off by two of them.
    const double lsb = 10.0 / 511;
    // The extremes start outside the range of 10 V, so the first sample replaces both.
    double top = -100, bottom = 100, previous = 0;
    int rising = 0;
    std::vector<double> a(801), volts(801);
    Locked([&] { s.ReadSamplesToArrays(801, a.data(), volts.data()); });
    for (int i = 0; i < 801; ++i) {
        top = std::max(top, volts[i]);
        bottom = std::min(bottom, volts[i]);
        // Counts steps from below zero to zero or above. 800 intervals of 2.5 µs last 2 ms, two
        // periods at 1000 Hz, hence two rising crossings.
        if (i && previous < 0 && volts[i] >= 0) ++rising;
        previous = volts[i];
    }
    EXPECT_NEAR(top, 127 / 255.0 * 10, 2 * lsb);  // 50 % is the byte 127
    EXPECT_NEAR(bottom, -top, 2 * lsb);
    EXPECT_EQ(rising, 2);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(FuncGen, SetupRecordGoldenBytesAndLoadedValuesHeldToTheSetters)
{
    ConnectWithGenerator(2);
    Gen().SetWaveform(3);
    Gen().SetFrequencyRange(2);
    Gen().SetFrequency(440);
    Gen().SetAmplitude(75);
    Gen().SetAmplitudeRange(1);
    ASSERT_TRUE(Gen().SetFormula(u"x", false));
    Bytes expected;
    Put32(expected, 1);
    Put32(expected, 3);
    Put32(expected, 2);
    const Bytes f440{0, 0, 0, 0, 0, 0x80, 0x7B, 0x40};  // 440.0
    expected.insert(expected.end(), f440.begin(), f440.end());
    Put32(expected, 0);
    Put32(expected, 75);
    Put32(expected, 1);
    const Bytes stored = Store();
    // the archive's string form is the framework's; check the numbers before it
    ASSERT_GT(stored.size(), expected.size());
    // Six words and one 8-byte double make 6 * 4 + 8 = 32 bytes; the string that follows is left
    // out of the comparison.
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 32), expected);

    // round trip: the output stays off and everything goes out again
    Gen().SetOutputOn(true);
    // Changes the frequency and switches the output on, so that the values found after loading
    // must come from the record.
    Gen().SetFrequency(1);
    Pass();
    ClearRecords();
    Load(stored);
    EXPECT_EQ(Gen().GetSettings().frequency, 440);
    EXPECT_EQ(Gen().GetSettings().formula, CString(u"X"));
    EXPECT_FALSE(Gen().GetSettings().outputOn);
    Pass();
    // 193 switches the output off and comes last, after the other settings have gone out.
    EXPECT_EQ(Opcodes().back(), 193);

    // indices past their tables, NaN and out-of-range values are held to what the setters accept
    Bytes bad;
    Put32(bad, 1);
    Put32(bad, 77);   // waveform
    Put32(bad, 12);   // frequency range
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BYTE raw[8];
    // Copies the bit pattern as it is, the way a damaged record would deliver it to the loader.
    std::memcpy(raw, &nan, 8);
    bad.insert(bad.end(), raw, raw + 8);
    Put32(bad, 0);
    Put32(bad, 150);  // amplitude
    Put32(bad, 5);    // amplitude range
    // The tail of the valid record is reused, so the loader finds a readable formula and only the
    // numbers are out of bounds.
    bad.insert(bad.end(), stored.begin() + 32, stored.end());
    Load(bad);
    const auto s = Gen().GetSettings();
    EXPECT_EQ(s.waveform, CFuncGen::kMaxWaveform);
    EXPECT_EQ(s.frequencyRange, 6);
    // The NaN cannot be brought into a range by comparing, so the frequency ends as 100000, a
    // valid value in the corrected range 6.
    EXPECT_EQ(s.frequency, 100000);
    EXPECT_EQ(s.amplitude, 100);
    EXPECT_EQ(s.amplitudeRange, 2);
    ClearRecords();
    Pass();
    // 100000 Hz is 1000000 tenths, 0x000F4240, high byte first; the corrected value, not the
    // stored NaN, reaches the unit.
    EXPECT_EQ(Last(202), (Bytes{202, 0x00, 0x0F, 0x42, 0x40}));  // 100 kHz in 0.1 Hz
    EXPECT_TRUE(Violations().empty());
}

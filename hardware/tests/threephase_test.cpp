// The three-phase generator end to end against the simulated unit.
#include "hardware/tests/support/device_fixture.h"
#include "hardware/threephasegen.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "tests/peer/threephase_model.h"

#include <gtest/gtest.h>

using devtest::DeviceFixture;
using peer::Bytes;

namespace {

// Adds the three-phase generator to the common fixture. Tests call ConnectWithGenerator first,
// since Gen dereferences the sub-device directly.
struct ThreePhase : DeviceFixture {
    C3PhaseGen& Gen() { return *dynamic_cast<C3PhaseGen*>(card->GetSubDevice(CVerface::sub3PhaseGen)); }
    void ConnectWithGenerator()
    {
        Connect(2);
        card->CreateSubDevice(CVerface::sub3PhaseGen);
        // the settings are the class's: start every test from the same ones
        Gen().ResetSettings();
        // Known values are set and sent once, then the records are emptied, so a test's first Pass
        // shows just what the test itself changed.
        Gen().SetOutputOn(false);
        Gen().SetFrequency(50);
        Gen().SetAmplitudes(0, 0, 0);
        Pass();
        ClearRecords();
    }
    // Feeds a hand-made record through Serialize, the way a stored document would be read.
    void Load(const Bytes& b)
    {
        CMemFile in(b.data(), static_cast<UINT>(b.size()));
        CArchive ar(&in, CArchive::load);
        Gen().Serialize(ar);
    }
};

// Writes each value as four bytes, lowest first, as the archive reads a DWORD: 300 is 0x12C and
// becomes 2C 01 00 00.
Bytes Words(std::initializer_list<DWORD> words)
{
    Bytes b;
    for (DWORD w : words)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(w >> (8 * i)));
    return b;
}

}  // namespace

TEST_F(ThreePhase, OutputGoesOffFirstAndComesOnLast)
{
    ConnectWithGenerator();
    Gen().SetOutputOn(true);
    Gen().SetAmplitudes(100, 50, 0);
    Pass();
    // Switching on: the amplitudes (69) are in place before the output comes on (64).
    EXPECT_EQ(Opcodes(), (std::vector<int>{69, 64}));
    // Percent are scaled to 0..255 and cut: 100 gives 255, 50 gives 127 from 127.5, and 0 stays 0.
    EXPECT_EQ(Last(69), (Bytes{69, 255, 127, 0}));
    ClearRecords();
    Gen().SetOutputOn(false);
    Gen().SetAmplitudes(10, 10, 10);
    Pass();
    // Switching off: 65 goes out ahead of the new amplitudes, so they never appear at a live
    // output.
    EXPECT_EQ(Opcodes(), (std::vector<int>{65, 69}));
    EXPECT_FALSE(unit.ThreePhase().Get().output);
    ClearRecords();
    Pass();
    EXPECT_TRUE(Opcodes().empty());  // nothing changed, nothing sent
    EXPECT_TRUE(Violations().empty());
}

TEST_F(ThreePhase, AnglesGoOutAs360MinusTheAngle)
{
    ConnectWithGenerator();
    Gen().SetPhaseAngles(0, 120);
    Pass();
    // The angles are 16-bit with the high byte first: 360 - 0 is 0x0168 and 360 - 120 is 240, or
    // 0x00F0.
    EXPECT_EQ(Last(71), (Bytes{71, 0x01, 0x68, 0x00, 0xF0}));
    EXPECT_EQ(unit.ThreePhase().Get().angle, (std::array<int, 2>{0, 120}));
    // the same frequency again is no change
    ClearRecords();
    Gen().SetFrequency(50);
    Pass();
    EXPECT_TRUE(Opcodes().empty());
}

TEST_F(ThreePhase, FormulaTableSamples)
{
    ConnectWithGenerator();
    // A sample is a signed 16-bit number, high byte first: the formula's value, held to -1..1,
    // times -512. So 0.25 gives -128, which is FF 80, while 1.5 counts as 1 and gives -512, which
    // is FE 00.
    struct Case {
        const char16_t* formula;
        BYTE hi, lo;
    } cases[] = {{u"1.5", 0xFE, 0x00}, {u"-1.5", 0x02, 0x00}, {u"0.25", 0xFF, 0x80}, {u"0-1", 0x02, 0x00}};
    for (const Case& c : cases) {
        std::array<BYTE, 2 * C3PhaseGen::kTablePoints> table{};
        ASSERT_TRUE(C3PhaseGen::BuildWaveTable(c.formula, table));
        EXPECT_EQ(table[0], c.hi);
        EXPECT_EQ(table[1], c.lo);
    }
    // the points run from 0 to one step short of 2π
    std::array<BYTE, 2 * C3PhaseGen::kTablePoints> table{};
    ASSERT_TRUE(C3PhaseGen::BuildWaveTable(u"X/(2*PI)", table));
    // Bytes 512 and 513 hold point 256, the last of 257. There X/(2*PI) is 256/257, and times -512
    // that is -510.007, cut to -510.
    const int last = static_cast<SHORT>((table[512] << 8) | table[513]);
    EXPECT_EQ(last, static_cast<int>(-512.0 * 256 / 257));
    std::array<BYTE, 2 * C3PhaseGen::kTablePoints> untouched{};
    // A formula with an open bracket is turned down through the return value, without an
    // exception.
    EXPECT_FALSE(C3PhaseGen::BuildWaveTable(u"SIN(", untouched));

    // through a loaded record, the table reaches the unit in one command
    Bytes rec = Words({2, 0, 0, 0, 0, 6, 30, 50, 0, 0, 0, 120, 240});
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar << CString(u"0.25");
        // Closing flushes the archive's buffer into the file; the bytes are fetched after that.
        ar.Close();
    }
    const Bytes s = f.GetBytes();
    rec.insert(rec.end(), s.begin(), s.end());
    Load(rec);
    Pass();
    const auto st = unit.ThreePhase().Get();
    ASSERT_EQ(st.table.size(), 257u);
    // The formula is a constant, so point 100 holds the same -128 as the first point did above.
    EXPECT_EQ(st.table[100], -128);
    EXPECT_EQ(st.waveform, 6);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(ThreePhase, LoadingClampsAndVersionOneOnlySwitchesOff)
{
    ConnectWithGenerator();
    Gen().SetOutputOn(true);
    Gen().SetAmplitudes(40, 40, 40);
    Pass();
    ClearRecords();
    // version 1: everything stays but the output
    Load(Words({1}));
    EXPECT_FALSE(Gen().GetSettings().outputOn);
    EXPECT_EQ(Gen().GetSettings().amplitude[0], 40);
    Pass();
    EXPECT_EQ(Opcodes().front(), 65);
    // The amplitudes go out again after loading although they kept their values: 40 % of 255 is
    // 102.
    EXPECT_EQ(Last(69), (Bytes{69, 102, 102, 102}));

    // a frequency of 0 becomes 1; values past what the setters take are held to it
    Bytes rec = Words({2, 1, 0, 1, 0, 2, 999, 0, 300, 50, static_cast<DWORD>(-5), 400, 120});
    // A length byte of zero is how the archive stores an empty string.
    rec.insert(rec.end(), {0});  // empty formula
    Load(rec);
    const auto s = Gen().GetSettings();
    EXPECT_EQ(s.frequency, 1);
    EXPECT_EQ(s.byteSetting, 255);
    // 300 is held to 100 and -5 to 0, while 50 is within range and stays.
    EXPECT_EQ(s.amplitude, (std::array<int, 3>{100, 50, 0}));
    EXPECT_EQ(s.angle2, 359);
    EXPECT_TRUE(s.dcMode);
    ClearRecords();
    Pass();
    const auto st = unit.ThreePhase().Get();
    EXPECT_EQ(st.frequency, 1);
    EXPECT_EQ(st.amplitude, (std::array<int, 3>{255, 127, 0}));
    EXPECT_EQ(st.polarity, (std::array<int, 3>{0, 1, 0}));
    EXPECT_EQ(st.dcMode, 1);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(ThreePhase, ANewObjectSendsNothingAndAllVoltsAreLocked)
{
    ConnectWithGenerator();
    // The settings outlive the object, so its replacement starts with values the unit already has
    // and must not raise them as changes.
    card->DestroySubDevice(CVerface::sub3PhaseGen);
    card->CreateSubDevice(CVerface::sub3PhaseGen);
    ClearRecords();
    Pass();
    EXPECT_TRUE(Opcodes().empty());
    Gen().SetAllVolts(7.0);  // 100 % is 14 V
    Pass();
    // 7 V of 14 V is 50 %, which gives 127 on all three phases.
    EXPECT_EQ(Last(69), (Bytes{69, 127, 127, 127}));
}

TEST_F(ThreePhase, LinkDroppedWhileApplyingEndsTheWorkerAndIsReported)
{
    ConnectWithGenerator();
    // The fault is armed before the worker starts and waits for the first amplitude command.
    unit.ArmFault({.kind = peer::FaultKind::DropConnection, .opcode = 69});
    FakeSink vi;
    vi.Activate();
    card->RegisterInstrument(&vi);
    ASSERT_TRUE(WaitFor([&] { return card->IsLoopRunning(); }));
    // Set on this thread, sent by the worker: its next pass writes command 69 and loses the
    // connection there.
    Gen().SetAmplitudes(30, 30, 30);
    ASSERT_TRUE(WaitFor([&] { return !card->IsLoopRunning(); }, 3000));
    EXPECT_FALSE(card->IsConnected());
    EXPECT_EQ(vi.GetState(), CVIEventSink::Closed);
    // The worker leaves its report in the shell's queue. Pump runs it on the calling thread, which
    // is why the recorded thread id must be this one.
    ASSERT_TRUE(WaitFor([&] { return shell.Pending() > 0; }));
    shell.Pump();
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.threads.at(0), std::this_thread::get_id());
}

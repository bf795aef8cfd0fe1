// The relays and the counter end to end against the simulated unit.
#include "hardware/relays.h"
#include "hardware/tests/support/device_fixture.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "tests/peer/counter_model.h"

#include <gtest/gtest.h>

using devtest::DeviceFixture;
using peer::Bytes;

namespace {

// The accessors dereference a dynamic_cast, so they may be called only while the sub-device
// exists: after ConnectWithDevices, and not between DestroySubDevice and the next CreateSubDevice.
struct RelaysTest : DeviceFixture {
    CRelays& Relays() { return *dynamic_cast<CRelays*>(card->GetSubDevice(CVerface::subRelays)); }
    CVerCounter& Counter() { return *dynamic_cast<CVerCounter*>(card->GetSubDevice(CVerface::subCounter)); }
    // Runs one relays pass and then drops its records, so that the test that follows counts only
    // the commands it causes itself.
    void ConnectWithDevices(int revision = 2)
    {
        Connect(revision);
        card->CreateSubDevice(CVerface::subRelays);
        card->CreateSubDevice(CVerface::subCounter);
        Locked([&] { Relays().ApplyChanges(); });
        Sync();
        ClearRecords();
    }
};

}  // namespace

// State and change mask are static and outlast any one CRelays object; the test sets them through
// the class and lets the current object's ApplyChanges do the sending.
TEST_F(RelaysTest, StateGoesOutOnlyWhenMarkedAndSurvivesTheObject)
{
    ConnectWithDevices();
    Locked([&] { Relays().ApplyChanges(); });
    Sync();
    EXPECT_TRUE(Opcodes().empty());  // mask 0: nothing

    CRelays::SetState(0x5A);
    CRelays::MarkRelaysChanged(1);
    Locked([&] { Relays().ApplyChanges(); });
    Sync();
    // Opcode 50 carries the state as its single data byte. The pass must also clear the mask, or
    // the next one would send again.
    EXPECT_EQ(Commands().at(0).bytes, (Bytes{50, 0x5A}));
    EXPECT_EQ(CRelays::GetChangeMask(), 0);
    EXPECT_EQ(CRelays::Current(), &Relays());

    // the state is the program's: a new relays object sends the same once marked
    card->DestroySubDevice(CVerface::subRelays);
    EXPECT_EQ(CRelays::Current(), nullptr);
    card->CreateSubDevice(CVerface::subRelays);
    ClearRecords();
    CRelays::MarkRelaysChanged(CRelays::kAllChanged);
    Locked([&] { Relays().ApplyChanges(); });
    Sync();
    EXPECT_EQ(Commands().at(0).bytes, (Bytes{50, 0x5A}));
    EXPECT_TRUE(Violations().empty());
}

// The record is a 32-bit 1, low byte first, then the state byte. Loading has to raise the change
// mask by itself, since MarkRelaysChanged is not called before the pass.
TEST_F(RelaysTest, LoadedStateGoesOutInTheNextPass)
{
    ConnectWithDevices();
    CRelays::SetState(1);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        Relays().Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(file.GetBytes(), (Bytes{1, 0, 0, 0, 1}));
    const Bytes stored{1, 0, 0, 0, 0x81};
    CMemFile in(stored.data(), static_cast<UINT>(stored.size()));
    CArchive ar(&in, CArchive::load);
    Relays().Serialize(ar);
    Locked([&] { Relays().ApplyChanges(); });
    Sync();
    EXPECT_EQ(unit.Relays().State(), 0x81);
}

TEST_F(RelaysTest, CounterModesGiveFrequencyPeriodAndDutyCycle)
{
    for (int revision : {1, 2}) {
        SCOPED_TRACE(revision);
        // The second round still holds the first round's connection: the card goes first, then the
        // server, before Connect brings up the other generation.
        if (card) {
            card.reset();
            server.Stop();
        }
        ConnectWithDevices(revision);
        unit.Counter().SetTimeBase(1000000);
        unit.Counter().SetInput(0, 2500, 30);
        CVerCounter& c = Counter();
        // unconfigured: nothing is sent
        double v = -1;
        Locked([&] { v = c.ReadChannel(0); });
        EXPECT_EQ(v, 0);
        Sync();
        EXPECT_TRUE(Opcodes().empty());

        struct Case {
            BYTE mode;
            double expected;
        } cases[] = {{0, 2500}, {1, 2500}, {2, 2500}, {3, 30}};
        for (const Case& k : cases) {
            DWORD tb = 0;
            Locked([&] {
                tb = c.SetChannelMode(0, k.mode, 5, 50);
                v = c.ReadChannel0();
            });
            EXPECT_EQ(tb, 1000000u);
            EXPECT_NEAR(v, k.expected, 1e-9) << int(k.mode);
        }
        Sync();
        // The last mode set was 3. Revision 2 gets it as opcode 93 with the level as a word,
        // 0x02FE; revision 1 gets opcode 88, which has no level.
        if (revision >= 2)
            EXPECT_EQ(Last(93), (Bytes{93, 0, 3, 5, 0x02, 0xFE}));  // 50 % is 766
        else
            EXPECT_EQ(Last(88), (Bytes{88, 0, 3, 5}));
        EXPECT_TRUE(Violations().empty());
    }
}

TEST_F(RelaysTest, CounterEdgeCases)
{
    ConnectWithDevices();
    CVerCounter& c = Counter();
    // The three points fit 511 + 5.11 × level with the fraction dropped: 50 gives 766.5 and so
    // 766, ±100 give 1022 and 0.
    EXPECT_EQ(CVerCounter::LevelWord(50), 766);
    EXPECT_EQ(CVerCounter::LevelWord(-100), 0);
    EXPECT_EQ(CVerCounter::LevelWord(100), 1022);
    // Duty cycle is first / (first + second) × 100, so 30 and 10 give 75. The sum needs more than
    // 32 bits: 3 + 0xFFFFFFFE would wrap to 1 and give 300 %, and 1 + 0xFFFFFFFF would wrap to a
    // zero divisor. A count of 0xFFFFFFFF in either place raises the overflow flag; 0xFFFFFFFE
    // does not.
    struct Case {
        const char* what;
        DWORD timeBase;
        BYTE mode;
        DWORD first, second;
        double expected;
        bool overflow;
    } cases[] = {
        {"period count 0", 1000, 2, 0, 0, 0, false},
        {"duty 30 and 10", 1000, 3, 30, 10, 75, false},
        {"duty of nothing", 1000, 3, 0, 0, 0, false},
        {"time base 0, mode 0", 0, 0, 500, 0, 0, false},
        {"time base 0, mode 1", 0, 1, 500, 0, 0, false},
        {"wrapping sum", 1000, 3, 3, 0xFFFFFFFE, 3.0 / (3.0 + 4294967294.0) * 100, false},
        {"overflow", 1000, 0, 0xFFFFFFFF, 0, 4294967.295, true},
        {"second overflow", 1000, 3, 1, 0xFFFFFFFF, 1.0 / 4294967296.0 * 100, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        unit.Counter().SetTimeBase(k.timeBase);
        unit.Counter().SetCounts(1, k.first, k.second);
        double v = -1;
        Locked([&] {
            c.SetChannelMode(1, k.mode, 5, 50);
            v = c.ReadChannel(1);
        });
        EXPECT_NEAR(v, k.expected, 1e-9);
        EXPECT_GE(v, 0);
        if (k.mode == 3) {
            EXPECT_LE(v, 100);
        }
        EXPECT_EQ(c.GetOverflow(1), k.overflow);
    }
    EXPECT_TRUE(Violations().empty());
}

// The request reaches the unit through ApplyChanges: 89 starts, 90 stops. The pass in between must
// stay silent, which the exact list of two opcodes checks.
TEST_F(RelaysTest, RunRequestStartsAndStopsInThePass)
{
    ConnectWithDevices();
    CVerCounter& c = Counter();
    c.SetRunRequest(true);
    Locked([&] { c.ApplyChanges(); });
    EXPECT_TRUE(unit.Counter().Running());
    Locked([&] { c.ApplyChanges(); });  // nothing changed
    c.SetRunRequest(false);
    Locked([&] { c.ApplyChanges(); });
    Sync();
    EXPECT_EQ(Opcodes(), (std::vector<int>{89, 90}));
    EXPECT_FALSE(unit.Counter().Running());
}

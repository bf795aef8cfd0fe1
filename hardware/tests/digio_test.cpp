// The digital port and its pattern end to end against the simulated unit.
#include "hardware/digio.h"
#include "hardware/tests/support/device_fixture.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "tests/peer/digital_model.h"

#include <gtest/gtest.h>

using devtest::DeviceFixture;
using peer::Bytes;

namespace {

struct DigIOTest : DeviceFixture {
    CDigIO& Dig() { return *dynamic_cast<CDigIO*>(card->GetSubDevice(CVerface::subDigIO)); }
    // the digital port is applied by its users, not by the interface object's pass
    void ApplyPort()
    {
        Locked([&] { Dig().ApplyChanges(); });
        Sync();
    }
    void ConnectWithPort()
    {
        Connect(2);
        card->CreateSubDevice(CVerface::subDigIO);
        ClearRecords();
    }
};

}  // namespace

TEST(DigData, FormatRow)
{
    const CDigData step(0x8001, 3);
    EXPECT_EQ(step.FormatRow(0), CString(u"0\t1000000000000001\t8001\t    3"));
    // the blank of "% 5d" stays in front of a five-digit count
    EXPECT_EQ(CDigData(0x00F0, 12345).FormatRow(17), CString(u"17\t0000000011110000\t00F0\t 12345"));
}

TEST_F(DigIOTest, OutputsGoOutInThePassAndInputsComeBack)
{
    ConnectWithPort();
    unit.Digital().LoopBack({1, 0, -1, 3});
    Dig().SetOutputs(0x0009);
    ApplyPort();
    EXPECT_EQ(Commands().at(0).bytes, (Bytes{33, 0x00, 0x09}));
    ApplyPort();
    EXPECT_EQ(unit.Digital().OutputWrites().size(), 1u);  // nothing changed: nothing sent
    WORD in = 0;
    Locked([&] { in = Dig().ReadInputs(); });
    EXPECT_EQ(in, 0x000A);  // bits 0 and 1 swapped, 2 reads 0, 3 kept
    unit.Digital().SetInputWord(0xBEEF);
    Locked([&] { in = Dig().ReadInputs(); });
    EXPECT_EQ(in, 0xBEEF);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(DigIOTest, PatternBytesAndSamples)
{
    ConnectWithPort();
    CDigIO& d = Dig();
    d.AddStep(0x0001, 1);
    d.AddStep(0x0100, 2);
    d.AddStep(0xFFFF, 5);
    EXPECT_EQ(d.GetTotalSteps(), 8);
    EXPECT_EQ(d.GetStep(3), nullptr);
    EXPECT_TRUE(d.IsPatternChanged());
    Locked([&] { d.SendPattern(); });
    Sync();
    EXPECT_EQ(Last(37), (Bytes{37, 0, 3, 0, 1, 0, 1, 1, 0, 0, 2, 0xFF, 0xFF, 0, 5}));
    EXPECT_FALSE(d.IsPatternChanged());

    // the capacity: the same keeps the samples, another zeroes them, nothing beyond it
    d.SetSampleCapacity(3);
    d.AppendSample(7);
    d.AppendSample(8);
    d.SetSampleCapacity(3);
    EXPECT_EQ(d.GetSampleCount(), 2);
    EXPECT_EQ(d.GetSamples()[1], 8);
    d.AppendSample(9);
    d.AppendSample(10);
    EXPECT_EQ(d.GetSampleCount(), 3);
    EXPECT_EQ(d.GetSamples()[2], 9);
    d.SetSampleCapacity(2);
    EXPECT_EQ(d.GetSampleCount(), 2);
    EXPECT_EQ(d.GetSamples()[0], 0);

    unit.Digital().SetInputWord(0x1234);
    d.SetSampleCapacity(8);
    Locked([&] { d.ReadAllSamples(); });
    EXPECT_EQ(d.GetSampleCount(), 8);
    EXPECT_EQ(d.GetSamples()[7], 0x1234);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(DigIOTest, LoadingReplacesThePatternAndMarksItChanged)
{
    ConnectWithPort();
    CDigIO& d = Dig();
    d.AddStep(0x00AA, 4);
    d.SetSampleCapacity(2);
    d.AppendSample(0x0102);
    d.m_stepTime = 20;
    Locked([&] { d.SendPattern(); });
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        d.Serialize(ar);
        ar.Close();
    }
    const Bytes stored = file.GetBytes();
    // version, step time, value, trigger mask and value, roll mode, count, capacity, samples
    const Bytes head{1, 0, 0, 0, 20, 0, 0xF4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 2, 1, 0, 0};
    ASSERT_GE(stored.size(), head.size());
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + static_cast<long>(head.size())), head);

    d.ClearPattern();
    d.AddStep(1, 1);
    d.AddStep(2, 1);
    Locked([&] { d.SendPattern(); });
    CMemFile in(stored.data(), static_cast<UINT>(stored.size()));
    CArchive ar(&in, CArchive::load);
    d.Serialize(ar);
    ASSERT_EQ(d.GetStepCount(), 1);
    EXPECT_EQ(d.GetStep(0)->m_value, 0x00AAu);
    EXPECT_EQ(d.GetStep(0)->m_repeat, 4u);
    EXPECT_EQ(d.GetSampleCount(), 1);
    EXPECT_EQ(d.GetSamples()[0], 0x0102);
    EXPECT_TRUE(d.IsPatternChanged());
}

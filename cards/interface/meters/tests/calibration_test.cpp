// The calibration instrument on the simulated unit: the values come when the output goes on,
// steps are sent at once, a store writes the block only when it differs, and a bad block reply is
// reported on the user-interface thread while the worker goes on.
#include "cards/interface/meters/calibratevi.h"
#include "cards/interface/meters/tests/meterfixture.h"

#include "hardware/funcgen.h"
#include "tests/peer/calibration_model.h"
#include "tests/peer/funcgen_model.h"

#include <thread>

namespace {

using Fault = peer::CalibrationModel::BlockFault;

class Calibration : public MeterFixture
{
protected:
    void SetUp() override
    {
        MeterFixture::SetUp();
        card->CreateSubDevice(CVerface::subFuncGen);
        w = Open<CCalibrateVI>(10060);
        ASSERT_NE(w, nullptr);
    }
    int Count(int opcode)
    {
        int n = 0;
        for (int op : Opcodes()) n += op == opcode;
        return n;
    }
    // Output on; the instrument has fetched the unit's values.
    void OutputOn()
    {
        Command(w, 400);
        ASSERT_TRUE(WaitFor([&] { return Count(246) == 1 && w->GetValue(1) == 128; }));
        ASSERT_TRUE(WaitFor([&] { return w->GetByteDisplay(1)->HasValue(); }));
    }
    // A store request and the worker's pass over it.
    void Store()
    {
        const int before = Count(5);
        Command(w, 300);
        ASSERT_TRUE(WaitFor([&] { return Count(5) == before + 1; }));
        ASSERT_TRUE(WaitMeasurements(1));
    }

    peer::CalibrationModel cal{unit, unit.Analog()};
    CCalibrateVI* w = nullptr;
};

TEST_F(Calibration, OpeningSetsAFullScaleDcSourceAndTheTwentyVoltRange)
{
    EXPECT_EQ(Meter().GetRangeIndex(0), 7);
    EXPECT_EQ(Meter().GetRangeIndex(1), 7);
    auto* gen = dynamic_cast<CFuncGen*>(card->GetSubDevice(CVerface::subFuncGen));
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->GetSettings().waveform, 4);
    EXPECT_EQ(gen->GetSettings().amplitude, 100);
    EXPECT_EQ(w->GetDisplay()->m_quantity, CVerMeter::valAverage);
    // steps while the output is off do nothing
    Command(w, 200);
    EXPECT_EQ(w->GetValue(1), 0);
    OutputOn();
    EXPECT_TRUE(unit.FuncGen().Get().output);
    EXPECT_TRUE(SaveFace(w, "generic-10060"));
}

TEST_F(Calibration, StepsGoOutAtOnceAndStopAtTheByteLimits)
{
    OutputOn();
    Command(w, 200);
    Command(w, 200);
    Command(w, 203);
    EXPECT_EQ(w->GetValue(1), 130);
    EXPECT_EQ(w->GetValue(2), 127);
    ASSERT_TRUE(WaitFor([&] { return cal.Live() == std::array<std::uint8_t, 2>{130, 127}; }));
    // the unit's reading moves with them: 0.2 V more on A
    unit.Analog().SetSignal(0, peer::Signal::Dc(5.0));
    ASSERT_TRUE(WaitMeasurements(2));
    EXPECT_EQ(w->GetDisplay()->ComputeTexts().value, CString(u"  5.2"));

    cal.SetLive(255, 0);
    Command(w, 400);
    Command(w, 400);  // off and on again fetches them
    ASSERT_TRUE(WaitFor([&] { return w->GetValue(1) == 255 && w->GetValue(2) == 0; }));
    const int sent = Count(247);
    Command(w, 200);
    Command(w, 203);
    EXPECT_EQ(w->GetValue(1), 255);
    EXPECT_EQ(w->GetValue(2), 0);
    ASSERT_TRUE(WaitMeasurements(1));
    EXPECT_EQ(Count(247), sent);
}

TEST_F(Calibration, AStoreWritesTheBlockOnlyWhenItDiffers)
{
    OutputOn();
    cal.SetStored(128, 128);
    Store();
    EXPECT_EQ(Count(6), 0);
    EXPECT_EQ(cal.Writes(), 0);

    Command(w, 200);
    Store();
    EXPECT_EQ(Count(6), 1);
    EXPECT_EQ(cal.Writes(), 1);
    EXPECT_EQ(cal.Block()[37], 129);
    EXPECT_EQ(cal.Block()[47], 128);
    EXPECT_EQ(cal.Block()[0], 1);
    EXPECT_EQ(shell.Pending(), 0u);
    EXPECT_TRUE(Violations().empty());
}

TEST_F(Calibration, ABadBlockIsReportedOnTheInterfaceThreadWhileTheWorkerGoesOn)
{
    OutputOn();
    Command(w, 200);
    for (Fault f : {Fault::Format3, Fault::Short, Fault::Long, Fault::WriteNoAck}) {
        SCOPED_TRACE(int(f));
        cal.SetFault(f);
        Store();
        ASSERT_TRUE(WaitFor([&] { return shell.Pending() == 1; }));
        // nothing shown from the worker; it goes on measuring
        EXPECT_TRUE(Shown().empty());
        ASSERT_TRUE(WaitMeasurements(2));
        EXPECT_TRUE(card->IsLoopRunning());
        shell.Pump();
        const auto shownNow = Shown();
        ASSERT_EQ(shownNow.size(), 1u);
        EXPECT_EQ(shownNow[0].first.Left(6), CString(u"20014|"));
        EXPECT_EQ(shownNow[0].second, std::this_thread::get_id());
    }
    EXPECT_EQ(cal.Writes(), 0);
    // the link stayed in step: the next store goes through
    cal.SetFault(Fault::None);
    Store();
    EXPECT_EQ(cal.Writes(), 1);
    EXPECT_EQ(shell.Pending(), 0u);
}

TEST_F(Calibration, ClosingSwitchesTheOutputOff)
{
    OutputOn();
    CloseAll();
    EXPECT_FALSE(unit.FuncGen().Get().output);
}

}  // namespace

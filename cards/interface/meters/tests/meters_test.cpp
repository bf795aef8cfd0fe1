// The meters opened by id on the simulated unit: what each face shows for a bench signal, range
// and quantity, the range buttons, the collisions of the inputs, the shunt and offset dialogs and
// the temperature meter's state.
#include "cards/interface/meters/tests/meterfixture.h"

#include "instruments/hotknob.h"
#include "instruments/hotlabel.h"
#include "instruments/hotstatus.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/msgbox.h"

#include <cmath>

namespace {

using peer::Signal;

// A case is applied in field order: the signal and range index go to the channel before the meter
// opens, then the quantity is sent as a command. The texts are compared whole, so their leading
// spaces count.
struct FaceCase {
    UINT id;
    int channel;
    Signal signal;
    int range;
    UINT quantity;
    const char16_t *value, *unit, *range_text;
    // the gauge's reading as the clipboard takes it; none for faces without one
    const char16_t* gauge;
};

class Meters : public MeterFixture
{
};

// The expected texts follow from the signals. A sine of amplitude 1.0 reads 0.71, its RMS value;
// 2.0 V over 10 ohm is 200 mA; 0 V has no logarithm and shows 0L; 1.55 V reads 6.0 dB, a ratio of
// about 2, which puts 0 dB near 0.775 V.
TEST_F(Meters, EachFaceShowsTheBenchSignalInItsUnitAndRange)
{
    // quantised to 10 bits of the range: 1.5 V in 5 V is 153/511 x 5 V
    const FaceCase cases[] = {
        {10061, 0, Signal::Dc(1.5), 5, 201, u" 1.50", u"V", u"   5 V", u"1.50"},
        {10061, 0, Signal::Dc(0.05), 0, 205, u"  50", u"mV", u" 100 mV", u"50"},
        {10062, 1, Signal::Sine(1.0, 50), 4, 205, u" 0.71", u"V", u"   2 V", u"0.71"},
        {10062, 1, Signal::Dc(-8), 6, 201, u" -8.0", u"V", u"  10 V", u"-8.0"},
        // the 10 mA range of a 0.1 V range over 10 ohm
        {10063, 0, Signal::Dc(0.05), 0, 201, u"  5.0", u"mA", u"10 mA", nullptr},
        {10064, 1, Signal::Dc(2.0), 5, 201, u" 200", u"mA", u"500 mA", nullptr},
        {10065, 0, Signal::Dc(0), 8, 205, u"  0L", u"dB", u"  50 V", nullptr},
        {10066, 1, Signal::Dc(1.55), 4, 201, u" 6.0", u"dB", u"   2 V", nullptr},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.id);
        unit.Analog().SetSignal(c.channel, c.signal);
        // The range must be set before the window opens, because the gauge takes its scale at that
        // moment and is compared with this index further down.
        Meter().SetRangeIndex(c.channel, c.range);
        auto* w = Open<CMeterVI>(c.id);
        ASSERT_NE(w, nullptr);
        Command(w, c.quantity);
        EXPECT_EQ(meters::LastQuantityCommand(c.channel), int(c.quantity));
        auto* knob = dynamic_cast<CHotBitmapKnob*>(w->FindHotspotByType(kHotBitmapKnob, 200));
        ASSERT_NE(knob, nullptr);
        // Quantity commands start at 201 and knob frames at 0, so command 205 must leave the knob
        // on frame 4.
        EXPECT_EQ(knob->GetFrame(), c.quantity - 201);
        ASSERT_TRUE(WaitMeasurements(2));
        const meters::DisplayTexts t = w->GetDisplay()->ComputeTexts();
        EXPECT_EQ(t.value, CString(c.value));
        EXPECT_EQ(t.unit, CString(c.unit));
        EXPECT_EQ(t.range, CString(c.range_text));
        if (c.gauge) {
            // the other face: the gauge on the same reading
            ASSERT_NE(w->GetGauge(), nullptr);
            EXPECT_FALSE(w->GetGauge()->IsVisible());
            // Command 240 switches between digits and gauge. Both objects exist from the start and
            // just their visibility changes, which is why the gauge could be checked as hidden
            // before.
            Command(w, 240);
            EXPECT_TRUE(w->GetGauge()->IsVisible());
            EXPECT_FALSE(w->GetDisplay()->IsVisible());
            // the range the gauge was bound with when it opened
            EXPECT_EQ(w->GetGauge()->GetScale(), c.range);
            ASSERT_TRUE(WaitMeasurements(1));
            EXPECT_EQ(w->GetGauge()->FormatClipboardText(c.range), CString(c.gauge));
        }
        std::string name = "generic-" + std::to_string(c.id);
        EXPECT_TRUE(SaveFace(w, name));
        // Ids 10061 and 10062 occur twice in the table. Opening an id that is still open returns
        // null, so the window has to go before the next case.
        CloseAll();
    }
    EXPECT_TRUE(Violations().empty());
}

TEST_F(Meters, EveryLayoutHasItsTitleAndClaimsItsInputs)
{
    // Here word is the index into the sink's masks and bits the value expected there. In word 3,
    // input A is bit 1 and input B bit 2, so the faces that use both, CALIBRATION and POWERMETER,
    // claim 3. The multimeters claim in word 6 instead.
    struct Face {
        UINT id;
        const char16_t* title;
        int word;
        DWORD bits;
    };
    const Face faces[] = {
        {10057, u"MOVING IRON A", 3, 1}, {10060, u"CALIBRATION", 3, 3},   {10061, u"A VOLTMETER", 3, 1},
        {10062, u"B VOLTMETER", 3, 2},   {10063, u"A AMPEREMETER", 3, 1}, {10064, u"B AMPEREMETER", 3, 2},
        {10065, u"A dB METER", 3, 1},    {10066, u"B dB METER", 3, 2},    {10067, u"POWERMETER", 3, 3},
        {10068, u"TEMPMETER A", 3, 1},   {10069, u"MULTIMETER", 6, 1},    {10072, u"MULTIMETER", 6, 1},
    };
    for (const Face& f : faces) {
        SCOPED_TRACE(f.id);
        // The faces belong to several classes, so they are opened through the card and handled as
        // IInstrumentWindow rather than with the typed Open.
        IInstrumentWindow* w = card->ShowInstrument(f.id, -1, -1);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetSink()->GetTitle(), CString(f.title));
        EXPECT_EQ(w->GetSink()->GetMasks()[static_cast<size_t>(f.word)], f.bits);
        // Many rows claim the same input bits. A window left open would make the next one on its
        // input be refused.
        CloseAll();
    }
}

TEST_F(Meters, TheSignLampAndTheMinusShowWithTheGaugeAndTheLampLightsBelowZero)
{
    unit.Analog().SetSignal(0, Signal::Dc(-1.5));
    Meter().SetRangeIndex(0, 5);
    auto* w = Open<CMeterVI>(10061);
    ASSERT_NE(w, nullptr);
    Command(w, 201);
    auto* lamp = dynamic_cast<CHotStatus*>(w->FindHotspotByType(kHotStatus, 4000));
    auto* minus = w->FindHotspotByType(kHotLabel, 4002);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(minus, nullptr);
    // the face opens on its digits: the layout keeps both hidden
    EXPECT_FALSE(lamp->IsVisible());
    EXPECT_FALSE(minus->IsVisible());
    const SIZE s = w->GetLayoutSize();
    // The lamp's rectangle is copied once, so that both drawings are searched over the same
    // pixels.
    const CRect at = lamp->m_rect;
    // This drawing is made before the switch to the gauge, while the lamp is hidden. It is the
    // reference that shows the red found later comes from the lamp.
    Canvas digits(s.cx, s.cy);
    w->DrawFace(digits.DC(), CRect(0, 0, s.cx, s.cy));

    Command(w, 240);
    EXPECT_TRUE(lamp->IsVisible());
    EXPECT_TRUE(minus->IsVisible());
    ASSERT_TRUE(WaitMeasurements(2));
    EXPECT_LT(w->GetGauge()->GetValue(), 0);
    EXPECT_EQ(lamp->GetState(), 1);
    Canvas gauge(s.cx, s.cy);
    w->DrawFace(gauge.DC(), CRect(0, 0, s.cx, s.cy));
    // the lit lamp's red, where the digits' face had none
    auto reds = [&](Canvas& c) {
        // Counts clearly red pixels inside the lamp's rectangle, right and bottom edges excluded.
        // RGB(200, 40, 40) counts; white does not, as its green and blue are too high.
        int n = 0;
        for (int y = at.top; y < at.bottom; ++y)
            for (int x = at.left; x < at.right; ++x) {
                const COLORREF p = c.At(x, y);
                n += GetRValue(p) > 150 && GetGValue(p) < 100 && GetBValue(p) < 100;
            }
        return n;
    };
    EXPECT_EQ(reds(digits), 0);
    EXPECT_GT(reds(gauge), 10);
    EXPECT_TRUE(SaveFace(w, "generic-10061-negative"));

    // a positive reading puts it out; back to the digits hides both again
    unit.Analog().SetSignal(0, Signal::Dc(1.5));
    ASSERT_TRUE(WaitMeasurements(2));
    EXPECT_EQ(lamp->GetState(), 0);
    Command(w, 240);
    EXPECT_FALSE(lamp->IsVisible());
    EXPECT_FALSE(minus->IsVisible());
}

TEST_F(Meters, RangeEndsBeepOnDisplayButtonsAndStaySilentWithTheGauge)
{
    // Index 8 is the top range. On input A command 230 steps up and 231 down, so the first command
    // has nowhere to go and beeps, and the second moves to 7.
    Meter().SetRangeIndex(0, 8);
    auto* amps = Open<CAmpereMeterVI>(10063);
    ASSERT_NE(amps, nullptr);
    Command(amps, 230);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Meter().GetRangeIndex(0), 8);
    Command(amps, 231);
    EXPECT_EQ(Meter().GetRangeIndex(0), 7);
    CloseAll();

    Meter().SetRangeIndex(1, 0);
    auto* volts = Open<CMeterVI>(10062);
    ASSERT_NE(volts, nullptr);
    // On input B command 232 steps up and 233 down. At index 0 the step down leaves the range as
    // it is.
    Command(volts, 233);
    EXPECT_EQ(Meter().GetRangeIndex(1), 0);
    Command(volts, 232);
    EXPECT_EQ(Meter().GetRangeIndex(1), 1);
    // An open gauge follows the range buttons: its scale moves to 1 together with the channel's
    // index.
    EXPECT_EQ(volts->GetGauge()->GetScale(), 1);
    Meter().SetRangeIndex(1, 8);
    Command(volts, 232);
    // The count is still the one beep of the amperemeter, so neither end of the voltmeter's ranges
    // added another.
    EXPECT_EQ(beeps, 1);
    // AC on the shown channel reaches the gauge's channel too; the gain word goes out
    Command(volts, 111);
    EXPECT_EQ(Meter().GetCoupling(1), CMeasureBase::couplingAC);
    // The unit's own AC state is checked only after a further measurement, because the command by
    // itself changes the setting on the program's side.
    ASSERT_TRUE(WaitMeasurements(1));
    EXPECT_TRUE(unit.Analog().Ac(1));
}

TEST_F(Meters, AnInputTakenByOneMeterRefusesAnotherAndASecondOpenActivates)
{
    auto* amps = Open<CAmpereMeterVI>(10063);
    ASSERT_NE(amps, nullptr);
    // Both meters need input A, which the amperemeter holds. The refused open returns null and
    // reports the title of the holder, not of the meter asked for.
    EXPECT_EQ(Open<CMeterVI>(10061), nullptr);
    EXPECT_TRUE(Reported("5019|A AMPEREMETER"));
    auto* b = Open<CMeterVI>(10062);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(card->GetInstruments().GetArray().GetCount(), 2);
    // Hidden first, so that the visibility check below can tell whether the second open really
    // brought the window back.
    b->ShowWindow(SW_HIDE);
    EXPECT_EQ(Open<CMeterVI>(10062), nullptr);  // brought back, not opened again
    EXPECT_TRUE(b->IsVisible());
    EXPECT_EQ(card->GetInstruments().GetArray().GetCount(), 2);
    // the quantity chosen on B is B's alone, and stays for the next B meter
    Command(b, 202);
    CloseAll();
    EXPECT_EQ(meters::LastQuantityCommand(1), 202);
    // No quantity command is sent to input A in this test, so 205 is the value it started with.
    EXPECT_EQ(meters::LastQuantityCommand(0), 205);
    auto* again = Open<CMeterVI>(10062);
    ASSERT_NE(again, nullptr);
    // The new window takes up the kept command: 202 less 201 gives quantity 1.
    EXPECT_EQ(again->GetDisplay()->m_quantity, 1);
}

// The gauge holds 4 r squared rather than r: 0.158114 squared is 0.025, times 4 is 0.1, and times
// the factor 1000 is the maximum of 100. The sine is given by its amplitude, hence the square root
// of 2. The clipboard text takes the root again, so full scale reads 32 %.
TEST_F(Meters, MovingIronReachesFullScaleAtFourTimesTheSquareOfOneTenth)
{
    // 4 r^2 = 0.1 at r = 0.158 V RMS; the gauge keeps 100 at factor 1000
    unit.Analog().SetSignal(0, Signal::Sine(0.158114 * std::sqrt(2.0), 50));
    auto* w = Open<CMovingIronVI>(10057);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Meter().GetRangeIndex(0), 3);
    EXPECT_EQ(Meter().GetCoupling(0), CMeasureBase::couplingDC);
    CHotGauge* g = w->GetGauge();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetScale(), meters::kPercentScale);
    EXPECT_EQ(g->m_maximum, 100);
    EXPECT_EQ(g->m_factor, 1000);
    ASSERT_TRUE(WaitMeasurements(2));
    EXPECT_NEAR(g->GetValue(), 0.1, 0.003);
    EXPECT_EQ(g->FormatClipboardText(3), CString(u"32 %"));  // sqrt(0.1) x 100
    POINT full[3], needle[3];
    g->m_value = 0.1;
    g->GetNeedle(0.1, full);
    g->GetNeedle(g->GetValue(), needle);
    EXPECT_NEAR(needle[0].x, full[0].x, 3);
    EXPECT_TRUE(SaveFace(w, "generic-10057"));
}

TEST_F(Meters, PowerMeterMultipliesVoltsOfAByAmperesOfB)
{
    // Input A is put on AC beforehand so that the DC found after opening must have been set by the
    // power meter.
    Meter().SetCoupling(0, CMeasureBase::couplingAC);
    Meter().SetRangeIndex(0, 8);
    Meter().SetRangeIndex(1, 5);
    unit.Analog().SetSignal(0, Signal::Dc(20));
    unit.Analog().SetSignal(1, Signal::Dc(2));
    auto* w = Open<CPowerMeterVI>(10067);
    ASSERT_NE(w, nullptr);
    // both inputs DC on opening
    EXPECT_EQ(Meter().GetCoupling(0), CMeasureBase::couplingDC);
    EXPECT_EQ(Meter().GetCoupling(1), CMeasureBase::couplingDC);
    ASSERT_TRUE(WaitMeasurements(2));
    // 20 V (409/511 of 50 V ... 20.01 V) times 2 V / 10 ohm (0.1996 A); full scale 50 x 5 / 10
    EXPECT_EQ(w->GetDisplay(0)->ComputeTexts().value, CString(u"  20"));
    EXPECT_EQ(w->GetDisplay(1)->ComputeTexts().value, CString(u" 200"));
    // Display 0 shows the volts of A, display 1 the current of B and display 2 their product:
    // 20.01 V times 0.1996 A is 3.99, shown as 4.0.
    const meters::DisplayTexts p = w->GetDisplay(2)->ComputeTexts();
    EXPECT_EQ(p.value, CString(u"  4.0"));
    EXPECT_EQ(p.unit, CString(u" VA"));
    EXPECT_EQ(p.range, CString(u"25 VA"));
    EXPECT_TRUE(SaveFace(w, "generic-10067"));
    // B's range down at 0 does nothing
    Meter().SetRangeIndex(1, 0);
    Command(w, 233);
    EXPECT_EQ(Meter().GetRangeIndex(1), 0);
    Command(w, 230);
    EXPECT_EQ(Meter().GetRangeIndex(0), 8);
    Command(w, 231);
    EXPECT_EQ(Meter().GetRangeIndex(0), 7);
}

TEST_F(Meters, TemperatureInVoltsPerDegreeAndTheRangeOfEachSensor)
{
    unit.Analog().SetSignal(0, Signal::Dc(0.3));
    auto* w = Open<CTemperatureVI>(10068);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetDisplay(), nullptr);
    EXPECT_EQ(w->FindHotspotByType(kHotFrame, 100), nullptr);  // the display took its place
    EXPECT_EQ(Meter().GetRangeIndex(0), 4);
    // The radios form separate groups: choosing mode 205 clears 204 but leaves the unit's 201
    // checked.
    w->SelectRadioById(205);  // as a click turns it on before its command
    EXPECT_FALSE(w->IsRadioChecked(204));
    EXPECT_TRUE(w->IsRadioChecked(201));
    Command(w, 205);
    // Each mode brings its own range: 204 opened on index 4, the 2 V range, and 205 moves to index
    // 6, the 10 V range.
    EXPECT_EQ(Meter().GetRangeIndex(0), 6);
    ASSERT_TRUE(WaitMeasurements(2));
    // 0.3 V is 15/511 of 10 V: 2.94 degrees
    EXPECT_EQ(w->GetDisplay()->ComputeValueText(), CString(u"   3"));
    EXPECT_TRUE(SaveFace(w, "generic-10068"));
    // The unit changes the text without a new measurement: 2.94 degrees times 9/5 plus 32 is 37.3,
    // shown as 37.
    Command(w, 202);
    EXPECT_EQ(w->GetDisplay()->ComputeValueText(), CString(u"  37"));
    EXPECT_EQ(meters::TemperatureUnitCommand(), 202);
    // the same mode again leaves a range the user chose alone
    Meter().SetRangeIndex(0, 3);
    Command(w, 205);
    EXPECT_EQ(Meter().GetRangeIndex(0), 3);
    // A real change of mode does replace the user's range 3 with the sensor's own index 4. It also
    // puts the meter back on the KTY84 curve that the checks below rely on.
    Command(w, 204);
    EXPECT_EQ(Meter().GetRangeIndex(0), 4);

    // a KTY84 at 0.995 V is at 0 degrees; off its curve and on overload " -0L"
    double t = 0;
    ASSERT_TRUE(meters::Kty84Celsius(0.995109435779713, t));
    EXPECT_NEAR(t, 0.0, 0.01);
    EXPECT_FALSE(meters::Kty84Celsius(0.0, t));
    unit.Analog().SetSignal(0, Signal::Dc(0.0));
    ASSERT_TRUE(WaitMeasurements(2));
    EXPECT_EQ(w->GetDisplay()->ComputeValueText(), CString(u" -0L"));
    unit.Analog().SetSignal(0, Signal::Dc(5.0));  // beyond the 2 V range
    ASSERT_TRUE(WaitMeasurements(2));
    EXPECT_EQ(w->GetDisplay()->ComputeValueText(), CString(u" -0L"));
}

TEST_F(Meters, TemperatureStateRoundTripsAndAnOlderStateKeepsTheMode)
{
    auto* w = Open<CTemperatureVI>(10068);
    ASSERT_NE(w, nullptr);
    Command(w, 202);
    Command(w, 205);
    meters::SetTemperatureOffset(1.5);
    CMemFile out;
    {
        // The inner scope ends the archive before the bytes are taken, so everything written has
        // reached the file.
        CArchive ar(&out, CArchive::store);
        w->Serialize(ar);
        ar.Close();
    }
    const std::vector<BYTE> v2 = out.GetBytes();
    // Twenty little-endian bytes: version 2, unit command 202, the offset 1.5 as a double
    // (0x3FF8000000000000) and mode command 205. The layout is fixed byte by byte because stored
    // states must stay readable.
    const std::vector<BYTE> expected = {2, 0, 0, 0, 202, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 205, 0, 0, 0};
    EXPECT_EQ(v2, expected);

    // The bytes are taken by value: CMemFile wants a writable buffer, and this copy lives until
    // the archive and file are done.
    auto load = [&](std::vector<BYTE> bytes) {
        CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&in, CArchive::load);
        w->Serialize(ar);
    };
    // version 1 has no mode: the current one stays
    Command(w, 201);
    Command(w, 204);
    // Sixteen bytes: version 1, unit 202 and the offset 2.5 (0x4004000000000000). The stream ends
    // where version 2 has its mode.
    load({1, 0, 0, 0, 202, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40});
    EXPECT_EQ(meters::TemperatureUnitCommand(), 202);
    EXPECT_EQ(meters::TemperatureOffset(), 2.5);
    EXPECT_EQ(meters::TemperatureModeCommand(), 204);
    EXPECT_EQ(w->GetDisplay()->m_unit, 1);
    load(v2);
    EXPECT_EQ(meters::TemperatureModeCommand(), 205);
    EXPECT_EQ(w->GetDisplay()->m_mode, 1);
    // Loading applies the mode as well as storing it: going from 204 to 205 brings the 10 V range,
    // index 6.
    EXPECT_EQ(Meter().GetRangeIndex(0), 6);
    EXPECT_EQ(meters::TemperatureOffset(), 1.5);
}

TEST_F(Meters, TheCardsSetupStreamCarriesTheTemperatureMetersState)
{
    auto* w = Open<CTemperatureVI>(10068);
    ASSERT_NE(w, nullptr);
    Command(w, 202);
    Command(w, 205);
    CMemFile out;
    {
        CArchive ar(&out, CArchive::store);
        card->SerializeSetup(ar);
        ar.Close();
    }
    const std::vector<BYTE> setup = out.GetBytes();
    CloseAll();
    // With the window closed, unit, mode and range are all set to other values, so what is found
    // afterwards can only come from the stream.
    meters::SetTemperatureUnitCommand(201);
    meters::SetTemperatureModeCommand(204);
    Meter().SetRangeIndex(0, 2);
    CMemFile in(const_cast<BYTE*>(setup.data()), static_cast<UINT>(setup.size()));
    CArchive ar(&in, CArchive::load);
    ASSERT_NO_THROW(card->SerializeSetup(ar));
    // Loading the set-up opens the window again. It is looked up anew because the earlier pointer
    // belongs to the closed window.
    auto* back = Find<CTemperatureVI>(10068);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDisplay()->m_unit, 1);
    EXPECT_EQ(back->GetDisplay()->m_mode, 1);
    EXPECT_EQ(Meter().GetRangeIndex(0), 6);
    EXPECT_TRUE(back->IsRadioChecked(202));
    EXPECT_TRUE(back->IsRadioChecked(205));
}

// Runs the dialog a command opens with the script, answering every message box with OK.
class MeterDialogs : public MeterFixture
{
protected:
    void SetUp() override
    {
        MeterFixture::SetUp();
        // Replaces the box by a record of its text and an immediate OK, so a refused entry cannot
        // stop the test waiting for a user.
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The scripts capture locals of the test body by reference, and those are gone by now; the
        // hook must not outlive them.
        AfxSetModalHook(nullptr);
        MeterFixture::TearDown();
    }
    // SendMessage returns after the dialog has handled the button. A refused OK leaves the dialog
    // open, so a script can make several entries in a row.
    void Enter(HWND dlg, const char16_t* text, int button)
    {
        ::SetWindowText(::GetDlgItem(dlg, 151), text);
        ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button), BN_CLICKED), 0);
    }
    std::vector<CString> boxes;
};

TEST_F(MeterDialogs, ShuntRefusesItsBoundsAndCancelKeepsTheOldValue)
{
    auto* w = Open<CAmpereMeterVI>(10063);
    ASSERT_NE(w, nullptr);
    auto* label = dynamic_cast<CHotLabel*>(w->FindHotspotByType(kHotLabel, 1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), CString(u"10 Ohm"));
    AfxSetModalHook([&](HWND dlg) {
        EXPECT_EQ(GetWindowTextString(::GetDlgItem(dlg, 151)), CString(u"10"));
        Enter(dlg, u"0", IDOK);
        Enter(dlg, u"1000001", IDOK);
        // The cancelled value differs from the stored 10, so a Cancel that stored it would show.
        // It raises no box either: two refusals give exactly two.
        Enter(dlg, u"1000000", IDCANCEL);
    });
    Command(w, 300);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Left(7), CString(u"1015|0|"));
    EXPECT_EQ(boxes[1].Left(11), CString(u"1014|1e+06|"));
    EXPECT_EQ(CVerMeter::GetShunt(0), 10.0);
    AfxSetModalHook([&](HWND dlg) { Enter(dlg, u"1500", IDOK); });
    Command(w, 300);
    EXPECT_EQ(CVerMeter::GetShunt(0), 1500.0);
    EXPECT_EQ(label->GetText(), CString(u"1.5 kOhm"));
    // Each input has its own shunt; B keeps 10 ohm when A is changed.
    EXPECT_EQ(CVerMeter::GetShunt(1), 10.0);
}

TEST_F(MeterDialogs, TemperatureOffsetStaysWithinAHundredDegrees)
{
    auto* w = Open<CTemperatureVI>(10068);
    ASSERT_NE(w, nullptr);
    meters::SetTemperatureOffset(0.5);
    AfxSetModalHook([&](HWND dlg) {
        Enter(dlg, u"-100.5", IDOK);
        Enter(dlg, u"100.5", IDOK);
        // Cancelled, so the offset must remain 0.5 although -100 is an acceptable value.
        Enter(dlg, u"-100", IDCANCEL);
    });
    Command(w, 203);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Left(10), CString(u"1016|-100|"));
    EXPECT_EQ(boxes[1].Left(9), CString(u"1014|100|"));
    EXPECT_EQ(meters::TemperatureOffset(), 0.5);
    // The lower limit itself is accepted, unlike the shunt's 0. The two refusals carry different
    // messages: 1016 here, 1015 there.
    AfxSetModalHook([&](HWND dlg) { Enter(dlg, u"-100", IDOK); });
    Command(w, 203);
    EXPECT_EQ(meters::TemperatureOffset(), -100.0);
}

}  // namespace

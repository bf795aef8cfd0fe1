/*
 * Runs two instruments on top of one CVerMeter: a power meter with up to three displays and a
 * temperature meter with a single one. Both work by redraw: a poll event or a command only
 * repaints hotspots, and the displays work out their texts from the meter's latest results when
 * drawn. Unit, mode and offset of the temperature meter live in this file's globals, so they
 * outlast a window and the next one opened starts from them. Each window keeps plain pointers to
 * hotspots of its layout, null until the layout is set up and again after ClearLayout.
 */
#include "cards/interface/meters/powertempvi.h"

#include "framework/dlgvalues.h"
#include "hardware/verface.h"
#include "instruments/hotframe.h"
#include "instruments/hotlabel.h"
#include "instruments/hotstatus.h"
#include "platform/mfc/archive.h"
#include "resources/praxium/ids/meters.h"

#include <atomic>
#include <cmath>
#include <mutex>

// -- power meter -------------------------------------------------------------------------------

CPowerMeterVI::~CPowerMeterVI()
{
    // m_user is set only after AddUser, so a window whose layout never loaded does not give back a
    // use it never took.
    if (m_meter && m_user) m_meter->RemoveUser();
}

// Value displays get the meter and this window as notify sink at creation; OnLayoutLoaded picks
// quantity and mode later, once the ids are known.
CHotspot* CPowerMeterVI::CreateHotspot(int a, int b, DWORD type)
{
    if (type != kHotValueDisplay) return CVIWindow::CreateHotspot(a, b, type);
    auto* d = new CHotVerValueDisplay;
    d->m_ranges = m_meter;
    d->SetNotifySink(this);
    return d;
}

BOOL CPowerMeterVI::OnLayoutLoaded()
{
    for (CHotspot* h : GetHotspots()) {
        auto* d = dynamic_cast<CHotVerValueDisplay*>(h);
        if (!d) continue;
        d->m_quantity = CVerMeter::valRms;
        if (d->m_id == 100) {
            d->m_channelA = true;
            d->m_mode = CHotVerValueDisplay::modeVolts;
            m_displays[0] = d;
        } else if (d->m_id == 101) {
            d->m_channelA = false;
            d->m_mode = CHotVerValueDisplay::modeAmperes;
            m_displays[1] = d;
        } else {
            // Any id other than 100 and 101 lands here; with several such displays, the last one
            // found is the one kept in slot 2.
            d->m_mode = CHotVerValueDisplay::modeVoltAmperes;
            m_displays[2] = d;
        }
    }
    m_shuntLabel = dynamic_cast<CHotLabel*>(FindHotspotByType(kHotLabel, 1));
    if (m_meter) {
        m_meter->SetCoupling(0, CMeasureBase::couplingDC);
        m_meter->SetCoupling(1, CMeasureBase::couplingDC);
    }
    ShowShunt();
    if (m_meter) {
        m_meter->MarkChanged(0xFFF);
        m_meter->AddUser();
        m_user = true;
    }
    return CVIWindow::OnLayoutLoaded();
}

void CPowerMeterVI::ClearLayout()
{
    // Pointers are dropped before the base class clears the layout, so a later redraw finds null
    // rather than a stale hotspot.
    for (CHotVerValueDisplay*& d : m_displays) d = nullptr;
    m_shuntLabel = nullptr;
    CVIWindow::ClearLayout();
}

void CPowerMeterVI::ShowShunt()
{
    if (!m_shuntLabel) return;
    m_shuntLabel->SetText(meters::ShuntText(CVerMeter::GetShunt(1)));
    RedrawHotspot(m_shuntLabel, TRUE);
}

void CPowerMeterVI::RedrawDisplays()
{
    for (CHotVerValueDisplay* d : m_displays)
        if (d) RedrawHotspot(d, TRUE);
}

BOOL CPowerMeterVI::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (OnMeterCommand(LOWORD(wParam))) return TRUE;
    return CVIWindow::OnCommand(wParam, lParam);
}

bool CPowerMeterVI::OnMeterCommand(UINT id)
{
    // 230 and 231 step channel A up and down, 232 and 233 channel B: 232 gives ch 1 and up.
    // Without a meter the command still counts as handled and does not reach the base class.
    if (id >= 230 && id <= 233) {
        if (!m_meter) return true;
        const int ch = id <= 231 ? 0 : 1;
        const bool up = id == 230 || id == 232;
        if (up ? m_meter->RangeUp(ch) : m_meter->RangeDown(ch)) RedrawDisplays();
        return true;
    }
    if (id == 300) {
        CSelectShuntDlg dlg(CVerMeter::GetShunt(1), this);
        if (dlg.DoModal() == IDOK) {
            // The shunt is set through the class, not through m_meter, so the choice is not tied
            // to this window. Both the label and the displays depend on it and are redrawn.
            CVerMeter::SetShunt(1, dlg.m_shunt);
            ShowShunt();
            RedrawDisplays();
        }
        return true;
    }
    return false;
}

void CPowerMeterVI::OnUpdateUI(WPARAM code)
{
    if (code != CVerface::kMeterPollEvent) return;
    RedrawDisplays();
    for (int ch = 0; ch < 2; ++ch)
        if (auto* lamp = dynamic_cast<CHotStatus*>(FindHotspotByType(kHotStatus, ch + 1)))
            SetHotspotState(lamp, CVerMeter::GetOverflow(ch) ? 1 : 0);
}

// -- temperature -------------------------------------------------------------------------------

namespace meters {

namespace {
// The two commands are single integers and can be atomic; the offset is a double guarded by its
// own mutex. Nothing keeps the three consistent with each other as a group.
std::atomic<int> g_unitCommand{201};
std::atomic<int> g_modeCommand{204};
std::mutex g_offsetMutex;
double g_offset = 0;
}  // namespace

int TemperatureUnitCommand() { return g_unitCommand.load(); }
int TemperatureModeCommand() { return g_modeCommand.load(); }
double TemperatureOffset()
{
    std::lock_guard<std::mutex> l(g_offsetMutex);
    return g_offset;
}
void SetTemperatureUnitCommand(int command) { g_unitCommand.store(command); }
void SetTemperatureModeCommand(int command) { g_modeCommand.store(command); }
void SetTemperatureOffset(double celsius)
{
    std::lock_guard<std::mutex> l(g_offsetMutex);
    g_offset = celsius;
}

// Solves u = 0.9951 + 0.0079777 t + 0.00002124 t² for t, taking the larger root. d is the
// discriminant: at u = 2.0053 it is about 0.00014948, its root 0.012226, and t comes to 100. Below
// about 0.246 V d is negative, no real root exists, and celsius is left untouched.
bool Kty84Celsius(double u, double& celsius)
{
    const double d = 6.364448658513178e-05 - (0.995109435779713 - u) * 8.497028944633614e-05;
    if (d < 0) return false;
    celsius = (std::sqrt(d) - 0.007977749468686754) / 4.248514472316807e-05;
    return true;
}

}  // namespace meters

CString CTemperatureLcd::ComputeValueText() const
{
    if (CVerMeter::GetOverflow(0)) return u" -0L";
    const double u = CVerMeter::GetResult(0)[CVerMeter::valAverage];
    double t = 0;
    if (m_mode == 0) {
        if (!meters::Kty84Celsius(u, t)) return u" -0L";
        // The offset corrects the sensor only; the 0.1 V per degree mode ignores it.
        t += meters::TemperatureOffset();
    } else {
        t = u * 10;
    }
    // Conversion comes last because the offset is in Celsius: 20 degrees plus an offset of 5 gives
    // 25, shown as 77 Fahrenheit.
    if (m_unit == 1) t = t * 9 / 5 + 32;
    return CString::Formatted(u"% 4.0lf", t);
}

void CTemperatureLcd::PrepareTexts()
{
    // The value stays blank until the meter has a first result.
    SetValueText(CVerMeter::HasResult() ? ComputeValueText().GetString() : u"");
    m_sideText = m_unit == 1 ? u"\u00B0F" : u"\u00B0C";
}

BOOL CTemperatureVI::OnInitInstrument()
{
    if (auto* frame = FindHotspotByType(kHotFrame, 100)) {
        m_lcd = new CTemperatureLcd;
        m_lcd->m_id = 100;
        // The frame only marks the place; its rectangle must be copied before the frame is deleted
        // below.
        m_lcd->m_rect = frame->m_rect;
        m_lcd->m_width = frame->m_rect.Width();
        m_lcd->m_height = frame->m_rect.Height();
        AddHotspot(m_lcd);
        DeleteHotspot(frame);
    }
    if (m_meter) {
        m_meter->SetCoupling(0, CMeasureBase::couplingDC);
        // This range matches the display's initial mode 0. ApplyMode returns early when the mode
        // is unchanged, so without this line a start in mode 204 would leave the range unset.
        m_meter->SetRangeIndex(0, 4);
    }
    ApplyUnit(meters::TemperatureUnitCommand());
    ApplyMode(meters::TemperatureModeCommand());
    PresetRadio(meters::TemperatureUnitCommand());
    PresetRadio(meters::TemperatureModeCommand());
    return CMeterBaseVI::OnInitInstrument();
}

void CTemperatureVI::ClearLayout()
{
    m_lcd = nullptr;
    CMeterBaseVI::ClearLayout();
}

// Stores the choice even without a display, so that OnInitInstrument can apply it later. Other
// command numbers are ignored, which also keeps the current unit when an archive holds an unknown
// value.
void CTemperatureVI::ApplyUnit(int command)
{
    if (command != 201 && command != 202) return;
    meters::SetTemperatureUnitCommand(command);
    if (!m_lcd || m_lcd->m_unit == command - 201) return;
    m_lcd->m_unit = command - 201;
    RedrawHotspot(m_lcd, TRUE);
}

void CTemperatureVI::ApplyMode(int command)
{
    if (command != 204 && command != 205) return;
    meters::SetTemperatureModeCommand(command);
    if (!m_lcd || m_lcd->m_mode == command - 204) return;
    // the sensor's voltage fits the 2 V range, 0.1 V per degree the 10 V range
    if (m_meter) m_meter->SetRangeIndex(0, command == 204 ? 4 : 6);
    m_lcd->m_mode = command - 204;
    RedrawHotspot(m_lcd, TRUE);
}

bool CTemperatureVI::OnMeterCommand(UINT id)
{
    switch (id) {
    case 201:
    case 202:
        ApplyUnit(static_cast<int>(id));
        return true;
    case 204:
    case 205:
        ApplyMode(static_cast<int>(id));
        return true;
    case 203: {
        // The dialog edits its own copy, and the shared offset changes only on OK.
        CCalibrateTempDlg dlg(meters::TemperatureOffset(), this);
        if (dlg.DoModal() == IDOK) {
            meters::SetTemperatureOffset(dlg.m_offset);
            if (m_lcd) RedrawHotspot(m_lcd, TRUE);
        }
        return true;
    }
    default:
        return false;
    }
}

void CTemperatureVI::OnUpdateUI(WPARAM code)
{
    if (code == CVerface::kMeterPollEvent && m_lcd) RedrawHotspot(m_lcd, TRUE);
}

// The order is version, unit, offset, mode, and loading must read it the same way. Version 1 data
// ends after the offset, so the current mode is kept.
void CTemperatureVI::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kStateVersion << LONG(meters::TemperatureUnitCommand()) << meters::TemperatureOffset()
           << LONG(meters::TemperatureModeCommand());
        return;
    }
    DWORD version;
    LONG unit;
    double offset;
    ar >> version >> unit >> offset;
    LONG mode = meters::TemperatureModeCommand();
    if (version > 1) ar >> mode;
    // Set ahead of the two Apply calls, so the redraws they request already use the loaded offset.
    meters::SetTemperatureOffset(offset);
    ApplyUnit(unit);
    ApplyMode(mode);
    if (m_lcd) {
        // The radio state comes from the stored commands, not from the values read, since the
        // Apply calls may have rejected those.
        PresetRadio(meters::TemperatureUnitCommand());
        PresetRadio(meters::TemperatureModeCommand());
    }
}

CCalibrateTempDlg::CCalibrateTempDlg(double offset, CWnd* parent) : CDialog(IDD_METER_TEMP_OFFSET, parent), m_offset(offset) {}

void CCalibrateTempDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // The range check has to follow the transfer, as it tests the value just read from the
    // control.
    DDX_TextDouble(dx, IDC_METER_VALUE, m_offset);
    DDV_MinMaxFlagsDouble(dx, m_offset, -100.0, 100.0, 0);
}

/*
 * Runs the meter windows: it ties the hotspots of a loaded face to one meter sub-device, turns
 * control commands into range, coupling and quantity changes, and redraws on meter poll events.
 * OnLayoutLoaded binds gauge and display first and then, through CMeterBaseVI, adds the window as
 * a user of the meter; OnInstrumentEvent or the destructor takes that user away again. No values
 * pass through here, as gauge and display fetch their results when they paint. The last quantity
 * of each channel is shared by the whole program, so a new window opens with the one chosen
 * before.
 */
#include "cards/interface/meters/metervi.h"

#include "framework/dlgvalues.h"
#include "hardware/verface.h"
#include "instruments/hotknob.h"
#include "instruments/hotlabel.h"
#include "instruments/hotstatus.h"
#include "resources/praxium/ids/meters.h"

#include <array>
#include <atomic>
#include <cmath>
#include <string>

namespace meters {

namespace {
std::array<std::atomic<int>, 2> g_lastQuantity{205, 205};
}

// The mask keeps the index inside the two entries for whatever number comes in.
int LastQuantityCommand(int channel) { return g_lastQuantity[channel & 1].load(); }
void SetLastQuantityCommand(int channel, int command) { g_lastQuantity[channel & 1].store(command); }

CString ShuntText(double ohms)
{
    double v = ohms;
    // Scales v in place and returns the exponent: 1500 becomes 1.5 with the prefix k. A blank
    // prefix is left out below, so 10 gives "10 Ohm" with a single space.
    const int e = ScaleToEngineering(v);
    const char16_t prefix = GetSiPrefix(e);
    std::u16string s = CString::Formatted(u"%lg", v).GetString();
    s += u' ';
    if (prefix != u' ') s += prefix;
    s += u"Ohm";
    return CString(s);
}

}  // namespace meters

// -- base --------------------------------------------------------------------------------------

CMeterBaseVI::~CMeterBaseVI() { RemoveMeterUser(); }

void CMeterBaseVI::AddMeterUser()
{
    // The exchange returns the old flag, so a second call adds no second user. The meter is tested
    // first: without one the flag stays false and RemoveMeterUser has nothing to undo.
    if (!m_meter || m_user.exchange(true)) return;
    m_meter->AddUser();
}

void CMeterBaseVI::RemoveMeterUser()
{
    // only the user this instrument added
    if (m_meter && m_user.exchange(false)) m_meter->RemoveUser();
}

BOOL CMeterBaseVI::OnLayoutLoaded()
{
    // The changes are marked before the user is added, because the first user starts the
    // measurement.
    if (m_meter) m_meter->MarkChanged(0xFFF);
    AddMeterUser();
    return CVIWindow::OnLayoutLoaded();
}

// Gives the user back before the window is destroyed; the destructor then finds the flag cleared
// and does nothing.
void CMeterBaseVI::OnInstrumentEvent(CStreamIO*) { RemoveMeterUser(); }

CHotspot* CMeterBaseVI::CreateHotspot(int a, int b, DWORD type)
{
    if (type != kHotValueDisplay) return CVIWindow::CreateHotspot(a, b, type);
    auto* d = new CHotVerValueDisplay;
    // The display reads its ranges from the meter, so it has to be told which one; other hotspot
    // types are left to the base class.
    d->m_ranges = m_meter;
    d->SetNotifySink(this);
    return d;
}

BOOL CMeterBaseVI::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word of wParam is the command id. A command taken here does not reach CVIWindow.
    if (OnMeterCommand(LOWORD(wParam))) return TRUE;
    return CVIWindow::OnCommand(wParam, lParam);
}

// -- voltmeter ---------------------------------------------------------------------------------

CHotspot* CMeterVI::CreateCustomElement(DWORD kind, DWORD flags, const RECT* rect)
{
    if (kind == 500) {
        auto* g = new CHotGauge;
        g->m_id = 500;
        g->m_flags = flags;
        if (rect) g->m_rect = *rect;
        g->m_width = g->m_rect.Width();
        g->m_height = g->m_rect.Height();
        g->m_radius = 91;
        g->m_margin = 5;
        // Counted clockwise from straight down, 180 degrees points straight up, so the needle
        // swings 50 degrees to either side of it.
        g->m_start = meters::Radians(130);
        g->m_end = meters::Radians(230);
        g->m_length = 120;
        g->m_halfWidth = 4;
        g->SetScale(0);
        g->m_ranges = m_meter;
        return g;
    }
    if (kind == 501) {
        auto* d = new CHotVerValueDisplay;
        d->m_id = 501;
        d->m_flags = flags;
        if (rect) d->m_rect = *rect;
        d->m_channelA = m_channelA;
        d->m_ranges = m_meter;
        return d;
    }
    return nullptr;
}

void CMeterVI::ClearLayout()
{
    // The pointers are dropped before the base class clears the layout, so none of them outlives
    // its hotspot.
    m_gauge = nullptr;
    m_display = nullptr;
    CMeterBaseVI::ClearLayout();
}

// Finds the hotspots anew after a layout load; either may be missing, and later code tests for
// that. Needs to run before commands or poll events are to have an effect on them.
void CMeterVI::BindDisplays()
{
    const int ch = m_channelA ? 0 : 1;
    m_gauge = dynamic_cast<CHotGauge*>(FindHotspotByType(kHotCustom, 500));
    if (m_gauge) {
        m_gauge->m_channelA = m_channelA;
        m_gauge->SetScale(m_meter ? m_meter->GetRangeIndex(ch) : 0);
    }
    m_display = dynamic_cast<CHotVerValueDisplay*>(FindFirstHotspotOfType(kHotValueDisplay));
    // Has to precede SelectQuantity, which files the command under ShownChannel(), and that
    // follows the display.
    if (m_display) m_display->m_channelA = m_channelA;
    // one face at a time: a layout showing both starts with the digits
    if (m_gauge && m_display && m_display->IsVisible() == m_gauge->IsVisible()) m_gauge->m_flags &= ~kHotVisible;
    SelectQuantity(static_cast<UINT>(meters::LastQuantityCommand(ch)), false);
    // Coupling 0 or 1 presses radio button 110 or 111, the same ids OnMeterCommand turns back into
    // a coupling.
    PresetRadio(110 + (m_meter ? m_meter->GetCoupling(ch) : 0));
}

BOOL CMeterVI::OnLayoutLoaded()
{
    BindDisplays();
    return CMeterBaseVI::OnLayoutLoaded();
}

// Commands 201 to 206 become quantities 0 to 5, which are also the knob's frames: 205 gives 4.
// Others are ignored. While a layout is being bound, redraw is false and only the states are set.
void CMeterVI::SelectQuantity(UINT command, bool redraw)
{
    if (command < 201 || command > 206) return;
    const int q = static_cast<int>(command) - 201;
    meters::SetLastQuantityCommand(ShownChannel(), static_cast<int>(command));
    if (m_display) m_display->m_quantity = q;
    if (m_gauge) m_gauge->m_quantity = q;
    if (auto* knob = dynamic_cast<CHotBitmapKnob*>(FindHotspotByType(kHotBitmapKnob, 200))) {
        knob->SetFrame(static_cast<DWORD>(q));
        if (redraw) RedrawHotspot(knob, TRUE);
    }
    if (redraw) {
        if (m_display) RedrawHotspot(m_display, TRUE);
        if (m_gauge) RedrawHotspot(m_gauge, TRUE);
    }
}

// Steps the range of the shown channel. Without withGauge the gauge keeps its scale; with it, the
// end of the ranges passes silently.
void CMeterVI::StepRange(bool up, bool withGauge)
{
    if (!m_meter) return;
    const int ch = ShownChannel();
    const bool changed = up ? m_meter->RangeUp(ch) : m_meter->RangeDown(ch);
    if (!changed) {
        // the display-only buttons tell the user the end is reached
        if (!withGauge) meters::Beep();
        return;
    }
    if (withGauge && m_gauge) {
        // The scale must follow the new range before the redraw, or the needle would be drawn
        // against the old maximum and factor.
        m_gauge->SetScale(m_meter->GetRangeIndex(m_gauge->m_channelA ? 0 : 1));
        RedrawHotspot(m_gauge, TRUE);
    }
    if (m_display) RedrawHotspot(m_display, TRUE);
}

void CMeterVI::ToggleAnalog()
{
    if (!m_display) return;
    // The display's state decides for all four hotspots, so gauge, lamp 4000 and label 4002 always
    // end up opposite to it. It is read before show() changes it.
    const bool toGauge = m_display->IsVisible();
    auto show = [](CHotspot* h, bool on) {
        if (!h) return;
        if (on)
            h->m_flags |= kHotVisible;
        else
            h->m_flags &= ~kHotVisible;
    };
    show(m_display, !toGauge);
    show(m_gauge, toGauge);
    show(FindHotspotByType(kHotStatus, 4000), toGauge);
    show(FindHotspotByType(kHotLabel, 4002), toGauge);
    // Before the window exists there is nothing to repaint; the flags alone are enough.
    if (m_hWnd) Invalidate(FALSE);
}

void CMeterVI::UpdateLamp(int id, bool on)
{
    if (auto* lamp = dynamic_cast<CHotStatus*>(FindHotspotByType(kHotStatus, id))) SetHotspotState(lamp, on ? 1 : 0);
}

// Returns true for each id it handles, even when the meter or a hotspot is missing, so that the
// base class does not see it again.
bool CMeterVI::OnMeterCommand(UINT id)
{
    switch (id) {
    case 100:
    case 101: {
        const bool a = id == 100;
        if (m_display) m_display->m_channelA = a;
        if (m_gauge) m_gauge->m_channelA = a;
        // Tells the meter that another input is shown before both faces are redrawn.
        if (m_meter) m_meter->MarkChanged(CMeasureBase::changeGain);
        if (m_display) RedrawHotspot(m_display, TRUE);
        if (m_gauge) RedrawHotspot(m_gauge, TRUE);
        return true;
    }
    case 110:
    case 111:
        if (m_meter) {
            const int c = static_cast<int>(id) - 110;
            m_meter->SetCoupling(ShownChannel(), c);
            if (m_gauge) m_meter->SetCoupling(m_gauge->m_channelA ? 0 : 1, c);
        }
        return true;
    case 230:
    case 231:
        // 230 and 232 step up, 231 and 233 down; the second pair takes the gauge along.
        StepRange(id == 230, false);
        return true;
    case 232:
    case 233:
        StepRange(id == 232, true);
        return true;
    case 240:
        ToggleAnalog();
        return true;
    default:
        break;
    }
    if (id >= 201 && id <= 206) {
        SelectQuantity(id, true);
        return true;
    }
    return false;
}

void CMeterVI::OnUpdateUI(WPARAM code)
{
    if (code != CVerface::kMeterPollEvent) return;
    if (m_gauge) {
        RedrawHotspot(m_gauge, TRUE);
        // Read after the redraw, since painting is what stores the gauge's value; the lamp lights
        // below zero.
        UpdateLamp(4000, m_gauge->GetValue() < 0);
    }
    if (m_display) RedrawHotspot(m_display, TRUE);
    UpdateLamp(4001, CVerMeter::GetOverflow(m_channelA ? 0 : 1));
}

// -- ammeter -----------------------------------------------------------------------------------

BOOL CAmpereMeterVI::OnLayoutLoaded()
{
    // Calls BindDisplays itself and then CMeterBaseVI directly, passing over CMeterVI so that the
    // binding is not done twice. The mode is set before the meter gets its user.
    BindDisplays();
    if (m_display) m_display->m_mode = CHotVerValueDisplay::modeAmperes;
    m_shuntLabel = dynamic_cast<CHotLabel*>(FindHotspotByType(kHotLabel, 1));
    ShowShunt();
    return CMeterBaseVI::OnLayoutLoaded();
}

void CAmpereMeterVI::ClearLayout()
{
    m_shuntLabel = nullptr;
    CMeterVI::ClearLayout();
}

void CAmpereMeterVI::ShowShunt()
{
    if (!m_shuntLabel) return;
    m_shuntLabel->SetText(meters::ShuntText(CVerMeter::GetShunt(ShownChannel())));
    RedrawHotspot(m_shuntLabel, TRUE);
}

bool CAmpereMeterVI::OnMeterCommand(UINT id)
{
    // Only the shunt button is handled here. The dialog works on its own copy, so cancelling
    // leaves the shunt as it was; after OK both label and amperes are redrawn, since the current
    // is derived from the shunt.
    if (id != 300) return CMeterVI::OnMeterCommand(id);
    const int ch = ShownChannel();
    CSelectShuntDlg dlg(CVerMeter::GetShunt(ch), this);
    if (dlg.DoModal() == IDOK) {
        CVerMeter::SetShunt(ch, dlg.m_shunt);
        ShowShunt();
        if (m_display) RedrawHotspot(m_display, TRUE);
    }
    return true;
}

// -- decibel meter -----------------------------------------------------------------------------

BOOL CDBMeterVI::OnLayoutLoaded()
{
    const BOOL r = CMeterVI::OnLayoutLoaded();
    if (m_display) m_display->m_mode = CHotVerValueDisplay::modeDecibels;
    return r;
}

void CDBMeterVI::OnUpdateUI(WPARAM code)
{
    // Unlike the voltmeter, leaves the gauge and its sign lamp alone.
    if (code != CVerface::kMeterPollEvent) return;
    if (m_display) RedrawHotspot(m_display, TRUE);
    UpdateLamp(4001, CVerMeter::GetOverflow(m_channelA ? 0 : 1));
}

// -- moving iron -------------------------------------------------------------------------------

BOOL CMovingIronVI::OnLayoutLoaded()
{
    m_gauge = dynamic_cast<CHotGauge*>(FindHotspotByType(kHotCustom, 500));
    if (m_gauge) {
        m_gauge->m_channelA = true;
        m_gauge->m_quantity = CVerMeter::valRms;
        m_gauge->m_squareLaw = true;
        // the percent picture; maximum and factor stay those of scale 0
        m_gauge->SetScale(meters::kPercentScale);
    }
    if (m_meter) {
        // This face has a fixed scale, so input A is put on range index 3 with DC coupling each
        // time the layout loads.
        m_meter->SetRangeIndex(0, 3);
        m_meter->SetCoupling(0, CMeasureBase::couplingDC);
    }
    return CMeterBaseVI::OnLayoutLoaded();
}

void CMovingIronVI::OnUpdateUI(WPARAM code)
{
    if (code != CVerface::kMeterPollEvent || !m_gauge) return;
    RedrawHotspot(m_gauge, TRUE);
}

// -- shunt dialog ------------------------------------------------------------------------------

CSelectShuntDlg::CSelectShuntDlg(double shunt, CWnd* parent) : CDialog(IDD_METER_SHUNT, parent), m_shunt(shunt) {}

void CSelectShuntDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_TextDouble(dx, IDC_METER_VALUE, m_shunt);
    // Must directly follow the exchange of the same field, so that a refused value puts the focus
    // back there. Zero is refused because volts are divided by the shunt; 1000000 still passes.
    DDV_MinMaxFlagsDouble(dx, m_shunt, 0.0, 1000000.0, RANGE_LOWER_EXCLUSIVE);
}

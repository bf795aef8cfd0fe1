/*
 * Shows input A's average to three decimals, taking the reading from the meter's static result at
 * each update message. On opening it finds the meter through its host card, sets input A's range
 * and coupling and adds itself as a user; its last event gives that use back. With no meter it
 * still opens and shows the result as it stands.
 */
#include "cards/tests/support/benchprobe.h"

#include "hardware/instrumentfactory.h"
#include "hardware/verface.h"
#include "hardware/vermeter.h"
#include "instruments/controltypes.h"
#include "instruments/hotvaluedisplay.h"

namespace cardtest {

namespace {

CVerMeter* MeterOf(CInterfaceVI* host)
{
    auto* card = dynamic_cast<CVerface*>(host);
    return card ? dynamic_cast<CVerMeter*>(card->GetSubDevice(CVerface::subMeter)) : nullptr;
}

}  // namespace

void BenchProbeVI::Register()
{
    instrumentfactory::Register(kId, [](const InstrumentDevices&) -> IInstrumentWindow* { return new BenchProbeVI; });
}

BOOL BenchProbeVI::OnInitInstrument()
{
    if (CVerMeter* meter = MeterOf(GetHost())) {
        // A on 2 V DC, B untouched
        meter->SetRangeIndex(0, 4);
        meter->SetCoupling(0, CMeasureBase::couplingDC);
        meter->AddUser();
        m_user = true;
    }
    return CVIWindow::OnInitInstrument();
}

void BenchProbeVI::OnUpdateUI(WPARAM)
{
    m_reading.Format(u"%.3f V", CVerMeter::GetResult(0)[CVerMeter::valAverage]);
    if (auto* display = dynamic_cast<CHotValueDisplayBase*>(FindFirstHotspotOfType(kHotValueDisplay))) {
        display->SetValueText(m_reading);
        InvalidateHotspot(display, 0, FALSE);
    }
}

void BenchProbeVI::OnInstrumentEvent(CStreamIO*)
{
    // Only a window that added a user removes one, and clearing the flag keeps a repeated event
    // from removing it twice.
    if (m_user)
        if (CVerMeter* meter = MeterOf(GetHost())) meter->RemoveUser();
    m_user = false;
}

}  // namespace cardtest

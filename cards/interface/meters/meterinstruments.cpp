/*
 * Registers a creation function for each meter instrument id, so that the factory can build the
 * window from the devices handed to it. The functions run later, when an instrument is created,
 * and look up their sub-devices at that moment. RegisterMeterInstruments has to run before the
 * factory is asked for one of these ids.
 */
#include "cards/interface/meters/meterinstruments.h"

#include "cards/interface/meters/calibratevi.h"
#include "cards/interface/meters/metrahitvi.h"
#include "cards/interface/meters/powertempvi.h"
#include "hardware/funcgen.h"
#include "hardware/instrumentfactory.h"
#include "hardware/verface.h"

namespace {

// Null without an interface or when the sub-device is no CVerMeter; CMeterBaseVI tests its pointer
// before each use.
CVerMeter* MeterOf(const InstrumentDevices& d)
{
    return d.iface ? dynamic_cast<CVerMeter*>(d.iface->GetSubDevice(CVerface::subMeter)) : nullptr;
}

template <class T>
void RegisterPair(UINT first)
{
    // the first id of each pair measures input A
    for (UINT id : {first, first + 1})
        instrumentfactory::Register(id, [](const InstrumentDevices& d) -> IInstrumentWindow* { return new T(MeterOf(d), d.flag); });
}

}  // namespace

void RegisterMeterInstruments()
{
    RegisterPair<CMeterVI>(10061);
    RegisterPair<CAmpereMeterVI>(10063);
    RegisterPair<CDBMeterVI>(10065);
    instrumentfactory::Register(10057, [](const InstrumentDevices& d) -> IInstrumentWindow* { return new CMovingIronVI(MeterOf(d)); });
    instrumentfactory::Register(10067, [](const InstrumentDevices& d) -> IInstrumentWindow* { return new CPowerMeterVI(MeterOf(d)); });
    instrumentfactory::Register(10068, [](const InstrumentDevices& d) -> IInstrumentWindow* { return new CTemperatureVI(MeterOf(d)); });
    instrumentfactory::Register(10060, [](const InstrumentDevices& d) -> IInstrumentWindow* {
        auto* gen = d.iface ? dynamic_cast<CFuncGen*>(d.iface->GetSubDevice(CVerface::subFuncGen)) : nullptr;
        return new CCalibrateVI(gen, MeterOf(d));
    });
    // The ids 10069 to 10072 share one function: d.channel, not the id, tells the window its
    // variant.
    for (UINT id = CMetraHitVI::kFirstId; id < CMetraHitVI::kFirstId + 4; ++id)
        instrumentfactory::Register(id, [](const InstrumentDevices& d) -> IInstrumentWindow* { return new CMetraHitVI(d.iface, d.channel); });
}

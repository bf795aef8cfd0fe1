#pragma once
// The interface object's instrument factory: which sub-devices each instrument id is given, and
// a registry of creators for the window objects, so the hardware link stays free of the window
// layer. The instrument framework registers the plain window as the fallback (id 0); instrument
// classes register their own ids.
#include "platform/win32/types.h"

#include <functional>
#include <vector>

class CVerDevice;
class CVerface;
class IInstrumentWindow;

struct InstrumentDevices {
    CVerface* iface = nullptr;
    UINT id = 0;
    // In the order of the table: e.g. the digital port, then the relays.
    std::vector<CVerDevice*> devices;
    bool flag = false;  // the meters' first id of a pair
    int channel = 0;    // the external meter: 1 to 4
    int mode = -1;      // the second oscilloscope instrument: 0
};

using InstrumentCreator = std::function<IInstrumentWindow*(const InstrumentDevices&)>;

namespace instrumentfactory {

constexpr UINT kFallback = 0;
// Replaces the creator of the id; an empty one removes it.
void Register(UINT id, InstrumentCreator creator);
// The creator of the id, else the fallback's; empty when neither is registered.
InstrumentCreator Find(UINT id);
// The sub-device numbers the id's instrument is given, in order.
std::vector<int> SubDevicesOf(UINT id);

}  // namespace instrumentfactory

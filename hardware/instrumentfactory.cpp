/*
 * Builds instrument windows without the hardware code knowing their classes. CreateInstrument
 * turns an id into an ordered list of sub-devices, fetches each one, adds the settings peculiar to
 * that id and hands the bundle to the registered creator. An id without its own creator gets the
 * fallback's, and with neither the result is null, so registration has to come before opening.
 */
#include "hardware/instrumentfactory.h"

#include "hardware/verface.h"

#include <map>
#include <mutex>

namespace {

std::mutex& RegistryLock()
{
    // Built on first use, so a Register call made during static initialisation finds it ready.
    static std::mutex m;
    return m;
}

std::map<UINT, InstrumentCreator>& Registry()
{
    static std::map<UINT, InstrumentCreator> r;
    return r;
}

}  // namespace

namespace instrumentfactory {

void Register(UINT id, InstrumentCreator creator)
{
    std::lock_guard l(RegistryLock());
    if (creator)
        Registry()[id] = std::move(creator);
    else
        Registry().erase(id);
}

InstrumentCreator Find(UINT id)
{
    // The creator is returned as a copy and runs after this lock is released, so it may itself
    // call Register or Find.
    std::lock_guard l(RegistryLock());
    auto it = Registry().find(id);
    if (it == Registry().end()) it = Registry().find(kFallback);
    return it == Registry().end() ? InstrumentCreator{} : it->second;
}

std::vector<int> SubDevicesOf(UINT id)
{
    using S = CVerface::SubDevice;
    if ((id >= 10011 && id <= 10014) || id == 10021 || id == 10022) return {S::subDigIO, S::subRelays};
    switch (id) {
    case 10031:
    case 10033:
    case 10035:
    case 10036:
        return {S::subFuncGen};
    case 10041:
    case 10042:
    case 10043:
    case 10048:
        return {S::sub3PhaseGen};
    case 10051:
    case 10115:
        return {S::subScope};
    case 10060:
        return {S::subFuncGen, S::subMeter};
    default:
        break;
    }
    if (id >= 10061 && id <= 10068) return {S::subMeter};
    if (id >= 10069 && id <= 10072) return {S::subMetraHit};
    return {};
}

}  // namespace instrumentfactory

IInstrumentWindow* CVerface::CreateInstrument(UINT id)
{
    InstrumentDevices given;
    given.iface = this;
    given.id = id;
    // These ids become channels 1 to 4, so 10071 gives 3. CreateSubDevice runs before the loop
    // below asks for the device.
    if (id >= 10069 && id <= 10072) {
        CSingleLock l(&GetCommLock(), true);
        CreateSubDevice(subMetraHit);
        given.channel = static_cast<int>(id - 10068);
    }
    for (int n : instrumentfactory::SubDevicesOf(id)) given.devices.push_back(GetSubDevice(n));
    given.flag = id == 10061 || id == 10063 || id == 10065;
    if (id == 10115) given.mode = 0;
    const InstrumentCreator create = instrumentfactory::Find(id);
    return create ? create(given) : nullptr;
}

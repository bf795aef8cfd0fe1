// The classes of the interface unit's sub-devices.
#include "hardware/scope.h"
#include "hardware/verface.h"
#include "hardware/vermeter.h"

std::unique_ptr<CVerDevice> CVerface::NewSubDevice(int n)
{
    switch (n) {
    case subScope:
        return std::make_unique<CScope>(this);
    case subMeter:
        return std::make_unique<CVerMeter>(this);
    default:
        return nullptr;
    }
}

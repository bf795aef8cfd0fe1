#pragma once
// Shared between the object basics and the class registry; not for callers.
#include "platform/com/com.h"

namespace comdetail {

// The creator a module registered for a built-in class, or null.
ComClassCreator FindBuiltinClass(REFCLSID clsid);

}  // namespace comdetail

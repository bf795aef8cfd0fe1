#pragma once
// Installer component lookup: where an installed component's files are.
#include "platform/win32/types.h"

#include <string>
#include <string_view>

enum INSTALLSTATE : int {
    INSTALLSTATE_INVALIDARG = -2,
    INSTALLSTATE_UNKNOWN = -1,
    INSTALLSTATE_ABSENT = 2,
    INSTALLSTATE_LOCAL = 3,
    INSTALLSTATE_SOURCE = 4,
};

// The path of a component, by its component code in braces, for one product or (empty product
// code) for any product. The answer comes from the installation record the setup program
// writes; without a record for the component the state is INSTALLSTATE_UNKNOWN and the path
// is empty, which is the truth for a development build.
INSTALLSTATE MsiGetComponentPath(std::u16string_view product, std::u16string_view component, std::u16string& path);
INSTALLSTATE MsiLocateComponent(std::u16string_view component, std::u16string& path);

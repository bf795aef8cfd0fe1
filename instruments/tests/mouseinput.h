#pragma once
// Real mouse input for the tests that operate controls as a user would.
#include "platform/mfc/ui/user.h"

inline void Mouse(DWORD flags, POINT screen = {})
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.dx = screen.x;
    in.mi.dy = screen.y;
    ::SendInput(1, &in, sizeof(in));
}

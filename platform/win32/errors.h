#pragma once
// The system's message texts of error codes. The calling thread's last error and the mapping of
// errno values onto codes are in lasterror.h.
#include "platform/win32/lasterror.h"
#include "platform/win32/types.h"

#include <string>

namespace win32 {

// The system's message text for an error code or an HRESULT (the HRESULT form of a code gives
// the code's text), in one line without a trailing line break. Every code that ErrnoToError
// gives has a text. Empty when the code is not known.
std::u16string GetSystemErrorText(DWORD code);

}  // namespace win32

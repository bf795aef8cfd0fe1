#pragma once
// System error codes: the calling thread's last error, the message text of a code, and the
// mapping of POSIX errno values onto codes.
#include "platform/win32/types.h"

#include <string>

namespace win32 {

// The calling thread's last error, as the platform keeps it per thread.
DWORD GetLastError();
void SetLastError(DWORD code);

// Codes with this bit (the platform's customer bit) carry a POSIX errno value that has no
// platform code of its own in the low 16 bits.
constexpr DWORD ERROR_ERRNO_FLAG = 0x20000000;

// The error code for an errno value (ENOENT gives ERROR_FILE_NOT_FOUND, EACCES
// ERROR_ACCESS_DENIED, ...); errno values without a counterpart give ERROR_ERRNO_FLAG | errno.
DWORD ErrorFromErrno(int err);

// The system's message text for an error code, an HRESULT (the HRESULT form of a code gives the
// code's text) or an errno-carrying code, in one line without a trailing line break.
// Empty when the code is not known.
std::u16string GetSystemErrorText(DWORD code);

}  // namespace win32

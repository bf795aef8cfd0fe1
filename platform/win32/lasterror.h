#pragma once
// The calling thread's last error, as the platform's functions leave it, and the mapping from
// POSIX errno values to the platform's error codes.
#include "platform/win32/types.h"

namespace win32 {

constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;

DWORD GetLastError();
void SetLastError(DWORD error);

// ENOENT -> ERROR_FILE_NOT_FOUND, ENOTDIR -> ERROR_PATH_NOT_FOUND, EACCES -> ERROR_ACCESS_DENIED, ...
DWORD ErrnoToError(int err);

}  // namespace win32

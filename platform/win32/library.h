#pragma once
// Shared libraries loaded at run time.
#include "platform/win32/types.h"

#include <string>
#include <string_view>

namespace win32 {

struct HLIBRARY__;
using HLIBRARY = HLIBRARY__*;

// Loads the library at an absolute path; no search path is consulted, so a library of the same
// name elsewhere is never picked up. Null when the path is relative, missing or not loadable,
// with the reason in error when given.
HLIBRARY LoadLibraryFromPath(std::u16string_view absolutePath, std::string* error = nullptr);
// The address of an exported symbol, or null.
void* GetProcAddress(HLIBRARY library, const char* name);
BOOL FreeLibrary(HLIBRARY library);
// How many libraries FreeLibrary has let go so far: what was kept about their code or data (a
// class's message map, say) may no longer be there once this has moved.
unsigned long LibrariesFreed();
// The absolute path of the loaded library (or program) that holds the address; empty when none
// does.
std::u16string GetLibraryPathOf(const void* address);

}  // namespace win32

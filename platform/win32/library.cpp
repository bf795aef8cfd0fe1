/*
 * Puts the dynamic loader behind UTF-16 paths and an opaque handle, which is the dlopen handle
 * itself under another type. Each release moves a process-wide counter, so a holder of addresses
 * taken from libraries can compare it with an earlier reading and drop what it kept.
 */
#include "platform/win32/library.h"

#include "platform/win32/codepage.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>

namespace win32 {

namespace {
std::atomic<unsigned long> g_freed{0};
}

unsigned long LibrariesFreed() { return g_freed.load(std::memory_order_acquire); }

HLIBRARY LoadLibraryFromPath(std::u16string_view absolutePath, std::string* error)
{
    if (absolutePath.empty() || absolutePath.front() != u'/') {
        if (error) *error = "not an absolute path";
        return nullptr;
    }
    const std::string path = Utf16ToUtf8(absolutePath);
    // Clears any earlier loader error, so that the text read after a failed dlopen belongs to this
    // call.
    dlerror();
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h && error) {
        const char* why = dlerror();
        *error = why ? why : "cannot be loaded";
    }
    return static_cast<HLIBRARY>(h);
}

void* GetProcAddress(HLIBRARY library, const char* name)
{
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

BOOL FreeLibrary(HLIBRARY library)
{
    if (!library) return FALSE;
    const bool ok = dlclose(library) == 0;
    g_freed.fetch_add(1, std::memory_order_release);
    return ok ? TRUE : FALSE;
}

std::u16string GetLibraryPathOf(const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return {};
    return Utf8ToUtf16(resolved);
}

}  // namespace win32

/*
 * Runs a card's firmware update through a library that is loaded for this call and lends it the
 * caller's open stream. Failures to load or to find an updater return false, while stream errors
 * reach the caller as exceptions. The updater belongs to the library, so nothing may use it after
 * FreeLibrary.
 */
#include "hardware/firmwareupdate.h"

#include "hardware/verquillon.h"
#include "platform/win32/library.h"
#include "platform/win32/paths.h"

#include <cstdio>
#include <string>

CString UpdaterLibraryPath()
{
    const CString program(win32::GetModuleFileName());
    // For /opt/app/prog the slash is at 8, which leaves /opt/app as the folder; a slash at 0 or
    // none at all leaves the folder part empty.
    const int slash = program.ReverseFind(u'/');
    return (slash > 0 ? program.Left(slash) : CString(u"")) + u"/" + kUpdaterLibraryName;
}

bool RunFirmwareUpdate(const CString& libraryPath, CStreamIO& stream, int cardId)
{
    std::string why;
    win32::HLIBRARY lib = win32::LoadLibraryFromPath(libraryPath.str(), &why);
    if (!lib) {
        std::fprintf(stderr, "praxium: firmware update of card %d skipped: %s: %s\n", cardId,
                     libraryPath.ToUtf8().c_str(), why.c_str());
        return false;
    }
    auto getUpdater = reinterpret_cast<GetUpdaterFn>(win32::GetProcAddress(lib, kGetUpdaterExport));
    // A missing export and a null updater end in the same branch.
    IVerQuillon* updater = getUpdater ? getUpdater() : nullptr;
    if (!updater) {
        std::fprintf(stderr, "praxium: firmware update of card %d skipped: %s has no updater\n", cardId,
                     libraryPath.ToUtf8().c_str());
        win32::FreeLibrary(lib);
        return false;
    }
    bool ok = false;
    try {
        ok = updater->UpdateCard(&stream, cardId);
    } catch (const CStreamException& e) {
        // a copy made here does not refer to the library's code, which is about to go
        const CStreamException failure(e.GetCode());
        win32::FreeLibrary(lib);
        throw failure;
    } catch (...) {
        // an exception of the library's own making lives in its code: keep it loaded
        std::fprintf(stderr, "praxium: firmware update of card %d failed inside the library\n", cardId);
        return false;
    }
    win32::FreeLibrary(lib);
    return ok;
}

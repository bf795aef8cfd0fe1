// Enhanced metafiles from outside: the check, the loader of the class library and the player
// into an image. Whatever is accepted plays without reading outside the bytes; anything else
// is refused without a crash, a leak or a sanitizer report.
#include "framework/enhmetafile.h"
#include "platform/gdi/metafile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// The font library keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // a copy of exactly the input's length, so a read past it is seen
    std::vector<BYTE> bytes(data, data + size);
    bool sound = GdiCheckEnhMetaFile(bytes.data(), bytes.size());
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    if (sound != (emf != nullptr)) abort();
    if (emf) {
        ENHMETAHEADER h;
        if (!GetEnhMetaFileHeader(emf, sizeof h, &h)) abort();
        WCHAR desc[64];
        GetEnhMetaFileDescriptionW(emf, 64, desc);
        HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, 64, 48);
        DeleteDC(screen);
        HGDIOBJ old = SelectObject(dc, bmp);
        RECT rc{0, 0, 64, 48};
        PlayEnhMetaFile(dc, emf, &rc);
        // into another metafile too: every record the player makes is recorded again
        HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        PlayEnhMetaFile(rec, emf, &rc);
        HENHMETAFILE again = CloseEnhMetaFile(rec);
        if (!again) abort();
        std::vector<BYTE> out(GetEnhMetaFileBits(again, 0, nullptr));
        GetEnhMetaFileBits(again, static_cast<UINT>(out.size()), out.data());
        if (!GdiCheckEnhMetaFile(out.data(), out.size())) abort();
        DeleteEnhMetaFile(again);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        DeleteEnhMetaFile(emf);
    }
    CEnhMetaFile loader;
    loader.LoadFromMemory(bytes.data(), bytes.size());
    return 0;
}

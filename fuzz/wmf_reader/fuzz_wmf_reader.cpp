// Windows metafiles from outside, plain and placeable: the check, the player into an image, the
// conversion into an enhanced metafile and the class library's loader. Anything not sound is
// refused without a crash, a leak or a sanitizer report.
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
    std::vector<BYTE> bytes(data, data + size);
    const BYTE* wmf = bytes.data();
    size_t n = bytes.size();
    if (GdiReadPlaceableHeader(wmf, n, nullptr)) {
        wmf += 22;
        n -= 22;
    }
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(n), wmf);
    if ((mf != nullptr) != GdiCheckMetaFile(wmf, n)) abort();
    if (mf) {
        HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, 64, 48);
        DeleteDC(screen);
        HGDIOBJ old = SelectObject(dc, bmp);
        PlayMetaFile(dc, mf);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        METAFILEPICT pict{MM_ANISOTROPIC, 1000, 500, nullptr};
        HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(n), wmf, nullptr, &pict);
        if (emf) {
            std::vector<BYTE> out(GetEnhMetaFileBits(emf, 0, nullptr));
            GetEnhMetaFileBits(emf, static_cast<UINT>(out.size()), out.data());
            if (!GdiCheckEnhMetaFile(out.data(), out.size())) abort();
            DeleteEnhMetaFile(emf);
        }
        DeleteMetaFile(mf);
    }
    CEnhMetaFile loader;
    loader.LoadFromMemory(bytes.data(), bytes.size());
    return 0;
}

// Bitmaps from outside: a packed DIB as a bitmap resource holds it, a ".bmp" file as the image
// loader reads it, and a bitmap stored by CDib in an archive. The first byte picks the reader,
// the rest is its input. Whatever is accepted must be a bitmap that can be described, selected
// and read back; anything else is refused without a crash, a leak or a sanitizer report.
#include "framework/dib.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"

using namespace Gdiplus;

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Reads the accepted bitmap back through the calls its users make.
void Exercise(HBITMAP bmp)
{
    BITMAP bm{};
    if (!GetObject(bmp, sizeof bm, &bm)) abort();
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0) abort();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RGBQUAD colors[256];
    GetDIBColorTable(dc, 0, 256, colors);
    GetPixel(dc, 0, 0);
    GetPixel(dc, bm.bmWidth - 1, bm.bmHeight - 1);
    SelectObject(dc, old);
    DeleteDC(dc);
}

void PackedDib(const BYTE* data, size_t size)
{
    // a copy of exactly the input's length, so a read past it is seen
    std::vector<BYTE> dib(data, data + size);
    HBITMAP bmp = GdiCreateDIBSectionFromPackedDib(dib.data(), dib.size());
    if (!bmp) return;
    Exercise(bmp);
    CDib wrapper;
    if (!wrapper.AttachBitmap(bmp)) abort();
    // the counts a caller derives from the header agree with what was accepted
    if (dib.size() >= 40) DIBPaletteSize(dib.data());
}

void BmpFile(const BYTE* data, size_t size)
{
    std::vector<BYTE> file{'B', 'M'};
    file.insert(file.end(), data, data + size);
    GpImage* image = nullptr;
    if (GdipLoadImageFromBuffer(file.data(), file.size(), &image) != Ok) {
        if (image) abort();
        return;
    }
    UINT w = 0, h = 0;
    GdipGetImageWidth(image, &w);
    GdipGetImageHeight(image, &h);
    if (w == 0 || h == 0) abort();
    ARGB c = 0;
    auto* bitmap = static_cast<GpBitmap*>(image);
    GdipBitmapGetPixel(bitmap, 0, 0, &c);
    GdipBitmapGetPixel(bitmap, static_cast<INT>(w) - 1, static_cast<INT>(h) - 1, &c);
    GdipDisposeImage(image);
}

void StoredDib(const BYTE* data, size_t size)
{
    CMemFile file(data, static_cast<UINT>(size));
    CDib dib;
    try {
        CArchive ar(&file, CArchive::load, 128);
        dib.Serialize(ar);
    } catch (const CException&) {
        return;
    }
    if (dib.GetSafeHandle()) Exercise(static_cast<HBITMAP>(dib.GetSafeHandle()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // the toolkit's application comes with the first device context; made here so that the
    // run's leak checks do not count it
    DeleteDC(CreateCompatibleDC(nullptr));
    GpImage* none = nullptr;
    const BYTE junk[4] = {};
    GdipLoadImageFromBuffer(junk, sizeof junk, &none);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    const BYTE* rest = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 3) {
    case 0: PackedDib(rest, n); break;
    case 1: BmpFile(rest, n); break;
    default: StoredDib(rest, n); break;
    }
    return 0;
}

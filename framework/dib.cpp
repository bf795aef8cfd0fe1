/*
 * Turns bitmaps into packed DIBs and .bmp files, and keeps a GDI bitmap together with its
 * description and palette. DDBToDIB builds one movable block of header, colour table and rows;
 * WriteDIB puts a 14-byte file header in front of such a block, and both find the rows through
 * DIBPaletteSize. In CDib, a bitmap from a resource and one from an archive both end in
 * AttachBitmap, which takes the handle and fills m_bm and m_palette. Release empties all three, so
 * that bitmap, description and palette change together.
 */
#include "framework/dib.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/resources/module.h"

#include <cstring>

IMPLEMENT_SERIAL(CDib, CBitmap, 0)

namespace {

// Reads byte by byte, low byte first, so p needs no alignment: the bytes 28 00 give 0x28 = 40.
uint32_t Get16(const BYTE* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t Get32(const BYTE* p) { return Get16(p) | (Get16(p + 2) << 16); }

void Put16(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

void Put32(BYTE* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// The information header as it lies in a packed DIB.
void WriteInfoHeader(BYTE* p, const BITMAPINFOHEADER& h)
{
    Put32(p, h.biSize);
    Put32(p + 4, static_cast<uint32_t>(h.biWidth));
    Put32(p + 8, static_cast<uint32_t>(h.biHeight));
    Put16(p + 12, h.biPlanes);
    Put16(p + 14, h.biBitCount);
    Put32(p + 16, h.biCompression);
    Put32(p + 20, h.biSizeImage);
    Put32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    Put32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    Put32(p + 32, h.biClrUsed);
    Put32(p + 36, h.biClrImportant);
}

int RoundedBitCount(int bits)
{
    if (bits <= 1) return 1;
    if (bits <= 4) return 4;
    if (bits <= 8) return 8;
    if (bits <= 16) return 16;
    if (bits <= 24) return 24;
    return 32;
}

// Counts bytes: 256 << 20 is 268,435,456. Serialize holds a loaded length against it before
// allocating.
constexpr DWORD kMaxStoredPixels = 256u << 20;  // more than any bitmap of the program

}  // namespace

// ---------------------------------------------------------------------------------------------
// Packed DIBs

WORD DIBNumColors(const void* header)
{
    if (!header) return 0;
    const auto* p = static_cast<const BYTE*>(header);
    // The first field is the header's own size. It tells a core header from an information header,
    // and the two keep the bit count at different offsets.
    uint32_t size = Get32(p);
    uint32_t bits;
    if (size == sizeof(BITMAPCOREHEADER)) {
        bits = Get16(p + 10);
    } else {
        // A nonzero biClrUsed wins over the bit count: an 8-bit DIB that uses 16 colours has 16
        // entries, not 256. The cap keeps a larger count from wrapping in the WORD.
        uint32_t used = Get32(p + 32);
        if (used) return static_cast<WORD>(std::min<uint32_t>(used, 0xFFFF));
        bits = Get16(p + 14);
    }
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

WORD DIBPaletteSize(const void* header)
{
    if (!header) return 0;
    uint32_t size = Get32(static_cast<const BYTE*>(header));
    // A core header is followed by 3-byte RGBTRIPLE entries, an information header by 4-byte
    // RGBQUADs. 256 colours thus take 768 or 1024 bytes.
    uint32_t entry = size == sizeof(BITMAPCOREHEADER) ? 3 : 4;
    return static_cast<WORD>(std::min<uint32_t>(DIBNumColors(header) * entry, 0xFFFF));
}

HGLOBAL DDBToDIB(HBITMAP bitmap, DWORD compression, WORD bitCount, HPALETTE palette)
{
    if (!bitmap) return nullptr;
    if (!palette) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    BITMAP bm{};
    if (!GetObject(bitmap, sizeof bm, &bm)) return nullptr;
    if (bitCount == 0) bitCount = static_cast<WORD>(bm.bmPlanes * bm.bmBitsPixel);

    // an information header with room for a full colour table, as the bits are asked for
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = BITMAPINFOHEADER{};
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = bm.bmWidth;
    bi->bmiHeader.biHeight = bm.bmHeight;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = bitCount;
    bi->bmiHeader.biCompression = compression;

    // An information context is enough, as nothing is drawn. The palette must be selected before
    // GetDIBits, which uses it to turn the indexes of a palette bitmap into colours.
    HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    HPALETTE oldPal = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);

    BYTE header[40];
    WriteInfoHeader(header, bi->bmiHeader);
    // biClrUsed is still 0 here, so the table size follows from the bit count alone: 1024 bytes at
    // 8 bits, which makes headerSize 1064, and none at 24 bits.
    const DWORD paletteSize = DIBPaletteSize(header);
    const DWORD headerSize = 40 + paletteSize;
    HGLOBAL block = nullptr;
    try {
        block = GlobalAlloc(GHND, headerSize);
    } catch (const std::bad_alloc&) {
        block = nullptr;
    }
    // Captures by reference, so it frees whichever block is current when it is called. The old
    // palette goes back before the context is deleted.
    auto fail = [&]() -> HGLOBAL {
        if (block) GlobalFree(block);
        SelectPalette(screen, oldPal, FALSE);
        DeleteDC(screen);
        return nullptr;
    };
    if (!block) return fail();
    // ask without bits so that the image size is filled in
    if (!GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), nullptr, bi, DIB_RGB_COLORS)) return fail();
    DWORD imageSize = bi->bmiHeader.biSizeImage;
    if (imageSize == 0) {
        // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
        // units, so 32 bytes a row. Run-length coded rows can come out longer than raw ones, hence
        // half as much again.
        imageSize = ((static_cast<DWORD>(bitCount) * static_cast<DWORD>(bm.bmWidth) + 31) / 32) * 4 *
                    static_cast<DWORD>(bm.bmHeight);
        if (compression != BI_RGB) imageSize = imageSize * 3 / 2;
        bi->bmiHeader.biSizeImage = imageSize;
    }
    // the block grows to take the rows after the colour table
    HGLOBAL grown = nullptr;
    try {
        grown = GlobalAlloc(GHND, headerSize + imageSize);
    } catch (const std::bad_alloc&) {
        grown = nullptr;
    }
    if (!grown) return fail();
    GlobalFree(block);
    block = grown;
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    if (!GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), p + headerSize, bi, DIB_RGB_COLORS)) {
        GlobalUnlock(block);
        return fail();
    }
    // Written after the GetDIBits calls, so that the block carries the header as they left it,
    // image size included.
    WriteInfoHeader(p, bi->bmiHeader);
    for (DWORD i = 0; i < paletteSize / 4; ++i) {
        const RGBQUAD& q = bi->bmiColors[i];
        BYTE* e = p + 40 + 4 * i;
        e[0] = q.rgbBlue;
        e[1] = q.rgbGreen;
        e[2] = q.rgbRed;
        e[3] = 0;
    }
    GlobalUnlock(block);
    SelectPalette(screen, oldPal, FALSE);
    DeleteDC(screen);
    return block;
}

BOOL WriteDIB(LPCTSTR path, HGLOBAL dib)
{
    const auto* p = static_cast<const BYTE*>(GlobalLock(dib));
    if (!p) return FALSE;
    const size_t size = GlobalSize(dib);
    BYTE head[14];
    Put16(head, 0x4D42);  // "BM"
    Put32(head + 2, static_cast<uint32_t>(size + 14));
    Put16(head + 6, 0);
    Put16(head + 8, 0);
    // Offset of the rows from the start of the file: 40 + 1024 + 14 = 1078 for an 8-bit DIB with a
    // full colour table.
    Put32(head + 10, Get32(p) + DIBPaletteSize(p) + 14);
    try {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write(head, sizeof head);
        file.Write(p, static_cast<UINT>(size));
        file.Close();
    } catch (const CFileException& e) {
        GlobalUnlock(dib);
        e.ReportError();
        return FALSE;
    }
    GlobalUnlock(dib);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// CDib

CDib::~CDib() { Release(); }

void CDib::Release()
{
    m_palette.DeleteObject();
    m_bm = BITMAP{};
    DeleteObject();
}

BOOL CDib::AttachBitmap(HBITMAP bitmap)
{
    // The handle is checked before anything changes, so a refusal here leaves the object as it was
    // and the bitmap with the caller.
    if (!bitmap || ::GetObjectType(bitmap) != OBJ_BITMAP) return FALSE;
    BITMAP bm{};
    if (!::GetObject(bitmap, sizeof bm, &bm)) return FALSE;
    // Attaching the handle already held must not delete it.
    if (m_hObject && m_hObject != bitmap) DeleteObject();
    if (!Attach(bitmap)) return FALSE;
    m_bm = bm;
    m_palette.DeleteObject();
    // a colour table (DIB sections have one) becomes the palette, otherwise the halftone one
    RGBQUAD colors[256];
    UINT n = 0;
    HDC dc = CreateCompatibleDC(nullptr);
    // GetDIBColorTable reads from the bitmap selected in the context. A bitmap selected in another
    // context cannot be selected here; n then stays 0 and the halftone palette is used.
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    if (old) {
        n = GetDIBColorTable(dc, 0, 256, colors);
        ::SelectObject(dc, old);
    }
    DeleteDC(dc);
    if (n > 0) {
        // LOGPALETTE already contains one entry, so the buffer has room for one more than n.
        std::vector<BYTE> buf(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(n);
        for (UINT i = 0; i < n; ++i) lp->palPalEntry[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
        m_palette.CreatePalette(lp);
    } else {
        m_palette.CreateHalftonePalette(nullptr);
    }
    return TRUE;
}

BOOL CDib::LoadResourceBitmap(HINSTANCE module, LPCTSTR name)
{
    HRSRC res = FindResource(module, name, RT_BITMAP);
    if (!res) return FALSE;
    std::span<const BYTE> bytes = ResourceBytes(module, res);
    // Created before Release, so a failure up to here keeps the current bitmap.
    HBITMAP bmp = GdiCreateDIBSectionFromPackedDib(bytes.data(), bytes.size());
    if (!bmp) return FALSE;
    Release();
    // Ownership passes only on success; after a refusal the new bitmap has to be deleted here.
    if (!AttachBitmap(bmp)) {
        ::DeleteObject(bmp);
        return FALSE;
    }
    return TRUE;
}

DWORD CDib::StoredLength(const BITMAP& bm)
{
    const DWORD b = static_cast<DWORD>(RoundedBitCount(bm.bmPlanes * bm.bmBitsPixel));
    return ((b * static_cast<DWORD>(bm.bmWidth) + 31) / 32) * 4 * static_cast<DWORD>(bm.bmHeight);
}

void CDib::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        if (!m_hObject) {
            // A length of 0 stands for an empty object, and loading stops after reading it.
            ar << static_cast<DWORD>(0);
            return;
        }
        BITMAP bm{};
        GetBitmap(&bm);
        const DWORD length = StoredLength(bm);
        ar << length;
        ar << static_cast<LONG>(bm.bmType) << static_cast<LONG>(bm.bmWidth) << static_cast<LONG>(bm.bmHeight)
           << static_cast<LONG>(bm.bmWidthBytes);
        ar << static_cast<WORD>(bm.bmPlanes) << static_cast<WORD>(bm.bmBitsPixel);
        ar << static_cast<DWORD>(0);  // the bits pointer has no meaning in the archive
        // The rows of a device-dependent bitmap are padded to 16 bits, while length counts rows
        // padded to 32. Of 10 pixels at 24 bits that is 30 bytes against 32, so the zeroed buffer
        // gives the unused tail a fixed value.
        std::vector<BYTE> bits(length, 0);
        GetBitmapBits(length, bits.data());
        ar.Write(bits.data(), length);
        return;
    }
    // Emptied first, so that a zero length or an exception further down leaves an empty object.
    Release();
    DWORD length = 0;
    ar >> length;
    if (length == 0) return;
    BITMAP bm{};
    LONG type = 0, width = 0, height = 0, widthBytes = 0;
    WORD planes = 0, bpp = 0;
    DWORD bitsPointer = 0;
    ar >> type >> width >> height >> widthBytes >> planes >> bpp >> bitsPointer;
    // the description must agree with itself and with the length, and the length with the bytes
    // the archive still holds, before anything is allocated or copied
    const bool sane = width > 0 && height > 0 && width <= 65535 && height <= 65535 && planes == 1 &&
                      (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) &&
                      widthBytes >= ((width * bpp + 15) / 16) * 2 && widthBytes <= 4 * 65536 &&
                      static_cast<uint64_t>(widthBytes) * static_cast<uint64_t>(height) <= length &&
                      length <= kMaxStoredPixels;
    // The limits also keep the arithmetic in range: width * bpp is at most 65535 * 32, which fits
    // an int, and the size is multiplied in 64 bits. 10 pixels at 24 bits need widthBytes of at
    // least (255 / 16) * 2 = 30.
    if (!sane) AfxThrowArchiveException(CArchiveException::badIndex);
    ar.CheckCount(length, 1);
    HGLOBAL block = nullptr;
    try {
        block = GlobalAlloc(GHND, length);
    } catch (const std::bad_alloc&) {
        block = nullptr;
    }
    if (!block) AfxThrowMemoryException();
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    try {
        ar.EnsureRead(p, length);
    } catch (...) {
        // No object owns the block, so it is freed by hand before the exception goes on.
        GlobalUnlock(block);
        GlobalFree(block);
        throw;
    }
    bm.bmType = type;
    bm.bmWidth = width;
    bm.bmHeight = height;
    bm.bmWidthBytes = widthBytes;
    bm.bmPlanes = planes;
    bm.bmBitsPixel = bpp;
    bm.bmBits = p;
    HBITMAP h = ::CreateBitmapIndirect(&bm);
    // CreateBitmapIndirect has copied the pixels, so the block can go before the handle is used.
    GlobalUnlock(block);
    GlobalFree(block);
    if (h) AttachBitmap(h);
}

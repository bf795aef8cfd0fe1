#pragma once
// Bitmaps of the in-house library: CDib (a bitmap with its palette and description, loaded from
// a bitmap resource or stored in an archive), device-dependent to packed device-independent
// bitmaps, and ".bmp" files.
#include "framework/gdiplusplus.h"
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/commdlg.h"  // movable global memory blocks

class CArchive;

class CDib : public CBitmap
{
    DECLARE_SERIAL(CDib)

public:
    CDib() = default;
    ~CDib() override;

    // The bitmap resource as a DIB section at its own size; false when it is missing or damaged.
    BOOL LoadResourceBitmap(HINSTANCE module, LPCTSTR name);
    // Takes the bitmap, describes it and builds its palette; false when the handle is no bitmap.
    BOOL AttachBitmap(HBITMAP bitmap);
    // Deletes the palette, clears the description and deletes the bitmap.
    void Release();
    void Serialize(CArchive& ar) override;

    const BITMAP& GetBitmapInfo() const { return m_bm; }
    CPalette* GetPalette() { return &m_palette; }

    // Bytes of pixels a stored bitmap of this description carries: rows of the bit count rounded
    // up to 1, 4, 8, 16, 24 or 32, padded to 32 bits.
    static DWORD StoredLength(const BITMAP& bm);

private:
    BITMAP m_bm{};
    CPalette m_palette;
};

// A packed DIB in a movable global block (header, colour table, rows) made from a
// device-dependent bitmap; null on failure. A bit count of 0 takes the bitmap's own; a null
// palette the default one.
HGLOBAL DDBToDIB(HBITMAP bitmap, DWORD compression, WORD bitCount, HPALETTE palette);
// Writes the block as a ".bmp" file; a file error is reported to the user and gives false.
BOOL WriteDIB(LPCTSTR path, HGLOBAL dib);
// Colour table entries and their bytes for the header at the start of a packed DIB.
WORD DIBNumColors(const void* dibHeader);
WORD DIBPaletteSize(const void* dibHeader);

using Gdiplusplus::GetEncoderClsid;

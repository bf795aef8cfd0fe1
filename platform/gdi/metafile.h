#pragma once
// Enhanced metafiles (EMF) and Windows metafiles (WMF): recording device contexts, the bytes,
// players into any device context and the conversion from WMF to EMF. Handles are checked
// serial numbers; every length, count and offset read from metafile bytes is checked first.
#include "platform/gdi/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

struct HENHMETAFILE__;
struct HMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;
using HMETAFILE = HMETAFILE__*;

constexpr DWORD OBJ_METADC = 4;
constexpr DWORD OBJ_METAFILE = 9;
constexpr DWORD OBJ_ENHMETADC = 12;
constexpr DWORD OBJ_ENHMETAFILE = 13;
constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"
constexpr DWORD ALDUS_PLACEABLE_KEY = 0x9AC6CDD7;

struct SIZEL_
{
    LONG cx = 0;
    LONG cy = 0;
};

// The header record as the platform reports it (the first 108 bytes of the record).
struct ENHMETAHEADER
{
    DWORD iType = 1;
    DWORD nSize = 0;
    RECT rclBounds{};  // device units of the reference, inclusive
    RECT rclFrame{};   // 0.01 mm, inclusive
    DWORD dSignature = ENHMETA_SIGNATURE;
    DWORD nVersion = 0x10000;
    DWORD nBytes = 0;
    DWORD nRecords = 0;
    WORD nHandles = 0;
    WORD sReserved = 0;
    DWORD nDescription = 0;  // characters, with both terminating zeros
    DWORD offDescription = 0;
    DWORD nPalEntries = 0;
    SIZEL_ szlDevice{};       // reference device in pixels
    SIZEL_ szlMillimeters{};  // reference device in millimetres
    DWORD cbPixelFormat = 0;
    DWORD offPixelFormat = 0;
    DWORD bOpenGL = 0;
    SIZEL_ szlMicrometers{};
};

// The clipboard's metafile picture record.
struct METAFILEPICT
{
    LONG mm = 0;
    LONG xExt = 0;
    LONG yExt = 0;
    HMETAFILE hMF = nullptr;
};

// ---- enhanced metafiles
// reference null: the screen. frame in 0.01 mm, null: computed from what is drawn. description:
// application name, a zero, picture name, two zeros (any text up to the double zero).
HDC CreateEnhMetaFileW(HDC reference, LPCWSTR file, const RECT* frame, LPCWSTR description);
inline HDC CreateEnhMetaFile(HDC r, LPCWSTR f, const RECT* fr, LPCWSTR d) { return CreateEnhMetaFileW(r, f, fr, d); }
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
BOOL DeleteEnhMetaFile(HENHMETAFILE emf);
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE emf, LPCWSTR file);
inline HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE e, LPCWSTR f) { return CopyEnhMetaFileW(e, f); }
// size bytes of data; null when the bytes are not a sound enhanced metafile.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* out);  // null out: the size
UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* out);
UINT GetEnhMetaFileDescriptionW(HENHMETAFILE emf, UINT size, LPWSTR out);  // characters
HENHMETAFILE GetEnhMetaFileW(LPCWSTR file);
// The frame of the picture is mapped onto rc (logical units of hdc).
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rc);
// A Windows metafile's bits as an enhanced metafile: played with the picture's mapping mode and
// extents (0.01 mm for the fixed and anisotropic modes); without a picture record, or with
// non-positive extents, the reference's (or the screen's) size in MM_ANISOTROPIC.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const METAFILEPICT* pict);

// ---- Windows metafiles
HDC CreateMetaFileW(LPCWSTR file);
inline HDC CreateMetaFile(LPCWSTR f) { return CreateMetaFileW(f); }
HMETAFILE CloseMetaFile(HDC hdc);
BOOL DeleteMetaFile(HMETAFILE mf);
HMETAFILE CopyMetaFileW(HMETAFILE mf, LPCWSTR file);
inline HMETAFILE CopyMetaFile(HMETAFILE m, LPCWSTR f) { return CopyMetaFileW(m, f); }
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
UINT GetMetaFileBitsEx(HMETAFILE mf, UINT size, void* out);
// Plays in the device context's current mapping.
BOOL PlayMetaFile(HDC hdc, HMETAFILE mf);

// ---- checks and helpers for readers (fuzzing, benchmarks, loaders)
// True when the bytes are a sound enhanced metafile: header, every record inside, end record.
bool GdiCheckEnhMetaFile(const BYTE* data, size_t size);
// True when the bytes are a sound Windows metafile (without a placeable header).
bool GdiCheckMetaFile(const BYTE* data, size_t size);
// The placeable header's fields: bounding box (read unsigned) and units per inch.
struct PLACEABLEHEADER
{
    WORD handle = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    WORD inch = 0;
    WORD checksum = 0;
};
bool GdiReadPlaceableHeader(const BYTE* data, size_t size, PLACEABLEHEADER* out);
WORD GdiPlaceableChecksum(const BYTE header[20]);
// True for device contexts made by CreateEnhMetaFile or CreateMetaFile.
bool GdiIsMetaFileDC(HDC hdc);
// The reference (attribute) device context of a metafile device context.
HDC GdiMetaFileReferenceDC(HDC hdc);

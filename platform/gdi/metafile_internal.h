#pragma once
// Byte writers and checked readers for the metafile formats, the record numbers, and the
// shared pieces of the recorders and players. Only platform/gdi sources include this.
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/metafile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace gdi_meta {

// A device coordinate from a computed one, halves away from zero.
inline LONG Round(double v) { return static_cast<LONG>(std::lround(v)); }

// ---- little-endian output
class Bytes
{
public:
    std::vector<BYTE> b;
    size_t size() const { return b.size(); }
    void u8(unsigned v) { b.push_back(static_cast<BYTE>(v)); }
    void u16(unsigned v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void i16(int v) { u16(static_cast<unsigned>(v) & 0xFFFF); }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void i32(long v) { u32(static_cast<uint32_t>(v)); }
    void f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void rect(const RECT& r)
    {
        i32(r.left);
        i32(r.top);
        i32(r.right);
        i32(r.bottom);
    }
    void raw(const void* p, size_t n)
    {
        auto* c = static_cast<const BYTE*>(p);
        b.insert(b.end(), c, c + n);
    }
    void pad4()
    {
        while (b.size() % 4) u8(0);
    }
    void put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
    }
    void put16(size_t at, unsigned v)
    {
        b[at] = static_cast<BYTE>(v & 0xFF);
        b[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
    }
};

// ---- checked input: every read outside the span gives zero and marks the reader bad
class Reader
{
public:
    Reader(const BYTE* d, size_t n) : m_d(d), m_n(n) {}
    bool ok() const { return m_ok; }
    size_t size() const { return m_n; }
    const BYTE* data() const { return m_d; }
    bool has(size_t off, size_t len) const { return off <= m_n && len <= m_n - off; }
    uint32_t u32(size_t off)
    {
        if (!has(off, 4)) return fail();
        return uint32_t(m_d[off]) | uint32_t(m_d[off + 1]) << 8 | uint32_t(m_d[off + 2]) << 16 | uint32_t(m_d[off + 3]) << 24;
    }
    int32_t i32(size_t off) { return static_cast<int32_t>(u32(off)); }
    uint16_t u16(size_t off)
    {
        if (!has(off, 2)) return static_cast<uint16_t>(fail());
        return static_cast<uint16_t>(m_d[off] | m_d[off + 1] << 8);
    }
    int16_t i16(size_t off) { return static_cast<int16_t>(u16(off)); }
    BYTE u8(size_t off)
    {
        if (!has(off, 1)) return static_cast<BYTE>(fail());
        return m_d[off];
    }
    float f32(size_t off)
    {
        uint32_t v = u32(off);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    RECT rect(size_t off) { return RECT{i32(off), i32(off + 4), i32(off + 8), i32(off + 12)}; }
    // A sub-span; empty and bad when it does not fit.
    Reader sub(size_t off, size_t len)
    {
        if (!has(off, len)) {
            fail();
            return Reader(nullptr, 0);
        }
        return Reader(m_d + off, len);
    }

private:
    uint32_t fail()
    {
        m_ok = false;
        return 0;
    }
    const BYTE* m_d;
    size_t m_n;
    bool m_ok = true;
};

// ---- EMF record types
enum Emr : uint32_t {
    EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14, EMR_SETPIXELV = 15, EMR_SETMAPPERFLAGS = 16, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20, EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30, EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40, EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44,
    EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47, EMR_SELECTPALETTE = 48, EMR_CREATEPALETTE = 49,
    EMR_REALIZEPALETTE = 52, EMR_EXTFLOODFILL = 53, EMR_LINETO = 54, EMR_ARCTO = 55, EMR_POLYDRAW = 56, EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_GDICOMMENT = 70, EMR_FILLRGN = 71, EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76, EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78, EMR_PLGBLT = 79, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91, EMR_POLYDRAW16 = 92, EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95, EMR_POLYTEXTOUTA = 96, EMR_POLYTEXTOUTW = 97,
    EMR_SMALLTEXTOUT = 108, EMR_ALPHABLEND = 114, EMR_TRANSPARENTBLT = 116, EMR_GRADIENTFILL = 118,
};

// ---- WMF record functions
enum Meta : uint16_t {
    META_EOF = 0x0000, META_SETBKCOLOR = 0x0201, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104, META_SETRELABS = 0x0105, META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107, META_SETTEXTCHAREXTRA = 0x0108, META_SETTEXTCOLOR = 0x0209,
    META_SETTEXTJUSTIFICATION = 0x020A, META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D, META_SETVIEWPORTEXT = 0x020E, META_OFFSETWINDOWORG = 0x020F,
    META_SCALEWINDOWEXT = 0x0410, META_OFFSETVIEWPORTORG = 0x0211, META_SCALEVIEWPORTEXT = 0x0412,
    META_LINETO = 0x0213, META_MOVETO = 0x0214, META_EXCLUDECLIPRECT = 0x0415, META_INTERSECTCLIPRECT = 0x0416,
    META_ARC = 0x0817, META_ELLIPSE = 0x0418, META_FLOODFILL = 0x0419, META_PIE = 0x081A,
    META_RECTANGLE = 0x041B, META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_SAVEDC = 0x001E,
    META_SETPIXEL = 0x041F, META_OFFSETCLIPRGN = 0x0220, META_TEXTOUT = 0x0521, META_BITBLT = 0x0922,
    META_STRETCHBLT = 0x0B23, META_POLYGON = 0x0324, META_POLYLINE = 0x0325, META_ESCAPE = 0x0626,
    META_RESTOREDC = 0x0127, META_FILLREGION = 0x0228, META_FRAMEREGION = 0x0429, META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B, META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E, META_CHORD = 0x0830, META_SETMAPPERFLAGS = 0x0231, META_EXTTEXTOUT = 0x0A32,
    META_SETDIBTODEV = 0x0D33, META_SELECTPALETTE = 0x0234, META_REALIZEPALETTE = 0x0035,
    META_POLYPOLYGON = 0x0538, META_DIBBITBLT = 0x0940, META_DIBSTRETCHBLT = 0x0B41,
    META_DIBCREATEPATTERNBRUSH = 0x0142, META_STRETCHDIB = 0x0F43, META_EXTFLOODFILL = 0x0548,
    META_DELETEOBJECT = 0x01F0, META_CREATEPALETTE = 0x00F7, META_CREATEPATTERNBRUSH = 0x01F9,
    META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEREGION = 0x06FF,
};

constexpr uint32_t EMF_STOCK = 0x80000000u;

// ---- held metafiles
struct MetaData
{
    bool enhanced = true;
    std::vector<BYTE> bytes;
};
HENHMETAFILE NewEnh(std::vector<BYTE> bytes);
HMETAFILE NewWmf(std::vector<BYTE> bytes);
const std::vector<BYTE>* EnhBytes(HENHMETAFILE h);
const std::vector<BYTE>* WmfBytes(HMETAFILE h);

// ---- what the recorders share
int StockIndexOf(HGDIOBJ h);  // -1 when not a stock object
// A device-dependent bitmap area as a bottom-up 24-bit DIB: header (40 bytes) and rows.
void ImageToDib24(const QImage& img, std::vector<BYTE>& bmi, std::vector<BYTE>& bits);
// The pixels of the source of a transfer, in device units.
QImage SourceArea(HDC src, int xs, int ys, int ws, int hs);
// The region's rectangles as region data (header and rectangles), in the units given.
void RegionData(const std::vector<RECT>& rects, Bytes& out);
std::vector<RECT> LogicalRegionRects(HRGN rgn);

// A DIB inside a record, checked: header size, colour table and rows fit the given spans.
struct DibRef
{
    const BITMAPINFO* info = nullptr;
    const void* bits = nullptr;
    std::vector<BYTE> infoCopy;  // aligned copy of the header and colour table
};
bool CheckDib(Reader& rec, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, DibRef& out);

// The bytes of the header record that hold header fields: the extensions (pixel format, OpenGL,
// micrometre size) are there only when they end before the description and the pixel format data.
uint32_t EmfHeaderFieldBytes(Reader& r);

// ---- the player's coordinate mapping and object table
struct XFormD
{
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

}  // namespace gdi_meta

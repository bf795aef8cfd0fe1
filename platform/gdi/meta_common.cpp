// Held metafiles behind checked handles, and the pieces both recorders and players share.
#include "platform/gdi/metafile_internal.h"
#include "platform/gdi/qt_bridge.h"

#include <QFile>

#include <map>
#include <mutex>

namespace gdi_meta {

namespace {

// Handles carry a tag in their upper half, so no 32-bit number read from a file can name one.
constexpr uintptr_t kEnhTag = uintptr_t(0x454D) << 48;
constexpr uintptr_t kWmfTag = uintptr_t(0x574D) << 48;

// Both kinds of metafile share this one table and counter. The lock guards the counter and the
// map, but not the bytes once a lookup has handed them out.
struct Table
{
    std::mutex lock;
    // Counts up and is not reset on removal, so a deleted handle does not come to name a later
    // metafile. If an enhanced one is added first and a plain one second, they end in 1 and 2
    // under their different tags.
    uintptr_t next = 1;
    std::map<uintptr_t, std::shared_ptr<MetaData>> items;
};
Table& T()
{
    static Table t;
    return t;
}

uintptr_t Add(uintptr_t tag, bool enhanced, std::vector<BYTE> bytes)
{
    // The object is filled before the lock is taken, so the lock covers only the numbering and the
    // insertion.
    auto d = std::make_shared<MetaData>();
    d->enhanced = enhanced;
    d->bytes = std::move(bytes);
    std::lock_guard lk(T().lock);
    uintptr_t h = tag | T().next++;
    T().items[h] = std::move(d);
    return h;
}

// Returns a pointer to the table's own bytes, not a copy. The lock is released on return, so the
// pointer is good only until that handle is removed.
const std::vector<BYTE>* Find(uintptr_t h, bool enhanced)
{
    std::lock_guard lk(T().lock);
    auto it = T().items.find(h);
    // A live handle of the other kind is treated just like an unknown one.
    if (it == T().items.end() || it->second->enhanced != enhanced) return nullptr;
    return &it->second->bytes;
}

bool Remove(uintptr_t h, bool enhanced)
{
    std::lock_guard lk(T().lock);
    auto it = T().items.find(h);
    if (it == T().items.end() || it->second->enhanced != enhanced) return false;
    T().items.erase(it);
    return true;
}

}  // namespace

HENHMETAFILE NewEnh(std::vector<BYTE> bytes)
{
    return reinterpret_cast<HENHMETAFILE>(Add(kEnhTag, true, std::move(bytes)));
}
HMETAFILE NewWmf(std::vector<BYTE> bytes) { return reinterpret_cast<HMETAFILE>(Add(kWmfTag, false, std::move(bytes))); }
const std::vector<BYTE>* EnhBytes(HENHMETAFILE h) { return Find(reinterpret_cast<uintptr_t>(h), true); }
const std::vector<BYTE>* WmfBytes(HMETAFILE h) { return Find(reinterpret_cast<uintptr_t>(h), false); }
bool DropEnh(HENHMETAFILE h) { return Remove(reinterpret_cast<uintptr_t>(h), true); }
bool DropWmf(HMETAFILE h) { return Remove(reinterpret_cast<uintptr_t>(h), false); }

// Finds the index by comparing handles with each stock object in turn; -1 means not a stock
// object. Null is turned away first so it cannot match an index that yields null, and 9 is skipped
// because the stock numbering has no such object.
int StockIndexOf(HGDIOBJ h)
{
    if (!h) return -1;
    for (int i = 0; i <= DC_PEN; ++i)
        if (i != 9 && GetStockObject(i) == h) return i;
    return -1;
}

void ImageToDib24(const QImage& src, std::vector<BYTE>& bmi, std::vector<BYTE>& bits)
{
    QImage img = src.convertToFormat(QImage::Format_RGB32);
    int w = img.width(), h = img.height();
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16, a
    // width of 4 needs 12 and takes 12.
    size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
    Bytes hdr;
    hdr.u32(40);
    hdr.i32(w);
    hdr.i32(h);  // bottom-up
    hdr.u16(1);
    hdr.u16(24);
    hdr.u32(BI_RGB);
    hdr.u32(static_cast<uint32_t>(stride * static_cast<size_t>(h)));
    hdr.i32(0);
    hdr.i32(0);
    hdr.u32(0);
    hdr.u32(0);
    bmi = std::move(hdr.b);
    // Filling with zero first gives the padding at the end of each row a fixed value.
    bits.assign(stride * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        // The positive height in the header means bottom row first, so output row 0 is taken from
        // image row h - 1.
        auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(h - 1 - y));
        BYTE* out = bits.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < w; ++x) {
            out[x * 3] = static_cast<BYTE>(qBlue(line[x]));
            out[x * 3 + 1] = static_cast<BYTE>(qGreen(line[x]));
            out[x * 3 + 2] = static_cast<BYTE>(qRed(line[x]));
        }
    }
}

// Copies part of a DC's target image, given in logical units. The result is a null image when the
// DC has no target image or the area is empty, so callers must test for that.
QImage SourceArea(HDC hsrc, int xs, int ys, int ws, int hs)
{
    gdi_impl::DC* src = gdi_impl::AsDC(hsrc);
    if (!src || !src->targetImage) return QImage();
    GdiFlush();
    src->Realize();
    POINT a = src->ToDevice(POINT{xs, ys});
    POINT b = src->ToDevice(POINT{xs + ws, ys + hs});
    // A QRect built from two points includes both, hence the - 1. Device x from 10 to 14 gives
    // columns 10 to 13, four wide; equal corners give width 0 and count as empty.
    QRect r = QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1));
    if (r.isEmpty()) return QImage();
    QImage out(r.size(), QImage::Format_RGB32);
    // Whatever part of the area lies outside the target image stays white.
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), *src->targetImage, r);
    p.end();
    // The area was cut out upright. If a negative extent or the mapping put the second corner left
    // of or above the first, the copy is mirrored to restore the logical order.
    bool flipX = b.x < a.x, flipY = b.y < a.y;
    if (flipX || flipY) out = out.mirrored(flipX, flipY);
    return out;
}

void RegionData(const std::vector<RECT>& rects, Bytes& out)
{
    RECT box{0, 0, 0, 0};
    bool first = true;
    for (const RECT& r : rects) {
        // The first rectangle replaces the zero box; otherwise the origin would be counted into
        // the bounds. An empty list keeps the zero box.
        if (first) box = r;
        else {
            box.left = std::min(box.left, r.left);
            box.top = std::min(box.top, r.top);
            box.right = std::max(box.right, r.right);
            box.bottom = std::max(box.bottom, r.bottom);
        }
        first = false;
    }
    out.u32(32);
    out.u32(1);  // rectangles
    out.u32(static_cast<uint32_t>(rects.size()));
    out.u32(static_cast<uint32_t>(rects.size() * 16));
    out.rect(box);
    for (const RECT& r : rects) out.rect(r);
}

std::vector<RECT> LogicalRegionRects(HRGN rgn) { return GdiGetRegionRects(rgn); }

// Checks a bitmap embedded in a record and fills out only once every check has passed. The header
// and colours are copied, but the pixels stay in the record, so the record must outlive out.
bool CheckDib(Reader& rec, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, DibRef& out)
{
    if (cbBmi < 12 || !rec.has(offBmi, cbBmi) || !rec.has(offBits, cbBits)) return false;
    uint32_t hs = rec.u32(offBmi);
    if (hs < 12 || hs > cbBmi) return false;
    LONG w, h;
    unsigned bpp, compression = BI_RGB, used = 0;
    if (hs == 12) {
        // The 12-byte core header has 16-bit unsigned sides, so this form cannot be top-down.
        w = rec.u16(offBmi + 4);
        h = rec.u16(offBmi + 6);
        bpp = rec.u16(offBmi + 10);
    } else {
        if (hs < 40) return false;
        w = rec.i32(offBmi + 4);
        h = rec.i32(offBmi + 8);
        bpp = rec.u16(offBmi + 14);
        compression = rec.u32(offBmi + 16);
        used = rec.u32(offBmi + 32);
    }
    // A negative height, meaning top row first, is allowed. The side limit also keeps the later
    // product small: at 32 bits a row takes at most 131072 bytes, and 32768 rows make 2^32, which
    // a 64-bit size_t holds.
    if (w <= 0 || h == 0 || w > 32768 || std::labs(h) > 32768) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (compression != BI_RGB && compression != BI_BITFIELDS) return false;
    // Counts the entries that follow the header. At 8 bits a count of 0 means 256 and a count of
    // 16 means 16; above 8 bits there are three masks for BI_BITFIELDS and otherwise nothing.
    size_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : (compression == BI_BITFIELDS ? 3 : 0);
    if (bpp <= 8 && colours > (1u << bpp)) return false;
    size_t entry = hs == 12 ? 3 : 4;
    // a full table left implicit may be cut short by the writer; the missing colours are black
    size_t given = colours;
    // With a 40-byte header, 4 bits per pixel and cbBmi of 72, (72 - 40) / 4 gives 8 entries of
    // the 16. A count stated outright gets no such allowance and fails the next check if the table
    // is short.
    if (bpp <= 8 && !used) given = std::min(colours, (cbBmi - hs) / entry);
    if (static_cast<size_t>(hs) + given * entry > cbBmi) return false;
    // Rows are rounded up to 32 bits: 10 pixels at 4 bits are 40 bits, which take 8 bytes.
    size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    if (stride * static_cast<size_t>(std::labs(h)) > cbBits) return false;
    // an aligned copy: the header may sit at any offset of the record
    out.infoCopy.assign(rec.data() + offBmi, rec.data() + offBmi + cbBmi);
    if (hs == 12) {
        // the core form as an info header, for the decoder
        Bytes b;
        b.u32(40);
        b.i32(w);
        b.i32(h);
        b.u16(1);
        b.u16(bpp);
        b.u32(BI_RGB);
        b.u32(0);
        b.i32(0);
        b.i32(0);
        b.u32(static_cast<uint32_t>(colours));
        b.u32(0);
        for (size_t i = 0; i < colours; ++i) {
            if (i < given) b.raw(rec.data() + offBmi + 12 + i * 3, 3);
            else b.raw("\0\0\0", 3);
            // Core colours are three bytes each, so a fourth is added to match the info header's
            // entries.
            b.u8(0);
        }
        out.infoCopy = std::move(b.b);
    } else if (bpp <= 8 && !used) {
        // make the colour count explicit so the decoder reads no further than the copy
        out.infoCopy.resize(hs + given * entry);
        // The copy was first cut to whole entries, so stray bytes after them do not become part of
        // a colour; this growth then adds the missing ones as zeros.
        out.infoCopy.resize(hs + colours * entry, 0);
        uint32_t n = static_cast<uint32_t>(colours);
        std::memcpy(out.infoCopy.data() + 32, &n, 4);
    }
    out.infoCopy.resize(out.infoCopy.size() + 16, 0);  // room for the decoder's fixed-size view
    // Taken after the last resize, since resizing may move the buffer.
    out.info = reinterpret_cast<const BITMAPINFO*>(out.infoCopy.data());
    out.bits = rec.data() + offBits;
    return true;
}

}  // namespace gdi_meta

using namespace gdi_meta;

// XORs the first ten little-endian words, bytes 0 to 19; the stored checksum follows at byte 20.
WORD GdiPlaceableChecksum(const BYTE header[20])
{
    WORD sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= static_cast<WORD>(header[2 * i] | header[2 * i + 1] << 8);
    return sum;
}

// Recognises the header by its key alone. The checksum is passed on as stored and not compared,
// and out may be null when only the test is wanted.
bool GdiReadPlaceableHeader(const BYTE* data, size_t size, PLACEABLEHEADER* out)
{
    if (!data || size < 22) return false;
    Reader r(data, size);
    if (r.u32(0) != ALDUS_PLACEABLE_KEY) return false;
    if (out) {
        out->handle = r.u16(4);
        out->left = r.u16(6);
        out->top = r.u16(8);
        out->right = r.u16(10);
        out->bottom = r.u16(12);
        out->inch = r.u16(14);
        out->checksum = r.u16(20);
    }
    return true;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf) { return DropEnh(emf) ? TRUE : FALSE; }
BOOL DeleteMetaFile(HMETAFILE mf) { return DropWmf(mf) ? TRUE : FALSE; }

namespace {
bool WriteWhole(LPCWSTR file, const std::vector<BYTE>& bytes)
{
    // No file name means a copy in memory only, which counts as success.
    if (!file) return true;
    QString path = QString::fromUtf16(file);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}
}  // namespace

bool GdiWriteMetaFileBytes(LPCWSTR file, const std::vector<BYTE>& bytes) { return WriteWhole(file, bytes); }

HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE emf, LPCWSTR file)
{
    const std::vector<BYTE>* b = EnhBytes(emf);
    if (!b) return nullptr;
    // The new handle needs bytes of its own, as the source may be deleted independently. If the
    // file cannot be written, no handle is made.
    std::vector<BYTE> copy = *b;
    if (!WriteWhole(file, copy)) return nullptr;
    return NewEnh(std::move(copy));
}

HMETAFILE CopyMetaFileW(HMETAFILE mf, LPCWSTR file)
{
    const std::vector<BYTE>* b = WmfBytes(mf);
    if (!b) return nullptr;
    std::vector<BYTE> copy = *b;
    if (!WriteWhole(file, copy)) return nullptr;
    return NewWmf(std::move(copy));
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    if (!data || !GdiCheckEnhMetaFile(data, size)) return nullptr;
    Reader r(data, size);
    // Keeps the length stated in the header and drops anything after it. The check above must come
    // first, because this length comes from the data itself.
    return NewEnh(std::vector<BYTE>(data, data + r.u32(48)));
}

UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* out)
{
    const std::vector<BYTE>* b = EnhBytes(emf);
    if (!b) return 0;
    // A null buffer asks for the size needed. A buffer that is too small gets nothing and the
    // result is 0.
    if (!out) return static_cast<UINT>(b->size());
    if (size < b->size()) return 0;
    std::memcpy(out, b->data(), b->size());
    return static_cast<UINT>(b->size());
}

// Tells how many header bytes are real fields: 88, 100 or 108. The stated header size may also
// include the description, so the fields end where the description or pixel format starts. With a
// size of 140 and 20 characters at offset 100, the answer is 100.
uint32_t gdi_meta::EmfHeaderFieldBytes(Reader& r)
{
    uint32_t hs = r.u32(4);
    uint32_t fields = std::min<uint32_t>(hs, 108);
    auto before = [&](uint32_t count, uint32_t off) {
        if (count && off >= 88 && off < fields) fields = off;
    };
    before(r.u32(60), r.u32(64));
    // The pixel format fields are themselves in the first extension, so they are read only once
    // that is known to be present.
    if (fields >= 100) before(r.u32(88), r.u32(92));
    return fields < 100 ? 88 : fields < 108 ? 100 : 108;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* out)
{
    const std::vector<BYTE>* b = EnhBytes(emf);
    if (!b) return 0;
    Reader r(b->data(), b->size());
    // The stated size can exceed the structure when a description is counted in, so it is capped.
    UINT hs = std::min<UINT>(r.u32(4), sizeof(ENHMETAHEADER));
    if (!out) return hs;
    if (size < hs) return 0;
    ENHMETAHEADER h;
    h.iType = r.u32(0);
    h.nSize = r.u32(4);
    h.rclBounds = r.rect(8);
    h.rclFrame = r.rect(24);
    h.dSignature = r.u32(40);
    h.nVersion = r.u32(44);
    h.nBytes = r.u32(48);
    h.nRecords = r.u32(52);
    h.nHandles = r.u16(56);
    h.sReserved = r.u16(58);
    h.nDescription = r.u32(60);
    h.offDescription = r.u32(64);
    h.nPalEntries = r.u32(68);
    h.szlDevice = {r.i32(72), r.i32(76)};
    h.szlMillimeters = {r.i32(80), r.i32(84)};
    // The later fields are read only where the header really has them; otherwise those bytes could
    // be description text.
    uint32_t fields = EmfHeaderFieldBytes(r);
    if (fields >= 100) {
        h.cbPixelFormat = r.u32(88);
        h.offPixelFormat = r.u32(92);
        h.bOpenGL = r.u32(96);
    }
    if (fields >= 108) h.szlMicrometers = {r.i32(100), r.i32(104)};
    *out = h;
    return hs;
}

UINT GetEnhMetaFileDescriptionW(HENHMETAFILE emf, UINT size, LPWSTR out)
{
    const std::vector<BYTE>* b = EnhBytes(emf);
    if (!b) return GDI_ERROR;
    Reader r(b->data(), b->size());
    uint32_t n = r.u32(60), off = r.u32(64);
    if (n == 0 || off == 0) return 0;
    // The text must lie within both the data and the header's stated size. For a size of 140 and
    // offset 100, 20 characters just fit and 21 fail.
    if (!r.has(off, size_t(n) * 2) || off + size_t(n) * 2 > r.u32(4)) return GDI_ERROR;
    if (!out) return n;
    // A short buffer gets the text cut to its size, and no terminator is added.
    UINT m = std::min<UINT>(size, n);
    for (UINT i = 0; i < m; ++i) out[i] = r.u16(off + size_t(i) * 2);
    return m;
}

HENHMETAFILE GetEnhMetaFileW(LPCWSTR file)
{
    if (!file) return nullptr;
    QFile f(QString::fromUtf16(file));
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    QByteArray a = f.readAll();
    // The bytes are checked and copied there, so the file buffer may go when this returns.
    return SetEnhMetaFileBits(static_cast<UINT>(a.size()), reinterpret_cast<const BYTE*>(a.constData()));
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data)
{
    if (!data || !GdiCheckMetaFile(data, size)) return nullptr;
    Reader r(data, size);
    // The header gives the size in 16-bit words, so 500 means 1000 bytes. Widening before doubling
    // avoids 32-bit overflow.
    return NewWmf(std::vector<BYTE>(data, data + size_t(r.u32(6)) * 2));
}

UINT GetMetaFileBitsEx(HMETAFILE mf, UINT size, void* out)
{
    const std::vector<BYTE>* b = WmfBytes(mf);
    if (!b) return 0;
    if (!out) return static_cast<UINT>(b->size());
    if (size < b->size()) return 0;
    std::memcpy(out, b->data(), b->size());
    return static_cast<UINT>(b->size());
}

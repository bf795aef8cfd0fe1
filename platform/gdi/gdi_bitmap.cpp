// Bitmaps: device-dependent bitmaps, DIB sections, and the conversions between their bits and
// the RGB32 images they are painted in.
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/qt_bridge.h"

#include <cstring>
#include <mutex>

namespace gdi_impl {

// Holds bitmap pixels as RGB32 images and converts them to and from DIB bits at 1, 4, 8, 16, 24
// and 32 bits per pixel. A DIB description is read into a DibInfo, which DecodeInto uses to turn
// scan lines into image rows through DecodeRow; EncodeRow goes the other way. A DIB section holds
// its pixels twice, in dibBits and in the image, so DibBitsToImage must run before the image is
// read and ImageToDibBits after it is written. Plain bitmaps start blank over possibly reused
// memory and must be filled or overwritten before their pixels are used.
HGDIOBJ StockMonoBitmap();

namespace {

constexpr long long kMaxPixels = 1LL << 28;  // 1 GB of pixels; larger requests fail cleanly

// Rounds a depth up to the next one the row converters handle: 0 becomes 1, 5 becomes 8, and
// anything above 24 becomes 32.
int NormalBpp(int bpp)
{
    if (bpp <= 1) return 1;
    if (bpp <= 4) return 4;
    if (bpp <= 8) return 8;
    if (bpp <= 16) return 16;
    if (bpp <= 24) return 24;
    return 32;
}

// The parameters are long long so that the product of two ints cannot overflow before it is
// compared. The limits also keep later int arithmetic in range: at 32 bits the largest image takes
// 2^30 bytes.
bool SizeOk(long long w, long long h) { return w > 0 && h > 0 && w * h <= kMaxPixels && w < 65536 && h < 65536; }

// Pixel memory of large bitmaps that went away, kept for the next bitmap of the same size. A
// window repaints through a back buffer made anew for each pass, and fresh memory costs a page
// fault for every page on its first touch.
class ImagePool
{
public:
    static ImagePool& Get()
    {
        static auto* pool = new ImagePool;  // outlives the bitmaps destroyed at exit
        return *pool;
    }

    // The image may come back with the pixels of the bitmap that gave it up, so the caller has to
    // mark it blank or write every row. The newest entries are searched first. The result is null
    // when a fresh allocation fails.
    QImage Take(int w, int h)
    {
        // Give applies the same threshold, so a smaller size can never be in the pool and needs no
        // lock.
        if (static_cast<long long>(w) * h >= kMinPixels) {
            std::lock_guard lock(m_mutex);
            for (size_t i = m_images.size(); i-- > 0;)
                if (m_images[i].width() == w && m_images[i].height() == h) {
                    // Moving the image out before erasing its slot leaves the caller as the only
                    // holder, so its first write does not trigger a copy.
                    QImage img = std::move(m_images[i]);
                    m_images.erase(m_images.begin() + static_cast<std::ptrdiff_t>(i));
                    return img;
                }
        }
        return QImage(w, h, QImage::Format_RGB32);
    }

    // When the image is turned away, it is not moved from and stays with the caller, whose
    // destructor then frees it. A shared image would be of no use here, as the next write to it
    // would copy the pixels anyway.
    void Give(QImage&& img)
    {
        // only memory that nothing else shares, in the format the bitmaps use
        if (img.isNull() || !img.isDetached() || img.format() != QImage::Format_RGB32 ||
            static_cast<long long>(img.width()) * img.height() < kMinPixels)
            return;
        std::lock_guard lock(m_mutex);
        // Making room before the push keeps the pool at four images or fewer.
        if (m_images.size() == kKeep) m_images.erase(m_images.begin());  // the oldest goes
        m_images.push_back(std::move(img));
    }

private:
    // At four bytes a pixel the threshold is 256 KB: a 256 by 256 image is pooled, a 255 by 256
    // one is not.
    static constexpr long long kMinPixels = 256 * 256;
    static constexpr size_t kKeep = 4;
    std::mutex m_mutex;
    std::vector<QImage> m_images;
};

// An image whose every pixel the caller writes next: no colour of its own.
QImage NewImage(int w, int h)
{
    // A refused size and a failed allocation both end in a null image, so callers need only the
    // one isNull check.
    if (!SizeOk(w, h)) return QImage();
    return QImage(w, h, QImage::Format_RGB32);
}

// The sixteen colours of a 4-bit device bitmap.
const QRgb kVga[16] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                       qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                       qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                       qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

// Gives the colours for a depth when the bitmap has no table of its own. Above 8 bits the result
// is empty, because those pixels hold colour values and not indices.
std::vector<QRgb> DefaultTable(int bpp)
{
    std::vector<QRgb> t;
    if (bpp == 1) {
        t = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (bpp == 4) {
        t.assign(kVga, kVga + 16);
    } else if (bpp == 8) {
        HPALETTE h = CreateHalftonePalette(nullptr);
        PALETTEENTRY e[256];
        UINT n = GetPaletteEntries(h, 0, 256, e);
        // Only the n entries actually returned are added. DecodeRow paints an index past the end
        // of the table black, so a short table is allowed.
        for (UINT i = 0; i < n; ++i) t.push_back(qRgb(e[i].peRed, e[i].peGreen, e[i].peBlue));
        DeleteObject(h);
    }
    return t;
}

// Finds the entry with the smallest squared distance in red, green and blue. For (100, 0, 0) in
// the sixteen colours, black is 10000 away and (128, 0, 0) only 784, so the result is 1. On a tie
// the lower index wins, and an empty table gives 0.
int Nearest(const std::vector<QRgb>& table, QRgb c)
{
    int best = 0;
    // Negative means no entry has been measured yet, so the first one is taken whatever its
    // distance.
    long bestD = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        long dr = qRed(table[i]) - qRed(c), dg = qGreen(table[i]) - qGreen(c), db = qBlue(table[i]) - qBlue(c);
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
            if (d == 0) break;
        }
    }
    return best;
}

// Masks of 16- and 32-bit formats.
struct Masks
{
    uint32_t r, g, b;
};

// Counts the zero bits below the mask: 0x03E0 gives 5. A zero mask has to return early, since the
// loop would never meet a set bit.
int Shift(uint32_t m)
{
    int s = 0;
    if (!m) return 0;
    while (!(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}

// Counts the run of ones that starts at the lowest set bit: 0x03E0 gives 5, and a zero mask gives
// 0.
int Width(uint32_t m)
{
    m >>= Shift(m);
    int w = 0;
    while (m & 1) {
        m >>= 1;
        ++w;
    }
    return w;
}

// Takes one channel out of a pixel and scales it to 0..255. The early return for an empty mask
// also keeps the last line from dividing by zero.
uint8_t Expand(uint32_t v, uint32_t mask)
{
    if (!mask) return 0;
    int w = Width(mask);
    uint32_t x = (v & mask) >> Shift(mask);
    // Channels of eight bits or more keep their top eight bits: 1023 in a 10-bit channel becomes
    // 255.
    if (w >= 8) return static_cast<uint8_t>(x >> (w - 8));
    // Adding half the divisor rounds to nearest, and the full value reaches 255 exactly. In a
    // 5-bit channel 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives 255.
    return static_cast<uint8_t>((x * 255 + ((1u << w) - 1) / 2) / ((1u << w) - 1));
}

// One row of pixels in a given layout to RGB32 and back.
void DecodeRow(const uint8_t* src, QRgb* dst, int w, int bpp, const std::vector<QRgb>& table, const Masks& m)
{
    // The table is used up to 8 bits and the masks at 16 and 32. Any other depth leaves dst
    // untouched, so depths are checked before they get here.
    switch (bpp) {
    case 1:
    case 4:
    case 8:
        for (int x = 0; x < w; ++x) {
            int idx;
            if (bpp == 8)
                idx = src[x];
            else if (bpp == 4)
                idx = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
            else
                idx = (src[x >> 3] >> (7 - (x & 7))) & 1;
            // An index beyond the table reads as black, which covers headers that declare fewer
            // colours than the depth allows. The OR keeps the pixel opaque.
            dst[x] = idx < static_cast<int>(table.size()) ? table[static_cast<size_t>(idx)] | 0xFF000000u : qRgb(0, 0, 0);
        }
        break;
    case 16:
        for (int x = 0; x < w; ++x) {
            // Putting the value together byte by byte reads the little-endian layout without
            // asking for any alignment of src.
            uint32_t v = static_cast<uint32_t>(src[2 * x]) | (static_cast<uint32_t>(src[2 * x + 1]) << 8);
            dst[x] = qRgb(Expand(v, m.r), Expand(v, m.g), Expand(v, m.b));
        }
        break;
    case 24:
        // DIB pixels are stored blue first, so red is the third byte.
        for (int x = 0; x < w; ++x) dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        break;
    case 32:
        if (m.r == 0x00FF0000 && m.g == 0x0000FF00 && m.b == 0x000000FF) {
            // the usual layout is the image's own: one copy, made opaque
            std::memcpy(dst, src, static_cast<size_t>(w) * 4);
            for (int x = 0; x < w; ++x) dst[x] |= 0xFF000000u;
            break;
        }
        for (int x = 0; x < w; ++x) {
            uint32_t v = static_cast<uint32_t>(src[4 * x]) | (static_cast<uint32_t>(src[4 * x + 1]) << 8) |
                         (static_cast<uint32_t>(src[4 * x + 2]) << 16) | (static_cast<uint32_t>(src[4 * x + 3]) << 24);
            dst[x] = qRgb(Expand(v, m.r), Expand(v, m.g), Expand(v, m.b));
        }
        break;
    }
}

void EncodeRow(const QRgb* src, uint8_t* dst, int w, int bpp, const std::vector<QRgb>& table)
{
    // The 1- and 4-bit cases OR their bits into dst, so the caller must clear the row first. At 16
    // and 32 bits the layout written is the one DefaultMasks describes; other masks cannot be
    // asked for.
    switch (bpp) {
    case 1:
        for (int x = 0; x < w; ++x) {
            // With a two-colour table the nearer entry is chosen; otherwise brightness decides,
            // and a grey of 128 or more sets the bit.
            int idx = table.size() == 2 ? Nearest(table, src[x]) : (qGray(src[x]) >= 128 ? 1 : 0);
            // The leftmost pixel sits in the highest bit: x = 10 sets 0x20 in byte 1.
            if (idx) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
        break;
    case 4:
        for (int x = 0; x < w; ++x) {
            int idx = Nearest(table, src[x]) & 0x0F;
            // Even pixels take the high half of the byte and odd ones the low half, matching
            // DecodeRow.
            dst[x >> 1] |= static_cast<uint8_t>((x & 1) ? idx : idx << 4);
        }
        break;
    case 8:
        // Each pixel searches the table anew, up to 256 steps, which makes this the costliest
        // depth to write.
        for (int x = 0; x < w; ++x) dst[x] = static_cast<uint8_t>(Nearest(table, src[x]));
        break;
    case 16:
        for (int x = 0; x < w; ++x) {
            // Each channel loses its low three bits, so white is stored as 0x7FFF and the top bit
            // stays clear.
            uint16_t v = static_cast<uint16_t>(((qRed(src[x]) >> 3) << 10) | ((qGreen(src[x]) >> 3) << 5) | (qBlue(src[x]) >> 3));
            dst[2 * x] = static_cast<uint8_t>(v & 0xFF);
            dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
        break;
    case 24:
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = static_cast<uint8_t>(qBlue(src[x]));
            dst[3 * x + 1] = static_cast<uint8_t>(qGreen(src[x]));
            dst[3 * x + 2] = static_cast<uint8_t>(qRed(src[x]));
        }
        break;
    case 32:
        for (int x = 0; x < w; ++x) {
            dst[4 * x] = static_cast<uint8_t>(qBlue(src[x]));
            dst[4 * x + 1] = static_cast<uint8_t>(qGreen(src[x]));
            dst[4 * x + 2] = static_cast<uint8_t>(qRed(src[x]));
            // The fourth byte carries no alpha in this layout; DecodeRow sets it to opaque again
            // when the pixels come back.
            dst[4 * x + 3] = 0;
        }
        break;
    }
}

// Five bits per channel at 16 bits, eight per channel otherwise. DecodeRow looks at the masks only
// at 16 and 32 bits, so for the lower depths the result has no effect.
Masks DefaultMasks(int bpp)
{
    if (bpp == 16) return Masks{0x7C00, 0x03E0, 0x001F};
    return Masks{0x00FF0000, 0x0000FF00, 0x000000FF};
}

// Bytes in one DIB row, rounded up to a multiple of four: 10 pixels at 24 bits are 240 bits, and
// (240 + 31) / 32 * 4 = 32 bytes.
int DibStride(int w, int bpp) { return ((w * bpp + 31) / 32) * 4; }

// A DIB description read from memory the caller hands in.
struct DibInfo
{
    int width = 0, height = 0;  // height negative: top-down
    int bpp = 0;
    DWORD compression = BI_RGB;
    std::vector<QRgb> table;
    Masks masks{};
    bool ok = false;
};

// Reads the header, masks and colour table into a DibInfo. The size of the memory is not known
// here, so the caller must supply the whole header with its table. Each early return leaves ok
// false, and callers have to check it before using the rest.
DibInfo ReadInfo(const BITMAPINFO* info, UINT usage, DC* dc)
{
    DibInfo d;
    if (!info) return d;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int entries = 0;
    const uint8_t* colors = nullptr;
    // The old core header has unsigned 16-bit sizes, so its rows are bottom-up, and its colour
    // entries take three bytes instead of four.
    if (h.biSize == sizeof(BITMAPCOREHEADER)) {
        const auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(info);
        d.width = c->bcWidth;
        d.height = c->bcHeight;
        d.bpp = c->bcBitCount;
        colors = reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPCOREHEADER);
        entries = d.bpp <= 8 ? 1 << d.bpp : 0;
        for (int i = 0; i < entries; ++i)
            d.table.push_back(qRgb(colors[3 * i + 2], colors[3 * i + 1], colors[3 * i]));
        d.masks = DefaultMasks(d.bpp);
    } else if (h.biSize >= sizeof(BITMAPINFOHEADER)) {
        d.width = h.biWidth;
        d.height = h.biHeight;
        d.bpp = h.biBitCount;
        d.compression = h.biCompression;
        colors = reinterpret_cast<const uint8_t*>(info) + h.biSize;
        // Zero colours used means the full table for the depth. Larger counts are cut to it: 20
        // declared colours at 4 bits are read as 16.
        if (d.bpp <= 8) entries = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 1u << d.bpp)) : 1 << d.bpp;
        d.masks = DefaultMasks(d.bpp);
        if (d.compression == BI_BITFIELDS && (d.bpp == 16 || d.bpp == 32)) {
            // The masks start 40 bytes in, either right after a 40-byte header or inside a longer
            // one. No colour table is read at these depths, so the position held in colors does
            // not matter here.
            const uint8_t* m = reinterpret_cast<const uint8_t*>(info) + 40;
            auto rd = [&](int i) {
                return static_cast<uint32_t>(m[4 * i]) | (static_cast<uint32_t>(m[4 * i + 1]) << 8) |
                       (static_cast<uint32_t>(m[4 * i + 2]) << 16) | (static_cast<uint32_t>(m[4 * i + 3]) << 24);
            };
            d.masks = Masks{rd(0), rd(1), rd(2)};
        } else if (d.compression != BI_RGB) {
            return d;  // run-length and embedded formats are not taken here
        }
        if (usage == DIB_PAL_COLORS && dc) {
            auto* pal = AsPalette(dc->s.palette);
            // The table holds 16-bit indices into the palette selected in the device context. They
            // are resolved to colours now, so the result no longer depends on that palette; an
            // index outside it becomes black.
            const auto* idx = reinterpret_cast<const uint16_t*>(colors);
            for (int i = 0; i < entries; ++i) {
                size_t k = idx[i];
                if (pal && k < pal->entries.size())
                    d.table.push_back(qRgb(pal->entries[k].peRed, pal->entries[k].peGreen, pal->entries[k].peBlue));
                else
                    d.table.push_back(qRgb(0, 0, 0));
            }
        } else {
            for (int i = 0; i < entries; ++i)
                d.table.push_back(qRgb(colors[4 * i + 2], colors[4 * i + 1], colors[4 * i]));
        }
    } else {
        return d;
    }
    if (d.bpp != 1 && d.bpp != 4 && d.bpp != 8 && d.bpp != 16 && d.bpp != 24 && d.bpp != 32) return d;
    if (!SizeOk(d.width, std::abs(d.height))) return d;
    d.ok = true;
    return d;
}

// Decodes rows [start, start + lines) of a DIB into the image (bottom-up rows counted from the
// bottom, as the platform counts scan lines).
int DecodeInto(const DibInfo& d, const void* bits, QImage& img, int start, int lines)
{
    int h = std::abs(d.height);
    int stride = DibStride(d.width, d.bpp);
    // The DIB may be wider than the image it is decoded into; stopping at the narrower one keeps
    // DecodeRow within the row.
    int w = std::min(d.width, img.width());
    int n = 0;
    for (int i = 0; i < lines && start + i < h; ++i) {
        int scan = start + i;  // index in the bits
        int y = d.height > 0 ? h - 1 - scan : scan;
        if (y < 0 || y >= img.height()) continue;
        const auto* src = static_cast<const uint8_t*>(bits) + static_cast<size_t>(i) * static_cast<size_t>(stride);
        DecodeRow(src, reinterpret_cast<QRgb*>(img.scanLine(y)), w, d.bpp, d.table, d.masks);
        ++n;
    }
    return n;
}

}  // namespace

// The pixels of a plain bitmap are offered to the pool; whatever Give declines is freed with the
// member as usual.
Bitmap::~Bitmap()
{
    if (!dibSection) ImagePool::Get().Give(std::move(image));
}

// Turns the promise of a blank bitmap into real black pixels. Clearing the flag is what keeps
// later drawing from being wiped by another fill.
void Bitmap::FillBlank()
{
    image.fill(Qt::black);
    blank = false;
}

// Refreshes the image from the section's own bits, which the program can write directly through
// the pointer CreateDIBSection handed out. The description is rebuilt from the stored header and
// colours with the default masks, the same layout EncodeRow writes.
void Bitmap::DibBitsToImage()
{
    if (!dibSection || image.isNull()) return;
    DibInfo d;
    d.width = dibHeader.biWidth;
    d.height = dibHeader.biHeight;
    d.bpp = dibHeader.biBitCount;
    d.masks = DefaultMasks(d.bpp);
    for (const RGBQUAD& q : colors) d.table.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
    DecodeInto(d, dibBits.data(), image, 0, std::abs(d.height));
}

// Writes the image back into the section's bits after the image was changed. Colours are reduced
// to the section's depth and table there, while the image itself keeps what it had.
void Bitmap::ImageToDibBits()
{
    if (!dibSection || image.isNull()) return;
    int w = image.width(), h = image.height();
    int stride = DibStride(w, bpp);
    std::vector<QRgb> table;
    for (const RGBQUAD& q : colors) table.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
    for (int y = 0; y < h; ++y) {
        // A positive height means the first row in memory is the bottom one, so image row 0 goes
        // to the last scan line.
        int scan = dibHeader.biHeight > 0 ? h - 1 - y : y;
        uint8_t* dst = dibBits.data() + static_cast<size_t>(scan) * static_cast<size_t>(stride);
        // EncodeRow ORs bits in at low depths, so the old row must be gone first; this also zeroes
        // the padding at its end.
        std::memset(dst, 0, static_cast<size_t>(stride));
        EncodeRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)), dst, w, bpp, table);
    }
}

// A bitmap that reads as black; its pixels are written when something first needs them.
HBITMAP NewBitmap(int w, int h, int bpp)
{
    if (!SizeOk(w, h)) return nullptr;
    QImage img = ImagePool::Get().Take(w, h);
    if (img.isNull()) return nullptr;
    auto* b = new Bitmap;
    b->image = std::move(img);
    // Pooled memory still shows the old bitmap, so the flag has to be set until the pixels are
    // filled or overwritten.
    b->blank = true;
    // The depth is only recorded. The image is RGB32 at any depth, and the value comes into play
    // when raw bits are read or written.
    b->bpp = NormalBpp(bpp);
    return static_cast<HBITMAP>(Register(b));
}

HBITMAP CreateBitmapFromDibBlock(const void* packed, bool* ok)
{
    *ok = false;
    if (!packed) return nullptr;
    const auto* info = static_cast<const BITMAPINFO*>(packed);
    DibInfo d = ReadInfo(info, DIB_RGB_COLORS, nullptr);
    if (!d.ok) return nullptr;
    // The pixels follow the header, the masks and the colour table. A 40-byte header with 256
    // colours puts them at 40 + 1024 = 1064. Separate masks add 12 bytes only after a 40-byte
    // header, since longer ones contain them.
    size_t header = info->bmiHeader.biSize == sizeof(BITMAPCOREHEADER)
                        ? sizeof(BITMAPCOREHEADER) + 3 * d.table.size()
                        : info->bmiHeader.biSize + 4 * d.table.size() +
                              (info->bmiHeader.biCompression == BI_BITFIELDS && info->bmiHeader.biSize == 40 ? 12 : 0);
    // The result is a 32-bit bitmap whatever the depth of the DIB, so no colours are lost to a
    // table.
    HBITMAP hb = NewBitmap(d.width, std::abs(d.height), 32);
    if (!hb) return nullptr;
    Bitmap* b = AsBitmap(hb);
    DecodeInto(d, static_cast<const uint8_t*>(packed) + header, b->image, 0, std::abs(d.height));
    b->blank = false;  // every row decoded
    *ok = true;
    return hb;
}

}  // namespace gdi_impl

using namespace gdi_impl;

// An empty size yields the stock monochrome bitmap instead of a failure, and negative sizes count
// by their absolute value. Planes and bits multiply into one depth, so 4 planes of 1 bit make a
// 4-bit bitmap.
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits)
{
    if (planes == 0) planes = 1;
    if (w == 0 || h == 0) return static_cast<HBITMAP>(StockMonoBitmap());
    int n = NormalBpp(static_cast<int>(planes * bpp));
    HBITMAP hb = NewBitmap(std::abs(w), std::abs(h), n);
    if (hb && bits) SetBitmapBits(hb, static_cast<DWORD>(AsBitmap(hb)->WidthBytes() * std::abs(h)), bits);
    return hb;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm)
{
    if (!bm) return nullptr;
    HBITMAP hb = CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, nullptr);
    if (!hb || !bm->bmBits) return hb;
    // the caller's rows are bmWidthBytes apart; copy them into our word-aligned layout
    Bitmap* b = AsBitmap(hb);
    // A zero width or height made CreateBitmap return the stock bitmap, whose pixels must not be
    // changed.
    if (b->stock) return hb;
    int wb = b->WidthBytes();
    int h = b->image.height();
    // With rows shorter than ours the copy below would read past each of them, so the bitmap is
    // returned without the pixels.
    if (bm->bmWidthBytes < wb) return hb;
    std::vector<uint8_t> rows(static_cast<size_t>(wb) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(rows.data() + static_cast<size_t>(y) * static_cast<size_t>(wb),
                    static_cast<const uint8_t*>(bm->bmBits) + static_cast<size_t>(y) * static_cast<size_t>(bm->bmWidthBytes),
                    static_cast<size_t>(wb));
    SetBitmapBits(hb, static_cast<DWORD>(rows.size()), rows.data());
    return hb;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h)
{
    DC* dc = AsDC(hdc);
    if (!dc) return nullptr;
    if (w == 0 || h == 0) return static_cast<HBITMAP>(StockMonoBitmap());
    // Unlike CreateBitmap, negative sizes are refused here.
    if (w < 0 || h < 0) return nullptr;
    // compatible with a memory device context means the format of the bitmap selected in it
    int bpp = dc->kind == DC::Memory ? dc->bitsPixel : 32;
    return NewBitmap(w, h, bpp);
}

// Copies the pixels out top row first, at the bitmap's own depth, and stops at count bytes even in
// the middle of a row. With 8-byte rows and a count of 20, two rows and half of the third are
// written and 20 is returned.
LONG GetBitmapBits(HBITMAP hb, LONG count, void* bits)
{
    Bitmap* b = AsBitmap(hb);
    if (!b || !bits || count <= 0) return 0;
    // A section that is not selected may have been written through its bits pointer, so the image
    // is brought up to date first. While it is selected the image is taken as it stands.
    if (b->dibSection && !b->selectedInto) b->DibBitsToImage();
    b->Pixels();
    int wb = b->WidthBytes();
    int h = b->image.height();
    std::vector<QRgb> table = DefaultTable(b->bpp);
    std::vector<uint8_t> row(static_cast<size_t>(wb));
    LONG done = 0;
    auto* out = static_cast<uint8_t*>(bits);
    for (int y = 0; y < h && done < count; ++y) {
        // The buffer is reused for each row, and EncodeRow only adds bits at 1 and 4 bits per
        // pixel.
        std::fill(row.begin(), row.end(), 0);
        EncodeRow(reinterpret_cast<const QRgb*>(b->image.constScanLine(y)), row.data(), b->image.width(), b->bpp, table);
        LONG n = std::min<LONG>(wb, count - done);
        std::memcpy(out + done, row.data(), static_cast<size_t>(n));
        done += n;
    }
    return done;
}

// Takes rows from the top down, and only whole ones: with 8-byte rows and a count of 20, two rows
// are stored and 16 is returned. Stock bitmaps are refused.
LONG SetBitmapBits(HBITMAP hb, DWORD count, const void* bits)
{
    Bitmap* b = AsBitmap(hb);
    if (!b || !bits || b->stock) return 0;
    int wb = b->WidthBytes();
    int h = b->image.height();
    std::vector<QRgb> table = DefaultTable(b->bpp);
    Masks m = DefaultMasks(b->bpp);
    // rows left out keep their pixels; when every row comes the black fill is not needed
    if (b->blank && static_cast<long long>(count) < static_cast<long long>(wb) * h) b->Pixels();
    // From here on the pixels are real; if the flag stayed set, a later fill would paint them
    // black.
    b->blank = false;
    const auto* in = static_cast<const uint8_t*>(bits);
    LONG done = 0;
    for (int y = 0; y < h && static_cast<DWORD>(done + wb) <= count; ++y) {
        DecodeRow(in + done, reinterpret_cast<QRgb*>(b->image.scanLine(y)), b->image.width(), b->bpp, table, m);
        done += wb;
    }
    if (b->dibSection) b->ImageToDibBits();
    return done;
}

// Creates a bitmap whose bits the program can write directly. The last two parameters, a file
// mapping and its offset, are ignored, so the bits are always in the bitmap's own memory.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD)
{
    DibInfo d = ReadInfo(info, usage, AsDC(hdc));
    if (!d.ok) return nullptr;
    QImage img = NewImage(d.width, std::abs(d.height));
    if (img.isNull()) return nullptr;
    auto* b = new Bitmap;
    b->image = std::move(img);
    b->bpp = d.bpp;
    b->dibSection = true;
    b->dibHeader.biWidth = d.width;
    b->dibHeader.biHeight = d.height;
    b->dibHeader.biBitCount = static_cast<WORD>(d.bpp);
    for (QRgb c : d.table) b->colors.push_back(RGBQUAD{static_cast<BYTE>(qBlue(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qRed(c)), 0});
    // The program keeps a pointer to this buffer, so it must not be resized for as long as the
    // bitmap lives.
    b->dibBits.assign(static_cast<size_t>(DibStride(d.width, d.bpp)) * static_cast<size_t>(std::abs(d.height)), 0);
    // NewImage leaves the pixels unset. Decoding the zeroed bits gives them a value: table entry 0
    // at low depths, black at the others.
    b->DibBitsToImage();
    if (bits) *bits = b->dibBits.data();
    return static_cast<HBITMAP>(Register(b));
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage)
{
    if (!header) return nullptr;
    HBITMAP hb = CreateCompatibleBitmap(hdc ? hdc : CreateCompatibleDC(nullptr), header->biWidth, std::abs(header->biHeight));
    // Pixels are copied only when CBM_INIT is given along with bits and a description. The size
    // comes from header and the pixel layout from info. The bitmap is returned even if no row
    // could be copied.
    if (hb && (init & CBM_INIT) && bits && info) SetDIBits(hdc, hb, 0, static_cast<UINT>(std::abs(header->biHeight)), bits, info, usage);
    return hb;
}

// Stores DIB rows in a bitmap of any depth and returns how many landed in it. The DIB may differ
// in size from the bitmap, as DecodeInto clips it.
int SetDIBits(HDC hdc, HBITMAP hb, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    Bitmap* b = AsBitmap(hb);
    if (!b || !bits || b->stock) return 0;
    DibInfo d = ReadInfo(info, usage, AsDC(hdc));
    if (!d.ok) return 0;
    int n = DecodeInto(d, bits, b->Pixels(), static_cast<int>(start), static_cast<int>(lines));
    // The section's bits have to follow the image, or the next refresh from them would undo the
    // change.
    if (b->dibSection) b->ImageToDibBits();
    return n;
}

// Works in three ways. A header with bit count 0 is filled in to describe the bitmap; a null bits
// pointer fills in the image size and colour table only; otherwise rows are encoded in the
// requested depth and their number is returned.
int GetDIBits(HDC hdc, HBITMAP hb, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    Bitmap* b = AsBitmap(hb);
    if (!b || !info) return 0;
    if (b->dibSection && !b->selectedInto) b->DibBitsToImage();
    b->Pixels();
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    int w = b->image.width(), ih = b->image.height();
    if (h.biBitCount == 0) {
        // describe the bitmap
        h.biWidth = w;
        h.biHeight = ih;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->bpp);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(DibStride(w, b->bpp) * ih);
        h.biClrUsed = 0;
        return 1;
    }
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    if (h.biCompression != BI_RGB) return 0;  // compressed output is not produced
    if (h.biWidth != w || std::abs(h.biHeight) != ih) {
        if (h.biWidth == 0) h.biWidth = w;
        if (h.biHeight == 0) h.biHeight = ih;
    }
    // The size covers the whole bitmap, not just the requested lines, so a caller can allocate its
    // buffer from it.
    h.biSizeImage = static_cast<DWORD>(DibStride(w, bpp) * ih);
    std::vector<QRgb> table;
    if (bpp <= 8) {
        // A section's own colours are used only when the requested depth matches its own.
        // Otherwise 8 bits takes the selected palette if it has exactly 256 entries, and the
        // default table serves the rest.
        if (b->dibSection && !b->colors.empty() && b->bpp == bpp) {
            for (const RGBQUAD& q : b->colors) table.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
        } else if (bpp == 8) {
            DC* dc = AsDC(hdc);
            auto* pal = dc ? AsPalette(dc->s.palette) : nullptr;
            if (pal && pal->entries.size() == 256) {
                for (const auto& e : pal->entries) table.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
            } else {
                table = DefaultTable(8);
            }
        } else {
            table = DefaultTable(bpp);
        }
        // The table is padded with black to its full length, so the caller's info needs room for
        // 2, 16 or 256 colours at 1, 4 or 8 bits.
        table.resize(static_cast<size_t>(1) << bpp, qRgb(0, 0, 0));
        if (usage == DIB_RGB_COLORS)
            for (size_t i = 0; i < table.size(); ++i)
                info->bmiColors[i] = RGBQUAD{static_cast<BYTE>(qBlue(table[i])), static_cast<BYTE>(qGreen(table[i])),
                                             static_cast<BYTE>(qRed(table[i])), 0};
    }
    if (!bits) return 1;
    int stride = DibStride(w, bpp);
    int n = 0;
    // The sign of the caller's height picks the row order of the output, independent of how the
    // bitmap itself was made.
    bool bottomUp = h.biHeight > 0;
    for (UINT i = 0; i < lines && static_cast<int>(start + i) < ih; ++i) {
        int scan = static_cast<int>(start + i);
        int y = bottomUp ? ih - 1 - scan : scan;
        // Rows are packed from the start of the buffer, so it needs space only for the requested
        // lines, not for those before start.
        auto* dst = static_cast<uint8_t*>(bits) + static_cast<size_t>(i) * static_cast<size_t>(stride);
        std::memset(dst, 0, static_cast<size_t>(stride));
        EncodeRow(reinterpret_cast<const QRgb*>(b->image.constScanLine(y)), dst, w, bpp, table);
        ++n;
    }
    return n;
}

// Copies colours from the DIB section selected in a memory device context. Any other kind of
// context or bitmap gives 0, as does a start past the end of the table.
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* out)
{
    DC* dc = AsDC(hdc);
    if (!dc || !out || dc->kind != DC::Memory) return 0;
    Bitmap* b = AsBitmap(dc->s.bitmap);
    if (!b || !b->dibSection) return 0;
    UINT n = 0;
    for (UINT i = start; i < b->colors.size() && n < count; ++i) out[n++] = b->colors[i];
    return n;
}

BOOL GetBitmapDimensionEx(HBITMAP hb, SIZE* size)
{
    Bitmap* b = AsBitmap(hb);
    if (!b || !size) return FALSE;
    *size = b->dimension;
    return TRUE;
}

BOOL SetBitmapDimensionEx(HBITMAP hb, int w, int h, SIZE* old)
{
    Bitmap* b = AsBitmap(hb);
    if (!b) return FALSE;
    if (old) *old = b->dimension;
    // The dimension is only kept for the program to read back; it does not change the image or its
    // conversions.
    b->dimension = SIZE{w, h};
    return TRUE;
}

// A DIB drawn as an image: used by StretchDIBits and SetDIBitsToDevice.
QImage gdi_impl::GdiDibToImage(const BITMAPINFO* info, const void* bits, UINT usage, HDC hdc)
{
    // A null image reports failure. The pixels are decoded into a new image, so the caller's bits
    // are not needed afterwards.
    DibInfo d = ReadInfo(info, usage, AsDC(hdc));
    if (!d.ok || !bits) return QImage();
    QImage img = NewImage(d.width, std::abs(d.height));
    if (img.isNull()) return img;
    DecodeInto(d, bits, img, 0, std::abs(d.height));
    return img;
}

// ---------------------------------------------------------------------------------------------
// Bridge

QImage* QtBitmapImage(HBITMAP hb)
{
    Bitmap* b = AsBitmap(hb);
    if (!b) return nullptr;
    // Without this refresh, changes the program made through the section's bits pointer would not
    // show in the image. Drawing into the returned image does not reach those bits until
    // ImageToDibBits runs.
    if (b->dibSection && !b->selectedInto) b->DibBitsToImage();
    return &b->Pixels();
}

HBITMAP QtCreateBitmapFromImage(const QImage& image)
{
    if (image.isNull() || !SizeOk(image.width(), image.height())) return nullptr;
    auto* b = new Bitmap;
    QImage src = image;
    if (src.hasAlphaChannel()) {
        // a device bitmap has no transparency: transparent pixels become black
        QImage flat(src.size(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        QPainter p(&flat);
        // Drawing over black blends partly transparent pixels too: a red of 255 at alpha 128 ends
        // up at about 128.
        p.drawImage(0, 0, src);
        p.end();
        b->image = flat;
    } else {
        // An image already in RGB32 can go on sharing its pixels with the caller's copy; the
        // detached check in ImagePool::Give keeps such memory out of the pool.
        b->image = src.convertToFormat(QImage::Format_RGB32);
    }
    b->bpp = 32;
    return static_cast<HBITMAP>(Register(b));
}

int QtBitmapBitsPerPixel(HBITMAP hb)
{
    Bitmap* b = AsBitmap(hb);
    return b ? b->bpp : 0;
}

QImage QtDecodeDib(const BITMAPINFO* info, const void* bits) { return GdiDibToImage(info, bits, DIB_RGB_COLORS, nullptr); }

namespace gdi_impl {
namespace {

// Reads a packed DIB from bytes; pixels at *pixels. False when any part lies outside the bytes.
bool ParsePackedDib(const BYTE* dib, size_t size, DibInfo& d, size_t& pixels, int* xppm, int* yppm)
{
    // Both readers go byte by byte, so dib needs no alignment. They do no bounds checks, so each
    // use must come after a test that the offset lies inside size.
    auto u16 = [&](size_t o) { return static_cast<uint32_t>(dib[o]) | (static_cast<uint32_t>(dib[o + 1]) << 8); };
    auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
    // Twelve bytes is the smallest header accepted, and enough to read its fields below.
    if (!dib || size < 12) return false;
    uint32_t hsize = u32(0);
    size_t tableEntrySize = 4;
    if (hsize == 12) {
        d.width = static_cast<int>(u16(4));
        d.height = static_cast<int>(u16(6));
        d.bpp = static_cast<int>(u16(10));
        tableEntrySize = 3;
    } else if (hsize >= 40 && hsize <= size) {
        d.width = static_cast<int32_t>(u32(4));
        d.height = static_cast<int32_t>(u32(8));
        d.bpp = static_cast<int>(u16(14));
        d.compression = u32(16);
        if (xppm) *xppm = static_cast<int32_t>(u32(24));
        if (yppm) *yppm = static_cast<int32_t>(u32(28));
    } else {
        return false;
    }
    if (d.bpp != 1 && d.bpp != 4 && d.bpp != 8 && d.bpp != 16 && d.bpp != 24 && d.bpp != 32) return false;
    // INT32_MIN is turned away before std::abs, because its positive value does not fit an int.
    if (d.width <= 0 || d.height == 0 || d.height == INT32_MIN || !SizeOk(d.width, std::abs(d.height))) return false;
    size_t pos = hsize;
    d.masks = DefaultMasks(d.bpp);
    if (d.compression == BI_BITFIELDS && (d.bpp == 16 || d.bpp == 32)) {
        // After a 40-byte header the masks are separate and push the colour table back by 12
        // bytes. Headers of 52 bytes or more hold them at offset 40, so the position does not
        // move.
        if (hsize == 40) {
            if (size < pos + 12) return false;
            d.masks = Masks{u32(pos), u32(pos + 4), u32(pos + 8)};
            pos += 12;
        } else if (hsize >= 52) {
            d.masks = Masks{u32(40), u32(44), u32(48)};
        }
    } else if (d.compression != BI_RGB) {
        return false;
    }
    size_t entries = 0;
    if (d.bpp <= 8) {
        uint32_t used = hsize >= 40 ? u32(32) : 0;
        // The count is cut to what the depth can index: 300 declared colours at 8 bits are read as
        // 256.
        entries = used ? std::min<uint32_t>(used, 1u << d.bpp) : (1u << d.bpp);
    }
    if (size < pos + entries * tableEntrySize) return false;
    for (size_t i = 0; i < entries; ++i) {
        const BYTE* q = dib + pos + i * tableEntrySize;
        d.table.push_back(qRgb(q[2], q[1], q[0]));
    }
    pos += entries * tableEntrySize;
    // All rows are counted with their padding: 100 by 50 pixels at 24 bits need 300 * 50 = 15000
    // bytes.
    size_t need = static_cast<size_t>(DibStride(d.width, d.bpp)) * static_cast<size_t>(std::abs(d.height));
    // The check of the table above ensured that pos is at most size, so this subtraction cannot
    // wrap around.
    if (size - pos < need) return false;  // fewer pixel bytes than the header promises
    pixels = pos;
    d.ok = true;
    return true;
}

}  // namespace
}  // namespace gdi_impl

// bitCount is set only once the DIB has been accepted. The resolution values are written while the
// header is read, and a 12-byte header has none, so the caller should set them beforehand.
QImage QtDecodePackedDib(const BYTE* dib, size_t size, int* bitCount, int* xppm, int* yppm)
{
    DibInfo d;
    size_t pixels = 0;
    if (!ParsePackedDib(dib, size, d, pixels, xppm, yppm)) return QImage();
    if (bitCount) *bitCount = d.bpp;
    QImage img = NewImage(d.width, std::abs(d.height));
    if (img.isNull()) return img;
    DecodeInto(d, dib + pixels, img, 0, std::abs(d.height));
    return img;
}

// Builds a DIB section from a packed DIB held in memory. The bits are copied, so the caller may
// release its bytes afterwards.
HBITMAP GdiCreateDIBSectionFromPackedDib(const BYTE* dib, size_t size)
{
    DibInfo d;
    size_t pixels = 0;
    if (!ParsePackedDib(dib, size, d, pixels, nullptr, nullptr)) return nullptr;
    QImage img = NewImage(d.width, std::abs(d.height));
    if (img.isNull()) return nullptr;
    auto* b = new Bitmap;
    b->image = std::move(img);
    b->bpp = d.bpp;
    b->dibSection = true;
    b->dibHeader.biWidth = d.width;
    b->dibHeader.biHeight = d.height;
    b->dibHeader.biBitCount = static_cast<WORD>(d.bpp);
    for (QRgb c : d.table)
        b->colors.push_back(RGBQUAD{static_cast<BYTE>(qBlue(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qRed(c)), 0});
    size_t bytes = static_cast<size_t>(DibStride(d.width, d.bpp)) * static_cast<size_t>(std::abs(d.height));
    // The rows keep the order they had in the DIB, which the sign of biHeight above records.
    b->dibBits.assign(dib + pixels, dib + pixels + bytes);
    if (d.compression == BI_BITFIELDS) {
        // keep the pixels as decoded: the section's own bits follow the default layout
        DecodeInto(d, dib + pixels, b->image, 0, std::abs(d.height));
        // Must come after the decode, as it replaces the copied bits with the image's pixels. A
        // 5-6-5 green of 0x07E0 decodes to 255 and is stored again as 0x03E0, which DibBitsToImage
        // can then read with the default masks.
        b->ImageToDibBits();
    } else {
        b->DibBitsToImage();
    }
    return static_cast<HBITMAP>(Register(b));
}

// Resources the window layer reads: the finder the resource module installs, and cursors.
#include "platform/mfc/ui/qt/core.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/icons.h"
#include "platform/resources/chain.h"

#include <QCursor>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {
// Guards g_finder, and is held only while the finder is replaced or copied. The finder itself runs
// outside the lock, so it may call back into the functions here without deadlock.
std::mutex g_lock;
UiResourceFinder g_finder;

// Little-endian read. A word that does not fit in the buffer reads as 0, so truncated data gives
// zero counts and sizes, which the callers then reject.
WORD W16(const std::vector<BYTE>& b, size_t at) { return at + 2 <= b.size() ? static_cast<WORD>(b[at] | (b[at + 1] << 8)) : 0; }
DWORD W32(const std::vector<BYTE>& b, size_t at) { return W16(b, at) | (static_cast<DWORD>(W16(b, at + 2)) << 16); }
}  // namespace

void AfxSetUiResourceFinder(UiResourceFinder f)
{
    std::lock_guard lk(g_lock);
    g_finder = std::move(f);
}

bool AfxFindUiResource(UINT type, UINT id, std::vector<BYTE>& bytes)
{
    // numbered resources have 16-bit numbers; a larger one (from a damaged file) names none and
    // must not pass for a string's address
    if (id > 0xFFFF || type > 0xFFFF) return false;
    UiResourceFinder f;
    {
        std::lock_guard lk(g_lock);
        f = g_finder;
    }
    // An installed finder has the final word: when it returns false, the resource chain is not
    // tried.
    if (f) return f(type, id, bytes);
    // the resource chain: the language modules first, then the program's own
    LPCTSTR name = reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(id));
    std::span<const BYTE> found;
    if (type == RT_DIALOG_ID) found = AfxFindDialogTemplate(name);
    else if (type == RT_MENU_ID) found = AfxFindMenuTemplate(name);
    else {
        LPCTSTR t = reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(type));
        if (HMODULE m = AfxFindResourceHandle(name, t))
            if (HRSRC r = FindResource(m, name, t)) found = ResourceBytes(m, r);
    }
    if (found.empty()) return false;
    // The caller gets its own copy; when nothing is found in the chain, bytes keeps its old
    // contents.
    bytes.assign(found.begin(), found.end());
    return true;
}

namespace mfcui {

// A device-independent bitmap with its mask, as icon and cursor images store them.
QImage DecodeIconImage(const std::vector<BYTE>& b, size_t at)
{
    if (b.size() < at + 40) return {};
    DWORD hdr = W32(b, at);
    int w = static_cast<int>(W32(b, at + 4));
    // The stored height counts the colour rows and the mask rows together, so a 32 by 32 image
    // says 64.
    int h = static_cast<int>(W32(b, at + 8)) / 2;
    int bpp = W16(b, at + 14);
    DWORD used = W32(b, at + 32);
    if (w <= 0 || h <= 0 || w > 256 || h > 256 || hdr < 40) return {};
    // Up to 8 bits per pixel a palette of 4-byte entries follows the header. A used count of 0
    // means the full palette, so 4 bits per pixel gives 16 entries.
    size_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
    size_t pal = at + hdr;
    size_t xorAt = pal + colours * 4;
    // Rows are padded to whole 4-byte units: 17 pixels at 24 bits are 408 bits, which take 13
    // units or 52 bytes.
    size_t xorStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    size_t andAt = xorAt + xorStride * static_cast<size_t>(h);
    size_t andStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    // The mask comes last, so this one check covers the pixel and mask reads in the loops below.
    // Palette reads depend on the pixel value and are checked one by one.
    if (andAt + andStride * static_cast<size_t>(h) > b.size()) return {};
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom up, so the top row of the result comes from the last stored row.
        size_t row = xorAt + xorStride * static_cast<size_t>(h - 1 - y);
        size_t arow = andAt + andStride * static_cast<size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            QRgb c = 0;
            bool hasAlpha = false;
            if (bpp == 32) {
                size_t p = row + static_cast<size_t>(x) * 4;
                c = qRgba(b[p + 2], b[p + 1], b[p], b[p + 3]);
                hasAlpha = true;
            } else if (bpp == 24) {
                size_t p = row + static_cast<size_t>(x) * 3;
                c = qRgb(b[p + 2], b[p + 1], b[p]);
            } else if (bpp == 8 || bpp == 4 || bpp == 1) {
                int bit = x * bpp;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits per pixel, x =
                // 3 starts at bit 12: byte 1, shift 0, the low half.
                int v = (b[row + static_cast<size_t>(bit / 8)] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
                size_t p = pal + static_cast<size_t>(v) * 4;
                c = p + 3 < b.size() ? qRgb(b[p + 2], b[p + 1], b[p]) : 0;
            }
            bool masked = (b[arow + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
            // 32-bit pixels keep their own alpha and ignore the mask. For the others a set mask
            // bit means transparent and a clear one opaque.
            if (!hasAlpha) c = masked ? qRgba(0, 0, 0, 0) : (c | 0xFF000000u);
            img.setPixel(x, y, c);
        }
    }
    return img;
}

// Goes from the group directory to the image its first entry names; further entries are not
// considered.
HCURSOR LoadResourceCursor(UINT id)
{
    std::vector<BYTE> dir;
    if (!AfxFindUiResource(RT_GROUP_CURSOR_ID, id, dir) || dir.size() < 6 + 14) return nullptr;
    WORD count = W16(dir, 4);
    if (!count) return nullptr;
    // The directory has a 6-byte header and 14-byte entries, each ending in the image's resource
    // number.
    WORD imageId = W16(dir, 6 + 12);
    std::vector<BYTE> cur;
    if (!AfxFindUiResource(RT_CURSOR_ID, imageId, cur) || cur.size() < 4 + 40) return nullptr;
    // Cursor data starts with the hot spot as two words, so the bitmap header begins at offset 4.
    int hx = W16(cur, 0), hy = W16(cur, 2);
    QImage img = DecodeIconImage(cur, 4);
    if (img.isNull()) return nullptr;
    return CursorHandle(QCursor(QPixmap::fromImage(img), hx, hy));
}

}  // namespace mfcui

namespace {
// The image of an icon group nearest in size to cx by cy (0: the group's first image).
QImage LoadGroupIcon(UINT id, int cx, int cy)
{
    std::vector<BYTE> dir;
    if (!AfxFindUiResource(RT_GROUP_ICON_ID, id, dir) || dir.size() < 6) return {};
    const WORD count = W16(dir, 4);
    int best = -1;
    long bestScore = 0;
    // Stops at the last entry that lies wholly in the directory, even if count promises more.
    for (WORD i = 0; i < count && 6 + 14u * (i + 1u) <= dir.size(); ++i) {
        const size_t e = 6 + 14u * i;
        // A size byte cannot hold 256, so 0 stands for it.
        const int w = dir[e] ? dir[e] : 256, h = dir[e + 1] ? dir[e + 1] : 256;
        // For 32 by 32, a 48 by 48 entry and a 16 by 16 one both score 32, and the earlier wins.
        // Without a wanted width the score is the index, so the first entry wins.
        const long score = cx > 0 ? std::labs(long(w) - cx) + std::labs(long(h) - (cy > 0 ? cy : cx)) : long(i);
        if (best < 0 || score < bestScore) best = i, bestScore = score;
    }
    if (best < 0) return {};
    std::vector<BYTE> image;
    if (!AfxFindUiResource(RT_ICON_ID, W16(dir, 6 + 14u * best + 12), image)) return {};
    QImage img;
    static const BYTE png[] = {0x89, 'P', 'N', 'G'};
    // An image in a group may be a whole PNG file instead of a bitmap; its first four bytes tell
    // which.
    if (image.size() >= 4 && std::equal(png, png + 4, image.begin())) img.loadFromData(image.data(), static_cast<int>(image.size()), "PNG");
    else img = mfcui::DecodeIconImage(image, 0);
    if (img.isNull()) return {};
    if (cx > 0 && (img.width() != cx || img.height() != (cy > 0 ? cy : cx)))
        img = img.scaled(cx, cy > 0 ? cy : cx, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}
}  // namespace

HICON LoadIcon(HINSTANCE, LPCTSTR name)
{
    if (!IS_INTRESOURCE_UI(name)) return nullptr;
    return QtCreateIconFromImage(LoadGroupIcon(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)), 32, 32));
}

void* LoadImage(HINSTANCE, LPCTSTR name, UINT type, int cx, int cy, UINT flags)
{
    if (type == IMAGE_ICON && (flags & LR_LOADFROMFILE) && name) {
        QImage image(QString::fromUtf16(name));
        if (image.isNull()) return nullptr;
        if (cx > 0 && cy > 0 && (image.width() != cx || image.height() != cy))
            image = image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return QtCreateIconFromImage(image);
    }
    if (type != IMAGE_ICON || !IS_INTRESOURCE_UI(name)) return nullptr;
    // Without LR_DEFAULTSIZE a width of 0 stays 0, and the group's first image keeps its own size.
    if (cx <= 0 && (flags & LR_DEFAULTSIZE)) cx = cy = 32;
    return QtCreateIconFromImage(LoadGroupIcon(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)), cx, cy));
}

HICON GetFileTypeSmallIcon(LPCTSTR path)
{
    if (!path || !*path) return nullptr;
    // Created on the first call and shared by later ones.
    static QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(QString::fromUtf16(path)));
    if (icon.isNull()) return nullptr;
    const QImage image = icon.pixmap(16, 16).toImage();
    return image.isNull() ? nullptr : QtCreateIconFromImage(image);
}

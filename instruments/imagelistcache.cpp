/*
 * Shares image strips loaded from bitmap resources among their users, counting uses per resource
 * id. Both acquire functions look in the cache first and load, cut and store the strip only on a
 * miss. Each successful acquire must be matched by one ReleaseImageList, since the last release
 * deletes the list and its bitmap. The returned pointers stay owned by the cache.
 */
#include "instruments/imagelistcache.h"

#include "framework/dib.h"
#include "platform/resources/resources.h"

#include <map>

namespace {
using ListMap = std::map<WORD, std::unique_ptr<CImageListRC>>;
// A plain bool has no destructor, so it can still be read after the cache itself is destroyed.
bool g_cacheGone = false;

// The whole cache; the lists still held at the end of the program go with it. Users that are
// themselves destroyed at the end (the skin manager) may release after that: they find it gone.
struct CacheHolder
{
    ListMap lists;
    // The body runs before the member map is destroyed, so the flag is already set while the lists
    // go.
    ~CacheHolder() { g_cacheGone = true; }
};
ListMap& Cache()
{
    static CacheHolder holder;
    return holder.lists;
}

CImageListRC* Existing(WORD id, int* width, int* height)
{
    auto it = Cache().find(id);
    if (it == Cache().end()) return nullptr;
    CImageListRC* list = it->second.get();
    // A hit counts as a new use, so it needs a release just as a first load does.
    ++list->m_useCount;
    const SIZE s = list->GetImageSize();
    if (width) *width = s.cx;
    if (height) *height = s.cy;
    return list;
}

CImageListRC* Store(WORD id, std::unique_ptr<CImageListRC> list)
{
    list->m_useCount = 1;
    CImageListRC* p = list.get();
    Cache()[id] = std::move(list);
    return p;
}

// The size of a bitmap resource; false when it is not there.
bool BitmapSize(WORD id, int* width, int* height)
{
    CDib dib;
    if (!dib.LoadResourceBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id))) return false;
    *width = dib.GetBitmapInfo().bmWidth;
    *height = dib.GetBitmapInfo().bmHeight;
    return *width > 0 && *height > 0;
}
}  // namespace

CImageListRC::~CImageListRC()
{
    if (m_bitmap) ::DeleteObject(m_bitmap);
}

bool CImageListRC::Create(WORD bitmapId, int imageWidth, int imageHeight, bool masked, COLORREF mask)
{
    CDib dib;
    if (!dib.LoadResourceBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(bitmapId))) return false;
    const BITMAP& bm = dib.GetBitmapInfo();
    if (imageWidth <= 0 || imageHeight <= 0) return false;
    m_width = imageWidth;
    m_height = imageHeight;
    // Only whole images count: a strip 100 wide with images of 16 holds 6, and the last 4 columns
    // are never drawn.
    m_count = bm.bmWidth / imageWidth;
    m_masked = masked;
    m_mask = mask;
    // Detach takes the bitmap from the local CDib, which would otherwise delete it on return; from
    // here the destructor above frees it.
    m_bitmap = static_cast<HBITMAP>(dib.Detach());
    return m_bitmap != nullptr;
}

BOOL CImageListRC::Draw(CDC* dc, int image, POINT point, UINT style) const
{
    if (!dc || !m_bitmap || image < 0 || image >= m_count) return FALSE;
    HDC mem = ::CreateCompatibleDC(dc->GetSafeHdc());
    if (!mem) return FALSE;
    HGDIOBJ old = ::SelectObject(mem, m_bitmap);
    const int sx = image * m_width;
    BOOL ok;
    // The mask colour is left out only if the list is masked and the caller asks for
    // ILD_TRANSPARENT; otherwise the image is copied as a full rectangle.
    if (m_masked && (style & ILD_TRANSPARENT))
        ok = ::TransparentBlt(dc->GetSafeHdc(), point.x, point.y, m_width, m_height, mem, sx, 0, m_width, m_height, m_mask);
    else
        ok = ::BitBlt(dc->GetSafeHdc(), point.x, point.y, m_width, m_height, mem, sx, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return ok;
}

CImageListRC* AcquireImageList(WORD bitmapId, int* height, COLORREF mask)
{
    // The id alone is the key, so on a hit the mask passed here has no effect and the list keeps
    // the one it was created with.
    if (CImageListRC* list = Existing(bitmapId, nullptr, height)) return list;
    int w, h;
    if (!BitmapSize(bitmapId, &w, &h)) return nullptr;
    auto list = std::make_unique<CImageListRC>();
    // Images are taken as squares of the bitmap's height: 64 by 16 gives four images of 16 by 16.
    if (!list->Create(bitmapId, h, h, true, mask)) return nullptr;
    if (height) *height = h;
    return Store(bitmapId, std::move(list));
}

CImageListRC* AcquireImageStrip(WORD bitmapId, int count, int* width, int* height, BOOL masked)
{
    // On a hit count and masked are ignored; the sizes reported are those of the stored list.
    if (CImageListRC* list = Existing(bitmapId, width, height)) return list;
    int w, h;
    if (count <= 0 || !BitmapSize(bitmapId, &w, &h)) return nullptr;
    auto list = std::make_unique<CImageListRC>();
    // A count larger than the bitmap's width makes the image width 0, which Create refuses.
    if (!list->Create(bitmapId, w / count, h, masked != FALSE, RGB(255, 0, 255))) return nullptr;
    if (width) *width = w / count;
    if (height) *height = h;
    return Store(bitmapId, std::move(list));
}

void ReleaseImageList(WORD bitmapId)
{
    if (g_cacheGone) return;
    auto it = Cache().find(bitmapId);
    if (it == Cache().end()) return;
    // Erasing the entry destroys the list, so pointers to it are invalid after the last release.
    if (--it->second->m_useCount <= 0) Cache().erase(it);
}

size_t ImageListCacheSize() { return g_cacheGone ? 0 : Cache().size(); }

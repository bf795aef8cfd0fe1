// Icons as a table of images behind opaque handles; any thread may ask for an image.
#include "platform/gdi/qt_bridge.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_iconLock;
std::map<uintptr_t, QImage> g_icons;
uintptr_t g_nextIcon = 0x1000;
}  // namespace

HICON QtCreateIconFromImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    std::lock_guard lk(g_iconLock);
    const uintptr_t h = g_nextIcon;
    g_nextIcon += 4;
    g_icons[h] = image.convertToFormat(QImage::Format_ARGB32);
    return reinterpret_cast<HICON>(h);
}

QImage QtIconImage(HICON icon)
{
    std::lock_guard lk(g_iconLock);
    auto it = g_icons.find(reinterpret_cast<uintptr_t>(icon));
    return it == g_icons.end() ? QImage() : it->second;
}

BOOL DestroyIcon(HICON icon)
{
    std::lock_guard lk(g_iconLock);
    return g_icons.erase(reinterpret_cast<uintptr_t>(icon)) ? TRUE : FALSE;
}

BOOL GetIconSize(HICON icon, SIZE* size)
{
    std::lock_guard lk(g_iconLock);
    auto it = g_icons.find(reinterpret_cast<uintptr_t>(icon));
    if (it == g_icons.end() || !size) return FALSE;
    *size = SIZE{it->second.width(), it->second.height()};
    return TRUE;
}

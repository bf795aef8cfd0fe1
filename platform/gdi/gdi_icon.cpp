// Icons as a table of images behind opaque handles; any thread may ask for an image.
#include "platform/gdi/qt_bridge.h"

#include <map>
#include <mutex>

namespace {
// Never destroyed: objects destroyed at the program's end (a tool list of a global manager) still
// give their icons back.
std::mutex& IconLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<uintptr_t, QImage>& Icons()
{
    static auto* icons = new std::map<uintptr_t, QImage>;
    return *icons;
}
uintptr_t g_nextIcon = 0x1000;
}  // namespace

HICON QtCreateIconFromImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    std::lock_guard lk(IconLock());
    const uintptr_t h = g_nextIcon;
    g_nextIcon += 4;
    Icons()[h] = image.convertToFormat(QImage::Format_ARGB32);
    return reinterpret_cast<HICON>(h);
}

QImage QtIconImage(HICON icon)
{
    std::lock_guard lk(IconLock());
    auto it = Icons().find(reinterpret_cast<uintptr_t>(icon));
    return it == Icons().end() ? QImage() : it->second;
}

BOOL DestroyIcon(HICON icon)
{
    std::lock_guard lk(IconLock());
    return Icons().erase(reinterpret_cast<uintptr_t>(icon)) ? TRUE : FALSE;
}

BOOL GetIconSize(HICON icon, SIZE* size)
{
    std::lock_guard lk(IconLock());
    auto it = Icons().find(reinterpret_cast<uintptr_t>(icon));
    if (it == Icons().end() || !size) return FALSE;
    *size = SIZE{it->second.width(), it->second.height()};
    return TRUE;
}

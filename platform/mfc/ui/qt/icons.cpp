// Icons on windows and icon statics: the drawing layer's icon handles (LoadIcon, LoadImage)
// shown through the toolkit.
#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/icons.h"
#include "platform/mfc/ui/qt/core.h"

#include <QIcon>
#include <QPixmap>

namespace mfcui {

// Converts icon handles to toolkit icons and pixmaps, for top-level windows directly and for other
// code through these two function pointers, which InstallIconLoaders fills.
extern QPixmap (*g_imagePixmap)(LPARAM image, UINT type);
extern LPARAM (*g_loadImageById)(UINT id, UINT type);

static QIcon IconOf(HICON h)
{
    QImage image = h ? QtIconImage(h) : QImage();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Child windows are skipped, and an icon that gives no image leaves the current window icon in
// place.
void ApplyWindowIcon(Window* w, HICON icon)
{
    if (!w || w->parent || !w->host) return;
    QIcon i = IconOf(icon);
    if (!i.isNull()) w->host->setWindowIcon(i);
}

static QPixmap PixmapOfImage(LPARAM image, UINT type)
{
    if (type != IMAGE_ICON) return QPixmap();
    QImage icon = QtIconImage(reinterpret_cast<HICON>(image));
    return icon.isNull() ? QPixmap() : QPixmap::fromImage(icon);
}

static LPARAM LoadImageById(UINT id, UINT type)
{
    if (type != IMAGE_ICON) return 0;
    return reinterpret_cast<LPARAM>(::LoadIcon(nullptr, MAKEINTRESOURCE_UI(id)));
}

// Only empty hooks are filled, so calling this again is harmless and a loader set earlier stays.
void InstallIconLoaders()
{
    if (!g_imagePixmap) g_imagePixmap = &PixmapOfImage;
    if (!g_loadImageById) g_loadImageById = &LoadImageById;
}

}  // namespace mfcui

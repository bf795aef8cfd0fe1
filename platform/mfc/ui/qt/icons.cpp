// Icons from resource modules: a group entry and its images are put back together as an icon
// file, which the toolkit reads.
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/qt/core.h"
#include "platform/resources/chain.h"
#include "platform/resources/module.h"

#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include <map>
#include <memory>

namespace mfcui {

struct IconRecord
{
    QIcon icon;
};

extern QPixmap (*g_imagePixmap)(LPARAM image, UINT type);
extern LPARAM (*g_loadImageById)(UINT id, UINT type);

static QIcon IconOf(HICON h) { return h ? reinterpret_cast<IconRecord*>(h)->icon : QIcon(); }

void ApplyWindowIcon(Window* w, HICON icon)
{
    if (!w || w->parent || !w->host) return;
    QIcon i = IconOf(icon);
    if (!i.isNull()) w->host->setWindowIcon(i);
}

static QPixmap PixmapOfImage(LPARAM image, UINT type)
{
    if (type != IMAGE_ICON) return QPixmap();
    return IconOf(reinterpret_cast<HICON>(image)).pixmap(32, 32);
}

static LPARAM LoadImageById(UINT id, UINT type)
{
    if (type != IMAGE_ICON) return 0;
    return reinterpret_cast<LPARAM>(::LoadIcon(nullptr, MAKEINTRESOURCE(id)));
}

void InstallIconLoaders()
{
    if (!g_imagePixmap) g_imagePixmap = &PixmapOfImage;
    if (!g_loadImageById) g_loadImageById = &LoadImageById;
}

}  // namespace mfcui

using namespace mfcui;

HICON LoadIcon(HINSTANCE instance, LPCTSTR name)
{
    HMODULE module = instance ? instance : AfxFindResourceHandle(name, RT_GROUP_ICON);
    if (!module) return nullptr;
    HRSRC group = FindResource(module, name, RT_GROUP_ICON);
    if (!group) return nullptr;
    // icons live as long as the program, like shared icons on the platform
    static std::map<std::pair<HMODULE, HRSRC>, std::unique_ptr<IconRecord>> cache;
    auto key = std::make_pair(module, group);
    if (auto it = cache.find(key); it != cache.end()) return reinterpret_cast<HICON>(it->second.get());
    std::span<const BYTE> dir = ResourceBytes(module, group);
    if (dir.size() < 6) return nullptr;
    const int count = dir[4] | (dir[5] << 8);
    if (dir.size() < 6 + 14u * static_cast<size_t>(count)) return nullptr;
    std::vector<std::span<const BYTE>> images;
    for (int i = 0; i < count; ++i) {
        const BYTE* e = dir.data() + 6 + 14 * i;
        UINT id = e[12] | (e[13] << 8);
        HRSRC img = FindResource(module, MAKEINTRESOURCE(id), RT_ICON);
        images.push_back(img ? ResourceBytes(module, img) : std::span<const BYTE>());
    }
    QByteArray file;
    auto put16 = [&](UINT v) { file.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto put32 = [&](UINT v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(0), put16(1), put16(static_cast<UINT>(count));
    UINT offset = 6 + 16 * static_cast<UINT>(count);
    for (int i = 0; i < count; ++i) {
        const BYTE* e = dir.data() + 6 + 14 * i;
        file.append(reinterpret_cast<const char*>(e), 8);
        put32(static_cast<UINT>(images[i].size()));
        put32(offset);
        offset += static_cast<UINT>(images[i].size());
    }
    for (auto& img : images) file.append(reinterpret_cast<const char*>(img.data()), static_cast<qsizetype>(img.size()));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    auto rec = std::make_unique<IconRecord>();
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        QImage image = reader.read();
        if (!image.isNull()) rec->icon.addPixmap(QPixmap::fromImage(image));
    }
    if (rec->icon.isNull()) return nullptr;
    HICON h = reinterpret_cast<HICON>(rec.get());
    cache[key] = std::move(rec);
    return h;
}

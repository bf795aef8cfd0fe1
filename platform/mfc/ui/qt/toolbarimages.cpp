// The toolbars' image strips as toolkit images with transparency.
#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/mfctoolbar.h"
#include "platform/resources/resources.h"

#include <QPainter>

#include <vector>

// Pictures lie here in index order; that index is the one AddIcon returns and Draw, GetPixel and
// ReplaceIcon take.
struct CMFCToolBarImages::Impl
{
    std::vector<QImage> images;
};

namespace {
// silver is the strips' transparent colour
QImage WithMask(const QImage& src)
{
    // Format_ARGB32 stores one QRgb per pixel, which the cast of the scan line below relies on.
    // Alpha is masked off in the comparison, and a match becomes 0, fully transparent black.
    QImage out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xC0C0C0) line[x] = 0;
    }
    return out;
}

QImage Greyed(const QImage& src)
{
    QImage out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int g = qGray(line[x]);
            // Maps 0..255 to 128..255: black becomes 128 and white stays 255. Halving the alpha
            // afterwards leaves transparent pixels transparent.
            g = 128 + g / 2;  // light, as disabled buttons are
            line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
        }
    }
    return out;
}
}  // namespace

CMFCToolBarImages::CMFCToolBarImages() : m_impl(std::make_unique<Impl>()) {}
CMFCToolBarImages::~CMFCToolBarImages() = default;

void CMFCToolBarImages::SetImageSize(SIZE size)
{
    // A size with a zero or negative side is ignored and the former one stays in force.
    if (size.cx > 0 && size.cy > 0) m_size = size;
}

int CMFCToolBarImages::GetCount() const { return static_cast<int>(m_impl->images.size()); }

void CMFCToolBarImages::Clear() { m_impl->images.clear(); }

BOOL CMFCToolBarImages::Load(UINT bitmapId)
{
    HMODULE module = AfxFindResourceHandle(MAKEINTRESOURCE(bitmapId), RT_BITMAP);
    HRSRC res = module ? ::FindResource(module, MAKEINTRESOURCE(bitmapId), RT_BITMAP) : nullptr;
    if (!res) return FALSE;
    std::span<const BYTE> bytes = ResourceBytes(module, res);
    int bpp = 0, xppm = 0, yppm = 0;
    QImage strip = QtDecodePackedDib(bytes.data(), bytes.size(), &bpp, &xppm, &yppm);
    if (strip.isNull()) return FALSE;
    // a strip is as high as one picture; its width is the pictures side by side
    if (strip.height() != m_size.cy) {
        // The picture width grows with the strip's height: 16x15 pictures and a strip 30 high give
        // 16 * 30 / 15 = 32, so 32x30. The max keeps a zero height from dividing. The new size
        // also holds for later loads and icons.
        int w = static_cast<int>(static_cast<long>(m_size.cx) * strip.height() / std::max<long>(1, m_size.cy));
        m_size = SIZE{w, strip.height()};
    }
    QImage masked = WithMask(strip);
    // Columns too few for a whole picture are dropped: a strip 50 wide with 16-wide pictures gives
    // three, and the last 2 columns go. Pictures are appended to those already loaded.
    for (int x = 0; x + m_size.cx <= masked.width(); x += m_size.cx)
        m_impl->images.push_back(masked.copy(x, 0, m_size.cx, m_size.cy));
    return TRUE;
}

int CMFCToolBarImages::AddIcon(HICON icon, BOOL)
{
    QImage img = QtIconImage(icon);
    if (img.isNull()) return -1;
    // The aspect ratio is kept, so the stored picture may be smaller than m_size; ReplaceIcon
    // instead centres it in a full cell.
    m_impl->images.push_back(img.convertToFormat(QImage::Format_ARGB32)
                                 .scaled(m_size.cx, m_size.cy, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return GetCount() - 1;
}

BOOL CMFCToolBarImages::ReplaceIcon(int index, HICON icon)
{
    // The upper bound keeps a stray index from making the loop below fill the list with blanks.
    if (index < 0 || index > 0xFFFF) return FALSE;
    QImage img = QtIconImage(icon);
    if (img.isNull()) return FALSE;
    // Fills the gap with transparent pictures: with 2 pictures and index 4, blanks go in at 2, 3
    // and 4, and the last is then replaced.
    while (GetCount() <= index) {
        QImage empty(m_size.cx, m_size.cy, QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        m_impl->images.push_back(empty);
    }
    QImage scaled = img.convertToFormat(QImage::Format_ARGB32)
                        .scaled(m_size.cx, m_size.cy, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage cell(m_size.cx, m_size.cy, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    QPainter p(&cell);
    // Centres the icon: one scaled to 16x8 lands at y = 4 in a 16x16 cell.
    p.drawImage((m_size.cx - scaled.width()) / 2, (m_size.cy - scaled.height()) / 2, scaled);
    p.end();
    m_impl->images[static_cast<size_t>(index)] = cell;
    return TRUE;
}

COLORREF CMFCToolBarImages::GetPixel(int index, int x, int y) const
{
    if (index < 0 || index >= GetCount()) return CLR_INVALID;
    const QImage& img = m_impl->images[static_cast<size_t>(index)];
    if (!img.valid(x, y)) return CLR_INVALID;
    QRgb c = img.pixel(x, y);
    // A fully transparent pixel reads as CLR_INVALID, like a point outside; a half-transparent one
    // gives its colour without the alpha.
    return qAlpha(c) == 0 ? CLR_INVALID : RGB(qRed(c), qGreen(c), qBlue(c));
}

BOOL CMFCToolBarImages::Draw(CDC* dc, int x, int y, int index, BOOL disabled, SIZE size) const
{
    if (!dc || index < 0 || index >= GetCount()) return FALSE;
    HDC hdc = dc->m_hDC;
    bool reconfigure = false;
    QPainter* p = QtDCPainter(hdc, this, &reconfigure);
    if (!p) return FALSE;
    const QImage& src = m_impl->images[static_cast<size_t>(index)];
    QImage img = disabled ? Greyed(src) : src;
    // A side that is zero or negative in size falls back to the picture's own, each side for
    // itself.
    int w = size.cx > 0 ? static_cast<int>(size.cx) : img.width();
    int h = size.cy > 0 ? static_cast<int>(size.cy) : img.height();
    // The painter belongs to the device context, so its state is saved here and put back before
    // QtDCReleaseOwner.
    p->save();
    QRegion clip;
    // A painter reads a clip region in the transform current when it is set, so the base transform
    // must be in place first; the logical one follows for the drawing.
    p->setTransform(QtDCBaseTransform(hdc));
    if (QtDCClip(hdc, &clip, nullptr)) p->setClipRegion(clip);
    else p->setClipping(false);
    p->setTransform(QtDCLogicalToDevice(hdc) * QtDCBaseTransform(hdc));
    // Smoothing depends on the width alone; a picture at its own width is drawn without it.
    p->setRenderHint(QPainter::SmoothPixmapTransform, w != img.width());
    p->drawImage(QRect(x, y, w, h), img);
    p->restore();
    QtDCReleaseOwner(hdc, this);
    return TRUE;
}

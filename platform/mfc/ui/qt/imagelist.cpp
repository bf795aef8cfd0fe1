// Image lists over toolkit images, and the drag image as a translucent child widget of the window
// the drag was entered into.
#include "platform/mfc/ui/imagelist.h"

#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/qt/core.h"

#include <QLabel>
#include <QPainter>

#include <memory>
#include <set>
#include <vector>

// Keeps image lists as vectors of equally sized ARGB images and draws them into device contexts or
// as a drag image. Bitmaps pass through a masking step that makes background pixels transparent,
// then AddStrip cuts them into images. Handles are registered in g_lists, and the functions that
// take one check it there before reading it. A drag runs from ImageList_BeginDrag through enter,
// move and leave to ImageList_EndDrag, sharing the single g_drag state, so one drag exists at a
// time. CImageList wraps a handle and forwards to these functions.
struct HIMAGELIST__
{
    int cx = 16, cy = 16;
    UINT flags = 0;
    std::vector<QImage> images;  // ARGB, background pixels transparent
};

namespace {

std::set<HIMAGELIST> g_lists;

bool Valid(HIMAGELIST l) { return l && g_lists.count(l); }

QColor ToQ(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Cuts a strip into images of the list's size.
int AddStrip(HIMAGELIST l, const QImage& strip)
{
    if (strip.isNull() || l->cx <= 0 || strip.width() < l->cx) return -1;
    const int first = static_cast<int>(l->images.size());
    for (int x = 0; x + l->cx <= strip.width(); x += l->cx) {
        QImage one(l->cx, l->cy, QImage::Format_ARGB32);
        // A new QImage has undefined pixels. Clearing it keeps the lower rows transparent when the
        // strip is shorter than cy; a taller strip is cropped.
        one.fill(Qt::transparent);
        QPainter p(&one);
        p.drawImage(0, 0, strip, x, 0, l->cx, std::min(l->cy, strip.height()));
        p.end();
        l->images.push_back(std::move(one));
    }
    return first;
}

// Returns an ARGB copy in which pixels of the key colour become fully transparent. Alpha is left
// out of the comparison, and CLR_NONE turns keying off.
QImage Keyed(const QImage* src, COLORREF key)
{
    QImage img = src->convertToFormat(QImage::Format_ARGB32);
    if (key == CLR_NONE) return img;
    const QRgb k = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] & 0xFFFFFF) == (k & 0xFFFFFF)) row[x] = 0;
    }
    return img;
}

// The picture as drawn: blended with the highlight colour for the selected and focus styles.
QImage Styled(const QImage& img, UINT style)
{
    if (!(style & (ILD_BLEND50 | ILD_BLEND25))) return img;
    QImage out = img;
    QPainter p(&out);
    // SourceAtop keeps the picture's own alpha, so the highlight tints only the visible pixels and
    // the transparent background stays clear.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.setOpacity((style & ILD_BLEND50) ? 0.5 : 0.25);
    p.fillRect(out.rect(), ToQ(::GetSysColor(COLOR_HIGHLIGHT)));
    return out;
}

// ---- the drag image -------------------------------------------------------------------------

struct DragState
{
    QImage image;
    QPoint hotspot;
    HWND window = nullptr;
    QPoint at;  // the pointer in the window's coordinates
    bool shown = false;
    QLabel* label = nullptr;
};
DragState g_drag;

// Brings the label in line with g_drag; called after each change of position, window or
// visibility. It hides the label when there is nothing to show.
void PlaceDragLabel()
{
    mfcui::Window* w = mfcui::W(g_drag.window);
    if (!g_drag.shown || !w || !w->host || g_drag.image.isNull()) {
        if (g_drag.label) g_drag.label->hide();
        return;
    }
    // The label is rebuilt only when the drag enters another host. Its pixmap need not be
    // refreshed otherwise, because ImageList_BeginDrag discards the old label before it sets a new
    // image.
    if (!g_drag.label || g_drag.label->parentWidget() != w->host) {
        delete g_drag.label;
        g_drag.label = new QLabel(w->host);
        // The label lies under the pointer and would otherwise take the mouse events meant for the
        // widgets below it.
        g_drag.label->setAttribute(Qt::WA_TransparentForMouseEvents);
        g_drag.label->setAttribute(Qt::WA_TranslucentBackground);
        QImage translucent(g_drag.image.size(), QImage::Format_ARGB32);
        translucent.fill(Qt::transparent);
        QPainter p(&translucent);
        p.setOpacity(0.6);
        p.drawImage(0, 0, g_drag.image);
        p.end();
        g_drag.label->setPixmap(QPixmap::fromImage(translucent));
        g_drag.label->resize(g_drag.image.size());
    }
    // The hotspot is the pointer's offset inside the image: pointer at (100, 80) and hotspot (8,
    // 8) put the corner at (92, 72).
    g_drag.label->move(g_drag.at - g_drag.hotspot);
    g_drag.label->show();
    g_drag.label->raise();
}

}  // namespace

// The last two parameters, the initial and grow counts, are ignored because the vector grows by
// itself. The caller owns the handle and frees it with ImageList_Destroy.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
    auto* l = new HIMAGELIST__;
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    g_lists.insert(l);
    return l;
}

BOOL ImageList_Destroy(HIMAGELIST l)
{
    if (!Valid(l)) return FALSE;
    g_lists.erase(l);
    delete l;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST l) { return Valid(l) ? static_cast<int>(l->images.size()) : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST l, int* cx, int* cy)
{
    if (!Valid(l)) return FALSE;
    if (cx) *cx = l->cx;
    if (cy) *cy = l->cy;
    return TRUE;
}

// Light mask pixels, with a grey value above 127, become transparent and dark ones keep the
// picture. Where the mask is smaller than the image, the pixels outside it stay unchanged.
int ImageList_Add(HIMAGELIST l, HBITMAP image, HBITMAP mask)
{
    if (!Valid(l)) return -1;
    const QImage* src = QtBitmapImage(image);
    if (!src) return -1;
    QImage img = src->convertToFormat(QImage::Format_ARGB32);
    if (const QImage* m = mask ? QtBitmapImage(mask) : nullptr) {
        for (int y = 0; y < img.height() && y < m->height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width() && x < m->width(); ++x)
                if (qGray(m->pixel(x, y)) > 127) row[x] = 0;
        }
    }
    return AddStrip(l, img);
}

int ImageList_AddMasked(HIMAGELIST l, HBITMAP image, COLORREF mask)
{
    if (!Valid(l)) return -1;
    const QImage* src = QtBitmapImage(image);
    if (!src) return -1;
    // CLR_DEFAULT on a list created without ILC_MASK means no keying at all.
    return AddStrip(l, Keyed(src, (l->flags & ILC_MASK) || mask != CLR_DEFAULT ? mask : CLR_NONE));
}

// A negative index appends, otherwise the image at that index is replaced. The icon is stretched
// to the list's size without keeping its proportions, since the images in a list share one size.
int ImageList_ReplaceIcon(HIMAGELIST l, int index, HICON icon)
{
    if (!Valid(l) || !icon) return -1;
    QImage img = QtIconImage(icon);
    if (img.isNull()) return -1;
    img = img.convertToFormat(QImage::Format_ARGB32).scaled(l->cx, l->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (index < 0) {
        l->images.push_back(std::move(img));
        return static_cast<int>(l->images.size()) - 1;
    }
    if (index >= static_cast<int>(l->images.size())) return -1;
    l->images[static_cast<size_t>(index)] = std::move(img);
    return index;
}

// A negative index empties the list. Removing one image moves the later ones down, so their
// indices drop by one.
BOOL ImageList_Remove(HIMAGELIST l, int index)
{
    if (!Valid(l)) return FALSE;
    if (index < 0) {
        l->images.clear();
        return TRUE;
    }
    if (index >= static_cast<int>(l->images.size())) return FALSE;
    l->images.erase(l->images.begin() + index);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST l, int index, HDC dc, int x, int y, UINT style)
{
    if (!Valid(l) || index < 0 || index >= static_cast<int>(l->images.size()) || !dc) return FALSE;
    QImage img = Styled(l->images[static_cast<size_t>(index)], style);
    // Only the address matters: it identifies this function as the painter's owner, and the same
    // address releases it below.
    static const int owner = 0;
    bool reconfigure = false;
    if (QPainter* p = QtDCPainter(dc, &owner, &reconfigure)) {
        p->save();
        QRegion clip;
        unsigned serial = 0;
        p->setTransform(QtDCLogicalToDevice(dc) * QtDCBaseTransform(dc));
        if (QtDCClip(dc, &clip, &serial)) {
            // Qt reads a clip region in the coordinates of the current transform. The clip is
            // therefore set under the base transform alone, and the logical mapping is put back
            // afterwards for the drawing.
            p->setTransform(QtDCBaseTransform(dc));
            p->setClipRegion(clip);
            p->setTransform(QtDCLogicalToDevice(dc) * QtDCBaseTransform(dc));
        } else {
            p->setClipping(false);
        }
        p->setOpacity(1.0);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        p->drawImage(x, y, img);
        p->restore();
        QtDCReleaseOwner(dc, &owner);
        return TRUE;
    }
    // a context without a painter (a recording): the picture with its background keyed out
    QImage keyed(img.size(), QImage::Format_RGB32);
    // Transparent pixels let this magenta show through, and TransparentBlt then leaves out exactly
    // that colour.
    keyed.fill(QColor(255, 0, 255));
    QPainter kp(&keyed);
    kp.drawImage(0, 0, img);
    kp.end();
    HBITMAP bmp = QtCreateBitmapFromImage(keyed);
    HDC mem = ::CreateCompatibleDC(dc);
    // The old bitmap must be selected back before the cleanup, as a bitmap still selected into a
    // context cannot be deleted.
    HGDIOBJ old = ::SelectObject(mem, bmp);
    BOOL ok = ::TransparentBlt(dc, x, y, l->cx, l->cy, mem, 0, 0, l->cx, l->cy, RGB(255, 0, 255));
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::DeleteObject(bmp);
    return ok;
}

// Builds a new one-image list with the picture on the left and the text beside it; the caller must
// destroy it. A missing picture or text is simply left out, and a result beyond the size limit of
// ImageList_Create gives null.
HIMAGELIST ImageListFromImageForDrag(HIMAGELIST source, int index, const char16_t* text, HFONT)
{
    QImage picture;
    if (Valid(source) && index >= 0 && index < static_cast<int>(source->images.size()))
        picture = source->images[static_cast<size_t>(index)];
    const QString label = text ? QString::fromUtf16(text) : QString();
    QFont font;
    QFontMetrics fm(font);
    const int gap = picture.isNull() ? 0 : 2;
    // A picture 16 wide and text 40 wide give 16 + 2 + 44 = 62. The minimum of 1 keeps
    // ImageList_Create from refusing an empty picture.
    const int w = std::max(1, picture.width() + gap + (label.isEmpty() ? 0 : fm.horizontalAdvance(label) + 4));
    const int h = std::max({1, picture.height(), fm.height() + 2});
    HIMAGELIST l = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 0);
    if (!l) return nullptr;
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    if (!picture.isNull()) p.drawImage(0, (h - picture.height()) / 2, picture);
    if (!label.isEmpty()) {
        p.setFont(font);
        p.setPen(ToQ(::GetSysColor(COLOR_WINDOWTEXT)));
        p.drawText(QRect(picture.width() + gap, 0, w - picture.width() - gap, h), Qt::AlignVCenter | Qt::AlignLeft, label);
    }
    p.end();
    l->images.push_back(std::move(img));
    return l;
}

BOOL ImageList_BeginDrag(HIMAGELIST l, int index, int dx, int dy)
{
    if (!Valid(l) || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
    // Ends any earlier drag, but only after the arguments have passed, so a failed call leaves a
    // running drag alone.
    ImageList_EndDrag();
    // QImage shares its data by reference count, so the drag survives changes to the list or its
    // destruction.
    g_drag.image = l->images[static_cast<size_t>(index)];
    g_drag.hotspot = QPoint(dx, dy);
    return TRUE;
}

BOOL ImageList_SetDragCursorImage(HIMAGELIST l, int index, int, int)
{
    // the pointer keeps the system's cursors; the image itself follows it
    return Valid(l) && index >= 0 && index < static_cast<int>(l->images.size());
}

BOOL ImageList_DragEnter(HWND lock, int x, int y)
{
    if (g_drag.image.isNull()) return FALSE;
    g_drag.window = lock;
    g_drag.at = QPoint(x, y);
    g_drag.shown = true;
    PlaceDragLabel();
    return TRUE;
}

BOOL ImageList_DragMove(int x, int y)
{
    if (g_drag.image.isNull()) return FALSE;
    g_drag.at = QPoint(x, y);
    PlaceDragLabel();
    return TRUE;
}

// Only hides the image; the drag state stays, so ImageList_DragEnter or ImageList_DragShowNolock
// can show it again.
BOOL ImageList_DragLeave(HWND)
{
    if (g_drag.image.isNull()) return FALSE;
    g_drag.shown = false;
    PlaceDragLabel();
    return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show)
{
    if (g_drag.image.isNull()) return FALSE;
    g_drag.shown = show != FALSE;
    PlaceDragLabel();
    return TRUE;
}

void ImageList_EndDrag()
{
    // The label must go first, since the reset below overwrites the only pointer to it kept here.
    delete g_drag.label;
    g_drag = DragState{};
}

// Both outputs are optional. The corner is filled in even when the image is not showing, so
// callers should go by the return value.
bool ImageList_GetDragState(HWND* window, POINT* corner)
{
    const bool on = g_drag.shown && g_drag.label && g_drag.label->isVisible();
    if (window) *window = on ? g_drag.window : nullptr;
    if (corner) {
        QPoint c = g_drag.at - g_drag.hotspot;
        *corner = POINT{c.x(), c.y()};
    }
    return on;
}

// ---- the class ------------------------------------------------------------------------------

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

namespace {

QImage ResourceStrip(UINT bitmapId)
{
    std::vector<BYTE> bytes;
    if (!AfxFindUiResource(RT_BITMAP_ID, bitmapId, bytes)) return QImage();
    return QtDecodePackedDib(bytes.data(), bytes.size(), nullptr, nullptr, nullptr);
}

}  // namespace

int ImageList_AddResourceStrip(HIMAGELIST l, UINT bitmapId, COLORREF mask)
{
    if (!Valid(l)) return -1;
    QImage strip = ResourceStrip(bitmapId);
    return strip.isNull() ? -1 : AddStrip(l, Keyed(&strip, mask));
}

// The strip's height becomes the image height: a 64 by 16 bitmap with cx 16 gives four 16 by 16
// images. The bitmap is checked first, so a bad one leaves the current list untouched.
BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask)
{
    QImage strip = ResourceStrip(bitmapId);
    if (strip.isNull() || cx <= 0 || strip.width() < cx) return FALSE;
    if (!Create(cx, strip.height(), ILC_COLOR32 | ILC_MASK, strip.width() / cx, grow)) return FALSE;
    AddStrip(m_hImageList, Keyed(&strip, mask));
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, CBitmap* mask)
{
    return ImageList_Add(m_hImageList, bitmap ? static_cast<HBITMAP>(bitmap->GetSafeHandle()) : nullptr,
                         mask ? static_cast<HBITMAP>(mask->GetSafeHandle()) : nullptr);
}

// Takes over the list, and refuses while another is held, which would otherwise be lost.
BOOL CImageList::Attach(HIMAGELIST list)
{
    if (m_hImageList || !Valid(list)) return FALSE;
    m_hImageList = list;
    return TRUE;
}

// The caller now owns the list and must destroy it.
HIMAGELIST CImageList::Detach()
{
    HIMAGELIST l = m_hImageList;
    m_hImageList = nullptr;
    return l;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList) return FALSE;
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return TRUE;
}

BOOL CImageList::DragEnter(CWnd* lock, CPoint pt) { return ImageList_DragEnter(lock ? lock->m_hWnd : nullptr, pt.x, pt.y); }

BOOL CImageList::DragLeave(CWnd* lock) { return ImageList_DragLeave(lock ? lock->m_hWnd : nullptr); }

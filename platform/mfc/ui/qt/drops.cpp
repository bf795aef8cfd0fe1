// Files dropped from the desktop: the toolkit's drops of local file URLs become WM_DROPFILES for
// the nearest window that accepts files.
#include "platform/mfc/ui/qt/core.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <set>

// Turns a drop of local files into a heap-allocated list of paths plus a point, and passes the
// target window a handle to it in a posted WM_DROPFILES. DragAcceptFiles marks the window and
// installs one filter on the application, which does the conversion. The receiver reads the handle
// with DragQueryFile and DragQueryPoint and must end with DragFinish, which frees it. These
// functions look the handle up in g_drops first, so an unknown one gives 0 or FALSE, or is
// ignored.
struct HDROP__
{
    std::vector<std::u16string> paths;
    POINT pt{0, 0};
};

namespace mfcui {
namespace {

std::set<HDROP> g_drops;  // live drops: a handle is checked before it is read

HDROP Live(HDROP d) { return d && g_drops.count(d) ? d : nullptr; }

// The local files of a drop, or nothing when any of them is not a local file.
std::vector<std::u16string> LocalFiles(const QMimeData* mime)
{
    std::vector<std::u16string> out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& u : mime->urls()) {
        if (!u.isLocalFile()) return {};
        out.push_back(U16(u.toLocalFile()));
    }
    return out;
}

// Climbs the parent chain, so a drop on a child control can go to an ancestor that accepts files.
Window* Acceptor(QObject* o)
{
    for (Window* w = WindowOfWidget(o); w; w = w->parent)
        if (w->acceptFiles && !w->destroying) return w;
    return nullptr;
}

class DropFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        QEvent::Type t = e->type();
        if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
        // An application-wide filter also sees events for objects that are not widgets; this test
        // makes the cast to QWidget below valid.
        if (!o->isWidgetType()) return false;
        auto* de = static_cast<QDropEvent*>(e);
        Window* w = Acceptor(o);
        std::vector<std::u16string> files = LocalFiles(de->mimeData());
        if (!w || files.empty() || !IsWindowEnabled(w->h)) return false;
        de->setDropAction(Qt::CopyAction);
        de->accept();
        if (t != QEvent::Drop) return true;
        auto* d = new HDROP__;
        d->paths = std::move(files);
        QPoint global = static_cast<QWidget*>(o)->mapToGlobal(de->position().toPoint());
        POINT p{global.x(), global.y()};
        ::ScreenToClient(w->h, &p);
        d->pt = p;
        g_drops.insert(d);
        // On success the receiver owns the handle; if the post fails nobody else will free it.
        if (!::PostMessage(w->h, WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0)) DragFinish(d);
        return true;
    }
};

}  // namespace

void InstallDropFilter()
{
    static DropFilter* f = nullptr;
    if (!f && qApp) {
        f = new DropFilter(qApp);
        qApp->installEventFilter(f);
    }
}

}  // namespace mfcui

using namespace mfcui;

void DragAcceptFiles(HWND h, BOOL accept)
{
    Window* w = W(h);
    if (!w) return;
    // The filter can only be installed once the application object exists.
    EnsureApp();
    InstallDropFilter();
    w->acceptFiles = accept != FALSE;
    // Refusing files leaves the widget's own flag as it was; Acceptor goes by acceptFiles, so the
    // filter passes this window over anyway.
    if (w->host) w->host->setAcceptDrops(w->acceptFiles || w->host->acceptDrops());
    if (w->control && w->control->widget && accept) w->control->widget->setAcceptDrops(true);
}

UINT DragQueryFile(HDROP drop, UINT index, LPTSTR buffer, UINT size)
{
    HDROP d = Live(drop);
    if (!d) return 0;
    if (index == 0xFFFFFFFF) return static_cast<UINT>(d->paths.size());
    if (index >= d->paths.size()) return 0;
    const std::u16string& p = d->paths[index];
    // The length excludes the terminator: a path of 10 units needs a buffer of 11. With size 5, 4
    // units and a zero are written and 4 is returned.
    if (!buffer) return static_cast<UINT>(p.size());
    if (size == 0) return 0;
    size_t n = std::min<size_t>(p.size(), size - 1);
    std::copy_n(p.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* pt)
{
    HDROP d = Live(drop);
    if (!d || !pt) return FALSE;
    *pt = d->pt;
    return TRUE;
}

void DragFinish(HDROP drop)
{
    if (!Live(drop)) return;
    g_drops.erase(drop);
    delete drop;
}

BOOL AfxDropFilesForTest(HWND h, const std::vector<CString>& paths, POINT clientPoint)
{
    Window* w = W(h);
    if (!w || !w->host) return FALSE;
    QPoint hostPoint = QPoint(clientPoint.x, clientPoint.y) + ClientOrigin(w);
    QWidget* target = w->host->childAt(hostPoint);
    if (!target) target = w->host;
    QPoint local = target->mapFrom(w->host, hostPoint);
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const CString& p : paths) urls << QUrl::fromLocalFile(QStr(p.str()));
    mime->setUrls(urls);
    QDragEnterEvent enter(local, Qt::CopyAction, mime.get(), Qt::NoButton, Qt::NoModifier);
    // Sent through the application, so DropFilter handles it as it would a real drag. The drop
    // follows only if the enter was accepted, and WM_DROPFILES is merely posted by the time this
    // returns.
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return FALSE;
    QDropEvent drop(QPointF(local), Qt::CopyAction, mime.get(), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

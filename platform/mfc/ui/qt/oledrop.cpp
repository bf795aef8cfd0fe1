// Drop targets over the toolkit's drag events: an application filter finds the registered target
// of the window under the drag (or of its nearest parent) and asks it.
#include "platform/mfc/ui/oledrop.h"
#include "platform/mfc/ui/qt/core.h"
#include "platform/win32/codepage.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <cstring>
#include <map>
#include <memory>

namespace mfcui {
namespace {

// Passes the toolkit's drag events to the drop target registered for a window, with the dragged
// text in a COleDataObject. Register stores the target under its window handle and makes sure one
// filter watches the application; the filter searches from the window under the drag up through
// its parents and turns the target's answer into an accepted or ignored event. A leave event goes
// to the window remembered in g_over. The map does not own its targets: their destructor takes
// them out through Revoke.
std::map<HWND, COleDropTarget*> g_targets;
HWND g_over = nullptr;  // the window the current drag is over

// On success hwnd gets the window that has the target, which may be a parent of the one under the
// mouse. A window being destroyed is passed over and the search goes on with its parent.
COleDropTarget* TargetOf(QObject* o, HWND* hwnd)
{
    for (Window* w = WindowOfWidget(o); w; w = w->parent) {
        auto it = g_targets.find(w->h);
        if (it != g_targets.end() && !w->destroying) {
            *hwnd = w->h;
            return it->second;
        }
    }
    return nullptr;
}

DWORD KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    DWORD k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    return k;
}

// When several bits are set, move wins over copy and copy over link: DROPEFFECT_COPY |
// DROPEFFECT_MOVE gives MoveAction.
Qt::DropAction ActionOf(DROPEFFECT e)
{
    if (e & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (e & DROPEFFECT_COPY) return Qt::CopyAction;
    if (e & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DROPEFFECT EffectOf(Qt::DropAction a)
{
    switch (a) {
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}

// Only text is carried over. Without it the object stays empty and IsDataAvailable answers FALSE
// for every format.
void Fill(COleDataObject& data, const QMimeData* mime)
{
    if (mime && mime->hasText()) data.SetText(U16(mime->text()));
}

// Goes by way of screen coordinates, because the widget that got the event may belong to a child
// of the window h.
CPoint ClientPoint(QObject* o, QPointF local, HWND h)
{
    QPoint global = static_cast<QWidget*>(o)->mapToGlobal(local.toPoint());
    POINT p{global.x(), global.y()};
    ::ScreenToClient(h, &p);
    return CPoint(p.x, p.y);
}

class TargetFilter : public QObject
{
public:
    using QObject::QObject;
    // Result of the latest drop, kept for AfxDropTextForTest, which cannot get it from sendEvent.
    DROPEFFECT lastDrop = DROPEFFECT_NONE;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        // False lets an event continue to its widget; true, further down, ends its delivery here.
        if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::DragLeave && t != QEvent::Drop) return false;
        if (!o->isWidgetType()) return false;
        if (t == QEvent::DragLeave) {
            HWND h = g_over;
            g_over = nullptr;
            // The remembered handle is looked up again, so no call is made when no drag was over a
            // target or the target has been revoked since.
            auto it = g_targets.find(h);
            if (it == g_targets.end()) return false;
            it->second->OnDragLeave(CWnd::FromHandle(h));
            return true;
        }
        HWND h = nullptr;
        COleDropTarget* target = TargetOf(o, &h);
        if (!target) return false;
        // Enter and move events derive from QDropEvent, so one cast serves all three kinds. Leave
        // events do not, which is why they are dealt with above.
        auto* de = static_cast<QDropEvent*>(e);
        // The data object lives only for this event, so a target must not keep the pointer.
        COleDataObject data;
        Fill(data, de->mimeData());
        const DWORD keys = KeyState(de->buttons(), de->modifiers());
        const CPoint p = ClientPoint(o, de->position(), h);
        CWnd* wnd = CWnd::FromHandle(h);
        if (t == QEvent::Drop) {
            g_over = nullptr;
            // The drop uses the action already settled in the event, and OnDrop is not asked at
            // all when that is none.
            const DROPEFFECT effect = EffectOf(de->dropAction());
            const BOOL ok = effect != DROPEFFECT_NONE && target->OnDrop(wnd, &data, effect, p);
            lastDrop = ok ? effect : DROPEFFECT_NONE;
            if (ok) {
                de->setDropAction(ActionOf(effect));
                de->accept();
            } else {
                de->ignore();
            }
            return true;
        }
        const DROPEFFECT effect =
            t == QEvent::DragEnter ? target->OnDragEnter(wnd, &data, keys, p) : target->OnDragOver(wnd, &data, keys, p);
        g_over = h;
        const Qt::DropAction action = ActionOf(effect);
        if (action == Qt::IgnoreAction) {
            de->ignore();
        } else {
            de->setDropAction(action);
            de->accept();
        }
        return true;
    }
};

TargetFilter* Filter()
{
    static TargetFilter* f = nullptr;
    // Before the application object exists this returns null, and a later call tries again. Once
    // made, the same filter serves all targets.
    if (!f && qApp) {
        f = new TargetFilter(qApp);
        qApp->installEventFilter(f);
    }
    return f;
}

}  // namespace
}  // namespace mfcui

using namespace mfcui;

void COleDataObject::SetText(const std::u16string& text)
{
    m_text = text;
    m_hasText = true;
}

void COleDataObject::Release()
{
    m_text.clear();
    m_hasText = false;
}

// Both text formats are reported for the one stored string, because GetGlobalData converts it to
// the ANSI code page on request.
BOOL COleDataObject::IsDataAvailable(UINT format) const
{
    return m_hasText && (format == CF_UNICODETEXT || format == CF_TEXT);
}

// Each call allocates a new block, terminating zero included, which the caller has to free. Null
// means the format is not available or the allocation failed.
HGLOBAL COleDataObject::GetGlobalData(UINT format) const
{
    if (!IsDataAvailable(format)) return nullptr;
    if (format == CF_UNICODETEXT) {
        HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, (m_text.size() + 1) * sizeof(char16_t));
        if (!g) return nullptr;
        auto* p = static_cast<char16_t*>(::GlobalLock(g));
        std::memcpy(p, m_text.c_str(), (m_text.size() + 1) * sizeof(char16_t));
        ::GlobalUnlock(g);
        return g;
    }
    const std::string ansi = win32::Utf16ToCodePage(m_text, win32::CP_ACP);
    HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, ansi.size() + 1);
    if (!g) return nullptr;
    std::memcpy(::GlobalLock(g), ansi.c_str(), ansi.size() + 1);
    ::GlobalUnlock(g);
    return g;
}

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* wnd)
{
    if (!wnd || !wnd->GetSafeHwnd()) return FALSE;
    Window* w = W(wnd->m_hWnd);
    if (!w) return FALSE;
    EnsureApp();
    // Comes after the checks, so a failed Register leaves an earlier registration in place. A
    // target serves one window at a time; registering another target for the same window replaces
    // the entry.
    Revoke();
    Filter();
    g_targets[wnd->m_hWnd] = this;
    // The toolkit sends drag events only to widgets that accept drops.
    if (w->host) w->host->setAcceptDrops(true);
    m_pWnd = wnd;
    return TRUE;
}

void COleDropTarget::Revoke()
{
    for (auto it = g_targets.begin(); it != g_targets.end();) {
        if (it->second == this) {
            // Forgetting the window here keeps a later leave event from being matched to a target
            // registered for it afterwards.
            if (g_over == it->first) g_over = nullptr;
            it = g_targets.erase(it);
        } else {
            ++it;
        }
    }
    m_pWnd = nullptr;
}

// The defaults refuse everything: the filter ignores the event on DROPEFFECT_NONE. A derived
// target overrides what it wants to accept.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }

// Plays enter, move and drop through the same filter a real drag uses, stopping with
// DROPEFFECT_NONE as soon as a step is refused.
DROPEFFECT AfxDropTextForTest(HWND h, const CString& text, POINT clientPoint, DWORD keyState)
{
    Window* w = W(h);
    if (!w || !w->host) return DROPEFFECT_NONE;
    TargetFilter* f = Filter();
    // Widgets are found in host coordinates, so the client origin is added: client point (5, 5)
    // with origin (2, 20) becomes (7, 25).
    QPoint hostPoint = QPoint(clientPoint.x, clientPoint.y) + ClientOrigin(w);
    QWidget* target = w->host->childAt(hostPoint);
    if (!target) target = w->host;
    QPoint local = target->mapFrom(w->host, hostPoint);
    auto mime = std::make_unique<QMimeData>();
    mime->setText(QStr(text.str()));
    Qt::KeyboardModifiers mods;
    if (keyState & MK_CONTROL) mods |= Qt::ControlModifier;
    if (keyState & MK_SHIFT) mods |= Qt::ShiftModifier;
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(local, offered, mime.get(), Qt::LeftButton, mods);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return DROPEFFECT_NONE;
    QDragMoveEvent move(local, offered, mime.get(), Qt::LeftButton, mods);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return DROPEFFECT_NONE;
    QDropEvent drop(QPointF(local), offered, mime.get(), Qt::LeftButton, mods);
    // The filter reads the effect of the drop from the event, so the action chosen during the move
    // has to be carried over.
    drop.setDropAction(move.dropAction());
    // Reset first, so that an earlier drop's result cannot be returned for this one.
    f->lastDrop = DROPEFFECT_NONE;
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? f->lastDrop : DROPEFFECT_NONE;
}

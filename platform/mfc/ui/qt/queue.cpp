// Message queues, sending and posting across threads, the toolkit's input turned into messages,
// timers, key and mouse state, and the default window procedure.
#include "platform/mfc/ui/qt/core.h"

#include "platform/mfc/ui/qt/paint_bridge.h"
#include "platform/mfc/ui/wnd.h"
#include "platform/win32/kernel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace mfcui {

// Carries window messages between threads and the toolkit. Input, timers and posts become MSG
// records in a queue per thread, with g_main serving the interface thread; GetMessage and
// PeekMessage take them out and DispatchMessage hands them to the window's procedure. Sends from
// other threads wait in a separate list that the interface thread runs before it looks at posted
// messages. A filter on the application holds back each native input event, and
// RedeliverNativeInput gives it to its widget once the matching message has been handled. Scroll
// bars and simulated input feed the same path.
struct SentCall
{
    std::function<LRESULT()> fn;
    std::mutex m;
    std::condition_variable cv;
    bool done = false, abandoned = false;
    LRESULT result = 0;
};

// m guards every other member and cv is signalled after a change. quit is a flag and not a queued
// message, so that it can come after everything already posted.
struct Queue
{
    std::mutex m;
    std::condition_variable cv;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentCall>> sent;
    bool quit = false;
    int quitCode = 0;
};

namespace {

Queue g_main;
std::mutex g_queuesLock;
// Held by pointer so that a Queue stays where it is when the map grows; callers use it after
// g_queuesLock is released.
std::unordered_map<DWORD, std::unique_ptr<Queue>> g_workerQueues;
// True while a wake-up is on its way to the interface thread, so a burst of posts costs one
// toolkit event.
std::atomic<bool> g_wakePending{false};
// Atomic because threads waiting in CallOnUiThread read it while the interface thread shuts down.
std::atomic<bool> g_mainClosed{false};
QObject* g_dispatcher = nullptr;
int g_waitDepth = 0;  // >0 while one of our message loops waits inside the toolkit

// The message last taken by this thread; GetMessageTime and GetMessagePos answer from it.
thread_local MSG t_lastMsg;
thread_local int t_inSend = 0;

// native input events behind queued messages
struct NativeInput
{
    // Equals lPrivate of the messages made from the event; numbering starts at 1, as 0 in a
    // message means no native event.
    DWORD id;
    // Turns null by itself when the widget dies before its message is dispatched.
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};
std::deque<NativeInput> g_native;
DWORD g_nextNative = 1;
// Which message the window procedure is working on now, so that a default handler can find the
// native event behind it.
struct Dispatching
{
    DWORD native = 0;
    HWND hwnd = nullptr;
};
Dispatching g_dispatching;
bool g_redelivering = false;  // the toolkit gets back an event a message stood for

// A message loop run from inside a redelivered event (a button's click opening an in-place edit)
// takes new input: the redelivery's pass through the input filter ends there and comes back
// when that loop's turn is over.
struct NewInputScope
{
    bool saved = g_redelivering;
    NewInputScope() { g_redelivering = false; }
    ~NewInputScope() { g_redelivering = saved; }
    NewInputScope(const NewInputScope&) = delete;
    NewInputScope& operator=(const NewInputScope&) = delete;
};

// timers
struct TimerRec
{
    QTimer* timer;
    TIMERPROC proc;
};
std::map<std::pair<HWND, UINT_PTR>, TimerRec> g_timers;
// Timers whose WM_TIMER is still queued. TakeMessage clears the entry when the message is removed.
std::set<std::pair<HWND, UINT_PTR>> g_timerPending;
UINT_PTR g_nextTimerId = 0x7F00;

// key and button state
std::set<int> g_keysDown;
// Position asked for by SetCursorPos when the pointer would not move there; g_cursorAfterWarp
// holds where the pointer really was at that time.
std::optional<QPoint> g_virtualCursor;
QPoint g_cursorAfterWarp;

std::mutex g_regLock;
std::map<std::u16string, UINT> g_registered;
UINT g_nextRegistered = 0xC000;

// With create set, a worker's queue comes into being on first use, even when another thread asks
// for it. Without it an unknown thread gives null.
Queue* QueueOf(DWORD threadId, bool create)
{
    if (IsUiThread() && threadId == GetUiThreadId()) return &g_main;
    if (threadId == GetUiThreadId()) return &g_main;
    std::lock_guard lk(g_queuesLock);
    auto it = g_workerQueues.find(threadId);
    if (it != g_workerQueues.end()) return it->second.get();
    if (!create) return nullptr;
    auto& q = g_workerQueues[threadId];
    q = std::make_unique<Queue>();
    return q.get();
}

Queue* MyQueue() { return IsUiThread() ? &g_main : QueueOf(win32::GetCurrentThreadId(), true); }

}  // namespace

void RunSentCalls();
void DispatchPostedOutsideLoops();

class Dispatcher : public QObject
{
public:
    using QObject::QObject;
};

// Callable from any thread. The queued call runs inside the toolkit's event processing, which also
// ends a wait in ProcessToolkitEvents.
void WakeMain()
{
    if (g_wakePending.exchange(true)) return;
    if (!g_dispatcher) return;
    QMetaObject::invokeMethod(
        g_dispatcher,
        [] {
            // Cleared before the work starts, so a post that arrives meanwhile schedules another
            // wake-up and is not lost.
            g_wakePending = false;
            RunSentCalls();
            // A depth above 0 means one of our loops is waiting and will take the posted messages
            // itself; dispatching here too would bypass its filters.
            if (g_waitDepth == 0) DispatchPostedOutsideLoops();
        },
        Qt::QueuedConnection);
}

void InitQueues()
{
    if (!g_dispatcher) g_dispatcher = new Dispatcher(qApp);
}

// Each call is taken off under the queue's lock but run without it, so the function may send, post
// or pump messages itself.
void RunSentCalls()
{
    for (;;) {
        std::shared_ptr<SentCall> c;
        {
            std::lock_guard lk(g_main.m);
            if (g_main.sent.empty()) return;
            c = g_main.sent.front();
            g_main.sent.pop_front();
        }
        {
            std::lock_guard lk(c->m);
            // The sender has given up, so its call is dropped without running.
            if (c->abandoned) continue;
        }
        LRESULT r = 0;
        ++t_inSend;
        // An exception must not pass into the message loop or the toolkit. It is reported here and
        // the waiting sender gets 0.
        try {
            r = c->fn();
        } catch (const CException& e) {
            e.ReportError();
        } catch (const std::exception& e) {
            CException::Report(CString(e.what()), MB_ICONERROR);
        }
        --t_inSend;
        {
            std::lock_guard lk(c->m);
            c->result = r;
            // Set under the call's own lock, together with the result, so that a woken sender sees
            // both.
            c->done = true;
        }
        c->cv.notify_all();
    }
}

// Runs fn on the user-interface thread and waits for it (time-out in ms; INFINITE waits until the
// interface thread has run it or has ended). False when it did not run in time.
bool CallOnUiThread(std::function<LRESULT()> fn, DWORD timeoutMs, LRESULT* result)
{
    // Run in place: queueing to itself would wait for ever.
    if (IsUiThread()) {
        LRESULT r = fn();
        if (result) *result = r;
        return true;
    }
    if (g_mainClosed || !g_dispatcher) return false;
    // Shared with the queue, since a timed-out caller leaves while the interface thread may still
    // hold the call. For the same reason fn should capture by value when the time-out is finite.
    auto c = std::make_shared<SentCall>();
    c->fn = std::move(fn);
    {
        std::lock_guard lk(g_main.m);
        g_main.sent.push_back(c);
    }
    g_main.cv.notify_all();
    // The wake-up is needed as well as the notification, because the interface thread waits inside
    // the toolkit and not on cv.
    WakeMain();
    std::unique_lock lk(c->m);
    // Closing the main queue also ends the wait, so no thread hangs on an interface that has
    // stopped.
    auto ready = [&] { return c->done || g_mainClosed.load(); };
    // Waits in slices of 200 ms, so a closed queue is noticed even if no notification reaches this
    // call.
    if (timeoutMs == INFINITE) {
        while (!ready()) c->cv.wait_for(lk, std::chrono::milliseconds(200));
    } else {
        c->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready);
    }
    if (!c->done) {
        // Keeps a call that has not started from running later. One already running carries on and
        // its result is discarded.
        c->abandoned = true;
        return false;
    }
    if (result) *result = c->result;
    return true;
}

void CloseMainQueue()
{
    // Set before the lock is taken, so that senders see the closing while the list is being
    // emptied. Each waiting call is marked abandoned and its thread woken.
    g_mainClosed = true;
    std::lock_guard lk(g_main.m);
    for (auto& c : g_main.sent) {
        std::lock_guard l2(c->m);
        c->abandoned = true;
        c->cv.notify_all();
    }
    g_main.sent.clear();
}

void ReopenMainQueue() { g_mainClosed = false; }

static void PushPosted(Queue* q, const MSG& m)
{
    {
        std::lock_guard lk(q->m);
        q->posted.push_back(m);
    }
    // Notified for workers, which wait on cv; the interface thread needs WakeMain.
    q->cv.notify_all();
    if (q == &g_main) WakeMain();
}

// A window filter also lets through messages for its children. A range of 0 to 0 means every
// message.
static bool Matches(const MSG& m, HWND h, UINT lo, UINT hi)
{
    if (h && m.hwnd != h && !IsChild(h, m.hwnd)) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// Finds the first posted message that fits, in order of posting, and copies or removes it. It
// locks q->m itself, so the caller must not hold that mutex.
static bool TakeMessage(Queue* q, MSG* out, HWND h, UINT lo, UINT hi, bool remove)
{
    std::lock_guard lk(q->m);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (!Matches(*it, h, lo, hi)) continue;
        *out = *it;
        if (remove) {
            q->posted.erase(it);
            // From here the timer may queue its next WM_TIMER.
            if (out->message == WM_TIMER) g_timerPending.erase({out->hwnd, out->wParam});
        }
        return true;
    }
    // Reached only when no posted message fits, so WM_QUIT comes after them. The flag falls only
    // on removal; a peek without removal sees the quit again.
    if (q->quit && (lo == 0 || (WM_QUIT >= lo && WM_QUIT <= hi))) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q->quitCode);
        if (remove) q->quit = false;
        return true;
    }
    return false;
}

static void Stamp(MSG* m)
{
    m->time = win32::GetTickCount();
    // A position of 0,0 counts as not filled in. Only the interface thread may ask the toolkit for
    // the pointer.
    if (!m->pt.x && !m->pt.y && IsUiThread()) {
        QPoint p = QCursor::pos();
        m->pt = POINT{p.x(), p.y()};
    }
}

// Lets the toolkit work once, turning its input into queued messages. With wait set it sleeps
// until something happens, which includes WakeMain's queued call.
void ProcessToolkitEvents(bool wait)
{
    // This may run inside a redelivered event, and the input arriving now is new, so the filter
    // has to work again.
    NewInputScope fresh;
    ++g_waitDepth;
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    // the program's loop is ours, not the toolkit's: widgets given up with deleteLater (menu
    // bars replaced, menus refilled) go here, as the toolkit's own loop would delete them
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    --g_waitDepth;
}

void DispatchPostedOutsideLoops()
{
    // nobody runs a message loop of ours (a toolkit dialog is open, or the toolkit's own loop
    // runs): hand the waiting messages out the way a loop would
    MSG m;
    int guard = 0;
    // The limit of 1000 returns control to the toolkit even if a handler keeps posting to itself.
    while (guard++ < 1000 && TakeMessage(&g_main, &m, nullptr, 0, 0, true)) {
        if (m.message == WM_QUIT) {
            std::lock_guard lk(g_main.m);
            // The quit is put back for the program's own loop, which is further up the stack and
            // has to end on it.
            g_main.quit = true;
            g_main.quitCode = static_cast<int>(m.wParam);
            break;
        }
        t_lastMsg = m;
        if (!AfxPreTranslateMessageHook(&m)) {
            ::TranslateMessage(&m);
            ::DispatchMessage(&m);
        }
    }
}

// ---- input from the toolkit ------------------------------------------------------------------

static int VkFromQt(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Period: return 0xBE;
    default: return 0;
    }
}

// The reverse of VkFromQt, found by trying candidates through it. Where two toolkit keys share a
// code the list settles the choice: VK_RETURN gives Key_Return and VK_TAB gives Key_Tab. Returns 0
// for a code it does not know.
int QtKeyFromVk(int vk)
{
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    for (int k : {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt,
                  Qt::Key_Escape, Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home,
                  Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Insert, Qt::Key_Delete,
                  Qt::Key_Pause, Qt::Key_CapsLock, Qt::Key_Menu})
        if (VkFromQt(k) == vk) return k;
    return 0;
}

static UINT MouseKeyFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m)
{
    UINT f = 0;
    if (b & Qt::LeftButton) f |= MK_LBUTTON;
    if (b & Qt::RightButton) f |= MK_RBUTTON;
    if (b & Qt::MiddleButton) f |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) f |= MK_SHIFT;
    if (m & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

extern HWND g_cursorTarget;

// Stores a copy, because the toolkit's event ends with the filter call while its message waits in
// the queue. Beyond 256 entries the oldest goes, and a message that still refers to it can no
// longer be redelivered.
static DWORD KeepNative(QObject* receiver, QEvent* e)
{
    NativeInput n;
    n.id = g_nextNative++;
    n.receiver = receiver;
    n.event.reset(e->clone());
    g_native.push_back(std::move(n));
    while (g_native.size() > 256) g_native.pop_front();
    return g_native.back().id;
}

// Gives the widget the event behind the message being dispatched, at most once per dispatch.
// Returns false when there is none, when it belongs to another window, or when a later message is
// due to deliver it.
bool RedeliverNativeInput(Window* w, UINT msg)
{
    if (!g_dispatching.native || g_dispatching.hwnd != w->h) return false;
    DWORD id = g_dispatching.native;
    for (auto& n : g_native) {
        if (n.id != id || !n.event) continue;
        QEvent::Type t = n.event->type();
        bool keyMsg = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYUP;
        bool charMsg = msg == WM_CHAR || msg == WM_SYSCHAR;
        // A key event answers key and character messages only, not some other message sent while
        // the key is being handled.
        if ((t == QEvent::KeyPress || t == QEvent::KeyRelease) && !keyMsg && !charMsg) return false;
        if (t == QEvent::KeyPress && keyMsg) {
            // a key that types text reaches the widget with its character message
            auto* ke = static_cast<QKeyEvent*>(n.event.get());
            QString text = ke->text();
            // For a plain "a", WM_KEYDOWN returns here and keeps the event; the WM_CHAR made by
            // TranslateMessage carries the same id and delivers it. With Ctrl or Alt this test
            // does not hold the key back.
            if (!text.isEmpty() && text[0].isPrint() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return false;
            // Backspace, Tab, Return, Enter and Escape also carry text below 32 but go to the
            // widget with their WM_KEYDOWN.
            if (!text.isEmpty() && text[0].unicode() < 32 && ke->key() != Qt::Key_Backspace && ke->key() != Qt::Key_Tab &&
                ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter && ke->key() != Qt::Key_Escape)
                return false;  // control characters (Ctrl+C and the like) come as WM_CHAR
        }
        // Cleared first, so that a nested call for the same message does not deliver twice.
        g_dispatching.native = 0;
        if (!n.receiver) return false;
        // Moved out of the queue entry: the widget may run a message loop that adds or drops
        // entries while the event is still in use.
        std::unique_ptr<QEvent> ev = std::move(n.event);
        bool saved = g_redelivering;
        // Makes the filter let the event through instead of queueing it as a message again.
        g_redelivering = true;
        QCoreApplication::sendEvent(n.receiver, ev.get());
        g_redelivering = saved;
        return true;
    }
    return false;
}

// Looks at the topmost window, since disabling a modal dialog's owner blocks all the windows
// inside it.
static bool RootDisabled(const Window* w)
{
    while (w->parent) w = w->parent;
    return (w->style & WS_DISABLED) != 0;
}

// Climbs from the widget under the pointer to the host, so a child of the menu bar or of a scroll
// bar counts as well.
static bool IsFrameStrip(const Window* w, const QWidget* wid)
{
    for (const QWidget* p = wid; p && p != w->host; p = p->parentWidget()) {
        if (p == w->menuBar) return true;
        if (p == w->sb[SB_VERT].bar || p == w->sb[SB_HORZ].bar) return true;
    }
    return false;
}

class InputFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override;
};

static void TrackKeys(QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto* ke = static_cast<QKeyEvent*>(e);
        int vk = VkFromQt(ke->key());
        if (vk) {
            if (e->type() == QEvent::KeyPress) g_keysDown.insert(vk);
            else if (!ke->isAutoRepeat()) g_keysDown.erase(vk);
        }
    }
}

// Sees each event before its widget does. Returning true holds the event back, with a copy kept
// for redelivery; returning false leaves it to the toolkit.
bool InputFilter::eventFilter(QObject* o, QEvent* e)
{
    QEvent::Type t = e->type();
    if (t == QEvent::KeyPress || t == QEvent::KeyRelease) TrackKeys(e);
    if (g_redelivering) return false;
    bool key = t == QEvent::KeyPress || t == QEvent::KeyRelease;
    bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
                 t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove;
    bool wheel = t == QEvent::Wheel;
    if (!key && !mouse && !wheel) return false;
    if (!o->isWidgetType()) return false;
    auto* wid = static_cast<QWidget*>(o);
    Window* w = WindowOfWidget(wid);
    if (!w || w->destroying || !w->host) return false;
    // A widget in a top-level window of its own, such as a popup, is not handled as part of this
    // window.
    if (wid->window() != w->host->window()) return false;
    if (RootDisabled(w)) return true;  // the owner of a modal dialog takes no input

    MSG m;
    m.hwnd = w->h;
    if (key) {
        auto* ke = static_cast<QKeyEvent*>(e);
        int vk = VkFromQt(ke->key());
        // A key without a virtual code still goes on when it types text, with wParam 0, so that
        // its character message can follow.
        if (!vk && ke->text().isEmpty()) return false;
        bool alt = ke->modifiers() & Qt::AltModifier;
        bool down = t == QEvent::KeyPress;
        m.message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        // The Alt key itself is a system key whether or not the modifiers already, or still,
        // include it.
        if (vk == VK_MENU) m.message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
        m.wParam = static_cast<WPARAM>(vk);
        // Laid out as the platform does: repeat count 1, scan code from bit 16, then Alt, previous
        // state and release. Scan code 0x1E gives 0x001E0001 on the first press and 0xC01E0001 on
        // release.
        DWORD lp = 1 | ((ke->nativeScanCode() & 0xFF) << 16);
        if (alt) lp |= 1u << 29;
        if (ke->isAutoRepeat() || !down) lp |= 1u << 30;
        if (!down) lp |= 1u << 31;
        m.lParam = static_cast<LPARAM>(lp);
    } else {
        auto* me = static_cast<QSinglePointEvent*>(e);
        QPoint global = me->globalPosition().toPoint();
        if (!wheel) {
            const POINT held = ClampToCursorClip(POINT{global.x(), global.y()});
            global = QPoint(held.x, held.y);
        }
        Window* captured = W(GetCapture());
        // Captured mouse input goes to the capturing window wherever the pointer is, and skips the
        // frame strip and non-client tests below.
        if (captured) w = captured;
        m.hwnd = w->h;
        // the menu bar and the scroll bars lie outside the client area and take their clicks
        // themselves, as the platform's default handling of the frame does
        if (!captured && IsFrameStrip(w, wid)) return false;
        if (!captured && !wheel && w->ncCalc) {
            // over a strip the window keeps outside its client area: the non-client messages
            HWND h = w->h;
            int hit = NcHitTest(w, w->host->mapFromGlobal(global));
            // The hit test may run the program's own code, which can destroy the window; w must
            // not be touched after that.
            if (!W(h)) return true;
            if (hit != HTCLIENT) {
                auto* mev = static_cast<QMouseEvent*>(e);
                bool right = mev->button() == Qt::RightButton;
                if (t == QEvent::MouseMove) m.message = WM_NCMOUSEMOVE;
                else if (mev->button() != Qt::LeftButton && !right) return true;
                else if (t == QEvent::MouseButtonPress) m.message = right ? WM_NCRBUTTONDOWN : WM_NCLBUTTONDOWN;
                else if (t == QEvent::MouseButtonRelease) m.message = right ? WM_NCRBUTTONUP : WM_NCLBUTTONUP;
                else m.message = right ? WM_NCRBUTTONDBLCLK : WM_NCLBUTTONDBLCLK;
                m.wParam = static_cast<WPARAM>(hit);
                m.lParam = MAKELPARAM(static_cast<WORD>(global.x()), static_cast<WORD>(global.y()));
                m.pt = POINT{global.x(), global.y()};
                // No native event is kept, so the widget never sees a click on a non-client strip.
                m.lPrivate = 0;
                Stamp(&m);
                PushPosted(&g_main, m);
                return true;
            }
        }
        POINT cp{global.x(), global.y()};
        ::ScreenToClient(w->h, &cp);
        if (wheel) {
            auto* we = static_cast<QWheelEvent*>(e);
            int delta = we->angleDelta().y();
            m.message = WM_MOUSEWHEEL;
            m.wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyFlags(we->buttons(), we->modifiers())), static_cast<WORD>(delta));
            // Wheel messages carry screen coordinates, the other client-area mouse messages client
            // coordinates.
            m.lParam = MAKELPARAM(static_cast<WORD>(global.x()), static_cast<WORD>(global.y()));
        } else {
            auto* mev = static_cast<QMouseEvent*>(e);
            Qt::MouseButton b = mev->button();
            int base = 0;
            if (t == QEvent::MouseMove) m.message = WM_MOUSEMOVE;
            else {
                // The platform numbers each button's messages in a row: down, up, double click.
                // WM_RBUTTONDOWN + 1 is WM_RBUTTONUP and + 2 is WM_RBUTTONDBLCLK.
                base = b == Qt::RightButton ? WM_RBUTTONDOWN : b == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
                if (t == QEvent::MouseButtonPress) m.message = static_cast<UINT>(base);
                else if (t == QEvent::MouseButtonRelease) m.message = static_cast<UINT>(base + 1);
                else m.message = (w->cls->wc.style & CS_DBLCLKS) || w->control ? static_cast<UINT>(base + 2) : static_cast<UINT>(base);
            }
            m.wParam = MouseKeyFlags(mev->buttons(), mev->modifiers());
            m.lParam = MAKELPARAM(static_cast<WORD>(cp.x), static_cast<WORD>(cp.y));
            if (t == QEvent::MouseMove) {
                // the cursor shape is asked for as the mouse moves
                HWND prev = g_cursorTarget;
                // Names the window that a SetCursor call made during the message applies to; put
                // back afterwards because these sends can nest.
                g_cursorTarget = w->h;
                ::SendMessage(w->h, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
                g_cursorTarget = prev;
                // The handler may have destroyed the window. The event is then swallowed, as there
                // is nobody left to post to.
                if (!W(m.hwnd)) return true;
            } else if (t == QEvent::MouseButtonPress) {
                ::SendMessage(w->h, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->h), MAKELPARAM(HTCLIENT, m.message));
                if (!W(m.hwnd)) return true;
            }
        }
        m.pt = POINT{global.x(), global.y()};
    }
    // The receiver is the widget the toolkit chose, even when capture sends the message to another
    // window.
    m.lPrivate = KeepNative(o, e);
    Stamp(&m);
    PushPosted(&g_main, m);
    return true;
}

void InstallInputFilter()
{
    // Installed once for the application, since a second filter would queue every input twice.
    static InputFilter* f = nullptr;
    if (!f) {
        f = new InputFilter(qApp);
        qApp->installEventFilter(f);
    }
}

// ---- timers ----------------------------------------------------------------------------------

void KillTimersOf(HWND h)
{
    for (auto it = g_timers.begin(); it != g_timers.end();) {
        if (it->first.first == h) {
            it->second.timer->stop();
            // Deleted later and not at once, as this can run from inside the timer's own signal.
            it->second.timer->deleteLater();
            it = g_timers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace mfcui

using namespace mfcui;

// The framework's thread object supplies the pre-translation step of the loops; until then none.
namespace mfcui {
BOOL (*g_preTranslate)(MSG*) = nullptr;
}
BOOL AfxPreTranslateMessageHook(MSG* msg) { return g_preTranslate ? g_preTranslate(msg) : FALSE; }

// Timers live on the interface thread. Another thread's call is carried over there and returns 0
// if it gets no answer within 5 seconds.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    EnsureApp();
    if (!IsUiThread()) {
        LRESULT r = 0;
        CallOnUiThread([=] { return static_cast<LRESULT>(::SetTimer(hwnd, id, elapseMs, proc)); }, 5000, &r);
        return static_cast<UINT_PTR>(r);
    }
    if (hwnd && !W(hwnd)) return 0;
    // A timer without a window gets a fresh id and the one passed in is ignored; the caller needs
    // the return value to kill it.
    if (!hwnd) id = g_nextTimerId++;
    auto key = std::make_pair(hwnd, id);
    auto it = g_timers.find(key);
    QTimer* t;
    // The same window and id restart the existing timer with the new interval and procedure, so
    // there are never two under one key.
    if (it != g_timers.end()) {
        t = it->second.timer;
        it->second.proc = proc;
    } else {
        t = new QTimer(g_dispatcher);
        g_timers[key] = TimerRec{t, proc};
        QObject::connect(t, &QTimer::timeout, [key] {
            // Looked up again at each tick: the timer may have been killed, or its procedure
            // replaced, since the connection was made.
            auto it2 = g_timers.find(key);
            if (it2 == g_timers.end()) return;
            if (g_timerPending.count(key)) return;  // one WM_TIMER at a time, as the platform does
            g_timerPending.insert(key);
            MSG m;
            m.hwnd = key.first;
            m.message = WM_TIMER;
            m.wParam = key.second;
            // DispatchMessage calls this procedure directly when it is not null; otherwise the
            // window gets WM_TIMER.
            m.lParam = reinterpret_cast<LPARAM>(it2->second.proc);
            Stamp(&m);
            PushPosted(&g_main, m);
        });
    }
    // At least 1 ms, because a toolkit timer of 0 fires on every pass of the event loop.
    t->start(static_cast<int>(std::max<UINT>(elapseMs, 1)));
    // 0 would read as failure, so a window's timer with id 0 reports 1 while it stays stored under
    // 0.
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    if (!IsUiThread()) {
        LRESULT r = 0;
        CallOnUiThread([=] { return static_cast<LRESULT>(::KillTimer(hwnd, id)); }, 5000, &r);
        return static_cast<BOOL>(r);
    }
    auto it = g_timers.find({hwnd, id});
    if (it == g_timers.end()) return FALSE;
    it->second.timer->stop();
    it->second.timer->deleteLater();
    g_timers.erase(it);
    // Both the pending mark and the queued message go: a mark left behind would keep a new timer
    // with this id from ever posting, and a message left behind would arrive after the kill.
    g_timerPending.erase({hwnd, id});
    std::lock_guard lk(g_main.m);
    for (auto q = g_main.posted.begin(); q != g_main.posted.end();)
        q = (q->message == WM_TIMER && q->hwnd == hwnd && q->wParam == id) ? g_main.posted.erase(q) : q + 1;
    return TRUE;
}

// ---- sending and posting ---------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsUiThread()) {
        LRESULT r = 0;
        CallOnUiThread([=] { return ::SendMessage(hwnd, msg, wParam, lParam); }, INFINITE, &r);
        return r;
    }
    Window* w = W(hwnd);
    if (!w) return 0;
    return CallProc(w, msg, wParam, lParam);
}

// The time-out applies only when another thread calls; on the interface thread the procedure runs
// to its end.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                           DWORD_PTR* result)
{
    if (IsUiThread()) {
        LRESULT r = ::SendMessage(hwnd, msg, wParam, lParam);
        if (result) *result = static_cast<DWORD_PTR>(r);
        // The window may be gone after the call, so a non-zero result also counts as success.
        return W(hwnd) || r ? 1 : 0;
    }
    if (!IsWindow(hwnd)) return 0;
    LRESULT r = 0;
    if (!CallOnUiThread([=] { return ::SendMessage(hwnd, msg, wParam, lParam); }, timeoutMs, &r)) return 0;
    if (result) *result = static_cast<DWORD_PTR>(r);
    return 1;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    if (!g_dispatcher) return FALSE;
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = win32::GetTickCount();
    // Windows belong to the interface thread, so their messages go to its queue. Without a window
    // the message goes to the calling thread's own queue.
    PushPosted(hwnd ? &g_main : MyQueue(), m);
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Creates the queue if need be, so a message posted before the thread first asks for one is
    // kept for it.
    Queue* q = QueueOf(threadId, true);
    if (!q) return FALSE;
    MSG m;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = win32::GetTickCount();
    PushPosted(q, m);
    return TRUE;
}

// Only sets the calling thread's quit flag. Messages already posted still come out first, as
// TakeMessage checks the flag last.
void PostQuitMessage(int code)
{
    Queue* q = MyQueue();
    {
        std::lock_guard lk(q->m);
        q->quit = true;
        q->quitCode = code;
    }
    q->cv.notify_all();
    if (q == &g_main) WakeMain();
}

static QueueMessageFilter g_queueFilter;

// Hands back the previous filter, so a caller can put it back when its own is done.
QueueMessageFilter AfxSetQueueMessageFilter(QueueMessageFilter filter)
{
    QueueMessageFilter old = std::move(g_queueFilter);
    g_queueFilter = std::move(filter);
    return old;
}

// True when the filter swallowed the message.
static bool FilterTaken(MSG& m)
{
    // a copy: the filter may replace itself while it runs
    if (g_queueFilter && IsUiThread()) {
        QueueMessageFilter f = g_queueFilter;
        // The filter may change the message, so WM_QUIT is tested afterwards; a quit always
        // reaches the loop.
        return f(m) && m.message != WM_QUIT;
    }
    return false;
}

// Keys typed ahead while the thread was busy go where the focus is when they are taken, as the
// platform's own keyboard input does: a Tab taken first sends the keys behind it to the next
// control of the same window.
static void FollowFocus(MSG* m)
{
    if (!m->lPrivate || !IsUiThread()) return;
    if (m->message != WM_KEYDOWN && m->message != WM_KEYUP && m->message != WM_SYSKEYDOWN && m->message != WM_SYSKEYUP)
        return;
    // The focus as it is now, which may differ from when the key was pressed and queued.
    QWidget* now = QApplication::focusWidget();
    if (!now) return;
    for (auto& n : g_native) {
        if (n.id != m->lPrivate) continue;
        auto* was = qobject_cast<QWidget*>(n.receiver.data());
        if (!was || was == now) return;
        // into another window only from one that takes no input now (a modal dialog's owner)
        Window* from = WindowOfWidget(was);
        // A key stays with its own window even if the focus has moved to another one, unless the
        // old window's root is disabled.
        if (was->window() != now->window() && !(from && RootDisabled(from))) return;
        Window* w = WindowOfWidget(now);
        if (!w || w->destroying || !w->host) return;
        // Receiver and message change together: RedeliverNativeInput sends to the receiver, while
        // the procedure called is that of m->hwnd.
        n.receiver = now;
        m->hwnd = w->h;
        return;
    }
}

// Returns FALSE for WM_QUIT, which ends the usual loop. The interface thread pumps the toolkit
// between looks at the queue; workers have no toolkit events and sleep on cv.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi)
{
    if (IsUiThread()) {
        for (;;) {
            // Before each look at the queue, so that threads blocked in SendMessage go ahead of
            // posted messages.
            RunSentCalls();
            if (TakeMessage(&g_main, msg, hwnd, lo, hi, true)) {
                FollowFocus(msg);
                t_lastMsg = *msg;
                if (!FilterTaken(*msg)) break;
                continue;
            }
            ProcessToolkitEvents(true);
        }
        return msg->message == WM_QUIT ? FALSE : TRUE;
    } else {
        Queue* q = MyQueue();
        std::unique_lock lk(q->m);
        for (;;) {
            // Released because TakeMessage locks the same mutex, which is not recursive.
            lk.unlock();
            if (TakeMessage(q, msg, hwnd, lo, hi, true)) break;
            lk.lock();
            // A post that falls between the failed take and this wait gives a notification nobody
            // hears; the limit of 500 ms makes the loop look again.
            q->cv.wait_for(lk, std::chrono::milliseconds(500));
        }
    }
    t_lastMsg = *msg;
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Does not wait. The interface thread lets the toolkit work only when nothing suitable is queued,
// so queued messages go before new input.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT flags)
{
    Queue* q = MyQueue();
    if (q == &g_main) {
        RunSentCalls();
        if (!TakeMessage(q, msg, hwnd, lo, hi, false)) ProcessToolkitEvents(false);
    }
    for (;;) {
        if (!TakeMessage(q, msg, hwnd, lo, hi, (flags & PM_REMOVE) != 0)) return FALSE;
        // A look without removal returns the message untouched: no focus change, no filter, and
        // GetMessageTime keeps its old answer.
        if (!(flags & PM_REMOVE)) return TRUE;
        if (q == &g_main) FollowFocus(msg);
        t_lastMsg = *msg;
        if (!FilterTaken(*msg)) return TRUE;
    }
}

// Can return with nothing queued, on a worker after 500 ms at the latest, so callers have to check
// the queue again.
BOOL WaitMessage()
{
    if (IsUiThread()) {
        RunSentCalls();
        MSG m;
        if (!TakeMessage(&g_main, &m, nullptr, 0, 0, false)) ProcessToolkitEvents(true);
        return TRUE;
    }
    Queue* q = MyQueue();
    std::unique_lock lk(q->m);
    q->cv.wait_for(lk, std::chrono::milliseconds(500), [&] { return !q->posted.empty() || q->quit; });
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    // Only key-down messages with a native event behind them can yield characters; a key message
    // the program posted itself has lPrivate 0.
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) || !msg->lPrivate) return FALSE;
    for (auto& n : g_native) {
        if (n.id != msg->lPrivate || !n.event || n.event->type() != QEvent::KeyPress) continue;
        QString text = static_cast<QKeyEvent*>(n.event.get())->text();
        if (text.isEmpty()) return FALSE;
        for (QChar ch : text) {
            // The copy keeps window and lPrivate, through which the character message later finds
            // the native key event.
            MSG c = *msg;
            c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
            c.wParam = ch.unicode();
            // the character goes first, before anything else that waits
            std::lock_guard lk(g_main.m);
            g_main.posted.push_front(c);
        }
        return TRUE;
    }
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg) return 0;
    // What a handler pumps in a loop of its own is new input, even when this dispatch runs inside
    // a redelivery.
    NewInputScope fresh;
    // Tested before the window, as a timer with a procedure may have no window at all.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, win32::GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    Window* w = W(msg->hwnd);
    if (!w) return 0;
    Dispatching saved = g_dispatching;
    // Saved and put back around the call, because a handler may run a loop that dispatches other
    // messages before this one is finished.
    g_dispatching = Dispatching{msg->lPrivate, msg->hwnd};
    int savedDepth = g_waitDepth;
    // While a handler runs, no loop of ours is waiting. If the handler opens a toolkit dialog,
    // WakeMain must hand out the posted messages, which it does only at depth 0.
    g_waitDepth = 0;
    LRESULT r = CallProc(w, msg->message, msg->wParam, msg->lParam);
    g_waitDepth = savedDepth;
    g_dispatching = saved;
    return r;
}

DWORD GetMessageTime() { return t_lastMsg.time; }
DWORD GetMessagePos() { return MAKELONG(static_cast<WORD>(t_lastMsg.pt.x), static_cast<WORD>(t_lastMsg.pt.y)); }
BOOL InSendMessage() { return t_inSend > 0; }

void RunSentMessages()
{
    if (IsUiThread()) RunSentCalls();
}

// Returns without waiting, even on the interface thread, where fn runs on a later pass of the
// event loop. These calls bypass both queue lists, so a message range given to GetMessage does not
// hold them up.
BOOL PostCallToUiThread(std::function<void()> fn)
{
    if (!fn || g_mainClosed || !g_dispatcher) return FALSE;
    QMetaObject::invokeMethod(
        g_dispatcher,
        [fn = std::move(fn)] {
            // Nobody waits for this call, so an exception is reported here and goes no further
            // into the toolkit.
            try {
                fn();
            } catch (const CException& e) {
                e.ReportError();
            } catch (const std::exception& e) {
                CException::Report(CString(e.what()), MB_ICONERROR);
            }
        },
        Qt::QueuedConnection);
    return TRUE;
}

// The same name gives the same id for as long as the process runs. The first name gets 0xC000 and
// the next new one 0xC001; a null or empty name gives 0.
UINT RegisterWindowMessage(LPCTSTR name)
{
    if (!name || !*name) return 0;
    std::lock_guard lk(g_regLock);
    auto it = g_registered.find(name);
    if (it != g_registered.end()) return it->second;
    UINT id = g_nextRegistered++;
    g_registered[name] = id;
    return id;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : ::DefWindowProc(hwnd, msg, wParam, lParam);
}

namespace mfcui {
bool FillBackground(Window* w, HDC dc);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = W(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName && !IS_INTRESOURCE_UI(cs->lpszName)) w->text = cs->lpszName;
        return TRUE;
    }
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : u"";
        // A top-level window shows its text as the title. A child is repainted instead, unless it
        // is a control that does not paint itself here.
        if (!w->parent) w->host->setWindowTitle(PlainText(w->text));
        else if (w->customPaint || !w->control) InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPTSTR>(lParam);
        int max = static_cast<int>(wParam);
        if (!buf || max <= 0) return 0;
        // Room is kept for the terminator: "Hello" with wParam 4 copies "Hel" and returns 3.
        int n = std::min<int>(static_cast<int>(w->text.size()), max - 1);
        std::copy_n(w->text.data(), n, buf);
        buf[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are for the platform's own use and must be masked
        // off before comparing.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: ::SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        }
        return 0;
    case WM_ERASEBKGND: return FillBackground(w, reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // An empty paint cycle; without it the window's update region would stay invalid.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETCURSOR: {
        // The parent is asked first and may decide the cursor for its children; the window's own
        // cursor applies only when no ancestor returned non-zero.
        if (w->parent && ::SendMessage(w->parent->h, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (LOWORD(lParam) == HTCLIENT && w->cursor) {
            HWND prev = g_cursorTarget;
            g_cursorTarget = hwnd;
            ::SetCursor(w->cursor);
            g_cursorTarget = prev;
            return TRUE;
        }
        return FALSE;
    }
    // The context menu request follows from the button's release, in screen coordinates. A window
    // that handles WM_RBUTTONUP without calling this default gets none.
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        ::SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        // Passed up until some ancestor handles it, so a wheel turn over a child can scroll its
        // parent.
        if (w->parent) return ::SendMessage(w->parent->h, msg, wParam, lParam);
        return 0;
    case WM_HELP:
        if (w->parent) return ::SendMessage(w->parent->h, msg, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_F1) {
            HELPINFO hi;
            hi.iContextType = 1;
            hi.iCtrlId = static_cast<int>(w->id);
            hi.hItemHandle = hwnd;
            ::SendMessage(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
        }
        return 0;
    case WM_SETFONT:
        ApplyFont(w, reinterpret_cast<HFONT>(wParam));
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_SETICON: {
        // The old handle is read before it is overwritten, since the caller gets it back.
        HICON old = wParam ? w->iconBig : w->iconSmall;
        (wParam ? w->iconBig : w->iconSmall) = reinterpret_cast<HICON>(lParam);
        ApplyWindowIcon(w, reinterpret_cast<HICON>(lParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: return reinterpret_cast<LRESULT>(wParam ? w->iconBig : w->iconSmall);
    case WM_CANCELMODE:
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_GETMINMAXINFO: return 0;
    case WM_SETREDRAW:
        w->redrawOff = !wParam;
        // Stops the toolkit's own repainting as well, not just the paint messages.
        w->host->setUpdatesEnabled(wParam != 0);
        return 0;
    case WM_NCACTIVATE: return TRUE;
    // Only tells the client area from the rest: a client 100 wide includes x = 99 but not x = 100.
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(hwnd, &p);
        QSize cs = ClientSize(w);
        return p.x >= 0 && p.y >= 0 && p.x < cs.width() && p.y < cs.height() ? HTCLIENT : HTNOWHERE;
    }
    default: return 0;
    }
}

// ---- key and mouse state ---------------------------------------------------------------------

static bool KeyIsDown(int vk, bool physical)
{
    // The physical query asks the system for the present state; the other gives the modifiers as
    // of the last event the toolkit handled.
    Qt::KeyboardModifiers mods = physical ? QGuiApplication::queryKeyboardModifiers() : QGuiApplication::keyboardModifiers();
    Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (vk) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: return (mods & Qt::ShiftModifier) || g_keysDown.count(VK_SHIFT);
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: return (mods & Qt::ControlModifier) || g_keysDown.count(VK_CONTROL);
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return (mods & Qt::AltModifier) || g_keysDown.count(VK_MENU);
    case VK_LBUTTON: return (buttons & Qt::LeftButton) || g_keysDown.count(VK_LBUTTON);
    case VK_RBUTTON: return (buttons & Qt::RightButton) || g_keysDown.count(VK_RBUTTON);
    case VK_MBUTTON: return (buttons & Qt::MiddleButton) || g_keysDown.count(VK_MBUTTON);
    default: return g_keysDown.count(vk) > 0;
    }
}

// Reports the high bit only: 0x8000 for down and 0 for up, or when no application object exists.
SHORT GetKeyState(int vk) { return QCoreApplication::instance() && KeyIsDown(vk, false) ? static_cast<SHORT>(0x8000) : 0; }
SHORT GetAsyncKeyState(int vk) { return QCoreApplication::instance() && KeyIsDown(vk, true) ? static_cast<SHORT>(0x8000) : 0; }

// Sends a mouse event at the current pointer position, to the capturing window or else to the
// widget there. It passes the input filter like real input, so it turns into a queued message.
static void SendMouse(QEvent::Type t, Qt::MouseButton b)
{
    QPoint g;
    POINT p;
    GetCursorPos(&p);
    g = QPoint(p.x, p.y);
    QWidget* target = nullptr;
    if (Window* c = W(GetCapture())) target = c->host;
    if (!target) target = QApplication::widgetAt(g);
    // SendInput changes the tracked state first, so a press lists its own button as held and a
    // release does not, as the toolkit expects.
    Qt::MouseButtons held;
    if (KeyIsDown(VK_LBUTTON, false)) held |= Qt::LeftButton;
    if (KeyIsDown(VK_RBUTTON, false)) held |= Qt::RightButton;
    if (KeyIsDown(VK_MBUTTON, false)) held |= Qt::MiddleButton;
    if (!target) return;
    QMouseEvent ev(t, QPointF(target->mapFromGlobal(g)), QPointF(g), b, held, QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(target, &ev);
}

UINT SendInput(UINT count, const INPUT* inputs, int)
{
    EnsureApp();
    if (!IsUiThread()) return 0;
    for (UINT i = 0; i < count; ++i) {
        const INPUT& in = inputs[i];
        if (in.type == INPUT_KEYBOARD) {
            int vk = in.ki.wVk;
            bool up = in.ki.dwFlags & KEYEVENTF_KEYUP;
            // Updated before the modifiers are worked out and even if no widget has the focus, so
            // a Shift sent first shapes the letters sent after it.
            if (up) g_keysDown.erase(vk);
            else g_keysDown.insert(vk);
            int qk = QtKeyFromVk(vk);
            QWidget* f = QApplication::focusWidget();
            // Falls back on our own focus window, taking the inner widget if it is a control.
            if (!f)
                if (Window* fw = W(GetFocus())) f = fw->control && fw->control->widget ? fw->control->widget : fw->host;
            if (!f || !qk) continue;
            Qt::KeyboardModifiers mods;
            if (g_keysDown.count(VK_SHIFT)) mods |= Qt::ShiftModifier;
            if (g_keysDown.count(VK_CONTROL)) mods |= Qt::ControlModifier;
            if (g_keysDown.count(VK_MENU)) mods |= Qt::AltModifier;
            QString text;
            // Letter codes are capitals, and adding 32 gives the small letter: 65 "A" becomes 97
            // "a".
            if (vk >= 'A' && vk <= 'Z') text = QChar((mods & Qt::ShiftModifier) ? vk : vk + 32);
            else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) text = QChar(vk);
            else if (vk == VK_RETURN) text = "\r";
            else if (vk == VK_ESCAPE) text = QChar(27);
            else if (vk == VK_BACK) text = QChar(8);
            else if (vk == VK_TAB) text = "\t";
            if (mods & Qt::ControlModifier && !text.isEmpty() && text[0].isLetter())
                text = QChar(text[0].toUpper().unicode() - 'A' + 1);
            QKeyEvent ev(up ? QEvent::KeyRelease : QEvent::KeyPress, qk, mods, text);
            QCoreApplication::sendEvent(f, &ev);
        } else {
            DWORD fl = in.mi.dwFlags;
            if (fl & MOUSEEVENTF_MOVE) {
                POINT p;
                GetCursorPos(&p);
                if (fl & MOUSEEVENTF_ABSOLUTE) p = POINT{in.mi.dx, in.mi.dy};
                else p.x += in.mi.dx, p.y += in.mi.dy;
                // Moves the pointer before the buttons are handled, so an input with both a move
                // and a press clicks at the new place.
                SetCursorPos(p.x, p.y);
                SendMouse(QEvent::MouseMove, Qt::NoButton);
            }
            struct B
            {
                DWORD down, up;
                int vk;
                Qt::MouseButton b;
            };
            // Down is handled before up, so one input with both flags makes a full click.
            for (B b : {B{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, VK_LBUTTON, Qt::LeftButton},
                        B{MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, VK_RBUTTON, Qt::RightButton},
                        B{MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, VK_MBUTTON, Qt::MiddleButton}}) {
                if (fl & b.down) {
                    g_keysDown.insert(b.vk);
                    SendMouse(QEvent::MouseButtonPress, b.b);
                }
                if (fl & b.up) {
                    g_keysDown.erase(b.vk);
                    SendMouse(QEvent::MouseButtonRelease, b.b);
                }
            }
        }
    }
    return count;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme)
{
    if (!tme) return FALSE;
    Window* w = W(tme->hwndTrack);
    if (!w) return FALSE;
    // Only records the wish to be told when the pointer leaves; cancel wins if both flags are
    // given.
    if (tme->dwFlags & TME_CANCEL) w->trackLeave = false;
    else if (tme->dwFlags & TME_LEAVE) w->trackLeave = true;
    return TRUE;
}

BOOL GetCursorPos(POINT* pt)
{
    if (!pt) return FALSE;
    EnsureApp();
    QPoint p = QCursor::pos();
    // where the pointer cannot be warped, the position set last stands until the pointer moves
    if (g_virtualCursor && p == g_cursorAfterWarp) p = *g_virtualCursor;
    else g_virtualCursor.reset();
    *pt = ClampToCursorClip(POINT{p.x(), p.y()});
    return TRUE;
}

// Where the system refuses to move the pointer, the wanted position is remembered. If 50,50 is
// asked for and the pointer stays at 10,10, GetCursorPos reports 50,50 until the real pointer
// leaves 10,10.
BOOL SetCursorPos(int x, int y)
{
    EnsureApp();
    QCursor::setPos(x, y);
    QPoint now = QCursor::pos();
    if (now != QPoint(x, y)) {
        g_virtualCursor = QPoint(x, y);
        g_cursorAfterWarp = now;
    } else {
        g_virtualCursor.reset();
    }
    return TRUE;
}

// ---- scroll bars -----------------------------------------------------------------------------

namespace mfcui {

ScrollBarState* ScrollStateOf(Window* w, int bar)
{
    if (!w) return nullptr;
    if (bar == SB_CTL) return nullptr;  // the control keeps its own
    return (bar == SB_VERT || bar == SB_HORZ) ? &w->sb[bar] : nullptr;
}

void SyncScrollBar(ScrollBarState* st)
{
    if (!st || !st->bar) return;
    // Changes made here come from the program, so the bar must not report them as the user's.
    QSignalBlocker block(st->bar);
    const SCROLLINFO& si = st->si;
    int page = static_cast<int>(si.nPage);
    // The last position shows the final page: a range of 0 to 99 with a page of 10 ends at 90. A
    // page of 0 or 1 leaves the full range.
    int maxPos = std::max(si.nMin, si.nMax - std::max(page - 1, 0));
    st->bar->setRange(si.nMin, maxPos);
    st->bar->setPageStep(std::max(page, 1));
    st->bar->setSingleStep(1);
    // While the user drags, the thumb stays under the pointer; the release handler brings the bar
    // into line afterwards.
    if (!st->tracking) st->bar->setValue(si.nPos);
}

// Links a toolkit scroll bar to its state and turns its signals into scroll messages. A window's
// own bar reports to that window, a scroll bar control to its parent.
void SetupScrollBar(Window* target, QScrollBar* bar, int which, ScrollBarState* st)
{
    HWND h = target->h;
    st->bar = bar;
    // Keeps the handle and not the Window, and looks it up at each signal, since the window may be
    // gone by then.
    auto send = [h, which](UINT code, int pos) {
        Window* t = W(h);
        if (!t) return;
        UINT msg;
        HWND dest;
        LPARAM lp = 0;
        if (which == SB_CTL) {
            if (!t->parent) return;
            dest = t->parent->h;
            // The control's handle in lParam tells the parent which bar moved; for a window's own
            // bars it is 0.
            lp = reinterpret_cast<LPARAM>(h);
            msg = (t->style & 1) ? WM_VSCROLL : WM_HSCROLL;  // SBS_VERT
        } else {
            dest = h;
            msg = which == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        }
        ::SendMessage(dest, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), lp);
    };
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, st, send](int action) {
        UINT code;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        default: return;  // dragging is reported through sliderMoved
        }
        // the platform's scroll bar moves only when its owner sets the new position
        bar->setSliderPosition(st->si.nPos);
        send(code, 0);
        send(SB_ENDSCROLL, 0);
        // Shows whatever position the owner set during the messages, or the old one if it set
        // none.
        SyncScrollBar(st);
    });
    QObject::connect(bar, &QAbstractSlider::sliderPressed, bar, [st] { st->tracking = true; });
    QObject::connect(bar, &QAbstractSlider::sliderMoved, bar, [st, send](int pos) {
        // Kept in full because the message holds only 16 bits: position 70000 arrives as 4464,
        // while GetScrollInfo with SIF_TRACKPOS gives 70000.
        st->si.nTrackPos = pos;
        send(SB_THUMBTRACK, pos);
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar, st, send] {
        int pos = bar->sliderPosition();
        // Dragging ends before the message goes out, so a position set by its handler moves the
        // thumb at once.
        st->tracking = false;
        send(SB_THUMBPOSITION, pos);
        send(SB_ENDSCROLL, 0);
        SyncScrollBar(st);
    });
}

ScrollBarState* ControlScrollState(Window* w);  // controls.cpp

}  // namespace mfcui

static ScrollBarState* StateFor(HWND h, int bar, Window** out)
{
    Window* w = W(h);
    *out = w;
    if (!w) return nullptr;
    if (bar == SB_CTL) return ControlScrollState(w);
    return ScrollStateOf(w, bar);
}

// Changes only the fields named in the mask, then forces page and position back into the range.
// Returns the position really set, or 0 without a bar or data.
int SetScrollInfo(HWND h, int bar, const SCROLLINFO* si, BOOL)
{
    Window* w;
    ScrollBarState* st = StateFor(h, bar, &w);
    if (!st || !si) return 0;
    SCROLLINFO& s = st->si;
    if (si->fMask & SIF_RANGE) s.nMin = si->nMin, s.nMax = si->nMax;
    if (si->fMask & SIF_PAGE) s.nPage = si->nPage;
    if (si->fMask & SIF_POS) s.nPos = si->nPos;
    int range = s.nMax - s.nMin + 1;
    // A page cannot exceed the range: 0 to 9 has 10 units, so a page of 50 becomes 10. An inverted
    // range gives page 0.
    if (s.nPage > static_cast<UINT>(std::max(range, 0))) s.nPage = static_cast<UINT>(std::max(range, 0));
    int maxPos = s.nMax - std::max(static_cast<int>(s.nPage) - 1, 0);
    // With 0 to 99 and page 10 a position of 95 becomes 90. The inner max keeps the upper limit
    // from falling below nMin, which clamp requires.
    s.nPos = std::clamp(s.nPos, s.nMin, std::max(s.nMin, maxPos));
    if (bar != SB_CTL) {
        // A page covering the whole range needs no bar: with 0 to 99 a page of 99 still shows it
        // and a page of 100 does not.
        bool need = s.nMax > s.nMin && static_cast<int>(s.nPage) <= s.nMax - s.nMin;
        // SIF_DISABLENOSCROLL keeps an unneeded bar visible but disabled.
        bool show = need || (si->fMask & SIF_DISABLENOSCROLL);
        if (show != st->shown) {
            st->shown = show;
            // Showing or hiding a bar changes the client area, so the frame is laid out again, and
            // only when the visibility really changed.
            RelayoutFrame(w);
            NotifyGeometry(w);
        }
        if (st->bar) st->bar->setEnabled(need);
    }
    SyncScrollBar(st);
    return s.nPos;
}

BOOL GetScrollInfo(HWND h, int bar, SCROLLINFO* si)
{
    Window* w;
    ScrollBarState* st = StateFor(h, bar, &w);
    if (!st || !si) return FALSE;
    UINT mask = si->fMask;
    if (mask & SIF_RANGE) si->nMin = st->si.nMin, si->nMax = st->si.nMax;
    if (mask & SIF_PAGE) si->nPage = st->si.nPage;
    if (mask & SIF_POS) si->nPos = st->si.nPos;
    // Outside a drag the track position is simply the current position.
    if (mask & SIF_TRACKPOS) si->nTrackPos = st->tracking ? st->si.nTrackPos : st->si.nPos;
    return TRUE;
}

// Returns the position from before the change; the new one is clamped by SetScrollInfo and may
// differ from pos.
int SetScrollPos(HWND h, int bar, int pos, BOOL redraw)
{
    SCROLLINFO si;
    si.fMask = SIF_POS;
    GetScrollInfo(h, bar, &si);
    int old = si.nPos;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(h, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND h, int bar)
{
    SCROLLINFO si;
    si.fMask = SIF_POS;
    return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND h, int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos, si.nMax = maxPos;
    SetScrollInfo(h, bar, &si, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND h, int bar, int* minPos, int* maxPos)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    if (!GetScrollInfo(h, bar, &si)) return FALSE;
    if (minPos) *minPos = si.nMin;
    if (maxPos) *maxPos = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND h, int bar, BOOL show)
{
    Window* w = W(h);
    if (!w) return FALSE;
    for (int b : {SB_HORZ, SB_VERT}) {
        if (bar != b && bar != SB_BOTH) continue;
        w->style = show ? (w->style | (b == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) : w->style;
        // Holds until the next SetScrollInfo, which works out the visibility afresh from range and
        // page.
        w->sb[b].shown = show;
    }
    RelayoutFrame(w);
    NotifyGeometry(w);
    return TRUE;
}

BOOL EnableScrollBar(HWND h, UINT bar, UINT arrows)
{
    Window* w = W(h);
    if (!w) return FALSE;
    for (int b : {SB_HORZ, SB_VERT})
        if ((static_cast<int>(bar) == b || bar == SB_BOTH) && w->sb[b].bar) w->sb[b].bar->setEnabled(arrows != ESB_DISABLE_BOTH);
    return TRUE;
}

namespace mfcui {
// Pumps until done() holds or the time runs out; true when done. Used by waits that must keep the
// interface alive.
int DispatchPendingUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    DWORD start = win32::GetTickCount();
    MSG m;
    // The condition is tested before the clock, so a time-out of 0 still succeeds if done()
    // already holds.
    while (!done()) {
        // Unsigned subtraction stays right when the tick counter wraps. With INFINITE the
        // difference can never be larger, so the wait has no end.
        if (win32::GetTickCount() - start > timeoutMs) return 0;
        if (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // Taking the message cleared the quit flag; it is set again so that the caller's
                // own loop ends as well.
                PostQuitMessage(static_cast<int>(m.wParam));
                return 0;
            }
            if (!AfxPreTranslateMessageHook(&m)) {
                ::TranslateMessage(&m);
                ::DispatchMessage(&m);
            }
        } else {
            // The raised depth keeps WakeMain from handing out posted messages, which the next
            // PeekMessage takes.
            ++g_waitDepth;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            --g_waitDepth;
            // A short rest keeps the loop from using a whole processor while nothing arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return 1;
}
}  // namespace mfcui

// Window records, classes, creation and destruction, geometry, painting, focus and capture.
#include "platform/mfc/ui/qt/core.h"

#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mfc/ui/qt/paint_bridge.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/wnd.h"
#include "platform/win32/kernel.h"
#include "platform/win32/runtimelocale.h"

#include <QApplication>
#include <QSessionManager>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <optional>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Puts a Win32-style window API on top of Qt. A handle leads through a locked table to a Window
// record, whose host widget carries the geometry and may hold a toolkit control. API calls change
// the record and the widget together, while Qt events on the host come back as window messages
// such as WM_SIZE and WM_ACTIVATE. Programs draw into an image kept per window, which paintEvent
// copies to the screen. EnsureApp has to run first, on the interface thread. A message handler may
// destroy its window, so code that goes on using the record after sending a message looks the
// handle up again.
const HWND HWND_TOP = nullptr;
// These are markers, not windows. NewHandle starts at 0x10000, so the small value 1 is never
// handed out as a window handle, and SetWindowPos compares against the markers before it tries a
// table lookup.
const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

// The result is an integer dressed as a string pointer and must not be dereferenced. LoadCursor
// turns it back into the number and switches on the same values.
#define CURSOR_ID(n) reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(n))
const LPCTSTR IDC_ARROW = CURSOR_ID(32512), IDC_IBEAM = CURSOR_ID(32513), IDC_WAIT = CURSOR_ID(32514),
              IDC_CROSS = CURSOR_ID(32515), IDC_UPARROW = CURSOR_ID(32516), IDC_SIZENWSE = CURSOR_ID(32642),
              IDC_SIZENESW = CURSOR_ID(32643), IDC_SIZEWE = CURSOR_ID(32644), IDC_SIZENS = CURSOR_ID(32645),
              IDC_SIZEALL = CURSOR_ID(32646), IDC_NO = CURSOR_ID(32648), IDC_HAND = CURSOR_ID(32649),
              IDC_APPSTARTING = CURSOR_ID(32650), IDC_HELP = CURSOR_ID(32651);

namespace mfcui {

namespace {

// Guards g_windows and g_nextHandle. The list of top-level windows, the classes, focus, capture
// and the device context table are used without it.
std::mutex g_tableLock;
std::unordered_map<HWND, Window*> g_windows;
// Handles rise by 4: the first window gets 0x10000, the second 0x10004. Values are not reused, so
// a stale handle cannot come to mean a newer window.
uintptr_t g_nextHandle = 0x10000;
std::vector<Window*> g_topLevels;  // creation order
// Held through unique_ptr so that a WndClass keeps its address when the vector grows; each Window
// keeps a bare pointer to its class.
std::vector<std::unique_ptr<WndClass>> g_classes;
// Kept per thread, so GetLastUiError reports only failures of the calling thread.
thread_local DWORD t_lastError = 0;
// The window that the program believes has the focus. It can differ from Qt's focus widget, for
// instance while another application is active, and may name a window that is gone, so readers
// pass it through W first.
HWND g_focus = nullptr;
HWND g_capture = nullptr;
HWND g_active = nullptr;
HCURSOR g_cursor = nullptr;
PaintHooks g_paintHooks;

struct DcRec
{
    Window* w;
    QPainter* p;
};
std::unordered_map<HDC, DcRec> g_dcs;
uintptr_t g_nextDc = 0x20000;

struct FontRec
{
    QFont font;
};
std::map<HFONT, FontRec> g_fonts;
uintptr_t g_nextFont = 0x30000;

std::map<HCURSOR, QCursor> g_cursors;
uintptr_t g_nextCursor = 0x40000;

bool OnUiThread() { return IsUiThread(); }

// Only the first five refusals are printed, counted over all threads and callers (told runs 0 to
// 4); the last error is set every time.
void RefuseOffThread(const char* what)
{
    static std::atomic<int> told{0};
    if (told++ < 5) fprintf(stderr, "window layer: %s refused outside the user-interface thread\n", what);
    t_lastError = ERROR_INVALID_WINDOW_HANDLE;
}

}  // namespace

Control::~Control() = default;

void Control::Layout()
{
    if (widget && win && win->host) widget->setGeometry(ClientRectInHost(win));
}

// Sends WM_COMMAND with the control's id in the low word and the code in the high word: id 5 with
// code 2 gives 0x00020005. While programmatic is set nothing is sent, so changes made by the
// program itself are not reported as the user's.
void Control::NotifyParent(WORD code)
{
    if (!win || !win->parent || programmatic) return;
    ::SendMessage(win->parent->h, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(win->id), code),
                  reinterpret_cast<LPARAM>(win->h));
}

// Fills in the sender's handle and id; the notification code must already be in the header. The
// parent's answer is returned, or 0 when there is no parent. Unlike NotifyParent, this does not
// look at programmatic.
LRESULT Control::NotifyParentNM(NMHDR* hdr)
{
    if (!win || !win->parent) return 0;
    hdr->hwndFrom = win->h;
    hdr->idFrom = win->id;
    return ::SendMessage(win->parent->h, WM_NOTIFY, win->id, reinterpret_cast<LPARAM>(hdr));
}

QString QStr(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
QString QStr(LPCTSTR s) { return s ? QString::fromUtf16(s) : QString(); }
std::u16string U16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

QString MnemonicText(const std::u16string& s)
{
    // both use '&' for the mnemonic and "&&" for a literal '&'; tabs separate a shortcut text
    QString q = QStr(s);
    return q;
}

// Removes mnemonic marks for places that cannot show them, such as window titles: "&File" becomes
// "File" and "A && B" becomes "A & B". A single '&' at the end is dropped.
QString PlainText(const std::u16string& s)
{
    QString out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            if (i + 1 < s.size() && s[i + 1] == u'&') {
                out += QChar('&');
                ++i;
            }
            continue;
        }
        out += QChar(s[i]);
    }
    return out;
}

COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

void SetPaintHooks(const PaintHooks& hooks) { g_paintHooks = hooks; }
const PaintHooks& GetPaintHooks() { return g_paintHooks; }
// The first source that knows the handle decides: the device contexts of windows, then those of
// pop-ups, then the installed hook. Without a hook an unknown handle gives null.
QPainter* PainterOf(HDC dc)
{
    auto it = g_dcs.find(dc);
    if (it != g_dcs.end()) return it->second.p;
    if (QPainter* p = PopupPainterOf(dc)) return p;
    return g_paintHooks.painterOf ? g_paintHooks.painterOf(dc) : nullptr;
}

// The height is stored negative, which in a LOGFONT means character height, not cell height. A
// font sized in points has a pixelSize of -1 and therefore falls back to -11. Weight is reduced to
// 400 or 700, and the face name is cut to LF_FACESIZE - 1 units to fit the array.
HFONT MakeFontHandle(const QFont& f)
{
    LOGFONTW lf;
    lf.lfHeight = -(f.pixelSize() > 0 ? f.pixelSize() : 11);
    lf.lfWeight = f.bold() ? 700 : 400;
    lf.lfItalic = f.italic() ? 1 : 0;
    std::u16string face = U16(f.family()).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return ::CreateFontIndirectW(&lf);
}

static bool (*g_fontLookup)(HFONT, QFont&) = nullptr;

// A handle counts as a font when GetObjectW fills a whole LOGFONTW; anything else goes to the
// installed lookup, if there is one. A height of 0 is taken as 11. For a negative height such as
// -13 the pixel size is then set to exactly 13, while a positive height keeps the size chosen by
// the cell-based conversion.
bool FontFromHandle(HFONT h, QFont& out)
{
    LOGFONTW lf;
    if (h && ::GetObjectW(h, sizeof(lf), &lf) == static_cast<int>(sizeof(lf))) {
        int symbol = 0;
        out = QtFontForLogFontCell(lf, lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight ? lf.lfHeight : 11), &symbol);
        if (lf.lfHeight < 0) out.setPixelSize(-lf.lfHeight);
        return true;
    }
    return g_fontLookup && g_fontLookup(h, out);
}

void SetFontLookup(bool (*lookup)(HFONT, QFont&)) { g_fontLookup = lookup; }

// ---- records --------------------------------------------------------------------------------

// Bumped whenever a handle goes, so that what a thread remembers of the table stays true until
// then (handles are never given out twice).
static std::atomic<uint64_t> g_tableDrops{0};

// Returns the record of a live window, or null for a null, unknown or destroyed handle. The
// pointer is only good until the next call that may run program code, so callers keep the handle
// and ask again.
Window* W(HWND h)
{
    if (!h) return nullptr;
    // every message looks its window up, most often the one of the message before: a few
    // remembered answers per thread spare the lock and the hash
    struct Remembered
    {
        HWND h = nullptr;
        Window* w = nullptr;
        uint64_t drops = 0;
    };
    thread_local Remembered t_seen[4];
    // Handles differ by 4, so bits 2 and 3 choose the slot: 0x10000 uses slot 0, 0x10004 slot 1,
    // and 0x10010 slot 0 again.
    Remembered& slot = t_seen[(reinterpret_cast<uintptr_t>(h) >> 2) & 3];
    // An entry counts only while no handle has been dropped since it was stored. One DropHandle
    // thus makes the remembered answers of every thread stale at once, without touching their
    // storage.
    if (slot.h == h && slot.drops == g_tableDrops.load(std::memory_order_acquire)) return slot.w;
    std::lock_guard lk(g_tableLock);
    auto it = g_windows.find(h);
    // A miss is not remembered, so only answers that name a record are ever served from a slot.
    if (it == g_windows.end()) return nullptr;
    // A relaxed load is enough here, because DropHandle changes the counter under the lock held at
    // this point.
    slot = {h, it->second, g_tableDrops.load(std::memory_order_relaxed)};
    return it->second;
}

HWND NewHandle(Window* w)
{
    std::lock_guard lk(g_tableLock);
    HWND h = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 4;
    g_windows[h] = w;
    return h;
}

static void DropHandle(HWND h)
{
    // Erasing and counting happen under one lock. If the counter did not move, W could go on
    // returning a pointer to a record that DestroyWindow deletes shortly afterwards.
    std::lock_guard lk(g_tableLock);
    g_windows.erase(h);
    g_tableDrops.fetch_add(1, std::memory_order_release);
}

// Climbs from any Qt object to the nearest host. The host test comes before the isWindow test
// because the host of a top-level window is itself a Qt window. The result can be null even for a
// host, since DestroyWindow clears its win while the widget still waits for deletion.
Window* WindowOfWidget(QObject* o)
{
    for (QObject* p = o; p; p = p->parent()) {
        if (auto* host = dynamic_cast<HostWidget*>(p)) return host->win;
        auto* wid = qobject_cast<QWidget*>(p);
        if (wid && wid->isWindow()) return nullptr;  // a pop-up of a toolkit widget is not ours
    }
    return nullptr;
}

// Client coordinates start inside the host, after border, menu bar and any strip the window
// reserved. Adding this offset turns client coordinates into host coordinates.
QPoint ClientOrigin(const Window* w) { return QPoint(w->nc.left(), w->nc.top()); }

QRect ClientRectInHost(const Window* w) { return QRect(ClientOrigin(w), ClientSize(w)); }

// Only windows with ncCalc set are asked, and only for points outside their client area;
// everything else is HTCLIENT at once. The message carries the screen position as two 16-bit
// words, so a coordinate of -5 travels as 0xFFFB and has to be read back as signed.
int NcHitTest(Window* w, QPoint hostPoint)
{
    if (!w->ncCalc || ClientRectInHost(w).contains(hostPoint)) return HTCLIENT;
    QPoint g = w->host->mapToGlobal(hostPoint);
    return static_cast<int>(::SendMessage(w->h, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(g.x()), static_cast<WORD>(g.y()))));
}

// The host's size less the margins in nc, never below zero. A host 200 wide with a 2-pixel border
// and a 16-pixel vertical scroll bar has margins of 2 and 18, leaving a client width of 180.
QSize ClientSize(const Window* w)
{
    if (!w->host) return QSize();
    return QSize(std::max(0, w->host->width() - w->nc.left() - w->nc.right()),
                 std::max(0, w->host->height() - w->nc.top() - w->nc.bottom()));
}

// Qt parents for top-level windows must be top-level hosts, so an owner that is a child is
// replaced by the window at the root of its chain. An unknown owner gives null, which means no Qt
// parent.
QWidget* TopWidgetForOwner(HWND owner)
{
    Window* o = W(owner);
    while (o && o->parent) o = o->parent;
    return o ? o->host : nullptr;
}

// ---- classes --------------------------------------------------------------------------------

static std::u16string Lower(std::u16string s)
{
    for (auto& c : s) c = ToLower16(c);
    return s;
}

// Gives the lower-case form under which classes are compared. Ordinals 0x80 to 0x85 become the
// standard control names; any other ordinal, say 200, becomes "#200". A null name gives an empty
// key.
static std::u16string ClassKey(LPCTSTR name)
{
    if (!name) return {};
    if (IS_INTRESOURCE_UI(name)) {
        // atoms of the standard controls as they appear in dialog templates
        switch (reinterpret_cast<ULONG_PTR>(name)) {
        case 0x80: return u"button";
        case 0x81: return u"edit";
        case 0x82: return u"static";
        case 0x83: return u"listbox";
        case 0x84: return u"scrollbar";
        case 0x85: return u"combobox";
        default: return u"#" + std::u16string(CString::Formatted(u"%u", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name))).str());
        }
    }
    return Lower(name);
}

// Built-in and program classes are searched together and without regard to case, so a program
// cannot register a second "Button". The pointer remains valid until UnregisterClass removes the
// class.
WndClass* FindClass(LPCTSTR name)
{
    std::u16string key = ClassKey(name);
    for (auto& c : g_classes)
        if (Lower(c->name) == key) return c.get();
    return nullptr;
}

// Does not call EnsureApp, so it can be used while EnsureApp is still running; RegisterClass would
// enter that function again because g_appReady is not yet set.
ATOM RegisterClassInternal(const WNDCLASS* wc, Builtin kind)
{
    if (!wc || !wc->lpszClassName) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    if (FindClass(wc->lpszClassName)) {
        t_lastError = ERROR_CLASS_ALREADY_EXISTS;
        return 0;
    }
    auto c = std::make_unique<WndClass>();
    c->name = wc->lpszClassName;
    c->wc = *wc;
    // The name is copied into c->name, and the caller's pointer is cleared because its storage may
    // not last as long as the class. GetClassInfo fills the field in again.
    c->wc.lpszClassName = nullptr;
    c->builtin = kind;
    g_classes.push_back(std::move(c));
    // The first class gives 0xC001, so a successful result differs from the 0 that reports
    // failure.
    return static_cast<ATOM>(0xC000 + g_classes.size());
}

// ---- toolkit start ---------------------------------------------------------------------------

static std::atomic<bool> g_appReady{false};
static std::thread::id g_uiThread;
static std::atomic<DWORD> g_uiThreadId{0};

void InstallInputFilter();   // queue.cpp
void InitQueues();           // queue.cpp

// Relies on the first thread having the same id as the process, as on Linux.
static bool IsProcessMainThread() { return win32::GetCurrentThreadId() == win32::GetCurrentProcessId(); }

}  // namespace mfcui

BOOL AfxQueryEndSession()
{
    // Handles are copied first because a handler may open or close windows and so change
    // g_topLevels. Each one is checked again before it is asked. The first refusal ends the round,
    // and with no windows the answer is TRUE.
    std::vector<HWND> tops;
    for (mfcui::Window* t : mfcui::g_topLevels)
        if (t->h && !t->destroying) tops.push_back(t->h);
    for (HWND h : tops)
        if (::IsWindow(h) && !::SendMessage(h, WM_QUERYENDSESSION, 0, 0)) return FALSE;
    return TRUE;
}

namespace mfcui {

namespace {

// The toolkit's messages while its application object starts; passed on once it has started.
struct StartMessage {
    QtMsgType type;
    const char* category;  // the toolkit's categories are static
    QString text;
};
// Points to a local vector of StartToolkit and is null outside that call, so the handler tests it
// before use.
std::vector<StartMessage>* g_startMessages = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// Chooses the wording from the environment. With QT_QPA_PLATFORM empty or starting with "xcb", the
// X display is blamed, named if DISPLAY is set. With another value, such as "wayland", the message
// names that platform.
std::string WindowSystemFailure()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string name = platform && *platform ? platform : "";
    const char* display = std::getenv("DISPLAY");
    if (name.empty() || name.starts_with("xcb")) {
        if (!display || !*display) return "cannot open the display: DISPLAY is not set (start it in a graphical session)";
        return std::string("cannot open the display \"") + display + "\"";
    }
    return "cannot start the window system \"" + name + "\"";
}

// A window system that cannot be reached is a fatal error of the toolkit, which aborts the
// process with advice that does not apply; the program ends with a plain message and status 1.
void StartMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Ordinary messages are only collected. They are printed beneath the failure if the start
    // fails, or handed to the previous handler once it succeeds.
    if (type != QtFatalMsg) {
        if (g_startMessages) g_startMessages->push_back({type, context.category, text});
        return;
    }
    // _Exit does not flush the standard streams, so buffered output would be lost without this.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, WindowSystemFailure().c_str());
    if (g_startMessages)
        for (const StartMessage& m : *g_startMessages) {
            const bool named = m.category && std::strcmp(m.category, "default") != 0;
            std::fprintf(stderr, "  %s%s%s\n", named ? m.category : "", named ? ": " : "", qPrintable(m.text));
        }
    // Leaves without running destructors or exit handlers, because the application object is only
    // partly built at this point.
    std::_Exit(1);
}

void StartToolkit()
{
    // QApplication keeps references to argc and argv for its whole life, so they must be static
    // and not locals of this function.
    static int argc = 1;
    static char arg0[] = "praxium";
    static char* argv[] = {arg0, nullptr};
    std::vector<StartMessage> messages;
    g_startMessages = &messages;
    g_previousHandler = qInstallMessageHandler(StartMessageHandler);
    new QApplication(argc, argv);
    // The earlier handler goes back in and the pointer is cleared before the messages are
    // replayed, so nothing can still write to the local vector when it goes out of scope.
    qInstallMessageHandler(g_previousHandler);
    g_startMessages = nullptr;
    for (const StartMessage& m : messages)
        g_previousHandler(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category), m.text);
}

}  // namespace

// Can be called at the start of any entry point: once set up, it costs one atomic load. From the
// wrong thread it returns without doing anything and without an error, so callers that need the
// interface must still test OnUiThread. If the host program already made a QApplication, that
// object and its thread are adopted.
void EnsureApp()
{
    if (g_appReady.load()) return;
    // the interface belongs to the program's main thread (or to the thread that made the toolkit's
    // application object); a worker asking first does not take it over
    if (QCoreApplication::instance() ? QThread::currentThread() != QCoreApplication::instance()->thread()
                                     : !IsProcessMainThread())
        return;
    if (!QCoreApplication::instance()) {
        // The hooks run before the application object exists, so this is the place for settings
        // that Qt reads only while it starts.
        RunToolkitStartupHooks();
        StartToolkit();
        // the toolkit took the numeric locale from the environment; numbers follow the run-time locale
        win32::KeepCNumericLocale();
        ApplyToolkitLanguage();
    }
    g_uiThread = std::this_thread::get_id();
    g_uiThreadId = win32::GetCurrentThreadId();
    RegisterBuiltinClasses();
    InstallIconLoaders();
    InitQueues();
    InstallInputFilter();
#ifndef QT_NO_SESSIONMANAGER
    // the desktop's session end asks the program's windows as the platform's did
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, [](QSessionManager& manager) {
        if (!AfxQueryEndSession() && manager.allowsInteraction()) manager.cancel();
    });
#endif
    QObject::connect(qApp, &QApplication::focusChanged, [](QWidget* oldW, QWidget* nowW) {
        Window* nw = nowW ? WindowOfWidget(nowW) : nullptr;
        HWND newH = nw ? nw->h : nullptr;
        if (!nowW) return;  // focus left the application: windows keep their idea of it
        HWND oldH = g_focus;
        if (oldH == newH) return;
        // The record changes before the messages go out, so GetFocus gives the new window inside
        // WM_KILLFOCUS. That handler may destroy the new window or move the focus again, hence the
        // second check before WM_SETFOCUS.
        g_focus = newH;
        if (W(oldH)) ::SendMessage(oldH, WM_KILLFOCUS, reinterpret_cast<WPARAM>(newH), 0);
        if (W(newH) && g_focus == newH) ::SendMessage(newH, WM_SETFOCUS, reinterpret_cast<WPARAM>(oldH), 0);
        (void)oldW;
    });
    // Set last, after g_uiThread has its value, because other threads read that id only once they
    // see this flag.
    g_appReady = true;
    // from now on framework exception reports are message boxes
    AfxInstallExceptionReporter();
}

}  // namespace mfcui

using namespace mfcui;

// FALSE on every thread until EnsureApp has finished, including the thread that is running it.
BOOL IsUiThread() { return g_appReady.load() && std::this_thread::get_id() == g_uiThread; }
DWORD GetUiThreadId() { return g_uiThreadId; }
DWORD GetLastUiError() { return t_lastError; }

ATOM RegisterClass(const WNDCLASS* wc)
{
    EnsureApp();
    return RegisterClassInternal(wc, Builtin::None);
}

// Only classes registered by the program can go; a built-in name ends in the same "does not exist"
// error as an unknown one. A class that still has a window is refused, because that window's cls
// pointer would dangle.
BOOL UnregisterClass(LPCTSTR className, HINSTANCE)
{
    std::u16string key = ClassKey(className);
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
        if (Lower((*it)->name) == key && (*it)->builtin == Builtin::None) {
            // classes in use stay (their windows point at them)
            std::lock_guard lk(g_tableLock);
            for (auto& [h, w] : g_windows)
                if (w->cls == it->get()) return FALSE;
            g_classes.erase(it);
            return TRUE;
        }
    }
    t_lastError = ERROR_CLASS_DOES_NOT_EXIST;
    return FALSE;
}

BOOL GetClassInfo(HINSTANCE, LPCTSTR className, WNDCLASS* out)
{
    EnsureApp();
    WndClass* c = FindClass(className);
    if (!c) {
        t_lastError = ERROR_CLASS_DOES_NOT_EXIST;
        return FALSE;
    }
    // A null out only asks whether the class exists. The stored name pointer is null, so the
    // caller's own pointer is handed back in its place.
    if (out) {
        *out = c->wc;
        out->lpszClassName = className;
    }
    return TRUE;
}

// Copies at most maxCount - 1 units and always adds the terminator: "button" with a maxCount of 4
// gives "but" and returns 3. The name has the case used at registration, not the lower-case key.
int GetClassName(HWND hwnd, LPTSTR buffer, int maxCount)
{
    Window* w = W(hwnd);
    if (!w || !buffer || maxCount <= 0) return 0;
    int n = std::min<int>(static_cast<int>(w->cls->name.size()), maxCount - 1);
    std::copy_n(w->cls->name.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

// ---- creation --------------------------------------------------------------------------------

namespace mfcui {
// The framework object waiting for the next window created on this thread. CreateWindowEx takes it
// and clears it.
thread_local CWnd* t_hookWnd = nullptr;
}

void AfxHookWindowCreate(CWnd* wnd) { t_hookWnd = wnd; }
bool AfxUnhookWindowCreate()
{
    // TRUE means that no window took the object, for example because CreateWindowEx failed before
    // it came to the hook.
    bool was = t_hookWnd != nullptr;
    t_hookWnd = nullptr;
    return was;
}

namespace mfcui {

HostWidget::HostWidget(Window* w, QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f), win(w)
{
    // With tracking on, mouse moves arrive even when no button is pressed.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation, false);
}

// Paints from the outside in: border, the window's own frame strip, then the client area from the
// backing image, and the caret on top. WM_PAINT is sent from here only if something is invalid;
// otherwise the stored image is copied as it is.
void HostWidget::paintEvent(QPaintEvent* e)
{
    if (!win) return;
    QPainter frame(this);
    // non-client border
    if (win->exStyle & WS_EX_CLIENTEDGE || win->style & WS_BORDER || win->exStyle & WS_EX_STATICEDGE) {
        // The window manager frames a captioned top-level window, so only children and windows
        // without a caption get a border here. RelayoutFrame uses the same test for the margins,
        // and the two must agree or the client area would cover the border.
        if (win->parent || !(win->style & WS_CAPTION)) {
            QRect r = rect().adjusted(0, 0, -1, -1);
            frame.setPen(palette().color(QPalette::Dark));
            frame.drawRect(r);
            if (win->exStyle & WS_EX_CLIENTEDGE) {
                frame.setPen(palette().color(QPalette::Shadow));
                frame.drawRect(r.adjusted(1, 1, -1, -1));
            }
        }
    }
    if (win->ncCalc && !win->inNcPaint) {
        // the window draws its own strip after the frame, into an image of the whole window
        HWND h = win->h;
        if (win->ncImage.size() != size()) {
            win->ncImage = QImage(size(), QImage::Format_ARGB32_Premultiplied);
            win->ncImage.fill(Qt::transparent);
        }
        // While this is set, a nested paint does not ask for the strip again, and FreeDc does not
        // request an update. Without it, each paint would cause the next one.
        win->inNcPaint = true;
        ::SendMessage(h, WM_NCPAINT, 1, 0);
        // The record may be gone now, so the test uses the saved handle and not win. The widget
        // itself is still there, because DestroyWindow removes it with deleteLater.
        if (!W(h)) return;
        win->inNcPaint = false;
        // Clipping to the area outside the client rectangle keeps the strip image from covering
        // client content.
        QRegion strip = QRegion(rect()) - QRegion(ClientRectInHost(win));
        frame.setClipRegion(strip & e->region());
        frame.drawImage(0, 0, win->ncImage);
        frame.setClipping(false);
    }
    // A plain toolkit control fills this area and paints itself; only custom-painted ones need the
    // backing image.
    if (win->control && !win->customPaint) return;
    QSize cs = ClientSize(win);
    if (cs.isEmpty()) return;
    MakePendingBacking(win);
    // Reached when the size changed without a matching layout. The old picture is kept at the top
    // left, and the whole area is marked for painting and erasing.
    if (win->backing.size() != cs) {
        QImage img(cs, QImage::Format_ARGB32_Premultiplied);
        img.fill(palette().color(QPalette::Window));
        QPainter cp(&img);
        if (!win->backing.isNull()) cp.drawImage(0, 0, win->backing);
        cp.end();
        win->backing = img;
        win->invalid = QRegion(QRect(QPoint(0, 0), cs));
        win->erase = true;
    }
    if (!win->invalid.isEmpty() && !win->painter) {
        HWND h = win->h;
        ::SendMessage(h, WM_PAINT, 0, 0);
        if (!W(h)) return;
        // Cleared even if the handler did not call BeginPaint; otherwise every later paint event
        // would send WM_PAINT again.
        win->invalid = QRegion();
    }
    frame.setClipRegion(e->region());
    frame.drawImage(ClientOrigin(win), win->backing);
    PaintCaret(win, frame);
}

void HostWidget::resizeEvent(QResizeEvent*)
{
    if (win) {
        // The margins must be current before NotifyGeometry computes the client size that WM_SIZE
        // reports.
        RelayoutFrame(win);
        NotifyGeometry(win);
    }
}

void HostWidget::moveEvent(QMoveEvent*)
{
    if (win) NotifyGeometry(win);
}

void HostWidget::closeEvent(QCloseEvent* e)
{
    // the window manager's close box: the window's own procedure decides
    e->ignore();
    // Posted, not sent, so the window is not destroyed while Qt is still delivering the close
    // event.
    if (win) ::PostMessage(win->h, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void HostWidget::changeEvent(QEvent* e)
{
    if (win && e->type() == QEvent::ActivationChange && isWindow()) {
        HWND h = win->h;
        if (isActiveWindow()) {
            // g_active already names the new window when WM_ACTIVATE arrives, and the previous one
            // travels in lParam. On deactivation g_active is left alone, so GetActiveWindow can
            // still name the window after the program loses activation.
            HWND old = g_active;
            g_active = h;
            ::SendMessage(h, WM_NCACTIVATE, TRUE, 0);
            ::SendMessage(h, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
        } else if (g_active == h) {
            ::SendMessage(h, WM_NCACTIVATE, FALSE, 0);
            ::SendMessage(h, WM_ACTIVATE, WA_INACTIVE, 0);
        }
    }
    QWidget::changeEvent(e);
}

void HostWidget::leaveEvent(QEvent* e)
{
    if (win && win->trackLeave) {
        // One request gives one WM_MOUSELEAVE; the flag has to be set again for the next.
        win->trackLeave = false;
        ::PostMessage(win->h, WM_MOUSELEAVE, 0, 0);
    }
    QWidget::leaveEvent(e);
}

static int ScrollBarExtent() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// Computes the margins between host and client area, then fits scroll bars, control and backing
// image to them. With a client edge (2), a 22-pixel menu bar and a 16-pixel vertical bar, the
// margins are left 2, top 24, right 18, bottom 2, so a 300 by 200 host has a 280 by 174 client
// area. It sends no WM_SIZE; that is the work of NotifyGeometry.
void RelayoutFrame(Window* w)
{
    if (!w->host) return;
    int border = 0;
    if (w->parent || !(w->style & WS_CAPTION)) {
        if (w->exStyle & WS_EX_CLIENTEDGE) border = 2;
        else if (w->style & WS_BORDER || w->exStyle & WS_EX_STATICEDGE) border = 1;
    }
    if (w->control) border = 0;  // toolkit controls draw their own frame
    QMargins m(border, border, border, border);
    if (w->menuBar) {
        int mh = w->menuBar->sizeHint().height();
        w->menuBar->setGeometry(0, 0, w->host->width(), mh);
        m.setTop(m.top() + mh);
    }
    // A bar takes up space only if the window has the style and the bar's state says shown.
    bool showV = w->sb[SB_VERT].shown && (w->style & WS_VSCROLL);
    bool showH = w->sb[SB_HORZ].shown && (w->style & WS_HSCROLL);
    int ext = ScrollBarExtent();
    if (!w->control) {
        if (showV) m.setRight(m.right() + ext);
        if (showH) m.setBottom(m.bottom() + ext);
    }
    if (w->ncCalc && !w->inNcCalc) {
        // the rectangle comes with the layer's own frame already taken off, in the parent's client
        // coordinates; the window may narrow it further
        QRect g = w->host->geometry();
        // A child's geometry counts from its parent's host, while the message uses the parent's
        // client coordinates, so the parent's margins are taken off. The same shift is in g when
        // the answer is read back.
        if (w->parent) g.translate(-ClientOrigin(w->parent));
        NCCALCSIZE_PARAMS p{};
        p.rgrc[0] = RECT{g.left() + m.left(), g.top() + m.top(), g.left() + g.width() - m.right(), g.top() + g.height() - m.bottom()};
        p.rgrc[1] = p.rgrc[2] = p.rgrc[0];
        HWND h = w->h;
        // A handler that moves or resizes its window comes back into this function; the flag stops
        // it from being asked again while it is still answering.
        w->inNcCalc = true;
        ::SendMessage(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p));
        if (!W(h)) return;
        w->inNcCalc = false;
        const RECT& c = p.rgrc[0];
        // Turns the answered rectangle back into margins. If the host starts at x = 10 and the
        // window answers left = 15, the left margin is 5. A rectangle reaching beyond the host
        // gives 0, never a negative margin.
        m = QMargins(std::max(0, static_cast<int>(c.left - g.left())), std::max(0, static_cast<int>(c.top - g.top())),
                     std::max(0, static_cast<int>(g.left() + g.width() - c.right)),
                     std::max(0, static_cast<int>(g.top() + g.height() - c.bottom)));
        w->host->update();
    }
    w->nc = m;
    QSize cs = ClientSize(w);
    for (int b = 0; b < 2; ++b) {
        auto& st = w->sb[b];
        bool show = b == SB_VERT ? showV : showH;
        if (!show || w->control) {
            // A bar that is no longer needed is hidden and kept, ready to be shown again by a
            // later layout.
            if (st.bar) st.bar->hide();
            continue;
        }
        // Made on first need and owned by the host through Qt's parent link.
        if (!st.bar) {
            st.bar = new QScrollBar(b == SB_VERT ? Qt::Vertical : Qt::Horizontal, w->host);
            SetupScrollBar(w, st.bar, b, &st);
        }
        if (b == SB_VERT)
            st.bar->setGeometry(m.left() + cs.width(), m.top(), ext, cs.height());
        else
            st.bar->setGeometry(m.left(), m.top() + cs.height(), cs.width(), ext);
        SyncScrollBar(&st);
        st.bar->show();
    }
    if (w->control) w->control->Layout();
    if (w->customPaint || !w->control) {
        // A changed client size only records what the next image must look like. An empty client
        // area keeps the old image, so shrinking to nothing and back does not by itself cause a
        // redraw.
        if (w->BackingSize() != cs && !cs.isEmpty()) {
            const bool hadBacking = w->backingPending || !w->backing.isNull();
            QRegion old = hadBacking ? QRegion(QRect(QPoint(0, 0), w->BackingSize())) : QRegion();
            bool redrawAll = (w->cls->wc.style & (CS_HREDRAW | CS_VREDRAW)) || old.isEmpty();
            // Only newly uncovered parts need painting: growing from 100 by 50 to 120 by 60 adds
            // the strips at the right and the bottom. Classes with CS_HREDRAW or CS_VREDRAW, and
            // windows without an earlier image, are redrawn in full.
            QRegion add = redrawAll ? QRegion(QRect(QPoint(0, 0), cs)) : QRegion(QRect(QPoint(0, 0), cs)) - old;
            w->invalid += add;
            if (!add.isEmpty()) w->erase = true;
            // a frame is laid out several times before it shows: one image for its last size, not
            // one (filled and copied) for each
            if (!w->backingPending) w->backingKeep = w->backing.isNull() ? QRect() : QRect(QPoint(0, 0), w->backing.size());
            // The part worth copying can only shrink while a new image is pending. Going from
            // width 100 to 60 and back to 100 keeps 60 columns, since the rest was marked invalid
            // when the window grew again.
            w->backingKeep &= QRect(QPoint(0, 0), cs);
            w->backingPending = true;
            w->pendingSize = cs;
            if (w->host->isVisible()) MakePendingBacking(w);
        }
    }
}

// Builds the image that RelayoutFrame asked for. It fills with the window colour first, so parts
// outside backingKeep show background until WM_PAINT draws them. Code that uses w->backing calls
// this first, or it would get an image of the old size.
void MakePendingBacking(Window* w)
{
    if (!w->backingPending) return;
    w->backingPending = false;
    QImage img(w->pendingSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(w->host->palette().color(QPalette::Window));
    if (!w->backing.isNull() && !w->backingKeep.isEmpty()) {
        QPainter p(&img);
        p.setClipRect(w->backingKeep);
        p.drawImage(0, 0, w->backing);
    }
    w->backing = img;
}

// Compares with the last values reported, so several callers can announce the same change and the
// window hears of it once. The resize and move events, SetWindowPos and CreateWindowEx all end
// here.
void NotifyGeometry(Window* w)
{
    if (!w->host || w->destroying) return;
    HWND h = w->h;
    QPoint pos = w->host->pos();
    if (w->parent) pos -= ClientOrigin(w->parent);
    QSize cs = ClientSize(w);
    if (pos != w->lastPos) {
        w->lastPos = pos;
        // lastPos tracks the outer corner, but WM_MOVE reports the corner of the client area, so
        // the margins are added for the message.
        QPoint cp = pos + ClientOrigin(w);
        ::SendMessage(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(cp.x()), static_cast<WORD>(cp.y())));
        if (!W(h)) return;
    }
    if (cs != w->lastSize) {
        w->lastSize = cs;
        WPARAM type = w->host->isMaximized() ? SIZE_MAXIMIZED : w->host->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED;
        ::SendMessage(h, WM_SIZE, type, MAKELPARAM(static_cast<WORD>(cs.width()), static_cast<WORD>(cs.height())));
    }
}

void ApplyFont(Window* w, HFONT f)
{
    // The handle is recorded even if it cannot be turned into a Qt font; in that case the widgets
    // keep the font they had.
    w->font = f;
    QFont qf;  // no font: the system's again
    if (f && !FontFromHandle(f, qf)) return;
    w->host->setFont(qf);
    if (w->control && w->control->widget) w->control->widget->setFont(qf);
}

// Calls the window's current procedure directly. Creation and destruction use it for their own
// messages; a window without a procedure gets the default handling.
LRESULT CallProc(Window* w, UINT msg, WPARAM wp, LPARAM lp)
{
    return w->proc ? w->proc(w->h, msg, wp, lp) : ::DefWindowProc(w->h, msg, wp, lp);
}

// Chooses the Qt window type, dialog before tool window before plain window, then the title bar
// buttons from the style bits. A minimize button is not given to dialogs, and a maximize button
// also requires WS_THICKFRAME.
static Qt::WindowFlags TopLevelFlags(const WndClass* cls, DWORD style, DWORD exStyle, bool owned)
{
    Qt::WindowFlags f;
    bool dialog = cls->builtin == Builtin::Dialog || (exStyle & WS_EX_DLGMODALFRAME);
    if (dialog) f = Qt::Dialog;
    // an owned window stays above its owner: the desktop does that for tool windows
    else if ((exStyle & WS_EX_TOOLWINDOW) || (owned && (style & WS_CAPTION) == WS_CAPTION)) f = Qt::Tool;
    else f = Qt::Window;
    if ((style & WS_POPUP) && !(style & WS_CAPTION)) f |= Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    if (style & WS_CAPTION) {
        // CustomizeWindowHint turns off Qt's default decorations, so the window gets only the
        // buttons added below.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style & WS_SYSMENU) f |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
        if (style & WS_MINIMIZEBOX && !dialog) f |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX && (style & WS_THICKFRAME)) f |= Qt::WindowMaximizeButtonHint;
    }
    return f;
}

// Works like EnableWindow on the style bit and WM_ENABLE, but leaves the host widget enabled. The
// return value says whether the window was disabled before, so a caller can tell whether releasing
// it is its own job.
BOOL HoldOwnerForModal(HWND h, BOOL hold)
{
    Window* w = W(h);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (static_cast<bool>(hold) == static_cast<bool>(wasDisabled)) return wasDisabled;
    if (hold) w->style |= WS_DISABLED;
    else w->style &= ~WS_DISABLED;
    if (hold && g_focus == h) g_focus = nullptr;
    ::SendMessage(h, WM_ENABLE, !hold, 0);
    return wasDisabled;
}

// A captioned top-level window without a sizing border keeps the size its program gives it: the
// desktop offers no border, no handle and no maximising to make it larger (or smaller).
void KeepFixedFrame(Window* w, QSize size)
{
    // WS_CAPTION consists of two bits, one of which is WS_BORDER, so the comparison must be with
    // the whole value; a window with only a border does not count as captioned.
    if (w->parent || (w->style & WS_CAPTION) != WS_CAPTION || (w->style & WS_THICKFRAME)) return;
    w->host->setFixedSize(size);
}

}  // namespace mfcui

// Builds record, host and control, sets the geometry, and only then sends WM_NCCREATE and
// WM_CREATE, so handlers find a window with a working client area. Showing it is the last step.
// Null is returned for a wrong thread, an unknown class, a child without a live parent, a refusal
// by the window, or a window destroyed by its own handlers.
HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx,
                    int cy, HWND hParent, HMENU menuOrId, HINSTANCE instance, LPVOID param)
{
    EnsureApp();
    if (!OnUiThread()) {
        RefuseOffThread("CreateWindowEx");
        return nullptr;
    }
    WndClass* cls = FindClass(className);
    if (!cls) {
        t_lastError = ERROR_CANNOT_FIND_WND_CLASS;
        return nullptr;
    }
    Window* parent = nullptr;
    HWND owner = nullptr;
    if (style & WS_CHILD) {
        parent = W(hParent);
        if (!parent) {
            t_lastError = ERROR_INVALID_WINDOW_HANDLE;
            return nullptr;
        }
    } else if (hParent) {
        // For a window that is not a child, hParent names the owner, and it is moved up to the
        // top-level window because ownership is kept between top-level windows.
        owner = GetAncestor(hParent, GA_ROOT);
    }
    auto* w = new Window;
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->style = style;
    w->exStyle = exStyle;
    w->parent = parent;
    w->owner = owner;
    // The same argument is the control id of a child and the menu of a top-level window; the menu
    // is attached after WM_CREATE.
    if (parent) w->id = reinterpret_cast<UINT_PTR>(menuOrId);
    // The handle enters the table before the widgets exist, so messages caused by building them
    // can already find the record.
    w->h = NewHandle(w);
    w->cursor = cls->wc.hCursor;
    if (cls->wc.cbWndExtra > 0) w->longs[DWLP_USER] = 0;
    HWND h = w->h;

    QWidget* parentWidget = parent ? parent->host : TopWidgetForOwner(owner);
    Qt::WindowFlags flags = parent ? Qt::Widget : TopLevelFlags(cls, style, exStyle, owner != nullptr);
    w->host = new HostWidget(w, parentWidget, flags);
    // DestroyWindow alone decides when the host goes; Qt must not delete it on close.
    w->host->setAttribute(Qt::WA_DeleteOnClose, false);
    // a child without WS_VISIBLE stays hidden when its parent is shown later
    if (parent) w->host->hide();
    if (style & WS_DISABLED) w->host->setEnabled(false);
    if (parent) parent->children.push_back(w);
    else g_topLevels.push_back(w);

    w->text = windowName && !IS_INTRESOURCE_UI(windowName) ? windowName : u"";
    // A built-in dialog has no toolkit control. Its host is the window itself and holds the child
    // controls.
    if (cls->builtin != Builtin::None && cls->builtin != Builtin::Dialog) {
        w->control = MakeControl(cls->builtin, w);
        if (w->control) {
            w->control->widget = w->control->CreateWidget(w->host);
            if (w->control->widget) w->control->widget->setMouseTracking(true);
        }
    }
    // geometry: children relative to the parent's client area; top-level windows as given
    if (!parent) {
        // CW_USEDEFAULT in x replaces y as well, and in cx replaces cy, whatever the caller passed
        // there.
        if (x == CW_USEDEFAULT) x = 80, y = 80;
        if (cx == CW_USEDEFAULT) cx = 640, cy = 480;
    } else {
        if (x == CW_USEDEFAULT) x = 0, y = 0;
        if (cx == CW_USEDEFAULT) cx = 0, cy = 0;
    }
    // A control with a height of its own overrides the caller's; SetWindowPos applies the same
    // rule later.
    if (w->control && w->control->FixedHeight() > 0) cy = w->control->FixedHeight();
    QPoint org = parent ? ClientOrigin(parent) : QPoint();
    KeepFixedFrame(w, QSize(std::max(0, cx), std::max(0, cy)));
    w->host->setGeometry(org.x() + x, org.y() + y, std::max(0, cx), std::max(0, cy));
    if (!parent) w->host->setWindowTitle(PlainText(w->text));
    RelayoutFrame(w);

    // the framework object waiting for this window takes it over before the first message
    if (t_hookWnd) {
        CWnd* obj = t_hookWnd;
        // Cleared before any message is sent, so that child windows made in WM_CREATE do not
        // attach to the same object.
        t_hookWnd = nullptr;
        obj->m_hWnd = h;
        w->cwnd = obj;
        // The class's procedure is kept as the one to call next, and AfxWndProc takes its place.
        // If the class already uses AfxWndProc it is not stored, since the object would then pass
        // messages on to itself.
        if (w->proc != &AfxWndProc) {
            obj->m_pfnSuper = w->proc;
            w->proc = &AfxWndProc;
        }
    }

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = hParent;
    // These are the values after defaults and fixed heights were applied, not necessarily those
    // the caller passed.
    cs.cx = cx, cs.cy = cy, cs.x = x, cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (w->cls->wc.hIcon) ApplyWindowIcon(w, w->cls->wc.hIcon);
    // Zero from WM_NCCREATE or -1 from WM_CREATE refuses the window, which is then destroyed in
    // the normal way. Either handler may also have destroyed it already, so the handle is checked
    // after each message.
    if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!W(h)) return nullptr;
    if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!W(h)) return nullptr;
    if (!parent && menuOrId) SetMenu(h, menuOrId);
    // Reports the first position and size once WM_CREATE has succeeded, so handlers of WM_SIZE can
    // count on what WM_CREATE set up.
    NotifyGeometry(w);
    if (!W(h)) return nullptr;
    if (w->style & WS_VISIBLE) {
        // The bit is taken off so that ShowWindow sees a change from hidden to shown and sends
        // WM_SHOWWINDOW.
        w->style &= ~WS_VISIBLE;
        ShowWindow(h, SW_SHOW);
    }
    return W(h) ? h : nullptr;
}

// Destroys the menu bar widget of a window (menu.cpp).
namespace mfcui {
void DropMenuBar(Window* w);
void KillTimersOf(HWND h);  // queue.cpp
}

// Takes a window down in a fixed order: owned windows, WM_DESTROY with the children still alive,
// the children, WM_NCDESTROY, and last the handle, list entries and widgets. After it returns, no
// pointer to the record may be used.
BOOL DestroyWindow(HWND h)
{
    Window* w = W(h);
    if (!w) {
        t_lastError = ERROR_INVALID_WINDOW_HANDLE;
        return FALSE;
    }
    if (!OnUiThread()) {
        RefuseOffThread("DestroyWindow");
        return FALSE;
    }
    // A handler that calls DestroyWindow on its own window again gets TRUE and does no second
    // teardown.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // owned windows go first
    std::vector<HWND> owned;
    // The handles are collected first because each nested call removes its window from
    // g_topLevels.
    for (Window* t : g_topLevels)
        if (t->owner == h) owned.push_back(t->h);
    for (HWND o : owned) DestroyWindow(o);
    if (g_capture == h) ReleaseCapture();
    if (w->host && w->style & WS_VISIBLE) w->host->hide();
    CallProc(w, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    for (Window* c : w->children) kids.push_back(c->h);
    for (HWND k : kids) DestroyWindow(k);
    CallProc(w, WM_NCDESTROY, 0, 0);
    KillTimersOf(h);
    if (g_focus == h) g_focus = nullptr;
    if (g_active == h) g_active = nullptr;
    // The handle stays valid through both destroy messages so that handlers can use the window.
    // From here on W returns null for it, which is what the checks after each sent message look
    // for.
    DropHandle(h);
    if (w->parent) {
        auto& v = w->parent->children;
        v.erase(std::remove(v.begin(), v.end(), w), v.end());
    } else {
        g_topLevels.erase(std::remove(g_topLevels.begin(), g_topLevels.end(), w), g_topLevels.end());
    }
    if (w->cwnd) {
        // The framework object is not deleted here; it only loses its handle.
        w->cwnd->m_hWnd = nullptr;
        w->cwnd = nullptr;
    }
    if (w->temp) w->temp->m_hWnd = nullptr;
    DropMenuBar(w);
    w->control.reset();
    if (w->host) {
        // The widget may still receive events before Qt deletes it, and the event handlers return
        // when win is null. deleteLater is needed because this call may come from one of the
        // host's own events.
        w->host->win = nullptr;
        w->host->hide();
        w->host->deleteLater();
    }
    delete w;
    return TRUE;
}

BOOL IsWindow(HWND h) { return W(h) != nullptr; }

// TRUE at any depth below parent; a window is not its own child. Owned windows do not count, since
// only parent links are followed.
BOOL IsChild(HWND parent, HWND h)
{
    Window* w = W(h);
    for (Window* p = w ? w->parent : nullptr; p; p = p->parent)
        if (p->h == parent) return TRUE;
    return FALSE;
}

// ---- data ------------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtr(HWND h, int index)
{
    Window* w = W(h);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    // Goes through a signed 32-bit value, so a style with WS_POPUP (0x80000000) comes back
    // negative and must be cast to DWORD before it is used as bits.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    // A child gives its parent, a top-level window its owner.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->h : w->owner);
    case GWLP_HINSTANCE: return 0;
    default: {
        auto it = w->longs.find(index);
        // An index that was never set reads as 0.
        return it == w->longs.end() ? 0 : it->second;
    }
    }
}

LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value)
{
    Window* w = W(h);
    if (!w) return 0;
    // Read before the change, because the old value is the return value; 0 can therefore mean
    // either an old value of 0 or an unknown window.
    LONG_PTR old = GetWindowLongPtr(h, index);
    switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_ID: w->id = static_cast<UINT_PTR>(value); break;
    case GWL_STYLE: {
        DWORD was = w->style;
        w->style = static_cast<DWORD>(value);
        // Only bits that differ reach the widget. Enabling or showing in this way sends no
        // WM_ENABLE or WM_SHOWWINDOW from here, unlike EnableWindow and ShowWindow.
        if ((was ^ w->style) & WS_DISABLED) w->host->setEnabled(!(w->style & WS_DISABLED));
        if ((was ^ w->style) & WS_VISIBLE) w->host->setVisible(w->style & WS_VISIBLE);
        if (!w->parent && ((was ^ w->style) & (WS_THICKFRAME | WS_CAPTION))) {
            // KeepFixedFrame only ever sets limits. The old ones must be lifted first, or a window
            // that gains a sizing border would stay fixed.
            w->host->setMinimumSize(0, 0);
            w->host->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            KeepFixedFrame(w, w->host->size());
        }
        if (w->control) w->control->StyleChanged();
        RelayoutFrame(w);
        break;
    }
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); RelayoutFrame(w); break;
    default: w->longs[index] = value;
    }
    return old;
}

int GetDlgCtrlID(HWND h)
{
    Window* w = W(h);
    return w && w->parent ? static_cast<int>(w->id) : 0;
}

BOOL SetWindowText(HWND h, LPCTSTR text)
{
    // A null text is sent as an empty string, so handlers of WM_SETTEXT receive a valid pointer
    // from here.
    return W(h) ? static_cast<BOOL>(::SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u""))) : FALSE;
}

int GetWindowText(HWND h, LPTSTR buffer, int maxCount)
{
    if (!W(h) || !buffer || maxCount <= 0) return 0;
    return static_cast<int>(::SendMessage(h, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND h) { return W(h) ? static_cast<int>(::SendMessage(h, WM_GETTEXTLENGTH, 0, 0)) : 0; }

CString GetWindowTextString(HWND h)
{
    int n = GetWindowTextLength(h);
    // One unit more than the length leaves room for the terminator. The string is then cut to the
    // count really copied, in case the two messages disagree.
    std::u16string s(static_cast<size_t>(n) + 1, u'\0');
    int got = GetWindowText(h, s.data(), n + 1);
    s.resize(static_cast<size_t>(std::max(0, got)));
    return CString(std::move(s));
}

BOOL SetProp(HWND h, LPCTSTR name, void* data)
{
    Window* w = W(h);
    if (!w || !name) return FALSE;
    // The pointer is stored as it is and is not freed here. RemoveProp hands it back, and
    // destroying the window merely drops the entry, so the setter stays responsible for what it
    // points to.
    w->props[name] = data;
    return TRUE;
}

void* GetProp(HWND h, LPCTSTR name)
{
    Window* w = W(h);
    if (!w || !name) return nullptr;
    auto it = w->props.find(name);
    return it == w->props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND h, LPCTSTR name)
{
    Window* w = W(h);
    if (!w || !name) return nullptr;
    auto it = w->props.find(name);
    if (it == w->props.end()) return nullptr;
    void* d = it->second;
    w->props.erase(it);
    return d;
}

// ---- relations -------------------------------------------------------------------------------

HWND GetParent(HWND h)
{
    Window* w = W(h);
    if (!w) return nullptr;
    if (w->parent) return w->parent->h;
    return w->owner;
}

HWND SetParent(HWND h, HWND newParent)
{
    Window* w = W(h);
    Window* np = W(newParent);
    // Moves a child from one parent to another. A top-level window, or a missing new parent, is
    // refused with null.
    if (!w || !w->parent || !np) return nullptr;
    HWND old = w->parent->h;
    auto& v = w->parent->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
    w->parent = np;
    np->children.push_back(w);
    QPoint pos = w->host->pos();
    w->host->setParent(np->host);
    // Qt hides a widget when its parent changes and may shift it, so the position is put back and
    // a visible window is shown again.
    w->host->move(pos);
    if (w->style & WS_VISIBLE) w->host->show();
    return old;
}

HWND GetAncestor(HWND h, UINT flags)
{
    Window* w = W(h);
    if (!w) return nullptr;
    if (flags == GA_PARENT) return w->parent ? w->parent->h : nullptr;
    while (w->parent) w = w->parent;
    // GA_ROOT stops at the top of the parent chain. GA_ROOTOWNER goes on to the owner and up that
    // window's chain, until a window has no live owner: for a button in a dialog owned by a frame,
    // the first gives the dialog and the second the frame.
    if (flags == GA_ROOTOWNER)
        while (W(w->owner)) {
            w = W(w->owner);
            while (w->parent) w = w->parent;
        }
    return w->h;
}

HWND GetWindow(HWND h, UINT cmd)
{
    Window* w = W(h);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->h;
    if (cmd == GW_OWNER) return w->owner;
    // Siblings are the parent's children, or all top-level windows. They are walked in list order,
    // in which new windows are appended at the end.
    const std::vector<Window*>& sib = w->parent ? w->parent->children : g_topLevels;
    auto it = std::find(sib.begin(), sib.end(), w);
    if (it == sib.end()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST: return sib.front()->h;
    case GW_HWNDLAST: return sib.back()->h;
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : (*(it + 1))->h;
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : (*(it - 1))->h;
    }
    return nullptr;
}

HWND GetTopWindow(HWND h)
{
    if (!h) return g_topLevels.empty() ? nullptr : g_topLevels.front()->h;
    return GetWindow(h, GW_CHILD);
}

HWND GetDlgItem(HWND dialog, int id)
{
    Window* w = W(dialog);
    if (!w) return nullptr;
    // Looks at direct children only, and the first match wins if two share an id.
    for (Window* c : w->children)
        if (static_cast<int>(c->id) == id) return c->h;
    return nullptr;
}

HWND GetDesktopWindow() { return nullptr; }

HWND FindWindow(LPCTSTR className, LPCTSTR windowName)
{
    std::u16string key = className ? ClassKey(className) : std::u16string();
    for (Window* t : g_topLevels) {
        // Class names compare without regard to case, titles exactly. A null argument matches
        // every window.
        if (className && Lower(t->cls->name) != key) continue;
        if (windowName && t->text != windowName) continue;
        return t->h;
    }
    // a window of the same class in another instance of this user
    if (className && !windowName) return FindRemoteWindow(className);
    return nullptr;
}

static bool EnumChildrenRec(Window* w, WNDENUMPROC proc, LPARAM lp)
{
    // The callback may destroy or create windows, so handles are copied and each is looked up
    // again before going deeper. A child is reported before its own children, and one false answer
    // ends the whole walk.
    std::vector<HWND> kids;
    for (Window* c : w->children) kids.push_back(c->h);
    for (HWND k : kids) {
        if (!proc(k, lp)) return false;
        if (Window* c = W(k))
            if (!EnumChildrenRec(c, proc, lp)) return false;
    }
    return true;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp)
{
    Window* w = W(parent);
    if (!w || !proc) return FALSE;
    EnumChildrenRec(w, proc, lp);
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp)
{
    std::vector<HWND> tops;
    for (Window* t : g_topLevels) tops.push_back(t->h);
    // Windows closed by an earlier callback are skipped. Stopping early still returns TRUE.
    for (HWND t : tops)
        if (W(t) && !proc(t, lp)) break;
    return TRUE;
}

HWND GetLastActivePopup(HWND h)
{
    if (IsRemoteWindow(h)) return h;  // the other instance raises its own pop-up
    // the most recent visible window owned by h, or h itself
    for (auto it = g_topLevels.rbegin(); it != g_topLevels.rend(); ++it)
        if ((*it)->owner == h && ((*it)->style & WS_VISIBLE)) return (*it)->h;
    return h;
}

HWND WindowFromPoint(POINT pt)
{
    QWidget* wid = QApplication::widgetAt(pt.x, pt.y);
    Window* w = wid ? WindowOfWidget(wid) : nullptr;
    return w ? w->h : nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt)
{
    Window* w = W(parent);
    if (!w) return nullptr;
    // The point arrives in client coordinates, while the children's geometry counts from the
    // corner of the host.
    QPoint p = QPoint(pt.x, pt.y) + ClientOrigin(w);
    if (!w->host->rect().contains(p)) return nullptr;
    // Searched from the last child back, since a later child lies above an earlier one unless it
    // was restacked. Only direct children are tried; a point that hits none of them gives the
    // parent itself.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if ((*it)->host->geometry().contains(p)) return (*it)->h;
    return parent;
}

// ---- state and geometry ----------------------------------------------------------------------

BOOL ShowWindow(HWND h, int cmd)
{
    if (IsRemoteWindow(h)) return cmd == SW_RESTORE ? AskRemote(h, "RESTORE") : FALSE;
    Window* w = W(h);
    if (!w) return FALSE;
    if (!OnUiThread()) {
        RefuseOffThread("ShowWindow");
        return FALSE;
    }
    // The return value is the visibility before the call, not success.
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    // WM_SHOWWINDOW goes out only on a real change, and before the style bit flips, so the handler
    // still sees the old state.
    if (show != static_cast<bool>(was)) {
        ::SendMessage(h, WM_SHOWWINDOW, show, 0);
        if (!W(h)) return was;
    }
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    if (!show) {
        w->host->hide();
        return was;
    }
    if (!w->parent) {
        // a frame of a class of the program's own can be found by a second start
        if (w->cls->builtin == Builtin::None && w->cls->name.rfind(u"Afx:", 0) != 0) ListenForInstance(w->cls->name);
        switch (cmd) {
        case SW_SHOWMAXIMIZED: w->host->showMaximized(); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE: w->host->showMinimized(); break;
        case SW_RESTORE:
        case SW_SHOWNORMAL: w->host->showNormal(); break;
        default:
            // a window shown without activation does not take it from the window that has it
            w->host->setAttribute(Qt::WA_ShowWithoutActivating, cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE);
            w->host->show();
        }
        // The three commands without activation leave stacking and focus alone; all other visible
        // ones raise and activate the window.
        if (cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE) {
            w->host->raise();
            w->host->activateWindow();
        }
    } else {
        w->host->show();
    }
    return was;
}

BOOL IsWindowVisible(HWND h)
{
    // A window counts as visible only if it and all its parents have WS_VISIBLE: a shown button in
    // a hidden dialog gives FALSE. A minimized window still counts.
    for (Window* w = W(h); w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return W(h) ? TRUE : FALSE;
}

BOOL IsIconic(HWND h)
{
    if (IsRemoteWindow(h)) return AskRemote(h, "ICONIC");
    Window* w = W(h);
    return w && !w->parent && w->host->isMinimized();
}

BOOL IsZoomed(HWND h)
{
    Window* w = W(h);
    return w && !w->parent && w->host->isMaximized();
}

BOOL EnableWindow(HWND h, BOOL enable)
{
    Window* w = W(h);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    // Nothing changes and no message is sent if the window is already in the wanted state. The
    // return value is TRUE if it was disabled before.
    if (static_cast<bool>(enable) == !wasDisabled) return wasDisabled;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    w->host->setEnabled(enable);
    // Clears only the record, so GetFocus stops naming a disabled window; this line sends no
    // WM_KILLFOCUS.
    if (!enable && g_focus == h) g_focus = nullptr;
    ::SendMessage(h, WM_ENABLE, enable, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND h)
{
    Window* w = W(h);
    return w && !(w->style & WS_DISABLED);
}

// Changes position, size, frame, stacking and visibility in that order, each unless its flag rules
// it out. x and y are parent client coordinates for a child and screen coordinates for a top-level
// window.
BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    Window* w = W(h);
    if (!w) return FALSE;
    if (!OnUiThread()) {
        RefuseOffThread("SetWindowPos");
        return FALSE;
    }
    QRect g = w->host->geometry();
    QPoint org = w->parent ? ClientOrigin(w->parent) : QPoint();
    if (!(flags & SWP_NOMOVE)) g.moveTopLeft(org + QPoint(x, y));
    if (!(flags & SWP_NOSIZE)) {
        if (w->control && w->control->FixedHeight() > 0) cy = w->control->FixedHeight();
        g.setSize(QSize(std::max(0, cx), std::max(0, cy)));
    }
    // A fixed-size window has equal minimum and maximum sizes. They must move to the new size
    // first, or Qt would hold setGeometry to the old one.
    if (g.size() != w->host->size()) KeepFixedFrame(w, g.size());
    if (g != w->host->geometry()) w->host->setGeometry(g);
    if (flags & SWP_FRAMECHANGED) {
        // The first SWP_FRAMECHANGED turns on the window's own frame handling for good: from then
        // on it receives WM_NCCALCSIZE, WM_NCPAINT and WM_NCHITTEST.
        w->ncCalc = true;
        RelayoutFrame(w);
        if (!W(h)) return FALSE;
        w->host->update();
    }
    if (!(flags & SWP_NOZORDER)) {
        // HWND_TOP is null, so a null after raises the window unless SWP_NOZORDER is given.
        if (after == HWND_TOP) w->host->raise();
        else if (after == HWND_BOTTOM) w->host->lower();
        else if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            if (!w->parent) {
                bool vis = w->host->isVisible();
                w->host->setWindowFlag(Qt::WindowStaysOnTopHint, after == HWND_TOPMOST);
                // Changing a window flag makes Qt hide the widget, so a window that was visible
                // has to be shown again.
                if (vis) w->host->show();
                if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
                else w->exStyle &= ~WS_EX_TOPMOST;
            }
        } else if (Window* a = W(after)) {
            w->host->stackUnder(a->host);
        }
    }
    RelayoutFrame(w);
    // A hidden host gets its resize and move events only when it is shown, so the change is
    // reported here. If the events already came, the stored values stop a second message.
    NotifyGeometry(w);
    if (!W(h)) return TRUE;
    if (flags & SWP_SHOWWINDOW) ShowWindow(h, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint)
{
    return SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND h, RECT* r)
{
    Window* w = W(h);
    if (!w || !r) return FALSE;
    QPoint tl = w->parent ? w->host->mapToGlobal(QPoint(0, 0)) : w->host->geometry().topLeft();
    if (w->parent) {
        // mapToGlobal of a child of a hidden top-level still follows the parents' geometry
        tl = w->host->mapTo(w->host->window(), QPoint(0, 0)) + w->host->window()->geometry().topLeft();
    }
    *r = RECT{tl.x(), tl.y(), tl.x() + w->host->width(), tl.y() + w->host->height()};
    return TRUE;
}

BOOL GetClientRect(HWND h, RECT* r)
{
    Window* w = W(h);
    if (!w || !r) return FALSE;
    QSize s = ClientSize(w);
    *r = RECT{0, 0, s.width(), s.height()};
    return TRUE;
}

BOOL GetWindowPlacement(HWND h, WINDOWPLACEMENT* wp)
{
    Window* w = W(h);
    if (!w || !wp) return FALSE;
    wp->showCmd = IsIconic(h) ? SW_SHOWMINIMIZED : IsZoomed(h) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    QRect g = w->parent ? w->host->geometry().translated(-ClientOrigin(w->parent)) : w->host->normalGeometry();
    // normalGeometry holds the size to return to from a maximized or minimized state; when it is
    // not valid the current geometry is used.
    if (!g.isValid()) g = w->host->geometry();
    wp->rcNormalPosition = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return TRUE;
}

BOOL SetWindowPlacement(HWND h, const WINDOWPLACEMENT* wp)
{
    if (!W(h) || !wp) return FALSE;
    const RECT& r = wp->rcNormalPosition;
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsWindowVisible(h) || wp->showCmd != SW_HIDE) ShowWindow(h, static_cast<int>(wp->showCmd));
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL, DWORD exStyle)
{
    // top-level frames belong to the window manager: the window rectangle is the client rectangle
    if (!r) return FALSE;
    if (style & WS_CHILD) {
        // With a client edge, a client rectangle of 0, 0, 100, 20 becomes -2, -2, 102, 22. Menus
        // and scroll bars are not added.
        int b = (exStyle & WS_EX_CLIENTEDGE) ? 2 : (style & WS_BORDER) ? 1 : 0;
        r->left -= b, r->top -= b, r->right += b, r->bottom += b;
    }
    return TRUE;
}

static QPoint ClientToGlobal(Window* w, QPoint p)
{
    QPoint inHost = p + ClientOrigin(w);
    // Goes by way of the top-level widget's geometry, so the result also holds for windows that
    // are not shown yet. GetWindowRect computes in the same way, which keeps the two consistent.
    QWidget* top = w->host->window();
    return w->host->mapTo(top, inHost) + top->geometry().topLeft();
}

BOOL ClientToScreen(HWND h, POINT* pt)
{
    Window* w = W(h);
    if (!w || !pt) return FALSE;
    QPoint g = ClientToGlobal(w, QPoint(pt->x, pt->y));
    pt->x = g.x(), pt->y = g.y();
    return TRUE;
}

BOOL ScreenToClient(HWND h, POINT* pt)
{
    Window* w = W(h);
    if (!w || !pt) return FALSE;
    // Only offsets are involved, so finding the screen position of the client corner and
    // subtracting it is enough.
    QPoint zero = ClientToGlobal(w, QPoint(0, 0));
    pt->x -= zero.x(), pt->y -= zero.y();
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count)
{
    POINT o{0, 0};
    if (from) ClientToScreen(from, &o);
    POINT t{0, 0};
    if (to) ClientToScreen(to, &t);
    // A null handle stands for the screen and leaves its corner at 0, 0. From a client corner at
    // (100, 50) to one at (30, 20) every point moves by (70, 30), and the two shifts are also
    // returned packed into the low and high words.
    int dx = o.x - t.x, dy = o.y - t.y;
    for (UINT i = 0; i < count; ++i) pts[i].x += dx, pts[i].y += dy;
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// ---- painting --------------------------------------------------------------------------------

static QRect QR(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase)
{
    Window* w = W(h);
    if (!w) return FALSE;
    if (!OnUiThread()) {
        RefuseOffThread("InvalidateRect");
        return FALSE;
    }
    QRect all(QPoint(0, 0), ClientSize(w));
    // QR makes up for the different conventions: RECT's right and bottom lie just outside, QRect's
    // just inside. A RECT of 0, 0, 10, 10 covers pixels 0 to 9.
    QRect r = rect ? QR(*rect).intersected(all) : all;
    // A plain toolkit control keeps no invalid region; Qt repaints the whole widget, whatever
    // rectangle was given.
    if (w->control && !w->customPaint) {
        if (w->control->widget) w->control->widget->update();
        return TRUE;
    }
    if (r.isEmpty()) return TRUE;
    w->invalid += r;
    if (erase) w->erase = true;
    // With redrawing locked the region still grows, but no repaint is requested; LockWindowUpdate
    // turns updates on again later.
    if (!w->redrawOff) w->host->update(r.translated(ClientOrigin(w)));
    return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* rect)
{
    Window* w = W(h);
    if (!w) return FALSE;
    if (rect) w->invalid -= QR(*rect);
    else w->invalid = QRegion();
    return TRUE;
}

BOOL GetUpdateRect(HWND h, RECT* rect, BOOL)
{
    Window* w = W(h);
    if (!w) return FALSE;
    QRect b = w->invalid.boundingRect();
    // The right edge is taken as left plus width because QRect's own right() is inclusive. With
    // nothing invalid the rectangle is all zeros and the result is FALSE.
    if (rect) *rect = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return !w->invalid.isEmpty();
}

BOOL UpdateWindow(HWND h)
{
    Window* w = W(h);
    if (!w) return FALSE;
    if (!OnUiThread()) {
        RefuseOffThread("UpdateWindow");
        return FALSE;
    }
    // Paints now instead of waiting for Qt's paint event. Nothing is sent when nothing is invalid,
    // when a toolkit control does its own painting, or when the client area is empty.
    if (!w->invalid.isEmpty() && !w->painter && (!w->control || w->customPaint) && !ClientSize(w).isEmpty()) {
        // Brings the backing image up to size first, so that WM_PAINT does not draw into one of
        // the old size.
        if (w->BackingSize() != ClientSize(w)) RelayoutFrame(w);
        ::SendMessage(h, WM_PAINT, 0, 0);
        if (!W(h)) return TRUE;
        w->invalid = QRegion();
        // WM_PAINT changed only the image; this asks Qt to copy it to the screen.
        w->host->update();
    }
    return TRUE;
}

BOOL RedrawWindow(HWND h, const RECT* rect, void*, UINT flags)
{
    Window* w = W(h);
    if (!w) return FALSE;
    if (flags & RDW_INVALIDATE) InvalidateRect(h, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    // The frame strip is outside the client area and so never part of w->invalid; updating the
    // whole host makes paintEvent ask for it again.
    if ((flags & RDW_FRAME) && (flags & RDW_INVALIDATE) && w->ncCalc && w->host) w->host->update();
    if (flags & RDW_VALIDATE) ValidateRect(h, rect);
    // Children are invalidated as a whole, since rect is in the parent's coordinates, and
    // RDW_UPDATENOW is taken off before the flags are passed down.
    if (flags & RDW_ALLCHILDREN)
        for (Window* c : w->children) RedrawWindow(c->h, nullptr, nullptr, flags & ~RDW_UPDATENOW);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(h);
    return TRUE;
}

static void EnsureBacking(Window* w)
{
    if (w->BackingSize() != ClientSize(w)) RelayoutFrame(w);
    MakePendingBacking(w);
    if (w->backing.isNull()) {
        // A device context needs an image to draw on even when the client area is empty, so at
        // least one pixel is made.
        QSize sz = ClientSize(w).expandedTo(QSize(1, 1));
        w->backing = QImage(sz, QImage::Format_ARGB32_Premultiplied);
        w->backing.fill(Qt::white);
    }
}

// device contexts of windows paint on the window's canvas; the screen follows when they end
static HDC MakeDc(Window* w, const QRegion* clip)
{
    EnsureBacking(w);
    HWND h = w->h;
    HDC dc;
    if (clip) {
        // This form serves BeginPaint and is limited to the region being painted.
        dc = QtCreatePaintDeviceDC(&w->backing, clip);
    } else {
        // The callback holds the handle and not the pointer, because the window may be destroyed
        // while the device context is still open.
        dc = QtCreateImageDC(&w->backing, [h] {
            if (Window* ww = W(h))
                if (!ww->redrawOff) ww->host->update();
        });
    }
    if (dc) {
        g_dcs[dc] = DcRec{w, nullptr};
        ++w->painterRefs;
    }
    return dc;
}

static void FreeDc(HDC dc)
{
    auto it = g_dcs.find(dc);
    // Handles that were not made for a window here are left alone, so a second EndPaint or
    // ReleaseDC for the same handle does nothing.
    if (it == g_dcs.end()) return;
    Window* w = it->second.w;
    g_dcs.erase(it);
    ::DeleteDC(dc);
    std::lock_guard lk(g_tableLock);
    // The window may have been deleted since the device context was made. Its pointer is only
    // compared with those in the table, and followed only if it is still there.
    for (auto& [hh, ww] : g_windows)
        if (ww == w) {
            if (w->painterRefs > 0) --w->painterRefs;
            if (!w->redrawOff && !w->inNcPaint) w->host->update();
        }
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps)
{
    Window* w = W(h);
    if (!w || !ps) return nullptr;
    QRegion region = w->invalid;
    // Called with nothing invalid, the whole client area is offered for painting, not an empty
    // region.
    if (region.isEmpty()) region = QRegion(QRect(QPoint(0, 0), ClientSize(w)));
    HDC dc = MakeDc(w, &region);
    QRect b = region.boundingRect();
    ps->hdc = dc;
    ps->rcPaint = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    ps->fErase = FALSE;
    if (w->erase) {
        // Cleared before WM_ERASEBKGND goes out, so the background is erased once per request.
        // fErase is TRUE only if the handler returned 0, which leaves the erasing to the painter.
        w->erase = false;
        ps->fErase = ::SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    }
    // Marks the painting as taken care of, so UpdateWindow does not send another WM_PAINT for the
    // same area.
    w->invalid = QRegion();
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps)
{
    if (ps && ps->hdc) FreeDc(ps->hdc);
    return TRUE;
}

HDC GetDC(HWND h)
{
    Window* w = W(h);
    // There is no device context for the screen here: a null handle gives null.
    if (!w || !OnUiThread()) return nullptr;
    return MakeDc(w, nullptr);
}

HDC GetWindowDC(HWND h)
{
    Window* w = W(h);
    if (!w || !OnUiThread()) return nullptr;
    // Without frame handling of its own, a window gets the ordinary client device context, with
    // its origin at the client corner.
    if (!w->ncCalc) return GetDC(h);
    // a window that draws its own frame strip: the whole window, in window coordinates
    if (w->ncImage.size() != w->host->size()) {
        w->ncImage = QImage(w->host->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        w->ncImage.fill(Qt::transparent);
    }
    HDC dc = QtCreateImageDC(&w->ncImage);
    if (dc) {
        g_dcs[dc] = DcRec{w, nullptr};
        ++w->painterRefs;
    }
    return dc;
}

int ReleaseDC(HWND, HDC dc)
{
    FreeDc(dc);
    return 1;
}

namespace mfcui {
bool FillBackground(Window* w, HDC dc)
{
    HBRUSH b = w->cls->wc.hbrBackground;
    if (!b) return false;
    auto v = reinterpret_cast<uintptr_t>(b);
    // Small values are not brushes but a system colour index plus one: 6 stands for index 5. The
    // range test separates them from real brush handles.
    if (v > 0 && v <= 32) b = ::GetSysColorBrush(static_cast<int>(v - 1));
    QSize s = ClientSize(w);
    RECT r{0, 0, s.width(), s.height()};
    return ::FillRect(dc, &r, b) != 0;
}
}  // namespace mfcui

BOOL BringWindowToTop(HWND h)
{
    Window* w = W(h);
    if (!w) return FALSE;
    w->host->raise();
    if (!w->parent) w->host->activateWindow();
    return TRUE;
}

BOOL SetForegroundWindow(HWND h)
{
    if (IsRemoteWindow(h)) return AskRemote(h, "RAISE");
    Window* w = W(h);
    if (!w) return FALSE;
    while (w->parent) w = w->parent;
    w->host->raise();
    w->host->activateWindow();
    return TRUE;
}

HWND GetForegroundWindow()
{
    QWidget* a = QApplication::activeWindow();
    Window* w = a ? WindowOfWidget(a) : nullptr;
    // When Qt reports no active window, or one that belongs to no record, the last recorded one is
    // returned.
    return w ? w->h : g_active;
}

HWND SetActiveWindow(HWND h)
{
    HWND old = GetActiveWindow();
    SetForegroundWindow(h);
    // The window manager may confirm the activation only later, so the record is set at once for
    // callers that ask straight away.
    if (W(h)) g_active = GetAncestor(h, GA_ROOT);
    return old;
}

HWND GetActiveWindow() { return W(g_active) ? g_active : GetForegroundWindow(); }

BOOL FlashWindow(HWND h, BOOL)
{
    Window* w = W(h);
    if (!w) return FALSE;
    QApplication::alert(w->host->window());
    return TRUE;
}

BOOL LockWindowUpdate(HWND h)
{
    static HWND locked = nullptr;
    // Only one window can be locked. The previous one is released first, so calling with a null
    // handle simply unlocks.
    if (Window* w = W(locked)) {
        w->redrawOff = false;
        w->host->setUpdatesEnabled(true);
    }
    locked = h;
    if (Window* w = W(h)) {
        w->redrawOff = true;
        w->host->setUpdatesEnabled(false);
    }
    return TRUE;
}

// ---- focus and capture -----------------------------------------------------------------------

HWND SetFocus(HWND h)
{
    HWND old = W(g_focus) ? g_focus : nullptr;
    if (!OnUiThread()) {
        RefuseOffThread("SetFocus");
        return nullptr;
    }
    Window* w = W(h);
    if (!h) {
        if (old) {
            g_focus = nullptr;
            // Losing focus to nothing is ignored by the focusChanged handler in EnsureApp, so
            // WM_KILLFOCUS is sent from here.
            if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
            if (W(old)) ::SendMessage(old, WM_KILLFOCUS, 0, 0);
        }
        return old;
    }
    if (!w || (w->style & WS_DISABLED)) return old;
    // For a toolkit control the inner widget must take the keyboard, or the widget it names as its
    // focus proxy; otherwise the host does.
    QWidget* target = (w->control && w->control->widget && !w->customPaint) ? w->control->widget : w->host;
    if (auto* fp = target->focusProxy()) target = fp;
    target->setFocus(Qt::OtherFocusReason);
    // If Qt moved the focus at once, the focusChanged handler has already set g_focus and sent
    // both messages, and this branch is skipped, so the windows hear of the change only once.
    if (g_focus != h) {
        // the toolkit gives no focus to a window that is not active; keep the platform's idea of it
        g_focus = h;
        if (W(old)) ::SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
        if (W(h) && g_focus == h) ::SendMessage(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus() { return W(g_focus) ? g_focus : nullptr; }

HWND SetCapture(HWND h)
{
    HWND old = W(g_capture) ? g_capture : nullptr;
    Window* w = W(h);
    if (!w || !OnUiThread()) return old;
    if (old == h) return old;
    // The old grab is released before the new one is taken, and g_capture changes before
    // WM_CAPTURECHANGED, so the losing window already sees the new owner.
    if (Window* o = W(old)) o->host->releaseMouse();
    g_capture = h;
    w->host->grabMouse();
    if (old) ::SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
    return old;
}

BOOL ReleaseCapture()
{
    HWND old = g_capture;
    // Cleared before the message goes out, so a handler that calls ReleaseCapture again finds
    // nothing to release.
    g_capture = nullptr;
    if (Window* o = W(old)) {
        o->host->releaseMouse();
        ::SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() { return W(g_capture) ? g_capture : nullptr; }

// ---- cursors ---------------------------------------------------------------------------------

namespace mfcui {
// Every call makes a new handle, even for an equal cursor; LoadCursor avoids repeats by
// remembering its results.
HCURSOR CursorHandle(const QCursor& c)
{
    HCURSOR h = reinterpret_cast<HCURSOR>(g_nextCursor);
    g_nextCursor += 4;
    g_cursors[h] = c;
    return h;
}
bool CursorOf(HCURSOR h, QCursor& out)
{
    auto it = g_cursors.find(h);
    if (it == g_cursors.end()) return false;
    out = it->second;
    return true;
}
HWND g_cursorTarget = nullptr;  // the window whose WM_SETCURSOR runs now
HCURSOR LoadResourceCursor(UINT id);  // resources_ui.cpp
}  // namespace mfcui

HCURSOR LoadCursor(HINSTANCE, LPCTSTR name)
{
    EnsureApp();
    static std::map<ULONG_PTR, HCURSOR> stock;
    auto id = reinterpret_cast<ULONG_PTR>(name);
    // Only numeric ids are supported; a cursor named by a string gives null.
    if (!IS_INTRESOURCE_UI(name)) return nullptr;
    auto it = stock.find(id);
    if (it != stock.end()) return it->second;
    Qt::CursorShape shape;
    switch (id) {
    case 32512: shape = Qt::ArrowCursor; break;
    case 32513: shape = Qt::IBeamCursor; break;
    case 32514: shape = Qt::WaitCursor; break;
    case 32515: shape = Qt::CrossCursor; break;
    case 32516: shape = Qt::UpArrowCursor; break;
    case 32642: shape = Qt::SizeFDiagCursor; break;
    case 32643: shape = Qt::SizeBDiagCursor; break;
    case 32644: shape = Qt::SizeHorCursor; break;
    case 32645: shape = Qt::SizeVerCursor; break;
    case 32646: shape = Qt::SizeAllCursor; break;
    case 32648: shape = Qt::ForbiddenCursor; break;
    case 32649: shape = Qt::PointingHandCursor; break;
    case 32650: shape = Qt::BusyCursor; break;
    case 32651: shape = Qt::WhatsThisCursor; break;
    default: {
        HCURSOR c = LoadResourceCursor(static_cast<UINT>(id));
        // A failed load is not remembered, so the next call tries again.
        if (c) stock[id] = c;
        return c;
    }
    }
    HCURSOR c = CursorHandle(QCursor(shape));
    stock[id] = c;
    return c;
}

HCURSOR SetCursor(HCURSOR c)
{
    HCURSOR old = g_cursor;
    g_cursor = c;
    QCursor qc;
    // The cursor goes to the window now handling WM_SETCURSOR, or else to the one with the
    // capture. With neither, only the handle is recorded.
    Window* w = W(g_cursorTarget);
    if (!w) w = W(g_capture);
    if (w) {
        // An unknown handle leaves the shown shape as it was, while a null handle hides the
        // pointer over the window.
        if (c && CursorOf(c, qc)) {
            w->host->setCursor(qc);
            if (w->control && w->control->widget) w->control->widget->setCursor(qc);
        } else if (!c) {
            w->host->setCursor(Qt::BlankCursor);
        }
    }
    return old;
}

HCURSOR GetCursor() { return g_cursor; }

int ShowCursor(BOOL show)
{
    static int count = 0;
    count += show ? 1 : -1;
    return count;
}

namespace {
// The display server does not confine the pointer for us: the positions reported are clamped.
std::optional<RECT> g_cursorClip;
}  // namespace

BOOL ClipCursor(const RECT* rect)
{
    // A null or empty rectangle lifts the limit, so a stored rectangle is at least one pixel wide
    // and high.
    if (rect && rect->right > rect->left && rect->bottom > rect->top)
        g_cursorClip = *rect;
    else
        g_cursorClip.reset();
    return TRUE;
}

namespace mfcui {
POINT ClampToCursorClip(POINT p)
{
    if (!g_cursorClip) return p;
    // right and bottom lie just outside, so with right = 100 the largest x is 99. std::clamp needs
    // the lower limit not to exceed the upper one, which ClipCursor's test guarantees.
    p.x = std::clamp<LONG>(p.x, g_cursorClip->left, g_cursorClip->right - 1);
    p.y = std::clamp<LONG>(p.y, g_cursorClip->top, g_cursorClip->bottom - 1);
    return p;
}
}  // namespace mfcui

UINT GetDoubleClickTime() { return static_cast<UINT>(QApplication::doubleClickInterval()); }

// ---- system values ---------------------------------------------------------------------------

int GetSystemMetrics(int index)
{
    EnsureApp();
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen, a size of 1024 by 768 is assumed so that callers do not divide by or lay
    // out to zero.
    QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
    QStyle* st = QApplication::style();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return g.width();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return g.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return st->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return st->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return st->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CYCAPTION: return st->pixelMetric(QStyle::PM_TitleBarHeight);
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_SWAPBUTTON: return 0;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    // The available geometry leaves out space the desktop reserves, such as panels, unlike the
    // full size given for SM_CXSCREEN.
    case SM_CXMAXIMIZED: return s ? s->availableGeometry().width() : g.width();
    case SM_CYMAXIMIZED: return s ? s->availableGeometry().height() : g.height();
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    default: return 0;
    }
}

BOOL SystemParametersInfo(UINT action, UINT, void* data, UINT)
{
    EnsureApp();
    // Only the work area and the non-client fonts are answered; any other action, or a null data
    // pointer, returns FALSE.
    if (action == SPI_GETWORKAREA && data) {
        QScreen* s = QGuiApplication::primaryScreen();
        QRect a = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        *static_cast<RECT*>(data) = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
        return TRUE;
    }
    if (action == SPI_GETNONCLIENTMETRICS && data) {
        auto* m = static_cast<NONCLIENTMETRICS*>(data);
        LOGFONTW lf{};
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        // All five fonts start as the default interface font; the main caption is then made bold
        // on its own copy.
        m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = lf;
        m->lfCaptionFont.lfWeight = FW_BOLD;
        return TRUE;
    }
    return FALSE;
}

BOOL MessageBeep(UINT)
{
    // Qt's beep needs an application object and the interface thread; anywhere else the system
    // layer's beep is used.
    if (QCoreApplication::instance() && IsUiThread()) QApplication::beep();
    else win32::Beep();
    return TRUE;
}


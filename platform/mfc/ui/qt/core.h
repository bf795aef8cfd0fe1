#pragma once
// Platform-internal: the window records behind the handles, and the pieces the controls, dialogs
// and menus share. Qt types are fine here; this header never reaches system code.
#include "platform/mfc/ui/ncdrop.h"

#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

class CWnd;
class QScrollBar;
class QPainter;

namespace mfcui {

enum class Builtin { None, Button, Edit, Static, ListBox, ComboBox, ScrollBar, UpDown, Progress, Trackbar,
                     Tab, TreeView, ListView, Animate, Tooltip, Dialog };

struct WndClass
{
    std::u16string name;
    WNDCLASS wc;
    Builtin builtin = Builtin::None;
};

struct Window;
class HostWidget;

// The behaviour of a standard control class over its Qt widget.
class Control : public QObject
{
public:
    explicit Control(Window* w) : win(w) {}
    ~Control() override;
    virtual QWidget* CreateWidget(QWidget* host) = 0;
    // Handles the class's own messages; sets handled when it did.
    virtual LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) = 0;
    virtual UINT DlgCode() { return 0; }
    virtual void Layout();
    virtual void StyleChanged() {}
    virtual int FixedHeight() const { return -1; }  // a height the control keeps whatever it is given
    // Sends a WM_COMMAND notification to the parent.
    void NotifyParent(WORD code);
    LRESULT NotifyParentNM(NMHDR* hdr);
    QWidget* widget = nullptr;
    Window* win;
    int programmatic = 0;  // >0 while a change comes from a message, not from the user
};

struct ScrollBarState
{
    SCROLLINFO si{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};
    QScrollBar* bar = nullptr;
    bool shown = false;
    bool tracking = false;
};

struct DialogData;
struct MenuData;

struct Window
{
    HWND h = nullptr;
    WndClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0, exStyle = 0;
    UINT_PTR id = 0;
    Window* parent = nullptr;
    HWND owner = nullptr;
    std::vector<Window*> children;
    HostWidget* host = nullptr;
    std::unique_ptr<Control> control;
    CWnd* cwnd = nullptr;
    std::unique_ptr<CWnd> temp;
    std::u16string text;
    HMENU menu = nullptr;
    HFONT font = nullptr;
    HICON iconBig = nullptr, iconSmall = nullptr;
    std::map<int, LONG_PTR> longs;
    std::map<std::u16string, void*> props;
    QRegion invalid;
    bool erase = false;
    QImage backing;
    // A hidden window's backing is made once it is shown or drawn: until then only the size it
    // would have and the part of the old one that every size since kept are noted.
    bool backingPending = false;
    QSize pendingSize;
    QRect backingKeep;
    QSize BackingSize() const { return backingPending ? pendingSize : backing.size(); }
    QPainter* painter = nullptr;
    int painterRefs = 0;
    ScrollBarState sb[2];
    QSize lastSize{-1, -1};
    QPoint lastPos{-100000, -100000};
    std::unique_ptr<DialogData> dlg;
    QWidget* menuBar = nullptr;
    QMargins nc;
    bool destroying = false, customPaint = false, trackLeave = false, redrawOff = false;
    HCURSOR cursor = nullptr;
    // Asked for its client area with WM_NCCALCSIZE once it recomputed its frame (SWP_FRAMECHANGED);
    // then it also paints its non-client strip (WM_NCPAINT) and gets the non-client mouse messages.
    bool ncCalc = false, inNcCalc = false, inNcPaint = false;
    QImage ncImage;  // the whole window, drawn by WM_NCPAINT through GetWindowDC
    bool acceptFiles = false;
};

class HostWidget : public QWidget
{
public:
    HostWidget(Window* w, QWidget* parent, Qt::WindowFlags f);
    Window* win;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

// Makes sure the application object of the toolkit exists; the calling thread becomes the
// user-interface thread when it is the first to ask.
void EnsureApp();
// icons.cpp: the icon loaders of dialogs and static controls, and a top-level window's icon.
void InstallIconLoaders();
void ApplyWindowIcon(Window* w, HICON icon);
// instance.cpp: the windows of another instance of the same user, found by class.
void ListenForInstance(const std::u16string& className);
HWND FindRemoteWindow(const std::u16string& className);
bool IsRemoteWindow(HWND h);
BOOL AskRemote(HWND h, const char* what);
void RunToolkitStartupHooks();  // nativehost.cpp
Window* W(HWND h);  // the record of a live window, or null
Window* WindowOfWidget(QObject* o);
HWND NewHandle(Window* w);
WndClass* FindClass(LPCTSTR name);
void RegisterBuiltinClasses();
std::unique_ptr<Control> MakeControl(Builtin kind, Window* w);
QPoint ClientOrigin(const Window* w);
QSize ClientSize(const Window* w);
void RelayoutFrame(Window* w);
// Makes the backing a hidden window put off (RelayoutFrame), before it is drawn or shown.
void MakePendingBacking(Window* w);
QRect ClientRectInHost(const Window* w);
// The hit code of a point of the window given in host coordinates (HTCLIENT without a frame of its own).
int NcHitTest(Window* w, QPoint hostPoint);
void InstallDropFilter();   // non-client parts (menu bar, scroll bars), inner control, backing store
void NotifyGeometry(Window* w);  // WM_MOVE / WM_SIZE after a change
void ApplyFont(Window* w, HFONT f);
// The owner of a running modal dialog: with hold it takes no input and reads as disabled
// (WM_ENABLE is sent) but keeps its look, since the toolkit's modality already keeps the pointer
// away from it; without hold it takes input again. Returns whether it was disabled before.
BOOL HoldOwnerForModal(HWND owner, BOOL hold);
// Fonts the window layer makes itself (dialog fonts) until the drawing module supplies them.
HFONT MakeFontHandle(const QFont& f);
bool FontFromHandle(HFONT h, QFont& out);
QString QStr(const std::u16string& s);
QString QStr(LPCTSTR s);
std::u16string U16(const QString& s);
// Text of a control or caption with the platform's '&' prefixes turned into the toolkit's.
QString MnemonicText(const std::u16string& s);
QString PlainText(const std::u16string& s);  // prefixes removed
COLORREF ToColorRef(const QColor& c);
QColor FromColorRef(COLORREF c);
// Scroll logic shared by window scroll bars and scroll-bar controls.
void SetupScrollBar(Window* target, QScrollBar* bar, int which /*SB_HORZ, SB_VERT, SB_CTL*/, ScrollBarState* st);
void SyncScrollBar(ScrollBarState* st);
ScrollBarState* ScrollStateOf(Window* w, int bar);
// The message being dispatched now carries a native input event; a standard control calls this in
// its default handling so the toolkit widget sees the input. True when it was delivered.
bool RedeliverNativeInput(Window* w, UINT msg);
LRESULT CallProc(Window* w, UINT msg, WPARAM wp, LPARAM lp);
void SendMenuInit(HWND owner, HMENU menu, UINT index);
int DispatchPendingUntil(const std::function<bool()>& done, DWORD timeoutMs);
QWidget* TopWidgetForOwner(HWND owner);

// Dialogs (dialog.cpp).
struct DialogData
{
    DLGPROC proc = nullptr;
    INT_PTR result = 0;
    bool ended = false;
    int defId = IDOK;
    int baseX = 6, baseY = 13;
    HFONT font = nullptr;
    HWND lastFocus = nullptr;
    DWORD helpId = 0;
};


// queue.cpp
bool CallOnUiThread(std::function<LRESULT()> fn, DWORD timeoutMs, LRESULT* result);
void CloseMainQueue();
void ReopenMainQueue();
void KillTimersOf(HWND h);
void ProcessToolkitEvents(bool wait);
extern BOOL (*g_preTranslate)(MSG*);
extern HWND g_cursorTarget;
HCURSOR CursorHandle(const QCursor& c);
bool CursorOf(HCURSOR h, QCursor& out);
void SetFontLookup(bool (*lookup)(HFONT, QFont&));
QPainter* PopupPainterOf(HDC dc);
void RebuildBar(Window* w);
void SyncBars(HMENU h);

}  // namespace mfcui

BOOL AfxPreTranslateMessageHook(MSG* msg);

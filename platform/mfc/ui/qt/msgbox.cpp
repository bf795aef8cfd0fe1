// Message boxes over the toolkit's message box; exception reports go through them.
#include "platform/mfc/ui/msgbox.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/qt/core.h"
#include "platform/win32/kernel.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

using namespace mfcui;

// Shows message boxes and returns the Win32 id of the chosen button. AfxMessageBox goes through
// the application object when there is one, otherwise straight to AfxShowMessageBox, which fills
// in missing texts and picks a path. An installed hook answers in place of a box; without one, the
// interface thread shows the box itself and other threads pass the work to it and wait. The hook
// is shared between threads under its own lock.
static bool IsUiThreadReady() { return GetUiThreadId() != 0; }

namespace {
MessageBoxHook g_hook;
std::mutex g_hookLock;
}  // namespace

// An empty hook brings the real boxes back, since AfxShowMessageBox tests the hook before using
// it.
void AfxSetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard lk(g_hookLock);
    g_hook = std::move(hook);
}

// Blocks in a nested event loop until the box closes, so it must run on the interface thread;
// AfxShowMessageBox sees to that.
static int ShowOnUiThread(HWND owner, const CString& text, const CString& caption, UINT type, UINT helpId)
{
    // The type packs several fields into one number: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is
    // 0x124, which the masks split into 0x4, 0x20 and 0x100.
    UINT buttons = type & MB_TYPEMASK;
    UINT icon = type & MB_ICONMASK;
    // the sound of the box
    if (icon) ::MessageBeep(icon);
    QMessageBox box(TopWidgetForOwner(owner ? owner : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr)));
    box.setWindowTitle(QStr(caption.str()));
    box.setText(QStr(text.str()));
    box.setIcon(icon == MB_ICONHAND ? QMessageBox::Critical
                : icon == MB_ICONQUESTION ? QMessageBox::Question
                : icon == MB_ICONWARNING ? QMessageBox::Warning
                : icon == MB_ICONINFORMATION ? QMessageBox::Information
                                             : QMessageBox::NoIcon);
    struct B
    {
        int id;
        QMessageBox::StandardButton sb;
    };
    std::vector<B> list;
    switch (buttons) {
    case MB_OKCANCEL: list = {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}}; break;
    case MB_ABORTRETRYIGNORE: list = {{IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}}; break;
    case MB_YESNOCANCEL: list = {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}}; break;
    case MB_YESNO: list = {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}}; break;
    case MB_RETRYCANCEL: list = {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}}; break;
    // The toolkit has no Try Again or Continue button, so Retry and Ignore take their places on
    // screen, while the caller still gets IDTRYAGAIN or IDCONTINUE.
    case MB_CANCELTRYCONTINUE: list = {{IDCANCEL, QMessageBox::Cancel}, {IDTRYAGAIN, QMessageBox::Retry}, {IDCONTINUE, QMessageBox::Ignore}}; break;
    default: list = {{IDOK, QMessageBox::Ok}};
    }
    // The toolkit reports the click as a button pointer, so each pointer is kept with its id. The
    // order is that of the list above, which the default button index relies on.
    std::vector<std::pair<QAbstractButton*, int>> map;
    for (const B& b : list) map.push_back({box.addButton(b.sb), b.id});
    QPushButton* help = nullptr;
    // Help stays out of the map, so it is neither counted for the default button nor returned as
    // an answer.
    if (type & MB_HELP) help = box.addButton(QMessageBox::Help);
    size_t def = (type & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : (type & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : 0;
    // MB_DEFBUTTON3 on a box with two buttons gives index 2, which fails this test and leaves the
    // default to the toolkit.
    if (def < map.size()) box.setDefaultButton(static_cast<QPushButton*>(map[def].first));
    if (help) {
        // Help shows the topic and keeps the box open
        QObject::disconnect(help, nullptr, &box, nullptr);
        QObject::connect(help, &QPushButton::clicked, [helpId] {
            if (CWinApp* app = AfxGetApp()) app->WinHelp(helpId);
        });
    }
    if (type & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [b, id] : map)
        if (b == clicked) return id;
    // closed without a button: Cancel where there is one, else the only button
    for (const B& b : list)
        if (b.id == IDCANCEL) return IDCANCEL;
    return list.size() == 1 ? list[0].id : IDCANCEL;
}

int AfxShowMessageBox(HWND owner, LPCTSTR textIn, LPCTSTR captionIn, UINT type, UINT helpId)
{
    EnsureApp();
    CString text = textIn ? textIn : u"";
    // A null caption becomes the application name, or "Error" when there is no application or its
    // name is empty. An empty caption that is not null is kept.
    CString caption = captionIn ? CString(captionIn) : (AfxGetApp() && !AfxGetApp()->m_pszAppName.IsEmpty() ? AfxGetApp()->m_pszAppName : CString(u"Error"));
    MessageBoxHook hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook that opens
        // another box or replaces itself does not block on this lock.
        std::lock_guard lk(g_hookLock);
        hook = g_hook;
    }
    if (hook) {
        MessageBoxRequest r;
        r.text = text;
        r.caption = caption;
        r.type = type;
        r.helpId = helpId;
        r.onUiThread = IsUiThread();
        // With no interface thread yet there is nothing to hand the call to, so the hook runs on
        // the calling thread.
        if (r.onUiThread || !IsUiThreadReady()) return hook(r);
        // the answer still comes from the interface thread, as a box would
        LRESULT res = 0;
        // The lambda refers to locals of this function, so this thread has to stay here until the
        // call has run. A call that fails counts as IDCANCEL.
        if (!CallOnUiThread([&] { return static_cast<LRESULT>(hook(r)); }, INFINITE, &res)) return IDCANCEL;
        return static_cast<int>(res);
    }
    if (IsUiThread()) return ShowOnUiThread(owner, text, caption, type, helpId);
    if (!IsUiThreadReady()) {
        // no interface yet: the text goes to the log and the box counts as dismissed
        fprintf(stderr, "%s\n", text.ToUtf8().c_str());
        UINT b = type & MB_TYPEMASK;
        // MB_YESNO and MB_ABORTRETRYIGNORE have no Cancel button, so they get IDNO and IDABORT,
        // answers such a box could really give.
        return b == MB_OK ? IDOK : b == MB_YESNO ? IDNO : b == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
    }
    LRESULT res = 0;
    if (!CallOnUiThread([&] { return static_cast<LRESULT>(ShowOnUiThread(owner, text, caption, type, helpId)); }, INFINITE, &res))
        return IDCANCEL;
    return static_cast<int>(res);
}

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) { return AfxShowMessageBox(owner, text, caption, type, 0); }

int AfxMessageBox(LPCTSTR text, UINT type, UINT helpId)
{
    if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
    return AfxShowMessageBox(nullptr, text, nullptr, type, helpId);
}

int AfxMessageBox(UINT id, UINT type, UINT helpId)
{
    CString s;
    // A missing string still produces a box: id 129 shows "String 129 is missing."
    if (!s.LoadString(id)) s.Format(u"String %u is missing.", id);
    // A help id of -1 stands for the id of the string itself.
    return AfxMessageBox(s, type, helpId == UINT(-1) ? id : helpId);
}

void AfxInstallExceptionReporter()
{
    CException::SetReporter([](const CString& text, UINT type) { return AfxMessageBox(text, type, 0); });
}


/*
 * Shows please-wait dialogs in two ways. CAnimDialog lives on the caller's thread and stays
 * responsive through the pumping done between the caller's steps. CBusyAnimation starts a
 * CAnimThread that holds the dialog, and the two sides meet in one atomic flag, set by
 * InitInstance and cleared by ExitInstance. Both ways disable an enabled owner window and give it
 * back in the destructor. For the busy dialog a helper process draws the mark, from StartMark to
 * StopMark.
 */
#include "framework/animdialog.h"

#include "framework/resourcelanguagemanager.h"
#include "platform/mfc/ui/icons.h"
#include "platform/win32/kernel.h"
#include "platform/win32/paths.h"

#include <vector>

CAnimDialog::CAnimDialog(UINT templateId, UINT clipId, CWnd* parent)
{
    CWnd* owner = parent;
    if (!owner)
        if (CWinApp* app = AfxGetApp()) owner = app->GetMainWnd();
    // An owner that is already disabled is left alone and not recorded. Otherwise a nested dialog
    // would enable it on closing while the outer one still needs it disabled.
    if (owner && owner->m_hWnd && ::IsWindowEnabled(owner->m_hWnd)) {
        m_owner = owner->m_hWnd;
        ::EnableWindow(m_owner, FALSE);
        m_ownerDisabled = true;
    }
    // Without a window the object stays usable: IsUp is false, and Show skips the text but still
    // pumps.
    if (!Create(templateId, parent)) return;
    if (HWND a = ::GetDlgItem(m_hWnd, AnimationId)) {
        m_anim.Attach(a);
        m_anim.Open(clipId);
    }
    CenterWindow(owner);
    if (GetWindowTextLength() == 0)
        if (CWinApp* app = AfxGetApp()) SetWindowText(app->m_pszAppName);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    PumpMessages();
}

CAnimDialog::~CAnimDialog()
{
    // the owner comes back whether or not the window could be made
    if (m_ownerDisabled && ::IsWindow(m_owner)) ::EnableWindow(m_owner, TRUE);
    // m_anim only borrowed the handle of a control that belongs to the dialog, so it lets go
    // before the dialog is destroyed.
    if (m_anim.m_hWnd) m_anim.Detach();
    if (m_hWnd) {
        DestroyWindow();
        if (::IsWindow(m_owner)) ::BringWindowToTop(m_owner);
    }
}

void CAnimDialog::Show(const CString& text)
{
    if (m_hWnd) SetDlgItemText(TextId, text);
    // The text is set on each call, only the pumping is limited. The unsigned difference survives
    // the wrap of the tick count: from 0xFFFFFFF0 to 0x10 it gives 32, which is enough to pump.
    if (win32::GetTickCount() - m_lastPump >= kPumpIntervalMs) PumpMessages();
}

bool CAnimDialog::PumpMessages()
{
    CWinApp* app = AfxGetApp();
    MSG msg;
    // The peek leaves the message in the queue for PumpMessage to take. When that reports the quit
    // message, msg still holds its copy, and the exit code for posting it again comes from there.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (app ? !app->PumpMessage() : !AfxPumpMessage()) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            m_lastPump = win32::GetTickCount();
            return false;
        }
    }
    // Idle work is repeated with a rising count until OnIdle reports that nothing is left.
    if (app)
        for (LONG n = 0; app->OnIdle(n); ++n) {
        }
    // the interval counts from the end, so the caller's steps get their time between pumps
    m_lastPump = win32::GetTickCount();
    return true;
}

namespace {

// Dispatches the thread's waiting messages until the flag has the value, for a few seconds at most.
void PumpUntil(const std::atomic<bool>& flag, bool value)
{
    const DWORD start = win32::GetTickCount();
    // The limit matters when the dialog cannot be made, since the flag then never becomes true.
    // Running out of time is not reported, so callers go on either way.
    while (flag.load() != value && win32::GetTickCount() - start < 5000) {
        AfxPumpPendingMessages();
        if (flag.load() != value) win32::Sleep(1);
    }
}

void CaptionWithAppName(CWnd& dlg)
{
    if (dlg.GetWindowTextLength() == 0)
        if (CWinApp* app = AfxGetApp()) dlg.SetWindowText(app->m_pszAppName);
}

}  // namespace

BOOL CAnimThreadDialog::Create(UINT templateId, UINT clipId)
{
    if (!CDialog::Create(templateId, nullptr)) return FALSE;
    EnableWindow(TRUE);
    if (HWND a = ::GetDlgItem(m_hWnd, CAnimDialog::AnimationId)) {
        m_anim.Attach(a);
        m_anim.Open(clipId);
    }
    m_hasCancel = ::GetDlgItem(m_hWnd, IDCANCEL) != nullptr;
    CenterWindow();
    CaptionWithAppName(*this);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    ::SetCursor(::LoadCursor(nullptr, m_hasCancel ? IDC_ARROW : IDC_WAIT));
    // The mark comes last because StartMark needs the animation control visible and in its final
    // place.
    StartMark();
    return TRUE;
}

CString CAnimThreadDialog::s_markProgram;

CAnimThreadDialog::~CAnimThreadDialog() { StopMark(); }

void CAnimThreadDialog::StartMark()
{
    HWND anim = ::GetDlgItem(m_hWnd, CAnimDialog::AnimationId);
    if (!anim || !::IsWindowVisible(anim)) return;
    CString program = s_markProgram;
    if (program.IsEmpty()) {
        CString self(win32::GetModuleFileName());
        int slash = self.ReverseFind(u'/');
        if (slash < 0) return;
        // For a program at /opt/app/main this gives /opt/app/praxium-busymark.
        program = self.Left(slash + 1) + u"praxium-busymark";
    }
    // the window manager may still be placing the dialog: its place must hold still a moment
    CRect at, last;
    ::GetWindowRect(anim, &last);
    // Three equal readings in a row, 20 ms apart, count as settled, and a move starts the count
    // again. After 400 ms the last reading is used as it is.
    int still = 0;
    AfxPumpUntil(
        [&] {
            win32::Sleep(20);
            ::GetWindowRect(anim, &at);
            still = at == last ? still + 1 : 0;
            last = at;
            return still >= 3;
        },
        400);
    if (at.IsRectEmpty()) return;
    COLORREF back = ::GetSysColor(COLOR_BTNFACE);
    CString colour;
    colour.Format(u"%02X%02X%02X", GetRValue(back), GetGValue(back), GetBValue(back));
    // The helper's arguments are positional: this process id, then left, top, width and height in
    // screen coordinates, then the background colour as six hex digits. The order has to match
    // what the helper reads.
    std::vector<std::u16string> args{program.str()};
    for (long v : {static_cast<long>(win32::GetCurrentProcessId()), static_cast<long>(at.left),
                   static_cast<long>(at.top), static_cast<long>(at.Width()), static_cast<long>(at.Height())}) {
        CString n;
        n.Format(u"%ld", v);
        args.push_back(n.str());
    }
    args.push_back(colour.str());
    m_mark = win32::CreateProcessWithArguments(args, {});  // none: the control's own mark turns
}

void CAnimThreadDialog::StopMark()
{
    // The empty handle makes a second call harmless. WM_DESTROY and the destructor both come here.
    if (!m_mark) return;
    win32::TerminateProcess(m_mark, 0);
    win32::WaitForProcess(m_mark, 2000);
    win32::CloseProcessHandle(m_mark);  // one that has not ended yet is reaped later
    m_mark = nullptr;
}

int CAnimThreadDialog::GetMarkProcessId() const
{
    // The handle stays set when the helper ends by itself, so its exit code decides whether it
    // still runs.
    return m_mark && win32::GetExitCodeProcess(m_mark) == win32::STILL_ACTIVE ? win32::GetProcessId(m_mark) : 0;
}

void CAnimThreadDialog::OnCancel()
{
    // the press is taken as noticed; the window stays until the work is done
    if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) ::EnableWindow(cancel, FALSE);
}

BOOL CAnimThreadDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The message is answered here and not passed on, because default handling could put another
    // cursor in place.
    if (message == WM_SETCURSOR) {
        ::SetCursor(::LoadCursor(nullptr, m_hasCancel ? IDC_ARROW : IDC_WAIT));
        if (result) *result = TRUE;
        return TRUE;
    }
    // At this point the child controls still exist, so the helper stops and the handle is released
    // before the control under them goes.
    if (message == WM_DESTROY) {
        StopMark();
        if (m_anim.m_hWnd) m_anim.Detach();
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

CAnimThread::CAnimThread(UINT templateId, UINT clipId, std::atomic<bool>* ready)
    : m_pReady(ready), m_templateId(templateId), m_clipId(clipId)
{
    // The flag is cleared before the thread starts, so the starter cannot take an old value for a
    // finished dialog.
    if (m_pReady) m_pReady->store(false);
}

BOOL CAnimThread::InitInstance()
{
    GetResourceLanguageManager().SetUiLanguage(0);  // the program's language for this thread
    m_pDialog = new CAnimThreadDialog;
    // The dialog object is kept on failure, and ExitInstance deletes it.
    if (!m_pDialog->Create(m_templateId, m_clipId)) return FALSE;  // no window: no animation
    m_pMainWnd = m_pDialog;
    if (m_pReady) m_pReady->store(true);
    return TRUE;
}

int CAnimThread::ExitInstance()
{
    if (m_pDialog) {
        if (m_pDialog->m_hWnd) m_pDialog->DestroyWindow();
        delete m_pDialog;
        m_pDialog = nullptr;
    }
    m_pMainWnd = nullptr;
    // The flag is cleared after the dialog is gone, since the starter takes false as the sign that
    // it may go on.
    if (m_pReady) m_pReady->store(false);
    return CWinThread::ExitInstance();
}

BOOL CAnimThread::OnIdle(LONG count)
{
    AfxPumpPendingMessages();
    return CWinThread::OnIdle(count);
}

CBusyAnimation::CBusyAnimation(UINT templateId, UINT clipId, CWnd* parent)
{
    CWnd* owner = parent;
    if (!owner)
        if (CWinApp* app = AfxGetApp()) owner = app->GetMainWnd();
    if (owner && owner->m_hWnd) {
        m_owner = owner->m_hWnd;
        ::UpdateWindow(m_owner);
    }
    m_thread = new CAnimThread(templateId, clipId, &m_ready);
    m_thread = static_cast<CAnimThread*>(AfxBeginThread(m_thread, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED));
    if (!m_thread) return;  // no animation and nothing disabled; the caller's work goes on
    PumpUntil(m_ready, true);
    // The owner stays enabled until the wait is over, and only one that is enabled now will be
    // enabled again later.
    if (m_owner && ::IsWindowEnabled(m_owner)) {
        ::EnableWindow(m_owner, FALSE);
        m_ownerDisabled = true;
    }
}

CBusyAnimation::~CBusyAnimation()
{
    if (m_ownerDisabled && ::IsWindow(m_owner)) ::EnableWindow(m_owner, TRUE);
    if (!m_thread) return;
    AfxEndUiThread(m_thread);  // the thread object deletes itself
    m_thread = nullptr;
    // m_ready is a member of this object and the ending thread still writes to it, so the
    // destructor waits for that write before the member goes away.
    PumpUntil(m_ready, false);
}

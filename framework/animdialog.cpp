#include "framework/animdialog.h"

#include "framework/resourcelanguagemanager.h"
#include "platform/mfc/ui/icons.h"
#include "platform/win32/kernel.h"

CAnimDialog::CAnimDialog(UINT templateId, UINT clipId, CWnd* parent)
{
    CWnd* owner = parent;
    if (!owner)
        if (CWinApp* app = AfxGetApp()) owner = app->GetMainWnd();
    if (owner && owner->m_hWnd && ::IsWindowEnabled(owner->m_hWnd)) {
        m_owner = owner->m_hWnd;
        ::EnableWindow(m_owner, FALSE);
        m_ownerDisabled = true;
    }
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
    if (m_anim.m_hWnd) m_anim.Detach();
    if (m_hWnd) {
        DestroyWindow();
        if (::IsWindow(m_owner)) ::BringWindowToTop(m_owner);
    }
}

void CAnimDialog::Show(const CString& text)
{
    if (m_hWnd) SetDlgItemText(TextId, text);
    if (win32::GetTickCount() - m_lastPump >= kPumpIntervalMs) PumpMessages();
}

bool CAnimDialog::PumpMessages()
{
    CWinApp* app = AfxGetApp();
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (app ? !app->PumpMessage() : !AfxPumpMessage()) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            m_lastPump = win32::GetTickCount();
            return false;
        }
    }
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
    return TRUE;
}

void CAnimThreadDialog::OnCancel()
{
    // the press is taken as noticed; the window stays until the work is done
    if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) ::EnableWindow(cancel, FALSE);
}

BOOL CAnimThreadDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_SETCURSOR) {
        ::SetCursor(::LoadCursor(nullptr, m_hasCancel ? IDC_ARROW : IDC_WAIT));
        if (result) *result = TRUE;
        return TRUE;
    }
    if (message == WM_DESTROY && m_anim.m_hWnd) m_anim.Detach();
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

CAnimThread::CAnimThread(UINT templateId, UINT clipId, std::atomic<bool>* ready)
    : m_pReady(ready), m_templateId(templateId), m_clipId(clipId)
{
    if (m_pReady) m_pReady->store(false);
}

BOOL CAnimThread::InitInstance()
{
    GetResourceLanguageManager().SetUiLanguage(0);  // the program's language for this thread
    m_pDialog = new CAnimThreadDialog;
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
    PumpUntil(m_ready, false);
}

#include "framework/animdialog.h"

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
    PumpMessages();
}

bool CAnimDialog::PumpMessages()
{
    CWinApp* app = AfxGetApp();
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (app ? !app->PumpMessage() : !AfxPumpMessage()) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
    }
    if (app)
        for (LONG n = 0; app->OnIdle(n); ++n) {
        }
    return true;
}

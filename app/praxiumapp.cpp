/*
 * Puts up the program's main window and keeps it in step with the chosen language. InitInstance
 * settles the registry key and the single-instance question before it creates the frame; creating
 * the frame runs OnCreate, which builds the menu bar, the status bar and the view that OnDraw
 * paints. m_hMenuDefault is the menu on show, and RefreshView replaces it. A FALSE or -1 on this
 * way stops the start.
 */
#include "app/praxiumapp.h"

#include <cstdlib>

#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/afx.h"
#include "resources/praxium/ids/app.h"
#include "resources/praxium/ids/framework_app.h"

// ---- view ----------------------------------------------------------------------------------------

void CPraxiumView::OnDraw(CDC* dc)
{
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, ::GetSysColor(COLOR_WINDOW));
    CString title, welcome;
    title.LoadString(IDS_APP_BANNER);
    welcome.LoadString(IDS_APP_WELCOME);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0x1E, 0x5A, 0xA8));
    CFont big;
    LOGFONTW lf{};
    lf.lfHeight = -22;
    lf.lfWeight = 600;
    std::u16string face = u"Sans Serif";
    // Copies ten characters and no terminator; the zeroes from lf{} end the name.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    big.CreateFontIndirect(&lf);
    CFont* old = dc->SelectObject(&big);
    CRect t(r.left + 24, r.top + 24, r.right - 24, r.top + 60);
    dc->DrawText(title, &t, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
    // big is destroyed at the end of this method, and a font still selected into a device context
    // must not be deleted, so the old one goes back first.
    dc->SelectObject(old);
    dc->SelectStockObject(DEFAULT_GUI_FONT);
    dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    CRect w(r.left + 24, r.top + 66, r.right - 24, r.bottom - 24);
    dc->DrawText(welcome, &w, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// ---- frame ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMainFrame, CKTFrameWndEx)
ON_WM_CREATE()
END_MESSAGE_MAP()

namespace {
const UINT kIndicators[] = {ID_SEPARATOR};
}

BOOL CMainFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent)
{
    if (!CKTFrameWndEx::LoadFrame(resourceId, style, parent)) return FALSE;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1) return -1;
    m_wndMenuBar.Create(this);
    m_wndMenuBar.CreateFromMenu(m_hMenuDefault);
    if (!m_wndStatusBar.Create(this)) return -1;
    m_wndStatusBar.SetIndicators(kIndicators, 1);
    m_pView = new CPraxiumView;
    // The 100 by 100 rectangle is a placeholder: RecalcLayout below gives the pane its real size.
    if (!m_pView->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), this, AFX_IDW_PANE_FIRST)) return -1;
    SetActiveView(m_pView);
    RecalcLayout();
    return 0;
}

void CMainFrame::RefreshView()
{
    HMENU fresh = ::LoadMenu(nullptr, IDR_MAINFRAME);
    if (fresh) {
        // The new menu is shown before the old handle is destroyed, so the bar is not left on a
        // dead one. If the load failed, the old menu stays.
        HMENU old = m_hMenuDefault;
        m_hMenuDefault = fresh;
        m_wndMenuBar.CreateFromMenu(fresh);
        if (old) ::DestroyMenu(old);
    }
    SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE_ID);
    if (m_pView) m_pView->Invalidate();
    CKTFrameWndEx::RefreshView();
}

// ---- application ---------------------------------------------------------------------------------

CPraxiumApp::CPraxiumApp() : CWinAppEx(u"praxium") {}

BOOL CPraxiumApp::InitInstance()
{
    SetRegistryKey(IDS_COMPANY_KEY);
    // Needs the registry key set above. A missing value counts as 1, so a second start ends here,
    // before GDI+ is started; 0 allows several instances.
    if (GetProfileInt(GetSettingsSection(), u"SingleInstance", 1) != 0 && ActivateRunningInstance()) return FALSE;
    StartupGdiplus();
    if (!CWinAppEx::InitInstance()) {
        AfxMessageBox(u"InitInstance failed.");
        return FALSE;
    }
    CCommandLineInfo info(CCommandLineInfo::ApplicationTable());
    ParseCommandLine(info);

    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME)) return FALSE;
    m_pMainWnd = frame;
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    // for measuring the start: end as soon as the window is up
    if (const char* e = std::getenv("PRAXIUM_EXIT_WHEN_SHOWN"); e && *e == '1') frame->PostMessage(WM_CLOSE);
    return TRUE;
}

int CPraxiumApp::ExitInstance() { return CWinAppEx::ExitInstance(); }

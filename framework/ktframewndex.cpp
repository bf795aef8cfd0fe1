/*
 * Provides the main frame's own window class, restored placement, idle message, view switching and
 * user menu commands. Before creation, PreCreateWindow registers the class once and fills in the
 * saved position. Later, messages and commands arrive through the message map, where requests for
 * the standard idle text are redirected to an id shared by all frames.
 */
#include "framework/ktframewndex.h"

#include "framework/usermenu.h"

#include "platform/mfc/exceptions.h"
#include "platform/resources/chain.h"

#include <atomic>

namespace {

CString& FrameClassName()
{
    // Empty until the class has been registered, which is how PreCreateWindow knows whether to do
    // it.
    static CString name;
    return name;
}

std::atomic<UINT> g_idleMessage{AFX_IDS_IDLEMESSAGE_ID};

}  // namespace

BEGIN_MESSAGE_MAP(CKTFrameWndEx, CFrameWndEx)
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageStringKT)
ON_COMMAND_RANGE(ID_VIEW_COMMAND_FIRST, ID_VIEW_COMMAND_LAST, OnViewCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_COMMAND_FIRST, ID_VIEW_COMMAND_LAST, OnUpdateViewCommand)
ON_COMMAND(57697, OnAppExit)
ON_COMMAND(ID_USER_MENU_EDIT, OnUserMenuEdit)
ON_COMMAND_RANGE(ID_USER_MENU_FIRST, ID_USER_MENU_LAST, OnUserMenuEntry)
ON_UPDATE_COMMAND_UI(ID_USER_MENU_EDIT, OnUpdateUserMenuEdit)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKTFrameWndEx::~CKTFrameWndEx() = default;

CString CKTFrameWndEx::GetFrameClassName() { return FrameClassName(); }

BOOL CKTFrameWndEx::PreCreateWindow(CREATESTRUCT& cs)
{
    CString& name = FrameClassName();
    if (name.IsEmpty()) {
        CWinApp* app = AfxGetApp();
        CString formatted;
        formatted.Format(u"FRM:%s", app ? app->m_pszAppName.GetString() : u"");
        if (formatted.GetLength() > 99) formatted = formatted.Left(99);
        WNDCLASS wc;
        wc.style = 0;
        wc.lpfnWndProc = &::DefWindowProc;
        wc.hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(1));
        if (!wc.hIcon) wc.hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(1));
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = nullptr;
        wc.lpszClassName = formatted;
        if (!::RegisterClass(&wc)) AfxThrowResourceException();
        // Stored only after success: if registration throws, the name stays empty and the next
        // attempt registers again.
        name = formatted;
    }
    cs.lpszClass = name;

    CWinApp* app = AfxGetApp();
    // The saved placement applies only when the caller left the height at its default.
    if (app && cs.cy == CW_USEDEFAULT) {
        CRect normal;
        int flags = 0, show = 0;
        if (app->LoadWindowPlacement(normal, flags, show)) {
            CRect screen(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
            CRect meet;
            // A rectangle wholly off the primary screen is ignored: one starting at x 2000 on a
            // screen 1920 wide would leave the window out of sight.
            if (meet.IntersectRect(&normal, &screen)) {
                cs.x = normal.left;
                cs.y = normal.top;
                cs.cx = normal.Width();
                cs.cy = normal.Height();
                // A request to start minimized takes precedence over the saved show state.
                if (app->m_nCmdShow != SW_SHOWMINNOACTIVE) app->m_nCmdShow = show;
            }
        }
    }
    return CFrameWndEx::PreCreateWindow(cs);
}

void CKTFrameWndEx::SetIdleMessage(UINT stringId)
{
    // Zero restores the standard message. The window is then sent the standard id, which
    // OnSetMessageStringKT translates into the new one.
    g_idleMessage = stringId ? stringId : AFX_IDS_IDLEMESSAGE_ID;
    if (CWinApp* app = AfxGetApp())
        if (auto* frame = dynamic_cast<CKTFrameWndEx*>(app->m_pMainWnd))
            if (frame->m_hWnd) frame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE_ID);
}

UINT CKTFrameWndEx::GetIdleMessage() { return g_idleMessage; }

void CKTFrameWndEx::SetLastMessageId(UINT stringId, BOOL show)
{
    m_nIDLastMessage = stringId ? stringId : GetIdleMessage();
    if (show && m_hWnd) SendMessage(WM_SETMESSAGESTRING, m_nIDLastMessage);
}

LRESULT CKTFrameWndEx::OnSetMessageStringKT(WPARAM id, LPARAM text)
{
    // Other ids pass through unchanged.
    if (id == AFX_IDS_IDLEMESSAGE_ID) id = GetIdleMessage();
    return CFrameWndEx::OnSetMessageString(id, text);
}

void CKTFrameWndEx::OnViewCommand(UINT id)
{
    UINT old = m_nCurrentViewId;
    SwitchView(id);
    // Compared after the call, so a switch that leaves the current view in place raises no
    // notification.
    if (m_nCurrentViewId != old) OnViewChanged(old, m_nCurrentViewId);
}

void CKTFrameWndEx::OnUpdateViewCommand(CCmdUI* cmd)
{
    cmd->Enable(CanSwitchView(cmd->m_nID, TRUE));
    cmd->SetRadio(cmd->m_nID == m_nCurrentViewId);
}

// Exit takes the same path as closing the window, including any handling of WM_CLOSE.
void CKTFrameWndEx::OnAppExit() { SendMessage(WM_CLOSE); }

void CKTFrameWndEx::OnDestroy()
{
    // the bar goes before the platform frame
    m_wndMenuBar.DestroyBar();
    CWnd::OnDestroy();
}

void CKTFrameWndEx::OnUserMenuEdit()
{
    CLessonDlg dlg(this);
    dlg.DoModal();
}

void CKTFrameWndEx::OnUserMenuEntry(UINT id)
{
    // loaded anew: the settings may have changed since the menu was filled
    CLessonInfo entry;
    // The entry number is the command's distance from ID_USER_MENU_EDIT; if loading fails, the
    // command does nothing.
    if (entry.Load(static_cast<int>(id - ID_USER_MENU_EDIT))) entry.Open();
}

void CKTFrameWndEx::OnUpdateUserMenuEdit(CCmdUI* cmd) { UpdateUserMenuPopup(cmd, this); }

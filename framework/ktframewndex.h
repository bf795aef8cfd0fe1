#pragma once
// The in-house base of the main frame: a window class named after the application (a second
// start finds the running program by it), the placement of the last run, a program-wide idle
// text in the status bar, the view commands routed to the derived frame, and the user menu.
#include "platform/mfc/ui/framewndex.h"

constexpr UINT ID_VIEW_COMMAND_FIRST = 59648;
constexpr UINT ID_VIEW_COMMAND_LAST = 59903;

class CKTFrameWndEx : public CFrameWndEx
{
public:
    CKTFrameWndEx() = default;
    ~CKTFrameWndEx() override;

    // Shows the view of a view command and records it as the current view id.
    virtual BOOL SwitchView(UINT viewId) { return TRUE; }
    // Whether that view may be shown now; forUpdate is true when only the command's state is asked.
    virtual BOOL CanSwitchView(UINT viewId, BOOL forUpdate) { return TRUE; }
    // Shows the current view again.
    virtual void RefreshView() {}
    // The menu resource of a view: its command id less 59647.
    virtual UINT GetViewMenuId(UINT viewId) const { return viewId - (ID_VIEW_COMMAND_FIRST - 1); }
    // Called after the current view has changed; the base does nothing.
    virtual void OnViewChanged(UINT oldViewId, UINT newViewId) {}

    // 0 means the platform's idle text (57345, "Ready"); shown at once.
    static void SetIdleMessage(UINT stringId);
    static UINT GetIdleMessage();
    // Records the frame's last status message (0: the idle text) and shows it when asked.
    void SetLastMessageId(UINT stringId, BOOL show);

    UINT GetCurrentViewId() const { return m_nCurrentViewId; }
    // "FRM:" and the application name, once a frame has been created; empty before.
    static CString GetFrameClassName();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CMFCMenuBar m_wndMenuBar;

    LRESULT OnSetMessageStringKT(WPARAM id, LPARAM text);
    void OnViewCommand(UINT id);
    void OnUpdateViewCommand(CCmdUI* cmd);
    void OnAppExit();
    void OnDestroy();
    // The user menu: 25857 edits it, 25858 and up open its entries, and the update of 25857
    // fills the popup that holds it (framework/usermenu.h).
    void OnUserMenuEdit();
    void OnUserMenuEntry(UINT id);
    void OnUpdateUserMenuEdit(CCmdUI* cmd);

protected:
    UINT m_nCurrentViewId = 0;
    DECLARE_MESSAGE_MAP()
};

/*
 * Ties a C++ object to a window handle and gives it the messages, geometry, dialog and modal-loop
 * operations of that window. A message comes in through AfxWndProc and goes to the object's
 * virtual WindowProc; OnWndMsg looks for a handler, and DefWindowProc passes on what no handler
 * took. An object must be bound to a handle, by creation, Attach or subclassing, before its window
 * operations mean anything. m_hWnd, m_pfnSuper and the bits in m_nFlags are the state these paths
 * share.
 */
#pragma once
// The framework's window object: a C++ object attached to a window handle. Messages reach the
// object through its WindowProc, its message map and the virtual OnCommand/OnNotify/OnCmdMsg.
#include "platform/mfc/ui/msgmap.h"

class CFont;
// Only pointers to CFrameWnd and CDataExchange appear below, so a declaration is enough here; code
// that calls through them needs their full definitions.
class CFrameWnd;
class CDataExchange;

// Flags of the window object (m_nFlags).
constexpr UINT WF_TOOLTIPS = 0x1, WF_MODALLOOP = 0x4, WF_CONTINUEMODAL = 0x8, WF_OLECTLCONTAINER = 0x100;
// RunModalLoop flags.
constexpr DWORD MLF_NOIDLEMSG = 0x1, MLF_NOKICKIDLE = 0x2, MLF_SHOWONIDLE = 0x4;

class CWnd : public CCmdTarget
{
public:
    CWnd() = default;
    // Stores the handle and nothing more: m_pfnSuper stays null and the window's procedure is left
    // as it was, so this alone does not route messages to the object.
    explicit CWnd(HWND hwnd) : m_hWnd(hwnd) {}
    ~CWnd() override;
    // A copy would hold the same m_hWnd, leaving two objects that both claim one window, so
    // copying and assignment are ruled out.
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return this ? m_hWnd : nullptr; }
    HWND GetSafeHwnd() const { return this ? m_hWnd : nullptr; }

    // The permanent object of a handle, or a wrapper that lives as long as the window.
    static CWnd* FromHandle(HWND hwnd);
    // Looks up without making a wrapper, so callers must expect null for a window that has no
    // object of its own.
    static CWnd* FromHandlePermanent(HWND hwnd);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Takes over a window that already exists. Its previous procedure is kept in m_pfnSuper so
    // that unhandled messages still reach it, and UnsubclassWindow is the way back.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Creation. The class name may be a registered class or a standard control class.
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, void* createParam = nullptr);
    // idOrMenu follows the Win32 rule: for a child window it carries the control ID cast to HMENU,
    // for other windows a menu handle.
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx,
                  int cy, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    // The rectangle holds edges while the other overload takes sizes: {10, 20, 110, 70} means x
    // 10, y 20, cx 100, cy 50.
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();
    // The structure is passed by non-const reference so that an override can change style, class
    // or size before the window exists. Returning FALSE stops the creation.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow() {}
    // Does nothing here, so the base class never frees the object. A heap object that owns itself
    // can override this to delete itself, and must not touch its members afterwards.
    virtual void PostNcDestroy() {}

    // Messages.
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Returns before the message is handled, so whatever a pointer in lParam refers to must
    // outlive this call; a local variable will not do.
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SendMessageToDescendants(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The return value says whether the message was handled, and the answer itself goes to result.
    // They are kept apart because zero is a valid answer.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The low word of wParam is the command ID and the high word the notification code; lParam is
    // the control's handle, or 0 for a menu. EN_CHANGE (0x0300) from control 100 arrives as wParam
    // 0x03000064.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Runs on the child, for a message the child's parent received, so a control class can deal
    // with its own notifications.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
    // TRUE means the message is used up, and the loop must neither translate nor dispatch it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
    // Takes no arguments because it works from the current message record. A handler that alters
    // its own parameters therefore does not change what the default procedure sees.
    LRESULT Default();
    static const MSG* GetCurrentMessage();
    // The record GetCurrentMessage gives while a procedure in front of the window's own runs.
    static void PushCurrentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Every push needs its pop on each way out; a leftover record would make later readers see the
    // wrong message.
    static void PopCurrentMessage();

    // Window data.
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // Windows caches frame styles, so a change to borders or caption shows only when swpFlags
    // includes SWP_FRAMECHANGED.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    void SetWindowText(LPCTSTR text);
    // maxCount includes the terminating null: a buffer of 10 receives at most 9 characters.
    int GetWindowText(LPTSTR buffer, int maxCount) const;
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    // The window uses the font without owning it, so the caller must keep the handle alive while
    // the window has it.
    void SetFont(HFONT font, BOOL redraw = TRUE);
    HFONT GetFontHandle() const;
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;

    // Relations.
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* newParent);
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    CWnd* GetTopLevelParent() const;
    CWnd* GetParentOwner() const;
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;
    CWnd* GetDlgItem(int id) const;
    void GetDlgItem(int id, HWND* out) const;
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetTopWindow() const;
    CWnd* GetNextWindow(UINT flag = GW_HWNDNEXT) const;
    CWnd* GetLastActivePopup() const;
    BOOL IsChild(const CWnd* wnd) const;
    static CWnd* GetDesktopWindow();
    static CWnd* FindWindow(LPCTSTR className, LPCTSTR windowName);
    static CWnd* WindowFromPoint(POINT pt);

    // State and geometry.
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* wp);
    void ClientToScreen(LPPOINT pt) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT pt) const;
    void ScreenToClient(LPRECT rect) const;
    void MapWindowPoints(CWnd* to, LPPOINT pts, UINT count) const;
    void MapWindowPoints(CWnd* to, LPRECT rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void BringWindowToTop();
    BOOL SetForegroundWindow();
    CWnd* SetActiveWindow();
    static CWnd* GetActiveWindow();
    static CWnd* GetForegroundWindow();
    BOOL FlashWindow(BOOL invert);
    void SetRedraw(BOOL redraw = TRUE);
    // Windows allows one locked window at a time, which is why the unlock call needs no window to
    // be named.
    BOOL LockWindowUpdate();
    void UnlockWindowUpdate();

    // Painting.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void ValidateRect(LPCRECT rect);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT rect = nullptr, void* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // Call it before BeginPaint, which validates the update region and leaves nothing to report.
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE);

    // Focus, capture, timers.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    // With a null proc the ticks arrive as WM_TIMER. Reusing an id on the same window replaces the
    // running timer.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Scroll bars.
    BOOL SetScrollInfo(int bar, LPSCROLLINFO si, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, LPSCROLLINFO si, UINT mask = SIF_ALL);
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const;
    void ShowScrollBar(UINT bar, BOOL show = TRUE);
    // The highest position the thumb can reach, which is below the range maximum when a page size
    // is set: range 0 to 99 with page 10 gives 99 - (10 - 1) = 90.
    int GetScrollLimit(int bar);

    // Menus.
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* menu);
    void DrawMenuBar();

    // Dialog helpers.
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    int GetCheckedRadioButton(int firstId, int lastId);
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;
    CWnd* GetNextDlgGroupItem(CWnd* control, BOOL previous = FALSE) const;
    // TRUE moves data from the controls to the members and FALSE the other way, both through
    // DoDataExchange. Check the result when saving, since failed validation yields FALSE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx) {}
    void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

    // Modal loops.
    int RunModalLoop(DWORD flags = 0);
    virtual BOOL ContinueModal();
    // Ends the loop by making ContinueModal report FALSE; the result is kept in m_nModalResult for
    // RunModalLoop to return.
    virtual void EndModalLoop(int result);

    // Default handlers: each passes the message on to the window's default procedure.
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    // The last message a window gets, after its children are gone. An override must still call
    // this one, as the object lets go of its handle here and then PostNcDestroy runs.
    void OnNcDestroy();
    void OnClose();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnMove(int x, int y);
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnLButtonDblClk(UINT flags, CPoint pt);
    void OnRButtonDown(UINT flags, CPoint pt);
    void OnRButtonUp(UINT flags, CPoint pt);
    void OnRButtonDblClk(UINT flags, CPoint pt);
    void OnMButtonDown(UINT flags, CPoint pt);
    void OnMButtonUp(UINT flags, CPoint pt);
    // The point is in screen coordinates, unlike the other client mouse messages. The delta is
    // signed: one notch is 120 forward or -120 back.
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    void OnMouseLeave();
    void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
    void OnSysKeyUp(UINT ch, UINT repeat, UINT flags);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnSysChar(UINT ch, UINT repeat, UINT flags);
    void OnSetFocus(CWnd* oldWnd);
    void OnKillFocus(CWnd* newWnd);
    UINT OnGetDlgCode();
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnShowWindow(BOOL show, UINT status);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnGetMinMaxInfo(MINMAXINFO* mmi);
    void OnContextMenu(CWnd* wnd, CPoint pt);
    void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnCaptureChanged(CWnd* wnd);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnEnable(BOOL enable);
    void OnNcLButtonDblClk(UINT hitTest, CPoint pt);
    BOOL OnHelpInfo(HELPINFO* hi);
    BOOL OnQueryEndSession();
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

    // Holds WF_ values as separate bits, so set and clear them by mask: WF_MODALLOOP with
    // WF_CONTINUEMODAL is 0x4 | 0x8 = 0xC.
    UINT m_nFlags = 0;
    WNDPROC m_pfnSuper = nullptr;  // the procedure the window had before this object took it
    int m_nModalResult = 0;

protected:
    // The static version names this class's own map, so a derived map can chain to it; the virtual
    // one gives the map of the object's actual class, where the search starts.
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;
};

// The window procedure of every window that has a framework object.
LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Attaches the object to the next window created on this thread (the creation hook).
void AfxHookWindowCreate(CWnd* wnd);
// Pair it with the hook right after the creation call; otherwise an object whose window failed to
// appear could be attached to the next, unrelated one.
bool AfxUnhookWindowCreate();
// Registers a class with the framework's procedure; returns its generated name.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);
BOOL AfxRegisterClass(WNDCLASS* wc);

CWnd* AfxGetMainWnd();

#pragma once
// The framework's extended frame: a menu bar and a status bar whose first pane shows the prompt
// of the highlighted menu item or a message by string id, and the idle text otherwise; panes
// docked at its sides, laid out around the client pane; update handlers of every bar on idle.
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/pane.h"

#include <vector>

constexpr UINT WM_SETMESSAGESTRING = 0x0362;  // wParam string id, or 0 with the text in lParam
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_MENUBAR = 0xE806;
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT AFX_IDS_IDLEMESSAGE_ID = 57345;

// Status bar pane styles.
constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200, SBPS_OWNERDRAW = 0x1000,
               SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000;

class CMFCStatusBar : public CBasePane
{
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // Pane 0 stretches (id ID_SEPARATOR); each other pane is as wide as the text of its string id.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    void GetItemRect(int index, LPRECT rect) const;
    int GetHeight() const;
    // Id, SBPS_ style and width of a pane; a stretching pane takes the room the others leave.
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneStyle(int index, UINT style);
    UINT GetPaneStyle(int index) const;
    void SetPaneWidth(int index, int width);
    int GetPaneWidth(int index) const;
    // A progress bar in the pane, from 0 to total, in place of its text.
    void EnablePaneProgressBar(int index, long total = 100, BOOL displayText = FALSE,
                               COLORREF bar = CLR_DEFAULT, COLORREF barDest = CLR_DEFAULT,
                               COLORREF text = CLR_DEFAULT);
    void SetPaneProgress(int index, long current, BOOL update = TRUE);
    long GetPaneProgress(int index) const;
    long GetPaneProgressTotal(int index) const;  // -1 while the pane shows no progress bar
    // Indicator panes follow the update handlers of their ids (disabled: no text).
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;

    void OnPaint();

private:
    struct Pane
    {
        UINT id;
        CString text;
        int width;
        UINT style = 0;
        long total = -1;  // -1: no progress bar
        long progress = 0;
        BOOL progressText = FALSE;
    };
    std::vector<Pane> m_panes;
    void InvalidatePane(int index, BOOL update);
    DECLARE_MESSAGE_MAP()
};

// The frame's menu as a bar: keyboard access through the menu's mnemonics, and the frame's update
// handlers when a pop-up opens.
class CMFCMenuBar
{
public:
    BOOL Create(CFrameWnd* frame, DWORD style = 0, UINT id = AFX_IDW_MENUBAR);
    // Takes over the menu (the frame's default menu when null); with asDefault the frame keeps
    // it as its default menu too. The bar shows the menu as it is now and after every change.
    BOOL CreateFromMenu(HMENU menu, BOOL asDefault = FALSE, BOOL force = FALSE);
    HMENU GetHMenu() const { return m_hMenu; }
    void DestroyBar();
    BOOL IsCreated() const { return m_pFrame != nullptr; }
    DWORD GetPaneStyle() const { return m_dwStyle; }
    void SetPaneStyle(DWORD style) { m_dwStyle = style; }
    // The font of every menu bar and pop-up (null: the toolkit's default again).
    static void SetMenuFont(const LOGFONTW* font, BOOL horizontal = TRUE);
    static BOOL GetMenuFont(LOGFONTW& font);

private:
    CFrameWnd* m_pFrame = nullptr;
    HMENU m_hMenu = nullptr;
    DWORD m_dwStyle = 0;
};

class CFrameWndEx : public CFrameWnd
{
public:
    CFrameWndEx() = default;

    void RecalcLayout(BOOL notify = TRUE) override;
    // The status bar among the frame's children, or null.
    CMFCStatusBar* GetMessageBar() const;

    // Docking: the sides (CBRS_ALIGN_ bits) panes may dock at, and a pane docked at a side (its
    // first enabled side when dockBar is 0). Panes are laid out in docking order from the edge
    // inwards; the status bar is always at the bottom edge.
    void EnableDocking(DWORD align) { m_dwDockAlign = align & CBRS_ALIGN_ANY; }
    DWORD GetDockingAlignment() const { return m_dwDockAlign; }
    void DockPane(CBasePane* pane, UINT dockBar = 0, LPCRECT = nullptr);
    void RemovePaneFromDockManager(CBasePane* pane);
    BOOL IsPaneDocked(const CBasePane* pane) const;
    // The client pane's rectangle after the last layout.
    CRect GetClientPaneRect() const { return m_rectClientPane; }
    // The frame's accelerators from now on (the old table is destroyed; null: none).
    void SetAcceleratorTable(HACCEL table);
    HACCEL GetAcceleratorTable() const { return m_hAccelTable; }
    UINT GetLastMessageId() const { return m_nIDLastMessage; }

    LRESULT OnSetMessageString(WPARAM id, LPARAM text);
    void OnMenuSelect(UINT id, UINT flags, HMENU menu);
    void OnClose();
    LRESULT OnIdleUpdateCmdUIEx(WPARAM, LPARAM);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    struct Docked
    {
        HWND pane;
        DWORD side;
    };
    std::vector<Docked> m_docked;
    DWORD m_dwDockAlign = 0;
    CRect m_rectClientPane;
    UINT m_nIDLastMessage = 0;
    UINT m_nIDTracking = 0;
    bool m_bIdleShown = false;
    DECLARE_MESSAGE_MAP()
};

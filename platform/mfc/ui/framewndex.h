#pragma once
// The framework's extended frame: a menu bar and a status bar whose first pane shows the prompt
// of the highlighted menu item or a message by string id, and the idle text otherwise.
#include "platform/mfc/ui/frame.h"

#include <vector>

constexpr UINT WM_SETMESSAGESTRING = 0x0362;  // wParam string id, or 0 with the text in lParam
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_MENUBAR = 0xE806;
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT AFX_IDS_IDLEMESSAGE_ID = 57345;

class CMFCStatusBar : public CWnd
{
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_STATUS_BAR);
    // Pane 0 stretches (id ID_SEPARATOR); each other pane is as wide as the text of its string id.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    void GetItemRect(int index, LPRECT rect) const;
    int GetHeight() const;

    void OnPaint();

private:
    struct Pane
    {
        UINT id;
        CString text;
        int width;
    };
    std::vector<Pane> m_panes;
    DECLARE_MESSAGE_MAP()
};

// The frame's menu as a bar: keyboard access through the menu's mnemonics, and the frame's update
// handlers when a pop-up opens.
class CMFCMenuBar
{
public:
    BOOL Create(CFrameWnd* frame, UINT id = AFX_IDW_MENUBAR);
    // Takes over the menu (the frame's default menu when null).
    BOOL CreateFromMenu(HMENU menu);
    HMENU GetHMenu() const { return m_hMenu; }
    void DestroyBar();
    BOOL IsCreated() const { return m_pFrame != nullptr; }

private:
    CFrameWnd* m_pFrame = nullptr;
    HMENU m_hMenu = nullptr;
};

class CFrameWndEx : public CFrameWnd
{
public:
    CFrameWndEx() = default;

    void RecalcLayout(BOOL notify = TRUE) override;
    // The status bar among the frame's children, or null.
    CMFCStatusBar* GetMessageBar() const;
    UINT GetLastMessageId() const { return m_nIDLastMessage; }

    LRESULT OnSetMessageString(WPARAM id, LPARAM text);
    void OnMenuSelect(UINT id, UINT flags, HMENU menu);
    void OnClose();
    LRESULT OnIdleUpdateCmdUIEx(WPARAM, LPARAM);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    UINT m_nIDLastMessage = 0;
    UINT m_nIDTracking = 0;
    bool m_bIdleShown = false;
    DECLARE_MESSAGE_MAP()
};

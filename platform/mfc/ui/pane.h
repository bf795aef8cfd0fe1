#pragma once
// Docking panes of the extended frame: a pane is a child of the frame that docks at one of its
// sides and tells the frame its size (`CalcFixedLayout`). Panes do not float here; a pane that
// asks for it stays docked.
#include "platform/mfc/ui/wnd.h"

// Bar styles (the low word of a pane's control-bar style).
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000,
                CBRS_ALIGN_BOTTOM = 0x8000, CBRS_ALIGN_ANY = 0xF000, CBRS_BORDER_LEFT = 0x0100,
                CBRS_BORDER_TOP = 0x0200, CBRS_BORDER_RIGHT = 0x0400, CBRS_BORDER_BOTTOM = 0x0800,
                CBRS_BORDER_ANY = 0x0F00, CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020, CBRS_FLOAT_MULTI = 0x0040,
                CBRS_BORDER_3D = 0x0080, CBRS_HIDE_INPLACE = 0x0008, CBRS_SIZE_DYNAMIC = 0x0004,
                CBRS_SIZE_FIXED = 0x0002, CBRS_FLOATING = 0x0001, CBRS_GRIPPER = 0x00400000;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT, CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM,
                CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT, CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
// Extended pane styles.
constexpr DWORD AFX_CBRS_FLOAT = 0x1, AFX_CBRS_AUTOHIDE = 0x2, AFX_CBRS_RESIZE = 0x4, AFX_CBRS_CLOSE = 0x8,
                AFX_DEFAULT_PANE_STYLE = AFX_CBRS_FLOAT | AFX_CBRS_AUTOHIDE | AFX_CBRS_RESIZE | AFX_CBRS_CLOSE;
// Dock bar ids: the side a pane goes to.
constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B, AFX_IDW_DOCKBAR_LEFT = 0xE81C, AFX_IDW_DOCKBAR_RIGHT = 0xE81D,
               AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;

class CFrameWnd;

class CBasePane : public CWnd
{
public:
    CBasePane() = default;
    ~CBasePane() override;

    // The size the pane takes at its side: the width of a left or right pane, the height of a
    // top or bottom one. stretch asks for the full length of the side.
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
    // CBRS_ALIGN_ bits where the pane may dock; the frame docks it at the first side it allows.
    void EnableDocking(DWORD align) { m_dwDockAlign = align & CBRS_ALIGN_ANY; }
    DWORD GetEnabledAlignment() const { return m_dwDockAlign; }
    DWORD GetCurrentAlignment() const { return m_dwStyle & CBRS_ALIGN_ANY; }
    DWORD GetPaneStyle() const { return m_dwStyle; }
    void SetPaneStyle(DWORD style) { m_dwStyle = style; }
    DWORD GetControlBarStyle() const { return m_dwControlBarStyle; }
    virtual BOOL IsHorizontal() const { return (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0; }
    virtual BOOL CanFloat() const { return FALSE; }
    // The frame that holds the pane.
    CFrameWnd* GetDockSiteFrameWnd() const;
    // The bar's update handlers against the frame (the idle update calls it).
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {}
    BOOL IsVisible() const { return m_hWnd && IsWindowVisible(); }
    void ShowPane(BOOL show, BOOL delay, BOOL activate);

    LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    DWORD m_dwStyle = 0;
    DWORD m_dwControlBarStyle = 0;
    DWORD m_dwDockAlign = 0;
    DECLARE_MESSAGE_MAP()
};

// A pane with a window of its own (the navigation bar and other bars made by the program).
class CPane : public CBasePane
{
public:
    CPane() = default;
    ~CPane() override;

    // style carries WS_ and CBRS_ bits; the CBRS_ALIGN_ bits give the side.
    virtual BOOL Create(LPCTSTR className, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        DWORD controlBarStyle = AFX_DEFAULT_PANE_STYLE);
    virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          DWORD controlBarStyle = AFX_DEFAULT_PANE_STYLE);
    // The pane keeps this size whatever its side; 0 in one direction takes the side's length.
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void SetMinSize(const CSize& size) { m_sizeMin = size; }

    void OnPaint();

protected:
    // The pane's face with its border towards the client area.
    void PaintBackground(CDC* dc);
    CSize m_sizeMin{0, 0};
    DECLARE_MESSAGE_MAP()
};

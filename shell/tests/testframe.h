/*
 * Builds a real frame window and switches it between slots, with counters and flags for tests to
 * read and set. Build creates the window; its creation message runs OnCreate, whose base call runs
 * OnCreateClient, so the splitter, the views and m_slots exist before the bars are made and
 * ShowSlot(0) puts the first slot on screen. After that a change of slot goes through ShowSlot,
 * which swaps the panes and then replaces accelerators, buttons and menu. Commands arrive through
 * the message map and leave their mark in the counters, while the update handlers answer from
 * m_bMeasuring and m_bTouch.
 */
#pragma once
// A frame built the way the main window is: menu bar, one toolbar of the shell's strips, a status
// bar with a progress pane, a pane docked at the bottom and a 1 x 2 static splitter whose columns
// show one of two slots (a pair of windows each), with the slot's menu, accelerators and
// toolbar buttons. Used by the frame tests and the frame benchmark; one source file of a program
// includes it (it defines the classes' records).
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/framewndex.h"
#include "platform/mfc/ui/mfctoolbar.h"
#include "platform/mfc/ui/splitter.h"
#include "resources/praxium/ids/afx.h"
#include "resources/praxium/ids/shell.h"
#include "shell/navbar.h"

#include <vector>

// A view that fills itself with its colour and writes its name.
class CSlotView : public CView
{
public:
    COLORREF m_color = RGB(255, 255, 255);
    CString m_name;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        // drawn whole after every size change, as the platform's views are
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
        return TRUE;
    }
    void OnDraw(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, m_color);
        dc->SetBkMode(TRANSPARENT);
        dc->DrawText(m_name, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
};
// The left and right classes add a runtime class, which creating a view by type needs. Both slots
// use the same two classes, so a view is told apart by the name and colour that Name gives it.
class CLeftSlotView : public CSlotView
{
    DECLARE_DYNCREATE(CLeftSlotView)
};
class CRightSlotView : public CSlotView
{
    DECLARE_DYNCREATE(CRightSlotView)
};
IMPLEMENT_DYNCREATE(CLeftSlotView, CView)
IMPLEMENT_DYNCREATE(CRightSlotView, CView)

constexpr UINT kProgressPane = 37904;
// MFC gives splitter pane (row, col) the id 0xE900 + 16 * row + col, so the two columns take
// 0xE900 and 0xE901. This id is neither, and both hidden windows are created with it, so reach
// them through m_slots rather than by id.
constexpr UINT kHiddenPaneId = 0xE902;

struct SlotButton
{
    int command;  // -1 a separator
    UINT style;   // 0 button, 1 separator, 8 drop-down
    int image;
};

class CTestFrame : public CFrameWndEx, public IInstrumentMenuSource
{
public:
    // What ShowSlot needs to put a slot on screen. The window pointers own nothing: the views are
    // children of the splitter, and those of a slot that is not shown must stay alive for the next
    // swap.
    struct Slot
    {
        CWnd* left = nullptr;
        CWnd* right = nullptr;
        int width = 0;
        BOOL draggable = FALSE;
        UINT menu = 0;
        UINT accel = 0;
        std::vector<SlotButton> buttons;
    };

    CMFCMenuBar m_wndMenuBar;
    CMFCToolBar m_wndToolBar;
    CMFCStatusBar m_wndStatusBar;
    CPane m_wndBottom;
    CSplitterWnd m_wndSplitter;
    std::vector<Slot> m_slots;
    int m_current = 0;
    // The menu loaded for the slot on screen. The frame owns the handle: ShowSlot frees it once
    // the next menu is in place, and the destructor frees the last one.
    HMENU m_hShownMenu = nullptr;

    // what the update handlers answer and the commands that arrived
    bool m_bMeasuring = false;
    bool m_bTouch = false;
    int m_nPrinted = 0, m_nRefreshed = 0, m_nBack = 0, m_nInstruments = 0;
    std::vector<UINT> m_instrumentsChosen;

    ~CTestFrame() override
    {
        if (m_hShownMenu) ::DestroyMenu(m_hShownMenu);
    }

    BOOL Build()
    {
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW),
                                          reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
        CCreateContext context;
        context.m_pCurrentFrame = this;
        return CreateEx(0, cls, u"Frame", WS_OVERLAPPEDWINDOW, 0, 0, 900, 560, nullptr, nullptr, &context);
    }

    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override
    {
        if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
        if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CLeftSlotView), CSize(0, 100), context)) return FALSE;
        if (!m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CRightSlotView), CSize(100, 100), context)) return FALSE;
        // the card slot's pair lives hidden in the splitter until its slot shows
        CCreateContext hidden;
        hidden.m_pNewViewClass = RUNTIME_CLASS(CLeftSlotView);
        CWnd* bar = AfxCreatePaneWindow(&hidden, &m_wndSplitter, WS_CHILD | WS_BORDER, CRect(0, 0, 100, 100), kHiddenPaneId);
        hidden.m_pNewViewClass = RUNTIME_CLASS(CRightSlotView);
        CWnd* chart = AfxCreatePaneWindow(&hidden, &m_wndSplitter, WS_CHILD | WS_BORDER, CRect(0, 0, 100, 100), kHiddenPaneId);
        if (!bar || !chart) return FALSE;
        Name(m_wndSplitter.GetPane(0, 0), u"Contents", RGB(236, 244, 236));
        Name(m_wndSplitter.GetPane(0, 1), u"Course page", RGB(255, 255, 255));
        Name(bar, u"Control bar", RGB(244, 236, 222));
        Name(chart, u"Chart", RGB(226, 236, 248));
        m_slots.resize(2);
        m_slots[0] = Slot{m_wndSplitter.GetPane(0, 0), m_wndSplitter.GetPane(0, 1), 0, FALSE, IDR_PRAXIUMTYPE,
                          IDR_SHELL_ACCEL,
                          {{ID_SHELL_PRINT, 0, 2}, {-1, 1, 0}, {ID_SHELL_BACK, 0, 10}, {ID_SHELL_FORWARD, 0, 11},
                           {-1, 1, 0}, {ID_SHELL_INSTRUMENTS, 8, 12}}};
        m_slots[1] = Slot{bar, chart, 180, FALSE, IDR_PLUGIN_MENU, IDR_DEFAULT_ACCEL,
                          {{ID_SHELL_OPEN_WORKSPACE, 0, 0}, {ID_SHELL_SAVE_WORKSPACE, 0, 1}, {-1, 1, 0},
                           {ID_SHELL_PRINT, 0, 2}, {-1, 1, 0}, {ID_SHELL_PREVIOUS_TOPIC, 0, 8}, {ID_SHELL_NEXT_TOPIC, 0, 9}}};
        return TRUE;
    }

    static void Name(CWnd* w, LPCTSTR name, COLORREF color)
    {
        if (auto* v = dynamic_cast<CSlotView*>(w)) {
            v->m_name = name;
            v->m_color = color;
        }
    }

    int OnCreate(LPCREATESTRUCT cs)
    {
        // The base call must come first: it runs OnCreateClient, which fills m_slots for the
        // ShowSlot call at the end. Returning -1 at any step makes the window's creation fail, and
        // with it Build.
        if (CFrameWndEx::OnCreate(cs) == -1) return -1;
        if (!m_wndMenuBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_HIDE_INPLACE)) return -1;
        if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_HIDE_INPLACE)) return -1;
        CMFCToolBarInfo info;
        info.m_uiHotResID = IDB_SHELL_TOOLBAR_HOT;
        info.m_uiLargeHotResID = IDB_SHELL_TOOLBAR_LARGE;
        // The buttons loaded here are removed again by ShowSlot; what it goes on using are the
        // images, which the image numbers in SlotButton index.
        if (!m_wndToolBar.LoadToolBarEx(IDR_SHELL_TOOLBAR, info, TRUE)) return -1;
        const UINT indicators[] = {ID_SEPARATOR, kProgressPane};
        if (!m_wndStatusBar.Create(this)) return -1;
        m_wndStatusBar.SetIndicators(indicators, 2);
        m_wndStatusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH | SBPS_NOBORDERS, 0);
        m_wndStatusBar.SetPaneInfo(1, kProgressPane, SBPS_NORMAL, 100);
        if (!m_wndBottom.Create(nullptr, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP, CRect(0, 0, 100, 30), this, 0xE803, 0))
            return -1;
        m_wndBottom.SetMinSize(CSize(32767, 30));
        // The frame has to allow docking before DockPane can place a pane at one of its sides.
        EnableDocking(CBRS_ALIGN_ANY);
        m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
        DockPane(&m_wndToolBar, AFX_IDW_DOCKBAR_TOP);
        DockPane(&m_wndBottom);
        // With m_current at its initial 0, ShowSlot(0) would return at once as already shown. -1
        // gets it past that test and also skips saving the width of a previous slot.
        m_current = -1;
        ShowSlot(0);
        return 0;
    }

    // The slot's windows into the splitter's columns, then its menu, accelerators and buttons.
    void ShowSlot(int index)
    {
        if (index == m_current || index < 0 || index >= static_cast<int>(m_slots.size())) return;
        if (m_current >= 0) {
            Slot& old = m_slots[static_cast<size_t>(m_current)];
            int cur = 0, min = 0;
            m_wndSplitter.GetColumnInfo(0, cur, min);
            // Only a divider the user can move has a width worth remembering. Otherwise the
            // configured width stays, such as 180 for slot 1.
            if (old.draggable) old.width = cur;
        }
        m_current = index;
        Slot& s = m_slots[static_cast<size_t>(index)];
        m_wndSplitter.SwapPaneWindow(0, 0, s.left);
        m_wndSplitter.SwapPaneWindow(0, 1, s.right);
        m_wndSplitter.SetColumnInfo(0, s.width, 0);
        m_wndSplitter.SetDragEnabled(s.draggable);

        HACCEL accel = ::LoadAccelerators(nullptr, s.accel);
        SetAcceleratorTable(accel ? accel : ::LoadAccelerators(nullptr, IDR_DEFAULT_ACCEL));

        m_wndToolBar.RemoveAllButtons();
        for (const SlotButton& b : s.buttons) {
            if (b.style & TBBS_SEPARATOR) {
                m_wndToolBar.InsertSeparator();
                continue;
            }
            CMFCToolBarButton button(static_cast<UINT>(b.command), b.image);
            // The drop-down bit is not passed to a plain button: style 8 becomes 0, and the
            // instruments entry gets its own button class through ReplaceButton below. In slot 1,
            // which has no such command, that call finds nothing to replace.
            button.m_nStyle = b.style & ~TBBS_DROPDOWN;
            m_wndToolBar.InsertButton(button);
        }
        m_wndToolBar.ReplaceButton(ID_SHELL_INSTRUMENTS, CToolbarButtonVI(ID_SHELL_INSTRUMENTS));
        m_wndToolBar.AdjustLayout();

        HMENU menu = ::LoadMenu(nullptr, s.menu);
        m_wndMenuBar.CreateFromMenu(menu, TRUE, TRUE);
        if (m_hShownMenu) ::DestroyMenu(m_hShownMenu);
        m_hShownMenu = menu;

        // The frame's layout comes first because it sets the splitter's own size; the splitter
        // then divides that size by the column width set above.
        RecalcLayout();
        m_wndSplitter.RecalcLayout();
        if (auto* view = dynamic_cast<CView*>(s.right)) SetActiveView(view, FALSE);
    }

    // Touch mode as the frame applies it: doubled menu font, large buttons, wide divider.
    void ApplyTouch(bool on)
    {
        m_bTouch = on;
        if (on) {
            LOGFONTW lf{};
            ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
            // Doubling keeps the sign, which tells character height from cell height: -12 becomes
            // -24. A height of 0 means the default size and would stay 0, so -11 stands in and
            // gives -22.
            lf.lfHeight = 2 * (lf.lfHeight ? lf.lfHeight : -11);
            CMFCMenuBar::SetMenuFont(&lf);
        } else {
            CMFCMenuBar::SetMenuFont(nullptr);
        }
        // Menu font and icon size are set through static functions and so outlast this frame;
        // ApplyTouch(false) puts them back.
        CMFCToolBar::SetLargeIcons(on);
        m_wndSplitter.SetSplitterWidth(on ? 25 : 7);
        RecalcLayout();
    }

    int m_nPopupsMade = 0;
    // Gives a new menu at each call and keeps no handle, so destroying it is up to the caller. The
    // ids 10900 and 10901 lie in the range the message map sends to OnInstrument, which notes the
    // chosen id.
    HMENU CreateInstrumentPopup() override
    {
        ++m_nPopupsMade;
        HMENU m = ::CreatePopupMenu();
        ::AppendMenu(m, MF_STRING, 10900, u"&Oscilloscope");
        ::AppendMenu(m, MF_STRING, 10901, u"&Multimeter");
        return m;
    }

    bool m_bRefuseEnd = false;
    BOOL OnQueryEndSession() { return m_bRefuseEnd ? FALSE : TRUE; }
    void OnPrint() { ++m_nPrinted; }
    void OnRefresh() { ++m_nRefreshed; }
    void OnBackCmd() { ++m_nBack; }
    void OnInstruments() { ++m_nInstruments; }
    void OnInstrument(UINT id) { m_instrumentsChosen.push_back(id); }
    void OnUpdatePrint(CCmdUI* ui) { ui->Enable(!m_bMeasuring); }
    void OnUpdateTouch(CCmdUI* ui) { ui->SetCheck(m_bTouch ? 1 : 0); }
    void OnUpdateBack(CCmdUI* ui) { ui->SetCheck(m_bTouch ? 1 : 0); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWndEx)
ON_WM_CREATE()
ON_WM_QUERYENDSESSION()
ON_COMMAND(ID_SHELL_PRINT, OnPrint)
ON_COMMAND(ID_SHELL_REFRESH, OnRefresh)
ON_COMMAND(ID_SHELL_BACK, OnBackCmd)
ON_COMMAND(ID_SHELL_INSTRUMENTS, OnInstruments)
ON_COMMAND_RANGE(10900, 10999, OnInstrument)
ON_UPDATE_COMMAND_UI(ID_SHELL_PRINT, OnUpdatePrint)
ON_UPDATE_COMMAND_UI(ID_SHELL_CONTENT_BAR, OnUpdateTouch)
ON_UPDATE_COMMAND_UI(ID_SHELL_BACK, OnUpdateBack)
END_MESSAGE_MAP()

/*
 * Runs the program's main window: menu bar, toolbar, status bar and a splitter with the content
 * tree beside the course view. A view table drives it: SetCardToolbars copies its rows,
 * BuildToolsMenu appends tool items, and SwitchView turns a row's command into panes,
 * accelerators, toolbar and menu. Row i of the table belongs to slot i of the splitter. The frame
 * is also the host of the course views: it passes their links to plug-ins or starts programs for
 * them. Questions about instruments and measuring go to m_pCard, which may be null.
 */
#include "shell/frame/mainframe.h"

#include "cards/interface/cardcatalogue.h"
#include "cards/interface/cardsetup.h"
#include "cards/interface/instrumentmenus.h"
#include "framework/apphelpers.h"
#include "framework/lineparser.h"
#include "hardware/verface.h"
#include "platform/htmlhelp/htmlhelp.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/icons.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/msi/msi.h"
#include "platform/win32/languages.h"
#include "platform/win32/process.h"
#include "platform/registry/registry.h"
#include "resources/praxium/ids/afx.h"
#include "resources/praxium/ids/shell.h"
#include "shell/coursemanifest.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseview.h"
#include "shell/frame/theapp.h"
#include "shell/userdatabase.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// Set by the constructor and cleared by the destructor of the same frame, so GetMainFrame gives
// null before and after the frame's life.
CMainFrame* g_mainFrame = nullptr;

using Button = cards::ToolbarButton;

// Button lists of the frame's own tables; command -1 a separator, 0 the end.
const Button kStartButtons[] = {{57608, 0, 2}, {-1, 1, 0}, {8054, 0, 10}, {8055, 0, 11}, {0, 0, 0}};
const Button kGenericButtons[] = {{57608, 0, 2}, {-1, 1, 0},  {8057, 0, 8},  {8056, 0, 9}, {-1, 1, 0},
                                  {8054, 0, 10}, {8055, 0, 11}, {-1, 1, 0}, {9008, 0, 34}, {0, 0, 0}};
const Button kPlugInButtons[] = {{8052, 0, 0},  {8053, 0, 1},  {-1, 1, 0},  {57608, 0, 2}, {-1, 1, 0},
                                 {8057, 0, 8},  {8056, 0, 9},  {-1, 1, 0},  {8054, 0, 10}, {8055, 0, 11},
                                 {-1, 1, 0},    {9008, 0, 34}, {-1, 1, 0},  {8061, 8, 12}, {0, 0, 0}};
// No view table refers to this list. SetCardToolbars puts it in place of the first row's buttons
// in exam mode. Command 8057 has image 10 here but 8 in the generic list, so the image has to be
// set again with each toolbar.
const Button kExamButtons[] = {{8052, 0, 0}, {8053, 0, 1}, {-1, 1, 0}, {8057, 0, 10},
                               {8056, 0, 11}, {-1, 1, 0},  {8061, 8, 12}, {0, 0, 0}};

// The empty last row has command 0, which is where SetCardToolbars stops. The three tables share
// command 59648, so after changing tables SwitchView alone sees no change; RefreshView or
// ShowViewAt is needed to show the new row.
const cards::CardPage kStartTable[] = {{59648, 509, 600, kStartButtons, 0, 0}, {}};
const cards::CardPage kGenericTable[] = {{59648, 510, 600, kGenericButtons, 0, 0}, {}};
const cards::CardPage kPlugInTable[] = {{59648, 511, 600, kPlugInButtons, 0, 0}, {}};

// Views that may change places while the card measures; the flag of every pair is 0.
struct SwappablePair {
    // The order within a pair has no meaning, as CanSwitchView checks both directions.
    UINT a, b;
    int flag;
};
const SwappablePair kSwappable[] = {{59666, 59667, 0}, {59687, 59667, 0}, {59671, 59673, 0}, {59680, 59682, 0},
                                    {59666, 59682, 0}, {59667, 59682, 0}, {59687, 59682, 0}};


// The item with the id, searched through every submenu: its menu and position.
bool FindMenuItem(HMENU menu, UINT id, HMENU& owner, int& position)
{
    // Searches depth first. An entry that opens a submenu is searched but never matched itself,
    // and owner and position are written only on success, so callers must check the result before
    // using them.
    const int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            if (FindMenuItem(sub, id, owner, position)) return true;
            continue;
        }
        if (::GetMenuItemID(menu, i) == id) {
            owner = menu;
            position = i;
            return true;
        }
    }
    return false;
}

// A decimal integer at the text's start; 0 when it is no number.
int ParseDecimal(const CString& text)
{
    long value = 0;
    int i = 0;
    const int n = text.GetLength();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // Reading stops at the first other character, so "12ab" gives 12. It also stops once the value
    // has reached 100000000, which keeps the result within nine digits and inside an int.
    for (; i < n && text[i] >= u'0' && text[i] <= u'9' && value < 100000000; ++i) value = value * 10 + (text[i] - u'0');
    return static_cast<int>(negative ? -value : value);
}

CString TrimmedText(const XmlNode& node) { return node.IsNull() ? CString() : node.GetText().Trim(); }

}  // namespace

CMainFrame* GetMainFrame() { return g_mainFrame; }

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CKTFrameWndEx)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_QUERYENDSESSION()
ON_MESSAGE(WM_COMMNOTIFY, OnCommNotify)
ON_COMMAND(ID_SHELL_EXIT, OnClose)
ON_COMMAND(ID_SHELL_CONTENT_BAR, OnTouchMode)
ON_UPDATE_COMMAND_UI(ID_SHELL_CONTENT_BAR, OnUpdateTouchMode)
ON_COMMAND(ID_SHELL_INSTRUMENTS, OnInstruments)
ON_COMMAND_RANGE(10900, 10999, OnInstrumentMenu)
ON_COMMAND_RANGE(11000, 11499, OnPlugInCommand)
ON_UPDATE_COMMAND_UI_RANGE(11000, 11499, OnUpdatePlugInCommand)
ON_COMMAND_RANGE(0x7000, 0x700A, OnHelpCommand)
ON_UPDATE_COMMAND_UI(ID_SHELL_OPEN_WORKSPACE, OnUpdateWhileIdle)
ON_UPDATE_COMMAND_UI(ID_SHELL_SAVE_WORKSPACE, OnUpdateWhileIdle)
ON_UPDATE_COMMAND_UI(ID_SHELL_PRINT, OnUpdateWhileIdle)
ON_UPDATE_COMMAND_UI(ID_SHELL_PRINT_PREVIEW, OnUpdateWhileIdle)
ON_UPDATE_COMMAND_UI(ID_SHELL_EXPORT, OnUpdateWhileIdle)
END_MESSAGE_MAP()

CMainFrame::CMainFrame()
{
    // The frame registers itself before it has a window, so a view created during LoadFrame
    // already finds its host. Calls that need the window check for it themselves.
    g_mainFrame = this;
    SetCourseViewHost(this);
    SetCourseFrame(this);
    SetCardToolbars(kStartTable);
}

CMainFrame::~CMainFrame()
{
    // The card goes before the plug-ins are unloaded.
    DeleteCardObject();
    m_plugIns.UnloadPlugIns();
    if (m_hShownMenu) ::DestroyMenu(m_hShownMenu);
    // If another frame has registered itself since, its pointers must stay, so only the frame that
    // is still the current one clears them.
    if (g_mainFrame == this) {
        g_mainFrame = nullptr;
        SetCourseViewHost(nullptr);
        SetCourseFrame(nullptr);
    }
}

const CMainFrame::ViewEntry* CMainFrame::StartTable() { return kStartTable; }
const CMainFrame::ViewEntry* CMainFrame::GenericTable() { return kGenericTable; }
const CMainFrame::ViewEntry* CMainFrame::PlugInTable() { return kPlugInTable; }
const CMainFrame::Button* CMainFrame::ExamButtons() { return kExamButtons; }

// May be null, so callers check it before they read the configuration or the language manager.
CTheApp* CMainFrame::App() const { return GetTheApp(); }

// ---- creation ------------------------------------------------------------------------------------

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CKTFrameWndEx::PreCreateWindow(cs)) return FALSE;
    // the caption carries the program's name only
    cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
    // a first start: a window that shows a course page and its tree side by side
    if (cs.cx == CW_USEDEFAULT) {
        // The screen less 80 pixels, held between 640 and 1100: a 1024 wide screen gives 944, a
        // 1920 wide one gives 1100. The height works the same way between 480 and 760.
        cs.cx = std::min(1100, std::max(640, ::GetSystemMetrics(SM_CXSCREEN) - 80));
        cs.cy = std::min(760, std::max(480, ::GetSystemMetrics(SM_CYSCREEN) - 80));
    }
    return TRUE;
}

BOOL CMainFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent)
{
    // OnCreate runs inside this call and may already have built the start view's menu through
    // SwitchView, which is why m_hShownMenu can be set when it returns.
    if (!CKTFrameWndEx::LoadFrame(resourceId, style, parent)) return FALSE;
    // the template's menu came with the window; the start view's menu is the one to show
    if (m_hShownMenu) {
        HMENU templateMenu = ::GetMenu(m_hWnd);
        m_wndMenuBar.CreateFromMenu(m_hShownMenu, TRUE, TRUE);
        // The template's menu has no other owner once the menu bar shows a different one. The
        // shown menu must survive, because the frame keeps it until the next one replaces it.
        if (templateMenu && templateMenu != m_hShownMenu) ::DestroyMenu(templateMenu);
    }
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs)
{
    // The base class creates the client area here through OnCreateClient, so the splitter, both
    // views and slot 0 exist before the bars are made. Returning -1 stops the creation of the
    // window.
    if (CFrameWndEx::OnCreate(cs) == -1) return -1;
    m_hostShell.SetNotifyWindow(m_hWnd);
    const DWORD barStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_HIDE_INPLACE;
    if (!m_wndMenuBar.Create(this, barStyle, kMenuBarId)) return -1;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, barStyle, CRect(1, 1, 1, 1), kToolBarId)) return -1;
    CMFCToolBarInfo info;
    info.m_uiHotResID = IDB_SHELL_TOOLBAR_HOT;
    info.m_uiLargeHotResID = IDB_SHELL_TOOLBAR_LARGE;
    if (!m_wndToolBar.LoadToolBarEx(IDR_SHELL_TOOLBAR, info, TRUE)) return -1;

    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, kStatusBarId)) return -1;
    const UINT indicators[] = {ID_SEPARATOR, kProgressPaneId};
    SetStatusIndicators(2, indicators);

    EnableDocking(CBRS_ALIGN_ANY);
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    DockPane(&m_wndToolBar, AFX_IDW_DOCKBAR_TOP);

    // The touch setting comes before the first view, so the menu bar is built with the right font
    // and the toolbar with the right icon size.
    ApplyTouchMode(AfxGetApp()->GetProfileInt(u"Settings", u"TouchMode", 0) != 0);
    // SwitchView ignores a view that is already current. Zero makes sure the first row counts as a
    // change.
    m_nCurrentViewId = 0;
    if (!m_viewTable.empty()) SwitchView(m_viewTable.front().command);
    // the start view has no accelerators until the next view is shown
    SetAcceleratorTable(nullptr);
    return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context)
{
    if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, kSplitterId)) return FALSE;
    CTheApp* app = App();
    // Mode 2 gets the plain CCourseViewBase, even when the context names another view class. In
    // other modes the class from the context wins over CCourseView.
    const bool lms = app && app->Config().GetMode() == 2;
    CRuntimeClass* viewClass = lms ? RUNTIME_CLASS(CCourseViewBase) : RUNTIME_CLASS(CCourseView);
    if (context && context->m_pNewViewClass && !lms) viewClass = context->m_pNewViewClass;
    // If either pane fails, the splitter is destroyed with whatever it already holds, and the
    // frame's creation fails.
    if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CViewContent), CSize(0, 100), context) ||
        !m_wndSplitter.CreateView(0, 1, viewClass, CSize(100, 100), context)) {
        m_wndSplitter.DestroyWindow();
        return FALSE;
    }
    m_pContent = dynamic_cast<CViewContent*>(m_wndSplitter.GetPane(0, 0));
    m_pCourseView = dynamic_cast<CCourseViewBase*>(m_wndSplitter.GetPane(0, 1));
    if (context && context->m_pCurrentDoc)
        if (auto* doc = dynamic_cast<CTheDoc*>(context->m_pCurrentDoc)) doc->SetHost(this);

    m_slots.clear();
    m_slotStates.clear();
    // Slot 0 is the course page with its content tree. Its windows are the two panes just created,
    // so no swap is needed to show it first.
    AllocViewSlots(1);
    m_slots[0].bar = m_pContent;
    m_slots[0].view = m_pCourseView;
    m_slotStates[0].draggable = false;
    int width = static_cast<int>(AfxGetApp()->GetProfileInt(u"Settings", u"ContentBarWidth", 200));
    // A stored width of zero or less would give a bar that can't be seen when it is switched on,
    // so the default of 200 is used instead.
    if (width <= 0) width = 200;
    m_nSavedContentWidth = width;
    m_slots[0].barSize = 0;  // the content bar starts hidden
    m_bContentBar = false;
    m_nCurrentSlot = 0;
    m_wndSplitter.SetColumnInfo(0, 0, 0);
    m_wndSplitter.SetDragEnabled(FALSE);
    if (m_pCourseView) SetActiveView(m_pCourseView, FALSE);
    return TRUE;
}

// ---- views ---------------------------------------------------------------------------------------

void CMainFrame::SetCardToolbars(const cards::CardPage* table)
{
    // The table is rebuilt from copies, so the caller's rows are only read. The copying stops one
    // row short of kMaxViewEntries.
    m_viewTable.clear();
    m_buttonLists.clear();
    for (const cards::CardPage* row = table; row && row->command != 0; ++row) {
        if (static_cast<int>(m_viewTable.size()) >= kMaxViewEntries - 1) break;
        m_viewTable.push_back(*row);
        std::vector<Button> buttons;
        const Button* source = row->toolbar;
        // an exam shows its own buttons on the course page
        if (m_viewTable.size() == 1 && App() && App()->IsExamMode()) source = kExamButtons;
        for (const Button* b = source; b && b->command != 0; ++b) buttons.push_back(*b);
        m_buttonLists.push_back(std::move(buttons));
    }
    // the entries point into the copies, which live as long as the table
    for (size_t i = 0; i < m_viewTable.size(); ++i) {
        // The closing zero entry is added before data() is taken, because push_back may move the
        // buffer. Later growth of the outer list is harmless: moving an inner vector keeps its
        // buffer, so the toolbar pointers stay valid.
        const bool has = m_viewTable[i].toolbar || !m_buttonLists[i].empty();
        m_buttonLists[i].push_back({0, 0, 0});
        m_viewTable[i].toolbar = has ? m_buttonLists[i].data() : nullptr;
    }
}

// Decides whether the view may change, and may ask the user and close the instruments on the way.
// With quiet set the question is skipped and only the rule about measuring applies. Without a card
// each change is allowed.
BOOL CMainFrame::CanSwitchView(UINT viewId, BOOL quiet)
{
    if (!m_pCard) return TRUE;
    auto entry = std::find_if(m_viewTable.begin(), m_viewTable.end(), [&](const ViewEntry& e) { return e.command == viewId; });
    if (!quiet && m_pCard->GetInstruments().GetArray().GetCount() > 0) {
        // The question is asked when the target is no row of the table, has no instrument menu, or
        // appears in any swappable pair. Otherwise the open instruments stay as they are.
        bool ask = entry == m_viewTable.end() || entry->instrumentMenu == 0;
        for (const SwappablePair& p : kSwappable)
            if ((p.a == viewId || p.b == viewId) && p.flag == 0) ask = true;
        if (ask) {
            if (AfxMessageBox(IDS_CLOSE_INSTRUMENTS, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
            m_pCard->CloseAllInstruments();
        }
    }
    // While the card measures, only the listed pairs may change places: 59666 to 59667 is allowed
    // in both directions, 59666 to 59671 is not in the list and is refused.
    if (!m_pCard->IsMeasuring()) return TRUE;
    const UINT current = m_nCurrentViewId;
    for (const SwappablePair& p : kSwappable)
        if ((p.a == current && p.b == viewId) || (p.b == current && p.a == viewId)) return TRUE;
    return FALSE;
}

// Brings up the view with this command. False means that nothing changed: it is already current,
// CanSwitchView refused, or the table has no such row.
BOOL CMainFrame::SwitchView(UINT viewId)
{
    if (viewId == m_nCurrentViewId) return FALSE;
    if (!CanSwitchView(viewId, FALSE)) return FALSE;
    // A tool item is a program and not a view, so it is started and the current view stays as it
    // was. The command less kFirstToolItemCommand is the item's index in the toolset.
    if (viewId >= kFirstToolItemCommand) {
        RunToolItem(static_cast<int>(viewId - kFirstToolItemCommand), {});
        return TRUE;
    }
    auto it = std::find_if(m_viewTable.begin(), m_viewTable.end(), [&](const ViewEntry& e) { return e.command == viewId; });
    if (it == m_viewTable.end()) return FALSE;
    const UINT old = m_nCurrentViewId;
    m_nCurrentViewId = viewId;
    const int index = static_cast<int>(it - m_viewTable.begin());
    const ViewEntry entry = *it;
    // The table may have more rows than there are slots, since tool items add rows only. An index
    // past the slots must not reach ShowSlot.
    if (index != m_nCurrentSlot && index < static_cast<int>(m_slots.size())) ShowSlot(index);

    HACCEL accel = ::LoadAccelerators(nullptr, entry.accelerators);
    if (!accel) accel = ::LoadAccelerators(nullptr, IDR_DEFAULT_ACCEL);
    SetAcceleratorTable(accel);
    // PreTranslateMessage builds the F1 help context from this value, so help follows the view on
    // show.
    m_nIDHelp = viewId;

    if (entry.toolbar) LoadViewToolbar(entry);
    if (entry.menu) BuildViewMenus(entry);
    if (m_hWnd) {
        RecalcLayout();
        m_wndSplitter.RecalcLayout();
        if (index < static_cast<int>(m_slots.size()))
            if (auto* view = dynamic_cast<CView*>(m_slots[static_cast<size_t>(index)].view)) SetActiveView(view, FALSE);
    }
    OnViewChanged(old, viewId);
    return TRUE;
}

// Puts the two windows of a slot into the splitter. A slot without a bar or view leaves the window
// of the previous slot in that pane.
void CMainFrame::ShowSlot(int index)
{
    if (!m_wndSplitter.GetSafeHwnd() || index < 0 || index >= static_cast<int>(m_slots.size())) return;
    if (m_nCurrentSlot >= 0 && m_nCurrentSlot < static_cast<int>(m_slots.size())) {
        const size_t old = static_cast<size_t>(m_nCurrentSlot);
        int current = 0, minimum = 0;
        m_wndSplitter.GetColumnInfo(0, current, minimum);
        // The width is kept only if the user could drag the bar. A fixed or hidden bar keeps its
        // stored size, so the zero of a hidden content bar isn't mistaken for a choice of width.
        if (m_wndSplitter.IsDragEnabled()) m_slots[old].barSize = current;
    }
    m_nCurrentSlot = index;
    cards::ViewSlot& s = m_slots[static_cast<size_t>(index)];
    if (s.bar) m_wndSplitter.SwapPaneWindow(0, 0, s.bar);
    if (s.view) m_wndSplitter.SwapPaneWindow(0, 1, s.view);
    m_wndSplitter.SetColumnInfo(0, s.barSize, 0);
    m_wndSplitter.SetDragEnabled(m_slotStates[static_cast<size_t>(index)].draggable ? TRUE : FALSE);
}

// Collects the view's own buttons, then one button for each view that has a switch image, and
// fills the toolbar from that list. The records are made even if the toolbar has no window yet.
void CMainFrame::LoadViewToolbar(const ViewEntry& entry)
{
    m_toolbarRecords.clear();
    for (const Button* own = entry.toolbar; own && own->command != 0; ++own) {
        const Button& b = *own;
        if (static_cast<int>(m_toolbarRecords.size()) >= kMaxToolbarRecords) break;
        m_toolbarRecords.push_back(b);
    }
    if (m_viewTable.size() > 1) {
        bool first = true;
        for (const ViewEntry& e : m_viewTable) {
            if (e.switchImage == 0) continue;
            // A negative image needs two records, a separator and the button. Both must fit, so
            // that the list never ends in a separator without its button.
            if (static_cast<int>(m_toolbarRecords.size()) + (e.switchImage < 0 ? 2 : 1) > kMaxToolbarRecords) break;
            const int flag = first ? 0x8000 : 0;
            // The sign only asks for a separator: an image of -61 gives a separator record and
            // then a button with image 61. The 0x8000 flag marks the first record of this group,
            // whichever of the two it is.
            if (e.switchImage < 0) m_toolbarRecords.push_back({-1, 1 | flag, 0});
            m_toolbarRecords.push_back({static_cast<int>(e.command), (e.switchImage < 0 ? 0 : flag), std::abs(e.switchImage)});
            first = false;
        }
    }
    if (!m_wndToolBar.GetSafeHwnd()) return;
    m_wndToolBar.RemoveAllButtons();
    for (const Button& b : m_toolbarRecords) {
        if (b.command == -1 || (b.style & 1)) {
            m_wndToolBar.InsertSeparator();
            continue;
        }
        CMFCToolBarButton button(static_cast<UINT>(b.command), b.image);
        // The flag in the records is no toolbar style, so it is masked out together with the
        // drop-down bit before the button is made.
        button.m_nStyle = static_cast<UINT>(b.style) & ~(TBBS_DROPDOWN | 0x8000u);
        m_wndToolBar.InsertButton(button);
        GetCmdMgr()->SetCmdImage(static_cast<UINT>(b.command), b.image);
    }
    // Comes after the loop, because it exchanges the plain instruments button inserted there for
    // the one that opens the instrument list.
    m_wndToolBar.ReplaceButton(ID_SHELL_INSTRUMENTS, CToolbarButtonVI(ID_SHELL_INSTRUMENTS));
    m_wndToolBar.AdjustLayout();
}

// Puts one entry for each view in front of a placeholder in the menu and then deletes the
// placeholder. A menu without the placeholder is left as it is.
void CMainFrame::InsertViewEntries(HMENU menu)
{
    HMENU owner = nullptr;
    int position = 0;
    if (!FindMenuItem(menu, ID_SHELL_VIEW_PLACEHOLDER, owner, position)) return;
    const std::vector<XmlNode> items = ToolItems(m_nCurrentToolset);
    std::vector<XmlNode> named;
    for (const XmlNode& item : items)
        if (item.GetAttributeInt(u"Type", 0) == 1) named.push_back(item);
    const LCID locale = win32::GetThreadLocale();
    int inserted = 0;
    for (const ViewEntry& e : m_viewTable) {
        CString text;
        bool separator = false;
        if (e.command < kFirstToolItemCommand) {
            // The string resource has parts divided by line breaks; the second part, index 1, is
            // the menu text.
            text = u"&" + LoadSubString(e.command, 1, u'\n');
        } else {
            const size_t n = e.command - kFirstToolItemCommand;
            if (n >= named.size()) continue;
            const XmlNode& item = named[n];
            XmlNodeList names = item.SelectNodes(u"Name");
            CString name;
            for (long i = 0; i < names.GetLength(); ++i) {
                XmlNode node = names.GetItem(i);
                if (i == 0) name = TrimmedText(node);
                // The first Name is the fallback, and one whose LOC equals the thread's locale
                // replaces it.
                if (node.GetAttributeInt(u"LOC", -1) == static_cast<int>(locale)) name = TrimmedText(node);
            }
            text = u"&" + name;
            separator = item.GetAttributeBool(u"Separator", false);
        }
        // Each insertion pushes the placeholder down by one. With the placeholder at 3 and two
        // views without separators, the entries land at 3 and 4, the closing separator at 5, and
        // the placeholder ends at 6.
        const int at = position + inserted;
        if (separator) {
            ::InsertMenu(owner, static_cast<UINT>(at), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
            ++inserted;
        }
        ::InsertMenu(owner, static_cast<UINT>(position + inserted), MF_BYPOSITION | MF_STRING, e.command, text);
        ++inserted;
    }
    // A single entry would offer nothing to switch to, so it is taken out again.
    if (inserted >= 2) {
        ::InsertMenu(owner, static_cast<UINT>(position + inserted), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    } else if (inserted == 1) {
        ::RemoveMenu(owner, static_cast<UINT>(position), MF_BYPOSITION);
    }
    ::DeleteMenu(owner, ID_SHELL_VIEW_PLACEHOLDER, MF_BYCOMMAND);
}

// Builds the complete menu of a view from its resource, the instrument menus of card and plug-ins,
// the view entries and the help entries. If the resource can't be loaded, the menu on show stays.
void CMainFrame::BuildViewMenus(const ViewEntry& entry)
{
    HMENU menu = ::LoadMenu(nullptr, entry.menu);
    if (!menu) return;
    HMENU instruments = entry.instrumentMenu ? cards::LoadInstrumentMenu(entry.instrumentMenu) : nullptr;
    HMENU merged = m_plugIns.BuildPlugInMenus(instruments);
    if (merged) CPlugInHost::InsertInstrumentsMenu(menu, merged);
    // BuildPlugInMenus may hand back the menu it was given. The card's menu is destroyed here only
    // if it isn't the one that went into the view's menu.
    if (instruments && instruments != merged) ::DestroyMenu(instruments);
    InsertViewEntries(menu);
    m_plugIns.SetUpHelpEntries(menu);
    // With no plug-in loaded and no card toolset, the help index entry is removed, along with a
    // separator that would then stand first or double.
    if (m_plugIns.GetPlugInCount() == 0 && !IsCardToolset(m_nCurrentToolset)) {
        HMENU owner = nullptr;
        int position = 0;
        if (FindMenuItem(menu, ID_SHELL_HELP_INDEX, owner, position)) {
            ::DeleteMenu(owner, static_cast<UINT>(position), MF_BYPOSITION);
            // a separator left in front of nothing or of another separator goes too
            if (position < ::GetMenuItemCount(owner) && position > 0 &&
                (::GetMenuState(owner, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR) &&
                (::GetMenuState(owner, static_cast<UINT>(position - 1), MF_BYPOSITION) & MF_SEPARATOR))
                ::DeleteMenu(owner, static_cast<UINT>(position), MF_BYPOSITION);
            else if (position == 0 && ::GetMenuItemCount(owner) > 0 &&
                     (::GetMenuState(owner, 0, MF_BYPOSITION) & MF_SEPARATOR))
                ::DeleteMenu(owner, 0, MF_BYPOSITION);
        }
    }
    // The menu bar takes the new menu before the old one is destroyed, so it isn't left with a
    // dead handle. The new menu then belongs to the frame until the next call or the destructor.
    if (m_wndMenuBar.IsCreated()) m_wndMenuBar.CreateFromMenu(menu, TRUE, TRUE);
    m_hMenuDefault = menu;
    if (m_hShownMenu) ::DestroyMenu(m_hShownMenu);
    m_hShownMenu = menu;
}

void CMainFrame::RefreshView()
{
    // Forgetting the current view makes SwitchView load everything again for the same command. If
    // no view was current, the first row is taken.
    const UINT id = m_nCurrentViewId;
    m_nCurrentViewId = 0;
    SwitchView(id ? id : (m_viewTable.empty() ? 0 : m_viewTable.front().command));
    CKTFrameWndEx::RefreshView();
}

void CMainFrame::ShowViewAt(int index)
{
    if (index < 0 || index >= static_cast<int>(m_viewTable.size())) return;
    m_nCurrentViewId = 0;
    SwitchView(m_viewTable[static_cast<size_t>(index)].command);
}

// Shows or hides the content tree beside the course page. With another slot on show only the
// stored size and drag state change, and ShowSlot applies them when the course page returns.
void CMainFrame::ShowContentBar(BOOL show)
{
    if (m_slots.empty()) return;
    cards::ViewSlot& course = m_slots[0];
    if (!show) {
        if (m_bContentBar && m_nCurrentSlot == 0 && m_wndSplitter.GetSafeHwnd()) {
            int current = 0, minimum = 0;
            m_wndSplitter.GetColumnInfo(0, current, minimum);
            // The width is remembered before the bar shrinks to zero: dragged to 260 and hidden,
            // it comes back at 260. A width of 0 is not stored, as the bar would then reopen
            // invisible.
            if (current > 0) m_nSavedContentWidth = current;
        }
        course.barSize = 0;
    } else {
        course.barSize = m_nSavedContentWidth;
    }
    m_slotStates[0].draggable = show != FALSE;
    m_bContentBar = show != FALSE;
    if (m_nCurrentSlot == 0 && m_wndSplitter.GetSafeHwnd()) {
        m_wndSplitter.SetColumnInfo(0, course.barSize, 0);
        m_wndSplitter.SetDragEnabled(show);
        RecalcLayout();
        m_wndSplitter.RecalcLayout();
    }
}

// Touch mode enlarges the menu font, the tree's font, the toolbar icons and the splitter bar
// together. It is also called while the window is being created, so each window is checked before
// it is used.
void CMainFrame::ApplyTouchMode(bool on)
{
    m_bTouchMode = on;
    if (on) {
        LOGFONTW lf{};
        if (!CMFCMenuBar::GetMenuFont(lf)) ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
        // The height keeps its sign, so a font of -11 becomes -22. A height of 0 means the
        // system's default size and can't be doubled, so -11 takes its place.
        lf.lfHeight = 2 * (lf.lfHeight ? lf.lfHeight : -11);
        CMFCMenuBar::SetMenuFont(&lf);
    } else {
        CMFCMenuBar::SetMenuFont(nullptr);
    }
    if (m_pContent && m_pContent->GetSafeHwnd()) {
        static CFont treeFont;
        LOGFONTW lf{};
        if (CMFCMenuBar::GetMenuFont(lf)) {
            CFont next;
            next.CreateFontIndirect(&lf);
            // The tree gets the new font before the old one is deleted, so it never draws with a
            // deleted handle. The static object then takes over the handle; without Detach, the
            // local object would delete it at the end of the block.
            m_pContent->SetFont(static_cast<HFONT>(next.GetSafeHandle()));
            treeFont.DeleteObject();
            treeFont.Attach(next.Detach());
        } else {
            // the menu font was reset: the tree takes the system's font again
            m_pContent->SetFont(nullptr);
            treeFont.DeleteObject();
        }
    }
    CMFCToolBar::SetLargeIcons(on ? TRUE : FALSE);
    if (m_wndSplitter.GetSafeHwnd()) m_wndSplitter.SetSplitterWidth(on ? 25 : 7);
    if (m_hWnd) RecalcLayout();
}

void CMainFrame::OnTouchMode() { ApplyTouchMode(!m_bTouchMode); }
void CMainFrame::OnUpdateTouchMode(CCmdUI* cmd) { cmd->SetCheck(m_bTouchMode ? 1 : 0); }

CString CMainFrame::LoadSubString(UINT id, int index, char16_t separator) { return ::LoadSubString(id, index, separator); }

// ---- status bar ----------------------------------------------------------------------------------

void CMainFrame::SetStatusIndicators(int count, const UINT* ids)
{
    if (!m_wndStatusBar.GetSafeHwnd()) return;
    m_wndStatusBar.SetIndicators(ids, count);
    // The first pane takes up the free width for messages, and the second stays 100 wide for the
    // progress bar.
    if (count > 0) m_wndStatusBar.SetPaneInfo(0, ids[0], SBPS_STRETCH | SBPS_NOBORDERS, 0);
    if (count > 1) m_wndStatusBar.SetPaneInfo(1, ids[1], SBPS_NORMAL, 100);
}

void CMainFrame::SetDefaultStatusIndicators()
{
    const UINT ids[] = {ID_SEPARATOR, ID_SEPARATOR};
    SetStatusIndicators(2, ids);
}

// A negative total removes the bar, which is how a page load ends with (0, -1). Otherwise the
// position is held between 0 and the total, so 120 of 100 shows as 100.
void CMainFrame::SetStatusProgress(long position, long total)
{
    if (!m_wndStatusBar.GetSafeHwnd() || m_wndStatusBar.GetCount() < 2) return;
    if (total < 0) {
        m_wndStatusBar.EnablePaneProgressBar(1, -1);
        m_wndStatusBar.UpdateWindow();
        return;
    }
    // The bar is set up again only when the total changes; otherwise just its position moves.
    if (m_wndStatusBar.GetPaneProgressTotal(1) != total) m_wndStatusBar.EnablePaneProgressBar(1, total);
    m_wndStatusBar.SetPaneProgress(1, std::min(std::max(position, 0L), total));
}

// ---- tool items and links ------------------------------------------------------------------------

std::vector<XmlNode> CMainFrame::ToolItems(int toolset) const
{
    std::vector<XmlNode> items;
    XmlNode element = FindToolset(toolset);
    if (element.IsNull()) return items;
    XmlNodeList list = element.SelectNodes(u"Item");
    for (long i = 0; i < list.GetLength(); ++i) items.push_back(list.GetItem(i));
    return items;
}

XmlNode CMainFrame::FindToolset(int id) const
{
    CTheApp* app = App();
    return app ? app->Config().GetToolsetNode(id) : XmlNode();
}

// Replaces the tool rows at the end of the view table with those of the given toolset. An unknown
// toolset leaves the table alone.
void CMainFrame::BuildToolsMenu(int toolset)
{
    if (FindToolset(toolset).IsNull()) return;
    // The search starts behind the first row, so the course page is kept whatever its command is.
    // Rows and button lists are cut to the same length, because they are paired by index.
    auto cut = std::find_if(m_viewTable.begin() + (m_viewTable.empty() ? 0 : 1), m_viewTable.end(),
                            [](const ViewEntry& e) { return e.command >= kFirstToolItemCommand; });
    const size_t keep = static_cast<size_t>(cut - m_viewTable.begin());
    m_viewTable.resize(keep);
    m_buttonLists.resize(keep);
    const std::vector<XmlNode> items = ToolItems(toolset);
    for (size_t n = 0; n < items.size() && static_cast<int>(m_viewTable.size()) < kMaxViewEntries - 1; ++n) {
        const XmlNode& item = items[n];
        int image = 58;
        const CString icon = TrimmedText(item.SelectSingleNode(u"Icon"));
        // The picture comes from the Icon file if the item names one, otherwise from the program
        // file's type.
        CString path = ToolItemFolder(item) + (icon.IsEmpty() ? TrimmedText(item.SelectSingleNode(u"File")) : icon);
        ExpandEnvironmentPattern(path);
        path.Replace(u'\\', u'/');
        HICON picture = icon.IsEmpty() ? ::GetFileTypeSmallIcon(path)
                                       : static_cast<HICON>(::LoadImage(nullptr, path, IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
        {
            if (HICON i = picture) {
                CMFCToolBarImages* images = CMFCToolBar::GetImages();
                // Item n has its picture at 59 + n, so item 2 uses image 61. A list that is still
                // shorter is filled up with this icon first, which keeps the positions fixed.
                const int at = 59 + static_cast<int>(n);
                while (images && images->GetCount() < at) images->AddIcon(i);
                if (images && !images->ReplaceIcon(at, i)) images->AddIcon(i);
                image = at;
            }
        }
        // The negative sign carries the wish for a separator to LoadViewToolbar, which takes the
        // absolute value for the picture.
        if (item.GetAttributeBool(u"Separator", false)) image = -image;
        m_viewTable.push_back({kFirstToolItemCommand + static_cast<UINT>(n), 0, 0, nullptr, image, 0});
        m_buttonLists.emplace_back();
    }
}

// Finds the folder of a tool item, from its installed component or else from a registry value, and
// ends it with a separator. An item with neither element gives an empty folder, and its File text
// then stands alone as the path.
CString CMainFrame::ToolItemFolder(const XmlNode& item) const
{
    CString folder;
    XmlNode installer = item.SelectSingleNode(u"Installer");
    if (!installer.IsNull()) {
        std::u16string path;
        const CString product = installer.GetAttribute(u"Product");
        const CString component = installer.GetAttribute(u"Component");
        // An item without a product is looked up by its component alone. When an Installer element
        // exists, the Registry element isn't tried, even if the component isn't installed locally.
        const INSTALLSTATE state = product.IsEmpty() ? MsiLocateComponent(component.GetString(), path)
                                                     : MsiGetComponentPath(product.GetString(), component.GetString(), path);
        if (state == INSTALLSTATE_LOCAL && !path.empty()) {
            std::filesystem::path p(std::u16string_view(path.data(), path.size()));
            // the component's key path is a file: its folder is the item's
            if (!std::filesystem::is_directory(p)) p = p.parent_path();
            folder = CString(p.u16string().c_str());
        }
    } else if (XmlNode reg = item.SelectSingleNode(u"Registry"); !reg.IsNull()) {
        const int key = reg.GetAttributeInt(u"Key", 0);
        // Key counts from the first predefined root, so a Key of 2 gives the handle 0x80000002.
        HKEY root = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u + static_cast<unsigned>(key)));
        HKEY h = nullptr;
        if (win32::RegOpenKeyEx(root, reg.GetAttribute(u"Section"), 0, KEY_READ, &h) == ERROR_SUCCESS) {
            char16_t buffer[1024] = {};
            // One character is held back from the size, so the zeroed buffer stays terminated even
            // if the stored text has no end mark. A text of more than 1023 characters fails the
            // query and leaves the folder empty.
            DWORD type = 0, bytes = sizeof(buffer) - sizeof(char16_t);
            if (win32::RegQueryValueEx(h, reg.GetAttribute(u"Path"), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) ==
                    ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ))
                folder = buffer;
            win32::RegCloseKey(h);
        }
    }
    if (!folder.IsEmpty() && folder.Right(1) != u"\\" && folder.Right(1) != u"/") folder += u"\\";
    return folder;
}

namespace {
// Starts the program with exactly these arguments in the folder given, never through a shell and
// without moving the program's own current folder.
bool StartProgramIn(const CString& program, const std::vector<CString>& arguments, const CString& folder)
{
    std::vector<std::u16string> args{program.str()};
    for (const CString& a : arguments) args.push_back(a.str());
    std::u16string dir(folder.GetString());
    while (!dir.empty() && (dir.back() == u'\\' || dir.back() == u'/')) dir.pop_back();
    DWORD error = 0;
    win32::HPROCESS p = win32::CreateProcessWithArguments(args, dir, &error);
    if (!p) return false;
    win32::CloseProcessHandle(p);
    return true;
}
}  // namespace

bool CMainFrame::RunToolItem(int item, const std::vector<CString>& arguments)
{
    // The index is checked against the current toolset, so an old link or command with too high a
    // number does nothing and gives false.
    const std::vector<XmlNode> items = ToolItems(m_nCurrentToolset);
    if (item < 0 || item >= static_cast<int>(items.size())) return false;
    const XmlNode& node = items[static_cast<size_t>(item)];
    const CString folder = ToolItemFolder(node);
    CString program = folder + TrimmedText(node.SelectSingleNode(u"File"));
    ExpandEnvironmentPattern(program);
    program.Replace(u'\\', u'/');
    StartProgramIn(program, arguments, folder);
    return true;
}

// Handles two forms. "#0?a b" starts tool item 0 with the arguments a and b;
// "{component}/bin/tool" starts a program below an installed component's folder. Any other target
// gives FALSE.
BOOL CMainFrame::RunExecLink(const CString& text)
{
    CLineParser parser(text, u'?');
    const CString target = parser.GetString(0);
    // split once by the platform's rules; the folder put in for "%USERDIR%" stays in its argument
    std::vector<CString> arguments;
    for (const std::u16string& a : win32::SplitArguments(parser.GetString(1).str())) arguments.emplace_back(a);
    if (target.IsEmpty()) return FALSE;
    if (target[0] == u'#') {
        const CString userDir = GetUserDir();
        // The replacement is done after the text has been split, so a user folder with a space in
        // its name remains one argument.
        for (CString& a : arguments) a.Replace(u"%USERDIR%", userDir);
        RunToolItem(ParseDecimal(target.Mid(1)), arguments);
        return TRUE;
    }
    if (target[0] != u'{') return FALSE;
    const int slash = target.Find(u'/');
    if (slash < 0) return FALSE;
    const CString component = target.Left(slash);
    const CString relative = target.Mid(slash + 1);
    std::u16string path;
    // The component must be installed locally. Its path may be a file, and then the folder around
    // it is the root the relative path starts from.
    if (MsiLocateComponent(component.GetString(), path) != INSTALLSTATE_LOCAL || path.empty()) return FALSE;
    std::filesystem::path root(path);
    if (!std::filesystem::is_directory(root)) root = root.parent_path();
    CString program;
    if (!ResolveProgramInside(CString(root.u16string().c_str()), relative, program)) return FALSE;
    StartProgramIn(program, arguments, CString(root.u16string().c_str()));
    return TRUE;
}

// Resolves a relative path below a folder and gives the program only if the result is still
// inside. An empty or absolute path is refused, and program is written only on success.
bool CMainFrame::ResolveProgramInside(const CString& folder, const CString& relative, CString& program)
{
    CString rel = relative;
    rel.Replace(u'\\', u'/');
    const std::filesystem::path rp(std::u16string(rel.GetString()));
    if (rel.IsEmpty() || rp.is_absolute()) return false;
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::weakly_canonical(std::filesystem::path(std::u16string(folder.GetString())), ec);
    if (ec) return false;
    // symbolic links are followed, so a link out of the folder is out as well
    const std::filesystem::path full = std::filesystem::weakly_canonical(base / rp, ec);
    if (ec) return false;
    // The comparison goes by path elements and not by characters, so /opt/toolbox doesn't count as
    // inside /opt/tool. From /opt/tool, "../x" resolves to /opt/x, which differs before the base
    // is used up and is refused. So is the folder itself.
    const auto mismatch = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (mismatch.first != base.end() || full == base) return false;
    program = CString(full.u16string().c_str());
    return true;
}


CString CMainFrame::GetUserDir()
{
    // The user database's own path comes first, then XDG_DATA_HOME, then .local/share under HOME.
    // With none of them the result is empty.
    if (CUserDataBase* store = GetUserDataStore())
        if (!store->m_strUserPath.IsEmpty()) return store->m_strUserPath;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return CString(xdg);
    if (const char* home = std::getenv("HOME"); home && *home) return CString(home) + u"/.local/share";
    return CString();
}

// ---- closing -------------------------------------------------------------------------------------

void CMainFrame::PrepareClose()
{
    CWaitCursor wait;
    m_plugIns.UnloadPlugIns();
    if (m_pCard) {
        // An error from the card must not keep the program open, so it only beeps and the settings
        // below are still saved.
        try {
            m_pCard->CloseAllInstruments();
            m_pCard->StopPolling();
        } catch (const CException&) {
            ::MessageBeep(MB_OK);
        }
    }
    // The splitter's first column is the content bar only while slot 0 is on show with its bar. In
    // other cases the width remembered earlier is written.
    if (m_nCurrentSlot == 0 && m_bContentBar && m_wndSplitter.GetSafeHwnd()) {
        int current = 0, minimum = 0;
        m_wndSplitter.GetColumnInfo(0, current, minimum);
        if (current > 0) m_nSavedContentWidth = current;
    }
    if (m_nSavedContentWidth != 0) AfxGetApp()->WriteProfileInt(u"Settings", u"ContentBarWidth", m_nSavedContentWidth);
    AfxGetApp()->WriteProfileInt(u"Settings", u"TouchMode", m_bTouchMode ? 1 : 0);
}

// The steps that can refuse come first: a running exam, then a document whose changes the user
// doesn't want to decide on yet. After PrepareClose the plug-ins are gone, so nothing below may
// turn back.
void CMainFrame::OnClose()
{
    if (m_bExamRunning) {
        AfxMessageBox(IDS_EXAM_RUNNING, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CDocument* doc = GetActiveDocument();
    if (doc && !doc->SaveModified()) return;
    PrepareClose();
    // Comes after the settings are saved and before the document closes, as the view is still
    // needed to show the page.
    if (m_pCourseView && m_pCourseView->GetSafeHwnd()) m_pCourseView->ShowShutdownPage();
    if (auto* theDoc = dynamic_cast<CTheDoc*>(doc)) theDoc->OnCloseDocument();
    ::HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    CFrameWndEx::OnClose();
}

BOOL CMainFrame::OnQueryEndSession()
{
    // The session's end isn't held up by a question. The course view gets the chance to leave its
    // page, and the answer is TRUE in each case.
    if (auto* view = dynamic_cast<CCourseView*>(m_pCourseView)) view->LeaveBeforeClosing();
    return TRUE;
}

// ---- courses -------------------------------------------------------------------------------------

bool CMainFrame::OpenCourse(const CString& manifestPath, const CString& title)
{
    CCourseManifest manifest;
    try {
        if (!manifest.ReadManifest(manifestPath)) return false;
    } catch (const CException&) {
        return false;
    }
    CCourseProject project;
    if (project.Read(manifest) && project.m_exam) {
        // The bar is made for the first exam and used again for later ones, which only change its
        // question count and time limit.
        if (!m_pNavBar) {
            m_pNavBar = std::make_unique<CNavBar>();
            if (m_pNavBar->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | CBRS_ALIGN_BOTTOM, kNavBarId)) {
                m_pNavBar->SetNavigator(this);
                DockPane(m_pNavBar.get());
            }
        }
        m_pNavBar->SetQuestionCount(static_cast<int>(project.m_pages));
        m_pNavBar->SetTimeLimit(static_cast<int>(project.m_duration));
        // Must come before InsertManifest, which builds the tree from the manifest's order at that
        // moment.
        if (project.m_shuffle) manifest.ShuffleResources(2, static_cast<int>(project.m_pages));
    }
    if (!m_pContent || !m_pContent->InsertManifest(manifest, title, CString(), -1)) return false;
    if (HTREEITEM root = m_pContent->GetRootItem()) m_pContent->SelectItem(root);
    ShowContentBar(FALSE);
    RecalcLayout();
    return true;
}

// ---- CNavigator ----------------------------------------------------------------------------------

void CMainFrame::GoBack()
{
    if (m_pContent) m_pContent->PreviousTopic();
}

void CMainFrame::GoNext()
{
    if (m_pContent) m_pContent->NextTopic();
}

bool CMainFrame::ConfirmFinish() { return AfxMessageBox(IDS_FINISH_EXAM, MB_YESNO | MB_ICONQUESTION) == IDYES; }

void CMainFrame::FinishExam()
{
    if (auto* view = dynamic_cast<CCourseView*>(m_pCourseView)) view->ScoFinishExam();
    if (m_pContent) {
        // The topic is remembered before LastTopic moves the selection, so that the branch the
        // user was in can be opened afterwards. With nothing selected the root is used.
        HTREEITEM current = m_pContent->GetSelectedItem();
        if (!current) current = m_pContent->GetRootItem();
        m_pContent->LastTopic();
        if (current) m_pContent->Expand(current, TVE_EXPAND);
    }
    // The exam's buttons give way to those of the start view. The toolbar is filled directly,
    // because SwitchView would ignore the view that is already current.
    std::vector<Button> buttons;
    for (const Button* b = kStartButtons; b->command != 0; ++b) buttons.push_back(*b);
    m_toolbarRecords = buttons;
    if (m_wndToolBar.GetSafeHwnd()) {
        m_wndToolBar.RemoveAllButtons();
        for (const Button& b : buttons) {
            if (b.command == -1) {
                m_wndToolBar.InsertSeparator();
                continue;
            }
            m_wndToolBar.InsertButton(CMFCToolBarButton(static_cast<UINT>(b.command), b.image));
        }
        m_wndToolBar.AdjustLayout();
    }
    // Cleared last; until then OnClose refuses to close the window.
    m_bExamRunning = false;
}

// ---- ICourseFrame and ICourseViewHost ------------------------------------------------------------

CUserDataBase* CMainFrame::GetUserDataStore()
{
    CTheApp* app = App();
    return app ? app->Config().GetStore() : nullptr;
}

BOOL CMainFrame::IsExamMode()
{
    CTheApp* app = App();
    return app && app->IsExamMode() ? TRUE : FALSE;
}

void CMainFrame::SetRelayLock(bool lock, BYTE state)
{
    if (m_pCard) m_pCard->SetRelayLock(lock, state);
}

BOOL CMainFrame::SetPlugInProperty(const CString& plugIn, short index, const CString& value)
{
    return m_plugIns.SetPlugInProperty(plugIn, index, value) ? TRUE : FALSE;
}

CString CMainFrame::GetPlugInProperty(const CString& plugIn, short index)
{
    CString value;
    m_plugIns.GetPlugInProperty(plugIn, index, value);
    return value;
}

BOOL CMainFrame::OpenPlugInLink(const CString& link) { return m_plugIns.OpenPlugInLink(link) ? TRUE : FALSE; }

CString CMainFrame::GetUserDisplayName()
{
    CUserDataBase* store = GetUserDataStore();
    return store ? store->GetDisplayName() : CString();
}

void CMainFrame::SendMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd) SendMessage(message, wParam, lParam);
}

void CMainFrame::OpenWorkspace(const CString& name, CDocument* document)
{
    if (CUserDataBase* store = GetUserDataStore()) store->OpenWorkspace(name, document);
}

BOOL CMainFrame::InterfaceCommand(short kind, const CString& text)
{
    // With a card present its answer is final and the plug-ins aren't asked. They get the command
    // only when there is no card.
    if (m_pCard) return m_pCard->ExecuteCommand(kind, text) != 0 ? TRUE : FALSE;
    return m_plugIns.PlugInsInterfaceCommand(kind, text) ? TRUE : FALSE;
}

int CMainFrame::GetSettingInt(LPCTSTR name, int defaultValue)
{
    return static_cast<int>(AfxGetApp()->GetProfileInt(u"Settings", name, defaultValue));
}

CString CMainFrame::GetSettingString(LPCTSTR name, LPCTSTR defaultValue)
{
    return AfxGetApp()->GetSettingsString(name, defaultValue);
}

// ---- instruments ---------------------------------------------------------------------------------

bool CMainFrame::ShowCardInstrument(UINT id) { return m_pCard && m_pCard->ShowInstrument(id, -1, -1) != nullptr; }

int CMainFrame::GetCardInstrumentCount()
{
    return m_pCard ? static_cast<int>(m_pCard->GetInstruments().GetArray().GetCount()) : 0;
}

bool CMainFrame::AnyCardInstrumentVisible() { return m_pCard && m_pCard->GetInstruments().AnyVisible(); }

void CMainFrame::ShowCardInstruments(bool show)
{
    if (m_pCard) m_pCard->GetInstruments().ShowAll(show);
}

void CMainFrame::ToggleCardInstrument(int index)
{
    if (m_pCard) m_pCard->GetInstruments().ToggleInstrument(index);
}

void CMainFrame::OnInstruments() { m_plugIns.ToggleAllInstruments(); }
void CMainFrame::OnInstrumentMenu(UINT id) { m_plugIns.ToggleInstrumentAt(id); }
void CMainFrame::OnPlugInCommand(UINT id) { m_plugIns.RunPlugInCommand(id); }
void CMainFrame::OnUpdatePlugInCommand(CCmdUI* cmd) { m_plugIns.UpdatePlugInCommand(cmd); }

HMENU CMainFrame::CreateInstrumentPopup()
{
    CMenu menu;
    menu.CreatePopupMenu();
    // The numbering starts at the first id of the range that OnInstrumentMenu handles. The next
    // free id goes from the card on to the plug-ins, so the two groups don't share ids.
    UINT next = 10900;
    if (m_pCard)
        next = m_pCard->GetInstruments().AppendMenuItems(
            [&](UINT id, const CString& text, bool checked) {
                menu.AppendMenu(MF_STRING | (checked ? MF_CHECKED : 0), id, text);
            },
            next);
    m_plugIns.AppendInstrumentMenus(&menu, &next);
    // Detach keeps the local object from destroying the menu, so the caller owns it and must
    // destroy it.
    return menu.Detach();
}

void CMainFrame::OnUpdateWhileIdle(CCmdUI* cmd) { cmd->Enable(IsMeasuring() ? FALSE : TRUE); }

// This asks the card whether its loop runs, whereas CanSwitchView asks for the card's own
// IsMeasuring.
bool CMainFrame::IsMeasuring() { return m_pCard && m_pCard->IsLoopRunning(); }

// ---- help ----------------------------------------------------------------------------------------

void CMainFrame::OnHelpCommand(UINT id)
{
    // Loaded plug-ins take over the whole range of help commands. Without them only the help index
    // is served here.
    if (m_plugIns.GetPlugInCount() > 0) {
        m_plugIns.OpenPlugInHelp(id);
        return;
    }
    if (id != ID_SHELL_HELP_INDEX) return;
    CString folder = GetHelpComponentPath();
    CString path;
    if (CTheApp* app = App()) {
        // The search works on a copy that it may change, so the folder is copied again before the
        // second try, which asks with 1033 when the first finds nothing.
        CString f = folder;
        if (app->LanguageManager().FindLocalizedFile(f, u"KR6100.chm")) path = f;
        else if (f = folder; app->LanguageManager().FindLocalizedFile(f, u"KR6100.chm", 1033)) path = f;
    }
    if (!path.IsEmpty()) ShowHelpFile(path);
}

void CMainFrame::ShowHelpFile(const CString& file)
{
    if (CTheApp* app = App()) app->ShowHtmlHelp(file, HH_DISPLAY_TOPIC, 0);
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg)
{
    // Plain F1 only: a negative key state means the key is down, so F1 with Ctrl or Shift goes on
    // to the base class. For view 59648 the context is 0x2E900, that is 0x20000 plus 0xE900.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_SHIFT) >= 0) {
        OpenContextHelp(0x20000 + m_nIDHelp, IInstrumentShell::kHelpContext);
        return TRUE;
    }
    return CKTFrameWndEx::PreTranslateMessage(msg);
}

void CMainFrame::OpenContextHelp(DWORD contextId, UINT command)
{
    CTheApp* app = App();
    if (!app) return;
    const CString path = app->GetHelpFilePath(contextId, command);
    // Leaves before the wait cursor is set, so a view without a help file does nothing visible.
    if (path.IsEmpty()) return;
    CWaitCursor wait;
    app->ShowHtmlHelp(path, command, contextId);
}

// ---- command routing -----------------------------------------------------------------------------

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // while the card measures these stay disabled, whatever the active view would say
    if (code == CN_UPDATE_COMMAND_UI && extra && !handlerInfo && IsMeasuring()) {
        for (UINT idle :
             {ID_SHELL_OPEN_WORKSPACE, ID_SHELL_SAVE_WORKSPACE, ID_SHELL_PRINT, ID_SHELL_PRINT_PREVIEW, ID_SHELL_EXPORT})
            if (id == idle) {
                static_cast<CCmdUI*>(extra)->Enable(FALSE);
                return TRUE;
            }
    }
    // The usual route is tried first, then the card, then the pane that isn't active. This way a
    // command of the content tree still works while the course page has the focus, and the
    // reverse.
    if (CKTFrameWndEx::OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    if (m_pCard && m_pCard->OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    if (CView* active = GetActiveView()) {
        for (int col = 0; col < 2 && m_wndSplitter.GetSafeHwnd(); ++col) {
            CWnd* pane = m_wndSplitter.GetPane(0, col);
            if (pane && pane != active && pane->OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
        }
    }
    return FALSE;
}

// ---- workspace -----------------------------------------------------------------------------------

void CMainFrame::SerializeCardSetup(CArchive& ar)
{
    if (m_pCard) m_pCard->SerializeSetup(ar);
}

void CMainFrame::SerializeSlotWindows(int slot, CArchive& ar)
{
    // A slot number from a damaged or foreign archive ends in an archive exception and not in an
    // access past the list.
    if (slot < 0 || slot >= static_cast<int>(m_slots.size())) AfxThrowArchiveException(CArchiveException::badIndex);
    const cards::ViewSlot& s = m_slots[static_cast<size_t>(slot)];
    // Bar first, then view, for loading and for storing alike. The archive has no marks between
    // them, so changing this order would make saved workspaces unreadable. An empty place in the
    // slot is skipped.
    for (CWnd* w : {s.bar, s.view})
        if (auto* object = dynamic_cast<CObject*>(w)) object->Serialize(ar);
}

CString CMainFrame::GetTemplatesFolder()
{
    CTheApp* app = App();
    return app ? app->GetTemplatesFolder() : CString();
}

CString CMainFrame::GetSolutionsFolder()
{
    CTheApp* app = App();
    return app ? app->GetSolutionsFolder() : CString();
}

void CMainFrame::SetSolutionsFolder(const CString& folder)
{
    if (CTheApp* app = App()) app->SetSolutionsFolder(folder);
}

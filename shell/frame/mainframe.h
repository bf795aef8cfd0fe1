#pragma once
// The program's one main window: menu bar, toolbar, status bar and a two-column splitter whose
// columns show the course (content tree and course view) or one of the current card's views.
// The view table of the current toolset decides which views exist, with their menus,
// accelerators and buttons. The frame owns the current card object and the toolset's plug-ins,
// runs the toolset's tool items and the pages' "vx-exec:" links, and answers the course views,
// the document, the plug-in host, the card set-ups and the exam bar.
#include "cards/interface/setuphost.h"
#include "framework/ktframewndex.h"
#include "hardware/uihostshell.h"
#include "platform/mfc/ui/mfctoolbar.h"
#include "platform/mfc/ui/splitter.h"
#include "shell/courseview/courseframe.h"
#include "shell/courseview/courseviewhost.h"
#include "shell/navbar.h"
#include "shell/pluginhost.h"
#include "shell/thedoc.h"

#include <functional>
#include <memory>
#include <vector>

class CCourseViewBase;
class CCourseView;
class CViewContent;
class CTheApp;

// Window ids of the frame's bars and panes.
constexpr UINT kMenuBarId = 0xE806;
constexpr UINT kToolBarId = 0xE800;
constexpr UINT kStatusBarId = 0xE801;
constexpr UINT kNavBarId = 0xE802;
constexpr UINT kSplitterId = 0xE900;
constexpr UINT kPaneViewId = 0xE902;
constexpr UINT kProgressPaneId = 37904;
// Commands of the XML tool items: 0xE9E0 + the item's position among all items.
constexpr UINT kFirstToolItemCommand = 0xE9E0;
// What the frame keeps of a view table.
constexpr int kMaxViewEntries = 25;
constexpr int kMaxToolbarRecords = 100;
// WM_COMMNOTIFY's request for another toolset.
constexpr WPARAM kCommNotifyToolset = 501;

class CMainFrame : public CKTFrameWndEx,
                   public CNavigator,
                   public ICourseFrame,
                   public ICourseViewHost,
                   public IPlugInFrame,
                   public IWorkspaceHost,
                   public cards::ICardSetupHost,
                   public IInstrumentMenuSource
{
    DECLARE_DYNCREATE(CMainFrame)

public:
    using ViewEntry = cards::CardPage;
    using Button = cards::ToolbarButton;

    CMainFrame();
    ~CMainFrame() override;

    // ---- views (the base's SwitchView is this frame's ShowView) ----
    BOOL SwitchView(UINT viewId) override;
    BOOL ShowView(UINT viewId) { return SwitchView(viewId); }
    BOOL CanSwitchView(UINT viewId, BOOL quiet) override;
    void RefreshView() override;
    virtual void PrepareClose();
    void ShowContentBar(BOOL show) override;
    BOOL IsContentBarShown() const { return m_bContentBar; }
    // Puts the toolset's tool items behind the first entry of the view table.
    void BuildToolsMenu(int toolset);
    bool RunToolItem(int item, const std::vector<CString>& arguments);
    BOOL RunExecLink(const CString& text) override;
    // The program of a "{component}/path" link: the path resolved inside the component's folder;
    // false for a path that leaves it (.., an absolute path, a link out of the folder).
    static bool ResolveProgramInside(const CString& folder, const CString& relative, CString& program);
    CString GetUserDir();
    void SetStatusIndicators(int count, const UINT* ids);
    void SetDefaultStatusIndicators();
    void SetStatusProgress(long position, long total) override;
    // Opens a course package in the content tree (an exam's record sets up the exam bar).
    bool OpenCourse(const CString& manifestPath, const CString& title);
    static CString LoadSubString(UINT id, int index, char16_t separator);

    // ---- toolsets and the card connection ----
    void SelectToolset(int id);
    XmlNode FindToolset(int id) const;
    static bool IsCardToolset(int id) { return id == 1 || (id >= 10 && id <= 999); }
    void SetupGenericCard(StreamHandle stream);
    int GetCurrentToolset() const { return m_nCurrentToolset; }
    CVerface* GetCardObject() const { return m_pCard; }
    CPlugInHost& PlugIns() { return m_plugIns; }
    // The frame's view tables.
    static const ViewEntry* StartTable();
    static const ViewEntry* GenericTable();
    static const ViewEntry* PlugInTable();
    static const Button* ExamButtons();
    const std::vector<ViewEntry>& GetViewTable() const { return m_viewTable; }
    int GetCurrentSlot() const { return m_nCurrentSlot; }
    // The probe before a card set-up: a connected stream, or the null stream without hardware.
    // Tests replace it.
    using ProbeFunction = std::function<StreamHandle()>;
    static void SetProbe(ProbeFunction probe);
    StreamHandle Probe();

    // ---- the course ----
    CCourseViewBase* GetCourseView() const { return m_pCourseView; }
    CViewContent* GetContentView() override { return m_pContent; }
    CNavBar* GetNavBar() const { return m_pNavBar.get(); }
    bool IsExamRunning() const { return m_bExamRunning; }
    CMFCToolBar& ToolBar() { return m_wndToolBar; }
    CMFCStatusBar& StatusBar() { return m_wndStatusBar; }
    CSplitterWnd& Splitter() { return m_wndSplitter; }
    bool IsTouchMode() const { return m_bTouchMode; }
    void ApplyTouchMode(bool on);
    int GetSavedContentBarWidth() const { return m_nSavedContentWidth; }

    // ---- CNavigator ----
    void OnExamStarted() override { m_bExamRunning = true; }
    void GoBack() override;
    void GoNext() override;
    bool ConfirmFinish() override;
    void FinishExam() override;

    // ---- ICourseFrame ----
    CUserDataBase* GetUserDataStore() override;
    BOOL IsExamMode() override;
    bool HasCardObject() override { return m_pCard != nullptr; }
    void SetRelayLock(bool lock, BYTE state) override;
    BOOL SetPlugInProperty(const CString& plugIn, short index, const CString& value) override;
    CString GetPlugInProperty(const CString& plugIn, short index) override;

    // ---- ICourseViewHost ----
    BOOL OpenPlugInLink(const CString& link) override;
    CString GetUserDisplayName() override;
    void SendMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OpenWorkspace(const CString& name, CDocument* document) override;
    BOOL InterfaceCommand(short kind, const CString& text) override;
    int GetSettingInt(LPCTSTR name, int defaultValue) override;
    CString GetSettingString(LPCTSTR name, LPCTSTR defaultValue) override;

    // ---- IPlugInFrame ----
    HWND GetMainWindowHandle() override { return m_hWnd; }
    bool ShowCardInstrument(UINT id) override;
    int GetCardInstrumentCount() override;
    bool AnyCardInstrumentVisible() override;
    void ShowCardInstruments(bool show) override;
    void ToggleCardInstrument(int index) override;
    bool IsCardToolset() override { return IsCardToolset(m_nCurrentToolset); }
    void ShowHelpFile(const CString& file) override;

    // ---- IWorkspaceHost ----
    void SerializeCardSetup(CArchive& ar) override;
    UINT GetCurrentViewId() override { return m_nCurrentViewId; }
    int GetViewSlotCount() override { return static_cast<int>(m_slots.size()); }
    int GetCurrentSlotIndex() override { return m_nCurrentSlot; }
    void SerializeSlotWindows(int slot, CArchive& ar) override;
    void ShowViewAt(int index) override;
    void SerializePlugins(CArchive& ar) override { m_plugIns.SerializePlugIns(ar); }
    bool IsMeasuring() override;
    CString GetTemplatesFolder() override;
    CString GetSolutionsFolder() override;
    void SetSolutionsFolder(const CString& folder) override;

    // ---- ICardSetupHost ----
    int AllocViewSlots(int n) override;
    std::vector<cards::ViewSlot>& ViewSlots() override { return m_slots; }
    CWnd* CreatePaneView(const char* runtimeClassName, bool unmirrored) override;
    CWnd* CreateScopeView(int slot, CVerDevice* scope) override;
    CWnd* CreateSpectrumView(int slot, CVerDevice* spectrum) override;
    void SetCardToolbars(const cards::CardPage* table) override;
    void SetCurrentCard(CardPtr card) override;
    CVerface* GetCurrentCard() const override { return m_pCard; }
    IHostShell* NotifyShell() override { return &m_hostShell; }
    int GetCurrentCardId() const override { return m_nCurrentToolset; }
    void SetCurrentCardId(int id) override { m_nCurrentToolset = id; }
    void FreeViewSlots();

    // ---- IInstrumentMenuSource ----
    HMENU CreateInstrumentPopup() override;

    // ---- the window ----
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr) override;
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    // F1 asks help for the view shown: 0x20000 + the view's id as help id.
    BOOL PreTranslateMessage(MSG* msg) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnClose();
    BOOL OnQueryEndSession();
    LRESULT OnCommNotify(WPARAM wParam, LPARAM lParam);
    // The help call of the frame and its views: the application's file for the id, in the
    // help viewer; the instruments' help for 0x7000 without plug-ins.
    void OnHelpCommand(UINT id);
    void OpenContextHelp(DWORD contextId, UINT command);

    // Workspace commands are off while the card measures.
    void OnUpdateWhileIdle(CCmdUI* cmd);
    void OnTouchMode();
    void OnUpdateTouchMode(CCmdUI* cmd);
    void OnInstruments();
    void OnToolsCustomize();
    void OnInstrumentMenu(UINT id);
    void OnPlugInCommand(UINT id);
    void OnUpdatePlugInCommand(CCmdUI* cmd);

    // The frame's state as the tests read it.
    const std::vector<Button>& GetToolbarRecords() const { return m_toolbarRecords; }
    HMENU GetShownMenu() const { return m_hShownMenu; }

protected:
    struct ViewSlotState {
        int width = 0;
        bool draggable = true;
    };
    void ShowSlot(int index);
    void LoadViewToolbar(const ViewEntry& entry);
    void BuildViewMenus(const ViewEntry& entry);
    void InsertViewEntries(HMENU menu);
    // The tool item's folder (Installer or Registry) with the environment expanded.
    CString ToolItemFolder(const XmlNode& item) const;
    std::vector<XmlNode> ToolItems(int toolset) const;
    void CloseCardObject();
    void DeleteCardObject();
    CTheApp* App() const;

    CMFCToolBar m_wndToolBar;
    CMFCStatusBar m_wndStatusBar;
    CSplitterWndEx m_wndSplitter;
    CCourseViewBase* m_pCourseView = nullptr;
    CViewContent* m_pContent = nullptr;
    std::unique_ptr<CNavBar> m_pNavBar;

    std::vector<ViewEntry> m_viewTable;
    // the button lists of the table's entries, owned here (an entry points into them)
    std::vector<std::vector<Button>> m_buttonLists;
    std::vector<cards::ViewSlot> m_slots;
    std::vector<ViewSlotState> m_slotStates;
    int m_nCurrentSlot = -1;
    int m_nCurrentToolset = 0;
    int m_nSavedContentWidth = 200;
    bool m_bContentBar = false;
    bool m_bTouchMode = false;
    bool m_bExamRunning = false;
    std::vector<Button> m_toolbarRecords;
    HMENU m_hShownMenu = nullptr;
    HACCEL m_hViewAccel = nullptr;

    CardPtr m_card;
    CVerface* m_pCard = nullptr;
    CUiHostShell m_hostShell;
    CPlugInHost m_plugIns{*this};

    DECLARE_MESSAGE_MAP()
};

// The main frame of the program, or null before it exists.
CMainFrame* GetMainFrame();

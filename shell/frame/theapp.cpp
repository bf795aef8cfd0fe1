/*
 * Carries the application from start-up to a course on screen and down again. InitInstance works
 * in a fixed order: instance check, COM and GDI+, command line, configuration, quiz engine, main
 * window, login, and last the previewed file, the LMS page or ShowCourseCatalogue. That method
 * also serves the category command: it settles the category, lets FillCatalogue rebuild the
 * content tree and then shows the last course or the start page. These steps share the
 * configuration document, the current category and the exam flag. Idle time and messages are
 * passed on to the frame's plug-ins, and help requests are turned into a file path first.
 */
#include "shell/frame/theapp.h"

#include "assessment/quizengine.h"
#include "framework/animdialog.h"
#include "framework/apphelpers.h"
#include "framework/linestylectrl.h"
#include "framework/usertools.h"
#include "instruments/viskinmanager.h"
#include "platform/com/com.h"
#include "platform/htmlhelp/htmlhelp.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dialog.h"
#include "platform/mfc/ui/doctemplate.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/origins.h"
#include "platform/win32/paths.h"
#include "platform/win32/paths.h"
#include "resources/praxium/ids/afx.h"
#include "resources/praxium/ids/framework_app.h"
#include "resources/praxium/ids/framework_busy.h"
#include "resources/praxium/ids/shell.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseview.h"
#include "shell/courseview/quizservices.h"
#include "shell/frame/mainframe.h"
#include "shell/thedoc.h"
#include "shell/userdatabase.h"

#include <cstdlib>
#include <filesystem>

namespace {
CTheApp* g_theApp = nullptr;
// While this holds a callable, AskCategory asks it and shows no dialog; an empty function brings
// the dialog back.
CTheApp::CategoryHook g_categoryHook;

constexpr UINT kHelpContextCommand = 15;

// The course category dialog: the categories in a list, the current one preselected.
class CSelectGroupDlg : public CDialog
{
public:
    CSelectGroupDlg(const CStringArray& categories, int preselected)
        : CDialog(IDD_SELECT_COURSES), m_categories(categories), m_nSelected(preselected)
    {
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_SELECT_COURSES_LIST))) {
            for (INT_PTR i = 0; i < m_categories.GetSize(); ++i) {
                // A sorted list box may insert a string anywhere, so the item data keeps the array
                // index. With "Motors", "Basics" shown sorted, the row "Basics" is at 0 but
                // carries 1, and 1 is what Selected() must return.
                const int at = list->AddString(m_categories[i]);
                list->SetItemData(at, static_cast<DWORD_PTR>(i));
            }
            for (int i = 0; i < list->GetCount(); ++i)
                if (static_cast<int>(list->GetItemData(i)) == m_nSelected) list->SetCurSel(i);
            // Without a match nothing is selected and GetCurSel is negative; the first row then
            // stands in, so that OK has a choice to take.
            if (list->GetCurSel() < 0 && list->GetCount() > 0) list->SetCurSel(0);
        }
        return TRUE;
    }
    void OnOK() override
    {
        if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_SELECT_COURSES_LIST))) {
            const int sel = list->GetCurSel();
            // Without a selection the base class is not called, which keeps the dialog open.
            if (sel < 0) return;
            m_nSelected = static_cast<int>(list->GetItemData(sel));
        }
        CDialog::OnOK();
    }
    void OnListDoubleClick() { OnOK(); }
    int Selected() const { return m_nSelected; }

private:
    // A reference, not a copy: the array must outlive the dialog.
    const CStringArray& m_categories;
    // An index into m_categories, not a list position; it stays at the preselected value until
    // OnOK replaces it.
    int m_nSelected;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelectGroupDlg, CDialog)
ON_LBN_DBLCLK(IDC_SELECT_COURSES_LIST, OnListDoubleClick)
END_MESSAGE_MAP()
}  // namespace

// Null before the application object is constructed and again after it is destroyed.
CTheApp* GetTheApp() { return g_theApp; }

BEGIN_MESSAGE_MAP(CTheApp, CWinAppEx)
ON_COMMAND(ID_SHELL_COURSE_CATEGORY, OnCourseCategory)
ON_UPDATE_COMMAND_UI(ID_SHELL_COURSE_CATEGORY, OnUpdateCourseCategory)
END_MESSAGE_MAP()

CTheApp::CTheApp() : CWinAppEx(u"praxium") { g_theApp = this; }

// The body runs before the members are destroyed, so the quiz services are cleared while
// m_quizEngine still exists. The two global pointers are cleared only if they still name this
// object, which leaves a successor's registration alone.
CTheApp::~CTheApp()
{
    SetQuizServices(nullptr);
    if (GetInstrumentShell() == this) SetInstrumentShell(nullptr);
    if (g_theApp == this) g_theApp = nullptr;
}

void CTheApp::SetCategoryHook(CategoryHook hook) { g_categoryHook = std::move(hook); }

// The cast gives null both for a missing main window and for one of another class, so callers have
// to test the result.
CMainFrame* CTheApp::GetMainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

CString CTheApp::GetProgramFolder()
{
    std::filesystem::path exe(win32::GetModuleFileName());
    CString folder(exe.parent_path().u16string().c_str());
    // The separator is added here because parent_path() has none at its end for an ordinary
    // folder; callers can append a file name directly.
    return folder + u"/";
}

BOOL CTheApp::InitApplication()
{
    if (!CWinAppEx::InitApplication()) {
        AfxMessageBox(u"Initializing of application failed.");
        return FALSE;
    }
    if (!RegisterControlClasses()) {
        AfxMessageBox(u"Registration of classes failed.");
        return FALSE;
    }
    return TRUE;
}

// Returning FALSE makes MFC end the program instead of entering the message loop. That goes for
// cancelling the category dialog too, since ShowCourseCatalogue then returns FALSE.
BOOL CTheApp::InitInstance()
{
    SetRegistryKey(IDS_COMPANY_KEY);
    // Reads the settings, so the registry key has to be set before. A missing entry counts as 1: a
    // second start hands over to the running instance unless the entry is 0.
    if (GetProfileInt(u"Settings", u"SingleInstance", 1) != 0 && ActivateRunningInstance()) {
        PostQuitMessage(0);  // handed over: an ordinary end
        return FALSE;
    }
    if (FAILED(CoInitialize(nullptr))) {
        AfxMessageBox(IDS_OLE_INIT_FAILED);
        return FALSE;
    }
    StartupGdiplus();
    if (!CWinAppEx::InitInstance()) {
        AfxMessageBox(u"InitInstance failed.");
        return FALSE;
    }
    SetInstrumentShell(this);

    CCommandLineInfo info(CCommandLineInfo::ApplicationTable());
    ParseCommandLine(info);
    CString previewFile;
    const bool preview = info.GetSwitch(u"preview", previewFile);
    // A preview of a file that does not exist ends the start here, before the configuration is
    // opened.
    if (preview && !win32::PathFileExists(previewFile.GetString())) return FALSE;

    if (!m_config.Open()) return FALSE;
    if (!m_config.CreateUserDataStore(preview)) return FALSE;

    CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_Silver);
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
    InitTooltipManager();
    CMFCToolTipInfo tips;
    tips.m_bVislManagerTheme = TRUE;
    GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, nullptr, &tips);
    InitContextMenuManager();
    EnableUserTools(ID_SHELL_USER_TOOLS, ID_SHELL_USER_TOOLS + 1, 12050);

    m_quizEngine = std::make_unique<CQuizEngine>();
    // The services get a plain pointer; m_quizEngine remains the owner.
    SetQuizServices(m_quizEngine.get());
    CQuizEngine::InstallPackageSource();
    if (m_config.GetMode() == 2) HtmlSetLmsOrigin(m_config.m_strLmsUrl);

    // The application's document manager takes ownership of the template and deletes it.
    AfxAddDocTemplate(new CSingleDocTemplate(IDR_PRAXIUMTYPE, RUNTIME_CLASS(CTheDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CCourseView)));
    // a file named on the command line is never opened as a document
    if (info.m_nShellCommand == CCommandLineInfo::FileOpen) info.m_nShellCommand = CCommandLineInfo::FileNew;
    // Creating the new document also creates the frame and the course view from the template, so
    // GetMainFrame has nothing to return before this call.
    if (!ProcessShellCommand(info)) return FALSE;
    CMainFrame* frame = GetMainFrame();
    if (!frame) return FALSE;

    // The bar stays hidden through the login; further down only the catalogue outside test mode
    // shows it again.
    frame->ShowContentBar(FALSE);
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    // for measuring the start: end as soon as the window is up
    if (const char* e = std::getenv("PRAXIUM_EXIT_WHEN_SHOWN"); e && *e == '1') { std::fflush(nullptr); std::_Exit(0); }
    // Must come before LogInAndLoadLists to have an effect there; a preview skips the login
    // altogether.
    if (info.HasSwitch(u"forcelogin")) m_config.m_nLogin = 0;
    if (!preview && !m_config.LogInAndLoadLists()) return FALSE;
    frame->UpdateWindow();

    if (preview) {
        m_bExamMode = true;
        m_bCategorySelectable = false;
        if (!frame->OpenCourse(previewFile, CString())) return FALSE;
    } else if (m_config.GetMode() == 2) {
        if (CCourseViewBase* view = frame->GetCourseView()) view->ShowUrl(m_config.m_strLmsUrl);
    } else {
        CUserDataBase* store = m_config.GetStore();
        // In test mode the exam flag is set and the content bar stays hidden; ShowCourseCatalogue
        // then opens the selected exam instead of a list.
        if (store && store->m_bTestMode) {
            m_bExamMode = true;
            m_bCategorySelectable = false;
        } else {
            frame->ShowContentBar(TRUE);
        }
        if (!ShowCourseCatalogue()) return FALSE;
    }
    CreateSkinManager();
    return TRUE;
}

int CTheApp::ExitInstance()
{
    // The skins and the configuration document are released while the framework is still up; the
    // base class ends last and supplies the exit code.
    FreeSkinManager();
    m_config.ReleaseDocument();
    return CWinAppEx::ExitInstance();
}

BOOL CTheApp::OnIdle(LONG count)
{
    // Plug-ins get their idle call only once the framework has no idle work left; TRUE asks for
    // another round first.
    if (CWinAppEx::OnIdle(count)) return TRUE;
    if (CMainFrame* frame = GetMainFrame(); frame && frame->GetSafeHwnd()) frame->PlugIns().PlugInsOnIdle();
    return FALSE;
}

BOOL CTheApp::PreTranslateMessage(MSG* msg)
{
    // Plug-ins see a message before the framework does, and one that returns true consumes it. The
    // window handle is tested because messages can arrive before the frame has a window or after
    // it has gone.
    if (CMainFrame* frame = GetMainFrame(); frame && frame->GetSafeHwnd())
        if (frame->PlugIns().PlugInsPreTranslateMessage(msg)) return TRUE;
    return CWinAppEx::PreTranslateMessage(msg);
}

// ---- the catalogue -------------------------------------------------------------------------------

int CTheApp::AskCategory(int preselected)
{
    const CStringArray& categories = m_config.GetCategories();
    if (g_categoryHook) return g_categoryHook(categories, preselected);
    CSelectGroupDlg dlg(categories, preselected);
    // Cancel gives -1, the same answer the hook uses, so the caller needs one range check for
    // both.
    if (dlg.DoModal() != IDOK) return -1;
    return dlg.Selected();
}

// Runs at start-up and again for the category command, which ignores the result. FALSE means that
// nothing new was put on screen: no frame, a cancelled choice, or a failed load.
BOOL CTheApp::ShowCourseCatalogue()
{
    CMainFrame* frame = GetMainFrame();
    if (!frame) return FALSE;
    CUserDataBase* store = m_config.GetStore();
    if (store && store->m_bTestMode) {
        m_bExamMode = true;
        const CExam& exam = m_config.GetSelectedExam();
        return frame->OpenCourse(exam.GetManifestPath(), exam.m_strName) ? TRUE : FALSE;
    }
    // Worked out anew on each catalogue run; OnUpdateCourseCategory enables the command from it.
    m_bCategorySelectable = store && store->m_bGroupSelectAllowed;
    CViewContent* content = frame->GetContentView();
    if (m_bCategorySelectable) {
        const CStringArray& categories = m_config.GetCategories();
        if (categories.GetSize() >= 2) {
            // -1 stands for a current category that is not in the list, as on the first run; the
            // dialog then starts at index 0.
            int current = -1;
            for (INT_PTR i = 0; i < categories.GetSize(); ++i)
                if (categories[i] == m_strCurrentCategory) current = static_cast<int>(i);
            const int chosen = AskCategory(current < 0 ? 0 : current);
            if (chosen < 0 || chosen >= categories.GetSize()) return FALSE;
            // Choosing the category already shown keeps the tree as it is and avoids a reload.
            if (categories[chosen] == m_strCurrentCategory) return TRUE;
            m_strCurrentCategory = categories[chosen];
        } else {
            // With fewer than two categories there is nothing to choose, so the command is
            // disabled. A tree that already has a root item is kept.
            m_bCategorySelectable = false;
            if (categories.GetSize() == 1) m_strCurrentCategory = categories[0];
            if (content && content->GetRootItem()) return TRUE;
        }
    }
    if (!FillCatalogue()) return FALSE;
    // the learner's last course, else the program's own start page
    const CString last = store ? store->GetLastBook() : CString();
    if (!content || last.IsEmpty() || !content->SelectByUrl(last)) {
        if (CCourseViewBase* view = frame->GetCourseView()) view->ShowUrl(GetBuiltInPageUrl(u"intro.html"));
        if (content) content->SetFocus();
    }
    return TRUE;
}

// An empty current category loads all courses and passes each one's group along; a set category
// loads only its own courses and passes an empty group. A CException stops the loop and leaves the
// courses loaded so far in the tree.
BOOL CTheApp::FillCatalogue()
{
    CMainFrame* frame = GetMainFrame();
    CViewContent* content = frame ? frame->GetContentView() : nullptr;
    if (!content) return FALSE;
    CAnimDialog busy(IDD_LOADING_CONTENT, 100, frame);
    content->BeginRebuild();
    bool ok = true;
    try {
        content->DeleteAllItems();
        const CCourseArray& courses = m_config.GetCourses();
        for (INT_PTR i = 0; i < courses.GetSize(); ++i) {
            const CCourse& course = *courses[i];
            if (!m_strCurrentCategory.IsEmpty() && course.m_strGroup != m_strCurrentCategory) continue;
            // The group name goes through "%s" so that a percent sign in it is not read as a
            // format.
            busy.SetText(u"%s", course.m_strGroup.GetString());
            content->LoadCourse(course.GetLocation(), course.m_strName,
                                m_strCurrentCategory.IsEmpty() ? course.m_strGroup : CString(), course.m_nToolset);
        }
    } catch (const CException&) {
        ok = false;
    }
    // Reached after a caught exception as well, so the busy dialog closes and BeginRebuild gets
    // its EndRebuild.
    busy.DestroyWindow();
    content->EndRebuild();
    return ok ? TRUE : FALSE;
}

void CTheApp::OnCourseCategory() { ShowCourseCatalogue(); }
void CTheApp::OnUpdateCourseCategory(CCmdUI* cmd) { cmd->Enable(m_bCategorySelectable ? TRUE : FALSE); }

// ---- folders -------------------------------------------------------------------------------------

CString CTheApp::GetSolutionsFolder() const
{
    // The key is built exactly as in SetSolutionsFolder; the two must stay alike, or a stored
    // folder is not found again.
    return GetProfileString(u"Settings", FormatWithLanguageAbbrev(u"Solutions%s"), u"");
}

void CTheApp::SetSolutionsFolder(const CString& folder)
{
    WriteProfileString(u"Settings", FormatWithLanguageAbbrev(u"Solutions%s"), folder);
}

CString CTheApp::GetTemplatesFolder() const
{
    CString templates;
    templates.LoadString(9126);
    return FormatWithLanguageAbbrev(u"Books%s") + u"\\" + templates + u"\\";
}

// ---- help ----------------------------------------------------------------------------------------

CString CTheApp::GetHelpFilePath(DWORD contextId, UINT command)
{
    CString folder, file;
    // With the context command, id 12000 goes to the instrument help; with another command it goes
    // to the program's own file. 0x2E900 itself is still the program's, 0x2E901 is not.
    if ((contextId >= 10000 && contextId <= 19999 && command == kHelpContextCommand) || contextId > 0x2E900) {
        folder = GetHelpComponentPath();
        file = u"KR6100.chm";
    } else {
        file = m_pszExeName + u".chm";
    }
    // an empty folder (no help component installed) is the program's own
    if (!LanguageManager().FindLocalizedFile(folder, file)) return CString();
    // The result is the folder variable as the lookup leaves it; WinHelp opens nothing when it is
    // empty.
    return folder;
}

void CTheApp::WinHelp(DWORD_PTR data, UINT cmd)
{
    const CString path = GetHelpFilePath(static_cast<DWORD>(data), cmd);
    if (!path.IsEmpty()) ShowHtmlHelp(path, cmd, data);
}

void CTheApp::ShowHtmlHelp(const CString& path, UINT command, DWORD_PTR data)
{
    CWnd* main = m_pMainWnd;
    ::HtmlHelp(main ? main->GetSafeHwnd() : nullptr, path.GetString(), command, data);
}

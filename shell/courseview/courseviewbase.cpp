// The course view base: link schemes, built-in pages, printing, history commands and the
// script methods of every course page.
#include "shell/courseview/courseviewbase.h"

#include "framework/lineparser.h"
#include "framework/resourcelanguagemanager.h"
#include "platform/mfc/ui/app.h"
#include "platform/mshtml/origins.h"
#include "platform/mshtml/pagedocument.h"
#include "platform/win32/languages.h"
#include "platform/win32/paths.h"
#include "shell/courseview/courseviewhost.h"
#include "shell/courseview/quizservices.h"

namespace {
// Both pointers are borrowed: nothing here deletes them. Every use tests for null first, so a view
// still works before the frame or the quiz engine has registered.
ICourseViewHost* g_host = nullptr;
IQuizServices* g_quiz = nullptr;

bool StartsNoCase(const CString& s, const char16_t* prefix)
{
    // Left gives the whole string when the URL is shorter than the prefix, so a short URL simply
    // compares unequal.
    CString head = s.Left(static_cast<int>(std::char_traits<char16_t>::length(prefix)));
    return head.CompareNoCase(prefix) == 0;
}
}  // namespace

void SetCourseViewHost(ICourseViewHost* host) { g_host = host; }
ICourseViewHost* GetCourseViewHost() { return g_host; }
void SetQuizServices(IQuizServices* services) { g_quiz = services; }
IQuizServices* GetQuizServices() { return g_quiz; }

CString FormatWithLanguageAbbrev(const CString& pattern)
{
    CString abbrev = CResourceLanguageManager::GetLanguageAbbrev(win32::GetThreadUILanguage());
    // The abbreviation is cut to 19 characters before it goes into the pattern.
    if (abbrev.GetLength() > 19) abbrev = abbrev.Left(19);
    CString out = pattern;
    int at = out.Find(u"%s");
    // Only the first "%s" is replaced. With "ENU", "Print%s.html" has it at 5, so Left(5) and
    // Mid(7) give "PrintENU.html". A pattern without "%s" comes back unchanged.
    if (at >= 0) out = out.Left(at) + abbrev + out.Mid(at + 2);
    return out;
}

BOOL CCourseViewBase::s_bFirstInitialUpdate = TRUE;

IMPLEMENT_DYNCREATE(CCourseViewBase, CHtmlView)

BEGIN_MESSAGE_MAP(CCourseViewBase, CHtmlView)
    ON_COMMAND(ID_FILE_PRINT_PAGE, OnFilePrint)
    ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PAGE, OnUpdatePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW_PAGE, OnFilePrintPreview)
    ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW_PAGE, OnUpdatePrint)
    ON_COMMAND(ID_COURSE_BACK, OnGoBack)
    ON_UPDATE_COMMAND_UI(ID_COURSE_BACK, OnUpdateGoBack)
    ON_COMMAND(ID_COURSE_FORWARD, OnGoForward)
    ON_UPDATE_COMMAND_UI(ID_COURSE_FORWARD, OnUpdateGoForward)
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(CCourseViewBase, CHtmlView)
    DISP_FUNCTION(CCourseViewBase, "IsPraxiumStandAlone", IsPraxiumStandAlone, VT_BOOL, VTS_NONE)
    DISP_PROPERTY_EX(CCourseViewBase, "UserName", GetUserName, SetUserName, VT_BSTR)
    DISP_FUNCTION(CCourseViewBase, "SetToolset", SetToolset, VT_EMPTY, VTS_I2)
    DISP_FUNCTION(CCourseViewBase, "LoadWorkspace", LoadWorkspace, VT_EMPTY, VTS_BSTR)
    DISP_FUNCTION(CCourseViewBase, "EvalLmsQA", EvalLmsQA, VT_BOOL, VTS_DISPATCH VTS_BSTR)
    DISP_FUNCTION(CCourseViewBase, "InterfaceCommand", InterfaceCommand, VT_BOOL, VTS_I2 VTS_BSTR)
    DISP_FUNCTION(CCourseViewBase, "CreateQA", CreateQA, VT_BOOL, VTS_BSTR)
END_DISPATCH_MAP()

CCourseViewBase::CCourseViewBase()
{
    // Without this, GetIDispatch has no dispatch object to hand out, and OnGetExternal could not
    // offer the script methods mapped above.
    EnableAutomation();
    HtmlUseDomPort();
}

CCourseViewBase::~CCourseViewBase() = default;

// ---- links ------------------------------------------------------------------------------------

BOOL CCourseViewBase::HandleProgramLink(const CString& url)
{
    if (StartsNoCase(url, u"vx-vi:")) {
        // Mid(6) drops the scheme, so "VX-VI:abc" passes "abc". The link counts as handled even
        // without a host, so the browser never tries to load it.
        if (g_host) g_host->OpenPlugInLink(url.Mid(6));
        return TRUE;
    }
    if (StartsNoCase(url, u"vx-exec:")) {
        if (g_host) g_host->RunExecLink(url.Mid(8));
        return TRUE;
    }
    return StartsNoCase(url, u"vx-hlp:");  // help links are swallowed
}

void CCourseViewBase::OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, CByteArray& postedData,
                                        LPCTSTR headers, BOOL* cancel)
{
    // The program's links are cancelled before the base class hears of them. A derived view that
    // overrides this must keep the same order.
    if (HandleProgramLink(CString(url))) {
        *cancel = TRUE;
        return;
    }
    CHtmlView::OnBeforeNavigate2(url, flags, targetFrameName, postedData, headers, cancel);
}

// ---- browser events ---------------------------------------------------------------------------

void CCourseViewBase::OnInitialUpdate()
{
    CHtmlView::OnInitialUpdate();
    // The flag is static, so only the first view of the process gets past this line, until
    // ResetFirstInitialUpdate sets it again.
    if (!s_bFirstInitialUpdate) return;
    LoadFromResource(u"intro.html");
    // Without a host, or without the setting, the value is 1 and printing is enabled.
    m_bPrintingEnabled = (g_host ? g_host->GetSettingInt(u"EnablePrint", 1) : 1) != 0;
    s_bFirstInitialUpdate = FALSE;
}

HRESULT CCourseViewBase::OnShowContextMenu(DWORD id, LPPOINT, IUnknown*, IDispatch*)
{
    // S_OK tells the browser that the host has dealt with the menu, so none appears on the plain
    // page or on an image. S_FALSE leaves the browser's own menu for the other cases, such as
    // selected text.
    return id == CONTEXT_MENU_DEFAULT || id == CONTEXT_MENU_IMAGE ? S_OK : S_FALSE;
}

HRESULT CCourseViewBase::OnGetExternal(IDispatch** external)
{
    *external = GetIDispatch(TRUE);
    // GetIDispatch(TRUE) has added a reference for the browser, which releases it.
    return *external ? S_OK : S_FALSE;
}

void CCourseViewBase::OnCommandStateChange(long command, BOOL enable)
{
    // Other command values are ignored. The two flags are what the Back and Forward update
    // handlers read.
    if (command == CSC_NAVIGATEFORWARD) m_bCanGoForward = enable;
    else if (command == CSC_NAVIGATEBACK) m_bCanGoBack = enable;
}

void CCourseViewBase::OnProgressChange(long progress, long progressMax)
{
    if (g_host) g_host->SetStatusProgress(progress, progressMax);
}

void CCourseViewBase::OnDocumentComplete(LPCTSTR)
{
    if (g_host) g_host->SetStatusProgress(0, -1);
    // Once closing has begun, a completed load sets the flag that ShowShutdownPage is waiting for.
    if (m_bClosing) m_bShutdownLoaded = TRUE;
}

BOOL CCourseViewBase::CallNeedsDocument(LPCTSTR member)
{
    // the quiz preview renders into the calling page
    return CString(member).CompareNoCase(u"CreateQA") == 0;
}

// ---- pages ------------------------------------------------------------------------------------

void CCourseViewBase::ShowUrl(const CString& url)
{
    CDocument* doc = GetDocument();
    if (!url.IsEmpty()) {
        Navigate2(url.GetString());
        if (doc) doc->SetTitle(url.GetString());
    } else {
        if (doc) doc->SetTitle(u"");
        LoadFromResource(u"empty.html");
    }
    // Messages are handled during the wait, so other handlers of this view can run before ShowUrl
    // returns. It returns the same way when the time runs out, and callers cannot tell the two
    // apart.
    AfxPumpUntil([this] { return !GetBusy(); }, m_nLoadWaitMs);
}

void CCourseViewBase::ShowShutdownPage()
{
    LoadFromResource(u"shutdown.html");
    m_bClosing = TRUE;
    AfxPumpUntil([this] { return m_bShutdownLoaded != FALSE; }, m_nLoadWaitMs);
}

// ---- printing ---------------------------------------------------------------------------------

CString CCourseViewBase::GetPrintTemplatePath()
{
    CString setting = g_host ? g_host->GetSettingString(u"PrintTemplate", u"") : CString();
    // A configured template wins over the one in the program's folder, and may hold "%s" too.
    if (!setting.IsEmpty()) return FormatWithLanguageAbbrev(setting);
    std::u16string exe = win32::GetModuleFileName();
    size_t slash = exe.find_last_of(u'/');
    // For "/opt/app/shell" the folder is "/opt/app"; a module name without a slash falls back to
    // the current directory.
    CString folder = slash == std::u16string::npos ? CString(u".") : CString(exe.substr(0, slash).c_str());
    return folder + u"/" + FormatWithLanguageAbbrev(u"Print%s.html");
}

void CCourseViewBase::PrintPage(DWORD command)
{
    if (!m_hWnd || !HasDocument()) return;
    CString path = GetPrintTemplatePath();
    // The template is passed only when its file exists. Otherwise the command runs without one, so
    // a wrong setting does not stop printing.
    if (win32::PathFileExists(std::u16string_view(path.GetString(), path.GetLength())))
        ExecDocumentCommand(command, OLECMDEXECOPT_PROMPTUSER, &path);
    else
        ExecDocumentCommand(command, OLECMDEXECOPT_PROMPTUSER, nullptr);
}

void CCourseViewBase::OnUpdatePrint(CCmdUI* ui) { ui->Enable(m_bPrintingEnabled); }
// IsExamMode is virtual: a derived view that reports an exam disables both history commands,
// whatever the browser's own state says.
void CCourseViewBase::OnUpdateGoBack(CCmdUI* ui) { ui->Enable(!IsExamMode() && m_bCanGoBack); }
void CCourseViewBase::OnUpdateGoForward(CCmdUI* ui) { ui->Enable(!IsExamMode() && m_bCanGoForward); }

// ---- script methods ---------------------------------------------------------------------------

BOOL CCourseViewBase::IsPraxiumStandAlone() { return FALSE; }

BSTR CCourseViewBase::GetUserName()
{
    CString name = g_host ? g_host->GetUserDisplayName() : CString();
    // The caller owns the returned string. Without a host it is an empty string, not null.
    return SysAllocString(name.GetString());
}

// The property is mapped with a setter, so a script's assignment is accepted and has no effect.
void CCourseViewBase::SetUserName(LPCTSTR) {}

void CCourseViewBase::SetToolset(short toolset)
{
    // The casts keep the sign, so a toolset of -1 arrives as -1 in lParam.
    if (g_host) g_host->SendMainWindowMessage(WM_COMMNOTIFY, 501, static_cast<LPARAM>(static_cast<LONG>(toolset)));
}

void CCourseViewBase::LoadWorkspace(LPCTSTR name)
{
    if (g_host) g_host->OpenWorkspace(CString(name), GetDocument());
}

BOOL CCourseViewBase::EvalLmsQA(IDispatch* document, LPCTSTR quiz)
{
    // A wrong document raises an exception, while a missing engine or a quiz that was not
    // evaluated only gives FALSE.
    if (!HtmlIsPageDocument(document)) throw CInvalidArgException();
    return g_quiz && g_quiz->Evaluate(document, CString(quiz));
}

BOOL CCourseViewBase::InterfaceCommand(short kind, LPCTSTR text)
{
    return g_host && g_host->InterfaceCommand(kind, CString(text));
}

BOOL CCourseViewBase::CreateQA(LPCTSTR quiz)
{
    CString folder = g_host ? g_host->GetSettingString(u"Format Files", u"") : CString();
    // FormatQA must come first, because RenderPreview uses the formatter it prepares. When it
    // fails, the page is left untouched.
    if (!g_quiz || !g_quiz->FormatQA(folder)) return FALSE;
    CComPtr<IDispatch> doc;
    // Attach takes over the reference that GetHtmlDocument returns; an assignment would add a
    // second one and leak the document.
    doc.Attach(GetHtmlDocument());
    return g_quiz->RenderPreview(CString(quiz), doc) ? TRUE : FALSE;
}

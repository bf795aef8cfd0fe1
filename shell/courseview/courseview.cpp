// The course view: the learner's data of each page, the fault simulation a page carries, and the
// script methods of course pages.
#include "shell/courseview/courseview.h"
#include "shell/thedoc.h"

#include "framework/filepath.h"
#include "framework/hyperlink.h"
#include "framework/lineparser.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/origins.h"
#include "platform/mshtml/packagescheme.h"
#include "platform/mshtml/pagedocument.h"
#include "resources/praxium/ids/courseview.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseframe.h"
#include "shell/courseview/quizservices.h"
#include "shell/htmldoc.h"
#include "shell/pagefreeze.h"
#include "shell/userdatabase.h"

#include <ctime>

namespace {
// Borrowed pointer shared by the course views. It is null until SetCourseFrame has run, so the
// code below tests it before each use and falls back to an empty, FALSE or null answer.
ICourseFrame* g_frame = nullptr;
// An empty probe or hook means the real thing: the keyboard state in ShiftHeld, ShellOpenUrl in
// OnFeedback.
std::function<bool()> g_shiftProbe;
std::function<bool(const CString&)> g_shellOpen;

// The high bit of GetKeyState says the key is down; the mask drops the low bit, which only tells
// the toggle state.
bool ShiftHeld() { return g_shiftProbe ? g_shiftProbe() : (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }

CString WithoutFragment(const CString& url)
{
    int cut = url.Find(u'#');
    return cut < 0 ? url : url.Left(cut);
}

// Cuts the fragment and then the query: "page.html?a=1#top" becomes "page.html".
CString WithoutQuery(const CString& url)
{
    CString u = WithoutFragment(url);
    int cut = u.Find(u'?');
    return cut < 0 ? u : u.Left(cut);
}

// Allocates a new string that the receiver must free. An empty CString gives an empty BSTR, not a
// null one.
BSTR Bstr(const CString& s) { return SysAllocString(s.GetString()); }

// The creation date of the page's file as the browser's document reports it (MM/DD/YYYY).
CString FileCreatedDate(const CString& location)
{
    // The query and fragment go first because only the path part may reach the package lookup
    // below. An address that does not map to the package scheme yields an empty date.
    std::string u = WithoutQuery(HtmlMapUrl(location, HtmlUrlForm::Package)).ToUtf8();
    const std::string prefix = std::string(kPackageScheme) + "://";
    if (u.compare(0, prefix.size(), prefix) != 0) return CString();
    std::string rest = u.substr(prefix.size());
    // Splits "host/dir/a%20b.html" into the host and the path, which keeps its leading slash. Only
    // the path is percent-decoded, and only after the split, so an encoded slash cannot move the
    // cut.
    size_t slash = rest.find('/');
    HtmlPackageFile file;
    if (slash == std::string::npos ||
        HtmlResolvePackagePath(rest.substr(0, slash), HtmlPercentDecode(rest.substr(slash)), file) != HtmlPackageError::None)
        return CString();
    // The time is broken down in the local time zone. tm counts months from 0 and years from 1900,
    // hence the two additions: month 0 prints as 01 and year 99 as 1999.
    std::tm tm{};
    localtime_r(&file.created, &tm);
    CString date;
    date.Format(u"%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    return date;
}
}  // namespace

void SetCourseFrame(ICourseFrame* frame) { g_frame = frame; }
ICourseFrame* GetCourseFrame() { return g_frame; }

void CCourseView::SetShiftProbe(std::function<bool()> probe) { g_shiftProbe = std::move(probe); }
void CCourseView::SetShellOpenHook(std::function<bool(const CString&)> hook) { g_shellOpen = std::move(hook); }

IMPLEMENT_DYNCREATE(CCourseView, CCourseViewBase)

BEGIN_MESSAGE_MAP(CCourseView, CCourseViewBase)
    ON_COMMAND(ID_COURSE_REFRESH, OnRefresh)
    ON_COMMAND(ID_COURSE_FEEDBACK, OnFeedback)
END_MESSAGE_MAP()

// The order is the pages' contract: the script engine numbers the members by position.
BEGIN_DISPATCH_MAP(CCourseView, CCourseViewBase)
    DISP_FUNCTION(CCourseView, "IsPraxiumStandAlone", IsPraxiumStandAlone, VT_BOOL, VTS_NONE)
    DISP_PROPERTY_EX(CCourseView, "UserName", GetUserName, SetUserName, VT_BSTR)
    DISP_PROPERTY_EX(CCourseView, "CourseGroup", GetCourseGroup, SetIgnored, VT_BSTR)
    DISP_PROPERTY_EX(CCourseView, "CourseTitle", GetCourseTitle, SetIgnored, VT_BSTR)
    DISP_FUNCTION(CCourseView, "EvalQA", EvalQA, VT_BOOL, VTS_BSTR)
    DISP_FUNCTION(CCourseView, "EvalQA2", EvalQA2, VT_BOOL, VTS_BSTR VTS_BSTR)
    DISP_FUNCTION(CCourseView, "GetHistory", GetHistory, VT_BSTR, VTS_BSTR)
    DISP_FUNCTION(CCourseView, "ScoInit", ScoInit, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoFinish", ScoFinish, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoRestore", ScoRestore, VT_BOOL, VTS_BSTR)
    DISP_FUNCTION(CCourseView, "ScoPreparePrint", ScoPreparePrint, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoIsExamMode", ScoIsExamMode, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoStartExam", ScoStartExam, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoFinishExam", ScoFinishExam, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoLoadScore", ScoLoadScore, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoSaveScore", ScoSaveScore, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "GetExamResult", GetExamResult, VT_BSTR, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ShowContentTree", ShowContentTree, VT_EMPTY, VTS_BOOL)
    DISP_FUNCTION(CCourseView, "ShowNextPage", ShowNextPage, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ShowPrevPage", ShowPrevPage, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CCourseView, "EnableNavigation", EnableNavigation, VT_EMPTY, VTS_BOOL VTS_BOOL)
    // the page hands its document over as the object it is
    DISP_FUNCTION(CCourseView, "PrepareDocForPrint", PrepareDocForPrint, VT_EMPTY, VTS_DISPATCH)
    DISP_FUNCTION(CCourseView, "SetProperty", SetProperty, VT_BOOL, VTS_BSTR VTS_I2 VTS_BSTR)
    DISP_FUNCTION(CCourseView, "GetProperty", GetProperty, VT_BSTR, VTS_BSTR VTS_I2)
    DISP_FUNCTION(CCourseView, "ScoIsTestMode", ScoIsExamMode, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoCanRunTest", ScoCanRunTest, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoStartTest", ScoStartExam, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CCourseView, "ScoFinishTest", ScoFinishExam, VT_BOOL, VTS_NONE)
END_DISPATCH_MAP()

CCourseView::CCourseView() = default;

// Pending callbacks hold only a weak reference to m_alive. Dropping it here makes them return
// before they touch a member of the view that is going away.
CCourseView::~CCourseView() { m_alive.reset(); }

BOOL CCourseView::IsExamMode() { return g_frame && g_frame->IsExamMode(); }

CUserDataBase* CCourseView::Store() const { return g_frame ? g_frame->GetUserDataStore() : nullptr; }
CViewContent* CCourseView::Content() const { return g_frame ? g_frame->GetContentView() : nullptr; }

// Names the script members that work on the calling page's document, directly or through
// ScoLoadScore and ScoSaveScore. A new method that uses CallDocument belongs in this list. The
// test is on the script's name and ignores case, so the aliases ScoStartTest and ScoFinishTest
// need entries of their own although they share handlers with the exam names.
BOOL CCourseView::CallNeedsDocument(LPCTSTR member)
{
    static const char16_t* const withDocument[] = {
        u"EvalQA",       u"EvalQA2",      u"ScoInit",      u"ScoFinish",     u"ScoRestore",   u"ScoPreparePrint",
        u"ScoStartExam", u"ScoFinishExam", u"ScoStartTest", u"ScoFinishTest", u"ScoLoadScore", u"ScoSaveScore",
    };
    CString name(member);
    for (const char16_t* m : withDocument)
        if (name.CompareNoCase(m) == 0) return TRUE;
    return CCourseViewBase::CallNeedsDocument(member);
}

// ---- the page and its document ----------------------------------------------------------------

CString CCourseView::GetPageId() const
{
    // The id is the title CFilePath takes from the location, with the separators turned to
    // backslashes first. It carries no folder or course; the store calls pass the course key
    // beside it.
    CString location = GetLocationURL();
    location.Replace(u'/', u'\\');
    return CFilePath(location).GetTitle();
}

// The pointer returned is borrowed from the holder and stays good only while the caller keeps the
// holder. Null means there is no snapshot, or only one of another page.
IHTMLDocument2* CCourseView::CurrentDocument(CComPtr<IHTMLDocument2>& holder) const
{
    CComPtr<IDispatch> dispatch;
    // Attach takes over the reference that GetHtmlDocument hands out; a plain assignment would add
    // a second one and leak the document.
    dispatch.Attach(GetHtmlDocument());
    // no busy test: a navigation of the program's own is under way while the page is left
    if (!dispatch) return nullptr;
    dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&holder));
    if (!holder) return nullptr;
    // the last snapshot may be of the page before: only the page on screen counts
    CComBSTR url;
    holder->get_URL(&url);
    CString address = url ? CString(std::u16string_view(url, SysStringLen(url))) : CString();
    // Both addresses are compared in file form and without fragment, so a jump to an anchor within
    // the page does not make its document look foreign.
    if (WithoutFragment(HtmlMapUrl(address, HtmlUrlForm::File)) != WithoutFragment(GetLocationURL())) {
        holder.Release();
        return nullptr;
    }
    return holder;
}

// The document a script call brought along.
static IHTMLDocument2* CallDocument(const CHtmlView* view, CComPtr<IHTMLDocument2>& holder)
{
    // Unlike CurrentDocument, this does not compare the document's address with the location. The
    // result is again borrowed from the holder.
    CComPtr<IDispatch> dispatch;
    dispatch.Attach(view->GetHtmlDocument());
    if (dispatch) dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&holder));
    return holder;
}

// An element with this id marks a page whose inputs are kept. An empty page id is refused, since
// it is part of the key the inputs are stored under.
bool CCourseView::IsCoursePage(IHTMLDocument2* document, const CString& pageId) const
{
    return document && !pageId.IsEmpty() && HtmlFindElementById(document, u"VERDANTA") != nullptr;
}

// Makes a new quiz state on each call and fills it from the store under the current course key.
// The state comes back even when nothing was stored, so a caller that must tell the two apart
// passes has. Null means that no quiz state could be made.
std::unique_ptr<IQuizState> CCourseView::LoadScores(bool* has)
{
    IQuizServices* quiz = GetQuizServices();
    std::unique_ptr<IQuizState> state = quiz ? quiz->NewQuizState() : nullptr;
    bool stored = false;
    if (state)
        if (CUserDataBase* store = Store()) stored = store->ReadScores(m_strCourseKey, state->GetScores());
    if (has) *has = stored;
    return state;
}

// Puts the stored inputs back first and then lets the quiz state process the forms of the restored
// page. With force the marker element is not required, but a page id still is. The visit starts
// even for a page without a usable document; only a busy browser or a missing store prevents it.
void CCourseView::EnterPageWith(IHTMLDocument2* document, bool force)
{
    if (GetBusy()) return;
    CUserDataBase* store = Store();
    if (!store) return;
    const CString pageId = GetPageId();
    if (document && (IsCoursePage(document, pageId) || (force && !pageId.IsEmpty()))) {
        store->RestorePageInputs(m_strCourseKey, pageId, document);
        if (std::unique_ptr<IQuizState> state = LoadScores()) state->ProcessForms(document);
    }
    store->StartPageVisit();
}

// Looks for the current course key among the finished exams, ignoring case. LeavePageWith, EvalQA,
// EvalQA2 and ScoSaveScore ask this before they write.
bool CCourseView::ExamFinished() const
{
    for (const CString& key : m_finishedExams)
        if (key.CompareNoCase(m_strCourseKey) == 0) return true;
    return false;
}

void CCourseView::LeavePageWith(IHTMLDocument2* document, bool force)
{
    // With Shift held the page is left without a trace: neither its inputs nor the visit is
    // stored.
    if (ShiftHeld()) return;
    CUserDataBase* store = Store();
    if (!store) return;
    const CString pageId = GetPageId();
    // a finished exam's pages keep the answers it ended with
    if (document && (IsCoursePage(document, pageId) || (force && !pageId.IsEmpty())) && !ExamFinished())
        store->SavePageInputs(m_strCourseKey, pageId, document);
    // The visit is recorded even where the inputs were not saved, as for a page without the marker
    // or one of a finished exam.
    store->RecordPageVisit(m_strCourseKey, pageId);
}

void CCourseView::EnterPage(bool force)
{
    // the program's own step: the page's document is fetched first, its changes sent back after
    std::weak_ptr<bool> alive = m_alive;
    // The callback may run after the view is gone, so it tests the weak reference before using
    // this. m_nEntered rises only once the page's changes have been sent back.
    RefreshHtmlDocument([this, alive, force] {
        if (alive.expired()) return;
        CComPtr<IHTMLDocument2> holder;
        EnterPageWith(CurrentDocument(holder), force);
        ApplyHtmlDocumentChanges([this, alive](int) {
            if (!alive.expired()) ++m_nEntered;
        });
    });
}

// Works on the last snapshot and fetches none itself. Callers that need the latest typing, such as
// LeaveBeforeClosing and OnRefresh, refresh the document first.
void CCourseView::LeavePage(bool force)
{
    CComPtr<IHTMLDocument2> holder;
    LeavePageWith(CurrentDocument(holder), force);
}

void CCourseView::ApplyFaultSimulation(IHTMLDocument2* document)
{
    // Without a card object or a document the relay lock stays as it was.
    if (!g_frame || !g_frame->HasCardObject() || !document) return;
    // These defaults are sent when the page has no FAULTSIM meta element, so entering an ordinary
    // page releases a lock set by the page before.
    bool lock = false;
    int state = 0;
    CComPtr<IHTMLElement> element = HtmlCollectionNamedItem(HtmlDocumentGetAll(document), u"FAULTSIM", 0);
    CComBSTR tag;
    if (element) element->get_tagName(&tag);
    if (tag && CString(std::u16string_view(tag, SysStringLen(tag))).CompareNoCase(u"META") == 0) {
        // The content holds the lock flag and then the state: "1,5" locks with state 5, while
        // "0,5" passes state 5 without locking.
        CLineParser fields(HtmlGetAttribute(element, u"content"), u',');
        lock = fields.GetInt(0, 0) != 0;
        state = fields.GetInt(1, 0);
    }
    g_frame->SetRelayLock(lock, static_cast<BYTE>(state));
}

// Both marks are cleared on the way out, so a second call for the same page saves nothing. An
// active content object takes precedence and is saved with force, because its page may lack the
// marker element.
void CCourseView::LeaveForNavigation()
{
    if (m_bContentActive) {
        // The content object's page goes now, left as its finish call would leave it: that call
        // may never come (from a page that unloads), or its start call came only after the
        // learner had moved on; either way the mark would keep every later page from being saved.
        LeavePage(true);
        m_bContentActive = FALSE;
    } else if (m_bPageCompleted) {
        LeavePage(false);
    }
    m_bPageCompleted = FALSE;
}

void CCourseView::LeaveBeforeClosing()
{
    // There is nothing to save when neither mark is set, and no snapshot is worth waiting for.
    if (IsClosing() || (!m_bContentActive && !m_bPageCompleted)) return;
    // what was typed since the page's last snapshot is in a fresh one
    auto taken = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = m_alive;
    // The flag is shared rather than a local variable because the wait below can time out first;
    // the callback then still has a valid place to write to. The flag is set even if the view has
    // died, so that the wait ends.
    RefreshHtmlDocument([this, alive, taken] {
        *taken = true;
        if (!alive.expired()) LeaveForNavigation();
    });
    // Keeps messages running while it waits, since the callback has to be delivered, and gives up
    // after m_nLoadWaitMs.
    AfxPumpUntil([taken] { return *taken; }, m_nLoadWaitMs);
}

void CCourseView::ShowShutdownPage()
{
    // Must come before the base call puts another page on screen. It clears the marks, so the
    // navigation to the shutdown page does not save the page a second time.
    LeaveBeforeClosing();
    CCourseViewBase::ShowShutdownPage();
}

void CCourseView::ShowPage(const CString& url, const CString& title)
{
    CDocument* doc = GetDocument();
    if (!url.IsEmpty()) {
        Navigate2(url.GetString());
        if (doc) doc->SetTitle(title.GetString());
    } else {
        // by address, so that leaving the page before it runs as for any other page
        Navigate2(GetBuiltInPageUrl(u"empty.html").GetString());
        if (doc) doc->SetTitle(u"");
    }
}

// ---- browser events and hints -----------------------------------------------------------------

void CCourseView::OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, CByteArray& postedData,
                                    LPCTSTR headers, BOOL* cancel)
{
    const CString address(url);
    // Program links are tried first and therefore work even while an exam is running; other
    // navigation is refused until the exam is finished.
    if (HandleProgramLink(address)) {
        *cancel = TRUE;
        return;
    }
    if (m_bExamRunning) {
        AfxMessageBox(IDS_EVALUATE_TEST_FIRST, MB_OK);
        *cancel = TRUE;
        return;
    }
    CCourseViewBase::OnBeforeNavigate2(url, flags, targetFrameName, postedData, headers, cancel);
    if (*cancel) return;
    // Reached only when nobody has cancelled. Leaving earlier would clear the marks of a page that
    // stays on screen, and what is typed there afterwards would not be saved.
    LeaveForNavigation();
    if (CViewContent* content = Content()) {
        // the tree follows the page; the page it would show is the one already on its way
        m_bFollowingNavigation = TRUE;
        // Selecting the item brings kHintShowPage back to OnUpdate. While the flag is set,
        // OnUpdate takes over only the course key and the title; without it, the page would be
        // navigated to again.
        content->SelectByUrl(HtmlMapUrl(address, HtmlUrlForm::File));
        m_bFollowingNavigation = FALSE;
    }
}

void CCourseView::OnDocumentComplete(LPCTSTR url)
{
    m_bPageCompleted = TRUE;
    const BOOL closing = IsClosing();
    CCourseViewBase::OnDocumentComplete(url);
    if (closing) return;
    // The course key changes only now that the new page has arrived. On a move from course A to
    // course B, OnUpdate has already put B in m_strNextCourseKey, but LeaveForNavigation still had
    // to store the old page under A.
    m_strCourseKey = m_strNextCourseKey;
    // the document hands the page on as the learner's last position and to the user tools
    if (auto* doc = dynamic_cast<CTheDoc*>(GetDocument())) doc->SetPageLocation(url);
    std::weak_ptr<bool> alive = m_alive;
    // A fresh snapshot is needed because the last one may be of the page before. The fault
    // simulation does not depend on EnterPageWith, which returns early while the browser is busy.
    RefreshHtmlDocument([this, alive] {
        if (alive.expired()) return;
        CComPtr<IHTMLDocument2> holder;
        IHTMLDocument2* document = CurrentDocument(holder);
        ApplyFaultSimulation(document);
        EnterPageWith(document, false);
        ApplyHtmlDocumentChanges([this, alive](int) {
            if (!alive.expired()) ++m_nEntered;
        });
    });
    SetFocus();
}

void CCourseView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject)
{
    if (hint == kHintShowPage) {
        auto* item = dynamic_cast<CTreeItemURL*>(hintObject);
        if (!item) return;
        // Noted for OnDocumentComplete. Writing it to m_strCourseKey here would store the page
        // still on screen under the wrong course.
        m_strNextCourseKey = item->m_strCourseKey;
        if (m_bFollowingNavigation) {
            if (CDocument* doc = GetDocument()) doc->SetTitle(item->GetItemPath().GetString());
            return;
        }
        ShowPage(item->GetItemAddress(), item->GetItemPath());
        if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(this, TRUE);
        return;
    }
    if (hint == kHintRestoreInputs) {
        // Forced, so the inputs also return on a page without the marker element.
        EnterPage(true);
        return;
    }
    // Other hints reach the base class only while the view is visible; the two above are handled
    // even when it is hidden.
    if (IsWindowVisible()) CCourseViewBase::OnUpdate(sender, hint, hintObject);
}

// ---- commands ---------------------------------------------------------------------------------

void CCourseView::OnRefresh()
{
    std::weak_ptr<bool> alive = m_alive;
    // The page is left on a fresh snapshot, so what was typed is stored before Refresh discards
    // it. EnterPageWith then does nothing if the browser is still busy.
    RefreshHtmlDocument([this, alive] {
        if (alive.expired()) return;
        LeavePage(false);
        Refresh();
        CComPtr<IHTMLDocument2> holder;
        EnterPageWith(CurrentDocument(holder), false);
    });
}

CString CCourseView::BuildFeedbackUrl()
{
    CString format, privacy, text;
    format.LoadString(IDS_FEEDBACK_MAIL);
    privacy.LoadString(IDS_FEEDBACK_PRIVACY);
    const CString location = WithoutQuery(GetLocationURL());
    CString name = CFilePath(location).GetFileName();
    // The format text takes the file name and then the creation date, which is empty for a page
    // outside a package.
    text.Format(format, name, FileCreatedDate(location));
    text += privacy;
    // Done after formatting, so blanks from the file name and the privacy text are encoded too.
    text.Replace(u" ", u"%20");
    text.Replace(u"\r", u"%0A");
    return text;
}

void CCourseView::OnFeedback()
{
    CString url = BuildFeedbackUrl();
    // ShellOpenUrl follows the ShellExecute convention, where a result above 32 means success.
    const bool opened = g_shellOpen ? g_shellOpen(url) : ShellOpenUrl(url, SW_SHOWNORMAL) > 32;
    if (opened) return;
    // no mail program took the message: the learner can still write to the address
    CString mail, format, text;
    mail.LoadString(IDS_FEEDBACK_MAIL);
    format.LoadString(IDS_FEEDBACK_NO_MAIL);
    CString address = mail.Mid(7);  // behind "mailto:"
    // Only the bare address is shown to the learner; the subject and body parameters start at the
    // "?".
    if (int query = address.Find(u'?'); query >= 0) address = address.Left(query);
    text.Format(format, address);
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// ---- script methods ---------------------------------------------------------------------------

BOOL CCourseView::IsPraxiumStandAlone() { return TRUE; }

// Without a content pane the script call fails with an exception instead of answering an empty
// string; GetCourseTitle does the same.
BSTR CCourseView::GetCourseGroup()
{
    CViewContent* content = Content();
    if (!content) throw CInvalidArgException();
    return Bstr(content->GetCurrentGroup());
}

BSTR CCourseView::GetCourseTitle()
{
    CViewContent* content = Content();
    if (!content) throw CInvalidArgException();
    return Bstr(content->GetCurrentTitle());
}

BOOL CCourseView::EvalQA(LPCTSTR quiz)
{
    CComPtr<IHTMLDocument2> holder;
    IHTMLDocument2* document = CallDocument(this, holder);
    if (!document) return FALSE;
    // The evaluation starts from the stored scores, because WriteScores below is handed the
    // state's whole set and not just this quiz.
    std::unique_ptr<IQuizState> state = LoadScores();
    if (!state) return FALSE;
    const bool evaluated = state->Evaluate(document, quiz);
    // a page outside every course has no place for scores, a finished exam takes no more
    if (evaluated && !m_strCourseKey.IsEmpty() && !ExamFinished())
        if (CUserDataBase* store = Store()) store->WriteScores(m_strCourseKey, state->GetScores());
    // Tells whether the quiz was evaluated, not whether its scores were stored.
    return evaluated;
}

BOOL CCourseView::EvalQA2(LPCTSTR quiz, LPCTSTR quizFile)
{
    CComPtr<IHTMLDocument2> holder;
    IHTMLDocument2* document = CallDocument(this, holder);
    // A missing document is an exception here, where EvalQA answers FALSE.
    if (!document) throw CInvalidArgException();
    std::unique_ptr<IQuizState> state = LoadScores();
    if (!state) return FALSE;
    const bool evaluated = state->LoadAndEvaluate(document, CString(quiz), CString(quizFile));
    if (evaluated && !m_strCourseKey.IsEmpty() && !ExamFinished())
        if (CUserDataBase* store = Store()) store->WriteScores(m_strCourseKey, state->GetScores());
    return evaluated;
}

BSTR CCourseView::GetHistory(LPCTSTR key)
{
    CUserDataBase* store = Store();
    return Bstr(store ? store->GetHistoryXml(CString(key)) : CString());
}

BOOL CCourseView::ScoInit()
{
    // Set before the page is entered, so a later navigation saves this page with force even if
    // EnterPageWith returned early.
    m_bContentActive = TRUE;
    CComPtr<IHTMLDocument2> holder;
    EnterPageWith(CallDocument(this, holder), true);
    return TRUE;
}

BOOL CCourseView::ScoFinish()
{
    // Saves only while the content object is active, so a repeated call, or one that comes after
    // LeaveForNavigation has cleared the mark, does nothing. m_bPageCompleted stays set, and the
    // next navigation still leaves the page in the ordinary way.
    if (m_bContentActive) {
        CComPtr<IHTMLDocument2> holder;
        LeavePageWith(CallDocument(this, holder), true);
        m_bContentActive = FALSE;
    }
    return TRUE;
}

// The key comes from the script and need not be the current course's. The answer is TRUE even when
// there was nothing to restore into or from.
BOOL CCourseView::ScoRestore(LPCTSTR key)
{
    CComPtr<IHTMLDocument2> holder;
    IHTMLDocument2* document = CallDocument(this, holder);
    CUserDataBase* store = Store();
    if (store && document) store->RestoreAllPageInputs(CString(key), document);
    return TRUE;
}

void CCourseView::ScoPreparePrint()
{
    CComPtr<IHTMLDocument2> holder;
    IHTMLDocument2* document = CallDocument(this, holder);
    if (!document) throw CInvalidArgException();
    // The current page's own inputs and scores come first, then the inputs of all pages under the
    // course key. The rewrite is last, so it works on the filled document.
    EnterPageWith(document, true);
    if (CUserDataBase* store = Store()) store->RestoreAllPageInputs(m_strCourseKey, document);
    RewriteCoursePage(document);
}

BOOL CCourseView::ScoIsExamMode() { return IsExamMode(); }

// The result of ScoLoadScore is not looked at, so an exam also starts without earlier scores.
// m_bExamRunning makes OnBeforeNavigate2 refuse other pages, and the lock keeps the tree's
// selection where it is.
BOOL CCourseView::ScoStartExam()
{
    EnableNavigation(FALSE, FALSE);
    ScoLoadScore();
    m_bExamRunning = TRUE;
    if (CViewContent* content = Content()) content->Lock(true);
    return TRUE;
}

BOOL CCourseView::ScoFinishExam()
{
    const BOOL running = m_bExamRunning;
    BOOL result = TRUE;
    if (running && !m_strCourseKey.IsEmpty()) {
        // The scores must be saved before the course joins m_finishedExams, because ScoSaveScore
        // refuses a finished exam.
        result = ScoSaveScore();
        if (CViewContent* content = Content()) content->Lock(false);
    }
    // what the exam ended with is its result: nothing of it is written after this
    if ((running || IsExamMode()) && !m_strCourseKey.IsEmpty() && !ExamFinished()) m_finishedExams.push_back(m_strCourseKey);
    m_bExamRunning = FALSE;
    return result;
}

// Shows the stored scores in the page's forms and writes nothing. FALSE means that the course key,
// the document or the quiz state was missing.
BOOL CCourseView::ScoLoadScore()
{
    if (m_strCourseKey.IsEmpty()) return FALSE;
    CComPtr<IHTMLDocument2> holder;
    IHTMLDocument2* document = CallDocument(this, holder);
    if (!document) return FALSE;
    std::unique_ptr<IQuizState> state = LoadScores();
    if (!state) return FALSE;
    state->ProcessForms(document);
    return TRUE;
}

BOOL CCourseView::ScoSaveScore()
{
    // Once the exam is finished its result is fixed, and a later call from the page is turned away
    // here.
    if (m_strCourseKey.IsEmpty() || ExamFinished()) return FALSE;
    CComPtr<IHTMLDocument2> holder;
    IHTMLDocument2* document = CallDocument(this, holder);
    if (!document) return FALSE;
    std::unique_ptr<IQuizState> state = LoadScores();
    if (!state) return FALSE;
    const bool evaluated = state->Evaluate(document, nullptr);
    if (evaluated)
        if (CUserDataBase* store = Store()) store->WriteScores(m_strCourseKey, state->GetScores());
    return evaluated;
}

BSTR CCourseView::GetExamResult()
{
    bool has = false;
    std::unique_ptr<IQuizState> state = LoadScores(&has);
    // LoadScores returns a state even when the store had none, so has decides whether there is a
    // result to report.
    if (state && has) return Bstr(state->BuildScoreXml());
    CUserDataBase* store = Store();
    // With a login name the message says that there are no exam results; without a store or a name
    // it is the preview text. The script gets an empty string either way.
    AfxMessageBox(store && !store->m_strLoginName.IsEmpty() ? IDS_NO_EXAM_RESULTS : IDS_NO_RESULTS_IN_PREVIEW, MB_OK);
    return Bstr(CString());
}

void CCourseView::ShowContentTree(BOOL show)
{
    if (g_frame) g_frame->ShowContentBar(show);
}

void CCourseView::ShowNextPage()
{
    if (CViewContent* content = Content()) content->NextTopic();
}

void CCourseView::ShowPrevPage()
{
    if (CViewContent* content = Content()) content->PreviousTopic();
}

void CCourseView::EnableNavigation(BOOL previous, BOOL next)
{
    // Comparing with FALSE accepts any nonzero value from the script as true.
    if (CViewContent* content = Content()) content->EnableNavigation(previous != FALSE, next != FALSE);
}

void CCourseView::PrepareDocForPrint(IDispatch* document)
{
    // The page may pass any object here, so one that is not a page document is ignored without an
    // error.
    if (!document || !HtmlIsPageDocument(document)) return;
    CComPtr<IHTMLDocument2> doc;
    document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&doc));
    if (doc) RewriteCoursePage(doc);
}

BOOL CCourseView::SetProperty(LPCTSTR plugIn, short index, LPCTSTR value)
{
    // FALSE both without a frame and when no active plug-in of that name answers.
    return g_frame && g_frame->SetPlugInProperty(CString(plugIn), index, CString(value));
}

BSTR CCourseView::GetProperty(LPCTSTR plugIn, short index)
{
    return Bstr(g_frame ? g_frame->GetPlugInProperty(CString(plugIn), index) : CString());
}

// A test may run as long as no scores are stored for the current course; without a store there are
// none, so the answer is TRUE.
BOOL CCourseView::ScoCanRunTest()
{
    CUserDataBase* store = Store();
    return !(store && store->HasScores(m_strCourseKey));
}

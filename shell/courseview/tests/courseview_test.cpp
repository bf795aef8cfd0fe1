// The course view in the real browser: its script interface, entering and leaving pages, the
// quiz engine with the learner's compound file, exams with the tree lock, the fault simulation,
// the document's hints and the feedback mail.
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseframe.h"
#include "shell/courseview/courseview.h"
#include "shell/courseview/courseviewhost.h"
#include "shell/courseview/quizservices.h"

#include "assessment/quizengine.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium.h"
#include "shell/userdatastorage.h"
#include "web_fixture.h"

#include <QImage>
#include <QWidget>

#include <ctime>
#include <cstdio>
#include <filesystem>
#include <set>

using namespace webtest;

namespace {

// The tests build their logs with + and compare them with plain literals, so each CString is
// turned into UTF-8 std::string first.
std::string U8(const CString& s) { return s.ToUtf8(); }

// The program's side of the view. Calls the tests care about are written into calls in the order
// they arrive; a test clears the list before a step and compares the whole list after it, so an
// extra or misplaced call fails just as a missing one does.
struct Host : ICourseViewHost
{
    std::vector<std::string> calls;
    BOOL OpenPlugInLink(const CString& link) override
    {
        calls.push_back("vi " + U8(link));
        return TRUE;
    }
    BOOL RunExecLink(const CString& link) override
    {
        calls.push_back("exec " + U8(link));
        return TRUE;
    }
    void SetStatusProgress(long, long) override {}
    CString GetUserDisplayName() override { return u"Anna Berg"; }
    // WM_COMMNOTIFY alone is logged, with both parameters: SetToolset(12) on the page arrives as
    // "toolset 501 12". Other messages are dropped, so they do not disturb the exact comparisons.
    void SendMainWindowMessage(UINT message, WPARAM w, LPARAM l) override
    {
        if (message == WM_COMMNOTIFY) calls.push_back("toolset " + std::to_string(w) + " " + std::to_string(l));
    }
    void OpenWorkspace(const CString& name, CDocument*) override { calls.push_back("workspace " + U8(name)); }
    BOOL InterfaceCommand(short, const CString&) override { return FALSE; }
    // Both setting getters hand back the caller's default, so the view runs with the defaults it
    // asks with.
    int GetSettingInt(LPCTSTR, int d) override { return d; }
    CString GetSettingString(LPCTSTR, LPCTSTR d) override { return CString(d); }
};

// The learner's compound file, with the page-input calls written down.
struct Store : CUserDataStorage
{
    std::vector<std::string> calls;
    // Logged first, then passed on to the real storage, so the page is really filled from the
    // learner's file.
    void RestorePageInputs(const CString& course, const CString& page, IHTMLDocument2* doc) override
    {
        calls.push_back("restore " + U8(course) + " " + U8(page));
        CUserDataStorage::RestorePageInputs(course, page, doc);
    }
    // Logged but not passed on: page inputs are never written to the file here, and the tests
    // check merely that and when the view asks for it. Quiz answers are not affected, they are
    // read back through ReadScores.
    void SavePageInputs(const CString& course, const CString& page, IHTMLDocument2*) override
    {
        calls.push_back("save " + U8(course) + " " + U8(page));
    }
    // Passed on to the real storage, because GetHistory is later expected to list the pages
    // visited.
    void RecordPageVisit(const CString& course, const CString& page) override
    {
        calls.push_back("record " + U8(course) + " " + U8(page));
        CUserDataStorage::RecordPageVisit(course, page);
    }
};

// The course frame as the view sees it. The tests change its fields directly to move the view into
// another situation: exam sets the exam mode, card decides whether relay calls are made, and a
// null content takes the tree away.
struct Frame2 : ICourseFrame
{
    // Both pointers are borrowed from the fixture. content may be null, which makes a script's
    // read of CourseTitle throw.
    CUserDataBase* store = nullptr;
    CViewContent* content = nullptr;
    BOOL exam = FALSE;
    bool card = true;
    std::vector<std::pair<bool, int>> relays;
    std::vector<std::string> calls;
    CUserDataBase* GetUserDataStore() override { return store; }
    CViewContent* GetContentView() override { return content; }
    BOOL IsExamMode() override { return exam; }
    bool HasCardObject() override { return card; }
    void SetRelayLock(bool lock, BYTE state) override { relays.emplace_back(lock, state); }
    void ShowContentBar(BOOL show) override { calls.push_back(show ? "bar on" : "bar off"); }
    // The call is logged before the name is judged, so a refused property such as "Other" still
    // appears in calls.
    BOOL SetPlugInProperty(const CString& p, short i, const CString& v) override
    {
        calls.push_back("set " + U8(p) + " " + std::to_string(i) + " " + U8(v));
        return p == u"Scope";
    }
    // Just the exact spelling "Scope" is known, and "scope" gives an empty string. This shows that
    // the name reaches the frame with its case unchanged.
    CString GetPlugInProperty(const CString& p, short i) override
    {
        return p == u"Scope" ? CString::Formatted(u"value %d", i) : CString();
    }
};

// The view under test with two additions: a count of completed documents, which reveals a page
// loaded twice, and a way to set the course key without a page or tree.
class TestView : public CCourseView
{
public:
    int completes = 0;
    void OnDocumentComplete(LPCTSTR url) override
    {
        ++completes;
        CCourseView::OnDocumentComplete(url);
    }
    // With the key set by hand, a call that fails on a view without a page cannot be failing for
    // want of a course key.
    void SetCourseKey(const CString& key) { m_strCourseKey = key; }
};

// Each item's ident ties three things together: the form of that name, the inputs Q1_1, Q1_2 and
// so on, and the paragraph with an H in front that receives the feedback. CHECK(2) accepts the
// second radio button, "2 V"; CMP accepts "5" in the gap; anything else answered falls to OTHER.
// G1 is the group handed to EvalQA. The VERDANTA element is the marker whose inputs are saved and
// restored; plain.html lacks it.
const char* kQuizPage = R"(<html><head><title>Quiz</title></head><body>
<div id="VERDANTA"></div>
<xml id="xmlQA">
<quiz>
  <global>
    <feedback ident="qafb001" class="qaNone">Please choose an answer first.</feedback>
    <feedback ident="qafb006" class="qaNone">Please fill in every gap.</feedback>
    <feedback ident="qafb300" class="qaWrong">Unfortunately that is wrong.</feedback>
    <feedback ident="qafb500" class="qaRight">Correct!</feedback>
  </global>
  <item ident="Q1" type="1" score="1" title="Ohm's law">
    <text>What is the voltage?</text>
    <answer sel="0">0.2 V</answer><answer sel="1">2 V</answer><answer sel="0">20 V</answer>
    <resprocessing>
      <condition score="0" continue="No"><eval>UNANSWERED</eval><ref>#qafb001</ref></condition>
      <condition score="1" continue="No"><eval>CHECK(2)</eval><ref>#qafb500</ref></condition>
      <condition score="0" continue="No"><eval>OTHER</eval><ref>#qafb300</ref></condition>
    </resprocessing>
  </item>
  <item ident="Q3" type="3" score="1" title="Gap">
    <text>Fill in.</text>
    <answer>1 k at 5 V carries {1} mA.</answer>
    <wizard type="0"><gap ident="1" type="0" width="3">5</gap></wizard>
    <resprocessing>
      <condition><eval>UNANSWERED</eval><ref>#qafb006</ref></condition>
      <condition score="1"><eval>CMP(1, "5")</eval><ref>#qafb500</ref></condition>
      <condition><eval>OTHER</eval><ref>#qafb300</ref></condition>
    </resprocessing>
  </item>
</quiz>
</xml>
<div id="G1">
<form name="Q1">
  <input type="radio" id="Q1_1" name="Q1r"><input type="radio" id="Q1_2" name="Q1r"><input type="radio" id="Q1_3" name="Q1r">
</form>
<p id="HQ1"></p>
<form name="Q3">1 k at 5 V carries <input type="text" id="Q3_1" size="3"> mA.</form>
<p id="HQ3"></p>
</div>
<a id="plain" href="plain.html">plain</a> <a id="vi" href="vx-vi:61">meter</a>
</body></html>)";

// The tests find pages by the item titles, so these must stay unique. The order counts as well:
// from "Course page" the next move must reach "Plain page", and "Quiz" needs a page before it for
// the refused move back. Each identifierref leads to a resource whose href is a file written or
// copied in SetUp.
const char* kManifest = R"(<?xml version="1.0"?>
<manifest identifier="m" xmlns="http://www.imsglobal.org/xsd/imscp_v1p1" xmlns:praxium="urn:x">
  <organizations default="o"><organization identifier="o"><title>Basics</title>
    <item identifier="c" praxium:toolset="10"><title>Chapter</title>
      <item identifier="p1" identifierref="r1"><title>Course page</title></item>
      <item identifier="p2" identifierref="r2"><title>Plain page</title></item>
      <item identifier="p3" identifierref="r3"><title>Quiz</title></item>
      <item identifier="p4" identifierref="r4"><title>Item types</title></item>
    </item>
  </organization></organizations>
  <resources>
    <resource identifier="r1" href="course.html"/>
    <resource identifier="r2" href="plain.html"/>
    <resource identifier="r3" href="quiz.html"/>
    <resource identifier="r4" href="course/quiz.htm"/>
  </resources>
</manifest>)";

// Sets up a fresh package folder, learner's file, view and course tree for each test and connects
// them through the global host, frame and quiz services. The helpers at the end cause a navigation
// and wait until the view has entered the page.
class CourseViewPageTest : public ::testing::Test
{
protected:
    Frame* frame = nullptr;
    TestView* view = nullptr;
    // The tree is a child window of treeParent, so destroying this one window in TearDown takes
    // the tree's window with it.
    CWnd treeParent;
    CViewContent* tree = nullptr;
    CDocument doc;
    Host host;
    Frame2 course;
    Store store;
    CQuizEngine engine;
    PackageFolder pkg;
    std::string userFile;
    // The texts of the message boxes, in order. The hook answers each with IDOK, so no test stops
    // at a box waiting for a click.
    std::vector<std::string> messages;

    static void SetUpTestSuite()
    {
        HtmlUseMemoryProfile(true);
        ASSERT_TRUE(RegisterPraxiumResources());
    }
    // The globals come first, then the learner's file, the pages, the view, and last the tree,
    // whose LoadCourse needs the manifest on disk. When an ASSERT fails here the test body is
    // skipped but TearDown still runs, which is why it checks the window handle before destroying
    // it.
    void SetUp() override
    {
        SetCourseViewHost(&host);
        SetCourseFrame(&course);
        SetQuizServices(&engine);
        CQuizEngine::InstallPackageSource();
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            messages.push_back(U8(r.text));
            return IDOK;
        });
        userFile = (pkg.root / "anna.dat").string();
        ASSERT_TRUE(store.OpenUserFile(CString::FromUtf8(userFile), u"pw", true));
        store.m_strLoginName = u"anna";
        course.store = &store;

        WriteFile(pkg.root / "imsmanifest.xml", kManifest);
        // Has the marker and one text field, t1, which the printing test fills in.
        WriteFile(pkg.root / "course.html",
                  "<html><body><div id='VERDANTA'></div><input id='t1'>"
                  "<a id='plain' href='plain.html'>plain</a> <a id='vi' href='vx-vi:61'>meter</a></body></html>");
        WriteFile(pkg.root / "plain.html", "<html><body><a id='course' href='course.html'>back</a></body></html>");
        WriteFile(pkg.root / "quiz.html", kQuizPage);
        // Brings the course/quiz.htm that the manifest's fourth resource names. It is a different
        // page from the quiz.html written above.
        std::filesystem::copy(QUIZ_COURSE_DIR, pkg.root / "course", std::filesystem::copy_options::recursive);
        // Three ways of carrying FAULTSIM: a meta found by name, a meta found by id, and a div
        // that must not count although it has the same id and a content attribute.
        WriteFile(pkg.root / "fault15.html", "<html><head><meta name='FAULTSIM' content='1,5'></head><body>f</body></html>");
        WriteFile(pkg.root / "fault03.html", "<html><head><meta id='FAULTSIM' content='0,3'></head><body>f</body></html>");
        WriteFile(pkg.root / "faultdiv.html", "<html><body><div id='FAULTSIM' content='1,7'>f</div></body></html>");

        view = MakeView<TestView>(frame);
        // View and tree share one document, so a hint sent through doc reaches the view.
        view->SetDocument(&doc);
        // Created without WS_VISIBLE, so the tree works without appearing on the screen.
        ASSERT_TRUE(treeParent.CreateEx(0, nullptr, u"tree", WS_POPUP, 0, 0, 200, 300, nullptr, nullptr));
        tree = new CViewContent;
        ASSERT_TRUE(tree->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 300), &treeParent, 1));
        tree->SetDocument(&doc);
        course.content = tree;
        // "Basics" comes back as the course key in every storage call, and "Electronics" is what
        // scripts read as CourseGroup. The path is given with its closing slash.
        ASSERT_TRUE(tree->LoadCourse(CString::FromUtf8(pkg.root.string() + "/"), u"Basics", u"Electronics", -1));
    }
    // The windows go first and the pending messages are pumped while hooks and services are still
    // set, since closing can still call them. Only then are the globals cleared: they point at
    // members of this fixture, which is destroyed right after.
    void TearDown() override
    {
        CloseFrame(frame);
        if (treeParent.m_hWnd) treeParent.DestroyWindow();
        AfxPumpPendingMessages();
        // Cleared here too, because a failing ASSERT leaves a test before it reaches its own
        // reset, and the probe would otherwise hold for the next test.
        CCourseView::SetShiftProbe(nullptr);
        CCourseView::SetShellOpenHook(nullptr);
        AfxSetMessageBoxHook(nullptr);
        CQuizEngine::RemovePackageSource();
        SetQuizServices(nullptr);
        SetCourseFrame(nullptr);
        SetCourseViewHost(nullptr);
    }
    // Depth-first search for an exact text; the first match in tree order wins. A null first means
    // "start at the root", so the recursion is entered only with a real child: passing on a null
    // child would start again at the root and never end.
    HTREEITEM Item(const char* text, HTREEITEM first = nullptr)
    {
        for (HTREEITEM i = first ? first : tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i)) {
            if (U8(tree->GetItemText(i)) == text) return i;
            if (HTREEITEM c = tree->GetChildItem(i))
                if (HTREEITEM r = Item(text, c)) return r;
        }
        return nullptr;
    }
    // The count must be read before the step that navigates, because the page may already have
    // been entered when that step returns. Gives false after 20 seconds.
    bool WaitEntered(int before) { return AfxPumpUntil([&] { return view->GetEnteredCount() > before; }, 20000); }
    // Chooses the page in the tree and waits until it is entered.
    bool Show(const char* title)
    {
        int before = view->GetEnteredCount();
        // A refused selection returns at once instead of waiting out the time limit.
        if (!tree->SelectItem(Item(title))) return false;
        return WaitEntered(before);
    }
    // Goes straight to the file's address and past the tree, so it also reaches pages the manifest
    // does not list, such as loose.html and the fault pages.
    bool Load(const std::string& page)
    {
        int before = view->GetEnteredCount();
        view->Navigate2(pkg.FileUrl(page).GetString());
        return WaitEntered(before);
    }
    // For links that lead to another page. A link such as vx-vi:61 enters no page and would use up
    // the whole waiting time, so the tests click those with Eval.
    bool Click(const char* id)
    {
        int before = view->GetEnteredCount();
        Eval(view, QStringLiteral("document.getElementById('%1').click(); return 1").arg(QLatin1String(id)));
        return WaitEntered(before);
    }
    std::string Location() { return U8(view->GetLocationURL()); }
};

TEST_F(CourseViewPageTest, TheScriptInterfaceListsItsEntriesInOrderAndTheBaseAnswersTheRest)
{
    const char* names[] = {"IsPraxiumStandAlone", "UserName", "CourseGroup", "CourseTitle", "EvalQA", "EvalQA2",
                           "GetHistory", "ScoInit", "ScoFinish", "ScoRestore", "ScoPreparePrint", "ScoIsExamMode",
                           "ScoStartExam", "ScoFinishExam", "ScoLoadScore", "ScoSaveScore", "GetExamResult",
                           "ShowContentTree", "ShowNextPage", "ShowPrevPage", "EnableNavigation", "PrepareDocForPrint",
                           "SetProperty", "GetProperty", "ScoIsTestMode", "ScoCanRunTest", "ScoStartTest", "ScoFinishTest"};
    const AFX_DISPMAP* map = CCourseView::GetThisDispatchMap();
    std::vector<std::string> have;
    // The map has no length; an entry without a name ends it. The whole lists are compared, so an
    // entry added, missing or moved fails the test.
    for (const AFX_DISPMAP_ENTRY* e = map->lpEntries; e->lpszName; ++e) have.push_back(U8(e->lpszName));
    EXPECT_EQ(have, std::vector<std::string>(std::begin(names), std::end(names)));

    ASSERT_TRUE(Show("Course page"));
    host.calls.clear();
    struct Case { const char* script; const char* want; };
    // Eval gives results as JSON text, so strings carry their quotes and booleans do not. The
    // cases run in order on one page and their side effects are compared together after the loop.
    // SetToolset, LoadWorkspace and CreateQA are not among the view's own entries, so they show
    // that the base class answers.
    const Case cases[] = {
        {"return external.IsPraxiumStandAlone()", "true"},
        {"return external.UserName", "\"Anna Berg\""},
        {"return external.CourseGroup + '/' + external.CourseTitle", "\"Electronics/Course page\""},
        {"external.CourseTitle = 'x'; return external.CourseTitle", "\"Course page\""},
        {"external.SetToolset(12); return 1", "1"},
        {"external.LoadWorkspace('w1'); return 1", "1"},
        {"return external.ScoIsExamMode() + ',' + external.ScoIsTestMode()", "\"false,false\""},
        {"return external.GetProperty('Scope', 3) + '|' + external.GetProperty('scope', 3) + '|'", "\"value 3||\""},
        {"return external.SetProperty('Scope', 2, 'on') + ',' + external.SetProperty('Other', 2, 'on')", "\"true,false\""},
        {"external.ShowContentTree(false); return 1", "1"},
        {"return typeof external.CreateQA + typeof external.EvalLmsQA + typeof external.InterfaceCommand", "\"functionfunctionfunction\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(view, c.script), c.want) << c.script;
    EXPECT_EQ(host.calls, (std::vector<std::string>{"toolset 501 12", "workspace w1"}));
    // Both SetProperty calls arrived, the refused one too, and ShowContentTree(false) came as "bar
    // off".
    EXPECT_EQ(course.calls, (std::vector<std::string>{"set Scope 2 on", "set Other 2 on", "bar off"}));
    // the tree's moves and their enabling from the page
    EXPECT_EQ(Eval(view, "external.EnableNavigation(false, true); return 1"), "1");
    // The first argument of EnableNavigation governs the way back and the second the way forward.
    EXPECT_FALSE(tree->IsPreviousAllowed());
    EXPECT_TRUE(tree->IsNextAllowed());
    int before = view->GetEnteredCount();
    EXPECT_EQ(Eval(view, "external.ShowNextPage(); return 1"), "1");
    ASSERT_TRUE(WaitEntered(before));
    EXPECT_EQ(U8(tree->GetCurrentTitle()), "Plain page");
    EXPECT_NE(Location().find("/plain.html"), std::string::npos);
    before = view->GetEnteredCount();
    EXPECT_EQ(Eval(view, "external.ShowPrevPage(); return 1"), "1");
    ASSERT_TRUE(WaitEntered(before));
    EXPECT_EQ(U8(tree->GetCurrentTitle()), "Course page");

    course.exam = TRUE;
    // The frame's exam mode is enough for this; no exam was started on the page.
    EXPECT_EQ(Eval(view, "return external.ScoIsTestMode()"), "true");
    EXPECT_TRUE(view->IsExamMode());
    // without the content pane the tree's texts cannot be had
    course.content = nullptr;
    // The failure reaches the page as a script exception, which the script turns into a value that
    // can be compared.
    EXPECT_EQ(Eval(view, "try { return external.CourseTitle; } catch (e) { return 'error'; }"), "\"error\"");
}

TEST_F(CourseViewPageTest, EnteringAndLeavingPagesKeepTheLearnersData)
{
    // A log entry is the verb, the course key and the page's file name without its extension. The
    // local course is a string and hides the fixture's frame of the same name for the whole test.
    const std::string course = "restore Basics course", save = "save Basics course", record = "record Basics course";
    ASSERT_TRUE(Show("Course page"));
    EXPECT_EQ(view->GetCourseKey(), CString(u"Basics"));
    EXPECT_EQ(store.calls, std::vector<std::string>{course});
    EXPECT_NE(store.m_visitStart, 0u);
    EXPECT_EQ(doc.GetTitle(), CString::FromUtf8(pkg.root.string() + "/course.html"));

    // a link to a page of the tree: left, recorded, and the tree follows (the page loads once)
    store.calls.clear();
    // Set to zero so that a value found later can only come from entering the next page.
    store.m_visitStart = 0;
    int loads = view->completes;
    ASSERT_TRUE(Click("plain"));
    // When the tree follows the link it selects the page's item, and that selection could load the
    // page a second time. The pause gives such a second load time to show up in completes.
    PumpFor(300);
    EXPECT_EQ(view->completes, loads + 1);
    EXPECT_EQ(store.calls, (std::vector<std::string>{save, record}));  // no course page: nothing restored
    EXPECT_NE(store.m_visitStart, 0u);                                 // but the visit start noted
    EXPECT_EQ(U8(tree->GetCurrentTitle()), "Plain page");

    // leaving a page that is no course page saves nothing but records the visit
    store.calls.clear();
    ASSERT_TRUE(Click("course"));
    // The order matters as well: the old page's visit is recorded before the new page's inputs are
    // restored.
    EXPECT_EQ(store.calls, (std::vector<std::string>{"record Basics plain", course}));

    // Shift held: nothing saved, no visit recorded
    store.calls.clear();
    // Replaces the keyboard state. The page being left has the marker, so without Shift this click
    // would log a save and a record, as the same click did above.
    CCourseView::SetShiftProbe([] { return true; });
    ASSERT_TRUE(Click("plain"));
    EXPECT_TRUE(store.calls.empty());
    CCourseView::SetShiftProbe(nullptr);

    // a page that brings its own data in: forced even without the marker
    store.calls.clear();
    EXPECT_EQ(Eval(view, "return external.ScoInit()"), "true");
    EXPECT_TRUE(view->IsContentActive());
    EXPECT_EQ(store.calls, std::vector<std::string>{"restore Basics plain"});
    // its finish leaves it with force
    EXPECT_EQ(Eval(view, "return external.ScoFinish() + ',' + external.ScoFinish()"), "\"true,true\"");
    EXPECT_EQ(store.calls, (std::vector<std::string>{"restore Basics plain", "save Basics plain", "record Basics plain"}));
    EXPECT_FALSE(view->IsContentActive());
    // a navigation that comes first leaves it the same way and ends the content object, so a
    // finish that never comes keeps no later page from being saved
    EXPECT_EQ(Eval(view, "return external.ScoInit()"), "true");
    store.calls.clear();
    ASSERT_TRUE(Click("course"));
    EXPECT_EQ(store.calls, (std::vector<std::string>{"save Basics plain", "record Basics plain", course}));
    EXPECT_FALSE(view->IsContentActive());
    store.calls.clear();
    // The late finish arrives when another page is already showing. It answers true and must not
    // save or record that page.
    EXPECT_EQ(Eval(view, "return external.ScoFinish()"), "true");
    EXPECT_TRUE(store.calls.empty());

    // hint 402: the page is entered again with force
    ASSERT_TRUE(Click("plain"));
    store.calls.clear();
    int before = view->GetEnteredCount();
    // A null sender leaves no view out. The page has no marker, so the restore that follows shows
    // that the hint forces it.
    doc.UpdateAllViews(nullptr, kHintRestoreInputs, nullptr);
    ASSERT_TRUE(WaitEntered(before));
    EXPECT_EQ(store.calls, std::vector<std::string>{"restore Basics plain"});

    // the visits recorded so far, as the page asks for them
    std::string history = Eval(view, "return external.GetHistory('Basics')");
    EXPECT_NE(history.find("plain"), std::string::npos) << history;
    EXPECT_NE(history.find("course"), std::string::npos) << history;

    // F5: left, refreshed, entered again
    store.calls.clear();
    before = view->GetEnteredCount();
    view->SendMessage(WM_COMMAND, ID_COURSE_REFRESH);
    ASSERT_TRUE(WaitEntered(before));
    ASSERT_FALSE(store.calls.empty());
    // Only the first entry is checked: the page must be left before it is loaded anew. It is a
    // record and not a save because plain.html has no marker.
    EXPECT_EQ(store.calls.front(), "record Basics plain");

    // the program's own navigation (a choice in the tree) leaves the page as a link does
    ASSERT_TRUE(Show("Course page"));
    store.calls.clear();
    ASSERT_TRUE(Show("Plain page"));
    EXPECT_EQ(store.calls, (std::vector<std::string>{save, record}));
}

TEST_F(CourseViewPageTest, QuizAnswersAreEvaluatedStoredAndBroughtBack)
{
    // a page outside the tree has no course key: scores can be neither loaded nor saved
    WriteFile(pkg.root / "loose.html", kQuizPage);
    ASSERT_TRUE(Load("loose.html"));
    EXPECT_EQ(Eval(view, "return external.ScoLoadScore() + ',' + external.ScoSaveScore()"), "\"false,false\"");
    // evaluated with its feedback, but kept nowhere: the store has no place without a course key
    messages.clear();
    EXPECT_EQ(Eval(view, "document.getElementById('Q1_2').checked = true; return external.EvalQA('G1')"), "true");
    EXPECT_EQ(Eval(view, "return document.getElementById('HQ1').textContent"), "\"Correct!\"");
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(store.HasScores(u"Basics"));

    ASSERT_TRUE(Show("Quiz"));
    // True while nothing is stored for the page; once EvalQA has stored scores the same call gives
    // false.
    EXPECT_EQ(Eval(view, "return external.ScoCanRunTest()"), "true");
    EXPECT_EQ(Eval(view, "document.getElementById('Q1_2').checked = true;"
                         "document.getElementById('Q3_1').value = '5'; return external.EvalQA('G1')"),
              "true");
    EXPECT_EQ(Eval(view, "return document.getElementById('HQ1').textContent"), "\"Correct!\"");
    EXPECT_TRUE(store.HasScores(u"Basics"));
    EXPECT_EQ(Eval(view, "return external.ScoCanRunTest()"), "false");
    std::string result = Eval(view, "return external.GetExamResult()");
    // The XML comes back inside a JSON string, so its quotes are preceded by backslashes and the
    // search text must have them too.
    EXPECT_NE(result.find("ident=\\\"Q1\\\""), std::string::npos) << result;
    EXPECT_NE(result.find("<score"), std::string::npos) << result;

    // away and back: entering the page puts the stored answers into its forms
    ASSERT_TRUE(Show("Plain page"));
    ASSERT_TRUE(Show("Quiz"));
    // The page was loaded anew and its HTML has neither a checked button nor a value, so both can
    // only come from the stored answers.
    EXPECT_EQ(Eval(view, "return document.getElementById('Q1_2').checked + ',' + document.getElementById('Q3_1').value"),
              "\"true,5\"");
    // The expression is worked out from left to right: ScoLoadScore has refilled the form by the
    // time checked is read.
    EXPECT_EQ(Eval(view, "document.getElementById('Q1_2').checked = false; document.getElementById('Q3_1').value = '';"
                         "return external.ScoLoadScore() + ',' + document.getElementById('Q1_2').checked"),
              "\"true,true\"");
    // a wrong answer is evaluated and stored as well
    EXPECT_EQ(Eval(view, "document.getElementById('Q1_3').checked = true; return external.ScoSaveScore()"), "true");
    EXPECT_EQ(Eval(view, "return document.getElementById('HQ1').textContent"), "\"Unfortunately that is wrong.\"");

    // the learner's file read on its own
    store.Close();
    CUserDataStorage other;
    ASSERT_TRUE(other.OpenUserFile(CString::FromUtf8(userFile), u"pw"));
    std::unique_ptr<IQuizState> state = engine.NewQuizState();
    ASSERT_TRUE(other.ReadScores(u"Basics", state->GetScores()));
    CString xml = state->BuildScoreXml();
    EXPECT_GE(xml.Find(u"ident=\"Q1\""), 0) << U8(xml);
    EXPECT_GE(xml.Find(u"ident=\"Q3\""), 0) << U8(xml);
}

// The page's rectangle of one question, from its text to its feedback, scrolled into view.
QRect QuestionBox(CCourseView* view, const char* form)
{
    // Walks back from the form to the paragraph with the question's text and scrolls before
    // measuring, because the rectangles are relative to the visible area. The box runs from that
    // paragraph to the bottom of the feedback, is as wide as the wider of text and form, and has a
    // margin of 6 pixels.
    const std::string box = Eval(view, QStringLiteral(
        "var f = document.forms['%1'], q = f.previousElementSibling, h = document.getElementById('H%1');"
        "while (q.tagName !== 'P') q = q.previousElementSibling;"
        "q.scrollIntoView();"
        "var a = q.getBoundingClientRect(), b = h.getBoundingClientRect(), c = f.getBoundingClientRect();"
        "return [Math.floor(a.left) - 6, Math.floor(a.top) - 6, Math.ceil(Math.max(a.right, c.right)) + 6, Math.ceil(b.bottom) + 6]")
                                                .arg(QLatin1String(form)));
    int l = 0, t = 0, r = 0, b = 0;
    // Eval gives the array as text like "[2,10,400,300]". Anything else, such as an error text,
    // yields an empty rectangle, which ShootQuestion reports.
    if (std::sscanf(box.c_str(), "[%d,%d,%d,%d]", &l, &t, &r, &b) != 4) return {};
    // The margin can push the corner outside: a left edge at 2 becomes -4 and is set to 0. The
    // second point is the last pixel inside the rectangle, as QRect counts it.
    return QRect(QPoint(std::max(l, 0), std::max(t, 0)), QPoint(r, b));
}

// The question's picture as the learner sees it, written to the build folder's screenshots.
QImage ShootQuestion(CCourseView* view, const char* form, const char* file)
{
    const QRect box = QuestionBox(view, form);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns void.
    EXPECT_FALSE(box.isEmpty()) << form;
    PumpFor(400);  // the scrolled page's next paint
    auto* widget = static_cast<QWidget*>(view->GetBrowserWidget());
    // Cut to the widget's own area, since QImage::copy fills whatever lies outside the picture
    // with blank pixels, and those would count as a colour.
    const QImage shot = widget->grab().toImage().copy(box.intersected(widget->rect()));
    const auto dir = std::filesystem::path(PRAXIUM_TEST_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(shot.save(QString::fromStdString((dir / file).string()))) << file;
    return shot;
}

// How many colours a picture holds: a drawn question has many, a blank area one.
size_t Colours(const QImage& image)
{
    // Looks at every second pixel in both directions, about a quarter of them, which is enough to
    // tell a drawing from a blank area. An empty picture gives 0.
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
    return seen.size();
}

TEST_F(CourseViewPageTest, ThePuzzleAndTheTruthTableAreAnsweredScoredAndBroughtBack)
{
    ASSERT_TRUE(Show("Item types"));
    // Lists each place's hidden value with the address of the picture before it.
    // "6=images/Q8/6.jpg" in front means that the first place holds tile 6 and also shows it, so
    // value and picture are checked together.
    const char* tiles = "return Array.prototype.map.call(document.forms['Q8'].querySelectorAll('input[type=hidden]'),"
                        " function (f) { return f.value + '=' + f.previousElementSibling.getAttribute('src'); }).join(' ')";
    EXPECT_EQ(Eval(view, tiles), "\"6=images/Q8/6.jpg 3=images/Q8/3.jpg 5=images/Q8/5.jpg "
                                 "2=images/Q8/2.jpg 4=images/Q8/4.jpg 1=images/Q8/1.jpg\"");
    // complete is also true for a picture that failed to load, so naturalWidth is checked too.
    // Without the wait the screenshot could show empty tiles.
    ASSERT_TRUE(AfxPumpUntil([&] {
        return Eval(view, "return Array.prototype.every.call(document.images, function (i) { return i.complete && i.naturalWidth > 0; })") == "true";
    }, 10000));
    const QImage scrambled = ShootQuestion(view, "Q8", "quiz-unscramble-scrambled.png");

    // checked as it stands: the puzzle is still scrambled, the table not filled in at all
    messages.clear();
    EXPECT_EQ(Eval(view, "document.getElementById('checkG1').click(); return document.getElementById('HQ8').textContent"),
              "\"Not yet: some tiles are still out of place.\"");
    EXPECT_EQ(Eval(view, "return document.getElementById('HQ10').textContent"), "\"Please choose one answer in every row.\"");

    // the learner swaps tiles by clicking them, two at a time, until each is in its place
    for (int place = 1; place <= 6; ++place) {
        // From 6 3 5 2 4 1 the swaps give 1 3 5 2 4 6, then 1 2 5 3 4 6, then 1 2 3 5 4 6, then 1
        // 2 3 4 5 6; places 5 and 6 are then right and are skipped. A tile still wanted always
        // lies further back, so a finished place is not disturbed again.
        const std::string field = "document.getElementById('Q8_" + std::to_string(place) + "').value";
        if (Eval(view, QString::fromStdString("return " + field)) == "\"" + std::to_string(place) + "\"") continue;
        // Finds the place, counted from 1, that now holds the wanted tile. It is returned as a
        // number, so the JSON text has no quotes and can go straight into the element's id.
        const std::string from = Eval(view, QString::fromStdString(
            "var fs = document.forms['Q8'].querySelectorAll('input[type=hidden]');"
            "for (var i = 0; i < fs.length; i++) if (fs[i].value === '" + std::to_string(place) + "') return i + 1; return 0"));
        Eval(view, QString::fromStdString("document.getElementById('Q8_t" + std::to_string(place) + "').click();"
                                          "document.getElementById('Q8_t" + from + "').click(); return 1"));
    }
    EXPECT_EQ(Eval(view, tiles), "\"1=images/Q8/1.jpg 2=images/Q8/2.jpg 3=images/Q8/3.jpg "
                                 "4=images/Q8/4.jpg 5=images/Q8/5.jpg 6=images/Q8/6.jpg\"");
    // three rows of the truth table first, then the fourth
    EXPECT_EQ(Eval(view, "['Q10_1', 'Q10_3', 'Q10_5'].forEach(function (id) { document.getElementById(id).click(); });"
                         "document.getElementById('checkG1').click();"
                         "var h = document.getElementById('HQ10'); return h.textContent + '|' + h.className"),
              "\"Please choose one answer in every row.|qaPart\"");
    EXPECT_EQ(Eval(view, "document.getElementById('Q10_8').click(); document.getElementById('checkG1').click();"
                         "return ['HQ8', 'HQ10'].map(function (id) { var h = document.getElementById(id); return h.textContent + '|' + h.className; }).join(' ')"),
              "\"Correct!|qaRight Correct!|qaRight\"");
    EXPECT_TRUE(messages.empty());
    const QImage solved = ShootQuestion(view, "Q8", "quiz-unscramble.png");
    const QImage table = ShootQuestion(view, "Q10", "quiz-truthtable.png");
    EXPECT_GT(Colours(solved), 20u);
    EXPECT_GT(Colours(table), 4u);
    // QImage compares size and pixels, so this fails if the drawing stayed the same although the
    // values changed.
    EXPECT_NE(scrambled, solved);  // the tiles moved

    // kept in the learner's file
    ASSERT_TRUE(store.HasScores(u"Basics"));
    std::unique_ptr<IQuizState> state = engine.NewQuizState();
    ASSERT_TRUE(store.ReadScores(u"Basics", state->GetScores()));
    const std::string xml = U8(state->BuildScoreXml());
    for (const char* ident : {"Q8", "Q10"}) EXPECT_NE(xml.find("ident=\"" + std::string(ident) + "\""), std::string::npos) << xml;

    // away and back: the tiles and the table's choices come back, and the pictures follow the tiles
    ASSERT_TRUE(Show("Plain page"));
    ASSERT_TRUE(Show("Item types"));
    // A freshly loaded puzzle has tile 6 in the first place, so a 1 there means that the stored
    // answer has been put back.
    ASSERT_TRUE(AfxPumpUntil([&] { return Eval(view, "return document.getElementById('Q8_1').value") == "\"1\""; }, 5000));
    EXPECT_EQ(Eval(view, tiles), "\"1=images/Q8/1.jpg 2=images/Q8/2.jpg 3=images/Q8/3.jpg "
                                 "4=images/Q8/4.jpg 5=images/Q8/5.jpg 6=images/Q8/6.jpg\"");
    // Q10_2 is the other choice in the first row. It must stay unchecked, which shows that the
    // choices were restored one by one and not simply all set.
    EXPECT_EQ(Eval(view, "return ['Q10_1', 'Q10_3', 'Q10_5', 'Q10_8', 'Q10_2'].map(function (id) { return document.getElementById(id).checked; })"),
              "[true,true,true,true,false]");
    EXPECT_EQ(Eval(view, "return document.getElementById('HQ10').textContent"), "\"Correct!\"");
}

TEST_F(CourseViewPageTest, AnExamLocksTheTreeAndRefusesOtherPagesUntilItIsEvaluated)
{
    ASSERT_TRUE(Show("Quiz"));
    const std::string quiz = Location();
    EXPECT_EQ(Eval(view, "return external.ScoFinishExam()"), "true");  // none started: nothing saved
    EXPECT_FALSE(store.HasScores(u"Basics"));

    EXPECT_EQ(Eval(view, "return external.ScoStartExam()"), "true");
    EXPECT_TRUE(view->IsExamRunning());
    EXPECT_TRUE(tree->IsLocked());
    EXPECT_FALSE(tree->IsNextAllowed());
    EXPECT_FALSE(tree->IsPreviousAllowed());
    CString refusal;
    // The expected text is read from the resources, so rewording the message does not break the
    // test.
    refusal.LoadString(9137);
    messages.clear();
    // One count covers all the refused attempts below: it must not have changed after the link,
    // the move back and the choice in the tree.
    int loads = view->completes;
    // Clicked with Eval and not with Click, because no page is entered and Click would wait in
    // vain. The pause then gives a navigation that was wrongly let through time to show.
    Eval(view, "document.getElementById('plain').click(); return 1");
    PumpFor(500);
    EXPECT_EQ(messages, std::vector<std::string>{U8(refusal)});
    EXPECT_EQ(Location(), quiz);
    // the program's links still work
    host.calls.clear();
    Eval(view, "document.getElementById('vi').click(); return 1");
    PumpFor(200);
    EXPECT_EQ(host.calls, std::vector<std::string>{"vi 61"});
    // the tree's moves ask for their page and are refused; the selection stays
    messages.clear();
    tree->PreviousTopic();
    PumpFor(500);
    EXPECT_EQ(messages, std::vector<std::string>{U8(refusal)});
    EXPECT_EQ(U8(tree->GetCurrentTitle()), "Quiz");
    // Under the lock the selection itself is refused and returns FALSE, so nothing has to be
    // waited for.
    EXPECT_FALSE(tree->SelectItem(Item("Course page")));
    EXPECT_EQ(view->completes, loads);

    // The gap is answered wrongly on purpose: ending the exam and storing its scores do not depend
    // on right answers. ScoFinishTest also ends an exam begun with ScoStartExam.
    EXPECT_EQ(Eval(view, "document.getElementById('Q1_2').checked = true;"
                         "document.getElementById('Q3_1').value = '4'; return external.ScoFinishTest()"),
              "true");
    EXPECT_FALSE(view->IsExamRunning());
    EXPECT_FALSE(tree->IsLocked());
    EXPECT_TRUE(store.HasScores(u"Basics"));
    ASSERT_TRUE(Show("Course page"));
}

TEST_F(CourseViewPageTest, EveryCompletedPageSetsOrReleasesTheRelayFault)
{
    struct Case { const char* page; std::pair<bool, int> relay; };
    // The first number of the content says whether the relay is locked and the second is its
    // state: "1,5" gives true and 5, "0,3" gives false and 3. A page without a FAULTSIM meta gives
    // false and 0, which releases a fault left by the page before.
    const Case cases[] = {{"fault15.html", {true, 5}},
                          {"plain.html", {false, 0}},
                          {"fault03.html", {false, 3}},
                          {"faultdiv.html", {false, 0}}};
    for (const Case& c : cases) {
        course.relays.clear();
        ASSERT_TRUE(Load(c.page)) << c.page;
        // Exactly one call for each page, also for those without a fault; a second call or none
        // would fail.
        EXPECT_EQ(course.relays, (std::vector<std::pair<bool, int>>{c.relay})) << c.page;
    }
    // without a card object nothing is asked
    course.card = false;
    // The same page gave a lock with state 5 above, so an empty list can only be due to the
    // missing card object.
    course.relays.clear();
    ASSERT_TRUE(Load("fault15.html"));
    EXPECT_TRUE(course.relays.empty());
}

TEST_F(CourseViewPageTest, ExamResultsTheFeedbackMailAndNoDocument)
{
    ASSERT_TRUE(Show("Course page"));
    CString none, preview;
    none.LoadString(9020);
    preview.LoadString(9021);
    messages.clear();
    EXPECT_EQ(Eval(view, "return external.GetExamResult()"), "\"\"");
    // The two empty results have different reasons, told apart by the message: with a login name
    // there are no results yet, without one the second text appears.
    store.m_strLoginName.Empty();
    EXPECT_EQ(Eval(view, "return external.GetExamResult()"), "\"\"");
    EXPECT_EQ(messages, (std::vector<std::string>{U8(none), U8(preview)}));

    std::string mail;
    // Catches the address instead of opening it. Returning true tells the view that a mail program
    // took it.
    CCourseView::SetShellOpenHook([&](const CString& url) {
        mail = U8(url);
        return true;
    });
    view->SendMessage(WM_COMMAND, ID_COURSE_FEEDBACK);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The date takes ten characters and the closing zero, so 16 are enough.
    char date[16];
    std::strftime(date, sizeof date, "%m/%d/%Y", &tm);
    // rfind with position 0 looks at the start alone, so this is a test for the beginning; what
    // follows the statement's heading is left open.
    EXPECT_EQ(mail.rfind("mailto:feedback@praxium.example?subject=Documentation%20feedback%20(course.html%20[" +
                             std::string(date) + "])&body=%0A%0APRIVACY%20STATEMENT%0A%0A",
                         0),
              0u)
        << mail;
    // Covers the rest of the address too, which the comparison above does not look at: a space
    // anywhere must have been written as %20.
    EXPECT_EQ(mail.find(' '), std::string::npos);
    EXPECT_EQ(messages.size(), 2u) << "a mail program took it: nothing to say";
    // without a mail program the learner reads where to write
    messages.clear();
    CCourseView::SetShellOpenHook([](const CString&) { return false; });
    view->SendMessage(WM_COMMAND, ID_COURSE_FEEDBACK);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("No e-mail program"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("feedback@praxium.example."), std::string::npos) << messages[0];
    messages.clear();

    // frozen for printing: the learner's text becomes part of the page
    EXPECT_EQ(Eval(view, "document.getElementById('t1').value = 'forty-two'; external.ScoPreparePrint();"
                         "return [document.getElementById('t1') === null, document.body.textContent.indexOf('forty-two') >= 0]"),
              "[true,true]");
    EXPECT_EQ(Eval(view, "return external.ScoRestore('Basics')"), "true");

    // a view without any page: the quiz calls answer FALSE, those that need a page fail
    Frame* f2 = nullptr;
    auto* empty = MakeView<TestView>(f2);
    // The key is set because a missing one would also make the score calls give FALSE, as on
    // loose.html. The results below then depend on the missing page alone.
    empty->SetCourseKey(u"Basics");
    EXPECT_FALSE(empty->EvalQA(u"G1"));
    EXPECT_FALSE(empty->ScoLoadScore());
    EXPECT_FALSE(empty->ScoSaveScore());
    EXPECT_THROW(empty->EvalQA2(u"G1", u""), CInvalidArgException);
    EXPECT_THROW(empty->ScoPreparePrint(), CInvalidArgException);
    // This second frame is local to the test and unknown to TearDown, so it is closed here.
    CloseFrame(f2);
}

}  // namespace

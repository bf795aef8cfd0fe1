// The course view and the content tree: a page's "EvalQA" over 20 quiz items with the scores
// written to the learner's compound file, measured by the page's script around its call, and
// filling the catalogue tree with 50 courses of 100 items from their manifests.
#include "assessment/quizengine.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseframe.h"
#include "shell/courseview/courseview.h"
#include "shell/courseview/courseviewhost.h"
#include "shell/courseview/quizservices.h"
#include "resources/praxium.h"
#include "shell/userdatastorage.h"
#include "web_fixture.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

using namespace webtest;

namespace {

// Runs quiz evaluation, score loading and catalogue filling on a real course view, content tree,
// quiz engine and user store. World connects these once: it registers the host, the course frame
// and the quiz services, writes a one-page quiz package, loads it into the tree and selects the
// root, which makes the view enter the page. The two page benchmarks then send script through
// World::Time, and the script's calls on "external" are timed inside the page rather than by the
// benchmark loop. Host answers the view with fixed values, and Course does too, apart from handing
// out the store and the tree. The catalogue benchmark builds its own tree and folders and leaves
// World alone.
struct Host : ICourseViewHost
{
    BOOL OpenPlugInLink(const CString&) override { return TRUE; }
    BOOL RunExecLink(const CString&) override { return TRUE; }
    void SetStatusProgress(long, long) override {}
    CString GetUserDisplayName() override { return CString(); }
    void SendMainWindowMessage(UINT, WPARAM, LPARAM) override {}
    void OpenWorkspace(const CString&, CDocument*) override {}
    BOOL InterfaceCommand(short, const CString&) override { return FALSE; }
    int GetSettingInt(LPCTSTR, int d) override { return d; }
    CString GetSettingString(LPCTSTR, LPCTSTR d) override { return CString(d); }
};

// The two pointers are borrowed and start as null. World registers this object first and fills
// them in later, so the getters answer null until the store is open and the tree is made.
struct Course : ICourseFrame
{
    CUserDataBase* store = nullptr;
    CViewContent* content = nullptr;
    CUserDataBase* GetUserDataStore() override { return store; }
    CViewContent* GetContentView() override { return content; }
    BOOL IsExamMode() override { return FALSE; }
    bool HasCardObject() override { return false; }
    void SetRelayLock(bool, BYTE) override {}
    void ShowContentBar(BOOL) override {}
    BOOL SetPlugInProperty(const CString&, short, const CString&) override { return FALSE; }
    CString GetPlugInProperty(const CString&, short) override { return CString(); }
};

class View : public CCourseView
{
};

// Writes each question twice under one identifier: as an item in the quiz XML and as a form with
// radio buttons. Question 3 is the item "Q3", the form "Q3" and the buttons "Q3_1" to "Q3_3", and
// the benchmark's script finds the buttons by these ids.
std::string QuizPage(int items)
{
    std::string xml = "<xml id='xmlQA'><quiz><global><feedback ident='ok' class='r'>Correct!</feedback>"
                      "<feedback ident='no' class='w'>Wrong.</feedback></global>";
    // The id of this group is the argument that the benchmark's script passes to EvalQA, so the
    // two must stay the same.
    std::string forms = "<div id='G1'>";
    for (int i = 1; i <= items; ++i) {
        std::string id = "Q" + std::to_string(i);
        // The second answer is the one marked as right, and CHECK(2) names the same position,
        // counted from 1. Picking button 2 therefore meets the condition worth 1, and buttons 1
        // and 3 are left to OTHER, worth 0.
        xml += "<item ident='" + id + "' type='1' score='1'><text>Item " + id +
               "</text><answer sel='0'>a</answer><answer sel='1'>b</answer><answer sel='0'>c</answer>"
               "<resprocessing><condition score='1' continue='No'><eval>CHECK(2)</eval><ref>#ok</ref></condition>"
               "<condition score='0'><eval>OTHER</eval><ref>#no</ref></condition></resprocessing></item>";
        forms += "<form name='" + id + "'>";
        // Counts from 1 to match CHECK. The shared name makes the three buttons of a form
        // exclusive, so checking one clears the answer of the pass before.
        for (int a = 1; a <= 3; ++a)
            forms += "<input type='radio' id='" + id + "_" + std::to_string(a) + "' name='" + id + "r'>";
        forms += "</form><p id='H" + id + "'></p>";
    }
    return "<html><body><div id='VERDANTA'></div>" + xml + "</quiz></xml>" + forms + "</div></body></html>";
}

// Builds a two-level manifest in which chapters only group pages and each page points to its
// resource by identifier. Chapter 2, page 5 becomes item "i2_5", which refers to "r2_5" with the
// address "pages/p2_5.htm". Identifiers repeat from course to course; only the manifest's own one
// differs.
std::string Manifest(int course, int chapters, int pages)
{
    std::string items, resources;
    for (int c = 0; c < chapters; ++c) {
        items += "<item identifier='c" + std::to_string(c) + "' praxium:toolset='10'><title>Chapter " + std::to_string(c) + "</title>";
        for (int p = 0; p < pages; ++p) {
            std::string id = std::to_string(c) + "_" + std::to_string(p);
            items += "<item identifier='i" + id + "' identifierref='r" + id + "'><title>Page " + id + "</title></item>";
            resources += "<resource identifier='r" + id + "' xml:base='pages/' href='p" + id + ".htm'/>";
        }
        items += "</item>";
    }
    // The praxium prefix has to be declared here because the chapter items carry a praxium:toolset
    // attribute, and a namespace-aware parser rejects an undeclared prefix.
    return "<?xml version='1.0'?><manifest identifier='m" + std::to_string(course) +
           "' xmlns='http://www.imsglobal.org/xsd/imscp_v1p1' xmlns:praxium='urn:x'><organizations default='o'>"
           "<organization identifier='o'><title>Course</title>" + items + "</organization></organizations><resources>" +
           resources + "</resources></manifest>";
}

struct World
{
    Frame* frame = nullptr;
    View* view = nullptr;
    CWnd treeParent;
    CViewContent* tree = nullptr;
    CDocument doc;
    Host host;
    Course course;
    CUserDataStorage store;
    CQuizEngine engine;
    PackageFolder pkg;
    World()
    {
        HtmlUseMemoryProfile(true);
        RegisterPraxiumResources();
        SetCourseViewHost(&host);
        SetCourseFrame(&course);
        SetQuizServices(&engine);
        CQuizEngine::InstallPackageSource();
        store.OpenUserFile(CString::FromUtf8((pkg.root / "bench.dat").string()), u"pw", true);
        store.m_strLoginName = u"bench";
        course.store = &store;
        WriteFile(pkg.root / "quiz.html", QuizPage(20));
        WriteFile(pkg.root / "imsmanifest.xml",
                  "<?xml version='1.0'?><manifest identifier='q' xmlns:praxium='urn:x'><organizations default='o'>"
                  "<organization identifier='o'><item identifier='p' identifierref='r'><title>Quiz</title></item>"
                  "</organization></organizations><resources><resource identifier='r' href='quiz.html'/></resources></manifest>");
        view = MakeView<View>(frame);
        view->SetDocument(&doc);
        treeParent.CreateEx(0, nullptr, u"tree", WS_POPUP, 0, 0, 200, 300, nullptr, nullptr);
        tree = new CViewContent;
        tree->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 300), &treeParent, 1);
        tree->SetDocument(&doc);
        course.content = tree;
        tree->LoadCourse(CString::FromUtf8(pkg.root.string() + "/"), u"Bench", u"", -1);
        // The count is taken before the selection, so that an entry made during SelectItem itself
        // is also seen as an increase.
        int before = view->GetEnteredCount();
        tree->SelectItem(tree->GetRootItem());
        AfxPumpUntil([&] { return view->GetEnteredCount() > before; }, 30000);
    }
    // milliseconds the page's script measured for its body
    double Time(const QString& body)
    {
        auto* w = static_cast<QWebEngineView*>(view->GetBrowserWidget());
        QEventLoop loop;
        // Stays at -1 if no answer comes within the 60 seconds below; the scripts return -1 for a
        // failed call too, so callers need only test for a negative time.
        double ms = -1;
        // The result arrives later through the callback, so the local event loop has to run until
        // then; the callback ends it, and the timer ends it if the page never answers.
        w->page()->runJavaScript(QStringLiteral("(function(){") + body + QStringLiteral("})()"), QWebEngineScript::MainWorld,
                                 [&](const QVariant& v) {
                                     ms = v.toDouble();
                                     loop.quit();
                                 });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return ms;
    }
};

World& W()
{
    // Made on first use and never deleted, so both page benchmarks share one loaded page and one
    // store, and nothing of it is torn down at exit.
    static World* w = new World;
    return *w;
}

void BM_EvalQA20ItemsWithScoreWrite(benchmark::State& state)
{
    World& w = W();
    int n = 0;
    // Gives 1, 2, 3, 1 and so on: button 2 answers all 20 items right, buttons 1 and 3 answer them
    // all wrong.
    for (auto _ : state) {
        // a different answer each time, so that every evaluation changes the stored scores
        const int pick = 1 + (n++ % 3);
        // The buttons are checked before the clock is read, so the measured time holds the EvalQA
        // call alone.
        double ms = w.Time(QStringLiteral("for (var i = 1; i <= 20; ++i) document.getElementById('Q' + i + '_%1').checked = true;"
                                          "var t0 = performance.now(); var ok = external.EvalQA('G1');"
                                          "var ms = performance.now() - t0; return ok ? ms : -1;")
                               .arg(pick));
        if (ms < 0) state.SkipWithError("EvalQA answered false");
        // Manual time is given in seconds: 12 ms is passed as 0.012.
        state.SetIterationTime(ms / 1000.0);
    }
    // EvalQA's own answer does not show that anything was stored, so the store is asked as well,
    // under the course name that World gave to LoadCourse.
    if (!w.store.HasScores(u"Bench")) state.SkipWithError("no scores stored");
}
BENCHMARK(BM_EvalQA20ItemsWithScoreWrite)->UseManualTime()->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The same page's call that brings the stored answers back: the snapshot, the score read and the
// journal, without the write.
void BM_ScoLoadScore20Items(benchmark::State& state)
{
    // Benchmarks run in the order they are registered, so in a full run the evaluation above has
    // already stored scores in this shared World.
    World& w = W();
    for (auto _ : state) {
        double ms = w.Time(QStringLiteral("var t0 = performance.now(); var ok = external.ScoLoadScore();"
                                          "var ms = performance.now() - t0; return ok ? ms : -1;"));
        if (ms < 0) state.SkipWithError("ScoLoadScore answered false");
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_ScoLoadScore20Items)->UseManualTime()->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_FillCatalogue50CoursesOf100Items(benchmark::State& state)
{
    PackageFolder courses;
    std::vector<CString> folders;
    for (int c = 0; c < 50; ++c) {
        std::string name = "course" + std::to_string(c);
        WriteFile(courses.root / name / "imsmanifest.xml", Manifest(c, 10, 9));  // 10 chapters + 90 pages
        folders.push_back(CString::FromUtf8((courses.root / name).string() + "/"));
    }
    CWnd parent;
    parent.CreateEx(0, nullptr, u"catalogue", WS_POPUP, 0, 0, 200, 300, nullptr, nullptr);
    auto* tree = new CViewContent;
    tree->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 300), &parent, 2);
    // The tree is a visible child, but it shows only once its parent does, so the parent is shown
    // before the timed loop.
    parent.ShowWindow(SW_SHOW);
    for (auto _ : state) {
        // One pass is a complete rebuild: all 50 courses are loaded between the begin and end
        // calls, odd ones under "Electronics" and even ones under "Drives", 25 each.
        tree->BeginRebuild();
        for (int c = 0; c < 50; ++c)
            tree->LoadCourse(folders[c], CString::Formatted(u"C%d", c), c % 2 ? CString(u"Electronics") : CString(u"Drives"), -1);
        tree->EndRebuild();
    }
    // Expects 5002 entries: 100 for each of 50 courses and one for each of the two categories.
    // Since this is checked after several passes, it also shows that a rebuild replaces the old
    // entries instead of adding to them.
    if (tree->GetCount() != 50 * 100 + 2) state.SkipWithError("the tree is not full");
    state.counters["items"] = tree->GetCount();
    parent.DestroyWindow();
}
BENCHMARK(BM_FillCatalogue50CoursesOf100Items)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

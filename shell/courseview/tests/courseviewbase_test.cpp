// The course view base against a fake main frame and fake quiz engines, in the real browser.
#include "shell/courseview/courseviewbase.h"
#include "shell/courseview/courseviewhost.h"
#include "shell/courseview/quizservices.h"

#include "resources/praxium.h"
#include "web_fixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QImage>
#include <QWidget>

#include <chrono>

using namespace webtest;

namespace {

// Stands in for the main frame. The calls a test cares about are written as short strings in one
// list, so an expected sequence is compared in a single step, order included. Progress pairs have
// their own list, because page loads report them at times a test can't predict.
struct FakeHost : ICourseViewHost
{
    std::vector<CString> calls;
    std::vector<std::pair<long, long>> progress;
    std::map<CString, CString> settings;
    BOOL OpenPlugInLink(const CString& link) override
    {
        calls.push_back(u"vi " + link);
        return TRUE;
    }
    BOOL RunExecLink(const CString& link) override
    {
        calls.push_back(u"exec " + link);
        return TRUE;
    }
    void SetStatusProgress(long p, long m) override { progress.emplace_back(p, m); }
    CString GetUserDisplayName() override { return u"Ada Lovelace"; }
    void SendMainWindowMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        // The parameters are cast to the widths the format expects, and the last one stays signed,
        // so an lParam of -2 is recorded as "-2".
        calls.push_back(CString::Formatted(u"msg %u %u %ld", msg, static_cast<UINT>(w), static_cast<long>(l)));
    }
    void OpenWorkspace(const CString& name, CDocument*) override { calls.push_back(u"workspace " + name); }
    BOOL InterfaceCommand(short kind, const CString& text) override
    {
        calls.push_back(CString::Formatted(u"command %d ", kind) + text);
        // Accepts kind 1 and refuses other kinds, so a script test can see that both answers
        // travel back to the page unchanged.
        return kind == 1;
    }
    int GetSettingInt(LPCTSTR name, int def) override
    {
        auto it = settings.find(name);
        return it == settings.end() ? def : _wtoi16(it->second);
    }
    CString GetSettingString(LPCTSTR name, LPCTSTR def) override
    {
        auto it = settings.find(name);
        return it == settings.end() ? CString(def) : it->second;
    }
    // std::stoi throws on text that doesn't start with a number, so a setting read through
    // GetSettingInt must hold digits.
    static int _wtoi16(const CString& s) { return std::stoi(s.ToUtf8()); }
};

// Stands in for the quiz engines. Each entry ends in "doc" or "none", which shows whether the
// page's document object reached the engine or got lost on the way from script.
struct FakeQuiz : IQuizServices
{
    std::vector<CString> calls;
    // Set to false to make the format step fail and see that the preview after it isn't reached.
    bool formatOk = true;
    bool Evaluate(IDispatch* doc, const CString& quiz) override
    {
        calls.push_back(u"evaluate " + quiz + (HtmlIsPageDocument(doc) ? u" doc" : u" none"));
        return true;
    }
    bool FormatQA(const CString& folder) override
    {
        calls.push_back(u"format " + folder);
        return formatOk;
    }
    bool RenderPreview(const CString& quiz, IDispatch* doc) override
    {
        calls.push_back(u"preview " + quiz + (HtmlIsPageDocument(doc) ? u" doc" : u" none"));
        return true;
    }
};

// The view under test, with a counter of completed pages and an exam switch the tests can flip.
// The counter is what waiting is built on: a load is finished when it has grown.
class TestCourseView : public CCourseViewBase
{
public:
    int completes = 0;
    BOOL exam = FALSE;
    std::vector<std::pair<DWORD, HRESULT>> menus;
    BOOL IsExamMode() override { return exam; }
    void OnDocumentComplete(LPCTSTR url) override
    {
        ++completes;
        CCourseViewBase::OnDocumentComplete(url);
    }
    HRESULT OnShowContextMenu(DWORD id, LPPOINT pt, IUnknown* a, IDispatch* b) override
    {
        HRESULT hr = CCourseViewBase::OnShowContextMenu(id, pt, a, b);
        menus.emplace_back(id, hr);
        return hr;
    }
    // The caller must read completes before it starts the navigation, otherwise a page that
    // completes quickly is missed. False means that the time ran out, which several tests use with
    // a short limit to show that no page was loaded.
    bool WaitLoad(int before, DWORD ms = 20000)
    {
        return AfxPumpUntil([&] { return completes > before; }, ms);
    }
};

// Each test gets a new frame and view that already shows the title page. The fakes are members of
// the fixture, so they outlive the frame that TearDown closes.
struct CourseViewTest : ::testing::Test
{
    Frame* frame = nullptr;
    TestCourseView* view = nullptr;
    FakeHost host;
    FakeQuiz quiz;
    PackageFolder pkg;
    static void SetUpTestSuite()
    {
        // Set once for the suite, before SetUp creates the first view.
        HtmlUseMemoryProfile(true);
        ASSERT_TRUE(RegisterPraxiumResources());
    }
    void SetUp() override
    {
        SetCourseViewHost(&host);
        SetQuizServices(&quiz);
        // The title page is tied to the first initial update of the process. Without this reset
        // only the first test would get it, and the wait below would fail in the others.
        CCourseViewBase::ResetFirstInitialUpdate();
        view = MakeView<TestCourseView>(frame);
        int before = view->completes;
        view->OnInitialUpdate();  // shows the title page
        ASSERT_TRUE(view->WaitLoad(before));
    }
    void TearDown() override
    {
        // The frame goes first, while the host and quiz pointers are still set, so a view that
        // calls its host while closing finds a live object.
        CloseFrame(frame);
        SetCourseViewHost(nullptr);
        SetQuizServices(nullptr);
    }
    bool Load(const CString& url)
    {
        int before = view->completes;
        view->Navigate2(url.GetString());
        return view->WaitLoad(before);
    }
};

TEST_F(CourseViewTest, TheTitlePageComesFromTheResourcesWithItsLogo)
{
    EXPECT_EQ(view->GetLocationURL(), CString(u"res://praxium/intro.html"));
    EXPECT_EQ(Eval(view, "return document.querySelector('h1').textContent"), "\"PRAXIUM\"");
    // The image is polled on its own with up to 5 seconds. The width check below then shows that
    // it was decoded, since a broken image has a natural width of 0.
    AfxPumpUntil([&] { return Eval(view, "return document.images[0].complete") == "true"; }, 5000);
    EXPECT_EQ(Eval(view, "return document.images[0].naturalWidth"), "240");
    EXPECT_TRUE(view->IsPrintingEnabled());
    // the picture of the page, and under a real display the whole screen
    std::filesystem::path shots = std::filesystem::path(PRAXIUM_TEST_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    PumpFor(300);
    QImage shot = static_cast<QWidget*>(view->GetBrowserWidget())->grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString((shots / "courseview-intro.png").string())));
    // Compares a point near the top with one 60 pixels above the middle, both on the vertical
    // centre line. A grab that came out in one plain colour fails here.
    EXPECT_NE(shot.pixelColor(shot.width() / 2, 10), shot.pixelColor(shot.width() / 2, shot.height() / 2 - 60));
    // The picture of the whole screen is taken on request only. It needs the external "import"
    // tool, and its result isn't checked, so a machine without the tool still passes.
    if (getenv("PRAXIUM_SCREENSHOT_ROOT")) {
        PumpFor(1500);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                      QString::fromStdString((shots / "courseview-intro-xvfb.png").string())});
    }
    // only the first initial update of the process shows it
    int before = view->completes;
    view->OnInitialUpdate();
    EXPECT_FALSE(view->WaitLoad(before, 300));
}

TEST_F(CourseViewTest, ProgramLinksAreCarriedOutAndAlwaysCancelled)
{
    WriteFile(pkg.root / "page.html", "<html><body><a id='l' href=''>link</a></body></html>");
    WriteFile(pkg.root / "plain.html", "<html><body>plain</body></html>");
    pkg.Register();
    ASSERT_TRUE(Load(pkg.FileUrl("page.html")));
    // A null call marks a link that is swallowed without reaching the host.
    struct Case { const char16_t* link; const char16_t* call; };
    const Case cases[] = {
        {u"VX-VI:3", u"vi 3"},
        {u"vx-vi:Scope:2", u"vi Scope:2"},
        {u"vx-vi:5", u"vi 5"},
        {u"vx-hlp:x", nullptr},
        {u"vx-exec:#0?a b", u"exec #0?a b"},
        {u"vx-exec:{6E1C58A0-0000-4000-8000-000000000001}/bin/tool", u"exec {6E1C58A0-0000-4000-8000-000000000001}/bin/tool"},
    };
    for (const Case& c : cases) {
        // Each link is tried twice, through Navigate2 and through a click in the page, because
        // both ways must end in the same host call.
        for (bool fromPage : {false, true}) {
            host.calls.clear();
            int before = view->completes;
            // The link becomes a JavaScript literal by way of a one-element JSON array whose
            // brackets are cut off: ["vx-vi:5"] turns into "vx-vi:5", with quotes and escapes
            // already right.
            if (fromPage)
                Eval(view, QStringLiteral("var a = document.getElementById('l'); a.setAttribute('href', %1); a.click(); return 1")
                               .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf16(c.link)}).toJson(QJsonDocument::Compact).mid(1).chopped(1))));
            else
                view->Navigate2(c.link);
            // A cancelled link completes no page, so the count must stay the same for 300 ms. The
            // address check further down shows that the old page is still there.
            EXPECT_FALSE(view->WaitLoad(before, 300)) << CString(c.link);
            std::vector<CString> want;
            if (c.call) want.push_back(c.call);
            EXPECT_EQ(host.calls, want) << CString(c.link) << (fromPage ? " (page)" : " (program)");
            EXPECT_EQ(view->GetLocationURL(), pkg.FileUrl("page.html"));
        }
    }
    // The return value tells whether the scheme was recognised, in any mix of case. An unknown
    // scheme gives false.
    EXPECT_TRUE(view->HandleProgramLink(u"Vx-Hlp:anything"));
    EXPECT_FALSE(view->HandleProgramLink(u"vx-other:1"));
    // a plain link goes through
    host.calls.clear();
    ASSERT_TRUE(Load(pkg.FileUrl("plain.html")));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CourseViewTest, ScriptMethodsOfTheBase)
{
    host.settings[u"Format Files"] = u"/opt/formats";
    struct Case { const char* script; const char* want; std::vector<CString> hostCalls; std::vector<CString> quizCalls; };
    // Each row holds a script, its result as JSON text, and the exact calls expected at the two
    // fakes. Strings therefore carry their own quotes, and an empty list demands that the fake was
    // not called.
    const std::vector<Case> cases = {
        {"return external.IsPraxiumStandAlone()", "false", {}, {}},
        {"return external.UserName", "\"Ada Lovelace\"", {}, {}},
        {"external.username = 'x'; return external.UserName", "\"Ada Lovelace\"", {}, {}},
        {"external.SetToolset(-2); return 1", "1", {u"msg 68 501 -2"}, {}},
        {"external.LoadWorkspace('lab 1'); return 1", "1", {u"workspace lab 1"}, {}},
        {"return external.InterfaceCommand(1, 'RELAY 3')", "true", {u"command 1 RELAY 3"}, {}},
        {"return external.InterfaceCommand(2, 'x')", "false", {u"command 2 x"}, {}},
        {"return external.EvalLmsQA(document, 'quiz1')", "true", {}, {u"evaluate quiz1 doc"}},
        {"try { external.EvalLmsQA(document.body, 'quiz1'); } catch (e) { return e.message; }",
         "\"Encountered an improper argument.\"", {}, {}},
        {"try { external.EvalLmsQA('text', 'quiz1'); } catch (e) { return e.message; }", "\"Type mismatch\"", {}, {}},
        {"return external.CreateQA('quiz2')", "true", {}, {u"format /opt/formats", u"preview quiz2 doc"}},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        quiz.calls.clear();
        EXPECT_EQ(Eval(view, QString::fromUtf8(c.script)), c.want) << c.script;
        EXPECT_EQ(host.calls, c.hostCalls) << c.script;
        EXPECT_EQ(quiz.calls, c.quizCalls) << c.script;
    }
    // CreateQA formats first and previews second. With the format step failing, the script gets
    // false and the list ends after "format".
    quiz.formatOk = false;
    quiz.calls.clear();
    EXPECT_EQ(Eval(view, "return external.CreateQA('quiz2')"), "false");
    EXPECT_EQ(quiz.calls, std::vector<CString>{u"format /opt/formats"});
}

TEST_F(CourseViewTest, HistoryCommandsFollowTheBrowserAndStayOffInExamMode)
{
    WriteFile(pkg.root / "a.html", "<html><body>a</body></html>");
    pkg.Register();
    // Asks the view for the state of one command the way a menu does, with a new command object
    // for each question so that no earlier answer is carried over.
    auto enabled = [&](UINT id) {
        CTestCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(view, FALSE);
        return ui.m_bEnabled;
    };
    EXPECT_FALSE(enabled(ID_COURSE_BACK));
    ASSERT_TRUE(Load(pkg.FileUrl("a.html")));
    EXPECT_TRUE(view->CanGoBack());
    EXPECT_TRUE(enabled(ID_COURSE_BACK));
    EXPECT_FALSE(enabled(ID_COURSE_FORWARD));
    // There is a page to go back to at this point, so the command is off because of exam mode
    // alone.
    view->exam = TRUE;
    EXPECT_FALSE(enabled(ID_COURSE_BACK));
    view->exam = FALSE;
    int before = view->completes;
    view->SendMessage(WM_COMMAND, ID_COURSE_BACK);
    ASSERT_TRUE(view->WaitLoad(before));
    EXPECT_EQ(view->GetLocationURL(), CString(u"res://praxium/intro.html"));
    EXPECT_TRUE(enabled(ID_COURSE_FORWARD));
    EXPECT_TRUE(enabled(ID_FILE_PRINT_PAGE));

    // progress is reported while loading and ended with (0, -1)
    host.progress.clear();
    ASSERT_TRUE(Load(pkg.FileUrl("a.html")));
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.front(), (std::pair<long, long>(0, 100)));
    EXPECT_EQ(host.progress.back(), (std::pair<long, long>(0, -1)));
}

TEST_F(CourseViewTest, ShutdownPageWaitEndsOnLoadOrAfterItsTimeOut)
{
    QElapsedTimer t;
    t.start();
    // The call itself waits for the page, so the flags can be checked right after it without
    // pumping messages here.
    view->ShowShutdownPage();
    EXPECT_TRUE(view->IsClosing());
    EXPECT_TRUE(view->IsShutdownPageLoaded());
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(view->GetLocationURL(), CString(u"res://praxium/shutdown.html"));
    EXPECT_EQ(view->m_nLoadWaitMs, 5000u);

    // a page that never completes: the wait gives up after its time
    class Stuck : public TestCourseView
    {
    public:
        // Swallows the event before the base class sees it, so to the base the page never
        // finishes.
        void OnDocumentComplete(LPCTSTR) override {}
    };
    Frame* f2 = nullptr;
    auto* stuck = MakeView<Stuck>(f2);
    stuck->m_nLoadWaitMs = 700;
    t.restart();
    stuck->ShowShutdownPage();
    qint64 ms = t.elapsed();
    EXPECT_FALSE(stuck->IsShutdownPageLoaded());
    // The limits bracket the 700 ms set above: 50 ms of slack for timers below, and above a value
    // that still rules out the default wait of 5000 ms.
    EXPECT_GE(ms, 650);
    EXPECT_LT(ms, 3000);
    CloseFrame(f2);

    // an empty address shows the empty page and waits for it
    view->ShowUrl(u"");
    EXPECT_FALSE(view->GetBusy());
    EXPECT_EQ(view->GetLocationURL(), CString(u"res://praxium/empty.html"));
}

TEST_F(CourseViewTest, ThePrintTemplateFollowsTheSettingOrTheProgramFolder)
{
    std::filesystem::path dir = pkg.root / "templates";
    WriteFile(dir / "PrintENU.html",
              "<html><head><style>body{font-size:14pt}</style></head><body>"
              "<template id=\"vx-print-header\">Course print: {title}</template>"
              "<template id=\"vx-print-footer\">End of page</template>"
              "</body></html>");
    // The "%s" in the setting is replaced by the language code, so "Print%s.html" becomes
    // "PrintENU.html".
    host.settings[u"PrintTemplate"] = CString::FromUtf8((dir / "Print%s.html").string());
    EXPECT_EQ(view->GetPrintTemplatePath(), CString::FromUtf8((dir / "PrintENU.html").string()));
    host.settings.erase(u"PrintTemplate");
    CString deflt = view->GetPrintTemplatePath();
    // Only the last 14 characters are compared, the length of "/PrintENU.html", because the
    // program folder in front differs from machine to machine.
    EXPECT_EQ(deflt.Right(14), CString(u"/PrintENU.html"));

    WriteFile(pkg.root / "doc.html", "<html><head><title>Ohm's law</title></head><body><p>Resistance table</p></body></html>");
    pkg.Register();
    ASSERT_TRUE(Load(pkg.FileUrl("doc.html")));
    // Prints the current page to a PDF, waits until the view reports it done, and returns the text
    // that pdftotext writes to its standard output. The checks inside are EXPECT, since ASSERT
    // can't be used in a function that returns a value.
    auto printText = [&](DWORD command, const std::string& name) {
        std::string pdf = (pkg.root / name).string();
        view->SetPrintToFile(CString::FromUtf8(pdf));
        view->PrintPage(command);
        EXPECT_TRUE(AfxPumpUntil([&] { return view->IsPrintDone() != FALSE; }, 20000));
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
        p.waitForFinished(10000);
        return p.readAllStandardOutput().toStdString();
    };
    std::string plain = printText(OLECMDID_PRINT, "plain.pdf");
    EXPECT_NE(plain.find("Resistance table"), std::string::npos);
    EXPECT_EQ(plain.find("Course print"), std::string::npos);

    // With the setting back in place the header and footer must surround the page's text, and
    // {title} must have become the page's title, "Ohm's law".
    host.settings[u"PrintTemplate"] = CString::FromUtf8((dir / "Print%s.html").string());
    std::string templated = printText(OLECMDID_PRINTPREVIEW, "templated.pdf");
    EXPECT_NE(templated.find("Course print: Ohm's law"), std::string::npos);
    EXPECT_NE(templated.find("Resistance table"), std::string::npos);
    EXPECT_NE(templated.find("End of page"), std::string::npos);
    // the template that ships with the program
    host.settings[u"PrintTemplate"] = CString::FromUtf8(std::string(PRAXIUM_TEST_BINARY_DIR) + "/bin/Print%s.html");
    std::string shipped = printText(OLECMDID_PRINT, "shipped.pdf");
    EXPECT_NE(shipped.find("Printed from PRAXIUM"), std::string::npos);
    EXPECT_NE(shipped.find("Ohm's law"), std::string::npos);
    // the page on screen is left as it was
    EXPECT_EQ(Eval(view, "return document.querySelectorAll('[data-vx-print]').length"), "0");
}

}  // namespace

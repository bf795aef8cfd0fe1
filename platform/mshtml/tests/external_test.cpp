// Pages in the real engine: the package scheme, window.external from trusted frames only, and
// program links that untrusted frames cannot start.
#include "web_fixture.h"

#include <QWebEngineHistory>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace webtest;

namespace {

// Plays two parts: it is the object pages see as window.external, through the dispatch map below,
// and a recorder of what the browser reports. The overrides append to the vectors and counters and
// nothing here resets them, so a test clears them, or remembers their size, just before the step
// it measures.
class ScriptView : public CHtmlView
{
public:
    // Without this the view has no dispatch interface for OnGetExternal to hand out.
    ScriptView() { EnableAutomation(); }
    std::vector<CString> navigations;
    std::vector<CString> echoes;
    std::vector<CString> leavingDocs;  // snapshot text seen by OnBeforeNavigate2
    std::vector<CString> newWindows;
    int completes = 0;
    CString name = u"initial";

    // Returns a freshly allocated string, which the caller frees; the member itself stays
    // untouched.
    BSTR GetName() { return SysAllocString(name.GetString()); }
    void SetName(LPCTSTR v) { name = v; }
    // The shorts are promoted before the addition, so the sum cannot overflow: 32767 + 32767 gives
    // 65534. Too large an argument is refused earlier, when the dispatch map's VTS_I2 converts it,
    // which is why Add(70000, 1) ends as "Overflow" in the page.
    long Add(short a, short b) { return a + b; }
    // Shows that the sign survives the way through a short: -2 must come back as -2, not as 65534.
    long Widen(short v) { return v; }
    BOOL Not(BOOL v) { return !v; }
    BSTR Echo(LPCTSTR text)
    {
        echoes.push_back(text);
        return SysAllocString(text);
    }
    // The throw leaves the method, so no value is returned; the text has to arrive as the message
    // of the exception the page catches.
    BOOL Fail() { AfxThrowOleDispatchException(0, u"The quiz is not there."); }
    BOOL IsDoc(IDispatch* d) { return HtmlIsPageDocument(d); }
    // Length of the snapshot's JSON, or -1 for a null object or one without the snapshot
    // interface, so a failure cannot be taken for an empty snapshot.
    long DocSize(IDispatch* d)
    {
        void* p = nullptr;
        if (!d || FAILED(d->QueryInterface(IID_IHtmlPageSnapshot, &p))) return -1;
        // The void pointer is read as an IDispatch pointer first and cast down from there, since a
        // void pointer may only be turned back into the type it was made from. A direct cast to
        // IHtmlPageSnapshot could give a wrong address.
        auto* s = static_cast<IHtmlPageSnapshot*>(static_cast<IDispatch*>(p));
        long n = static_cast<long>(s->SnapshotJson().size());
        // Gives back the reference QueryInterface added; the length has been copied out by then.
        s->Release();
        return n;
    }

    // Pages get the view's own interface, so their calls end in the dispatch map below. TRUE adds
    // a reference, which belongs to the receiver.
    HRESULT OnGetExternal(IDispatch** e) override
    {
        *e = GetIDispatch(TRUE);
        return S_OK;
    }
    // Records the address together with the state of the page being left, then cancels program
    // links such as vx-exec: so that the page stays. Ordinary addresses go on.
    void OnBeforeNavigate2(LPCTSTR url, DWORD, LPCTSTR, CByteArray&, LPCTSTR, BOOL* cancel) override
    {
        navigations.push_back(url);
        CComPtr<IDispatch> doc;
        // Attach takes over the reference that GetHtmlDocument returns, without adding a second
        // one that nobody would release.
        doc.Attach(GetHtmlDocument());
        void* p = nullptr;
        if (doc && SUCCEEDED(doc->QueryInterface(IID_IHtmlPageSnapshot, &p))) {
            auto* s = static_cast<IHtmlPageSnapshot*>(static_cast<IDispatch*>(p));
            leavingDocs.push_back(CString::FromUtf8(s->SnapshotJson()));
            s->Release();
        } else {
            // An empty entry keeps leavingDocs in step with navigations: as long as a test clears
            // both together, entry i of one belongs to entry i of the other.
            leavingDocs.push_back(u"");
        }
        *cancel = HtmlIsProgramLink(CString(url));
    }
    void OnDocumentComplete(LPCTSTR) override { ++completes; }
    void OnNewWindow(LPCTSTR url) override { newWindows.push_back(url); }
    int wakes = 0;  // messages with nothing in them: the loop's cue for its idle pass
    // Counts on the way through and hands every message on, so the view behaves as it would
    // without the counter.
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override
    {
        if (message == WM_NULL) ++wakes;
        return CHtmlView::WindowProc(message, w, l);
    }

    // Returns false when no document completes within the time. The count from before the call is
    // what it compares with, because completes grows over the whole test. A completion still due
    // from an earlier navigation would end the wait too, so let that one finish first.
    bool Load(const CString& url, DWORD timeoutMs = 20000)
    {
        int before = completes;
        Navigate2(url.GetString());
        return AfxPumpUntil([&] { return completes > before; }, timeoutMs);
    }
    DECLARE_DISPATCH_MAP()
};

// The type lists steer how script values are converted and must match the C++ signatures, as the
// methods are called by them. With VTS_I2 VTS_I2, add(-3, '5') reaches Add as -3 and 5 and gives
// 2; names are found whatever their case.
BEGIN_DISPATCH_MAP(ScriptView, CHtmlView)
    DISP_PROPERTY_EX(ScriptView, "Name", GetName, SetName, VT_BSTR)
    DISP_FUNCTION(ScriptView, "Add", Add, VT_I4, VTS_I2 VTS_I2)
    DISP_FUNCTION(ScriptView, "Widen", Widen, VT_I4, VTS_I2)
    DISP_FUNCTION(ScriptView, "Not", Not, VT_BOOL, VTS_BOOL)
    DISP_FUNCTION(ScriptView, "Echo", Echo, VT_BSTR, VTS_BSTR)
    DISP_FUNCTION(ScriptView, "Fail", Fail, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(ScriptView, "IsDoc", IsDoc, VT_BOOL, VTS_DISPATCH)
    DISP_FUNCTION(ScriptView, "DocSize", DocSize, VT_I4, VTS_DISPATCH)
END_DISPATCH_MAP()

struct WebTest : ::testing::Test
{
    Frame* frame = nullptr;
    ScriptView* view = nullptr;
    PackageFolder pkg;
    // Runs once before the first SetUp, so the profile is chosen before a view of this suite makes
    // its browser.
    static void SetUpTestSuite() { HtmlUseMemoryProfile(true); }
    void SetUp() override
    {
        // MakeView also fills in frame, which TearDown closes.
        view = MakeView<ScriptView>(frame);
    }
    void TearDown() override
    {
        // The LMS origin is global and not part of the view; left set, it would leak into the
        // tests that follow.
        HtmlSetLmsOrigin(u"");
        CloseFrame(frame);
    }
};

TEST_F(WebTest, ExternalAnswersSynchronouslyInThePageAndInAFrameOfTheSamePackage)
{
    WriteFile(pkg.root / "Page.html",
              "<html><body><h1>page</h1><iframe src='sub/frame.html'></iframe></body></html>");
    WriteFile(pkg.root / "sub/frame.html", "<html><body>frame</body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("Page.html")));
    // Load waits for a document completion, which does not show that the subframe is ready, so its
    // state is polled. The frames.length test comes first because frames[0] would be undefined
    // while there is no frame.
    AfxPumpUntil([&] { return Eval(view, "return frames.length && frames[0].document.readyState") == "\"complete\""; },
                 10000);
    EXPECT_EQ(view->GetLocationURL(), pkg.FileUrl("Page.html"));

    struct Case { const char* script; const char* want; };
    // Eval answers in JSON, so wanted strings carry their own quotes and numbers do not. The Echo
    // row passes three layers: four backslashes in this source are two in the script, one in the
    // string passed to Echo, and two again in the JSON answer. Order matters, since the rows
    // expecting "initial" must run before the one that sets Name.
    const Case cases[] = {
        {"return external.Name", "\"initial\""},
        {"return external.nAmE", "\"initial\""},
        {"external.Name = 'set'; return external.Name", "\"set\""},
        {"return external.Add(2, 40)", "42"},
        {"return external.add(-3, '5')", "2"},
        {"return external.Widen(-2)", "-2"},
        {"return external.Not(false)", "true"},
        {"return external.Echo('Grüße \"q\" \\\\ <b>')", "\"Grüße \\\"q\\\" \\\\ <b>\""},
        {"try { external.Fail(); return 'no'; } catch (e) { return e.message; }", "\"The quiz is not there.\""},
        {"try { external.Add(70000, 1); return 'no'; } catch (e) { return e.message; }", "\"Overflow\""},
        {"try { external.Add(1); return 'no'; } catch (e) { return 'thrown'; }", "\"thrown\""},
        {"return typeof external.NoSuchMember", "\"undefined\""},
        {"return external.IsDoc(document)", "true"},
        {"return frames[0].external.Echo('from the frame')", "\"from the frame\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(view, QString::fromUtf8(c.script)), c.want) << c.script;
}

TEST_F(WebTest, PagesOfOtherOriginsGetNoExternalAndCannotStartProgramLinks)
{
    LoopbackServer web("<html><body><a id='l' href='vx-exec:#0?x'>run</a></body></html>");
    ASSERT_TRUE(view->Load(CString(reinterpret_cast<const char16_t*>(web.Url().utf16()))));
    EXPECT_EQ(Eval(view, "return typeof window.external"), "\"undefined\"");
    // The load above was recorded as well; without the clear the emptiness check below would fail.
    view->navigations.clear();
    Eval(view, "document.getElementById('l').click(); return 1");
    // Something that must not happen gives no event to wait for, so the loop simply runs long
    // enough for a navigation to show up.
    PumpFor(500);
    EXPECT_TRUE(view->navigations.empty());
    EXPECT_EQ(Eval(view, "return location.protocol"), "\"http:\"");

    // a data: frame inside a package page: no external there, and its program link does nothing
    WriteFile(pkg.root / "host.html",
              "<html><body><script>window.seen = [];"
              "addEventListener('message', function (e) { seen.push(e.data); });</script>"
              "<iframe src=\"data:text/html,<a id=l href='vx-exec:%230'>x</a><script>"
              "parent.postMessage(typeof window.external, '*'); document.getElementById('l').click();"
              "parent.postMessage('clicked', '*');</script>\"></iframe></body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("host.html")));
    // The frame posts its second message after the click, so two messages prove that the click was
    // made and threw nothing. In the frame's address the # of the link is written %23, as a bare #
    // would end the data: content there.
    AfxPumpUntil([&] { return Eval(view, "return seen.length") == "2"; }, 10000);
    EXPECT_EQ(Eval(view, "return seen"), "[\"undefined\",\"clicked\"]");
    PumpFor(300);
    EXPECT_EQ(view->navigations.size(), 1u);  // only the load of host.html itself
    // Shows that the refusal concerns the frame alone: the package page around it still has its
    // external.
    EXPECT_EQ(Eval(view, "return typeof external.Echo"), "\"function\"");
}

TEST_F(WebTest, TheLmsOriginCallsThroughThePromptChannel)
{
    LoopbackServer lms("<html><body>lms</body></html>");
    CString url(reinterpret_cast<const char16_t*>(lms.Url("/start").utf16()));
    HtmlSetLmsOrigin(url);
    // the script learns the LMS origin when the view's page is set up
    CloseFrame(frame);
    // Stores the new frame in the fixture's member, so TearDown closes this one and not the frame
    // already gone.
    view = MakeView<ScriptView>(frame);
    ASSERT_TRUE(view->Load(url));
    EXPECT_EQ(Eval(view, "return external.Echo('lms')"), "\"lms\"");
    EXPECT_EQ(Eval(view, "try { external.Fail(); } catch (e) { return e.message; }"), "\"The quiz is not there.\"");
    // the same host on another port is another origin
    LoopbackServer other("<html><body>other</body></html>");
    ASSERT_TRUE(view->Load(CString(reinterpret_cast<const char16_t*>(other.Url().utf16()))));
    EXPECT_EQ(Eval(view, "return typeof window.external"), "\"undefined\"");
}

TEST_F(WebTest, ThePackageSchemeServesNothingOutsideItsFolder)
{
    WriteFile(pkg.root / "course/Page.html", "<html><body>in</body></html>");
    WriteFile(pkg.root / "course/Data.txt", "data");
    WriteFile(pkg.root / "secret.txt", "secret");
    pkg.Register();
    // Registers a folder inside one already registered and keeps the host name it gets. The page
    // loaded next must take this inner name as its host, so the more specific root has to win over
    // the outer one.
    CString inner = HtmlRegisterPackageRoot(CString::FromUtf8((pkg.root / "course").string()));
    ASSERT_TRUE(view->Load(pkg.FileUrl("course/Page.html")));
    struct Case { const char* path; const char* want; };
    // In the rows with %2f and %5c the browser sees one odd file name and not a step upwards, so
    // refusing them is left to the code that serves the file. The first row asks for Data.txt in
    // other case and must succeed.
    const Case cases[] = {
        {"data.TXT", "\"200 data\""},
        {"..%2fsecret.txt", "\"error\""},
        {"%2e%2e/secret.txt", "\"error\""},
        {"..%5csecret.txt", "\"error\""},
        {"missing.txt", "\"error\""},
    };
    for (const Case& c : cases) {
        // One arg call fills in the path, and the inserted text is not searched again. A second
        // arg call would take the %2 of "%2f" for a place marker and spoil the path. The request
        // is synchronous, so its result can be returned straight from the script.
        QString script = QStringLiteral(
                             "var x = new XMLHttpRequest(); try { x.open('GET', '%1', false); x.send(); "
                             "return x.status + ' ' + x.responseText; } catch (e) { return 'error'; }")
                             .arg(QLatin1String(c.path));
        EXPECT_EQ(Eval(view, script), c.want) << c.path;
    }
    // the file's folder is its own origin: the outer folder's files are out of reach
    EXPECT_EQ(Eval(view, "return location.host"), "\"" + inner.ToUtf8() + "\"");
    // Undoes the registration made by hand above, which would otherwise outlive this test.
    HtmlUnregisterPackageRoot(CString::FromUtf8((pkg.root / "course").string()));
}

TEST_F(WebTest, ACallFromAnUnloadHandlerStillReachesTheProgram)
{
    WriteFile(pkg.root / "a.html", "<html><body><script>addEventListener('unload', function () {"
                                   " external.Echo('unloading'); });</script>a</body></html>");
    WriteFile(pkg.root / "b.html", "<html><body>b</body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("a.html")));
    // Loading b.html is what makes a.html run its unload handler.
    ASSERT_TRUE(view->Load(pkg.FileUrl("b.html")));
    // The call may arrive after b.html has completed, so it is waited for separately; exactly one
    // must come.
    AfxPumpUntil([&] { return !view->echoes.empty(); }, 5000);
    ASSERT_EQ(view->echoes.size(), 1u);
    EXPECT_EQ(view->echoes[0], CString(u"unloading"));
}

TEST_F(WebTest, LeavingByALinkDeliversThePageInputsBeforeTheNextPageLoads)
{
    WriteFile(pkg.root / "form.html",
              "<html><body><input id='q1' value=''><a id='next' href='next.html'>next</a>"
              "<a id='vi' href='VX-EXEC:#0?a b'>tool</a></body></html>");
    WriteFile(pkg.root / "next.html", "<html><body>next</body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("form.html")));
    // Sets the property and leaves the value attribute empty, so the text can turn up in a
    // snapshot only if that reads the live state of the input.
    Eval(view, "document.getElementById('q1').value = 'typed answer'; return 1");

    // a program link: the program sees it, the page stays
    view->navigations.clear();
    Eval(view, "document.getElementById('vi').click(); return 1");
    // Checked without pumping first: by the time Eval returns, the program must have been asked
    // about the link.
    ASSERT_EQ(view->navigations.size(), 1u);
    EXPECT_EQ(view->navigations[0], CString(u"VX-EXEC:#0?a b"));  // as written
    PumpFor(200);
    EXPECT_EQ(view->GetLocationURL(), pkg.FileUrl("form.html"));

    // Taken before the click, since a completion counted between click and reading would be missed
    // and the wait would run out.
    int before = view->completes;
    view->navigations.clear();
    view->leavingDocs.clear();
    Eval(view, "document.getElementById('next').click(); return 1");
    ASSERT_TRUE(AfxPumpUntil([&] { return view->completes > before; }, 10000));
    ASSERT_EQ(view->navigations.size(), 1u);  // asked once, by the click, not again by the engine
    EXPECT_EQ(view->navigations[0], pkg.FileUrl("next.html"));
    EXPECT_NE(view->leavingDocs[0].Find(u"typed answer"), -1);
    EXPECT_EQ(view->GetLocationURL(), pkg.FileUrl("next.html"));

    // leaving by script, and by the program's own navigation: the snapshot comes first too
    struct Case { const char* how; };
    // Each round types its own text, "script answer" or "program answer", so a snapshot left from
    // the round before cannot pass for the new one.
    for (const char* how : {"script", "program"}) {
        ASSERT_TRUE(view->Load(pkg.FileUrl("form.html")));
        Eval(view, QStringLiteral("document.getElementById('q1').value = '%1 answer'; return 1").arg(QLatin1String(how)));
        view->navigations.clear();
        view->leavingDocs.clear();
        before = view->completes;
        // The timer lets the Eval call return its answer before the page goes away; changing
        // location directly could take the page down under the call.
        if (std::string(how) == "script") Eval(view, "setTimeout(function () { location.href = 'next.html'; }, 0); return 1");
        else view->Navigate2(pkg.FileUrl("next.html").GetString());
        // the script's leave is snapshotted and issued again: slow under a sanitizer and load
        ASSERT_TRUE(AfxPumpUntil([&] { return view->completes > before; }, 30000)) << how;
        // Although the navigation is held back for the snapshot and then issued again, the program
        // must be asked once.
        ASSERT_EQ(view->navigations.size(), 1u) << how;
        EXPECT_NE(view->leavingDocs[0].Find(CString::FromUtf8(std::string(how) + " answer").GetString()), -1) << how;
        EXPECT_EQ(view->GetLocationURL(), pkg.FileUrl("next.html")) << how;
    }
}

TEST_F(WebTest, TheLastOfNavigationsAskedWhileTheSnapshotIsOnItsWayWins)
{
    WriteFile(pkg.root / "form.html", "<html><body><input id='q1' value=''></body></html>");
    WriteFile(pkg.root / "a.html", "<html><body>a</body></html>");
    WriteFile(pkg.root / "b.html", "<html><body>b</body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("form.html")));
    Eval(view, "document.getElementById('q1').value = 'left behind'; return 1");

    // the second request comes before the page has answered the first one's snapshot
    view->navigations.clear();
    view->leavingDocs.clear();
    view->Navigate2(pkg.FileUrl("a.html").GetString());
    view->Navigate2(pkg.FileUrl("b.html").GetString());
    // Waits for the address and not for a completion, as a completion of a.html would satisfy a
    // count and hide the wrong winner.
    ASSERT_TRUE(AfxPumpUntil([&] { return view->GetLocationURL() == pkg.FileUrl("b.html"); }, 10000));
    PumpFor(500);  // a late start of the first one would show here
    EXPECT_EQ(view->GetLocationURL(), pkg.FileUrl("b.html"));
    // The request for a.html was replaced before the program was asked, so it must leave no entry,
    // and the one snapshot belongs to b.html.
    ASSERT_EQ(view->navigations.size(), 1u);
    EXPECT_EQ(view->navigations[0], pkg.FileUrl("b.html"));
    ASSERT_EQ(view->leavingDocs.size(), 1u);
    EXPECT_NE(view->leavingDocs[0].Find(u"left behind"), -1);  // taken before the page went
}

TEST_F(WebTest, HistoryStateFollowsNavigationAndNewWindowsGoToTheView)
{
    WriteFile(pkg.root / "1.html", "<html><body><a id='pop' href='2.html' target='_blank'>pop</a></body></html>");
    WriteFile(pkg.root / "2.html", "<html><body>2</body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("1.html")));
    // Taken after the first load, so the comparison below sees only wakes caused by the second
    // one.
    const int wakes = view->wakes;
    ASSERT_TRUE(view->Load(pkg.FileUrl("2.html")));
    AfxPumpPendingMessages();
    // the browser's events come outside the message queue: the loop is woken behind them, so
    // its idle pass brings Back and Forward up to date
    EXPECT_GT(view->wakes, wakes);
    auto* w = static_cast<QWebEngineView*>(view->GetBrowserWidget());
    EXPECT_TRUE(w->history()->canGoBack());
    int before = view->completes;
    view->GoBack();
    ASSERT_TRUE(AfxPumpUntil([&] { return view->completes > before; }, 10000));
    EXPECT_EQ(view->GetLocationURL(), pkg.FileUrl("1.html"));
    // Going back must keep 2.html as the forward entry and not drop it as a new navigation would.
    EXPECT_TRUE(w->history()->canGoForward());

    Eval(view, "document.getElementById('pop').click(); return 1");
    // The link has target _blank, so the view is told the address through OnNewWindow while 1.html
    // stays where it is.
    ASSERT_TRUE(AfxPumpUntil([&] { return !view->newWindows.empty(); }, 10000));
    EXPECT_EQ(view->newWindows[0], pkg.FileUrl("2.html"));
}

}  // namespace

namespace {

// Records the commands that accelerator keys turn into. The low word is the command's id; for an
// accelerator the high word is 1, so a whole wParam of 66037 (65536 + 501) stands for command 501.
// TRUE reports the command as handled and ends its routing.
class KeyFrame : public Frame
{
public:
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
};

// Notes which kind of menu was asked for. S_OK says the host has dealt with it, so no menu opens
// that would hold up the test.
struct MenuView : ScriptView
{
    std::vector<DWORD> kinds;
    HRESULT OnShowContextMenu(DWORD id, LPPOINT, IUnknown*, IDispatch*) override
    {
        kinds.push_back(id);
        return S_OK;
    }
};

// The web view passes its input to an inner widget, its focus proxy, so events sent to the view
// itself would not reach the page. While there is no proxy, the view is returned.
QWidget* Proxy(CHtmlView* v)
{
    auto* w = static_cast<QWebEngineView*>(v->GetBrowserWidget());
    return w->focusProxy() ? w->focusProxy() : w;
}

// Middle of an element in viewport coordinates, which rightClick uses as widget coordinates. The
// image starts at the left edge and is 100 wide, so x is 0 + 100 / 2 = 50. An answer that is no
// JSON array gives the point (0, 0).
QPoint CenterOf(CHtmlView* v, const char* id)
{
    std::string r = Eval(v, QStringLiteral("var b = document.getElementById('%1').getBoundingClientRect();"
                                           "return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)]")
                                .arg(QLatin1String(id)));
    QJsonArray a = QJsonDocument::fromJson(QByteArray::fromStdString(r)).array();
    return QPoint(a.at(0).toInt(), a.at(1).toInt());
}

TEST_F(WebTest, ContextMenusAndKeysTakeTheRoadsOfThePlatform)
{
    // SetUp has made a plain frame and view; this test needs its own classes for both and starts
    // again.
    CloseFrame(frame);
    auto* kf = new KeyFrame;
    ASSERT_TRUE(kf->CreateEx(0, nullptr, u"keys", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr));
    ACCEL acc[] = {{FVIRTKEY, VK_F5, 501}, {FVIRTKEY | FCONTROL, 'P', 502}, {FVIRTKEY | FALT, VK_LEFT, 503}};
    kf->m_hAccelTable = CreateAcceleratorTable(acc, 3);
    auto* mv = new MenuView;
    ASSERT_TRUE(mv->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), kf, AFX_IDW_PANE_FIRST));
    kf->SetActiveView(mv);
    kf->ShowWindow(SW_SHOW);
    kf->RecalcLayout();
    // Hands the new pair to the fixture, so TearDown closes them.
    frame = kf;
    view = mv;
    WriteFile(pkg.root / "menu.html",
              "<html><body style='margin:0'><p id='bg' style='height:100px'>background</p>"
              "<img id='img' src='pic.svg' width='100' height='100'><br>"
              "<input id='box' value=''></body></html>");
    WriteFile(pkg.root / "pic.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                                    "<rect width='100' height='100' fill='red'/></svg>");
    pkg.Register();
    ASSERT_TRUE(mv->Load(pkg.FileUrl("menu.html")));

    // Sends press and release to the inner widget and waits for kinds to grow, as the page decides
    // later what was hit. It returns the newest kind, or -1 when no menu was asked for within five
    // seconds, which matches none of the expected kinds. The release names the right button but
    // has no button left down.
    auto rightClick = [&](QPoint p) {
        size_t before = mv->kinds.size();
        QWidget* target = Proxy(mv);
        QPoint g = target->mapToGlobal(p);
        QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
        AfxPumpUntil([&] { return mv->kinds.size() > before; }, 5000);
        return mv->kinds.size() > before ? static_cast<int>(mv->kinds.back()) : -1;
    };
    EXPECT_EQ(rightClick(CenterOf(mv, "bg")), static_cast<int>(CONTEXT_MENU_DEFAULT));
    EXPECT_EQ(rightClick(CenterOf(mv, "img")), static_cast<int>(CONTEXT_MENU_IMAGE));
    EXPECT_EQ(rightClick(CenterOf(mv, "box")), static_cast<int>(CONTEXT_MENU_CONTROL));
    // With the paragraph selected, the same point that gave the default menu above must now give
    // the one for selected text.
    Eval(mv, "var r = document.createRange(); r.selectNodeContents(document.getElementById('bg'));"
             "getSelection().removeAllRanges(); getSelection().addRange(r); return 1");
    EXPECT_EQ(rightClick(CenterOf(mv, "bg")), static_cast<int>(CONTEXT_MENU_TEXTSELECT));

    // typing reaches the text box; the frame's accelerator keys reach the frame
    Eval(mv, "document.getElementById('box').focus(); return 1");
    // Proxy is asked for again at each send, so no widget pointer is kept across the pumping. The
    // short pump lets the page take one key before the next comes.
    auto key = [&](int k, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, k, mods, text), up(QEvent::KeyRelease, k, mods, text);
        QCoreApplication::sendEvent(Proxy(mv), &down);
        QCoreApplication::sendEvent(Proxy(mv), &up);
        PumpFor(50);
    };
    key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    key(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    key(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    // "a", "b" and Backspace must leave "a", which shows that the editing key works in the box as
    // well as the letters.
    AfxPumpUntil([&] { return Eval(mv, "return document.getElementById('box').value") == "\"a\""; }, 3000);
    EXPECT_EQ(Eval(mv, "return document.getElementById('box').value"), "\"a\"");
    key(Qt::Key_F5, Qt::NoModifier, QString());
    // Ctrl with a letter carries a control character as its text: P is 0x50, less 0x40 makes 0x10.
    key(Qt::Key_P, Qt::ControlModifier, QStringLiteral("\x10"));
    key(Qt::Key_Left, Qt::AltModifier, QString());
    AfxPumpUntil([&] { return kf->commands.size() >= 3; }, 3000);
    // Comparing the whole list also proves that the typed letters and Backspace raised no command.
    EXPECT_EQ(kf->commands, (std::vector<UINT>{501, 502, 503}));
}

}  // namespace

namespace {

// Stands in for the table-rendering control.
class FakeTable : public CCmdTarget
{
public:
    FakeTable() { EnableAutomation(); }
    long GetReadyState() { return 4; }
    BSTR CreateHtml() { return SysAllocString(u"<table class=\"cellaris\"><tr><td>1</td></tr></table>"); }
    // The object is held by its reference count alone, so it must delete itself when the last
    // reference goes.
    void OnFinalRelease() override { delete this; }
    DECLARE_DISPATCH_MAP()
};
BEGIN_DISPATCH_MAP(FakeTable, CCmdTarget)
    DISP_FUNCTION(FakeTable, "GetReadyState", GetReadyState, VT_I4, VTS_NONE)
    DISP_FUNCTION(FakeTable, "CreateHtml", CreateHtml, VT_BSTR, VTS_NONE)
END_DISPATCH_MAP()

constexpr char16_t kTableClass[] = u"CLSID:1D036673-51F3-4649-BD0E-3B0A9D81E0FD";

TEST_F(WebTest, ObjectElementsOfRegisteredControlsReachTheirAutomationInterface)
{
    // Registered before the page loads, so that its object element finds the control. The page
    // writes the class id in lower case, here it is in upper case: the match must ignore case.
    HtmlRegisterHostControl(kTableClass, [] {
        CComPtr<IDispatch> d;
        d.Attach((new FakeTable)->GetIDispatch(FALSE));
        d->AddRef();
        return d;
    });
    WriteFile(pkg.root / "table.html",
              "<html><body><object id='t' classid='clsid:1d036673-51f3-4649-bd0e-3b0a9d81e0fd'></object>"
              "<object id='u' classid='clsid:00000000-0000-0000-0000-000000000000'></object></body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("table.html")));
    EXPECT_EQ(Eval(view, "return document.getElementById('t').object.GetReadyState()"), "4");
    EXPECT_EQ(Eval(view, "return document.getElementById('t').object.CreateHtml()"),
              "\"<table class=\\\"cellaris\\\"><tr><td>1</td></tr></table>\"");
    // The element whose class nobody registered stays in the page but gets no object.
    EXPECT_EQ(Eval(view, "return document.getElementById('u').object === undefined"), "true");

    // the snapshot names the control, and the program reaches it by that name
    std::string snap = Eval(view, "return JSON.parse(__vxSnapshot()).n.filter(function (e) { return typeof e[1] === 'string' && e[5]; })"
                                  ".map(function (e) { return e[5]; })");
    // The filter keeps entries that have a name in e[5]. Just one may remain, for element t, since
    // u has no control behind it.
    QJsonArray ids = QJsonDocument::fromJson(QByteArray::fromStdString(snap)).array();
    ASSERT_EQ(ids.size(), 1);
    CComPtr<IDispatch> control;
    // Attach takes over the reference that GetHostObject returns.
    control.Attach(view->GetHostObject(CString(reinterpret_cast<const char16_t*>(ids.at(0).toString().utf16()))));
    ASSERT_TRUE(control);
    CComVariant state;
    EXPECT_EQ(AfxDispatchInvoke(control, u"GetReadyState", DISPATCH_METHOD, {}, &state), S_OK);
    EXPECT_EQ(state.lVal, 4);
    // The registration is not tied to the fixture, so TearDown would not remove it.
    HtmlUnregisterHostControl(kTableClass);
}

}  // namespace

namespace {

TEST_F(WebTest, HtmlEditingElementsAreEditableFramesThatRunNoScripts)
{
    WriteFile(pkg.root / "edit.html",
              "<html><body><object id='ed' classid='CLSID:2D360201-FFF5-11D1-8D03-00A0C959BC0A' width='300' "
              "height='80'></object></body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("edit.html")));
    Eval(view, "document.getElementById('ed').object.DocumentHTML ="
               " '<html><body><p>Ohm<b>s</b> law</p><script>parent.ran = 1;</script></body></html>'; return 1");
    // Gives the inserted script time to run if it could; the check of window.ran would prove
    // little right after the assignment.
    PumpFor(200);
    std::string html = Eval(view, "return document.getElementById('ed').object.DocumentHTML");
    EXPECT_NE(html.find("<p>Ohm<b>s</b> law</p>"), std::string::npos) << html;
    EXPECT_EQ(Eval(view, "return window.ran === undefined"), "true");
    // The sandbox value carries the rule: allow-same-origin lets the page reach the frame's
    // document for editing, and the absence of allow-scripts keeps the document's scripts from
    // running. The frame's width of 300 comes from the object element's attribute.
    EXPECT_EQ(Eval(view, "var f = document.querySelector('#ed iframe'); return [f.getAttribute('sandbox'),"
                         " f.contentDocument.designMode, f.offsetWidth]"),
              "[\"allow-same-origin\",\"on\",300]");
}

}  // namespace

namespace {

TEST_F(WebTest, AFrameOfAnotherTrustedOriginCallsThroughItsOwnOrigin)
{
    // a frame without dialogs (sandboxed without modals) calls through the reserved path of its
    // own origin, and a large snapshot goes ahead in pieces
    PackageFolder other;
    // Joining 1300 * 1024 empty items gives one x less than that, 1331199. DocSize must exceed
    // 1331200, so the snapshot has to hold the whole text plus the JSON around it. A call that
    // throws posts a single error message in place of what was still to come.
    WriteFile(other.root / "inner.html", "<html><body><script>"
                                         "try { parent.postMessage(external.Echo('inner'), '*');"
                                         " document.body.appendChild(document.createElement('p')).textContent ="
                                         " new Array(1300 * 1024).join('x');"
                                         " parent.postMessage(external.DocSize(document) > 1300 * 1024, '*'); }"
                                         " catch (e) { parent.postMessage('error ' + e.message, '*'); }"
                                         "</script></body></html>");
    other.Register();
    WriteFile(pkg.root / "outer.html",
              "<html><body><script>window.seen = []; addEventListener('message', function (e) { seen.push(e.data); });"
              "</script><iframe sandbox='allow-scripts allow-same-origin' src='" + Q(HtmlMapUrl(other.FileUrl("inner.html"), HtmlUrlForm::Package)).toStdString() +
                  "'></iframe></body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("outer.html")));
    // After an error fewer messages than wanted may come; the wait then runs out and the
    // comparison below shows the error's text.
    AfxPumpUntil([&] { return Eval(view, "return seen.length") == "2"; }, 20000);
    EXPECT_EQ(Eval(view, "return seen"), "[\"inner\",true]");  // a snapshot past 1 MB arrives whole
    EXPECT_EQ(view->echoes, std::vector<CString>{u"inner"});
}

}  // namespace

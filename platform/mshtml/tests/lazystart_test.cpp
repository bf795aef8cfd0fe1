// The browser of a view is made after the view's window: on the event loop's next turn, or at
// once by a member that needs it; navigations asked for before then are kept, the last winning.
#include "web_fixture.h"

#include "platform/mfc/ui/nativehost.h"

#include <QWidget>

using namespace webtest;

namespace {

int g_browsersMade = 0;  // outlives the views: the browser asks for the external object when made

class StartView : public CHtmlView
{
public:
    std::vector<CString> navigations;
    std::vector<long> progress;
    std::vector<CString> completed;

    HRESULT OnGetExternal(IDispatch** e) override
    {
        ++g_browsersMade;
        *e = nullptr;
        return S_FALSE;
    }
    void OnBeforeNavigate2(LPCTSTR url, DWORD, LPCTSTR, CByteArray&, LPCTSTR, BOOL* cancel) override
    {
        navigations.push_back(url);
        *cancel = HtmlIsProgramLink(CString(url));
    }
    void OnProgressChange(long p, long) override { progress.push_back(p); }
    void OnDocumentComplete(LPCTSTR url) override { completed.push_back(url); }
};

struct LazyStartTest : ::testing::Test
{
    Frame* frame = nullptr;
    StartView* view = nullptr;
    PackageFolder pkg;
    static void SetUpTestSuite() { HtmlUseMemoryProfile(true); }
    void SetUp() override
    {
        WriteFile(pkg.root / "a.html", "<html><body>a</body></html>");
        WriteFile(pkg.root / "b.html", "<html><body>b</body></html>");
        pkg.Register();
        g_browsersMade = 0;
        view = MakeView<StartView>(frame);
    }
    void TearDown() override { CloseFrame(frame); }
};

TEST_F(LazyStartTest, TheBrowserComesOnTheLoopsNextTurnWithTheLastNavigationAskedForBefore)
{
    view->Navigate2(pkg.FileUrl("a.html").GetString());
    view->Navigate2(pkg.FileUrl("b.html").GetString());
    view->Navigate2(u"vx-hlp:topic");  // leaves nothing: handled at once, without a browser
    EXPECT_EQ(g_browsersMade, 0);
    ASSERT_EQ(view->navigations.size(), 1u);
    EXPECT_EQ(view->navigations[0], u"vx-hlp:topic");

    ASSERT_TRUE(AfxPumpUntil([&] { return !view->completed.empty(); }, 20000));
    EXPECT_EQ(g_browsersMade, 1);
    ASSERT_EQ(view->navigations.size(), 2u);
    EXPECT_EQ(view->navigations[1], pkg.FileUrl("b.html"));
    ASSERT_FALSE(view->progress.empty());
    EXPECT_EQ(view->progress.front(), 0);
    EXPECT_EQ(view->completed, std::vector<CString>{pkg.FileUrl("b.html")});
    EXPECT_EQ(view->GetLocationURL(), pkg.FileUrl("b.html"));
    EXPECT_EQ(Eval(view, "return document.body.textContent"), "\"b\"");
    EXPECT_FALSE(view->GetBusy());
}

TEST_F(LazyStartTest, AMemberThatNeedsTheBrowserMakesItAtOnceAndIssuesTheWaitingNavigation)
{
    view->Navigate2(pkg.FileUrl("a.html").GetString());
    EXPECT_TRUE(view->GetBusy());  // busy from the request on, as before
    EXPECT_EQ(g_browsersMade, 1);
    ASSERT_EQ(view->navigations.size(), 1u);
    EXPECT_EQ(view->navigations[0], pkg.FileUrl("a.html"));
    ASSERT_NE(view->GetBrowserWidget(), nullptr);
    ASSERT_TRUE(AfxPumpUntil([&] { return !view->completed.empty(); }, 20000));
    EXPECT_EQ(g_browsersMade, 1);  // made once
    EXPECT_EQ(view->completed, std::vector<CString>{pkg.FileUrl("a.html")});
}

TEST_F(LazyStartTest, TheBrowserFillsAViewResizedBeforeItWasMade)
{
    frame->MoveWindow(0, 0, 640, 480);
    frame->RecalcLayout();
    view->MoveWindow(0, 0, 500, 300);
    EXPECT_EQ(g_browsersMade, 0);
    auto* w = static_cast<QWidget*>(view->GetBrowserWidget());
    ASSERT_NE(w, nullptr);
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(w->size(), QSize(client.Width(), client.Height()));
    EXPECT_EQ(w->size(), QSize(500, 300));
    EXPECT_TRUE(w->isVisibleTo(w->parentWidget()));
    view->MoveWindow(0, 0, 420, 200);
    EXPECT_EQ(w->size(), QSize(420, 200));
}

TEST_F(LazyStartTest, TheShownWindowIsNotMadeAgainWhenTheBrowserComes)
{
    // a window made again would lose its place under the dialogs shown over it meanwhile
    QWidget* top = static_cast<QWidget*>(AfxGetHostWidget(frame->m_hWnd));
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(top->isVisible());
    WId before = top->winId();
    view->Navigate2(pkg.FileUrl("a.html").GetString());
    ASSERT_TRUE(AfxPumpUntil([&] { return !view->completed.empty(); }, 20000));
    PumpFor(100);
    EXPECT_EQ(g_browsersMade, 1);
    EXPECT_EQ(top->winId(), before);
}

TEST_F(LazyStartTest, AViewDestroyedBeforeTheLoopTurnsMakesNoBrowser)
{
    view->Navigate2(pkg.FileUrl("a.html").GetString());
    CloseFrame(frame);  // the view goes with its frame
    frame = nullptr;
    PumpFor(300);
    EXPECT_EQ(g_browsersMade, 0);
}

}  // namespace

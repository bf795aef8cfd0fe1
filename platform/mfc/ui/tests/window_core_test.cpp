// Windows, messages across threads, timers, command routing and modal loops.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dialog.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/msgbox.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Tests the window layer from creation and messages up to command routing and modal loops.
// Messages come from the test's own thread or from workers, and run on the thread that pumps,
// which here is the test's own. Handlers leave a trace, in a window's own lists or in the shared
// command log, and the tests compare it with what was sent. The routing tests share one
// application object and a fixture that builds and removes the frame, view and menus around each
// test.
constexpr UINT WM_TEST = WM_APP + 1;

// Records what arrives, with the thread it arrived on.
class Recorder : public CWnd
{
public:
    std::vector<std::pair<WPARAM, std::thread::id>> got;
    std::vector<UINT_PTR> timers;
    int paints = 0;
    LRESULT OnTest(WPARAM w, LPARAM)
    {
        got.emplace_back(w, std::this_thread::get_id());
        // Doubled so that a sender can tell the handler's answer from its own argument or a
        // default 0: 21 must come back as 42.
        return static_cast<LRESULT>(w * 2);
    }
    void OnTimer(UINT_PTR id) { timers.push_back(id); }
    void OnPaint()
    {
        PAINTSTRUCT ps;
        // BeginPaint marks the window as valid, so a following UpdateWindow has nothing left to
        // paint.
        if (::BeginPaint(m_hWnd, &ps)) ++paints;
        ::EndPaint(m_hWnd, &ps);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Recorder, CWnd)
ON_MESSAGE(WM_TEST, OnTest)
ON_WM_TIMER()
ON_WM_PAINT()
END_MESSAGE_MAP()

Recorder* MakeRecorder()
{
    // The caller takes ownership; the tests put it in a unique_ptr. A failed creation is reported
    // but the object is still returned.
    auto* r = new Recorder;
    EXPECT_TRUE(r->CreateEx(0, nullptr, u"rec", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr));
    return r;
}

TEST(WindowCore, SendReachesTheMapAndDefaultProcKeepsText)
{
    std::unique_ptr<Recorder> r(MakeRecorder());
    EXPECT_EQ(r->SendMessage(WM_TEST, 21), 42);
    r->SetWindowText(u"caption");
    CString t;
    r->GetWindowText(t);
    EXPECT_EQ(t, CString(u"caption"));
    CRect rc;
    r->GetClientRect(&rc);
    // The client area has the full size passed to CreateEx, although the style includes a caption
    // and border.
    EXPECT_EQ(rc.Width(), 200);
    EXPECT_EQ(rc.Height(), 100);
    // Saved now, because the handle cannot be read from the object once it is deleted.
    HWND h = r->m_hWnd;
    r.reset();
    EXPECT_FALSE(::IsWindow(h)) << "the object takes its window down with it";
    EXPECT_EQ(::SendMessage(h, WM_TEST, 1, 0), 0) << "a stale handle is harmless";
}

TEST(WindowCore, PostedFromWorkersArriveOnTheUiThreadInOrder)
{
    std::unique_ptr<Recorder> r(MakeRecorder());
    HWND h = r->m_hWnd;
    std::thread worker([h] {
        for (WPARAM i = 0; i < 200; ++i) ASSERT_TRUE(::PostMessage(h, WM_TEST, i, 0));
    });
    // Joining before any pumping works because a post does not wait for its receiver: all 200
    // messages are queued by now.
    worker.join();
    ASSERT_TRUE(AfxPumpUntil([&] { return r->got.size() == 200; }, 5000));
    for (WPARAM i = 0; i < 200; ++i) {
        EXPECT_EQ(r->got[i].first, i);
        EXPECT_EQ(r->got[i].second, std::this_thread::get_id());
    }
}

TEST(WindowCore, SendFromWorkerIsHandledOnUiThreadAndTimeoutIsBounded)
{
    std::unique_ptr<Recorder> r(MakeRecorder());
    HWND h = r->m_hWnd;
    std::atomic<LRESULT> sent{0};
    // Starts at -1 so that the 0 expected later must have come from the timed send.
    std::atomic<LRESULT> timedOutResult{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Blocks the worker until this thread pumps and the handler has returned its answer, 5 * 2
        // = 10.
        sent = ::SendMessage(h, WM_TEST, 5, 0);
        done = true;
    });
    // Pumping has to come before the join. The other way round, this thread would wait for a
    // worker that is waiting for it.
    ASSERT_TRUE(AfxPumpUntil([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(sent.load(), 10);
    ASSERT_EQ(r->got.size(), 1u);
    EXPECT_EQ(r->got[0].second, std::this_thread::get_id());

    // nobody pumps: the timed send gives up instead of waiting for ever
    std::thread late([&] {
        DWORD_PTR res = 0;
        timedOutResult = ::SendMessageTimeout(h, WM_TEST, 7, 0, SMTO_BLOCK, 50, &res);
    });
    // Waits without pumping, so the send has to run into its 50 ms limit.
    late.join();
    EXPECT_EQ(timedOutResult.load(), 0);
    // Gives a message left in the queue its chance to run, without which the unchanged count would
    // prove nothing.
    AfxPumpPendingMessages();
    EXPECT_EQ(r->got.size(), 1u) << "an abandoned send does not run later";
}

TEST(WindowCore, WindowsRefuseWorkerThreads)
{
    std::unique_ptr<Recorder> r(MakeRecorder());
    HWND h = r->m_hWnd;
    // Starts as TRUE, so the FALSE expected below must have been written by the worker.
    std::atomic<BOOL> shown{TRUE};
    std::thread([&] { shown = ::ShowWindow(h, SW_SHOW) || ::CreateWindowEx(0, u"Button", u"x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr); }).join();
    EXPECT_FALSE(shown.load());
    // Checked separately, as ShowWindow returns whether the window was visible before, and 0 alone
    // does not show that it was refused.
    EXPECT_FALSE(::IsWindowVisible(h));
}

TEST(WindowCore, TimersFireAndStop)
{
    std::unique_ptr<Recorder> r(MakeRecorder());
    r->SetTimer(7, 5);
    ASSERT_TRUE(AfxPumpUntil([&] { return r->timers.size() >= 3; }, 5000));
    for (UINT_PTR id : r->timers) EXPECT_EQ(id, 7u);
    r->KillTimer(7);
    size_t n = r->timers.size();
    // The condition is never true, so this pumps for the whole 40 ms, time for about eight ticks
    // of the 5 ms timer had it survived.
    AfxPumpUntil([] { return false; }, 40);
    EXPECT_EQ(r->timers.size(), n);
}

TEST(WindowCore, InvalidatedWindowIsPaintedOnUpdate)
{
    std::unique_ptr<Recorder> r(MakeRecorder());
    r->ShowWindow(SW_SHOW);
    r->UpdateWindow();
    // Showing the window may already have painted it, so the counts below are relative to this
    // one.
    int before = r->paints;
    r->Invalidate();
    r->UpdateWindow();
    EXPECT_EQ(r->paints, before + 1);
    r->UpdateWindow();
    EXPECT_EQ(r->paints, before + 1) << "nothing invalid, nothing painted";
}

TEST(WindowCore, RegisteredMessagesAreSharedByName)
{
    UINT a = ::RegisterWindowMessage(u"WM_VI_ONUPDATEUI");
    UINT b = ::RegisterWindowMessage(u"WM_VI_ONUPDATEUI");
    UINT c = ::RegisterWindowMessage(u"Other");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Registered messages have numbers from 0xC000 up, which keeps them apart from those based on
    // WM_APP.
    EXPECT_GE(a, 0xC000u);
}

// ---- top-level windows on the desktop ------------------------------------------------------------

QWidget* TopLevelTitled(const QString& title)
{
    // Takes the first match, so the titles looked up have to be unique among the windows alive at
    // the time. Null if there is none.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title) return w;
    return nullptr;
}

// An owned window with a caption stays above its owner (a tool window of it); a caption without
// a sizing border keeps the size the program gives it, one with a border can be sized.
TEST(WindowCore, OwnedWindowsStayAboveTheOwnerAndFixedFramesKeepTheirSize)
{
    CWnd owner, fixed, sizable;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"top-owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    ASSERT_TRUE(fixed.CreateEx(0, nullptr, u"top-fixed", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 10, 10, 200, 120,
                               owner.m_hWnd, nullptr));
    ASSERT_TRUE(sizable.CreateEx(0, nullptr, u"top-sizable", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 20, 20, 200, 120,
                                 owner.m_hWnd, nullptr));
    QWidget* o = TopLevelTitled(QStringLiteral("top-owner"));
    QWidget* f = TopLevelTitled(QStringLiteral("top-fixed"));
    QWidget* s = TopLevelTitled(QStringLiteral("top-sizable"));
    ASSERT_TRUE(o && f && s);
    EXPECT_EQ(o->windowType(), Qt::Window);
    EXPECT_EQ(f->windowType(), Qt::Tool);
    EXPECT_EQ(s->windowType(), Qt::Tool);
    // Equal minimum and maximum sizes are what keep the desktop from resizing the window.
    EXPECT_EQ(f->minimumSize(), QSize(200, 120));
    EXPECT_EQ(f->maximumSize(), QSize(200, 120));
    // the program may still size it; the desktop may not
    fixed.SetWindowPos(nullptr, 0, 0, 260, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(f->size(), QSize(260, 150));
    // The limits move along with a size set by the program; left at 200 x 120 they would
    // contradict the new size.
    EXPECT_EQ(f->maximumSize(), QSize(260, 150));
    EXPECT_EQ(s->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // a sizing border given later frees it
    fixed.ModifyStyle(0, WS_THICKFRAME);
    EXPECT_EQ(f->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // The owned windows go before their owner, while their own handles are still valid.
    sizable.DestroyWindow();
    fixed.DestroyWindow();
    owner.DestroyWindow();
}

// ---- command routing -----------------------------------------------------------------------

constexpr UINT ID_DOC_CMD = 40001, ID_VIEW_CMD = 40002, ID_FRAME_CMD = 40003, ID_APP_CMD = 40004,
               ID_NOBODY = 40005, ID_GREY = 40006, ID_RANGE_FIRST = 40010, ID_RANGE_LAST = 40019;

// Shared by the command handlers of all the routing classes, in order of arrival. The fixture
// clears it before each test.
std::vector<CString> g_log;

class TestApp : public CWinApp
{
public:
    void OnAppCmd() { g_log.push_back(u"app"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
ON_COMMAND(ID_APP_CMD, OnAppCmd)
END_MESSAGE_MAP()
TestApp theApp;

class Doc : public CDocument
{
public:
    void OnDocCmd() { g_log.push_back(u"doc"); }
    void OnUpdateGrey(CCmdUI* ui) { ui->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
// ID_GREY has a working command handler next to the update handler that disables it. An empty log
// after sending it therefore shows that disabling stopped the command, not that nobody handles it.
BEGIN_MESSAGE_MAP(Doc, CDocument)
ON_COMMAND(ID_DOC_CMD, OnDocCmd)
ON_COMMAND(ID_GREY, OnDocCmd)
ON_UPDATE_COMMAND_UI(ID_GREY, OnUpdateGrey)
END_MESSAGE_MAP()

class View : public CView
{
public:
    void OnViewCmd() { g_log.push_back(u"view"); }
    void OnDocCmdToo() { g_log.push_back(u"view-first"); }
    // One handler serves ids 40010 to 40019 and gets the id to tell them apart.
    void OnRange(UINT id) { g_log.push_back(CString::Formatted(u"range %u", id)); }
    // Checks 40011 only; for the rest of the range it clears the mark.
    void OnUpdateRange(CCmdUI* ui) { ui->SetCheck(ui->m_nID == ID_RANGE_FIRST + 1); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(View, CView)
ON_COMMAND(ID_VIEW_CMD, OnViewCmd)
ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnRange)
ON_UPDATE_COMMAND_UI_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnUpdateRange)
END_MESSAGE_MAP()

class Frame : public CFrameWnd
{
public:
    void OnFrameCmd() { g_log.push_back(u"frame"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Frame, CFrameWnd)
ON_COMMAND(ID_FRAME_CMD, OnFrameCmd)
END_MESSAGE_MAP()

struct RoutingFixture : ::testing::Test
{
    Frame* frame = nullptr;
    View* view = nullptr;
    // A member rather than a heap object, so it outlives the frame and view that TearDown
    // destroys.
    Doc doc;
    HMENU menu = nullptr;
    HMENU popup = nullptr;
    void SetUp() override
    {
        g_log.clear();
        menu = ::CreateMenu();
        popup = ::CreatePopupMenu();
        ::AppendMenu(popup, MF_STRING, ID_DOC_CMD, u"&Document");
        ::AppendMenu(popup, MF_STRING, ID_GREY, u"&Grey");
        ::AppendMenu(popup, MF_STRING, ID_NOBODY, u"&Nobody");
        ::AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
        ::AppendMenu(popup, MF_STRING, ID_RANGE_FIRST + 1, u"&Range");
        ::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"&File");
        // Made with new because destroying the window deletes the object; on the stack it would be
        // deleted wrongly.
        frame = new Frame;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, u"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, menu));
        view = new View;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
        // Links the document into the route: a command the view does not handle goes on to the
        // view's document.
        view->SetDocument(&doc);
        // The frame passes commands to its active view first, so without this neither view nor
        // document would see them.
        frame->SetActiveView(view);
        theApp.m_pMainWnd = frame;
    }
    void TearDown() override
    {
        // The application object outlives the test and would otherwise keep a pointer to a deleted
        // frame.
        theApp.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd)) frame->DestroyWindow();  // deletes frame and view
        // the quit that closing a main window posts is not for the next test
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
    }
};

TEST_F(RoutingFixture, CommandsReachViewDocumentFrameAndApplication)
{
    for (UINT id : {ID_VIEW_CMD, ID_DOC_CMD, ID_FRAME_CMD, ID_APP_CMD, ID_NOBODY, ID_RANGE_FIRST + 3})
        frame->SendMessage(WM_COMMAND, id, 0);
    // Six commands leave five entries, as ID_NOBODY has no handler. The last id is 40010 + 3.
    std::vector<CString> want = {u"view", u"doc", u"frame", u"app", u"range 40013"};
    EXPECT_EQ(g_log, want);
}

TEST_F(RoutingFixture, UpdateHandlersGreyAndCheckMenuItems)
{
    // Opening a pop-up is the moment its items are updated; the message alone triggers it, with no
    // menu on screen.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_FALSE(::GetMenuState(popup, ID_DOC_CMD, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(::GetMenuState(popup, ID_GREY, MF_BYCOMMAND) & MF_GRAYED) << "its update handler disabled it";
    EXPECT_TRUE(::GetMenuState(popup, ID_NOBODY, MF_BYCOMMAND) & MF_GRAYED) << "no handler at all";
    // The item is 40011, the one id that OnUpdateRange checks.
    EXPECT_TRUE(::GetMenuState(popup, ID_RANGE_FIRST + 1, MF_BYCOMMAND) & MF_CHECKED);
    // a disabled command does not run even when it arrives
    frame->SendMessage(WM_COMMAND, ID_GREY, 0);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(RoutingFixture, IdleProcessingUpdatesTheBarsItems)
{
    ::AppendMenu(menu, MF_STRING, ID_GREY, u"Grey on the bar");
    frame->ShowWindow(SW_SHOW);
    theApp.OnIdle(0);
    // Position 1 is the item just appended, after the File pop-up at 0. Items directly on the bar
    // get no pop-up message, so idle processing has to grey them.
    EXPECT_TRUE(::GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(RoutingFixture, AcceleratorSendsTheCommand)
{
    ACCEL a;
    // The key is a virtual key code and must come with Control held.
    a.fVirt = FVIRTKEY | FCONTROL;
    a.key = 'D';
    a.cmd = ID_DOC_CMD;
    frame->m_hAccelTable = ::CreateAcceleratorTable(&a, 1);
    INPUT in[3];
    in[0].ki.wVk = VK_CONTROL;
    in[1].ki.wVk = 'D';
    in[2].ki.wVk = 'D';
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    view->SetFocus();
    frame->ShowWindow(SW_SHOW);
    // Keyboard input goes to the focused window, so the view is given the focus again after the
    // frame is shown.
    view->SetFocus();
    ::SendInput(3, in, sizeof(INPUT));
    // Control is released only after the command has arrived or the wait has ended, so it counts
    // as held when D is translated.
    INPUT up;
    up.ki.wVk = VK_CONTROL;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    AfxPumpUntil([] { return !g_log.empty(); }, 2000);
    ::SendInput(1, &up, sizeof(INPUT));
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], CString(u"doc"));
}

// ---- modal loops -------------------------------------------------------------------------------

// Ends its modal loop from a message handled inside the loop, once the recorder has everything.
class EndsWhenAllArrived : public CWnd
{
public:
    Recorder* rec = nullptr;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
    {
        // Looks at the count on each timer tick, so the loop ends only after the ten posted
        // messages have been handled. The 77 becomes the result of RunModalLoop.
        if (m == WM_TIMER && rec->got.size() == 10) EndModalLoop(77);
        return CWnd::WindowProc(m, w, l);
    }
};

TEST(ModalLoop, PumpsMessagesAndEnds)
{
    std::unique_ptr<Recorder> r(MakeRecorder());
    HWND target = r->m_hWnd;
    std::thread([target] {
        // The messages are already queued when the loop starts, so only the loop itself can
        // deliver them.
        for (WPARAM i = 0; i < 10; ++i) ::PostMessage(target, WM_TEST, i, 0);
    }).join();
    EndsWhenAllArrived runner;
    // Set before the timer starts, because WindowProc reads it on a tick.
    runner.rec = r.get();
    ASSERT_TRUE(runner.CreateEx(0, nullptr, u"runner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    runner.SetTimer(1, 2);
    EXPECT_EQ(runner.RunModalLoop(0), 77);
    EXPECT_EQ(r->got.size(), 10u);
}

TEST(MessageBoxes, WorkerBoxIsAnsweredOnTheUiThread)
{
    AfxPumpPendingMessages();  // the interface is up
    std::vector<MessageBoxRequest> seen;
    // Answers in place of a real box, so nothing waits for a user. It refers to a local list and
    // is therefore removed at the end of the test.
    AfxSetMessageBoxHook([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return IDNO;
    });
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = AfxMessageBox(u"Stop?", MB_YESNO | MB_ICONQUESTION, 17);
        done = true;
    });
    // The worker waits inside AfxMessageBox for its answer, so this thread has to pump before it
    // can join.
    ASSERT_TRUE(AfxPumpUntil([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(answer.load(), IDNO);
    ASSERT_EQ(seen.size(), 1u);
    // The request notes where it came from: a worker asked, not the interface thread.
    EXPECT_TRUE(seen[0].onUiThread == false);
    EXPECT_EQ(seen[0].text, CString(u"Stop?"));
    EXPECT_EQ(seen[0].helpId, 17u);

    // exception reports become boxes
    seen.clear();
    CFileException e(CFileException::fileNotFound, 2, u"/tmp/none");
    // Goes through the same hook, this time from the test's own thread. The text must name the
    // file that was not found.
    e.ReportError();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].text.Find(u"none"), -1);
    AfxSetMessageBoxHook(nullptr);
}

}  // namespace

// The please-wait dialog on the caller's thread: the owner disabled for its life, the caption
// default, formatted lines, Escape and Cancel keeping it open, and a quit message kept.
#include "framework/animdialog.h"

#include "platform/mfc/ui/dc.h"
#include "resources/praxium/ids/framework_busy.h"
#include "ui_fixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

namespace {

// Gives each test a visible, enabled owner window, so that a disabled owner can only come from the
// dialog under test.
class AnimDialogTest : public UiTest
{
protected:
    CWnd owner;
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
        owner.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        owner.DestroyWindow();
        UiTest::TearDown();
    }
};

TEST_F(AnimDialogTest, OwnerDisabledWhileUpAndTextFormatted)
{
    {
        // The inner block ends the dialog's life, so the check after it sees what the destructor
        // did to the owner.
        CAnimDialog dlg(IDD_LOADING_CONTENT, IDR_CLIP_LOADING, &owner);
        ASSERT_TRUE(dlg.IsUp());
        EXPECT_FALSE(::IsWindowEnabled(owner.m_hWnd));
        // The caption default comes from the application object, so it is checked only where one
        // exists.
        if (CWinApp* app = AfxGetApp()) {
            CString caption;
            dlg.GetWindowText(caption);
            EXPECT_EQ(caption, app->m_pszAppName) << "the template has no caption";
        }
        dlg.SetText(u"Course %d of %d", 3, 12);
        CString line;
        dlg.GetDlgItemText(CAnimDialog::TextId, line);
        EXPECT_EQ(line, CString(u"Course 3 of 12"));
        const auto shots = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        // The picture goes to the build directory for a person to look at; the test checks only
        // that saving worked.
        EXPECT_TRUE(AfxSaveWindowImage(dlg.m_hWnd, CString::FromUtf8((shots / "busy-dialog.png").string())));

        // Escape and the Cancel button set the flag and leave the dialog open
        dlg.SendMessage(WM_COMMAND, IDCANCEL);
        EXPECT_TRUE(dlg.IsCancelled());
        EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
    }
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

TEST_F(AnimDialogTest, ATextUpdatePumpsOnceTheIntervalHasPassedAndAlwaysShowsItsText)
{
    CAnimDialog dlg(IDD_LOADING_CONTENT, IDR_CLIP_LOADING, &owner);
    ASSERT_TRUE(dlg.IsUp());
    // Waits just past the pump interval, so the next SetText is due to serve the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(CAnimDialog::kPumpIntervalMs + 10));
    // Posted, not sent: it stays in the queue until something pumps, which makes the flag below
    // proof that SetText did.
    dlg.PostMessage(WM_COMMAND, IDCANCEL);
    dlg.SetText(u"Course %d", 1);
    EXPECT_TRUE(dlg.IsCancelled()) << "the update after the interval dispatches the waiting press";
    // quick steps in a row: each shows its text, pumped or not
    for (int i = 2; i <= 50; ++i) dlg.SetText(u"Course %d", i);
    CString line;
    dlg.GetDlgItemText(CAnimDialog::TextId, line);
    EXPECT_EQ(line, CString(u"Course 50"));
}

TEST_F(AnimDialogTest, AMissingTemplateLeavesTheOwnerEnabled)
{
    {
        // No template has this number, so the dialog never comes up and must not have disabled the
        // owner.
        CAnimDialog dlg(4711, IDR_CLIP_LOADING, &owner);
        EXPECT_FALSE(dlg.IsUp());
    }
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

TEST_F(AnimDialogTest, AQuitMessageIsPostedAgain)
{
    // Pumping with a quit message waiting must return false and still leave WM_QUIT with its exit
    // code 3 for the outer message loop.
    CAnimDialog dlg(IDD_CALIBRATING, IDR_CLIP_CALIBRATING, &owner);
    ::PostQuitMessage(3);
    EXPECT_FALSE(dlg.PumpMessages());
    MSG msg;
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    // With the quit message taken out above, pumping reports true again.
    EXPECT_TRUE(dlg.PumpMessages());
}

}  // namespace

namespace {

// Accepts null, so a missing dialog fails the assertion on the window instead of crashing the
// test.
HWND BusyWindow(CAnimThreadDialog* dlg) { return dlg ? dlg->m_hWnd : nullptr; }

TEST_F(AnimDialogTest, BusyAnimationDisablesTheOwnerAndIsGoneWhenItEnds)
{
    CAnimThreadDialog* shown = nullptr;
    HWND window = nullptr;
    {
        CBusyAnimation busy(IDD_CALIBRATING, IDR_CLIP_CALIBRATING, &owner);
        ASSERT_TRUE(busy.IsRunning());
        // The dialog pointer is used only inside this block; the window handle is kept to ask
        // afterwards whether the window still exists.
        shown = busy.GetDialog();
        window = BusyWindow(shown);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(::IsWindowVisible(window));
        EXPECT_TRUE(::IsWindowEnabled(window));
        // The owner is disabled although it is not the dialog's parent, so the two facts are
        // checked separately.
        EXPECT_EQ(::GetParent(window), nullptr) << "made without a parent";
        EXPECT_FALSE(::IsWindowEnabled(owner.m_hWnd));
        if (CWinApp* app = AfxGetApp()) {
            CString caption;
            shown->GetWindowText(caption);
            EXPECT_EQ(caption, app->m_pszAppName);
        }
        EXPECT_FALSE(shown->HasCancel());
        // Escape leaves it open
        ::SendMessage(window, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(::IsWindow(window));
        EXPECT_TRUE(::IsWindowVisible(window));
    }
    // destroyed right after its work: the dialog is gone before the destructor returns
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

TEST_F(AnimDialogTest, BusyAnimationCancelIsDisabledAtTheFirstPressAndTheMainWindowIsTheOwner)
{
    // A local application object supplies both things the test needs: a known name for the caption
    // and a main window to stand in for the owner that is not passed.
    CWinApp theApp{u"Lab"};
    CWinApp* app = AfxGetApp();
    // The rest would prove nothing if AfxGetApp returned some other object.
    ASSERT_EQ(app, &theApp);
    app->m_pMainWnd = &owner;
    HWND window = nullptr;
    {
        CBusyAnimation busy(IDD_LOADING_CONTENT, IDR_CLIP_LOADING);
        ASSERT_NE(busy.GetDialog(), nullptr);
        window = busy.GetDialog()->m_hWnd;
        EXPECT_FALSE(::IsWindowEnabled(owner.m_hWnd)) << "no parent given: the main window";
        EXPECT_TRUE(busy.GetDialog()->HasCancel());
        CString caption;
        busy.GetDialog()->GetWindowText(caption);
        EXPECT_EQ(caption, CString(u"Lab")) << "a template without a caption shows the program's name";
        // Fetched before the press, because the test watches this very button turn disabled while
        // the dialog stays visible.
        HWND cancel = ::GetDlgItem(window, IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        ::SendMessage(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        EXPECT_FALSE(::IsWindowEnabled(cancel));
        EXPECT_TRUE(::IsWindowVisible(window));
    }
    // The application must not keep pointing at the fixture's window once the test is done with
    // it.
    app->m_pMainWnd = nullptr;
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

// Signal 0 delivers nothing and only asks whether the process exists. An ended child that was not
// reaped still exists, so false also proves the reaping. The test for pid > 0 matters because 0
// and negative numbers address process groups.
bool ProcessAlive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// The mark keeps turning while the caller is blocked: a helper process draws it for as long as
// the dialog is up and is ended and reaped with it; without the helper the dialog still runs.
TEST_F(AnimDialogTest, BusyAnimationRunsItsMarkHelperForItsLifeAndGoesOnWithoutIt)
{
    struct Case
    {
        const char* program;
        bool helper;
    };
#ifdef PRAXIUM_BUSYMARK
    // The second path does not exist and stands for a failed start; a build without the helper
    // runs that case alone.
    const Case cases[] = {{PRAXIUM_BUSYMARK, true}, {"/nonexistent/praxium-busymark", false}};
#else
    const Case cases[] = {{"/nonexistent/praxium-busymark", false}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The program path is static and must be set before the animation starts; it is cleared
        // after the loop so that later tests do not inherit it.
        CAnimThreadDialog::SetMarkProgram(CString::FromUtf8(c.program));
        int pid = 0;
        HWND window = nullptr;
        {
            CBusyAnimation busy(IDD_CALIBRATING, IDR_CLIP_CALIBRATING, &owner);
            ASSERT_TRUE(busy.IsRunning());
            window = busy.GetDialog()->m_hWnd;
            pid = busy.GetDialog()->GetMarkProcessId();
            // A process id of 0 means no helper runs, which is the expected state in the second
            // case.
            EXPECT_EQ(pid != 0, c.helper);
            if (c.helper) {
                // the caller blocked in its long call: the helper stays
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                EXPECT_TRUE(ProcessAlive(pid)) << "the helper ended by itself";
            }
            EXPECT_TRUE(::IsWindowVisible(window));
            EXPECT_FALSE(::IsWindowEnabled(owner.m_hWnd));
        }
        EXPECT_FALSE(::IsWindow(window));
        EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
        // Checked after the block, when the dialog's destructor has returned; the id was saved for
        // this.
        if (c.helper) EXPECT_FALSE(ProcessAlive(pid)) << "the helper outlived its dialog";
    }
    CAnimThreadDialog::SetMarkProgram(CString());
}

#ifdef PRAXIUM_BUSYMARK
// On a real X display (the child run below): while the caller's thread sleeps, the mark over the
// animation control turns with its helper and stands still without it.
TEST_F(AnimDialogTest, BusyMarkTurnsWhileTheCallerSleepsOnARealDisplay)
{
    // Runs in two roles. Without the variable the test starts its own program again under a
    // virtual X server and judges it by the exit status; with it, this is the child, which does
    // the real checks further down.
    if (!std::getenv("PRAXIUM_XVFB_CHILD")) {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is missing";
        char self[4096];
        // readlink writes no terminator, so one byte stays free for it.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = 0;
        // The filter limits the child to this one test, and timeout ends it after 120 seconds so
        // that a hang becomes a failure.
        const std::string command = "PRAXIUM_XVFB_CHILD=1 QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s \"-screen 0 1280x800x24\" '" +
                                    std::string(self) +
                                    "' --gtest_filter=AnimDialogTest.BusyMarkTurnsWhileTheCallerSleepsOnARealDisplay > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return;
    }
    // Grabbing the screen needs the real X platform, so a child started with another one fails
    // here at once.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // The run without the helper is the control: its two pictures must be equal, which shows that
    // a difference in the first run comes from the helper.
    for (bool helper : {true, false}) {
        SCOPED_TRACE(helper ? "with the helper" : "without it");
        CAnimThreadDialog::SetMarkProgram(CString::FromUtf8(helper ? PRAXIUM_BUSYMARK : "/nonexistent/praxium-busymark"));
        CBusyAnimation busy(IDD_CALIBRATING, IDR_CLIP_CALIBRATING, &owner);
        ASSERT_TRUE(busy.IsRunning());
        // The condition is never true, so this pumps for the full 700 ms.
        AfxPumpUntil([] { return false; }, 700);  // mapped and painted by the server
        CRect at;
        busy.GetDialog()->GetDlgItem(CAnimDialog::AnimationId)->GetWindowRect(&at);
        ASSERT_FALSE(at.IsRectEmpty());
        // the caller blocked: no message of this thread is served between the two pictures
        auto picture = [&] {
            // Sleeping before each grab puts about 250 ms between the pictures, time for the mark
            // to move while this thread serves nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            return QGuiApplication::primaryScreen()->grabWindow(0, at.left, at.top, at.Width(), at.Height()).toImage();
        };
        const QImage first = picture(), second = picture();
        ASSERT_FALSE(first.isNull());
        // One line covers both cases: different with the helper, identical without it.
        EXPECT_EQ(first != second, helper);
        if (helper) {
            CRect frame;
            busy.GetDialog()->GetWindowRect(&frame);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.left, frame.top, frame.Width(), frame.Height())
                .save(QString::fromStdString((dir / "busy-animation-xvfb.png").string()));
        }
    }
    CAnimThreadDialog::SetMarkProgram(CString());
}
#endif

TEST_F(AnimDialogTest, BusyAnimationWithoutItsTemplateLeavesEverythingAsItWas)
{
    {
        CBusyAnimation busy(4711, IDR_CLIP_CALIBRATING, &owner);
        EXPECT_FALSE(busy.IsRunning());
        // A null dialog is how callers can tell that no animation came up; the object itself can
        // still be destroyed normally.
        EXPECT_EQ(busy.GetDialog(), nullptr);
        EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd)) << "no animation, nothing disabled";
    }
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

}  // namespace

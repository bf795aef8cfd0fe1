// The exam bar with a clock the test turns: buttons, question counter, time left and its end.
#include "shell/navbar.h"

#include "platform/gdi/recording.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/framewndex.h"
#include "platform/resources/chain.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Counts the bar's calls so that a test can compare them with the clicks it made. ConfirmFinish
// also gives back the answer set by the test, so a refusal can be played without a dialog.
class FakeNavigator : public CNavigator
{
public:
    int started = 0, back = 0, next = 0, asked = 0, finished = 0;
    bool answer = true;
    void OnExamStarted() override { ++started; }
    void GoBack() override { ++back; }
    void GoNext() override { ++next; }
    bool ConfirmFinish() override
    {
        ++asked;
        return answer;
    }
    void FinishExam() override { ++finished; }
};

class NavBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxInstallStringLoader();
        AfxPumpPendingMessages();
        Make();
    }
    // The windows go while nav and now still exist, because the bar was given the address of the
    // one and a lambda that reads the other.
    void TearDown() override { Drop(); }

    // A new frame with a new bar docked at its bottom, the navigator fresh too.
    void Make()
    {
        Drop();
        // Reset after the old bar is gone, so calls made during its destruction are not counted
        // for the new one. The object keeps its address; only its counters and answer start again.
        nav = FakeNavigator{};
        frame = std::make_unique<Host>();
        bar = std::make_unique<CNavBar>();
        // Win32 takes a system colour as a class brush when its index plus one is passed in place
        // of a handle.
        LPCTSTR cls = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
        ASSERT_TRUE(frame->CreateEx(0, cls, u"Exam", WS_OVERLAPPEDWINDOW, 0, 0, 800, 200, nullptr, nullptr));
        ASSERT_TRUE(bar->Create(frame.get(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | CBRS_ALIGN_BOTTOM, 0xE802));
        bar->SetNavigator(&nav);
        // The lambda reads now at each call, so a "+" step in a script reaches the bar without
        // telling it anything.
        bar->SetClock([this] { return now; });
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->DockPane(bar.get(), AFX_IDW_DOCKBAR_BOTTOM);
        frame->ShowWindow(SW_SHOWNORMAL);
        AfxPumpPendingMessages();
    }
    void Drop()
    {
        // The windows are destroyed while their C++ objects still live, and the messages left over
        // are pumped before the objects are freed. The first call from Make finds no frame and
        // passes straight through.
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        AfxPumpPendingMessages();
        bar.reset();
        frame.reset();
    }

    // The user's actions: N, B, F click a button (only when it is enabled), +n turns the clock
    // by n seconds, T is one tick of the bar's timer.
    void Run(const std::string& script)
    {
        for (size_t i = 0; i < script.size(); ++i) {
            char c = script[i];
            if (c == '+') {
                // Finds the first character after the digits. In "N+89T+1T" the first plus is at 1
                // and end is 4, so "89" is added and i becomes 3, which the loop's own step moves
                // on to the T. With no character left after the number, end is npos, substr stops
                // at the end of the string and the loop finishes.
                size_t end = script.find_first_not_of("0123456789", i + 1);
                now += std::stoll(script.substr(i + 1, end - i - 1));
                i = (end == std::string::npos ? script.size() : end) - 1;
            } else if (c == 'T') {
                // Sent rather than posted, so the tick has been handled when the next step of the
                // script runs.
                bar->SendMessage(WM_TIMER, kNavTimerId);
            } else {
                // Any letter other than N, B, T or the plus sign ends up at Finish.
                CButton& b = c == 'N' ? bar->m_wndNext : c == 'B' ? bar->m_wndBack : bar->m_wndFinish;
                // A real user cannot click a disabled button, but a sent WM_COMMAND would still
                // arrive, so the state is checked here. The second B of "NNBB" is dropped in this
                // way.
                if (b.IsWindowEnabled())
                    bar->SendMessage(WM_COMMAND, MAKEWPARAM(b.GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(b.m_hWnd));
            }
        }
    }

    // A frame that deletes itself is not wanted here: the test owns it.
    class Host : public CFrameWndEx
    {
        // The unique_ptr frees the frame, so deleting it here as well would free it twice.
        void PostNcDestroy() override {}
    };
    std::unique_ptr<Host> frame;
    std::unique_ptr<CNavBar> bar;
    FakeNavigator nav;
    // In seconds, like the time limits. Make does not set it back, so later cases start at a later
    // time and their expected texts depend only on what passed since the exam began.
    int64_t now = 1'700'000'000;
};

}  // namespace

TEST_F(NavBar, ButtonsCounterTimeAndItsEnd)
{
    struct Case
    {
        const char* what;
        int questions, limit;
        bool confirm;
        std::string script;
        // expected afterwards
        int current;
        bool back, next, finish, running;
        const char* question;
        const char* time;
        int asked, finished;
    };
    // Limits are seconds: 3700 is 1 hour, 1 minute and 40 seconds, and 101 seconds later 3599 are
    // left, shown as 59:59. In "N+89T+1T" the first tick finds one second left and the exam goes
    // on; the second finds none and ends it, with no question asked.
    const Case cases[] = {
        {"one question: Next is off after the first Next", 1, 90, true, "N", 1, false, false, true, true,
         "Question 1/1", "Time: 01:30", 0, 0},
        {"an hour and more shows hours", 4, 3700, true, "N", 1, false, true, true, true, "Question 1/4",
         "Time: 01:01:40", 0, 0},
        {"under an hour shows minutes and seconds", 4, 3599, true, "N", 1, false, true, true, true, "Question 1/4",
         "Time: 59:59", 0, 0},
        {"the clock runs down", 4, 3700, true, "N+101", 1, false, true, true, true, "Question 1/4", "Time: 59:59", 0, 0},
        {"time running out ends the exam without asking", 4, 90, true, "N+89T+1T", 1, false, false, false, false, "",
         "", 0, 1},
        {"Back is never on at question 1", 3, 90, true, "NNBB", 1, false, true, true, true, "Question 1/3",
         "Time: 01:30", 0, 0},
        {"the last question turns Next off", 2, 90, true, "NN", 2, true, false, true, true, "Question 2/2",
         "Time: 01:30", 0, 0},
        {"declining the question keeps the exam running", 2, 90, false, "NF", 1, false, true, true, true,
         "Question 1/2", "Time: 01:30", 1, 0},
        {"Finish asks and ends", 2, 90, true, "NF", 1, false, false, false, false, "", "", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an unstarted bar and zeroed counters, since the checks below compare
        // totals.
        Make();
        nav.answer = c.confirm;
        bar->SetQuestionCount(c.questions);
        bar->SetTimeLimit(c.limit);
        // Before the first Next there is no exam to go back in or to finish, so Next is the one
        // button that is on.
        EXPECT_FALSE(bar->m_wndBack.IsWindowEnabled());
        EXPECT_FALSE(bar->m_wndFinish.IsWindowEnabled());
        EXPECT_TRUE(bar->m_wndNext.IsWindowEnabled());
        Run(c.script);
        EXPECT_EQ(bar->GetCurrentQuestion(), c.current);
        EXPECT_EQ(bool(bar->m_wndBack.IsWindowEnabled()), c.back);
        EXPECT_EQ(bool(bar->m_wndNext.IsWindowEnabled()), c.next);
        EXPECT_EQ(bool(bar->m_wndFinish.IsWindowEnabled()), c.finish);
        EXPECT_EQ(bar->IsRunning(), c.running);
        // The running cases without a T also expect the new time, so the text must follow the
        // clock itself and not the last tick.
        EXPECT_EQ(bar->GetQuestionText(), CString(c.question));
        EXPECT_EQ(bar->GetRemainingTimeText(), CString(c.time));
        EXPECT_EQ(nav.asked, c.asked);
        EXPECT_EQ(nav.finished, c.finished);
        EXPECT_EQ(nav.started, 1);
        // The first Next counts as a step too: "NNBB" gives two steps forward and one back, which
        // is question 1.
        EXPECT_EQ(nav.next - nav.back, c.current) << "the frame followed every step";
    }
}

TEST_F(NavBar, PaintsCounterAndRightAlignedTimeWhileRunning)
{
    EXPECT_EQ(bar->CalcFixedLayout(TRUE, TRUE), CSize(32767, 40));
    CRect r;
    bar->m_wndFinish.GetWindowRect(&r);
    bar->ScreenToClient(&r);
    // The button is 24 high with 8 above and below it, which fills the bar's height of 40.
    EXPECT_EQ(r, CRect(230, 8, 330, 32));
    CString text;
    bar->m_wndNext.GetWindowText(text);
    EXPECT_EQ(text, CString(u"Next >"));

    CGdiRecordLog idle;
    HDC hdc = CreateRecordingDC(800, 40, &idle);
    bar->Draw(CDC::FromHandle(hdc));
    EXPECT_EQ(idle.Count("DrawText"), 0u) << "only the buttons before the first Next";

    bar->SetQuestionCount(5);
    bar->SetTimeLimit(3700);
    Run("NN+101");
    CGdiRecordLog log;
    GdiSetRecorder(hdc, &log);
    bar->Draw(CDC::FromHandle(hdc));
    // The recorder is taken off before the DC is deleted, so log holds the calls of this one Draw.
    GdiSetRecorder(hdc, nullptr);
    ::DeleteDC(hdc);
    auto texts = log.Find("DrawText");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(CString(texts[0].text.c_str()), CString(u"Question 2/5"));
    // The recorded arguments are left, top, right, bottom and then the format flags.
    EXPECT_EQ(texts[0].args[0], 450);
    EXPECT_EQ(texts[0].args[2], 600);
    EXPECT_EQ(CString(texts[1].text.c_str()), CString(u"Time: 59:59"));
    CRect client;
    bar->GetClientRect(&client);
    // Compared with the measured client width, because the frame's 800 includes its borders.
    EXPECT_EQ(texts[1].args[2], client.Width()) << "right edge of the bar";
    EXPECT_LT(texts[1].args[0], client.Width() - 40);
    EXPECT_EQ(texts[1].args[1], 10);
    EXPECT_EQ(texts[1].args[3], 40);
    EXPECT_TRUE(texts[1].args[4] & DT_RIGHT);

    // The draws above went to a recording DC, so the real window must be repainted before its
    // picture is saved.
    bar->Invalidate();
    AfxPumpPendingMessages();
    auto dir = std::filesystem::path(PRAXIUM_TEST_BINARY_DIR) / "screenshots" / "frame";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8((dir / "exam-bar-running.png").string())));
}

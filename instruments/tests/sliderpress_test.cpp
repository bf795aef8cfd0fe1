// Dragging a slider's thumb with the mouse.
#include "instruments/hotprogress.h"
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "platform/mfc/ui/app.h"

#include "instruments/tests/mouseinput.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <functional>

namespace {

// Steps taken one per timer tick while the drag loop runs; the loop pumps the timer.
std::deque<std::function<void()>> g_steps;
// Runs the next step on a timer tick. Ticks go on after the last step until Drag kills the timer,
// hence the return on an empty queue.
void CALLBACK_Step(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_steps.empty()) return;
    // The step is taken out of the queue before it runs, so a tick that arrives while it is
    // running gets the following step and not the same one again.
    auto f = std::move(g_steps.front());
    g_steps.pop_front();
    f();
}


struct Tracking : public CVIWindow
{
    int starts = 0, changes = 0, ends = 0;
};

// Gives each test a shown window and a way to drag in it. The test itself makes the slider, stores
// it in m_slider and adds it to the window before calling Drag, which reads the slider's state
// while it waits.
class SliderPressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeSkinManager();
        m_window = new Tracking;
        ASSERT_TRUE(m_window->CreateInstrumentWindow(nullptr));
        m_window->SetWindowPos(nullptr, 40, 40, 200, 300, SWP_NOZORDER);
        m_window->ShowWindow(SW_SHOWNORMAL);
        // The pending messages are worked off so that the window is up before mouse input is aimed
        // at it.
        AfxPumpPendingMessages();
    }
    void TearDown() override
    {
        // The button is released first, in case a test ended in the middle of a drag.
        Mouse(MOUSEEVENTF_LEFTUP);
        // Steps left over hold references to locals of the finished test and must not run in the
        // next one.
        g_steps.clear();
        if (::IsWindow(m_window->m_hWnd)) m_window->DestroyWindow();
        AfxPumpPendingMessages();
    }
    POINT Screen(int x, int y)
    {
        POINT p{x, y};
        m_window->ClientToScreen(&p);
        return p;
    }
    // Presses at (x, y) and runs the steps inside the drag.
    void Drag(int x, int y, std::deque<std::function<void()>> steps)
    {
        // The pointer is put in place and the move processed before the press, so the press lands
        // at (x, y).
        Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, Screen(x, y));
        AfxPumpPendingMessages();
        g_steps = std::move(steps);
        ::SetTimer(m_window->m_hWnd, 1, 20, CALLBACK_Step);
        Mouse(MOUSEEVENTF_LEFTDOWN);
        // The queue is already empty while the last step is still running, so the slider's state
        // is checked too. The steps have to end with a button release, or the slider stays in the
        // drag; 3000 ms limits the wait.
        AfxPumpUntil([&] { return g_steps.empty() && m_slider->GetState() != CHotSlider::kDragging; }, 3000);
        ::KillTimer(m_window->m_hWnd, 1);
        AfxPumpPendingMessages();
    }

    Tracking* m_window = nullptr;
    CHotSlider* m_slider = nullptr;
};

TEST_F(SliderPressTest, AVerticalSliderMovesUpWithTheMouseAndStopsAtItsMaximum)
{
    m_slider = new CHotSlider;
    m_slider->m_rect = CRect(20, 20, 80, 220);
    m_slider->m_progress.horizontal = 0;
    m_slider->m_id = 900;
    m_slider->m_slider.position = 30;
    m_slider->m_defaultPosition = 30;
    m_window->AddHotspot(m_slider);
    m_window->UpdateWindow();
    AfxPumpPendingMessages();

    int during = -1;
    // Position 30 puts the thumb about 55 pixels above the lower end of the 184-pixel trough, near
    // this point.
    const POINT start{50, 150};
    Drag(start.x, start.y,
         {[&] { EXPECT_EQ(m_slider->GetState(), CHotSlider::kDragging); },
          [&] { Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, Screen(start.x, start.y - 46)); },
          [&] { during = m_slider->GetPos(); },
          [&] { Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, Screen(start.x, start.y - 400)); },
          [&] { Mouse(MOUSEEVENTF_LEFTUP); }});
    // 46 pixels of the trough's 184 are a quarter of the range
    EXPECT_FLOAT_EQ(m_slider->GetTrough().h, 184.0f);
    // The drag counts from the press, not from where the pointer stands in the trough: 46 / 184 of
    // a range of 100 is 25, added to the starting 30.
    EXPECT_EQ(during, 55);
    // 400 pixels would add over 200 to the position, so the result is held at 100.
    EXPECT_EQ(m_slider->GetPos(), 100);
    EXPECT_EQ(m_slider->GetState(), CHotSlider::kDone);
    EXPECT_EQ(::GetCapture(), nullptr);

    // Reset goes back to m_defaultPosition and tells whether anything changed, so the second call
    // returns false. It also puts the thumb back under the start point for the next drag.
    EXPECT_TRUE(m_slider->Reset());
    EXPECT_EQ(m_slider->GetPos(), 30);
    EXPECT_FALSE(m_slider->Reset());

    // downwards past the trough: held at the minimum
    Drag(start.x, start.y, {[&] { Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, Screen(start.x, start.y + 300)); },
                            [&] { Mouse(MOUSEEVENTF_LEFTUP); }});
    EXPECT_EQ(m_slider->GetPos(), 0);
}

// The range spans 2^32 - 1, more than an int holds, so a position worked out in int arithmetic
// would overflow here.
TEST_F(SliderPressTest, ASliderAsWideAsAnIntStopsAtItsEnds)
{
    m_slider = new CHotSlider;
    m_slider->m_rect = CRect(20, 20, 180, 80);
    m_slider->m_progress.horizontal = 1;
    m_slider->m_id = 902;
    m_slider->m_slider.minimum = INT_MIN;
    m_slider->m_slider.maximum = INT_MAX;
    m_slider->m_slider.position = 0;
    m_window->AddHotspot(m_slider);
    m_window->UpdateWindow();
    AfxPumpPendingMessages();
    const int thumb = 20 + 80;  // the middle of the range lies in the middle of the trough
    Drag(thumb, 50, {[&] { Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, Screen(thumb + 150, 50)); },
                     [&] { Mouse(MOUSEEVENTF_LEFTUP); }});
    EXPECT_EQ(m_slider->GetPos(), INT_MAX);
    // The thumb now stands at the right end, so the press is at x = 175, still inside the
    // rectangle. Moving to -50 covers 225 pixels, more than the slider's whole width of 160,
    // enough to get from one end to the other.
    Drag(thumb + 75, 50, {[&] { Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, Screen(thumb - 150, 50)); },
                          [&] { Mouse(MOUSEEVENTF_LEFTUP); }});
    EXPECT_EQ(m_slider->GetPos(), INT_MIN);
}

// With a trough of no width there is no ratio between pixels and positions. The drag must still
// start and end normally but leave the position at 10.
TEST_F(SliderPressTest, ASliderWithoutTroughMovesNothing)
{
    m_slider = new CHotSlider;
    m_slider->m_rect = CRect(20, 20, 36, 220);  // narrower than its margins
    m_slider->m_progress.horizontal = 1;
    m_slider->m_id = 901;
    m_slider->m_slider.position = 10;
    m_window->AddHotspot(m_slider);
    m_window->UpdateWindow();
    AfxPumpPendingMessages();
    Drag(28, 100, {[&] { Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, Screen(120, 100)); }, [&] { Mouse(MOUSEEVENTF_LEFTUP); }});
    EXPECT_LE(m_slider->GetTrough().w, 0.0f);
    EXPECT_EQ(m_slider->GetPos(), 10);
    EXPECT_EQ(m_slider->GetState(), CHotSlider::kDone);
}

}  // namespace

// Pressing the buttons of a face with the mouse: what reaches the instrument, and when.
#include "instruments/hotbutton.h"
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "platform/mfc/ui/app.h"

#include "instruments/tests/mouseinput.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sends mouse input to buttons in a shown window and checks which command ids arrive, and when.
// PressWindow collects the ids in order. A press loop keeps control until the press ends, so what
// a test wants done in the middle goes into g_duringPress, and a timer tick, pumped by that loop,
// runs it once. Press arms the action, starts the timer, pushes the mouse button and waits for the
// end. The action is one global, so presses cannot overlap.
class PressWindow : public CVIWindow
{
public:
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM w, LPARAM) override
    {
        // The low word is the control's id; the high word is left out.
        commands.push_back(LOWORD(w));
        return TRUE;
    }
};

// What the timer does while a press loop runs; the loop pumps the timer's messages.
std::function<void()> g_duringPress;
void CALLBACK_Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_duringPress) {
        // Moved out and cleared before the call, so a tick that comes while f runs does not start
        // it again. The explicit null is needed because a moved-from function has no defined
        // content.
        auto f = std::move(g_duringPress);
        g_duringPress = nullptr;
        f();
    }
}


class PressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeSkinManager();
        m_window = new PressWindow;
        ASSERT_TRUE(m_window->CreateInstrumentWindow(nullptr));
        m_window->SetWindowPos(nullptr, 50, 50, 300, 200, SWP_NOZORDER);
        m_window->ShowWindow(SW_SHOWNORMAL);
        AfxPumpPendingMessages();
    }
    void TearDown() override
    {
        // Lets go of a button that a failed test may have left down, so the next test does not
        // start with it held.
        Mouse(MOUSEEVENTF_LEFTUP);
        if (::IsWindow(m_window->m_hWnd)) m_window->DestroyWindow();
        AfxPumpPendingMessages();
        g_duringPress = nullptr;
    }

    template <class T>
    T* Add(T* control, int x, int y)
    {
        control->SetOrigin(x, y);
        // Every control gets 400, the number the tests expect back in commands.
        control->m_id = 400;
        m_window->AddHotspot(control);
        return control;
    }
    POINT Screen(int x, int y)
    {
        POINT p{x, y};
        m_window->ClientToScreen(&p);
        return p;
    }
    // Presses at (x, y); then runs during() inside the press and pumps until the press is over.
    void Press(int x, int y, const CHotButton* button, std::function<void()> during)
    {
        const POINT at = Screen(x, y);
        // The move is handled before the button goes down, so the press starts with the cursor in
        // place.
        Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at);
        AfxPumpPendingMessages();
        // Armed before the press, since the code after it may not run again until the press loop
        // ends.
        g_duringPress = std::move(during);
        ::SetTimer(m_window->m_hWnd, 1, 20, CALLBACK_Tick);
        Mouse(MOUSEEVENTF_LEFTDOWN);
        // IsPressed is also false before the press has begun, so the wait asks for the action to
        // have been taken as well.
        AfxPumpUntil([&] { return !g_duringPress && !button->IsPressed(); }, 3000);
        ::KillTimer(m_window->m_hWnd, 1);
        AfxPumpPendingMessages();
    }

    PressWindow* m_window = nullptr;
};

TEST_F(PressTest, AShortClickOnARepeatingButtonSendsOneCommand)
{
    CHotButton* b = Add(new CHotButton, 10, 10);
    ASSERT_EQ(b->m_button.autoRepeat, 1);
    Press(20, 20, b, [] { Mouse(MOUSEEVENTF_LEFTUP); });
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{400}));
    EXPECT_FALSE(b->IsPressed());
}

TEST_F(PressTest, AButtonWithoutRepeatSendsOnReleaseOverIt)
{
    CHotButton* b = Add(new CHotButton, 10, 10);
    b->m_button.autoRepeat = 0;
    bool pressedInside = false;
    Press(20, 20, b, [&] {
        // No command may have arrived while the button is still held.
        pressedInside = b->IsPressed() && m_window->commands.empty();
        Mouse(MOUSEEVENTF_LEFTUP);
    });
    EXPECT_TRUE(pressedInside);
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{400}));

    m_window->commands.clear();
    Press(20, 20, b, [&] {
        Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, Screen(200, 150));  // off the button, still held
    });
    // Press came back with the mouse button still down; letting go off the control must not send
    // anything either.
    Mouse(MOUSEEVENTF_LEFTUP);
    AfxPumpPendingMessages();
    EXPECT_TRUE(m_window->commands.empty());
}

TEST_F(PressTest, TheLowerHalfOfAnUpDownButtonPostsTheNextId)
{
    CHotUpDownButton* ud = Add(new CHotUpDownButton, 100, 10);
    ud->m_button.autoRepeat = 0;
    // The control's top is at 10: y 32 is 22 below it and gives 400 + 1, while y 14 is 4 below it
    // and gives 400.
    Press(108, 32, ud, [] { Mouse(MOUSEEVENTF_LEFTUP); });
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{401}));
    m_window->commands.clear();
    Press(108, 14, ud, [] { Mouse(MOUSEEVENTF_LEFTUP); });
    EXPECT_EQ(m_window->commands, (std::vector<UINT>{400}));
}

TEST_F(PressTest, TrackPressEndsWhenTheCursorLeaves)
{
    // not on the face, so the view's own routing leaves it alone; it is asked to track directly
    CHotButton button;
    button.SetOrigin(10, 10);
    CHotButton* b = &button;
    const POINT at = Screen(20, 20);
    Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    // Set up beforehand because TrackPress returns only when the press is over.
    g_duringPress = [&] { Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, Screen(200, 150)); };
    ::SetTimer(m_window->m_hWnd, 1, 20, CALLBACK_Tick);
    CDC* dc = nullptr;
    EXPECT_FALSE(b->TrackPress(dc, m_window));
    ::KillTimer(m_window->m_hWnd, 1);
    // back over it and released: still false, the press ended when the cursor left
    Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at);
    Mouse(MOUSEEVENTF_LEFTUP);
    AfxPumpPendingMessages();
    EXPECT_EQ(::GetCapture(), nullptr);

    // The cursor is still over the button from the last move, so this press needs none.
    Mouse(MOUSEEVENTF_LEFTDOWN);
    g_duringPress = [] { Mouse(MOUSEEVENTF_LEFTUP); };
    ::SetTimer(m_window->m_hWnd, 1, 20, CALLBACK_Tick);
    EXPECT_TRUE(b->TrackPress(dc, m_window));
    ::KillTimer(m_window->m_hWnd, 1);
}

}  // namespace

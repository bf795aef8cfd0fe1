/*
 * Drives the undo history pop-up with simulated keys and mouse input while its modal loop runs.
 * Track blocks until the user chooses or cancels, so Run hands the steps of a test one by one to a
 * Driver window, whose messages the pop-up's own loop dispatches; a step can thus send input or
 * inspect the open pop-up. Track's result is the number of actions chosen, or 0 after a cancel.
 * The tests compare it with the scroll position, status text, placement and the mouse messages
 * seen by the windows.
 */
#include "framework/undohistorypopup.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dc.h"
#include "resources/praxium/ids/framework_editing.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// runs a step of the test from inside the pop-up's modal loop
class Driver : public CWnd
{
public:
    std::function<void()> step;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP && step) {
            // Moved out before it is called, because the running step stores its successor in the
            // same member and would otherwise overwrite the function being executed.
            auto s = std::move(step);
            s();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Counts the left button messages that reach it, so a click that should only close the pop-up can
// be shown not to have come through.
class Other : public CWnd
{
public:
    int presses = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) ++presses;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class RecordingPopup : public CUndoHistoryPopup
{
public:
    std::vector<std::pair<UINT, LPARAM>> mouse;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Noted before the normal handling, which may close the pop-up.
        if (message == WM_LBUTTONUP || message == WM_LBUTTONDOWN) mouse.emplace_back(message, lParam);
        return CUndoHistoryPopup::WindowProc(message, wParam, lParam);
    }
};

// Press and release go in one batch, so no key stays down for the next step.
void Key(WORD vk)
{
    INPUT in[2]{};
    in[0].ki.wVk = vk;
    in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, in, sizeof(INPUT));
}

// With 0 for buttons this is a plain move. Otherwise the move and the button change are one event,
// so the button acts at the given point.
void Mouse(CPoint screen, DWORD buttons)
{
    INPUT i{};
    i.type = INPUT_MOUSE;
    i.mi.dx = screen.x;
    i.mi.dy = screen.y;
    i.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    ::SendInput(1, &i, sizeof i);
}

CStringArray Names(int n)
{
    CStringArray a;
    for (int i = 1; i <= n; ++i) {
        CString name;
        name.Format(u"Typing step %d", i);
        a.Add(name);
    }
    return a;
}

std::string ShotPath(const char* name)
{
    const auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

class UndoPopupTest : public UiTest
{
protected:
    CWnd owner;
    Driver driver;
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, u"editor", WS_POPUP | WS_VISIBLE, 30, 30, 500, 400, nullptr, nullptr));
        ASSERT_TRUE(driver.CreateEx(0, nullptr, u"driver", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        AfxPumpPendingMessages();
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp: the windows go first, while the fixture's message box
        // hook is still in place.
        driver.DestroyWindow();
        owner.DestroyWindow();
        UiTest::TearDown();
    }
    // Track with the steps run from inside its loop, each once the previous one's input is handled
    int Run(CUndoHistoryPopup& popup, int names, std::vector<std::function<void()>> steps, CPoint at = CPoint(60, 80))
    {
        popup.SetItems(Names(names));
        // The function holds a shared pointer to itself so that each step can start the next one.
        // That cycle would keep it alive for good, so the function is emptied once Track has
        // returned.
        auto next = std::make_shared<std::function<void(size_t)>>();
        *next = [&, next, steps](size_t i) {
            if (i >= steps.size()) return;
            driver.step = [&, next, steps, i] {
                steps[i]();
                (*next)(i + 1);
            };
            // The first message is posted before Track is called and waits in the queue for the
            // modal loop. Each later one is posted after its predecessor's step has returned, so
            // steps never overlap.
            driver.PostMessage(WM_APP);
        };
        (*next)(0);
        const int result = popup.Track(at, &owner, IDS_UNDO_ONE_ACTION);
        // If the pop-up closed before all steps had run, a message may still be queued; without a
        // step the driver treats it like any other.
        driver.step = nullptr;
        *next = nullptr;
        return result;
    }
    // Counts rows from the top of the visible list, not from the first item. With rows 16 pixels
    // high, row 3 gives y = 3 * 16 + 8 = 56, which is then converted because Mouse takes screen
    // coordinates.
    static CPoint RowCentre(CUndoHistoryPopup& popup, int row)
    {
        CUndoHistoryList& list = popup.GetList();
        CPoint p(20, row * list.GetRowHeight() + list.GetRowHeight() / 2);
        list.ClientToScreen(&p);
        return p;
    }
};

}  // namespace

TEST_F(UndoPopupTest, OneNameWithEnterOrEscape)
{
    {
        CUndoHistoryPopup popup;
        EXPECT_EQ(Run(popup, 1, {[] { Key(VK_RETURN); }}), 1);
    }
    {
        CUndoHistoryPopup popup;
        EXPECT_EQ(Run(popup, 1, {[] { Key(VK_ESCAPE); }}), 0);
    }
}

TEST_F(UndoPopupTest, TheMouseChoosesTheStepsDownToItsRow)
{
    CUndoHistoryPopup popup;
    CString first, fourth;
    bool shot = false;
    const int n = Run(popup, 10,
                      {[&] {
                           // Read before the mouse moves, so this is the text for the choice the
                           // pop-up opens with.
                           first = popup.GetStatusText();
                           Mouse(RowCentre(popup, 3), 0);
                       },
                       [&] {
                           // The move was sent by the previous step and has been handled by now.
                           fourth = popup.GetStatusText();
                           shot = AfxSaveWindowImage(popup.m_hWnd, CString::FromUtf8(ShotPath("undo_popup_four_of_ten.png")));
                           Mouse(RowCentre(popup, 3), MOUSEEVENTF_LEFTDOWN);
                           Mouse(RowCentre(popup, 3), MOUSEEVENTF_LEFTUP);
                       }});
    // Row 3 is the fourth from the top, and choosing it takes in the three above it.
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(shot);
    EXPECT_EQ(first, u"Undo 1 Action");
    EXPECT_EQ(fourth, u"Undo 4 Actions");
}

TEST_F(UndoPopupTest, KeysScrollAndSelectTheLastVisibleRow)
{
    struct Case
    {
        WORD key;
        int top, selected, result;
    };
    // Six of the ten rows fit. Down scrolls by one, so rows 1 to 6 show and the last of them, 6,
    // is selected, which makes 7 actions. End and Page Down go as far as top row 4 with row 9
    // selected, giving 10. Up has nowhere to scroll, so the first row stays selected and the
    // result is 1.
    for (Case c : {Case{VK_DOWN, 1, 6, 7}, Case{VK_END, 4, 9, 10}, Case{VK_NEXT, 4, 9, 10}, Case{VK_UP, 0, 0, 1}}) {
        SCOPED_TRACE(c.key);
        CUndoHistoryPopup popup;
        int top = -1, selected = -1;
        EXPECT_EQ(Run(popup, 10,
                      {[&] { Key(c.key); },
                       [&] {
                           top = popup.GetList().GetTopIndex();
                           selected = popup.GetList().GetSelectedIndex();
                           Key(VK_RETURN);
                       }}),
                  c.result);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(selected, c.selected);
    }
    // six names or fewer: the keys leave the choice to the mouse
    CUndoHistoryPopup few;
    // Down changes nothing here, so Enter returns the single action selected at the start; had the
    // key selected the last row, the result would be 6.
    EXPECT_EQ(Run(few, 6, {[] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }}), 1);
}

TEST_F(UndoPopupTest, NearTheWorkAreasRightEdgeItMovesLeft)
{
    RECT work;
    ASSERT_TRUE(::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    CUndoHistoryPopup popup;
    CRect placed;
    Run(popup, 3, {[&] {
                       popup.GetWindowRect(&placed);
                       Key(VK_ESCAPE);
                   }},
        CPoint(work.right - 10, 100));
    EXPECT_EQ(placed.right, work.right);
    EXPECT_EQ(placed.top, 100);
    // Only 10 pixels were free to the right of the requested point, so a wider pop-up really had
    // to move.
    EXPECT_GT(placed.Width(), 10);
}

TEST_F(UndoPopupTest, AClickOnAnotherWindowClosesItUnseenThere)
{
    Other other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"other", WS_POPUP | WS_VISIBLE, 300, 300, 150, 80, nullptr, nullptr));
    AfxPumpPendingMessages();
    // Inside the other window, which covers 300 to 450 across and 300 to 380 down.
    CPoint inside(350, 330);
    RecordingPopup popup;
    EXPECT_EQ(Run(popup, 10,
                  {[&] {
                      Mouse(inside, MOUSEEVENTF_LEFTDOWN);
                      Mouse(inside, MOUSEEVENTF_LEFTUP);
                  }}),
              0);
    // Delivers whatever is still queued, so a click that had leaked to the other window would be
    // counted before the check.
    AfxPumpPendingMessages();
    EXPECT_EQ(other.presses, 0);
    ASSERT_FALSE(popup.mouse.empty());
    EXPECT_EQ(popup.mouse.front().first, static_cast<UINT>(WM_LBUTTONDOWN));

    // a non-client release on the other window arrives as a client release in the popup's coordinates
    RecordingPopup second;
    CRect at;
    Run(second, 10,
        {[&] {
             second.GetWindowRect(&at);
             // Non-client mouse messages carry screen coordinates, so the pop-up has to subtract
             // its own position to make a client message of this one.
             other.PostMessage(0x00A2 /* non-client left release */, HTCAPTION, MAKELPARAM(340, 320));
         },
         [] { Key(VK_ESCAPE); }});
    ASSERT_EQ(second.mouse.size(), 1u);
    EXPECT_EQ(second.mouse[0].first, static_cast<UINT>(WM_LBUTTONUP));
    // With the pop-up at 60, 80, where Run asks for it, the release arrives at 280, 240.
    EXPECT_EQ(GET_X_LPARAM(second.mouse[0].second), 340 - at.left);
    EXPECT_EQ(GET_Y_LPARAM(second.mouse[0].second), 320 - at.top);
    EXPECT_EQ(other.presses, 0);
    other.DestroyWindow();
}

TEST_F(UndoPopupTest, LosingTheFocusCancels)
{
    CUndoHistoryPopup popup;
    // Down first raises the choice to seven actions, so the 0 shows that losing the focus discards
    // a choice already made.
    EXPECT_EQ(Run(popup, 10, {[&] { Key(VK_DOWN); }, [&] { owner.SetFocus(); }}), 0);
}

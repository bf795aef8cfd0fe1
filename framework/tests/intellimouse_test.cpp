/*
 * Checks middle-button autoscrolling by attaching a CIntelliMouse to a test window that counts the
 * scroll messages it receives. The fixture moves the pointer, sends the matching mouse messages
 * and fires the scroll timer by hand, so no test depends on elapsed time. The tests then compare
 * direction, speed, capture and scroll position, along with the input that still reached the
 * window. The last test checks the cursors and the origin mark's picture without a scrolled
 * window.
 */
#include "framework/intellimouse.h"
#include "framework/propertygrid.h"
#include "resources/praxium.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/icons.h"
#include "platform/mfc/ui/dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Stands in for a scrollable view. It records the presses and keys that get past the autoscroller,
// counts line scrolls in four directions and moves its own scroll position.
class ScrollWnd : public CWnd
{
public:
    std::vector<std::string> seen;
    int right = 0, left = 0, down = 0, up = 0;
    CPoint click{-1, -1};
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_HSCROLL:
        case WM_VSCROLL: {
            const int bar = message == WM_HSCROLL ? SB_HORZ : SB_VERT;
            // SB_LINEDOWN and SB_LINERIGHT have the same value, so one test serves both bars. Any
            // other code counts as a step back.
            const int step = LOWORD(wParam) == SB_LINEDOWN ? 1 : -1;
            (message == WM_HSCROLL ? (step > 0 ? right : left) : (step > 0 ? down : up))++;
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            GetScrollInfo(bar, &si);
            // The last reachable position is nMax - nPage + 1, for example 99 - 10 + 1 = 90. The
            // unsigned page is cast so that the subtraction stays signed.
            SetScrollPos(bar, std::clamp(si.nPos + step, 0, si.nMax - static_cast<int>(si.nPage) + 1));
            return 0;
        }
        case WM_MBUTTONDOWN: seen.push_back("middle"); return 0;
        case WM_KEYDOWN: seen.push_back("key"); return 0;
        case WM_LBUTTONDOWN:
            seen.push_back("left");
            click = CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        default: return CWnd::WindowProc(message, wParam, lParam);
        }
    }
    void Range(int bar, int max, int page, int pos)
    {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = max;
        si.nPage = static_cast<UINT>(page);
        si.nPos = pos;
        SetScrollInfo(bar, &si, TRUE);
    }
    int Pos(int bar) { return GetScrollPos(bar); }
};

class AutoScrollTest : public ::testing::Test
{
protected:
    // Declared before mouse so that it is destroyed after it.
    ScrollWnd wnd;
    CIntelliMouse mouse;
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxPumpPendingMessages();
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"scrolled", WS_POPUP | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 100, 100, 300, 300,
                                 nullptr, nullptr));
        ASSERT_TRUE(mouse.AttachWindow(&wnd, WM_MBUTTONDOWN, 0));
    }
    void TearDown() override
    {
        // The hook has to come off while the window still exists.
        mouse.Unhook();
        if (wnd.m_hWnd) wnd.DestroyWindow();
    }
    // the pointer to a screen point, and the window told so
    void MoveTo(int x, int y)
    {
        ::SetCursorPos(x, y);
        CPoint c(x, y);
        // Mouse messages carry client coordinates, while the tests think in screen points.
        wnd.ScreenToClient(&c);
        wnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
    }
    void PressMiddleAt(int x, int y)
    {
        ::SetCursorPos(x, y);
        CPoint c(x, y);
        wnd.ScreenToClient(&c);
        wnd.SendMessage(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(c.x, c.y));
    }
    void Tick() { wnd.SendMessage(WM_TIMER, CIntelliMouse::ScrollTimerId); }
};

}  // namespace

TEST_F(AutoScrollTest, AWindowThatCannotScrollGetsThePress)
{
    wnd.Range(SB_HORZ, 0, 0, 0);
    // Positions 0 to 9 with a page of 10 leave 9 - 10 + 1 = 0 as the last position, so there is
    // nothing to scroll on this axis either.
    wnd.Range(SB_VERT, 9, 10, 0);  // all of it in one page
    PressMiddleAt(200, 200);
    EXPECT_FALSE(mouse.IsActive());
    EXPECT_EQ(wnd.seen, (std::vector<std::string>{"middle"}));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(AutoScrollTest, SpeedsGrowWithTheDistanceFromTheMarkAndStopAtTheEnd)
{
    wnd.Range(SB_HORZ, 99, 10, 50);
    wnd.Range(SB_VERT, 99, 10, 50);
    PressMiddleAt(250, 250);
    ASSERT_TRUE(mouse.IsActive());
    EXPECT_TRUE(wnd.seen.empty()) << "the press that starts it is consumed";
    EXPECT_EQ(mouse.GetDirection(), CIntelliMouse::NeutralHV);
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    const CSize s = mouse.GetMark().GetSize();
    CRect mark;
    mouse.GetMark().GetWindowRect(&mark);
    // The mark is centred on the press. Right and bottom are written as left and top plus the full
    // size, which also holds for odd sizes.
    EXPECT_EQ(mark, CRect(250 - s.cx / 2, 250 - s.cy / 2, 250 - s.cx / 2 + s.cx, 250 - s.cy / 2 + s.cy));
    EXPECT_TRUE(mouse.GetMark().IsWindowVisible());
    const auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(AfxSaveWindowImage(mouse.GetMark().m_hWnd, CString::FromUtf8((dir / "autoscroll_origin_mark.png").string())));
    // A result of 1 says the cursor has been set, which keeps default handling from replacing it.
    EXPECT_EQ(wnd.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);

    // Distance counts from the edge of the mark and not from its centre. Horizontally 25 pixels
    // make one column a tick: 50 gives 2, 49 gives 1, and -24 gives 0 where rounding down would
    // give -1.
    MoveTo(mark.right + 50, 250);
    EXPECT_EQ(mouse.GetDirection(), CIntelliMouse::Right);
    EXPECT_EQ(::GetCursor(), mouse.GetCursor(CIntelliMouse::Right));
    Tick();
    EXPECT_EQ(wnd.right, 2) << "two columns a tick";
    MoveTo(mark.right + 49, 250);
    EXPECT_EQ(mouse.GetHorzSpeed(), 1) << "truncated towards zero";
    MoveTo(mark.left - 24, 250);
    EXPECT_EQ(mouse.GetHorzSpeed(), 0);

    wnd.right = 0;
    // Vertically 10 pixels make one line a tick, so 20 gives 2 and -35 gives -3.
    MoveTo(250, mark.bottom + 20);
    EXPECT_EQ(mouse.GetDirection(), CIntelliMouse::Down);
    Tick();
    EXPECT_EQ(wnd.down, 2) << "two lines a tick";
    EXPECT_EQ(wnd.right, 0);
    MoveTo(250, mark.top - 35);
    EXPECT_EQ(mouse.GetVertSpeed(), -3);

    MoveTo(252, 249);  // inside the mark
    EXPECT_EQ(mouse.GetDirection(), CIntelliMouse::NeutralHV);
    wnd.down = wnd.up = 0;
    Tick();
    EXPECT_EQ(wnd.down + wnd.up + wnd.left + wnd.right, 0);

    // one line short of the end: the tick reaches it, and the next one no longer scrolls
    wnd.SetScrollPos(SB_VERT, 89);
    MoveTo(250, mark.bottom + 20);
    Tick();
    EXPECT_EQ(wnd.Pos(SB_VERT), 90);
    EXPECT_EQ(mouse.GetVertSpeed(), 0);
    EXPECT_FALSE(mouse.GetAxes() & CIntelliMouse::Down);
    wnd.down = 0;
    Tick();
    EXPECT_EQ(wnd.down, 0);
    EXPECT_TRUE(mouse.IsActive());
}

TEST_F(AutoScrollTest, AKeyEndsItUnseenAndALeftClickEndsItAsAClick)
{
    wnd.Range(SB_HORZ, 99, 10, 50);
    wnd.Range(SB_VERT, 0, 0, 0);
    PressMiddleAt(250, 250);
    ASSERT_TRUE(mouse.IsActive());
    EXPECT_EQ(mouse.GetDirection(), CIntelliMouse::NeutralH) << "horizontal only";
    // With no vertical scrolling the neutral zone spans the whole screen height, so moving
    // straight up or down never leaves it.
    EXPECT_EQ(mouse.GetZone(CIntelliMouse::NeutralH).Height(), ::GetSystemMetrics(SM_CYSCREEN));
    // The result 1 marks the key as handled. It ends the mode, which also releases the capture and
    // hides the mark.
    EXPECT_EQ(wnd.SendMessage(WM_KEYDOWN, 'A', 1), 1);
    EXPECT_FALSE(mouse.IsActive());
    EXPECT_TRUE(wnd.seen.empty()) << "the key does not reach the window";
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_FALSE(mouse.GetMark().IsWindowVisible());

    PressMiddleAt(250, 250);
    ASSERT_TRUE(mouse.IsActive());
    ::SetCursorPos(180, 190);
    // The window's corner is at (100, 100), so client point (80, 90) is the screen point set
    // above. Unlike the key, this click is passed on after it ends the mode.
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(80, 90));
    EXPECT_FALSE(mouse.IsActive());
    EXPECT_EQ(wnd.seen, (std::vector<std::string>{"left"}));
    CPoint expected(180, 190);
    wnd.ScreenToClient(&expected);
    EXPECT_EQ(wnd.click, expected);
}

TEST(AutoScrollPictures, EveryDirectionHasItsCursorAndTheMarkItsPicture)
{
    ASSERT_TRUE(RegisterPraxiumResources());
    AfxPumpPendingMessages();
    std::vector<HCURSOR> seen;
    // The codes are combinations of direction bits. The values left out between 1 and 15 (7, 11,
    // 13 and 14) are those with three bits set.
    for (int code : {1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 15}) {
        HCURSOR c = ::LoadCursor(nullptr, MAKEINTRESOURCE_UI(CIntelliMouse::CursorId(code)));
        EXPECT_NE(c, nullptr) << code;
        // A handle seen before would mean that two directions share a cursor.
        EXPECT_EQ(std::find(seen.begin(), seen.end(), c), seen.end()) << code;
        seen.push_back(c);
    }
    EXPECT_NE(::LoadCursor(nullptr, MAKEINTRESOURCE_UI(CPropertyGrid::SplitterCursorId)), nullptr);
    COriginMark mark;
    mark.LoadBitmap(COriginMark::BitmapId);
    EXPECT_EQ(mark.GetSize(), CSize(32, 32));
    EXPECT_TRUE(mark.HasPicture());
}

// Helpers that work on windows.
#include "framework/windowhelpers.h"

#include "framework/tests/ui_fixture.h"

namespace {

class WindowHelpers : public UiTest
{
};

TEST_F(WindowHelpers, ScrollByCodeMovesWithinTheRange)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"scroll", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, 0, 200, 100,
                             nullptr, nullptr));
    wnd.SetScrollRange(SB_VERT, 10, 100, FALSE);
    struct Case {
        UINT code;
        int thumb;
        int start;
        int want;
    } cases[] = {
        {SB_LINEDOWN, 0, 50, 52},     {SB_LINEUP, 0, 50, 48},       {SB_PAGEDOWN, 0, 50, 60},
        {SB_PAGEUP, 0, 15, 10},       {SB_LINEDOWN, 0, 100, 100},   {SB_THUMBPOSITION, 77, 50, 77},
        {SB_THUMBPOSITION, 500, 50, 100}, {SB_TOP, 0, 50, 10},      {SB_BOTTOM, 0, 50, 100},
        {SB_ENDSCROLL, 0, 50, 50},
    };
    for (const Case& c : cases) {
        wnd.SetScrollPos(SB_VERT, c.start, FALSE);
        EXPECT_EQ(ScrollByCode(&wnd, SB_VERT, c.code, c.thumb, 2, 10), c.want) << c.code;
        EXPECT_EQ(wnd.GetScrollPos(SB_VERT), c.want) << c.code;
    }
    // tracking answers the current position and leaves the bar alone
    wnd.SetScrollPos(SB_VERT, 40, FALSE);
    EXPECT_EQ(ScrollByCode(&wnd, SB_VERT, SB_THUMBTRACK, 90, 2, 10), 40);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 40);

    // the other bar has its own range; an inverted range ends at its minimum
    wnd.SetScrollRange(SB_HORZ, 5, 0, FALSE);
    EXPECT_EQ(ScrollByCode(&wnd, SB_HORZ, SB_BOTTOM, 0, 1, 1), 5);
    wnd.DestroyWindow();
}

}  // namespace

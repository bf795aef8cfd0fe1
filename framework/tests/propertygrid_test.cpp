/*
 * Exercises the property grid in a real child window that is exactly four rows high. A test fills
 * the grid with items and groups, sends it key, mouse and scroll messages, and then compares rows,
 * selection, scroll position and the notifications, which the derived grid stores as short strings
 * in order. Messages are mostly sent synchronously, so results can be checked on the next line.
 * The splitter drag is different: it runs in a loop of its own and has to be fed through the
 * message queue while it lasts.
 */
#include "framework/propertygrid.h"

#include "drawing_fixture.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A row that remembers the last click on its value and can accept or refuse it, so a test can see
// which notification the grid derives from the answer.
class TestItem : public CGridItemBase
{
public:
    explicit TestItem(LPCTSTR text, bool takesValueClicks = false) : CGridItemBase(text), takes(takesValueClicks) {}
    void Draw(CDC* dc, const CRect& row, const CRect& name, const CRect& value) override
    {
        // The highlight covers the name column alone, which is why the text colour is set back
        // before the value is drawn.
        dc->FillSolidRect(&name, IsSelected() ? ::GetSysColor(COLOR_HIGHLIGHT) : ::GetSysColor(COLOR_WINDOW));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(::GetSysColor(IsSelected() ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        CRect text = name;
        text.left += 3;
        dc->DrawText(GetText(), &text, DT_SINGLELINE | DT_VCENTER);
        text = value;
        text.left += 3;
        dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
        dc->DrawText(CString(u"snippet"), &text, DT_SINGLELINE | DT_VCENTER);
    }
    // The result decides what the grid reports: true leads to OnValueClicked, false to
    // OnItemClicked, as ClicksReachTheItemOrTheGrid shows.
    bool OnValueClick(const CRect& value, int x) override
    {
        valueX = x;
        valueRect = value;
        return takes;
    }
    bool takes;
    // Stays -1 until a value click arrives.
    int valueX = -1;
    CRect valueRect;
};

// Records notifications and offers two hooks, one run by a WM_APP message and one after painting,
// with which a test can act while the grid is inside its drag loop.
class TestGrid : public CPropertyGrid
{
public:
    bool fixedSplitter = false;
    std::vector<std::string> events;
    std::function<void(WPARAM)> onStep;
    std::function<void()> onPaint;

    void OnDraw(CDC* dc) override
    {
        // The base class paints first, so the hook sees a splitter position that has already been
        // drawn.
        CPropertyGrid::OnDraw(dc);
        if (onPaint) onPaint();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP) {
            // wParam carries the step number that the test posted.
            if (onStep) onStep(wParam);
            return 0;
        }
        return CPropertyGrid::WindowProc(message, wParam, lParam);
    }

protected:
    void OnSelChanged(CGridItemBase* item, bool changed) override
    {
        // A click on the row that is already selected is told apart by the suffix: "sel y" first,
        // "sel y again" after that.
        events.push_back("sel " + Name(item) + (changed ? "" : " again"));
    }
    void OnValueClicked(CGridItemBase* item) override { events.push_back("value " + Name(item)); }
    void OnItemClicked(CGridItemBase* item) override { events.push_back("item " + Name(item)); }
    // Reporting no hit turns a press on the splitter into an ordinary click on the row.
    bool HitTestSplitter(int x, int y) override { return !fixedSplitter && CPropertyGrid::HitTestSplitter(x, y); }

private:
    static std::string Name(CGridItemBase* item)
    {
        if (!item) return "-";
        const std::u16string& t = item->GetText().str();
        // Each UTF-16 unit is narrowed to one char, so item names in these tests have to be ASCII.
        return std::string(t.begin(), t.end());
    }
};

class PropertyGridTest : public ::testing::Test
{
protected:
    CWnd parent;
    TestGrid* grid = nullptr;

    void SetUp() override
    {
        // Clears messages left in the queue before the new windows exist.
        AfxPumpPendingMessages();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"grid", WS_POPUP, 40, 40, 300, 300, nullptr, nullptr));
        grid = new TestGrid;
        // This height is provisional. The row height is asked from the created grid, and the
        // window is then resized to four rows.
        ASSERT_TRUE(grid->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 240, 100), &parent, 1));
        // exactly four rows a page
        grid->MoveWindow(0, 0, 240, 4 * grid->GetRowHeight());
        parent.ShowWindow(SW_SHOW);
        AfxPumpPendingMessages();
        // The scroll positions expected in the tests are worked out for a page of four rows, so a
        // different page stops the test here.
        ASSERT_EQ(grid->GetRowsPerPage(), 4);
    }
    void TearDown() override
    {
        // Runs even when an assertion in SetUp failed, hence the check of the handle; deleting a
        // null grid is harmless. Destroying the parent takes the child window along, so the grid
        // object is deleted after its window.
        if (parent.m_hWnd) parent.DestroyWindow();
        delete grid;
    }
    // names "G:x" are group rows
    void Fill(std::initializer_list<const char16_t*> names)
    {
        for (const char16_t* n : names) {
            // Group rows start collapsed and own the items after them up to the next group row, so
            // the order of the names defines the membership. The prefix is cut off the text.
            if (n[0] == u'G' && n[1] == u':') grid->AddItem(new CGridItemTab(n + 2));
            else grid->AddItem(new TestItem(n));
        }
    }
    std::string Selected() const
    {
        CGridItemBase* s = grid->GetSelectedItem();
        if (!s) return "-";
        return std::string(s->GetText().str().begin(), s->GetText().str().end());
    }
    void Key(UINT vk) { grid->SendMessage(WM_KEYDOWN, vk, 1); }
    // Coordinates are relative to the grid's client area, so row n starts at n times the row
    // height when the grid is not scrolled.
    void Click(int x, int y) { grid->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    // A visible scroll bar takes its width from the client area, so comparing widths shows whether
    // the bar is there.
    int ClientWidth() const
    {
        CRect r;
        grid->GetClientRect(&r);
        return r.Width();
    }
};

}  // namespace

TEST_F(PropertyGridTest, RowsCountCollapsedGroupsAsOneAndTheScrollBarGoesWhenTheyFit)
{
    // With no second group, x and y belong to g as well, so a single row remains.
    Fill({u"G:g", u"a", u"b", u"c", u"x", u"y"});
    // the members of a collapsed group are items, not rows
    EXPECT_EQ(grid->GetItemCount(), 6);
    EXPECT_EQ(grid->GetRowCount(), 1);
    EXPECT_EQ(grid->NextRow(0), -1);
    grid->RemoveAllItems(true);
    Fill({u"G:g", u"a", u"b", u"c", u"G:h", u"x", u"y"});
    // The rows are now g, h, x and y, which are items 0, 4, 5 and 6.
    grid->ExpandGroup(4, true);
    EXPECT_EQ(grid->GetRowCount(), 4);
    EXPECT_EQ(grid->ItemOfRow(1), 4);
    EXPECT_EQ(grid->ItemOfRow(3), 6);
    EXPECT_EQ(grid->ItemOfRow(4), -1);
    EXPECT_EQ(grid->RowOfItem(2), -1) << "a hidden member has no row";
    // PrevRow takes and returns item indexes: from item 4 it passes over the hidden items 1 to 3.
    EXPECT_EQ(grid->PrevRow(4), 0);
    EXPECT_EQ(grid->GroupOf(3), 0);
    EXPECT_EQ(grid->NextGroup(0), 4);
    // Four rows just fill the page, so this is the width without a scroll bar.
    const int wide = ClientWidth();

    // items inserted and deleted keep the rows
    grid->RemoveAllItems(true);
    Fill({u"G:g", u"a", u"b", u"c", u"x", u"y"});
    grid->DeleteItem(0);
    // The members lost their group row with item 0. The new one, collapsed like those made by
    // Fill, hides a, b and c again; h then takes over x and y.
    grid->InsertItem(0, new CGridItemTab(u"g"));
    grid->InsertItem(4, new CGridItemTab(u"h"));
    grid->ExpandGroup(4, true);
    EXPECT_EQ(grid->GetRowCount(), 4);
    // Without h, x and y fall back to the collapsed g and vanish with the rest.
    grid->DeleteItem(4);
    EXPECT_EQ(grid->GetRowCount(), 1);

    grid->RemoveAllItems(true);
    Fill({u"x", u"y", u"G:g", u"a", u"b", u"c"});
    EXPECT_EQ(grid->GetRowCount(), 3);
    EXPECT_EQ(ClientWidth(), wide) << "three rows fit the page";
    Click(30, 2 * grid->GetRowHeight() + 3);  // the group row
    EXPECT_TRUE(grid->GetItem(2)->IsExpanded());
    EXPECT_EQ(grid->GetRowCount(), 6);
    EXPECT_LT(ClientWidth(), wide) << "six rows need the scroll bar";
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    grid->GetScrollInfo(SB_VERT, &si);
    // The scroll range counts rows from 0 and includes the last one, so six rows end at 5.
    EXPECT_EQ(si.nMax, 5);
    EXPECT_EQ(si.nPage, 4u);
    EXPECT_TRUE(grid->events.empty()) << "a group row is no selection";

    // A full page would lead to row 4, but with six rows and four to a page the last top row is 2.
    grid->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(grid->GetTopRow(), 2) << "bounded by the last page";
    // Row 2 is the top row now, so the group row lies at y = 0.
    Click(30, 3);  // the group row once more, now at the top
    EXPECT_EQ(grid->GetRowCount(), 3);
    EXPECT_EQ(ClientWidth(), wide);
    EXPECT_EQ(grid->GetTopRow(), 0);
}

TEST_F(PropertyGridTest, ArrowKeysOpenTheGroupsOnTheirWay)
{
    Fill({u"x", u"G:g", u"a", u"b", u"G:h", u"c", u"d"});
    grid->SelectItem(grid->GetItem(0));
    // The group row itself is never selected; the selection goes on to its first member.
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), "a") << "Down onto a collapsed group opens it";
    EXPECT_TRUE(grid->GetItem(1)->IsExpanded());

    // Up from a group's first member: the item above the group row, its own group opened
    grid->ExpandGroup(1, false);
    grid->ExpandGroup(4, true);
    grid->SelectItem(grid->GetItem(5));
    // Two group rows matter here: h is skipped, and g has to be opened because b is hidden in it.
    Key(VK_UP);
    EXPECT_EQ(Selected(), "b");
    EXPECT_TRUE(grid->GetItem(1)->IsExpanded());
    Key(VK_UP);
    EXPECT_EQ(Selected(), "a");
    Key(VK_UP);
    EXPECT_EQ(Selected(), "x") << "above the group row";
    Key(VK_UP);
    EXPECT_EQ(Selected(), "x");

    // Down past the page scrolls by one row
    grid->SelectItem(grid->GetItem(3));  // b, row 3
    // c is in row 5, since the row of h lies between. To show it as the last of four rows the top
    // becomes 5 - 3 = 2.
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), "c");
    EXPECT_EQ(grid->GetTopRow(), 2);
    EXPECT_FALSE(grid->GetItem(0)->IsSelected());
    EXPECT_TRUE(grid->GetItem(5)->IsSelected());
}

TEST_F(PropertyGridTest, PagesMoveByRowsAcrossACollapsedGroup)
{
    Fill({u"p", u"q", u"G:g", u"m1", u"m2", u"m3", u"G:h", u"b0", u"b1", u"b2", u"b3", u"b4", u"b5"});
    // The ten rows are p, q, g, h and b0 to b5, with m1 to m3 hidden. So b0 is row 4 although it
    // is item 7.
    grid->ExpandGroup(6, true);
    ASSERT_EQ(grid->GetRowCount(), 10);
    grid->SelectItem(grid->GetItem(0));
    Key(VK_NEXT);
    EXPECT_EQ(Selected(), "b0") << "four rows on, not four items on into the hidden members";
    EXPECT_EQ(grid->GetTopRow(), 4);
    // Row 4 + 4 = 8 is b4. Paging puts the selected row at the top, even where fewer than four
    // rows follow.
    Key(VK_NEXT);
    EXPECT_EQ(Selected(), "b4");
    EXPECT_EQ(grid->GetTopRow(), 8);
    // 8 + 4 = 12 is cut to the last row, 9.
    Key(VK_NEXT);
    EXPECT_EQ(Selected(), "b5") << "not past the last row";
    EXPECT_EQ(grid->GetTopRow(), 9);
    // 9 - 4 = 5 is b1, and the next step leads to row 1, which is q.
    Key(VK_PRIOR);
    EXPECT_EQ(Selected(), "b1");
    EXPECT_EQ(grid->GetTopRow(), 5);
    Key(VK_PRIOR);
    EXPECT_EQ(Selected(), "q");
    EXPECT_EQ(grid->GetTopRow(), 1);
    EXPECT_FALSE(grid->GetItem(2)->IsExpanded()) << "q is in no group";
    // The items' own flags must agree with the grid's selection, with no flag left over from an
    // earlier step.
    for (int i = 0; i < grid->GetItemCount(); ++i)
        EXPECT_EQ(grid->GetItem(i)->IsSelected(), grid->GetItem(i) == grid->GetSelectedItem());

    // with every group open, positions are the item indexes as before
    grid->ExpandGroup(2, true);
    grid->SelectItem(grid->GetItem(0));
    Key(VK_NEXT);
    EXPECT_EQ(Selected(), "m2");
    Key(VK_NEXT);
    EXPECT_EQ(Selected(), "b1");
}

TEST_F(PropertyGridTest, ClicksReachTheItemOrTheGrid)
{
    Fill({u"x", u"y"});
    // The cast relies on Fill, which makes a TestItem for each name without the group prefix.
    auto* y = static_cast<TestItem*>(grid->GetItem(1));
    const int h = grid->GetRowHeight();
    Click(40, h + 2);
    Click(150, h + 2);  // the item refuses the value click
    y->takes = true;
    Click(160, h + 2);
    Click(50, 3 * h + 2);  // below the rows
    EXPECT_EQ(grid->events, (std::vector<std::string>{"sel y", "item y", "sel y again", "item y", "sel y again", "value y"}));
    // The item gets x relative to its value rectangle: 160 less the splitter position 100.
    EXPECT_EQ(y->valueX, 60);
    // The rectangle stops one pixel short of the row's full height.
    EXPECT_EQ(y->valueRect, CRect(100, h, ClientWidth(), 2 * h - 1));
}

TEST_F(PropertyGridTest, TheSplitterFollowsTheDragButNeverIntoTheGutter)
{
    Fill({u"x", u"y"});
    // Injected input uses screen coordinates, and the parent window does not sit at the screen's
    // origin.
    auto screen = [&](int x) {
        CPoint p(x, 5);
        grid->ClientToScreen(&p);
        return p;
    };
    auto mouse = [](CPoint p, DWORD buttons) {
        INPUT i{};
        i.type = INPUT_MOUSE;
        i.mi.dx = p.x;
        i.mi.dy = p.y;
        i.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
        ::SendInput(1, &i, sizeof i);
    };
    // the drag loop pumps the queue: each step comes as a message once the last one is painted
    std::vector<int> painted;
    bool released = false;
    // Step 0 moves to 60. Step 1 is posted once 60 has been painted, because moves queued together
    // could be merged and the position 60 never be seen.
    grid->onStep = [&](WPARAM step) {
        if (step == 0) mouse(screen(60), 0);
        if (step == 1) {
            mouse(screen(5), 0);  // into the gutter
            mouse(screen(5), MOUSEEVENTF_LEFTUP);
            released = true;
        }
    };
    grid->onPaint = [&] {
        painted.push_back(grid->GetSplitterPos());
        // The flag keeps later paints at 60 from posting step 1 again.
        if (grid->GetSplitterPos() == 60 && !released) grid->PostMessage(WM_APP, 1);
    };
    mouse(screen(100), MOUSEEVENTF_LEFTDOWN);
    // Posted rather than sent, so that the drag loop picks it up after the button press.
    grid->PostMessage(WM_APP, 0);
    EXPECT_TRUE(AfxPumpUntil([&] { return released; }, 5000));
    AfxPumpPendingMessages();
    // The move to 5 is ignored rather than clamped to the gutter's edge, so the last valid
    // position stays.
    EXPECT_EQ(grid->GetSplitterPos(), 60);
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.front(), 60);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_TRUE(grid->events.empty()) << "a press on the splitter is no click";

    // the splitter cursor over its zone, never in the form whose splitter stays
    const HCURSOR splitter = ::LoadCursor(nullptr, MAKEINTRESOURCE_UI(CPropertyGrid::SplitterCursorId))
                                 ? ::LoadCursor(nullptr, MAKEINTRESOURCE_UI(CPropertyGrid::SplitterCursorId))
                                 : ::LoadCursor(nullptr, IDC_SIZEWE);
    // The hook refers to local variables of this test, while the grid lives on until TearDown and
    // may paint again.
    grid->onPaint = nullptr;
    for (bool fixed : {false, true}) {
        // The arrow is set before each round so that a cursor left by the round before cannot pass
        // for a result.
        grid->fixedSplitter = fixed;
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        const CPoint at = screen(62);
        ::SetCursorPos(at.x, at.y);
        // WM_SETCURSOR carries no position, so the real cursor is placed in the splitter zone
        // first, two pixels beside the line.
        grid->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(grid->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(::GetCursor() == splitter, !fixed);
    }
    // with the splitter fixed a press on it is a click in the name column
    Click(60, 5);
    EXPECT_EQ(grid->events, (std::vector<std::string>{"sel x", "item x"}));
    EXPECT_EQ(grid->GetSplitterPos(), 60);
}

TEST_F(PropertyGridTest, WithoutItemsOnlyTheGutterAndTheSplitterAreDrawn)
{
    CRect client;
    grid->GetClientRect(&client);
    // The bitmap starts in a colour that is not expected anywhere, so pixels left unpainted count
    // as wrong.
    TestBitmapDC dc(client.Width(), client.Height(), RGB(1, 2, 3));
    grid->OnDraw(&dc);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), window = ::GetSysColor(COLOR_WINDOW);
    const int h = grid->GetRowHeight();
    int wrong = 0;
    for (int y = 0; y < dc.h; ++y)
        for (int x = 0; x < dc.w; ++x) {
            // With no items the splitter line is one row high.
            const bool line = x == 100 && y < h;
            const COLORREF want = x <= grid->GetGutterWidth() || line ? face : window;
            // Mismatches are summed up so that a failure gives one message instead of thousands.
            wrong += dc.GetPixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
    for (UINT vk : {VK_DOWN, VK_UP, VK_NEXT, VK_PRIOR}) Key(vk);
    EXPECT_EQ(grid->GetSelectedItem(), nullptr);
    EXPECT_EQ(grid->GetTopRow(), 0);
    EXPECT_TRUE(grid->events.empty());
}

TEST_F(PropertyGridTest, PictureOfCollapsedAndExpandedGroups)
{
    // Eight rows give room for the six visible ones, so the picture has no scroll bar.
    grid->MoveWindow(0, 0, 240, 8 * grid->GetRowHeight());
    Fill({u"G:Loops", u"for", u"while", u"G:Conditions", u"if", u"else", u"switch", u"G:Blocks", u"begin"});
    grid->ExpandGroup(3, true);
    grid->SelectItem(grid->GetItem(5));
    const auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // The test checks that the image could be saved; its content is not compared.
    EXPECT_TRUE(AfxSaveWindowImage(grid->m_hWnd, CString::FromUtf8((dir / "property_grid_groups.png").string())));
    EXPECT_EQ(grid->GetRowCount(), 6);
}

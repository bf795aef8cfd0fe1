// The main window's framework pieces together: menu bar, toolbar with the shell's strips and the
// instruments drop-down, status bar with its progress pane, a bottom pane and the 1 x 2 splitter
// whose columns are swapped between two pairs of windows; accelerators and update handlers.
#include "shell/tests/testframe.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/ui/appex.h"
#include "platform/mfc/ui/doctemplate.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/icons.h"
#include "platform/mfc/ui/oledoc.h"
#include "platform/mfc/ui/propsheet.h"
#include "platform/resources/chain.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/framework_app.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Gives the folder for the saved window images and creates it if needed; a folder that already
// exists is no error.
std::string Shots()
{
    std::string dir = std::string(PRAXIUM_TEST_BINARY_DIR) + "/screenshots/frame";
    std::filesystem::create_directories(dir);
    return dir;
}

// Gives a window's rectangle in the client coordinates of the second window. GetWindowRect answers
// in screen coordinates, so without the conversion the result would depend on where the frame
// stands.
CRect RectIn(CWnd* wnd, CWnd* frame)
{
    CRect r;
    wnd->GetWindowRect(&r);
    frame->ScreenToClient(&r);
    return r;
}

// Builds a complete, visible main window for a test and takes it down again. A test gets the frame
// at a fixed size with its messages already handled, so positions can be compared at once.
class Frame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxInstallStringLoader();
        // Messages left in the queue by an earlier test are handled before the new window exists.
        AfxPumpPendingMessages();
        // the program's look, as start-up sets it
        CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_Silver);
        CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
        frame = new CTestFrame;
        ASSERT_TRUE(frame->Build());
        app.m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 900, 560);
        AfxPumpPendingMessages();
    }
    void TearDown() override
    {
        // The menu hook and the customize mode are not tied to this frame. A test that stopped
        // early would otherwise leave them set for the next one.
        AfxSetMenuTrackHook(nullptr);
        CMFCToolBar::SetCustomizeMode(FALSE);
        // Touch mode reaches beyond the frame, for example to the menu font, so it is undone while
        // the frame still exists.
        if (frame->m_bTouch) frame->ApplyTouch(false);
        // MFC posts a quit message when the application's main window is destroyed. Clearing the
        // pointer first keeps that message out of the next test's queue.
        app.m_pMainWnd = nullptr;
        // No delete follows, since an MFC frame window deletes itself once its window is gone.
        frame->DestroyWindow();
        AfxPumpPendingMessages();
    }
    // Runs one idle round, in which the update handlers set the state of the buttons, and then
    // handles the messages this caused.
    void Idle()
    {
        app.OnIdle(0);
        AfxPumpPendingMessages();
    }
    CWinApp app{u"Lab"};
    CTestFrame* frame = nullptr;
};

}  // namespace

TEST_F(Frame, BarsPanesAndTheSplitterSwappingItsTwoPairs)
{
    // the menu bar shows the slot's menu
    ASSERT_TRUE(frame->GetMenu());
    EXPECT_EQ(frame->GetMenu()->GetMenuItemCount(), 6u);  // File, Course, View, Options, Tools, Help

    // toolbar: the slot's buttons with a separator and the instruments drop-down
    CMFCToolBar& tb = frame->m_wndToolBar;
    // A 0 in the list is a separator and takes an index of its own, so the instruments button is
    // number 5.
    EXPECT_EQ(tb.GetButtons(), (std::vector<UINT>{ID_SHELL_PRINT, 0, ID_SHELL_BACK, ID_SHELL_FORWARD, 0, ID_SHELL_INSTRUMENTS}));
    EXPECT_TRUE(tb.GetButton(1)->IsSeparator());
    auto* vi = dynamic_cast<CToolbarButtonVI*>(tb.GetButton(5));
    ASSERT_TRUE(vi);
    EXPECT_EQ(vi->GetImage(), 12) << "the command manager's image of the instruments command";
    EXPECT_EQ(tb.GetButton(0)->GetImage(), 2);

    // normal and large strips, silver transparent
    CMFCToolBarImages* normal = CMFCToolBar::GetImages();
    CMFCToolBarImages* large = CMFCToolBar::GetLargeImages();
    EXPECT_GE(normal->GetCount(), 59);
    EXPECT_EQ(normal->GetImageSize().cx, 16);
    EXPECT_EQ(normal->GetImageSize().cy, 15);
    EXPECT_GE(large->GetCount(), 59);
    EXPECT_EQ(large->GetImageSize().cx, 32);
    EXPECT_EQ(large->GetImageSize().cy, 30);
    // The arguments are the image number, x and y. CLR_INVALID means that the pixel is
    // transparent.
    EXPECT_EQ(normal->GetPixel(2, 0, 0), CLR_INVALID);
    EXPECT_EQ(normal->GetPixel(2, 4, 1), RGB(0x20, 0x20, 0x20)) << "the printer's sheet outline";

    // an icon put into the shared strip at the index a tool item uses
    HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME_ICON));
    ASSERT_TRUE(icon);
    const int before = normal->GetCount();
    // The index lies past the end, so the strip grows to reach it. With 59 images the icon goes to
    // index 62 and the count becomes 63; the three images between stay transparent.
    ASSERT_TRUE(normal->ReplaceIcon(before + 3, icon));
    EXPECT_EQ(normal->GetCount(), before + 4);
    EXPECT_EQ(normal->GetPixel(before + 1, 8, 7), CLR_INVALID) << "the gap stays empty";
    EXPECT_NE(normal->GetPixel(before + 3, 8, 7), CLR_INVALID);

    // layout: toolbar at the top, status bar at the bottom, the pane above it, the splitter between
    CRect client;
    frame->GetClientRect(&client);
    CRect bar = RectIn(&tb, frame), status = RectIn(&frame->m_wndStatusBar, frame),
          bottom = RectIn(&frame->m_wndBottom, frame), split = RectIn(&frame->m_wndSplitter, frame);
    EXPECT_EQ(bar.top, 0);
    // The height is that of the normal images, 15, plus 11 around them. In touch mode below, the
    // same 11 are added to the large images' 30.
    EXPECT_EQ(bar.Height(), 15 + 11);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(bottom.bottom, status.top);
    EXPECT_EQ(bottom.Height(), 30);
    // These equalities leave neither a gap nor an overlap between toolbar, splitter, bottom pane
    // and status bar.
    EXPECT_EQ(split.top, bar.bottom);
    EXPECT_EQ(split.bottom, bottom.top);
    EXPECT_EQ(split.Width(), client.Width());

    // status bar: a stretching borderless pane and the progress pane of width 100
    CMFCStatusBar& sb = frame->m_wndStatusBar;
    EXPECT_EQ(sb.GetPaneStyle(0), SBPS_STRETCH | SBPS_NOBORDERS);
    CRect p1;
    sb.GetItemRect(1, &p1);
    EXPECT_EQ(p1.Width(), 100);
    EXPECT_GT(p1.left, client.Width() / 2);
    // -1 tells that the pane has no progress bar yet; a total has to be given before progress can
    // be set.
    EXPECT_EQ(sb.GetPaneProgressTotal(1), -1);
    sb.EnablePaneProgressBar(1, 200);
    sb.SetPaneProgress(1, 80);
    EXPECT_EQ(sb.GetPaneProgress(1), 80);
    sb.SetPaneProgress(1, 500);
    EXPECT_EQ(sb.GetPaneProgress(1), 200) << "held at the total";
    sb.SetPaneProgress(1, 120);

    // the course slot: the left column hidden with its bar
    CSplitterWnd& sp = frame->m_wndSplitter;
    CSlotView* contents = dynamic_cast<CSlotView*>(sp.GetPane(0, 0));
    CSlotView* course = dynamic_cast<CSlotView*>(sp.GetPane(0, 1));
    ASSERT_TRUE(contents && course);
    EXPECT_FALSE(sp.IsSplitterBarVisible(0));
    // The column is hidden by giving it no width, and the right pane then fills the whole
    // splitter.
    EXPECT_EQ(RectIn(contents, &sp).Width(), 0);
    EXPECT_EQ(RectIn(course, &sp).Width(), split.Width());
    AfxPumpPendingMessages();
    ASSERT_TRUE(AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8(Shots() + "/course-slot.png")));

    // the card slot: its pair takes the panes, the course pair is hidden and renumbered
    CWnd* control = frame->m_slots[1].left;
    CWnd* chart = frame->m_slots[1].right;
    frame->ShowSlot(1);
    AfxPumpPendingMessages();
    EXPECT_EQ(sp.GetPane(0, 0), control);
    EXPECT_EQ(sp.GetPane(0, 1), chart);
    EXPECT_FALSE(contents->IsWindowVisible());
    EXPECT_FALSE(course->IsWindowVisible());
    // The splitter finds its panes by their control ids. The hidden pair must give up its ids, or
    // two windows would answer for the same pane.
    EXPECT_EQ(contents->GetDlgCtrlID(), static_cast<int>(kHiddenPaneId));
    EXPECT_EQ(course->GetDlgCtrlID(), static_cast<int>(kHiddenPaneId));
    EXPECT_TRUE(control->IsWindowVisible() && chart->IsWindowVisible());
    EXPECT_EQ(RectIn(control, &sp).Width(), 180);
    EXPECT_TRUE(sp.IsSplitterBarVisible(0));
    EXPECT_EQ(sp.GetSplitterBarRect(0).Width(), 7);
    EXPECT_EQ(frame->GetActiveView(), chart);
    EXPECT_EQ(frame->GetMenu()->GetMenuItemCount(), 6u);
    EXPECT_EQ(tb.GetButtons(), (std::vector<UINT>{ID_SHELL_OPEN_WORKSPACE, ID_SHELL_SAVE_WORKSPACE, 0, ID_SHELL_PRINT, 0,
                                                  ID_SHELL_PREVIOUS_TOPIC, ID_SHELL_NEXT_TOPIC}));

    // the bar of this slot may not be dragged; with dragging allowed the same gesture moves it
    CRect divider = sp.GetSplitterBarRect(0);
    // Presses at the centre of the divider, moves to the given x and releases. SendMessage returns
    // after the message is handled, so the column can be measured right after the call. The
    // coordinates are the splitter's own.
    auto drag = [&](int toX) {
        CPoint from = divider.CenterPoint();
        sp.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        sp.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(toX, from.y));
        sp.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(toX, from.y));
    };
    drag(300);
    int width = 0, minimum = 0;
    sp.GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, 180);
    sp.SetDragEnabled(TRUE);
    drag(300);
    sp.GetColumnInfo(0, width, minimum);
    // The pointer holds the divider at its centre, so that offset is taken off. With a divider 7
    // wide the centre lies 3 from its left edge, and a drag to 300 gives a column of 297.
    EXPECT_EQ(width, 300 - (divider.CenterPoint().x - divider.left));
    // Dragging is switched off again, as the slot had it.
    sp.SetDragEnabled(FALSE);
    ASSERT_TRUE(AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8(Shots() + "/card-slot.png")));

    // back to the course slot: its windows in their panes again, the card's hidden
    frame->ShowSlot(0);
    EXPECT_EQ(sp.GetPane(0, 0), contents);
    EXPECT_EQ(sp.GetPane(0, 1), course);
    EXPECT_FALSE(control->IsWindowVisible());
    EXPECT_EQ(control->GetDlgCtrlID(), static_cast<int>(kHiddenPaneId));
    EXPECT_FALSE(sp.IsSplitterBarVisible(0));

    // touch mode: larger menu font, large buttons, a wide divider
    const int menuHeight = AfxGetMenuBarHeight(frame->m_hWnd);
    frame->ShowSlot(1);
    frame->ApplyTouch(true);
    AfxPumpPendingMessages();
    EXPECT_GT(AfxGetMenuBarHeight(frame->m_hWnd), menuHeight);
    EXPECT_EQ(RectIn(&tb, frame).Height(), 30 + 11);
    EXPECT_EQ(sp.GetSplitterBarRect(0).Width(), 25);
    ASSERT_TRUE(AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8(Shots() + "/card-slot-touch.png")));
    frame->ApplyTouch(false);
    AfxPumpPendingMessages();
    EXPECT_EQ(AfxGetMenuBarHeight(frame->m_hWnd), menuHeight);
    EXPECT_EQ(sp.GetSplitterBarRect(0).Width(), 7);
}

TEST_F(Frame, PanesDockOnEverySideAroundTheClientPane)
{
    // Both panes are local objects, so their windows have to be destroyed before the function
    // returns; the frame must not keep a pointer to them.
    CPane left, right;
    ASSERT_TRUE(left.Create(nullptr, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_LEFT, CRect(0, 0, 10, 10), frame, 0xE820, 0));
    ASSERT_TRUE(right.Create(nullptr, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT, CRect(0, 0, 10, 10), frame, 0xE821, 0));
    // The width when docked comes from this minimum and not from the 10 by 10 rectangle given at
    // creation.
    left.SetMinSize(CSize(120, 0));
    right.SetMinSize(CSize(80, 0));
    frame->DockPane(&left);
    frame->DockPane(&right);
    CRect client;
    frame->GetClientRect(&client);
    CRect l = RectIn(&left, frame), r = RectIn(&right, frame), split = RectIn(&frame->m_wndSplitter, frame);
    CRect bar = RectIn(&frame->m_wndToolBar, frame), bottom = RectIn(&frame->m_wndBottom, frame);
    // The side panes run from the toolbar down to the bottom pane, so the bars along the top and
    // bottom keep the full width.
    EXPECT_EQ(l, CRect(0, bar.bottom, 120, bottom.top));
    EXPECT_EQ(r, CRect(client.right - 80, bar.bottom, client.right, bottom.top));
    EXPECT_EQ(split, CRect(120, bar.bottom, client.right - 80, bottom.top));
    EXPECT_EQ(frame->GetClientPaneRect(), split);

    // The second argument asks for no delay, so the layout is done by the time the call returns.
    left.ShowPane(FALSE, FALSE, FALSE);
    EXPECT_EQ(RectIn(&frame->m_wndSplitter, frame).left, 0);
    frame->RemovePaneFromDockManager(&right);
    // Taking a pane out of the manager is followed by an explicit layout, after which the splitter
    // reaches the right edge again.
    frame->RecalcLayout();
    EXPECT_EQ(RectIn(&frame->m_wndSplitter, frame).right, client.right);
    left.DestroyWindow();
    right.DestroyWindow();
}

TEST_F(Frame, AcceleratorsFollowTheSlot)
{
    // Offers a key press to the frame as the message loop would, addressed to the right pane's
    // window. TRUE means that the accelerator table has used up the key.
    auto key = [&](WPARAM vk) {
        MSG m{};
        m.hwnd = frame->m_wndSplitter.GetPane(0, 1)->m_hWnd;
        m.message = WM_KEYDOWN;
        m.wParam = vk;
        return frame->PreTranslateMessage(&m);
    };
    // Without a buffer this function copies nothing and returns the number of entries.
    EXPECT_EQ(::CopyAcceleratorTable(frame->GetAcceleratorTable(), nullptr, 0), 6);
    EXPECT_TRUE(key(VK_F5));
    EXPECT_EQ(frame->m_nRefreshed, 1);

    frame->ShowSlot(1);  // the table of a view that names none of its own
    EXPECT_EQ(::CopyAcceleratorTable(frame->GetAcceleratorTable(), nullptr, 0), 1);
    // The other slot's table has a single entry and F5 is not it, so the key is left over and the
    // refresh count stays at 1.
    EXPECT_FALSE(key(VK_F5));
    EXPECT_EQ(frame->m_nRefreshed, 1);

    frame->ShowSlot(0);
    EXPECT_TRUE(key(VK_F5));
    EXPECT_EQ(frame->m_nRefreshed, 2);

    // With no table at all the key must pass through as well.
    frame->SetAcceleratorTable(nullptr);
    EXPECT_FALSE(key(VK_F5));
}

TEST_F(Frame, UpdateHandlersGreyAndCheckOnIdle)
{
    CMFCToolBar& tb = frame->m_wndToolBar;
    auto style = [&](UINT id) { return tb.GetButtonStyle(tb.CommandToIndex(id)); };
    Idle();
    EXPECT_FALSE(style(ID_SHELL_PRINT) & TBBS_DISABLED);
    EXPECT_TRUE(style(ID_SHELL_FORWARD) & TBBS_DISABLED) << "no handler";
    EXPECT_FALSE(style(ID_SHELL_INSTRUMENTS) & TBBS_DISABLED);
    EXPECT_FALSE(style(ID_SHELL_BACK) & TBBS_CHECKED);

    // The flags alone change nothing on the toolbar; the buttons follow at the next idle round.
    frame->m_bMeasuring = true;
    frame->m_bTouch = true;
    Idle();
    EXPECT_TRUE(style(ID_SHELL_PRINT) & TBBS_DISABLED);
    EXPECT_TRUE(style(ID_SHELL_BACK) & TBBS_CHECKED);

    // a disabled button sends nothing when clicked
    tb.ClickButton(tb.CommandToIndex(ID_SHELL_PRINT));
    AfxPumpPendingMessages();
    EXPECT_EQ(frame->m_nPrinted, 0);

    // the menus' items when their pop-ups open
    CMenu* bar = frame->GetMenu();
    CMenu* file = bar->GetSubMenu(0);
    CMenu* view = bar->GetSubMenu(2);
    // A menu is updated when it opens, not on idle, so the message is sent by hand. The last
    // argument is the pop-up's position in the bar: 0 for File and 2 for View.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view->m_hMenu), 2);
    EXPECT_TRUE(file->GetMenuState(ID_SHELL_PRINT, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(view->GetMenuState(ID_SHELL_CONTENT_BAR, MF_BYCOMMAND) & MF_CHECKED);
    AfxPumpPendingMessages();
    ASSERT_TRUE(AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8(Shots() + "/updated-on-idle.png")));

    frame->m_bMeasuring = false;
    // The flag was set directly, without switching the look, so it is cleared before the fixture's
    // clean-up takes it for real touch mode.
    frame->m_bTouch = false;
    Idle();
    EXPECT_FALSE(style(ID_SHELL_PRINT) & TBBS_DISABLED);
    EXPECT_FALSE(style(ID_SHELL_BACK) & TBBS_CHECKED);
    tb.ClickButton(tb.CommandToIndex(ID_SHELL_PRINT));
    AfxPumpPendingMessages();
    // The earlier click on the greyed button was not stored up; this click alone is counted.
    EXPECT_EQ(frame->m_nPrinted, 1);
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
    EXPECT_FALSE(file->GetMenuState(ID_SHELL_PRINT, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(Frame, ButtonsShowTheirCommandsTipAndPrompt)
{
    CMFCToolBar& tb = frame->m_wndToolBar;
    auto centre = [&](UINT id) {
        CRect r;
        tb.GetItemRect(tb.CommandToIndex(id), &r);
        return r.CenterPoint();
    };
    // Moves the pointer to a place on the toolbar and returns the tip shown there. The tip control
    // may not exist yet, and that counts as no tip.
    auto hover = [&](CPoint p) {
        tb.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        return tb.GetToolTips() ? tb.GetToolTips()->TextAt(&tb, p) : CString();
    };
    EXPECT_EQ(hover(centre(ID_SHELL_BACK)), u"Back");
    // The same hover also puts the command's longer prompt into the first status pane.
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), u"Goes back to the previous page");
    EXPECT_EQ(hover(centre(ID_SHELL_FORWARD)), u"Forward");
    CRect sep;
    tb.GetItemRect(1, &sep);
    EXPECT_EQ(hover(sep.CenterPoint()), u"") << "a separator has none";
    tb.SendMessage(WM_MOUSELEAVE);
    // After the pointer has left, even the centre of a button has no tip.
    EXPECT_EQ(tb.GetToolTips()->TextAt(&tb, centre(ID_SHELL_BACK)), u"");
}

TEST_F(Frame, InstrumentsButtonBuildsItsMenuWhenItOpens)
{
    CMFCToolBar& tb = frame->m_wndToolBar;
    const int index = tb.CommandToIndex(ID_SHELL_INSTRUMENTS);
    int shown = 0;
    UINT items = 0;
    // The hook takes the place of the on-screen menu: it sees the menu that would open, and the id
    // it returns counts as the user's choice.
    AfxSetMenuTrackHook([&](HMENU menu, POINT) -> UINT {
        ++shown;
        items = static_cast<UINT>(::GetMenuItemCount(menu));
        return 10901;
    });
    // the arrow opens the frame's instrument pop-up, made now
    CRect r;
    tb.GetItemRect(index, &r);
    // Three pixels from the right edge lies on the arrow; the click further down, four pixels from
    // the left, hits the button's face.
    tb.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right - 3, r.top + 5));
    tb.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.right - 3, r.top + 5));
    AfxPumpPendingMessages();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(items, 2u);
    EXPECT_EQ(frame->m_nPopupsMade, 1);
    EXPECT_EQ(frame->m_instrumentsChosen, (std::vector<UINT>{10901}));
    // the button itself is its command
    tb.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 4, r.top + 5));
    tb.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.left + 4, r.top + 5));
    AfxPumpPendingMessages();
    EXPECT_EQ(frame->m_nInstruments, 1);
    // Still 1: a click on the face sends the command and opens no menu.
    EXPECT_EQ(shown, 1);

    // no menu while the toolbar is customised, nor while the button is disabled
    auto* vi = dynamic_cast<CToolbarButtonVI*>(tb.GetButton(index));
    ASSERT_TRUE(vi);
    CMFCToolBar::SetCustomizeMode(TRUE);
    EXPECT_EQ(vi->CreateMenu(), nullptr);
    CMFCToolBar::SetCustomizeMode(FALSE);
    vi->m_nStyle |= TBBS_DISABLED;
    EXPECT_EQ(vi->CreateMenu(), nullptr);
    vi->m_nStyle &= ~TBBS_DISABLED;
    // The caller owns the menu made here and has to destroy it.
    HMENU again = vi->CreateMenu();
    ASSERT_TRUE(again);
    ::DestroyMenu(again);
    // One pop-up came from the arrow and one from the last call, so the two refused calls never
    // asked the frame for a menu.
    EXPECT_EQ(frame->m_nPopupsMade, 2);
}

TEST_F(Frame, ManagersOfTheExtendedApplication)
{
    // the silver style's neutral face is what the bars draw with
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), RGB(233, 235, 238));
    EXPECT_TRUE(dynamic_cast<CMFCVisualManagerOffice2007*>(CMFCVisualManager::GetInstance()));

    CTooltipManager* tips = AfxGetTooltipManager(TRUE);
    CMFCToolTipInfo params;
    params.m_bVislManagerTheme = TRUE;
    // The parameters are set once for all types; the two checks below pick out single types to see
    // that they arrived.
    tips->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, nullptr, &params);
    EXPECT_TRUE(tips->IsThemed(AFX_TOOLTIP_TYPE_TOOLBAR));
    EXPECT_TRUE(tips->IsThemed(AFX_TOOLTIP_TYPE_BUTTON));

    // the key texts of the frame's accelerators
    CString label;
    EXPECT_TRUE(CKeyboardManager::FindDefaultAccelerator(ID_SHELL_REFRESH, label, frame));
    EXPECT_EQ(label, CString(u"F5"));
    EXPECT_TRUE(CKeyboardManager::FindDefaultAccelerator(ID_SHELL_PRINT, label, frame));
    EXPECT_EQ(label, CString(u"Ctrl+P"));
    EXPECT_TRUE(CKeyboardManager::FindDefaultAccelerator(ID_SHELL_BACK, label, frame));
    EXPECT_EQ(label, CString(u"Alt+Left"));
    // A command without a key in the frame's table gives FALSE, not an empty label with TRUE.
    EXPECT_FALSE(CKeyboardManager::FindDefaultAccelerator(ID_SHELL_EXPORT, label, frame));

    // a context menu: the frame's update handlers run first, the choice goes to the window
    CContextMenuManager* menus = AfxGetContextMenuManager(TRUE);
    frame->m_bMeasuring = true;
    UINT printState = 0;
    AfxSetMenuTrackHook([&](HMENU menu, POINT) -> UINT {
        // The state is read while the menu is being tracked, which shows that the update handlers
        // ran before it opened.
        printState = ::GetMenuState(menu, ID_SHELL_PRINT, MF_BYCOMMAND);
        return ID_SHELL_REFRESH;
    });
    ASSERT_TRUE(menus->AddMenu(u"Course", IDR_PRAXIUMTYPE));
    EXPECT_TRUE(menus->GetMenuByName(u"Course"));
    EXPECT_FALSE(menus->GetMenuByName(u"Nothing"));
    EXPECT_TRUE(menus->ShowPopupMenu(menus->GetMenuByName(u"Course"), 10, 10, frame, TRUE));
    AfxPumpPendingMessages();
    EXPECT_TRUE(printState & MF_GRAYED);
    // The id returned by the hook came back to the frame as an ordinary command.
    EXPECT_EQ(frame->m_nRefreshed, 1);
}

TEST_F(Frame, SessionEndAsksTheWindows)
{
    EXPECT_TRUE(AfxQueryEndSession());
    // One window that refuses is enough to make the whole answer FALSE.
    frame->m_bRefuseEnd = true;
    EXPECT_FALSE(AfxQueryEndSession());
}

namespace {
class CTemplateDoc : public COleDocument
{
    // The template knows just the run-time class and creates the object from it, which needs this
    // macro and a default constructor.
    DECLARE_DYNCREATE(CTemplateDoc)
};
IMPLEMENT_DYNCREATE(CTemplateDoc, COleDocument)
class CTemplateFrame : public CFrameWndEx
{
    DECLARE_DYNCREATE(CTemplateFrame)
};
IMPLEMENT_DYNCREATE(CTemplateFrame, CFrameWnd)
}  // namespace

TEST(DocumentTemplate, MakesDocumentFrameAndViewByRunTimeClass)
{
    ASSERT_TRUE(RegisterPraxiumResources());
    AfxInstallStringLoader();
    CWinApp app{u"Lab"};
    CSingleDocTemplate tmpl(IDR_PRAXIUMTYPE, RUNTIME_CLASS(CTemplateDoc), RUNTIME_CLASS(CTemplateFrame),
                            RUNTIME_CLASS(CRightSlotView));
    CString id;
    ASSERT_TRUE(tmpl.GetDocString(id, CDocTemplate::regFileTypeId));
    EXPECT_EQ(id, CString(u"Pr@xium"));
    // No path means a new, empty document, and FALSE keeps the frame from being shown.
    CDocument* doc = tmpl.OpenDocumentFile(nullptr, FALSE);
    ASSERT_TRUE(dynamic_cast<CTemplateDoc*>(doc));
    ASSERT_EQ(doc->GetViews().size(), 1u);
    // The template hands back the document alone; the view and the frame are reached from there.
    CView* view = doc->GetViews().front();
    EXPECT_TRUE(dynamic_cast<CRightSlotView*>(view));
    CFrameWnd* frame = view->GetParentFrame();
    ASSERT_TRUE(dynamic_cast<CTemplateFrame*>(frame));
    EXPECT_EQ(frame->GetActiveView(), view);
    // The first frame made becomes the application's main window, so it is cleared again below
    // before the frame is destroyed.
    EXPECT_EQ(app.m_pMainWnd, frame);
    EXPECT_EQ(frame->m_hAccelTable, nullptr) << "the template's id names no accelerators";
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    AfxPumpPendingMessages();
}

TEST(OleDocument, IsAPlainDocument)
{
    COleDocument doc;
    doc.EnableCompoundFile();
    EXPECT_TRUE(doc.IsCompoundFile());
    EXPECT_TRUE(doc.IsKindOf(RUNTIME_CLASS(CDocument)));
    EXPECT_EQ(doc.GetItemCount(), 0);
    EXPECT_TRUE(doc.OnNewDocument());
}

TEST(InstrumentsButton, StoredAndReadBackByClassName)
{
    CMemFile file;
    {
        // The block ends the life of the original button before loading, so what is read back
        // cannot be the same object.
        CToolbarButtonVI button(ID_SHELL_INSTRUMENTS);
        button.SetImage(12);
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&button);
        // Closing flushes the archive's buffer into the file; before that the stored bytes may be
        // incomplete.
        ar.Close();
    }
    // After writing, the position is at the end of the data, so loading has to start over from the
    // beginning.
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    // The null class sets no expectation: the class name in the stream decides what is created,
    // and the cast below checks it.
    CObject* read = ar.ReadObject(nullptr);
    // The object belongs to the caller. It is given an owner before the first assertion, so it is
    // freed even when the test stops there.
    std::unique_ptr<CObject> owned(read);
    auto* button = dynamic_cast<CToolbarButtonVI*>(read);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->m_nID, static_cast<UINT>(ID_SHELL_INSTRUMENTS));
    EXPECT_EQ(button->GetImage(), 12);
    EXPECT_TRUE(button->HasMenu());
}

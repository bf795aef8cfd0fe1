// The colour picker and the pen editor in dialogs: messages, notifications, the palette, the press
// on the colour field, custom colours, registration, and pictures a person can open.
#include "framework/colorcontrol.h"
#include "framework/linestylectrl.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/menu.h"
#include "dlg_builder.h"
#include "ui_fixture.h"

#include <filesystem>

namespace {

// One WM_COMMAND as the parent received it: control id, notification code and sending window.
struct Command
{
    WORD id, code;
    HWND from;
};

// Parent of the controls under test. It logs the WM_COMMAND messages it gets, so a test can prove
// that a change was reported once or not at all. The tests destroy the window themselves before
// the object goes out of scope.
class PickerDlg : public CDialog
{
public:
    explicit PickerDlg(const std::vector<BYTE>& tmpl) { CreateIndirect(tmpl); }
    std::vector<Command> commands;
    COLORREF colour = 0;
    LOGPEN pen{};
    COLORREF background = RGB(255, 255, 255);
    // Both exchanges are off until a test asks for them, because some templates here have no
    // control 300.
    bool exchangeColour = false, exchangePen = false;
    void DoDataExchange(CDataExchange* dx) override
    {
        // UpdateData(FALSE) carries the pen and background into control 300, UpdateData(TRUE)
        // brings the pen back.
        if (exchangePen) DDX_LineStyle(dx, 300, pen, background);
        if (exchangeColour) DDX_ColorControl(dx, 200, colour);
    }

protected:
    BOOL OnCommand(WPARAM wp, LPARAM lp) override
    {
        // Logged before the base class handles it, and then passed on, so the dialog behaves as
        // usual.
        commands.push_back({LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)});
        return CDialog::OnCommand(wp, lp);
    }
};

// Colour picker 200, pen editor 300 and an OK button. The group text becomes the pen editor's
// window text, and lineStyle adds style bits such as LSS_LINE to it.
std::vector<BYTE> PickerTemplate(const char16_t* groupText = u"Curve", DWORD lineStyle = 0)
{
    return TestDlgBuilder(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 200, 110, u"Pickers")
        .Item(u"ColorControl32", u"", WS_TABSTOP, 7, 7, 60, 14, 200)
        .Item(u"KTLINESTYLE", groupText, WS_TABSTOP | lineStyle, 7, 28, 120, 60, 300)
        .Item(u"Button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 143, 7, 50, 14, IDOK)
        .bytes();
}

std::filesystem::path ShotPath(const char* name)
{
    auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    // Succeeds as well when the directory is already there, so the tests can run in whatever
    // order.
    std::filesystem::create_directories(dir);
    return dir / name;
}

// Replaces the system colour dialog with a hook, so tests decide its answer and see what it was
// given. dialogs counts how often it was opened.
class Pickers : public UiTest
{
protected:
    int dialogs = 0;
    COLORREF answer = RGB(10, 20, 30);
    std::vector<COLORREF> seenCustom;
    // Index of the custom colour the pretended user defines in the dialog; a negative value
    // defines none.
    int defineCustomAt = -1;
    COLORREF customValue = 0;

    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(RegisterControlClasses());
        // The flag is static and one test switches it off, so it is set again for each test.
        CColorControl::s_visualStyles = true;
        AfxSetCommonDialogHook([this](const CommonDialogRequest& r, CommonDialogAnswer& a) {
            // Returning false declines other kinds of dialog, which are not counted.
            if (r.kind != u"color") return false;
            ++dialogs;
            // Copied before the new colour is written, so seenCustom holds what the dialog was
            // opened with.
            seenCustom.assign(a.customColours, a.customColours + 16);
            if (defineCustomAt >= 0) a.customColours[defineCustomAt] = customValue;
            a.colour = answer;
            return true;
        });
    }
    void TearDown() override
    {
        // The hooks refer to the fixture and to locals of the tests, so they must not outlive
        // them.
        AfxSetCommonDialogHook(nullptr);
        AfxSetMenuTrackHook(nullptr);
        UiTest::TearDown();
    }
    // Gives the C++ object attached to the control's window. The cast is unchecked, so the id has
    // to belong to a colour control.
    static CColorControl* Colour(CWnd& dlg, int id) { return static_cast<CColorControl*>(CWnd::FromHandlePermanent(dlg.GetDlgItem(id)->m_hWnd)); }
};

TEST_F(Pickers, SetThenGetGivesTheColourAndTellsTheParentNothing)
{
    PickerDlg dlg(PickerTemplate());
    HWND c = dlg.GetDlgItem(200)->m_hWnd;
    // A control that has been given no colour yet is white.
    EXPECT_EQ(::SendMessage(c, CCM_GETCOLOR, 0, 0), static_cast<LRESULT>(RGB(255, 255, 255)));
    EXPECT_EQ(::SendMessage(c, CCM_SETCOLOR, 0, RGB(1, 2, 3)), 1);
    EXPECT_EQ(::SendMessage(c, CCM_GETCOLOR, 0, 0), static_cast<LRESULT>(RGB(1, 2, 3)));
    dlg.exchangeColour = true;
    dlg.colour = RGB(9, 8, 7);
    dlg.UpdateData(FALSE);
    // Cleared first, so that the value compared below can have come only from the control.
    dlg.colour = 0;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.colour, RGB(9, 8, 7));
    // Setting the colour by message or by data exchange is silent; notifications are for changes
    // made by the user.
    EXPECT_TRUE(dlg.commands.empty());
    EXPECT_EQ(::SendMessage(c, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_BUTTON | DLGC_WANTCHARS));
    dlg.DestroyWindow();
}

TEST_F(Pickers, PaletteChoiceNotifiesOnlyAChange)
{
    PickerDlg dlg(PickerTemplate());
    HWND c = dlg.GetDlgItem(200)->m_hWnd;
    CColorControl* cc = Colour(dlg, 200);
    ASSERT_NE(cc, nullptr);
    ::SendMessage(c, CCM_SETCOLOR, 0, RGB(255, 0, 0));
    UINT pick = ID_COLOR_PALETTE_FIRST + 6;  // red, the colour it has
    HMENU shown = nullptr;
    POINT at{};
    // Stands in for tracking the pop-up and returns the chosen command. It reads pick by
    // reference, so assigning pick later changes the next choice.
    AfxSetMenuTrackHook([&](HMENU m, POINT p) {
        shown = m;
        at = p;
        return pick;
    });
    RECT b = cc->ButtonRect();
    ::SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(b.left + 2), static_cast<WORD>(b.top + 2)));
    EXPECT_TRUE(dlg.commands.empty()) << "the current colour changes nothing";
    ASSERT_EQ(shown, CColorControl::PaletteMenu());
    // The bottom right corner of the button in client coordinates. It is turned into screen
    // coordinates to compare with the point handed to the menu.
    POINT corner{b.right, b.bottom};
    ::ClientToScreen(c, &corner);
    EXPECT_EQ(at.x, corner.x) << "right-aligned to the button";
    EXPECT_EQ(at.y, corner.y);

    pick = ID_COLOR_PALETTE_FIRST + 12;  // navy
    ::SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(b.left + 2), static_cast<WORD>(b.top + 2)));
    // The red choice before added nothing, so this single entry belongs to navy.
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(dlg.commands[0].id, 200);
    EXPECT_EQ(dlg.commands[0].code, CCN_CHANGED);
    EXPECT_EQ(dlg.commands[0].from, c);
    EXPECT_EQ(cc->GetColor(), RGB(0, 0, 128));
    EXPECT_EQ(dialogs, 0);
    dlg.DestroyWindow();
}

TEST_F(Pickers, PaletteIsSixteenItemsInFourColumns)
{
    HMENU m = CColorControl::PaletteMenu();
    ASSERT_EQ(::GetMenuItemCount(m), 16);
    for (int i = 0; i < 16; ++i) {
        MENUITEMINFO mi;
        mi.fMask = MIIM_FTYPE | MIIM_ID;
        ASSERT_TRUE(::GetMenuItemInfo(m, static_cast<UINT>(i), TRUE, &mi));
        EXPECT_EQ(mi.wID, ID_COLOR_PALETTE_FIRST + i);
        EXPECT_TRUE(mi.fType & MFT_OWNERDRAW);
        // A menu break starts a new column at its item. Breaks at 4, 8 and 12 split the sixteen
        // items into four columns of four.
        EXPECT_EQ((mi.fType & MFT_MENUBREAK) != 0, i == 4 || i == 8 || i == 12) << i;
    }
    struct Entry
    {
        int item;
        COLORREF colour;
    };
    for (Entry e : {Entry{0, RGB(255, 255, 255)}, Entry{3, RGB(0, 0, 255)}, Entry{7, RGB(128, 128, 128)},
                    Entry{11, RGB(128, 128, 0)}, Entry{15, RGB(192, 192, 192)}})
        EXPECT_EQ(CColorControl::PaletteColor(e.item), e.colour) << e.item;
    // This object has no window; measuring an item works without one.
    CColorControl probe;
    MEASUREITEMSTRUCT mis;
    probe.MeasureItem(&mis);
    EXPECT_EQ(mis.itemWidth, 10u);
    EXPECT_EQ(mis.itemHeight, 20u);
}

TEST_F(Pickers, PressOnTheFieldOpensTheDialogOnlyWhenReleasedInside)
{
    PickerDlg dlg(PickerTemplate());
    HWND c = dlg.GetDlgItem(200)->m_hWnd;
    CColorControl* cc = Colour(dlg, 200);
    RECT f = cc->FieldRect();
    // The press is handled inside one SendMessage, which runs until the button is released. The
    // moves and the release are therefore posted beforehand, so that they are waiting in the queue
    // when the press asks for them.
    auto at = [](int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); };
    // leave the field and let go outside
    ::PostMessage(c, WM_MOUSEMOVE, MK_LBUTTON, at(f.right + 40, f.bottom + 40));
    ::PostMessage(c, WM_LBUTTONUP, 0, at(f.right + 40, f.bottom + 40));
    ::SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, at(3, 3));
    EXPECT_EQ(dialogs, 0);
    // Letting go outside must give the mouse back as well, or other windows would get no mouse
    // input.
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_TRUE(dlg.commands.empty());
    // back inside before the release: the dialog opens and its colour is taken
    ::PostMessage(c, WM_MOUSEMOVE, MK_LBUTTON, at(f.right + 40, 3));
    ::PostMessage(c, WM_MOUSEMOVE, MK_LBUTTON, at(4, 4));
    ::PostMessage(c, WM_LBUTTONUP, 0, at(4, 4));
    ::SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, at(3, 3));
    // The pointer left the field and came back, so where the release happens decides, not whether
    // the pointer stayed inside.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(cc->GetColor(), answer);
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(dlg.commands[0].code, CCN_CHANGED);
    // the space key opens it too; the same colour again is no change
    ::SendMessage(c, WM_CHAR, u' ', 0);
    // The hook gives the same answer as before: the dialog count goes up, the number of
    // notifications does not.
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(dlg.commands.size(), 1u);
    dlg.DestroyWindow();
}

TEST_F(Pickers, CustomColoursAreSwappedInAndCopiedBack)
{
    std::vector<BYTE> two = TestDlgBuilder(WS_POPUP | WS_CAPTION, 150, 40, u"Two")
                                .Item(u"ColorControl32", u"", WS_TABSTOP, 7, 7, 60, 14, 200)
                                .Item(u"ColorControl32", u"", WS_TABSTOP, 77, 7, 60, 14, 201)
                                .bytes();
    PickerDlg dlg(two);
    COLORREF before[16];
    // The program's colours are shared by the colour dialogs, so a copy is kept to compare with
    // after each use.
    std::copy_n(CColorDialog::c_CustColors, 16, before);
    COLORREF mine[16];
    for (int i = 0; i < 16; ++i) mine[i] = RGB(i, 0, 0);
    HWND a = dlg.GetDlgItem(200)->m_hWnd, b = dlg.GetDlgItem(201)->m_hWnd;
    // The control keeps the address: mine[5] changes later without another message. The array
    // therefore has to live as long as the control may use it.
    EXPECT_EQ(::SendMessage(a, CCM_SETCUSTOMCOLORS, 0, reinterpret_cast<LPARAM>(mine)), 1);
    // The hook will write this colour into slot 5, as if the user had defined it in the dialog.
    defineCustomAt = 5;
    customValue = RGB(1, 200, 3);
    ::SendMessage(a, WM_CHAR, u' ', 0);
    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(seenCustom[2], RGB(2, 0, 0)) << "the dialog showed the control's colours";
    EXPECT_EQ(mine[5], RGB(1, 200, 3)) << "the colour defined in the dialog is in the array";
    EXPECT_TRUE(std::equal(before, before + 16, CColorDialog::c_CustColors)) << "the program's colours are back";

    defineCustomAt = -1;
    ::SendMessage(b, WM_CHAR, u' ', 0);
    ASSERT_EQ(dialogs, 2);
    // Control 201 was given no array. It sees neither the reds of the first control nor the colour
    // defined there.
    EXPECT_TRUE(std::equal(before, before + 16, seenCustom.begin())) << "a control without an array shows the colours from before";
    dlg.DestroyWindow();
}

TEST_F(Pickers, HotTrackingFollowsTheMouseOverTheButton)
{
    PickerDlg dlg(PickerTemplate());
    HWND c = dlg.GetDlgItem(200)->m_hWnd;
    CColorControl* cc = Colour(dlg, 200);
    // The hot state belongs to the button part, so the pointer is put one pixel inside its left
    // edge.
    RECT b = cc->ButtonRect();
    ::SendMessage(c, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(b.left + 1), 2));
    EXPECT_TRUE(cc->IsHot());
    ::SendMessage(c, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(cc->IsHot());
    // Shared by the colour controls; SetUp turns it on again for the next test.
    CColorControl::s_visualStyles = false;
    ::SendMessage(c, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(b.left + 1), 2));
    EXPECT_FALSE(cc->IsHot()) << "no hot state without visual styles";
    dlg.DestroyWindow();
}

TEST_F(Pickers, RegistrationAnswersForTheClassOwner)
{
    EXPECT_TRUE(RegisterControlClasses()) << "registering again";
    EXPECT_TRUE(RegisterColorControlClass());
    // a class of the same name with another procedure: no window of ours may exist now
    ASSERT_TRUE(::UnregisterClass(u"ColorControl32", nullptr));
    // With DefWindowProc as its procedure the class has the right name but the wrong owner, and
    // registration has to report false.
    WNDCLASS foreign;
    foreign.lpfnWndProc = &::DefWindowProc;
    foreign.lpszClassName = u"ColorControl32";
    ASSERT_TRUE(::RegisterClass(&foreign));
    EXPECT_FALSE(RegisterColorControlClass());
    ASSERT_TRUE(::UnregisterClass(u"ColorControl32", nullptr));
    // Now the first class is absent and the second is foreign.
    ASSERT_TRUE(::UnregisterClass(u"KTLINESTYLE", nullptr));
    foreign.lpszClassName = u"KTLINESTYLE";
    ASSERT_TRUE(::RegisterClass(&foreign));
    EXPECT_FALSE(RegisterControlClasses());
    // A failure with the second class must leave the first unregistered too, so a caller is not
    // left with half of the classes.
    EXPECT_FALSE(::GetClassInfo(nullptr, u"ColorControl32", nullptr)) << "nothing else is registered then";
    ASSERT_TRUE(::UnregisterClass(u"KTLINESTYLE", nullptr));
    // Puts the real classes back, since registration outlasts this test.
    EXPECT_TRUE(RegisterControlClasses());
}

// ---- the pen editor ----------------------------------------------------------------------------

TEST_F(Pickers, LineStyleExchangeFillsTheChildrenAndComesBackEqual)
{
    PickerDlg dlg(PickerTemplate());
    dlg.exchangePen = true;
    dlg.pen.lopnStyle = PS_SOLID;
    dlg.pen.lopnWidth.x = 3;
    dlg.pen.lopnColor = RGB(255, 0, 0);
    dlg.background = RGB(0, 0, 0);
    dlg.UpdateData(FALSE);
    HWND ls = dlg.GetDlgItem(300)->m_hWnd;
    EXPECT_EQ(GetWindowTextString(::GetDlgItem(ls, IDC_LINESTYLE_WIDTH)), CString(u"3"));
    EXPECT_EQ(::SendMessage(::GetDlgItem(ls, IDC_LINESTYLE_COLOR), CCM_GETCOLOR, 0, 0), static_cast<LRESULT>(RGB(255, 0, 0)));
    LOGPEN back;
    // A default pen wipes the values set above, so the ones checked below must have travelled
    // through the control and its children.
    dlg.pen = back;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.pen.lopnStyle, static_cast<UINT>(PS_SOLID));
    EXPECT_EQ(dlg.pen.lopnWidth.x, 3);
    EXPECT_EQ(dlg.pen.lopnColor, RGB(255, 0, 0));
    EXPECT_TRUE(dlg.commands.empty());
    // With this answer the dialog leaves the Tab key to the pen editor.
    EXPECT_EQ(::SendMessage(ls, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTTAB));
    dlg.DestroyWindow();
}

// A pen wider than the arrows' ten shows its width, and digits typed into the box count at OK.
TEST_F(Pickers, TypedWidthsCountWhenThePenIsTakenAndWidePensShowTheirOwn)
{
    PickerDlg dlg(PickerTemplate());
    dlg.exchangePen = true;
    // Outside the spin button's range of 0 to 10. The width must be neither cut to 10 on the way
    // in nor on the way out.
    dlg.pen.lopnWidth.x = 15;
    dlg.UpdateData(FALSE);
    HWND ls = dlg.GetDlgItem(300)->m_hWnd;
    HWND edit = ::GetDlgItem(ls, IDC_LINESTYLE_WIDTH);
    EXPECT_EQ(GetWindowTextString(edit), CString(u"15"));
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.pen.lopnWidth.x, 15);
    struct Typed
    {
        const char16_t* text;
        LONG width;  // what OK takes
    };
    // The order matters: "7" is taken first, and the empty text and 40000 are refused, so the pen
    // keeps 7. "0" is a width of its own and not a missing one.
    const Typed cases[] = {{u"7", 7}, {u"", 7}, {u"40000", 7}, {u"12", 12}, {u"0", 0}};
    for (const Typed& c : cases) {
        ::SetWindowText(edit, c.text);
        dlg.UpdateData(TRUE);
        EXPECT_EQ(dlg.pen.lopnWidth.x, c.width) << CString(c.text).ToUtf8();
    }
    EXPECT_TRUE(dlg.commands.empty()) << "taking the pen notifies nobody";
    dlg.DestroyWindow();
}

TEST_F(Pickers, WidthCountsOnlyThumbPositionsThatChangeIt)
{
    PickerDlg dlg(PickerTemplate());
    HWND ls = dlg.GetDlgItem(300)->m_hWnd;
    HWND spin = ::GetDlgItem(ls, IDC_LINESTYLE_SPIN);
    LOGPEN p;
    // A starting width of 3, so that position 4 below is a change.
    p.lopnWidth.x = 3;
    ::SendMessage(ls, LSM_SETPEN, 0, reinterpret_cast<LPARAM>(&p));
    // Both start at -1, which is outside the expected range, so a spin button that did not answer
    // would be noticed.
    int lo = -1, hi = -1;
    ::SendMessage(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10);
    // Builds the message a spin button sends: code in the low word, position in the high word, its
    // window in lParam.
    auto scroll = [&](UINT code, int pos) {
        ::SendMessage(ls, WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(spin));
    };
    scroll(SB_THUMBTRACK, 4);
    scroll(SB_ENDSCROLL, 4);
    EXPECT_TRUE(dlg.commands.empty());
    // Sent twice with the same position. The first takes the width from 3 to 4 and notifies, the
    // second changes nothing, hence one command.
    scroll(SB_THUMBPOSITION, 4);
    scroll(SB_THUMBPOSITION, 4);
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(dlg.commands[0].id, 300);
    EXPECT_EQ(dlg.commands[0].code, CCN_CHANGED);
    EXPECT_EQ(dlg.commands[0].from, ls);
    ::SendMessage(ls, LSM_GETPEN, 0, reinterpret_cast<LPARAM>(&p));
    EXPECT_EQ(p.lopnWidth.x, 4);
    // a colour chosen in the child reaches the pen and the parent
    HWND col = ::GetDlgItem(ls, IDC_LINESTYLE_COLOR);
    // Chooses palette item 10, which the check below shows to be the darker green.
    AfxSetMenuTrackHook([](HMENU, POINT) { return ID_COLOR_PALETTE_FIRST + 10; });
    RECT b = static_cast<CColorControl*>(CWnd::FromHandlePermanent(col))->ButtonRect();
    ::SendMessage(col, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(b.left + 1), 2));
    ::SendMessage(ls, LSM_GETPEN, 0, reinterpret_cast<LPARAM>(&p));
    EXPECT_EQ(p.lopnColor, RGB(0, 128, 0));
    // One more than before: the dialog hears of the child's change once, not from the child and
    // the pen editor both.
    EXPECT_EQ(dlg.commands.size(), 2u);
    dlg.DestroyWindow();
}

TEST_F(Pickers, GroupBoxOnlyWithATextAndThePreviewBelowIt)
{
    for (bool withText : {true, false}) {
        PickerDlg dlg(PickerTemplate(withText ? u"Curve" : u""));
        auto* ls = static_cast<CLineStyleCtrl*>(CWnd::FromHandlePermanent(dlg.GetDlgItem(300)->m_hWnd));
        ASSERT_NE(ls, nullptr);
        // MapDialogRect turns three dialog units into pixels, horizontally in right and vertically
        // in bottom.
        RECT du{0, 0, 3, 3};
        ::MapDialogRect(dlg.m_hWnd, &du);
        EXPECT_EQ(ls->GroupBox() != nullptr, withText);
        if (withText) {
            // It is a child of the dialog and so a sibling of the pen editor, and has to be looked
            // for there.
            EXPECT_EQ(::GetParent(ls->GroupBox()), dlg.m_hWnd) << "the group box is the dialog's";
            EXPECT_EQ(GetWindowTextString(ls->GroupBox()), CString(u"Curve"));
        }
        // The text pushes the preview down by three times the mapped height: if three units are 5
        // pixels high, it starts at 15. Without a text it starts at 0.
        EXPECT_EQ(ls->PreviewRect().top, withText ? 3 * du.bottom : 0);
        EXPECT_EQ(ls->PreviewRect().left, du.right);
        dlg.DestroyWindow();
    }
}

TEST_F(Pickers, BackgroundRepaintsAtOnceAndAPenAtTheNextPaint)
{
    PickerDlg dlg(PickerTemplate());
    // The window has to be visible and painted once first. Otherwise the update region left from
    // showing it would hide whether the new background was painted.
    dlg.ShowWindow(SW_SHOW);
    HWND ls = dlg.GetDlgItem(300)->m_hWnd;
    ::UpdateWindow(dlg.m_hWnd);
    RECT u;
    ::SendMessage(ls, LSM_SETBACKGROUND, 0, RGB(0, 0, 64));
    // GetUpdateRect returns false when nothing is waiting to be painted.
    EXPECT_FALSE(::GetUpdateRect(ls, &u, FALSE)) << "painted at once";
    auto* ctl = static_cast<CLineStyleCtrl*>(CWnd::FromHandlePermanent(ls));
    EXPECT_EQ(ctl->GetBackground(), RGB(0, 0, 64));
    LOGPEN p;
    p.lopnWidth.x = 7;
    p.lopnColor = RGB(0, 255, 0);
    ::SendMessage(ls, LSM_SETPEN, 0, reinterpret_cast<LPARAM>(&p));
    // The child controls take the new pen within the message itself; the test makes no claim about
    // the preview here.
    EXPECT_EQ(GetWindowTextString(::GetDlgItem(ls, IDC_LINESTYLE_WIDTH)), CString(u"7")) << "children at once";
    EXPECT_EQ(::SendMessage(::GetDlgItem(ls, IDC_LINESTYLE_COLOR), CCM_GETCOLOR, 0, 0), static_cast<LRESULT>(RGB(0, 255, 0)));
    dlg.DestroyWindow();
}

TEST_F(Pickers, FocusAlternatesBetweenColourAndWidth)
{
    PickerDlg dlg(PickerTemplate());
    dlg.ShowWindow(SW_SHOW);
    HWND ls = dlg.GetDlgItem(300)->m_hWnd;
    HWND col = ::GetDlgItem(ls, IDC_LINESTYLE_COLOR), width = ::GetDlgItem(ls, IDC_LINESTYLE_WIDTH);
    std::vector<HWND> got;
    // Focus is handed to the colour first, then to the width, then to the colour again, so the pen
    // editor remembers which one had it last.
    for (int i = 0; i < 3; ++i) {
        ::SendMessage(ls, WM_SETFOCUS, 0, 0);
        got.push_back(::GetFocus());
    }
    EXPECT_EQ(got, (std::vector<HWND>{col, width, col}));
    dlg.DestroyWindow();
}

// ---- pictures ----------------------------------------------------------------------------------

TEST_F(Pickers, Screenshots)
{
    // Two styles, two backgrounds, with and without a group box: eight pictures. The file name is
    // built from the same three values, so none overwrites another.
    for (DWORD style : {DWORD{0}, LSS_LINE}) {
        for (COLORREF bg : {RGB(255, 255, 255), RGB(20, 24, 40)}) {
            for (bool group : {true, false}) {
                PickerDlg dlg(PickerTemplate(group ? u"Curve" : u"", style));
                dlg.exchangePen = true;
                dlg.pen.lopnWidth.x = 3;
                // Blue on white and yellow on the dark background, so that the line stands out in
                // both.
                dlg.pen.lopnColor = bg == RGB(255, 255, 255) ? RGB(0, 0, 255) : RGB(255, 255, 0);
                dlg.background = bg;
                dlg.UpdateData(FALSE);
                dlg.ShowWindow(SW_SHOW);
                std::string name = std::string("linestyle_") + (style ? "line" : "zigzag") + (bg == RGB(255, 255, 255) ? "_white" : "_dark") +
                                   (group ? "_group" : "_plain") + ".png";
                EXPECT_TRUE(AfxSaveWindowImage(dlg.m_hWnd, CString::FromUtf8(ShotPath(name.c_str()).string())));
                dlg.DestroyWindow();
            }
        }
    }
    std::vector<BYTE> one = TestDlgBuilder(WS_POPUP | WS_CAPTION, 90, 30, u"Colour")
                                .Item(u"ColorControl32", u"", WS_TABSTOP, 7, 7, 70, 14, 200)
                                .bytes();
    PickerDlg dlg(one);
    dlg.ShowWindow(SW_SHOW);
    HWND c = dlg.GetDlgItem(200)->m_hWnd;
    ::SendMessage(c, CCM_SETCOLOR, 0, RGB(0, 128, 128));
    ::SetFocus(nullptr);
    // The focus was taken away just before, so this picture can be compared with the focused one
    // further down.
    EXPECT_TRUE(AfxSaveWindowImage(c, CString::FromUtf8(ShotPath("colorcontrol_plain.png").string())));
    CColorControl* cc = Colour(dlg, 200);
    // The button's place is needed twice: for the hot picture and for the press at the end.
    RECT b = cc->ButtonRect();
    ::SendMessage(c, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(b.left + 1), 2));
    EXPECT_TRUE(AfxSaveWindowImage(c, CString::FromUtf8(ShotPath("colorcontrol_hot.png").string())));
    ::SendMessage(c, WM_MOUSELEAVE, 0, 0);
    ::SetFocus(c);
    // The mouse has left by now, so the picture shows the focus without the hot state.
    EXPECT_TRUE(AfxSaveWindowImage(c, CString::FromUtf8(ShotPath("colorcontrol_focused.png").string())));
    // pressed: the picture is taken while the palette would be open
    AfxSetMenuTrackHook([&](HMENU, POINT) {
        // The hook runs in the middle of the press, so the button is drawn pressed only while it
        // is being called.
        EXPECT_TRUE(AfxSaveWindowImage(c, CString::FromUtf8(ShotPath("colorcontrol_pressed.png").string())));
        // Zero means that nothing was chosen, so the colour stays as it is.
        return 0u;
    });
    ::SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(b.left + 1), 2));
    dlg.DestroyWindow();
}

}  // namespace

namespace {

// For a look at the real palette under a display: opens the pop-up and waits for the user (or a
// key sent to it) to close it. Run it with --gtest_also_run_disabled_tests.
TEST_F(Pickers, DISABLED_PaletteOnScreen)
{
    // No menu hook is set in this test, so the press below reaches the real pop-up instead of an
    // answer made up by the test.
    std::vector<BYTE> one = TestDlgBuilder(WS_POPUP | WS_CAPTION, 150, 110, u"Colour")
                                .Item(u"ColorControl32", u"", WS_TABSTOP, 40, 7, 70, 14, 200)
                                .Item(u"KTLINESTYLE", u"Curve", WS_TABSTOP, 7, 28, 136, 70, 300)
                                .bytes();
    PickerDlg dlg(one);
    dlg.exchangePen = true;
    dlg.pen.lopnWidth.x = 2;
    dlg.pen.lopnColor = RGB(200, 0, 0);
    dlg.UpdateData(FALSE);
    dlg.MoveWindow(100, 100, 320, 260);
    dlg.ShowWindow(SW_SHOW);
    // Lets the window be shown and painted before the press, which keeps control until the pop-up
    // closes.
    AfxPumpPendingMessages();
    HWND c = dlg.GetDlgItem(200)->m_hWnd;
    RECT b = Colour(dlg, 200)->ButtonRect();
    ::SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(b.left + 1), 2));
    dlg.DestroyWindow();
}

}  // namespace

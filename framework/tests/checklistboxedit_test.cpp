// Renaming check list entries in place, and the signal colour dialog that lists signals with them.
#include "framework/checklistboxedit.h"
#include "framework/linestylectrl.h"
#include "framework/sidebarcolordlg.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/menu.h"
#include "resources/praxium/ids/framework_pickers.h"
#include "dlg_builder.h"
#include "ui_fixture.h"

#include <filesystem>

namespace {

// A visible dialog with the list under test as control 401. The tests count on its starting state:
// Alpha at 0, Beta at 1 with the one check mark, Gamma at 2.
class ListDlg : public CDialog
{
public:
    ListDlg()
    {
        CreateIndirect(TestDlgBuilder(WS_POPUP | WS_CAPTION, 160, 100, u"List")
                           .Item(u"ListBox", u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_TABSTOP, 7, 7, 100, 80, 401)
                           .Item(u"Button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 7, 40, 14, IDOK)
                           .bytes());
        // The template creates a plain ListBox window, so it has to be attached to the member
        // first; the calls after this go through that window.
        list.SubclassDlgItem(401, this);
        for (const char16_t* s : {u"Alpha", u"Beta", u"Gamma"}) list.AddString(s);
        list.SetCheck(1, 1);
        ShowWindow(SW_SHOW);
    }
    // Members are destroyed after this body has run, so the window goes while list is still alive
    // to see its messages.
    ~ListDlg() override { DestroyWindow(); }
    CCheckListBoxEdit list;
    CString Text(int i) const
    {
        CString t;
        list.GetText(i, t);
        return t;
    }
    RECT Row(int i) const
    {
        RECT r{};
        list.SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // The message is sent, not posted, so a started edit is already there when this returns. The
    // point lies two pixels under the top of the row, in the list's client coordinates.
    void DoubleClick(int i) const
    {
        RECT r = Row(i);
        list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, static_cast<WORD>(r.top + 2)));
    }
};

class CheckListEdit : public UiTest
{
protected:
    void TearDown() override
    {
        // EditField is static, so an edit left open by one test would be found by the next.
        EXPECT_EQ(CCheckListBoxEdit::EditField(), nullptr) << "no edit left running";
        UiTest::TearDown();
    }
    // Replaces the whole text in one call, whatever was there before. An edit has to be running.
    static void Type(const CString& text) { ::SetWindowText(CCheckListBoxEdit::EditField(), text); }
    // Goes straight to the edit's window procedure, past the queue and TranslateMessage, so no
    // WM_CHAR follows the key.
    static void Key(int vk) { ::SendMessage(CCheckListBoxEdit::EditField(), WM_KEYDOWN, static_cast<WPARAM>(vk), 0); }
    // Lets the queue hand out what was posted, as the message loop would.
    static void Pump()
    {
        MSG m;
        // The loop ends as soon as the queue is empty; it does not wait for further messages.
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessage(&m);
        }
    }
};

TEST_F(CheckListEdit, EnterTakesTheTextAndKeepsTheCheckMark)
{
    ListDlg dlg;
    dlg.DoubleClick(1);
    HWND edit = CCheckListBoxEdit::EditField();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(::GetParent(edit), dlg.list.m_hWnd);
    EXPECT_EQ(::GetDlgCtrlID(edit), IDC_INPLACE_EDIT);
    EXPECT_EQ(GetWindowTextString(edit), CString(u"Beta"));
    // The dialog has a default button. Without this answer its keyboard handling would take Enter
    // as OK and Escape as Cancel before the edit saw them.
    EXPECT_EQ(::SendMessage(edit, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTALLKEYS));
    Type(u"Bravo");
    Key(VK_RETURN);
    EXPECT_EQ(CCheckListBoxEdit::EditField(), nullptr);
    // The handle was saved before Enter, because EditField is null by now and could not show that
    // the window itself is gone.
    EXPECT_FALSE(::IsWindow(edit));
    ASSERT_EQ(dlg.list.GetCount(), 3);
    EXPECT_EQ(dlg.Text(1), CString(u"Bravo"));
    // The mark was set on Beta, so it has to survive the change of text at the same position, and
    // entry 0 must not pick it up.
    EXPECT_EQ(dlg.list.GetCheck(1), 1);
    EXPECT_EQ(dlg.list.GetCheck(0), 0);
    EXPECT_EQ(dlg.list.GetCurSel(), 1);
}

TEST_F(CheckListEdit, EscapeLeavesTheEntryAndAnEmptyTextMakesAnEmptyEntry)
{
    ListDlg dlg;
    // One right press on a row is enough to open the edit, here on Gamma.
    dlg.list.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, static_cast<WORD>(dlg.Row(2).top + 1)));
    ASSERT_NE(CCheckListBoxEdit::EditField(), nullptr);
    Type(u"Gone");
    Key(VK_ESCAPE);
    EXPECT_EQ(dlg.Text(2), CString(u"Gamma"));
    // Ctrl+E edits the selected entry
    dlg.list.SetCurSel(0);
    // Ctrl+E arrives as control code 5, E being the fifth letter: 0x45 & 0x1F = 5.
    dlg.list.SendMessage(WM_CHAR, 5, 0);
    ASSERT_NE(CCheckListBoxEdit::EditField(), nullptr);
    EXPECT_EQ(GetWindowTextString(CCheckListBoxEdit::EditField()), CString(u"Alpha"));
    Type(u"");
    Key(VK_RETURN);
    // An empty text is a valid new name: the entry stays in the list and reads as empty, so the
    // count is still 3.
    EXPECT_EQ(dlg.list.GetCount(), 3);
    EXPECT_EQ(dlg.Text(0), CString(u""));
}

TEST_F(CheckListEdit, AClickElsewhereAcceptsAndInterruptionsCancel)
{
    ListDlg dlg;
    dlg.DoubleClick(0);
    Type(u"First");
    RECT other = dlg.Row(2);
    ::PostMessage(dlg.list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, static_cast<WORD>(other.top + 2)));
    // The press was posted, so the edit runs on until Pump hands the message out.
    Pump();
    EXPECT_EQ(CCheckListBoxEdit::EditField(), nullptr);
    EXPECT_EQ(dlg.Text(0), CString(u"First"));

    struct Interruption
    {
        const char* what;
        UINT message;
    };
    // Each round starts from Beta and expects Beta afterwards. A round that took "Changed" would
    // therefore make the later rounds fail too.
    for (Interruption i : {Interruption{"menu opening", WM_INITMENU}, Interruption{"activation", WM_ACTIVATE},
                           Interruption{"non-client press", WM_NCLBUTTONDOWN}, Interruption{"system command", WM_SYSCOMMAND},
                           Interruption{"right press", WM_RBUTTONDOWN}}) {
        dlg.DoubleClick(1);
        ASSERT_NE(CCheckListBoxEdit::EditField(), nullptr) << i.what;
        Type(u"Changed");
        // a right press on the list itself starts a new edit after cancelling; aim it at the dialog
        ::PostMessage(dlg.m_hWnd, i.message, i.message == WM_ACTIVATE ? WA_INACTIVE : 0, 0);
        Pump();
        EXPECT_EQ(CCheckListBoxEdit::EditField(), nullptr) << i.what;
        EXPECT_EQ(dlg.Text(1), CString(u"Beta")) << i.what;
    }
}

TEST_F(CheckListEdit, NothingStartsBelowTheLastEntryOrInAnEmptyList)
{
    ListDlg dlg;
    RECT last = dlg.Row(2);
    // Three row heights under the last entry: with rows 16 high the third ends at 48 and the press
    // lands at 96.
    dlg.list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, static_cast<WORD>(last.bottom + 3 * (last.bottom - last.top))));
    EXPECT_EQ(CCheckListBoxEdit::EditField(), nullptr);
    dlg.list.ResetContent();
    // The same kind of point hit entry 0 before; with the content gone there is no row to edit.
    dlg.list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 2));
    EXPECT_EQ(CCheckListBoxEdit::EditField(), nullptr);
}

TEST_F(CheckListEdit, ChecksMoveWithTheirEntries)
{
    ListDlg dlg;
    dlg.list.InsertString(0, u"Zero");
    // Alpha is now 1 and Beta 2; deleting entry 0 below moves the mark back to 1.
    EXPECT_EQ(dlg.list.GetCheck(2), 1) << "Beta moved down with its mark";
    dlg.list.DeleteString(0);
    EXPECT_EQ(dlg.list.GetCheck(1), 1);
    // An index past the three entries gives -1, which callers can tell from an unchecked 0.
    EXPECT_EQ(dlg.list.GetCheck(9), -1);
    RECT r = dlg.Row(0);
    // The box is worked out from the row's rectangle, so it is in list coordinates too and can be
    // used for the press as it is.
    RECT box = CCheckListBox::CheckBoxRect(r);
    dlg.list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(box.left + 2), static_cast<WORD>(box.top + 2)));
    EXPECT_EQ(dlg.list.GetCheck(0), 1) << "a press on the box checks it";
}

// ---- the signal colour dialog ------------------------------------------------------------------

TEST(SignalColours, ListItemKIsTheKthAvailableSignal)
{
    struct Case
    {
        DWORD available;
        int item, signal;
    };
    // In 0b1011 the set bits are 0, 1 and 3, so item 2 is signal 3 and item 3 does not exist,
    // giving -1. The value with just the top bit set shows that bit 31 is reached.
    for (Case c : {Case{0b1011, 0, 0}, Case{0b1011, 1, 1}, Case{0b1011, 2, 3}, Case{0b1011, 3, -1}, Case{0, 0, -1},
                   Case{0x80000000u, 0, 31}, Case{0b1, -1, -1}})
        EXPECT_EQ(CSideBarColorDlg::SignalOfItem(c.available, c.item), c.signal) << c.available << " " << c.item;
}

class SignalDialog : public UiTest
{
protected:
    // The red part is the signal number plus one, so a colour tells which signal it came from:
    // RGB(4, 0, 0) is signal 3.
    COLORREF colours[4] = {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0)};
    void SetUp() override
    {
        UiTest::SetUp();
        // The dialog holds a colour control, whose window class must be registered before the
        // dialog is created.
        ASSERT_TRUE(RegisterControlClasses());
    }
    // Runs the dialog modally; act is what the user does in it.
    INT_PTR Run(CSideBarColorDlg& dlg, std::function<void(CSideBarColorDlg&)> act)
    {
        // DoModal does not return while the dialog is open, so act runs from this hook. It has to
        // end the dialog itself with IDOK or IDCANCEL. The hook refers to locals and is removed
        // before they go.
        AfxSetModalHook([&](HWND h) {
            if (h == dlg.m_hWnd) act(dlg);
        });
        INT_PTR r = dlg.DoModal();
        AfxSetModalHook(nullptr);
        return r;
    }
};

TEST_F(SignalDialog, ItemTwoEditsSignalThreeAndOkTakesColoursAndChecks)
{
    // Shown is 0b0011 and available 0b1011: items 0 to 2 stand for signals 0, 1 and 3, and the
    // first two start checked.
    CSideBarColorDlg dlg(colours, 4, IDS_TEST_SIGNAL_FIRST, 0b0011, 0b1011);
    std::vector<CString> names;
    INT_PTR r = Run(dlg, [&](CSideBarColorDlg& d) {
        for (int i = 0; i < d.List().GetCount(); ++i) {
            CString t;
            d.List().GetText(i, t);
            names.push_back(t);
        }
        EXPECT_EQ(d.List().GetCheck(0), 1);
        EXPECT_EQ(d.List().GetCheck(1), 1);
        EXPECT_EQ(d.List().GetCheck(2), 0);
        HWND colour = d.GetDlgItem(IDC_SIGNAL_COLOR)->m_hWnd;
        EXPECT_EQ(::SendMessage(colour, CCM_GETCOLOR, 0, 0), static_cast<LRESULT>(RGB(1, 0, 0)));
        d.List().SetCurSel(2);
        // LB_SETCURSEL sends the parent no notification, so the one a user's click would cause is
        // sent by hand.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SIGNAL_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(d.List().m_hWnd));
        EXPECT_EQ(::SendMessage(colour, CCM_GETCOLOR, 0, 0), static_cast<LRESULT>(RGB(4, 0, 0))) << "signal 3's colour";
        ::SendMessage(colour, CCM_SETCOLOR, 0, RGB(0, 0, 200));
        d.List().SetCheck(2, 1);
        d.List().SetCheck(0, 0);
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(names, (std::vector<CString>{u"Voltage U1", u"Current I1", u"Power P"}));
    EXPECT_EQ(colours[3], RGB(0, 0, 200));
    // Item 2 was edited; had the item number been used as the signal number, this colour would
    // have changed.
    EXPECT_EQ(colours[2], RGB(3, 0, 0));
    // Items 1 and 2 end up checked, which are signals 1 and 3: 0b0010 | 0b1000 = 0b1010.
    EXPECT_EQ(dlg.m_dwShown, 0b1010u);
}

TEST_F(SignalDialog, CancelLeavesColoursAndMask)
{
    // With four signals available, item and signal numbers are the same.
    CSideBarColorDlg dlg(colours, 4, IDS_TEST_SIGNAL_FIRST, 0b0001, 0b1111);
    CString third;
    INT_PTR r = Run(dlg, [&](CSideBarColorDlg& d) {
        d.List().GetText(2, third);
        ::SendMessage(d.GetDlgItem(IDC_SIGNAL_COLOR)->m_hWnd, CCM_SETCOLOR, 0, RGB(9, 9, 9));
        d.List().SetCheck(3, 1);
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(third, CString(u"U2")) << "a name without a line break is shown whole";
    // The new colour was set while signal 0 was showing, yet the caller's array keeps the old one
    // until OK.
    EXPECT_EQ(colours[0], RGB(1, 0, 0));
    EXPECT_EQ(dlg.m_dwShown, 0b0001u);
}

TEST_F(SignalDialog, Screenshot)
{
    COLORREF shown[4] = {RGB(220, 30, 30), RGB(30, 120, 220), RGB(40, 160, 60), RGB(230, 160, 0)};
    CSideBarColorDlg dlg(shown, 4, IDS_TEST_SIGNAL_FIRST, 0b1001, 0b1111);
    Run(dlg, [&](CSideBarColorDlg& d) {
        auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        // The picture is taken inside act, while the window still exists. The test checks that
        // saving works, not what the picture shows.
        EXPECT_TRUE(AfxSaveWindowImage(d.m_hWnd, CString::FromUtf8((dir / "signal_colors.png").string())));
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
}

}  // namespace

/*
 * Drives an editable list box through keyboard and mouse input and compares its entries, selection
 * and scroll position with the notifications it sends. Editing an entry runs a modal loop inside
 * the key or click that opened it, so the call does not return until the edit closes. The keys for
 * the edit are therefore queued beforehand on a helper window, which types them once the edit has
 * the focus. A recording notifier notes the order of the events and can refuse to leave or remove
 * an entry.
 */
#include "framework/vslistbox.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/msgmap.h"
#include "ui_fixture.h"

#include <cctype>
#include <functional>
#include <string>

namespace {

// A private message that tells the typist to run its queued work.
constexpr UINT WM_RUN_QUEUED = WM_APP + 7;

// Runs work posted to it from inside a modal loop, so keys typed there reach the edit that has
// the focus then.
class Typist : public CWnd
{
public:
    // Work waiting for the next run; all of it runs in one go, in the order it was added.
    std::vector<std::function<void()>> work;
    int rounds = 0;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_RUN_QUEUED) {
            // waits, a bounded number of rounds, for the in-place edit to take the focus
            HWND f = ::GetFocus();
            // The message can arrive before the key that opens the edit has been handled. It is
            // then posted again, which gives the loop another turn. The number 8 is the control id
            // of the in-place edit. At the fiftieth round the work runs even without an edit, so a
            // test cannot wait forever.
            if ((!f || ::GetDlgCtrlID(f) != 8) && ++rounds < 50) {
                PostMessage(WM_RUN_QUEUED);
                return 0;
            }
            rounds = 0;
            // The list is moved out before it runs, so work that queues more work does not change
            // the vector being walked. The clear puts the moved-from vector into a known empty
            // state.
            auto todo = std::move(work);
            work.clear();
            for (auto& f : todo) f();
            return 0;
        }
        return CWnd::WindowProc(msg, w, l);
    }
};

// Sends the whole key sequence in one batch, so a modifier and its key stay together. The pump
// then dispatches it, unless the caller is already inside a modal loop that has to do so itself.
void ListKeys(std::initializer_list<std::pair<UINT, bool>> keys, bool pump = true)
{
    std::vector<INPUT> in;
    for (auto [vk, down] : keys) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = static_cast<WORD>(vk);
        i.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    if (pump) AfxPumpPendingMessages();
}

// Inside a modal loop: the loop itself must fetch what is typed.
void Type(UINT vk) { ListKeys({{vk, true}, {vk, false}}, false); }

// When the key opens an edit, the pump runs the edit's loop, so this returns after the edit has
// ended and the results can be checked at once.
void Press(UINT vk) { ListKeys({{vk, true}, {vk, false}}); }
// The modifier goes down first and comes up last, so it is held for the whole key stroke.
void PressWith(UINT modifier, UINT vk) { ListKeys({{modifier, true}, {vk, true}, {vk, false}, {modifier, false}}); }

// Records what the list reports. Questions about leaving an entry go into a list of their own, so
// the expected events do not have to name them.
struct Recorder : IVSListBoxNotifier
{
    std::vector<std::string> events;
    std::vector<CString> leftTexts;
    // Set by a test to make the matching question answer no; the question is recorded all the
    // same.
    bool vetoLeave = false, vetoRemove = false;
    int created = 0;

    static std::string Name(CVSListCtrlItem* i) { return i ? i->GetText().ToUtf8() : "null"; }
    CVSListCtrlItem* OnCreateNewItem() override
    {
        // Counts entries asked for, including those thrown away later because nothing was typed.
        ++created;
        return new CVSListCtrlTextItem();
    }
    BOOL OnCanLeaveItem(CVSListCtrlItem* i) override
    {
        leftTexts.push_back(i->GetText());  // reads the item: a freed one shows under the sanitizer
        return !vetoLeave;
    }
    void OnSelectionChanged(CVSListCtrlItem* i) override { events.push_back("sel " + Name(i)); }
    void OnAfterAddItem(CVSListCtrlItem* i) override { events.push_back("add " + Name(i)); }
    void OnAfterRenameItem(CVSListCtrlItem* i) override { events.push_back("rename " + Name(i)); }
    BOOL OnBeforeRemoveItem(CVSListCtrlItem* i) override
    {
        events.push_back("remove? " + Name(i));
        return !vetoRemove;
    }
    void OnAfterMoveItemUp(CVSListCtrlItem* i) override { events.push_back("up " + Name(i)); }
    void OnAfterMoveItemDown(CVSListCtrlItem* i) override { events.push_back("down " + Name(i)); }
};

class ListEditor : public UiTest
{
protected:
    CWnd parent;
    CVSListBox box;
    Typist typist;
    Recorder notifier;

    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"list", WS_POPUP | WS_VISIBLE, 0, 0, 320, 260, nullptr,
                                    nullptr));
        // A separate window that is not shown: it exists to receive its message and stays out of
        // the screenshots.
        ASSERT_TRUE(typist.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
        ASSERT_TRUE(box.Create(u"Menu &Contents:", WS_VISIBLE, CRect(10, 10, 250, 200), &parent, 901));
        box.SetStandardButtons();
        List().SetNotifier(&notifier);
        AfxPumpPendingMessages();
    }
    void TearDown() override
    {
        // The windows go before the fixture's members, so the list is gone while the notifier it
        // points to is still alive.
        box.DestroyWindow();
        typist.DestroyWindow();
        parent.DestroyWindow();
        UiTest::TearDown();
    }
    CVSListCtrl& List() { return box.GetList(); }
    void Fill(int n)
    {
        // The numbering starts at 0 on every call, so a second call adds repeated texts. The
        // entries are handed to the list, and nothing here deletes them.
        for (int i = 0; i < n; ++i) List().AddItem(new CVSListCtrlTextItem(CString::FromUtf8(std::to_string(i))));
    }
    // Keys that arrive once the next modal loop runs.
    void TypeInLoop(std::function<void()> f)
    {
        // Call this before the key or click that opens the edit: that call blocks until the edit
        // ends, so nothing queued after it could close the edit.
        typist.work.push_back(std::move(f));
        typist.PostMessage(WM_RUN_QUEUED);
    }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> t;
        for (int i = 0; i < List().GetCount(); ++i) t.push_back(box.GetItemText(i).ToUtf8());
        return t;
    }
    // The list's client area holds exactly rows whole rows.
    void ShowRows(int rows)
    {
        CRect w, c;
        List().GetWindowRect(&w);
        List().GetClientRect(&c);
        // The new window height is the frame, which is window less client height, plus the rows
        // and two pixels.
        List().SetWindowPos(nullptr, 0, 0, w.Width(), w.Height() - c.Height() + rows * List().GetItemHeight() + 2,
                            SWP_NOMOVE | SWP_NOZORDER);
        AfxPumpPendingMessages();
    }
};

TEST_F(ListEditor, LayoutPutsButtonsRightToLeftWithShortcutTips)
{
    ASSERT_EQ(box.GetButtonCount(), 4);
    CRect client, first, second;
    box.GetClientRect(&client);
    box.GetButton(0)->GetWindowRect(&first);
    box.GetButton(1)->GetWindowRect(&second);
    // Window rectangles come in screen coordinates and are brought into the box's own, so they can
    // be compared with the caption rectangle.
    box.ScreenToClient(&first);
    box.ScreenToClient(&second);
    // Button 0 sits at the far right, one pixel in from the edge, and the next one touches its
    // left side. The buttons leave one pixel of the caption free above and below, hence the height
    // less 2.
    EXPECT_EQ(first.right, client.right - 1);
    EXPECT_EQ(second.right, first.left);
    EXPECT_EQ(first.top, box.GetCaptionRect().top + 1);
    EXPECT_EQ(first.Height(), box.GetCaptionRect().Height() - 2);
    EXPECT_EQ(box.GetButtonTooltip(0), CString(u"New (Ins)"));
    EXPECT_EQ(box.GetButtonTooltip(3), CString(u"Move Item Down (Alt+Down Arrow)"));
    // each standard button shows its picture, not a sign
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(box.GetButton(i)->SendMessage(BM_GETIMAGE, IMAGE_BITMAP), 0) << i;
        CString text;
        box.GetButton(i)->GetWindowText(text);
        EXPECT_TRUE(text.IsEmpty()) << i;
    }
    CRect list;
    List().GetWindowRect(&list);
    box.ScreenToClient(&list);
    EXPECT_EQ(list.top, box.GetCaptionRect().bottom);
    EXPECT_EQ(List().GetItemHeight() > 0, true);
}

TEST_F(ListEditor, InsertNamesANewEntryOrDropsItWhenNothingWasTyped)
{
    Fill(1);
    List().SelectItem(0);
    List().SetFocus();
    notifier.events.clear();
    // Enter alone, with nothing typed: the new entry is asked for and then dropped without an
    // event.
    TypeInLoop([] { Type(VK_RETURN); });
    Press(VK_INSERT);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0"}));
    EXPECT_TRUE(notifier.events.empty());
    EXPECT_EQ(notifier.created, 1);

    TypeInLoop([] {
        Type('A');
        Type('B');
        Type(VK_RETURN);
    });
    Press(VK_INSERT);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0", "ab"}));
    // The entry is reported as added, with its final text, before it is reported as selected.
    EXPECT_EQ(notifier.events, (std::vector<std::string>{"add ab", "sel ab"}));
    EXPECT_EQ(List().GetCurSel(), 1);
}

TEST_F(ListEditor, RenamingInPlaceEndsWithEnterOrEscape)
{
    Fill(2);
    List().SelectItem(1);
    List().SetFocus();
    notifier.events.clear();
    // Escape drops the typed letter, so the old text stays and no rename is reported.
    TypeInLoop([] {
        Type('X');
        Type(VK_ESCAPE);
    });
    Press(VK_F2);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0", "1"}));
    EXPECT_TRUE(notifier.events.empty());

    TypeInLoop([] {
        Type('X');
        Type(VK_RETURN);
    });
    Press(VK_F2);
    // The typed letter replaces the old text as a whole: the result is x and not 1x. The key is
    // sent without Shift, hence the small letter.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0", "x"}));
    EXPECT_EQ(notifier.events, (std::vector<std::string>{"rename x"}));
    EXPECT_TRUE(List().GetItem(1)->m_dwFlags & CVSListCtrlItem::changedByEdit);
}

// The New button clicked by the mouse opens the edit from inside the button's own click: the
// edit's loop still takes what is typed, and Enter, Tab or a press elsewhere end it.
TEST_F(ListEditor, AnEditOpenedByAClickOnNewEndsWithEnterTabOrAPressElsewhere)
{
    auto mouse = [](DWORD flags, POINT at) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        in.mi.dx = at.x;
        in.mi.dy = at.y;
        ::SendInput(1, &in, sizeof(in));
    };
    CRect button;
    box.GetButton(0)->GetWindowRect(&button);
    const POINT onNew = button.CenterPoint();
    CRect outside;
    parent.GetWindowRect(&outside);
    // The parent is 320 by 260, so this point is at 300, 240 in it. The box covers 10 to 250
    // across and 10 to 200 down, which leaves the point outside.
    const POINT elsewhere{outside.right - 20, outside.bottom - 20};  // beside the list box
    struct Ending
    {
        const char* name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"enter", [] { Type(VK_RETURN); }},
        {"tab", [] { Type(VK_TAB); }},
        {"press elsewhere", [&] { mouse(MOUSEEVENTF_LEFTDOWN, elsewhere); }},
    };
    int n = 0;
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        // A different name for each ending, ta, tb and tc, so the last entry proves which round
        // created it.
        std::string name = std::string("t") + static_cast<char>('a' + n++);
        // Declared outside the queued work because the posted check writes it after that work has
        // returned.
        bool stuck = false;
        TypeInLoop([&] {
            // The virtual key of a letter is its capital's code, so the small letters of the name
            // are converted before they are typed.
            for (char c : name) Type(static_cast<UINT>(std::toupper(static_cast<unsigned char>(c))));
            e.end();
            // runs once the queue is empty, after the loop had its turn at what was typed: an
            // edit still open then is stuck, and goes
            HWND list = List().m_hWnd;
            ::PostCallToUiThread([list, &stuck] {
                if (HWND edit = ::GetDlgItem(list, 8)) {
                    stuck = true;
                    ::DestroyWindow(edit);
                    ::PostMessage(list, WM_NULL, 0, 0);  // wakes the loop to see it gone
                }
            });
        });
        // Press and release are both queued before the pump, so the click on the button is
        // complete when its handler opens the edit.
        mouse(MOUSEEVENTF_LEFTDOWN, onNew);
        mouse(MOUSEEVENTF_LEFTUP, onNew);
        AfxPumpPendingMessages();
        // Releases the button that the third ending left pressed, so the next round does not start
        // with it held down.
        mouse(MOUSEEVENTF_LEFTUP, elsewhere);
        AfxPumpPendingMessages();
        EXPECT_FALSE(stuck) << "the edit's loop never saw the ending";
        ASSERT_EQ(List().GetCount(), n);
        EXPECT_EQ(box.GetItemText(n - 1).ToUtf8(), name);
    }
}

TEST_F(ListEditor, DeletingSelectsTheNeighbourAndNeverAsksAboutTheGoneItem)
{
    Fill(3);
    List().SelectItem(2);
    List().SetFocus();
    notifier.events.clear();
    notifier.leftTexts.clear();
    Press(VK_DELETE);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0", "1"}));
    // The question comes before the removal. With the last entry gone, the selection goes to the
    // one before it, now the last.
    EXPECT_EQ(notifier.events, (std::vector<std::string>{"remove? 2", "sel 1"}));
    EXPECT_TRUE(notifier.leftTexts.empty());

    List().SelectItem(0);
    notifier.events.clear();
    Press(VK_DELETE);
    // With the first entry gone, the one that followed it is selected. After the last entry has
    // gone the selection is reported as null.
    EXPECT_EQ(notifier.events, (std::vector<std::string>{"remove? 0", "sel 1"}));
    notifier.events.clear();
    Press(VK_DELETE);
    EXPECT_EQ(notifier.events, (std::vector<std::string>{"remove? 1", "sel null"}));
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(List().GetCurrent(), nullptr);
    notifier.events.clear();
    // Delete in an empty list must not ask or report anything.
    Press(VK_DELETE);
    EXPECT_TRUE(notifier.events.empty());
}

TEST_F(ListEditor, VetoesKeepSelectionAndContents)
{
    Fill(3);
    List().SelectItem(1);
    List().SetFocus();
    notifier.events.clear();
    notifier.vetoRemove = true;
    Press(VK_DELETE);
    EXPECT_EQ(List().GetCount(), 3);
    // Refusing to leave stops both keys: Down keeps the selection, and Insert ends before a new
    // entry is even asked for, so the count of created entries stays at zero.
    notifier.vetoLeave = true;
    Press(VK_DOWN);
    Press(VK_INSERT);
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_EQ(notifier.created, 0);
    EXPECT_EQ(notifier.events, (std::vector<std::string>{"remove? 1"}));
}

TEST_F(ListEditor, AltArrowsMoveWithinTheEnds)
{
    Fill(3);
    List().SelectItem(0);
    List().SetFocus();
    notifier.events.clear();
    // The first entry cannot go higher, so this must pass without an event.
    PressWith(VK_MENU, VK_UP);
    EXPECT_TRUE(notifier.events.empty());
    PressWith(VK_MENU, VK_DOWN);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1", "0", "2"}));
    PressWith(VK_MENU, VK_DOWN);
    PressWith(VK_MENU, VK_DOWN);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1", "2", "0"}));
    // Three moves down were tried, but the third met the end of the list, so two are reported.
    EXPECT_EQ(notifier.events, (std::vector<std::string>{"down 0", "down 0"}));
    PressWith(VK_MENU, VK_UP);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1", "0", "2"}));
    EXPECT_EQ(notifier.events.back(), "up 0");
}

TEST_F(ListEditor, KeysWithModifiersDoNothing)
{
    Fill(3);
    List().SelectItem(1);
    List().SetFocus();
    notifier.events.clear();
    // Two modifiers with five keys each, ten strokes, none of which may act as the plain key does.
    for (UINT mod : {VK_SHIFT, VK_CONTROL})
        for (UINT key : {VK_HOME, VK_END, VK_DELETE, VK_INSERT, VK_F2}) PressWith(mod, key);
    EXPECT_TRUE(notifier.events.empty());
    EXPECT_EQ(notifier.created, 0);
    EXPECT_EQ(List().GetCount(), 3);
    EXPECT_EQ(List().GetCurSel(), 1);
}

TEST_F(ListEditor, NavigationMovesSelectionAndFirstVisibleRow)
{
    Fill(10);
    ShowRows(4);
    ASSERT_EQ(List().GetVisibleCount(), 4);
    // Start and first are the selection and the top row before the key, index and firstAfter the
    // same after it. Four of ten rows are visible. Down from 3 to 4 leaves the rows 0 to 3, so the
    // top moves to 1. Page keys move both by four: 9 with top 6 becomes 5 with top 2. Near the end
    // both stop at 9, while End shows the last four rows, from 6.
    struct Case { int start; int first; UINT key; int index; int firstAfter; };
    const Case cases[] = {
        {0, 0, VK_DOWN, 1, 0},   {3, 0, VK_DOWN, 4, 1},   {5, 3, VK_UP, 4, 3},     {3, 3, VK_UP, 2, 2},
        {0, 0, VK_END, 9, 6},    {9, 6, VK_HOME, 0, 0},   {0, 0, VK_NEXT, 4, 4},   {9, 6, VK_PRIOR, 5, 2},
        {2, 0, VK_PRIOR, 0, 0},  {8, 6, VK_NEXT, 9, 9},   {0, 0, VK_UP, 0, 0},     {9, 6, VK_DOWN, 9, 6},
    };
    List().SetFocus();
    for (const Case& c : cases) {
        List().SelectItem(c.start);
        // Sent after the selection, because selecting an entry may itself scroll. This list takes
        // the thumb value as the row itself, counted from 0.
        List().SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.first));
        ASSERT_EQ(List().GetFirstVisible(), c.first);
        Press(c.key);
        EXPECT_EQ(List().GetCurSel(), c.index) << c.start << " key " << c.key;
        EXPECT_EQ(List().GetFirstVisible(), c.firstAfter) << c.start << " key " << c.key;
    }
}

TEST_F(ListEditor, ScrollBarShowsOnlyWhenEntriesDoNotFit)
{
    ShowRows(4);
    auto width = [&] {
        CRect c;
        List().GetClientRect(&c);
        return c.Width();
    };
    Fill(4);
    int full = width();
    // The fifth entry no longer fits in four rows, so the scroll bar appears and narrows the
    // client area. Deleting an entry below must give that width back.
    Fill(1);
    EXPECT_LT(width(), full) << "the bar takes its room";
    List().SelectItem(4);
    List().SetFocus();
    Press(VK_DELETE);
    EXPECT_EQ(width(), full);
    EXPECT_EQ(List().GetFirstVisible(), 0);
}

TEST_F(ListEditor, AClickEditsOnlyTheCurrentEntryOfAFocusedList)
{
    Fill(3);
    ::SetFocus(nullptr);
    ::SetFocus(parent);
    AfxPumpPendingMessages();
    // One row height and two pixels down, which lies in the second row, index 1.
    int y = List().GetItemHeight() + 2;  // the second row
    int typed = 0;
    // The first click selects and focuses without opening an edit. The typist therefore waits out
    // its bounded rounds and then runs once, during the pump below.
    TypeInLoop([&] {
        ++typed;
        Type(VK_ESCAPE);
    });
    List().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, y));
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_EQ(::GetFocus(), List().m_hWnd);
    AfxPumpPendingMessages();
    EXPECT_EQ(typed, 1) << "no edit was open, so the queued keys ran outside a loop";
    notifier.events.clear();
    bool edited = false;
    // This time the entry is already current and the list has the focus, so the click opens an
    // edit. SendMessage returns after that edit has closed, so the flag is already set when it is
    // checked.
    TypeInLoop([&] {
        edited = ::GetFocus() != List().m_hWnd;
        Type(VK_ESCAPE);
    });
    List().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, y));
    EXPECT_TRUE(edited);
    EXPECT_TRUE(notifier.events.empty());
}

TEST_F(ListEditor, ScreenshotWithAnEditOpen)
{
    Fill(5);
    List().SelectItem(2);
    List().SetFocus();
    CString shot = CString::FromUtf8(std::string(::testing::TempDir()) + "list-editor-editing.png");
    TypeInLoop([&] {
        Type('N');
        Type('E');
        Type('W');
        // The picture has to be taken from inside the edit's loop; once the key press below
        // returns, the edit is gone.
        EXPECT_TRUE(AfxSaveWindowImage(parent, shot));
        Type(VK_ESCAPE);
    });
    Press(VK_F2);
    // Escape dropped the typed letters, so the entry still has its old text.
    EXPECT_EQ(box.GetItemText(2), CString(u"2"));
}

}  // namespace

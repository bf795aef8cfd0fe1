// The item-object tree view: ownership of the objects, search and traversal, moving and copying
// subtrees, deletion, the selection veto, label editing and the drag loop.
#include "framework/kttreeview.h"

#include "platform/gdiplus/gdiplus.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dc.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// File-wide because FakeItem::OnDelete has no way to reach the fixture. SetUp clears it, so names
// logged while one test's window goes down do not count in the next.
std::vector<std::string> g_deleted;  // names told OnDelete, in order

std::string Narrow(const CString& t)
{
    std::string s;
    for (char16_t c : std::u16string(t.GetString())) s += static_cast<char>(c);
    return s;
}

// The object behind one tree item. By default it refuses editing, deletion and dragging but
// accepts a rename; a test switches single objects through the fixture's obj map.
struct FakeItem : CTreeItem
{
    std::string name;
    bool edit = false, del = false, drag = false, accept = true;
    std::vector<std::string>* renames = nullptr;
    explicit FakeItem(std::string n) : name(std::move(n)) {}
    bool CanEdit() override { return edit; }
    bool Rename(const CString& text) override
    {
        if (renames) renames->push_back(Narrow(text));
        return accept;
    }
    bool CanDelete() override { return del; }
    bool CanDrag() override { return drag; }
    // The name is logged before the base runs, so no member of this object is read afterwards.
    void OnDelete() override
    {
        g_deleted.push_back(name);
        CTreeItem::OnDelete();
    }
    // Four different numbers, so a result shows both state and kind: closed gives 4 and 6,
    // expanded gives 5 and 7.
    void GetImages(int& image, int& selected, bool expanded) override
    {
        image = expanded ? 5 : 4;
        selected = expanded ? 7 : 6;
    }
};

// Turns the view's overridable decisions into switches and its notifications into logs, so a test
// sets the answers first and reads the outcome afterwards.
class TestView : public CKTTreeView
{
public:
    bool vetoSelection = false, copies = false;
    std::vector<std::string> renamed;
    std::vector<HTREEITEM> accepting, dropped;
    int selectionChanges = 0;
    bool CanChangeSelection() override { return !vetoSelection; }
    void OnSelectionChanged() override { ++selectionChanges; }
    void OnItemRenamed(const CString& text) override { renamed.push_back(Narrow(text)); }
    // Handing back the same data means there is no second object, and MoveItem then refuses to
    // copy. With copies set, a new object gets the name plus an apostrophe, "A1" becoming "A1'",
    // while its switches start at their defaults.
    LPARAM CopyItemData(HTREEITEM item, LPARAM data) override
    {
        if (!copies) return data;
        auto* o = reinterpret_cast<FakeItem*>(data);
        return reinterpret_cast<LPARAM>(new FakeItem(o->name + "'"));
    }
    // With drop false this is only a question, so hovering leaves dropped unchanged; a target is
    // recorded only when drop is true and the target accepts.
    bool DropOnItem(HTREEITEM target, bool drop) override
    {
        bool ok = std::find(accepting.begin(), accepting.end(), target) != accepting.end();
        if (drop && ok) dropped.push_back(target);
        return ok;
    }
};

class TreeViewTest : public ::testing::Test
{
protected:
    CWnd parent;
    TestView* view = nullptr;
    // Handles by name as they were at insertion. MoveItem creates new items, so entries for a
    // moved subtree go stale unless the test stores the returned handle; the pointers in obj stay
    // right across a move.
    std::map<std::string, HTREEITEM> h;
    std::map<std::string, FakeItem*> obj;

    void SetUp() override
    {
        AfxPumpPendingMessages();
        g_deleted.clear();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"tree", WS_POPUP, 0, 0, 260, 300, nullptr, nullptr));
        view = new TestView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 240, 280), &parent, 1));
        parent.ShowWindow(SW_SHOW);
    }
    // The parent may already be gone, since one test destroys it itself. The beep hook and Ctrl
    // probe are static and hold lambdas that refer to a test's locals, so they must not outlast
    // it.
    void TearDown() override
    {
        if (parent.m_hWnd) parent.DestroyWindow();
        CKTTreeView::SetBeepHook(nullptr);
        CKTTreeView::SetCtrlProbe(nullptr);
    }
    // Names must be unique within a test because they key both maps. TVI_LAST makes the order of
    // calls the order of siblings, which the expected shapes rely on.
    HTREEITEM Add(const std::string& name, HTREEITEM under = TVI_ROOT)
    {
        auto* o = new FakeItem(name);
        TVINSERTSTRUCT is;
        is.hParent = under;
        is.hInsertAfter = TVI_LAST;
        std::u16string t(name.begin(), name.end());
        is.item.mask = TVIF_TEXT;
        is.item.pszText = t.data();
        HTREEITEM r = view->InsertItemObject(o, is);
        h[name] = r;
        obj[name] = o;
        return r;
    }
    // A (A1 (A1a (A1a-x)), A2), B (B1)
    void Build()
    {
        // Parents come first: h["A"] for a name not yet added would silently create a null handle.
        Add("A");
        Add("A1", h["A"]);
        Add("A1a", h["A1"]);
        Add("A1a-x", h["A1a"]);
        Add("A2", h["A"]);
        Add("B");
        Add("B1", h["B"]);
    }
    std::string Name(HTREEITEM i)
    {
        auto* o = static_cast<FakeItem*>(view->GetItemObject(i));
        return o ? o->name : std::string("-");
    }
    // the subtree below item as "name(children)", texts and objects both
    std::string Shape(HTREEITEM first)
    {
        std::string s;
        for (HTREEITEM i = first; i; i = view->GetNextSiblingItem(i)) {
            if (!s.empty()) s += " ";
            s += Narrow(view->GetItemText(i));
            // Where label and object disagree, both appear: a copy labelled A1 that holds the
            // object A1' prints as "A1!A1'".
            if (Name(i) != std::string(Narrow(view->GetItemText(i)))) s += "!" + Name(i);
            if (HTREEITEM c = view->GetChildItem(i)) s += "(" + Shape(c) + ")";
        }
        return s;
    }
};

// From A1 the search takes A1a and A1a-x, then the sibling A2, and stops. B1 hangs under a sibling
// of A1's parent, so it is not found from there.
TEST_F(TreeViewTest, SearchCoversTheStartItemsSubtreeAndFollowingSiblingsOnly)
{
    Build();
    EXPECT_EQ(view->FindItem(obj["B1"]), h["B1"]) << "from 0 the whole tree";
    EXPECT_EQ(view->FindItem(obj["A1a-x"], h["A1"]), h["A1a-x"]);
    EXPECT_EQ(view->FindItem(obj["A2"], h["A1"]), h["A2"]) << "following siblings";
    EXPECT_EQ(view->FindItem(obj["B1"], h["A1"]), nullptr) << "not the siblings of its ancestors";
    EXPECT_EQ(view->FindItem(obj["A"], h["A2"]), nullptr);
    FakeItem stranger("x");
    EXPECT_EQ(view->FindItem(&stranger), nullptr);
    EXPECT_EQ(view->GetItemObject(nullptr), nullptr);
}

// Nothing is expanded here, so the order includes items hidden in closed parents. After A1a-x the
// walk climbs past A1a and A1 to A2; backwards from B it goes down to A2.
TEST_F(TreeViewTest, DisplayOrderTraversal)
{
    Build();
    const std::vector<std::string> order{"A", "A1", "A1a", "A1a-x", "A2", "B", "B1"};
    for (size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(order[k]);
        EXPECT_EQ(view->GetNextItemInOrder(h[order[k]]), k + 1 < order.size() ? h[order[k + 1]] : nullptr);
        EXPECT_EQ(view->GetPrevItemInOrder(h[order[k]]), k > 0 ? h[order[k - 1]] : nullptr);
    }
    // Goes along the siblings first and down afterwards: from A to B, then to its child B1. From
    // A1 it reaches A2, which has no children.
    EXPECT_EQ(view->GetLastDescendant(h["A"]), h["B1"]) << "from the last sibling down";
    EXPECT_EQ(view->GetLastDescendant(h["A1"]), h["A2"]);
    EXPECT_EQ(view->GetNextItemInOrder(nullptr), nullptr);
    EXPECT_EQ(view->GetPrevItemInOrder(nullptr), nullptr);
    EXPECT_EQ(view->GetLastDescendant(nullptr), nullptr);
}

// A null result means refused, with the tree untouched. Moving an item onto itself is no refusal
// but a move with nothing to do, so the item itself comes back.
TEST_F(TreeViewTest, MoveRefusalsAndAThreeLevelSubtreeKeepingEverything)
{
    Build();
    UINT count = view->GetCount();
    EXPECT_EQ(view->MoveItem(nullptr, h["B"], TVI_LAST, false), nullptr);
    EXPECT_EQ(view->MoveItem(h["A"], nullptr, TVI_LAST, false), nullptr);
    EXPECT_EQ(view->MoveItem(h["A"], h["A"], TVI_LAST, false), h["A"]);
    EXPECT_EQ(view->MoveItem(h["A"], h["A1a"], TVI_LAST, false), nullptr) << "not below itself";
    EXPECT_EQ(view->GetCount(), count);
    EXPECT_EQ(Shape(view->GetRootItem()), "A(A1(A1a(A1a-x)) A2) B(B1)");

    view->SetItemState(h["A1"], TVIS_BOLD, TVIS_BOLD);
    view->Expand(h["A1"], TVE_EXPAND);
    HTREEITEM moved = view->MoveItem(h["A"], h["B"], TVI_LAST, false);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Shape(view->GetRootItem()), "B(B1 A(A1(A1a(A1a-x)) A2))");
    EXPECT_EQ(view->GetItemObject(moved), obj["A"]) << "the same objects, now on the new items";
    HTREEITEM a1 = view->GetChildItem(moved);
    EXPECT_EQ(view->GetItemObject(a1), obj["A1"]);
    // The object keeps its item's handle too, and that copy has to follow the move, or the object
    // would point at a deleted item.
    EXPECT_EQ(obj["A1"]->m_item.hItem, a1);
    EXPECT_EQ(view->GetItemState(a1, TVIS_BOLD | TVIS_EXPANDED), TVIS_BOLD | TVIS_EXPANDED);
    TVITEM tv;
    tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = a1;
    ASSERT_TRUE(view->GetItem(&tv));
    // The new item must still ask for its picture instead of holding a fixed index, otherwise the
    // object's GetImages would no longer be consulted.
    EXPECT_EQ(tv.iImage, I_IMAGECALLBACK);
    EXPECT_EQ(view->GetItemText(h["A"]), CString()) << "the old items are gone";
    EXPECT_EQ(view->GetCount(), count);
    // The old items are deleted during the move while their objects live on, so OnDelete must stay
    // silent until RemoveAllItems reports all 7.
    EXPECT_TRUE(g_deleted.empty()) << "a moved object is not told it leaves";
    view->RemoveAllItems();
    EXPECT_EQ(g_deleted.size(), count);
}

// The lengths lie around 1024: 1023 characters and a terminator just fill such a buffer, 1024
// overrun it by one, and 3000 need far more. The last character differs, so the real end of the
// label can be told.
TEST_F(TreeViewTest, AMovedItemKeepsALongLabelWhole)
{
    Build();
    for (size_t length : {size_t(1023), size_t(1024), size_t(3000)}) {
        std::u16string label(length, u'x');
        label.back() = u'!';
        view->SetItemText(h["B1"], label.c_str());
        HTREEITEM moved = view->MoveItem(h["B1"], h["A"], TVI_LAST, false);
        ASSERT_NE(moved, nullptr);
        // The next round sets the text through this handle, and the old one died with the move.
        h["B1"] = moved;
        std::u16string back(8192, u'\0');
        TVITEM tv;
        tv.mask = TVIF_HANDLE | TVIF_TEXT;
        tv.hItem = moved;
        tv.pszText = back.data();
        tv.cchTextMax = static_cast<int>(back.size());
        ASSERT_TRUE(view->GetItem(&tv));
        EXPECT_EQ(std::u16string(back.c_str()), label) << length;
    }
}

TEST_F(TreeViewTest, CopiesGetObjectsOfTheirOwnOrAreRefused)
{
    Build();
    UINT count = view->GetCount();
    // One object under two items would be told of its deletion twice, so the copy is refused and
    // leaves no items behind.
    EXPECT_EQ(view->MoveItem(h["A1"], h["B"], TVI_LAST, true), nullptr) << "the base hands back the same object";
    EXPECT_EQ(view->GetCount(), count);
    EXPECT_EQ(Shape(view->GetRootItem()), "A(A1(A1a(A1a-x)) A2) B(B1)");

    view->copies = true;
    // TVI_FIRST puts the copy before B1. Labels are copied unchanged while the objects are new,
    // hence pairs such as A1a!A1a' in the shape.
    HTREEITEM copy = view->MoveItem(h["A1"], h["B"], TVI_FIRST, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Shape(view->GetRootItem()), "A(A1(A1a(A1a-x)) A2) B(A1!A1'(A1a!A1a'(A1a-x!A1a-x')) B1)");
    EXPECT_NE(view->GetItemObject(copy), obj["A1"]);
    view->RemoveAllItems();
    // A1, A1a and A1a-x were copied, so 7 + 3 = 10 objects are told.
    EXPECT_EQ(g_deleted.size(), count + 3) << "each object once, originals and copies";
}

TEST_F(TreeViewTest, DeleteKeyAsksTheObjectAndEndsTheSubtreeDeepestFirst)
{
    Build();
    ASSERT_TRUE(view->SelectItem(h["A"]));
    EXPECT_EQ(view->GetCurrentItem(), h["A"]);
    view->SendMessage(WM_KEYDOWN, VK_DELETE);
    EXPECT_EQ(view->GetCount(), 7u) << "the object refused";
    obj["A"]->del = true;
    view->SendMessage(WM_KEYDOWN, VK_DELETE);
    // Children come before their parent and siblings in tree order, so an object is told while its
    // parent is still there.
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"A1a-x", "A1a", "A1", "A2", "A"}));
    EXPECT_EQ(Shape(view->GetRootItem()), "B(B1)");
}

TEST_F(TreeViewTest, WindowDestructionTellsEveryObject)
{
    Build();
    // No item is removed by hand: the view goes down with its parent and must still tell its
    // objects.
    parent.DestroyWindow();
    EXPECT_EQ(g_deleted.size(), 7u);
}

TEST_F(TreeViewTest, SelectionVetoHoldsForProgramSelections)
{
    Build();
    ASSERT_TRUE(view->SelectItem(h["A"]));
    EXPECT_EQ(view->selectionChanges, 1);
    view->vetoSelection = true;
    // The veto applies to SelectItem too: the call fails, and neither the current item nor the
    // change count moves.
    EXPECT_FALSE(view->SelectItem(h["B"]));
    EXPECT_EQ(view->GetSelectedItem(), h["A"]);
    EXPECT_EQ(view->GetCurrentItem(), h["A"]);
    EXPECT_EQ(view->selectionChanges, 1);
}

INPUT Key(WORD vk, bool up = false)
{
    INPUT i;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return i;
}

// Three endings of one edit: Return with consent renames, Return without consent offers the name
// but keeps the old label, Escape never offers it. OnItemRenamed is called only in the first.
TEST_F(TreeViewTest, LabelEditingAcceptedRefusedAndCancelled)
{
    Build();
    EXPECT_EQ(view->EditLabel(h["A"]), nullptr) << "no current item yet";
    ASSERT_TRUE(view->SelectItem(h["A"]));
    EXPECT_EQ(view->EditSelectedItem(), nullptr) << "the object refuses editing";
    std::vector<std::string> offered;
    obj["A"]->edit = true;
    obj["A"]->renames = &offered;

    struct Case
    {
        bool accept;
        WORD key;
        const char* label;
    };
    for (Case c : {Case{true, VK_RETURN, "Ax"}, Case{false, VK_RETURN, "Ax"}, Case{true, VK_ESCAPE, "Ax"}}) {
        SCOPED_TRACE(c.key == VK_ESCAPE ? "cancelled" : c.accept ? "accepted" : "refused");
        obj["A"]->accept = c.accept;
        offered.clear();
        view->renamed.clear();
        HWND edit = view->EditSelectedItem();
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(view->IsEditingLabel());
        ::SetFocus(edit);
        ::SetWindowText(edit, u"");
        // The box was emptied, so the X key without Shift leaves exactly "x". SendInput only
        // queues the keys; they reach the focused edit box when messages are pumped below.
        INPUT in[] = {Key('X'), Key('X', true), Key(c.key), Key(c.key, true)};
        ::SendInput(4, in, sizeof(INPUT));
        AfxPumpUntil([&] { return !view->IsEditingLabel(); }, 2000);
        EXPECT_FALSE(view->IsEditingLabel());
        EXPECT_FALSE(::IsWindow(edit));
        if (c.key == VK_ESCAPE) EXPECT_TRUE(offered.empty());
        else EXPECT_EQ(offered, std::vector<std::string>{"x"});
        EXPECT_EQ(view->renamed.size(), c.accept && c.key == VK_RETURN ? 1u : 0u);
        EXPECT_EQ(view->GetItemText(h["A"]), CString(c.accept && c.key == VK_RETURN ? u"x" : u"A"));
        if (c.accept && c.key == VK_RETURN) view->SetItemText(h["A"], u"A");
    }
}

// The cast to WORD keeps the low 16 bits, so a negative coordinate survives: -6 becomes 0xFFFA and
// reads back as -6 when taken as signed.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

CPoint Centre(CKTTreeView* v, HTREEITEM i)
{
    CRect r;
    // TRUE asks for the text part alone, so the centre lies on the label. An item inside a closed
    // parent has no rectangle, so callers must expand its ancestors first.
    EXPECT_TRUE(v->GetItemRect(i, &r, TRUE));
    return r.CenterPoint();
}

// Presses on an item and moves the pointer until the control reports a drag.
void StartDrag(CKTTreeView* v, HTREEITEM item, UINT button = MK_LBUTTON)
{
    CPoint p = Centre(v, item);
    v->SendMessage(button == MK_LBUTTON ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, button, At(p.x, p.y));
    v->SendMessage(WM_MOUSEMOVE, button, At(p.x + 8, p.y + 2));
}

TEST_F(TreeViewTest, DragHighlightsTargetsScrollsAtTheEdgeAndOpensAClosedItem)
{
    Build();
    for (auto* o : {obj["A"], obj["B1"], obj["A2"]}) o->drag = true;
    view->accepting = {h["B"], h["A2"]};
    int beeps = 0;
    // Beeps are counted instead of sounded, and the Ctrl state comes from a local variable, so the
    // result does not depend on the real keyboard.
    CKTTreeView::SetBeepHook([&] { ++beeps; });
    bool ctrl = false;
    CKTTreeView::SetCtrlProbe([&] { return ctrl; });
    view->Expand(h["A"], TVE_EXPAND);

    StartDrag(view, h["A2"]);
    ASSERT_TRUE(view->IsDragging());
    EXPECT_EQ(view->GetCurrentItem(), h["A2"]) << "the dragged item is selected first";

    CPoint b = Centre(view, h["B"]);
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(b.x, b.y));
    EXPECT_EQ(view->GetDropTarget(), h["B"]);
    EXPECT_EQ(view->GetDropHilightItem(), h["B"]);
    EXPECT_TRUE(view->CanDropNow());
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW)) << "move cursor";
    ctrl = true;
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, At(b.x, b.y + 1));
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW)) << "copy cursor";
    ctrl = false;

    // B is closed: the next tick of the auto-expand timer opens it
    EXPECT_FALSE(view->GetItemState(h["B"], TVIS_EXPANDED));
    // The timer message is sent by hand, so the test does not wait for it. B stays open
    // afterwards, which the later drag of B1 needs.
    view->SendMessage(WM_TIMER, CKTTreeView::AutoExpandTimerId);
    EXPECT_TRUE(view->GetItemState(h["B"], TVIS_EXPANDED));

    CPoint a1 = Centre(view, h["A1"]);
    // Highlight and permission are separate: the item under the pointer is marked even when
    // DropOnItem says no, and CanDropNow and the cursor carry the refusal.
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(a1.x, a1.y));
    EXPECT_EQ(view->GetDropHilightItem(), h["A1"]) << "highlighted though it refuses";
    EXPECT_FALSE(view->CanDropNow());
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_NO));

    // held above the view: one visible item up per move
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(a1.x, -6));
    EXPECT_EQ(view->GetDropTarget(), h["A"]);
    // The pointer is still above the view but no item precedes A, so the target must not become
    // null.
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(a1.x, -6));
    EXPECT_EQ(view->GetDropTarget(), h["A"]) << "the first item stays the target";

    // Escape over a refusing target ends silently
    view->SendMessage(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(view->GetDropHilightItem(), nullptr);
    EXPECT_EQ(beeps, 0);

    // Escape over an accepting one beeps and drops nothing
    StartDrag(view, h["A2"]);
    CPoint bb = Centre(view, h["B"]);
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(bb.x, bb.y));
    ASSERT_TRUE(view->CanDropNow());
    view->SendMessage(WM_KEYDOWN, VK_ESCAPE);
    // The beep depends on the target: A refused and Escape was silent, B accepts and gives one
    // beep.
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(view->dropped.empty());

    // released over an accepting target: dropped, with the right button as well
    StartDrag(view, h["B1"], MK_RBUTTON);
    ASSERT_TRUE(view->IsDragging());
    CPoint a2 = Centre(view, h["A2"]);
    view->SendMessage(WM_MOUSEMOVE, MK_RBUTTON, At(a2.x, a2.y));
    view->SendMessage(WM_RBUTTONUP, 0, At(a2.x, a2.y));
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(view->dropped, std::vector<HTREEITEM>{h["A2"]});
}

TEST_F(TreeViewTest, ADragRefusedByTheObjectOnlySelects)
{
    Build();
    // The press selects B even though its object then refuses the drag.
    StartDrag(view, h["B"]);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(view->GetCurrentItem(), h["B"]);
}

TEST_F(TreeViewTest, ItemDataReadsAnItemWithItsTextCut)
{
    Build();
    std::u16string longText(300, u'w');
    view->SetItemText(h["A2"], longText.c_str());
    view->SetItemState(h["A2"], TVIS_BOLD, TVIS_BOLD);
    CTreeItemData full(view->m_hWnd, h["A2"], TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE);
    ASSERT_NE(full.GetText(), nullptr);
    // Only the first 255 of the 300 characters come back, and IsFilled still holds.
    EXPECT_EQ(std::u16string(full.GetText()), longText.substr(0, 255));
    EXPECT_EQ(full.m_item.lParam, reinterpret_cast<LPARAM>(obj["A2"]));
    EXPECT_TRUE(full.m_item.state & TVIS_BOLD);
    EXPECT_TRUE(full.IsFilled());
    CTreeItemData bare(view->m_hWnd, h["A2"], TVIF_PARAM);
    EXPECT_EQ(bare.GetText(), nullptr);
    CTreeItem base;
    EXPECT_EQ(base.m_item.mask, 38u);
    // The default item data is the object's own address, which is how an item leads back to its
    // object.
    EXPECT_EQ(base.m_item.lParam, reinterpret_cast<LPARAM>(&base));
    int image = -1, selected = -1;
    base.GetImages(image, selected, true);
    EXPECT_EQ(std::pair(image, selected), std::pair(0, 1));
}

// The request goes to the parent, as a common control's notifications do, and has to find its way
// back to the view, which asks the object with the item's expanded state: A open gives 5 and 7, B
// closed 4 and 6.
TEST_F(TreeViewTest, ImagesComeFromTheObjectsWhenAsked)
{
    Build();
    view->Expand(h["A"], TVE_EXPAND);
    for (auto [name, open] : {std::pair{"A", true}, std::pair{"B", false}}) {
        NMTVDISPINFO di;
        di.hdr.hwndFrom = view->m_hWnd;
        di.hdr.idFrom = 1;
        di.hdr.code = TVN_GETDISPINFO;
        di.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        di.item.hItem = h[name];
        parent.SendMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&di));
        EXPECT_EQ(di.item.iImage, open ? 5 : 4) << name;
        EXPECT_EQ(di.item.iSelectedImage, open ? 7 : 6) << name;
    }
}

}  // namespace

namespace {

// The colour of one pixel of a PNG file.
using namespace Gdiplus;

// Returns CLR_NONE when the file cannot be opened, a value no RGB colour takes. GDI+ keeps red
// above blue and COLORREF the other way round, so the channels are picked apart and put together
// again; alpha is dropped.
COLORREF PixelOf(const std::string& png, int x, int y)
{
    std::u16string path(png.begin(), png.end());
    GpBitmap* b = nullptr;
    if (GdipCreateBitmapFromFile(reinterpret_cast<const WCHAR*>(path.c_str()), &b) != Ok || !b) return CLR_NONE;
    ARGB px = 0;
    GdipBitmapGetPixel(b, x, y, &px);
    GdipDisposeImage(b);
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

std::string Shot(const char* name)
{
    std::filesystem::path dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

TEST_F(TreeViewTest, ItemPicturesComeFromTheLoadedStripAndTheDragImageFollowsThePointer)
{
    ASSERT_TRUE(RegisterPraxiumResources());
    ASSERT_TRUE(view->LoadImageList(IDB_CONTENT_TREE));
    CImageList* list = view->GetOwnImageList();
    ASSERT_NE(list, nullptr);
    const HIMAGELIST handle = list->GetSafeHandle();
    const int count = list->GetImageCount();
    EXPECT_GE(count, 12);
    EXPECT_EQ(list->GetImageSize(), CSize(16, 16));
    EXPECT_EQ(view->GetImageList(TVSIL_NORMAL), handle);
    // The control holds the list's handle, so a second load must fill the same list; the equal
    // count shows the old pictures were dropped, not added to.
    ASSERT_TRUE(view->LoadImageList(IDB_CONTENT_TREE));
    EXPECT_EQ(view->GetOwnImageList(), list) << "loading again empties and reuses the list";
    EXPECT_EQ(list->GetSafeHandle(), handle);
    EXPECT_EQ(list->GetImageCount(), count);
    EXPECT_FALSE(view->LoadImageList(4711));

    // magenta is left out when a picture is drawn
    {
        CDC mem;
        mem.CreateCompatibleDC(nullptr);
        CBitmap bmp;
        bmp.Attach(::CreateBitmap(16, 16, 1, 32, nullptr));
        CBitmap* old = mem.SelectObject(&bmp);
        // Green stays wherever the picture is transparent, so pixel 0, 0 tells background from
        // picture.
        mem.FillSolidRect(0, 0, 16, 16, RGB(0, 255, 0));
        ASSERT_TRUE(list->Draw(&mem, 4, CPoint(0, 0), ILD_TRANSPARENT));
        EXPECT_EQ(mem.GetPixel(0, 0), RGB(0, 255, 0)) << "the corner is background";
        int magenta = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) magenta += mem.GetPixel(x, y) == RGB(255, 0, 255);
        EXPECT_EQ(magenta, 0);
        // A bitmap still selected into a DC cannot be deleted, so it is taken out before both go
        // out of scope.
        mem.SelectObject(old);
    }

    Build();
    view->Expand(h["A"], TVE_EXPAND);
    for (auto* o : {obj["A2"]}) o->drag = true;
    view->accepting = {h["B"]};
    ::UpdateWindow(view->m_hWnd);
    // the item's picture stands left of its text
    CRect text;
    ASSERT_TRUE(view->GetItemRect(h["B"], &text, TRUE));
    const std::string plain = Shot("tree-images.png");
    ASSERT_TRUE(AfxSaveWindowImage(view->m_hWnd, CString::FromUtf8(plain)));
    int coloured = 0;
    // The 18 pixels left of the text hold the 16 pixel picture and a small gap; the start is
    // clamped at 0.
    for (int x = std::max(0, static_cast<int>(text.left) - 18); x < text.left; ++x) {
        COLORREF c = PixelOf(plain, x, text.CenterPoint().y);
        // A failed read gives CLR_NONE and must not count as a drawn pixel.
        coloured += c != RGB(255, 255, 255) && c != CLR_NONE;
        EXPECT_NE(c, RGB(255, 0, 255));
    }
    EXPECT_GT(coloured, 3) << "a picture is drawn before the label";

    StartDrag(view, h["A2"]);
    ASSERT_TRUE(view->IsDragging());
    HWND shownIn = nullptr;
    POINT corner{};
    EXPECT_TRUE(ImageList_GetDragState(&shownIn, &corner)) << "the drag image shows over the view";
    EXPECT_EQ(shownIn, view->m_hWnd);
    CPoint b = Centre(view, h["B"]);
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(b.x, b.y));
    ASSERT_TRUE(ImageList_GetDragState(&shownIn, &corner));
    EXPECT_EQ(CPoint(corner), b) << "hot spot 0, 0: the corner is at the pointer";
    EXPECT_EQ(view->GetDropHilightItem(), h["B"]);
    EXPECT_TRUE(AfxSaveWindowImage(parent.m_hWnd, CString::FromUtf8(Shot("tree-drag.png"))));
    // beyond the bottom with no item below the last target: still shown at the target
    view->SendMessage(WM_LBUTTONUP, 0, At(b.x, b.y));
    EXPECT_FALSE(view->IsDragging());
    EXPECT_FALSE(ImageList_GetDragState(nullptr, nullptr)) << "the drag image is gone with the drag";
}

}  // namespace

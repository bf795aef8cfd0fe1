// The tree view: items, navigation, selection with its veto, deletion notices.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/treectrl.h"

#include <gtest/gtest.h>

namespace {

// Drives a tree control and watches the notices it sends to its parent. The parent routes notices
// from control id 9 to handlers that record them, and its veto flag becomes the answer to the
// selection request. Selecting an item thus goes from the tree to the parent's "changing" handler,
// and on to "changed" if that one agrees. The tests compare these records with what the tree
// itself reports.
class TreeParent : public CWnd
{
public:
    std::vector<UINT> codes;
    bool veto = false;
    std::vector<LPARAM> deleted;
    void OnSelChanging(NMHDR*, LRESULT* r)
    {
        codes.push_back(TVN_SELCHANGING);
        *r = veto;
    }
    void OnSelChanged(NMHDR* h, LRESULT*)
    {
        codes.push_back(TVN_SELCHANGED);
        // The item data of the newly selected item, by which a test can tell which one it was.
        lastNew = reinterpret_cast<NMTREEVIEW*>(h)->itemNew.lParam;
    }
    // A deletion notice describes the item in itemOld, whereas a selection notice has the new item
    // in itemNew.
    void OnDeleteItem(NMHDR* h, LRESULT*) { deleted.push_back(reinterpret_cast<NMTREEVIEW*>(h)->itemOld.lParam); }
    LPARAM lastNew = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TreeParent, CWnd)
ON_NOTIFY(TVN_SELCHANGING, 9, OnSelChanging)
ON_NOTIFY(TVN_SELCHANGED, 9, OnSelChanged)
ON_NOTIFY(TVN_DELETEITEM, 9, OnDeleteItem)
END_MESSAGE_MAP()

TEST(TreeView, TakingTheFocusWithNothingSelectedSelectsNothing)
{
    TreeParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    CTreeCtrl tree;
    // The id 9 has to match the ON_NOTIFY entries of the parent; with another id the handlers
    // would not be called and the lists would stay empty.
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 180, 180), &parent, 9));
    HTREEITEM course = tree.InsertItem(u"Course");
    tree.InsertItem(u"Alpha", course);
    AfxPumpPendingMessages();
    tree.SetFocus();
    AfxPumpPendingMessages();
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    // Not even a "changing" notice may have been sent, so the focus did not try a selection that
    // was then dropped.
    EXPECT_TRUE(parent.codes.empty());
    // the keyboard still moves from there
    ASSERT_TRUE(tree.SelectItem(course));
    EXPECT_EQ(parent.codes, (std::vector<UINT>{TVN_SELCHANGING, TVN_SELCHANGED}));
    parent.DestroyWindow();
}

TEST(TreeView, ItemsNavigationSelectionAndDeletion)
{
    TreeParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 180, 180), &parent, 9));
    HTREEITEM course = tree.InsertItem(u"Course");
    HTREEITEM b = tree.InsertItem(u"Bravo", course);
    // TVI_FIRST places Alpha ahead of Bravo, although Bravo was inserted earlier. With Charlie
    // inserted after b, the order is Alpha, Bravo, Charlie.
    HTREEITEM a = tree.InsertItem(u"Alpha", course, TVI_FIRST);
    HTREEITEM c = tree.InsertItem(u"Charlie", course, b);
    // The numbers identify the items in the notices: selecting b must later report 3.
    for (auto [h, d] : {std::pair{course, 1}, {a, 2}, {b, 3}, {c, 4}}) tree.SetItemData(h, static_cast<DWORD_PTR>(d));
    EXPECT_EQ(tree.GetCount(), 4u);
    EXPECT_EQ(tree.GetRootItem(), course);
    EXPECT_EQ(tree.GetChildItem(course), a);
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetNextSiblingItem(b), c);
    EXPECT_EQ(tree.GetParentItem(c), course);
    EXPECT_EQ(tree.GetItemText(c), CString(u"Charlie"));
    EXPECT_EQ(tree.GetNextSiblingItem(c), nullptr);

    ASSERT_TRUE(tree.SelectItem(b));
    EXPECT_EQ(tree.GetSelectedItem(), b);
    EXPECT_EQ(parent.codes, (std::vector<UINT>{TVN_SELCHANGING, TVN_SELCHANGED}));
    EXPECT_EQ(parent.lastNew, 3);
    // A nonzero result from the "changing" handler refuses the selection, so b stays selected.
    parent.veto = true;
    EXPECT_FALSE(tree.SelectItem(c)) << "the parent refused";
    EXPECT_EQ(tree.GetSelectedItem(), b);
    parent.veto = false;

    tree.Expand(course, TVE_EXPAND);
    EXPECT_TRUE(tree.GetItemState(course, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(tree.DeleteItem(course));
    EXPECT_EQ(tree.GetCount(), 0u);
    // Deleting the root takes its three children along: 1 + 3 = 4 notices.
    EXPECT_EQ(parent.deleted.size(), 4u) << "every item of the branch is announced";
    EXPECT_FALSE(tree.DeleteItem(b)) << "a deleted item's handle is no longer valid";
    // Asking for the text of a deleted item gives an empty string.
    EXPECT_EQ(tree.GetItemText(a), CString());
    parent.DestroyWindow();
}

}  // namespace

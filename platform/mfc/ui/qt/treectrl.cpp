// The tree view control over the toolkit's tree widget.
#include "platform/mfc/ui/treectrl.h"

#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/imagelist.h"
#include "platform/mfc/ui/qt/core.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>
#include <unordered_set>

// These four are marks, not addresses of items, and must not be dereferenced. They are absent from
// m_items, so I() turns them into null; code that gives one a meaning compares it before the
// lookup.
const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFF));
const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFE));
const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFD));

namespace mfcui {

ATOM RegisterClassInternal(const WNDCLASS* wc, Builtin kind);

class TreeControl;

// Item pictures from the control's normal image list, asked of the owner for callback images.
class TreeImageDelegate : public QStyledItemDelegate
{
public:
    TreeImageDelegate(QObject* parent, TreeControl* tree) : QStyledItemDelegate(parent), m_tree(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const override;

private:
    // Not owned; the control creates the delegate as a child of its own tree widget.
    TreeControl* m_tree;
};

// A handle is the address of its QTreeWidgetItem, and m_items holds the live ones: TVM_INSERTITEM
// adds, Forget removes. Per item, UserRole holds the owner's lParam, +1 the picture, +2 the
// selected picture, +3 the partial-expansion bit and +4 the item's own address. Changes made by
// message raise the programmatic counter, so that the widget's signals are not reported to the
// owner as the user's doing.
class TreeControl : public Control
{
public:
    using Control::Control;
    QTreeWidget* T() const { return static_cast<QTreeWidget*>(widget); }
    std::unordered_set<QTreeWidgetItem*> m_items;  // handle checks on every message: hashed

    QTreeWidgetItem* I(HTREEITEM h) const
    {
        // The pointer is compared and looked up but not followed, so a handle to a deleted item
        // gives null instead of a read of freed memory.
        auto* p = reinterpret_cast<QTreeWidgetItem*>(h);
        // a walk asks about the items it was just given, several times each
        if (!p) return nullptr;
        for (QTreeWidgetItem* r : m_recent)
            if (r == p) return p;
        if (!m_items.count(p)) return nullptr;
        Recent(p);
        return p;
    }
    // Items known to be live (every item in the tree is in m_items); forgotten when any item goes.
    mutable QTreeWidgetItem* m_recent[4] = {};
    // Counts on without a limit; the low two bits pick the slot, so a fifth item replaces the
    // first. Being unsigned, it may wrap.
    mutable unsigned m_recentNext = 0;
    void Recent(QTreeWidgetItem* i) const
    {
        // No check is made here: the caller must know the item is live, since I() trusts these
        // slots without asking m_items.
        m_recent[m_recentNext++ & 3] = i;
    }
    // Must run whenever an item goes. An address left in a slot would still pass I() after the
    // item is freed.
    void ForgetRecent() { std::fill(std::begin(m_recent), std::end(m_recent), nullptr); }
    // where the last sibling step found its item, so that a walk along siblings does not search
    mutable const QTreeWidgetItem* m_stepParent = nullptr;
    // Index under m_stepParent, where a null parent means the top level; -1 means no hint. Inserts
    // and sorts may make it stale, so Next checks it before use.
    mutable int m_stepIndex = -1;
    static HTREEITEM H(QTreeWidgetItem* i) { return reinterpret_cast<HTREEITEM>(i); }

    QWidget* CreateWidget(QWidget* host) override
    {
        auto* t = new QTreeWidget(host);
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        // Style bits are read here, when the widget is made; nothing in this class applies a later
        // change of them.
        t->setRootIsDecorated(win->style & TVS_LINESATROOT);
        t->setFrameShape((win->exStyle & WS_EX_CLIENTEDGE) || (win->style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
        t->setFocusPolicy(Qt::StrongFocus);
        t->setExpandsOnDoubleClick(true);
        // all rows share one height, as in the tree control: the view measures one row, not
        // every row again whenever items are added
        t->setUniformRowHeights(true);
        t->setItemDelegate(new TreeImageDelegate(t, this));
        // a tree that takes the focus with nothing selected keeps it so (the view would make its first
        // item current, which its owner would hear as the user's choice)
        t->installEventFilter(this);
        // The signal comes after the tree has moved, so a refusal by the owner is carried out by
        // going back to the old item. m_reverting keeps that step back from asking the owner
        // again. Keyboard moves come this way too and are reported as TVC_BYMOUSE.
        connect(t, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* old) {
            if (programmatic || m_reverting) return;
            if (!SelChange(old, now, TVC_BYMOUSE)) {
                m_reverting = true;
                T()->setCurrentItem(old);
                m_reverting = false;
            }
        });
        connect(t, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { Expanded(i, TVE_EXPAND); });
        connect(t, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { Expanded(i, TVE_COLLAPSE); });
        connect(t, &QTreeWidget::itemClicked, this, [this] {
            NMHDR h;
            h.code = NM_CLICK;
            NotifyParentNM(&h);
        });
        connect(t, &QTreeWidget::itemDoubleClicked, this, [this] {
            NMHDR h;
            h.code = NM_DBLCLK;
            NotifyParentNM(&h);
        });
        return t;
    }

    void Fill(TVITEM& tv, QTreeWidgetItem* i) const
    {
        // The handle is filled in whatever the mask says; the other fields follow the mask.
        tv.hItem = H(i);
        if (tv.mask & TVIF_TEXT && tv.pszText && tv.cchTextMax > 0) {
            std::u16string s = U16(i->text(0));
            // One place is kept for the terminator: "Folder" with cchTextMax 4 comes out as "Fol".
            size_t n = std::min(s.size(), static_cast<size_t>(tv.cchTextMax - 1));
            std::copy_n(s.data(), n, tv.pszText);
            tv.pszText[n] = 0;
        }
        if (tv.mask & TVIF_PARAM) tv.lParam = static_cast<LPARAM>(i->data(0, Qt::UserRole).toLongLong());
        // The state is written whole; stateMask is not consulted. The current item counts as
        // selected even when the view does not highlight it.
        if (tv.mask & TVIF_STATE)
            tv.state = (i->isSelected() || T()->currentItem() == i ? TVIS_SELECTED : 0) | (i->isExpanded() ? TVIS_EXPANDED : 0) |
                       (i->font(0).bold() ? TVIS_BOLD : 0) | (i == m_drop ? TVIS_DROPHILITED : 0) |
                       (i->data(0, Qt::UserRole + 3).toUInt() & TVIS_EXPANDPARTIAL);
        // Counts real children; an expand button forced through the indicator policy does not show
        // here.
        if (tv.mask & TVIF_CHILDREN) tv.cChildren = i->childCount() > 0 ? 1 : 0;
        if (tv.mask & TVIF_IMAGE) tv.iImage = i->data(0, Qt::UserRole + 1).toInt();
        if (tv.mask & TVIF_SELECTEDIMAGE) tv.iSelectedImage = i->data(0, Qt::UserRole + 2).toInt();
    }

    // Asks the owner, makes the change (when given) and tells the owner, who then sees the new caret.
    bool SelChange(QTreeWidgetItem* old, QTreeWidgetItem* now, UINT action, const std::function<void()>& change = {})
    {
        NMTREEVIEW nm;
        nm.action = action;
        nm.itemOld.mask = nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        // old may already be deleted, so it is looked up before Fill reads it. Without it itemOld
        // is left unfilled.
        if (old && m_items.count(old)) Fill(nm.itemOld, old);
        if (now) Fill(nm.itemNew, now);
        nm.hdr.code = TVN_SELCHANGING;
        // A nonzero answer vetoes the change: the callback does not run and TVN_SELCHANGED is not
        // sent.
        if (NotifyParentNM(&nm.hdr)) return false;
        if (change) change();
        // The same structure goes out again, so both notices carry the item states read before the
        // change ran.
        nm.hdr.code = TVN_SELCHANGED;
        NotifyParentNM(&nm.hdr);
        return true;
    }

    void Expanded(QTreeWidgetItem* i, UINT action)
    {
        // Expansions made by message are silent; those by the user go to the owner.
        if (programmatic) return;
        NMTREEVIEW nm;
        nm.action = action;
        nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        Fill(nm.itemNew, i);
        nm.hdr.code = TVN_ITEMEXPANDING;
        // The view has already opened or closed the node, so a refusal is carried out by undoing
        // it: for TVE_EXPAND the item is closed again. The counter keeps the undo from coming back
        // here as a new event.
        if (NotifyParentNM(&nm.hdr)) {
            ++programmatic;
            i->setExpanded(action != TVE_EXPAND);
            --programmatic;
            return;
        }
        nm.hdr.code = TVN_ITEMEXPANDED;
        NotifyParentNM(&nm.hdr);
    }

    // Unregisters a whole branch, children before their parent, and tells the owner of each item
    // while its data can still be read. It frees nothing; the caller deletes the items afterwards.
    void Forget(QTreeWidgetItem* i)
    {
        for (int k = 0; k < i->childCount(); ++k) Forget(i->child(k));
        NMTREEVIEW nm;
        nm.hdr.code = TVN_DELETEITEM;
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        Fill(nm.itemOld, i);
        NotifyParentNM(&nm.hdr);
        m_items.erase(i);
        ForgetRecent();
        m_stepIndex = -1;
        if (m_drop == i) m_drop = nullptr;
        // m_pressItem is not reset here, which is why WM_MOUSEMOVE looks it up in m_items before
        // using it.
        if (m_editItem == i) m_editItem = nullptr;
    }

    QTreeWidgetItem* Next(QTreeWidgetItem* i, UINT code) const
    {
        QTreeWidget* t = T();
        // These codes ask about the tree as a whole, so they are answered before the null test and
        // work without a starting item.
        switch (code) {
        case TVGN_ROOT: return t->topLevelItemCount() ? t->topLevelItem(0) : nullptr;
        case TVGN_CARET: return m_items.count(t->currentItem()) ? t->currentItem() : nullptr;
        case TVGN_DROPHILITE: return m_drop;
        // Probes a point just inside the viewport's top left corner; if no item lies there, the
        // first top-level item stands in.
        case TVGN_FIRSTVISIBLE: return t->itemAt(4, 2) ? t->itemAt(4, 2) : (t->topLevelItemCount() ? t->topLevelItem(0) : nullptr);
        }
        if (!i) return nullptr;
        QTreeWidgetItem* p = i->parent();
        int count = p ? p->childCount() : t->topLevelItemCount();
        auto at = [&](int k) { return p ? p->child(k) : t->topLevelItem(k); };
        int idx = -1;
        // Without the hint, each step would search the siblings from the start and a walk over n
        // of them would cost about n * n. A step from the item at 0 stores 1; the next call finds
        // its item at 1 and need not search.
        if (code == TVGN_NEXT || code == TVGN_PREVIOUS) {
            // the item the last step gave is most often the one asked about now
            if (m_stepParent == p && m_stepIndex >= 0 && m_stepIndex < count && at(m_stepIndex) == i) idx = m_stepIndex;
            else idx = p ? p->indexOfChild(i) : t->indexOfTopLevelItem(i);
            // What is kept is the index of the answer, not of the item asked about; past either
            // end it becomes -1.
            const int found = code == TVGN_NEXT ? idx + 1 : idx - 1;
            m_stepParent = p;
            m_stepIndex = found >= 0 && found < count ? found : -1;
        }
        switch (code) {
        case TVGN_NEXT: return idx + 1 < count ? at(idx + 1) : nullptr;
        case TVGN_PREVIOUS: return idx > 0 ? at(idx - 1) : nullptr;
        case TVGN_PARENT: return p;
        case TVGN_CHILD: return i->childCount() ? i->child(0) : nullptr;
        case TVGN_NEXTVISIBLE: return t->itemBelow(i);
        case TVGN_PREVIOUSVISIBLE: return t->itemAbove(i);
        }
        return nullptr;
    }

    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override
    {
        // Messages dealt with here keep this true. Cases that just observe, such as mouse and key
        // presses, set it back to false so that normal handling goes on.
        handled = true;
        QTreeWidget* t = T();
        switch (msg) {
        case TVM_INSERTITEM: {
            auto* is = reinterpret_cast<TVINSERTSTRUCT*>(lp);
            if (!is) return 0;
            QTreeWidgetItem* parent = (is->hParent == TVI_ROOT || !is->hParent) ? nullptr : I(is->hParent);
            // An unknown parent handle makes the insert fail; without this test the item would
            // land at the top level.
            if (is->hParent && is->hParent != TVI_ROOT && !parent) return 0;
            auto* item = new QTreeWidgetItem;
            // The delegate gets a model index, not an item; PictureOf reads this address back to
            // find the item.
            item->setData(0, Qt::UserRole + 4, static_cast<qlonglong>(reinterpret_cast<intptr_t>(item)));
            const TVITEM& tv = is->item;
            // The label must be set before the position is worked out, as TVI_SORT compares it
            // with the siblings.
            if (tv.mask & TVIF_TEXT) item->setText(0, QStr(tv.pszText));
            if (tv.mask & TVIF_PARAM) item->setData(0, Qt::UserRole, static_cast<qlonglong>(tv.lParam));
            if (tv.mask & TVIF_IMAGE) item->setData(0, Qt::UserRole + 1, tv.iImage);
            if (tv.mask & TVIF_SELECTEDIMAGE) item->setData(0, Qt::UserRole + 2, tv.iSelectedImage);
            if ((tv.mask & TVIF_CHILDREN) && tv.cChildren) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            int count = parent ? parent->childCount() : t->topLevelItemCount();
            int at = count;
            if (is->hInsertAfter == TVI_FIRST) at = 0;
            else if (is->hInsertAfter == TVI_SORT) {
                // Stops at the first sibling with a greater label, so the siblings should be
                // sorted already. Equal labels go before the new one: "b" into "A", "B", "c" lands
                // at 2.
                at = 0;
                while (at < count && (parent ? parent->child(at) : t->topLevelItem(at))->text(0).compare(item->text(0), Qt::CaseInsensitive) <= 0) ++at;
            } else if (QTreeWidgetItem* after = I(is->hInsertAfter)) {
                // TVI_LAST and unknown handles gave null above, and an item under another parent
                // gives -1 here; in these cases at stays at count and the item is appended.
                int k = parent ? parent->indexOfChild(after) : t->indexOfTopLevelItem(after);
                if (k >= 0) at = k + 1;
            }
            ++programmatic;
            if (parent) parent->insertChild(at, item);
            else t->insertTopLevelItem(at, item);
            --programmatic;
            m_items.insert(item);
            return reinterpret_cast<LRESULT>(item);
        }
        case TVM_DELETEITEM: {
            auto h = reinterpret_cast<HTREEITEM>(lp);
            // Deleting can move the current item by itself. That signal is muted here, and the
            // move is reported explicitly once the item is gone.
            ++programmatic;
            if (h == TVI_ROOT || !h) {
                // The owner hears of every item before clear() destroys them. This branch sends no
                // selection notice.
                for (int k = 0; k < t->topLevelItemCount(); ++k) Forget(t->topLevelItem(k));
                t->clear();
                --programmatic;
                return TRUE;
            }
            QTreeWidgetItem* i = I(h);
            if (!i) {
                --programmatic;
                return FALSE;
            }
            // Must be read before the delete, after which the tree may already have another
            // current item.
            bool wasCurrent = t->currentItem() == i;
            Forget(i);
            delete i;
            --programmatic;
            // The old item no longer exists, so null is passed for it. The answer is not used, as
            // the deletion cannot be taken back.
            if (wasCurrent) SelChange(nullptr, m_items.count(t->currentItem()) ? t->currentItem() : nullptr, TVC_UNKNOWN);
            return TRUE;
        }
        case TVM_EXPAND: {
            QTreeWidgetItem* i = I(reinterpret_cast<HTREEITEM>(lp));
            if (!i) return FALSE;
            // Keeps the action in the low two bits and drops further flags such as
            // TVE_COLLAPSERESET.
            UINT code = static_cast<UINT>(wp) & 3;
            bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !i->isExpanded());
            ++programmatic;
            i->setExpanded(expand);
            --programmatic;
            return TRUE;
        }
        case TVM_GETNEXTITEM: {
            // An unknown handle becomes null, which still answers the whole-tree codes and gives
            // null for the others. The answer is remembered because callers usually ask about it
            // next.
            QTreeWidgetItem* next = Next(I(reinterpret_cast<HTREEITEM>(lp)), static_cast<UINT>(wp));
            if (next) Recent(next);  // found in the tree, so live
            return reinterpret_cast<LRESULT>(next);
        }
        case TVM_SELECTITEM: {
            if (wp != TVGN_CARET && wp != TVGN_FIRSTVISIBLE && wp != TVGN_DROPHILITE) return FALSE;
            QTreeWidgetItem* i = lp ? I(reinterpret_cast<HTREEITEM>(lp)) : nullptr;
            // Zero is a valid request to select nothing, but a stale handle is refused, so the two
            // are not confused.
            if (lp && !i) return FALSE;
            if (wp == TVGN_DROPHILITE) {
                SetDrop(i);
                return TRUE;
            }
            if (wp == TVGN_FIRSTVISIBLE) {
                t->scrollToItem(i, QAbstractItemView::PositionAtTop);
                return TRUE;
            }
            QTreeWidgetItem* old = t->currentItem();
            if (old == i) return TRUE;
            // The change is passed in so that it runs between the two notices. The counter is
            // raised just around the change: currentItemChanged stays quiet, and the owner is
            // asked once, by SelChange.
            return SelChange(m_items.count(old) ? old : nullptr, i, TVC_UNKNOWN, [&] {
                ++programmatic;
                t->setCurrentItem(i);
                if (!i) t->clearSelection();
                else t->scrollToItem(i);
                --programmatic;
            });
        }
        case TVM_GETITEM: {
            auto* tv = reinterpret_cast<TVITEM*>(lp);
            QTreeWidgetItem* i = tv ? I(tv->hItem) : nullptr;
            if (!i) return FALSE;
            Fill(*tv, i);
            return TRUE;
        }
        case TVM_SETITEM: {
            auto* tv = reinterpret_cast<TVITEM*>(lp);
            QTreeWidgetItem* i = tv ? I(tv->hItem) : nullptr;
            if (!i) return FALSE;
            if (tv->mask & TVIF_TEXT) i->setText(0, QStr(tv->pszText));
            if (tv->mask & TVIF_PARAM) i->setData(0, Qt::UserRole, static_cast<qlonglong>(tv->lParam));
            if (tv->mask & TVIF_IMAGE) i->setData(0, Qt::UserRole + 1, tv->iImage);
            if (tv->mask & TVIF_SELECTEDIMAGE) i->setData(0, Qt::UserRole + 2, tv->iSelectedImage);
            // A forced button lets a childless node be opened, so that its owner can fill it then.
            // The other policy hides the button just while there are no children.
            if (tv->mask & TVIF_CHILDREN)
                i->setChildIndicatorPolicy(tv->cChildren ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicatorWhenChildless);
            if (tv->mask & TVIF_STATE) {
                ++programmatic;
                // stateMask says which bits to touch, state gives their new values; bits outside
                // the mask keep theirs.
                if (tv->stateMask & TVIS_BOLD) {
                    QFont f = i->font(0);
                    f.setBold(tv->state & TVIS_BOLD);
                    i->setFont(0, f);
                }
                if (tv->stateMask & TVIS_EXPANDED) i->setExpanded(tv->state & TVIS_EXPANDED);
                if (tv->stateMask & TVIS_SELECTED) i->setSelected(tv->state & TVIS_SELECTED);
                // Clearing the mark on an item that is not the drop target must leave the real
                // target alone, so m_drop is passed back in that case.
                if (tv->stateMask & TVIS_DROPHILITED) SetDrop(tv->state & TVIS_DROPHILITED ? i : (m_drop == i ? nullptr : m_drop));
                if (tv->stateMask & TVIS_EXPANDPARTIAL)
                    i->setData(0, Qt::UserRole + 3, static_cast<uint>(tv->state & TVIS_EXPANDPARTIAL));
                --programmatic;
            }
            return TRUE;
        }
        // Counts items on all levels, including those in closed branches.
        case TVM_GETCOUNT: return static_cast<LRESULT>(m_items.size());
        case TVM_ENSUREVISIBLE: {
            QTreeWidgetItem* i = I(reinterpret_cast<HTREEITEM>(lp));
            if (!i) return FALSE;
            ++programmatic;
            // Opens the ancestors but not the item itself. This comes before the scroll, since a
            // row in a closed branch has no place to scroll to.
            for (QTreeWidgetItem* p = i->parent(); p; p = p->parent()) p->setExpanded(true);
            --programmatic;
            t->scrollToItem(i);
            return TRUE;
        }
        case TVM_SORTCHILDREN: {
            auto h = reinterpret_cast<HTREEITEM>(lp);
            // Sorting leaves m_stepIndex as it was; Next notices, because it checks that the item
            // at that index is still the one asked about.
            if (h == TVI_ROOT || !h) t->sortItems(0, Qt::AscendingOrder);
            else if (QTreeWidgetItem* i = I(h)) i->sortChildren(0, Qt::AscendingOrder);
            return TRUE;
        }
        case TVM_HITTEST: {
            auto* hi = reinterpret_cast<TVHITTESTINFO*>(lp);
            if (!hi) return 0;
            // The caller's point is relative to the whole widget, while itemAt wants the viewport,
            // which the frame may shift.
            QPoint p = t->viewport()->mapFrom(t, QPoint(hi->pt.x, hi->pt.y));
            QRect vr = t->viewport()->rect();
            if (p.y() < 0 || p.y() >= vr.height() || p.x() < 0 || p.x() >= vr.width()) {
                // beyond the client area: the caller scrolls by one item toward that edge
                hi->hItem = nullptr;
                // Flags combine at a corner: the point (-3, -5) gives TVHT_ABOVE and TVHT_TOLEFT
                // together.
                hi->flags = (p.y() < 0 ? TVHT_ABOVE : 0) | (p.y() >= vr.height() ? TVHT_BELOW : 0) |
                            (p.x() < 0 ? TVHT_TOLEFT : 0) | (p.x() >= vr.width() ? TVHT_TORIGHT : 0);
                return 0;
            }
            QTreeWidgetItem* i = t->itemAt(p);
            hi->hItem = H(i);
            // Icon, button and label are not told apart; a hit on an item is reported as its
            // label.
            hi->flags = i ? TVHT_ONITEMLABEL : TVHT_NOWHERE;
            return reinterpret_cast<LRESULT>(i);
        }
        case TVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return FALSE;
            // By the message's convention the handle arrives in the first bytes of the caller's
            // rectangle, so it must be read before the result overwrites it.
            QTreeWidgetItem* i = I(*reinterpret_cast<HTREEITEM*>(r));
            if (!i) return FALSE;
            QRect q = t->visualItemRect(i).translated(t->viewport()->mapTo(t, QPoint(0, 0)));
            // An item in a closed branch has no visible rectangle, which the caller sees as FALSE.
            if (q.isEmpty()) return FALSE;
            *r = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
            return TRUE;
        }
        case TVM_GETVISIBLECOUNT: {
            // The first row's height does for all, since rows are uniform; an empty tree estimates
            // it from the font. The division counts whole rows: 100 pixels at 18 each give 5.
            int h = t->topLevelItemCount() ? t->visualItemRect(t->topLevelItem(0)).height() : t->fontMetrics().height() + 4;
            return h > 0 ? t->viewport()->height() / h : 0;
        }
        case TVM_SETIMAGELIST: {
            // Slot 1 is the state list and slot 0 takes the rest. The former list goes back to the
            // caller and is not freed here; just the normal list sets the icon size.
            LPARAM old = m_imageLists[wp == TVSIL_STATE ? 1 : 0];
            m_imageLists[wp == TVSIL_STATE ? 1 : 0] = lp;
            int cx = 0, cy = 0;
            if (wp != TVSIL_STATE && ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(lp), &cx, &cy)) t->setIconSize(QSize(cx, cy));
            t->viewport()->update();
            return old;
        }
        case TVM_GETIMAGELIST: return m_imageLists[wp == TVSIL_STATE ? 1 : 0];
        case TVM_CREATEDRAGIMAGE: {
            QTreeWidgetItem* i = I(reinterpret_cast<HTREEITEM>(lp));
            if (!i) return 0;
            std::u16string text = U16(i->text(0));
            return reinterpret_cast<LRESULT>(
                ImageListFromImageForDrag(NormalImages(), ImageOf(i, false), text.c_str(), nullptr));
        }
        case CCM_SETUNICODEFORMAT: return TRUE;
        case TVM_EDITLABEL: return reinterpret_cast<LRESULT>(BeginEdit(I(reinterpret_cast<HTREEITEM>(lp))));
        case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(m_edit);
        case TVM_ENDEDITLABELNOW:
            if (!m_edit) return FALSE;
            EndEdit(wp != 0);
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            QPoint p(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            // Notes the press as a possible drag. The view still gets the message, so its own
            // selection works as usual.
            m_press = p;
            m_pressButton = msg == WM_LBUTTONDOWN ? 1 : 2;
            m_pressItem = t->itemAt(t->viewport()->mapFrom(t, p));
            handled = false;
            return 0;
        }
        case WM_MOUSEMOVE: {
            QPoint p(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            // Asks the message whether the button is still down, as its release may have gone to
            // another window.
            bool held = m_pressButton == 1 ? (wp & MK_LBUTTON) : m_pressButton == 2 ? (wp & MK_RBUTTON) : false;
            // The item may have been deleted since the press, hence the lookup. The distance is
            // the sum of both axes: a move by (3, 1) starts a drag, one by (2, 1) does not.
            if (held && m_pressItem && m_items.count(m_pressItem) && !(win->style & TVS_DISABLEDRAGDROP) &&
                (p - m_press).manhattanLength() >= 4) {
                NMTREEVIEW nm;
                nm.hdr.code = m_pressButton == 1 ? TVN_BEGINDRAG : TVN_BEGINRDRAG;
                nm.action = 0;
                nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
                Fill(nm.itemNew, m_pressItem);
                // The drag is reported from where the button went down, not from where the pointer
                // is now.
                nm.ptDrag = POINT{m_press.x(), m_press.y()};
                // Cleared before the owner is told: its handler may run a whole drag loop, and one
                // press must not begin a second drag.
                m_pressItem = nullptr;
                m_pressButton = 0;
                // Remembered until the button goes up, so that the end of a right drag is not also
                // reported as NM_RCLICK.
                m_rightDragged = nm.hdr.code == TVN_BEGINRDRAG;
                NotifyParentNM(&nm.hdr);
                return 0;
            }
            if (!held) m_pressButton = 0;
            handled = false;
            return 0;
        }
        case WM_RBUTTONUP: {
            bool dragged = m_rightDragged;
            m_rightDragged = false;
            m_pressButton = 0;
            if (!dragged) {
                NMHDR h;
                h.code = NM_RCLICK;
                NotifyParentNM(&h);
            }
            handled = false;
            return 0;
        }
        case WM_LBUTTONUP:
            m_pressButton = 0;
            handled = false;
            return 0;
        // In a dialog this keeps arrow keys and characters for the tree instead of letting them
        // move the focus or trigger mnemonics.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_KEYDOWN: {
            NMTVKEYDOWN kd;
            kd.hdr.code = TVN_KEYDOWN;
            kd.wVKey = static_cast<WORD>(wp);
            // The owner hears of the key before the view acts on it; its answer is not looked at.
            NotifyParentNM(&kd.hdr);
            handled = false;
            return 0;
        }
        }
        handled = false;
        return 0;
    }
    HIMAGELIST NormalImages() const { return reinterpret_cast<HIMAGELIST>(m_imageLists[0]); }

    // The item's picture index; callback images are asked of the owner each time.
    int ImageOf(QTreeWidgetItem* i, bool selected)
    {
        int image = i->data(0, Qt::UserRole + 1).toInt();
        int selImage = i->data(0, Qt::UserRole + 2).toInt();
        if (image == I_IMAGECALLBACK || selImage == I_IMAGECALLBACK) {
            NMTVDISPINFO di;
            di.hdr.code = TVN_GETDISPINFO;
            di.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
            // Fill runs first, under a mask without picture bits, to tell the owner which item is
            // meant. The mask is then replaced by the pictures wanted, and just those are read
            // back. Nothing is stored in the item, so the next call asks again.
            Fill(di.item, i);
            di.item.mask = (image == I_IMAGECALLBACK ? TVIF_IMAGE : 0) | (selImage == I_IMAGECALLBACK ? TVIF_SELECTEDIMAGE : 0);
            di.item.iImage = image;
            di.item.iSelectedImage = selImage;
            NotifyParentNM(&di.hdr);
            if (image == I_IMAGECALLBACK) image = di.item.iImage;
            if (selImage == I_IMAGECALLBACK) selImage = di.item.iSelectedImage;
        }
        return selected ? selImage : image;
    }

    QImage PictureOf(const QModelIndex& index, bool selected)
    {
        HIMAGELIST list = NormalImages();
        if (!list) return QImage();
        auto* i = reinterpret_cast<QTreeWidgetItem*>(static_cast<intptr_t>(index.data(Qt::UserRole + 4).toLongLong()));
        // The address came out of model data, so it counts as an item only after this lookup.
        if (!i || !m_items.count(i)) return QImage();
        int k = ImageOf(i, selected);
        int cx = 0, cy = 0;
        // A negative index or one past the end of the list means no picture, and the row is drawn
        // without one.
        if (k < 0 || k >= ImageList_GetImageCount(list) || !ImageList_GetIconSize(list, &cx, &cy)) return QImage();
        QImage img(cx, cy, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // The list draws through a device context onto img, which starts out transparent; the
        // context is deleted before the image is returned.
        HDC dc = QtCreateImageDC(&img);
        ImageList_Draw(list, k, dc, 0, 0, ILD_TRANSPARENT);
        ::DeleteDC(dc);
        return img;
    }

    bool m_reverting = false;
    // The item shown as drop target, or null; Forget clears it when that item goes.
    QTreeWidgetItem* m_drop = nullptr;
    LPARAM m_imageLists[2] = {0, 0};
    QPoint m_press;
    // 0 for none, 1 for left, 2 for right.
    int m_pressButton = 0;
    bool m_rightDragged = false;
    QTreeWidgetItem* m_pressItem = nullptr;
    HWND m_edit = nullptr;
    QTreeWidgetItem* m_editItem = nullptr;
    // Set while EndEdit runs: destroying the edit box takes its focus away, which must not end the
    // edit a second time.
    bool m_ending = false;

    void SetDrop(QTreeWidgetItem* i)
    {
        // The old mark is removed before the new one is set, so passing the same item again keeps
        // it marked.
        if (m_drop && m_items.count(m_drop)) m_drop->setBackground(0, QBrush());
        m_drop = i;
        if (i) i->setBackground(0, T()->palette().brush(QPalette::Highlight).color().lighter(150));
    }

    HWND BeginEdit(QTreeWidgetItem* i)
    {
        if (!i) return nullptr;
        // One label is edited at a time; an edit still open is cancelled first, and its owner
        // hears of that.
        if (m_edit) EndEdit(false);
        NMTVDISPINFO di;
        di.hdr.code = TVN_BEGINLABELEDIT;
        std::u16string text = U16(i->text(0));
        di.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE | TVIF_TEXT;
        Fill(di.item, i);
        di.item.pszText = text.data();
        // Includes the terminator, so a label of five characters gives 6.
        di.item.cchTextMax = static_cast<int>(text.size() + 1);
        // A nonzero answer forbids the edit, and no box is made.
        if (NotifyParentNM(&di.hdr)) return nullptr;
        T()->scrollToItem(i);
        QRect r = T()->visualItemRect(i).translated(T()->viewport()->mapTo(T(), QPoint(0, 0)));
        // Runs to the right edge but is at least 60 wide: with a viewport of 200 and a label at
        // 150, 50 would remain and 60 is used.
        int w = std::max(60, T()->viewport()->width() - r.left());
        HWND e = ::CreateWindowEx(0, u"Edit", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left(),
                                  r.top(), w, std::max(r.height(), 18), win->h, nullptr, nullptr, nullptr);
        if (!e) return nullptr;
        m_edit = e;
        m_editItem = i;
        if (Window* ew = W(e); ew && ew->control && ew->control->widget) {
            // Routes the box's keys and loss of focus to eventFilter, which ends the edit.
            ew->control->widget->installEventFilter(this);
            if (auto* le = qobject_cast<QLineEdit*>(ew->control->widget)) le->selectAll();
        }
        ::SetFocus(e);
        return e;
    }

    void EndEdit(bool cancel)
    {
        if (!m_edit || m_ending) return;
        m_ending = true;
        HWND e = m_edit;
        // One more than the length, for the terminator that GetWindowText writes.
        std::u16string text(static_cast<size_t>(std::max(0, ::GetWindowTextLength(e))) + 1, u'\0');
        ::GetWindowText(e, text.data(), static_cast<int>(text.size()));
        NMTVDISPINFO di;
        di.hdr.code = TVN_ENDLABELEDIT;
        di.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
        if (m_editItem) Fill(di.item, m_editItem);
        // A null text tells the owner that the edit was cancelled.
        di.item.pszText = cancel ? nullptr : text.data();
        di.item.cchTextMax = static_cast<int>(text.size());
        // Cleared before the notice, so that TVM_GETEDITCONTROL finds no box while the owner
        // handles it. The item is kept in a local and looked up again afterwards, as the owner may
        // delete it meanwhile.
        m_edit = nullptr;
        QTreeWidgetItem* item = m_editItem;
        m_editItem = nullptr;
        // a true answer takes the text as the label
        if (NotifyParentNM(&di.hdr) && !cancel && item && m_items.count(item)) item->setText(0, QStr(text.c_str()));
        ::DestroyWindow(e);
        ::SetFocus(win->h);
        m_ending = false;
    }

    bool eventFilter(QObject* o, QEvent* ev) override
    {
        // Setting even an invalid index counts as a choice for the view, whose own focus handling
        // then leaves the current item empty.
        if (o == widget && ev->type() == QEvent::FocusIn && !T()->currentItem()) T()->setCurrentIndex(QModelIndex());
        if (m_edit && ev->type() == QEvent::KeyPress) {
            int k = static_cast<QKeyEvent*>(ev)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
                EndEdit(k == Qt::Key_Escape);
                // The key is used up here, so Return or Escape does not travel on, for instance to
                // a dialog's buttons.
                return true;
            }
        }
        if (m_edit && ev->type() == QEvent::FocusOut && !m_ending) {
            // The focus is still moving when this event comes, so the decision is queued until it
            // has settled. By then the edit may be over or have the focus again, hence both tests.
            // Losing the focus offers the text to the owner rather than cancelling.
            QMetaObject::invokeMethod(this, [this] {
                if (m_edit && ::GetFocus() != m_edit) EndEdit(false);
            }, Qt::QueuedConnection);
        }
        return Control::eventFilter(o, ev);
    }
};

void TreeImageDelegate::initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const
{
    // The base call must come first: it fills in the state that picks the selected picture, and it
    // would overwrite an icon set before it.
    QStyledItemDelegate::initStyleOption(opt, index);
    QImage picture = m_tree->PictureOf(index, opt->state & QStyle::State_Selected);
    if (picture.isNull()) return;
    // Without this flag the style draws no icon and keeps no room for it.
    opt->features |= QStyleOptionViewItem::HasDecoration;
    opt->icon = QIcon(QPixmap::fromImage(picture));
    opt->decorationSize = picture.size();
}

std::unique_ptr<Control> MakeTreeControl(Window* w) { return std::make_unique<TreeControl>(w); }

}  // namespace mfcui

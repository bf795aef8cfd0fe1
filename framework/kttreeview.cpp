/*
 * Runs a tree control in which an item's data word holds a pointer to a CTreeItem, and turns the
 * control's notifications into questions put to that object: may it be edited, deleted or dragged,
 * which menu and images does it have. m_current follows the control's selection and is the item
 * that deleting, editing and renaming act on. A drag goes from OnBeginDrag through DragStep on
 * mouse moves to EndDrag; DropOnItem is called with false to ask whether a target will do and with
 * true to carry out the drop.
 */
#include "framework/kttreeview.h"

#include "framework/uihelpers.h"

IMPLEMENT_DYNAMIC(CKTTreeView, CTreeView)

namespace {

// the longest label a move or copy keeps whole
constexpr size_t kMaxLabel = size_t(1) << 20;
// one auto-expand timer for the whole program, so one drag runs at a time
UINT_PTR g_autoExpandTimer = 0;
// While these are empty, the system beep and the real key state are used. They are shared by all
// trees and stay set until replaced.
std::function<void()> g_beepHook;
std::function<bool()> g_ctrlProbe;

bool CtrlHeld() { return g_ctrlProbe ? g_ctrlProbe() : (::GetKeyState(VK_CONTROL) & 0x8000) != 0; }
}  // namespace

BEGIN_MESSAGE_MAP(CKTTreeView, CTreeView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_TIMER()
ON_NOTIFY_REFLECT(TVN_SELCHANGING, OnSelChanging)
ON_NOTIFY_REFLECT_EX(TVN_SELCHANGED, OnSelChanged)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
ON_NOTIFY_REFLECT(NM_RCLICK, OnRClick)
ON_NOTIFY_REFLECT(TVN_KEYDOWN, OnKeyDown)
ON_NOTIFY_REFLECT(TVN_BEGINLABELEDIT, OnBeginLabelEdit)
ON_NOTIFY_REFLECT(TVN_ENDLABELEDIT, OnEndLabelEdit)
ON_NOTIFY_REFLECT(TVN_GETDISPINFO, OnGetDispInfo)
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
ON_NOTIFY_REFLECT(TVN_BEGINRDRAG, OnBeginDrag)
END_MESSAGE_MAP()

CKTTreeView::~CKTTreeView() = default;

void CKTTreeView::SetBeepHook(std::function<void()> hook) { g_beepHook = std::move(hook); }
void CKTTreeView::SetCtrlProbe(std::function<bool()> probe) { g_ctrlProbe = std::move(probe); }

BOOL CKTTreeView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CTreeView::PreCreateWindow(cs)) return FALSE;
    // Set after the base call, so these styles are there whatever the caller asked for.
    cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS;
    return TRUE;
}

int CKTTreeView::OnCreate(LPCREATESTRUCT cs)
{
    // The control's own creation has to succeed before it can take the messages below.
    if (Default() == -1) return -1;
    SendMessage(CCM_SETUNICODEFORMAT, TRUE);
    m_noDropCursor = ::LoadCursor(nullptr, IDC_NO);
    m_copyCursor = m_moveCursor = ::LoadCursor(nullptr, IDC_ARROW);
    InitImageList();
    return 0;
}

// The order matters: the drag ends while the window can still release its capture and drag image,
// the items go while their objects can still be told, and the image list is taken off the control
// before it is destroyed.
void CKTTreeView::OnDestroy()
{
    if (m_dragging) EndDrag(true);
    if (g_autoExpandTimer) {
        KillTimer(g_autoExpandTimer);
        g_autoExpandTimer = 0;
    }
    RemoveAllItems();
    if (m_imageList) {
        // A list that someone else has set in the meantime is left on the control.
        if (GetImageList(TVSIL_NORMAL) == m_imageList->GetSafeHandle()) SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
        m_imageList.reset();
    }
    Default();
}

HIMAGELIST CKTTreeView::GetImageList(int kind) const
{
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(kind)));
}

// A null list takes the images away. The control does not destroy the list it gives up, so the
// returned handle is still its owner's to free.
HIMAGELIST CKTTreeView::SetImageList(CImageList* list, int kind)
{
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind),
                                                    reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr)));
}

bool CKTTreeView::LoadImageList(UINT bitmapId, int width)
{
    constexpr COLORREF magenta = RGB(255, 0, 255);
    auto fresh = std::make_unique<CImageList>();
    // The new list is built first for two reasons: a bitmap that fails to load changes nothing,
    // and its image height is known only once it is loaded.
    if (!fresh->Create(bitmapId, width, 0, magenta)) return false;  // the pictures shown stay
    if (m_imageList && m_imageList->GetSafeHandle() && m_imageList->GetImageSize() == fresh->GetImageSize()) {
        m_imageList->Remove(-1);  // the same list object, emptied and filled again
        m_imageList->AddResourceStrip(bitmapId, magenta);
    } else {
        m_imageList = std::move(fresh);
    }
    SetImageList(m_imageList.get(), TVSIL_NORMAL);
    return true;
}

// The caller fills in the parent, the position and the text; the object and the image callbacks
// are added here. On a null return the object has not been attached to an item and remains the
// caller's.
HTREEITEM CKTTreeView::InsertItemObject(CTreeItem* object, TVINSERTSTRUCT& is)
{
    if (!object) return nullptr;
    is.item.mask |= TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    is.item.lParam = reinterpret_cast<LPARAM>(object);
    // The control asks for the images when it draws, through OnGetDispInfo, so they can differ
    // between an open and a closed item.
    is.item.iImage = is.item.iSelectedImage = I_IMAGECALLBACK;
    HTREEITEM h = InsertItem(&is);
    if (h) object->m_item.hItem = h;
    return h;
}

// Also writes the handle back into the object, so an object reached through here knows its present
// item. Null for a null item or one without data.
CTreeItem* CKTTreeView::GetItemObject(HTREEITEM item)
{
    if (!item) return nullptr;
    auto* o = reinterpret_cast<CTreeItem*>(GetItemData(item));
    if (o) o->m_item.hItem = item;
    return o;
}

bool CKTTreeView::IsItemMatch(HTREEITEM item, const void* key) { return GetItemObject(item) == key; }

// Depth first, parents before children. The search covers start, its later siblings and everything
// below them, not just the branch of start; the recursion relies on this by passing the first
// child only.
HTREEITEM CKTTreeView::FindItem(const void* key, HTREEITEM start)
{
    for (HTREEITEM i = start ? start : GetRootItem(); i; i = GetNextSiblingItem(i)) {
        if (IsItemMatch(i, key)) return i;
        if (HTREEITEM c = GetChildItem(i))
            if (HTREEITEM r = FindItem(key, c)) return r;
    }
    return nullptr;
}

// Expects the first child of a branch rather than its parent, since it starts by moving to the
// last sibling. With siblings B and C, and D below C, a call with B goes to C and then to D.
HTREEITEM CKTTreeView::GetLastDescendant(HTREEITEM item)
{
    while (item) {
        for (HTREEITEM n = GetNextSiblingItem(item); n; n = GetNextSiblingItem(n)) item = n;
        HTREEITEM c = GetChildItem(item);
        if (!c) return item;
        item = c;
    }
    return nullptr;
}

HTREEITEM CKTTreeView::GetNextItemInOrder(HTREEITEM item)
{
    if (!item) return nullptr;
    if (HTREEITEM c = GetChildItem(item)) return c;
    // Without children, the next item is the next sibling of the item itself or of its nearest
    // ancestor that has one. None is found after the last item of the tree.
    for (HTREEITEM i = item; i; i = GetParentItem(i))
        if (HTREEITEM n = GetNextSiblingItem(i)) return n;
    return nullptr;
}

// The reverse of GetNextItemInOrder: the last item in the previous sibling's branch, that sibling
// itself when it has no children, or else the parent.
HTREEITEM CKTTreeView::GetPrevItemInOrder(HTREEITEM item)
{
    if (!item) return nullptr;
    if (HTREEITEM p = GetPrevSiblingItem(item)) {
        HTREEITEM c = GetChildItem(p);
        return c ? GetLastDescendant(c) : p;
    }
    return GetParentItem(item);
}

// Works from the leaves up, so an object hears OnDelete after the objects below it have gone.
void CKTTreeView::DeleteItemTree(HTREEITEM item)
{
    if (!item) return;
    for (HTREEITEM c = GetChildItem(item); c;) {
        // Read before the call, because c is no longer a valid handle afterwards.
        HTREEITEM next = GetNextSiblingItem(c);
        DeleteItemTree(c);
        c = next;
    }
    CTreeItem* o = GetItemObject(item);
    // the data goes before the item so that nothing looks at a destroyed object
    SetItemData(item, 0);
    // m_current and the drag must not keep a handle that is about to die. EndDrag does nothing
    // when no drag runs.
    if (m_current == item) m_current = nullptr;
    if (m_dragItem == item || m_dropTarget == item) EndDrag(true);
    if (o) o->OnDelete();
    DeleteItem(item);
}

void CKTTreeView::RemoveAllItems()
{
    if (!m_hWnd) return;
    // With the selection dropped first, the deletions do not push it from one item to the next and
    // report each step.
    SelectItem(nullptr);
    m_current = nullptr;
    while (HTREEITEM r = GetRootItem()) DeleteItemTree(r);
    DeleteAllItems();
}

HWND CKTTreeView::EditLabel(HTREEITEM item) { return item ? CTreeView::EditLabel(item) : nullptr; }

void CKTTreeView::DeleteSelectedItem()
{
    // With nothing selected the object is null, and nothing is deleted.
    CTreeItem* o = GetItemObject(m_current);
    if (o && o->CanDelete()) DeleteItemTree(m_current);
}

HWND CKTTreeView::EditSelectedItem()
{
    CTreeItem* o = GetItemObject(m_current);
    return o && o->CanEdit() ? EditLabel(m_current) : nullptr;
}

// Builds a new item under newParent, does the same for the children, and on a move deletes the old
// item. Handles into a moved branch are therefore stale afterwards; the returned one replaces
// item. Null means that nothing could be placed, while dropping an item on itself returns it
// unchanged.
HTREEITEM CKTTreeView::MoveItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after, bool copy)
{
    if (!item || !newParent) return nullptr;
    if (item == newParent) return item;
    // An item cannot go below itself: the recursion over its children would never end.
    if (newParent != TVI_ROOT)
        for (HTREEITEM p = newParent; p; p = GetParentItem(p))
            if (p == item) return nullptr;

    std::u16string text(1024, u'\0');
    TVITEM tv;
    // the label has no length of its own to ask for: the buffer grows until the label fits
    for (;;) {
        tv = TVITEM();
        tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
        tv.hItem = item;
        tv.stateMask = ~0u;
        tv.pszText = text.data();
        tv.cchTextMax = static_cast<int>(text.size());
        if (!GetItem(&tv)) return nullptr;
        // The control cuts a long label without saying so, so a full buffer counts as too small.
        // 1022 characters pass in the first buffer of 1024, while 1023 cause a second try with
        // 2048. At kMaxLabel the loop ends, and a longer label stays cut.
        if (std::char_traits<char16_t>::length(text.c_str()) + 1 < text.size() || text.size() >= kMaxLabel) break;
        text.assign(text.size() * 2, u'\0');
    }
    if (copy) {
        // The base CopyItemData returns the same pointer, so copying an item with an object is
        // refused until a derived view supplies a new object or 0.
        LPARAM data = CopyItemData(item, tv.lParam);
        // an object belongs to one item: sharing it would end it twice
        if (data && data == tv.lParam) return nullptr;
        tv.lParam = data;
    }
    TVINSERTSTRUCT is;
    is.hParent = newParent;
    is.hInsertAfter = after;
    is.item = tv;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    HTREEITEM fresh = InsertItem(&is);
    if (!fresh) return nullptr;
    SetItemText(fresh, text.c_str());
    // Selection and drop highlight stay behind with the old item. Expansion is masked out here and
    // set after the children are in.
    SetItemState(fresh, tv.state & ~(TVIS_SELECTED | TVIS_DROPHILITED), ~(TVIS_SELECTED | TVIS_DROPHILITED) & ~TVIS_EXPANDED);
    for (HTREEITEM c = GetChildItem(item); c;) {
        // Read first, because moving c deletes it. TVI_LAST keeps the children in their order.
        HTREEITEM next = GetNextSiblingItem(c);
        if (!MoveItem(c, fresh, TVI_LAST, copy) && copy) break;
        c = next;
    }
    // expansion needs the children in place
    if (tv.state & TVIS_EXPANDED) SetItemState(fresh, TVIS_EXPANDED, TVIS_EXPANDED);
    if (auto* o = reinterpret_cast<CTreeItem*>(copy ? is.item.lParam : tv.lParam)) o->m_item.hItem = fresh;
    if (!copy) {
        // The object now belongs to the new item, so the old one is emptied and deleted directly,
        // without DeleteItemTree and its OnDelete.
        SetItemData(item, 0);
        if (m_current == item) m_current = nullptr;
        DeleteItem(item);
    }
    return fresh;
}

BOOL CKTTreeView::PreTranslateMessage(MSG* msg)
{
    if (m_editing) {
        // the label editor gets every key, Enter and Escape too, before any accelerator
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        return TRUE;
    }
    return CTreeView::PreTranslateMessage(msg);
}

// A nonzero result makes the control keep the present selection.
void CKTTreeView::OnSelChanging(NMHDR*, LRESULT* result) { *result = CanChangeSelection() ? FALSE : TRUE; }

BOOL CKTTreeView::OnSelChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    HTREEITEM caret = GetSelectedItem();
    // TRUE keeps the notification from the parent, as m_current already names this item and there
    // is nothing new to report.
    if (caret == m_current) return TRUE;
    // Set before the call, so that an override reads the new item from GetCurrentItem.
    m_current = caret;
    OnSelectionChanged();
    return FALSE;  // the parent hears of it too
}

void CKTTreeView::OnDblClk(NMHDR*, LRESULT* result)
{
    m_current = GetSelectedItem();
    *result = 0;
}

void CKTTreeView::OnRClick(NMHDR*, LRESULT* result)
{
    *result = 1;
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint pt = screen;
    ScreenToClient(&pt);
    HTREEITEM item = HitTest(pt);
    if (!item) return;
    // A right click does not move the selection by itself. Selecting the item first makes the
    // menu's commands, which work on m_current, meet the item under the pointer.
    SelectItem(item);
    CTreeItem* o = GetItemObject(item);
    if (UINT menu = o ? o->GetContextMenu() : 0) TrackContextMenu(this, screen.x, screen.y, menu, -1);
}

void CKTTreeView::OnKeyDown(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    auto* kd = reinterpret_cast<NMTVKEYDOWN*>(hdr);
    if (kd->wVKey == VK_DELETE) DeleteSelectedItem();
    else if (kd->wVKey == VK_ESCAPE && m_dragging) EndDrag(true);
}

void CKTTreeView::OnBeginLabelEdit(NMHDR*, LRESULT* result)
{
    CTreeItem* o = GetItemObject(m_current);
    bool allow = o && o->CanEdit();
    *result = allow ? FALSE : TRUE;
    // Set only when editing is allowed, since a refused edit brings no end notification to clear
    // it.
    if (allow) m_editing = true;
}

void CKTTreeView::OnEndLabelEdit(NMHDR* hdr, LRESULT* result)
{
    auto* di = reinterpret_cast<NMTVDISPINFO*>(hdr);
    // A null text means that the edit was cancelled.
    if (di->item.pszText) {
        CString text(di->item.pszText);
        CTreeItem* o = GetItemObject(m_current);
        if (o && o->Rename(text)) {
            TVITEM tv;
            tv.mask = TVIF_TEXT | TVIF_HANDLE;
            tv.hItem = di->item.hItem;
            tv.pszText = di->item.pszText;
            SetItem(&tv);
            OnItemRenamed(text);
        }
    }
    // the label is set above only when the object took it
    *result = FALSE;
    m_editing = false;
}

void CKTTreeView::OnGetDispInfo(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    auto* di = reinterpret_cast<NMTVDISPINFO*>(hdr);
    if (!(di->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))) return;
    CTreeItem* o = GetItemObject(di->item.hItem);
    if (!o) return;
    bool expanded = (GetItemState(di->item.hItem, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    // Both images are filled in whichever one was asked for.
    o->GetImages(di->item.iImage, di->item.iSelectedImage, expanded);
}

void CKTTreeView::OnBeginDrag(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
    HTREEITEM item = nm->itemNew.hItem;
    if (!item || m_dragging) return;
    if (item != m_current) SelectItem(item);
    CTreeItem* o = GetItemObject(item);
    if (!o || !o->CanDrag()) return;
    m_dragging = true;
    m_dragItem = item;
    // Starting at the dragged item gives DragStep a neighbour to step from, even if the first move
    // is already above or below the window.
    m_dropTarget = item;
    // the control's own picture of the item follows the pointer
    m_dragImage.DeleteImageList();
    // The control hands over a new image list; m_dragImage owns it from here, and EndDrag deletes
    // it.
    m_dragImage.Attach(reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item))));
    if (m_dragImage.GetSafeHandle()) {
        CImageList::DragShowNolock(FALSE);
        m_dragImage.SetDragCursorImage(0, CPoint(0, 0));
        m_dragImage.BeginDrag(0, CPoint(0, 0));
    }
    // Until a move has found a willing target, releasing the button drops nothing.
    m_canDrop = false;
    CPoint at = nm->ptDrag;
    if (m_dragImage.GetSafeHandle()) {
        CImageList::DragMove(at);
        CImageList::DragEnter(this, at);
    }
    // With the capture, moves and the button release arrive from outside the window as well.
    SetCapture();
}

void CKTTreeView::DragStep(CPoint pt)
{
    UINT flags = 0;
    HTREEITEM target = HitTest(pt, &flags);
    // Past the upper or lower edge, each move goes one visible item further, and EnsureVisible
    // below scrolls it into view. That is how a drag reaches items out of sight.
    if (!target && (flags & TVHT_ABOVE)) target = m_dropTarget ? GetPrevVisibleItem(m_dropTarget) : nullptr;
    else if (!target && (flags & TVHT_BELOW)) target = m_dropTarget ? GetNextVisibleItem(m_dropTarget) : nullptr;
    if (!target && (flags & (TVHT_ABOVE | TVHT_BELOW))) target = m_dropTarget;  // already at the first or last item
    const bool image = m_dragImage.GetSafeHandle() != nullptr;
    if (image) CImageList::DragMove(pt);
    if (!target) {
        // off the window until a later move finds a target
        if (image) CImageList::DragLeave(this);
        ::SetCursor(m_noDropCursor);
        m_canDrop = false;
        return;
    }
    // The image is taken off the window while it scrolls and the highlight changes, so that no
    // remains of it are left; it comes back at the end.
    if (image) CImageList::DragLeave(this);
    EnsureVisible(target);
    m_dropTarget = target;
    // Started at the first target and not restarted when the target changes, so a closed item may
    // open sooner than a full period of 2000 ms after the pointer reaches it.
    if (!g_autoExpandTimer) g_autoExpandTimer = SetTimer(AutoExpandTimerId, AutoExpandPeriod, nullptr);
    SelectDropTarget(target);
    if (DropOnItem(target, false)) {
        ::SetCursor(CtrlHeld() ? m_copyCursor : m_moveCursor);
        m_canDrop = true;
    } else {
        ::SetCursor(m_noDropCursor);
        m_canDrop = false;
    }
    if (image) CImageList::DragEnter(this, pt);
}

void CKTTreeView::OnMouseMove(UINT flags, CPoint pt)
{
    if (m_dragging) DragStep(pt);
    Default();
}

void CKTTreeView::OnLButtonUp(UINT, CPoint)
{
    if (m_dragging) EndDrag(false);
    Default();
}

void CKTTreeView::OnRButtonUp(UINT, CPoint)
{
    if (m_dragging) EndDrag(false);
    Default();
}

void CKTTreeView::OnTimer(UINT_PTR id)
{
    // Expands the target only while it is still the highlighted one, has children and is not yet
    // open, even in part.
    if (id == AutoExpandTimerId && m_dragging && m_dropTarget && GetDropHilightItem() == m_dropTarget &&
        GetChildItem(m_dropTarget) && !(GetItemState(m_dropTarget, TVIS_EXPANDED | TVIS_EXPANDPARTIAL) & (TVIS_EXPANDED | TVIS_EXPANDPARTIAL))) {
        // one paint for the whole expansion, without the drag image in it
        const bool image = m_dragImage.GetSafeHandle() != nullptr;
        if (image) CImageList::DragLeave(this);
        LockWindowUpdate();
        Expand(m_dropTarget, TVE_EXPAND);
        ::LockWindowUpdate(nullptr);
        UpdateWindow();
        if (image) {
            CPoint pt;
            ::GetCursorPos(&pt);
            ScreenToClient(&pt);
            CImageList::DragEnter(this, pt);
        }
    }
    // The control has timers of its own, which must reach it.
    Default();
}

// Ends the drag on a button release, on Escape, or when the window or an item involved goes away.
// A further call finds m_dragging false and returns.
void CKTTreeView::EndDrag(bool cancelled)
{
    if (!m_dragging) return;
    m_dragging = false;
    if (g_autoExpandTimer) {
        KillTimer(g_autoExpandTimer);
        g_autoExpandTimer = 0;
    }
    if (m_dragImage.GetSafeHandle()) {
        CImageList::DragLeave(this);
        CImageList::EndDrag();
        m_dragImage.DeleteImageList();
    }
    ::ReleaseCapture();
    SelectDropTarget(nullptr);
    // The state is copied and cleared before DropOnItem runs, because the drop may move or delete
    // these very items and come back here through DeleteItemTree.
    HTREEITEM target = m_dropTarget;
    bool canDrop = m_canDrop;
    m_dragItem = m_dropTarget = nullptr;
    m_canDrop = false;
    // Over an unwilling target both a release and a cancel end silently; the beep marks a cancel
    // where a drop was possible.
    if (!canDrop) return;
    if (!cancelled) DropOnItem(target, true);
    else if (g_beepHook) g_beepHook();
    else ::MessageBeep(MB_OK);
}

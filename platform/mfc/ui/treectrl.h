/*
 * Turns calls on a tree window into the window messages that control understands, and unpacks the
 * answers. Most item reads and writes fill a local TVITEM, set in its mask which fields count, and
 * go through GetItem or SetItem; moves between items go through GetNextItem with a TVGN code. The
 * wrapper keeps no state of its own: items, selection and text live in the control, so the window
 * must exist before the calls mean anything. Requests hand over the address of a local struct,
 * which works because SendMessage returns only after the message is handled.
 */
#pragma once
// The tree view control ("SysTreeView32"): messages, notifications and the framework's wrapper.
#include "platform/mfc/ui/controls.h"

constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_EDITLABELS = 0x8,
                TVS_DISABLEDRAGDROP = 0x10, TVS_SHOWSELALWAYS = 0x20, TVS_CHECKBOXES = 0x100,
                TVS_TRACKSELECT = 0x200, TVS_SINGLEEXPAND = 0x400, TVS_FULLROWSELECT = 0x1000;
constexpr UINT TV_FIRST = 0x1100;
// The insert, get, set and edit-label numbers (+50, +62, +63, +65) are the wide-character forms,
// matching the UTF-16 text the wrapper passes.
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1, TVM_EXPAND = TV_FIRST + 2, TVM_GETITEMRECT = TV_FIRST + 4,
               TVM_GETCOUNT = TV_FIRST + 5, TVM_SETIMAGELIST = TV_FIRST + 9, TVM_GETNEXTITEM = TV_FIRST + 10,
               TVM_SELECTITEM = TV_FIRST + 11, TVM_GETVISIBLECOUNT = TV_FIRST + 16, TVM_HITTEST = TV_FIRST + 17,
               TVM_SORTCHILDREN = TV_FIRST + 19, TVM_ENSUREVISIBLE = TV_FIRST + 20, TVM_INSERTITEM = TV_FIRST + 50,
               TVM_GETITEM = TV_FIRST + 62, TVM_SETITEM = TV_FIRST + 63, TVM_GETIMAGELIST = TV_FIRST + 8,
               TVM_GETEDITCONTROL = TV_FIRST + 15, TVM_CREATEDRAGIMAGE = TV_FIRST + 18,
               TVM_ENDEDITLABELNOW = TV_FIRST + 22, TVM_EDITLABEL = TV_FIRST + 65;
constexpr UINT CCM_SETUNICODEFORMAT = 0x2005;
// Put in an image field of an item, this makes the control ask its parent for the image through
// TVN_GETDISPINFO when it needs one.
constexpr int I_IMAGECALLBACK = -1;
constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;
// TVE_TOGGLE has both lower bits set (0x1 | 0x2 = 0x3), so compare an action with ==; testing it
// with & TVE_EXPAND would also match a toggle.
constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
constexpr UINT TVGN_ROOT = 0, TVGN_NEXT = 1, TVGN_PREVIOUS = 2, TVGN_PARENT = 3, TVGN_CHILD = 4,
               TVGN_FIRSTVISIBLE = 5, TVGN_NEXTVISIBLE = 6, TVGN_PREVIOUSVISIBLE = 7, TVGN_DROPHILITE = 8,
               TVGN_CARET = 9;
constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
               TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
constexpr UINT TVIS_SELECTED = 0x2, TVIS_DROPHILITED = 0x8, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20,
               TVIS_EXPANDEDONCE = 0x40, TVIS_EXPANDPARTIAL = 0x80;
// TVHT_ONITEM is a mask of several hits: icon 0x2, label 0x4 and state icon 0x40, which has no
// name here. Test it with &, since a hit on the label gives 0x4, not 0x46.
constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEM = 0x46,
               TVHT_ONITEMINDENT = 0x8, TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20,
               TVHT_ABOVE = 0x100, TVHT_BELOW = 0x200, TVHT_TORIGHT = 0x400, TVHT_TOLEFT = 0x800;
constexpr UINT TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2;
// Notification codes are negative numbers stored unsigned to match NMHDR::code: -450 becomes
// 0xFFFFFE3E.
constexpr UINT TVN_SELCHANGING = static_cast<UINT>(-450), TVN_SELCHANGED = static_cast<UINT>(-451),
               TVN_ITEMEXPANDING = static_cast<UINT>(-454), TVN_ITEMEXPANDED = static_cast<UINT>(-455),
               TVN_DELETEITEM = static_cast<UINT>(-458), TVN_KEYDOWN = static_cast<UINT>(-412),
               TVN_GETDISPINFO = static_cast<UINT>(-452), TVN_BEGINDRAG = static_cast<UINT>(-456),
               TVN_BEGINRDRAG = static_cast<UINT>(-457), TVN_BEGINLABELEDIT = static_cast<UINT>(-459),
               TVN_ENDLABELEDIT = static_cast<UINT>(-460);
// Marker handles for the insert position and the root, not items in the tree; do not ask for their
// text or data.
extern const HTREEITEM TVI_ROOT, TVI_FIRST, TVI_LAST, TVI_SORT;

struct TVITEM
{
    // TVIF_ bits naming the fields that take part; a field whose bit is missing is ignored however
    // it is set.
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0, stateMask = 0;
    LPTSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0, iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};
struct TVINSERTSTRUCT
{
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEM item;
};
struct NMTREEVIEW
{
    // Must stay the first member: WM_NOTIFY delivers an NMHDR pointer, which the handler casts to
    // the whole struct once it has checked the code.
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld, itemNew;
    POINT ptDrag;
};
struct NMTVDISPINFO
{
    NMHDR hdr;
    TVITEM item;
};
struct NMTVKEYDOWN
{
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};
struct TVHITTESTINFO
{
    POINT pt;
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};

// The tree messages over any window of the tree class: the control itself or a view made of it.
template <class Base>
class CTreeCtrlT : public Base
{
public:
    // The this-> is required: Base is a template parameter, so an unqualified SendMessage would
    // not be looked up in it.
    HTREEITEM InsertItem(const TVINSERTSTRUCT* is) { return reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(is))); }
    HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST)
    {
        TVINSERTSTRUCT is;
        is.hParent = parent;
        is.hInsertAfter = after;
        is.item.mask = TVIF_TEXT;
        is.item.pszText = const_cast<LPTSTR>(text);
        return InsertItem(&is);
    }
    // The children go with the item, and their handles die too; a loop that deletes siblings must
    // fetch the next one first.
    BOOL DeleteItem(HTREEITEM item) { return static_cast<BOOL>(this->SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code) { return static_cast<BOOL>(this->SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item))); }
    // Null means there is no such item and ends a walk: GetRootItem, then GetChildItem to go down
    // and GetNextSiblingItem to go across.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const { return reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item))); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    // Moves the caret selection; SelectDropTarget sends the same message with TVGN_DROPHILITE and
    // so changes only the drop highlight.
    BOOL SelectItem(HTREEITEM item) { return static_cast<BOOL>(this->SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item))); }
    BOOL GetItem(TVITEM* item) const { return static_cast<BOOL>(this->SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(TVITEM* item) { return static_cast<BOOL>(this->SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(item))); }
    CString GetItemText(HTREEITEM item) const
    {
        // Room for 1023 characters and the terminating null; longer text comes back cut.
        std::u16string b(1024, u'\0');
        TVITEM it;
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = item;
        it.pszText = b.data();
        it.cchTextMax = static_cast<int>(b.size());
        if (!GetItem(&it)) return {};
        // Built from c_str() so that the string ends at the first null instead of taking in the
        // whole 1024-unit buffer.
        return CString(b.c_str());
    }
    BOOL SetItemText(HTREEITEM item, LPCTSTR text)
    {
        TVITEM it;
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = item;
        // The cast is needed because GetItem and SetItem share one struct, whose text pointer must
        // be writable for reading text out.
        it.pszText = const_cast<LPTSTR>(text);
        return SetItem(&it);
    }
    DWORD_PTR GetItemData(HTREEITEM item) const
    {
        TVITEM it;
        it.mask = TVIF_PARAM | TVIF_HANDLE;
        it.hItem = item;
        // A failed read also gives 0, so a stored 0 cannot be told from a bad item.
        return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
    }
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data)
    {
        TVITEM it;
        it.mask = TVIF_PARAM | TVIF_HANDLE;
        it.hItem = item;
        it.lParam = static_cast<LPARAM>(data);
        return SetItem(&it);
    }
    UINT GetItemState(HTREEITEM item, UINT mask) const
    {
        TVITEM it;
        it.mask = TVIF_STATE | TVIF_HANDLE;
        it.hItem = item;
        it.stateMask = mask;
        // Masked again so that only requested bits come back: with mask 0x30, a state of 0x32
        // (selected, bold, expanded) yields 0x30.
        return GetItem(&it) ? (it.state & mask) : 0;
    }
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask)
    {
        TVITEM it;
        it.mask = TVIF_STATE | TVIF_HANDLE;
        it.hItem = item;
        it.state = state;
        // Only bits in mask change. State 0 with mask TVIS_BOLD clears bold and leaves the rest
        // alone.
        it.stateMask = mask;
        return SetItem(&it);
    }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    BOOL SelectDropTarget(HTREEITEM item) { return static_cast<BOOL>(this->SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item))); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
    HTREEITEM GetLastVisibleItem() const
    {
        HTREEITEM last = nullptr;
        // Walks from the root with one message per step, so the cost grows with the number of
        // items passed; an empty tree returns null.
        for (HTREEITEM i = GetRootItem(); i; i = GetNextVisibleItem(i)) last = i;
        return last;
    }
    // the in-place label editor (an edit child of the tree), or null when the item refused
    HWND EditLabel(HTREEITEM item) { return reinterpret_cast<HWND>(this->SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item))); }
    HWND GetEditControl() const { return reinterpret_cast<HWND>(this->SendMessage(TVM_GETEDITCONTROL)); }
    BOOL EndEditLabelNow(BOOL cancel) { return static_cast<BOOL>(this->SendMessage(TVM_ENDEDITLABELNOW, cancel)); }
    // Looks for a real first child, not at cChildren, so an item that merely claims children
    // before they are inserted answers FALSE.
    BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
    UINT GetCount() const { return static_cast<UINT>(this->SendMessage(TVM_GETCOUNT)); }
    BOOL EnsureVisible(HTREEITEM item) { return static_cast<BOOL>(this->SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL SortChildren(HTREEITEM item) { return static_cast<BOOL>(this->SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(item))); }
    HTREEITEM HitTest(POINT pt, UINT* flags = nullptr) const
    {
        TVHITTESTINFO hi;
        // The point is in the tree's client coordinates; convert a screen position first.
        hi.pt = pt;
        HTREEITEM r = reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
        // Written even when no item was hit, so the caller can tell which side the point missed
        // on.
        if (flags) *flags = hi.flags;
        return r;
    }
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const
    {
        *reinterpret_cast<HTREEITEM*>(rect) = item;
        // The rectangle serves both ways: its first bytes carry the item handle in, and the
        // control overwrites them with the result. After FALSE, do not read it as a rectangle.
        // textOnly TRUE measures the label, FALSE the whole row.
        return static_cast<BOOL>(this->SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
    }
};

// A different type from the CTreeCtrlT<CView> that a tree view hands out; neither converts to the
// other, so code meant for both must be a template.
class CTreeCtrl : public CTreeCtrlT<CWnd>
{
public:
    // The CWnd:: is needed because this Create hides the base's, and an unqualified call would
    // find only this four-argument one.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(WC_TREEVIEW, nullptr, style, rect, parent, id); }
};

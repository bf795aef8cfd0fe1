#pragma once
// A tree view whose items each carry an item object (CTreeItem) that the view owns and asks
// what the item may do: label editing, deletion, dragging, context menus and images.
#include "framework/treeitem.h"
#include "platform/mfc/ui/imagelist.h"
#include "platform/mfc/ui/treeview.h"

#include <functional>
#include <memory>

class CKTTreeView : public CTreeView
{
    DECLARE_DYNAMIC(CKTTreeView)

public:
    static constexpr UINT_PTR AutoExpandTimerId = 1000;
    static constexpr UINT AutoExpandPeriod = 2000;

    CKTTreeView() = default;
    ~CKTTreeView() override;

    virtual void InitImageList() {}
    virtual void DeleteSelectedItem();
    virtual HWND EditSelectedItem();
    virtual void OnItemRenamed(const CString& text) {}
    virtual bool DropOnItem(HTREEITEM target, bool drop) { return false; }
    virtual bool IsItemMatch(HTREEITEM item, const void* key);
    virtual void OnSelectionChanged() {}
    virtual LPARAM CopyItemData(HTREEITEM item, LPARAM data) { return data; }
    virtual HTREEITEM MoveItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after, bool copy);
    virtual bool CanChangeSelection() { return true; }

    HTREEITEM InsertItemObject(CTreeItem* object, TVINSERTSTRUCT& is);
    CTreeItem* GetItemObject(HTREEITEM item);
    HTREEITEM FindItem(const void* key, HTREEITEM start = nullptr);
    HTREEITEM GetLastDescendant(HTREEITEM item);
    HTREEITEM GetNextItemInOrder(HTREEITEM item);
    HTREEITEM GetPrevItemInOrder(HTREEITEM item);
    void RemoveAllItems();
    void DeleteItemTree(HTREEITEM item);
    HWND EditLabel(HTREEITEM item);
    HTREEITEM GetCurrentItem() const { return m_current; }
    bool IsEditingLabel() const { return m_editing; }
    bool IsDragging() const { return m_dragging; }
    HTREEITEM GetDropTarget() const { return m_dropTarget; }
    bool CanDropNow() const { return m_canDrop; }
    void EndDrag(bool cancelled);

    // The control's image lists (TVSIL_NORMAL, TVSIL_STATE); Set returns the previous list.
    HIMAGELIST GetImageList(int kind) const;
    HIMAGELIST SetImageList(CImageList* list, int kind);
    // The bitmap as the normal image list: images width pixels wide, magenta transparent. The
    // view's own list is emptied and reused when it has one.
    bool LoadImageList(UINT bitmapId, int width = 16);
    CImageList* GetOwnImageList() const { return m_imageList.get(); }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Tests replace the beep and the Ctrl-key probe.
    static void SetBeepHook(std::function<void()> hook);
    static void SetCtrlProbe(std::function<bool()> probe);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnSelChanging(NMHDR* hdr, LRESULT* result);
    BOOL OnSelChanged(NMHDR* hdr, LRESULT* result);
    void OnDblClk(NMHDR* hdr, LRESULT* result);
    void OnRClick(NMHDR* hdr, LRESULT* result);
    void OnKeyDown(NMHDR* hdr, LRESULT* result);
    void OnBeginLabelEdit(NMHDR* hdr, LRESULT* result);
    void OnEndLabelEdit(NMHDR* hdr, LRESULT* result);
    void OnGetDispInfo(NMHDR* hdr, LRESULT* result);
    void OnBeginDrag(NMHDR* hdr, LRESULT* result);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnRButtonUp(UINT flags, CPoint pt);
    void OnTimer(UINT_PTR id);

    HTREEITEM m_current = nullptr;
    bool m_editing = false;
    bool m_dragging = false;
    HTREEITEM m_dragItem = nullptr;
    HTREEITEM m_dropTarget = nullptr;
    bool m_canDrop = false;
    HCURSOR m_noDropCursor = nullptr, m_copyCursor = nullptr, m_moveCursor = nullptr;
    std::unique_ptr<CImageList> m_imageList;  // the normal list the view loaded and owns
    CImageList m_dragImage;                  // only while a drag runs
    DECLARE_MESSAGE_MAP()

private:
    void DragStep(CPoint pt);
};

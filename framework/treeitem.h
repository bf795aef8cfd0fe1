#pragma once
// The object behind every item of an item-object tree: it decides what its item may do.
#include "platform/mfc/object.h"
#include "platform/mfc/ui/treectrl.h"

#include <memory>

class CTreeItem : public CObject
{
    DECLARE_DYNAMIC(CTreeItem)

public:
    CTreeItem();
    ~CTreeItem() override = default;
    CTreeItem(const CTreeItem&) = delete;
    CTreeItem& operator=(const CTreeItem&) = delete;

    virtual bool CanEdit() { return false; }
    virtual bool Rename(const CString& text) { return false; }
    virtual bool CanDelete() { return false; }
    virtual bool CanDrag() { return false; }
    virtual UINT GetContextMenu() { return 0; }
    // the item leaves the tree; the object is the tree's, so the base ends it
    virtual void OnDelete() { delete this; }
    virtual int GetKind() { return 0; }
    virtual void GetImages(int& image, int& selectedImage, bool expanded)
    {
        image = 0;
        selectedImage = 1;
    }

    TVITEM m_item;  // its item handle is rewritten at each lookup
};

// Reads an existing item of a tree control into the object's own block.
class CTreeItemData : public CTreeItem
{
public:
    static constexpr int TextCapacity = 256;
    CTreeItemData(HWND tree, HTREEITEM item, UINT mask);
    LPCTSTR GetText() const { return m_ownsText ? m_text.get() : nullptr; }
    bool IsFilled() const { return m_filled; }

private:
    bool m_filled = false, m_ownsText = false;
    std::unique_ptr<char16_t[]> m_text;
};

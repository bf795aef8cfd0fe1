/*
 * Sets up the item blocks that link a tree control's items to their objects, and reads an existing
 * item back into a block, with a text buffer only when text is asked for.
 */
#include "framework/treeitem.h"

IMPLEMENT_DYNAMIC(CTreeItem, CObject)

CTreeItem::CTreeItem()
{
    m_item.mask = TVIF_IMAGE | TVIF_PARAM | TVIF_SELECTEDIMAGE;
    m_item.lParam = reinterpret_cast<LPARAM>(this);
}

CTreeItemData::CTreeItemData(HWND tree, HTREEITEM item, UINT mask)
{
    m_item.hItem = item;
    m_item.mask = mask;
    if (mask & TVIF_TEXT) {
        m_text = std::make_unique<char16_t[]>(TextCapacity);
        m_item.pszText = m_text.get();
        m_item.cchTextMax = TextCapacity;
        m_ownsText = true;
    }
    ::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&m_item));
    m_filled = true;
}

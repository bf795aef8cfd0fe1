/*
 * Reads, writes and frees the tab records of an owning pointer array; loading first empties the
 * array through DeleteTabItems.
 */
#include "instruments/hottabitem.h"

#include "platform/mfc/exceptions.h"

#include <algorithm>

IMPLEMENT_SERIAL(CHotTabItem, CObject, 1)

void CHotTabItem::Serialize(CArchive& ar)
{
    SerializeValue(ar, m_caption);
    SerializeValue(ar, m_value);
    SerializeValue(ar, m_enabled);
}

void DeleteTabItems(CHotTabItemArray& tabs)
{
    // The array is emptied before the deletes, so it never holds a pointer to a deleted tab.
    std::vector<CHotTabItem*> all = tabs.vec();
    tabs.RemoveAll();
    for (CHotTabItem* t : all) delete t;
}

void SerializeTabItems(CArchive& ar, CHotTabItemArray& tabs)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(tabs.GetSize()));
        for (CHotTabItem* t : tabs) ar.WriteObject(t);
        return;
    }
    DeleteTabItems(tabs);
    const DWORD_PTR n = ar.ReadCount();
    for (DWORD_PTR i = 0; i < n; ++i) {
        CObject* o = ar.ReadObject(RUNTIME_CLASS(CHotTabItem));
        auto* t = static_cast<CHotTabItem*>(o);
        // a back reference would give one tab two owners
        if (!t || std::find(tabs.vec().begin(), tabs.vec().end(), t) != tabs.vec().end()) AfxThrowArchiveException(CArchiveException::badIndex);
        // Added at once, so the array already owns the tabs read so far if a later record throws.
        tabs.Add(t);
    }
}

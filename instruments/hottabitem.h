#pragma once
// One tab of a tab control: its caption, a value the instrument may keep with it, and whether a
// click can select it. The quiz pages use the same record.
#include "instruments/vidata.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/object.h"

class CHotTabItem : public CObject
{
    DECLARE_SERIAL(CHotTabItem)

public:
    CHotTabItem() = default;
    CHotTabItem(const CString& caption, LONG value, BYTE enabled) : m_caption(caption), m_value(value), m_enabled(enabled) {}

    // Caption, value, enabled byte.
    void Serialize(CArchive& ar) override;

    CString m_caption;
    LONG m_value = -1;
    BYTE m_enabled = 1;
};

using CHotTabItemArray = CTypedPtrArray<CObArray, CHotTabItem*>;

// The tab array as an object array: the count, then each tab as an object record (the first with
// its class, the others by class reference). Loading deletes the tabs there were first; a tab
// record that is null or names a tab read before is refused, so every tab is owned once.
void SerializeTabItems(CArchive& ar, CHotTabItemArray& tabs);
void DeleteTabItems(CHotTabItemArray& tabs);

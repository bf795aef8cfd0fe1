#pragma once
// The layout records of the controls a learner operates: power button, check box, radio button,
// hyperlink, knobs, menu and tab control. Each control reads and writes its fields through these
// functions, and so does the build-time compiler, through the record classes.
#include "instruments/controlrecords.h"
#include "instruments/hottabitem.h"
#include "instruments/viskin.h"

#include <memory>

// Flag bit of a power button that carries its own indicator record.
constexpr DWORD kHotOwnIndicator = 0x8000;

// Style and state; with the own-indicator flag, the indicator record follows (a missing one is
// made with the defaults first, so storing always writes 34 values).
struct PowerButtonFields
{
    BYTE style = 0;
    BYTE state = 0;
    void Serialize(CArchive& ar, DWORD flags, std::unique_ptr<PowerIndicatorRecord>& own);
};

// Check box and radio button: the on state.
struct ToggleFields
{
    BYTE state = 0;
    void Serialize(CArchive& ar) { SerializeValue(ar, state); }
};

// After the on state.
struct HyperlinkFields
{
    FontRecord font;  // Tahoma, height -9
    CString text = u"HYPERLINK";
    HyperlinkFields();
    void Serialize(CArchive& ar);
};

struct BitmapKnobFields
{
    DWORD bitmapId = 5200;
    DWORD frames = 5;
    DWORD frame = 0;
    void Serialize(CArchive& ar);
};

struct MenuFields
{
    DWORD menuId = 0;
    void Serialize(CArchive& ar) { SerializeValue(ar, menuId); }
};

// Version (written as 1, read and ignored), then the tabs.
void SerializeTabControlFields(CArchive& ar, CHotTabItemArray& tabs);

class CPowerButtonRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    PowerButtonFields m_power;
    std::unique_ptr<PowerIndicatorRecord> m_indicator;

protected:
    void SerializeFields(CArchive& ar) override { m_power.Serialize(ar, m_flags, m_indicator); }
};

class CToggleRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    ToggleFields m_toggle;

protected:
    void SerializeFields(CArchive& ar) override { m_toggle.Serialize(ar); }
};

class CHyperlinkRecord : public CToggleRecord
{
public:
    using CToggleRecord::CToggleRecord;
    HyperlinkFields m_link;

protected:
    void SerializeFields(CArchive& ar) override
    {
        CToggleRecord::SerializeFields(ar);
        m_link.Serialize(ar);
    }
};

class CBitmapKnobRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    BitmapKnobFields m_knob;

protected:
    void SerializeFields(CArchive& ar) override { m_knob.Serialize(ar); }
};

class CMenuRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    MenuFields m_menu;

protected:
    void SerializeFields(CArchive& ar) override { m_menu.Serialize(ar); }
};

class CTabControlRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    ~CTabControlRecord() override { DeleteTabItems(m_tabs); }
    CHotTabItemArray m_tabs;

protected:
    void SerializeFields(CArchive& ar) override { SerializeTabControlFields(ar, m_tabs); }
};

// The record of one of these type codes, or null for another code.
std::unique_ptr<CControlRecord> CreateInteractiveRecord(const HotTypeInfo& type);

#pragma once
// The layout records of the controls: the common part every control starts with and the fields
// of each control class, in their stored order. The controls read and write themselves through
// these functions, and so does the build-time compiler, through CControlRecord.
#include "instruments/controltypes.h"
#include "instruments/hotstatusinfo.h"
#include "instruments/vidata.h"

#include <memory>

// The first 24 bytes of every control record: rectangle, control id, flags. On loading only the
// low 16 bits of the stored flags replace the flag word; the high bits keep their value.
void SerializeHotspotCommon(CArchive& ar, RECT& rect, LONG& id, DWORD& flags);

struct Seg7Fields
{
    LONG digits = 3;
    void Serialize(CArchive& ar);
};

// After the seven-segment display's own fields.
struct DigSeg7Fields
{
    LONG mode = 0;
    LONG radix = 0;
    void Serialize(CArchive& ar);
};

// Push buttons and the up-down button.
struct ButtonFields
{
    LONG symbol = 0;
    BYTE notifyOnPress = 0;
    CString text;
    BYTE autoRepeat = 1;
    WORD firstDelay = 500;
    WORD minDelay = 10;
    WORD decrement = 100;
    void Serialize(CArchive& ar);
};

// After the button fields.
struct ToolButtonFields
{
    DWORD imageId = 5135;
    DWORD imageIndex = 0;
    void Serialize(CArchive& ar);
};

// A lamp: style index, own-style flag and, with the flag, a style of its own written bare.
struct StatusFields
{
    LONG styleIndex = 0;
    BYTE ownStyle = 0;
    // Loading creates the own style when the flag is set and there is none; storing with the flag
    // writes it (the default style when there is none).
    void Serialize(CArchive& ar, std::unique_ptr<CHotStatusInfo>& own);
};

struct LabelFields
{
    FontRecord font;  // the label font (CHotLabelInfo's default)
    COLORREF colour = kSkinColour;
    CString text;
    LabelFields();
    // Loading turns the colour 0x00FFFFFF into the skin's colour.
    void Serialize(CArchive& ar);
};

struct FrameFields
{
    LONG style = 3;
    LONG cornerRadius = 10;
    LONG borderWidth = 5;
    PenRecord pen{6, 2, 2, 0x00FFFFFF};
    LONG fillInside = 0;
    COLORREF fillColour = 0x00C0C0C0;
    void Serialize(CArchive& ar);
};

// After the frame fields.
struct TextFields
{
    FontRecord font;  // Arial, height -24
    DWORD background = 0xFFFFFFFF;  // ARGB
    DWORD textColour = 0xFF000000;  // ARGB
    CString text;
    DWORD alignment = 1;  // 0 left, 1 centred, 2 right
    TextFields();
    void Serialize(CArchive& ar);
};

// One control record without the control: what the compiler writes and checks.
class CControlRecord
{
public:
    explicit CControlRecord(const HotTypeInfo& type);
    virtual ~CControlRecord() = default;

    DWORD GetType() const { return m_type; }
    // The common part, then the class's own fields.
    void Serialize(CArchive& ar);
    // Why the drawing could not handle the record, or null.
    virtual const char* Check() const { return nullptr; }

    RECT m_rect{};
    LONG m_id;
    DWORD m_flags;

protected:
    virtual void SerializeFields(CArchive& ar) {}

private:
    DWORD m_type;
};

class CLabelRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    LabelFields m_label;

protected:
    void SerializeFields(CArchive& ar) override { m_label.Serialize(ar); }
};

class CStatusRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    StatusFields m_status;
    std::unique_ptr<CHotStatusInfo> m_ownStyle;

protected:
    void SerializeFields(CArchive& ar) override { m_status.Serialize(ar, m_ownStyle); }
};

class CFrameRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    FrameFields m_frame;

protected:
    void SerializeFields(CArchive& ar) override { m_frame.Serialize(ar); }
};

class CTextRecord : public CFrameRecord
{
public:
    using CFrameRecord::CFrameRecord;
    TextFields m_text;

protected:
    void SerializeFields(CArchive& ar) override
    {
        CFrameRecord::SerializeFields(ar);
        m_text.Serialize(ar);
    }
};

class CSeg7Record : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    Seg7Fields m_seg7;

protected:
    void SerializeFields(CArchive& ar) override { m_seg7.Serialize(ar); }
};

class CDigSeg7Record : public CSeg7Record
{
public:
    explicit CDigSeg7Record(const HotTypeInfo& type) : CSeg7Record(type) { m_seg7.digits = 7; }
    DigSeg7Fields m_digseg7;

protected:
    void SerializeFields(CArchive& ar) override
    {
        CSeg7Record::SerializeFields(ar);
        m_digseg7.Serialize(ar);
    }
};

class CButtonRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    ButtonFields m_button;

protected:
    void SerializeFields(CArchive& ar) override { m_button.Serialize(ar); }
};

class CToolButtonRecord : public CButtonRecord
{
public:
    explicit CToolButtonRecord(const HotTypeInfo& type) : CButtonRecord(type) { m_button.symbol = 9; }
    ToolButtonFields m_tool;

protected:
    void SerializeFields(CArchive& ar) override
    {
        CButtonRecord::SerializeFields(ar);
        m_tool.Serialize(ar);
    }
};

// The record of a type code, with the control's defaults; null for a code this build does not
// read (the layout reader stops there).
std::unique_ptr<CControlRecord> CreateControlRecord(DWORD type);

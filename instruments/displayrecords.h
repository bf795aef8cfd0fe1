#pragma once
// The layout records of the display controls: pictures, group boxes, the dot-matrix and the text
// LCDs, the analog meter, the value panel, the sliding scale, the progress bar and the slider.
// Each Check says what the drawing cannot handle; the compiler refuses such records, and the
// readers of both LCDs refuse them too: the dot-matrix LCD's paint would leave its dot buffer,
// and the character matrix's glyph strip and lines grow with its sizes.
#include "instruments/controlrecords.h"

#include <vector>

// Why a record cannot be drawn, or null when it can.
using RecordProblem = const char*;

struct BitmapFields
{
    DWORD bitmapId = 5500;
    std::vector<BYTE> image;  // an image file, only when the id is 0
    BYTE transparent = 1;
    void Serialize(CArchive& ar);
};

struct GroupBoxFields
{
    CString title{u"GROUP"};
    void Serialize(CArchive& ar);
};

struct LcdFields
{
    static constexpr LONG kMaxColumns = 128;
    static constexpr LONG kMaxRows = 64;
    static constexpr LONG kMaxDotSize = 16;
    LONG columns = 128;
    LONG rows = 64;
    LONG dotSize = 3;
    COLORREF gridColour = kSkinColour;
    COLORREF litColour = kSkinColour;
    COLORREF unlitColour = kSkinColour;
    // Loading refuses a record Check refuses (bad-schema archive exception).
    void Serialize(CArchive& ar);
    RecordProblem Check() const;
};

struct AnalogMeterFields
{
    DWORD spareColour = 0xFF808080;
    DWORD faceColour = 0xFFFFFFFF;
    DWORD rimColour = 0x64000080;
    DWORD glassColour = 0x80A6CAF0;
    DWORD scaleColour = 0xFF000000;
    BYTE needleInset = 1;
    double minimum = 0.0;
    double maximum = 150.0;
    double majorStep = 10.0;
    DWORD minorTicks = 4;
    DWORD decimals = 0;
    BYTE range1Shown = 0;
    double range1From = 50.0;
    double range1To = 100.0;
    DWORD range1Colour = 0xFFFFFF00;
    BYTE range2Shown = 0;
    double range2From = 0.0;
    double range2To = 0.0;
    DWORD range2Colour = 0xFFFF0000;
    double startAngle = 0.5235987755982988;  // radians, clockwise from straight down
    double endAngle = 5.759586531581287;
    DWORD tickLengthPercent = 5;
    DWORD needleLengthPercent = 90;
    DWORD needleWidthPercent = 7;
    DWORD needleColour = 0xFFFF0000;
    FontRecord font;
    CString text1;
    CString text2{u"[ ]"};
    BYTE circular = 1;
    DWORD arcColour = 0xBEC0C0C0;
    double value = 0.0;
    double multiplier = 1.0;
    // Storing always writes one extension; loading reads it only when the count is above 0.
    DWORD extensionCount = 1;
    DWORD pivotDiameter = 30;
    DWORD capSize = 20;
    AnalogMeterFields();
    // Loading refuses a record ReadProblem names (bad-schema archive exception): values that are
    // no numbers and percents above 100. Check also asks for a scale the meter can draw.
    void Serialize(CArchive& ar);
    RecordProblem ReadProblem() const;
    RecordProblem Check() const;
};

struct LcdMatrixFields
{
    static constexpr LONG kMaxDotSize = 16;
    static constexpr LONG kMaxRows = 64;
    static constexpr LONG kMaxColumns = 128;
    static constexpr LONG kMaxGap = 64;
    DWORD version = 1;
    LONG dotSize = 3;
    COLORREF offColour = 0x00429C94;
    COLORREF onColour = 0x00000000;
    COLORREF background = 0x00420BA5;
    LONG gap = 0;
    LONG rows = 3;
    LONG columns = 10;
    // Loading refuses a record Check refuses (bad-schema archive exception).
    void Serialize(CArchive& ar);
    RecordProblem Check() const;
};

struct ValueFields
{
    static constexpr DWORD kMaxDecimals = 20;
    DWORD version = 1;
    LONG titleHeight = 0;
    DWORD titleColour = 0xFFFFFFFF;
    DWORD titleBackground = 0xFFADD8E6;
    DWORD decimals = 0;
    LONG valueFontHeight = -20;
    BYTE autoSize = 1;
    DWORD alignment = 2;
    DWORD valueBackground = 0xFFFFFFFF;
    DWORD valueColour = 0xFF000000;
    CString title{u"Title"};
    FontRecord font;
    double value = 0.0;
    ValueFields();
    void Serialize(CArchive& ar);
    RecordProblem Check() const;
};

struct SlidingScaleFields
{
    BYTE horizontal = 1;
    double span = 100.0;
    DWORD majorDivisions = 10;
    DWORD majorTickLength = 20;
    DWORD minorTicks = 4;
    DWORD minorTickLength = 10;
    DWORD scaleColour = 0xFF000000;
    DWORD centreColour = 0xFFFFFFFF;
    DWORD edgeColour1 = 0xFF000000;
    DWORD edgeColour2 = 0xFF000000;
    DWORD cursorColour = 0xFF0000FF;
    FontRecord font;
    SlidingScaleFields();
    void Serialize(CArchive& ar);
    RecordProblem Check() const;
};

struct ProgressFields
{
    BYTE horizontal = 1;
    LONG minimum = 0;
    LONG maximum = 100;
    LONG majorTickLength = 12;
    LONG minorTicks = 4;
    LONG minorTickLength = 10;
    DWORD scaleColour = 0xFF000000;
    DWORD troughColour = 0xFF5B7ACA;
    DWORD barColour1 = 0xFF90EE90;
    DWORD barColour2 = 0xFF90EE90;
    FontRecord font;
    CString labels;  // separated by ";", the first at the minimum end
    ProgressFields();
    void Serialize(CArchive& ar);
    RecordProblem Check() const;
};

// After the progress fields.
struct SliderFields
{
    LONG minimum = 0;
    LONG maximum = 100;
    LONG position = 0;
    double factor = 1.0;
    void Serialize(CArchive& ar);
    RecordProblem Check() const;
};

// Records of the display controls for the compiler; Check is the record's problem, if any.
template <class Fields>
class CFieldsRecord : public CControlRecord
{
public:
    using CControlRecord::CControlRecord;
    Fields m_fields;
    RecordProblem Check() const override
    {
        if constexpr (requires(const Fields& f) { f.Check(); }) return m_fields.Check();
        else return nullptr;
    }

protected:
    void SerializeFields(CArchive& ar) override { m_fields.Serialize(ar); }
};

using CBitmapRecord = CFieldsRecord<BitmapFields>;
using CGroupBoxRecord = CFieldsRecord<GroupBoxFields>;
using CLcdRecord = CFieldsRecord<LcdFields>;
using CAnalogMeterRecord = CFieldsRecord<AnalogMeterFields>;
using CLcdMatrixRecord = CFieldsRecord<LcdMatrixFields>;
using CValueRecord = CFieldsRecord<ValueFields>;
using CSlidingScaleRecord = CFieldsRecord<SlidingScaleFields>;
using CProgressRecord = CFieldsRecord<ProgressFields>;

class CSliderRecord : public CProgressRecord
{
public:
    using CProgressRecord::CProgressRecord;
    SliderFields m_slider;
    RecordProblem Check() const override
    {
        if (RecordProblem p = CProgressRecord::Check()) return p;
        return m_slider.Check();
    }

protected:
    void SerializeFields(CArchive& ar) override
    {
        CProgressRecord::SerializeFields(ar);
        m_slider.Serialize(ar);
    }
};

// The record of a display control's type code; null for other codes.
std::unique_ptr<CControlRecord> CreateDisplayRecord(const HotTypeInfo& type);

/*
 * Moves the field blocks of the display controls to and from an archive and judges whether their
 * values can be drawn. One Serialize per struct serves both directions, so the order of its calls
 * is the byte layout of the record. Each Check returns the first problem as a message, or null.
 * Both LCD readers run Check on loading and the analog meter a weaker ReadProblem; the other
 * structs load without a check, so their Check counts only where a caller runs it.
 * CreateDisplayRecord picks the record class that wraps such a struct.
 */
#include "instruments/displayrecords.h"

#include "platform/mfc/exceptions.h"

#include <cmath>

namespace {
// Taking the value by reference lets one field list serve loading and storing, so the two orders
// cannot drift apart.
void SerializeReal(CArchive& ar, double& v)
{
    if (ar.IsStoring()) ar << v;
    else ar >> v;
}

bool Finite(double v) { return std::isfinite(v); }
}  // namespace

void BitmapFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, bitmapId);
    // On loading, the id has just come from the archive and decides whether image bytes follow.
    // With any other id nothing follows, and image keeps what it held.
    if (bitmapId == 0) {
        if (ar.IsStoring()) {
            // The count is written even when it is 0, because the reader expects it whenever the
            // id is 0.
            ar << static_cast<DWORD>(image.size());
            if (!image.empty()) ar.Write(image.data(), static_cast<UINT>(image.size()));
        } else {
            DWORD count = 0;
            ar >> count;
            // a damaged count fails before anything is allocated
            ar.CheckCount(count, 1);
            // This drops any earlier image as well: a count of 0 leaves the vector empty and reads
            // no bytes.
            image.resize(count);
            if (count) ar.EnsureRead(image.data(), count);
        }
    }
    SerializeValue(ar, transparent);
}

void GroupBoxFields::Serialize(CArchive& ar) { SerializeValue(ar, title); }

void LcdFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, columns);
    SerializeValue(ar, rows);
    SerializeValue(ar, dotSize);
    SerializeValue(ar, gridColour);
    SerializeValue(ar, litColour);
    SerializeValue(ar, unlitColour);
    // The test waits until the whole block is read, so the fields already hold the refused values
    // when the exception leaves.
    if (ar.IsLoading() && Check()) AfxThrowArchiveException(CArchiveException::badSchema);
}

RecordProblem LcdFields::Check() const
{
    if (columns < 1 || columns > kMaxColumns) return "columns must be 1 to 128";
    // Rows go in whole groups of eight: 16 passes, while 12 leaves a remainder of 4 and is
    // refused.
    if (rows < 8 || rows > kMaxRows || rows % 8) return "rows must be 8 to 64 in steps of 8";
    if (dotSize < 1 || dotSize > kMaxDotSize) return "the dot size must be 1 to 16";
    return nullptr;
}

AnalogMeterFields::AnalogMeterFields() : font(MakeFont(u"Courier New", -10, 0)) {}

void AnalogMeterFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, spareColour);
    SerializeValue(ar, faceColour);
    SerializeValue(ar, rimColour);
    SerializeValue(ar, glassColour);
    SerializeValue(ar, scaleColour);
    SerializeValue(ar, needleInset);
    SerializeReal(ar, minimum);
    SerializeReal(ar, maximum);
    SerializeReal(ar, majorStep);
    SerializeValue(ar, minorTicks);
    SerializeValue(ar, decimals);
    SerializeValue(ar, range1Shown);
    SerializeReal(ar, range1From);
    SerializeReal(ar, range1To);
    SerializeValue(ar, range1Colour);
    SerializeValue(ar, range2Shown);
    SerializeReal(ar, range2From);
    SerializeReal(ar, range2To);
    SerializeValue(ar, range2Colour);
    SerializeReal(ar, startAngle);
    SerializeReal(ar, endAngle);
    SerializeValue(ar, tickLengthPercent);
    SerializeValue(ar, needleLengthPercent);
    SerializeValue(ar, needleWidthPercent);
    SerializeValue(ar, needleColour);
    SerializeFont(ar, font);
    SerializeValue(ar, text1);
    SerializeValue(ar, text2);
    SerializeValue(ar, circular);
    SerializeValue(ar, arcColour);
    SerializeReal(ar, value);
    SerializeReal(ar, multiplier);
    // The count written is always 1, whatever extensionCount holds, and the member itself is not
    // changed.
    if (ar.IsStoring()) {
        ar << DWORD{1} << pivotDiameter << capSize;
        return;
    }
    ar >> extensionCount;
    // With a count of 0 both sizes keep their present values, 30 and 20 in a fresh object. A count
    // above 1 still reads just this one pair.
    if (extensionCount > 0) ar >> pivotDiameter >> capSize;
    // Only ReadProblem is asked here, so a meter whose maximum is not above its minimum still
    // loads; the control then leaves out its scale and needle.
    if (ReadProblem()) AfxThrowArchiveException(CArchiveException::badSchema);
}

RecordProblem AnalogMeterFields::ReadProblem() const
{
    for (double v : {minimum, maximum, majorStep, range1From, range1To, range2From, range2To, startAngle, endAngle, value, multiplier})
        if (!Finite(v)) return "the scale values, ranges, angles and value must be finite";
    // The percents are unsigned, so the upper bound is the only one to test.
    if (tickLengthPercent > 100 || needleLengthPercent > 100 || needleWidthPercent > 100)
        return "the tick length, needle length and needle width must be 0 to 100 percent";
    return nullptr;
}

RecordProblem AnalogMeterFields::Check() const
{
    // Values that are not finite must go first: comparisons with NaN are false and would slip
    // through the tests below.
    if (RecordProblem problem = ReadProblem()) return problem;
    if (!Finite(minimum) || !Finite(maximum) || !Finite(majorStep) || !Finite(multiplier))
        return "the scale values must be finite";
    if (majorStep <= 0) return "the major step must be above 0";
    if (maximum <= minimum) return "the maximum must lie above the minimum";
    if (multiplier <= 0) return "the multiplier must be above 0";
    // This stands after the step test because it divides by the step. The defaults give (150 - 0)
    // / 10 = 15 major steps with 4 minor ticks each.
    if (!ScaleTicksFit((maximum - minimum) / majorStep, minorTicks)) return "at most 10000 ticks";
    if (decimals > ValueFields::kMaxDecimals) return "at most 20 decimals";
    return nullptr;
}

void LcdMatrixFields::Serialize(CArchive& ar)
{
    // A record loaded with another version is stored as 1. Loading keeps the number it reads but
    // does not branch on it.
    if (ar.IsStoring()) version = 1;
    SerializeValue(ar, version);
    SerializeValue(ar, dotSize);
    SerializeValue(ar, offColour);
    SerializeValue(ar, onColour);
    SerializeValue(ar, background);
    SerializeValue(ar, gap);
    SerializeValue(ar, rows);
    SerializeValue(ar, columns);
    if (ar.IsLoading() && Check()) AfxThrowArchiveException(CArchiveException::badSchema);
}

RecordProblem LcdMatrixFields::Check() const
{
    if (dotSize < 1 || dotSize > kMaxDotSize) return "the dot size must be 1 to 16";
    if (rows < 1 || rows > kMaxRows) return "rows must be 1 to 64";
    if (columns < 1 || columns > kMaxColumns) return "columns must be 1 to 128";
    // Zero is allowed here, unlike for the sizes above: the dots may touch.
    if (gap < 0 || gap > kMaxGap) return "the gap must be 0 to 64";
    return nullptr;
}

ValueFields::ValueFields() : font(MakeFont(u"Arial", -20, 700))
{
    // These three replace whatever MakeFont chose, so they have to follow the initializer.
    font.lfCharSet = 0;
    font.lfOutPrecision = 0;
    font.lfClipPrecision = 0;
}

void ValueFields::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) version = 1;
    SerializeValue(ar, version);
    SerializeValue(ar, titleHeight);
    SerializeValue(ar, titleColour);
    SerializeValue(ar, titleBackground);
    SerializeValue(ar, decimals);
    SerializeValue(ar, valueFontHeight);
    SerializeValue(ar, autoSize);
    SerializeValue(ar, alignment);
    SerializeValue(ar, valueBackground);
    SerializeValue(ar, valueColour);
    SerializeValue(ar, title);
    SerializeFont(ar, font);
    SerializeReal(ar, value);
}

RecordProblem ValueFields::Check() const
{
    if (decimals > kMaxDecimals) return "at most 20 decimals";
    return nullptr;
}

SlidingScaleFields::SlidingScaleFields() : font(MakeFont(u"Courier New", -18, 0)) {}

void SlidingScaleFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, horizontal);
    SerializeReal(ar, span);
    SerializeValue(ar, majorDivisions);
    SerializeValue(ar, majorTickLength);
    SerializeValue(ar, minorTicks);
    SerializeValue(ar, minorTickLength);
    SerializeValue(ar, scaleColour);
    SerializeValue(ar, centreColour);
    SerializeValue(ar, edgeColour1);
    SerializeValue(ar, edgeColour2);
    SerializeValue(ar, cursorColour);
    SerializeFont(ar, font);
}

RecordProblem SlidingScaleFields::Check() const
{
    // The finite test is needed beside the comparison, since neither NaN nor infinity is <= 0.
    if (!Finite(span) || span <= 0) return "the span must be above 0";
    if (majorDivisions == 0) return "at least 1 major division";
    if (!ScaleTicksFit(majorDivisions, minorTicks)) return "at most 10000 ticks";
    // The lengths are unsigned, so the limit is cast to compare like with like.
    if (majorTickLength > DWORD(kMaxFaceExtent) || minorTickLength > DWORD(kMaxFaceExtent))
        return "tick lengths must be at most 8192";
    return nullptr;
}

ProgressFields::ProgressFields() : font(MakeFont(u"Courier New", -12, 0)) {}

void ProgressFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, horizontal);
    SerializeValue(ar, minimum);
    SerializeValue(ar, maximum);
    SerializeValue(ar, majorTickLength);
    SerializeValue(ar, minorTicks);
    SerializeValue(ar, minorTickLength);
    SerializeValue(ar, scaleColour);
    SerializeValue(ar, troughColour);
    SerializeValue(ar, barColour1);
    SerializeValue(ar, barColour2);
    SerializeFont(ar, font);
    SerializeValue(ar, labels);
}

RecordProblem ProgressFields::Check() const
{
    // Only equal ends are refused. A maximum below the minimum passes, for example 100 down to 0.
    if (maximum == minimum) return "the maximum must differ from the minimum";
    if (minorTicks < 0) return "the minor ticks cannot be negative";
    if (minorTicks > kMaxScaleTicks) return "at most 10000 minor ticks";
    return nullptr;
}

// In a slider record these fields come after the whole progress block, labels included;
// CSliderRecord calls the two in that order.
void SliderFields::Serialize(CArchive& ar)
{
    SerializeValue(ar, minimum);
    SerializeValue(ar, maximum);
    SerializeValue(ar, position);
    SerializeReal(ar, factor);
}

// The position is not compared with the ends, so a value outside them passes.
RecordProblem SliderFields::Check() const
{
    if (maximum == minimum) return "the slider maximum must differ from its minimum";
    return nullptr;
}

// The caller owns the new record and has to expect null, which codes such as kHotLabel give.
std::unique_ptr<CControlRecord> CreateDisplayRecord(const HotTypeInfo& type)
{
    switch (type.code) {
    case kHotBitmap: return std::make_unique<CBitmapRecord>(type);
    case kHotGroupBox: return std::make_unique<CGroupBoxRecord>(type);
    case kHotLCD: return std::make_unique<CLcdRecord>(type);
    case kHotAnalogMeter: return std::make_unique<CAnalogMeterRecord>(type);
    case kHotLcdMatrix: return std::make_unique<CLcdMatrixRecord>(type);
    case kHotValue: return std::make_unique<CValueRecord>(type);
    case kHotSlidingScale: return std::make_unique<CSlidingScaleRecord>(type);
    case kHotProgress: return std::make_unique<CProgressRecord>(type);
    case kHotSlider: return std::make_unique<CSliderRecord>(type);
    default: return nullptr;
    }
}

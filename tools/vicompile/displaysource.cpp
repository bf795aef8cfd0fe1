// The source properties of the display controls.
#include "instruments/displayrecords.h"
#include "tools/vicompile/args.h"

#include <cctype>
#include <numbers>

namespace vic {

namespace {

// Angles are written in degrees and kept in radians: 180 becomes about 3.14159.
double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Hexadecimal digits, two per byte; spaces are allowed between them.
std::vector<BYTE> HexBytes(const Args& a, const CString& text)
{
    const std::string s = text.ToUtf8();
    std::vector<BYTE> out;
    // Holds the first digit of a pair until the second arrives; -1 means no digit is waiting. For
    // "1f A0" the 1 waits, f completes 1 * 16 + 15 = 31, and A0 gives 160.
    int high = -1;
    for (char c : s) {
        // Skipped wherever it stands, so a space inside a pair does no harm: "1 f" is still 31.
        if (c == ' ') continue;
        // The cast matters because a byte of a non-ASCII UTF-8 character may be negative as a
        // char, which isxdigit does not accept.
        if (!std::isxdigit(static_cast<unsigned char>(c))) a.Fail("the embedded image is written as hexadecimal digits");
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<BYTE>(high * 16 + d));
            high = -1;
        }
    }
    // A digit still waiting means an odd count, as in "abc", where c has no partner. An empty
    // string is refused too.
    if (high >= 0 || out.empty()) a.Fail("the embedded image needs whole bytes");
    return out;
}

// Handles the properties that progress bars and sliders share. In each one-line case the comma
// operator runs Expect first, so a wrong number of values throws before a field is touched, and
// the closing true reports the key as handled. An unknown key returns false and leaves the fields
// alone.
bool SetProgress(ProgressFields& p, const std::string& key, const Args& a)
{
    if (key == "horizontal") return a.Expect(1), p.horizontal = a.Byte(0), true;
    // Long accepts both the signed and the unsigned spelling of a 32-bit value: -1 and 0xFFFFFFFF
    // store the same number.
    if (key == "range") return a.Expect(2), p.minimum = a.Long(0), p.maximum = a.Long(1), true;
    if (key == "major") return a.Expect(1), p.majorTickLength = a.Long(0), true;
    if (key == "minor") return a.Expect(2), p.minorTicks = a.Long(0), p.minorTickLength = a.Long(1), true;
    if (key == "scalecolour") return a.Expect(1), p.scaleColour = a.Dword(0), true;
    if (key == "trough") return a.Expect(1), p.troughColour = a.Dword(0), true;
    if (key == "bar") return a.Expect(2), p.barColour1 = a.Dword(0), p.barColour2 = a.Dword(1), true;
    // No Expect here: the number of values varies with the font fields named, so ParseFont has to
    // judge the line itself.
    if (key == "font") return ParseFont(a, p.font), true;
    if (key == "labels") return a.Expect(1), p.labels = a.String(0), true;
    return false;
}

}  // namespace

// Finds the record's class by trying the casts in turn; the first that fits decides which keys are
// valid, and the same key can mean different fields in different classes. The result is false both
// for a key the class lacks and for a record that is no display control. A known key with bad
// values throws through Args instead.
bool SetDisplayProperty(CControlRecord& rec, const Args& a)
{
    const std::string& key = a.GetLine().key;
    if (auto* r = dynamic_cast<CBitmapRecord*>(&rec)) {
        BitmapFields& f = r->m_fields;
        // A picture comes either from a resource id or from embedded bytes. Each of these two keys
        // clears the other's field, so the later line wins and the record never keeps both.
        if (key == "image") return a.Expect(1), f.bitmapId = a.Dword(0), f.image.clear(), true;
        if (key == "embed") return a.Expect(1), f.bitmapId = 0, f.image = HexBytes(a, a.String(0)), true;
        if (key == "transparent") return a.Expect(1), f.transparent = a.Byte(0), true;
        return false;
    }
    if (auto* r = dynamic_cast<CGroupBoxRecord*>(&rec)) {
        if (key == "title") return a.Expect(1), r->m_fields.title = a.String(0), true;
        return false;
    }
    if (auto* r = dynamic_cast<CLcdRecord*>(&rec)) {
        LcdFields& f = r->m_fields;
        if (key == "columns") return a.Expect(1), f.columns = a.Long(0), true;
        if (key == "rows") return a.Expect(1), f.rows = a.Long(0), true;
        if (key == "dot") return a.Expect(1), f.dotSize = a.Long(0), true;
        if (key == "grid") return a.Expect(1), f.gridColour = a.Dword(0), true;
        if (key == "lit") return a.Expect(1), f.litColour = a.Dword(0), true;
        if (key == "unlit") return a.Expect(1), f.unlitColour = a.Dword(0), true;
        return false;
    }
    if (auto* r = dynamic_cast<CAnalogMeterRecord*>(&rec)) {
        AnalogMeterFields& f = r->m_fields;
        if (key == "spare") return a.Expect(1), f.spareColour = a.Dword(0), true;
        if (key == "face") return a.Expect(1), f.faceColour = a.Dword(0), true;
        if (key == "rim") return a.Expect(1), f.rimColour = a.Dword(0), true;
        if (key == "glass") return a.Expect(1), f.glassColour = a.Dword(0), true;
        if (key == "scalecolour") return a.Expect(1), f.scaleColour = a.Dword(0), true;
        if (key == "inset") return a.Expect(1), f.needleInset = a.Byte(0), true;
        // Minimum, maximum and major step, in that order. Real takes whole numbers as well, so
        // "scale 0 100 12.5" is valid.
        if (key == "scale") {
            a.Expect(3);
            f.minimum = a.Real(0);
            f.maximum = a.Real(1);
            f.majorStep = a.Real(2);
            return true;
        }
        if (key == "minor") return a.Expect(1), f.minorTicks = a.Dword(0), true;
        if (key == "decimals") return a.Expect(1), f.decimals = a.Dword(0), true;
        // Both ranges share this code, and the key only selects the set of fields. Giving the line
        // is what switches the range on: "range1 0 50 0xFF00" sets range1Shown to 1, the limits to
        // 0 and 50 and the colour to 0xFF00. There is no separate key for showing it.
        if (key == "range1" || key == "range2") {
            a.Expect(3);
            const bool first = key == "range1";
            (first ? f.range1Shown : f.range2Shown) = 1;
            (first ? f.range1From : f.range2From) = a.Real(0);
            (first ? f.range1To : f.range2To) = a.Real(1);
            (first ? f.range1Colour : f.range2Colour) = a.Dword(2);
            return true;
        }
        // The only values converted on the way in: the source has degrees, the record radians, so
        // "angles 180 0" stores about 3.14159 and 0.
        if (key == "angles") return a.Expect(2), f.startAngle = Radians(a.Real(0)), f.endAngle = Radians(a.Real(1)), true;
        if (key == "ticklength") return a.Expect(1), f.tickLengthPercent = a.Dword(0), true;
        // Length and width are percentages, the third value is the colour.
        if (key == "needle") {
            a.Expect(3);
            f.needleLengthPercent = a.Dword(0);
            f.needleWidthPercent = a.Dword(1);
            f.needleColour = a.Dword(2);
            return true;
        }
        if (key == "font") return ParseFont(a, f.font), true;
        if (key == "text1") return a.Expect(1), f.text1 = a.String(0), true;
        if (key == "text2") return a.Expect(1), f.text2 = a.String(0), true;
        if (key == "circular") return a.Expect(1), f.circular = a.Byte(0), true;
        if (key == "arc") return a.Expect(1), f.arcColour = a.Dword(0), true;
        // The key is called reading, but the field it sets is value, here as in the value display
        // below.
        if (key == "reading") return a.Expect(1), f.value = a.Real(0), true;
        if (key == "multiplier") return a.Expect(1), f.multiplier = a.Real(0), true;
        if (key == "pivot") return a.Expect(2), f.pivotDiameter = a.Dword(0), f.capSize = a.Dword(1), true;
        return false;
    }
    // Shares the keys dot, rows and columns with the LCD above, but names its colours on, off and
    // background where that one has lit, unlit and grid.
    if (auto* r = dynamic_cast<CLcdMatrixRecord*>(&rec)) {
        LcdMatrixFields& f = r->m_fields;
        if (key == "dot") return a.Expect(1), f.dotSize = a.Long(0), true;
        if (key == "off") return a.Expect(1), f.offColour = a.Dword(0), true;
        if (key == "on") return a.Expect(1), f.onColour = a.Dword(0), true;
        if (key == "background") return a.Expect(1), f.background = a.Dword(0), true;
        if (key == "gap") return a.Expect(1), f.gap = a.Long(0), true;
        if (key == "rows") return a.Expect(1), f.rows = a.Long(0), true;
        if (key == "columns") return a.Expect(1), f.columns = a.Long(0), true;
        return false;
    }
    if (auto* r = dynamic_cast<CValueRecord*>(&rec)) {
        ValueFields& f = r->m_fields;
        if (key == "titleheight") return a.Expect(1), f.titleHeight = a.Long(0), true;
        if (key == "titlecolour") return a.Expect(1), f.titleColour = a.Dword(0), true;
        if (key == "titlebackground") return a.Expect(1), f.titleBackground = a.Dword(0), true;
        if (key == "decimals") return a.Expect(1), f.decimals = a.Dword(0), true;
        // Sets only the height of the value's font; the font key below is the one that takes a
        // face and named fields.
        if (key == "valuefont") return a.Expect(1), f.valueFontHeight = a.Long(0), true;
        if (key == "autosize") return a.Expect(1), f.autoSize = a.Byte(0), true;
        if (key == "align") return a.Expect(1), f.alignment = a.Dword(0), true;
        if (key == "background") return a.Expect(1), f.valueBackground = a.Dword(0), true;
        if (key == "valuecolour") return a.Expect(1), f.valueColour = a.Dword(0), true;
        if (key == "title") return a.Expect(1), f.title = a.String(0), true;
        if (key == "font") return ParseFont(a, f.font), true;
        if (key == "reading") return a.Expect(1), f.value = a.Real(0), true;
        return false;
    }
    if (auto* r = dynamic_cast<CSlidingScaleRecord*>(&rec)) {
        SlidingScaleFields& f = r->m_fields;
        if (key == "horizontal") return a.Expect(1), f.horizontal = a.Byte(0), true;
        if (key == "span") return a.Expect(1), f.span = a.Real(0), true;
        if (key == "divisions") return a.Expect(1), f.majorDivisions = a.Dword(0), true;
        if (key == "major") return a.Expect(1), f.majorTickLength = a.Dword(0), true;
        // Number of minor ticks first, then their length, the same order as in SetProgress.
        if (key == "minor") return a.Expect(2), f.minorTicks = a.Dword(0), f.minorTickLength = a.Dword(1), true;
        if (key == "scalecolour") return a.Expect(1), f.scaleColour = a.Dword(0), true;
        if (key == "centre") return a.Expect(1), f.centreColour = a.Dword(0), true;
        if (key == "edges") return a.Expect(2), f.edgeColour1 = a.Dword(0), f.edgeColour2 = a.Dword(1), true;
        if (key == "cursor") return a.Expect(1), f.cursorColour = a.Dword(0), true;
        if (key == "font") return ParseFont(a, f.font), true;
        return false;
    }
    // A slider has two ranges: sliderrange sets its own limits in m_slider, while range goes on to
    // SetProgress and sets those in m_fields. Any key not matched here is passed on in the same
    // way, so SetProgress decides whether it exists.
    if (auto* r = dynamic_cast<CSliderRecord*>(&rec)) {
        SliderFields& f = r->m_slider;
        if (key == "sliderrange") return a.Expect(2), f.minimum = a.Long(0), f.maximum = a.Long(1), true;
        if (key == "position") return a.Expect(1), f.position = a.Long(0), true;
        if (key == "factor") return a.Expect(1), f.factor = a.Real(0), true;
        return SetProgress(r->m_fields, key, a);
    }
    if (auto* r = dynamic_cast<CProgressRecord*>(&rec)) return SetProgress(r->m_fields, key, a);
    return false;
}

}  // namespace vic

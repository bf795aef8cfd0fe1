// The chart axis: steps and units, the nice scale, the mapping, the label, tick and grid
// values, the margins and anchors on a recording device context, and the stored form.
#include "charts/axis.h"
#include "framework/gdiplusplus.h"
#include "platform/gdi/recording.h"
#include "platform/mfc/file.h"

#include "charts/tests/storedbytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace storedbytes;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The default font: -12, out precision 4, clip precision 2, character set 1, "Arial".
void PutFont(Bytes& v)
{
    Put32(v, static_cast<DWORD>(-12));
    for (int i = 0; i < 4; ++i) Put32(v, 0);
    // The bytes follow LOGFONT: italic, underline and strikeout are 0, then character set 1, out
    // precision 4, clip precision 2, quality 0 and pitch 0.
    v.insert(v.end(), {0, 0, 0, 1, 4, 2, 0, 0});
    PutString(v, u"Arial");
}
// The eleven doubles of a 0..50 axis with step 10 (transformed ends, scale 2).
void PutRange(Bytes& v)
{
    for (double d : {0.0, 50.0, 2.0, 0.0, 50.0, 10.0, 1.0, 0.0, 100.0, 20.0, 1.0}) PutDouble(v, d);
}
Bytes ClassRecord(WORD schema)
{
    // The record MFC writes for a class that is new to the archive: the tag FFFF, the schema as a
    // WORD, the name length 5 as a WORD, then the name in 8-bit characters. This schema is the one
    // of the class; the body carries a schema number of its own after it.
    Bytes v{0xFF, 0xFF, static_cast<BYTE>(schema), 0, 5, 0};
    for (char c : std::string("CAxis")) v.push_back(static_cast<BYTE>(c));
    return v;
}

Bytes Store(CAxis& a)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&a);
        // Closing flushes what the archive still buffers into the file, so this has to come before
        // GetBytes.
        ar.Close();
    }
    return file.GetBytes();
}

std::unique_ptr<CAxis> Load(const Bytes& bytes)
{
    // The cast is there because CMemFile takes a writable pointer; a loading archive only reads
    // from it. The file is declared before the archive, so it outlives it even when ReadObject
    // throws.
    CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    // ReadObject checks the stored class against CAxis, which is what makes the downcast valid.
    // The caller owns the new axis.
    return std::unique_ptr<CAxis>(static_cast<CAxis*>(ar.ReadObject(RUNTIME_CLASS(CAxis))));
}

std::vector<CString> Labels(const CAxis& a)
{
    std::vector<CString> v;
    for (double t : a.LabelValues()) v.push_back(a.LabelText(t));
    return v;
}

CAxis XAxis(double lo, double hi, double step, int start = 0, int end = 100)
{
    CAxis a;
    // SetFlags takes a mask and then the new values of the masked bits, so the other default flags
    // stay as they are. A step of 0 passed to SetRange below asks for an automatic range and step.
    a.SetFlags(CAxis::flagHorizontal, CAxis::flagHorizontal);
    a.SetRange(lo, hi, step);
    a.SetPixelRange(start, end);
    return a;
}

CAxis YAxis(double lo, double hi, double step, int start = 0, int end = 100)
{
    CAxis a;
    a.SetFlags(CAxis::flagHorizontal, 0);
    a.SetRange(lo, hi, step);
    a.SetPixelRange(start, end);
    return a;
}

}  // namespace

TEST(Axis, UnitFromStepTruncatesTheExponentTowardZero)
{
    // The pair 0.02 and 0.002 tells truncation from rounding down. Their logarithms are about -1.7
    // and -2.7, which truncate to -1 and -2. Rounding down would give 0.02 the exponent -2, the
    // one that stands for the unit 0.001 here.
    const struct { double step, unit; } cases[] = {
        {20, 1}, {2000, 1000}, {0.5, 1}, {0.02, 1}, {0.002, 0.001}, {0.0005, 0.001}, {2e6, 1e6}, {1, 1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(UnitFromStep(c.step), c.unit) << c.step;
}

TEST(Axis, AutomaticRangesStepsUnitsAndLabels)
{
    // Labels run from zero upwards and then from zero downwards, which is why -4..8 lists 8 before
    // -2. The last row divides by its unit: a step of 0.0005 over 0.001 is 0.5, so one decimal is
    // needed.
    const struct
    {
        double lo, hi;
        double min, max, step, unit;
        int decimals;
        std::vector<CString> labels;
    } cases[] = {
        {0, 100, 0, 100, 20, 1, 0, {u"0", u"20", u"40", u"60", u"80", u"100"}},
        {3, 97, 0, 100, 10, 1, 0, {u"0", u"10", u"20", u"30", u"40", u"50", u"60", u"70", u"80", u"90", u"100"}},
        {40, 47, 40, 47, 1, 1, 0, {u"40", u"41", u"42", u"43", u"44", u"45", u"46", u"47"}},
        {-3.2, 7.9, -4, 8, 2, 1, 0, {u"0", u"2", u"4", u"6", u"8", u"-2", u"-4"}},
        {0, 0.002, 0, 0.002, 0.0005, 0.001, 1, {u"0.0", u"0.5", u"1.0", u"1.5", u"2.0"}},
    };
    for (const auto& c : cases) {
        CAxis a = XAxis(c.lo, c.hi, 0);
        EXPECT_DOUBLE_EQ(a.GetMinimum(), c.min) << c.lo;
        EXPECT_DOUBLE_EQ(a.GetMaximum(), c.max) << c.lo;
        EXPECT_DOUBLE_EQ(a.GetStep(), c.step) << c.lo;
        EXPECT_DOUBLE_EQ(a.GetUnit(), c.unit) << c.lo;
        EXPECT_EQ(a.GetDecimals(), c.decimals) << c.lo;
        EXPECT_EQ(Labels(a), c.labels) << c.lo;
    }
    // The # in a title stands for the prefix of the unit, here m for 0.001.
    CAxis milli = XAxis(0, 0.002, 0);
    milli.SetTitle(CString(u"U [#V]"));
    EXPECT_EQ(milli.GetTitleText(), CString(u"U [mV]"));

    // a given step keeps the range and brings its own unit
    CAxis half = XAxis(0, 2, 0.5);
    EXPECT_EQ(half.GetUnit(), 1);
    EXPECT_EQ(Labels(half), (std::vector<CString>{u"0.0", u"0.5", u"1.0", u"1.5", u"2.0"}));
    CAxis kilo = XAxis(0, 10000, 2000);
    EXPECT_EQ(kilo.GetUnit(), 1000);
    EXPECT_EQ(Labels(kilo), (std::vector<CString>{u"0", u"2", u"4", u"6", u"8", u"10"}));
}

TEST(Axis, LogarithmicRangeHasDecadeLabelsAndNineGridLinesPerDecade)
{
    CAxis a;
    // The mask also names the numeric and horizontal flags without setting them, so this axis is
    // vertical and purely logarithmic.
    a.SetFlags(CAxis::flagNumeric | CAxis::flagLog | CAxis::flagHorizontal, CAxis::flagLog);
    a.SetRange(3, 2000, 0);
    a.SetPixelRange(0, 400);
    // The ends are widened to whole decades: 3 goes down to 1 and 2000 up to 10000. GetMinimum and
    // GetMaximum give real values, while the step and the label values below count in exponents.
    EXPECT_EQ(a.GetMinimum(), 1);
    EXPECT_EQ(a.GetMaximum(), 10000);
    EXPECT_EQ(a.GetStep(), 1);
    EXPECT_EQ(a.LabelValues(), (std::vector<double>{0, 1, 2, 3, 4}));
    const std::vector<double> grid = a.GridValues();
    // Four decades with nine lines each, and one line to close the last decade. Index 9 is
    // therefore the start of the second decade, and the loop expects 10, 20 and so on up to 90
    // from there.
    ASSERT_EQ(grid.size(), 4u * 9 + 1);
    for (int k = 1; k <= 9; ++k) EXPECT_NEAR(std::pow(10.0, grid[8 + k]), 10.0 * k, 1e-9);
    EXPECT_TRUE(a.TickValues().empty());
    // decades one hundred pixels apart on this vertical axis of 400 pixels
    EXPECT_EQ(a.ValueToPixel(1), 400);
    EXPECT_EQ(a.ValueToPixel(100), 200);
    EXPECT_NEAR(a.PixelToValue(300), 10, 1e-9);
}

TEST(Axis, MappingRoundTripsInEveryDirection)
{
    for (bool horizontal : {true, false}) {
        for (bool reversed : {false, true}) {
            CAxis a = horizontal ? XAxis(-5, 5, 1, 50, 250) : YAxis(-5, 5, 1, 50, 250);
            a.SetFlags(CAxis::flagReversed, reversed ? CAxis::flagReversed : 0);
            // The flag changes after the range and the pixels were set, so the mapping has to be
            // computed again before it is used.
            a.UpdateTransform();
            // A horizontal axis has its minimum at the pixel start and a vertical one at the pixel
            // end, because y grows downwards. Reversing swaps either case.
            const bool minAtStart = horizontal != reversed;
            EXPECT_EQ(a.ValueToPixel(-5), minAtStart ? 50 : 250) << horizontal << reversed;
            EXPECT_EQ(a.ValueToPixel(5), minAtStart ? 250 : 50) << horizontal << reversed;
            // Ten units on 200 pixels make 20 pixels per unit, so one pixel is worth 0.05. That is
            // the most a value may move on its way through a whole pixel; the small extra covers
            // floating-point error.
            for (double v : {-4.3, -1.0, 0.0, 2.55, 4.99})
                EXPECT_NEAR(a.PixelToValue(a.ValueToPixel(v)), v, 0.05 + 1e-9) << v;
            for (int p : {50, 77, 150, 249}) EXPECT_NEAR(a.ValueToPixel(a.PixelToValue(p)), p, 1) << p;
        }
    }
}

TEST(Axis, ValuesTheAxisCannotPlaceSaturate)
{
    CAxis log;
    // Only the log bit is set while the horizontal bit is cleared, so smaller values have larger
    // pixel numbers. That is why values too low to place are expected at the positive bound first
    // and at the negative one once the axis is horizontal.
    log.SetFlags(CAxis::flagLog | CAxis::flagHorizontal, CAxis::flagLog);
    log.SetRange(1, 1000, 1);
    log.SetPixelRange(10, 310);
    // 0 and negatives lie below the start: under the bottom of a vertical axis
    for (double v : {0.0, -1.0, -kInf, kNaN}) EXPECT_EQ(log.ValueToPixel(v), kPixelBound) << v;
    EXPECT_EQ(log.ValueToPixel(kInf), -kPixelBound);
    log.SetFlags(CAxis::flagHorizontal, CAxis::flagHorizontal);
    log.UpdateTransform();
    EXPECT_EQ(log.ValueToPixel(0), -kPixelBound);
    CAxis lin = XAxis(0, 1, 0.1, 0, 1000);
    EXPECT_EQ(lin.ValueToPixel(1e300), kPixelBound);
    EXPECT_EQ(lin.ValueToPixel(-1e300), -kPixelBound);
    // NaN has no place on the axis and is treated like a value below the start, on linear and
    // logarithmic axes alike.
    EXPECT_EQ(lin.ValueToPixel(kNaN), -kPixelBound);
    EXPECT_EQ(SaturatePixel(kInf), kPixelBound);
    // Conversion to a pixel truncates toward zero; rounding down would give -4.
    EXPECT_EQ(SaturatePixel(-3.7), -3);
}

TEST(Axis, NiceScaleReturnsAtOnceForRangesItCannotDivide)
{
    // Two rows are less plain than they look. Doubles near 1e17 are 16 apart, so 1e17 + 1 equals
    // 1e17 and the range is empty. The width of -1e308..1e308 is 2e308, which overflows to
    // infinity.
    const struct { double lo, hi; } cases[] = {
        {kNaN, 1}, {0, kNaN}, {-kInf, 1}, {0, kInf}, {5, 1}, {1e17, 1e17 + 1}, {1e300, 1e300}, {-1e308, 1e308},
    };
    for (const auto& c : cases) {
        // The 7 is a marker: a refused range must return the step it was given and leave it in
        // place.
        double lo = c.lo, hi = c.hi, step = 7;
        EXPECT_EQ(NiceAxisScale(lo, hi, step, 10), 7) << c.lo << " " << c.hi;
        EXPECT_EQ(step, 7);
        // NaN never compares equal to itself, so the check that the low end is unchanged would
        // fail for it.
        if (!std::isnan(c.lo)) {
            EXPECT_EQ(lo, c.lo);
        }
    }
    // the axis keeps its range when the ends are not finite
    CAxis a = XAxis(0, 100, 0);
    a.SetRange(kNaN, 5, 0);
    EXPECT_EQ(a.GetStep(), 20);
    double lo = 0, hi = 10, step = 0;
    // No divisions at all are refused in the same way, with the step of 0 handed back.
    EXPECT_EQ(NiceAxisScale(lo, hi, step, 0), 0);
}

TEST(Axis, GridLinesFollowTheGridFlagsAndTheDirection)
{
    const struct
    {
        double lo, hi, step;
        DWORD gridFlags;
        bool reversed;
        std::vector<double> lines;
    } cases[] = {
        {-5, 5, 2.5, 0, false, {2.5, 5, -2.5, -5}},
        {-5, 5, 2.5, CAxis::gridNoMinimumLine, false, {2.5, 5, -2.5}},
        {-5, 5, 2.5, CAxis::gridNoMaximumLine, false, {2.5, -2.5, -5}},
        {0, 10, 2, 0, false, {2, 4, 6, 8, 10}},
        {0, 10, 2, CAxis::gridNoMinimumLine, false, {2, 4, 6, 8, 10}},
        {0, 10, 2, CAxis::gridNoMaximumLine, false, {0, 2, 4, 6, 8}},
        {0, 10, 2, 0, true, {0, 2, 4, 6, 8}},
    };
    for (const auto& c : cases) {
        CAxis a = XAxis(c.lo, c.hi, c.step);
        a.SetGridFlags(c.gridFlags);
        a.SetFlags(CAxis::flagReversed, c.reversed ? CAxis::flagReversed : 0);
        a.UpdateTransform();
        EXPECT_EQ(a.GridValues(), c.lines) << c.lo << " " << c.gridFlags << " " << c.reversed;
    }
    CAxis ticks = XAxis(-5, 5, 2.5);
    // The number counts parts per step, not marks between steps: four steps of 2.5 in two parts
    // each give 8 intervals, and so 9 ticks with both ends.
    ticks.m_nMinorTicks = 2;
    EXPECT_EQ(ticks.TickValues().size(), 9u);
    // a step far too fine for the range is drawn only up to a bound, never hangs
    CAxis fine = XAxis(0, 1e6, 1e-9);
    EXPECT_LE(fine.LabelValues().size(), 4096u);
    EXPECT_LE(fine.GridValues().size(), 4096u);
}

TEST(Axis, HiddenAxisDrawsThePlotEdgeAndTheZeroLine)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(400, 300, &log));
    CAxis y = YAxis(-1, 1, 0.5, 20, 220);
    y.m_bShown = FALSE;
    // The null pen switches the grid off, so the lines recorded next can only be the plot edge and
    // the zero line.
    LOGPEN none{PS_NULL, {1, 1}, 0}, zero{PS_SOLID, {1, 1}, RGB(255, 0, 0)};
    y.DrawGrid(&dc, none, zero, 40, 380);
    const auto moves = log.Find("MoveToEx");
    const auto lines = log.Find("LineTo");
    ASSERT_EQ(lines.size(), 2u);
    // The edge runs down x 40 over the whole pixel range 20 to 220. Zero lies in the middle of
    // -1..1 and so at y 120, where the second line crosses the plot from 40 to 380.
    EXPECT_EQ(moves[0].args, (std::vector<long>{40, 20}));
    EXPECT_EQ(lines[0].args, (std::vector<long>{40, 220}));
    EXPECT_EQ(moves[1].args, (std::vector<long>{40, 120}));
    EXPECT_EQ(lines[1].args, (std::vector<long>{380, 120}));
    // shown, with a grid: no edge line, one line per grid value plus the zero line
    log.Clear();
    y.m_bShown = TRUE;
    LOGPEN dotted{PS_DOT, {1, 1}, RGB(128, 128, 128)};
    y.DrawGrid(&dc, dotted, zero, 40, 380);
    // The extra line is the zero line, which is drawn apart from the grid values.
    EXPECT_EQ(log.Count("LineTo"), y.GridValues().size() + 1);
}

TEST(Axis, TitleLineOnlyWhenThereIsATitleOrAUnit)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(400, 300, &log));
    CAxis one = XAxis(0, 100, 20, 0, 300);
    one.Measure(&dc);
    const int plain = one.GetMargins().bottom;
    EXPECT_TRUE(one.GetTitleText().IsEmpty());
    one.Draw(&dc, 200, TRUE);
    // Six labels from 0 to 100 in steps of 20, and no seventh text because the unit is 1 and the
    // title is empty.
    EXPECT_EQ(log.Count("TextOut"), 6u);

    CAxis kilo = XAxis(0, 10000, 2000, 0, 300);
    kilo.Measure(&dc);
    EXPECT_GT(kilo.GetMargins().bottom, plain);
    // With an empty title, a unit other than 1 still needs a line of its own; otherwise the labels
    // 0 to 10 would hide the factor 1000. The bottom margin grows to hold it.
    EXPECT_EQ(kilo.GetTitleText(), CString(u" [*1E3]"));
    log.Clear();
    kilo.Draw(&dc, 200, TRUE);
    const auto texts = log.Find("TextOut");
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts.back().text, u" [*1E3]");
    EXPECT_EQ(texts.back().args[0], 300);  // right-aligned at the pixel end
}

TEST(Axis, LabelAnchorsAndAlignmentsInBothForms)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(400, 300, &log));
    CAxis x = XAxis(0, 100, 50, 40, 240);
    x.Draw(&dc, 250, FALSE);
    // The first alignment set is the one for the labels, so front is checked.
    EXPECT_EQ(log.Find("SetTextAlign").front().args[0], static_cast<long>(TA_CENTER | TA_TOP));
    auto texts = log.Find("TextOut");
    // Pixels 40 to 240 for 0 to 100 put the label 50 at 140. The line is at 250, and a tick of 4
    // pixels brings the text to 254.
    ASSERT_EQ(texts.size(), 3u);
    // centred on the pixel, the top one tick below the line
    EXPECT_EQ(texts[1].args[0], 140);
    EXPECT_EQ(texts[1].args[1], 254);
    EXPECT_EQ(texts[1].text, u"50");

    log.Clear();
    CAxis y = YAxis(0, 10, 5, 20, 220);
    y.Draw(&dc, 40, TRUE);
    EXPECT_EQ(log.Find("SetTextAlign").front().args[0], static_cast<long>(TA_BOTTOM | TA_RIGHT));
    texts = log.Find("TextOut");
    ASSERT_EQ(texts.size(), 3u);
    // right-aligned two tick lengths left of the line, the bottom half a line below the pixel
    EXPECT_EQ(texts[1].args[0], 32);
    EXPECT_EQ(texts[1].args[1], 126);

    log.Clear();
    {
        Gdiplusplus::GGraphics g(&dc);
        x.DrawPlus(g, 250, FALSE);
    }
    const auto strings = log.Find("GdipDrawString");
    ASSERT_EQ(strings.size(), 3u);
    // The GDI+ form must anchor its labels at the same points as the GDI form above.
    EXPECT_EQ(strings[1].reals[0], 140);
    EXPECT_EQ(strings[1].reals[1], 254);
}

TEST(Axis, AssignmentCopiesAllButTheLayoutFlagAndTheDecimals)
{
    CAxis a = XAxis(0, 0.002, 0);
    a.SetTitle(CString(u"t [#s]"));
    a.m_color = RGB(1, 2, 3);
    a.m_nNumber = 4;
    a.SetGridFlags(0x200);
    CAxis b;
    // Set explicitly so that the check below shows the flag of the target was left alone by the
    // assignment.
    b.m_bLayoutDirty = FALSE;
    b = a;
    EXPECT_FALSE(b.IsLayoutDirty());
    // The source has one decimal for its step of 0.0005, as the table of automatic ranges shows,
    // while the target keeps its own 0.
    EXPECT_EQ(b.GetDecimals(), 0);
    EXPECT_EQ(b.GetStep(), a.GetStep());
    EXPECT_EQ(b.GetUnit(), 0.001);
    EXPECT_EQ(b.GetTitle(), CString(u"t [#s]"));
    EXPECT_EQ(b.m_color, RGB(1, 2, 3));
    EXPECT_EQ(b.m_nNumber, 4);
    EXPECT_EQ(b.GetGridFlags(), 0x200u);
    EXPECT_EQ(b.GetFlags(), a.GetFlags());
}

TEST(Axis, StoredFormSchemaThree)
{
    CAxis a;
    a.SetRange(0, 50, 10);
    a.SetPixelRange(0, 100);  // vertical, scale -2
    // The pixel range has just computed a scale of -2, so the stored 2 is set by hand afterwards.
    // In the other order SetPixelRange would overwrite it and the bytes would not match PutRange.
    a.m_scale = 2;
    a.m_savedMax = 100;
    a.m_nNumber = 2;
    a.m_nNameId = 1215;
    a.m_color = RGB(0, 0, 255);
    a.m_strName = u"U";
    a.SetTitle(CString(u"U [#V]"));
    a.m_nResX = 300;  // never stored
    Bytes expected = ClassRecord(1);
    Put32(expected, 3);
    Put32(expected, 0);
    PutRange(expected);
    // The fourth and fifth words are the name id and the number, followed by both flag words and
    // the colour. Blue is the high byte of a COLORREF, so RGB(0, 0, 255) is stored as 0x00FF0000.
    for (DWORD w : {1u, 1u, 4u, 1215u, 2u, 0x90Fu, 0x100u, 0x00FF0000u}) Put32(expected, w);
    PutFont(expected);
    PutString(expected, u"U");
    PutString(expected, u"U [#V]");
    ASSERT_EQ(Store(a), expected);

    auto back = Load(expected);
    ASSERT_TRUE(back);
    // Layout results are not taken as current after loading; the axis has to be measured again.
    EXPECT_TRUE(back->IsLayoutDirty());
    EXPECT_EQ(back->GetMaximum(), 50);
    EXPECT_EQ(back->m_savedMax, 100);
    EXPECT_EQ(back->m_nNameId, 1215u);
    EXPECT_EQ(back->m_nNumber, 2);
    EXPECT_EQ(back->m_color, RGB(0, 0, 255));
    EXPECT_EQ(back->m_strName, CString(u"U"));
    EXPECT_EQ(back->GetTitle(), CString(u"U [#V]"));
    EXPECT_EQ(std::u16string(back->m_font.lfFaceName), u"Arial");
    EXPECT_EQ(back->m_font.lfHeight, -12);
}

TEST(Axis, OlderSchemasReadIntoTheirFields)
{
    // Builds what schemas 1 and 2 share, up to the font; the title is appended by the caller
    // because its form differs. The 99s are filler for words the reader must skip, chosen to
    // differ from the expected values so that a shifted read shows up.
    auto body = [](DWORD schema) {
        Bytes v = ClassRecord(1);
        Put32(v, schema);
        Put32(v, 0);
        PutRange(v);
        for (DWORD w : {1215u, 3u, 0u, 7u, 99u, 99u, 33u}) Put32(v, w);  // id, number, hidden, origin, skipped, thickness
        // Schema 1 has four more words here, which the reader has to pass over to stay aligned
        // with the pixel range.
        if (schema == 1)
            for (int i = 0; i < 4; ++i) Put32(v, 99);
        for (DWORD w : {10u, 200u, 2u, 5u, 0x800u, 0x200u, 0x0000FF00u}) Put32(v, w);  // pixels, ticks, flags, colour
        PutFont(v);
        return v;
    };
    Bytes two = body(2);
    PutString(two, u"I [#A]");
    auto a = Load(two);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->m_nNameId, 1215u);
    EXPECT_EQ(a->m_nNumber, 3);
    EXPECT_FALSE(a->m_bShown);
    EXPECT_EQ(a->m_nOrigin, 7);
    EXPECT_EQ(a->GetThickness(), 33);
    EXPECT_EQ(a->GetPixelStart(), 10);
    EXPECT_EQ(a->GetPixelEnd(), 200);
    EXPECT_EQ(a->m_nMinorTicks, 2);
    EXPECT_EQ(a->m_nTickLength, 5);
    EXPECT_EQ(a->GetFlags(), 0x800u);
    EXPECT_EQ(a->GetGridFlags(), 0x200u);
    EXPECT_EQ(a->GetTitle(), CString(u"I [#A]"));
    // Schema 2 ends with the title and has no name, so the name stays empty.
    EXPECT_TRUE(a->m_strName.IsEmpty());

    // schema 1: the title is a block of 60 bytes, with or without a terminator
    for (bool terminated : {true, false}) {
        Bytes one = body(1);
        // The block holds 30 UTF-16 units. The second text has 26 letters and 4 digits and fills
        // it completely, so the reader has to stop at the block's end without finding a
        // terminator.
        std::u16string t = terminated ? u"f [#Hz]" : u"abcdefghijklmnopqrstuvwxyz0123";
        Bytes block(60, 0);
        for (size_t i = 0; i < t.size(); ++i) block[2 * i] = static_cast<BYTE>(t[i]);
        // Byte 40 is unit 20, well behind the terminator at unit 7, so a reader that takes the
        // whole block would be noticed.
        if (terminated) block[40] = 'X';  // after the terminator: not part of the title
        one.insert(one.end(), block.begin(), block.end());
        auto b = Load(one);
        ASSERT_TRUE(b);
        EXPECT_EQ(std::u16string(b->GetTitle().GetString()), t);
        EXPECT_EQ(b->GetPixelStart(), 10);
    }
}

TEST(Axis, DamagedRecordsAreRefused)
{
    auto record = [](std::vector<double> range, DWORD flags, DWORD ticks, LONG fontHeight) {
        Bytes v = ClassRecord(1);
        Put32(v, 3);
        Put32(v, 0);
        for (double d : range) PutDouble(v, d);
        for (DWORD w : {1u, ticks, 4u, 1214u, 0u, flags, 0x100u, 0u}) Put32(v, w);
        Put32(v, static_cast<DWORD>(fontHeight));
        for (int i = 0; i < 4; ++i) Put32(v, 0);
        v.insert(v.end(), {0, 0, 0, 1, 4, 2, 0, 0});
        PutString(v, u"Arial");
        PutString(v, u"");
        PutString(v, u"");
        return v;
    };
    const std::vector<double> good{0, 50, 2, 0, 50, 10, 1, 0, 100, 20, 1};
    // The unchanged record has to load first; only then can a refusal below be put down to the one
    // value that was altered.
    ASSERT_TRUE(Load(record(good, 0x90F, 1, -12)));
    // a logarithmic axis never zoomed keeps the saved range 0 to 100: it loads and draws
    ASSERT_TRUE(Load(record(good, 0x910, 1, -12)));
    // Works on a copy, so each case differs from the good range in a single double. Index 2 is the
    // scale, 3 and 4 are the transformed ends and 5 is the step.
    auto with = [&](int i, double d) {
        std::vector<double> r = good;
        r[i] = d;
        return r;
    };
    const Bytes cases[] = {
        record(with(3, kNaN), 0x90F, 1, -12),  record(with(4, kInf), 0x90F, 1, -12),
        record(with(5, 0), 0x90F, 1, -12),     record(with(5, -1), 0x90F, 1, -12),
        record(with(6, 0), 0x90F, 1, -12),     record(with(2, kNaN), 0x90F, 1, -12),
        record(good, 0x90F, 100000, -12),      // minor ticks
        record(good, 0x90F, 1, -100000),       // font height
    };
    int i = 0;
    // The running index is printed on failure and tells which record was accepted.
    for (const Bytes& c : cases) EXPECT_THROW(Load(c), CArchiveException) << i++;
    // cut inside the schema-1 title block
    Bytes cut = ClassRecord(1);
    Put32(cut, 1);
    Put32(cut, 0);
    PutRange(cut);
    for (int k = 0; k < 22; ++k) Put32(cut, 0);
    PutFont(cut);
    cut.resize(cut.size() + 30, 0);
    EXPECT_THROW(Load(cut), CArchiveException);
}

TEST(Axis, VerticalTitleReadsUpwardsAndAnOemTitleIsReversed)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(400, 300, &log));
    for (bool oem : {false, true}) {
        log.Clear();
        CAxis y = YAxis(0, 10, 5, 20, 220);
        y.SetTitle(CString(u"U [V]"));
        // The character set alone decides the form: the OEM title is written backwards and
        // left-aligned, so both variants start from the same anchor.
        if (oem) y.m_font.lfCharSet = OEM_CHARSET;
        // The title position depends on the thickness, which is known only after measuring.
        y.Measure(&dc);
        y.DrawTitle(&dc, 60);
        const auto texts = log.Find("TextOut");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, oem ? u"]V[ U" : u"U [V]");
        EXPECT_EQ(texts[0].args[0], 60 + 3 - y.GetThickness());
        // The text is turned to read upwards, so right-aligning it at pixel 20 puts its end at the
        // top of the axis.
        EXPECT_EQ(texts[0].args[1], 20);
        EXPECT_EQ(log.Find("SetTextAlign").back().args[0], static_cast<long>(oem ? TA_LEFT : TA_RIGHT));
        // The rotation must not remain in the axis's own font, or later labels would be turned and
        // the angle would be stored with the axis.
        EXPECT_EQ(y.m_font.lfEscapement, 0);
    }
}

TEST(Axis, VerticalLogarithmicMarginsDifferBetweenTheForms)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(400, 300, &log));
    CAxis y;
    y.SetFlags(CAxis::flagHorizontal | CAxis::flagLog | CAxis::flagNumeric, CAxis::flagLog);
    y.SetRange(1, 1000, 1);
    y.SetPixelRange(20, 220);
    y.Measure(&dc);
    const CRect gdi = y.GetMargins();
    // The GDI form gives both ends the same margin, whereas the GDI+ form below needs more at the
    // top. Code that switches between the two forms has to measure again with the one it draws
    // with.
    EXPECT_EQ(gdi.top, gdi.bottom);
    {
        Gdiplusplus::GGraphics g(&dc);
        y.MeasurePlus(g);
    }
    const CRect plus = y.GetMargins();
    EXPECT_GT(plus.top, plus.bottom);
    // NaN, infinite and zero values drawn on the axis stay defined
    for (double v : {0.0, -kInf, kInf, kNaN}) {
        const int p = y.ValueToPixel(v);
        EXPECT_LE(std::abs(p), kPixelBound);
    }
}

TEST(Axis, LogarithmicAxisSetToZeroMeasuresAndDrawsWithoutUndefinedConversions)
{
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(400, 300, &log));
    for (bool horizontal : {true, false}) {
        CAxis a;
        a.SetFlags(CAxis::flagHorizontal | CAxis::flagLog, (horizontal ? CAxis::flagHorizontal : 0) | CAxis::flagLog);
        // The logarithm of the lower end 0 is minus infinity. Converting an infinite or NaN double
        // to an integer is undefined in C++, so values have to be limited before they become
        // pixels.
        a.SetRange(0, 1000, 1);
        a.SetPixelRange(10, 290);
        a.Measure(&dc);
        a.Draw(&dc, 100, TRUE);
        a.DrawGrid(&dc, LOGPEN{PS_SOLID, {1, 1}, 0}, LOGPEN{PS_SOLID, {1, 1}, 0}, 0, 300);
        // Every recorded line end, from the axis as well as the grid, must lie within the bound in
        // both directions of the axis.
        for (const GdiRecord& r : log.Find("LineTo"))
            for (long v : r.args) EXPECT_LE(std::abs(v), kPixelBound);
    }
}

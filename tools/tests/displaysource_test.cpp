// The display controls in the layout source: their properties and the values the compiler
// refuses because the drawing could not handle them.
#include "instruments/displayrecords.h"
#include "tools/vicompile/source.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Checks how display controls written as layout text end up in their records, and which values are
// refused. Every source is this minimal header plus the body of a test. The first two tests only
// parse and look into the typed records; the last runs the full compile and expects either a
// SourceError or no exception.
const std::string kHead = "title \"T\"\nsize 100 100\n";

// Stops after parsing, so the tests can inspect the records themselves. An exception from the
// parser fails the calling test.
LayoutDocument Parse(const std::string& body)
{
    LayoutDocument doc;
    vic::ParseLayout(kHead + body, doc);
    return doc;
}

TEST(DisplaySource, MeterAnglesAreWrittenInDegreesAndStoredInRadians)
{
    LayoutDocument doc = Parse("analogmeter\n  rect 0 0 200 200\n  scale -1.5 6 0.5\n  angles 45 315\n  range2 4.6 6.0 0xB9FF0000\n"
                               "  reading 2e3\n");
    // The cast gives null for another record type, and the assertion then ends the test before the
    // fields are read.
    auto* r = dynamic_cast<CAnalogMeterRecord*>(doc.records.at(0).control.get());
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->m_fields.startAngle, std::numbers::pi / 4);
    // 315 degrees are 315 / 180 = 7/4 of pi.
    EXPECT_DOUBLE_EQ(r->m_fields.endAngle, 7 * std::numbers::pi / 4);
    EXPECT_DOUBLE_EQ(r->m_fields.minimum, -1.5);
    EXPECT_DOUBLE_EQ(r->m_fields.majorStep, 0.5);
    EXPECT_EQ(r->m_fields.range2Shown, 1);
    EXPECT_DOUBLE_EQ(r->m_fields.range2From, 4.6);
    EXPECT_EQ(r->m_fields.range2Colour, 0xB9FF0000u);
    // Only range2 appears in the source, so giving one range must not switch on the other.
    EXPECT_EQ(r->m_fields.range1Shown, 0);
    EXPECT_DOUBLE_EQ(r->m_fields.value, 2000.0);
}

// Two controls in one source also show that records keep the order of the text.
TEST(DisplaySource, EmbeddedPictureAndSliderFields)
{
    LayoutDocument doc = Parse("bitmap\n  rect 0 0 4 4\n  embed \"424D 0102\"\n  transparent 0\n"
                               "slider\n  rect 0 0 200 50\n  labels \"0;50;100\"\n  sliderrange -10 10\n  position 3\n  factor 0.25\n");
    auto* b = dynamic_cast<CBitmapRecord*>(doc.records.at(0).control.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_fields.bitmapId, 0u);
    // The space between the hex digits is skipped: eight digits make four bytes.
    EXPECT_EQ(b->m_fields.image, (std::vector<BYTE>{0x42, 0x4D, 0x01, 0x02}));
    EXPECT_EQ(b->m_fields.transparent, 0);
    auto* s = dynamic_cast<CSliderRecord*>(doc.records.at(1).control.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_fields.labels, CString(u"0;50;100"));
    EXPECT_EQ(s->m_slider.minimum, -10);
    EXPECT_EQ(s->m_slider.position, 3);
    EXPECT_DOUBLE_EQ(s->m_slider.factor, 0.25);
}

TEST(DisplaySource, ValuesTheDrawingCannotHandleAreRefused)
{
    // Each body is meant to be refused for a single value, often one step past a limit, such as
    // 129 columns where 128 pass below. The last one has an odd number of hex digits.
    const char* cases[] = {
        "lcd\n  rect 0 0 1 1\n  columns 129\n",
        "lcd\n  rect 0 0 1 1\n  rows 20\n",
        "lcd\n  rect 0 0 1 1\n  rows 72\n",
        "lcd\n  rect 0 0 1 1\n  dot 0\n",
        "lcd\n  rect 0 0 1 1\n  dot 17\n",
        "analogmeter\n  rect 0 0 1 1\n  ticklength 101\n",
        "analogmeter\n  rect 0 0 1 1\n  ticklength 4294967295\n",
        "analogmeter\n  rect 0 0 1 1\n  needle 101 7 0\n",
        "analogmeter\n  rect 0 0 1 1\n  needle 90 101 0\n",
        "analogmeter\n  rect 0 0 1 1\n  scale 0 6 0\n",
        "analogmeter\n  rect 0 0 1 1\n  scale 0 6 -1\n",
        "analogmeter\n  rect 0 0 1 1\n  scale 6 6 1\n",
        "analogmeter\n  rect 0 0 1 1\n  multiplier 0\n",
        "slidingscale\n  rect 0 0 1 1\n  span 0\n",
        "slidingscale\n  rect 0 0 1 1\n  divisions 0\n",
        "progress\n  rect 0 0 1 1\n  range 5 5\n",
        "slider\n  rect 0 0 1 1\n  sliderrange 7 7\n",
        "value\n  rect 0 0 1 1\n  decimals 1000000000\n",
        "lcdmatrix\n  rect 0 0 1 1\n  dot 0\n",
        "bitmap\n  rect 0 0 1 1\n  embed \"4D4\"\n",
    };
    for (const char* body : cases) {
        // All cases share one expectation, so the trace is what tells which body failed.
        SCOPED_TRACE(body);
        EXPECT_THROW(vic::CompileLayout(kHead + body), vic::SourceError);
    }
    // the limits themselves are fine
    EXPECT_NO_THROW(vic::CompileLayout(kHead + "lcd\n  rect 0 0 1 1\n  columns 128\n  rows 64\n  dot 1\n"));
    // The upper end of the dot size; with the case above and the refused 0 and 17 it fixes the
    // range at 1 to 16.
    EXPECT_NO_THROW(vic::CompileLayout(kHead + "lcd\n  rect 0 0 1 1\n  dot 16\n"));
    // The counterpart of the refused 101s: if a limit moves, both lists have to change.
    EXPECT_NO_THROW(vic::CompileLayout(kHead + "analogmeter\n  rect 0 0 1 1\n  ticklength 100\n  needle 100 100 0\n"));
    EXPECT_NO_THROW(vic::CompileLayout(kHead + "value\n  rect 0 0 1 1\n  decimals 20\n"));
}

}  // namespace

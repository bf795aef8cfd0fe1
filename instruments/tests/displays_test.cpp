// The display controls: geometry on the recording device context, pixels on offscreen pictures.
#include "framework/gdiplusplus.h"
#include "instruments/hotanalogmeter.h"
#include "instruments/hotbitmap.h"
#include "instruments/hotframe.h"
#include "instruments/hotlcd.h"
#include "instruments/hotlcdmatrix.h"
#include "instruments/hotprogress.h"
#include "instruments/hotslidingscale.h"
#include "instruments/hotvalue.h"
#include "instruments/hotvaluedisplay.h"
#include "instruments/tests/canvas.h"
#include "instruments/viskinmanager.h"
#include "platform/gdi/recording.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/oledrag.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <numbers>

using Gdiplusplus::GGraphics;
using Gdiplusplus::GBitmap;
using Gdiplusplus::GColor;
using Gdiplusplus::GSolidBrush;
using Gdiplusplus::GetEncoderClsid;

namespace {

class DisplaysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPraxiumResources();
        FreeSkinManager();
    }
    void TearDown() override
    {
        FreeSkinManager();
        AfxSetDragDropHook(nullptr);
    }

    // Draws the control on a recording device context and keeps the calls.
    template <class C>
    const CGdiRecordLog& Record(C& control, int width = 700, int height = 500)
    {
        m_log.Clear();
        CDC dc;
        dc.Attach(CreateRecordingDC(width, height, &m_log));
        {
            GGraphics g(&dc);
            control.Draw(&g, GetSkinManager());
        }
        ::DeleteDC(dc.Detach());
        return m_log;
    }
    // The meter's dial and needle straight onto the recording device context.
    const CGdiRecordLog& RecordParts(CHotAnalogMeter& m)
    {
        m_log.Clear();
        CDC dc;
        dc.Attach(CreateRecordingDC(700, 500, &m_log));
        {
            GGraphics g(&dc);
            const auto geo = m.ComputeGeometry();
            m.DrawDial(&g, geo);
            m.DrawNeedle(&g, geo);
        }
        ::DeleteDC(dc.Detach());
        return m_log;
    }
    template <class C>
    static void DrawOn(Canvas& canvas, C& control)
    {
        GGraphics g(canvas.DC());
        GetSkinManager()->PrepareGraphics(&g);
        control.Draw(&g, GetSkinManager());
    }
    // The texts drawn, with the x and y of their layout.
    std::vector<std::tuple<std::u16string, double, double>> Strings() const
    {
        std::vector<std::tuple<std::u16string, double, double>> out;
        for (const GdiRecord& r : m_log.Find("GdipDrawString")) out.emplace_back(r.text, r.reals.at(0), r.reals.at(1));
        return out;
    }

    CGdiRecordLog m_log;
};

// -- analog meter ---------------------------------------------------------------------------------

CHotAnalogMeter* LayoutMeter(CHotAnalogMeter& m)
{
    m.SetOrigin(20, 10);
    AnalogMeterFields& f = m.m_meter;
    f.minimum = 0;
    f.maximum = 6;
    f.majorStep = 1;
    f.minorTicks = 9;
    f.range2Shown = 1;
    f.range2From = 4.6;
    f.range2To = 6.0;
    f.range2Colour = 0xB9FF0000;
    f.text1 = u"rpm";
    f.text2 = u"*1000";
    return &m;
}

double AngleOf(POINT pivot, double x, double y)
{
    double a = std::atan2(y - pivot.y, x - pivot.x) * 180.0 / std::numbers::pi;
    return a < 0 ? a + 360 : a;
}

TEST_F(DisplaysTest, MeterGeometryFollowsTheAngles)
{
    struct Case
    {
        double start, end;
        int w, h;
        CHotAnalogMeter::Shape shape;
        POINT pivot;
        int radius;
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {
        // quadrant: pivot in the top right corner
        {0.1, pi / 2, 200, 150, CHotAnalogMeter::Shape::Quadrant, {196, 4}, 136},
        // half circle: pivot low in the middle
        {pi / 2, 3 * pi / 2, 200, 120, CHotAnalogMeter::Shape::HalfCircle, {100, 110}, 90},
        // the usual dial: centre of the face, which is the largest centred square
        {pi / 6, 11 * pi / 6, 200, 200, CHotAnalogMeter::Shape::Circle, {100, 100}, 94},
    };
    for (const Case& c : cases) {
        CHotAnalogMeter m;
        m.m_rect = CRect(0, 0, c.w, c.h);
        m.OnLoaded();
        m.m_meter.startAngle = c.start;
        m.m_meter.endAngle = c.end;
        const auto g = m.ComputeGeometry();
        EXPECT_EQ(g.shape, c.shape);
        EXPECT_EQ(g.pivot.x, c.pivot.x);
        EXPECT_EQ(g.pivot.y, c.pivot.y);
        EXPECT_EQ(g.radius, c.radius);
        EXPECT_EQ(m.m_meter.circular, c.shape == CHotAnalogMeter::Shape::Quadrant ? 0 : 1);
    }
    CHotAnalogMeter layout;
    LayoutMeter(layout);
    EXPECT_EQ(layout.ComputeGeometry().shape, CHotAnalogMeter::Shape::Circle);
}

TEST_F(DisplaysTest, MeterNeedleIsHeldToTheScaleAndScaledByTheMultiplier)
{
    CHotAnalogMeter m;
    LayoutMeter(m);
    const POINT pivot = m.ComputeGeometry().pivot;
    auto tipAngle = [&] {
        Record(m);
        auto polys = m_log.Find("GdipFillPolygon");
        EXPECT_EQ(polys.size(), 2u);  // the needle and its shaded half
        // drawn in control coordinates, moved to the control's corner
        return AngleOf(pivot, polys.at(0).reals.at(0), polys.at(0).reals.at(1)) + 0.01 * 180 / std::numbers::pi;
    };
    m.SetValue(10);
    EXPECT_NEAR(tipAngle(), std::fmod(m.ScreenAngle(6), 360), 0.01);
    EXPECT_EQ(m.GetValue(), 10);
    m.SetValue(3);
    EXPECT_NEAR(tipAngle(), std::fmod(m.ScreenAngle(3), 360), 0.01);  // at the top: 270
    EXPECT_NEAR(m.ScreenAngle(3), 270, 1e-9);

    m.m_meter.maximum = 100;
    m.m_meter.multiplier = 2;
    m.SetValue(60);
    EXPECT_DOUBLE_EQ(m.NeedleAngle(), m.ScreenAngle(100));
    // the device coordinates carry the control's position
    auto polys = m_log.Find("GdipFillPolygon");
    ASSERT_FALSE(polys.empty());
    EXPECT_EQ(polys[0].device.at(0).x - std::lround(polys[0].reals[0]), 20);
}

TEST_F(DisplaysTest, MeterRepaintsOnlyPastAThousandthOfTheSpan)
{
    CHotAnalogMeter m;
    LayoutMeter(m);  // span 6: the step is 0.006
    EXPECT_TRUE(m.SetValue(1.0));
    EXPECT_FALSE(m.SetValue(1.0));
    EXPECT_FALSE(m.SetValue(1.005));
    EXPECT_TRUE(m.SetValue(1.007));
    m.m_meter.multiplier = 2;  // the step halves
    EXPECT_TRUE(m.SetValue(1.011));
    // a value that is no number leaves the needle where it is
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_FALSE(m.SetValue(v));
        EXPECT_EQ(m.GetValue(), 1.011);
    }
    EXPECT_TRUE(m.Reset());
    EXPECT_EQ(m.GetValue(), 0);
}

TEST_F(DisplaysTest, MeterTicks)
{
    struct Case
    {
        double maximum;
        DWORD minor;
        size_t lines;
    };
    // majors 0..6 and 9 minors in each of the 6 gaps; a last major within 5 % of a step past
    // the maximum still counts
    const Case cases[] = {{6, 9, 7 + 6 * 9}, {6, 0, 7}, {5.96, 0, 7}, {5.9, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximum << " " << c.minor);
        CHotAnalogMeter m;
        LayoutMeter(m);
        m.m_meter.maximum = c.maximum;
        m.m_meter.minorTicks = c.minor;
        RecordParts(m);
        EXPECT_EQ(m_log.Count("GdipDrawLine"), c.lines);
        std::vector<std::u16string> numbers;
        for (auto& [text, x, y] : Strings()) numbers.push_back(text);
        EXPECT_EQ(numbers.front(), u"0");
    }
}

TEST_F(DisplaysTest, MeterWithAScaleItCannotLayOutDrawsNoScaleAndNoNeedle)
{
    struct Case
    {
        double minimum, maximum, step, multiplier;
        DWORD minorTicks;
    };
    // the last three would draw for hours: a billion major ticks, four billion minor ones, and a
    // step below the precision of the values
    const Case cases[] = {{0, 6, 0, 1, 4},   {0, 6, -1, 1, 4},  {6, 6, 1, 1, 4},          {6, 0, 1, 1, 4},
                          {0, 6, 1, 0, 4},   {0, 6, 1, -2, 4},  {0, 1e9, 1, 1, 0},        {0, 6, 1, 1, 0xFFFFFFFF},
                          {1e20, 2e20, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << " to " << c.maximum << " step " << c.step);
        CHotAnalogMeter m;
        LayoutMeter(m);
        m.m_meter.minimum = c.minimum;
        m.m_meter.maximum = c.maximum;
        m.m_meter.majorStep = c.step;
        m.m_meter.multiplier = c.multiplier;
        m.m_meter.minorTicks = c.minorTicks;
        m.SetValue(3);
        RecordParts(m);  // returns: the scale loop never runs
        EXPECT_EQ(m_log.Count("GdipDrawLine"), 0u);
        EXPECT_EQ(m_log.Count("GdipFillPolygon"), 0u);
        EXPECT_GT(m_log.Count("GdipFillEllipse"), 0u);  // the face is still there
    }
}

TEST_F(DisplaysTest, MeterKeepsItsDialUntilItsFieldsChange)
{
    CHotAnalogMeter m;
    LayoutMeter(m);
    m.SetValue(2);
    Record(m);
    // the dial comes from its picture; the needle and its pivot are drawn each time
    EXPECT_EQ(m_log.Count("GdipDrawImage"), 1u);
    EXPECT_EQ(m_log.Count("GdipDrawLine"), 0u);
    EXPECT_EQ(m_log.Count("GdipFillPolygon"), 2u);

    Canvas before(240, 230), after(240, 230), again(240, 230);
    DrawOn(before, m);
    m.m_meter.minorTicks = 0;
    DrawOn(after, m);
    EXPECT_FALSE(before.SamePicture(after));
    m.m_meter.minorTicks = 9;
    DrawOn(again, m);
    EXPECT_TRUE(before.SamePicture(again));
}

TEST_F(DisplaysTest, MeterFacePixels)
{
    CHotAnalogMeter m;
    LayoutMeter(m);
    m.SetValue(3);  // straight up
    Canvas c(240, 230, RGB(0, 0, 128));
    DrawOn(c, m);
    const POINT pivot = m.ComputeGeometry().pivot;
    // the needle above the pivot is red; the face beside it is light
    const COLORREF needle = c.At(20 + pivot.x, 10 + pivot.y - 50);
    EXPECT_GT(GetRValue(needle), 180);
    EXPECT_LT(GetGValue(needle), 80);
    const COLORREF face = c.At(20 + pivot.x + 40, 10 + pivot.y + 30);
    EXPECT_GT(GetGValue(face), 180);
    // outside the dial the background stays
    EXPECT_EQ(c.At(21, 11), RGB(0, 0, 128));
}

// -- text LCD matrix -------------------------------------------------------------------------------

// The code shown in cell (row, column): the glyph whose dots match the picture there.
int ShownCode(Canvas& c, const CHotLcdMatrix& m, int row, int column, COLORREF on)
{
    const int d = m.m_matrix.dotSize, cw = m.GetCellWidth(), ch = m.GetCellHeight(), gap = m.m_matrix.gap;
    const int x0 = m.m_rect.left + gap + column * (cw + gap), y0 = m.m_rect.top + gap + row * (ch + gap);
    for (int code = CHotLcdMatrix::kFirstCode; code < CHotLcdMatrix::kFirstCode + CHotLcdMatrix::kGlyphCount; ++code) {
        const auto glyph = CHotLcdMatrix::Glyph(code);
        bool same = true;
        for (int col = 0; col < 5 && same; ++col)
            for (int r = 0; r < 8 && same; ++r)
                same = ((glyph[col] >> r) & 1) == (c.At(x0 + 1 + col * (d + 1), y0 + 1 + r * (d + 1)) == on);
        if (same) return code;
    }
    return -1;
}

CHotLcdMatrix* Matrix(CHotLcdMatrix& m, int columns, int rows, int dot, int gap)
{
    m.m_rect = CRect(5, 5, 5, 5);
    m.m_matrix.gap = gap;
    m.m_matrix.onColour = RGB(0, 0, 0);
    m.m_matrix.offColour = RGB(0x40, 0x90, 0x90);
    m.m_matrix.background = RGB(0x40, 0xB0, 0xA0);
    m.SetGeometry(columns, rows, dot);
    return &m;
}

TEST_F(DisplaysTest, LcdMatrixSize)
{
    CHotLcdMatrix m;
    Matrix(m, 3, 1, 2, 2);
    EXPECT_EQ(m.m_rect.Width(), 56);
    EXPECT_EQ(m.m_rect.Height(), 29);
    EXPECT_EQ(m.m_rect.left, 5);
    Matrix(m, 20, 4, 3, 1);
    EXPECT_EQ(m.m_rect.Width(), (1 + 21) * 20 + 1);
    EXPECT_EQ(m.m_rect.Height(), (1 + 33) * 4 + 1);
}

TEST_F(DisplaysTest, LcdMatrixCutsLongLinesAndPadsShortOnes)
{
    CHotLcdMatrix m;
    Matrix(m, 4, 2, 2, 1);
    m.SetLine(0, u"ABCDEF");
    m.SetLine(1, u"z");
    Canvas c(200, 100);
    m.Paint(c.DC());
    const COLORREF on = RGB(0, 0, 0);
    EXPECT_EQ(ShownCode(c, m, 0, 0, on), 'A');
    EXPECT_EQ(ShownCode(c, m, 0, 3, on), 'D');
    EXPECT_EQ(ShownCode(c, m, 1, 0, on), 'z');
    EXPECT_EQ(ShownCode(c, m, 1, 1, on), ' ');
    EXPECT_EQ(ShownCode(c, m, 1, 3, on), ' ');
    // nothing right of the last cell
    EXPECT_EQ(c.At(m.m_rect.right + 1, m.m_rect.top + 5), RGB(255, 255, 255));
}

TEST_F(DisplaysTest, LcdMatrixNumbersAreSigned16BitAsWideAsTheLine)
{
    struct Case
    {
        int columns, number;
        const char16_t* line;
        const char* shown;
    };
    const Case cases[] = {{3, 1234, u"1234", "123"}, {5, 1234, u" 1234", " 1234"}, {6, 40000, u"-25536", "-25536"}};
    for (const Case& k : cases) {
        CHotLcdMatrix m;
        Matrix(m, k.columns, 1, 2, 1);
        Canvas c(200, 60);
        m.SetLineNumber(c.DC(), 0, k.number);  // paints at once
        EXPECT_EQ(m.GetLine(0), CString(k.line));
        for (int j = 0; j < k.columns; ++j) EXPECT_EQ(ShownCode(c, m, 0, j, RGB(0, 0, 0)), k.shown[j]) << j;
    }
}

TEST_F(DisplaysTest, LcdMatrixGlyphs)
{
    struct Case
    {
        int code;
        std::array<BYTE, 5> columns;
    };
    const Case cases[] = {
        {'A', {0x7E, 0x11, 0x11, 0x11, 0x7E}}, {'0', {0x3E, 0x51, 0x49, 0x45, 0x3E}}, {92, {0x02, 0x04, 0x08, 0x10, 0x20}},
        {126, {0x08, 0x08, 0x2A, 0x1C, 0x08}}, {127, {0x08, 0x1C, 0x2A, 0x08, 0x08}}, {128, {0, 0, 0, 0, 0}},
        {160, {0, 0, 0, 0, 0}},                {223, {0x07, 0x05, 0x07, 0, 0}},        {254, {0, 0, 0, 0, 0}},
        {255, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, {31, {0, 0, 0, 0, 0}},                  {256, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto g = CHotLcdMatrix::Glyph(c.code);
        EXPECT_EQ((std::array<BYTE, 5>{g[0], g[1], g[2], g[3], g[4]}), c.columns) << c.code;
    }
    // the micro sign: a u with a tail below the cell's seventh row
    const auto mu = CHotLcdMatrix::Glyph(228);
    EXPECT_TRUE(mu[0] & 0x80);
    EXPECT_EQ(mu[0] & 0x7F, 0x7C);
}

TEST_F(DisplaysTest, LcdMatrixCodesWithoutGlyphsShowBlankCells)
{
    CHotLcdMatrix m;
    Matrix(m, 3, 1, 2, 1);
    const char16_t line[] = {u'\t', u'\u0100', u'\u20AC', 0};
    m.SetLine(0, line);
    Canvas c(100, 60);
    m.Paint(c.DC());
    for (int j = 0; j < 3; ++j) EXPECT_EQ(ShownCode(c, m, 0, j, RGB(0, 0, 0)), ' ');
}

TEST_F(DisplaysTest, LcdMatrixStripIsRebuiltOnlyForANewDotSize)
{
    CHotLcdMatrix m;
    Matrix(m, 10, 2, 3, 0);
    const HGDIOBJ strip = m.GetStrip().m_hObject;
    ASSERT_NE(strip, nullptr);
    BITMAP bm{};
    m.GetStrip().GetObject(sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 224 * (5 * 3 + 6));
    EXPECT_EQ(bm.bmHeight, 8 * 3 + 9);
    m.SetGeometry(10, 5, 3);
    m.SetGeometry(16, 5, 3);
    EXPECT_EQ(m.GetStrip().m_hObject, strip);
    m.SetLine(4, u"new row");  // the rows added have lines
    m.SetGeometry(16, 5, 2);
    m.GetStrip().GetObject(sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 224 * (5 * 2 + 6));
}

TEST_F(DisplaysTest, LcdMatrixLineOutsideTheRowsIsAnInvalidArgument)
{
    CHotLcdMatrix m;
    Matrix(m, 10, 2, 2, 0);
    for (int line : {-1, 2, 100}) {
        EXPECT_THROW(m.SetLine(line, u"x"), CInvalidArgException) << line;
        EXPECT_THROW(m.SetLineFormat(line, u"%d", 1), CInvalidArgException) << line;
    }
    m.SetLineFormat(1, u"%s=%d", u"n", 7);
    EXPECT_EQ(m.GetLine(1), CString(u"n=7"));
    m.SetLineFormat(0, u"%200d", 1);
    EXPECT_EQ(m.GetLine(0).GetLength(), 127);
}

TEST_F(DisplaysTest, LcdMatrixOffersItsTextForCopyingWhenAllowed)
{
    std::vector<DragOffer> offers;
    AfxSetDragDropHook([&](const DragOffer& o) {
        offers.push_back(o);
        return DROPEFFECT_MOVE | DROPEFFECT_COPY;
    });
    CHotLcdMatrix m;
    Matrix(m, 10, 3, 2, 0);
    m.SetLine(0, u"U 12 V");
    m.SetLine(1, u"5 \u00B5A");
    EXPECT_FALSE(m.OnLButtonDown(nullptr, nullptr));
    EXPECT_TRUE(offers.empty());  // the instrument has not allowed it
    m.m_drag = true;
    EXPECT_FALSE(m.OnLButtonDown(nullptr, nullptr));
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].allowed, DROPEFFECT_COPY);
    const auto* utf8 = offers[0].Find("text/plain");
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(std::string(utf8->begin(), utf8->end()), "U 12 V\r\n5 \xC2\xB5" "A\r\n");
    const auto* ansi = offers[0].Find("text/plain;charset=windows-1252");
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(std::string(ansi->begin(), ansi->end()), "U 12 V\r\n5 \xB5" "A\r\n");
}

TEST_F(DisplaysTest, ValueDisplayOffersItsValueText)
{
    std::vector<DragOffer> offers;
    AfxSetDragDropHook([&](const DragOffer& o) {
        offers.push_back(o);
        return DROPEFFECT_COPY;
    });
    CHotValueDisplayBase d;
    d.SetValueText(u"12.5");
    EXPECT_FALSE(d.OnLButtonDown(nullptr, nullptr));
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].allowed, DROPEFFECT_COPY);
    const auto* utf8 = offers[0].Find("text/plain");
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(std::string(utf8->begin(), utf8->end()), "12.5");
}

// -- dot-matrix LCD --------------------------------------------------------------------------------

std::vector<BYTE> Row(const CHotLCD& lcd, int page)
{
    std::vector<BYTE> r;
    for (int c = 0; c < CHotLCD::kColumns; ++c) r.push_back(lcd.GetDots(page, c));
    return r;
}

TEST_F(DisplaysTest, DotMatrixShowWordRightAlignsInTheCharacterField)
{
    CHotLCD lcd;
    lcd.ShowWord(1234);
    const auto row = Row(lcd, 0);
    for (int c = 0; c < 105; ++c) EXPECT_EQ(row[c], 0) << c;  // 21 spaces
    const auto font = LcdDefaultFont();
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(row[105 + i * 5 + c], font[4 + ('1' + i - 32) * 5 + c]);
    EXPECT_EQ(row[125] | row[126] | row[127], 0);
    EXPECT_NE(row[106], 0);
}

TEST_F(DisplaysTest, DotMatrixWriteModes)
{
    CHotLCD lcd;
    lcd.SetDot(1, 7);
    lcd.SetDot(2, 3);
    lcd.m_writeMode = 1;
    lcd.PrintText(0, 0, u"-");
    EXPECT_TRUE(lcd.GetDots(0, 1) & 0x80);  // the picture's dots stay
    EXPECT_TRUE(lcd.GetDots(0, 2) & 0x08);
    EXPECT_TRUE(lcd.GetDots(0, 1) & 0x08);  // the dash is there too
    lcd.m_writeMode = 2;
    lcd.PrintText(0, 0, u"-");
    EXPECT_EQ(lcd.GetDots(0, 1), 0x08);
}

TEST_F(DisplaysTest, DotMatrixWritesNothingOutsideItsBuffer)
{
    CHotLCD lcd;
    lcd.SetDot(200, 10);
    lcd.SetDot(-1, 10);
    lcd.SetDot(5, 64);
    for (int p = 0; p < CHotLCD::kPages; ++p) EXPECT_EQ(Row(lcd, p), std::vector<BYTE>(128, 0));
    // columns below 0 and past 127 and lines outside the pages are skipped
    lcd.PrintText(-3, 0, u"0");
    const auto font = LcdDefaultFont();
    EXPECT_EQ(lcd.GetDots(0, 0), font[4 + 16 * 5 + 3]);
    EXPECT_EQ(lcd.GetDots(0, 1), font[4 + 16 * 5 + 4]);
    EXPECT_EQ(lcd.GetDots(0, 2), 0);
    lcd.ClearDots();
    lcd.PrintText(0, -1, u"00");
    lcd.PrintText(0, 8, u"00");
    lcd.PrintText(125, 7, u"00");
    for (int p = 0; p < 7; ++p) EXPECT_EQ(Row(lcd, p), std::vector<BYTE>(128, 0));
    EXPECT_NE(lcd.GetDots(7, 127), 0);
    // a code outside the font prints blank columns
    lcd.ClearDots();
    lcd.PrintText(0, 0, u"\u00FF|");
    EXPECT_EQ(Row(lcd, 0), std::vector<BYTE>(128, 0));
    // a table too short for its glyphs is read only as far as it goes
    const BYTE tiny[] = {5, 8, 5, 32, 0, 0x7F, 0x7F, 0x7F, 0};
    lcd.SetFont(tiny);
    lcd.PrintText(0, 0, u" !");
    EXPECT_EQ(lcd.GetDots(0, 1), 0x7F);
    EXPECT_EQ(lcd.GetDots(0, 6), 0);
}

TEST_F(DisplaysTest, DotMatrixScrollsEmpty)
{
    CHotLCD lcd;
    for (int x = 0; x < 128; ++x)
        for (int y = 0; y < 64; y += 3) lcd.SetDot(x, y);
    lcd.ScrollLeft();
    EXPECT_EQ(lcd.GetDots(0, 127), 0);
    EXPECT_EQ(lcd.GetDots(0, 126), lcd.GetDots(0, 0));
    for (int i = 1; i < 128; ++i) lcd.ScrollLeft();
    for (int p = 0; p < CHotLCD::kPages; ++p) EXPECT_EQ(Row(lcd, p), std::vector<BYTE>(128, 0));
}

TEST_F(DisplaysTest, DotMatrixShowsKiloHertzAndLeavesKBlank)
{
    CHotLCD lcd;
    lcd.ShowText(u"JHLK");
    // k: a full stem and an arm; z: a diagonal between two bars
    EXPECT_EQ(lcd.GetDots(0, 1), 0x7F);
    EXPECT_NE(lcd.GetDots(0, 3), 0);
    EXPECT_EQ(lcd.GetDots(0, 11) & 0x44, 0x44);  // z's top and bottom bars
    for (int c = 15; c < 20; ++c) EXPECT_EQ(lcd.GetDots(0, c), 0);
    // every glyph leaves its first column blank, so that characters are spaced
    const auto font = LcdDefaultFont();
    ASSERT_EQ(font.size(), 4u + 45 * 5);
    for (int g = 0; g < 45; ++g) EXPECT_EQ(font[4 + g * 5], 0) << g;
}

TEST_F(DisplaysTest, DotMatrixInGrayIsWhiteOnGreyOnABlackGrid)
{
    GetSkinManager()->ApplySkin(u"GRAY");
    CHotLCD lcd;
    lcd.m_lcd.columns = 16;
    lcd.m_lcd.rows = 8;
    lcd.BuildStrip();
    lcd.SetOrigin(2, 2);
    lcd.SetDot(0, 0);
    Canvas c(80, 40, RGB(0x10, 0x20, 0x30));
    lcd.Paint(c.DC(), FALSE);
    const int d = lcd.m_lcd.dotSize;
    EXPECT_EQ(c.At(2 + 1, 2 + 1), RGB(255, 255, 255));          // lit
    EXPECT_EQ(c.At(2 + d + 1, 2 + 1), RGB(0x49, 0x49, 0x49));    // unlit beside it
    EXPECT_EQ(c.At(2, 2 + 1), RGB(0, 0, 0));                    // grid line on the left
    EXPECT_EQ(c.At(2 + 1, 2 + d), RGB(0, 0, 0));                // and on top of the next cell
    EXPECT_EQ(c.At(lcd.m_rect.right - 1, 2 + 4), RGB(0, 0, 0)); // closing line on the right
    EXPECT_EQ(c.At(lcd.m_rect.right, 2 + 4), RGB(0x10, 0x20, 0x30));
}

TEST_F(DisplaysTest, DotMatrixChangedInCodePaintsInsideItsBuffer)
{
    CHotLCD lcd;
    lcd.m_lcd.columns = 400;
    lcd.m_lcd.rows = 200;
    lcd.SetOrigin(0, 0);
    Canvas c(500, 300);
    lcd.Paint(c.DC(), FALSE);  // only the 128 x 64 dots there are
    EXPECT_EQ(c.At(128 * 3 + 5, 10), RGB(255, 255, 255));
    EXPECT_EQ(c.At(10, 64 * 3 + 5), RGB(255, 255, 255));
    EXPECT_NE(c.At(128 * 3 - 2, 64 * 3 - 2), RGB(255, 255, 255));
}

// -- value control ---------------------------------------------------------------------------------

TEST_F(DisplaysTest, ValueFormats)
{
    struct Case
    {
        double value;
        DWORD decimals;
        const char16_t* text;
    };
    const Case cases[] = {{12.346, 2, u"12.35"}, {12.346, 0, u"12"}, {2e10, 3, u"2e+10"}, {1e10, 1, u"10000000000.0"},
                          {-3.5, 1, u"-3.5"},    {0.5, 1000000000, u"0.50000000000000000000"}};
    for (const Case& c : cases) {
        CHotValue v;
        v.m_value.value = c.value;
        v.m_value.decimals = c.decimals;
        EXPECT_EQ(v.FormatValue(), CString(c.text)) << c.value;
    }
}

TEST_F(DisplaysTest, ValueLayoutAndBands)
{
    CHotValue v;
    v.SetOrigin(10, 10);
    EXPECT_EQ(v.m_rect, CRect(10, 10, 160, 110));
    v.SetOrigin(50, 50);  // placed once
    EXPECT_EQ(v.m_rect.left, 10);
    Record(v);
    EXPECT_FALSE(v.IsLayoutNeeded());
    EXPECT_GT(v.m_value.titleHeight, 10);
    EXPECT_EQ(v.m_value.valueFontHeight, 100 - v.m_value.titleHeight);
    auto lines = m_log.Find("GdipDrawLine");
    ASSERT_EQ(lines.size(), 9u);  // the title's line and the eight of the edge
    EXPECT_DOUBLE_EQ(lines[0].reals[1], 10 + v.m_value.titleHeight - 1);

    // no title: no band and no line, the number's area starts at the top
    v.m_value.title = u"";
    v.OnLoaded();
    Record(v);
    EXPECT_EQ(v.m_value.titleHeight, 0);
    EXPECT_EQ(m_log.Count("GdipDrawLine"), 8u);
    auto fills = m_log.Find("GdipFillRectangle");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].reals, (std::vector<double>{10, 10, 148, 98}));

    // a title band that leaves too little gives the number its least height
    CHotValue low;
    low.m_rect = CRect(0, 0, 100, 30);
    low.OnLoaded();
    Record(low);
    EXPECT_GE(low.m_value.titleHeight, 20);
    EXPECT_EQ(low.m_value.valueFontHeight, 10);
    low.m_value.autoSize = 0;
    low.OnLoaded();
    Record(low);
    EXPECT_EQ(low.m_value.valueFontHeight, -20);
    EXPECT_TRUE(low.Reset());
    EXPECT_TRUE(low.Reset());
}

// -- sliding scale ---------------------------------------------------------------------------------

TEST_F(DisplaysTest, SlidingScaleSlidesTheNumbersUnderTheCentreLine)
{
    CHotSlidingScale s;
    s.SetOrigin(50, 20);  // 200 x 50
    // wide enough for a number at every major tick
    s.m_rect = CRect(50, 20, 50 + 600, 70);
    Record(s);
    std::vector<std::pair<std::u16string, double>> seen;
    for (auto& [text, x, y] : Strings()) seen.emplace_back(text, x - 50);
    ASSERT_EQ(seen.size(), 11u);
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(seen[i].first, CString::Formatted(u"%d", -50 + 10 * i).str());
        EXPECT_DOUBLE_EQ(seen[i].second, 60.0 * i);
    }
    EXPECT_EQ(s.m_lastDrawn, 0.0);

    // the default 200 pixels: "-10" in its 18-pixel font is wider than the 20 pixels between two
    // ticks, so every second tick is numbered, by value, and no two numbers touch
    s.SetOrigin(50, 20);
    Record(s);
    seen.clear();
    for (auto& [text, x, y] : Strings()) seen.emplace_back(text, x - 50);
    ASSERT_EQ(seen.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].first, CString::Formatted(u"%d", -40 + 20 * i).str());
        EXPECT_DOUBLE_EQ(seen[i].second, 20.0 + 40.0 * i);
    }

    s.m_value = 37.5;
    Record(s);
    std::map<std::u16string, double> at;
    for (auto& [text, x, y] : Strings()) at[text] = x - 50;
    EXPECT_DOUBLE_EQ(at.at(u"40"), 100 + 5);
    EXPECT_DOUBLE_EQ(at.at(u"20"), 100 - 35);
    EXPECT_EQ(at.count(u"30"), 0u);
    EXPECT_EQ(s.m_lastDrawn, 37.5);
    EXPECT_EQ(m_log.Count("DrawEdge"), 1u);
}

TEST_F(DisplaysTest, VerticalSlidingScaleCountsUpwardsInShortestForm)
{
    CHotSlidingScale s;
    s.m_rect = CRect(0, 0, 60, 200);
    s.m_scale.horizontal = 0;
    s.m_scale.span = 10;
    s.m_scale.majorDivisions = 4;
    s.m_value = 1.25;
    Record(s);
    auto strings = Strings();
    ASSERT_EQ(strings.size(), 5u);
    // the first number is rounded up and lies low; each next one higher
    EXPECT_EQ(std::get<0>(strings[0]), u"-2.5");
    EXPECT_EQ(std::get<0>(strings[1]), u"0");
    EXPECT_EQ(std::get<0>(strings[2]), u"2.5");
    for (size_t i = 1; i < strings.size(); ++i) EXPECT_NEAR(std::get<2>(strings[i - 1]) - std::get<2>(strings[i]), 50, 1e-9);
    // 1.25 sits under the centre line: 2.5 lies 1.25 units (25 pixels) above it
    EXPECT_NEAR(std::get<2>(strings[2]), 100 - 25, 1e-9);
}

TEST_F(DisplaysTest, SlidingScaleWithoutSpanOrDivisionsOrWithTooManyTicksDrawsNoScale)
{
    struct Case
    {
        double span;
        DWORD divisions, minor, tickLength;
    };
    // the last three would have drawn for ever, or for minutes, or past the face
    for (Case c : {Case{0.0, 10, 4, 20}, {-5.0, 10, 4, 20}, {100.0, 0, 4, 20}, {100.0, 0xFFFFFFFF, 4, 20},
                   {100.0, 10, 0xFFFFFFFF, 20}, {100.0, 10, 4, 0x7FFFFFFF}}) {
        SCOPED_TRACE(testing::Message() << c.span << " " << c.divisions << " " << c.minor << " " << c.tickLength);
        CHotSlidingScale s;
        s.SetOrigin(0, 0);
        s.m_scale.span = c.span;
        s.m_scale.majorDivisions = c.divisions;
        s.m_scale.minorTicks = c.minor;
        s.m_scale.majorTickLength = c.tickLength;
        Record(s);
        EXPECT_EQ(m_log.Count("GdipDrawString"), 0u);
        EXPECT_EQ(m_log.Count("GdipDrawLine"), 1u);  // the cursor
    }
}

// -- progress bar and slider -----------------------------------------------------------------------

TEST_F(DisplaysTest, ProgressPositionIsHeldToTheRange)
{
    CHotProgress p;
    p.m_progress.minimum = 10;
    EXPECT_TRUE(p.SetPos(-5));
    EXPECT_EQ(p.GetPos(), 10);
    EXPECT_FALSE(p.SetPos(10));
    EXPECT_TRUE(p.SetPos(500));
    EXPECT_EQ(p.GetPos(), 100);
    EXPECT_FALSE(p.SetPos(100));
    EXPECT_TRUE(p.Reset());
    EXPECT_EQ(p.GetPos(), 10);
}

TEST_F(DisplaysTest, ProgressBarOfFivePixelsOrLessIsNotDrawnButItsWellIs)
{
    CHotProgress p;
    p.SetOrigin(0, 0);  // 200 x 50: the well is 184 long, 182 for the bar: 3.64 and 5.46 pixels
    struct Case
    {
        int position;
        bool bar;
    };
    for (const Case& c : {Case{2, false}, Case{3, true}, Case{100, true}}) {
        p.SetPos(c.position);
        Record(p);
        // fills: trough, then the bar; outlines: trough and well
        EXPECT_EQ(m_log.Count("GdipFillPath"), c.bar ? 2u : 1u) << c.position;
        EXPECT_EQ(m_log.Count("GdipDrawPath"), 2u);
    }
    EXPECT_FLOAT_EQ(p.GetBar().w, 182.0f);
    // the length counts from 0, not from the minimum
    p.m_progress.minimum = 50;
    p.SetPos(75);
    Record(p);
    EXPECT_FLOAT_EQ(p.GetBar().w, 182.0f / 50 * 75);
    // no range: no bar, nothing divided
    p.m_progress.maximum = 50;
    Record(p);
    EXPECT_EQ(m_log.Count("GdipFillPath"), 1u);
    // ends further apart than an int holds: the top end is half the way from 0
    p.m_progress.minimum = std::numeric_limits<LONG>::min() + 1;
    p.m_progress.maximum = std::numeric_limits<LONG>::max();
    p.SetPos(std::numeric_limits<LONG>::max());
    Record(p);
    EXPECT_NEAR(p.GetBar().w, 182.0f / 2, 0.01f);
}

TEST_F(DisplaysTest, ProgressLabelsGiveMajorTicksWithMinorsBetween)
{
    CHotProgress p;
    p.SetOrigin(10, 10);
    p.m_progress.labels = u"0;50;100";
    Record(p);
    const auto& s = p.GetScale();
    ASSERT_EQ(p.GetMajorTicks().size(), 3u);
    EXPECT_FLOAT_EQ(p.GetMajorTicks()[0], s.x);
    EXPECT_FLOAT_EQ(p.GetMajorTicks()[1], s.x + s.w / 2);
    EXPECT_FLOAT_EQ(p.GetMajorTicks()[2], s.x + s.w);
    EXPECT_EQ(m_log.Count("GdipDrawLine"), 3u + 2 * 4);
    EXPECT_FLOAT_EQ(s.y, p.GetTrough().Bottom() + 2);
    EXPECT_GT(p.GetTrough().x, 10 + p.m_margin - 0.01f);
    // minor ticks beyond what the scale can show are left out, the labels' ticks stay
    p.m_progress.minorTicks = 0x7FFFFFFF;
    Record(p);
    EXPECT_EQ(m_log.Count("GdipDrawLine"), 3u);
    p.m_progress.minorTicks = 4;
    // a single label sits at the minimum end
    p.m_progress.labels = u"0";
    Record(p);
    ASSERT_EQ(p.GetMajorTicks().size(), 1u);
    EXPECT_FLOAT_EQ(p.GetMajorTicks()[0], p.GetScale().x);

    // vertical: the first label at the bottom
    CHotProgress v;
    v.m_rect = CRect(0, 0, 60, 200);
    v.m_progress.horizontal = 0;
    v.m_progress.labels = u"lo;hi";
    Record(v);
    EXPECT_FLOAT_EQ(v.GetMajorTicks()[0], v.GetScale().Bottom());
    EXPECT_FLOAT_EQ(v.GetMajorTicks()[1], v.GetScale().y);
    EXPECT_FLOAT_EQ(v.GetScale().x, v.GetTrough().Right());
}

TEST_F(DisplaysTest, ProgressBlendOfPresetColours)
{
    Canvas plain(220, 60), blended(220, 60);
    CHotProgress p;
    p.SetOrigin(10, 5);
    p.SetPos(100);
    DrawOn(plain, p);
    const float positions[] = {0.0f, 1.0f};
    const DWORD colours[] = {0xFFFF0000, 0xFFFF0000};
    p.SetBlend(2, positions, colours);
    DrawOn(blended, p);
    const COLORREF mid = blended.At(110, 30);
    EXPECT_GT(GetRValue(mid), 200);
    EXPECT_LT(GetGValue(mid), 60);
    EXPECT_NE(plain.At(110, 30), mid);
    // a blend without colours keeps the plain black-to-white gradient and draws on
    p.SetBlend(2, positions, nullptr);
    Canvas grey(220, 60);
    DrawOn(grey, p);
    const COLORREF g = grey.At(110, 30);
    EXPECT_NEAR(GetRValue(g), GetGValue(g), 4);
}

TEST_F(DisplaysTest, SliderThumbFollowsTheSliderPosition)
{
    CHotSlider s;
    EXPECT_EQ(s.m_flags, 0x40005u);
    EXPECT_EQ(s.GetThumbColours(), (std::array<DWORD, 4>{0xC85B7ACA, 0xE65B7ACA, 0xFF5B7ACA, 0x645B7ACA}));
    s.SetOrigin(0, 0);
    s.SetPos(50);
    Record(s);
    const auto& sc = s.GetScale();
    EXPECT_FLOAT_EQ(s.GetThumb().x, sc.x - 6 + sc.w / 2);
    EXPECT_FLOAT_EQ(s.GetThumb().w, 12);
    EXPECT_TRUE(s.SetPos(-3));
    EXPECT_EQ(s.GetPos(), 0);
    EXPECT_FALSE(s.SetPos(0));
    // ends further apart than an int holds: 0 lies in the middle
    s.m_slider.minimum = std::numeric_limits<LONG>::min() + 1;
    s.m_slider.maximum = std::numeric_limits<LONG>::max();
    s.SetPos(0);
    Record(s);
    EXPECT_FLOAT_EQ(s.GetThumb().x, sc.x - 6 + sc.w / 2);
}

// -- pictures, group boxes, frames -----------------------------------------------------------------

TEST_F(DisplaysTest, MissingPictureResourcePaintsGrey)
{
    CHotBitmap b;
    b.m_bitmap.bitmapId = 5999;
    b.m_rect = CRect(4, 4, 20, 20);
    Canvas c(30, 30);
    DrawOn(c, b);
    EXPECT_EQ(c.At(10, 10), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(c.At(25, 25), RGB(255, 255, 255));
}

TEST_F(DisplaysTest, PicturesLeaveTheirTopLeftColourOut)
{
    CHotBitmap b;
    b.SetOrigin(0, 0);  // the default picture 5500 at its own size
    ASSERT_EQ(b.m_rect, CRect(0, 0, 24, 24));
    Canvas c(48, 48, RGB(0, 0, 255));
    b.m_rect = CRect(0, 0, 48, 48);  // stretched
    DrawOn(c, b);
    EXPECT_EQ(c.Count([](COLORREF x) { return x == RGB(255, 0, 255); }), 0);
    EXPECT_EQ(c.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(c.At(24, 20), RGB(0xF8, 0xD8, 0x38));  // the lamp's yellow
}

TEST_F(DisplaysTest, EmbeddedPictureWithAndWithoutItsColourKey)
{
    // 2 x 2, 24 bits: magenta, green / green, green (rows bottom up)
    const std::vector<BYTE> bmp = {
        0x42, 0x4D, 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
        0,    0,    0,    0, 0x10, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0,    0xFF, 0, 0,    0xFF, 0, 0, 0,       // bottom row: green green
        0xFF, 0,    0xFF, 0, 0xFF, 0, 0, 0,       // top row: magenta green
    };
    CHotBitmap b;
    ASSERT_TRUE(b.SetImageBytes(bmp));
    b.m_bitmap.bitmapId = 0;
    b.SetOrigin(0, 0);
    EXPECT_EQ(b.m_rect, CRect(0, 0, 2, 2));
    b.m_rect = CRect(0, 0, 20, 20);
    Canvas keyed(20, 20, RGB(0, 0, 255));
    DrawOn(keyed, b);
    EXPECT_EQ(keyed.At(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(keyed.At(17, 17), RGB(0, 255, 0));
    b.m_bitmap.transparent = 0;
    Canvas opaque(20, 20, RGB(0, 0, 255));
    DrawOn(opaque, b);
    EXPECT_EQ(opaque.At(2, 2), RGB(255, 0, 255));
    EXPECT_FALSE(b.SetImageBytes({1, 2, 3}));
}

// A one-colour PNG of the size, as a layout embeds it.
std::vector<BYTE> PngOf(int width, int height)
{
    GBitmap picture(width, height);
    {
        GGraphics g(&picture);
        GSolidBrush green{GColor(0xFF00C000)};
        g.FillRectangle(&green, 0, 0, width, height);
    }
    CLSID png{};
    EXPECT_TRUE(GetEncoderClsid(Gdiplus::ImageFormatPNG, &png));
    std::vector<BYTE> bytes;
    EXPECT_EQ(Gdiplus::GdipSaveImageToBuffer(picture.Native(), &png, nullptr, &bytes), Gdiplus::Ok);
    return bytes;
}

TEST_F(DisplaysTest, ALayoutsPicturesHaveAPixelBoundAndAreScaledOnceForTheirSize)
{
    // 8192 x 1000 pixels: two fit the bound of 16 Mi pixels, a third does not
    const std::vector<BYTE> wide = PngOf(8192, 1000);
    {
        const LayoutPictureBudget layout;
        CHotBitmap first, second, third;
        EXPECT_TRUE(first.SetImageBytes(wide));
        EXPECT_TRUE(second.SetImageBytes(wide));
        EXPECT_FALSE(third.SetImageBytes(wide));
        EXPECT_EQ(third.GetImage(), nullptr);
        EXPECT_EQ(third.m_bitmap.image, wide);  // kept for storing
    }
    // the next layout starts afresh
    CHotBitmap b;
    EXPECT_TRUE(b.SetImageBytes(wide));
    // a bitmap whose header claims 8192 x 2049 pixels is refused before anything is decoded
    std::vector<BYTE> claim = {0x42, 0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 0, 0x20, 0, 0, 0x01, 0x08, 0, 0, 1, 0, 24, 0};
    claim.resize(54, 0);
    UINT cw = 0, ch = 0;
    ASSERT_EQ(Gdiplus::GdipGetImageSizeFromBuffer(claim.data(), claim.size(), &cw, &ch), Gdiplus::Ok);
    EXPECT_EQ(cw, 8192u);
    EXPECT_EQ(ch, 2049u);
    CHotBitmap big;
    EXPECT_FALSE(big.SetImageBytes(claim));

    // shown smaller than it is: scaled once, then drawn from the scaled picture at its size
    b.m_rect = CRect(10, 10, 210, 60);
    for (int paint = 0; paint < 2; ++paint) {
        Record(b);
        auto draws = m_log.Find("GdipDrawImage");
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws.back().reals, (std::vector<double>{10, 10, 200, 50, 0, 0, 200, 50})) << paint;
    }
    b.m_rect = CRect(10, 10, 110, 60);  // a new size scales anew
    Record(b);
    EXPECT_EQ(m_log.Find("GdipDrawImage").back().reals, (std::vector<double>{10, 10, 100, 50, 0, 0, 100, 50}));
}

TEST_F(DisplaysTest, APictureScaledDownLeavesItsTopLeftColourOut)
{
    // 40 x 40: magenta in the top left quarter, green elsewhere
    GBitmap picture(40, 40);
    {
        GGraphics g(&picture);
        GSolidBrush green{GColor(0xFF00FF00)}, magenta{GColor(0xFFFF00FF)};
        g.FillRectangle(&green, 0, 0, 40, 40);
        g.FillRectangle(&magenta, 0, 0, 20, 20);
    }
    CLSID png{};
    ASSERT_TRUE(GetEncoderClsid(Gdiplus::ImageFormatPNG, &png));
    std::vector<BYTE> bytes;
    ASSERT_EQ(Gdiplus::GdipSaveImageToBuffer(picture.Native(), &png, nullptr, &bytes), Gdiplus::Ok);
    CHotBitmap b;
    ASSERT_TRUE(b.SetImageBytes(bytes));
    b.m_bitmap.transparent = 1;
    b.m_rect = CRect(0, 0, 20, 20);
    for (BYTE transparent : {1, 1, 0}) {
        b.m_bitmap.transparent = transparent;
        Canvas c(20, 20, RGB(0, 0, 255));
        DrawOn(c, b);
        EXPECT_EQ(c.At(3, 3), transparent ? RGB(0, 0, 255) : RGB(255, 0, 255));
        EXPECT_EQ(c.At(16, 16), RGB(0, 255, 0));
    }
}

TEST_F(DisplaysTest, GroupBoxLeavesAGapForItsTitle)
{
    CHotGroupBox box;
    box.m_rect = CRect(10, 20, 210, 120);
    for (const char16_t* title : {u"", u"Channel A"}) {
        box.m_group.title = title;
        Record(box);
        auto lines = m_log.Find("GdipDrawLine");
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0].reals, (std::vector<double>{10, lines[0].reals[1], 15, lines[0].reals[1]}));
        const double gapEnd = lines[1].reals[0];
        if (!*title) {
            EXPECT_NEAR(gapEnd - 15, 10, 0.5);  // about 10 units with an empty title
            EXPECT_EQ(m_log.Count("GdipDrawString"), 0u);
        } else {
            EXPECT_GT(gapEnd - 15, 30);
            EXPECT_EQ(m_log.Count("GdipDrawString"), 1u);
        }
        EXPECT_EQ(lines[4].reals, (std::vector<double>{10, 120, 10, lines[0].reals[1]}));
    }
}

TEST_F(DisplaysTest, FrameStyleFiveDrawsNothingButKeepsItsInnerRectangle)
{
    CHotFrame f;
    f.m_rect = CRect(0, 0, 100, 60);
    f.m_frame.style = 5;
    f.m_frame.borderWidth = 4;
    Record(f);
    EXPECT_TRUE(m_log.Records().empty());
    RECT in;
    f.GetInnerRect(&in);
    EXPECT_EQ(CRect(in), CRect(5, 5, 95, 55));
}

}  // namespace

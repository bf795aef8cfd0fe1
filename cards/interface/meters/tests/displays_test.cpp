// The meters' displays on their own: the digit display's texts, the gauge's needle on pixels and
// the gauge's stored fields.
#include "cards/interface/meters/meterdisplays.h"
#include "cards/interface/meters/metrahitvi.h"
#include "framework/gdiplusplus.h"
#include "instruments/tests/canvas.h"
#include "instruments/viskinmanager.h"
#include "platform/mfc/file.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

struct TextCase {
    const char* what;
    meters::DisplayTexts texts;
    const char16_t *value, *unit, *range;
};

TEST(MeterTexts, EachModeFormatsValueUnitAndRange)
{
    const TextCase cases[] = {
        {"mV range", meters::VoltTexts(0.0501, 0), u"  50", u"mV", u" 100 mV"},
        {"2 V range", meters::VoltTexts(1.497, 4), u" 1.50", u"V", u"   2 V"},
        {"10 V range", meters::VoltTexts(-7.25, 6), u" -7.2", u"V", u"  10 V"},
        {"50 V range", meters::VoltTexts(23.4, 8), u"  23", u"V", u"  50 V"},
        // 0.1 V over 10 ohm: 10 mA full scale, two digits before the point
        {"ammeter 10 mA", meters::ScaledTexts(0.0501 / 10, 0.1 / 10, u"A"), u"  5.0", u"mA", u"10 mA"},
        {"ammeter 500 mA", meters::ScaledTexts(1.996 / 10, 5.0 / 10, u"A"), u" 200", u"mA", u"500 mA"},
        {"ammeter 5 A", meters::ScaledTexts(1.2345, 50.0 / 10, u"A"), u" 1.23", u" A", u"5 A"},
        {"power 25 VA", meters::ScaledTexts(2.0 * 1.0 / 10, 50.0 * 5.0 / 10, u"VA"), u"  0.2", u" VA", u"25 VA"},
        {"dB of 0 V", meters::DecibelTexts(0, 8), u"  0L", u"dB", u"  50 V"},
        {"dB overload", meters::DecibelTexts(4.0, 4), u"  0L", u"dB", u"   2 V"},
        {"dB 6 dB", meters::DecibelTexts(1.55, 4), u" 6.0", u"dB", u"   2 V"},
        {"dB 50 V range", meters::DecibelTexts(7.75, 8), u"  20", u"dB", u"  50 V"},
        {"dB mV range", meters::DecibelTexts(0.0775, 0), u"-20.0", u"dB", u" 100 mV"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.texts.value, CString(c.value));
        EXPECT_EQ(c.texts.unit, CString(c.unit));
        EXPECT_EQ(c.texts.range, CString(c.range));
    }
}

class GaugePixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        CreateSkinManager();
        // the meters' own gauge, as custom element 500 makes it
        g.m_rect = CRect(0, 0, 200, 120);
        g.m_radius = 91;
        g.m_start = meters::Radians(130);
        g.m_end = meters::Radians(230);
        g.m_halfWidth = 4;
        g.SetScale(0);  // 100 at full scale, values in millivolts
    }
    void TearDown() override { FreeSkinManager(); }
    bool Dark(Canvas& c, int x, int y) { return c.At(x, y) == RGB(0, 0, 0); }
    void Draw(Canvas& c, double v) { g.DrawValue(c.DC(), v); }

    CHotGauge g;
};

TEST_F(GaugePixels, NeedlePointsUpAtMidScaleAndStaysAtBothEnds)
{
    POINT p[3];
    g.GetNeedle(0.05, p);
    // f = 91 - 2 * 4 = 83, tip 83 * 120 / 100 = 99, half-width 83 * 4 / 100 = 3
    EXPECT_EQ(p[0].x, 100);
    EXPECT_EQ(p[0].y, 120 - 99);
    EXPECT_EQ(p[1].x, 97);
    EXPECT_EQ(p[2].x, 102);

    Canvas mid(200, 120);
    Draw(mid, 0.05);
    EXPECT_TRUE(Dark(mid, 100, 60));
    EXPECT_FALSE(Dark(mid, 80, 60));

    // 130 degrees clockwise from straight down is up and to the left
    Canvas low(200, 120), zero(200, 120);
    Draw(low, -0.0);
    Draw(zero, 0.0);
    EXPECT_TRUE(Dark(low, 100 - 46, 120 - 38));
    Canvas high(200, 120), beyond(200, 120), negative(200, 120);
    Draw(high, 0.1);
    Draw(beyond, 1000.0);
    Draw(negative, -1000.0);  // the needle shows the magnitude
    EXPECT_TRUE(Dark(high, 100 + 46, 120 - 38));
    EXPECT_TRUE(high.SamePicture(beyond));
    EXPECT_TRUE(high.SamePicture(negative));
    EXPECT_FALSE(high.SamePicture(mid));
    // the dial is a picture of its own size
    EXPECT_EQ(g.m_rect.Width(), 200);
    EXPECT_EQ(g.m_rect.Height(), 120);
    const std::string folder = std::string(PRAXIUM_TEST_BINARY_DIR) + "/screenshots/cards";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(mid.SavePng(CString::FromUtf8((folder + "/gauge-mid.png").c_str()).GetString()));
}

// The rows where the black (lit) digit pixels of a drawn "8" begin and end.
struct LitRows {
    int first = -1, last = -1;
};
LitRows DrawEight(CHotValueDisplayBase& d, Canvas& c)
{
    d.m_rect = CRect(0, 0, 210, 100);
    d.SetValueText(u"8");
    d.Paint(c.DC(), TRUE);
    LitRows rows;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 210; ++x)
            if (c.At(x, y) == RGB(0, 0, 0)) {
                if (rows.first < 0) rows.first = y;
                rows.last = y;
            }
    return rows;
}

TEST_F(GaugePixels, TheMultimetersDigitsSitFivePixelsInsideThePanelAtTopAndBottom)
{
    CHotValueDisplayBase plain;
    CHotMetraLcd lcd;
    lcd.m_flags |= kHotNoHandCursor;  // keeps the rectangle it is given, as the layout's does
    plain.m_flags |= kHotNoHandCursor;
    Canvas a(210, 100), b(210, 100);
    const LitRows base = DrawEight(plain, a), inset = DrawEight(lcd, b);
    ASSERT_GE(base.first, 0);
    ASSERT_GE(inset.first, 0);
    // the top segment of the cell at (10, 10) begins 4 rows down (the first whole black row
    // one lower) in the plain display
    EXPECT_EQ(base.first, 15);
    EXPECT_EQ(inset.first, base.first + CHotMetraLcd::kValueInset);
    EXPECT_EQ(inset.last, base.last + CHotMetraLcd::kValueInset);
    // the panel itself fills the whole control
    EXPECT_EQ(b.At(1, 1), a.At(1, 1));
    EXPECT_EQ(b.At(1, 98), a.At(1, 98));
    RECT lower, side;
    lcd.GetLowerTextRect(&lower);
    lcd.GetSideTextRect(&side);
    EXPECT_EQ(lower.top, 65);
    EXPECT_EQ(lower.bottom, 65 + 100 - 10 - 69);
    // six digits fill the width: the mode text goes to the right end of the line below them
    EXPECT_EQ(side.top, lower.top);
    EXPECT_EQ(side.bottom, lower.bottom);
    EXPECT_EQ(side.right, 210 - 10);
    EXPECT_GT(side.top, inset.last);
}

// Where the texts of a display land: the dark pixels of a drawing without digits, by row and
// column.
struct Ink {
    int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
};
Ink TextInk(CHotValueDisplayBase& d, const CRect& r, const char16_t* digits, const char16_t* side, const char16_t* lower,
            const RECT& within, const char* picture = nullptr)
{
    Canvas c(r.right + 10, r.bottom + 10);
    d.m_flags |= kHotNoHandCursor;
    d.m_rect = r;
    d.SetValueText(digits);
    d.m_sideText = side;
    d.m_lowerText = lower;
    {
        GGraphics g(c.DC());
        d.Draw(&g, nullptr);
    }
    if (picture) {
        const std::string folder = std::string(PRAXIUM_TEST_BINARY_DIR) + "/screenshots/cards";
        std::filesystem::create_directories(folder);
        c.SavePng(CString::FromUtf8((folder + "/" + picture + ".png").c_str()).GetString());
    }
    Ink ink;
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (const COLORREF p = c.At(x, y); GetRValue(p) < 0x40 && GetGValue(p) < 0x40 && GetBValue(p) < 0x40) {
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

TEST(DisplayTexts, AWideUnitStaysOnOneLineAndTheMultimetersModeClearsItsDigits)
{
    // the power meter's display: four cells and "mVA" in the column right of them
    CHotValueDisplayBase power;
    const CRect pr(0, 0, 170, 80);
    const Ink mva = TextInk(power, pr, u" 512", u"mVA", u"1 VA", RECT{145, 0, 170, 80}, "display-mva");
    ASSERT_GE(mva.bottom, 0);
    EXPECT_LT(mva.bottom - mva.top, 14) << "one line, not two";
    EXPECT_LE(mva.right, 170 - 10);
    // all three letters: the ink reaches as far left as "mVA" is wide, not only "mV"
    CHotValueDisplayBase mvOnly, mvaOnly;
    const Ink mv = TextInk(mvOnly, pr, u"", u"mV", u"", RECT{120, 0, 170, 80});
    const Ink whole = TextInk(mvaOnly, pr, u"", u"mVA", u"", RECT{120, 0, 170, 80});
    EXPECT_LT(whole.left, mv.left - 3) << "the last letter is not cut";

    // the multimeter's six digits and its mode text: none of the text's ink in the digits' rows
    CHotMetraLcd lcd;
    const CRect lr(0, 0, 210, 100);
    const Ink digitsOnly = TextInk(lcd, lr, u"-0.1234", u"", u"", RECT{0, 0, 210, 100});
    CHotMetraLcd lcd2;
    const Ink mode = TextInk(lcd2, lr, u"", u"V DC", u"V", RECT{0, 0, 210, 100});
    CHotMetraLcd lcd3;
    TextInk(lcd3, lr, u"-0.1234", u"V DC", u"V", RECT{0, 0, 1, 1}, "display-multimeter");
    ASSERT_GE(digitsOnly.bottom, 0);
    ASSERT_GE(mode.bottom, 0);
    EXPECT_GT(mode.top, digitsOnly.bottom) << "the texts lie below the digits";
    EXPECT_LE(mode.right, 210 - 10) << "and inside the panel";
}

TEST(GaugeRecord, FieldsFollowTheBaseRecordInOrder)
{
    CHotGauge g;
    g.m_rect = CRect(1, 2, 3, 4);
    g.m_id = 500;
    g.m_maximum = 50;
    g.m_radius = 91;
    g.m_start = 2.0;
    g.m_end = 4.0;
    g.m_colour = RGB(1, 2, 3);
    CHotspot base;
    base.m_rect = g.m_rect;
    base.m_id = g.m_id;
    base.m_type = g.m_type;
    base.m_flags = g.m_flags;
    auto store = [](CHotspot& h) {
        CMemFile f;
        CArchive ar(&f, CArchive::store);
        h.Serialize(ar);
        ar.Close();
        return f.GetBytes();
    };
    const std::vector<BYTE> all = store(g), head = store(base);
    ASSERT_GT(all.size(), head.size());
    ASSERT_TRUE(std::equal(head.begin(), head.end(), all.begin()));
    const std::vector<BYTE> fields(all.begin() + static_cast<long>(head.size()), all.end());
    const std::vector<BYTE> expected = {
        0, 0, 0, 0, 0, 0, 0, 0,           // minimum 0.0
        0, 0, 0, 0, 0, 0, 0x49, 0x40,     // maximum 50.0
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F,     // factor 1.0
        91, 0, 0, 0,                      // radius
        5, 0, 0, 0,                       // margin %
        0, 0, 0, 0, 0, 0, 0, 0x40,        // start 2.0 rad
        0, 0, 0, 0, 0, 0, 0x10, 0x40,     // end 4.0 rad
        120, 0, 0, 0,                     // needle length %
        5, 0, 0, 0,                       // half-width %
        1, 2, 3, 0,                       // colour
    };
    EXPECT_EQ(fields, expected);

    CHotGauge back;
    CMemFile f(const_cast<BYTE*>(all.data()), static_cast<UINT>(all.size()));
    CArchive ar(&f, CArchive::load);
    back.Serialize(ar);
    EXPECT_EQ(back.m_radius, 91);
    EXPECT_EQ(back.m_end, 4.0);
    EXPECT_EQ(back.m_colour, RGB(1, 2, 3));
}

}  // namespace

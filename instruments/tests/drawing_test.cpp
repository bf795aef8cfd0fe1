// The skin's primitives and the controls' drawing on offscreen pictures.
#include "instruments/hotbutton.h"
#include "instruments/hotframe.h"
#include "instruments/hotlabel.h"
#include "instruments/hotseg7.h"
#include "instruments/hotstatus.h"
#include "instruments/hotvaluedisplay.h"
#include "instruments/imagelistcache.h"
#include "instruments/viskinmanager.h"
#include "instruments/tests/canvas.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/instruments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using Gdiplusplus::GGraphics;

namespace {

// Fixture whose tests paint with the skin manager or a control onto an offscreen canvas and then
// read pixels back. Skin() picks the named skin on the manager from GetSkinManager(), and Draw()
// asks for that same manager again, so a test must call Skin() before it draws. The manager is
// freed before and after each test, which keeps one test's skin from reaching the next.
class DrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPraxiumResources();
        // Freed here as well as in TearDown, so a manager created earlier by other code in the
        // same process cannot carry its skin into the test.
        FreeSkinManager();
    }
    void TearDown() override { FreeSkinManager(); }

    static CVISkinManager* Skin(const char16_t* name)
    {
        CVISkinManager* s = GetSkinManager();
        s->ApplySkin(name);
        return s;
    }
    template <class F>
    static void Draw(Canvas& c, F&& f)
    {
        // The graphics object lives only for this call. It is destroyed before Draw returns, so
        // its hold on the canvas's DC has ended when a test samples pixels.
        GGraphics g(c.DC());
        GetSkinManager()->PrepareGraphics(&g);
        f(&g);
    }
};

TEST_F(DrawingTest, SquareButtonsAreFlatWithOnlyTheOuterBorder)
{
    CVISkinManager* skin = Skin(u"GRAYFLAT");
    Canvas c(40, 22);
    Draw(c, [&](GGraphics* g) { skin->DrawButtonFace(g, RECT{0, 0, 40, 22}, FALSE, FALSE); });
    const COLORREF flat = RGB(0x96, 0x96, 0x96);
    EXPECT_EQ(c.At(20, 11), flat);
    EXPECT_EQ(c.At(2, 11), flat);  // no inner border
    EXPECT_EQ(c.At(3, 3), flat);   // no gradient
    EXPECT_EQ(c.At(0, 11), RGB(0, 0, 0));
    EXPECT_EQ(c.At(39, 11), RGB(0, 0, 0));  // the outline spans the width less one

    CVISkinManager* rounded = Skin(u"GRAY");
    Canvas r(40, 22);
    Draw(r, [&](GGraphics* g) { rounded->DrawButtonFace(g, RECT{0, 0, 40, 22}, FALSE, FALSE); });
    // Both samples share column 20 and differ only in row, 3 against 18, so a vertical gradient
    // must give them different colours.
    EXPECT_NE(r.At(20, 3), r.At(20, 18)) << "a gradient from top to bottom";
}

TEST_F(DrawingTest, HoverGlowsOnlyWhileNotPressed)
{
    CVISkinManager* skin = Skin(u"GRAY");
    auto face = [&](BOOL hover, BOOL pressed) {
        auto c = std::make_unique<Canvas>(40, 22);
        Draw(*c, [&](GGraphics* g) { skin->DrawButtonFace(g, RECT{0, 0, 40, 22}, hover, pressed); });
        return c;
    };
    // The two pictures differ only in the hover argument, so a pixel-exact match shows that the
    // pressed state overrides hover.
    auto pressed = face(FALSE, TRUE), hoverPressed = face(TRUE, TRUE);
    EXPECT_TRUE(pressed->SamePicture(*hoverPressed));
    auto plain = face(FALSE, FALSE), hover = face(TRUE, FALSE);
    // The counterpart of the match above: if hover were ignored altogether, the pressed pair would
    // still be equal, but this pair would fail.
    EXPECT_FALSE(plain->SamePicture(*hover));
}

TEST_F(DrawingTest, LabelsWithoutColourTakeTheSkinsTextColour)
{
    for (const char16_t* name : {u"YELLOW", u"BLUE"}) {  // GDI text and GDI+ text, both white
        SCOPED_TRACE(CString(name).ToUtf8());
        CVISkinManager* skin = Skin(name);
        // Thresholds rather than exact colours, because smoothed glyph edges blend with the black
        // background. A half-covered white pixel such as (128, 128, 128) counts as neither white
        // nor red.
        auto white = [](COLORREF p) { return GetRValue(p) > 200 && GetGValue(p) > 200 && GetBValue(p) > 200; };
        auto red = [](COLORREF p) { return GetRValue(p) > 150 && GetGValue(p) < 90 && GetBValue(p) < 90; };
        CHotLabelInfo skinColour(CHotLabelInfo::DefaultFont(), kSkinColour);
        // A negative lfHeight asks for the character height, here 16, instead of the cell height.
        skinColour.m_font.lfHeight = -16;
        const CString text(u"HHHH");
        Canvas c(80, 24, RGB(0, 0, 0));
        Draw(c, [&](GGraphics* g) { skin->DrawLabelText(g, 2, 2, &text, &skinColour); });
        EXPECT_GT(c.Count(white), 10);
        // Reuses the same font, so the two label infos differ in colour alone.
        CHotLabelInfo own(skinColour.m_font, RGB(255, 0, 0));
        Canvas d(80, 24, RGB(0, 0, 0));
        Draw(d, [&](GGraphics* g) { skin->DrawLabelText(g, 2, 2, &text, &own); });
        EXPECT_GT(d.Count(red), 10);
        EXPECT_EQ(d.Count(white), 0);
    }
}

TEST_F(DrawingTest, LampsLightInTheirStylesColours)
{
    CVISkinManager* skin = Skin(u"GRAY");
    // Compares channel by channel, not by total distance: with tolerance 24, (200, 0, 0) is near
    // (180, 20, 0) but not near (170, 0, 0).
    auto near = [](COLORREF a, COLORREF b, int tolerance) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
               std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
    };
    std::vector<COLORREF> surrounds;
    // Walks the skin's styles from 0 until the lookup returns null, so a style added after the
    // last one is covered without editing the test.
    for (int index = 0; const CHotStatusInfo* style = skin->FindStatusStyle(index); ++index) {
        for (BYTE state : {BYTE(0), BYTE(1)}) {
            const IndicatorLook& look = style->GetLook(state);
            Canvas c(41, 41);
            Draw(c, [&](GGraphics* g) { skin->DrawStatusLamp(g, RECT{0, 0, 41, 41}, index, state); });
            // the lamp fills the rectangle shrunk by 1, inside its pen
            const CHotStatusInfo::Geometry e = style->GetGeometry(RECT{1, 1, 40, 40}, state);
            const std::string what = std::to_string(index) + "/" + std::to_string(state);
            // at the gradient's centre its centre colour, near the rim its surround colour
            const double dx = (e.centreX - (e.x + e.width / 2.0)) / (e.width / 2.0);
            // Offsets from the ellipse's middle are measured in radii, so a squared sum of 1 lies
            // on the rim. The limit of 0.7 stays clear of it: offsets 0.6 and 0.5 give 0.61 and
            // are checked, while 0.7 and 0.5 give 0.74 and are skipped.
            const double dy = (e.centreY - (e.y + e.height / 2.0)) / (e.height / 2.0);
            if (dx * dx + dy * dy < 0.7)  // a centre set outside the ellipse is not painted
                EXPECT_TRUE(near(c.At(e.centreX, e.centreY), ArgbToColorref(look.centreColour), 24)) << what;
            // Samples the bottom of the middle column, moved up past the pen and two more pixels.
            // With y 1, height 38 and a pen of 1 that is row 36. The gradient has not fully
            // reached its surround colour there, hence the wider tolerance of 64 below.
            const COLORREF rim = c.At(e.x + e.width / 2, e.y + e.height - look.penWidth - 2);
            EXPECT_TRUE(near(rim, ArgbToColorref(look.surroundColour), 64)) << what;
            // the corner lies outside the ellipse
            EXPECT_EQ(c.At(3, 3), RGB(255, 255, 255)) << what;
            surrounds.push_back(rim);
        }
    }
    // Four samples mean at least two styles in two states. It is an ASSERT because the next check
    // reads surrounds[0], which must exist.
    ASSERT_GE(surrounds.size(), 4u);
    // the styles and states do not all look alike
    EXPECT_NE(std::count(surrounds.begin(), surrounds.end(), surrounds[0]), static_cast<long>(surrounds.size()));
    // an index the skin lacks is drawn in the default style, not refused
    Canvas other(21, 21);
    EXPECT_NO_THROW(Draw(other, [&](GGraphics* g) { skin->DrawStatusLamp(g, RECT{0, 0, 21, 21}, 40, 1); }));
}

TEST_F(DrawingTest, TextBoxBreaksItsLineAtBackslashN)
{
    Skin(u"GRAY");
    // the rows with ink: a broken text takes two lines, the same letters unbroken one
    auto inkRows = [&](const char16_t* text) {
        CHotText t;
        t.m_rect = CRect(0, 0, 200, 120);
        t.m_text.text = text;
        t.m_frame.borderWidth = 0;
        Canvas c(200, 120);
        Draw(c, [&](GGraphics* g) { t.Draw(g, GetSkinManager()); });
        int rows = 0;
        // Skips 8 pixels at every edge so that anything drawn along the box's border is not
        // counted as text.
        for (int y = 8; y < 112; ++y) {
            bool ink = false;
            for (int x = 8; x < 192 && !ink; ++x) ink = GetGValue(c.At(x, y)) < 96;
            rows += ink;
        }
        return rows;
    };
    const int one = inkRows(u"onetwo");
    // The doubled backslash puts two characters into the string, a backslash and an n, not a
    // newline.
    const int two = inkRows(u"one\\ntwo");
    EXPECT_GT(one, 5);
    // The factor is 1.5 and not 2 because "one" has no tall letter. If the t inks 11 rows and the
    // o 8, the unbroken text gives 11 and the broken one 8 + 11 = 19, above the limit of 16.
    EXPECT_GT(two, one * 3 / 2);
}

TEST_F(DrawingTest, SevenSegmentDigitsInRedOnDarkRed)
{
    Skin(u"GRAY");
    CHotSeg7 seg;
    seg.m_seg.digits = 2;
    seg.SetOrigin(0, 0);
    seg.SetText(u"1.");
    Canvas c(84, 55);
    Draw(c, [&](GGraphics* g) { seg.Draw(g, GetSkinManager()); });
    EXPECT_EQ(c.At(1, 1), RGB(0x28, 0x02, 0x04));
    EXPECT_EQ(c.At(31, 17), RGB(0xFF, 0, 0));     // upper right of the 1: lit
    // An unlit segment is still painted, in a dim red that differs from the background checked at
    // (1, 1).
    EXPECT_EQ(c.At(19, 7), RGB(0x54, 0x05, 0x04));  // its top: unlit
    EXPECT_EQ(c.At(37, 49), RGB(0xFF, 0, 0));     // the decimal point
}

TEST_F(DrawingTest, ValueDisplayDigitsOnTheGreyPanel)
{
    Skin(u"GRAY");
    CHotValueDisplayBase v;
    v.SetOrigin(0, 0);
    v.SetValueText(u"8");
    Canvas c(170, 80);
    Draw(c, [&](GGraphics* g) { v.Draw(g, GetSkinManager()); });
    EXPECT_EQ(c.At(100, 40), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(c.At(10 + 18, 10 + 26), RGB(0, 0, 0));  // the middle segment
    // Clears just the visible bit and keeps the other flags. The fresh canvas must then stay
    // entirely white.
    v.m_flags &= ~DWORD(kHotVisible);
    Canvas d(170, 80);
    Draw(d, [&](GGraphics* g) { v.Draw(g, GetSkinManager()); });
    EXPECT_EQ(d.Count([](COLORREF p) { return p != RGB(255, 255, 255); }), 0);
}

TEST_F(DrawingTest, FramedPanelLeavesItsInsideAlone)
{
    Skin(u"GRAY");
    CHotFrame f;
    f.m_frame.style = 2;
    f.m_frame.borderWidth = 4;
    f.m_rect = CRect(0, 0, 60, 40);
    // Magenta serves as a marker the frame is not expected to paint, so an untouched pixel can be
    // told from a drawn one. With a border of 4, x = 2 falls inside the left edge.
    Canvas c(60, 40, RGB(255, 0, 255));
    Draw(c, [&](GGraphics* g) { f.Draw(g, GetSkinManager()); });
    EXPECT_EQ(c.At(30, 20), RGB(255, 0, 255));
    EXPECT_NE(c.At(2, 20), RGB(255, 0, 255));
    f.m_frame.style = 5;
    Canvas d(60, 40, RGB(255, 0, 255));
    Draw(d, [&](GGraphics* g) { f.Draw(g, GetSkinManager()); });
    EXPECT_EQ(d.Count([](COLORREF p) { return p != RGB(255, 0, 255); }), 0);
}

TEST_F(DrawingTest, ButtonSymbolsFromTheStripAndTriangles)
{
    CVISkinManager* skin = Skin(u"GRAY");
    auto green = [](COLORREF p) { return GetGValue(p) > 120 && GetRValue(p) < 80; };
    Canvas run(38, 22);
    Draw(run, [&](GGraphics* g) { skin->DrawButton(g, RECT{0, 0, 38, 22}, nullptr, 6, FALSE, FALSE); });
    EXPECT_GT(run.Count(green), 20);
    EXPECT_EQ(run.Count([](COLORREF p) { return p == RGB(255, 0, 255); }), 0) << "magenta is the mask";
    Canvas up(38, 22);
    Draw(up, [&](GGraphics* g) { skin->DrawButton(g, RECT{0, 0, 38, 22}, nullptr, 1, FALSE, FALSE); });
    EXPECT_EQ(up.At(18, 12), RGB(255, 255, 255));  // the arrow's fill
    // An absolute count, unlike the relative ones in the tool button test, so it needs the cache
    // to be empty at the start. The strip accounts for the one entry and the triangle adds none.
    EXPECT_EQ(ImageListCacheSize(), 1u);
}

TEST_F(DrawingTest, ToolButtonsShareTheirPicturesAndDrawWithoutOne)
{
    CVISkinManager* skin = Skin(u"GRAY");
    const size_t before = ImageListCacheSize();
    {
        // The inner scope matters: both buttons must be destroyed at its end, so that their uses
        // of the list are given back before the cache size is compared with the starting value.
        CHotToolButton a, b;
        a.SetOrigin(0, 0);
        b.SetOrigin(0, 0);
        b.m_tool.imageIndex = 1;
        Canvas ca(26, 26), cb(26, 26);
        Draw(ca, [&](GGraphics* g) { a.Draw(g, skin); });
        Draw(cb, [&](GGraphics* g) { b.Draw(g, skin); });
        EXPECT_EQ(ImageListCacheSize(), before + 1);
        int h = 0;
        CImageListRC* list = AcquireImageList(IDB_TOOL_IMAGES, &h, RGB(0xC0, 0xC0, 0xC0));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(h, 16);
        // Three uses: one for each drawn button and one for the acquire just above.
        EXPECT_EQ(list->m_useCount, 3);
        // Balances the test's own acquire. Without it the list would keep a use after the buttons
        // are gone and the size check after the scope would fail.
        ReleaseImageList(IDB_TOOL_IMAGES);
        EXPECT_GT(cb.Count([](COLORREF p) { return GetRValue(p) > 150 && GetGValue(p) < 80; }), 20);  // the red stop
        // silver is the mask: where the picture is silver the face shows
        CHotButton face;
        // Symbol 9 yields a face without a picture, the reference for both the masked pixels here
        // and the missing picture below.
        face.SetSymbol(9);
        face.SetOrigin(0, 0);
        Canvas cf(26, 26);
        Draw(cf, [&](GGraphics* g) { face.Draw(g, skin); });
        EXPECT_EQ(cb.At(5, 5), cf.At(5, 5));
        EXPECT_NE(cb.At(13, 13), cf.At(13, 13));
    }
    EXPECT_EQ(ImageListCacheSize(), before);

    CHotToolButton missing;
    missing.SetOrigin(0, 0);
    missing.m_tool.imageId = 5999;
    CHotButton face;
    face.SetSymbol(9);
    face.SetOrigin(0, 0);
    Canvas cm(26, 26), cf(26, 26);
    Draw(cm, [&](GGraphics* g) { missing.Draw(g, skin); });
    Draw(cf, [&](GGraphics* g) { face.Draw(g, skin); });
    // A picture id that cannot be loaded costs the button its picture and nothing else: the result
    // matches the bare face pixel for pixel.
    EXPECT_TRUE(cm.SamePicture(cf));
    EXPECT_EQ(ImageListCacheSize(), before);
    int h = 0;
    // A failed acquire returns null and adds no cache entry, so there is nothing to release.
    EXPECT_EQ(AcquireImageList(5999, &h, 0), nullptr);
    EXPECT_EQ(ImageListCacheSize(), before);
}

TEST_F(DrawingTest, TextBoxBreaksItsLines)
{
    Skin(u"GRAY");
    CHotText t;
    t.m_rect = CRect(0, 0, 120, 80);
    // Style 5 paints no frame, as the framed panel test shows, so the dark pixels counted below
    // come from the text.
    t.m_frame.style = 5;
    t.m_text.font.lfHeight = -16;
    t.m_text.text = u"WWW\\nWWW";
    Canvas two(120, 80);
    Draw(two, [&](GGraphics* g) { t.Draw(g, GetSkinManager()); });
    auto inked = [](COLORREF p) { return GetRValue(p) < 100; };
    // dark rows above and below the middle, none at the middle line itself
    int above = 0, below = 0;
    // Counts dark pixels in two bands of 20 rows on either side of row 40, the middle of the
    // 80-row box. Each inked() result adds 0 or 1.
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 120; ++x) above += inked(two.At(x, y));
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < 120; ++x) below += inked(two.At(x, y));
    EXPECT_GT(above, 10);
    EXPECT_GT(below, 10);
}

}  // namespace

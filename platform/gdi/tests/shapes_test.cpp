// Pens, brushes, shapes and raster operations, checked on the pixels of a memory bitmap.
#include "gdi_fixture.h"

#include <chrono>

namespace {

TEST(Shapes, LinesLeaveOutTheirLastPixel)
{
    MemDC m(16, 4);
    MoveToEx(m.hdc, 0, 1, nullptr);
    LineTo(m.hdc, 10, 1);
    EXPECT_EQ(m.Row(1, kBlack), "##########......");
    // also when drawn right to left: the start is drawn, the end is not
    MoveToEx(m.hdc, 15, 2, nullptr);
    // Going left from 15, the last pixel drawn is x 6, which again makes ten pixels.
    LineTo(m.hdc, 5, 2);
    EXPECT_EQ(m.Row(2, kBlack), "......##########");
    POINT pts[] = {{0, 3}, {4, 3}, {4, 0}};
    Polyline(m.hdc, pts, 3);
    // The corner (4,3) ends the first segment and is left out there, but it starts the second one
    // and is drawn by that. Row 3 therefore has five pixels.
    EXPECT_EQ(m.Row(3, kBlack, 0, 6), "#####.");
    EXPECT_EQ(m.Col(4, kBlack, 0, 4), ".###");  // (4,0) is the last point and stays out
}

// A line reaching far beyond the device draws the pixels of the same line cut short, with its
// dashes in step, and takes no longer than what it covers: the slow walk took seconds per line.
TEST(Shapes, LinesFarBeyondTheDeviceDrawWhatTheyCover)
{
    struct Case
    {
        const char* what;
        int style;
        // The near line has to run through the same pixels as the far one. For example, (1024,128)
        // has the same slope of 1/8 as the far end. The dashed starts are both multiples of 24,
        // the length of one dash and gap, so the patterns agree on the device.
        POINT farFrom, farTo, nearFrom, nearTo;
    };
    // This is 134217728, so even the distance from -big to big fits in an int. The last case goes
    // further: its ends are 4000000000 apart, which is more than a 32-bit int can hold.
    const int big = 1 << 27;
    const Case cases[] = {
        {"shallow, ending far away", PS_SOLID, {0, 0}, {big, big / 8}, {0, 0}, {1024, 128}},
        {"steep, starting far away", PS_SOLID, {3 - big / 8, -big}, {8, 40}, {3 - 128, -1024}, {8, 40}},
        {"across the device both ways", PS_SOLID, {-big, -big + 5}, {big, big + 5}, {-100, -95}, {100, 105}},
        {"dashed, starting far away", PS_DASH, {-24 * (1 << 20), 5}, {60, 5}, {-24 * 4, 5}, {60, 5}},
        {"ends beyond what an int's difference holds", PS_SOLID, {-2000000000, 7}, {2000000000, 7}, {-10, 7}, {70, 7}},
    };
    auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemDC far(64, 48), near(64, 48);
        for (MemDC* m : {&far, &near}) {
            HPEN pen = CreatePen(c.style, 1, kBlack);
            HGDIOBJ old = SelectObject(m->hdc, pen);
            // Opaque mode paints the gaps of the dashed line blue, so the gaps are compared
            // between the two bitmaps too, not just the dashes.
            SetBkMode(m->hdc, OPAQUE);
            SetBkColor(m->hdc, RGB(0, 0, 255));
            bool isFar = m == &far;
            POINT a = isFar ? c.farFrom : c.nearFrom, b = isFar ? c.farTo : c.nearTo;
            MoveToEx(m->hdc, a.x, a.y, nullptr);
            LineTo(m->hdc, b.x, b.y);
            SelectObject(m->hdc, old);
            DeleteObject(pen);
        }
        // Two empty bitmaps would also be equal, so the near line must first prove that it was
        // drawn.
        EXPECT_GT(near.Count(kBlack), 20);
        int differ = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) differ += far.At(x, y) != near.At(x, y);
        EXPECT_EQ(differ, 0);
    }
    // a polygon spanning far more than the device fills it, its outline all outside
    MemDC m(64, 48);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ ob = SelectObject(m.hdc, red);
    // At y 0 the triangle reaches from -big/2 to big/2, so all 64 by 48 pixels lie well inside it
    // and none of its edges touches the device.
    POINT tri[] = {{-big, -big}, {big, -big}, {0, big}};
    for (int i = 0; i < 8; ++i) Polygon(m.hdc, tri, 3);
    EXPECT_EQ(m.Count(RGB(255, 0, 0)), 64 * 48);
    SelectObject(m.hdc, ob);
    DeleteObject(red);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The clock has run since before the first line, so the limit covers all the lines, the pixel
    // comparisons and the eight polygons together.
    EXPECT_LT(seconds, 5.0) << "walking the whole lines takes minutes";
}

TEST(Shapes, XorOutlineDrawnWithLineToTouchesEveryCornerOnce)
{
    MemDC m(10, 10);
    // With the black pen this mode inverts what is there: white turns black, and a second touch
    // turns it white again. A corner drawn by two sides would therefore vanish from the count.
    SetROP2(m.hdc, R2_NOTXORPEN);
    MoveToEx(m.hdc, 1, 1, nullptr);
    LineTo(m.hdc, 8, 1);
    LineTo(m.hdc, 8, 8);
    LineTo(m.hdc, 1, 8);
    LineTo(m.hdc, 1, 1);
    EXPECT_EQ(m.Count(kBlack), 28);  // 4 sides of 7 pixels, no corner twice, none left out
    for (POINT p : {POINT{1, 1}, POINT{8, 1}, POINT{8, 8}, POINT{1, 8}}) EXPECT_EQ(m.At(p.x, p.y), kBlack);
    POINT poly[] = {{1, 1}, {8, 1}, {8, 8}, {1, 8}};
    // The null brush makes Polygon draw its outline alone. Polygon closes the figure itself, so
    // four points match the four LineTo calls above.
    HGDIOBJ ob = SelectObject(m.hdc, GetStockObject(NULL_BRUSH));
    Polygon(m.hdc, poly, 4);  // the same outline again removes it
    EXPECT_EQ(m.Count(kWhite), 100);
    SelectObject(m.hdc, ob);
}

TEST(Shapes, RectangleEdgesAndNullPenShrink)
{
    MemDC m(12, 12);
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ ob = SelectObject(m.hdc, red);
    // The right and bottom edges are exclusive: the outline runs over x 1 to 5 and y 1 to 4, which
    // leaves x 2 to 4 and y 2 to 3 for the brush.
    Rectangle(m.hdc, 1, 1, 6, 5);
    EXPECT_EQ(m.Row(1, kBlack, 0, 8), ".#####..");
    EXPECT_EQ(m.Row(2, kRed, 0, 8), "..###...");
    EXPECT_EQ(m.Row(4, kBlack, 0, 8), ".#####..");
    EXPECT_EQ(m.At(1, 5), kWhite);
    // with the null pen the filled area is one pixel smaller in both directions
    HGDIOBJ op = SelectObject(m.hdc, GetStockObject(NULL_PEN));
    // With a pen this box would cover x 1 to 5 and y 7 to 10. Without one the fill stops at x 4
    // and y 9.
    Rectangle(m.hdc, 1, 7, 6, 11);
    EXPECT_EQ(m.Row(7, kRed, 0, 8), ".####...");
    EXPECT_EQ(m.Col(1, kRed, 6, 12), ".###..");
    SelectObject(m.hdc, op);
    SelectObject(m.hdc, ob);
    DeleteObject(red);
}

TEST(Shapes, FillRectIsExclusiveAndTakesSystemColourIndexes)
{
    MemDC m(8, 8);
    RECT rc{2, 2, 5, 4};
    // FillRect accepts a system colour index in place of a brush handle. One is added because
    // index 0 would otherwise look like a null handle. The box is 3 by 2, hence six pixels.
    FillRect(m.hdc, &rc, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_HIGHLIGHT + 1)));
    EXPECT_EQ(m.Count(GetSysColor(COLOR_HIGHLIGHT)), 6);
    RECT fr{0, 0, 8, 8};
    // FrameRect draws with a brush, not the pen, and its one pixel wide border lies inside the
    // rectangle.
    FrameRect(m.hdc, &fr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(m.Row(0, kBlack), "########");
    EXPECT_EQ(m.Row(3, kBlack), "#......#");
}

TEST(Shapes, XorTwiceRestoresThePicture)
{
    // Each of these modes undoes itself: (d xor p) xor p is d, the two negations of R2_NOTXORPEN
    // cancel out, and R2_NOT twice is d. This holds for any pen and any picture.
    for (int rop : {R2_XORPEN, R2_NOTXORPEN, R2_NOT}) {
        MemDC m(40, 30);
        // a picture to draw over
        HBRUSH b = CreateSolidBrush(RGB(30, 140, 200));
        RECT rc{5, 5, 25, 20};
        FillRect(m.hdc, &rc, b);
        DeleteObject(b);
        SetPixel(m.hdc, 10, 10, RGB(1, 2, 3));
        std::vector<COLORREF> before;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) before.push_back(m.At(x, y));
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 100, 50));
        HGDIOBJ op = SelectObject(m.hdc, pen);
        // Without a brush, Rectangle changes only its outline and the picture inside it stays as
        // it was.
        HGDIOBJ ob = SelectObject(m.hdc, GetStockObject(NULL_BRUSH));
        SetROP2(m.hdc, rop);
        for (int pass = 0; pass < 2; ++pass) {
            MoveToEx(m.hdc, 2, 2, nullptr);
            LineTo(m.hdc, 35, 2);
            LineTo(m.hdc, 35, 25);
            LineTo(m.hdc, 2, 25);
            LineTo(m.hdc, 2, 2);
            Rectangle(m.hdc, 8, 8, 30, 22);
            if (pass == 0) {
                // The point (10,8) is on the top edge of the rectangle. It must differ after the
                // first pass, or a mode that draws nothing would pass as one that restores.
                EXPECT_NE(m.At(10, 8), before[8 * 40 + 10]) << rop;
            }
        }
        SelectObject(m.hdc, op);
        SelectObject(m.hdc, ob);
        DeleteObject(pen);
        int diff = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) diff += m.At(x, y) != before[static_cast<size_t>(y * 40 + x)];
        // The picture was saved row by row, so pixel (x, y) is at y * 40 + x.
        EXPECT_EQ(diff, 0) << "rop " << rop;
    }
}

TEST(Shapes, XorWithWhiteInverts)
{
    MemDC m(4, 1, RGB(10, 20, 30));
    HGDIOBJ op = SelectObject(m.hdc, GetStockObject(WHITE_PEN));
    SetROP2(m.hdc, R2_XORPEN);
    MoveToEx(m.hdc, 0, 0, nullptr);
    LineTo(m.hdc, 2, 0);
    // Xor with 255 gives 255 minus the value: 10, 20, 30 become 245, 235, 225. Pixel 2 is the end
    // of the line and keeps its colour.
    EXPECT_EQ(m.At(0, 0), RGB(245, 235, 225));
    EXPECT_EQ(m.At(2, 0), RGB(10, 20, 30));
    SetROP2(m.hdc, R2_NOTXORPEN);  // with black pen colour: not(black xor d) = not d
    SelectObject(m.hdc, GetStockObject(BLACK_PEN));
    MoveToEx(m.hdc, 2, 0, nullptr);
    // The line starts on pixel 2, which the first line left out, and ends beyond the bitmap, so
    // pixel 3 is drawn.
    LineTo(m.hdc, 4, 0);
    EXPECT_EQ(m.At(3, 0), RGB(245, 235, 225));
    SelectObject(m.hdc, op);
}

TEST(Shapes, CosmeticDashPatterns)
{
    struct Case
    {
        int style;
        // Each pattern is the first 32 pixels from the start of the line. A dot is 3 pixels and a
        // short gap 3. PS_DASH repeats after 18 + 6 pixels and PS_DASHDOT after 9 + 6 + 3 + 6, so
        // both begin again at x 24.
        const char* pattern;
    } cases[] = {
        {PS_SOLID, "################################"},
        {PS_DOT, "###...###...###...###...###...##"},
        {PS_DASH, "##################......########"},
        {PS_DASHDOT, "#########......###......########"},
        {PS_DASHDOTDOT, "#########...###...###...########"},
        {PS_ALTERNATE, "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#."},
    };
    for (const auto& c : cases) {
        MemDC m(33, 1, kRed);
        LOGBRUSH lb{BS_SOLID, kBlack, 0};
        // PS_ALTERNATE exists only for cosmetic pens made by ExtCreatePen, and these must have
        // width 1. For CreatePen, width 0 means one pixel whatever the mapping.
        HPEN pen = c.style == PS_ALTERNATE ? ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr)
                                           : CreatePen(c.style, 0, kBlack);
        ASSERT_NE(pen, nullptr);
        HGDIOBJ op = SelectObject(m.hdc, pen);
        SetBkMode(m.hdc, TRANSPARENT);
        MoveToEx(m.hdc, 0, 0, nullptr);
        LineTo(m.hdc, 33, 0);
        EXPECT_EQ(m.Row(0, kBlack, 0, 32), c.pattern) << c.style;
        // in opaque mode the gaps take the background colour
        m.Fill(kRed);
        SetBkMode(m.hdc, OPAQUE);
        SetBkColor(m.hdc, kBlue);
        // Moving to the start again also starts the dash pattern again, so the same string is
        // expected in both modes.
        MoveToEx(m.hdc, 0, 0, nullptr);
        LineTo(m.hdc, 33, 0);
        int red = 0;
        for (int x = 0; x < 32; ++x) red += m.At(x, 0) == kRed;
        // No red may be left, which shows that the gaps were painted. The next check shows that
        // they were not painted in the pen's colour.
        EXPECT_EQ(red, 0) << c.style;
        EXPECT_EQ(m.Row(0, kBlack, 0, 32), c.pattern) << c.style;
        SelectObject(m.hdc, op);
        DeleteObject(pen);
    }
}

TEST(Shapes, WidePensMadeWithCreatePenAreSolid)
{
    MemDC m(30, 9);
    HPEN pen = CreatePen(PS_DOT, 3, kBlack);
    LOGPEN lp{};
    GetObject(pen, sizeof lp, &lp);
    // CreatePen gives dashes and dots only to pens one pixel wide. The style is replaced when the
    // pen is made, so GetObject already reports it as solid.
    EXPECT_EQ(lp.lopnStyle, PS_SOLID);
    HGDIOBJ op = SelectObject(m.hdc, pen);
    MoveToEx(m.hdc, 5, 4, nullptr);
    LineTo(m.hdc, 25, 4);
    // A width of 3 is centred on the line: rows 3, 4 and 5 around y 4.
    EXPECT_EQ(m.Col(15, kBlack, 2, 7), ".###.");
    EXPECT_EQ(m.At(12, 4), kBlack);
    SelectObject(m.hdc, op);
    DeleteObject(pen);
}

TEST(Shapes, HatchBrushesUseTheBackgroundMode)
{
    MemDC m(16, 16, kRed);
    HBRUSH h = CreateHatchBrush(HS_CROSS, kBlack);
    HGDIOBJ ob = SelectObject(m.hdc, h);
    HGDIOBJ op = SelectObject(m.hdc, GetStockObject(NULL_PEN));
    SetBkColor(m.hdc, kWhite);
    // The null pen makes the filled area one pixel smaller, so 17 is needed to cover all 16
    // columns and rows.
    Rectangle(m.hdc, 0, 0, 17, 17);
    int black = m.Count(kBlack), white = m.Count(kWhite);
    // In each cell the two lines of 8 pixels share one, which gives 15. The bitmap holds four
    // cells, hence 60.
    EXPECT_EQ(black, 4 * 15);  // two lines across each 8x8 cell
    EXPECT_EQ(black + white, 256);
    m.Fill(kRed);
    SetBkMode(m.hdc, TRANSPARENT);
    Rectangle(m.hdc, 0, 0, 17, 17);
    EXPECT_EQ(m.Count(kBlack), 60);
    // The gaps are no longer painted white in transparent mode, so the red laid down before shows
    // in the other 196 pixels.
    EXPECT_EQ(m.Count(kRed), 256 - 60);
    SelectObject(m.hdc, ob);
    SelectObject(m.hdc, op);
    DeleteObject(h);
}

TEST(Shapes, MonochromePatternBrushTakesTextAndBackgroundColours)
{
    // an 8x8 pattern with the left half set
    WORD rows[8];
    // Rows of a bitmap given to CreateBitmap are aligned to 16 bits, so each takes a WORD. Its low
    // byte comes first in memory and holds the eight pixels, with the highest bit leftmost.
    for (auto& r : rows) r = 0xF0;
    HBITMAP pat = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH br = CreatePatternBrush(pat);
    MemDC m(8, 1);
    SetTextColor(m.hdc, kRed);
    SetBkColor(m.hdc, kBlue);
    RECT rc{0, 0, 8, 1};
    FillRect(m.hdc, &rc, br);
    // Set bits take the background colour and clear bits the text colour, so the set left half
    // turns blue and the right half red.
    EXPECT_EQ(m.Row(0, kBlue), "####....");
    EXPECT_EQ(m.Row(0, kRed), "....####");
    DeleteObject(br);
    DeleteObject(pat);
}

TEST(Shapes, EllipsePieAndPolygonStayInsideTheirBox)
{
    MemDC m(40, 40);
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ ob = SelectObject(m.hdc, red);
    Ellipse(m.hdc, 10, 10, 31, 21);
    EXPECT_EQ(m.At(20, 15), kRed);
    EXPECT_EQ(m.At(10, 15), kBlack);
    // The right edge of the box is exclusive: for 31 the outermost outline pixel is x 30, and x 31
    // stays white.
    EXPECT_EQ(m.At(30, 15), kBlack);
    EXPECT_EQ(m.At(31, 15), kWhite);
    EXPECT_EQ(m.At(20, 21), kWhite);
    m.Fill(kWhite);
    // a pie from 3 o'clock counter-clockwise to 12 o'clock: the upper right quarter
    Pie(m.hdc, 0, 0, 41, 41, 40, 20, 20, 0);
    // The three points lie on diagonals from the centre (20,20), one in each of three quarters.
    // Going clockwise instead would fill the other three quarters and swap all the results.
    EXPECT_EQ(m.At(28, 12), kRed);
    EXPECT_EQ(m.At(12, 12), kWhite);
    EXPECT_EQ(m.At(28, 28), kWhite);
    m.Fill(kWhite);
    POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
    SelectObject(m.hdc, GetStockObject(NULL_PEN));
    Polygon(m.hdc, tri, 3);
    EXPECT_EQ(m.At(1, 1), kRed);
    // The long side runs along x + y = 20. The point (15,15) is within the triangle's bounding box
    // but beyond that side, so filling the box would be noticed.
    EXPECT_EQ(m.At(15, 15), kWhite);
    SelectObject(m.hdc, ob);
    DeleteObject(red);
}

TEST(Shapes, ClipRegionLimitsDrawingAndClipBox)
{
    MemDC m(20, 20);
    RECT box{};
    EXPECT_EQ(GetClipBox(m.hdc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 0, 20, 20}));
    IntersectClipRect(m.hdc, 5, 5, 10, 10);
    // Taking a corner out leaves an L shape, which is no longer a single rectangle. The clip box
    // is still the full 5 by 5, as the L reaches all four sides.
    ExcludeClipRect(m.hdc, 5, 5, 7, 7);
    EXPECT_EQ(GetClipBox(m.hdc, &box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{5, 5, 10, 10}));
    m.Fill(kRed);
    // The fill obeys the clip: 25 pixels less the 2 by 2 corner.
    EXPECT_EQ(m.Count(kRed), 25 - 4);
    SelectClipRgn(m.hdc, nullptr);
    SetWindowOrgEx(m.hdc, 100, 50, nullptr);
    GetClipBox(m.hdc, &box);
    // The box is given in logical coordinates. With the clip removed it is the whole bitmap, moved
    // by the window origin.
    EXPECT_EQ(box, (RECT{100, 50, 120, 70}));
}

TEST(Shapes, FocusRectangleTwiceIsGone)
{
    MemDC m(12, 12, RGB(40, 80, 120));
    RECT rc{1, 1, 11, 9};
    DrawFocusRect(m.hdc, &rc);
    // The focus rectangle inverts every other pixel along its border: 40, 80, 120 become 215, 175,
    // 135 at (1,1), while its neighbour (2,1) is left alone. A second call with the same rectangle
    // inverts the same pixels back.
    EXPECT_EQ(m.At(1, 1), RGB(215, 175, 135));
    EXPECT_EQ(m.At(2, 1), RGB(40, 80, 120));
    DrawFocusRect(m.hdc, &rc);
    EXPECT_EQ(m.Count(RGB(40, 80, 120)), 144);
}

TEST(Shapes, DrawEdgeRaisedColoursAndAdjust)
{
    MemDC m(10, 10);
    RECT rc{0, 0, 10, 10};
    DrawEdge(m.hdc, &rc, EDGE_RAISED, BF_RECT | BF_ADJUST | BF_MIDDLE);
    // A raised edge is an outer and an inner line of one pixel each, so BF_ADJUST moves every side
    // in by two.
    EXPECT_EQ(rc, (RECT{2, 2, 8, 8}));
    // All the points are taken at y 5, away from the corners, where the light and dark sides meet.
    EXPECT_EQ(m.At(0, 5), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(m.At(9, 5), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(m.At(1, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(m.At(8, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(m.At(5, 5), GetSysColor(COLOR_BTNFACE));
}

}  // namespace

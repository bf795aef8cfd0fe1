/*
 * Draws through the helpers into small memory bitmaps and reads the pixels back, so the checks
 * rest on what was really painted. The colour mapping is tried on a screen context and on PDF
 * printer contexts, because its answer depends on the device. Each test builds its own contexts
 * and shares no state with the others.
 */
#include "framework/drawhelpers.h"

#include "drawing_fixture.h"

#include <filesystem>

namespace {

TEST(DrawHelpers, PrintColourOnScreenAndOnATwoColourPrinter)
{
    // Red and blue fit weights of 30 and 11 percent with the fraction dropped: 255 * 0.30 = 76.5
    // gives 76, and 255 * 0.11 = 28.05 gives 28.
    EXPECT_EQ(GreyLevel(RGB(255, 0, 0)), 76);
    EXPECT_EQ(GreyLevel(RGB(255, 255, 255)), 255);
    EXPECT_EQ(GreyLevel(RGB(0, 0, 255)), 28);
    TestBitmapDC screen(1, 1);
    EXPECT_EQ(MapPrintColor(&screen, RGB(255, 0, 0)), RGB(255, 0, 0));

    PRINTERDCSETUP mono;
    mono.colors = 2;
    CDC printer;
    printer.Attach(CreatePdfPrinterDC(nullptr, mono));
    ASSERT_TRUE(printer.IsPrinting());
    EXPECT_EQ(MapPrintColor(&printer, RGB(255, 0, 0)), RGB(76, 76, 76));
    EXPECT_EQ(MapPrintColor(&printer, RGB(255, 255, 255)), RGB(255, 255, 255));
    CDC colour;
    colour.Attach(CreatePdfPrinterDC(nullptr, PRINTERDCSETUP{}));
    EXPECT_EQ(MapPrintColor(&colour, RGB(12, 34, 56)), RGB(12, 34, 56));  // the nearest colour of a colour printer
}

TEST(DrawHelpers, XorRectangleTwiceRestoresThePicture)
{
    TestBitmapDC dc(30, 20, RGB(40, 90, 160));
    dc.FillSolidRect(5, 5, 10, 5, RGB(250, 10, 10));
    auto before = dc.Pixels();
    RECT rc{2, 3, 25, 15};
    DrawXorRect(&dc, rc);
    EXPECT_EQ(dc.GetROP2(), R2_NOTXORPEN);  // stays set
    EXPECT_NE(dc.Pixels(), before);
    EXPECT_NE(dc.GetPixel(25, 15), RGB(40, 90, 160));  // the corner (right, bottom) is part of it
    // Drawing with NOT XOR undoes itself, provided that the second pass covers exactly the same
    // pixels.
    DrawXorRect(&dc, rc);
    EXPECT_EQ(dc.Pixels(), before);
}

TEST(DrawHelpers, BevelOfEachWidth)
{
    TestBitmapDC dc(20, 20);
    RECT rc{0, 0, 20, 20};
    DrawBorder3D(&dc, rc, 0);
    EXPECT_EQ(dc.Count(RGB(255, 255, 255)), 400);
    DrawBorder3D(&dc, rc, 1);
    // One pixel wide on a 20 x 20 square: 20 + 20 + 18 + 18 = 76.
    EXPECT_EQ(dc.Count(RGB(0, 0, 0)), 76);  // a plain black frame
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 255, 255));
    dc.FillSolidRect(0, 0, 20, 20, RGB(255, 255, 255));
    DrawBorder3D(&dc, rc, 4);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(dc.GetPixel(10, 2), shadow);   // top band
    EXPECT_EQ(dc.GetPixel(2, 10), shadow);   // left band
    EXPECT_EQ(dc.GetPixel(17, 10), face);    // right band
    EXPECT_EQ(dc.GetPixel(10, 17), face);    // bottom band
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetCurrentBrush()->GetSafeHandle(), GetStockObject(WHITE_BRUSH));  // the brush before
}

}  // namespace

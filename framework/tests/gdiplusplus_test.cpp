/*
 * Drives the GDI+ wrappers and checks the outcome as pixels, status codes and stored bytes. The
 * drawing tests wrap a small bitmap DC in a GGraphics, draw, and read the pixels back from the DC,
 * so colours go in as ARGB words and come out as COLORREFs. The archive tests store through a
 * CArchive into a CMemFile, and the storing archive must go out of scope before the file is
 * examined. An image is stored as a four-byte little-endian length followed by the encoder's
 * output, and both parts are checked.
 */
#include "framework/gdiplusplus.h"

#include "drawing_fixture.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"

using namespace Gdiplusplus;
using namespace Gdiplus;

namespace {

LOGFONTW Face(const char16_t* face, LONG height)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    // Stops one short of the array, so a longer name is cut to LF_FACESIZE - 1 = 31 characters.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

TEST(GGraphics, FontKeepsItsScreenSizeOnAPrinter)
{
    PRINTERDCSETUP setup;
    setup.dpi = 600;
    CDC printer;
    printer.Attach(CreatePdfPrinterDC(nullptr, setup));
    GGraphics g(&printer);
    EXPECT_EQ(g.GetDpiY(), 600.0f);
    LOGFONTW lf = Face(u"Arial", -13);
    // The height is scaled from the 96 dpi screen to the printer: 13 * 600 / 96 = 81.25, which
    // ends up as the whole number 81.
    g.SetFont(lf);
    ASSERT_NE(g.GetFont(), nullptr);
    EXPECT_EQ(g.GetFont()->GetSize(), 81.0f);
    // The scaled height must not be written back into the caller's LOGFONT. The same lf is used
    // for the screen below and would come out far too large there.
    EXPECT_EQ(lf.lfHeight, -13);
    // on the screen the height stays
    TestBitmapDC screen(4, 4);
    GGraphics s(&screen);
    s.SetFont(lf);
    EXPECT_EQ(s.GetFont()->GetSize(), 13.0f);
    EXPECT_EQ(s.GetLastStatus(), Ok);
}

TEST(GGraphics, FrameRectangleBorderInsideAndInteriorFilled)
{
    TestBitmapDC dc(12, 12);
    {
        GGraphics g(&dc);
        g.DrawFrameRect(GColor(0xFF0000FF), 2, GColor(0xFFFF0000), RECT{0, 0, 10, 10});
        EXPECT_EQ(g.GetLastStatus(), Ok);
    }
    const COLORREF blue = RGB(0, 0, 255), red = RGB(255, 0, 0);
    // A border of width 2 takes columns and rows 0, 1, 8 and 9 of the 10 x 10 rectangle. That
    // leaves columns and rows 2 to 7 for the interior, 6 x 6 = 36 pixels.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(dc.GetPixel(0, i), blue) << i;
        EXPECT_EQ(dc.GetPixel(1, i), blue) << i;
        EXPECT_EQ(dc.GetPixel(9, i), blue) << i;
        EXPECT_EQ(dc.GetPixel(i, 8), blue) << i;
    }
    EXPECT_EQ(dc.GetPixel(2, 2), red);
    EXPECT_EQ(dc.GetPixel(7, 7), red);
    EXPECT_EQ(dc.Count(red), 36);  // (2,2) to (8,8)
    // The right side of the RECT is exclusive, so column 10 keeps the background colour.
    EXPECT_EQ(dc.GetPixel(10, 5), RGB(255, 255, 255));
}

TEST(GGraphics, PensFromLogPens)
{
    struct Case
    {
        UINT style;
        DashStyle dash;
        ARGB colour;
    } cases[] = {
        {PS_SOLID, DashStyleSolid, 0xFF112233},    {PS_INSIDEFRAME, DashStyleSolid, 0xFF112233},
        {PS_DASH, DashStyleDash, 0xFF112233},      {PS_DASHDOT, DashStyleDashDot, 0xFF112233},
        {PS_DASHDOTDOT, DashStyleDashDotDot, 0xFF112233}, {PS_DOT, DashStyleDot, 0xFF112233},
        {PS_NULL, DashStyleSolid, 0x00000000},     {42, DashStyleDot, 0xFF112233},
    };
    // PS_NULL still gives a pen, but a fully transparent one, and the unknown style 42 falls back
    // to dots. The LOGPEN keeps its width in the x of the POINT, hence 3.
    for (const auto& c : cases) {
        LOGPEN lp{c.style, POINT{3, 0}, RGB(0x11, 0x22, 0x33)};
        GPen pen(lp);
        EXPECT_EQ(pen.GetDashStyle(), c.dash) << c.style;
        EXPECT_EQ(pen.GetColor().GetValue(), c.colour) << c.style;
        EXPECT_EQ(pen.GetWidth(), 3.0f);
    }
}

TEST(GGraphics, StatusKeepsTheFirstFailure)
{
    GGraphics none(static_cast<CDC*>(nullptr));
    EXPECT_EQ(none.GetLastStatus(), InvalidParameter);
    GSolidBrush b(GColor(0xFF000000));
    none.FillRectangle(&b, 0, 0, 1, 1);
    EXPECT_EQ(none.GetLastStatus(), InvalidParameter);
    TestBitmapDC dc(4, 4);
    GGraphics g(&dc);
    g.FillRectangle(static_cast<const GBrush*>(nullptr), 0, 0, 1, 1);  // fails
    g.FillRectangle(&b, 0, 0, 1, 1);                                  // succeeds
    // The successful second fill does not clear the earlier error, so a caller can check once
    // after a series of calls. The black pixel shows that drawing goes on after a failure.
    EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 0));
}

TEST(GGraphics, TextColourAlignmentAndMeasure)
{
    TestBitmapDC dc(200, 50);
    GGraphics g(&dc);
    LOGFONTW lf = Face(u"Arial", -20);
    g.SetFont(lf);
    g.SetStringAlignment(StringAlignmentCenter, StringAlignmentNear);
    g.SetTextColor(RGB(255, 0, 0));
    EXPECT_EQ(g.GetBrush().GetColor().GetValue(), 0xFFFF0000u);
    // Without antialiasing a glyph pixel is either pure red or untouched. Blended edge pixels
    // would fail the exact comparison in the scan below.
    g.SetTextRenderingHint(TextRenderingHintSingleBitPerPixelGridFit);
    g.DrawString(u"Meter", -1, g.GetFont(), PointF{100, 10}, &g.GetStringFormat(), &g.GetBrush());
    RectF box;
    g.MeasureString(u"Meter", -1, g.GetFont(), PointF{10, 10}, &box);
    EXPECT_EQ(box.X, 10.0f);  // measured without a format: from the origin
    // Both start outside the possible range, so maxX stays -1 if no red pixel is found and the
    // ASSERT_GE stops the test before the averages are taken.
    int minX = 999, maxX = -1;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 200; ++x)
            if (dc.GetPixel(x, y) == RGB(255, 0, 0)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_GE(maxX, 0);
    // Centre alignment makes x = 100 the middle of the text rather than its left edge. The
    // tolerance leaves room for uneven space at the sides of the outer letters.
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 2.5);
    EXPECT_LE(maxX - minX, box.Width);
    EXPECT_EQ(g.GetLastStatus(), Ok);
}

TEST(GGraphics, RoundedRectanglesAndPaths)
{
    TestBitmapDC dc(40, 40);
    GGraphics g(&dc);
    GPen pen(GColor(0xFF000000), 1.0f);
    g.DrawRoundRect(&pen, 5, 5, 30, 20, 4);
    EXPECT_EQ(dc.GetPixel(20, 5), RGB(0, 0, 0));   // top edge
    EXPECT_EQ(dc.GetPixel(5, 15), RGB(0, 0, 0));   // left edge
    EXPECT_NE(dc.GetPixel(5, 5), RGB(0, 0, 0));    // the corner is rounded off
    GPath open;
    GGraphics::BuildRoundRectPath(&open, 0, 0, 10, 10, 2);
    // Four straight sides have only eight end points, so a higher count shows that the corners add
    // curve points of their own.
    EXPECT_GT(open.GetPointCount(), 8);
    EXPECT_EQ(open.GetLastStatus(), Ok);
}

TEST(GColorArchive, OneLittleEndianWord)
{
    CMemFile file;
    {
        // The archive buffers its output and flushes it when it is destroyed, so the block must
        // end before the length is read.
        CArchive ar(&file, CArchive::store);
        ar << GColor(0x80FF0010);
    }
    ASSERT_EQ(file.GetLength(), 4u);
    BYTE b[4];
    file.SeekToBegin();
    file.Read(b, 4);
    EXPECT_EQ(b[0], 0x10);
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(b[2], 0xFF);
    EXPECT_EQ(b[3], 0x80);
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    GColor c;
    ar >> c;
    EXPECT_EQ(c.GetValue(), 0x80FF0010u);
}

std::vector<BYTE> Stored(GImage& img)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        img.Serialize(ar);
    }
    // Safe to read only after the block above has destroyed the archive and so flushed its buffer
    // into the file.
    return file.GetBytes();
}

TEST(GImageArchive, EmptyImageIsOneZeroWordAndLoadingItKeepsTheImage)
{
    GImage none;
    EXPECT_EQ(Stored(none), (std::vector<BYTE>{0, 0, 0, 0}));
    GBitmap img(3, 3);
    img.SetPixel(1, 1, GColor(0xFF123456));
    std::vector<BYTE> zero{0, 0, 0, 0};
    CMemFile file(zero.data(), 4);
    CArchive ar(&file, CArchive::load);
    // A length of zero means that no image was stored. Loading it returns without touching the
    // object, so the 3 x 3 bitmap and its pixel survive.
    img.Serialize(ar);
    ASSERT_FALSE(img.IsEmpty());
    EXPECT_EQ(img.GetPixel(1, 1).GetValue(), 0xFF123456u);
}

TEST(GImageArchive, EncoderByRawFormat)
{
    CLSID bmp{}, png{};
    // Starts as true so that the first EXPECT_FALSE proves ChooseEncoder wrote the flag.
    bool rle = true;
    ASSERT_TRUE(GImage::ChooseEncoder(ImageFormatMemoryBMP, &bmp, &rle));
    EXPECT_FALSE(rle);  // an in-memory bitmap: BMP without compression
    CLSID fileBmp{};
    ASSERT_TRUE(GImage::ChooseEncoder(ImageFormatBMP, &fileBmp, &rle));
    EXPECT_TRUE(rle);   // read from a BMP file: run-length compression asked for
    EXPECT_EQ(bmp, fileBmp);
    ASSERT_TRUE(GImage::ChooseEncoder(ImageFormatPNG, &png, &rle));
    EXPECT_FALSE(rle);
    EXPECT_NE(png, bmp);
    CLSID none{};
    EXPECT_FALSE(GetEncoderClsid(ImageFormatEMF, &none));
}

TEST(GImageArchive, RoundTripAndACorruptLengthRefused)
{
    GBitmap img(4, 2);
    img.SetPixel(3, 1, GColor(0xFF00FF00));
    std::vector<BYTE> bytes = Stored(img);
    ASSERT_GT(bytes.size(), 4u);
    // The top byte is widened before the shift, because a value of 0x80 or more moved up 24 bits
    // would not fit a signed int.
    DWORD length = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    EXPECT_EQ(length, bytes.size() - 4);
    EXPECT_EQ(bytes[4], 'B');  // the BMP encoder's own format
    {
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        GImage back;
        back.Serialize(ar);
        EXPECT_EQ(back.GetLastStatus(), Ok);
        EXPECT_EQ(back.GetWidth(), 4u);
    }
    // a length larger than what follows is refused before anything is allocated
    std::vector<BYTE> bad = bytes;
    // Changing only the top byte raises the length to at least 0x7F000000, far beyond the few
    // bytes that follow.
    bad[3] = 0x7F;
    CMemFile file(bad.data(), static_cast<UINT>(bad.size()));
    CArchive ar(&file, CArchive::load);
    GBitmap keep(2, 2);
    EXPECT_THROW(keep.Serialize(ar), CArchiveException);
    // The refused load must leave the target as it was, still two pixels wide.
    EXPECT_EQ(keep.GetWidth(), 2u);
}

}  // namespace

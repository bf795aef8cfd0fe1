// Bit-block transfers, bitmaps and their bits, the printer device context.
#include "gdi_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Draws small known patterns through memory device contexts and pins the exact pixels, bits or
// capabilities that come back. The tests build their own objects and share no state, so they can
// run in any order. Most draw on a source, transfer it with one raster operation and compare
// counts, rows or single pixels of the destination. The bitmap tests go on to raw bits and DIBs,
// where a bitmap must leave its device context before GetDIBits reads it. The printer test writes
// a PDF to the temporary directory and looks at its first bytes.
TEST(Blit, CopyHonoursBothOriginsAndTheClip)
{
    MemDC src(20, 20, kRed);
    MemDC dst(20, 20);
    // With the window origin at (100, 100), logical 105 lands on device 105 - 100 = 5. The 5 by 5
    // block then covers pixels 5 to 9, which is why (10, 10) must stay white.
    SetWindowOrgEx(dst.hdc, 100, 100, nullptr);
    BitBlt(dst.hdc, 105, 105, 5, 5, src.hdc, 0, 0, SRCCOPY);
    SetWindowOrgEx(dst.hdc, 0, 0, nullptr);
    EXPECT_EQ(dst.Count(kRed), 25);
    EXPECT_EQ(dst.At(5, 5), kRed);
    EXPECT_EQ(dst.At(10, 10), kWhite);
    dst.Fill(kWhite);
    // The clip's right edge is exclusive, so columns 0 to 2 remain: 3 * 20 = 60 pixels of the
    // full-size copy get through.
    IntersectClipRect(dst.hdc, 0, 0, 3, 20);
    BitBlt(dst.hdc, 0, 0, 20, 20, src.hdc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.Count(kRed), 60);
}

TEST(Blit, StretchDoublesEveryPixel)
{
    MemDC src(2, 1);
    SetPixel(src.hdc, 0, 0, kRed);
    SetPixel(src.hdc, 1, 0, kBlue);
    MemDC dst(4, 2);
    StretchBlt(dst.hdc, 0, 0, 4, 2, src.hdc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(dst.Row(0, kRed), "##..");
    EXPECT_EQ(dst.Row(1, kBlue), "..##");
    // a negative width mirrors
    StretchBlt(dst.hdc, 3, 0, -4, 2, src.hdc, 0, 0, 2, 1, SRCCOPY);
    // The mirrored copy starts at x = 3 and runs left, so source column 0 (red) fills 3 and 2 and
    // column 1 (blue) fills 1 and 0.
    EXPECT_EQ(dst.Row(0, kBlue), "##..");
}

TEST(Blit, CombiningOperations)
{
    MemDC src(1, 1, RGB(0x0F, 0xF0, 0x55));
    // Each expectation is worked out bytewise from the source 0F F0 55. SRCPAINT ORs: 0F|30 = 3F,
    // F0|03 = F3, 55|AA = FF. SRCERASE ANDs the source with the inverted destination: 0F&00 = 00,
    // F0&F0 = F0, 55&FF = 55.
    struct Case
    {
        DWORD rop;
        COLORREF dest, expect;
    } cases[] = {
        {SRCPAINT, RGB(0x30, 0x03, 0xAA), RGB(0x3F, 0xF3, 0xFF)},
        {SRCAND, RGB(0x33, 0x33, 0x33), RGB(0x03, 0x30, 0x11)},
        {SRCINVERT, RGB(0xFF, 0xFF, 0x00), RGB(0xF0, 0x0F, 0x55)},
        {NOTSRCCOPY, RGB(0, 0, 0), RGB(0xF0, 0x0F, 0xAA)},
        {DSTINVERT, RGB(0x01, 0x02, 0x03), RGB(0xFE, 0xFD, 0xFC)},
        {SRCERASE, RGB(0xFF, 0x0F, 0x00), RGB(0x00, 0xF0, 0x55)},
        {MERGECOPY, RGB(0, 0, 0), RGB(0x0F, 0xF0, 0x55)},  // pattern (white brush) AND source
        {BLACKNESS, RGB(9, 9, 9), RGB(0, 0, 0)},
        {WHITENESS, RGB(9, 9, 9), RGB(255, 255, 255)},
    };
    for (const auto& c : cases) {
        // A fresh destination for each case keeps one operation's result out of the next.
        MemDC dst(1, 1, c.dest);
        BitBlt(dst.hdc, 0, 0, 1, 1, src.hdc, 0, 0, c.rop);
        EXPECT_EQ(dst.At(0, 0), c.expect) << std::hex << c.rop;
    }
}

TEST(Blit, XorBlitTwiceRestores)
{
    MemDC src(8, 8, RGB(12, 200, 77));
    MemDC dst(8, 8, RGB(90, 10, 250));
    BitBlt(dst.hdc, 0, 0, 8, 8, src.hdc, 0, 0, SRCINVERT);
    // Without this check a blit that did nothing would also pass the final comparison.
    EXPECT_NE(dst.At(3, 3), RGB(90, 10, 250));
    BitBlt(dst.hdc, 0, 0, 8, 8, src.hdc, 0, 0, SRCINVERT);
    EXPECT_EQ(dst.Count(RGB(90, 10, 250)), 64);
}

TEST(Blit, PatBltUsesTheSelectedBrush)
{
    MemDC m(4, 4, RGB(0x10, 0x20, 0x30));
    HBRUSH b = CreateSolidBrush(RGB(0xFF, 0x00, 0xFF));
    HGDIOBJ ob = SelectObject(m.hdc, b);
    // XOR with the brush FF 00 FF turns 10 20 30 into EF 20 CF. Only columns 0 and 1 are touched;
    // PATCOPY below takes columns 2 and 3.
    PatBlt(m.hdc, 0, 0, 2, 4, PATINVERT);
    EXPECT_EQ(m.At(0, 0), RGB(0xEF, 0x20, 0xCF));
    PatBlt(m.hdc, 2, 0, 2, 4, PATCOPY);
    EXPECT_EQ(m.At(3, 3), RGB(0xFF, 0, 0xFF));
    // The brush must be out of the device context before it is deleted.
    SelectObject(m.hdc, ob);
    DeleteObject(b);
}

TEST(Blit, MonochromeSourceTakesTheDestinationsColours)
{
    // Four pixels fit in one byte, but rows of device bits are padded to 16 bits, hence the second
    // byte. The highest bit is the leftmost pixel.
    BYTE rows[2] = {0x80, 0};  // first pixel set (white), the rest black
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, rows);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mono);
    MemDC dst(4, 1);
    SetTextColor(dst.hdc, kRed);
    SetBkColor(dst.hdc, kBlue);
    // Set bits take the destination's background colour and clear bits its text colour, so pixel 0
    // turns blue and the others red.
    BitBlt(dst.hdc, 0, 0, 4, 1, mdc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.Row(0, kBlue), "#...");
    EXPECT_EQ(dst.Row(0, kRed), ".###");
    // and colour to monochrome: the source's background colour becomes white
    MemDC colour(4, 1, kRed);
    SetPixel(colour.hdc, 2, 0, kBlue);
    SetBkColor(colour.hdc, kBlue);
    BitBlt(mdc, 0, 0, 4, 1, colour.hdc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mdc, 2, 0), kWhite);
    EXPECT_EQ(GetPixel(mdc, 0, 0), kBlack);
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(mono);
}

TEST(Blit, CopyWithinOneBitmapAndFromASourcePartlyOutside)
{
    // a copy onto an overlapping place of the same bitmap moves the pixels as they were before
    MemDC dc(10, 1);
    // Steps of 20 give every column its own value, at most 180, so a misplaced pixel shows.
    for (int x = 0; x < 10; ++x) SetPixel(dc.hdc, x, 0, RGB(20 * x, 0, 0));
    // Copying left to right in place would fail here: x = 2 would be overwritten with 0 before x =
    // 4 read it, giving 0 instead of 40. The copy back below overlaps the other way and catches a
    // right-to-left loop.
    BitBlt(dc.hdc, 2, 0, 8, 1, dc.hdc, 0, 0, SRCCOPY);
    for (int x = 2; x < 10; ++x) EXPECT_EQ(dc.At(x, 0), RGB(20 * (x - 2), 0, 0)) << x;
    BitBlt(dc.hdc, 0, 0, 8, 1, dc.hdc, 2, 0, SRCCOPY);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dc.At(x, 0), RGB(20 * x, 0, 0)) << x;
    // only the part of the source inside its bitmap is copied, to the matching place
    MemDC src(10, 10, kRed);
    MemDC dst(10, 10);
    BitBlt(dst.hdc, 0, 0, 10, 10, src.hdc, 5, -3, SRCCOPY);
    // Source columns 5 to 9 exist and land on 0 to 4; rows 0 to 6 exist and land on 3 to 9.
    EXPECT_EQ(dst.Count(kRed), 5 * 7);
    EXPECT_EQ(dst.At(0, 3), kRed);
    EXPECT_EQ(dst.At(0, 2), kWhite);
    EXPECT_EQ(dst.At(5, 3), kWhite);
}

TEST(Blit, TransparentBltLeavesTheKeyColourOut)
{
    MemDC src(3, 1, RGB(255, 0, 255));
    SetPixel(src.hdc, 1, 0, kBlue);
    MemDC dst(6, 2, kWhite);
    TransparentBlt(dst.hdc, 0, 0, 6, 2, src.hdc, 0, 0, 3, 1, RGB(255, 0, 255));
    EXPECT_EQ(dst.Row(0, kBlue), "..##..");
    // The blue pixel grows to 2 by 2, leaving 12 - 4 = 8 pixels untouched.
    EXPECT_EQ(dst.Count(kWhite), 8);
}

TEST(Bitmap, DeviceBitsAreWordAlignedRows)
{
    // 17 pixels need three bytes, padded to four per row. The third byte holds only pixel 16, in
    // its top bit.
    BYTE in[3 * 4] = {0xFF, 0xFF, 0x80, 0, 0x00, 0x00, 0x00, 0, 0xAA, 0xAA, 0x80, 0};
    HBITMAP b = CreateBitmap(17, 3, 1, 1, in);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 17);
    EXPECT_EQ(bm.bmWidthBytes, 4);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    BYTE out[12] = {};
    EXPECT_EQ(GetBitmapBits(b, 12, out), 12);
    for (int i = 0; i < 12; ++i) {
        // The fourth byte of a row is padding, so its value is not compared.
        if (i % 4 < 3) {
            EXPECT_EQ(out[i], in[i]) << i;
        }
    }
    DeleteObject(b);
}

TEST(Bitmap, DibRoundTripAndSectionBits)
{
    MemDC m(3, 2);
    SetPixel(m.hdc, 0, 0, RGB(1, 2, 3));
    SetPixel(m.hdc, 2, 1, RGB(200, 100, 50));
    SelectObject(m.hdc, m.old);  // take the bitmap out to read it
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no buffer and a bit count of zero, GetDIBits only fills in the header with the bitmap's
    // own format.
    EXPECT_TRUE(GetDIBits(m.hdc, m.bmp, 0, 2, nullptr, &bi, DIB_RGB_COLORS));
    EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biHeight = 2;  // bottom-up
    EXPECT_TRUE(GetDIBits(m.hdc, m.bmp, 0, 2, nullptr, &bi, DIB_RGB_COLORS));
    EXPECT_EQ(bi.bmiHeader.biSizeImage, 24u);  // two rows of 9 bytes, each padded to 12
    BYTE bits[24] = {};
    // The return value is the number of rows copied, not bytes.
    EXPECT_EQ(GetDIBits(m.hdc, m.bmp, 0, 2, bits, &bi, DIB_RGB_COLORS), 2);
    // the bottom row comes first: (2,1) is its third pixel, stored blue, green, red
    EXPECT_EQ(bits[6], 50);
    EXPECT_EQ(bits[7], 100);
    EXPECT_EQ(bits[8], 200);
    EXPECT_EQ(bits[12], 3);  // (0,0) starts the second stored row
    SelectObject(m.hdc, m.bmp);

    BITMAPINFO si{};
    si.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    si.bmiHeader.biWidth = 2;
    si.bmiHeader.biHeight = -2;  // top-down
    si.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP sec = CreateDIBSection(nullptr, &si, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(sec, nullptr);
    auto* px = static_cast<BYTE*>(p);
    // Pixels are four bytes, blue first, so (1,0) starts at byte 4. Writing through the pointer
    // must show up in GetPixel without any further call.
    px[4] = 255;  // pixel (1,0) blue
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, sec);
    EXPECT_EQ(GetPixel(dc, 1, 0), kBlue);
    SetPixel(dc, 0, 1, kRed);
    // GDI may batch drawing, so it is flushed before the section's memory is read directly.
    GdiFlush();
    // Row 1 starts at byte 2 * 4 = 8, and red is the third byte of a pixel.
    EXPECT_EQ(px[8 + 2], 255);  // (0,1) red in the section's bits
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(sec);
}

TEST(Bitmap, CompatibleWithAFreshMemoryDCIsMonochrome)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(dc, 4, 4);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    // A new memory device context holds a monochrome bitmap until another is selected, and
    // compatible bitmaps follow it.
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    DeleteObject(b);
    DeleteDC(dc);
    EXPECT_EQ(CreateCompatibleBitmap(CreateICW(u"DISPLAY", nullptr, nullptr, nullptr), 100000, 100000), nullptr);
}

TEST(Printer, PdfDocumentAndDeviceCaps)
{
    std::filesystem::path out = std::filesystem::temp_directory_path() / "praxium_gdi_test.pdf";
    // A file left by an earlier run must not satisfy the signature check at the end.
    std::filesystem::remove(out);
    PRINTERDCSETUP setup;
    setup.dpi = 300;
    setup.colors = 2;
    std::u16string path = out.u16string();
    HDC pdc = CreatePdfPrinterDC(path.c_str(), setup);
    ASSERT_NE(pdc, nullptr);
    EXPECT_TRUE(GdiIsPrinterDC(pdc));
    EXPECT_EQ(GetDeviceCaps(pdc, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(pdc, NUMCOLORS), 2);
    EXPECT_EQ(GetDeviceCaps(pdc, HORZSIZE), 210);
    EXPECT_EQ(GetDeviceCaps(pdc, TECHNOLOGY), DT_RASPRINTER);
    // With two colours, a light cream can only come out as white.
    EXPECT_EQ(GetNearestColor(pdc, RGB(250, 240, 230)), kWhite);
    CDC* dc = CDC::FromHandle(pdc);
    EXPECT_TRUE(dc->IsPrinting());
    EXPECT_GT(StartDoc(pdc, nullptr), 0);
    StartPage(pdc);
    Rectangle(pdc, 100, 100, 1000, 600);
    TextOutW(pdc, 100, 700, u"Page 1", 6);
    EndPage(pdc);
    StartPage(pdc);
    TextOutW(pdc, 100, 700, u"Page 2", 6);
    EndPage(pdc);
    EXPECT_GT(EndDoc(pdc), 0);
    DeleteDC(pdc);
    std::ifstream f(out, std::ios::binary);
    // Four bytes are read into five, so the last stays zero and ends the string.
    char head[5] = {};
    f.read(head, 4);
    EXPECT_EQ(std::string(head), "%PDF");
    std::filesystem::remove(out);
}

}  // namespace

#include <QImage>

namespace {

// The packed bitmap GetDIBits gives, behind a file header, is a ".bmp" file Qt reads back.
TEST(Bitmap, PackedDibAsBmpFileReadByQt)
{
    MemDC m(5, 3, RGB(10, 20, 30));
    SetPixel(m.hdc, 0, 0, kRed);
    SetPixel(m.hdc, 4, 2, kBlue);
    SelectObject(m.hdc, m.old);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = 5;
    bi.bmiHeader.biHeight = 3;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // File header 14, info header 40 and 5 * 3 * 4 = 60 bytes of pixels. The rows are already
    // multiples of four, and 32-bit pixels need no colour table.
    std::vector<BYTE> file(14 + 40 + 5 * 3 * 4, 0);
    ASSERT_EQ(GetDIBits(m.hdc, m.bmp, 0, 3, file.data() + 54, &bi, DIB_RGB_COLORS), 3);
    SelectObject(m.hdc, m.bmp);
    auto put32 = [&](size_t o, DWORD v) {
        for (int i = 0; i < 4; ++i) file[o + i] = static_cast<BYTE>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<DWORD>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 5);
    put32(22, 3);
    // Planes and bit count are 16-bit fields; their high bytes are already zero from the vector.
    file[26] = 1;
    file[28] = 32;
    QImage img = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 5);
    EXPECT_EQ(qRed(img.pixel(0, 0)), 255);
    EXPECT_EQ(qBlue(img.pixel(4, 2)), 255);
    EXPECT_EQ(qGreen(img.pixel(2, 1)), 20);
    // and the drawing layer's own reader agrees
    HBITMAP back = GdiCreateDIBSectionFromPackedDib(file.data() + 14, file.size() - 14);
    // The packed DIB starts after the file header and needs 40 + 60 = 100 bytes, exactly what is
    // passed; the last check offers 99.
    ASSERT_NE(back, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, back);
    EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(dc, 4, 2), kBlue);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(back);
    // a packed bitmap that promises more rows than it holds is refused
    EXPECT_EQ(GdiCreateDIBSectionFromPackedDib(file.data() + 14, file.size() - 15), nullptr);
}

}  // namespace

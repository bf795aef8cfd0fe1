// A new bitmap reads as black whichever way it is first read or drawn on, also when it gets the
// memory of a bitmap that went away.
#include "gdi_fixture.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/gdiplus/gdiplus.h"

#include <functional>
#include <vector>

namespace {

// Green has the same value whether red sits in the low byte, as in a COLORREF, or in the third
// byte, as in 32-bit pixel data. One constant can therefore be compared with pixels read either
// way.
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr int kW = 300, kH = 260;  // large enough for its memory to be kept for the next one

// Leaves memory of the size full of non-black pixels behind.
void LeaveWhiteMemory()
{
    // Each MemDC ends with its round of the loop, so all the white pixels are given up before the
    // caller creates its own bitmap.
    for (int i = 0; i < 3; ++i) {
        MemDC white(kW, kH, RGB(255, 255, 255));
        white.Fill(RGB(255, 255, 255));
    }
}

// Whitens memory first, so that a bitmap which is not cleared shows up as white instead of being
// black by luck. The caller owns the returned bitmap and must delete it.
HBITMAP FreshBitmap()
{
    LeaveWhiteMemory();
    // The bitmap takes its colour format from this screen context. A new memory DC holds a
    // monochrome bitmap and would give a monochrome result.
    HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, kW, kH);
    DeleteDC(screen);
    return b;
}

// The top byte of each pixel is ignored, because 32-bit bitmaps may carry anything there. The
// value looked for must have a zero top byte, or nothing would match.
int CountOf(const std::vector<DWORD>& px, DWORD v)
{
    int n = 0;
    for (DWORD p : px) n += (p & 0x00FFFFFF) == v;
    return n;
}

TEST(NewBitmap, ReadsBlackWhicheverWayItIsRead)
{
    struct Case
    {
        const char* name;
        // The readers may return fewer pixels than the bitmap has. GetPixel puts red in the low
        // byte, which makes no difference to a test for black.
        std::function<std::vector<DWORD>(HBITMAP)> read;  // every pixel as 0x00RRGGBB
    };
    const std::vector<Case> cases = {
        {"GetPixel",
         [](HBITMAP b) {
             HDC dc = CreateCompatibleDC(nullptr);
             HGDIOBJ old = SelectObject(dc, b);
             std::vector<DWORD> px;
             // Reading single pixels is slow, so only every seventh is taken: 38 rows of 43, or
             // 1634 samples. A failed GetPixel returns CLR_INVALID, which counts as white after
             // masking and so fails the test.
             for (int y = 0; y < kH; y += 7)
                 for (int x = 0; x < kW; x += 7) px.push_back(GetPixel(dc, x, y));
             SelectObject(dc, old);
             DeleteDC(dc);
             return px;
         }},
        {"GetBitmapBits",
         [](HBITMAP b) {
             std::vector<DWORD> px(static_cast<size_t>(kW) * kH);
             // The buffer assumes 4 bytes a pixel, 312000 in all. A bitmap with fewer bits per
             // pixel would return a smaller count and fail here.
             EXPECT_EQ(GetBitmapBits(b, static_cast<LONG>(px.size() * 4), px.data()), static_cast<LONG>(px.size() * 4));
             return px;
         }},
        {"GetDIBits",
         [](HBITMAP b) {
             std::vector<DWORD> px(static_cast<size_t>(kW) * kH);
             BITMAPINFO bi{};
             bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
             bi.bmiHeader.biWidth = kW;
             // A negative height asks for the rows from the top down, in the order GetBitmapBits
             // gives them.
             bi.bmiHeader.biHeight = -kH;
             bi.bmiHeader.biPlanes = 1;
             bi.bmiHeader.biBitCount = 32;
             bi.bmiHeader.biCompression = BI_RGB;
             HDC dc = CreateCompatibleDC(nullptr);
             // GetDIBits needs a bitmap that is not selected into any DC, so b is passed directly
             // and dc only serves as the reference context.
             EXPECT_EQ(GetDIBits(dc, b, 0, kH, px.data(), &bi, DIB_RGB_COLORS), kH);
             DeleteDC(dc);
             return px;
         }},
        {"BitBlt source",
         [](HBITMAP b) {
             HDC dc = CreateCompatibleDC(nullptr);
             HGDIOBJ old = SelectObject(dc, b);
             // The target starts green, so a BitBlt that copies nothing cannot be taken for a copy
             // of black pixels.
             MemDC dst(kW, kH, kGreen);
             BitBlt(dst.hdc, 0, 0, kW, kH, dc, 0, 0, SRCCOPY);
             std::vector<DWORD> px;
             for (int y = 0; y < kH; y += 5)
                 for (int x = 0; x < kW; x += 5) px.push_back(dst.At(x, y));
             SelectObject(dc, old);
             DeleteDC(dc);
             return px;
         }},
        {"pattern brush",
         [](HBITMAP b) {
             HBRUSH br = CreatePatternBrush(b);
             // The target is smaller than the pattern, so this reads only a 40 by 40 piece of the
             // bitmap. Green left over would mean that the brush painted nothing.
             MemDC dst(40, 40, kGreen);
             RECT rc{0, 0, 40, 40};
             FillRect(dst.hdc, &rc, br);
             DeleteObject(br);
             std::vector<DWORD> px;
             for (int y = 0; y < 40; ++y)
                 for (int x = 0; x < 40; ++x) px.push_back(dst.At(x, y));
             return px;
         }},
        {"image of the bitmap",
         [](HBITMAP b) {
             // The image is only borrowed: it is not freed here and is used up before the caller
             // deletes b.
             const QImage* img = QtBitmapImage(b);
             std::vector<DWORD> px;
             for (int y = 0; y < img->height(); ++y)
                 for (int x = 0; x < img->width(); ++x) px.push_back(img->pixel(x, y) & 0x00FFFFFF);
             return px;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own bitmap, since only the first read of a bitmap is of interest and
        // an earlier reader might already have cleared it.
        HBITMAP b = FreshBitmap();
        ASSERT_NE(b, nullptr);
        std::vector<DWORD> px = c.read(b);
        // With an empty list the comparison below would be 0 against 0 and would pass without
        // having read anything.
        ASSERT_FALSE(px.empty());
        EXPECT_EQ(CountOf(px, kBlack), static_cast<int>(px.size()));
        DeleteObject(b);
    }
}

TEST(NewBitmap, WhatTheFirstDrawingLeavesOutIsBlack)
{
    struct Case
    {
        const char* name;
        std::function<void(HDC)> draw;
        // A negative number means that the exact count is not checked, only that something green
        // was drawn.
        int green;  // pixels of the drawing's colour; every other pixel must be black
    };
    // FillRect leaves out the right and bottom edges, so a RECT of 0, 0, kW, kH covers the bitmap
    // exactly.
    auto fill = [](HDC dc, RECT rc) {
        HBRUSH b = CreateSolidBrush(kGreen);
        FillRect(dc, &rc, b);
        DeleteObject(b);
    };
    const std::vector<Case> cases = {
        {"the whole bitmap", [&](HDC dc) { fill(dc, RECT{0, 0, kW, kH}); }, kW * kH},
        {"more than the bitmap", [&](HDC dc) { fill(dc, RECT{-5, -5, kW + 5, kH + 5}); }, kW * kH},
        {"one half", [&](HDC dc) { fill(dc, RECT{0, 0, kW / 2, kH}); }, kW / 2 * kH},
        {"all but the last row", [&](HDC dc) { fill(dc, RECT{0, 0, kW, kH - 1}); }, kW * (kH - 1)},
        {"the whole bitmap through a clip",
         [&](HDC dc) {
             // The rectangle passed to the fill covers everything, but only 10 by 20 pixels are
             // painted. Clearing must not be skipped on the strength of the rectangle alone.
             IntersectClipRect(dc, 10, 10, 20, 30);
             fill(dc, RECT{0, 0, kW, kH});
         },
         10 * 20},
        {"the whole bitmap moved by the window origin",
         [&](HDC dc) {
             // Logical x 10 now falls on device x 0, so the fill covers device columns -10 to 289.
             // The last ten columns are not painted and must be black.
             SetWindowOrgEx(dc, 10, 0, nullptr);
             fill(dc, RECT{0, 0, kW, kH});
         },
         (kW - 10) * kH},
        {"a hatch in transparent mode",
         [&](HDC dc) {
             // In transparent mode the gaps between the hatch lines are not painted, so they show
             // what the bitmap held before. In opaque mode they would take the background colour
             // and hide it.
             SetBkMode(dc, TRANSPARENT);
             HBRUSH b = CreateHatchBrush(HS_HORIZONTAL, kGreen);
             RECT rc{0, 0, kW, kH};
             FillRect(dc, &rc, b);
             DeleteObject(b);
         },
         -1},
        {"PatBlt of the whole bitmap",
         [&](HDC dc) {
             HBRUSH b = CreateSolidBrush(kGreen);
             HGDIOBJ old = SelectObject(dc, b);
             PatBlt(dc, 0, 0, kW, kH, PATCOPY);
             SelectObject(dc, old);
             DeleteObject(b);
         },
         kW * kH},
        {"PatBlt of a part",
         [&](HDC dc) {
             HBRUSH b = CreateSolidBrush(kGreen);
             HGDIOBJ old = SelectObject(dc, b);
             PatBlt(dc, 0, 0, kW, 3, PATCOPY);
             SelectObject(dc, old);
             DeleteObject(b);
         },
         kW * 3},
        {"a copy of a smaller bitmap",
         [&](HDC dc) {
             // The source is smaller than the rectangle asked for. Only its 5000 pixels may arrive
             // as green, and the rest of the target must read as black.
             MemDC src(100, 50, kGreen);
             BitBlt(dc, 0, 0, kW, kH, src.hdc, 0, 0, SRCCOPY);
         },
         100 * 50},
        {"a copy of an equal bitmap",
         [&](HDC dc) {
             MemDC src(kW, kH, kGreen);
             BitBlt(dc, 0, 0, kW, kH, src.hdc, 0, 0, SRCCOPY);
         },
         kW * kH},
        {"one pixel", [&](HDC dc) { SetPixel(dc, 3, 4, kGreen); }, 1},
        {"a line",
         [&](HDC dc) {
             HPEN p = CreatePen(PS_SOLID, 1, kGreen);
             HGDIOBJ old = SelectObject(dc, p);
             MoveToEx(dc, 0, 7, nullptr);
             // The end point is not drawn, so x runs from 0 to 49, which makes 50 pixels.
             LineTo(dc, 50, 7);
             SelectObject(dc, old);
             DeleteObject(p);
         },
         50},
        {"GDI+ on a part",
         [&](HDC dc) {
             Gdiplus::GpGraphics* g = nullptr;
             // A failed ASSERT leaves only this lambda. The test goes on and then fails on the
             // missing green as well.
             ASSERT_EQ(Gdiplus::GdipCreateFromHDC(dc, &g), Gdiplus::Ok);
             Gdiplus::GpSolidFill* b = nullptr;
             Gdiplus::GdipCreateSolidFill(0xFF00FF00, &b);
             Gdiplus::GdipFillRectangleI(g, b, 0, 0, 20, 10);
             Gdiplus::GdipDeleteBrush(b);
             // The graphics object draws on dc, so it has to go before the caller selects the
             // bitmap out and deletes the DC.
             Gdiplus::GdipDeleteGraphics(g);
         },
         20 * 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP b = FreshBitmap();
        ASSERT_NE(b, nullptr);
        // A new DC for each case keeps a clip, window origin or background mode set by one drawing
        // from reaching the next.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, b);
        c.draw(dc);
        SelectObject(dc, old);
        DeleteDC(dc);
        std::vector<DWORD> px(static_cast<size_t>(kW) * kH);
        GetBitmapBits(b, static_cast<LONG>(px.size() * 4), px.data());
        const int green = CountOf(px, kGreen), black = CountOf(px, kBlack);
        if (c.green >= 0) {
            EXPECT_EQ(green, c.green);
        }
        EXPECT_GT(green, 0);
        // White left from the old memory is neither green nor black, so a single uncleared pixel
        // makes this sum too small.
        EXPECT_EQ(green + black, kW * kH);
        DeleteObject(b);
    }
}

TEST(NewBitmap, RowsLeftOutOfItsBitsAreBlack)
{
    LeaveWhiteMemory();
    // two of the rows given, the others not
    std::vector<DWORD> rows(static_cast<size_t>(kW) * 2, 0x0000FF00);
    HBITMAP b = CreateBitmap(kW, kH, 1, 32, nullptr);
    // The 2400 bytes fill the two topmost rows. This is the first access to the bitmap, so the 258
    // rows below must be made black as part of it.
    ASSERT_EQ(SetBitmapBits(b, static_cast<DWORD>(rows.size() * 4), rows.data()), static_cast<LONG>(rows.size() * 4));
    std::vector<DWORD> px(static_cast<size_t>(kW) * kH);
    GetBitmapBits(b, static_cast<LONG>(px.size() * 4), px.data());
    EXPECT_EQ(CountOf(px, kGreen), kW * 2);
    EXPECT_EQ(CountOf(px, kBlack), kW * (kH - 2));
    DeleteObject(b);
    // all rows given at creation
    std::vector<DWORD> all(static_cast<size_t>(kW) * kH, 0x0000FF00);
    // Here the bits cover the whole bitmap, so none of it may be cleared after they have been
    // copied in.
    b = CreateBitmap(kW, kH, 1, 32, all.data());
    GetBitmapBits(b, static_cast<LONG>(px.size() * 4), px.data());
    EXPECT_EQ(CountOf(px, kGreen), kW * kH);
    DeleteObject(b);
}

}  // namespace

/*
 * Checks that the buffer takes drawing in the target's own coordinates and copies it over once, on
 * destruction. Pixel tests on a bitmap show which area changes, and a recording context shows the
 * exact copy call.
 */
#include "framework/backbufferdc.h"

#include "drawing_fixture.h"
#include "platform/gdi/recording.h"

namespace {

TEST(BackBuffer, DrawsAtTheTargetsCoordinatesAndCopiesOnDestruction)
{
    TestBitmapDC target(200, 100);
    {
        CBackBufferDC buf(&target, CRect(100, 50, 150, 80));
        buf.FillSolid(RGB(0, 0, 255));
        buf.SetPixel(100, 50, RGB(255, 0, 0));
        buf.SetPixel(149, 79, RGB(0, 255, 0));
        EXPECT_EQ(target.GetPixel(100, 50), RGB(255, 255, 255));  // nothing shows before the copy
    }
    EXPECT_EQ(target.GetPixel(100, 50), RGB(255, 0, 0));
    EXPECT_EQ(target.GetPixel(149, 79), RGB(0, 255, 0));
    EXPECT_EQ(target.GetPixel(120, 60), RGB(0, 0, 255));
    EXPECT_EQ(target.GetPixel(99, 50), RGB(255, 255, 255));
    // Right and bottom edges lie outside the rectangle: (149, 79) is its last pixel and (150, 80)
    // is untouched.
    EXPECT_EQ(target.GetPixel(150, 80), RGB(255, 255, 255));
    // 50 by 30 pixels are 1500, less the two set in other colours.
    EXPECT_EQ(target.Count(RGB(0, 0, 255)), 50 * 30 - 2);
}

TEST(BackBuffer, WithoutRectangleItTakesTheClipBoxAndCopiesOnlyThat)
{
    TestBitmapDC target(60, 40);
    target.IntersectClipRect(10, 5, 30, 25);
    {
        CBackBufferDC buf(&target, static_cast<CWnd*>(nullptr));
        EXPECT_EQ(buf.GetBufferRect(), CRect(10, 5, 30, 25));
        buf.FillSolid(RGB(255, 0, 0));
    }
    // The clip is lifted because pixels outside it could not be read back. The clip box was 20 by
    // 20.
    target.SelectClipRgn(nullptr);
    EXPECT_EQ(target.Count(RGB(255, 0, 0)), 20 * 20);
    EXPECT_EQ(target.GetPixel(10, 5), RGB(255, 0, 0));
    EXPECT_EQ(target.GetPixel(9, 5), RGB(255, 255, 255));
}

TEST(BackBuffer, OneCopyPerPassAndNoneWithoutCreate)
{
    CGdiRecordLog log;
    CDC target;
    target.Attach(CreateRecordingDC(300, 200, &log));
    {
        CBackBufferDC nothing;
    }
    EXPECT_EQ(log.Count("BitBlt"), 0u);
    {
        CBackBufferDC buf(&target, CRect(20, 10, 120, 60));
        buf.Rectangle(20, 10, 50, 30);
    }
    auto blits = log.Find("BitBlt");
    ASSERT_EQ(blits.size(), 1u);
    // Position, size, source position and operation. Source and target positions are equal because
    // the buffer shares the target's coordinates.
    EXPECT_EQ(blits[0].args, (std::vector<long>{20, 10, 100, 50, 20, 10, static_cast<long>(SRCCOPY)}));
}

}  // namespace

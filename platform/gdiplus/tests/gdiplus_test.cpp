// The GDI+ subset, checked on the pixels of memory bitmaps and on the recording device context.
#include "platform/gdi/recording.h"
#include "platform/gdi/tests/gdi_fixture.h"
#include "platform/gdiplus/gdiplus.h"

#include <QImage>

#include <cmath>
#include <cstring>

using namespace Gdiplus;

namespace {

// Owns a graphics object for one scope. In the tests it is declared after the bitmap whose device
// context it draws on, so it is destroyed first; several tests close the scope early, before they
// change the mapping back or read pixels.
struct G
{
    GpGraphics* g = nullptr;
    // A failed creation is recorded and the test runs on with a null graphics, because Google
    // Test's ASSERT macros return from the function and cannot be used in a constructor.
    explicit G(HDC hdc) { EXPECT_EQ(GdipCreateFromHDC(hdc, &g), Ok); }
    ~G() { GdipDeleteGraphics(g); }
    operator GpGraphics*() const { return g; }
};

// Owns a solid brush for one scope. Its colour is an ARGB value with alpha in the top byte and red
// above blue, so opaque red is 0xFFFF0000, while the COLORREF read back from a device context has
// red in the lowest byte.
struct Solid
{
    GpSolidFill* b = nullptr;
    explicit Solid(ARGB c) { GdipCreateSolidFill(c, &b); }
    ~Solid() { GdipDeleteBrush(b); }
    operator GpBrush*() const { return b; }
};

// COLORREF is laid out as 0x00BBGGRR, so i is 0 for red, 1 for green and 2 for blue: RGB(128, 0,
// 128) gives 128, 0, 128.
int Channel(COLORREF c, int i) { return (c >> (8 * i)) & 0xFF; }

// Colours within a tolerance per channel.
bool Near(COLORREF a, COLORREF b, int tol)
{
    // Channels are compared one by one, not summed, and a difference of exactly tol still passes.
    // The top byte is ignored.
    for (int i = 0; i < 3; ++i)
        if (std::abs(Channel(a, i) - Channel(b, i)) > tol) return false;
    return true;
}

TEST(GdiplusFill, SolidRectangleWithoutSmoothingIsExact)
{
    MemDC m(10, 10);
    {
        G g(m.hdc);
        Solid red(0xFFFF0000);
        EXPECT_EQ(GdipFillRectangleI(g, red, 2, 3, 4, 5), Ok);
    }
    // 4 by 5 pixels make 20. The right and bottom edges are exclusive: the fill covers x 2 to 5
    // and y 3 to 7, so (5, 7) is the last red pixel and (6, 7) the first one left white.
    EXPECT_EQ(m.Count(kRed), 20);
    EXPECT_EQ(m.At(2, 3), kRed);
    EXPECT_EQ(m.At(5, 7), kRed);
    EXPECT_EQ(m.At(6, 7), kWhite);
}

TEST(GdiplusFill, FollowsTheDeviceContextsMapping)
{
    MemDC m(20, 20);
    SetWindowOrgEx(m.hdc, 100, 50, nullptr);  // as a back buffer places its rectangle
    {
        // The graphics has to be made after the origin is set, since it works with the mapping
        // found at its creation. Logical (100, 50) then lands on device (0, 0).
        G g(m.hdc);
        Solid red(0xFFFF0000);
        GdipFillRectangleI(g, red, 100, 50, 2, 2);
    }
    // With the origin back at zero, logical and device coordinates agree again for the checks.
    SetWindowOrgEx(m.hdc, 0, 0, nullptr);
    EXPECT_EQ(m.At(0, 0), kRed);
    EXPECT_EQ(m.At(1, 1), kRed);
    EXPECT_EQ(m.Count(kRed), 4);
    // the zoom of the instrument views: anisotropic with thousandfold extents, 200 %
    m.Fill(kWhite);
    // The mode comes before the extents, because GDI ignores extent calls while the mode is
    // MM_TEXT.
    SetMapMode(m.hdc, MM_ANISOTROPIC);
    SetWindowExtEx(m.hdc, 1000, 1000, nullptr);
    SetViewportExtEx(m.hdc, 2000, 2000, nullptr);
    {
        G g(m.hdc);
        Solid blue(0xFF0000FF);
        // At twice the size x 1 to 4 becomes 2 to 8 and y 1 to 3 becomes 2 to 6, which is 6 by 4
        // or 24 pixels, with corners at (2, 2) and (7, 5).
        GdipFillRectangleI(g, blue, 1, 1, 3, 2);
    }
    SetMapMode(m.hdc, MM_TEXT);
    EXPECT_EQ(m.Count(kBlue), 24);
    EXPECT_EQ(m.At(2, 2), kBlue);
    EXPECT_EQ(m.At(7, 5), kBlue);
}

TEST(GdiplusFill, ClipAndStateAndTransforms)
{
    MemDC m(20, 20);
    G g(m.hdc);
    Solid red(0xFFFF0000);
    GraphicsState st = 0;
    GdipSaveGraphics(g, &st);
    GdipTranslateWorldTransform(g, 5, 5, MatrixOrderPrepend);
    GdipSetClipRectI(g, 0, 0, 3, 3, CombineModeReplace);  // in world units: device 5..8
    GdipTranslateWorldTransform(g, 100, 100, MatrixOrderPrepend);  // later transforms do not move the clip
    GdipTranslateWorldTransform(g, -100, -100, MatrixOrderPrepend);
    // Under the translation by 5 this rectangle spans device 0 to 30 and covers the whole bitmap,
    // so the clip alone decides what turns red: 3 by 3 pixels from (5, 5).
    GdipFillRectangleI(g, red, -5, -5, 30, 30);
    EXPECT_EQ(m.Count(kRed), 9);
    EXPECT_EQ(m.At(5, 5), kRed);
    // Restoring must undo both the translation and the clip. Were either left, the next fill at
    // the origin would not paint its four pixels at device (0, 0).
    GdipRestoreGraphics(g, st);
    m.Fill(kWhite);
    GdipFillRectangleI(g, red, 0, 0, 2, 2);
    EXPECT_EQ(m.At(0, 0), kRed);
    EXPECT_EQ(m.Count(kRed), 4);
    RectF clip;
    GdipGetClipBounds(g, &clip);
    // With no clip set, the bounds are those of the surface, 20 pixels wide.
    EXPECT_EQ(clip.Width, 20);
    // the device context's clip limits GDI+ too
    IntersectClipRect(m.hdc, 0, 0, 1, 20);
    m.Fill(kWhite);
    // The clip was narrowed after the graphics was made and still counts, unlike a later change of
    // mapping. One column of 20 pixels is left to paint.
    GdipFillRectangleI(g, red, 0, 0, 20, 20);
    EXPECT_EQ(m.Count(kRed), 20);
}

TEST(GdiplusFill, PageUnitAndScale)
{
    MemDC m(60, 10);
    G g(m.hdc);
    Solid red(0xFFFF0000);
    GdipSetPageUnit(g, UnitMillimeter);
    GdipFillRectangle(g, red, 0, 0, 10, 1);  // 10 mm at 96 dots an inch: 37.8 pixels
    // 10 / 25.4 * 96 is 37.8, so the centre of pixel 37 lies inside the edge and that of pixel 38
    // outside. Row 1 is inside as well, as 1 mm is about 3.8 pixels high.
    EXPECT_EQ(m.At(37, 1), kRed);
    EXPECT_EQ(m.At(38, 1), kWhite);
    m.Fill(kWhite);
    // The unit goes back to pixels first, so that the scale of 2 acts alone: 3 by 2 units become 6
    // by 4 pixels starting at (2, 2).
    GdipSetPageUnit(g, UnitPixel);
    GdipSetPageScale(g, 2.0f);
    GdipFillRectangle(g, red, 1, 1, 3, 2);
    EXPECT_EQ(m.Count(kRed), 24);
    EXPECT_EQ(m.At(2, 2), kRed);
}

TEST(GdiplusFill, InterleavesWithGdiOnOneDeviceContext)
{
    MemDC m(10, 3);
    G g(m.hdc);
    Solid red(0xFFFF0000);
    GdipFillRectangleI(g, red, 0, 0, 10, 1);
    MoveToEx(m.hdc, 0, 1, nullptr);
    // LineTo leaves out its end point, so going to x 10 paints pixels 0 to 9, in the black of the
    // default pen.
    LineTo(m.hdc, 10, 1);
    SetWindowOrgEx(m.hdc, -3, 0, nullptr);  // GDI+ keeps the mapping it was made with
    // Had the graphics followed the new origin, the two pixels would start at x 3; the row check
    // below expects them at x 0.
    GdipFillRectangleI(g, red, 0, 2, 2, 1);
    SetWindowOrgEx(m.hdc, 0, 0, nullptr);
    EXPECT_EQ(m.Row(0, kRed), "##########");
    EXPECT_EQ(m.Row(1, kBlack), "##########");
    EXPECT_EQ(m.Row(2, kRed), "##........");
    HDC hdc = nullptr;
    // From here until GdipReleaseDC the device context is lent to the caller, and drawing through
    // the graphics is refused with ObjectBusy instead of being mixed in.
    EXPECT_EQ(GdipGetDC(g, &hdc), Ok);
    EXPECT_EQ(hdc, m.hdc);
    EXPECT_EQ(GdipFillRectangleI(g, red, 0, 0, 1, 1), ObjectBusy);
    EXPECT_EQ(GdipReleaseDC(g, hdc), Ok);
}

TEST(GdiplusPen, InsetAlignmentKeepsTheStrokeInside)
{
    MemDC m(12, 12);
    {
        G g(m.hdc);
        GpPen* pen = nullptr;
        GdipCreatePen1(0xFF0000FF, 2, UnitWorld, &pen);
        // A centred pen of width 2 would straddle the outline and paint columns 9 and 10 on the
        // right. Inset moves the stroke to columns 8 and 9, which is why (10, 5) must stay white.
        GdipSetPenAlignment(pen, PenAlignmentInset);
        GdipDrawRectangleI(g, pen, 0, 0, 10, 10);
        GdipDeletePen(pen);
    }
    EXPECT_EQ(m.Row(0, kBlue, 0, 12), "##########..");
    EXPECT_EQ(m.Row(5, kBlue, 0, 12), "##......##..");
    EXPECT_EQ(m.Row(9, kBlue, 0, 12), "##########..");
    EXPECT_EQ(m.At(10, 5), kWhite);
}

TEST(GdiplusPathGradient, CentreAndSurroundColoursOnAnEllipse)
{
    MemDC m(101, 101);
    {
        G g(m.hdc);
        GpPath* path = nullptr;
        GdipCreatePath(FillModeAlternate, &path);
        GdipAddPathEllipse(path, 0, 0, 100, 100);
        GpPathGradient* pg = nullptr;
        ASSERT_EQ(GdipCreatePathGradientFromPath(path, &pg), Ok);
        GdipSetPathGradientCenterColor(pg, 0xFFFF0000);
        ARGB surround = 0xFF0000FF;
        // The count is passed by pointer because the call also writes it. A single colour serves
        // for the whole boundary.
        INT n = 1;
        EXPECT_EQ(GdipSetPathGradientSurroundColorsWithCount(pg, &surround, &n), Ok);
        PointF c{50, 50};
        GdipSetPathGradientCenterPoint(pg, &c);
        GdipFillPath(g, pg, path);
        GdipDeleteBrush(pg);
        GdipDeletePath(path);
    }
    EXPECT_TRUE(Near(m.At(50, 50), kRed, 8)) << std::hex << m.At(50, 50);
    // The pixel centre at y 2.5 is 47.5 of 50 out from the middle, about 95 % blue, hence the
    // wider tolerance than at the centre.
    EXPECT_TRUE(Near(m.At(50, 2), kBlue, 16)) << std::hex << m.At(50, 2);
    // half way out: half and half
    EXPECT_TRUE(Near(m.At(75, 50), RGB(128, 0, 128), 12)) << std::hex << m.At(75, 50);
    EXPECT_EQ(m.At(2, 2), kWhite);  // outside the ellipse nothing is painted
}

TEST(GdiplusPathGradient, RectanglePathWithAnOffCentrePoint)
{
    // a rectangular path gradient, as the power button's indicator uses
    MemDC m(40, 40);
    {
        G g(m.hdc);
        GpPath* path = nullptr;
        GdipCreatePath(FillModeAlternate, &path);
        GdipAddPathRectangle(path, 0, 0, 40, 20);
        GpPathGradient* pg = nullptr;
        GdipCreatePathGradientFromPath(path, &pg);
        GdipSetPathGradientCenterColor(pg, 0xFFFFFFFF);
        ARGB surround = 0xFF000000;
        INT n = 1;
        GdipSetPathGradientSurroundColorsWithCount(pg, &surround, &n);
        PointF c{10, 5};
        GdipSetPathGradientCenterPoint(pg, &c);
        // The fill goes through a plain rectangle rather than the path; the brush itself decides
        // where there is colour.
        GdipFillRectangle(g, pg, 0, 0, 40, 20);
        GdipDeleteBrush(pg);
        GdipDeletePath(path);
    }
    // The pixel centre lies half a pixel off the centre point, so the colour is a little below
    // full white.
    EXPECT_TRUE(Near(m.At(10, 5), kWhite, 20)) << std::hex << m.At(10, 5);
    EXPECT_TRUE(Near(m.At(39, 19), kBlack, 20)) << std::hex << m.At(39, 19);
    // along the ray to the right edge the brightness falls linearly: at x 25 half the way
    EXPECT_NEAR(Channel(m.At(25, 5), 0), 128, 10);
    // the falling side is steeper on the short side: x 5 is half way to the left edge
    EXPECT_NEAR(Channel(m.At(5, 5), 0), 128, 14);
    EXPECT_EQ(m.At(20, 30), kWhite);  // below the path: untouched
    // a triangular blend puts the centre colour at the focus
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    GdipAddPathRectangle(path, 0, 0, 40, 40);
    GpPathGradient* pg = nullptr;
    GdipCreatePathGradientFromPath(path, &pg);
    // Only the acceptance of the blend is checked; nothing is painted with this brush.
    EXPECT_EQ(GdipSetPathGradientLinearBlend(pg, 0.5f, 1.0f), Ok);
    GdipDeleteBrush(pg);
    GdipDeletePath(path);
}

TEST(GdiplusLinearGradient, HorizontalAndScalableAngle)
{
    MemDC m(100, 10);
    {
        G g(m.hdc);
        // The gradient's rectangle equals the filled one, so the end colours fall on the first and
        // last columns and no tiling comes into view.
        RectF r{0, 0, 100, 10};
        GpLineGradient* lg = nullptr;
        ASSERT_EQ(GdipCreateLineBrushFromRectWithAngle(&r, 0xFFFF0000, 0xFF0000FF, 0, TRUE, WrapModeTile, &lg), Ok);
        GdipFillRectangle(g, lg, 0, 0, 100, 10);
        GdipDeleteBrush(lg);
    }
    EXPECT_TRUE(Near(m.At(0, 5), kRed, 6));
    EXPECT_TRUE(Near(m.At(99, 5), kBlue, 6));
    // The pixel centre at 50.5 of 100 mixes both colours almost evenly.
    EXPECT_TRUE(Near(m.At(50, 5), RGB(127, 0, 128), 6));
    // 90 degrees: from top to bottom
    MemDC v(10, 100);
    {
        G g(v.hdc);
        RectF r{0, 0, 10, 100};
        GpLineGradient* lg = nullptr;
        GdipCreateLineBrushFromRectWithAngle(&r, 0xFF000000, 0xFFFFFFFF, 90, TRUE, WrapModeTile, &lg);
        GdipFillRectangle(g, lg, 0, 0, 10, 100);
        GdipDeleteBrush(lg);
    }
    EXPECT_LT(Channel(v.At(5, 2), 0), Channel(v.At(5, 50), 0));
    EXPECT_LT(Channel(v.At(5, 50), 0), Channel(v.At(5, 97), 0));
    // A vertical gradient must not vary along a row, so both ends of row 50 are equal.
    EXPECT_EQ(Channel(v.At(0, 50), 0), Channel(v.At(9, 50), 0));
}

TEST(GdiplusImage, ColourKeyedDrawingLeavesTheKeyOut)
{
    GpBitmap* bmp = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(4, 1, 0, PixelFormat32bppARGB, nullptr, &bmp), Ok);
    // Even columns are blue and odd ones magenta, the key colour.
    for (int x = 0; x < 4; ++x) GdipBitmapSetPixel(bmp, x, 0, x % 2 ? 0xFFFF00FF : 0xFF0000FF);
    MemDC m(8, 2);
    {
        G g(m.hdc);
        GpImageAttributes* attr = nullptr;
        GdipCreateImageAttributes(&attr);
        // The key is a range from a low to a high colour; with both ends equal it matches exactly
        // one.
        GdipSetImageAttributesColorKeys(attr, ColorAdjustTypeDefault, TRUE, 0xFFFF00FF, 0xFFFF00FF);
        // Smoother modes would blend blue with magenta while stretching, and the blended pixels
        // would no longer match the key.
        GdipSetInterpolationMode(g, InterpolationModeNearestNeighbor);
        GdipDrawImageRectRectI(g, bmp, 0, 0, 8, 2, 0, 0, 4, 1, UnitPixel, attr, nullptr, nullptr);
        GdipDisposeImageAttributes(attr);
    }
    // Each source pixel becomes a 2 by 2 block, so the pattern has a period of four, and the
    // magenta blocks leave the white background showing.
    EXPECT_EQ(m.Row(0, kBlue), "##..##..");
    EXPECT_EQ(m.Row(1, kWhite), "..##..##");
    // without a key the magenta pixels are drawn
    {
        G g(m.hdc);
        GdipDrawImageI(g, bmp, 0, 0);
    }
    EXPECT_EQ(m.At(1, 0), RGB(255, 0, 255));
    GdipDisposeImage(bmp);
}

TEST(GdiplusImage, CodecsByMimeTypeAndRoundTrips)
{
    UINT n = 0, size = 0;
    ASSERT_EQ(GdipGetImageEncodersSize(&n, &size), Ok);
    // The size is in bytes and exceeds n structures, because the strings they point to are stored
    // in the same buffer. The buffer must therefore outlive the codec pointers taken below.
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
    ASSERT_EQ(GdipGetImageEncoders(n, size, codecs), Ok);
    const ImageCodecInfo* png = nullptr;
    const ImageCodecInfo* bmp = nullptr;
    for (UINT i = 0; i < n; ++i) {
        std::u16string mime(codecs[i].MimeType);
        if (mime == u"image/png") png = &codecs[i];
        if (mime == u"image/bmp") bmp = &codecs[i];
    }
    ASSERT_NE(png, nullptr);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(png->FormatID, ImageFormatPNG);
    EXPECT_EQ(bmp->FormatID, ImageFormatBMP);
    UINT dn = 0, dsize = 0;
    GdipGetImageDecodersSize(&dn, &dsize);
    EXPECT_GE(dn, n);  // GIF is read but not written

    GpBitmap* img = nullptr;
    GdipCreateBitmapFromScan0(3, 2, 0, PixelFormat32bppARGB, nullptr, &img);
    GdipBitmapSetPixel(img, 0, 0, 0xFF102030);
    // The half transparent pixel gives the image real transparency, on which the 32 bit check of
    // the BMP header below depends.
    GdipBitmapSetPixel(img, 2, 1, 0x80FF0000);
    // Both formats are lossless, so the opaque pixel must come back bit for bit, and the loaded
    // image must report the format it was saved in.
    for (const ImageCodecInfo* c : {png, bmp}) {
        std::vector<BYTE> bytes;
        ASSERT_EQ(GdipSaveImageToBuffer(img, &c->Clsid, nullptr, &bytes), Ok);
        GpImage* back = nullptr;
        ASSERT_EQ(GdipLoadImageFromBuffer(bytes.data(), bytes.size(), &back), Ok);
        GUID raw;
        GdipGetImageRawFormat(back, &raw);
        EXPECT_EQ(raw, c->FormatID);
        ARGB px = 0;
        GdipBitmapGetPixel(static_cast<GpBitmap*>(back), 0, 0, &px);
        EXPECT_EQ(px, 0xFF102030u);
        UINT w = 0;
        GdipGetImageWidth(back, &w);
        EXPECT_EQ(w, 3u);
        GdipDisposeImage(back);
    }
    // a bitmap written by the BMP encoder: the file header as the format defines it
    std::vector<BYTE> bytes;
    GdipSaveImageToBuffer(img, &bmp->Clsid, nullptr, &bytes);
    // 54 is the 14 byte file header plus the 40 byte info header. The assertion also keeps the
    // indexed reads below inside the buffer.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(bytes[10], 54);  // pixels follow the two headers
    EXPECT_EQ(bytes[28], 32);  // an image with transparency keeps 32 bits
    QImage viaQt = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
    ASSERT_FALSE(viaQt.isNull());
    // Qt's reader serves as an independent check of the file; alpha is masked off and only the
    // colour compared.
    EXPECT_EQ(viaQt.pixel(0, 0) & 0xFFFFFF, 0x102030u);
    CLSID none{};
    EXPECT_NE(GdipSaveImageToBuffer(img, &none, nullptr, &bytes), Ok);
    GdipDisposeImage(img);
    // malformed bytes are refused, not read past
    BYTE bad[40] = {'B', 'M'};
    GpImage* out = nullptr;
    // The signature is right, but 40 bytes are fewer than the two headers need, so the refusal has
    // to come from the reader's length or field checks.
    EXPECT_NE(GdipLoadImageFromBuffer(bad, sizeof bad, &out), Ok);
    BYTE junk[4] = {1, 2, 3, 4};
    EXPECT_EQ(GdipLoadImageFromBuffer(junk, sizeof junk, &out), UnknownImageFormat);
}

TEST(GdiplusText, MeasureAndAlignAboutTheOrigin)
{
    MemDC m(200, 60);
    G g(m.hdc);
    LOGFONTW lf;
    // A negative height asks for the em size rather than the cell height, so the font must report
    // 20.
    lf.lfHeight = -20;
    std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    GpFont* font = nullptr;
    ASSERT_EQ(GdipCreateFontFromLogfontW(m.hdc, &lf, &font), Ok);
    REAL size = 0;
    GdipGetFontSize(font, &size);
    EXPECT_EQ(size, 20);
    // A layout rectangle of zero width and height acts as a point: nothing wraps and nothing is
    // cut off.
    RectF origin{10, 10, 0, 0}, box;
    ASSERT_EQ(GdipMeasureString(g, u"Hello", -1, font, &origin, nullptr, &box, nullptr, nullptr), Ok);
    double advance = 4667.0 / 2048 * 20;  // Arial's advances at an em of 20
    // The advances come to about 45.6. The further 20 / 3 is the margin of a sixth of an em that
    // GDI+ adds at either side, for about 52.2 in all.
    EXPECT_NEAR(box.Width, advance + 20.0 / 3, 1.0);
    EXPECT_EQ(box.X, 10);
    EXPECT_GT(box.Height, 20);
    // centred about the origin
    GpStringFormat* fmt = nullptr;
    GdipCreateStringFormat(0, 0, &fmt);
    GdipSetStringFormatAlign(fmt, StringAlignmentCenter);
    RectF mid{100, 10, 0, 0}, cbox;
    GdipMeasureString(g, u"Hello", -1, font, &mid, fmt, &cbox, nullptr, nullptr);
    EXPECT_NEAR(cbox.X + cbox.Width / 2, 100, 0.01);
    Solid black(0xFF000000);
    // Without antialiasing each text pixel is fully black, which the exact comparison in the scan
    // below relies on.
    GdipSetTextRenderingHint(g, TextRenderingHintSingleBitPerPixelGridFit);
    EXPECT_EQ(GdipDrawString(g, u"Hello", -1, font, &mid, fmt, black), Ok);
    // The range starts inverted, so if no text is painted the middle comes out at 499 and the
    // check fails.
    int minX = 999, maxX = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (m.At(x, y) == kBlack) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // The tolerance allows for the blank space beside the outer letters, which need not be equal
    // on both sides.
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 2.5);
    EXPECT_GE(minX, static_cast<int>(cbox.X));
    // a layout rectangle wraps at words
    RectF narrow{0, 0, 70, 0}, wbox;
    INT lines = 0;
    GdipMeasureString(g, u"Hello Hello", -1, font, &narrow, nullptr, &wbox, nullptr, &lines);
    EXPECT_EQ(lines, 2);
    GdipDeleteStringFormat(fmt);
    GdipDeleteFont(font);
}

TEST(GdiplusRecording, CallsOnARecordingDeviceContextAreLogged)
{
    CGdiRecordLog log;
    HDC hdc = CreateRecordingDC(100, 100, &log);
    SetViewportOrgEx(hdc, 10, 20, nullptr);
    {
        G g(hdc);
        Solid red(0xFFFF0000);
        GdipFillRectangle(g, red, 1, 2, 3, 4);
        GpPen* pen = nullptr;
        GdipCreatePen1(0xFF00FF00, 1, UnitWorld, &pen);
        GdipDrawLine(g, pen, 0, 0, 5, 5);
        GdipDeletePen(pen);
    }
    auto fills = log.Find("GdipFillRectangle");
    ASSERT_EQ(fills.size(), 1u);
    // The reals keep the caller's own coordinates, whereas the device point has the viewport
    // origin added: 1 + 10 and 2 + 20.
    EXPECT_EQ(fills[0].reals, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(static_cast<ARGB>(fills[0].args[1]), 0xFFFF0000u);
    EXPECT_EQ(fills[0].device[0], (POINT{11, 22}));
    EXPECT_EQ(log.Count("GdipDrawLine"), 1u);
    DeleteDC(hdc);
}

TEST(GdiplusImage, BitmapsFromAndToDeviceBitmaps)
{
    MemDC m(4, 4, kBlue);
    // A bitmap must not be selected into a device context while GDI+ reads it, so it is taken out
    // here and put back after the copy is made.
    SelectObject(m.hdc, m.old);
    GpBitmap* b = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromHBITMAP(m.bmp, nullptr, &b), Ok);
    SelectObject(m.hdc, m.bmp);
    GUID raw;
    GdipGetImageRawFormat(b, &raw);
    EXPECT_EQ(raw, ImageFormatMemoryBMP);
    ARGB px = 0;
    GdipBitmapGetPixel(b, 1, 1, &px);
    // The pixels of the device bitmap come back fully opaque.
    EXPECT_EQ(px, 0xFF0000FFu);
    GdipBitmapSetPixel(b, 0, 0, 0x00000000);  // transparent: the background shows in the device bitmap
    HBITMAP hb = nullptr;
    // The last argument is the background colour, so the pixel made transparent turns red while
    // its neighbour stays blue.
    ASSERT_EQ(GdipCreateHBITMAPFromBitmap(b, &hb, 0xFFFF0000), Ok);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, hb);
    EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(dc, 1, 0), kBlue);
    // The bitmap has to be deselected first, as GDI does not delete a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(hb);
    // drawing into an image through its own graphics
    GpGraphics* ig = nullptr;
    ASSERT_EQ(GdipGetImageGraphicsContext(b, &ig), Ok);
    Solid red(0xFFFF0000);
    GdipFillRectangleI(ig, red, 2, 2, 2, 2);
    GdipDeleteGraphics(ig);
    // The fill covers x and y 2 to 3, so (3, 3) is its last pixel; it is read once the graphics is
    // gone.
    GdipBitmapGetPixel(b, 3, 3, &px);
    EXPECT_EQ(px, 0xFFFF0000u);
    GdipDisposeImage(b);
}

TEST(GdiplusHatch, PatternOnTheDeviceGrid)
{
    MemDC m(16, 8);
    {
        G g(m.hdc);
        GpHatch* h = nullptr;
        ASSERT_EQ(GdipCreateHatchBrush(HatchStyleVertical, 0xFF000000, 0xFFFFFFFF, &h), Ok);
        GdipTranslateWorldTransform(g, 3, 0, MatrixOrderPrepend);  // the grid does not move with the world
        // Starting at -3 cancels the translation, so the fill covers device x 0 to 13 and beyond
        // it up to 16 only by its width.
        GdipFillRectangle(g, h, -3, 0, 16, 8);
        GdipDeleteBrush(h);
    }
    // The pattern repeats every 8 pixels, with its line on device columns 0 and 8. A grid that
    // moved with the world would show it at 3 and 11.
    EXPECT_EQ(m.Row(0, kBlack), "#.......#.......");
}

}  // namespace

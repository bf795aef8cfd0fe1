// Enhanced and Windows metafiles: bytes written by hand from the published record layouts,
// drawings that look the same drawn directly and played back, and damaged pictures refused.
#include "platform/gdi/metafile.h"
#include "platform/gdi/recording.h"
#include "platform/gdiplus/gdiplus.h"

#include "gdi_fixture.h"

#include <QImage>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

// Builds expected or hand-made pictures byte by byte in little-endian order, whatever the
// machine's own order. Each method appends to b and returns the object, so one chain of calls can
// spell out one record.
struct Le
{
    std::vector<BYTE> b;
    Le& u16(unsigned v)
    {
        b.push_back(static_cast<BYTE>(v & 0xFF));
        b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
        return *this;
    }
    // The low half goes first, so 0x464D4520 is stored as 20 45 4D 46.
    Le& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Le& i32s(std::initializer_list<int32_t> vs)
    {
        // The cast keeps the two's complement bits, so -1 becomes FF FF FF FF.
        for (int32_t v : vs) u32(static_cast<uint32_t>(v));
        return *this;
    }
    Le& f32s(std::initializer_list<float> vs)
    {
        for (float v : vs) {
            uint32_t u;
            // Copying the bytes takes the float's bit pattern; a cast would convert its value.
            std::memcpy(&u, &v, 4);
            u32(u);
        }
        return *this;
    }
    // The count is given by the caller because the text may contain nulls, as the description
    // strings do.
    Le& text(const char16_t* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i) u16(s[i]);
        return *this;
    }
};

// Asks for the size first and then for the bytes. A handle that is refused reports 0 bytes and
// yields an empty vector.
std::vector<BYTE> EnhBits(HENHMETAFILE h)
{
    std::vector<BYTE> out(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, static_cast<UINT>(out.size()), out.data());
    return out;
}

std::vector<BYTE> WmfBits(HMETAFILE h)
{
    std::vector<BYTE> out(GetMetaFileBitsEx(h, 0, nullptr));
    GetMetaFileBitsEx(h, static_cast<UINT>(out.size()), out.data());
    return out;
}

TEST(EnhMetaFile, SmallPictureHasTheBytesOfThePublishedLayout)
{
    RECT frame{0, 0, 2540, 1270};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, u"Praxium\0Test\0");
    ASSERT_NE(dc, nullptr);
    // No extents are set, so one unit stays one pixel and the expected bounds can be read straight
    // from the points.
    SetMapMode(dc, MM_ANISOTROPIC);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    SelectObject(dc, pen);
    POINT pts[3] = {{10, 10}, {50, 10}, {50, 30}};
    Polyline(dc, pts, 3);
    INT dx[2] = {7, 8};
    TEXTMETRICW tm;
    // The line height depends on the font found on the machine, so it is measured and the text's
    // bottom derived from it.
    GetTextMetricsW(dc, &tm);
    ExtTextOutW(dc, 5, 40, 0, nullptr, u"Hi", 2, dx);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    DeleteObject(pen);
    ASSERT_NE(emf, nullptr);

    // the text's box: 15 pixels wide, one line high, top-left at the reference point
    int textBottom = 40 + tm.tmHeight - 1;
    // Boxes include their last pixel: advances 7 + 8 = 15 from x = 5 end at 5 + 15 - 1 = 19.
    Le e;
    // header: bounds in device units (the pen's half width around the line), the frame, the
    // signature, version, bytes, records, handles, description, the reference's sizes
    uint32_t total = 136 + 12 + 28 + 12 + 40 + 88 + 20;
    // The header is 108 fixed bytes plus 14 description characters of 2 bytes, 136 in all. In the
    // bounds the left edge 5 comes from the text, while 9 and 51 come from the line at 10 to 50,
    // widened by one for the pen of width 2.
    e.u32(1).u32(136).i32s({5, 9, 51, textBottom}).i32s({0, 0, 2540, 1270});
    // Seven records are the header, the five written for the calls and the end record. Two handles
    // are counted because slot 0 is reserved and the pen takes slot 1.
    e.u32(0x464D4520).u32(0x10000).u32(total).u32(7).u16(2).u16(0).u32(14).u32(108).u32(0);
    // 1920 pixels at 96 per inch are 508 mm and 1080 are 285.75 mm. The millimetre field cuts the
    // fraction off, and the micrometre field keeps it.
    e.i32s({1920, 1080, 508, 285}).u32(0).u32(0).u32(0).i32s({508000, 285750});
    e.text(u"Praxium\0Test\0\0", 14);
    e.u32(17).u32(12).u32(8);                                 // mapping mode
    e.u32(38).u32(28).u32(1).u32(0).i32s({2, 0}).u32(0xFF);   // pen in slot 1
    e.u32(37).u32(12).u32(1);                                 // selected
    // 28 bytes of type, size, bounds and count, plus three points of 4 bytes, make 40.
    e.u32(87).u32(40).i32s({9, 9, 51, 31}).u32(3);            // 16-bit polyline
    e.u16(10).u16(10).u16(50).u16(10).u16(50).u16(30);
    e.u32(84).u32(88).i32s({5, 40, 19, textBottom});          // text: bounds
    e.u32(1).u32(0).u32(0);                                   // compatible mode, no scale
    // Offsets count from the start of the record: the two characters begin at 76 and take 4 bytes,
    // the advances begin at 80 and take 8, which ends the record at 88. The box 0, 0, -1, -1 is
    // empty, as no rectangle was passed.
    e.i32s({5, 40}).u32(2).u32(76).u32(0).i32s({0, 0, -1, -1}).u32(80);
    e.text(u"Hi", 2).i32s({7, 8});
    // The last field repeats the record's size, so the end record can be found from the back of
    // the picture.
    e.u32(14).u32(20).u32(0).u32(16).u32(20);                 // end of file
    EXPECT_EQ(EnhBits(emf), e.b);

    ENHMETAHEADER h;
    ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), 108u);
    EXPECT_EQ(h.nHandles, 2);
    char16_t desc[32];
    // The 14 characters are 7 and 4 letters, a null after each string and the closing null.
    EXPECT_EQ(GetEnhMetaFileDescriptionW(emf, 32, desc), 14u);
    EXPECT_EQ(std::u16string(desc, 7), u"Praxium");
    DeleteEnhMetaFile(emf);
}

TEST(WinMetaFile, SmallPictureHasTheBytesOfThePublishedLayout)
{
    HDC dc = CreateMetaFileW(nullptr);
    ASSERT_NE(dc, nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 100, 50, nullptr);
    HBRUSH br = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(dc, br);
    Rectangle(dc, 1, 2, 30, 40);
    HMETAFILE mf = CloseMetaFile(dc);
    DeleteObject(br);
    ASSERT_NE(mf, nullptr);
    // Sizes in this format count 16-bit words: 9 + 4 + 5 + 7 + 4 + 7 + 3 = 39 words, or 78 bytes.
    // The largest record, the brush or the rectangle, has 7.
    Le e;
    // header: in memory, 9 words, version 3, size in words, objects, largest record, 0
    e.u16(1).u16(9).u16(0x300).u32(9 + 4 + 5 + 7 + 4 + 7 + 3).u16(1).u32(7).u16(0);
    // A record starts with its size in two words and its function in one, so a single parameter
    // makes 4.
    e.u32(4).u16(0x0103).u16(8);                               // mapping mode
    e.u32(5).u16(0x020C).u16(50).u16(100);                     // window extent: y, x
    // COLORREF keeps red in the lowest byte, so blue is 0xFF0000.
    e.u32(7).u16(0x02FC).u16(0).u32(0xFF0000).u16(0);          // brush in slot 0
    e.u32(4).u16(0x012D).u16(0);                               // selected
    // Parameters are stored last argument first, so the call's 1, 2, 30, 40 appears as 40, 30, 2,
    // 1.
    e.u32(7).u16(0x041B).u16(40).u16(30).u16(2).u16(1);        // bottom, right, top, left
    e.u32(3).u16(0);                                           // end
    EXPECT_EQ(WmfBits(mf), e.b);
    DeleteMetaFile(mf);
}

// A hand-made picture from the layouts alone, so the players are not tested only on what our
// recorders write: a blue brush, a black rectangle outline filled blue, a red 32-bit line.
std::vector<BYTE> HandMadeEmf()
{
    // The damage tests patch this picture by offset, so its layout must stay: signature at byte
    // 40, total size at 48, description length and place at 60 and 64, first record at 88, end
    // record in the last 20 bytes. The total is 240 bytes in 9 records.
    Le e;
    // The short 88-byte header without the later fields is used here. The frame is 40 by 20
    // pixels: 40 * 2540 / 96 = 1058 and 20 * 2540 / 96 = 529.
    e.u32(1).u32(88).i32s({0, 0, 39, 19}).i32s({0, 0, 1058, 529});
    e.u32(0x464D4520).u32(0x10000).u32(88 + 24 + 12 + 24 + 28 + 12 + 16 + 16 + 20).u32(9).u16(3).u16(0);
    e.u32(0).u32(0).u32(0).i32s({1920, 1080, 508, 285});
    e.u32(39).u32(24).u32(1).u32(0).u32(0xFF0000).u32(0);   // blue brush, slot 1
    e.u32(37).u32(12).u32(1);
    e.u32(43).u32(24).i32s({2, 2, 20, 12});                 // rectangle
    e.u32(38).u32(28).u32(2).u32(0).i32s({1, 0}).u32(0xFF);  // red pen, slot 2
    e.u32(37).u32(12).u32(2);
    e.u32(27).u32(16).i32s({25, 5});                        // move
    e.u32(54).u32(16).i32s({38, 5});                        // line
    e.u32(14).u32(20).u32(0).u32(16).u32(20);
    return e.b;
}

TEST(EnhMetaFile, HandMadePicturePlays)
{
    std::vector<BYTE> bytes = HandMadeEmf();
    ASSERT_TRUE(GdiCheckEnhMetaFile(bytes.data(), bytes.size()));
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(emf, nullptr);
    MemDC m(40, 20);
    // The target has the frame's size in pixels, so the picture plays unscaled and the record
    // coordinates are pixel coordinates.
    RECT rc{0, 0, 40, 20};
    ASSERT_TRUE(PlayEnhMetaFile(m.hdc, emf, &rc));
    EXPECT_EQ(m.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(m.At(10, 7), RGB(0, 0, 255));
    // The box from 2, 2 to 20, 12 excludes its right and bottom edges, so the last outline pixel
    // is 19, 11 and 20, 12 stays white.
    EXPECT_EQ(m.At(19, 11), RGB(0, 0, 0));
    EXPECT_EQ(m.At(20, 12), RGB(255, 255, 255));
    // The line from 25 to 38 leaves out its end point: 13 red pixels, 25 to 37, between the
    // untouched columns 24 and 38.
    EXPECT_EQ(m.Row(5, RGB(255, 0, 0), 24, 39), ".#############.");
    DeleteEnhMetaFile(emf);
}

std::vector<BYTE> HandMadeWmf()
{
    // The damage test counts on these offsets: header size at byte 2, total size at 6, first
    // record at 18. The total is 40 words, or 80 bytes.
    Le e;
    e.u16(1).u16(9).u16(0x300).u32(9 + 7 + 4 + 7 + 5 + 5 + 3).u16(1).u32(7).u16(0);
    e.u32(7).u16(0x02FC).u16(0).u32(0x00FF00).u16(0);  // green brush
    e.u32(4).u16(0x012D).u16(0);
    e.u32(7).u16(0x0418).u16(18).u16(38).u16(2).u16(2);  // ellipse: bottom, right, top, left
    e.u32(5).u16(0x0214).u16(1).u16(0);                  // move to 0, 1
    e.u32(5).u16(0x0213).u16(1).u16(10);                 // line to 10, 1
    e.u32(3).u16(0);
    return e.b;
}

TEST(WinMetaFile, HandMadePicturePlays)
{
    std::vector<BYTE> bytes = HandMadeWmf();
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(mf, nullptr);
    MemDC m(40, 20);
    // Playing a Windows metafile takes no target rectangle. The context's own mapping applies,
    // here one unit per pixel.
    ASSERT_TRUE(PlayMetaFile(m.hdc, mf));
    EXPECT_EQ(m.At(20, 10), RGB(0, 255, 0));
    // No pen is selected, so the context's black one draws the line from 0 to 10, whose end pixel
    // is left out.
    EXPECT_EQ(m.Row(1, RGB(0, 0, 0), 0, 11), "##########.");
    DeleteMetaFile(mf);
}

// ---- drawn directly and played back

using Drawing = std::function<void(HDC)>;

// One drawing for the round trips. draw runs several times, on bitmaps and on recording contexts,
// so it must give the same picture each time and delete the objects it makes.
struct Case
{
    const char* name;
    Drawing draw;
    double tolerance;  // share of pixels that may differ
};

// Tiles of 4 by 4 pixels alternate: (0 + 0) % 2 gives blue at 0, 0 and (1 + 0) % 2 gives red at 4,
// 0. The caller owns the bitmap.
HBITMAP Checker()
{
    HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP b = CreateCompatibleBitmap(screen, 16, 12);
    DeleteDC(screen);
    HGDIOBJ old = SelectObject(mem, b);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) SetPixelV(mem, x, y, ((x / 4 + y / 4) % 2) ? RGB(200, 30, 30) : RGB(20, 20, 160));
    // The bitmap has to leave this context before it is returned, because it can be selected into
    // one context at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
    return b;
}

// The list is built on the first call and shared by both round-trip tests, so a drawing added here
// is checked as an enhanced metafile, a Windows metafile and the conversion between them.
const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"shapes", [](HDC dc) {
             HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
             HGDIOBJ ob = SelectObject(dc, b);
             Rectangle(dc, 5, 5, 60, 40);
             Ellipse(dc, 70, 5, 130, 50);
             RoundRect(dc, 140, 5, 185, 45, 12, 12);
             // After the box come two points that set the start and end directions. Arcs run
             // counter-clockwise, so going from the right side to the top gives the upper right
             // quarter.
             Pie(dc, 5, 50, 60, 90, 60, 70, 30, 50);
             Chord(dc, 70, 50, 130, 90, 130, 70, 70, 70);
             Arc(dc, 140, 50, 185, 90, 185, 70, 140, 70);
             POINT poly[4] = {{10, 92}, {40, 94}, {30, 95}, {12, 95}};
             Polygon(dc, poly, 4);
             SelectObject(dc, ob);
             DeleteObject(b);
         }, 0.0},
        {"pens", [](HDC dc) {
             int y = 8;
             // CreatePen draws the broken styles at a width of one pixel, so the wider pens
             // further down are solid.
             for (int style : {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT}) {
                 HPEN p = CreatePen(style, 1, RGB(0, 0, 200));
                 HGDIOBJ op = SelectObject(dc, p);
                 MoveToEx(dc, 5, y, nullptr);
                 LineTo(dc, 180, y);
                 SelectObject(dc, op);
                 DeleteObject(p);
                 y += 8;
             }
             for (int w : {2, 3, 5}) {
                 HPEN p = CreatePen(PS_SOLID, w, RGB(200, 0, 0));
                 HGDIOBJ op = SelectObject(dc, p);
                 POINT pts[3] = {{5, y}, {90, y + 10}, {180, y}};
                 Polyline(dc, pts, 3);
                 SelectObject(dc, op);
                 DeleteObject(p);
                 y += 14;
             }
             LOGBRUSH lb{BS_SOLID, RGB(0, 150, 150), 0};
             // Dashes of 6 and gaps of 3; the count passed to ExtCreatePen must match the array.
             DWORD dashes[2] = {6, 3};
             HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, &lb, 2, dashes);
             HGDIOBJ op = SelectObject(dc, ext);
             MoveToEx(dc, 5, 92, nullptr);
             LineTo(dc, 180, 92);
             SelectObject(dc, op);
             DeleteObject(ext);
         }, 0.0},
        {"brushes", [](HDC dc) {
             RECT r1{5, 5, 60, 45};
             HBRUSH solid = CreateSolidBrush(RGB(250, 200, 0));
             FillRect(dc, &r1, solid);
             DeleteObject(solid);
             // With a transparent background the gaps between hatch lines stay unpainted. The mode
             // is put back for the drawings after it.
             SetBkMode(dc, TRANSPARENT);
             HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
             HGDIOBJ ob = SelectObject(dc, hatch);
             Rectangle(dc, 65, 5, 120, 45);
             SelectObject(dc, ob);
             DeleteObject(hatch);
             SetBkMode(dc, OPAQUE);
             HBITMAP bmp = Checker();
             HBRUSH pat = CreatePatternBrush(bmp);
             RECT r2{125, 5, 185, 45};
             FillRect(dc, &r2, pat);
             DeleteObject(pat);
             DeleteObject(bmp);
             RECT r3{5, 50, 60, 90};
             FrameRect(dc, &r3, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
             HRGN rgn = CreateRectRgn(70, 50, 110, 90);
             HRGN two = CreateRectRgn(90, 60, 130, 95);
             // The union of the two overlapping boxes is not a rectangle, so the region cannot be
             // recorded as a single box.
             CombineRgn(rgn, rgn, two, RGN_OR);
             HBRUSH b2 = CreateSolidBrush(RGB(120, 0, 120));
             FillRgn(dc, rgn, b2);
             DeleteObject(b2);
             DeleteObject(two);
             DeleteObject(rgn);
         }, 0.0},
        {"text", [](HDC dc) {
             LOGFONTW lf;
             lf.lfHeight = -14;
             std::u16string face = u"Arial";
             std::copy(face.begin(), face.end(), lf.lfFaceName);
             HFONT f = CreateFontIndirectW(&lf);
             HGDIOBJ of = SelectObject(dc, f);
             SetTextColor(dc, RGB(0, 0, 160));
             TextOutW(dc, 5, 5, u"Voltage 5 V", 11);
             SetBkMode(dc, TRANSPARENT);
             // Explicit advances of 12 put the letters at 5, 17, 29, 41 and 53 whatever the font's
             // own widths are.
             INT dx[5] = {12, 12, 12, 12, 12};
             ExtTextOutW(dc, 5, 30, 0, nullptr, u"Space", 5, dx);
             // The reference point now is the right end of the baseline, so the word ends at x =
             // 185.
             SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
             TextOutW(dc, 185, 70, u"right", 5);
             // DrawTextW expects left and top alignment when it lays text out in a box.
             SetTextAlign(dc, TA_LEFT | TA_TOP);
             RECT box{100, 5, 185, 40};
             DrawTextW(dc, u"Centred", -1, &box, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
             SelectObject(dc, of);
             DeleteObject(f);
             // Escapement is in tenths of a degree: 900 turns the text by 90 degrees, so it runs
             // upwards from y = 95.
             lf.lfEscapement = 900;
             HFONT up = CreateFontIndirectW(&lf);
             of = SelectObject(dc, up);
             TextOutW(dc, 20, 95, u"Up", 2);
             SelectObject(dc, of);
             DeleteObject(up);
         }, 0.01},
        {"clipping", [](HDC dc) {
             SaveDC(dc);
             IntersectClipRect(dc, 20, 20, 100, 70);
             ExcludeClipRect(dc, 40, 30, 60, 50);
             HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
             RECT all{0, 0, 192, 96};
             // The fill covers the whole picture, so what shows is the clip itself: the box 20, 20
             // to 100, 70 with a hole from 40, 30 to 60, 50.
             FillRect(dc, &all, b);
             // The restore removes the clip as well, so the elliptic region does not depend on the
             // box before it.
             RestoreDC(dc, -1);
             HRGN rgn = CreateEllipticRgn(110, 10, 180, 80);
             SelectClipRgn(dc, rgn);
             HBRUSH r = CreateSolidBrush(RGB(255, 0, 0));
             FillRect(dc, &all, r);
             SelectClipRgn(dc, nullptr);
             DeleteObject(rgn);
             DeleteObject(r);
             DeleteObject(b);
         }, 0.0},
        {"mapping", [](HDC dc) {
             SaveDC(dc);
             SetMapMode(dc, MM_LOMETRIC);
             // In this mode y runs upwards, so the origin is moved to the bottom edge. A y of 200
             // is 20 mm or about 76 pixels, and lands near row 96 - 76 = 20.
             SetViewportOrgEx(dc, 0, 96, nullptr);
             Rectangle(dc, 20, 20, 300, 200);
             MoveToEx(dc, 320, 20, nullptr);
             LineTo(dc, 480, 220);
             RestoreDC(dc, -1);
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 100, 100, nullptr);
             // The scales are 0.5 across and 0.25 down. With the origin at -200, x = 0 lands at
             // 200 * 0.5 = 100, so the ellipse covers columns 100 to 150.
             SetViewportExtEx(dc, 50, 25, nullptr);
             SetWindowOrgEx(dc, -200, 0, nullptr);
             Ellipse(dc, 0, 0, 100, 100);
             // The origin is now -300, so x = 0 lands at 150. The mapping is left in place at the
             // end, and Reset undoes it before pixels are read.
             OffsetWindowOrgEx(dc, -100, 0, nullptr);
             Rectangle(dc, 0, 0, 60, 200);
         }, 0.0},
        {"bitmaps", [](HDC dc) {
             HBITMAP bmp = Checker();
             // The source context and bitmap are gone before the playback, so a recording has to
             // carry the pixels itself.
             HDC mem = CreateCompatibleDC(dc);
             HGDIOBJ old = SelectObject(mem, bmp);
             BitBlt(dc, 5, 5, 16, 12, mem, 0, 0, SRCCOPY);
             StretchBlt(dc, 30, 5, 64, 48, mem, 0, 0, 16, 12, SRCCOPY);
             // Takes the inner 8 by 6 pixels from 4, 4 and enlarges them four times, which tests a
             // source offset together with scaling.
             StretchBlt(dc, 100, 5, 32, 24, mem, 4, 4, 8, 6, SRCCOPY);
             PatBlt(dc, 140, 5, 40, 20, BLACKNESS);
             SelectObject(mem, old);
             DeleteDC(mem);
             DeleteObject(bmp);
             BYTE bits[4 * 2 * 4] = {};
             for (int i = 0; i < 8; ++i) {
                 // Bytes are in the order blue, green, red, unused. Blue rises from 0 to 210 while
                 // red falls from 255 to 45, so swapped channels or rows would show.
                 bits[i * 4] = static_cast<BYTE>(i * 30);
                 bits[i * 4 + 1] = 200;
                 bits[i * 4 + 2] = static_cast<BYTE>(255 - i * 30);
             }
             BITMAPINFO bi{};
             bi.bmiHeader.biWidth = 4;
             // A positive height means the rows are stored bottom up, so the first four pixels
             // form the lower row.
             bi.bmiHeader.biHeight = 2;
             bi.bmiHeader.biBitCount = 32;
             StretchDIBits(dc, 5, 60, 80, 30, 0, 0, 4, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY);
         }, 0.0},
        {"states", [](HDC dc) {
             HPEN red = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
             HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
             HGDIOBJ op = SelectObject(dc, red);
             int s = SaveDC(dc);
             SelectObject(dc, blue);
             SetBkColor(dc, RGB(0, 255, 0));
             MoveToEx(dc, 5, 10, nullptr);
             LineTo(dc, 180, 10);
             // The restore brings the red pen and the old background back, so the line at 30 must
             // be red and 3 wide while the one at 10 is blue.
             RestoreDC(dc, s);
             MoveToEx(dc, 5, 30, nullptr);
             LineTo(dc, 180, 30);
             POINT bez[4] = {{5, 80}, {60, 40}, {120, 120}, {180, 60}};
             // Four points are one curve: the start, two control points and the end.
             PolyBezier(dc, bez, 4);
             SelectObject(dc, op);
             DeleteObject(red);
             DeleteObject(blue);
         }, 0.0},
    };
    return cases;
}

constexpr int W = 192, H = 96;  // 5080 by 2540 hundredths of a millimetre at 96 dpi
const RECT kPlayFrame{0, 0, 5080, 2540};

// The running case's name, set by the round-trip loops and used by Dump as a file name prefix. The
// Windows metafile test puts a w in front to keep its pictures apart.
std::string g_case;
void Dump(const MemDC& m, const std::string& name0)
{
    std::string name = g_case + name0;
    // Nothing is written unless the variable is set, so ordinary runs leave no files behind.
    if (!getenv("PRAXIUM_DUMP")) return;
    QImage img(m.w, m.h, QImage::Format_RGB32);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            COLORREF c = m.At(x, y);
            img.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    img.save(QString::fromStdString("/tmp/mf_" + name + ".png"));
}

// Drawings may leave a mapping mode, origins or a clip region behind, and GetPixel obeys them all.
// The origins are cleared too because text mode still applies them; extents have no effect there.
void Reset(HDC dc)
{
    // pixels are read in device units
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SelectClipRgn(dc, nullptr);
}

// Both contexts are reset first, so calling this changes their state. The loops use the size of a,
// and b must be at least as large.
int Differ(const MemDC& a, const MemDC& b)
{
    Reset(a.hdc);
    Reset(b.hdc);
    Dump(a, "a");
    Dump(b, "b");
    int n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
}

TEST(MetaFileRoundTrip, DrawingsPlayBackAsDrawn)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        g_case = c.name;
        MemDC direct(W, H);
        c.draw(direct.hdc);

        HDC rec = CreateEnhMetaFileW(nullptr, nullptr, &kPlayFrame, nullptr);
        c.draw(rec);
        HENHMETAFILE emf = CloseEnhMetaFile(rec);
        ASSERT_NE(emf, nullptr);
        MemDC played(W, H);
        // The rectangle is the recorded frame's size in pixels, so the playback does not scale.
        RECT rc{0, 0, W, H};
        ASSERT_TRUE(PlayEnhMetaFile(played.hdc, emf, &rc));
        // A tolerance of 0.0 demands an exact match; 0.01 allows 0.01 * 192 * 96 = 184 pixels, the
        // fraction cut off.
        int limit = static_cast<int>(c.tolerance * W * H);
        EXPECT_LE(Differ(direct, played), limit) << "EMF";
        DeleteEnhMetaFile(emf);
    }
}

TEST(MetaFileRoundTrip, WindowsMetafileAndItsConversionPlayBackAsDrawn)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        g_case = std::string("w") + c.name;
        MemDC direct(W, H);
        c.draw(direct.hdc);
        HDC rec = CreateMetaFileW(nullptr);
        c.draw(rec);
        HMETAFILE mf = CloseMetaFile(rec);
        ASSERT_NE(mf, nullptr);
        MemDC played(W, H);
        ASSERT_TRUE(PlayMetaFile(played.hdc, mf));
        // WMF has 16-bit text advances and no Bézier or user-styled pens: a little more room
        int limit = static_cast<int>((c.tolerance + 0.01) * W * H);
        // The extra 0.01 lets 184 pixels differ in the exact cases and 368 in the text case.
        EXPECT_LE(Differ(direct, played), limit) << "WMF";

        std::vector<BYTE> bits = WmfBits(mf);
        // Text mode with zero extents suggests no size for the converted picture.
        METAFILEPICT pict{MM_TEXT, 0, 0, nullptr};
        HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(bits.size()), bits.data(), nullptr, &pict);
        ASSERT_NE(emf, nullptr);
        ENHMETAHEADER h;
        GetEnhMetaFileHeader(emf, sizeof h, &h);
        MemDC conv(W, H);
        // the converted picture's frame is the screen: play it at the screen's size
        RECT whole{0, 0, 1920, 1080};
        // Playing at the screen's size keeps the scale at 1. The drawing lies in the top left 192
        // by 96 pixels, the part that conv holds.
        ASSERT_TRUE(PlayEnhMetaFile(conv.hdc, emf, &whole));
        EXPECT_LE(Differ(direct, conv), limit) << "WMF to EMF";
        DeleteEnhMetaFile(emf);
        DeleteMetaFile(mf);
    }
}

TEST(MetaFileRoundTrip, GdiPlusShapesAreRecordedAsGdiRecords)
{
    using namespace Gdiplus;
    // The same calls draw on a bitmap and on a recording context. The graphics object is deleted
    // inside, before the recording is closed.
    auto draw = [](HDC dc) {
        GpGraphics* g = nullptr;
        GdipCreateFromHDC(dc, &g);
        GpSolidFill* fill = nullptr;
        // These colours are alpha, red, green, blue: 0xFF0078C8 is opaque 0, 120, 200, the value
        // checked at the ellipse's centre, 10 + 80 / 2 by 10 + 60 / 2.
        GdipCreateSolidFill(0xFF0078C8, &fill);
        GdipFillEllipse(g, fill, 10, 10, 80, 60);
        GpPen* pen = nullptr;
        GdipCreatePen1(0xFFC80000, 3, UnitPixel, &pen);
        GdipDrawLine(g, pen, 100, 10, 180, 80);
        PointF p1{100, 0}, p2{180, 0};
        GpLineGradient* grad = nullptr;
        GdipCreateLineBrush(&p1, &p2, 0xFFFFFF00, 0xFF00A000, WrapModeTile, &grad);
        GdipFillRectangle(g, grad, 110, 40, 70, 40);
        GdipDeleteBrush(grad);
        GdipDeletePen(pen);
        GdipDeleteBrush(fill);
        GdipDeleteGraphics(g);
    };
    MemDC direct(W, H);
    draw(direct.hdc);
    HDC rec = CreateEnhMetaFileW(nullptr, nullptr, &kPlayFrame, nullptr);
    draw(rec);
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    ASSERT_NE(emf, nullptr);
    MemDC played(W, H);
    RECT rc{0, 0, W, H};
    ASSERT_TRUE(PlayEnhMetaFile(played.hdc, emf, &rc));
    // outlines are filled by the pixel centres both ways; edges may differ by a pixel
    EXPECT_LE(Differ(direct, played), W * H / 30);
    EXPECT_EQ(played.At(50, 40), RGB(0, 120, 200));
    EXPECT_NE(played.At(115, 60), RGB(255, 255, 255));
    DeleteEnhMetaFile(emf);
}

TEST(EnhMetaFile, PlaysScaledIntoAnotherRectangle)
{
    HDC rec = CreateEnhMetaFileW(nullptr, nullptr, &kPlayFrame, nullptr);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    RECT half{0, 0, W / 2, H};
    FillRect(rec, &half, b);
    DeleteObject(b);
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    MemDC m(W * 2, H * 2);
    RECT rc{0, 0, W * 2, H * 2};
    ASSERT_TRUE(PlayEnhMetaFile(m.hdc, emf, &rc));
    // Doubled, the red half ends at column 192. The checks sit one pixel to either side, so
    // rounding at the edge itself does not matter.
    EXPECT_EQ(m.At(W - 1, H), RGB(255, 0, 0));
    EXPECT_EQ(m.At(W + 1, H), RGB(255, 255, 255));
    // into another metafile, and that one into an image
    HDC outer = CreateEnhMetaFileW(nullptr, nullptr, &kPlayFrame, nullptr);
    RECT same{0, 0, W, H};
    // Playing into a recording context records the picture again, so the second metafile must show
    // the same halves by itself.
    PlayEnhMetaFile(outer, emf, &same);
    HENHMETAFILE emf2 = CloseEnhMetaFile(outer);
    MemDC m2(W, H);
    ASSERT_TRUE(PlayEnhMetaFile(m2.hdc, emf2, &same));
    EXPECT_EQ(m2.At(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(m2.At(W - 10, 10), RGB(255, 255, 255));
    DeleteEnhMetaFile(emf);
    DeleteEnhMetaFile(emf2);
}

TEST(EnhMetaFile, BoundsAndFrameFollowWhatWasDrawn)
{
    // No frame is given, so the header's frame has to be worked out from what is drawn.
    HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{10, 20, 106, 68};
    FillRect(rec, &r, b);
    DeleteObject(b);
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_EQ(h.rclBounds.left, 10);
    EXPECT_EQ(h.rclBounds.top, 20);
    // Bounds include their last pixel while the filled rectangle excludes its right and bottom, so
    // 106 becomes 105 and 68 becomes 67.
    EXPECT_EQ(h.rclBounds.right, 105);
    EXPECT_EQ(h.rclBounds.bottom, 67);
    // 96 pixels are 2540 hundredths of a millimetre
    EXPECT_EQ(h.rclFrame.left, 265);
    // The frame reaches the far side of the last pixel: 106 * 2540 / 96 = 2804.6, rounded to 2805,
    // and the left edge is 10 * 2540 / 96 = 264.6, rounded to 265.
    EXPECT_EQ(h.rclFrame.right, 2805);
    DeleteEnhMetaFile(emf);
}

// ---- damaged pictures

TEST(EnhMetaFile, DamagedPicturesAreRefused)
{
    std::vector<BYTE> good = HandMadeEmf();
    struct Damage
    {
        const char* what;
        std::function<void(std::vector<BYTE>&)> apply;
    };
    // Overwrites four bytes in place, low byte first, so the length stays the same and one field
    // changes.
    auto put32 = [](std::vector<BYTE>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
    };
    // Each entry breaks one rule of the layout. Byte 92 is the first record's size: 4000 runs past
    // the 240 bytes, 0 would keep a reader on the same record, and 22 is no multiple of 4.
    std::vector<Damage> damages = {
        {"truncated", [](std::vector<BYTE>& b) { b.resize(b.size() - 10); }},
        {"size beyond the data", [&](std::vector<BYTE>& b) { put32(b, 48, static_cast<uint32_t>(b.size() + 4)); }},
        {"record size beyond the end", [&](std::vector<BYTE>& b) { put32(b, 88 + 4, 4000); }},
        {"record size zero", [&](std::vector<BYTE>& b) { put32(b, 88 + 4, 0); }},
        {"unaligned record", [&](std::vector<BYTE>& b) { put32(b, 88 + 4, 22); }},
        {"no end record", [&](std::vector<BYTE>& b) { put32(b, b.size() - 20, 70); }},
        {"wrong signature", [&](std::vector<BYTE>& b) { put32(b, 40, 0x12345678); }},
        {"header larger than the data", [&](std::vector<BYTE>& b) { put32(b, 4, 0x10000); }},
        {"description outside the header", [&](std::vector<BYTE>& b) {
             // A hundred characters of 2 bytes from offset 80 would end at byte 280, beyond both
             // the 88-byte header and the picture.
             put32(b, 60, 100);
             put32(b, 64, 80);
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Each damage starts from an intact copy, so a refusal is due to that damage alone.
        std::vector<BYTE> bad = good;
        d.apply(bad);
        EXPECT_FALSE(GdiCheckEnhMetaFile(bad.data(), bad.size()));
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(bad.size()), bad.data()), nullptr);
    }
    // a record whose count claims more points than it holds is left out and reported
    std::vector<BYTE> b = good;
    Le poly;
    // The record is 28 bytes plus one point, so its own size is right and the picture loads. The
    // count of 1000 shows up when it is played, and the play returns false.
    poly.u32(87).u32(32).i32s({0, 0, 1, 1}).u32(1000).u16(1).u16(1);
    // New records go in front of the 20-byte end record, which must stay last, and the total size
    // at byte 48 is then brought up to date.
    b.insert(b.end() - 20, poly.b.begin(), poly.b.end());
    put32(b, 48, static_cast<uint32_t>(b.size()));
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
    ASSERT_NE(emf, nullptr);
    MemDC m(40, 20);
    RECT rc{0, 0, 40, 20};
    EXPECT_FALSE(PlayEnhMetaFile(m.hdc, emf, &rc));
    DeleteEnhMetaFile(emf);
}

// Records from outside with values at the ends of their ranges play without overflowing, and an
// angle arc of the published 28 bytes is drawn.
TEST(EnhMetaFile, RecordsAtTheEndsOfTheirRangesPlay)
{
    std::vector<BYTE> b = HandMadeEmf();
    Le more;
    // The lowest value is written as a difference because 0x80000000 does not fit a signed 32-bit
    // literal.
    const int32_t big = 0x7FFFFFFF, low = -0x7FFFFFFF - 1;
    // text whose advances add up past 32 bits
    more.u32(84).u32(96).i32s({0, 0, 1, 1}).u32(1).f32s({1, 1});
    more.i32s({5, 5}).u32(3).u32(76).u32(0).i32s({0, 0, 0, 0}).u32(84);
    // Three characters take 6 bytes from offset 76, so one padding word brings the advances to the
    // 4-byte boundary at 84. The first two alone add up to 4294967294.
    more.text(u"ABC", 3).u16(0).i32s({big, big, low});
    more.u32(44).u32(32).i32s({2, 2, 30, 15}).i32s({big, low});  // round rectangle, huge corners
    more.u32(41).u32(28).i32s({30, 10}).u32(6).f32s({0, 1e30f});  // angle arc, huge sweep
    more.u32(41).u32(28).i32s({30, 10}).u32(6).f32s({0, 360});    // and a whole circle
    b.insert(b.end() - 20, more.b.begin(), more.b.end());
    for (int i = 0; i < 4; ++i) b[48 + static_cast<size_t>(i)] = static_cast<BYTE>(b.size() >> (8 * i));
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
    ASSERT_NE(emf, nullptr);
    MemDC m(40, 20);
    RECT rc{0, 0, 40, 20};
    EXPECT_TRUE(PlayEnhMetaFile(m.hdc, emf, &rc));
    // The arc's centre is 30, 10 and its radius 6, so the edge is at x = 36. The red pen is still
    // selected from the records before it.
    EXPECT_EQ(m.At(36, 10), RGB(255, 0, 0));  // the circle's right edge, in the red pen
    DeleteEnhMetaFile(emf);
}

TEST(WinMetaFile, DamagedPicturesAreRefused)
{
    std::vector<BYTE> good = HandMadeWmf();
    // The patched bytes are the low halves of their fields. 255 words exceed the picture's 40, a
    // record needs at least 3 words for its size and function, and the header must give its own
    // size as 9.
    std::vector<std::pair<const char*, std::function<void(std::vector<BYTE>&)>>> damages = {
        {"truncated", [](std::vector<BYTE>& b) { b.resize(b.size() - 4); }},
        {"size in words beyond the data", [](std::vector<BYTE>& b) { b[6] = 0xFF; }},
        {"record beyond the end", [](std::vector<BYTE>& b) { b[18] = 0xFF; }},
        {"record shorter than its head", [](std::vector<BYTE>& b) { b[18] = 2; }},
        {"wrong header size", [](std::vector<BYTE>& b) { b[2] = 8; }},
    };
    for (auto& [what, apply] : damages) {
        SCOPED_TRACE(what);
        std::vector<BYTE> bad = good;
        apply(bad);
        EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(bad.size()), bad.data()), nullptr);
        // Converting must refuse the same bytes as loading does, with a null handle and no partial
        // picture.
        EXPECT_EQ(SetWinMetaFileBits(static_cast<UINT>(bad.size()), bad.data(), nullptr, nullptr), nullptr);
    }
}

TEST(MetaFileHandles, AreCheckedAndNotReused)
{
    std::vector<BYTE> bytes = HandMadeEmf();
    HENHMETAFILE a = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    HENHMETAFILE copy = CopyEnhMetaFileW(a, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_TRUE(DeleteEnhMetaFile(a));
    // A second delete of the same handle fails, and the size query after it reports 0.
    EXPECT_FALSE(DeleteEnhMetaFile(a));
    EXPECT_EQ(GetEnhMetaFileBits(a, 0, nullptr), 0u);
    // The copy has its own bytes, so it stays whole after the original is deleted.
    EXPECT_EQ(GetEnhMetaFileBits(copy, 0, nullptr), bytes.size());
    // a number taken from a file never names a metafile
    EXPECT_EQ(GetEnhMetaFileBits(reinterpret_cast<HENHMETAFILE>(uintptr_t(1)), 0, nullptr), 0u);
    // The kind of metafile is checked too: a live enhanced handle passed as a Windows metafile
    // yields 0 bytes.
    EXPECT_EQ(GetMetaFileBitsEx(reinterpret_cast<HMETAFILE>(copy), 0, nullptr), 0u);
    DeleteEnhMetaFile(copy);
}

}  // namespace

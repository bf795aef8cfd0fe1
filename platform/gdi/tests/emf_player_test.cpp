// Pictures from other programs, made here record by record from the published layouts, played
// into a memory bitmap and compared with the pixels the format defines.
#include "platform/gdi/metafile.h"

#include "gdi_fixture.h"

#include <QFont>
#include <QPointF>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// An enhanced metafile writer: a header of the size asked, the records, the end record.
// The reference device has 1000 × 1000 pixels on 1000 × 1000 mm, so the frame of 0.01 mm
// (0, 0, 10000, 10000) is 100 × 100 pixels and the picture plays 1:1 into a 100 × 100 bitmap.
class EmfWriter
{
public:
    // description: UTF-16 characters with their zeros, placed at descriptionAt (0: after the header)
    explicit EmfWriter(uint32_t headerSize = 108, std::u16string description = {}, uint32_t descriptionAt = 0)
    {
        uint32_t descBytes = static_cast<uint32_t>(description.size() * 2);
        uint32_t at = descriptionAt ? descriptionAt : headerSize;
        uint32_t size = std::max(headerSize, at + descBytes);
        size = (size + 3) / 4 * 4;
        b.assign(size, 0);
        Put(0, 1);
        Put(4, size);
        PutRect(8, 0, 0, 99, 99);
        PutRect(24, 0, 0, 10000, 10000);
        Put(40, 0x464D4520);
        Put(44, 0x10000);
        Put(56, 8);  // handles
        Put(60, static_cast<uint32_t>(description.size()));
        Put(64, description.empty() ? 0 : at);
        Put(72, 1000);
        Put(76, 1000);
        Put(80, 1000);
        Put(84, 1000);
        if (headerSize >= 108 && at >= 108) {
            Put(100, 1000000);
            Put(104, 1000000);
        }
        for (size_t i = 0; i < description.size(); ++i) {
            b[at + i * 2] = static_cast<BYTE>(description[i] & 0xFF);
            b[at + i * 2 + 1] = static_cast<BYTE>(description[i] >> 8);
        }
    }
    // One record: type, then the fields after the size as 32-bit words.
    EmfWriter& Rec(uint32_t type, std::initializer_list<int32_t> words)
    {
        std::vector<BYTE> body;
        for (int32_t w : words)
            for (int i = 0; i < 4; ++i) body.push_back(static_cast<BYTE>(static_cast<uint32_t>(w) >> (8 * i)));
        return Raw(type, body);
    }
    EmfWriter& Raw(uint32_t type, std::vector<BYTE> body)
    {
        while (body.size() % 4) body.push_back(0);
        size_t at = b.size();
        b.resize(at + 8 + body.size());
        Put(at, type);
        Put(at + 4, static_cast<uint32_t>(8 + body.size()));
        std::memcpy(b.data() + at + 8, body.data(), body.size());
        ++records;
        return *this;
    }
    static int32_t F(float f)
    {
        int32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    }
    HENHMETAFILE Finish()
    {
        Rec(14, {0, 16, 20});
        Put(48, static_cast<uint32_t>(b.size()));
        Put(52, records + 1);
        return SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
    }
    std::vector<BYTE> b;

private:
    void Put(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
    }
    void PutRect(size_t at, int32_t l, int32_t t, int32_t r, int32_t bo)
    {
        Put(at, static_cast<uint32_t>(l));
        Put(at + 4, static_cast<uint32_t>(t));
        Put(at + 8, static_cast<uint32_t>(r));
        Put(at + 12, static_cast<uint32_t>(bo));
    }
    uint32_t records = 1;
};

// A red brush in slot 1 and the null pen, selected.
void RedFill(EmfWriter& w)
{
    w.Rec(39, {1, 0, static_cast<int32_t>(kRed), 0});
    w.Rec(37, {1});
    w.Rec(37, {static_cast<int32_t>(0x80000000u | NULL_PEN)});
}

bool Play(HENHMETAFILE emf, MemDC& m)
{
    RECT rc{0, 0, 100, 100};
    return PlayEnhMetaFile(m.hdc, emf, &rc) != FALSE;
}

// The header's extensions are read only when they come before the description: a description
// right after the 88-byte base header is text, not the micrometre size.
TEST(EmfPlayer, HeaderExtensionsAreReadOnlyBeforeTheDescription)
{
    struct Case
    {
        const char* what;
        uint32_t headerSize, descriptionAt;
        bool micrometres;
    };
    const Case cases[] = {
        {"description after the base header, size 108", 108, 88, false},
        {"description after the base header, size 100", 100, 88, false},
        {"description after the pixel format fields", 108, 100, false},
        {"description after all the extensions", 108, 108, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmfWriter w(c.headerSize, std::u16string(u"Drawing program\0Picture\0\0", 25), c.descriptionAt);
        RedFill(w);
        w.Rec(43, {10, 10, 91, 91});
        HENHMETAFILE emf = w.Finish();
        ASSERT_NE(emf, nullptr);
        ENHMETAHEADER h;
        ASSERT_GT(GetEnhMetaFileHeader(emf, sizeof h, &h), 0u);
        EXPECT_EQ(h.szlMicrometers.cx, c.micrometres ? 1000000 : 0);
        EXPECT_EQ(h.cbPixelFormat, 0u);
        char16_t desc[40] = {};
        EXPECT_EQ(GetEnhMetaFileDescriptionW(emf, 40, desc), 25u);
        EXPECT_EQ(std::u16string(desc, 15), u"Drawing program");
        MemDC m(100, 100);
        EXPECT_TRUE(Play(emf, m));
        EXPECT_EQ(m.Row(50, kRed), std::string(10, '.') + std::string(80, '#') + std::string(10, '.'));
        EXPECT_EQ(m.Col(50, kRed), std::string(10, '.') + std::string(80, '#') + std::string(10, '.'));
        DeleteEnhMetaFile(emf);
    }
}

// The Windows metafile player too plays on past a record it cannot play: a polygon claiming more
// points than it holds, then an ellipse.
TEST(WmfPlayer, PlaysOnPastARecordItCannotPlay)
{
    std::vector<BYTE> b;
    auto u16 = [&](unsigned v) {
        b.push_back(static_cast<BYTE>(v & 0xFF));
        b.push_back(static_cast<BYTE>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(1);
    u16(9);
    u16(0x300);
    u32(9 + 6 + 7 + 4 + 7 + 3);
    u16(1);
    u32(7);
    u16(0);
    u32(6);  // polygon: 1000 points, one given
    u16(0x0324);
    u16(1000);
    u16(1);
    u16(1);
    u32(7);  // a red brush, selected
    u16(0x02FC);
    u16(0);
    u32(kRed);
    u16(0);
    u32(4);
    u16(0x012D);
    u16(0);
    u32(7);  // ellipse: bottom, right, top, left
    u16(0x0418);
    u16(38);
    u16(38);
    u16(2);
    u16(2);
    u32(3);
    u16(0);
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data());
    ASSERT_NE(mf, nullptr);
    MemDC m(40, 40);
    EXPECT_FALSE(PlayMetaFile(m.hdc, mf)) << "the refused record is reported";
    EXPECT_EQ(m.At(20, 20), kRed) << "the ellipse after it";
    DeleteMetaFile(mf);
}

// An 8-bit bitmap of 2 × 1 pixels whose colour table holds only the colours used.
std::vector<BYTE> StretchDibBody(int x, int y, int w, int h, int tableEntries, int usedField)
{
    std::vector<BYTE> body;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    uint32_t bmiSize = 40 + static_cast<uint32_t>(tableEntries) * 4;
    uint32_t offBmi = 80, offBits = 80 + bmiSize;
    for (int v : {0, 0, 99, 99}) u32(static_cast<uint32_t>(v));  // bounds
    for (int v : {x, y, 0, 0, 2, 1}) u32(static_cast<uint32_t>(v));
    u32(offBmi);
    u32(bmiSize);
    u32(offBits);
    u32(4);
    u32(DIB_RGB_COLORS);
    u32(SRCCOPY);
    u32(static_cast<uint32_t>(w));
    u32(static_cast<uint32_t>(h));
    // header: 2 × 1, 8 bits, no compression, the colour count field as given
    for (uint32_t v : {40u, 2u, 1u}) u32(v);
    body.push_back(1);
    body.push_back(0);
    body.push_back(8);
    body.push_back(0);
    for (uint32_t v : {0u, 4u, 0u, 0u, static_cast<uint32_t>(usedField), 0u}) u32(v);
    u32(0x000000FF);  // index 0: blue
    u32(0x00FF0000);  // index 1: red
    for (int i = 2; i < tableEntries; ++i) u32(0x0000FF00);
    body.push_back(0);
    body.push_back(1);
    body.push_back(0);
    body.push_back(0);
    return body;
}

// A record that cannot be played is left out and the picture goes on; a bitmap whose implicit
// colour table is cut short is drawn with the colours it has.
TEST(EmfPlayer, PlaysOnPastARecordItCannotPlay)
{
    EmfWriter w;
    w.Raw(81, StretchDibBody(0, 0, 40, 20, 2, 0));     // short table, colour count left 0
    w.Raw(81, StretchDibBody(0, 30, 40, 20, 2, 300));  // more colours than 8 bits hold: refused
    RedFill(w);
    w.Rec(43, {50, 50, 91, 91});
    HENHMETAFILE emf = w.Finish();
    ASSERT_NE(emf, nullptr);
    MemDC m(100, 100);
    EXPECT_FALSE(Play(emf, m)) << "the refused record is reported";
    EXPECT_EQ(m.At(10, 10), kBlue);
    EXPECT_EQ(m.At(30, 10), kRed);
    EXPECT_EQ(m.At(10, 40), kWhite) << "the refused bitmap";
    EXPECT_EQ(m.At(70, 70), kRed) << "the rectangle after it";
    DeleteEnhMetaFile(emf);
}

}  // namespace

namespace {

// Fills, edges and focus frames are recorded as the rectangles and transfers every reader takes,
// and play back onto the pixels drawn directly.
TEST(EmfRecorder, FillsEdgesAndFocusFramesPlayBackAsDrawn)
{
    struct Case
    {
        const char* what;
        void (*draw)(HDC);
    };
    const Case cases[] = {
        {"fill", [](HDC dc) {
             HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
             RECT rc{5, 7, 60, 40};
             FillRect(dc, &rc, b);
             DeleteObject(b);
         }},
        {"fill with a system colour", [](HDC dc) {
             RECT rc{0, 0, 100, 100};
             FillRect(dc, &rc, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
         }},
        {"raised and sunken edges", [](HDC dc) {
             RECT a{4, 4, 50, 30};
             DrawEdge(dc, &a, EDGE_RAISED, BF_RECT | BF_MIDDLE);
             RECT b{52, 10, 96, 90};
             DrawEdge(dc, &b, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
             RECT c{10, 60, 40, 62};
             DrawEdge(dc, &c, BDR_RAISEDOUTER, BF_BOTTOM | BF_FLAT);
         }},
        {"focus frame", [](HDC dc) {
             RECT a{3, 3, 47, 28};
             DrawFocusRect(dc, &a);
             RECT b{60, 60, 61, 90};
             DrawFocusRect(dc, &b);
         }},
    };
    RECT frame{0, 0, 2646, 2646};  // 100 pixels at 96 per inch
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemDC direct(100, 100, RGB(255, 255, 0)), played(100, 100, RGB(255, 255, 0));
        // a pen and brush of the picture's own, which the fills must not disturb
        HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
        HDC rec = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
        for (HDC dc : {direct.hdc, rec}) {
            HGDIOBJ op = SelectObject(dc, pen);
            HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
            c.draw(dc);
            Rectangle(dc, 20, 20, 80, 80);
            SelectObject(dc, op);
            SelectObject(dc, ob);
        }
        HENHMETAFILE emf = CloseEnhMetaFile(rec);
        DeleteObject(pen);
        ASSERT_NE(emf, nullptr);
        std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
        GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
        bool anyRegion = false;
        int rectangles = 0;
        for (size_t off = 108; off + 8 <= bytes.size();) {
            uint32_t type, size;
            std::memcpy(&type, bytes.data() + off, 4);
            std::memcpy(&size, bytes.data() + off + 4, 4);
            anyRegion |= type == 71;
            rectangles += type == 43 || type == 76;  // rectangles and pattern transfers
            if (size < 8) break;
            off += size;
        }
        EXPECT_FALSE(anyRegion) << "fills are rectangles, not regions";
        EXPECT_GT(rectangles, 1) << "the case is recorded beside the picture's own rectangle";
        RECT rc{0, 0, 100, 100};
        EXPECT_TRUE(PlayEnhMetaFile(played.hdc, emf, &rc));
        int differ = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) differ += direct.At(x, y) != played.At(x, y);
        EXPECT_EQ(differ, 0);
        EXPECT_LT(direct.Count(RGB(255, 255, 0)), 100 * 100 - 100) << "the case draws something";
        DeleteEnhMetaFile(emf);
    }
}

}  // namespace

namespace {

// A world transform that turns 30° about (50, 50).
void Turn30(EmfWriter& w)
{
    const double a = 30 * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    w.Rec(35, {EmfWriter::F(float(c)), EmfWriter::F(float(s)), EmfWriter::F(float(-s)), EmfWriter::F(float(c)),
               EmfWriter::F(float(50 - 50 * c + 50 * s)), EmfWriter::F(float(50 - 50 * s - 50 * c))});
}

// Where a device pixel's centre lies in the picture's own units, turned back.
QPointF Unturned(int x, int y)
{
    const double a = 30 * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    double px = x + 0.5 - 50, py = y + 0.5 - 50;
    return QPointF(px * c + py * s + 50, -px * s + py * c + 50);
}

// Shapes and bitmaps under a turning world transform come out turned, not as upright boxes:
// every pixel well inside the shape is drawn, every pixel well outside is not.
TEST(EmfPlayer, TurningWorldTransformTurnsShapesAndBitmaps)
{
    struct Case
    {
        const char* what;
        void (*add)(EmfWriter&);
        // signed distance of a picture point from the shape's edge (positive inside) and the colour inside
        double (*inside)(QPointF);
        COLORREF colour;
    };
    const Case cases[] = {
        {"rectangle", [](EmfWriter& w) { w.Rec(43, {25, 25, 75, 75}); },
         [](QPointF q) { return std::min({q.x() - 25, 75 - q.x(), q.y() - 25, 75 - q.y()}); }, kRed},
        {"ellipse", [](EmfWriter& w) { w.Rec(42, {40, 10, 60, 90}); },
         [](QPointF q) { return 10 * (1 - std::hypot((q.x() - 50) / 10, (q.y() - 50) / 40)); }, kRed},
        {"round rectangle", [](EmfWriter& w) { w.Rec(44, {25, 25, 75, 75, 10, 10}); },
         [](QPointF q) {
             // corners of radius 5: the distance from the rectangle shrunk by 5, less 5
             double dx = std::max({30 - q.x(), q.x() - 70, 0.0}), dy = std::max({30 - q.y(), q.y() - 70, 0.0});
             if (dx == 0 && dy == 0) return 5 + std::min({q.x() - 30, 70 - q.x(), q.y() - 30, 70 - q.y()});
             return 5 - std::hypot(dx, dy);
         },
         kRed},
        {"pie", [](EmfWriter& w) { w.Rec(47, {20, 20, 80, 80, 80, 50, 50, 20}); },  // the upper right quarter
         [](QPointF q) { return std::min({30 - std::hypot(q.x() - 50, q.y() - 50), q.x() - 50, 50 - q.y()}); }, kRed},
        {"bitmap", [](EmfWriter& w) { w.Raw(81, StretchDibBody(25, 25, 50, 50, 2, 2)); },  // left half blue
         [](QPointF q) { return std::min({q.x() - 25, 50 - q.x(), q.y() - 25, 75 - q.y()}); }, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmfWriter w;
        RedFill(w);
        Turn30(w);
        c.add(w);
        HENHMETAFILE emf = w.Finish();
        ASSERT_NE(emf, nullptr);
        MemDC m(100, 100);
        EXPECT_TRUE(Play(emf, m));
        int wrongInside = 0, wrongOutside = 0, inside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                double d = c.inside(Unturned(x, y));
                if (d > 1.5) {
                    ++inside;
                    wrongInside += m.At(x, y) != c.colour;
                } else if (d < -1.5) {
                    wrongOutside += m.At(x, y) == c.colour;
                }
            }
        EXPECT_GT(inside, 100);
        EXPECT_EQ(wrongInside, 0);
        EXPECT_EQ(wrongOutside, 0);
        DeleteEnhMetaFile(emf);
    }
}

// Text under a quarter turn runs down the picture.
TEST(EmfPlayer, TurningWorldTransformTurnsText)
{
    EmfWriter w;
    // a font 12 units high in slot 2, selected
    std::vector<BYTE> font(4 + 92, 0);
    font[0] = 2;
    int32_t h = -12;
    std::memcpy(font.data() + 4, &h, 4);
    int32_t weight = 400;
    std::memcpy(font.data() + 20, &weight, 4);
    const char16_t* face = u"Arial";
    for (int i = 0; face[i]; ++i) font[32 + static_cast<size_t>(i) * 2] = static_cast<BYTE>(face[i]);
    w.Raw(82, font);
    w.Rec(37, {2});
    // x' = -y + 60, y' = x: a quarter turn clockwise on the screen
    w.Rec(35, {EmfWriter::F(0), EmfWriter::F(1), EmfWriter::F(-1), EmfWriter::F(0), EmfWriter::F(60), EmfWriter::F(0)});
    std::vector<BYTE> text(68 + 8 * 2, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(text.data() + at, &v, 4); };
    put(0, 0);
    put(4, 0);
    put(8, 99);
    put(12, 99);
    put(16, 1);  // graphics mode
    float one = 1;
    std::memcpy(text.data() + 20, &one, 4);
    std::memcpy(text.data() + 24, &one, 4);
    put(28, 10);  // reference point
    put(32, 10);
    put(36, 8);   // characters
    put(40, 76);  // offset of the string from the record's start
    put(44, 0);
    for (size_t i = 0; i < 8; ++i) text[68 + i * 2] = static_cast<BYTE>("MMMMMMMM"[i]);
    w.Raw(84, text);
    HENHMETAFILE emf = w.Finish();
    ASSERT_NE(emf, nullptr);
    MemDC m(100, 100);
    EXPECT_TRUE(Play(emf, m));
    int left = 100, right = -1, top = 100, bottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (m.At(x, y) != kWhite) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    EXPECT_GT(bottom - top, 3 * (right - left)) << "the line runs down";
    EXPECT_LE(right, 52) << "left of the turned reference point";
    EXPECT_GE(top, 8);
    DeleteEnhMetaFile(emf);
}

}  // namespace

namespace {

// A font of the given height in a slot, selected.
void SelectFont(EmfWriter& w, int slot, int height, int width = 0, const char16_t* face = u"Arial")
{
    std::vector<BYTE> font(4 + 92, 0);
    font[0] = static_cast<BYTE>(slot);
    int32_t h = -height, weight = 400;
    std::memcpy(font.data() + 4, &h, 4);
    std::memcpy(font.data() + 8, &width, 4);
    std::memcpy(font.data() + 20, &weight, 4);
    for (int i = 0; face[i]; ++i) font[32 + static_cast<size_t>(i) * 2] = static_cast<BYTE>(face[i]);
    w.Raw(82, font);
    w.Rec(37, {slot});
}

// A bitmap as its info header, colour table and rows: 8 bits a pixel, or 1 for a mask.
struct Dib
{
    std::vector<BYTE> bmi, bits;
};
Dib MakeDib(int w, int h, int bpp, const std::vector<uint32_t>& table, const std::vector<int>& pixelsTopDown)
{
    Dib d;
    auto u32 = [](std::vector<BYTE>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    u32(d.bmi, 40);
    u32(d.bmi, static_cast<uint32_t>(w));
    u32(d.bmi, static_cast<uint32_t>(h));
    d.bmi.push_back(1);
    d.bmi.push_back(0);
    d.bmi.push_back(static_cast<BYTE>(bpp));
    d.bmi.push_back(0);
    for (uint32_t v : {0u, 0u, 0u, 0u, static_cast<uint32_t>(table.size()), 0u}) u32(d.bmi, v);
    for (uint32_t c : table) u32(d.bmi, c);
    size_t stride = (static_cast<size_t>(w) * static_cast<size_t>(bpp) + 31) / 32 * 4;
    d.bits.assign(stride * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = pixelsTopDown[static_cast<size_t>(y * w + x)];
            size_t row = static_cast<size_t>(h - 1 - y) * stride;  // bottom-up
            if (bpp == 8) d.bits[row + static_cast<size_t>(x)] = static_cast<BYTE>(v);
            else if (v) d.bits[row + static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    return d;
}

// A record body: the fixed words, then the bitmaps with their offsets from the record's start
// written into the words at the given indexes (offset, size, offset, size).
std::vector<BYTE> WithBitmaps(std::vector<int32_t> words, const std::vector<std::pair<size_t, const Dib*>>& dibs)
{
    size_t at = 8 + words.size() * 4;
    std::vector<BYTE> tail;
    for (const auto& [index, dib] : dibs) {
        words[index] = static_cast<int32_t>(at + tail.size());
        words[index + 1] = static_cast<int32_t>(dib->bmi.size());
        tail.insert(tail.end(), dib->bmi.begin(), dib->bmi.end());
        words[index + 2] = static_cast<int32_t>(at + tail.size());
        words[index + 3] = static_cast<int32_t>(dib->bits.size());
        tail.insert(tail.end(), dib->bits.begin(), dib->bits.end());
    }
    std::vector<BYTE> body;
    for (int32_t v : words)
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * i)));
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

const std::vector<uint32_t> kFour = {0x0000FF, 0xFF0000, 0x00FF00, 0xFFFF00};  // blue, red, green, yellow
constexpr COLORREF kPureGreen = RGB(0, 255, 0);
constexpr COLORREF kPureYellow = RGB(255, 255, 0);

TEST(EmfPlayer, SmallTextDrawsAsTheFullTextRecord)
{
    MemDC small(100, 40), full(100, 40);
    for (int k = 0; k < 2; ++k) {
        EmfWriter w;
        SelectFont(w, 2, 16);
        if (k == 0) {
            // 8-bit characters, no rectangle
            std::vector<BYTE> body;
            for (int32_t v : {10, 10, 5, 0x100 | 0x200, 1, 0, 0})
                for (int i = 0; i < 4; ++i) body.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * i)));
            for (char c : std::string("Volts")) body.push_back(static_cast<BYTE>(c));
            w.Raw(108, body);
        } else {
            std::vector<BYTE> body(68 + 10, 0);
            auto put = [&](size_t at, uint32_t v) { std::memcpy(body.data() + at, &v, 4); };
            put(16, 1);
            put(28, 10);
            put(32, 10);
            put(36, 5);
            put(40, 76);
            for (size_t i = 0; i < 5; ++i) body[68 + i * 2] = static_cast<BYTE>("Volts"[i]);
            w.Raw(84, body);
        }
        HENHMETAFILE emf = w.Finish();
        ASSERT_NE(emf, nullptr);
        MemDC& m = k == 0 ? small : full;
        RECT rc{0, 0, 100, 100};
        EXPECT_TRUE(PlayEnhMetaFile(m.hdc, emf, &rc));
        DeleteEnhMetaFile(emf);
    }
    EXPECT_GT(100 * 40 - full.Count(kWhite), 40) << "the text is drawn";
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) differ += small.At(x, y) != full.At(x, y);
    EXPECT_EQ(differ, 0);
}

TEST(EmfPlayer, FloodFillsUpToABorderOrOverASurface)
{
    EmfWriter w;
    w.Rec(38, {3, 0, 1, 0, static_cast<int32_t>(kRed)});  // red pen in slot 3
    w.Rec(37, {3});
    w.Rec(37, {static_cast<int32_t>(0x80000000u | NULL_BRUSH)});
    w.Rec(42, {20, 20, 81, 81});  // a red circle
    w.Rec(39, {1, 0, static_cast<int32_t>(kBlue), 0});
    w.Rec(37, {1});
    w.Rec(53, {50, 50, static_cast<int32_t>(kRed), 0});  // inside, up to the red border
    w.Rec(39, {2, 0, static_cast<int32_t>(kPureGreen), 0});
    w.Rec(37, {2});
    w.Rec(53, {2, 2, static_cast<int32_t>(kWhite), 1});  // the white surface outside
    HENHMETAFILE emf = w.Finish();
    ASSERT_NE(emf, nullptr);
    MemDC m(100, 100);
    EXPECT_TRUE(Play(emf, m));
    EXPECT_EQ(m.At(50, 50), kBlue);
    EXPECT_EQ(m.At(50, 25), kBlue);
    EXPECT_EQ(m.At(50, 20), kRed);
    EXPECT_EQ(m.At(5, 95), kPureGreen);
    EXPECT_EQ(m.At(22, 22), kPureGreen) << "outside the circle, inside its box";
    EXPECT_EQ(m.Count(kWhite), 0);
    DeleteEnhMetaFile(emf);
}

// A masked transfer copies the source where the mask is set and leaves the picture elsewhere;
// a parallelogram transfer places the source's corners on the three points given.
TEST(EmfPlayer, MaskedAndParallelogramTransfersPlaceTheirSource)
{
    Dib src = MakeDib(2, 2, 8, kFour, {0, 1, 2, 3});
    Dib mask = MakeDib(2, 2, 1, {0x000000, 0xFFFFFF}, {1, 1, 1, 0});
    {
        // the source scaled by its transform: each source pixel covers 10 × 10
        EmfWriter w;
        std::vector<int32_t> words = {0, 0, 99, 99, 30, 30, 20, 20, static_cast<int32_t>(0xAACC0020u), 0, 0,
                                      EmfWriter::F(0.1f), 0, 0, EmfWriter::F(0.1f), 0, 0, 0, DIB_RGB_COLORS, 0, 0, 0, 0,
                                      0, 0, DIB_RGB_COLORS, 0, 0, 0, 0};
        w.Raw(78, WithBitmaps(words, {{19, &src}, {26, &mask}}));
        HENHMETAFILE emf = w.Finish();
        ASSERT_NE(emf, nullptr);
        MemDC m(100, 100);
        EXPECT_TRUE(Play(emf, m));
        EXPECT_EQ(m.At(35, 35), kBlue);
        EXPECT_EQ(m.At(45, 35), kRed);
        EXPECT_EQ(m.At(35, 45), kPureGreen);
        EXPECT_EQ(m.At(45, 45), kWhite) << "masked out";
        EXPECT_EQ(m.At(25, 35), kWhite);
        DeleteEnhMetaFile(emf);
    }
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "plain");
        EmfWriter w;
        // a diamond: top left at (50, 10), top right at (90, 50), bottom left at (10, 50)
        std::vector<int32_t> words = {0, 0, 99, 99, 50, 10, 90, 50, 10, 50, 0, 0, 2, 2,
                                      EmfWriter::F(1), 0, 0, EmfWriter::F(1), 0, 0, 0, DIB_RGB_COLORS, 0, 0, 0, 0,
                                      0, 0, DIB_RGB_COLORS, 0, 0, 0, 0};
        std::vector<std::pair<size_t, const Dib*>> dibs{{22, &src}};
        if (masked) dibs.emplace_back(29, &mask);
        w.Raw(79, WithBitmaps(words, dibs));
        HENHMETAFILE emf = w.Finish();
        ASSERT_NE(emf, nullptr);
        MemDC m(100, 100);
        EXPECT_TRUE(Play(emf, m));
        EXPECT_EQ(m.At(50, 30), kBlue);
        EXPECT_EQ(m.At(70, 50), kRed);
        EXPECT_EQ(m.At(30, 50), kPureGreen);
        EXPECT_EQ(m.At(50, 70), masked ? kWhite : kPureYellow);
        EXPECT_EQ(m.At(15, 15), kWhite);
        EXPECT_EQ(m.At(85, 85), kWhite);
        DeleteEnhMetaFile(emf);
    }
}

// The ink of one line of text drawn in the picture: left and right edges of what is not white.
std::pair<int, int> InkOf(int width)
{
    EmfWriter w;
    SelectFont(w, 2, 20, width);
    std::vector<BYTE> body(68 + 16 * 2, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(body.data() + at, &v, 4); };
    put(16, 1);
    put(28, 2);
    put(32, 30);
    put(36, 16);
    put(40, 76);
    for (size_t i = 0; i < 16; ++i) body[68 + i * 2] = static_cast<BYTE>("Measured voltage"[i]);
    w.Raw(84, body);
    HENHMETAFILE emf = w.Finish();
    MemDC m(400, 100);
    RECT rc{0, 0, 100, 100};  // 1:1, the text runs on beyond the frame
    PlayEnhMetaFile(m.hdc, emf, &rc);
    DeleteEnhMetaFile(emf);
    int left = 400, right = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            if (m.At(x, y) != kWhite) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// A width asked for is taken against the average width the original face declares (for Arial
// at 20 pixels, 904/2048 of the em: 9 pixels), so the face's natural width is kept; twice that
// width draws the text about twice as wide.
TEST(EmfPlayer, FontWidthIsMeasuredAgainstTheOriginalFacesAverage)
{
    auto natural = InkOf(0), asked = InkOf(9), wide = InkOf(18);
    double n = natural.second - natural.first;
    ASSERT_GT(n, 50);
    EXPECT_NEAR((asked.second - asked.first) / n, 1.0, 0.06);
    EXPECT_NEAR((wide.second - wide.first) / n, 2.0, 0.15);
}

// Text drawn by glyph index in a face that is installed as it is named draws the characters
// whose glyphs those are.
TEST(EmfPlayer, GlyphIndexTextDrawsTheFacesCharacters)
{
    MemDC byChar(120, 40), byGlyph(120, 40);  // (drawing brings up the toolkit's application)
    const QString text = QStringLiteral("Ohm 5 V");
    QFont qf(QStringLiteral("DejaVu Sans"));
    qf.setPixelSize(16);
    QList<quint32> glyphs = QRawFont::fromFont(qf).glyphIndexesForString(text);
    ASSERT_EQ(glyphs.size(), text.size());
    for (bool indexes : {false, true}) {
        EmfWriter w;
        SelectFont(w, 2, 16, 0, u"DejaVu Sans");
        std::vector<BYTE> body(68 + 7 * 2 + 2, 0);
        auto put = [&](size_t at, uint32_t v) { std::memcpy(body.data() + at, &v, 4); };
        put(16, 1);
        put(28, 4);
        put(32, 10);
        put(36, 7);
        put(40, 76);
        put(44, indexes ? ETO_GLYPH_INDEX : 0);
        for (size_t i = 0; i < 7; ++i) {
            uint32_t v = indexes ? glyphs[static_cast<qsizetype>(i)] : text.at(static_cast<qsizetype>(i)).unicode();
            body[68 + i * 2] = static_cast<BYTE>(v & 0xFF);
            body[68 + i * 2 + 1] = static_cast<BYTE>(v >> 8);
        }
        w.Raw(84, body);
        HENHMETAFILE emf = w.Finish();
        ASSERT_NE(emf, nullptr);
        MemDC& m = indexes ? byGlyph : byChar;
        RECT rc{0, 0, 100, 100};
        EXPECT_TRUE(PlayEnhMetaFile(m.hdc, emf, &rc));
        DeleteEnhMetaFile(emf);
    }
    EXPECT_GT(120 * 40 - byChar.Count(kWhite), 40);
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) differ += byChar.At(x, y) != byGlyph.At(x, y);
    EXPECT_EQ(differ, 0);
}

}  // namespace

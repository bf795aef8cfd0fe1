// Metafiles under the load of a chart export: two 16384-point traces, axes and a hundred labels.
#include "platform/gdi/cdc.h"
#include "platform/gdi/metafile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds metafiles in memory and times recording, converting, checking and playing them. DrawChart
// draws the same chart into any DC it is given, so it serves both the enhanced and the old
// metafile format. The later pictures are recorded once as byte vectors, some are passed through
// Turned, which inserts rotation records, and PlayPicture turns the bytes back into a metafile and
// plays it into an Image. Handles are owned by whoever receives them: a function that returns
// bytes has already deleted its metafile.
void DrawChart(HDC dc)
{
    HPEN axis = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN grid = CreatePen(PS_DOT, 1, RGB(160, 160, 160));
    HPEN t1 = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HPEN t2 = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    HGDIOBJ old = SelectObject(dc, grid);
    // Eleven lines each way: x runs from 50 to 950 in steps of 90, y from 20 to 560 in steps of
    // 54.
    for (int i = 0; i <= 10; ++i) {
        MoveToEx(dc, 50 + i * 90, 20, nullptr);
        LineTo(dc, 50 + i * 90, 560);
        MoveToEx(dc, 50, 20 + i * 54, nullptr);
        LineTo(dc, 950, 20 + i * 54);
    }
    SelectObject(dc, axis);
    // Rectangle leaves out its right and bottom edges, so 951 and 561 put the border on the last
    // grid lines at 950 and 560.
    Rectangle(dc, 50, 20, 951, 561);
    std::vector<POINT> a(16384), b(16384);
    for (size_t i = 0; i < a.size(); ++i) {
        // 16384 points over 900 units put about 18 points in each column, so the polylines are
        // much denser than the pixels.
        double x = 50 + i * 900.0 / a.size();
        a[i] = POINT{static_cast<LONG>(x), static_cast<LONG>(290 + 250 * std::sin(i * 0.01))};
        b[i] = POINT{static_cast<LONG>(x), static_cast<LONG>(290 + 200 * std::cos(i * 0.013))};
    }
    SelectObject(dc, t1);
    Polyline(dc, a.data(), static_cast<int>(a.size()));
    SelectObject(dc, t2);
    Polyline(dc, b.data(), static_cast<int>(b.size()));
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < 100; ++i) {
        std::u16string label = u"U = " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u" V";
        // Ten labels to a row, 95 apart, with rows only 3 units apart, so the rows overlap. Label
        // 13 reads "U = 3 V" and lands at x 290, y 568.
        TextOutW(dc, 5 + (i % 10) * 95, 565 + (i / 10) * 3, reinterpret_cast<LPCWSTR>(label.c_str()), static_cast<int>(label.size()));
    }
    // The pens may be deleted only once none of them is selected in the DC.
    SelectObject(dc, old);
    for (HPEN p : {axis, grid, t1, t2}) DeleteObject(p);
}

// The frame is in hundredths of a millimetre: 1000 * 2540 / 96 is 26458, and 600 * 2540 / 96 is
// 15875.
const RECT kFrame{0, 0, 26458, 15875};  // 1000 by 600 pixels at 96 dots per inch

// Returns a handle that the caller must release with DeleteEnhMetaFile.
HENHMETAFILE RecordChart()
{
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kFrame, nullptr);
    DrawChart(dc);
    return CloseEnhMetaFile(dc);
}

// A memory DC with a colour bitmap selected, held for the lifetime of the object.
struct Image
{
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Image(int w, int h)
    {
        HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
        dc = CreateCompatibleDC(screen);
        // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and a
        // bitmap compatible with it would be monochrome too.
        bmp = CreateCompatibleBitmap(screen, w, h);
        DeleteDC(screen);
        old = SelectObject(dc, bmp);
    }
    ~Image()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

void BM_PlayChartEmf(benchmark::State& state)
{
    HENHMETAFILE emf = RecordChart();
    Image img(1000, 600);
    RECT rc{0, 0, 1000, 600};
    for (auto _ : state) {
        PlayEnhMetaFile(img.dc, emf, &rc);
        // Completes any batched drawing inside the pass that caused it.
        GdiFlush();
    }
    DeleteEnhMetaFile(emf);
}
BENCHMARK(BM_PlayChartEmf)->Unit(benchmark::kMillisecond);

void BM_RecordChartEmf(benchmark::State& state)
{
    for (auto _ : state) {
        HENHMETAFILE emf = RecordChart();
        benchmark::DoNotOptimize(emf);
        DeleteEnhMetaFile(emf);
    }
}
BENCHMARK(BM_RecordChartEmf)->Unit(benchmark::kMillisecond);

void BM_ConvertChartWmfToEmf(benchmark::State& state)
{
    HDC dc = CreateMetaFileW(nullptr);
    DrawChart(dc);
    HMETAFILE mf = CloseMetaFile(dc);
    // The first call, with no buffer, returns the size needed; the second one fills the vector.
    std::vector<BYTE> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    // The extents are in hundredths of a millimetre and give the converted picture its size. The
    // handle stays null because the bits are passed separately.
    METAFILEPICT pict{MM_ANISOTROPIC, kFrame.right, kFrame.bottom, nullptr};
    for (auto _ : state) {
        HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(bits.size()), bits.data(), nullptr, &pict);
        benchmark::DoNotOptimize(emf);
        DeleteEnhMetaFile(emf);
    }
    DeleteMetaFile(mf);
}
BENCHMARK(BM_ConvertChartWmfToEmf)->Unit(benchmark::kMillisecond);

void BM_CheckTenMegabyteEmf(benchmark::State& state)
{
    // the chart's records repeated up to 10 MB
    HENHMETAFILE emf = RecordChart();
    std::vector<BYTE> one(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(one.size()), one.data());
    DeleteEnhMetaFile(emf);
    // The header's own length is at byte 4, low byte first. It is read rather than assumed, since
    // a header can carry more than the basic structure.
    uint32_t hs = one[4] | one[5] << 8 | one[6] << 16 | one[7] << 24;
    // The body is what lies between the header and the 20-byte end record, so copies of it can be
    // joined without an end record in the middle.
    std::vector<BYTE> body(one.begin() + hs, one.end() - 20);
    // Whole bodies are appended until 10 MiB is reached, so the result still ends on a record
    // boundary and overshoots by less than one body.
    std::vector<BYTE> big(one.begin(), one.begin() + hs);
    while (big.size() < 10u * 1024 * 1024) big.insert(big.end(), body.begin(), body.end());
    big.insert(big.end(), one.end() - 20, one.end());
    uint32_t total = static_cast<uint32_t>(big.size());
    // Writes the new total size into the header at byte 48, low byte first.
    for (int i = 0; i < 4; ++i) big[48 + static_cast<size_t>(i)] = static_cast<BYTE>(total >> (8 * i));
    for (auto _ : state) benchmark::DoNotOptimize(GdiCheckEnhMetaFile(big.data(), big.size()));
    state.counters["MB"] = big.size() / 1048576.0;
}
BENCHMARK(BM_CheckTenMegabyteEmf)->Unit(benchmark::kMillisecond);

// ---- large pictures of our own: thousands of records of text, fills, bitmaps and transforms

std::vector<BYTE> BitsOf(HENHMETAFILE emf)
{
    std::vector<BYTE> b(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(b.size()), b.data());
    return b;
}

const RECT kPage{0, 0, 21167, 15875};  // 800 by 600 pixels at 96 dots per inch

HFONT Font(int height, const char16_t* face, int weight = FW_NORMAL)
{
    LOGFONTW lf{};
    lf.lfHeight = -height;
    // A negative height asks for the height of the characters, not of the whole cell.
    lf.lfWeight = weight;
    // Stops one short of LF_FACESIZE, so the zeroed structure always leaves a terminator.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

// 2500 labels in four fonts, some placed glyph by glyph, on opaque and clear backgrounds.
std::vector<BYTE> TextPicture()
{
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kPage, nullptr);
    HFONT fonts[] = {Font(11, u"Arial"), Font(13, u"Times New Roman"), Font(9, u"Courier New"), Font(16, u"Arial", FW_BOLD)};
    const char16_t* words[] = {u"U = 1.25 V", u"Channel A", u"f = 50 Hz", u"Resistor R12", u"0.001 s/div", u"Ohm's law"};
    for (int i = 0; i < 2500; ++i) {
        SelectObject(dc, fonts[i % 4]);
        SetTextColor(dc, RGB((i * 37) % 256, (i * 11) % 128, (i * 5) % 200));
        SetBkMode(dc, i % 3 ? TRANSPARENT : OPAQUE);
        const char16_t* w = words[i % 6];
        int n = static_cast<int>(std::char_traits<char16_t>::length(w));
        int x = (i * 53) % 760, y = (i * 29) % 590;
        // Odd labels get a fixed advance of 7 per character. As the font is chosen by i % 4, these
        // are the labels in fonts 1 and 3.
        if (i % 2) {
            std::vector<INT> dx(static_cast<size_t>(n), 7);
            ExtTextOutW(dc, x, y, 0, nullptr, reinterpret_cast<LPCWSTR>(w), static_cast<UINT>(n), dx.data());
        } else {
            TextOutW(dc, x, y, reinterpret_cast<LPCWSTR>(w), n);
        }
    }
    // Selecting a stock font releases the last of the four, so that they can be deleted.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    for (HFONT f : fonts) DeleteObject(f);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    std::vector<BYTE> b = BitsOf(emf);
    DeleteEnhMetaFile(emf);
    return b;
}

// 3000 filled rectangles, ellipses, polygons and fills in solid and hatched brushes.
std::vector<BYTE> FillPicture()
{
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kPage, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    SelectObject(dc, pen);
    for (int i = 0; i < 3000; ++i) {
        // Every fifth shape is hatched, and i % 6 stays within the six hatch styles 0 to 5: shape
        // 4 takes style 4, shape 9 style 3.
        HBRUSH b = i % 5 == 4 ? CreateHatchBrush(i % 6, RGB(0, 0, 160)) : CreateSolidBrush(RGB((i * 7) % 256, (i * 13) % 256, (i * 17) % 256));
        HGDIOBJ old = SelectObject(dc, b);
        // Widths reach 59 and heights 37, so the furthest corner is 739 + 59 = 798 by 559 + 37 =
        // 596, inside the page.
        int x = (i * 41) % 740, y = (i * 23) % 560, w = 10 + i % 50, h = 8 + i % 30;
        switch (i % 4) {
        case 0: Rectangle(dc, x, y, x + w, y + h); break;
        case 1: Ellipse(dc, x, y, x + w, y + h); break;
        case 2: {
            POINT tri[] = {{x, y + h}, {x + w / 2, y}, {x + w, y + h}};
            Polygon(dc, tri, 3);
            break;
        }
        case 3: {
            RECT rc{x, y, x + w, y + h};
            FillRect(dc, &rc, b);
            break;
        }
        }
        // The brush must leave the DC before it is deleted, as a new one is made for each shape.
        SelectObject(dc, old);
        DeleteObject(b);
    }
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    std::vector<BYTE> b = BitsOf(emf);
    DeleteEnhMetaFile(emf);
    return b;
}

// 1000 small bitmaps, copied and stretched.
std::vector<BYTE> BitmapPicture()
{
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kPage, nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 24;
    bi.bmiHeader.biHeight = 24;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    // A row takes 24 * 3 = 72 bytes, already a multiple of four as a DIB requires, so no padding
    // is needed.
    std::vector<BYTE> px(24 * 24 * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<BYTE>(i * 7);
    for (int i = 0; i < 1000; ++i) {
        // The side runs from 16 to 47, so the 24-pixel source is shrunk, enlarged or, when i % 32
        // is 8, copied at its own size.
        int x = (i * 37) % 760, y = (i * 19) % 570, s = 16 + i % 32;
        StretchDIBits(dc, x, y, s, s, 0, 0, 24, 24, px.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    }
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    std::vector<BYTE> b = BitsOf(emf);
    DeleteEnhMetaFile(emf);
    return b;
}

// A picture with a world transform before every fourth record, turning by up to 89 degrees about
// the page's middle (text in 90 angles is drawn from outlines: its glyphs are not cached).
std::vector<BYTE> Turned(const std::vector<BYTE>& in)
{
    // Copies the bytes out, so the read does not depend on the alignment of the offset.
    auto u32 = [&](const std::vector<BYTE>& b, size_t at) {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    uint32_t hs = u32(in, 4);
    std::vector<BYTE> out(in.begin(), in.begin() + hs);
    uint32_t records = u32(in, 52);
    size_t off = hs;
    int k = 0;
    while (off < in.size()) {
        // An enhanced metafile record starts with its type and its length in bytes. The walk
        // advances by that length, so the input must be a complete, well-formed chain of records.
        uint32_t type = u32(in, off), n = u32(in, off + 4);
        // Type 14 is the end record, which gets no transform before it. The test comes first, so k
        // counts the other records only.
        if (type != 14 && k++ % 4 == 0) {
            // k has already been incremented here, so the angles run 1, 5, 9 and so on to 89
            // degrees, then go on from 3.
            double a = (k % 90) * 3.14159265 / 180, c = std::cos(a), s = std::sin(a);
            // The last two terms keep the middle in place: for x 400 and y 300 the cosine and sine
            // parts cancel, and the point maps to itself.
            float f[6] = {float(c), float(s), float(-s), float(c), float(400 - 400 * c + 300 * s), float(300 - 400 * s - 300 * c)};
            // Record type 35 sets the world transform; its 32 bytes are this 8-byte head and six
            // floats. It replaces the previous transform, so the angles do not add up.
            uint32_t head[2] = {35, 32};
            out.insert(out.end(), reinterpret_cast<BYTE*>(head), reinterpret_cast<BYTE*>(head) + 8);
            out.insert(out.end(), reinterpret_cast<BYTE*>(f), reinterpret_cast<BYTE*>(f) + 24);
            ++records;
        }
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(off), in.begin() + static_cast<std::ptrdiff_t>(off + n));
        off += n;
    }
    // The inserted records change both the file size and the record count, so the header fields at
    // 48 and 52 are rewritten to match.
    uint32_t total = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + 48, &total, 4);
    std::memcpy(out.data() + 52, &records, 4);
    return out;
}

std::vector<BYTE> TurnedFills() { return Turned(FillPicture()); }
std::vector<BYTE> TurnedText() { return Turned(TextPicture()); }

// Each picture played into an image of its frame; the median and the worst of the repetitions
// are reported beside the mean.
void PlayPicture(benchmark::State& state, std::vector<BYTE> (*make)())
{
    // The picture is made before the loop, so recording it is not part of the timing.
    std::vector<BYTE> bytes = make();
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    Image img(800, 600);
    RECT rc{0, 0, 800, 600};
    for (auto _ : state) {
        PlayEnhMetaFile(img.dc, emf, &rc);
        GdiFlush();
    }
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    state.counters["records"] = h.nRecords;
    state.counters["kB"] = bytes.size() / 1024.0;
    DeleteEnhMetaFile(emf);
}
// The guard for an empty vector matters because max_element would then return end(), which must
// not be dereferenced.
double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

BENCHMARK_CAPTURE(PlayPicture, text, TextPicture)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("worst", Worst)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PlayPicture, fills, FillPicture)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("worst", Worst)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PlayPicture, bitmaps, BitmapPicture)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("worst", Worst)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PlayPicture, turned_fills, TurnedFills)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("worst", Worst)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PlayPicture, turned_text, TurnedText)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("worst", Worst)->ReportAggregatesOnly(true);

}  // namespace

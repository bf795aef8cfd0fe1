// Metafiles under the load of a chart export: two 16384-point traces, axes and a hundred labels.
#include "platform/gdi/cdc.h"
#include "platform/gdi/metafile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

void DrawChart(HDC dc)
{
    HPEN axis = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN grid = CreatePen(PS_DOT, 1, RGB(160, 160, 160));
    HPEN t1 = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HPEN t2 = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    HGDIOBJ old = SelectObject(dc, grid);
    for (int i = 0; i <= 10; ++i) {
        MoveToEx(dc, 50 + i * 90, 20, nullptr);
        LineTo(dc, 50 + i * 90, 560);
        MoveToEx(dc, 50, 20 + i * 54, nullptr);
        LineTo(dc, 950, 20 + i * 54);
    }
    SelectObject(dc, axis);
    Rectangle(dc, 50, 20, 951, 561);
    std::vector<POINT> a(16384), b(16384);
    for (size_t i = 0; i < a.size(); ++i) {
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
        TextOutW(dc, 5 + (i % 10) * 95, 565 + (i / 10) * 3, reinterpret_cast<LPCWSTR>(label.c_str()), static_cast<int>(label.size()));
    }
    SelectObject(dc, old);
    for (HPEN p : {axis, grid, t1, t2}) DeleteObject(p);
}

const RECT kFrame{0, 0, 26458, 15875};  // 1000 by 600 pixels at 96 dots per inch

HENHMETAFILE RecordChart()
{
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kFrame, nullptr);
    DrawChart(dc);
    return CloseEnhMetaFile(dc);
}

struct Image
{
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Image(int w, int h)
    {
        HDC screen = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
        dc = CreateCompatibleDC(screen);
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
    std::vector<BYTE> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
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
    uint32_t hs = one[4] | one[5] << 8 | one[6] << 16 | one[7] << 24;
    std::vector<BYTE> body(one.begin() + hs, one.end() - 20);
    std::vector<BYTE> big(one.begin(), one.begin() + hs);
    while (big.size() < 10u * 1024 * 1024) big.insert(big.end(), body.begin(), body.end());
    big.insert(big.end(), one.end() - 20, one.end());
    uint32_t total = static_cast<uint32_t>(big.size());
    for (int i = 0; i < 4; ++i) big[48 + static_cast<size_t>(i)] = static_cast<BYTE>(total >> (8 * i));
    for (auto _ : state) benchmark::DoNotOptimize(GdiCheckEnhMetaFile(big.data(), big.size()));
    state.counters["MB"] = big.size() / 1048576.0;
}
BENCHMARK(BM_CheckTenMegabyteEmf)->Unit(benchmark::kMillisecond);

}  // namespace

// The chart's costs: a full repaint through the back buffer, the layout alone, the stored form's
// round trip, and appends to a full scope buffer.
#include "charts/chart.h"
#include "charts/scopebuffer.h"
#include "platform/mfc/file.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Times a chart of two curves and a sample buffer. BenchChart sets up its axes and 16384 points
// per curve once, in its constructor, and supplies the curves through its DrawData override.
// Target provides the memory DC that the repaint and layout runs draw or measure on. The repaint
// lays the chart out once before its loop, so only drawing is timed there, while the round trip
// uses plain charts and a memory file.
constexpr int kSamples = 16384;

// The test chart of the benchmarks: X axis in ms, two value axes with titles, two curves.
class BenchChart : public CChart
{
public:
    BenchChart()
    {
        GetXAxis()->SetRange(0, 0.02, 0);
        GetXAxis()->SetTitle(CString(u"t [#s]"));
        AddAxis(0, TRUE, 1215)->SetRange(-0.01, 0.01, 0);
        // Titles the axis added one line up, so it relies on AddAxis making the new axis the
        // current one.
        m_pCurrentAxis->SetTitle(CString(u"U [#V]"));
        AddAxis(1, TRUE, 1215)->SetRange(-2, 2, 0);
        m_pCurrentAxis->SetTitle(CString(u"I [#A]"));
        m_gridX = m_gridY = LOGPEN{PS_DOT, {1, 1}, RGB(160, 160, 160)};
        for (int i = 0; i < kSamples; ++i) {
            u.push_back(0.008 * std::sin(i * 0.002));
            c.push_back(1.5 * std::cos(i * 0.003));
        }
    }
    void DrawData(CDC* dc) override
    {
        // Spreads the samples over the X range: 0.02 / 16384 is about 1.22e-6 per step, so the
        // last point lies one step short of 0.02.
        const double dx = 0.02 / kSamples;
        // DrawCurve takes no axis, so the current one must be switched before each curve; peaks of
        // 0.008 and 1.5 fit the ranges of 0.01 and 2.
        m_pCurrentAxis = m_axes[0];
        DrawCurve(dc, kSamples, dx, u.data(), LOGPEN{PS_SOLID, {1, 1}, RGB(200, 0, 0)});
        m_pCurrentAxis = m_axes[1];
        DrawCurve(dc, kSamples, dx, c.data(), LOGPEN{PS_SOLID, {1, 1}, RGB(0, 0, 200)});
    }
    std::vector<double> u, c;
};

struct Target
{
    CDC dc;
    CBitmap bitmap;
    Target(int w, int h)
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        dc.CreateCompatibleDC(nullptr);
        CDC screen;
        screen.Attach(::CreateCompatibleDC(nullptr));
        bitmap.CreateCompatibleBitmap(&screen, w, h);
        dc.SelectObject(&bitmap);
    }
};

void BM_ChartRepaint(benchmark::State& state)
{
    Target t(1000, 600);
    BenchChart chart;
    // The labels run from (100, 100) to (700, 260), all inside the 1000 by 600 area.
    for (int i = 0; i < 5; ++i) chart.AddLabel(100 + 150 * i, 100 + 40 * i, u"Label", false);
    chart.Layout(&t.dc, CRect(0, 0, 1000, 600));
    t.dc.IntersectClipRect(0, 0, 1000, 600);
    for (auto _ : state) chart.OnDraw(&t.dc);
}
BENCHMARK(BM_ChartRepaint)->Unit(benchmark::kMillisecond);

void BM_ChartLayout(benchmark::State& state)
{
    Target t(1000, 600);
    BenchChart chart;
    for (auto _ : state) {
        chart.SetResolution(96, 96);  // every axis measures again
        chart.Layout(&t.dc, CRect(0, 0, 1000, 600));
    }
}
BENCHMARK(BM_ChartLayout)->Unit(benchmark::kMicrosecond);

void BM_ChartStoredFormRoundTrip(benchmark::State& state)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CChart chart;
    for (int i = 0; i < 5; ++i) chart.AddAxis(i, TRUE, 1215)->SetTitle(CString(u"U [#V]"));
    for (int i = 0; i < 20; ++i) chart.AddLabel(10 * i, 10 * i, u"Label", false);
    for (auto _ : state) {
        CMemFile file;
        {
            // The storing archive buffers its output, so it is closed before the file is rewound
            // for reading.
            CArchive ar(&file, CArchive::store);
            chart.Serialize(ar);
            ar.Close();
        }
        file.SeekToBegin();
        // A new chart in each pass, so that every load starts from the same state.
        CChart back;
        CArchive ar(&file, CArchive::load);
        back.Serialize(ar);
        benchmark::DoNotOptimize(back.GetValueAxes().size());
    }
}
BENCHMARK(BM_ChartStoredFormRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_ScopeAppendToAFullBuffer(benchmark::State& state)
{
    CScopeBuffer b;
    b.SetSize(CScopeBuffer::kCapacity);
    SHORT s = 0;
    // One timed pass is 1000 appends, so the reported time is for a thousand samples, not one.
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) b.AppendSample(s++);
    benchmark::DoNotOptimize(b.GetCurrent()[0]);
}
BENCHMARK(BM_ScopeAppendToAFullBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace

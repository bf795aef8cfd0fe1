// Drawing the display controls: the analog meter, the text LCD matrix and its glyph strip, the
// dot-matrix LCD.
#include "framework/gdiplusplus.h"
#include "instruments/hotanalogmeter.h"
#include "instruments/hotlcd.h"
#include "instruments/hotlcdmatrix.h"
#include "instruments/viskinmanager.h"
#include "resources/praxium.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Times the painting of three display controls into a memory bitmap, and the rebuilding of the
// text matrix's glyph strip. Each benchmark calls Setup first, which registers the resources and
// creates the skin manager once per process, then fills a control with fixed content and draws it
// repeatedly. Target supplies the bitmap where something is painted.
const bool g_offscreen = [] {
    // The final 0 leaves a platform already chosen in the environment in force.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

// A 32-bit offscreen target.
struct Target
{
    Target(int w, int h)
    {
        dc.Attach(::CreateCompatibleDC(nullptr));
        bitmap = ::CreateBitmap(w, h, 1, 32, nullptr);
        old = ::SelectObject(dc.GetSafeHdc(), bitmap);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    // The old bitmap is selected back first, because GDI does not delete a bitmap properly while a
    // DC holds it. Detach takes the handle from the CDC, so the DC is deleted once.
    ~Target()
    {
        ::SelectObject(dc.GetSafeHdc(), old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc.Detach());
    }
    CDC dc;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

void Setup()
{
    // A static local runs its initialiser on the first call only, so later benchmarks reuse the
    // registered resources and skin manager.
    static bool done = [] {
        RegisterPraxiumResources();
        CreateSkinManager();
        return true;
    }();
    (void)done;
}

void BM_AnalogMeterDraw(benchmark::State& state)
{
    Setup();
    CHotAnalogMeter meter;
    meter.SetOrigin(0, 0);  // 200 x 200
    meter.m_meter.maximum = 6;
    meter.m_meter.majorStep = 1;
    meter.m_meter.minorTicks = 9;
    meter.m_meter.range2Shown = 1;
    meter.m_meter.range2From = 4.6;
    meter.m_meter.range2To = 6;
    meter.m_meter.text1 = u"rpm";
    meter.m_meter.text2 = u"*1000";
    meter.SetValue(3.3);
    Target t(200, 200);
    for (auto _ : state) {
        // A new graphics object is made in each pass, so its construction and preparation count in
        // the result.
        Gdiplusplus::GGraphics g(&t.dc);
        GetSkinManager()->PrepareGraphics(&g);
        meter.Draw(&g, GetSkinManager());
    }
}
BENCHMARK(BM_AnalogMeterDraw)->Unit(benchmark::kMillisecond);

void BM_LcdMatrixPaint(benchmark::State& state)
{
    Setup();
    CHotLcdMatrix m;
    m.m_rect = CRect(0, 0, 0, 0);
    m.SetGeometry(20, 4, 3);
    for (int i = 0; i < 4; ++i) m.SetLineFormat(i, u"Line %d: %5.2f V", i, 12.345 * i);
    // The target is sized from m_rect, so it has to come after SetGeometry; the rectangle was set
    // empty above.
    Target t(m.m_rect.Width(), m.m_rect.Height());
    for (auto _ : state) m.Paint(&t.dc);
}
BENCHMARK(BM_LcdMatrixPaint)->Unit(benchmark::kMicrosecond);

void BM_LcdMatrixStripRebuild(benchmark::State& state)
{
    Setup();
    CHotLcdMatrix m;
    m.SetGeometry(20, 4, 3);
    int dot = 3;
    for (auto _ : state) {
        // Starts at 3 and switches to 2 in the first pass, then alternates, so no pass repeats the
        // size already set.
        dot = dot == 3 ? 2 : 3;
        m.SetGeometry(20, 4, dot);  // a new dot size rebuilds the strip
    }
}
BENCHMARK(BM_LcdMatrixStripRebuild)->Unit(benchmark::kMillisecond);

void BM_DotMatrixPaint(benchmark::State& state)
{
    Setup();
    CHotLCD lcd;
    lcd.SetOrigin(0, 0);  // 128 x 64 dots of 3
    lcd.ShowText(u"12.50 JHL");
    lcd.PrintText(0, 3, u"ABCDEFGHI 0123456789");
    Target t(lcd.m_rect.Width(), lcd.m_rect.Height());
    for (auto _ : state) lcd.Paint(&t.dc, FALSE);
}
BENCHMARK(BM_DotMatrixPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

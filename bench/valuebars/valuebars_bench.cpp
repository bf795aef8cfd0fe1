// The console, the value panels and the spin control as the cards drive them: appending a reply
// stream, repainting a full console, updating a panel every measurement step, repainting a spin
// control.
#include "framework/spinlistctrl.h"
#include "framework/valuewindow.h"
#include "framework/viewconsole.h"
#include "platform/mfc/ui/app.h"
#include "resources/praxium.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

const bool g_offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

CWnd& Host()
{
    static CWnd* host = [] {
        RegisterPraxiumResources();
        AfxPumpPendingMessages();
        auto* h = new CWnd;
        h->CreateEx(0, nullptr, u"bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
        return h;
    }();
    return *host;
}

std::u16string Lines(size_t bytes)
{
    std::u16string line(79, u'x');
    line += u'\n';
    std::u16string all;
    while (all.size() < bytes) all += line;
    return all;
}

// 1 MB of 80-character lines into a console that keeps dropping its oldest lines.
void BM_ConsoleAppendMegabyte(benchmark::State& state)
{
    CViewConsoleCtrl console;
    console.Create(WS_VISIBLE, CRect(0, 0, 640, 480), &Host(), 1);
    const std::u16string text = Lines(1 << 20);
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += 80) console.AppendText(text.data() + at, 80);
        benchmark::DoNotOptimize(console.GetUsed());
    }
    console.DestroyWindow();
}
BENCHMARK(BM_ConsoleAppendMegabyte)->Unit(benchmark::kMillisecond);

// One repaint of a console window full of text.
void BM_ConsoleRepaint(benchmark::State& state)
{
    CViewConsoleCtrl console;
    console.Create(WS_VISIBLE, CRect(0, 0, 640, 480), &Host(), 1);
    const std::u16string text = Lines(64 * 1024);
    console.AppendText(text.data(), static_cast<int>(text.size()));
    for (auto _ : state) {
        console.Invalidate(FALSE);
        console.UpdateWindow();
    }
    console.DestroyWindow();
}
BENCHMARK(BM_ConsoleRepaint)->Unit(benchmark::kMicrosecond);

// A panel's new value and its redraw.
void BM_ValueWindowSetValue(benchmark::State& state)
{
    CValueWindow panel;
    panel.Create(WS_VISIBLE, CRect(0, 0, 160, 80), &Host(), 2);
    panel.SetCaption(u"U1");
    panel.m_decimals = 3;
    panel.UpdateWindow();
    double v = 0;
    for (auto _ : state) panel.SetValue(v += 0.001);
    panel.DestroyWindow();
}
BENCHMARK(BM_ValueWindowSetValue)->Unit(benchmark::kMicrosecond);

// One repaint of a spin control in its seven-segment face.
void BM_SpinListRepaint(benchmark::State& state)
{
    CSpinListCtrl spin;
    spin.Create(WS_VISIBLE, CRect(0, 0, 80, 30), &Host(), 3);
    spin.SetRange(0, 180, 0, 3);
    spin.SetSpinRange(0, 180, 90);
    spin.SetValue(90, 90);
    spin.Layout(TRUE);
    for (auto _ : state) {
        spin.Invalidate(FALSE);
        spin.UpdateWindow();
    }
}
BENCHMARK(BM_SpinListRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace


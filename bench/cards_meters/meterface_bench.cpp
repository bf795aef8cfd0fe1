// One repaint of a voltmeter's face with its gauge and its digit display both shown.
#include "cards/interface/meters/metervi.h"
#include "hardware/verface.h"
#include "instruments/layoutreader.h"
#include "instruments/viskinmanager.h"
#include "platform/gdi/cdc.h"
#include "platform/mfc/file.h"
#include "resources/praxium.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Times two ways of drawing one meter window: the whole face into a 32-bit memory bitmap, and the
// gauge and digit display alone through the window's own hotspot redraw. Both benchmarks get their
// window from OpenFace, which sets up the skin manager and loads the layout, and both destroy the
// window and free the skin manager after their loop. The platform is chosen during static
// initialisation, before main runs, and a QT_QPA_PLATFORM already in the environment wins.
const bool g_offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

struct Target
{
    Target(int w, int h)
    {
        dc.Attach(::CreateCompatibleDC(nullptr));
        bitmap = ::CreateBitmap(w, h, 1, 32, nullptr);
        // The DC's first object is kept because the destructor must select it back before it
        // deletes the bitmap.
        old = ::SelectObject(dc.GetSafeHdc(), bitmap);
    }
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

CMeterVI* OpenFace(benchmark::State& state)
{
    RegisterPraxiumResources();
    CreateSkinManager();
    // Declared outside the block because the archive still reads these bytes after the unit is
    // gone.
    std::vector<BYTE> layout;
    {
        CVerface unit;
        if (!unit.GetLayoutResource(10061, layout)) {
            state.SkipWithError("no layout 10061");
            return nullptr;
        }
    }
    auto* w = new CMeterVI(nullptr, true);
    w->CreateInstrumentWindow(nullptr);
    CMemFile file(layout.data(), static_cast<UINT>(layout.size()));
    CArchive ar(&file, CArchive::load);
    DWORD version;
    LayoutMasks masks;
    // The prefix has to be read first, so that the archive stands where LoadLayout begins.
    ReadLayoutPrefix(ar, version, masks);
    w->LoadLayout(ar);
    w->OnInitInstrument();
    w->OnLayoutLoaded();
    w->GetGauge()->m_flags |= kHotVisible;
    w->GetGauge()->m_value = 27.3;
    return w;
}

// The whole face, as a paint pass draws it.
void BM_MeterFaceRepaint(benchmark::State& state)
{
    CMeterVI* w = OpenFace(state);
    if (!w) return;
    const SIZE s = w->GetLayoutSize();
    Target t(s.cx, s.cy);
    for (auto _ : state) w->DrawFace(&t.dc, CRect(0, 0, s.cx, s.cy));
    w->DestroyWindow();
    FreeSkinManager();
}
BENCHMARK(BM_MeterFaceRepaint)->Unit(benchmark::kMicrosecond);

// What a new reading redraws at once: the gauge through its back buffer and the digit display.
void BM_MeterReadingRepaint(benchmark::State& state)
{
    CMeterVI* w = OpenFace(state);
    if (!w) return;
    for (auto _ : state) {
        w->RedrawHotspot(w->GetGauge(), TRUE);
        w->RedrawHotspot(w->GetDisplay(), TRUE);
    }
    w->DestroyWindow();
    FreeSkinManager();
}
BENCHMARK(BM_MeterReadingRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

// Opening an instrument window from its layout, and one full repaint of its face.
#include "framework/backbufferdc.h"
#include "instruments/hotknob.h"
#include "instruments/hotmenu.h"
#include "instruments/layoutreader.h"
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/icons.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"
#include "resources/vitest.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

const bool g_offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

struct Resources
{
    Resources()
    {
        RegisterPraxiumResources();
        module = RegisterInstrumentTestResources();
        AfxAddResourceModule(module);  // the test menus
        HRSRC res = FindResource(module, MAKEINTRESOURCE(10999), MAKEINTRESOURCE(kLayoutResourceType));
        auto span = ResourceBytes(module, res);
        layout.assign(span.begin(), span.end());
        CreateSkinManager();
    }
    HMODULE module = nullptr;
    std::vector<BYTE> layout;
};

Resources& Res()
{
    static Resources r;
    return r;
}

// What the card object does to open an instrument, without a card object.
CVIWindow* OpenWindow()
{
    auto* w = new CVIWindow;
    w->CreateInstrumentWindow(nullptr);
    CMemFile file(Res().layout.data(), static_cast<UINT>(Res().layout.size()));
    CArchive ar(&file, CArchive::load);
    DWORD version;
    LayoutMasks masks;
    ReadLayoutPrefix(ar, version, masks);
    w->LoadLayout(ar);
    w->OnInitInstrument();
    w->OnLayoutLoaded();
    w->ShowWindow(SW_SHOWNORMAL);
    w->UpdateWindow();
    return w;
}

void BM_OpenFromLayout(benchmark::State& state)
{
    Res();
    for (auto _ : state) {
        CVIWindow* w = OpenWindow();
        benchmark::DoNotOptimize(w->GetHotspots().GetSize());
        w->DestroyWindow();  // the window takes its object along
        AfxPumpPendingMessages();
    }
}
BENCHMARK(BM_OpenFromLayout)->Unit(benchmark::kMillisecond);

void BM_RepaintFace(benchmark::State& state)
{
    Res();
    CVIWindow* w = OpenWindow();
    CRect client;
    w->GetClientRect(&client);
    CDC screen;
    screen.Attach(::CreateCompatibleDC(nullptr));
    CBitmap target;
    target.Attach(::CreateBitmap(client.Width(), client.Height(), 1, 32, nullptr));
    HGDIOBJ old = ::SelectObject(screen.GetSafeHdc(), target.m_hObject);
    for (auto _ : state) {
        CBackBufferDC buffer(&screen, client);
        w->DrawFace(&buffer, client);
    }
    ::SelectObject(screen.GetSafeHdc(), old);
    ::DeleteDC(screen.Detach());
    w->DestroyWindow();
    AfxPumpPendingMessages();
}
BENCHMARK(BM_RepaintFace)->Unit(benchmark::kMillisecond);

// From the click on a menu to the first paint of its list: 22 entries in two columns. The list
// goes as soon as its loop first waits, which is after the first paint.
void BM_OpenPopupList(benchmark::State& state)
{
    Res();
    CVIWindow* w = OpenWindow();
    auto* menu = static_cast<CHotMenu*>(w->FindFirstHotspotOfType(kHotMenu));
    CHotPopupList& list = menu->GetList();
    if (list.FillFromMenu(6102) != 22) {
        state.SkipWithError("menu 6102 does not have 22 entries");
        return;
    }
    std::chrono::steady_clock::time_point start;
    AfxSetModalHook([&](HWND) {
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        list.EndList(false);
    });
    for (auto _ : state) {
        start = std::chrono::steady_clock::now();
        list.ShowList(POINT{10, 10}, menu->m_rect.right - menu->m_rect.left, w);
    }
    AfxSetModalHook(nullptr);
    if (list.GetColumns() != 2) state.SkipWithError("the list is not two columns");
    w->DestroyWindow();
    AfxPumpPendingMessages();
}
BENCHMARK(BM_OpenPopupList)->UseManualTime()->Unit(benchmark::kMillisecond);

// One repaint of the knob's area while it is dragged: the value moves, the view paints the
// knob's rectangle.
void BM_KnobRepaintDuringDrag(benchmark::State& state)
{
    Res();
    CVIWindow* w = OpenWindow();
    auto* knob = static_cast<CHotKnob*>(w->FindFirstHotspotOfType(kHotKnob));
    knob->SetIcon(static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE_UI(5001), IMAGE_ICON, 32, 32, 0)), 32, 32);
    knob->m_dragging = 1;
    CRect client;
    w->GetClientRect(&client);
    CRect area = knob->m_rect;
    w->ZoomRect(&area);
    CDC screen;
    screen.Attach(::CreateCompatibleDC(nullptr));
    CBitmap target;
    target.Attach(::CreateBitmap(client.Width(), client.Height(), 1, 32, nullptr));
    HGDIOBJ old = ::SelectObject(screen.GetSafeHdc(), target.m_hObject);
    int value = 0;
    for (auto _ : state) {
        knob->m_value = value++ % 100;
        CBackBufferDC buffer(&screen, area);
        w->DrawFace(&buffer, area);
    }
    ::SelectObject(screen.GetSafeHdc(), old);
    ::DeleteDC(screen.Detach());
    w->DestroyWindow();
    AfxPumpPendingMessages();
}
BENCHMARK(BM_KnobRepaintDuringDrag)->Unit(benchmark::kMicrosecond);
// The controls' share of a repaint: the face drawn into a target made once.
void BM_DrawFaceOnly(benchmark::State& state)
{
    Res();
    CVIWindow* w = OpenWindow();
    CRect client;
    w->GetClientRect(&client);
    CDC target;
    target.Attach(::CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    bitmap.Attach(::CreateBitmap(client.Width(), client.Height(), 1, 32, nullptr));
    HGDIOBJ old = ::SelectObject(target.GetSafeHdc(), bitmap.m_hObject);
    for (auto _ : state) w->DrawFace(&target, client);
    ::SelectObject(target.GetSafeHdc(), old);
    ::DeleteDC(target.Detach());
    w->DestroyWindow();
    AfxPumpPendingMessages();
}
BENCHMARK(BM_DrawFaceOnly)->Unit(benchmark::kMillisecond);

}  // namespace

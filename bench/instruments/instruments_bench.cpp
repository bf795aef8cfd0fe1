// Opening an instrument window from its layout, and one full repaint of its face.
#include "framework/backbufferdc.h"
#include "instruments/layoutreader.h"
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/app.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"
#include "resources/vitest.h"

#include <benchmark/benchmark.h>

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

// Switching the main window's splitter between two slots, with menu, toolbar and accelerators
// rebuilt each time.
#include "shell/tests/testframe.h"

#include "platform/resources/chain.h"
#include "resources/praxium.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Builds and shows a frame ready for timing, or marks the benchmark as skipped and returns null,
// in which case the caller must return at once. Resources and the string loader come before Build,
// which may need them. The last pump lets the first layout and paint finish outside the timed
// loop.
CTestFrame* MakeFrame(benchmark::State& state)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!RegisterPraxiumResources()) {
        state.SkipWithError("no resources");
        return nullptr;
    }
    AfxInstallStringLoader();
    AfxPumpPendingMessages();
    auto* frame = new CTestFrame;
    if (!frame->Build()) {
        state.SkipWithError("no frame");
        return nullptr;
    }
    frame->ShowWindow(SW_SHOWNORMAL);
    AfxPumpPendingMessages();
    return frame;
}

// Called inside the timed loops: the pump handles what is queued, then UpdateWindow paints at once
// whatever part of the frame is still invalid.
void Settle(CTestFrame* frame)
{
    // the layout and the paints a change causes belong to it
    AfxPumpPendingMessages();
    ::UpdateWindow(frame->m_hWnd);
}

void BM_SwitchSplitterSlot(benchmark::State& state)
{
    CTestFrame* frame = MakeFrame(state);
    if (!frame) return;
    int slot = 0;
    for (auto _ : state) {
        // Flips between 1 and 0, so successive passes never ask for the same slot and each one has
        // a real switch to do.
        slot ^= 1;
        frame->ShowSlot(slot);
        Settle(frame);
    }
    // The frame came from new but is ended through its window, not with delete; the pump then
    // handles messages left over before the next benchmark starts.
    frame->DestroyWindow();
    AfxPumpPendingMessages();
}
BENCHMARK(BM_SwitchSplitterSlot)->Unit(benchmark::kMillisecond);

// The parts of a switch on their own: the menu bar's menu, the toolbar's buttons, the panes.
void BM_ReplaceMenu(benchmark::State& state)
{
    CTestFrame* frame = MakeFrame(state);
    if (!frame) return;
    int slot = 0;
    for (auto _ : state) {
        slot ^= 1;
        // LoadMenu makes a new menu on each call, so every pass has one handle to install and one
        // to free.
        HMENU menu = ::LoadMenu(nullptr, slot ? IDR_PLUGIN_MENU : IDR_PRAXIUMTYPE);
        frame->m_wndMenuBar.CreateFromMenu(menu, TRUE, TRUE);
        // The old menu is destroyed only after the bar has been given the new one, so the bar is
        // never left built on a dead handle.
        if (frame->m_hShownMenu) ::DestroyMenu(frame->m_hShownMenu);
        frame->m_hShownMenu = menu;
        Settle(frame);
    }
    frame->DestroyWindow();
    AfxPumpPendingMessages();
}
BENCHMARK(BM_ReplaceMenu)->Unit(benchmark::kMillisecond);

void BM_ReloadToolbar(benchmark::State& state)
{
    CTestFrame* frame = MakeFrame(state);
    if (!frame) return;
    int slot = 0;
    for (auto _ : state) {
        slot ^= 1;
        frame->m_wndToolBar.RemoveAllButtons();
        // Fills the emptied bar from the slot's own button list, keeping its order and separators.
        // The layout is adjusted once after the last insertion, not per button.
        for (const SlotButton& b : frame->m_slots[static_cast<size_t>(slot)].buttons) {
            if (b.style & TBBS_SEPARATOR) frame->m_wndToolBar.InsertSeparator();
            else frame->m_wndToolBar.InsertButton(CMFCToolBarButton(static_cast<UINT>(b.command), b.image));
        }
        frame->m_wndToolBar.AdjustLayout();
        Settle(frame);
    }
    frame->DestroyWindow();
    AfxPumpPendingMessages();
}
BENCHMARK(BM_ReloadToolbar)->Unit(benchmark::kMillisecond);

}  // namespace

// Switching the main window's splitter between two slots, with menu, toolbar and accelerators
// rebuilt each time.
#include "shell/tests/testframe.h"

#include "platform/resources/chain.h"
#include "resources/praxium.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_SwitchSplitterSlot(benchmark::State& state)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!RegisterPraxiumResources()) {
        state.SkipWithError("no resources");
        return;
    }
    AfxInstallStringLoader();
    AfxPumpPendingMessages();
    auto* frame = new CTestFrame;
    if (!frame->Build()) {
        state.SkipWithError("no frame");
        return;
    }
    frame->ShowWindow(SW_SHOWNORMAL);
    AfxPumpPendingMessages();
    int slot = 0;
    for (auto _ : state) {
        slot ^= 1;
        frame->ShowSlot(slot);
        // the layout and the paints the switch causes belong to it
        AfxPumpPendingMessages();
        ::UpdateWindow(frame->m_hWnd);
    }
    frame->DestroyWindow();
    AfxPumpPendingMessages();
}
BENCHMARK(BM_SwitchSplitterSlot)->Unit(benchmark::kMillisecond);

}  // namespace

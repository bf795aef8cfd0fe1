// Closing ten open instruments while the card object's worker measures them.
#include "instruments/tests/cardpanel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Times CloseAllInstruments alone: each pass opens ten instruments and waits until they have
// stepped while the clock is paused, then closes them with it running. The fixture must start
// first and is stopped after the loop.
const bool g_offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

void BM_CloseTenInstrumentsWhileMeasuring(benchmark::State& state)
{
    CardPanelFixture f;
    if (!f.Start()) {
        state.SkipWithError("no test resources");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (UINT id = 10101; id <= 10110; ++id) f.card->OnInstrumentCommand(id);
        if (f.card->GetInstruments().GetArray().GetCount() != 10 || !f.WaitUntilAllStepped()) {
            state.SkipWithError("the instruments did not open and measure");
            break;
        }
        state.ResumeTiming();
        f.card->CloseAllInstruments();
        state.PauseTiming();
        // Messages left over from closing are handled off the clock, before the next pass opens
        // new windows.
        AfxPumpPendingMessages();
        state.ResumeTiming();
    }
    f.Stop();
}
BENCHMARK(BM_CloseTenInstrumentsWhileMeasuring)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

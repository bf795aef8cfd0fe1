/*
 * Times the polling of instruments, first as direct passes on the calling thread, then as the
 * delay in stopping the worker thread. BenchSink stands in for an instrument and merely counts its
 * steps and messages, so the cost left is that of the host. The host is given plain pointers to
 * sinks that the benchmarks own.
 */
#include "hardware/interfacevi.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class BenchSink : public CVIEventSink
{
public:
    BenchSink()
    {
        // The sink is its own window, so update messages come back to DeliverMessage below and are
        // counted there.
        SetWindow(this);
        SetState(Active);
    }
    CString GetTitle() override { return u"bench"; }
    void Show(bool) override {}
    void ToggleVisible() override {}
    bool IsVisible() override { return true; }
    bool OnEvent(int code, CStreamIO* stream) override
    {
        ++steps;
        return true;
    }
    void SerializeWindow(CArchive&) override {}
    // Atomic because the worker thread adds to it while the benchmark thread waits for it to
    // change.
    std::atomic<long> steps{0};
    std::atomic<long> messages{0};

protected:
    LRESULT DeliverMessage(UINT, WPARAM, LPARAM, bool) override
    {
        ++messages;
        return 1;
    }
};

class BenchHost : public CInterfaceVI
{
public:
    // The worker has to end here, while the derived object is whole; in the base destructor the
    // Identify override would already be gone.
    ~BenchHost() override { StopWorker(); }
    bool Identify() override { return true; }
};

// One pass over n instruments: each takes its step under the communication lock and is sent
// the update message.
void BM_PollPass(benchmark::State& state)
{
    BenchHost host;
    std::vector<std::unique_ptr<BenchSink>> sinks;
    for (int i = 0; i < state.range(0); ++i) {
        // Held by pointer so that growth of the vector never moves a sink whose address the host
        // has.
        sinks.push_back(std::make_unique<BenchSink>());
        host.GetInstruments().Add(sinks.back().get());
    }
    for (auto _ : state) host.PollInstruments(CVIEventSink::kStepEvent);
    state.counters["instruments"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PollPass)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// From the stop request until the idle worker has left its loop and ended.
void BM_StopLatency(benchmark::State& state)
{
    BenchHost host;
    BenchSink sink;
    host.GetInstruments().Add(&sink);
    for (auto _ : state) {
        // The counter carries on from pass to pass, so its value is taken before polling starts. A
        // change then proves that the new worker has reached the sink.
        const long before = sink.steps.load();
        host.BeginPolling();
        while (sink.steps.load() == before) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // well inside the rest of the pass
        const auto t0 = std::chrono::steady_clock::now();
        host.StopPolling();
        const auto t1 = std::chrono::steady_clock::now();
        // Only the stop call is reported, in seconds as manual timing expects; starting the worker
        // and the 5 ms sleep stay out.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
}
// The count is fixed at 20 because the untimed waiting would make an automatically chosen one run
// long.
BENCHMARK(BM_StopLatency)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

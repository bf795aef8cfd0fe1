// The card road: from ShowInstrument to the first drawn reading over loopback, and one worker
// pass with instruments open, the wire left out.
#include "cards/interface/cardcatalogue.h"
#include "cards/registration.h"
#include "cards/tests/support/benchprobe.h"
#include "cards/tests/support/headlesshost.h"
#include "hardware/devicekey.h"
#include "hardware/tests/support/device_fixture.h"
#include "hardware/vermeter.h"
#include "instruments/viskinmanager.h"
#include "platform/mfc/ui/app.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/resources/chain.h"
#include "resources/cardtest.h"
#include "resources/praxium.h"
#include "tests/peer/analog.h"
#include "tests/peer/device_server.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>

namespace {

const bool g_offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

bool Resources()
{
    static bool ok = [] {
        if (!RegisterPraxiumResources()) return false;
        HMODULE m = RegisterCardTestResources();
        if (!m) return false;
        AfxAddResourceModule(m);
        CreateSkinManager();
        cards::RegisterAllCards();
        cardtest::BenchProbeVI::Register();
        return true;
    }();
    return ok;
}

constexpr UINT kPlainFace = 10899;

void BM_ShowInstrumentToFirstReading(benchmark::State& state)
{
    if (!Resources()) {
        state.SkipWithError("no resources");
        return;
    }
    TempRegistry registry;
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    server.Start();
    const CString device(CVerface::kModelCode);
    devicekey::WriteDword(device, u"Enabled", 1);
    devicekey::WriteString(device, u"Address", u"127.0.0.1");
    devicekey::WriteDword(device, u"Port", server.Port());
    cardtest::HeadlessHost host;
    StreamHandle stream;
    {
        devtest::TestCard probe;
        if (probe.Connect(false, false) != CVerface::kConnected) {
            state.SkipWithError("no connection");
            return;
        }
        stream = probe.DetachStream();
    }
    cards::SetupCard(host, 7, stream);
    CVerface* card = host.GetCurrentCard();
    double volts = 0.5;
    for (auto _ : state) {
        state.PauseTiming();
        volts = volts == 0.5 ? 1.0 : 0.5;
        unit.Analog().SetSignal(0, peer::Signal::Dc(volts));
        state.ResumeTiming();
        card->ShowInstrument(cardtest::BenchProbeVI::kId, -1, -1);
        auto* w = dynamic_cast<cardtest::BenchProbeVI*>(card->GetInstruments().FindById(cardtest::BenchProbeVI::kId));
        const bool read = w && AfxPumpUntil([&] {
            host.Shell().Pump();
            const CString r = w->Reading();
            return !r.IsEmpty() && std::abs(std::stod(r.ToUtf8()) - volts) < 0.01;
        }, 5000);
        AfxPumpPendingMessages();  // the repaint with the reading
        state.PauseTiming();
        if (!read) {
            state.SkipWithError("no reading");
            break;
        }
        card->CloseAllInstruments();
        AfxPumpPendingMessages();
        state.ResumeTiming();
    }
    host.DestroyCard();
    AfxPumpPendingMessages();
    server.Stop();
}
BENCHMARK(BM_ShowInstrumentToFirstReading)->Unit(benchmark::kMillisecond)->Iterations(20);

// Answers the meter's commands from memory at once: "!" for the set-up commands, status 2, a
// value block of a steady input.
class CannedStream : public CStreamIO
{
public:
    bool Open() override
    {
        IncOpenCount();
        return true;
    }
    void Close() override { DecOpenCount(); }
    bool IsOpen() override { return true; }
    void Read(void* buffer, UINT n) override
    {
        auto* out = static_cast<BYTE*>(buffer);
        for (UINT i = 0; i < n; ++i) {
            out[i] = m_out.empty() ? 0 : m_out.front();
            if (!m_out.empty()) m_out.pop_front();
        }
    }
    void Write(const void* buffer, UINT n) override
    {
        static const std::map<BYTE, UINT> lengths = {{14, 2}, {15, 2}, {17, 1}, {96, 3}, {97, 7}, {98, 1},
                                                     {99, 1}, {100, 1}, {101, 1}, {102, 1}, {103, 2}};
        const auto* p = static_cast<const BYTE*>(buffer);
        for (UINT i = 0; i < n;) {
            const BYTE op = p[i];
            auto it = lengths.find(op);
            i += it == lengths.end() ? 1 : it->second;
            if (op == 14 || op == 15 || op == 96 || op == 97 || op == 98) m_out.push_back('!');
            if (op == 101) m_out.push_back(2);
            if (op == 100 || op == 102) Block(op == 102);
        }
    }
    void Purge() override { m_out.clear(); }
    int GetAvailable() override { return static_cast<int>(m_out.size()); }
    void BeginBlock() override {}
    void EndBlock() override {}
    bool ResetDevice() override { return true; }

private:
    void Block(bool wide)
    {
        const int raw = wide ? 256 : 64;
        auto sample = [&] {
            if (wide) {
                m_out.push_back(static_cast<BYTE>(raw >> 8));
                m_out.push_back(static_cast<BYTE>(raw));
            } else {
                m_out.push_back(static_cast<BYTE>(raw));
            }
        };
        auto be32 = [&](uint32_t v) {
            for (int s = 24; s >= 0; s -= 8) m_out.push_back(static_cast<BYTE>(v >> s));
        };
        sample();
        sample();
        const uint32_t n = 2048;
        for (uint32_t v : {raw * n, raw * n, raw * n, raw * n, uint32_t(raw * raw) * n, uint32_t(raw * raw) * n}) be32(v);
        for (int k = 0; k < 4; ++k) sample();
    }
    std::deque<BYTE> m_out;
};

class CannedCard : public CVerface
{
public:
    ~CannedCard() override { StopWorker(); }
    bool Identify() override { return true; }
};

void BM_WorkerPassWireExcluded(benchmark::State& state)
{
    if (!Resources()) {
        state.SkipWithError("no resources");
        return;
    }
    cardtest::HeadlessHost host;
    auto* card = new CannedCard;
    card->AttachStream(std::make_shared<CannedStream>());
    host.SetCurrentCard(CardPtr(card));
    card->SetShell(host.NotifyShell());
    card->CreateSubDevice(CVerface::subMeter);
    card->ShowInstrument(cardtest::BenchProbeVI::kId, -1, -1);
    card->ShowInstrument(kPlainFace, -1, -1);
    // the passes run here, not on the worker
    card->StopPolling();
    AfxPumpPendingMessages();
    if (card->GetInstruments().GetArray().GetCount() != 2) {
        state.SkipWithError("the instruments did not open");
        return;
    }
    auto* probe = dynamic_cast<cardtest::BenchProbeVI*>(card->GetInstruments().FindById(cardtest::BenchProbeVI::kId));
    const int updatesBefore = probe->GetUpdateMessages();
    long passes = 0;
    for (auto _ : state) {
        {
            CSingleLock lock(&card->GetCommLock(), true);
            card->ApplyChanges();
        }
        if (card->OnPoll()) card->PollInstruments(CVIEventSink::kStepEvent);
        ++passes;
    }
    state.counters["instruments"] = 2;
    // each pass reaches the probe: its update messages per pass (the meter's code 80 and the step)
    state.counters["updates_per_pass"] = passes ? double(probe->GetUpdateMessages() - updatesBefore) / double(passes) : 0;
    state.counters["meter_users"] = double(dynamic_cast<CVerMeter*>(card->GetSubDevice(CVerface::subMeter))->GetUserCount());
    card->CloseAllInstruments();
    AfxPumpPendingMessages();
    host.DestroyCard();
    AfxPumpPendingMessages();
}
BENCHMARK(BM_WorkerPassWireExcluded)->Unit(benchmark::kMicrosecond);

}  // namespace

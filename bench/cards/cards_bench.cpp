// The card road: from ShowInstrument to the first drawn reading over loopback (the harness's
// probe and the real Voltmeter A), and one worker pass with instruments open, the wire left out
// (the probe beside a plain face; an A meter, a B meter and the multimeter; ten instruments with
// every sub-device of the unit present).
#include "cards/interface/cardcatalogue.h"
#include "cards/interface/meters/meterinstruments.h"
#include "cards/interface/meters/metervi.h"
#include "cards/interface/meters/metrahitvi.h"
#include "hardware/instrumentfactory.h"
#include "cards/registration.h"
#include "cards/tests/support/benchprobe.h"
#include "cards/tests/support/headlesshost.h"
#include "hardware/devicekey.h"
#include "hardware/tests/support/device_fixture.h"
#include "hardware/vermeter.h"
#include "instruments/viskinmanager.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/resources/chain.h"
#include "resources/cardtest.h"
#include "resources/praxium.h"
#include "tests/peer/analog.h"
#include "tests/peer/device_server.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const bool g_offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

std::atomic<int> g_boxes{0};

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
        // a report would wait for a person: count it and go on
        AfxSetMessageBoxHook([](const MessageBoxRequest&) {
            ++g_boxes;
            return IDOK;
        });
        return true;
    }();
    return ok;
}

constexpr UINT kPlainFace = 10899;
// further faces of the plain window in the tests' resources
constexpr UINT kMorePlainFaces[] = {10890, 10891, 10892, 10893, 10894, 10895};
constexpr UINT kVoltmeterA = 10061, kVoltmeterB = 10062, kMultimeter = 10069;

// The generic card set up through the catalogue on the headless host, connected to the
// simulated unit over loopback.
struct LoopbackRig
{
    bool Start(benchmark::State& state)
    {
        server.Start();
        const CString device(CVerface::kModelCode);
        devicekey::WriteDword(device, u"Enabled", 1);
        devicekey::WriteString(device, u"Address", u"127.0.0.1");
        devicekey::WriteDword(device, u"Port", server.Port());
        StreamHandle stream;
        {
            devtest::TestCard probe;
            if (probe.Connect(false, false) != CVerface::kConnected) {
                state.SkipWithError("no connection");
                return false;
            }
            stream = probe.DetachStream();
        }
        cards::SetupCard(host, 7, stream);
        card = host.GetCurrentCard();
        if (!card) state.SkipWithError("no card");
        return card != nullptr;
    }
    ~LoopbackRig()
    {
        host.DestroyCard();
        AfxPumpPendingMessages();
        server.Stop();
    }
    TempRegistry registry;
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    cardtest::HeadlessHost host;
    CVerface* card = nullptr;
};

// From the open to the window's first drawing of the bench's current value; the value changes
// each round, so a round waits for a fresh measurement. The close is not timed.
template <class Window>
void OpenToFirstReading(benchmark::State& state, LoopbackRig& rig, UINT id, const std::function<double(Window&)>& shown)
{
    double volts = 0.5;
    const int boxes = g_boxes.load();
    for (auto _ : state) {
        state.PauseTiming();
        volts = volts == 0.5 ? 1.0 : 0.5;
        rig.unit.Analog().SetSignal(0, peer::Signal::Dc(volts));
        state.ResumeTiming();
        rig.card->ShowInstrument(id, -1, -1);
        auto* w = dynamic_cast<Window*>(rig.card->GetInstruments().FindById(id));
        const bool read = w && AfxPumpUntil([&] {
            rig.host.Shell().Pump();
            return w->GetUpdateMessages() > 0 && std::abs(shown(*w) - volts) < 0.02;
        }, 5000);
        AfxPumpPendingMessages();  // the repaint with the reading
        state.PauseTiming();
        if (!read || g_boxes.load() != boxes) {
            state.SkipWithError(read ? "a message was shown" : "no reading");
            break;
        }
        rig.card->CloseAllInstruments();
        AfxPumpPendingMessages();
        state.ResumeTiming();
    }
}

void BM_ShowInstrumentToFirstReading(benchmark::State& state)
{
    if (!Resources()) {
        state.SkipWithError("no resources");
        return;
    }
    LoopbackRig rig;
    if (!rig.Start(state)) return;
    OpenToFirstReading<cardtest::BenchProbeVI>(state, rig, cardtest::BenchProbeVI::kId, [](cardtest::BenchProbeVI& w) {
        const CString r = w.Reading();
        return r.IsEmpty() ? -1.0 : std::stod(r.ToUtf8());
    });
}
BENCHMARK(BM_ShowInstrumentToFirstReading)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same road with the program's own Voltmeter A: its digit display on input A's mean, on the
// 2 V range, read from the text the display last drew.
void BM_VoltmeterAToFirstReading(benchmark::State& state)
{
    if (!Resources()) {
        state.SkipWithError("no resources");
        return;
    }
    LoopbackRig rig;
    if (!rig.Start(state)) return;
    auto* meter = dynamic_cast<CVerMeter*>(rig.card->GetSubDevice(CVerface::subMeter));
    if (!meter) {
        state.SkipWithError("no meter");
        return;
    }
    meter->SetRangeIndex(0, 4);
    meter->SetCoupling(0, CMeasureBase::couplingDC);
    meters::SetLastQuantityCommand(0, 201);  // AV
    OpenToFirstReading<CMeterVI>(state, rig, kVoltmeterA, [](CMeterVI& w) {
        const CHotVerValueDisplay* d = w.GetDisplay();
        if (!d || !d->GetValueText()[0]) return -1.0;
        return std::stod(CString(d->GetValueText()).ToUtf8());
    });
    meters::SetLastQuantityCommand(0, 205);
}
BENCHMARK(BM_VoltmeterAToFirstReading)->Unit(benchmark::kMillisecond)->Iterations(20);

// Answers from memory at once. While it acknowledges everything ("!" for every byte read), the
// rig opens its instruments and applies what they changed; then it answers the meter (status 2,
// a value block of a steady input) and the external multimeter (a value frame, a display frame,
// a text frame) and counts what a pass sends.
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
            out[i] = m_out.empty() ? (m_ackAll ? '!' : 0) : m_out.front();
            if (!m_out.empty()) m_out.pop_front();
        }
    }
    void Write(const void* buffer, UINT n) override
    {
        if (m_ackAll) return;
        static const std::map<BYTE, UINT> lengths = {{14, 2},  {15, 2},  {17, 1}, {80, 1}, {81, 1},  {84, 2},
                                                     {96, 3},  {97, 7},  {98, 1}, {99, 1}, {100, 1}, {101, 1},
                                                     {102, 1}, {103, 2}};
        const auto* p = static_cast<const BYTE*>(buffer);
        m_written += n;
        for (UINT i = 0; i < n;) {
            const BYTE op = p[i];
            auto it = lengths.find(op);
            if (it == lengths.end() || op == 14 || op == 15 || op == 17) ++m_foreign;
            i += it == lengths.end() ? 1 : it->second;
            if (op == 14 || op == 15 || op == 96 || op == 97 || op == 98) m_out.push_back('!');
            if (op == 101) m_out.push_back(2);
            if (op == 100 || op == 102) Block(op == 102);
            // mode 1 (V DC), range 1, the digits 0 1 2 3 4 5 from the last
            if (op == 80) m_out.insert(m_out.end(), {1, 1, 1, 5, 4, 3, 2, 1, 0});
            if (op == 81) m_out.insert(m_out.end(), {3, 1, 0, 1, 2, 3, 4, 0, 0, 0});
            if (op == 84) {
                const std::string text = "1.234E-3 VDC";
                m_out.insert(m_out.end(), text.begin(), text.end());
                m_out.insert(m_out.end(), 30 - text.size(), ' ');
            }
        }
    }
    void Purge() override { m_out.clear(); }
    int GetAvailable() override { return static_cast<int>(m_out.size()); }
    void BeginBlock() override {}
    void EndBlock() override {}
    bool ResetDevice() override { return true; }

    void AnswerMeters()
    {
        m_out.clear();
        m_ackAll = false;
    }
    // Bytes written since AnswerMeters, and commands outside the meters' (creating and deleting
    // sub-devices, generators, relays, anything unknown).
    long Written() const { return m_written; }
    long Foreign() const { return m_foreign; }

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
    bool m_ackAll = true;
    long m_written = 0;
    long m_foreign = 0;
};

// Time the faces spend on their update messages, which the canned passes handle inline.
std::atomic<long long> g_uiNanos{0};

template <class Face>
class TimedFace : public Face
{
public:
    using Face::Face;
    void OnUpdateUI(WPARAM code) override
    {
        const auto start = std::chrono::steady_clock::now();
        Face::OnUpdateUI(code);
        g_uiNanos += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    }
};

// The meters' own classes, timed on their update messages, for the canned passes; the program's
// registration comes back when the rig goes.
struct TimedMeterFaces
{
    TimedMeterFaces()
    {
        auto meter = [](const InstrumentDevices& d) {
            return d.iface ? dynamic_cast<CVerMeter*>(d.iface->GetSubDevice(CVerface::subMeter)) : nullptr;
        };
        for (UINT id : {kVoltmeterA, kVoltmeterB})
            instrumentfactory::Register(id, [meter](const InstrumentDevices& d) -> IInstrumentWindow* {
                return new TimedFace<CMeterVI>(meter(d), d.flag);
            });
        instrumentfactory::Register(kMultimeter, [](const InstrumentDevices& d) -> IInstrumentWindow* {
            return new TimedFace<CMetraHitVI>(d.iface, d.channel);
        });
    }
    ~TimedMeterFaces() { RegisterMeterInstruments(); }
};

class CannedCard : public CVerface
{
public:
    ~CannedCard() override { StopWorker(); }
    bool Identify() override { return true; }
};

// A card on the canned stream with instruments open; the passes run on this thread, which is
// also the windows' thread, so each update message is handled inside the pass as the worker's
// send waits for it in the program.
struct CannedRig
{
    TimedMeterFaces timed;  // first: the faces open timed and the registration returns last
    // Opens the instruments with the sub-devices given; false (with the reason) when one did
    // not open.
    bool Open(benchmark::State& state, const std::vector<int>& subDevices, const std::vector<UINT>& ids)
    {
        card = new CannedCard;
        stream = std::make_shared<CannedStream>();
        card->AttachStream(stream);
        host.SetCurrentCard(CardPtr(card));
        card->SetShell(host.NotifyShell());
        for (int n : subDevices) card->CreateSubDevice(n);
        const int boxes = g_boxes.load();
        for (UINT id : ids) card->ShowInstrument(id, -1, -1);
        // the passes run here, not on the worker
        card->StopWorker();
        AfxPumpPendingMessages();
        host.Shell().Pump();
        {
            // what opening changed goes out now: a timed pass has nothing pending
            CSingleLock lock(&card->GetCommLock(), true);
            card->ApplyChanges();
        }
        stream->AnswerMeters();
        if (g_boxes.load() != boxes || card->GetInstruments().GetArray().GetCount() != static_cast<INT_PTR>(ids.size())) {
            state.SkipWithError("the instruments did not open");
            return false;
        }
        for (UINT id : ids) windows.push_back(dynamic_cast<CVIWindow*>(card->GetInstruments().FindById(id)));
        return true;
    }
    // One pass as the worker's loop runs it.
    void Pass()
    {
        {
            CSingleLock lock(&card->GetCommLock(), true);
            card->ApplyChanges();
        }
        if (card->OnPoll()) card->PollInstruments(CVIEventSink::kStepEvent);
    }
    int Updates() const
    {
        int n = 0;
        for (CVIWindow* w : windows) n += w ? w->GetUpdateMessages() : 0;
        return n;
    }
    // Runs the timed passes and reports what they did.
    void Run(benchmark::State& state)
    {
        for (int i = 0; i < 3; ++i) Pass();  // the multimeter's first frame, the meter's first block
        const int updatesBefore = Updates();
        const long writtenBefore = stream->Written(), foreignBefore = stream->Foreign();
        const long long uiBefore = g_uiNanos.load();
        long passes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            Pass();
            ++passes;
        }
        const double total = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        const double n = passes ? double(passes) : 1.0;
        const double ui = double(g_uiNanos.load() - uiBefore);
        // the meters' redraws on their update messages, and the rest: the worker's own part
        state.counters["faces_us_per_pass"] = ui / n / 1000.0;
        state.counters["worker_us_per_pass"] = (total - ui) / n / 1000.0;
        state.counters["instruments"] = double(windows.size());
        state.counters["updates_per_pass"] = double(Updates() - updatesBefore) / n;
        state.counters["bytes_per_pass"] = double(stream->Written() - writtenBefore) / n;
        // commands other than the meters' in the timed passes: none when nothing was pending
        state.counters["other_commands"] = double(stream->Foreign() - foreignBefore);
        if (auto* meter = dynamic_cast<CVerMeter*>(card->GetSubDevice(CVerface::subMeter)))
            state.counters["meter_users"] = double(meter->GetUserCount());
    }
    ~CannedRig()
    {
        if (card) card->CloseAllInstruments();
        AfxPumpPendingMessages();
        host.DestroyCard();
        AfxPumpPendingMessages();
    }
    cardtest::HeadlessHost host;
    CannedCard* card = nullptr;
    std::shared_ptr<CannedStream> stream;
    std::vector<CVIWindow*> windows;
};

void BM_WorkerPassWireExcluded(benchmark::State& state)
{
    if (!Resources()) {
        state.SkipWithError("no resources");
        return;
    }
    CannedRig rig;
    if (!rig.Open(state, {CVerface::subMeter}, {cardtest::BenchProbeVI::kId, kPlainFace})) return;
    rig.Run(state);
}
BENCHMARK(BM_WorkerPassWireExcluded)->Unit(benchmark::kMicrosecond);

// Voltmeter A, Voltmeter B and the multimeter's first face: the meter's status, its value block
// and code-80 pass, the multimeter's frame, and each face's redraw on its update.
void BM_WorkerPassMetersWireExcluded(benchmark::State& state)
{
    if (!Resources()) {
        state.SkipWithError("no resources");
        return;
    }
    CannedRig rig;
    if (!rig.Open(state, {CVerface::subMeter}, {kVoltmeterA, kVoltmeterB, kMultimeter})) return;
    rig.Run(state);
}
BENCHMARK(BM_WorkerPassMetersWireExcluded)->Unit(benchmark::kMicrosecond);

// Every sub-device of the unit present (generators and relays among them, nothing pending), the
// meter running, ten instruments open: the three meters above and seven plain faces. No more
// meters fit: the A and B inputs and the multimeter can each be claimed by one instrument only.
void BM_WorkerPassTenInstrumentsWireExcluded(benchmark::State& state)
{
    if (!Resources()) {
        state.SkipWithError("no resources");
        return;
    }
    std::vector<UINT> ids = {kVoltmeterA, kVoltmeterB, kMultimeter, kPlainFace};
    ids.insert(ids.end(), std::begin(kMorePlainFaces), std::end(kMorePlainFaces));
    CannedRig rig;
    std::vector<int> all;
    for (int n = CVerface::subDigIO; n <= CVerface::subCounter; ++n) all.push_back(n);
    if (!rig.Open(state, all, ids)) return;
    rig.Run(state);
}
BENCHMARK(BM_WorkerPassTenInstrumentsWireExcluded)->Unit(benchmark::kMicrosecond);

}  // namespace

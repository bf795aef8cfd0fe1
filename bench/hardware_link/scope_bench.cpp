// Captures and meter polls of the interface object over the device-server stream on loopback,
// against the simulated unit's analogue inputs.
#include "hardware/devicekey.h"
#include "hardware/scope.h"
#include "hardware/streamsocket.h"
#include "hardware/verface.h"
#include "hardware/vermeter.h"
#include "platform/registry/tests/temp_registry.h"
#include "tests/peer/analog.h"
#include "tests/peer/device_server.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct Unit {
    TempRegistry registry;
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    std::unique_ptr<CVerface> card;
    CScope* scope = nullptr;
    CVerMeter* meter = nullptr;

    Unit()
    {
        unit.Analog().SetSignal(0, peer::Signal::Sine(0.8, 1000));
        unit.Analog().SetSignal(1, peer::Signal::Triangle(1.5, 2500));
        server.Start();
        const CString key(CVerface::kModelCode);
        devicekey::WriteDword(key, u"Enabled", 1);
        devicekey::WriteString(key, u"Address", u"127.0.0.1");
        devicekey::WriteDword(key, u"Port", server.Port());
        card = std::make_unique<CVerface>();
        if (card->Connect(false, false) != CVerface::kConnected) throw std::runtime_error("no link to the simulated unit");
        card->CreateSubDevice(CVerface::subScope);
        card->CreateSubDevice(CVerface::subMeter);
        scope = dynamic_cast<CScope*>(card->GetSubDevice(CVerface::subScope));
        meter = dynamic_cast<CVerMeter*>(card->GetSubDevice(CVerface::subMeter));
        scope->SetRangeIndex(0, 3);
        scope->SetRangeIndex(1, 4);
        scope->SetTimebase(6);
        CSingleLock l(&card->GetCommLock(), true);
        scope->ApplyChanges();
        meter->ApplyChanges();
    }
};

// 2 x 8192 samples at revision 2, from the command to volts in the arrays.
void Capture16384(benchmark::State& state)
{
    Unit u;
    std::vector<double> a(8192), b(8192);
    CSingleLock l(&u.card->GetCommLock(), true);
    for (auto _ : state) {
        u.scope->ReadSamplesToArrays(8192, a.data(), b.data());
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(Capture16384)->Unit(benchmark::kMicrosecond);

// The conversion of 16384 wire samples alone.
void Convert16384(benchmark::State& state)
{
    std::vector<BYTE> wire(2 * 16384);
    for (size_t i = 0; i < wire.size(); ++i) wire[i] = static_cast<BYTE>(i * 7);
    std::vector<double> out(16384);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CScope::ConvertBlock(wire.data(), 16384, 2, 2.0, out.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Convert16384)->Unit(benchmark::kMicrosecond);

// A fast sweep of 2 x 801 samples into the channel buffers.
void FastSweep(benchmark::State& state)
{
    Unit u;
    CSingleLock l(&u.card->GetCommLock(), true);
    for (auto _ : state) u.scope->ReadSweep();
}
BENCHMARK(FastSweep)->Unit(benchmark::kMicrosecond);

// One meter poll with the values ready: status, value block, conversion.
void MeterPoll(benchmark::State& state)
{
    Unit u;
    u.unit.ArmFault({.kind = peer::FaultKind::ReplaceReply, .opcode = 101, .times = -1, .reply = {2}});
    u.meter->AddUser();
    CSingleLock l(&u.card->GetCommLock(), true);
    u.meter->ApplyChanges();
    for (auto _ : state) u.meter->Poll();
}
BENCHMARK(MeterPoll)->Unit(benchmark::kMicrosecond);

}  // namespace

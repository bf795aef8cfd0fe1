// The function generator's whole state over the device-server stream on loopback, and the old
// generation's divider search.
#include "hardware/devicekey.h"
#include "hardware/funcgen.h"
#include "hardware/streamsocket.h"
#include "hardware/verface.h"
#include "platform/registry/tests/temp_registry.h"
#include "tests/peer/device_server.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

// Measures the cost of sending the generator's complete state to a simulated unit, and times
// ComputeDivider separately, which needs no unit. The constructor's order matters: the server
// starts before its port is written to the device key, and the key is filled before Connect runs.
// Members are destroyed in reverse order, so the card goes while the server and the registry still
// exist.
struct Unit {
    TempRegistry registry;
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    std::unique_ptr<CVerface> card;
    CFuncGen* gen = nullptr;

    Unit()
    {
        server.Start();
        const CString key(CVerface::kModelCode);
        devicekey::WriteDword(key, u"Enabled", 1);
        devicekey::WriteString(key, u"Address", u"127.0.0.1");
        devicekey::WriteDword(key, u"Port", server.Port());
        card = std::make_unique<CVerface>();
        if (card->Connect(false, false) != CVerface::kConnected) throw std::runtime_error("no link to the simulated unit");
        card->CreateSubDevice(CVerface::subFuncGen);
        gen = dynamic_cast<CFuncGen*>(card->GetSubDevice(CVerface::subFuncGen));
        gen->SetFormula(u"SIN(X)+0.3*SIN(3*X)", false);
        gen->SetWaveform(CFuncGen::kFormulaWaveform);
    }
};

// Every setting at revision 2 with an 8192-point formula table: the evaluation, 16 KiB of
// samples and all the acknowledgements.
void WholeStateWithFormulaTable(benchmark::State& state)
{
    Unit u;
    CSingleLock l(&u.card->GetCommLock(), true);
    for (auto _ : state) {
        u.gen->SetFormula(u"SIN(X)+0.3*SIN(3*X)", false);
        // Marked again in each pass, so that ApplyChanges has the same work every time.
        u.gen->MarkChanged(CFuncGen::changeAll);
        u.gen->ApplyChanges();
    }
}
BENCHMARK(WholeStateWithFormulaTable)->Unit(benchmark::kMillisecond);

void ComputeDividerOldGeneration(benchmark::State& state)
{
    const double wanted[] = {0.5, 3.7, 999, 12345, 77777, 1e6};
    size_t i = 0;
    for (auto _ : state) {
        // The modulus has to match the table's length: the seventh pass starts again at 0.5. A
        // local copy goes into the call, and the table stays constant.
        double f = wanted[i++ % 6];
        BYTE fine;
        WORD divider, prescaler;
        CFuncGen::ComputeDivider(1, f, fine, divider, prescaler);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(ComputeDividerOldGeneration)->Unit(benchmark::kMicrosecond);

}  // namespace

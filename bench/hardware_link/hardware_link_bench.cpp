// Round trips over the device-server stream on loopback.
#include "hardware/devicekey.h"
#include "hardware/streamsocket.h"
#include "hardware/verface.h"
#include "platform/registry/tests/temp_registry.h"
#include "tests/peer/device_server.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times three exchanges with a simulated unit: a short command with its acknowledgement, a large
// sample block, and the identification done by CVerface. Link starts the server, writes its port
// to a private device key and opens the stream from that key, so each benchmark begins with a
// working connection. The sample block is answered by a handler that Link installs before the
// server starts.
constexpr BYTE kSampleBlock = 220;  // n (16-bit), channel mask; n 16-bit samples per channel
constexpr WORD kSamples = 16384;

struct Link {
    TempRegistry registry;  // the device key goes into a registry of its own
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    std::unique_ptr<CStreamSocketUsb> stream;

    Link()
    {
        unit.SetHandler(kSampleBlock, 4, [](std::span<const std::uint8_t> cmd, peer::Reply& out) {
            // The count arrives high byte first: 16384 is sent as 64 and 0, and 64 << 8 gives
            // 16384 again.
            const int n = (cmd[1] << 8) | cmd[2];
            const int channels = ((cmd[3] & 1) ? 1 : 0) + ((cmd[3] & 2) ? 1 : 0);
            // The samples are a ramp from 0 to 1023 that repeats, two bytes each, so one channel
            // of 16384 samples makes a reply of 32768 bytes.
            for (int i = 0; i < n * channels; ++i) out.BE16(static_cast<std::uint16_t>(i & 0x3FF));
        });
        server.Start();
        const CString key = u"MK5100-A0";
        devicekey::WriteDword(key, u"Enabled", 1);
        devicekey::WriteString(key, u"Address", u"127.0.0.1");
        devicekey::WriteDword(key, u"Port", server.Port());
        stream = std::make_unique<CStreamSocketUsb>(key);
        if (!stream->Open()) throw std::runtime_error("no link to the simulated unit");
    }
};

void AcknowledgedCommand(benchmark::State& state)
{
    Link link;
    const BYTE cmd[] = {14, 1};
    for (auto _ : state) {
        link.stream->Write(cmd, sizeof cmd);
        link.stream->ReadAckByte();
    }
}
BENCHMARK(AcknowledgedCommand);

void SampleBlock16384(benchmark::State& state)
{
    Link link;
    std::vector<BYTE> samples(2 * kSamples);
    const BYTE cmd[] = {kSampleBlock, kSamples >> 8, kSamples & 0xFF, 1};
    for (auto _ : state) {
        link.stream->BeginBlock();
        link.stream->Write(cmd, sizeof cmd);
        link.stream->EndBlock();
        // Takes the whole reply, so that no bytes are left in the stream for the next pass.
        link.stream->Read(samples.data(), static_cast<UINT>(samples.size()));
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(samples.size()));
}
BENCHMARK(SampleBlock16384);

// The interface object identifying the unit: identification string, revision byte.
void Identification(benchmark::State& state)
{
    Link link;
    CVerface card;
    // Link gives up its stream here but keeps the server running; card is declared later and so is
    // destroyed before it.
    card.AttachStream(std::move(link.stream));
    for (auto _ : state) benchmark::DoNotOptimize(card.Identify());
}
BENCHMARK(Identification);

}  // namespace

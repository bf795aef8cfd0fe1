// praxium-peer: runs a simulated interface unit behind a device server in the foreground until
// interrupted, so that the program can be pointed at it by hand.
#include "tests/peer/analog.h"
#include "tests/peer/bench.h"
#include "tests/peer/calibration_model.h"
#include "tests/peer/device_server.h"
#include "tests/peer/metrahit_model.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// With 1024, TrimRecord leaves a record alone up to 2048 entries and cuts one of 2049 down to its
// newest 1024.
constexpr std::size_t kRecordWindow = 1024;

void Usage()
{
    std::fprintf(stderr,
                 "usage: praxium-peer [--port N] [--revision 1|2] [--firmware N] [--raw]\n"
                 "                    [--card ID:IDENT:ADDRESS:VERSION]... [--refuse-login]\n"
                 "                    [--a SIGNAL] [--b SIGNAL] [--bench NAME|list]\n"
                 "Runs a simulated interface unit behind a device server on 127.0.0.1.\n"
                 "SIGNAL: terms joined by '+': dc:V, sine:A:F[:PHASE[:OFFSET]], square:..., triangle:...,\n"
                 "noise:A:SEED (volts, Hz, degrees); for example --a sine:1:1000 --b dc:0.5\n"
                 "--bench NAME applies a named set-up of the bench (--bench list names them); --a and --b\n"
                 "given as well replace its signals.\n");
}

// Base 0 lets strtol take decimal, 0x hex and leading-zero octal, so "010" gives 8. The whole
// string must be a number within lo..hi; on failure out keeps its old value.
bool ParseInt(const char* s, long lo, long hi, long& out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would reject a good number.
    errno = 0;
    const long v = std::strtol(s, &end, 0);
    if (errno || end == s || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Takes four numbers split by colons: "1:0x20:3:258" gives cardId 1, identByte 32, busAddress 3
// and firmwareVersion 258. The card is written only after all four have parsed.
bool ParseCard(const std::string& text, peer::CardConfig& card)
{
    long f[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t colon = text.find(':', start);
        // The first three fields must end at a colon and the fourth must not: "1:2:3" fails at i =
        // 2, "1:2:3:4:5" at i = 3.
        if ((i < 3) != (colon != std::string::npos)) return false;
        const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!ParseInt(part.c_str(), 0, i == 3 ? 0xFFFF : 0xFF, f[i])) return false;
        // On the last pass colon is npos and start wraps to 0, which does no harm because the loop
        // ends there.
        start = colon + 1;
    }
    card.cardId = static_cast<std::uint8_t>(f[0]);
    card.identByte = static_cast<std::uint8_t>(f[1]);
    card.busAddress = static_cast<std::uint8_t>(f[2]);
    card.firmwareVersion = static_cast<std::uint16_t>(f[3]);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    peer::UnitConfig unitConfig;
    peer::ServerConfig serverConfig;
    std::vector<peer::CardConfig> cards;
    bool refuseLogin = false;
    std::optional<peer::Signal> signal[2];
    std::string bench;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long v = 0;
        // A missing or out-of-range value makes this condition false, so the option falls through
        // the chain to the usage text and exit status 2.
        if (a == "--port" && hasValue && ParseInt(argv[i + 1], 0, 65535, v)) {
            serverConfig.port = static_cast<std::uint16_t>(v);
            ++i;
        } else if (a == "--revision" && hasValue && ParseInt(argv[i + 1], 1, 255, v)) {
            unitConfig.revision = static_cast<int>(v);
            ++i;
        } else if (a == "--firmware" && hasValue && ParseInt(argv[i + 1], 0, 99999, v)) {
            unitConfig.firmware = static_cast<int>(v);
            ++i;
        } else if (a == "--card" && hasValue) {
            peer::CardConfig card;
            // The index moves on before the parse, so argv[i] in the message below is the rejected
            // value and not the option.
            if (!ParseCard(argv[++i], card)) {
                std::fprintf(stderr, "praxium-peer: bad card '%s'\n", argv[i]);
                return 2;
            }
            cards.push_back(card);
        } else if ((a == "--a" || a == "--b") && hasValue) {
            const int ch = a == "--a" ? 0 : 1;
            signal[ch] = peer::Signal::Parse(argv[++i]);
            if (!signal[ch]) {
                std::fprintf(stderr, "praxium-peer: bad signal '%s'\n", argv[i]);
                return 2;
            }
        } else if (a == "--bench" && hasValue) {
            bench = argv[++i];
            if (bench == "list") {
                for (const auto& b : peer::BenchSetups()) std::printf("%-18s %s\n", b.name.c_str(), b.description.c_str());
                return 0;
            }
            // The name is checked before the unit exists, so ApplyBench further down gets only
            // names that BenchSetups lists.
            bool known = false;
            for (const auto& b : peer::BenchSetups()) known = known || b.name == bench;
            if (!known) {
                std::fprintf(stderr, "praxium-peer: no bench '%s' (--bench list names them)\n", bench.c_str());
                return 2;
            }
        } else if (a == "--raw") {
            serverConfig.protocol = peer::ServerProtocol::Raw;
        } else if (a == "--refuse-login") {
            refuseLogin = true;
        } else {
            Usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }

    // the signals are taken by sigwait below, in this thread only
    sigset_t signals;
    // Threads inherit the mask of the thread that creates them. Blocking must therefore come
    // before the server starts; otherwise one of its threads could take SIGINT and end the process
    // by the default action.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // hours of a meter's passes and thousands of connections: only the last records are kept
    unitConfig.recordWindow = kRecordWindow;
    serverConfig.recordWindow = kRecordWindow;
    peer::InterfaceUnit unit(unitConfig);
    // the calibration instrument and the external meter's faces have something to show
    peer::CalibrationModel calibration(unit, unit.Analog());
    // Builds the text "3\r\n1.234E+0,VDC\r", 16 bytes, which the model pads with zeros to 30.
    unit.MetraHit().SetTextReading(3, "1.234E+0", "VDC");
    for (auto& c : cards) unit.AddCard(c);
    // The bench goes first so that the signals of --a and --b, set after it, replace its own.
    if (!bench.empty()) peer::ApplyBench(unit, bench);
    for (int ch = 0; ch < 2; ++ch)
        if (signal[ch]) unit.Analog().SetSignal(ch, *signal[ch]);
    if (refuseLogin) unit.ArmFault({.kind = peer::FaultKind::RefuseLogin, .times = -1});
    // Declared after the unit it is given, so it is destroyed before it.
    peer::DeviceServer server(unit, serverConfig);
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "praxium-peer: %s\n", e.what());
        return 1;
    }
    // the bare port first, for scripts
    std::printf("%u\n", server.Port());
    std::printf("praxium-peer: \"%s\" listening on 127.0.0.1 port %u\n", unit.Identification().c_str(), server.Port());
    // Into a pipe stdout is block-buffered, and the process now sleeps in sigwait; without the
    // flush a script waiting for the port would read nothing.
    std::fflush(stdout);

    int sig = 0;
    sigwait(&signals, &sig);
    server.Stop();
    std::printf("praxium-peer: stopped\n");
    return 0;
}

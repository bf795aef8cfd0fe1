#pragma once
// The simulated interface unit: it takes the bytes the program writes and produces the bytes the
// unit would answer. It knows nothing of the transport, so the device server and the scripted USB
// transport share it.
#include "tests/peer/card_bus.h"
#include "tests/peer/faults.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace peer {

class AnalogFrontEnd;
class ScopeModel;
class MeterModel;
class RelaysModel;
class CounterModel;
class DigitalModel;
class ThreePhaseModel;
class MetraHitModel;
class FuncGenModel;

constexpr std::uint8_t kAck = '!';
constexpr std::uint8_t kRefuse = '?';

struct UnitConfig {
    std::string modelCode = "MK5100-A0";
    int revision = 2;        // 1: the unit does not know the revision command and answers "?"
    int firmware = 512;
    // none: built from the model code, revision and firmware
    std::optional<std::string> identification;
    // 0 keeps every record (the tests); N keeps the last N commands and violations and the last
    // N x 64 received bytes (the stand-alone program, which runs for hours)
    std::size_t recordWindow = 0;
};

// Drops the oldest entries of a record once it holds twice the window, down to the window: the
// cost of a record stays constant however long the unit runs. The number dropped.
template <class Container>
std::size_t TrimRecord(Container& c, std::size_t window)
{
    if (window == 0 || c.size() <= 2 * window) return 0;
    const std::size_t drop = c.size() - window;
    c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(drop));
    return drop;
}

// The reply of one command. Handlers write through it so that faults can be applied in one place.
class Reply
{
public:
    // "!", or "?" when a refusal is armed for this command; true when it acknowledged. A
    // handler acknowledges before it acts, so a refused command changes nothing.
    bool Ack();
    void Refuse();  // "?"
    void Byte(std::uint8_t b) { m_bytes.push_back(b); }
    void Append(std::span<const std::uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void BE16(std::uint16_t v);
    void BE32(std::uint32_t v);
    void CString(const std::string& s);  // zero-terminated

    Bytes& Data() { return m_bytes; }

private:
    friend class InterfaceUnit;
    Bytes m_bytes;
    std::function<bool()> m_refuseArmed;  // spends a refusal strike when one matches
    int m_refusals = 0;
};

// One command as it arrived: the opcode byte first.
struct CommandRecord {
    Bytes bytes;
    std::uint8_t Opcode() const { return bytes.empty() ? 0 : bytes[0]; }
};

// What the transport has to do after the last input.
struct TransportActions {
    bool drop = false;  // close the link now; nothing of the striking command was answered
    bool dropWhenServed = false;  // close the link once the queued reply has been sent
    int delayMs = 0;    // hold the next reply back this long
};

class InterfaceUnit
{
public:
    // A command's length: given the bytes received so far (opcode first), 0 while it is not
    // complete, else the number of bytes it takes.
    using LengthFn = std::function<std::size_t(std::span<const std::uint8_t> in)>;
    // Runs a complete command and writes its reply.
    using ExecuteFn = std::function<void(std::span<const std::uint8_t> command, Reply& out)>;

    explicit InterfaceUnit(UnitConfig config = {});
    InterfaceUnit(const InterfaceUnit&) = delete;
    InterfaceUnit& operator=(const InterfaceUnit&) = delete;
    ~InterfaceUnit();

    // The sub-device models, installed by the constructor.
    AnalogFrontEnd& Analog() { return *m_analog; }
    ScopeModel& Scope() { return *m_scope; }
    MeterModel& Meter() { return *m_meter; }
    RelaysModel& Relays() { return *m_relays; }
    CounterModel& Counter() { return *m_counter; }
    DigitalModel& Digital() { return *m_digital; }
    ThreePhaseModel& ThreePhase() { return *m_threePhase; }
    MetraHitModel& MetraHit() { return *m_metraHit; }
    FuncGenModel& FuncGen() { return *m_funcGen; }

    // Configuration; may be changed while a transport runs.
    void SetRevision(int revision);
    void SetFirmware(int firmware);
    void SetIdentification(std::string text);
    std::string Identification() const;
    void AddCard(CardConfig card);
    void AddCard(std::unique_ptr<SimCard> card);
    // Runs f with the card bus under the unit's lock.
    void WithCards(const std::function<void(CardBus&)>& f);
    // Sub-devices register their opcodes here; a handler replaces an earlier one of the opcode.
    void SetHandler(std::uint8_t opcode, LengthFn length, ExecuteFn execute);
    void SetHandler(std::uint8_t opcode, std::size_t fixedLength, ExecuteFn execute);
    // Called by a handler that has acknowledged a header announcing a body: the next n bytes
    // are that body, not opcodes; execute gets them and writes the second reply. A new
    // connection forgets a body that never came.
    void ExpectBody(std::size_t n, ExecuteFn execute);

    void ArmFault(Fault fault);
    void ClearFaults();

    // A command the program must send inside one stream block: arriving split across device
    // server write messages is a violation.
    void SetBlockCommand(std::uint8_t opcode);
    int Revision() const;
    int Firmware() const;
    // The unit's lock; sub-device models take it for their own state.
    std::recursive_mutex& Mutex() const { return m_mutex; }

    // Anything the program sent that a real unit would not take: commands of the other
    // generation, parameters out of range, split block commands. Every device test expects none.
    void AddViolation(std::string text);
    std::vector<std::string> Violations() const;

    // Transport side. oneMessage: the bytes are one device-server write message.
    void Feed(std::span<const std::uint8_t> bytes, bool oneMessage = false);
    std::size_t Available() const;
    Bytes TakeOutput(std::size_t max);
    TransportActions TakeTransportActions();
    // Status a login gets now: 0 unless a login refusal is armed.
    std::uint16_t LoginStatus();
    // Drops unparsed input and unread output (a new connection starts clean).
    void ResetLink();

    // Records.
    std::vector<CommandRecord> Commands() const;
    Bytes ReceivedBytes() const;
    void ClearRecords();
    std::set<int> CreatedSubDevices() const;
    int ReleaseCount() const;
    int RefusedCount() const;  // refusals sent, armed or not

private:
    struct Handler {
        LengthFn length;
        ExecuteFn execute;
    };
    void InstallStandardHandlers();
    void ExecuteCardFrame(std::span<const std::uint8_t> command, Reply& out);
    void ProcessInput();
    // Finds an armed fault of this kind that matches the command and spends one strike of it.
    std::optional<Fault> Strike(FaultKind kind, std::span<const std::uint8_t> command);

    mutable std::recursive_mutex m_mutex;
    UnitConfig m_config;
    std::map<std::uint8_t, Handler> m_handlers;
    CardBus m_bus;
    std::vector<Fault> m_faults;

    Bytes m_input;
    std::deque<std::uint8_t> m_output;
    TransportActions m_actions;
    bool m_dropping = false;

    std::set<std::uint8_t> m_blockCommands;
    std::vector<std::string> m_violations;
    std::size_t m_carried = 0;  // input bytes that came with earlier messages
    bool m_oneMessage = false;

    std::vector<CommandRecord> m_commands;
    Bytes m_received;
    std::set<int> m_subDevices;
    std::unique_ptr<AnalogFrontEnd> m_analog;
    std::unique_ptr<ScopeModel> m_scope;
    std::unique_ptr<MeterModel> m_meter;
    std::unique_ptr<RelaysModel> m_relays;
    std::unique_ptr<CounterModel> m_counter;
    std::unique_ptr<DigitalModel> m_digital;
    std::unique_ptr<ThreePhaseModel> m_threePhase;
    std::unique_ptr<MetraHitModel> m_metraHit;
    std::unique_ptr<FuncGenModel> m_funcGen;
    struct PendingBody {
        std::size_t length = 0;
        ExecuteFn execute;
        std::size_t record = 0;  // the header's command record, which the body completes
    };
    std::optional<PendingBody> m_body;
    int m_releases = 0;
    int m_refused = 0;
};

}  // namespace peer

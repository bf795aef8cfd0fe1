/*
 * Simulates the unit's command interpreter: bytes go in through Feed(), and answers wait in
 * m_output until a transport collects them with TakeOutput(). ProcessInput() cuts the input into
 * commands with the handlers' length functions, records them, runs the handlers and lets armed
 * faults alter the replies. Faults that concern the link are left in m_actions for
 * TakeTransportActions(), and after a drop the unit takes no more commands until ResetLink().
 * Handlers run while Feed() holds the mutex and call methods that lock it again, so it must be
 * recursive.
 */
#include "tests/peer/interface_unit.h"

#include "tests/peer/analog.h"
#include "tests/peer/counter_model.h"
#include "tests/peer/digital_model.h"
#include "tests/peer/metrahit_model.h"
#include "tests/peer/threephase_model.h"
#include "tests/peer/funcgen_model.h"
#include "tests/peer/meter_model.h"
#include "tests/peer/scope_model.h"

#include <algorithm>
#include <string>

namespace peer {

namespace op {
constexpr std::uint8_t Identify = 2;
constexpr std::uint8_t Revision = 11;
constexpr std::uint8_t CreateSubDevice = 14;
constexpr std::uint8_t DeleteSubDevice = 15;
constexpr std::uint8_t Release = 17;
constexpr std::uint8_t CardFrame = 82;
}  // namespace op

constexpr int kSubDeviceCount = 8;

// Each call asks for an armed Refuse fault and may use up a strike, so a handler should call it
// once per command and change state only when it returns true.
bool Reply::Ack()
{
    if (m_refuseArmed && m_refuseArmed()) {
        Refuse();
        return false;
    }
    m_bytes.push_back(kAck);
    return true;
}

void Reply::Refuse()
{
    m_bytes.push_back(kRefuse);
    ++m_refusals;
}

void Reply::BE16(std::uint16_t v)
{
    m_bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    m_bytes.push_back(static_cast<std::uint8_t>(v));
}

void Reply::BE32(std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) m_bytes.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Reply::CString(const std::string& s)
{
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
}

InterfaceUnit::InterfaceUnit(UnitConfig config) : m_config(std::move(config))
{
    InstallStandardHandlers();
    // The front end comes before the scope, meter and generator, which are given a reference to
    // it.
    m_analog = std::make_unique<AnalogFrontEnd>(*this);
    m_scope = std::make_unique<ScopeModel>(*this, *m_analog);
    m_meter = std::make_unique<MeterModel>(*this, *m_analog);
    m_relays = std::make_unique<RelaysModel>(*this);
    m_counter = std::make_unique<CounterModel>(*this);
    m_digital = std::make_unique<DigitalModel>(*this);
    m_threePhase = std::make_unique<ThreePhaseModel>(*this);
    m_metraHit = std::make_unique<MetraHitModel>(*this);
    m_funcGen = std::make_unique<FuncGenModel>(*this, *m_analog);
}

InterfaceUnit::~InterfaceUnit() = default;

int InterfaceUnit::Revision() const
{
    std::lock_guard lock(m_mutex);
    return m_config.revision;
}

int InterfaceUnit::Firmware() const
{
    std::lock_guard lock(m_mutex);
    return m_config.firmware;
}

// Meant for a running handler: its own command is then the last record, and the body is later
// appended to that record. The length is in bytes, and a second call replaces a body still
// awaited.
void InterfaceUnit::ExpectBody(std::size_t n, ExecuteFn execute)
{
    std::lock_guard lock(m_mutex);
    m_body = PendingBody{n, std::move(execute), m_commands.empty() ? 0 : m_commands.size() - 1};
}

void InterfaceUnit::SetBlockCommand(std::uint8_t opcode)
{
    std::lock_guard lock(m_mutex);
    m_blockCommands.insert(opcode);
}

void InterfaceUnit::AddViolation(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_violations.push_back(std::move(text));
    TrimRecord(m_violations, m_config.recordWindow);
}

std::vector<std::string> InterfaceUnit::Violations() const
{
    std::lock_guard lock(m_mutex);
    return m_violations;
}

void InterfaceUnit::SetRevision(int revision)
{
    std::lock_guard lock(m_mutex);
    m_config.revision = revision;
}

void InterfaceUnit::SetFirmware(int firmware)
{
    std::lock_guard lock(m_mutex);
    m_config.firmware = firmware;
}

void InterfaceUnit::SetIdentification(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_config.identification = std::move(text);
}

std::string InterfaceUnit::Identification() const
{
    std::lock_guard lock(m_mutex);
    if (m_config.identification) return *m_config.identification;
    // Model code, a revision field up to column 18, then the firmware version.
    std::string s = m_config.modelCode + " Rev. " + std::to_string(m_config.revision);
    // With model code "ABC", revision 2 and firmware 5, "ABC Rev. 2" (10 characters) gets 8 spaces
    // and the 5 lands at index 18. A longer text gets no separator.
    if (s.size() < 18) s.append(18 - s.size(), ' ');
    return s + std::to_string(m_config.firmware);
}

void InterfaceUnit::AddCard(CardConfig card) { AddCard(std::make_unique<SimCard>(std::move(card))); }

void InterfaceUnit::AddCard(std::unique_ptr<SimCard> card)
{
    std::lock_guard lock(m_mutex);
    m_bus.Add(std::move(card));
}

// f runs under the lock, so it must not wait for another thread that uses the unit, nor keep the
// reference for later.
void InterfaceUnit::WithCards(const std::function<void(CardBus&)>& f)
{
    std::lock_guard lock(m_mutex);
    f(m_bus);
}

// length returns 0 while the command is incomplete, otherwise its full size, at most in.size(); it
// is called with at least one byte. A second handler for an opcode replaces the first.
void InterfaceUnit::SetHandler(std::uint8_t opcode, LengthFn length, ExecuteFn execute)
{
    std::lock_guard lock(m_mutex);
    m_handlers[opcode] = Handler{std::move(length), std::move(execute)};
}

// fixedLength counts the opcode and must be at least 1, since 0 means incomplete.
void InterfaceUnit::SetHandler(std::uint8_t opcode, std::size_t fixedLength, ExecuteFn execute)
{
    SetHandler(
        opcode, [fixedLength](std::span<const std::uint8_t> in) { return in.size() >= fixedLength ? fixedLength : 0; },
        std::move(execute));
}

void InterfaceUnit::InstallStandardHandlers()
{
    // CString() bypasses Ack(), so a Refuse fault neither strikes this command nor is used up by
    // it.
    SetHandler(op::Identify, 1, [this](auto, Reply& out) { out.CString(Identification()); });
    SetHandler(op::Revision, 1, [this](auto, Reply& out) {
        // Units before revision 2 do not know the command.
        if (m_config.revision < 2)
            out.Refuse();
        else
            out.Byte(static_cast<std::uint8_t>(m_config.revision));
    });
    SetHandler(op::CreateSubDevice, 2, [this](std::span<const std::uint8_t> cmd, Reply& out) {
        // Checked before Ack(), so a number outside 1 to 8 does not use up an armed fault.
        if (cmd[1] < 1 || cmd[1] > kSubDeviceCount) return out.Refuse();
        if (out.Ack()) m_subDevices.insert(cmd[1]);
    });
    SetHandler(op::DeleteSubDevice, 2, [this](std::span<const std::uint8_t> cmd, Reply& out) {
        if (cmd[1] < 1 || cmd[1] > kSubDeviceCount) return out.Refuse();
        if (out.Ack()) m_subDevices.erase(cmd[1]);
    });
    SetHandler(op::Release, 1, [this](auto, Reply&) {
        // the unit lets go of everything; no reply
        m_subDevices.clear();
        ++m_releases;
    });
    SetHandler(
        op::CardFrame,
        [](std::span<const std::uint8_t> in) -> std::size_t {
            // opcode, frame length, reply length (16-bit), frame
            if (in.size() < 4) return 0;
            const std::size_t total = 4 + in[1];
            return in.size() >= total ? total : 0;
        },
        [this](std::span<const std::uint8_t> cmd, Reply& out) { ExecuteCardFrame(cmd, out); });
}

void InterfaceUnit::ExecuteCardFrame(std::span<const std::uint8_t> cmd, Reply& out)
{
    const std::size_t replyLength = (cmd[2] << 8) | cmd[3];
    const auto frame = cmd.subspan(4);
    const std::size_t n = frame.size();

    // a refused frame does not reach the bus
    const bool refused = out.m_refuseArmed && out.m_refuseArmed();
    std::optional<Bytes> answer;
    // A frame is 0x02, length, address, card command, data and the XOR of what precedes it. The
    // length leaves out itself, the 0x02 and the checksum: one data byte gives n = 6 and length 3.
    // The size test comes first so that the indexing stays in range.
    const bool wellFormed = n >= 5 && frame[0] == 0x02 && frame[1] == n - 3 && XorOf(frame.first(n - 1)) == frame[n - 1];
    std::uint8_t address = 0;
    // Four bytes of a reply are framing, so a reply length of 10 leaves 6 for data. Lengths 1 to 3
    // cannot hold a frame, and the card is not asked.
    if (!refused && wellFormed && (replyLength == 0 || replyLength >= 4)) {
        address = frame[2];
        const std::size_t dataLength = replyLength ? replyLength - 4 : 0;
        answer = m_bus.Deliver(address, frame[3], frame.subspan(4, n - 5), dataLength);
        // Pads or cuts the data to the length the host asked for.
        if (answer) answer->resize(dataLength, 0);
    }

    if (replyLength) {
        if (answer) {
            Bytes reply{0x02, static_cast<std::uint8_t>(answer->size() + 1), address};
            reply.insert(reply.end(), answer->begin(), answer->end());
            std::uint8_t x = XorOf(reply);
            // Flipping all bits ensures a wrong value. The fault is used up only when a card's
            // reply is really sent.
            if (Strike(FaultKind::BadChecksum, cmd)) x ^= 0xFF;
            reply.push_back(x);
            out.Append(reply);
        } else {
            // the interface keeps the agreed reply length even when the card stays silent
            out.Append(Bytes(replyLength, 0));
        }
    }
    // Pushes "!" directly, since Ack() would ask for a Refuse fault a second time for the same
    // command.
    if (answer)
        out.m_bytes.push_back(kAck);
    else
        out.Refuse();
}

// Finds the first armed fault of this kind that matches and uses up one strike. With skip = 2 and
// times = 1 the third matching command is struck and the entry goes; times = -1 does not run out.
// A skipped command ends the search, so later faults of the same kind do not see it.
std::optional<Fault> InterfaceUnit::Strike(FaultKind kind, std::span<const std::uint8_t> cmd)
{
    const int opcode = cmd.empty() ? -1 : cmd[0];
    // Byte 7 is the card command: 4 header bytes, then 0x02, length and address.
    const int cardCommand = (opcode == op::CardFrame && cmd.size() >= 8) ? cmd[7] : -1;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        Fault& f = *it;
        if (f.kind != kind) continue;
        if (f.opcode != -1 && f.opcode != opcode) continue;
        if (f.cardCommand != -1 && f.cardCommand != cardCommand) continue;
        if (f.skip > 0) {
            --f.skip;
            return std::nullopt;
        }
        Fault struck = f;
        if (f.times > 0 && --f.times == 0) m_faults.erase(it);
        return struck;
    }
    return std::nullopt;
}

void InterfaceUnit::ArmFault(Fault fault)
{
    std::lock_guard lock(m_mutex);
    // An entry with times = 0 would not count down and so would strike without end; it is not
    // stored.
    if (fault.times != 0) m_faults.push_back(fault);
}

void InterfaceUnit::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

void InterfaceUnit::Feed(std::span<const std::uint8_t> bytes, bool oneMessage)
{
    std::lock_guard lock(m_mutex);
    m_received.insert(m_received.end(), bytes.begin(), bytes.end());
    TrimRecord(m_received, m_config.recordWindow * 64);
    if (m_dropping) return;
    // Taken before the new bytes are added: offsets below it hold bytes left from earlier calls.
    m_carried = m_input.size();
    m_oneMessage = oneMessage;
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    ProcessInput();
}

void InterfaceUnit::ProcessInput()
{
    std::size_t pos = 0;
    while (pos < m_input.size() && !m_dropping) {
        const auto rest = std::span<const std::uint8_t>(m_input).subspan(pos);
        // A pending body comes before the opcode lookup, because its bytes are data and could look
        // like opcodes.
        if (m_body) {
            if (rest.size() < m_body->length) break;
            // Moved out and reset before it runs, so that execute can ask for a further body.
            PendingBody body = std::move(*m_body);
            m_body.reset();
            const auto bytes = rest.first(body.length);
            // ClearRecords() may have emptied the list since the header came.
            if (body.record < m_commands.size()) {
                Bytes& header = m_commands[body.record].bytes;
                header.insert(header.end(), bytes.begin(), bytes.end());
            }
            pos += body.length;
            Reply reply;
            // Faults belong to the header command; none strikes the answer to a body.
            reply.m_refuseArmed = [] { return false; };
            body.execute(bytes, reply);
            m_output.insert(m_output.end(), reply.m_bytes.begin(), reply.m_bytes.end());
            continue;
        }
        const auto it = m_handlers.find(rest[0]);
        // an unknown opcode is refused on its own; the unit cannot know its parameters
        const std::size_t length = it == m_handlers.end() ? 1 : it->second.length(rest);
        // The command is incomplete; its bytes stay in m_input for the next Feed().
        if (length == 0) break;
        const auto cmd = rest.first(length);
        m_commands.push_back(CommandRecord{Bytes(cmd.begin(), cmd.end())});
        // before the handler runs, so a body it expects finds its header where it was put
        TrimRecord(m_commands, m_config.recordWindow);
        // The command began in bytes of an earlier Feed(). With 2 bytes left over, a command
        // starting at 0 is split, one starting at 2 is not.
        if (m_oneMessage && pos < m_carried && m_blockCommands.count(cmd[0]))
            m_violations.push_back("opcode " + std::to_string(cmd[0]) + " split across write messages");
        TrimRecord(m_violations, m_config.recordWindow);
        pos += length;

        // The command is on record, but its handler does not run and no reply is made.
        if (Strike(FaultKind::DropConnection, cmd)) {
            m_dropping = true;
            m_actions.drop = true;
            break;
        }
        Reply reply;
        reply.m_refuseArmed = [this, cmd] { return Strike(FaultKind::Refuse, cmd).has_value(); };
        if (it == m_handlers.end())
            reply.Refuse();
        else
            it->second.execute(cmd, reply);
        m_refused += reply.m_refusals;
        // The order of these faults matters: a replacement discards a shortened reply, and a
        // mid-reply drop cuts what is left after both.
        if (auto f = Strike(FaultKind::ShortReply, cmd)) {
            const std::size_t cut = f->amount > 0 ? std::min<std::size_t>(f->amount, reply.m_bytes.size()) : reply.m_bytes.size();
            reply.m_bytes.resize(reply.m_bytes.size() - cut);
        }
        if (auto f = Strike(FaultKind::ReplaceReply, cmd)) reply.m_bytes = f->reply;
        // Delays do not add up: 50 and 200 ms pending together give 200.
        if (auto f = Strike(FaultKind::LateReply, cmd)) m_actions.delayMs = std::max(m_actions.delayMs, f->amount);
        const auto mid = Strike(FaultKind::DropMidReply, cmd);
        if (mid) reply.m_bytes.resize(std::min<std::size_t>(reply.m_bytes.size(), static_cast<std::size_t>(std::max(mid->amount, 0))));
        m_output.insert(m_output.end(), reply.m_bytes.begin(), reply.m_bytes.end());
        if (mid) {
            // the link goes once this much of the reply is out; nothing after it is taken
            m_dropping = true;
            m_actions.dropWhenServed = true;
            break;
        }
    }
    // Keeps an incomplete command for the next call; after a drop nothing is kept.
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(m_dropping ? m_input.size() : pos));
}

std::size_t InterfaceUnit::Available() const
{
    std::lock_guard lock(m_mutex);
    return m_output.size();
}

Bytes InterfaceUnit::TakeOutput(std::size_t max)
{
    std::lock_guard lock(m_mutex);
    const std::size_t n = std::min(max, m_output.size());
    Bytes out(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(n));
    m_output.erase(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

TransportActions InterfaceUnit::TakeTransportActions()
{
    std::lock_guard lock(m_mutex);
    // Reading clears the actions, so each is reported once.
    return std::exchange(m_actions, TransportActions{});
}

std::uint16_t InterfaceUnit::LoginStatus()
{
    std::lock_guard lock(m_mutex);
    // A login has no opcode, so only faults with opcode and cardCommand left at -1 match. Amount 0
    // becomes 1, because 0 is the answer without a fault.
    if (auto f = Strike(FaultKind::RefuseLogin, {})) return static_cast<std::uint16_t>(f->amount ? f->amount : 1);
    return 0;
}

// Drops half-read input and an awaited body, so that the next byte fed is read as an opcode. Armed
// faults, records, sub-devices and cards stay.
void InterfaceUnit::ResetLink()
{
    std::lock_guard lock(m_mutex);
    m_input.clear();
    m_output.clear();
    m_actions = {};
    m_dropping = false;
    m_body.reset();
}

std::vector<CommandRecord> InterfaceUnit::Commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

Bytes InterfaceUnit::ReceivedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void InterfaceUnit::ClearRecords()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
    m_received.clear();
    m_violations.clear();
    m_refused = 0;
}

std::set<int> InterfaceUnit::CreatedSubDevices() const
{
    std::lock_guard lock(m_mutex);
    return m_subDevices;
}

int InterfaceUnit::ReleaseCount() const
{
    std::lock_guard lock(m_mutex);
    return m_releases;
}

int InterfaceUnit::RefusedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

}  // namespace peer

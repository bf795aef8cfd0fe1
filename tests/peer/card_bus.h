#pragma once
// Experiment cards behind the unit's card bus. The unit unwraps the frames; the bus finds the card
// by its address and lets it answer.
#include "tests/peer/faults.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace peer {

namespace cardcmd {
constexpr std::uint8_t QueryBegin = 240;   // broadcast: cards listen for their address
constexpr std::uint8_t QueryAssign = 241;  // broadcast: card id, identifier byte, new bus address
constexpr std::uint8_t QueryEnd = 242;     // broadcast
constexpr std::uint8_t Version = 243;      // addressed: firmware version, big-endian
constexpr std::uint8_t Ping = 244;         // addressed: one byte
}  // namespace cardcmd

constexpr std::uint8_t kBroadcastAddress = 255;

// A memory of the card, read and written in pieces by offset (16-bit little-endian).
struct MemoryBlock {
    std::uint8_t readCommand = 0;   // data: offset, piece length (one byte); reply: the piece
    std::uint8_t writeCommand = 0;  // data: offset, the bytes; reply: one byte
    Bytes bytes = {};
};

struct CardConfig {
    std::uint8_t cardId = 0;
    std::uint8_t identByte = 0;   // the second identifier byte of the query
    std::uint8_t busAddress = 1;  // the address it answers at until a query gives it another
    std::uint16_t firmwareVersion = 0;
    std::uint8_t pingReply = 0;
    std::vector<MemoryBlock> memories = {};
};

// One card. Cards with their own command sets derive and extend OnCommand.
class SimCard
{
public:
    explicit SimCard(CardConfig config) : m_config(std::move(config)) {}
    virtual ~SimCard() = default;

    // Answers an addressed card command with exactly `replyLength` data bytes, or stays silent
    // (nullopt). `data` is what follows the command byte in the frame.
    virtual std::optional<Bytes> OnCommand(std::uint8_t command, std::span<const std::uint8_t> data,
                                           std::size_t replyLength);

    CardConfig& Config() { return m_config; }
    const CardConfig& Config() const { return m_config; }
    MemoryBlock* FindMemory(std::uint8_t command);

private:
    CardConfig m_config;
};

class CardBus
{
public:
    void Add(std::unique_ptr<SimCard> card);
    void Clear() { m_cards.clear(); }
    bool Empty() const { return m_cards.empty(); }
    SimCard* FindByAddress(std::uint8_t address);
    SimCard* FindById(std::uint8_t cardId, std::uint8_t identByte);

    // Delivers one command to the bus. nullopt: nobody answered.
    std::optional<Bytes> Deliver(std::uint8_t address, std::uint8_t command, std::span<const std::uint8_t> data,
                                 std::size_t replyLength);

private:
    std::optional<Bytes> Broadcast(std::uint8_t command, std::span<const std::uint8_t> data, std::size_t replyLength);

    std::vector<std::unique_ptr<SimCard>> m_cards;
};

// Frame helpers, used by the unit and by tests that build frames by hand.
std::uint8_t XorOf(std::span<const std::uint8_t> bytes);

}  // namespace peer

/*
 * Routes a card command to a simulated card and returns its answer, or nullopt for silence.
 * Deliver splits broadcasts from addressed commands; a broadcast can give a card a new address,
 * which later lookups use at once. Addressed commands end in OnCommand, which answers the version
 * and ping itself and treats other codes as reads or writes of a memory block.
 */
#include "tests/peer/card_bus.h"

#include <algorithm>

namespace peer {

namespace {

// Fits a reply to the length asked for: too short is padded with zeros, too long is cut.
Bytes Sized(Bytes data, std::size_t n)
{
    data.resize(n, 0);
    return data;
}

}  // namespace

std::uint8_t XorOf(std::span<const std::uint8_t> bytes)
{
    std::uint8_t x = 0;
    for (auto b : bytes) x ^= b;
    return x;
}

// The first match wins when blocks share a command. The pointer goes into the card's memories
// vector, so it is valid until that vector changes.
MemoryBlock* SimCard::FindMemory(std::uint8_t command)
{
    for (auto& m : m_config.memories)
        if (m.readCommand == command || m.writeCommand == command) return &m;
    return nullptr;
}

std::optional<Bytes> SimCard::OnCommand(std::uint8_t command, std::span<const std::uint8_t> data,
                                        std::size_t replyLength)
{
    switch (command) {
    case cardcmd::Version:
        return Sized({static_cast<std::uint8_t>(m_config.firmwareVersion >> 8),
                      static_cast<std::uint8_t>(m_config.firmwareVersion & 0xFF)},
                     replyLength);
    case cardcmd::Ping:
        return Sized({m_config.pingReply}, replyLength);
    default:
        break;
    }
    MemoryBlock* m = FindMemory(command);
    if (!m || data.size() < 2) return std::nullopt;
    // Low byte first: 0x34, 0x12 is offset 0x1234.
    const std::size_t offset = data[0] | (data[1] << 8);
    if (command == m->readCommand && data.size() == 3) {
        const std::size_t piece = data[2];
        // A piece may end exactly at the end of the memory: with 16 bytes, offset 12 and length 4
        // is answered, length 5 gets silence.
        if (offset + piece > m->bytes.size()) return std::nullopt;
        return Sized(Bytes(m->bytes.begin() + offset, m->bytes.begin() + offset + piece), replyLength);
    }
    if (command == m->writeCommand) {
        const auto piece = data.subspan(2);
        // The range is tested before the copy, so a write that does not fit changes nothing.
        if (offset + piece.size() > m->bytes.size()) return std::nullopt;
        std::copy(piece.begin(), piece.end(), m->bytes.begin() + offset);
        return Sized({0}, replyLength);
    }
    return std::nullopt;
}

void CardBus::Add(std::unique_ptr<SimCard> card) { m_cards.push_back(std::move(card)); }

// Cards are searched in the order they were added, so with a shared address the first one answers.
SimCard* CardBus::FindByAddress(std::uint8_t address)
{
    for (auto& c : m_cards)
        if (c->Config().busAddress == address) return c.get();
    return nullptr;
}

SimCard* CardBus::FindById(std::uint8_t cardId, std::uint8_t identByte)
{
    for (auto& c : m_cards)
        if (c->Config().cardId == cardId && c->Config().identByte == identByte) return c.get();
    return nullptr;
}

std::optional<Bytes> CardBus::Broadcast(std::uint8_t command, std::span<const std::uint8_t> data,
                                        std::size_t replyLength)
{
    switch (command) {
    case cardcmd::QueryBegin:
    case cardcmd::QueryEnd:
        // Begin and end leave no state behind; an assignment also works without a begin before it.
        if (m_cards.empty()) return std::nullopt;
        return Bytes(replyLength, 0);
    case cardcmd::QueryAssign: {
        if (data.size() < 3) return std::nullopt;
        SimCard* card = FindById(data[0], data[1]);
        if (!card) return std::nullopt;
        card->Config().busAddress = data[2];
        return Sized({data[2]}, replyLength);
    }
    default:
        return std::nullopt;
    }
}

std::optional<Bytes> CardBus::Deliver(std::uint8_t address, std::uint8_t command, std::span<const std::uint8_t> data,
                                      std::size_t replyLength)
{
    // Tested before the lookup, so a card whose address is 255 cannot be reached as an addressed
    // card.
    if (address == kBroadcastAddress) return Broadcast(command, data, replyLength);
    SimCard* card = FindByAddress(address);
    if (!card) return std::nullopt;
    return card->OnCommand(command, data, replyLength);
}

}  // namespace peer

// The stream helpers and card frames against the simulated interface unit.
#include "hardware/cardbusframe.h"
#include "tests/peer/interface_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// An in-memory link to the simulated unit: blocks go out in one piece, reads take what the
// unit has answered and fail like a time-out when it has not.
class UnitStream : public CStreamIO
{
public:
    // Only a reference is kept, so the unit must outlive the stream; the tests declare it first.
    explicit UnitStream(peer::InterfaceUnit& unit) : m_unit(unit) {}
    bool Open() override
    {
        IncOpenCount();
        return true;
    }
    void Close() override { DecOpenCount(); }
    bool IsOpen() override { return true; }
    void Read(void* buffer, UINT n) override
    {
        // The unit answers while it is fed, so bytes missing now would not come by waiting. The
        // partial answer is dropped before the throw, or its rest would be taken for the start of
        // the next reply.
        if (m_unit.Available() < n) {
            m_unit.TakeOutput(m_unit.Available());
            ThrowStreamError(20009);
        }
        peer::Bytes b = m_unit.TakeOutput(n);
        std::copy(b.begin(), b.end(), static_cast<BYTE*>(buffer));
    }
    void Write(const void* buffer, UINT n) override
    {
        const auto* p = static_cast<const BYTE*>(buffer);
        // Inside a block the pieces are only collected, so the unit sees nothing until EndBlock;
        // outside one they reach it at once.
        if (m_inBlock) {
            m_block.insert(m_block.end(), p, p + n);
            return;
        }
        m_unit.Feed(std::span<const std::uint8_t>(p, n));
    }
    void Purge() override { m_unit.TakeOutput(m_unit.Available()); }
    int GetAvailable() override { return static_cast<int>(m_unit.Available()); }
    void BeginBlock() override
    {
        m_inBlock = true;
        // Leftovers of a block that was begun but not ended must not go out with this one.
        m_block.clear();
    }
    void EndBlock() override
    {
        m_inBlock = false;
        m_unit.Feed(m_block);
        m_block.clear();
    }
    bool ResetDevice() override { return true; }

private:
    peer::InterfaceUnit& m_unit;
    bool m_inBlock = false;
    peer::Bytes m_block;
};

}  // namespace

TEST(PeerLink, CommandAcknowledgedAndRefused)
{
    peer::InterfaceUnit unit;
    UnitStream s(unit);
    const BYTE create[2] = {14, 3};
    s.Write(create, 2);
    EXPECT_NO_THROW(s.ReadAckByte());
    const BYTE bad[2] = {14, 9};  // no sub-device 9
    s.Write(bad, 2);
    try {
        s.ReadAckByte();
        // Reached only when the refusal raised no exception.
        FAIL();
    } catch (const CStreamException& e) {
        EXPECT_EQ(e.GetCode(), 20014u);
    }
}

TEST(PeerLink, VersionQueryAndPingOfSimulatedCards)
{
    peer::InterfaceUnit unit;
    unit.AddCard(peer::CardConfig{60, 0, 1, 300});
    unit.AddCard(peer::CardConfig{22, 1, 2, 269});
    UnitStream s(unit);

    CardBusFrame f(&s, 1);
    EXPECT_TRUE(f.Ping());
    EXPECT_EQ(f.QueryValue(60, 0), 300);
    EXPECT_EQ(f.GetBusAddress(), 1);

    // The third number is the bus address. The frame was made for address 1, yet its list query
    // also reaches the card at address 2.
    CardQueryItem items[2] = {{60, 0, 1}, {22, 1, 2}};
    EXPECT_TRUE(f.QueryValues(items, 2));
    EXPECT_EQ(items[0].value, 300);
    EXPECT_EQ(items[1].value, 269);

    CardQueryItem missing[1] = {{99, 0, 9}};
    EXPECT_FALSE(f.QueryValues(missing, 1));
    // A card that is not there fails the query and leaves its value at zero.
    EXPECT_EQ(missing[0].value, 0);
    EXPECT_EQ(unit.Available(), 0u);  // every exchange was read to its end
}

TEST(PeerLink, BlockTransfersRoundTripThroughACardMemory)
{
    peer::CardConfig card{72, 0, 4, 100};
    // The same memory is written through 0x31 and read through 0x30.
    card.memories.push_back(peer::MemoryBlock{0x30, 0x31, peer::Bytes(1000, 0)});
    peer::InterfaceUnit unit;
    unit.AddCard(card);
    UnitStream s(unit);
    CardBusFrame f(&s, 4);

    std::vector<BYTE> out(777);
    // The bytes count up from 7 and wrap after 255, so neighbours differ and a lost or shifted
    // piece shows in the comparison.
    std::iota(out.begin(), out.end(), 7);
    ASSERT_TRUE(f.WriteBlock(0x31, static_cast<UINT>(out.size()), out.data()));
    // The filler keeps a read that delivers nothing from looking like success.
    std::vector<BYTE> in(777, 0xEE);
    ASSERT_TRUE(f.ReadBlock(0x30, static_cast<UINT>(in.size()), in.data()));
    EXPECT_EQ(in, out);
}

TEST(PeerLink, BadReplyChecksumIsRefusedAndTheLinkStaysInStep)
{
    peer::InterfaceUnit unit;
    unit.AddCard(peer::CardConfig{60, 0, 1, 300});
    unit.ArmFault(peer::Fault{peer::FaultKind::BadChecksum, 82, 244});
    UnitStream s(unit);
    CardBusFrame f(&s, 1);
    EXPECT_FALSE(f.Ping());
    // The refused reply was still read to its end; bytes left here would be taken for the answer
    // to the next ping.
    EXPECT_EQ(unit.Available(), 0u);
    EXPECT_TRUE(f.Ping());  // the fault struck once
}

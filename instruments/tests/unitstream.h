#pragma once
// A card object on an in-memory link to the simulated interface unit, for the instrument tests.
#include "hardware/interfacevi.h"
#include "tests/peer/interface_unit.h"

#include <algorithm>
#include <mutex>

// Reads take what the unit has answered and fail like a time-out when it has not.
class UnitStream : public CStreamIO
{
public:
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
        m_unit.Feed(std::span<const std::uint8_t>(p, n));
    }
    void Purge() override { m_unit.TakeOutput(m_unit.Available()); }
    int GetAvailable() override { return static_cast<int>(m_unit.Available()); }
    void BeginBlock() override {}
    void EndBlock() override {}
    bool ResetDevice() override { return true; }

private:
    peer::InterfaceUnit& m_unit;
};

// The simplest card object: every pass has news for the instruments.
class UnitCard : public CInterfaceVI
{
public:
    explicit UnitCard(peer::InterfaceUnit& unit) { AttachStream(std::make_shared<UnitStream>(unit)); }
    ~UnitCard() override { StopWorker(); }
    bool Identify() override { return true; }
};

// A counter the unit reads out with opcode 100: acknowledgement, then a big-endian 16-bit count
// that grows with every reading.
inline void AddCounter(peer::InterfaceUnit& unit)
{
    auto count = std::make_shared<std::uint16_t>(0);
    unit.SetHandler(100, 1, [count](std::span<const std::uint8_t>, peer::Reply& out) {
        if (!out.Ack()) return;
        out.BE16(++*count);
    });
}

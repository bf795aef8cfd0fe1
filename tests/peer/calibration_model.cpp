/*
 * Answers the opcodes for the live calibration bytes and for the stored configuration block. The
 * two are separate: a change of the live bytes goes through Bend to the inputs' DC offsets, while
 * a write to the block leaves the readings alone. The public methods take the unit's mutex; the
 * handlers use the same state without locking it themselves.
 */
#include "tests/peer/calibration_model.h"

#include "tests/peer/analog.h"
#include "tests/peer/generation.h"
#include "tests/peer/interface_unit.h"

namespace peer {

CalibrationModel::CalibrationModel(InterfaceUnit& unit, AnalogFrontEnd& analog) : m_unit(unit), m_analog(analog)
{
    // Apart from the format byte and the two values, a byte holds its own index, so byte 20 reads
    // 20.
    m_block[0] = 1;
    for (int i = 1; i < kBlockSize; ++i) m_block[i] = static_cast<std::uint8_t>(i);
    m_block[kValue1At] = m_block[kValue2At] = 128;
    unit.SetHandler(246, 1, [this](auto, Reply& out) {
        out.Byte(m_live[0]);
        out.Byte(m_live[1]);
    });
    unit.SetHandler(247, 3, [this](std::span<const std::uint8_t> c, Reply&) {
        m_live = {c[1], c[2]};
        Bend();
    });
    unit.SetHandler(5, 1, [this](auto, Reply& out) {
        // Faults alter this copy, never m_block. The length sent is taken afterwards, so Short
        // announces 47 bytes and loses the second stored value, and Long announces 49.
        Bytes block(m_block.begin(), m_block.end());
        if (m_fault == BlockFault::Short) block.pop_back();
        if (m_fault == BlockFault::Long) block.push_back(0x55);
        if (m_fault == BlockFault::Format3) block[0] = 3;
        out.BE16(static_cast<std::uint16_t>(block.size()));
        out.Append(block);
        out.Byte(kAck);
    });
    unit.SetHandler(6, 3, [this](std::span<const std::uint8_t> c, Reply& out) {
        // A wrong length is recorded as a violation, but the body is still expected at 48 bytes.
        if (BE16At(c, 1) != kBlockSize) m_unit.AddViolation("configuration block of " + std::to_string(BE16At(c, 1)));
        out.Byte(0);
        m_unit.ExpectBody(kBlockSize, [this](std::span<const std::uint8_t> body, Reply& second) {
            // Refused before the copy, so the block and the write count stay unchanged.
            if (m_fault == BlockFault::WriteNoAck) return second.Refuse();
            std::copy(body.begin(), body.end(), m_block.begin());
            ++m_writes;
            second.Byte(kAck);
        });
    });
}

void CalibrationModel::Bend()
{
    // 128 is the zero point: 138 adds 1.0 V to the channel, 118 takes 1.0 V off.
    for (int ch = 0; ch < 2; ++ch) m_analog.SetDcOffset(ch, (m_live[ch] - 128) * kVoltsPerStep);
}

void CalibrationModel::SetLive(std::uint8_t v1, std::uint8_t v2)
{
    std::lock_guard lock(m_unit.Mutex());
    m_live = {v1, v2};
    Bend();
}

std::array<std::uint8_t, 2> CalibrationModel::Live() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_live;
}

void CalibrationModel::SetStored(std::uint8_t v1, std::uint8_t v2)
{
    std::lock_guard lock(m_unit.Mutex());
    m_block[kValue1At] = v1;
    m_block[kValue2At] = v2;
}

std::array<std::uint8_t, CalibrationModel::kBlockSize> CalibrationModel::Block() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_block;
}

void CalibrationModel::SetFault(BlockFault f)
{
    std::lock_guard lock(m_unit.Mutex());
    m_fault = f;
}

int CalibrationModel::Writes() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_writes;
}

}  // namespace peer

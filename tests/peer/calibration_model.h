#pragma once
// The unit's two calibration bytes and its 48-byte configuration block (opcodes 246, 247, 5 and
// 6). The live bytes bend the DC reading of the inputs, 0.1 V per step from 128, so a step shows
// on a meter. Faults make the block reply or the block write go wrong in the ways a real unit can.
#include "tests/peer/faults.h"

#include <array>
#include <cstdint>

namespace peer {

class AnalogFrontEnd;
class InterfaceUnit;

class CalibrationModel
{
public:
    static constexpr int kBlockSize = 48;
    static constexpr int kValue1At = 37;
    static constexpr int kValue2At = 47;
    static constexpr double kVoltsPerStep = 0.1;
    enum class BlockFault { None, Short, Long, Format3, WriteNoAck };

    // Installs the opcodes on the unit; the unit must outlive the model's use.
    CalibrationModel(InterfaceUnit& unit, AnalogFrontEnd& analog);

    void SetLive(std::uint8_t v1, std::uint8_t v2);
    std::array<std::uint8_t, 2> Live() const;
    // The stored block: format byte 1, the stored values at 37 and 47.
    void SetStored(std::uint8_t v1, std::uint8_t v2);
    std::array<std::uint8_t, kBlockSize> Block() const;
    void SetFault(BlockFault f);
    int Writes() const;  // blocks written with 6

private:
    void Bend();
    InterfaceUnit& m_unit;
    AnalogFrontEnd& m_analog;
    std::array<std::uint8_t, 2> m_live{128, 128};
    std::array<std::uint8_t, kBlockSize> m_block{};
    BlockFault m_fault = BlockFault::None;
    int m_writes = 0;
};

}  // namespace peer

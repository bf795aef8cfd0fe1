#pragma once
// Handlers that only one generation of the unit knows: the other generation refuses the
// command with "?" and records a violation.
#include "tests/peer/interface_unit.h"

namespace peer {

enum class Generation { Old, New, Both };  // Old: below revision 2

void SetGenerationHandler(InterfaceUnit& unit, std::uint8_t opcode, Generation gen, std::size_t fixedLength,
                          InterfaceUnit::ExecuteFn execute);

inline std::uint16_t BE16At(std::span<const std::uint8_t> b, std::size_t i)
{
    return static_cast<std::uint16_t>((b[i] << 8) | b[i + 1]);
}

}  // namespace peer

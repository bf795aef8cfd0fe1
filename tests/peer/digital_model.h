#pragma once
// The digital port of the simulated unit (32, 33, 36, 37, 40, 41): the outputs are recorded, the
// inputs come from a model, and 37 stores a pattern of steps.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace peer {

class InterfaceUnit;

class DigitalModel
{
public:
    explicit DigitalModel(InterfaceUnit& unit);

    // Inputs: a fixed word, or the outputs looped back where input bit i reads output bit
    // map[i] (-1: reads 0).
    void SetInputWord(std::uint16_t word);
    void LoopBack(std::vector<int> map);
    std::uint16_t Inputs() const;

    std::optional<std::uint16_t> Outputs() const;
    std::vector<std::uint16_t> OutputWrites() const;
    // The last pattern: value and repeat count of each step.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> Pattern() const;
    bool Running() const;

private:
    std::uint16_t InputsLocked() const;
    InterfaceUnit& m_unit;
    std::uint16_t m_inputWord = 0;
    std::optional<std::vector<int>> m_loop;
    std::optional<std::uint16_t> m_outputs;
    std::vector<std::uint16_t> m_writes;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> m_pattern;
    bool m_running = false;
};

}  // namespace peer

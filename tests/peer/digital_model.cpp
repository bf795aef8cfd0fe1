/*
 * Answers the unit's digital commands from a few fields and lets a test set the inputs and read
 * back what was written. The constructor registers handlers that capture this, so the model must
 * stay at its address while the unit can run them. They run inside the unit's Feed(), which holds
 * its mutex; the public methods take that mutex themselves.
 */
#include "tests/peer/digital_model.h"

#include "tests/peer/generation.h"
#include "tests/peer/interface_unit.h"

namespace peer {

DigitalModel::DigitalModel(InterfaceUnit& unit) : m_unit(unit)
{
    SetGenerationHandler(unit, 32, Generation::Both, 1, [this](auto, Reply& out) { out.BE16(InputsLocked()); });
    SetGenerationHandler(unit, 33, Generation::Both, 3, [this](std::span<const std::uint8_t> c, Reply&) {
        m_outputs = BE16At(c, 1);
        m_writes.push_back(*m_outputs);
    });
    unit.SetBlockCommand(36);
    // The n input words come first and "!" last, so n = 3 answers 7 bytes, and a Refuse fault
    // shows as "?" after the data.
    SetGenerationHandler(unit, 36, Generation::Both, 3, [this](std::span<const std::uint8_t> c, Reply& out) {
        const int n = BE16At(c, 1);
        for (int i = 0; i < n; ++i) out.BE16(InputsLocked());
        out.Ack();
    });
    // 37: the step count, then value and repeat count of each step
    unit.SetHandler(
        37,
        [](std::span<const std::uint8_t> in) -> std::size_t {
            if (in.size() < 3) return 0;
            // Two steps make 3 + 4 x 2 = 11 bytes; returning 0 means wait for more.
            const std::size_t total = 3 + 4 * static_cast<std::size_t>(BE16At(in, 1));
            return in.size() >= total ? total : 0;
        },
        [this](std::span<const std::uint8_t> c, Reply& out) {
            // A refused 37 keeps the previous pattern.
            if (!out.Ack()) return;
            m_pattern.clear();
            for (std::size_t i = 3; i + 3 < c.size(); i += 4) m_pattern.emplace_back(BE16At(c, i), BE16At(c, i + 2));
        });
    // 40 and 41 only switch the flag; the pattern is not played out to m_outputs.
    SetGenerationHandler(unit, 40, Generation::Both, 1, [this](auto, Reply& out) {
        if (out.Ack()) m_running = true;
    });
    SetGenerationHandler(unit, 41, Generation::Both, 1, [this](auto, Reply& out) {
        if (out.Ack()) m_running = false;
    });
}

void DigitalModel::SetInputWord(std::uint16_t word)
{
    std::lock_guard lock(m_unit.Mutex());
    m_inputWord = word;
    m_loop.reset();
}

void DigitalModel::LoopBack(std::vector<int> map)
{
    std::lock_guard lock(m_unit.Mutex());
    m_loop = std::move(map);
}

// The caller holds the unit's mutex. Before the first 33 the outputs count as 0.
std::uint16_t DigitalModel::InputsLocked() const
{
    if (!m_loop) return m_inputWord;
    const std::uint16_t out = m_outputs.value_or(0);
    std::uint16_t in = 0;
    // Input bits past the end of the map read 0. With map {1, -1} and outputs 0x0002 the result is
    // 0x0001.
    for (int bit = 0; bit < 16 && bit < static_cast<int>(m_loop->size()); ++bit) {
        const int from = (*m_loop)[static_cast<std::size_t>(bit)];
        if (from >= 0 && from < 16 && (out >> from) & 1) in |= static_cast<std::uint16_t>(1u << bit);
    }
    return in;
}

std::uint16_t DigitalModel::Inputs() const
{
    std::lock_guard lock(m_unit.Mutex());
    return InputsLocked();
}

// Empty until the first 33, which tells "nothing written" from a written 0.
std::optional<std::uint16_t> DigitalModel::Outputs() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_outputs;
}

std::vector<std::uint16_t> DigitalModel::OutputWrites() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_writes;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> DigitalModel::Pattern() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_pattern;
}

bool DigitalModel::Running() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_running;
}

}  // namespace peer

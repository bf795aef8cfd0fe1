/*
 * Models the relay output and the two counter channels as handlers on the unit. Mode commands
 * store a channel's settings and answer with the time base; the read commands turn those settings
 * and the simulated input into counts through Counts. Tests set the inputs and look at the state
 * from outside under the unit's mutex, which the handlers do not take themselves.
 */
#include "tests/peer/counter_model.h"

#include "tests/peer/generation.h"
#include "tests/peer/interface_unit.h"

#include <algorithm>
#include <cmath>

namespace peer {

RelaysModel::RelaysModel(InterfaceUnit& unit) : m_unit(unit)
{
    SetGenerationHandler(unit, 50, Generation::Both, 2, [this](std::span<const std::uint8_t> c, Reply& out) {
        // Without a successful acknowledge the command has no effect: state, write count and
        // callback are all skipped.
        if (!out.Ack()) return;
        m_state = c[1];
        ++m_writes;
        if (m_switched) m_switched(c[1]);
    });
}

void RelaysModel::OnState(std::function<void(int)> switched)
{
    std::lock_guard lock(m_unit.Mutex());
    m_switched = std::move(switched);
}

std::optional<int> RelaysModel::State() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_state;
}

int RelaysModel::Writes() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_writes;
}

CounterModel::CounterModel(InterfaceUnit& unit) : m_unit(unit) { Install(); }

void CounterModel::SetTimeBase(std::uint32_t timeBase)
{
    std::lock_guard lock(m_unit.Mutex());
    m_timeBase = timeBase;
}

void CounterModel::SetInput(int channel, double frequency, double dutyPercent)
{
    std::lock_guard lock(m_unit.Mutex());
    // The mask keeps the index within the two elements, so channel 2 lands on channel 0.
    m_frequency[channel & 1] = frequency;
    m_duty[channel & 1] = dutyPercent;
}

void CounterModel::SetCounts(int channel, std::uint32_t first, std::uint32_t second)
{
    std::lock_guard lock(m_unit.Mutex());
    m_counts[channel & 1] = std::make_pair(first, second);
}

void CounterModel::ClearCounts(int channel)
{
    std::lock_guard lock(m_unit.Mutex());
    m_counts[channel & 1].reset();
}

int CounterModel::Mode(int channel) const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_mode[channel & 1];
}

int CounterModel::Parameter(int channel) const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_parameter[channel & 1];
}

int CounterModel::LevelWord(int channel) const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_level[channel & 1];
}

bool CounterModel::Running() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_running;
}

// Takes no lock, unlike the public getters; the read handlers call it. Counts set by hand win over
// the input model in every mode.
std::pair<std::uint32_t, std::uint32_t> CounterModel::Counts(int ch) const
{
    if (m_counts[ch]) return *m_counts[ch];
    const double f = m_frequency[ch];
    // Negative values become 0 and large ones stop at 0xFFFFFFFF, the overflow count. With a time
    // base of 1000000, 5000 Hz in mode 0 would be 5000000000 and is clipped.
    auto clip = [](double v) { return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::llround(std::max(v, 0.0))); };
    switch (m_mode[ch]) {
    case 0:
    case 1:
        return {clip(f * m_timeBase), 0};
    case 2:
        // 1000 Hz at a time base of 1000000 gives 1000. No frequency means an endless period,
        // reported as overflow.
        return {f > 0 ? clip(m_timeBase / f) : 0xFFFFFFFFu, 0};
    case 3: {
        const double period = f > 0 ? m_timeBase / f : 0;
        const std::uint32_t high = clip(period * m_duty[ch] / 100);
        // The low part is the remainder, so both parts add up to the rounded period: 1000 at 30 %
        // gives 300 and 700. The duty must not exceed 100, as the subtraction is unsigned.
        return {high, clip(period) - high};
    }
    default:
        return {0, 0};
    }
}

void CounterModel::Install()
{
    InterfaceUnit& u = m_unit;
    // Shared by both generations' mode commands. Values out of range are recorded as violations
    // but still stored, and the time base is still answered.
    auto mode = [this](int ch, int mode, int parameter, int level, Reply& out) {
        if (ch > 1 || mode > 3) m_unit.AddViolation("counter mode " + std::to_string(ch) + " " + std::to_string(mode));
        if (level > 1022) m_unit.AddViolation("counter level " + std::to_string(level));
        m_mode[ch & 1] = mode;
        m_parameter[ch & 1] = parameter;
        m_level[ch & 1] = level;
        out.BE32(m_timeBase);
    };
    // This command carries no level, so 0 is stored.
    SetGenerationHandler(u, 88, Generation::Old, 4, [mode](std::span<const std::uint8_t> c, Reply& out) { mode(c[1], c[2], c[3], 0, out); });
    SetGenerationHandler(u, 93, Generation::New, 6,
                         [mode](std::span<const std::uint8_t> c, Reply& out) { mode(c[1], c[2], c[3], BE16At(c, 4), out); });
    SetGenerationHandler(u, 89, Generation::Both, 1, [this](auto, Reply& out) {
        if (out.Ack()) m_running = true;
    });
    SetGenerationHandler(u, 90, Generation::Both, 1, [this](auto, Reply& out) {
        if (out.Ack()) m_running = false;
    });
    for (int ch = 0; ch < 2; ++ch) {
        // Opcode 91 reads channel 0 and 92 channel 1. A read before any mode command is a
        // violation and still gets an answer.
        SetGenerationHandler(u, static_cast<std::uint8_t>(91 + ch), Generation::Both, 1, [this, ch](auto, Reply& out) {
            if (m_mode[ch] < 0) m_unit.AddViolation("counter channel " + std::to_string(ch) + " read before its mode");
            const auto [first, second] = Counts(ch);
            out.BE32(first);
            // Just mode 3 sends a second count, so the reply's length depends on the mode.
            if (m_mode[ch] == 3) out.BE32(second);
        });
    }
}

}  // namespace peer

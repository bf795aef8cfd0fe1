#pragma once
// The relays (50) and the two counter/timer channels (88 to 93) of the simulated unit.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace peer {

class InterfaceUnit;

class RelaysModel
{
public:
    explicit RelaysModel(InterfaceUnit& unit);
    // The last state byte received; none before the first.
    std::optional<int> State() const;
    int Writes() const;
    // Runs with each state byte received (under the unit's lock), so a bench can switch its
    // circuit; none removes it.
    void OnState(std::function<void(int)> switched);

private:
    InterfaceUnit& m_unit;
    std::optional<int> m_state;
    int m_writes = 0;
    std::function<void(int)> m_switched;
};

// Each channel's input has a frequency and a duty cycle. The counts are chosen so that the
// program's formulas give them back: modes 0 and 1 count f x time base, mode 2 counts the
// period (time base / f), mode 3 counts the high and low parts of one period.
class CounterModel
{
public:
    explicit CounterModel(InterfaceUnit& unit);

    // What the mode commands answer; 0 is allowed.
    void SetTimeBase(std::uint32_t timeBase);
    void SetInput(int channel, double frequency, double dutyPercent);
    // Raw counts in place of the input model; a count of 0xFFFFFFFF is an overflow.
    void SetCounts(int channel, std::uint32_t first, std::uint32_t second);
    void ClearCounts(int channel);

    int Mode(int channel) const;  // -1 before the first mode command
    int Parameter(int channel) const;
    int LevelWord(int channel) const;
    bool Running() const;

private:
    void Install();
    std::pair<std::uint32_t, std::uint32_t> Counts(int channel) const;
    InterfaceUnit& m_unit;
    std::uint32_t m_timeBase = 1000000;
    double m_frequency[2] = {1000, 1000};
    double m_duty[2] = {50, 50};
    std::optional<std::pair<std::uint32_t, std::uint32_t>> m_counts[2];
    int m_mode[2] = {-1, -1};
    int m_parameter[2] = {0, 0};
    int m_level[2] = {0, 0};
    bool m_running = false;
};

}  // namespace peer

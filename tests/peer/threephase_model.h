#pragma once
// The three-phase generator of the simulated unit (64 to 75), decoded into its state.
#include <array>
#include <cstdint>
#include <vector>

namespace peer {

class InterfaceUnit;

class ThreePhaseModel
{
public:
    struct State {
        bool output = false;
        int byteSetting = -1;  // opcode 67; -1 before the first
        int frequency = -1;
        std::array<int, 3> amplitude{-1, -1, -1};  // the bytes as sent (255 = 100 %)
        std::array<int, 2> angle{-1, -1};          // degrees, decoded from 360 - angle
        int waveform = -1;                         // 0..5, or 6 after a wave table
        std::vector<std::int16_t> table;           // the 257 samples of the last wave table
        int dcMode = -1;
        std::array<int, 3> polarity{-1, -1, -1};
    };
    explicit ThreePhaseModel(InterfaceUnit& unit);
    State Get() const;

private:
    InterfaceUnit& m_unit;
    State m_state;
};

}  // namespace peer

#pragma once
// The function generator of the simulated unit (192 to 204), a signal source wired to channel B
// of the analogue front end. Waveforms: 0 sine, 1 square, 2 triangle, 3 sawtooth, 4 positive and
// 5 negative DC at the peak, 6 the last wave table, 8 a pulse of 10 % and 9 of 1 % duty.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace peer {

class AnalogFrontEnd;
class InterfaceUnit;

class FuncGenModel
{
public:
    struct State {
        bool output = false;
        int waveform = -1;
        double frequency = 0;  // Hz, from 202 or from the 194 dividers
        std::array<int, 3> dividers{-1, -1, -1};  // the last 194
        int amplitude = -1;                       // the byte of 195 (255 = 100 %)
        int amplitudeRange = 0;
        int offset = 127;  // the byte of 201; 127 is none
        std::vector<double> table;  // the last 197 or 203, as -1..1
        int sampleDivider = -1;     // 199, recorded
        std::vector<std::uint8_t> samples;  // the body of the last 204, recorded
    };
    FuncGenModel(InterfaceUnit& unit, AnalogFrontEnd& analog);
    State Get() const;
    // The produced frequency of a divider setting, as the unit's clocks make it.
    static double FrequencyFromDivider(int revision, int a, int b, int fine);
    // The output's peak in volts: percent / 100 x 10 V / the range divisor.
    static double PeakVolts(int amplitudeByte, int range);

private:
    void Publish();

    InterfaceUnit& m_unit;
    AnalogFrontEnd& m_analog;
    State m_state;
};

}  // namespace peer

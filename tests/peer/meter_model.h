#pragma once
// The multimeter of the simulated unit (opcodes 96 to 103). A measurement runs over N samples
// of the inputs at kSampleRate, starting at time 0, so its values are known numbers.
#include "tests/peer/analog.h"

namespace peer {

class MeterModel
{
public:
    // 2048 samples span 20 ms, whole periods of 50 Hz.
    static constexpr double kSampleRate = 102400.0;
    static constexpr int kOptionFirmware = 239;

    MeterModel(InterfaceUnit& unit, AnalogFrontEnd& analog);

    // Status queries that read "measuring" (1) after a start before the values are ready (2).
    void SetMeasuringQueries(int k);
    int Mode() const;
    int SampleCount() const;
    int State() const;  // 0 idle, 1 measuring
    int Starts() const;
    // The option bytes of 103, in order.
    std::vector<int> Options() const;

private:
    void Install();
    InterfaceUnit& m_unit;
    AnalogFrontEnd& m_analog;
    int m_mode = 0;
    int m_samples = 2048;
    int m_state = 0;
    int m_left = 0;
    int m_measuringQueries = 0;
    int m_starts = 0;
    std::vector<int> m_options;
};

}  // namespace peer

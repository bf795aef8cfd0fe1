#pragma once
// The multimeter of the simulated unit (opcodes 96 to 103). A measurement runs over N samples
// of the inputs at kSampleRate, starting at time 0, so its values are known numbers.
#include "tests/peer/analog.h"

namespace peer {

// The six quantities of one channel as the program derives them from the value block, in volts:
// the bench's signal over the measurement window, through the channel's range and coupling and
// the converter.
struct MeterQuantities {
    double average = 0;
    double rectified = 0;
    double peak = 0;
    double peakToPeak = 0;
    double rms = 0;
    double instantaneous = 0;
    bool overload = false;  // a sample at the converter's limit
};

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
    // What the next value block of the channel stands for, with the current settings.
    MeterQuantities Quantities(int channel) const;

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

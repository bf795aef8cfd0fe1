#pragma once
// The unit's two analogue inputs: deterministic signal models (no wall clock), the range and
// coupling of the last gain word, the sample clock of the last timebase command, and the
// quantisation of the unit's generation.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace peer {

class InterfaceUnit;

struct Wave {
    enum class Kind { Dc, Sine, Square, Triangle, Noise, Sawtooth, Pulse, Table };
    Kind kind = Kind::Dc;
    double amplitude = 0;  // volts; for Dc the level
    double frequency = 0;  // Hz
    double phaseDeg = 0;
    double offset = 0;  // volts added
    std::uint32_t seed = 0;  // Noise: uniform in [-amplitude, amplitude]
    double duty = 0.5;       // Pulse: the share of the period at +amplitude, 0 V for the rest
    // Table: one period of values from -1 to 1, held from point to point
    std::shared_ptr<const std::vector<double>> table;
};

// A sum of waves; no waves is 0 V.
class Signal
{
public:
    static Signal Dc(double volts);
    static Signal Sine(double amplitude, double frequency, double phaseDeg = 0, double offset = 0);
    static Signal Square(double amplitude, double frequency, double phaseDeg = 0, double offset = 0);
    static Signal Triangle(double amplitude, double frequency, double phaseDeg = 0, double offset = 0);
    static Signal Noise(double amplitude, std::uint32_t seed);
    Signal operator+(const Signal& other) const;

    double At(double t) const;
    // The long-term mean, which AC coupling removes.
    double Mean() const;

    // "KIND:A[:F[:PHASE[:OFFSET]]]" joined by '+': dc:V, sine|square|triangle:A:F[:P[:O]],
    // noise:A:SEED. None when the text is not of that form.
    static std::optional<Signal> Parse(const std::string& text);

    std::vector<Wave> waves;
};

class AnalogFrontEnd
{
public:
    static constexpr int kRanges = 15;
    explicit AnalogFrontEnd(InterfaceUnit& unit);

    void SetSignal(int channel, Signal s);
    Signal GetSignal(int channel) const;
    // The function generator's output, added to channel B while it is switched on.
    void SetGenerator(std::optional<Signal> output);
    // An input wired to the generator's output sees only that output (0 V while it is off), in
    // place of its own signal; the bench's set-ups for the calibration and the generators.
    void WireToGenerator(int channel, bool wired);
    bool IsWiredToGenerator(int channel) const;
    // A DC offset on top of the channel's signal (the unit's calibration bytes).
    void SetDcOffset(int channel, double volts);

    // The last gain word (217, 96 or 97): range A in bits 0..6, AC of A in bit 7, range B in
    // bits 8..14, AC of B in bit 15.
    void SetGainWord(std::uint16_t word);
    std::uint16_t GainWord() const;
    int Range(int channel) const;
    bool Ac(int channel) const;
    static double RangeValue(int index);

    // The last timebase command: fast mode (d + 1) x 31.25 ns below revision 2 and d x 12.5 ns
    // from revision 2; slow mode d x 0.1 ms.
    void SetTimebase(int mode, int divider);
    double SamplePeriod() const;
    bool SlowMode() const;

    // The channel's input at time t after the coupling, before quantisation.
    double Input(int channel, double t) const;
    // The raw sample the unit produces at time t.
    int Sample(int channel, double t) const;

    // One channel's settings taken once, for a block of samples.
    struct Sampler {
        Signal signal;
        double mean = 0;
        double rangeValue = 1;
        int revision = 2;
        int operator()(double t) const { return Quantise(signal.At(t) - mean, rangeValue, revision); }
    };
    Sampler SamplerOf(int channel) const;
    // 8-bit (-128..127) below revision 2, 10-bit (-512..511) from revision 2; full scale at the
    // range value, clipped beyond it.
    static int Quantise(double volts, double rangeValue, int revision);
    // A raw sample back to volts, as the program scales it.
    static double Volts(int raw, double rangeValue, int revision);

private:
    Signal SignalOf(int channel) const;

    InterfaceUnit& m_unit;
    Signal m_signal[2];
    std::optional<Signal> m_generator;
    bool m_wired[2] = {false, false};
    double m_dcOffset[2] = {0, 0};
    std::uint16_t m_gain = 0x0808;
    int m_mode = 0;
    int m_divider = 1;
};

}  // namespace peer

/*
 * Simulates the analog inputs of an interface unit: signals are sums of waves evaluated at a given
 * time, and the front end turns them into raw converter counts. A sample picks the channel's
 * signal, evaluates it, removes the mean for AC coupling, then scales by the range and rounds for
 * the unit's revision. Channel numbers are masked to 0 or 1. The front end's state is guarded by
 * the unit's mutex, which locked methods take again when they call each other, so it must be
 * recursive.
 */
#include "tests/peer/analog.h"

#include "tests/peer/interface_unit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace peer {

namespace {

Signal One(Wave w)
{
    Signal s;
    s.waves.push_back(w);
    return s;
}

// Floor rather than truncation makes negative values wrap forwards: -0.25 gives 0.75.
double Fraction(double x) { return x - std::floor(x); }

// A hash of the seed and the time, so noise is the same at the same instant in every run.
double NoiseAt(std::uint32_t seed, double t)
{
    // Time is rounded to whole picoseconds before hashing, so nearly equal times give the same
    // noise. The product is formed first and the seed is then mixed in.
    std::uint64_t x = static_cast<std::uint64_t>(std::llround(t * 1e12)) * 0x9E3779B97F4A7C15ull ^ seed;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    // The top 53 bits fit a double exactly and give a value from -1 up to but not including 1.
    return static_cast<double>(x >> 11) / static_cast<double>(1ull << 53) * 2 - 1;
}

// Indexed by the range number from the gain word, so the order matters.
constexpr double kRangeValues[AnalogFrontEnd::kRanges] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};

}  // namespace

// The braces fill Wave by position: amplitude, frequency, phase in degrees, offset, seed.
// Reordering its fields would change these signals.
Signal Signal::Dc(double volts) { return One({Wave::Kind::Dc, volts}); }
Signal Signal::Sine(double a, double f, double p, double o) { return One({Wave::Kind::Sine, a, f, p, o}); }
Signal Signal::Square(double a, double f, double p, double o) { return One({Wave::Kind::Square, a, f, p, o}); }
Signal Signal::Triangle(double a, double f, double p, double o) { return One({Wave::Kind::Triangle, a, f, p, o}); }
Signal Signal::Noise(double a, std::uint32_t seed) { return One({Wave::Kind::Noise, a, 0, 0, 0, seed}); }

// Adding signals joins their wave lists; At and Mean then sum over the waves, so nothing is
// calculated here.
Signal Signal::operator+(const Signal& other) const
{
    Signal s = *this;
    s.waves.insert(s.waves.end(), other.waves.begin(), other.waves.end());
    return s;
}

// An empty signal gives 0 V. The offset is added after the switch, once for each wave whatever its
// kind.
double Signal::At(double t) const
{
    double v = 0;
    for (const Wave& w : waves) {
        const double p = Fraction(w.frequency * t + w.phaseDeg / 360.0);
        switch (w.kind) {
        case Wave::Kind::Dc:
            v += w.amplitude;
            break;
        case Wave::Kind::Sine:
            v += w.amplitude * std::sin(2 * std::numbers::pi * (w.frequency * t + w.phaseDeg / 360.0));
            break;
        case Wave::Kind::Square:
            v += p < 0.5 ? w.amplitude : -w.amplitude;
            break;
        case Wave::Kind::Triangle:
            // Rises from 0 to 1 at a quarter period, falls through 0 at half to -1 at three
            // quarters, then returns to 0. For p = 0.6 the middle branch gives 2 - 2.4 = -0.4.
            v += w.amplitude * (p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4);
            break;
        case Wave::Kind::Noise:
            v += w.amplitude * NoiseAt(w.seed, t);
            break;
        case Wave::Kind::Sawtooth:
            v += w.amplitude * (2 * p - 1);
            break;
        case Wave::Kind::Pulse:
            // A pulse goes between 0 and its amplitude, not between plus and minus, which is why
            // Mean counts its duty share.
            v += p < w.duty ? w.amplitude : 0;
            break;
        case Wave::Kind::Table:
            if (w.table && !w.table->empty()) {
                const auto n = w.table->size();
                // The table holds one period and is read without interpolation: with 4 entries, p
                // = 0.6 reads index 2. The minimum keeps the index inside the table when p rounds
                // to 1.
                v += w.amplitude * (*w.table)[std::min(n - 1, static_cast<std::size_t>(p * static_cast<double>(n)))];
            }
            break;
        }
        v += w.offset;
    }
    return v;
}

// Sine, square, triangle, sawtooth and noise are taken as centred on their offset, so they add
// only that. A pulse of amplitude 5 and duty 0.2 adds 1 plus its offset. A new kind of wave that
// is not centred needs its own case here.
double Signal::Mean() const
{
    double m = 0;
    for (const Wave& w : waves) {
        m += w.offset;
        if (w.kind == Wave::Kind::Dc) m += w.amplitude;
        if (w.kind == Wave::Kind::Pulse) m += w.amplitude * w.duty;
        if (w.kind == Wave::Kind::Table && w.table && !w.table->empty()) {
            double sum = 0;
            for (double x : *w.table) sum += x;
            m += w.amplitude * sum / static_cast<double>(w.table->size());
        }
    }
    return m;
}

// Reads terms joined by '+', each a kind and its numbers split by ':', such as
// "sine:2:50:90+dc:0.5". One bad term refuses the whole text. Exponents must be written without a
// plus sign, since "1e+3" would be split there.
std::optional<Signal> Signal::Parse(const std::string& text)
{
    Signal sum;
    // getline yields no empty last term, so a trailing '+' has to be caught here; empty terms
    // elsewhere are refused in the loop.
    if (text.empty() || text.back() == '+') return std::nullopt;
    std::stringstream terms(text);
    std::string term;
    while (std::getline(terms, term, '+')) {
        std::vector<std::string> f;
        std::stringstream fields(term);
        for (std::string x; std::getline(fields, x, ':');) f.push_back(x);
        if (f.empty()) return std::nullopt;
        std::vector<double> v;
        for (size_t i = 1; i < f.size(); ++i) {
            char* end = nullptr;
            const double d = std::strtod(f[i].c_str(), &end);
            // Refuses empty fields, text left after the number, infinity and NaN.
            if (f[i].empty() || *end || !std::isfinite(d)) return std::nullopt;
            v.push_back(d);
        }
        // Phase and offset may be left out and then count as 0.
        auto arg = [&](size_t i) { return i < v.size() ? v[i] : 0.0; };
        const std::string& k = f[0];
        if (k == "dc" && v.size() == 1) {
            sum = sum + Dc(v[0]);
        } else if ((k == "sine" || k == "square" || k == "triangle") && v.size() >= 2 && v.size() <= 4) {
            const Wave::Kind kind = k == "sine" ? Wave::Kind::Sine : k == "square" ? Wave::Kind::Square : Wave::Kind::Triangle;
            sum = sum + One({kind, v[0], v[1], arg(2), arg(3)});
        } else if (k == "noise" && v.size() == 2 && v[1] >= 0) {
            sum = sum + Noise(v[0], static_cast<std::uint32_t>(v[1]));
        } else {
            return std::nullopt;
        }
    }
    if (sum.waves.empty()) return std::nullopt;
    return sum;
}

AnalogFrontEnd::AnalogFrontEnd(InterfaceUnit& unit) : m_unit(unit) {}

void AnalogFrontEnd::SetSignal(int channel, Signal s)
{
    std::lock_guard lock(m_unit.Mutex());
    m_signal[channel & 1] = std::move(s);
}

Signal AnalogFrontEnd::GetSignal(int channel) const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_signal[channel & 1];
}

// An empty optional means the generator is off.
void AnalogFrontEnd::SetGenerator(std::optional<Signal> output)
{
    std::lock_guard lock(m_unit.Mutex());
    m_generator = std::move(output);
}

void AnalogFrontEnd::WireToGenerator(int channel, bool wired)
{
    std::lock_guard lock(m_unit.Mutex());
    m_wired[channel & 1] = wired;
}

bool AnalogFrontEnd::IsWiredToGenerator(int channel) const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_wired[channel & 1];
}

void AnalogFrontEnd::SetDcOffset(int channel, double volts)
{
    std::lock_guard lock(m_unit.Mutex());
    m_dcOffset[channel & 1] = volts;
}

// Takes no lock itself; callers hold the mutex. A wired channel sees only the generator, or 0 V
// when it is off. An unwired channel 1 sees its own signal plus the generator's output, while an
// unwired channel 0 sees its own signal alone. The DC offset is added in each case.
Signal AnalogFrontEnd::SignalOf(int channel) const
{
    Signal s;
    if (m_wired[channel & 1]) s = m_generator ? *m_generator : Signal{};
    else if ((channel & 1) && m_generator) s = m_signal[1] + *m_generator;
    else s = m_signal[channel & 1];
    if (const double offset = m_dcOffset[channel & 1]; offset != 0) s = s + Signal::Dc(offset);
    return s;
}

// The low byte belongs to channel 0 and the high byte to channel 1: seven bits of range index,
// with AC coupling in the top bit. 0x8305 sets channel 0 to index 5 without AC and channel 1 to
// index 3 with AC.
void AnalogFrontEnd::SetGainWord(std::uint16_t word)
{
    std::lock_guard lock(m_unit.Mutex());
    m_gain = word;
}

std::uint16_t AnalogFrontEnd::GainWord() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_gain;
}

int AnalogFrontEnd::Range(int channel) const
{
    std::lock_guard lock(m_unit.Mutex());
    return (channel & 1) ? (m_gain >> 8) & 0x7F : m_gain & 0x7F;
}

bool AnalogFrontEnd::Ac(int channel) const
{
    std::lock_guard lock(m_unit.Mutex());
    return (m_gain & ((channel & 1) ? 0x8000 : 0x80)) != 0;
}

// Seven bits can hold up to 127, so indexes past the table use its last entry.
double AnalogFrontEnd::RangeValue(int index) { return kRangeValues[std::clamp(index, 0, kRanges - 1)]; }

void AnalogFrontEnd::SetTimebase(int mode, int divider)
{
    std::lock_guard lock(m_unit.Mutex());
    m_mode = mode;
    m_divider = divider;
}

// The period in seconds. In mode 1 a divider of 10 gives 1 ms. Otherwise revisions below 2 count
// the divider from zero, so 3 gives 125 ns, while later ones use it directly, so 8 gives 100 ns
// and 0 counts as 1.
double AnalogFrontEnd::SamplePeriod() const
{
    std::lock_guard lock(m_unit.Mutex());
    if (m_mode == 1) return m_divider * 1e-4;
    if (m_unit.Revision() < 2) return (m_divider + 1) * 31.25e-9;
    return std::max(m_divider, 1) * 12.5e-9;
}

bool AnalogFrontEnd::SlowMode() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_mode == 1;
}

// AC coupling subtracts the calculated mean of the whole signal, DC offset included, so it acts at
// once with no settling time.
double AnalogFrontEnd::Input(int channel, double t) const
{
    std::lock_guard lock(m_unit.Mutex());
    const Signal s = SignalOf(channel);
    double v = s.At(t);
    if (Ac(channel)) v -= s.Mean();
    return v;
}

int AnalogFrontEnd::Sample(int channel, double t) const
{
    std::lock_guard lock(m_unit.Mutex());
    return Quantise(Input(channel, t), RangeValue(Range(channel)), m_unit.Revision());
}

// Gathers the signal, mean, range and revision under one lock, so they belong together and later
// changes to the wiring, gain or offset do not reach the sampler.
AnalogFrontEnd::Sampler AnalogFrontEnd::SamplerOf(int channel) const
{
    std::lock_guard lock(m_unit.Mutex());
    Sampler s;
    s.signal = SignalOf(channel);
    s.mean = Ac(channel) ? s.signal.Mean() : 0;
    s.rangeValue = RangeValue(Range(channel));
    s.revision = m_unit.Revision();
    return s;
}

// Full scale is 127 or 511 counts, with one more on the negative side. At revision 1 and range 5,
// 2.5 V gives 63.5, rounded to 64; 6 V is clipped to 127.
int AnalogFrontEnd::Quantise(double volts, double rangeValue, int revision)
{
    const int top = revision < 2 ? 127 : 511;
    const double raw = std::round(volts / rangeValue * top);
    return static_cast<int>(std::clamp(raw, -top - 1.0, double(top)));
}

// Reverses Quantise except for rounding and clipping: 64 counts at range 5 and revision 1 give
// about 2.52 V. Both must use the same full-scale counts.
double AnalogFrontEnd::Volts(int raw, double rangeValue, int revision)
{
    return raw / (revision < 2 ? 127.0 : 511.0) * rangeValue;
}

}  // namespace peer

/*
 * Answers the meter opcodes by computing the results from the analog inputs when they are asked
 * for; no samples are stored. Opcode 97 sets mode, gains and sample count, 98 starts a
 * measurement, 101 reports its progress, and 100 or 102 sends the value block and returns to idle.
 * Quantities() runs over the same window and gives the expected results in volts, so a test can
 * compare them with what the program shows. The setter and the simple getters share the handlers'
 * state under the unit's lock.
 */
#include "tests/peer/meter_model.h"

#include "tests/peer/generation.h"
#include "tests/peer/interface_unit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace peer {

// The installed handlers capture this, so the model must stay at its address for as long as the
// unit may run them.
MeterModel::MeterModel(InterfaceUnit& unit, AnalogFrontEnd& analog) : m_unit(unit), m_analog(analog) { Install(); }

// Takes effect at the next start, which copies the count into m_left. With k = 2 the status
// queries answer 1, 1, 2; a negative k counts as 0.
void MeterModel::SetMeasuringQueries(int k)
{
    std::lock_guard lock(m_unit.Mutex());
    m_measuringQueries = std::max(k, 0);
}

int MeterModel::Mode() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_mode;
}

int MeterModel::SampleCount() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_samples;
}

int MeterModel::State() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_state;
}

int MeterModel::Starts() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_starts;
}

std::vector<int> MeterModel::Options() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_options;
}

MeterQuantities MeterModel::Quantities(int channel) const
{
    const auto sample = m_analog.SamplerOf(channel);
    // A count of 0 is measured as one sample, as in the value block, which keeps the divisions by
    // n defined.
    const int n = SampleCount() > 0 ? SampleCount() : 1;
    double sum = 0, sumAbs = 0, sumSq = 0;
    // The minimum starts above and the maximum below what the converter delivers, so the first
    // sample sets both.
    int mn = 1 << 20, mx = -(1 << 20), first = 0;
    for (int i = 0; i < n; ++i) {
        const int s = sample(i / kSampleRate);
        if (i == 0) first = s;
        sum += s;
        sumAbs += std::abs(s);
        sumSq += static_cast<double>(s) * s;
        mn = std::min(mn, s);
        mx = std::max(mx, s);
    }
    // the program scales whole-count averages as it scales samples
    auto volts = [&](double raw) {
        // Two's complement 8-bit words reach 127 upwards but -128 downwards, so each sign has its
        // own divisor: with a range value of 10, 127 gives 10 V and -128 gives -10 V. The 10-bit
        // words use 511 both ways.
        if (sample.revision >= 2) return sample.rangeValue * raw / 511.0;
        return raw >= 0 ? sample.rangeValue * raw / 127.0 : sample.rangeValue * raw / 128.0;
    };
    MeterQuantities q;
    q.average = volts(sum / n);
    q.rectified = volts(sumAbs / n);
    q.rms = volts(std::sqrt(sumSq / n));
    q.peak = volts(mx);
    // Each end is scaled before the subtraction, since the two signs may scale differently: 127
    // and -128 on a range value of 1 give 1 - (-1) = 2 V.
    q.peakToPeak = std::abs(volts(mx) - volts(mn));
    q.instantaneous = volts(first);
    // the converter's ends: 511 and -511 of the 10-bit words, 127 and -128 of the 8-bit ones
    q.overload = sample.revision >= 2 ? (mx >= 511 || mn <= -511) : (mx >= 127 || mn <= -128);
    return q;
}

void MeterModel::Install()
{
    InterfaceUnit& u = m_unit;
    // A gain word holds one range index in the low seven bits of each byte; bit 7 of either byte
    // is left out of the test. A bad index is only recorded, and the command still runs.
    auto checkGain = [this](std::uint16_t w) {
        if ((w & 0x7F) >= AnalogFrontEnd::kRanges || ((w >> 8) & 0x7F) >= AnalogFrontEnd::kRanges)
            m_unit.AddViolation("gain word " + std::to_string(w));
    };
    SetGenerationHandler(u, 96, Generation::Both, 3, [this, checkGain](std::span<const std::uint8_t> c, Reply& out) {
        checkGain(BE16At(c, 1));
        if (out.Ack()) m_analog.SetGainWord(BE16At(c, 1));
    });
    // The seven bytes are the opcode, then mode, gain word and sample count as big-endian words at
    // offsets 1, 3 and 5. Nothing is stored unless the command is acknowledged.
    SetGenerationHandler(u, 97, Generation::Both, 7, [this, checkGain](std::span<const std::uint8_t> c, Reply& out) {
        checkGain(BE16At(c, 3));
        if (BE16At(c, 5) == 0) m_unit.AddViolation("meter sample count 0");
        if (!out.Ack()) return;
        m_mode = BE16At(c, 1);
        m_analog.SetGainWord(BE16At(c, 3));
        m_samples = BE16At(c, 5);
    });
    SetGenerationHandler(u, 98, Generation::Both, 1, [this](auto, Reply& out) {
        if (!out.Ack()) return;
        ++m_starts;
        m_state = 1;
        m_left = m_measuringQueries;
    });
    // Stopping sends no reply, so the program must not wait for one.
    SetGenerationHandler(u, 99, Generation::Both, 1, [this](auto, Reply&) { m_state = 0; });
    // Answering 2 does not change the state: further queries also give 2 until the block is read
    // or the meter is stopped, and 0 after that.
    SetGenerationHandler(u, 101, Generation::Both, 1, [this](auto, Reply& out) {
        if (m_state == 0) return out.Byte(0);
        if (m_left > 0) {
            --m_left;
            return out.Byte(1);
        }
        out.Byte(2);
    });
    // Sends the first samples, then sums, sums of magnitudes and sums of squares, each for channel
    // 0 then 1, then minimum and maximum per channel. That makes 4 + 24 + 8 = 36 bytes with 16-bit
    // samples and 2 + 24 + 4 = 30 with 8-bit ones.
    auto values = [this](Reply& out) {
        const bool wide = m_unit.Revision() >= 2;
        const int n = std::max(m_samples, 1);
        auto put = [&](int raw) {
            if (wide)
                out.BE16(static_cast<std::uint16_t>(static_cast<std::int16_t>(raw)));
            else
                out.Byte(static_cast<std::uint8_t>(static_cast<std::int8_t>(raw)));
        };
        // the unit keeps its sums in 32 bits
        std::uint32_t sum[3][2] = {};
        int mn[2], mx[2], first[2];
        for (int ch = 0; ch < 2; ++ch) {
            const auto sample = m_analog.SamplerOf(ch);
            mn[ch] = 1 << 20;
            mx[ch] = -(1 << 20);
            for (int i = 0; i < n; ++i) {
                const int s = sample(i / kSampleRate);
                if (i == 0) first[ch] = s;
                // Negative samples add modulo 2^32, so the total reads as a two's complement
                // number: a sum of -1 goes out as FFFFFFFF.
                sum[0][ch] += static_cast<std::uint32_t>(s);
                sum[1][ch] += static_cast<std::uint32_t>(std::abs(s));
                sum[2][ch] += static_cast<std::uint32_t>(s * s);
                mn[ch] = std::min(mn[ch], s);
                mx[ch] = std::max(mx[ch], s);
            }
        }
        put(first[0]);
        put(first[1]);
        for (int k = 0; k < 3; ++k)
            for (int ch = 0; ch < 2; ++ch) out.BE32(sum[k][ch]);
        for (int ch = 0; ch < 2; ++ch) {
            put(mn[ch]);
            put(mx[ch]);
        }
        m_state = 0;
    };
    SetGenerationHandler(u, 100, Generation::Old, 1, [values](auto, Reply& out) { values(out); });
    SetGenerationHandler(u, 102, Generation::New, 1, [values](auto, Reply& out) { values(out); });
    // Sends no reply. The option byte is recorded even when it or the firmware has caused a
    // violation.
    SetGenerationHandler(u, 103, Generation::Both, 2, [this](std::span<const std::uint8_t> c, Reply&) {
        if (m_unit.Firmware() < kOptionFirmware)
            m_unit.AddViolation("opcode 103 with firmware " + std::to_string(m_unit.Firmware()));
        if (c[1] > 1) m_unit.AddViolation("meter option " + std::to_string(c[1]));
        m_options.push_back(c[1]);
    });
}

}  // namespace peer

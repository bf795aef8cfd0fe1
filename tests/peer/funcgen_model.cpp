/*
 * Turns the generator's commands into one State, and that state into a signal for the analogue
 * front end. Settings that shape the signal are stored and followed by Publish(), which rebuilds
 * the whole signal, so a setting can arrive before the output is switched on. Tables come in two
 * parts: a header that is acknowledged, then a body taken through ExpectBody(). Handlers and
 * Publish() run under the unit's mutex, held by Feed(); Get() locks it to copy the state.
 */
#include "tests/peer/funcgen_model.h"

#include "tests/peer/analog.h"
#include "tests/peer/generation.h"
#include "tests/peer/interface_unit.h"

#include <memory>

namespace peer {

namespace {

constexpr int kMaxTable = 8192;
constexpr int kDivisors[3] = {1, 10, 100};

}  // namespace

// From revision 2, a = 100 and b = 80 give 80e6 / 8000 = 10 kHz. Below it, a = 32, b = 9 and fine
// = 4 give p = 8 + 32 = 40 and 32e6 / 40 / 10 = 80 kHz. A setting that would divide by zero gives
// 0 Hz.
double FuncGenModel::FrequencyFromDivider(int revision, int a, int b, int fine)
{
    if (revision >= 2) return a && b ? 80e6 / (static_cast<double>(a) * b) : 0;
    const double p = fine == 0 ? a : static_cast<double>(a) / fine + a;
    return p > 0 ? 32e6 / p / (b + 1.0) : 0;
}

// Byte 255 in range 1 gives 10 V / 10 = 1 V; a range outside 0 to 2 uses divisor 1.
double FuncGenModel::PeakVolts(int amplitudeByte, int range)
{
    return amplitudeByte / 255.0 * 10.0 / kDivisors[range >= 0 && range < 3 ? range : 0];
}

FuncGenModel::FuncGenModel(InterfaceUnit& u, AnalogFrontEnd& analog) : m_unit(u), m_analog(analog)
{
    using Cmd = std::span<const std::uint8_t>;
    for (std::uint8_t op : {192, 193, 194, 195, 196, 197, 198, 199, 201, 202, 203, 204}) u.SetBlockCommand(op);
    SetGenerationHandler(u, 192, Generation::Both, 1, [this](Cmd, Reply& out) {
        if (out.Ack()) m_state.output = true, Publish();
    });
    SetGenerationHandler(u, 193, Generation::Both, 1, [this](Cmd, Reply& out) {
        if (out.Ack()) m_state.output = false, Publish();
    });
    SetGenerationHandler(u, 194, Generation::Old, 6, [this](Cmd c, Reply& out) {
        if (!out.Ack()) return;
        m_state.dividers = {BE16At(c, 1), BE16At(c, 3), c[5]};
        m_state.frequency = FrequencyFromDivider(1, BE16At(c, 1), BE16At(c, 3), c[5]);
        Publish();
    });
    SetGenerationHandler(u, 195, Generation::Both, 2, [this](Cmd c, Reply& out) {
        if (out.Ack()) m_state.amplitude = c[1], Publish();
    });
    SetGenerationHandler(u, 196, Generation::Both, 2, [this](Cmd c, Reply& out) {
        // An undefined number is noted as a violation but still stored, and Publish() then makes a
        // sine of it.
        if (c[1] == 7 || c[1] > 9) m_unit.AddViolation("generator waveform " + std::to_string(c[1]));
        if (out.Ack()) m_state.waveform = c[1], Publish();
    });
    SetGenerationHandler(u, 198, Generation::Both, 2, [this](Cmd c, Reply& out) {
        if (c[1] > 2) m_unit.AddViolation("amplitude range " + std::to_string(c[1]));
        // Storing 0 for an unknown range keeps the kDivisors index in Publish() within bounds.
        if (out.Ack()) m_state.amplitudeRange = c[1] > 2 ? 0 : c[1], Publish();
    });
    SetGenerationHandler(u, 199, Generation::New, 3, [this](Cmd c, Reply& out) {
        if (out.Ack()) m_state.sampleDivider = BE16At(c, 1);
    });
    SetGenerationHandler(u, 201, Generation::Both, 2, [this](Cmd c, Reply& out) {
        if (out.Ack()) m_state.offset = c[1], Publish();
    });
    SetGenerationHandler(u, 202, Generation::New, 5, [this](Cmd c, Reply& out) {
        if (!out.Ack()) return;
        // The 32-bit value counts tenths of a hertz: 10000 is 1000 Hz. The cast comes first so
        // that the shift cannot overflow a signed int.
        m_state.frequency = ((static_cast<std::uint32_t>(BE16At(c, 1)) << 16) | BE16At(c, 3)) / 10.0;
        Publish();
    });
    // the tables: a header with the count, "!", then the body, "!"
    auto table = [this](std::uint8_t op, int width) {
        return [this, op, width](Cmd c, Reply& out) {
            const int count = BE16At(c, 1);
            if (op != 204 && (count == 0 || count > kMaxTable))
                m_unit.AddViolation("wave table of " + std::to_string(count) + " points");
            if (!out.Ack()) return;
            // Reached only after "!", so a refused header leaves no body pending. 100 points of
            // 203 (width 2) wait for 200 bytes.
            m_unit.ExpectBody(static_cast<std::size_t>(count) * width, [this, op, width](Cmd body, Reply& second) {
                second.Ack();
                if (op == 204) {
                    m_state.samples.assign(body.begin(), body.end());
                    return;
                }
                m_state.table.clear();
                // Byte 0 of 197 becomes -1 and 255 becomes 1; for 203 the signed word 511 becomes
                // 1.
                for (std::size_t i = 0; i + width <= body.size(); i += width)
                    m_state.table.push_back(width == 1 ? body[i] / 127.5 - 1 : static_cast<std::int16_t>(BE16At(body, i)) / 511.0);
                m_state.waveform = 6;
                Publish();
            });
        };
    };
    SetGenerationHandler(u, 197, Generation::Old, 3, table(197, 1));
    SetGenerationHandler(u, 203, Generation::New, 3, table(203, 2));
    SetGenerationHandler(u, 204, Generation::Both, 3, table(204, 2));
}

void FuncGenModel::Publish()
{
    // The amplitude is -1 until the first 195, so switching the output on alone produces no
    // signal.
    if (!m_state.output || m_state.amplitude < 0) {
        m_analog.SetGenerator(std::nullopt);
        return;
    }
    const double peak = PeakVolts(m_state.amplitude, m_state.amplitudeRange);
    // Byte 127 is 0 V; 255 is +10 V in range 0 and +1 V in range 1.
    const double offset = (m_state.offset - 127) / 128.0 * 10.0 / kDivisors[m_state.amplitudeRange];
    const double f = m_state.frequency;
    Wave w;
    w.amplitude = peak;
    w.frequency = f;
    w.offset = offset;
    switch (m_state.waveform) {
    case 1: w.kind = Wave::Kind::Square; break;
    case 2: w.kind = Wave::Kind::Triangle; break;
    case 3: w.kind = Wave::Kind::Sawtooth; break;
    case 4: w.kind = Wave::Kind::Dc; break;
    case 5: w.kind = Wave::Kind::Dc, w.amplitude = -peak; break;
    case 6:
        w.kind = Wave::Kind::Table;
        // The signal gets its own copy, so a later table load does not alter one already handed
        // over.
        w.table = std::make_shared<const std::vector<double>>(m_state.table);
        break;
    case 8: w.kind = Wave::Kind::Pulse, w.duty = 0.1; break;
    case 9: w.kind = Wave::Kind::Pulse, w.duty = 0.01; break;
    default: w.kind = Wave::Kind::Sine; break;
    }
    Signal s;
    s.waves.push_back(w);
    m_analog.SetGenerator(s);
}

FuncGenModel::State FuncGenModel::Get() const
{
    std::lock_guard lock(m_unit.Mutex());
    return m_state;
}

}  // namespace peer

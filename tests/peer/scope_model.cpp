/*
 * Simulates the oscilloscope by computing samples from the analog inputs at the times a capture
 * would have taken them. The program sets trigger, level, timebase and gains, arms with 210, polls
 * 213 until it answers 3, and fetches the block with 212 or 220; 218 or 221 read a running record
 * instead. CaptureStart() finds the time of the block's first sample, so tests can work out the
 * same values. The helper that binds an opcode to a unit generation is also defined here and
 * serves the meter models too.
 */
#include "tests/peer/scope_model.h"

#include "tests/peer/generation.h"
#include "tests/peer/interface_unit.h"

#include <algorithm>

namespace peer {

// Wraps a handler so that an opcode of the other generation is recorded as a violation and refused
// without running it. fixedLength includes the opcode byte.
void SetGenerationHandler(InterfaceUnit& unit, std::uint8_t opcode, Generation gen, std::size_t fixedLength,
                          InterfaceUnit::ExecuteFn execute)
{
    unit.SetHandler(opcode, fixedLength, [&unit, opcode, gen, execute = std::move(execute)](std::span<const std::uint8_t> cmd, Reply& out) {
        // The revision is read at each command, so a later SetRevision applies without registering
        // the handlers again.
        const bool isNew = unit.Revision() >= 2;
        if ((gen == Generation::Old && isNew) || (gen == Generation::New && !isNew)) {
            unit.AddViolation("opcode " + std::to_string(opcode) + " of the other generation");
            out.Refuse();
            return;
        }
        execute(cmd, out);
    });
}

namespace {
constexpr int kSearchLimit = 1 << 20;  // samples searched for a trigger crossing

// The signed cast keeps the two's complement pattern: -3 goes out as FF FD when wide and as FD
// when not.
void PutSample(Reply& out, int raw, bool wide)
{
    if (wide)
        out.BE16(static_cast<std::uint16_t>(static_cast<std::int16_t>(raw)));
    else
        out.Byte(static_cast<std::uint8_t>(static_cast<std::int8_t>(raw)));
}
}  // namespace

ScopeModel::ScopeModel(InterfaceUnit& unit, AnalogFrontEnd& analog) : m_unit(unit), m_analog(analog) { Install(); }

// The counts are copied when the scope is armed, so a change during a capture acts from the next
// arm on.
void ScopeModel::SetStatusQueries(int waiting, int acquiring)
{
    std::lock_guard lock(m_unit.Mutex());
    m_waitQueries = std::max(waiting, 0);
    m_acquireQueries = std::max(acquiring, 0);
}

void ScopeModel::SetRollPairs(int pairs)
{
    std::lock_guard lock(m_unit.Mutex());
    // The number of pairs goes out as a 16-bit word, hence the upper limit.
    m_rollPairs = std::clamp(pairs, 0, 65535);
}

#define PEER_GETTER(name, member)                  \
    int ScopeModel::name() const                   \
    {                                              \
        std::lock_guard lock(m_unit.Mutex());      \
        return member;                             \
    }
PEER_GETTER(TriggerMode, m_triggerMode)
PEER_GETTER(TriggerCount, m_triggerCount)
PEER_GETTER(LevelByte, m_level)
PEER_GETTER(TimebaseMode, m_tbMode)
PEER_GETTER(TimebaseDivider, m_tbDivider)
PEER_GETTER(TimebaseSamples, m_tbSamples)
PEER_GETTER(Status, m_status)
PEER_GETTER(Arms, m_arms)
#undef PEER_GETTER

double ScopeModel::CaptureStart(int n) const
{
    // Gives the time of the block's first sample such that the trigger crossing lands on sample
    // index pre. The lock is recursive, so a handler whose thread already holds it can call this.
    std::lock_guard lock(m_unit.Mutex());
    if (m_triggerMode == 0) return 0;
    // Bit 2 selects channel 0 and bit 3 the falling edge: 2 is channel 1 rising, 6 channel 0
    // rising, 10 channel 1 falling and 14 channel 0 falling.
    const int source = (m_triggerMode & 4) ? 0 : 1;
    const bool falling = (m_triggerMode & 8) != 0;
    // The level byte is a signed fraction of the range value: 64 on a range value of 10 is 64 /
    // 127 * 10, about 5.04 V.
    const double level = m_level / 127.0 * AnalogFrontEnd::RangeValue(m_analog.Range(source));
    const double period = m_analog.SamplePeriod();
    // The trigger count is the number of samples from the trigger on, limited to the block: n =
    // 1000 with a count of 800 leaves 200 before it.
    const int pre = n - std::min(m_triggerCount, n);
    double prev = m_analog.Input(source, pre * period);
    for (int k = pre + 1; k < pre + kSearchLimit; ++k) {
        const double cur = m_analog.Input(source, k * period);
        // The previous sample must lie strictly beyond the level, so a signal resting on it does
        // not trigger. With pre = 200 and a crossing at k = 250 the block starts at 50 periods,
        // which puts its sample 200 on the crossing.
        if (falling ? (prev > level && cur <= level) : (prev < level && cur >= level)) return (k - pre) * period;
        prev = cur;
    }
    return 0;  // no crossing: as free run
}

void ScopeModel::Install()
{
    InterfaceUnit& u = m_unit;
    for (std::uint8_t op : {208, 209, 212, 216, 219, 220}) u.SetBlockCommand(op);

    SetGenerationHandler(u, 208, Generation::Both, 4, [this](std::span<const std::uint8_t> c, Reply& out) {
        // The trigger count comes before the mode, in bytes 1 and 2. An unlisted mode is recorded
        // as a violation but still stored once acknowledged.
        const int mode = c[3];
        if (mode != 0 && mode != 2 && mode != 6 && mode != 10 && mode != 14)
            m_unit.AddViolation("trigger mode " + std::to_string(mode));
        if (!out.Ack()) return;
        m_triggerCount = BE16At(c, 1);
        m_triggerMode = mode;
    });
    // No reply is sent. The byte is signed, so 0x81 means -127.
    SetGenerationHandler(u, 209, Generation::Both, 2,
                         [this](std::span<const std::uint8_t> c, Reply&) { m_level = static_cast<std::int8_t>(c[1]); });
    SetGenerationHandler(u, 210, Generation::Both, 1, [this](auto, Reply& out) {
        if (!out.Ack()) return;
        ++m_arms;
        // Without a trigger there is nothing to wait for, so mode 0 starts in the acquiring state,
        // 2.
        m_status = m_triggerMode ? 1 : 2;
        m_waitLeft = m_waitQueries;
        m_acquireLeft = m_acquireQueries;
        // A new arm restarts the roll record at time 0.
        m_rollIndex = 0;
    });
    SetGenerationHandler(u, 211, Generation::Both, 1, [this](auto, Reply&) { m_status = 0; });
    SetGenerationHandler(u, 213, Generation::Both, 1, [this](auto, Reply& out) {
        // each query answers the status it finds, then counts down the current phase
        if (m_status == 1 && m_waitLeft == 0) m_status = 2;
        // Tested after the waiting phase, so with both counts at 0 the first query already answers
        // 3. With one query each, a triggered capture answers 1, 2, 3.
        if (m_status == 2 && m_acquireLeft == 0) m_status = 3;
        out.Byte(static_cast<std::uint8_t>(m_status));
        if (m_status == 1) --m_waitLeft;
        if (m_status == 2) --m_acquireLeft;
    });
    // The bytes after the opcode are mode, divider and sample count. A count outside 1 to 16384,
    // or divider 0 in mode 1, is a violation, yet the values are still taken. The analog side gets
    // mode and divider because its sample period times every later block.
    auto timebase = [this](std::span<const std::uint8_t> c, Reply& out) {
        const int mode = c[1], divider = BE16At(c, 2), samples = BE16At(c, 4);
        if (mode > 1 || samples == 0 || samples > 16384 || (mode == 1 && divider == 0))
            m_unit.AddViolation("timebase " + std::to_string(mode) + " " + std::to_string(divider) + " " +
                                std::to_string(samples));
        if (!out.Ack()) return;
        m_tbMode = mode;
        m_tbDivider = divider;
        m_tbSamples = samples;
        m_analog.SetTimebase(mode, divider);
    };
    SetGenerationHandler(u, 216, Generation::Old, 6, timebase);
    SetGenerationHandler(u, 219, Generation::New, 6, timebase);
    SetGenerationHandler(u, 217, Generation::Both, 3, [this](std::span<const std::uint8_t> c, Reply& out) {
        const std::uint16_t w = BE16At(c, 1);
        if ((w & 0x7F) >= AnalogFrontEnd::kRanges || ((w >> 8) & 0x7F) >= AnalogFrontEnd::kRanges)
            m_unit.AddViolation("gain word " + std::to_string(w));
        if (out.Ack()) m_analog.SetGainWord(w);
    });

    // Sends the selected channels one after the other, channel 0 first, both from the same start
    // time. Mask 0 sends nothing, and mask 3 with n = 1000 sends 4000 bytes when wide. The capture
    // status is not consulted.
    auto block = [this](int n, int mask, Reply& out) {
        const bool wide = m_unit.Revision() >= 2;
        const double period = m_analog.SamplePeriod();
        const double t0 = CaptureStart(n);
        if (!wide && m_analog.SlowMode() && (mask == 1 || mask == 2)) {
            // the older unit answers a one-channel block after a slow timebase with both
            const auto a = m_analog.SamplerOf(0), b = m_analog.SamplerOf(1);
            // Here the channels alternate sample by sample, so the reply is 2n bytes although one
            // channel was asked for.
            for (int i = 0; i < n; ++i) {
                PutSample(out, a(t0 + i * period), false);
                PutSample(out, b(t0 + i * period), false);
            }
            return;
        }
        for (int ch = 0; ch < 2; ++ch) {
            if (!(mask & (1 << ch))) continue;
            const auto sample = m_analog.SamplerOf(ch);
            out.Data().reserve(out.Data().size() + static_cast<size_t>(n) * 2);
            for (int i = 0; i < n; ++i) PutSample(out, sample(t0 + i * period), wide);
        }
    };
    // The first word must be what n leaves of 8192, for instance 7192 for n = 1000, and the step
    // must be 1. A bad request gets no bytes at all, not even "?".
    SetGenerationHandler(u, 212, Generation::Old, 8, [this, block](std::span<const std::uint8_t> c, Reply& out) {
        const int rest = BE16At(c, 1), n = BE16At(c, 3), step = BE16At(c, 5), mask = c[7];
        if (n > 8192 || rest != 8192 - n || step != 1 || mask > 3) {
            m_unit.AddViolation("sample block " + std::to_string(rest) + " " + std::to_string(n) + " " +
                                std::to_string(step) + " " + std::to_string(mask));
            return;
        }
        block(n, mask, out);
    });
    SetGenerationHandler(u, 220, Generation::New, 4, [this, block](std::span<const std::uint8_t> c, Reply& out) {
        const int n = BE16At(c, 1), mask = c[3];
        if (n > 16384 || mask > 3) {
            m_unit.AddViolation("sample block " + std::to_string(n) + " " + std::to_string(mask));
            return;
        }
        block(n, mask, out);
    });
    // The reply opens with the number of pairs, which is 0 outside slow mode. m_rollIndex carries
    // on between calls, so the replies join without a gap: with 10 pairs the first covers indices
    // 0 to 9 and the next 10 to 19.
    auto roll = [this](Reply& out) {
        const bool wide = m_unit.Revision() >= 2;
        const int count = m_analog.SlowMode() ? m_rollPairs : 0;
        out.BE16(static_cast<std::uint16_t>(count));
        const double period = m_analog.SamplePeriod();
        for (int i = 0; i < count; ++i, ++m_rollIndex)
            for (int ch = 0; ch < 2; ++ch) PutSample(out, m_analog.Sample(ch, m_rollIndex * period), wide);
    };
    SetGenerationHandler(u, 218, Generation::Old, 1, [roll](auto, Reply& out) { roll(out); });
    SetGenerationHandler(u, 221, Generation::New, 1, [roll](auto, Reply& out) { roll(out); });
}

}  // namespace peer

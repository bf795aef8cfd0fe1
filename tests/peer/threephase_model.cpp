/*
 * Registers handlers on the unit for opcodes between 64 and 75 and keeps what they last set, for a
 * test to read through Get. Parameters out of range are noted as violations but not refused by the
 * handler. The state changes only if Ack succeeds, so a command that is not acknowledged leaves it
 * as it was. The handlers capture this, so the model must outlive their use by the unit.
 */
#include "tests/peer/threephase_model.h"

#include "tests/peer/generation.h"
#include "tests/peer/interface_unit.h"

namespace peer {

ThreePhaseModel::ThreePhaseModel(InterfaceUnit& u) : m_unit(u)
{
    using Cmd = std::span<const std::uint8_t>;
    // The number before the handler is the whole command's length, opcode included, so c[1] is the
    // first parameter.
    SetGenerationHandler(u, 64, Generation::Both, 1, [this](Cmd, Reply& out) {
        if (out.Ack()) m_state.output = true;
    });
    SetGenerationHandler(u, 65, Generation::Both, 1, [this](Cmd, Reply& out) {
        if (out.Ack()) m_state.output = false;
    });
    SetGenerationHandler(u, 67, Generation::Both, 2, [this](Cmd c, Reply& out) {
        if (out.Ack()) m_state.byteSetting = c[1];
    });
    SetGenerationHandler(u, 68, Generation::Both, 2, [this](Cmd c, Reply& out) {
        if (out.Ack()) m_state.frequency = c[1];
    });
    SetGenerationHandler(u, 69, Generation::Both, 4, [this](Cmd c, Reply& out) {
        if (out.Ack()) m_state.amplitude = {c[1], c[2], c[3]};
    });
    SetGenerationHandler(u, 71, Generation::Both, 5, [this](Cmd c, Reply& out) {
        const int a2 = BE16At(c, 1), a3 = BE16At(c, 3);
        if (a2 > 360 || a3 > 360 || a2 == 0 || a3 == 0)
            m_unit.AddViolation("phase angles " + std::to_string(a2) + " " + std::to_string(a3));
        // Angles arrive as 360 minus the angle: 240 means 120 degrees. Zero degrees arrives as
        // 360, which is why a 0 counts as a violation.
        if (out.Ack()) m_state.angle = {360 - a2, 360 - a3};
    });
    SetGenerationHandler(u, 72, Generation::Both, 2, [this](Cmd c, Reply& out) {
        if (c[1] > 5) m_unit.AddViolation("waveform " + std::to_string(c[1]));
        if (out.Ack()) m_state.waveform = c[1];
    });
    // 73: the byte 1, then 257 big-endian samples
    SetGenerationHandler(u, 73, Generation::Both, 2 + 514, [this](Cmd c, Reply& out) {
        if (c[1] != 1) m_unit.AddViolation("wave table byte " + std::to_string(c[1]));
        if (!out.Ack()) return;
        m_state.table.clear();
        // Bytes 2 to 515 give 257 samples; the cast makes them signed, so FF FF becomes -1.
        for (std::size_t i = 2; i + 1 < c.size(); i += 2) m_state.table.push_back(static_cast<std::int16_t>(BE16At(c, i)));
        m_state.waveform = 6;
    });
    SetGenerationHandler(u, 74, Generation::Both, 2, [this](Cmd c, Reply& out) {
        if (c[1] > 1) m_unit.AddViolation("DC mode " + std::to_string(c[1]));
        if (out.Ack()) m_state.dcMode = c[1];
    });
    SetGenerationHandler(u, 75, Generation::Both, 4, [this](Cmd c, Reply& out) {
        if (out.Ack()) m_state.polarity = {c[1], c[2], c[3]};
    });
}

ThreePhaseModel::State ThreePhaseModel::Get() const
{
    // The handlers take no lock of their own, so this copy relies on the unit holding the same
    // mutex while they run.
    std::lock_guard lock(m_unit.Mutex());
    return m_state;
}

}  // namespace peer

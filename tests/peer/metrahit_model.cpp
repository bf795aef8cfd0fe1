#include "tests/peer/metrahit_model.h"

#include "tests/peer/generation.h"
#include "tests/peer/interface_unit.h"

namespace peer {

MetraHitModel::MetraHitModel(InterfaceUnit& unit) : m_unit(unit)
{
    SetGenerationHandler(unit, 80, Generation::Both, 1, [this](auto, Reply& out) { out.Append(m_value); });
    SetGenerationHandler(unit, 81, Generation::Both, 1, [this](auto, Reply& out) { out.Append(m_display); });
    SetGenerationHandler(unit, 84, Generation::Both, 2, [this](std::span<const std::uint8_t> c, Reply& out) {
        if (c[1] != 4) m_unit.AddViolation("meter text request " + std::to_string(c[1]));
        out.Append(m_text);
    });
}

void MetraHitModel::SetValueFrame(Bytes frame)
{
    std::lock_guard lock(m_unit.Mutex());
    frame.resize(9, 0);
    m_value = std::move(frame);
}

void MetraHitModel::SetDisplayFrame(Bytes frame)
{
    std::lock_guard lock(m_unit.Mutex());
    frame.resize(10, 0);
    m_display = std::move(frame);
}

void MetraHitModel::SetTextFrame(Bytes frame)
{
    std::lock_guard lock(m_unit.Mutex());
    frame.resize(30, 0);
    m_text = std::move(frame);
}

}  // namespace peer

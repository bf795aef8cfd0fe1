/*
 * Answers the external meter's three read opcodes, 80, 81 and 84, with frames that a test has
 * prepared. The reading setters build a frame from digits and flags and pass it to a frame setter,
 * which fixes its length and stores it under the unit's lock. The handlers send the stored frame
 * unchanged, so a reading repeats until it is replaced.
 */
#include "tests/peer/metrahit_model.h"

#include "tests/peer/generation.h"
#include "tests/peer/interface_unit.h"

namespace peer {

MetraHitModel::MetraHitModel(InterfaceUnit& unit) : m_unit(unit)
{
    SetGenerationHandler(unit, 80, Generation::Both, 1,
                         [this](auto, Reply& out) { out.Append(m_answering ? m_value : Bytes(9, 0)); });
    SetGenerationHandler(unit, 81, Generation::Both, 1, [this](auto, Reply& out) {
        Bytes none(10, 0);
        none[0] = 255;
        out.Append(m_answering ? m_display : none);
    });
    SetGenerationHandler(unit, 84, Generation::Both, 2, [this](std::span<const std::uint8_t> c, Reply& out) {
        // A request byte other than 4 is recorded as a violation but still gets the text, which
        // keeps the reply length constant.
        if (c[1] != 4) m_unit.AddViolation("meter text request " + std::to_string(c[1]));
        out.Append(m_answering ? m_text : Bytes(30, 0));
    });
}

void MetraHitModel::SetValueFrame(Bytes frame)
{
    std::lock_guard lock(m_unit.Mutex());
    // The reply has no length field, so the frame must be exactly 9 bytes whatever the caller
    // passed.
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

void MetraHitModel::SetValueReading(int mode, int range, const std::string& digits, bool negative)
{
    // Digits fill the frame backwards from its last byte: "123456" puts 1 in f[8] and 6 in f[3].
    // Missing digits stay 0.
    Bytes f(9, 0);
    f[0] = 1;
    f[1] = static_cast<std::uint8_t>(mode & 0x3F);
    // The range takes bits 0 to 2 and the sign bit 3, so range 3 negative gives 3 + 8 = 11.
    f[2] = static_cast<std::uint8_t>((range & 7) | (negative ? 8 : 0));
    // V[8] holds the most significant digit
    for (std::size_t i = 0; i < 6 && i < digits.size(); ++i)
        f[8 - i] = static_cast<std::uint8_t>(digits[i] == ':' ? 10 : (digits[i] - '0') & 0x0F);
    SetValueFrame(std::move(f));
}

void MetraHitModel::SetStatusReading(int type, int function, int d, const std::string& digits)
{
    // Digits are stored here as characters, so positions that digits does not reach stay blank.
    Bytes f(10, ' ');
    f[0] = static_cast<std::uint8_t>(type);
    f[1] = static_cast<std::uint8_t>(function & 0x0F);
    f[2] = f[3] = f[5] = 0;
    f[4] = static_cast<std::uint8_t>(d);
    // B[6] is the least significant digit
    for (std::size_t i = 0; i < 4 && i < digits.size(); ++i) f[9 - i] = static_cast<std::uint8_t>(digits[i]);
    SetDisplayFrame(std::move(f));
}

void MetraHitModel::SetDisplayReading(int function, int range, const std::string& digits, bool negative)
{
    Bytes f(10, ' ');
    f[0] = 13;
    f[1] = static_cast<std::uint8_t>(function & 0x0F);
    f[2] = f[3] = 0;
    f[4] = static_cast<std::uint8_t>((range & 7) | (negative ? 8 : 0));
    // B[5] is the least significant digit
    for (std::size_t i = 0; i < 5 && i < digits.size(); ++i) f[9 - i] = static_cast<std::uint8_t>(digits[i]);
    SetDisplayFrame(std::move(f));
}

void MetraHitModel::SetTextReading(int kind, const std::string& value, const std::string& word)
{
    const std::string text = std::to_string(kind) + "\r\n" + value + "," + word + "\r";
    SetTextFrame(Bytes(text.begin(), text.end()));
}

void MetraHitModel::SetAnswering(bool on)
{
    // The stored frames are kept, so switching back on brings back the last readings.
    std::lock_guard lock(m_unit.Mutex());
    m_answering = on;
}

}  // namespace peer

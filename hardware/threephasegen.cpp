/*
 * Keeps one shared set of generator settings and turns them into short opcode commands, each
 * followed by an acknowledgement read. Setters that go through Change store their value under the
 * parameter lock and raise a change bit. ApplyChanges later takes the bits, copies the settings
 * once and sends the commands those bits ask for. The direct operations write to the stream at
 * once, so their caller must hold the communication lock. Loading or restoring settings raises all
 * bits, which makes the next pass send the whole state.
 */
#include "hardware/threephasegen.h"

#include "framework/forcomp.h"
#include "framework/fpexception.h"
#include "hardware/verface.h"
#include "platform/mfc/archive.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr BYTE opOn = 64;
constexpr BYTE opOff = 65;
constexpr BYTE opByte = 67;
constexpr BYTE opFrequency = 68;
constexpr BYTE opAmplitudes = 69;
constexpr BYTE opAngles = 71;
constexpr BYTE opWaveform = 72;
constexpr BYTE opTable = 73;
constexpr BYTE opDcMode = 74;
constexpr BYTE opPolarities = 75;

// Built on first use and kept until the program ends, so every generator object reads and writes
// the same set.
C3PhaseGen::Settings& Shared()
{
    static C3PhaseGen::Settings s;
    return s;
}

// The type doubles as a tag: RestoreSettings accepts a record only if the dynamic_cast to it
// succeeds.
struct ThreePhaseRecord : CDeviceSettings {
    C3PhaseGen::Settings settings;
};

// Integer division rounds down: 50 gives 12750 / 100 = 127, and 100 gives 255. The clamp keeps the
// result within a byte.
BYTE Percent255(int percent) { return static_cast<BYTE>(std::clamp(percent, 0, 100) * 255 / 100); }

// What the setters accept; a stored record is held to the same.
void Clamp(C3PhaseGen::Settings& s)
{
    s.waveform = std::clamp(s.waveform, 0, C3PhaseGen::kFormulaWaveform);
    s.byteSetting = std::clamp(s.byteSetting, 0, 255);
    s.frequency = std::clamp(s.frequency, 1, 255);
    for (int& a : s.amplitude) a = std::clamp(a, 0, 100);
    s.angle2 = std::clamp(s.angle2, 0, 359);
    s.angle3 = std::clamp(s.angle3, 0, 359);
    for (BYTE& p : s.polarity) p = p ? 1 : 0;
}

}  // namespace

C3PhaseGen::C3PhaseGen(CVerface* iface) : CVerDevice(iface)
{
    Lock();
    Settings& s = Shared();
    s.outputOn = false;
    s.waveform = 0;
    s.byteSetting = 20;
    s.frequency = 1;
    s.amplitude = {0, 0, 0};
    s.angle2 = 120;
    s.angle3 = 240;
    // A plain unlock raises no change bits, so storing these defaults does not by itself send a
    // command. dcMode, polarity and formula keep what an earlier object left.
    m_params.Unlock();
}

template <class F>
void C3PhaseGen::Change(DWORD bits, F&& store)
{
    // The callback runs with the lock held, so several fields written in one call become visible
    // to GetSettings together. Bits of 0 store without asking for a send.
    Lock();
    store(Shared());
    UnlockChanged(bits);
}

C3PhaseGen::Settings C3PhaseGen::GetSettings() { return CopyLocked(Shared()); }

void C3PhaseGen::SetOutputOn(bool on) { Change(changeOutput, [&](Settings& s) { s.outputOn = on; }); }
void C3PhaseGen::ToggleOutput() { Change(changeOutput, [](Settings& s) { s.outputOn = !s.outputOn; }); }
void C3PhaseGen::SetByteSetting(int value) { Change(changeByte, [&](Settings& s) { s.byteSetting = std::clamp(value, 0, 255); }); }

void C3PhaseGen::SetFrequency(int hz)
{
    hz = std::clamp(hz, 0, 255);
    Lock();
    // An equal value returns without raising the bit, so repeated calls cause no commands.
    if (Shared().frequency == hz) {
        m_params.Unlock();
        return;
    }
    Shared().frequency = hz;
    UnlockChanged(changeFrequency);
}

void C3PhaseGen::SetAmplitudes(int a1, int a2, int a3)
{
    Change(changeAmplitudes, [&](Settings& s) { s.amplitude = {std::clamp(a1, 0, 100), std::clamp(a2, 0, 100), std::clamp(a3, 0, 100)}; });
}

// 7 V gives 7 * 100 / 14 = 50 %. The inner clamp runs on the double because casting an
// out-of-range double to int is undefined; NaN and infinity become 0.
void C3PhaseGen::SetAllVolts(double volts)
{
    // under the lock like every setter: the worker reads the three together
    const int a = std::isfinite(volts) ? std::clamp(static_cast<int>(std::clamp(volts * 100 / 14, -1.0, 101.0)), 0, 100) : 0;
    Change(changeAmplitudes, [&](Settings& s) { s.amplitude = {a, a, a}; });
}

void C3PhaseGen::SetPhaseAngles(int angle2, int angle3)
{
    Change(changeAngles, [&](Settings& s) {
        s.angle2 = std::clamp(angle2, 0, 359);
        s.angle3 = std::clamp(angle3, 0, 359);
    });
}

void C3PhaseGen::SetWaveform(int type) { Change(changeWaveform, [&](Settings& s) { s.waveform = std::clamp(type, 0, kFormulaWaveform); }); }
void C3PhaseGen::SetDcMode(bool on) { Change(changeDcMode, [&](Settings& s) { s.dcMode = on; }); }

void C3PhaseGen::SetDcPreset(int amplitude, bool on)
{
    // Amplitudes, DC mode, polarities and output go in as one change, so a snapshot cannot catch
    // half of the preset.
    Change(changeAll, [&](Settings& s) {
        const int a = std::clamp(amplitude, 0, 100);
        s.amplitude = {a, a, 0};
        s.dcMode = true;
        s.polarity = {0, 1, 0};
        s.outputOn = on;
    });
}

void C3PhaseGen::ResetSettings()
{
    // Frequency, polarity, formula and the output state are left alone, yet changeAll also sends
    // the first two and the output state again.
    Change(changeAll, [](Settings& s) {
        s.amplitude = {0, 0, 0};
        s.dcMode = false;
        s.byteSetting = 30;
        s.angle2 = 120;
        s.angle3 = 240;
        s.waveform = 0;
    });
}

void C3PhaseGen::Send(std::initializer_list<BYTE> bytes)
{
    StreamHandle s = GetStream();
    s->Write(bytes.begin(), static_cast<UINT>(bytes.size()));
    // Reading the acknowledgement here keeps it from being taken for the reply to the next
    // command.
    s->ReadAckByte();
}

void C3PhaseGen::SetPolarities(BYTE p1, BYTE p2, BYTE p3)
{
    Lock();
    Shared().polarity = {static_cast<BYTE>(p1 ? 1 : 0), static_cast<BYTE>(p2 ? 1 : 0), static_cast<BYTE>(p3 ? 1 : 0)};
    // No change bit is raised because SendPolarities sends the values directly. The parameter lock
    // is released first, so setters are not held up while the unit answers.
    m_params.Unlock();
    SendPolarities();
}

void C3PhaseGen::SendPolarities()
{
    const auto p = CopyLocked(Shared().polarity);
    Send({opPolarities, p[0], p[1], p[2]});
}

void C3PhaseGen::SendDefaults()
{
    // Stored with no bits, since the commands below already carry the same values; raising them
    // would send everything a second time.
    Change(0, [](Settings& s) {
        s.outputOn = false;
        s.byteSetting = 30;
        s.angle2 = 120;
        s.angle3 = 240;
        s.waveform = 0;
        s.dcMode = false;
    });
    Send({opOff});
    Send({opByte, 30});
    // Two big-endian words in the 360 - angle form ApplyChanges uses: 0x00F0 = 240 for angle2 =
    // 120, and 0x0078 = 120 for angle3 = 240.
    Send({opAngles, 0x00, 0xF0, 0x00, 0x78});
    SendWaveform(0);
    Send({opDcMode, 0});
}

bool C3PhaseGen::BuildWaveTable(const CString& formula, std::array<BYTE, 2 * kTablePoints>& table)
{
    std::vector<double> y(kTablePoints);
    CForComp comp;
    if (!comp.EvaluateRange(formula, kTablePoints, 0, 2 * std::numbers::pi, y.data())) return false;
    for (int i = 0; i < kTablePoints; ++i) {
        const double v = y[static_cast<size_t>(i)];
        // A formula that cannot be evaluated returns false, but a non-finite point throws, and
        // SendWaveform reports that exception. The check must come before the cast to int below.
        if (!std::isfinite(v)) throw CFPException();
        // The sample is inverted and limited to ±512: v = 0.5 gives -256, stored high byte first
        // as FF 00, while v = 3 gives -512, stored as FE 00.
        const int sample = v > 1 ? -512 : v < -1 ? 512 : static_cast<int>(-512 * v);
        table[static_cast<size_t>(2 * i)] = static_cast<BYTE>(static_cast<WORD>(sample) >> 8);
        table[static_cast<size_t>(2 * i + 1)] = static_cast<BYTE>(sample);
    }
    return true;
}

void C3PhaseGen::SendWaveform(int type)
{
    StreamHandle s = GetStream();
    if (type != kFormulaWaveform) {
        if (s->IsOpen()) Send({opWaveform, static_cast<BYTE>(type)});
        // Bits stay 0 because the command has just gone out. Without an open stream only the
        // setting is stored.
        Change(0, [&](Settings& st) { st.waveform = type; });
        return;
    }
    std::array<BYTE, 2 * kTablePoints> table{};
    try {
        // Reads the formula as it is now, not from the snapshot in ApplyChanges. On failure the
        // function returns before the stored waveform changes.
        if (!BuildWaveTable(CopyLocked(Shared().formula), table)) return;
    } catch (const CFPException& e) {
        e.ReportError();
        return;
    }
    if (s->IsOpen()) {
        // Opcode, a 1 and the 514 table bytes go out as one write of 516 bytes, followed by a
        // single acknowledgement.
        std::vector<BYTE> cmd{opTable, 1};
        cmd.insert(cmd.end(), table.begin(), table.end());
        s->Write(cmd.data(), static_cast<UINT>(cmd.size()));
        s->ReadAckByte();
    }
    Change(0, [](Settings& st) { st.waveform = kFormulaWaveform; });
}

void C3PhaseGen::ApplyChanges()
{
    // Bits are taken before the settings are copied. A setter running in between raises its bit
    // for a later pass, so its value may be sent twice but is not missed.
    DWORD bits = TakeChanges();
    if (!bits) return;
    // one snapshot, so a setter on the other thread never mixes into a pass
    const Settings s = GetSettings();
    // Switching off goes first, before other values change. Clearing the bit keeps the last line
    // from sending the on command.
    if (!s.outputOn && (bits & changeOutput)) {
        Send({opOff});
        bits &= ~changeOutput;
    }
    if (bits & changeByte) Send({opByte, static_cast<BYTE>(s.byteSetting)});
    if (bits & changeFrequency) Send({opFrequency, static_cast<BYTE>(s.frequency)});
    if (bits & changeAmplitudes) Send({opAmplitudes, Percent255(s.amplitude[0]), Percent255(s.amplitude[1]), Percent255(s.amplitude[2])});
    if (bits & changeAngles) {
        // The unit gets 360 - angle as a 16-bit word, high byte first: 120 becomes 240, and 0
        // becomes 360 = 0x0168, which needs the high byte.
        const WORD a2 = static_cast<WORD>(360 - s.angle2), a3 = static_cast<WORD>(360 - s.angle3);
        Send({opAngles, static_cast<BYTE>(a2 >> 8), static_cast<BYTE>(a2), static_cast<BYTE>(a3 >> 8), static_cast<BYTE>(a3)});
    }
    if (bits & changeWaveform) SendWaveform(s.waveform);
    if (bits & changeDcMode) Send({opDcMode, static_cast<BYTE>(s.dcMode ? 1 : 0)});
    if (bits & changePolarities) Send({opPolarities, s.polarity[0], s.polarity[1], s.polarity[2]});
    // Reached only when the output is on, and last, so the new values are in place before it
    // starts.
    if (bits & changeOutput) Send({opOn});
}

void C3PhaseGen::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const Settings s = GetSettings();
        // The order and widths must match the reading branch below. outputOn is not written.
        ar << DWORD(2) << DWORD(s.dcMode) << DWORD(s.polarity[0]) << DWORD(s.polarity[1]) << DWORD(s.polarity[2])
           << LONG(s.waveform) << LONG(s.byteSetting) << LONG(s.frequency) << LONG(s.amplitude[0]) << LONG(s.amplitude[1])
           << LONG(s.amplitude[2]) << LONG(s.angle2) << LONG(s.angle3) << s.formula;
        return;
    }
    DWORD version;
    ar >> version;
    // For a version below 2 nothing more is read and the current settings stay.
    if (version >= 2) {
        DWORD dc, p1, p2, p3;
        LONG waveform, byteSetting, frequency, a1, a2, a3, angle2, angle3;
        CString formula;
        ar >> dc >> p1 >> p2 >> p3 >> waveform >> byteSetting >> frequency >> a1 >> a2 >> a3 >> angle2 >> angle3 >> formula;
        // Starts from the current settings, so outputOn, which the archive lacks, has a value
        // until it is cleared below.
        Settings loaded = GetSettings();
        loaded.dcMode = dc != 0;
        loaded.polarity = {static_cast<BYTE>(p1 != 0), static_cast<BYTE>(p2 != 0), static_cast<BYTE>(p3 != 0)};
        loaded.waveform = waveform;
        loaded.byteSetting = byteSetting;
        loaded.frequency = frequency <= 0 ? 1 : frequency;
        loaded.amplitude = {a1, a2, a3};
        loaded.angle2 = angle2;
        loaded.angle3 = angle3;
        loaded.formula = formula;
        // a workspace file is outside input: what reaches the wire stays what the setters allow
        Clamp(loaded);
        Change(0, [&](Settings& s) { s = loaded; });
    }
    // Runs for old versions too: loading leaves the output off and has everything sent.
    Change(changeAll, [](Settings& s) { s.outputOn = false; });
}

std::unique_ptr<CDeviceSettings> C3PhaseGen::SaveSettings()
{
    auto r = std::make_unique<ThreePhaseRecord>();
    r->settings = GetSettings();
    return r;
}

void C3PhaseGen::RestoreSettings(std::unique_ptr<CDeviceSettings> settings)
{
    // Null for an empty pointer or another device's record; both leave the settings unchanged.
    auto* r = dynamic_cast<ThreePhaseRecord*>(settings.get());
    if (!r) return;
    // Unlike Serialize, this brings back outputOn as saved, so the output may come on again.
    Change(changeAll, [&](Settings& s) { s = r->settings; });
}

/*
 * Controls a function generator whose frequency and table commands depend on the unit's revision.
 * Setters store a value under the parameter lock and mark a change bit; ApplyChanges takes the
 * bits, copies the settings and sends what the bits name. The settings are one static object
 * shared by the CFuncGen objects, while offset and divider record belong to each object. The Send
 * methods talk to the stream directly and need the communication lock. A formula waveform is
 * evaluated to a table here, and later selections reuse that table until the formula is marked as
 * changed.
 */
#include "hardware/funcgen.h"

#include "framework/forcomp.h"
#include "framework/fpexception.h"
#include "hardware/verface.h"
#include "platform/mfc/archive.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr BYTE opOn = 192;
constexpr BYTE opOff = 193;
constexpr BYTE opDividers = 194;
constexpr BYTE opAmplitude = 195;
constexpr BYTE opWaveform = 196;
constexpr BYTE opTable8 = 197;
constexpr BYTE opAmplitudeRange = 198;
constexpr BYTE opSampleDivider = 199;
constexpr BYTE opOffset = 201;
constexpr BYTE opFrequency = 202;
constexpr BYTE opTable16 = 203;
constexpr BYTE opSamples = 204;

constexpr double kNewClock = 80'000'000.0;
constexpr double kOldClock = 32'000'000.0;

constexpr CFuncGen::FrequencyRange kRanges[CFuncGen::kFrequencyRanges] = {
    {0.5, 20, 0.1}, {1, 100, 1}, {10, 1000, 1}, {100, 10000, 10}, {1000, 100000, 100}, {10000, 500000, 1000}, {100000, 1000000, 10000},
};
constexpr int kDivisors[CFuncGen::kAmplitudeRanges] = {1, 10, 100};

// Access goes through the parameter lock: CopyLocked for reading, Change or an explicit Lock for
// writing.
CFuncGen::Settings& Shared()
{
    static CFuncGen::Settings s;
    return s;
}

// Joins the shared settings and the object's own offset in one snapshot, used both for a sending
// pass and for saving and restoring.
struct FuncGenRecord : CDeviceSettings {
    CFuncGen::Settings settings;
    int offset = 50;
};

// Integer arithmetic rounds down: 50 percent gives 12750 / 100 = 127.
BYTE Percent255(int percent) { return static_cast<BYTE>(std::clamp(percent, 0, 100) * 255 / 100); }

}  // namespace

const CFuncGen::FrequencyRange& CFuncGen::GetFrequencyRange(int index) { return kRanges[std::clamp(index, 0, kFrequencyRanges - 1)]; }

// Marking everything makes the first pass bring the unit fully in line with the stored settings.
CFuncGen::CFuncGen(CVerface* iface) : CVerDevice(iface) { MarkChanged(changeAll); }

// Without an interface the object counts as revision 2.
int CFuncGen::Revision() const { return GetInterface() ? GetInterface()->GetRevision() : 2; }

// Runs store on the shared settings under the lock. With bits 0 the value is kept but no sending
// is requested.
template <class F>
void CFuncGen::Change(DWORD bits, F&& store)
{
    Lock();
    store(Shared());
    UnlockChanged(bits);
}

CFuncGen::Settings CFuncGen::GetSettings() { return CopyLocked(Shared()); }
int CFuncGen::GetOffset() { return CopyLocked(m_offset); }

void CFuncGen::SetOutputOn(bool on) { Change(changeOutput, [&](Settings& s) { s.outputOn = on; }); }
void CFuncGen::ToggleOutput() { Change(changeOutput, [](Settings& s) { s.outputOn = !s.outputOn; }); }
void CFuncGen::SetWaveform(int type) { Change(changeWaveform, [&](Settings& s) { s.waveform = std::clamp(type, 0, kMaxWaveform); }); }
void CFuncGen::SetFrequency(double hz) { Change(changeFrequency, [&](Settings& s) { s.frequency = hz; }); }

bool CFuncGen::SetFrequencyRange(int index)
{
    if (index < 0 || index >= kFrequencyRanges) return false;
    Lock();
    Settings& s = Shared();
    if (s.frequencyRange == index) {
        // A plain Unlock marks no change, so selecting the current range again keeps the frequency
        // and sends nothing.
        m_params.Unlock();
        return false;
    }
    s.frequencyRange = index;
    // The old frequency may lie outside the new range, so the range starts at its minimum.
    s.frequency = kRanges[index].min;
    UnlockChanged(changeFrequency);
    return true;
}

// Reads and writes under one lock so that no other setter gets in between. The last step is
// shortened to the limit: in range 3, 9995 goes to 10000 and returns true, and the next step up
// changes nothing and returns false.
bool CFuncGen::StepFrequency(int direction)
{
    Lock();
    Settings& s = Shared();
    const FrequencyRange& r = GetFrequencyRange(s.frequencyRange);
    const double f = direction > 0 ? std::min(s.frequency + r.step, r.max) : std::max(s.frequency - r.step, r.min);
    if (f == s.frequency) {
        m_params.Unlock();
        return false;
    }
    s.frequency = f;
    UnlockChanged(changeFrequency);
    return true;
}

bool CFuncGen::FrequencyUp() { return StepFrequency(1); }
bool CFuncGen::FrequencyDown() { return StepFrequency(-1); }

void CFuncGen::SetAmplitude(int percent) { Change(changeAmplitude, [&](Settings& s) { s.amplitude = std::clamp(percent, 0, 100); }); }

bool CFuncGen::AmplitudeUp()
{
    if (GetSettings().amplitude >= 100) return false;
    // Limited again because the check above held the lock only for its own read, and another
    // thread may have moved the amplitude since.
    Change(changeAmplitude, [](Settings& s) { s.amplitude = std::min(s.amplitude + 1, 100); });
    return true;
}

bool CFuncGen::AmplitudeDown()
{
    if (GetSettings().amplitude <= 0) return false;
    Change(changeAmplitude, [](Settings& s) { s.amplitude = std::max(s.amplitude - 1, 0); });
    return true;
}

void CFuncGen::SetAmplitudeRange(int index)
{
    Change(changeAmplitudeRange, [&](Settings& s) { s.amplitudeRange = std::clamp(index, 0, kAmplitudeRanges - 1); });
}

void CFuncGen::SetOffset(int percent)
{
    Lock();
    m_offset = std::clamp(percent, 0, 100);
    UnlockChanged(changeOffset);
}

bool CFuncGen::OffsetUp()
{
    if (GetOffset() >= 100) return false;
    SetOffset(GetOffset() + 1);
    return true;
}

bool CFuncGen::OffsetDown()
{
    if (GetOffset() <= 0) return false;
    SetOffset(GetOffset() - 1);
    return true;
}

bool CFuncGen::SetFormula(const CString& text, bool report)
{
    CString upper = text;
    upper.MakeUpper();
    CForComp comp;
    if (!comp.Compile(upper)) {
        if (report) comp.ShowError();
        return false;
    }
    Change(0, [&](Settings& s) {
        s.formula = upper;
        s.formulaChanged = true;
    });
    return true;
}

// The three values are copied under one lock, so they belong to the same frequency. Null pointers
// are skipped, and the record is all zero until SendFrequency has run.
void CFuncGen::GetDividers(WORD* first, WORD* second, BYTE* fine)
{
    const Dividers d = CopyLocked(m_dividers);
    if (first) *first = d.first;
    if (second) *second = d.second;
    if (fine) *fine = d.fine;
}

int CFuncGen::GetRangeDivisor() { return kDivisors[std::clamp(GetSettings().amplitudeRange, 0, kAmplitudeRanges - 1)]; }
// Range index 1 divides by 10, so one count is 10 / 10 / 127, about 0.00787 volts.
double CFuncGen::GetVoltsPerCount() { return 10.0 / GetRangeDivisor() / 127.0; }

double CFuncGen::FrequencyFromDivider(WORD a, WORD b, BYTE fine) const { return FrequencyFromDivider(Revision(), a, b, fine); }

// From revision 2, 800 and 100 give 80,000,000 / 80,000 = 1000 Hz. Below that, a nonzero fine
// lengthens the first factor by a / fine: 4096 with fine 9 becomes 4551.1, and with b = 6 the
// result is 32,000,000 / 4551.1 / 7, about 1004.5 Hz.
double CFuncGen::FrequencyFromDivider(int revision, WORD a, WORD b, BYTE fine)
{
    if (revision >= 2) return kNewClock / (static_cast<double>(a) * b);
    const double p = fine == 0 ? static_cast<double>(a) : static_cast<double>(a) / fine + a;
    return kOldClock / p / (static_cast<double>(b) + 1);
}

void CFuncGen::ComputeDivider(double& frequency, BYTE& fine, WORD& divider, WORD& prescaler) const
{
    ComputeDivider(Revision(), frequency, fine, divider, prescaler);
}

void CFuncGen::ComputeDivider(int revision, double& frequency, BYTE& fine, WORD& divider, WORD& prescaler)
{
    const double f = frequency;
    fine = 0;
    divider = prescaler = 0;
    // no divider produces these; the arithmetic below would divide by zero or overflow
    if (!std::isfinite(f) || f <= 0 || f > kNewClock) {
        frequency = 0;
        return;
    }
    if (revision >= 2) {
        const auto n = static_cast<unsigned>(kNewClock / f + 0.5);
        unsigned c = 800, d;
        // Looks for the smallest c that brings d into 16 bits. For 1 Hz, n is 80,000,000: c = 800
        // gives 100000, which is too large, and the search ends at c = 1300 with d = 61538.
        for (;;) {
            d = n / c;
            if (d < 2) {
                d = 2;
                break;
            }
            if (d <= 65535) break;
            c += 100;
        }
        // negative when d was raised to 2, as the unit expects
        const long first = static_cast<long>(c) + (static_cast<long>(n) - static_cast<long>(c * d)) / static_cast<long>(d);
        prescaler = static_cast<WORD>(first);
        divider = static_cast<WORD>(d);
        frequency = kNewClock / (static_cast<double>(d) * static_cast<double>(first));
        return;
    }
    const double tolerance = f * 0.01;
    double bestError = 3'000'000;
    WORD bestP = 0, bestD = 0;
    BYTE bestFine = 0;
    bool hit = false;
    // Tries prescalers from 8192 down to 32 and stops at the first result within 1 percent,
    // otherwise keeping the closest. For 1000 Hz, 8192 reaches only 976.6 with d = 2 and fine 3;
    // 4096 with d = 6 and fine 9 gives 1004.5 and ends the search.
    for (int shift = 13; shift >= 5 && !hit; --shift) {
        const WORD p = static_cast<WORD>(1u << shift);
        const double dd = kOldClock / p / f - 1;
        if (dd > 8192) continue;
        // The quotient stays above -1 here, so a frequency too high for this prescaler truncates
        // to divider 0.
        const auto d = static_cast<WORD>(static_cast<int>(dd));
        const double f0 = FrequencyFromDivider(1, p, d, 0);
        if (std::fabs(f0 - f) <= tolerance) {
            bestP = p, bestD = d, bestFine = 0, hit = true;
            break;
        }
        if (std::fabs(f0 - f) < bestError) bestError = std::fabs(f0 - f), bestP = p, bestD = d, bestFine = 0;
        // checked as a double: near an exact divider the quotient is huge
        const double fd = 1 / ((kOldClock / f / (static_cast<double>(d) + 1) - p) / p) + 0.5;
        if (fd >= 1 && fd < 256) {
            const auto fn = static_cast<BYTE>(fd);
            const double f1 = FrequencyFromDivider(1, p, d, fn);
            if (std::fabs(f1 - f) <= tolerance) {
                bestP = p, bestD = d, bestFine = fn, hit = true;
                break;
            }
            if (std::fabs(f1 - f) < bestError) bestError = std::fabs(f1 - f), bestP = p, bestD = d, bestFine = fn;
        }
    }
    prescaler = bestP;
    divider = bestD;
    fine = bestFine;
    // bestP is still 0 when no candidate qualified, for instance below about 0.477 Hz, where even
    // 8192 needs a divider over the limit.
    frequency = bestP ? FrequencyFromDivider(1, bestP, bestD, bestFine) : 0;
}

void CFuncGen::Send(std::initializer_list<BYTE> bytes)
{
    StreamHandle s = GetStream();
    s->BeginBlock();
    s->Write(bytes.begin(), static_cast<UINT>(bytes.size()));
    s->EndBlock();
    s->ReadAckByte();
}

void CFuncGen::SendTable(BYTE opcode, int count, const BYTE* body, UINT bodyBytes)
{
    StreamHandle s = GetStream();
    const auto n = static_cast<WORD>(count);
    const BYTE header[3] = {opcode, static_cast<BYTE>(n >> 8), static_cast<BYTE>(n)};
    s->BeginBlock();
    s->Write(header, sizeof header);
    s->EndBlock();
    s->ReadAckByte();
    s->Write(body, bodyBytes);
    s->ReadAckByte();
}

void CFuncGen::SendFrequency(double hz)
{
    double f = hz;
    Dividers d;
    ComputeDivider(f, d.fine, d.second, d.first);
    if (Revision() >= 2) {
        // The frequency word counts tenths of a hertz, so 1000 Hz is sent as 10000. Clamping keeps
        // the conversion to DWORD defined.
        const double tenths = std::isfinite(hz) ? std::clamp(hz * 10, 0.0, 4294967295.0) : 0.0;
        const auto w = static_cast<DWORD>(tenths);
        Send({opFrequency, static_cast<BYTE>(w >> 24), static_cast<BYTE>(w >> 16), static_cast<BYTE>(w >> 8), static_cast<BYTE>(w)});
    } else {
        Send({opDividers, static_cast<BYTE>(d.first >> 8), static_cast<BYTE>(d.first), static_cast<BYTE>(d.second >> 8),
              static_cast<BYTE>(d.second), d.fine});
    }
    // Recorded after the unit has acknowledged, and without a change bit, since this is a result
    // and not a setting to send.
    Lock();
    m_dividers = d;
    m_params.Unlock();
}

void CFuncGen::SendWaveTable(int count, const double* values)
{
    count = std::clamp(count, 0, 0xFFFF);
    const bool old = Revision() < 2;
    std::vector<BYTE> body(static_cast<size_t>(count) * (old ? 1 : 2));
    for (int i = 0; i < count; ++i) {
        const double v = values[i];
        // Thrown while the table is still being built, so the unit has received nothing of it.
        if (!std::isfinite(v)) throw CFPException();
        if (old) {
            body[static_cast<size_t>(i)] = v > 1 ? 255 : v < -1 ? 0 : static_cast<BYTE>((v + 1) * 0.5 * 255);
        } else {
            // Values beyond the limits saturate. 0.5 becomes 256, sent as 01 00, and -0.5 becomes
            // -255, sent as FF 01.
            const int sample = v > 1 ? 511 : v < -1 ? -511 : static_cast<int>(v * 511 + 0.5);
            body[static_cast<size_t>(2 * i)] = static_cast<BYTE>(static_cast<WORD>(sample) >> 8);
            body[static_cast<size_t>(2 * i + 1)] = static_cast<BYTE>(sample);
        }
    }
    SendTable(old ? opTable8 : opTable16, count, body.data(), static_cast<UINT>(body.size()));
}

// The buffer must hold two bytes for each sample of the clamped count.
void CFuncGen::SendSamples(int count, const BYTE* samples)
{
    count = std::clamp(count, 0, 0xFFFF);
    SendTable(opSamples, count, samples, static_cast<UINT>(count) * 2);
}

void CFuncGen::SendSampleDivider(WORD value)
{
    if (Revision() < 2) return;
    Send({opSampleDivider, static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)});
}

void CFuncGen::SendWaveform(int type)
{
    const Settings s = GetSettings();
    SendWaveformOf(type, s.formula, s.formulaChanged, true);
}

void CFuncGen::SendWaveformOf(int type, const CString& formula, bool formulaChanged, bool store)
{
    // An unchanged formula needs only the select command, because its table was sent before.
    if (type != kFormulaWaveform || !formulaChanged) {
        Send({opWaveform, static_cast<BYTE>(type)});
        if (store) Change(0, [&](Settings& s) { s.waveform = type; });
        return;
    }
    // 64 KiB of points: on the heap, not the worker's stack
    std::vector<double> y(kTablePoints);
    CForComp comp;
    // A failed evaluation returns with formulaChanged still set, so the formula remains due for
    // sending.
    if (!comp.EvaluateRange(formula, kTablePoints, 0, 2 * std::numbers::pi, y.data())) return;
    try {
        SendWaveTable(kTablePoints, y.data());
    } catch (const CFPException& e) {
        e.ReportError();
    }
    Change(0, [&](Settings& s) {
        // a formula set while this one went out is still to be sent
        if (s.formula == formula) s.formulaChanged = false;
        s.waveform = kFormulaWaveform;
    });
}

void CFuncGen::ApplyChanges()
{
    // The bits are taken before the snapshot. A setter running in between is then at worst sent
    // twice; in the other order its bit would be taken with the old value and the change lost.
    DWORD bits = TakeChanges();
    if (!bits) return;
    auto record = SaveSettings();
    // The unchecked cast relies on SaveSettings returning a FuncGenRecord, which an override must
    // also do.
    auto& snap = static_cast<FuncGenRecord&>(*record);
    const Settings& s = snap.settings;
    if (bits & changeFrequency) SendFrequency(s.frequency);
    if (bits & changeAmplitudeRange) {
        // the range switches at zero amplitude, then the amplitude comes back
        Send({opAmplitude, 0});
        Send({opAmplitudeRange, static_cast<BYTE>(std::clamp(s.amplitudeRange, 0, kAmplitudeRanges - 1))});
        bits |= changeAmplitude;
    }
    if (bits & changeOffset) Send({opOffset, static_cast<BYTE>(static_cast<short>(snap.offset * 255 / 100))});
    if (bits & changeAmplitude) Send({opAmplitude, Percent255(s.amplitude)});
    if (bits & changeWaveform) SendWaveformOf(s.waveform, s.formula, s.formulaChanged, false);
    // Sent last, so an output being switched on starts with the other pending settings already in
    // place.
    if (bits & changeOutput) Send({s.outputOn ? opOn : opOff});
}

void CFuncGen::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const Settings s = GetSettings();
        // The fields must keep this order and width, as loading reads them back one for one.
        // Offset and output state are not stored.
        ar << DWORD(1) << LONG(s.waveform) << LONG(s.frequencyRange) << s.frequency << LONG(s.reserved) << LONG(s.amplitude)
           << LONG(s.amplitudeRange) << s.formula;
        return;
    }
    DWORD version;
    LONG waveform, range, reserved, amplitude, amplitudeRange;
    double frequency;
    CString formula;
    ar >> version >> waveform >> range >> frequency >> reserved >> amplitude >> amplitudeRange >> formula;
    // a workspace file is outside input: indices and what reaches the wire stay what the
    // setters allow
    const int r = std::clamp<LONG>(range, 0, kFrequencyRanges - 1);
    const double f = std::isfinite(frequency) ? std::clamp(frequency, kRanges[r].min, kRanges[r].max) : kRanges[r].min;
    Change(changeAll, [&](Settings& s) {
        s.waveform = std::clamp<LONG>(waveform, 0, kMaxWaveform);
        s.frequencyRange = r;
        s.frequency = f;
        s.reserved = reserved;
        s.amplitude = std::clamp<LONG>(amplitude, 0, 100);
        s.amplitudeRange = std::clamp<LONG>(amplitudeRange, 0, kAmplitudeRanges - 1);
        s.formula = formula;
        s.formulaChanged = true;
        // Loading a workspace leaves the output off, whatever it was before.
        s.outputOn = false;
    });
}

std::unique_ptr<CDeviceSettings> CFuncGen::SaveSettings()
{
    auto r = std::make_unique<FuncGenRecord>();
    // One lock covers both copies, so settings and offset come from the same moment.
    CSingleLock lock(&m_params.GetLock(), true);
    r->settings = Shared();
    r->offset = m_offset;
    return r;
}

void CFuncGen::RestoreSettings(std::unique_ptr<CDeviceSettings> settings)
{
    // A null pointer or another device's record gives null here and leaves the settings as they
    // are.
    auto* r = dynamic_cast<FuncGenRecord*>(settings.get());
    if (!r) return;
    Lock();
    Shared() = r->settings;
    m_offset = r->offset;
    UnlockChanged(changeAll);
}

/*
 * Runs the two-channel oscilloscope: setters store settings and raise change bits, and applying
 * the changes turns them into commands for timebase, gain, trigger and level. A finished sweep is
 * fetched into the inactive half of each capture buffer, which is then flipped into view, while
 * roll mode appends to the current half. Settings and buffers are function statics shared by all
 * scope objects, so they survive the object. The unit's revision selects the opcodes, the timebase
 * table and the sample width of one or two bytes. A sample request must be followed by reading
 * exactly the bytes it asked for.
 */
#include "hardware/scope.h"

#include "charts/scopebuffer.h"
#include "framework/values.h"
#include "hardware/verface.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/ui/controls.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr BYTE opTrigger = 208;
constexpr BYTE opTriggerLevel = 209;
constexpr BYTE opArm = 210;
constexpr BYTE opHalt = 211;
constexpr BYTE opSampleBlock1 = 212;
constexpr BYTE opStatus = 213;
constexpr BYTE opTimebase1 = 216;
constexpr BYTE opGain = 217;
constexpr BYTE opRoll1 = 218;
constexpr BYTE opTimebase2 = 219;
constexpr BYTE opSampleBlock2 = 220;
constexpr BYTE opRoll2 = 221;

struct RangeEntry {
    double voltsPerDiv;
    double rangeValue;
};
// The ratio of full-scale value to volts per division varies: row 0 gives 5 and row 1 gives 4.
// That is why GetGainWord sets a drawing scale for each range.
constexpr RangeEntry kRangeTable[CMeasureBase::kRanges] = {
    {0.02, 0.1}, {0.05, 0.2}, {0.1, 0.5}, {0.2, 1},   {0.5, 2},     {1, 5},       {2, 10},     {5, 20},
    {10, 50},    {20, 100},   {50, 200},  {100, 500}, {200, 1000},  {500, 2000},  {1000, 5000},
};

// Entries 14..21 are slow mode: their divider counts 0.1 ms.
constexpr ScopeTimebase kTimebases1[CScope::kTimebases + 1] = {
    {1e-6, 0, 320, 0},     {2e-6, 0, 640, 0},     {5e-6, 1, 800, 0},      {10e-6, 3, 800, 0},
    {20e-6, 7, 800, 0},    {50e-6, 19, 800, 0},   {100e-6, 39, 800, 0},   {200e-6, 79, 800, 0},
    {500e-6, 199, 800, 0}, {1e-3, 399, 800, 0},   {2e-3, 799, 800, 0},    {5e-3, 1999, 800, 0},
    {10e-3, 3999, 800, 0}, {20e-3, 7999, 800, 0}, {50e-3, 10, 500, 1},    {100e-3, 20, 500, 1},
    {200e-3, 40, 500, 1},  {500e-3, 100, 500, 1}, {1, 200, 500, 1},       {2, 400, 500, 1},
    {5, 1000, 500, 1},     {10, 2000, 500, 1},    {0, 0, 0, 0},
};
// A sweep covers ten divisions. The odd counts include both end points: at 2 µs per division, 800
// intervals of 25 ns make 20 µs. The closing zero row lies beyond the index GetTimebase clamps to.
constexpr ScopeTimebase kTimebases2[CScope::kTimebases + 1] = {
    {1e-6, 2, 401, 0},       {2e-6, 2, 801, 0},       {5e-6, 5, 801, 0},     {10e-6, 10, 801, 0},
    {20e-6, 20, 801, 0},     {50e-6, 50, 801, 0},     {100e-6, 100, 801, 0}, {200e-6, 200, 801, 0},
    {500e-6, 500, 801, 0},   {1e-3, 1000, 801, 0},    {2e-3, 2000, 801, 0},  {5e-3, 5000, 801, 0},
    {10e-3, 10000, 801, 0},  {20e-3, 20000, 801, 0},  {50e-3, 10, 501, 1},   {100e-3, 20, 501, 1},
    {200e-3, 40, 501, 1},    {500e-3, 100, 501, 1},   {1, 200, 501, 1},      {2, 400, 501, 1},
    {5, 1000, 501, 1},       {10, 2000, 501, 1},      {0, 0, 0, 0},
};

// The settings every scope and meter object shares, for the whole run. Atomics, since the
// setters of the user interface and the worker's commands read them on different threads.
struct SharedChannels {
    std::atomic<int> range[CMeasureBase::kChannels] = {8, 8, 8, 8};
    std::atomic<int> coupling[CMeasureBase::kChannels] = {0, 0, 0, 0};
};
// A function static is built on first use, once even when two threads arrive together.
SharedChannels& ChannelSet()
{
    static SharedChannels c;
    return c;
}

// The selected timebase is what the user asked for, the applied one what was last sent to the
// unit. Reading a sweep goes by the applied one, so the sample count fits the sweep that was run.
struct SharedScope {
    std::atomic<int> selected{9};
    std::atomic<int> applied{9};
    std::atomic<int> slope{0};
    std::atomic<int> preTrigger{100};
    std::atomic<int> level{0};
    std::atomic<int> recordingSize{CScope::kDefaultRecordingSize};
    std::atomic<int> sweepMode{0};
};
SharedScope& Shared()
{
    static SharedScope s;
    return s;
}

// The captures live apart from the scope object, so a new one finds the same two buffers.
struct ScopeBuffers {
    ScopeBuffers()
    {
        a.SetSize(CScope::kDefaultRecordingSize);
        b.SetSize(CScope::kDefaultRecordingSize);
    }
    CScopeBuffer a, b;
};
ScopeBuffers& Buffers()
{
    static ScopeBuffers b;
    return b;
}

// The unit takes 16-bit values high byte first.
void Put16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}

// Converting a double outside the int range is undefined in C++, so the result is held between 0
// and INT_MAX. A rate of 0, which makes the quotient infinite, therefore ends at INT_MAX.
int ToInt(double v)
{
    if (!(v > 0)) return 0;  // NaN as well
    return v >= INT_MAX ? INT_MAX : static_cast<int>(v);
}

// A copy of the settings that SaveSettings hands out and RestoreSettings takes back. The captures
// and the recording size are not part of it.
struct ScopeSettings : CDeviceSettings {
    int timebase, couplingA, rangeA, couplingB, rangeB, slope, source, preTrigger, level;
    bool singleShot, hold;
};

// Rejects a stored index instead of clamping it, so a damaged file stops loading.
void CheckIndex(LONG v, LONG last)
{
    if (v < 0 || v > last) AfxThrowArchiveException(CArchiveException::badIndex);
}

}  // namespace

// ---- CMeasureBase ----------------------------------------------------------------------------

CMeasureBase::CMeasureBase(CVerface* iface, BYTE revision) : CVerDevice(iface), m_revision(revision) {}

// Channel A fills the low byte and B the high byte, each with seven bits of range and a top bit
// for AC. Range 8 with AC on A and range 3 with DC on B give 0x0388. Ground has no bit of its own:
// the read methods put zeros in place of such a channel.
WORD CMeasureBase::GetGainWord(int rangeA, int couplingA, int rangeB, int couplingB)
{
    WORD w = static_cast<WORD>(rangeA & 0x7F);
    if (couplingA == couplingAC) w |= 0x80;
    w |= static_cast<WORD>((rangeB & 0x7F) << 8);
    if (couplingB == couplingAC) w |= 0x8000;
    return w;
}

double CMeasureBase::RangeValue(int index) { return kRangeTable[std::clamp(index, 0, kRanges - 1)].rangeValue; }

double CMeasureBase::VoltsPerDiv(int index) { return kRangeTable[std::clamp(index, 0, kRanges - 1)].voltsPerDiv; }

int CMeasureBase::GetRangeIndex(int channel) const
{
    return channel >= 0 && channel < kChannels ? ChannelSet().range[channel].load() : 0;
}

int CMeasureBase::GetCoupling(int channel) const
{
    return channel >= 0 && channel < kChannels ? ChannelSet().coupling[channel].load() : 0;
}

void CMeasureBase::SetRangeIndex(int channel, int index)
{
    if (channel < 0 || channel >= kChannels) return;
    Lock();
    // The limit here is kMeasureRanges, while the table lookups clamp to kRanges.
    ChannelSet().range[channel] = std::clamp(index, 0, kMeasureRanges - 1);
    UnlockChanged(changeGain);
}

void CMeasureBase::SetCoupling(int channel, int coupling)
{
    if (channel < 0 || channel >= kChannels) return;
    Lock();
    ChannelSet().coupling[channel] = std::clamp(coupling, 0, 2);
    UnlockChanged(changeGain);
}

bool CMeasureBase::RangeUp(int channel)
{
    const int i = GetRangeIndex(channel);
    // GetRangeIndex answers 0 for an unknown channel, so the channel has to be tested here as
    // well. At the last range nothing is stored and no command is caused.
    if (channel < 0 || channel >= kChannels || i >= kMeasureRanges - 1) return false;
    SetRangeIndex(channel, i + 1);
    return true;
}

bool CMeasureBase::RangeDown(int channel)
{
    const int i = GetRangeIndex(channel);
    if (channel < 0 || channel >= kChannels || i <= 0) return false;
    SetRangeIndex(channel, i - 1);
    return true;
}

// On a 2 V range, raw 511 from a newer unit is 2 V. Older units send signed bytes, so each sign
// has its own divisor and both 127 and -128 reach the full range.
double CMeasureBase::ScaleSample(int channel, double raw) const
{
    const double range = GetRangeValue(channel);
    if (m_revision >= 2) return range * raw / 511.0;
    return range * raw / (raw >= 0 ? 127.0 : 128.0);
}

CMeasureBase::Channels CMeasureBase::CurrentChannels()
{
    auto& c = ChannelSet();
    return {c.range[0].load(), c.coupling[0].load(), c.range[1].load(), c.coupling[1].load()};
}

void CMeasureBase::StoreChannels(const Channels& v)
{
    auto& c = ChannelSet();
    Lock();
    c.range[0] = std::clamp(v.rangeA, 0, kMeasureRanges - 1);
    c.coupling[0] = std::clamp(v.couplingA, 0, 2);
    c.range[1] = std::clamp(v.rangeB, 0, kMeasureRanges - 1);
    c.coupling[1] = std::clamp(v.couplingB, 0, 2);
    // Unlocks without raising a bit. The callers see to the sending: SetRanges sends the gain
    // itself, and loading or restoring marks everything changed.
    m_params.Unlock();
}

void CMeasureBase::CheckStoredChannel(LONG range, LONG coupling)
{
    CheckIndex(range, kMeasureRanges - 1);
    CheckIndex(coupling, couplingGND);
}

// ---- CScope ----------------------------------------------------------------------------------

CScope::CScope(CVerface* iface)
    : CMeasureBase(iface, iface->GetRevision()), m_table(iface->GetRevision() < 2 ? kTimebases1 : kTimebases2)
{
    // The buffers are shared and may be in use by a reader, hence the lock around each resize.
    const int size = Shared().recordingSize.load();
    for (int ch = 0; ch < 2; ++ch) {
        std::lock_guard<std::mutex> l(Buffer(ch).GetLock());
        Buffer(ch).SetSize(size);
    }
    // A new object knows nothing of the unit's state, so the first ApplyChanges sends every
    // setting.
    MarkChanged(changeAll);
}

CScopeBuffer& CScope::Buffer(int channel) { return channel == 0 ? Buffers().a : Buffers().b; }

const ScopeTimebase& CScope::GetTimebase(int index) const { return m_table[std::clamp(index, 0, kTimebases - 1)]; }

// Changes the selection only. The applied index follows when ApplyTimebase runs.
void CScope::SetTimebase(int index)
{
    Lock();
    Shared().selected = std::clamp(index, 0, kTimebases - 1);
    UnlockChanged(changeTimebase);
}

void CScope::SetPreTrigger(int percent)
{
    Lock();
    Shared().preTrigger = std::clamp(percent, 0, 100);
    UnlockChanged(changeTrigger);
}

void CScope::SetTriggerSlope(int slope)
{
    Lock();
    Shared().slope = slope;
    UnlockChanged(changeTrigger);
}

void CScope::SetTriggerSource(int source)
{
    Lock();
    m_triggerSource = source;
    UnlockChanged(changeTrigger);
}

void CScope::SetTriggerLevel(int percent)
{
    Lock();
    Shared().level = std::clamp(percent, -100, 100);
    UnlockChanged(changeLevel);
}

// Returns false at the limit, so a held key or button causes no further sends.
bool CScope::TriggerLevelUp()
{
    const int l = Shared().level.load();
    if (l >= 100) return false;
    SetTriggerLevel(l + 1);
    return true;
}

bool CScope::TriggerLevelDown()
{
    const int l = Shared().level.load();
    if (l <= -100) return false;
    SetTriggerLevel(l - 1);
    return true;
}

int CScope::GetSelectedTimebase() const { return Shared().selected.load(); }
int CScope::GetAppliedTimebase() const { return Shared().applied.load(); }
int CScope::GetTriggerSlope() const { return Shared().slope.load(); }
int CScope::GetPreTrigger() const { return Shared().preTrigger.load(); }
int CScope::GetTriggerLevel() const { return Shared().level.load(); }
int CScope::GetRecordingSize() const { return Shared().recordingSize.load(); }
BYTE CScope::GetSweepMode() const { return static_cast<BYTE>(Shared().sweepMode.load()); }

// Source 0 gives 0 whatever the slope. Any other source sets bit 1, source 1 adds bit 2 and slope
// 1 adds bit 3: source 1 with slope 1 is 2 + 4 + 8 = 14, source 2 with slope 0 is 2.
BYTE CScope::TriggerMode(int source, int slope)
{
    if (source == 0) return 0;
    BYTE mode = 2;
    if (source == 1) mode |= 4;
    if (slope == 1) mode |= 8;
    return mode;
}

// Scales to a symmetric byte: 100 gives 127, 50 gives 63 and -100 gives -127, so -128 does not
// occur.
signed char CScope::LevelByte(int percent)
{
    return static_cast<signed char>(std::clamp(percent, -100, 100) * 127 / 100);
}

// Besides building the word it sets each buffer's drawing scale, the full-scale value as a
// multiple of four divisions. Range 0 gives 0.1 / 0.08 = 1.25 and range 1 gives 0.2 / 0.2 = 1. A
// gain sent without passing through here would leave the old scale in place.
WORD CScope::GetGainWord(int rangeA, int couplingA, int rangeB, int couplingB)
{
    Buffer(0).SetScale(RangeValue(rangeA) / (4 * VoltsPerDiv(rangeA)));
    Buffer(1).SetScale(RangeValue(rangeB) / (4 * VoltsPerDiv(rangeB)));
    return CMeasureBase::GetGainWord(rangeA, couplingA, rangeB, couplingB);
}

// Stores and sends at once, without waiting for a change bit to be picked up.
void CScope::SetRanges(int rangeA, int couplingA, int rangeB, int couplingB)
{
    StoreChannels({rangeA, couplingA, rangeB, couplingB});
    SendGain();
}

void CScope::SendGain()
{
    const Channels c = CurrentChannels();
    const WORD gain = GetGainWord(c.rangeA, c.couplingA, c.rangeB, c.couplingB);
    BYTE cmd[3] = {opGain};
    Put16(cmd + 1, gain);
    StreamHandle s = GetStream();
    s->Write(cmd, sizeof cmd);
    s->ReadAckByte();
}

void CScope::SendTimebase(const ScopeTimebase& tb)
{
    BYTE cmd[6] = {m_revision < 2 ? opTimebase1 : opTimebase2, tb.mode};
    Put16(cmd + 2, tb.divider);
    Put16(cmd + 4, tb.samples);
    StreamHandle s = GetStream();
    s->BeginBlock();
    s->Write(cmd, sizeof cmd);
    s->EndBlock();
    // ReadSamples looks at this mode to know how an older unit arranges its reply.
    Shared().sweepMode = tb.mode;
    s->ReadAckByte();
}

void CScope::ApplyTimebase()
{
    const int index = Shared().selected.load();
    // Recorded before sending, because later trigger updates and sweep reads take their sample
    // count from the applied entry.
    Shared().applied = index;
    const ScopeTimebase& tb = GetTimebase(index);
    SendTimebase(tb);
    // The pre-trigger is a percentage of the sweep but is sent as a sample count. At 100 percent,
    // going from 800 to 500 samples changes the count too, so a new timebase needs a new trigger
    // command.
    SendTrigger(tb.samples);
    for (int ch = 0; ch < 2; ++ch) {
        CScopeBuffer& b = Buffer(ch);
        std::lock_guard<std::mutex> l(b.GetLock());
        b.SetSize(tb.samples);
        b.MarkComplete();
    }
}

// Works from the caller's values alone and leaves the shared trigger settings untouched.
void CScope::SendTriggerWith(int source, int slope, signed char level, WORD count)
{
    StreamHandle s = GetStream();
    BYTE cmd[4] = {opTrigger};
    Put16(cmd + 1, count);
    cmd[3] = TriggerMode(source, slope);
    s->BeginBlock();
    s->Write(cmd, sizeof cmd);
    s->EndBlock();
    s->ReadAckByte();
    const BYTE lv[2] = {opTriggerLevel, static_cast<BYTE>(level)};
    s->BeginBlock();
    s->Write(lv, sizeof lv);
    s->EndBlock();
}

// The count is rounded down: 25 percent of 801 samples is 20025 / 100 = 200.
void CScope::SendTrigger(int sampleCount)
{
    const WORD count = static_cast<WORD>(sampleCount * Shared().preTrigger.load() / 100);
    BYTE cmd[4] = {opTrigger};
    Put16(cmd + 1, count);
    cmd[3] = TriggerMode(m_triggerSource.load(), Shared().slope.load());
    StreamHandle s = GetStream();
    s->BeginBlock();
    s->Write(cmd, sizeof cmd);
    s->EndBlock();
    s->ReadAckByte();
}

// No acknowledgement is read after the level command, unlike the trigger command.
void CScope::SendTriggerLevel()
{
    const BYTE cmd[2] = {opTriggerLevel, static_cast<BYTE>(LevelByte(Shared().level.load()))};
    StreamHandle s = GetStream();
    s->BeginBlock();
    s->Write(cmd, sizeof cmd);
    s->EndBlock();
}

void CScope::Arm()
{
    StreamHandle s = GetStream();
    s->Write(&opArm, 1);
    s->ReadAckByte();
}

void CScope::Halt() { GetStream()->Write(&opHalt, 1); }

BYTE CScope::ReadStatus()
{
    StreamHandle s = GetStream();
    s->Write(&opStatus, 1);
    BYTE status = 0;
    s->Read(&status, 1);
    return status;
}

// Sends the request only. The caller must then read n samples for each channel in the mask, A
// before B, before the next command, or the leftover bytes would be taken for another reply.
void CScope::SendSampleBlock(int n, BYTE mask)
{
    BYTE cmd[8];
    UINT len;
    if (m_revision < 2) {
        cmd[0] = opSampleBlock1;
        // The older request counts back from 8192, so 800 samples send 7392 here and 800 in the
        // next word.
        Put16(cmd + 1, static_cast<WORD>(8192 - n));
        Put16(cmd + 3, static_cast<WORD>(n));
        Put16(cmd + 5, 1);
        cmd[7] = mask;
        len = 8;
    } else {
        cmd[0] = opSampleBlock2;
        Put16(cmd + 1, static_cast<WORD>(n));
        cmd[3] = mask;
        len = 4;
    }
    StreamHandle s = GetStream();
    s->BeginBlock();
    s->Write(cmd, len);
    s->EndBlock();
}

// Reads one channel's samples after SendSampleBlock and extends their sign. Older units send one
// signed byte each, newer ones two bytes, high byte first: 0xFF 0x38 becomes -200.
void CScope::ReadRaw(int n, int* raw)
{
    // one read per channel: over the device server every read is a request on the network
    StreamHandle s = GetStream();
    if (m_revision < 2) {
        std::vector<BYTE> b(static_cast<size_t>(n));
        s->Read(b.data(), static_cast<UINT>(n));
        for (int i = 0; i < n; ++i) raw[i] = static_cast<signed char>(b[i]);
    } else {
        std::vector<BYTE> b(static_cast<size_t>(n) * 2);
        s->Read(b.data(), static_cast<UINT>(b.size()));
        for (int i = 0; i < n; ++i) raw[i] = static_cast<SHORT>(static_cast<WORD>((b[2 * i] << 8) | b[2 * i + 1]));
    }
}

// Each sample is a pair of bytes, A then B. All 2n bytes have to be taken even when the caller
// wants one channel, since the rest would stay in the stream.
void CScope::ReadRawInterleaved(int n, int* a, int* b)
{
    std::vector<BYTE> bytes(static_cast<size_t>(n) * 2);
    GetStream()->Read(bytes.data(), static_cast<UINT>(bytes.size()));
    for (int i = 0; i < n; ++i) {
        a[i] = static_cast<signed char>(bytes[2 * i]);
        b[i] = static_cast<signed char>(bytes[2 * i + 1]);
    }
}

// Fetches the finished sweep of both channels. The transfer fills arrays that are not on view, and
// the locks are held only for the short steps around it.
void CScope::ReadSweep()
{
    const ScopeTimebase& tb = GetTimebase(Shared().applied.load());
    const int n = std::min<int>(tb.samples, CScopeBuffer::kCapacity);
    // A grounded channel is left out of the request, so the loop below must not read for it
    // either.
    BYTE mask = 0;
    if (GetCoupling(0) != couplingGND) mask |= 1;
    if (GetCoupling(1) != couplingGND) mask |= 2;
    SendSampleBlock(n, mask);
    for (int ch = 0; ch < 2; ++ch) {
        std::lock_guard<std::mutex> l(Buffer(ch).GetLock());
        Buffer(ch).MarkComplete();
    }
    std::vector<int> raw(static_cast<size_t>(n));
    for (int ch = 0; ch < 2; ++ch) {
        CScopeBuffer& buf = Buffer(ch);
        // Filled without the buffer lock: readers draw the current array, and this one becomes
        // current only at the flip.
        SHORT* dst = buf.GetInactive();
        if (mask & (1 << ch)) {
            ReadRaw(n, raw.data());
            // Brings both sample widths to nearly the same 16-bit full scale: 127 << 8 is 32512
            // and 511 << 6 is 32704. The drawing scale therefore does not depend on the revision.
            const int shift = m_revision < 2 ? 8 : 6;
            for (int i = 0; i < n; ++i) dst[i] = static_cast<SHORT>(static_cast<WORD>(raw[i] << shift));
        } else {
            std::fill_n(dst, std::clamp(buf.GetCount(), 0, CScopeBuffer::kCapacity), SHORT(0));
        }
    }
    // a reader's snapshot sees either the old capture or the whole new one
    for (int ch = 0; ch < 2; ++ch) {
        std::lock_guard<std::mutex> l(Buffer(ch).GetLock());
        Buffer(ch).SetCapture(0, n);
        Buffer(ch).FlipCurrent();
    }
}

bool CScope::ReadRollSamples() { return ReadRollSamplesTo(Buffer(0), Buffer(1)); }

// Takes the samples gathered since the last call and appends them to both buffers. Returns false
// when the unit reports none, in which case nothing follows the count.
bool CScope::ReadRollSamplesTo(CScopeBuffer& a, CScopeBuffer& b)
{
    StreamHandle s = GetStream();
    const BYTE op = m_revision < 2 ? opRoll1 : opRoll2;
    s->Write(&op, 1);
    const int count = s->ReadBE16();
    if (count == 0) return false;
    const int width = m_revision < 2 ? 1 : 2;
    // The count is per channel, and A and B alternate: 100 samples are 200 bytes on an older unit
    // and 400 on a newer one.
    std::vector<BYTE> bytes(static_cast<size_t>(count) * 2 * width);
    // Read before the buffer locks are taken, so a slow link does not hold up drawing.
    s->Read(bytes.data(), static_cast<UINT>(bytes.size()));
    const bool gndA = GetCoupling(0) == couplingGND;
    const bool gndB = GetCoupling(1) == couplingGND;
    auto sample = [&](size_t i) -> SHORT {
        if (width == 1) return static_cast<SHORT>(static_cast<WORD>(bytes[i] << 8));
        const SHORT v = static_cast<SHORT>(static_cast<WORD>((bytes[2 * i] << 8) | bytes[2 * i + 1]));
        return static_cast<SHORT>(static_cast<WORD>(v << 6));
    };
    // the views draw the current array these appends go into
    std::scoped_lock lock(a.GetLock(), b.GetLock());
    for (int i = 0; i < count; ++i) {
        // A grounded channel's data has already been read with the rest; only its value is
        // replaced by zero, which keeps both buffers growing in step.
        a.AppendSample(gndA ? SHORT(0) : sample(static_cast<size_t>(2 * i)));
        b.AppendSample(gndB ? SHORT(0) : sample(static_cast<size_t>(2 * i + 1)));
    }
    return true;
}

// Reads one channel and maps raw values from negative to positive full scale onto low..high. With
// 0 and 10 as limits, raw 0 gives 5 and raw full scale gives 10. Swapping low and high inverts the
// result.
void CScope::ReadSamples(int channel, double* dest, int n, double low, double high, bool* overflow)
{
    if (overflow) *overflow = false;
    if (n <= 0) return;
    channel = channel ? 1 : 0;
    SendSampleBlock(n, static_cast<BYTE>(1 << channel));
    std::vector<int> raw(static_cast<size_t>(n));
    if (m_revision < 2 && Shared().sweepMode.load() == 1) {
        // after a slow sweep the older unit sends both channels interleaved, whatever was asked
        std::vector<int> other(static_cast<size_t>(n));
        if (channel == 0)
            ReadRawInterleaved(n, raw.data(), other.data());
        else
            ReadRawInterleaved(n, other.data(), raw.data());
    } else {
        ReadRaw(n, raw.data());
    }
    const double fs = RawFullScale();
    for (int i = 0; i < n; ++i) {
        dest[i] = (raw[static_cast<size_t>(i)] / fs + 1) * (high - low) / 2 + low;
        if (overflow && IsFullScale(raw[static_cast<size_t>(i)])) *overflow = true;
    }
}

// Converts a block of wire bytes to volts without touching the stream, and returns whether a
// sample reached an end of the converter's range. On a newer unit with a range of 10, the bytes
// 0x01 0xFF are 511, which gives 10 and an overflow.
bool CScope::ConvertBlock(const BYTE* wire, int n, int revision, double rangeValue, double* out)
{
    // the extremes decide the overflow after the loop, which keeps the loop free of branches
    int lo = 0, hi = 0;
    if (revision < 2) {
        const double k = rangeValue / 127.0;
        for (int i = 0; i < n; ++i) {
            const int r = static_cast<signed char>(wire[i]);
            out[i] = r * k;
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        // An end code counts as overflow because the input may have gone further than the
        // converter can show.
        return hi >= 127 || lo <= -128;
    }
    const double k = rangeValue / 511.0;
    for (int i = 0; i < n; ++i) {
        const int r = static_cast<SHORT>(static_cast<WORD>((wire[2 * i] << 8) | wire[2 * i + 1]));
        out[i] = r * k;
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return hi >= 511 || lo <= -512;
}

// Reads one or both channels as volts. A null destination drops the channel from the mask and from
// the reading loop alike, which keeps request and reply in agreement. The overflow flags are
// cleared first, so a channel that is not read reports none.
void CScope::ReadSampleBlock(int n, double* destA, double rangeA, double* destB, double rangeB)
{
    m_overflow[0] = false;
    m_overflow[1] = false;
    if (n <= 0) return;
    BYTE mask = 0;
    if (destA) mask |= 1;
    if (destB) mask |= 2;
    SendSampleBlock(n, mask);
    const UINT bytes = static_cast<UINT>(n) * (m_revision < 2 ? 1 : 2);
    // A member buffer, so repeated reads of the same size need no new allocation.
    m_wire.resize(bytes);
    StreamHandle s = GetStream();
    double* dest[2] = {destA, destB};
    const double range[2] = {rangeA, rangeB};
    for (int ch = 0; ch < 2; ++ch) {
        if (!dest[ch]) continue;
        // one read per channel: over the device server every read is a request on the network
        s->Read(m_wire.data(), bytes);
        m_overflow[static_cast<size_t>(ch)] = ConvertBlock(m_wire.data(), n, m_revision, range[ch], dest[ch]);
    }
}

// Grounded channels are filled with zeros here and passed on as null, so no transfer time is spent
// on them.
void CScope::ReadSamplesToArrays(int n, double* a, double* b)
{
    const bool gndA = GetCoupling(0) == couplingGND;
    const bool gndB = GetCoupling(1) == couplingGND;
    if (gndA && a) std::fill_n(a, std::max(n, 0), 0.0);
    if (gndB && b) std::fill_n(b, std::max(n, 0), 0.0);
    ReadSampleBlock(n, gndA ? nullptr : a, GetRangeValue(0), gndB ? nullptr : b, GetRangeValue(1));
}

// Gives the clock divider that spreads n samples over one period of the rate. At 1000 Hz and 800
// samples a newer unit gets 80e6 / 1000 / 800 = 100. An older one divides by the 799 intervals and
// gets 40.05, rounded to 40.
int CScope::ComputeDivider(double rate, int n) const
{
    double q;
    if (m_revision < 2)
        q = 32e6 / rate / std::max(n - 1, 1);
    else
        q = 80e6 / rate / std::max(n, 1);
    // a very short sweep rounds to 0, and the next step divides by it
    return std::max(ToInt(q + 0.5), 1);
}

// The way back, from a divider to the sample count: 1000 Hz with divider 100 on a newer unit gives
// 800 - 1 = 799.
int CScope::SampleDivider(double rate, int divider) const
{
    const double clock = m_revision < 2 ? 32e6 : 80e6;
    return ToInt(clock / rate / std::max(divider, 1) - 1);
}

// Takes the wanted sample count in samples and replaces it with the one that fits the chosen
// divider. Dividers up to 8000 use the fast clock; beyond that the sweep is counted in steps of
// 0.1 ms.
void CScope::ComputeTimebase(double rate, int& samples, int& divider, bool& slow) const
{
    const int d = ComputeDivider(rate, samples);
    if (d < 8001) {
        slow = false;
        divider = d;
        samples = SampleDivider(rate, d);
        return;
    }
    slow = true;
    // The period in 0.1 ms steps. At 1 Hz with 500 samples this is 10000, the divider becomes
    // 10000 / 501 = 19 and the count 10000 / 19 - 1 = 525.
    const int t = ToInt(1.0 / rate / 1e-4);
    // t at or below the sample count would give a divider of 0
    divider = std::max(t / (std::max(samples, 0) + 1), 1);
    samples = std::max(t / divider - 1, 0);
}

// Valid for fast sweeps. The older divider counts from 0 on a 32 MHz clock, the newer one from 1
// on 80 MHz, so the 10 µs entries of the two tables, 3 and 10, both mean 125 ns.
double CScope::GetSamplePeriod(int divider) const
{
    if (m_revision < 2) return (divider + 1) * 31.25e-9;
    return std::max(divider, 1) * 12.5e-9;
}

void CScope::FillScopeRangeCombo(CComboBox* combo, int kind, bool perDivision)
{
    combo->ResetContent();
    // Kind 2 lists the whole table and selects nothing. Kinds 0 and 1 are the channels; they list
    // the measuring ranges and select the current one, as row numbers equal range indexes.
    const int count = kind == 2 ? kRanges : kMeasureRanges;
    for (int i = 0; i < count; ++i) {
        const CString text = perDivision ? FormatSiValue(VoltsPerDiv(i), u"V/DIV") : FormatSiValue(RangeValue(i), u"V");
        combo->AddString(text);
    }
    if (kind == 0 || kind == 1) combo->SetCurSel(ChannelSet().range[kind].load());
}

void CScope::FillTimebaseCombo(CComboBox* combo) const
{
    combo->ResetContent();
    for (int i = 0; i < kTimebases; ++i) combo->AddString(FormatSiValue(m_table[i].timePerDiv, u"s/DIV"));
    // Shows the selected entry, which may not have been sent yet.
    combo->SetCurSel(Shared().selected.load());
}

// The bits are taken once at the start and the timebase goes first, because it sets the applied
// entry from which the trigger count is worked out.
void CScope::ApplyChanges()
{
    const DWORD bits = TakeChanges();
    if (bits & changeTimebase) ApplyTimebase();
    if (bits & changeGain) SendGain();
    if (bits & changeTrigger) SendTrigger(GetTimebase(Shared().applied.load()).samples);
    if (bits & changeLevel) SendTriggerLevel();
}

// The load reads fields in the order and widths of the store. The two constant words before the
// channel settings are read and dropped. Both captures follow the settings.
void CScope::Serialize(CArchive& ar)
{
    SharedScope& s = Shared();
    if (ar.IsStoring()) {
        const Channels c = CurrentChannels();
        ar << DWORD(1) << LONG(s.applied.load()) << LONG(s.selected.load()) << DWORD(1) << LONG(c.couplingA)
           << LONG(c.rangeA) << DWORD(1) << LONG(c.couplingB) << LONG(c.rangeB) << LONG(s.slope.load())
           << LONG(m_triggerSource.load()) << LONG(s.preTrigger.load()) << LONG(s.level.load())
           << LONG(s.recordingSize.load()) << DWORD(m_bSingleShot ? 1 : 0);
        for (int ch = 0; ch < 2; ++ch) {
            std::lock_guard<std::mutex> l(Buffer(ch).GetLock());
            Buffer(ch).Serialize(ar);
        }
        return;
    }
    DWORD version, v1, v2, single;
    LONG applied, selected, couplingA, rangeA, couplingB, rangeB, slope, source, pre, level, size;
    ar >> version >> applied >> selected >> v1 >> couplingA >> rangeA >> v2 >> couplingB >> rangeB >> slope >> source >>
        pre >> level >> size >> single;
    // a workspace file is outside input: these index tables
    CheckIndex(applied, kTimebases - 1);
    CheckIndex(selected, kTimebases - 1);
    CheckStoredChannel(rangeA, couplingA);
    CheckStoredChannel(rangeB, couplingB);
    // The size is used to size the buffers when the next scope object is built, so it must fit
    // their capacity.
    if (size < 1 || size > CScopeBuffer::kCapacity) AfxThrowArchiveException(CArchiveException::badIndex);
    for (int ch = 0; ch < 2; ++ch) {
        std::lock_guard<std::mutex> l(Buffer(ch).GetLock());
        Buffer(ch).Serialize(ar);
    }
    // Settings are stored only after the checks have passed and both captures are read, so an
    // exception before this point leaves them as they were.
    Lock();
    s.applied = applied;
    s.selected = selected;
    s.slope = slope;
    m_triggerSource = source;
    // Percentages are clamped rather than rejected.
    s.preTrigger = std::clamp<LONG>(pre, 0, 100);
    s.level = std::clamp<LONG>(level, -100, 100);
    s.recordingSize = size;
    m_bSingleShot = single != 0;
    m_params.Unlock();
    StoreChannels({rangeA, couplingA, rangeB, couplingB});
    MarkChanged(changeAll);
}

std::unique_ptr<CDeviceSettings> CScope::SaveSettings()
{
    auto r = std::make_unique<ScopeSettings>();
    const Channels c = CurrentChannels();
    SharedScope& s = Shared();
    // Saves the timebase the unit runs on, not a selection still waiting to be sent.
    r->timebase = s.applied.load();
    r->couplingA = c.couplingA;
    r->rangeA = c.rangeA;
    r->couplingB = c.couplingB;
    r->rangeB = c.rangeB;
    r->slope = s.slope.load();
    r->source = m_triggerSource.load();
    r->preTrigger = s.preTrigger.load();
    r->level = s.level.load();
    r->singleShot = m_bSingleShot;
    r->hold = m_bHold;
    return r;
}

void CScope::RestoreSettings(std::unique_ptr<CDeviceSettings> settings)
{
    // Null or another device's settings fail the cast and change nothing.
    auto* r = dynamic_cast<ScopeSettings*>(settings.get());
    if (!r) return;
    SharedScope& s = Shared();
    Lock();
    // Restored as a selection; marking everything changed below makes ApplyTimebase send it and
    // update the applied index.
    s.selected = r->timebase;
    s.slope = r->slope;
    m_triggerSource = r->source;
    s.preTrigger = r->preTrigger;
    s.level = r->level;
    m_bSingleShot = r->singleShot;
    m_bHold = r->hold;
    m_params.Unlock();
    StoreChannels({r->rangeA, r->couplingA, r->rangeB, r->couplingB});
    MarkChanged(changeAll);
}

/*
 * Drives the card's multimeter with one-byte commands, some followed by arguments with the high
 * byte first, and turns its raw sums into scaled values. Setters store a setting and mark a change
 * bit; ApplyChanges later sends what is marked, settings before start or stop. While measuring,
 * the status decides whether a block is fetched or a new measurement started. Results, overflow
 * flags and shunts live in one program-wide record under a mutex, so windows can read them without
 * a meter object. A user count decides when measuring starts and stops.
 */
#include "hardware/vermeter.h"

#include "hardware/verface.h"
#include "platform/mfc/archive.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr BYTE opGain = 96;
constexpr BYTE opMode = 97;
constexpr BYTE opStart = 98;
constexpr BYTE opStop = 99;
constexpr BYTE opValues1 = 100;
constexpr BYTE opStatus = 101;
constexpr BYTE opValues2 = 102;
constexpr BYTE opOption = 103;

constexpr double kMaxShunt = 1000000.0;

// Written by the worker, read by the instruments' windows: published whole under one lock, so
// a window never mixes two passes.
struct SharedResults {
    std::mutex lock;
    CVerMeter::Result result[2] = {};
    bool overflow[2] = {};
    bool measured = false;
    double shunt[2] = {10.0, 10.0};
};
SharedResults& Results()
{
    static SharedResults r;
    return r;
}

// The high byte goes first: 2048 is 0x0800 and becomes 8, 0.
void Put16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}

// The bytes are widened to unsigned before shifting and the sign appears only in the final cast:
// FF FF FF FE gives -2.
LONG Get32(const BYTE* p) { return static_cast<LONG>((DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3]); }

struct MeterSettings : CDeviceSettings {
    bool option;
    WORD mode, samples;
    double shuntA, shuntB;
    int couplingA, rangeA, couplingB, rangeB;
};

}  // namespace

CVerMeter::CVerMeter(CVerface* iface) : CMeasureBase(iface, iface->GetRevision())
{
    // Marks the mode and option bits among the low twelve, so the first ApplyChanges sends the
    // defaults. The start and stop bits lie above this mask, so creating the object does not begin
    // a measurement.
    MarkChanged(0x0FFF);
    // what an earlier card object measured is not this one's
    ClearResults();
}

CVerMeter::Result CVerMeter::GetResult(int channel)
{
    std::lock_guard<std::mutex> l(Results().lock);
    return Results().result[channel & 1];
}

bool CVerMeter::HasResult()
{
    std::lock_guard<std::mutex> l(Results().lock);
    return Results().measured;
}

void CVerMeter::ClearResults()
{
    std::lock_guard<std::mutex> l(Results().lock);
    Results().result[0] = Result{};
    Results().result[1] = Result{};
    Results().overflow[0] = Results().overflow[1] = false;
    Results().measured = false;
}

bool CVerMeter::GetOverflow(int channel)
{
    std::lock_guard<std::mutex> l(Results().lock);
    return Results().overflow[channel & 1];
}

double CVerMeter::GetShunt(int channel)
{
    std::lock_guard<std::mutex> l(Results().lock);
    return Results().shunt[channel & 1];
}

void CVerMeter::SetShunt(int channel, double ohms)
{
    std::lock_guard<std::mutex> l(Results().lock);
    Results().shunt[channel & 1] = ohms;
}

void CVerMeter::AddUser()
{
    // Only the step from zero to one user clears the results and requests a start; further users
    // join the running measurement. The start command itself goes out in ApplyChanges.
    if (++m_users == 1) {
        // a new measurement shows nothing until its first values arrive
        ClearResults();
        MarkChanged(changeStart);
    }
}

void CVerMeter::RemoveUser()
{
    LONG c = m_users.load();
    // The count is lowered only while it is positive, so a surplus call leaves it at 0 instead of
    // making it negative. A failed exchange reloads c and tries again.
    while (c > 0 && !m_users.compare_exchange_weak(c, c - 1)) {
    }
    if (m_users.load() <= 0) MarkChanged(changeStop);
}

void CVerMeter::SetOption(bool on)
{
    Lock();
    m_option = on;
    UnlockChanged(changeOption);
}

void CVerMeter::SetMode(WORD mode)
{
    Lock();
    m_mode = mode;
    UnlockChanged(changeMode);
}

void CVerMeter::SetSampleCount(WORD n)
{
    Lock();
    m_samples = n;
    // The sample count travels in the mode command, so it shares that change bit.
    UnlockChanged(changeMode);
}

WORD CVerMeter::GetSampleCount() const { return m_samples; }

void CVerMeter::SetRanges(int rangeA, int couplingA, int rangeB, int couplingB)
{
    StoreChannels({rangeA, couplingA, rangeB, couplingB});
    // Sent at once rather than marked for the next pass, which is why the caller must hold the
    // communication lock.
    SendGain();
}

void CVerMeter::SendGain()
{
    const Channels c = CurrentChannels();
    BYTE cmd[3] = {opGain};
    Put16(cmd + 1, GetGainWord(c.rangeA, c.couplingA, c.rangeB, c.couplingB));
    StreamHandle s = GetStream();
    s->Write(cmd, sizeof cmd);
    s->ReadAckByte();
}

void CVerMeter::SendMode()
{
    const Channels c = CurrentChannels();
    WORD mode, samples;
    {
        // Mode and sample count are copied together so the command carries a matching pair, and
        // the lock is released before the slower exchange with the card.
        CSingleLock l(&m_params.GetLock(), true);
        mode = m_mode;
        samples = m_samples;
    }
    // Seven bytes: opcode, mode, gain word, sample count. With the default mode 10 and 2048
    // samples they are 97, 0, 10, two gain bytes, 8, 0.
    BYTE cmd[7] = {opMode};
    Put16(cmd + 1, mode);
    Put16(cmd + 3, GetGainWord(c.rangeA, c.couplingA, c.rangeB, c.couplingB));
    Put16(cmd + 5, samples);
    StreamHandle s = GetStream();
    s->Write(cmd, sizeof cmd);
    s->ReadAckByte();
}

void CVerMeter::SendOption()
{
    if (GetInterface()->GetFirmwareVersion() < kOptionFirmware) return;
    const BYTE cmd[2] = {opOption, static_cast<BYTE>(CopyLocked(m_option) ? 1 : 0)};
    // Unlike gain, mode and start, this command and the stop command are written without reading
    // an acknowledge byte.
    GetStream()->Write(cmd, sizeof cmd);
}

void CVerMeter::StartMeasuring()
{
    m_bRunning = true;
    StreamHandle s = GetStream();
    s->Write(&opStart, 1);
    s->ReadAckByte();
}

void CVerMeter::StopMeasuring()
{
    m_bRunning = false;
    GetStream()->Write(&opStop, 1);
}

BYTE CVerMeter::ReadStatus()
{
    StreamHandle s = GetStream();
    BYTE status = kStatusFailed;
    try {
        s->Write(&opStatus, 1);
        s->Read(&status, 1);
    } catch (const CStreamException&) {
        // a lost link must end the worker like any other failure; only a hiccup on a link that
        // is still up counts as "no status"
        if (!s->IsOpen()) throw;
        status = kStatusFailed;
    }
    // Not reached when the exception is passed on, so GetLastStatus then still gives the earlier
    // status.
    m_lastStatus = status;
    return status;
}

void CVerMeter::ReadValues(Result& a, Result& b)
{
    StreamHandle s = GetStream();
    const bool wide = m_revision >= 2;
    const BYTE op = wide ? opValues2 : opValues1;
    s->Write(&op, 1);
    const int w = wide ? 2 : 1;
    BYTE block[2 * 2 + 6 * 4 + 4 * 2];
    // The block holds two instantaneous samples, six 32-bit sums and four extremes. One-byte
    // samples make it 2 + 24 + 4 = 30 bytes, two-byte samples 4 + 24 + 8 = 36, which is the size
    // of the buffer.
    const UINT size = static_cast<UINT>(2 * w + 6 * 4 + 4 * w);
    s->Read(block, size);
    auto sample = [&](int offset) -> int {
        if (!wide) return static_cast<signed char>(block[offset]);
        return static_cast<SHORT>(static_cast<WORD>((block[offset] << 8) | block[offset + 1]));
    };
    const int instant[2] = {sample(0), sample(w)};
    const BYTE* sums = block + 2 * w;
    const int minMax = 2 * w + 24;
    // At least 1, so a sample count of 0 cannot cause a division by zero.
    const double n = std::max<WORD>(CopyLocked(m_samples), 1);
    Result* out[2] = {&a, &b};
    bool over[2];
    for (int ch = 0; ch < 2; ++ch) {
        // The sums are stored in pairs, channel 0 before channel 1: the first at offsets 0 and 4,
        // the second at 8 and 12, the third at 16 and 20.
        const LONG sum1 = Get32(sums + 4 * ch);
        const LONG sum2 = Get32(sums + 8 + 4 * ch);
        const LONG sum3 = Get32(sums + 16 + 4 * ch);
        // Each channel has its minimum followed by its maximum. For channel 1 with two-byte
        // samples they start at 32 and 34 in the block.
        const int mn = sample(minMax + 2 * w * ch);
        const int mx = sample(minMax + 2 * w * ch + w);
        Result& r = *out[ch];
        r[valInstant] = ScaleSample(ch, instant[ch]);
        r[valAverage] = ScaleSample(ch, sum1 / n);
        r[valRectified] = ScaleSample(ch, sum2 / n);
        // The third sum is averaged before the root is taken: 204800 over 2048 samples is 100,
        // which gives 10 before scaling. The absolute value keeps the root's argument from being
        // negative.
        r[valRms] = ScaleSample(ch, std::sqrt(std::fabs(static_cast<double>(sum3)) / n));
        r[valPeak] = ScaleSample(ch, mx);
        r[valPeakToPeak] = std::fabs(ScaleSample(ch, mx) - ScaleSample(ch, mn));
        // One extreme at the limit is enough to flag the channel, and the limits depend on the
        // sample width.
        over[ch] = wide ? (mx == 511 || mn <= -511) : (mx == 127 || mn == -128);
    }
    std::lock_guard<std::mutex> l(Results().lock);
    Results().overflow[0] = over[0];
    Results().overflow[1] = over[1];
}

void CVerMeter::FetchValues()
{
    Result a{}, b{};
    // Read into locals first: if the stream throws, the published results stay as they were, and
    // no window waits on the mutex during the transfer.
    ReadValues(a, b);
    std::lock_guard<std::mutex> l(Results().lock);
    Results().result[0] = a;
    Results().result[1] = b;
    Results().measured = true;
}

bool CVerMeter::AutoRange(int channel)
{
    channel = channel ? 1 : 0;
    const double v = GetResult(channel)[valRms];
    const double r = GetRangeValue(channel);
    int index = GetRangeIndex(channel);
    if (v > 0.75 * r) {
        if (index >= kMeasureRanges - 1) return false;
        ++index;
    } else if (v < 0.3 * r && index > 0) {
        --index;
    } else {
        return false;
    }
    // The new index is stored first, so CurrentChannels below already contains it alongside the
    // other channel's settings.
    SetRangeIndex(channel, index);
    // Held over stop, gain and start, so no other command can come between them. The caller's
    // thread talks to the card here.
    CSingleLock l(&GetInterface()->GetCommLock(), true);
    StopMeasuring();
    const Channels c = CurrentChannels();
    SetRanges(c.rangeA, c.couplingA, c.rangeB, c.couplingB);
    StartMeasuring();
    return true;
}

void CVerMeter::Poll()
{
    ApplyChanges();
    const BYTE status = ReadStatus();
    if (status == kStatusReady)
        FetchValues();
    else if (status == kStatusIdle)
        StartMeasuring();
}

void CVerMeter::ApplyChanges()
{
    const DWORD bits = TakeChanges();
    if (bits & changeGain) SendGain();
    if (bits & changeMode) SendMode();
    if (bits & changeOption) SendOption();
    const bool start = (bits & changeStart) != 0, stop = (bits & changeStop) != 0;
    // Bits do not record which request came last, hence the look at the user count.
    if (start && stop) {
        // the last user left and a new one came before this pass: the count decides
        if (m_users.load() > 0)
            StartMeasuring();
        else
            StopMeasuring();
    } else if (start) {
        StartMeasuring();
    } else if (stop) {
        StopMeasuring();
    }
}

void CVerMeter::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const Channels c = CurrentChannels();
        ar << DWORD(2) << LONG(c.couplingA) << LONG(c.rangeA) << LONG(c.couplingB) << LONG(c.rangeB) << GetShunt(0)
           << GetShunt(1);
        return;
    }
    DWORD version;
    LONG couplingA, rangeA, couplingB, rangeB;
    ar >> version >> couplingA >> rangeA >> couplingB >> rangeB;
    // Both channels are checked before anything of the record is stored.
    CheckStoredChannel(rangeA, couplingA);
    CheckStoredChannel(rangeB, couplingB);
    double a = 0, b = 0;
    // A version 1 record ends after the channels; the shunts then keep their current values.
    if (version >= 2) {
        ar >> a >> b;
        // what the shunt dialog takes: a meter divides by it
        for (double ohms : {a, b})
            if (!(ohms > 0 && ohms <= kMaxShunt)) AfxThrowArchiveException(CArchiveException::badIndex);
        SetShunt(0, a);
        SetShunt(1, b);
    }
    StoreChannels({rangeA, couplingA, rangeB, couplingB});
    MarkChanged(0x0FFF);
}

std::unique_ptr<CDeviceSettings> CVerMeter::SaveSettings()
{
    auto r = std::make_unique<MeterSettings>();
    {
        CSingleLock l(&m_params.GetLock(), true);
        // Option, mode and sample count are kept here although Serialize does not store them.
        r->option = m_option;
        r->mode = m_mode;
        r->samples = m_samples;
    }
    r->shuntA = GetShunt(0);
    r->shuntB = GetShunt(1);
    const Channels c = CurrentChannels();
    r->couplingA = c.couplingA;
    r->rangeA = c.rangeA;
    r->couplingB = c.couplingB;
    r->rangeB = c.rangeB;
    return r;
}

void CVerMeter::RestoreSettings(std::unique_ptr<CDeviceSettings> settings)
{
    auto* r = dynamic_cast<MeterSettings*>(settings.get());
    // Null or another device's settings are ignored and nothing changes.
    if (!r) return;
    Lock();
    m_option = r->option;
    m_mode = r->mode;
    m_samples = r->samples;
    m_params.Unlock();
    SetShunt(0, r->shuntA);
    SetShunt(1, r->shuntB);
    StoreChannels({r->rangeA, r->couplingA, r->rangeB, r->couplingB});
    // Marked last, when all values are in place, so the next pass sends the restored settings.
    MarkChanged(0x0FFF);
}

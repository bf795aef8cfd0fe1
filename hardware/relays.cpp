/*
 * Sends the relay byte and runs two counter channels through short commands, most of them followed
 * by an acknowledgement or a count that is read at once. The relay state and its change mask are
 * atomics at file level; applying changes sends the whole state when the mask is not zero. A
 * counter channel has to be given a mode before it is read, because mode and time base decide how
 * the raw count becomes a value.
 */
#include "hardware/relays.h"

#include "hardware/verface.h"
#include "platform/mfc/archive.h"

#include <algorithm>

namespace {

constexpr BYTE opRelays = 50;
constexpr BYTE opMode1 = 88;
constexpr BYTE opStart = 89;
constexpr BYTE opStop = 90;
constexpr BYTE opRead0 = 91;
constexpr BYTE opRead1 = 92;
constexpr BYTE opMode2 = 93;

std::atomic<BYTE> g_relayState{0};
std::atomic<WORD> g_relayChanges{0};
std::atomic<CRelays*> g_currentRelays{nullptr};

}  // namespace

// ---- CRelays ---------------------------------------------------------------------------------

CRelays::CRelays(CVerface* iface) : CVerDevice(iface) { g_currentRelays = this; }

// The pointer is cleared only if it still names this object, so a relays object created before the
// old one was destroyed stays registered.
CRelays::~CRelays()
{
    CRelays* self = this;
    g_currentRelays.compare_exchange_strong(self, nullptr);
}

BYTE CRelays::GetState() { return g_relayState.load(); }
void CRelays::SetState(BYTE state) { g_relayState.store(state); }
void CRelays::MarkRelaysChanged(WORD bits) { g_relayChanges.fetch_or(bits); }
WORD CRelays::GetChangeMask() { return g_relayChanges.load(); }
CRelays* CRelays::Current() { return g_currentRelays.load(); }

void CRelays::SendByte(BYTE value)
{
    const BYTE cmd[2] = {opRelays, value};
    StreamHandle s = GetStream();
    s->Write(cmd, sizeof cmd);
    s->ReadAckByte();
}

void CRelays::ApplyChanges()
{
    // The mask is emptied before the state is loaded, so a change marked during the send stays for
    // the next pass. The bits decide only whether to send, since one byte holds the full state.
    if (g_relayChanges.exchange(0) != 0) SendByte(g_relayState.load());
}

void CRelays::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(1) << BYTE(g_relayState.load());
        return;
    }
    DWORD version;
    BYTE state;
    ar >> version >> state;
    g_relayState = state;
    // Setting the state does not mark it, so without this the loaded relays would not be sent.
    MarkRelaysChanged(kAllChanged);
}

// ---- CVerCounter -----------------------------------------------------------------------------

CVerCounter::CVerCounter(CVerface* iface) : CVerDevice(iface)
{
    // Zero is a real mode, so an unused channel needs its own marker.
    m_mode[0] = kNotConfigured;
    m_mode[1] = kNotConfigured;
}

// Maps -100, 0 and 100 percent to 0, 511 and 1022; 50 percent gives 255 + 511 = 766.
WORD CVerCounter::LevelWord(int percent)
{
    const signed char level = static_cast<signed char>(std::clamp(percent, -100, 100));
    return static_cast<WORD>(level * 511 / 100 + 511);
}

DWORD CVerCounter::SetChannelMode(int channel, BYTE mode, BYTE parameter, int levelPercent)
{
    channel = channel ? 1 : 0;
    StreamHandle s = GetStream();
    if (GetInterface()->GetRevision() < 2) {
        const BYTE cmd[4] = {opMode1, static_cast<BYTE>(channel), mode, parameter};
        s->Write(cmd, sizeof cmd);
    } else {
        const WORD level = LevelWord(levelPercent);
        const BYTE cmd[6] = {opMode2, static_cast<BYTE>(channel), mode, parameter, static_cast<BYTE>(level >> 8),
                             static_cast<BYTE>(level)};
        s->Write(cmd, sizeof cmd);
    }
    const DWORD timeBase = s->ReadBE32();
    m_mode[static_cast<size_t>(channel)] = mode;
    m_timeBase = timeBase;
    return timeBase;
}

bool CVerCounter::Start()
{
    StreamHandle s = GetStream();
    s->Write(&opStart, 1);
    s->ReadAckByte();
    m_bRunning = true;
    return true;
}

void CVerCounter::Stop()
{
    StreamHandle s = GetStream();
    // Cleared before the command goes out, while Start sets it only after the acknowledgement.
    m_bRunning = false;
    s->Write(&opStop, 1);
    s->ReadAckByte();
}

double CVerCounter::ReadChannel(int channel)
{
    channel = channel ? 1 : 0;
    const BYTE mode = m_mode[static_cast<size_t>(channel)].load();
    if (mode == kNotConfigured) return 0;
    StreamHandle s = GetStream();
    const BYTE op = channel ? opRead1 : opRead0;
    s->Write(&op, 1);
    const DWORD c = s->ReadBE32();
    bool over = c == 0xFFFFFFFF;
    const double timeBase = m_timeBase.load();
    double value = 0;
    switch (mode) {
    case 0:
    case 1:
        // a unit that answered a time base of 0 gives no rate
        value = timeBase != 0 ? c / timeBase : 0;
        break;
    case 2:
        value = c != 0 ? timeBase / c : 0;
        break;
    // Mode 3 answers with two counts, and both must be read to keep the stream in step. Counts of
    // 300 and 100 give 75 percent.
    case 3: {
        const DWORD d = s->ReadBE32();
        over |= d == 0xFFFFFFFF;
        // the sum of two 32-bit counts needs more than 32 bits
        const unsigned long long sum = static_cast<unsigned long long>(c) + d;
        value = sum != 0 ? static_cast<double>(c) / static_cast<double>(sum) * 100 : 0;
        break;
    }
    default:
        break;
    }
    m_overflow[static_cast<size_t>(channel)] = over;
    return value;
}

void CVerCounter::SetRunRequest(bool run)
{
    Lock();
    m_run = run;
    UnlockChanged(changeRun);
}

void CVerCounter::ApplyChanges()
{
    // The run flag is read after the bits are taken, so several quick requests end in the last
    // one.
    const DWORD bits = TakeChanges();
    if (bits & changeRun) {
        if (m_run.load())
            Start();
        else
            Stop();
    }
}

void CVerCounter::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(1);
        return;
    }
    DWORD version;
    ar >> version;
}

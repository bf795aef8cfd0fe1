/*
 * Drives a 16-bit digital port over the device stream, transmits patterns of output words and
 * keeps sampled inputs in a buffer. Output changes take a deferred path: SetOutputs stores the
 * word shared by the CDigIO objects and flags it, and ApplyChanges later writes it. The direct
 * commands use the stream at once, so their caller holds the communication lock. A pattern is
 * built with AddStep and transmitted by SendPattern; samples arrive in bulk through ReadAllSamples
 * or singly through AppendSample.
 */
#include "hardware/digio.h"

#include "hardware/verface.h"
#include "platform/mfc/archive.h"

#include <algorithm>

namespace {

constexpr BYTE opReadInputs = 32;
constexpr BYTE opWriteOutputs = 33;
constexpr BYTE opReadSamples = 36;
constexpr BYTE opPattern = 37;
constexpr BYTE opStart = 40;
constexpr BYTE opStop = 41;

std::atomic<WORD> g_outputWord{0};

void Put16(std::vector<BYTE>& b, WORD v)
{
    b.push_back(static_cast<BYTE>(v >> 8));
    b.push_back(static_cast<BYTE>(v));
}

}  // namespace

IMPLEMENT_SERIAL(CDigData, CObject, 1)

void CDigData::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_value << m_repeat;
    else
        ar >> m_value >> m_repeat;
}

// Shows the low 16 bits only. Value 5 with repeat 3 in row 0 gives 0, 0000000000000101, 0005 and a
// 3 padded to five places.
CString CDigData::FormatRow(int row) const
{
    CString bits;
    for (int bit = 15; bit >= 0; --bit) bits += (m_value >> bit) & 1 ? u'1' : u'0';
    CString text;
    text.Format(u"%d\t%s\t%04X\t% 5d", row, bits, static_cast<unsigned>(m_value & 0xFFFF), static_cast<int>(m_repeat));
    return text;
}

CDigIO::CDigIO(CVerface* iface) : CVerDevice(iface) {}

CDigIO::~CDigIO() { DeleteSteps(m_pattern); }

void CDigIO::SetOutputWord(WORD word) { g_outputWord = word; }
WORD CDigIO::GetOutputWord() { return g_outputWord.load(); }

void CDigIO::SetOutputs(WORD word)
{
    Lock();
    g_outputWord = word;
    UnlockChanged(changeOutputs);
}

WORD CDigIO::ReadInputs()
{
    StreamHandle s = GetStream();
    s->Write(&opReadInputs, 1);
    return s->ReadBE16();
}

void CDigIO::WriteOutputs(WORD word)
{
    const BYTE cmd[3] = {opWriteOutputs, static_cast<BYTE>(word >> 8), static_cast<BYTE>(word)};
    GetStream()->Write(cmd, sizeof cmd);
}

// The count is cut to what the two-byte length field can carry; destination needs room for that
// many words. The closing acknowledge is read even for a count of 0, or it would be taken for the
// next reply.
void CDigIO::ReadSamples(int count, WORD* destination)
{
    count = std::clamp(count, 0, 0xFFFF);
    StreamHandle s = GetStream();
    const BYTE cmd[3] = {opReadSamples, static_cast<BYTE>(count >> 8), static_cast<BYTE>(count)};
    s->BeginBlock();
    s->Write(cmd, sizeof cmd);
    s->EndBlock();
    std::vector<BYTE> bytes(static_cast<size_t>(count) * 2);
    if (count) s->Read(bytes.data(), static_cast<UINT>(bytes.size()));
    for (int i = 0; i < count; ++i) destination[i] = static_cast<WORD>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    s->ReadAckByte();
}

void CDigIO::ReadAllSamples()
{
    ReadSamples(GetSampleCapacity(), m_samples.data());
    m_sampleCount = GetSampleCapacity();
}

// Each step takes four bytes, value then repeat, so three steps make a command of 1 + 2 + 12 = 15
// bytes.
void CDigIO::SendPattern()
{
    std::vector<BYTE> cmd{opPattern};
    Put16(cmd, static_cast<WORD>(m_pattern.GetSize()));
    for (INT_PTR i = 0; i < m_pattern.GetSize(); ++i) {
        Put16(cmd, static_cast<WORD>(m_pattern[i]->m_value));
        Put16(cmd, static_cast<WORD>(m_pattern[i]->m_repeat));
    }
    StreamHandle s = GetStream();
    s->Write(cmd.data(), static_cast<UINT>(cmd.size()));
    s->ReadAckByte();
    // Cleared only after the acknowledge, so a send that throws leaves the pattern marked as
    // changed.
    m_patternChanged = false;
}

bool CDigIO::Start()
{
    StreamHandle s = GetStream();
    s->Write(&opStart, 1);
    s->ReadAckByte();
    m_bRunning = true;
    return true;
}

void CDigIO::Stop()
{
    // Cleared before the exchange, so the object counts as stopped even if the stream throws;
    // Start sets it only after the acknowledge.
    m_bRunning = false;
    StreamHandle s = GetStream();
    s->Write(&opStop, 1);
    s->ReadAckByte();
}

void CDigIO::AddStep(DWORD value, DWORD repeat)
{
    m_pattern.Add(new CDigData(value, std::max<DWORD>(repeat, 1)));
    m_patternChanged = true;
}

// The array holds bare pointers and frees none of them, so the steps must be deleted before it is
// emptied.
void CDigIO::DeleteSteps(CTypedPtrArray<CObArray, CDigData*>& steps)
{
    for (INT_PTR i = 0; i < steps.GetSize(); ++i) delete steps[i];
    steps.RemoveAll();
}

void CDigIO::ClearPattern()
{
    DeleteSteps(m_pattern);
    m_samples.clear();
    m_sampleCount = 0;
    m_patternChanged = true;
}

CDigData* CDigIO::GetStep(int index) const { return index >= 0 && index < GetStepCount() ? m_pattern[index] : nullptr; }

int CDigIO::GetTotalSteps() const
{
    long long total = 0;
    for (INT_PTR i = 0; i < m_pattern.GetSize(); ++i) total += m_pattern[i]->m_repeat;
    return static_cast<int>(std::min<long long>(total, 0x7FFFFFFF));
}

void CDigIO::SetSampleCapacity(int n)
{
    // A new size zeroes the whole buffer; an equal size keeps the samples.
    n = std::clamp(n, 0, 0xFFFF);
    if (n != GetSampleCapacity()) m_samples.assign(static_cast<size_t>(n), 0);
    m_sampleCount = std::min(m_sampleCount, n);
}

void CDigIO::AppendSample(WORD word)
{
    if (m_sampleCount < GetSampleCapacity()) m_samples[static_cast<size_t>(m_sampleCount++)] = word;
}

void CDigIO::ApplyChanges()
{
    if (TakeChanges() & changeOutputs) WriteOutputs(g_outputWord.load());
}

void CDigIO::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(1) << m_stepTime << m_value << m_triggerMask << m_triggerValue << m_rollMode
           << WORD(m_sampleCount) << WORD(GetSampleCapacity());
        for (WORD w : m_samples) ar << w;
        m_pattern.Serialize(ar);
        return;
    }
    DWORD version;
    WORD count, capacity;
    ar >> version >> m_stepTime >> m_value >> m_triggerMask >> m_triggerValue >> m_rollMode >> count >> capacity;
    SetSampleCapacity(capacity);
    for (WORD& w : m_samples) ar >> w;
    m_sampleCount = std::min<int>(count, capacity);
    // Loaded aside so that a throw midway leaves the old pattern intact. On success the pointers,
    // and with them the ownership, pass to m_pattern.
    CTypedPtrArray<CObArray, CDigData*> loaded;
    try {
        loaded.Serialize(ar);
    } catch (...) {
        DeleteSteps(loaded);
        throw;
    }
    DeleteSteps(m_pattern);
    for (INT_PTR i = 0; i < loaded.GetSize(); ++i) m_pattern.Add(loaded[i]);
    m_patternChanged = true;
}

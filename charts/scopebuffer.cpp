/*
 * Keeps up to 16384 samples of one channel in two arrays and stores or restores them with the low
 * byte first. Appending, snapshots and storing work on whichever array the flag marks as current,
 * while loading sets the flag back to the first array and fills both alike. m_count is the length
 * in use and m_lastIndex the newest sample, so an index of m_count - 1 means full. TakeSnapshot
 * takes the lock itself; the other functions here do not.
 */
#include "charts/scopebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

CScopeBuffer::CScopeBuffer() : m_a(new SHORT[kCapacity]), m_b(new SHORT[kCapacity])
{
    std::fill_n(m_a.get(), kCapacity / 2, SHORT(0));
    std::fill_n(m_b.get(), kCapacity / 2, SHORT(0));
}

CScopeBuffer::~CScopeBuffer() = default;

void CScopeBuffer::SetSize(int count)
{
    m_count = std::clamp(count, 0, kCapacity);
    Clear();
    // A count of 0 gives -1, the same state as a new buffer.
    m_lastIndex = m_count - 1;
}

void CScopeBuffer::Clear()
{
    std::fill_n(m_a.get(), m_count, SHORT(0));
    std::fill_n(m_b.get(), m_count, SHORT(0));
}

int CScopeBuffer::MarkComplete()
{
    m_lastIndex = m_count - 1;
    return m_lastIndex;
}

SHORT CScopeBuffer::AppendSample(SHORT sample)
{
    if (m_count <= 0) return sample;
    SHORT* a = GetCurrent();
    // With m_count 4 and m_lastIndex 3 the index reaches 4, goes back to 3, and samples 1 to 3
    // move to 0 to 2. The ranges overlap, hence memmove.
    if (++m_lastIndex >= m_count) {
        m_lastIndex = m_count - 1;
        std::memmove(a, a + 1, static_cast<size_t>(m_count - 1) * sizeof(SHORT));
    }
    a[m_lastIndex] = sample;
    return sample;
}

ScopeSnapshot CScopeBuffer::TakeSnapshot()
{
    std::lock_guard<std::mutex> l(m_lock);
    ScopeSnapshot s;
    s.count = std::clamp(m_count, 0, kCapacity);
    s.lastIndex = m_lastIndex;
    s.scale = m_scale;
    const SHORT* a = GetCurrent();
    s.samples.assign(a, a + s.count);
    return s;
}

void CScopeBuffer::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kStoredVersion << LONG(m_count) << LONG(m_lastIndex) << m_scale;
        const SHORT* a = GetCurrent();
        std::vector<BYTE> bytes(static_cast<size_t>(m_count) * 2);
        for (int i = 0; i < m_count; ++i) {
            bytes[2 * i] = static_cast<BYTE>(a[i]);
            // The cast to WORD makes the shift unsigned: -2 is FFFE and is stored as FE, FF.
            bytes[2 * i + 1] = static_cast<BYTE>(static_cast<WORD>(a[i]) >> 8);
        }
        if (!bytes.empty()) ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        return;
    }
    DWORD version = 0;
    LONG count = 0, last = 0;
    double scale = 1.0;
    ar >> version >> count >> last >> scale;
    // the arrays never grow: a count they cannot hold is a damaged record
    if (count < 0 || count > kCapacity || !std::isfinite(scale)) AfxThrowArchiveException(CArchiveException::badIndex);
    m_scale = scale;
    SetSize(count);
    m_currentA.store(true, std::memory_order_release);
    SHORT* a = m_a.get();
    if (version == 1) {
        std::vector<BYTE> bytes(static_cast<size_t>(count));
        if (count) ar.EnsureRead(bytes.data(), static_cast<UINT>(count));
        // The old sample becomes the high byte: 0x80 gives 0x8000, which is -32768.
        for (int i = 0; i < count; ++i) a[i] = static_cast<SHORT>(static_cast<WORD>(bytes[i] << 8));
    } else {
        std::vector<BYTE> bytes(static_cast<size_t>(count) * 2);
        if (count) ar.EnsureRead(bytes.data(), static_cast<UINT>(bytes.size()));
        for (int i = 0; i < count; ++i) a[i] = static_cast<SHORT>(static_cast<WORD>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    std::copy_n(a, count, m_b.get());
}

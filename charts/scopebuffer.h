#pragma once
// One channel of a scope recording: 16-bit samples in two arrays of fixed size. The current
// array is the one drawn and stored; a capture writes the other one and then flips the flag, so
// a reader always sees a whole capture.
#include "platform/mfc/archive.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// What a view draws: a copy of the current array taken under the buffer's lock, so the next
// capture cannot overwrite it mid-drawing.
struct ScopeSnapshot
{
    int count = 0;
    int lastIndex = -1;
    double scale = 1.0;
    std::vector<SHORT> samples;  // the first count samples of the current array
};

class CScopeBuffer
{
public:
    static constexpr int kCapacity = 16384;
    static constexpr DWORD kStoredVersion = 2;

    CScopeBuffer();
    virtual ~CScopeBuffer();
    CScopeBuffer(const CScopeBuffer&) = delete;
    CScopeBuffer& operator=(const CScopeBuffer&) = delete;

    // Clears the first count samples of both arrays; the buffer then counts as full of zeros.
    // Counts outside 0..kCapacity are clamped.
    void SetSize(int count);
    void Clear();
    int MarkComplete();
    // Appends to the current array; a full buffer drops its oldest sample. Callers that may
    // race with a reader hold GetLock.
    SHORT AppendSample(SHORT sample);

    SHORT* GetCurrent() { return IsCurrentA() ? m_a.get() : m_b.get(); }
    const SHORT* GetCurrent() const { return IsCurrentA() ? m_a.get() : m_b.get(); }
    // The array the next capture writes.
    SHORT* GetInactive() { return IsCurrentA() ? m_b.get() : m_a.get(); }
    // Publishes the inactive array as the current one.
    void FlipCurrent() { m_currentA.store(!m_currentA.load(std::memory_order_relaxed), std::memory_order_release); }
    bool IsCurrentA() const { return m_currentA.load(std::memory_order_acquire); }

    int GetCount() const { return m_count; }
    int GetLastIndex() const { return m_lastIndex; }
    void SetLastIndex(int index) { m_lastIndex = index; }
    double GetScale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }
    int GetCaptureStart() const { return m_captureStart; }
    int GetCaptureEnd() const { return m_captureEnd; }
    void SetCapture(int start, int end)
    {
        m_captureStart = start;
        m_captureEnd = end;
    }

    std::mutex& GetLock() { return m_lock; }
    // Takes the lock; callers must not hold it.
    ScopeSnapshot TakeSnapshot();

    // Writes version 2; reads versions 1 (8-bit samples) and 2. A stored count outside
    // 0..kCapacity or a non-finite scale is refused with the archive's exception before anything
    // is cleared.
    void Serialize(CArchive& ar);

private:
    int m_captureStart = 0;
    int m_captureEnd = 0;
    int m_count = 0;
    int m_lastIndex = -1;
    double m_scale = 1.0;
    std::unique_ptr<SHORT[]> m_a;
    std::unique_ptr<SHORT[]> m_b;
    std::atomic<bool> m_currentA{true};
    std::mutex m_lock;
};

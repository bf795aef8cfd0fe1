#pragma once
// Kernel basics: time, arithmetic, the platform's random sequence, locks and events.
#include "platform/win32/types.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace win32 {

// Milliseconds since an arbitrary start, wrapping at 2^32 as on the platform.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD ms);

// Tests replace the clock; nullptr restores the real one. The clock gives milliseconds.
using TickSource = std::function<ULONGLONG()>;
void SetTickSource(TickSource source);

// a * b / c in 64 bits, rounded half away from zero; -1 when c is 0 or the result overflows.
int MulDiv(int a, int b, int c);

// The C runtime's 15-bit sequence (0 to 0x7FFF), per thread as on the platform.
constexpr int RAND_MAX15 = 0x7FFF;
void srand15(unsigned seed);
int rand15();

// Platform-style interlocked operations return the new value (Exchange the old one).
inline LONG InterlockedIncrement(std::atomic<LONG>& v) { return ++v; }
inline LONG InterlockedDecrement(std::atomic<LONG>& v) { return --v; }
inline LONG InterlockedExchange(std::atomic<LONG>& v, LONG n) { return v.exchange(n); }
inline LONG InterlockedOr(std::atomic<LONG>& v, LONG bits) { return v.fetch_or(bits); }
inline LONG InterlockedCompareExchange(std::atomic<LONG>& v, LONG n, LONG expected)
{
    v.compare_exchange_strong(expected, n);
    return expected;
}

void Beep();  // the default system sound

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

}  // namespace win32

// A recursive lock, as the platform's critical section.
class CCriticalSection
{
public:
    void Lock() { m_m.lock(); }
    bool TryLock() { return m_m.try_lock(); }
    void Unlock() { m_m.unlock(); }
    // standard Lockable names, so std::lock_guard and std::scoped_lock work
    void lock() { m_m.lock(); }
    bool try_lock() { return m_m.try_lock(); }
    void unlock() { m_m.unlock(); }

private:
    std::recursive_mutex m_m;
};

// Holds a lock for a scope; Unlock may end it early.
template <class L>
class CSingleLockT
{
public:
    explicit CSingleLockT(L* lock, bool initialLock = false) : m_lock(lock)
    {
        if (initialLock) Lock();
    }
    ~CSingleLockT() { Unlock(); }
    CSingleLockT(const CSingleLockT&) = delete;
    CSingleLockT& operator=(const CSingleLockT&) = delete;
    void Lock()
    {
        if (!m_locked && m_lock) {
            m_lock->Lock();
            m_locked = true;
        }
    }
    void Unlock()
    {
        if (m_locked) {
            m_lock->Unlock();
            m_locked = false;
        }
    }
    bool IsLocked() const { return m_locked; }

private:
    L* m_lock;
    bool m_locked = false;
};
using CSingleLock = CSingleLockT<CCriticalSection>;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;

// A manual- or auto-reset event.
class CEvent
{
public:
    explicit CEvent(bool initiallySet = false, bool manualReset = false) : m_set(initiallySet), m_manual(manualReset) {}
    void SetEvent();
    void ResetEvent();
    // WAIT_OBJECT_0 or WAIT_TIMEOUT.
    DWORD Wait(DWORD ms);
    bool IsSet() const;

private:
    mutable std::mutex m_m;
    std::condition_variable m_cv;
    bool m_set;
    bool m_manual;
};

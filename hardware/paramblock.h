#pragma once
// The meeting point of the user interface and the measurement worker for one device's
// settings: setters store under the lock and raise change bits, the worker takes all bits in
// one atomic step and sends only what changed.
#include "platform/win32/kernel.h"

#include <atomic>

class ParamBlock
{
public:
    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    CCriticalSection& GetLock() { return m_lock; }

    void ClearChangeFlags(DWORD bits) { m_flags.fetch_and(~bits, std::memory_order_acq_rel); }
    bool TestChangeFlags(DWORD bits) const { return (m_flags.load(std::memory_order_acquire) & bits) != 0; }
    DWORD TakeChangeFlags() { return m_flags.exchange(0, std::memory_order_acq_rel); }
    void RaiseChangeFlags(DWORD bits) { m_flags.fetch_or(bits, std::memory_order_acq_rel); }
    // The second half of every locked setter.
    void UnlockAndRaise(DWORD bits)
    {
        RaiseChangeFlags(bits);
        m_lock.Unlock();
    }

    // Bounded steps: the value moves by step but not past bound. False, with nothing stored
    // and no bit raised, when the value is already at the bound.
    bool StepDown(BYTE* value, BYTE step, BYTE bound, DWORD bits);
    bool StepUp(BYTE* value, BYTE step, BYTE bound, DWORD bits);
    bool StepDown(SHORT* value, SHORT step, SHORT bound, DWORD bits);
    bool StepUp(SHORT* value, SHORT step, SHORT bound, DWORD bits);
    bool StepDown(WORD* value, WORD step, WORD bound, DWORD bits);
    bool StepUp(WORD* value, WORD step, WORD bound, DWORD bits);
    bool StepDown(LONG* value, LONG step, LONG bound, DWORD bits);
    bool StepUp(LONG* value, LONG step, LONG bound, DWORD bits);
    bool StepDown(double* value, double step, double bound, DWORD bits);
    bool StepUp(double* value, double step, double bound, DWORD bits);

private:
    template <class T, class Wide>
    bool Step(T* value, Wide step, Wide bound, DWORD bits, bool up);

    CCriticalSection m_lock;
    std::atomic<DWORD> m_flags{0};
};

/*
 * Provides a replaceable and scalable millisecond clock, sleeping, rounding arithmetic, a
 * pseudo-random sequence and events. Ticks come from the installed source if there is one,
 * otherwise from the steady clock passed through the time scale. Atomic flags let the usual case,
 * with neither in use, skip both mutexes.
 */
#include "platform/win32/kernel.h"
#include "platform/win32/timescale.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace win32 {

namespace {
std::mutex g_tickMutex;
TickSource g_tickSource;
std::atomic<bool> g_haveTickSource{false};

long long realMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Scaled time: ticks = base + (real - realBase) x factor, all in microseconds.
struct TimeScale {
    double factor = 1.0;
    long long realBase = 0;
    long long base = 0;
};
std::mutex g_scaleMutex;
TimeScale g_scale;
std::atomic<double> g_factor{1.0};
std::atomic<bool> g_everScaled{false};

long long ScaledMicros(const TimeScale& s, long long real)
{
    return s.base + static_cast<long long>(static_cast<double>(real - s.realBase) * s.factor);
}

ULONGLONG realTicks()
{
    const long long real = realMicros();
    // Until SetTimeScale has run, scaled time equals real time, so the lock can be skipped.
    if (!g_everScaled.load(std::memory_order_acquire)) return static_cast<ULONGLONG>(real / 1000);
    std::lock_guard<std::mutex> g(g_scaleMutex);
    return static_cast<ULONGLONG>(ScaledMicros(g_scale, real) / 1000);
}

thread_local unsigned t_randSeed = 1;
}  // namespace

ULONGLONG GetTickCount64()
{
    if (g_haveTickSource.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> g(g_tickMutex);
        // The source runs with g_tickMutex held, so it must not call GetTickCount64 or
        // SetTickSource itself.
        if (g_tickSource) return g_tickSource();
    }
    return realTicks();
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFu); }

void SetTickSource(TickSource source)
{
    std::lock_guard<std::mutex> g(g_tickMutex);
    g_tickSource = std::move(source);
    g_haveTickSource.store(static_cast<bool>(g_tickSource), std::memory_order_release);
}

void SetTimeScale(double factor)
{
    // Written as a negation so that NaN is caught too.
    if (!(factor > 0)) factor = 1.0;
    std::lock_guard<std::mutex> g(g_scaleMutex);
    const long long real = realMicros();
    // Must use the old factor and realBase, so it comes before they change; the clock then goes on
    // without a jump. After 10 s at factor 2 the base has advanced by 20 s.
    g_scale.base = ScaledMicros(g_scale, real);
    g_scale.realBase = real;
    g_scale.factor = factor;
    g_factor.store(factor, std::memory_order_release);
    g_everScaled.store(true, std::memory_order_release);
}

double GetTimeScale() { return g_factor.load(std::memory_order_acquire); }

void Sleep(DWORD ms)
{
    const double factor = g_factor.load(std::memory_order_acquire);
    if (factor == 1.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // At factor 2, Sleep(100) waits 50 ms, which is 100 ms of scaled time.
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(ms * 1000.0 / factor)));
}

int MulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    long long p = static_cast<long long>(a) * b;
    long long q = p / c;
    long long r = p % c;
    // round half away from zero
    long long absr2 = (r < 0 ? -r : r) * 2;
    long long absc = c < 0 ? -static_cast<long long>(c) : c;
    // The sign comes from the operands because q may be 0: -1/2 gives q 0, r -1 and ends at -1.
    if (absr2 >= absc) q += ((p < 0) != (c < 0)) ? -1 : 1;
    if (q > 0x7FFFFFFFLL || q < -0x80000000LL) return -1;
    return static_cast<int>(q);
}

void srand15(unsigned seed) { t_randSeed = seed; }

int rand15()
{
    // Unsigned arithmetic wraps at 2^32 by design; seed 1 yields 41 first.
    t_randSeed = t_randSeed * 214013u + 2531011u;
    return static_cast<int>((t_randSeed >> 16) & 0x7FFF);
}

void Beep()
{
    std::fputc('\a', stderr);
    std::fflush(stderr);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

}  // namespace win32

void CEvent::SetEvent()
{
    {
        std::lock_guard<std::mutex> g(m_m);
        m_set = true;
    }
    if (m_manual) m_cv.notify_all();
    else m_cv.notify_one();
}

void CEvent::ResetEvent()
{
    std::lock_guard<std::mutex> g(m_m);
    m_set = false;
}

bool CEvent::IsSet() const
{
    std::lock_guard<std::mutex> g(m_m);
    return m_set;
}

DWORD CEvent::Wait(DWORD ms)
{
    std::unique_lock<std::mutex> l(m_m);
    auto ready = [this] { return m_set; };
    if (ms == INFINITE) m_cv.wait(l, ready);
    else if (!m_cv.wait_for(l, std::chrono::milliseconds(ms), ready)) return WAIT_TIMEOUT;
    // Cleared under the lock that saw it set, so one SetEvent releases one waiter.
    if (!m_manual) m_set = false;
    return WAIT_OBJECT_0;
}

// Scaled time for tests: fixed waits pass sooner and the tick count still sees them whole.
#include "platform/win32/kernel.h"
#include "platform/win32/timescale.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(TimeScale, SleepAndTicksRunFasterTogetherAndNeverGoBack)
{
    using clock = std::chrono::steady_clock;
    const ULONGLONG before = win32::GetTickCount64();
    win32::SetTimeScale(20);
    EXPECT_GE(win32::GetTickCount64(), before);
    const ULONGLONG start = win32::GetTickCount64();
    const auto realStart = clock::now();
    win32::Sleep(1000);
    const auto real = clock::now() - realStart;
    const ULONGLONG seen = win32::GetTickCount64() - start;
    EXPECT_LT(real, std::chrono::milliseconds(400));
    EXPECT_GE(seen, 990u);  // the waiting code sees its second pass

    const ULONGLONG scaled = win32::GetTickCount64();
    win32::SetTimeScale(1);
    EXPECT_EQ(win32::GetTimeScale(), 1.0);
    EXPECT_GE(win32::GetTickCount64(), scaled);
    win32::SetTimeScale(0);  // not a factor: real time
    EXPECT_EQ(win32::GetTimeScale(), 1.0);
}

// Ending a child process at once.
#include "platform/win32/kernel.h"
#include "platform/win32/process.h"

#include <gtest/gtest.h>

TEST(Process, TerminateEndsARunningChildAndRefusesAnEndedOne)
{
    // Sleeps longer than the 30-second wait below, so a wait that succeeds means the child was
    // ended early.
    win32::HPROCESS p = win32::CreateProcessWithArguments({u"sleep", u"60"}, {});
    ASSERT_TRUE(p);
    EXPECT_EQ(win32::GetExitCodeProcess(p), win32::STILL_ACTIVE);
    EXPECT_TRUE(win32::TerminateProcess(p, 1));
    ASSERT_EQ(win32::WaitForProcess(p, 30000), WAIT_OBJECT_0);
    // 128 plus signal 9 (SIGKILL); the 1 given to TerminateProcess is not reported.
    EXPECT_EQ(win32::GetExitCodeProcess(p), 128u + 9u) << "killed";
    EXPECT_FALSE(win32::TerminateProcess(p, 1)) << "already ended";
    EXPECT_FALSE(win32::TerminateProcess(nullptr, 1));
    win32::CloseProcessHandle(p);
}

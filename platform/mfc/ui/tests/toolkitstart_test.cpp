// The program's start without a window system it can reach: a plain message and status 1, not the
// toolkit's abort; and the exit status of a start that could not complete and of an ordinary end.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/wnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct NoWindowSystem {
    const char* name;
    const char* platform;  // QT_QPA_PLATFORM, null for none
    const char* display;   // DISPLAY, null for none
    const char* expected;  // on standard error
};

// Runs in the death test's own process.
void StartWithout(const NoWindowSystem& c)
{
    if (c.platform) setenv("QT_QPA_PLATFORM", c.platform, 1);
    else unsetenv("QT_QPA_PLATFORM");
    if (c.display) setenv("DISPLAY", c.display, 1);
    else unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    static char arg0[] = "praxium";
    static char* argv[] = {arg0, nullptr};
    AfxWinMain(1, argv);
    std::_Exit(0);  // started after all
}

class ToolkitStart : public ::testing::TestWithParam<NoWindowSystem>
{
};

TEST_P(ToolkitStart, EndsWithAMessageAndStatusOne)
{
    // a fresh process: this one may have started the toolkit already
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWithout(GetParam()), ::testing::ExitedWithCode(1), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolkitStart,
    ::testing::Values(NoWindowSystem{"XcbWithoutDisplay", "xcb", nullptr, ": cannot open the display: DISPLAY is not set"},
                      NoWindowSystem{"NothingSet", nullptr, nullptr, ": cannot open the display: DISPLAY is not set"},
                      NoWindowSystem{"UnreachableDisplay", "xcb", ":65000", ": cannot open the display \":65000\""},
                      NoWindowSystem{"UnknownPlatform", "nosuchsystem", nullptr,
                                     ": cannot start the window system \"nosuchsystem\""}),
    [](const ::testing::TestParamInfo<NoWindowSystem>& info) { return std::string(info.param.name); });

// Takes an Escape key message, as a cancelled dialog leaves it last, then fails its start, ends
// its start on purpose (with a quit of its own) or runs and ends without a window.
enum class Start { Fails, HandsOver, Runs };
class EscapedApp : public CWinApp
{
public:
    explicit EscapedApp(Start start) : m_start(start) {}
    BOOL InitInstance() override
    {
        CWnd target;
        target.CreateEx(0, nullptr, u"target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        target.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        AfxPumpMessage();
        target.DestroyWindow();
        if (m_start == Start::HandsOver) ::PostQuitMessage(0);
        return m_start == Start::Runs ? TRUE : FALSE;
    }
    Start m_start;
};

void RunEscaped(Start start)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EscapedApp app(start);
    static char arg0[] = "praxium";
    static char* argv[] = {arg0, nullptr};
    std::_Exit(AfxWinMain(1, argv));
}

TEST(ExitStatus, OneAfterAStartThatFailedAndZeroAfterAnOrdinaryEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunEscaped(Start::Fails), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(RunEscaped(Start::HandsOver), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(RunEscaped(Start::Runs), ::testing::ExitedWithCode(0), "");
}

}  // namespace

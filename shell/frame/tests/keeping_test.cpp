// What the learner did reaches his file on every way out of a page: closing the program, a click
// in the tree while the first page still loads; and what must not be written is not: a finished
// exam's answers, another learner's last page.
#include "shell/frame/tests/shellrun.h"

#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/tests/web_fixture.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseview.h"
#include "shell/navbar.h"
#include "shell/userdatabase.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

using shelltest::ShellRun;
namespace fs = std::filesystem;

namespace {

std::string History(ShellRun& run) { return run.Eval("return window.external.GetHistory('Basics')"); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
        ::pclose(p);
    }
    return out;
}

// The independent reader's listing of a compound file: every element, streams in hex.
std::string Listing(const fs::path& file)
{
    return RunCommand("/usr/bin/python3 " + std::string(PRAXIUM_TEST_SOURCE_DIR) + "/platform/storage/tests/olefile_check.py '" +
                      file.string() + "'");
}

// The lines of the listing that name the scores.
std::string ScoreStreams(const fs::path& file)
{
    std::string listing = Listing(file);
    std::string scores;
    size_t at = 0;
    while ((at = listing.find(" ScoreDbg5 ", at)) != std::string::npos) {
        size_t begin = listing.rfind('\n', at) + 1, end = listing.find('\n', at);
        scores += listing.substr(begin, end - begin) + "\n";
        at = end;
    }
    return scores;
}

bool WaitForPage(ShellRun& run, const char16_t* name)
{
    return AfxPumpUntil([&] { return run.View() && run.View()->GetLocationURL().Find(name) >= 0 && run.View()->IsPageCompleted(); },
                        20000);
}

}  // namespace

TEST(Keeping, WhatIsTypedOnThePageIsKeptWhenTheProgramCloses)
{
    ShellRun run;
    run.logins = {{u"anna", u"secret"}};
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.ShowItem("Your notes"));
    run.Eval("document.getElementById('txtVoltage').value = '6.6'; return 1");
    // the close box and File > Exit, both end in the frame's close
    run.Stop();

    run.logins = {{u"anna", u"secret"}};
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitForPage(run, u"inputs.htm"));
    ASSERT_TRUE(AfxPumpUntil([&] { return run.EnteredCount() > 0; }, 20000));
    EXPECT_EQ(run.Eval("return document.getElementById('txtVoltage').value"), "\"6.6\"");
    EXPECT_TRUE(Has(History(run), "inputs")) << History(run);

    // the desktop session ending asks first: the page is left then, from what is typed now
    run.Eval("document.getElementById('txtVoltage').value = '7.7'; return 1");
    ASSERT_TRUE(AfxQueryEndSession());
    const fs::path file = run.Root() / "Users" / "anna" / "anna.dat";
    EXPECT_TRUE(Has(Listing(file), "37002e003700")) << "7.7 in the learner's file";
}

TEST(Keeping, AClickInTheTreeWhileTheFirstPageLoadsLosesNothing)
{
    ShellRun run;
    run.logins = {{u"anna", u"secret"}};
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.ShowItem("Your progress"));
    run.Stop();

    // the next start opens that page again, whose script starts its content object on load;
    // the learner clicks before the page has loaded, and the start call arrives after the click
    run.logins = {{u"anna", u"secret"}};
    ASSERT_TRUE(run.Start());
    ASSERT_FALSE(run.View()->IsPageCompleted());
    ASSERT_TRUE(run.Tree()->SelectItem(run.Item("Your notes")));
    run.View()->ScoInit();
    ASSERT_TRUE(WaitForPage(run, u"inputs.htm"));
    ASSERT_TRUE(AfxPumpUntil([&] { return run.EnteredCount() > 0; }, 20000));
    run.Eval("document.getElementById('txtVoltage').value = '4.2'; return 1");
    ASSERT_TRUE(run.ShowItem("Welcome"));
    ASSERT_TRUE(run.ShowItem("Your notes"));
    EXPECT_EQ(run.Eval("return document.getElementById('txtVoltage').value"), "\"4.2\"");
    EXPECT_TRUE(Has(History(run), "inputs")) << History(run);

    // a content object started on its own page ends with it, its visit recorded
    ASSERT_TRUE(run.ShowItem("Your progress"));
    ASSERT_TRUE(AfxPumpUntil([&] { return run.View()->IsContentActive(); }, 10000));
    ASSERT_TRUE(run.ShowItem("Welcome"));
    EXPECT_FALSE(run.View()->IsContentActive());
    EXPECT_TRUE(Has(History(run), "progress")) << History(run);
}

TEST(Keeping, AFinishedExamWritesNothingMore)
{
    ShellRun run;
    run.logins = {{u"examinee", u"pw"}};
    ASSERT_TRUE(run.Start());
    CMainFrame* frame = run.Frame();
    CNavBar* bar = frame->GetNavBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(WaitForPage(run, u"start.htm"));
    ASSERT_TRUE(AfxPumpUntil([&] { return run.EnteredCount() > 0; }, 20000));
    auto next = [&] {
        const int before = run.EnteredCount();
        bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NAV_NEXT, BN_CLICKED), 0);
        return run.WaitForNextPage(before);
    };
    ASSERT_TRUE(next());
    ASSERT_TRUE(frame->IsExamRunning());
    EXPECT_EQ(run.Eval("document.querySelector('input[type=radio]').checked = true; return window.external.ScoSaveScore()"), "true");

    const int before = run.EnteredCount();
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NAV_FINISH, BN_CLICKED), 0);  // 9019 answered Yes
    ASSERT_FALSE(frame->IsExamRunning());
    run.WaitForNextPage(before);
    webtest::PumpFor(300);
    const fs::path file = run.Root() / "Users" / "examinee" / "examinee.dat";
    const std::string scores = ScoreStreams(file);
    ASSERT_FALSE(scores.empty());
    // the page's own save button, a wrong answer this time
    EXPECT_EQ(run.Eval("var r = document.querySelector('input[type=radio]:not(:checked)'); if (r) r.checked = true;"
                       "return window.external.ScoSaveScore()"),
              "false");
    webtest::PumpFor(300);
    EXPECT_EQ(ScoreStreams(file), scores);
}

TEST(Keeping, ALoginThatFailedLeavesNoPageToTheNextLearner)
{
    ShellRun run;
    run.logins = {{u"anna", u"secret"}};
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.ShowItem("Your notes"));
    run.Stop();

    // Anna's password is wrong; Bert makes his account in the same login
    run.logins = {{u"anna", u"wrong"}, {u"bert", u"pw"}};
    run.messages.clear();
    ASSERT_TRUE(run.Start());
    ASSERT_EQ(run.Frame()->GetUserDataStore()->m_strLoginName.ToUtf8(), "bert");
    EXPECT_EQ(run.Frame()->GetUserDataStore()->GetLastBook().ToUtf8(), "");
    ASSERT_TRUE(WaitForPage(run, u"intro.html")) << run.View()->GetLocationURL().ToUtf8();
    ASSERT_TRUE(run.ShowItem("Welcome"));
    EXPECT_FALSE(Has(History(run), "inputs")) << History(run);
}

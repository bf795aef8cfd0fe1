/*
 * Starts the program with prepared logins, categories and arguments and checks how far it gets and
 * what it asked on the way. Each test or table row has a ShellRun of its own, so it begins with a
 * fresh copy that does not know the learner; a second Start on the same object sees what the first
 * one left on disk. Recorded messages, lists and prompt counts add up across such starts unless
 * the test clears them, while an answered login prompt uses up a queued login.
 */
#include "shell/frame/tests/shellrun.h"

#include "framework/cmdlineparser.h"
#include "framework/resourcelanguagemanager.h"
#include "hardware/verface.h"
#include "platform/mfc/ui/dc.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseview.h"
#include "shell/userdatabase.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>

using shelltest::ShellRun;
namespace fs = std::filesystem;

namespace {

bool Has(const std::vector<std::string>& texts, const std::string& part)
{
    for (const auto& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(ShellStartUp, NewLearnerReachesTheCatalogueAndTheNextStartOpensHisLastCourse)
{
    ShellRun run;
    run.logins = {{u"anna", u"secret"}};
    run.category = 0;  // the configuration's first: Electrical Engineering
    ASSERT_TRUE(run.Start());
    // No answers are queued, so the hook itself accepts this box and the start goes on to the
    // category list.
    EXPECT_TRUE(Has(run.messages, "The user \"anna\" is not currently registered"));
    ASSERT_EQ(run.categoryLists.size(), 1u);
    EXPECT_EQ(run.categoryLists[0].size(), 2u);
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->IsContentBarShown());
    EXPECT_TRUE(run.App().IsCategorySelectable());
    // only the chosen category's course, without a group row
    ASSERT_TRUE(run.Item("Welcome"));
    EXPECT_FALSE(run.Item("Introduction to digital logic"));
    EXPECT_FALSE(run.Item("Electrical Engineering"));
    EXPECT_TRUE(fs::exists(run.Root() / "Users" / "anna" / "anna.dat") || fs::exists(run.Root() / "Users" / "anna.dat"));

    {
        const fs::path shots = fs::path(PRAXIUM_BUILD_DIR) / "screenshots";
        fs::create_directories(shots);
        run.Tree()->Expand(run.Item("Chapter 1: Measuring voltage"), TVE_EXPAND);
        // the program's own start page, since this learner has no last course yet
        EXPECT_TRUE(AfxPumpUntil([&] { return run.View()->GetLocationURL().Find(u"intro.html") >= 0 && run.View()->IsPageCompleted(); },
                                 20000));
        // The condition never holds, so this just pumps messages for the full 400 ms before the
        // picture is taken.
        AfxPumpUntil([] { return false; }, 400);
        AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8((shots / "shell-catalogue.png").string()));
    }
    ASSERT_TRUE(run.ShowItem("Welcome"));
    const CString page = run.View()->GetLocationURL();
    run.Stop();

    // The first start used up the login, so it is queued again; the messages are cleared so that
    // the check below sees this start's alone.
    run.logins = {{u"anna", u"secret"}};
    run.messages.clear();
    ASSERT_TRUE(run.Start());
    EXPECT_FALSE(Has(run.messages, "not currently registered"));
    HTREEITEM selected = run.Tree()->GetSelectedItem();
    ASSERT_TRUE(selected) << run.Frame()->GetUserDataStore()->GetLastBook().ToUtf8() << " / " << page.ToUtf8();
    EXPECT_EQ(run.Tree()->GetItemText(selected).ToUtf8(), "Welcome") << page.ToUtf8();
}

TEST(ShellStartUp, CancellingTheCategoryAtStartEndsAndTheSameCategoryAgainReloadsNothing)
{
    ShellRun run;
    run.logins = {{u"anna", u"secret"}};
    run.category = -1;
    EXPECT_FALSE(run.Start());

    run.logins = {{u"anna", u"secret"}};
    run.category = 0;
    ASSERT_TRUE(run.Start());
    HTREEITEM first = run.Tree()->GetRootItem();
    ASSERT_TRUE(first);
    // command 9008 with the same category again: the tree keeps its items
    run.Frame()->SendMessage(WM_COMMAND, 9008);
    EXPECT_EQ(run.Tree()->GetRootItem(), first);
    // The hook stores a list before it answers, so the cancelled start counts as well; nothing
    // clears the lists in between.
    EXPECT_EQ(run.categoryLists.size(), 3u) << "the cancelled start, this start, command 9008";
}

TEST(ShellStartUp, SwitchesAndFileArguments)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> args;
        bool starts;
        int prompts;  // login prompts seen
    };
    // The manifest is taken from the build's sample, not from a run's copy, because the table is
    // filled before any ShellRun exists.
    const std::string manifest = (fs::path(PRAXIUM_BUILD_DIR) / "praxium-sample" / "Courses" / "Logic" / "imsmanifest.xml").string();
    const std::u16string manifest16(CString::FromUtf8(manifest).GetString());
    const Case cases[] = {
        // a preview needs no login and keeps nothing
        {"preview", {u"-preview", manifest16}, true, 0},
        {"preview of a missing file ends silently", {u"-preview", u"/nonexistent/imsmanifest.xml"}, false, 0},
        // a document file name is never opened; the start goes on to the login
        {"file argument", {u"-lang", u"1033", u"/tmp/some.prxl"}, true, 1},
    };
    for (const Case& c : cases) {
        ShellRun run;
        run.logins = {{u"anna", u"secret"}};
        run.category = 0;
        EXPECT_EQ(run.Start(c.args), c.starts) << c.name;
        EXPECT_EQ(run.loginPrompts, c.prompts) << c.name;
        // Only the preview row both starts and expects no prompt, so the exam mode checks apply to
        // it alone.
        if (c.starts && c.prompts == 0) {
            EXPECT_TRUE(run.App().IsExamMode()) << c.name;
            EXPECT_FALSE(run.App().IsCategorySelectable()) << c.name;
            EXPECT_TRUE(run.Item("Logic gates")) << c.name;
        }
        // Boxes are allowed just where a prompt is expected, since anna is unknown in a fresh
        // copy; the missing file must end the start without one.
        EXPECT_TRUE(run.messages.empty() || c.prompts > 0) << c.name << ": " << (run.messages.empty() ? "" : run.messages[0]);
    }
}

TEST(ShellStartUp, ForceLoginIsHonouredOnlyBeforeAnUnknownSwitch)
{
    // "Login" 1 takes the name of the desktop session: no prompt unless "forcelogin" asks for one
    for (bool unknownFirst : {false, true}) {
        ShellRun run;
        run.EditConfig("Login=\"0\"", "Login=\"1\"");
        run.logins = {{u"anna", u"secret"}};
        run.category = 0;
        std::vector<std::u16string> args{u"-lang", u"1033"};
        if (unknownFirst) args.push_back(u"-bogus");
        args.push_back(u"-forcelogin");
        // The result is left unchecked, as only the prompt count matters: -lang 1033 -forcelogin
        // gives 1, -lang 1033 -bogus -forcelogin gives 0.
        run.Start(args);
        EXPECT_EQ(run.loginPrompts, unknownFirst ? 0 : 1) << unknownFirst;
    }
}


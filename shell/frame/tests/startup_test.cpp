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
        AfxPumpUntil([] { return false; }, 400);
        AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8((shots / "shell-catalogue.png").string()));
    }
    ASSERT_TRUE(run.ShowItem("Welcome"));
    const CString page = run.View()->GetLocationURL();
    run.Stop();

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
        if (c.starts && c.prompts == 0) {
            EXPECT_TRUE(run.App().IsExamMode()) << c.name;
            EXPECT_FALSE(run.App().IsCategorySelectable()) << c.name;
            EXPECT_TRUE(run.Item("Logic gates")) << c.name;
        }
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
        run.Start(args);
        EXPECT_EQ(run.loginPrompts, unknownFirst ? 0 : 1) << unknownFirst;
    }
}

namespace {

// Items of one level that share a mnemonic ("&x"; "&&" is none), and the same below.
void SharedMnemonics(HMENU menu, const std::string& where, std::vector<std::string>& out)
{
    std::map<char16_t, std::string> seen;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        char16_t buf[256] = {};
        ::GetMenuString(menu, static_cast<UINT>(i), buf, 255, MF_BYPOSITION);
        const std::u16string text = buf;
        if (HMENU sub = ::GetSubMenu(menu, i)) SharedMnemonics(sub, where + " > " + CString(buf).ToUtf8(), out);
        for (size_t k = 0; k + 1 < text.size(); ++k) {
            if (text[k] != u'&') continue;
            if (text[k + 1] == u'&') {
                ++k;
                continue;
            }
            const char16_t c = text[k + 1] < 128 ? static_cast<char16_t>(std::tolower(text[k + 1])) : text[k + 1];
            auto [at, fresh] = seen.emplace(c, CString(buf).ToUtf8());
            if (!fresh) out.push_back(where + ": \"" + at->second + "\" and \"" + CString(buf).ToUtf8() + "\"");
            break;
        }
    }
}

}  // namespace

// The menus as the frame builds them (the instruments' menu of a card, the instruments' help
// entry, the views) give each mnemonic once, in either language.
TEST(ShellStartUp, TheFramesMenusGiveEachMnemonicOnceInEitherLanguage)
{
    // the program's German satellite beside this test program, as it lies beside the program
    const CResourceLanguageManager::Location self = CResourceLanguageManager::ProgramLocation();
    const fs::path satellite = fs::path(self.folder.ToUtf8()) / "1031" / (self.moduleName.ToUtf8() + ".res");
    const bool placed = !fs::exists(satellite);
    if (placed) {
        fs::create_directories(satellite.parent_path());
        fs::create_symlink(fs::path(PRAXIUM_BUILD_DIR) / "bin" / "1031" / "praxium.res", satellite);
    }
    CMainFrame::SetProbe([] { return std::make_shared<CStreamNUL>(); });
    for (const char16_t* language : {u"1033", u"1031"}) {
        SCOPED_TRACE(CString(language).ToUtf8());
        ShellRun run;
        run.logins = {{u"anna", u"secret"}};
        run.category = 0;
        ASSERT_TRUE(run.Start({u"-lang", language}));
        run.Frame()->SendMessage(WM_COMMNOTIFY, 501, 10);  // a card's toolset: its instruments' menu
        HMENU bar = run.Frame()->GetShownMenu();
        ASSERT_TRUE(bar);
        EXPECT_GE(::GetMenuItemCount(bar), 7) << "File, Course, View, Options, Tools, Instruments, Help";
        char16_t first[64] = {};
        ::GetMenuString(bar, 0, first, 63, MF_BYPOSITION);
        EXPECT_EQ(CString(first), CString(language == std::u16string(u"1031") ? u"&Datei" : u"&File"));
        std::vector<std::string> shared;
        SharedMnemonics(bar, "menu bar", shared);
        for (const std::string& s : shared) ADD_FAILURE() << s;
        run.Stop();
    }
    CMainFrame::SetProbe(nullptr);
    if (placed) fs::remove_all(satellite.parent_path());
}

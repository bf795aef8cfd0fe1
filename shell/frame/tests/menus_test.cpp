// The frame's menus as it builds them, in either language. This program has a folder of its own,
// with the program's German satellite beside it, so that no other test program meets a satellite.
#include "shell/frame/tests/shellrun.h"

#include "framework/resourcelanguagemanager.h"
#include "hardware/verface.h"
#include "platform/mfc/ui/menu.h"
#include "shell/frame/mainframe.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

using shelltest::ShellRun;
namespace fs = std::filesystem;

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
    // the build puts the program's German satellite beside this test program, as it lies beside
    // the program
    const CResourceLanguageManager::Location self = CResourceLanguageManager::ProgramLocation();
    const fs::path satellite = fs::path(self.folder.ToUtf8()) / "1031" / (self.moduleName.ToUtf8() + ".res");
    ASSERT_TRUE(fs::exists(satellite)) << satellite;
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
}

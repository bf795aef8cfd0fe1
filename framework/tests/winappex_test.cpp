/*
 * Runs the application's start-up with a scripted user to check how the interface language is
 * chosen, stored and applied. Each test builds a TestApp whose language manager reads a given
 * folder, installs a modal hook that records and answers the language dialog, and calls
 * InitInstance; then it checks the hook's record, the manager or the profile values. The hook has
 * to be set before InitInstance, because the dialog opens inside that call. Choices go into
 * temporary registries, and the fixture puts back the locale, UI language and code page after each
 * test.
 */
#include "framework/ktframewndex.h"
#include "framework/sellangdlg.h"
#include "framework/winappex.h"
#include "platform/mfc/ui/dc.h"
#include "platform/registry/tests/temp_registry.h"
#include "resources/praxium/ids/framework_app.h"
#include "ui_fixture.h"

#include "platform/win32/codepage.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const char16_t* kSettings = u"Settings";

// Swaps two surroundings of the start-up: the satellite folder comes from the constructor and the
// Shift key from a flag. The manager is mutable because the const override hands out a non-const
// reference to it.
struct TestApp : CWinAppEx
{
    explicit TestApp(CString folder) : CWinAppEx(u"Lab"), manager({folder, u"praxium"}) { manager.Install(); }
    // This body runs before the member is destroyed, so the process-wide manager is installed
    // again while the one it replaces still exists.
    ~TestApp() override { GetResourceLanguageManager().Install(); }
    CResourceLanguageManager& LanguageManager() const override { return manager; }
    bool IsLanguageKeyDown() const override { return shift; }
    mutable CResourceLanguageManager manager;
    bool shift = false;
};

struct RefreshFrame : CKTFrameWndEx
{
    int refreshed = 0;
    void RefreshView() override { ++refreshed; }
};

// What the language dialog showed, and how it was answered.
struct DialogAnswer
{
    int shown = 0;
    std::vector<CString> entries;
    int pick = -1;  // index to select, -1 leaves the selection
    bool tick = false;
    UINT end = IDOK;  // IDOK, IDCANCEL (Escape) or WM_CLOSE (the close box)
    CString screenshot;
};

// The hook keeps a reference, so the answer must outlive every dialog opened while the hook is
// set. The entries are recorded in list order, which makes an index into them the same number that
// pick takes.
void AnswerLanguageDialog(DialogAnswer& a)
{
    AfxSetModalHook([&a](HWND h) {
        ++a.shown;
        HWND list = ::GetDlgItem(h, IDC_LANG_LIST);
        int n = static_cast<int>(::SendMessage(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // CB_GETLBTEXT is not told the buffer size, so an entry may have at most 127
            // characters plus the terminator.
            char16_t buf[128] = {};
            ::SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            a.entries.emplace_back(buf);
        }
        if (a.pick >= 0) ::SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(a.pick), 0);
        if (a.tick) ::CheckDlgButton(h, IDC_LANG_DONT_ASK, BST_CHECKED);
        // The list is dropped down and pending messages are handled first, so that the open list
        // is painted when the picture is taken.
        if (!a.screenshot.IsEmpty()) {
            ::SendMessage(list, CB_SHOWDROPDOWN, TRUE, 0);
            AfxPumpPendingMessages();
            AfxSaveWindowImage(h, a.screenshot);
            ::SendMessage(list, CB_SHOWDROPDOWN, FALSE, 0);
        }
        // Selection and tick are in place before this point, because either message ends the
        // dialog. The close box sends WM_CLOSE itself; the two button ids travel as WM_COMMAND.
        if (a.end == WM_CLOSE) ::SendMessage(h, WM_CLOSE, 0, 0);
        else ::SendMessage(h, WM_COMMAND, a.end, 0);
    });
}

class StartUp : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        AfxSetCommandLineArgs({u"praxium"});
        m_locale = win32::GetThreadLocale();
        m_uiLanguage = win32::GetThreadUILanguage();
        m_acp = win32::GetACP();
    }
    void TearDown() override
    {
        // The hook refers to an answer local to the test body, which is gone by now.
        AfxSetModalHook(nullptr);
        AfxSetCommandLineArgs({});
        // later tests run in the language they started in
        win32::SetThreadLocale(m_locale);
        win32::SetThreadUILanguage(m_uiLanguage);
        win32::SetACP(m_acp);
        UiTest::TearDown();
    }
    LCID m_locale = 0;
    LANGID m_uiLanguage = 0;
    UINT m_acp = 0;
    static CString BinDir() { return CString::FromUtf8(PRAXIUM_BIN_DIR); }
    TempRegistry reg;
};

}  // namespace

TEST_F(StartUp, LangSwitchAppliesGermanWithoutDialogOrStoredChoice)
{
    // The switch takes the language id in decimal: 1031 is 0x0407, German.
    AfxSetCommandLineArgs({u"praxium", u"/lang", u"1031"});
    TestApp app(BinDir());
    DialogAnswer a;
    AnswerLanguageDialog(a);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(a.shown, 0);
    EXPECT_EQ(app.manager.GetCurrentLanguage(), 0x0407);
    EXPECT_TRUE(app.manager.GetSatellite());
    // The fallback of -1 comes back, so the switch took effect for this run without LangID being
    // written.
    EXPECT_EQ(app.GetProfileInt(kSettings, u"LangID", -1), static_cast<UINT>(-1));
    EXPECT_EQ(app.GetRuntimeLocaleName(), CString(u"german"));
    CString ready;
    ready.LoadString(57345);
    EXPECT_EQ(ready, CString(u"Bereit"));
}

// A stored ChooseLanguage of 0 suppresses the dialog, and a held Shift key overrides it. With
// Shift, the answer is a plain OK with no pick, so the stored English stays selected.
TEST_F(StartUp, StoredChoiceAndShiftDecideWhetherTheDialogShows)
{
    for (bool shift : {false, true}) {
        TestApp app(BinDir());
        app.SetRegistryKey(u"VARONEX");
        app.WriteProfileInt(kSettings, u"ChooseLanguage", 0);
        app.WriteProfileInt(kSettings, u"LangID", 0x0409);
        app.shift = shift;
        DialogAnswer a;
        AnswerLanguageDialog(a);
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(a.shown, shift ? 1 : 0) << shift;
        EXPECT_EQ(app.manager.GetCurrentLanguage(), 0x0409);
        EXPECT_EQ(app.GetRuntimeLocaleName(), CString(u"english"));
        AfxSetModalHook(nullptr);
    }
}

// Escape and the close box dismiss the start-up form: the working language stays, nothing is
// stored, and the next start asks again.
TEST_F(StartUp, EscapeOrTheCloseBoxKeepsTheWorkingLanguageAndStoresNothing)
{
    for (UINT end : {UINT(IDCANCEL), UINT(WM_CLOSE)}) {
        // A registry for each round, so that nothing stored in the Escape round can reach the
        // close box round.
        TempRegistry own;
        TestApp app(BinDir());
        app.SetRegistryKey(u"VARONEX");
        app.WriteProfileInt(kSettings, u"LangID", 0x0407);
        DialogAnswer a;
        // A different language and the tick are set on purpose: dismissing the dialog has to
        // discard both.
        a.pick = 0;
        a.tick = true;
        a.end = end;
        AnswerLanguageDialog(a);
        ASSERT_TRUE(app.InitInstance()) << end;
        EXPECT_EQ(a.shown, 1) << end;
        EXPECT_EQ(app.manager.GetCurrentLanguage(), 0x0407) << end;
        EXPECT_EQ(app.GetProfileInt(kSettings, u"LangID", 0), 0x0407u) << end;
        // 7 is neither of the values the dialog stores (0 or 1), so getting it back proves that
        // the value is absent.
        EXPECT_EQ(app.GetProfileInt(kSettings, u"ChooseLanguage", 7), 7u) << end;
        AfxSetModalHook(nullptr);
    }
}

TEST_F(StartUp, TickBoxStoresNoMoreAskingAndChangeLanguageAsksAgain)
{
    TestApp app(BinDir());
    DialogAnswer a;
    a.pick = 1;  // English (own module) first, then the German satellite
    a.tick = true;
    AnswerLanguageDialog(a);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_EQ(a.shown, 1);
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0], CString(u"English"));
    EXPECT_EQ(a.entries[1], CString(u"Deutsch"));
    EXPECT_EQ(app.GetProfileInt(kSettings, u"LangID", 0), 0x0407u);
    // The fallback is 1, so a 0 here can only have been stored.
    EXPECT_EQ(app.GetProfileInt(kSettings, u"ChooseLanguage", 1), 0u);
    EXPECT_EQ(app.manager.GetCurrentLanguage(), 0x0407);

    // the command, from German back to English, with a frame to refresh
    auto* frame = new RefreshFrame;
    ASSERT_TRUE(frame->Create(nullptr, u"Lab"));
    app.m_pMainWnd = frame;
    DialogAnswer again;
    again.pick = 0;
    AnswerLanguageDialog(again);
    app.OnChangeLanguage();
    EXPECT_EQ(again.shown, 1);
    EXPECT_EQ(app.GetProfileInt(kSettings, u"LangID", 0), 0x0409u);
    // The second dialog was confirmed without a tick, which turns the 0 stored by the first one
    // back into 1.
    EXPECT_EQ(app.GetProfileInt(kSettings, u"ChooseLanguage", 0), 1u);
    EXPECT_EQ(app.manager.GetCurrentLanguage(), 0x0409);
    EXPECT_EQ(frame->refreshed, 1);
    // Cleared first, so that the application does not point to a destroyed window.
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

// An empty folder leaves English, the module's own language, as the sole entry. The dialog then
// ends before the hook sees it, yet the result is stored as after a normal OK.
TEST_F(StartUp, OneLanguageClosesTheDialogByItself)
{
    TempRegistry own;
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char t[] = "/tmp/praxium-lang-XXXXXX";
    fs::path empty = mkdtemp(t);
    {
        // The inner scope destroys the application before its folder is deleted.
        TestApp app(CString::FromUtf8(empty.string()));
        DialogAnswer a;
        AnswerLanguageDialog(a);
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(a.shown, 0);
        EXPECT_EQ(app.GetProfileInt(kSettings, u"LangID", 0), 0x0409u);
        EXPECT_EQ(app.GetProfileInt(kSettings, u"ChooseLanguage", 0), 1u);
    }
    fs::remove_all(empty);
}

TEST_F(StartUp, TwoVariantsOfOneLanguageShowTheirCountries)
{
    char t[] = "/tmp/praxium-lang-XXXXXX";
    fs::path dir = mkdtemp(t);
    // Both folders get the same German file, because the folder name decides the language listed.
    // 1046 is 0x0416 and 2070 is 0x0816: the same primary language 0x16 with different
    // sublanguages, hence the countries in the texts.
    for (const char* id : {"1046", "2070"}) {
        fs::create_directories(dir / id);
        fs::copy_file(fs::path(PRAXIUM_BIN_DIR) / "1031" / "praxium.res", dir / id / "praxium.res");
    }
    fs::create_directories(dir / "0");      // no language
    fs::create_directories(dir / "1036");   // no satellite in it
    {
        TestApp app(CString::FromUtf8(dir.string()));
        DialogAnswer a;
        a.screenshot = CString::FromUtf8(std::string(PRAXIUM_BUILD_DIR) + "/screenshots/language-dialog.png");
        fs::create_directories(std::string(PRAXIUM_BUILD_DIR) + "/screenshots");
        a.pick = 2;
        AnswerLanguageDialog(a);
        ASSERT_TRUE(app.InitInstance());
        // English plus the two variants; the folders "0" and "1036" add no entry.
        ASSERT_EQ(a.entries.size(), 3u);
        EXPECT_EQ(a.entries[0], CString(u"English"));
        EXPECT_EQ(a.entries[1].str(), std::u16string(u"Portugu\u00eas (Brasil)"));
        EXPECT_EQ(a.entries[2].str(), std::u16string(u"Portugu\u00eas (Portugal)"));
        EXPECT_EQ(app.GetProfileInt(kSettings, u"LangID", 0), 2070u);

        // the "Lang" filter of the machine settings narrows the list
        TempRegistry::Write(reg.MachineFile(),
                            "Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\n"
                            "\"LangPTB\"=\"1\"\n"
                            "\"LangENU\"=\"1\"\n");
        // The filter names no entry for 2070, so 1046 is the one Portuguese variant left and its
        // text loses the country.
        CSelLangDlg dlg(true);
        auto entries = dlg.CollectLanguages();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].language, 1046);
        EXPECT_EQ(entries[1].text.str(), std::u16string(u"Portugu\u00eas"));
    }
    fs::remove_all(dir);
}

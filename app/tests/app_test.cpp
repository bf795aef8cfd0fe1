/*
 * Checks the program's user interface in two ways. AppUi opens the About box inside the test
 * process, where a modal hook reads the dialog's controls and closes it again. TwoStarts runs the
 * built program as separate processes in a temporary folder and learns their state from the
 * instance socket, the log and the exit codes. Both touch state that outlives a test, such as
 * hooks, languages and environment variables, and put it back at the end.
 */
#include "shell/frame/theapp.h"
#include "framework/aboutdlg.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/resources/chain.h"
#include "platform/win32/kernel.h"
#include "platform/win32/languages.h"
#include "framework/resourcelanguagemanager.h"
#include "platform/win32/process.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/afx.h"
#include "resources/praxium/ids/app.h"
#include "resources/praxium/ids/framework_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string Shots()
{
    std::string dir = std::string(PRAXIUM_BUILD_DIR) + "/screenshots";
    fs::create_directories(dir);
    return dir;
}

class AppUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        GetResourceLanguageManager();
        AfxInstallStringLoader();
        AfxPumpPendingMessages();
        AfxSetCommandLineArgs({u"praxium"});
        app.SetRegistryKey(IDS_COMPANY_KEY);
    }
    // The hooks hold references to a test's local variables, so none may stay installed once the
    // test body has returned.
    void TearDown() override
    {
        AfxSetModalHook(nullptr);
        AfxSetCommandLineArgs({});
    }
    // Declared before app, so it is in place when the application object is constructed and goes
    // after it.
    TempRegistry reg;
    CTheApp app;
};

}  // namespace

TEST_F(AppUi, AboutBoxShowsVersionAndItsLinkInEachState)
{
    int shown = 0;
    CString caption, version, copyright;
    // Runs while the About box is open. It gathers the texts and sends IDOK itself, so OnAppAbout
    // returns without a user; the checks on the texts follow after that.
    AfxSetModalHook([&](HWND h) {
        ++shown;
        CWnd* dlg = CWnd::FromHandle(h);
        dlg->GetWindowText(caption);
        dlg->GetDlgItemText(IDC_ABOUT_VERSION, version);
        dlg->GetDlgItemText(IDC_ABOUT_COPYRIGHT, copyright);
        auto* link = dynamic_cast<CHyperLink*>(CWnd::FromHandlePermanent(::GetDlgItem(h, IDC_ABOUT_COPYRIGHT)));
        ASSERT_TRUE(link);
        EXPECT_EQ(link->GetURL(), CString(u"https://www.varonex.example/"));
        EXPECT_NE(::SendMessage(::GetDlgItem(h, IDC_ABOUT_ICON), STM_GETICON, 0, 0), 0) << "the program icon";
        AfxSaveWindowImage(h, CString::FromUtf8(Shots() + "/about-link-plain.png"));
        // The point (3, 3) is meant to lie on the link and (900, 900) below outside it, so the
        // pointer enters and leaves. Pending messages are handled before the next picture, so the
        // repaint is in it.
        link->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        AfxPumpPendingMessages();
        AfxSaveWindowImage(h, CString::FromUtf8(Shots() + "/about-link-hovered.png"));
        link->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(900, 900));
        link->SetVisited(true);
        AfxPumpPendingMessages();
        AfxSaveWindowImage(h, CString::FromUtf8(Shots() + "/about-link-visited.png"));
        ::SendMessage(h, WM_COMMAND, IDOK, 0);
    });
    app.OnAppAbout();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(caption, CString(u"About PRAXIUM"));
    EXPECT_EQ(version.Left(8), CString(u"Version "));
    // "Version " has eight characters, so a longer text has something after the word.
    EXPECT_GT(version.GetLength(), 8);
    EXPECT_EQ(copyright.Find(u"VARONEX") >= 0, true) << copyright.ToUtf8();
}

// The About box describes the program in the language of the interface.
TEST_F(AppUi, AboutBoxSpeaksTheInterfaceLanguage)
{
    struct Case
    {
        LANGID language;
        const char16_t* caption;
        const char16_t* description;
    };
    const Case cases[] = {
        {0x0409, u"About PRAXIUM", u"PRAXIUM laboratory and training system"},
        {0x0407, u"Info über PRAXIUM", u"PRAXIUM Labor- und Trainingssystem"},
    };
    const LANGID before = win32::GetThreadUILanguage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each pass has its own manager, destroyed when the pass ends, so the shared one has to be
        // installed again after the loop.
        CResourceLanguageManager languages({CString::FromUtf8(PRAXIUM_BIN_DIR), u"praxium"});
        languages.Install();
        languages.LoadLanguageResourceDll(c.language);
        languages.SetUiLanguage(c.language);
        CString caption, description;
        AfxSetModalHook([&](HWND h) {
            CWnd::FromHandle(h)->GetWindowText(caption);
            CWnd::FromHandle(h)->GetDlgItemText(IDC_ABOUT_DESCRIPTION, description);
            ::SendMessage(h, WM_COMMAND, IDOK, 0);
        });
        app.OnAppAbout();
        EXPECT_EQ(caption, CString(c.caption));
        EXPECT_EQ(description, CString(c.description));
        // This hook refers to the pass's caption and description, which end with it.
        AfxSetModalHook(nullptr);
    }
    GetResourceLanguageManager().Install();
    win32::SetThreadUILanguage(before);
    win32::SetThreadLocale(before);
    AfxSetToolkitLanguage(win32::LANGID_ENGLISH_US);
}

namespace {

// The real program, started with the test's registry and socket folders.
class TwoStarts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
        char t[] = "/tmp/praxium-inst-XXXXXX";
        dir = mkdtemp(t);
        fs::create_directories(dir / "run");
        fs::permissions(dir / "run", fs::perms::owner_all);
        fs::create_directories(dir / "reg");
        for (const char* n : {"XDG_RUNTIME_DIR", "PRAXIUM_REGISTRY_DIR", "PRAXIUM_INSTANCE_LOG", "QT_QPA_PLATFORM"}) {
            const char* v = std::getenv(n);
            // The copies are taken before setenv changes anything. "\x01" marks a variable that
            // was not set, to tell it from one set to an empty string; TearDown then unsets it.
            saved.emplace_back(n, v ? std::string(v) : std::string("\x01"));
        }
        ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        ::setenv("PRAXIUM_REGISTRY_DIR", (dir / "reg").c_str(), 1);
        ::setenv("PRAXIUM_INSTANCE_LOG", (dir / "log.txt").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // the sample installation: the program starts up to its login and waits there
        std::ofstream machine(dir / "reg" / "machine.reg");
        machine << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\n"
                << "\"ConfigFile\"=\"" << PRAXIUM_BUILD_DIR << "/praxium-sample/Praxium.config\"\n";
    }
    void TearDown() override
    {
        // Ends the processes first, so none still uses the folder that remove_all deletes below.
        for (auto* p : running) {
            ::kill(win32::GetProcessId(p), SIGKILL);
            win32::WaitForProcess(p, 5000);
            win32::CloseProcessHandle(p);
        }
        for (auto& [n, v] : saved) {
            if (v == "\x01") ::unsetenv(n);
            else ::setenv(n, v.c_str(), 1);
        }
        fs::remove_all(dir);
    }
    win32::HPROCESS Start()
    {
        // The quotes keep a path with spaces together as one argument; 1033 is 0x0409, US English.
        CString line = CString(u"\"") + CString::FromUtf8(std::string(PRAXIUM_BIN_DIR) + "/praxium") + u"\" /lang 1033";
        win32::HPROCESS p = win32::CreateProcess(line.str());
        if (p) running.push_back(p);
        return p;
    }
    // Polls every 10 ms, up to 18000 times, so about three minutes pass before it gives up. The
    // file's time must not lie before started: after a kill the old socket still exists and would
    // otherwise pass for a new one.
    bool WaitForListener(const std::string& log)
    {
        fs::path sock = dir / "run" / "praxium" / "FRM:praxium.sock";
        // a sanitizer build on a loaded machine takes long to show its window: the bound only
        // ends a test that would otherwise hang
        for (int i = 0; i < 18000; ++i) {
            // the socket is answered once the frame is shown; a stale one is replaced
            if (fs::exists(sock) && fs::last_write_time(sock) >= started) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string Log()
    {
        std::ifstream in(dir / "log.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
    std::vector<std::pair<const char*, std::string>> saved;
    std::vector<win32::HPROCESS> running;
    // The earliest possible time, so the first wait accepts whatever socket appears.
    fs::file_time_type started = fs::file_time_type::min();
};

}  // namespace

TEST_F(TwoStarts, SecondStartHandsOverAndEndsAndAKilledInstanceDoesNotBlock)
{
    win32::HPROCESS first = Start();
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitForListener(""));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    win32::HPROCESS second = Start();
    ASSERT_TRUE(second);
    // The second process must end by itself with code 0 and leave "raise" in the log, while the
    // first runs on.
    ASSERT_EQ(win32::WaitForProcess(second, 180000), WAIT_OBJECT_0);
    EXPECT_EQ(win32::GetExitCodeProcess(second), 0u);
    EXPECT_NE(Log().find("raise"), std::string::npos);
    EXPECT_EQ(win32::GetExitCodeProcess(first), win32::STILL_ACTIVE);

    // the first dies without cleaning up; its socket stays behind
    ::kill(win32::GetProcessId(first), SIGKILL);
    win32::WaitForProcess(first, 60000);
    ASSERT_TRUE(fs::exists(dir / "run" / "praxium" / "FRM:praxium.sock"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Taken after a short pause, so the socket left behind is older than this and one made by the
    // third start is needed to satisfy WaitForListener.
    started = fs::file_time_type::clock::now();
    win32::HPROCESS third = Start();
    ASSERT_TRUE(third);
    ASSERT_TRUE(WaitForListener(""));
    EXPECT_EQ(win32::WaitForProcess(third, 300), WAIT_TIMEOUT) << "the third start runs on";
}

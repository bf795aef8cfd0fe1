// The frame's toolsets as one table, its tool items, the card's status reports and the view
// switches the card allows.
#include "shell/frame/tests/shellrun.h"

#include "hardware/verface.h"
#include "platform/registry/registry.h"
#include "resources/praxium/ids/shell.h"
#include "shell/courseview/contentview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using shelltest::ShellRun;
namespace fs = std::filesystem;

namespace {

const char* kToolsets = R"(<Toolset Ident="0">
      <Item Type="1"><Name>Calculator</Name><Name LOC="1031">Rechner</Name><File>tool.sh</File>
        <Registry Key="1" Section="Software\PraxiumTest" Path="ToolFolder"/></Item>
      <Item Type="0"><Name>Hidden helper</Name><File>tool.sh</File></Item>
      <Item Type="1" Separator="1"><Name>Editor</Name><File>tool.sh</File>
        <Registry Key="1" Section="Software\PraxiumTest" Path="ToolFolder"/></Item>
    </Toolset>
    <Toolset Ident="20" Alias="21"/>
    <Toolset Ident="21" Alias="0"/>)";

class Toolsets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // no hardware: the probe gives the null stream at once
        CMainFrame::SetProbe([] { return std::make_shared<CStreamNUL>(); });
        run.EditConfig("<Toolset Ident=\"0\"/>", kToolsets);
        run.logins = {{u"anna", u"secret"}};
        run.category = 0;
        ASSERT_TRUE(run.Start());
        frame = run.Frame();
    }
    void TearDown() override { CMainFrame::SetProbe(nullptr); }
    void Request(int toolset) { frame->SendMessage(WM_COMMNOTIFY, 501, toolset); }
    std::vector<UINT> Commands() const
    {
        std::vector<UINT> ids;
        for (const auto& e : frame->GetViewTable()) ids.push_back(e.command);
        return ids;
    }
    // The View menu's items in front of where the placeholder was.
    std::vector<std::string> ViewMenuTexts() const
    {
        std::vector<std::string> texts;
        HMENU bar = frame->GetShownMenu();
        for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
            char16_t title[64] = {};
            ::GetMenuString(bar, static_cast<UINT>(i), title, 64, MF_BYPOSITION);
            if (CString(title) != u"&View") continue;
            HMENU view = ::GetSubMenu(bar, i);
            for (int k = 0; k < ::GetMenuItemCount(view); ++k) {
                char16_t text[64] = {};
                ::GetMenuString(view, static_cast<UINT>(k), text, 64, MF_BYPOSITION);
                texts.push_back((::GetMenuState(view, static_cast<UINT>(k), MF_BYPOSITION) & MF_SEPARATOR) ? "-" : CString(text).ToUtf8());
            }
        }
        return texts;
    }
    ShellRun run;
    CMainFrame* frame = nullptr;
};

}  // namespace

TEST_F(Toolsets, RequestsResolveAliasesAndToolsetsWithoutHardwareGetTheGenericTable)
{
    struct Case {
        int request;
        int current;  // the frame's toolset afterwards
        bool card;
        UINT menu;
    };
    const Case cases[] = {
        {10, 10, true, 511},  // card 10: its page with the instrument menu
        {5, 0, false, 510},   // no hardware, no element
        {20, 0, false, 510},  // 20 -> 21 in the request, 21 -> 0 in the selection
        {1, 1, true, 510},    // the generic card under its own id
        {999, 0, true, 510},  // a card toolset whose card has no set-up: the generic card, id 0
    };
    for (const Case& c : cases) {
        Request(c.request);
        EXPECT_EQ(frame->GetCurrentToolset(), c.current) << c.request;
        EXPECT_EQ(frame->GetCardObject() != nullptr, c.card) << c.request;
        ASSERT_FALSE(frame->GetViewTable().empty());
        EXPECT_EQ(frame->GetViewTable().front().menu, c.menu) << c.request;
    }
    // the same toolset again does nothing, not even the save question
    Request(10);
    CVerface* card = frame->GetCardObject();
    frame->GetActiveDocument()->SetModifiedFlag(TRUE);
    run.messages.clear();
    Request(10);
    EXPECT_EQ(frame->GetCardObject(), card);
    EXPECT_TRUE(run.messages.empty());
    // another toolset asks whether the changed workspace is kept
    run.answers = {IDNO};
    Request(0);
    ASSERT_FALSE(run.messages.empty());
    EXPECT_NE(run.messages[0].find("You have changed this workspace"), std::string::npos);
    EXPECT_FALSE(frame->GetActiveDocument()->IsModified());
}

TEST_F(Toolsets, ToolItemsAreNamedInTheViewMenuAndRunInTheirFolder)
{
    const fs::path folder = run.Root() / "tools";
    fs::create_directories(folder);
    std::ofstream(folder / "tool.sh") << "#!/bin/sh\npwd > out.txt\nfor a in \"$@\"; do echo \"[$a]\" >> out.txt; done\n";
    fs::permissions(folder / "tool.sh", fs::perms::owner_all);
    HKEY key = nullptr;
    ASSERT_EQ(win32::RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\PraxiumTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string value = CString::FromUtf8(folder.string()).GetString();
    win32::RegSetValueEx(key, u"ToolFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    win32::RegCloseKey(key);

    // the frame starts at toolset 0 without selecting it: another toolset first
    Request(10);
    Request(0);
    std::vector<UINT> ids = Commands();
    EXPECT_EQ(ids, (std::vector<UINT>{59648, 0xE9E0, 0xE9E1, 0xE9E2}));
    // no icon of its own: the desktop's icon of the program's file type at 59 + n, a separator first
    EXPECT_EQ(frame->GetViewTable()[3].switchImage, -61);
    frame->RefreshView();
    // the Type-1 items by their position among all items: the second name is the third item's
    EXPECT_EQ(ViewMenuTexts(), (std::vector<std::string>{"&Course Page", "&Calculator", "-", "&Editor", "-", "&Touch Mode", "&Language..."}));

    const fs::path before = fs::current_path();
    ASSERT_TRUE(frame->RunExecLink(u"#0?one \"two words\" %USERDIR%"));
    ASSERT_TRUE(AfxPumpUntil([&] { return fs::exists(folder / "out.txt") && fs::file_size(folder / "out.txt") > 0; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ifstream in(folder / "out.txt");
    std::stringstream out;
    out << in.rdbuf();
    const std::string userDir = frame->GetUserDir().ToUtf8();
    EXPECT_EQ(out.str(), fs::canonical(folder).string() + "\n[one]\n[two words]\n[" + userDir + "]\n");
    EXPECT_EQ(fs::current_path(), before) << "the program's own folder stays";

    // the link's text is split once: backslashes before a blank or the end, and a user folder
    // that ends in one, reach the tool as they are
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string keptData = savedData ? savedData : "";
    ::setenv("XDG_DATA_HOME", "/tmp/learner data\\", 1);
    ASSERT_EQ(frame->GetUserDir(), CString(u"/tmp/learner data\\"));
    struct Case { const char16_t* link; std::string args; };
    const Case cases[] = {
        {u"#0?one\\ two five\\", "[one\\]\n[two]\n[five\\]\n"},
        {u"#0?\"%USERDIR%\" next", "[/tmp/learner data\\]\n[next]\n"},
        {u"#0?%USERDIR% \"%USERDIR%\\\"x\"", "[/tmp/learner data\\]\n[/tmp/learner data\\\"x]\n"},
    };
    for (const Case& c : cases) {
        fs::remove(folder / "out.txt");
        ASSERT_TRUE(frame->RunExecLink(c.link));
        const std::string want = fs::canonical(folder).string() + "\n" + c.args;
        std::string got;
        AfxPumpUntil([&] {
            std::ifstream f(folder / "out.txt");
            std::stringstream ss;
            ss << f.rdbuf();
            got = ss.str();
            return got.size() >= want.size();
        }, 10000);
        EXPECT_EQ(got, want) << CString(c.link).ToUtf8();
    }
    if (savedData) ::setenv("XDG_DATA_HOME", keptData.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");

    EXPECT_FALSE(frame->RunToolItem(7, {}));
    EXPECT_FALSE(frame->RunExecLink(u"plain/path"));
}

TEST(ExecLinks, AComponentsProgramMustLieInsideItsFolder)
{
    char tmpl[] = "/tmp/praxium-component-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    fs::create_directories(root / "bin");
    std::ofstream(root / "bin" / "tool") << "x";
    fs::create_symlink("/bin/sh", root / "bin" / "escape");
    struct Case {
        const char16_t* relative;
        bool inside;
    };
    const Case cases[] = {
        {u"bin/tool", true},         {u"bin\\tool", true},       {u"bin/../bin/tool", true},
        {u"../tool", false},         {u"bin/../../etc/passwd", false}, {u"/bin/sh", false},
        {u"bin/escape", false},      {u"", false},
    };
    for (const Case& c : cases) {
        CString program;
        EXPECT_EQ(CMainFrame::ResolveProgramInside(CString::FromUtf8(root.string()), c.relative, program), c.inside)
            << CString(c.relative).ToUtf8();
    }
    fs::remove_all(root);
}

TEST_F(Toolsets, OpenInstrumentsAndMeasuringDecideWhichViewsMayShow)
{
    Request(10);
    ASSERT_TRUE(frame->GetCardObject());
    // a card page table with views that may and may not live with open instruments
    static const cards::ToolbarButton buttons[] = {{57608, 0, 2}, {0, 0, 0}};
    static const cards::CardPage table[] = {{59648, 511, 600, buttons, 36, 530}, {59666, 511, 600, buttons, 40, 530},
                                            {59667, 511, 600, buttons, 41, 530}, {59671, 511, 600, buttons, 42, 0},
                                            {}};
    frame->SetCardToolbars(table);
    frame->AllocViewSlots(3);
    ASSERT_TRUE(frame->ShowCardInstrument(10061));
    run.answers = {IDNO};
    run.messages.clear();
    EXPECT_FALSE(frame->CanSwitchView(59671, FALSE));
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_NE(run.messages[0].find("All virtual instruments must be closed"), std::string::npos);
    EXPECT_EQ(frame->GetCardInstrumentCount(), 1) << "No keeps the instruments";

    // while the card measures only the pairs may change places
    frame->GetCardObject()->CloseAllInstruments();
    frame->SwitchView(59666);
    ASSERT_EQ(frame->GetCurrentViewId(), 59666u);
    frame->GetCardObject()->SetMeasuring(true);
    EXPECT_TRUE(frame->CanSwitchView(59667, TRUE));
    EXPECT_FALSE(frame->CanSwitchView(59671, TRUE));
    frame->GetCardObject()->SetMeasuring(false);
    EXPECT_TRUE(frame->CanSwitchView(59671, TRUE));
    // the switch buttons follow the page's own buttons, the first with its separator flag
    std::vector<int> images;
    for (const auto& b : frame->GetToolbarRecords()) images.push_back(b.image);
    EXPECT_EQ(images, (std::vector<int>{2, 36, 40, 41, 42}));
}

// Open, Save, Print, Page Preview and Export are disabled while the card measures, on the course
// page too, whose view would enable printing.
TEST_F(Toolsets, FileCommandsWaitWhileTheCardMeasures)
{
    Request(10);
    ASSERT_TRUE(frame->GetCardObject());
    ASSERT_TRUE(frame->GetActiveView());
    const UINT ids[] = {ID_SHELL_OPEN_WORKSPACE, ID_SHELL_SAVE_WORKSPACE, ID_SHELL_PRINT, ID_SHELL_PRINT_PREVIEW,
                        ID_SHELL_EXPORT};
    auto enabled = [&](UINT id) {
        CTestCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, FALSE);
        return ui.m_bEnabled != FALSE;
    };
    for (UINT id : {ID_SHELL_OPEN_WORKSPACE, ID_SHELL_SAVE_WORKSPACE}) EXPECT_TRUE(enabled(id)) << id;
    // an open instrument runs the card's measurement loop
    ASSERT_TRUE(frame->ShowCardInstrument(10061));
    ASSERT_TRUE(AfxPumpUntil([&] { return frame->GetCardObject()->IsLoopRunning(); }, 20000));
    for (UINT id : ids) EXPECT_FALSE(enabled(id)) << id;
    frame->GetCardObject()->CloseAllInstruments();
}

// Touch mode doubles the content tree's font; turning it off gives the tree its own font again.
TEST_F(Toolsets, TouchModeOffRestoresTheTreeFont)
{
    CViewContent* tree = run.Tree();
    ASSERT_TRUE(tree && tree->GetSafeHwnd());
    auto treeFontHeight = [&] {
        auto f = reinterpret_cast<HFONT>(tree->SendMessage(WM_GETFONT));
        LOGFONTW lf{};
        return f && ::GetObject(f, sizeof(lf), &lf) ? std::abs(static_cast<int>(lf.lfHeight)) : 0;
    };
    const int before = treeFontHeight();
    frame->SendMessage(WM_COMMAND, ID_SHELL_CONTENT_BAR);
    const int large = treeFontHeight();
    EXPECT_GT(large, before);
    frame->SendMessage(WM_COMMAND, ID_SHELL_CONTENT_BAR);
    EXPECT_EQ(treeFontHeight(), before);
    frame->SendMessage(WM_COMMAND, ID_SHELL_CONTENT_BAR);
    EXPECT_EQ(treeFontHeight(), large) << "on again after off";
    frame->SendMessage(WM_COMMAND, ID_SHELL_CONTENT_BAR);
}

TEST_F(Toolsets, StatusReportsOfTheCard)
{
    Request(10);
    CVerface* card = frame->GetCardObject();
    ASSERT_TRUE(card);
    auto idle = [&] {
        AfxPumpPendingMessages();
        return frame->StatusBar().GetPaneText(0).ToUtf8();
    };
    frame->SendMessage(WM_COMMNOTIFY, 1, 0);
    EXPECT_EQ(idle(), "Waiting for trigger event...");
    frame->SendMessage(WM_COMMNOTIFY, 2, 0);
    EXPECT_EQ(idle(), "Measuring values...");
    frame->SendMessage(WM_COMMNOTIFY, 3, 0);
    EXPECT_EQ(idle(), "Reading measured values...");
    card->BeginPolling();
    const LONG polls = card->GetPollCount();
    frame->SendMessage(WM_COMMNOTIFY, 5, 0);
    EXPECT_EQ(idle(), "Ready");
    EXPECT_EQ(card->GetPollCount(), polls - 1) << "the recording's polling reference went";
}

TEST_F(Toolsets, HelpIdsChooseTheProgramsOrTheInstrumentsHelpFile)
{
    // without a help component both files are looked for beside the program
    const fs::path program = fs::path(CTheApp::GetProgramFolder().ToUtf8());
    for (const char* name : {"praxium.chm", "KR6100.chm"})
        fs::copy_file(fs::path(PRAXIUM_BUILD_DIR) / "bin" / name, program / name, fs::copy_options::overwrite_existing);
    run.App().m_pszExeName = u"praxium";
    struct Case {
        DWORD id;
        UINT command;
        const char* file;
    };
    const Case cases[] = {
        {10005, 15, "KR6100.chm"},           // an instrument's context help
        {10005, 1, "praxium.chm"},           // the same id with another command
        {0x20000 + 59666, 15, "KR6100.chm"},  // F1 on a card's view
        {0x20000 + 59648, 15, "praxium.chm"}, // F1 on the course page
        {0x10000 + 57608, 1, "praxium.chm"},  // a command
    };
    for (const Case& c : cases) {
        const std::string path = run.App().GetHelpFilePath(c.id, c.command).ToUtf8();
        EXPECT_EQ(fs::path(path).filename().string(), c.file) << c.id << " " << c.command;
        EXPECT_TRUE(fs::exists(path)) << path;
    }
}

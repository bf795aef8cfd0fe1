/*
 * Checks the tools a user can define: how the list is archived and kept in the registry, how tools
 * get command ids, run with expanded macros, show icons and are edited in a dialog. The base
 * fixture holds one manager and adds tools to its list, and the dialog fixture starts from three
 * stored tools. Tests that run a tool use a script that records its folder and arguments in a
 * file, then wait for that file. Hooks answer dialogs and menus in place of a user. Just one
 * manager may exist at a time, so a test that needs another must first end the current one.
 */
#include "framework/filepath.h"
#include "framework/usertools.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/mfctoolbar.h"
#include "platform/mfc/ui/shell.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/win32/kernel.h"
#include "resources/praxium/ids/framework_tools.h"
#include "ui_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Writes the count and then the objects, the layout LoadState reads. Tests use the bytes to check
// the format and to plant a machine-wide list.
std::vector<BYTE> Store(const CUserToolList& tools)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteCount(tools.size());
        for (CUserTool* t : tools) ar.WriteObject(t);
        // The archive buffers its output, so it must be closed before the bytes are taken from the
        // file.
        ar.Close();
    }
    return file.GetBytes();
}

// Gives an empty string for a file that does not exist, so callers can poll without checking
// first.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits a bounded time for a file a child process writes.
std::string WaitForFile(const fs::path& p)
{
    // Up to 200 rounds of 10 ms, about two seconds. A final newline is taken as the sign that the
    // record is complete; after the last round, whatever is there is returned.
    for (int i = 0; i < 200; ++i) {
        std::string s = ReadAll(p);
        if (!s.empty() && s.back() == '\n') return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadAll(p);
}

class UserTools : public UiTest
{
protected:
    TempRegistry registry;
    CWinApp app{u"Lab"};
    // Held by pointer so that a test can end this manager and construct another.
    std::unique_ptr<CUserToolsManager> manager;
    fs::path dir;

    void SetUp() override
    {
        UiTest::SetUp();
        app.SetRegistryKey(u"VARONEX");
        manager = std::make_unique<CUserToolsManager>(ID_TOOLS_PLACEHOLDER, ID_USER_TOOL_FIRST, ID_USER_TOOL_LAST,
                                                      RUNTIME_CLASS(CUserTool));
        dir = fs::path(registry.Dir()) / "work";
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        AfxSetModalHook(nullptr);
        SetDocumentPathSource(nullptr);
        manager.reset();
        UiTest::TearDown();
    }

    // Works on a copy of the list: CreateNewTool appends to it and SetUserTools hands it back. The
    // new tool is used without a null check, so callers must stay below the limit of 49.
    CUserTool* Add(const char16_t* label, const CString& command = CString())
    {
        CUserToolList tools = manager->GetUserTools();
        CUserTool* t = manager->CreateNewTool(tools);
        manager->SetUserTools(tools);
        t->m_strLabel = label;
        t->SetCommand(command);
        return t;
    }

    // A script that writes its folder and arguments, one a line, to out.
    fs::path RecordingScript(const fs::path& out)
    {
        fs::path script = dir / "record.sh";
        // The output goes to a ".tmp" file that is renamed when finished, so a waiting test never
        // reads half a record. The folder from pwd is the first line, and an empty argument gives
        // an empty line.
        std::ofstream(script) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" << out.string()
                              << ".tmp'\nmv '" << out.string() << ".tmp' '" << out.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
};

TEST_F(UserTools, ToolArchivesInItsStoredLayout)
{
    CUserTool tool;
    tool.m_strLabel = u"A";
    tool.SetCommand(u"b");
    tool.m_strArguments = u"c";
    tool.m_bPromptForArguments = TRUE;
    tool.m_strInitialDirectory = u"d";
    // 12002 is 0x2EE2, which appears in the expected bytes low byte first as E2 2E 00 00.
    tool.SetCommandId(12002);
    const std::vector<BYTE> expected = {
        0x01, 0x00,                                                     // count
        0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00,                             // new class, schema 1, name length
        'C', 'U', 's', 'e', 'r', 'T', 'o', 'o', 'l',                    //
        0xFF, 0xFE, 0xFF, 0x01, 'A', 0x00,                              // label
        0xFF, 0xFE, 0xFF, 0x01, 'b', 0x00,                              // command
        0xFF, 0xFE, 0xFF, 0x01, 'c', 0x00,                              // arguments
        0x01,                                                           // prompt
        0xFF, 0xFE, 0xFF, 0x01, 'd', 0x00,                              // folder
        0xE2, 0x2E, 0x00, 0x00};                                        // command id
    EXPECT_EQ(Store({&tool}), expected);

    // a later schema is read as well: the class is versionable
    std::vector<BYTE> later = expected;
    // Two bytes of count and two of class tag come first, so index 4 is the low byte of the schema
    // number, which goes from 1 to 2.
    later[4] = 0x02;
    CMemFile file(later.data(), static_cast<UINT>(later.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(ar.ReadCount(), 1u);
    // The caller owns the object ReadObject creates, hence the unique_ptr.
    std::unique_ptr<CObject> back(ar.ReadObject(RUNTIME_CLASS(CUserTool)));
    auto* t = dynamic_cast<CUserTool*>(back.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_strLabel, CString(u"A"));
    EXPECT_EQ(t->GetCommand(), CString(u"b"));
    EXPECT_EQ(t->m_strArguments, CString(u"c"));
    EXPECT_TRUE(t->m_bPromptForArguments);
    EXPECT_EQ(t->m_strInitialDirectory, CString(u"d"));
    EXPECT_EQ(t->GetCommandId(), 12002u);
}

TEST_F(UserTools, ManagerRefusesBadConstruction)
{
    // this fixture's manager is the one that exists
    EXPECT_THROW(CUserToolsManager(1, 2, 3, RUNTIME_CLASS(CUserTool)), CInvalidArgException);
    // With the first manager gone, the next two refusals can come only from the arguments: a class
    // that is no tool, then a range that ends at 4 before it starts at 5.
    manager.reset();
    EXPECT_THROW(CUserToolsManager(1, 2, 3, RUNTIME_CLASS(CObject)), CInvalidArgException);
    EXPECT_THROW(CUserToolsManager(1, 5, 4, RUNTIME_CLASS(CUserTool)), CInvalidArgException);
    // A refused construction must not leave itself registered as the global manager.
    EXPECT_EQ(afxUserToolsManager, nullptr);
}

TEST_F(UserTools, NewToolsTakeTheLowestFreeIdUpToTheLimit)
{
    CUserTool* a = Add(u"a");
    CUserTool* b = Add(u"b");
    Add(u"c");
    EXPECT_EQ(a->GetCommandId(), 12002u);
    EXPECT_EQ(b->GetCommandId(), 12003u);
    EXPECT_EQ(manager->FindTool(12003), b);
    EXPECT_EQ(manager->FindTool(12001), nullptr);
    // 49 tools starting at 12002 reach 12050, so 12001 and 12051 lie just outside the range on
    // either side.
    EXPECT_EQ(manager->FindTool(12051), nullptr);
    ASSERT_TRUE(manager->RemoveTool(b));
    // Removing b freed 12003, and the new tool takes that gap instead of 12005.
    EXPECT_EQ(Add(u"d")->GetCommandId(), 12003u);
    while (static_cast<int>(manager->GetUserTools().size()) < 49) Add(u"x");
    EXPECT_EQ(manager->GetMaxTools(), 49);
    CUserToolList full = manager->GetUserTools();
    EXPECT_EQ(manager->CreateNewTool(full), nullptr);
    // At the limit CreateNewTool returns null and leaves the list it was given unchanged.
    EXPECT_EQ(full.size(), 49u);
    EXPECT_FALSE(manager->InvokeTool(12060));
}

TEST_F(UserTools, RemovingAToolTakesItsButtonsOffEveryToolbar)
{
    CUserTool* a = Add(u"a");
    Add(u"b");
    CMFCToolBar one, two, other;
    // The 0 is a separator. The tool's id appears twice, to show that both buttons go while the
    // separator stays.
    one.SetButtons({57600, 12002, 0, 12003, 12002});
    two.SetButtons({12002});
    other.SetButtons({57600});
    EXPECT_TRUE(manager->RemoveTool(a));
    EXPECT_EQ(one.GetButtons(), (std::vector<UINT>{57600, 0, 12003}));
    EXPECT_TRUE(two.GetButtons().empty());
    // One layout for two removed buttons, and none for a toolbar that had no button of the tool.
    EXPECT_EQ(one.LayoutCount(), 1);
    EXPECT_EQ(other.LayoutCount(), 0);
    CUserTool stranger;
    // A tool that is not in the manager's list is refused.
    EXPECT_FALSE(manager->RemoveTool(&stranger));
}

TEST_F(UserTools, StateIsKeptPerUserWithTheMachineListAsFallback)
{
    // With neither a user nor a machine list stored, loading reports failure and the list is
    // empty.
    EXPECT_FALSE(manager->LoadState());
    EXPECT_TRUE(manager->GetUserTools().empty());

    // only the machine has a list
    CUserTool m;
    m.m_strLabel = u"Machine";
    m.SetCommandId(12004);
    std::vector<BYTE> bytes = Store({&m});
    HKEY key = nullptr;
    // The profile functions write to the user's part of the registry, so the machine key is
    // spelled out and created directly.
    CString path = CString(u"Software\\VARONEX\\") + app.m_pszProfileName + u"\\Workspace\\UserTools";
    ASSERT_EQ(win32::RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(win32::RegSetValueEx(key, u"Tools", 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    win32::RegCloseKey(key);
    ASSERT_TRUE(manager->LoadState());
    ASSERT_EQ(manager->GetUserTools().size(), 1u);
    EXPECT_EQ(manager->GetUserTools()[0]->m_strLabel, CString(u"Machine"));

    // the user's own list wins once saved
    manager->GetUserTools()[0]->m_strLabel = u"Mine";
    Add(u"Second");
    ASSERT_TRUE(manager->SaveState());
    ASSERT_TRUE(manager->LoadState());
    ASSERT_EQ(manager->GetUserTools().size(), 2u);
    EXPECT_EQ(manager->GetUserTools()[0]->m_strLabel, CString(u"Mine"));
    // The id travels with the stored tool: the first tool keeps 12004 although 12002 was free.
    EXPECT_EQ(manager->GetUserTools()[0]->GetCommandId(), 12004u);
    EXPECT_EQ(manager->GetUserTools()[1]->m_strLabel, CString(u"Second"));

    // a damaged user value falls back as well
    BYTE junk[] = {0x05, 0x00, 0xFF};
    app.WriteProfileBinary(CUserToolsManager::GetSection(), u"Tools", junk, sizeof junk);
    ASSERT_TRUE(manager->LoadState());
    EXPECT_EQ(manager->GetUserTools()[0]->m_strLabel, CString(u"Machine"));
}

TEST_F(UserTools, AToolRunsWithExpandedArgumentsInItsFolder)
{
    fs::path out = dir / "record.txt";
    CUserTool* t = Add(u"Record", CString::FromUtf8(RecordingScript(out).string()));
    // The quotes keep "two words" together as one argument and are not passed on themselves.
    t->m_strArguments = u"$(DocNameExt) \"two words\"";
    // Macros are expanded in the folder too, so pwd in the script reports the document's folder.
    t->m_strInitialDirectory = u"$(DocDir)";
    fs::path docDir = dir / "docs";
    fs::create_directories(docDir);
    CString doc = CString::FromUtf8((docDir / "report.txt").string());
    SetDocumentPathSource([doc] { return doc; });
    ASSERT_TRUE(manager->InvokeTool(t->GetCommandId()));
    EXPECT_EQ(WaitForFile(out), docDir.string() + "\n" + (docDir / "report.txt").string() + "\ntwo words\n");
    EXPECT_TRUE(boxes.empty());

    // without a document the macro text itself is passed
    fs::remove(out);
    SetDocumentPathSource(nullptr);
    // $(DocDir) has no value without a document, so a real folder takes its place.
    t->m_strInitialDirectory = CString::FromUtf8(dir.string());
    ASSERT_TRUE(t->Invoke());
    EXPECT_EQ(WaitForFile(out), dir.string() + "\n$(DocNameExt)\ntwo words\n");
}

TEST_F(UserTools, EachMacroValueStaysOneArgumentWhateverItHolds)
{
    fs::path out = dir / "record.txt";
    CUserTool* t = Add(u"Record", CString::FromUtf8(RecordingScript(out).string()));
    // Covers a macro inside quotes, a bare one and an empty argument, which has to arrive as an
    // argument of its own.
    t->m_strArguments = u"--open \"$(DocNameExt)\" $(DocName) \"\" last";
    t->m_strInitialDirectory = CString::FromUtf8(dir.string());
    // The quote marks and blanks in this file name would split it into several arguments, "--evil"
    // among them, if the value were pasted in before the text is divided. No such file needs to
    // exist, as the script just prints the name.
    CString doc = CString::FromUtf8((dir / "my\" --evil \"x.prx").string());
    SetDocumentPathSource([doc] { return doc; });
    CString nameExt = u"$(DocNameExt)", name = u"$(DocName)";
    ExpandPathMacros(nameExt);
    ExpandPathMacros(name);
    // Makes sure the expanded name still holds the awkward part; otherwise the comparison below
    // would prove nothing.
    ASSERT_NE(name.Find(u"--evil"), -1);
    const std::string want = dir.string() + "\n--open\n" + nameExt.ToUtf8() + "\n" + name.ToUtf8() + "\n\nlast\n";
    ASSERT_TRUE(t->Invoke());
    EXPECT_EQ(WaitForFile(out), want);

    // the arguments dialog shows them so that taking the text as it is runs the same arguments
    fs::remove(out);
    t->m_bPromptForArguments = TRUE;
    // Accepts the dialog untouched, so the text it shows must divide into the same arguments
    // again, quote marks and all.
    AfxSetModalHook([&](HWND h) { ::SendMessage(h, WM_COMMAND, IDOK, 0); });
    ASSERT_TRUE(t->Invoke());
    EXPECT_EQ(WaitForFile(out), want);
    SetDocumentPathSource(nullptr);
}

TEST_F(UserTools, ArgumentsDialogEditsOrCancelsTheRun)
{
    fs::path out = dir / "record.txt";
    CUserTool* t = Add(u"Record", CString::FromUtf8(RecordingScript(out).string()));
    t->m_strArguments = u"first";
    t->m_bPromptForArguments = TRUE;
    CString shown;
    AfxSetModalHook([&](HWND h) {
        char16_t buf[256] = {};
        ::GetDlgItemText(h, IDC_ARGS_EDIT, buf, 256);
        shown = buf;
        ::SendMessage(h, WM_COMMAND, IDCANCEL, 0);
    });
    // Cancelling makes Invoke return false, but it is no failure, so no message box appears.
    EXPECT_FALSE(t->Invoke());
    EXPECT_EQ(shown, CString(u"first"));
    EXPECT_TRUE(boxes.empty());
    // Gives a script started by mistake time to write its record before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(out));

    AfxSetModalHook([&](HWND h) {
        ::SetDlgItemText(h, IDC_ARGS_EDIT, u"edited");
        ::SendMessage(h, WM_COMMAND, IDOK, 0);
    });
    // Set so that the first recorded line is a known folder.
    t->m_strInitialDirectory = CString::FromUtf8(dir.string());
    ASSERT_TRUE(t->Invoke());
    EXPECT_EQ(WaitForFile(out), dir.string() + "\nedited\n");
}

TEST_F(UserTools, FailuresShowTheShellTextAndTheCommand)
{
    CUserTool* t = Add(u"Missing", u"$(AppDir)no-such-program");
    CString expanded = t->GetCommand();
    // The message shows the command after expansion, so the expected text is expanded the same
    // way.
    ExpandPathMacros(expanded);
    EXPECT_FALSE(t->Invoke());
    CString text;
    text.LoadString(1283);
    EXPECT_EQ(LastBox(), text + u"\n\n" + expanded);

    CUserTool empty;
    // A tool without a command cannot run.
    EXPECT_FALSE(empty.Invoke());

    // an executable file that is no program (no interpreter line) is an invalid program, not a missing file
    fs::path notesFile = dir / "notes.txt";
    std::ofstream(notesFile) << "plain text, no program\n";
    fs::permissions(notesFile, fs::perms::owner_all);
    CUserTool* notes = Add(u"Notes", CString::FromUtf8(notesFile.string()));
    EXPECT_FALSE(notes->Invoke());
    CString bad;
    bad.LoadString(1286);
    EXPECT_EQ(LastBox(), bad + u"\n\n" + CString::FromUtf8(notesFile.string()));

    struct Case { INT_PTR result; UINT id; };
    // Pairs a ShellExecute result with the string it selects. Several codes share a text: 28, 29
    // and 30 give 1289, 27 and 31 give 1287, and 1 and 15 give 1281.
    for (Case c : {Case{0, 61475}, {2, 1283}, {3, 1284}, {5, 1285}, {8, 1282}, {11, 1286}, {26, 1288}, {27, 1287},
                   {31, 1287}, {28, 1289}, {29, 1289}, {30, 1289}, {1, 1281}, {15, 1281}}) {
        CString want;
        want.LoadString(c.id);
        EXPECT_EQ(ShellErrorText(c.result), want) << c.result;
    }
}

TEST_F(UserTools, AToolShowsTheIconOfItsProgramsFileType)
{
    // a program found along PATH, one given by its path, and one that does not exist
    CUserTool* shell = Add(u"Shell", u"sh");
    CUserTool* full = Add(u"Full", u"/bin/sh");
    CUserTool* missing = Add(u"Missing", u"no-such-program-anywhere");
    CUserTool* gone = Add(u"Gone", u"/no/such/program");
    // A null icon would also differ from the default one, so it is ruled out before the
    // comparison.
    ASSERT_NE(shell->GetIcon(), nullptr);
    EXPECT_NE(shell->GetIcon(), shell->LoadDefaultIcon());
    EXPECT_NE(full->GetIcon(), full->LoadDefaultIcon());
    EXPECT_EQ(missing->GetIcon(), missing->LoadDefaultIcon());
    EXPECT_EQ(gone->GetIcon(), gone->LoadDefaultIcon());
    // a changed command takes the icon of its new program
    gone->SetCommand(u"/bin/sh");
    EXPECT_NE(gone->GetIcon(), gone->LoadDefaultIcon());
}

TEST_F(UserTools, TheToolsTakeThePlaceOfTheToolsEntryWithTheirIcons)
{
    // Builds a fresh menu for each use, because ReplaceToolsEntry changes the one it is given.
    auto tools = [] {
        HMENU bar = ::CreateMenu();
        HMENU popup = ::CreatePopupMenu();
        ::AppendMenu(popup, MF_STRING, ID_TOOLS_PLACEHOLDER, u"User Tools");
        ::AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
        ::AppendMenu(popup, MF_STRING, ID_TOOLS_CUSTOMIZE, u"&Customize...");
        ::AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"&Tools");
        return bar;
    };
    auto items = [](HMENU bar) {
        std::vector<std::string> out;
        HMENU popup = ::GetSubMenu(bar, 0);
        for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
            UINT id = ::GetMenuItemID(popup, i);
            char16_t text[64] = {};
            ::GetMenuString(popup, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            // Separators have id 0 and come out as "-"; other items as their id and text, such as
            // "12002 Editor".
            out.push_back(id == 0 ? std::string("-") : std::to_string(id) + " " + CString(text).ToUtf8());
        }
        return out;
    };

    // no tools: the entry and its separator go, the command that edits them stays
    HMENU empty = tools();
    ASSERT_TRUE(manager->ReplaceToolsEntry(empty));
    EXPECT_EQ(items(empty), (std::vector<std::string>{"12000 &Customize..."}));
    // The first call took the placeholder out, so a second one finds nothing to replace and
    // returns false.
    EXPECT_FALSE(manager->ReplaceToolsEntry(empty));
    ::DestroyMenu(empty);

    Add(u"Editor", u"sh");
    Add(u"Viewer", u"/no/such/viewer");
    HMENU bar = tools();
    ASSERT_TRUE(manager->ReplaceToolsEntry(bar));
    EXPECT_EQ(items(bar), (std::vector<std::string>{"12002 Editor", "12003 Viewer", "-", "12000 &Customize..."}));
    EXPECT_TRUE(AfxHasMenuItemIcon(bar, 12002));
    // The viewer's program does not exist, yet its item has an icon, since such a tool falls back
    // to the default one.
    EXPECT_TRUE(AfxHasMenuItemIcon(bar, 12003));
    EXPECT_FALSE(AfxHasMenuItemIcon(bar, ID_TOOLS_CUSTOMIZE));
    ::DestroyMenu(bar);
}

TEST(ShellSearchPath, FindsProgramsAlongPath)
{
    EXPECT_FALSE(SearchPath(u"sh").IsEmpty());
    EXPECT_TRUE(SearchPath(u"no-such-program-anywhere").IsEmpty());
    // A name that already is a path comes back unchanged instead of being looked up along PATH.
    EXPECT_EQ(SearchPath(u"/bin/sh"), CString(u"/bin/sh"));
}

}  // namespace

#include "framework/toolsdialog.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/doctemplate.h"
#include "platform/mfc/ui/menu.h"

namespace {

// Joins label and id, as in "Editor=12002", so one comparison covers names, ids and order.
std::vector<std::string> Labels(const CUserToolList& tools)
{
    std::vector<std::string> out;
    for (CUserTool* t : tools) out.push_back(t->m_strLabel.ToUtf8() + "=" + std::to_string(t->GetCommandId()));
    return out;
}

// Starts with Editor, Shell and Viewer under the ids 12002 to 12004. They are saved because Cancel
// goes back to the stored list, which would otherwise be empty.
class ToolsDialog : public UserTools
{
protected:
    void SetUp() override
    {
        UserTools::SetUp();
        Add(u"Editor", u"/bin/true")->m_strArguments = u"$(DocNameExt)";
        Add(u"Shell", u"/bin/sh");
        Add(u"Viewer", u"/bin/cat");
        ASSERT_TRUE(manager->SaveState());
        // Loading rebuilds the list from the registry, so tests look tools up through the manager
        // rather than keep the pointers Add returned.
        ASSERT_TRUE(manager->LoadState());
    }
    void TearDown() override
    {
        AfxSetCommonDialogHook(nullptr);
        UserTools::TearDown();
    }
    // Runs the dialog; body works on it while it is open, then it ends with the answer.
    INT_PTR Run(std::function<void(CMFCToolsDialog&)> body, int answer)
    {
        CMFCToolsDialog dlg;
        AfxSetModalHook([&](HWND) {
            body(dlg);
            dlg.SendMessage(WM_COMMAND, static_cast<WPARAM>(answer), 0);
        });
        // The dialog has ended when this returns, so what it did is checked through the manager.
        return dlg.DoModal();
    }
};

TEST_F(ToolsDialog, ShowsTheToolsAndFollowsTheSelection)
{
    CString shot = CString::FromUtf8(std::string(::testing::TempDir()) + "tools-dialog.png");
    Run([&](CMFCToolsDialog& dlg) {
        CVSListBox& list = dlg.GetToolList();
        ASSERT_EQ(list.GetList().GetCount(), 3);
        EXPECT_EQ(list.GetItemText(1), CString(u"Shell"));
        CString text;
        dlg.GetDlgItemText(IDC_TOOL_COMMAND, text);
        // The first tool is selected when the dialog opens, without any call to SelectItem.
        EXPECT_EQ(text, CString(u"/bin/true"));
        dlg.GetDlgItemText(IDC_TOOL_ARGUMENTS, text);
        EXPECT_EQ(text, CString(u"$(DocNameExt)"));
        list.GetList().SelectItem(2);
        dlg.GetDlgItemText(IDC_TOOL_COMMAND, text);
        EXPECT_EQ(text, CString(u"/bin/cat"));
        // an edit change reaches the selected tool at once
        dlg.SetDlgItemText(IDC_TOOL_DIRECTORY, u"/tmp");
        EXPECT_EQ(manager->FindTool(12004)->m_strInitialDirectory, CString(u"/tmp"));
        AfxSaveWindowImage(dlg, shot);
    }, IDCANCEL);
    // The edit had already reached the tool, so Cancel has to undo it by reloading the list. The
    // tool is looked up again for that reason.
    EXPECT_EQ(manager->FindTool(12004)->m_strInitialDirectory, CString());
}

TEST_F(ToolsDialog, CancelRestoresTheStoredListAndOkSavesIt)
{
    const auto stored = Labels(manager->GetUserTools());
    Run([&](CMFCToolsDialog& dlg) {
        CVSListCtrl& list = dlg.GetToolList().GetList();
        // Renames, adds and deletes before cancelling, so the restored list has to undo all three.
        list.GetItem(0)->SetText(u"Renamed");
        list.AddItem(dlg.OnCreateNewItem());
        list.SelectItem(1);
        list.DeleteItem();
    }, IDCANCEL);
    EXPECT_EQ(Labels(manager->GetUserTools()), stored);

    CMFCToolBar bar;
    bar.SetButtons({12002, 12003, 12004});
    Run([&](CMFCToolsDialog& dlg) {
        CVSListCtrl& list = dlg.GetToolList().GetList();
        list.SelectItem(1);
        list.DeleteItem();
        // Shell was just deleted, so its id 12003 is free and goes to this tool, which still
        // stands last in the list.
        CVSListCtrlItem* added = dlg.OnCreateNewItem();
        added->SetText(u"New");
        list.AddItem(added);
    }, IDOK);
    EXPECT_EQ(Labels(manager->GetUserTools()), (std::vector<std::string>{"Editor=12002", "Viewer=12004", "New=12003"}));
    // The button for 12003 went away with Shell. Had it stayed, it would now start the new tool,
    // which has the same id.
    EXPECT_EQ(bar.GetButtons(), (std::vector<UINT>{12002, 12004}));
    // Loading again shows that OK wrote the list to the registry and did not just change it in
    // memory.
    ASSERT_TRUE(manager->LoadState());
    EXPECT_EQ(Labels(manager->GetUserTools()), (std::vector<std::string>{"Editor=12002", "Viewer=12004", "New=12003"}));
}

TEST_F(ToolsDialog, AFiftiethToolIsRefused)
{
    while (static_cast<int>(manager->GetUserTools().size()) < 49) Add(u"x");
    // With 49 tools defined, the dialog gets no new item and shows a message instead.
    Run([&](CMFCToolsDialog& dlg) { EXPECT_EQ(dlg.OnCreateNewItem(), nullptr); }, IDCANCEL);
    EXPECT_EQ(LastBox(), CString(u"You may define up to 49 tools."));
}

TEST_F(ToolsDialog, MenuButtonsInsertMacrosOrBrowse)
{
    Run([&](CMFCToolsDialog& dlg) {
        auto* args = static_cast<CEdit*>(dlg.GetDlgItem(IDC_TOOL_ARGUMENTS));
        args->SetWindowText(u"-a -b");
        // Selects "-a". The macro is put in after the selection and does not replace it, which
        // gives "-a$(DocDir) -b".
        args->SetSel(0, 2);
        dlg.OnMenuChoice(IDC_TOOL_ARGUMENTS_MENU, ID_PATH_MACRO_FIRST + 1);
        CString text;
        args->GetWindowText(text);
        EXPECT_EQ(text, CString(u"-a$(DocDir) -b"));
        // The inserted text must reach the tool at once, as typed text does.
        EXPECT_EQ(manager->FindTool(12002)->m_strArguments, text);

        // a cancelled browse leaves the edit alone; a chosen file replaces it
        CString before;
        dlg.GetDlgItemText(IDC_TOOL_COMMAND, before);
        // Returning false from the hook stands for a cancelled dialog.
        AfxSetCommonDialogHook([](const CommonDialogRequest&, CommonDialogAnswer&) { return false; });
        dlg.OnMenuChoice(IDC_TOOL_COMMAND_MENU, ID_PATH_BROWSE);
        dlg.GetDlgItemText(IDC_TOOL_COMMAND, text);
        EXPECT_EQ(text, before);
        AfxSetCommonDialogHook([](const CommonDialogRequest&, CommonDialogAnswer& a) {
            a.files = {u"/bin/ls"};
            return true;
        });
        dlg.OnMenuChoice(IDC_TOOL_COMMAND_MENU, ID_PATH_BROWSE);
        EXPECT_EQ(manager->FindTool(12002)->GetCommand(), CString(u"/bin/ls"));
    }, IDOK);
}

TEST_F(ToolsDialog, BrowseDialogsHaveTheirTitlesAndTheArgumentsOfferTheDocumentTypes)
{
    auto* tmpl = new CSingleDocTemplate(0, nullptr, nullptr, nullptr);
    // The fields are separated by line breaks. The fourth is the filter's text and the fifth the
    // extension ".vxw", from which the pattern "*.vxw" is made.
    tmpl->m_strDocStrings = u"\nWorkspace\nWorkspace\nWorkspaces (*.vxw)\n.vxw\n";
    AfxAddDocTemplate(tmpl);
    std::vector<CommonDialogRequest> asked;
    AfxSetCommonDialogHook([&](const CommonDialogRequest& r, CommonDialogAnswer&) {
        // Keeps the request for the checks below, then cancels, so no field changes.
        asked.push_back(r);
        return false;
    });
    Run([&](CMFCToolsDialog& dlg) {
        for (UINT button : {IDC_TOOL_COMMAND_MENU, IDC_TOOL_ARGUMENTS_MENU, IDC_TOOL_DIRECTORY_MENU})
            dlg.OnMenuChoice(button, ID_PATH_BROWSE);
    }, IDCANCEL);
    // Done before the assertions, because a failing ASSERT leaves the test and the template would
    // remain for the tests after it.
    AfxResetDocManager();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, CString(u"Select file name"));
    ASSERT_FALSE(asked[0].filters.empty());
    EXPECT_EQ(asked[0].filters[0].second, CString(u"*.exe"));
    EXPECT_EQ(asked[1].title, CString(u"Select file name"));
    ASSERT_FALSE(asked[1].filters.empty());
    EXPECT_EQ(asked[1].filters[0].first, CString(u"Workspaces (*.vxw)"));
    EXPECT_EQ(asked[1].filters[0].second, CString(u"*.vxw"));
    EXPECT_EQ(asked[2].kind, CString(u"folder"));
    EXPECT_EQ(asked[2].title, CString(u"Select folder"));
}

// A tool that counts the tools alive.
class CountedTool : public CUserTool
{
    // Gives the class its own runtime class, which the manager needs to create tools of this type
    // by itself.
    DECLARE_SERIAL(CountedTool)
public:
    static inline int alive = 0;
    CountedTool() { ++alive; }
    ~CountedTool() override { --alive; }
};
IMPLEMENT_SERIAL(CountedTool, CUserTool, VERSIONABLE_SCHEMA | 1)

constexpr UINT WM_TYPE_RETURN = WM_APP + 9;

// Gives Enter to the list's in-place edit once it has the focus (a bounded number of rounds).
class EnterPresser : public CWnd
{
public:
    // Bounds the reposting, so the test ends even if the edit never gets the focus.
    int rounds = 0;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg != WM_TYPE_RETURN) return CWnd::WindowProc(msg, w, l);
        HWND f = ::GetFocus();
        // The in-place edit is recognised by its control id 8. Until it has the focus the message
        // is posted again, which lets other messages be handled in between. After 50 rounds Enter
        // goes to whatever window has the focus.
        if ((!f || ::GetDlgCtrlID(f) != 8) && ++rounds < 50) {
            PostMessage(WM_TYPE_RETURN);
            return 0;
        }
        // Enter as the edit reads it, typed without a character before it
        if (f) ::PostMessage(f, WM_CHAR, '\r', 0);
        return 0;
    }
};

TEST_F(ToolsDialog, ANewToolLeftWithoutANameGoesAway)
{
    // The old manager must be gone first: make_unique runs before the assignment, and the
    // constructor throws while another manager exists. The new one has not loaded the stored
    // tools, so its list is empty.
    manager.reset();
    manager = std::make_unique<CUserToolsManager>(ID_TOOLS_PLACEHOLDER, ID_USER_TOOL_FIRST, ID_USER_TOOL_LAST,
                                                  RUNTIME_CLASS(CountedTool));
    EnterPresser presser;
    ASSERT_TRUE(presser.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
    int during = -1;
    Run([&](CMFCToolsDialog& dlg) {
        CVSListCtrl& list = dlg.GetToolList().GetList();
        list.SetFocus();
        // Posted before NewItem, because that call returns only after the in-place edit has ended,
        // and the Enter must arrive while it runs.
        presser.PostMessage(WM_TYPE_RETURN);
        list.NewItem();
        EXPECT_EQ(list.GetCount(), 0);
        // Taken while the dialog is still open, to show that the unnamed tool itself was deleted
        // and not just its row.
        during = CountedTool::alive;
        // a named one stays until the dialog hands it on
        CVSListCtrlItem* kept = dlg.OnCreateNewItem();
        kept->SetText(u"Kept");
        list.AddItem(kept);
    }, IDOK);
    presser.DestroyWindow();
    EXPECT_EQ(during, 0);
    ASSERT_EQ(manager->GetUserTools().size(), 1u);
    // The one object alive is the one in the manager's list, so the dialog left no extra tool
    // behind. Ending the manager then deletes it.
    EXPECT_EQ(CountedTool::alive, 1);
    manager.reset();
    EXPECT_EQ(CountedTool::alive, 0);
}

TEST_F(ToolsDialog, MacroMenusOfferTheirItems)
{
    HMENU menu = ::LoadMenu(nullptr, IDR_PATH_MACRO_MENU);
    ASSERT_NE(menu, nullptr);
    // Collects the command ids of a submenu, leaving out separators with id 0 and nested popups,
    // for which GetMenuItemID gives -1.
    auto ids = [&](int sub) {
        std::vector<UINT> out;
        HMENU s = ::GetSubMenu(menu, sub);
        for (int i = 0; i < ::GetMenuItemCount(s); ++i)
            if (UINT id = ::GetMenuItemID(s, i); id && id != UINT(-1)) out.push_back(id);
        return out;
    };
    EXPECT_EQ(ids(3), (std::vector<UINT>{25364, 25365}));
    // Submenu 0 offers the same two items as submenu 3, after one more at the top.
    EXPECT_EQ(ids(0), (std::vector<UINT>{25368, 25364, 25365}));
    EXPECT_EQ(ids(2).size(), 9u);
    ::DestroyMenu(menu);
    // a number beyond 16 bits, as a damaged layout may carry, names no menu
    EXPECT_EQ(::LoadMenu(nullptr, 0xFFF70000u | IDR_PATH_MACRO_MENU), nullptr);
}

}  // namespace

#include "framework/winappex.h"

namespace {

// Has no manager of its own, because EnableUserTools makes the application create one.
class AppTools : public UiTest
{
protected:
    TempRegistry registry;
};

TEST_F(AppTools, TheApplicationRoutesTheToolCommands)
{
    CWinAppEx app(u"Lab");
    app.SetRegistryKey(u"VARONEX");
    ASSERT_TRUE(app.EnableUserTools(ID_TOOLS_PLACEHOLDER, ID_USER_TOOL_FIRST, ID_USER_TOOL_LAST));
    // A second call is refused, since the manager from the first one still exists.
    EXPECT_FALSE(app.EnableUserTools(ID_TOOLS_PLACEHOLDER, ID_USER_TOOL_FIRST, ID_USER_TOOL_LAST));
    CUserToolsManager* m = app.GetUserToolsManager();
    ASSERT_EQ(m, afxUserToolsManager);
    CUserToolList tools;
    m->CreateNewTool(tools)->SetCommand(u"/no/such/tool");
    // Sets the list in memory without saving it, so the Cancel below has an empty stored list to
    // return to.
    m->SetUserTools(tools);

    int shown = 0;
    AfxSetModalHook([&](HWND h) {
        ++shown;
        ::SendMessage(h, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(app.OnCmdMsg(ID_TOOLS_CUSTOMIZE, CN_COMMAND, nullptr, nullptr));
    AfxSetModalHook(nullptr);
    EXPECT_EQ(shown, 1);
    // Cancel reloaded the stored list, which is empty
    EXPECT_TRUE(m->GetUserTools().empty());
    // The list is emptied before the new tool is added, so the tool dropped by the reload is not
    // handed back. The new one gets 12002 again.
    m->CreateNewTool(tools = {})->SetCommand(u"/no/such/tool");
    m->SetUserTools(tools);
    // True means that the command was handled, although the program itself could not be started.
    EXPECT_TRUE(app.OnCmdMsg(12002, CN_COMMAND, nullptr, nullptr));
    EXPECT_NE(LastBox().Find(u"/no/such/tool"), -1);
}

}  // namespace

namespace {

TEST_F(AppTools, AFolderButtonFillsTheFieldBeforeIt)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"f", WS_POPUP, 0, 0, 300, 80, nullptr, nullptr));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 200, 25), &parent, 100));
    CFolderButton button(1, 0, true);
    // Created after the edit under the same parent, because the button takes the field before it
    // as its target.
    ASSERT_TRUE(button.Create(u">", WS_CHILD | WS_VISIBLE, CRect(205, 5, 225, 25), &parent, 101));
    // Compares window handles, as the returned object need not be the local edit itself.
    ASSERT_EQ(button.GetTargetEdit()->m_hWnd, edit.m_hWnd);
    EXPECT_TRUE(button.SetFolderPicture());
    EXPECT_NE(button.SendMessage(BM_GETIMAGE, IMAGE_BITMAP), 0);
    edit.SetWindowText(u"/x");
    AfxSetCommonDialogHook([](const CommonDialogRequest&, CommonDialogAnswer&) { return false; });
    // Stands in for the popup menu and returns the chosen command. It stays in place for the
    // second ShowMenu below.
    AfxSetMenuTrackHook([](HMENU, POINT) { return UINT(ID_PATH_BROWSE); });
    button.ShowMenu();
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"/x"));
    AfxSetCommonDialogHook([](const CommonDialogRequest& r, CommonDialogAnswer& a) {
        EXPECT_EQ(r.kind, CString(u"folder"));
        a.files = {u"/tmp"};
        return true;
    });
    button.ShowMenu();
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"/tmp"));
    // Puts the caret after the four characters of "/tmp", so the macro is added at the end.
    edit.SetSel(4, 4);
    AfxSetMenuTrackHook([](HMENU, POINT) { return UINT(ID_PATH_MACRO_FIRST + 5); });
    button.ShowMenu();
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"/tmp$(AppDir)"));
    // The fixture does not clear these hooks, so the test does it before other tests run.
    AfxSetMenuTrackHook(nullptr);
    AfxSetCommonDialogHook(nullptr);
    parent.DestroyWindow();
}

}  // namespace

// The document's workspaces: the archive byte for byte, its failures, the learner's file store
// and the dialogs, run for real.
#include "shell/thedoc.h"
#include "shell/userdatastorage.h"
#include "shell/workspacedialogs.h"

#include "framework/uihelpers.h"
#include "framework/usertools.h"
#include "framework/filepath.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/doctemplate.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/resources/chain.h"
#include "platform/win32/codepage.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/shell.h"
#include "resources/praxium/ids/workspace.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

namespace {

// The frame's side: a card section of four bytes, slots whose windows each keep one number,
// a plug-in section of one word.
struct FakeHost : IWorkspaceHost
{
    // The defaults match the arguments the tests pass to Workspace: view 0xE900, two slots, slot 1
    // current, data 100 and 101. The fields that note a read start at values meaning untouched,
    // such as -1 for shown, so a test can tell that nothing was called.
    CUserDataBase* store = nullptr;
    bool card = true;
    int slots = 2;
    int current = 1;
    UINT viewId = 0xE900;
    bool measuring = false;
    std::vector<LONG> slotData = {100, 101};
    std::string cardSetup = "CARD";
    WORD plugins = 0xBEEF;
    // what a read touched
    std::vector<int> slotsRead;
    int shown = -1;
    bool cardRead = false, pluginsRead = false;
    CString solutions;

    CUserDataBase* GetUserDataStore() override { return store; }
    bool HasCardObject() override { return card; }
    void SerializeCardSetup(CArchive& ar) override
    {
        if (ar.IsStoring()) ar.Write(cardSetup.data(), UINT(cardSetup.size()));
        else {
            // EnsureRead throws when fewer than four bytes are left, so cardRead stays false for a
            // cut archive. A cardSetup of another length could be written but not read back.
            std::string b(4, '\0');
            ar.EnsureRead(b.data(), 4);
            cardSetup = b;
            cardRead = true;
        }
    }
    UINT GetCurrentViewId() override { return viewId; }
    int GetViewSlotCount() override { return slots; }
    int GetCurrentSlotIndex() override { return current; }
    void SerializeSlotWindows(int slot, CArchive& ar) override
    {
        // A slot outside the range fails the test here; where slotData has no such entry, at()
        // then throws as well.
        if (slot < 0 || slot >= slots) ADD_FAILURE() << "slot " << slot << " past the frame's slots";
        if (ar.IsStoring()) ar << slotData.at(size_t(slot));
        else {
            slotsRead.push_back(slot);
            ar >> slotData.at(size_t(slot));
        }
    }
    void ShowViewAt(int index) override { shown = index; }
    void SerializePlugins(CArchive& ar) override
    {
        if (ar.IsStoring()) ar << plugins;
        else {
            ar >> plugins;
            pluginsRead = true;
        }
    }
    bool IsMeasuring() override { return measuring; }
    CString GetTemplatesFolder() override { return CString(); }
    CString GetSolutionsFolder() override { return solutions; }
    void SetSolutionsFolder(const CString& f) override { solutions = f; }
};

void le32(Bytes& b, uint32_t v)
{
    // Low byte first, as CArchive stores a DWORD: 0xE900 becomes 00 E9 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}

// A workspace as the program writes it, assembled field by field.
Bytes Workspace(uint32_t version, uint32_t toolset, bool card, uint32_t frameVersion, uint32_t slots,
                uint32_t current, std::vector<uint32_t> slotData, bool plugins)
{
    // The order here is the format under test: eight signature bytes, version, toolset, card
    // section, then the frame section with its own version. With a card, two slots and plug-ins
    // that is 8 + 8 + 4 + 16 + 8 + 2 = 46 bytes. The slot count is written as given and need not
    // match slotData, which lets a test store a false count.
    Bytes b = {'P', 'r', '@', 'x', 'i', 'u', 'm', 0x1D};
    le32(b, version);
    le32(b, toolset);
    if (card) b.insert(b.end(), {'C', 'A', 'R', 'D'});
    le32(b, frameVersion);
    le32(b, 0xE900);
    le32(b, slots);
    le32(b, current);
    for (uint32_t v : slotData) le32(b, v);
    if (plugins) b.insert(b.end(), {0xEF, 0xBE});
    return b;
}

// SendMessage returns after the dialog has dealt with the click, including any modal dialog the
// click opens, so the checks that follow see the finished result.
void Click(HWND dlg, int id)
{
    ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

// A picture of the dialog for a person to look at, in the build folder.
void Shot(HWND dlg, const char* name)
{
    fs::path dir = fs::path(PRAXIUM_TEST_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    // Pending paint messages have to run first, or the picture could show controls not yet drawn.
    for (int i = 0; i < 5; ++i) AfxPumpPendingMessages();
    EXPECT_TRUE(AfxSaveWindowImage(dlg, CString::FromUtf8((dir / name).string())));
}

bool Enabled(HWND dlg, int id) { return ::IsWindowEnabled(::GetDlgItem(dlg, id)); }

std::vector<CString> ListItems(HWND list)
{
    std::vector<CString> items;
    int n = int(::SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes: one unit more for the
        // call, cut off again afterwards so that comparisons see the text alone.
        std::u16string b(size_t(::SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, u'\0');
        ::SendMessage(list, LB_GETTEXT, WPARAM(i), LPARAM(b.data()));
        b.resize(b.size() - 1);
        items.emplace_back(b);
    }
    return items;
}

// Wires a real document to a fake host and a real learner file, and answers message boxes and
// modal dialogs without a person. boxes collects the texts shown; answers and dialogs are queues
// used from the front, so a test fills them in the order the code will ask. Dialog handlers run
// inside the call that opens the dialog, and the test's own checks follow when that call returns.
class Workspaces : public ::testing::Test
{
protected:
    TempRegistry reg;
    std::string dir;
    CSingleDocTemplate* tmpl = nullptr;
    CTheDoc doc;
    FakeHost host;
    CUserDataStorage store;
    std::vector<CString> boxes;
    std::deque<int> answers;
    std::deque<std::function<void(HWND)>> dialogs;

    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxInstallStringLoader();
        AfxPumpPendingMessages();
        char t[] = "/tmp/praxium-ws-XXXXXX";
        dir = mkdtemp(t);
        tmpl = new CSingleDocTemplate(IDR_PRAXIUMTYPE, RUNTIME_CLASS(CTheDoc), nullptr, nullptr);
        doc.m_pDocTemplate = tmpl;
        doc.SetHost(&host);
        ASSERT_TRUE(store.OpenUserFile(CString(win32::Utf8ToUtf16(dir + "/anna.dat").c_str()), u"pw", true));
        // The same toolset number that most archives in these tests carry; with another one the
        // document refuses the archive.
        store.SetToolset(10);
        host.store = &store;
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text);
            // An unplanned box is answered with OK and still recorded, so a test can find it in
            // boxes.
            if (answers.empty()) return IDOK;
            int a = answers.front();
            answers.pop_front();
            return a;
        });
        AfxSetModalHook([this](HWND h) {
            if (dialogs.empty()) {
                // Cancelling lets the test go on to its end as failed instead of waiting in a
                // dialog nobody answers.
                ADD_FAILURE() << "an unexpected dialog";
                ::SendMessage(h, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            // The handler leaves the queue before it runs, because it may open a further dialog.
            // Rename does that: its name prompt enters this hook again and must find its own
            // handler in front.
            auto next = std::move(dialogs.front());
            dialogs.pop_front();
            next(h);
        });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they go before anything they use. The store closes
        // its file before the folder is removed.
        AfxSetModalHook(nullptr);
        AfxSetMessageBoxHook(nullptr);
        store.Close();
        delete tmpl;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Bytes Store()
    {
        CMemFile f;
        {
            CArchive ar(&f, CArchive::store);
            doc.Serialize(ar);
            // The archive buffers its output; closing it puts the rest into the memory file, whose
            // length is taken next.
            ar.Close();
        }
        ULONGLONG n = f.GetLength();
        Bytes b(static_cast<size_t>(n));
        f.SeekToBegin();
        f.Read(b.data(), UINT(n));
        return b;
    }
    // The memory file works on the bytes of b itself without copying them, so b has to live until
    // the load is over. An archive exception passes through to the test.
    void Load(Bytes b)
    {
        CMemFile f(b.data(), UINT(b.size()));
        CArchive ar(&f, CArchive::load);
        doc.Serialize(ar);
    }
    bool Shown(const char16_t* start) const
    {
        for (const CString& s : boxes)
            if (s.Find(start) == 0) return true;
        return false;
    }
};

}  // namespace

TEST_F(Workspaces, WrittenByteForByte)
{
    EXPECT_EQ(Store(), Workspace(4, 10, true, 3, 2, 1, {100, 101}, true));
    // without a card object there is no card section
    host.card = false;
    host.slots = 1;
    host.current = 0;
    host.slotData = {7};
    EXPECT_EQ(Store(), Workspace(4, 10, false, 3, 1, 0, {7}, true));
}

TEST_F(Workspaces, ReadRestoresCardSlotsViewAndPlugins)
{
    // Cleared so that the values checked below can have come only from the archive.
    host.slotData = {0, 0};
    host.cardSetup.clear();
    host.plugins = 0;
    Load(Workspace(4, 10, true, 3, 2, 1, {100, 101}, true));
    EXPECT_EQ(host.cardSetup, "CARD");
    EXPECT_EQ(host.slotsRead, (std::vector<int>{0, 1}));
    EXPECT_EQ(host.slotData, (std::vector<LONG>{100, 101}));
    EXPECT_EQ(host.shown, 1);
    EXPECT_EQ(host.plugins, 0xBEEF);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Workspaces, VersionsOfTheDocumentAndTheFrameSection)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool fails;
        bool warns;
        bool pluginsRead;
    };
    Bytes foreign = Workspace(4, 10, true, 3, 2, 1, {1, 2}, true);
    // Spoils the third signature byte; the rest is a valid current workspace, so the signature
    // alone causes the failure.
    foreign[2] = 'a';
    const Case cases[] = {
        {"current", Workspace(4, 10, true, 3, 2, 1, {1, 2}, true), false, false, true},
        {"older document", Workspace(3, 10, true, 3, 2, 1, {1, 2}, true), false, true, true},
        {"newer document", Workspace(5, 10, true, 3, 2, 1, {1, 2}, true), true, false, false},
        {"another file type", foreign, true, false, false},
        {"frame section 2 has no plug-ins", Workspace(4, 10, true, 2, 2, 1, {1, 2}, false), false, false, false},
        {"fewer slots than the frame", Workspace(4, 10, true, 3, 1, 0, {1}, true), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host's flags are set by a read and not reset, so each case gets a new host.
        FakeHost fresh;
        fresh.store = &store;
        doc.SetHost(&fresh);
        boxes.clear();
        if (c.fails) {
            // Caught by hand rather than with EXPECT_THROW, because the cause inside the exception
            // is checked too. The failing cases must stop before the card or a slot is read.
            try {
                Load(c.bytes);
                ADD_FAILURE() << "the archive fails";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            }
            EXPECT_FALSE(fresh.cardRead);
            EXPECT_TRUE(fresh.slotsRead.empty());
        } else {
            Load(c.bytes);
            EXPECT_TRUE(fresh.cardRead);
        }
        EXPECT_EQ(Shown(u"This file was saved with an older version of the program."), c.warns);
        EXPECT_EQ(fresh.pluginsRead, c.pluginsRead);
    }
    // The last fresh host is gone with the loop; the document must not keep its address.
    doc.SetHost(&host);
}

namespace {

// Writes the given bytes as its stored form, so the store keeps a workspace of any version.
struct RawDocument : CDocument
{
    Bytes bytes;
    // No loading branch: the object is passed to SaveWorkspace alone, and the workspaces are
    // opened into doc.
    void Serialize(CArchive& ar) override { ar.Write(bytes.data(), UINT(bytes.size())); }
};

}  // namespace

TEST_F(Workspaces, TheStoreReportsANewerWorkspaceAndKeepsAnOlderOne)
{
    RawDocument raw;
    raw.bytes = Workspace(5, 10, true, 3, 2, 1, {1, 2}, true);
    ASSERT_TRUE(store.SaveWorkspace(u"Newer", &raw));
    raw.bytes = Workspace(3, 10, true, 3, 2, 1, {7, 8}, true);
    ASSERT_TRUE(store.SaveWorkspace(u"Older", &raw));

    EXPECT_FALSE(store.OpenWorkspace(u"Newer", &doc));
    EXPECT_FALSE(boxes.empty());  // the archive's error, reported by the store
    EXPECT_TRUE(host.slotsRead.empty());
    boxes.clear();
    EXPECT_TRUE(store.OpenWorkspace(u"Older", &doc));
    EXPECT_TRUE(Shown(u"This file was saved with an older version of the program."));
    EXPECT_EQ(host.slotData, (std::vector<LONG>{7, 8}));
}

TEST_F(Workspaces, AnotherToolsetsWorkspaceLeavesTheDocumentAsItWas)
{
    // Toolset 11 against the store's 10. The load ends without an exception; the message box and
    // WasOtherToolset carry the news, and the host's data is not touched.
    Load(Workspace(4, 11, true, 3, 2, 1, {5, 6}, true));
    EXPECT_TRUE(Shown(u"This workspace cannot be used in this course."));
    EXPECT_TRUE(doc.WasOtherToolset());
    EXPECT_FALSE(host.cardRead);
    EXPECT_TRUE(host.slotsRead.empty());
    EXPECT_EQ(host.shown, -1);
    EXPECT_EQ(host.slotData, (std::vector<LONG>{100, 101}));
}

TEST_F(Workspaces, SlotCountBeyondTheFrameFailsBeforeAnySlotIsRead)
{
    // One more than the host's two slots, the largest signed value, and a count that is -1 when
    // taken as signed.
    for (uint32_t stored : {3u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(stored);
        FakeHost fresh;
        fresh.store = &store;
        doc.SetHost(&fresh);
        // Three numbers are really there, so with a count of 3 it is the comparison with the frame
        // that fails and not the end of the data.
        std::vector<uint32_t> data(3, 9);
        EXPECT_THROW(Load(Workspace(4, 10, true, 3, stored, 0, data, true)), CArchiveException);
        EXPECT_TRUE(fresh.slotsRead.empty());
        EXPECT_EQ(fresh.shown, -1);
        EXPECT_FALSE(fresh.pluginsRead);
    }
    doc.SetHost(&host);
}

TEST_F(Workspaces, SaveWithAnEmptyNameStoresDefault)
{
    dialogs.push_back([](HWND h) {
        EXPECT_EQ(GetWindowTextString(h), CString(u"Save Workspace"));
        ::SetWindowText(::GetDlgItem(h, IDC_WS_COMBO), u"");
        Click(h, IDOK);
    });
    doc.SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc.SaveWorkspace());
    EXPECT_EQ(doc.GetWorkspaceName(), CString(u"Default"));
    EXPECT_FALSE(doc.IsModified());
    // Overwritten so that 100 and 101 can return only by way of the stored workspace.
    host.slotData = {0, 0};
    ASSERT_TRUE(store.OpenWorkspace(u"Default", &doc));
    EXPECT_EQ(host.slotData, (std::vector<LONG>{100, 101}));
}

TEST_F(Workspaces, ASaveTheStoreRefusesLeavesTheWorkspaceChanged)
{
    store.Close();  // the file is given up, as after a storage error
    dialogs.push_back([](HWND h) { Click(h, IDOK); });
    doc.SetModifiedFlag(TRUE);
    EXPECT_FALSE(doc.SaveWorkspace());
    EXPECT_TRUE(doc.IsModified());
    // and the action that asked stops
    answers = {IDYES};
    // Yes opens the save dialog, and its OK meets the closed store again.
    dialogs.push_back([](HWND h) { Click(h, IDOK); });
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(Workspaces, OpenDeleteAndRenameInTheLearnersFile)
{
    for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
        // The first letter as the data marks whose contents a workspace holds: 65, 66 and 71.
        // After the renaming, Omega must still give 71, the G of Gamma.
        host.slotData = {LONG(name[0]), 0};
        ASSERT_TRUE(store.SaveWorkspace(name, &doc));
    }
    host.slotData = {0, 0};

    // Delete moves the selection one up; Rename asks for the new name
    dialogs.push_back([](HWND h) {
        HWND list = ::GetDlgItem(h, IDC_WS_LIST);
        EXPECT_EQ(ListItems(list), (std::vector<CString>{u"Alpha", u"Beta", u"Gamma"}));
        EXPECT_EQ(::SendMessage(list, LB_GETCURSEL, 0, 0), 0);
        Shot(h, "workspace-open.png");
        ::SendMessage(list, LB_SETCURSEL, 1, 0);
        // Takes the IDYES from answers for the delete question. Beta goes and the selection moves
        // from 1 to 0; it is then set to 1 again, which is now Gamma.
        Click(h, IDC_WS_DELETE);
        EXPECT_EQ(ListItems(list), (std::vector<CString>{u"Alpha", u"Gamma"}));
        EXPECT_EQ(::SendMessage(list, LB_GETCURSEL, 0, 0), 0);
        ::SendMessage(list, LB_SETCURSEL, 1, 0);
        Click(h, IDC_WS_RENAME);
        EXPECT_EQ(ListItems(list), (std::vector<CString>{u"Alpha", u"Omega"}));
        ::SendMessage(list, LB_SETCURSEL, 1, 0);
        ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDC_WS_LIST, LBN_DBLCLK), LPARAM(list));
    });
    // Runs within the click on Rename above, and closes before that click returns.
    dialogs.push_back([](HWND h) {
        EXPECT_EQ(GetWindowTextString(h), CString(u"Rename"));
        HWND edit = ::GetNextDlgTabItem(h, nullptr, FALSE);
        CString text = GetWindowTextString(edit);
        EXPECT_EQ(text, CString(u"Gamma"));
        ::SetWindowText(edit, u"Omega");
        Click(h, IDOK);
    });
    answers = {IDYES};
    doc.OnOpenWorkspace();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(Shown(u"Should this workspace be deleted irrevocably?"));
    EXPECT_EQ(doc.GetWorkspaceName(), CString(u"Omega"));
    EXPECT_EQ(host.slotData[0], LONG(u'G'));
    EXPECT_FALSE(store.OpenWorkspace(u"Beta", &doc));
    EXPECT_FALSE(store.OpenWorkspace(u"Gamma", &doc));
}

TEST_F(Workspaces, NamesTheStoreCannotKeepAreRefusedWithTheReason)
{
    const CString characters = u"A workspace name cannot contain the characters / \\ : ! or two dots in a row.";
    const CString tooLong = u"A workspace name can have at most 31 characters; this one has 300.";
    struct Case {
        const char16_t* name;
        CString problem;
    };
    const Case cases[] = {{u"my/ws", characters}, {u"a\\b", characters}, {u"ws..2", characters}, {u"c:d", characters},
                          {u"e!", characters},    {u"ws.2", CString()},  {u"x", CString()}};
    for (const Case& c : cases) EXPECT_EQ(WorkspaceNameProblem(c.name, 31), c.problem) << CString(c.name).ToUtf8();
    EXPECT_EQ(WorkspaceNameProblem(CString(std::u16string(300, u'x').c_str()), 31), tooLong);
    EXPECT_EQ(WorkspaceNameProblem(CString(std::u16string(31, u'x').c_str()), 31), CString());

    // the Save dialog stays open with the reason until the name can be kept; nothing is cut
    dialogs.push_back([](HWND h) {
        HWND combo = ::GetDlgItem(h, IDC_WS_COMBO);
        ::SetWindowText(combo, u"my/ws..2");
        Click(h, IDOK);
        // ASSERT rather than EXPECT: if the dialog had closed, the next messages would go to a
        // dead window.
        ASSERT_TRUE(::IsWindow(h));
        ::SetWindowText(combo, std::u16string(300, u'x').c_str());
        EXPECT_EQ(GetWindowTextString(combo).GetLength(), 300);
        Click(h, IDOK);
        ASSERT_TRUE(::IsWindow(h));
        ::SetWindowText(combo, u"Kept");
        Click(h, IDOK);
    });
    doc.SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc.SaveWorkspace());
    EXPECT_EQ(doc.GetWorkspaceName(), CString(u"Kept"));
    // Two refusals, two messages; Kept was taken without one.
    EXPECT_EQ(boxes, (std::vector<CString>{characters, tooLong}));
    ASSERT_TRUE(store.SaveWorkspace(u"Other", &doc));

    // a refused rename says why and keeps the workspace selected
    boxes.clear();
    // A single name prompt is queued. Were the prompt opened again after the refusal, the hook
    // would find the queue empty and fail the test.
    dialogs.push_back([](HWND h) {
        HWND list = ::GetDlgItem(h, IDC_WS_LIST);
        ::SendMessage(list, LB_SETCURSEL, 1, 0);
        Click(h, IDC_WS_RENAME);
        EXPECT_EQ(ListItems(list), (std::vector<CString>{u"Kept", u"Other"}));
        EXPECT_EQ(::SendMessage(list, LB_GETCURSEL, 0, 0), 1);
        Click(h, IDCANCEL);
    });
    dialogs.push_back([](HWND h) {
        ::SetWindowText(::GetNextDlgTabItem(h, nullptr, FALSE), u"my/ws..2");
        Click(h, IDOK);
    });
    doc.OnOpenWorkspace();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(boxes, (std::vector<CString>{characters}));
}

TEST_F(Workspaces, TemplatesLoadIntoTheListAndAChangedWorkspaceIsAskedFor)
{
    // a template file: another learner's file with a workspace of this toolset
    std::string tmplDir = dir + "/Books/Templates";
    fs::create_directories(tmplDir);
    {
        CUserDataStorage other;
        ASSERT_TRUE(other.OpenUserFile(CString(win32::Utf8ToUtf16(tmplDir + "/Lab1.dat").c_str()), u"x", true));
        other.SetToolset(10);
        FakeHost otherHost;
        otherHost.store = &other;
        otherHost.slotData = {55, 66};
        CTheDoc otherDoc;
        otherDoc.m_pDocTemplate = tmpl;
        otherDoc.SetHost(&otherHost);
        ASSERT_TRUE(other.SaveWorkspace(u"Lab 1", &otherDoc));
        other.Close();
    }
    struct TemplatesHost : FakeHost
    {
        CString folder;
        CString GetTemplatesFolder() override { return folder; }
    } th;
    th.store = &store;
    th.folder = CString(win32::Utf8ToUtf16(tmplDir).c_str());
    doc.SetHost(&th);

    dialogs.push_back([](HWND h) {
        HWND list = ::GetDlgItem(h, IDC_WS_LIST);
        EXPECT_EQ(ListItems(list).size(), 0u);
        // This click opens the template dialog, which the next handler answers. On return the
        // chosen file's workspace, Lab 1, has joined the list and is selected, which enables OK.
        Click(h, IDC_WS_LOAD_TEMPLATE);
        EXPECT_EQ(ListItems(list), (std::vector<CString>{u"Lab 1"}));
        EXPECT_EQ(::SendMessage(list, LB_GETCURSEL, 0, 0), 0);
        EXPECT_TRUE(Enabled(h, IDOK));
        Click(h, IDOK);
    });
    dialogs.push_back([](HWND h) {
        HWND list = ::GetDlgItem(h, IDC_WS_LIST);
        EXPECT_EQ(ListItems(list), (std::vector<CString>{u"Lab1.dat"}));
        ::SendMessage(list, LB_SETSEL, TRUE, 0);
        Click(h, IDOK);
    });
    // the document has changes: Yes, then the save is cancelled, so nothing is opened
    doc.SetModifiedFlag(TRUE);
    answers = {IDYES};
    // Third in line: the list, the template choice, and after the Yes the save dialog, whose
    // Cancel stops the whole opening.
    dialogs.push_back([](HWND h) { Click(h, IDCANCEL); });
    doc.OnOpenWorkspace();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(Shown(u"You have changed this workspace."));
    EXPECT_TRUE(th.slotsRead.empty());
    EXPECT_EQ(doc.GetWorkspaceName(), CString());

    // No discards the changes and the template's workspace opens
    doc.SetModifiedFlag(TRUE);
    answers = {IDNO};
    // A plain OK is enough now. Lab 1 was taken into the learner's own file in the first round,
    // and the first entry starts out selected.
    dialogs.push_back([](HWND h) { Click(h, IDOK); });
    doc.OnOpenWorkspace();
    EXPECT_EQ(doc.GetWorkspaceName(), CString(u"Lab 1"));
    EXPECT_EQ(th.slotData, (std::vector<LONG>{55, 66}));
    EXPECT_FALSE(doc.IsModified());
    doc.SetHost(&host);
}

TEST_F(Workspaces, ButtonsNeedASelection)
{
    dialogs.push_back([](HWND h) {
        EXPECT_EQ(::SendMessage(::GetDlgItem(h, IDC_WS_LIST), LB_GETCOUNT, 0, 0), 0);
        EXPECT_FALSE(Enabled(h, IDOK));
        EXPECT_FALSE(Enabled(h, IDC_WS_DELETE));
        EXPECT_FALSE(Enabled(h, IDC_WS_RENAME));
        EXPECT_TRUE(Enabled(h, IDC_WS_LOAD_TEMPLATE));
        Click(h, IDCANCEL);
    });
    doc.OnOpenWorkspace();
    ASSERT_TRUE(store.SaveWorkspace(u"Eins", &doc));
    dialogs.push_back([](HWND h) {
        EXPECT_EQ(GetWindowTextString(::GetDlgItem(h, IDC_WS_COMBO)), CString());  // no name yet
        // CB_SETCURSEL does not notify the dialog, so the handler sends CBN_SELCHANGE itself; that
        // message is what makes the dialog look at its buttons again.
        EXPECT_FALSE(Enabled(h, IDC_WS_DELETE));
        ::SendMessage(::GetDlgItem(h, IDC_WS_COMBO), CB_SETCURSEL, 0, 0);
        ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDC_WS_COMBO, CBN_SELCHANGE), LPARAM(::GetDlgItem(h, IDC_WS_COMBO)));
        EXPECT_TRUE(Enabled(h, IDC_WS_DELETE));
        EXPECT_TRUE(Enabled(h, IDC_WS_RENAME));
        Shot(h, "workspace-save.png");
        Click(h, IDCANCEL);
    });
    // For the second SaveWorkspace: the name is still empty, so OK stores Default.
    dialogs.push_back([](HWND h) { Click(h, IDOK); });
    EXPECT_FALSE(doc.SaveWorkspace());  // cancelled
    ASSERT_TRUE(doc.SaveWorkspace());
    EXPECT_EQ(doc.GetWorkspaceName(), CString(u"Default"));

    // while measuring the workspace commands are off
    for (bool measuring : {false, true}) {
        host.measuring = measuring;
        for (UINT id : {UINT(ID_WORKSPACE_OPEN), UINT(ID_WORKSPACE_SAVE)}) {
            CTestCmdUI ui;
            ui.m_nID = id;
            // FALSE keeps DoUpdate from disabling a command merely because it has no handler, so a
            // disabled result comes from an update handler.
            ui.DoUpdate(&doc, FALSE);
            EXPECT_EQ(ui.m_bEnabled, !measuring) << id;
        }
    }
}

TEST_F(Workspaces, SaveQuestionOnAChangedWorkspace)
{
    struct Case
    {
        const char* what;
        int answer;
        bool saveDialogOk;
        bool result;
        bool stored;
    };
    const Case cases[] = {
        {"No discards", IDNO, false, true, false},
        {"Yes saves", IDYES, true, true, true},
        {"Yes then Cancel stops", IDYES, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // A Default left by an earlier case would make OpenWorkspace succeed below whatever this
        // case did.
        store.DeleteWorkspace(u"Default");
        doc.SetModifiedFlag(TRUE);
        answers = {c.answer};
        // After No, no dialog may open; with nothing queued, one would fail the test.
        if (c.answer == IDYES) dialogs.push_back([ok = c.saveDialogOk](HWND h) { Click(h, ok ? IDOK : IDCANCEL); });
        EXPECT_EQ(doc.SaveModified(), c.result);
        EXPECT_TRUE(Shown(u"You have changed this workspace."));
        // Discarding clears the changed mark as saving does; it stays when the save was cancelled.
        EXPECT_EQ(doc.IsModified(), !c.result);
        EXPECT_EQ(store.OpenWorkspace(u"Default", &doc), c.stored);
        doc.SetModifiedFlag(FALSE);
    }
    boxes.clear();
    // An unchanged document is let go without a question.
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Workspaces, PasswordChangeNeedsTwoEqualTexts)
{
    dialogs.push_back([this](HWND h) {
        HWND first = ::GetDlgItem(h, IDC_WS_PASSWORD), second = ::GetDlgItem(h, IDC_WS_CONFIRM);
        EXPECT_TRUE(::GetWindowLongPtr(first, GWL_STYLE) & ES_PASSWORD);
        EXPECT_TRUE(::GetWindowLongPtr(second, GWL_STYLE) & ES_PASSWORD);
        ::SetWindowText(first, u"neu");
        ::SetWindowText(second, u"neo");
        Shot(h, "workspace-password.png");
        Click(h, IDOK);
        EXPECT_TRUE(::IsWindow(h));  // stays open
        EXPECT_TRUE(Shown(u"The entered passwords do not match."));
        ::SetWindowText(second, u"neu");
        Click(h, IDOK);
    });
    doc.OnChangePassword();
    CString file(win32::Utf8ToUtf16(dir + "/anna.dat").c_str());
    // The file is opened again to prove that the new password was stored in it; the old one must
    // fail.
    store.Close();
    EXPECT_FALSE(store.OpenUserFile(file, u"pw"));
    EXPECT_TRUE(store.OpenUserFile(file, u"neu"));
}

TEST_F(Workspaces, SolutionsAndTemplatesFromAFolder)
{
    fs::create_directories(dir + "/solutions/sub");
    std::ofstream(dir + "/solutions/b.dat") << "x";
    std::ofstream(dir + "/solutions/A.dat") << "x";
    // Neither the folder sub nor this dot file is listed. b.dat was made first, so the expected
    // order is by name and not by creation.
    std::ofstream(dir + "/solutions/.A.dat.lock") << "";
    CString folder(win32::Utf8ToUtf16(dir + "/solutions").c_str());
    EXPECT_EQ(ListFolderFiles(folder), (std::vector<CString>{u"A.dat", u"b.dat"}));  // no folders
    EXPECT_TRUE(ListFolderFiles(CString()).empty());
    EXPECT_TRUE(ListFolderFiles(folder + u"/missing").empty());

    // the solutions list selects every file; OK gives the folder with a backslash
    host.solutions = folder;
    dialogs.push_back([](HWND h) {
        HWND list = ::GetDlgItem(h, IDC_WS_LIST);
        EXPECT_EQ(ListItems(list).size(), 2u);
        EXPECT_EQ(::SendMessage(list, LB_GETSELCOUNT, 0, 0), 2);
        Shot(h, "workspace-solutions.png");
        ::SendMessage(list, LB_SETSEL, FALSE, 0);
        // Deselecting a file changes nothing in the result, which is the folder itself.
        Click(h, IDOK);
    });
    doc.OnReadSolutions();
    EXPECT_EQ(host.solutions, folder + u"\\");

    CLoadTemplatesDlg templates(folder);
    dialogs.push_back([](HWND h) {
        EXPECT_EQ(::SendMessage(::GetDlgItem(h, IDC_WS_LIST), LB_GETSELCOUNT, 0, 0), 0);
        EXPECT_EQ(ListItems(::GetDlgItem(h, IDC_WS_LIST)), (std::vector<CString>{u"A.dat", u"b.dat"}));
        ::SendMessage(::GetDlgItem(h, IDC_WS_LIST), LB_SETSEL, TRUE, 1);
        Click(h, IDOK);
    });
    ASSERT_EQ(templates.DoModal(), IDOK);
    // The selection comes back as bare file names; the folder is not part of them.
    EXPECT_EQ(templates.m_selected, (std::vector<CString>{u"b.dat"}));
}

namespace {

// A tool that notes the document name its path macros see when it runs.
class ProbeTool : public CUserTool
{
    DECLARE_DYNCREATE(ProbeTool)

public:
    // Static because the manager creates the tool from its runtime class, and the test has no
    // pointer of type ProbeTool to read a member from.
    static CString seen;
    // Replaces the launch of the command, so /bin/true from the test below is not started.
    BOOL Invoke() override
    {
        CString text = u"$(DocName)";
        ExpandMacros(text);
        seen = text;
        return TRUE;
    }
};
CString ProbeTool::seen;
IMPLEMENT_DYNCREATE(ProbeTool, CUserTool)

}  // namespace

TEST_F(Workspaces, UserToolsSeeThePageLocationAsTheDocumentPath)
{
    CWinApp app{u"Lab"};
    auto manager = std::make_unique<CUserToolsManager>(ID_SHELL_USER_TOOLS, ID_USER_TOOL_FIRST, ID_USER_TOOL_LAST,
                                                       RUNTIME_CLASS(ProbeTool));
    CUserToolList tools;
    CUserTool* tool = manager->CreateNewTool(tools);
    ASSERT_NE(tool, nullptr);
    tool->SetCommand(u"/bin/true");
    manager->SetUserTools(tools);

    doc.SetPathName(u"/work/before.txt", FALSE);
    doc.SetPageLocation(u"/books/basics/page1.html");
    // While the tool runs, the document answers with the page location as its path; afterwards the
    // old path is back. $(DocName) drops the extension, so page1.html gives page1 with its folder
    // still in front.
    ASSERT_TRUE(doc.OnCmdMsg(tool->GetCommandId(), CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(ProbeTool::seen, CString(u"/books/basics/page1"));
    EXPECT_EQ(doc.GetPathName(), CString(u"/work/before.txt"));

    // closing hands the page on as the learner's last course position
    doc.OnCloseDocument();
    EXPECT_EQ(store.GetLastBook(), CString(u"/books/basics/page1.html"));
}

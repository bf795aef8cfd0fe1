// The browse edit: its button in the frame, browsing for files and folders, the parent's say in
// it, files dropped on it and shortcuts among them; and the file dialog that keeps a long selection.
#include "framework/browseedit.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/dialog.h"
#include "platform/mfc/ui/ncdrop.h"
#include "platform/resources/chain.h"
#include "resources/praxium/ids/framework_tools.h"
#include "dlg_builder.h"
#include "ui_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Sends one mouse event. Button events carry no position and act where the last move left the
// pointer, so a move has to come first.
void Mouse(DWORD flags, POINT screen = {})
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.dx = screen.x;
    in.mi.dy = screen.y;
    ::SendInput(1, &in, sizeof(in));
    // The input is only queued until the messages are pumped, and the callers check its effect
    // right after this returns.
    AfxPumpPendingMessages();
}

void AltDown()
{
    // Alt down, Down down, Down up, Alt up: the entries from index 2 on are the releases, so Alt
    // is held during the whole stroke of the other key.
    INPUT in[4]{};
    WORD keys[4] = {VK_MENU, VK_DOWN, VK_DOWN, VK_MENU};
    for (int i = 0; i < 4; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = keys[i];
        in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    ::SendInput(4, in, sizeof(INPUT));
    AfxPumpPendingMessages();
}

// A dialog that holds browse edits, records their notifications and answers them.
class Host : public CDialog
{
public:
    Host()
    {
        // The template brings one ordinary edit with the id 151, which a test can attach a browse
        // edit to. The others are created by Make.
        CreateIndirect(TestDlgBuilder(WS_POPUP | WS_CAPTION, 220, 150, u"Browse edits")
                           .Item(u"Edit", u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 150, 13, 151)
                           .bytes());
        ShowWindow(SW_SHOW);
    }
    // The window goes while the members that its message handlers use still exist.
    ~Host() override { DestroyWindow(); }

    struct Note
    {
        UINT code;
        CString text;
    };
    std::vector<Note> notes;
    std::vector<WORD> editCodes;  // EN_UPDATE and EN_CHANGE that reached us
    // Decides what the control is told: 0, also when nothing is set, lets it carry on, and 1 says
    // that the parent has dealt with it. The record is passed by reference, so an answer can also
    // change the text.
    std::function<LRESULT(BROWSEEDITNOTIFY&)> answer;

    // Creates a control on its own row: row 2 lies from y = 90 to 114 and has the id 302. The
    // caller owns it and should declare it after the host, so that it is destroyed before its
    // parent.
    std::unique_ptr<CBrowseEdit> Make(DWORD flags, int row)
    {
        auto e = std::make_unique<CBrowseEdit>();
        int y = 30 + row * 30;
        EXPECT_TRUE(e->Create(flags, WS_EX_CLIENTEDGE, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                              CRect(10, y, 300, y + 24), this, static_cast<UINT>(300 + row)));
        return e;
    }

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        auto* nm = reinterpret_cast<BROWSEEDITNOTIFY*>(lParam);
        // Other controls send shorter records through the same message, so the code is checked
        // before any field beyond the common header is read.
        if (nm->hdr.code >= BEN_BROWSE && nm->hdr.code <= BEN_DROPFILES && nm->pEdit) {
            // The text is noted before the answer runs, so the list shows what the control sent
            // and not what the parent made of it.
            notes.push_back({nm->hdr.code, nm->text});
            *result = answer ? answer(*nm) : 0;
            return TRUE;
        }
        return CDialog::OnNotify(wParam, lParam, result);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The codes are noted in passing and the message still goes to the dialog's own handling.
        if (HIWORD(wParam) == EN_UPDATE || HIWORD(wParam) == EN_CHANGE) editCodes.push_back(HIWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> c;
        for (auto& n : notes) c.push_back(n.code);
        return c;
    }
};

// Replaces the system's file and folder dialogs with a hook, so no test waits for a person. Each
// request is kept in asked, and answerFiles supplies the choice.
class BrowseEdit : public UiTest
{
protected:
    std::vector<CommonDialogRequest> asked;
    std::vector<CString> answerFiles;  // empty: cancel
    fs::path dir;

    void SetUp() override
    {
        UiTest::SetUp();
        // The hook reads answerFiles at the time of the call, so a test can change the choice
        // between two clicks. Returning false stands for a cancelled dialog.
        AfxSetCommonDialogHook([this](const CommonDialogRequest& r, CommonDialogAnswer& a) {
            asked.push_back(r);
            a.files = answerFiles;
            return !answerFiles.empty();
        });
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("praxium-browse-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture and has to be removed before the fixture goes.
        AfxSetCommonDialogHook(nullptr);
        fs::remove_all(dir);
        UiTest::TearDown();
    }
    // An empty name gives the folder with a separator at its end, which several tests rely on.
    CString P(const std::string& name) const { return CString::FromUtf8((dir / name).string()); }
    void Touch(const std::string& name) const { std::ofstream(dir / name) << "x"; }
    static void ClickButton(CBrowseEdit& e)
    {
        // The rectangle is in client coordinates although it lies to the right of the client area,
        // so the ordinary conversion to the screen still gives the button's centre.
        CRect b = e.GetButtonRect();
        POINT p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        e.ClientToScreen(&p);
        Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, p);
        Mouse(MOUSEEVENTF_LEFTDOWN);
        Mouse(MOUSEEVENTF_LEFTUP);
    }
    static CString Text(const CWnd& w)
    {
        CString t;
        w.GetWindowText(t);
        return t;
    }
};

TEST_F(BrowseEdit, ModesFromTheFlagsAndTheButtonOutsideTheClientArea)
{
    struct Case
    {
        DWORD flags;
        int mode;
        DWORD dialogFlags;  // of the owned file dialog; 0: none made
    };
    // The open flag selects opening, the relative flag without it selects saving with an overwrite
    // prompt, and no flags select folders, which need no file dialog.
    const Case cases[] = {
        {BES_OPENFILE, CBrowseEdit::ModeOpenFile, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST},
        {BES_OPENFILE | BES_MULTISELECT | BES_NOSHORTCUTS, CBrowseEdit::ModeOpenFile,
         OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_NODEREFERENCELINKS},
        {BES_RELATIVE, CBrowseEdit::ModeSaveFile, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT},
        {0, CBrowseEdit::ModeFolder, 0},
    };
    Host host;
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto e = host.Make(c.flags, row++);
        EXPECT_EQ(e->GetMode(), c.mode);
        // This has to stop the test on a mismatch, because the flags are read through the pointer
        // next.
        ASSERT_EQ(e->GetFileDialog() != nullptr, c.dialogFlags != 0);
        if (c.dialogFlags) {
            EXPECT_EQ(e->GetFileDialog()->m_ofn.Flags, c.dialogFlags);
        }
        EXPECT_EQ(e->GetBrowseFlags() & (BES_MULTISELECT | BES_NOSHORTCUTS), c.flags & (BES_MULTISELECT | BES_NOSHORTCUTS));
        // the default pictures are 16 wide: a button of 24 at the right edge, the client area narrowed
        EXPECT_TRUE(e->HasImage());
        EXPECT_EQ(e->GetButtonWidth(), 24);
        CRect window, client;
        e->GetWindowRect(&window);
        e->GetClientRect(&client);
        // The controls are made 290 wide, which leaves 266 for the text.
        EXPECT_EQ(client.Width(), window.Width() - 24);
        CRect b = e->GetButtonRect();
        EXPECT_EQ(b.left, client.right);
        EXPECT_EQ(b.Width(), 24);
        // the strip answers as caption; the text area as client
        POINT over{(b.left + b.right) / 2, b.top + 5}, text{5, 5};
        e->ClientToScreen(&over);
        e->ClientToScreen(&text);
        // With this answer the system reports the mouse over the strip through non-client
        // messages, apart from those for the text.
        EXPECT_EQ(e->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(over.x, over.y)), HTCAPTION);
        EXPECT_EQ(e->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(text.x, text.y)), HTCLIENT);
    }
    // a custom button labelled, without a picture; switched off it leaves the whole width to the text
    auto custom = host.Make(0, row);
    custom->EnableBrowseButton(TRUE, u"Go");
    EXPECT_EQ(custom->GetMode(), CBrowseEdit::ModeCustom);
    EXPECT_FALSE(custom->HasImage());
    // Without a picture the button is 20 wide and not 24.
    EXPECT_EQ(custom->GetButtonWidth(), 20);
    custom->EnableBrowseButton(FALSE, u"");
    CRect window, client;
    custom->GetWindowRect(&window);
    custom->GetClientRect(&client);
    EXPECT_EQ(client.Width(), window.Width());
    EXPECT_TRUE(custom->GetButtonRect().IsRectEmpty());
}

TEST_F(BrowseEdit, AnEditOfATemplateAttachedInModeNoneShowsDotsAndOnlyTellsTheParent)
{
    Host host;
    CBrowseEdit e;
    EXPECT_THROW(e.EnableBrowseButton(FALSE, u""), CInvalidArgException);  // no window yet
    // a control switched off on an earlier window, attached to the template's edit
    auto first = host.Make(0, 0);
    CBrowseEdit& reused = *first;
    reused.EnableBrowseButton(FALSE, u"");
    reused.DestroyWindow();
    // Attaching gives the button back: the control was switched off before, yet it now has the
    // dots as its label and the custom mode.
    ASSERT_TRUE(reused.SubclassDlgItem(151, &host));
    EXPECT_EQ(reused.GetMode(), CBrowseEdit::ModeCustom);
    EXPECT_EQ(reused.GetLabel(), CString(u"..."));
    EXPECT_FALSE(reused.HasImage());
    CRect window, client;
    reused.GetWindowRect(&window);
    reused.GetClientRect(&client);
    EXPECT_EQ(client.Width(), window.Width() - 20);
    ClickButton(reused);
    // The custom mode knows nothing to open, so the parent is told of the press and no second
    // notification follows.
    EXPECT_EQ(host.Codes(), std::vector<UINT>{BEN_BROWSE});
    EXPECT_TRUE(asked.empty());
    // an edit attached in a file mode gets the picture back
    CBrowseEdit saving;
    // The file mode may be set before there is a window. It is kept and takes effect when the
    // control is attached.
    saving.SetFileMode(0, nullptr, FALSE);
    // A window can be attached to one object at a time, so the first has to let go before the
    // second takes over.
    reused.UnsubclassWindow();
    ASSERT_TRUE(saving.SubclassDlgItem(151, &host));
    EXPECT_TRUE(saving.HasImage());
    EXPECT_EQ(saving.GetButtonWidth(), 24);
    // The edit belongs to the dialog. The object leaves it behind here because it is destroyed
    // before the host.
    saving.UnsubclassWindow();
}

TEST_F(BrowseEdit, TheButtonOpensTheFileDialogAndTheChoiceIsTold)
{
    Touch("a.txt");
    Host host;
    auto e = host.Make(BES_OPENFILE | BES_MULTISELECT, 0);
    e->SetFileMode(0, u"txt", TRUE);
    e->SetInitialFolder(P(""));
    answerFiles = {P("a.txt")};
    ClickButton(*e);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, CString(u"open"));
    // The mode was set with flags of 0, and these three are still there: the multiple selection
    // given at creation survives the change.
    EXPECT_EQ(asked[0].flags & (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT),
              OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT);
    EXPECT_EQ(asked[0].defExt, CString(u"txt"));
    ASSERT_FALSE(asked[0].filters.empty());
    EXPECT_EQ(asked[0].filters.back().second, CString(u"*.*"));
    EXPECT_EQ(Text(*e), P("a.txt"));
    // A choice counts as an edit by the user: the modified flag is set and the parent also gets
    // the usual edit notification.
    EXPECT_TRUE(e->GetModify());
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{BEN_BROWSE, BEN_AFTERBROWSE}));
    EXPECT_EQ(host.notes[1].text, P("a.txt"));
    EXPECT_NE(std::find(host.editCodes.begin(), host.editCodes.end(), EN_UPDATE), host.editCodes.end());
    EXPECT_EQ(::GetFocus(), e->m_hWnd);
    EXPECT_FALSE(e->IsPressed());

    // the path already shown, chosen again: nothing changes, no second notification
    host.notes.clear();
    // Cleared so that the check after the click can tell whether the control set it again.
    e->SetModify(FALSE);
    ClickButton(*e);
    EXPECT_EQ(host.Codes(), std::vector<UINT>{BEN_BROWSE});
    EXPECT_FALSE(e->GetModify());

    // Alt+Down browses too; a cancelled dialog changes nothing
    answerFiles.clear();
    host.notes.clear();
    // Keyboard input goes to the window with the focus, so the edit needs it before the keys are
    // sent.
    e->SetFocus();
    AltDown();
    // The first click, the repeated choice and this key stroke make three requests. The count must
    // still be three after the parent handles a press itself.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(host.Codes(), std::vector<UINT>{BEN_BROWSE});
    EXPECT_EQ(Text(*e), P("a.txt"));

    // a parent that handles the press sets the text itself, and no dialog opens
    host.notes.clear();
    host.answer = [](BROWSEEDITNOTIFY& nm) {
        nm.text = u"chosen by the parent";
        return LRESULT(1);
    };
    ClickButton(*e);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(Text(*e), CString(u"chosen by the parent"));
}

TEST_F(BrowseEdit, SavingRelativeToTheInitialFolder)
{
    Host host;
    auto e = host.Make(BES_RELATIVE, 0);
    e->SetInitialFolder(P(""));
    answerFiles = {P("sub/out.emf")};
    ClickButton(*e);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, CString(u"save"));
    EXPECT_TRUE(asked[0].flags & OFN_OVERWRITEPROMPT);
    // The chosen path begins with the initial folder, so that part is dropped and sub/out.emf is
    // left.
    EXPECT_EQ(Text(*e), CString(u"sub/out.emf"));
}

TEST_F(BrowseEdit, ChosenFoldersWithAndWithoutTheTrailingSeparator)
{
    struct Case
    {
        DWORD flags;
        CString chosen;  // empty: cancelled
        CString text;
        CString told;
    };
    CString folder = P("");
    // The separator is cut off so that the cases can show which flag adds it.
    folder.TrimRight(u"/");
    const Case cases[] = {
        {0, folder, folder, folder},
        {BES_FOLDERSLASH, folder, folder + u"/", folder + u"/"},
        {BES_FOLDERSLASH, u"/", u"/", u"/"},  // the root keeps its one separator
        {BES_FOLDERSLASH, CString(), u"before", CString()},
    };
    Host host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.ToUtf8() + " " + std::to_string(c.flags));
        // The control of the previous turn is already destroyed, so row 0 and its id are free
        // again.
        auto e = host.Make(c.flags, 0);
        e->SetWindowText(u"before");
        host.notes.clear();
        answerFiles.clear();
        if (!c.chosen.IsEmpty()) answerFiles = {c.chosen};
        ClickButton(*e);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().kind, CString(u"folder"));
        EXPECT_EQ(Text(*e), c.text);
        // In folder mode the second notification comes even after a cancel, with an empty text,
        // while the edit keeps what it had. The file modes send none in that case.
        ASSERT_EQ(host.Codes(), (std::vector<UINT>{BEN_BROWSE, BEN_AFTERBROWSE}));
        EXPECT_EQ(host.notes[1].text, c.told);
    }
}

TEST_F(BrowseEdit, DroppedFilesAreJoinedAndShortenedByTheFirstOnesFolder)
{
    // With the folder in front and the extension behind, the path has 3 + 300 + 4 = 307
    // characters.
    std::string longName(300, 'n');
    struct Case
    {
        DWORD flags;
        std::vector<CString> files;
        CString text;
    };
    // Names are joined by a semicolon and a space. A file from the first one's folder loses its
    // path, one from elsewhere keeps it, and without multiple selection only the first file is
    // taken.
    const Case cases[] = {
        {BES_OPENFILE | BES_MULTISELECT, {u"/a/x.txt", u"/a/y.txt"}, u"/a/x.txt; y.txt"},
        {BES_OPENFILE | BES_MULTISELECT, {u"/a/x.txt", u"/b/z.txt"}, u"/a/x.txt; /b/z.txt"},
        {BES_OPENFILE, {u"/a/x.txt", u"/a/y.txt"}, u"/a/x.txt"},
        // a path longer than 260 characters arrives whole
        {BES_OPENFILE, {CString::FromUtf8("/a/" + longName + ".txt")}, CString::FromUtf8("/a/" + longName + ".txt")},
    };
    Host host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.ToUtf8().substr(0, 40));
        auto e = host.Make(c.flags, 0);
        host.notes.clear();
        ASSERT_TRUE(AfxDropFilesForTest(e->m_hWnd, c.files, POINT{5, 5}));
        AfxPumpPendingMessages();
        EXPECT_EQ(Text(*e), c.text);
        // A drop is announced by its own code alone, without the two codes of browsing.
        ASSERT_EQ(host.Codes(), std::vector<UINT>{BEN_DROPFILES});
        EXPECT_EQ(host.notes[0].text, c.text);
    }
    // a parent that takes the drop keeps the text as it was
    auto e = host.Make(BES_OPENFILE, 0);
    e->SetWindowText(u"kept");
    // The answer 1 tells the control that the drop has been dealt with, so it must not touch its
    // text.
    host.answer = [](BROWSEEDITNOTIFY&) { return LRESULT(1); };
    ASSERT_TRUE(AfxDropFilesForTest(e->m_hWnd, {u"/a/x.txt"}, POINT{5, 5}));
    AfxPumpPendingMessages();
    EXPECT_EQ(Text(*e), CString(u"kept"));
}

TEST_F(BrowseEdit, DroppedShortcutsAreResolvedOnlyWhenOpening)
{
    Touch("target.txt");
    fs::create_symlink(dir / "target.txt", dir / "link.txt");
    {
        std::ofstream d(dir / "target.desktop");
        // A desktop entry of type Link whose URL names a local file is a shortcut just as a
        // symbolic link is.
        d << "[Desktop Entry]\nType=Link\nName=Target\nURL=file://" << (dir / "target.txt").string() << "\n";
    }
    {
        std::ofstream d(dir / "program.desktop");
        d << "[Desktop Entry]\nType=Application\nExec=true\n";
    }
    // The target is never created, so this link leads nowhere.
    fs::create_symlink(dir / "gone.txt", dir / "broken.txt");
    struct Case
    {
        DWORD flags;
        const char* file;
        const char* text;
    };
    // Shortcuts are followed in open mode alone, and not there either when the flag forbids it. In
    // save and folder mode the dropped name itself is shown.
    const Case cases[] = {
        {BES_OPENFILE, "link.txt", "target.txt"},
        {BES_OPENFILE, "target.desktop", "target.txt"},
        {BES_OPENFILE, "program.desktop", "program.desktop"},  // no link: stays as it is
        {BES_OPENFILE, "broken.txt", "broken.txt"},            // cannot be read: stays
        {BES_OPENFILE | BES_NOSHORTCUTS, "link.txt", "link.txt"},
        {BES_RELATIVE, "link.txt", "link.txt"},
        {0, "target.desktop", "target.desktop"},
    };
    Host host;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.flags));
        auto e = host.Make(c.flags, 0);
        ASSERT_TRUE(AfxDropFilesForTest(e->m_hWnd, {P(c.file)}, POINT{5, 5}));
        AfxPumpPendingMessages();
        EXPECT_EQ(Text(*e), P(c.text));
    }
}

TEST_F(BrowseEdit, ALongMultipleSelectionStaysConfirmed)
{
    std::vector<CString> files;
    // The names alone come to 10 * 20 + 40 * 21 = 1040 characters, far more than the 260 compared
    // with below.
    for (int i = 0; i < 50; ++i) files.push_back(P("picture number " + std::to_string(i) + ".emf"));
    answerFiles = files;
    CFECFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_EXPLORER, u"All Files|*.*||");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetFiles().size(), 50u);
    // too long for the record's buffer: kept in the dialog's own
    EXPECT_GT(dlg.GetOwnFiles().GetLength(), 260);
    EXPECT_EQ(dlg.GetOwnFiles().Left(19), CString(u"\"picture number 0.e"));
    // The folder is kept without a separator at its end, unlike the text that P gives for an empty
    // name.
    EXPECT_EQ(dlg.GetOwnFolder() + u"/", P(""));
    // a short one needs no buffers of its own; each run starts without them
    answerFiles = {P("one.emf")};
    // The same dialog object runs again, so a list left over from the first run would show up in
    // the check below.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.GetOwnFiles().IsEmpty());
}

TEST_F(BrowseEdit, ButtonStatesAndPicturesAsAPersonSeesThem)
{
    Host host;
    // Eight rows are needed: the last one starts at y = 240 and ends at 264, and the edits reach
    // to x = 300.
    host.MoveWindow(0, 0, 340, 300);
    // Declared after the host so that the controls are destroyed before the dialog that holds
    // them.
    std::vector<std::unique_ptr<CBrowseEdit>> edits;
    const DWORD modes[] = {BES_OPENFILE, BES_RELATIVE, 0};
    int row = 0;
    for (bool enabled : {true, false})
        for (DWORD f : modes) {
            edits.push_back(host.Make(f, row++));
            edits.back()->SetWindowText(enabled ? u"/home/learner/chart.emf" : u"disabled");
            edits.back()->EnableWindow(enabled);
        }
    for (bool enabled : {true, false}) {
        edits.push_back(host.Make(0, row++));
        edits.back()->EnableBrowseButton(TRUE, u"...");
        edits.back()->EnableWindow(enabled);
    }
    // hovering highlights, leaving removes it and gives the mouse back
    CBrowseEdit& first = *edits[0];
    CRect b = first.GetButtonRect();
    POINT over{(b.left + b.right) / 2, (b.top + b.bottom) / 2}, away{5, 5};
    first.ClientToScreen(&over);
    first.ClientToScreen(&away);
    Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, over);
    EXPECT_TRUE(first.IsHighlighted());
    // Without the capture the control would not hear of the mouse once it has moved elsewhere, and
    // the highlight would stay.
    EXPECT_EQ(::GetCapture(), first.m_hWnd);
    Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, away);
    EXPECT_FALSE(first.IsHighlighted());
    EXPECT_EQ(::GetCapture(), nullptr);
    // a press that leaves the button before the release browses nothing
    Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, over);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(first.IsPressed());
    Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, away);
    // Leaving already cancels the press, so the release over the text neither opens a dialog nor
    // tells the parent anything.
    EXPECT_FALSE(first.IsPressed());
    Mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(host.notes.empty());

    std::string shots = std::string(PRAXIUM_BIN_DIR) + "/../screenshots";
    fs::create_directories(shots);
    // The check covers only that the picture could be saved. How the states look is for a person
    // to judge from it.
    EXPECT_TRUE(AfxSaveWindowImage(host.m_hWnd, CString::FromUtf8(shots + "/browse_edits.png")));
}

TEST_F(BrowseEdit, PicturesInFullColourAndSixteenColours)
{
    struct Case
    {
        UINT id;
        int width, height, bits;
    };
    const Case cases[] = {
        {IDB_BROWSE_BUTTONS, 64, 16, 24}, {IDB_BROWSE_BUTTONS16, 64, 16, 4}, {IDB_LIST_NEW, 16, 16, 24},
        {IDB_LIST_DELETE, 16, 16, 24},    {IDB_LIST_UP, 16, 16, 24},         {IDB_LIST_DOWN, 16, 16, 24},
        {IDB_LIST_NEW16, 16, 16, 4},      {IDB_LIST_DELETE16, 16, 16, 4},    {IDB_LIST_UP16, 16, 16, 4},
        {IDB_LIST_DOWN16, 16, 16, 4},     {IDB_FOLDER_BUTTON, 16, 16, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HMODULE m = AfxFindResourceHandle(MAKEINTRESOURCE(c.id), RT_BITMAP);
        HRSRC r = FindResource(m, MAKEINTRESOURCE(c.id), RT_BITMAP);
        ASSERT_NE(r, nullptr);
        // A bitmap resource has no file header and begins with the 40-byte information header, so
        // at least that much must be there before its fields are read.
        ASSERT_GE(SizeofResource(m, r), 40u);
        const BYTE* h = static_cast<const BYTE*>(LockResource(LoadResource(m, r)));
        // Reads n bytes as a little-endian number, from the highest down: 40 00 00 00 in
        // hexadecimal at offset 4 gives a width of 64.
        auto le = [h](int at, int n) {
            int v = 0;
            for (int i = n - 1; i >= 0; --i) v = v << 8 | h[at + i];
            return v;
        };
        // Width, height and bits per pixel stand at the offsets 4, 8 and 14 of the header, the
        // last one in two bytes.
        EXPECT_EQ(le(4, 4), c.width);
        EXPECT_EQ(le(8, 4), c.height);
        EXPECT_EQ(le(14, 2), c.bits);
    }
    EXPECT_NE(::LoadIcon(nullptr, MAKEINTRESOURCE_UI(IDI_DEFAULT_TOOL)), nullptr);
}

}  // namespace

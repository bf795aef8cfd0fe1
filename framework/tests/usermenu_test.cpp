// The user menu: entries in the settings, the popup that shows them, opening an entry as a
// document or a command line, and the dialog that edits the list.
#include "framework/ktframewndex.h"
#include "framework/usermenu.h"
#include "framework/winappex.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/menu.h"
#include "platform/registry/tests/temp_registry.h"
#include "ui_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The document is a plain member, so a case picks the active document by setting its path. An
// empty path makes GetActiveDocument return null, which stands for no document open.
struct MenuFrame : CKTFrameWndEx
{
    CDocument doc;
    CDocument* GetActiveDocument() override { return doc.GetPathName().IsEmpty() ? nullptr : &doc; }
};

// What one case sets up, does and expects.
struct Case
{
    const char* what;
    // The element at index i is stored as User(i+1), so the first one becomes User1.
    std::vector<CString> values;  // User1, User2, ...
    // Runs after the values are stored and the record of opened documents is emptied. UserMenu is
    // only declared at this point, which is enough for a reference parameter.
    std::function<void(struct UserMenu&)> act;
};

// The registry member comes before the application, so it is constructed first and destroyed last.
struct UserMenu : UiTest
{
    TempRegistry reg;
    CWinAppEx app{u"Lab"};
    // Created with new and ended through DestroyWindow, since an MFC frame deletes itself along
    // with its window.
    MenuFrame* frame = nullptr;
    fs::path dir;
    std::vector<CString> opened;  // documents the entries opened
    CString section;

    void SetUp() override
    {
        UiTest::SetUp();
        app.SetRegistryKey(u"VARONEX");
        // Asking the class under test for its section keeps Store and Stored on the same place
        // that CLessonInfo reads and writes.
        section = CLessonInfo().GetSection();
        dir = fs::path(reg.Dir()) / "work";
        fs::create_directories(dir);
        // Records the path instead of opening it, and returns true to report success. The lambda
        // captures the fixture, so TearDown has to take it out again.
        SetUserMenuDocumentOpener([this](const CString& path) {
            opened.push_back(path);
            return true;
        });
        frame = new MenuFrame;
        ASSERT_TRUE(frame->Create(nullptr, u"Lab", WS_OVERLAPPEDWINDOW));
    }
    void TearDown() override
    {
        AfxSetModalHook(nullptr);
        AfxSetCommonDialogHook(nullptr);
        SetUserMenuDocumentOpener(nullptr);
        if (frame) frame->DestroyWindow();
        UiTest::TearDown();
    }
    void Store(const std::vector<CString>& values)
    {
        // A null entry name deletes the whole section. Without this, a case with one value would
        // still see User2 and User3 from the case before it.
        app.WriteProfileString(section, nullptr, nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            CString name;
            name.Format(u"User%d", int(i + 1));
            app.WriteProfileString(section, name, values[i]);
        }
    }
    // A missing value and a stored empty one both come back as an empty string.
    CString Stored(int number) const
    {
        CString name;
        name.Format(u"User%d", number);
        return app.GetProfileString(section, name);
    }
    // The popup as the frame fills it: its items as "text=id", "-" for a separator, "*" for
    // the radio mark.
    std::vector<std::string> Popup()
    {
        CMenu popup;
        popup.CreatePopupMenu();
        // Puts an item in the entries' place beforehand, so the expected lists also show that
        // filling the popup removes what an earlier fill left there.
        popup.AppendMenu(MF_STRING, ID_USER_MENU_FIRST, u"stale");
        popup.AppendMenu(MF_SEPARATOR);
        popup.AppendMenu(MF_STRING, ID_USER_MENU_EDIT, u"Edit...");
        frame->OnInitMenuPopup(&popup, 0, FALSE);
        std::vector<std::string> items;
        for (UINT i = 0; i < popup.GetMenuItemCount(); ++i) {
            // The id of a separator is 0, which is how it is told from an entry.
            UINT id = popup.GetMenuItemID(int(i));
            if (id == 0) {
                items.push_back("-");
                continue;
            }
            CString text;
            popup.GetMenuString(i, text, MF_BYPOSITION);
            bool marked = popup.GetMenuState(i, MF_BYPOSITION) & MF_CHECKED;
            // A marked entry comes out as "Kirchhoff=25859*", an unmarked one without the star.
            items.push_back(text.ToUtf8() + "=" + std::to_string(id) + (marked ? "*" : ""));
        }
        popup.DestroyMenu();
        return items;
    }
    // SendMessage returns after the command has been handled, so opened can be checked on the next
    // line.
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    // Runs the dialog; body works on it while it is open.
    void Dialog(std::function<void(CLessonDlg&)> body)
    {
        CLessonDlg dlg(frame);
        // The hook runs inside DoModal, so the body has to send IDOK or IDCANCEL itself to end the
        // dialog.
        AfxSetModalHook([&](HWND) { body(dlg); });
        dlg.DoModal();
        AfxSetModalHook(nullptr);
    }
    static bool Enabled(CDialog& d, UINT id) { return ::IsWindowEnabled(d.GetDlgItem(id)->m_hWnd); }
    static CString Text(CDialog& d, UINT id)
    {
        CString t;
        d.GetDlgItemText(id, t);
        return t;
    }
    static bool WaitFor(const fs::path& p)
    {
        // Waits up to 300 rounds of 10 ms, about three seconds, because the started program runs
        // on its own time.
        for (int i = 0; i < 300 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(p);
    }
    // A test program that leaves a marker file named by its argument.
    fs::path MarkerProgram()
    {
        // The blank in the name means the program is found only if the quotes around its path are
        // honoured.
        fs::path p = dir / "leave marker";
        // The script creates an empty file named by its first argument and ignores further ones,
        // which the check for "shell" below relies on.
        std::ofstream(p) << "#!/bin/sh\n: > \"$1\"\n";
        ::chmod(p.c_str(), 0755);
        return p;
    }
};

}  // namespace

// The cases share one frame, document and registry. The loop at the end resets the stored values
// and the opened list, so a case that changes anything else must put it back.
TEST_F(UserMenu, EntriesAreStoredShownOpenedAndEdited)
{
    const fs::path marker = dir / "ran";
    const fs::path program = MarkerProgram();
    const CString quoted = CString::FromUtf8("\"" + program.string() + "\"");
    const Case cases[] = {
        {"a comma in a title is escaped and reads back whole", {},
         [](UserMenu& t) {
             CLessonInfo e;
             e.m_strTitle = u"Ohm, Watt";
             e.m_strPath = u"/labs/ohm.prxl";
             e.Save(1);
             // The comma inside the title is written as "\,", which leaves the plain comma to
             // divide title from path.
             EXPECT_EQ(t.Stored(1), CString(u"Ohm\\, Watt,/labs/ohm.prxl"));
             CLessonInfo back;
             ASSERT_TRUE(back.Load(1));
             EXPECT_EQ(back.m_strTitle, CString(u"Ohm, Watt"));
             EXPECT_EQ(back.m_strPath, CString(u"/labs/ohm.prxl"));
         }},
        {"a value without a comma is all title", {u"Only a title"},
         [](UserMenu& t) {
             CLessonInfo e;
             // Filled beforehand to show that Load empties the path when the value has none.
             e.m_strPath = u"kept";
             ASSERT_TRUE(e.Load(1));
             EXPECT_EQ(e.m_strTitle, CString(u"Only a title"));
             EXPECT_EQ(e.m_strPath, CString());
             EXPECT_FALSE(e.Load(2));  // the list ends at the first missing number
         }},
        {"\"/S\" is a separator and the next entry keeps its number", {u"Ohm,/labs/ohm.prxl", u"/S,", u"Kirchhoff,/labs/k.prxl"},
         [](UserMenu& t) {
             // Entry n has the id 25857 + n. The separator uses up number 2, so User3 is 25860 and
             // not 25859.
             EXPECT_EQ(t.Popup(), (std::vector<std::string>{"Ohm=25858", "-", "Kirchhoff=25860", "-", "Edit...=25857"}));
             t.Command(25860);
             EXPECT_EQ(t.opened, std::vector<CString>{CString(u"/labs/k.prxl")});
         }},
        {"the active document's entry has the radio mark", {u"Ohm,/labs/ohm.prxl", u"Kirchhoff,/labs/K.prxl"},
         [](UserMenu& t) {
             // Differs from the stored "/labs/K.prxl" in case alone, so the mark depends on a
             // comparison that ignores case.
             t.frame->doc.SetPathName(u"/LABS/k.prxl");
             EXPECT_EQ(t.Popup(), (std::vector<std::string>{"Ohm=25858", "Kirchhoff=25859*", "-", "Edit...=25857"}));
             // Back to no active document, or later cases would run with this one still open.
             t.frame->doc.SetPathName(u"");
         }},
        {"\"/c\" and three blanks run the command line, without a shell",
         {u"Run,/c   " + quoted + u" " + CString::FromUtf8("\"" + marker.string() + "\"")},
         [&](UserMenu& t) {
             t.Command(25858);
             EXPECT_TRUE(WaitFor(marker));
             EXPECT_TRUE(t.opened.empty());
             CLessonInfo e;
             // A shell would end the command at the semicolon and then run touch on "shell".
             // Started directly, the script gets "x;touch" within its first argument and creates
             // that file alone.
             e.m_strPath = u"/C " + quoted + u" " + CString::FromUtf8((dir / "x;touch").string()) + u" " +
                           CString::FromUtf8((dir / "shell").string());
             EXPECT_TRUE(e.Open());
             EXPECT_TRUE(WaitFor(dir / "x;touch"));
             EXPECT_FALSE(fs::exists(dir / "shell"));
         }},
        {"\"/c\" elsewhere in the path is a document", {u"Doc,/labs/c/ohm /c.prxl", u"Doc2, x/c"},
         [](UserMenu& t) {
             t.Command(25858);
             t.Command(25859);
             // "/c" counts as a command line just at the start of the path. The second value also
             // shows that the blank after the comma is dropped.
             EXPECT_EQ(t.opened, (std::vector<CString>{CString(u"/labs/c/ohm /c.prxl"), CString(u"x/c")}));
         }},
        {"removing the only entry disables the controls", {u"Ohm,/labs/ohm.prxl"},
         [](UserMenu& t) {
             t.Dialog([](CLessonDlg& d) {
                 EXPECT_EQ(Text(d, 151), CString(u"Ohm"));
                 EXPECT_TRUE(Enabled(d, 202));
                 // Gives the field some text, so that finding it empty after the removal means
                 // something.
                 d.SetDlgItemText(153, u"note");
                 d.SendMessage(WM_COMMAND, MAKEWPARAM(202, BN_CLICKED), 0);
                 for (UINT id : {202u, 203u, 204u, 401u, 151u, 152u, 205u}) EXPECT_FALSE(Enabled(d, id)) << id;
                 for (UINT id : {151u, 152u, 153u}) EXPECT_EQ(Text(d, id), CString()) << id;
                 // The low word holds the id of the default button, which has to be OK once the
                 // other buttons are disabled.
                 EXPECT_EQ(d.GetDefID() & 0xFFFF, DWORD(IDOK));
                 d.SendMessage(WM_COMMAND, IDCANCEL, 0);
             });
             EXPECT_EQ(t.Stored(1), CString(u"Ohm,/labs/ohm.prxl"));  // Cancel keeps the list
         }},
        {"OK with no entries leaves the section empty", {u"Ohm,/labs/ohm.prxl", u"Watt,/labs/w.prxl", u"", u"Late,gap"},
         [](UserMenu& t) {
             t.Dialog([](CLessonDlg& d) {
                 EXPECT_EQ(d.GetEntries().size(), 2u);  // the gap ends the list
                 d.SendMessage(WM_COMMAND, MAKEWPARAM(202, BN_CLICKED), 0);
                 d.SendMessage(WM_COMMAND, MAKEWPARAM(202, BN_CLICKED), 0);
                 d.SendMessage(WM_COMMAND, IDOK, 0);
             });
             EXPECT_EQ(t.Stored(1), CString());
             // User4 was never loaded because of the gap at User3, yet saving clears it too.
             EXPECT_EQ(t.Stored(4), CString());
             EXPECT_EQ(t.Popup(), (std::vector<std::string>{"-", "Edit...=25857"}));
         }},
        {"the dialog edits, adds, moves and saves in list order", {u"Ohm,/labs/ohm.prxl", u"Watt,/labs/w.prxl"},
         [&](UserMenu& t) {
             AfxSetCommonDialogHook([&](const CommonDialogRequest& r, CommonDialogAnswer& a) {
                 EXPECT_EQ(r.title, CString(u"Select file name"));
                 a.files = {CString::FromUtf8((t.dir / "Joule law.prxl").string())};
                 return true;
             });
             t.Dialog([](CLessonDlg& d) {
                 d.SetDlgItemText(151, u"Ohm's law, again");
                 // Setting the text does not move the focus, so the notification that makes the
                 // dialog take over the title is sent by hand.
                 d.SendMessage(WM_COMMAND, MAKEWPARAM(151, EN_KILLFOCUS), 0);
                 // Adds an entry for the file the hook answers with. It goes to the end, index 2,
                 // and its title is the file name without extension, after an "&".
                 d.SendMessage(WM_COMMAND, MAKEWPARAM(201, BN_CLICKED), 0);
                 EXPECT_EQ(d.GetSelection(), 2);
                 EXPECT_EQ(Text(d, 151), CString(u"&Joule law"));
                 EXPECT_FALSE(Enabled(d, 204));
                 // Moves the new entry up from index 2 to 1, which is why it is saved as User2 and
                 // Watt moves to User3.
                 d.SendMessage(WM_COMMAND, MAKEWPARAM(203, BN_CLICKED), 0);
                 EXPECT_EQ(d.GetSelection(), 1);
                 d.SendMessage(WM_COMMAND, IDOK, 0);
             });
             EXPECT_EQ(t.Stored(1), CString(u"Ohm's law\\, again,/labs/ohm.prxl"));
             EXPECT_EQ(t.Stored(2), u"&Joule law," + CString::FromUtf8((t.dir / "Joule law.prxl").string()));
             EXPECT_EQ(t.Stored(3), CString(u"Watt,/labs/w.prxl"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.values);
        opened.clear();
        c.act(*this);
    }
}

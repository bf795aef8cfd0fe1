// The SQL store and the database configuration against a real SQLite file and a real
// PostgreSQL server, one parameterised fixture for both.
#include "sqlstore_fixture.h"

#include "shell/praxiumconfigsql.h"
#include "shell/htmldoc.h"
#include "shell/pageinputs.h"
#include "shell/userdatasql.h"

#include "platform/mshtml/dom_port.h"
#include "platform/storage/storage.h"
#include "platform/storage/tests/deepfile.h"
#include "platform/win32/account.h"

#include <chrono>
#include <cstring>
#include <fstream>

using namespace sqltest;

namespace {

// Makes an SQL literal by doubling each single quote: O'BRIEN becomes 'O''BRIEN'.
std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'";
}

class SqlStore : public ::testing::TestWithParam<std::string>
{
protected:
    // Runs after the constructors, so a derived fixture can still change keyed before the database
    // is made. Each test starts with two users who have no password yet, one in an ordinary group
    // and one in an examination group.
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        std::string error;
        ASSERT_TRUE(db.Create(GetParam(), keyed, error)) << error;
        db.Run("INSERT INTO Users VALUES ('ANNA', 'Class', 'Anna', 'Berg', 'Basics');"
               "INSERT INTO Users VALUES ('EXAM1', 'Exam', '', '', '');"
               "INSERT INTO Groups VALUES ('Class', 'A class', 0, 1);"
               "INSERT INTO Groups VALUES ('Exam', 'Examinees', 1, 0);");
        config.m_strConnection = db.Init().c_str();
        config.m_nMode = 1;
    }
    bool login(CUserDataSql& store, const std::u16string& name = u"anna", const std::u16string& password = u"pw")
    {
        // The answer goes to the end of the queue, so answers left over from an earlier step would
        // be used before it.
        dialogs.typed.push_back({name, password});
        return store.LogIn(&config);
    }
    // A visit of that length ending now.
    void visit(CUserDataSql& store, const CString& course, const CString& page, double seconds)
    {
        // File times count in units of 100 nanoseconds, 1e7 to the second. Moving the start back
        // by 3.4 seconds means subtracting 34,000,000, so the test needs no waiting.
        store.m_visitStart = CurrentFileTime() - uint64_t(seconds * 1e7);
        store.RecordPageVisit(course, page);
    }

    bool keyed = true;
    Database db;
    Dialogs dialogs;
    CConfigDocument config;
};

std::string scoresOf(CUserDataSql& store, const CString& course)
{
    // The marker keeps "nothing read" apart from scores that were read but hold no bytes.
    Scores s;
    return store.ReadScores(course, &s) ? s.bytes : "<none>";
}

bool writeScores(CUserDataSql& store, const CString& course, const std::string& bytes)
{
    Scores s;
    s.bytes = bytes;
    return store.WriteScores(course, &s);
}

}  // namespace

// Logins as a table: the name in upper case, the password checked against its hash and chosen
// at the first login, a wrong one asked again, an unknown or too long name, Cancel.
TEST_P(SqlStore, Login)
{
    {
        CUserDataSql store;
        ASSERT_TRUE(login(store, u"anna", u"first")) << dialogs.All();
        EXPECT_EQ(u8(store.m_strLoginName), "ANNA");
        EXPECT_EQ(u8(store.GetDisplayName()), "Anna Berg");
        EXPECT_EQ(u8(store.m_strGroup), "Class");
        EXPECT_EQ(u8(store.GetLastBook()), "Basics");
        EXPECT_FALSE(store.m_bTestMode);
        EXPECT_FALSE(store.m_bGroupSelectAllowed);
        // The row must exist after the first login and must not hold the password as it was typed.
        EXPECT_EQ(db.Count(u"SELECT * FROM UserPasswords WHERE UserID = 'ANNA' AND PasswordHash <> 'first'"), 1);
    }
    struct Case
    {
        std::vector<std::pair<std::u16string, std::u16string>> typed;
        bool result;
        int prompts;
        std::string message;  // a part of the one message shown, empty for none
    };
    // One character more than the 50 a login name may have.
    const std::u16string tooLong(51, u'a');
    // The rows build on the login above, which set ANNA's password to "first". A wrong password or
    // a name that is too long costs a second prompt, while an unknown name ends the login after
    // one. The row with no answers is Cancel: one prompt, no message. The last row chooses an
    // empty password for EXAM1, which the steps after the loop rely on.
    const Case cases[] = {
        {{{u"ANNA", u"first"}}, true, 1, ""},
        {{{u"anna", u"wrong"}, {u"anna", u"first"}}, true, 2, "The password is invalid."},
        {{{u"nobody", u"x"}}, false, 1, "The user \"NOBODY\" is not currently registered"},
        {{{tooLong, u"x"}, {u"anna", u"first"}}, true, 2, "is longer than 50 characters"},
        {{}, false, 1, ""},
        {{{u"exam1", u""}}, true, 1, ""},
    };
    for (const Case& c : cases) {
        CUserDataSql store;
        // The dialog object belongs to the fixture and is shared by all rows, so texts, count and
        // queue are reset for each.
        dialogs.shown.clear();
        dialogs.prompts = 0;
        dialogs.typed.assign(c.typed.begin(), c.typed.end());
        EXPECT_EQ(store.LogIn(&config), c.result) << c.message;
        EXPECT_EQ(dialogs.prompts, c.prompts) << c.message;
        if (c.message.empty()) EXPECT_TRUE(dialogs.shown.empty()) << dialogs.All();
        else {
            ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.All();
            EXPECT_NE(dialogs.shown[0].find(c.message), std::string::npos) << dialogs.shown[0];
        }
        // A refused or cancelled login must not leave the store connected.
        EXPECT_EQ(store.IsConnected(), c.result);
    }
    CUserDataSql exam;
    ASSERT_TRUE(login(exam, u"exam1", u""));
    EXPECT_TRUE(exam.m_bTestMode);
    EXPECT_TRUE(exam.m_bGroupSelectAllowed);
    // a changed password is the one that counts from then on
    ASSERT_TRUE(exam.ChangePassword(u"second"));
    CUserDataSql again;
    dialogs.shown.clear();
    // The old empty password is tried first and must be refused; the second answer then gets in.
    dialogs.typed = {{u"exam1", u""}, {u"exam1", u"second"}};
    EXPECT_TRUE(again.LogIn(&config));
    EXPECT_TRUE(dialogs.Shown("The password is invalid."));
}

// With "Login" the desktop account is trusted as in the file store: its empty password first,
// the dialog when that fails.
TEST_P(SqlStore, DesktopAccountLogin)
{
    CString account = GetWindowsUserName();
    ASSERT_FALSE(account.IsEmpty());
    CString upper = account;
    // Login names are looked up in upper case, so the row has to be inserted that way, whatever
    // the account's own spelling is.
    upper.MakeUpper();
    db.Run("INSERT INTO Users VALUES (" + quoted(u8(upper)) + ", 'Class', '', '', '');");
    config.m_nLogin = 1;
    {
        CUserDataSql store;
        EXPECT_TRUE(store.LogIn(&config));
        // No answer is queued, so a prompt would have been cancelled. The count of 0 shows that
        // the account got in without being asked.
        EXPECT_EQ(dialogs.prompts, 0);
        // With a password set, the silent try with the empty one fails at the next login and the
        // dialog has to appear.
        EXPECT_TRUE(store.ChangePassword(u"secret"));
    }
    CUserDataSql store;
    dialogs.typed = {{account.GetString(), u"secret"}};
    EXPECT_TRUE(store.LogIn(&config));
    EXPECT_EQ(dialogs.prompts, 1);
    // The failed silent try must not be reported as an invalid password, since the learner has
    // typed nothing yet.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.All();
}

// Scores, history and the last course of the store table.
TEST_P(SqlStore, ScoresHistoryAndLastBook)
{
    CUserDataSql store;
    ASSERT_TRUE(login(store));
    EXPECT_EQ(scoresOf(store, u"C1"), "<none>");
    EXPECT_FALSE(store.HasScores(u"C1"));
    ASSERT_TRUE(writeScores(store, u"C1", "first"));
    // The second write has to replace the first: one row is expected below, not two.
    ASSERT_TRUE(writeScores(store, u"C1", "second"));
    EXPECT_EQ(scoresOf(store, u"C1"), "second");
    EXPECT_TRUE(store.HasScores(u"C1"));
    EXPECT_FALSE(store.HasScores(u"C2"));
    EXPECT_EQ(db.Count(u"SELECT * FROM Results WHERE StreamID = 'Score.qadb' AND PageID = ''"), 1);
    // a value of exactly 4096 bytes (a second, empty read) and one of length 0
    std::string exact(4092, 'x');
    // A zero byte inside the data shows that the value is handled by its length and not cut off
    // like a text.
    exact[0] = '\0';
    ASSERT_TRUE(writeScores(store, u"C4096", exact));
    EXPECT_EQ(scoresOf(store, u"C4096"), exact);
    // The two databases spell an empty binary value differently. The row exists but holds nothing,
    // and both ReadScores and HasScores must treat it as no scores.
    db.Run(db.Kind() == "sqlite" ? "INSERT INTO Results VALUES ('ANNA', 'C0', '', 'Score.qadb', X'')"
                                 : "INSERT INTO Results VALUES ('ANNA', 'C0', '', 'Score.qadb', ''::bytea)");
    EXPECT_EQ(scoresOf(store, u"C0"), "<none>");
    EXPECT_FALSE(store.HasScores(u"C0"));

    // visits rounded to the nearest second, summed per page; under half a second changes nothing
    visit(store, u"C1", u"p1", 3.4);
    visit(store, u"C1", u"p1", 2.6);
    visit(store, u"C1", u"p1", 0.4);
    visit(store, u"C1", u"p2", 0.6);
    visit(store, u"", u"p3", 1);
    // For p1, 3.4 and 2.6 seconds each round to 3 and 0.4 to 0, giving 6; for p2, 0.6 rounds to 1.
    // The whole text is compared, so the order of the items and the line ends count too.
    EXPECT_EQ(u8(store.GetHistoryXml(u"C1")),
              "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<history>\r\n  <item ident=\"p1\" seconds=\"6\" />\r\n"
              "  <item ident=\"p2\" seconds=\"1\" />\r\n</history>\r\n");
    // An empty course id is a valid key with a history of its own. Together with p1 and p2 that
    // makes three rows.
    EXPECT_NE(u8(store.GetHistoryXml(u"")).find("ident=\"p3\" seconds=\"1\""), std::string::npos);
    EXPECT_EQ(db.Count(u"SELECT * FROM History"), 3);

    // the last course: written, but this run keeps the one read at login
    store.SetLastBook(u"Advanced");
    EXPECT_EQ(u8(store.GetLastBook()), "Basics");
    // A second store logs in afresh, so what it reports comes from the database and not from the
    // first store's memory.
    CUserDataSql next;
    dialogs.typed = {{u"anna", u"pw"}};
    ASSERT_TRUE(next.LogIn(&config));
    EXPECT_EQ(u8(next.GetLastBook()), "Advanced");
}

// Workspaces per toolset: replaced by name, opened, renamed in the current toolset, deleted in
// all toolsets, a missing one opened as nothing; a name longer than its column refused.
TEST_P(SqlStore, Workspaces)
{
    CUserDataSql store;
    ASSERT_TRUE(login(store));
    store.SetToolset(10);
    BlobDocument doc;
    doc.bytes = "one";
    ASSERT_TRUE(store.SaveWorkspace(u"W1", &doc));
    // 1 << 20 is 1,048,576 bytes, far more than a single 4096-byte read, and it replaces the short
    // value saved under the same name.
    doc.bytes = std::string(1 << 20, 'w');
    ASSERT_TRUE(store.SaveWorkspace(u"W1", &doc));
    store.SetToolset(11);
    doc.bytes = "eleven";
    ASSERT_TRUE(store.SaveWorkspace(u"W1", &doc));
    ASSERT_TRUE(store.SaveWorkspace(u"Other", &doc));
    // Three rows from four saves: W1 for toolset 10, written twice, and W1 and Other for toolset
    // 11.
    EXPECT_EQ(db.Count(u"SELECT * FROM Workspaces"), 3);

    BlobDocument opened;
    // Going back to toolset 10 must bring its own W1, untouched by the one saved for 11.
    store.SetToolset(10);
    ASSERT_TRUE(store.OpenWorkspace(u"W1", &opened));
    EXPECT_EQ(opened.bytes, std::string(1 << 20, 'w'));
    opened.bytes = "unchanged";
    // A missing workspace still returns true and leaves the document as it was, so the result does
    // not tell a caller whether anything was loaded.
    EXPECT_TRUE(store.OpenWorkspace(u"Missing", &opened));
    EXPECT_EQ(opened.bytes, "unchanged");

    store.SetToolset(11);
    ASSERT_TRUE(store.RenameWorkspace(u"Other", u"Renamed"));
    ASSERT_TRUE(store.OpenWorkspace(u"Renamed", &opened));
    EXPECT_EQ(opened.bytes, "eleven");
    // renaming onto a name that exists is refused by the key and reported
    dialogs.shown.clear();
    // Toolset 11 already has a W1, so the key of the table refuses the new name. Both rows stay as
    // they were, which the count after the deletion relies on.
    EXPECT_FALSE(store.RenameWorkspace(u"Renamed", u"W1"));
    EXPECT_FALSE(dialogs.shown.empty());

    ASSERT_TRUE(store.DeleteWorkspace(u"W1"));
    // W1 is gone from toolsets 10 and 11 alike, though 11 is the current one; Renamed is what
    // remains.
    EXPECT_EQ(db.Count(u"SELECT * FROM Workspaces"), 1);

    dialogs.shown.clear();
    // One character over the limit of 49. Saving and renaming must both be refused with a message
    // each, and the table must stay at one row.
    const CString fifty(std::u16string(50, u'n').c_str());
    EXPECT_FALSE(store.SaveWorkspace(fifty, &doc));
    EXPECT_FALSE(store.RenameWorkspace(u"Renamed", fifty));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_NE(dialogs.shown[0].find("longer than 49 characters"), std::string::npos) << dialogs.shown[0];
    EXPECT_EQ(db.Count(u"SELECT * FROM Workspaces"), 1);
}

namespace {

// An embedded control that keeps a text as its state.
class TextControl final : public IDispatch, public IPersistStreamInit
{
public:
    // IUnknown is reached by way of IDispatch, because both bases derive from it and a direct cast
    // would be ambiguous. Asking for IUnknown thus gives the same pointer each time, as COM
    // identity requires.
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
        else if (iid == IID_IPersistStreamInit) *out = static_cast<IPersistStreamInit*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // The object lives on the test's stack, so the counts are constants and Release destroys
    // nothing. It has to outlive the pointers to it, which is why the test declares it before the
    // page and the document.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    // The same class id as in the classid attribute of the test page's OBJECT element.
    HRESULT GetClassID(CLSID* id) override
    {
        *id = CLSID{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* s) override
    {
        state.clear();
        char buf[256];
        ULONG got = 0;
        // A short read marks the end. A state of exactly 256 bytes takes a second read that yields
        // 0 bytes and ends the loop.
        do {
            s->Read(buf, sizeof buf, &got);
            state.append(buf, got);
        } while (got == sizeof buf);
        return S_OK;
    }
    // No length is written and Load reads to the end of the stream, so the control's state needs a
    // stream to itself.
    HRESULT Save(IStream* s, BOOL) override { return s->Write(state.data(), ULONG(state.size()), nullptr); }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT InitNew() override { return S_OK; }
    std::string state;
};

}  // namespace

// A page's inputs with an embedded control's state: the page-input stream as the page's
// "Data" row and the control's own state as its row; everything back in the next visit.
TEST_P(SqlStore, PageInputsWithAnEmbeddedControl)
{
    CUserDataSql store;
    ASSERT_TRUE(login(store));
    TextControl control;
    auto port = mshtml::DomPort::FromHtml(u"<div id=\"p1\"><input id=\"a\"></div><span id=\"p2\"></span>"
                                          u"<object id=\"ctl1\" classid=\"clsid:11223344-5566-7788-0102-030405060708\">"
                                          u"</object>",
                                          u"pkg://c/p1.htm");
    // Hands out the one control for whichever object the page asks for, so the test can set and
    // inspect its state directly.
    port->SetObjectResolver([&](std::u16string_view, std::u16string_view) { return CComPtr<IDispatch>(&control); });
    CComPtr<IHTMLDocument2> doc = port->Document();
    std::vector<std::string> readInto;
    PageInputCodec codec;
    // Claims inputs for any document, so that the pages p2 and p3 are saved below as well.
    codec.hasInputs = [](IHTMLDocument2*) { return true; };
    // Writes a two-byte marker and then lets the store add its record for the control. The reader
    // below must take these parts in the same order and the same sizes, or it would misread what
    // follows.
    codec.write = [&](CUserDataBase& s, IHTMLDocument2*, IStream* stream) {
        stream->Write("PI", 2, nullptr);
        return s.WritePageStream(u"ctl1", static_cast<IDispatch*>(&control), stream);
    };
    codec.read = [&](CUserDataBase& s, IHTMLDocument2* d, IHTMLElement* within, IStream* stream) {
        CComBSTR id;
        if (within) within->get_id(&id);
        // Notes where each read is directed: the id of the enclosing element, or "page" when the
        // whole document is meant.
        readInto.push_back(id ? u8(CString(std::u16string(id, id.Length()).c_str())) : "page");
        char marker[2];
        uint32_t kind = 0;
        stream->Read(marker, 2, nullptr);
        stream->Read(&kind, 4, nullptr);
        // The four bytes after the marker are the record's kind. ReadPageWhenReady is called for
        // kind 3 alone, with the stream standing just behind the kind.
        return kind == 3 && s.ReadPageWhenReady(d, stream);
    };
    SetSqlPageInputCodec(codec);
    // The visit opens with a restore although no row exists yet; this must do no harm to the save
    // that follows.
    store.RestorePageInputs(u"C1", u"p1", doc);
    control.state = "knob=5;switch=on";
    store.SavePageInputs(u"C1", u"p1", doc);
    // One row for the page-input stream and one for the control's own state.
    EXPECT_EQ(db.Count(u"SELECT * FROM Results WHERE CourseID = 'C1' AND PageID = 'p1'"), 2);
    // Emptied first, so that the text can only come back from the database.
    control.state.clear();
    store.RestorePageInputs(u"C1", u"p1", doc);
    EXPECT_EQ(control.state, "knob=5;switch=on");
    // a course's pages into one document: only a DIV whose id is a page id takes them
    store.SavePageInputs(u"C1", u"p2", doc);
    store.SavePageInputs(u"C1", u"p3", doc);
    readInto.clear();
    // The id p2 belongs to a SPAN and p3 is not in the document, so p1 alone is read. The result
    // is false although a page was restored, so it cannot be used to tell whether anything was
    // read.
    EXPECT_FALSE(store.RestoreAllPageInputs(u"ignored", doc));
    EXPECT_EQ(readInto, std::vector<std::string>{"p1"});
    // nothing for a page without a course
    store.SavePageInputs(u"", u"p9", doc);
    EXPECT_EQ(db.Count(u"SELECT * FROM Results WHERE PageID = 'p9'"), 0);
    // The codec is set outside the fixture and its lambdas refer to this test's local variables,
    // so it has to be taken back before they go out of scope.
    SetSqlPageInputCodec({});
}

namespace {

void putStream(IStorage* st, const char16_t* name, const std::string& bytes)
{
    // The stream is opened for exclusive use, so it must be released before anyone can open it
    // again.
    IStream* s = nullptr;
    ASSERT_EQ(st->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
    s->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    s->Release();
}

// The caller owns the result and must release it. A function that returns a value cannot use
// ASSERT, so a failure is recorded and null comes back.
IStorage* putStorage(IStorage* st, const char16_t* name)
{
    IStorage* s = nullptr;
    EXPECT_EQ(st->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
    return s;
}

// Builds by hand what Scores::Serialize stores: a four-byte length, then the data. "solved"
// becomes the number 6 and six characters, 10 bytes in all.
std::string serialised(const std::string& bytes)
{
    std::string s(4, '\0');
    uint32_t n = uint32_t(bytes.size());
    std::memcpy(s.data(), &n, 4);
    return s + bytes;
}

}  // namespace

// A solution file's scores and page streams become the learner's rows; its workspaces and its
// logon record do not. A template's workspaces of the current toolset become his workspaces.
namespace {

// Gives an empty string for a null element, for one that is no input and for an input without a
// value. A test that expects an empty value must therefore check first that the element was found.
CString inputValue(IHTMLElement* e)
{
    CComPtr<IHTMLInputElement> in;
    CComBSTR b;
    if (e && SUCCEEDED(e->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&in))) && in) in->get_value(&b);
    return b ? CString(b, int(SysStringLen(b))) : CString();
}

// Does nothing when the element is null or no input; the comparison after the restore then shows
// the failure.
void setInputValue(IHTMLElement* e, const char16_t* v)
{
    CComPtr<IHTMLInputElement> in;
    if (e && SUCCEEDED(e->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&in))) && in) in->put_value(CComBSTR(v));
}

}  // namespace

TEST_P(SqlStore, PageInputsKeptInThePageInputStream)
{
    CUserDataSql store;
    ASSERT_TRUE(login(store));
    auto page = mshtml::DomPort::FromHtml(u"<input id=\"txtname\" value=\"\">", u"pkg://c/p1.htm");
    CComPtr<IHTMLDocument2> doc = page->Document();
    // The test sets no codec of its own, so the store's own way of reading and writing inputs is
    // used. The apostrophe in the value has to survive it.
    setInputValue(FindPageInputElement(doc, u"txtname"), u"Ohm's law");
    store.SavePageInputs(u"C1", u"p1", doc);
    // Cleared after the save, so a restore that did nothing would be noticed.
    setInputValue(FindPageInputElement(doc, u"txtname"), u"");
    store.RestorePageInputs(u"C1", u"p1", doc);
    EXPECT_EQ(inputValue(FindPageInputElement(doc, u"txtname")), CString(u"Ohm's law"));

    // a course's pages printed in one document: each page's values stay inside its own DIV
    auto all = mshtml::DomPort::FromHtml(u"<div id=\"p0\"><input id=\"txtname\"></div>"
                                         u"<div id=\"p1\"><input id=\"txtname\"></div>",
                                         u"pkg://c/print.htm");
    CComPtr<IHTMLDocument2> printDoc = all->Document();
    // Both DIVs hold an input with the same id, and rows exist for p1 alone. A search over the
    // whole document would fill the first input, that of p0, with p1's value.
    EXPECT_FALSE(store.RestoreAllPageInputs(u"C1", printDoc));
    CComPtr<IHTMLElement> first = HtmlFindElementById(printDoc, u"p0");
    CComPtr<IHTMLElement> second = HtmlFindElementById(printDoc, u"p1");
    // Without both elements the lookups below would not be confined to one DIV, or would compare
    // nothing with nothing.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(inputValue(FindPageInputElement(printDoc, u"txtname", first)), CString());
    EXPECT_EQ(inputValue(FindPageInputElement(printDoc, u"txtname", second)), CString(u"Ohm's law"));
}

TEST_P(SqlStore, SolutionsAndTemplates)
{
    // Process id and parameter keep the SQLite and PostgreSQL variants apart when they run at the
    // same time.
    auto dir = std::filesystem::temp_directory_path() / ("praxium-sol-" + std::to_string(getpid()) + GetParam());
    std::filesystem::create_directories(dir);
    std::u16string solution = u16((dir / "Solution.dat").string()), tmpl = u16((dir / "Tmpl.dat").string());
    {
        // Plain pointers are released by hand, children before the root. The file is opened for
        // exclusive use, so the import could not open it while the root was still held.
        IStorage* root = nullptr;
        ASSERT_EQ(StgCreateDocfile(solution.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        IStorage* user = putStorage(root, u"User");
        // Stands for the logon record; the row count after the import shows that it was left out.
        putStream(user, u"Data", "logon");
        user->Release();
        IStorage* c1 = putStorage(root, u"C1");
        // The leading space belongs to the stream's name. After the import the content must be
        // found by ReadScores like scores the program wrote itself.
        putStream(c1, u" ScoreDbg5", serialised("solved"));
        putStream(c1, u"Other", "ignored");
        IStorage* p1 = putStorage(c1, u"p1");
        putStream(p1, u"Data", "inputs");
        putStream(p1, u"ctl1", "control");
        p1->Release();
        c1->Release();
        IStorage* c2 = putStorage(root, u"C2");  // no scores: skipped whole
        IStorage* p2 = putStorage(c2, u"p1");
        putStream(p2, u"Data", "x");
        p2->Release();
        c2->Release();
        // The storage's name ends in the toolset number. It matches the toolset set below, so the
        // import must leave these workspaces out because they are in a solution, not because the
        // number differs.
        IStorage* ws = putStorage(root, u"Workspaces10");
        putStream(ws, u"Theirs", "ws");
        ws->Release();
        root->Commit(STGC_DEFAULT);
        root->Release();

        ASSERT_EQ(StgCreateDocfile(tmpl.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        ws = putStorage(root, u"Workspaces10");
        putStream(ws, u"Lab A", serialised("A"));
        putStream(ws, u"Lab B", serialised("B"));
        ws->Release();
        root->Commit(STGC_DEFAULT);
        root->Release();
    }
    CUserDataSql store;
    ASSERT_TRUE(login(store));
    store.SetToolset(10);
    ASSERT_TRUE(store.ImportSolution(solution.c_str()));
    EXPECT_EQ(scoresOf(store, u"C1"), "solved");
    // C1's scores and the two streams of its page p1 make three. The logon record, the stream
    // Other and all of C2 add nothing.
    EXPECT_EQ(db.Count(u"SELECT * FROM Results WHERE UserID = 'ANNA'"), 3);
    EXPECT_EQ(db.Count(u"SELECT * FROM Results WHERE PageID = 'p1' AND StreamID IN ('Data', 'ctl1')"), 2);
    EXPECT_EQ(db.Count(u"SELECT * FROM Workspaces"), 0);
    // Reading the file must not switch the store to another toolset.
    EXPECT_EQ(store.m_nToolset, 10);
    EXPECT_FALSE(store.ImportSolution(u16((dir / "missing.dat").string()).c_str()));

    ASSERT_TRUE(store.AddWorkspaceTemplate(tmpl.c_str()));
    BlobDocument doc;
    ASSERT_TRUE(store.OpenWorkspace(u"Lab B", &doc));
    EXPECT_EQ(doc.bytes, "B");
    // Lab A and Lab B both arrive under toolset 10, the current one.
    EXPECT_EQ(db.Count(u"SELECT * FROM Workspaces WHERE ToolsetID = 10"), 2);
    // The template has workspaces for toolset 10 alone, so under 12 there is nothing to take. The
    // message names the file without its folder and extension.
    store.SetToolset(12);
    dialogs.shown.clear();
    EXPECT_FALSE(store.AddWorkspaceTemplate(tmpl.c_str()));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "The template 'Tmpl' contains no valid workspaces for the current course.");

    // a file nested beyond any learner's cannot be opened: nothing taken, nothing said
    const std::string deep = (dir / "deep.dat").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the import opens it.
    std::ofstream(deep, std::ios::binary) << stgtest::NestedStoragesFile(52000);
    dialogs.shown.clear();
    EXPECT_FALSE(store.ImportSolution(u16(deep).c_str()));
    EXPECT_FALSE(store.AddWorkspaceTemplate(u16(deep).c_str()));
    EXPECT_TRUE(dialogs.shown.empty());
    std::filesystem::remove_all(dir);
}

// Names, course ids, page ids and workspace names with quotes, semicolons, "--", backslashes,
// percent signs and non-Latin text are stored and found exactly, and only where they belong.
TEST_P(SqlStore, OutsideValuesStayValues)
{
    // The values are already in upper case or have no case, so the name after login can be
    // compared with them unchanged. One closes a quote and adds a condition that is true for each
    // row; used as SQL it would match other learners' rows.
    const std::vector<std::string> values = {"O'BRIEN", "A;B", "X--Y", "BACK\\SLASH", "100%", "_%", "\"Q\"",
                                             "ÄÖÜ ÇA", "ИВАН", "李小龍", "X' OR '1'='1", "EMOJI😀"};
    for (const std::string& v : values) db.Run("INSERT INTO Users VALUES (" + quoted(v) + ", 'Class', '', '', '');");
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        CUserDataSql store;
        dialogs.typed = {{u16(v), u"pw"}};
        ASSERT_TRUE(store.LogIn(&config)) << dialogs.All();
        ASSERT_EQ(u8(store.m_strLoginName), v);
        // The same text serves as course id, page id and workspace name, so each of these columns
        // meets each value.
        CString id(u16(v).c_str());
        ASSERT_TRUE(writeScores(store, id, "scores of " + v));
        visit(store, id, id, 2);
        BlobDocument doc;
        doc.bytes = "workspace of " + v;
        store.SetToolset(1);
        ASSERT_TRUE(store.SaveWorkspace(id, &doc));
        EXPECT_EQ(scoresOf(store, id), "scores of " + v);
        // a pattern character matches only itself
        EXPECT_EQ(scoresOf(store, u"%"), "<none>");
        std::string xml = u8(store.GetHistoryXml(id));
        EXPECT_NE(xml.find("seconds=\"2\""), std::string::npos) << xml;
        // Looks for a second item after the first, since the learner must see one page and no
        // other learner's. If there were no item at all, npos + 1 wraps to 0 and the search starts
        // from the beginning, which is harmless.
        EXPECT_EQ(xml.find("<item", xml.find("<item") + 1), std::string::npos) << xml;
        BlobDocument opened;
        ASSERT_TRUE(store.OpenWorkspace(id, &opened));
        EXPECT_EQ(opened.bytes, "workspace of " + v);
    }
    // The 12 values plus ANNA and EXAM1 give 14 users. The other tables hold one row for each
    // value, so nothing was written twice, lost or merged.
    EXPECT_EQ(db.Count(u"SELECT * FROM Users"), int(values.size()) + 2);
    EXPECT_EQ(db.Count(u"SELECT * FROM Results"), int(values.size()));
    EXPECT_EQ(db.Count(u"SELECT * FROM History"), int(values.size()));
    EXPECT_EQ(db.Count(u"SELECT * FROM Workspaces"), int(values.size()));
}

namespace {

// Lists the ids, which m_strName holds, in the order of the array, so a comparison checks order as
// well as content.
std::vector<std::string> names(const CCourseArray& a)
{
    std::vector<std::string> n;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) n.push_back(u8(a[i]->m_strName));
    return n;
}

// The rows cover special cases: C3 has no registration, G1 registers a course that does not exist,
// T1 belongs to two groups, and G2 is inserted before G1 so that sorting shows.
const char* kCatalogue =
    "INSERT INTO Courses VALUES ('C1', 'One', 'Cat A', 10, '%CONFIG%/c1');"
    "INSERT INTO Courses VALUES ('C2', 'Two', 'Cat A', -1, 'c2');"
    "INSERT INTO Courses VALUES ('C3', 'Three', 'Cat B', 5, 'c3');"
    "INSERT INTO Exams VALUES ('T1', 'Test', 't1');"
    "INSERT INTO Groups VALUES ('G2', 'Second', 0, 0);"
    "INSERT INTO Groups VALUES ('G1', 'First', 1, 1);"
    "INSERT INTO GroupCourses VALUES ('G1', 'C1');"
    "INSERT INTO GroupCourses VALUES ('G1', 'MISSING');"
    "INSERT INTO GroupCourses VALUES ('G2', 'C2');"
    "INSERT INTO GroupExams VALUES ('G1', 'T1');"
    "INSERT INTO GroupExams VALUES ('G2', 'T1');";

}  // namespace

// The catalogue from the database: courses only through registrations, a registration of a
// missing course skipped, a test of two groups listed twice, groups sorted, SetCourse as an
// update or insert, a second registration refused by the key and reported.
TEST_P(SqlStore, ConfigurationFromTheDatabase)
{
    db.Run(kCatalogue);
    CPraxiumConfigSql cfg;
    ASSERT_TRUE(cfg.Open(&config));
    CCourseArray all, g1;
    EXPECT_TRUE(cfg.GetCourses(all, nullptr));
    // C3 is in the table but registered with no group, so it is left out.
    EXPECT_EQ(names(all), (std::vector<std::string>{"C1", "C2"}));
    EXPECT_EQ(all[0]->m_nToolset, 10);
    EXPECT_EQ(u8(all[0]->m_strGroup), "Cat A");
    EXPECT_TRUE(cfg.GetCourses(g1, u"G1"));
    EXPECT_EQ(names(g1), std::vector<std::string>{"C1"});
    CStringArray categories;
    cfg.GetCourseGroups(categories, nullptr);
    // C1 and C2 share Cat A, which is listed once; Cat B belongs to the unregistered C3 and does
    // not appear.
    ASSERT_EQ(categories.GetSize(), 1);
    EXPECT_EQ(u8(categories[0]), "Cat A");
    CExamArray exams;
    cfg.GetExams(exams, nullptr);
    ASSERT_EQ(exams.GetSize(), 2);
    EXPECT_EQ(exams[0]->m_nToolset, -1);
    CUserGroupArray groups;
    cfg.GetGroups(groups);
    ASSERT_EQ(groups.GetSize(), 4);  // Class, Exam, G1, G2
    EXPECT_EQ(u8(groups[2]->m_strName), "G1");
    EXPECT_TRUE(groups[2]->m_bTestMode);
    // The group keeps the registration of the missing course, although GetCourses skips it.
    ASSERT_EQ(groups[2]->m_RegCourses.GetSize(), 2);
    EXPECT_EQ(u8(groups[2]->m_RegCourses[1]), "MISSING");
    CUserArray users;
    cfg.GetUsers(users);
    EXPECT_EQ(users.GetSize(), 2);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.All();

    // C3 exists and is updated, C9 is new and inserted, so three courses become four.
    EXPECT_TRUE(cfg.SetCourse(u"C3", u"Three again", u"Cat C", 7, u"c3b"));
    EXPECT_TRUE(cfg.SetCourse(u"C9", u"Nine", u"Cat A", -1, u"c9"));
    EXPECT_EQ(db.Count(u"SELECT * FROM Courses WHERE CourseID = 'C3' AND Title = 'Three again' AND ToolsetID = 7"), 1);
    EXPECT_EQ(db.Count(u"SELECT * FROM Courses"), 4);
    // Returns false without a message, and the course stays: the table still has four rows at the
    // later count.
    EXPECT_FALSE(cfg.RemoveCourse(u"C1"));
    EXPECT_TRUE(cfg.AddGroupCourse(u"C3", u"G2"));
    EXPECT_TRUE(cfg.AddGroupExam(u"T1", u"Class"));
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.All();
    // The same registration as a moment ago, now refused by the key; the row from the first call
    // must survive.
    EXPECT_FALSE(cfg.AddGroupCourse(u"C3", u"G2"));
    EXPECT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(db.Count(u"SELECT * FROM GroupCourses WHERE GroupID = 'G2' AND CourseID = 'C3'"), 1);
    // a value longer than its column never reaches the table
    dialogs.shown.clear();
    // 51 characters for a column of 50. The check has to come before the database, because SQLite
    // by itself does not enforce a declared text length.
    EXPECT_FALSE(cfg.SetCourse(CString(std::u16string(51, u'c').c_str()), u"", u"", 0, u""));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_NE(dialogs.shown[0].find("is longer than the 50 characters its column holds"), std::string::npos)
        << dialogs.shown[0];
    EXPECT_EQ(db.Count(u"SELECT * FROM Courses"), 4);

    // mode 3 through the holder: the SQL store and the catalogue of the same database
    CConfigDocument holder;
    holder.m_nMode = 3;
    holder.m_strConnection = db.Init().c_str();
    ASSERT_TRUE(holder.CreateUserDataStore(false));
    db.Run("INSERT INTO Users VALUES ('BEN', 'G2', 'Ben', '', '');");
    dialogs.typed = {{u"ben", u"pw"}};
    ASSERT_TRUE(holder.LogInAndLoadLists()) << dialogs.All();
    // BEN belongs to G2, which has C2 from the catalogue and C3 from the registration added above.
    // G1's C1 must not be offered to him.
    EXPECT_EQ(names(holder.GetCourses()), (std::vector<std::string>{"C2", "C3"}));
}

// The parameter becomes the end of the test's name, where GoogleTest allows letters, digits and
// underscores but no hyphen.
INSTANTIATE_TEST_SUITE_P(Both, SqlStore, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

class SqlStoreWithoutKeys : public SqlStore
{
protected:
    // Set in the constructor because SetUp reads it when it creates the database.
    SqlStoreWithoutKeys() { keyed = false; }
};

// Duplicate rows that only a schema without keys allows: a course registered twice is listed
// once, of two groups with one name the first is listed.
TEST_P(SqlStoreWithoutKeys, DuplicateRows)
{
    db.Run(kCatalogue);
    // With the keys in place these inserts would fail and Run would report it.
    db.Run("INSERT INTO GroupCourses VALUES ('G1', 'C1');"
           "INSERT INTO Groups VALUES ('G1', 'Second of the name', 0, 0);");
    CPraxiumConfigSql cfg;
    ASSERT_TRUE(cfg.Open(&config));
    CCourseArray g1;
    EXPECT_TRUE(cfg.GetCourses(g1, u"G1"));
    EXPECT_EQ(names(g1), std::vector<std::string>{"C1"});
    CUserGroupArray groups;
    cfg.GetGroups(groups);
    // Five rows are in the table, but the two called G1 count as one group: Class, Exam, G1 and
    // G2.
    ASSERT_EQ(groups.GetSize(), 4);
    EXPECT_EQ(u8(groups[2]->m_strDescription), "First");
    // C1, MISSING and C1 again. GetCourses removes the repetition; the group's own list does not.
    EXPECT_EQ(groups[2]->m_RegCourses.GetSize(), 3);  // duplicates kept in the group's list
}

INSTANTIATE_TEST_SUITE_P(Both, SqlStoreWithoutKeys, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// A server that stops under a logged-in learner: the next operation and the next login report
// the error within the connection time-out; the password appears in no message.
TEST(SqlStoreServer, StoppedServer)
{
    // Starts a server of its own, because stopping the shared one would break the other tests.
    ASSERT_TRUE(RegisterPraxiumResources());
    oledb::testing::PgServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_TRUE(server.CreateDatabase("classroom", error)) << error;
    ASSERT_TRUE(server.RunScript("classroom",
                                 oledb::testing::ReadTextFile(std::string(PRAXIUM_TEST_SOURCE_DIR) +
                                                              "/resources/sql/postgresql.sql") +
                                     "INSERT INTO Users VALUES ('ANNA', '', '', '', '');",
                                 error))
        << error;
    Dialogs dialogs;
    CConfigDocument config;
    config.m_nMode = 1;
    config.m_strConnection = server.ConnectionString("classroom").c_str();
    CUserDataSql store;
    dialogs.typed = {{u"anna", u"pw"}};
    ASSERT_TRUE(store.LogIn(&config));
    // The store stays logged in, so the write below meets a connection that has died, while the
    // second login has to open a new one.
    server.Stop();
    // Started after the stop, so the time covers the two failing operations together and not the
    // shutdown. A steady clock is not moved by changes to the system time.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(writeScores(store, u"C1", "x"));
    CUserDataSql next;
    dialogs.typed = {{u"anna", u"pw"}};
    EXPECT_FALSE(next.LogIn(&config));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 5000);
    EXPECT_TRUE(dialogs.Shown("cannot be reached")) << dialogs.All();
    for (const auto& s : dialogs.shown) {
        // Looks for the password itself and also for its keyword, which would show that a piece of
        // the connection string had got into a message.
        EXPECT_EQ(s.find(server.Password()), std::string::npos) << s;
        EXPECT_EQ(s.find("Password="), std::string::npos) << s;
    }
}

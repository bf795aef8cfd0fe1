/*
 * Runs whole logins of CUserDataStorage and CConfigDocument against real files in a temporary
 * folder, with hooks standing in for the message boxes and the login dialog. A test queues what
 * the user types and answers, calls login(), and then checks the returned result, the texts shown,
 * the number of prompts and the bytes on disk. The queues are used up as a login runs, so they are
 * filled again before the next one. User files are opened exclusively, so a store is closed or
 * destroyed before a test opens the same file a second time.
 */
#include "shell/configdocument.h"
#include "shell/userdatastorage.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/storage/storage.h"
#include "platform/storage/tests/deepfile.h"
#include "platform/win32/account.h"
#include "platform/win32/codepage.h"
#include "resources/praxium.h"

#include "shell/tests/le32.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Utf8(const CString& s) { return win32::Utf16ToUtf8(s.GetString()); }
std::u16string u16(const std::string& s) { return win32::Utf8ToUtf16(s); }

// Binary mode keeps the bytes as they are on disk, which the before-and-after comparisons of user
// files depend on.
std::string slurp(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture that gives a test its own folder, registry directory and configuration, and records what
// the hooks see.
class Login : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/praxium-login-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir + "/reg");
        // An unset variable and an empty one are both remembered as an empty string; TearDown
        // unsets the variable in either case.
        prevReg = getenv("PRAXIUM_REGISTRY_DIR") ? getenv("PRAXIUM_REGISTRY_DIR") : "";
        setenv("PRAXIUM_REGISTRY_DIR", (dir + "/reg").c_str(), 1);
        // %CONFIG% resolves to the folder of the configuration file, so user files land under the
        // paths that userFile() builds.
        writeConfig("UserPath=\"%CONFIG%/users/\"");
        // The text is recorded before an answer is chosen. With the queue empty the answer is
        // IDOK, which is not IDYES, so a question that needs a yes must have one queued.
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            shown.push_back(Utf8(r.text));
            if (answers.empty()) return IDOK;
            int a = answers.front();
            answers.pop_front();
            return a;
        });
        // The count goes up before the Cancel check, so the cancelled prompt is counted too.
        // Cancel on an empty queue also ends a login that would otherwise go on asking.
        SetPromptLoginHook([this](CString& name, CString& password) {
            ++prompts;
            if (typed.empty()) return false;  // Cancel
            // Hands over the string object and not c_str(), which carries no length past a zero
            // character such as the one in "zoe\0x".
            name = CString(typed.front().first);
            password = typed.front().second.c_str();
            typed.pop_front();
            return true;
        });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they are removed before it is destroyed.
        AfxSetMessageBoxHook(nullptr);
        SetPromptLoginHook(nullptr);
        if (prevReg.empty()) unsetenv("PRAXIUM_REGISTRY_DIR");
        else setenv("PRAXIUM_REGISTRY_DIR", prevReg.c_str(), 1);
        // With an error code, remove_all reports a failure there and does not throw out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Replaces the whole configuration; attrs go into the Config element. Anna is the one listed
    // user, and her group Exam has the test mode on. The stream is a temporary, so the file is
    // flushed and closed when the statement ends, before a login loads it.
    void writeConfig(const std::string& attrs)
    {
        std::ofstream(dir + "/Praxium.config")
            << "<Config " << attrs << ">\n<Users>\n"
            << "  <User LoginName=\"Anna\" FirstName=\"Anna\" LastName=\"Berg\" MemberOf=\"Exam\"/>\n"
            << "</Users>\n<Groups><Group Name=\"Exam\" TestMode=\"true\"/></Groups>\n</Config>\n";
    }
    // Loads the configuration from disk on each call, so a writeConfig() made in between takes
    // effect. The login setting is assigned after Load, so what Load puts there does not count.
    // The document is a local and is gone by the time the caller works with the store.
    bool login(CUserDataStorage& store)
    {
        CConfigDocument config;
        EXPECT_TRUE(config.Load(u16(dir + "/Praxium.config").c_str()));
        config.m_nLogin = loginSetting;
        return store.LogIn(&config);
    }
    // Looks for a part of a text among the messages since `shown` was last cleared. Tests with a
    // second login clear it first, so that an earlier message can't satisfy the check.
    bool shownText(const std::string& part) const
    {
        for (const auto& s : shown)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    // Folder and file both carry the login name: "anna" gives users/anna/anna.dat below the test's
    // folder.
    std::string userFile(const std::string& name) const { return dir + "/users/" + name + "/" + name + ".dat"; }

    // a user folder whose file holds a logon record of these bytes
    void plantRecord(const std::string& name, const std::string& record)
    {
        fs::create_directories(dir + "/users/" + name);
        IStorage* root = nullptr;
        // A failed ASSERT leaves this helper but not the calling test, which would run on without
        // the file.
        ASSERT_EQ(StgCreateDocfile(u16(userFile(name)).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        IStorage* user = nullptr;
        root->CreateStorage(u"User", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &user);
        IStream* data = nullptr;
        user->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &data);
        data->Write(record.data(), ULONG(record.size()), nullptr);
        // Released from the inside out. The root is open with exclusive sharing, so the login
        // could not open the file while it was still held.
        data->Release();
        user->Release();
        root->Release();
    }

    std::string dir, prevReg;
    // Name and password for the coming prompts, one pair per prompt, taken from the front.
    std::deque<std::pair<std::u16string, std::u16string>> typed;
    // Button ids for the coming message boxes, taken in the order the boxes appear.
    std::deque<int> answers;
    std::vector<std::string> shown;
    // Counts over the whole test, not per login, unless the test sets it back.
    int prompts = 0;
    // Becomes m_nLogin in login(). With 0 the dialog comes first; with 1 the account name is tried
    // before it.
    UINT loginSetting = 0;
};


// Builds a logon record of the old kind: its length, the number 1, and a field of 256 bytes. The
// length is 4 + 4 + 256 = 264. The field holds the password as UTF-16 units with their bits
// inverted, low byte first, and zeros after it: 'p' is 0x0070, inverted 0xFF8F, stored as 8F FF.
// The field has room for 128 units, so pw must not be longer.
std::string kind1Record(const std::u16string& pw)
{
    std::string f(256, '\0');
    for (size_t i = 0; i < pw.size(); ++i) {
        // The inversion is done in int, so the cast cuts the result back to 16 bits.
        char16_t c = char16_t(~pw[i]);
        f[2 * i] = char(c);
        f[2 * i + 1] = char(c >> 8);
    }
    return le32(264) + le32(1) + f;
}

}  // namespace

// The template gets a storage named Workspaces0 as a marker. Finding it later in anna's file shows
// that the file was copied from the template and not made empty.
TEST_F(Login, NewAccountFromTheTemplateKeepsTheTypedPassword)
{
    // a template without a logon record, as the build makes it
    fs::create_directories(dir + "/users/_Template");
    IStorage* t = nullptr;
    ASSERT_EQ(StgCreateDocfile(u16(dir + "/users/_Template/User.dat").c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &t), S_OK);
    IStorage* ws = nullptr;
    t->CreateStorage(u"Workspaces0", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &ws);
    ws->Release();
    t->Release();

    typed = {{u"anna", u"pw"}};
    answers = {IDYES};
    {
        CUserDataStorage store;
        ASSERT_TRUE(login(store));
        EXPECT_TRUE(shownText("Should a new account for the user \"anna\" be created?"));
        EXPECT_FALSE(shownText("Logon information is corrupted"));
        EXPECT_EQ(Utf8(store.m_strLoginName), "Anna");  // as spelled in the configuration
        EXPECT_EQ(Utf8(store.GetDisplayName()), "Anna Berg");
        EXPECT_TRUE(store.m_bTestMode);
        EXPECT_FALSE(store.m_bGroupSelectAllowed);
    }
    // The setting keeps the name as it was typed, unlike m_strLoginName above, which takes the
    // configuration's spelling.
    EXPECT_EQ(Utf8(GetLastUserSetting()), "anna");
    // the template's content came along, and the typed password now guards the file
    shown.clear();
    // The wrong password comes first, so the login must refuse it, ask again and then accept the
    // right one.
    typed = {{u"anna", u"wrong"}, {u"anna", u"pw"}};
    CUserDataStorage again;
    ASSERT_TRUE(login(again));
    EXPECT_TRUE(shownText("The password is invalid."));
    // One prompt from the first login and two from this one, since the counter was not set back.
    EXPECT_EQ(prompts, 3);
    IStorage* root = nullptr;
    // The raw open below asks for exclusive access, so the store has to let go of the file first.
    again.Close();
    ASSERT_EQ(StgOpenStorage(u16(userFile("anna")).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
    IStorage* w = nullptr;
    EXPECT_EQ(root->OpenStorage(u"Workspaces0", STGM_READ | STGM_SHARE_EXCLUSIVE, &w), S_OK);
    if (w) w->Release();
    root->Release();
}

// Table of logins that must fail, with the message and the number of prompts for each. A bad name
// brings the dialog back, while the refusals that show a message end the login after one prompt.
TEST_F(Login, RefusalsAndTheirMessages)
{
    struct Case {
        const char* what;
        std::string config;
        std::deque<std::pair<std::u16string, std::u16string>> typed;
        std::deque<int> answers;
        bool result;
        // Null means that no message box may appear at all.
        const char* message;
        int prompts;
    };
    // The cases with four bad names expect 5 prompts: one for each name and a last one that is
    // cancelled because the queue is empty. The name with a zero character is built with an
    // explicit length of 5, as it would otherwise end after "zoe".
    const Case cases[] = {
        {"cancel", "UserPath=\"%CONFIG%/users/\"", {}, {}, false, nullptr, 1},
        {"bad names ask again", "UserPath=\"%CONFIG%/users/\"", {{u"a/b", u""}, {u"a\\b", u""}, {u"c:d", u""}, {u"..", u""}}, {}, false, nullptr, 5},
        {"control characters ask again", "UserPath=\"%CONFIG%/users/\"",
         {{std::u16string(u"zoe\0x", 5), u""}, {u"zoe\tx", u""}, {u"zoe\x7f", u""}, {u"zoe\x85", u""}}, {}, false, nullptr, 5},
        {"unlisted and refused", "UserPath=\"%CONFIG%/users/\" NoUnregUser=\"1\"", {{u"zoe", u""}}, {}, false, "\"zoe\" is not currently registered", 1},
        {"no user folder", "", {{u"zoe", u""}}, {}, false, "contains no valid entry for the folder", 1},
        {"no new account", "UserPath=\"%CONFIG%/users/\"", {{u"zoe", u""}}, {IDNO}, false, "Should a new account", 1},
    };
    // The hooks' state carries over from case to case, so everything they read or count is set
    // anew here.
    for (const Case& c : cases) {
        writeConfig(c.config);
        typed = c.typed;
        answers = c.answers;
        shown.clear();
        prompts = 0;
        CUserDataStorage store;
        EXPECT_EQ(login(store), c.result) << c.what;
        if (c.message) EXPECT_TRUE(shownText(c.message)) << c.what;
        else EXPECT_TRUE(shown.empty()) << c.what;
        EXPECT_EQ(prompts, c.prompts) << c.what;
    }
    // After the whole table, since none of the refused logins may leave a folder for the user
    // behind.
    EXPECT_FALSE(fs::exists(dir + "/users/zoe"));
}

// One login can try several users in turn. What was read for Ida before her password failed must
// not stay in the store when Jon gets in.
TEST_F(Login, AFailedLoginLeavesNoLastCourseToTheNextLearner)
{
    typed = {{u"ida", u"pw"}};
    answers = {IDYES};
    {
        CUserDataStorage store;
        ASSERT_TRUE(login(store));
        store.SetLastBook(u"IdasCourse");
    }
    // Ida's password is wrong; Jon makes his account in the same login
    typed = {{u"ida", u"wrong"}, {u"jon", u"pw2"}};
    // In the order of the boxes: IDOK for the invalid password, then IDYES for Jon's new account.
    // Swapped, the question would get IDOK.
    answers = {IDOK, IDYES};
    CUserDataStorage store;
    ASSERT_TRUE(login(store));
    EXPECT_TRUE(shownText("The password is invalid."));
    EXPECT_EQ(Utf8(store.m_strLoginName), "jon");
    EXPECT_EQ(Utf8(store.GetLastBook()), "");
    store.SetLastBook(u"JonsCourse");
    typed = {{u"ida", u"pw"}};
    CUserDataStorage ida;
    // Ida's own file must still hold her course, untouched by the failed try and by Jon's setting.
    ASSERT_TRUE(login(ida));
    EXPECT_EQ(Utf8(ida.GetLastBook()), "IdasCourse");
}

// A file with 52000 storages nested in one another must be turned down as an import, as a template
// and as the learner's own file.
TEST_F(Login, FilesNestedTooDeepCannotBeOpened)
{
    const std::string deep = dir + "/deep.dat";
    std::ofstream(deep, std::ios::binary) << stgtest::NestedStoragesFile(52000);
    typed = {{u"kai", u"pw"}};
    answers = {IDYES};
    CUserDataStorage store;
    ASSERT_TRUE(login(store));
    // Drops the question about the new account, so the check below sees just what the two refused
    // files cause, which is no message.
    shown.clear();
    EXPECT_FALSE(store.ImportSolution(CString(u16(deep).c_str())));
    EXPECT_FALSE(store.AddWorkspaceTemplate(CString(u16(deep).c_str())));
    EXPECT_TRUE(shown.empty());
    // Closed before the learner's file is overwritten underneath the store.
    store.Close();

    // the learner's own file of that kind is kept aside as a damaged one
    fs::copy_file(deep, userFile("kai"), fs::copy_options::overwrite_existing);
    typed = {{u"kai", u"pw"}};
    // The answers were used up by the first login, so the message about the damage gets the
    // default IDOK.
    CUserDataStorage again;
    ASSERT_TRUE(login(again));
    EXPECT_TRUE(shownText("was damaged"));
    // A readable compound file has taken the place of the damaged one.
    EXPECT_EQ(StgIsStorageFile(u16(userFile("kai")).c_str()), S_OK);
}

// With the login setting 1 the account name is tried with an empty password before the dialog. The
// planted password makes that try fail, so one message and one prompt are expected.
TEST_F(Login, AccountNameFirstThenTheDialog)
{
    std::u16string account;
    ASSERT_TRUE(win32::GetUserNameEx(win32::NameSamCompatible, account));
    std::string name = win32::Utf16ToUtf8(account.substr(account.find(u'\\') + 1));
    plantRecord(name, kind1Record(u"secret"));
    loginSetting = 1;
    typed = {{u16(name), u"secret"}};
    CUserDataStorage store;
    ASSERT_TRUE(login(store));
    EXPECT_TRUE(shownText("The password is invalid."));  // the empty password of the first try
    EXPECT_EQ(prompts, 1);
}

// One successful login is enough to replace the inverted password in the file by an Argon2id hash,
// without a message.
TEST_F(Login, OldRecordsAreRewrittenAsHashesAtOnce)
{
    plantRecord("bert", kind1Record(u"Alt-1"));
    typed = {{u"bert", u"Alt-1"}};
    {
        CUserDataStorage store;
        ASSERT_TRUE(login(store));
        EXPECT_TRUE(shown.empty());
    }
    // Read after the scope above has destroyed the store, so the bytes are those left on disk.
    std::string bytes = slurp(userFile("bert"));
    EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
    typed = {{u"bert", u"Alt-1"}};
    // The second login has to check the same password against the hash, which shows that the
    // rewritten record works.
    CUserDataStorage again;
    EXPECT_TRUE(login(again));
}

// The first number of a record is its length; this one says 100 but the record has 8 bytes. The
// login goes through with whatever was typed, and the old password is gone: the second login, with
// none typed, meets no message.
TEST_F(Login, DamagedRecordResetsThePassword)
{
    plantRecord("carl", le32(100) + le32(3));
    typed = {{u"carl", u"anything"}};
    {
        CUserDataStorage store;
        ASSERT_TRUE(login(store));
        EXPECT_TRUE(shownText("Logon information is corrupted"));
    }
    shown.clear();
    typed = {{u"carl", u""}};
    CUserDataStorage again;
    EXPECT_TRUE(login(again));
    EXPECT_TRUE(shown.empty());
}

// A file that is no compound file must not cost the learner its content. It is kept under a new
// name beside the fresh one, byte for byte.
TEST_F(Login, DamagedFileIsKeptAside)
{
    fs::create_directories(dir + "/users/dora");
    std::ofstream(userFile("dora")) << "not a compound file at all";
    typed = {{u"dora", u"pw"}};
    CUserDataStorage store;
    ASSERT_TRUE(login(store));
    EXPECT_TRUE(shownText("was damaged"));
    int aside = 0;
    // Matches by the start of the name, since what follows "damaged-" is not fixed here; rfind
    // with position 0 tests just the beginning.
    for (const auto& e : fs::directory_iterator(dir + "/users/dora"))
        if (e.path().filename().string().rfind("dora.dat.damaged-", 0) == 0) {
            ++aside;
            EXPECT_EQ(slurp(e.path().string()), "not a compound file at all");
        }
    EXPECT_EQ(aside, 1);
}

// The planted record is of the old kind, which a login would otherwise rewrite as a hash. Equal
// bytes at the end show that this is held back too, along with visits, scores, password and last
// course.
TEST_F(Login, ReadOnlyFileWritesNothing)
{
    plantRecord("eva", kind1Record(u"pw"));
    fs::permissions(userFile("eva"), fs::perms::owner_read);
    const std::string before = slurp(userFile("eva"));
    typed = {{u"eva", u"pw"}};
    CUserDataStorage store;
    ASSERT_TRUE(login(store));
    EXPECT_TRUE(shownText("read-only"));
    EXPECT_TRUE(store.IsReadOnly());
    store.RecordPageVisit(u"c", u"p");
    EXPECT_FALSE(store.WriteScores(u"c", nullptr));
    EXPECT_FALSE(store.ChangePassword(u"new"));
    store.SetLastBook(u"c");
    EXPECT_EQ(slurp(userFile("eva")), before);
}

// A child process holds the user file open exclusively while the parent tries to log in.
TEST_F(Login, SecondProcessIsKeptOut)
{
    plantRecord("finn", kind1Record(u"pw"));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    // The child does not release the root, so the file stays held until the process ends. The byte
    // goes out after the open call.
    if (child == 0) {
        IStorage* root = nullptr;
        StgOpenStorage(u16(userFile("finn")).c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root);
        (void)!write(ready[1], "x", 1);
        // Bounds the child's life in case the parent stops at a failed assertion before it reaches
        // kill.
        sleep(5);
        // Leaves without running destructors or exit handlers, so the child does not tear down the
        // fixture or carry on with the tests.
        _exit(0);
    }
    char c;
    // Blocks until the child has sent its byte; without this the login could reach the file first.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    typed = {{u"finn", u"pw"}};  // then Cancel
    CUserDataStorage store;
    EXPECT_FALSE(login(store));
    EXPECT_TRUE(shownText("could not be opened nor created"));
    EXPECT_EQ(prompts, 2);  // the dialog came back after the failure
    kill(child, SIGKILL);
    // Collects the ended child, so that it does not remain as a zombie.
    waitpid(child, nullptr, 0);
}

// Follows one store through scores, history, password and last course, then checks in a second
// login what was kept.
TEST_F(Login, StoreOperationsOnTheFile)
{
    typed = {{u"gus", u"pw"}};
    answers = {IDYES};
    CUserDataStorage store;
    ASSERT_TRUE(login(store));
    EXPECT_FALSE(store.HasScores(u"Basics"));
    EXPECT_FALSE(store.ReadScores(u"Basics", nullptr));
    store.StartPageVisit();
    store.RecordPageVisit(u"Basics", u"p&1.htm");
    // Asks for "BASICS" although the visit was recorded under "Basics": courses are matched
    // without regard to case. The & in the page name must come out escaped.
    std::string xml = Utf8(store.GetHistoryXml(u"BASICS"));
    EXPECT_NE(xml.find("ident=\"p&amp;1.htm\""), std::string::npos) << xml;
    EXPECT_TRUE(store.ChangePassword(u"neu"));
    // Setting the last course also closes the store, so the calls below find it closed and
    // ReadScores fails.
    store.SetLastBook(u"Basics");
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.ReadScores(u"Basics", nullptr));

    // The login works with the new password, so ChangePassword reached the file before the store
    // was closed.
    typed = {{u"gus", u"neu"}};
    CUserDataStorage again;
    ASSERT_TRUE(login(again));
    EXPECT_EQ(Utf8(again.GetLastBook()), "Basics");
    EXPECT_NE(Utf8(again.GetHistoryXml(u"")).find("p&amp;1.htm"), std::string::npos);
}

namespace {

// Smallest object that can go through the store: one LONG, which is four bytes in the archive.
struct Scores : CObject
{
    LONG value = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) ar << value;
        else ar >> value;
    }
};

}  // namespace

// Goes through CConfigDocument, which makes the store itself. The group of the user decides what
// is offered: exams still without scores for "exa", registered courses for "stu".
TEST_F(Login, HolderChoosesTheStoreAndLoadsTheLists)
{
    std::ofstream(dir + "/Praxium.config")
        << "<Config UserPath=\"%CONFIG%/users/\" database=\"0\">\n<Users>\n"
        << "  <User LoginName=\"exa\" MemberOf=\"Exam\"/><User LoginName=\"stu\" MemberOf=\"Class\"/>\n"
        << "</Users>\n<Courses><Course Name=\"C1\" Group=\"Cat\"/><Course Name=\"C2\" Group=\"Dog\"/></Courses>\n"
        << "<Tests><Test Name=\"T1\"/><Test Name=\"T2\"/></Tests>\n"
        << "<Groups><Group Name=\"Exam\" TestMode=\"1\"><RegTests><RegTest Name=\"T1\"/><RegTest Name=\"T2\"/></RegTests></Group>\n"
        << "<Group Name=\"Class\"><RegCourses><RegCourse Name=\"C2\"/></RegCourses></Group>\n"
        << "<Group Name=\"Empty\" TestMode=\"1\"/></Groups>\n</Config>\n";
    // Prepares a document up to the point of logging in; the store has to exist before
    // LogInAndLoadLists. The IDYES is for the first login, which makes the account; an answer left
    // over is replaced by the next call. The document is destroyed with its block, which lets go
    // of the user file for the next one.
    auto run = [&](const std::u16string& name) {
        auto doc = std::make_unique<CConfigDocument>();
        EXPECT_TRUE(doc->Load(u16(dir + "/Praxium.config").c_str()));
        EXPECT_TRUE(doc->CreateUserDataStore(false));
        typed = {{name, u""}};
        answers = {IDYES};
        shown.clear();
        return doc;
    };
    {
        auto doc = run(u"exa");
        ASSERT_TRUE(doc->LogInAndLoadLists());
        EXPECT_EQ(Utf8(doc->GetSelectedExam().m_strName), "T1");
        Scores s;
        // Stored scores mark an exam as done, even with the value 0, so the next login moves on to
        // T2.
        ASSERT_TRUE(doc->GetStore()->WriteScores(u"T1", &s));
    }
    {
        auto doc = run(u"exa");
        ASSERT_TRUE(doc->LogInAndLoadLists());
        EXPECT_EQ(Utf8(doc->GetSelectedExam().m_strName), "T2");  // T1 has scores now
        Scores s;
        // Differs from the 0 that a fresh Scores starts with, so the value read back must come
        // from the file.
        s.value = 42;
        ASSERT_TRUE(doc->GetStore()->WriteScores(u"T2", &s));
        Scores back;
        ASSERT_TRUE(doc->GetStore()->ReadScores(u"T2", &back));
        EXPECT_EQ(back.value, 42);
    }
    {
        auto doc = run(u"exa");
        // T1 and T2 both have scores by now. With no exam left the login itself fails.
        EXPECT_FALSE(doc->LogInAndLoadLists());
        EXPECT_TRUE(shownText("All exams were carried out already."));
    }
    {
        auto doc = run(u"stu");
        ASSERT_TRUE(doc->LogInAndLoadLists());
        // The group lists just C2, so C1 drops out, and its category "Cat" with it.
        ASSERT_EQ(doc->GetCourses().GetSize(), 1);
        EXPECT_EQ(Utf8(doc->GetCourses()[0]->m_strName), "C2");
        ASSERT_EQ(doc->GetCategories().GetSize(), 1);
        EXPECT_EQ(Utf8(doc->GetCategories()[0]), "Dog");
    }
    // the database modes, an unknown mode, and the LMS
    struct Case { int mode; bool created; };
    for (Case c : {Case{1, true}, Case{3, true}, Case{7, false}, Case{2, true}}) {
        CConfigDocument doc;
        doc.m_nMode = c.mode;
        shown.clear();
        EXPECT_EQ(doc.CreateUserDataStore(false), c.created) << c.mode;
        EXPECT_TRUE(shown.empty()) << c.mode;
        // The queue of names is empty here, so a login that needed the dialog would be cancelled
        // and fail.
        if (c.mode == 2) {
            EXPECT_TRUE(doc.LogInAndLoadLists());
        }
    }
    CConfigDocument preview;
    preview.m_nMode = 1;
    EXPECT_TRUE(preview.CreateUserDataStore(true));
}

namespace {

// Document with one text, for saving and opening workspaces. It expects the store to set the
// archive's document before it serializes.
struct Workspace : CDocument
{
    CString text;
    // Tells a workspace that was read from one that was opened without reading anything.
    bool loaded = false;
    void Serialize(CArchive& ar) override
    {
        EXPECT_EQ(ar.m_pDocument, this);
        if (ar.IsStoring()) ar << text;
        else {
            ar >> text;
            loaded = true;
        }
    }
};

}  // namespace

// First the life of one workspace, then merging another file into the store as a solution and as a
// template.
TEST_F(Login, WorkspacesSolutionsAndTemplates)
{
    typed = {{u"hans", u"pw"}};
    answers = {IDYES};
    CUserDataStorage store;
    ASSERT_TRUE(login(store));
    // The number picks the storage that holds the workspaces: 10 stands for "Workspaces10", the
    // name used in the other file below.
    store.SetToolset(10);
    Workspace w;
    w.text = u"Messung 1";
    ASSERT_TRUE(store.SaveWorkspace(u"Erste", &w));
    Workspace back;
    ASSERT_TRUE(store.OpenWorkspace(u"erste", &back));  // names compare without case
    EXPECT_EQ(back.text, CString(u"Messung 1"));
    EXPECT_TRUE(store.RenameWorkspace(u"Erste", u"Zweite"));
    // The old name is gone after the rename, so opening it and renaming it a second time both
    // fail.
    EXPECT_FALSE(store.OpenWorkspace(u"Erste", &back));
    EXPECT_FALSE(store.RenameWorkspace(u"Erste", u"Dritte"));
    store.SetToolset(11);
    EXPECT_FALSE(store.OpenWorkspace(u"Zweite", &back));  // another toolset's workspaces
    store.SetToolset(10);
    EXPECT_TRUE(store.DeleteWorkspace(u"zweite"));
    EXPECT_FALSE(store.DeleteWorkspace(u"zweite"));

    // another learner's file: its scores and workspaces merge in, its "User" storage does not
    std::string other = dir + "/solution.dat";
    {
        IStorage* root = nullptr;
        ASSERT_EQ(StgCreateDocfile(u16(other).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        IStorage* s = nullptr;
        // the teacher's own records: his logon (password "teacher") and an empty history
        root->CreateStorage(u"User", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s);
        IStream* rec = nullptr;
        s->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &rec);
        // Bait: if this record were merged in, the last login of this test with "pw" would be
        // refused.
        const std::string teacher = kind1Record(u"teacher");
        rec->Write(teacher.data(), ULONG(teacher.size()), nullptr);
        rec->Release();
        s->CreateStream(u"History2", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &rec);
        rec->Release();
        s->Release();
        root->CreateStorage(u"Workspaces10", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s);
        IStream* empty = nullptr;
        s->CreateStream(u"Leer", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &empty);
        empty->Release();
        s->Release();
        root->CreateStorage(u"Basics", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s);
        IStream* sc = nullptr;
        // The leading space belongs to the stream's name. HasScores and ReadScores below look for
        // the scores under this name in the course's storage.
        s->CreateStream(u" ScoreDbg5", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &sc);
        // The number 7, least significant byte first, as Scores reads it. The length is passed
        // because the bytes contain zeros.
        sc->Write("\x07\x00\x00\x00", 4, nullptr);
        sc->Release();
        s->Release();
        root->Release();
    }
    // Saved before the import, into the same storage that the import brings, so that the check
    // below can tell merging from replacing.
    w.text = u"mine";
    ASSERT_TRUE(store.SaveWorkspace(u"Eigene", &w));
    ASSERT_TRUE(store.ImportSolution(CString(u16(other).c_str())));
    EXPECT_TRUE(store.HasScores(u"basics"));
    Scores s;
    ASSERT_TRUE(store.ReadScores(u"Basics", &s));
    EXPECT_EQ(s.value, 7);
    Workspace leer;
    EXPECT_TRUE(store.OpenWorkspace(u"Leer", &leer));  // an empty stream opens and changes nothing
    EXPECT_FALSE(leer.loaded);
    ASSERT_TRUE(store.OpenWorkspace(u"Eigene", &back));  // merged, not replaced
    EXPECT_EQ(back.text, CString(u"mine"));
    EXPECT_FALSE(store.ImportSolution(CString(u16(dir + "/missing.dat").c_str())));

    // a template without this toolset's workspaces asks first
    store.SetToolset(12);
    // The other file has workspaces for toolset 10 and none for 12, so the question appears; IDNO
    // gives up the template, IDYES takes it anyway.
    answers = {IDNO};
    shown.clear();
    EXPECT_FALSE(store.AddWorkspaceTemplate(CString(u16(other).c_str())));
    EXPECT_TRUE(shownText("The template 'solution' contains no valid workspaces"));
    answers = {IDYES};
    // Recorded before the template is added. The other file carries an empty History2, which would
    // wipe out this visit if it were copied.
    store.StartPageVisit();
    store.RecordPageVisit(u"Basics", u"mine.htm");
    EXPECT_TRUE(store.AddWorkspaceTemplate(CString(u16(other).c_str())));
    store.SetToolset(10);
    EXPECT_TRUE(store.OpenWorkspace(u"Leer", &leer));

    // neither the solution nor the template touched the learner's own records
    EXPECT_NE(Utf8(store.GetHistoryXml(u"")).find("mine.htm"), std::string::npos);
    store.Close();
    typed = {{u"hans", u"pw"}};
    shown.clear();
    CUserDataStorage again;
    EXPECT_TRUE(login(again));
    EXPECT_FALSE(shownText("The password is invalid."));
}

namespace {

// Every write to a file fails while the guard lives, as on a full disk.
struct DiskFull
{
    rlimit old{};
    void (*oldHandler)(int);
    DiskFull()
    {
        // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error that the store can report.
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit none = old;
        // Lowers the soft limit and leaves the hard one, so the destructor may raise it again
        // without special rights. The limit holds for the whole process, so the guard should live
        // no longer than the writes under test.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~DiskFull()
    {
        // The limit goes back first. With the default handler back while the limit was still 0, a
        // write in between would end the process.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }
};

// Writes the value first and then 102400 more bytes, far more than the plain Scores. It calls
// Write in either direction, so it is for storing, not for reading.
struct BigScores : Scores
{
    void Serialize(CArchive& ar) override
    {
        Scores::Serialize(ar);
        std::string pad(100 * 1024, 'x');
        ar.Write(pad.data(), UINT(pad.size()));
    }
};

}  // namespace

// Saves a first state, lets five changes fail on a full disk, and expects the first state both in
// the same store and after a new login.
TEST_F(Login, AFailedSaveSaysSoAndLeavesWhatTheDiskHolds)
{
    typed = {{u"lea", u"pw"}};
    answers = {IDYES};
    CUserDataStorage store;
    ASSERT_TRUE(login(store));
    store.SetToolset(10);
    Workspace w;
    w.text = u"old";
    ASSERT_TRUE(store.SaveWorkspace(u"Messung", &w));
    Scores one;
    one.value = 1;
    ASSERT_TRUE(store.WriteScores(u"Basics", &one));
    store.StartPageVisit();
    store.RecordPageVisit(u"Basics", u"before.htm");

    shown.clear();
    // One answer for each of the five failing calls below: scores, save, rename, delete and page
    // visit.
    answers = {IDNO, IDNO, IDNO, IDNO, IDNO};  // go on after each message
    {
        DiskFull full;
        BigScores two;
        two.value = 2;
        EXPECT_FALSE(store.WriteScores(u"Basics", &two));
        w.text = u"new";
        EXPECT_FALSE(store.SaveWorkspace(u"Messung", &w));
        EXPECT_FALSE(store.RenameWorkspace(u"Messung", u"Umbenannt"));
        EXPECT_FALSE(store.DeleteWorkspace(u"Messung"));
        // Returns nothing, so the message is the one sign of its failure; it is counted as the
        // fifth below.
        store.RecordPageVisit(u"Basics", u"during.htm");
    }
    int reported = 0;
    for (const auto& m : shown)
        if (m.find("There was an fatal error accessing the user database") != std::string::npos) ++reported;
    EXPECT_EQ(reported, 5);

    // the same run reads what the disk holds, and so does the next
    auto check = [&](CUserDataStorage& s, const char* when) {
        s.SetToolset(10);
        Scores back;
        ASSERT_TRUE(s.ReadScores(u"Basics", &back)) << when;
        EXPECT_EQ(back.value, 1) << when;
        Workspace ws;
        EXPECT_TRUE(s.OpenWorkspace(u"Messung", &ws)) << when;
        EXPECT_EQ(ws.text, CString(u"old")) << when;
        EXPECT_FALSE(s.OpenWorkspace(u"Umbenannt", &ws)) << when;
        std::string history = Utf8(s.GetHistoryXml(u""));
        EXPECT_NE(history.find("before.htm"), std::string::npos) << when;
        EXPECT_EQ(history.find("during.htm"), std::string::npos) << when;
    };
    // Checked before closing, since the open store must not go on showing changes that did not
    // reach the file.
    check(store, "same run");
    store.Close();
    typed = {{u"lea", u"pw"}};
    CUserDataStorage again;
    ASSERT_TRUE(login(again));
    check(again, "next run");
}

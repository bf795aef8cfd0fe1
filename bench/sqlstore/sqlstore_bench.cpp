// The SQL store's operations that a learner waits for, on SQLite and on loopback PostgreSQL.
#include "shell/configdocument.h"
#include "shell/oledbaccess.h"
#include "shell/userdatasql.h"

#include "platform/crypt/crypt.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/oledb/testing/pgserver.h"
#include "platform/win32/codepage.h"
#include "resources/praxium.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Holds the reason for a failed database set-up: makeDatabase passes it to its helpers, and each
// benchmark that finds Session::ok false hands it to SkipWithError.
std::string g_error;

// A classroom database with one learner; "sqlite" or "postgresql".
std::u16string makeDatabase(const std::string& kind)
{
    // The counter and the process id together give each call its own database name; the second
    // call in process 4711 yields "b4711_2". The library may call a benchmark function several
    // times, and each call then starts from fresh tables.
    static int n = 0;
    std::string name = "b" + std::to_string(getpid()) + "_" + std::to_string(++n);
    std::string schema = oledb::testing::ReadTextFile(std::string(PRAXIUM_SOURCE_DIR) + "/resources/sql/" +
                                                      (kind == "sqlite" ? "sqlite.sql" : "postgresql.sql"));
    // Appended to the schema text so that both database kinds get the same rows from one script.
    // The learner's group 'Class' is the row added to Groups.
    schema += "INSERT INTO Users VALUES ('ANNA', 'Class', 'Anna', 'Berg', 'Basics');"
              "INSERT INTO Groups VALUES ('Class', '', 0, 0);";
    if (kind == "sqlite") {
        std::string file = (std::filesystem::temp_directory_path() / (name + ".db")).string();
        // A file left by an earlier process with the same id would otherwise still hold its
        // tables. Removing a file that isn't there is no error.
        std::filesystem::remove(file);
        // An empty connection string is the sign of failure for both database kinds; Session tests
        // for it before it tries to log in.
        if (!oledb::testing::CreateSqliteDatabase(file, schema, g_error)) return u"";
        return u"Provider=SQLite;Data Source=\"" + win32::Utf8ToUtf16(file) + u"\"";
    }
    // The steps build on each other: the server must run before the database is created, and the
    // database must exist before the script fills it. The || chain stops at the first one that
    // fails.
    oledb::testing::PgServer* server = oledb::testing::SharedPgServer(g_error);
    if (!server || !server->CreateDatabase(name, g_error) || !server->RunScript(name, schema, g_error)) return u"";
    return server->ConnectionString(name);
}

// A logged-in store on a database of its own. Building one installs the hooks, makes the database
// and logs in, so benchmarks create it before their timing loop and must check ok before they use
// the store.
struct Session
{
    // Declared before store, so it is destroyed after it; LogIn gets this object by address.
    CConfigDocument config;
    CUserDataSql store;
    bool ok = false;
    explicit Session(const std::string& kind)
    {
        RegisterPraxiumResources();
        // Both hooks must be in place before LogIn, as no user is there to answer a message or a
        // password prompt. They capture nothing and stay installed after the Session is gone.
        AfxSetMessageBoxHook([](const MessageBoxRequest& r) {
            std::fprintf(stderr, "message: %s\n", win32::Utf16ToUtf8(r.text.GetString()).c_str());
            return IDOK;
        });
        SetPromptLoginHook([](CString& name, CString& password) {
            name = u"anna";
            password = u"pw";
            return true;
        });
        std::u16string init = makeDatabase(kind);
        config.m_nMode = 1;
        config.m_strConnection = init.c_str();
        // The && keeps LogIn from running with an empty connection string.
        ok = !init.empty() && store.LogIn(&config);
    }
};

// Indexed by the benchmark argument: Arg(0) picks "sqlite" and Arg(1) "postgresql", as the label
// sqlite0_pg1 says.
const char* kinds[] = {"sqlite", "postgresql"};

// Leaving a page of 20 inputs: the page-input stream (20 inputs of a typical size) as the page's
// row, then the visit added to its history row.
void LeavePage(benchmark::State& state)
{
    Session s(kinds[state.range(0)]);
    if (!s.ok) {
        state.SkipWithError(g_error.c_str());
        return;
    }
    // Stands in for the real page reader. The loop passes a null document, so neither function may
    // touch that parameter; write puts 20 blocks of 64 bytes, 1280 bytes in all, into the stream.
    PageInputCodec codec;
    codec.hasInputs = [](IHTMLDocument2*) { return true; };
    codec.write = [](CUserDataBase&, IHTMLDocument2*, IStream* stream) {
        std::string input(64, 'i');
        for (int i = 0; i < 20; ++i) stream->Write(input.data(), ULONG(input.size()), nullptr);
        return true;
    };
    SetSqlPageInputCodec(codec);
    int page = 0;
    for (auto _ : state) {
        CString id;
        // The ids run from page0 to page49 and then start again, so from the 51st pass on the
        // store is given pages it has already saved.
        id.Format(u"page%d", page++ % 50);
        s.store.SavePageInputs(u"C1", id, nullptr);
        // Set anew before each record so that the visit has a length: 30000000 file-time units of
        // 100 ns are 3 seconds.
        s.store.m_visitStart = CurrentFileTime() - 30000000;
        s.store.RecordPageVisit(u"C1", id);
    }
    // The codec is set globally, not per store, so it is cleared here lest later benchmarks run
    // with it.
    SetSqlPageInputCodec({});
}
BENCHMARK(LeavePage)->Arg(0)->Arg(1)->ArgName("sqlite0_pg1")->Unit(benchmark::kMillisecond);

// The login with its database work; the password check alone is measured beside it.
void Login(benchmark::State& state)
{
    Session s(kinds[state.range(0)]);
    if (!s.ok) {
        state.SkipWithError(g_error.c_str());
        return;
    }
    for (auto _ : state) {
        // A new store for each pass, so that no state of an earlier login is reused. Its
        // destruction falls inside the timing too.
        CUserDataSql store;
        if (!store.LogIn(&s.config)) state.SkipWithError("login failed");
    }
}
BENCHMARK(Login)->Arg(0)->Arg(1)->ArgName("sqlite0_pg1")->Unit(benchmark::kMillisecond);

// Opening the data source alone (the connection, for the server).
void Connect(benchmark::State& state)
{
    // Needed here for the database and its connection string; the login it also performs lies
    // outside the timing.
    Session s(kinds[state.range(0)]);
    if (!s.ok) {
        state.SkipWithError(g_error.c_str());
        return;
    }
    for (auto _ : state) {
        // Starts as null so that the check below releases only a source that was really handed
        // out. The release is timed along with the opening.
        IDBInitialize* ds = nullptr;
        if (FAILED(OpenDataSource(s.config.m_strConnection, &ds))) state.SkipWithError("no connection");
        if (ds) ds->Release();
    }
}
BENCHMARK(Connect)->Arg(0)->Arg(1)->ArgName("sqlite0_pg1")->Unit(benchmark::kMillisecond);

void PasswordCheck(benchmark::State& state)
{
    // Hashing happens once, before the loop, so only the verification is timed.
    std::string hash = cryptsvc::HashPassword(u"pw");
    for (auto _ : state) benchmark::DoNotOptimize(cryptsvc::VerifyPassword(hash, u"pw"));
}
BENCHMARK(PasswordCheck)->Unit(benchmark::kMillisecond);

// The history text of a course with 1000 visited pages.
void HistoryXml(benchmark::State& state)
{
    Session s(kinds[state.range(0)]);
    if (!s.ok) {
        state.SkipWithError(g_error.c_str());
        return;
    }
    // Fills the history before the timing starts, with 1000 different ids from page0000 to
    // page0999.
    for (int i = 0; i < 1000; ++i) {
        CString id;
        id.Format(u"page%04d", i);
        s.store.m_visitStart = CurrentFileTime() - 20000000;
        s.store.RecordPageVisit(u"C1", id);
    }
    for (auto _ : state) benchmark::DoNotOptimize(s.store.GetHistoryXml(u"C1").GetLength());
}
BENCHMARK(HistoryXml)->Arg(0)->Arg(1)->ArgName("sqlite0_pg1")->Unit(benchmark::kMillisecond);

// A document whose content is one block of 1048576 bytes. Loading reads as many bytes as the
// buffer holds, so the buffer must keep the size it had when it was saved.
struct MegaDocument : CDocument
{
    std::string bytes = std::string(1 << 20, 'w');
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) ar.Write(bytes.data(), UINT(bytes.size()));
        else ar.Read(bytes.data(), UINT(bytes.size()));
    }
};

// A workspace of 1 MB saved and opened again.
void Workspace1MB(benchmark::State& state)
{
    Session s(kinds[state.range(0)]);
    if (!s.ok) {
        state.SkipWithError(g_error.c_str());
        return;
    }
    s.store.SetToolset(10);
    MegaDocument doc;
    for (auto _ : state) {
        // One pass is a save followed by an open under the same name, and the time shown is the
        // sum of both. If the save fails, the open is not tried.
        if (!s.store.SaveWorkspace(u"Big", &doc) || !s.store.OpenWorkspace(u"Big", &doc))
            state.SkipWithError("workspace failed");
    }
}
BENCHMARK(Workspace1MB)->Arg(0)->Arg(1)->ArgName("sqlite0_pg1")->Unit(benchmark::kMillisecond);

}  // namespace

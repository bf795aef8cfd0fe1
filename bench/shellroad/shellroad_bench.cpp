// The program's main road, timed in the real start-up (CTheApp and CMainFrame over a copy of the
// sample installation, offscreen): the start to the course catalogue's page, the catalogue of 50
// courses, the next page with 20 inputs left and restored, "EvalQA" over 20 items with the score
// write, the change to toolset 10 against the simulated unit, and a workspace saved and opened.
// Each step's wall time is the benchmark's time; the counters give its median, the median of the
// process's CPU time over the step (all threads of this process, the simulated unit's included;
// the browser's own processes are not counted) and the fastest step.
#include "bench/shellroad/roadkit.h"

#include "cards/registration.h"
#include "hardware/devicekey.h"
#include "hardware/verface.h"
#include "platform/crypt/crypt.h"
#include "platform/oledb/testing/pgserver.h"
#include "platform/win32/codepage.h"
#include "platform/mfc/ui/app.h"
#include "platform/mshtml/tests/web_fixture.h"
#include "resources/praxium/ids/workspace.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseview.h"
#include "shell/oledbaccess.h"
#include "shell/praxiumconfig.h"
#include "shell/thedoc.h"
#include "shell/userdatabase.h"
#include "shell/userdatasql.h"
#include "tests/peer/device_server.h"
#include "tests/peer/interface_unit.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using roadkit::StepClock;
using shelltest::ShellRun;
namespace fs = std::filesystem;

namespace {

struct Environment
{
    Environment()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        cards::RegisterAllCards();
    }
};
const Environment g_environment;

// The page now shown has the file name and has been entered (its inputs restored).
bool WaitForPage(ShellRun& run, const char16_t* file, int enteredBefore, DWORD ms = 20000)
{
    return AfxPumpUntil(
        [&] {
            CCourseView* view = run.View();
            return view && view->GetEnteredCount() > enteredBefore && view->IsPageCompleted() &&
                   view->GetLocationURL().Find(file) >= 0;
        },
        ms);
}

// ---- start-up to the catalogue ------------------------------------------------------------------

// "Login" 1 (the desktop session's name, no prompt) and a learner file made by a first start that
// opened "Welcome": every timed start logs in, loads the lists, answers the category dialog, fills
// the catalogue and reopens the learner's last course until its page has been entered.
void BM_StartUpToCatalogue(benchmark::State& state)
{
    ShellRun run;
    run.EditConfig("Login=\"0\"", "Login=\"1\"");
    run.category = 0;
    if (!run.Start() || !run.ShowItem("Welcome")) {
        state.SkipWithError("the first start did not reach the catalogue");
        return;
    }
    run.Stop();
    StepClock clock;
    for (auto _ : state) {
        clock.Begin();
        const bool ok = run.Start() && WaitForPage(run, u"title.htm", 0);
        state.SetIterationTime(clock.End());
        if (!ok || run.loginPrompts != 0) {
            state.SkipWithError("the start did not reach the last course's page without a prompt");
            break;
        }
        run.Stop();
    }
    clock.Report(state);
}
BENCHMARK(BM_StartUpToCatalogue)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// ---- the catalogue of 50 courses ----------------------------------------------------------------

void BM_FillCatalogue50CoursesOf100Items(benchmark::State& state)
{
    ShellRun run;
    std::vector<roadkit::CourseEntry> courses;
    for (int c = 0; c < 50; ++c) {
        const std::string name = "C" + std::to_string(c);
        courses.push_back({name, "Course " + std::to_string(c), "Bench"});
        roadkit::Write(run.Root() / "Courses" / name / "imsmanifest.xml", roadkit::Manifest(name, 10, 9));
    }
    roadkit::Write(run.ConfigPath(), roadkit::Config(courses, 1));
    if (!run.Start() || !run.Tree()) {
        state.SkipWithError("the start did not reach the catalogue");
        return;
    }
    StepClock clock;
    for (auto _ : state) {
        clock.Begin();
        const BOOL ok = run.App().FillCatalogue();
        state.SetIterationTime(clock.End());
        if (!ok) state.SkipWithError("FillCatalogue failed");
        AfxPumpPendingMessages();
    }
    state.counters["items"] = static_cast<double>(run.Tree()->GetCount());
    if (run.Tree()->GetCount() < 50 * 100) state.SkipWithError("the tree is not full");
    clock.Report(state);
}
BENCHMARK(BM_FillCatalogue50CoursesOf100Items)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// ---- the next page with 20 inputs ---------------------------------------------------------------

constexpr int kRoadPages = 8;

CString PageFile(int p) { return CString::Formatted(u"p0_%d.htm", p); }

// Every step leaves a page whose 20 inputs were typed (saved to the learner's file) and enters the
// next one, whose 20 stored inputs are restored; the time runs from the Next command to the next
// page's completed load with its inputs in place. From the last page the first is shown untimed.
void BM_NextPageWith20Inputs(benchmark::State& state)
{
    ShellRun run;
    roadkit::WriteRoadInstallation(run, kRoadPages);
    if (!run.Start() || !run.ShowItem("Page 0_0")) {
        state.SkipWithError("the start did not reach the road course");
        return;
    }
    // first pass: type into every page, so that every page has inputs to restore
    for (int p = 0; p < kRoadPages; ++p) {
        run.Eval(roadkit::TypeInputsScript(p));
        if (p + 1 < kRoadPages && !run.ShowItem("Page 0_" + std::to_string(p + 1))) {
            state.SkipWithError("a page of the road course did not load");
            return;
        }
    }
    if (!run.ShowItem("Page 0_0")) {
        state.SkipWithError("the first page did not load again");
        return;
    }
    if (run.Eval("return document.getElementById('txtField3').value") != "\"value 3 of 0\"") {
        state.SkipWithError("the inputs were not restored");
        return;
    }
    int page = 0, seed = 100;
    StepClock clock;
    for (auto _ : state) {
        if (page + 1 >= kRoadPages) {
            state.PauseTiming();
            run.ShowItem("Page 0_0");
            page = 0;
            state.ResumeTiming();
        }
        // new values each time, so that every leave writes
        run.Eval(roadkit::TypeInputsScript(seed++));
        const int before = run.EnteredCount();
        clock.Begin();
        run.Frame()->SendMessage(WM_COMMAND, ID_CONTENT_NEXT_TOPIC);
        const bool ok = WaitForPage(run, PageFile(page + 1).GetString(), before);
        state.SetIterationTime(clock.End());
        if (!ok) {
            state.SkipWithError("the next page did not load");
            break;
        }
        ++page;
    }
    // the restored values of the page now shown are those its last leave stored
    const std::string restored = run.Eval("return document.getElementById('txtaNote2').value");
    if (restored.find("a note of some length, 2 of ") == std::string::npos) state.SkipWithError("the inputs were not restored");
    clock.Report(state);
}
BENCHMARK(BM_NextPageWith20Inputs)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

// ---- "EvalQA" over 20 items ---------------------------------------------------------------------

// The page's script answers the 20 items and times its own call of "EvalQA" (evaluation, feedback
// and the score write to the learner's file); the benchmark's time is that. round_trip_ms is the
// whole script run as the program sees it.
void BM_EvalQA20ItemsWithScoreWrite(benchmark::State& state)
{
    ShellRun run;
    roadkit::WriteRoadInstallation(run, 1);
    if (!run.Start() || !run.ShowItem("Page 1_0")) {
        state.SkipWithError("the quiz page did not load");
        return;
    }
    StepClock roundTrip;
    std::vector<double> inPage;
    int n = 0;
    for (auto _ : state) {
        // a different answer each time, so that every evaluation changes the stored scores
        const int pick = 1 + (n++ % 3);
        const std::string script = "for (var i = 1; i <= 20; ++i) document.getElementById('Q' + i + '_" + std::to_string(pick) +
                                   "').checked = true; var t0 = performance.now(); var ok = external.EvalQA('G1');"
                                   "var ms = performance.now() - t0; return ok ? ms : -1;";
        roundTrip.Begin();
        const std::string out = run.Eval(script);
        roundTrip.End();
        const double ms = std::atof(out.c_str());
        if (ms < 0 || out == "<timeout>") {
            state.SkipWithError("EvalQA answered false");
            break;
        }
        inPage.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    CUserDataBase* store = run.Frame()->GetUserDataStore();
    if (!store || !store->HasScores(u"Road")) state.SkipWithError("no scores stored");
    roundTrip.Report(state);
    // the call as the page sees it; the round trip's CPU is the program's share of it
    state.counters["median_ms"] = StepClock::Median(inPage);
    state.counters["min_ms"] = inPage.empty() ? 0.0 : *std::min_element(inPage.begin(), inPage.end());
    state.counters["round_trip_ms"] = StepClock::Median(roundTrip.Walls());
}
BENCHMARK(BM_EvalQA20ItemsWithScoreWrite)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// ---- toolset 10 against the simulated unit -------------------------------------------------------

struct SimulatedUnit
{
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    // the device-server entry as the card tests write it, in the run's own registry
    SimulatedUnit()
    {
        server.Start();
        const CString device(CVerface::kModelCode);
        devicekey::WriteDword(device, u"Enabled", 1);
        devicekey::WriteString(device, u"Address", u"127.0.0.1");
        devicekey::WriteDword(device, u"Port", server.Port());
        devicekey::WriteString(device, u"Name", u"Simulated unit");
    }
    ~SimulatedUnit() { server.Stop(); }
};

// The card's request for toolset 10 (WM_COMMNOTIFY 501): the tear-down of the current card object
// and plug-ins, the probe of the unit, the card's set-up with its views and view table, the first
// view. Card 10 has no set-up of its own in the catalogue yet: it runs the generic one and the
// toolset reads 0 afterwards, so every request for 10 runs the whole change again (the request
// for 0 between the steps then changes nothing).
void BM_ToolsetChangeTo10(benchmark::State& state)
{
    ShellRun run;
    SimulatedUnit sim;
    roadkit::WriteRoadInstallation(run, 1);
    if (!run.Start() || !run.ShowItem("Page 0_0")) {
        state.SkipWithError("the start did not reach the road course");
        return;
    }
    CMainFrame* frame = run.Frame();
    StepClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        frame->SendMessage(WM_COMMNOTIFY, kCommNotifyToolset, 0);
        AfxPumpPendingMessages();
        state.ResumeTiming();
        const size_t commands = sim.unit.Commands().size();
        clock.Begin();
        frame->SendMessage(WM_COMMNOTIFY, kCommNotifyToolset, 10);
        state.SetIterationTime(clock.End());
        // the probe talked to the unit and a card object is set up
        if (!frame->GetCardObject() || sim.unit.Commands().size() == commands) {
            state.SkipWithError("toolset 10 was not set up against the unit");
            break;
        }
        AfxPumpPendingMessages();
    }
    state.counters["unit_commands"] = static_cast<double>(sim.unit.Commands().size());
    clock.Report(state);
}
BENCHMARK(BM_ToolsetChangeTo10)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// ---- a workspace saved and opened ---------------------------------------------------------------

// After the request for toolset 10, with its card object set up: the workspace of the frame's document saved to the learner's
// file through the store and opened again, as the workspace commands do after their dialogs.
void BM_WorkspaceSaveAndOpen(benchmark::State& state)
{
    ShellRun run;
    SimulatedUnit sim;
    roadkit::WriteRoadInstallation(run, 1);
    if (!run.Start() || !run.ShowItem("Page 0_0")) {
        state.SkipWithError("the start did not reach the road course");
        return;
    }
    CMainFrame* frame = run.Frame();
    frame->SendMessage(WM_COMMNOTIFY, kCommNotifyToolset, 10);
    AfxPumpPendingMessages();
    CDocument* doc = frame->GetActiveDocument();
    CUserDataBase* store = frame->GetUserDataStore();
    if (!doc || !store || !frame->GetCardObject()) {
        state.SkipWithError("no document or store, or no card object after the request for toolset 10");
        return;
    }
    StepClock clock, save, open;
    for (auto _ : state) {
        clock.Begin();
        save.Begin();
        const bool saved = store->SaveWorkspace(u"Bench", doc);
        save.End();
        open.Begin();
        const bool opened = store->OpenWorkspace(u"Bench", doc);
        doc->UpdateAllViews(nullptr, HINT_WORKSPACE_OPENED, nullptr);
        open.End();
        state.SetIterationTime(clock.End());
        if (!saved || !opened) {
            state.SkipWithError("the workspace was not saved or opened");
            break;
        }
    }
    state.counters["save_median_ms"] = StepClock::Median(save.Walls());
    state.counters["open_median_ms"] = StepClock::Median(open.Walls());
    clock.Report(state);
}
BENCHMARK(BM_WorkspaceSaveAndOpen)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);


// ---- the login on PostgreSQL in the real start-up -------------------------------------------------

std::string g_sqlError;

// A classroom database on the benchmark's own PostgreSQL server (or an SQLite file) with the
// desktop account as a learner; the configuration's connection text.
std::u16string MakeClassroom(const std::string& kind, const fs::path& folder)
{
    static int n = 0;
    const std::string name = "road" + std::to_string(getpid()) + "_" + std::to_string(++n);
    std::string schema = oledb::testing::ReadTextFile(std::string(PRAXIUM_SOURCE_DIR) + "/resources/sql/" +
                                                      (kind == "sqlite" ? "sqlite.sql" : "postgresql.sql"));
    CString account = GetWindowsUserName();
    account.MakeUpper();
    schema += "INSERT INTO Users VALUES ('" + account.ToUtf8() + "', '', 'Desk', 'Top', '');";
    if (kind == "sqlite") {
        const std::string file = (folder / "classroom.db").string();
        if (!oledb::testing::CreateSqliteDatabase(file, schema, g_sqlError)) return u"";
        return u"Provider=SQLite;Data Source=\"" + win32::Utf8ToUtf16(file) + u"\"";
    }
    oledb::testing::PgServer* server = oledb::testing::SharedPgServer(g_sqlError);
    if (!server || !server->CreateDatabase(name, g_sqlError) || !server->RunScript(name, schema, g_sqlError)) return u"";
    return server->ConnectionString(name);
}

std::string XmlAttribute(const std::u16string& value)
{
    std::string out;
    for (char c : win32::Utf16ToUtf8(value)) {
        if (c == '"') out += "&quot;";
        else if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

const char* const kKinds[] = {"sqlite", "postgresql"};

// Mode 1 with "Login" 1: the whole start to the last course's page (as BM_StartUpToCatalogue, the
// login through the SQL store), then the store's login step of that start alone, on the started
// program's own configuration: a new connection, the user's, password's and group's rows and the
// check of the desktop account's empty password. connect_ms, queries_ms and password_check_ms
// are those parts timed one by one; the login without the check is connect_ms + queries_ms.
void BM_SqlLoginInStartUp(benchmark::State& state)
{
    const std::string kind = kKinds[state.range(0)];
    ShellRun run;
    const std::u16string connection = MakeClassroom(kind, run.Root());
    if (connection.empty()) {
        state.SkipWithError(g_sqlError.c_str());
        return;
    }
    run.EditConfig("Login=\"0\"", "Login=\"1\"");
    run.EditConfig("database=\"0\"", "database=\"1\" Connection=\"" + XmlAttribute(connection) + "\"");
    run.category = 0;
    // the first start writes the desktop account's password row
    if (!run.Start() || !run.ShowItem("Welcome")) {
        state.SkipWithError(("the first start did not reach the catalogue: " + (run.messages.empty() ? "" : run.messages[0])).c_str());
        return;
    }
    run.Stop();
    StepClock start;
    for (int i = 0; i < 5; ++i) {
        start.Begin();
        const bool ok = run.Start() && WaitForPage(run, u"title.htm", 0);
        start.End();
        if (!ok || run.loginPrompts != 0) {
            state.SkipWithError("the start did not reach the last course's page without a prompt");
            return;
        }
        if (i + 1 < 5) run.Stop();
    }
    CConfigDocument& config = run.App().Config();
    CString account = GetWindowsUserName();
    account.MakeUpper();
    StepClock login, connect, queries, check;
    for (auto _ : state) {
        login.Begin();
        CUserDataSql store;
        const bool ok = store.LogIn(&config);
        state.SetIterationTime(login.End());
        if (!ok) {
            state.SkipWithError("login failed");
            break;
        }
        state.PauseTiming();
        // the step's parts one by one: the connection, its three queries, the password check
        connect.Begin();
        IDBInitialize* ds = nullptr;
        const bool connected = SUCCEEDED(OpenDataSource(config.m_strConnection, &ds)) && ds;
        connect.End();
        if (!connected) {
            state.SkipWithError("no connection");
            break;
        }
        queries.Begin();
        try {
            CUsersRow user;
            CUserPasswordsRow pw;
            CGroupsRow group;
            {
                CSqlQuery q(ds);
                q.Open(u"SELECT * FROM Users WHERE UserID=?", {CSqlParam(account, kIdWidth)}, UsersLayout());
                q.Fetch(&user);
            }
            {
                CSqlQuery q(ds);
                q.Open(u"SELECT * FROM UserPasswords WHERE UserID=?", {CSqlParam(account, kIdWidth)}, UserPasswordsLayout());
                q.Fetch(&pw);
            }
            CSqlQuery q(ds);
            q.Open(u"SELECT * FROM Groups WHERE GroupID=?", {CSqlParam(CString(u"ALL"), kIdWidth)}, GroupsLayout());
            q.Fetch(&group);
        } catch (const COleDbFailure&) {
            state.SkipWithError("a login query failed");
        }
        queries.End();
        ds->Release();
        const std::string hash = cryptsvc::HashPassword(u"");
        check.Begin();
        benchmark::DoNotOptimize(cryptsvc::VerifyPassword(hash, u""));
        check.End();
        state.ResumeTiming();
    }
    login.Report(state);
    state.counters["start_median_ms"] = StepClock::Median(start.Walls());
    state.counters["connect_ms"] = StepClock::Median(connect.Walls());
    state.counters["queries_ms"] = StepClock::Median(queries.Walls());
    state.counters["password_check_ms"] = StepClock::Median(check.Walls());
}
BENCHMARK(BM_SqlLoginInStartUp)->Arg(0)->Arg(1)->ArgName("sqlite0_pg1")->UseManualTime()->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The main road with the simulated interface unit: a course's pages keep what the learner typed,
// quizzes are stored, a program link opens an instrument on the card of the page's toolset, the
// fault simulation reaches the unit's relays, and an examinee's exam runs to its end.
#include "shell/frame/tests/shellrun.h"

#include "cards/interface/meters/metervi.h"
#include "hardware/devicekey.h"
#include "hardware/verface.h"
#include "instruments/viwindow.h"
#include "platform/mfc/ui/dc.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseview.h"
#include "shell/userdatabase.h"
#include "platform/mshtml/tests/web_fixture.h"
#include "tests/peer/counter_model.h"
#include "tests/peer/device_server.h"
#include "tests/peer/interface_unit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

using shelltest::ShellRun;
namespace fs = std::filesystem;

namespace {

// The folder is made on demand, and create_directories accepts one that already exists, so each
// test can ask for it in whatever order the tests run. The path comes back without a trailing
// slash, so callers add "/name.png".
std::string Shots()
{
    const std::string dir = std::string(PRAXIUM_BUILD_DIR) + "/screenshots";
    fs::create_directories(dir);
    return dir;
}

// Runs the command through the shell and collects what it writes to standard output, block by
// block until the pipe ends. A pipe that can't be opened gives an empty string, and the exit
// status is dropped, so a caller judges success by the text alone.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
        ::pclose(p);
    }
    return out;
}

// Spells the text as its UTF-16 bytes appear in a hex dump, low byte first and two lowercase
// digits a byte: "R1" is 0x0052 0x0031 and becomes "52003100".
std::string Utf16Hex(const std::u16string& text)
{
    std::string hex;
    // One code unit needs four digits and the closing zero, five of the eight characters.
    char b[8];
    for (char16_t c : text) {
        std::snprintf(b, sizeof b, "%02x%02x", c & 0xFF, c >> 8);
        hex += b;
    }
    return hex;
}

// Gives each test a simulated unit behind a running device server and a program that has not been
// started yet, so a test can set logins first. The server holds on to the unit, so the unit is
// declared before it and destroyed after it.
class Road : public ::testing::Test
{
protected:
    void SetUp() override
    {
        run = std::make_unique<ShellRun>();
        server.Start();
        // The entry needs the running server's port and must be there before a test starts the
        // program, whose probe then reaches the simulated unit instead of hardware.
        devicekey::WriteServer(CVerface::kModelCode, u"127.0.0.1", server.Port(), u"Simulated unit");
    }
    void TearDown() override
    {
        // The program goes first, while the unit still answers; the other way round, its shutdown
        // would run into a lost connection.
        run.reset();
        server.Stop();
    }
    // ASSERT_TRUE leaves a function with a bare return, so this helper has to be void.
    void StartAnna()
    {
        run->logins = {{u"anna", u"secret"}};
        run->category = 0;
        ASSERT_TRUE(run->Start());
    }
    // Pumps messages while it waits, because the pages, the instruments and the frame make
    // progress through this thread's messages; a plain sleep would hold up the very thing awaited.
    // The result tells whether the condition came true within the time.
    bool WaitFor(const std::function<bool()>& done, DWORD ms = 10000) { return AfxPumpUntil(done, ms); }

    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    std::unique_ptr<ShellRun> run;
};

}  // namespace

TEST_F(Road, InputsAreKeptInTheLearnersFileAcrossPages)
{
    StartAnna();
    ASSERT_TRUE(run->ShowItem("Your notes"));
    // One field of each kind is changed: a text box, a text area, an option button and a selection
    // list, since each holds its value in a different property.
    run->Eval("document.getElementById('txtVoltage').value = '4.7';"
              "document.getElementById('txtaConnection').value = 'R1 in series';"
              "document.getElementById('optRange20').checked = true;"
              "document.getElementById('selectBoard').selectedIndex = 1; return 1");
    // Leaving the page is what stores the fields and entering it again is what fills them, so the
    // detour over another page exercises both halves.
    ASSERT_TRUE(run->ShowItem("Welcome"));
    ASSERT_TRUE(run->ShowItem("Your notes"));
    EXPECT_EQ(run->Eval("return document.getElementById('txtVoltage').value"), "\"4.7\"");
    EXPECT_EQ(run->Eval("return document.getElementById('txtaConnection').value"), "\"R1 in series\"");
    EXPECT_EQ(run->Eval("return document.getElementById('optRange20').checked"), "true");
    EXPECT_EQ(run->Eval("return document.getElementById('selectBoard').selectedIndex"), "1");
    AfxSaveWindowImage(run->Frame()->m_hWnd, CString::FromUtf8(Shots() + "/road-inputs-restored.png"));

    // the independent reader finds the typed text in the learner's compound file
    fs::path file = run->Root() / "Users" / "anna" / "anna.dat";
    // The program is closed before the file is read, so that the outside reader sees what has been
    // written to disk and not a file still in use.
    run->Stop();
    ASSERT_TRUE(fs::exists(file));
    const std::string listing =
        RunCommand("/usr/bin/python3 " + std::string(PRAXIUM_TEST_SOURCE_DIR) + "/platform/storage/tests/olefile_check.py '" + file.string() + "'");
    // The listing shows streams in hex, so the typed text is looked for as hex too. A failure
    // prints only the first 3000 characters of the listing.
    EXPECT_NE(listing.find(Utf16Hex(u"R1 in series")), std::string::npos) << listing.substr(0, 3000);
}

TEST_F(Road, QuizScoresAreStoredAndBroughtBack)
{
    StartAnna();
    ASSERT_TRUE(run->ShowItem("Quiz"));
    // the page's own evaluation button calls EvalQA
    EXPECT_EQ(run->Eval("document.getElementById('Q1b').checked = true; return window.external.EvalQA('Q1')"), "true");
    ASSERT_TRUE(run->ShowItem("Welcome"));
    // entering the page again brings the stored answer back
    ASSERT_TRUE(run->ShowItem("Quiz"));
    EXPECT_EQ(run->Eval("return document.getElementById('Q1b').checked"), "true");
    // The button is cleared by script first, so the check that follows can pass only if
    // ScoLoadScore sets it again from the stored answer.
    EXPECT_EQ(run->Eval("document.getElementById('Q1b').checked = false; return window.external.ScoLoadScore()"), "true");
    EXPECT_EQ(run->Eval("return document.getElementById('Q1b').checked"), "true");
}

TEST_F(Road, ThePagesToolsetConnectsTheUnitAndItsLinkOpensTheVoltmeter)
{
    StartAnna();
    ASSERT_TRUE(run->ShowItem("The voltmeter"));
    CMainFrame* frame = run->Frame();
    // Showing the page does not mean its toolset is in place yet, and the card object exists only
    // once it is, so the wait comes before the card is touched.
    ASSERT_TRUE(WaitFor([&] { return frame->GetCurrentToolset() == 10; })) << frame->GetCurrentToolset();
    ASSERT_TRUE(frame->GetCardObject());
    EXPECT_TRUE(frame->GetCardObject()->GetStream()->IsOpen()) << "the simulated unit answered the probe";

    run->Eval("document.querySelector('a[href=\"vx-vi:61\"]').click(); return 1");
    CVIEventSink* sink = nullptr;
    // The lambda also keeps the pointer it finds, so sink is set as soon as the wait succeeds. The
    // link's number 61 shows up here as instrument 10061.
    ASSERT_TRUE(WaitFor([&] { return (sink = frame->GetCardObject()->GetInstruments().FindById(10061)) != nullptr; }));
    auto* window = dynamic_cast<CVIWindow*>(sink);
    ASSERT_TRUE(window);
    const int before = window->GetUpdateMessages();
    // Asks for at least three further updates, so that a single message still queued at the click
    // can't pass for a running measurement.
    EXPECT_TRUE(WaitFor([&] { return window->GetUpdateMessages() > before + 2; }, 8000)) << "the meter keeps reading; loop " << frame->GetCardObject()->IsLoopRunning() << " polls "
        << frame->GetCardObject()->GetPollCount() << " state " << window->GetState() << " messages " << run->messages.size()
        << (run->messages.empty() ? "" : run->messages.back());
    AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8(Shots() + "/road-instrument-page.png"));
    AfxSaveWindowImage(window->m_hWnd, CString::FromUtf8(Shots() + "/road-instrument.png"));
}

TEST_F(Road, AfterTheUnitIsLostTheVoltmeterIsBlankAndTheStatusBarSaysSo)
{
    StartAnna();
    ASSERT_TRUE(run->ShowItem("The voltmeter"));
    CMainFrame* frame = run->Frame();
    ASSERT_TRUE(WaitFor([&] { return frame->GetCurrentToolset() == 10; }));
    // Pending messages are handled first, so the text read is the pane's present one and not one
    // about to be replaced.
    auto status = [&] {
        AfxPumpPendingMessages();
        return frame->StatusBar().GetPaneText(0).ToUtf8();
    };
    EXPECT_EQ(status(), "Ready");
    // Looks the instrument up afresh at each call and gives null once it has closed. This test
    // makes the window go away, so a pointer kept from before would dangle.
    auto meter = [&]() -> CMeterVI* {
        return dynamic_cast<CMeterVI*>(frame->GetCardObject()->GetInstruments().FindById(10061));
    };
    // A closed meter gives "<closed>" rather than an empty string, so that a blank display and a
    // missing window can't be confused.
    auto digits = [&] {
        CMeterVI* w = meter();
        if (!w || !w->GetDisplay()) return std::string("<closed>");
        w->GetDisplay()->PrepareTexts();
        return CString(w->GetDisplay()->GetValueText()).ToUtf8();
    };
    run->Eval("document.querySelector('a[href=\"vx-vi:61\"]').click(); return 1");
    ASSERT_TRUE(WaitFor([&] { return meter() && !digits().empty(); }, 30000)) << digits();

    // the unit goes away: the message, the instrument closes, and the status bar says why
    server.Stop();
    ASSERT_TRUE(WaitFor([&] { return !meter() && !run->messages.empty(); }, 30000));
    // The status text gets a wait of its own because it may change later than the message and the
    // closing of the instrument.
    EXPECT_TRUE(WaitFor([&] { return status() == "No interface connected"; }, 30000)) << status();
    // the voltmeter opened again measures nothing, and says nothing
    run->Eval("document.querySelector('a[href=\"vx-vi:61\"]').click(); return 1");
    ASSERT_TRUE(WaitFor([&] { return meter() != nullptr; }, 30000));
    const int before = meter()->GetUpdateMessages();
    // The result is deliberately not checked: this only gives a reading up to two seconds to turn
    // up before the display is expected to be blank.
    WaitFor([&] { return meter()->GetUpdateMessages() > before + 2; }, 2000);
    EXPECT_EQ(digits(), "");
    EXPECT_EQ(status(), "No interface connected");
    AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8(Shots() + "/road-unit-lost.png"));
}

TEST_F(Road, TheFaultSimulationLocksTheRelaysUntilTheNextPage)
{
    StartAnna();
    ASSERT_TRUE(run->ShowItem("Finding a fault"));
    // The state is empty until the unit has received one, so has_value is asked before the value
    // is compared.
    ASSERT_TRUE(WaitFor([&] { return unit.Relays().State().has_value() && *unit.Relays().State() == 5; }))
        << "the unit saw relay state 5";
    // Counted before the page is left, so that any later write stands out. The release is
    // recognised by a further write, not by a particular state.
    const int writes = unit.Relays().Writes();
    ASSERT_TRUE(run->ShowItem("Your notes"));
    EXPECT_TRUE(WaitFor([&] { return unit.Relays().Writes() > writes; })) << "the next page released the relays";
}

TEST_F(Road, AnExamineeRunsHisExamToItsEndAndIsNotLetInAgain)
{
    run->logins = {{u"examinee", u"pw"}};
    ASSERT_TRUE(run->Start());
    EXPECT_TRUE(run->App().IsExamMode());
    EXPECT_FALSE(run->App().IsCategorySelectable());
    CMainFrame* frame = run->Frame();
    CNavBar* bar = frame->GetNavBar();
    ASSERT_TRUE(bar) << "the exam's project record made the exam bar";
    EXPECT_EQ(bar->GetQuestionCount(), 3);
    EXPECT_EQ(bar->GetTimeLimit(), 600);
    // the exam's course shows its first page with the exam's buttons on the toolbar
    ASSERT_TRUE(AfxPumpUntil([&] { return run->View()->GetLocationURL().Find(u"start.htm") >= 0 && run->View()->IsPageCompleted(); }, 20000));
    AfxPumpUntil([&] { return run->EnteredCount() > 0; }, 20000);

    // The count of entered pages is taken before the click, since the next page could be entered
    // while SendMessage is still running; taken afterwards, the wait would be for one page too
    // many.
    auto next = [&] {
        const int before = run->EnteredCount();
        bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NAV_NEXT, BN_CLICKED), 0);
        return run->WaitForNextPage(before);
    };
    ASSERT_TRUE(next());
    EXPECT_TRUE(frame->IsExamRunning());
    EXPECT_EQ(bar->GetCurrentQuestion(), 1);
    EXPECT_NE(run->View()->GetLocationURL().Find(u"/q"), -1) << run->View()->GetLocationURL().ToUtf8();
    webtest::PumpFor(300);
    AfxSaveWindowImage(frame->m_hWnd, CString::FromUtf8(Shots() + "/road-exam-bar.png"));
    // closing is refused while the exam runs
    run->messages.clear();
    frame->SendMessage(WM_CLOSE);
    // The window handle still exists, so the close request was turned down and not merely delayed
    // by a message.
    ASSERT_TRUE(frame->GetSafeHwnd());
    EXPECT_TRUE(!run->messages.empty() && run->messages[0].find("you must finish the exam") != std::string::npos);
    // each question's answer is saved on its page
    for (int page = 0; page < 3; ++page) {
        // Picks the first choice whether or not it is right; only a stored score matters here. A
        // page without choices is saved as it is.
        EXPECT_EQ(run->Eval("var r = document.querySelector('input[type=radio]'); if (r) r.checked = true;"
                            "return window.external.ScoSaveScore()"),
                  "true");
        // Three questions need only two moves, so the last one stays shown for the finish button.
        if (page < 2) ASSERT_TRUE(next());
    }

    run->messages.clear();
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NAV_FINISH, BN_CLICKED), 0);
    EXPECT_TRUE(!run->messages.empty() && run->messages[0].find("Should the exam really be finished?") != std::string::npos);
    EXPECT_FALSE(frame->IsExamRunning());
    EXPECT_FALSE(bar->IsRunning());
    run->Stop();

    // every test of the examinee has its scores now: the next start ends with the message
    run->logins = {{u"examinee", u"pw"}};
    run->messages.clear();
    // Start fails for the same login that worked above, because the stored scores leave this
    // examinee no test to take.
    EXPECT_FALSE(run->Start());
    ASSERT_FALSE(run->messages.empty());
}

TEST_F(Road, AWorkspaceKeepsTheCardsInstrumentsAndBelongsToItsToolset)
{
    StartAnna();
    CMainFrame* frame = run->Frame();
    // 501 is kCommNotifyToolset and the last argument the toolset's id, so this selects toolset 10
    // directly, without a page that asks for it.
    frame->SendMessage(WM_COMMNOTIFY, 501, 10);
    ASSERT_TRUE(frame->GetCardObject());
    ASSERT_TRUE(frame->ShowCardInstrument(10061));
    CDocument* doc = frame->GetActiveDocument();
    CUserDataBase* store = frame->GetUserDataStore();
    ASSERT_TRUE(store->SaveWorkspace(u"Meters", doc));

    // the learner's workspaces are kept per toolset: another toolset does not see it
    frame->SendMessage(WM_COMMNOTIFY, 501, 0);
    EXPECT_FALSE(store->OpenWorkspace(u"Meters", doc));
    // Toolset 0 is not a card toolset by IsCardToolset, which takes 1 and 10 to 999, so the card
    // object is gone after the change.
    EXPECT_FALSE(frame->GetCardObject());

    frame->SendMessage(WM_COMMNOTIFY, 501, 10);
    // The new card starts with no instruments, which shows that the voltmeter found below comes
    // from the workspace and is not left over from the first card.
    ASSERT_EQ(frame->GetCardInstrumentCount(), 0);
    run->messages.clear();
    EXPECT_TRUE(store->OpenWorkspace(u"Meters", doc));
    EXPECT_TRUE(run->messages.empty()) << run->messages[0];
    EXPECT_TRUE(AfxPumpUntil([&] { return frame->GetCardObject()->GetInstruments().FindById(10061) != nullptr; }, 5000))
        << "the card's set-up section opened the voltmeter again";
    // 59648 is 0xE900, the view that is current once the workspace is open.
    EXPECT_EQ(frame->GetCurrentViewId(), 59648u);
}

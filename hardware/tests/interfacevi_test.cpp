#include "hardware/interfacevi.h"
#include "hardware/tests/fakes.h"
#include "hardware/tests/scripted_stream.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "platform/win32/languages.h"

namespace {

class TestHost : public CInterfaceVI
{
public:
    explicit TestHost(DWORD stopTimeout = 300) { SetStopTimeout(stopTimeout); }
    ~TestHost() override { StopWorker(); }
    bool Identify() override { return true; }
    void OnPollStart() override { ++starts; }
    bool OnPoll() override
    {
        ++polls;
        return pollHook ? pollHook() : pollResult.load();
    }
    void OnPollEnd() override { ++ends; }
    void ApplyChanges() override
    {
        ++applies;
        const ULONGLONG now = passStart ? passStart() : win32::GetTickCount64();
        std::lock_guard<std::mutex> g(tickMutex);
        passTicks.push_back(now);
    }
    std::vector<ULONGLONG> PassTicks()
    {
        std::lock_guard<std::mutex> g(tickMutex);
        return passTicks;
    }

    std::mutex tickMutex;
    std::vector<ULONGLONG> passTicks;
    std::atomic<int> starts{0}, polls{0}, ends{0}, applies{0};
    std::atomic<bool> pollResult{true};
    std::function<bool()> pollHook;  // set before the worker starts
    std::function<ULONGLONG()> passStart;  // what ApplyChanges records; the clock when unset
};

// A latch the test opens to let a blocked worker go on.
struct Gate
{
    void Open()
    {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    void WaitOpen(int ms = 10000)
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait_for(l, std::chrono::milliseconds(ms), [this] { return open; });
    }
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
};

}  // namespace

TEST(InstrumentHost, ReferenceCountStartsAndStopsTheWorker)
{
    TestHost host;
    host.BeginPolling();
    host.BeginPolling();
    ASSERT_TRUE(WaitFor([&] { return host.polls.load() > 0; }));
    EXPECT_TRUE(host.IsLoopRunning());
    host.EndPolling();
    const int before = host.polls.load();
    EXPECT_TRUE(WaitFor([&] { return host.polls.load() > before + 2; }));  // still running
    host.SetMeasuring(true);
    host.EndPolling();
    EXPECT_FALSE(host.IsLoopRunning());  // the stopper waited for the loop to leave
    EXPECT_EQ(host.GetPollCount(), 0);
    EXPECT_FALSE(host.IsMeasuring());
    EXPECT_EQ(host.starts.load(), 1);
    EXPECT_EQ(host.ends.load(), 1);

    // a later start really starts a worker again
    host.BeginPolling();
    EXPECT_TRUE(WaitFor([&] { return host.starts.load() == 2 && host.IsLoopRunning(); }));
    EXPECT_EQ(host.StopPolling(), 1);
    EXPECT_FALSE(host.IsLoopRunning());
    EXPECT_EQ(host.StopPolling(), 0);
}

TEST(InstrumentHost, ClosingTheLastInstrumentEndsTheLoopByItself)
{
    TestHost host;
    FakeSink sink;
    sink.Activate();
    host.RegisterInstrument(&sink);
    EXPECT_EQ(host.GetPollCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return sink.steps.load() > 0; }));
    EXPECT_EQ(sink.Messages().front(), GetViUpdateMessage());

    sink.Detach();  // the window closes
    ASSERT_TRUE(WaitFor([&] { return sink.GetState() == CVIEventSink::Closed; }));
    EXPECT_TRUE(WaitFor([&] { return !host.IsLoopRunning(); }));
    EXPECT_EQ(sink.closeEvents.load(), 1);
    EXPECT_EQ(host.GetPollCount(), 0);
    EXPECT_EQ(host.GetInstruments().GetArray().GetCount(), 0);
    EXPECT_EQ(host.ends.load(), 1);
}

TEST(InstrumentHost, PassesThatSteppedInstrumentsLastAtLeast50ms)
{
    // A pass starts with the worker's last reading of the clock before ApplyChanges; reading
    // the clock again in ApplyChanges could be a tick later on a busy machine.
    std::atomic<ULONGLONG> lastRead{0};
    win32::SetTickSource([&] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        lastRead = static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
        return lastRead.load();
    });
    struct RealClockAgain
    {
        ~RealClockAgain() { win32::SetTickSource(nullptr); }
    } restore;
    TestHost host;
    host.passStart = [&] { return lastRead.load(); };
    FakeSink sink;
    sink.Activate();
    host.RegisterInstrument(&sink);
    ASSERT_TRUE(WaitFor([&] { return sink.steps.load() >= 5; }));
    host.StopPolling();
    std::vector<ULONGLONG> t = host.PassTicks();  // the start of every pass
    ASSERT_GE(t.size(), 5u);
    for (size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i] - t[i - 1], 50u) << "pass " << i;
    EXPECT_GE(sink.steps.load(), static_cast<int>(t.size()) - 1);  // every pass stepped the instrument
}

TEST(InstrumentHost, PassWithoutNewDataStepsNoInstrument)
{
    TestHost host;
    host.pollResult = false;
    FakeSink sink;
    sink.Activate();
    host.RegisterInstrument(&sink);
    ASSERT_TRUE(WaitFor([&] { return host.polls.load() > 20; }));  // no 50 ms wait between them
    host.StopPolling();
    EXPECT_EQ(sink.steps.load(), 0);
}

TEST(InstrumentHost, InstrumentWithoutNewValuesGetsNoUpdateMessage)
{
    TestHost host;
    FakeSink quiet(u"quiet"), busy(u"busy");
    quiet.changed = false;
    quiet.SetState(CVIEventSink::Active);
    quiet.SetWindow(&quiet);
    busy.Activate();
    host.RegisterInstrument(&quiet);
    host.RegisterInstrument(&busy);
    host.StopPolling();
    host.PollInstruments(10);
    EXPECT_GE(quiet.steps.load(), 1);
    EXPECT_TRUE(quiet.Messages().empty());
    EXPECT_FALSE(busy.Messages().empty());
}

// Instruments leave the list in the middle of a pass: none is skipped, the pass does not run
// past the end, and each gives back its poll reference.
TEST(InstrumentHost, RemovalDuringAPassSkipsNothing)
{
    TestHost host;
    FakeSink a(u"a"), b(u"b"), c(u"c"), d(u"d"), e(u"e");
    for (FakeSink* s : {&a, &b, &c, &d, &e}) s->Activate();
    for (FakeSink* s : {&a, &b, &c, &d, &e}) host.GetInstruments().Add(s);  // no worker: the test steps
    a.Detach();
    b.Detach();
    // c's step closes the last instrument, which must then leave in this same pass
    c.onEvent = [&](int) { e.Detach(); };
    host.PollInstruments(10);
    EXPECT_EQ(a.closeEvents.load(), 1);
    EXPECT_EQ(b.closeEvents.load(), 1);
    EXPECT_EQ(c.steps.load(), 1);
    EXPECT_EQ(d.steps.load(), 1);
    EXPECT_EQ(e.steps.load(), 0);
    EXPECT_EQ(e.closeEvents.load(), 1);
    EXPECT_EQ(host.GetInstruments().GetArray().Snapshot(), (std::vector<CVIEventSink*>{&c, &d}));
    for (FakeSink* s : {&a, &b, &e}) EXPECT_EQ(s->GetState(), CVIEventSink::Closed);
    EXPECT_EQ(host.GetPollCount(), -3);  // their references (never taken here) were given back
}

TEST(InstrumentHost, StreamExceptionEndsTheLoopAndIsShownOnTheUiThread)
{
    ReportRecorder reports;
    FakeShell shell;
    TestHost host;
    host.SetShell(&shell);
    auto stream = std::make_shared<ScriptedStream>();
    std::weak_ptr<CStreamIO> watch = stream;
    host.AttachStream(stream);
    stream.reset();
    host.pollHook = [&] {
        if (host.polls.load() == 3) ThrowStreamError(20009);
        return true;
    };
    FakeSink one(u"one"), two(u"two");
    one.Activate();
    two.Activate();
    host.RegisterInstrument(&one);
    host.RegisterInstrument(&two);

    ASSERT_TRUE(WaitFor([&] { return host.ends.load() == 1 && !host.IsLoopRunning(); }));
    EXPECT_EQ(host.GetPollCount(), 0);
    EXPECT_FALSE(host.IsConnected());
    EXPECT_TRUE(watch.expired());  // the stream is gone
    for (FakeSink* s : {&one, &two}) {
        EXPECT_EQ(s->GetState(), CVIEventSink::Closed);
        std::vector<UINT> m = s->Messages();
        EXPECT_EQ(m.back(), CVIEventSink::kCloseMessage);
    }
    EXPECT_EQ(host.GetInstruments().GetArray().GetCount(), 0);

    EXPECT_EQ(reports.Count(), 0u);  // nothing was shown from the worker
    EXPECT_EQ(shell.Pump(), 1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.threads[0], std::this_thread::get_id());
    EXPECT_FALSE(reports.texts[0].IsEmpty());

    // the host goes on without a stream and can start a new worker
    host.BeginPolling();
    EXPECT_TRUE(WaitFor([&] { return host.starts.load() == 2; }));
}

TEST(InstrumentHost, OtherErrorsInTheWorkerAreShownOnTheUiThreadToo)
{
    ReportRecorder reports;
    FakeShell shell;
    TestHost host;
    host.SetShell(&shell);
    host.pollHook = []() -> bool { throw CInvalidArgException(CString(u"bad step")); };
    host.BeginPolling();
    ASSERT_TRUE(WaitFor([&] { return host.ends.load() == 1 && !host.IsLoopRunning(); }));
    EXPECT_EQ(host.GetPollCount(), 0);
    EXPECT_EQ(reports.Count(), 0u);
    shell.Pump();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.texts[0], CString(u"bad step"));
}

// A worker stuck in a step is abandoned after the time-out, but told to stop: when it comes
// back it polls no more, and a new start gets a worker of its own once the old one has gone.
TEST(InstrumentHost, StuckWorkerIsAbandonedAndANewStartRunsAFreshLoop)
{
    Gate gate;
    std::atomic<int> stuck{0};
    std::mutex idsMutex;
    std::vector<std::thread::id> pollThreads;
    TestHost host(200);
    host.pollHook = [&] {
        {
            std::lock_guard<std::mutex> g(idsMutex);
            pollThreads.push_back(std::this_thread::get_id());
        }
        if (stuck.fetch_add(1) == 0) gate.WaitOpen();
        return true;
    };
    host.BeginPolling();
    ASSERT_TRUE(WaitFor([&] { return stuck.load() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    host.EndPolling();  // gives up after 200 ms
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_EQ(host.GetPollCount(), 0);
    EXPECT_TRUE(host.IsLoopRunning());  // still inside its step

    host.BeginPolling();
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return stuck.load() >= 3; }));
    host.StopPolling();
    std::lock_guard<std::mutex> g(idsMutex);
    ASSERT_GE(pollThreads.size(), 3u);
    // the first call was the old worker; every later one is the new worker's
    for (size_t i = 1; i < pollThreads.size(); ++i) {
        EXPECT_NE(pollThreads[i], pollThreads[0]);
        EXPECT_EQ(pollThreads[i], pollThreads[1]);
    }
    EXPECT_EQ(host.starts.load(), 2);
}

// With the clock standing still a pass never reaches its 50 ms: only a stop that interrupts the
// wait lets the loop leave before the stopper gives up.
TEST(InstrumentHost, StopInterruptsTheRestOfThePass)
{
    win32::SetTickSource([] { return ULONGLONG(1000); });
    TestHost host(2000);
    FakeSink sink;
    sink.Activate();
    host.RegisterInstrument(&sink);
    ASSERT_TRUE(WaitFor([&] { return sink.steps.load() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    host.StopPolling();
    const auto took = std::chrono::steady_clock::now() - t0;
    win32::SetTickSource(nullptr);
    EXPECT_FALSE(host.IsLoopRunning());
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_EQ(sink.steps.load(), 1);
}

namespace {

// A card whose hooks use a device of its own; records any hook call once destruction began.
class CardWithDevice : public TestHost
{
public:
    struct Device
    {
        std::atomic<bool> alive{true};
    };
    CardWithDevice() : device(std::make_unique<Device>())
    {
        pollHook = [this] {
            if (!device || !device->alive) ++callsAfterDestruction;
            return true;
        };
    }
    ~CardWithDevice() override
    {
        device->alive = false;
        win32::Sleep(60);  // a pass would certainly run meanwhile if the worker were alive
        device.reset();
    }
    std::unique_ptr<Device> device;
    static std::atomic<int> callsAfterDestruction;
};
std::atomic<int> CardWithDevice::callsAfterDestruction{0};

}  // namespace

TEST(InstrumentHost, WorkerStopsBeforeTheCardsDevicesAreDestroyed)
{
    CardWithDevice::callsAfterDestruction = 0;
    {
        CardPtr card(new CardWithDevice);
        card->BeginPolling();
        auto* raw = static_cast<CardWithDevice*>(card.get());
        ASSERT_TRUE(WaitFor([&] { return raw->polls.load() > 2; }));
    }
    EXPECT_EQ(CardWithDevice::callsAfterDestruction.load(), 0);
}

TEST(InstrumentHost, CloseAllInstrumentsWhileTheWorkerRuns)
{
    TestHost host;
    FakeSink a(u"a"), b(u"b"), c(u"c");
    for (FakeSink* s : {&a, &b, &c}) {
        s->Activate();
        host.RegisterInstrument(s);
    }
    ASSERT_TRUE(WaitFor([&] { return c.steps.load() > 0; }));
    host.CloseAllInstruments();
    EXPECT_EQ(host.GetInstruments().GetArray().GetCount(), 0);
    for (FakeSink* s : {&a, &b, &c}) {
        EXPECT_EQ(s->GetState(), CVIEventSink::Closed);
        EXPECT_EQ(s->closeEvents.load(), 1);  // the worker gave each its last call
    }
    EXPECT_FALSE(host.IsLoopRunning());
    EXPECT_EQ(host.GetPollCount(), 0);
}

TEST(InstrumentHost, CloseAllInstrumentsWithoutWorkerClosesEveryWindow)
{
    TestHost host;
    FakeSink a(u"a"), b(u"b");
    for (FakeSink* s : {&a, &b}) {
        s->SetWindow(s);  // loaded but never activated: no worker runs
        host.RegisterInstrument(s);
    }
    EXPECT_FALSE(host.IsLoopRunning());
    host.CloseAllInstruments();
    EXPECT_EQ(host.GetInstruments().GetArray().GetCount(), 0);
    for (FakeSink* s : {&a, &b}) {
        EXPECT_EQ(s->Messages(), std::vector<UINT>{CVIEventSink::kCloseMessage});
        EXPECT_EQ(s->GetState(), CVIEventSink::Closed);
    }
}

TEST(InstrumentHost, DisconnectFromTheUiThreadStopsTheWorkerFirst)
{
    TestHost host;
    host.AttachStream(std::make_shared<ScriptedStream>());
    EXPECT_TRUE(host.IsConnected());
    FakeSink a;
    a.Activate();
    host.RegisterInstrument(&a);
    host.SetMeasuring(true);
    ASSERT_TRUE(WaitFor([&] { return a.steps.load() > 0; }));
    host.Disconnect();
    EXPECT_FALSE(host.IsLoopRunning());
    EXPECT_FALSE(host.IsConnected());
    EXPECT_FALSE(host.IsMeasuring());
    EXPECT_EQ(a.GetState(), CVIEventSink::Closed);
    EXPECT_FALSE(host.GetStream()->IsOpen());  // the null stream stands in
}

TEST(InstrumentHost, ShutdownClosesTheStream)
{
    TestHost host;
    auto s = std::make_shared<ScriptedStream>();
    s->m_open = false;
    s->Open();
    host.AttachStream(s);
    EXPECT_TRUE(host.Shutdown());
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->m_linkCloses, 1);
}

TEST(InstrumentHost, NotificationsGoToTheShell)
{
    FakeShell shell;
    TestHost host;
    host.NotifyComm(5);  // no shell yet: dropped
    host.SetShell(&shell);
    host.NotifyComm(200, 17);
    ASSERT_EQ(shell.notifications.size(), 1u);
    EXPECT_EQ(shell.notifications[0].first, 200u);
    EXPECT_EQ(shell.notifications[0].second, 17);
}

TEST(InstrumentHost, WorkerRunsInTheLanguageOfTheUserInterface)
{
    const LANGID before = win32::GetThreadUILanguage();
    ASSERT_EQ(win32::SetThreadUILanguage(0x0407), 0x0407);
    std::atomic<LANGID> seen{0};
    TestHost host;
    host.pollHook = [&] {
        seen = win32::GetThreadUILanguage();
        return true;
    };
    host.BeginPolling();
    ASSERT_TRUE(WaitFor([&] { return seen.load() != 0; }));
    host.StopPolling();
    win32::SetThreadUILanguage(before);
    EXPECT_EQ(seen.load(), 0x0407);
}

// Whatever a step throws, and even when handling the error fails too, the worker's thread ends
// its loop and reports; nothing escapes it to end the program.
TEST(InstrumentHost, NoExceptionEscapesTheWorker)
{
    ReportRecorder reports;
    FakeShell shell;
    TestHost host;
    host.SetShell(&shell);
    host.pollHook = []() -> bool { throw 42; };
    host.BeginPolling();
    ASSERT_TRUE(WaitFor([&] { return host.ends.load() == 1 && !host.IsLoopRunning(); }));
    EXPECT_EQ(host.GetPollCount(), 0);
    shell.Pump();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.texts[0], CString(u"An unknown error has occurred."));

    // a stream failure whose disconnect throws in its turn: the window refuses its close message
    struct RefusingSink : FakeSink
    {
        LRESULT DeliverMessage(UINT message, WPARAM w, LPARAM l, bool s) override
        {
            if (message == kCloseMessage) throw CInvalidArgException(CString(u"no"));
            return FakeSink::DeliverMessage(message, w, l, s);
        }
    } sink;
    sink.Activate();
    host.pollHook = [] {
        ThrowStreamError(20009);
        return true;
    };
    host.RegisterInstrument(&sink);
    ASSERT_TRUE(WaitFor([&] { return host.ends.load() == 2 && !host.IsLoopRunning(); }));
    host.StopPolling();
    // the loop can run again
    host.pollHook = nullptr;
    host.BeginPolling();
    EXPECT_TRUE(WaitFor([&] { return host.starts.load() == 3 && host.IsLoopRunning(); }));
}

// A disconnect that gives up waiting for a worker stuck in an instrument's step closes the
// windows but does not mark them closed: a closed mark lets a window be destroyed while the
// worker still uses it.
TEST(InstrumentHost, DisconnectLeavesInstrumentsOfAStuckWorkerUnmarked)
{
    Gate gate;
    FakeSink sink;
    std::atomic<bool> inStep{false};
    sink.onEvent = [&](int code) {
        if (code == CVIEventSink::kCloseEvent || inStep.exchange(true)) return;
        gate.WaitOpen();
    };
    TestHost host(200);
    host.AttachStream(std::make_shared<ScriptedStream>());
    sink.Activate();
    host.RegisterInstrument(&sink);
    ASSERT_TRUE(WaitFor([&] { return inStep.load(); }));
    host.Disconnect();
    EXPECT_TRUE(host.IsLoopRunning());  // still inside the step
    EXPECT_EQ(host.GetInstruments().GetArray().GetCount(), 0);
    EXPECT_EQ(sink.Messages().back(), CVIEventSink::kCloseMessage);
    EXPECT_NE(sink.GetState(), CVIEventSink::Closed);
    EXPECT_FALSE(host.IsConnected());
    gate.Open();
    EXPECT_TRUE(WaitFor([&] { return !host.IsLoopRunning(); }));
    EXPECT_EQ(sink.steps.load(), 1);
}

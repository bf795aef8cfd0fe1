#include "hardware/interfacevi.h"

#include "platform/win32/languages.h"

#include "platform/mfc/ui/user.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

struct CInterfaceVI::WorkerRun
{
    // the language and locale of the thread that started the worker (the user interface's)
    LANGID uiLanguage = 0;
    LCID locale = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
};

namespace {
// The run the calling thread belongs to; none on every thread but a worker.
thread_local const void* t_runOwner = nullptr;
thread_local std::atomic<bool>* t_stop = nullptr;

using Clock = std::chrono::steady_clock;
}  // namespace

BEGIN_MESSAGE_MAP(CInterfaceVI, CStreamDevice)
ON_COMMAND_RANGE(CInterfaceVI::kFirstInstrumentId, CInterfaceVI::kLastInstrumentCommand, OnInstrumentCommand)
END_MESSAGE_MAP()

namespace {
std::atomic<IHostShell*> g_defaultShell{nullptr};
}  // namespace

CInterfaceVI::CInterfaceVI() : m_shell(g_defaultShell.load()) {}

void CInterfaceVI::SetDefaultShell(IHostShell* shell) { g_defaultShell.store(shell); }

CInterfaceVI::~CInterfaceVI() { StopWorker(); }

bool CInterfaceVI::IsWorkerThread() const { return t_runOwner == this; }

bool CInterfaceVI::StopRequested() const { return IsWorkerThread() && t_stop && t_stop->load(); }

bool CInterfaceVI::CanOpenInstrument(const ResourceMasks& masks)
{
    CString refusal;
    if (m_instruments.CanOpen(masks, &refusal)) return true;
    CException::Report(refusal, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void CInterfaceVI::RegisterInstrument(CVIEventSink* sink)
{
    if (!sink) return;
    m_instruments.Add(sink);
    if (sink->GetState() == CVIEventSink::Active) BeginPolling();
}

void CInterfaceVI::BeginPolling()
{
    if (++m_pollCount == 1) StartWorker();
}

void CInterfaceVI::EndPolling()
{
    if (--m_pollCount > 0) return;
    m_measuring = false;
    {
        std::unique_lock<std::mutex> l(m_workerMutex);
        if (m_current) {
            m_current->stop = true;
            m_workerCv.notify_all();
            // a worker that releases the last reference itself leaves its loop on its own
            if (!IsWorkerThread()) {
                WorkerRun* run = m_current.get();
                if (::IsUiThread()) {
                    // the worker may be sending an update to a window: answer it, so that
                    // the loop ends at once instead of after the send's time-out
                    const auto deadline = Clock::now() + std::chrono::milliseconds(m_stopTimeout);
                    while (!run->finished && Clock::now() < deadline) {
                        l.unlock();
                        ::RunSentMessages();
                        l.lock();
                        if (m_current.get() != run) {  // someone else has taken the run over
                            l.unlock();
                            EvenOutNegativeCount();
                            return;
                        }
                        m_workerCv.wait_for(l, std::chrono::milliseconds(2), [run] { return run->finished.load(); });
                    }
                } else {
                    m_workerCv.wait_for(l, std::chrono::milliseconds(m_stopTimeout), [run] { return run->finished.load(); });
                }
                if (run->finished) {
                    run->thread.join();
                    m_current.reset();
                }
                // else: abandoned for now; it is stopped, joined before a new loop runs and
                // before the host goes
            }
        }
    }
    EvenOutNegativeCount();
}

void CInterfaceVI::EvenOutNegativeCount()
{
    // only a count below zero is reset: a reference taken meanwhile on another thread belongs to
    // the worker that its taker started
    LONG c = m_pollCount.load();
    while (c < 0 && !m_pollCount.compare_exchange_weak(c, 0)) {
    }
}

LONG CInterfaceVI::StopPolling()
{
    const LONG count = m_pollCount.load();
    if (count != 0) {
        m_pollCount.exchange(1);
        EndPolling();
    }
    return count;
}

void CInterfaceVI::StartPolling(LONG count)
{
    if (count == 0) return;
    m_pollCount = count;
    StartWorker();
}

void CInterfaceVI::ReapFinished()
{
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

void CInterfaceVI::StartWorker()
{
    std::lock_guard<std::mutex> l(m_workerMutex);
    ReapFinished();
    if (m_current) {
        if (m_current->finished) {
            m_current->thread.join();
            m_current.reset();
        } else {
            // still leaving its loop: it is told to stop, and the new run waits for it
            m_current->stop = true;
            m_retired.push_back(std::move(m_current));
            m_workerCv.notify_all();
        }
    }
    m_current = std::make_unique<WorkerRun>();
    WorkerRun* run = m_current.get();
    run->uiLanguage = win32::GetThreadUILanguage();
    run->locale = win32::GetThreadLocale();
    run->thread = std::thread([this, run] { ThreadProc(run); });
}

void CInterfaceVI::ThreadProc(WorkerRun* run)
{
    t_runOwner = this;
    t_stop = &run->stop;
    // texts the worker formats come out in the language the user interface runs in
    if (run->uiLanguage) win32::SetThreadUILanguage(run->uiLanguage);
    if (run->locale) win32::SetThreadLocale(run->locale);
    {
        // one loop at a time: wait for older runs that were told to stop
        std::unique_lock<std::mutex> l(m_workerMutex);
        auto olderAlive = [&] {
            for (auto& r : m_retired)
                if (r.get() != run && !r->finished) return true;
            return false;
        };
        while (!run->stop && olderAlive()) m_workerCv.wait_for(l, std::chrono::milliseconds(50));
    }
    if (!run->stop) {
        // a card's own loop may throw; nothing may leave the thread
        try {
            PollLoop();
        } catch (...) {
            HandleWorkerError(std::current_exception());
        }
    }
    {
        std::lock_guard<std::mutex> l(m_workerMutex);
        run->finished = true;
    }
    m_workerCv.notify_all();
    t_runOwner = nullptr;
    t_stop = nullptr;
}

void CInterfaceVI::WaitPassRest(DWORD ms)
{
    std::unique_lock<std::mutex> l(m_workerMutex);
    m_workerCv.wait_for(l, std::chrono::milliseconds(ms),
                        [this] { return StopRequested() || m_pollCount.load() <= 0 || m_passNow.load(); });
}

int CInterfaceVI::PollLoop()
{
    bool expected = false;
    if (!m_loopRunning.compare_exchange_strong(expected, true)) return 1;

    auto guarded = [this](auto&& step) {
        try {
            step();
            return true;
        } catch (...) {
            HandleWorkerError(std::current_exception());
        }
        return false;
    };

    const bool loopOk = guarded([this] {
        OnPollStart();
        while (m_pollCount.load() > 0 && !StopRequested()) {
            const DWORD start = win32::GetTickCount();
            m_passNow = false;
            {
                CSingleLock l(&m_commLock, true);
                ApplyChanges();
            }
            if (OnPoll()) {
                PollInstruments(CVIEventSink::kStepEvent);
                // stretched to the full interval on the tick count itself, so no rounding of
                // the wait makes a pass shorter
                for (DWORD elapsed; (elapsed = win32::GetTickCount() - start) < kPassInterval && !StopRequested() &&
                                    m_pollCount.load() > 0 && !m_passNow.load();)
                    WaitPassRest(kPassInterval - elapsed);
            }
        }
    });
    guarded([this] { OnPollEnd(); });

    m_loopRunning = false;
    // A stopped loop leaves the count to its stopper. A loop that failed gives back every
    // reference. A loop that ran out of references only evens out a negative count: a reference
    // taken since then belongs to the run that its taker started.
    if (!StopRequested()) {
        if (!loopOk) {
            m_pollCount.exchange(0);
        } else {
            EvenOutNegativeCount();
        }
    }
    return 0;
}

void CInterfaceVI::HandleWorkerError(std::exception_ptr error)
{
    try {
        try {
            std::rethrow_exception(error);
        } catch (const CStreamException& e) {
            ReportFromWorker(e, true);
            Disconnect();
        } catch (const CException& e) {
            ReportFromWorker(e);
        } catch (const std::exception& e) {
            ReportFromWorker(CSimpleException(CString::FromUtf8(e.what())));
        } catch (...) {
            ReportFromWorker(CSimpleException());
        }
    } catch (...) {
        // reporting or disconnecting failed in its turn: the worker's thread must still end
        // its loop normally
        std::fprintf(stderr, "praxium: the measurement worker could not handle an error\n");
    }
}

void CInterfaceVI::PollInstruments(int code)
{
    StreamHandle stream = GetStream();  // held for the pass even if the card drops it
    int removed;
    {
        CSingleLock l(&m_listLock, true);
        removed = m_instruments.PollAll(code, stream.get(), &m_commLock, IsWorkerThread() ? t_stop : nullptr);
    }
    if (removed) m_pollCount -= removed;
}

void CInterfaceVI::CloseSinks(const std::vector<CVIEventSink*>& sinks)
{
    for (CVIEventSink* sink : sinks) {
        // marked first: on the interface thread the window is destroyed inside the send, and
        // the sink must not be touched after it
        sink->SetState(CVIEventSink::Closed);
        sink->SendEvent(CVIEventSink::kCloseMessage, 0, 0, false);
    }
}

void CInterfaceVI::Disconnect()
{
    // keep the worker away from instruments that are about to go
    const bool onWorker = IsWorkerThread();
    if (!onWorker) StopPolling();
    std::vector<CVIEventSink*> sinks = m_instruments.TakeAll();
    if (!onWorker && m_loopRunning) {
        // the worker is still inside a step after the stop time-out: close the windows but
        // leave them unmarked, so none is destroyed under the worker's feet
        for (CVIEventSink* sink : sinks) sink->SendEvent(CVIEventSink::kCloseMessage, 0, 0, false);
    } else {
        CloseSinks(sinks);
    }
    DropStream();
    m_measuring = false;
    NotifyComm(kCommNotifyLinkLost);
}

void CInterfaceVI::CloseAllInstruments()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_stopTimeout);
    if (m_loopRunning && !IsWorkerThread()) {
        // Every instrument is marked closing at once: the worker gives each its last step in
        // its next pass (and sends none of them anything more), instead of one window after the
        // other waiting for a pass of its own while the others hold the worker up.
        std::vector<CVIEventSink*> marked;
        for (CVIEventSink* sink : m_instruments.GetArray().Snapshot()) {
            if (sink->GetState() != CVIEventSink::Active || !sink->GetWindow()) continue;
            marked.push_back(sink);
            sink->SetState(CVIEventSink::Closing);
        }
        WakeWorkerPass();
        auto inList = [this](CVIEventSink* s) { return m_instruments.GetArray().IndexOf(s) >= 0; };
        while (m_loopRunning && Clock::now() < deadline && std::any_of(marked.begin(), marked.end(), inList)) {
            // calls the worker sends to the windows meanwhile are answered, so its pass ends
            ::RunSentMessages();
            win32::Sleep(1);
        }
        for (CVIEventSink* sink : marked) {
            if (inList(sink)) {
                sink->SetState(CVIEventSink::Active);  // left to the time-out below
                continue;
            }
            // out of the list and marked closed by the worker: the window goes at once
            sink->SendEvent(CVIEventSink::kCloseMessage, 0, 0, false);
        }
    }
    for (;;) {
        CVIEventSink* first = m_instruments.GetArray().GetAt(0);
        if (!first) break;
        if (!m_loopRunning) {
            CloseSinks(m_instruments.TakeAll());
            break;
        }
        if (Clock::now() >= deadline) {
            // the worker did not take them in time
            StopPolling();
            if (!m_loopRunning) {
                CloseSinks(m_instruments.TakeAll());
            } else {
                // still stuck inside a step: close the windows but leave them unmarked, so
                // none is destroyed under the worker's feet
                for (CVIEventSink* sink : m_instruments.TakeAll()) sink->SendEvent(CVIEventSink::kCloseMessage, 0, 0, false);
            }
            break;
        }
        first->SendEvent(CVIEventSink::kCloseMessage, 0, 0, false);
        win32::Sleep(kPassInterval);
    }
    StopPolling();
}

void CInterfaceVI::WakeWorkerPass()
{
    {
        std::lock_guard<std::mutex> l(m_workerMutex);
        m_passNow = true;
    }
    m_workerCv.notify_all();
}

bool CInterfaceVI::Shutdown()
{
    try {
        CloseAllInstruments();
        StopPolling();
        if (HasStream()) {
            StreamHandle s = GetStream();
            if (s->IsOpen()) s->Close();
        }
        return true;
    } catch (...) {
        return false;
    }
}

void CInterfaceVI::StopWorker()
{
    StopPolling();
    std::vector<std::unique_ptr<WorkerRun>> runs;
    {
        std::lock_guard<std::mutex> l(m_workerMutex);
        if (m_current) {
            m_current->stop = true;
            runs.push_back(std::move(m_current));
        }
        for (auto& r : m_retired) runs.push_back(std::move(r));
        m_retired.clear();
    }
    m_workerCv.notify_all();
    // every run is told to stop, and every step it can be in waits with a time-out of its own
    for (auto& r : runs) {
        if (!r->thread.joinable()) continue;
        if (r->thread.get_id() == std::this_thread::get_id()) {
            // a worker stopping its own host: it ends right after this and still writes its run
            r->thread.detach();
            r.release();
        } else
            r->thread.join();
    }
}

void CInterfaceVI::NotifyComm(WPARAM code, LPARAM param)
{
    if (IHostShell* shell = m_shell.load()) shell->PostCommNotify(code, param);
}

void CInterfaceVI::ReportFromWorker(const CException& e, bool beep)
{
    IHostShell* shell = m_shell.load();
    if (!shell && beep) win32::Beep();
    if (const auto* se = dynamic_cast<const CStreamException*>(&e)) {
        CStreamException copy(*se);
        if (shell) {
            // the beep and the message together, where the user sees them
            shell->PostToUi([copy, beep] {
                if (beep) win32::Beep();
                copy.ReportError();
            });
            return;
        }
    }
    CString text;
    if (!e.GetErrorMessage(text) || text.IsEmpty()) text = u"An unknown error has occurred.";
    if (shell) {
        shell->PostToUi([text] { CException::Report(text, MB_OK | MB_ICONEXCLAMATION); });
        return;
    }
    // no user-interface thread to show it on
    std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
}


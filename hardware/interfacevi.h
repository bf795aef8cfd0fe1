#pragma once
// The instrument host: base of every card object. It owns the stream (through CStreamDevice),
// the open instruments with their resources, the two locks that separate the user interface
// from the measurement thread, and that thread.
//
// Lock order: the instrument-list lock before the communication lock.
#include "hardware/hostshell.h"
#include "hardware/instrumentwindow.h"
#include "hardware/instrumentset.h"
#include "hardware/streamdevice.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CInterfaceVI : public CStreamDevice
{
public:
    static constexpr DWORD kPassInterval = 50;   // ms, the shortest pass that stepped instruments
    static constexpr DWORD kStopTimeout = 5000;  // ms the stopper waits for the loop to leave
    static constexpr DWORD kSetupMagic = 0x49565856;  // "VXVI" in stream order
    static constexpr DWORD kSetupVersion = 4;
    static constexpr UINT kFirstInstrumentId = 10000;

    CInterfaceVI();
    // Stops the worker first. A derived class whose hooks the worker calls stops it in its own
    // destructor (StopWorker), or is destroyed through CardPtr, so no hook runs on a half
    // destroyed object.
    ~CInterfaceVI() override;

    virtual bool CanOpenInstrument(const ResourceMasks& masks);
    virtual void SerializeSetup(CArchive& ar);
    // One measurement step for all instruments, with the given event code.
    virtual void PollInstruments(int code);
    // Opens and shows an instrument by id (an open single-instance one is brought to the top
    // instead, and none is returned).
    virtual IInstrumentWindow* ShowInstrument(UINT id, int x, int y);
    virtual bool Shutdown();
    virtual int PollLoop();
    virtual void OnPollStart() {}
    // True when there is new data for the instruments.
    virtual bool OnPoll() { return true; }
    virtual void OnPollEnd() {}
    // The card sends changed device settings here; called under the communication lock.
    virtual void ApplyChanges() {}
    // Closes every instrument window and drops the stream. Windows are marked closed only
    // when no worker is left inside a step.
    virtual void Disconnect();
    virtual bool IsSingleInstance(UINT id) { return true; }
    // The card's instrument factory.
    virtual IInstrumentWindow* CreateInstrument(UINT id) { return nullptr; }
    virtual IInstrumentWindow* NewInstrument(UINT id, const ResourceMasks& masks) { return CreateInstrument(id); }
    // Opens an instrument window without showing or registering it.
    virtual CVIEventSink* LoadInstrument(UINT id);
    // Asked of an instrument read from a setup stream, before it is registered: false closes it
    // again (its record has been read, so the stream stays in step).
    virtual bool KeepLoadedInstrument(CVIEventSink* sink) { return true; }
    // The instrument's layout resource (type 301, numbered by the instrument id).
    virtual bool GetLayoutResource(UINT id, std::vector<BYTE>& data);

    // Reads the layout's resource masks, checks them, creates the window and lets it read its
    // layout; failures are reported and leave no window.
    IInstrumentWindow* OpenInstrument(UINT id);

    // Registers an instrument; an active one takes a poll reference.
    void RegisterInstrument(CVIEventSink* sink);
    // Take and give back one poll reference; the first starts the worker, the last stops it.
    void BeginPolling();
    void EndPolling();
    // Stops the worker and returns the reference count it had; StartPolling resumes with it.
    LONG StopPolling();
    void StartPolling(LONG count);
    // StopPolling, then waits until every worker thread of this host has ended.
    void StopWorker();
    void CloseAllInstruments();
    // The command range 10000 to 10899 of the message map: menu and toolbar commands open
    // instruments by their id.
    void OnInstrumentCommand(UINT id) { ShowInstrument(id, -1, -1); }
    static constexpr UINT kLastInstrumentCommand = 10899;

    bool IsLoopRunning() const { return m_loopRunning.load(); }
    bool IsMeasuring() const { return m_measuring.load(); }
    void SetMeasuring(bool on) { m_measuring.store(on); }
    LONG GetPollCount() const { return m_pollCount.load(); }
    bool IsWorkerThread() const;

    // The shell receives progress codes and runs error reports on the user-interface thread.
    void SetShell(IHostShell* shell) { m_shell.store(shell); }
    // The shell every card object made afterwards starts with (the application object's).
    static void SetDefaultShell(IHostShell* shell);
    IHostShell* GetShell() const { return m_shell.load(); }
    // Posts WM_COMMNOTIFY (code, param) to the notification window, when there is one.
    void NotifyComm(WPARAM code, LPARAM param = 0);

    CCriticalSection& GetCommLock() { return m_commLock; }
    CCriticalSection& GetListLock() { return m_listLock; }
    InstrumentSet& GetInstruments() { return m_instruments; }

protected:
    // Shows the error on the user-interface thread; the worker never shows a window.
    void ReportFromWorker(const CException& e, bool beep = false);
    void SetStopTimeout(DWORD ms) { m_stopTimeout = ms; }

private:
    void EvenOutNegativeCount();
    struct WorkerRun;
    void StartWorker();
    void ThreadProc(WorkerRun* run);
    bool StopRequested() const;
    // Reports an error that ended a step of the worker (a stream failure also disconnects);
    // never throws.
    void HandleWorkerError(std::exception_ptr error);
    void WaitPassRest(DWORD ms);
    // Ends the worker's rest between passes: instruments wait for their last step.
    void WakeWorkerPass();
    void ReapFinished();
    // Closes the windows of the given sinks and marks them closed.
    static void CloseSinks(const std::vector<CVIEventSink*>& sinks);

    DWORD m_stopTimeout = kStopTimeout;  // tests shorten it
    std::atomic<bool> m_measuring{false};
    std::atomic<bool> m_loopRunning{false};
    std::atomic<LONG> m_pollCount{0};
    std::atomic<bool> m_passNow{false};
    std::atomic<IHostShell*> m_shell{nullptr};
    CCriticalSection m_listLock;
    CCriticalSection m_commLock;
    InstrumentSet m_instruments;

    mutable std::mutex m_workerMutex;
    std::condition_variable m_workerCv;
    std::unique_ptr<WorkerRun> m_current;
    // runs that were asked to stop but had not ended in time; joined before a new run enters
    // its loop and before the host goes
    std::vector<std::unique_ptr<WorkerRun>> m_retired;

    DECLARE_MESSAGE_MAP()
};

// Destroys a card object with its worker stopped while the whole object still exists.
struct CardDeleter
{
    void operator()(CInterfaceVI* card) const
    {
        if (!card) return;
        card->StopWorker();
        delete card;
    }
};
using CardPtr = std::unique_ptr<CInterfaceVI, CardDeleter>;

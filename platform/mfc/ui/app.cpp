// The application object, threads and the message loop.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/doctemplate.h"

#include "platform/mfc/ui/msgbox.h"
#include "platform/mfc/ui/qt/core.h"
#include "platform/win32/heap.h"
#include "platform/win32/kernel.h"

#include <QApplication>

using namespace mfcui;

namespace {
CWinApp* g_app = nullptr;
// Set on a worker for as long as its object's code runs, and on the interface thread just around
// InitInstance and ExitInstance of a user-interface thread object. Otherwise it is null and
// AfxGetThread falls back to the application.
thread_local CWinThread* t_thread = nullptr;
}  // namespace

CWinApp* AfxGetApp() { return g_app; }
CWinThread* AfxGetThread() { return t_thread ? t_thread : g_app; }

CWnd* AfxGetMainWnd()
{
    CWinThread* t = AfxGetThread();
    return t ? t->GetMainWnd() : nullptr;
}

static BOOL PreTranslateThunk(MSG* msg) { return AfxPreTranslateMessage(msg); }
// The comma expression installs the hook during static initialisation; the bool exists to give
// that assignment a place to run.
static const bool s_preTranslateSet = (g_preTranslate = &PreTranslateThunk, true);

BOOL AfxPreTranslateMessage(MSG* msg)
{
    CWinThread* t = AfxGetThread();
    if (t) return t->PreTranslateMessage(msg);
    // without an application object: the windows' own pre-translation still runs
    return msg->hwnd ? CWnd::WalkPreTranslateTree(nullptr, msg) : FALSE;
}

BOOL AfxPumpMessage()
{
    CWinThread* t = AfxGetThread();
    if (t) return t->PumpMessage();
    MSG m;
    if (!::GetMessage(&m, nullptr, 0, 0)) return FALSE;
    if (!AfxPreTranslateMessage(&m)) {
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
    }
    return TRUE;
}

BOOL AfxIsIdleMessage(MSG* msg)
{
    CWinThread* t = AfxGetThread();
    if (t) return t->IsIdleMessage(msg);
    return msg->message != WM_PAINT && msg->message != WM_TIMER;
}

void AfxPumpPendingMessages()
{
    EnsureApp();
    MSG m;
    int guard = 0;
    // PM_NOREMOVE leaves a WM_QUIT in the queue, so the outer loop that has to end on it still
    // finds it. The limit of 10000 rounds ends the loop even when handlers keep posting new
    // messages.
    while (guard++ < 10000 && ::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
        if (m.message == WM_QUIT) return;
        if (!AfxPumpMessage()) return;
    }
}

bool AfxPumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    EnsureApp();
    return DispatchPendingUntil(done, timeoutMs) != 0;
}

CWaitCursor::CWaitCursor()
{
    if (AfxGetApp()) AfxGetApp()->BeginWaitCursor();
    else {
        EnsureApp();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

CWaitCursor::~CWaitCursor()
{
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void CWaitCursor::Restore()
{
    // Override cursors form a stack and the destructor pops one level. Setting one just when none
    // is active keeps repeated calls from adding levels that nobody pops.
    if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
}

// ---- threads ---------------------------------------------------------------------------------

CWinThread::~CWinThread()
{
    // Destroying a joinable std::thread terminates the program, so it is joined or detached first.
    // An auto-deleting worker gets here on its own thread, where a join could not succeed; a
    // delete from another thread waits for the worker to end.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();
        else m_thread.join();
    }
    if (t_thread == this) t_thread = nullptr;
}

// Holds its own reference to the State, because the thread object may be deleted before the last
// lines mark the state as finished.
static void ThreadMain(CWinThread* t, std::shared_ptr<CWinThread::State> st)
{
    {
        std::unique_lock lk(st->m);
        // Holds the new thread until ResumeThread sets the flag; the predicate also covers a
        // resume that came before this wait began.
        st->cv.wait(lk, [&] { return st->started; });
    }
    t_thread = t;
    t->m_nThreadID = win32::GetCurrentThreadId();
    UINT code = 0;
    bool autoDelete = t->m_bAutoDelete;
    try {
        if (t->m_pfnThreadProc) {
            code = t->m_pfnThreadProc(t->m_pThreadParams);
        } else if (t->InitInstance()) {
            code = static_cast<UINT>(t->Run());
        } else {
            code = static_cast<UINT>(t->ExitInstance());
        }
    } catch (const CWinThreadExit& x) {
        code = x.code;
    } catch (const CException& e) {
        CString text;
        e.GetErrorMessage(text);
        CException::Report(text, MB_ICONERROR);
    } catch (const std::exception& e) {
        CException::Report(CString(e.what()), MB_ICONERROR);
    }
    // Read after the procedure has returned, so the flag may still be changed while the thread
    // works.
    autoDelete = t->m_bAutoDelete;
    st->exitCode = code;
    t_thread = nullptr;
    // The object goes before the end is announced: once WaitForExit reports it, an auto-deleting
    // object no longer exists, and its exit code can't be read through it.
    if (autoDelete) {
        delete t;  // the destructor detaches the running thread
    }
    {
        std::lock_guard lk(st->m);
        st->finished = true;
    }
    st->cv.notify_all();
}

BOOL CWinThread::CreateThread(DWORD flags)
{
    // The state is kept after the thread ends, so one object starts one thread and a second call
    // fails.
    if (m_state) return FALSE;
    m_state = std::make_shared<State>();
    auto st = m_state;
    // The system thread starts at once even with CREATE_SUSPENDED; ThreadMain then blocks before
    // it touches the object.
    m_thread = std::thread(ThreadMain, this, st);
    if (!(flags & CREATE_SUSPENDED)) ResumeThread();
    return TRUE;
}

DWORD CWinThread::ResumeThread()
{
    if (!m_state) return static_cast<DWORD>(-1);
    {
        std::lock_guard lk(m_state->m);
        // The result is the suspend count before the call: 1 for the first resume, 0 for a later
        // one, 0xFFFFFFFF when no thread was created.
        if (m_state->started) return 0;
        m_state->started = true;
    }
    m_state->cv.notify_all();
    return 1;
}

DWORD CWinThread::WaitForExit(DWORD ms) const
{
    if (!m_state) return WAIT_OBJECT_0;
    // This reference keeps the mutex and condition alive if the thread deletes the object during
    // the wait.
    auto st = m_state;
    std::unique_lock lk(st->m);
    if (ms == INFINITE) {
        st->cv.wait(lk, [&] { return st->finished; });
        return WAIT_OBJECT_0;
    }
    return st->cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return st->finished; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CWinThread::PostThreadMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // ThreadMain stores the id once the worker runs; until then it is 0. For a user-interface
    // thread object it is the interface thread's id.
    return ::PostThreadMessage(m_nThreadID, msg, wParam, lParam);
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance()
{
    // the quit message's code; any other message last taken says nothing about the end
    return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

BOOL CWinThread::IsIdleMessage(MSG* msg)
{
    if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
        CPoint pt(msg->pt);
        // A repeated move at the same point brings no new idle round: two WM_MOUSEMOVE at (10,20)
        // give TRUE, then FALSE.
        if (m_ptCursorLast == pt && msg->message == m_nMsgLast) return FALSE;
        m_ptCursorLast = pt;
        m_nMsgLast = msg->message;
        return TRUE;
    }
    return msg->message != WM_PAINT && msg->message != 0x0118;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg)
{
    if (!msg->hwnd) {
        // a thread message: the thread object's map answers it
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(msg->message, 0, 0);
        if (e) {
            AfxMsgCall c;
            c.message = msg->message;
            c.wParam = msg->wParam;
            c.lParam = msg->lParam;
            e->pfn(this, c);
            return TRUE;
        }
        return FALSE;
    }
    CWnd* main = GetMainWnd();
    // The walk gets the main window as its end point; TRUE means the message was consumed and must
    // not be dispatched.
    if (CWnd::WalkPreTranslateTree(main ? main->m_hWnd : nullptr, msg)) return TRUE;
    // a modeless window outside the main window's tree gives the main window its turn too
    // (a disabled one, the owner of a modal dialog, takes no keys)
    if (main && main->m_hWnd && ::GetAncestor(msg->hwnd, GA_ROOT) != main->m_hWnd && ::IsWindowEnabled(main->m_hWnd))
        return main->PreTranslateMessage(msg);
    return FALSE;
}

BOOL CWinThread::PumpMessage()
{
    // The message is kept in the member because Run tests it for idle work and ExitInstance takes
    // the exit code from it after WM_QUIT.
    if (!::GetMessage(&m_msgCur, nullptr, 0, 0)) return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::OnIdle(LONG count)
{
    if (count <= 0) {
        // update handlers of the main window's menus, bars and controls
        CWnd* main = GetMainWnd();
        if (main && main->m_hWnd && main->IsWindowVisible()) {
            ::SendMessage(main->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
        }
    }
    // Run calls with 0, which does the updates and returns TRUE, then with 1, which returns FALSE
    // and ends the idle round. An override that returns TRUE for longer gets more calls while the
    // queue stays empty.
    return count < 1;
}

int CWinThread::Run()
{
    BOOL idle = TRUE;
    LONG idleCount = 0;
    for (;;) {
        MSG peek;
        // Idle work runs just while the queue is empty, one step per look, so new input waits for
        // one OnIdle call at most. Once idle is FALSE, PumpMessage blocks until a message arrives.
        while (idle && !::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) idle = FALSE;
        }
        do {
            if (!PumpMessage()) return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

// Priority, stack size and security are ignored. To keep the object after its procedure ends,
// start it with CREATE_SUSPENDED, clear m_bAutoDelete and then call ResumeThread.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT, DWORD flags, void*)
{
    auto* t = new CWinThread(proc, param);
    if (!t->CreateThread(flags)) {
        delete t;
        return nullptr;
    }
    return t;
}

CWinThread* AfxBeginThread(CWinThread* t, int, UINT, DWORD)
{
    // the toolkit shows windows from one thread only: a user-interface thread object runs on it
    EnsureApp();
    // This mark is what AfxEndUiThread checks before it ends an object. Flags are ignored here, so
    // CREATE_SUSPENDED does not delay the start.
    t->m_uiOnMain = true;
    t->m_nThreadID = win32::GetCurrentThreadId();
    auto start = [t] {
        CWinThread* saved = t_thread;
        // Makes AfxGetThread and AfxGetMainWnd answer for the new object during its start-up. The
        // previous value comes back afterwards, since later messages run in the shared loop.
        t_thread = t;
        BOOL ok = FALSE;
        try {
            ok = t->InitInstance();
        } catch (const CException& e) {
            e.ReportError();
        }
        t_thread = saved;
        if (!ok) {
            t->ExitInstance();
            // With m_bAutoDelete cleared the object survives a failed start and still belongs to
            // the caller, although the result is null.
            if (t->m_bAutoDelete) delete t;
        }
        return ok;
    };
    // a thread whose start-up failed is gone: the caller gets no object to talk to
    return start() ? t : nullptr;
}

int AfxEndUiThread(CWinThread* t)
{
    if (!t || !t->m_uiOnMain) return -1;
    CWinThread* saved = t_thread;
    t_thread = t;
    // Stays -1 when ExitInstance throws a CException; the object is still deleted if it is
    // auto-deleting.
    int code = -1;
    try {
        code = t->ExitInstance();
    } catch (const CException& e) {
        e.ReportError();
    }
    t_thread = saved;
    if (t->m_bAutoDelete) delete t;
    return code;
}

void AfxEndThread(UINT exitCode, BOOL)
{
    // ThreadMain catches this and stores the code, so the call belongs on a thread made by
    // CreateThread. The second argument is ignored: m_bAutoDelete decides about deletion.
    throw CWinThreadExit{exitCode};
}

// ---- the application -------------------------------------------------------------------------

CWinApp::CWinApp(LPCTSTR appName)
{
    g_app = this;
    if (appName) m_pszAppName = appName;
}

CWinApp::~CWinApp()
{
    // The document manager and GDI+ go first, while AfxGetApp still returns this object.
    AfxResetDocManager();
    ShutdownGdiplus();
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitApplication()
{
    // an application started after an earlier one ended in this process takes posts again
    ReopenMainQueue();
    return TRUE;
}
BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance()
{
    // Counterpart of ReopenMainQueue in InitApplication; an override that skips this base call
    // leaves the queue open.
    CloseMainQueue();
    return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

int CWinApp::Run()
{
    // InitInstance has to set m_pMainWnd, or the program ends here without pumping a message.
    if (!m_pMainWnd) {
        // nothing to show: the program ends
        return ExitInstance();
    }
    return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG count) { return CWinThread::OnIdle(count); }

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return CWinThread::PreTranslateMessage(msg); }

void CWinApp::WinHelp(DWORD_PTR, UINT) {}

int CWinApp::DoMessageBox(LPCTSTR prompt, UINT type, UINT helpId)
{
    return AfxShowMessageBox(nullptr, prompt, m_pszAppName.IsEmpty() ? nullptr : m_pszAppName.GetString(), type, helpId);
}

namespace {
std::vector<CString>& CommandLineArgs()
{
    // Built on first use, so constructors of other globals can reach the list whatever their
    // order.
    static std::vector<CString> args;
    return args;
}
}  // namespace

const std::vector<CString>& AfxGetCommandLineArgs() { return CommandLineArgs(); }
void AfxSetCommandLineArgs(std::vector<CString> args) { CommandLineArgs() = std::move(args); }

int AfxWinMain(int argc, char** argv)
{
    win32::RetainFreedHeapMemory();
    std::vector<CString> args;
    for (int i = 0; i < argc; ++i) args.push_back(CString::FromUtf8(argv[i] ? argv[i] : ""));
    AfxSetCommandLineArgs(std::move(args));
    EnsureApp();
    CWinApp* app = AfxGetApp();
    // The program must define a CWinApp object, normally a global, before this entry runs.
    if (!app) return -1;
    g_preTranslate = &PreTranslateThunk;
    ReopenMainQueue();
    if (app->m_pszExeName.IsEmpty() && argc > 0) {
        // Keeps what follows the last slash: "/opt/tools/viewer" gives "viewer". The application
        // name then falls back to this when none was set.
        std::string a = argv[0];
        auto slash = a.find_last_of('/');
        if (slash != std::string::npos) a = a.substr(slash + 1);
        app->m_pszExeName = CString::FromUtf8(a);
    }
    if (app->m_pszAppName.IsEmpty()) app->m_pszAppName = app->m_pszExeName;
    int code = -1;
    if (!app->InitApplication() || !app->InitInstance()) {
        // a start that ends on purpose (handing over to a running instance) posts its quit; any
        // other that could not complete ends with 1, whatever the last message was; looked at
        // before the main window goes, whose end posts a quit of its own
        MSG quit{};
        // Takes just a WM_QUIT out of the queue. If InitInstance posts quit code 3 and returns
        // FALSE, the process returns 3; without a posted quit it returns 1.
        const bool asked = ::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
        app->ExitInstance();
        return asked ? static_cast<int>(quit.wParam) : 1;
    }
    // Run calls ExitInstance itself on its way out, so it is not called again here.
    code = app->Run();
    return code;
}

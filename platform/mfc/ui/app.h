#pragma once
// The application and thread objects: the main message loop with idle processing, worker threads
// and access to the application's main window.
#include "platform/mfc/ui/wnd.h"
#include "platform/mfc/ui/recentfilelist.h"
#include "platform/registry/registry.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using AFX_THREADPROC = UINT (*)(LPVOID);
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr int THREAD_PRIORITY_NORMAL = 0, THREAD_PRIORITY_BELOW_NORMAL = -1;

class CWinThread : public CCmdTarget
{
public:
    CWinThread() = default;
    CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    BOOL m_bAutoDelete = TRUE;
    DWORD m_nThreadID = 0;
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

    // Worker threads run their procedure; threads of the user interface run on the interface
    // thread itself (the toolkit has one), see the README of this module.
    BOOL CreateThread(DWORD flags = 0);
    DWORD ResumeThread();
    // Waits for the thread to end; WAIT_OBJECT_0 or WAIT_TIMEOUT.
    DWORD WaitForExit(DWORD ms) const;
    DWORD GetExitCode() const { return m_state ? m_state->exitCode.load() : 0; }
    BOOL PostThreadMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG count);
    virtual BOOL IsIdleMessage(MSG* msg);
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }

    struct State
    {
        std::mutex m;
        std::condition_variable cv;
        bool started = false, finished = false;
        std::atomic<DWORD> exitCode{0};
    };

protected:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    MSG m_msgCur;
    CPoint m_ptCursorLast{-1, -1};
    UINT m_nMsgLast = 0;
    bool m_uiOnMain = false;
    friend CWinThread* AfxBeginThread(CWinThread*, int, UINT, DWORD);
    friend int AfxEndUiThread(CWinThread*);
};

class CWinApp : public CWinThread
{
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    CString m_pszAppName;   // the application's name (title of message boxes)
    CString m_pszExeName;   // the program file's name without extension
    LPCTSTR m_lpCmdLine = u"";
    int m_nCmdShow = SW_SHOWNORMAL;
    HINSTANCE m_hInstance = nullptr;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;

    // Settings, kept in the registry only: HKEY_CURRENT_USER\software\<company>\<profile>\<section>.
    CString m_pszRegistryKey;  // the company; empty until SetRegistryKey
    CString m_pszProfileName;  // string 57350 when the module has it, else the application's name
    void SetRegistryKey(LPCTSTR company);
    void SetRegistryKey(UINT companyStringId);
    // The section's user key, created level by level; null when it cannot be opened or made.
    // The caller closes it.
    HKEY GetSectionKey(LPCTSTR section, bool create = true) const;
    // A 32-bit value of exactly 4 bytes; any other size or a missing value gives the default.
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const;
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr) const;
    // A new buffer (delete[]) with the value's bytes; false, null and 0 when missing.
    BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* data, UINT* bytes) const;
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    // A null value deletes the value, a null entry the whole section.
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes);
    // The user's value of the settings section, else the machine-wide one, else the default; an
    // empty string counts as missing at each level.
    CString GetSettingsString(LPCTSTR entry, LPCTSTR defaultValue = nullptr) const;
    static LPCTSTR GetSettingsSection() { return u"Settings"; }

    // The framework's standard settings: the recent-file list of that many entries (section
    // "Recent File List", "File%d") and the number of print-preview pages.
    void LoadStdProfileSettings(UINT maxRecentFiles = 4);
    void SaveStdProfileSettings();
    void AddToRecentFileList(LPCTSTR path);
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    UINT m_nNumPreviewPages = 0;

    // The main window's placement of the last run, in section "Window Placement" (see README).
    // False when none is stored or it is malformed.
    virtual BOOL LoadWindowPlacement(CRect& normal, int& flags, int& showCmd);
    virtual void StoreWindowPlacement(const CRect& normal, int flags, int showCmd);

    // GDI+ lives from here until the application object goes.
    ULONG_PTR m_gdiplusToken = 0;
    BOOL StartupGdiplus();
    void ShutdownGdiplus();
    int ExitInstance() override;
    int Run() override;
    BOOL OnIdle(LONG count) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Help for a context id: the application supplies the file through its help query.
    virtual void WinHelp(DWORD_PTR data, UINT cmd = 0x1 /*HELP_CONTEXT*/);
    virtual int DoMessageBox(LPCTSTR prompt, UINT type, UINT helpId);
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
// Starts a worker thread (the object deletes itself when it ends unless m_bAutoDelete is cleared).
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, void* security = nullptr);
// Starts a user-interface thread object: its InitInstance runs on the interface thread and its
// windows live there.
CWinThread* AfxBeginThread(CWinThread* thread, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD flags = 0);
// Ends a user-interface thread object started above: it shares the interface thread's loop, so
// what a quit message would do to its own loop happens here (ExitInstance, then the object deletes
// itself unless m_bAutoDelete is cleared). Returns ExitInstance's code, or -1 for another object.
int AfxEndUiThread(CWinThread* thread);
// Ends the calling worker thread (unwinds its stack).
struct CWinThreadExit
{
    UINT code;
};
[[noreturn]] void AfxEndThread(UINT exitCode, BOOL deleteThread = TRUE);
// One message through pre-translation and dispatch; false on WM_QUIT.
BOOL AfxPumpMessage();
BOOL AfxIsIdleMessage(MSG* msg);
BOOL AfxPreTranslateMessage(MSG* msg);
// The process's arguments as given to AfxWinMain, the program first; tests may set them.
const std::vector<CString>& AfxGetCommandLineArgs();
void AfxSetCommandLineArgs(std::vector<CString> args);
// The program's entry after the globals exist: start-up, loop, exit. Returns the exit code.
int AfxWinMain(int argc, char** argv);
// Tests: called once when a modal loop first goes idle, with the dialog's handle.
void AfxSetModalHook(std::function<void(HWND)> hook);
// Dispatches waiting messages until the queue is empty (tests and long operations).
void AfxPumpPendingMessages();
// Pumps until the condition holds or the time-out passes; true when it holds.
bool AfxPumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

// Runs before the toolkit's application object is made (modules that must register with the
// toolkit first, such as URL schemes); a hook added later than that never runs.
void AfxAddToolkitStartupHook(void (*hook)());
// True once the toolkit's application object exists.
bool AfxToolkitStarted();
// The toolkit's own texts (standard buttons of message boxes, the file and colour dialogs) in a
// UI language, from the toolkit's installed translations; English where it has none. Asked for
// before the toolkit starts, it applies when it does. Other threads than the interface thread
// change nothing.
void AfxSetToolkitLanguage(LANGID language);
// The language whose translations the toolkit uses now (English without any).
LANGID AfxGetToolkitLanguage();

// Asks every top-level window whether the session may end (WM_QUERYENDSESSION); false as soon
// as one refuses. The desktop's session end runs it.
BOOL AfxQueryEndSession();

// Shows the wait cursor for a scope.
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    void Restore();
};

#pragma once
// Please-wait windows with a running clip: CAnimDialog, shown modeless on the caller's thread
// while the caller works in steps (each text update keeps the window painted and responsive), and
// CBusyAnimation, whose dialog belongs to an interface thread object of its own while the caller
// is busy in one long call.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dialog.h"
#include "platform/win32/process.h"

#include <atomic>

class CAnimDialog : public CDialog
{
public:
    static constexpr UINT AnimationId = 556, TextId = 101;
    static constexpr DWORD kPumpIntervalMs = 30;

    CAnimDialog(UINT templateId, UINT clipId, CWnd* parent = nullptr);
    ~CAnimDialog() override;

    // printf-style line in control 101, then the thread's messages and idle work (at most every
    // kPumpIntervalMs: a caller with many short steps does not repaint for each)
    template <class... A>
    void SetText(const char16_t* format, const A&... args)
    {
        CString s;
        s.Format(format, args...);
        Show(s);
    }
    template <class... A>
    void SetText(UINT formatId, const A&... args)
    {
        CString s;
        s.Format(formatId, args...);
        Show(s);
    }
    // Always pumps; false when the quit message arrived (it is posted again for the main loop).
    bool PumpMessages();
    bool IsCancelled() const { return m_cancelled; }
    bool IsUp() const { return m_hWnd != nullptr; }

protected:
    void OnCancel() override { m_cancelled = true; }  // Escape and Cancel never close it
    void OnOK() override {}

private:
    void Show(const CString& text);
    CAnimateCtrl m_anim;
    HWND m_owner = nullptr;
    bool m_ownerDisabled = false;
    bool m_cancelled = false;
    DWORD m_lastPump = 0;
};

// The dialog of a busy animation: made without a parent; Escape never closes it and its Cancel
// button, when the template has one, is disabled at the first press.
// While it is up, a helper process (praxium-busymark beside the program) draws the mark over the
// animation control, so that it keeps turning while the caller's thread is blocked; without the
// helper the control's own mark turns whenever the thread serves its queue.
class CAnimThreadDialog : public CDialog
{
public:
    ~CAnimThreadDialog() override;
    BOOL Create(UINT templateId, UINT clipId);
    bool HasCancel() const { return m_hasCancel; }
    // The helper's process id while it runs, else 0.
    int GetMarkProcessId() const;
    // The helper program (empty: praxium-busymark beside the running program); for tests.
    static void SetMarkProgram(const CString& path) { s_markProgram = path; }

protected:
    void OnCancel() override;
    void OnOK() override {}
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void StartMark();
    void StopMark();
    CAnimateCtrl m_anim;
    bool m_hasCancel = false;
    win32::HPROCESS m_mark = nullptr;
    static CString s_markProgram;
};

// The interface thread object that holds the busy animation's dialog; it deletes itself when it
// ends. The ready flag belongs to the starter: true while the dialog is up.
class CAnimThread : public CWinThread
{
public:
    CAnimThread(UINT templateId, UINT clipId, std::atomic<bool>* ready);
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG count) override;
    CAnimThreadDialog* GetDialog() const { return m_pDialog; }

private:
    std::atomic<bool>* m_pReady;
    UINT m_templateId, m_clipId;
    CAnimThreadDialog* m_pDialog = nullptr;
};

// Shows the busy dialog for as long as it lives, with the owner (the parent given, else the main
// window) disabled meanwhile.
class CBusyAnimation
{
public:
    CBusyAnimation(UINT templateId, UINT clipId, CWnd* parent = nullptr);
    ~CBusyAnimation();
    CBusyAnimation(const CBusyAnimation&) = delete;
    CBusyAnimation& operator=(const CBusyAnimation&) = delete;
    bool IsRunning() const { return m_ready.load(); }
    CAnimThreadDialog* GetDialog() const { return m_thread ? m_thread->GetDialog() : nullptr; }

private:
    HWND m_owner = nullptr;
    bool m_ownerDisabled = false;
    CAnimThread* m_thread = nullptr;
    std::atomic<bool> m_ready{false};
};

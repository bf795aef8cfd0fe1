#pragma once
// What the link asks of the user while it connects: message boxes, the USB connect-failure
// dialog and the server-login dialog, and the wait cursor. CLinkDialogs (linkdialogs.h) shows
// the real dialogs; the choices they offer are decided here, so they are the same whatever shows
// them. Without an installed prompter a dialog counts as not shown (result 2) and messages go to
// the exception reporter.
#include "platform/mfc/cstring.h"

#include <optional>

// Dialog results and button ids.
constexpr int IDEXITPROGRAM = 2;  // the cancel id: exit, or give up
constexpr int IDREPEAT = 4;       // try again
constexpr int IDSIMULATE = 6;     // go on without hardware

// The USB connect-failure dialog: dialog 20002 offers exit, 20003 does not.
class CUsbInitFailedChoice
{
public:
    static constexpr UINT kDialogWithExit = 20002;
    static constexpr UINT kDialogWithoutExit = 20003;
    static constexpr int kMessageText = 101;

    CUsbInitFailedChoice(bool offerSimulation, bool offerExit, CString deviceDescription);

    UINT DialogId() const;
    // Text of control 101.
    CString Message() const;
    // Whether the dialog has the button and it can be pressed.
    bool IsEnabled(int button) const;
    // The dialog's result for a button, or none when the button does nothing.
    std::optional<int> OnButton(int button) const;
    // Escape or the close box: exit when exit is offered, else ignored.
    std::optional<int> OnCancel() const;

    bool OffersSimulation() const { return m_offerSimulation; }
    bool OffersExit() const { return m_offerExit; }
    const CString& GetDeviceDescription() const { return m_description; }

private:
    bool m_offerSimulation;
    bool m_offerExit;
    CString m_description;
};

class ILinkPrompts;

// The server-login dialog (20004, "Server Login").
class CSocketLoginChoice
{
public:
    static constexpr UINT kDialogId = 20004;
    static constexpr int kAddressEdit = 151;
    static constexpr int kPortEdit = 152;

    CSocketLoginChoice(bool offerSimulation, bool offerExit, CString address, WORD port);

    bool IsEnabled(int button) const;
    // "Repeat Initialising" with the texts of the two fields: 4 when both are taken over; none
    // when the dialog stays (the reason was shown through the prompter).
    std::optional<int> OnRepeat(const CString& addressText, const CString& portText, ILinkPrompts& prompts);
    std::optional<int> OnButton(int button) const;  // simulation; exit
    std::optional<int> OnCancel() const;

    // "1".."65535"; none for anything else.
    static std::optional<WORD> ParsePort(const CString& text);

    const CString& GetAddress() const { return m_address; }
    WORD GetPort() const { return m_port; }

private:
    bool m_offerSimulation;
    bool m_offerExit;
    CString m_address;
    WORD m_port;
};

class ILinkPrompts
{
public:
    virtual ~ILinkPrompts() = default;
    // A message box with the platform's type flags; returns the button pressed.
    virtual int MessageBox(const CString& text, UINT type) = 0;
    // Runs the dialog modally; returns its result (4, 6 or 2), or -1 when it cannot be shown.
    virtual int RunUsbInitFailed(CUsbInitFailedChoice& choice) = 0;
    // On 4 the choice holds the address and port the user entered.
    virtual int RunServerLogin(CSocketLoginChoice& choice) = 0;
    // After a firmware update: the main window takes input again.
    virtual void EnableMainWindow() {}
    // The wait cursor while the link connects (nested calls are counted by the caller's scopes).
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};

// The prompter in use (none at start). The caller keeps it alive while installed.
void SetLinkPrompts(ILinkPrompts* prompts);
ILinkPrompts* GetLinkPrompts();

// A message box through the prompter, else through the exception reporter.
int ShowLinkMessage(const CString& text, UINT type);
// Shows the wait cursor through the prompter for the scope.
class LinkWaitCursor
{
public:
    LinkWaitCursor();
    ~LinkWaitCursor();
    LinkWaitCursor(const LinkWaitCursor&) = delete;
    LinkWaitCursor& operator=(const LinkWaitCursor&) = delete;

private:
    ILinkPrompts* m_prompts;
};

// The two dialogs; 2 when no dialog can be shown.
int AskUsbInitFailed(CUsbInitFailedChoice& choice);
int AskServerLogin(CSocketLoginChoice& choice);

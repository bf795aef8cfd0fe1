#pragma once
// The link's questions as real dialogs from the program's templates: the USB connect failure
// (20002 with the exit button, 20003 without), the server login (20004), message boxes and the
// wait cursor. The start-up installs one CLinkDialogs with SetLinkPrompts.
#include "hardware/linkprompts.h"
#include "platform/mfc/ui/dialog.h"

#include <vector>

class CUsbInitFailedDlg : public CDialog
{
public:
    explicit CUsbInitFailedDlg(CUsbInitFailedChoice& choice, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override {}  // only the dialog's own buttons end it
    void OnCancel() override;

    // The picture of the unit above the controls, 0 by 0 when the bitmap is missing.
    CSize GetPictureSize() const;

protected:
    void OnRepeat();
    void OnSimulate();
    void OnPaint();
    // Moves the controls down and makes the dialog taller by the picture's height.
    void MakeRoomForPicture();

    CUsbInitFailedChoice& m_choice;
    std::vector<BYTE> m_picture;  // the packed device-independent bitmap

    DECLARE_MESSAGE_MAP()
};

class CSocketLoginDlg : public CDialog
{
public:
    // Messages go through prompts; on IDREPEAT the choice holds the address and port entered.
    CSocketLoginDlg(CSocketLoginChoice& choice, ILinkPrompts& prompts, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

protected:
    void OnRepeat();
    void OnSimulate();

    CSocketLoginChoice& m_choice;
    ILinkPrompts& m_prompts;

    DECLARE_MESSAGE_MAP()
};

class CLinkDialogs : public ILinkPrompts
{
public:
    int MessageBox(const CString& text, UINT type) override;
    // The dialogs run on the user-interface thread only; elsewhere they count as not shown.
    int RunUsbInitFailed(CUsbInitFailedChoice& choice) override;
    int RunServerLogin(CSocketLoginChoice& choice) override;
    void EnableMainWindow() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    CCmdTarget m_cursor;
    int m_waitDepth = 0;
};

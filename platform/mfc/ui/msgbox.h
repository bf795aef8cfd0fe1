#pragma once
// Message boxes. A box asked for on another thread is shown on the interface thread and the
// caller waits for the answer.
#include "platform/mfc/ui/user.h"

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
// The framework's boxes: the application's name as caption; the help id is kept for the Help button.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = UINT(-1));
int AfxShowMessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, UINT helpId);

// Tests and automation answer boxes in place of the user; the hook gets what would be shown.
struct MessageBoxRequest
{
    CString text;
    CString caption;
    UINT type = 0;
    UINT helpId = 0;
    bool onUiThread = false;
};
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
void AfxSetMessageBoxHook(MessageBoxHook hook);
// Routes framework exception reports into message boxes (called once by the application start).
void AfxInstallExceptionReporter();

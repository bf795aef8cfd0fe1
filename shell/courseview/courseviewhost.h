#pragma once
// What the course views need of the main frame, the settings and the user-data store. The main
// frame implements it; tests use a fake.
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CDocument;

class ICourseViewHost
{
public:
    virtual ~ICourseViewHost() = default;
    // The text after "vx-vi:" and "vx-exec:" as the link has it; the results are not used.
    virtual BOOL OpenPlugInLink(const CString& link) = 0;
    virtual BOOL RunExecLink(const CString& link) = 0;
    // The frame's progress display; (0, -1) ends it.
    virtual void SetStatusProgress(long progress, long progressMax) = 0;
    // The current store's display name (first and last name, or the login name).
    virtual CString GetUserDisplayName() = 0;
    // The main window's message WM_COMMNOTIFY (wParam 501: select the toolset in lParam).
    virtual void SendMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OpenWorkspace(const CString& name, CDocument* document) = 0;
    // A command for the hardware: the current card object, else the active plug-ins in turn.
    virtual BOOL InterfaceCommand(short kind, const CString& text) = 0;
    // Per-user values of the section "Settings" (with the machine's as fallback where the
    // setting has one).
    virtual int GetSettingInt(LPCTSTR name, int defaultValue) = 0;
    virtual CString GetSettingString(LPCTSTR name, LPCTSTR defaultValue) = 0;
};

// The host every course view uses; set by the main frame before the first view is made.
void SetCourseViewHost(ICourseViewHost* host);
ICourseViewHost* GetCourseViewHost();

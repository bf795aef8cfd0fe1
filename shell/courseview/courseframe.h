#pragma once
// What the course view needs of the main frame and the application beside ICourseViewHost: the
// learner's store, the content pane, the current card object, the content bar and the plug-ins.
// The main frame implements it; tests use a fake.
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CUserDataBase;
class CViewContent;

class ICourseFrame
{
public:
    virtual ~ICourseFrame() = default;
    // The current user-data store; null before the configuration made one.
    virtual CUserDataBase* GetUserDataStore() = 0;
    // The frame's content pane; null when there is none.
    virtual CViewContent* GetContentView() = 0;
    // The application's exam-mode flag.
    virtual BOOL IsExamMode() = 0;
    // The current card object's relay fault simulation; HasCardObject false: no card object.
    virtual bool HasCardObject() = 0;
    virtual void SetRelayLock(bool lock, BYTE state) = 0;
    virtual void ShowContentBar(BOOL show) = 0;
    // The first active plug-in of exactly that name answers; FALSE and empty when none does.
    virtual BOOL SetPlugInProperty(const CString& plugIn, short index, const CString& value) = 0;
    virtual CString GetPlugInProperty(const CString& plugIn, short index) = 0;
};

// The frame every course view uses; set by the main frame before the first view is made.
void SetCourseFrame(ICourseFrame* frame);
ICourseFrame* GetCourseFrame();

#pragma once
// The application object: start-up to the course on screen (a preview, the LMS, an examinee's
// exam or the course catalogue of the chosen category), the plug-ins' idle time and message
// pre-translation, the help file of a help id, and the shutdown.
#include "framework/winappex.h"
#include "instruments/instrumentshell.h"
#include "shell/configdocument.h"

#include <functional>
#include <memory>

class CMainFrame;
class CQuizEngine;

class CTheApp : public CWinAppEx, public IInstrumentShell
{
public:
    CTheApp();
    ~CTheApp() override;

    BOOL InitApplication() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG count) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The course catalogue of the current category (command 9008 runs it again); true when a
    // course or the catalogue is on screen.
    virtual BOOL ShowCourseCatalogue();
    // Loads the courses of the current category into the content tree under the busy dialog.
    BOOL FillCatalogue();

    CConfigDocument& Config() { return m_config; }
    bool IsExamMode() const { return m_bExamMode; }
    void SetExamMode(bool on) { m_bExamMode = on; }
    bool IsCategorySelectable() const { return m_bCategorySelectable; }
    const CString& GetCurrentCategory() const { return m_strCurrentCategory; }
    CMainFrame* GetMainFrame() const;

    // "Solutions" + the language's abbreviation, in the settings.
    CString GetSolutionsFolder() const;
    void SetSolutionsFolder(const CString& folder);
    // "Books" + abbreviation + "\Templates\", relative to the program's own folder.
    CString GetTemplatesFolder() const;

    // ---- IInstrumentShell ----
    // Instrument context ids (10000..19999 with the context command, or above 0x2E900) go to
    // "KR6100.chm" in the help component's folder; the rest to the program's own help file.
    CString GetHelpFilePath(DWORD contextId, UINT command) override;
    void ShowHtmlHelp(const CString& path, UINT command, DWORD_PTR data) override;
    CWnd* GetMainWindow() override { return m_pMainWnd; }
    // The framework's help call: the file of the id, opened at the id.
    void WinHelp(DWORD_PTR data, UINT cmd) override;

    // The category dialog; tests answer it with the hook (the chosen index, -1 for Cancel).
    using CategoryHook = std::function<int(const CStringArray& categories, int preselected)>;
    static void SetCategoryHook(CategoryHook hook);
    // The folder of the program file.
    static CString GetProgramFolder();

protected:
    int AskCategory(int preselected);
    void OnCourseCategory();
    void OnUpdateCourseCategory(CCmdUI* cmd);

    CConfigDocument m_config;
    bool m_bCategorySelectable = false;
    CString m_strCurrentCategory;
    bool m_bExamMode = false;
    std::unique_ptr<CQuizEngine> m_quizEngine;

    DECLARE_MESSAGE_MAP()
};

CTheApp* GetTheApp();

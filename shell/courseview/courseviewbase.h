#pragma once
// The HTML view under the course view: the program's link schemes, the built-in pages, printing
// with a print template, Back and Forward, the context menu rule, download progress and the
// script methods every course page can call.
#include "platform/mfc/ui/dispatch.h"
#include "platform/mshtml/htmlview.h"

// Commands of the view.
constexpr UINT ID_FILE_PRINT_PAGE = 57608;
constexpr UINT ID_FILE_PRINT_PREVIEW_PAGE = 57610;
constexpr UINT ID_COURSE_BACK = 8054;
constexpr UINT ID_COURSE_FORWARD = 8055;

class CCourseViewBase : public CHtmlView
{
    DECLARE_DYNCREATE(CCourseViewBase)

public:
    CCourseViewBase();
    ~CCourseViewBase() override;

    virtual void ShowShutdownPage();
    virtual BOOL IsExamMode() { return FALSE; }
    virtual void PrintPage(DWORD command);

    // Goes to the URL (or "empty.html" when it is empty) and waits up to 5000 ms for the load.
    void ShowUrl(const CString& url);
    // Carries out a link of the program's schemes; true when the URL is one (the navigation is
    // then to be cancelled, whatever the link did).
    BOOL HandleProgramLink(const CString& url);
    // The template the print commands use: the "PrintTemplate" setting or "Print%s.html" in the
    // program's folder, with the language abbreviation in place of "%s".
    CString GetPrintTemplatePath();

    void OnInitialUpdate() override;
    HRESULT OnShowContextMenu(DWORD id, LPPOINT pt, IUnknown* commandTarget, IDispatch* reserved) override;
    HRESULT OnGetExternal(IDispatch** external) override;
    void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, CByteArray& postedData, LPCTSTR headers,
                           BOOL* cancel) override;
    void OnProgressChange(long progress, long progressMax) override;
    void OnCommandStateChange(long command, BOOL enable) override;
    void OnDocumentComplete(LPCTSTR url) override;
    BOOL CallNeedsDocument(LPCTSTR member) override;

    BOOL CanGoBack() const { return m_bCanGoBack; }
    BOOL CanGoForward() const { return m_bCanGoForward; }
    BOOL IsPrintingEnabled() const { return m_bPrintingEnabled; }
    BOOL IsClosing() const { return m_bClosing; }
    BOOL IsShutdownPageLoaded() const { return m_bShutdownLoaded; }
    // The process-wide flag of the first initial update (tests start it again).
    static void ResetFirstInitialUpdate() { s_bFirstInitialUpdate = TRUE; }
    // How long ShowUrl and ShowShutdownPage wait at most.
    DWORD m_nLoadWaitMs = 5000;

    // Script methods.
    BOOL IsPraxiumStandAlone();
    BSTR GetUserName();
    void SetUserName(LPCTSTR);
    void SetToolset(short toolset);
    void LoadWorkspace(LPCTSTR name);
    BOOL EvalLmsQA(IDispatch* document, LPCTSTR quiz);
    BOOL InterfaceCommand(short kind, LPCTSTR text);
    BOOL CreateQA(LPCTSTR quiz);

protected:
    void OnFilePrint() { PrintPage(OLECMDID_PRINT); }
    void OnFilePrintPreview() { PrintPage(OLECMDID_PRINTPREVIEW); }
    void OnUpdatePrint(CCmdUI* ui);
    void OnGoBack() { GoBack(); }
    void OnGoForward() { GoForward(); }
    void OnUpdateGoBack(CCmdUI* ui);
    void OnUpdateGoForward(CCmdUI* ui);

    BOOL m_bCanGoForward = FALSE;
    BOOL m_bCanGoBack = FALSE;
    BOOL m_bPrintingEnabled = FALSE;
    BOOL m_bClosing = FALSE;
    BOOL m_bShutdownLoaded = FALSE;
    static BOOL s_bFirstInitialUpdate;

    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()
};

// The pattern with its "%s" replaced by the user interface language's three-letter abbreviation.
CString FormatWithLanguageAbbrev(const CString& pattern);

#pragma once
// The view of the program's document: course pages with the learner's data. On each completed
// load it restores the page's inputs and quiz answers, on leaving it saves them and records the
// visit; its script methods evaluate quizzes, keep scores, run exams and move through the tree.
#include "shell/courseview/courseviewbase.h"

#include <functional>
#include <memory>
#include <vector>

class CUserDataBase;
class CViewContent;
class IQuizState;
struct IHTMLDocument2;

constexpr UINT ID_COURSE_REFRESH = 8062;
constexpr UINT ID_COURSE_FEEDBACK = 9009;

class CCourseView : public CCourseViewBase
{
    DECLARE_DYNCREATE(CCourseView)

public:
    CCourseView();
    ~CCourseView() override;

    BOOL IsExamMode() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, CByteArray& postedData, LPCTSTR headers,
                           BOOL* cancel) override;
    void OnDocumentComplete(LPCTSTR url) override;
    BOOL CallNeedsDocument(LPCTSTR member) override;
    // Leaves the page on screen as a navigation does, from a fresh snapshot, once: before the
    // program closes or the session ends, while the store is still open.
    void LeaveBeforeClosing();
    // LeaveBeforeClosing, then the shutdown page.
    void ShowShutdownPage() override;

    // Goes to the URL with the title as the document's title; an empty URL shows "empty.html".
    void ShowPage(const CString& url, const CString& title);
    // Entering restores the page's inputs and quiz answers and notes the visit start; leaving
    // saves the inputs and records the visit. force: also a page without the course marker.
    void EnterPage(bool force);
    void LeavePage(bool force);
    // The page id: the file title of the location.
    CString GetPageId() const;

    const CString& GetCourseKey() const { return m_strCourseKey; }
    const CString& GetNextCourseKey() const { return m_strNextCourseKey; }
    BOOL IsPageCompleted() const { return m_bPageCompleted; }
    BOOL IsContentActive() const { return m_bContentActive; }
    BOOL IsExamRunning() const { return m_bExamRunning; }
    // Counts the completed loads whose entering has finished (the page's changes applied).
    int GetEnteredCount() const { return m_nEntered; }
    // The mail text of the feedback command for the current page.
    CString BuildFeedbackUrl();

    // Tests replace the Shift-key probe and the shell's opening of the feedback mail (true when
    // a mail program took it).
    static void SetShiftProbe(std::function<bool()> probe);
    static void SetShellOpenHook(std::function<bool(const CString& url)> hook);

    // Script methods.
    BOOL IsPraxiumStandAlone();
    BSTR GetCourseGroup();
    BSTR GetCourseTitle();
    void SetIgnored(LPCTSTR) {}
    BOOL EvalQA(LPCTSTR quiz);
    BOOL EvalQA2(LPCTSTR quiz, LPCTSTR quizFile);
    BSTR GetHistory(LPCTSTR key);
    BOOL ScoInit();
    BOOL ScoFinish();
    BOOL ScoRestore(LPCTSTR key);
    void ScoPreparePrint();
    BOOL ScoIsExamMode();
    BOOL ScoStartExam();
    BOOL ScoFinishExam();
    BOOL ScoLoadScore();
    BOOL ScoSaveScore();
    BSTR GetExamResult();
    void ShowContentTree(BOOL show);
    void ShowNextPage();
    void ShowPrevPage();
    void EnableNavigation(BOOL previous, BOOL next);
    void PrepareDocForPrint(IDispatch* document);
    BOOL SetProperty(LPCTSTR plugIn, short index, LPCTSTR value);
    BSTR GetProperty(LPCTSTR plugIn, short index);
    BOOL ScoCanRunTest();

protected:
    void OnRefresh();
    void OnFeedback();

    CUserDataBase* Store() const;
    CViewContent* Content() const;
    // The page's document when it is the page now shown; null otherwise.
    IHTMLDocument2* CurrentDocument(CComPtr<IHTMLDocument2>& holder) const;
    bool IsCoursePage(IHTMLDocument2* document, const CString& pageId) const;
    void EnterPageWith(IHTMLDocument2* document, bool force);
    void LeavePageWith(IHTMLDocument2* document, bool force);
    // Leaves the page before another one loads: with force while its content object is active
    // (which ends it), else without force once its load had completed.
    void LeaveForNavigation();
    void ApplyFaultSimulation(IHTMLDocument2* document);
    // A quiz state filled with the course's stored scores; has: the store holds data for the key.
    std::unique_ptr<IQuizState> LoadScores(bool* has = nullptr);

    CString m_strCourseKey;
    CString m_strNextCourseKey;
    std::vector<CString> m_finishedExams;  // course keys of the exams finished in this run
    bool ExamFinished() const;
    BOOL m_bPageCompleted = FALSE;
    BOOL m_bContentActive = FALSE;
    BOOL m_bExamRunning = FALSE;
    BOOL m_bFollowingNavigation = FALSE;  // the tree is being told which page is on its way
    int m_nEntered = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()
};

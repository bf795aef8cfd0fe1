#pragma once
// The exam bar at the bottom of the main window: Back, Next and Finish, the question counter and
// the time left; it drives the frame through CNavigator. And the toolbar's instruments button,
// whose drop-down lists the open card's and the plug-ins' instruments.
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/mfctoolbar.h"

#include <cstdint>
#include <functional>

// What the exam bar asks of the frame, in this order.
class CNavigator
{
public:
    virtual void OnExamStarted() = 0;
    virtual void GoBack() = 0;
    virtual void GoNext() = 0;
    // Asks whether the exam really ends; true on Yes.
    virtual bool ConfirmFinish() = 0;
    virtual void FinishExam() = 0;

protected:
    ~CNavigator() = default;
};

constexpr UINT IDC_NAV_BACK = 201, IDC_NAV_NEXT = 202, IDC_NAV_FINISH = 203;
constexpr UINT_PTR kNavTimerId = 0xE002;
constexpr UINT kNavTimerPeriod = 200;

class CNavBar : public CPane
{
public:
    // Seconds since 1970; tests give their own clock.
    using Clock = std::function<int64_t()>;

    CNavBar();
    ~CNavBar() override;

    // The pane with its three buttons (texts of string 9014) and its font.
    BOOL Create(CWnd* parent, DWORD style, UINT id);
    void SetNavigator(CNavigator* navigator) { m_pNavigator = navigator; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetQuestionCount(int count) { m_nQuestions = count; }
    int GetQuestionCount() const { return m_nQuestions; }
    void SetTimeLimit(int seconds) { m_nTimeLimit = seconds; }
    int GetTimeLimit() const { return m_nTimeLimit; }
    int GetCurrentQuestion() const { return m_nCurrent; }
    bool IsRunning() const { return m_bRunning; }
    // Stops the clock and the buttons and tells the frame; with ask, only when it confirms.
    void StopExam(bool ask);

    // The full width by 40.
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    // The counter and the time left as they are drawn now ("" while not running).
    CString GetQuestionText() const;
    CString GetRemainingTimeText() const;
    // Where the time is drawn: right-aligned at the bar's right edge.
    CRect GetTimeRect(CDC* dc) const;
    // The bar's face, counter and time on a device context.
    void Draw(CDC* dc);

    CButton m_wndBack, m_wndNext, m_wndFinish;

    void OnBack();
    void OnNext();
    void OnFinish();
    void OnPaint();
    void OnTimer(UINT_PTR id);

protected:
    int64_t Now() const;
    // Seconds left; negative or zero once the limit is reached.
    int64_t Remaining() const;

    CNavigator* m_pNavigator = nullptr;
    Clock m_clock;
    int m_nQuestions = 4;
    int m_nTimeLimit = 90;
    CFont m_font;
    int64_t m_tStart = 0;
    bool m_bRunning = false;
    UINT_PTR m_nTimer = 0;
    int m_nCurrent = 1;
    CRect m_rectTime{0, 10, 0, 40};
    DECLARE_MESSAGE_MAP()
};

// Where the instruments button gets its menu: the main frame.
class IInstrumentMenuSource
{
public:
    // A new pop-up of the card's and the plug-ins' instruments; the caller destroys it.
    virtual HMENU CreateInstrumentPopup() = 0;

protected:
    ~IInstrumentMenuSource() = default;
};

class CToolbarButtonVI : public CMFCToolBarMenuButton
{
    DECLARE_SERIAL(CToolbarButtonVI)

public:
    CToolbarButtonVI();
    // The command's image comes from the command manager.
    explicit CToolbarButtonVI(UINT id);
    // No menu while the toolbar is customised or the button is disabled; else the frame's
    // instrument pop-up.
    HMENU CreateMenu() const override;
};

/*
 * Runs a timed exam from a row of three buttons. The first Next starts the clock and the timer,
 * later presses move between the questions, and StopExam ends the exam, either from Finish or when
 * the timer finds no time left. The handlers change the running flag, the current question and the
 * start time, and the drawing code works its texts out from these at each paint. Moves and the end
 * are passed to the frame through CNavigator, which may be unset. The toolbar button at the end
 * gets its menu from the frame as well.
 */
#include "shell/navbar.h"

#include <algorithm>

#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/frame.h"
#include "resources/praxium/ids/shell.h"

#include <ctime>

namespace {

// The framework's time-span codes: %H hours, %M minutes, %S seconds (two digits each), %D days,
// %% a percent sign. Hours count the whole span, so a long exam never shows a day's wrap.
CString FormatSpan(const CString& format, int64_t seconds)
{
    // A span already over shows as zero instead of with minus signs.
    if (seconds < 0) seconds = 0;
    CString out;
    for (int i = 0; i < format.GetLength(); ++i) {
        char16_t c = format[i];
        // A percent sign at the very end has no code after it and is copied as it is.
        if (c != u'%' || i + 1 == format.GetLength()) {
            out += c;
            continue;
        }
        char16_t code = format[++i];
        CString part;
        switch (code) {
        // With "%H:%M:%S", 5025 seconds give "01:23:45": 5025 / 3600 = 1, 83 minutes % 60 = 23,
        // 5025 % 60 = 45.
        case u'H': part.Format(u"%02d", static_cast<int>(seconds / 3600)); break;
        case u'M': part.Format(u"%02d", static_cast<int>(seconds / 60 % 60)); break;
        case u'S': part.Format(u"%02d", static_cast<int>(seconds % 60)); break;
        case u'D': part.Format(u"%d", static_cast<int>(seconds / 86400)); break;
        case u'%': part = u"%"; break;
        default:
            // An unknown code stays in the text together with its percent sign.
            part += u'%';
            part += code;
            break;
        }
        out += part;
    }
    return out;
}

// The index-th part, from zero, of a list split by semicolons: index 1 of "A;BC;D" skips to
// position 2 and gives "BC". Too few parts give an empty text, and the last part runs to the end.
CString Field(const CString& text, int index)
{
    int start = 0;
    for (int i = 0; i < index; ++i) {
        int semi = text.Find(u';', start);
        if (semi < 0) return CString();
        start = semi + 1;
    }
    int end = text.Find(u';', start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

}  // namespace

BEGIN_MESSAGE_MAP(CNavBar, CPane)
ON_BN_CLICKED(IDC_NAV_BACK, OnBack)
ON_BN_CLICKED(IDC_NAV_NEXT, OnNext)
ON_BN_CLICKED(IDC_NAV_FINISH, OnFinish)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

CNavBar::CNavBar() = default;

CNavBar::~CNavBar()
{
    if (m_nTimer && m_hWnd) KillTimer(m_nTimer);
}

BOOL CNavBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!CPane::Create(nullptr, style, CRect(0, 0, 400, 40), parent, id, 0)) return FALSE;
    m_font.CreateFont(20, 0, 0, 0, 500, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, u"Verdana");
    CString texts;
    texts.LoadString(IDS_NAV_BUTTONS);
    // Buttons, ids and the parts of the string must keep the same order, as one index serves all
    // three.
    CButton* buttons[] = {&m_wndBack, &m_wndNext, &m_wndFinish};
    const UINT ids[] = {IDC_NAV_BACK, IDC_NAV_NEXT, IDC_NAV_FINISH};
    CRect r(10, 8, 110, 32);
    for (int i = 0; i < 3; ++i) {
        if (!buttons[i]->Create(Field(texts, i), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, ids[i])) return FALSE;
        buttons[i]->SetFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
        // Buttons 100 wide at a step of 110 have their left edges at 10, 120 and 230, so Finish
        // ends at 330.
        r.OffsetRect(110, 0);
    }
    // Until the exam starts only Next works, as it is also the start button.
    m_wndBack.EnableWindow(FALSE);
    m_wndFinish.EnableWindow(FALSE);
    return TRUE;
}

CSize CNavBar::CalcFixedLayout(BOOL, BOOL) { return CSize(32767, 40); }

int64_t CNavBar::Now() const { return m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr)); }

// Worked out from the start time and not counted down, so late timer messages do no harm: limit
// 90, started at 1000, now 1030 leaves 60.
int64_t CNavBar::Remaining() const { return m_nTimeLimit - (Now() - m_tStart); }

void CNavBar::OnNext()
{
    if (!m_bRunning) {
        m_tStart = Now();
        m_bRunning = true;
        m_nTimer = SetTimer(kNavTimerId, kNavTimerPeriod);
        // The first press goes on into the ordinary step below, whose increment makes this
        // question 1.
        m_nCurrent = 0;
        if (m_nQuestions == 1) m_wndNext.EnableWindow(FALSE);
        m_wndFinish.EnableWindow(TRUE);
        if (m_pNavigator) m_pNavigator->OnExamStarted();
    }
    ++m_nCurrent;
    if (m_pNavigator) m_pNavigator->GoNext();
    // never past the last question, also for a course that counts none
    if (m_nCurrent >= m_nQuestions) m_wndNext.EnableWindow(FALSE);
    m_wndBack.EnableWindow(m_nCurrent > 1);
    Invalidate();
}

void CNavBar::OnBack()
{
    // Also covers the time before the start, when m_nCurrent is 1.
    if (m_nCurrent <= 1) return;
    --m_nCurrent;
    if (m_pNavigator) m_pNavigator->GoBack();
    m_wndBack.EnableWindow(m_nCurrent > 1);
    m_wndNext.EnableWindow(m_nCurrent < m_nQuestions);
    Invalidate();
}

void CNavBar::OnFinish() { StopExam(true); }

void CNavBar::StopExam(bool ask)
{
    if (ask && m_pNavigator && !m_pNavigator->ConfirmFinish()) return;
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    m_bRunning = false;
    m_wndBack.EnableWindow(FALSE);
    m_wndNext.EnableWindow(FALSE);
    m_wndFinish.EnableWindow(FALSE);
    Invalidate();
    // The frame is told last, with the timer gone and the running flag cleared, so a timer message
    // handled meanwhile cannot end the exam again.
    if (m_pNavigator) m_pNavigator->FinishExam();
}

void CNavBar::OnTimer(UINT_PTR id)
{
    if (id != kNavTimerId) {
        Default();
        return;
    }
    // A timer message still queued when the exam stopped, or one posted by Draw, may arrive late.
    if (!m_bRunning) return;
    // the time is up: the exam ends without a question
    if (Remaining() <= 0) {
        StopExam(false);
        return;
    }
    CClientDC dc(this);
    CRect r = GetTimeRect(&dc);
    InvalidateRect(&r);
}

CString CNavBar::GetQuestionText() const
{
    if (!m_bRunning) return CString();
    CString fmt, text;
    fmt.LoadString(IDS_NAV_QUESTION);
    // The resource text must take two integers, the current question and then the count.
    text.Format(fmt.GetString(), m_nCurrent, m_nQuestions);
    return text;
}

CString CNavBar::GetRemainingTimeText() const
{
    if (!m_bRunning) return CString();
    int64_t left = Remaining();
    if (left <= 0) return CString();
    CString fmt;
    fmt.LoadString(left >= 3600 ? IDS_NAV_TIME_HMS : IDS_NAV_TIME_MS);
    return FormatSpan(fmt, left);
}

CRect CNavBar::GetTimeRect(CDC* dc) const
{
    CRect client;
    GetClientRect(&client);
    // Only top and bottom come from the stored rectangle. The sides follow the window and the
    // text: a client width of 800 and a text 96 wide give a left edge of 700.
    CRect r = m_rectTime;
    r.right = client.Width();
    CString text = GetRemainingTimeText();
    int width = 0;
    if (dc && !text.IsEmpty()) {
        CFont* old = dc->SelectObject(const_cast<CFont*>(&m_font));
        width = dc->GetTextExtent(text).cx;
        dc->SelectObject(old);
    }
    r.left = r.right - width - 4;
    return r;
}

void CNavBar::Draw(CDC* dc)
{
    PaintBackground(dc);
    if (!m_bRunning) return;
    if (Remaining() <= 0) {
        // ended outside the paint, so the frame's work does not run inside it
        PostMessage(WM_TIMER, kNavTimerId);
    }
    int mode = dc->SetBkMode(TRANSPARENT);
    CFont* old = dc->SelectObject(&m_font);
    CString time = GetRemainingTimeText();
    if (!time.IsEmpty()) m_rectTime = GetTimeRect(dc);
    // the counter's place, moved left on a narrow window so that it never covers the time
    CRect question(450, 10, 600, 40);
    if (!time.IsEmpty() && question.right > m_rectTime.left - 8) {
        const int shift = question.right - (m_rectTime.left - 8);
        // With the time's left edge at 590 the counter may reach 582, so it moves left by 600 -
        // 582 = 18. The shift stops at 110, which keeps the counter at 340 or more, clear of the
        // Finish button.
        question.OffsetRect(-std::min(shift, question.left - 340), 0);
    }
    dc->DrawText(GetQuestionText(), &question, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    if (!time.IsEmpty()) dc->DrawText(time, &m_rectTime, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    dc->SelectObject(old);
    dc->SetBkMode(mode);
}

void CNavBar::OnPaint()
{
    CPaintDC dc(this);
    Draw(&dc);
}

// ---- the instruments button --------------------------------------------------------------------

IMPLEMENT_SERIAL(CToolbarButtonVI, CMFCToolBarMenuButton, 1)

CToolbarButtonVI::CToolbarButtonVI() = default;

CToolbarButtonVI::CToolbarButtonVI(UINT id) : CMFCToolBarMenuButton(id, nullptr, GetCmdMgr()->GetCmdImage(id)) {}

HMENU CToolbarButtonVI::CreateMenu() const
{
    if (CMFCToolBar::IsCustomizeMode() || (m_nStyle & TBBS_DISABLED)) return nullptr;
    IInstrumentMenuSource* source = nullptr;
    if (CWnd* bar = GetParentWnd())
        source = dynamic_cast<IInstrumentMenuSource*>(bar->GetTopLevelFrame());
    // Without a bar, or when its top-level frame is no menu source, the main window is tried.
    if (!source) source = dynamic_cast<IInstrumentMenuSource*>(AfxGetMainWnd());
    return source ? source->CreateInstrumentPopup() : nullptr;
}

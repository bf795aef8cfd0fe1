// Property sheets and tooltips.
#include "platform/mfc/ui/propsheet.h"
#include "platform/mfc/ui/dlgtemplate.h"

#include "platform/mfc/ui/qt/core.h"

#include <QHelpEvent>
#include <QToolTip>

using namespace mfcui;

// Runs tabbed property sheets as modal dialogs and shows tooltips through the toolkit's tip
// events. DoModal measures each page, builds the sheet with its tab control and buttons, then
// pumps a modal loop; the tab, button and key messages that arrive there lead back to page
// switching and Apply. A page's window is made when the page is first shown, and m_active ties the
// visible page to the selected tab. The tooltip part keeps a list of tools and hangs one event
// filter on their widgets, which looks the text up at the moment a tip is asked for.
CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId), m_nCaptionId(captionId) {}

// Returns true at once for a page that already has a window, so each switch can call it. The style
// is patched in a copy, leaving m_template as loaded.
bool CPropertyPage::EnsureCreated(CWnd* parent)
{
    if (m_hWnd) return true;
    if (!LoadTemplate()) return false;
    // a page is a child of the sheet whatever its template says
    std::vector<BYTE> t = m_template;
    auto parsed = DialogTemplate::Parse(t.data(), t.size());
    if (!parsed) return false;
    // An extended template starts with version, signature, help id and extended style, 12 bytes in
    // all, before its style; a plain one starts with the style.
    size_t styleAt = parsed->extended ? 12 : 0;
    DWORD style = (parsed->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) | WS_CHILD;
    // Written low byte first, as templates store it: WS_CHILD, 0x40000000, ends up as 0x40 in the
    // fourth byte.
    for (int i = 0; i < 4; ++i) t[styleAt + static_cast<size_t>(i)] = static_cast<BYTE>(style >> (8 * i));
    // The template's title is known only from here on; a caption set earlier wins over it.
    if (m_strCaption.IsEmpty()) m_strCaption = parsed->title;
    return CreateIndirect(t, parent) != FALSE;
}

CString CPropertyPage::GetCaption() const
{
    CString c = m_strCaption;
    if (c.IsEmpty() && m_nCaptionId) c.LoadString(m_nCaptionId);
    return c;
}

void CPropertyPage::SetModified(BOOL changed)
{
    m_bModified = changed;
    if (m_pSheet) m_pSheet->OnPageModified();
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT select)
    : m_pParentWnd(parent), m_caption(caption ? caption : u""), m_select(select)
{
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT select) : m_pParentWnd(parent), m_select(select)
{
    m_caption.LoadString(captionId);
}

// Destroys the sheet's window only; the pages belong to whoever added them.
CPropertySheet::~CPropertySheet()
{
    if (m_hWnd) DestroyWindow();
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    page->m_pSheet = this;
    m_pages.push_back(page);
    if (m_hWnd) m_tab.InsertItem(GetPageCount() - 1, page->GetCaption());
}

void CPropertySheet::RemovePage(int i)
{
    if (i < 0 || i >= GetPageCount()) return;
    CPropertyPage* p = m_pages[static_cast<size_t>(i)];
    if (p->m_hWnd) p->DestroyWindow();
    // Erased before a new page is chosen, so index i now names the page that followed the removed
    // one.
    m_pages.erase(m_pages.begin() + i);
    if (m_hWnd) {
        m_tab.DeleteItem(i);
        if (m_active == i) {
            // With no active page, SetActivePage neither asks the removed page for leave nor takes
            // index i for already shown. Removing page 2 of 0..2 activates min(2, 1) = 1.
            m_active = -1;
            SetActivePage(std::min(i, GetPageCount() - 1));
        } else if (m_active > i) {
            // The same page stays active, one place further left.
            --m_active;
        }
    }
}

CPropertyPage* CPropertySheet::GetPage(int i) const
{
    return i >= 0 && i < GetPageCount() ? m_pages[static_cast<size_t>(i)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_active); }

void CPropertySheet::Layout()
{
    CRect client;
    GetClientRect(&client);
    int m = 7, bh = 23, bw = 75;
    m_tab.MoveWindow(m, m, client.Width() - 2 * m, client.Height() - 3 * m - bh);
    int y = client.Height() - m - bh;
    m_apply.MoveWindow(client.Width() - m - bw, y, bw, bh);
    // For a client width of 400 the buttons start at 318 (Apply), 239 (Cancel) and 161 (OK),
    // leaving gaps of 4 and 3 pixels.
    m_cancel.MoveWindow(client.Width() - 2 * (m + bw) + m / 2, y, bw, bh);
    m_ok.MoveWindow(client.Width() - 3 * (m + bw) + m, y, bw, bh);
    if (CPropertyPage* p = GetActivePage()) {
        CRect r;
        // The tab's rectangle goes from screen to sheet coordinates, then shrinks to the display
        // area below the tabs, because pages are children of the sheet and not of the tab control.
        m_tab.GetWindowRect(&r);
        ScreenToClient(&r);
        m_tab.AdjustRect(FALSE, &r);
        p->MoveWindow(&r);
    }
}

// The old page may refuse to go and the new one to come; either refusal puts the tab selection
// back and leaves m_active alone. An index out of range returns FALSE, the current one TRUE
// without any callbacks.
BOOL CPropertySheet::SetActivePage(int i)
{
    CPropertyPage* next = GetPage(i);
    if (!next || i == m_active) return next != nullptr;
    if (CPropertyPage* cur = GetActivePage())
        if (cur->m_hWnd && !cur->OnKillActive()) {
            m_tab.SetCurSel(m_active);
            return FALSE;
        }
    if (!next->EnsureCreated(this)) return FALSE;
    if (!next->OnSetActive()) {
        m_tab.SetCurSel(m_active);
        return FALSE;
    }
    if (CPropertyPage* cur = GetActivePage())
        if (cur->m_hWnd) cur->ShowWindow(SW_HIDE);
    m_active = i;
    m_tab.SetCurSel(i);
    // Needs m_active already changed, since Layout places the active page only.
    Layout();
    next->ShowWindow(SW_SHOW);
    return TRUE;
}

void CPropertySheet::OnPageModified()
{
    bool any = false;
    for (auto* p : m_pages) any = any || p->IsModified();
    if (m_apply.m_hWnd) m_apply.EnableWindow(any);
}

// Stops at the first page that refuses, while pages before it stay applied and unmodified. Pages
// that were never opened have no window and are skipped.
BOOL CPropertySheet::Apply()
{
    if (CPropertyPage* cur = GetActivePage())
        if (cur->m_hWnd && !cur->OnKillActive()) return FALSE;
    for (auto* p : m_pages)
        if (p->m_hWnd) {
            if (!p->OnApply()) return FALSE;
            p->SetModified(FALSE);
        }
    return TRUE;
}

void CPropertySheet::EndDialog(int result) { EndModalLoop(result); }

LRESULT CPropertySheet::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND && lp) {
        switch (LOWORD(wp)) {
        case IDOK:
            if (Apply()) EndModalLoop(IDOK);
            return 0;
        case IDCANCEL:
            for (auto* p : m_pages)
                if (p->m_hWnd) p->CDialog::OnCancel();
            EndModalLoop(IDCANCEL);
            return 0;
        case ID_APPLY_NOW: Apply(); return 0;
        }
    }
    if (msg == WM_NOTIFY && lp) {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (hdr->hwndFrom == m_tab.m_hWnd) {
            if (hdr->code == TCN_SELCHANGING) {
                CPropertyPage* cur = GetActivePage();
                return cur && cur->m_hWnd && !cur->OnKillActive();  // non-zero keeps the page
            }
            // The page being left was already asked in TCN_SELCHANGING, so OnKillActive is not
            // called again; the control has moved its selection by now and a failure must move it
            // back.
            if (hdr->code == TCN_SELCHANGE) {
                int want = m_tab.GetCurSel();
                int was = m_active;
                CPropertyPage* next = GetPage(want);
                if (next && next->EnsureCreated(this) && next->OnSetActive()) {
                    if (CPropertyPage* cur = GetPage(was))
                        if (cur->m_hWnd) cur->ShowWindow(SW_HIDE);
                    m_active = want;
                    Layout();
                    next->ShowWindow(SW_SHOW);
                } else {
                    m_tab.SetCurSel(was);
                }
                return 0;
            }
        }
    }
    if (msg == WM_CLOSE) {
        EndModalLoop(IDCANCEL);
        return 0;
    }
    if (msg == WM_SIZE) Layout();
    return CWnd::WindowProc(msg, wp, lp);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg)
{
    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSCHAR) {
        if (CPropertyPage* p = GetActivePage())
            if (p->m_hWnd && ::IsDialogMessage(p->m_hWnd, msg)) return TRUE;
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
            // The button's handle goes along because WindowProc acts on WM_COMMAND only when
            // lParam is non-zero.
            PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(m_cancel.m_hWnd));
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

INT_PTR CPropertySheet::DoModal()
{
    if (m_pages.empty()) return -1;
    // the sheet is as large as its largest page needs
    int w = 200, h = 120;
    for (auto* p : m_pages) {
        // Creating the page also fetches its title from the template, which the tab captions below
        // rely on. The window is parentless and only measured, so it goes away again.
        if (!p->EnsureCreated(nullptr)) continue;
        CRect r;
        p->GetClientRect(&r);
        w = std::max(w, static_cast<int>(r.Width()));
        h = std::max(h, static_cast<int>(r.Height()));
        p->DestroyWindow();
    }
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // The extra size leaves room for frame, tabs and buttons: the minimum page of 200 x 120 gives
    // a sheet of 230 x 220.
    if (!CreateEx(WS_EX_DLGMODALFRAME, nullptr, m_caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, w + 30, h + 100,
                  owner ? owner->m_hWnd : nullptr, nullptr))
        return -1;
    m_tab.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 10, 10), this, 0x3020);
    m_ok.Create(u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, CRect(0, 0, 10, 10), this, IDOK);
    m_cancel.Create(u"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 10, 10), this, IDCANCEL);
    m_apply.Create(u"&Apply", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, CRect(0, 0, 10, 10), this, ID_APPLY_NOW);
    for (int i = 0; i < GetPageCount(); ++i) m_tab.InsertItem(i, m_pages[static_cast<size_t>(i)]->GetCaption());
    Layout();
    SetActivePage(std::min<int>(static_cast<int>(m_select), GetPageCount() - 1));
    CenterWindow(owner);
    // Must precede ShowWindow, as the toolkit ignores a change of modality on a visible window.
    if (Window* win = W(m_hWnd)) win->host->setWindowModality(Qt::ApplicationModal);
    ShowWindow(SW_SHOW);
    int r = RunModalLoop(0);
    for (auto* p : m_pages)
        if (p->m_hWnd) p->DestroyWindow();
    // Without this a second DoModal would find the selected page already active and never create
    // it.
    m_active = -1;
    DestroyWindow();
    return r;
}

// ---- tooltips ------------------------------------------------------------------------------------

class TipFilter : public QObject
{
public:
    explicit TipFilter(CToolTipCtrl* c) : ctrl(c) {}
    CToolTipCtrl* ctrl;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Returning false hands the event on to the widget's normal handling.
        if (e->type() != QEvent::ToolTip || !ctrl->m_active) return false;
        Window* w = WindowOfWidget(o);
        if (!w) return false;
        auto* he = static_cast<QHelpEvent*>(e);
        POINT p{he->globalPos().x(), he->globalPos().y()};
        ::ScreenToClient(w->h, &p);
        CString t = ctrl->TextAt(CWnd::FromHandle(w->h), p);
        if (t.IsEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QString text = QStr(t.str());
        // The text is escaped because the paragraph turns it into rich text; pre-wrap keeps its
        // own line breaks. A width of 0 or less shows the string as given.
        if (ctrl->m_maxWidth > 0) text = "<p style='white-space:pre-wrap; max-width:" + QString::number(ctrl->m_maxWidth) + "px'>" + text.toHtmlEscaped() + "</p>";
        QToolTip::showText(he->globalPos(), text, static_cast<QWidget*>(o));
        return true;
    }
};

// Deleting the filter also detaches it from every widget it was installed on.
CToolTipCtrl::~CToolTipCtrl() { delete static_cast<TipFilter*>(m_filter); }

BOOL CToolTipCtrl::Create(CWnd*, DWORD)
{
    EnsureApp();
    if (!m_filter) m_filter = new TipFilter(this);
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, LPCTSTR text, LPCRECT rect, UINT_PTR id)
{
    if (!tool || !tool->m_hWnd) return FALSE;
    if (!m_filter) Create(nullptr);
    // No rectangle means the whole window is the tool.
    Tool t{tool->m_hWnd, id, rect == nullptr, rect ? *rect : RECT{}, text ? text : u""};
    m_tools.push_back(t);
    if (Window* w = W(tool->m_hWnd)) {
        w->host->installEventFilter(static_cast<TipFilter*>(m_filter));
        // A control's inner widget gets tip events of its own, so both it and the host are
        // watched.
        if (w->control && w->control->widget) w->control->widget->installEventFilter(static_cast<TipFilter*>(m_filter));
    }
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, UINT textId, LPCRECT rect, UINT_PTR id)
{
    CString s;
    s.LoadString(textId);
    return AddTool(tool, s, rect, id);
}

void CToolTipCtrl::DelTool(CWnd* tool, UINT_PTR id)
{
    HWND h = tool ? tool->m_hWnd : nullptr;
    m_tools.erase(std::remove_if(m_tools.begin(), m_tools.end(), [&](const Tool& t) { return t.wnd == h && t.id == id; }),
                  m_tools.end());
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* tool, UINT_PTR id)
{
    for (Tool& t : m_tools)
        if (tool && t.wnd == tool->m_hWnd && t.id == id) t.text = text ? text : u"";
}

void CToolTipCtrl::Activate(BOOL a) { m_active = a != 0; }

int CToolTipCtrl::SetMaxTipWidth(int w)
{
    int old = m_maxWidth;
    m_maxWidth = w;
    return old;
}

// The first matching tool in order of adding wins. Right and bottom edges are outside, so a
// rectangle 0..10 covers 0 to 9.
CString CToolTipCtrl::TextAt(CWnd* tool, POINT p) const
{
    if (!tool) return {};
    for (const Tool& t : m_tools) {
        if (t.wnd != tool->m_hWnd) continue;
        if (t.whole || (p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top && p.y < t.rect.bottom)) return t.text;
    }
    return {};
}

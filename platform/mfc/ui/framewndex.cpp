#include "platform/mfc/ui/framewndex.h"

#include "platform/mfc/ui/dc.h"

// ---- status bar --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMFCStatusBar, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CMFCStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW),
                                      reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    if (!CWnd::Create(cls, u"", style | WS_CHILD, CRect(0, 0, 100, GetHeight()), parent, id)) return FALSE;
    if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) frame->RecalcLayout();
    return TRUE;
}

int CMFCStatusBar::GetHeight() const
{
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC tm{};
    ::GetTextMetrics(dc, &tm);
    SIZE sz{};
    ::GetTextExtentPoint32W(dc, u"Ag", 2, &sz);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    const int text = std::max<int>(static_cast<int>(tm.tmHeight), static_cast<int>(sz.cy));
    return std::max(text, 13) + 9;
}

BOOL CMFCStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_panes.clear();
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    for (int i = 0; i < count; ++i) {
        Pane p{ids[i], CString(), 0};
        if (p.id != ID_SEPARATOR) {
            p.text.LoadString(p.id);
            SIZE sz{};
            ::GetTextExtentPoint32W(dc, p.text.GetString(), p.text.GetLength(), &sz);
            p.width = static_cast<int>(sz.cx) + 12;
        }
        m_panes.push_back(p);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    if (m_hWnd) {
        Invalidate();
        if (auto* frame = dynamic_cast<CFrameWnd*>(GetParent())) frame->RecalcLayout();
    }
    return TRUE;
}

UINT CMFCStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

int CMFCStatusBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

BOOL CMFCStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    CString t(text ? text : u"");
    if (m_panes[static_cast<size_t>(index)].text == t) return TRUE;
    m_panes[static_cast<size_t>(index)].text = t;
    if (m_hWnd) {
        CRect r;
        GetItemRect(index, &r);
        InvalidateRect(&r);
        if (update) UpdateWindow();
    }
    return TRUE;
}

CString CMFCStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

void CMFCStatusBar::GetItemRect(int index, LPRECT rect) const
{
    CRect client;
    GetClientRect(&client);
    // panes after the first are laid out from the right edge
    int right = client.right - 2;
    for (int i = GetCount() - 1; i >= 0; --i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        int left = i == 0 ? client.left + 2 : right - p.width;
        if (i == index) {
            *rect = CRect(left, client.top + 3, right, client.bottom - 2);
            return;
        }
        right = left - 2;
    }
    *rect = CRect();
}

void CMFCStatusBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    dc.FillSolidRect(client.left, client.top, client.Width(), 1, ::GetSysColor(COLOR_BTNSHADOW));
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        if (i > 0) dc.Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        CRect t = r;
        t.DeflateRect(4, 0);
        dc.DrawText(m_panes[static_cast<size_t>(i)].text, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

// ---- menu bar ----------------------------------------------------------------------------------

BOOL CMFCMenuBar::Create(CFrameWnd* frame, UINT)
{
    if (!frame || !frame->m_hWnd) return FALSE;
    m_pFrame = frame;
    return TRUE;
}

BOOL CMFCMenuBar::CreateFromMenu(HMENU menu)
{
    if (!m_pFrame) return FALSE;
    if (!menu) menu = m_pFrame->m_hMenuDefault;
    m_hMenu = menu;
    return ::SetMenu(m_pFrame->m_hWnd, menu);
}

void CMFCMenuBar::DestroyBar()
{
    if (m_pFrame && m_pFrame->m_hWnd && ::IsWindow(m_pFrame->m_hWnd)) ::SetMenu(m_pFrame->m_hWnd, nullptr);
    m_pFrame = nullptr;
    m_hMenu = nullptr;
}

// ---- frame -------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFrameWndEx, CFrameWnd)
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIEx)
ON_WM_CLOSE()
END_MESSAGE_MAP()

LRESULT CFrameWndEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MENUSELECT) {
        OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

CMFCStatusBar* CFrameWndEx::GetMessageBar() const
{
    HWND bar = m_hWnd ? ::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR) : nullptr;
    return bar ? dynamic_cast<CMFCStatusBar*>(CWnd::FromHandlePermanent(bar)) : nullptr;
}

void CFrameWndEx::RecalcLayout(BOOL)
{
    CRect r;
    GetClientRect(&r);
    int bottom = r.Height();
    if (CMFCStatusBar* bar = GetMessageBar()) {
        int h = bar->GetHeight();
        bottom = std::max(0, bottom - h);
        bar->MoveWindow(0, bottom, r.Width(), h);
        if (!m_bIdleShown && bar->GetCount() > 0) {
            m_bIdleShown = true;
            SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE_ID);
        }
    }
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)) ::MoveWindow(pane, 0, 0, r.Width(), bottom, TRUE);
}

LRESULT CFrameWndEx::OnSetMessageString(WPARAM id, LPARAM text)
{
    CString message;
    if (id) {
        // the status text is the part of the prompt before its tooltip
        message.LoadString(static_cast<UINT>(id));
        int nl = message.Find(u'\n');
        if (nl >= 0) message = message.Left(nl);
    } else if (text) {
        message = reinterpret_cast<LPCTSTR>(text);
    }
    UINT last = m_nIDLastMessage;
    m_nIDLastMessage = static_cast<UINT>(id);
    if (CMFCStatusBar* bar = GetMessageBar()) bar->SetPaneText(0, message);
    return last;
}

void CFrameWndEx::OnMenuSelect(UINT id, UINT flags, HMENU menu)
{
    if (flags == 0xFFFF && !menu) {
        m_nIDTracking = 0;
        SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE_ID);
        return;
    }
    // a pop-up or a separator has no prompt
    m_nIDTracking = (flags & (MF_POPUP | MF_SEPARATOR)) || id == 0 ? 0 : id;
    if (m_nIDTracking) SendMessage(WM_SETMESSAGESTRING, m_nIDTracking);
    else if (CMFCStatusBar* bar = GetMessageBar()) bar->SetPaneText(0, u"");
}

LRESULT CFrameWndEx::OnIdleUpdateCmdUIEx(WPARAM w, LPARAM l) { return CFrameWnd::OnIdleUpdateCmdUI(w, l); }

void CFrameWndEx::OnClose()
{
    // the main window's placement is kept for the next start
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        WINDOWPLACEMENT wp{};
        if (GetWindowPlacement(&wp)) {
            int show = static_cast<int>(wp.showCmd);
            if (show == SW_SHOWMINIMIZED) show = SW_SHOWNORMAL;
            app->StoreWindowPlacement(CRect(wp.rcNormalPosition), static_cast<int>(wp.flags), show);
        }
        app->SaveStdProfileSettings();
    }
    DestroyWindow();
}

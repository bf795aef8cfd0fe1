/*
 * Draws and lays out a status bar, attaches a menu bar to a frame, and arranges docked panes
 * around the frame's client view. RecalcLayout is the centre: it takes the status bar's strip off
 * the client area, then the docked panes' strips, and gives the rest to the first pane. Creating
 * the status bar, changing its indicators or docking a pane leads back to it. Menu selections and
 * idle messages travel as WM_SETMESSAGESTRING and end as text in pane 0 of the status bar. The bar
 * must be created before its indicators can appear on screen, and under the id AFX_IDW_STATUS_BAR
 * for the frame to find it.
 */
#include "platform/mfc/ui/framewndex.h"

#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/menu.h"

#include <algorithm>

// ---- status bar --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMFCStatusBar, CBasePane)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CMFCStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW),
                                      reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    // One style value carries two sets of flags: the low 16 bits are the pane's own styles, the
    // high 16 bits are window styles passed to the window's creation.
    m_dwStyle = (style & 0xFFFF) | CBRS_ALIGN_BOTTOM;
    // The width of 100 is temporary; a parent frame sets the real place and size in RecalcLayout.
    // A parent of another class has to position the bar itself.
    if (!CWnd::Create(cls, u"", (style & 0xFFFF0000) | WS_CHILD, CRect(0, 0, 100, GetHeight()), parent, id)) return FALSE;
    if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) frame->RecalcLayout();
    return TRUE;
}

int CMFCStatusBar::GetHeight() const
{
    // Create calls this before the window exists. The handle is then null, and GetDC gives the
    // screen's context, which serves for measuring.
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC tm{};
    ::GetTextMetrics(dc, &tm);
    SIZE sz{};
    ::GetTextExtentPoint32W(dc, u"Ag", 2, &sz);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    const int text = std::max<int>(static_cast<int>(tm.tmHeight), static_cast<int>(sz.cy));
    // Text counts as at least 13 pixels high, and 9 more are added for borders and spacing. A
    // 16-pixel font gives 25, and the least possible height is 22.
    return std::max(text, 13) + 9;
}

// Replaces all panes, so texts, styles and progress set earlier are lost. Widths are measured with
// the same stock font that OnPaint uses; another font there would need the same change here.
BOOL CMFCStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_panes.clear();
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    for (int i = 0; i < count; ++i) {
        Pane p{ids[i], CString(), 0};
        // A leading separator becomes the borderless message area that takes the spare width.
        // Separators further along do not get this style.
        if (i == 0 && p.id == ID_SEPARATOR) p.style = SBPS_STRETCH | SBPS_NOBORDERS;
        if (p.id != ID_SEPARATOR) {
            p.text.LoadString(p.id);
            SIZE sz{};
            ::GetTextExtentPoint32W(dc, p.text.GetString(), p.text.GetLength(), &sz);
            // Painting insets the text by 4 pixels on each side, so the 12 added here leave 4 to
            // spare.
            p.width = static_cast<int>(sz.cx) + 12;
        }
        m_panes.push_back(p);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    if (m_hWnd) {
        Invalidate();
        // The first layout that finds panes in a visible or hidden bar also sends the idle
        // message, so pane 0 gets its text from this call when Create ran with no panes.
        if (auto* frame = dynamic_cast<CFrameWnd*>(GetParent())) frame->RecalcLayout();
    }
    return TRUE;
}

UINT CMFCStatusBar::GetItemID(int index) const
{
    // An index out of range gives 0, which is also the value of ID_SEPARATOR, so the result alone
    // does not prove that the pane exists.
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
    // Update handlers set the same text again and again during idle time; returning early avoids a
    // repaint each time. It still counts as success.
    if (m_panes[static_cast<size_t>(index)].text == t) return TRUE;
    m_panes[static_cast<size_t>(index)].text = t;
    if (m_hWnd) {
        CRect r;
        GetItemRect(index, &r);
        // Text does not alter a pane's width, so repainting this one rectangle is enough. The
        // width measured in SetIndicators stays, and longer text is cut with an ellipsis.
        InvalidateRect(&r);
        if (update) UpdateWindow();
    }
    return TRUE;
}

CString CMFCStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

// Works out positions on each call from the current client width, so nothing has to be stored when
// the bar is resized. A bad index gives an empty rectangle.
void CMFCStatusBar::GetItemRect(int index, LPRECT rect) const
{
    *rect = CRect();
    if (index < 0 || index >= GetCount()) return;
    CRect client;
    GetClientRect(&client);
    // fixed panes keep their widths; stretching ones share what is left (the first one without
    // any stretching pane)
    int fixed = 0, stretching = 0;
    for (const Pane& p : m_panes) {
        if (p.style & SBPS_STRETCH) ++stretching;
        else fixed += p.width;
    }
    // There are 2 pixels before, between and after the panes. In a 300-pixel bar with one
    // stretching pane and fixed ones of 60 and 40, the gaps take 8 and room is 192, so the panes
    // span 2 to 194, 196 to 256 and 258 to 298.
    const int gaps = 2 * (GetCount() + 1);
    // When the fixed panes alone are too wide, room stays at 0 instead of going negative.
    // Stretching panes then shrink to nothing and the last panes run past the edge.
    int room = std::max(0, client.Width() - gaps - fixed);
    int x = client.left + 2;
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        int w = p.width;
        // A stretching pane's own width is ignored. The division is whole: 193 pixels over two
        // panes give 96 each, with one left over at the right.
        if (p.style & SBPS_STRETCH) w = room / stretching;
        else if (stretching == 0 && i == 0) w = p.width + room;
        if (i == index) {
            *rect = CRect(x, client.top + 3, x + w, client.bottom - 2);
            return;
        }
        x += w + 2;
    }
}

void CMFCStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount()) return;
    Pane& p = m_panes[static_cast<size_t>(index)];
    p.id = id;
    p.style = style;
    p.width = std::max(0, width);
    // A new width or style can move the other panes too, so the whole bar is repainted and not
    // just this pane.
    if (m_hWnd) Invalidate();
}

void CMFCStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    id = GetItemID(index);
    style = GetPaneStyle(index);
    width = GetPaneWidth(index);
}

void CMFCStatusBar::SetPaneStyle(int index, UINT style)
{
    if (index < 0 || index >= GetCount()) return;
    m_panes[static_cast<size_t>(index)].style = style;
    if (m_hWnd) Invalidate();
}

UINT CMFCStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].style : 0;
}

void CMFCStatusBar::SetPaneWidth(int index, int width)
{
    if (index < 0 || index >= GetCount()) return;
    m_panes[static_cast<size_t>(index)].width = std::max(0, width);
    if (m_hWnd) Invalidate();
}

int CMFCStatusBar::GetPaneWidth(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].width : 0;
}

void CMFCStatusBar::InvalidatePane(int index, BOOL update)
{
    if (!m_hWnd) return;
    CRect r;
    GetItemRect(index, &r);
    InvalidateRect(&r);
    if (update) UpdateWindow();
}

void CMFCStatusBar::EnablePaneProgressBar(int index, long total, BOOL displayText, COLORREF, COLORREF, COLORREF)
{
    if (index < 0 || index >= GetCount()) return;
    Pane& p = m_panes[static_cast<size_t>(index)];
    // A total of 0 or more turns the pane into a progress bar, and a negative one turns it back
    // into text. The text is kept meanwhile, and the colour arguments are not used.
    p.total = total;
    p.progress = 0;
    p.progressText = displayText;
    InvalidatePane(index, FALSE);
}

void CMFCStatusBar::SetPaneProgress(int index, long current, BOOL update)
{
    if (index < 0 || index >= GetCount()) return;
    Pane& p = m_panes[static_cast<size_t>(index)];
    if (p.total < 0) return;
    // Values outside the range stick to its ends: with a total of 50, 70 is stored as 50 and -5 as
    // 0.
    p.progress = std::clamp(current, 0L, std::max(0L, p.total));
    InvalidatePane(index, update);
}

long CMFCStatusBar::GetPaneProgress(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].progress : 0;
}

long CMFCStatusBar::GetPaneProgressTotal(int index) const
{
    // -1 matches the "no progress bar" meaning of a negative total, so a bad index reads as a pane
    // without one.
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].total : -1;
}

CSize CMFCStatusBar::CalcFixedLayout(BOOL, BOOL)
{
    CRect r;
    if (GetParent()) GetParent()->GetClientRect(&r);
    return CSize(r.Width(), GetHeight());
}

namespace {
// Turns the generic update calls of command handlers into pane styles and text, with m_nIndex as
// the pane. The bar pointer must be set before DoUpdate, since the overrides use it unchecked.
class CStatusCmdUI : public CCmdUI
{
public:
    CMFCStatusBar* bar = nullptr;
    void Enable(BOOL on) override
    {
        // Records that a handler has decided the state, even when the style turns out the same.
        m_bEnableChanged = TRUE;
        UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        // A disabled pane keeps its text but OnPaint leaves it out, which is how a lock-key
        // indicator goes blank while its border stays.
        UINT next = on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
        if (next != style) bar->SetPaneStyle(static_cast<int>(m_nIndex), next);
    }
    void SetCheck(int check) override
    {
        UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        // A checked pane is shown raised: OnPaint swaps the highlight and shadow colours of its
        // border.
        UINT next = check ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT);
        if (next != style) bar->SetPaneStyle(static_cast<int>(m_nIndex), next);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(LPCTSTR text) override { bar->SetPaneText(static_cast<int>(m_nIndex), text, FALSE); }
};
}  // namespace

void CMFCStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL)
{
    CStatusCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = GetItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == ID_SEPARATOR) continue;
        // an indicator without a handler stays as it is
        state.DoUpdate(target, FALSE);
    }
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
        const Pane& p = m_panes[static_cast<size_t>(i)];
        CRect r;
        GetItemRect(i, &r);
        if (!(p.style & SBPS_NOBORDERS)) {
            if (p.style & SBPS_POPOUT) dc.Draw3dRect(&r, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
            else dc.Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        // A progress pane draws its bar in place of its text, so its disabled style has no effect
        // on it.
        if (p.total >= 0) {
            CRect bar = r;
            bar.DeflateRect(2, 2);
            dc.FillSolidRect(&bar, ::GetSysColor(COLOR_WINDOW));
            // The product is formed in long long because width times progress can exceed 32 bits.
            // A bar 150 pixels wide at 30 of 120 fills 37 pixels. A total of 0 shows an empty bar
            // and avoids dividing by zero.
            int filled = p.total > 0 ? static_cast<int>(static_cast<long long>(bar.Width()) * p.progress / p.total) : 0;
            dc.FillSolidRect(bar.left, bar.top, filled, bar.Height(), ::GetSysColor(COLOR_HIGHLIGHT));
            if (p.progressText) {
                CString t;
                t.Format(u"%d%%", p.total > 0 ? static_cast<int>(p.progress * 100 / p.total) : 0);
                dc.DrawText(t, &bar, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
            }
            continue;
        }
        if (p.style & SBPS_DISABLED) continue;
        CRect t = r;
        t.DeflateRect(4, 0);
        dc.DrawText(p.text, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

// ---- menu bar ----------------------------------------------------------------------------------

BOOL CMFCMenuBar::Create(CFrameWnd* frame, DWORD style, UINT)
{
    // No window of its own is created: the bar only remembers the frame, whose window must already
    // exist, and works through that frame's native menu.
    if (!frame || !frame->m_hWnd) return FALSE;
    m_pFrame = frame;
    m_dwStyle = style;
    return TRUE;
}

BOOL CMFCMenuBar::CreateFromMenu(HMENU menu, BOOL asDefault, BOOL)
{
    if (!m_pFrame) return FALSE;
    // Null stands for the frame's default menu. If that is null as well, the SetMenu call below
    // removes the menu from the frame.
    if (!menu) menu = m_pFrame->m_hMenuDefault;
    if (asDefault) m_pFrame->m_hMenuDefault = menu;
    m_hMenu = menu;
    // SetMenu does not destroy the menu it replaces, so the previous handle still needs an owner.
    return ::SetMenu(m_pFrame->m_hWnd, menu);
}

namespace {
bool g_hasMenuFont = false;
LOGFONTW g_menuFont{};
}  // namespace

void CMFCMenuBar::SetMenuFont(const LOGFONTW* font, BOOL)
{
    // The font is shared by all menu bars. Null returns to the default, after which GetMenuFont
    // gives FALSE and leaves its argument untouched.
    g_hasMenuFont = font != nullptr;
    if (font) g_menuFont = *font;
    AfxSetMenuFont(font);
}

BOOL CMFCMenuBar::GetMenuFont(LOGFONTW& font)
{
    if (!g_hasMenuFont) return FALSE;
    font = g_menuFont;
    return TRUE;
}

void CMFCMenuBar::DestroyBar()
{
    // The frame may have lost its window before the bar goes, so the handle is tested first. The
    // menu is detached, not destroyed.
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
        // The low word is the item and the high word its flags. The message is fully handled here
        // and does not reach the base frame.
        OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

CMFCStatusBar* CFrameWndEx::GetMessageBar() const
{
    HWND bar = m_hWnd ? ::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR) : nullptr;
    // Another kind of window may carry the status bar's id; the cast then gives null, and callers
    // treat that as having no bar.
    return bar ? dynamic_cast<CMFCStatusBar*>(CWnd::FromHandlePermanent(bar)) : nullptr;
}

void CFrameWndEx::DockPane(CBasePane* pane, UINT dockBar, LPCRECT)
{
    if (!pane || !pane->m_hWnd) return;
    DWORD side = 0;
    switch (dockBar) {
    case AFX_IDW_DOCKBAR_TOP: side = CBRS_ALIGN_TOP; break;
    case AFX_IDW_DOCKBAR_BOTTOM: side = CBRS_ALIGN_BOTTOM; break;
    case AFX_IDW_DOCKBAR_LEFT: side = CBRS_ALIGN_LEFT; break;
    case AFX_IDW_DOCKBAR_RIGHT: side = CBRS_ALIGN_RIGHT; break;
    default: break;
    }
    // A pane that names no enabled sides falls back to the alignment in its own style. These
    // limits matter only when dockBar names no side; an explicit side is used as given.
    DWORD allowed = pane->GetEnabledAlignment() ? pane->GetEnabledAlignment() : (pane->GetPaneStyle() & CBRS_ALIGN_ANY);
    // A zero m_dwDockAlign puts no limit on the side.
    if (m_dwDockAlign) allowed &= m_dwDockAlign;
    if (!side) {
        // The first permitted side wins in this order, so a pane allowed at the bottom and left
        // goes to the bottom. With none permitted it goes to the top.
        for (DWORD s : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT})
            if (allowed & s) {
                side = s;
                break;
            }
    }
    if (!side) side = CBRS_ALIGN_TOP;
    // Dropping the old entry first prevents duplicates, and it also moves a pane that is docked
    // again to the end of the order, further in than its neighbours on that side.
    RemovePaneFromDockManager(pane);
    m_docked.push_back(Docked{pane->m_hWnd, side});
    // The pane's style must agree with the recorded side, so the old alignment bits are cleared
    // before the new one is set.
    pane->SetPaneStyle((pane->GetPaneStyle() & ~CBRS_ALIGN_ANY) | side);
    RecalcLayout();
}

void CFrameWndEx::RemovePaneFromDockManager(CBasePane* pane)
{
    if (!pane) return;
    HWND h = pane->m_hWnd;
    // Entries are matched by window handle, so a pane has to be removed while its window still
    // exists. Removing does not lay the frame out again.
    m_docked.erase(std::remove_if(m_docked.begin(), m_docked.end(), [h](const Docked& d) { return d.pane == h; }),
                   m_docked.end());
}

BOOL CFrameWndEx::IsPaneDocked(const CBasePane* pane) const
{
    for (const Docked& d : m_docked)
        if (pane && d.pane == pane->m_hWnd) return TRUE;
    return FALSE;
}

void CFrameWndEx::SetAcceleratorTable(HACCEL table)
{
    // The table now belongs to the frame, which destroys it in its destructor. Setting the same
    // handle again must not destroy it, hence the comparison.
    if (m_hAccelTable && m_hAccelTable != table) ::DestroyAcceleratorTable(m_hAccelTable);
    m_hAccelTable = table;
}

void CFrameWndEx::RecalcLayout(BOOL)
{
    if (!m_hWnd) return;
    CRect r;
    GetClientRect(&r);
    // rest is the area still free. Each visible bar or pane cuts a strip from one side, and its
    // width and height must not become negative because the clamps below depend on that.
    CRect rest = r;
    if (CMFCStatusBar* bar = GetMessageBar()) {
        // A hidden bar takes no space, so the panes and the view grow into its strip.
        if (bar->GetStyle() & WS_VISIBLE) {
            int h = bar->GetHeight();
            bar->MoveWindow(rest.left, std::max(rest.top, rest.bottom - h), rest.Width(), h);
            rest.bottom = std::max(rest.top, rest.bottom - h);
        }
        if (!m_bIdleShown && bar->GetCount() > 0) {
            // Set before sending so that the idle text is put up once, and later layouts do not
            // overwrite a message shown since.
            m_bIdleShown = true;
            SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE_ID);
        }
    }
    // top and bottom panes take the full width, then left and right ones what is left
    for (int pass = 0; pass < 2; ++pass) {
        // With an 800 by 600 client area, a 25-pixel status bar, a 30-pixel top pane and a
        // 200-pixel left pane, the left pane gets 200 by 545 at (0, 30), and the view gets 600 by
        // 545 at (200, 30). On one side, panes docked earlier lie further out.
        for (auto it = m_docked.begin(); it != m_docked.end();) {
            auto* pane = ::IsWindow(it->pane) ? dynamic_cast<CBasePane*>(CWnd::FromHandlePermanent(it->pane)) : nullptr;
            if (!pane) {
                // Entries whose window is gone are dropped here, so a pane may be destroyed
                // without being undocked first.
                it = m_docked.erase(it);
                continue;
            }
            // The iterator moves on before the test below, whose continue would otherwise visit
            // the same entry forever.
            const Docked d = *it++;
            const bool horz = d.side == CBRS_ALIGN_TOP || d.side == CBRS_ALIGN_BOTTOM;
            if (horz != (pass == 0) || !(pane->GetStyle() & WS_VISIBLE)) continue;
            CSize size = pane->CalcFixedLayout(TRUE, horz);
            if (horz) {
                // A pane that wants more than is left is cut to the remaining room, so later panes
                // may get a height of 0.
                int h = std::clamp<int>(size.cy, 0, rest.Height());
                if (d.side == CBRS_ALIGN_TOP) {
                    pane->MoveWindow(rest.left, rest.top, rest.Width(), h);
                    rest.top += h;
                } else {
                    pane->MoveWindow(rest.left, rest.bottom - h, rest.Width(), h);
                    rest.bottom -= h;
                }
            } else {
                int w = std::clamp<int>(size.cx, 0, rest.Width());
                if (d.side == CBRS_ALIGN_LEFT) {
                    pane->MoveWindow(rest.left, rest.top, w, rest.Height());
                    rest.left += w;
                } else {
                    pane->MoveWindow(rest.right - w, rest.top, w, rest.Height());
                    rest.right -= w;
                }
            }
        }
    }
    m_rectClientPane = rest;
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
        ::MoveWindow(pane, rest.left, rest.top, rest.Width(), rest.Height(), TRUE);
}

// A nonzero id loads a string resource and ignores the text pointer; id 0 shows the text, or
// clears the pane when there is none. The return value is the id shown before, so a sender can
// restore it.
LRESULT CFrameWndEx::OnSetMessageString(WPARAM id, LPARAM text)
{
    CString message;
    if (id) {
        // the status text is the part of the prompt before its tooltip
        message.LoadString(static_cast<UINT>(id));
        // A prompt such as "Open a file\nOpen" shows only "Open a file".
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
    // Windows sends these flags with a null menu when the menu closes, and the idle message then
    // replaces the last prompt.
    if (flags == 0xFFFF && !menu) {
        m_nIDTracking = 0;
        SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE_ID);
        return;
    }
    // a pop-up or a separator has no prompt
    m_nIDTracking = (flags & (MF_POPUP | MF_SEPARATOR)) || id == 0 ? 0 : id;
    // Going through the message lets a derived frame change how prompts are shown. Items without a
    // prompt clear the pane directly, which leaves m_nIDLastMessage as it was.
    if (m_nIDTracking) SendMessage(WM_SETMESSAGESTRING, m_nIDTracking);
    else if (CMFCStatusBar* bar = GetMessageBar()) bar->SetPaneText(0, u"");
}

LRESULT CFrameWndEx::OnIdleUpdateCmdUIEx(WPARAM w, LPARAM l) { return CFrameWnd::OnIdleUpdateCmdUI(w, l); }

void CFrameWndEx::OnClose()
{
    // the main window's placement is kept for the next start
    CWinApp* app = AfxGetApp();
    // Only the main window's placement is stored; other frames of this class just close.
    if (app && app->m_pMainWnd == this) {
        WINDOWPLACEMENT wp{};
        if (GetWindowPlacement(&wp)) {
            int show = static_cast<int>(wp.showCmd);
            // A window closed while minimized is recorded as normal, so that it does not start
            // minimized. A maximized one stays maximized, and the rectangle is its restored
            // position.
            if (show == SW_SHOWMINIMIZED) show = SW_SHOWNORMAL;
            app->StoreWindowPlacement(CRect(wp.rcNormalPosition), static_cast<int>(wp.flags), show);
        }
        app->SaveStdProfileSettings();
    }
    // Placement has to be read before this, while the window still exists.
    DestroyWindow();
}

/*
 * Docks bars inside a frame window: the base pane reports its size, shows or hides itself and
 * passes idle updates and commands on, and the derived pane adds window creation, a minimum size
 * and a painted face. Both reach the frame by walking up the parent chain, so a pane without a
 * frame above it skips the relayout and the idle update. Creation splits one style word into pane
 * bits and window bits, and painting later reads the pane bits to choose the borders.
 */
#include "platform/mfc/ui/pane.h"

#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/frame.h"

BEGIN_MESSAGE_MAP(CBasePane, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CBasePane::~CBasePane() = default;

CSize CBasePane::CalcFixedLayout(BOOL, BOOL)
{
    CRect r;
    if (m_hWnd) GetWindowRect(&r);
    return CSize(r.Width(), r.Height());
}

CFrameWnd* CBasePane::GetDockSiteFrameWnd() const
{
    // The search starts at the parent, so the nearest enclosing frame wins.
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(w)) return f;
    return nullptr;
}

void CBasePane::ShowPane(BOOL show, BOOL delay, BOOL)
{
    if (!m_hWnd) return;
    ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    // With delay set the frame keeps its old layout until the caller recalculates it.
    if (!delay)
        if (CFrameWnd* f = GetDockSiteFrameWnd()) f->RecalcLayout();
}

LRESULT CBasePane::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    if (!IsWindowVisible()) return 0;
    if (CFrameWnd* f = GetDockSiteFrameWnd()) OnUpdateCmdUI(f, static_cast<BOOL>(wParam));
    return 0;
}

BOOL CBasePane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // the pane's own handlers first, then the frame's routing, as for a toolbar's buttons
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    CWnd* owner = GetOwner();
    if (!owner) owner = GetDockSiteFrameWnd();
    // An owner that is the pane itself would get the command back here and recurse without end.
    if (!owner || owner == this) return FALSE;
    owner->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

// ---- pane with a window of its own -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPane, CBasePane)
ON_WM_PAINT()
END_MESSAGE_MAP()

CPane::~CPane() = default;

BOOL CPane::Create(LPCTSTR className, DWORD style, const RECT& rect, CWnd* parent, UINT id, DWORD controlBarStyle)
{
    return CreateEx(0, className, style, rect, parent, id, controlBarStyle);
}

BOOL CPane::CreateEx(DWORD exStyle, LPCTSTR className, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                     DWORD controlBarStyle)
{
    m_dwStyle = style & 0xFFFF;
    m_dwControlBarStyle = controlBarStyle;
    // Sides already set through EnableDocking win over those in style.
    if (!m_dwDockAlign) m_dwDockAlign = style & CBRS_ALIGN_ANY;
    if (!className)
        className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                        reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    // the CBRS_ bits are the pane's own, not window styles
    DWORD wndStyle = (style & 0xFFFF0000) | WS_CHILD;
    return CWnd::CreateEx(exStyle, className, u"", wndStyle, rect, parent, id);
}

CSize CPane::CalcFixedLayout(BOOL stretch, BOOL horz)
{
    CSize now = CBasePane::CalcFixedLayout(stretch, horz);
    // Each direction falls back separately: a minimum of 0 x 30 on an 800 x 25 window gives 800 x
    // 30.
    return CSize(m_sizeMin.cx ? m_sizeMin.cx : now.cx, m_sizeMin.cy ? m_sizeMin.cy : now.cy);
}

void CPane::OnPaint()
{
    CPaintDC dc(this);
    PaintBackground(&dc);
}

void CPane::PaintBackground(CDC* pdc)
{
    CDC& dc = *pdc;
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    // the border on the side that faces the client area
    COLORREF edge = ::GetSysColor(COLOR_BTNSHADOW);
    if (m_dwStyle & CBRS_BORDER_TOP) dc.FillSolidRect(client.left, client.top, client.Width(), 1, edge);
    // The bottom edge is exclusive, so a client 30 high has its last row at 29.
    if (m_dwStyle & CBRS_BORDER_BOTTOM) dc.FillSolidRect(client.left, client.bottom - 1, client.Width(), 1, edge);
    if (m_dwStyle & CBRS_BORDER_LEFT) dc.FillSolidRect(client.left, client.top, 1, client.Height(), edge);
    if (m_dwStyle & CBRS_BORDER_RIGHT) dc.FillSolidRect(client.right - 1, client.top, 1, client.Height(), edge);
}

/*
 * Lays out a grid of child windows and lets the user drag the bars between columns. The control id
 * ties a window to its pane, so lookup, layout and swapping all go through GetPane and no separate
 * table of windows is kept. Each row and column has a wanted size, a minimum and the size the last
 * layout gave it; callers and dragging change the wanted size, and RecalcLayout turns it into the
 * current one. Painting and hit testing both take the bar positions from the current sizes, so
 * these follow the last layout.
 */
#include "platform/mfc/ui/splitter.h"

#include "platform/mfc/ui/dc.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CObject)
IMPLEMENT_DYNAMIC(CSplitterWndEx, CSplitterWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id)
{
    // The limit of 16 columns follows from the pane ids, which step by 16 per row: a column 16
    // would share its id with column 0 of the next row.
    if (!parent || rows < 1 || cols < 1 || rows > 16 || cols > 16) return FALSE;
    m_nRows = rows;
    m_nCols = cols;
    m_rows.assign(static_cast<size_t>(rows), Info{});
    m_cols.assign(static_cast<size_t>(cols), Info{});
    // A class background may be given as a system colour index plus one in place of a real brush.
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                      reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    return CWnd::Create(cls, u"", style | WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initialSize, CCreateContext* context)
{
    // A pane that already has a window is refused; SwapPaneWindow is the way to replace one.
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || GetPane(row, col)) return FALSE;
    // Works on a copy so that putting in viewClass does not change the caller's context.
    CCreateContext own;
    if (context) own = *context;
    if (viewClass) own.m_pNewViewClass = viewClass;
    CWnd* wnd = AfxCreatePaneWindow(&own, this, WS_CHILD | WS_VISIBLE | WS_BORDER,
                                    CRect(0, 0, initialSize.cx, initialSize.cy), static_cast<UINT>(IdFromRowCol(row, col)));
    if (!wnd) return FALSE;
    // The size belongs to the whole column and row, so with several rows the pane created last
    // sets the column's wanted width. No layout runs here; the sizes take effect at the next
    // RecalcLayout.
    m_cols[static_cast<size_t>(col)].ideal = initialSize.cx;
    m_rows[static_cast<size_t>(row)].ideal = initialSize.cy;
    return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    if (!m_hWnd || row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return nullptr;
    HWND h = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col));
    return h ? CWnd::FromHandle(h) : nullptr;
}

// Reverses IdFromRowCol: an offset of 18 is row 1, column 2. The test for a negative id is needed
// because -1 / 16 is 0 and -1 % 16 is -1, which would pass both upper limits. On FALSE, row and
// col are left unwritten.
BOOL CSplitterWnd::IsChildPane(CWnd* wnd, int* row, int* col) const
{
    if (!wnd || !wnd->m_hWnd || wnd->GetParent() != this) return FALSE;
    int id = wnd->GetDlgCtrlID() - static_cast<int>(AFX_IDW_PANE_FIRST);
    int r = id / 16, c = id % 16;
    if (id < 0 || r >= m_nRows || c >= m_nCols) return FALSE;
    if (row) *row = r;
    if (col) *col = c;
    return TRUE;
}

CWnd* CSplitterWnd::GetActivePane(int* row, int* col) const
{
    CFrameWnd* frame = GetParentFrame();
    CWnd* view = frame ? frame->GetActiveView() : nullptr;
    return IsChildPane(view, row, col) ? view : nullptr;
}

// Stores the wishes without moving anything, so call RecalcLayout after the last change. Negative
// values become 0, and an ideal of 0 hides the column unless it is the last.
void CSplitterWnd::SetColumnInfo(int col, int ideal, int minimum)
{
    if (col < 0 || col >= m_nCols) return;
    m_cols[static_cast<size_t>(col)].ideal = std::max(0, ideal);
    m_cols[static_cast<size_t>(col)].minimum = std::max(0, minimum);
}

// Gives the width from the last layout, not the wanted one: after SetColumnInfo the old value is
// returned until RecalcLayout has run.
void CSplitterWnd::GetColumnInfo(int col, int& current, int& minimum) const
{
    current = minimum = 0;
    if (col < 0 || col >= m_nCols) return;
    current = m_cols[static_cast<size_t>(col)].current;
    minimum = m_cols[static_cast<size_t>(col)].minimum;
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum)
{
    if (row < 0 || row >= m_nRows) return;
    m_rows[static_cast<size_t>(row)].ideal = std::max(0, ideal);
    m_rows[static_cast<size_t>(row)].minimum = std::max(0, minimum);
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& minimum) const
{
    current = minimum = 0;
    if (row < 0 || row >= m_nRows) return;
    current = m_rows[static_cast<size_t>(row)].current;
    minimum = m_rows[static_cast<size_t>(row)].minimum;
}

void CSplitterWnd::SetSplitterWidth(int width)
{
    m_cxSplitter = m_cxSplitterGap = m_cySplitter = m_cySplitterGap = std::max(0, width);
    RecalcLayout();
}

namespace {
// Sizes along one direction: every part but the last keeps its ideal size unless that is below
// its minimum or zero (hidden, no bar); the last takes the rest.
template <class Info>
void Distribute(std::vector<Info>& parts, int total, int gap)
{
    int left = total;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        Info& p = parts[i];
        bool hidden = p.ideal == 0 || p.ideal < p.minimum;
        // Room for the bar is set aside first. With a total of 200, a gap of 7 and an ideal of
        // 300, the part gets 193 and the last part 0.
        p.current = hidden ? 0 : std::min(p.ideal, std::max(0, left - gap));
        if (!hidden) left -= p.current + gap;
    }
    if (!parts.empty()) parts.back().current = std::max(0, left);
}
}  // namespace

void CSplitterWnd::RecalcLayout()
{
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    Distribute(m_cols, client.Width(), m_cxSplitterGap);
    Distribute(m_rows, client.Height(), m_cySplitterGap);
    int y = 0;
    for (int r = 0; r < m_nRows; ++r) {
        const Info& ri = m_rows[static_cast<size_t>(r)];
        int x = 0;
        for (int c = 0; c < m_nCols; ++c) {
            const Info& ci = m_cols[static_cast<size_t>(c)];
            if (CWnd* pane = GetPane(r, c)) pane->MoveWindow(x, y, ci.current, ri.current, TRUE);
            // A hidden column adds neither width nor gap, so the next pane starts at the same x.
            // GetSplitterBarRect must add up the same way, or the bars would miss the gaps.
            if (ci.current > 0 || c + 1 == m_nCols) x += ci.current + (c + 1 < m_nCols ? m_cxSplitterGap : 0);
        }
        if (ri.current > 0) y += ri.current + m_cySplitterGap;
    }
    Invalidate();
}

BOOL CSplitterWnd::IsSplitterBarVisible(int col) const
{
    if (col < 0 || col + 1 >= m_nCols) return FALSE;
    return m_cols[static_cast<size_t>(col)].current > 0 && m_cxSplitterGap > 0;
}

CRect CSplitterWnd::GetSplitterBarRect(int col) const
{
    if (!IsSplitterBarVisible(col)) return CRect();
    int x = 0;
    // Adds the gaps of the earlier visible columns but not this one's own. With widths 200, 0 and
    // 100 and a gap of 7, the bar after column 2 starts at 200 + 7 + 100 = 307.
    for (int c = 0; c <= col; ++c)
        if (m_cols[static_cast<size_t>(c)].current > 0) x += m_cols[static_cast<size_t>(c)].current + (c < col ? m_cxSplitterGap : 0);
    CRect client;
    GetClientRect(&client);
    return CRect(x, 0, x + m_cxSplitterGap, client.Height());
}

int CSplitterWnd::HitBar(CPoint pt) const
{
    for (int c = 0; c + 1 < m_nCols; ++c)
        if (GetSplitterBarRect(c).PtInRect(pt)) return c;
    return -1;
}

CWnd* CSplitterWnd::SwapPaneWindow(int row, int col, CWnd* wnd)
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return nullptr;
    CWnd* old = GetPane(row, col);
    // Null also comes back when the window is already in the pane, so it does not by itself mean
    // that the pane was empty.
    if (old == wnd) return nullptr;
    const int paneId = IdFromRowCol(row, col);
    if (wnd && wnd->m_hWnd) {
        // GetPane searches the splitter's own children, so a window from elsewhere has to be moved
        // under it first.
        if (wnd->GetParent() != this) wnd->SetParent(this);
        int wndId = wnd->GetDlgCtrlID();
        if (old) {
            old->ShowWindow(SW_HIDE);
            // the window taken out takes over the id the new one leaves free
            old->SetDlgCtrlID(wndId);
        }
        wnd->SetDlgCtrlID(paneId);
        wnd->ShowWindow(SW_SHOWNOACTIVATE);
    } else if (old) {
        old->ShowWindow(SW_HIDE);
        // Stays a child of the splitter, but with id 0 GetPane no longer finds it and layout
        // leaves it alone.
        old->SetDlgCtrlID(0);
    }
    RecalcLayout();
    return old;
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    for (int c = 0; c + 1 < m_nCols; ++c) {
        CRect bar = GetSplitterBarRect(c);
        if (bar.IsRectEmpty()) continue;
        dc.FillSolidRect(&bar, face);
        if (bar.Width() > 2) dc.Draw3dRect(&bar, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    }
}

void CSplitterWnd::OnSize(UINT type, int, int)
{
    // Minimizing is skipped so that the panes keep their sizes instead of being squeezed into an
    // empty client area.
    if (type != SIZE_MINIMIZED) RecalcLayout();
}

BOOL CSplitterWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (wnd == this && m_bDragEnabled) {
        POINT pt;
        ::GetCursorPos(&pt);
        ScreenToClient(&pt);
        if (HitBar(pt) >= 0) {
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
            return TRUE;
        }
    }
    return static_cast<BOOL>(Default());
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint pt)
{
    if (!m_bDragEnabled) return;
    int bar = HitBar(pt);
    if (bar < 0) return;
    m_iTracking = bar;
    // Remembers where in the bar the press fell, so the bar does not jump to the mouse. A press at
    // 203 on a bar starting at 200 gives 3, and a move to 253 then gives a first column 250 wide.
    m_trackOffset = pt.x - GetSplitterBarRect(bar).left;
    SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint pt)
{
    if (m_iTracking < 0) return;
    // the columns before the bar keep their widths; this one follows the mouse
    int x = 0;
    for (int c = 0; c < m_iTracking; ++c)
        if (m_cols[static_cast<size_t>(c)].current > 0) x += m_cols[static_cast<size_t>(c)].current + m_cxSplitterGap;
    CRect client;
    GetClientRect(&client);
    // The inner max keeps the upper bound at 1 or more, since std::clamp needs its bounds in
    // order. A width under the column's minimum hides the column and its bar, but tracking goes
    // on, so dragging back in the same stroke shows it again.
    int width = std::clamp(static_cast<int>(pt.x) - m_trackOffset - x, 1, std::max(1, client.Width() - x - m_cxSplitterGap));
    m_cols[static_cast<size_t>(m_iTracking)].ideal = width;
    RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT flags, CPoint pt)
{
    if (m_iTracking < 0) return;
    // The release point counts as a last move, and must be handled while m_iTracking is still set,
    // because OnMouseMove returns at once without it.
    OnMouseMove(flags, pt);
    m_iTracking = -1;
    if (GetCapture() == this) ::ReleaseCapture();
}

/*
 * Keeps a flat array of items, where a group row is followed by its members up to the next group,
 * and paints the visible ones in two columns. Two numberings run side by side: an index is a place
 * in the array, a row is a place among the visible items. NextRow is the step that painting,
 * ItemOfRow and RowOfItem share to relate the two. The input handlers start from m_nTopRow, the
 * first row shown, and repaint after changing it or the selection. Expanding or collapsing shifts
 * rows but not indexes, so a row must be worked out again afterwards.
 */
#include "framework/propertygrid.h"

#include "framework/backbufferdc.h"
#include "framework/uihelpers.h"
#include "platform/mfc/ui/controls.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CPropertyGrid, CView)

BEGIN_MESSAGE_MAP(CPropertyGrid, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_VSCROLL()
ON_WM_SETCURSOR()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

void CGridItemTab::Draw(CDC* dc, const CRect& row, const CRect& name, const CRect& value)
{
    // With a gutter of 16 and a row height of 20, the first row's box covers x 4 to 12 and y 4 to
    // 16. The extra pixel right and below makes both sides odd, so the sign has an exact centre at
    // (8, 10).
    CRect box(row.left, row.top, name.left, row.bottom);
    box.DeflateRect(4, 4);
    box.right += 1;
    box.bottom += 1;
    dc->FillSolidRect(&box, RGB(255, 255, 255));
    CBrush black(RGB(0, 0, 0));
    dc->FrameRect(&box, &black);
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    // LineTo leaves out its end point, so -2 and +3 give five pixels, two on either side of the
    // centre.
    dc->MoveTo(cx - 2, cy);
    dc->LineTo(cx + 3, cy);
    // The upright stroke turns the minus into a plus for a collapsed group.
    if (!IsExpanded()) {
        dc->MoveTo(cx, cy - 2);
        dc->LineTo(cx, cy + 3);
    }
    // The local pen must be out of the DC before it is destroyed at the end of the method.
    dc->SelectObject(oldPen);

    // An item not yet put into a grid has no bold font to borrow and draws with the font already
    // selected.
    CFont* oldFont = m_pGrid ? dc->SelectObject(m_pGrid->GetBoldFont()) : nullptr;
    dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    dc->SetBkColor(::GetSysColor(COLOR_BTNFACE));
    // The title runs across both columns, and ETO_OPAQUE fills that whole rectangle with the
    // background colour, even where there is no text.
    CRect title(name.left, row.top, row.right, row.bottom);
    dc->ExtTextOut(name.left + 3, row.top + 1, ETO_CLIPPED | ETO_OPAQUE, &title, m_strText, nullptr);
    if (oldFont) dc->SelectObject(oldFont);
}

CPropertyGrid::CPropertyGrid() : m_crGutter(::GetSysColor(COLOR_BTNFACE)) { m_bSelfDelete = false; }

// Items still held are deleted here, so they must come from new and have no other owner.
CPropertyGrid::~CPropertyGrid() { RemoveAllItems(true); }

int CPropertyGrid::AddItem(CGridItemBase* item) { return InsertItem(GetItemCount(), item); }

int CPropertyGrid::InsertItem(int index, CGridItemBase* item)
{
    if (!item) return -1;
    // An index out of range moves to the nearest end: 99 in a grid of three items inserts at 3.
    // The return value is the place really used.
    index = std::clamp(index, 0, GetItemCount());
    item->m_pGrid = this;
    m_items.InsertAt(index, item);
    if (m_hWnd) UpdateScrollBar();
    return index;
}

void CPropertyGrid::DeleteItem(int index)
{
    CGridItemBase* item = GetItem(index);
    if (!item) return;
    // The selection must go before the item does, or m_pSelected would point to freed memory.
    // OnSelChanged is not called for this. Deleting a group row leaves its members in the array,
    // where they join the group above.
    if (item == m_pSelected) m_pSelected = nullptr;
    m_items.RemoveAt(index);
    delete item;
    if (m_hWnd) UpdateScrollBar();
}

void CPropertyGrid::RemoveAllItems(bool deleteItems)
{
    // Without deleteItems the pointers are just dropped, and the caller has to delete the items.
    if (deleteItems)
        for (INT_PTR i = 0; i < m_items.GetSize(); ++i) delete m_items[i];
    m_items.RemoveAll();
    m_pSelected = nullptr;
}

CGridItemBase* CPropertyGrid::GetItem(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[index] : nullptr;
}

int CPropertyGrid::IndexOf(const CGridItemBase* item) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_items[i] == item) return i;
    return -1;
}

void CPropertyGrid::SelectItem(CGridItemBase* item)
{
    // OnSelChanged is also called when the same item is chosen again; its second argument tells
    // the two cases apart. Null clears the selection.
    const bool changed = item != m_pSelected;
    if (changed) {
        if (m_pSelected) m_pSelected->m_nFlags &= ~CGridItemBase::Selected;
        m_pSelected = item;
        if (item) item->m_nFlags |= CGridItemBase::Selected;
        Repaint();
    }
    OnSelChanged(item, changed);
}

void CPropertyGrid::ExpandGroup(int index, bool expand)
{
    CGridItemBase* group = GetItem(index);
    // Does nothing for an index out of range, a plain item or a group already in the wanted state,
    // so callers need not check first. No repaint is requested here; the click and key handlers do
    // that once they are done.
    if (!group || !group->IsGroup() || group->IsExpanded() == expand) return;
    if (expand) group->m_nFlags |= CGridItemBase::Expanded;
    else group->m_nFlags &= ~CGridItemBase::Expanded;
    UpdateScrollBar();
}

void CPropertyGrid::SetTopRow(int row)
{
    // Negative rows become 0, while the upper end is left to the caller. Before the window exists
    // the row is just remembered.
    m_nTopRow = std::max(0, row);
    if (m_hWnd) {
        SetScrollPos(SB_VERT, m_nTopRow);
        Repaint();
    }
}

void CPropertyGrid::Repaint()
{
    if (!m_hWnd) return;
    // No background erase is needed, as OnDraw fills the whole client area. UpdateWindow paints at
    // once, so the splitter follows the mouse during a drag.
    Invalidate(FALSE);
    UpdateWindow();
}

// ---- rows ----

int CPropertyGrid::NextRow(int index) const
{
    // A collapsed group steps over its members: with a collapsed group at 0, members at 1 and 2
    // and the next group at 3, the row after 0 is 3. Index -1 leads to the first item, which lets
    // the Down key start without a selection.
    const CGridItemBase* item = GetItem(index);
    if (item && item->IsGroup() && !item->IsExpanded()) return NextGroup(index);
    return index + 1 < GetItemCount() ? index + 1 : -1;
}

int CPropertyGrid::NextGroup(int index) const
{
    // The search starts behind the index, so a group does not find itself.
    for (int i = std::max(index + 1, 0); i < GetItemCount(); ++i)
        if (m_items[i]->IsGroup()) return i;
    return -1;
}

int CPropertyGrid::GroupOf(int index) const
{
    // A group row counts as its own group; items before the first group have none and give -1.
    for (int i = std::min(index, GetItemCount() - 1); i >= 0; --i)
        if (m_items[i]->IsGroup()) return i;
    return -1;
}

int CPropertyGrid::PrevRow(int index) const
{
    const int above = index - 1;
    if (above < 0 || above >= GetItemCount()) return -1;
    // The item above may be hidden. With a collapsed group at 0 and members 1 and 2, the row
    // before index 3 is 0; when the group is expanded it is 2.
    const int group = GroupOf(above);
    if (group >= 0 && group != above && !m_items[group]->IsExpanded()) return group;
    return above;
}

int CPropertyGrid::ItemOfRow(int row) const
{
    if (row < 0) return -1;
    // Row numbers are not stored, so this walks down from the first item; a row past the end gives
    // -1.
    int index = GetItemCount() > 0 ? 0 : -1;
    for (int r = 0; index >= 0 && r < row; ++r) index = NextRow(index);
    return index;
}

int CPropertyGrid::RowOfItem(int index) const
{
    int row = 0;
    // The walk skips members of collapsed groups, so their index is not met and the result is -1.
    for (int i = GetItemCount() > 0 ? 0 : -1; i >= 0; i = NextRow(i), ++row)
        if (i == index) return row;
    return -1;
}

int CPropertyGrid::GetRowCount() const
{
    int rows = 0;
    for (int i = GetItemCount() > 0 ? 0 : -1; i >= 0; i = NextRow(i)) ++rows;
    return rows;
}

int CPropertyGrid::GetRowsFromTop() const
{
    int rows = 0;
    // Counts down to the last visible item, not just to the bottom of the window.
    for (int i = ItemOfRow(m_nTopRow); i >= 0; i = NextRow(i)) ++rows;
    return rows;
}

void CPropertyGrid::UpdateScrollBar(int page)
{
    if (page == -1) page = m_nRowsPerPage;
    const int rows = GetRowCount();
    if (!m_hWnd) return;
    // When every row fits there is nothing to scroll, and the top row goes back to 0 so that no
    // row stays out of reach above the window.
    if (page >= rows) {
        m_nTopRow = 0;
        ShowScrollBar(SB_VERT, FALSE);
        return;
    }
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range includes its last position. For 30 rows and a page of 10 the maximum is 29, and
    // the furthest top row is 29 - 10 + 1 = 20.
    si.nMax = rows - 1;
    si.nPage = static_cast<UINT>(std::max(page, 0));
    si.nPos = m_nTopRow;
    SetScrollInfo(SB_VERT, &si, TRUE);
    ShowScrollBar(SB_VERT, TRUE);
}

// ---- window ----

int CPropertyGrid::OnCreate(LPCREATESTRUCT cs)
{
    if (CView::OnCreate(cs) == -1) return -1;
    NONCLIENTMETRICS metrics;
    ::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    m_font.CreateFontIndirect(&metrics.lfMessageFont);
    // The bold font differs from the message font in weight alone. The row height is one and a
    // half times the font height without its sign: -12 gives 18.
    LOGFONTW bold = metrics.lfMessageFont;
    bold.lfWeight = FW_BOLD;
    m_boldFont.CreateFontIndirect(&bold);
    // a font without a height keeps the row height it has
    if (const int h = std::abs(static_cast<int>(metrics.lfMessageFont.lfHeight) * 3 / 2); h > 0) m_nRowHeight = h;
    SetFont(static_cast<HFONT>(m_font.GetSafeHandle()), FALSE);
    // The page counts as 0 rows until OnSize has worked out how many fit.
    UpdateScrollBar(0);
    return 0;
}

void CPropertyGrid::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // Only whole rows count: a height of 250 with rows of 20 gives 12.
    m_nRowsPerPage = client.Height() / m_nRowHeight;
    UpdateScrollBar(m_nRowsPerPage);
}

void CPropertyGrid::OnDraw(CDC* target)
{
    CRect client;
    GetClientRect(&client);
    CBackBufferDC dc(target, client);
    dc.FillSolid(::GetSysColor(COLOR_WINDOW));
    if (m_nGutter != 0) dc.FillSolidRect(0, 0, m_nGutter + 1, client.Height(), m_crGutter);

    CRect row(0, 0, client.right, m_nRowHeight);
    CFont* oldFont = dc.SelectObject(&m_font);
    CPen pen(PS_SOLID, 1, m_crGutter);
    CPen* oldPen = dc.SelectObject(&pen);
    // The test on row.top lets a row that is cut off at the bottom still be painted.
    for (int i = ItemOfRow(m_nTopRow); i >= 0 && row.top < client.bottom; i = NextRow(i)) {
        // Both cells stop a pixel short of the row, which leaves room for the separator line.
        CRect name(m_nGutter, row.top, m_nSplitter, row.bottom - 1);
        CRect value(m_nSplitter, row.top, row.right, row.bottom - 1);
        m_items[i]->Draw(&dc, row, name, value);
        // Selected again for each row, in case the item's Draw left another pen in the DC.
        dc.SelectObject(&pen);
        dc.MoveTo(row.left, row.bottom - 1);
        dc.LineTo(row.right, row.bottom - 1);
        row.OffsetRect(0, m_nRowHeight);
    }
    dc.MoveTo(m_nSplitter, 0);
    dc.LineTo(m_nSplitter, row.bottom);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldFont);
}

bool CPropertyGrid::HitTestSplitter(int x, int y)
{
    // The splitter can be caught up to 4 pixels to either side, at 100 from 96 to 104, and just
    // beside rows; the empty area below the last one does not count.
    return std::abs(x - m_nSplitter) < 5 && y < GetRowsFromTop() * m_nRowHeight;
}

HCURSOR CPropertyGrid::SplitterCursor() const
{
    // The program's own cursor comes first; the system's sizing cursor stands in when that
    // resource cannot be loaded.
    if (HCURSOR c = ::LoadCursor(nullptr, MAKEINTRESOURCE_UI(SplitterCursorId))) return c;
    return ::LoadCursor(nullptr, IDC_SIZEWE);
}

BOOL CPropertyGrid::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (hitTest == HTCLIENT) {
        // The message carries no position, so the pointer is asked for and converted to client
        // coordinates, which HitTestSplitter expects.
        CPoint p;
        ::GetCursorPos(&p);
        ScreenToClient(&p);
        if (HitTestSplitter(p.x, p.y)) {
            ::SetCursor(SplitterCursor());
            return TRUE;
        }
    }
    return CView::OnSetCursor(wnd, hitTest, message);
}

void CPropertyGrid::OnLButtonDown(UINT flags, CPoint point)
{
    SetFocus();
    if (HitTestSplitter(point.x, point.y)) {
        SetCapture();
        ::SetCursor(SplitterCursor());
        // The drag runs in its own message loop inside this handler. It ends when the button is
        // released, when the capture goes elsewhere or when PumpMessages returns false.
        while (GetCapture() == this && IsMouseButtonDown()) {
            if (!PumpMessages()) break;
            CPoint p;
            ::GetCursorPos(&p);
            ScreenToClient(&p);
            // The splitter stays right of the gutter, and an unchanged position causes no repaint.
            if (p.x != m_nSplitter && p.x > m_nGutter) {
                m_nSplitter = p.x;
                Repaint();
            }
            // The pumped messages may have ended the drag; waiting without this test could hang
            // until some other message arrives.
            if (GetCapture() == this && IsMouseButtonDown()) ::WaitMessage();
        }
        // A capture that another window has taken meanwhile is left alone.
        if (GetCapture() == this) ::ReleaseCapture();
        return;
    }
    // With rows of 20 and top row 3, a click at y 45 is row 3 + 2 = 5.
    const int row = m_nTopRow + point.y / m_nRowHeight;
    const int index = ItemOfRow(row);
    if (CGridItemBase* item = GetItem(index)) {
        if (item->IsGroup()) {
            ExpandGroup(index, !item->IsExpanded());
        } else {
            // The item is used again after this call, so an OnSelChanged override must not delete
            // it.
            SelectItem(item);
            if (point.x <= m_nSplitter) {
                OnItemClicked(item);
            } else {
                CRect client;
                GetClientRect(&client);
                // Rebuilds the value cell as OnDraw laid it out, so the item gets the rectangle it
                // was painted in. A click the item does not take counts as one on the item itself.
                const int top = (row - m_nTopRow) * m_nRowHeight;
                CRect value(m_nSplitter, top, client.right, top + m_nRowHeight - 1);
                if (item->OnValueClick(value, point.x - m_nSplitter)) OnValueClicked(item);
                else OnItemClicked(item);
            }
        }
    }
    Repaint();
}

void CPropertyGrid::OnKeyDown(UINT ch, UINT repeat, UINT flags)
{
    const int page = m_nRowsPerPage;
    const int selected = IndexOf(m_pSelected);
    // positions move by rows, so a collapsed group never hides the one chosen
    const int rowNow = RowOfItem(selected);
    int top = m_nTopRow;
    int pos;
    switch (ch) {
    case VK_PRIOR:
        // Without a visible selection rowNow is -1, and the lower limit still gives the first row.
        pos = ItemOfRow(std::max(rowNow - page, 0));
        top -= page;
        break;
    case VK_NEXT: {
        const int rows = GetRowCount();
        // Stops at the last row: from row 25 of 30 with a page of 10, min(35, 29) gives 29.
        pos = rows > 0 ? ItemOfRow(std::min(rowNow + page, rows - 1)) : -1;
        top += page;
        break;
    }
    case VK_UP:
        pos = PrevRow(selected);
        if (pos >= 0 && RowOfItem(pos) < top) --top;
        break;
    case VK_DOWN:
        pos = NextRow(selected);
        if (pos >= 0 && RowOfItem(pos) > top + page) ++top;
        break;
    default: CView::OnKeyDown(ch, repeat, flags); return;
    }
    // No row in that direction: selection and scroll position stay as they are.
    if (!GetItem(pos)) return;
    if (m_items[pos]->IsGroup()) {
        if (ch == VK_DOWN) {
            // into the group, and past groups without members
            while (GetItem(pos) && m_items[pos]->IsGroup()) {
                ExpandGroup(pos, true);
                ++pos;
            }
            if (!GetItem(pos)) return;
        } else {
            // For the other keys the item just before the group is taken, and its group is opened
            // because it may be collapsed. At index 0 there is nothing before, so the key has no
            // effect.
            if (--pos < 0) return;
            ExpandGroup(GroupOf(pos), true);
        }
    }
    SelectItem(m_items[pos]);

    // The row is looked up after the groups were opened, since that can move it down.
    const int row = RowOfItem(pos);
    // Brings the chosen row into view: with top 5 and a page of 10, row 15 is just below the
    // window, and top becomes 15 - 10 + 1 = 6.
    if (top < 0) top = 0;
    else if (row < top) top = row;
    else if (row >= top + page) top = row - page + 1;
    else top = std::min(top, GetRowCount());
    m_nTopRow = top;
    SetScrollPos(SB_VERT, m_nTopRow);
    Repaint();
}

void CPropertyGrid::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (GetFocus() != this) SetFocus();
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(SB_VERT, &si);
    int top = m_nTopRow;
    switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= m_nRowsPerPage; break;
    case SB_PAGEDOWN: top += m_nRowsPerPage; break;
    case SB_THUMBPOSITION:
    // The position in the message has just 16 bits, so the full one is taken from the scroll info.
    case SB_THUMBTRACK: top = si.nTrackPos; break;
    case SB_TOP: top = 0; break;
    default: return;
    }
    // The last top row leaves the final page full: nMax 29 and a page of 10 give 20.
    top = std::max(0, std::min(top, si.nMax - static_cast<int>(si.nPage) + 1));
    if (top != m_nTopRow) {
        m_nTopRow = top;
        SetScrollPos(SB_VERT, top);
        Repaint();
    }
}

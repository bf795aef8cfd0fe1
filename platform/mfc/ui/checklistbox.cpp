/*
 * Draws a list box's entries with a check box and keeps their states in a vector parallel to the
 * entries. WindowProc watches the messages that add and remove entries and moves the states along
 * with them; mouse clicks and the space bar go through SetCheck, which stores the state and
 * repaints the entry. The vector may be shorter than the list, and an entry beyond its end counts
 * as unchecked. Drawing and hit testing share CheckBoxRect, so the two agree on where the box is.
 */
#include "platform/mfc/ui/checklistbox.h"

#include "platform/mfc/geometry.h"
#include "platform/mfc/ui/menu.h"

#include <algorithm>

int CCheckListBox::GetCheck(int index) const
{
    if (index < 0 || index >= GetCount()) return -1;
    return index < static_cast<int>(m_checks.size()) ? m_checks[static_cast<size_t>(index)] : 0;
}

// Fills the vector up to the full count before storing, and ignores an index outside the list.
void CCheckListBox::SetCheck(int index, int check)
{
    if (index < 0 || index >= GetCount()) return;
    if (m_checks.size() < static_cast<size_t>(GetCount())) m_checks.resize(static_cast<size_t>(GetCount()), 0);
    m_checks[static_cast<size_t>(index)] = check;
    RECT r;
    if (SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
        ::InvalidateRect(m_hWnd, &r, FALSE);
}

RECT CCheckListBox::CheckBoxRect(const RECT& item)
{
    int h = item.bottom - item.top;
    // The box is 4 less than the entry's height, kept within 8 to 13. A height of 16 gives a side
    // of 12 starting 2 below the top; a height of 30 gives 13, starting 8 below.
    int side = std::clamp(h - 4, 8, 13);
    int top = item.top + (h - side) / 2;
    return RECT{item.left + 2, top, item.left + 2 + side, top + side};
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    if (mis->itemHeight < 16) mis->itemHeight = 16;
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // An item number of -1 comes when the list is empty and there is no entry to draw.
    if (static_cast<int>(dis->itemID) < 0) return;
    HDC dc = dis->hDC;
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    RECT r = dis->rcItem;
    ::FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    RECT box = CheckBoxRect(r);
    ::FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
    ::FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWTEXT));
    if (GetCheck(static_cast<int>(dis->itemID)) == 1) {
        HPEN pen = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ old = SelectObject(dc, pen);
        int w = box.right - box.left;
        MoveToEx(dc, box.left + w / 5, box.top + w / 2, nullptr);
        LineTo(dc, box.left + w * 2 / 5, box.bottom - w / 4);
        LineTo(dc, box.right - w / 5, box.top + w / 5);
        // The pen has to leave the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    CString text;
    GetText(static_cast<int>(dis->itemID), text);
    RECT tr{box.right + 4, r.top, r.right, r.bottom};
    HFONT font = GetFontHandle();
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ::DrawText(dc, text.GetString(), text.GetLength(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (oldFont) SelectObject(dc, oldFont);
    if (dis->itemState & ODS_FOCUS) ::DrawFocusRect(dc, &r);
}

LRESULT CCheckListBox::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        // The base class goes first because only its result tells where the entry landed, which in
        // a sorted box need not be the end.
        LRESULT at = CListBox::WindowProc(msg, wp, lp);
        if (at >= 0) {
            size_t i = static_cast<size_t>(at);
            // States the vector did not hold yet are filled in first: with none kept and an entry
            // inserted at 3, three zeros precede the new one.
            if (m_checks.size() < i) m_checks.resize(i, 0);
            m_checks.insert(m_checks.begin() + static_cast<std::ptrdiff_t>(i), 0);
        }
        return at;
    }
    case LB_DELETESTRING: {
        LRESULT left = CListBox::WindowProc(msg, wp, lp);
        if (left != LB_ERR && wp < m_checks.size()) m_checks.erase(m_checks.begin() + static_cast<std::ptrdiff_t>(wp));
        return left;
    }
    case LB_RESETCONTENT:
        m_checks.clear();
        break;
    case WM_LBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // The low word of the answer is the nearest entry and the high word is nonzero when the
        // point lies outside the client area.
        LRESULT hit = SendMessage(LB_ITEMFROMPOINT, 0, lp);
        int index = LOWORD(hit);
        RECT r;
        if (!HIWORD(hit) && SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) != LB_ERR) {
            RECT box = CheckBoxRect(r);
            // Two more pixels on either side count as the box, which reaches the entry's left
            // edge. The click then goes on to the base class, so it can select the entry too.
            box.left -= 2;
            box.right += 2;
            if (PtInRect(&box, pt)) SetCheck(index, GetCheck(index) == 1 ? 0 : 1);
        }
        break;
    }
    case WM_CHAR:
        if (wp == u' ') {
            int i = GetCurSel();
            if (i >= 0) SetCheck(i, GetCheck(i) == 1 ? 0 : 1);
            // The space is used up here, so the base class does not also treat it as typed text.
            return 0;
        }
        break;
    default:
        break;
    }
    return CListBox::WindowProc(msg, wp, lp);
}

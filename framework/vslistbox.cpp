/*
 * Draws an editable list of owned text items and wraps it in a captioned box with command buttons.
 * CVSListBox passes button clicks to the CVSListCtrl inside it; the list handles its own keys and
 * mouse, and both routes end in the same methods, such as NewItem and DeleteItem. Those methods
 * ask or tell m_notifier, which can veto leaving or removing an item. Text is edited in a
 * CInPlaceEdit that runs its own message loop, so Edit returns only when editing is over.
 * Selection is held twice, in m_current and in the item's selected flag, and the two must change
 * together.
 */
#include "framework/vslistbox.h"

#include "framework/backbufferdc.h"
#include "framework/dib.h"
#include "framework/uihelpers.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/globaldata.h"
#include "platform/mfc/ui/msgmap.h"
#include "platform/resources/chain.h"
#include "resources/praxium/ids/framework_tools.h"

#include <algorithm>

namespace {

constexpr UINT kListId = 1;
constexpr UINT kEditId = 8;
// The values must stay consecutive and descending, because AddButton turns a command into a glyph
// index by subtracting it from kCmdNew.
constexpr int kCmdNew = -11, kCmdDelete = -12, kCmdUp = -13, kCmdDown = -14;

LOGFONTW MessageFont()
{
    LOGFONTW lf{};
    ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    return lf;
}

// Measures through a client DC, so the window must already exist. A null font leaves the DC's
// default font selected, and that is what gets measured.
int TextHeight(CWnd* wnd, HFONT font)
{
    CClientDC dc(wnd);
    HGDIOBJ old = font ? dc.SelectObject(static_cast<HGDIOBJ>(font)) : nullptr;
    int h = dc.GetTextExtent(u"Xg", 2).cy;
    if (old) dc.SelectObject(old);
    return h;
}

// Builds the shortcut text for button tooltips. The modifier bits are 0x10 for Alt, 8 for Ctrl and
// 4 for Shift, so VK_UP with 0x10 gives "Alt+Up Arrow". Other keys are appended as their own code,
// which reads correctly for letters and digits because their virtual-key codes equal their
// characters.
CString KeyName(UINT key, UINT modifiers)
{
    CString name;
    if (modifiers & 0x10) name += u"Alt+";
    if (modifiers & 8) name += u"Ctrl+";
    if (modifiers & 4) name += u"Shift+";
    switch (key) {
    case VK_INSERT: name += u"Ins"; break;
    case VK_DELETE: name += u"Del"; break;
    case VK_UP: name += u"Up Arrow"; break;
    case VK_DOWN: name += u"Down Arrow"; break;
    default: name += static_cast<char16_t>(key); break;
    }
    return name;
}

}  // namespace

// ---- items

void CVSListCtrlItem::Draw(CDC* dc, const CRect& row, BOOL listHasFocus)
{
    COLORREF back = ::GetSysColor(COLOR_WINDOW), text = ::GetSysColor(COLOR_WINDOWTEXT);
    if (m_dwFlags & selected) {
        // A selected row stays marked without the focus, but in button colours, so the user can
        // tell that keys go elsewhere.
        back = ::GetSysColor(listHasFocus ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        text = ::GetSysColor(listHasFocus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    }
    dc->SetBkColor(back);
    dc->SetTextColor(text);
    // ETO_OPAQUE fills the whole row rectangle with the background colour, so the highlight spans
    // the row and not just the text; ETO_CLIPPED keeps long text inside it.
    dc->ExtTextOut(row.left + 3, row.top + 1, ETO_OPAQUE | ETO_CLIPPED, &row, GetText(), nullptr);
}

// Runs the in-place edit over the row and stores the text only if it differs from the old one.
// FALSE therefore covers both a cancelled edit and one that ended with the text unchanged, and the
// item is then left untouched.
BOOL CVSListCtrlItem::Edit(CVSListCtrl* list, const CRect& row)
{
    CRect r(list->GetMarginWidth(), row.top + 1, row.right, row.bottom - 1);
    LOGFONTW lf{};
    const LOGFONTW* font = nullptr;
    if (list->GetListFont() && ::GetObject(list->GetListFont(), sizeof lf, &lf)) font = &lf;
    // The 1 for firstChar selects the whole text and leaves plain arrow keys to the edit, so they
    // move the caret instead of ending the edit.
    CInPlaceEdit edit(list, r, 0, GetText(), 1, font);
    if (!edit.RunModal()) return FALSE;
    if (edit.GetModify()) m_dwFlags |= changedByEdit;
    CString text;
    edit.GetWindowText(text);
    SetText(text);
    return TRUE;
}

// ---- in-place edit

CInPlaceEdit::CInPlaceEdit(CWnd* parent, const CRect& rect, DWORD extraStyle, const CString& text, UINT firstChar,
                           const LOGFONTW* font)
    : m_strStart(text), m_rect(rect), m_bArrowsEnd(firstChar != 1)
{
    Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | extraStyle, rect, parent, kEditId);
    // A window does not own the font it is given, so a font made here is kept in m_font for as
    // long as the edit lives.
    if (font) {
        m_font = std::make_unique<CFont>();
        m_font->CreateFontIndirect(font);
        SetFont(*m_font, FALSE);
    } else if (parent) {
        SetFont(parent->GetFontHandle(), FALSE);
    }
    // A printable first character replaces the old text and the caret goes behind it, as when
    // typing starts the edit. Codes up to 31 show the old text fully selected. m_strStart holds
    // the old text in both cases, so Escape can bring it back.
    if (firstChar > 31) {
        CString first(static_cast<char16_t>(firstChar));
        SetWindowText(first);
        SetSel(1, 1);
    } else {
        SetWindowText(text);
        SetSel(0, -1);
    }
    SetFocus();
}

// The window is destroyed in the body, before the members go, so it never outlives the font in
// m_font that it draws with.
CInPlaceEdit::~CInPlaceEdit()
{
    if (m_hWnd) DestroyWindow();
}

// Grows the edit to the right as text is typed and never shrinks it. Two spaces are added when
// testing the fit, so growth is considered shortly before the text touches the edge.
void CInPlaceEdit::Widen()
{
    CString text;
    GetWindowText(text);
    CClientDC dc(this);
    HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(GetFontHandle()));
    int need = dc.GetTextExtent(text + u"  ").cx;
    int textWidth = dc.GetTextExtent(text).cx;
    dc.SelectObject(old);
    CRect client;
    GetClientRect(&client);
    if (need <= client.Width()) return;
    CRect window;
    GetWindowRect(&window);
    CWnd* parent = GetParent();
    if (!parent) return;
    parent->ScreenToClient(&window);
    CRect limit;
    parent->GetClientRect(&limit);
    // The frame's extra width is added to the text width, then cut at the parent's right edge.
    // With a window of 104, a client area of 100 and a text of 120 the result is 124, unless the
    // parent ends sooner.
    int width = std::min(window.Width() - client.Width() + textWidth, static_cast<int>(limit.right - window.left));
    if (width > window.Width()) SetWindowPos(nullptr, 0, 0, width, window.Height(), SWP_NOMOVE | SWP_NOZORDER);
}

// Pumps messages for the thread until a key, an outside click or the loss of the window ends the
// edit, then tells whether the text differs from the starting text. m_nExitKey records the key
// that ended it; an outside click sets none.
BOOL CInPlaceEdit::RunModal()
{
    // The handle is copied because the window may be destroyed while messages are dispatched; the
    // copy can still be tested with IsWindow afterwards.
    HWND self = m_hWnd;
    if (!self) return FALSE;
    SetCapture();
    m_bActive = true;
    MSG msg;
    while (::IsWindow(self) && m_bActive && ::GetMessage(&msg, nullptr, 0, 0)) {
        // The capture is what brings clicks outside the edit to this loop. It is taken again
        // before each message is handled, since the edit's own mouse handling can release it.
        if (::GetCapture() != self) ::SetCapture(self);
        bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
        if (mouse) {
            POINT pt;
            ::GetCursorPos(&pt);
            ScreenToClient(&pt);
            CRect client;
            GetClientRect(&client);
            bool inside = client.PtInRect(pt) != FALSE;
            ::SetCursor(::LoadCursor(nullptr, inside ? IDC_IBEAM : IDC_ARROW));
            // The click that ends the edit is not dispatched, so it does not also press or select
            // what lies under it.
            if (msg.message == WM_LBUTTONDOWN && !inside) {
                m_bActive = false;
                break;
            }
        } else if (msg.message == WM_CHAR && msg.hwnd == self) {
            UINT ch = static_cast<UINT>(msg.wParam);
            if (ch == 27 || ch == '\t' || ch == '\r') {
                // Restoring the old text makes the final comparison find no difference, which is
                // how Escape comes to return FALSE.
                if (ch == 27) SetWindowText(m_strStart);
                m_nExitKey = ch == 27 ? VK_ESCAPE : ch == '\t' ? VK_TAB : VK_RETURN;
                m_bActive = false;
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
            // Measured after the dispatch, so the text already contains the typed character.
            Widen();
            continue;
        } else if (msg.message == WM_KEYDOWN && msg.hwnd == self) {
            UINT key = static_cast<UINT>(msg.wParam);
            bool arrow = key == VK_PRIOR || key == VK_NEXT || key == VK_LEFT || key == VK_RIGHT || key == VK_UP ||
                         key == VK_DOWN;
            // Bit 8 is Ctrl, as in KeyName: with Ctrl held these keys end the edit even where they
            // normally move the caret.
            if (arrow && (m_bArrowsEnd || (GetModifierFlags() & 8))) {
                m_nExitKey = key;
                m_bActive = false;
                break;
            }
            // Escape, Tab and Enter end editing as characters
            if (key == VK_ESCAPE || key == VK_TAB || key == VK_RETURN) {
                ::TranslateMessage(&msg);
                // The key press is only translated, which posts the WM_CHAR handled above; the
                // edit itself does not see the key press.
                continue;
            }
        }
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    m_bActive = false;
    if (::GetCapture() == self) ::ReleaseCapture();
    if (!::IsWindow(self)) return FALSE;
    CString text;
    GetWindowText(text);
    return text != m_strStart;
}

// ---- list

BEGIN_MESSAGE_MAP(CVSListCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_VSCROLL()
ON_WM_GETDLGCODE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CVSListCtrl::CVSListCtrl() : m_marginColour(::GetSysColor(COLOR_BTNFACE)) {}

// The list owns its items from AddItem on and deletes them here, so they must come from new and
// belong to one list only.
CVSListCtrl::~CVSListCtrl()
{
    m_current = nullptr;
    for (CVSListCtrlItem* i : m_items) delete i;
    m_items.clear();
}

BOOL CVSListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    static LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    if (!CreateEx(WS_EX_CLIENTEDGE, cls, u"", style | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, rect, parent, id))
        return FALSE;
    LOGFONTW lf = MessageFont();
    m_ownFont.CreateFontIndirect(&lf);
    m_font = m_ownFont;
    // A row is one and a half text heights: 13 pixels of text give a 19 pixel row. The minimum of
    // 1 protects the divisions by m_itemHeight. The window has to exist first because the text is
    // measured on its DC.
    m_itemHeight = std::max(1, TextHeight(this, m_font) * 3 / 2);
    CRect client;
    GetClientRect(&client);
    m_visible = client.Height() / m_itemHeight;
    UpdateScrollBar();
    return TRUE;
}

// Only the handle is stored, so the caller must keep the font alive while the list uses it.
void CVSListCtrl::SetListFont(HFONT font)
{
    if (!font) return;
    m_font = font;
    Invalidate();
}

CVSListCtrlItem* CVSListCtrl::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

int CVSListCtrl::IndexOf(const CVSListCtrlItem* item) const
{
    if (!item) return -1;
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// Gives client coordinates relative to the first visible row, so an index above m_first yields a
// negative top. A margin takes one extra pixel for its edge: a width of 20 starts the rows at 21.
CRect CVSListCtrl::RowRect(int index) const
{
    CRect client;
    GetClientRect(&client);
    int left = m_marginWidth ? m_marginWidth + 1 : 0;
    int top = (index - m_first) * m_itemHeight;
    return CRect(left, top, client.right, top + m_itemHeight);
}

void CVSListCtrl::Redraw()
{
    if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Takes ownership of the item and scrolls it into view, but does not select it or tell the
// notifier.
int CVSListCtrl::AddItem(CVSListCtrlItem* item)
{
    m_items.push_back(item);
    int index = GetCount() - 1;
    UpdateScrollBar();
    EnsureVisible(index);
    Invalidate();
    return index;
}

// Drops m_current before its item is deleted. The notifier is neither asked nor told.
void CVSListCtrl::RemoveAll()
{
    m_current = nullptr;
    for (CVSListCtrlItem* i : m_items) delete i;
    m_items.clear();
    m_first = 0;
    UpdateScrollBar();
    Invalidate();
}

void CVSListCtrl::SelectItem(int index)
{
    EnsureVisible(index);
    if (CVSListCtrlItem* item = GetItem(index)) SetCurSel(item);
}

// Changes the selection if the notifier lets the current item go. The question comes before the
// test for the same item, so even selecting the current item again can be refused. A null item
// clears the selection. The notifier hears of the change last, when flags, scroll position and
// display already agree.
BOOL CVSListCtrl::SetCurSel(CVSListCtrlItem* item)
{
    if (m_current && m_notifier && !m_notifier->OnCanLeaveItem(m_current)) return FALSE;
    if (item == m_current) return TRUE;
    if (m_current) m_current->m_dwFlags &= ~CVSListCtrlItem::selected;
    m_current = item;
    if (item) {
        item->m_dwFlags |= CVSListCtrlItem::selected;
        EnsureVisible(IndexOf(item));
    }
    Redraw();
    if (m_notifier) m_notifier->OnSelectionChanged(item);
    return TRUE;
}

// Scrolls by the least amount that shows the row. With 4 visible rows and m_first at 2, index 7
// moves m_first to 4, so rows 4 to 7 show.
void CVSListCtrl::EnsureVisible(int index)
{
    if (index < 0) return;
    int f = m_first;
    if (index < f) f = index;
    else if (m_visible > 0 && index >= f + m_visible) f = index - m_visible + 1;
    if (f != m_first) {
        m_first = f;
        if (m_hWnd) SetScrollPos(SB_VERT, m_first);
        Invalidate();
    }
}

void CVSListCtrl::UpdateScrollBar()
{
    if (!m_hWnd) return;
    int c = GetCount();
    if (m_visible > 0 && c > m_visible) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // With the page size set, the largest thumb position is nMax - nPage + 1. For 10 items and
        // 4 visible rows that is 9 - 4 + 1 = 6, the same limit that OnVScroll computes.
        si.nMax = c - 1;
        si.nPage = static_cast<UINT>(m_visible);
        si.nPos = m_first;
        SetScrollInfo(SB_VERT, &si, TRUE);
        ShowScrollBar(SB_VERT, TRUE);
    } else {
        // When everything fits, the list must start at its first row, since no bar is left to
        // scroll back with.
        m_first = 0;
        ShowScrollBar(SB_VERT, FALSE);
    }
}

void CVSListCtrl::OnSize(UINT, int, int cy)
{
    m_visible = m_itemHeight > 0 ? cy / m_itemHeight : 0;
    UpdateScrollBar();
    Invalidate();
}

void CVSListCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Drawing goes through a back buffer, so clearing the background and then drawing the rows
    // does not flicker.
    CBackBufferDC dc(&paint, client);
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_WINDOW));
    if (m_marginWidth) dc.FillSolidRect(0, 0, m_marginWidth + 1, client.Height(), m_marginColour);
    HGDIOBJ old = m_font ? dc.SelectObject(static_cast<HGDIOBJ>(m_font)) : nullptr;
    bool focus = ::GetFocus() == m_hWnd;
    for (int i = m_first; i < GetCount(); ++i) {
        CRect row = RowRect(i);
        // The loop goes by the client height and not by m_visible, which counts whole rows only,
        // so a partly visible last row is drawn too.
        if (row.top > client.bottom) break;
        m_items[static_cast<size_t>(i)]->Draw(&dc, row, focus);
        // Drawn after the item, because the item fills its whole row and would cover the line.
        dc.FillSolidRect(row.left, row.bottom - 1, row.Width(), 1, m_marginColour);
    }
    if (old) dc.SelectObject(old);
}

void CVSListCtrl::EditCurrent()
{
    int n = GetCurSel();
    if (n < 0) return;
    EnsureVisible(n);
    // Paints any pending scroll before the edit opens over the row, so the edit stands on the
    // right one.
    UpdateWindow();
    bool renamed = m_current->Edit(this, RowRect(n));
    SetFocus();  // the edit took it and is gone
    if (renamed && m_notifier) m_notifier->OnAfterRenameItem(m_current);
    Redraw();
}

// The item joins the list before it is named, since the edit needs a row to stand on. If Edit
// returns FALSE, which includes leaving the proposed text unchanged, the item is taken out and
// deleted again without a call to the notifier.
void CVSListCtrl::NewItem()
{
    if (!m_notifier) return;
    if (m_current && !m_notifier->OnCanLeaveItem(m_current)) return;
    CVSListCtrlItem* item = m_notifier->OnCreateNewItem();
    if (!item) return;
    int index = AddItem(item);
    UpdateWindow();
    bool named = item->Edit(this, RowRect(index));
    SetFocus();
    if (!named) {
        m_items.erase(m_items.begin() + index);
        delete item;
        UpdateScrollBar();
        Redraw();
        return;
    }
    m_notifier->OnAfterAddItem(item);
    if (m_current) m_current->m_dwFlags &= ~CVSListCtrlItem::selected;
    // Leaving the old item was already agreed to at the top. Clearing m_current keeps SetCurSel
    // from asking a second time.
    m_current = nullptr;
    SetCurSel(item);
}

void CVSListCtrl::DeleteItem()
{
    if (!m_current) return;
    if (m_notifier && !m_notifier->OnBeforeRemoveItem(m_current)) return;
    int index = IndexOf(m_current);
    CVSListCtrlItem* gone = m_current;
    // the item is forgotten before it goes: nobody may be asked about it afterwards
    m_current = nullptr;
    m_items.erase(m_items.begin() + index);
    delete gone;
    UpdateScrollBar();
    if (GetCount() == 0) {
        Redraw();
        if (m_notifier) m_notifier->OnSelectionChanged(nullptr);
        return;
    }
    // The selection stays at the same position, or moves to the new last item. Of 5 items,
    // deleting index 1 selects the former index 2, and deleting index 4 selects index 3.
    SelectItem(std::min(index, GetCount() - 1));
}

// Swaps pointers only, so m_current still points to the moved item and the selection travels with
// it. The notifier is told after the swap.
void CVSListCtrl::MoveItemUp()
{
    int n = GetCurSel();
    if (n <= 0) return;
    std::swap(m_items[static_cast<size_t>(n)], m_items[static_cast<size_t>(n - 1)]);
    EnsureVisible(n - 1);
    Redraw();
    if (m_notifier) m_notifier->OnAfterMoveItemUp(m_current);
}

void CVSListCtrl::MoveItemDown()
{
    int n = GetCurSel();
    if (n < 0 || n >= GetCount() - 1) return;
    std::swap(m_items[static_cast<size_t>(n)], m_items[static_cast<size_t>(n + 1)]);
    EnsureVisible(n + 1);
    Redraw();
    if (m_notifier) m_notifier->OnAfterMoveItemDown(m_current);
}

// Keys pressed with Alt arrive here and not in OnKeyDown, which makes this the place for the
// Alt+arrow shortcuts. Other keys go to Default so that system keys such as Alt+F4 keep working.
void CVSListCtrl::OnSysKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_UP) MoveItemUp();
    else if (key == VK_DOWN) MoveItemDown();
    else Default();
    (void)repeat;
    (void)flags;
}

void CVSListCtrl::OnKeyDown(UINT key, UINT, UINT)
{
    if (GetModifierFlags() & (8 | 4 | 0x10)) return;
    switch (key) {
    case VK_F2:
        if (m_current) EditCurrent();
        return;
    case VK_DELETE: DeleteItem(); return;
    case VK_INSERT: NewItem(); return;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN: Navigate(key); return;
    default: Default(); return;
    }
}

// Works out the new index and a wished first row, then corrects that row so the selection is
// visible. The scroll state is read before SetCurSel, which may itself scroll; the value computed
// here replaces that. For example, with 10 items, 4 visible rows, m_first 6 and item 9 selected,
// Page Up gives index 5 and candidate 2, so rows 2 to 5 show.
void CVSListCtrl::Navigate(UINT key)
{
    int n = GetCurSel(), f = m_first, v = m_visible, c = GetCount();
    int index = 0, candidate = f;
    switch (key) {
    case VK_PRIOR: index = std::max(n - v, 0); candidate = f - v; break;
    case VK_NEXT: index = std::min(n + v, c - 1); candidate = f + v; break;
    case VK_END: index = c - 1; candidate = c - 1 - v; break;
    case VK_HOME: index = 0; candidate = 0; break;
    case VK_UP: index = n - 1; candidate = index < f ? f - 1 : f; break;
    case VK_DOWN: index = n + 1; candidate = index - f > v ? f + 1 : f; break;
    default: return;
    }
    // Catches an empty list as well as stepping past either end; the selection then stays as it
    // is.
    if (index < 0 || index > c - 1) return;
    if (!SetCurSel(m_items[static_cast<size_t>(index)])) return;
    int first;
    if (candidate < 0) first = 0;
    else if (index > candidate + v - 1) first = index - v + 1;
    else if (index >= candidate) first = std::min(candidate, c);
    else first = index;
    if (first != 0 && c < v) first = 0;
    m_first = first;
    SetScrollPos(SB_VERT, m_first);
    Redraw();
}

void CVSListCtrl::OnLButtonDown(UINT, CPoint pt)
{
    // Read before SetFocus, which would make it always true. A click that merely brings the focus
    // back to the list must not open the edit.
    bool hadFocus = ::GetFocus() == m_hWnd;
    SetFocus();
    int index = pt.y / m_itemHeight + m_first;
    CVSListCtrlItem* item = GetItem(index);
    if (!item) return;
    bool wasCurrent = item == m_current;
    if (!SetCurSel(item)) return;
    // Editing takes a click on the item that was already current, in a focused list and right of
    // the margin.
    if (wasCurrent && hadFocus && pt.x > m_marginWidth) EditCurrent();
}

void CVSListCtrl::OnVScroll(UINT code, UINT pos, CScrollBar*)
{
    SetFocus();
    int limit = std::max(0, GetCount() - m_visible);
    int f = m_first;
    switch (code) {
    case SB_LINEUP: --f; break;
    case SB_LINEDOWN: ++f; break;
    case SB_PAGEUP: f -= m_visible; break;
    case SB_PAGEDOWN: f += m_visible; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: f = static_cast<int>(pos); break;
    case SB_TOP: f = 0; break;
    default: return;
    }
    // Every scroll code may overshoot, so the limits are applied once here: 10 items with 4
    // visible rows allow 0 to 6.
    f = std::clamp(f, 0, limit);
    if (f == m_first) return;
    m_first = f;
    SetScrollPos(SB_VERT, m_first);
    Redraw();
}

// ---- list box

BEGIN_MESSAGE_MAP(CVSListBox, CStatic)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_ENABLE()
ON_WM_SETFOCUS()
ON_WM_GETDLGCODE()
ON_MESSAGE(WM_SETFONT, OnSetFont)
ON_MESSAGE(WM_GETFONT, OnGetFont)
END_MESSAGE_MAP()

CVSListBox::CVSListBox() = default;
CVSListBox::~CVSListBox() = default;

BOOL CVSListBox::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CStatic::Create(caption, style | WS_CHILD | SS_NOTIFY, rect, parent, id)) return FALSE;
    CreateList();
    return TRUE;
}

// Lets a box attached to an existing control, as in a dialog, get its list without a call to
// Create.
void CVSListBox::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    CreateList();
}

void CVSListBox::CreateList()
{
    // Both Create and PreSubclassWindow lead here, so the second call must do nothing.
    if (m_list.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    m_list.Create(0, client, this, kListId);
    AdjustLayout();
}

// AddButton places buttons from the right edge inwards, so the first one added here ends up
// rightmost. m_standard must be nonzero for OnCommand to act on the clicks. Buttons are appended,
// so a second call would add another set.
void CVSListBox::SetStandardButtons(UINT flags)
{
    m_standard = flags;
    if (flags & BUTTON_NEW) AddButton(17053, IDS_LIST_NEW, VK_INSERT, 0, kCmdNew);
    if (flags & BUTTON_DELETE) AddButton(17054, IDS_LIST_DELETE, VK_DELETE, 0, kCmdDelete);
    if (flags & BUTTON_UP) AddButton(17055, IDS_LIST_MOVE_UP, VK_UP, 0x10, kCmdUp);
    if (flags & BUTTON_DOWN) AddButton(17057, IDS_LIST_MOVE_DOWN, VK_DOWN, 0x10, kCmdDown);
}

namespace {
// The full-colour pictures of the standard buttons and their 16-colour forms.
UINT PictureId(UINT imageId)
{
    if (GetGlobalData()->Is32BitIcons()) return imageId;
    switch (imageId) {
    case IDB_LIST_NEW: return IDB_LIST_NEW16;
    case IDB_LIST_DELETE: return IDB_LIST_DELETE16;
    case IDB_LIST_UP: return IDB_LIST_UP16;
    case IDB_LIST_DOWN: return IDB_LIST_DOWN16;
    default: return imageId;
    }
}
}  // namespace

BOOL CVSListBox::AddButton(UINT imageId, UINT tooltipId, UINT key, UINT modifiers, int command)
{
    static const char16_t* const glyphs[] = {u"+", u"\u00D7", u"\u2191", u"\u2193"};
    auto button = std::make_unique<CButton>();
    int index = static_cast<int>(m_buttons.size());
    // The command selects the glyph: kCmdUp gives -11 - (-13) = 2, the up arrow. Other commands
    // get an empty text.
    const char16_t* glyph = command <= kCmdNew && command >= kCmdDown ? glyphs[kCmdNew - command] : u"";
    // the picture on magenta; without it the button shows a sign
    auto picture = std::make_unique<CDib>();
    UINT id = PictureId(imageId);
    HMODULE module = id ? AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_BITMAP) : nullptr;
    if (!module || !picture->LoadResourceBitmap(module, MAKEINTRESOURCE(id))) picture.reset();
    // Child ids start at 2 because the list has 1; OnCommand subtracts the 2 again to find the
    // command. A failed creation returns before the per-button vectors are touched, so they keep
    // equal lengths.
    if (!button->Create(picture ? u"" : glyph, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | (picture ? BS_BITMAP : 0),
                        CRect(0, 0, 20, 18), this, static_cast<UINT>(2 + index)))
        return FALSE;
    if (picture) {
        button->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture->m_hObject));
        // The button only refers to the bitmap, so the picture is kept here for as long as the
        // button may draw it. Buttons without a picture add no entry, so these indexes need not
        // match those of m_buttons.
        m_pictures.push_back(std::move(picture));
    }
    button->SetFont(GetFontHandle() ? GetFontHandle() : m_list.GetListFont(), FALSE);
    if (m_buttons.empty()) {
        m_buttonWidth = 20;
        m_buttonHeight = 18;
    }
    CString tip;
    tip.LoadString(tooltipId);
    if (key) tip += u" (" + KeyName(key, modifiers) + u")";
    m_tooltips.push_back(tip);
    m_keys.emplace_back(key, modifiers);
    m_commands.push_back(command);
    m_buttons.push_back(std::move(button));
    AdjustLayout();
    return TRUE;
}

CString CVSListBox::GetItemText(int index) const
{
    CVSListCtrlItem* item = m_list.GetItem(index);
    return item ? item->GetText() : CString();
}

void CVSListBox::AdjustLayout()
{
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // The box's own font comes first, then the parent's. OnPaint makes the same choice, so the
    // caption is drawn in the font its height was measured with.
    HFONT font = m_font.m_hObject ? static_cast<HFONT>(m_font) : GetParent() ? GetParent()->GetFontHandle() : nullptr;
    // A third is added to the text height, but the row is never lower than the buttons: 16 gives
    // 21, while 12 gives 16 and is raised to 18 once there are buttons.
    int rowHeight = std::max(m_buttonHeight, TextHeight(this, font) * 4 / 3);
    m_caption = CRect(client.left, client.top, client.right, client.top + rowHeight);
    // With a right edge of 200 and buttons 20 wide, the first stands at 179 and the second at 159.
    int x = client.right - m_buttonWidth - 1;
    for (auto& b : m_buttons) {
        b->MoveWindow(x, m_caption.top + 1, m_buttonWidth, rowHeight - 2);
        x -= m_buttonWidth;
    }
    if (m_list.m_hWnd) {
        if (font) m_list.SetListFont(font);
        m_list.MoveWindow(client.left, m_caption.bottom, client.Width(), std::max(0, client.bottom - m_caption.bottom));
    }
    Invalidate();
}

BOOL CVSListBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    if (id >= 2 && id < 2 + m_buttons.size() && HIWORD(wParam) == BN_CLICKED) {
        // The focus returns to the list before the command runs, so the keyboard works on the list
        // again after a click.
        m_list.SetFocus();
        if (m_standard) switch (m_commands[id - 2]) {
            case kCmdNew: m_list.NewItem(); break;
            case kCmdDelete: m_list.DeleteItem(); break;
            case kCmdUp: m_list.MoveItemUp(); break;
            case kCmdDown: m_list.MoveItemDown(); break;
            default: break;
            }
        return TRUE;
    }
    return CStatic::OnCommand(wParam, lParam);
}

void CVSListBox::OnPaint()
{
    CPaintDC dc(this);
    AFX_GLOBAL_DATA* g = GetGlobalData();
    dc.FillSolidRect(&m_caption, g->clrBtnFace);
    dc.Draw3dRect(&m_caption, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    CString text;
    GetWindowText(text);
    HFONT font = m_font.m_hObject ? static_cast<HFONT>(m_font) : GetParent() ? GetParent()->GetFontHandle() : nullptr;
    HGDIOBJ old = font ? dc.SelectObject(static_cast<HGDIOBJ>(font)) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    CRect r = m_caption;
    r.DeflateRect(5, 0);
    // Equals the left edge of the last button placed by AdjustLayout: 200 - 2 * 20 - 1 = 159 for
    // two buttons. The caption is cut there, and the max keeps its rectangle from turning negative
    // in a narrow box.
    int buttonsLeft = m_caption.right - static_cast<int>(m_buttons.size()) * m_buttonWidth - 1;
    r.right = std::max(r.left, std::min(r.right, static_cast<LONG>(buttonsLeft)));
    dc.DrawText(text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (old) dc.SelectObject(old);
}

void CVSListBox::OnSize(UINT, int, int) { AdjustLayout(); }

void CVSListBox::OnEnable(BOOL enable)
{
    for (auto& b : m_buttons) b->EnableWindow(enable);
    m_list.EnableWindow(enable);
    Invalidate();
}

void CVSListBox::OnSetFocus(CWnd*) { m_list.SetFocus(); }

// Makes a font of its own from the description, so the sender may delete the one it passed.
// AdjustLayout must follow, because it gives the list the new handle in place of the one just
// deleted and measures the caption again.
LRESULT CVSListBox::OnSetFont(WPARAM font, LPARAM redraw)
{
    m_font.DeleteObject();
    LOGFONTW lf{};
    if (font && ::GetObject(reinterpret_cast<HFONT>(font), sizeof lf, &lf)) m_font.CreateFontIndirect(&lf);
    AdjustLayout();
    if (redraw) Invalidate();
    return 0;
}

LRESULT CVSListBox::OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_font.m_hObject); }

/*
 * Runs a drop-down selector: a skinned button and the pop-up list it opens. A click on the button
 * shows the list modally; ShowList measures the entries, fits the window to the work area and
 * blocks until a mouse click, a key or loss of focus calls EndList. Painting and hit testing both
 * work in the view's layout units with the sizes Measure stored, so the two must change together.
 * A list too tall for the screen scrolls between two arrow rows, with m_first and m_shown as its
 * window on the entries. The chosen id goes to the view as WM_COMMAND; the button's selection is
 * not changed here.
 */
#include "instruments/hotmenu.h"

#include "framework/backbufferdc.h"
#include "framework/gdiplusplus.h"
#include "framework/lineparser.h"
#include "instruments/vigdi.h"
#include "instruments/viskinmanager.h"
#include "instruments/viview.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/globaldata.h"
#include "platform/mfc/ui/menu.h"
#include "platform/win32/kernel.h"

#include <algorithm>

using namespace Gdiplusplus;
using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {
constexpr DWORD kArrowDelay = 200;
constexpr DWORD kDarkGrey = 0xFFA9A9A9;

DWORD Opaque(COLORREF c) { return ColorrefToArgb(c); }

// Asks for the state at this moment, not as of the last message: OnArrow scrolls without fetching
// messages, so it would not notice a release otherwise. The high bit is set while a button is
// down.
bool AnyMouseButtonDown()
{
    return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (::GetAsyncKeyState(VK_RBUTTON) & 0x8000) ||
           (::GetAsyncKeyState(VK_MBUTTON) & 0x8000);
}

LPCTSTR ListClass()
{
    static LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr);
    return cls;
}
}  // namespace

// -- the list -----------------------------------------------------------------------------------

CHotPopupList::~CHotPopupList()
{
    RemoveAll();
    if (m_hWnd) DestroyWindow();
}

// The list owns its entries. The array is emptied before the deletes, so it never holds a pointer
// to a deleted entry.
void CHotPopupList::RemoveAll()
{
    std::vector<CHotMenuEntry*> all = m_entries.vec();
    m_entries.RemoveAll();
    for (CHotMenuEntry* e : all) delete e;
}

// The old entries go first, so a failed load leaves an empty list. The texts are copied into the
// entries, as the menu is destroyed when the method returns.
int CHotPopupList::FillFromMenu(UINT menuId)
{
    RemoveAll();
    CMenu menu;
    if (!menu.LoadMenu(menuId)) return 0;
    // a menu whose first item is no pop-up has no entries to give
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return 0;
    const UINT n = popup->GetMenuItemCount();
    for (UINT i = 0; i < n; ++i) {
        const UINT id = popup->GetMenuItemID(static_cast<int>(i));
        if (id == 0 || id == UINT(-1)) continue;  // separators and sub-menus
        auto* e = new CHotMenuEntry;
        e->m_command = static_cast<int>(id);
        popup->GetMenuString(i, e->m_text, MF_BYPOSITION);
        MENUITEMINFO info;
        info.fMask = MIIM_FTYPE;
        if (popup->GetMenuItemInfo(i, &info, TRUE)) e->m_columnBreak = (info.fType & MFT_MENUBARBREAK) != 0;
        m_entries.Add(e);
    }
    return static_cast<int>(m_entries.GetSize());
}

// Ids run on without gaps: "Low; Mid;High" from 100 gives 100 Low, 101 Mid and 102 High. Blanks at
// the end of a part stay in the text.
int CHotPopupList::FillFromText(const CString& text, int firstId)
{
    RemoveAll();
    CLineParser parts(text, u';');
    int id = firstId;
    for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
        auto* e = new CHotMenuEntry;
        e->m_command = id++;
        e->m_text = parts[i];
        e->m_text.TrimLeft();
        m_entries.Add(e);
    }
    return static_cast<int>(m_entries.GetSize());
}

// Gives each entry a cell and sizes the cells by the widest and tallest text in the skin's font.
// Five entries with a break on index 3 get the cells (0,0), (0,1), (0,2), (1,0) and (1,1), so
// m_columns is 2 and m_rows, the tallest column, is 3. HitTest and GetCell read these results, so
// they hold only for the entries measured.
void CHotPopupList::Measure(int minWidth)
{
    const int n = static_cast<int>(m_entries.GetSize());
    m_columns = 1;
    m_rows = 0;
    m_cells.assign(n, POINT{});
    int row = 0;
    for (int i = 0; i < n; ++i) {
        // A break on the first entry is ignored; it would leave an empty first column.
        if (m_entries[i]->m_columnBreak && i > 0) {
            ++m_columns;
            row = 0;
        }
        m_cells[i] = POINT{m_columns - 1, row++};
        m_rows = std::max(m_rows, row);
    }
    int widest = 0, tallest = 0;
    const FontRecord& font = GetSkinManager()->m_textFont;
    if (HDC dc = ::CreateCompatibleDC(nullptr)) {
        LOGFONT lf = ToLogFont(font);
        HFONT f = ::CreateFontIndirect(&lf);
        HGDIOBJ old = f ? ::SelectObject(dc, f) : nullptr;
        for (CHotMenuEntry* e : m_entries) {
            SIZE s{};
            ::GetTextExtentPoint32(dc, e->m_text.GetString(), e->m_text.GetLength(), &s);
            widest = std::max<int>(widest, s.cx);
            tallest = std::max<int>(tallest, s.cy);
        }
        if (old) ::SelectObject(dc, old);
        if (f) ::DeleteObject(f);
        ::DeleteDC(dc);
    }
    m_columnWidth = std::max(widest + 4, minWidth);
    m_rowHeight = std::max(tallest + 4, 1);
}

POINT CHotPopupList::GetCell(int entry) const
{
    return entry >= 0 && entry < static_cast<int>(m_cells.size()) ? m_cells[entry] : POINT{-1, -1};
}

int CHotPopupList::ShowList(POINT screen, int minWidth, CVIView* view)
{
    const int n = static_cast<int>(m_entries.GetSize());
    if (!view || !n) return -1;
    m_view = view;
    Measure(minWidth);
    POINT size{m_columnWidth * m_columns, m_rowHeight * m_rows};
    view->ZoomPoint(&size);
    CRect r(screen.x, screen.y, screen.x + size.x, screen.y + size.y);

    CRect work;
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    m_shown = n;
    // Too tall for the work area: two rows go to the arrows and the list scrolls. With 40 entries
    // in one column, 20 pixels a row and 600 pixels of work area, hidden is 200 / 20 + 1 = 11,
    // m_shown is 40 - 11 - 2 = 27, and the window gets 29 rows or 580 pixels.
    if (r.Height() > work.Height()) {
        POINT row{0, m_rowHeight};
        view->ZoomPoint(&row);
        const int rowPixels = std::max<int>(row.y, 1);
        int hidden = (r.Height() - work.Height()) / rowPixels + 1;
        // at least one entry between the two arrows
        hidden = std::min(hidden, n - 1);
        m_shown = n - hidden - 2 > 0 ? n - hidden - 2 : 1;
        r.bottom = r.top + rowPixels * (m_shown + 2);
    }
    if (r.right > work.right) r.OffsetRect(-(r.right - work.right), 0);
    if (r.bottom > work.bottom) r.OffsetRect(0, -(r.bottom - work.bottom));

    m_first = 0;
    m_highlight = -1;
    m_result = false;
    view->UpdateWindow();

    const DWORD style = WS_POPUP | WS_VISIBLE | WS_BORDER;
    // The frame is added around the wanted client size, then the window is moved back so that its
    // outer corner sits at the point asked for.
    CRect outer = r;
    ::AdjustWindowRectEx(&outer, style, FALSE, 0);
    outer.OffsetRect(r.left - outer.left, r.top - outer.top);
    if (!CreateEx(0, ListClass(), nullptr, style, outer, view, 0)) {
        m_view = nullptr;
        return -1;
    }

    // keeps the owner's caption active where the system draws it
    if (CWnd* top = view->GetTopLevelParent()) top->SendMessage(WM_NCACTIVATE, TRUE, 0);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // With the capture, clicks outside the list arrive here too and can cancel it; with the focus
    // come the keys, and losing it ends the list.
    SetCapture();
    SetFocus();
    m_running = true;
    RunModalLoop(MLF_NOIDLEMSG);
    // Cleared before the window goes: destroying it takes the focus away, and WM_KILLFOCUS would
    // otherwise call EndList(false) and overwrite the choice in m_result.
    m_running = false;
    ::ReleaseCapture();
    DestroyWindow();
    m_view = nullptr;

    // Enter with nothing highlighted also ends the list as a choice, so the index is tested as
    // well as m_result.
    if (m_result && m_highlight >= 0 && m_highlight < n) return m_entries[m_highlight]->m_command;
    return -1;
}

void CHotPopupList::EndList(bool choose)
{
    m_result = choose;
    if (m_running) EndModalLoop(choose ? IDOK : IDCANCEL);
}

int CHotPopupList::HitTest(POINT p) const
{
    CRect client;
    GetClientRect(&client);
    if (m_view) m_view->UnzoomRect(&client);
    // The client test comes first: the mouse is captured and may be left of or above the window,
    // where -3 / 20 gives 0 and would pass for the first row.
    if (!client.PtInRect(p) || m_rowHeight <= 0 || m_columnWidth <= 0) return kOutside;
    const int n = static_cast<int>(m_entries.GetSize());
    // Row 0 is the up arrow, rows 1 to m_shown are entries, row m_shown + 1 is the down arrow.
    // With m_first 3, row 2 is entry 4.
    if (IsScrolling()) {
        const int row = p.y / m_rowHeight;
        if (row == 0) return kUpArrow;
        if (row == m_shown + 1) return kDownArrow;
        const int entry = m_first + row - 1;
        return entry >= 0 && entry < n && row <= m_shown ? entry : kOutside;
    }
    // by the cells the entries are painted in, so a short column hits what it shows
    const POINT cell{p.x / m_columnWidth, p.y / m_rowHeight};
    for (int i = 0; i < n; ++i)
        if (m_cells[i].x == cell.x && m_cells[i].y == cell.y) return i;
    return kOutside;
}

bool CHotPopupList::HandleKey(UINT key)
{
    const int N = static_cast<int>(m_entries.GetSize());
    const int S = m_shown, R = m_rows, C = m_columns;
    const bool scrolling = IsScrolling();
    int& h = m_highlight;
    int& F = m_first;
    const int before = h, firstBefore = F;
    switch (key) {
    case VK_RETURN: EndList(true); return true;
    case VK_ESCAPE: EndList(false); return true;
    case VK_HOME: F = 0, h = 0; break;
    case VK_END:
        if (scrolling) F = N - S;
        h = N - 1;
        break;
    case VK_LEFT:
        if (C >= 2 && h >= R) h -= R;
        break;
    case VK_RIGHT:
        if (C >= 2 && h + R <= N - 1) h += R;
        break;
    // When scrolling, the highlight moves within the visible rows first, then pulls the rows
    // along, then wraps. With N 40 and S 27, Up from entry 0 gives F 13 and entry 39; Down from
    // entry 26 with F 0 gives F 1 and entry 27.
    case VK_UP:
        if (!scrolling) h = h - 1 < 0 ? N - 1 : h - 1;
        else if (h != F) h -= 1;
        else if (F > 0) F -= 1, h -= 1;
        else F = N - S, h = N - 1;
        break;
    case VK_DOWN:
        if (!scrolling) h = h + 1 > N - 1 ? 0 : h + 1;
        else if (h + 1 < F + S) h += 1;
        else if (h + 1 < N) F += 1, h += 1;
        else F = 0, h = 0;
        break;
    default: return false;
    }
    // Without a highlight to start from, h can still be negative here; the clamp puts it on the
    // first entry. The inner max keeps the bounds in order for an empty list.
    h = std::clamp(h, 0, std::max(N - 1, 0));
    if ((h != before || F != firstBefore) && m_hWnd) Invalidate(FALSE);
    return true;
}

// Moves one entry at a time while a mouse button is held, until the end is reached. The button is
// tested after the step, so a short click still scrolls by one. No messages are fetched in
// between, so UpdateWindow has to paint each step. With 40 entries and 27 shown, m_first stops at
// 13.
void CHotPopupList::OnArrow(bool down)
{
    const int last = static_cast<int>(m_entries.GetSize()) - 1;
    for (;;) {
        const int before = m_first;
        if (!down && m_first > 0) --m_first;
        if (down && m_first + m_shown - 1 < last) ++m_first;
        if (m_first == before) break;
        Invalidate(FALSE);
        UpdateWindow();
        win32::Sleep(kArrowDelay);
        if (!AnyMouseButtonDown()) break;
    }
}

void CHotPopupList::Paint()
{
    // Made before the test for a view: it marks the window as painted, without which Windows would
    // send WM_PAINT again and again.
    CPaintDC dc(this);
    if (!m_view) return;
    CBackBufferDC buffer(&dc, this);
    DrawList(&buffer);
}

void CHotPopupList::DrawList(CDC* target)
{
    if (!m_view || !m_hWnd) return;
    CDC& buffer = *target;
    const int saved = buffer.SaveDC();
    m_view->PrepareZoomDC(&buffer);
    CRect client;
    GetClientRect(&client);
    m_view->UnzoomRect(&client);
    CVISkinManager* skin = GetSkinManager();
    const AFX_GLOBAL_DATA* colours = GetGlobalData();
    {
        // The GDI+ object lives in this inner block so that it is gone before RestoreDC touches
        // the device context it draws on.
        GGraphics g(&buffer);
        skin->PrepareGraphics(&g);
        g.FillRect(GColor(Opaque(colours->clrBtnLight)), client.left, client.top, client.Width(), client.Height());
        LOGFONT lf = ToLogFont(skin->m_textFont);
        GFont font(g, &lf);
        GStringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentNear);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        const int w = m_columnWidth, h = m_rowHeight;
        const int n = static_cast<int>(m_entries.GetSize());
        const bool scrolling = IsScrolling();
        auto arrowRow = [&](int top, bool up, bool more) {
            g.FillRect(GColor(Opaque(colours->clrBtnFace)), 0, top, w, h - 1);
            GSolidBrush brush{GColor(more ? 0xFF000000 : kDarkGrey)};
            const REAL cx = REAL(w / 2), cy = REAL(top + h / 2);
            const PointF up3[3] = {{cx - 4, cy + 4}, {cx + 4, cy + 4}, {cx, cy - 4}};
            const PointF down3[3] = {{cx - 4, cy - 4}, {cx + 4, cy - 4}, {cx, cy + 4}};
            g.FillPolygon(&brush, up ? up3 : down3, 3);
        };
        int top0 = 0;
        if (scrolling) {
            arrowRow(0, true, m_first > 0);
            top0 = h;
        }
        GPen line{GColor(0xFF000000), 1.0f};
        int column = 0, row = 0;
        for (int i = m_first; i < n && i < m_first + m_shown; ++i) {
            const CHotMenuEntry* e = m_entries[i];
            if (e->m_columnBreak && i > m_first) {
                ++column;
                row = 0;
                g.DrawLine(&line, column * w - 1, 0, column * w - 1, client.Height());
            }
            const int x = column * w, y = top0 + row * h;
            DWORD textColour = Opaque(colours->clrWindowText);
            if (i == m_highlight) {
                g.FillRect(GColor(Opaque(colours->clrHilite)), x, y, w, h - 1);
                textColour = Opaque(colours->clrWindow);
            }
            GSolidBrush brush{GColor(textColour)};
            const RectF cell{REAL(x + 5), REAL(y), REAL(w - 5), REAL(h)};
            g.DrawString(e->m_text.GetString(), e->m_text.GetLength(), &font, cell, &format, &brush);
            ++row;
        }
        if (scrolling) arrowRow(top0 + m_shown * h, false, m_first + m_shown < n);
    }
    buffer.RestoreDC(saved);
}

LRESULT CHotPopupList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto point = [&]() {
        // The signed macros are needed, as a captured mouse left of or above the window gives
        // negative coordinates.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (m_view) m_view->UnzoomPoint(&p);
        return p;
    };
    switch (message) {
    case WM_MOUSEMOVE: {
        const int hit = HitTest(point());
        const int h = hit >= 0 ? hit : -1;
        if (h != m_highlight) {
            m_highlight = h;
            Invalidate(FALSE);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        const int hit = HitTest(point());
        if (hit == kUpArrow || hit == kDownArrow) OnArrow(hit == kDownArrow);
        return 0;
    }
    // An entry is chosen on release, not on press. A release over an arrow does nothing, so the
    // list stays open after scrolling.
    case WM_LBUTTONUP: {
        const int hit = HitTest(point());
        if (hit >= 0) {
            m_highlight = hit;
            EndList(true);
        } else if (hit == kOutside) {
            EndList(false);
        }
        return 0;
    }
    case WM_KILLFOCUS:
        if (m_running) EndList(false);
        return 0;
    case WM_KEYDOWN: HandleKey(static_cast<UINT>(wParam)); return 0;
    // DrawList fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// -- the button ---------------------------------------------------------------------------------

CHotMenu::CHotMenu()
{
    InitType(kHotMenu);
    m_width = 74;
    m_height = 21;
}

CString CHotMenu::GetText()
{
    const CHotMenuEntry* e = m_list.GetEntry(m_selection);
    return e ? e->m_text : CString();
}

LRESULT CHotMenu::SendCommand(CWnd* wnd, UINT command)
{
    return wnd && ::IsWindow(wnd->m_hWnd) ? wnd->SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0) : 0;
}

void CHotMenu::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_menu.Serialize(ar);
    // The entries are built again from the menu resource after loading. With menu id 0 they stay
    // as they are.
    if (ar.IsLoading() && m_menu.menuId) m_list.FillFromMenu(m_menu.menuId);
}

BOOL CHotMenu::OnLButtonDown(CDC* dc, CWnd* view)
{
    if (!m_list.GetCount()) return FALSE;
    m_pressed = 1;
    Invalidate();
    // The lower left corner of the button, taken from logical to client to screen coordinates; the
    // minimum width passed to ShowList stays in layout units.
    POINT anchor{m_rect.left, m_rect.bottom};
    if (dc) dc->LPtoDP(&anchor);
    view->ClientToScreen(&anchor);
    if (TrackPress(dc, view)) {
        auto* v = dynamic_cast<CVIView*>(view);
        const int chosen = v ? m_list.ShowList(anchor, m_rect.right - m_rect.left, v) : -1;
        // the window may have gone while the list ran
        if (chosen != -1 && ::IsWindow(view->m_hWnd)) SendCommand(view, static_cast<UINT>(chosen));
    }
    m_pressed = 0;
    Invalidate();
    return TRUE;
}

void CHotMenu::Draw(GGraphics* g, CVISkinManager* skin)
{
    const CString text = GetText();
    skin->DrawMenuButton(g, m_rect, &text, m_bHover, m_pressed);
}

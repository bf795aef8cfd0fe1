/*
 * Implements a colour picker window: a field showing the current colour and a button with a
 * palette menu beside it. The window procedure attaches a self-deleting object to each new window,
 * and WindowProc then splits the work between the two parts. Colours picked by the user, from the
 * dialog or the palette, go through ChangeColor, which repaints the field and tells the parent; a
 * colour set by message does not notify. Hover and pressed flags are kept in the object, so that
 * any repaint shows the same state as the direct drawing. The class must be registered before a
 * dialog template can use it.
 */
#include "framework/colorcontrol.h"

#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/geometry.h"
#include "platform/win32/languages.h"

#include <algorithm>
#include <cstring>

bool CColorControl::s_visualStyles = true;

namespace {

// The position is also the menu command less ID_COLOR_PALETTE_FIRST: 0x8006 is entry 6, RGB(255,
// 0, 0). Order and count must stay in step with the id range.
constexpr COLORREF kPalette[16] = {
    RGB(255, 255, 255), RGB(0, 255, 255),   RGB(255, 0, 255), RGB(0, 0, 255),   RGB(255, 255, 0), RGB(0, 255, 0),
    RGB(255, 0, 0),     RGB(128, 128, 128), RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128),   RGB(0, 128, 128), RGB(192, 192, 192)};

constexpr char16_t kClassName[] = u"ColorControl32";

LRESULT ColorControlWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // A dialog template creates only the window, so the object is made at the first message that
    // finds none. WM_NCDESTROY is left out because it is the last message: an object made then
    // would never be deleted.
    if (!CWnd::FromHandlePermanent(hwnd) && msg != WM_NCDESTROY) {
        auto* obj = new CColorControlExported;
        if (!obj->Attach(hwnd)) {
            delete obj;
            return ::DefWindowProc(hwnd, msg, wp, lp);
        }
    }
    return AfxWndProc(hwnd, msg, wp, lp);
}

void FillSolid(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

}  // namespace

// An index outside the palette gives black.
COLORREF CColorControl::PaletteColor(int i) { return (i >= 0 && i < 16) ? kPalette[i] : 0; }

HMENU CColorControl::PaletteMenu()
{
    // Built once and shared by all controls, so no single control may destroy it.
    static HMENU menu = nullptr;
    if (!menu) {
        menu = CreatePopupMenu();
        for (int i = 0; i < 16; ++i) {
            // A new column starts at items 4, 8 and 12, giving four columns of four. As the items
            // are owner-drawn, their last argument is the item data, here the palette index.
            UINT flags = MF_OWNERDRAW | ((i % 4 == 0 && i > 0) ? MF_MENUBREAK : 0);
            AppendMenu(menu, flags, ID_COLOR_PALETTE_FIRST + i, reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(i)));
        }
    }
    return menu;
}

void CColorControl::Layout()
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    int b = GetSystemMetrics(SM_CYVTHUMB);
    // The button takes b pixels on the right and the field the rest: at width 100 and b = 17 they
    // meet at 83. In a control narrower than b the field is empty and the button fills it all.
    m_field = RECT{0, 0, std::max(0, static_cast<int>(rc.right) - b), rc.bottom};
    m_button = RECT{std::max(0, static_cast<int>(rc.right) - b), 0, rc.right, rc.bottom};
}

void CColorControl::DrawField(HDC dc, bool pressed)
{
    RECT r = m_field;
    FillSolid(dc, r, GetSysColor(COLOR_BTNFACE));
    // BF_ADJUST shrinks r to the area inside the edge, so the colour drawn next does not cover the
    // edge.
    DrawEdge(dc, &r, pressed ? (EDGE_SUNKEN | 0) : EDGE_RAISED, BF_RECT | BF_ADJUST | (pressed ? BF_FLAT : 0));
    RECT in = r;
    in.left += 1;
    in.top += 1;
    in.right -= 1;
    in.bottom -= 1;
    FillSolid(dc, in, m_color);
    if (::GetFocus() == m_hWnd) {
        int d = pressed ? 3 : 2;
        RECT f{in.left + d, in.top + d, in.right - d, in.bottom - d};
        // A very small control would turn this rectangle inside out, so it gets no focus mark.
        if (f.right > f.left && f.bottom > f.top) DrawFocusRect(dc, &f);
    }
}

void CColorControl::DrawButton(HDC dc, int state)
{
    RECT r = m_button;
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (state == 1) face = RGB(229, 241, 251);  // the toolkit's hover tint
    FillSolid(dc, r, face);
    if (state == 2) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_FLAT);
    else DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    // The arrow moves one pixel right and down while the button is pressed.
    int cx = (r.left + r.right) / 2 + (state == 2 ? 1 : 0), cy = (r.top + r.bottom) / 2 + (state == 2 ? 1 : 0);
    int w = std::max(2, static_cast<int>(r.right - r.left) / 4);
    // For a button from 83 to 100 and 20 high, w is 4 and the centre is (91, 10), so the arrow
    // runs from (87, 8) and (95, 8) down to (91, 13).
    POINT tri[3] = {{cx - w, cy - w / 2}, {cx + w, cy - w / 2}, {cx, cy + w / 2 + 1}};
    HBRUSH br = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ ob = SelectObject(dc, br);
    HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, tri, 3);
    // The old pen and brush go back first, because a brush still selected into a device context
    // must not be deleted.
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(br);
}

void CColorControl::Paint(HDC dc)
{
    DrawField(dc, m_fieldPressed);
    // Pressed wins over hot.
    DrawButton(dc, m_buttonPressed ? 2 : m_hot ? 1 : 0);
}

void CColorControl::RepaintField(bool pressed)
{
    // Remembered as well as drawn at once, so that a WM_PAINT arriving while the mouse is down
    // shows the same state.
    m_fieldPressed = pressed;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    DrawField(dc, pressed);
    ::ReleaseDC(m_hWnd, dc);
}

void CColorControl::RepaintButton(int state)
{
    m_buttonPressed = state == 2;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    DrawButton(dc, state);
    ::ReleaseDC(m_hWnd, dc);
}

void CColorControl::Notify()
{
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(m_hWnd)), CCN_CHANGED),
                      reinterpret_cast<LPARAM>(m_hWnd));
}

void CColorControl::ChangeColor(COLORREF c)
{
    // Picking the colour already set sends no notification.
    if (c == m_color) return;
    m_color = c;
    ::InvalidateRect(m_hWnd, &m_field, FALSE);
    Notify();
}

void CColorControl::OpenColorDialog()
{
    COLORREF saved[16];
    // The dialog keeps its custom colours in one static array. The owner's 16 colours are swapped
    // in for the call and copied back afterwards, also when the dialog is cancelled, and then the
    // array gets its former content again.
    if (m_custom) {
        std::memcpy(saved, CColorDialog::c_CustColors, sizeof saved);
        std::memcpy(CColorDialog::c_CustColors, m_custom, sizeof saved);
    }
    CColorDialog dlg(m_color, CC_RGBINIT, nullptr);
    COLORREF chosen = dlg.DoModal() == IDOK ? dlg.GetColor() : m_color;
    if (m_custom) {
        std::memcpy(m_custom, CColorDialog::c_CustColors, sizeof saved);
        std::memcpy(CColorDialog::c_CustColors, saved, sizeof saved);
    }
    if (::IsWindow(m_hWnd)) ChangeColor(chosen);
}

void CColorControl::PressField()
{
    // Kept in a local because a message dispatched below may destroy the window; the checks after
    // it then need no member.
    HWND self = m_hWnd;
    RepaintField(true);
    ::SetCapture(self);
    bool inside = true;
    for (;;) {
        MSG m;
        if (!::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // With the queue empty, the loop goes on waiting only while this window exists and
            // holds the capture.
            if (::GetCapture() != self || !::IsWindow(self)) break;
            ::WaitMessage();
            continue;
        }
        // The quit message was taken from the queue, so it is posted again for the outer message
        // loop.
        if (m.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.hwnd == self && (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP)) {
            POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            bool now = PtInRect(&m_field, pt) != FALSE;
            // Redraws only when the pointer crosses the border of the field, which pops up outside
            // and sinks again inside.
            if (now != inside) {
                inside = now;
                RepaintField(inside);
            }
            if (m.message == WM_LBUTTONUP) break;
            continue;
        }
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
        if (!::IsWindow(self) || ::GetCapture() != self) break;
    }
    if (!::IsWindow(self)) return;
    if (::GetCapture() == self) ::ReleaseCapture();
    if (inside) {
        RepaintField(false);
        OpenColorDialog();
    } else {
        RepaintField(false);
    }
}

void CColorControl::OnLButtonDown(POINT pt)
{
    if (::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
    if (PtInRect(&m_button, pt)) {
        RepaintButton(2);
        RECT wr;
        ::GetWindowRect(m_hWnd, &wr);
        POINT br{m_button.right, m_button.bottom};
        ::ClientToScreen(m_hWnd, &br);
        DWORD layout = 0;
        // In a right-to-left process the menu is aligned with the left edge of the window instead
        // of the right edge of the button.
        bool rtl = win32::GetProcessDefaultLayout(&layout) && (layout & win32::LAYOUT_RTL);
        int x = rtl ? wr.left : br.x;
        UINT flags = (rtl ? TPM_LEFTALIGN : TPM_RIGHTALIGN) | TPM_TOPALIGN | TPM_RETURNCMD | TPM_LEFTBUTTON;
        // TPM_RETURNCMD makes the call return the chosen id instead of posting a command; 0, for
        // no choice, lies below the palette range and changes nothing. This window owns the menu,
        // so it receives the measure and draw messages of the items.
        UINT cmd = static_cast<UINT>(::TrackPopupMenu(PaletteMenu(), flags, x, br.y, 0, m_hWnd, nullptr));
        if (!::IsWindow(m_hWnd)) return;
        RepaintButton(m_hot ? 1 : 0);
        if (cmd >= ID_COLOR_PALETTE_FIRST && cmd <= ID_COLOR_PALETTE_LAST)
            ChangeColor(kPalette[cmd - ID_COLOR_PALETTE_FIRST]);
    } else if (PtInRect(&m_field, pt)) {
        PressField();
    }
}

void CColorControl::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemWidth = 10;
    mis->itemHeight = 20;
}

void CColorControl::DrawItem(LPDRAWITEMSTRUCT dis)
{
    int i = static_cast<int>(dis->itemData);
    // The command id takes precedence over the item data; for the palette menu both give the same
    // index.
    if (dis->itemID >= ID_COLOR_PALETTE_FIRST && dis->itemID <= ID_COLOR_PALETTE_LAST)
        i = static_cast<int>(dis->itemID - ID_COLOR_PALETTE_FIRST);
    RECT r = dis->rcItem;
    FillSolid(dis->hDC, r, GetSysColor(COLOR_MENU));
    r.left += 2;
    r.top += 2;
    r.right -= 2;
    r.bottom -= 2;
    FillSolid(dis->hDC, r, PaletteColor(i));
    if (dis->itemState & ODS_SELECTED) DrawEdge(dis->hDC, &r, BDR_RAISEDINNER, BF_RECT);
}

LRESULT CColorControl::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: {
        LRESULT r = CWnd::WindowProc(msg, wp, lp);
        Layout();
        PaletteMenu();
        return r;
    }
    case WM_SIZE:
        Layout();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        if (dc) Paint(dc);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Field and button together fill the client area, so erasing first would only flicker.
        return 1;
    case WM_GETDLGCODE:
        // Asks the dialog for character messages, so that the space bar arrives as WM_CHAR and
        // opens the colour dialog.
        return DLGC_BUTTON | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        ::InvalidateRect(m_hWnd, &m_field, FALSE);
        return 0;
    case WM_CHAR:
        if (wp == u' ') OpenColorDialog();
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return 0;
    case WM_MOUSEMOVE: {
        if (!s_visualStyles) return 0;
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        bool over = PtInRect(&m_button, pt) != FALSE;
        // A leave request is used up by one WM_MOUSELEAVE, so it is made once per visit. If it
        // fails, m_tracking stays false and the next move over the button tries again.
        if (over && !m_tracking) {
            TRACKMOUSEEVENT tme;
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = m_hWnd;
            m_tracking = ::TrackMouseEvent(&tme) != FALSE;
        }
        if (over != m_hot) {
            m_hot = over;
            ::InvalidateRect(m_hWnd, &m_button, FALSE);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        m_tracking = false;
        if (m_hot) {
            m_hot = false;
            ::InvalidateRect(m_hWnd, &m_button, FALSE);
        }
        return 0;
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
        return TRUE;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lp));
        return TRUE;
    case WM_COMMAND: {
        UINT id = LOWORD(wp);
        if (id >= ID_COLOR_PALETTE_FIRST && id <= ID_COLOR_PALETTE_LAST) {
            ChangeColor(kPalette[id - ID_COLOR_PALETTE_FIRST]);
            return 0;
        }
        break;
    }
    case CCM_SETCOLOR:
        // Assigned directly, not through ChangeColor, so the parent gets no CCN_CHANGED for a
        // colour set by the program.
        m_color = static_cast<COLORREF>(lp);
        ::InvalidateRect(m_hWnd, &m_field, FALSE);
        return 1;
    case CCM_GETCOLOR:
        return static_cast<LRESULT>(m_color);
    case CCM_SETCUSTOMCOLORS:
        // The pointer is borrowed, not copied: it must lead to 16 colours and stay valid while the
        // control can open its dialog. Null goes back to the dialog's shared custom colours.
        m_custom = reinterpret_cast<COLORREF*>(lp);
        return 1;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wp, lp);
}

BOOL RegisterColorControlClass()
{
    WNDCLASS existing;
    // Calling this again is harmless: a class already registered with this procedure counts as
    // success.
    if (::GetClassInfo(nullptr, kClassName, &existing)) return existing.lpfnWndProc == &ColorControlWndProc;
    WNDCLASS wc;
    // A global class can be used by dialog templates of other modules in the process.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &ColorControlWndProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return ::RegisterClass(&wc) != 0;
}

void DDX_ColorControl(CDataExchange* dx, int id, COLORREF& color)
{
    HWND h = dx->PrepareCtrl(id);
    // Saving reads the colour from the control; loading sets it without a change notification, so
    // filling the dialog does not look like a user's choice.
    if (dx->m_bSaveAndValidate) color = static_cast<COLORREF>(::SendMessage(h, CCM_GETCOLOR, 0, 0));
    else ::SendMessage(h, CCM_SETCOLOR, 0, static_cast<LPARAM>(color));
}

/*
 * Maps colours for printing, draws outlines and frames, and converts rectangles between client and
 * screen coordinates. Drawing goes to the caller's device context; with a null context or window
 * there is no effect.
 */
#include "framework/drawhelpers.h"

#include "platform/mfc/ui/wnd.h"

int GreyLevel(COLORREF c)
{
    // Pure green gives 0.59 * 255 = 150.45, cut to 150.
    double g = 0.30 * GetRValue(c) + 0.59 * GetGValue(c) + 0.11 * GetBValue(c);
    return static_cast<int>(g);
}

COLORREF MapPrintColor(CDC* dc, COLORREF color)
{
    if (!dc || !dc->IsPrinting()) return color;
    if (dc->GetDeviceCaps(NUMCOLORS) == 2) {
        int g = GreyLevel(color) & 0xFF;
        return RGB(g, g, g);
    }
    return dc->GetNearestColor(color);
}

void DrawXorRect(CDC* dc, const RECT& rc)
{
    if (!dc) return;
    dc->SetROP2(R2_NOTXORPEN);
    // LineTo leaves out its end point, so a one-pixel pen draws each corner just once.
    dc->MoveTo(rc.left, rc.top);
    dc->LineTo(rc.right, rc.top);
    dc->LineTo(rc.right, rc.bottom);
    dc->LineTo(rc.left, rc.bottom);
    dc->LineTo(rc.left, rc.top);
}

void DrawBorder3D(CDC* dc, const RECT& rc, int w)
{
    if (!dc || w <= 0) return;
    if (w == 1) {
        dc->FrameRect(&rc, CBrush::FromHandle(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
        return;
    }
    const int l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
    CBrush shadow(GetSysColor(COLOR_BTNSHADOW));
    CBrush* old = dc->SelectObject(&shadow);
    const POINT top[] = {{l, t}, {r, t}, {r - w, t + w}, {l + w, t + w}};
    const POINT left[] = {{l, t}, {l, b}, {l + w, b - w}, {l + w, t + w}};
    dc->Polygon(top, 4);
    dc->Polygon(left, 4);
    CBrush face(GetSysColor(COLOR_BTNFACE));
    dc->SelectObject(&face);
    // The right and bottom edges lie outside a RECT, hence the - 1.
    const POINT right[] = {{r - 1, t}, {r - 1, b}, {r - w - 1, b - w}, {r - w - 1, t + w}};
    const POINT bottom[] = {{l, b - 1}, {r, b - 1}, {r - w, b - w - 1}, {l + w, b - w - 1}};
    dc->Polygon(right, 4);
    dc->Polygon(bottom, 4);
    // Both brushes are destroyed on return and must not be selected then.
    dc->SelectObject(old);
}

void ClientToScreenRect(CWnd* wnd, RECT* rc)
{
    if (!wnd || !rc) return;
    // RECT holds left, top, right, bottom in that order, so each corner reads as a POINT.
    wnd->ClientToScreen(reinterpret_cast<POINT*>(&rc->left));
    wnd->ClientToScreen(reinterpret_cast<POINT*>(&rc->right));
}

void ScreenToClientRect(CWnd* wnd, RECT* rc)
{
    if (!wnd || !rc) return;
    wnd->ScreenToClient(reinterpret_cast<POINT*>(&rc->left));
    wnd->ScreenToClient(reinterpret_cast<POINT*>(&rc->right));
}

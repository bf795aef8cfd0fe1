/*
 * Supplies what controls share: type defaults, the common record, the rectangle, cursor tests and
 * a press loop that runs until the click is decided. Cursor tests convert the screen position to
 * layout units through the view's device context before comparing. The array looks controls up by
 * type, id or point, and deletes them when they are removed through its own methods.
 */
#include "instruments/hotspot.h"

#include "instruments/controlrecords.h"
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/app.h"
#include "platform/win32/kernel.h"

void CHotspot::InitType(DWORD type)
{
    m_type = type;
    // Replaces the flags as a whole, so a constructor adds its own flags after this call. A type
    // without a table entry keeps the id and flags it had.
    if (const HotTypeInfo* t = FindHotType(type)) {
        m_id = t->defaultId;
        m_flags = t->defaultFlags;
    }
}

void CHotspot::SetHotCursor(HCURSOR cursor) { ::SetCursor(cursor); }

void CHotspot::SetHover(BOOL over, const POINT*) { m_bHover = over ? 1 : 0; }

void CHotspot::Serialize(CArchive& ar)
{
    RECT r = m_rect;
    SerializeHotspotCommon(ar, r, m_id, m_flags);
    m_rect = r;
}

void CHotspot::GetDisplayName(CString& name)
{
    name.Format(u"%d - ", m_id);
    CString text;
    if (text.LoadString(m_type)) {
        int nl = text.Find(u'\n');
        // Only the part behind the line break is the name; without a string or a break the result
        // stays "7 - " for id 7.
        if (nl >= 0) name += text.Mid(nl + 1);
    }
}

BOOL CHotspot::HitTest(int x, int y)
{
    // Right and bottom are exclusive, so a point on the border of two touching controls belongs to
    // just one.
    return IsVisible() && x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

void CHotspot::RecalcRect()
{
    m_rect.right = m_rect.left + m_width;
    m_rect.bottom = m_rect.top + m_height;
}

BOOL CHotspot::SetOrigin(int x, int y)
{
    m_rect = CRect(x, y, x + 10, y + 10);
    return TRUE;
}

void CHotspot::Enable(BOOL enable)
{
    if (enable) m_flags &= ~DWORD(kHotDisabled);
    else m_flags |= kHotDisabled;
}

namespace {
// The cursor in the view's layout units.
POINT CursorInLayout(CDC* dc, CWnd* view)
{
    POINT p{};
    ::GetCursorPos(&p);
    view->ScreenToClient(&p);
    if (dc) dc->DPtoLP(&p);
    return p;
}
}  // namespace

BOOL CHotspot::IsCursorOver(CDC* dc, CWnd* view, const RECT* r)
{
    // Handlers run inside this call, so state read before it may have changed afterwards.
    AfxPumpPendingMessages();
    const POINT p = CursorInLayout(dc, view);
    const RECT& t = r ? *r : static_cast<const RECT&>(m_rect);
    return p.x >= t.left && p.x < t.right && p.y >= t.top && p.y < t.bottom;
}

BOOL CHotspot::IsCursorOver(CDC* dc, CWnd* view, float x, float y, float width, float height)
{
    // The far edges are truncated after adding: x 10.6 with width 5.5 gives 10 to 16.
    const RECT r{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width), static_cast<LONG>(y + height)};
    return IsCursorOver(dc, view, &r);
}

BOOL CHotspot::TrackPress(CDC* dc, CWnd* view)
{
    view->SetCapture();
    for (;;) {
        MSG msg;
        // Does not block, because the loop must also poll the cursor and the button when no
        // message arrives.
        if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The quit message has been taken off the queue, so it is posted again for the outer
            // message loop to see.
            if (msg.message == WM_QUIT) {
                ::ReleaseCapture();
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return FALSE;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        } else {
            // nothing to do until the mouse moves or the button goes up
            win32::Sleep(1);
        }
        const POINT p = CursorInLayout(dc, view);
        // Tested before the button, so letting go outside the control counts as leaving it.
        if (!(p.x >= m_rect.left && p.x < m_rect.right && p.y >= m_rect.top && p.y < m_rect.bottom)) {
            ::ReleaseCapture();
            return FALSE;
        }
        if (!(::GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
            ::ReleaseCapture();
            return TRUE;
        }
    }
}

CHotspot* CHotspotArray::FindFirstOfType(DWORD type) const
{
    for (CHotspot* h : *this)
        if (h->m_type == type) return h;
    return nullptr;
}

CHotspot* CHotspotArray::FindByType(DWORD type, int id) const
{
    for (CHotspot* h : *this)
        if (h->m_type == type && h->m_id == id) return h;
    return nullptr;
}

CHotspot* CHotspotArray::HitTest(int x, int y) const
{
    // Backwards, because the control painted last lies on top.
    for (INT_PTR i = GetSize() - 1; i >= 0; --i) {
        CHotspot* h = GetAt(i);
        // A disabled control lets the click through to one beneath it.
        if (h->IsDisabled()) continue;
        if (h->HitTest(x, y)) return h;
    }
    return nullptr;
}

INT_PTR CHotspotArray::IndexOf(const CHotspot* hotspot) const
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i) == hotspot) return i;
    return -1;
}

BOOL CHotspotArray::RemoveHotspot(CHotspot* hotspot)
{
    INT_PTR i = IndexOf(hotspot);
    if (i < 0) return FALSE;
    RemoveAt(i);
    // The array holds plain pointers, so the caller's pointer is invalid from here on.
    delete hotspot;
    return TRUE;
}

void CHotspotArray::DeleteAll()
{
    // emptied first, so that nothing finds a control that is being deleted
    std::vector<CHotspot*> all = vec();
    RemoveAll();
    for (CHotspot* h : all) delete h;
}

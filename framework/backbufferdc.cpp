/*
 * Redirects drawing into a compatible bitmap and copies it to the target in the destructor. Create
 * picks the rectangle and selects the bitmap; m_ready records that this worked and permits the
 * final copy or the hand-over by DetachBitmap. The target object must outlive the buffer, which
 * uses it again at destruction.
 */
#include "framework/backbufferdc.h"

#include "platform/mfc/ui/wnd.h"

void CBackBufferDC::Create(CDC* target, const RECT* rect, CWnd* wnd)
{
    Free();
    m_target = target;
    if (!target || !target->GetSafeHdc()) return;
    if (rect) {
        m_rect = *rect;
    } else if (wnd) {
        RECT client{};
        wnd->GetClientRect(&client);
        m_rect = client;
    } else {
        RECT clip{};
        target->GetClipBox(&clip);
        m_rect = clip;
    }
    if (!CreateCompatibleDC(target)) return;
    SetWindowOrg(m_rect.left, m_rect.top);  // drawing at the target's coordinates lands at the bitmap's origin
    if (m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height())) {
        m_oldBitmap = ::SelectObject(m_hDC, m_bitmap.m_hObject);
        m_ready = m_oldBitmap != nullptr;
    }
}

void CBackBufferDC::FillSolid(COLORREF color)
{
    if (!m_hDC) return;
    CBrush brush(color);
    CBrush* old = SelectObject(&brush);
    PatBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), PATCOPY);
    SelectObject(old);
}

void CBackBufferDC::Free()
{
    if (m_hDC) {
        // A bitmap should not be deleted while selected into a device context, so the original
        // goes back first.
        if (m_oldBitmap) ::SelectObject(m_hDC, m_oldBitmap);
        m_hAttribDC = nullptr;
        DeleteDC();
    }
    m_bitmap.DeleteObject();
    m_oldBitmap = nullptr;
    m_ready = false;
}

CBackBufferDC::~CBackBufferDC()
{
    if (m_ready && m_target && m_target->GetSafeHdc())
        m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
    Free();
}

HBITMAP CMemoryDC::DetachBitmap()
{
    if (!m_ready) return nullptr;
    ::SelectObject(m_hDC, m_oldBitmap);
    // With both cleared, the destructor copies nothing and Free has nothing to reselect.
    m_oldBitmap = nullptr;
    m_ready = false;
    return static_cast<HBITMAP>(m_bitmap.Detach());
}

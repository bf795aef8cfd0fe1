#pragma once
// A device context that collects the drawing of one paint pass in an off-screen bitmap and
// copies it to the real device context when it goes away.
#include "platform/gdi/cdc.h"

class CWnd;

class CBackBufferDC : public CDC
{
public:
    // Buffers the rectangle (logical coordinates of the target).
    CBackBufferDC(CDC* target, const RECT& rect) { Create(target, &rect); }
    // Buffers the window's client rectangle.
    CBackBufferDC(CDC* target, CWnd* wnd) { Create(target, nullptr, wnd); }
    // Nothing yet; Create follows.
    CBackBufferDC() = default;
    ~CBackBufferDC() override;

    // The rectangle given, else the window's client rectangle, else the target's clip box.
    void Create(CDC* target, const RECT* rect, CWnd* wnd = nullptr);

    // Fills the buffered rectangle with a solid colour.
    void FillSolid(COLORREF color);

    const CRect& GetBufferRect() const { return m_rect; }
    CDC* GetTarget() const { return m_target; }

protected:
    void Free();

    CRect m_rect;
    CDC* m_target = nullptr;
    CBitmap m_bitmap;
    HGDIOBJ m_oldBitmap = nullptr;
    bool m_ready = false;  // the bitmap is in place; without it nothing is copied
};

// The same off-screen context whose bitmap can be taken away as a handle; then nothing is copied.
class CMemoryDC : public CBackBufferDC
{
public:
    using CBackBufferDC::CBackBufferDC;
    // The bitmap with what was drawn (the caller owns it), or null when there is none.
    HBITMAP DetachBitmap();
};

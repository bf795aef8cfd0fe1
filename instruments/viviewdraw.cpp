// The paint pass of the instrument view: a back buffer, the panel in pixels, then the controls
// with GDI+ in layout units.
#include "framework/backbufferdc.h"
#include "framework/gdiplusplus.h"
#include "instruments/viskinmanager.h"
#include "instruments/viview.h"

using Gdiplusplus::GGraphics;

void CVIView::DrawFace(CDC* dc, const RECT& clipPixels)
{
    CVISkinManager* skin = GetSkinManager();
    // Tested before SaveDC, so the throw leaves the device context as it was.
    if (!skin) throw CInvalidArgException();
    CRect client;
    GetClientRect(&client);
    const int saved = dc->SaveDC();
    // The panel is measured in client pixels, so it has to be drawn before PrepareZoomDC switches
    // the mapping to layout units.
    DrawSkinElement(dc, client);
    PrepareZoomDC(dc);
    CRect clip = clipPixels;
    // One pixel more on each side makes up for rounding to whole layout units, which could
    // otherwise drop a control at the clip's edge.
    clip.InflateRect(1, 1);
    UnzoomRect(&clip);
    {
        // The inner scope destroys the GDI+ object before RestoreDC changes the device context
        // under it.
        GGraphics g(dc);
        skin->PrepareGraphics(&g);
        PaintHotspots(&g, skin, &clip);
    }
    dc->RestoreDC(saved);
}

void CVIView::OnDraw(CDC* dc)
{
    if (!dc) return;
    CRect clip;
    dc->GetClipBox(&clip);
    CBackBufferDC buffer(dc, this);
    DrawFace(&buffer, clip);
}

void CVIView::PaintHotspots(GGraphics* g, CVISkinManager* skin, const RECT* clip)
{
    for (CHotspot* h : m_hotspots) {
        if (!h->IsVisible()) continue;
        const RECT& r = h->m_rect;
        // Touching edges do not count as meeting: a control whose right is 50 is skipped when the
        // clip starts at 50. A null clip draws every visible control.
        if (clip && (r.right <= clip->left || r.left >= clip->right || r.bottom <= clip->top || r.top >= clip->bottom)) continue;
        h->Draw(g, skin);
    }
}

void CVIView::RedrawHotspot(CHotspot* hotspot, BOOL flag)
{
    if (!hotspot || !m_hWnd) return;
    HDC h = ::GetDC(m_hWnd);
    if (!h) return;
    {
        CDC dc;
        dc.Attach(h);
        const int saved = dc.SaveDC();
        PrepareZoomDC(&dc);
        hotspot->Paint(&dc, flag);
        dc.RestoreDC(saved);
        // Without Detach the CDC destructor would delete a handle that has to go back through
        // ReleaseDC.
        dc.Detach();
    }
    ::ReleaseDC(m_hWnd, h);
}

void CVIView::RedrawHotspotsOfType(DWORD type, int id)
{
    // Visibility is not tested here, unlike in PaintHotspots.
    for (CHotspot* h : m_hotspots)
        if (h->m_type == type && (id == -1 || h->m_id == id)) RedrawHotspot(h, TRUE);
}

void CVIView::DrawHotspotsOfType(DWORD type, int id)
{
    for (CHotspot* h : m_hotspots)
        if (h->m_type == type && (id == -1 || h->m_id == id)) RedrawHotspot(h, FALSE);
}

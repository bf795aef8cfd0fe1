/*
 * Loads, sizes and paints a picture control, and paints a titled group frame. A decoded embedded
 * image takes precedence: its pixels give the control's size and GDI+ draws it. Without one the
 * size comes from the bitmap resource, and Draw hands over to Paint, which uses GDI. Both pictures
 * are kept between paints, as is a reduced copy of the embedded image, which must be dropped
 * whenever that image changes.
 */
#include "instruments/hotbitmap.h"

#include "framework/dib.h"
#include "framework/gdiplusplus.h"
#include "instruments/vigdi.h"
#include "instruments/viskinmanager.h"
#include "platform/mfc/ui/app.h"
#include "platform/resources/resources.h"

#include <algorithm>
#include <cstdlib>

using namespace Gdiplusplus;
using Gdiplus::RectF;

CHotBitmap::CHotBitmap() { InitType(kHotBitmap); }

CHotBitmap::~CHotBitmap() = default;

// The old image and its scaled copy go before the new bytes are looked at, so after a failure Draw
// falls back to the resource. The copy must go too, since its size and transparency alone would
// not show that the picture is another. The control's size stays as it was until RecalcRect.
bool CHotBitmap::SetImageBytes(std::vector<BYTE> bytes)
{
    m_image.reset();
    m_scaled.reset();
    m_bitmap.image = std::move(bytes);
    if (m_bitmap.image.empty()) return true;
    // the size from the header first: a picture beyond the layout's pixels is never decoded
    UINT w = 0, h = 0;
    // The product is taken in 64 bits: 70000 by 70000 pixels is 4.9 billion, which would wrap in
    // 32.
    if (Gdiplus::GdipGetImageSizeFromBuffer(m_bitmap.image.data(), m_bitmap.image.size(), &w, &h) != Gdiplus::Ok ||
        !LayoutPictureBudget::Take(uint64_t(w) * h))
        return false;
    Gdiplus::GpImage* img = nullptr;
    if (Gdiplus::GdipLoadImageFromBuffer(m_bitmap.image.data(), m_bitmap.image.size(), &img) != Gdiplus::Ok || !img)
        return false;
    m_image = std::make_unique<GImage>();
    m_image->Attach(img);
    return true;
}

void CHotBitmap::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_bitmap.Serialize(ar);
    // an image the loader cannot read draws nothing; its bytes stay for storing
    if (ar.IsLoading()) SetImageBytes(std::move(m_bitmap.image));
}

// A failed load is remembered as well: the tried flag with a null m_resource returns null at once
// until the id changes. Id 0 is never looked up.
CDib* CHotBitmap::GetResourceBitmap()
{
    // the picture of an id never changes, so it is read once per control
    if (m_resourceTried && m_resourceId == m_bitmap.bitmapId) return m_resource.get();
    m_resourceTried = true;
    m_resourceId = m_bitmap.bitmapId;
    m_resource = std::make_unique<CDib>();
    if (!m_resourceId || !m_resource->LoadResourceBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(m_resourceId)))
        m_resource.reset();
    return m_resource.get();
}

void CHotBitmap::RecalcRect()
{
    LONG w = 0, h = 0;
    if (m_image) {
        w = static_cast<LONG>(m_image->GetWidth());
        h = static_cast<LONG>(m_image->GetHeight());
    } else if (CDib* dib = GetResourceBitmap()) {
        w = dib->GetBitmapInfo().bmWidth;
        h = std::abs(dib->GetBitmapInfo().bmHeight);
    }
    m_width = w;
    m_height = h;
    CHotspot::RecalcRect();
}

BOOL CHotBitmap::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    RecalcRect();
    return TRUE;
}

void CHotBitmap::Draw(GGraphics* g, CVISkinManager* skin)
{
    if (!m_image) {
        // GDI+ refuses other calls on the graphics between GetHDC and ReleaseHDC, so the context
        // is given back before drawing goes on.
        HDC hdc = g->GetHDC();
        if (!hdc) return;
        Paint(CDC::FromHandle(hdc), FALSE);
        g->ReleaseHDC(hdc);
        return;
    }
    const Gdiplus::Rect dest{m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height()};
    if (dest.Width <= 0 || dest.Height <= 0) return;
    const int w = static_cast<int>(m_image->GetWidth()), h = static_cast<int>(m_image->GetHeight());
    // the rectangle's size on the device, where the view's zoom has acted
    SIZE device{dest.Width, dest.Height};
    // At half zoom a rectangle of 200 by 100 units comes out as 100 by 50 pixels. The absolute
    // values allow for mirrored axes, and the minimum of 1 keeps the scaled bitmap from having no
    // width or height. Without a context the layout size is used.
    if (HDC hdc = g->GetHDC()) {
        POINT corners[2] = {{m_rect.left, m_rect.top}, {m_rect.right, m_rect.bottom}};
        ::LPtoDP(hdc, corners, 2);
        g->ReleaseHDC(hdc);
        device = SIZE{std::max<LONG>(1, std::abs(corners[1].x - corners[0].x)), std::max<LONG>(1, std::abs(corners[1].y - corners[0].y))};
    }
    // a picture shown smaller than it is is scaled once for its size on the device; one shown as
    // large or larger costs no more than the paint itself
    const uint64_t shown = uint64_t(device.cx) * uint64_t(device.cy);
    // Areas are compared, not sides: 400 by 300 pixels shown as 800 by 100 are 80000 against
    // 120000, so they take the scaled copy though the width grows.
    if (shown < uint64_t(w) * uint64_t(h)) {
        if (!m_scaled || m_scaledSize.cx != device.cx || m_scaledSize.cy != device.cy || m_scaledTransparent != m_bitmap.transparent) {
            m_scaled.reset();
            auto scaled = std::make_unique<GBitmap>(int(device.cx), int(device.cy));
            GGraphics into(scaled.get());
            DrawPicture(&into, RECT{0, 0, device.cx, device.cy});
            m_scaled = std::move(scaled);
            m_scaledSize = device;
            m_scaledTransparent = m_bitmap.transparent;
        }
        g->DrawImage(m_scaled.get(), dest, 0, 0, int(m_scaledSize.cx), int(m_scaledSize.cy));
        return;
    }
    DrawPicture(g, m_rect);
}

void CHotBitmap::DrawPicture(GGraphics* g, const RECT& r)
{
    const Gdiplus::Rect dest{r.left, r.top, r.right - r.left, r.bottom - r.top};
    const int w = static_cast<int>(m_image->GetWidth()), h = static_cast<int>(m_image->GetHeight());
    if (!m_bitmap.transparent) {
        g->DrawImage(m_image.get(), dest, 0, 0, w, h);
        return;
    }
    Gdiplus::ARGB key = 0xFF000000;
    if (Gdiplus::GdipBitmapGetPixel(static_cast<Gdiplus::GpBitmap*>(m_image->Native()), 0, 0, &key) != Gdiplus::Ok)
        key = 0xFF000000;
    GImageAttributes attributes;
    // Equal low and high colours make the key match exactly the top-left pixel's colour; near
    // shades stay visible. If that pixel cannot be read, opaque black is left out.
    attributes.SetColorKey(GColor(key), GColor(key));
    g->DrawImage(m_image.get(), dest, 0, 0, w, h, &attributes);
}

void CHotBitmap::Paint(CDC* dc, BOOL)
{
    if (!dc) return;
    CDib* dib = GetResourceBitmap();
    if (!dib) {
        dc->FillSolidRect(&m_rect, RGB(0xC0, 0xC0, 0xC0));
        return;
    }
    CDC mem;
    if (!mem.CreateCompatibleDC(dc)) return;
    CBitmap* old = mem.SelectObject(dib);
    const BITMAP& bm = dib->GetBitmapInfo();
    const int h = std::abs(bm.bmHeight);
    const COLORREF key = mem.GetPixel(0, 0);
    dc->TransparentBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), &mem, 0, 0, bm.bmWidth, h, key);
    // The kept bitmap leaves mem before mem is destroyed, because a bitmap can be selected into
    // only one context at a time.
    mem.SelectObject(old);
}

CHotGroupBox::CHotGroupBox() { InitType(kHotGroupBox); }

void CHotGroupBox::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_group.Serialize(ar);
}

void CHotGroupBox::Draw(GGraphics* g, CVISkinManager* skin)
{
    LOGFONT lf = ToLogFont(skin->m_textFont);
    GFont font(*g, &lf);
    const CString& title = m_group.title;
    // an empty title measures nothing, so that only the 10 units before it stay open
    RectF box{REAL(m_rect.left + 10), REAL(m_rect.top), 0, 0};
    if (!title.IsEmpty())
        g->MeasureString(title.GetString(), title.GetLength(), &font, Gdiplus::PointF{box.X, box.Y}, &box);
    // the measured box is exact: without these the title could wrap out of it
    GStringFormat format(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentFar);
    format.SetTrimming(Gdiplus::StringTrimmingNone);
    GSolidBrush brush{GColor(skin->m_buttonColours[CVISkin::kButtonText])};
    if (!title.IsEmpty()) g->DrawString(title.GetString(), title.GetLength(), &font, box, &format, &brush);

    GPen pen(GColor(skin->m_buttonColours[CVISkin::kOuterBorder]), 1.0f);
    // The top line runs through the title's middle and stops 5 units either side of it: with left
    // at 0 and a title 60 wide it is open from 5 to 75. An empty title has height 0, so the line
    // lies on the rectangle's top.
    const REAL y = box.Y + box.Height / 2;
    const REAL l = REAL(m_rect.left), r = REAL(m_rect.right), b = REAL(m_rect.bottom);
    g->DrawLine(&pen, l, y, l + 5, y);
    g->DrawLine(&pen, box.X + box.Width + 5, y, r, y);
    g->DrawLine(&pen, r, y, r, b);
    g->DrawLine(&pen, r, b, l, b);
    g->DrawLine(&pen, l, b, l, y);
}

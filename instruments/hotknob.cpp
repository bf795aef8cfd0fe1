/*
 * Draws a rotary knob and follows the mouse around it, and shows single frames of a bitmap strip.
 * Layout derives the disc and its centre from the rectangle; ValueAngle then turns a value into an
 * angle for drawing, and ValueAt turns a point back into a value for dragging. The drag runs
 * inside OnLButtonDown, which pumps messages itself and reports to the sink until the button is
 * up. The bitmap knob holds its strip between AcquireImageStrip and ReleaseImageList, remembering
 * the id it acquired.
 */
#include "instruments/hotknob.h"

#include "framework/gdiplusplus.h"
#include "framework/uihelpers.h"
#include "instruments/imagelistcache.h"
#include "instruments/viskinmanager.h"
#include "platform/gdi/cdc.h"
#include "platform/gdiplus/gdiplusicon.h"
#include "platform/win32/kernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Gdiplusplus;
using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {
constexpr double kDegree = std::numbers::pi / 180.0;

// The colour moved by delta on red, green and blue alike, the move cut so that no channel leaves
// 0..255.
DWORD Shifted(DWORD argb, int delta)
{
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // The cut keeps the hue steps equal: 0xFFF00000 moved by 50 is limited to 15 and gives
    // 0xFFFF0F0F. Black moved by -50 stays black.
    if (delta > 0) delta = std::min(delta, 255 - std::max({r, g, b}));
    else delta = std::max(delta, -std::min({r, g, b}));
    return (argb & 0xFF000000u) | (DWORD(r + delta) << 16) | (DWORD(g + delta) << 8) | DWORD(b + delta);
}

POINT CursorInLayout(CDC* dc, CWnd* view)
{
    POINT p{};
    ::GetCursorPos(&p);
    // The order matters: screen to client pixels, then client pixels to the layout units m_rect is
    // kept in. Without a dc the client pixels are used as they are.
    view->ScreenToClient(&p);
    if (dc) dc->DPtoLP(&p);
    return p;
}
}  // namespace

CHotKnob::CHotKnob() { InitType(kHotKnob); }

CHotKnob::~CHotKnob()
{
    if (m_icon) ::DestroyIcon(m_icon);
}

void CHotKnob::SetIcon(HICON icon, BYTE width, BYTE height)
{
    // The knob owns its icon. Setting the same handle again must not destroy it, since it is
    // stored again just below.
    if (m_icon && m_icon != icon) ::DestroyIcon(m_icon);
    m_icon = icon;
    m_iconWidth = width;
    m_iconHeight = height;
}

BOOL CHotKnob::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    m_width = 200;
    m_height = 200;
    RecalcRect();
    return TRUE;
}

BOOL CHotKnob::Reset()
{
    if (m_value == m_min) return FALSE;
    m_value = m_min;
    return TRUE;
}

double CHotKnob::ValueAngle(int value) const
{
    // an empty range puts every value at the scale's start instead of dividing by zero
    const double range = double(m_max) - double(m_min);
    // For a range of 0 to 100, value 50 gives 270 degrees, which is straight up because y grows
    // downwards.
    return range > 0 ? 135.0 + 270.0 * value / range : 135.0;
}

int CHotKnob::ValueAt(int x, int y) const
{
    const double dx = double(x) - m_centre.x, dy = double(y) - m_centre.y;
    double a;
    // Here a counts degrees clockwise from the scale's start, the inverse of ValueAngle. With a
    // range of 0 to 100, a point level with the centre on the right gives 225 and value 83; on the
    // left it gives 45 and value 16.
    if (dx > 0) a = std::atan(dy / dx) / kDegree + 225.0;
    else if (dx < 0) a = std::atan(-dy / -dx) / kDegree + 45.0;
    else a = dy < 0 ? 135.0 : dy > 0 ? -45.0 : 135.0;  // straight above or below (the centre: the top)
    const double v = std::trunc(a * (double(m_max) - double(m_min)) / 270.0);
    // Points in the 90 degree gap at the bottom give a below 0 or above 270 and end at the nearer
    // limit. The upper bound is never below m_min, as std::clamp requires, so an inverted range
    // yields m_min.
    return static_cast<int>(std::clamp(v, double(m_min), double(std::max(m_min, m_max))));
}

void CHotKnob::Layout()
{
    const int m = std::min(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    // A 200 x 200 rectangle gives an inset of 20, a disc 160 across and a centre 100 from the left
    // and top.
    const int inset = static_cast<int>(0.1 * m);
    const int s = static_cast<int>(0.8 * m);
    m_disc = RECT{m_rect.left + inset, m_rect.top + inset, s, s};
    m_centre = POINT{m_rect.left + s / 2 + inset, m_rect.top + s / 2 + inset};
}

BOOL CHotKnob::OnLButtonDown(CDC* dc, CWnd* view)
{
    // ValueAt measures from m_centre, so the centre has to match the present rectangle before the
    // loop starts.
    Layout();
    // Capture keeps the mouse messages coming to this view while the cursor is outside it.
    view->SetCapture();
    m_dragging = 1;
    Invalidate();
    if (m_pSink) m_pSink->OnKnobTrackStart(this);
    // The call does not return until the button is released; repaints and other handlers run from
    // PumpMessages in the meantime.
    while (IsMouseButtonDown()) {
        PumpMessages();
        const POINT p = CursorInLayout(dc, view);
        const int v = ValueAt(p.x, p.y);
        // through the gap at the bottom the value would jump from one end to the other
        const bool jump = (m_value == m_min && v == m_max) || (m_value == m_max && v == m_min);
        if (!jump) {
            // This runs on each pass that is not a jump, even when the value is the same, so the
            // sink must expect repeated notifications.
            m_value = v;
            Invalidate();
            if (m_pSink) m_pSink->OnKnobTrackChange(this);
        }
        win32::Sleep(1);
    }
    // Cleared before the last notification, so a sink that asks IsDragging in OnKnobTrackEnd gets
    // FALSE.
    m_dragging = 0;
    ::ReleaseCapture();
    Invalidate();
    if (m_pSink) m_pSink->OnKnobTrackEnd(this);
    return TRUE;
}

void CHotKnob::Draw(GGraphics* g, CVISkinManager*)
{
    Layout();
    const int s = m_disc.right;  // width
    const REAL bx = REAL(m_disc.left), by = REAL(m_disc.top);
    const RectF box{bx, by, REAL(s), REAL(s)};
    {
        GLinearGradientBrush fill(box, GColor(m_light), GColor(m_dark), Gdiplus::LinearGradientModeForwardDiagonal);
        g->FillEllipse(&fill, box.X, box.Y, box.Width, box.Height);
        GPen outline{GColor(m_outline), REAL(m_outlineWidth)};
        g->DrawEllipse(&outline, box.X, box.Y, box.Width, box.Height);
    }
    // The same integer halving as in Layout, so the drawn centre agrees with the one the drag
    // measures from.
    const double cx = m_disc.left + s / 2, cy = m_disc.top + s / 2;

    // the dimple: rings of a lighter and a darker arc
    const double t = ValueAngle(m_value) * kDegree;
    // The dimple's centre lies 10 units inside the disc's edge.
    const int radius = s / 2 - 10;
    const int px = static_cast<int>(cx + radius * std::cos(t)), py = static_cast<int>(cy + radius * std::sin(t));
    GPen light{GColor(Shifted(m_outline, 50)), 1.0f}, dark{GColor(Shifted(m_outline, -50)), 1.0f};
    // Ring widths run 8, 6, 4, 2, so there are at most four rings however thick the outline is.
    for (int i = 0; i < m_outlineWidth && 8 - 2 * i > 0; ++i) {
        const REAL x = REAL(px - 4 + i), y = REAL(py - 4 + i), w = REAL(8 - 2 * i);
        // Angles run clockwise: the light arc covers the lower right half and the dark one the
        // upper left, which makes the dimple look sunken.
        g->DrawArc(&light, x, y, w, w, -45.0f, 180.0f);
        g->DrawArc(&dark, x, y, w, w, 135.0f, 180.0f);
    }

    GPen tick{GColor(m_tickColour), 1.0f};
    // a1 and a2 shorten the two ends of a tick, measured from 7 outside the disc. Minor ticks run
    // from 7 to 4 outside the edge, major ones from 1 to 7.
    auto drawTicks = [&](int step, int a1, int a2) {
        // a step of 0 would never reach the maximum
        if (step <= 0 || !ScaleTicksFit((double(m_max) - double(m_min)) / step, 0)) return;
        // The wider counter keeps v += step from overflowing when m_max is close to the largest
        // int.
        for (long long v = m_min; v <= m_max; v += step) {
            const double a = ValueAngle(static_cast<int>(v)) * kDegree;
            const double r1 = s / 2 + 7 - a1, r2 = s / 2 + 7 - a2;
            g->DrawLine(&tick, REAL(cx + r1 * std::cos(a)), REAL(cy + r1 * std::sin(a)), REAL(cx + r2 * std::cos(a)),
                        REAL(cy + r2 * std::sin(a)));
        }
    };
    if (m_minorTicks) drawTicks(m_minorStep, 0, 3);
    if (m_majorTicks) drawTicks(m_majorStep, 6, 0);

    if (m_icon) {
        Gdiplus::GpBitmap* bitmap = nullptr;
        if (Gdiplus::GdipCreateBitmapFromHICON(m_icon, &bitmap) == Gdiplus::Ok) {
            GImage image;
            image.Attach(bitmap);
            g->DrawImage(&image, m_disc.left + (s - m_iconWidth) / 2, m_disc.top + (s - m_iconHeight) / 2, m_iconWidth,
                         m_iconHeight);
        }
    }
}

CHotBitmapKnob::CHotBitmapKnob() { InitType(kHotBitmapKnob); }

CHotBitmapKnob::~CHotBitmapKnob() { ReleaseImages(); }

void CHotBitmapKnob::ReleaseImages()
{
    // Releases by the id that was acquired; m_knob.bitmapId may already hold a newly loaded one.
    if (m_images) ReleaseImageList(m_imagesId);
    m_images = nullptr;
    m_imagesId = 0;
}

BOOL CHotBitmapKnob::SetBitmap(DWORD bitmapId, DWORD frames)
{
    ReleaseImages();
    // Stored before the checks, so a strip that cannot be loaded still keeps its id and frame
    // count for the next save.
    m_knob.bitmapId = bitmapId;
    m_knob.frames = frames;
    // no frames would divide the strip by zero; ids are 16 bits
    if (frames == 0 || frames > 0x7FFFFFFF || bitmapId > 0xFFFF) return FALSE;
    int w = 0, h = 0;
    m_images = AcquireImageStrip(static_cast<WORD>(bitmapId), static_cast<int>(frames), &w, &h, TRUE);
    if (!m_images) return FALSE;
    m_imagesId = static_cast<WORD>(bitmapId);
    m_width = w;
    m_height = h;
    RecalcRect();
    return TRUE;
}

void CHotBitmapKnob::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_knob.Serialize(ar);
    if (ar.IsLoading()) SetBitmap(m_knob.bitmapId, m_knob.frames);
}

void CHotBitmapKnob::Paint(CDC* dc, BOOL)
{
    // the frame comes from device state: one outside the strip draws nothing
    if (!dc || !m_images || m_knob.frame >= m_knob.frames || m_knob.frame >= DWORD(m_images->GetImageCount())) return;
    m_images->Draw(dc, static_cast<int>(m_knob.frame), POINT{m_rect.left, m_rect.top}, ILD_TRANSPARENT);
}

void CHotBitmapKnob::Draw(GGraphics* g, CVISkinManager*)
{
    // Paint needs a GDI context, which is borrowed from g and has to be released before g draws
    // again.
    HDC hdc = g->GetHDC();
    if (!hdc) return;
    Paint(CDC::FromHandle(hdc), TRUE);
    g->ReleaseHDC(hdc);
}

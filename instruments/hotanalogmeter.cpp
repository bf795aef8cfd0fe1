/*
 * Draws a round, half-round or quarter meter in two layers: a dial kept as a bitmap, and a needle
 * painted afresh on each Draw. OnLoaded derives the face rectangle from the control's rectangle
 * and must run again whenever that changes. Draw first has ComputeGeometry choose shape, pivot and
 * radius, then compares DialKey with the key of the kept bitmap and redraws the dial only when
 * they differ. SetValue stores a reading and tells the caller whether the needle has moved enough
 * to repaint.
 */
#include "instruments/hotanalogmeter.h"

#include "framework/gdiplusplus.h"
#include "instruments/vigdi.h"
#include "instruments/viskinmanager.h"
#include "platform/mfc/file.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Gdiplusplus;
using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {
constexpr double kPi = std::numbers::pi;
double Degrees(double radians) { return radians * 180.0 / kPi; }

// Screen y grows downwards, so angles run clockwise from the positive x axis, as in GDI+. At 90
// degrees the point lies straight below the pivot.
PointF At(POINT pivot, double degrees, double distance)
{
    const double a = degrees * kPi / 180.0;
    return PointF{REAL(pivot.x + distance * std::cos(a)), REAL(pivot.y + distance * std::sin(a))};
}
}  // namespace

void CHotAnalogMeter::GetScreenResolution(int* x, int* y)
{
    // The static is filled on the first call and shared by all meters, so a later change of
    // display is not noticed.
    static const std::pair<int, int> res = [] {
        HDC dc = ::CreateCompatibleDC(nullptr);
        const int hres = ::GetDeviceCaps(dc, HORZRES), vres = ::GetDeviceCaps(dc, VERTRES);
        const int hsize = ::GetDeviceCaps(dc, HORZSIZE), vsize = ::GetDeviceCaps(dc, VERTSIZE);
        ::DeleteDC(dc);
        // a headless display reports no size: take its pixels as square
        if (hsize <= 0 || vsize <= 0 || hres <= 0 || vres <= 0) return std::pair<int, int>{100, 100};
        // These are pixels per 100 mm: 1920 pixels across 480 mm give 400. OnLoaded uses only the
        // ratio of the two.
        return std::pair<int, int>{hres * 100 / hsize, vres * 100 / vsize};
    }();
    *x = res.first;
    *y = res.second;
}

CHotAnalogMeter::CHotAnalogMeter()
{
    InitType(kHotAnalogMeter);
    GetScreenResolution(&m_resX, &m_resY);
}

CHotAnalogMeter::~CHotAnalogMeter() = default;

// Guards both the tick loop and the needle. The difference is tested for itself because two finite
// ends, such as -1e308 and 1e308, can lie infinitely far apart.
bool CHotAnalogMeter::HasScale() const
{
    const AnalogMeterFields& f = m_meter;
    return f.majorStep > 0 && f.maximum > f.minimum && f.multiplier > 0 && std::isfinite(f.maximum - f.minimum) &&
           ScaleTicksFit((f.maximum - f.minimum) / f.majorStep, f.minorTicks);
}

BOOL CHotAnalogMeter::SetValue(double value)
{
    // no number: the needle stays where it is
    if (!std::isfinite(value)) return FALSE;
    // The reading is stored even when the answer is FALSE, so the next repaint for any reason
    // shows it.
    m_meter.value = value;
    // The threshold is a thousandth of the scale, in units before the multiplier: the defaults
    // give 150 / 1 / 1000 = 0.15. Without a scale, any change counts.
    const double threshold = HasScale() ? (m_meter.maximum - m_meter.minimum) / m_meter.multiplier / 1000.0 : 0.0;
    // Comparing with the last reported value, not the previous one, lets small steps add up. From
    // 0, a reading of 0.1 gives FALSE and a following 0.2 gives TRUE.
    if (std::fabs(m_lastShown - value) > threshold) {
        m_lastShown = value;
        return TRUE;
    }
    return FALSE;
}

BOOL CHotAnalogMeter::Reset() { return SetValue(m_meter.minimum); }

// Adding 90 turns the record's angles, which start straight down, into GDI+ angles. With the
// default 30 to 330 degrees, 75 on a scale of 0 to 150 gives 90 + 30 + 0.5 * 300 = 270, straight
// up. Nothing is clamped here, so a value off the scale lands beyond its ends.
double CHotAnalogMeter::ScreenAngle(double x) const
{
    const double span = m_meter.maximum - m_meter.minimum;
    const double start = Degrees(m_meter.startAngle), end = Degrees(m_meter.endAngle);
    return 90.0 + start + (span > 0 ? (x - m_meter.minimum) / span : 0.0) * (end - start);
}

double CHotAnalogMeter::NeedleAngle() const
{
    // std::clamp needs its upper bound not to be below the lower one, which the inner max ensures
    // even for a reversed scale.
    const double v = std::clamp(m_meter.value * m_meter.multiplier, m_meter.minimum, std::max(m_meter.minimum, m_meter.maximum));
    return ScreenAngle(v);
}

void CHotAnalogMeter::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_meter.Serialize(ar);
}

// Centres the largest face that looks round on the display, allowing for pixels that are not
// square. With square pixels a 300 by 200 control gets a face from 50 to 250 across, then loses 9
// on each side.
void CHotAnalogMeter::OnLoaded()
{
    const LONG w = m_rect.Width(), h = m_rect.Height();
    CRect face(0, 0, w, h);
    // This is the width in pixels that measures as much on the screen as the height does.
    const LONG e = m_resY ? h * m_resX / m_resY : h;
    if (e < w) {
        face.left = (w - e) / 2;
        face.right = face.left + e;
    } else {
        const LONG fh = m_resX ? w * m_resY / m_resX : w;
        face.top = (h - fh) / 2;
        face.bottom = face.top + fh;
    }
    // The margin is taken from the width in both directions.
    const LONG k = static_cast<LONG>(0.03 * w);
    face.DeflateRect(k, k);
    m_face = face;
}

BOOL CHotAnalogMeter::SetOrigin(int x, int y)
{
    // The size is always 200 by 200 here, and the face has to be derived again from the new
    // rectangle.
    m_rect = CRect(x, y, x + 200, y + 200);
    OnLoaded();
    return TRUE;
}

CHotAnalogMeter::Geometry CHotAnalogMeter::ComputeGeometry()
{
    const int W = m_rect.Width(), H = m_rect.Height();
    Geometry g{};
    // A scale that ends within the first 90 degrees lies between straight down and left, so the
    // pivot goes to the top right corner. A 200 by 200 control gets pivot (194, 6) and radius 184.
    if (m_meter.endAngle <= kPi / 2) {
        const int m = std::min(W, H);
        const int c = static_cast<int>(0.03 * m);
        g.shape = Shape::Quadrant;
        g.pivot = POINT{W - c, c};
        g.radius = m - c - 10;
    } else if (m_meter.startAngle >= kPi / 2 && m_meter.endAngle <= 3 * kPi / 2) {
        const int m = std::min(W / 2, H);
        g.shape = Shape::HalfCircle;
        g.pivot = POINT{W / 2, H - m / 10};
        g.radius = m - m / 10;
    } else {
        g.shape = Shape::Circle;
        g.pivot = POINT{m_face.left + (m_face.right - m_face.left) / 2, m_face.top + (m_face.bottom - m_face.top) / 2};
        g.radius = (m_face.right - m_face.left) / 2;
        g.dial[0] = float(m_face.left);
        g.dial[1] = float(m_face.top);
        g.dial[2] = float(m_face.Width());
        g.dial[3] = float(m_face.Height());
    }
    // The partial shapes take a square around the pivot, which may reach past the control; the
    // full circle keeps the face rectangle.
    if (g.shape != Shape::Circle) {
        g.dial[0] = float(g.pivot.x - g.radius);
        g.dial[1] = float(g.pivot.y - g.radius);
        g.dial[2] = g.dial[3] = float(2 * g.radius);
    }
    // The loaded flag is overwritten from the angles. DialKey and DrawDial both read it, so this
    // method has to run before them.
    m_meter.circular = g.shape == Shape::Quadrant ? 0 : 1;
    return g;
}

std::vector<BYTE> CHotAnalogMeter::DialKey(float scale) const
{
    AnalogMeterFields f = m_meter;
    // The value is left out of the key, otherwise every needle movement would redraw the dial.
    f.value = 0;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        f.Serialize(ar);
        // The dial also depends on these, and the meter's fields do not contain them.
        ar << static_cast<LONG>(m_rect.Width()) << static_cast<LONG>(m_rect.Height()) << m_face.left << m_face.top
           << m_face.right << m_face.bottom << scale;
        // Closing flushes the archive's buffer into the file; the bytes fetched below would
        // otherwise be incomplete.
        ar.Close();
    }
    return file.GetBytes();
}

void CHotAnalogMeter::Draw(GGraphics* g, CVISkinManager* skin)
{
    const Geometry geo = ComputeGeometry();
    const int W = m_rect.Width(), H = m_rect.Height();
    // the dial is kept at the device's resolution, so that a zoomed face stays sharp
    float scale = 1.0f;
    if (HDC hdc = g->GetHDC()) {
        // Mapping 1000 logical units shows the zoom: 1500 device pixels mean a scale of 1.5.
        POINT p[2] = {{0, 0}, {1000, 0}};
        ::LPtoDP(hdc, p, 2);
        // GDI+ refuses other calls on the graphics while its HDC is out, so it goes back before
        // any drawing.
        g->ReleaseHDC(hdc);
        // The limits keep the bitmap from vanishing or growing without bound.
        scale = std::clamp(float(p[1].x - p[0].x) / 1000.0f, 0.1f, 16.0f);
    }
    const Gdiplus::GraphicsState state = g->Save();
    g->TranslateTransform(REAL(m_rect.left), REAL(m_rect.top));
    const int pw = static_cast<int>(std::ceil(W * scale)), ph = static_cast<int>(std::ceil(H * scale));
    std::vector<BYTE> key = DialKey(scale);
    if (pw > 0 && ph > 0 && (!m_dial || key != m_dialKey)) {
        m_dial = std::make_unique<GBitmap>(pw, ph);
        GGraphics dg(m_dial.get());
        // A transparent ground lets whatever lies behind the control show around the dial.
        dg.Clear(GColor(0x00000000));
        if (skin) skin->PrepareGraphics(&dg);
        dg.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        // DrawDial can then work in the control's own units at any zoom.
        dg.ScaleTransform(scale, scale);
        DrawDial(&dg, geo);
        m_dialKey = std::move(key);
    }
    if (m_dial) g->DrawImage(m_dial.get(), Gdiplus::Rect{0, 0, W, H}, 0, 0, pw, ph);
    DrawNeedle(g, geo);
    g->Restore(state);
}

void CHotAnalogMeter::DrawDial(GGraphics* g, const Geometry& geo)
{
    const AnalogMeterFields& f = m_meter;
    const int W = m_rect.Width(), H = m_rect.Height();
    const int r = geo.radius;
    const POINT pv = geo.pivot;
    const REAL dx = geo.dial[0], dy = geo.dial[1], dw = geo.dial[2], dh = geo.dial[3];
    const double startDeg = Degrees(f.startAngle), endDeg = Degrees(f.endAngle);
    const bool circular = f.circular != 0;

    // face and rim
    GSolidBrush face{GColor(f.faceColour)};
    GPen rim(GColor(f.rimColour), REAL((W - 10) * 0.03));
    GPen rimLine(GColor(0xFF708090), 1.0f);
    if (circular) {
        g->FillEllipse(&face, dx, dy, dw, dh);
        g->DrawEllipse(&rim, dx, dy, dw, dh);
        g->DrawEllipse(&rimLine, dx, dy, dw, dh);
    } else {
        g->FillPie(&face, dx, dy, dw, dh, REAL(startDeg + 90), REAL(endDeg - startDeg));
        g->DrawPie(&rim, dx, dy, dw, dh, REAL(startDeg + 90), REAL(endDeg - startDeg));
        g->DrawPie(&rimLine, dx, dy, dw, dh, REAL(startDeg + 90), REAL(endDeg - startDeg));
    }

    // a scale that cannot be laid out is left out, the rest of the meter is drawn
    const bool scale = HasScale();
    LOGFONT lf = ToLogFont(f.font);
    GFont font(*g, &lf);
    GSolidBrush ink{GColor(f.scaleColour)};
    if (scale) {
        // For a face of radius 94 in a control 200 wide, the ticks start at 94 - 5 * 2 = 84.
        const double r1 = r - 5 * static_cast<int>(0.01 * W);
        GPen major(GColor(f.scaleColour), REAL(r / 25)), minor(GColor(f.scaleColour), REAL(r / 50));
        GStringFormat centred(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
        centred.SetAlignment(Gdiplus::StringAlignmentCenter);
        const double step = f.majorStep;
        // The slack of a twentieth of a step keeps the last tick when rounding has pushed the sum
        // slightly past the maximum. The defaults draw 16 major ticks, 0 to 150.
        for (double t = f.minimum; t < f.maximum + 0.05 * step; t += step) {
            const double a = ScreenAngle(t);
            const PointF o = At(pv, a, r1), in = At(pv, a, r1 - r / 10);
            g->DrawLine(&major, o.X, o.Y, in.X, in.Y);
            CString number;
            number.Format(u"%.*lf", static_cast<int>(f.decimals), t);
            PointF anchor = At(pv, a, r1 - r / 4.5);
            // The alignment centres the number only sideways, so the anchor is raised to bring its
            // height nearer to the tick.
            anchor.Y -= REAL(r / 12.5);
            g->DrawString(number.GetString(), number.GetLength(), &font, anchor, &centred, &ink);
            for (DWORD i = 1; i <= f.minorTicks; ++i) {
                // The minor ticks divide the step evenly: a step of 10 with 4 of them puts marks
                // at 2, 4, 6 and 8 past the major tick.
                const double m = t + i * step / (f.minorTicks + 1.0);
                // When the last step is cut short by the maximum, marks at or beyond it are
                // dropped.
                if (!(m < f.maximum)) break;
                const double b = ScreenAngle(m);
                const PointF mo = At(pv, b, r1), mi = At(pv, b, r1 - r / 25);
                g->DrawLine(&minor, mo.X, mo.Y, mi.X, mi.Y);
            }
            if (t + step == t) break;  // a step below the value's precision would never end
        }

        // base arc and ranges
        const int k = static_cast<int>(0.03 * W);
        const REAL ax = REAL(static_cast<int>(dx + k)), ay = REAL(static_cast<int>(dy + k));
        const REAL aw = REAL(static_cast<int>(dw - 2 * k)), ah = REAL(static_cast<int>(dh - 2 * k));
        const REAL width = REAL(W / 40);
        GPen arc(GColor(f.arcColour), width);
        g->DrawArc(&arc, ax, ay, aw, ah, REAL(90 + startDeg), REAL(endDeg - startDeg));
        auto range = [&](BYTE shown, double from, double to, DWORD colour) {
            if (!shown) return;
            GPen pen(GColor(colour), width);
            const double a = ScreenAngle(from);
            // The last argument is a sweep, not an end angle: by default 50 to 100 starts at 220
            // and sweeps 100 degrees.
            g->DrawArc(&pen, ax, ay, aw, ah, REAL(a), REAL(ScreenAngle(to) - a));
        };
        range(f.range1Shown, f.range1From, f.range1To, f.range1Colour);
        // Drawn second, this range covers the first where they overlap.
        range(f.range2Shown, f.range2From, f.range2To, f.range2Colour);
    }

    // face texts
    const int hq = H - 10;
    auto faceText = [&](const CString& text, REAL y) {
        if (text.IsEmpty()) return;
        RectF box;
        g->MeasureString(text.GetString(), text.GetLength(), &font, PointF{REAL(W / 2), y}, &box);
        // The text was measured with its left edge at the middle, so half its width is taken off
        // to centre it.
        box.X -= box.Width / 2;
        // the measured box is exact: without these the last character could wrap out of it
        GStringFormat centred(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
        centred.SetAlignment(Gdiplus::StringAlignmentCenter);
        centred.SetTrimming(Gdiplus::StringTrimmingNone);
        g->DrawString(text.GetString(), text.GetLength(), &font, box, &centred, &ink);
    };
    faceText(f.text1, REAL(hq / 3));
    faceText(f.text2, REAL(hq / 1.5));

    // glass
    const int gw = static_cast<int>(0.7 * m_face.Width()), gh = static_cast<int>(0.6 * m_face.Height());
    const RectF glass{REAL(pv.x - gw / 2), REAL(pv.y - static_cast<int>(0.4 * m_face.Height())), REAL(gw), REAL(gh)};
    // GDI+ cannot build a gradient brush on an empty rectangle.
    if (gw > 0 && gh > 0) {
        GLinearGradientBrush shine(glass, GColor(f.glassColour), GColor(0x00FFFFFF), 90.0f);
        g->FillEllipse(&shine, glass.X, glass.Y, glass.Width, glass.Height);
    }

}

void CHotAnalogMeter::DrawNeedle(GGraphics* g, const Geometry& geo)
{
    const AnalogMeterFields& f = m_meter;
    const int W = m_rect.Width(), H = m_rect.Height();
    const int r = geo.radius;
    const POINT pv = geo.pivot;
    // Without a usable scale there is no angle to point at, but the pivot disc and cap are still
    // drawn.
    if (HasScale()) {
        const double a = NeedleAngle();
        // Radius 94 with ticks of 5 percent gives 94 - 2 * 4 = 86, and a needle of 90 percent is
        // then 77.4 long.
        const int l0 = r - 2 * static_cast<int>(r * static_cast<double>(f.tickLengthPercent) / 100);
        const double len = l0 * static_cast<double>(f.needleLengthPercent) / 100;
        const double back = m_face.Width() * static_cast<double>(f.needleWidthPercent) / 100;
        const double tip = Degrees(0.01);
        // The outline runs from one side of the blunt tip through the widest point to the pivot,
        // then back along the other side.
        const PointF needle[5] = {At(pv, a - tip, len), At(pv, a - 20, back), PointF{REAL(pv.x), REAL(pv.y)},
                                  At(pv, a + 20, back), At(pv, a + tip, len)};
        GSolidBrush fill{GColor(f.needleColour)};
        g->FillPolygon(&fill, needle, 5);
        // A line gradient needs two different end points, and a needle of length 0 has its tip on
        // the pivot.
        if (needle[0].X != needle[2].X || needle[0].Y != needle[2].Y) {
            GLinearGradientBrush shade(needle[0], needle[2], GColor(f.needleColour), GColor(0xFF000000));
            // The first three points form one half of the needle, which darkens towards the pivot
            // and gives it a ridge.
            g->FillPolygon(&shade, needle, 3);
        }
    }
    const REAL pd = REAL(f.pivotDiameter);
    if (pd > 0 && W > 0 && H > 0) {
        GLinearGradientBrush disc(RectF{0, 0, REAL(W), REAL(H)}, GColor(0xFF000000), GColor(f.faceColour), 90.0f);
        g->FillEllipse(&disc, pv.x - pd / 2, pv.y - pd / 2, pd, pd);
    }
    // The defaults give 2 * 20 - 30 = 10 for the cap's diameter; a capSize of 15 or less would
    // leave none to draw.
    const REAL cap = 2 * REAL(f.capSize) - pd;
    if (cap > 0) {
        const RectF box{pv.x - cap / 2, pv.y - cap / 2, cap, cap};
        GLinearGradientBrush capBrush(box, GColor(0xFF708090), GColor(0xFF000000), Gdiplus::LinearGradientModeForwardDiagonal);
        g->FillEllipse(&capBrush, box.X, box.Y, box.Width, box.Height);
    }
}

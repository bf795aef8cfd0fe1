/*
 * Draws meter results as a needle gauge and as digit texts, both read from CVerMeter's results for
 * the chosen channel and quantity. The text functions format a value with its unit and range,
 * choosing decimals by the range and not by the value, so the decimal point stays put while the
 * value moves. The gauge maps its value to a needle over a dial, loads its images on first drawing
 * and keeps the last value for redraws and the clipboard. A replaceable beep hook, guarded by its
 * own mutex, is shared by all callers.
 */
#include "cards/interface/meters/meterdisplays.h"

#include "framework/backbufferdc.h"
#include "framework/enhmetafile.h"
#include "framework/gdiplusplus.h"
#include "framework/values.h"
#include "instruments/imagelistcache.h"
#include "platform/mfc/archive.h"
#include "platform/win32/kernel.h"

#include <cmath>
#include <mutex>
#include <string>

namespace meters {

namespace {

std::mutex g_beepMutex;
std::function<void()> g_beepHook;

// Full scale and the factor from volts to scale units: at range 0, 0.05 V becomes 50 on a scale of
// 100; from range 3 on the scale reads volts directly.
constexpr GaugeScale kScales[CMeasureBase::kMeasureRanges] = {
    {100, 1000}, {200, 1000}, {500, 1000}, {1, 1}, {2, 1}, {5, 1}, {10, 1}, {20, 1}, {50, 1},
};

int ClampRange(int r) { return r < 0 ? 0 : r >= CMeasureBase::kMeasureRanges ? CMeasureBase::kMeasureRanges - 1 : r; }

// The range text of volts and decibels.
CString VoltRangeText(int r)
{
    const double R = CMeasureBase::RangeValue(r);
    return r <= 2 ? CString::Formatted(u"%4.0lf mV", R * 1000) : CString::Formatted(u"%4.0lf V", R);
}

// "<number> <prefix><unit>", or without a prefix "<number> <unit>".
CString SiText(const char16_t* numberFormat, double scaled, char16_t prefix, const char16_t* unit)
{
    std::u16string s = CString::Formatted(numberFormat, scaled).GetString();
    s += u' ';
    if (prefix != u' ') s += prefix;
    s += unit;
    return CString(s);
}

}  // namespace

GaugeScale GaugeScaleOf(int rangeIndex) { return kScales[ClampRange(rangeIndex)]; }

DisplayTexts VoltTexts(double v, int r)
{
    // Out-of-range indexes are pulled to the nearest end, so the later comparisons see 0 to the
    // last range.
    r = ClampRange(r);
    DisplayTexts t;
    if (r <= 2) {
        // The space flag keeps a column for the sign, so -50 and 50 put their digits in the same
        // place.
        t.value = CString::Formatted(u"% 4.0lf", v * 1000);
        t.unit = u"mV";
    } else {
        // Ranges 3 to 5 show two decimals, 6 and 7 one, higher ones none: 1.234 reads 1.23 in
        // range 3 and 1.2 in range 6.
        t.value = CString::Formatted(r <= 5 ? u"% 4.2lf" : r <= 7 ? u"% 5.1lf" : u"% 4.0lf", v);
        t.unit = u"V";
    }
    t.range = VoltRangeText(r);
    return t;
}

DisplayTexts ScaledTexts(double value, double fullScale, const char16_t* unit)
{
    DisplayTexts t;
    double m = fullScale;
    // The call rescales m in place and returns the power of ten taken out. Value and full scale
    // share that power: if 0.2 becomes 200 with e = -3, a value of 0.05 reads 50 under the same
    // prefix.
    const int e = ScaleToEngineering(m);
    const char16_t prefix = GetSiPrefix(e);
    t.range = SiText(u"%.0lf", m, prefix, unit);
    const double scaled = value / std::pow(10.0, e);
    t.value = CString::Formatted(m >= 100 ? u"% 4.0lf" : m >= 10 ? u"% 5.1lf" : u"% 5.2lf", scaled);
    // A blank prefix is kept here, unlike in the range text, so the unit keeps its width.
    std::u16string u(1, prefix);
    u += unit;
    t.unit = CString(u);
    return t;
}

DisplayTexts DecibelTexts(double v, int r)
{
    r = ClampRange(r);
    DisplayTexts t;
    t.unit = u"dB";
    t.range = VoltRangeText(r);
    const double R = CMeasureBase::RangeValue(r);
    // Zero has no logarithm, so it shares the overload text with values of twice the range or
    // more.
    if (std::fabs(v) >= 2 * R || v == 0)
        t.value = u"  0L";
    else
        t.value = CString::Formatted(r <= 7 ? u"% 4.1lf" : u"% 4.0lf", 20 * std::log10(std::fabs(v) / 0.775));
    return t;
}

void Beep()
{
    // The hook is copied under the lock and called outside it, so a hook may call SetBeepHook
    // itself without deadlocking.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> l(g_beepMutex);
        hook = g_beepHook;
    }
    if (hook)
        hook();
    else
        win32::Beep();
}

void SetBeepHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> l(g_beepMutex);
    g_beepHook = std::move(hook);
}

}  // namespace meters

// -- gauge ----------------------------------------------------------------------------------------

CHotGauge::CHotGauge()
{
    m_type = kHotCustom;
    m_flags = kHotVisible | kHotStatic | kHotNoHandCursor;
}

CHotGauge::~CHotGauge()
{
    // Each strip is released only if this gauge acquired it, so the cache's acquire and release
    // calls stay paired.
    if (m_dial) ReleaseImageList(meters::kDialBitmap);
    if (m_scales) ReleaseImageList(meters::kScaleBitmap);
}

void CHotGauge::SetScale(int index)
{
    m_scaleIndex = index;
    // A negative index changes only the choice of scale image; maximum and factor keep their
    // earlier values.
    if (index < 0) return;
    const meters::GaugeScale s = meters::GaugeScaleOf(index);
    m_maximum = s.maximum;
    m_factor = s.factor;
}

BOOL CHotGauge::SetOrigin(int x, int y)
{
    // A provisional size; AcquireImages replaces it with the dial's own once the bitmap is loaded.
    if (m_rect.IsRectEmpty()) {
        m_rect = CRect(x, y, x + 100, y + 100);
        m_width = m_height = 100;
    }
    SetScale(0);
    return TRUE;
}

void CHotGauge::GetNeedle(double value, POINT points[3]) const
{
    const int cx = m_rect.left + (m_rect.right - m_rect.left) / 2;
    const int cy = m_rect.bottom;
    // The needle shows the magnitude, so -3 deflects like 3, and values beyond the scale rest at
    // its ends.
    double u = std::fabs(m_factor * value);
    if (u < m_minimum) u = m_minimum;
    if (u > m_maximum) u = m_maximum;
    const double span = m_maximum - m_minimum;
    // An empty span puts the needle at the start instead of dividing by zero.
    const double share = span > 0 ? (u - m_minimum) / span : 0;
    // Angles are in radians, clockwise from straight down on the screen: pi/2 points left, pi up
    // and 3*pi/2 right. The minus turns them for the sine and cosine below, with y growing
    // downwards.
    const double theta = -(m_start + share * (m_end - m_start));
    // The margin counts on both sides: radius 100 and margin 10 leave 80, and a length of 90
    // percent then gives a needle of 72 pixels.
    const int f = m_radius - 2 * (m_radius * m_margin / 100);
    const int length = f * m_length / 100;
    const int w = f * m_halfWidth / 100;
    points[0] = POINT{cx + static_cast<int>(length * std::sin(theta)), cy + static_cast<int>(length * std::cos(theta))};
    // The base lies at right angles to the needle, across the pivot at the bottom centre.
    const double phi = theta + std::numbers::pi / 2;
    const int dx = static_cast<int>(w * std::sin(phi)), dy = static_cast<int>(w * std::cos(phi));
    points[1] = POINT{cx + dx, cy + dy};
    // The extra pixel keeps the two base points apart even when the half width rounds to nothing.
    points[2] = POINT{cx - dx - 1, cy - dy};
}

void CHotGauge::AcquireImages()
{
    int w = 0, h = 0;
    if (!m_dial) {
        m_dial = AcquireImageStrip(meters::kDialBitmap, 1, &w, &h, FALSE);
        // the control has the dial's size
        if (m_dial) {
            m_rect.right = m_rect.left + w;
            m_rect.bottom = m_rect.top + h;
            m_width = w;
            m_height = h;
        }
    }
    if (!m_scales) m_scales = AcquireImageStrip(meters::kScaleBitmap, meters::kScaleImages, &w, &h, TRUE);
}

void CHotGauge::DrawOn(CDC* dc)
{
    AcquireImages();
    if (m_dial) m_dial->Draw(dc, 0, POINT{m_rect.left, m_rect.top}, ILD_NORMAL);
    // The strip runs against the ranges: range 0 uses image 8 and range 8 uses image 0, while the
    // percent scale has its own. An index outside the strip draws the dial without a scale.
    const int image = m_scaleIndex == meters::kPercentScale ? 10 : 8 - m_scaleIndex;
    if (m_scales && image >= 0 && image < m_scales->GetImageCount())
        m_scales->Draw(dc, image, POINT{m_rect.left, m_rect.top + 10}, ILD_TRANSPARENT);
    POINT pts[3];
    GetNeedle(m_value, pts);
    CBrush brush;
    brush.CreateSolidBrush(m_colour);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, m_colour);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->Polygon(pts, 3);
    // The old pen and brush go back before the local ones are destroyed, as GDI objects must not
    // be deleted while selected.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CHotGauge::DrawValue(CDC* dc, double value)
{
    // Stored before the visibility test, so a hidden gauge still copies its latest value to the
    // clipboard.
    m_value = value;
    if (!dc || !IsVisible()) return;
    CBackBufferDC buffer(dc, m_rect);
    DrawOn(&buffer);
}

void CHotGauge::Paint(CDC* dc, BOOL)
{
    const int q = m_quantity < 0 || m_quantity >= CVerMeter::kValues ? meters::kQuantityRms : m_quantity;
    const double v = CVerMeter::GetResult(m_channelA ? 0 : 1)[q];
    // With the square law 0.5 becomes 1 and 0.25 becomes 0.25; the root in FormatClipboardText
    // turns these back into 100 % and 50 %.
    DrawValue(dc, m_squareLaw ? 4 * v * v : v);
}

void CHotGauge::Draw(GGraphics* g, CVISkinManager*)
{
    if (!IsVisible()) return;
    HDC hdc = g->GetHDC();
    if (!hdc) return;
    // Redraws the stored m_value; only Paint and DrawValue bring in a new one.
    DrawOn(CDC::FromHandle(hdc));
    g->ReleaseHDC(hdc);
}

CString CHotGauge::FormatClipboardText(int r) const
{
    if (m_scaleIndex == meters::kPercentScale) return CString::Formatted(u"%.0lf %%", std::sqrt(std::fabs(m_value)) * 100);
    if (r <= 2) return CString::Formatted(u"%.0lf", m_value * 1000);
    return CString::Formatted(r <= 5 ? u"%.2lf" : r <= 7 ? u"%.1lf" : u"%.0lf", m_value);
}

BOOL CHotGauge::OnLButtonDown(CDC*, CWnd* view)
{
    // Without a range source the text is in millivolts, as for range 0.
    const int r = m_ranges ? m_ranges->GetRangeIndex(m_channelA ? 0 : 1) : 0;
    CClipboard clip(view);
    clip.SetText(FormatClipboardText(r), true);
    return TRUE;
}

void CHotGauge::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    if (ar.IsStoring()) {
        // The loading branch reads the same fields in the same order; a field added to one must be
        // added to the other, and layouts already saved won't contain it.
        ar << m_minimum << m_maximum << m_factor << m_radius << m_margin << m_start << m_end << m_length << m_halfWidth
           << DWORD(m_colour);
        return;
    }
    DWORD colour;
    ar >> m_minimum >> m_maximum >> m_factor >> m_radius >> m_margin >> m_start >> m_end >> m_length >> m_halfWidth >> colour;
    m_colour = colour;
}

// -- digit display -------------------------------------------------------------------------------

meters::DisplayTexts CHotVerValueDisplay::ComputeTexts() const
{
    using namespace meters;
    const int ch = m_channelA ? 0 : 1;
    const int q = m_quantity < 0 || m_quantity >= CVerMeter::kValues ? kQuantityRms : m_quantity;
    // Without a range source the digits use the highest range, unlike the gauge's clipboard text.
    auto range = [&](int c) { return m_ranges ? m_ranges->GetRangeIndex(c) : CMeasureBase::kMeasureRanges - 1; };
    switch (m_mode) {
    case modeAmperes: {
        const double s = CVerMeter::GetShunt(ch);
        // Value and range are both divided by the shunt: with 0.1, a 1 V range becomes 10 A and
        // 0.5 V reads 5 A.
        return ScaledTexts(CVerMeter::GetResult(ch)[q] / s, CMeasureBase::RangeValue(range(ch)) / s, u"A");
    }
    case modeDecibels:
        return DecibelTexts(CVerMeter::GetResult(ch)[q], range(ch));
    case modeVoltAmperes: {
        // Channel 0 supplies the voltage and channel 1 the current, so the shunt is channel 1's
        // whatever m_channelA says: 10 V times 0.5 V over 0.1 gives 50 VA.
        const double s = CVerMeter::GetShunt(1);
        const double p = CVerMeter::GetResult(0)[q] * CVerMeter::GetResult(1)[q] / s;
        return ScaledTexts(p, CMeasureBase::RangeValue(range(0)) * CMeasureBase::RangeValue(range(1)) / s, u"VA");
    }
    default:
        return VoltTexts(CVerMeter::GetResult(ch)[q], range(ch));
    }
}

void CHotVerValueDisplay::PrepareTexts()
{
    const meters::DisplayTexts t = ComputeTexts();
    // without a measurement of a connected unit the digits stay blank; unit and range are settings
    SetValueText(CVerMeter::HasResult() ? t.value.GetString() : u"");
    m_sideText = t.unit;
    m_lowerText = t.range;
}

/*
 * Maps a value range onto pixels for one chart axis, picks round steps and display units, and
 * measures, draws and stores the axis. Range changes mark the layout dirty; Measure or
 * SetPixelRange then runs UpdateTransform, which derives the scale, origin and decimal count that
 * the mapping and drawing code reads. LabelValues, TickValues and GridValues give positions in
 * axis coordinates, which are exponents on a logarithmic axis, and LinearValueToPixel turns these
 * into pixels. Measuring has to come before drawing, because the titles are placed from the
 * thickness and margins it leaves behind. Drawing exists twice, for a device context and for GDI+.
 */
#include "charts/axis.h"
#include "charts/chartsupport.h"

#include "framework/drawhelpers.h"
#include "framework/gdiplusplus.h"
#include "framework/spectrum.h"
#include "framework/values.h"
#include "platform/win32/kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Registers the class for creation from an archive. Serialize tells stored layouts apart by a
// number it reads itself, not by the schema given here.
IMPLEMENT_SERIAL(CAxis, CObject, VERSIONABLE_SCHEMA | 1)

using namespace Gdiplusplus;
using Gdiplus::PointF;
using Gdiplus::RectF;

using namespace chartsupport;

namespace {

// No chart has room for more lines than this along one axis; a range that asks for more is
// drawn only up to here rather than hanging the paint.
constexpr int kMaxLines = 4096;
// Limits of what a stored axis may carry.
constexpr int kMaxTicks = 100;
constexpr int kMaxTickLength = 1000;
constexpr int kMaxTitleText = 1024;

// Base-ten logarithms of 1 to 9, in rising order. GridValues adds them to a whole exponent to
// place the lines inside a decade, and relies on the order to stop at the first one past the
// maximum.
const double kLog10[9] = {0.0,
                          0.301029995663981,
                          0.477121254719662,
                          0.602059991327962,
                          0.698970004336019,
                          0.778151250383644,
                          0.845098040014257,
                          0.903089986991944,
                          0.954242509439325};

// The exponent of a power of ten rounded away from zero, so a unit's prefix is exact.
int UnitExponent(double unit)
{
    // Unit 1000 gives 3 and 0.001 gives -3, even if the logarithm comes out a hair short of the
    // whole number. A unit of 0 or less has no finite logarithm and counts as exponent 0.
    const double e = std::log10(unit);
    if (!std::isfinite(e)) return 0;
    return static_cast<int>(e < 0 ? std::floor(e) : std::ceil(e));
}

// An exponent for a label: a logarithmic axis set to 0 or less has no finite decade.
int Exponent(double t)
{
    // Infinities become 999 or -999, and NaN takes the negative branch. Clamping before the cast
    // keeps the conversion to int defined.
    if (!std::isfinite(t)) return t > 0 ? 999 : -999;
    return static_cast<int>(std::clamp(std::floor(t), -999.0, 999.0));
}

}  // namespace

// Reads the five long values, the eight bytes and the face name in the order StoreLogFont writes
// them; the two must change together. The values go into a local that is copied out last, so a
// read that throws part-way leaves lf as it was.
void LoadLogFont(CArchive& ar, LOGFONTW& lf)
{
    LONG v[5];
    for (LONG& x : v) ar >> x;
    BYTE b[8];
    for (BYTE& x : b) ar >> x;
    CString face;
    ar >> face;
    // A negative height is legitimate, since GDI takes it as character height, so height is
    // bounded on both sides. Width and weight may not be negative.
    if (v[0] < -kMaxFontHeight || v[0] > kMaxFontHeight || v[1] < 0 || v[1] > kMaxFontHeight || v[4] < 0 || v[4] > 1000)
        Refuse();
    LOGFONTW f;
    f.lfHeight = v[0];
    f.lfWidth = v[1];
    f.lfEscapement = v[2];
    f.lfOrientation = v[3];
    f.lfWeight = v[4];
    f.lfItalic = b[0];
    f.lfUnderline = b[1];
    f.lfStrikeOut = b[2];
    f.lfCharSet = b[3];
    f.lfOutPrecision = b[4];
    f.lfClipPrecision = b[5];
    f.lfQuality = b[6];
    f.lfPitchAndFamily = b[7];
    const int n = std::min(face.GetLength(), static_cast<int>(LF_FACESIZE) - 1);
    std::copy_n(face.GetString(), n, f.lfFaceName);
    lf = f;
}

// The order and widths written here are the stored format that LoadLogFont reads back.
void StoreLogFont(CArchive& ar, const LOGFONTW& f)
{
    ar << LONG(f.lfHeight) << LONG(f.lfWidth) << LONG(f.lfEscapement) << LONG(f.lfOrientation) << LONG(f.lfWeight)
       << f.lfItalic << f.lfUnderline << f.lfStrikeOut << f.lfCharSet << f.lfOutPrecision << f.lfClipPrecision
       << f.lfQuality << f.lfPitchAndFamily;
    ar << CString(f.lfFaceName);
}

namespace {

// Keeps a length taken from a file from growing into an oversized name or title; 1024 characters
// still pass.
void CheckText(const CString& s)
{
    if (s.GetLength() > kMaxTitleText) Refuse();
}

}  // namespace

// Converts to int after limiting to the pixel bound on both sides, because casting a double
// outside the range of int is undefined. NaN ends up at the lower bound.
int SaturatePixel(double pixel)
{
    if (std::isnan(pixel)) return -kPixelBound;
    if (pixel <= -kPixelBound) return -kPixelBound;
    if (pixel >= kPixelBound) return kPixelBound;
    return static_cast<int>(pixel);
}

// Picks a power of 1000 as display unit. Step 5000 has exponent 3, so the unit is 1000; step
// 0.0005 has exponent -4, and -4 / 3 is -1, so the unit is 0.001. A step of 0 or less has no
// finite logarithm and gives 1, which keeps the unit usable as a divisor.
double UnitFromStep(double step)
{
    const double l = std::log10(step);
    if (!std::isfinite(l)) return 1;
    const int e = static_cast<int>(std::floor(l));
    const int q = e / 3;  // truncates toward zero: 0.5 and 0.02 keep the unit 1
    return std::pow(10.0, 3 * q);
}

// Widens a range to whole multiples of a round step. For 3 to 47 in 10 intervals the minimum drops
// to 0, the raw step 4.7 becomes 5, and the result is 0 to 50. Input it cannot scale, such as a
// reversed or infinite range, returns the old step with both ends unchanged, because results are
// worked out in locals and written at the end.
double NiceAxisScale(double& minimum, double& maximum, double& step, int intervals)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || intervals <= 0 || maximum < minimum) return step;
    double lo = minimum, hi = maximum;
    // A minimum above zero is pulled down to zero when it lies less than a quarter of the span
    // away: 3 to 47 reaches 3 - 11 = -8 and starts at 0, while 103 to 147 reaches 92 and keeps its
    // own start.
    if (lo > 0 && lo - 0.25 * (hi - lo) < 0) lo = 0;
    // A single value gets a span of 1, as a zero span would give no step.
    if (hi == lo) hi = lo + 1;
    const double raw = (hi - lo) / intervals;
    if (!(raw > 0) || !std::isfinite(raw)) return step;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    if (!(magnitude > 0) || !std::isfinite(magnitude)) return step;
    // The leading digit of the raw step. Rounding in the logarithm can push the quotient just
    // below 1, which would truncate to 0 and yield a zero step.
    double m = std::trunc(raw / magnitude);
    if (m == 0) m = 1;
    // Rounds the digit up to the next of 2, 5 or 10, so 1.9 becomes 2, 4.7 becomes 5 and 6 becomes
    // 10. The step comes out larger than the raw one, which keeps the number of intervals down.
    // The last case covers a digit of 10 left by rounding.
    const double multiplier = m == 1 ? 2 : m <= 5 ? 5 : m <= 9 ? 10 : m;
    const double s = multiplier * magnitude;
    // a step that the ends cannot resolve would never move the ends
    if (lo + s == lo || hi - s == hi || hi == lo) return step;

    double lower;
    if (lo <= 0 && hi > 0) {
        // 0 minus whole steps until at or below the minimum
        double k = std::max(0.0, std::ceil(-lo / s));
        while (k > 0 && -(k - 1) * s <= lo) k -= 1;
        while (-k * s > lo) k += 1;
        // With -7 to 12 and step 2, k is 4 and the lower end is -8. Counting from zero keeps zero
        // itself on a step.
        lower = -k * s;
    } else {
        // Away from zero, steps are counted from a multiple of ten times the magnitude, so the
        // ends fall on round numbers: 103 to 147 with step 5 counts from 100 and starts there.
        const double decade = 10 * magnitude;
        const double start = std::floor(lo / decade) * decade;
        double j = std::max(0.0, std::floor((lo - start) / s));
        while (j > 0 && start + j * s > lo) j -= 1;
        while (start + (j + 1) * s <= lo) j += 1;
        lower = start + j * s;
    }
    // The least number of whole steps that reaches the maximum, and at least one. The two loops
    // correct a division that rounding left one step too high or too low.
    double k = std::max(1.0, std::ceil((hi - lower) / s));
    while (k > 1 && lower + (k - 1) * s >= hi) k -= 1;
    while (lower + k * s < hi) k += 1;
    minimum = lower;
    maximum = lower + k * s;
    step = s;
    return step;
}

// Starts with a 12-unit Arial font at the screen's resolution. The negative height matters to the
// drawing code, which subtracts fractions of it to move text down.
CAxis::CAxis()
{
    m_font.lfHeight = -12;
    m_font.lfOutPrecision = OUT_TT_PRECIS;
    m_font.lfClipPrecision = CLIP_STROKE_PRECIS;
    m_font.lfCharSet = DEFAULT_CHARSET;
    std::u16string_view face = u"Arial";
    std::copy(face.begin(), face.end(), m_font.lfFaceName);
    m_nResX = m_nResY = ScreenDpi();
}

CAxis::~CAxis() = default;

// The base is constructed afresh because CObject does not allow copying.
CAxis::CAxis(const CAxis& other) : CObject() { CopyFrom(other); }

CAxis& CAxis::operator=(const CAxis& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}

// Takes over the other axis's settings, range, mapping, thickness and margins, but keeps this
// axis's own dirty flag and decimal count. On a linear axis the decimals are worked out again by
// the next UpdateTransform. A new member has to be added here by hand.
void CAxis::CopyFrom(const CAxis& o)
{
    const BOOL dirty = m_bLayoutDirty;
    const int decimals = m_nDecimals;
    m_nNameId = o.m_nNameId;
    m_nNumber = o.m_nNumber;
    m_bShown = o.m_bShown;
    m_nOrigin = o.m_nOrigin;
    m_nResX = o.m_nResX;
    m_nResY = o.m_nResY;
    m_nMinorTicks = o.m_nMinorTicks;
    m_nTickLength = o.m_nTickLength;
    m_color = o.m_color;
    m_font = o.m_font;
    m_strName = o.m_strName;
    m_strTitle = o.m_strTitle;
    m_bLog = o.m_bLog;
    m_tMin = o.m_tMin;
    m_tMax = o.m_tMax;
    m_scale = o.m_scale;
    m_min = o.m_min;
    m_max = o.m_max;
    m_step = o.m_step;
    m_unit = o.m_unit;
    m_savedMin = o.m_savedMin;
    m_savedMax = o.m_savedMax;
    m_savedStep = o.m_savedStep;
    m_savedUnit = o.m_savedUnit;
    m_nPixelStart = o.m_nPixelStart;
    m_nPixelEnd = o.m_nPixelEnd;
    m_nThickness = o.m_nThickness;
    m_margins = o.m_margins;
    m_flags = o.m_flags;
    m_gridFlags = o.m_gridFlags;
    m_bLayoutDirty = dirty;
    m_nDecimals = decimals;
}

// ---- range ----

void CAxis::SetRange(double minimum, double maximum, double step)
{
    // Step 0 asks for automatic scaling, which may widen the ends just set; another step is taken
    // as given along with the ends.
    m_min = minimum;
    m_max = maximum;
    if (step == 0) {
        AutoScale(10);
    } else {
        m_step = step;
        m_unit = UnitFromStep(step);
    }
    m_bLayoutDirty = TRUE;
}

// Rounds the ends outwards and chooses the step. On a logarithmic axis the ends go to whole
// decades, so 3 to 4500 becomes 1 to 10000 with a step of one decade, and the unit is left alone.
// A range that is not finite, or not positive on a logarithmic axis, stays as it is. The dirty
// flag is left to the callers.
void CAxis::AutoScale(int intervals)
{
    if (!std::isfinite(m_min) || !std::isfinite(m_max)) return;
    if (IsLog()) {
        if (!(m_min > 0) || !(m_max > 0)) return;
        m_min = std::pow(10.0, std::floor(std::log10(m_min)));
        m_max = std::pow(10.0, std::ceil(std::log10(m_max)));
        m_step = 1;
        return;
    }
    NiceAxisScale(m_min, m_max, m_step, intervals);
    m_unit = UnitFromStep(m_step);
}

// Keeps the ends exactly as given on a linear axis and takes just the step from the scaling:
// zooming to 103 to 147 with 10 intervals shows that range with step 5. A logarithmic axis is
// still widened to whole decades.
void CAxis::SetZoomRange(double minimum, double maximum, int intervals)
{
    m_min = minimum;
    m_max = maximum;
    if (IsLog()) {
        AutoScale(intervals);
    } else {
        // The scaling widens the ends it is given, so it works on copies.
        double lo = minimum, hi = maximum, step = m_step;
        NiceAxisScale(lo, hi, step, intervals);
        m_step = step;
        m_unit = UnitFromStep(step);
    }
    m_bLayoutDirty = TRUE;
}

// The result tells whether the axis is logarithmic; the ends are plain values in both cases, not
// exponents.
BOOL CAxis::GetRange(double& minimum, double& maximum, double& step) const
{
    minimum = m_min;
    maximum = m_max;
    step = m_step;
    return IsLog();
}

// Holds one range, so a second save overwrites the first.
void CAxis::SaveRange()
{
    m_savedMin = m_min;
    m_savedMax = m_max;
    m_savedStep = m_step;
    m_savedUnit = m_unit;
}

void CAxis::RestoreRange()
{
    m_min = m_savedMin;
    m_max = m_savedMax;
    m_step = m_savedStep;
    m_unit = m_savedUnit;
    m_bLayoutDirty = TRUE;
}

// Recomputes the mapping at once, so conversions are valid right after the call. The dirty flag
// stays as it was, since the label texts do not depend on the pixels.
void CAxis::SetPixelRange(int start, int end)
{
    m_nPixelStart = start;
    m_nPixelEnd = end;
    UpdateTransform();
}

// Rebuilds the mapping from range, pixel ends and flags. m_bLog follows IsLog() here, so after a
// change of axis kind the mapping and label code keeps the old kind until this runs.
void CAxis::UpdateTransform()
{
    if (IsLog()) {
        m_tMin = std::log10(m_min);
        m_tMax = std::log10(m_max);
        m_bLog = TRUE;
    } else {
        m_tMin = m_min;
        m_tMax = m_max;
        m_bLog = FALSE;
        // Labels print the value divided by the unit, so the decimals are counted on the step in
        // that same unit.
        m_nDecimals = std::clamp(CountDecimals(m_step / m_unit), 0, 5);
    }
    const double span = m_tMax - m_tMin;
    const double pixels = static_cast<double>(m_nPixelEnd) - m_nPixelStart;
    if (IsHorizontal()) {
        m_scale = pixels / span;
        m_nOrigin = IsReversed() ? m_nPixelEnd : m_nPixelStart;
    } else {
        // Pixels grow downwards while values grow upwards, hence the minus sign and the origin at
        // the end pixel. For 0 to 10 over pixels 20 to 220 the scale is -20, and value 5 lands on
        // 220 - 100 = 120. A reversed axis starts from the other end and the mapping subtracts the
        // distance instead.
        m_scale = -pixels / span;
        m_nOrigin = IsReversed() ? m_nPixelStart : m_nPixelEnd;
    }
}

// ---- mapping ----

int CAxis::LinearValueToPixel(double value) const
{
    // Takes an axis coordinate, which on a logarithmic axis is already the exponent; ValueToPixel
    // is the one for plain values.
    double d = (value - m_tMin) * m_scale;
    if (std::isnan(d)) return -kPixelBound;
    // Twice the bound is enough for a far-off value to stay past the edge after an origin within
    // the bound is added, and it keeps infinities out of the sum.
    d = std::trunc(std::clamp(d, -2.0 * kPixelBound, 2.0 * kPixelBound));
    return SaturatePixel(IsReversed() ? m_nOrigin - d : m_nOrigin + d);
}

int CAxis::ValueToPixel(double value) const
{
    if (!m_bLog) return LinearValueToPixel(value);
    // the logarithm of 0 or less lies below the axis start
    const double t = value > 0 ? std::log10(value) : -HUGE_VAL;
    double d = (t - m_tMin) * m_scale;
    // An undefined product, such as infinity times 0, is placed beyond the start of the axis. The
    // sign of the scale says which way that is.
    if (std::isnan(d)) d = m_scale < 0 ? HUGE_VAL : -HUGE_VAL;
    d = std::trunc(std::clamp(d, -2.0 * kPixelBound, 2.0 * kPixelBound));
    return SaturatePixel(IsReversed() ? m_nOrigin - d : m_nOrigin + d);
}

// Undoes LinearValueToPixel apart from its truncation, and gives the exponent on a logarithmic
// axis. In the example of 0 to 10 over 20 to 220, pixel 120 gives -100 / -20 = 5.
double CAxis::LinearPixelToValue(int pixel) const
{
    const double d = IsReversed() ? static_cast<double>(m_nOrigin) - pixel : static_cast<double>(pixel) - m_nOrigin;
    return d / m_scale + m_tMin;
}

double CAxis::PixelToValue(int pixel) const
{
    const double t = LinearPixelToValue(pixel);
    return m_bLog ? std::pow(10.0, t) : t;
}

// ---- title ----

void CAxis::SetTitle(const CString& text)
{
    // The text is kept as a template; GetTitleText fills in the unit when it is needed, so a later
    // change of range needs no new title.
    m_strTitle = text;
    m_bLayoutDirty = TRUE;
}

void CAxis::SetTitle(UINT stringId)
{
    CString s;
    s.LoadString(stringId);
    SetTitle(s);
}

CString CAxis::GetTitleText() const
{
    CString out;
    ExpandUnitTemplate(m_strTitle.GetString(), out, UnitExponent(m_unit));
    return out;
}

// ---- the values along the axis ----

namespace {

// Values a step apart over the range, within a twentieth of a step of its ends: from zero outwards
// when the range holds zero, else from the minimum up.
void SteppedValues(double lo, double hi, double s, std::vector<double>& v)
{
    // Multiplying the index by the step avoids the drift of repeated adding. For -7 to 12 with
    // step 5 the result is 0, 5, 10, -5, so the values are not sorted.
    if (lo < 0 && 0 < hi) {
        for (int i = 0; i * s < hi + 0.05 * s && v.size() < kMaxLines; ++i) v.push_back(i * s);
        for (int i = 1; -i * s > lo - 0.05 * s && v.size() < kMaxLines; ++i) v.push_back(-i * s);
    } else {
        for (int i = 0; lo + i * s < hi + 0.05 * s && v.size() < kMaxLines; ++i) v.push_back(lo + i * s);
    }
}

}  // namespace

// Positions of the labels in axis coordinates, ready for LinearValueToPixel and LabelText. An axis
// without a usable range or step gets an empty list.
std::vector<double> CAxis::LabelValues() const
{
    std::vector<double> v;
    if (!std::isfinite(m_tMin) || !std::isfinite(m_tMax)) return v;
    if (m_bLog) {
        // Whole exponents inside the range: 0.5 to 3.2 gives 1, 2 and 3.
        for (double i = std::ceil(m_tMin); i <= std::floor(m_tMax) && v.size() < kMaxLines; i += 1) v.push_back(i);
        return v;
    }
    if (m_flags & flagCategory) {
        // Categories sit in the middle of unit-wide slots, so a maximum of 3 gives 0.5, 1.5 and
        // 2.5.
        for (int n = 0; n + 0.5 <= m_tMax && v.size() < kMaxLines; ++n) v.push_back(n + 0.5);
        return v;
    }
    if (!(m_flags & flagNumeric) || !(m_step > 0) || !std::isfinite(m_step)) return v;
    const double s = m_step;
    SteppedValues(m_tMin, m_tMax, s, v);
    return v;
}

// Tick marks exist on linear numeric axes. The setting divides the label step, so step 10 with 5
// ticks puts a mark at each multiple of 2, the label positions included; 1 gives marks at the
// labels alone, and 0 gives none.
std::vector<double> CAxis::TickValues() const
{
    std::vector<double> v;
    if (m_bLog || (m_flags & (flagCategory)) || !(m_flags & flagNumeric) || m_nMinorTicks <= 0) return v;
    if (!std::isfinite(m_tMin) || !std::isfinite(m_tMax) || !(m_step > 0) || !std::isfinite(m_step)) return v;
    const double s = m_step / m_nMinorTicks;
    SteppedValues(m_tMin, m_tMax, s, v);
    return v;
}

std::vector<double> CAxis::GridValues() const
{
    std::vector<double> v;
    if (!std::isfinite(m_tMin) || !std::isfinite(m_tMax)) return v;
    if (m_bLog) {
        // Starts a decade early so that a range beginning inside a decade gets its remaining
        // lines. For exponents 0.5 to 1.2 these are the lines for 4 to 9 and for 10.
        for (double i = std::floor(m_tMin); i <= std::floor(m_tMax) && v.size() < kMaxLines; i += 1) {
            for (double l : kLog10) {
                const double t = i + l;
                if (t < m_tMin) continue;
                if (t > m_tMax) return v;
                v.push_back(t);
            }
        }
        return v;
    }
    if (!(m_step > 0) || !std::isfinite(m_step)) return v;
    const double s = m_step;
    if (m_tMin < 0 && 0 < m_tMax) {
        // The twentieth of a step lets a line on the very end survive rounding. With the flag set,
        // the same margin is turned inwards and drops that line.
        const double upper = (m_gridFlags & gridNoMaximumLine) ? m_tMax - 0.05 * s : m_tMax + 0.05 * s;
        const double lower = (m_gridFlags & gridNoMinimumLine) ? m_tMin + 0.05 * s : m_tMin - 0.05 * s;
        // Both loops start at 1 because zero has its own line, drawn by DrawGrid and DrawGridPlus
        // with a separate pen.
        for (int i = 1; i * s < upper && v.size() < kMaxLines; ++i) v.push_back(i * s);
        for (int i = 1; -i * s > lower && v.size() < kMaxLines; ++i) v.push_back(-i * s);
    } else if ((m_gridFlags & gridNoMaximumLine) || IsReversed()) {
        // Keeps the line at the minimum and drops the one at the maximum: 0 to 10 with step 5
        // gives 0 and 5.
        for (int i = 0; m_tMin + i * s < m_tMax - 0.05 * s && v.size() < kMaxLines; ++i) v.push_back(m_tMin + i * s);
    } else {
        // The opposite case: the line at the minimum is left out, so 0 to 10 with step 5 gives 5
        // and 10.
        for (int i = 1; m_tMin + i * s < m_tMax + 0.05 * s && v.size() < kMaxLines; ++i) v.push_back(m_tMin + i * s);
    }
    return v;
}

CString CAxis::LabelText(double t) const
{
    if (m_bLog) return CString::Formatted(u"%d", Exponent(t));  // the exponent after "10"
    // Turns the slot middle back into a number counted from 1: 0.5 gives 1 and 1.5 gives 2.
    if (m_flags & flagCategory) return CString::Formatted(u"%d", Exponent(t + 0.5));
    // With unit 1000 and no decimals, 4000 is written as 4; the title is what carries the unit.
    return CString::Formatted(u"%.*lf", m_nDecimals, t / m_unit);
}

// ---- layout ----

LOGFONTW CAxis::ScaledFont(int resolution) const
{
    LOGFONTW lf = m_font;
    lf.lfHeight = Scale(lf.lfHeight, resolution);
    return lf;
}

// Works out the room the labels and title need on a device context, and does so again only when
// the layout is dirty. A vertical axis updates the thickness; a horizontal one puts its result in
// the margins and leaves the thickness alone.
int CAxis::Measure(CDC* dc)
{
    if (!m_bLayoutDirty) return m_nThickness;
    UpdateTransform();
    CFont font;
    LOGFONTW lf = ScaledFont(m_nResY);
    font.CreateFontIndirect(&lf);
    CFont* old = dc->SelectObject(&font);
    const int tick = Scale(m_nTickLength, m_nResY);
    // The leading X adds about one character of space to the measured width.
    auto numeric = [&](double v) { return CString::Formatted(u"X%.*lf", m_nDecimals, v / m_unit); };
    // A unit other than 1 reserves the title line even when the title is empty.
    const bool titleLine = !m_strTitle.IsEmpty() || m_unit != 1;
    if (IsHorizontal()) {
        CString first, last;
        if (m_bLog) {
            first = CString::Formatted(u" 10%d", Exponent(m_tMin));
            last = CString::Formatted(u" 10%d", Exponent(m_tMax));
        } else {
            first = numeric(m_min);
            last = numeric(m_max);
        }
        const CSize a = dc->GetTextExtent(first), b = dc->GetTextExtent(last);
        const int h = a.cy;
        // Labels are centred on their positions, so half of the first and last label can stick out
        // past the ends of the axis.
        m_margins.left = a.cx / 2 + 1;
        m_margins.right = b.cx / 2 + 1;
        // With tick 4 and text height 12 this is 18, plus 6 for the raised exponents of a
        // logarithmic axis and 12 for a title line.
        m_margins.bottom = tick + h + 2 + (m_bLog ? h / 2 : 0) + (titleLine ? h : 0);
    } else {
        int w = 0, h = 0;
        auto measure = [&](const CString& s) {
            const CSize e = dc->GetTextExtent(s);
            w = std::max(w, static_cast<int>(e.cx));
            h = std::max(h, static_cast<int>(e.cy));
        };
        // The widest exponent need not be at either end, so the decades in between are measured
        // too. The line limit bounds the loop.
        if (m_bLog && std::isfinite(m_tMin) && std::isfinite(m_tMax)) {
            int n = 0;
            for (double i = std::floor(m_tMin); i <= std::floor(m_tMax) && n < kMaxLines; i += 1, ++n)
                measure(CString::Formatted(u"X10%d", Exponent(i)));
        } else {
            measure(numeric(m_min));
            measure(numeric(m_max));
        }
        m_nThickness = tick + w + (titleLine ? h : 0);
        m_margins.left = m_nThickness;
        m_margins.right = 0;
        m_margins.top = m_bLog ? h + 2 : h / 2 + 2;
        m_margins.bottom = m_bLog ? h + 2 : h / 2 + 2;
    }
    // The font has to leave the device context before it is destroyed at the end of the method, as
    // GDI does not delete a selected object.
    dc->SelectObject(old);
    m_bLayoutDirty = FALSE;
    return m_nThickness;
}

// The GDI+ counterpart of Measure. It measures on each call without looking at the dirty flag or
// clearing it, and uses the font at its own height rather than through ScaledFont. A horizontal
// axis returns its bottom margin, a vertical one its thickness.
int CAxis::MeasurePlus(GGraphics& g)
{
    UpdateTransform();
    LOGFONTW lf = m_font;
    g.SetFont(lf);
    const int tick = Scale(m_nTickLength, m_nResY);
    auto numeric = [&](double v) { return CString::Formatted(u"X%.*lf", m_nDecimals, v / m_unit); };
    const bool titleLine = !m_strTitle.IsEmpty() || m_unit != 1;
    CRect r;
    if (IsHorizontal()) {
        CString first, last;
        if (m_bLog) {
            first = CString::Formatted(u" 10%d", Exponent(m_tMin));
            last = CString::Formatted(u" 10%d", Exponent(m_tMax));
        } else {
            first = numeric(m_min);
            last = numeric(m_max);
        }
        MeasureText(g, first, r);
        const int h = r.Height();
        m_margins.left = r.Width() / 2 + 1;
        MeasureText(g, last, r);
        m_margins.right = r.Width() / 2 + 1;
        m_margins.top = 0;
        m_margins.bottom = tick + h + 2 + (m_bLog ? h / 2 : 0) + (titleLine ? h : 0);
        return m_margins.bottom - m_margins.top;
    }
    int w = 0, h = 0;
    auto measure = [&](const CString& s) {
        MeasureText(g, s, r);
        w = std::max(w, r.Width());
        h = std::max(h, r.Height());
    };
    if (m_bLog && std::isfinite(m_tMin) && std::isfinite(m_tMax)) {
        int n = 0;
        for (double i = std::floor(m_tMin); i <= std::floor(m_tMax) && n < kMaxLines; i += 1, ++n)
            measure(CString::Formatted(u"X10%d", Exponent(i)));
    } else {
        measure(numeric(m_min));
        measure(numeric(m_max));
    }
    m_nThickness = tick + w + (titleLine ? h : 0);
    m_margins.left = m_nThickness;
    m_margins.right = 0;
    m_margins.top = m_bLog ? h + 2 : h / 2 + 2;
    m_margins.bottom = h / 2 + 2;
    return m_nThickness;
}

void CAxis::MeasureText(GGraphics& g, const CString& text, CRect& out) const
{
    RectF bounds{};
    g.MeasureString(text.GetString(), text.GetLength(), g.GetFont(), PointF{0, 0}, &bounds);
    // Rounded up, so a fraction of a pixel is not lost from the space reserved.
    out.SetRect(0, 0, static_cast<int>(std::ceil(bounds.Width)), static_cast<int>(std::ceil(bounds.Height)));
}

// ---- drawing on a device context ----

CPen* CAxis::CreateAxisPen(CDC* dc, const LOGPEN& style, CPen& pen) const
{
    // Creates the pen in the caller's object, selects it and returns the one selected before.
    // Widths are limited to 0 to 255 before they are scaled to the resolution.
    const COLORREF color = MapPrintColor(dc, style.lopnColor);
    if (style.lopnStyle < 6) {
        LOGPEN lp = style;
        lp.lopnColor = color;
        lp.lopnWidth.x = Scale(std::clamp<LONG>(style.lopnWidth.x, 0, 255), m_nResX);
        lp.lopnWidth.y = Scale(std::clamp<LONG>(style.lopnWidth.y, 0, 255), m_nResY);
        pen.CreatePenIndirect(&lp);
    } else {
        // Styles from 6 up are drawn as a one-pixel cosmetic pen that sets every other pixel.
        LOGBRUSH lb{BS_SOLID, color, 0};
        pen.CreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb);
    }
    return dc->SelectObject(&pen);
}

// Draws line, labels, tick marks and title at the given position across the axis. It relies on an
// up-to-date mapping, and on the thickness from Measure for a vertical title.
void CAxis::Draw(CDC* dc, int position, BOOL drawLine)
{
    const int saved = dc->SaveDC();
    LOGFONTW lf = ScaledFont(m_nResY);
    CFont font;
    font.CreateFontIndirect(&lf);
    dc->SelectObject(&font);
    const COLORREF color = MapPrintColor(dc, m_color);
    dc->SetTextColor(color);
    CPen pen(PS_SOLID, 0, color);
    dc->SelectObject(&pen);
    dc->SetBkMode(TRANSPARENT);
    // Negative for a font set by character height, as the constructor's is, so subtracting part of
    // it moves text down.
    const int fh = lf.lfHeight;
    auto pixel = [&](double t) { return LinearValueToPixel(t); };
    const bool horizontal = IsHorizontal();
    if (drawLine) {
        if (horizontal) {
            dc->MoveTo(m_nPixelStart, position);
            dc->LineTo(m_nPixelEnd, position);
        } else {
            dc->MoveTo(position, m_nPixelStart);
            dc->LineTo(position, m_nPixelEnd);
        }
    }
    const int tickY = Scale(m_nTickLength, m_nResY), tickX = Scale(m_nTickLength, m_nResX);
    const int c = horizontal ? position + tickY : position - tickX;
    if (m_bLog) {
        for (double i : LabelValues()) {
            const int p = pixel(i);
            const CString e = LabelText(i);
            if (horizontal) {
                dc->SetTextAlign(TA_RIGHT | TA_TOP);
                // The 10 ends at the position and the exponent begins there. With height -12 the
                // 10 sits 6 lower, which makes the exponent look raised.
                dc->TextOut(p, c - fh / 2, u"10", 2);
                dc->SetTextAlign(TA_LEFT | TA_TOP);
                dc->TextOut(p, c, e);
            } else {
                dc->MoveTo(position - tickX, p);
                dc->LineTo(position, p);
                const int w = dc->GetTextExtent(e).cx;
                const int x = position - 2 * tickX;
                dc->SetTextAlign(TA_BOTTOM | TA_RIGHT);
                // Shifted left by the width of the exponent, which is right-aligned at x, and half
                // a text height lower than it.
                dc->TextOut(x - w, p - fh / 2, u"10", 2);
                dc->TextOut(x, p, e);
            }
        }
    } else {
        if (horizontal)
            dc->SetTextAlign(TA_CENTER | TA_TOP);
        else
            dc->SetTextAlign(TA_BOTTOM | TA_RIGHT);
        for (double v : LabelValues()) {
            const int p = pixel(v);
            if (horizontal)
                dc->TextOut(p, c, LabelText(v));
            else
                dc->TextOut(position - 2 * tickX, p - fh / 2, LabelText(v));
        }
        for (double v : TickValues()) {
            const int p = pixel(v);
            if (horizontal) {
                dc->MoveTo(p, position);
                dc->LineTo(p, c);
            } else {
                dc->MoveTo(position, p);
                dc->LineTo(c, p);
            }
        }
    }
    DrawTitle(dc, position);
    // Takes the font and pen out of the device context before their destructors run.
    dc->RestoreDC(saved);
}

// Writes the expanded title below the labels of a horizontal axis, or rotated along the outer side
// of a vertical one, ending at the maximum.
void CAxis::DrawTitle(CDC* dc, int position)
{
    CString text = GetTitleText();
    if (text.IsEmpty()) return;
    LOGFONTW lf = ScaledFont(m_nResY);
    const int fh = lf.lfHeight;
    const int saved = dc->SaveDC();
    dc->SetTextColor(MapPrintColor(dc, m_color));
    dc->SetBkMode(TRANSPARENT);
    CFont font;
    if (IsHorizontal()) {
        font.CreateFontIndirect(&lf);
        dc->SelectObject(&font);
        const int tick = Scale(m_nTickLength, m_nResY);
        dc->SetTextAlign(TA_RIGHT | TA_TOP);
        // With tick 4 and height -12 the title starts 16 below the axis, or 22 on a logarithmic
        // axis, whose labels take half a line more.
        dc->TextOut(m_nPixelEnd, position + tick - (m_bLog ? fh * 3 / 2 : fh), text);
    } else {
        const bool oem = lf.lfCharSet == OEM_CHARSET;
        // Angles are in tenths of a degree, so 900 reads upwards. An OEM font is turned the other
        // way, and its text is reversed and aligned to the opposite side to match.
        lf.lfEscapement = lf.lfOrientation = oem ? 2700 : 900;
        font.CreateFontIndirect(&lf);
        dc->SelectObject(&font);
        dc->SetTextAlign(oem ? TA_LEFT | TA_TOP : TA_RIGHT | TA_TOP);
        if (oem) text.MakeReverse();
        dc->TextOut(position - fh / 4 - m_nThickness, LinearValueToPixel(m_tMax), text);
    }
    dc->RestoreDC(saved);
    // The rotation above went into a local copy. This clears angles that m_font itself may hold,
    // for instance from a stored axis, which would tilt the labels at the next drawing.
    m_font.lfEscapement = m_font.lfOrientation = 0;
}

// Draws the grid lines across the plot from one side to the other, then the zero line on top, so
// the latter shows where both meet.
void CAxis::DrawGrid(CDC* dc, const LOGPEN& grid, const LOGPEN& zeroLine, int from, int to)
{
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    const bool horizontal = IsHorizontal();
    // A hidden axis still gets a plain line along its edge of the plot: at the far side for a
    // horizontal axis, at the near side for a vertical one.
    if (!m_bShown) {
        CPen edge(PS_SOLID, 0, MapPrintColor(dc, m_color));
        dc->SelectObject(&edge);
        if (horizontal) {
            dc->MoveTo(m_nPixelStart, to);
            dc->LineTo(m_nPixelEnd, to);
        } else {
            dc->MoveTo(from, m_nPixelStart);
            dc->LineTo(from, m_nPixelEnd);
        }
    }
    auto line = [&](int p) {
        if (horizontal) {
            dc->MoveTo(p, from);
            dc->LineTo(p, to);
        } else {
            dc->MoveTo(from, p);
            dc->LineTo(to, p);
        }
    };
    if (grid.lopnStyle != PS_NULL) {
        CPen pen;
        CreateAxisPen(dc, grid, pen);
        for (double v : GridValues()) line(LinearValueToPixel(v));
    }
    // The product is 0 or less when the range holds or touches zero: -5 to 10 gives -50 and 0 to
    // 10 gives 0. A logarithmic axis has no zero.
    if (!m_bLog && m_tMin * m_tMax <= 0) {
        CPen pen;
        CreateAxisPen(dc, zeroLine, pen);
        line(LinearValueToPixel(0));
    }
    dc->RestoreDC(saved);
}

// ---- drawing on a GDI+ surface ----

void CAxis::DrawPlus(GGraphics& g, int position, BOOL drawLine)
{
    // Follows the same steps as Draw, but centres text through string alignment instead of offsets
    // and takes the font unscaled.
    GPen pen(GColor::FromCOLORREF(m_color), 1.0f);
    const bool horizontal = IsHorizontal();
    if (drawLine) {
        if (horizontal)
            g.DrawLine(&pen, m_nPixelStart, position, m_nPixelEnd, position);
        else
            g.DrawLine(&pen, position, m_nPixelStart, position, m_nPixelEnd);
    }
    LOGFONTW lf = m_font;
    g.SetFont(lf);
    g.SetTextColor(m_color);
    const int fh = m_font.lfHeight;
    const int c = horizontal ? position + Scale(m_nTickLength, m_nResY) : position - Scale(m_nTickLength, m_nResX);
    using Gdiplus::StringAlignmentCenter;
    using Gdiplus::StringAlignmentFar;
    using Gdiplus::StringAlignmentNear;
    auto text = [&](const CString& s, int x, int y) {
        g.DrawString(s.GetString(), s.GetLength(), g.GetFont(), PointF{REAL(x), REAL(y)}, &g.GetStringFormat(),
                     &g.GetBrush());
    };
    if (m_bLog) {
        for (double i : LabelValues()) {
            const int p = LinearValueToPixel(i);
            const CString e = LabelText(i);
            if (horizontal) {
                g.SetStringAlignment(StringAlignmentFar, StringAlignmentNear);
                text(u"10", p, c - fh / 2);
                g.SetStringAlignment(StringAlignmentNear, StringAlignmentNear);
                text(e, p, c);
            } else {
                g.DrawLine(&pen, c, p, position, p);
                CRect r;
                MeasureText(g, e, r);
                g.SetStringAlignment(StringAlignmentFar, StringAlignmentCenter);
                text(u"10", c - r.Width(), p);
                // The negative half height lifts the exponent above the 10, which is moved left by
                // the exponent's width.
                text(e, c, p + fh / 2);
            }
        }
    } else {
        if (horizontal)
            g.SetStringAlignment(StringAlignmentCenter, StringAlignmentNear);
        else
            g.SetStringAlignment(StringAlignmentFar, StringAlignmentCenter);
        for (double v : LabelValues()) {
            const int p = LinearValueToPixel(v);
            if (horizontal)
                text(LabelText(v), p, c);
            else
                text(LabelText(v), c, p);
        }
        for (double v : TickValues()) {
            const int p = LinearValueToPixel(v);
            if (horizontal)
                g.DrawLine(&pen, p, position, p, c);
            else
                g.DrawLine(&pen, position, p, c, p);
        }
    }
    DrawTitlePlus(g, position);
}

// Horizontal titles sit on the bottom margin and vertical ones on the outer edge of the thickness,
// so MeasurePlus has to have run for this axis.
void CAxis::DrawTitlePlus(GGraphics& g, int position)
{
    const CString text = GetTitleText();
    if (text.IsEmpty()) return;
    LOGFONTW lf = m_font;
    g.SetFont(lf);
    g.SetTextColor(m_color);
    auto draw = [&](REAL x, REAL y) {
        g.DrawString(text.GetString(), text.GetLength(), g.GetFont(), PointF{x, y}, &g.GetStringFormat(),
                     &g.GetBrush());
    };
    if (IsHorizontal()) {
        g.SetStringAlignment(Gdiplus::StringAlignmentFar, Gdiplus::StringAlignmentFar);
        draw(REAL(m_nPixelEnd), REAL(position + m_margins.bottom));
        return;
    }
    const Gdiplus::GraphicsState state = g.Save();
    // Moving the origin first and rotating second turns the text about its own anchor, which lets
    // it be drawn at 0, 0. The saved state then brings the old transform back.
    g.TranslateTransform(REAL(position - m_nThickness - m_font.lfHeight / 4), REAL(LinearValueToPixel(m_tMax)));
    g.RotateTransform(270);
    g.SetStringAlignment(Gdiplus::StringAlignmentFar, Gdiplus::StringAlignmentNear);
    draw(0, 0);
    g.Restore(state);
}

// Applies the rules of DrawGrid for the hidden axis, the grid and the zero line. Its pens come
// straight from the given styles, without the scaling and colour mapping of CreateAxisPen.
void CAxis::DrawGridPlus(GGraphics& g, const LOGPEN& grid, const LOGPEN& zeroLine, int from, int to)
{
    const bool horizontal = IsHorizontal();
    if (!m_bShown) {
        GPen edge(GColor::FromCOLORREF(m_color), 1.0f);
        if (horizontal)
            g.DrawLine(&edge, m_nPixelStart, to, m_nPixelEnd, to);
        else
            g.DrawLine(&edge, from, m_nPixelStart, from, m_nPixelEnd);
    }
    auto line = [&](GPen& pen, int p) {
        if (horizontal)
            g.DrawLine(&pen, p, from, p, to);
        else
            g.DrawLine(&pen, from, p, to, p);
    };
    if (grid.lopnStyle != PS_NULL) {
        GPen pen(grid);
        for (double v : GridValues()) line(pen, LinearValueToPixel(v));
    }
    if (!m_bLog && m_tMin * m_tMax <= 0) {
        GPen pen(zeroLine);
        line(pen, LinearValueToPixel(0));
    }
}

// ---- settings ----

void CAxis::GetSettings(CAxisSettings& s) const
{
    // The title goes out as the unexpanded template, so handing the settings back to ApplySettings
    // does not freeze the unit into the text.
    s.minimum = m_min;
    s.maximum = m_max;
    s.step = m_step;
    s.minorTicks = m_nMinorTicks;
    s.logarithmic = IsLog() ? 1 : 0;
    s.color = m_color;
    s.title = m_strTitle;
    s.flags = m_flags;
}

void CAxis::ApplySettings(const CAxisSettings& s)
{
    SetRange(s.minimum, s.maximum, s.step);
    m_nMinorTicks = s.minorTicks;
    m_color = s.color;
    SetTitle(s.title);
    // The numeric and logarithmic flags exclude each other, so setting one clears the other. A
    // category axis keeps its kind whatever the settings say.
    if (!(m_flags & flagCategory)) {
        m_bLayoutDirty = TRUE;
        if (s.logarithmic)
            m_flags = (m_flags | flagLog) & ~DWORD(flagNumeric);
        else
            m_flags = (m_flags | flagNumeric) & ~DWORD(flagLog);
    }
}

// ---- stored form ----

void CAxis::Serialize(CArchive& ar)
{
    // The order written here is the one the branch for schema 3 reads. Pixel ends, origin and
    // thickness are not stored, as they belong to the current layout.
    if (ar.IsStoring()) {
        ar << kStoredSchema << LONG(m_bLog);
        for (double d : {m_tMin, m_tMax, m_scale, m_min, m_max, m_step, m_unit, m_savedMin, m_savedMax, m_savedStep,
                         m_savedUnit})
            ar << d;
        ar << LONG(m_bShown) << LONG(m_nMinorTicks) << LONG(m_nTickLength) << DWORD(m_nNameId) << LONG(m_nNumber)
           << m_flags << m_gridFlags << DWORD(m_color);
        StoreLogFont(ar, m_font);
        ar << m_strName << m_strTitle;
        return;
    }
    // Loading reads into locals, checks them and then assigns, so a read that throws part-way
    // leaves the axis unchanged except for this flag.
    m_bLayoutDirty = TRUE;
    DWORD schema = 0;
    LONG log = 0;
    ar >> schema >> log;
    // A number other than 1 or 2 is read with the newest layout.
    if (schema != 1 && schema != 2) schema = 3;
    double d[11];
    for (double& x : d) ar >> x;
    LONG shown = 1, ticks = 1, tickLength = 4, number = 0, origin = 0, thickness = 0, start = 0, end = 100;
    DWORD nameId = IDS_X_AXIS, flags = 0, gridFlags = 0, color = 0;
    LOGFONTW font;
    // The older layouts carry no name, so the axis keeps the one it has.
    CString name = m_strName, title;
    if (schema == 3) {
        ar >> shown >> ticks >> tickLength >> nameId >> number >> flags >> gridFlags >> color;
        LoadLogFont(ar, font);
        ar >> name >> title;
    } else {
        LONG skip = 0;
        // The older layouts hold values with no use here; they are still read so that the
        // following fields line up. Schema 1 has four more of them.
        ar >> nameId >> number >> shown >> origin >> skip >> skip >> thickness;
        if (schema == 1)
            for (int i = 0; i < 4; ++i) ar >> skip;
        ar >> start >> end >> ticks >> tickLength >> flags >> gridFlags >> color;
        LoadLogFont(ar, font);
        if (schema == 1) {
            // a fixed block of 30 UTF-16 characters, terminated or not
            BYTE block[60];
            ar.EnsureRead(block, sizeof(block));
            std::u16string t;
            for (int i = 0; i < 30; ++i) {
                // Characters are stored low byte first, so the bytes are combined by hand instead
                // of depending on the machine's own order.
                const char16_t ch = static_cast<char16_t>(block[2 * i] | (block[2 * i + 1] << 8));
                if (!ch) break;
                t.push_back(ch);
            }
            title = CString(t.c_str());
        } else {
            ar >> title;
        }
    }
    // nothing from a file reaches the scale or the pixel conversion unchecked
    for (double x : d)
        if (!std::isfinite(x)) Refuse();
    const double minimum = d[3], maximum = d[4], step = d[5], unit = d[6];
    // Labels and decimals divide by the unit, and the stepping loops need a step that moves
    // forward. The saved step and unit are held to the same rule because RestoreRange makes them
    // current.
    if (!(step > 0) || !(unit > 0) || !(d[9] > 0) || !(d[10] > 0)) Refuse();
    if (ticks < 0 || ticks > kMaxTicks || tickLength < 0 || tickLength > kMaxTickLength) Refuse();
    // Widened first, since the absolute value of the smallest LONG does not fit in a LONG.
    if (std::abs(static_cast<long long>(start)) > kPixelBound || std::abs(static_cast<long long>(end)) > kPixelBound ||
        thickness < 0 || thickness > kPixelBound)
        Refuse();
    CheckText(name);
    CheckText(title);
    m_bLog = log != 0;
    m_tMin = d[0];
    m_tMax = d[1];
    m_scale = d[2];
    m_min = minimum;
    m_max = maximum;
    m_step = step;
    m_unit = unit;
    m_savedMin = d[7];
    m_savedMax = d[8];
    m_savedStep = d[9];
    m_savedUnit = d[10];
    m_bShown = shown != 0;
    m_nMinorTicks = ticks;
    m_nTickLength = tickLength;
    m_nNameId = nameId;
    m_nNumber = number;
    m_flags = flags;
    m_gridFlags = gridFlags;
    m_color = color;
    m_font = font;
    m_strName = name;
    m_strTitle = title;
    // The newest layout has no pixel data, so those members keep their values until SetPixelRange
    // supplies new ones.
    if (schema != 3) {
        m_nOrigin = origin;
        m_nThickness = thickness;
        m_nPixelStart = start;
        m_nPixelEnd = end;
    }
}

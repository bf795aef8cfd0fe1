/*
 * Draws a progress bar and, built on it, a slider, each with a trough and an optional labelled
 * scale. ComputeLayout works out the trough and scale boxes from the rectangle, the margin and the
 * measured labels; the bar, the thumb and the drag code read those boxes, so the layout has to
 * come first. Both Draw methods get it through DrawTroughAndScale. The slider keeps its position
 * and limits in m_slider, apart from the bar's m_position and the limits in m_progress, and
 * changes the position in a modal drag loop that reports start, change and end to the sink.
 */
#include "instruments/hotprogress.h"

#include "framework/gdiplusplus.h"
#include "framework/lineparser.h"
#include "framework/uihelpers.h"
#include "instruments/vigdi.h"
#include "platform/mfc/ui/app.h"
#include "platform/win32/kernel.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Gdiplusplus;
using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {
// Accepts the limits in either order, which std::clamp alone does not: Clamp(12, 10, 0) gives 10.
int Clamp(int v, int a, int b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

RectF ToRectF(const CHotProgress::Box& b) { return RectF{b.x, b.y, b.w, b.h}; }

void FillRounded(GGraphics* g, const GBrush& brush, const CHotProgress::Box& b)
{
    GPath path;
    GGraphics::BuildRoundRectPath(&path, b.x, b.y, b.w, b.h, 5);
    g->FillPath(&brush, &path);
}

void OutlineRounded(GGraphics* g, const CHotProgress::Box& b)
{
    GPath path;
    GGraphics::BuildRoundRectPath(&path, b.x, b.y, b.w, b.h, 5);
    GPen black(GColor(0xFF000000), 1.0f);
    g->DrawPath(&black, &path);
}

std::vector<CString> SplitLabels(const CString& labels)
{
    std::vector<CString> out;
    if (labels.IsEmpty()) return out;
    CLineParser parser;
    parser.Parse(labels, u';');
    for (INT_PTR i = 0; i < parser.GetSize(); ++i) out.push_back(parser.GetAt(i));
    return out;
}
}  // namespace

CHotProgress::CHotProgress() { InitType(kHotProgress); }

BOOL CHotProgress::SetPos(int position)
{
    const int p = Clamp(position, m_progress.minimum, m_progress.maximum);
    if (p == m_position) return FALSE;
    m_position = p;
    return TRUE;
}

BOOL CHotProgress::Reset() { return SetPos(m_progress.minimum); }

// Keeps the pointers, not the values: arrays that are given must hold count items and live until
// the last Draw that uses them. GDI+ expects the positions to start at 0 and end at 1.
void CHotProgress::SetBlend(int count, const float* positions, const DWORD* colours)
{
    m_blendCount = count;
    m_blendPositions = positions;
    m_blendColours = colours;
}

void CHotProgress::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_progress.Serialize(ar);
}

BOOL CHotProgress::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    m_width = 200;
    m_height = 50;
    RecalcRect();
    return TRUE;
}

void CHotProgress::ComputeLayout(GGraphics* g)
{
    const float x = float(m_rect.left), y = float(m_rect.top), w = float(m_rect.Width()), h = float(m_rect.Height());
    const float m = m_margin, gl = float(m_progress.majorTickLength);
    const std::vector<CString> labels = SplitLabels(m_progress.labels);
    if (labels.empty()) {
        m_trough = m_progress.horizontal ? Box{x + m, y + m, w - 2 * m, h - 2 * m} : Box{x + 4, y + m, w - 8, h - 2 * m};
        // With no labels the scale is the trough itself, so the slider's thumb still has a path to
        // move on.
        m_scale = m_trough;
        return;
    }
    LOGFONT lf = ToLogFont(m_progress.font);
    GFont font(*g, &lf);
    GStringFormat format;
    if (m_progress.horizontal) format.SetAlignment(Gdiplus::StringAlignmentCenter);
    else format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    std::vector<RectF> sizes;
    for (const CString& s : labels) {
        RectF box;
        g->MeasureString(s.GetString(), s.GetLength(), &font, RectF{0, 0, 0, 0}, &format, &box);
        sizes.push_back(box);
    }
    if (m_progress.horizontal) {
        m_trough = Box{x, y + m, w, h - gl - m - 2};
        // Half of each end label hangs over the end of the scale, so the trough is drawn in by
        // that much, or by the margin if it is larger. A 200 x 50 rectangle at 0,0 with margin 8,
        // tick length 10 and labels of 20 x 12 gives a trough at 10,8 of 180 x 18 and a scale at
        // 14,28 of 172 x 22.
        const float first = std::max(m, sizes.front().Width / 2), last = std::max(m, sizes.back().Width / 2);
        m_trough.x += first;
        m_trough.h -= sizes.front().Height;
        m_trough.w -= first + last;
        // The inset of 4 matches the well in GetBar, so the end ticks line up with the ends of the
        // well.
        m_scale = Box{m_trough.x + 4, m_trough.Bottom() + 2, m_trough.w - 8, gl + sizes.front().Height};
    } else {
        m_trough = Box{x + m, y, w - gl - m - 2, h};
        const float first = std::max(m, sizes.front().Height / 2);
        float widest = 0;
        for (const RectF& s : sizes) widest = std::max(widest, s.Width);
        m_trough.y += first;
        m_trough.h -= 2 * first;
        m_trough.w -= widest;
        m_scale = Box{m_trough.Right(), m_trough.y + 4, gl + widest, m_trough.h - 8};
    }
}

void CHotProgress::DrawTroughAndScale(GGraphics* g)
{
    ComputeLayout(g);
    // the trough: the colour at both edges, white at 0.35 of the way across
    if (m_trough.w > 0 && m_trough.h > 0) {
        GLinearGradientBrush brush(ToRectF(m_trough), GColor(m_progress.troughColour), GColor(0xFFFFFFFF),
                                   m_progress.horizontal ? 90.0f : 0.0f);
        brush.SetBlendTriangularShape(0.35f, 1.0f);
        FillRounded(g, brush, m_trough);
        OutlineRounded(g, m_trough);
    }
    m_majorTicks.clear();
    const std::vector<CString> labels = SplitLabels(m_progress.labels);
    if (labels.empty()) return;
    const int n = static_cast<int>(labels.size());
    const float gl = float(m_progress.majorTickLength), ml = float(m_progress.minorTickLength);
    // minor ticks that would not fit are left out; the labels' ticks stay
    const int minors = ScaleTicksFit(n - 1, m_progress.minorTicks) ? m_progress.minorTicks : 0;
    GPen major(GColor(m_progress.scaleColour), 2.0f), minor(GColor(m_progress.scaleColour), 1.0f);
    GSolidBrush ink{GColor(m_progress.scaleColour)};
    LOGFONT lf = ToLogFont(m_progress.font);
    GFont font(*g, &lf);
    GStringFormat format;
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetAlignment(m_progress.horizontal ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentNear);
    const Box& s = m_scale;
    // one label sits at the minimum end
    auto at = [&](int j) {
        // Vertical scales run upwards, so the first label is at the bottom. Three labels on a
        // horizontal scale at 14 of width 172 stand at 14, 100 and 186; a single minor tick
        // between the first two falls on 57.
        const float f = n > 1 ? float(j) / float(n - 1) : 0.0f;
        return m_progress.horizontal ? s.x + f * s.w : s.Bottom() - f * s.h;
    };
    for (int j = 0; j < n; ++j) {
        const float p = at(j);
        m_majorTicks.push_back(p);
        if (m_progress.horizontal) {
            g->DrawLine(&major, p, s.y, p, s.y + gl);
            g->DrawString(labels[j].GetString(), labels[j].GetLength(), &font, PointF{p, s.y + gl + 7}, &format, &ink);
        } else {
            g->DrawLine(&major, s.x + 2, p, s.x + 2 + gl, p);
            g->DrawString(labels[j].GetString(), labels[j].GetLength(), &font, PointF{s.x + 3 + gl, p}, &format, &ink);
        }
        if (j + 1 >= n) break;
        const float q = at(j + 1);
        for (int i = 1; i <= minors; ++i) {
            const float t = p + i * (q - p) / float(minors + 1);
            if (m_progress.horizontal) g->DrawLine(&minor, t, s.y, t, s.y + ml);
            else g->DrawLine(&minor, s.x + 2, t, s.x + 2 + ml, t);
        }
    }
}

CHotProgress::Box CHotProgress::GetBar() const
{
    const Box well{m_trough.x + 4, m_trough.y + 4, m_trough.w - 8, m_trough.h - 8};
    const double span = double(m_progress.maximum) - double(m_progress.minimum);
    if (span == 0) return Box{well.x + 1, well.y + 1, 0, 0};
    // the length counts from 0, not from the minimum
    if (m_progress.horizontal) {
        // With limits 0 and 100, a well 172 wide and position 50, the bar is 170 / 100 * 50 = 85
        // long. A length of 5 or less, and so a negative one too, gives an empty box, which Draw
        // skips.
        const float len = (well.w - 2) / float(span) * float(m_position);
        return len > 5 ? Box{well.x + 1, well.y + 1, len, well.h - 2} : Box{well.x + 1, well.y + 1, 0, 0};
    }
    const float len = (well.h - 2) / float(span) * float(m_position);
    return len > 5 ? Box{well.x + 1, well.Bottom() - 1 - len, well.w - 2, len} : Box{well.x + 1, well.Bottom() - 1, 0, 0};
}

void CHotProgress::Draw(GGraphics* g, CVISkinManager*)
{
    DrawTroughAndScale(g);
    const Box well{m_trough.x + 4, m_trough.y + 4, m_trough.w - 8, m_trough.h - 8};
    if (well.w <= 0 || well.h <= 0) return;
    OutlineRounded(g, well);
    const Box bar = GetBar();
    if (bar.w <= 0 || bar.h <= 0) return;
    // The gradient spans the whole well, not the bar, so a growing bar uncovers more of it instead
    // of stretching it. At 270 degrees it runs from bottom to top, the way a vertical bar grows.
    const float angle = m_progress.horizontal ? 0.0f : 270.0f;
    if (m_blendCount > 0) {
        GLinearGradientBrush brush(ToRectF(well), GColor(0xFF000000), GColor(0xFFFFFFFF), angle);
        // the caller's colours are copied; without any the plain gradient stays
        std::vector<GColor> colours;
        if (m_blendColours)
            for (int i = 0; i < m_blendCount; ++i) colours.emplace_back(m_blendColours[i]);
        if (!colours.empty() && m_blendPositions) brush.SetInterpolationColors(colours.data(), m_blendPositions, m_blendCount);
        FillRounded(g, brush, bar);
        return;
    }
    GLinearGradientBrush brush(ToRectF(well), GColor(m_progress.barColour1), GColor(m_progress.barColour2), angle);
    FillRounded(g, brush, bar);
}

CHotSlider::CHotSlider()
{
    InitType(kHotSlider);
    m_margin = 8.0f;
    DeriveThumbColours();
}

// The four colours are the trough's with a new opacity: normal, hovered, dragged and disabled, in
// the order Draw indexes them. They are copies, so a changed trough colour needs another call.
void CHotSlider::DeriveThumbColours()
{
    const DWORD rgb = m_progress.troughColour & 0x00FFFFFF;
    m_thumbColours = {rgb | 0xC8000000u, rgb | 0xE6000000u, rgb | 0xFF000000u, rgb | 0x64000000u};
}

BOOL CHotSlider::SetPos(int position)
{
    const int p = Clamp(position, m_slider.minimum, m_slider.maximum);
    if (p == m_slider.position) return FALSE;
    m_slider.position = p;
    return TRUE;
}

BOOL CHotSlider::Reset() { return SetPos(m_defaultPosition); }

void CHotSlider::Serialize(CArchive& ar)
{
    CHotProgress::Serialize(ar);
    m_slider.Serialize(ar);
    if (ar.IsLoading()) {
        // The loaded position becomes the one Reset goes back to.
        m_defaultPosition = m_slider.position;
        DeriveThumbColours();
    }
}

CHotProgress::Box CHotSlider::GetThumb() const
{
    // in double: the ends may lie further apart than an int holds
    const double span = double(m_slider.maximum) - double(m_slider.minimum);
    // Equal limits give the fraction 0 instead of a division by zero. Limits 0 and 100, position
    // 25 and a scale at 14 of width 172 put the thumb's left edge at 14 + 43 - m_halfSize.
    const float f = span ? float((double(m_slider.position) - m_slider.minimum) / span) : 0.0f;
    if (m_progress.horizontal)
        return Box{m_scale.x - m_halfSize + m_scale.w * f, float(m_rect.top + 1), 12, m_trough.h + 2 * m_halfSize};
    // Measured from the maximum, since y grows downwards and the maximum is at the top.
    const float g = span ? float((double(m_slider.maximum) - m_slider.position) / span) : 0.0f;
    return Box{m_trough.x - m_halfSize, m_scale.y - m_halfSize + m_scale.h * g, m_trough.w + 2 * m_halfSize, 12};
}

void CHotSlider::Draw(GGraphics* g, CVISkinManager*)
{
    DrawTroughAndScale(g);
    const int index = m_state == kDragging ? 2 : m_bHover ? 1 : IsDisabled() ? 3 : 0;
    GSolidBrush brush{GColor(m_thumbColours[static_cast<size_t>(index)])};
    const Box t = GetThumb();
    FillRounded(g, brush, t);
    OutlineRounded(g, t);
}

BOOL CHotSlider::OnLButtonDown(CDC* dc, CWnd* view)
{
    CRect area = m_rect;
    area.InflateRect(3, 3);
    if (dc) dc->LPtoDP(&area);
    auto repaint = [&] {
        if (!view) return;
        view->InvalidateRect(&area, FALSE);
        view->UpdateWindow();
    };
    m_state = kDragging;
    repaint();

    const int startPosition = m_slider.position;
    // the trough as it is now, also when no paint has laid it out yet
    if (dc) {
        GGraphics g(dc);
        ComputeLayout(&g);
    }
    const float length = m_progress.horizontal ? m_trough.w : m_trough.h;
    if (view) view->SetCapture();
    if (m_pSink) m_pSink->OnSliderTrackStart(this);
    // The cursor is read from the system rather than from messages and, given a device context,
    // brought into the logical units of m_trough, so that distance and length can be compared.
    auto cursor = [&] {
        POINT p{};
        ::GetCursorPos(&p);
        if (view) view->ScreenToClient(&p);
        if (dc) dc->DPtoLP(&p);
        return p;
    };
    const POINT start = cursor();
    // The drag runs here until the button is up. Messages are still dispatched, so timers and
    // painting go on meanwhile.
    while (IsMouseButtonDown()) {
        MSG msg;
        bool quit = false;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is posted again so that the outer message loop sees it too. The drag still
            // ends in the normal way, with the capture released and the sink told.
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                quit = true;
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        if (quit) break;
        const POINT p = cursor();
        const int distance = m_progress.horizontal ? p.x - start.x : start.y - p.y;
        // a trough without length moves nothing
        if (distance != 0 && length > 0) {
            // Counted from the start of the drag, so rounding errors do not add up. With limits 0
            // and 100, a trough 180 long and a move of 45 from position 20, this is 100 / 180 * 45
            // + 20 = 45.
            const double moved = (double(m_slider.maximum) - m_slider.minimum) / length * distance + startPosition;
            // held to the ends in double: a wide range dragged far lies beyond an int
            const double low = std::min(m_slider.minimum, m_slider.maximum), high = std::max(m_slider.minimum, m_slider.maximum);
            // Adding 0.5 and rounding down gives the nearest whole number below zero too: -2.3
            // becomes -1.8 and then -2, where a plain cast would give -1. The sink hears only of
            // positions that SetPos really changed.
            if (SetPos(static_cast<int>(std::floor(std::clamp(moved + 0.5, low, high))))) {
                repaint();
                if (m_pSink) m_pSink->OnSliderTrackChange(this);
            }
        }
        win32::Sleep(1);
    }
    m_state = kDone;
    repaint();
    ::ReleaseCapture();
    // Pairs with OnSliderTrackStart, also when the position did not change or WM_QUIT broke the
    // loop.
    if (m_pSink) m_pSink->OnSliderTrackEnd(this);
    return TRUE;
}

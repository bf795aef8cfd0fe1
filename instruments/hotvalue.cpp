/*
 * Draws a number under an optional title and works out the two heights this needs. Draw runs
 * Layout first when it is due, because measuring the title takes a graphics object; the title
 * height then splits the panel into band and number area. The number is formatted afresh at each
 * drawing, and the edge comes last, on top of the fills.
 */
#include "instruments/hotvalue.h"

#include "framework/gdiplusplus.h"
#include "instruments/vigdi.h"

#include <algorithm>

using namespace Gdiplusplus;
using Gdiplus::PointF;
using Gdiplus::RectF;

CHotValue::CHotValue() { InitType(kHotValue); }

void CHotValue::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_value.Serialize(ar);
}

CString CHotValue::FormatValue() const
{
    CString s;
    // 25000000000 gives 2.5e+10, while 3.14159 with 2 decimals gives 3.14.
    if (m_value.value > 1e10) s.Format(u"%lg", m_value.value);
    // a stored count in the billions would ask the formatter for that many digits
    else s.Format(u"%.*lf", static_cast<int>(std::min(m_value.decimals, ValueFields::kMaxDecimals)), m_value.value);
    return s;
}

BOOL CHotValue::SetOrigin(int x, int y)
{
    // Only a control whose rectangle is still empty is placed, at 150 by 100; one that has a
    // rectangle keeps both place and size.
    if (m_rect.IsRectEmpty()) m_rect = CRect(x, y, x + 150, y + 100);
    return TRUE;
}

BOOL CHotValue::Reset()
{
    m_value.value = 0.0;
    return TRUE;
}

void CHotValue::Layout(GGraphics* g)
{
    if (!m_value.title.IsEmpty()) {
        LOGFONT lf = ToLogFont(m_value.font);
        GFont font(*g, &lf);
        RectF box;
        g->MeasureString(m_value.title.GetString(), m_value.title.GetLength(), &font, PointF{0, 0}, &box);
        // Three units are added to the measured height and the fraction is cut: 16.4 becomes 19.
        m_value.titleHeight = static_cast<LONG>(box.Height + 3);
    } else {
        m_value.titleHeight = 0;
    }
    // Only OnLoaded sets this again, so a title, font or size changed later needs its own call of
    // Layout.
    m_layoutNeeded = false;
    // Needs the title height set above. A panel 100 high with a title of 19 gets a font height of
    // 81; one 25 high would get 6 and takes the minimum of 10. A positive height means the whole
    // character cell in a LOGFONT, so it can be compared with the panel's.
    if (m_value.autoSize) m_value.valueFontHeight = std::max<LONG>(m_rect.Height() - m_value.titleHeight, 10);
    else m_value.valueFontHeight = m_value.font.lfHeight;
}

void CHotValue::Draw(GGraphics* g, CVISkinManager*)
{
    if (m_layoutNeeded) Layout(g);
    const int l = m_rect.left, t = m_rect.top, W = m_rect.Width(), H = m_rect.Height();
    const int T = m_value.titleHeight;
    if (!m_value.title.IsEmpty()) {
        g->FillRect(GColor(m_value.titleBackground), l, t, W - 2, T);
        LOGFONT lf = ToLogFont(m_value.font);
        GFont font(*g, &lf);
        GStringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        GSolidBrush brush{GColor(m_value.titleColour)};
        g->DrawString(m_value.title.GetString(), m_value.title.GetLength(), &font, RectF{REAL(l), REAL(t), REAL(W - 2), REAL(T)},
                      &format, &brush);
        GPen line(GColor(0xFF000000), 1.0f);
        g->DrawLine(&line, l, t + T - 1, l + W - 2, t + T - 1);
    }
    const RectF area{REAL(l), REAL(t + T), REAL(W - 2), REAL(H - T - 2)};
    g->FillRect(GColor(m_value.valueBackground), l, t + T, W - 2, H - T - 2);
    m_valueText = FormatValue();
    LOGFONT lf = ToLogFont(m_value.font);
    // The number shares the title's font except for the height, which Layout chose.
    lf.lfHeight = m_value.valueFontHeight;
    GFont font(*g, &lf);
    // one line of digits, never broken over two
    GStringFormat format(Gdiplus::StringFormatFlagsNoWrap);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetAlignment(m_value.alignment == 1   ? Gdiplus::StringAlignmentCenter
                        : m_value.alignment == 2 ? Gdiplus::StringAlignmentFar
                                                 : Gdiplus::StringAlignmentNear);
    GSolidBrush ink{GColor(m_value.valueColour)};
    g->DrawString(m_valueText.GetString(), m_valueText.GetLength(), &font, area, &format, &ink);

    // The last column and row inside the control: left 10 and width 150 give r = 159.
    const int x = l, y = t, r = l + W - 1, b = t + H - 1;
    GPen white(GColor(0xFFFFFFFF), 1.0f), grey(GColor(0xFFA9A9A9), 1.0f), light(GColor(0xFFD3D3D3), 1.0f), black(GColor(0xFF000000), 1.0f);
    // Light lines at the bottom and right with dark ones at the top and left make the panel look
    // sunken. The grey lines stop one pixel short, so the white ones keep the corners they share.
    g->DrawLine(&white, x, b, r, b);
    g->DrawLine(&white, r, y, r, b);
    g->DrawLine(&grey, x, y, r - 1, y);
    g->DrawLine(&grey, x, y, x, b - 1);
    g->DrawLine(&light, x + 1, b - 1, r - 1, b - 1);
    g->DrawLine(&light, r - 1, y + 1, r - 1, b - 1);
    // The inner ring lies one pixel further in and leaves its shared corners to the light grey
    // lines in the same way.
    g->DrawLine(&black, x + 1, y + 1, r - 2, y + 1);
    g->DrawLine(&black, x + 1, y + 1, x + 1, b - 2);
}

/*
 * Sizes a label to its text: loading and SetOrigin both go through RecalcRect, which measures the
 * text before calling the base.
 */
#include "instruments/hotlabel.h"

#include "instruments/vigdi.h"

CHotLabel::CHotLabel() { InitType(kHotLabel); }

void CHotLabel::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_label.Serialize(ar);
    if (ar.IsLoading()) RecalcRect();
}

void CHotLabel::RecalcRect()
{
    if (m_flags & kHotNoHandCursor) return;
    const SIZE s = MeasureTextOnScreen(m_label.font, m_label.text);
    m_width = s.cx;
    m_height = s.cy;
    CHotspot::RecalcRect();
}

BOOL CHotLabel::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    m_label.text = u"TEXT";
    m_width = 20;
    m_height = m_label.font.lfHeight < 0 ? -m_label.font.lfHeight : m_label.font.lfHeight;
    // With kHotNoHandCursor set, the RecalcRect below returns at once and this 20-wide size
    // stands.
    CHotspot::RecalcRect();
    RecalcRect();
    return TRUE;
}

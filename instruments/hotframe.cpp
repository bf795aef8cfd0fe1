/*
 * Sizes and archives the frame and the text box built on it. Each Serialize calls its base first
 * and then its own record, so the call order is the order of the data in the archive.
 */
#include "instruments/hotframe.h"

#include "instruments/vigdi.h"

CHotFrame::CHotFrame() { InitType(kHotFrame); }

void CHotFrame::GetInnerRect(RECT* r) const
{
    // A border of 2 gives d = 3, so a 100 x 50 rectangle leaves 94 x 44.
    const LONG d = m_frame.borderWidth + 1;
    *r = RECT{m_rect.left + d, m_rect.top + d, m_rect.right - d, m_rect.bottom - d};
}

void CHotFrame::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_frame.Serialize(ar);
}

BOOL CHotFrame::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    m_rect.right = x + 100;
    m_rect.bottom = y + 100;
    return TRUE;
}

CHotText::CHotText()
{
    InitType(kHotText);
    m_flags |= kHotNoHandCursor;
}

CString CHotText::GetDisplayText() const
{
    CString s = m_text.text;
    s.Replace(u"\\n", u"\n");
    return s;
}

void CHotText::Serialize(CArchive& ar)
{
    CHotFrame::Serialize(ar);
    m_text.Serialize(ar);
}

BOOL CHotText::SetOrigin(int x, int y)
{
    // Goes past CHotFrame::SetOrigin, as the size comes from the measured placeholder and not from
    // 100 x 100.
    CHotspot::SetOrigin(x, y);
    m_text.text = u"TEXT";
    const SIZE s = MeasureTextOnScreen(m_text.font, m_text.text);
    m_rect.right = x + s.cx;
    m_rect.bottom = y + s.cy;
    return TRUE;
}

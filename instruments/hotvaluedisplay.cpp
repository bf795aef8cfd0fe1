/*
 * Keeps a readout's text and derives from it the digit cells and the places of the two smaller
 * texts. SetValueText fills a fixed buffer, and GetCells turns that into patterns on request, so
 * no cell list has to be kept in step. The text rectangles start from GetValueRect, so a derived
 * display that overrides it moves both.
 */
#include "instruments/hotvaluedisplay.h"

#include "platform/mfc/ui/oledrag.h"

#include <algorithm>

BYTE ValueDisplayPattern(char16_t ch)
{
    static constexpr BYTE kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (ch >= u'0' && ch <= u'9') return kDigits[ch - u'0'];
    if (ch == u'L') return 0x38;
    if (ch == u'-') return 0x40;
    return 0;
}

const FontRecord& CHotValueDisplayBase::TextFont()
{
    // Built on the first call and shared from then on.
    static const FontRecord font = [] {
        FontRecord f = MakeFont(u"Tahoma", -9, 0);
        f.lfCharSet = kDefaultCharset;
        return f;
    }();
    return font;
}

CHotValueDisplayBase::CHotValueDisplayBase()
{
    InitType(kHotValueDisplay);
    std::fill(std::begin(m_valueText), std::end(m_valueText), u'\0');
    m_width = 170;
    m_height = 80;
    RecalcRect();
}

void CHotValueDisplayBase::SetCharCount(int n)
{
    m_charCount = n;
    RecalcRect();
}

void CHotValueDisplayBase::SetValueText(const char16_t* text)
{
    // The whole buffer is cleared and the loop stops at 79 characters, so a terminator always
    // remains; null text leaves the readout empty.
    std::fill(std::begin(m_valueText), std::end(m_valueText), u'\0');
    if (!text) return;
    for (int i = 0; i < kValueTextSize - 1 && text[i]; ++i) m_valueText[i] = text[i];
}

std::vector<CHotValueDisplayBase::Cell> CHotValueDisplayBase::GetCells() const
{
    std::vector<Cell> cells;
    // A negative count is taken as 0, which still allows one cell; the default of 4 allows five.
    const int count = std::max<LONG>(m_charCount, 0) + 1;
    int i = 0;
    for (int n = 0; n < count && i < kValueTextSize && m_valueText[i]; ++n) {
        Cell c{ValueDisplayPattern(m_valueText[i++]), false};
        // A point or comma uses no cell: "12.5" gives three cells, the second with its point set.
        // One at the very start has no cell to ride on and becomes a blank cell.
        if (i < kValueTextSize && (m_valueText[i] == u'.' || m_valueText[i] == u',')) {
            c.point = true;
            ++i;
        }
        cells.push_back(c);
    }
    return cells;
}

void CHotValueDisplayBase::GetValueRect(RECT* r) { *r = m_rect; }

void CHotValueDisplayBase::GetLowerTextRect(RECT* r)
{
    RECT v;
    GetValueRect(&v);
    // At the default 170 by 80 with 4 characters this is 132 wide and 11 high, ending 9 above the
    // lower edge.
    const LONG x = v.left + 10, y = v.top + 60;
    *r = RECT{x, y, x + m_charCount * kCellWidth, y + (v.bottom - v.top - 69)};
}

void CHotValueDisplayBase::GetSideTextRect(RECT* r)
{
    RECT v;
    GetValueRect(&v);
    const LONG x = v.left + 10 + m_charCount * kCellWidth, y = v.top + 20;
    // At the default size x is left + 142, which leaves a strip 18 wide and 50 high.
    const LONG w = v.right - x - 10, h = v.bottom - v.top - 30;
    *r = RECT{x, y, x + w, y + h};
}

void CHotValueDisplayBase::RecalcRect()
{
    // a display placed by its layout rectangle keeps it
    if (m_flags & kHotNoHandCursor) return;
    CHotspot::RecalcRect();
}

BOOL CHotValueDisplayBase::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    RecalcRect();
    return TRUE;
}

BOOL CHotValueDisplayBase::OnLButtonDown(CDC*, CWnd*)
{
    AfxDragTextCopy(CString(m_valueText));
    return FALSE;
}

/*
 * Turns text or a number into one segment pattern per digit position. Numbers and register values
 * reach a fixed text buffer through SetText, and GetCells translates that buffer when the cells
 * are asked for. The register variant keeps a value, a radix index and a mode, and its setters
 * write the text anew from them. The rectangle's width is digit count times pitch, so RecalcRect
 * has to run after either changes.
 */
#include "instruments/hotseg7.h"

#include <algorithm>
#include <cwchar>

BYTE Seg7Pattern(char16_t ch)
{
    static constexpr BYTE kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    static constexpr BYTE kLetters[6] = {0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};
    if (ch >= u'0' && ch <= u'9') return kDigits[ch - u'0'];
    if (ch >= u'A' && ch <= u'F') return kLetters[ch - u'A'];
    if (ch >= u'a' && ch <= u'f') return kLetters[ch - u'a'];
    if (ch == u'-') return 0x40;
    return 0;
}

CHotSeg7::CHotSeg7()
{
    InitType(kHotSeg7);
    m_height = 55;
    std::fill(std::begin(m_text), std::end(m_text), u'\0');
    std::fill_n(m_text, 9, u' ');
    RecalcRect();
}

BOOL CHotSeg7::SetText(const char16_t* text)
{
    char16_t next[kTextSize] = {};
    if (text) {
        for (int i = 0; i < kTextSize - 1 && text[i]; ++i) next[i] = text[i];
    }
    // Both buffers are zero-filled behind their text, so comparing all 20 characters finds no
    // stale leftovers.
    if (std::equal(std::begin(next), std::end(next), std::begin(m_text))) return FALSE;
    std::copy(std::begin(next), std::end(next), std::begin(m_text));
    return TRUE;
}

BOOL CHotSeg7::SetNumber(int value)
{
    // the width comes from the layout; the field never grows past the text buffer
    const int width = std::clamp<LONG>(m_seg.digits, 0, kTextSize - 1);
    CString s;
    s.Format(u"%d", value);
    // -42 in a width of 4 gets one space in front; a number longer than the width is passed on
    // unpadded.
    if (s.GetLength() < width) s = CString(u' ', width - s.GetLength()) + s;
    return SetText(s.GetString());
}

std::vector<CHotSeg7::Cell> CHotSeg7::GetCells() const
{
    std::vector<Cell> cells;
    const int count = std::max<LONG>(m_seg.digits, 0);
    int i = 0;
    for (int pos = 0; pos < count; ++pos) {
        char16_t ch = i < kTextSize ? m_text[i] : u'\0';
        // At the end of the text i stays put, so the remaining positions come out blank. A point
        // shares the cell of the character before it: "12.5" fills three cells, the second one
        // with its point set.
        if (ch) ++i;
        Cell c{Seg7Pattern(ch), false};
        if (i < kTextSize && (m_text[i] == u'.' || m_text[i] == u',')) {
            c.point = true;
            ++i;
        }
        if (m_override) c = Cell{BYTE(m_dash ? 0x40 : 0), false};
        cells.push_back(c);
    }
    return cells;
}

void CHotSeg7::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_seg.Serialize(ar);
}

void CHotSeg7::RecalcRect()
{
    m_rect.right = m_rect.left + m_seg.digits * m_pitch;
    m_rect.bottom = m_rect.top + m_height;
}

BOOL CHotSeg7::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    RecalcRect();
    return TRUE;
}

CHotDigSeg7::CHotDigSeg7()
{
    InitType(kHotDigSeg7);
    m_seg.digits = 7;
    m_flags |= kHotStatic;
    // The base constructor sized the rectangle before the digit count became 7.
    RecalcRect();
}

int CHotDigSeg7::GetRadix() const
{
    switch (m_dig.radix) {
    case 1: return 10;
    case 2: return 8;
    default: return 16;
    }
}

void CHotDigSeg7::SetValue(int value)
{
    m_value = value;
    RebuildText();
}

void CHotDigSeg7::SetRadix(int index)
{
    if (index == m_dig.radix) return;
    m_dig.radix = index;
    RebuildText();
}

void CHotDigSeg7::SetMode(int mode)
{
    if (mode == m_dig.mode) return;
    m_dig.mode = mode;
    RebuildText();
}

void CHotDigSeg7::RebuildText()
{
    char16_t text[8] = {u' ', u' ', u' ', u' ', u' ', u' ', u' ', u'\0'};
    const int radix = GetRadix();
    // the digits of v end at position end and are padded with "0" up to minimum digits
    auto put = [&](unsigned v, int end, bool word) {
        // A floor, not a limit: 0xFFFF in octal has six digits, 177777, and all of them are
        // written.
        const int minimum = radix == 16 ? (word ? 4 : 2) : (word ? 5 : 3);
        int pos = end, written = 0;
        do {
            if (pos < 0) return;
            text[pos--] = u"0123456789abcdef"[v % radix];
            v /= radix;
            ++written;
        } while (v);
        for (; written < minimum && pos >= 0; ++written) text[pos--] = u'0';
    };
    const unsigned value = static_cast<unsigned>(m_value) & 0xFFFF;
    switch (m_dig.mode) {
    case kBothBytes:
        // In hexadecimal 0x12AB becomes " 12  ab". Three-digit bytes fill positions 0 to 2 and 4
        // to 6, so position 3 stays blank between them.
        put(value >> 8, 2, false);
        put(value & 0xFF, 6, false);
        break;
    case kWord: put(value, 6, true); break;
    case kHighByte: put(value >> 8, 2, false); break;
    case kLowByte: put(value & 0xFF, 2, false); break;
    default: break;
    }
    SetText(text);
}

void CHotDigSeg7::Serialize(CArchive& ar)
{
    CHotSeg7::Serialize(ar);
    m_dig.Serialize(ar);
}

/*
 * Builds a dialog template in memory for tests. The constructor writes the header, title and font
 * and leaves a zero item count, whose position it remembers. Each Item call pads to a four-byte
 * boundary, appends one control and updates that count, so bytes() can be taken after any number
 * of items.
 */
#pragma once
// DIALOGEX bytes built field by field, for dialogs that tests lay out themselves.
#include "platform/mfc/ui/user.h"

#include <vector>

class TestDlgBuilder
{
public:
    TestDlgBuilder(DWORD style, short cx, short cy, const char16_t* title)
    {
        W(1), W(0xFFFF), D(0), D(0), D(style | DS_SETFONT);
        m_countAt = m_b.size();
        W(0);
        W(0), W(0), W(cx), W(cy);
        W(0), W(0);  // no menu, the standard dialog class
        Sz(title);
        W(8), W(400), m_b.push_back(0), m_b.push_back(1);
        Sz(u"MS Shell Dlg");
    }
    TestDlgBuilder& Item(const char16_t* klass, const char16_t* text, DWORD style, short x, short y, short cx,
                         short cy, DWORD id)
    {
        while (m_b.size() % 4) m_b.push_back(0);
        D(0), D(0), D(style | WS_CHILD | WS_VISIBLE), W(x), W(y), W(cx), W(cy), D(id);
        Sz(klass);
        Sz(text);
        W(0);
        // Only the low byte of the 16-bit count is written, which is right for up to 255 items.
        m_b[m_countAt] = static_cast<BYTE>(++m_count);
        return *this;
    }
    std::vector<BYTE> bytes() const { return m_b; }

private:
    void W(int v)
    {
        m_b.push_back(static_cast<BYTE>(v & 0xFF));
        m_b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
    void D(DWORD v) { W(static_cast<int>(v & 0xFFFF)), W(static_cast<int>(v >> 16)); }
    void Sz(const char16_t* s)
    {
        for (; *s; ++s) W(*s);
        W(0);
    }
    std::vector<BYTE> m_b;
    size_t m_countAt = 0;
    int m_count = 0;
};

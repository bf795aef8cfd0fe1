/*
 * Reads the first line of a text into the array's fields, reads fields back as text or numbers,
 * and joins them into a line again. Parse and Join share the backslash rule, so a separator inside
 * a field survives the round trip. The error message class at the end is independent of this.
 */
#include "framework/lineparser.h"

#include "platform/win32/errors.h"

#include <climits>

CLineParser::CLineParser(UINT stringId, char16_t separator)
{
    CString text;
    text.LoadString(stringId);
    Parse(text, separator);
}

CLineParser::CLineParser(const CString& text, char16_t separator) { Parse(text, separator); }

bool CLineParser::Parse(const CString& text, char16_t separator)
{
    RemoveAll();
    const std::u16string& t = text.str();
    const size_t n = t.size();
    auto lineEnd = [&](size_t i) { return m_strLineEnds.str().find(t[i]) != std::u16string::npos; };
    size_t i = 0;
    // Blanks before a field are dropped, those after it are kept. With a comma, "a, b\,c" gives
    // "a" and "b,c", and "a," gives "a" and an empty field. An empty text gives none.
    while (i < n && !lineEnd(i)) {
        CString field;
        while (i < n && (t[i] == u' ' || t[i] == u'\t')) ++i;
        while (i < n && !lineEnd(i) && t[i] != separator) {
            if (t[i] == u'\\' && i + 1 < n && t[i + 1] == separator) {
                field += separator;
                i += 2;
                continue;
            }
            field += t[i++];
        }
        Add(field);
        if (i < n && t[i] == separator) {
            ++i;
            // a separator at the end of the line leaves one more, empty field
            if (i >= n || lineEnd(i)) Add(CString());
        }
    }
    return GetSize() > 0;
}

CString CLineParser::GetString(INT_PTR index, const CString& defaultValue) const
{
    if (index < 0 || index >= GetSize() || GetAt(index).IsEmpty()) return defaultValue;
    return GetAt(index);
}

int CLineParser::GetInt(INT_PTR index, int defaultValue) const
{
    if (index < 0 || index >= GetSize() || GetAt(index).IsEmpty()) return defaultValue;
    const std::u16string& s = GetAt(index).str();
    size_t i = 0;
    while (i < s.size() && IsSpace16(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    long long v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        v = v * 10 + (s[i] - u'0');
        // One above INT_MAX is let through so that -2147483648 is read in full. Stopping here also
        // keeps v from overflowing, however many digits follow.
        if (v > static_cast<long long>(INT_MAX) + 1) break;  // saturates below
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

CString CLineParser::Join(char16_t separator) const
{
    CString out;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        if (i > 0) out += separator;
        for (char16_t c : GetAt(i).str()) {
            if (c == separator) out += u'\\';
            out += c;
        }
    }
    return out;
}

// The last error is read as the argument, before looking up the text can change it.
CSysErrorMessage::CSysErrorMessage() : CSysErrorMessage(win32::GetLastError()) {}

CSysErrorMessage::CSysErrorMessage(DWORD code) : m_dwCode(code), m_strText(win32::GetSystemErrorText(code))
{
    m_strText.TrimRight();
}

/*
 * Implements a UTF-16 string over one std::u16string, m_s, together with the printf-style
 * formatter behind the Format templates. Positions go in and out as int, the searches return -1
 * when nothing is found, and a null text pointer is read as empty text. Formatting has two layers:
 * format parses each % specification into a Spec and takes arguments from left to right, then
 * formatOne renders one value and appends it. LoadString depends on a process-wide loader, so it
 * yields FALSE until SetStringLoader has been called with one.
 */
#include "platform/mfc/cstring.h"

#include "platform/win32/codepage.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <locale.h>

// Uses a fixed list, so the answer doesn't change with the locale. The range 0x09 to 0x0D takes in
// tab, line feed and carriage return; the one ending at 0x200A leaves out the zero-width space
// U+200B.
bool IsSpace16(char16_t ch)
{
    return ch == u' ' || (ch >= 0x09 && ch <= 0x0D) || ch == 0x85 || ch == 0xA0 || ch == 0x3000 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F;
}

// One unit in, one unit out, so callers can convert in place and the length never changes. ASCII
// is settled without calling ICU. A surrogate is half a character and has no case of its own, so
// it comes back as it is, as does a character whose mapping wouldn't fit in 16 bits.
char16_t ToUpper16(char16_t ch)
{
    if (ch < 0x80) return (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 32) : ch;
    if (ch >= 0xD800 && ch <= 0xDFFF) return ch;
    UChar32 up = u_toupper(ch);
    return up <= 0xFFFF ? static_cast<char16_t>(up) : ch;
}

// Mirrors ToUpper16 with the same order of checks; 'A' (0x41) plus 32 gives 'a' (0x61).
char16_t ToLower16(char16_t ch)
{
    if (ch < 0x80) return (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch + 32) : ch;
    if (ch >= 0xD800 && ch <= 0xDFFF) return ch;
    UChar32 lo = u_tolower(ch);
    return lo <= 0xFFFF ? static_cast<char16_t>(lo) : ch;
}

// A null pointer must be swapped for an empty view here, because building a string_view from null
// is undefined.
CString::CString(const char* utf8) : m_s(win32::Utf8ToUtf16(utf8 ? std::string_view(utf8) : std::string_view())) {}
CString::CString(std::string_view utf8) : m_s(win32::Utf8ToUtf16(utf8)) {}

CString CString::FromUtf8(std::string_view utf8) { return CString(win32::Utf8ToUtf16(utf8)); }
CString CString::FromCodePage(std::string_view bytes, UINT codePage) { return CString(win32::CodePageToUtf16(bytes, codePage)); }
std::string CString::ToUtf8() const { return win32::Utf16ToUtf8(m_s); }
std::string CString::ToCodePage(UINT codePage) const { return win32::Utf16ToCodePage(m_s, codePage); }

// Orders by the numeric value of the code units, not by any language's rules: 'Z' (0x5A) comes
// before 'a' (0x61). The library may return any negative or positive number, so the result is
// reduced to -1, 0 or 1.
int CString::Compare(const char16_t* s) const
{
    std::u16string_view o(s ? s : u"");
    int c = std::u16string_view(m_s).compare(o);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Lowercases both sides unit by unit, and the first difference decides. Because the folding is to
// lower case, '_' (0x5F) sorts before every ASCII letter. If the common part is equal, the shorter
// text comes first.
int CString::CompareNoCase(const char16_t* s) const
{
    std::u16string_view o(s ? s : u"");
    size_t n = std::min(m_s.size(), o.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t a = ToLower16(m_s[i]);
        char16_t b = ToLower16(o[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (m_s.size() == o.size()) return 0;
    return m_s.size() < o.size() ? -1 : 1;
}

// Asks for the full length and relies on the other overload to cut it to what is left after first.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const
{
    int len = GetLength();
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    // Has to come before substr, which throws when the position lies beyond the end.
    if (first >= len) return CString();
    // Compares with len - first rather than testing first + count, which could overflow for a
    // large count. With length 5, first 3 and count 10, count becomes 2.
    if (count > len - first) count = len - first;
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const
{
    int len = GetLength();
    if (count < 0) count = 0;
    if (count >= len) return *this;
    // With count 0 this starts exactly at the end, which substr accepts and answers with empty
    // text.
    return CString(m_s.substr(static_cast<size_t>(len - count)));
}

// Returns the leading run of characters found in chars: "123abc" with the ten digits gives "123".
// If every character belongs to the set, n is npos and substr takes the whole text; an empty set
// gives an empty result.
CString CString::SpanIncluding(const char16_t* chars) const
{
    size_t n = m_s.find_first_not_of(chars ? chars : u"");
    return CString(m_s.substr(0, n));
}

// The opposite of SpanIncluding: stops at the first character that is in the set. An empty set
// never matches, so the whole text is returned.
CString CString::SpanExcluding(const char16_t* chars) const
{
    size_t n = m_s.find_first_of(chars ? chars : u"");
    return CString(m_s.substr(0, n));
}

int CString::Find(char16_t ch, int start) const
{
    if (start < 0) start = 0;
    size_t p = m_s.find(ch, static_cast<size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char16_t* sub, int start) const
{
    if (start < 0) start = 0;
    // A start equal to the length still passes, so an empty sub is found there and the length is
    // returned.
    if (static_cast<size_t>(start) > m_s.size()) return -1;
    size_t p = m_s.find(sub ? sub : u"", static_cast<size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char16_t ch) const
{
    size_t p = m_s.rfind(ch);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char16_t* chars) const
{
    size_t p = m_s.find_first_of(chars ? chars : u"");
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::Replace(char16_t from, char16_t to)
{
    int n = 0;
    for (auto& c : m_s)
        if (c == from) {
            c = to;
            ++n;
        }
    return n;
}

// Copies the text into out in one pass from left to right, going on behind each match, so inserted
// text is never searched again. Replacing "aa" by "b" in "aaa" gives "ba" and returns 1. Since m_s
// stays unchanged until the swap, from and to may point into this same string.
int CString::Replace(const char16_t* from, const char16_t* to)
{
    std::u16string_view f(from ? from : u"");
    std::u16string_view t(to ? to : u"");
    // An empty search text would match at every position without moving pos forward, and the loop
    // would never end.
    if (f.empty()) return 0;
    int n = 0;
    std::u16string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = m_s.find(f, pos);
        if (hit == std::u16string::npos) break;
        out.append(m_s, pos, hit - pos);
        out.append(t);
        pos = hit + f.size();
        ++n;
    }
    // The tail is added only after a hit. Without one, out is still empty and m_s must be kept.
    if (n) {
        out.append(m_s, pos, std::u16string::npos);
        m_s.swap(out);
    }
    return n;
}

int CString::Remove(char16_t ch)
{
    size_t before = m_s.size();
    // std::remove only shifts the kept characters to the front; the erase then cuts off the
    // leftover tail.
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char16_t ch)
{
    // An index out of range isn't an error: a negative one inserts at the front, one that is too
    // large appends.
    index = std::clamp(index, 0, GetLength());
    m_s.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char16_t* s)
{
    index = std::clamp(index, 0, GetLength());
    m_s.insert(static_cast<size_t>(index), s ? s : u"");
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0) index = 0;
    // Both tests guard erase: it throws for a position beyond the end, and a negative count would
    // turn into a huge size_t and delete everything behind index. A count that is merely too large
    // is cut by erase itself.
    if (count > 0 && index < GetLength()) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

namespace {
// Counts first and erases once, so the remaining text is moved a single time.
template <class Pred>
void trimLeft(std::u16string& s, Pred p)
{
    size_t i = 0;
    while (i < s.size() && p(s[i])) ++i;
    s.erase(0, i);
}
template <class Pred>
void trimRight(std::u16string& s, Pred p)
{
    size_t n = s.size();
    while (n > 0 && p(s[n - 1])) --n;
    s.resize(n);
}
// The predicate keeps a view, not a copy, so chars must stay alive while it is used. The callers
// here use it up within a single call.
auto inSet(const char16_t* chars)
{
    std::u16string_view set(chars ? chars : u"");
    return [set](char16_t c) { return set.find(c) != std::u16string_view::npos; };
}
}  // namespace

// The right end goes first, which leaves the erase at the front less text to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char16_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char16_t* chars) { return TrimRight(chars).TrimLeft(chars); }
CString& CString::TrimLeft()
{
    trimLeft(m_s, IsSpace16);
    return *this;
}
CString& CString::TrimLeft(char16_t ch)
{
    trimLeft(m_s, [ch](char16_t c) { return c == ch; });
    return *this;
}
CString& CString::TrimLeft(const char16_t* chars)
{
    trimLeft(m_s, inSet(chars));
    return *this;
}
CString& CString::TrimRight()
{
    trimRight(m_s, IsSpace16);
    return *this;
}
CString& CString::TrimRight(char16_t ch)
{
    trimRight(m_s, [ch](char16_t c) { return c == ch; });
    return *this;
}
CString& CString::TrimRight(const char16_t* chars)
{
    trimRight(m_s, inSet(chars));
    return *this;
}

CString& CString::MakeUpper()
{
    for (auto& c : m_s) c = ToUpper16(c);
    return *this;
}

CString& CString::MakeLower()
{
    for (auto& c : m_s) c = ToLower16(c);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

// All state between calls is in start, so a caller begins at 0 and repeats until it is negative.
// For "a,,b" with ",", the first call returns "a" and sets start to 2, the second skips the other
// comma, returns "b" and sets start to 4, and the third returns empty text and sets -1. Runs of
// separators therefore never produce empty tokens.
CString CString::Tokenize(const char16_t* separators, int& start) const
{
    if (start < 0) return CString();
    std::u16string_view seps(separators ? separators : u"");
    size_t pos = static_cast<size_t>(start);
    // Without separators the whole rest is one token; start then stands at the end, so the next
    // call reports -1.
    if (seps.empty()) {
        if (pos < m_s.size()) {
            start = GetLength();
            return CString(m_s.substr(pos));
        }
        start = -1;
        return CString();
    }
    pos = m_s.find_first_not_of(seps, pos);
    if (pos == std::u16string::npos) {
        start = -1;
        return CString();
    }
    size_t end = m_s.find_first_of(seps, pos);
    if (end == std::u16string::npos) end = m_s.size();
    // Steps over the one separator that ended the token; at the end of the text there is none to
    // skip.
    start = static_cast<int>(end + (end < m_s.size() ? 1 : 0));
    return CString(m_s.substr(pos, end - pos));
}

namespace {
// Shared by all strings. It is atomic so that one thread can install a loader while another is in
// LoadString.
std::atomic<CString::StringLoader> g_stringLoader{nullptr};
}

void CString::SetStringLoader(StringLoader loader) { g_stringLoader.store(loader); }

// The old text is dropped first, so it doesn't survive a failed load. The pointer is read once
// into a local, so the null test and the call see the same loader.
BOOL CString::LoadString(UINT id)
{
    m_s.clear();
    StringLoader loader = g_stringLoader.load();
    return loader ? loader(id, *this) : FALSE;
}

// Only ever grows the text. The added units are zeros and count towards the length until
// ReleaseBuffer: "abc" with minLength 10 has length 10, and ReleaseBuffer() brings it back to 3 if
// nothing was written. The pointer holds only until the string is next resized.
char16_t* CString::GetBuffer(int minLength)
{
    if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
    return m_s.data();
}

// Unlike GetBuffer, this also shrinks, so text beyond length is lost.
char16_t* CString::GetBufferSetLength(int length)
{
    m_s.resize(static_cast<size_t>(length < 0 ? 0 : length));
    return m_s.data();
}

// With a negative length the text is cut at its first zero, or kept whole if it has none. A length
// above the current size is ignored, since no characters were written there.
void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0) {
        size_t z = m_s.find(u'\0');
        if (z != std::u16string::npos) m_s.resize(z);
    } else if (static_cast<size_t>(newLength) <= m_s.size()) {
        m_s.resize(static_cast<size_t>(newLength));
    }
}

// ---------------------------------------------------------------------------------------------
// Format: the platform's wide printf rules (%s wide, %S narrow, %c wide char, I32/I64 sizes).

namespace fmt_detail {
namespace {

// One parsed % specification. A width or precision of -1 means it was not given, which differs
// from 0: a precision of 0 cuts %s to nothing.
struct Spec
{
    std::string flags;
    int width = -1;
    int precision = -1;
    int lengthBits = 0;  // 0: by argument, else 16, 32 or 64
    bool narrowChar = false;  // 'h' on %s / %c
    bool wideChar = false;    // 'l' or 'w' on %s / %c
    char conv = 0;
};

void appendAscii(std::u16string& out, const char* s, size_t n)
{
    // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (size_t i = 0; i < n; ++i) out += static_cast<char16_t>(static_cast<unsigned char>(s[i]));
}

// Width is a minimum counted in UTF-16 units; longer text is never cut. The size is cast to int
// because a width of -1 compared as unsigned would look enormous.
void pad(std::u16string& out, std::u16string_view body, const Spec& sp)
{
    int w = sp.width;
    bool left = sp.flags.find('-') != std::string::npos;
    if (w > static_cast<int>(body.size()) && !left) out.append(static_cast<size_t>(w) - body.size(), u' ');
    out.append(body);
    if (w > static_cast<int>(body.size()) && left) out.append(static_cast<size_t>(w) - body.size(), u' ');
}

// Rebuilds the specification for snprintf with a length modifier that fits the widened value:
// "%08I64x" becomes "%08llx".
std::string narrowSpec(const Spec& sp, const char* length, char conv)
{
    std::string f = "%";
    f += sp.flags;
    if (sp.width >= 0) f += std::to_string(sp.width);
    if (sp.precision >= 0) f += "." + std::to_string(sp.precision);
    f += length;
    f += conv;
    return f;
}

void formatOne(std::u16string& out, const Spec& sp, const Arg* a)
{
    static const Arg zero(0);
    // A missing argument counts as integer 0: %d prints 0 and %s prints only its padding.
    if (!a) a = &zero;
    char buf[512];
    switch (sp.conv) {
    case 'd':
    case 'i': {
        int64_t v = a->kind == Arg::UInt ? static_cast<int64_t>(a->u)
                    : a->kind == Arg::Double ? static_cast<int64_t>(a->d)
                                             : a->i;
        // An explicit length modifier wins over the size of the argument. So %hd with 70000 prints
        // 4464, which is 70000 - 65536.
        int bits = sp.lengthBits ? sp.lengthBits : (a->bytes > 4 ? 64 : 32);
        if (bits == 16) v = static_cast<int16_t>(v);
        else if (bits == 32) v = static_cast<int32_t>(v);
        int n = std::snprintf(buf, sizeof buf, narrowSpec(sp, "ll", 'd').c_str(), static_cast<long long>(v));
        // snprintf returns the length it wanted, not what it stored, and a negative number on
        // failure. The clamp keeps the copy inside buf.
        appendAscii(out, buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
        break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        uint64_t v = a->kind == Arg::Int ? static_cast<uint64_t>(a->i)
                     : a->kind == Arg::Double ? static_cast<uint64_t>(static_cast<int64_t>(a->d))
                     : a->kind == Arg::Ptr    ? reinterpret_cast<uintptr_t>(a->p)
                                              : a->u;
        // Negative integers were sign-extended to 64 bits, so the mask restores their own width:
        // int -1 with %X prints FFFFFFFF rather than sixteen F's.
        int bits = sp.lengthBits ? sp.lengthBits : (a->bytes > 4 ? 64 : 32);
        if (bits == 16) v &= 0xFFFFu;
        else if (bits == 32) v &= 0xFFFFFFFFu;
        int n = std::snprintf(buf, sizeof buf, narrowSpec(sp, "ll", sp.conv).c_str(), static_cast<unsigned long long>(v));
        appendAscii(out, buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
        break;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        double v = a->kind == Arg::Double ? a->d : a->kind == Arg::UInt ? static_cast<double>(a->u) : static_cast<double>(a->i);
        // always the C form; the number writers that show a number localise it themselves
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        // uselocale affects the calling thread only. The previous locale is put back below, or
        // later number output on this thread would stay in the C form.
        locale_t previous = uselocale(cLocale);
        int n = std::snprintf(buf, sizeof buf, narrowSpec(sp, "", sp.conv).c_str(), v);
        // Large values can outgrow buf: 1e300 with %.400f needs 301 digits, a point and 400
        // decimals, 702 characters. The first call has already returned that length, so the second
        // gets a buffer of exact size plus the terminator.
        if (n >= static_cast<int>(sizeof buf)) {
            std::string big(static_cast<size_t>(n) + 1, '\0');
            std::snprintf(big.data(), big.size(), narrowSpec(sp, "", sp.conv).c_str(), v);
            appendAscii(out, big.data(), static_cast<size_t>(n));
        } else {
            appendAscii(out, buf, static_cast<size_t>(std::max(n, 0)));
        }
        uselocale(previous);
        break;
    }
    case 'c':
    case 'C': {
        char16_t ch = static_cast<char16_t>(a->kind == Arg::Int ? a->i : a->u);
        if ((sp.conv == 'C' && !sp.wideChar) || sp.narrowChar) ch = static_cast<char16_t>(static_cast<unsigned char>(ch));
        pad(out, std::u16string_view(&ch, 1), sp);
        break;
    }
    case 's':
    case 'S': {
        // Must outlive the branch below, because body may be a view into it until pad has copied
        // it.
        std::u16string tmp;
        std::u16string_view body;
        // The type of the argument decides how the text is read, not the case of the letter, so %s
        // and %S accept wide and narrow text alike. A number leaves body empty.
        if (a->kind == Arg::WStr) body = a->ws;
        else if (a->kind == Arg::AStr) {
            tmp = CString::FromUtf8(a->as).str();
            body = tmp;
        } else if (a->kind == Arg::Ptr && a->p == nullptr) {
            body = u"(null)";
        }
        // Precision is applied after the conversion, so it counts UTF-16 units, not UTF-8 bytes.
        if (sp.precision >= 0 && static_cast<size_t>(sp.precision) < body.size()) body = body.substr(0, static_cast<size_t>(sp.precision));
        pad(out, body, sp);
        break;
    }
    case 'p': {
        // An Arg sets only one of u and i and leaves the other 0, so the OR picks whichever is in
        // use.
        const void* p = a->kind == Arg::Ptr ? a->p : reinterpret_cast<const void*>(static_cast<uintptr_t>(a->u | static_cast<uint64_t>(a->i)));
        int n = std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
        Spec s2 = sp;
        std::u16string body;
        appendAscii(body, buf, static_cast<size_t>(std::max(n, 0)));
        pad(out, body, s2);
        break;
    }
    default:
        break;
    }
}

}  // namespace

std::u16string format(std::u16string_view fmt, const Arg* args, size_t count)
{
    std::u16string out;
    out.reserve(fmt.size() + 16);
    size_t next = 0;
    // Hands out arguments in order and returns null once they run out, which formatOne and takeInt
    // both treat as 0.
    auto take = [&]() -> const Arg* { return next < count ? &args[next++] : nullptr; };
    auto takeInt = [&]() -> int {
        const Arg* a = take();
        if (!a) return 0;
        return a->kind == Arg::UInt ? static_cast<int>(a->u) : static_cast<int>(a->i);
    };
    size_t i = 0;
    while (i < fmt.size()) {
        char16_t c = fmt[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < fmt.size() && fmt[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        Spec sp;
        // Flags are read before the width, so in "%08d" the 0 becomes a flag and the 8 the width.
        while (i < fmt.size() && (fmt[i] == u'-' || fmt[i] == u'+' || fmt[i] == u'0' || fmt[i] == u' ' || fmt[i] == u'#')) {
            sp.flags += static_cast<char>(fmt[i]);
            ++i;
        }
        if (i < fmt.size() && fmt[i] == u'*') {
            // The * values come from the same argument list, in the order width, precision, value.
            // A negative width means left-justified: -6 becomes the flag '-' with width 6.
            sp.width = takeInt();
            if (sp.width < 0) {
                sp.flags += '-';
                sp.width = -sp.width;
            }
            ++i;
        } else {
            while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') {
                sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (fmt[i] - u'0');
                // Capped after each digit, so a long row of digits can't overflow the int.
                if (sp.width > 4096) sp.width = 4096;
                ++i;
            }
        }
        if (i < fmt.size() && fmt[i] == u'.') {
            ++i;
            // A point without digits means precision 0. A negative value from * counts as not
            // given, because later code only looks at precisions of 0 and up.
            sp.precision = 0;
            if (i < fmt.size() && fmt[i] == u'*') {
                sp.precision = takeInt();
                if (sp.precision > 400) sp.precision = 400;
                ++i;
            } else {
                while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') {
                    sp.precision = std::min(sp.precision * 10 + (fmt[i] - u'0'), 400);
                    ++i;
                }
            }
        }
        // length modifiers
        for (;;) {
            if (i >= fmt.size()) break;
            char16_t m = fmt[i];
            // I64 and I32 have to be tested before the bare I, which would otherwise match first
            // and leave the digits to be read as the conversion.
            if (m == u'I' && i + 2 < fmt.size() + 0 && fmt.substr(i, 3) == u"I64") {
                sp.lengthBits = 64;
                i += 3;
            } else if (m == u'I' && fmt.substr(i, 3) == u"I32") {
                sp.lengthBits = 32;
                i += 3;
            } else if (m == u'I') {
                sp.lengthBits = 64;
                ++i;
            } else if (m == u'l') {
                if (i + 1 < fmt.size() && fmt[i + 1] == u'l') {
                    sp.lengthBits = 64;
                    i += 2;
                } else {
                    sp.wideChar = true;  // %ld stays 32-bit as on the platform
                    if (!sp.lengthBits) sp.lengthBits = 32;
                    ++i;
                }
            } else if (m == u'h') {
                sp.narrowChar = true;
                sp.lengthBits = 16;
                ++i;
                if (i < fmt.size() && fmt[i] == u'h') ++i;
            } else if (m == u'w') {
                sp.wideChar = true;
                ++i;
            } else if (m == u'L' || m == u'q' || m == u'j' || m == u'z' || m == u't') {
                if (m != u'L') sp.lengthBits = 64;
                ++i;
            } else {
                break;
            }
        }
        // The text ended inside a specification, so the unfinished part produces no output.
        if (i >= fmt.size()) break;
        // Values beyond ASCII become 0, since a plain cast would keep the low byte and turn U+0164
        // into 'd' (0x64).
        sp.conv = static_cast<char>(fmt[i] < 128 ? fmt[i] : 0);
        ++i;
        // Writes nothing, but uses up its argument so that the following ones stay matched to
        // their conversions.
        if (sp.conv == 'n') {
            take();
            continue;
        }
        // a 16-bit length on a floating or string conversion means nothing
        if (sp.conv == 's' || sp.conv == 'S' || sp.conv == 'c' || sp.conv == 'C' || std::strchr("fFeEgGaA", sp.conv))
            if (sp.lengthBits == 16 || sp.lengthBits == 32) sp.lengthBits = 0;
        // strchr also finds the terminating zero, so a conv of 0 needs its own test. An unknown
        // conversion prints nothing and takes no argument.
        if (!sp.conv || !std::strchr("diuxXocCsSfFeEgGaAp", sp.conv)) continue;
        formatOne(out, sp, take());
    }
    return out;
}

}  // namespace fmt_detail

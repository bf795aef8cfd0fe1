#pragma once
// The framework's wide string: UTF-16 text with value semantics.
//
// Format takes its arguments as a type-checked pack rather than C varargs, so a CString can be
// passed for %s directly and a wrong argument count is an error text instead of a crash.
#include "platform/win32/types.h"

#include <compare>
#include <string>
#include <string_view>
#include <vector>

class CString;

namespace fmt_detail {

// One formatted argument, taken by value.
struct Arg
{
    enum Kind { Int, UInt, Double, WStr, AStr, Ptr } kind;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::u16string_view ws;
    std::string_view as;
    const void* p = nullptr;
    int bytes = 4;  // size of the original integer, for %u and %x of negative values

    Arg(bool v) : kind(Int), i(v ? 1 : 0) {}
    Arg(char v) : kind(Int), i(v), bytes(1) {}
    Arg(signed char v) : kind(Int), i(v), bytes(1) {}
    Arg(unsigned char v) : kind(UInt), u(v), bytes(1) {}
    Arg(short v) : kind(Int), i(v), bytes(2) {}
    Arg(unsigned short v) : kind(UInt), u(v), bytes(2) {}
    Arg(char16_t v) : kind(UInt), u(v), bytes(2) {}
    Arg(char32_t v) : kind(UInt), u(v), bytes(4) {}
    Arg(int v) : kind(Int), i(v), bytes(4) {}
    Arg(unsigned v) : kind(UInt), u(v), bytes(4) {}
    Arg(long v) : kind(Int), i(v), bytes(sizeof(long)) {}
    Arg(unsigned long v) : kind(UInt), u(v), bytes(sizeof(long)) {}
    Arg(long long v) : kind(Int), i(v), bytes(8) {}
    Arg(unsigned long long v) : kind(UInt), u(v), bytes(8) {}
    Arg(float v) : kind(Double), d(v) {}
    Arg(double v) : kind(Double), d(v) {}
    Arg(long double v) : kind(Double), d(static_cast<double>(v)) {}
    Arg(const char16_t* v) : kind(WStr), ws(v ? std::u16string_view(v) : std::u16string_view(u"(null)")) {}
    Arg(char16_t* v) : Arg(static_cast<const char16_t*>(v)) {}
    Arg(const std::u16string& v) : kind(WStr), ws(v) {}
    Arg(std::u16string_view v) : kind(WStr), ws(v) {}
    Arg(const char* v) : kind(AStr), as(v ? std::string_view(v) : std::string_view("(null)")) {}
    Arg(char* v) : Arg(static_cast<const char*>(v)) {}
    Arg(const std::string& v) : kind(AStr), as(v) {}
    Arg(const CString& v);
    template <class T>
    Arg(T* v) : kind(Ptr), p(v) {}
    template <class E>
        requires std::is_enum_v<E>
    Arg(E v) : Arg(static_cast<std::underlying_type_t<E>>(v)) {}
};

std::u16string format(std::u16string_view fmt, const Arg* args, size_t count);

}  // namespace fmt_detail

class CString
{
public:
    CString() = default;
    CString(const char16_t* s) : m_s(s ? s : u"") {}
    CString(const char16_t* s, int n) : m_s(s ? std::u16string(s, static_cast<size_t>(n < 0 ? 0 : n)) : std::u16string()) {}
    CString(char16_t ch, int repeat = 1) : m_s(static_cast<size_t>(repeat < 0 ? 0 : repeat), ch) {}
    CString(std::u16string s) : m_s(std::move(s)) {}
    CString(std::u16string_view s) : m_s(s) {}
    // Narrow text is taken as UTF-8.
    explicit CString(const char* utf8);
    explicit CString(std::string_view utf8);

    static CString FromUtf8(std::string_view utf8);
    // Text in an ANSI code page (1252, 1250, 1251, 1254, 936, 932, 1256, 1258, ...).
    static CString FromCodePage(std::string_view bytes, UINT codePage);
    std::string ToUtf8() const;
    std::string ToCodePage(UINT codePage) const;

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    const char16_t* GetString() const { return m_s.c_str(); }
    operator const char16_t*() const { return m_s.c_str(); }
    const std::u16string& str() const { return m_s; }
    std::u16string& str() { return m_s; }
    operator std::u16string_view() const { return m_s; }

    char16_t GetAt(int i) const { return m_s.at(static_cast<size_t>(i)); }
    void SetAt(int i, char16_t ch) { m_s.at(static_cast<size_t>(i)) = ch; }
    char16_t operator[](int i) const { return GetAt(i); }

    CString& operator=(const char16_t* s)
    {
        m_s = s ? s : u"";
        return *this;
    }
    CString& operator=(char16_t ch)
    {
        m_s.assign(1, ch);
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        m_s += s.m_s;
        return *this;
    }
    CString& operator+=(const char16_t* s)
    {
        if (s) m_s += s;
        return *this;
    }
    CString& operator+=(char16_t ch)
    {
        m_s += ch;
        return *this;
    }
    void Append(const char16_t* s, int n) { m_s.append(s, static_cast<size_t>(n)); }
    void AppendChar(char16_t ch) { m_s += ch; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char16_t* b) { return CString(a.m_s + (b ? b : u"")); }
    friend CString operator+(const char16_t* a, const CString& b) { return CString((a ? a : u"") + b.m_s); }
    friend CString operator+(const CString& a, char16_t b) { return CString(a.m_s + b); }
    friend CString operator+(char16_t a, const CString& b) { return CString(a + b.m_s); }

    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.m_s == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.m_s <=> b.m_s; }

    // Ordinal comparison; the NoCase forms fold case by Unicode simple case mapping.
    int Compare(const char16_t* s) const;
    int CompareNoCase(const char16_t* s) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char16_t* chars) const;
    CString SpanExcluding(const char16_t* chars) const;

    int Find(char16_t ch, int start = 0) const;
    int Find(const char16_t* sub, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const char16_t* chars) const;

    int Replace(char16_t from, char16_t to);
    int Replace(const char16_t* from, const char16_t* to);
    int Remove(char16_t ch);
    int Insert(int index, char16_t ch);
    int Insert(int index, const char16_t* s);
    int Delete(int index, int count = 1);

    CString& Trim();
    CString& Trim(char16_t ch);
    CString& Trim(const char16_t* chars);
    CString& TrimLeft();
    CString& TrimLeft(char16_t ch);
    CString& TrimLeft(const char16_t* chars);
    CString& TrimRight();
    CString& TrimRight(char16_t ch);
    CString& TrimRight(const char16_t* chars);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Next token from start; start becomes -1 and the result empty when none is left.
    CString Tokenize(const char16_t* separators, int& start) const;

    template <class... A>
    void Format(const char16_t* fmt, const A&... args)
    {
        const fmt_detail::Arg packed[] = {fmt_detail::Arg(args)..., fmt_detail::Arg(0)};
        m_s = fmt_detail::format(fmt ? fmt : u"", packed, sizeof...(A));
    }
    template <class... A>
    void Format(UINT formatId, const A&... args)
    {
        CString fmt;
        fmt.LoadString(formatId);
        Format(fmt.GetString(), args...);
    }
    template <class... A>
    void AppendFormat(const char16_t* fmt, const A&... args)
    {
        CString tail;
        tail.Format(fmt, args...);
        m_s += tail.m_s;
    }
    template <class... A>
    static CString Formatted(const char16_t* fmt, const A&... args)
    {
        CString s;
        s.Format(fmt, args...);
        return s;
    }

    // Loads a string-table text through the resource chain (empty and FALSE when there is none).
    BOOL LoadString(UINT id);
    // The resources module installs the loader when its resource chain is set up.
    using StringLoader = BOOL (*)(UINT id, CString& out);
    static void SetStringLoader(StringLoader loader);

    // Raw access in the platform's style: GetBuffer gives room for n characters plus a terminator;
    // ReleaseBuffer takes the length (-1: up to the first zero).
    char16_t* GetBuffer(int minLength = 0);
    char16_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

private:
    std::u16string m_s;
};

inline fmt_detail::Arg::Arg(const CString& v) : kind(WStr), ws(v.str()) {}

// Character classes used by the string and parser helpers.
bool IsSpace16(char16_t ch);
char16_t ToUpper16(char16_t ch);
char16_t ToLower16(char16_t ch);

// Hash support so CString can key unordered containers.
template <>
struct std::hash<CString>
{
    size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

// For test output.
#include <ostream>
inline std::ostream& operator<<(std::ostream& os, const CString& s) { return os << s.ToUtf8(); }

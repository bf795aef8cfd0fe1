/*
 * Reads JSON in two ways over one token scanner: Parse builds a whole tree of values through the
 * recursive Reader, while Cursor lets a caller pull values one by one. Both move p towards end
 * over text they do not own, so it must outlive them. A failure leaves its first reason in error
 * and travels up as false. With a Cursor, BeginArray or BeginObject comes first, then More before
 * each item and Key before each member's value. AppendString goes the other way, from UTF-16 to a
 * UTF-8 literal.
 */
#include "platform/mshtml/json_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mshtml::json {

const Value* Value::Find(std::u16string_view name) const
{
    // Text order makes the first of duplicate names count. The pointer goes into members and lasts
    // only until that vector changes.
    for (const auto& [k, v] : members)
        if (k == name) return &v;
    return nullptr;
}

bool Value::IsInteger() const
{
    // Above 2^53 a double no longer holds each integer, so larger values are refused although
    // floor leaves them unchanged. 1e3 counts as 1000; 1.5 does not.
    return kind == Number && std::isfinite(number) && std::floor(number) == number && std::fabs(number) <= 9007199254740992.0;
}

// ---- the scanner: one token at a time ----------------------------------------------------------

bool Scanner::fail(const char* why)
{
    // The first reason wins: Cursor::String, for example, adds "expected a string" after Peek has
    // already recorded "unexpected end".
    if (error.empty()) error = why;
    return false;
}

void Scanner::skipWs()
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
}

namespace {

int hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool Scanner::hex4(unsigned& u)
{
    if (end - p < 4) return fail("short \\u escape");
    u = 0;
    for (int i = 0; i < 4; ++i) {
        int h = hex(p[i]);
        if (h < 0) return fail("bad \\u escape");
        u = u * 16 + static_cast<unsigned>(h);
    }
    p += 4;
    return true;
}

// One UTF-8 sequence to UTF-16, refusing overlong forms, surrogates and values past U+10FFFF.
bool Scanner::utf8(std::u16string& s)
{
    auto b = static_cast<unsigned char>(*p);
    unsigned cp;
    int n;
    // Bytes 80 to BF only continue a sequence, and C0 and C1 could only start an overlong two-byte
    // form. The overlong test further down therefore needs just the three- and four-byte cases.
    if (b < 0xC2) return fail("invalid UTF-8");
    if (b < 0xE0) cp = b & 0x1F, n = 1;
    else if (b < 0xF0) cp = b & 0x0F, n = 2;
    else if (b < 0xF5) cp = b & 0x07, n = 3;
    else return fail("invalid UTF-8");
    if (end - p <= n) return fail("invalid UTF-8");
    for (int i = 1; i <= n; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if ((c & 0xC0) != 0x80) return fail("invalid UTF-8");
        cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return fail("invalid UTF-8");
    p += n + 1;
    if (cp >= 0x10000) {
        // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give D83D, its lower ten bits
        // 0x200 give DE00.
        cp -= 0x10000;
        s.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        s.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        s.push_back(static_cast<char16_t>(cp));
    }
    return true;
}

// Copies runs of plain ASCII in one append and stops only at characters that need a decision.
// Callers pass an empty string or clear it first; after a failure s may hold the part read so far.
bool Scanner::string(std::u16string& s)
{
    ++p;  // opening quote
    for (;;) {
        const char* run = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\' &&
               static_cast<unsigned char>(*p) < 0x80)
            ++p;
        s.append(run, p);  // ASCII widens one to one
        if (p >= end) return fail("unterminated string");
        char c = *p;
        if (c == '"') {
            ++p;
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (!utf8(s)) return false;
            continue;
        }
        ++p;  // backslash
        if (p >= end) return fail("unterminated string");
        switch (*p++) {
        case '"': s.push_back(u'"'); break;
        case '\\': s.push_back(u'\\'); break;
        case '/': s.push_back(u'/'); break;
        case 'b': s.push_back(u'\b'); break;
        case 'f': s.push_back(u'\f'); break;
        case 'n': s.push_back(u'\n'); break;
        case 'r': s.push_back(u'\r'); break;
        case 't': s.push_back(u'\t'); break;
        case 'u': {
            unsigned u;
            if (!hex4(u)) return false;
            // lone surrogates pass as they are: they are UTF-16 code units like any other
            s.push_back(static_cast<char16_t>(u));
            break;
        }
        default: return fail("bad escape");
        }
    }
}

// Walks the JSON grammar first, since strtod alone would also take hex, a leading plus or inf. In
// 012 only the 0 is read, and the caller then refuses the 12 as unexpected text.
bool Scanner::number(double& d)
{
    const char* start = p;
    if (p < end && *p == '-') ++p;
    if (p >= end) return fail("bad number");
    if (*p == '0') ++p;
    else if (*p >= '1' && *p <= '9') while (p < end && *p >= '0' && *p <= '9') ++p;
    else return fail("bad number");
    if (p < end && *p == '.') {
        ++p;
        if (p >= end || *p < '0' || *p > '9') return fail("bad number");
        while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (p >= end || *p < '0' || *p > '9') return fail("bad number");
        while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    // strtod needs a terminated string, so the token is copied; the limit keeps it and its
    // terminator within the 72 bytes.
    if (p - start > 64) return fail("number too long");
    char buf[72];
    std::string_view(start, static_cast<size_t>(p - start)).copy(buf, sizeof buf - 1);
    buf[p - start] = 0;
    d = std::strtod(buf, nullptr);
    return true;
}

bool Scanner::literal(std::string_view word)
{
    if (static_cast<size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word) return fail("bad literal");
    p += word.size();
    return true;
}

namespace {

// Recursive descent, one call of value per JSON value. The scratch vectors are indexed by depth
// and the outer vectors are never resized, so references into one level's slot stay valid while a
// nested list gathers in another.
struct Reader : Scanner
{
    int maxDepth;
    // Members and items are gathered per level here and then moved into a vector of their exact
    // size: one allocation per object or array, with no growth steps.
    std::vector<std::vector<Member>> memberScratch;
    std::vector<std::vector<Value>> itemScratch;

    Reader(const char* from, const char* to, int depth)
        : Scanner{from, to, {}}, maxDepth(depth), memberScratch(static_cast<size_t>(std::max(depth, 0)) + 1),
          itemScratch(static_cast<size_t>(std::max(depth, 0)) + 1)
    {
    }
    template <class T>
    static void take(std::vector<T>& into, std::vector<T>& gathered)
    {
        into.reserve(gathered.size());
        for (T& x : gathered) into.push_back(std::move(x));
        // Clearing leaves the capacity in place for the next list at this level.
        gathered.clear();
    }

    // v must be freshly made, since false and null leave the other fields at their defaults. depth
    // counts the lists already open: with maxDepth 8, eight nested lists pass and a ninth fails,
    // while plain values may still stand inside the eighth.
    bool value(Value& v, int depth)
    {
        skipWs();
        if (p >= end) return fail("unexpected end");
        switch (*p) {
        case '{': {
            if (depth >= maxDepth) return fail("nested too deeply");
            v.kind = Value::Object;
            ++p;
            skipWs();
            if (p < end && *p == '}') {
                ++p;
                return true;
            }
            std::vector<Member>& gathered = memberScratch[static_cast<size_t>(depth)];
            gathered.clear();
            for (;;) {
                skipWs();
                if (p >= end || *p != '"') return fail("expected member name");
                auto& m = gathered.emplace_back();
                if (!string(m.name)) return false;
                skipWs();
                if (p >= end || *p != ':') return fail("expected ':'");
                ++p;
                if (!value(m.value, depth + 1)) return false;
                skipWs();
                if (p < end && *p == ',') {
                    ++p;
                    continue;
                }
                if (p < end && *p == '}') {
                    ++p;
                    take(v.members, gathered);
                    return true;
                }
                return fail("expected ',' or '}'");
            }
        }
        case '[': {
            if (depth >= maxDepth) return fail("nested too deeply");
            v.kind = Value::Array;
            ++p;
            skipWs();
            if (p < end && *p == ']') {
                ++p;
                return true;
            }
            std::vector<Value>& gathered = itemScratch[static_cast<size_t>(depth)];
            gathered.clear();
            for (;;) {
                if (!value(gathered.emplace_back(), depth + 1)) return false;
                skipWs();
                if (p < end && *p == ',') {
                    ++p;
                    continue;
                }
                if (p < end && *p == ']') {
                    ++p;
                    take(v.items, gathered);
                    return true;
                }
                return fail("expected ',' or ']'");
            }
        }
        case '"': v.kind = Value::String; return string(v.string);
        case 't': v.kind = Value::Bool; v.boolean = true; return literal("true");
        case 'f': v.kind = Value::Bool; return literal("false");
        case 'n': v.kind = Value::Null; return literal("null");
        default: v.kind = Value::Number; return number(v.number);
        }
    }
};

}  // namespace

// Clears out before reading and again on failure, so the caller never gets half a tree. error is
// written only on failure.
bool Parse(std::string_view text, Value& out, std::string& error, const Limits& limits)
{
    out = Value{};
    if (text.size() > limits.maxBytes) {
        error = "text too large";
        return false;
    }
    Reader r(text.data(), text.data() + text.size(), limits.maxDepth);
    if (!r.value(out, 0)) {
        error = r.error;
        out = Value{};
        return false;
    }
    r.skipWs();
    if (r.p != r.end) {
        error = "text after the value";
        out = Value{};
        return false;
    }
    return true;
}

void AppendString(std::string& out, std::u16string_view s)
{
    static const char* const kHex = "0123456789abcdef";
    out.push_back('"');
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'"' || c == u'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF &&
                                !(c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF))) {
            // control characters and lone surrogates travel as escapes
            out += "\\u";
            for (int sh = 12; sh >= 0; sh -= 4) out.push_back(kHex[(c >> sh) & 0xF]);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            // Lone surrogates went to the escape branch above, so s[i + 1] exists and is a low
            // half, which ++i then skips. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            unsigned cp = 0x10000 + ((static_cast<unsigned>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            ++i;
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    out.push_back('"');
}

// ---- the cursor -------------------------------------------------------------------------------

Cursor::Cursor(std::string_view text, const Limits& limits)
    : Scanner{text.data(), text.data() + text.size(), {}}, m_maxDepth(limits.maxDepth)
{
    if (text.size() > limits.maxBytes) fail("text too large");
}

// Decides by the first character and reads only white space. Null can mean a null or a failure;
// Failed tells which. Number also stands for a character that starts no value, which number then
// refuses.
Value::Kind Cursor::Peek()
{
    skipWs();
    if (!error.empty() || p >= end) return fail("unexpected end"), Value::Null;
    switch (*p) {
    case '{': return Value::Object;
    case '[': return Value::Array;
    case '"': return Value::String;
    case 't':
    case 'f': return Value::Bool;
    case 'n': return Value::Null;
    default: return Value::Number;
    }
}

// The two stacks grow and shrink together, and their size is the current depth. A list stays open
// until More reads its closing bracket.
bool Cursor::open(char c)
{
    skipWs();
    if (!error.empty()) return false;
    if (p >= end || *p != c) return fail(c == '[' ? "expected an array" : "expected an object");
    if (static_cast<int>(m_first.size()) >= m_maxDepth) return fail("nested too deeply");
    ++p;
    m_first.push_back(true);
    m_close.push_back(c == '[' ? ']' : '}');
    return true;
}

// For [1,2] the first call stops at the 1, the second reads the comma, and the third reads the
// bracket, drops the level and returns false. Each item must be read before the next call, which
// otherwise finds no comma and fails.
bool Cursor::More()
{
    skipWs();
    if (!error.empty() || m_first.empty()) return false;
    if (p >= end) return fail("unexpected end");
    const bool first = m_first.back();
    if (*p == ']' || *p == '}') {
        if (*p != m_close.back()) return fail(*p == ']' ? "']' closes an object" : "'}' closes an array");
        ++p;
        m_first.pop_back();
        m_close.pop_back();
        return false;
    }
    if (!first) {
        if (*p != ',') return fail("expected ',' or the end of a list");
        ++p;
        skipWs();
        if (p < end && (*p == ']' || *p == '}')) return fail("a list ends after ','");
    }
    m_first.back() = false;
    return true;
}

bool Cursor::Key(std::u16string& name)
{
    name.clear();
    skipWs();
    if (!error.empty()) return false;
    if (p >= end || *p != '"') return fail("expected member name");
    if (!string(name)) return false;
    skipWs();
    if (p >= end || *p != ':') return fail("expected ':'");
    ++p;
    return true;
}

bool Cursor::String(std::u16string& s)
{
    s.clear();
    if (Peek() != Value::String) return fail("expected a string");
    return string(s);
}

bool Cursor::Number(double& d)
{
    if (Peek() != Value::Number) return fail("expected a number");
    return number(d);
}

bool Cursor::Integer(int64_t& v)
{
    // the common case, a short run of digits, without the conversion through text
    skipWs();
    if (error.empty()) {
        const char* q = p;
        const bool minus = q < end && *q == '-';
        if (minus) ++q;
        const char* digits = q;
        int64_t n = 0;
        while (q < end && *q >= '0' && *q <= '9' && q - digits < 15) n = n * 10 + (*q++ - '0');
        // Up to 15 digits can neither overflow nor pass 2^53, so they need no range test. A 16th
        // digit, a fraction, an exponent or a leading zero leaves p where it was and goes on to
        // Number.
        const bool plain = q > digits && (q - digits == 1 || *digits != '0') &&
                           (q == end || (*q != '.' && *q != 'e' && *q != 'E' && (*q < '0' || *q > '9')));
        if (plain) {
            p = q;
            v = minus ? -n : n;
            return true;
        }
    }
    double d;
    if (!Number(d)) return false;
    // Integers written otherwise arrive here: 1e3 gives 1000, 2.0 gives 2. The range is tested
    // before the cast, which is undefined for a value int64_t cannot hold.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740992.0) return fail("expected an integer");
    v = static_cast<int64_t>(d);
    return true;
}

bool Cursor::Bool(bool& b)
{
    if (Peek() != Value::Bool) return fail("expected true or false");
    b = *p == 't';
    return literal(b ? "true" : "false");
}

// Serves optional values: on another kind it returns false without recording an error, so the
// caller can try a different read. A misspelt word or the end of the text does record one.
bool Cursor::Null()
{
    if (!error.empty() || Peek() != Value::Null) return false;
    return literal("null");
}

// Skips by reading, so skipped parts get the same checks as used ones, and open's depth limit
// bounds the recursion. More returns false at the end and on failure alike, hence the look at
// error after the loops.
bool Cursor::Skip()
{
    switch (Peek()) {
    case Value::Object: {
        if (!open('{')) return false;
        std::u16string name;
        while (More())
            if (!Key(name) || !Skip()) return false;
        return error.empty();
    }
    case Value::Array:
        if (!open('[')) return false;
        while (More())
            if (!Skip()) return false;
        return error.empty();
    case Value::String: {
        std::u16string s;
        return string(s);
    }
    case Value::Bool: {
        bool b;
        return Bool(b);
    }
    case Value::Null: return literal("null");
    case Value::Number: {
        double d;
        return error.empty() && number(d);
    }
    }
    return false;
}

// Belongs after More has returned false for the outermost list; a list still open fails here even
// when the text is used up.
bool Cursor::AtEnd()
{
    skipWs();
    if (!error.empty()) return false;
    if (p != end || !m_first.empty()) return fail("text after the value");
    return true;
}

}  // namespace mshtml::json

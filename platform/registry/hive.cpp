/*
 * Keeps a registry tree in memory and on disk, in the text form of registry exports, and shares
 * that file between processes. Reading runs from Refresh through Load and ParseHiveText to Parser,
 * which fills a fresh tree that then replaces m_root as a whole. Writing runs from Save through
 * WriteHiveText to a temporary file that is renamed over the old one. Writers exclude each other
 * with a separate lock file, whose first eight bytes count changes and are mapped so that a reader
 * can compare them without a system call. FolderWatch and the file's stamp catch edits that do not
 * move that counter. Pointers to subkeys do not survive a reload.
 */
#include "platform/registry/hive.h"

#include "platform/mfc/cstring.h"
#include "platform/registry/registry.h"
#include "platform/win32/codepage.h"
#include "platform/win32/errors.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace win32::reg {

// ---------------------------------------------------------------------------------------------
// The tree

namespace {

// ASCII without a call: nearly every key and value name is plain ASCII
inline char16_t fold(char16_t c)
{
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return ToUpper16(c);
}

}  // namespace

// The folded form is the lookup key in Key::subkeys. Folding goes one UTF-16 unit at a time, so
// the length stays the same: "Run1" becomes "RUN1".
std::u16string FoldName(std::u16string_view name)
{
    std::u16string out(name);
    for (auto& c : out) c = fold(c);
    return out;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    // Folding never changes the length, so names of different length cannot match. In the loop
    // below equal units are accepted before any folding is done.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && fold(a[i]) != fold(b[i])) return false;
    return true;
}

// A linear search in stored order. The default value has an empty name and is found by passing
// one. Null means that the key has no such value.
Value* Key::FindValue(std::u16string_view valueName)
{
    for (auto& v : values)
        if (SameName(v.name, valueName)) return &v;
    return nullptr;
}

const Value* Key::FindValue(std::u16string_view valueName) const
{
    // The cast is sound because the other overload changes nothing; the result goes back out as
    // const.
    return const_cast<Key*>(this)->FindValue(valueName);
}

Key* Key::FindSubkey(std::u16string_view keyName)
{
    // a lookup folds into a buffer of its thread, so that walking a path allocates nothing
    thread_local std::u16string folded;
    // The folding here must agree with FoldName, which makes the map's keys in AddSubkey;
    // otherwise existing keys would not be found.
    folded.assign(keyName);
    for (auto& c : folded) c = fold(c);
    auto it = subkeys.find(folded);
    return it == subkeys.end() ? nullptr : it->second.get();
}

const Key* Key::FindSubkey(std::u16string_view keyName) const
{
    return const_cast<Key*>(this)->FindSubkey(keyName);
}

// Returns the existing subkey or makes it. An existing key keeps the spelling it was first created
// with, so adding "SOFTWARE" after "Software" returns the key named "Software" and leaves both
// write times alone.
Key* Key::AddSubkey(std::u16string_view keyName, bool* created)
{
    auto& slot = subkeys[FoldName(keyName)];
    // The slot is empty only if the lookup has just inserted it, so this must be read before the
    // key is made.
    if (created) *created = !slot;
    if (!slot) {
        slot = std::make_unique<Key>();
        slot->name = std::u16string(keyName);
        slot->id = NewKeyId();
        slot->lastWrite = Now();
        lastWrite = slot->lastWrite;
    }
    return slot.get();
}

bool Key::RemoveSubkey(std::u16string_view keyName)
{
    // The map owns its keys, so this frees the whole subtree and leaves pointers into it dangling.
    // A missing name returns false and does not touch the write time.
    if (subkeys.erase(FoldName(keyName)) == 0) return false;
    lastWrite = Now();
    return true;
}

// Replaces type and data of a value with the same folded name, which keeps its place and spelling,
// or appends a new value at the end.
void Key::SetValue(std::u16string_view valueName, DWORD type, std::vector<BYTE> data)
{
    Value* v = FindValue(valueName);
    if (!v) {
        values.push_back(Value{std::u16string(valueName), type, {}});
        v = &values.back();
    }
    v->type = type;
    v->data = std::move(data);
    lastWrite = Now();
}

bool Key::RemoveValue(std::u16string_view valueName)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (SameName(it->name, valueName)) {
            values.erase(it);
            lastWrite = Now();
            return true;
        }
    }
    return false;
}

uint64_t NewKeyId()
{
    // Ids start at 1, so 0 is not handed out in practice. The counter is atomic because threads
    // may create keys at the same time.
    static std::atomic<uint64_t> next{1};
    return next++;
}

namespace {

// Joins seconds since 1970 and nanoseconds into one 64-bit tick count and splits it into two
// halves. The Unix epoch itself gives 116444736000000000, which is high 0x019DB1DE and low
// 0xD53E8000.
FILETIME fileTimeOf(long long sec, long long nsec)
{
    // 100 ns units since 1601-01-01
    unsigned long long t = static_cast<unsigned long long>(sec + 11644473600LL) * 10000000ULL +
                           static_cast<unsigned long long>(nsec / 100);
    return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

}  // namespace

FILETIME Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return fileTimeOf(ts.tv_sec, ts.tv_nsec);
}

// Lets a key keep its id across a reload although its Key object is new. Keys are paired by folded
// name level by level; a key without a counterpart keeps the id it got on creation, and so does
// everything below it.
void CarryIds(Key& fresh, const Key& old)
{
    fresh.id = old.id;
    for (auto& [folded, sub] : fresh.subkeys) {
        auto it = old.subkeys.find(folded);
        if (it != old.subkeys.end()) CarryIds(*sub, *it->second);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing the text form

namespace {

// Both the writer and Parser::Run use this constant, so a change here makes hives already on disk
// unreadable.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Text that survives the trip through a quoted UTF-8 string on one line.
bool printable(std::u16string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        // A line break inside the quotes would end the line for the reader. The tab is the one
        // control character below 0x20 that may stay.
        if (c < 0x20 && c != u'\t') return false;
        if (isHighSurrogate(c)) {
            // A surrogate without its partner has no valid UTF-8 form and would not come back the
            // same, so such text is left to the hexadecimal form.
            if (i + 1 >= s.size() || !isLowSurrogate(s[i + 1])) return false;
            ++i;
        } else if (isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

std::u16string textOf(const std::vector<BYTE>& data)
{
    // Units are little-endian, low byte first. An odd last byte is dropped here, which is why
    // plainString refuses odd sizes beforehand.
    std::u16string s(data.size() / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return s;
}

// A REG_SZ that can be written as "text": one terminating zero and nothing unprintable.
bool plainString(const Value& v, std::u16string& text)
{
    if (v.data.size() < 2 || v.data.size() % 2 != 0) return false;
    std::u16string s = textOf(v.data);
    // The reader appends exactly one zero to quoted text. Data with no zero at the end, or with
    // another one before it, would come back with different bytes, so it is refused here and
    // written as hex(1).
    if (s.back() != 0) return false;
    s.pop_back();
    if (s.find(u'\0') != std::u16string::npos || !printable(s)) return false;
    text = std::move(s);
    return true;
}

void appendQuoted(std::string& out, std::u16string_view s)
{
    out += '"';
    // Escaping after the conversion to UTF-8 works byte by byte, because the bytes of a multi-byte
    // character are all 0x80 or above and cannot be mistaken for a quote or backslash.
    for (char c : Utf16ToUtf8(s)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// lineStart is where the current line begins in out, so that the name and the "hex:" prefix count
// towards the width.
void appendHex(std::string& out, size_t lineStart, const std::vector<BYTE>& data)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        // A byte takes three columns with its comma, the last one two. After "a"=hex: (8 columns)
        // 23 bytes reach column 77; the next would need 80, so the line breaks there. Continuation
        // lines hold 25 bytes, 2 + 75 = 77.
        size_t width = i + 1 < data.size() ? 3 : 2;
        // exports keep lines within 80 columns, continuing with "\" and two blanks
        if (out.size() - lineStart + width > 77 && i > 0) {
            out += "\\\n  ";
            // The two blanks just written belong to the new line and are counted in its width.
            lineStart = out.size() - 2;
        }
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
        if (i + 1 < data.size()) out += ',';
    }
}

// Picks the readable form only where the reader rebuilds the same type and bytes from it.
// Everything else, such as a REG_DWORD of three bytes or a REG_SZ with a line break, becomes
// hexadecimal with its type number.
void writeValue(std::string& out, const Value& v)
{
    size_t lineStart = out.size();
    if (v.name.empty())
        out += '@';
    else
        appendQuoted(out, v.name);
    out += '=';
    std::u16string text;
    if (v.type == REG_SZ && plainString(v, text)) {
        appendQuoted(out, text);
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        char buf[16];
        // The bytes are stored lowest first, so 1f 00 00 00 is written as dword:0000001f. The cast
        // keeps a top byte of 0x80 or more out of the sign bit of an int.
        DWORD d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<DWORD>(v.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
    } else {
        if (v.type == REG_BINARY) {
            out += "hex:";
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
            out += buf;
        }
        appendHex(out, lineStart, v.data);
    }
    out += '\n';
}

// Writes a key before its subkeys, depth first, with the full path in each key line.
void writeKey(std::string& out, const Key& key, const std::string& path, bool isRoot)
{
    // A key without values still gets its line, or it would vanish at the next load. The root
    // needs none, since it exists in any case.
    if (!isRoot || !key.values.empty()) {
        out += '\n';
        out += '[';
        out += path;
        out += "]\n";
        // the default value first, as exports have it
        for (const auto& v : key.values)
            if (v.name.empty()) writeValue(out, v);
        for (const auto& v : key.values)
            if (!v.name.empty()) writeValue(out, v);
    }
    for (const auto& [folded, sub] : key.subkeys)
        writeKey(out, *sub, path + '\\' + Utf16ToUtf8(sub->name), false);
}

}  // namespace

// The root's name comes from the caller and not from root.name, and must be the one later given to
// ParseHiveText, which rejects paths that start with another name.
std::string WriteHiveText(const Key& root, std::u16string_view rootName)
{
    std::string out(kHeader);
    out += '\n';
    writeKey(out, root, Utf16ToUtf8(rootName), true);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading the text form

namespace {

// Strict UTF-8 check: a hive in another encoding is damaged, not silently converted.
bool validUtf8(std::string_view s, size_t& badAt)
{
    // Walks one character at a time. On failure badAt is the first byte of the offending
    // character, from which the caller works out the line number.
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            badAt = i;
            return false;
        }
        for (size_t k = 1; k <= n; ++k) {
            // Covers both a text that ends in the middle of a character and a following byte that
            // is not of the form 10xxxxxx.
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                badAt = i;
                return false;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        // A character must use its shortest form. C0 80 decodes to 0 with n = 1, which is below
        // 0x80, and is refused. Surrogates written as three bytes, such as ED A0 80 for 0xD800,
        // fail in the next test.
        bool overlong = (n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            badAt = i;
            return false;
        }
        i += n + 1;
    }
    return true;
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Taking off the carriage return as well makes files with Windows line ends read like those with
// plain line feeds.
std::u16string_view trim(std::u16string_view s)
{
    while (!s.empty() && (isBlank(s.front()) || s.front() == u'\r')) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == u'\r')) s.remove_suffix(1);
    return s;
}

bool startsWithNoCase(std::u16string_view s, std::u16string_view prefix)
{
    return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

// A quoted string from s[pos] == '"'; pos ends behind the closing quote. "\\" and "\"" are the
// escapes; any other backslash stands for itself.
bool readQuoted(std::u16string_view s, size_t& pos, std::u16string& out)
{
    // The text C:\\a\b between the quotes comes out as C:\a\b: the doubled backslash shrinks to
    // one, while the one before b is kept. False means that the line ended before the closing
    // quote.
    out.clear();
    ++pos;
    while (pos < s.size()) {
        char16_t c = s[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c == u'\\' && pos + 1 < s.size() && (s[pos + 1] == u'\\' || s[pos + 1] == u'"')) {
            out += s[pos + 1];
            pos += 2;
            continue;
        }
        out += c;
        ++pos;
    }
    return false;
}

// Applies the lines in order to the tree in m_root: section() picks the key and value() changes
// it. The first error ends the run, and what was applied before it stays in the tree, so the
// caller has to discard the tree on failure. The root name is held as a view and must outlive the
// parser.
class Parser
{
public:
    Parser(std::u16string_view rootName, Key& root, ParseError& error) : m_rootName(rootName), m_root(root), m_error(error) {}

    bool Run(const std::vector<std::u16string>& lines)
    {
        size_t i = 0;
        // the header is the first line that is not blank
        while (i < lines.size() && trim(lines[i]).empty()) ++i;
        // A text of blank lines leaves i one past the end; the std::min then reports the last
        // line, for example 3 for three blank lines.
        if (i >= lines.size() || trim(lines[i]) != Utf8ToUtf16(kHeader))
            return fail(static_cast<int>(std::min(i + 1, lines.size())), "the first line is not \"Windows Registry Editor Version 5.00\"");
        for (++i; i < lines.size(); ++i) {
            m_line = static_cast<int>(i + 1);
            std::u16string_view line = trim(lines[i]);
            if (line.empty() || line.front() == u';') continue;
            if (line.front() == u'[') {
                if (!section(line)) return false;
                continue;
            }
            if (line.front() != u'"' && line.front() != u'@') return fail(m_line, "a line that is neither a key nor a value");
            // hexadecimal data continues on the next line after a trailing backslash
            std::u16string full(line);
            while (!full.empty() && full.back() == u'\\' && i + 1 < lines.size()) {
                full.pop_back();
                full += trim(lines[++i]);
            }
            if (!value(full)) return false;
        }
        return true;
    }

private:
    // Returns false so that callers can record the error and leave in one statement.
    bool fail(int line, std::string what)
    {
        m_error.line = line;
        m_error.what = std::move(what);
        return false;
    }

    // Handles [Root\A\B], which creates missing keys on the way, and [-Root\A\B], which deletes B
    // with everything below it.
    bool section(std::u16string_view line)
    {
        if (line.back() != u']') return fail(m_line, "a key line without its closing \"]\"");
        std::u16string_view path = line.substr(1, line.size() - 2);
        bool remove = !path.empty() && path.front() == u'-';
        if (remove) path.remove_prefix(1);
        std::vector<std::u16string_view> parts;
        size_t start = 0;
        while (true) {
            // The path is cut at each backslash: Root\A gives "Root" and "A". Even an empty path
            // yields one part, so parts[0] exists below.
            size_t sep = path.find(u'\\', start);
            parts.push_back(path.substr(start, sep == std::u16string_view::npos ? std::u16string_view::npos : sep - start));
            if (sep == std::u16string_view::npos) break;
            start = sep + 1;
        }
        if (!SameName(parts[0], m_rootName))
            return fail(m_line, "a key outside " + Utf16ToUtf8(m_rootName));
        // Checked before anything is created, so a bad name deep in the path leaves no half-made
        // branch.
        for (size_t k = 1; k < parts.size(); ++k) {
            if (parts[k].empty()) return fail(m_line, "an empty key name");
            if (parts[k].size() > 255) return fail(m_line, "a key name longer than 255 characters");
        }
        Key* key = &m_root;
        if (remove) {
            // With no current key, a value line after a deletion is an error. It also keeps m_key
            // from pointing into a subtree that is being freed.
            m_key = nullptr;
            // Walks to the parent of the last part. A missing key on the way ends the walk, and
            // deleting what does not exist counts as success. The root itself is not deleted.
            for (size_t k = 1; k + 1 < parts.size() && key; ++k) key = key->FindSubkey(parts[k]);
            if (key && parts.size() > 1) key->subkeys.erase(FoldName(parts.back()));
            return true;
        }
        // the tree is walked recursively when it is written, copied or freed
        if (parts.size() - 1 > kMaxKeyDepth) return fail(m_line, "a key more than 512 levels deep");
        for (size_t k = 1; k < parts.size(); ++k) key = key->AddSubkey(parts[k]);
        m_key = key;
        return true;
    }

    // Takes a whole value line with its continuations joined: a name or @, then "=", then quoted
    // text, "-", dword or hex data.
    bool value(std::u16string_view line)
    {
        if (!m_key) return fail(m_line, "a value outside a key");
        size_t pos = 0;
        std::u16string name;
        // @ stands for the default value, whose name stays empty; a quoted empty name means the
        // same value.
        if (line[0] == u'@') {
            pos = 1;
        } else if (!readQuoted(line, pos, name)) {
            return fail(m_line, "a value name without its closing quote");
        }
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] != u'=') return fail(m_line, "a value without \"=\"");
        ++pos;
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        std::u16string_view data = line.substr(pos);

        if (!data.empty() && data[0] == u'"') {
            std::u16string text;
            size_t p = 0;
            if (!readQuoted(data, p, text)) return fail(m_line, "a text value without its closing quote");
            if (!trim(data.substr(p)).empty()) return fail(m_line, "text after the closing quote");
            std::vector<BYTE> bytes;
            // Two bytes for each unit plus the terminating zero that the quoted form leaves out:
            // "Hi" is stored as 48 00 69 00 00 00.
            bytes.reserve((text.size() + 1) * 2);
            for (char16_t c : text) {
                bytes.push_back(static_cast<BYTE>(c & 0xFF));
                bytes.push_back(static_cast<BYTE>(c >> 8));
            }
            bytes.push_back(0);
            bytes.push_back(0);
            m_key->SetValue(name, REG_SZ, std::move(bytes));
            return true;
        }
        // A lone minus deletes the value. It is no error if the key does not have it.
        if (data == u"-") {
            m_key->RemoveValue(name);
            return true;
        }
        if (startsWithNoCase(data, u"dword:")) {
            std::u16string_view digits = data.substr(6);
            // Eight digits fill a DWORD exactly; a ninth would shift the first one out unnoticed.
            if (digits.empty() || digits.size() > 8) return fail(m_line, "a dword value without 1 to 8 hexadecimal digits");
            DWORD d = 0;
            for (char16_t c : digits) {
                int h = hexDigit(c);
                if (h < 0) return fail(m_line, "a dword value with a character that is not hexadecimal");
                d = (d << 4) | static_cast<DWORD>(h);
            }
            m_key->SetValue(name, REG_DWORD,
                            {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16),
                             static_cast<BYTE>(d >> 24)});
            return true;
        }
        if (startsWithNoCase(data, u"hex")) {
            // Plain "hex:" means binary, and hex(7): sets type 7. The number is hexadecimal, as
            // writeValue prints it, and any type that fits in 32 bits is kept.
            DWORD type = REG_BINARY;
            size_t p = 3;
            if (p < data.size() && data[p] == u'(') {
                size_t close = data.find(u')', p);
                if (close == std::u16string_view::npos || close == p + 1 || close - p - 1 > 8)
                    return fail(m_line, "a bad value type in \"hex(...)\"");
                type = 0;
                for (size_t k = p + 1; k < close; ++k) {
                    int h = hexDigit(data[k]);
                    if (h < 0) return fail(m_line, "a bad value type in \"hex(...)\"");
                    type = (type << 4) | static_cast<DWORD>(h);
                }
                p = close + 1;
            }
            if (p >= data.size() || data[p] != u':') return fail(m_line, "a hexadecimal value without \":\"");
            std::vector<BYTE> bytes;
            if (!hexBytes(data.substr(p + 1), bytes)) return false;
            m_key->SetValue(name, type, std::move(bytes));
            return true;
        }
        return fail(m_line, "a value of unknown form");
    }

    bool hexBytes(std::u16string_view list, std::vector<BYTE>& bytes)
    {
        list = trim(list);
        // Nothing after the colon is a valid value of zero bytes, which is also how appendHex
        // writes one.
        if (list.empty()) return true;
        size_t start = 0;
        while (true) {
            size_t comma = list.find(u',', start);
            std::u16string_view item =
                trim(list.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start));
            // An empty item is an error, so neither "01,,02" nor a comma at the end of the list is
            // accepted.
            if (item.empty() || item.size() > 2) return fail(m_line, "a byte that is not one or two hexadecimal digits");
            int v = 0;
            for (char16_t c : item) {
                int h = hexDigit(c);
                if (h < 0) return fail(m_line, "a byte that is not one or two hexadecimal digits");
                v = v * 16 + h;
            }
            bytes.push_back(static_cast<BYTE>(v));
            if (comma == std::u16string_view::npos) return true;
            start = comma + 1;
        }
    }

    std::u16string_view m_rootName;
    Key& m_root;
    ParseError& m_error;
    // The key that value lines apply to, null until the first key line and after a deletion. It
    // points into the tree under m_root and stays valid because only a deletion erases keys, and
    // that clears it first.
    Key* m_key = nullptr;
    // Counted from 1, for error messages.
    int m_line = 0;
};

}  // namespace

// Decodes the bytes to UTF-16, splits them into lines and runs the parser on them. Without the
// UTF-16 mark FF FE the text must be valid UTF-8. On false the error is filled in and root may be
// partly built.
bool ParseHiveText(std::string_view bytes, std::u16string_view rootName, Key& root, ParseError& error)
{
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // UTF-16LE, as the platform's own editor writes its exports
        if (bytes.size() % 2 != 0) {
            error = {0, "a UTF-16 file with an odd number of bytes"};
            return false;
        }
        // The two bytes of the mark are left out, so unit i comes from bytes 2 + 2i and 3 + 2i.
        text.resize((bytes.size() - 2) / 2);
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                            (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
    } else {
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        size_t badAt = 0;
        if (!validUtf8(bytes, badAt)) {
            // Lines are counted from 1 by the line feeds before the bad character.
            int line = 1;
            for (size_t i = 0; i < badAt; ++i)
                if (bytes[i] == '\n') ++line;
            error = {line, "text that is not UTF-8"};
            return false;
        }
        text = Utf8ToUtf16(bytes);
    }
    std::vector<std::u16string> lines;
    size_t start = 0;
    // The bound includes text.size(), so a text ending in a line feed yields one last empty line,
    // which Run skips. An empty text gives one empty line.
    while (start <= text.size()) {
        size_t nl = text.find(u'\n', start);
        if (nl == std::u16string::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    Parser parser(rootName, root, error);
    return parser.Run(lines);
}

// ---------------------------------------------------------------------------------------------
// The file

namespace {

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". Both "/" and "." return themselves, which
// ends the recursion in makeDirs and the upward walk in Writable.
std::string dirOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes missing parents first. A path that exists counts as success only if it is a folder.
bool makeDirs(const std::string& dir, mode_t mode)
{
    struct stat st{};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = dirOf(dir);
    if (parent != dir && !makeDirs(parent, mode)) return false;
    // EEXIST means that another process made the folder between the stat and this call.
    return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& text)
{
    // write may take only part of the text or be interrupted by a signal, so the loop goes on from
    // what has been written.
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

DWORD ErrnoToRegError(int err)
{
    // A file system mounted read-only is reported like missing permission; every other code goes
    // through the general table.
    if (err == EROFS) return ERROR_ACCESS_DENIED;
    return ErrorFromErrno(err);
}

HiveFile::HiveFile(std::u16string rootName, bool privateFile) : m_rootName(std::move(rootName)), m_private(privateFile)
{
    m_root.id = NewKeyId();
    m_root.lastWrite = Now();
}

HiveFile::~HiveFile()
{
    // Closing the lock file also gives up a lock still held through it.
    UnmapCounter();
    if (m_lockFd >= 0) ::close(m_lockFd);
    Hold(-1);
}

// Switches to another file and drops everything tied to the old one: lock, counter mapping, held
// descriptor, damage flags and tree. Giving the current path again does nothing and keeps the
// loaded tree.
void HiveFile::SetPath(const std::string& path)
{
    if (path == m_path) return;
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    UnmapCounter();
    // A time far in the past, so that the next interval checks for mapping and looking pass at
    // once.
    m_lastMapTryMs = m_lastLookMs = -(1LL << 40);
    Touch();
    m_path = path;
    Hold(-1);
    m_lockDepth = 0;
    m_damaged = m_unreadable = false;
    // The root keeps its id across the switch, while all keys below it are freed.
    uint64_t rootId = m_root.id;
    m_root = Key{};
    m_root.id = rootId;
    m_root.lastWrite = Now();
    Invalidate();
}

// A missing file gets a valid stamp too, without exists set. Absence is thus a state that can be
// compared, and a file that appears later differs from it.
HiveFile::Stamp HiveFile::StampOf(const std::string& path)
{
    Stamp s;
    s.valid = true;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

namespace {

// Which hive files may have changed since their hive last looked, from one inotify instance
// watching their folders. The kernel queues an event within the write or rename that causes it,
// so a change another process has finished is always seen; a question costs one read of the
// queue instead of a look at each file. Used under the registry's lock.
class FolderWatch
{
public:
    static FolderWatch& Get()
    {
        static FolderWatch watch;
        return watch;
    }

    // Starts watching the file's folder; without inotify or a folder, every question says yes.
    void Watch(const std::string& path)
    {
        // No descriptor means that inotify is not available. Watch then does nothing and
        // MayHaveChanged answers yes, so callers fall back to comparing stamps.
        if (m_fd < 0) return;
        const std::string dir = FolderOf(path);
        // One watch serves all files in a folder, so a second hive there adds nothing.
        if (m_wdOf.count(dir)) return;
        const int wd = ::inotify_add_watch(m_fd, dir.c_str(),
                                           IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                               IN_ONLYDIR);
        if (wd < 0) return;
        m_wdOf[dir] = wd;
        m_dirOf[wd] = dir;
    }

    // Whether the file may have changed since the last question about it, as of the last
    // CatchUp.
    bool MayHaveChanged(const std::string& path)
    {
        if (m_fd < 0) return true;
        if (!m_wdOf.count(FolderOf(path))) return true;
        // Asking uses up the mark: the next answer is no until another event for this path is
        // drained. The path must be spelled as in the set, folder, slash and name, such as
        // /a/b.reg for a file in /a.
        return m_changed.erase(path) > 0;
    }

    // Takes in what has happened so far.
    void CatchUp()
    {
        if (m_fd >= 0) Drain();
    }

private:
    FolderWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // A forked child shares the queue with its parent: each would take the other's events.
        // The child starts a queue of its own instead.
        ::pthread_atfork(nullptr, nullptr, [] { Get().m_forked = true; });
    }

    void Drain()
    {
        // Closing the child's descriptor leaves the parent's queue alone. The cleared maps make
        // every file count as possibly changed until its folder is watched again.
        if (m_forked) {
            m_forked = false;
            ::close(m_fd);
            m_dirOf.clear();
            m_wdOf.clear();
            m_changed.clear();
            m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_fd < 0) return;
        }
        DrainQueue();
    }

    static std::string FolderOf(const std::string& path)
    {
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos) return ".";
        return slash == 0 ? "/" : path.substr(0, slash);
    }

    void DrainQueue()
    {
        // The alignment allows the cast to inotify_event below. read fails if the buffer cannot
        // hold the next event, and 8192 bytes have ample room for one with the longest file name.
        alignas(inotify_event) char buf[8192];
        while (true) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return;  // EAGAIN: nothing more has happened
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                // Events vary in length, since the name follows the fixed part, so the position
                // moves on by both. It is advanced first because the branches below use continue.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    Forget();  // events were lost: every file counts as changed
                    continue;
                }
                const auto dir = m_dirOf.find(e->wd);
                // Events of a removed watch can still be queued, among them the IN_IGNORED that
                // follows inotify_rm_watch; they are skipped here.
                if (dir == m_dirOf.end()) continue;
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                    // the folder went: its files are looked at again until it is watched anew
                    if (!(e->mask & IN_IGNORED)) ::inotify_rm_watch(m_fd, e->wd);
                    m_wdOf.erase(dir->second);
                    m_dirOf.erase(dir);
                    continue;
                }
                // Events without a name concern the folder itself. The others mark one path, and
                // repeated events for it collapse into a single entry.
                if (e->len) m_changed.insert(dir->second + "/" + e->name);
            }
        }
    }

    // With no folder known, MayHaveChanged says yes for every file until Refresh calls Watch for
    // its folder again.
    void Forget()
    {
        for (const auto& [wd, dir] : m_dirOf) ::inotify_rm_watch(m_fd, wd);
        m_dirOf.clear();
        m_wdOf.clear();
        m_changed.clear();
    }

    int m_fd;
    bool m_forked = false;
    // Folder to watch descriptor. It and m_dirOf mirror each other and must be changed together.
    std::unordered_map<std::string, int> m_wdOf;
    std::unordered_map<int, std::string> m_dirOf;
    // Paths with an event that no question has used up yet.
    std::unordered_set<std::string> m_changed;
};

}  // namespace

void HiveFile::CatchUp() { FolderWatch::Get().CatchUp(); }

namespace {

// Other programs may edit a hive file without moving its counter; the folder's watch is asked
// about them when the coarse clock has moved on by this much since the last look.
constexpr long long kOutsideLookMs = 1;

// The coarse clock moves once per kernel tick, so with a threshold of 1 ms a hive looks outside
// about once per tick however often it is asked.
long long coarseMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

namespace {
std::atomic<int> g_lookAtEveryCall{-1};  // -1: not asked yet
}

bool LooksAtEveryCall()
{
    // Relaxed order is enough, since no other data is published through this flag. Threads that
    // meet at the first call read the same environment.
    int v = g_lookAtEveryCall.load(std::memory_order_relaxed);
    if (v < 0) {
        const char* e = std::getenv("PRAXIUM_REGISTRY_LOOK_ALWAYS");
        // Unset, empty and "0" mean no; any other text means yes.
        v = e && *e && std::strcmp(e, "0") != 0 ? 1 : 0;
        g_lookAtEveryCall.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

void SetLookAtEveryCall(bool always) { g_lookAtEveryCall.store(always ? 1 : 0, std::memory_order_relaxed); }

// The acquire pairs with the release in BumpCounter. Without a mapping the result is 0, which says
// nothing about changes, so NeedsRefresh tests m_counter on its own.
uint64_t HiveFile::CounterNow() const
{
    return m_counter ? std::atomic_ref<uint64_t>(*m_counter).load(std::memory_order_acquire) : 0;
}

// Maps the first eight bytes of the lock file. The mapping outlives fd, which the caller still
// owns and may close. On any failure an earlier mapping stays in use.
void HiveFile::MapCounter(int fd, bool writable)
{
    struct stat st{};
    // a shorter lock file has no counter yet (its first writer makes room for it)
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(uint64_t))) return;
    const auto dev = static_cast<unsigned long long>(st.st_dev);
    const auto ino = static_cast<unsigned long long>(st.st_ino);
    // The same file is mapped again only to gain write access, when a reader's read-only mapping
    // is followed by Lock.
    if (m_counter && m_counterDev == dev && m_counterIno == ino && (m_counterWritable || !writable)) return;
    void* p = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return;
    // Must be worked out before UnmapCounter, which clears the device and inode.
    const bool sameFile = m_counter && m_counterDev == dev && m_counterIno == ino;
    UnmapCounter();
    m_counter = static_cast<uint64_t*>(p);
    m_counterWritable = writable;
    m_counterDev = dev;
    m_counterIno = ino;
    // another counter says nothing about what was seen through the old one
    if (!sameFile) m_lookAtFile = true;
}

// Gets a mapping for a reader without taking the lock, writable if permissions allow, otherwise
// read-only, which is enough to notice changes. If it fails, Refresh tries again later.
void HiveFile::TryMapCounter()
{
    const std::string lockPath = m_path + ".lock";
    bool writable = true;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    // Asked with the effective user's rights, so that the lock file is made only in an existing
    // folder that this process may write to.
    if (fd < 0 && errno == ENOENT && ::faccessat(AT_FDCWD, dirOf(m_path).c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
        // a hive nobody wrote through the registry yet: the reader makes the lock file (never
        // its folder), so that the first writer's change is noticed like every later one
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, m_private ? 0600 : 0644);
    }
    struct stat st{};
    // growing only: a writer that made room first keeps its count
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(uint64_t)))
        (void)::ftruncate(fd, sizeof(uint64_t));
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return;
    MapCounter(fd, writable);
    ::close(fd);
}

void HiveFile::UnmapCounter()
{
    if (m_counter) ::munmap(m_counter, sizeof(uint64_t));
    m_counter = nullptr;
    m_counterWritable = false;
    m_counterDev = m_counterIno = 0;
}

void HiveFile::BumpCounter()
{
    // called under the writers' lock, after the file was replaced or moved
    if (m_counter && m_counterWritable) {
        std::atomic_ref<uint64_t>(*m_counter).fetch_add(1, std::memory_order_release);
        return;
    }
    // no writable mapping: readers only ask whether the bytes differ
    if (m_lockFd < 0) return;
    // Reading, adding and writing back are separate steps, which is sound only because the lock
    // keeps other writers out. A short read counts as zero.
    uint64_t v = 0;
    if (::pread(m_lockFd, &v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) v = 0;
    ++v;
    (void)::pwrite(m_lockFd, &v, sizeof v, 0);
}

// The cheap question before Refresh. It says yes if there is no stamp or mapping, a look was
// requested, the counter moved or the outside interval is over. In the usual quiet case it costs a
// memory read and a look at the coarse clock.
bool HiveFile::NeedsRefresh()
{
    if (m_path.empty()) return false;
    // read before the look, so that a writer that moves it after the look is noticed next time
    m_askedCount = CounterNow();
    if (!m_stamp.valid || !m_counter || m_lookAtFile || m_askedCount != m_seenCount || LooksAtEveryCall()) return true;
    // With the last look at 1000 ms, a call at 1000 is answered no and one at 1004 yes.
    return coarseMs() - m_lastLookMs >= kOutsideLookMs;
}

// Brings the tree up to date and reloads only if the stamp differs. With caughtUp the caller has
// already run NeedsRefresh, whose counter value is used here, and then CatchUp, which can serve
// several hives at once.
void HiveFile::Refresh(bool caughtUp)
{
    if (m_path.empty()) return;
    FolderWatch& watch = FolderWatch::Get();
    // The counter is read before the queue is drained. In the other order a change between the two
    // would be recorded as seen although its event had not been taken in.
    uint64_t count = caughtUp ? m_askedCount : CounterNow();
    if (!caughtUp) watch.CatchUp();
    const long long now = coarseMs();
    m_lastLookMs = now;
    if (!m_counter && now - m_lastMapTryMs >= kOutsideLookMs) {
        m_lastMapTryMs = now;
        TryMapCounter();
        if (m_counter) count = CounterNow();  // read before the look at the file below
    }
    // Comes after the mapping attempt, because a new counter file sets m_lookAtFile and so forces
    // a look in this same call.
    const bool lookAtFile = m_lookAtFile || !m_stamp.valid;
    m_lookAtFile = false;
    // Asked even if a look is due anyway, so that a pending mark is used up and does not cause a
    // second look.
    const bool mayHaveChanged = watch.MayHaveChanged(m_path);
    if (!lookAtFile && !mayHaveChanged) {
        m_seenCount = count;
        return;
    }
    // watched before the look, so that a change after it is seen at the next question
    watch.Watch(m_path);
    // Events from this process's own Save end here: Save stored the stamp of the file it wrote, so
    // the two agree and nothing is reloaded.
    if (m_stamp.valid && StampOf(m_path) == m_stamp) {
        m_seenCount = count;
        return;
    }
    Load();
    // This is the count from before the load. A writer that finishes meanwhile leaves the counter
    // ahead of it, and the next question leads to another look.
    m_seenCount = count;
}

// Replaces the whole tree with what the file holds, or with an empty one if it is missing,
// unreadable or damaged. Ids carry over by name, but Key pointers below the root die in every
// case.
void HiveFile::Load()
{
    Touch();
    Key fresh;
    fresh.name = m_root.name;
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        Stamp s = StampOf(m_path);
        // A missing file is just an empty hive and is not reported. Another failure is printed
        // only when the stamp has changed, so repeated refreshes do not repeat the message.
        if (err != ENOENT && err != ENOTDIR && !(m_stamp.valid && s == m_stamp))
            std::fprintf(stderr, "registry: cannot read %s: %s; its keys are not available\n", m_path.c_str(),
                         std::strerror(err));
        // With the file gone there is nothing left for Save to protect.
        if (err == ENOENT) m_damaged = false;
        Hold(-1);
        // a file that exists but cannot be read is never replaced by what this process has
        m_unreadable = err != ENOENT && err != ENOTDIR;
        CarryIds(fresh, m_root);
        m_root = std::move(fresh);
        m_root.lastWrite = Now();
        m_stamp = s;
        return;
    }
    // the stamp of what is actually read: a rename by another writer cannot mix two versions
    Stamp s;
    s.valid = true;
    struct stat st{};
    std::string bytes;
    if (::fstat(fd, &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = static_cast<unsigned long long>(st.st_size);
        s.mtimeSec = st.st_mtim.tv_sec;
        s.mtimeNsec = st.st_mtim.tv_nsec;
    }
    char buf[65536];
    bool readFailed = false;
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            readFailed = true;
            break;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    // Holding the file open keeps its inode number from being reused by a later version, so
    // that a changed inode always means a changed file, however coarse the file times are.
    Hold(fd);
    m_unreadable = readFailed;
    if (readFailed) {
        std::fprintf(stderr, "registry: cannot read %s: %s; its keys are not available\n", m_path.c_str(),
                     std::strerror(errno));
        CarryIds(fresh, m_root);
        m_root = std::move(fresh);
        m_stamp = s;
        return;
    }

    ParseError error;
    FILETIME fileTime = fileTimeOf(s.mtimeSec, s.mtimeNsec);
    if (ParseHiveText(bytes, m_rootName, fresh, error)) {
        // Runs only after a complete parse, so a damaged file cannot hand over ids for half a
        // tree.
        CarryIds(fresh, m_root);
        // keys read from the file were last written when the file was
        struct Stamper
        {
            static void apply(Key& k, const FILETIME& t)
            {
                k.lastWrite = t;
                for (auto& [n, sub] : k.subkeys) apply(*sub, t);
            }
        };
        Stamper::apply(fresh, fileTime);
        m_damaged = false;
        m_root = std::move(fresh);
        m_stamp = s;
        return;
    }
    m_damaged = false;
    Key empty;
    empty.name = m_root.name;
    CarryIds(empty, m_root);
    m_root = std::move(empty);
    m_root.lastWrite = Now();
    // Must be set before SetAside, because MoveDamagedAside compares the file on disk with this
    // stamp before it renames it.
    m_stamp = s;
    SetAside(error);
}

// Renames the damaged file to .bad, replacing an earlier one. SetAside tries it at once and Save
// tries it again; until it succeeds m_damaged stays set and Save refuses to write.
bool HiveFile::MoveDamagedAside()
{
    bool moved = false;
    if (Writable() && Lock() == ERROR_SUCCESS) {
        // only the very file that failed to parse is moved; a writer may have replaced it since
        Stamp now = StampOf(m_path);
        // Device and inode are enough here, since Load holds the damaged file open and its inode
        // number cannot pass to another file.
        if (now.exists && now.dev == m_stamp.dev && now.ino == m_stamp.ino &&
            ::rename(m_path.c_str(), (m_path + ".bad").c_str()) == 0) {
            moved = true;
            m_damaged = false;
            m_stamp = StampOf(m_path);
            // Tells other processes that the file is gone from its name.
            BumpCounter();
        }
        Unlock();
    }
    return moved;
}

void HiveFile::SetAside(const ParseError& error)
{
    std::string bad = m_path + ".bad";
    m_damaged = true;
    bool moved = MoveDamagedAside();
    if (moved)
        std::fprintf(stderr, "registry: %s is damaged (line %d: %s); it was kept as %s and an empty hive is used\n",
                     m_path.c_str(), error.line, error.what.c_str(), bad.c_str());
    else
        std::fprintf(stderr, "registry: %s is damaged (line %d: %s); it is left as it is and an empty hive is used\n",
                     m_path.c_str(), error.line, error.what.c_str());
}

// Save replaces the file by a rename, which needs write access to the folder. The file's own
// permission is asked for as well, so a file marked read-only is respected.
bool HiveFile::Writable() const
{
    if (m_path.empty() || m_forceReadOnly) return false;
    std::string dir = dirOf(m_path);
    struct stat st{};
    if (::stat(m_path.c_str(), &st) == 0)
        return ::faccessat(AT_FDCWD, m_path.c_str(), W_OK, AT_EACCESS) == 0 &&
               ::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) == 0;
    // the file is made on the first write: the nearest folder that exists must take it
    while (::stat(dir.c_str(), &st) != 0) {
        std::string parent = dirOf(dir);
        if (parent == dir) return false;
        dir = parent;
    }
    return S_ISDIR(st.st_mode) && ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Locks can be nested: only the outermost call takes the flock, and each success needs one Unlock.
// After an error the depth is still 0 and no Unlock is due.
DWORD HiveFile::Lock()
{
    if (m_lockDepth > 0) {
        ++m_lockDepth;
        return ERROR_SUCCESS;
    }
    if (m_path.empty()) return ERROR_PATH_NOT_FOUND;
    if (!makeDirs(dirOf(m_path), m_private ? 0700 : 0755)) return ErrnoToRegError(errno);
    if (m_lockFd >= 0 && m_lockPid != ::getpid()) {
        // a forked child shares the parent's open lock file, and with it the parent's lock
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    if (m_lockFd < 0) {
        m_lockPid = ::getpid();
        // The lock is on a file of its own because Save puts a new file in place of the hive; a
        // lock on the hive would stay with the replaced one.
        std::string lockPath = m_path + ".lock";
        m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, m_private ? 0600 : 0644);
        if (m_lockFd < 0) return ErrnoToRegError(errno);
    }
    // bounded wait: a writer holds the lock only while it rewrites one small file
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The non-blocking call is repeated every 2 ms so that the deadline can be checked; a blocking
    // flock could wait forever behind a stuck writer.
    while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return ErrnoToRegError(errno);
        if (std::chrono::steady_clock::now() >= deadline) return ERROR_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_lockDepth = 1;
    // the change counter at the start of the lock file (zeros until the first change)
    struct stat st{};
    if (::fstat(m_lockFd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(uint64_t)))
        (void)::ftruncate(m_lockFd, sizeof(uint64_t));
    // Maps the counter writable, so that BumpCounter can add to it in memory; a reader's read-only
    // mapping is replaced here.
    MapCounter(m_lockFd, true);
    return ERROR_SUCCESS;
}

void HiveFile::Unlock()
{
    // A call without a matching Lock is ignored. The file stays open for the next Lock.
    if (m_lockDepth == 0) return;
    if (--m_lockDepth == 0 && m_lockFd >= 0) ::flock(m_lockFd, LOCK_UN);
}

// Writes the whole tree to a temporary file and renames it over the hive, so that readers see
// either the old or the new version in full. The caller must hold Lock, on which the temporary
// file and the counter both depend.
DWORD HiveFile::Save()
{
    if (m_path.empty()) return ERROR_PATH_NOT_FOUND;
    // a damaged file that could not be moved aside yet is never overwritten
    if (m_damaged && !MoveDamagedAside()) return ERROR_CANTWRITE;
    // The tree is empty after a failed read, and saving it would wipe out the keys that are still
    // in the file.
    if (m_unreadable) return ERROR_CANTWRITE;
    std::string dir = dirOf(m_path);
    if (!makeDirs(dir, m_private ? 0700 : 0755)) return ErrnoToRegError(errno);
    std::string text = WriteHiveText(m_root, m_rootName);

    mode_t mode = m_private ? 0600 : 0644;
    struct stat st{};
    // An existing file hands its permission bits to its replacement, which would otherwise get the
    // default ones.
    if (::stat(m_path.c_str(), &st) == 0) mode = st.st_mode & 07777;

    // a fixed temporary name is safe: only the holder of the lock writes it
    std::string tmp = m_path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return ErrnoToRegError(errno);
    // fchmod sets the exact mode, which open would cut by the umask and would not apply to a
    // leftover temporary file. The fsync comes before the rename, or a crash could leave the
    // hive's name on a file whose data never reached the disk.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), m_path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return ErrnoToRegError(err);
    }
    // The rename itself is an entry in the folder and is durable only once the folder is synced. A
    // failure here is not reported, since the new file is already in place.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // The new version is held open like one that was loaded, so that its inode number stays taken.
    // Hold accepts the -1 of a failed open.
    Hold(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    m_stamp = StampOf(m_path);
    BumpCounter();
    // under the lock nobody else moves it: what memory holds is what the counter stands for
    m_seenCount = CounterNow();
    return ERROR_SUCCESS;
}

// Takes ownership of fd and closes the one held before; -1 means that nothing is held.
void HiveFile::Hold(int fd)
{
    if (m_heldFd >= 0) ::close(m_heldFd);
    m_heldFd = fd;
}

}  // namespace win32::reg

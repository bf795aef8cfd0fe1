/*
 * Parses a 32-bit .res image into a list of entries and defines how resource names are read and
 * compared. ParseResFile walks the image header by header, checking each size before it reads what
 * the size covers, then looks for duplicates and hands over the list in file order. Entries hold
 * offsets into the image rather than data, so the caller has to keep the bytes. CompareNames sets
 * the order used here for duplicates and by the modules for sorting and searching.
 */
#include "platform/resources/resfile.h"

#include "platform/mfc/cstring.h"

#include <algorithm>
#include <cstdio>

namespace res {

namespace {

// Fixed part of the header after TYPE and NAME: DataVersion, MemoryFlags, LanguageId, Version,
// Characteristics.
constexpr size_t kHeaderTail = 16;
// 32 bytes: the two sizes, then type and name in their 4-byte ordinal form, then the fixed fields.
constexpr size_t kMinHeader = 8 + 4 + 4 + kHeaderTail;

// Little-endian and without a bounds check; callers make sure the bytes exist. The same holds for
// rd32.
WORD rd16(std::span<const BYTE> b, size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }
DWORD rd32(std::span<const BYTE> b, size_t at)
{
    return static_cast<DWORD>(b[at]) | (static_cast<DWORD>(b[at + 1]) << 8) | (static_cast<DWORD>(b[at + 2]) << 16) |
           (static_cast<DWORD>(b[at + 3]) << 24);
}

// Rounds up to a multiple of four: 18 becomes 20, 20 stays.
size_t align4(size_t v) { return (v + 3) & ~static_cast<size_t>(3); }

std::string where(size_t offset, const char* what)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "resource file damaged at offset %zu: %s", offset, what);
    return buf;
}

// Reads TYPE or NAME from header bytes [at, end). Advances at past it.
bool readName(std::span<const BYTE> b, size_t& at, size_t end, ResName& out)
{
    if (at + 2 > end) return false;
    WORD first = rd16(b, at);
    // 0xFFFF marks an ordinal held in the next word, so FF FF 06 00 is ordinal 6. Any other first
    // word is already a character, or the terminator of an empty string, and the loop reads it
    // again.
    if (first == 0xFFFF) {
        if (at + 4 > end) return false;
        out = ResName::Id(rd16(b, at + 2));
        at += 4;
        return true;
    }
    std::u16string s;
    for (;;) {
        if (at + 2 > end) return false;  // no terminator inside the header
        WORD ch = rd16(b, at);
        at += 2;
        if (ch == 0) break;
        s += static_cast<char16_t>(ch);
    }
    out = ResName::Str(std::move(s));
    return true;
}

}  // namespace

// "#" alone, "#12x" and "#70000" stay names. Checking the limit after each digit also keeps n from
// overflowing on long digit strings.
ResName ResName::FromPointer(LPCTSTR p)
{
    auto v = reinterpret_cast<uintptr_t>(p);
    if ((v >> 16) == 0) return Id(static_cast<WORD>(v));
    std::u16string_view s(p);
    if (s.size() > 1 && s[0] == u'#') {
        uint32_t n = 0;
        bool digits = true;
        for (size_t i = 1; i < s.size() && digits; ++i) {
            if (s[i] < u'0' || s[i] > u'9') digits = false;
            else n = n * 10 + static_cast<uint32_t>(s[i] - u'0');
            if (n > 0xFFFF) digits = false;
        }
        if (digits) return Id(static_cast<WORD>(n));
    }
    return Str(std::u16string(s));
}

bool SameName(const ResName& a, const ResName& b) { return CompareNames(a, b) == 0; }

int CompareNames(const ResName& a, const ResName& b)
{
    // Ids rank after strings whatever their value.
    if (a.isId != b.isId) return a.isId ? 1 : -1;
    if (a.isId) return a.id == b.id ? 0 : (a.id < b.id ? -1 : 1);
    size_t n = std::min(a.text.size(), b.text.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = ToUpper16(a.text[i]);
        char16_t y = ToUpper16(b.text[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // When one string is the start of the other, the shorter comes first: "ICON" before "icons".
    if (a.text.size() == b.text.size()) return 0;
    return a.text.size() < b.text.size() ? -1 : 1;
}

bool ParseResFile(std::span<const BYTE> b, std::vector<ResEntry>& entries, std::string& error)
{
    entries.clear();
    error.clear();
    const size_t size = b.size();
    size_t at = 0;
    bool first = true;
    // Entries gather here and reach the caller at the very end, so a failure at any point leaves
    // the caller's list empty.
    std::vector<ResEntry> out;
    std::vector<size_t> offsets;  // of each entry's header, for messages

    while (at < size) {
        if (size - at < 8) {
            error = where(at, "truncated entry header");
            return false;
        }
        const DWORD dataSize = rd32(b, at);
        const DWORD headerSize = rd32(b, at + 4);
        if (headerSize < kMinHeader || (headerSize & 3) != 0) {
            error = where(at, "bad header size");
            return false;
        }
        // Compared with the bytes left instead of adding to at, so a huge size can't wrap round.
        // The data size is tested the same way.
        if (headerSize > size - at) {
            error = where(at, "header runs past the end");
            return false;
        }
        const size_t headerEnd = at + headerSize;
        if (dataSize > size - headerEnd) {
            error = where(at, "data runs past the end");
            return false;
        }

        ResEntry e;
        size_t p = at + 8;
        if (!readName(b, p, headerEnd, e.type) || !readName(b, p, headerEnd, e.name)) {
            error = where(at, "type or name runs past the header");
            return false;
        }
        // The fixed fields start on a DWORD boundary counted from the entry's start. An ordinal
        // type and the name "AB" end at 8 + 4 + 6 = 18, so the fields begin at 20.
        p = at + align4(p - at);
        if (p + kHeaderTail > headerEnd) {
            error = where(at, "header too short for its fields");
            return false;
        }
        e.dataVersion = rd32(b, p);
        e.memoryFlags = rd16(b, p + 4);
        e.language = rd16(b, p + 6);
        e.version = rd32(b, p + 8);
        e.characteristics = rd32(b, p + 12);
        e.dataOffset = headerEnd;
        e.dataSize = dataSize;

        if (first) {
            // a 32-bit resource file opens with an empty entry of type 0 and name 0
            if (dataSize != 0 || !e.type.isId || e.type.id != 0 || !e.name.isId || e.name.id != 0) {
                error = "not a 32-bit resource file (no leading empty entry)";
                return false;
            }
            first = false;
        } else {
            // out and offsets grow together, so one index serves both. The leading empty entry
            // goes into neither.
            out.push_back(std::move(e));
            offsets.push_back(at);
        }

        // the next entry starts DWORD-aligned; the last one may end without padding
        size_t next = align4(headerEnd + dataSize);
        // Clamped because rounding up can pass the end when the last entry has no padding.
        at = next < size ? next : size;
    }
    if (first) {
        error = "not a 32-bit resource file (empty)";
        return false;
    }
    // one type, name and language may occur once
    std::vector<size_t> order(out.size());
    // Sorts indices instead of the entries, which must keep their file order for the caller.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto cmp = [&](size_t x, size_t y) {
        const ResEntry& a = out[x];
        const ResEntry& c = out[y];
        if (int t = CompareNames(a.type, c.type)) return t < 0;
        if (int n = CompareNames(a.name, c.name)) return n < 0;
        if (a.language != c.language) return a.language < c.language;
        // Falls back to file position, so equal resources still have a definite order.
        return x < y;
    };
    std::sort(order.begin(), order.end(), cmp);
    // After sorting, duplicates are neighbours, so one pass over adjacent pairs finds them.
    for (size_t i = 1; i < order.size(); ++i) {
        const ResEntry& a = out[order[i - 1]];
        const ResEntry& c = out[order[i]];
        if (a.language == c.language && SameName(a.type, c.type) && SameName(a.name, c.name)) {
            // The larger index is the one later in the file, so the message points at the repeat
            // and not at the first occurrence.
            error = where(offsets[std::max(order[i - 1], order[i])], "duplicate resource");
            return false;
        }
    }
    entries = std::move(out);
    return true;
}

}  // namespace res

/*
 * Parses a version resource, a tree of nested length-prefixed blocks, and looks values up by
 * backslash-separated path. The opening calls lead to OpenData, which keeps a private copy of the
 * bytes once the root block has passed its checks. QueryValue walks that copy again on each call
 * with readBlock, so no tree is stored and the pointers it returns last only while the held bytes
 * stay unchanged. GetString makes two such lookups: the translation first, then the text filed
 * under it.
 */
#include "framework/fileversion.h"

#include <cstring>

namespace {

struct Block
{
    size_t start = 0;  // offset of the block
    size_t end = 0;    // offset after it
    UINT valueLength = 0;
    bool text = false;
    std::u16string key;
    size_t value = 0;     // offset of the value
    size_t children = 0;  // offset of the first child
};

// Low byte first. The caller must have checked that both bytes lie inside the buffer.
WORD word(const std::vector<BYTE>& b, size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }
size_t align4(size_t v) { return (v + 3) & ~size_t(3); }

// Reads the block header at `at`, bounded by `limit`.
bool readBlock(const std::vector<BYTE>& b, size_t at, size_t limit, Block& out)
{
    if (at + 6 > limit) return false;
    WORD length = word(b, at);
    // A length under 6 could not hold its own header. Refusing it also guarantees that a walk over
    // sibling blocks moves forward.
    if (length < 6 || at + length > limit) return false;
    out.start = at;
    out.end = at + length;
    out.valueLength = word(b, at + 2);
    out.text = word(b, at + 4) == 1;
    out.key.clear();
    size_t p = at + 6;
    for (;; p += 2) {
        // A key without a terminator inside its block makes the whole block unreadable.
        if (p + 2 > out.end) return false;
        char16_t c = word(b, p);
        if (!c) break;
        out.key += c;
    }
    // Values start on a four-byte boundary counted from the start of the buffer. For the root key
    // of 15 characters the terminator is at 36, so align4(38) puts the value at 40.
    out.value = align4(p + 2);
    // Text blocks give their value length in 16-bit units, binary ones in bytes.
    size_t bytes = out.text ? size_t(out.valueLength) * 2 : out.valueLength;
    if (out.value > out.end) out.value = out.end;
    if (out.value + bytes > out.end) bytes = out.end - out.value;
    out.valueLength = static_cast<UINT>(out.text ? bytes / 2 : bytes);
    out.children = align4(out.value + bytes);
    return true;
}

bool sameKey(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLower16(a[i]) != ToLower16(b[i])) return false;
    return true;
}

}  // namespace

bool CFileVersion::Open(const char16_t* path)
{
    m_block.clear();
    if (!path) return false;
    HMODULE module = LoadResourceModule(CString(path));
    if (!module) return false;
    // OpenData copies the bytes, so the module can be released straight afterwards.
    bool ok = OpenModule(module);
    FreeResourceModule(module);
    return ok;
}

bool CFileVersion::OpenModule(HMODULE module)
{
    m_block.clear();
    HRSRC res = FindResource(module, MAKEINTRESOURCE(1), RT_VERSION);
    if (!res) return false;
    std::span<const BYTE> bytes = ResourceBytes(module, res);
    return OpenData(bytes.data(), bytes.size());
}

bool CFileVersion::OpenData(const void* data, size_t size)
{
    m_block.clear();
    if (!data || size < 6) return false;
    std::vector<BYTE> b(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    Block root;
    if (!readBlock(b, 0, b.size(), root) || root.key != u"VS_VERSION_INFO") return false;
    // Stored only after the root check, so a refused block leaves the object empty and later
    // queries return false.
    m_block = std::move(b);
    return true;
}

bool CFileVersion::QueryValue(const char16_t* subBlock, const BYTE*& value, UINT& length, bool& isText) const
{
    value = nullptr;
    length = 0;
    isText = false;
    if (m_block.empty() || !subBlock) return false;
    Block cur;
    if (!readBlock(m_block, 0, m_block.size(), cur)) return false;
    std::u16string_view path = subBlock;
    size_t p = 0;
    // Each pass descends one level. A path of backslashes alone names no child and leaves cur at
    // the root, whose value is the fixed file information.
    while (p < path.size()) {
        while (p < path.size() && path[p] == u'\\') ++p;
        if (p >= path.size()) break;
        size_t e = path.find(u'\\', p);
        if (e == std::u16string_view::npos) e = path.size();
        std::u16string_view name = path.substr(p, e - p);
        p = e;
        bool found = false;
        for (size_t at = cur.children; at < cur.end;) {
            Block child;
            if (!readBlock(m_block, at, cur.end, child)) break;
            if (sameKey(child.key, name)) {
                cur = child;
                found = true;
                break;
            }
            // Siblings are aligned too, so the padding after a child is skipped before the next
            // header is read.
            at = align4(child.end);
        }
        if (!found) return false;
    }
    value = m_block.data() + cur.value;
    length = cur.valueLength;
    isText = cur.text;
    return true;
}

bool CFileVersion::GetString(const char16_t* name, CString& out) const
{
    const BYTE* v = nullptr;
    UINT len = 0;
    bool text = false;
    if (!QueryValue(u"\\VarFileInfo\\Translation", v, len, text) || len < 4) return false;
    WORD lang = static_cast<WORD>(v[0] | (v[1] << 8));
    WORD codePage = static_cast<WORD>(v[2] | (v[3] << 8));
    CString path;
    // Language and code page become the eight hex digits of the table name: bytes 09 04 B0 04 give
    // 0x0409 and 0x04b0, hence "040904b0".
    path.Format(u"\\StringFileInfo\\%04x%04x\\%s", lang, codePage, name ? name : u"");
    if (!QueryValue(path, v, len, text)) return false;
    std::u16string s;
    for (UINT i = 0; i < len; ++i) {
        char16_t c = static_cast<char16_t>(v[2 * i] | (v[2 * i + 1] << 8));
        if (!c) break;
        s += c;
    }
    out = CString(std::move(s));
    return true;
}

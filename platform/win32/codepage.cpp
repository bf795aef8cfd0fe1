/*
 * Converts text between UTF-8, UTF-16 and ANSI code pages. UTF-8 is coded by hand here, and other
 * pages go through iconv with UTF-16LE bytes as the common form. CP_ACP stands for a process-wide
 * page held in an atomic, which is read at each conversion, so a change by SetACP takes effect
 * from the next one. Input that cannot be converted is replaced and the conversion goes on.
 */
#include "platform/win32/codepage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace win32 {

namespace {
std::atomic<UINT> g_acp{1252};

// Expects a code point up to 0x10FFFF that is no surrogate; Utf16ToUtf8 sees to that. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string iconvName(UINT cp)
{
    if (cp == CP_ACP) cp = g_acp.load();
    switch (cp) {
    case CP_UTF8: return "UTF-8";
    // The byte order is named explicitly, so no byte order mark is involved.
    case 1200: return "UTF-16LE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 936: return "GBK";
    case 950: return "BIG5";
    case 932: return "SHIFT_JIS";
    case 949: return "CP949";
    default: return "CP" + std::to_string(cp);
    }
}

// Runs iconv over the whole input; an unconvertible unit is replaced and skipped.
bool runIconv(const std::string& to, const std::string& from, std::string_view in, std::string& out,
              size_t unitSize, std::string_view replacement)
{
    // Fails only when iconv does not know the pair of encodings, and then leaves out untouched for
    // the caller's fallback.
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Output is kept before the result is examined, since iconv may have converted part of the
        // input before it stopped.
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            // The buffer is full but src has already advanced, so the next pass carries on from
            // there.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace one unit and go on
            out.append(replacement);
            // The remainder can be shorter than a unit, and srcLeft must not wrap below zero.
            size_t skip = std::min(unitSize, srcLeft);
            src += skip;
            srcLeft -= skip;
        }
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    // A null input makes iconv write whatever returns a stateful encoding to its initial state.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    iconv_close(cd);
    return true;
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    // Enough for the worst case: one byte yields at most one unit, and a four-byte sequence yields
    // two.
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // A sequence cut off by the end of the input fails here, before the loop could read past
        // it.
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point each length may encode, which rejects overlong forms. C0 80
        // decodes to 0, below 0x80, and becomes two U+FFFD, one for each byte.
        static const char32_t minForLen[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            // Only the lead byte is skipped, so a good character behind it survives: E2 41 gives
            // U+FFFD and then "A".
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and whose lower ten give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate counts only with a low one right after it, and both are consumed
        // together. One on its own falls to the next branch and becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

namespace {

// Single-byte pages whose first 128 bytes are ASCII: their ASCII text needs no converter.
bool asciiBelow128(UINT cp)
{
    if (cp == CP_ACP) cp = g_acp.load();
    return (cp >= 1250 && cp <= 1258) || cp == 874 || cp == 20127 || cp == 28591;
}

}  // namespace

std::u16string CodePageToUtf16(std::string_view bytes, UINT codePage)
{
    std::string name = iconvName(codePage);
    // Tested on the resolved name, so CP_ACP takes this path too when the process page is UTF-8.
    if (name == "UTF-8") return Utf8ToUtf16(bytes);
    std::u16string prefix;
    if (asciiBelow128(codePage)) {
        // the ASCII run at the start is widened directly; a single-byte page can be cut anywhere
        size_t n = 0;
        while (n < bytes.size() && static_cast<unsigned char>(bytes[n]) < 0x80) ++n;
        prefix.resize(n);
        for (size_t i = 0; i < n; ++i) prefix[i] = static_cast<char16_t>(bytes[i]);
        if (n == bytes.size()) return prefix;
        bytes.remove_prefix(n);
    }
    std::string raw;
    static const char16_t repl = u'?';
    std::string_view replBytes(reinterpret_cast<const char*>(&repl), 2);
    if (!runIconv("UTF-16LE", name, bytes, raw, 1, replBytes)) {
        // unknown page: take bytes as Latin-1 rather than lose them
        std::u16string out = std::move(prefix);
        for (unsigned char c : bytes) out += static_cast<char16_t>(c);
        return out;
    }
    // The converted units follow the ASCII run. In page 1252 the bytes 41 80 give the prefix "A",
    // then raw bytes AC 20, joined low byte first to 0x20AC.
    std::u16string out = std::move(prefix);
    const size_t at = out.size();
    out.resize(at + raw.size() / 2);
    for (size_t i = 0; i < raw.size() / 2; ++i)
        out[at + i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                            (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    return out;
}

std::string Utf16ToCodePage(std::u16string_view text, UINT codePage)
{
    std::string name = iconvName(codePage);
    if (name == "UTF-8") return Utf16ToUtf8(text);
    // Laid out low byte first by hand to match the UTF-16LE named below, whatever the host's byte
    // order.
    std::string in(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        in[2 * i] = static_cast<char>(text[i] & 0xFF);
        in[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    std::string out;
    if (!runIconv(name, "UTF-16LE", in, out, 2, "?")) {
        // Without a converter, units below 0x100 are written as Latin-1 bytes.
        for (char16_t c : text) out += c < 0x100 ? static_cast<char>(c) : '?';
    }
    return out;
}

bool IsValidCodePage(UINT codePage)
{
    // Uses the same name mapping as the conversions, so it tests the converter that
    // CodePageToUtf16 would open.
    iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

UINT GetACP() { return g_acp.load(); }
void SetACP(UINT codePage) { g_acp.store(codePage); }

}  // namespace win32

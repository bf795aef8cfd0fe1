/*
 * Reads and writes the byte formats of the logon record and the visit log, and turns visits into
 * an XML summary of seconds per page. Numbers are stored little-endian and texts as counted UTF-16
 * strings, and each writer here must keep the field order of its reader. New logon records hold a
 * password hash; older kinds hold inverted text and are still accepted for checking.
 */
#include "shell/userrecords.h"

#include "platform/crypt/crypt.h"
#include "platform/win32/codepage.h"

#include <cstring>
#include <ctime>
#include <unordered_map>

namespace {

// A stream may report success with fewer bytes than asked for, so a short read counts as a failure
// too.
bool readExact(IStream* s, void* buf, ULONG n)
{
    ULONG got = 0;
    return SUCCEEDED(s->Read(buf, n, &got)) && got == n;
}

bool writeExact(IStream* s, const void* buf, ULONG n)
{
    ULONG put = 0;
    return SUCCEEDED(s->Write(buf, n, &put)) && put == n;
}

bool readU32(IStream* s, uint32_t& v)
{
    uint8_t b[4];
    if (!readExact(s, b, 4)) return false;
    // Put together byte by byte, so the host's byte order does not matter: 08 01 00 00 gives 264.
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool writeU32(IStream* s, uint32_t v)
{
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return writeExact(s, b, 4);
}

bool readU64(IStream* s, uint64_t& v)
{
    uint8_t b[8];
    if (!readExact(s, b, 8)) return false;
    v = 0;
    // Goes from the last byte to the first, because the highest byte is stored last.
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return true;
}

bool writeU64(IStream* s, uint64_t v)
{
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
    return writeExact(s, b, 8);
}

// The inverted text of an old record, up to its first zero.
std::u16string invertedText(const LogonRecord& r)
{
    std::u16string out;
    // The short record keeps 128 bytes in the ANSI code page, which become UTF-16 before each unit
    // is inverted.
    if (r.size == 136) {
        std::string ansi;
        for (size_t i = 0; i < 128 && r.field[i]; ++i) ansi.push_back(char(r.field[i]));
        std::u16string units = win32::CodePageToUtf16(ansi, win32::GetACP());
        for (char16_t c : units) {
            if (c == 0) break;
            out.push_back(char16_t(~c));
        }
        return out;
    }
    for (size_t i = 0; i + 1 < 256 && out.size() < 127; i += 2) {
        // The longer record keeps UTF-16 units directly: a stored 0xFFBE inverts to 0x0041, the
        // letter A.
        char16_t c = char16_t(r.field[i] | r.field[i + 1] << 8);
        if (c == 0) break;
        out.push_back(char16_t(~c));
    }
    return out;
}

}  // namespace

bool ReadCountedString(IStream* s, CString& text, bool* missing)
{
    text.Empty();
    if (missing) *missing = false;
    uint32_t n = 0;
    if (!readU32(s, n)) return false;
    // A count of zero means no string at all; an empty string has a count of 2 for its terminator.
    // Callers that care about the difference pass missing.
    if (n == 0) {
        if (missing) *missing = true;
        return true;
    }
    // The count is in bytes and must be even. The upper limit keeps a damaged count from asking
    // for a huge buffer.
    if (n == 1 || n > 1048576 || n % 2) return false;
    std::vector<uint8_t> b(n);
    if (!readExact(s, b.data(), n)) return false;
    if (b[n - 1] || b[n - 2]) return false;
    // The terminator is counted but not returned: 6 bytes give 6 / 2 - 1 = 2 characters.
    std::u16string t(n / 2 - 1, u'\0');
    for (size_t i = 0; i < t.size(); ++i) t[i] = char16_t(b[2 * i] | b[2 * i + 1] << 8);
    text = CString(t.data(), int(t.size()));
    return true;
}

bool WriteCountedString(IStream* s, const CString& text)
{
    // Two bytes per character plus the terminator, so "AB" has a count of 6 and the count is never
    // zero.
    const uint32_t n = uint32_t(text.GetLength()) * 2 + 2;
    std::vector<uint8_t> b(n, 0);
    for (int i = 0; i < text.GetLength(); ++i) {
        b[2 * i] = uint8_t(text[i]);
        b[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return writeU32(s, n) && writeExact(s, b.data(), n);
}

bool ReadLogonRecord(IStream* s, LogonRecord& r)
{
    // Cleared first, so nothing of an earlier record shows through. After a false result the
    // record may be partly filled and must not be used.
    r = LogonRecord{};
    if (!readU32(s, r.size) || !readU32(s, r.kind)) return false;
    if (r.size == 264) {
        if (!readExact(s, r.field.data(), 256)) return false;
        // The last course follows the field from kind 2 on; a kind 1 record ends with the field.
        if (r.kind >= 2 && !ReadCountedString(s, r.lastBook)) return false;
        return r.kind >= 1 && r.kind <= 3;
    }
    if (r.size == 136) return readExact(s, r.field.data(), 128) && r.kind >= 1 && r.kind <= 2;
    return false;
}

bool MakePasswordField(const CString& password, std::array<uint8_t, 256>& field)
{
    std::string hash = cryptsvc::HashPassword(std::u16string_view(password.GetString(), size_t(password.GetLength())));
    field.fill(0);
    // A hash must be shorter than the field, so that at least one zero follows it;
    // VerifyLogonPassword finds the end by that zero.
    if (hash.empty() || hash.size() >= 256) return false;
    std::memcpy(field.data(), hash.data(), hash.size());
    return true;
}

bool WriteLogonRecordField(IStream* s, const std::array<uint8_t, 256>& field, const CString& lastBook)
{
    // Size and kind are fixed here, so the field passed in must hold a hash from MakePasswordField
    // and not the inverted text of an old record.
    return writeU32(s, 264) && writeU32(s, 3) && writeExact(s, field.data(), 256) && WriteCountedString(s, lastBook);
}

bool WriteLogonRecord(IStream* s, const CString& password, const CString& lastBook)
{
    std::array<uint8_t, 256> field{};
    return MakePasswordField(password, field) && WriteLogonRecordField(s, field, lastBook);
}

bool VerifyLogonPassword(const LogonRecord& r, const CString& password)
{
    std::u16string_view typed(password.GetString(), size_t(password.GetLength()));
    // Only this form holds a hash; the other accepted ones go through invertedText below.
    if (r.size == 264 && r.kind == 3) {
        size_t len = 0;
        while (len < 256 && r.field[len]) ++len;
        return cryptsvc::VerifyPassword(std::string_view(reinterpret_cast<const char*>(r.field.data()), len), typed);
    }
    std::u16string stored = invertedText(r);
    // The lengths are compared first, because ConstantTimeEqual gets one byte count for both
    // texts.
    bool same = stored.size() == typed.size() &&
                cryptsvc::ConstantTimeEqual(stored.data(), typed.data(), stored.size() * sizeof(char16_t));
    // The recovered password is cleared from memory before the string is freed.
    cryptsvc::Wipe(stored);
    return same;
}

bool WriteVisitRecord(IStream* s, const VisitRecord& v)
{
    return WriteCountedString(s, v.course) && WriteCountedString(s, v.page) && writeU64(s, v.start) && writeU64(s, v.end);
}

std::vector<VisitRecord> ReadVisitRecords(IStream* s)
{
    std::vector<VisitRecord> out;
    for (;;) {
        VisitRecord v;
        bool missing = false;
        // The end of the stream is the normal way out. A record cut short ends the loop too, and
        // the complete ones before it are kept.
        if (!ReadCountedString(s, v.course, &missing) || missing) break;
        if (!ReadCountedString(s, v.page, &missing) || missing) break;
        if (!readU64(s, v.start) || !readU64(s, v.end)) break;
        out.push_back(std::move(v));
    }
    return out;
}

void CPageHistory::AddVisit(int64_t start, int64_t end)
{
    // The same start and end pair counts once, so a visit stored twice does not double the time.
    for (const auto& v : m_visits)
        if (v.start == start && v.end == end) return;
    m_visits.push_back({start, end});
    m_nTotalSeconds += end - start;
}

bool FileTimeToLocalSeconds(uint64_t fileTime, int64_t& seconds)
{
    constexpr uint64_t kEpoch = 116444736000000000ull;
    // An earlier time would wrap around in the unsigned subtraction below.
    if (fileTime < kEpoch || fileTime > 0x7FFFFFFFFFFFFFFFull) return false;
    // File times count in steps of 100 nanoseconds, so 50000000 steps after kEpoch make 5 seconds.
    time_t t = time_t((fileTime - kEpoch) / 10000000ull);
    struct tm local;
    if (!localtime_r(&t, &local)) return false;
    seconds = int64_t(t) + local.tm_gmtoff;
    return true;
}

CString EscapeXmlAttribute(const CString& text)
{
    CString out;
    // Goes through the source once, so the ampersands of inserted entities are not escaped again.
    for (int i = 0; i < text.GetLength(); ++i) {
        char16_t c = text[i];
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default:
            // control characters cannot stand in XML 1.0 text
            if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') out += u"&#xFFFD;";
            else out += c;
        }
    }
    return out;
}

CString BuildHistoryXml(const std::vector<VisitRecord>& visits, const CString& filter)
{
    std::unordered_map<std::u16string, CPageHistory> pages;
    // The map has no order of its own; this list keeps the pages in the order of their first
    // visit.
    std::vector<std::u16string> order;
    for (const VisitRecord& v : visits) {
        // Courses are compared without regard to case, while the page ids used as keys below must
        // match exactly.
        if (!filter.IsEmpty() && v.course.CompareNoCase(filter) != 0) continue;
        int64_t s = 0, e = 0;
        if (!FileTimeToLocalSeconds(v.start, s) || !FileTimeToLocalSeconds(v.end, e)) continue;
        std::u16string key(v.page.GetString(), size_t(v.page.GetLength()));
        auto [it, fresh] = pages.try_emplace(key);
        if (fresh) order.push_back(key);
        it->second.AddVisit(s, e);
    }
    CString xml = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<history>\r\n";
    for (const auto& key : order) {
        CString line;
        // Two visits of 30 and 45 seconds to one page give a single item with 75. The cast makes
        // the total fit the %d format.
        line.Format(u"  <item ident=\"%s\" seconds=\"%d\" />\r\n",
                    EscapeXmlAttribute(CString(key.c_str())), int32_t(pages[key].m_nTotalSeconds));
        xml += line;
    }
    xml += u"</history>\r\n";
    return xml;
}

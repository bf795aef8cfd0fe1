/*
 * Turns a file into lines of UTF-16 text, pulling its bytes through one 64 KB buffer. Both Open
 * overloads first close what was open; Start then fills the buffer, settles encoding and line-end
 * style from the first bytes, and leaves m_pos behind any mark. ReadLine picks the byte scanner or
 * the two-byte scanner, and these call Fill whenever the span from m_pos to m_end runs out, so a
 * line may be longer than the buffer. The scanners take off only the LF, while ReadLine deals with
 * the CR on either side of it.
 */
#include "framework/textfilereader.h"

#include "platform/win32/codepage.h"
#include "platform/win32/textunicode.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kHead = 1024;
// a line buffer grown past this is given back once its line is taken
constexpr size_t kKeepCapacity = 256 * 1024;

// Joins two bytes, low byte first, without needing alignment. The casts to unsigned char prevent
// sign extension: E9 00 must give 0x00E9, not 0xFFE9.
char16_t UnitAt(const char* p)
{
    return static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

}  // namespace

CTextFileReader::CTextFileReader() = default;
CTextFileReader::~CTextFileReader() = default;

void CTextFileReader::Open(LPCTSTR path)
{
    Close();
    auto file = std::make_unique<CFile>();
    CFileException error;
    // The throw comes before m_owned is set, so a failed open leaves the reader closed.
    if (!file->Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error)) throw error;
    m_owned = std::move(file);
    m_file = m_owned.get();
    Start();
}

void CTextFileReader::Open(CFile& file)
{
    Close();
    m_file = &file;
    Start();
}

void CTextFileReader::Close()
{
    // Abort closes the file without throwing. A file lent by the caller is not in m_owned and
    // stays open.
    if (m_owned) m_owned->Abort();
    m_owned.reset();
    m_file = nullptr;
    m_buf.clear();
    m_buf.shrink_to_fit();
    m_pos = m_end = 0;
    m_eof = false;
    m_wide = false;
    m_codePage = 0;
    m_style = CrLf;
    m_lastHadBreak = false;
    // Swapping with an empty temporary frees the memory, which clear() would keep.
    std::string().swap(m_raw);
    std::u16string().swap(m_units);
}

void CTextFileReader::Start()
{
    m_buf.resize(kChunk);
    try {
        // A read error must not leave the reader half open, so it is closed before the exception
        // goes on.
        Fill();
    } catch (...) {
        Close();
        throw;
    }
    const char* head = m_buf.data();
    const size_t n = std::min(m_end, kHead);

    size_t skip = 0;
    if (n >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xFE) {
        m_wide = true;
        skip = 2;
    } else if (n >= 2 && win32::IsTextUnicode(head, static_cast<int>(n), nullptr)) {
        m_wide = true;
    } else if (n >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
        skip = 3;
        m_codePage = CodePageUtf8;
    }
    // Close left the page at 0, so 0 here means that no mark was found and the ANSI page applies.
    if (m_wide) m_codePage = CodePageUtf16;
    else if (m_codePage == 0) m_codePage = win32::GetACP();
    m_pos = skip;

    // the style from the first line break among the first bytes
    m_style = CrLf;
    if (m_wide) {
        // Steps by whole units from behind the mark. For 0D 00 0A 00 the LF is found at offset 2
        // with a CR one unit before it, which gives CrLf.
        for (size_t i = skip; i + 1 < n; i += 2) {
            if (UnitAt(head + i) != u'\n') continue;
            if (i >= skip + 2 && UnitAt(head + i - 2) == u'\r') m_style = CrLf;
            else if (i + 3 < n && UnitAt(head + i + 2) == u'\r') m_style = LfCr;
            else m_style = Lf;
            break;
        }
    } else if (const void* lf = std::memchr(head + skip, '\n', n - skip)) {
        const size_t i = static_cast<size_t>(static_cast<const char*>(lf) - head);
        // The CR before the LF is tested first, so "\r\n\r" counts as CrLf and not as LfCr.
        if (i > skip && head[i - 1] == '\r') m_style = CrLf;
        else if (i + 1 < n && head[i + 1] == '\r') m_style = LfCr;
        else m_style = Lf;
    }
}

bool CTextFileReader::Fill()
{
    // The move shifts the unread bytes, so pointers into m_buf taken before a Fill are no longer
    // valid; the scanners fetch theirs again on each round.
    if (m_pos > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    if (m_eof || m_end == m_buf.size()) return false;
    const UINT got = m_file->Read(m_buf.data() + m_end, static_cast<UINT>(m_buf.size() - m_end));
    if (got == 0) m_eof = true;
    m_end += got;
    return got > 0;
}

bool CTextFileReader::ReadBytesLine(std::string& raw)
{
    bool any = false;
    for (;;) {
        // At the end of the file, any tells a last line without a break from no line at all:
        // "a\nb" gives two lines, and so does "a\nb\n".
        if (m_pos == m_end && !Fill()) return any;
        any = true;
        const char* s = m_buf.data() + m_pos;
        const size_t left = m_end - m_pos;
        const void* lf = std::memchr(s, '\n', left);
        if (!lf) {
            raw.append(s, left);
            m_pos = m_end;
            continue;
        }
        const size_t len = static_cast<size_t>(static_cast<const char*>(lf) - s);
        raw.append(s, len);
        m_pos += len + 1;
        m_lastHadBreak = true;
        return true;
    }
}

bool CTextFileReader::ReadUnitsLine(std::u16string& units)
{
    bool any = false;
    for (;;) {
        // A unit can be split between two reads. The single byte left over is moved to the front
        // by Fill and completed by the next read.
        if (m_end - m_pos < 2) {
            Fill();
            if (m_end - m_pos == 1 && m_eof) {
                // a half character at the very end stays visible as a replacement
                units += u'\uFFFD';
                m_pos = m_end;
                return true;
            }
            if (m_end - m_pos < 2) return any;
        }
        any = true;
        const char* base = m_buf.data();
        size_t i = m_pos;
        for (; i + 1 < m_end; i += 2) {
            const char16_t c = UnitAt(base + i);
            if (c == u'\n') {
                m_pos = i + 2;
                m_lastHadBreak = true;
                return true;
            }
            units += c;
        }
        m_pos = i;
    }
}

void CTextFileReader::SkipCrAfterLf()
{
    const size_t unit = m_wide ? 2 : 1;
    // The CR may not have been read yet when the LF was the last thing in the buffer.
    if (m_end - m_pos < unit) Fill();
    if (m_end - m_pos < unit) return;
    const bool cr = m_wide ? UnitAt(m_buf.data() + m_pos) == u'\r' : m_buf[m_pos] == '\r';
    if (cr) m_pos += unit;
}

BOOL CTextFileReader::ReadLine(CString& line)
{
    line.Empty();
    if (!m_file) return FALSE;
    // Saved so that a call at the end of the file does not disturb the answer: after "a\n" and a
    // FALSE, LastLineHadBreak() still tells of the line "a".
    const bool hadBreak = m_lastHadBreak;
    m_lastHadBreak = false;
    std::u16string text;
    if (m_wide) {
        m_units.clear();
        if (!ReadUnitsLine(m_units)) {
            m_lastHadBreak = hadBreak;
            return FALSE;
        }
        text.assign(m_units);
        if (m_units.capacity() > kKeepCapacity) std::u16string().swap(m_units);
    } else {
        m_raw.clear();
        if (!ReadBytesLine(m_raw)) {
            m_lastHadBreak = hadBreak;
            return FALSE;
        }
        // Decoding waits for the whole line, so a multi-byte character cut by the buffer's edge is
        // joined again first.
        if (m_codePage == CodePageUtf8) {
            text = win32::Utf8ToUtf16(m_raw);
        } else if (std::all_of(m_raw.begin(), m_raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            // every ANSI page holds ASCII as it is
            text.assign(m_raw.begin(), m_raw.end());
        } else {
            text = win32::CodePageToUtf16(m_raw, m_codePage);
        }
        if (m_raw.capacity() > kKeepCapacity) std::string().swap(m_raw);
    }
    // A last line without an LF keeps a trailing CR, because there it is not part of a line end.
    if (m_lastHadBreak) {
        // read in text mode: a CR before the LF is part of the line end
        if (!text.empty() && text.back() == u'\r') text.pop_back();
        // For "a\n\rb" this steps over the CR, which would otherwise start the next line as "\rb".
        if (m_style == LfCr) SkipCrAfterLf();
    }
    line = CString(std::move(text));
    return TRUE;
}

/*
 * Gathers UTF-16 text in a heap block and passes it on to a file, a string or the clipboard. The
 * write helpers go through sputn to xsputn, single characters may reach overflow, and both call
 * Reserve for room. The base class's put pointers mark the written part of m_block, so Reserve and
 * Detach must keep pointers, block and m_bytes in step.
 */
#include "framework/memstream.h"

#include "framework/windowhelpers.h"
#include "platform/mfc/ui/commdlg.h"

#include "platform/mfc/exceptions.h"
#include "platform/win32/codepage.h"
#include "platform/win32/runtimelocale.h"

#include <algorithm>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CMemStream::~CMemStream() { std::free(m_block); }

void CMemStream::Reserve(size_t chars)
{
    size_t free = static_cast<size_t>(epptr() - pptr());
    if (free >= chars) return;
    if (m_bytes >= 0xFFFFF7EFu) AfxThrowMemoryException();
    size_t used = static_cast<size_t>(pptr() - pbase());
    // realloc leaves the old block valid when it fails, so m_block is replaced only after the
    // check.
    auto* grown = static_cast<char16_t*>(std::realloc(m_block, m_bytes + kGrowBytes));
    if (!grown) AfxThrowMemoryException();
    m_block = grown;
    m_bytes += kGrowBytes;
    // setp puts the write position back at the start, and pbump returns it to the end of the text.
    // The first block of 2048 bytes holds 1024 characters.
    setp(m_block, m_block + m_bytes / sizeof(char16_t));
    pbump(static_cast<int>(used));
}

CMemStream::int_type CMemStream::overflow(int_type ch)
{
    // end-of-file only asks for a flush, and the block is all there is
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    Reserve(1);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return traits_type::not_eof(ch);
}

std::streamsize CMemStream::xsputn(const char_type* s, std::streamsize count)
{
    // whole runs at a time, growing by one block when the put area is full
    if (count <= 0) return 0;
    for (std::streamsize done = 0; done < count;) {
        // 1500 characters into an empty stream go as 1024, then 476 after a second block.
        Reserve(1);
        std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), count - done);
        traits_type::copy(pptr(), s + done, static_cast<size_t>(room));
        pbump(static_cast<int>(room));
        done += room;
    }
    return count;
}

void CMemStream::LocalizeDecimalPoint()
{
    const char16_t point = win32::RuntimeDecimalSeparator();
    if (point == u'.') return;
    // An empty stream has a null pbase. Every full stop counts: with a comma separator "1.5"
    // becomes "1,5", and one ending a sentence changes too.
    for (char16_t* p = pbase(); p && p < pptr() && *p; ++p)
        if (*p == u'.') *p = point;
}

bool CMemStream::SaveToFile(const char16_t* path, UINT codePage, bool report)
{
    try {
        std::string name = CString(path).ToUtf8();
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f) CFileException::ThrowErrno(errno, path);
        std::u16string_view text = GetText();
        std::string bytes;
        if (codePage == 1200) {
            bytes = "\xFF\xFE";
            // Low byte first, to match the mark: U+20AC is written as AC 20.
            for (char16_t ch : text) {
                bytes += static_cast<char>(ch & 0xFF);
                bytes += static_cast<char>(ch >> 8);
            }
        } else if (codePage == win32::CP_UTF8) {
            bytes = "\xEF\xBB\xBF" + win32::Utf16ToUtf8(text);
        } else {
            bytes = win32::Utf16ToCodePage(text, codePage);
        }
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // Saved at once, because fclose may change errno.
        int err = errno;
        // Buffered bytes may be written only now, so closing can fail too; an earlier write error
        // keeps its own code.
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) CFileException::ThrowErrno(err ? err : EIO, path);
        return true;
    } catch (const CFileException& e) {
        if (!report) throw;
        e.ReportError();
        return false;
    }
}

bool CMemStream::CopyToClipboard()
{
    // Asked first, since Detach clears m_block.
    const bool hadBlock = m_block != nullptr;
    std::u16string text = Detach();
    if (!hadBlock) return false;
    // the text ends at the writer's terminator, or at the end of what was written
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block) return false;
    auto* p = static_cast<char16_t*>(::GlobalLock(block));
    std::memcpy(p, text.c_str(), bytes);
    ::GlobalUnlock(block);
    // On success the clipboard owns the block; otherwise it is still ours to free.
    if (PutClipboardData(CF_UNICODETEXT, block, true)) return true;
    ::GlobalFree(block);
    return false;
}

std::u16string CMemStream::Detach()
{
    // Copied before the free, as GetText only views the block.
    std::u16string text(GetText());
    std::free(m_block);
    m_block = nullptr;
    m_bytes = 0;
    setp(nullptr, nullptr);
    return text;
}

void Write(CTextStreamBuf& sb, const char16_t* text, size_t count)
{
    if (!text) AfxThrowInvalidArgException();
    sb.sputn(text, static_cast<std::streamsize>(count));
}

void WriteString(CTextStreamBuf& sb, const char16_t* text)
{
    if (!text) AfxThrowInvalidArgException();
    Write(sb, text, std::char_traits<char16_t>::length(text));
}

void WriteAnsi(CTextStreamBuf& sb, const char* text, int byteCount)
{
    if (!text) AfxThrowInvalidArgException();
    // A count is an upper limit: the text also ends at a terminator before it.
    size_t n = byteCount < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(byteCount));
    std::u16string wide = win32::CodePageToUtf16(std::string_view(text, n), win32::CP_ACP);
    Write(sb, wide.data(), wide.size());
}

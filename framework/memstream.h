#pragma once
// A UTF-16 stream buffer that collects text in one block growing by 2048 bytes, to be saved
// to a file in a chosen code page.
#include "platform/mfc/cstring.h"

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

// UTF-16 text whose end-of-file value lies outside the characters: the standard char16_t traits
// use U+FFFF for it and turn a U+FFFF put by sputc or put into U+FFFD on its way to overflow.
struct CTextTraits : std::char_traits<char16_t>
{
    using int_type = std::uint_least32_t;
    static constexpr int_type eof() noexcept { return 0xFFFFFFFFu; }
    static constexpr int_type to_int_type(char_type c) noexcept { return c; }
    static constexpr char_type to_char_type(int_type i) noexcept { return static_cast<char_type>(i); }
    static constexpr bool eq_int_type(int_type a, int_type b) noexcept { return a == b; }
    static constexpr int_type not_eof(int_type i) noexcept { return i == eof() ? 0 : i; }
};
using CTextStreamBuf = std::basic_streambuf<char16_t, CTextTraits>;
using CTextOStream = std::basic_ostream<char16_t, CTextTraits>;

class CMemStream : public CTextStreamBuf
{
public:
    static constexpr size_t kGrowBytes = 2048;

    CMemStream() = default;
    ~CMemStream() override;
    CMemStream(const CMemStream&) = delete;
    CMemStream& operator=(const CMemStream&) = delete;

    // The characters written so far.
    std::u16string_view GetText() const { return std::u16string_view(pbase(), static_cast<size_t>(pptr() - pbase())); }
    size_t GetAllocatedBytes() const { return m_bytes; }

    // Replaces "." by the run-time decimal separator, up to the first character 0.
    void LocalizeDecimalPoint();
    // Writes everything in the buffer: 1200 UTF-16 with a byte-order mark, 65001 UTF-8 with
    // its mark, any other code page converted without a mark. With report, a file error is
    // shown and gives false; without, the CFileException passes on.
    bool SaveToFile(const char16_t* path, UINT codePage, bool report);
    // Hands the text over (shrunk to what was written); the stream is empty afterwards.
    std::u16string Detach();
    // Puts the text on the clipboard as Unicode text, emptying it first (PutClipboardData).
    // The stream is empty afterwards either way; a stream without text leaves the clipboard
    // alone and gives false.
    bool CopyToClipboard();

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char_type* s, std::streamsize count) override;

private:
    void Reserve(size_t chars);
    char16_t* m_block = nullptr;
    size_t m_bytes = 0;
};

// Append to any UTF-16 stream buffer. A null pointer raises CInvalidArgException.
void Write(CTextStreamBuf& sb, const char16_t* text, size_t count);
void WriteString(CTextStreamBuf& sb, const char16_t* text);
// 8-bit text in the ANSI code page; byteCount -1 counts up to the terminator.
void WriteAnsi(CTextStreamBuf& sb, const char* text, int byteCount = -1);

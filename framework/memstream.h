#pragma once
// A UTF-16 stream buffer that collects text in one block growing by 2048 bytes, to be saved
// to a file in a chosen code page.
#include "platform/mfc/cstring.h"

#include <streambuf>
#include <string>

class CMemStream : public std::basic_streambuf<char16_t>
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
void Write(std::basic_streambuf<char16_t>& sb, const char16_t* text, size_t count);
void WriteString(std::basic_streambuf<char16_t>& sb, const char16_t* text);
// 8-bit text in the ANSI code page; byteCount -1 counts up to the terminator.
void WriteAnsi(std::basic_streambuf<char16_t>& sb, const char* text, int byteCount = -1);

#pragma once
// The editors' text-file reader: a source file read line by line, its encoding (UTF-16LE,
// UTF-8 with its mark, else the thread's ANSI page) and line-end style found from its start.
#include "platform/mfc/file.h"

#include <memory>
#include <string>
#include <vector>

class CTextFileReader
{
public:
    enum LineEndStyle { CrLf = 0, LfCr = 1, Lf = 2 };
    static constexpr UINT CodePageUtf16 = 1200;
    static constexpr UINT CodePageUtf8 = 65001;

    CTextFileReader();
    ~CTextFileReader();
    CTextFileReader(const CTextFileReader&) = delete;
    CTextFileReader& operator=(const CTextFileReader&) = delete;

    // Opens the file and looks at its first 1024 bytes; throws CFileException.
    void Open(LPCTSTR path);
    // Reads a file the caller keeps open, from its current position.
    void Open(CFile& file);
    void Close();

    // The next line without its line end; FALSE at the end. Read errors throw CFileException.
    BOOL ReadLine(CString& line);
    // Whether the last line read was ended by a line break (false before the first line).
    bool LastLineHadBreak() const { return m_lastHadBreak; }

    // 1200 (UTF-16LE), 65001 (UTF-8) or the ANSI page the file is read in.
    UINT GetCodePage() const { return m_codePage; }
    // From the first line break: CR LF (also without any break), LF CR or LF alone.
    int GetLineEndStyle() const { return m_style; }

private:
    void Start();
    // Moves what is unread to the front and reads more; false when nothing more came.
    bool Fill();
    bool ReadBytesLine(std::string& raw);
    bool ReadUnitsLine(std::u16string& units);
    // After a line's LF: in the LF CR style the CR that follows belongs to the line end.
    void SkipCrAfterLf();

    std::unique_ptr<CFile> m_owned;
    CFile* m_file = nullptr;
    std::vector<char> m_buf;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
    bool m_wide = false;
    UINT m_codePage = 0;
    int m_style = CrLf;
    bool m_lastHadBreak = false;
    std::string m_raw;
    std::u16string m_units;
};

#pragma once
// The framework's files: a binary file over a POSIX descriptor, a memory file and a text file.
//
// File names go through the platform's path resolution (platform/win32/paths.h): "\" is a
// separator and a name that is not found exactly is matched without regard to case. Failures
// throw CFileException by value with the cause and the errno in m_lOsError.
#include "platform/mfc/exceptions.h"
#include "platform/mfc/object.h"

#include <cstdint>
#include <vector>

struct CFileStatus
{
    int64_t m_ctime = 0;  // status change, seconds since 1970-01-01 UTC
    int64_t m_mtime = 0;  // last write
    int64_t m_atime = 0;  // last access
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0;  // CFile::Attribute bits
    CString m_szFullName;  // absolute path as found on disk
};

class CFile : public CObject
{
    DECLARE_DYNAMIC(CFile)

public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        typeUnicode = 0x0400,  // CStdioFile: UTF-16LE text
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
        typeUtf8 = 0x100000,  // CStdioFile: UTF-8 text
    };
    enum Attribute : BYTE {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
    static constexpr int hFileNull = -1;

    CFile();
    // Uses an open descriptor; Close() closes it, the destructor does not.
    explicit CFile(int fd);
    // Opens or throws CFileException.
    CFile(LPCTSTR fileName, UINT openFlags);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE on failure, with the error in *error when given; never throws for a failed open.
    virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);

    // Bytes read; fewer than asked only at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual ULONGLONG GetPosition() const;
    // Writes the file's data to the device.
    virtual void Flush();
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();

    // The full path of the open file, its last component, and that without the extension.
    virtual CString GetFilePath() const { return m_strFileName; }
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual void SetFilePath(LPCTSTR path) { m_strFileName = path; }

    BOOL GetStatus(CFileStatus& status) const;
    static BOOL GetStatus(LPCTSTR fileName, CFileStatus& status);
    static void Remove(LPCTSTR fileName);
    // Fails when the new name exists, as on the original platform.
    static void Rename(LPCTSTR oldName, LPCTSTR newName);

    int m_hFile = hFileNull;

protected:
    [[noreturn]] void ThrowErrno(int err) const;
    void CheckOpen() const;

    CString m_strFileName;
    UINT m_nOpenFlags = 0;
    bool m_bCloseOnDelete = false;
};

// A file in memory. It grows in steps of at least the grow size (and geometrically, so large
// files are not copied once per step), or is attached to a block of memory it does not own.
class CMemFile : public CFile
{
    DECLARE_DYNAMIC(CMemFile)

public:
    explicit CMemFile(UINT growBytes = 1024);
    // With growBytes 0 the block's bytes are the file and it cannot grow.
    CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
    // Read-only view of external bytes.
    CMemFile(const BYTE* buffer, UINT size);
    ~CMemFile() override;

    // growBytes 0: the file is the block's content and cannot grow beyond it. Otherwise the file
    // starts empty inside the block and moves to memory of its own when it outgrows it (the
    // caller's block is never freed or reallocated).
    void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
    // The bytes are the file; writing throws CFileException(accessDenied).
    void Attach(const BYTE* buffer, UINT size);
    // Gives up the block and empties the file. A block the file allocated itself must be freed
    // with free(); an attached block is the caller's as before.
    BYTE* Detach();

    // A copy of the file's bytes.
    std::vector<BYTE> GetBytes() const;

    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }

private:
    void Grow(size_t newLength);
    void FreeOwned();

    BYTE* m_lpBuffer = nullptr;
    size_t m_nBufferSize = 0;
    size_t m_nFileSize = 0;
    size_t m_nPosition = 0;
    UINT m_nGrowBytes = 1024;
    bool m_bAutoDelete = true;  // the block is ours (malloc)
    bool m_bReadOnly = false;
};

// A text file. Text mode (the default) reads and writes the ANSI code page (win32::GetACP)
// with CR LF line ends, as the platform's text-mode files in a Unicode build; typeUnicode and
// typeUtf8 select UTF-16LE or UTF-8 text with the same line-end rule. typeBinary reads and
// writes UTF-16LE characters as they are, without line-end translation.
class CStdioFile : public CFile
{
    DECLARE_DYNAMIC(CStdioFile)

public:
    CStdioFile() = default;
    CStdioFile(LPCTSTR fileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr) override;

    // The next line without its line end; FALSE at the end of the file with nothing read.
    BOOL ReadString(CString& line);
    // At most maxChars - 1 characters of the next line, its "\n" kept; null at the end.
    LPTSTR ReadString(LPTSTR buffer, UINT maxChars);
    // Writes the text; in the text modes every "\n" becomes CR LF.
    void WriteString(LPCTSTR text);

    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    void SetLength(ULONGLONG newLength) override;
    void Close() override;
    void Abort() override;

private:
    enum class Encoding { Ansi, Utf16, Utf8, Binary };
    // Gives back read-ahead bytes to the descriptor so that its position is the logical one.
    void DropReadAhead();
    bool FillReadAhead();
    // Reads the raw bytes of one line including its "\n" (in code units of the encoding).
    bool ReadRawLine(std::string& raw);
    CString Decode(const std::string& raw) const;
    bool NextLine(CString& line);

    Encoding m_encoding = Encoding::Ansi;
    std::vector<char> m_readAhead;
    size_t m_readPos = 0;
    std::u16string m_pending;  // the rest of a line that did not fit the caller's buffer
};

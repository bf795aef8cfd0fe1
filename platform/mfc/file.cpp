/*
 * Implements descriptor-based, in-memory and text files behind one set of virtual methods, and
 * reports most failures as CFileException values carrying an errno. A path is resolved to its
 * native form first, then opened, and the object takes on the descriptor, flags and name only once
 * the open has succeeded. The text file puts a byte read-ahead on top of that descriptor, so the
 * descriptor can stand further on than the caller's position; writing, seeking and resizing move
 * it back before they act. The memory file keeps its own buffer, length and position and does its
 * reading and writing without a descriptor.
 */
#include "platform/mfc/file.h"

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {

// modeRead is 0, so it can't be tested as a bit. Mask with this first, then compare the result
// with one of the modes.
constexpr UINT kAccessMask = CFile::modeRead | CFile::modeWrite | CFile::modeReadWrite;
constexpr UINT kTypeMask = CFile::typeText | CFile::typeBinary | CFile::typeUnicode | CFile::typeUtf8;

int64_t seconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec); }

// Shared by both GetStatus overloads. The attributes are derived from POSIX facts: readOnly means
// the owner's write bit is off, whoever is asking, and hidden means the last component starts with
// a dot, as in "/home/.cfg".
void fillStatus(const struct stat& st, const std::string& native, CFileStatus& status)
{
    status.m_ctime = seconds(st.st_ctim);
    status.m_mtime = seconds(st.st_mtim);
    status.m_atime = seconds(st.st_atim);
    status.m_size = static_cast<ULONGLONG>(st.st_size);
    status.m_attribute = CFile::normal;
    if (S_ISDIR(st.st_mode)) status.m_attribute |= CFile::directory;
    if (!(st.st_mode & S_IWUSR)) status.m_attribute |= CFile::readOnly;
    size_t slash = native.rfind('/');
    // The size check keeps a path that ends in "/" from being indexed past its last character.
    if (slash != std::string::npos && slash + 1 < native.size() && native[slash + 1] == '.')
        status.m_attribute |= CFile::hidden;
    status.m_szFullName = CString(win32::Utf8ToUtf16(native));
}

// The exception for a failed path function, from its last error and errno.
[[noreturn]] void throwPathError(DWORD error, int err, LPCTSTR name)
{
    CString n(name ? name : u"");
    switch (error) {
    case ERROR_FILE_NOT_FOUND: throw CFileException(CFileException::fileNotFound, ENOENT, n);
    case ERROR_PATH_NOT_FOUND: throw CFileException(CFileException::badPath, ENOENT, n);
    case ERROR_INVALID_NAME: throw CFileException(CFileException::badPath, EINVAL, n);
    case ERROR_ALREADY_EXISTS: throw CFileException(CFileException::accessDenied, EEXIST, n);
    default:
        if (err == 0) throw CFileException(CFileException::genericException, err, n);
        throw CFileException(CFileException::ErrnoToCause(err), err, n);
    }
}

}  // namespace

// ---- CFile ----

CFile::CFile() = default;

// m_bCloseOnDelete stays false, so the destructor leaves the descriptor open. The real access mode
// isn't queried; modeReadWrite lets both Read and Write past their mode checks, and the system
// call then decides.
CFile::CFile(int fd) : m_hFile(fd), m_nOpenFlags(modeReadWrite) {}

CFile::CFile(LPCTSTR fileName, UINT openFlags)
{
    CFileException e;
    // The exception is collected in a local and thrown by value. The qualified call states that no
    // derived override can run while the base is being constructed.
    if (!CFile::Open(fileName, openFlags, &e)) throw e;
}

CFile::~CFile()
{
    // Abort is used rather than Close because Close can throw, which must not happen in a
    // destructor.
    if (m_hFile != hFileNull && m_bCloseOnDelete) CFile::Abort();
}

// Whatever was open is closed first, even if the new open then fails, so after a failure the
// object is closed and has no name. Members are filled in only at the end, once nothing more can
// be refused.
BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error)
{
    if (m_hFile != hFileNull) Abort();
    m_strFileName.Empty();
    const CString given(fileName ? fileName : u"");
    // Always yields FALSE, so each failing branch can return it directly; a null error pointer
    // just drops the details.
    auto failWith = [&](int cause, int err) {
        if (error) *error = CFileException(cause, err, given);
        return FALSE;
    };

    std::string native;
    const DWORD resolved = win32::ResolvePath(given.str(), native);
    // Only an invalid name stops here. Other results go on to open(), since a name that was not
    // found may be about to be created with modeCreate.
    if (resolved == ERROR_INVALID_NAME) return failWith(CFileException::badPath, EINVAL);

    int flags = O_CLOEXEC;
    switch (openFlags & kAccessMask) {
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    // Example: modeCreate | modeWrite gives O_CREAT | O_TRUNC | O_WRONLY and empties an existing
    // file; adding modeNoTruncate keeps its content.
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
    }
    // sharing modes are accepted; POSIX has no mandatory sharing to map them to
    int fd;
    // A signal can interrupt open() before it has done anything, so EINTR means try again, not
    // failure.
    do {
        fd = ::open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int err = errno;
        // a missing folder on the way is a bad path, not a missing file
        if (err == ENOENT && resolved == ERROR_PATH_NOT_FOUND) return failWith(CFileException::badPath, err);
        return failWith(CFileException::ErrnoToCause(err), err);
    }
    struct stat st;
    // POSIX lets a directory be opened for reading, so it has to be recognised and refused after
    // the open.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failWith(CFileException::accessDenied, EISDIR);
    }
    m_hFile = fd;
    m_bCloseOnDelete = true;
    m_nOpenFlags = openFlags;
    m_strFileName = CString(win32::Utf8ToUtf16(native));
    return TRUE;
}

void CFile::ThrowErrno(int err) const
{
    int cause = CFileException::ErrnoToCause(err);
    // In descriptor calls these two errors mostly mean a bad offset or a descriptor that can't
    // seek, so they override the general mapping.
    if (err == EINVAL || err == ESPIPE) cause = CFileException::badSeek;
    throw CFileException(cause, err, m_strFileName);
}

void CFile::CheckOpen() const
{
    if (m_hFile == hFileNull) throw CFileException(CFileException::invalidFile, EBADF, m_strFileName);
}

// One read() may return less than asked, so the loop runs until count is reached or the file ends.
// With count 10, a first read of 4 is followed by a request for the other 6 at out + 4.
UINT CFile::Read(void* buffer, UINT count)
{
    CheckOpen();
    if ((m_nOpenFlags & kAccessMask) == modeWrite) throw CFileException(CFileException::accessDenied, EBADF, m_strFileName);
    BYTE* out = static_cast<BYTE*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(m_hFile, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<UINT>(done);
}

void CFile::Write(const void* buffer, UINT count)
{
    CheckOpen();
    if ((m_nOpenFlags & kAccessMask) == modeRead)
        throw CFileException(CFileException::accessDenied, EBADF, m_strFileName);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_hFile, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        // Zero progress on a non-empty write is reported as a full disk; looping on it might never
        // end.
        if (n == 0) ThrowErrno(ENOSPC);
        done += static_cast<size_t>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    CheckOpen();
    // Any value other than current or end counts as begin.
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
    if (r < 0) ThrowErrno(errno);
    return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetLength() const
{
    CheckOpen();
    struct stat st;
    if (fstat(m_hFile, &st) != 0) ThrowErrno(errno);
    if (S_ISREG(st.st_mode)) return static_cast<ULONGLONG>(st.st_size);
    // devices: ask by seeking; pipes and sockets cannot say
    off_t here = ::lseek(m_hFile, 0, SEEK_CUR);
    if (here < 0) ThrowErrno(errno);
    off_t endPos = ::lseek(m_hFile, 0, SEEK_END);
    // Saved before the position is restored, because that second lseek() can overwrite errno.
    int err = errno;
    ::lseek(m_hFile, here, SEEK_SET);
    if (endPos < 0) ThrowErrno(err);
    return static_cast<ULONGLONG>(endPos);
}

void CFile::SetLength(ULONGLONG newLength)
{
    CheckOpen();
    // A larger value would turn negative in the cast to off_t.
    if (newLength > static_cast<ULONGLONG>(LLONG_MAX)) ThrowErrno(EFBIG);
    if (::ftruncate(m_hFile, static_cast<off_t>(newLength)) != 0) ThrowErrno(errno);
}

ULONGLONG CFile::GetPosition() const
{
    CheckOpen();
    off_t r = ::lseek(m_hFile, 0, SEEK_CUR);
    if (r < 0) ThrowErrno(errno);
    return static_cast<ULONGLONG>(r);
}

void CFile::Flush()
{
    if (m_hFile == hFileNull) return;
    // EINVAL and EROFS mean the descriptor doesn't support syncing, as with a pipe, so they are
    // not treated as lost data.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno);
}

// The members are reset before close() is called, so the object counts as closed even when this
// throws. The name is copied first because the exception still needs it.
void CFile::Close()
{
    if (m_hFile == hFileNull) return;
    int fd = m_hFile;
    m_hFile = hFileNull;
    m_bCloseOnDelete = false;
    CString name = m_strFileName;
    m_strFileName.Empty();
    // EINTR is neither retried nor reported: on Linux the descriptor is already released, and a
    // second close() could hit one that another thread has just opened.
    if (::close(fd) != 0 && errno != EINTR) {
        int err = errno;
        throw CFileException(CFileException::ErrnoToCause(err), err, name);
    }
}

// Closes a wrapped descriptor too; m_bCloseOnDelete is consulted only by the destructor.
void CFile::Abort()
{
    if (m_hFile != hFileNull) ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = false;
    m_strFileName.Empty();
}

CString CFile::GetFileName() const
{
    const std::u16string& p = m_strFileName.str();
    size_t slash = p.find_last_of(u"/\\");
    return CString(slash == std::u16string::npos ? p : p.substr(slash + 1));
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(u'.');
    // A dot at index 0 doesn't start an extension: ".profile" stays whole, while "a.tar.gz"
    // becomes "a.tar".
    return dot > 0 ? name.Left(dot) : name;
}

BOOL CFile::GetStatus(CFileStatus& status) const
{
    if (m_hFile == hFileNull) return FALSE;
    struct stat st;
    if (fstat(m_hFile, &st) != 0) return FALSE;
    fillStatus(st, win32::Utf16ToUtf8(m_strFileName.str()), status);
    return TRUE;
}

BOOL CFile::GetStatus(LPCTSTR fileName, CFileStatus& status)
{
    std::string native;
    if (win32::ResolvePath(fileName ? fileName : u"", native) != ERROR_SUCCESS) return FALSE;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return FALSE;
    fillStatus(st, native, status);
    return TRUE;
}

void CFile::Remove(LPCTSTR fileName)
{
    // Cleared so that a value left by an earlier call isn't taken for the cause of this failure.
    // Access denied with errno still 0 is then reported as EISDIR.
    errno = 0;
    if (!win32::DeleteFile(fileName ? fileName : u"")) {
        DWORD e = win32::GetLastError();
        throwPathError(e, e == ERROR_ACCESS_DENIED && errno == 0 ? EISDIR : errno, fileName);
    }
}

void CFile::Rename(LPCTSTR oldName, LPCTSTR newName)
{
    errno = 0;
    if (!win32::MoveFile(oldName ? oldName : u"", newName ? newName : u"")) throwPathError(win32::GetLastError(), errno, oldName);
}

// ---- CMemFile ----

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes) { Attach(buffer, size, growBytes); }

CMemFile::CMemFile(const BYTE* buffer, UINT size) { Attach(buffer, size); }

CMemFile::~CMemFile() { FreeOwned(); }

// Leaves m_bAutoDelete and m_bReadOnly as they were, so a caller that goes on using the object
// must set them afterwards.
void CMemFile::FreeOwned()
{
    if (m_bAutoDelete && m_lpBuffer) std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
}

void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes)
{
    FreeOwned();
    m_lpBuffer = buffer;
    m_nBufferSize = buffer ? size : 0;
    // With size 100, a grow step of 0 gives a file of length 100; a step of 16 gives length 0 with
    // 100 bytes of room.
    m_nFileSize = growBytes == 0 ? m_nBufferSize : 0;
    m_nPosition = 0;
    m_nGrowBytes = growBytes;
    m_bAutoDelete = false;
    m_bReadOnly = false;
}

void CMemFile::Attach(const BYTE* buffer, UINT size)
{
    Attach(const_cast<BYTE*>(buffer), size, 0);
    // Must come after the call above, which clears the flag. Write and SetLength test it, and that
    // is what keeps the const bytes unchanged.
    m_bReadOnly = true;
}

BYTE* CMemFile::Detach()
{
    BYTE* p = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    // With a null buffer marked as owned, the next Grow can allocate a fresh block through
    // realloc.
    m_bAutoDelete = true;
    m_bReadOnly = false;
    return p;
}

std::vector<BYTE> CMemFile::GetBytes() const
{
    return m_lpBuffer ? std::vector<BYTE>(m_lpBuffer, m_lpBuffer + m_nFileSize) : std::vector<BYTE>();
}

// Raises the capacity only; the callers set the file length and zero any gap. Failure throws
// before a member changes, so the old content stays intact.
void CMemFile::Grow(size_t newLength)
{
    if (newLength <= m_nBufferSize) return;
    if (m_nGrowBytes == 0) AfxThrowMemoryException();
    constexpr size_t kMax = size_t(1) << 40;
    if (newLength > kMax) AfxThrowMemoryException();
    // at least the step, and by half again, so a long series of writes stays linear
    size_t cap = std::max(newLength, m_nBufferSize + m_nBufferSize / 2);
    // Rounds up to a whole number of steps. With step 1024 and a full 4096-byte buffer, one more
    // byte gives max(4097, 6144) = 6144, already six steps; a first write of 1 byte gives 1024.
    cap = (cap + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
    BYTE* p;
    if (m_bAutoDelete) {
        // The result goes to p first: when realloc fails the old block still exists, and
        // m_lpBuffer must keep pointing to it.
        p = static_cast<BYTE*>(std::realloc(m_lpBuffer, cap));
        if (!p) AfxThrowMemoryException();
    } else {
        // the caller's block is not ours to reallocate
        p = static_cast<BYTE*>(std::malloc(cap));
        if (!p) AfxThrowMemoryException();
        if (m_nFileSize) std::memcpy(p, m_lpBuffer, m_nFileSize);
        m_bAutoDelete = true;
    }
    m_lpBuffer = p;
    m_nBufferSize = cap;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    // The position may lie past the end after a Seek. Testing this first keeps the subtraction
    // below from wrapping around.
    if (m_nPosition >= m_nFileSize || count == 0) return 0;
    size_t n = std::min<size_t>(count, m_nFileSize - m_nPosition);
    std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (m_bReadOnly) throw CFileException(CFileException::accessDenied, EACCES, m_strFileName);
    // An empty write leaves the length alone, even when the position is past the end.
    if (count == 0) return;
    const size_t endPos = m_nPosition + count;
    Grow(endPos);
    // Fills the gap left by a seek past the end: with length 10, Seek to 20 and a write of 5,
    // bytes 10 to 19 become zero and the length 25.
    if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = endPos;
    m_nFileSize = std::max(m_nFileSize, endPos);
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = from == current ? static_cast<LONGLONG>(m_nPosition)
                  : from == end     ? static_cast<LONGLONG>(m_nFileSize)
                                    : 0;
    // Range is checked without overflowing: base is not negative, so adding a negative offset
    // can't overflow, and for a positive one the limit is moved to the other side. Positions past
    // the end are allowed; only Write fills them.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > LLONG_MAX - offset))
        throw CFileException(CFileException::badSeek, EINVAL, m_strFileName);
    m_nPosition = static_cast<size_t>(base + offset);
    return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG newLength)
{
    if (m_bReadOnly) throw CFileException(CFileException::accessDenied, EACCES, m_strFileName);
    if (newLength > SIZE_MAX) AfxThrowMemoryException();
    const size_t n = static_cast<size_t>(newLength);
    Grow(n);
    if (n > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, n - m_nFileSize);
    m_nFileSize = n;
    // Shrinking pulls the position back to the new end, whereas ftruncate in the base class leaves
    // the descriptor's offset alone.
    if (m_nPosition > n) m_nPosition = n;
}

// The content is discarded, so copy it with GetBytes or take it with Detach beforehand. The grow
// step is kept for later use of the object.
void CMemFile::Close()
{
    FreeOwned();
    m_bAutoDelete = true;
    m_bReadOnly = false;
}

// ---- CStdioFile ----

CStdioFile::CStdioFile(LPCTSTR fileName, UINT openFlags)
{
    CFileException e;
    if (!CStdioFile::Open(fileName, openFlags, &e)) throw e;
}

CStdioFile::~CStdioFile() = default;

BOOL CStdioFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error)
{
    m_readAhead.clear();
    m_readPos = 0;
    // If several type flags are given, binary wins, then UTF-16, then UTF-8. The flags are used up
    // here and masked out of what the base class stores.
    if (openFlags & typeBinary) m_encoding = Encoding::Binary;
    else if (openFlags & typeUnicode) m_encoding = Encoding::Utf16;
    else if (openFlags & typeUtf8) m_encoding = Encoding::Utf8;
    else m_encoding = Encoding::Ansi;
    return CFile::Open(fileName, openFlags & ~kTypeMask, error);
}

// Returns true while at least one unread byte is buffered, reading the next block only when the
// last is used up. False means the end of the file.
bool CStdioFile::FillReadAhead()
{
    if (m_readPos < m_readAhead.size()) return true;
    m_readAhead.resize(4096);
    m_readPos = 0;
    // The qualified call matters: the virtual Read would serve bytes from the very buffer being
    // filled.
    UINT n = CFile::Read(m_readAhead.data(), static_cast<UINT>(m_readAhead.size()));
    m_readAhead.resize(n);
    return n > 0;
}

// If 4096 bytes were read ahead and 10 used, 4086 are unread, and seeking back by that many puts
// the descriptor at 10. With nothing unread there is no seek, so a descriptor that can't seek
// still works.
void CStdioFile::DropReadAhead()
{
    m_pending.clear();
    size_t unread = m_readAhead.size() - m_readPos;
    m_readAhead.clear();
    m_readPos = 0;
    if (unread > 0) CFile::Seek(-static_cast<LONGLONG>(unread), current);
}

// Bytes collect in raw across block boundaries, so a line or a two-byte character may span two
// blocks. A last line without a line end is still returned.
bool CStdioFile::ReadRawLine(std::string& raw)
{
    raw.clear();
    const bool wide = m_encoding == Encoding::Utf16 || m_encoding == Encoding::Binary;
    while (FillReadAhead()) {
        while (m_readPos < m_readAhead.size()) {
            char b = m_readAhead[m_readPos++];
            raw += b;
            if (!wide) {
                // The even-size test keeps to character boundaries. The bytes 41 0A 00 01 are the
                // characters 0A41 and 0100; the 0A 00 in the middle straddles them and must not
                // end the line.
                if (b == '\n') return true;
            } else if (raw.size() % 2 == 0 && raw[raw.size() - 2] == '\n' && b == '\0') {
                return true;
            }
        }
    }
    if (wide && raw.size() % 2) raw.pop_back();  // a half character at the very end
    return !raw.empty();
}

// A raw line holds at most one line end, at its back, so only the last two characters need
// checking: "ab\r\n" becomes "ab\n". A CR elsewhere is kept.
CString CStdioFile::Decode(const std::string& raw) const
{
    std::u16string text;
    switch (m_encoding) {
    case Encoding::Ansi: text = win32::CodePageToUtf16(raw, win32::CP_ACP); break;
    case Encoding::Utf8: text = win32::Utf8ToUtf16(raw); break;
    case Encoding::Utf16:
    case Encoding::Binary:
        text.resize(raw.size() / 2);
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) | (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
        break;
    }
    // text modes read CR LF as LF
    if (m_encoding != Encoding::Binary && text.size() >= 2 && text.back() == u'\n' && text[text.size() - 2] == u'\r')
        text.erase(text.size() - 2, 1);
    return CString(std::move(text));
}

// Both ReadString overloads go through here, so the rest of a split line is delivered before new
// bytes are read. The "\n" is left on for the callers to handle.
bool CStdioFile::NextLine(CString& line)
{
    if (!m_pending.empty()) {
        line = CString(std::move(m_pending));
        // A moved-from string has unspecified content, so it is emptied explicitly; otherwise the
        // same text might be returned again.
        m_pending.clear();
        return true;
    }
    std::string raw;
    if (!ReadRawLine(raw)) return false;
    line = Decode(raw);
    return true;
}

BOOL CStdioFile::ReadString(CString& line)
{
    CheckOpen();
    if (!NextLine(line)) {
        line.Empty();
        return FALSE;
    }
    // An empty line arrives as "\n" and leaves as an empty string with TRUE; only the return value
    // tells it from the end of the file.
    if (!line.IsEmpty() && line.str().back() == u'\n') line.str().pop_back();
    return TRUE;
}

LPTSTR CStdioFile::ReadString(LPTSTR buffer, UINT maxChars)
{
    CheckOpen();
    if (!buffer || maxChars == 0) return nullptr;
    CString line;
    if (!NextLine(line)) return nullptr;
    // One place is kept for the terminator. With maxChars 5, the line "abcdefg\n" is returned as
    // "abcd" and then as "efg\n".
    UINT n = std::min<UINT>(static_cast<UINT>(line.GetLength()), maxChars - 1);
    std::copy_n(line.GetString(), n, buffer);
    buffer[n] = 0;
    // the rest of a long line stays for the next read
    if (n < static_cast<UINT>(line.GetLength())) m_pending = line.str().substr(n);
    return buffer;
}

void CStdioFile::WriteString(LPCTSTR text)
{
    CheckOpen();
    if (!text) return;
    std::u16string s(text);
    if (m_encoding != Encoding::Binary) {
        std::u16string crlf;
        crlf.reserve(s.size() + 16);
        for (char16_t c : s) {
            // Each "\n" gets a CR whatever precedes it, so "a\nb" grows from 3 to 4 characters.
            // Callers pass plain "\n" line ends.
            if (c == u'\n') crlf += u'\r';
            crlf += c;
        }
        s = std::move(crlf);
    }
    std::string bytes;
    switch (m_encoding) {
    case Encoding::Ansi: bytes = win32::Utf16ToCodePage(s, win32::CP_ACP); break;
    case Encoding::Utf8: bytes = win32::Utf16ToUtf8(s); break;
    case Encoding::Utf16:
    case Encoding::Binary:
        bytes.resize(s.size() * 2);
        for (size_t i = 0; i < s.size(); ++i) {
            // Low byte first, matching the order in which Decode puts the characters together.
            bytes[2 * i] = static_cast<char>(s[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(s[i] >> 8);
        }
        break;
    }
    Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

UINT CStdioFile::Read(void* buffer, UINT count)
{
    CheckOpen();
    BYTE* out = static_cast<BYTE*>(buffer);
    size_t n = std::min<size_t>(count, m_readAhead.size() - m_readPos);
    if (n) std::memcpy(out, m_readAhead.data() + m_readPos, n);
    m_readPos += n;
    // With 100 bytes buffered and 300 requested, 100 come from the read-ahead and 200 from the
    // descriptor, which already stands right behind them.
    if (n < count) n += CFile::Read(out + n, count - static_cast<UINT>(n));
    return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* buffer, UINT count)
{
    // Without this the bytes would land after the read-ahead block instead of at the caller's
    // position.
    DropReadAhead();
    CFile::Write(buffer, count);
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from)
{
    // Needed above all for an offset from current, which the base class counts from the
    // descriptor's own position.
    DropReadAhead();
    return CFile::Seek(offset, from);
}

// The descriptor is ahead by the unread bytes: at 4096 with 4086 unread, the caller is at 10.
ULONGLONG CStdioFile::GetPosition() const { return CFile::GetPosition() - (m_readAhead.size() - m_readPos); }

void CStdioFile::SetLength(ULONGLONG newLength)
{
    DropReadAhead();
    CFile::SetLength(newLength);
}

void CStdioFile::Close()
{
    // The buffers are simply emptied; there is no point in seeking back on a descriptor that is
    // about to be closed.
    m_pending.clear();
    m_readAhead.clear();
    m_readPos = 0;
    CFile::Close();
}

void CStdioFile::Abort()
{
    m_pending.clear();
    m_readAhead.clear();
    m_readPos = 0;
    CFile::Abort();
}

/*
 * Turns exceptions into readable messages and passes them on to the user. The exception classes
 * supply their text through GetErrorMessage, which what() converts to UTF-8 and ReportError hands
 * to Report. Report calls the function installed by SetReporter, or writes to stderr if there is
 * none. System errors enter through ThrowErrno, which maps errno to a file cause, while the
 * AfxThrow functions throw directly.
 */
#include "platform/mfc/exceptions.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {
// Guards g_reporter, which SetReporter may replace on one thread while Report reads it on another.
std::mutex g_reporterMutex;
CException::Reporter g_reporter;
}  // namespace

BOOL CException::GetErrorMessage(CString& message, UINT* helpContext) const
{
    // The help context is optional, so callers such as what() can leave it out.
    if (helpContext) *helpContext = 0;
    message = u"An unknown error has occurred.";
    return TRUE;
}

// The text is stored in the member m_what, so the returned pointer stays valid after the call,
// until the next what() on this object rewrites it or the object is destroyed.
const char* CException::what() const noexcept
{
    try {
        CString m;
        GetErrorMessage(m);
        // Building the message allocates memory and may throw. An exception leaving a noexcept
        // function would end the program, hence the catch with a fixed text.
        m_what = m.ToUtf8();
    } catch (...) {
        m_what = "exception";
    }
    return m_what.c_str();
}

int CException::ReportError(UINT type, UINT messageId) const
{
    CString text;
    // Three sources in turn: the exception's own message, the string resource messageId if it
    // isn't 0, and last a fixed sentence. LoadString clears the text first, so a failed load leads
    // on to that sentence.
    if (!GetErrorMessage(text) || text.IsEmpty()) {
        if (messageId) text.LoadString(messageId);
        if (text.IsEmpty()) text = u"An unknown error has occurred.";
    }
    return Report(text, type);
}

void CException::SetReporter(Reporter r)
{
    std::lock_guard<std::mutex> g(g_reporterMutex);
    g_reporter = std::move(r);
}

int CException::Report(const CString& text, UINT type)
{
    Reporter r;
    {
        // Only the copy is made under the lock. The mutex isn't recursive, so a reporter that
        // reported another error or called SetReporter while it was held would deadlock.
        std::lock_guard<std::mutex> g(g_reporterMutex);
        r = g_reporter;
    }
    if (r) return r(text, type);
    std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
    return 1;  // IDOK
}

BOOL CSimpleException::GetErrorMessage(CString& message, UINT* helpContext) const
{
    if (helpContext) *helpContext = 0;
    // A message given to the exception takes precedence; DefaultMessage only fills in for an empty
    // one.
    message = m_message.IsEmpty() ? DefaultMessage() : m_message;
    return TRUE;
}

// Several errno values share one cause, for example ENOSPC, EDQUOT and EFBIG all become diskFull.
// An errno not listed becomes genericException.
int CFileException::ErrnoToCause(int err)
{
    switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case ESPIPE: return badSeek;
    case EIO: return hardIO;
    case EBUSY:
    case ETXTBSY: return sharingViolation;
    case EDEADLK:
    case ENOLCK: return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    default: return genericException;
    }
}

void CFileException::ThrowErrno(int err, const CString& fileName)
{
    // The errno goes along with the cause, because the mapping can't be reversed: accessDenied
    // alone could stand for EACCES, EPERM, EROFS or EISDIR.
    throw CFileException(ErrnoToCause(err), err, fileName);
}

// Picks a sentence by m_cause and fills in the file name. The name is an argument and never part
// of the format text, so a '%' in it is copied unchanged.
BOOL CFileException::GetErrorMessage(CString& message, UINT* helpContext) const
{
    if (helpContext) *helpContext = 0;
    // Keeps the sentences readable without a name: "Access to an unnamed file was denied."
    CString name = m_strFileName.IsEmpty() ? CString(u"an unnamed file") : m_strFileName;
    switch (m_cause) {
    case none: message = u"No error occurred."; break;
    case fileNotFound: message.Format(u"%s was not found.", name); break;
    case badPath: message.Format(u"%s contains an incorrect path.", name); break;
    case tooManyOpenFiles: message.Format(u"%s could not be opened because there are too many open files.", name); break;
    case accessDenied: message.Format(u"Access to %s was denied.", name); break;
    case invalidFile: message.Format(u"An incorrect file handle was associated with %s.", name); break;
    case removeCurrentDir: message.Format(u"%s could not be removed because it is the current directory.", name); break;
    case directoryFull: message.Format(u"%s could not be created because the directory is full.", name); break;
    case badSeek: message.Format(u"Seek failed on %s.", name); break;
    case hardIO: message.Format(u"A hardware I/O error was reported while accessing %s.", name); break;
    case sharingViolation: message.Format(u"A sharing violation occurred while accessing %s.", name); break;
    case lockViolation: message.Format(u"A locking violation occurred while accessing %s.", name); break;
    case diskFull: message.Format(u"Disk full while accessing %s.", name); break;
    case endOfFile: message.Format(u"An attempt was made to access %s past its end.", name); break;
    // Serves genericException as well as any number that isn't a listed cause.
    default: message.Format(u"An unexpected error occurred while accessing %s.", name); break;
    }
    return TRUE;
}

// Works like the file version, but with the archive's own set of causes, so the two switches can't
// be merged.
BOOL CArchiveException::GetErrorMessage(CString& message, UINT* helpContext) const
{
    if (helpContext) *helpContext = 0;
    CString name = m_strFileName.IsEmpty() ? CString(u"an unnamed file") : m_strFileName;
    switch (m_cause) {
    case none: message = u"No error occurred."; break;
    case readOnly: message.Format(u"Tried to write to %s, but it is opened for reading only.", name); break;
    case endOfFile: message.Format(u"An attempt was made to read past the end of %s.", name); break;
    case writeOnly: message.Format(u"Tried to read from %s, but it is opened for writing only.", name); break;
    // The three causes share one sentence; code that needs to tell them apart has to look at
    // m_cause.
    case badIndex:
    case badClass:
    case badSchema: message.Format(u"%s has an unexpected format.", name); break;
    case bufferFull: message.Format(u"The archive buffer of %s is full.", name); break;
    default: message.Format(u"An unexpected error occurred while accessing %s.", name); break;
    }
    return TRUE;
}

// These functions never return. They throw objects by value, so a handler catches by reference and
// has nothing to delete.
void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowNotSupportedException() { throw CNotSupportedException(); }
void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
void AfxThrowResourceException() { throw CResourceException(); }
void AfxThrowUserException() { throw CUserException(); }
// Takes a finished cause and doesn't translate it; a raw errno belongs in ThrowErrno.
void AfxThrowFileException(int cause, LONG osError, const CString& fileName) { throw CFileException(cause, osError, fileName); }
void AfxThrowArchiveException(int cause, const CString& fileName) { throw CArchiveException(cause, fileName); }

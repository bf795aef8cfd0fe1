/*
 * Keeps a last-error code for each thread, turns errno values into platform codes and finds the
 * message text of a code. The two directions meet in the errno-carrying codes: ErrorFromErrno
 * builds one when no case fits, and GetSystemErrorText recognises its upper half and asks the C
 * library for the text. Other codes are searched for in two constant tables. ErrorFromErrno only
 * returns its result, so a caller that wants it as the last error passes it to SetLastError.
 */
#include "platform/win32/errors.h"

#include "platform/win32/codepage.h"

#include <cerrno>
#include <cstring>

namespace win32 {

namespace {

// Each thread starts at ERROR_SUCCESS and sees only its own value, so no lock is needed. The value
// stays until the same thread calls SetLastError again; reading it does not clear it.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// One row of a message table. The text points at a string literal, so a pointer handed out by
// lookup stays valid for the whole run.
struct Text
{
    DWORD code;
    const char16_t* text;
};

// Keyed by the bare system code. The HRESULT form of a code needs no row of its own, because
// GetSystemErrorText strips it down to the low 16 bits and searches here again.
constexpr Text kTexts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, u"The data is invalid."},
    {ERROR_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, u"The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, u"There are no more files."},
    {ERROR_WRITE_PROTECT, u"The media is write protected."},
    {ERROR_WRITE_FAULT, u"The system cannot write to the specified device."},
    {ERROR_READ_FAULT, u"The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     u"The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, u"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
    {ERROR_BUSY, u"The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long."},
    {ERROR_MORE_DATA, u"More data is available."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_DIRECTORY, u"The directory name is invalid."},
    {ERROR_OPERATION_ABORTED,
     u"The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_BADKEY, u"The configuration registry key is invalid."},
    {ERROR_CANTOPEN, u"The configuration registry key could not be opened."},
    {ERROR_CANTREAD, u"The configuration registry key could not be read."},
    {ERROR_CANTWRITE, u"The configuration registry key could not be written."},
    {ERROR_KEY_DELETED, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_IO_DEVICE, u"The request could not be performed because of an I/O device error."},
    {ERROR_CANCELLED, u"The operation was canceled by the user."},
    {ERROR_CONNECTION_REFUSED, u"The remote computer refused the network connection."},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired."},
    {ERROR_DATATYPE_MISMATCH, u"Data supplied is of wrong type."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, u"The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, u"The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, u"The specified resource name cannot be found in the image file."},
    {ERROR_RESOURCE_LANG_NOT_FOUND, u"The specified resource language ID cannot be found in the image file."},
};

// Result codes that are not the HRESULT form of a system error code.
constexpr Text kResultTexts[] = {
    {static_cast<DWORD>(E_NOTIMPL), u"Not implemented"},
    {static_cast<DWORD>(E_NOINTERFACE), u"No such interface supported"},
    {static_cast<DWORD>(E_POINTER), u"Invalid pointer"},
    {static_cast<DWORD>(E_ABORT), u"Operation aborted"},
    {static_cast<DWORD>(E_FAIL), u"Unspecified error"},
    {static_cast<DWORD>(E_UNEXPECTED), u"Catastrophic failure"},
};

// A linear scan, so rows may stand in any order; with a duplicate code the first row would win.
// Null means the code has no row, which lets the caller go on to its next table.
const char16_t* lookup(const Text* table, size_t n, DWORD code)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i].code == code) return table[i].text;
    return nullptr;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

// Takes the errno value as an argument and never reads errno itself, so the caller must save it
// before another call can change it. Several values share a code (EACCES and EPERM both give
// ERROR_ACCESS_DENIED), so the mapping cannot be reversed.
DWORD ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EIO: return ERROR_IO_DEVICE;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case EISDIR: return ERROR_DIRECTORY;
    // ENOTSUP needs no label: on Linux it has the same value as EOPNOTSUPP, and a second case
    // would not compile.
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    // EAGAIN, 11 on Linux, has no case and becomes 0x2000000B. The mask keeps a negative or large
    // value out of the upper half, which GetSystemErrorText compares as a whole.
    default: return ERROR_ERRNO_FLAG | (static_cast<DWORD>(err) & 0xFFFF);
    }
}

std::u16string GetSystemErrorText(DWORD code)
{
    // Compares the entire upper half, not just the flag bit, so a code with further high bits set
    // is not taken for an errno value.
    if ((code & 0xFFFF0000u) == ERROR_ERRNO_FLAG) {
        char buf[256];
        // the GNU strerror_r returns the text, which need not be in buf
        const char* text = strerror_r(static_cast<int>(code & 0xFFFF), buf, sizeof buf);
        return Utf8ToUtf16(text ? text : "");
    }
    // The code is tried as it stands before it is taken apart, so plain codes and the special
    // result codes match exactly.
    if (const char16_t* t = lookup(kTexts, std::size(kTexts), code)) return t;
    if (const char16_t* t = lookup(kResultTexts, std::size(kResultTexts), code)) return t;
    // An upper half of 0x8007 marks an HRESULT that wraps a system code: 0x80070005 leaves 5,
    // ERROR_ACCESS_DENIED, and yields "Access is denied."
    if ((code & 0xFFFF0000u) == 0x80070000u) {
        if (const char16_t* t = lookup(kTexts, std::size(kTexts), code & 0xFFFF)) return t;
    }
    return {};
}

}  // namespace win32

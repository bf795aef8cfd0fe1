#pragma once
// The framework's exception family. Exceptions are thrown by value and caught by const
// reference; nothing is allocated or deleted by the catcher.
#include "platform/mfc/cstring.h"

#include <exception>
#include <functional>

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONEXCLAMATION = 0x30;

class CException : public std::exception
{
public:
    virtual ~CException() = default;
    // Fills the message text; returns false when there is none.
    virtual BOOL GetErrorMessage(CString& message, UINT* helpContext = nullptr) const;
    // Shows the message through the installed reporter (a message box once the window layer is
    // up, standard error before); returns what the reporter returns.
    virtual int ReportError(UINT type = MB_OK | MB_ICONEXCLAMATION, UINT messageId = 0) const;
    const char* what() const noexcept override;

    // The window layer installs the function that shows a report; the default writes to stderr.
    using Reporter = std::function<int(const CString& text, UINT type)>;
    static void SetReporter(Reporter r);
    static int Report(const CString& text, UINT type);

private:
    mutable std::string m_what;
};

class CSimpleException : public CException
{
public:
    CSimpleException() = default;
    explicit CSimpleException(CString message) : m_message(std::move(message)) {}
    BOOL GetErrorMessage(CString& message, UINT* helpContext = nullptr) const override;

protected:
    virtual CString DefaultMessage() const { return u"An unknown error has occurred."; }
    CString m_message;
};

class CMemoryException : public CSimpleException
{
protected:
    CString DefaultMessage() const override { return u"Out of memory."; }
};

class CNotSupportedException : public CSimpleException
{
protected:
    CString DefaultMessage() const override { return u"An unsupported operation was attempted."; }
};

class CInvalidArgException : public CSimpleException
{
public:
    using CSimpleException::CSimpleException;

protected:
    CString DefaultMessage() const override { return u"Encountered an improper argument."; }
};

class CResourceException : public CSimpleException
{
public:
    using CSimpleException::CSimpleException;

protected:
    CString DefaultMessage() const override { return u"A required resource was unavailable."; }
};

class CUserException : public CSimpleException
{
    // thrown after the user has been told; reports nothing
public:
    BOOL GetErrorMessage(CString& message, UINT* helpContext = nullptr) const override
    {
        message.Empty();
        return FALSE;
    }
};

class CFileException : public CException
{
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };
    explicit CFileException(int cause = none, LONG osError = -1, CString fileName = CString())
        : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName))
    {
    }
    BOOL GetErrorMessage(CString& message, UINT* helpContext = nullptr) const override;
    // Maps errno to a cause.
    static int ErrnoToCause(int err);
    [[noreturn]] static void ThrowErrno(int err, const CString& fileName);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class CArchiveException : public CException
{
public:
    enum Cause {
        none = 0,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
        bufferFull,
    };
    explicit CArchiveException(int cause = none, CString fileName = CString())
        : m_cause(cause), m_strFileName(std::move(fileName))
    {
    }
    BOOL GetErrorMessage(CString& message, UINT* helpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, const CString& fileName = CString());
[[noreturn]] void AfxThrowArchiveException(int cause, const CString& fileName = CString());

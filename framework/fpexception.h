#pragma once
// Floating-point faults as framework exceptions, through the floating-point environment: the
// faults stay masked (IEEE results), and a caller that wants to know asks for the raised flags.
#include "platform/mfc/exceptions.h"
#include "resources/praxium/ids/framework_misc.h"

// Sub-codes, as the platform numbers them.
constexpr int FPE_INVALID_OPERATION = 0x81;
constexpr int FPE_DIVIDE_BY_ZERO = 0x83;
constexpr int FPE_OVERFLOW_ERROR = 0x84;

class CFPException : public CException
{
public:
    explicit CFPException(int subCode = 0) : m_nSubCode(subCode) {}
    // Help context 1010, text string 1010; false when the string is missing.
    BOOL GetErrorMessage(CString& message, UINT* helpContext = nullptr) const override;

    int m_nSubCode;
};

// Clears the raised flags; called at start-up.
void InstallFPExceptionHandler();
// Throws CFPException (and clears the flags) when an invalid operation, a division by zero or
// an overflow has been raised since the flags were last cleared.
void ThrowIfFPException();

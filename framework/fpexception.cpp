/*
 * Polls the raised floating-point flags and reports them as a single CFPException.
 */
#include "framework/fpexception.h"

#include "platform/win32/kernel.h"

#include <cfenv>

BOOL CFPException::GetErrorMessage(CString& message, UINT* helpContext) const
{
    if (helpContext) *helpContext = IDS_FLOATING_POINT_ERROR;
    return message.LoadString(IDS_FLOATING_POINT_ERROR);
}

void InstallFPExceptionHandler() { std::feclearexcept(FE_ALL_EXCEPT); }

void ThrowIfFPException()
{
    int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (!raised) return;
    // Cleared before the throw, so the next check does not report the same fault.
    std::feclearexcept(FE_ALL_EXCEPT);
    win32::Beep();
    // With several flags raised, invalid operation wins over division by zero, then overflow.
    int code = (raised & FE_INVALID) ? FPE_INVALID_OPERATION
               : (raised & FE_DIVBYZERO) ? FPE_DIVIDE_BY_ZERO
                                         : FPE_OVERFLOW_ERROR;
    throw CFPException(code);
}

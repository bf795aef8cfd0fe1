#pragma once
// Values in dialogs: checked reading of numbers from controls with the range messages, SI values
// in window texts, and the class library's additions to the framework's data exchange and
// validation (floating-point and hexadecimal text, byte arrays, ranges with the range flags of
// values.h, file names, combo boxes by item data, check boxes as bit masks, spin controls, the
// enabling and showing of controls).
#include "framework/values.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/ui/dialog.h"

// A control of a dialog, or with id 0 the window itself.
//
// Reads the control's text with ParseDoubleChecked (which shows the failure). On failure
// RANGE_SELECT_ON_FAIL selects the text and focuses the control, else RANGE_RESTORE_ON_FAIL
// writes the stored value back.
bool GetDlgDouble(CWnd* wnd, int id, double& value, double lower, double upper, UINT flags);
// A signed integer in the radix, with the bounds of the flags. On failure it beeps; only with
// RANGE_SELECT_ON_FAIL the message is shown and the text selected, else RANGE_RESTORE_ON_FAIL
// writes the stored value back in the radix.
bool GetDlgInt(CWnd* wnd, int id, int& value, int radix, int lower, int upper, UINT flags);
void SetDlgDouble(CWnd* wnd, int id, double value);
// FormatSiValue as the window's text.
void SetWindowSiValue(CWnd* wnd, const char16_t* unit, double value);
// An integer in a radix as the run-time library writes it: signed in radix 10, else the
// unsigned 32-bit value, small letters for digits above 9.
CString FormatIntInRadix(int value, int radix);

// Data exchange. Failures show their message and fail the exchange (the dialog stays open with
// the focus on the control).
void DDX_TextDouble(CDataExchange* dx, int id, double& value);
void DDX_TextHexDWord(CDataExchange* dx, int id, DWORD& value);
void DDX_TextHexWord(CDataExchange* dx, int id, WORD& value);
void DDX_TextHexByte(CDataExchange* dx, int id, BYTE& value);
// Bytes as two hexadecimal digits each, separated by blanks; "-" and "_" separate too.
void DDX_HexBytes(CDataExchange* dx, int id, CByteArray& bytes);
void DDX_TextMinMax(CDataExchange* dx, int id, WORD& value, WORD lower, WORD upper);
void DDX_CBItemData(CDataExchange* dx, int id, int& value);
void DDX_CBItemData(CDataExchange* dx, int id, DWORD_PTR& value);
void DDX_CheckBool(CDataExchange* dx, int id, bool& value);
// Check box k from firstId on is bit 2^k of the mask.
void DDX_CheckMask(CDataExchange* dx, int firstId, int lastId, DWORD& mask);
void DDX_Enable(CDataExchange* dx, int id, BOOL enable);
void DDX_Show(CDataExchange* dx, int id, BOOL show);
void DDX_Spin(CDataExchange* dx, int id, int& value, int lower, int upper);

// Validation (when saving).
// Both bounds always count; RANGE_LOWER_EXCLUSIVE and RANGE_UPPER_EXCLUSIVE make them exclusive.
void DDV_MinMaxFlagsDouble(CDataExchange* dx, double value, double lower, double upper, UINT flags);
// A bound counts only with RANGE_LOWER or RANGE_UPPER.
void DDV_MinMaxFlagsInt(CDataExchange* dx, int value, int lower, int upper, UINT flags);
void DDV_MinMaxHex(CDataExchange* dx, UINT value, UINT lower, UINT upper);
void DDV_NotEmpty(CDataExchange* dx, const CString& value, UINT messageId);
// Trims the name; refuses an empty name, the characters * ? [ ] | < > + = ; , and the double
// quote, and with mustExist a name that does not exist.
void DDV_FileName(CDataExchange* dx, CString& name, BOOL mustExist);

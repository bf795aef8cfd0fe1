#pragma once
// Engineering notation with SI prefixes, the number parsers of dialogs and settings, and the
// checked number reading with range messages.
#include "platform/mfc/cstring.h"
#include "resources/praxium/ids/framework_values.h"

// Range flags of the checked readers.
constexpr UINT RANGE_LOWER = 0x01;
constexpr UINT RANGE_UPPER = 0x02;
constexpr UINT RANGE_UPPER_EXCLUSIVE = 0x04;
constexpr UINT RANGE_LOWER_EXCLUSIVE = 0x08;
constexpr UINT RANGE_SELECT_ON_FAIL = 0x10;
constexpr UINT RANGE_RESTORE_ON_FAIL = 0x20;

// Scales the value into [1, 1000) by a power of ten that is a multiple of 3; returns it.
int ScaleToEngineering(double& value);
// 'k', 'M', 'G', 'T', 'm', 0xB5 (micro), 'n', 'p', ' ' for 0, '?' for any other exponent.
char16_t GetSiPrefix(int exponent);

// One number in a printf format ("%lg") with the run-time decimal separator; "inf", "-inf" and
// "nan" for values that are not finite.
CString FormatLocalNumber(const char16_t* format, double value);

CString FormatSiValue(double value, const char16_t* unit);
CString FormatSiValueInteger(double value, const char16_t* unit);
CString FormatSiValueShort(double value, const char16_t* unit);
// FormatSiValue put into outerFormat (one "%s").
CString FormatSiValueEx(double value, const char16_t* unit, const char16_t* outerFormat);
// A unit label for values scaled by 10^exponent: "#" takes the prefix ("##" none); without "#"
// a factor " [*1E%d]" is appended. Returns the length of the output.
int ExpandUnitTemplate(const char16_t* unitTemplate, CString& output, int exponent);

// Reads a number as the run-time library does (white space, sign, digits, the run-time decimal
// separator, exponent) and skips blanks and tabs after it; returns the position after that, or
// text itself when no number starts there. overflow: a range error.
const char16_t* ParseDouble(const char16_t* text, double& value, bool& overflow);
// Returns 0, or IDS_INVALID_NUMBER for no number, characters left over or a value out of range.
UINT ParseInt(const char16_t* text, bool isSigned, int radix, int& value);

// ParseDouble, then the range check of the flags. On failure beeps, shows the message and
// leaves value alone; on success stores it.
bool ParseDoubleChecked(const char16_t* text, double& value, double lower, double upper, UINT flags);

// Loads a message and puts the arguments in for "%1" and "%2".
CString FormatMessageText(UINT id, const CString& arg1, const CString& arg2 = CString());

/*
 * Moves numbers, hexadecimal text, flags and selections between dialog controls and variables. The
 * functions that exchange a value go by m_bSaveAndValidate: when it is false they fill the
 * control, when it is true they read it and store the result. The validators act only when saving
 * and belong right after the exchange of the same control, since a failure puts the focus on the
 * control prepared last. A value rejected in an exchange shows its message and ends in dx->Fail(),
 * which does not return. GetDlgDouble and GetDlgInt need no exchange and report failure by their
 * result.
 */
#include "framework/dlgvalues.h"

#include "framework/filepath.h"
#include "framework/helpers.h"
#include "framework/uihelpers.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/kernel.h"

namespace {

HWND ControlOf(CWnd* wnd, int id)
{
    // A null window, one without a handle or an unknown id gives null; the callers then return
    // false or do nothing.
    if (!wnd || !wnd->m_hWnd) return nullptr;
    return id ? ::GetDlgItem(wnd->m_hWnd, id) : wnd->m_hWnd;
}

// A message with its bound, the exclamation icon and the message id as help id.
void ShowRangeMessage(UINT id, const CString& bound = CString())
{
    AfxMessageBox(FormatMessageText(id, bound), MB_ICONEXCLAMATION, id);
}

// Callers build on [[noreturn]]: HexText and DDX_TextDouble store the parsed value in the
// statement after the check, with no else, so Fail must leave by an exception.
[[noreturn]] void FailPlain(CDataExchange* dx, UINT id)
{
    CString text;
    text.LoadString(id);
    AfxMessageBox(text, MB_OK, id);
    dx->Fail();
}

[[noreturn]] void FailWithExclamation(CDataExchange* dx, const CString& text, UINT id)
{
    AfxMessageBox(text, MB_ICONEXCLAMATION, id);
    dx->Fail();
}

// The message of the range flags for a value outside its bounds, 0 when inside.
template <class T>
UINT RangeMessage(T v, T lower, T upper, bool testLower, bool testUpper, UINT flags, T& bound)
{
    // The lower bound is tested first, and bound is written only on a failure. With v = 5 and
    // lower = 5 the exclusive flag refuses the value; without it 5 passes.
    if (testLower && ((flags & RANGE_LOWER_EXCLUSIVE) ? v <= lower : v < lower)) {
        bound = lower;
        return (flags & RANGE_LOWER_EXCLUSIVE) ? IDS_NUMBER_ABOVE_LIMIT : IDS_NUMBER_NOT_BELOW_LIMIT;
    }
    if (testUpper && ((flags & RANGE_UPPER_EXCLUSIVE) ? v >= upper : v > upper)) {
        bound = upper;
        return (flags & RANGE_UPPER_EXCLUSIVE) ? IDS_NUMBER_BELOW_LIMIT : IDS_NUMBER_NOT_ABOVE_LIMIT;
    }
    return 0;
}

// Shared body of the three hexadecimal exchanges. value is written only after a successful parse,
// and filling the control leaves it untouched.
void HexText(CDataExchange* dx, int id, UINT& value, int bits, const char16_t* format)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        ::SetWindowText(h, CString::Formatted(format, value));
        return;
    }
    UINT v = 0;
    if (!ParseHexField(GetWindowTextString(h), bits, v)) FailPlain(dx, IDS_INVALID_NUMBER);
    value = v;
}

bool IsHexSeparator(char16_t c) { return c == u' ' || c == u'-' || c == u'_'; }

}  // namespace

CString FormatIntInRadix(int value, int radix)
{
    if (radix < 2 || radix > 36) radix = 10;
    if (radix == 10) return CString::Formatted(u"%d", value);
    // The cast turns a negative value into its 32-bit pattern: -1 in radix 16 becomes ffffffff.
    UINT v = static_cast<UINT>(value);
    std::u16string digits;
    // Digits come out lowest first and go in at the front: 254 in radix 16 gives 14 (e), then 15
    // (f), so "fe". Testing at the end lets 0 produce its one digit.
    do {
        const UINT d = v % static_cast<UINT>(radix);
        digits.insert(digits.begin(), static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10));
        v /= static_cast<UINT>(radix);
    } while (v);
    return CString(digits);
}

bool GetDlgDouble(CWnd* wnd, int id, double& value, double lower, double upper, UINT flags)
{
    HWND h = ControlOf(wnd, id);
    if (!h) return false;
    if (ParseDoubleChecked(GetWindowTextString(h), value, lower, upper, flags)) return true;
    if (flags & RANGE_SELECT_ON_FAIL) SelectAllAndFocus(CWnd::FromHandle(h));
    else if (flags & RANGE_RESTORE_ON_FAIL) ::SetWindowText(h, FormatLocalNumber(u"%lg", value));
    return false;
}

bool GetDlgInt(CWnd* wnd, int id, int& value, int radix, int lower, int upper, UINT flags)
{
    HWND h = ControlOf(wnd, id);
    if (!h) return false;
    // Parsed into a local, so value still holds the old number when RANGE_RESTORE_ON_FAIL writes
    // it back.
    int v = 0;
    UINT message = ParseInt(GetWindowTextString(h), true, radix, v);
    int bound = 0;
    // ParseInt returns 0 for success and otherwise a message id, so the range is tested only for a
    // number that was read.
    if (!message)
        message = RangeMessage(v, lower, upper, (flags & RANGE_LOWER) != 0, (flags & RANGE_UPPER) != 0, flags, bound);
    if (!message) {
        value = v;
        return true;
    }
    win32::Beep();
    // Selecting wins when both flags are set. With neither, the beep is the only sign to the user.
    if (flags & RANGE_SELECT_ON_FAIL) {
        ShowRangeMessage(message, FormatIntInRadix(bound, radix));
        SelectAllAndFocus(CWnd::FromHandle(h));
    } else if (flags & RANGE_RESTORE_ON_FAIL) {
        ::SetWindowText(h, FormatIntInRadix(value, radix));
    }
    return false;
}

void SetDlgDouble(CWnd* wnd, int id, double value)
{
    if (HWND h = ControlOf(wnd, id)) ::SetWindowText(h, FormatLocalNumber(u"%lg", value));
}

void SetWindowSiValue(CWnd* wnd, const char16_t* unit, double value)
{
    // Id 0 picks the window itself. The text is cut to 60 characters.
    if (HWND h = ControlOf(wnd, 0)) ::SetWindowText(h, FormatSiValue(value, unit).Left(60));
}

void DDX_TextDouble(CDataExchange* dx, int id, double& value)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        ::SetWindowText(h, FormatLocalNumber(u"%lg", value));
        return;
    }
    const CString text = GetWindowTextString(h);
    double v = 0;
    bool overflow = false;
    // end points into text at the place where reading stopped. The whole field must be used up:
    // "12x" stops at the x and is refused.
    const char16_t* end = ParseDouble(text, v, overflow);
    // an empty field is no number, as for the checked readers
    if (overflow || !end || *end || end == static_cast<const char16_t*>(text)) FailPlain(dx, IDS_INVALID_NUMBER);
    value = v;
}

void DDX_TextHexDWord(CDataExchange* dx, int id, DWORD& value)
{
    // The UINT copy gives all three widths the same path through HexText. When the control is
    // filled it comes back unchanged.
    UINT v = value;
    HexText(dx, id, v, 32, u"%08X");
    value = v;
}

void DDX_TextHexWord(CDataExchange* dx, int id, WORD& value)
{
    UINT v = value;
    HexText(dx, id, v, 16, u"%04X");
    value = static_cast<WORD>(v);
}

void DDX_TextHexByte(CDataExchange* dx, int id, BYTE& value)
{
    UINT v = value;
    HexText(dx, id, v, 8, u"%02X");
    value = static_cast<BYTE>(v);
}

void DDX_HexBytes(CDataExchange* dx, int id, CByteArray& bytes)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        for (INT_PTR i = 0; i < bytes.GetSize(); ++i) {
            if (i) text += u' ';
            text.AppendFormat(u"%02X", static_cast<UINT>(bytes[i]));
        }
        ::SetWindowText(h, text);
        return;
    }
    const CString text = GetWindowTextString(h);
    const std::u16string& s = text.str();
    bytes.RemoveAll();
    size_t i = 0;
    // Traced for "1 A0-b": the pair "1 " gives 01, "A0" gives A0, the "-" is skipped, and the b at
    // the end stands alone and gives 0B. Full pairs need no separator, so "A0B1" gives two bytes.
    for (;;) {
        while (i < s.size() && IsHexSeparator(s[i])) ++i;
        if (i >= s.size()) break;
        // a pair, or one digit followed by a separator (taken with it) or by the end
        const char16_t pair[3] = {s[i], i + 1 < s.size() ? s[i + 1] : u'\0', u'\0'};
        UINT v = 0;
        const char16_t* stop = ParseHex(v, pair);
        // Parsing may stop at the end of the pair or at a separator. Anything else, such as the g
        // in "1g", fails the exchange.
        if (*stop && !IsHexSeparator(*stop)) FailPlain(dx, IDS_INVALID_NUMBER);
        bytes.Add(static_cast<BYTE>(v));
        if (!pair[1]) break;
        i += 2;
    }
}

void DDX_TextMinMax(CDataExchange* dx, int id, WORD& value, WORD lower, WORD upper)
{
    // The range is checked on the full UINT before narrowing: 70000 cut to a WORD would be 4464
    // and could pass.
    UINT v = value;
    DDX_Text(dx, id, v);
    if (!dx->m_bSaveAndValidate) return;
    if (v < lower || v > upper)
        FailWithExclamation(dx,
                            FormatMessageText(IDS_ENTER_INTEGER_BETWEEN, CString::Formatted(u"%u", UINT(lower)),
                                              CString::Formatted(u"%u", UINT(upper))),
                            IDS_ENTER_INTEGER_BETWEEN);
    value = static_cast<WORD>(v);
}

void DDX_CBItemData(CDataExchange* dx, int id, DWORD_PTR& value)
{
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        const LRESULT sel = ::SendMessage(h, CB_GETCURSEL, 0, 0);
        // with nothing selected there is no item data; the value stays
        if (sel != CB_ERR) value = static_cast<DWORD_PTR>(::SendMessage(h, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
        return;
    }
    const LRESULT count = ::SendMessage(h, CB_GETCOUNT, 0, 0);
    // Of several items with the same data the first is selected. Without a match found stays
    // CB_ERR, and CB_SETCURSEL with that value clears the selection.
    LRESULT found = CB_ERR;
    for (LRESULT i = 0; i < count && found == CB_ERR; ++i)
        if (static_cast<DWORD_PTR>(::SendMessage(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) found = i;
    ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

void DDX_CBItemData(CDataExchange* dx, int id, int& value)
{
    // item data are pointer-sized; an int is kept in it with its sign
    DWORD_PTR v = static_cast<DWORD_PTR>(static_cast<INT_PTR>(value));
    // In a 64-bit program -1 is compared as 0xFFFFFFFFFFFFFFFF, so the items must have been given
    // their data with the same sign extension.
    DDX_CBItemData(dx, id, v);
    if (dx->m_bSaveAndValidate) value = static_cast<int>(static_cast<INT_PTR>(v));
}

void DDX_CheckBool(CDataExchange* dx, int id, bool& value)
{
    int v = value ? 1 : 0;
    DDX_Check(dx, id, v);
    if (dx->m_bSaveAndValidate) value = v != 0;
}

void DDX_CheckMask(CDataExchange* dx, int firstId, int lastId, DWORD& mask)
{
    HWND dlg = dx->m_pDlgWnd->m_hWnd;
    // Saving builds the mask anew, so a bit whose control is missing or is no button comes out 0.
    if (dx->m_bSaveAndValidate) mask = 0;
    // The limit of 32 keeps the shift below the width of the mask; a longer shift is undefined.
    for (int id = firstId; id <= lastId && id - firstId < 32; ++id) {
        HWND h = ::GetDlgItem(dlg, id);
        if (!h || !(::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) continue;
        // The bit follows the id, not the number of buttons found: with firstId 100, id 103 is 1u
        // << 3 = 8 even if 102 does not exist.
        const DWORD bit = 1u << (id - firstId);
        if (dx->m_bSaveAndValidate) {
            // A box in the third, indeterminate state counts as unchecked.
            if (::SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED) mask |= bit;
        } else {
            ::SendMessage(h, BM_SETCHECK, (mask & bit) ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void DDX_Enable(CDataExchange* dx, int id, BOOL enable)
{
    if (dx->m_bSaveAndValidate) return;
    if (HWND h = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id)) ::EnableWindow(h, enable);
}

void DDX_Show(CDataExchange* dx, int id, BOOL show)
{
    if (dx->m_bSaveAndValidate) return;
    if (HWND h = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id)) ::ShowWindow(h, show ? SW_SHOW : SW_HIDE);
}

void DDX_Spin(CDataExchange* dx, int id, int& value, int lower, int upper)
{
    // When filling, the range is set before the position, because the control keeps the position
    // within its range. UDM_SETRANGE takes the upper bound in the low word. These messages carry
    // 16 bits each, so value and bounds must fit a SHORT.
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        // The cast to SHORT brings back the sign: a low word of 0xFFFB is -5.
        value = static_cast<SHORT>(LOWORD(::SendMessage(h, UDM_GETPOS, 0, 0)));
        return;
    }
    ::SendMessage(h, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(upper), static_cast<WORD>(lower)));
    ::SendMessage(h, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(value)), 0));
}

void DDV_MinMaxFlagsDouble(CDataExchange* dx, double value, double lower, double upper, UINT flags)
{
    if (!dx->m_bSaveAndValidate) return;
    double bound = 0;
    if (UINT m = RangeMessage(value, lower, upper, true, true, flags, bound))
        FailWithExclamation(dx, FormatMessageText(m, FormatLocalNumber(u"%lg", bound)), m);
}

void DDV_MinMaxFlagsInt(CDataExchange* dx, int value, int lower, int upper, UINT flags)
{
    if (!dx->m_bSaveAndValidate) return;
    int bound = 0;
    if (UINT m = RangeMessage(value, lower, upper, (flags & RANGE_LOWER) != 0, (flags & RANGE_UPPER) != 0, flags, bound))
        FailWithExclamation(dx, FormatMessageText(m, CString::Formatted(u"%d", bound)), m);
}

void DDV_MinMaxHex(CDataExchange* dx, UINT value, UINT lower, UINT upper)
{
    if (!dx->m_bSaveAndValidate) return;
    // Both bounds are inclusive, and the message shows them in hexadecimal, as the user types
    // them.
    if (value < lower || value > upper)
        FailWithExclamation(dx,
                            FormatMessageText(IDS_ENTER_INTEGER_BETWEEN, CString::Formatted(u"%X", lower),
                                              CString::Formatted(u"%X", upper)),
                            IDS_ENTER_INTEGER_BETWEEN);
}

void DDV_NotEmpty(CDataExchange* dx, const CString& value, UINT messageId)
{
    if (dx->m_bSaveAndValidate && value.IsEmpty()) FailPlain(dx, messageId);
}

void DDV_FileName(CDataExchange* dx, CString& name, BOOL mustExist)
{
    if (!dx->m_bSaveAndValidate) return;
    // Trims the caller's own string, so the variable keeps the trimmed name.
    name.Trim();
    if (name.IsEmpty()) FailPlain(dx, IDS_ENTER_FILENAME);
    // Colon, slash, backslash and dot are not in the set, so a full path passes.
    if (name.FindOneOf(u"*?[]|<>+=;,\"") >= 0) FailPlain(dx, IDS_INVALID_FILENAME);
    if (mustExist && !FileExists(name)) FailPlain(dx, IDS_FILE_MUST_EXIST);
}

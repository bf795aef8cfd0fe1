/*
 * Turns numbers into text with SI prefixes and reads typed text back into numbers. On the way out
 * a value is scaled by a power of ten that is a multiple of three, the exponent picks the prefix,
 * and the scaled number is printed with the run-time decimal separator. On the way in ParseDouble
 * returns the number together with the place where reading stopped, so its caller decides what may
 * follow. The checked reader builds on it and reports a failure with a message loaded from the
 * resources.
 */
#include "framework/values.h"

#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/kernel.h"
#include "platform/win32/runtimelocale.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

int ScaleToEngineering(double& value)
{
    // non-finite values have no exponent; they keep their value and get no prefix
    if (value == 0 || !std::isfinite(value)) return 0;
    int e = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // Integer division cuts towards zero, so a negative exponent is shifted by 2 first to round
    // down. For 0.05 e is -2, (-2 - 2) / 3 * 3 gives -3, and the value becomes 50.
    e = e < 0 ? (e - 2) / 3 * 3 : e / 3 * 3;
    if (e >= -300) {
        value /= std::pow(10.0, e);
    } else {
        // 10^e itself is subnormal or zero down there: divide in two representable steps
        value /= std::pow(10.0, e / 2);
        // The remainder rather than e / 2 again, so that both steps add up to e when it is odd:
        // -303 splits into -151 and -152.
        value /= std::pow(10.0, e - e / 2);
    }
    return e;
}

char16_t GetSiPrefix(int exponent)
{
    switch (exponent) {
    case 0: return u' ';
    case 3: return u'k';
    case 6: return u'M';
    case 9: return u'G';
    case 12: return u'T';
    case -3: return u'm';
    case -6: return u'\u00B5';
    case -9: return u'n';
    case -12: return u'p';
    // An exponent such as 15 has no letter here. ExpandUnitTemplate tests for the question mark
    // and writes the power out instead.
    default: return u'?';
    }
}

CString FormatLocalNumber(const char16_t* format, double value)
{
    if (std::isnan(value)) return CString(u"nan");
    if (std::isinf(value)) return CString(value < 0 ? u"-inf" : u"inf");
    return CString(win32::LocalizeDecimal(std::u16string_view(CString::Formatted(format, value))));
}

namespace {

// The value arrives by copy, so scaling it leaves the caller's number alone. The blank after the
// number is written even without a prefix: with "%lg" and the unit V, 4700 gives "4.7 kV" and 5
// gives "5 V". A null unit counts as empty.
CString formatScaled(double value, const char16_t* unit, const char16_t* numberFormat)
{
    int e = ScaleToEngineering(value);
    char16_t prefix = GetSiPrefix(e);
    CString out = FormatLocalNumber(numberFormat, value);
    out += u' ';
    if (prefix != u' ') out += prefix;
    out += unit ? unit : u"";
    return out;
}

}  // namespace

CString FormatSiValue(double value, const char16_t* unit)
{
    return formatScaled(value, unit, u"%lg");
}

CString FormatSiValueInteger(double value, const char16_t* unit)
{
    // Rounding comes after scaling, so 4700 with the unit V prints as "5 kV".
    return formatScaled(value, unit, u"%.0lf");
}

CString FormatSiValueShort(double value, const char16_t* unit)
{
    double scaled = value;
    // This scaling only picks the format. formatScaled has to start from the unscaled value again,
    // or the prefix would be lost: 2500 gives "2.5 k" and 250000 gives "250 k".
    ScaleToEngineering(scaled);
    return formatScaled(value, unit, std::fabs(scaled) <= 100 ? u"%.1lf" : u"%.0lf");
}

CString FormatSiValueEx(double value, const char16_t* unit, const char16_t* outerFormat)
{
    CString inner = FormatSiValue(value, unit);
    if (inner.GetLength() > 127) inner = inner.Left(127);
    return CString::Formatted(outerFormat, inner);
}

// With exponent 3, "#V" gives "kV", "##V" gives "V" and "V" gives "V [*1E3]". An exponent without
// a prefix letter is written out, so "#V" with exponent 5 gives "1E5 V". A null template counts as
// empty.
int ExpandUnitTemplate(const char16_t* unitTemplate, CString& output, int exponent)
{
    std::u16string_view t = unitTemplate ? unitTemplate : u"";
    size_t hash = t.find(u'#');
    if (hash == std::u16string_view::npos) {
        output = CString(t);
        if (exponent != 0) output.AppendFormat(u" [*1E%d]", exponent);
        return output.GetLength();
    }
    output = CString(t.substr(0, hash));
    std::u16string_view rest = t.substr(hash + 1);
    if (!rest.empty() && rest.front() == u'#') {
        output += CString(rest.substr(1));
    } else if (char16_t p = GetSiPrefix(exponent); p != u'?') {
        if (p != u' ') output += p;
        output += CString(rest);
    } else {
        output.AppendFormat(u"1E%d %s", exponent, CString(rest));
    }
    return output.GetLength();
}

const char16_t* ParseDouble(const char16_t* text, double& value, bool& overflow)
{
    overflow = false;
    value = 0;
    if (!text) return text;
    // one character per character of the text, the run-time separator as "."
    const std::string s = win32::DelocalizeDecimal(std::u16string_view(text));
    auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    // only white space, sign, digits, point and exponent: no "nan", "inf" or hexadecimal
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    for (; digit(i); ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; digit(i); ++i) ++digits;
    // Digits on both sides of the point count together, so ".5" and "5." pass while a lone point
    // or sign does not. Returning text itself tells the caller that no number was found.
    if (digits == 0) return text;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is taken only when a digit follows: "2e" reads as 2 and the returned
        // position stays on the e.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (digit(j)) {
            while (digit(j)) ++j;
            i = j;
        }
    }
    // from_chars is exact and quick; results at the ends of the range (which it leaves alone or
    // would give as subnormals) take the C library's reading, with its range error
    const char* first = s.data() + start;
    const char* const last = s.data() + i;
    // from_chars refuses a leading plus, so it is stepped over; a minus it reads itself.
    const auto r = std::from_chars(*first == '+' ? first + 1 : first, last, value);
    if (r.ec != std::errc() || r.ptr != last || (value != 0 && std::fabs(value) < DBL_MIN)) {
        // Plain strtod would expect the separator of the current locale, but the string holds a
        // point. The locale object is made on first use and kept.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string number(first, last);
        errno = 0;
        value = strtod_l(number.c_str(), nullptr, cLocale);
        // ERANGE is reported at both ends of the range, so a number too small, such as 1e-400,
        // sets overflow as well.
        overflow = errno == ERANGE;
    }
    const char16_t* pos = text + i;
    while (*pos == u' ' || *pos == u'\t') ++pos;
    return pos;
}

UINT ParseInt(const char16_t* text, bool isSigned, int radix, int& value)
{
    value = 0;
    if (!text) return IDS_INVALID_NUMBER;
    const char16_t* p = text;
    while (*p == u' ' || *p == u'\t') ++p;
    std::string narrow;
    // A character outside ASCII becomes a byte that is no digit in any radix. Conversion stops
    // there, and the offset of end in narrow still fits p.
    for (const char16_t* q = p; *q; ++q) narrow += *q < 0x80 ? static_cast<char>(*q) : '\x01';
    char* end = nullptr;
    errno = 0;
    long long v = isSigned ? std::strtoll(narrow.c_str(), &end, radix)
                           : static_cast<long long>(std::strtoull(narrow.c_str(), &end, radix));
    bool range = errno == ERANGE;
    if (isSigned) range = range || v < INT32_MIN || v > INT32_MAX;
    else if (!range) {
        // the unsigned conversion negates a leading minus within 32 bits
        unsigned long long u = std::strtoull(narrow.c_str(), nullptr, radix);
        bool negative = narrow.find_first_not_of(" \t") != std::string::npos &&
                        narrow[narrow.find_first_not_of(" \t")] == '-';
        // strtoull turns "-1" into 2^64 - 1. Negating that again gives the magnitude 1, which fits
        // in 32 bits, and the low half 0xFFFFFFFF is kept as the result.
        unsigned long long magnitude = negative ? 0ull - u : u;
        range = magnitude > 0xFFFFFFFFull;
        v = static_cast<long long>(static_cast<uint32_t>(u));
    }
    value = static_cast<int>(static_cast<uint32_t>(v));
    if (range) return IDS_INVALID_NUMBER;
    // The conversion also returns 0 when it finds no digits, so a zero counts only if the text
    // starts with the digit 0.
    if (value == 0 && *p != u'0') return IDS_INVALID_NUMBER;
    const char16_t* rest = p + (end - narrow.c_str());
    while (*rest == u' ' || *rest == u'\t') ++rest;
    return *rest ? IDS_INVALID_NUMBER : 0;
}

CString FormatMessageText(UINT id, const CString& arg1, const CString& arg2)
{
    CString fmt;
    fmt.LoadString(id);
    CString out;
    // One pass over the loaded text: inserted arguments are not scanned again, so a "%2" inside
    // arg1 stays as it is. A percent sign before any other character is copied.
    for (int i = 0; i < fmt.GetLength(); ++i) {
        if (fmt[i] == u'%' && i + 1 < fmt.GetLength() && (fmt[i + 1] == u'1' || fmt[i + 1] == u'2')) {
            out += fmt[i + 1] == u'1' ? arg1 : arg2;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

bool ParseDoubleChecked(const char16_t* text, double& value, double lower, double upper, UINT flags)
{
    double v = 0;
    bool overflow = false;
    const char16_t* end = ParseDouble(text, v, overflow);
    UINT message = 0;
    double bound = 0;
    // Empty text ends at once with *end equal to 0, so only end == text gives it away; a null text
    // comes back as null. The limits are tested after this, the lower one first, so at most one
    // message results.
    if (overflow || !end || *end || end == text) {
        message = IDS_INVALID_NUMBER;
    } else if ((flags & RANGE_LOWER) && ((flags & RANGE_LOWER_EXCLUSIVE) ? v <= lower : v < lower)) {
        message = (flags & RANGE_LOWER_EXCLUSIVE) ? IDS_NUMBER_ABOVE_LIMIT : IDS_NUMBER_NOT_BELOW_LIMIT;
        bound = lower;
    } else if ((flags & RANGE_UPPER) && ((flags & RANGE_UPPER_EXCLUSIVE) ? v >= upper : v > upper)) {
        message = (flags & RANGE_UPPER_EXCLUSIVE) ? IDS_NUMBER_BELOW_LIMIT : IDS_NUMBER_NOT_ABOVE_LIMIT;
        bound = upper;
    }
    if (message) {
        win32::Beep();
        AfxMessageBox(FormatMessageText(message, FormatLocalNumber(u"%lg", bound)), MB_ICONEXCLAMATION, message);
        return false;
    }
    value = v;
    return true;
}

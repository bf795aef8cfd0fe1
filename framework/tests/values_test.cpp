/*
 * Checks the conversions between numbers and text: engineering notation with SI prefixes in one
 * direction, decimal and hexadecimal parsing in the other. The tests are tables run through one
 * loop each, so a new case is usually one more row. Output variables start with a value that the
 * rows do not expect as a result, which shows whether a function wrote to them or left them alone.
 * The checked reading also replaces the string table and the message box hook, both of which reach
 * beyond the function under test, so the hook has to be taken out again at the end.
 */
#include "framework/helpers.h"
#include "framework/values.h"

#include "framework/tests/test_strings.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/msgbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include <cmath>
#include <vector>

// The value is scaled by steps of 1000 and the prefix follows from the exponent: 0.00033 is 330 *
// 10^-6, hence micro. An exponent without a prefix prints a question mark, as for 2.5e15. The
// integer form rounds after scaling, so 0.0256 becomes 25.6 and then 26 mA. The short form shows
// 123.4 as 123 but 12.34 as 12.3.
TEST(SiValues, Formatting)
{
    // The texts are made while the table is built, so the loop only compares them. A unit that
    // already has a prefix, such as mV, is taken as it stands.
    struct Case {
        CString got;
        const char16_t* want;
    } cases[] = {
        {FormatSiValue(1500, u"Hz"), u"1.5 kHz"},
        {FormatSiValue(0.00033, u"F"), u"330 \u00B5F"},
        {FormatSiValue(0, u"V"), u"0 V"},
        {FormatSiValue(2.5e15, u"V"), u"2.5 ?V"},
        {FormatSiValue(-4.7e6, u"\u2126"), u"-4.7 M\u2126"},
        {FormatSiValue(12e-12, u"F"), u"12 pF"},
        {FormatSiValue(999, u"V"), u"999 V"},
        {FormatSiValue(1000, u"V"), u"1 kV"},
        {FormatSiValueInteger(1234.5, u"Hz"), u"1 kHz"},
        {FormatSiValueInteger(0.0256, u"A"), u"26 mA"},
        {FormatSiValueShort(123.4, u"V"), u"123 V"},
        {FormatSiValueShort(12.34, u"V"), u"12.3 V"},
        {FormatSiValueShort(1234, u"V"), u"1.2 kV"},
        {FormatSiValueShort(-123.4, u"V"), u"-123 V"},
        {FormatSiValueShort(-12.34, u"mV"), u"-12.3 mV"},
        {FormatSiValueEx(0.5, u"s", u"T = %s"), u"T = 500 ms"},
        // values without an exponent keep a defined text and no prefix
        {FormatSiValue(HUGE_VAL, u"V"), u"inf V"},
        {FormatSiValue(-HUGE_VAL, u"V"), u"-inf V"},
        {FormatSiValue(std::nan(""), u"V"), u"nan V"},
        {FormatSiValue(-std::nan(""), u"V"), u"nan V"},
        {FormatSiValueShort(HUGE_VAL, u"V"), u"inf V"},
        {FormatSiValueInteger(std::nan(""), u"V"), u"nan V"},
        // the smallest doubles scale without overflowing to inf
        {FormatSiValue(5e-324, u"V"), u"4.94066 ?V"},
        {FormatSiValue(2.2250738585072014e-308, u"V"), u"22.2507 ?V"},
        {FormatSiValue(1.7976931348623157e308, u"V"), u"179.769 ?V"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The number is rewritten in place and the exponent returned, so that scaled * 10^exponent is the
// input. The exponent is a multiple of 3 and the size of the scaled number is at least 1 and below
// 1000: 5e-7 becomes 500 with -9, and 1000 becomes 1 with 3. Zero keeps exponent 0.
TEST(SiValues, ScaleAndPrefixes)
{
    struct Case {
        double in;
        int exponent;
        double scaled;
    } cases[] = {{0.5, -3, 500}, {999, 0, 999}, {1000, 3, 1}, {0, 0, 0}, {-0.002, -3, -2}, {5e-7, -9, 500},
                 {5e-324, -324, 4.94065645841247}, {-1e-310, -312, -100}, {1e308, 306, 100}};
    for (const Case& c : cases) {
        // A copy, because the call overwrites its argument.
        double v = c.in;
        EXPECT_EQ(ScaleToEngineering(v), c.exponent) << c.in;
        EXPECT_NEAR(v, c.scaled, 1e-9) << c.in;
    }
    for (double odd : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        // Infinity and NaN must come back unchanged with exponent 0. NaN is unequal even to
        // itself, so it needs isnan instead of a comparison.
        double v = odd;
        EXPECT_EQ(ScaleToEngineering(v), 0);
        EXPECT_TRUE(std::isnan(odd) ? std::isnan(v) : v == odd);
    }
    EXPECT_EQ(GetSiPrefix(-6), u'\u00B5');
    EXPECT_EQ(GetSiPrefix(15), u'?');

    // One # marks the place of the prefix. An exponent without a prefix is written out in front of
    // the unit, as 1E15, and a template without # gets the factor in brackets behind it. The
    // doubled # leaves neither prefix nor factor, even with exponent 6.
    struct Unit {
        const char16_t* tmpl;
        int exponent;
        const char16_t* want;
    } units[] = {
        {u"#V", 3, u"kV"}, {u"#V", 0, u"V"}, {u"#V", 15, u"1E15 V"}, {u"V", 3, u"V [*1E3]"},
        {u"V", 0, u"V"}, {u"##V", 6, u"V"}, {u"U / #V", -6, u"U / \u00B5V"},
    };
    for (const Unit& u : units) {
        CString out;
        int length = ExpandUnitTemplate(u.tmpl, out, u.exponent);
        EXPECT_EQ(length, out.GetLength());
        EXPECT_EQ(out, u.want) << CString(u.tmpl) << " " << u.exponent;
    }
}

TEST(SiValues, Parsers)
{
    // The last column counts the characters consumed, white space on both sides included: " -2e3
    // \t" uses all 7. An exponent without digits is left unread, so "1e" yields 1 and uses one
    // character; "0x10" stops after its zero. The overflow flag also reports a number too small to
    // represent, as 1e-400 shows with value 0.
    struct Case {
        const char16_t* text;
        double value;
        bool overflow;
        int used;
    } doubles[] = {
        {u"1.5", 1.5, false, 3},  {u" -2e3 \t", -2000, false, 7}, {u"3x", 3, false, 1},
        {u"1e999", HUGE_VAL, true, 5}, {u"abc", 0, false, 0},  {u"0.25 V", 0.25, false, 5},
        {u".5", 0.5, false, 2},   {u"5.", 5, false, 2},       {u"1e", 1, false, 1},  {u"1e+", 1, false, 1},
        {u"-", 0, false, 0},      {u".", 0, false, 0},        {u"+.e1", 0, false, 0},
        // none of these fits white space, sign, digits, point and exponent
        {u"nan", 0, false, 0},    {u"nan(123)", 0, false, 0}, {u"inf", 0, false, 0},
        {u"-infinity", 0, false, 0}, {u"0x10", 0, false, 1},  {u"0x1p3", 0, false, 1},
        {u"1\u0660", 1, false, 1},  // an Arabic-Indic digit is no digit here
        {u"+7", 7, false, 2},     {u"0.1", 0.1, false, 3},    {u"-0", 0, false, 2},
        {u"123456789012345678901234567890", 1.2345678901234568e29, false, 30},
        {u"1e-400", 0, true, 6},
    };
    for (const Case& c : doubles) {
        // Starting at -1 proves that the parser writes 0 itself when it finds no number.
        double v = -1;
        bool overflow = false;
        const char16_t* end = ParseDouble(c.text, v, overflow);
        EXPECT_EQ(v, c.value) << CString(c.text);
        EXPECT_EQ(overflow, c.overflow) << CString(c.text);
        EXPECT_EQ(end - c.text, c.used) << CString(c.text);
    }
    // at the ends of the range, value and range error as the C library reads them
    for (const char* text : {"4.9e-324", "2.2250738585072011e-308", "1.7976931348623157e308", "1.8e308", "-1e-310"}) {
        double v = -1;
        bool overflow = false;
        ParseDouble(CString(text), v, overflow);
        // strtod sets errno on a range error but does not clear it on success. Clearing it here,
        // after ParseDouble, keeps earlier errors out of the comparison.
        errno = 0;
        const double want = std::strtod(text, nullptr);
        EXPECT_EQ(v, want) << text;
        EXPECT_EQ(overflow, errno == ERANGE) << text;
    }

    // The result is 0 for success or the id of the message to show. The sign flag selects the
    // range: 4294967295 fits only unsigned, and read back through the int it is -1, while
    // 3000000000 is refused as signed.
    struct IntCase {
        const char16_t* text;
        bool isSigned;
        int radix;
        UINT result;
        int value;
    } ints[] = {
        {u" 42 ", true, 10, 0, 42},          {u"-17", true, 10, 0, -17},
        {u"ff", false, 16, 0, 255},          {u"0", true, 10, 0, 0},
        {u"abc", true, 10, IDS_INVALID_NUMBER, 0}, {u"12a", true, 10, IDS_INVALID_NUMBER, 12},
        {u"3000000000", true, 10, IDS_INVALID_NUMBER, 0},
        {u"4294967295", false, 10, 0, -1},   {u"4294967296", false, 10, IDS_INVALID_NUMBER, 0},
    };
    for (const IntCase& c : ints) {
        int v = 99;
        EXPECT_EQ(ParseInt(c.text, c.isSigned, c.radix, v), c.result) << CString(c.text);
        // The value of a refused text is not checked, so callers should not count on it: the 12
        // listed for "12a" is never compared.
        if (c.result == 0) {
            EXPECT_EQ(v, c.value) << CString(c.text);
        }
    }
}

TEST(SiValues, CheckedReadingShowsRangeMessages)
{
    // The %1 in each text takes the limit that was broken, so the table below can compare whole
    // messages.
    TestStrings strings({
        {IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
        {IDS_NUMBER_BELOW_LIMIT, u"The number is too big. Must be less than %1."},
        {IDS_NUMBER_NOT_ABOVE_LIMIT, u"The number is too big. Cannot be greater than %1."},
        {IDS_NUMBER_ABOVE_LIMIT, u"The number is too small. Must be greater than %1."},
        {IDS_NUMBER_NOT_BELOW_LIMIT, u"The number is too small. Cannot be smaller than %1."},
    });
    std::vector<MessageBoxRequest> shown;
    // The hook stands in for the message box and answers at once, so the test does not wait for a
    // user. It holds shown by reference.
    AfxSetMessageBoxHook([&](const MessageBoxRequest& r) {
        shown.push_back(r);
        return IDOK;
    });
    // A limit counts only if its flag is set: -0.25 passes a lower limit of -0.125 when the flags
    // are 0. The exclusive flag refuses equality, so 5 with upper limit 5 is accepted or refused
    // by that flag alone. Text that is no complete number, or too large like 1e400, gets the
    // invalid number message and no range message.
    struct Case {
        const char16_t* text;
        double lower, upper;
        UINT flags;
        UINT message;  // 0: accepted
        const char16_t* shown;
    } cases[] = {
        {u"5", 0, 5, RANGE_LOWER | RANGE_UPPER | RANGE_UPPER_EXCLUSIVE, IDS_NUMBER_BELOW_LIMIT, u"The number is too big. Must be less than 5."},
        {u"5", 0, 5, RANGE_LOWER | RANGE_UPPER, 0, nullptr},
        {u"5.5", 0, 5, RANGE_UPPER, IDS_NUMBER_NOT_ABOVE_LIMIT, u"The number is too big. Cannot be greater than 5."},
        {u"0", 0, 5, RANGE_LOWER | RANGE_LOWER_EXCLUSIVE, IDS_NUMBER_ABOVE_LIMIT, u"The number is too small. Must be greater than 0."},
        {u"-0.25", -0.125, 5, RANGE_LOWER, IDS_NUMBER_NOT_BELOW_LIMIT, u"The number is too small. Cannot be smaller than -0.125."},
        {u"-0.25", -0.125, 5, 0, 0, nullptr},
        {u"1.5 k", 0, 0, 0, IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
        {u"1e400", 0, 0, 0, IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
        {u"", 0, 0, 0, IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
        // not numbers, so no range check can let them through
        {u"nan", 0, 5, RANGE_LOWER | RANGE_UPPER, IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
        {u"nan(123)", 0, 5, 3, IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
        {u"inf", 0, 0, 0, IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
        {u"infinity", 0, 0, 0, IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
        {u"0x10", 0, 0, 0, IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
        {u"0x1p3", 0, 0, 0, IDS_INVALID_NUMBER, u"Invalid character(s) in number."},
    };
    for (const Case& c : cases) {
        shown.clear();
        // No accepted row yields 42, so this start value tells both outcomes apart: it must stay
        // after a refusal and must change on success.
        double v = 42;
        bool ok = ParseDoubleChecked(c.text, v, c.lower, c.upper, c.flags);
        EXPECT_EQ(ok, c.message == 0) << CString(c.text);
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u) << CString(c.text);
            EXPECT_EQ(shown[0].text, c.shown);
            EXPECT_EQ(shown[0].type, UINT(MB_ICONEXCLAMATION));
            EXPECT_EQ(shown[0].helpId, c.message);  // the message is its own help topic
            EXPECT_EQ(v, 42);
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_NE(v, 42);
        }
    }
    // Must happen before shown goes out of scope, as the hook would otherwise write to a vector
    // that no longer exists.
    AfxSetMessageBoxHook(nullptr);
}

TEST(HexInput, ParseHexWrapsButFieldsRefuseWhatDoesNotFit)
{
    UINT v = 1;
    const char16_t* t1 = u"  1aF";
    // Two spaces and three digits are consumed, in either letter case.
    EXPECT_EQ(ParseHex(v, t1), t1 + 5);
    EXPECT_EQ(v, 0x1AFu);
    const char16_t* t2 = u"G1";
    // Without a digit the returned pointer is the start of the text, and the output becomes 0
    // instead of keeping the 0x1AF from before.
    EXPECT_EQ(ParseHex(v, t2), t2);
    EXPECT_EQ(v, 0u);
    bool overflow = false;
    // Nine digits need 36 bits. The low 32 remain in the value, and only the optional flag tells
    // that something was lost.
    ParseHex(v, u"FFFFFFFFF", &overflow);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_TRUE(overflow);

    // The field version takes a text only as a whole and only if it fits the width: 100 is 256 and
    // exceeds 8 bits. Leading space is allowed; trailing space, a foreign letter or an empty text
    // is refused.
    struct Case {
        const char16_t* text;
        int bits;
        bool ok;
        UINT value;
    } cases[] = {
        {u"ffff", 16, true, 0xFFFF}, {u"10000", 16, false, 0},   {u"FF", 8, true, 255},
        {u"100", 8, false, 0},       {u"FFFFFFFF", 32, true, 0xFFFFFFFF},
        {u"1FFFFFFFF", 32, false, 0}, {u" 1A", 32, true, 0x1A},  {u"1A ", 32, false, 0},
        {u"", 32, false, 0},         {u"12G", 16, false, 0},
    };
    for (const Case& c : cases) {
        // A refusal must leave the caller's value alone, so the 7 has to survive.
        UINT value = 7;
        EXPECT_EQ(ParseHexField(c.text, c.bits, value), c.ok) << CString(c.text);
        EXPECT_EQ(value, c.ok ? c.value : 7u) << CString(c.text);
    }
}

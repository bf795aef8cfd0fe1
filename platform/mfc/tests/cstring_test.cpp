/*
 * Compares the results of CString formatting, searching, editing, conversion and direct buffer
 * access with UTF-16 literals. Calls that return a value are checked on that value, while calls
 * that edit in place are followed by a comparison of the whole string. The tests build their own
 * strings and pass nothing on to one another.
 */
#include "platform/mfc/cstring.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

TEST(CStringFormat, PlatformConversions)
{
    struct Case {
        // Formatting happens while the array is built, so the loop below just compares finished
        // strings. The 2.25 row is an exact tie at one decimal and goes to the even digit, 2.2,
        // which width 5 pads with two spaces.
        CString got;
        const char16_t* want;
    } cases[] = {
        {CString::Formatted(u"%s=%d", CString(u"x"), -5), u"x=-5"},
        {CString::Formatted(u"%s", u"wide"), u"wide"},
        {CString::Formatted(u"%S", "narrow"), u"narrow"},
        {CString::Formatted(u"%u", -1), u"4294967295"},
        {CString::Formatted(u"%x", 255), u"ff"},
        {CString::Formatted(u"%08X", 0xBEEFu), u"0000BEEF"},
        {CString::Formatted(u"%X", -2), u"FFFFFFFE"},
        {CString::Formatted(u"%I32u", 7u), u"7"},
        {CString::Formatted(u"%I64d", -9000000000LL), u"-9000000000"},
        {CString::Formatted(u"%lg", 0.5), u"0.5"},
        {CString::Formatted(u"%.*lf", 3, 3.14159), u"3.142"},
        {CString::Formatted(u"%5.1f|%-4d|", 2.25, 7), u"  2.2|7   |"},
        {CString::Formatted(u"100%%"), u"100%"},
        {CString::Formatted(u"%c%c", u'\u00e4', 'b'), u"\u00e4b"},
        {CString::Formatted(u"%ld", 123456L), u"123456"},
        {CString::Formatted(u"%.3s", u"abcdef"), u"abc"},
        {CString::Formatted(u"%d %d", 1), u"1 0"},  // a missing argument formats as zero
        {CString::Formatted(u"%e", 1234.5), u"1.234500e+03"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, CString(c.want));
}

TEST(CStringOps, SubstringsFindAndReplace)
{
    CString s(u"Hello, World");
    EXPECT_EQ(s.Mid(7), CString(u"World"));
    EXPECT_EQ(s.Mid(7, 100), CString(u"World"));
    EXPECT_EQ(s.Mid(50), CString());
    EXPECT_EQ(s.Left(5), CString(u"Hello"));
    EXPECT_EQ(s.Right(5), CString(u"World"));
    EXPECT_EQ(s.Right(99), s);
    EXPECT_EQ(s.Find(u'o'), 4);
    // The result counts from the start of the string, not from the offset 5.
    EXPECT_EQ(s.Find(u'o', 5), 8);
    EXPECT_EQ(s.Find(u"World"), 7);
    EXPECT_EQ(s.Find(u"x"), -1);
    EXPECT_EQ(s.ReverseFind(u'o'), 8);
    // The earliest position of any listed character wins: the comma at 5 comes before the W at 7.
    EXPECT_EQ(s.FindOneOf(u",W"), 5);

    CString r(u"a.b.c");
    EXPECT_EQ(r.Replace(u".", u"::"), 2);
    EXPECT_EQ(r, CString(u"a::b::c"));
    // Zero replacements means r still holds the four colons that Remove counts next.
    EXPECT_EQ(r.Replace(u"", u"x"), 0);
    EXPECT_EQ(r.Remove(u':'), 4);
    EXPECT_EQ(r, CString(u"abc"));

    CString t(u"  \t padded \r\n");
    t.Trim();
    EXPECT_EQ(t, CString(u"padded"));
    CString u(u"xxabcxx");
    u.Trim(u'x');
    EXPECT_EQ(u, CString(u"abc"));

    CString up(u"stra\u00dfe \u00e4\u00f6\u00fc");
    up.MakeUpper();
    EXPECT_EQ(up, CString(u"STRA\u00dfE \u00c4\u00d6\u00dc"));  // ß has no single upper case
    EXPECT_EQ(CString(u"ABC").CompareNoCase(u"abc"), 0);
    EXPECT_LT(CString(u"abc").Compare(u"abd"), 0);
}

TEST(CStringOps, TokenizeSkipsEmptyFieldsAndEnds)
{
    CString s(u";a;;b c;");
    int pos = 0;
    std::vector<CString> parts;
    // Tokenize moves pos forward through the reference and sets it to -1 when no token is left.
    // The test on pos comes before push_back, so the result of that last call is not stored, while
    // "c" still is, although only a separator follows it.
    for (CString tok = s.Tokenize(u"; ", pos); pos != -1; tok = s.Tokenize(u"; ", pos)) parts.push_back(tok);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], CString(u"a"));
    EXPECT_EQ(parts[1], CString(u"b"));
    EXPECT_EQ(parts[2], CString(u"c"));
}

TEST(CStringConvert, Utf8AndCodePages)
{
    CString s(u"Gr\u00fc\u00dfe \u20ac \U0001F600");
    EXPECT_EQ(CString::FromUtf8(s.ToUtf8()), s);
    // invalid UTF-8 keeps its place as a replacement character
    EXPECT_EQ(CString::FromUtf8("a\xff" "b"), CString(u"a\ufffdb"));
    // Windows-1252 maps 0x80 to the euro sign
    EXPECT_EQ(CString::FromCodePage("\x80\xe4", 1252), CString(u"\u20ac\u00e4"));
    EXPECT_EQ(CString(u"\u20ac\u00e4").ToCodePage(1252), std::string("\x80\xe4"));
    // Cyrillic page
    EXPECT_EQ(CString::FromCodePage("\xcf\xf0", 1251), CString(u"\u041f\u0440"));
    // a character the page cannot hold becomes '?'
    EXPECT_EQ(CString(u"a\u4e2db").ToCodePage(1252), std::string("a?b"));
}

TEST(CStringBuffer, GetAndReleaseBuffer)
{
    CString s;
    char16_t* p = s.GetBuffer(10);
    p[0] = u'h';
    p[1] = u'i';
    // ReleaseBuffer gets no length here, so it relies on this terminator to find the new end of
    // the string.
    p[2] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(s, CString(u"hi"));
    EXPECT_FALSE(s.LoadString(12345));  // no loader installed here
    // The failed load has also cleared the "hi" from before.
    EXPECT_TRUE(s.IsEmpty());
}

// Conversions from the 8-bit pages: the ASCII run at the start is widened without a converter,
// the rest goes through the page's table.
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <string>

using namespace win32;

TEST(CodePage, EightBitTextConvertsWithAndWithoutAnAsciiStart)
{
    struct Case
    {
        UINT page;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {1252, "plain ASCII /lang 1031", u"plain ASCII /lang 1031"},
        {1252, "Gr\xFC\xDF" "e \x80", u"Gr\u00FC\u00DFe \u20AC"},
        {1252, "\xE4 first", u"\u00E4 first"},
        {1251, "abc \xC0\xE1", u"abc \u0410\u0431"},
        {1253, "x\xE1", u"x\u03B1"},
        {20127, "only ASCII", u"only ASCII"},
        {28591, "caf\xE9", u"caf\u00E9"},
        {1252, "", u""},
        {932, "ab\x82\xA0", u"ab\u3042"},  // a double-byte page goes through its table whole
    };
    for (const auto& c : cases) EXPECT_EQ(CodePageToUtf16(c.bytes, c.page), c.text) << c.page << " " << c.bytes;

    const UINT previous = GetACP();
    SetACP(1251);
    EXPECT_EQ(CodePageToUtf16("ok \xC0", CP_ACP), u"ok \u0410");
    SetACP(previous);
}

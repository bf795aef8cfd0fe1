/*
 * Checks that a locale chosen by name sets the language and the decimal separator, that a refused
 * name changes neither, and that number texts convert to and from the C form. The chosen locale
 * persists between calls, so each test holds a RestoreC, which puts "C" back even when an ASSERT
 * leaves the test early.
 */
#include "platform/win32/runtimelocale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps only the low byte of each character, which is enough for failure messages.
std::string narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

struct RestoreC
{
    ~RestoreC() { win32::SetRuntimeLocale(u"C"); }
};

}  // namespace

TEST(RuntimeLocale, NamesOfEveryUiLanguageChooseTheirSeparator)
{
    RestoreC restore;
    struct Case {
        const char16_t* name;
        LANGID language;
        char16_t separator;
    } cases[] = {
        {u"english", 0x0409, u'.'},      {u"German", 0x0407, u','},     {u"french", 0x040C, u','},
        {u"italian", 0x0410, u','},      {u"dutch", 0x0413, u','},      {u"polish", 0x0415, u','},
        {u"portuguese", 0x0416, u','},   {u"russian", 0x0419, u','},    {u"turkish", 0x041F, u','},
        {u"vietnamese", 0x042A, u','},   {u"uzbek", 0x0443, u','},      {u"chinese", 0x0804, u'.'},
        {u"arabic", 0x0401, u'.'},       {u"spanish", 0x0C0A, u','},    {u"hebrew", 0x040D, u'.'},
        {u"german-swiss", 0x0807, u'.'}, {u"English_United Kingdom.1252", 0x0809, u'.'},
        {u"German_Germany.1252", 0x0407, u','}, {u"German_Switzerland", 0x0807, u'.'},
        {u"Portuguese_Portugal", 0x0816, u','}, {u"deu", 0x0407, u','}, {u"ENU", 0x0409, u'.'},
        {u"de-DE", 0x0407, u','},        {u"de_CH.UTF-8", 0x0807, u'.'}, {u"C", 0, u'.'},
    };
    // Case is ignored, and a country can change the separator: "German" gives a comma,
    // "german-swiss" a point.
    for (const Case& c : cases) {
        ASSERT_TRUE(win32::SetRuntimeLocale(c.name)) << narrow(c.name);
        EXPECT_EQ(win32::RuntimeLocaleLanguage(), c.language) << narrow(c.name);
        EXPECT_EQ(win32::RuntimeDecimalSeparator(), c.separator) << narrow(c.name);
    }
}

TEST(RuntimeLocale, AnUnknownNameLeavesTheLocaleAsItWas)
{
    RestoreC restore;
    // German differs from "C" in both language and separator, so a fall back to "C" would be
    // noticed.
    ASSERT_TRUE(win32::SetRuntimeLocale(u"german"));
    for (const char16_t* bad : {u"", u"klingon", u"xx_YY", u"_Germany", u".1252", u"germ\u00E4n"}) {
        EXPECT_FALSE(win32::SetRuntimeLocale(bad)) << narrow(bad);
        EXPECT_EQ(win32::RuntimeLocaleLanguage(), 0x0407);
        EXPECT_EQ(win32::RuntimeDecimalSeparator(), u',');
    }
}

TEST(RuntimeLocale, NumbersTurnBetweenTheirFormAndTheCForm)
{
    RestoreC restore;
    ASSERT_TRUE(win32::SetRuntimeLocale(u"german"));
    EXPECT_EQ(win32::LocalizeDecimal(u"-1.5e-3"), u"-1,5e-3");
    // the "." of a German text ends the number as the German conversion would
    EXPECT_EQ(win32::DelocalizeDecimal(u" 1,5"), " 1.5");
    // The point and the non-ASCII character each become \x01. The literal is split because "\x015"
    // would read the 5 as another hex digit.
    EXPECT_EQ(win32::DelocalizeDecimal(u"1.5\u00B5"), "1\x01" "5\x01");
    ASSERT_TRUE(win32::SetRuntimeLocale(u"english"));
    EXPECT_EQ(win32::LocalizeDecimal(u"1.5"), u"1.5");
    // The comma is not the English separator and passes through unchanged.
    EXPECT_EQ(win32::DelocalizeDecimal(u"1,5"), "1,5");
}

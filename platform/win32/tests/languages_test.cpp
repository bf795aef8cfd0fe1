/*
 * Checks the language table and its lookups, the reading of POSIX locale names, and the default
 * language taken from the environment, along with the per-thread language and the process layout.
 * Tests that depend on the environment first build a LocaleEnv, which clears five locale
 * variables, sets the test's own and puts the old ones back when its block ends. The outcome
 * therefore does not depend on the settings of the machine running the tests.
 */
#include "platform/win32/languages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace win32;

namespace {

// Sets the locale variables for one test and puts them back.
class LocaleEnv
{
public:
    LocaleEnv(std::initializer_list<std::pair<const char*, const char*>> vars)
    {
        // Clears all five, not just those the test sets, so that a LANGUAGE or LC_ALL from the
        // shell cannot outrank the test's values.
        for (const char* n : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LC_CTYPE"}) {
            const char* v = std::getenv(n);
            // An empty optional marks a variable that was not set, which the destructor must unset
            // again; setting it to "" would be a different state.
            m_saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(n);
        }
        // Names should be among the five above: another one would be set here but not restored.
        for (auto& [n, v] : vars) setenv(n, v, 1);
    }
    ~LocaleEnv()
    {
        for (auto& [n, v] : m_saved) {
            if (v) setenv(n, v->c_str(), 1);
            else unsetenv(n);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

}  // namespace

TEST(Languages, TableHoldsTheUiLanguages)
{
    int ui = 0;
    for (const auto& l : Languages()) {
        if (l.uiLanguage) ++ui;
        EXPECT_EQ(std::u16string_view(l.abbrev).size(), 3u);
        // Comparing addresses also proves that ids and abbreviations are unique: of two entries
        // sharing one, at least one would find the other.
        EXPECT_EQ(FindLanguage(l.id), &l);
        EXPECT_EQ(FindLanguageByAbbrev(l.abbrev), &l);
    }
    EXPECT_EQ(ui, 15);

    const struct
    {
        LANGID id;
        const char16_t* abbrev;
        UINT cp;
        bool rtl;
    } known[] = {
        {0x0409, u"ENU", 1252, false}, {0x0407, u"DEU", 1252, false}, {0x0807, u"DES", 1252, false},
        {0x040C, u"FRA", 1252, false}, {0x0401, u"ARA", 1256, true},  {0x0419, u"RUS", 1251, false},
        {0x0415, u"PLK", 1250, false}, {0x041F, u"TRK", 1254, false}, {0x0804, u"CHS", 936, false},
        {0x042A, u"VIT", 1258, false}, {0x0416, u"PTB", 1252, false}, {0x0816, u"PTG", 1252, false},
    };
    for (const auto& k : known) {
        const LanguageInfo* l = FindLanguage(k.id);
        ASSERT_TRUE(l) << k.id;
        EXPECT_EQ(std::u16string_view(l->abbrev), k.abbrev);
        EXPECT_EQ(l->ansiCodePage, k.cp);
        EXPECT_EQ(l->rightToLeft, k.rtl);
    }
    EXPECT_EQ(FindLanguageByAbbrev(u"deu")->id, 0x0407);
    EXPECT_EQ(FindLanguageByAbbrev(u"XYZ"), nullptr);
    // The primary language is the low ten bits: 0x0C07 & 0x3FF is 0x007, which answers with
    // 0x0407. The entry found need not have sublanguage 1, as 0x0C0A shows.
    EXPECT_EQ(FindPrimaryLanguage(0x0007)->id, 0x0407);
    EXPECT_EQ(FindPrimaryLanguage(0x0C07)->id, 0x0407);
    EXPECT_EQ(FindPrimaryLanguage(0x000A)->id, 0x0C0A);
    EXPECT_EQ(FindPrimaryLanguage(0x0011), nullptr);
}

TEST(Languages, LocaleNames)
{
    // An unknown country falls back to the language's default (de_BE gives 0x0407), and C and
    // POSIX count as 0x0409. An unknown language or an empty name gives 0.
    const struct
    {
        const char* name;
        LANGID id;
    } cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"de_CH.UTF-8", 0x0807}, {"de_AT@euro", 0x0C07}, {"de_BE", 0x0407},
        {"de", 0x0407},          {"en_GB", 0x0809},       {"en", 0x0409},         {"pt_BR.UTF-8", 0x0416},
        {"pt_PT", 0x0816},       {"pt", 0x0416},          {"zh-Hans-CN", 0x0804}, {"uz_UZ.UTF-8@latin", 0x0443},
        {"C", 0x0409},           {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},    {"ja_JP", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageFromLocaleName(c.name), c.id) << c.name;
}

TEST(Languages, UserDefaultFromTheEnvironment)
{
    {
        LocaleEnv env({{"LANG", "fr_FR.UTF-8"}});
        EXPECT_EQ(GetUserDefaultUILanguage(), 0x040C);
    }
    {
        // LC_MESSAGES outranks LANG, and in the next block LC_ALL outranks both.
        LocaleEnv env({{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de_CH.UTF-8"}});
        EXPECT_EQ(GetUserDefaultUILanguage(), 0x0807);
    }
    {
        LocaleEnv env({{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de_CH"}, {"LC_ALL", "ru_RU.UTF-8"}});
        EXPECT_EQ(GetUserDefaultUILanguage(), 0x0419);
    }
    {
        // the first known language of the list wins
        LocaleEnv env({{"LANGUAGE", "ja:it:de"}, {"LC_ALL", "ru_RU.UTF-8"}});
        EXPECT_EQ(GetUserDefaultUILanguage(), 0x0410);
    }
    {
        // Neither name leads to a known language, so the answer is the final fallback, 0x0409.
        LocaleEnv env({{"LANGUAGE", "ja"}, {"LANG", "ko_KR"}});
        EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
    }
    {
        LocaleEnv env({});
        EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
    }
}

TEST(Languages, ConvertDefaultLocale)
{
    LocaleEnv env({{"LANG", "de_AT.UTF-8"}});
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), 0x0C07u);
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_SYSTEM_DEFAULT), 0x0409u);
    EXPECT_EQ(ConvertDefaultLocale(0x0007), 0x0407u);
    // The default country is not simply sublanguage 1: 0x0804 has sublanguage 2.
    EXPECT_EQ(ConvertDefaultLocale(0x0004), 0x0804u);
    EXPECT_EQ(ConvertDefaultLocale(0x0011), 0x0411u);  // unknown language: its first country
    EXPECT_EQ(ConvertDefaultLocale(0x0807), 0x0807u);
}

TEST(Languages, ThreadLanguageIsPerThread)
{
    LocaleEnv env({{"LANG", "it_IT.UTF-8"}});
    EXPECT_EQ(SetThreadUILanguage(0x0407), 0x0407);
    SetThreadLocale(0x0407);
    EXPECT_EQ(GetThreadUILanguage(), 0x0407);
    EXPECT_EQ(GetThreadLocale(), 0x0407u);
    LANGID other = 0;
    LCID otherLocale = 0;
    std::thread t([&] {
        other = GetThreadUILanguage();
        otherLocale = GetThreadLocale();
        SetThreadUILanguage(0x0419);
    });
    // The captured variables may be read only after the join, which makes the thread's writes
    // visible here.
    t.join();
    EXPECT_EQ(other, 0x0410);  // a new thread starts with the user's default
    EXPECT_EQ(otherLocale, 0x0410u);
    // The 0x0419 set inside the other thread must not show here.
    EXPECT_EQ(GetThreadUILanguage(), 0x0407);
    EXPECT_EQ(SetThreadUILanguage(0), 0x0410);  // 0 goes back to the default
}

TEST(Languages, ProcessLayout)
{
    // 99 is not a layout used here, so a getter that writes nothing is noticed.
    DWORD layout = 99;
    EXPECT_TRUE(SetProcessDefaultLayout(LAYOUT_RTL));
    EXPECT_TRUE(GetProcessDefaultLayout(&layout));
    EXPECT_EQ(layout, LAYOUT_RTL);
    EXPECT_FALSE(SetProcessDefaultLayout(0x8));
    // Puts the process-wide layout back for the tests that follow.
    EXPECT_TRUE(SetProcessDefaultLayout(0));
    EXPECT_TRUE(GetProcessDefaultLayout(&layout));
    EXPECT_EQ(layout, 0u);
}

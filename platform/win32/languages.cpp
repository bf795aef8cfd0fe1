/*
 * Answers which language and locale apply, from a constant table, the POSIX locale environment and
 * per-thread settings. Locale names from the environment go through LanguageFromLocaleName, which
 * turns them into ids; the user defaults are built on that and fall back to English (United
 * States). ConvertDefaultLocale replaces placeholder ids with real ones before they are stored for
 * a thread. Thread values are filled in at their first read and kept, while the window layout is a
 * single value for the whole process.
 */
#include "platform/win32/languages.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

namespace win32 {

namespace {

// clang-format off
constexpr LanguageInfo kLanguages[] = {
    // id     abbrev  native name                     locale   ANSI  RTL    dflt   UI
    {0x0401, u"ARA", u"العربية",                       "ar_SA", 1256, true,  true,  true},
    {0x0407, u"DEU", u"Deutsch (Deutschland)",         "de_DE", 1252, false, true,  true},
    {0x0409, u"ENU", u"English (United States)",       "en_US", 1252, false, true,  true},
    {0x040C, u"FRA", u"Français",                      "fr_FR", 1252, false, true,  true},
    {0x040D, u"HEB", u"עברית",                         "he_IL", 1255, true,  true,  false},
    {0x0410, u"ITA", u"Italiano",                      "it_IT", 1252, false, true,  true},
    {0x0413, u"NLD", u"Nederlands",                    "nl_NL", 1252, false, true,  true},
    {0x0415, u"PLK", u"Polski",                        "pl_PL", 1250, false, true,  true},
    {0x0416, u"PTB", u"Português (Brasil)",            "pt_BR", 1252, false, true,  true},
    {0x0419, u"RUS", u"Русский",                       "ru_RU", 1251, false, true,  true},
    {0x041F, u"TRK", u"Türkçe",                        "tr_TR", 1254, false, true,  true},
    {0x042A, u"VIT", u"Tiếng Việt",                    "vi_VN", 1258, false, true,  true},
    {0x0443, u"UZB", u"Oʻzbekcha",                     "uz_UZ", 1254, false, true,  true},
    {0x0804, u"CHS", u"中文(简体)",                     "zh_CN",  936, false, true,  true},
    {0x0807, u"DES", u"Deutsch (Schweiz)",             "de_CH", 1252, false, false, false},
    {0x0809, u"ENG", u"English (United Kingdom)",      "en_GB", 1252, false, false, false},
    {0x0816, u"PTG", u"Português (Portugal)",          "pt_PT", 1252, false, false, true},
    {0x0C07, u"DEA", u"Deutsch (Österreich)",          "de_AT", 1252, false, false, false},
    {0x0C09, u"ENA", u"English (Australia)",           "en_AU", 1252, false, false, false},
    {0x0C0A, u"ESN", u"Español",                       "es_ES", 1252, false, true,  true},
    {0x1007, u"DEL", u"Deutsch (Luxemburg)",           "de_LU", 1252, false, false, false},
    {0x1009, u"ENC", u"English (Canada)",              "en_CA", 1252, false, false, false},
    {0x1407, u"DEC", u"Deutsch (Liechtenstein)",       "de_LI", 1252, false, false, false},
    {0x1409, u"ENZ", u"English (New Zealand)",         "en_NZ", 1252, false, false, false},
    {0x1809, u"ENI", u"English (Ireland)",             "en_IE", 1252, false, false, false},
};
// clang-format on

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// Changes ASCII letters only, so the result does not depend on the C locale.
char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool sameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Shared by all threads, unlike the language settings below, hence atomic.
std::atomic<DWORD> g_processLayout{0};

// An empty member means the thread has neither set nor read that value yet; the getter then fills
// it from the user's default.
struct ThreadLanguage
{
    std::optional<LCID> locale;
    std::optional<LANGID> uiLanguage;
};
thread_local ThreadLanguage t_language;

}  // namespace

std::span<const LanguageInfo> Languages() { return kLanguages; }

const LanguageInfo* FindLanguage(LANGID id)
{
    for (const auto& l : kLanguages)
        if (l.id == id) return &l;
    return nullptr;
}

// A country-specific id works as well as a bare one: 0x0C07 reduces to 0x07 and finds 0x0407. This
// relies on the table marking one row per primary language as primaryDefault.
const LanguageInfo* FindPrimaryLanguage(LANGID primary)
{
    int p = PRIMARYLANGID(primary);
    for (const auto& l : kLanguages)
        if (PRIMARYLANGID(l.id) == p && l.primaryDefault) return &l;
    return nullptr;
}

const LanguageInfo* FindLanguageByAbbrev(std::u16string_view abbrev)
{
    for (const auto& l : kLanguages) {
        std::u16string_view a(l.abbrev);
        if (a.size() != abbrev.size()) continue;
        bool same = true;
        // Only the argument is raised to upper case, so abbreviations in the table must be written
        // in capitals.
        for (size_t i = 0; i < a.size() && same; ++i) same = upperAscii(abbrev[i]) == a[i];
        if (same) return &l;
    }
    return nullptr;
}

LANGID LanguageFromLocaleName(std::string_view name)
{
    // cut the code set and the modifier: de_DE.UTF-8@euro
    size_t cut = name.find_first_of(".@");
    if (cut != std::string_view::npos) name = name.substr(0, cut);
    // Also reached by a name that is nothing but a code set, such as ".UTF-8"; 0 lets the caller
    // try its next variable.
    if (name.empty()) return 0;
    if (name == "C" || name == "POSIX") return LANGID_ENGLISH_US;

    size_t sep = name.find_first_of("_-");
    // Without a separator sep is npos, so the whole name is the language and the territory stays
    // empty.
    std::string_view lang = name.substr(0, sep);
    std::string_view territory = sep == std::string_view::npos ? std::string_view() : name.substr(sep + 1);
    // a script subtag (uz-Latn-UZ, zh-Hans-CN) sits between language and territory
    if (size_t more = territory.find_first_of("_-"); more != std::string_view::npos) territory = territory.substr(more + 1);

    const LanguageInfo* primaryMatch = nullptr;
    for (const auto& l : kLanguages) {
        std::string_view loc(l.localeName);
        std::string_view lLang = loc.substr(0, 2);
        // The fixed offsets require each localeName in the table to be two letters, a separator
        // and the territory.
        std::string_view lTerr = loc.substr(3);
        if (!sameNoCase(lLang, lang)) continue;
        if (!territory.empty() && sameNoCase(lTerr, territory)) return l.id;
        // Only remembered, since a row with the exact territory may follow. For de_AT the scan
        // notes 0x0407 first and then returns 0x0C07; de_BE matches no territory and ends with
        // 0x0407.
        if (l.primaryDefault) primaryMatch = &l;
    }
    return primaryMatch ? primaryMatch->id : 0;
}

LANGID GetUserDefaultUILanguage()
{
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            // For the last entry colon is npos and substr takes all that is left. With "xx:fr" the
            // unknown xx gives 0, and the next round returns French, 0x040C.
            LANGID id = LanguageFromLocaleName(rest.substr(0, colon));
            if (id) return id;
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        LANGID id = LanguageFromLocaleName(v);
        // A variable that is set but names an unknown language does not end the search; the next
        // one is tried.
        if (id) return id;
    }
    return LANGID_ENGLISH_US;
}

LANGID GetSystemDefaultUILanguage() { return LANGID_ENGLISH_US; }

// Reads LC_CTYPE where the UI language reads LC_MESSAGES, and ignores LANGUAGE, so the two
// defaults can differ.
LCID GetUserDefaultLCID()
{
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        LANGID id = LanguageFromLocaleName(v);
        if (id) return id;
    }
    return LANGID_ENGLISH_US;
}

LCID GetSystemDefaultLCID() { return LANGID_ENGLISH_US; }

LCID ConvertDefaultLocale(LCID locale)
{
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_NEUTRAL) return GetUserDefaultLCID();
    if (locale == LOCALE_SYSTEM_DEFAULT) return GetSystemDefaultLCID();
    LANGID lang = static_cast<LANGID>(locale & 0xFFFF);
    // Only a bare language id is completed: 0x0007 becomes 0x0407. An id with anything in its
    // upper 16 bits is returned unchanged.
    if (SUBLANGID(lang) == SUBLANG_NEUTRAL && (locale >> 16) == 0) {
        if (const LanguageInfo* l = FindPrimaryLanguage(lang)) return l->id;
        // A language outside the table still gets the default sublanguage, so 0x0006 becomes
        // 0x0406.
        return MAKELANGID(PRIMARYLANGID(lang), SUBLANG_DEFAULT);
    }
    return locale;
}

LCID GetThreadLocale()
{
    // Once filled, the value is kept, so later changes to the environment do not reach this
    // thread.
    if (!t_language.locale) t_language.locale = GetUserDefaultLCID();
    return *t_language.locale;
}

BOOL SetThreadLocale(LCID locale)
{
    // Placeholders are resolved now, so GetThreadLocale returns a concrete id and not
    // LOCALE_USER_DEFAULT.
    t_language.locale = ConvertDefaultLocale(locale);
    return TRUE;
}

LANGID GetThreadUILanguage()
{
    if (!t_language.uiLanguage) t_language.uiLanguage = GetUserDefaultUILanguage();
    return *t_language.uiLanguage;
}

LANGID SetThreadUILanguage(LANGID language)
{
    // 0 goes back to the user's default, as the platform does
    LANGID id = language == 0 ? GetUserDefaultUILanguage() : static_cast<LANGID>(ConvertDefaultLocale(language));
    // Holds the converted id, so setting 0x0007 makes GetThreadUILanguage return 0x0407.
    t_language.uiLanguage = id;
    return id;
}

BOOL SetProcessDefaultLayout(DWORD layout)
{
    // Any bit besides LAYOUT_RTL is refused and the stored layout stays as it was; 0 goes back to
    // left-to-right.
    if (layout & ~LAYOUT_RTL) return FALSE;
    g_processLayout.store(layout);
    return TRUE;
}

BOOL GetProcessDefaultLayout(DWORD* layout)
{
    if (!layout) return FALSE;
    *layout = g_processLayout.load();
    return TRUE;
}

}  // namespace win32

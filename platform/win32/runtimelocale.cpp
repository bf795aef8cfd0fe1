/*
 * Keeps one process-wide language id, chosen by name, and derives the decimal separator from it. A
 * name is tried against the run-time names, then as a three-letter abbreviation, then as a locale
 * name, and the id found goes into a single atomic that the other functions read. Number text has
 * its separator swapped on the way out and on the way back, so that C conversions see a dot, which
 * they expect only while the C library's numeric locale is "C".
 */
#include "platform/win32/runtimelocale.h"

#include "platform/win32/languages.h"

#include <atomic>
#include <clocale>

namespace win32 {

namespace {

struct RuntimeName
{
    const char* name;
    LANGID id;
};

// The run-time library's language names (and the strings the satellites give for 1007).
constexpr RuntimeName kRuntimeNames[] = {
    {"english", 0x0409},        {"american", 0x0409},          {"english-us", 0x0409},
    {"english-american", 0x0409}, {"english-uk", 0x0809},      {"english-can", 0x1009},
    {"english-aus", 0x0C09},    {"english-nz", 0x1409},        {"english-irish", 0x1809},
    {"german", 0x0407},         {"german-swiss", 0x0807},      {"swiss", 0x0807},
    {"german-austrian", 0x0C07}, {"german-luxembourg", 0x1007}, {"german-lichtenstein", 0x1407},
    {"french", 0x040C},         {"italian", 0x0410},           {"dutch", 0x0413},
    {"polish", 0x0415},         {"portuguese", 0x0416},        {"portuguese-brazilian", 0x0416},
    {"russian", 0x0419},        {"turkish", 0x041F},           {"vietnamese", 0x042A},
    {"uzbek", 0x0443},          {"chinese", 0x0804},           {"chinese-simplified", 0x0804},
    {"arabic", 0x0401},         {"spanish", 0x0C0A},           {"hebrew", 0x040D},
};

// Territories of the "Language_Country" form that choose another entry of the language.
constexpr RuntimeName kCountries[] = {
    {"united kingdom", 0x0809}, {"canada", 0x1009},     {"australia", 0x0C09}, {"new zealand", 0x1409},
    {"ireland", 0x1809},        {"switzerland", 0x0807}, {"austria", 0x0C07},  {"luxembourg", 0x1007},
    {"liechtenstein", 0x1407},  {"portugal", 0x0816},
};

// Languages that write numbers with a decimal point; all others of the table use a comma.
constexpr LANGID kPointLanguages[] = {0x0401, 0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809,
                                      0x040D, 0x0804, 0x0807, 0x1407};

char lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char>(c + 32) : static_cast<char>(c); }

// Only the caller's side is lowered, so names in the tables must be written in lower case. Units
// beyond ASCII are refused before lower, whose cast to char would cut them to another character.
bool sameNoCase(std::u16string_view a, const char* b)
{
    std::string_view bv(b);
    if (a.size() != bv.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] >= 0x80 || lower(a[i]) != bv[i]) return false;
    return true;
}

LANGID lookup(std::u16string_view name, const RuntimeName* begin, const RuntimeName* end)
{
    for (const RuntimeName* r = begin; r != end; ++r)
        if (sameNoCase(name, r->name)) return r->id;
    return 0;
}

// 0 until set; kCLocale for "C".
constexpr DWORD kCLocale = 0x10000;
std::atomic<DWORD> g_locale{0};

LANGID languageOf(std::u16string_view name)
{
    // The run-time names come first, so a word in that table keeps its meaning there whatever the
    // later lookups would make of it.
    if (LANGID id = lookup(name, std::begin(kRuntimeNames), std::end(kRuntimeNames))) return id;
    if (name.size() == 3)
        if (const LanguageInfo* l = FindLanguageByAbbrev(name)) return l->id;
    std::string narrow;
    for (char16_t c : name) {
        if (c >= 0x80) return 0;
        narrow += static_cast<char>(c);
    }
    return LanguageFromLocaleName(narrow);
}

}  // namespace

bool SetRuntimeLocale(std::u16string_view name)
{
    if (name == u"C" || name == u"POSIX") {
        g_locale = kCLocale;
        return true;
    }
    // "German_Germany.1252", "english.1252": the code page does not choose the language
    std::u16string_view base = name.substr(0, name.find(u'.'));
    std::u16string_view country;
    // The whole name is tried before it is split, so a form that is already known with its
    // underscore is not cut apart.
    if (size_t us = base.find(u'_'); us != std::u16string_view::npos && languageOf(base) == 0) {
        country = base.substr(us + 1);
        base = base.substr(0, us);
    }
    LANGID id = base.empty() ? 0 : languageOf(base);
    if (!id) return false;
    // A country counts only when it belongs to the same primary language. Once split,
    // "German_Switzerland" turns 0x0407 into 0x0807, while "French_Switzerland" stays at 0x040C,
    // as 0x0807 is a German entry. An unknown country is ignored and does not make the name fail.
    if (!country.empty())
        if (LANGID c = lookup(country, std::begin(kCountries), std::end(kCountries)); PRIMARYLANGID(c) == PRIMARYLANGID(id))
            id = c;
    g_locale = id;
    return true;
}

LANGID RuntimeLocaleLanguage()
{
    // Read once, so the test and the cast see the same value even while another thread sets the
    // locale. The mark for "C" lies above the 16 bits of a language id and cannot equal one.
    DWORD l = g_locale;
    return l == kCLocale ? 0 : static_cast<LANGID>(l);
}

char16_t RuntimeDecimalSeparator()
{
    LANGID id = RuntimeLocaleLanguage();
    if (id == 0) return u'.';
    for (LANGID p : kPointLanguages)
        if (p == id) return u'.';
    return u',';
}

void KeepCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

std::u16string LocalizeDecimal(std::u16string_view cForm)
{
    std::u16string out(cForm);
    char16_t sep = RuntimeDecimalSeparator();
    // Every dot is replaced, so the text should hold one number and no other dots.
    if (sep != u'.')
        for (char16_t& c : out)
            if (c == u'.') c = sep;
    return out;
}

std::string DelocalizeDecimal(std::u16string_view text)
{
    char16_t sep = RuntimeDecimalSeparator();
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // With a comma as separator, "1,5" becomes "1.5", and "1.234,5" gets the stop character
        // after its first digit, so a conversion reads 1. An embedded zero is replaced as well,
        // and each unit gives exactly one byte, so an offset in the result is also the offset in
        // the text.
        if (c == sep) out += '.';
        else if (c == u'.' || c >= 0x80 || c == 0) out += '\x01';
        else out += static_cast<char>(c);
    }
    return out;
}

}  // namespace win32

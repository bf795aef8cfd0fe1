/*
 * Finds a language id in the language table and answers with the table's own abbreviation or with
 * ICU's name for the language or country.
 */
#include "platform/win32/localeinfo.h"

#include "platform/win32/languages.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace win32 {

std::u16string GetLocaleText(LCID locale, UINT kind)
{
    // The low 16 bits of an LCID are the language id; the sort order above them plays no part
    // here.
    const LanguageInfo* info = FindLanguage(static_cast<LANGID>(ConvertDefaultLocale(locale) & 0xFFFF));
    if (!info) return {};
    if (kind == LOCALE_SABBREVLANGNAME) return info->abbrev;
    icu::Locale loc(info->localeName);
    icu::UnicodeString text;
    if (kind == LOCALE_SNATIVELANGNAME) loc.getDisplayLanguage(loc, text);
    else if (kind == LOCALE_SNATIVECTRYNAME) loc.getDisplayCountry(loc, text);
    else return {};
    // names of languages start with a capital, as the platform gives them
    if (text.length() > 0) text.replace(0, 1, icu::UnicodeString(text, 0, 1).toUpper(loc));
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

}  // namespace win32

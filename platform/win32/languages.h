#pragma once
// Language ids and the locale data the system needs of them: the table of known languages,
// the user's default UI language (from the POSIX locale environment), and the per-thread
// locale and UI language.
#include "platform/win32/types.h"

#include <span>
#include <string_view>

namespace win32 {

constexpr int LANG_NEUTRAL = 0x00;
constexpr int LANG_ARABIC = 0x01;
constexpr int LANG_CHINESE = 0x04;
constexpr int LANG_GERMAN = 0x07;
constexpr int LANG_ENGLISH = 0x09;
constexpr int LANG_SPANISH = 0x0A;
constexpr int LANG_FRENCH = 0x0C;
constexpr int LANG_HEBREW = 0x0D;
constexpr int LANG_ITALIAN = 0x10;
constexpr int LANG_DUTCH = 0x13;
constexpr int LANG_POLISH = 0x15;
constexpr int LANG_PORTUGUESE = 0x16;
constexpr int LANG_RUSSIAN = 0x19;
constexpr int LANG_TURKISH = 0x1F;
constexpr int LANG_VIETNAMESE = 0x2A;
constexpr int LANG_UZBEK = 0x43;

constexpr int SUBLANG_NEUTRAL = 0x00;
constexpr int SUBLANG_DEFAULT = 0x01;

constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

constexpr LANGID LANGID_ENGLISH_US = 0x0409;
constexpr LANGID LANGID_GERMAN = 0x0407;

struct LanguageInfo
{
    LANGID id;
    const char16_t* abbrev;      // three letters, as the platform's abbreviated language name
    const char16_t* nativeName;  // the language's name in itself
    const char* localeName;      // POSIX form, language_TERRITORY
    UINT ansiCodePage;
    bool rightToLeft;
    bool primaryDefault;  // the country a bare primary language stands for
    bool uiLanguage;      // one of the main program's user-interface languages
};

// Every known language, ordered by id.
std::span<const LanguageInfo> Languages();

const LanguageInfo* FindLanguage(LANGID id);
// The default-country entry of a primary language (the low 10 bits of id are used).
const LanguageInfo* FindPrimaryLanguage(LANGID primary);
// By three-letter abbreviation, without regard to case.
const LanguageInfo* FindLanguageByAbbrev(std::u16string_view abbrev);

// "de_CH.UTF-8@euro", "de-CH", "de" -> a language id; "C" and "POSIX" give English (United
// States); 0 when the language is not known.
LANGID LanguageFromLocaleName(std::string_view name);

// The user's UI language: the first of LANGUAGE (a colon-separated list), LC_ALL, LC_MESSAGES and
// LANG that names a known language; English (United States) when none does.
LANGID GetUserDefaultUILanguage();
// Linux has no separate system UI language; the system's is English (United States).
LANGID GetSystemDefaultUILanguage();
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();

// The two default locales and neutral-sublanguage ids become real locale ids; any other value
// comes back unchanged.
LCID ConvertDefaultLocale(LCID locale);

// Per thread; a new thread starts with the user's defaults.
LCID GetThreadLocale();
BOOL SetThreadLocale(LCID locale);
LANGID GetThreadUILanguage();
// Returns the language set, 0 when the id is not a valid language id.
LANGID SetThreadUILanguage(LANGID language);

// The process's default window layout.
constexpr DWORD LAYOUT_RTL = 0x00000001;
BOOL SetProcessDefaultLayout(DWORD layout);
BOOL GetProcessDefaultLayout(DWORD* layout);

}  // namespace win32

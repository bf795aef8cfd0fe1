#pragma once
// The run-time library's locale, which the program sets by name at start-up ("english",
// "german", ...). It decides the decimal separator the system shows and reads numbers with,
// whatever the process environment says. The C library's own numeric locale stays "C": the
// separator comes from our language table, never from locales generated on the machine.
#include "platform/win32/types.h"

#include <string>
#include <string_view>

namespace win32 {

// Sets the locale by its run-time name ("english", "German_Germany.1252", "deu", "de-DE",
// "C"); false when the name is unknown, and the locale is left as it was.
bool SetRuntimeLocale(std::u16string_view name);

// The decimal separator of the run-time locale; '.' until one is set.
char16_t RuntimeDecimalSeparator();
// The language of the run-time locale; 0 for "C" and until one is set.
LANGID RuntimeLocaleLanguage();

// Puts the C library's numeric conversions back on "C" for the process; the toolkit sets them
// from the environment when its application object starts.
void KeepCNumericLocale();

// A number written in C form ("1.5") as the run-time locale shows it ("1,5").
std::u16string LocalizeDecimal(std::u16string_view cForm);
// Text typed with the run-time separator in C form, for a C-locale conversion: the separator
// becomes "."; a "." that is not the separator becomes a character no number has, so the
// number ends there as the run-time library would end it. Characters beyond ASCII also end it.
std::string DelocalizeDecimal(std::u16string_view text);

}  // namespace win32

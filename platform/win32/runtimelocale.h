#pragma once
// The run-time library's locale, which the program sets by name at start-up ("english",
// "german", ...). It decides the decimal separator the system shows and reads numbers with,
// whatever the process environment says.
#include <string_view>

namespace win32 {

// Sets the locale by its run-time name; false when the name is unknown, and the locale is
// left as it was.
bool SetRuntimeLocale(std::u16string_view name);

// The decimal separator of the run-time locale; '.' until one is set.
char16_t RuntimeDecimalSeparator();

}  // namespace win32

#pragma once
// Locale texts of a language id, from ICU's locale data.
#include "platform/win32/types.h"

#include <string>

namespace win32 {

constexpr UINT LOCALE_SNATIVELANGNAME = 0x04;
constexpr UINT LOCALE_SNATIVECTRYNAME = 0x08;
constexpr UINT LOCALE_SABBREVLANGNAME = 0x03;

// The text, or empty when the language or the kind is not known.
std::u16string GetLocaleText(LCID locale, UINT kind);

}  // namespace win32

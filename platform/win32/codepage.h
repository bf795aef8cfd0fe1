#pragma once
// Text conversions at the platform edge: UTF-8, UTF-16 and the ANSI code pages.
#include "platform/win32/types.h"

#include <string>
#include <string_view>

namespace win32 {

constexpr UINT CP_ACP = 0;     // the process's ANSI page; 1252 unless the UI language sets another
constexpr UINT CP_UTF8 = 65001;

// Invalid sequences become U+FFFD; nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Conversions through iconv. Characters the page cannot hold become '?'.
std::u16string CodePageToUtf16(std::string_view bytes, UINT codePage);
std::string Utf16ToCodePage(std::u16string_view text, UINT codePage);

// True when iconv knows the page.
bool IsValidCodePage(UINT codePage);

// The process's ANSI page (CP_ACP resolves to it).
UINT GetACP();
void SetACP(UINT codePage);

}  // namespace win32

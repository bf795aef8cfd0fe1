#include "platform/win32/runtimelocale.h"

namespace win32 {

bool SetRuntimeLocale(std::u16string_view)
{
    return true;
}

char16_t RuntimeDecimalSeparator()
{
    return u'.';
}

}  // namespace win32

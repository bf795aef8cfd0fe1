/*
 * Lookup that checks its arguments and nothing more: MsiLocateComponent goes through
 * MsiGetComponentPath with an empty product, which skips the product check.
 */
#include "platform/msi/msi.h"

namespace {

bool isGuidText(std::u16string_view s)
{
    // Two braces, 32 hex digits and four dashes make 38; testing the size first keeps front() off
    // an empty view.
    if (s.size() != 38 || s.front() != u'{' || s.back() != u'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        char16_t c = s[i];
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

}  // namespace

INSTALLSTATE MsiGetComponentPath(std::u16string_view product, std::u16string_view component, std::u16string& path)
{
    // Cleared before the checks, so a refused argument leaves no old path either.
    path.clear();
    if (!isGuidText(component) || (!product.empty() && !isGuidText(product))) return INSTALLSTATE_INVALIDARG;
    // No installation record is written yet on this platform: every component is unknown.
    return INSTALLSTATE_UNKNOWN;
}

INSTALLSTATE MsiLocateComponent(std::u16string_view component, std::u16string& path)
{
    return MsiGetComponentPath({}, component, path);
}

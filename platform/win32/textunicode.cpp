// The guess looks at the bytes the way the platform documents it: a byte-order mark, characters
// that only occur in one byte order (CR LF, blanks, controls), the share of zero high bytes, and
// byte pairs that are no UTF-16 character at all.
#include "platform/win32/textunicode.h"

#include <cstring>

namespace win32 {

BOOL IsTextUnicode(const void* data, int size, int* tests)
{
    const int asked = (tests && *tests) ? *tests : 0xFFFF;
    int found = 0;
    const auto* b = static_cast<const unsigned char*>(data);
    if (!b || size < 2) {
        if (tests) *tests = 0;
        return FALSE;
    }
    if (size & 1) found |= IS_TEXT_UNICODE_ODD_LENGTH;
    const int words = size / 2;
    auto word = [&](int i) { return static_cast<unsigned>(b[2 * i] | (b[2 * i + 1] << 8)); };
    auto rword = [&](int i) { return static_cast<unsigned>((b[2 * i] << 8) | b[2 * i + 1]); };
    if (word(0) == 0xFEFF) found |= IS_TEXT_UNICODE_SIGNATURE;
    if (word(0) == 0xFFFE) found |= IS_TEXT_UNICODE_REVERSE_SIGNATURE;

    int zeroHigh = 0, zeroLow = 0, controls = 0, rcontrols = 0;
    bool allAscii = true, allRAscii = true;
    for (int i = 0; i < words; ++i) {
        unsigned w = word(i), r = rword(i);
        if (b[2 * i + 1] == 0) ++zeroHigh;
        if (b[2 * i] == 0) ++zeroLow;
        if (w > 0x7F) allAscii = false;
        if (r > 0x7F) allRAscii = false;
        if (w == 0x0D || w == 0x0A || w == 0x09 || w == 0x20) ++controls;
        if (r == 0x0D || r == 0x0A || r == 0x09 || r == 0x20) ++rcontrols;
        // a reversed mark, a reversed CR LF or a non-character never occur in UTF-16 text
        if (w == 0xFFFE || w == 0xFFFF || w == 0x0A0D)
            found |= IS_TEXT_UNICODE_ILLEGAL_CHARS;
    }
    // a zero character is no text in any 8-bit page
    for (int i = 0; i < words; ++i)
        if (word(i) == 0) {
            found |= IS_TEXT_UNICODE_NULL_BYTES;
            break;
        }
    if (allAscii) found |= IS_TEXT_UNICODE_ASCII16;
    if (allRAscii) found |= IS_TEXT_UNICODE_REVERSE_ASCII16;
    if (controls) found |= IS_TEXT_UNICODE_CONTROLS;
    if (rcontrols) found |= IS_TEXT_UNICODE_REVERSE_CONTROLS;
    // most high bytes zero and few low bytes zero: Latin text in UTF-16
    if (zeroHigh * 2 > words && zeroLow * 8 < words) found |= IS_TEXT_UNICODE_STATISTICS;
    if (zeroLow * 2 > words && zeroHigh * 8 < words) found |= IS_TEXT_UNICODE_REVERSE_STATISTICS;

    found &= asked;
    if (tests && *tests) *tests = found;
    if (found & (IS_TEXT_UNICODE_NOT_UNICODE_MASK | IS_TEXT_UNICODE_REVERSE_SIGNATURE |
                 IS_TEXT_UNICODE_REVERSE_STATISTICS | IS_TEXT_UNICODE_REVERSE_ASCII16))
        return FALSE;
    if ((found & IS_TEXT_UNICODE_REVERSE_CONTROLS) && !(found & IS_TEXT_UNICODE_CONTROLS)) return FALSE;
    return (found & IS_TEXT_UNICODE_UNICODE_MASK) ? TRUE : FALSE;
}

}  // namespace win32

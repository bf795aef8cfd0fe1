/*
 * Reads hexadecimal text; the field check builds on the parser's stop position and overflow flag.
 */
#include "framework/helpers.h"

const char16_t* ParseHex(UINT& value, const char16_t* text, bool* overflow)
{
    value = 0;
    if (overflow) *overflow = false;
    if (!text) return text;
    while (*text == u' ') ++text;
    for (;; ++text) {
        UINT d;
        if (*text >= u'0' && *text <= u'9') d = *text - u'0';
        else if (*text >= u'a' && *text <= u'f') d = *text - u'a' + 10;
        else if (*text >= u'A' && *text <= u'F') d = *text - u'A' + 10;
        else break;
        // A non-zero top digit is about to be shifted out: 12345678 followed by 9 sets the flag
        // and leaves 0x23456789.
        if (overflow && (value >> 28) != 0) *overflow = true;
        value = value * 16 + d;
    }
    return text;
}

bool ParseHexField(const char16_t* text, int bits, UINT& value)
{
    UINT v = 0;
    bool overflow = false;
    const char16_t* start = text;
    while (start && *start == u' ') ++start;
    const char16_t* end = ParseHex(v, text, &overflow);
    if (!end || end == start || *end || overflow) return false;
    // Shifting by 32 would be undefined, hence the guard; 8 bits allow up to 255.
    if (bits < 32 && v > ((1u << bits) - 1)) return false;
    value = v;
    return true;
}

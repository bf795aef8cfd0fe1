#pragma once
// Small shared helpers of the class library.
#include "platform/win32/types.h"

// Skips leading blanks, reads hexadecimal digits into a 32-bit value (wrapping: only the last
// eight digits count) and returns the position of the first other character. overflow, when
// given, tells whether digits were shifted out.
const char16_t* ParseHex(UINT& value, const char16_t* text, bool* overflow = nullptr);

// Hexadecimal input of a field of the given width in bits (8, 16 or 32): leading blanks, then
// digits up to the end of the text. False when anything else follows, when there is no digit or
// when the value does not fit the field.
bool ParseHexField(const char16_t* text, int bits, UINT& value);

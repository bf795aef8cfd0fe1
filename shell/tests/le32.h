#pragma once
// A 32-bit number as the stored forms write it: four bytes, least significant first.
#include <cstdint>
#include <string>

inline std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

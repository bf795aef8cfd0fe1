#pragma once
// The cryptography the stores need: random bytes, password hashing with a random salt, checks
// that take the same time whatever matches, and wiping secrets from memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace cryptsvc {

// Longest encoded hash, terminator excluded; it fits a 256-byte password field with room left.
constexpr size_t kMaxEncodedHash = 127;

// Fills the buffer from the system's random source.
void Random(void* buffer, size_t size);

// The encoded hash (algorithm, parameters, salt and output in one text) of a password, with a
// fresh random salt. The parameters make one check take some tens of milliseconds. Empty when
// the system cannot give the memory the hash needs.
std::string HashPassword(std::u16string_view password);

// True when the password matches an encoded hash; false for a wrong password or a malformed hash.
bool VerifyPassword(std::string_view encoded, std::u16string_view password);

// Compares in time that depends on the size only.
bool ConstantTimeEqual(const void* a, const void* b, size_t size);

// Overwrites memory so that the compiler cannot drop the write.
void Wipe(void* buffer, size_t size);
void Wipe(std::u16string& text);

}  // namespace cryptsvc

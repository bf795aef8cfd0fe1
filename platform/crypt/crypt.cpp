/*
 * Wraps libsodium for random bytes, password hashes, constant-time comparison and wiping. The
 * functions that call the library first make sure it is initialised. Passwords arrive as UTF-16
 * and are hashed as UTF-8 from a temporary buffer that is wiped on leaving the scope, so the same
 * text must always encode to the same bytes.
 */
#include "platform/crypt/crypt.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace cryptsvc {
namespace {

void ensureInit()
{
    // Being a local static, this runs once even with several threads. sodium_init returns 1 if it
    // was already done, which also counts as success.
    static const bool ok = sodium_init() >= 0;
    if (!ok) std::abort();  // no random source: nothing here can be done safely
}

// UTF-8 of the password in a buffer that is wiped afterwards.
struct Utf8Secret
{
    std::vector<char> bytes;
    explicit Utf8Secret(std::u16string_view s)
    {
        // One UTF-16 unit needs at most 3 bytes, and a surrogate pair 4 for its two units.
        // Reserving that much means the vector never reallocates and leaves an unwiped copy
        // behind.
        bytes.reserve(s.size() * 3 + 1);
        for (size_t i = 0; i < s.size(); ++i) {
            char32_t c = s[i];
            // Joins a surrogate pair: D83D DE00 becomes 1F600. A lone surrogate falls through and
            // is encoded as three bytes.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            if (c < 0x80) bytes.push_back(char(c));
            else if (c < 0x800) {
                bytes.push_back(char(0xC0 | (c >> 6)));
                bytes.push_back(char(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                bytes.push_back(char(0xE0 | (c >> 12)));
                bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
                bytes.push_back(char(0x80 | (c & 0x3F)));
            } else {
                bytes.push_back(char(0xF0 | (c >> 18)));
                bytes.push_back(char(0x80 | ((c >> 12) & 0x3F)));
                bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
                bytes.push_back(char(0x80 | (c & 0x3F)));
            }
        }
    }
    ~Utf8Secret() { sodium_memzero(bytes.data(), bytes.capacity()); }
};

// Argon2id at 2 passes over 32 MiB: 70 to 170 ms a check on a loaded desktop.
constexpr unsigned long long kOps = 2;
constexpr size_t kMem = size_t(32) << 20;

}  // namespace

static_assert(crypto_pwhash_STRBYTES <= kMaxEncodedHash + 1);

void Random(void* buffer, size_t size)
{
    ensureInit();
    randombytes_buf(buffer, size);
}

std::string HashPassword(std::u16string_view password)
{
    ensureInit();
    Utf8Secret pw(password);
    char out[crypto_pwhash_STRBYTES] = {};
    // Fails if the memory for hashing cannot be had. The empty result is no valid hash, and
    // VerifyPassword rejects it.
    if (crypto_pwhash_str_alg(out, pw.bytes.data(), pw.bytes.size(), kOps, kMem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return out;
}

bool VerifyPassword(std::string_view encoded, std::u16string_view password)
{
    ensureInit();
    if (encoded.empty() || encoded.size() >= crypto_pwhash_STRBYTES) return false;
    // only our own algorithm and sane costs: a stored hash must not make a check run for minutes
    if (encoded.substr(0, 10) != "$argon2id$") return false;
    std::string enc(encoded);
    // Non-zero for a malformed hash and also for one made with other costs. Changing kOps or kMem
    // therefore makes all hashes stored before fail to verify.
    if (crypto_pwhash_str_needs_rehash(enc.c_str(), kOps, kMem) != 0)
        return false;
    Utf8Secret pw(password);
    return crypto_pwhash_str_verify(enc.c_str(), pw.bytes.data(), pw.bytes.size()) == 0;
}

bool ConstantTimeEqual(const void* a, const void* b, size_t size)
{
    ensureInit();
    return sodium_memcmp(a, b, size) == 0;
}

void Wipe(void* buffer, size_t size)
{
    ensureInit();
    sodium_memzero(buffer, size);
}

void Wipe(std::u16string& text)
{
    // Wipes the whole capacity, as characters of an earlier, longer text may remain beyond the
    // current length.
    Wipe(text.data(), text.capacity() * sizeof(char16_t));
    text.clear();
}

}  // namespace cryptsvc

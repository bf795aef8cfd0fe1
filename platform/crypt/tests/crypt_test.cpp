/*
 * Exercises the cryptsvc functions through their public interface: hashes are made and verified as
 * a round trip, hand-written hash texts must be refused, and buffers are compared, wiped and
 * filled.
 */
#include "platform/crypt/crypt.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Crypt, HashVerifiesOnlyItsPasswordAndFitsThePasswordField)
{
    const std::string a = cryptsvc::HashPassword(u"Geheim-ß1");
    const std::string b = cryptsvc::HashPassword(u"Geheim-ß1");
    ASSERT_FALSE(a.empty());
    EXPECT_LE(a.size(), cryptsvc::kMaxEncodedHash);
    EXPECT_EQ(a.rfind("$argon2id$", 0), 0u);
    EXPECT_NE(a, b);  // a fresh salt each time
    EXPECT_TRUE(cryptsvc::VerifyPassword(a, u"Geheim-ß1"));
    EXPECT_TRUE(cryptsvc::VerifyPassword(b, u"Geheim-ß1"));
    EXPECT_FALSE(cryptsvc::VerifyPassword(a, u"geheim-ß1"));  // case counts
    EXPECT_FALSE(cryptsvc::VerifyPassword(a, u"Geheim-ß"));
    const std::string empty = cryptsvc::HashPassword(u"");
    EXPECT_TRUE(cryptsvc::VerifyPassword(empty, u""));
    EXPECT_FALSE(cryptsvc::VerifyPassword(empty, u"x"));
}

TEST(Crypt, MalformedOrCostlyHashesAreRefused)
{
    // The third text names argon2i instead of argon2id; the fourth is argon2id but asks for
    // m=4194304 KiB, which is 4 GiB, and 100 passes.
    for (const char* bad : {"", "plain", "$argon2i$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaA",
                            "$argon2id$v=19$m=4194304,t=100,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA"})
        EXPECT_FALSE(cryptsvc::VerifyPassword(bad, u"")) << bad;
}

TEST(Crypt, ConstantTimeCompareAndWipe)
{
    unsigned char x[4] = {1, 2, 3, 4}, y[4] = {1, 2, 3, 5};
    EXPECT_TRUE(cryptsvc::ConstantTimeEqual(x, x, 4));
    EXPECT_FALSE(cryptsvc::ConstantTimeEqual(x, y, 4));
    std::u16string secret = u"password";
    cryptsvc::Wipe(secret);
    EXPECT_TRUE(secret.empty());
    // Both buffers start as zeros, so a Random that wrote nothing would leave them equal and fail
    // the last check.
    unsigned char r1[16] = {}, r2[16] = {};
    cryptsvc::Random(r1, 16);
    cryptsvc::Random(r2, 16);
    EXPECT_FALSE(cryptsvc::ConstantTimeEqual(r1, r2, 16));
}

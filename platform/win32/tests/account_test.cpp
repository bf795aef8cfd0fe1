/*
 * Checks that the account name is looked up by user id, so overwriting USER and LOGNAME must not
 * change the answer in either name format.
 */
#include "platform/win32/account.h"

#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

TEST(Account, NameComesFromTheUserDatabaseNotTheEnvironment)
{
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    // Copied into a string first, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = getenv("USER") ? getenv("USER") : "";
    setenv("USER", "intruder", 1);
    setenv("LOGNAME", "intruder", 1);
    for (auto format : {win32::NameDnsDomain, win32::NameSamCompatible}) {
        std::u16string name;
        ASSERT_TRUE(win32::GetUserNameEx(format, name));
        EXPECT_EQ(name, win32::GetComputerName() + u"\\" + win32::Utf8ToUtf16(pw->pw_name));
    }
    setenv("USER", saved.c_str(), 1);
}

/*
 * Runs the application's registry-backed settings against a temporary registry with one file for
 * the machine and one for the user. Each test starts from the machine values written in SetUp,
 * adds user values as registry text or through the application object, and reads them back.
 * Together they pin down the fallback from user to machine, the exact sizes that numbers and fonts
 * need, deletion through null arguments, number parsing under different locales, and keys that
 * vanish while they are in use.
 */
#include "framework/winappex.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/resources/chain.h"
#include "platform/win32/runtimelocale.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

const char16_t* kSettings = u"Settings";

class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hex(2) value is an expandable string in UTF-16, low byte first: 25,00 is the percent
        // sign and the whole reads %HOME%.
        TempRegistry::Write(reg.MachineFile(),
                            "Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\n"
                            "\"ConfigFile\"=\"/opt/praxium/Praxium.config\"\n"
                            "\"Shadowed\"=\"machine\"\n"
                            "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n");
        // the profile name is string 57350 of the program
        ASSERT_TRUE(RegisterPraxiumResources());
        // The resources have to be registered and the string loader installed before the registry
        // key is set, because the profile name comes from a string resource. The assertion stops a
        // test early if the name differs from the one in the registry paths spelled out here.
        GetResourceLanguageManager();
        AfxInstallStringLoader();
        app.SetRegistryKey(u"VARONEX");
        ASSERT_EQ(app.m_pszProfileName, CString(u"Pr@xium"));
    }
    void WriteUser(const std::string& values)
    {
        TempRegistry::Write(reg.UserFile(), "Windows Registry Editor Version 5.00\n\n"
                                            "[HKEY_CURRENT_USER\\software\\VARONEX\\Pr@xium\\Settings]\n" +
                                                values);
    }
    // Declared before the application so that the temporary registry exists first and is taken
    // down last.
    TempRegistry reg;
    CWinAppEx app{u"Lab"};
};

}  // namespace

TEST_F(Settings, MachineFallbackWhereTheUserHasNothingOrAnEmptyText)
{
    // Shadowed is present but empty for the user, which counts as missing, so the machine's text
    // is returned. Own exists for the user alone and is taken from there.
    WriteUser("\"Shadowed\"=\"\"\n\"Own\"=\"user\"\n");
    EXPECT_EQ(app.GetSettingsString(u"ConfigFile"), CString(u"/opt/praxium/Praxium.config"));
    EXPECT_EQ(app.GetSettingsString(u"Shadowed"), CString(u"machine"));
    EXPECT_EQ(app.GetSettingsString(u"Own"), CString(u"user"));
    // The expandable string comes back as stored, with the variable not replaced.
    EXPECT_EQ(app.GetSettingsString(u"Expand"), CString(u"%HOME%"));
    EXPECT_EQ(app.GetSettingsString(u"Missing", u"fallback"), CString(u"fallback"));
    // The plain profile call reads the user's key alone, so a value that exists for the machine
    // gives the default.
    EXPECT_EQ(app.GetProfileString(kSettings, u"ConfigFile", u"none"), CString(u"none"));
}

TEST_F(Settings, NumbersOnlyFromFourByteValues)
{
    // The size decides, not the registry type: four raw bytes 01,02,03,04 read as 0x04030201,
    // while two or five bytes give the default 7.
    WriteUser("\"Dword\"=dword:0000002a\n"
              "\"Four\"=hex:01,02,03,04\n"
              "\"Short\"=hex:07,00\n"
              "\"Long\"=hex:01,00,00,00,00\n"
              "\"Text\"=\"12\"\n");
    EXPECT_EQ(app.GetProfileInt(kSettings, u"Dword", 7), 42u);
    EXPECT_EQ(app.GetProfileInt(kSettings, u"Four", 7), 0x04030201u);
    EXPECT_EQ(app.GetProfileInt(kSettings, u"Short", 7), 7u);
    EXPECT_EQ(app.GetProfileInt(kSettings, u"Long", 7), 7u);
    EXPECT_EQ(app.GetProfileInt(kSettings, u"Missing", 7), 7u);
    EXPECT_EQ(app.GetProfileInt(u"NoSection", u"Dword", 9), 9u);
}

TEST_F(Settings, WritesCreateTheKeyLevelByLevelAndNullsDelete)
{
    EXPECT_TRUE(app.WriteProfileInt(u"Deep", u"N", -2));
    // The number is stored as an unsigned 32-bit value, so -2 needs the cast to come back with its
    // sign.
    EXPECT_EQ(static_cast<int>(app.GetProfileInt(u"Deep", u"N", 0)), -2);
    EXPECT_TRUE(app.WriteProfileString(u"Deep", u"S", u"text"));
    const BYTE bytes[3] = {1, 2, 3};
    EXPECT_TRUE(app.WriteProfileBinary(u"Deep", u"B", bytes, 3));
    BYTE* data = nullptr;
    UINT size = 0;
    ASSERT_TRUE(app.GetProfileBinary(u"Deep", u"B", &data, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(data[2], 3);
    // GetProfileBinary allocates the array and the caller has to free it with delete[].
    delete[] data;
    BYTE exact[3] = {};
    EXPECT_TRUE(app.GetProfileBinaryExact(u"Deep", u"B", exact, 3));
    // The requested size must equal the stored one: asking for 4 bytes where 3 are stored fails.
    EXPECT_FALSE(app.GetProfileBinaryExact(u"Deep", u"B", exact, 4));

    // A null text deletes this one value and leaves its neighbour N alone. A null entry name,
    // further down, deletes the whole section.
    EXPECT_TRUE(app.WriteProfileString(u"Deep", u"S", nullptr));
    EXPECT_EQ(app.GetProfileString(u"Deep", u"S", u"gone"), CString(u"gone"));
    EXPECT_EQ(app.GetProfileInt(u"Deep", u"N", 0), static_cast<UINT>(-2));
    EXPECT_TRUE(app.WriteProfileString(u"Deep", nullptr, nullptr));
    EXPECT_EQ(app.GetProfileInt(u"Deep", u"N", 5), 5u);
    EXPECT_NE(TempRegistry::Read(reg.UserFile()).find("Pr@xium"), std::string::npos);
    // The closing bracket ties the search to the header of the deleted key itself. The level above
    // it must still be in the file.
    EXPECT_EQ(TempRegistry::Read(reg.UserFile()).find("Pr@xium\\Deep]"), std::string::npos);
}

TEST_F(Settings, FontsNeedExactlySixtyBytes)
{
    LOGFONTW f{};
    f.lfHeight = -13;
    f.lfWeight = 700;
    f.lfItalic = 1;
    std::u16string face = u"A Rather Long Face Name Here";
    // The name has 28 characters and the field 32, and the structure was zeroed, so the text stays
    // terminated.
    std::copy(face.begin(), face.end(), f.lfFaceName);
    app.WriteProfileFont(u"Font", f);
    LOGFONTW back{};
    app.GetProfileFont(u"Font", back);
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(back.lfItalic, 1);
    EXPECT_EQ(std::u16string(back.lfFaceName), face);

    // One byte below and one above the accepted 60. Either size must leave the caller's structure
    // as it was, which the height of 5 and the empty name show.
    for (UINT size : {59u, 61u}) {
        std::vector<BYTE> bytes(size, 0x11);
        app.WriteProfileBinary(u"Font", u"FontStyle", bytes.data(), size);
        LOGFONTW untouched{};
        untouched.lfHeight = 5;
        app.GetProfileFont(u"Font", untouched);
        EXPECT_EQ(untouched.lfHeight, 5) << size;
        EXPECT_EQ(untouched.lfFaceName[0], 0) << size;
    }
}

TEST_F(Settings, DoublesAndLanguagePatterns)
{
    // An empty text and a number beyond the range of a double give the default 1, but a word
    // without digits is read as 0 and not as the default.
    WriteUser("\"Gain\"=\"2.5e3\"\n\"Empty\"=\"\"\n\"Huge\"=\"1e999\"\n\"Word\"=\"abc\"\n");
    EXPECT_DOUBLE_EQ(app.GetProfileDouble(kSettings, u"Gain", 1), 2500.0);
    EXPECT_DOUBLE_EQ(app.GetProfileDouble(kSettings, u"Empty", 1), 1.0);
    EXPECT_DOUBLE_EQ(app.GetProfileDouble(kSettings, u"Huge", 1), 1.0);
    EXPECT_DOUBLE_EQ(app.GetProfileDouble(kSettings, u"Word", 1), 0.0);
    // the stored C form is read the same under a German interface
    WriteUser("\"Half\"=\"1.5\"\n\"Gain\"=\"2.5e3\"\n");
    // German writes the decimal sign as a comma. A conversion that followed the locale would stop
    // at the point and turn 1.5 into 1.
    for (const char16_t* locale : {u"german", u"english"}) {
        ASSERT_TRUE(win32::SetRuntimeLocale(locale));
        EXPECT_DOUBLE_EQ(app.GetProfileDouble(kSettings, u"Half", 1), 1.5) << CString(locale).ToUtf8();
        EXPECT_DOUBLE_EQ(app.GetProfileDouble(kSettings, u"Gain", 1), 2500.0);
    }
    // The runtime locale outlives the test, so it is put back for those that follow.
    win32::SetRuntimeLocale(u"C");
    const LCID before = win32::GetThreadLocale();
    // 0x0407 is German as spoken in Germany, whose three-letter abbreviation DEU replaces the %s.
    win32::SetThreadLocale(0x0407);
    EXPECT_EQ(CWinAppEx::FormatWithLanguageAbbrev(u"Solutions%s"), CString(u"SolutionsDEU"));
    win32::SetThreadLocale(before);
}

// Reads keep their keys open; a key that goes, here or in another process, and comes back is
// read again, and the machine's key follows its file the same way.
TEST_F(Settings, KeysThatGoAndComeBackAreReadAgain)
{
    // This write and the read after it leave the section's key open, which gives the deletion
    // below something stale to trip over.
    ASSERT_TRUE(app.WriteProfileString(u"Sec", u"v", u"one"));
    EXPECT_EQ(app.GetProfileString(u"Sec", u"v"), CString(u"one"));
    ASSERT_TRUE(app.WriteProfileString(u"Sec", nullptr, nullptr));  // the whole section goes
    EXPECT_EQ(app.GetProfileString(u"Sec", u"v", u"none"), CString(u"none"));
    EXPECT_EQ(app.GetProfileInt(u"Sec", u"n", 7), 7u);
    // Writing into the deleted section has to create the key again. A handle kept from before
    // would refer to the old one.
    ASSERT_TRUE(app.WriteProfileInt(u"Sec", u"n", 42));
    EXPECT_EQ(app.GetProfileInt(u"Sec", u"n", 7), 42u);

    pid_t pid = ::fork();
    // The child leaves through _exit, so neither the fixture's destructors nor the test runner's
    // cleanup run a second time in the copied process.
    if (pid == 0) {
        // another process takes the key away and makes it anew
        HKEY k = nullptr;
        bool ok = win32::RegDeleteTree(HKEY_CURRENT_USER, u"software\\VARONEX\\Pr@xium\\Sec") == ERROR_SUCCESS &&
                  win32::RegCreateKeyEx(HKEY_CURRENT_USER, u"software\\VARONEX\\Pr@xium\\Sec", 0, nullptr, 0,
                                        KEY_ALL_ACCESS, nullptr, &k, nullptr) == ERROR_SUCCESS;
        const char16_t text[] = u"theirs";
        // The size is in bytes and includes the terminator: seven units of two bytes make 14.
        ok = ok && win32::RegSetValueEx(k, u"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text) ==
                       ERROR_SUCCESS;
        ::_exit(ok ? 0 : 1);
    }
    int status = -1;
    // Waiting for the child makes sure that its changes are complete before the parent reads
    // again.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(app.GetProfileString(u"Sec", u"v"), CString(u"theirs"));
    // The new key holds only v, so the 42 written earlier must be gone and the default returned.
    EXPECT_EQ(app.GetProfileInt(u"Sec", u"n", 7), 7u);

    EXPECT_EQ(app.GetSettingsString(u"ConfigFile"), CString(u"/opt/praxium/Praxium.config"));
    ASSERT_EQ(win32::RegDeleteTree(HKEY_LOCAL_MACHINE, u"Software\\VARONEX\\Pr@xium\\Settings"), ERROR_SUCCESS);
    EXPECT_EQ(app.GetSettingsString(u"ConfigFile", u"gone"), CString(u"gone"));
}

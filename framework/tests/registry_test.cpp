/*
 * Checks the two ways of reading registry text: an object that reads a value when created and can
 * write it back when destroyed, and a plain function for machine settings. Each test gets a fresh
 * temporary registry whose machine part is seeded from text and then made read-only, as an
 * ordinary user sees it. The tests cover defaults, result codes, badly formed data, and the rule
 * that a user's value comes before the machine's.
 */
#include "framework/registrykey.h"
#include "platform/registry/tests/temp_registry.h"

#include <gtest/gtest.h>

using namespace win32;

namespace {

class RegistryHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The values are seeded through the file rather than the API. The hex(1) form stores raw
        // bytes under the string type, which allows strings with a broken length or ending.
        TempRegistry::Write(reg.MachineFile(),
                            "Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\n"
                            "\"ConfigFile\"=\"/opt/praxium/Praxium.config\"\n"
                            "\"LangGER\"=\"1\"\n"
                            "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
                            "\"Number\"=dword:00000001\n"
                            "\"Odd\"=hex(1):41,00,00\n"
                            "\"Unterminated\"=hex(1):41,00\n"
                            "\"Empty\"=hex(1):\n"
                            "\"Cut\"=hex(1):41,00,00,00,42,00,00,00\n");
        // From here on, opening a machine key with full access is refused.
        registry_testing::SetMachineReadOnly(true);
    }

    TempRegistry reg;
};

const char16_t* kSettings = u"Software\\VARONEX\\Pr@xium\\Settings";

// A failing ASSERT leaves this helper but not the calling test, which then goes on to its own
// checks.
void setUserText(const char16_t* name, const CString& text)
{
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating zero: one character takes 4 bytes, an
    // empty text 2.
    ASSERT_EQ(RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                            static_cast<DWORD>((text.GetLength() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

// The settings lookup: the user's value, else the machine's.
CString userThenMachine(const char16_t* name)
{
    CRegistryString user(HKEY_CURRENT_USER, kSettings, name);
    // Empty and missing are treated alike, so clearing the user's value brings the machine's back.
    if (!user.GetValue().IsEmpty()) return user;
    return ReadMachineString(kSettings, name);
}

}  // namespace

TEST_F(RegistryHelpers, StringIsReadAndWrittenBackWhenChanged)
{
    {
        // The last two arguments are read now and write back. The write happens in the destructor,
        // which is why the objects sit in blocks of their own.
        CRegistryString s(HKEY_CURRENT_USER, kSettings, u"Language", u"english", true, true);
        EXPECT_EQ(s.GetValue(), u"english");
        EXPECT_EQ(s.m_lResult, static_cast<LONG>(ERROR_FILE_NOT_FOUND));  // no key yet
        EXPECT_FALSE(s.m_bChanged);
        s = u"german";
        EXPECT_TRUE(s.m_bChanged);
    }
    {
        // Reading "german" here proves that the first object wrote its value when its block ended.
        CRegistryString s(HKEY_CURRENT_USER, kSettings, u"Language", u"english", true, false);
        EXPECT_EQ(s.GetValue(), u"german");
        EXPECT_EQ(s.m_lResult, static_cast<LONG>(ERROR_SUCCESS));
        s = u"french";  // without write back this stays in the object
    }
    CRegistryString again(HKEY_CURRENT_USER, kSettings, u"Language");
    EXPECT_EQ(again.GetValue(), u"german");

    // an object that was never read still writes what it was given
    { CRegistryString w(HKEY_CURRENT_USER, u"Software\\VARONEX\\New", u"Name", u"", false, true); w = u"x"; }
    EXPECT_EQ(CRegistryString(HKEY_CURRENT_USER, u"Software\\VARONEX\\New", u"Name").GetValue(), u"x");
    // unchanged, nothing is written
    { CRegistryString w(HKEY_CURRENT_USER, u"Software\\VARONEX\\Other", u"Name", u"d", false, true); }
    HKEY k = nullptr;
    // The key itself is missing, so an unchanged object did not even create it.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\VARONEX\\Other", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryHelpers, ValueOtherThanAPlainStringKeepsTheDefault)
{
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(k, u"LangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    const char16_t expand[] = u"%HOME%";
    // sizeof counts the terminating zero too.
    ASSERT_EQ(RegSetValueEx(k, u"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand),
              ERROR_SUCCESS);
    const char16_t two[] = u"first\0second";
    // All 26 bytes are stored, including the zero in the middle and the text after it.
    ASSERT_EQ(RegSetValueEx(k, u"Two", 0, REG_SZ, reinterpret_cast<const BYTE*>(two), sizeof two), ERROR_SUCCESS);
    RegCloseKey(k);

    CRegistryString number(HKEY_CURRENT_USER, kSettings, u"LangID", u"none");
    EXPECT_EQ(number.GetValue(), u"none");
    // The value exists but has the wrong type, and the result code differs from that of a missing
    // one. The expandable string below gives the same code.
    EXPECT_EQ(number.m_lResult, 13);
    CRegistryString path(HKEY_CURRENT_USER, kSettings, u"Path", u"none");
    EXPECT_EQ(path.GetValue(), u"none");
    EXPECT_EQ(path.m_lResult, 13);
    CRegistryString cut(HKEY_CURRENT_USER, kSettings, u"Two");
    EXPECT_EQ(cut.GetValue(), u"first");  // the text ends at its first zero
}

TEST_F(RegistryHelpers, MachineValuesForOrdinaryUsers)
{
    // opening with every right is refused; an object that would write back keeps its default
    CRegistryString writer(HKEY_LOCAL_MACHINE, kSettings, u"ConfigFile", u"default", true, true);
    EXPECT_EQ(writer.GetValue(), u"default");
    EXPECT_EQ(writer.m_lResult, static_cast<LONG>(ERROR_ACCESS_DENIED));
    writer = u"/elsewhere";
    // one that only reads gets the value
    CRegistryString reader(HKEY_LOCAL_MACHINE, kSettings, u"ConfigFile", u"default");
    EXPECT_EQ(reader.GetValue(), u"/opt/praxium/Praxium.config");
    EXPECT_EQ(ReadMachineString(kSettings, u"ConfigFile", u"default"), u"/opt/praxium/Praxium.config");
}

TEST_F(RegistryHelpers, WriteBackToAReadOnlyMachineHiveChangesNothing)
{
    {
        CRegistryString writer(HKEY_LOCAL_MACHINE, kSettings, u"ConfigFile", u"default", true, true);
        // The destructor tries to write at the end of the block, before the value is read again
        // below.
        writer = u"/elsewhere";
    }
    EXPECT_EQ(ReadMachineString(kSettings, u"ConfigFile"), u"/opt/praxium/Praxium.config");
}

TEST_F(RegistryHelpers, UserValueFirstThenMachine)
{
    EXPECT_EQ(userThenMachine(u"LangGER"), u"1");    // only the machine has it
    setUserText(u"LangGER", u"");
    EXPECT_EQ(userThenMachine(u"LangGER"), u"1");    // an empty user value hides nothing
    // "0" is not empty, so it wins over the machine's "1".
    setUserText(u"LangGER", u"0");
    EXPECT_EQ(userThenMachine(u"LangGER"), u"0");
    EXPECT_EQ(userThenMachine(u"LangFRA"), u"");
}

TEST_F(RegistryHelpers, MachineStringTakesOnlyWellFormedText)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* expected;
    };
    // Bad type, odd length or a missing final zero give the default. No data at all counts as a
    // valid empty text, and "Cut" ends at its first zero. Unlike CRegistryString, this function
    // accepts the expandable type.
    const Case cases[] = {
        {u"Expand", u"%HOME%"},  // taken as stored, not expanded
        {u"Number", u"dflt"},
        {u"Odd", u"dflt"},           // odd byte count
        {u"Unterminated", u"dflt"},  // last character not zero
        {u"Empty", u""},
        {u"Cut", u"A"},
        {u"Missing", u"dflt"},
    };
    // The value name is added to the message so that a failure shows which row of the table it
    // belongs to.
    for (const auto& c : cases) EXPECT_EQ(ReadMachineString(kSettings, c.name, u"dflt"), c.expected) << CString(c.name);
    // A missing key gives the default just as a missing value does.
    EXPECT_EQ(ReadMachineString(u"Software\\Nothing", u"ConfigFile", u"dflt"), u"dflt");
}

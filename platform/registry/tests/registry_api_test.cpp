/*
 * Drives the registry through its public calls and checks both what the calls return and what ends
 * up in the hive files. Each test gets a TempRegistry of its own, whose user and machine files it
 * may write before the first call, read afterwards, or change between calls. The helpers set and
 * read values in one line, and Hk closes handles at the end of a scope. The later tests cover what
 * lies beyond single calls: merging of the two hives, damaged files, threads, the depth limit and
 * edits made by other programs.
 */
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace win32;

namespace {

// The test framework builds a new fixture object for each test, so reg and the files below it are
// not carried from one test to the next.
class Registry : public ::testing::Test
{
protected:
    TempRegistry reg;
};

// Closes the key at the end of a scope.
struct Hk
{
    HKEY h = nullptr;
    // A failed open leaves h null, and then there is nothing to close. A test that closes the
    // handle itself must set h to null, or it would be closed again here.
    ~Hk()
    {
        if (h) RegCloseKey(h);
    }
    // Lets an Hk stand where a call wants a PHKEY. The call overwrites h without closing what it
    // held, so pass an Hk that is still empty.
    HKEY* operator&() { return &h; }
    // Hands out the handle for a call and keeps ownership; the Hk must outlive any use of the
    // copy.
    operator HKEY() const { return h; }
};

// Stores the text with its terminating zero, counted in bytes: "hello" is (5 + 1) * 2 = 12. The
// copy into s is there because a string_view need not be followed by a zero.
LONG setText(HKEY k, const char16_t* name, std::u16string_view text, DWORD type = REG_SZ)
{
    std::u16string s(text);
    return RegSetValueEx(k, name, 0, type, reinterpret_cast<const BYTE*>(s.c_str()),
                         static_cast<DWORD>((s.size() + 1) * sizeof(char16_t)));
}

LONG setDword(HKEY k, const char16_t* name, DWORD v)
{
    return RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// The text of a value, or "<error n>".
std::u16string text(HKEY k, const char16_t* name)
{
    // Two calls: the first, without a buffer, gives the size in bytes, the second fills a string
    // of size / 2 characters. Terminating zeros are then stripped, so values with and without a
    // terminator compare alike. An error of either call comes back as text, which makes a failed
    // comparison show the code.
    DWORD type = 0, size = 0;
    LONG e = RegQueryValueEx(k, name, nullptr, &type, nullptr, &size);
    if (e != ERROR_SUCCESS) return u"<error " + win32::Utf8ToUtf16(std::to_string(e)) + u">";
    std::u16string s(size / 2, u'\0');
    e = RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(s.data()), &size);
    if (e != ERROR_SUCCESS) return u"<error " + win32::Utf8ToUtf16(std::to_string(e)) + u">";
    while (!s.empty() && s.back() == 0) s.pop_back();
    return s;
}

// Opens the key for reading just for this one value and closes it on return, so each use resolves
// the path anew. A missing key and a missing value both read as the same error text.
std::u16string text(HKEY root, const char16_t* path, const char16_t* name)
{
    Hk k;
    LONG e = RegOpenKeyEx(root, path, 0, KEY_READ, &k);
    if (e != ERROR_SUCCESS) return u"<error " + win32::Utf8ToUtf16(std::to_string(e)) + u">";
    return text(k, name);
}

std::vector<std::u16string> subkeys(HKEY k)
{
    std::vector<std::u16string> out;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // Set again on each turn, because the call replaces the buffer size with the length of the
        // name it returned.
        DWORD len = 256;
        // Any error ends the list, not just ERROR_NO_MORE_ITEMS, so a failing enumeration shows up
        // as a list that is too short.
        if (RegEnumKeyEx(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.emplace_back(name, len);
    }
    return out;
}

}  // namespace

TEST_F(Registry, KeysAreFoundWithoutRegardToCaseAndKeepTheirSpelling)
{
    Hk a, b;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\VARONEX\\Pr@xium\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &a, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    ASSERT_EQ(setText(a, u"Language", u"german"), ERROR_SUCCESS);
    // Other case and a trailing backslash must both lead to the key made above, which disp
    // confirms by reporting it as opened and not created.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"software\\varonex\\PR@XIUM\\settings\\", 0, nullptr, 0, KEY_READ,
                             nullptr, &b, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(text(b, u"LANGUAGE"), u"german");

    Hk v;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\varonex", 0, KEY_READ, &v), ERROR_SUCCESS);
    // Two later spellings were used to reach the key, but the name it was created with is the one
    // that is kept.
    EXPECT_EQ(subkeys(v), std::vector<std::u16string>{u"Pr@xium"});
    Hk missing;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing.h, nullptr);
}

TEST_F(Registry, QueryReportsSizesAndMissingValues)
{
    Hk k;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\T", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setText(k, u"Name", u"hello"), ERROR_SUCCESS);
    ASSERT_EQ(setText(k, nullptr, u"the default"), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(k, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Five characters and the zero, two bytes each.
    EXPECT_EQ(size, 12u);
    BYTE small[4];
    size = sizeof small;
    // The call fails but still replaces the 4 in size with the 12 bytes needed, so a caller can
    // allocate and try again.
    EXPECT_EQ(RegQueryValueEx(k, u"Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    // Six characters are exactly 12 bytes: a buffer that just fits must be accepted, terminator
    // included.
    char16_t buf[6];
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(k, u"name", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buf), u"hello");
    EXPECT_EQ(RegQueryValueEx(k, u"Other", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A data buffer without a size is refused, since the call could not know how much it may
    // write.
    EXPECT_EQ(RegQueryValueEx(k, u"Name", nullptr, &type, small, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(text(k, u""), u"the default");
    EXPECT_EQ(text(k, nullptr), u"the default");

    EXPECT_EQ(RegDeleteValue(k, u"NAME"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(k, u"Name"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EveryValueTypeSurvivesTheFile)
{
    {
        // The inner scope closes this handle before the file is looked at, and frees the name k
        // for the handle on the copied hive below.
        Hk k;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Types", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(setText(k, u"sz", u"text with \"quotes\" and \\"), ERROR_SUCCESS);
        ASSERT_EQ(setText(k, u"expand", u"%HOME%/x", REG_EXPAND_SZ), ERROR_SUCCESS);
        ASSERT_EQ(setDword(k, u"dword", 0xDEADBEEF), ERROR_SUCCESS);
        const BYTE bin[] = {0, 1, 2, 0xFE, 0xFF};
        ASSERT_EQ(RegSetValueEx(k, u"binary", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
        const char16_t multi[] = u"one\0two\0";  // with the array's own zero: two strings, then the end
        ASSERT_EQ(RegSetValueEx(k, u"multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(k, u"none", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
        // Eight different bytes make a wrong byte order visible: the file must list them from 08
        // down to 01.
        ULONGLONG q = 0x0102030405060708ULL;
        ASSERT_EQ(RegSetValueEx(k, u"qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&q), sizeof q), ERROR_SUCCESS);
    }
    std::string file = TempRegistry::Read(reg.UserFile());
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Types]\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"sz\"=\"text with \\\"quotes\\\" and \\\\\"\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"dword\"=dword:deadbeef\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"binary\"=hex:00,01,02,fe,ff\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\n"), std::string::npos);
    EXPECT_NE(file.find("\"qword\"=hex(b):08,07,06,05,04,03,02,01\n"), std::string::npos) << file;

    // the same values come back from the file in a fresh registry folder
    TempRegistry other;
    // The copy is in place before the first call that reads from the new folder, so the values
    // checked below can only have come from the file text.
    std::filesystem::copy_file(reg.UserFile(), other.UserFile());
    Hk k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Types", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr),
              ERROR_SUCCESS);
    // One for each value set above: sz, expand, dword, binary, multi, none and qword.
    EXPECT_EQ(values, 7u);
    EXPECT_EQ(text(k, u"sz"), u"text with \"quotes\" and \\");
    EXPECT_EQ(text(k, u"expand"), u"%HOME%/x");
    DWORD d = 0, type = 0, size = sizeof d;
    ASSERT_EQ(RegQueryValueEx(k, u"dword", nullptr, &type, reinterpret_cast<BYTE*>(&d), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(d, 0xDEADBEEFu);
    BYTE bin[8];
    size = sizeof bin;
    ASSERT_EQ(RegQueryValueEx(k, u"binary", nullptr, &type, bin, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(bin[3], 0xFE);
    char16_t multi[16];
    size = sizeof multi;
    ASSERT_EQ(RegQueryValueEx(k, u"multi", nullptr, &type, reinterpret_cast<BYTE*>(multi), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    // Nine characters: "one" and "two" with a zero each, then the zero that ends the list.
    // Comparing by length keeps the embedded zeros in the check.
    EXPECT_EQ(std::u16string(multi, size / 2), std::u16string(u"one\0two\0\0", 9));
    // Starts at a wrong number so that the 0 expected below must have been written by the call.
    size = 99;
    ASSERT_EQ(RegQueryValueEx(k, u"none", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_NONE);
    EXPECT_EQ(size, 0u);
    ULONGLONG q = 0;
    size = sizeof q;
    ASSERT_EQ(RegQueryValueEx(k, u"qword", nullptr, &type, reinterpret_cast<BYTE*>(&q), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_QWORD);
    EXPECT_EQ(q, 0x0102030405060708ULL);
}

TEST_F(Registry, HandWrittenHiveIsReadThroughTheApi)
{
    std::filesystem::copy_file(REGISTRY_TEST_DATA "/settings.reg", reg.UserFile());
    EXPECT_EQ(text(HKEY_CURRENT_USER, u"Software\\VARONEX\\Pr@xium\\Settings", u"Language"), u"german");
    EXPECT_EQ(text(HKEY_CURRENT_USER, u"Software\\VARONEX\\Pr@xium\\Settings", u"Path"), u"C:\\Program Files\\VARONEX");
    Hk k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\VARONEX\\Nodexa\\Devices\\MK5100-A0", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    DWORD port = 0, size = sizeof port, type = 0;
    ASSERT_EQ(RegQueryValueEx(k, u"Port", nullptr, &type, reinterpret_cast<BYTE*>(&port), &size), ERROR_SUCCESS);
    EXPECT_EQ(port, 8080u);
}

TEST_F(Registry, EnumerationAndKeyInfo)
{
    Hk k;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\E", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // Created out of order on purpose: subkeys are enumerated sorted by name, whereas the values
    // set next are enumerated in the order they were set.
    for (const char16_t* name : {u"zeta", u"Alpha", u"beta"}) {
        Hk sub;
        ASSERT_EQ(RegCreateKeyEx(k, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    }
    ASSERT_EQ(setText(k, u"second", u"2"), ERROR_SUCCESS);
    ASSERT_EQ(setText(k, u"first-but-longer", u"12345"), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(k), (std::vector<std::u16string>{u"Alpha", u"beta", u"zeta"}));

    char16_t name[32];
    DWORD len = 32, type = 0, size = 0;
    ASSERT_EQ(RegEnumValue(k, 0, name, &len, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, len), u"second");
    EXPECT_EQ(size, 4u);
    // The name has 16 characters and needs room for 17 with its zero.
    len = 5;  // too small for "first-but-longer"
    EXPECT_EQ(RegEnumValue(k, 1, name, &len, nullptr, &type, nullptr, nullptr), ERROR_MORE_DATA);
    // Room for the name is restored, so that the next ERROR_MORE_DATA can only be due to the data
    // buffer: "12345" takes (5 + 1) * 2 = 12 bytes and it has 2.
    len = 32;
    BYTE data[2];
    size = sizeof data;
    EXPECT_EQ(RegEnumValue(k, 1, name, &len, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    len = 32;
    EXPECT_EQ(RegEnumValue(k, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // "Alpha" needs 6 characters with its zero.
    len = 4;
    EXPECT_EQ(RegEnumKeyEx(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    len = 32;
    EXPECT_EQ(RegEnumKeyEx(k, 3, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    DWORD subs = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    FILETIME t{};
    ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, &subs, &maxSub, nullptr, &values, &maxName, &maxData,
                              nullptr, &t),
              ERROR_SUCCESS);
    EXPECT_EQ(subs, 3u);
    // The maxima come from different entries: 5 is the length of "Alpha", 16 that of
    // "first-but-longer", both without the zero, while 12 is the byte size of "12345" with it.
    EXPECT_EQ(maxSub, 5u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 16u);
    EXPECT_EQ(maxData, 12u);
    // FILETIME counts 100-nanosecond steps from 1601, so its high half is nonzero for any
    // present-day time; zero would mean that no time was filled in.
    EXPECT_NE(t.dwHighDateTime, 0u);
}

TEST_F(Registry, DeletingKeys)
{
    Hk k, leaf;
    // One call makes D, a and b; leaf refers to b, the deepest.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\D\\a\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &leaf,
                             nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setText(leaf, u"v", u"x"), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\D", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKey(k, u"a"), ERROR_ACCESS_DENIED);  // it has a subkey
    EXPECT_EQ(RegDeleteKey(k, u"missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(k, u"a\\b"), ERROR_SUCCESS);
    // the handle of a deleted key stays a handle, but of nothing
    EXPECT_EQ(text(leaf, u"v"), u"<error 1018>");
    // Writing through the stale handle must fail as well, or it would bring the deleted key back.
    EXPECT_EQ(setText(leaf, u"v", u"y"), static_cast<LONG>(ERROR_KEY_DELETED));
    // a key made again under the same name is another key
    Hk again;
    // The path names the same place in other case, but leaf was bound to the key that was deleted
    // and not to its path, so it stays dead.
    ASSERT_EQ(RegCreateKeyEx(k, u"A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(text(leaf, u"v"), u"<error 1018>");

    ASSERT_EQ(setText(again, u"v", u"x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, u"software\\d\\a"), ERROR_SUCCESS);
    // k was opened before the deletion, which went through the root by full path; the open handle
    // has to see the change.
    EXPECT_TRUE(subkeys(k).empty());
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, nullptr), ERROR_ACCESS_DENIED);  // roots stay

    // a tree delete without a subkey empties the key itself
    ASSERT_EQ(setText(k, u"w", u"1"), ERROR_SUCCESS);
    Hk c;
    ASSERT_EQ(RegCreateKeyEx(k, u"c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &c, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(k, nullptr), ERROR_SUCCESS);
    // Both start at 9 so that the zeros below must come from the call.
    DWORD subs = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, &subs, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subs, 0u);
    EXPECT_EQ(values, 0u);
    // Closed by hand to see that the second close is refused; h is then cleared so that the
    // destructor does not try a third time.
    EXPECT_EQ(RegCloseKey(k.h), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k.h), ERROR_INVALID_HANDLE);
    k.h = nullptr;
}

TEST_F(Registry, AccessRightsOfAHandleAreKept)
{
    Hk w;
    // KEY_WRITE does not contain KEY_QUERY_VALUE, so this handle can set the value but may not
    // even ask for its size.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\R", 0, nullptr, 0, KEY_WRITE, nullptr, &w, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(setText(w, u"v", u"x"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(w, u"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);

    Hk r;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\R", 0, KEY_READ, &r), ERROR_SUCCESS);
    EXPECT_EQ(text(r, u"v"), u"x");
    EXPECT_EQ(setText(r, u"v", u"y"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteValue(r, u"v"), ERROR_ACCESS_DENIED);
    Hk sub;
    // The rights asked for the new key do not matter: the parent handle r was opened with
    // KEY_READ, which lacks KEY_CREATE_SUB_KEY.
    EXPECT_EQ(RegCreateKeyEx(r, u"new", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);

    // HKEY_USERS has a number in the header, but no call can open anything below it.
    EXPECT_EQ(RegOpenKeyEx(HKEY_USERS, u".DEFAULT", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
    // Names with a line break are refused for keys and for values alike, since the hive file is
    // line-based text with one section or value name to a line.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\a\nb", 0, KEY_READ, &sub), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setText(w, u"line\nbreak", u"x"), static_cast<LONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(Registry, MachineHiveIsReadOnlyForOrdinaryUsers)
{
    TempRegistry::Write(reg.MachineFile(),
                        "Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\n"
                        "\"ConfigFile\"=\"/opt/praxium/Praxium.config\"\n");
    win32::registry_testing::SetMachineReadOnly(true);
    Hk k;
    // The refusal comes at the open, because the rights asked for include writing, and not at the
    // first change.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\VARONEX\\Pr@xium\\Settings", 0, KEY_ALL_ACCESS, &k),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\VARONEX\\Pr@xium\\Settings", 0, KEY_WRITE, &k),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_ACCESS_DENIED);
    // A predefined root works as a handle without being opened, so it has to be checked for write
    // access separately.
    EXPECT_EQ(setText(HKEY_LOCAL_MACHINE, u"v", u"x"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, u"Software"), ERROR_ACCESS_DENIED);
    // Reading is unaffected by the read-only state, and the refused tree delete above has removed
    // nothing.
    EXPECT_EQ(text(HKEY_LOCAL_MACHINE, u"Software\\VARONEX\\Pr@xium\\Settings", u"ConfigFile"),
              u"/opt/praxium/Praxium.config");

    win32::registry_testing::SetMachineReadOnly(false);
    // The same open as at the start now succeeds. k is still empty, as the refused calls gave no
    // handle.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\VARONEX\\Pr@xium\\Settings", 0, KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    EXPECT_EQ(setText(k, u"Other", u"y"), ERROR_SUCCESS);
    EXPECT_NE(TempRegistry::Read(reg.MachineFile()).find("\"Other\"=\"y\""), std::string::npos);
    // Work on the machine hive alone must not create a user hive.
    EXPECT_FALSE(std::filesystem::exists(reg.UserFile()));
}

TEST_F(Registry, ClassesMergeMachineAndUserAndWriteForTheUser)
{
    // The machine's half of HKEY_CLASSES_ROOT is its Software\Classes key; the user's half is the
    // same path below HKEY_CURRENT_USER.
    TempRegistry::Write(reg.MachineFile(),
                        "Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\.htm]\n"
                        "@=\"htmlfile\"\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\htmlfile\\shell\\open\\command]\n"
                        "@=\"machine-browser %1\"\n"
                        "\"Extra\"=\"m\"\n");
    // With the machine hive closed to writing, the changes below can succeed only if they go to
    // the user hive.
    win32::registry_testing::SetMachineReadOnly(true);
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, u".htm", nullptr), u"htmlfile");
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, u"htmlfile\\shell\\open\\command", nullptr), u"machine-browser %1");

    Hk k;
    DWORD disp = 0;
    // Only the machine hive has this key so far, yet it counts as existing and may be opened with
    // full access: disp judges the merged view.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, u"HTMLFILE\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &k, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(setText(k, nullptr, u"user-browser %1"), ERROR_SUCCESS);
    Hk c;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, u"CLSID\\{1}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &c, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);

    // the user's entry wins, the machine's others still show through
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, u"htmlfile\\shell\\open\\command", nullptr), u"user-browser %1");
    // k was opened when the user had no such entry, and it still sees both hives after the write.
    EXPECT_EQ(text(k, u"Extra"), u"m");
    EXPECT_EQ(text(HKEY_CURRENT_USER, u"Software\\Classes\\htmlfile\\shell\\open\\command", nullptr),
              u"user-browser %1");
    Hk root;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &root), ERROR_SUCCESS);
    // One merged list: .htm comes from the machine, CLSID from the user, and htmlfile, now present
    // in both, is listed once.
    EXPECT_EQ(subkeys(root), (std::vector<std::u16string>{u".htm", u"CLSID", u"htmlfile"}));
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr),
              ERROR_SUCCESS);
    // The default value exists in both hives and counts once; Extra is the second.
    EXPECT_EQ(values, 2u);

    // what the machine holds cannot be deleted by the user; the user's own entries can
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, u"htmlfile"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, u"CLSID"), ERROR_SUCCESS);
    // The refused delete must have left the user's part of htmlfile alone too, not removed that
    // half before failing.
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, u"htmlfile\\shell\\open\\command", nullptr), u"user-browser %1");
    EXPECT_EQ(TempRegistry::Read(reg.MachineFile()).find("user-browser"), std::string::npos);
}

TEST_F(Registry, DamagedHiveIsKeptAsideAndAnEmptyOneUsed)
{
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:zz\n";
    TempRegistry::Write(reg.UserFile(), damaged);
    ::testing::internal::CaptureStderr();
    Hk k;
    // The file does name Software, but one bad line makes the whole hive count as damaged, so the
    // call works on an empty tree. This first call is also the one that reports the damage, hence
    // the capture around it.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("user.reg.bad"), std::string::npos) << err;
    EXPECT_NE(err.find("line 4"), std::string::npos) << err;
    EXPECT_EQ(TempRegistry::Read(reg.UserFile() + ".bad"), damaged);
    // The damaged file was moved and not copied, which leaves the name free for a new hive.
    EXPECT_FALSE(std::filesystem::exists(reg.UserFile()));

    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setText(k, u"b", u"new"), ERROR_SUCCESS);
    // Writing a new hive must not touch the one kept aside.
    EXPECT_EQ(TempRegistry::Read(reg.UserFile() + ".bad"), damaged);
    EXPECT_EQ(text(HKEY_CURRENT_USER, u"Software", u"b"), u"new");
}

TEST_F(Registry, DamagedMachineHiveThatCannotBeMovedIsNeverOverwritten)
{
    const std::string damaged = "not a hive\n";
    TempRegistry::Write(reg.MachineFile(), damaged);
    // Read-only here means the file cannot be moved aside either, so the registry has to carry on
    // with an empty tree and leave the file as it is.
    win32::registry_testing::SetMachineReadOnly(true);
    ::testing::internal::CaptureStderr();
    Hk k;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("machine.reg is damaged"), std::string::npos) << err;
    EXPECT_EQ(TempRegistry::Read(reg.MachineFile()), damaged);
}

TEST_F(Registry, ThreadsShareTheRegistry)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                // The key is created or opened and closed again on each turn, so the threads also
                // compete over handles and over creating Software\Threads, not just over values.
                Hk k;
                std::u16string path = u"Software\\Threads\\t" + win32::Utf8ToUtf16(std::to_string(t));
                // A failure is not asserted inside the thread; it leaves a value unset and shows
                // in the count below.
                if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ==
                    ERROR_SUCCESS)
                    setDword(k, (u"v" + win32::Utf8ToUtf16(std::to_string(i))).c_str(), static_cast<DWORD>(i));
            }
        });
    }
    // All writers must have finished before the values are counted.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        Hk k;
        std::u16string path = u"Software\\Threads\\t" + win32::Utf8ToUtf16(std::to_string(t));
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
        DWORD values = 0;
        ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                                  nullptr, nullptr),
                  ERROR_SUCCESS);
        // Each thread wrote v0 to v24 under its own key. A smaller count would mean that one
        // thread's write had overwritten another's.
        EXPECT_EQ(values, 25u);
    }
}

// Keys stop at 512 levels, so that nothing is written that the file could not give back.
TEST_F(Registry, KeysStopAt512Levels)
{
    std::u16string path = u"Software";
    // Software is the first level and the loop adds 511 more, which makes 512.
    for (int i = 1; i < 512; ++i) path += u"\\k";
    Hk deepest;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deepest, nullptr),
              ERROR_SUCCESS);
    Hk tooDeep;
    // The name is a single level, but the depth is counted from the root and not from the handle,
    // so this would be level 513.
    EXPECT_EQ(RegCreateKeyEx(deepest, u"one more", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tooDeep, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tooDeep.h, nullptr);
    win32::reg::Key back;
    win32::reg::ParseError error;
    EXPECT_TRUE(win32::reg::ParseHiveText(TempRegistry::Read(reg.UserFile()), u"HKEY_CURRENT_USER", back, error))
        << "the file with the deepest key reads back: " << error.what;
}

// Edits by other programs bypass the change counter that writers through the registry move; in
// the program they are looked for by time and seen within a few milliseconds, also when the file
// keeps its inode, its size and often its file time.
TEST_F(Registry, AHiveEditedInPlaceIsSeenWithinMilliseconds)
{
    ProgramLooks looks;
    auto write = [&](const char* value) {
        // Mode r+ writes over the existing file without truncating it, which keeps the inode. It
        // needs the file to exist, and the values must all be three letters: a shorter one would
        // leave the tail of the old text behind.
        std::FILE* f = std::fopen(reg.UserFile().c_str(), "r+");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Edit]\n\"v\"=\"%s\"\n",
                     value);
        std::fclose(f);
        // Gives the coarse clock time to tick, since edits are looked for once per tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    { std::FILE* f = std::fopen(reg.UserFile().c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    write("one");
    // Loads the hive once, so that the loop tests noticing a change and not a first read.
    EXPECT_EQ(text(HKEY_CURRENT_USER, u"Software\\Edit", u"v"), u"one");
    for (const char* v : {"two", "six", "ten"}) {
        write(v);
        EXPECT_EQ(text(HKEY_CURRENT_USER, u"Software\\Edit", u"v"), win32::Utf8ToUtf16(v));
    }
}

// The same after the registry itself wrote the file, and for a file replaced by another one.
TEST_F(Registry, AHiveReplacedByAnotherProgramIsSeenWithinMilliseconds)
{
    ProgramLooks looks;
    {
        // The registry writes the file itself first, so the replacement has to be noticed against
        // a state that came from its own write.
        Hk k;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Edit", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                 nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(setText(k, u"v", u"ours"), ERROR_SUCCESS);
    }
    EXPECT_EQ(text(HKEY_CURRENT_USER, u"Software\\Edit", u"v"), u"ours");
    for (const char* v : {"one", "two"}) {
        // The new text is written beside the hive and renamed over it, so a reader finds either
        // the old file or the complete new one, and the hive's name then belongs to a different
        // inode.
        TempRegistry::Write(reg.UserFile() + ".new",
                            std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Edit]\n"
                                        "\"v\"=\"") + v + "\"\n");
        ASSERT_EQ(std::rename((reg.UserFile() + ".new").c_str(), reg.UserFile().c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(text(HKEY_CURRENT_USER, u"Software\\Edit", u"v"), win32::Utf8ToUtf16(v));
    }
}

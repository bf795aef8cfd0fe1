// Class ids as text, creation from the class registry with the test server library, the
// registrations that must not load anything, and component categories.
#include "platform/com/com.h"
#include "platform/com/tests/test_server.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/win32/codepage.h"
#include "platform/win32/library.h"
#include "platform/win32/paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {

// canonical() makes the path absolute and resolves links, so it can be compared with what the
// server registers. It throws if the library has not been built, which ends the program before any
// test runs.
const std::u16string kServerPath = win32::Utf8ToUtf16(std::filesystem::canonical(COM_TEST_SERVER_PATH).string());

// A class id as text is 38 characters with its braces and dashes. The terminator makes 39, which
// is both the buffer size and the count StringFromGUID2 returns.
std::u16string Text(REFGUID g)
{
    OLECHAR b[39];
    EXPECT_EQ(StringFromGUID2(g, b, 39), 39);
    return b;
}

bool ServerLoaded()
{
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does
    // not load it. The handle still counts as a reference and must be closed, or this check would
    // itself keep the server loaded.
    void* h = dlopen(COM_TEST_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// Writes one text value below HKEY_CLASSES_ROOT, creating the key if needed; a null name means the
// key's default value. A failed ASSERT_EQ leaves only this helper, and the calling test goes on.
void SetText(const std::u16string& key, const char16_t* name, const std::u16string& value)
{
    HKEY k = nullptr;
    ASSERT_EQ(win32::RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator, so an empty text is stored as 2 bytes.
    win32::RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         DWORD((value.size() + 1) * 2));
    win32::RegCloseKey(k);
}

// Returns false if the key or the value cannot be read. The output is untouched when the key does
// not open, but is overwritten when only the query fails.
bool ReadText(HKEY root, const std::u16string& key, const char16_t* name, std::u16string& value)
{
    HKEY k = nullptr;
    if (win32::RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    char16_t buf[512] = {};
    // Two bytes are held back from the zeroed buffer, so the text ends in a terminator even if the
    // stored value has none. At most 511 characters fit.
    DWORD size = sizeof buf - 2, type = 0;
    LSTATUS rc = win32::RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
    win32::RegCloseKey(k);
    value = buf;
    return rc == ERROR_SUCCESS;
}

bool Exists(const std::u16string& key)
{
    HKEY k = nullptr;
    if (win32::RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    win32::RegCloseKey(k);
    return true;
}

// Stands in for an object of a built-in class. It is a static object, so its reference counts are
// constants and Release never deletes. It answers to any interface id, and tests recognise it by
// its address.
struct Probe : IUnknown
{
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};
Probe g_builtin;
HRESULT CreateBuiltinProbe(IUnknown*, REFIID, void** out)
{
    *out = &g_builtin;
    return S_OK;
}

}  // namespace

// Upper and lower case digits are both accepted, but the braces, the dash positions and the exact
// length are required. Null and empty text fail with the same code as malformed text.
TEST(ClassIdText, ParsesTheRegistryFormOnly)
{
    const CLSID expected{0x6D1C4B0E, 0x3F52, 0x4A8B, {0x9C, 0x1D, 0x2E, 0x7F, 0x80, 0xA1, 0xB3, 0xC4}};
    struct Case
    {
        const char16_t* text;
        bool ok;
    } cases[] = {
        {u"{6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C4}", true},
        {u"{6d1c4b0e-3f52-4a8b-9c1d-2e7f80a1b3c4}", true},
        {u"6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C4", false},     // no braces
        {u"{6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C4} ", false},  // trailing blank
        {u" {6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C4}", false},
        {u"{6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C}", false},    // a digit short
        {u"{6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3CG}", false},   // no hexadecimal digit
        {u"{6D1C4B0E3F52-4A8B-9C1D-2E7F80A1B3C4-}", false},   // dashes misplaced
        {u"{+D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C4}", false},
        {u"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? win32::Utf16ToUtf8(c.text) : "(null)");
        // Starts out non-zero so that the failing cases prove the id is cleared, not merely left
        // alone.
        CLSID id{1, 2, 3, {4}};
        HRESULT hr = CLSIDFromString(c.text, &id);
        if (c.ok) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(id, expected);
        } else {
            EXPECT_EQ(hr, CO_E_CLASSSTRING);
            EXPECT_EQ(id, CLSID{});
        }
    }
    EXPECT_EQ(Text(expected), u"{6D1C4B0E-3F52-4A8B-9C1D-2E7F80A1B3C4}");
    // One element too few: the 38 characters would fit but not the terminator, and the result is 0
    // instead of a cut-off text.
    OLECHAR small[38];
    EXPECT_EQ(StringFromGUID2(expected, small, 38), 0);
}

// Follows one server through its whole life: it registers itself, is loaded through that
// registration, stays while an object lives, is unloaded, and finally removes its registration.
TEST(ClassRegistry, SelfRegisteredServerIsCreatedByClassIdAndUnloadedWhenUnused)
{
    TempRegistry reg;
    {
        win32::HLIBRARY lib = win32::LoadLibraryFromPath(kServerPath);
        ASSERT_NE(lib, nullptr);
        auto doRegister = reinterpret_cast<LPFNREGISTERSERVER>(win32::GetProcAddress(lib, kDllRegisterServer));
        ASSERT_NE(doRegister, nullptr);
        ASSERT_EQ(doRegister(), S_OK);
        // Registration needed the library loaded by hand. It has to be gone again before the class
        // is created, otherwise the test could not tell that CoCreateInstance loaded it from the
        // registered path.
        win32::FreeLibrary(lib);
    }
    ASSERT_FALSE(ServerLoaded());
    const std::u16string classKey = u"CLSID\\" + Text(CLSID_TestServerObject);
    std::u16string path;
    ASSERT_TRUE(ReadText(HKEY_CLASSES_ROOT, classKey + u"\\InprocServer32", nullptr, path));
    // The server passes only the address of one of its functions when registering, so this shows
    // that the path was found from that address.
    EXPECT_EQ(path, kServerPath);
    EXPECT_TRUE(Exists(classKey + u"\\Implemented Categories\\" + Text(CATID_TestServers)));

    ITestValue* value = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestServerObject, nullptr, CLSCTX_ALL, IID_ITestValue,
                               reinterpret_cast<void**>(&value)),
              S_OK);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Value(), 0x5E12BE12);
    // The server does create an object for this request, but the query for IID_IDispatch fails and
    // the factory's own Release deletes it. Its object count goes from 1 to 2 and back to 1,
    // leaving just the object behind value.
    IUnknown* none = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestServerObject, nullptr, CLSCTX_ALL, IID_IDispatch,
                               reinterpret_cast<void**>(&none)),
              E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // a live object keeps its server loaded
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    EXPECT_EQ(value->Value(), 0x5E12BE12);
    // This is the last reference, so the server's object count drops to 0 and DllCanUnloadNow
    // changes from S_FALSE to S_OK. Only then may the next call unload the library.
    value->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());

    // unregistering removes the class; creating it then fails as for any unknown class
    win32::HLIBRARY lib = win32::LoadLibraryFromPath(kServerPath);
    auto doUnregister = reinterpret_cast<LPFNREGISTERSERVER>(win32::GetProcAddress(lib, kDllUnregisterServer));
    ASSERT_NE(doUnregister, nullptr);
    EXPECT_EQ(doUnregister(), S_OK);
    win32::FreeLibrary(lib);
    EXPECT_FALSE(Exists(classKey));
    // The object value pointed to is already deleted; the variable serves only as an output slot
    // here and must not be used again.
    EXPECT_EQ(CoCreateInstance(CLSID_TestServerObject, nullptr, CLSCTX_ALL, IID_ITestValue,
                               reinterpret_cast<void**>(&value)),
              REGDB_E_CLASSNOTREG);
}

// Registrations written by hand for the server's own class: only an in-process server named by
// its absolute path is loaded; nothing else loads the library, not even one the working folder
// or the search path would find.
TEST(ClassRegistry, OnlyAnAbsoluteInProcessRegistrationLoadsAServer)
{
    // Differs from the test server's class in the last byte, 0xD0 instead of 0xC4, so the server
    // would refuse it. Success in the built-in case can therefore come only from the registered
    // creator, although the registry names a valid server path.
    const CLSID builtinAndRegistered{0x6D1C4B0E, 0x3F52, 0x4A8B, {0x9C, 0x1D, 0x2E, 0x7F, 0x80, 0xA1, 0xB3, 0xD0}};
    CoRegisterBuiltinClass(builtinAndRegistered, CreateBuiltinProbe);
    // Splits at the last slash: /a/b/server.so gives /a/b and server.so. The canonical path is
    // absolute, so a slash is always found.
    const std::u16string folder = kServerPath.substr(0, kServerPath.rfind(u'/'));
    const std::u16string file = kServerPath.substr(kServerPath.rfind(u'/') + 1);
    struct Case
    {
        const char* what;
        CLSID clsid;
        const char16_t* subKey;  // null: nothing registered
        std::u16string value;
        DWORD context;
        HRESULT expected;
    } cases[] = {
        {"not registered", CLSID_TestServerObject, nullptr, u"", CLSCTX_ALL, REGDB_E_CLASSNOTREG},
        {"local server only", CLSID_TestServerObject, u"LocalServer32", kServerPath, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
        {"relative to the working folder", CLSID_TestServerObject, u"InprocServer32", u"./" + file, CLSCTX_ALL,
         CO_E_DLLNOTFOUND},
        {"bare name for the search path", CLSID_TestServerObject, u"InprocServer32", file, CLSCTX_ALL,
         CO_E_DLLNOTFOUND},
        {"empty path", CLSID_TestServerObject, u"InprocServer32", u"", CLSCTX_ALL, CO_E_DLLNOTFOUND},
        {"missing file", CLSID_TestServerObject, u"InprocServer32", folder + u"/no-such-server.so", CLSCTX_ALL,
         CO_E_DLLNOTFOUND},
        {"in-process server asked for out of process", CLSID_TestServerObject, u"InprocServer32", kServerPath,
         CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {"absolute path", CLSID_TestServerObject, u"InprocServer32", kServerPath, CLSCTX_ALL, S_OK},
        {"built-in class before the registry", builtinAndRegistered, u"InprocServer32", kServerPath, CLSCTX_ALL,
         S_OK},
        {"the server does not serve the class", CLSID{0x1234, 1, 2, {3}}, u"InprocServer32", kServerPath,
         CLSCTX_ALL, CLASS_E_CLASSNOTAVAILABLE},
    };
    const std::u16string before = win32::GetCurrentDirectory();
    // With the server's own folder as working folder, the relative and bare names do point at an
    // existing file. Their CO_E_DLLNOTFOUND thus shows that such names are refused, not that the
    // file was missing.
    ASSERT_TRUE(win32::SetCurrentDirectory(folder));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for a single case, so that keys such as LocalServer32 from one case do not
        // influence the next.
        TempRegistry reg;
        if (c.subKey) SetText(u"CLSID\\" + Text(c.clsid) + u"\\" + c.subKey, nullptr, c.value);
        IUnknown* obj = nullptr;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, reinterpret_cast<void**>(&obj)),
                  c.expected);
        if (c.clsid == builtinAndRegistered) {
            EXPECT_EQ(obj, &g_builtin);
        }
        if (c.expected != S_OK) {
            EXPECT_EQ(obj, nullptr);
        } else if (obj) {
            obj->Release();
        }
        // Comes after the Release above, since a live object would hold the library. The check
        // that follows covers both the cases that must not load the server and those that load it
        // and must let it go, including the one where it does not serve the class.
        CoFreeUnusedLibraries();
        EXPECT_FALSE(ServerLoaded());
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    win32::SetCurrentDirectory(before);
}

// Registers a category and a class implementing it, checks the keys, then undoes both in reverse
// order.
TEST(ComponentCategories, KeysWhereTheRegistryKeepsThem)
{
    TempRegistry reg;
    ICatRegister* cats = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                               reinterpret_cast<void**>(&cats)),
              S_OK);
    // a description that fills the whole field without a terminator
    CATEGORYINFO info{};
    info.catid = CATID_TestServers;
    info.lcid = 0;
    std::u16string full;
    // 128 characters, A to Z over and over and ending in X (127 % 26 = 23), leave no room for a
    // terminator. The stored text must therefore stop at the end of the field.
    for (int i = 0; i < 128; ++i) full += char16_t(u'A' + i % 26);
    std::copy(full.begin(), full.end(), info.szDescription);
    ASSERT_EQ(cats->RegisterCategories(1, &info), S_OK);
    const CLSID clsid = CLSID_TestServerObject;
    CATID catid = CATID_TestServers;
    ASSERT_EQ(cats->RegisterClassImplCategories(clsid, 1, &catid), S_OK);

    const std::u16string categoryKey = u"Component Categories\\" + Text(CATID_TestServers);
    std::u16string text;
    // The value name is the language id given above, 0, as text.
    ASSERT_TRUE(ReadText(HKEY_CLASSES_ROOT, categoryKey, u"0", text));
    EXPECT_EQ(text, full);
    // class registrations of the user go below the user's classes
    EXPECT_TRUE(ReadText(HKEY_CURRENT_USER, u"Software\\Classes\\" + categoryKey, u"0", text));
    const std::u16string implemented = u"CLSID\\" + Text(clsid) + u"\\Implemented Categories";
    EXPECT_TRUE(Exists(implemented + u"\\" + Text(CATID_TestServers)));

    EXPECT_EQ(cats->UnRegisterClassImplCategories(clsid, 1, &catid), S_OK);
    // Removing the class's last category also removes the emptied parent key, while the class key
    // itself remains.
    EXPECT_FALSE(Exists(implemented));
    EXPECT_TRUE(Exists(u"CLSID\\" + Text(clsid)));
    EXPECT_EQ(cats->UnRegisterCategories(1, &catid), S_OK);
    EXPECT_FALSE(Exists(categoryKey));
    cats->Release();
}

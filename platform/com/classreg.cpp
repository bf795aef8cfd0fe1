// Class ids as text, object creation from the class registry, server libraries and component
// categories.
#include "platform/com/com.h"
#include "platform/com/detail.h"
#include "platform/registry/registry.h"
#include "platform/win32/codepage.h"
#include "platform/win32/library.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

const IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID CLSID_StdComponentCategoriesMgr{0x0002E005, 0x0000, 0x0000,
                                            {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ICatRegister{0x0002E012, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---- class ids as text ------------------------------------------------------------------------

namespace {

// Returns 0 to 15, or -1 for any character that is not a digit, including the terminating zero;
// ReadHex relies on the negative value to stop.
int HexDigit(OLECHAR c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// count hexadecimal digits at text[pos]; false when one is not a digit
bool ReadHex(const OLECHAR* text, int pos, int count, uint64_t& value)
{
    // Each digit shifts the earlier ones up four bits, so "1F" goes 0, 0x1, 0x1F. ParseGuid asks
    // for at most 12 digits, which is 48 bits and cannot overflow the result.
    value = 0;
    for (int i = 0; i < count; ++i) {
        int d = HexDigit(text[pos + i]);
        if (d < 0) return false;
        value = (value << 4) | static_cast<uint64_t>(d);
    }
    return true;
}

// Accepts the braced registry form and nothing else: no surrounding blanks, no missing braces. The
// output is written only after every check has passed, so a false return leaves it untouched.
bool ParseGuid(LPCOLESTR text, GUID& g)
{
    if (!text) return false;
    // "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}": 38 characters, then the end
    for (int i = 0; i < 38; ++i)
        if (text[i] == 0) return false;
    // The loop above has shown that the first 38 characters are not the terminator, so reading
    // index 38 stays inside the string. Anything but a zero there means trailing text, which is
    // refused.
    if (text[38] != 0 || text[0] != u'{' || text[37] != u'}') return false;
    if (text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-') return false;
    // The fourth and fifth groups are read as numbers and then split into bytes, highest first.
    // For the ending "C000-000000000046", d4 is 0xC000 and gives the bytes C0 00; d5 is 0x46, and
    // the shifts from 40 down to 0 give five zero bytes and then 46.
    uint64_t d1, d2, d3, d4, d5;
    if (!ReadHex(text, 1, 8, d1) || !ReadHex(text, 10, 4, d2) || !ReadHex(text, 15, 4, d3) ||
        !ReadHex(text, 20, 4, d4) || !ReadHex(text, 25, 12, d5))
        return false;
    g.Data1 = static_cast<uint32_t>(d1);
    g.Data2 = static_cast<uint16_t>(d2);
    g.Data3 = static_cast<uint16_t>(d3);
    g.Data4[0] = static_cast<uint8_t>(d4 >> 8);
    g.Data4[1] = static_cast<uint8_t>(d4);
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(d5 >> (8 * (5 - i)));
    return true;
}

std::u16string GuidText(REFGUID g)
{
    // 38 characters of text and the terminator; one element less and StringFromGUID2 would write
    // nothing, leaving the buffer unset.
    OLECHAR buffer[39];
    StringFromGUID2(g, buffer, 39);
    return buffer;
}

}  // namespace

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!clsid) return E_INVALIDARG;
    // Parsed into a local so that the caller's id receives either a complete value or the null id,
    // never a half-filled one.
    GUID g;
    if (!ParseGuid(text, g)) {
        *clsid = GUID{};
        return CO_E_CLASSSTRING;
    }
    *clsid = g;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
    HRESULT hr = CLSIDFromString(text, iid);
    // Only the malformed-text code is translated. The null id that CLSIDFromString stored for bad
    // text stays in place.
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

int StringFromGUID2(REFGUID g, LPOLESTR buffer, int cchMax)
{
    // A short buffer is left untouched rather than given a cut-off id.
    if (!buffer || cchMax < 39) return 0;
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    // The text is pure ASCII, so widening each char gives the UTF-16 form. Index 38 copies the
    // terminator, which is why the loop runs to 39.
    for (int i = 0; i < 39; ++i) buffer[i] = static_cast<OLECHAR>(text[i]);
    return 39;
}

// ---- registry helpers -------------------------------------------------------------------------

namespace {

// For the category manager's id the result is CLSID\{0002E005-0000-0000-C000-000000000046},
// relative to HKEY_CLASSES_ROOT.
std::u16string ClassKey(REFCLSID clsid) { return u"CLSID\\" + GuidText(clsid); }

// The default or named REG_SZ/REG_EXPAND_SZ value of an HKEY_CLASSES_ROOT key; false when
// the key or value is missing or of another type. Nothing is expanded.
bool ReadClassText(const std::u16string& keyPath, const char16_t* name, std::u16string& value)
{
    HKEY key = nullptr;
    if (win32::RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    // The first query passes no data buffer and fetches only type and size, so a value of the
    // wrong type is rejected before anything is allocated.
    bool ok = win32::RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    std::u16string text;
    if (ok) {
        // One character more than the reported size, which also covers an odd byte count. "abc"
        // stored with its terminator is 8 bytes: the buffer gets 5 characters, shrinks to the 4
        // actually read, and loses the trailing zero to leave 3.
        text.resize(size / sizeof(char16_t) + 1);
        DWORD bytes = size;
        ok = win32::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &bytes) ==
             ERROR_SUCCESS;
        text.resize(bytes / sizeof(char16_t));
        while (!text.empty() && text.back() == 0) text.pop_back();
    }
    win32::RegCloseKey(key);
    // Assigned only on success, so the caller's string keeps its old content after a failure.
    if (ok) value = text;
    return ok;
}

// Any error while opening counts as absent, not just a missing key.
bool KeyExists(const std::u16string& keyPath)
{
    HKEY key = nullptr;
    if (win32::RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    win32::RegCloseKey(key);
    return true;
}

// A null name writes the key's default value. The key is created when it is not there yet, so
// callers need no separate step for it.
LSTATUS WriteClassText(const std::u16string& keyPath, const char16_t* name, std::u16string_view value)
{
    HKEY key = nullptr;
    LSTATUS rc = win32::RegCreateKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                       nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // A string_view need not end in a zero, but the stored value has to include one. The copy
    // supplies it, and the size below counts it: 3 characters are written as 8 bytes.
    std::u16string text(value);
    rc = win32::RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    win32::RegCloseKey(key);
    return rc;
}

// Makes a key without values, for entries whose mere presence is the information, such as a
// class's implemented categories.
LSTATUS CreateClassKey(const std::u16string& keyPath)
{
    HKEY key = nullptr;
    LSTATUS rc = win32::RegCreateKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                       nullptr);
    if (rc == ERROR_SUCCESS) win32::RegCloseKey(key);
    return rc;
}

LSTATUS DeleteClassTree(const std::u16string& keyPath)
{
    LSTATUS rc = win32::RegDeleteTree(HKEY_CLASSES_ROOT, keyPath.c_str());
    // A tree that is already gone counts as deleted, so unregistering twice succeeds.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// ---- server libraries -------------------------------------------------------------------------

struct ServerLibrary
{
    std::u16string path;
    win32::HLIBRARY library = nullptr;
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    LPFNCANUNLOADNOW canUnloadNow = nullptr;
};

// recursive: a server may create objects of other classes while it hands out its own
std::recursive_mutex& ServerMutex()
{
    // Allocated once and not deleted, so the lock is still usable by code that runs during static
    // destruction.
    static auto* m = new std::recursive_mutex;
    return *m;
}

// Never destroyed: objects of a server may outlive the static destructors.
std::vector<ServerLibrary>& Servers()
{
    static auto* list = new std::vector<ServerLibrary>;
    return *list;
}

// Finds the server in the list or loads it and adds it. The caller must hold ServerMutex, because
// the list is both searched and extended here. Paths are compared as exact text, so two spellings
// of one file get two entries.
HRESULT LoadServer(const std::u16string& path, LPFNGETCLASSOBJECT& getClassObject)
{
    for (const ServerLibrary& s : Servers())
        if (s.path == path) {
            getClassObject = s.getClassObject;
            return S_OK;
        }
    std::string why;
    win32::HLIBRARY lib = win32::LoadLibraryFromPath(path, &why);
    if (!lib) {
        std::fprintf(stderr, "com: server %s not loaded: %s\n", win32::Utf16ToUtf8(path).c_str(), why.c_str());
        return CO_E_DLLNOTFOUND;
    }
    ServerLibrary s;
    s.path = path;
    s.library = lib;
    s.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(win32::GetProcAddress(lib, kDllGetClassObject));
    // Optional, unlike the class-object entry point: a server without it is simply kept loaded,
    // because CoFreeUnusedLibraries skips a null pointer here.
    s.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(win32::GetProcAddress(lib, kDllCanUnloadNow));
    if (!s.getClassObject) {
        std::fprintf(stderr, "com: server %s has no class objects\n", win32::Utf16ToUtf8(path).c_str());
        // The library was loaded but never entered in the list, so nobody else would release it.
        win32::FreeLibrary(lib);
        return CO_E_ERRORINDLL;
    }
    getClassObject = s.getClassObject;
    Servers().push_back(std::move(s));
    return S_OK;
}

// A registered in-process server's class object. The server is loaded only by the absolute path
// its registration gives: a relative path or a bare name would let the working folder or the
// library search path decide which code runs.
HRESULT GetRegisteredClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    std::u16string path;
    // A missing key, a missing value and a value that is not text all end here as an unregistered
    // class.
    if (!ReadClassText(ClassKey(clsid) + u"\\InprocServer32", nullptr, path)) return REGDB_E_CLASSNOTREG;
    if (path.empty() || path.front() != u'/') {
        std::fprintf(stderr, "com: class %s: server path \"%s\" is not absolute, refused\n",
                     win32::Utf16ToUtf8(GuidText(clsid)).c_str(), win32::Utf16ToUtf8(path).c_str());
        return CO_E_DLLNOTFOUND;
    }
    // Held until the server's entry point has returned. CoFreeUnusedLibraries takes the same lock,
    // so another thread cannot unload the library between finding the function and calling it.
    std::lock_guard<std::recursive_mutex> g(ServerMutex());
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    HRESULT hr = LoadServer(path, getClassObject);
    if (FAILED(hr)) return hr;
    return getClassObject(clsid, iid, out);
}

// ---- built-in classes as class objects ----------------------------------------------------------

class BuiltinFactory final : public IClassFactory
{
public:
    explicit BuiltinFactory(ComClassCreator creator) : m_creator(creator) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override { return m_creator(outer, iid, out); }
    // Nothing to hold: CoFreeUnusedLibraries only unloads libraries in the server list, and a
    // built-in creator does not come from there.
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    // Private, so that Release is the only way to destroy a factory and none can be placed on the
    // stack.
    ~BuiltinFactory() = default;
    ComClassCreator m_creator;
    // Starts at 1 for the code that called new, which must release that reference itself.
    ULONG m_refs = 1;
};

// ---- component categories ---------------------------------------------------------------------

class CategoryManager final : public ICatRegister
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ICatRegister) {
            *out = static_cast<ICatRegister*>(this);
            // No AddRef is needed, since the counts of this object are fixed.
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // one object for the whole process
    ULONG AddRef() override { return 2; }
    // Never reports 0, because the object is static and must not be deleted by its users.
    ULONG Release() override { return 1; }

    HRESULT RegisterCategories(ULONG count, CATEGORYINFO* info) override
    {
        if (count && !info) return E_POINTER;
        for (ULONG i = 0; i < count; ++i) {
            // the description field holds at most 128 characters, terminated or not
            std::u16string description;
            for (int c = 0; c < 128 && info[i].szDescription[c]; ++c) description += info[i].szDescription[c];
            // A 32-bit locale number needs at most 8 hexadecimal digits and the terminator. 0x0409
            // becomes "409", without leading zeros. Descriptions for several locales sit side by
            // side as values of one category key.
            char name[16];
            std::snprintf(name, sizeof name, "%x", unsigned(info[i].lcid));
            const std::u16string valueName = win32::Utf8ToUtf16(name);
            if (WriteClassText(u"Component Categories\\" + GuidText(info[i].catid), valueName.c_str(),
                               description) != ERROR_SUCCESS)
                return E_FAIL;
        }
        return S_OK;
    }
    // Deletes the whole category key, so the descriptions of all locales go together. Class
    // entries that refer to the category are left alone.
    HRESULT UnRegisterCategories(ULONG count, CATID* ids) override
    {
        if (count && !ids) return E_POINTER;
        for (ULONG i = 0; i < count; ++i)
            if (DeleteClassTree(u"Component Categories\\" + GuidText(ids[i])) != ERROR_SUCCESS) return E_FAIL;
        return S_OK;
    }
    HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* ids) override
    {
        if (count && !ids) return E_POINTER;
        // The category id is the name of the subkey, and no value is written. Registering the same
        // category again just opens the existing key.
        for (ULONG i = 0; i < count; ++i)
            if (CreateClassKey(ClassKey(clsid) + u"\\Implemented Categories\\" + GuidText(ids[i])) != ERROR_SUCCESS)
                return E_FAIL;
        return S_OK;
    }
    HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* ids) override
    {
        if (count && !ids) return E_POINTER;
        const std::u16string implemented = ClassKey(clsid) + u"\\Implemented Categories";
        for (ULONG i = 0; i < count; ++i)
            if (DeleteClassTree(implemented + u"\\" + GuidText(ids[i])) != ERROR_SUCCESS) return E_FAIL;
        // the key of the list goes with its last entry
        HKEY key = nullptr;
        if (win32::RegOpenKeyEx(HKEY_CLASSES_ROOT, implemented.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            // Counted only after the deletions above, so the parent key is removed just when no
            // other category remains under it.
            DWORD subKeys = 0;
            win32::RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
            win32::RegCloseKey(key);
            if (subKeys == 0) win32::RegDeleteKey(HKEY_CLASSES_ROOT, implemented.c_str());
        }
        return S_OK;
    }
};

// A function-local static: constructed on first use, and only once even when several threads
// arrive together.
CategoryManager& Categories()
{
    static CategoryManager manager;
    return manager;
}

// Has the signature of a ComClassCreator, so FindBuiltin can return it like any registered
// creator. Each call hands out the same shared manager.
HRESULT CreateCategoryManager(IUnknown* outer, REFIID iid, void** out)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    return Categories().QueryInterface(iid, out);
}

ComClassCreator FindBuiltin(REFCLSID clsid)
{
    // The registered table is asked first, so a creator registered under the category manager's id
    // takes precedence over the one here.
    if (ComClassCreator c = comdetail::FindBuiltinClass(clsid)) return c;
    if (clsid == CLSID_StdComponentCategoriesMgr) return CreateCategoryManager;
    return nullptr;
}

}  // namespace

// ---- creation ---------------------------------------------------------------------------------

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Either in-process flag reaches the built-in classes, but a server library needs
    // CLSCTX_INPROC_SERVER. A context of only CLSCTX_LOCAL_SERVER falls through to the last
    // return.
    if (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))
        if (ComClassCreator creator = FindBuiltin(clsid)) {
            auto* factory = new BuiltinFactory(creator);
            HRESULT hr = factory->QueryInterface(iid, out);
            // Drops the reference from new. After a successful query the count goes 1, 2, 1 and
            // the caller holds the remaining one; after a failed query it goes from 1 to 0 and the
            // factory is deleted.
            factory->Release();
            return hr;
        }
    if (context & CLSCTX_INPROC_SERVER) return GetRegisteredClassObject(clsid, iid, out);
    return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Calls the creator directly, with no temporary factory in between. A built-in class hides a
    // registered server with the same id, even when its creator fails.
    if (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))
        if (ComClassCreator creator = FindBuiltin(clsid)) return creator(outer, iid, out);
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    IClassFactory* factory = nullptr;
    HRESULT hr = GetRegisteredClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // Guards against a server that reports success but leaves the pointer null.
    if (!factory) return CO_E_ERRORINDLL;
    hr = factory->CreateInstance(outer, iid, out);
    // Released whether or not the object was created; the factory was needed for this one call
    // only.
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries()
{
    std::lock_guard<std::recursive_mutex> g(ServerMutex());
    auto& servers = Servers();
    // The index advances only when the entry stays. Erasing entry 1 of three moves the old entry 2
    // into slot 1, which the next pass must look at.
    for (size_t i = 0; i < servers.size();) {
        ServerLibrary& s = servers[i];
        if (s.canUnloadNow && s.canUnloadNow() == S_OK) {
            // Must come before the erase, which destroys or overwrites the entry that s refers to.
            // Once the entry is gone, LoadServer loads the path afresh on the next request.
            win32::FreeLibrary(s.library);
            servers.erase(servers.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// ---- self-registration ------------------------------------------------------------------------

HRESULT ComRegisterInprocServer(REFCLSID clsid, LPCOLESTR name, const void* addressInLibrary)
{
    const std::u16string path = win32::GetLibraryPathOf(addressInLibrary);
    // Checked before the first write, so an address that belongs to no known library leaves the
    // registry unchanged.
    if (path.empty()) return SELFREG_E_CLASS;
    const std::u16string key = ClassKey(clsid);
    // Written in order, stopping at the first failure; values already written stay. A null name is
    // stored as an empty default value.
    if (WriteClassText(key, nullptr, name ? name : u"") != ERROR_SUCCESS ||
        WriteClassText(key + u"\\InprocServer32", nullptr, path) != ERROR_SUCCESS ||
        WriteClassText(key + u"\\InprocServer32", u"ThreadingModel", u"Apartment") != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT ComUnregisterClass(REFCLSID clsid)
{
    // Tested first so that a class that was never registered is a success and no deletion is
    // tried.
    if (!KeyExists(ClassKey(clsid))) return S_OK;
    return DeleteClassTree(ClassKey(clsid)) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

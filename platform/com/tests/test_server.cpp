// A small in-process server: one class with one interface, self-registration in the class
// registry with an implemented category, unloadable once its objects are gone.
#include "platform/com/tests/test_server.h"

#include <atomic>

namespace {

// Objects alive and locks held. DllCanUnloadNow allows unloading only when both are 0, because
// code of this library may still be called until then.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

// Starts with one reference that belongs to its creator, and adjusts g_objects in its constructor
// and destructor. The destructor is private, so it can only be destroyed through Release.
class TestObject final : public ITestValue
{
public:
    TestObject() { ++g_objects; }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_ITestValue) {
            *out = static_cast<ITestValue*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The new count is kept in a local because m_refs no longer exists after the delete.
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    int Value() override { return 0x5E12BE12; }

private:
    ~TestObject() { --g_objects; }
    ULONG m_refs = 1;
};

// The single static instance has nothing to free, so its reference counts are constants. Holding a
// factory pointer does not keep the library loaded; only LockServer or a live object does.
class Factory final : public IClassFactory
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* obj = new TestObject;
        HRESULT hr = obj->QueryInterface(iid, out);
        // Gives up the creator's reference. If the query succeeded the count goes from 2 to 1 and
        // the caller owns the object; if it failed the count goes from 1 to 0 and the object is
        // deleted.
        obj->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (clsid != CLSID_TestServerObject) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT DllRegisterServer()
{
    // The function's address lets the registry code find out which library file to register.
    HRESULT hr = ComRegisterInprocServer(CLSID_TestServerObject, u"Test server object",
                                         reinterpret_cast<const void*>(&DllGetClassObject));
    if (FAILED(hr)) return hr;
    ICatRegister* categories = nullptr;
    hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                          reinterpret_cast<void**>(&categories));
    if (FAILED(hr)) return hr;
    CATID implemented = CATID_TestServers;
    hr = categories->RegisterClassImplCategories(CLSID_TestServerObject, 1, &implemented);
    categories->Release();
    return hr;
}

extern "C" HRESULT DllUnregisterServer() { return ComUnregisterClass(CLSID_TestServerObject); }

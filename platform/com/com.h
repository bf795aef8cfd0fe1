#pragma once
// The component-object basics the system code calls: IUnknown and IDispatch, VARIANT and BSTR,
// result codes, in-process object creation by class id, and a small reference-counting pointer.
//
// Objects live in this process only; there is no marshalling and no apartment model. Interface
// layouts are ours: they match the platform by member names and behaviour, not by binary layout.
#include "platform/win32/types.h"

#include <memory>
#include <utility>

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// A counted UTF-16 string: the length in bytes is stored in front of the characters, which are
// followed by a zero. A null BSTR is the empty string.
using BSTR = OLECHAR*;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DISPID = LONG;
using SCODE = LONG;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Result codes of the automation and object-creation services.
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000A);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);

// Variant types used by the system.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_INT = 22,
};

struct IUnknown;
struct IDispatch;

struct VARIANT
{
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        INT intVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
    };
};
using VARIANTARG = VARIANT;

// Class-id and interface-id comparison.
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;

struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Invoke flags and the named argument of a property put.
constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Arguments of an automation call; the last parameter comes first in rgvarg.
struct DISPPARAMS
{
    VARIANTARG* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO
{
    WORD wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    SCODE scode = 0;
};

struct IDispatch : IUnknown
{
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

// GUID_NULL, the interface id that Invoke expects.
constexpr IID IID_NULL{};

// ---- BSTR -------------------------------------------------------------------------------------
BSTR SysAllocString(const OLECHAR* s);
BSTR SysAllocStringLen(const OLECHAR* s, UINT length);
void SysFreeString(BSTR s);
UINT SysStringLen(BSTR s);
UINT SysStringByteLen(BSTR s);

// ---- VARIANT ----------------------------------------------------------------------------------
void VariantInit(VARIANT* v);
// Frees a held string, releases a held interface; the variant becomes VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Conversions between the numeric types, BOOL and BSTR (numbers written in the C locale).
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, WORD flags, VARTYPE vt);

// ---- objects ----------------------------------------------------------------------------------
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Per-thread initialisation is counted for the callers' sake; objects work without it.
HRESULT CoInitialize(void* reserved = nullptr);
void CoUninitialize();

// Classes built into the program register a creator under their class id.
using ComClassCreator = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);
void CoRegisterBuiltinClass(REFCLSID clsid, ComClassCreator creator);
// The program's built-in classes first, then the in-process server the class registry names
// (HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32). Servers that run in a process of their own
// cannot be started here: a class registered only as a local server is not registered.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// ---- class ids as text ------------------------------------------------------------------------
// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hexadecimal digits of either case.
// Any other text gives CO_E_CLASSSTRING and the null id.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// Writes the registry form (upper case) with its terminator; the characters written including
// the terminator, 0 when the buffer holds fewer than 39.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax);

// ---- in-process servers -----------------------------------------------------------------------
extern const IID IID_IClassFactory;

struct IClassFactory : IUnknown
{
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The entry points a server library exports as extern "C" functions of these names.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);
using LPFNCANUNLOADNOW = HRESULT (*)();
using LPFNREGISTERSERVER = HRESULT (*)();
inline constexpr const char* kDllGetClassObject = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNow = "DllCanUnloadNow";
inline constexpr const char* kDllRegisterServer = "DllRegisterServer";
inline constexpr const char* kDllUnregisterServer = "DllUnregisterServer";

// The class object of a built-in class or of a registered in-process server.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** out);
// Unloads the server libraries whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// For a server's self-registration: HKEY_CLASSES_ROOT\CLSID\{clsid} with the name as its
// default value and InprocServer32 naming, by its absolute path, the library that holds
// addressInLibrary (any function or object of the server).
HRESULT ComRegisterInprocServer(REFCLSID clsid, LPCOLESTR name, const void* addressInLibrary);
// Removes the class key with everything below it; S_OK when it was not there.
HRESULT ComUnregisterClass(REFCLSID clsid);

// ---- component categories ---------------------------------------------------------------------
using CATID = GUID;
using REFCATID = const CATID&;

struct CATEGORYINFO
{
    CATID catid;
    LCID lcid;
    OLECHAR szDescription[128];
};

extern const CLSID CLSID_StdComponentCategoriesMgr;
extern const IID IID_ICatRegister;

// Kept where the platform keeps them: HKEY_CLASSES_ROOT\Component Categories\{catid} with the
// description under the locale's number in hexadecimal ("0", "409"), and
// HKEY_CLASSES_ROOT\CLSID\{clsid}\Implemented Categories\{catid}.
struct ICatRegister : IUnknown
{
    virtual HRESULT RegisterCategories(ULONG count, CATEGORYINFO* info) = 0;
    virtual HRESULT UnRegisterCategories(ULONG count, CATID* ids) = 0;
    virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* ids) = 0;
    virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* ids) = 0;

protected:
    ~ICatRegister() = default;
};

// A reference-counting interface pointer.
template <class T>
class CComPtr
{
public:
    CComPtr() = default;
    CComPtr(T* p) : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }
    CComPtr(const CComPtr& o) : CComPtr(o.m_p) {}
    CComPtr(CComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~CComPtr() { Release(); }
    CComPtr& operator=(const CComPtr& o)
    {
        if (this != std::addressof(o)) {
            if (o.m_p) o.m_p->AddRef();
            Release();
            m_p = o.m_p;
        }
        return *this;
    }
    CComPtr& operator=(CComPtr&& o) noexcept
    {
        if (this != std::addressof(o)) {
            Release();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    CComPtr& operator=(T* p)
    {
        if (p) p->AddRef();
        Release();
        m_p = p;
        return *this;
    }
    void Release()
    {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    // Takes over a reference the caller already owns.
    void Attach(T* p)
    {
        Release();
        m_p = p;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    // For out parameters: releases what is held.
    T** operator&()
    {
        Release();
        return &m_p;
    }
    T* operator->() const { return m_p; }
    operator T*() const { return m_p; }
    T* p() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    template <class Q>
    HRESULT QueryInterface(REFIID iid, Q** out) const
    {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, reinterpret_cast<void**>(out));
    }

private:
    T* m_p = nullptr;
};

// Owns one BSTR.
class CComBSTR
{
public:
    CComBSTR() = default;
    CComBSTR(const OLECHAR* s) : m_s(s ? SysAllocString(s) : nullptr) {}
    CComBSTR(const CComBSTR& o) : m_s(o.m_s ? SysAllocStringLen(o.m_s, SysStringLen(o.m_s)) : nullptr) {}
    CComBSTR& operator=(const CComBSTR& o)
    {
        if (this != std::addressof(o)) {
            Empty();
            m_s = o.m_s ? SysAllocStringLen(o.m_s, SysStringLen(o.m_s)) : nullptr;
        }
        return *this;
    }
    ~CComBSTR() { Empty(); }
    void Empty()
    {
        SysFreeString(m_s);
        m_s = nullptr;
    }
    BSTR* operator&()
    {
        Empty();
        return &m_s;
    }
    operator BSTR() const { return m_s; }
    UINT Length() const { return SysStringLen(m_s); }
    BSTR Detach() { return std::exchange(m_s, nullptr); }

private:
    BSTR m_s = nullptr;
};

// Owns one VARIANT.
class CComVariant : public VARIANT
{
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const VARIANT& v)
    {
        VariantInit(this);
        VariantCopy(this, &v);
    }
    CComVariant(const CComVariant& v) : CComVariant(static_cast<const VARIANT&>(v)) {}
    CComVariant(const OLECHAR* s)
    {
        VariantInit(this);
        vt = VT_BSTR;
        bstrVal = SysAllocString(s ? s : u"");
    }
    CComVariant(LONG n)
    {
        VariantInit(this);
        vt = VT_I4;
        lVal = n;
    }
    CComVariant(double d)
    {
        VariantInit(this);
        vt = VT_R8;
        dblVal = d;
    }
    CComVariant(bool b)
    {
        VariantInit(this);
        vt = VT_BOOL;
        boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(IDispatch* d)
    {
        VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = d;
        if (d) d->AddRef();
    }
    CComVariant& operator=(const CComVariant& v)
    {
        if (this != std::addressof(v)) VariantCopy(this, &v);
        return *this;
    }
    ~CComVariant() { VariantClear(this); }
};

#pragma once
// Automation for command targets: a class lists its script-visible methods and properties in a
// dispatch map, and once EnableAutomation ran the object answers IDispatch through that map.
//
//   DECLARE_DISPATCH_MAP()                      in the class
//   BEGIN_DISPATCH_MAP(CMine, CBase)
//       DISP_FUNCTION(CMine, "Name", Method, VT_BOOL, VTS_I2 VTS_BSTR)
//       DISP_PROPERTY_EX(CMine, "Prop", GetProp, SetProp, VT_BSTR)
//   END_DISPATCH_MAP()
//
// Dispatch ids follow the position: entry i of a map gets MAKELONG(i + 1, depth), depth 0 for
// the object's own map and one more for each base map. Names match without regard to case; a
// name missing from a map is looked up in its base's map. Arguments are coerced to the listed
// types; a framework exception thrown by a member becomes a script exception with its message.
#include "platform/com/com.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/msgmap.h"

#include <type_traits>
#include <vector>

// Parameter lists: one byte per parameter, its variant type.
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
constexpr VARTYPE VT_VARIANT = 12;

struct AFX_DISPMAP_ENTRY;
using AfxDispCall = HRESULT (*)(CCmdTarget* target, const AFX_DISPMAP_ENTRY& entry, VARIANT* args, VARIANT* result);

enum AFX_DISPMAP_FLAGS : UINT { afxDispMethod = 0, afxDispProperty = 1 };

struct AFX_DISPMAP_ENTRY
{
    const char16_t* lpszName;
    UINT kind;
    VARTYPE vt;              // result type of a method, type of a property
    const char* lpvtsParams; // parameter types of a method
    AfxDispCall pfn;         // method call or property get
    AfxDispCall pfnSet;      // property put; null when the property is read-only
};

struct AFX_DISPMAP
{
    const AFX_DISPMAP* (*pfnGetBaseMap)();
    const AFX_DISPMAP_ENTRY* lpEntries;
};

// The exception a member throws to hand the script a message of its own.
class COleDispatchException : public CException
{
public:
    COleDispatchException(CString description, UINT helpId = 0, WORD code = 0)
        : m_strDescription(std::move(description)), m_dwHelpContext(helpId), m_wCode(code)
    {
    }
    BOOL GetErrorMessage(CString& message, UINT* helpContext = nullptr) const override;
    CString m_strDescription;
    UINT m_dwHelpContext;
    WORD m_wCode;
    SCODE m_scError = 0;
};
[[noreturn]] void AfxThrowOleDispatchException(WORD code, LPCTSTR description, UINT helpId = 0);

// One call by name, for hosts and tests: the arguments in their natural order. On a script
// exception the message goes to error. Returns the call's result code.
HRESULT AfxDispatchInvoke(IDispatch* target, const char16_t* name, WORD flags, const std::vector<CComVariant>& args,
                          VARIANT* result, CString* error = nullptr);

// ---- thunks ----------------------------------------------------------------------------------
namespace afxdisp {

template <class T>
T Arg(VARIANT& v)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, VARIANT>) return v;
    else if constexpr (std::is_same_v<U, short>) return v.iVal;
    else if constexpr (std::is_same_v<U, double>) return v.dblVal;
    else if constexpr (std::is_same_v<U, IDispatch*>) return v.vt == VT_DISPATCH ? v.pdispVal : nullptr;
    else if constexpr (std::is_same_v<U, const char16_t*> || std::is_same_v<U, char16_t*>) return v.bstrVal ? v.bstrVal : const_cast<char16_t*>(u"");
    else if constexpr (std::is_integral_v<U>) {
        // BOOL and LONG share one C++ type: the coerced variant says which it is
        if (v.vt == VT_BOOL) return v.boolVal ? 1 : 0;
        if (v.vt == VT_I2) return v.iVal;
        return static_cast<U>(v.lVal);
    } else static_assert(sizeof(U) == 0, "parameter type without a variant form");
}

template <class R>
void Ret(VARIANT* out, VARTYPE vt, R&& r)
{
    using U = std::remove_cvref_t<R>;
    VariantInit(out);
    if constexpr (std::is_same_v<U, VARIANT>) *out = r;  // the member hands over what it holds
    else if constexpr (std::is_same_v<U, char16_t*>) {   // BSTR, owned by the caller now
        out->vt = VT_BSTR;
        out->bstrVal = r;
    } else if constexpr (std::is_same_v<U, IDispatch*>) {  // with the reference the member added
        out->vt = VT_DISPATCH;
        out->pdispVal = r;
    } else if constexpr (std::is_same_v<U, double>) {
        out->vt = VT_R8;
        out->dblVal = r;
    } else if constexpr (std::is_integral_v<U>) {
        if (vt == VT_BOOL) {
            out->vt = VT_BOOL;
            out->boolVal = r ? VARIANT_TRUE : VARIANT_FALSE;
        } else if (vt == VT_I2) {
            out->vt = VT_I2;
            out->iVal = static_cast<SHORT>(r);
        } else {
            out->vt = VT_I4;
            out->lVal = static_cast<LONG>(r);
        }
    } else static_assert(sizeof(U) == 0, "result type without a variant form");
}

template <auto Fn>
struct Method;
template <class C, class R, class... A, R (C::*Fn)(A...)>
struct Method<Fn>
{
    static HRESULT Call(CCmdTarget* t, const AFX_DISPMAP_ENTRY& e, VARIANT* args, VARIANT* result)
    {
        return Invoke(static_cast<C*>(t), e, args, result, std::index_sequence_for<A...>{});
    }
    template <size_t... I>
    static HRESULT Invoke(C* c, const AFX_DISPMAP_ENTRY& e, VARIANT* args, VARIANT* result, std::index_sequence<I...>)
    {
        (void)args;
        if constexpr (std::is_void_v<R>) {
            (c->*Fn)(Arg<A>(args[I])...);
            if (result) VariantInit(result);
        } else {
            R r = (c->*Fn)(Arg<A>(args[I])...);
            if (result) Ret(result, e.vt, std::move(r));
            else if constexpr (std::is_same_v<std::remove_cvref_t<R>, char16_t*>) SysFreeString(r);
            else if constexpr (std::is_same_v<std::remove_cvref_t<R>, IDispatch*>) { if (r) r->Release(); }
            else if constexpr (std::is_same_v<std::remove_cvref_t<R>, VARIANT>) VariantClear(&r);
        }
        return S_OK;
    }
};
}  // namespace afxdisp

// ---- declaring and defining maps -------------------------------------------------------------

#define DECLARE_DISPATCH_MAP()                            \
public:                                                   \
    static const AFX_DISPMAP* GetThisDispatchMap();       \
    const AFX_DISPMAP* GetDispatchMap() const override;   \
                                                          \
private:

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                           \
    const AFX_DISPMAP* theClass::GetDispatchMap() const { return GetThisDispatchMap(); } \
    const AFX_DISPMAP* theClass::GetThisDispatchMap()                                    \
    {                                                                                     \
        using TheBaseClass = baseClass;                                                   \
        static const AFX_DISPMAP_ENTRY _dispatchEntries[] = {

#define END_DISPATCH_MAP()                                                                      \
    {nullptr, 0, VT_EMPTY, nullptr, nullptr, nullptr}                                           \
    }                                                                                           \
    ;                                                                                           \
    static const AFX_DISPMAP dispatchMap = {&TheBaseClass::GetThisDispatchMap, &_dispatchEntries[0]}; \
    return &dispatchMap;                                                                        \
    }

#define DISP_FUNCTION(theClass, name, fn, vtRet, vtsParams) \
    {u"" name, afxDispMethod, vtRet, vtsParams, &afxdisp::Method<&theClass::fn>::Call, nullptr},
#define DISP_PROPERTY_EX(theClass, name, getFn, setFn, vt)                                   \
    {u"" name, afxDispProperty, vt, VTS_NONE, &afxdisp::Method<&theClass::getFn>::Call,     \
     &afxdisp::Method<&theClass::setFn>::Call},
#define DISP_PROPERTY_GET(theClass, name, getFn, vt) \
    {u"" name, afxDispProperty, vt, VTS_NONE, &afxdisp::Method<&theClass::getFn>::Call, nullptr},

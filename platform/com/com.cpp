/*
 * Implements counted strings, tagged values with their conversions, and the table of built-in
 * class creators. A BSTR points just past its stored length, so strings must be allocated and
 * freed by the functions here. A VARIANT owns the string or interface its tag names; copying and
 * converting build the result in a local and clear the destination last, so a failed call leaves
 * it as it was. Creators go into a mutex-guarded map through CoRegisterBuiltinClass, and
 * FindBuiltinClass looks them up when an object is requested.
 */
#include "platform/com/com.h"
#include "platform/com/detail.h"

#include "platform/win32/codepage.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>

const IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---- BSTR -------------------------------------------------------------------------------------

BSTR SysAllocStringLen(const OLECHAR* s, UINT length)
{
    // the byte length is kept in the four bytes before the characters
    size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    // Keeps the byte count within the 32-bit length field and leaves room for the prefix and
    // terminator. The longest string allowed is 0x3FFFFFF8 characters.
    if (bytes > 0x7FFFFFF0u) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    uint32_t len = static_cast<uint32_t>(bytes);
    std::memcpy(block, &len, sizeof len);
    auto* text = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
    // Exactly the given number of characters is copied, zeros among them included. With a null
    // source the caller gets a zeroed buffer of that length to fill.
    if (s) std::memcpy(text, s, bytes);
    else std::memset(text, 0, bytes);
    text[length] = 0;
    return text;
}

BSTR SysAllocString(const OLECHAR* s)
{
    if (!s) return nullptr;
    return SysAllocStringLen(s, static_cast<UINT>(std::char_traits<char16_t>::length(s)));
}

void SysFreeString(BSTR s)
{
    // malloc returned the address of the length field, four bytes before the characters, and free
    // needs that same address.
    if (s) std::free(reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t));
}

UINT SysStringByteLen(BSTR s)
{
    if (!s) return 0;
    uint32_t len;
    // Read with memcpy from the prefix, so the cost does not depend on the length and embedded
    // zeros do not end the string.
    std::memcpy(&len, reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t), sizeof len);
    return len;
}

UINT SysStringLen(BSTR s) { return SysStringByteLen(s) / sizeof(OLECHAR); }

// ---- VARIANT ----------------------------------------------------------------------------------

void VariantInit(VARIANT* v)
{
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

// The tag decides what is released, so the variant must have been initialised; a random tag could
// free a random pointer. Clearing twice is harmless, as the first call leaves VT_EMPTY.
HRESULT VariantClear(VARIANT* v)
{
    if (!v) return E_INVALIDARG;
    switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
    default: break;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    // Starts as a bitwise copy, which is complete for plain numbers. The string and interface
    // cases then give the copy its own allocation or reference.
    VARIANT tmp = *src;
    switch (src->vt) {
    case VT_BSTR:
        if (src->bstrVal) {
            tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!tmp.bstrVal) return E_OUTOFMEMORY;
        }
        break;
    case VT_DISPATCH:
        if (tmp.pdispVal) tmp.pdispVal->AddRef();
        break;
    case VT_UNKNOWN:
        if (tmp.punkVal) tmp.punkVal->AddRef();
        break;
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_BOOL:
    case VT_UI1:
    case VT_INT: break;
    default: return DISP_E_BADVARTYPE;
    }
    // Comes after the AddRef above: if both variants hold the same object, releasing first could
    // destroy it. The destination must already be initialised, since its old content is released
    // here.
    VariantClear(dest);
    *dest = tmp;
    return S_OK;
}

namespace {

// False for VT_NULL, strings and interfaces, which have no numeric value here. VT_EMPTY counts as
// 0 and a true boolean as -1, matching VARIANT_TRUE.
bool toDouble(const VARIANT& v, double& d)
{
    switch (v.vt) {
    case VT_EMPTY: d = 0; return true;
    case VT_I2: d = v.iVal; return true;
    case VT_I4: d = v.lVal; return true;
    case VT_INT: d = v.intVal; return true;
    case VT_UI1: d = v.bVal; return true;
    case VT_R8: d = v.dblVal; return true;
    case VT_BOOL: d = v.boolVal ? -1 : 0; return true;
    default: return false;
    }
}

std::u16string numberText(double d)
{
    // shortest text that reads back to the same value, in the C locale's notation
    char buf[40];
    // 0.1 already survives the round trip at 15 digits and gives "0.1". The sum 0.1 + 0.2 needs
    // all 17 and gives "0.30000000000000004". 17 digits are enough for any finite double.
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    std::u16string out;
    for (const char* p = buf; *p; ++p) out += static_cast<char16_t>(*p);
    return out;
}

// The whole text must be one number, with blanks or tabs allowed around it. Empty or blank text is
// a type mismatch, not zero.
HRESULT parseNumber(BSTR s, double& d)
{
    std::string narrow = win32::Utf16ToUtf8(std::u16string_view(s ? s : u"", SysStringLen(s)));
    const char* begin = narrow.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (!*begin) return DISP_E_TYPEMISMATCH;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // be misread below.
    errno = 0;
    d = std::strtod(begin, &end);
    if (end == begin) return DISP_E_TYPEMISMATCH;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return DISP_E_TYPEMISMATCH;
    if (errno == ERANGE) return DISP_E_OVERFLOW;
    return S_OK;
}

}  // namespace

// Apart from the same-type and to-string cases, each conversion goes through a double. The
// destination may be the source itself, because it is cleared only after the source has been read.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, WORD flags, VARTYPE vt)
{
    if (!dest || !src) return E_INVALIDARG;
    if (src->vt == vt) return VariantCopy(dest, src);
    VARIANT out;
    VariantInit(&out);
    out.vt = vt;
    double d = 0;
    if (vt == VT_BSTR) {
        std::u16string text;
        if (src->vt == VT_BOOL) text = src->boolVal ? u"True" : u"False";
        else if (src->vt == VT_EMPTY) text.clear();
        else if (src->vt == VT_R8) text = numberText(src->dblVal);
        else if (toDouble(*src, d)) text = numberText(d);
        else return DISP_E_TYPEMISMATCH;
        out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!out.bstrVal) return E_OUTOFMEMORY;
        VariantClear(dest);
        *dest = out;
        return S_OK;
    }
    if (src->vt == VT_BSTR) {
        HRESULT hr = parseNumber(src->bstrVal, d);
        if (FAILED(hr)) {
            // Only a boolean target accepts words. "True" converts to VT_BOOL but stays a type
            // mismatch for VT_I4, and "TRUE" matches neither spelling.
            if (vt != VT_BOOL) return hr;
            std::u16string_view t(src->bstrVal ? src->bstrVal : u"", SysStringLen(src->bstrVal));
            if (t == u"True" || t == u"true") d = -1;
            else if (t == u"False" || t == u"false") d = 0;
            else return hr;
        }
    } else if (!toDouble(*src, d)) {
        return DISP_E_TYPEMISMATCH;
    }
    // A NaN fails both comparisons, so the integer targets report it as an overflow.
    auto fits = [&](double lo, double hi) { return d >= lo && d <= hi; };
    switch (vt) {
    case VT_EMPTY: break;
    case VT_NULL: break;
    case VT_R8: out.dblVal = d; break;
    case VT_BOOL: out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_I2:
        // Rounded before the range check, so 32767.4 fits and 32767.5 overflows. In the default
        // rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
        d = std::nearbyint(d);
        if (!fits(-32768, 32767)) return DISP_E_OVERFLOW;
        out.iVal = static_cast<SHORT>(d);
        break;
    case VT_UI1:
        d = std::nearbyint(d);
        if (!fits(0, 255)) return DISP_E_OVERFLOW;
        out.bVal = static_cast<BYTE>(d);
        break;
    case VT_I4:
    case VT_INT:
        d = std::nearbyint(d);
        if (!fits(-2147483648.0, 2147483647.0)) return DISP_E_OVERFLOW;
        // VT_INT shares this case because intVal and lVal occupy the same place in the union.
        out.lVal = static_cast<LONG>(d);
        break;
    default: return DISP_E_BADVARTYPE;
    }
    VariantClear(dest);
    *dest = out;
    return S_OK;
}

// ---- objects ----------------------------------------------------------------------------------

namespace {
thread_local int t_initCount = 0;

// Compares raw bytes. The order has no numeric meaning, but it is consistent, which is all the map
// needs.
struct GuidLess
{
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

std::mutex& classMutex()
{
    static std::mutex m;
    return m;
}
// Built on first use, so a class may register itself from a static initialiser in another source
// file. Callers must hold classMutex.
std::map<GUID, ComClassCreator, GuidLess>& classTable()
{
    static std::map<GUID, ComClassCreator, GuidLess> t;
    return t;
}
}  // namespace

// S_OK for the first call on a thread, S_FALSE for nested ones. Both are success codes.
HRESULT CoInitialize(void*) { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize()
{
    // An extra call is ignored instead of driving the count below zero.
    if (t_initCount > 0) --t_initCount;
}

void CoRegisterBuiltinClass(REFCLSID clsid, ComClassCreator creator)
{
    std::lock_guard<std::mutex> g(classMutex());
    // Registering the same id again replaces the earlier creator.
    classTable()[clsid] = creator;
}

namespace comdetail {

ComClassCreator FindBuiltinClass(REFCLSID clsid)
{
    // The lock ends with the lookup and only the function pointer leaves it, so a creator can
    // itself look up or register classes without blocking on this non-recursive mutex.
    std::lock_guard<std::mutex> g(classMutex());
    auto it = classTable().find(clsid);
    return it != classTable().end() ? it->second : nullptr;
}

}  // namespace comdetail

// IDispatch over a command target's dispatch map.
#include "platform/mfc/ui/dispatch.h"

#include <atomic>
#include <cstring>

namespace {

// Asked through QueryInterface to get from an interface back to its command target.
constexpr IID IID_AfxCmdTarget{0x7d1e5a30, 0x4b7c, 0x4c61, {0x9a, 0x52, 0x3e, 0x11, 0x80, 0x6a, 0x2c, 0x47}};

// Folds only A to Z, so "RUN" matches "run", while accented letters must match exactly.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(const char16_t* a, const char16_t* b)
{
    for (; *a && *b; ++a, ++b)
        if (Fold(*a) != Fold(*b)) return false;
    // The loop ends at the shorter name; both must be at their terminator here, so "Run" does not
    // match "RunAll".
    return *a == *b;
}

void FillException(EXCEPINFO* info, const CString& text, WORD code, SCODE sc)
{
    if (!info) return;
    info->wCode = code;
    // Only one of wCode and scode may be nonzero: a member's own code, say 5, leaves scode 0, and
    // code 0 lets sc through.
    info->scode = code ? 0 : sc;
    SysFreeString(info->bstrDescription);
    info->bstrDescription = SysAllocString(text.GetString());
    SysFreeString(info->bstrSource);
    info->bstrSource = nullptr;
}

}  // namespace

// The IDispatch side of a command target, allocated apart from it so that outside references can
// outlive the target. It dies in one of two ways: the target's destructor deletes it when refs is
// 0, or the last Release does once owner is null.
struct AfxDispatchImpl final : IDispatch
{
    CCmdTarget* owner;
    std::atomic<ULONG> refs{0};  // references held outside the owner
    explicit AfxDispatchImpl(CCmdTarget* o) : owner(o) {}
    virtual ~AfxDispatchImpl() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_AfxCmdTarget)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG r = --refs;
        if (r == 0) {
            // While the owner lives, the last outside reference only notifies it; this object
            // stays, ready to be handed out again with refs at 0.
            if (owner) owner->OnFinalRelease();
            else delete this;  // the owner went first
        }
        return r;
    }

    const AFX_DISPMAP_ENTRY* Find(DISPID id) const
    {
        // Undoes the MAKELONG of GetIDsOfNames: 0x00010002 means depth 1, index 2, which is
        // lpEntries[1] of the direct base's map. DISPID_UNKNOWN splits into 0xFFFF twice and runs
        // off the end of the base chain.
        int depth = HIWORD(static_cast<DWORD>(id));
        int index = LOWORD(static_cast<DWORD>(id));
        if (index < 1 || !owner) return nullptr;
        const AFX_DISPMAP* map = owner->GetDispatchMap();
        for (int d = 0; map && d < depth; ++d) map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr;
        if (!map) return nullptr;
        // Walks up to the null-name terminator instead of indexing directly, because a map stores
        // no entry count and the id comes from the caller.
        for (int i = 0; map->lpEntries[i].lpszName; ++i)
            if (i + 1 == index) return &map->lpEntries[i];
        return nullptr;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        if (!owner) return E_UNEXPECTED;
        int depth = 0;
        // The object's own map is searched first, so an entry there hides one of the same name in
        // a base.
        for (const AFX_DISPMAP* map = owner->GetDispatchMap(); map;
             map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr, ++depth) {
            for (int i = 0; map->lpEntries[i].lpszName; ++i) {
                if (SameName(map->lpEntries[i].lpszName, names[0])) {
                    ids[0] = static_cast<DISPID>(MAKELONG(i + 1, depth));
                    // With more names than one, the rest would be parameter names: ids[0] is still
                    // valid, and the others keep DISPID_UNKNOWN.
                    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;  // no named parameters
                }
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                   UINT* argErr) override
    {
        if (!owner) return E_UNEXPECTED;
        const AFX_DISPMAP_ENTRY* e = Find(id);
        if (!e) return DISP_E_MEMBERNOTFOUND;
        DISPPARAMS none;
        if (!params) params = &none;
        AfxDispCall call = nullptr;
        std::vector<VARTYPE> types;
        bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        if (e->kind == afxDispProperty) {
            if (put) {
                if (!e->pfnSet) return DISP_E_MEMBERNOTFOUND;
                if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
                call = e->pfnSet;
                types.push_back(e->vt);
            } else {
                // A property read is accepted under the method flag as well, for callers that do
                // not tell obj.Prop from a call without arguments.
                if (!(flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
                if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
                call = e->pfn;
            }
        } else {
            if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
            // Each byte is one VARTYPE, so "\x02\x08" yields VT_I2 and VT_BSTR; a null or empty
            // list means no parameters.
            for (const char* p = e->lpvtsParams; p && *p; ++p) types.push_back(static_cast<BYTE>(*p));
            if (params->cNamedArgs != 0) return DISP_E_PARAMNOTFOUND;
            if (params->cArgs != types.size()) return DISP_E_BADPARAMCOUNT;
            call = e->pfn;
        }
        // rgvarg holds the last argument first
        std::vector<CComVariant> args(types.size());
        for (size_t i = 0; i < types.size(); ++i) {
            // Mirrors the index: with three parameters, args[0] comes from rgvarg[2] and args[2]
            // from rgvarg[0].
            const VARIANT& src = params->rgvarg[types.size() - 1 - i];
            VARTYPE want = types[i];
            HRESULT hr = S_OK;
            if (want == VT_VARIANT) hr = VariantCopy(&args[i], &src);
            else if (want == VT_DISPATCH) {
                // Empty and null variants count as "no object" and become a null interface
                // pointer; other types are refused rather than converted.
                if (src.vt == VT_DISPATCH || src.vt == VT_EMPTY || src.vt == VT_NULL) {
                    if (src.vt == VT_DISPATCH) hr = VariantCopy(&args[i], &src);
                    else {
                        args[i].vt = VT_DISPATCH;
                        args[i].pdispVal = nullptr;
                    }
                } else hr = DISP_E_TYPEMISMATCH;
            } else hr = VariantChangeType(&args[i], &src, 0, want);
            if (FAILED(hr)) {
                // Reported as a position in rgvarg, not in the parameter list: a bad first
                // argument of three gives 2.
                if (argErr) *argErr = static_cast<UINT>(types.size() - 1 - i);
                return hr;
            }
        }
        VARIANT local;
        VariantInit(&local);
        CCmdTarget* target = owner;
        try {
            // The thunk gets a place for its result even when the caller wants none; clearing
            // local then frees a string or interface returned into it.
            HRESULT hr = call(target, *e, args.data(), result ? result : &local);
            VariantClear(&local);
            return hr;
        } catch (const COleDispatchException& ex) {
            // This handler must stay ahead of the CException one, which would otherwise catch the
            // derived type and lose its code and error value.
            FillException(info, ex.m_strDescription, ex.m_wCode, ex.m_scError ? ex.m_scError : E_FAIL);
        } catch (const CException& ex) {
            CString text;
            ex.GetErrorMessage(text);
            SCODE sc = dynamic_cast<const CInvalidArgException*>(&ex) ? E_INVALIDARG
                       : dynamic_cast<const CMemoryException*>(&ex) ? E_OUTOFMEMORY
                                                                     : E_UNEXPECTED;
            FillException(info, text, 0, sc);
        }
        return DISP_E_EXCEPTION;
    }
};

CCmdTarget::~CCmdTarget()
{
    if (m_pDispatch) {
        // Outside holders may still have the interface; from here on their calls find no owner and
        // fail, and their last Release frees the object.
        m_pDispatch->owner = nullptr;
        if (m_pDispatch->refs == 0) delete m_pDispatch;
    }
}

void CCmdTarget::EnableAutomation()
{
    if (!m_pDispatch) m_pDispatch = new AfxDispatchImpl(this);
}

IDispatch* CCmdTarget::GetIDispatch(BOOL addRef)
{
    // Null until EnableAutomation has run. Without addRef the pointer is uncounted, so the caller
    // must not release it.
    if (!m_pDispatch) return nullptr;
    if (addRef) m_pDispatch->AddRef();
    return m_pDispatch;
}

CCmdTarget* CCmdTarget::FromIDispatch(IDispatch* dispatch)
{
    if (!dispatch) return nullptr;
    void* p = nullptr;
    // An IDispatch implemented elsewhere does not know this private id and refuses it, which is
    // what makes the cast below valid.
    if (FAILED(dispatch->QueryInterface(IID_AfxCmdTarget, &p)) || !p) return nullptr;
    auto* impl = static_cast<AfxDispatchImpl*>(static_cast<IDispatch*>(p));
    // Read before Release, which may delete impl when its owner is already gone. The result is
    // null in that case.
    CCmdTarget* owner = impl->owner;
    impl->Release();
    return owner;
}

// The root of every map chain: it has no entries and no base, so lookups that climb this far stop
// here.
const AFX_DISPMAP* CCmdTarget::GetThisDispatchMap()
{
    static const AFX_DISPMAP_ENTRY entries[] = {{nullptr, 0, VT_EMPTY, nullptr, nullptr, nullptr}};
    static const AFX_DISPMAP map = {nullptr, entries};
    return &map;
}

const AFX_DISPMAP* CCmdTarget::GetDispatchMap() const { return GetThisDispatchMap(); }

BOOL COleDispatchException::GetErrorMessage(CString& message, UINT* helpContext) const
{
    message = m_strDescription;
    if (helpContext) *helpContext = m_dwHelpContext;
    return TRUE;
}

void AfxThrowOleDispatchException(WORD code, LPCTSTR description, UINT helpId)
{
    throw COleDispatchException(description ? CString(description) : CString(), helpId, code);
}

HRESULT AfxDispatchInvoke(IDispatch* target, const char16_t* name, WORD flags, const std::vector<CComVariant>& args,
                          VARIANT* result, CString* error)
{
    if (!target) return E_POINTER;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    HRESULT hr = target->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> rev(args.size());
    // Reversed into the order Invoke expects: {a, b, c} becomes {c, b, a}. The elements of rev
    // must not be cleared, or the strings in args would be freed twice.
    for (size_t i = 0; i < args.size(); ++i) rev[args.size() - 1 - i] = args[i];  // shallow: args own them
    DISPPARAMS p;
    p.rgvarg = rev.empty() ? nullptr : rev.data();
    p.cArgs = static_cast<UINT>(rev.size());
    // By the IDispatch convention a put names its value argument DISPID_PROPERTYPUT; putId has to
    // live until Invoke returns, as p only points to it.
    DISPID putId = DISPID_PROPERTYPUT;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        p.rgdispidNamedArgs = &putId;
        p.cNamedArgs = 1;
    }
    EXCEPINFO info;
    UINT argErr = 0;
    hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, &info, &argErr);
    // Other failures leave error untouched, so callers should look at it only for
    // DISP_E_EXCEPTION.
    if (hr == DISP_E_EXCEPTION && error) *error = info.bstrDescription ? CString(info.bstrDescription) : CString();
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    return hr;
}

// Dispatch maps: ids by position, lookup through the base's map, names in any letter case,
// argument coercion, and framework exceptions as script exceptions.
#include "platform/mfc/ui/dispatch.h"

#include <gtest/gtest.h>

namespace {

// Exercises automation through IDispatch on a base and a derived target. Calls go in by name with
// variant arguments; the map picks the entry, coerces the arguments to the listed types, runs the
// member function and hands back a variant or an error code. The derived map repeats one name of
// the base, so the tests can tell which entry answers. The tests share no state: each makes its
// own target on the stack.
class CBaseTarget : public CCmdTarget
{
public:
    CBaseTarget() { EnableAutomation(); }
    BOOL Standalone() { return FALSE; }
    BSTR GetTitle() { return SysAllocString(m_title.GetString()); }
    void SetTitle(LPCTSTR t) { m_title = t; }
    long Toolset(short n) { return n; }
    CString m_title = u"base";
    DECLARE_DISPATCH_MAP()
};
BEGIN_DISPATCH_MAP(CBaseTarget, CCmdTarget)
    DISP_FUNCTION(CBaseTarget, "Standalone", Standalone, VT_BOOL, VTS_NONE)
    DISP_PROPERTY_EX(CBaseTarget, "Title", GetTitle, SetTitle, VT_BSTR)
    DISP_FUNCTION(CBaseTarget, "Toolset", Toolset, VT_I4, VTS_I2)
END_DISPATCH_MAP()

class CDerivedTarget : public CBaseTarget
{
public:
    // The base returns FALSE under the same name, so a TRUE result shows which map's entry was
    // called.
    BOOL Standalone() { return TRUE; }  // repeated in the derived map: this one answers
    BSTR Join(LPCTSTR a, BOOL flag, double d)
    {
        // Shows what arrived after coercion: "12", TRUE and 2.5 give "12/yes/2.5".
        CString s = CString(a) + (flag ? u"/yes/" : u"/no/") + CString::Formatted(u"%g", d);
        return SysAllocString(s.GetString());
    }
    BOOL Check(IDispatch* d)
    {
        // Reached with an empty variant, which arrives as a null pointer. A string argument fails
        // in coercion before this body runs.
        if (!d) throw CInvalidArgException();
        return TRUE;
    }
    void Refuse() { AfxThrowOleDispatchException(0, u"Not now."); }
    DECLARE_DISPATCH_MAP()
};
BEGIN_DISPATCH_MAP(CDerivedTarget, CBaseTarget)
    DISP_FUNCTION(CDerivedTarget, "Standalone", Standalone, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CDerivedTarget, "Join", Join, VT_BSTR, VTS_BSTR VTS_BOOL VTS_R8)
    DISP_FUNCTION(CDerivedTarget, "Check", Check, VT_BOOL, VTS_DISPATCH)
    DISP_FUNCTION(CDerivedTarget, "Refuse", Refuse, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

DISPID IdOf(IDispatch* d, const char16_t* name)
{
    // Preset because the result of GetIDsOfNames is ignored: a failed lookup that leaves the id
    // alone still reads as unknown.
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

TEST(DispatchMap, IdsFollowThePositionAndNamesChainToTheBase)
{
    CDerivedTarget t;
    // FALSE asks for the interface without an added reference, so the test has nothing to release.
    IDispatch* d = t.GetIDispatch(FALSE);
    // An id holds the entry's position, counted from 1, in the low word and the number of maps
    // climbed in the high word. "Title" is second in the map one level up, hence MAKELONG(2, 1),
    // which is 0x10002.
    EXPECT_EQ(IdOf(d, u"Standalone"), MAKELONG(1, 0));
    EXPECT_EQ(IdOf(d, u"REFUSE"), MAKELONG(4, 0));
    EXPECT_EQ(IdOf(d, u"title"), MAKELONG(2, 1));    // found in the base's map
    EXPECT_EQ(IdOf(d, u"toolSet"), MAKELONG(3, 1));
    EXPECT_EQ(IdOf(d, u"Missing"), DISPID_UNKNOWN);

    CComVariant r;
    ASSERT_EQ(AfxDispatchInvoke(d, u"standalone", DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);  // the derived entry wins over the base's
    EXPECT_EQ(CCmdTarget::FromIDispatch(d), &t);
}

TEST(DispatchMap, ArgumentsAreCoercedToTheListedTypes)
{
    CDerivedTarget t;
    IDispatch* d = t.GetIDispatch(FALSE);
    CComVariant r;
    // None of the three arguments has its listed type: LONG 12 becomes a string, LONG 1 a BOOL and
    // the string "2.5" a double.
    ASSERT_EQ(AfxDispatchInvoke(d, u"Join", DISPATCH_METHOD, {CComVariant(LONG(12)), CComVariant(LONG(1)), CComVariant(u"2.5")}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_BSTR);
    EXPECT_EQ(CString(r.bstrVal), CString(u"12/yes/2.5"));

    CComVariant n;
    ASSERT_EQ(AfxDispatchInvoke(d, u"Toolset", DISPATCH_METHOD, {CComVariant(LONG(-7))}, &n), S_OK);
    EXPECT_EQ(n.lVal, -7);  // the short keeps its sign
    // 40000 is above 32767, the largest short, so the call is refused rather than wrapped to a
    // negative number.
    EXPECT_EQ(AfxDispatchInvoke(d, u"Toolset", DISPATCH_METHOD, {CComVariant(LONG(40000))}, &n), DISP_E_OVERFLOW);
    EXPECT_EQ(AfxDispatchInvoke(d, u"Toolset", DISPATCH_METHOD, {CComVariant(u"abc")}, &n), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(AfxDispatchInvoke(d, u"Toolset", DISPATCH_METHOD, {}, &n), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(AfxDispatchInvoke(d, u"Check", DISPATCH_METHOD, {CComVariant(u"not an object")}, &n), DISP_E_TYPEMISMATCH);
}

TEST(DispatchMap, PropertiesGetAndPut)
{
    CDerivedTarget t;
    IDispatch* d = t.GetIDispatch(FALSE);
    CComVariant r;
    ASSERT_EQ(AfxDispatchInvoke(d, u"Title", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(CString(r.bstrVal), CString(u"base"));
    // The put coerces to the property's type as well, so LONG 5 reaches SetTitle as the text "5".
    ASSERT_EQ(AfxDispatchInvoke(d, u"Title", DISPATCH_PROPERTYPUT, {CComVariant(LONG(5))}, nullptr), S_OK);
    EXPECT_EQ(t.m_title, CString(u"5"));
    // The name exists but belongs to a method, so the error is about the kind of access and not an
    // unknown name.
    EXPECT_EQ(AfxDispatchInvoke(d, u"Standalone", DISPATCH_PROPERTYPUT, {CComVariant(true)}, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST(DispatchMap, FrameworkExceptionsBecomeScriptExceptionsWithTheirMessage)
{
    CDerivedTarget t;
    IDispatch* d = t.GetIDispatch(FALSE);
    CString message;
    EXPECT_EQ(AfxDispatchInvoke(d, u"Refuse", DISPATCH_METHOD, {}, nullptr, &message), DISP_E_EXCEPTION);
    EXPECT_EQ(message, CString(u"Not now."));
    // An empty variant passes the coercion to VTS_DISPATCH as null, and the exception then comes
    // from Check itself.
    EXPECT_EQ(AfxDispatchInvoke(d, u"Check", DISPATCH_METHOD, {CComVariant()}, nullptr, &message), DISP_E_EXCEPTION);
    EXPECT_EQ(message, CString(u"Encountered an improper argument."));
}

TEST(DispatchMap, AReferenceHeldPastTheObjectFailsInsteadOfReachingIt)
{
    IDispatch* d = nullptr;
    {
        CDerivedTarget t;
        // TRUE adds a reference, which keeps the interface usable after t is destroyed at the
        // closing brace. The Release below gives it back.
        d = t.GetIDispatch(TRUE);
    }
    CComVariant r;
    EXPECT_EQ(AfxDispatchInvoke(d, u"Standalone", DISPATCH_METHOD, {}, &r), E_UNEXPECTED);
    EXPECT_EQ(CCmdTarget::FromIDispatch(d), nullptr);
    d->Release();
    CCmdTarget plain;  // without EnableAutomation there is no interface
    EXPECT_EQ(plain.GetIDispatch(TRUE), nullptr);
}

}  // namespace

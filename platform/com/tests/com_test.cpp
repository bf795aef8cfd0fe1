/*
 * Exercises the basic value types of com.h: counted strings, variants and the creation of an
 * unknown class. Ownership is checked through an object whose reference count can be read, and
 * through the addresses of copied strings. Conversions run from a table in which a failing row is
 * compared by result code only.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>

namespace {

// Lives on the test's stack, so Release only counts and never deletes. The count starts at 1 for
// the test itself.
struct Counted : IUnknown
{
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

}  // namespace

TEST(Bstr, CountedAndTerminated)
{
    // The explicit length keeps the zero in the middle; s[3] is the terminator, which the length
    // of 3 does not count.
    BSTR s = SysAllocStringLen(u"a\0b", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[1], u'\0');
    EXPECT_EQ(s[3], u'\0');
    SysFreeString(s);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(Variant, CopyAndClearManageReferences)
{
    Counted obj;
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_UNKNOWN;
    a.punkVal = &obj;
    obj.AddRef();
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // One reference each for the test, for a and for the copy in b.
    EXPECT_EQ(obj.refs, 3u);
    VariantClear(&a);
    VariantClear(&b);
    EXPECT_EQ(obj.refs, 1u);
    EXPECT_EQ(a.vt, VT_EMPTY);

    CComVariant s(u"text");
    CComVariant t(s);
    // Each variant frees its own string, so a copy must have a separate buffer.
    EXPECT_NE(s.bstrVal, t.bstrVal);
    EXPECT_EQ(std::u16string(t.bstrVal), u"text");
}

TEST(Variant, ChangeType)
{
    struct Case {
        CComVariant in;
        VARTYPE vt;
        HRESULT hr;
        double number;
        const char16_t* text;
    } cases[] = {
        {CComVariant(LONG(42)), VT_BSTR, S_OK, 0, u"42"},
        {CComVariant(0.1), VT_BSTR, S_OK, 0, u"0.1"},
        {CComVariant(true), VT_BSTR, S_OK, 0, u"True"},
        {CComVariant(u" 17 "), VT_I4, S_OK, 17, nullptr},
        {CComVariant(u"2.5"), VT_R8, S_OK, 2.5, nullptr},
        {CComVariant(u"x"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {CComVariant(u"70000"), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {CComVariant(u"false"), VT_BOOL, S_OK, 0, nullptr},
    };
    // Blanks around a number are accepted. A number too large for the type, such as 70000 for
    // VT_I2 with its limit of 32767, gives an overflow, while text that is no number gives a type
    // mismatch.
    for (auto& c : cases) {
        CComVariant out;
        HRESULT hr = VariantChangeType(&out, &c.in, 0, c.vt);
        EXPECT_EQ(hr, c.hr);
        if (FAILED(hr)) continue;
        EXPECT_EQ(out.vt, c.vt);
        if (c.text) {
            EXPECT_EQ(std::u16string(out.bstrVal), c.text);
        } else if (c.vt == VT_I4) {
            EXPECT_EQ(out.lVal, c.number);
        } else if (c.vt == VT_R8) {
            EXPECT_EQ(out.dblVal, c.number);
        } else if (c.vt == VT_BOOL) {
            EXPECT_EQ(out.boolVal, VARIANT_FALSE);
        }
    }
}

TEST(CoCreateInstance, UnknownClassIsNotRegistered)
{
    // Non-null at first, so the check below proves that a failed creation clears the output.
    void* p = reinterpret_cast<void*>(1);
    CLSID none{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(CoCreateInstance(none, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
}

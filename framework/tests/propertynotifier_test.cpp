/*
 * Checks how a grid property's value reaches an object and how the object's own value comes back.
 * The recording object logs the setter calls in order and can be told to refuse them, which shows
 * the fallback from the typed setter to the generic one. Its getters supply the values with which
 * properties are filled again afterwards. No window is needed.
 */
#include "framework/propertynotifier.h"

#include <gtest/gtest.h>

namespace {

// An object that records the typed calls and takes what it is configured to take.
struct Recorder : IPropertyChangeNotifier
{
    std::vector<std::string> calls;
    // By default integers are accepted and the generic setter refuses, so a test sets just the
    // answer it is about.
    bool takeInt = true, takeValue = false;
    int intValue = 7;
    CString text = u"object";
    bool SetPropertyInt(DWORD_PTR id, int v) override
    {
        calls.push_back("int " + std::to_string(id) + " " + std::to_string(v));
        // The call is logged in either case, but a refused value is not stored, so a later refill
        // brings back the old one.
        if (takeInt) intValue = v;
        return takeInt;
    }
    bool SetPropertyString(DWORD_PTR, const CString& s) override
    {
        calls.push_back("string");
        text = s;
        return true;
    }
    bool SetPropertyValue(DWORD_PTR, const VARIANT&) override
    {
        calls.push_back("value");
        return takeValue;
    }
    bool GetPropertyInt(DWORD_PTR, int& v) override
    {
        // The id is ignored: all properties filled from a Recorder get the same number, or the
        // same text.
        v = intValue;
        return true;
    }
    bool GetPropertyString(DWORD_PTR, CString& s) override
    {
        s = text;
        return true;
    }
    int changed = 0;
    void OnPropertiesChanged() override { ++changed; }
};

CComVariant Bool(bool b)
{
    CComVariant v;
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, and this is the number the integer setter receives.
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

TEST(PropertyNotifier, BooleanTrueArrivesAsMinusOne)
{
    Recorder r;
    CGridProperty p(5, Bool(true));
    p.SetChanged(true);
    r.HandlePropertyChange(&p);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], "int 5 -1");
    // Passing the value on leaves the property marked as modified.
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(r.changed, 1);
}

TEST(PropertyNotifier, ListOptionsMapToIndexesAndRefusalsFallBack)
{
    Recorder r;
    CGridProperty parent(1);
    // The parent takes ownership of the list; the raw pointer is valid as long as the parent
    // lives.
    auto* list = static_cast<CGridPropertyList*>(parent.AddSubItem(std::make_unique<CGridPropertyList>(2, CComVariant(u"b"))));
    list->AddOption(u"a");
    list->AddOption(u"b");
    list->AddOption(u"c");
    list->SetChanged(true);
    // The value "b" is the second of the options, so the setter gets index 1.
    EXPECT_TRUE(r.OnPropertyChanged(list));
    EXPECT_EQ(r.calls.front(), "int 2 1");
    // the parent and its sub-properties were filled from the object again
    EXPECT_FALSE(list->IsChanged());

    // an index the object refuses goes to the generic setter; refused there too, the grid shows
    // the object's value again
    r.calls.clear();
    r.takeInt = false;
    // This is the object's own value, index 2, which must show up as "c" after both setters
    // refuse.
    r.intValue = 2;
    list->SetValue(CComVariant(u"a"));
    list->SetChanged(true);
    EXPECT_FALSE(r.OnPropertyChanged(list));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"int 2 0", "value"}));
    EXPECT_EQ(CString(list->GetValue().bstrVal), u"c");

    // a text that is no option is refused without calling anything
    r.calls.clear();
    list->SetValue(CComVariant(u"zzz"));
    EXPECT_FALSE(r.OnPropertyChanged(list));
    EXPECT_TRUE(r.calls.empty());
}

TEST(PropertyNotifier, TextValueListsGoToTheGenericSetter)
{
    Recorder r;
    r.takeValue = true;
    CGridPropertyList list(3, CComVariant(u"free text"));
    list.AddOption(u"a");
    // The list now stands for its text, so no index is looked up and "free text" passes although
    // it is no option.
    list.SetTextValue(true);
    EXPECT_TRUE(r.OnPropertyChanged(&list));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"value"}));
}

TEST(PropertyNotifier, AnObjectWithoutOverridesChangesNothing)
{
    // The interface can be used as it is: its default setters refuse and its default getters leave
    // the property's value alone.
    IPropertyChangeNotifier none;
    CGridProperty number(1, CComVariant(LONG(42)));
    number.SetChanged(true);
    EXPECT_FALSE(none.OnPropertyChanged(&number));
    EXPECT_EQ(number.GetValue().lVal, 42);
    CGridProperty text(2, CComVariant(u"kept"));
    none.UpdateProperty(&text);
    EXPECT_EQ(CString(text.GetValue().bstrVal), u"kept");
    EXPECT_FALSE(text.IsModified());
}

TEST(PropertyNotifier, UpdateFillsFromTheGetters)
{
    Recorder r;
    r.intValue = 3;
    CGridProperty n(1, CComVariant(LONG(0)));
    CGridProperty s(2, CComVariant(u""));
    CGridProperty b(3, Bool(false));
    r.intValue = 1;
    r.UpdateProperty(&n);
    r.UpdateProperty(&s);
    r.UpdateProperty(&b);
    EXPECT_EQ(n.GetValue().lVal, 1);
    EXPECT_EQ(CString(s.GetValue().bstrVal), u"object");
    // The getter's integer is put into boolVal unconverted, so it reads 1 here and not
    // VARIANT_TRUE.
    EXPECT_EQ(b.GetValue().boolVal, 1);
}

}  // namespace

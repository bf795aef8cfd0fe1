// Numbers are shown and read with the decimal separator of the run-time locale, in both
// directions, whatever the process environment says. The suite also runs with a German
// environment (see CMakeLists.txt), where the toolkit would otherwise set the C library's
// numeric locale to German.
#include "framework/dlgvalues.h"
#include "framework/forcomp.h"
#include "framework/memstream.h"
#include "framework/values.h"

#include "framework/tests/ui_fixture.h"
#include "platform/mfc/ui/controls.h"
#include "platform/win32/runtimelocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Language
{
    const char16_t* runtimeName;
    char16_t separator;
};

class Numbers : public UiTest, public ::testing::WithParamInterface<Language>
{
protected:
    static constexpr int kEdit = 100;
    std::unique_ptr<CWnd> host;

    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(win32::SetRuntimeLocale(GetParam().runtimeName));
        host = std::make_unique<CWnd>();
        ASSERT_TRUE(host->CreateEx(0, nullptr, u"numbers", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr));
        ASSERT_TRUE(::CreateWindowEx(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 80, 20, host->m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEdit)), nullptr, nullptr));
    }
    void TearDown() override
    {
        host->DestroyWindow();
        win32::SetRuntimeLocale(u"C");
        UiTest::TearDown();
    }

    // The C form with the language's separator.
    CString L(const char16_t* cForm) const
    {
        CString s = cForm;
        s.Replace(u'.', GetParam().separator);
        return s;
    }
    // The same number with the other language's separator.
    CString Other(const char16_t* cForm) const
    {
        CString s = cForm;
        s.Replace(u'.', GetParam().separator == u'.' ? u',' : u'.');
        return s;
    }
    HWND Edit() const { return ::GetDlgItem(host->m_hWnd, kEdit); }
    void SetText(const CString& t) { ::SetWindowText(Edit(), t); }
    CString Text() const { return GetWindowTextString(Edit()); }

    template <class F>
    bool Exchange(bool save, F&& fn)
    {
        CDataExchange dx(host.get(), save);
        try {
            fn(&dx);
        } catch (const CUserException&) {
            return false;
        }
        return true;
    }
};

TEST_P(Numbers, FormattersWriteTheSeparator)
{
    struct Case {
        CString got;
        const char16_t* want;  // C form
    } cases[] = {
        {FormatSiValue(1500, u"Hz"), u"1.5 kHz"},
        {FormatSiValue(-0.00025, u"V"), u"-250 \u00B5V"},
        {FormatSiValueShort(12.34, u"V"), u"12.3 V"},
        {FormatSiValueInteger(1234.5, u"Hz"), u"1 kHz"},
        {FormatSiValueEx(0.0015, u"s", u"T = %s."), u"T = 1.5 ms."},  // the outer text keeps its "."
        {FormatLocalNumber(u"%lg", 0.25), u"0.25"},
    };
    for (const Case& c : cases) {
        CString want = L(c.want);
        if (CString(c.want).Right(1) == u".") want = want.Left(want.GetLength() - 1) + u".";
        EXPECT_EQ(c.got, want);
    }
    // texts for files and protocols keep the C form
    EXPECT_EQ(CString::Formatted(u"%g;%.2f", 1.5, 0.25), CString(u"1.5;0.25"));
}

TEST_P(Numbers, WhatIsWrittenReadsBackUnchanged)
{
    double value = 0;
    bool overflow = true;
    const CString shown = L(u"1.5");
    const char16_t* end = ParseDouble(shown, value, overflow);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(*end, 0);

    // SetDlgDouble and GetDlgDouble
    SetDlgDouble(host.get(), kEdit, 0.25);
    EXPECT_EQ(Text(), L(u"0.25"));
    double d = 0;
    EXPECT_TRUE(GetDlgDouble(host.get(), kEdit, d, 0, 1, RANGE_LOWER | RANGE_UPPER));
    EXPECT_EQ(d, 0.25);

    // DDX_TextDouble loads and saves back
    double v = 1.5;
    ASSERT_TRUE(Exchange(false, [&](CDataExchange* dx) { DDX_TextDouble(dx, kEdit, v); }));
    EXPECT_EQ(Text(), L(u"1.5"));
    v = 0;
    EXPECT_TRUE(Exchange(true, [&](CDataExchange* dx) { DDX_TextDouble(dx, kEdit, v); }));
    EXPECT_EQ(v, 1.5);

    // the class library's own exchange of doubles and floats
    double cd = 0.125;
    float cf = 2.5f;
    ASSERT_TRUE(Exchange(false, [&](CDataExchange* dx) { DDX_Text(dx, kEdit, cd); }));
    EXPECT_EQ(Text(), L(u"0.125"));
    cd = 0;
    EXPECT_TRUE(Exchange(true, [&](CDataExchange* dx) { DDX_Text(dx, kEdit, cd); }));
    EXPECT_EQ(cd, 0.125);
    ASSERT_TRUE(Exchange(false, [&](CDataExchange* dx) { DDX_Text(dx, kEdit, cf); }));
    EXPECT_EQ(Text(), L(u"2.5"));
    cf = 0;
    EXPECT_TRUE(Exchange(true, [&](CDataExchange* dx) { DDX_Text(dx, kEdit, cf); }));
    EXPECT_EQ(cf, 2.5f);

    // an SI value on a window
    SetWindowSiValue(CWnd::FromHandle(Edit()), u"Hz", 1500);
    EXPECT_EQ(Text(), L(u"1.5 kHz"));
    EXPECT_TRUE(boxes.empty());
}

TEST_P(Numbers, TheOtherSeparatorIsNoPartOfANumber)
{
    const CString other = Other(u"1.5");
    double value = 0;
    bool overflow = false;
    const char16_t* end = ParseDouble(other, value, overflow);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(end - static_cast<const char16_t*>(other), 1);

    SetText(other);
    double v = 7;
    EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDX_TextDouble(dx, kEdit, v); }));
    EXPECT_EQ(LastBox(), CString(u"Invalid character(s) in number."));
    EXPECT_EQ(v, 7);
    double d = 7;
    EXPECT_FALSE(GetDlgDouble(host.get(), kEdit, d, 0, 0, 0));
    EXPECT_EQ(d, 7);
    EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDX_Text(dx, kEdit, d); }));
}

TEST_P(Numbers, RangeMessagesAndRestoredValuesUseTheSeparator)
{
    SetText(L(u"0.1"));
    double d = 0.25;
    EXPECT_FALSE(GetDlgDouble(host.get(), kEdit, d, 0.125, 1, RANGE_LOWER | RANGE_RESTORE_ON_FAIL));
    EXPECT_EQ(LastBox(), CString(u"The number is too small. Cannot be smaller than ") + L(u"0.125") + u".");
    EXPECT_EQ(boxes.back().helpId, UINT(IDS_NUMBER_NOT_BELOW_LIMIT));
    EXPECT_EQ(Text(), L(u"0.25"));

    boxes.clear();
    EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDV_MinMaxFlagsDouble(dx, 3, 0, 2.5, 0); }));
    EXPECT_EQ(LastBox(), CString(u"The number is too big. Cannot be greater than ") + L(u"2.5") + u".");
    EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDV_MinMaxDouble(dx, 3, 0.5, 2.5); }));
    EXPECT_EQ(LastBox(), CString(u"Please enter a number between ") + L(u"0.5") + u" and " + L(u"2.5") + u".");
}

TEST_P(Numbers, TablesAndFormulasKeepTheirOwnRules)
{
    // exported tables take the separator; formula text always has a "."
    CMemStream ms;
    WriteString(ms, u"1.5;2.25");
    ms.sputc(0);
    ms.LocalizeDecimalPoint();
    EXPECT_EQ(CString(ms.GetText().substr(0, 8)), L(u"1.5;2.25"));

    CForComp f;
    ASSERT_TRUE(f.Compile(u"0.5*SIN(X)")) << f.GetErrorCode() << " at " << f.GetErrorPosition();
    EXPECT_DOUBLE_EQ(f.Evaluate(0.5235987755982988), 0.25);
    ASSERT_TRUE(f.Compile(u"1.5E-1+X"));
    EXPECT_DOUBLE_EQ(f.Evaluate(0), 0.15);
}

INSTANTIATE_TEST_SUITE_P(UiLanguages, Numbers,
                         ::testing::Values(Language{u"english", u'.'}, Language{u"german", u','}),
                         [](const ::testing::TestParamInfo<Language>& i) {
                             return i.param.separator == u'.' ? std::string("English") : std::string("German");
                         });

// The toolkit takes the locale from the environment when it starts; the C library's numeric
// conversions must stay on "C" all the same.
class Toolkit : public UiTest
{
};

TEST_F(Toolkit, LeavesTheCNumericLocaleAlone)
{
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", 1.5);
    EXPECT_STREQ(buf, "1.5");
    EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
    const char* lang = std::getenv("LC_ALL");
    if (lang && std::string(lang).rfind("de_DE", 0) == 0) {
        // the German environment alone does not make the system's numbers German
        EXPECT_EQ(win32::RuntimeDecimalSeparator(), u'.');
        EXPECT_EQ(FormatSiValue(1500, u"Hz"), CString(u"1.5 kHz"));
    }
}

}  // namespace

/*
 * Freezes small pages through the DOM port, without a web engine, and compares the body's HTML
 * with what is expected. Input pages go through the rewrite twice: directly, and as a journal
 * replayed on an untouched copy, which must give the same body. Table controls are played by an
 * automation object that becomes ready after a set number of polls, while a fake clock lets time
 * pass only through its own Sleep, so even the timeout runs at once. The last test covers the HTML
 * helpers for null arguments, lookup, escaping and setting values.
 */
#include "shell/htmldoc.h"
#include "shell/pagefreeze.h"

#include "platform/mfc/ui/msgbox.h"

#include <gtest/gtest.h>

#include <vector>

using mshtml::DomPort;

namespace {

// Serialises the body as it is at the time of the call, so two calls around a rewrite can be
// compared.
std::u16string bodyHtml(DomPort& port)
{
    CComPtr<IHTMLElement> body;
    port.Document()->get_body(&body);
    return HtmlGetInnerHtml(body).GetString();
}

// Time passes only when the wait sleeps.
struct FakeClock : CTableWaitClock
{
    // 4096 ms of sleep take this past zero. A wait that compared absolute ticks instead of
    // differences would then go wrong.
    DWORD now = 0xFFFFF000;  // close to the wrap of the tick count
    int sleeps = 0, pumps = 0;
    DWORD GetTicks() override { return now; }
    void Sleep(DWORD ms) override
    {
        ++sleeps;
        now += ms;
    }
    void PumpMessages() override { ++pumps; }
};

// A table control that becomes ready after some polls.
struct FakeTable final : IDispatch
{
    int readyAfter;  // polls; -1 never
    int polls = 0;
    ULONG refs = 1;
    explicit FakeTable(int after) : readyAfter(after) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        // One name is looked up per call, with exact case. The ids 1 and 2 are private to this
        // class and come back through Invoke.
        const std::u16string n = names[0];
        if (n == u"GetReadyState") *ids = 1;
        else if (n == u"CreateHtml") *ids = 2;
        else return DISP_E_UNKNOWNNAME;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (id == 1 && (flags & DISPATCH_PROPERTYGET)) {
            ++polls;
            result->vt = VT_I4;
            // The poll is counted before the comparison. With readyAfter 3 the first three polls
            // give 1 and the fourth gives 4, so three sleeps lie between them; with 0 the first
            // poll is already ready.
            result->lVal = readyAfter >= 0 && polls > readyAfter ? 4 : 1;
            return S_OK;
        }
        if (id == 2 && (flags & DISPATCH_METHOD)) {
            result->vt = VT_BSTR;
            // The string passes to the caller, who frees it with the VARIANT.
            result->bstrVal = SysAllocString(u"<table id=\"t\"><tr><td>1</td></tr></table>");
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

struct Case
{
    const char16_t* page;
    // Null marks the page with huge sizes, which is checked for its bounds instead of its full
    // text.
    const char16_t* frozen;
};

}  // namespace

TEST(PageFreeze, InputsBecomeWhatWasEntered)
{
    // A text field is filled up to size plus two: "ab" in size 5 gets five underscores, and an
    // empty one gets seven without the nobr. Text that is already longer gets none. A select with
    // its first option chosen, or with no options, counts as unanswered and also gives size plus
    // two underscores, so two when it has no size. An empty text area gives one blank paragraph
    // per row, three for 0 rows and none for -1. Buttons vanish, while checkboxes, radio buttons
    // and hidden fields stay.
    const Case cases[] = {
        {u"<textarea rows=\"4\"></textarea>", u"<p class=\"blankline\"></p><p class=\"blankline\"></p>"
                                              u"<p class=\"blankline\"></p><p class=\"blankline\"></p>"},
        {u"<textarea rows=\"0\"></textarea>",
         u"<p class=\"blankline\"></p><p class=\"blankline\"></p><p class=\"blankline\"></p>"},
        {u"<textarea rows=\"-1\"></textarea>x", u"x"},
        {u"<textarea>a&lt;b&amp;c \"q\"</textarea>", u"a&lt;b&amp;c \"q\""},
        // in a span the grandparent holds the text alone
        {u"<div>before<span><textarea>t</textarea></span>after</div><p>kept</p>", u"<div>t</div><p>kept</p>"},
        // a span right in the body leaves the page standing
        {u"<p>kept</p><span><textarea>t</textarea></span><p>too</p>", u"<p>kept</p><span>t</span><p>too</p>"},
        // a span case does not cost the next text area its text
        {u"<div><span><textarea>1</textarea></span></div><div><span><textarea>2</textarea></span></div><textarea>3</textarea>",
         u"<div>1</div><div>2</div>3"},
        {u"<input type=\"text\" size=\"5\" value=\"ab\">", u"<nobr>ab_____</nobr>"},
        {u"<input type=\"text\" size=\"5\">", u"_______"},
        {u"<input type=\"text\" size=\"2\" value=\"longer &lt;x&gt;\">", u"<nobr>longer &lt;x&gt;</nobr>"},
        {u"<input value=\"no type\" size=\"0\">", u"<nobr>no type</nobr>"},
        {u"<input type=\"text\" size=\"1\"><input type=\"text\" size=\"1\"><input type=\"button\"><input type=\"button\">"
         u"<input type=\"checkbox\" checked=\"\"><input type=\"radio\"><input type=\"hidden\" value=\"h\">",
         u"______<input type=\"checkbox\" checked=\"\"><input type=\"radio\"><input type=\"hidden\" value=\"h\">"},
        {u"<select size=\"3\"><option>a</option><option selected=\"\">b</option></select>", u"b"},
        {u"<select><option selected=\"\">choose</option><option>b</option></select>", u"__"},
        {u"<select size=\"4\"><option>a</option><option>b</option><option selected=\"\">&lt;c&gt;</option></select>",
         u"&lt;c&gt;"},
        {u"<select size=\"4\"></select>|", u"______|"},
        // sizes from the page are bounded: no filler of gigabytes
        {u"<input type=\"text\" size=\"2000000000\" value=\"x\"><textarea rows=\"2000000000\"></textarea>|", nullptr},
    };
    for (const auto& c : cases) {
        auto port = DomPort::FromHtml(c.page, u"pkg://c/p.htm");
        RewriteCoursePage(port->Document());
        if (!c.frozen) {
            const std::u16string body = bodyHtml(*port);
            EXPECT_EQ(body.substr(0, 13), u"<nobr>x______");
            // The opening tag takes 6 characters, then come x and 1001 underscores, the last of
            // them at 1007. That is 1002 characters of text: a size held at 1000, plus two.
            EXPECT_EQ(body.find(u"_</nobr>"), 6u + 1001u);
            // A blank paragraph is 25 characters long, so this leaves room for fewer than 1600 of
            // them.
            EXPECT_LT(body.size(), 40000u);
            continue;
        }
        EXPECT_EQ(bodyHtml(*port), c.frozen) << std::string(c.page, c.page + std::char_traits<char16_t>::length(c.page));

        // the journal does the same to the page it came from
        std::string error;
        // The page is parsed again, because port's document has already been rewritten. The copy
        // is built from a snapshot and gets its changes from the journal alone.
        auto page = DomPort::FromSnapshot(DomPort::FromHtml(c.page, u"pkg://c/p.htm")->ToSnapshot(), error);
        ASSERT_TRUE(page) << error;
        int dropped = -1;
        ASSERT_TRUE(page->ApplyJournal(port->Journal(), error, &dropped)) << error;
        // Starting from -1, a 0 shows that the count was really written and that every change
        // found its place.
        EXPECT_EQ(dropped, 0);
        EXPECT_EQ(bodyHtml(*page), c.frozen);
    }
}

TEST(PageFreeze, TableControlsWaitOnTheClock)
{
    struct Table
    {
        int readyAfter;
        const char16_t* frozen;
        int sleeps;
        bool message;
    };
    // The table is put before the control, which itself stays in the page. A control that never
    // gets ready costs 300 sleeps, then one message, and leaves the page as it was.
    const Table tables[] = {
        {0, u"<table id=\"t\"><tr><td>1</td></tr></table><object classid=\"clsid:1d036673-51f3-4649-bd0e-3b0a9d81e0fd\"></object>", 0, false},
        {3, u"<table id=\"t\"><tr><td>1</td></tr></table><object classid=\"clsid:1d036673-51f3-4649-bd0e-3b0a9d81e0fd\"></object>", 3, false},
        {-1, u"<object classid=\"clsid:1d036673-51f3-4649-bd0e-3b0a9d81e0fd\"></object>", 300, true},
    };
    for (const auto& t : tables) {
        auto port = DomPort::FromHtml(u"<object classid=\"clsid:1d036673-51f3-4649-bd0e-3b0a9d81e0fd\"></object>");
        FakeTable table(t.readyAfter);
        port->SetObjectResolver([&](std::u16string_view, std::u16string_view) { return CComPtr<IDispatch>(&table); });
        FakeClock clock;
        std::vector<CString> shown;
        AfxSetMessageBoxHook([&](const MessageBoxRequest& r) {
            shown.push_back(r.text);
            return IDOK;
        });
        RewriteCoursePage(port->Document(), &clock);
        // Removed at once, because the hook refers to shown, which ends with this turn of the
        // loop.
        AfxSetMessageBoxHook(nullptr);
        EXPECT_EQ(bodyHtml(*port), t.frozen);
        EXPECT_EQ(clock.sleeps, t.sleeps);
        // Messages are pumped at least once even when the first poll finds the control ready.
        EXPECT_GE(clock.pumps, 1);
        ASSERT_EQ(shown.size(), t.message ? 1u : 0u);
        if (t.message) {
            EXPECT_EQ(shown[0], u"Cellaris could not create HTML-table (Timeout).");
        }
    }
}

// The second class id is the table control's in capitals, so it must be recognised whatever its
// case. Its resolver gives null, and then there is nothing to wait for or insert.
TEST(PageFreeze, OtherObjectsAndControlsWithoutAutomationStay)
{
    auto port = DomPort::FromHtml(u"<object classid=\"clsid:00000000-0000-0000-0000-000000000001\"></object>"
                                  u"<object classid=\"CLSID:1D036673-51F3-4649-BD0E-3B0A9D81E0FD\"></object>");
    int asked = 0;
    port->SetObjectResolver([&](std::u16string_view, std::u16string_view) {
        ++asked;
        return CComPtr<IDispatch>();
    });
    // Taken after parsing, so that the serialiser's own spelling of the tags is on both sides of
    // the comparison.
    const std::u16string before = bodyHtml(*port);
    FakeClock clock;
    RewriteCoursePage(port->Document(), &clock);
    EXPECT_EQ(bodyHtml(*port), before);
    EXPECT_EQ(asked, 1);  // only the table control is asked for its control
    EXPECT_EQ(clock.sleeps, 0);
}

TEST(HtmlDoc, HelpersAnswerNoneForNone)
{
    EXPECT_EQ(HtmlCollectionLength(nullptr), 0);
    EXPECT_FALSE(HtmlCollectionItem(nullptr, 0));
    EXPECT_TRUE(HtmlGetAttribute(nullptr, u"id").IsEmpty());
    EXPECT_FALSE(HtmlSetAttribute(nullptr, u"id", u"x"));
    EXPECT_FALSE(HtmlFindElementById(nullptr, u"x"));
    // Quotes stay as they are, so the result suits text between tags but not an attribute's value.
    EXPECT_EQ(HtmlEscapeText(u"a&b<c>\"d'"), u"a&amp;b&lt;c&gt;\"d'");

    auto port = DomPort::FromHtml(u"<img name=\"Ix\" src=\"../pics/x.gif\"><textarea id=\"x\"></textarea>");
    auto doc = port->Document();
    // The image has no id; it is found by its name.
    auto img = HtmlFindElementById(doc, u"Ix");
    // Flag 2 asks for the attribute as written in the page, not resolved to a full address.
    EXPECT_EQ(HtmlGetAttribute(img, u"src", 2), u"../pics/x.gif");
    auto area = HtmlFindElementById(doc, u"x");
    ASSERT_TRUE(HtmlTextAreaSetValue(area, u"answer"));
    EXPECT_FALSE(HtmlTextAreaSetValue(img, u"answer"));
    EXPECT_EQ(HtmlGetInputType(img), u"");
    // Setting a value is journalled as well, which is how it can reach another copy of the page.
    EXPECT_NE(port->Journal().find("\"op\":\"value\""), std::string::npos);
}

// Freezing real pages in the web engine: the page's script takes the snapshot, the freeze runs on
// the DOM port, and its journal changes the live page, which is then read back.
#include "platform/mshtml/pagedocument.h"
#include "platform/mshtml/tests/web_fixture.h"
#include "shell/pagefreeze.h"

#include <QImage>
#include <QJsonArray>
#include <QWidget>

using namespace webtest;

namespace {

class PageView : public CHtmlView
{
public:
    int completes = 0;
    void OnDocumentComplete(LPCTSTR) override { ++completes; }
    bool Load(const CString& url)
    {
        // The count is remembered before navigating, so the completion of an earlier page cannot
        // end this wait. The result is false if none comes within 20 seconds.
        int before = completes;
        Navigate2(url.GetString());
        return AfxPumpUntil([&] { return completes > before; }, 20000);
    }
};

// Real time, but counts the sleeps: a control that is ready must not be slept on.
class CountingClock : public CTableWaitClock
{
public:
    int sleeps = 0;
    void Sleep(DWORD ms) override
    {
        ++sleeps;
        // The base class really sleeps, so the wait keeps its normal timing while it is counted.
        CTableWaitClock::Sleep(ms);
    }
};

// An automation object that is ready at the first question. Its methods are reached by name
// through the dispatch map below.
class ReadyTable : public CCmdTarget
{
public:
    // Without this call a CCmdTarget has no IDispatch to hand out.
    ReadyTable() { EnableAutomation(); }
    long GetReadyState() { return 4; }
    BSTR CreateHtml() { return SysAllocString(u"<table class=\"cellaris\"><tbody><tr><td>42</td></tr></tbody></table>"); }
    // The last Release frees the object, so it must be made with new.
    void OnFinalRelease() override { delete this; }
    DECLARE_DISPATCH_MAP()
};

BEGIN_DISPATCH_MAP(ReadyTable, CCmdTarget)
    DISP_FUNCTION(ReadyTable, "GetReadyState", GetReadyState, VT_I4, VTS_NONE)
    DISP_FUNCTION(ReadyTable, "CreateHtml", CreateHtml, VT_BSTR, VTS_NONE)
END_DISPATCH_MAP()

struct FreezeWeb : ::testing::Test
{
    Frame* frame = nullptr;
    PageView* view = nullptr;
    PackageFolder pkg;
    int lastDropped = -2;  // what the page could not apply; -1 when nothing changed
    // These switches are not tied to one view, so they are set once, before SetUp makes the first
    // view.
    static void SetUpTestSuite()
    {
        HtmlUseMemoryProfile(true);
        HtmlUseDomPort();
    }
    void SetUp() override
    {
        pkg.Register();
        view = MakeView<PageView>(frame);
    }
    void TearDown() override { CloseFrame(frame); }

    // Shows the body, runs fill in the page, freezes, and gives the live page's body afterwards.
    std::string Freeze(const std::string& body, const QString& fill, CTableWaitClock* clock = nullptr)
    {
        // The order matters: load the page, enter the values by script, take the snapshot, rewrite
        // the port, send the journal to the live page, and only then read that page back.
        WriteFile(pkg.root / "p.html", "<html><body>" + body + "</body></html>");
        EXPECT_TRUE(view->Load(pkg.FileUrl("p.html")));
        if (!fill.isEmpty()) Eval(view, fill + QStringLiteral("; return 1"));
        bool fresh = false;
        // The snapshot is taken after the script ran, since it would otherwise miss what was
        // entered. It arrives through a callback, so the event loop must run until fresh is set.
        view->RefreshHtmlDocument([&] { fresh = true; });
        AfxPumpUntil([&] { return fresh; }, 5000);
        CComPtr<IDispatch> d;
        // Attach takes over the reference it is given without adding one, here and for the
        // document below.
        d.Attach(view->GetHtmlDocument());
        void* p = nullptr;
        // Returned as text so that the caller's comparison fails and shows the reason.
        if (!d || FAILED(d->QueryInterface(IID_IHTMLDocument2, &p)) || !p) return "<no port>";
        CComPtr<IHTMLDocument2> doc;
        doc.Attach(static_cast<IHTMLDocument2*>(static_cast<IDispatch*>(p)));
        RewriteCoursePage(doc, clock);
        // The callback may give -1 when nothing changed, so the mark for "no answer yet" has to be
        // another number.
        int dropped = -2;
        view->ApplyHtmlDocumentChanges([&](int n) { dropped = n; });
        AfxPumpUntil([&] { return dropped != -2; }, 5000);
        lastDropped = dropped;
        // Eval gives the result as JSON, here a bare string. QJsonDocument holds an array or an
        // object at its top, so the string is wrapped in brackets and taken out as element 0.
        QJsonDocument out = QJsonDocument::fromJson(QByteArray::fromStdString(
            "[" + Eval(view, QStringLiteral("return document.body.innerHTML")) + "]"));
        return out.array().at(0).toString().toStdString();
    }
};

}  // namespace

TEST_F(FreezeWeb, WhatTheLearnerEnteredReplacesTheControlsOfTheLivePage)
{
    struct Case { const char* body; const char* fill; const char* frozen; int dropped = 0; };
    // The scripts set properties, as typing does, and not attributes. That is why the ticked
    // checkbox shows no checked attribute in its HTML; nothing in it is frozen, so its count is
    // -1. The checkbox must remain the last case, because the check after the loop asks the page
    // that is still loaded.
    const Case cases[] = {
        {"<textarea id='a'></textarea>", "document.getElementById('a').value = 'typed <b>'", "typed &lt;b&gt;"},
        // a span right in the body: the text goes before it and the page stays
        {"<p>kept</p><span><textarea id='a'></textarea></span><p>too</p>", "document.getElementById('a').value = 'x'",
         "<p>kept</p><span>x</span><p>too</p>"},
        {"<div>before<span><textarea id='a'></textarea></span>after</div><p>kept</p>",
         "document.getElementById('a').value = 't'", "<div>t</div><p>kept</p>"},
        {"<div><span><textarea>1</textarea></span></div><div><span><textarea>2</textarea></span></div><textarea>3</textarea>",
         "", "<div>1</div><div>2</div>3"},
        {"<input id='i' type='text' size='5'>", "document.getElementById('i').value = 'ab'", "<nobr>ab_____</nobr>"},
        {"<select id='s' size='3'><option>a</option><option>b</option></select>",
         "document.getElementById('s').selectedIndex = 1", "b"},
        {"<input type='checkbox' id='c'>", "document.getElementById('c').checked = true", "<input type=\"checkbox\" id=\"c\">", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Freeze(c.body, QString::fromUtf8(c.fill)), c.frozen) << c.body;
        // 0 means that the live page could apply every change of the journal.
        EXPECT_EQ(lastDropped, c.dropped) << c.body;
    }
    // the checked state is still the learner's, on the live page
    EXPECT_EQ(Eval(view, QStringLiteral("return document.getElementById('c').checked")), "true");
}

TEST_F(FreezeWeb, AReadyTableControlIsAskedForItsTableWithoutSleeping)
{
    const CString classId = kTableControlClassId;
    // The factory makes a new control when the page's object is resolved, and the registration
    // must be in place before Freeze loads that page.
    HtmlRegisterHostControl(classId, [] {
        CComPtr<IDispatch> d;
        d.Attach((new ReadyTable)->GetIDispatch(FALSE));
        d->AddRef();
        return d;
    });
    CountingClock clock;
    std::string body = Freeze("<p>before</p><object id='t' classid='" + CString(classId).ToUtf8() + "'></object>", {}, &clock);
    // Removed before the checks, so the registration does not reach into other tests whatever they
    // find.
    HtmlUnregisterHostControl(classId);
    // the control's table stands before the control in the live page
    EXPECT_EQ(body.find("<p>before</p><table class=\"cellaris\"><tbody><tr><td>42</td></tr></tbody></table><object"), 0u)
        << body;
    // The control is ready at the first poll, so a single sleep would already be a needless delay.
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(lastDropped, 0);
}

TEST_F(FreezeWeb, AFrozenPageWithFilledInputsIsDrawn)
{
    // The three kinds of input are filled together. The select has no size and is moved from its
    // first option to the third, so its text appears instead of filler.
    std::string body = Freeze(
        "<h2>Measurement report</h2><p>Resistance: <input id='r' type='text' size='8'> Ohm</p>"
        "<p>Range: <select id='s'><option>choose</option><option>200 Ohm</option><option>2 kOhm</option></select></p>"
        "<p>Notes:</p><div><span><textarea id='n' rows='3'></textarea></span></div>",
        "document.getElementById('r').value = '1.47 k'; document.getElementById('s').selectedIndex = 2;"
        "document.getElementById('n').value = 'Measured at 25 °C'");
    EXPECT_NE(body.find("1.47 k"), std::string::npos) << body;
    EXPECT_NE(body.find("2 kOhm"), std::string::npos) << body;
    EXPECT_NE(body.find("Measured at 25 °C"), std::string::npos) << body;
    EXPECT_EQ(body.find("<input"), std::string::npos) << body;
    // The journal has changed the page by now, but the engine paints later; the pause lets the
    // picture show the frozen state.
    PumpFor(300);
    // Grabs the widget of the live view itself, not a second rendering of the HTML.
    QImage shot = static_cast<QWidget*>(view->GetBrowserWidget())->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral(PRAXIUM_TEST_BINARY_DIR "/page_frozen_live.png")));
}

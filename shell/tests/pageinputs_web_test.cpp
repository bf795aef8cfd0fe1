// A real page's inputs saved into the learner's file and put back into the page when it comes
// again: the page's script takes the snapshot, the store works on the DOM port, and the journal
// changes the live page.
#include "platform/mshtml/dom_port.h"
#include "platform/mshtml/pagedocument.h"
#include "platform/mshtml/tests/web_fixture.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/codepage.h"
#include "resources/praxium.h"
#include "shell/userdatastorage.h"

using namespace webtest;

namespace {

class PageView : public CHtmlView
{
public:
    // Counts up and is never reset, so a load can be recognised by comparing with an earlier
    // value.
    int completes = 0;
    void OnDocumentComplete(LPCTSTR) override { ++completes; }
    bool Load(const CString& url)
    {
        // Read before navigating: a completion left from the previous page is already in the count
        // and cannot be taken for the new one.
        int before = completes;
        Navigate2(url.GetString());
        return AfxPumpUntil([&] { return completes > before; }, 20000);
    }
};

struct InputsWeb : ::testing::Test
{
    Frame* frame = nullptr;
    PageView* view = nullptr;
    PackageFolder pkg;
    CUserDataStorage store;
    std::vector<std::string> shown;
    // Process-wide settings, made once before the first view exists: pages run on an in-memory
    // profile and documents go through the DOM port.
    static void SetUpTestSuite()
    {
        HtmlUseMemoryProfile(true);
        HtmlUseDomPort();
    }
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        // Every box is answered No and its text kept, so an unexpected message shows up as a
        // non-empty list instead of stopping the run.
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            shown.push_back(win32::Utf16ToUtf8(r.text.GetString()));
            return IDNO;
        });
        pkg.Register();
        view = MakeView<PageView>(frame);
        ASSERT_TRUE(store.OpenUserFile(CString::FromUtf8((pkg.root / "anna.dat").string()), u"pw"));
    }
    void TearDown() override
    {
        // The store goes first and the hook last. The hook refers to this fixture, so it must be
        // gone before the fixture is destroyed.
        store.Close();
        CloseFrame(frame);
        AfxSetMessageBoxHook(nullptr);
    }
    CComPtr<IHTMLDocument2> Document()
    {
        bool fresh = false;
        // The port works on a copy of the page, and the refresh is asynchronous. Messages must be
        // pumped until the callback has run, or the document would not hold what was just typed.
        view->RefreshHtmlDocument([&] { fresh = true; });
        AfxPumpUntil([&] { return fresh; }, 5000);
        CComPtr<IDispatch> d;
        // Attach takes over the reference that GetHtmlDocument returns; assigning would add a
        // second one that nobody releases.
        d.Attach(view->GetHtmlDocument());
        CComPtr<IHTMLDocument2> doc;
        if (d) d->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&doc));
        return doc;
    }
};

}  // namespace

TEST_F(InputsWeb, WhatTheLearnerEnteredComesBackWhenThePageIsShownAgain)
{
    WriteFile(pkg.root / "p.html",
              "<html><body><form><input id='TXT_Name'><textarea id='txtaNote'></textarea>"
              "<input type='checkbox' id='optAgree'><select id='selectRange'><option>1 V</option><option>10 V</option>"
              "<option>100 V</option></select>"
              "<object id='htmleditSketch' classid='CLSID:2D360201-FFF5-11D1-8D03-00A0C959BC0A' width='300' height='80'>"
              "</object></form></body></html>");
    ASSERT_TRUE(view->Load(pkg.FileUrl("p.html")));
    // Values are set by script in the live page, as input would leave them, and not through the
    // store's interfaces. The image in the editor HTML fails to load, so its onerror would set
    // `ran` on the page if the editor ran it.
    Eval(view, "document.getElementById('TXT_Name').value = 'Anna';"
               "document.getElementById('txtaNote').value = 'R2 doubles';"
               "document.getElementById('optAgree').checked = true;"
               "document.getElementById('selectRange').selectedIndex = 2;"
               "document.getElementById('htmleditSketch').object.DocumentHTML ="
               " '<html><body><p>sketch</p><img src=\"none.png\" onerror=\"parent.ran = 1\"></body></html>'; return 1");
    PumpFor(200);
    CComPtr<IHTMLDocument2> left = Document();
    ASSERT_TRUE(left);
    store.SavePageInputs(u"Basics", u"p.html", left);
    EXPECT_TRUE(shown.empty());

    ASSERT_TRUE(view->Load(pkg.FileUrl("p.html")));
    // Shows that the reloaded page starts blank, so later values can only come from the store.
    // Eval answers in JSON, where an empty text is two quote characters.
    ASSERT_EQ(Eval(view, "return document.getElementById('TXT_Name').value"), "\"\"");
    CComPtr<IHTMLDocument2> entered = Document();
    ASSERT_TRUE(entered);
    store.RestorePageInputs(u"Basics", u"p.html", entered);
    // -2 stands for "callback not run yet"; the pump waits for it to change, and 0 then means that
    // no change was lost.
    int dropped = -2;
    view->ApplyHtmlDocumentChanges([&](int n) { dropped = n; });
    AfxPumpUntil([&] { return dropped != -2; }, 5000);
    EXPECT_EQ(dropped, 0);
    PumpFor(300);
    EXPECT_EQ(Eval(view, "var g = function (i) { return document.getElementById(i); };"
                         "return [g('TXT_Name').value, g('txtaNote').value, g('optAgree').checked, g('selectRange').selectedIndex]"),
              "[\"Anna\",\"R2 doubles\",true,2]");
    std::string sketch = Eval(view, "return document.getElementById('htmleditSketch').object.DocumentHTML");
    // Looks for a fragment, so the editor may write the surrounding markup in its own way.
    EXPECT_NE(sketch.find("<p>sketch</p>"), std::string::npos) << sketch;
    // the stored HTML went into the editing frame, which runs nothing of it
    EXPECT_EQ(Eval(view, "return window.ran === undefined"), "true");
}

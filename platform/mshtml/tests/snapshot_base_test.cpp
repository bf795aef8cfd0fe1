// A page's calls after the first send only its controls' state while its tree stays as it was:
// what the program reads must still be the page as it stands, whoever changed it in between
// (the learner, the page's own script, or the program's journal).
#include "platform/mshtml/dom_port.h"
#include "platform/mshtml/pagedocument.h"
#include "platform/mshtml/tests/web_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <string>

using namespace webtest;

namespace {

std::u16string str(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

template <class T>
CComPtr<T> as(IUnknown* u, REFIID iid)
{
    CComPtr<T> p;
    if (u) u->QueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}

CComPtr<IHTMLElement> byId(IHTMLDocument2* doc, const char16_t* id)
{
    CComPtr<IHTMLElementCollection> all;
    doc->get_all(&all);
    CComPtr<IDispatch> d;
    if (all) all->item(CComVariant(id), CComVariant(), &d);
    return as<IHTMLElement>(d, IID_IHTMLElement);
}

class BaseView : public CHtmlView
{
public:
    BaseView() { EnableAutomation(); }
    int completes = 0;
    // what the program does to the page in the next call, after reading it
    std::function<void(IHTMLDocument2*)> change;

    // The page as the program sees it in a call.
    BSTR Look()
    {
        CComPtr<IDispatch> d;
        d.Attach(GetHtmlDocument());
        CComPtr<IHTMLDocument2> doc = as<IHTMLDocument2>(d, IID_IHTMLDocument2);
        if (!doc) return SysAllocString(u"no document");
        std::u16string out;
        CComPtr<IHTMLElementCollection> all;
        doc->get_all(&all);
        LONG n = 0;
        all->get_length(&n);
        out += u"n=" + std::u16string(CString::FromUtf8(std::to_string(n)).GetString());
        CComBSTR v;
        if (auto q = as<IHTMLInputElement>(byId(doc, u"q"), IID_IHTMLInputElement)) {
            q->get_value(&v);
            out += u" q=" + str(v);
            v.Empty();
            VARIANT_BOOL off = VARIANT_FALSE;
            q->get_disabled(&off);
            if (off) out += u" q-off";
        }
        if (auto c = as<IHTMLInputElement>(byId(doc, u"c"), IID_IHTMLInputElement)) {
            VARIANT_BOOL on = VARIANT_FALSE;
            c->get_checked(&on);
            out += on ? u" c=on" : u" c=off";
        }
        if (auto s = as<IHTMLSelectElement>(byId(doc, u"s"), IID_IHTMLSelectElement)) {
            LONG si = -2;
            s->get_selectedIndex(&si);
            out += u" s=" + std::u16string(CString::FromUtf8(std::to_string(si)).GetString());
        }
        if (auto t = as<IHTMLTextAreaElement>(byId(doc, u"t"), IID_IHTMLTextAreaElement)) {
            t->get_value(&v);
            out += u" t=" + str(v);
            v.Empty();
        }
        if (auto box = byId(doc, u"box")) {
            box->get_innerHTML(&v);
            out += u" box=" + str(v);
            v.Empty();
            CComVariant mark;
            box->getAttribute(CComBSTR(u"data-mark"), 2, &mark);
            if (mark.vt == VT_BSTR) out += u" mark=" + str(mark.bstrVal);
        }
        if (auto f = std::exchange(change, nullptr)) f(doc);
        return SysAllocStringLen(out.data(), static_cast<UINT>(out.size()));
    }
    HRESULT OnGetExternal(IDispatch** e) override
    {
        *e = GetIDispatch(TRUE);
        return S_OK;
    }
    BOOL CallNeedsDocument(LPCTSTR m) override { return CString(m).CompareNoCase(u"Look") == 0; }
    void OnDocumentComplete(LPCTSTR) override { ++completes; }
    bool Load(const CString& url)
    {
        int before = completes;
        Navigate2(url.GetString());
        return AfxPumpUntil([&] { return completes > before; }, 20000);
    }
    DECLARE_DISPATCH_MAP()
};
BEGIN_DISPATCH_MAP(BaseView, CHtmlView)
    DISP_FUNCTION(BaseView, "Look", Look, VT_BSTR, VTS_NONE)
END_DISPATCH_MAP()

struct SnapshotBase : ::testing::Test
{
    Frame* frame = nullptr;
    BaseView* view = nullptr;
    PackageFolder pkg;
    static void SetUpTestSuite()
    {
        HtmlUseMemoryProfile(true);
        HtmlUseDomPort();
    }
    void SetUp() override
    {
        // padding, so that a whole snapshot is plainly longer than the controls' state
        std::string page = "<html><body><form><input id='q' value='start'><input type='checkbox' id='c'>"
                           "<select id='s'><option>a</option><option>b</option><option>c</option></select>"
                           "<textarea id='t'>note</textarea></form><div id='box'>old</div>";
        for (int i = 0; i < 100; ++i) page += "<p class='pad'>padding line</p>";
        page += "<script>window.sizes = []; var prompt0 = window.prompt;"
                "window.prompt = function (m, t) { sizes.push(t.length); return prompt0.call(window, m, t); };"
                "</script></body></html>";
        WriteFile(pkg.root / "p.html", page);
        pkg.Register();
        view = MakeView<BaseView>(frame);
        ASSERT_TRUE(view->Load(pkg.FileUrl("p.html")));
    }
    void TearDown() override { CloseFrame(frame); }
    // The page's script runs before, then the call; what the program saw and the call's length.
    std::pair<std::string, int> Call(const char* before)
    {
        std::string r = Eval(view, QString::fromUtf8(before) +
                                       QStringLiteral("; sizes.length = 0; var seen = external.Look();"
                                                      " return [seen, sizes[sizes.length - 1] || -1]"));
        QJsonArray a = QJsonDocument::fromJson(QByteArray::fromStdString(r)).array();
        if (a.size() != 2) return {r, -1};
        return {a[0].toString().toStdString(), a[1].toInt()};
    }
};

}  // namespace

TEST_F(SnapshotBase, EveryCallSeesThePageAsItStandsAndOnlyAnUnchangedTreeTravelsAsState)
{
    const int whole = Call("").second;  // the first call carries the whole page
    ASSERT_GT(whole, 3000);
    struct Step
    {
        const char* script;  // the page's own doing before the call
        const char* seen;
        bool small;  // only the controls' state travelled
    };
    const Step steps[] = {
        {"", "n=113 q=start c=off s=0 t=note box=old", true},
        {"document.getElementById('q').value = 'typed'; document.getElementById('c').checked = true;"
         "document.getElementById('s').selectedIndex = 2; document.getElementById('t').value = 'new note'",
         "n=113 q=typed c=on s=2 t=new note box=old", true},
        {"document.getElementById('box').appendChild(document.createElement('b')).textContent = 'x'",
         "n=114 q=typed c=on s=2 t=new note box=old<b>x</b>", false},
        {"", "n=114 q=typed c=on s=2 t=new note box=old<b>x</b>", true},
        {"document.getElementById('box').setAttribute('data-mark', '1')",
         "n=114 q=typed c=on s=2 t=new note box=old<b>x</b> mark=1", false},
        {"document.getElementById('box').firstChild.data = 'changed'",
         "n=114 q=typed c=on s=2 t=new note box=changed<b>x</b> mark=1", false},
        {"document.getElementById('q').disabled = true", "n=114 q=typed q-off c=on s=2 t=new note box=changed<b>x</b> mark=1",
         false},
        {"document.getElementById('q').disabled = false; document.getElementById('box').lastChild.remove()",
         "n=113 q=typed c=on s=2 t=new note box=changed mark=1", false},
        {"document.getElementById('q').value = 'again'", "n=113 q=again c=on s=2 t=new note box=changed mark=1", true},
    };
    for (const Step& s : steps) {
        auto [seen, size] = Call(s.script);
        EXPECT_EQ(seen, s.seen) << s.script;
        if (s.small) EXPECT_LT(size, whole / 4) << s.script;
        else EXPECT_GT(size, whole / 2) << s.script;
    }
}

TEST_F(SnapshotBase, WhatTheProgramChangedIsSeenByTheNextCall)
{
    const int whole = Call("").second;
    // a value only: the tree stays, the next call sends state and sees the value on the page
    view->change = [](IHTMLDocument2* doc) {
        as<IHTMLInputElement>(byId(doc, u"q"), IID_IHTMLInputElement)->put_value(CComBSTR(u"from the program"));
    };
    Call("");
    EXPECT_EQ(Eval(view, "return document.getElementById('q').value"), "\"from the program\"");
    auto [seen, size] = Call("");
    EXPECT_EQ(seen, "n=113 q=from the program c=off s=0 t=note box=old");
    // new markup: the tree changed, the next call carries it whole
    EXPECT_LT(size, whole / 4);
    view->change = [](IHTMLDocument2* doc) { byId(doc, u"box")->put_innerHTML(CComBSTR(u"<i id='i'>made</i>")); };
    Call("");
    std::tie(seen, size) = Call("document.getElementById('q').value = 'user'");
    EXPECT_EQ(seen, "n=114 q=user c=off s=0 t=note box=<i id=\"i\">made</i>");
    EXPECT_GT(size, whole / 2);
    std::tie(seen, size) = Call("");
    EXPECT_EQ(seen, "n=114 q=user c=off s=0 t=note box=<i id=\"i\">made</i>");
    EXPECT_LT(size, whole / 4);
}

TEST_F(SnapshotBase, ABaseTheProgramNoLongerHoldsIsSentAgainWhole)
{
    // more frames of the page keep their bases than the program holds: the first frame's goes
    WriteFile(pkg.root / "f.html",
              "<html><body><input id='q' value='frame'><script>window.sizes = []; var prompt0 = window.prompt;"
              "window.prompt = function (m, t) { sizes.push(t.length); return prompt0.call(window, m, t); };"
              "</script></body></html>");
    std::string frames;
    for (int i = 0; i < 20; ++i) frames += "<iframe src='f.html'></iframe>";
    WriteFile(pkg.root / "frames.html", "<html><body>" + frames + "</body></html>");
    ASSERT_TRUE(view->Load(pkg.FileUrl("frames.html")));
    ASSERT_TRUE(AfxPumpUntil(
        [&] {
            return Eval(view, "for (var i = 0; i < frames.length; i++) if (!frames[i].external ||"
                              " frames[i].document.readyState !== 'complete') return false; return frames.length === 20") ==
                   "true";
        },
        20000));
    EXPECT_EQ(Eval(view, "var r = []; for (var i = 0; i < frames.length; i++) r.push(frames[i].external.Look());"
                         " frames[0].document.getElementById('q').value = 'later'; frames[0].sizes.length = 0;"
                         " return frames[0].external.Look() + ' / ' + r[0]"),
              "\"n=5 q=later / n=5 q=frame\"");
    // the state went first, the program asked for the whole document, which went next
    const std::string sizes = Eval(view, "var s = frames[0].sizes; return [s.length, s[0] < s[1]]");
    EXPECT_EQ(sizes, "[2,true]");
    // a frame whose base the program still holds sends only the state
    EXPECT_EQ(Eval(view, "var f = frames[19]; f.sizes.length = 0; f.external.Look(); return f.sizes.length"), "1");
}

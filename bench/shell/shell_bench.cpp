// Course pages and packages: taking and applying a page's inputs over its snapshot, freezing a
// page for print, reading a large manifest.
#include "platform/mshtml/dom_port.h"
#include "shell/coursemanifest.h"
#include "shell/htmldoc.h"
#include "shell/pagefreeze.h"

#include "platform/win32/heap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The program's heap set-up, as its start makes it.
const bool g_heap = (win32::RetainFreedHeapMemory(), true);

// A page of 200 inputs among some prose, as the page's script sends it.
std::string pageSnapshot()
{
    std::u16string html;
    for (int i = 0; i < 200; ++i) {
        // The digit is i % 10 and the letter counts the tens, so 0 gives f0a, 37 gives f7d and 199
        // gives f9t. This keeps all 200 ids different.
        const std::u16string n = std::u16string(u"f") + static_cast<char16_t>(u'0' + i % 10) + char16_t(u'a' + i / 10);
        html += u"<p>Question text with <b>markup</b> number " + n + u": ";
        // The remainder deals out the four kinds in turn, 50 of each.
        switch (i % 4) {
        case 0: html += u"<input type=\"text\" size=\"8\" id=\"" + n + u"\" value=\"answer\">"; break;
        case 1: html += u"<textarea rows=\"3\" id=\"" + n + u"\">longer answer &amp; more</textarea>"; break;
        case 2: html += u"<select id=\"" + n + u"\"><option>-</option><option selected>yes</option><option>no</option></select>"; break;
        default: html += u"<input type=\"checkbox\" id=\"" + n + u"\" checked>"; break;
        }
        html += u"</p>";
    }
    // A single form encloses all the inputs, so the benchmark can reach every one of them through
    // the first form of the page.
    return mshtml::DomPort::FromHtml(u"<form name=\"page\">" + html + u"</form>", u"pkg://c/p.htm")->ToSnapshot();
}

void TakeAndApplyInputs(benchmark::State& state)
{
    // The snapshot is made once, outside the timing. Each pass builds its own document from it and
    // so finds the original values, not those the previous pass put in.
    const std::string snapshot = pageSnapshot();
    for (auto _ : state) {
        std::string error;
        auto port = mshtml::DomPort::FromSnapshot(snapshot, error);
        auto forms = HtmlDocumentGetForms(port->Document());
        CComPtr<IHTMLElement> form = HtmlCollectionItem(forms, 0);
        CComPtr<IHTMLFormElement> f;
        form->QueryInterface(IID_IHTMLFormElement, reinterpret_cast<void**>(&f));
        LONG n = 0;
        f->get_length(&n);
        long taken = 0;
        for (LONG i = 0; i < n; ++i) {
            CComPtr<IDispatch> d;
            // The first argument picks the element by position; the empty second one means that no
            // further selection is made.
            f->item(CComVariant(i), CComVariant(), &d);
            CComPtr<IHTMLElement> e;
            d->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&e));
            // The kind of an element is found by asking for one interface after another. In MSHTML
            // this interface serves all input types, so check boxes come here together with the
            // text fields, and it is their value that is read and set, not their checked state.
            if (CComPtr<IHTMLInputElement> in; SUCCEEDED(e->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&in)))) {
                CComBSTR v;
                in->get_value(&v);
                taken += v.Length();
                in->put_value(CComBSTR(u"restored"));
            } else if (CComPtr<IHTMLTextAreaElement> ta; SUCCEEDED(e->QueryInterface(IID_IHTMLTextAreaElement, reinterpret_cast<void**>(&ta)))) {
                CComBSTR v;
                ta->get_value(&v);
                taken += v.Length();
                ta->put_value(CComBSTR(u"restored text"));
            } else if (CComPtr<IHTMLSelectElement> s; SUCCEEDED(e->QueryInterface(IID_IHTMLSelectElement, reinterpret_cast<void**>(&s)))) {
                LONG si = 0;
                s->get_selectedIndex(&si);
                // The snapshot has the second option selected, so each list adds 1 here before it
                // is moved to index 2, the third option.
                taken += si;
                s->put_selectedIndex(2);
            }
        }
        // The journal is fetched after the last change and inside the loop, so producing it is
        // part of the measured time.
        std::string journal = port->Journal();
        benchmark::DoNotOptimize(journal.data());
        benchmark::DoNotOptimize(taken);
    }
    state.counters["snapshot_bytes"] = static_cast<double>(snapshot.size());
}
BENCHMARK(TakeAndApplyInputs)->Unit(benchmark::kMillisecond);

// A wait clock whose message pumping does nothing, so the rewrite can be timed without a message
// loop.
struct NoTables : CTableWaitClock
{
    void PumpMessages() override {}
};

void FreezePage(benchmark::State& state)
{
    const std::string snapshot = pageSnapshot();
    NoTables clock;
    for (auto _ : state) {
        std::string error;
        // The rewrite changes the document, so each pass needs a new one; building it from the
        // snapshot is included in the time.
        auto port = mshtml::DomPort::FromSnapshot(snapshot, error);
        RewriteCoursePage(port->Document(), &clock);
        std::string journal = port->Journal();
        benchmark::DoNotOptimize(journal.data());
    }
}
BENCHMARK(FreezePage)->Unit(benchmark::kMillisecond);

// A manifest of 5000 items and their resources; loaded alone (range 0) or with every item read
// the way the content tree reads it (range 1).
void ReadManifest(benchmark::State& state)
{
    const bool tree = state.range(0) != 0;
    const auto path = std::filesystem::temp_directory_path() / "praxium_bench_imsmanifest.xml";
    {
        // The stream lives in a block of its own. Leaving the block closes the file and writes out
        // its buffer before the first ReadManifest opens it.
        std::ofstream out(path);
        out << "<?xml version=\"1.0\"?>\n<manifest xmlns=\"http://www.imsglobal.org/xsd/imscp_v1p1\" "
               "xmlns:praxium=\"urn:praxium\"><organizations default=\"o\"><organization identifier=\"o\">";
        for (int i = 0; i < 5000; ++i) {
            // Item 12, for example, has the identifier i12, refers to resource r12 and gets
            // toolset 12 % 7 = 5.
            out << "<item identifier=\"i" << i << "\" identifierref=\"r" << i << "\" praxium:toolset=\"" << i % 7
                << "\"><title>Page " << i << "</title>";
            // Only every tenth item, 500 in all, has an icon, so the icon lookup meets items with
            // and without metadata.
            if (i % 10 == 0) out << "<metadata><icon id=\"3\"/></metadata>";
            out << "</item>\n";
        }
        out << "</organization></organizations><resources>";
        // The resources follow all the items, and each identifierref written above has exactly one
        // match among them.
        for (int i = 0; i < 5000; ++i) out << "<resource identifier=\"r" << i << "\" xml:base=\"pages/\" href=\"p" << i << ".htm\"/>\n";
        out << "</resources></manifest>";
    }
    const CString file(path.u16string());
    for (auto _ : state) {
        // A new object for each pass, so nothing read earlier can be reused.
        CCourseManifest m;
        m.ReadManifest(file);
        // With range 0 the pass ends here, so the difference between the two results is the cost
        // of reading the items.
        if (!tree) continue;
        XmlNode org = m.GetOrganization();
        // The items are written as direct children of the organization, so a one-step path is
        // enough and no recursion is needed.
        XmlNodeList items = org.SelectNodes(u"item");
        long sink = 0;
        for (long i = 0; i < items.GetLength(); ++i) {
            XmlNode item = items.GetItem(i);
            // The lengths and numbers are added up only so that the compiler cannot drop the
            // calls; the sum itself has no meaning.
            sink += m.GetItemPath(item).GetLength() + CCourseManifest::GetItemTitle(item).GetLength() +
                    CCourseManifest::GetItemIcon(item) + CCourseManifest::GetItemToolset(item) +
                    CCourseManifest::IsItemVisible(item) + CCourseManifest::GetItemIdentifier(item).GetLength();
        }
        benchmark::DoNotOptimize(sink);
    }
    std::filesystem::remove(path);
}
BENCHMARK(ReadManifest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

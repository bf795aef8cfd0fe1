// Any bytes as a page snapshot, or as a snapshot and a journal for it (split at the first
// zero byte). A snapshot that reads is walked through the DOM interfaces, frozen for print and
// written out again; its journal is replayed on a fresh copy and must reproduce the same page.
// The second part is also read as a snapshot of state only, on the first as its base.
#include "platform/mshtml/dom_port.h"
#include "shell/htmldoc.h"
#include "shell/pagefreeze.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct NoWait : CTableWaitClock
{
    DWORD t = 0;
    DWORD GetTicks() override { return t; }
    void Sleep(DWORD ms) override { t += ms; }
    void PumpMessages() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t zero = all.find('\0');
    std::string_view snapshot = all.substr(0, zero);
    std::string error;
    auto port = mshtml::DomPort::FromSnapshot(snapshot, error);
    if (!port) return 0;
    if (zero != std::string_view::npos) {
        auto other = mshtml::DomPort::FromSnapshot(snapshot, error);
        int dropped = 0;
        other->ApplyJournal(all.substr(zero + 1), error, &dropped);
        other->ToSnapshot();
        if (auto restated = mshtml::DomPort::FromSnapshot(all.substr(zero + 1), error, snapshot)) restated->ToSnapshot();
    }
    auto doc = port->Document();
    auto every = HtmlDocumentGetAll(doc);
    const long n = HtmlCollectionLength(every);
    volatile long sink = 0;
    for (long i = 0; i < n && i < 2000; ++i) {
        auto e = HtmlCollectionItem(every, i);
        sink = sink + HtmlGetInnerText(e).GetLength() + HtmlGetAttribute(e, u"id").GetLength();
    }
    NoWait clock;
    RewriteCoursePage(doc, &clock);
    const std::string journal = port->Journal();
    auto replay = mshtml::DomPort::FromSnapshot(snapshot, error);
    if (!replay || !replay->ApplyJournal(journal, error)) {
        std::fprintf(stderr, "our own journal did not apply: %s\n", error.c_str());
        abort();
    }
    if (replay->OuterHtml() != port->OuterHtml()) {
        std::fprintf(stderr, "the replayed journal gave another page\n");
        abort();
    }
    return 0;
}

// The browser view: the first paint from a cold engine, a page script's synchronous call into
// the program (bare, with a 1000-element page's state on its base, and with its whole snapshot),
// and a 1 MB package file served.
#include "web_fixture.h"

#include "platform/mshtml/dom_port.h"
#include "platform/mshtml/pagedocument.h"

#include "platform/win32/heap.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace webtest;

namespace {

// The program's heap set-up, as its start makes it.
const bool g_heap = (win32::RetainFreedHeapMemory(), true);

class BenchView : public CHtmlView
{
public:
    BenchView() { EnableAutomation(); }
    int completes = 0;
    long Ping(long v) { return v + 1; }
    long Inputs() { return 0; }  // called with the page's document
    HRESULT OnGetExternal(IDispatch** e) override
    {
        *e = GetIDispatch(TRUE);
        return S_OK;
    }
    void OnDocumentComplete(LPCTSTR) override { ++completes; }
    BOOL CallNeedsDocument(LPCTSTR m) override { return CString(m).CompareNoCase(u"Inputs") == 0; }
    DECLARE_DISPATCH_MAP()
};
BEGIN_DISPATCH_MAP(BenchView, CHtmlView)
    DISP_FUNCTION(BenchView, "Ping", Ping, VT_I4, VTS_I4)
    DISP_FUNCTION(BenchView, "Inputs", Inputs, VT_I4, VTS_NONE)
END_DISPATCH_MAP()

struct World
{
    Frame* frame = nullptr;
    BenchView* view = nullptr;
    PackageFolder pkg;
    double firstPaintMs = 0, viewMadeMs = 0, loadedMs = 0;
    World()
    {
        std::string big = "<html><body>";
        for (int i = 0; i < 1000; ++i) big += "<div class='r'><input name='q" + std::to_string(i) + "' value='v'></div>";
        big += "</body></html>";
        WriteFile(pkg.root / "page.html", "<html><body><h1>bench</h1></body></html>");
        WriteFile(pkg.root / "big.html", big);
        WriteFile(pkg.root / "megabyte.html", "<html><body>" + std::string(1 << 20, 'x') + "</body></html>");
        pkg.Register();
        HtmlUseMemoryProfile(true);
        HtmlUseDomPort();  // as the course view has it: a call's document becomes the DOM port
        QElapsedTimer t;
        t.start();
        view = MakeView<BenchView>(frame);
        viewMadeMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        view->Navigate2(pkg.FileUrl("page.html").GetString());
        AfxPumpUntil([&] { return view->completes > 0; }, 30000);
        loadedMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // painted: the view's picture holds the page
        static_cast<QWidget*>(view->GetBrowserWidget())->grab();
        firstPaintMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    void Load(const char* name)
    {
        int before = view->completes;
        view->Navigate2(pkg.FileUrl(name).GetString());
        AfxPumpUntil([&] { return view->completes > before; }, 30000);
    }
    // milliseconds the page's script measured for one run of the body; the program waits in a
    // blocking event loop, as its message loop does when it is idle
    double Time(const char* body, int runs)
    {
        auto* w = static_cast<QWebEngineView*>(view->GetBrowserWidget());
        QEventLoop loop;
        double ms = -1;
        w->page()->runJavaScript(QStringLiteral("(function(){var t0 = performance.now(); for (var i = 0; i < %1; ++i) { %2 }"
                                                " return (performance.now() - t0) / %1;})()")
                                     .arg(runs)
                                     .arg(QLatin1String(body)),
                                 QWebEngineScript::MainWorld, [&](const QVariant& v) {
                                     ms = v.toDouble();
                                     loop.quit();
                                 });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return ms;
    }
};

// the least of the runs: on a loaded machine the closest to the work's own cost
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

World& W()
{
    static World* w = new World;
    return *w;
}

void BM_FirstPaintColdEngine(benchmark::State& state)
{
    double ms = W().firstPaintMs;
    for (auto _ : state) state.SetIterationTime(ms / 1000.0);
    state.counters["ms"] = ms;
    // where the time goes: the view and its profile made, the page loaded, its picture taken
    state.counters["view_ms"] = W().viewMadeMs;
    state.counters["loaded_ms"] = W().loadedMs;
}
BENCHMARK(BM_FirstPaintColdEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScriptCallWithoutDocument(benchmark::State& state)
{
    W().Load("page.html");
    for (auto _ : state) state.SetIterationTime(W().Time("external.Ping(i);", 200) / 1000.0);
}
BENCHMARK(BM_ScriptCallWithoutDocument)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least);

// Calls in a row on a page whose tree stays: after the first, only the inputs' state travels.
void BM_ScriptCallWith1000ElementSnapshot(benchmark::State& state)
{
    W().Load("big.html");
    for (auto _ : state) state.SetIterationTime(W().Time("external.Inputs();", 20) / 1000.0);
}
BENCHMARK(BM_ScriptCallWith1000ElementSnapshot)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least);

// The page changes its tree before every call (an attribute of the body), so every call carries
// the whole snapshot.
void BM_ScriptCallWithWhole1000ElementSnapshot(benchmark::State& state)
{
    W().Load("big.html");
    for (auto _ : state)
        state.SetIterationTime(W().Time("document.body.setAttribute('data-run', i); external.Inputs();", 20) / 1000.0);
}
BENCHMARK(BM_ScriptCallWithWhole1000ElementSnapshot)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least);

// The page's side of a whole snapshot alone: taking it as text.
void BM_TakeSnapshotOf1000Elements(benchmark::State& state)
{
    W().Load("big.html");
    for (auto _ : state) state.SetIterationTime(W().Time("__vxSnapshot();", 20) / 1000.0);
}
BENCHMARK(BM_TakeSnapshotOf1000Elements)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least);

// The program's side of a whole snapshot: the DOM port built from its text.
void BM_DomPortFromSnapshotOf1000Elements(benchmark::State& state)
{
    std::u16string big = u"<html><body>";
    for (int i = 0; i < 1000; ++i) big += u"<div class='r'><input name='q" + std::u16string(1, char16_t(u'0' + i % 10)) + u"' value='v'></div>";
    big += u"</body></html>";
    const std::string snapshot = mshtml::DomPort::FromHtml(big, u"vxpkg://p/big.html")->ToSnapshot();
    for (auto _ : state) {
        std::string error;
        auto port = mshtml::DomPort::FromSnapshot(snapshot, error);
        benchmark::DoNotOptimize(port.get());
    }
    state.counters["snapshot_bytes"] = static_cast<double>(snapshot.size());
}
BENCHMARK(BM_DomPortFromSnapshotOf1000Elements)->Unit(benchmark::kMicrosecond);

void BM_Serve1MBPageFile(benchmark::State& state)
{
    W().Load("page.html");
    for (auto _ : state)
        state.SetIterationTime(
            W().Time("var x = new XMLHttpRequest(); x.open('GET', 'megabyte.html?' + i + Math.random(), false); x.send();", 10) /
            1000.0);
}
BENCHMARK(BM_Serve1MBPageFile)->UseManualTime()->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

// The program's side of serving a file: resolving the path inside its folder and reading it.
void BM_ResolveAndRead1MBPackageFile(benchmark::State& state)
{
    std::string host = W().pkg.host.ToUtf8();
    for (auto _ : state) {
        HtmlPackageFile f;
        HtmlResolvePackagePath(host, "/megabyte.html", f);
        QFile file(QString::fromStdString(f.native));
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ResolveAndRead1MBPackageFile)->Unit(benchmark::kMicrosecond);

}  // namespace

// The browser view: the first paint from a cold engine, a page script's synchronous call into
// the program (bare, with a 1000-element page's state on its base, and with its whole snapshot),
// and a 1 MB package file served, with the engine's own roads for the same megabyte beside it.
#include "web_fixture.h"

#include "platform/mshtml/dom_port.h"
#include "platform/mshtml/pagedocument.h"

#include "platform/win32/heap.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <memory>
#include <vector>

using namespace webtest;

namespace {

// The program's heap set-up, as its start makes it.
const bool g_heap = (win32::RetainFreedHeapMemory(), true);

// A scheme of the bench's own, with the package scheme's flags, for a handler that does nothing
// but answer from memory: the engine's floor for any scheme handler. Known before the
// application object, as the engine requires.
constexpr char kMemoryScheme[] = "vxbench";
const bool g_memoryScheme = [] {
    QWebEngineUrlScheme s(kMemoryScheme);
    s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    s.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
               QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(s);
    return true;
}();

const QByteArray kSmallPage = "<html><body><h1>bench</h1></body></html>";
// the package's "megabyte.html"
const QByteArray kMegabyte = "<html><body>" + QByteArray(1 << 20, 'x') + "</body></html>";
// a megabyte page as course pages are written: paragraphs of text
QByteArray MegabyteOfParagraphs()
{
    QByteArray page = "<html><head><title>m</title></head><body>";
    const QByteArray p = "<p>The trainer's measuring card reads the voltage at the divider's middle tap.</p>\n";
    while (page.size() + p.size() + 14 <= (1 << 20)) page += p;
    page += QByteArray((1 << 20) - page.size() - 14, ' ');
    return page + "</body></html>";
}

// How the engine takes a megabyte from the memory handler: the pieces it reads, and the time
// from the handler's answer to the last piece.
struct Pieces
{
    std::mutex lock;
    QElapsedTimer clock;
    qint64 answeredNs = 0, lastNs = 0;
    long long pieces = 0, largest = 0, requests = 0;
    double readingMs = 0;
};
Pieces g_pieces;

class CountingDevice : public QIODevice
{
public:
    CountingDevice(QByteArray bytes, QObject* parent) : QIODevice(parent), m_bytes(std::move(bytes)) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool atEnd() const override { return m_at >= m_bytes.size(); }

protected:
    // the engine reads on its IO thread
    qint64 readData(char* out, qint64 max) override
    {
        qint64 n = std::min(max, qint64(m_bytes.size()) - m_at);
        std::memcpy(out, m_bytes.constData() + m_at, static_cast<size_t>(n));
        m_at += n;
        std::lock_guard lk(g_pieces.lock);
        ++g_pieces.pieces;
        g_pieces.largest = std::max<long long>(g_pieces.largest, n);
        g_pieces.lastNs = g_pieces.clock.nsecsElapsed();
        if (atEnd()) g_pieces.readingMs += (g_pieces.lastNs - g_pieces.answeredNs) / 1e6;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

class MemoryHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        static const QByteArray paragraphs = MegabyteOfParagraphs();
        const QString path = job->requestUrl().path();
        if (path == QLatin1String("/megabyte.html")) {
            {
                std::lock_guard lk(g_pieces.lock);
                if (!g_pieces.clock.isValid()) g_pieces.clock.start();
                g_pieces.answeredNs = g_pieces.clock.nsecsElapsed();
                ++g_pieces.requests;
            }
            auto* dev = new CountingDevice(kMegabyte, job);
            dev->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            return job->reply("text/html", dev);
        }
        auto* buf = new QBuffer(job);
        buf->setData(path == QLatin1String("/page.html") ? kSmallPage : paragraphs);
        buf->open(QIODevice::ReadOnly);
        job->reply("text/html", buf);
    }
};

// The pieces counted since the last call, per request, as the bench's counters.
void ReportPieces(benchmark::State& state)
{
    std::lock_guard lk(g_pieces.lock);
    if (!g_pieces.requests) return;
    state.counters["pieces"] = double(g_pieces.pieces) / double(g_pieces.requests);
    state.counters["piece_kb"] = double(g_pieces.largest) / 1024.0;
    state.counters["answer_to_last_piece_ms"] = g_pieces.readingMs / double(g_pieces.requests);
    g_pieces.pieces = g_pieces.largest = g_pieces.requests = 0;
    g_pieces.readingMs = 0;
}

// A loopback HTTP server that keeps its connections: "/page.html" is the small page, any other
// path the megabyte.
class HttpServer : public QObject
{
public:
    HttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                auto got = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [s, got] {
                    *got += s->readAll();
                    qsizetype end;
                    while ((end = got->indexOf("\r\n\r\n")) >= 0) {
                        const QByteArray line = got->left(got->indexOf("\r\n"));
                        got->remove(0, end + 4);
                        const QByteArray& body = line.contains(" /page.html") ? kSmallPage : kMegabyte;
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QUrl Url(const char* path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path))); }

private:
    QTcpServer m_server;
};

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
    QWebEnginePage* enginePage = nullptr;
    std::unique_ptr<HttpServer> http;  // made once the application is there
    HttpServer& Http()
    {
        if (!http) http = std::make_unique<HttpServer>();
        return *http;
    }
    World()
    {
        std::string big = "<html><body>";
        for (int i = 0; i < 1000; ++i) big += "<div class='r'><input name='q" + std::to_string(i) + "' value='v'></div>";
        big += "</body></html>";
        WriteFile(pkg.root / "page.html", "<html><body><h1>bench</h1></body></html>");
        WriteFile(pkg.root / "big.html", big);
        WriteFile(pkg.root / "megabyte.html", "<html><body>" + std::string(1 << 20, 'x') + "</body></html>");
        WriteFile(pkg.root / "megapage.html", MegabyteOfParagraphs().toStdString());
        WriteFile(pkg.root / "tiny.html", "<html><body>x</body></html>");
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
    QWebEnginePage* Page() const { return static_cast<QWebEngineView*>(view->GetBrowserWidget())->page(); }
    // A plain page of the engine in a window beside the view, on a profile of its own: the
    // memory scheme installed, file URLs readable from file pages.
    QWebEnginePage* EnginePage()
    {
        if (!enginePage) {
            auto* profile = new QWebEngineProfile(qApp);
            profile->installUrlSchemeHandler(kMemoryScheme, new MemoryHandler(profile));
            profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
            enginePage = new QWebEnginePage(profile, profile);
            // shown as the view is, so that pages are laid out and painted alike
            auto* shown = new QWebEngineView;
            shown->setPage(enginePage);
            shown->resize(800, 600);
            shown->show();
        }
        return enginePage;
    }
    void LoadEngine(const QUrl& url)
    {
        bool done = false;
        QObject::connect(EnginePage(), &QWebEnginePage::loadFinished, EnginePage(), [&](bool) { done = true; },
                         Qt::SingleShotConnection);
        EnginePage()->load(url);
        AfxPumpUntil([&] { return done; }, 30000);
    }
    QVariant Run(QWebEnginePage* page, const QString& script)
    {
        QEventLoop loop;
        QVariant out;
        page->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& v) {
            out = v;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return out;
    }
    // milliseconds per request the page measured for runs asynchronous requests made one after
    // the other (open is the request's open call; each answer's text is taken)
    double TimeAsync(QWebEnginePage* page, const char* open, int runs)
    {
        page->runJavaScript(QStringLiteral("window.__ms = -1; (function(){ var t0 = performance.now(), n = 0;"
                                           " function one() { if (n == %1) { window.__ms = (performance.now() - t0) / %1; return; }"
                                           " var x = new XMLHttpRequest(); %2; x.onload = function() { if (!x.responseText.length) throw 0;"
                                           " ++n; one(); }; x.send(); } one(); })()")
                                .arg(runs)
                                .arg(QLatin1String(open)),
                            QWebEngineScript::MainWorld);
        QElapsedTimer t;
        t.start();
        double ms = -1;
        while (ms < 0 && t.elapsed() < 60000) ms = Run(page, QStringLiteral("window.__ms")).toDouble();
        return ms;
    }
    // milliseconds the page's script measured for one run of the body; the program waits in a
    // blocking event loop, as its message loop does when it is idle
    double Time(const char* body, int runs) { return Time(Page(), body, runs); }
    double Time(QWebEnginePage* page, const char* body, int runs)
    {
        QEventLoop loop;
        double ms = -1;
        page->runJavaScript(QStringLiteral("(function(){var t0 = performance.now(); for (var i = 0; i < %1; ++i) { %2 }"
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

// What a request through the package scheme costs whatever its size: a 27-byte page.
void BM_ServeTinyPackageFile(benchmark::State& state)
{
    W().Load("page.html");
    for (auto _ : state)
        state.SetIterationTime(
            W().Time("var x = new XMLHttpRequest(); x.open('GET', 'tiny.html?' + i + Math.random(), false); x.send();", 20) /
            1000.0);
}
BENCHMARK(BM_ServeTinyPackageFile)->UseManualTime()->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

// The same megabyte asked for asynchronously: the page decodes the text while it arrives.
void BM_Serve1MBPageFileAsync(benchmark::State& state)
{
    W().Load("page.html");
    for (auto _ : state)
        state.SetIterationTime(W().TimeAsync(W().Page(), "x.open('GET', 'megabyte.html?' + n + Math.random())", 10) / 1000.0);
}
BENCHMARK(BM_Serve1MBPageFileAsync)->UseManualTime()->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

// Opens a page of the memory scheme handler in the view.
void LoadMemoryPageInView(const char* name)
{
    static const bool installed = [] {
        QWebEngineProfile* profile = W().Page()->profile();
        profile->installUrlSchemeHandler(kMemoryScheme, new MemoryHandler(profile));
        return true;
    }();
    (void)installed;
    int before = W().view->completes;
    W().view->Navigate2(CString::FromUtf8(std::string(kMemoryScheme) + "://bench/" + name).GetString());
    AfxPumpUntil([&] { return W().view->completes > before; }, 30000);
}

// The engine's own roads for the same synchronous request of the megabyte as text, each from a
// page of the same origin: a scheme handler that answers from memory at once, a file URL, and
// a loopback HTTP server.
const char kSyncMegabyte[] =
    "var x = new XMLHttpRequest(); x.open('GET', 'megabyte.html?' + i + Math.random(), false); x.send();"
    " if (x.responseText.length < 1048576) throw 'short';";

// The view's page asking the memory handler: the package scheme's own share, the view the same.
void BM_Serve1MBInViewThroughMemorySchemeHandler(benchmark::State& state)
{
    LoadMemoryPageInView("page.html");
    for (auto _ : state) state.SetIterationTime(W().Time(kSyncMegabyte, 10) / 1000.0);
    ReportPieces(state);
}
BENCHMARK(BM_Serve1MBInViewThroughMemorySchemeHandler)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

void BM_Serve1MBThroughMemorySchemeHandler(benchmark::State& state)
{
    W().LoadEngine(QUrl(QStringLiteral("%1://bench/page.html").arg(QLatin1String(kMemoryScheme))));
    for (auto _ : state) state.SetIterationTime(W().Time(W().EnginePage(), kSyncMegabyte, 10) / 1000.0);
    ReportPieces(state);
}
BENCHMARK(BM_Serve1MBThroughMemorySchemeHandler)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

void BM_Serve1MBThroughEngineFileUrl(benchmark::State& state)
{
    W().LoadEngine(QUrl::fromLocalFile(QString::fromStdString((W().pkg.root / "page.html").string())));
    for (auto _ : state) state.SetIterationTime(W().Time(W().EnginePage(), kSyncMegabyte, 10) / 1000.0);
}
BENCHMARK(BM_Serve1MBThroughEngineFileUrl)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

void BM_Serve1MBThroughEngineHttp(benchmark::State& state)
{
    W().LoadEngine(W().Http().Url("/page.html"));
    for (auto _ : state) state.SetIterationTime(W().Time(W().EnginePage(), kSyncMegabyte, 10) / 1000.0);
}
BENCHMARK(BM_Serve1MBThroughEngineHttp)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

// Navigations last: a megabyte page laid out leaves the page process larger.
const QString kNavigationTiming = QStringLiteral(
    "(function(){ var e = performance.getEntriesByType('navigation')[0];"
    " return [e.responseEnd - e.requestStart, e.loadEventEnd - e.startTime]; })()");

// A megabyte page of paragraphs opened in the view: from the request to its last byte, as the
// page's navigation timing has it ("load_ms": to the end of its load event).
void BM_Navigate1MBPackagePage(benchmark::State& state)
{
    double load = 0;
    int n = 0;
    for (auto _ : state) {
        W().Load("megapage.html");
        QVariantList v = W().Run(W().Page(), kNavigationTiming).toList();
        state.SetIterationTime(v.value(0).toDouble() / 1000.0);
        load += v.value(1).toDouble();
        ++n;
    }
    state.counters["load_ms"] = load / std::max(n, 1);
}
BENCHMARK(BM_Navigate1MBPackagePage)->UseManualTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

// The same page opened in a plain page of the engine, from the memory scheme handler.
void BM_Navigate1MBPageThroughMemorySchemeHandler(benchmark::State& state)
{
    double load = 0;
    int n = 0;
    for (auto _ : state) {
        W().LoadEngine(QUrl(QStringLiteral("%1://bench/megapage.html").arg(QLatin1String(kMemoryScheme))));
        QVariantList v = W().Run(W().EnginePage(), kNavigationTiming).toList();
        state.SetIterationTime(v.value(0).toDouble() / 1000.0);
        load += v.value(1).toDouble();
        ++n;
    }
    state.counters["load_ms"] = load / std::max(n, 1);
}
BENCHMARK(BM_Navigate1MBPageThroughMemorySchemeHandler)->UseManualTime()->Iterations(3)->Repetitions(3)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

// The same page from the memory scheme handler opened in the view: the view's own share of a
// navigation, without the package scheme.
void BM_Navigate1MBPageInViewThroughMemorySchemeHandler(benchmark::State& state)
{
    double load = 0;
    int n = 0;
    for (auto _ : state) {
        LoadMemoryPageInView("megapage.html");
        QVariantList v = W().Run(W().Page(), kNavigationTiming).toList();
        state.SetIterationTime(v.value(0).toDouble() / 1000.0);
        load += v.value(1).toDouble();
        ++n;
    }
    state.counters["load_ms"] = load / std::max(n, 1);
}
BENCHMARK(BM_Navigate1MBPageInViewThroughMemorySchemeHandler)->UseManualTime()->Iterations(3)->Repetitions(3)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

}  // namespace

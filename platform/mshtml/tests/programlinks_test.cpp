// Program links in the real engine: they reach the program only when a trusted frame started them
// and every hop on their way is trusted, and their text arrives as the page wrote it.
#include "web_fixture.h"

#include <QJsonArray>
#include <QMouseEvent>

#include <map>
#include <memory>
#include <utility>

using namespace webtest;

namespace {

// A loopback HTTP server with a reply for each path; it counts the requests of each.
class RoutedServer : public QObject
{
public:
    RoutedServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                auto* request = new QByteArray;
                connect(s, &QObject::destroyed, [request] { delete request; });
                connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
                    *request += s->readAll();
                    if (!request->contains("\r\n\r\n") || request->size() > 65536) return;
                    const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
                    const QByteArray path = line.size() > 1 ? line[1] : QByteArray();
                    ++hits[path];
                    auto it = replies.find(path);
                    s->write(it != replies.end() ? it->second
                                                 : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    void Page(const QByteArray& path, const QByteArray& html)
    {
        replies[path] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(html.size()) + "\r\n\r\n" + html;
    }
    void Redirect(const QByteArray& path, const QByteArray& location)
    {
        replies[path] = "HTTP/1.1 302 Found\r\nLocation: " + location +
                        "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    }
    QByteArray Url(const char* path = "/") const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + path;
    }
    CString SysUrl(const char* path) const { return CString::FromUtf8(Url(path).toStdString()); }
    std::map<QByteArray, int> hits;

private:
    QTcpServer m_server;
    std::map<QByteArray, QByteArray> replies;
};

// Records the program links that reach it and cancels them, as the course view does.
class LinkView : public CHtmlView
{
public:
    LinkView() { EnableAutomation(); }
    std::vector<CString> links;
    int completes = 0;
    HRESULT OnGetExternal(IDispatch** e) override
    {
        *e = GetIDispatch(TRUE);
        return S_OK;
    }
    void OnBeforeNavigate2(LPCTSTR url, DWORD, LPCTSTR, CByteArray&, LPCTSTR, BOOL* cancel) override
    {
        *cancel = HtmlIsProgramLink(CString(url));
        if (*cancel) links.push_back(url);
    }
    void OnDocumentComplete(LPCTSTR) override { ++completes; }
    bool Load(const CString& url)
    {
        int before = completes;
        Navigate2(url.GetString());
        return AfxPumpUntil([&] { return completes > before; }, 20000);
    }
};

QWidget* Proxy(CHtmlView* v)
{
    auto* w = static_cast<QWebEngineView*>(v->GetBrowserWidget());
    return w->focusProxy() ? w->focusProxy() : w;
}

void Click(CHtmlView* v, QPoint p)
{
    QWidget* target = Proxy(v);
    QPoint g = target->mapToGlobal(p);
    QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

struct ProgramLinks : ::testing::Test
{
    Frame* frame = nullptr;
    LinkView* view = nullptr;
    PackageFolder pkg;
    std::unique_ptr<RoutedServer> web;  // made once the application's event loop exists
    static void SetUpTestSuite() { HtmlUseMemoryProfile(true); }
    void SetUp() override
    {
        view = MakeView<LinkView>(frame);
        web = std::make_unique<RoutedServer>();
    }
    void TearDown() override
    {
        HtmlSetLmsOrigin(u"");
        CloseFrame(frame);
    }
    // A trusted link of the page itself, clicked after the step: what reached the program by then.
    std::vector<CString> LinksAfterMarker()
    {
        const size_t before = view->links.size();
        Eval(view, "document.getElementById('mark').click(); return 1");
        AfxPumpUntil([&] { return view->links.size() > before; }, 10000);
        std::vector<CString> seen = std::exchange(view->links, {});
        return seen;
    }
};

TEST_F(ProgramLinks, OnlyTrustedFramesThroughTrustedHopsReachTheProgram)
{
    web->Redirect("/r", "vx-exec:#0?from-web-redirect");
    web->Redirect("/r61", "vx-vi:61");
    // a web page in a frame of the course page, with three ways to aim at the top frame
    web->Page("/frame",
             "<html><body style='margin:0'>"
             "<a id='a' target='_top' href='vx-exec:#0?x' style='position:absolute;left:0;top:0;width:100px;"
             "height:40px;display:block'>a</a>"
             "<form target='_top' action='vx-vi:61' style='position:absolute;left:0;top:50px;margin:0'>"
             "<button style='width:100px;height:40px'>f</button></form>"
             "<div onclick=\"top.location='vx-exec:#0?from-frame-script'\" style='position:absolute;left:0;"
             "top:100px;width:100px;height:40px'>c</div>"
             "<script>document.addEventListener('click', function () { parent.postMessage('clicked', '*'); }, true);"
             "parent.postMessage('ready', '*');</script></body></html>");
    WriteFile(pkg.root / "course.html",
              "<html><body style='margin:0'><script>window.seen = [];"
              "addEventListener('message', function (e) { seen.push(e.data); });</script>"
              "<iframe src='" + web->Url("/frame").toStdString() +
                  "' style='position:absolute;left:0;top:0;width:300px;height:200px;border:0'></iframe>"
                  "<a id='web' href='" + web->Url("/r").toStdString() +
                  "' style='position:absolute;top:300px'>web</a>"
                  "<a id='mark' href='vx-exec:#0?mark' style='position:absolute;top:340px'>mark</a></body></html>");
    pkg.Register();
    const CString course = pkg.FileUrl("course.html");
    ASSERT_TRUE(view->Load(course));
    ASSERT_TRUE(AfxPumpUntil([&] { return Eval(view, "return seen.indexOf('ready') >= 0") == "true"; }, 10000));
    const std::vector<CString> onlyMarker{u"vx-exec:#0?mark"};

    // a click in the web frame: the link, the form and the script aimed at the top frame
    for (QPoint p : {QPoint(50, 20), QPoint(50, 70), QPoint(50, 120)}) {
        const std::string clicks = Eval(view, "return seen.filter(function (s) { return s === 'clicked'; }).length");
        Click(view, p);
        ASSERT_TRUE(AfxPumpUntil([&] {
            return Eval(view, "return seen.filter(function (s) { return s === 'clicked'; }).length") != clicks;
        }, 10000)) << p.y();
        PumpFor(300);
        EXPECT_EQ(LinksAfterMarker(), onlyMarker) << p.y();
        EXPECT_EQ(view->GetLocationURL(), course);
    }

    // the course page's plain link to a web address that redirects to a program link
    Eval(view, "document.getElementById('web').click(); return 1");
    ASSERT_TRUE(AfxPumpUntil([&] { return web->hits["/r"] > 0; }, 10000));
    PumpFor(300);
    EXPECT_EQ(LinksAfterMarker(), onlyMarker);
    EXPECT_EQ(view->GetLocationURL(), course);

    // the program's own navigation to such an address
    view->Navigate2(web->SysUrl("/r61").GetString());
    ASSERT_TRUE(AfxPumpUntil([&] { return web->hits["/r61"] > 0; }, 10000));
    PumpFor(300);
    EXPECT_EQ(LinksAfterMarker(), onlyMarker);

    // the course page's own script still reaches the program, and the page stays usable after it
    Eval(view, "location.href = 'vx-exec:#0?own-script'; return 1");
    ASSERT_TRUE(AfxPumpUntil([&] { return !view->links.empty(); }, 10000));
    EXPECT_EQ(view->links, (std::vector<CString>{u"vx-exec:#0?own-script"}));
    view->links.clear();
    PumpFor(200);
    WriteFile(pkg.root / "next.html", "<html><body>next</body></html>");
    ASSERT_TRUE(view->Load(pkg.FileUrl("next.html")));
    EXPECT_EQ(view->GetLocationURL(), pkg.FileUrl("next.html"));
}

TEST_F(ProgramLinks, TheTextAfterTheSchemeArrivesAsWrittenFromScriptsAndRedirects)
{
    WriteFile(pkg.root / "page.html",
              "<html><body><a id='mark' href='vx-exec:#0?mark'>mark</a></body></html>");
    pkg.Register();
    ASSERT_TRUE(view->Load(pkg.FileUrl("page.html")));
    struct Case { const char* script; const char16_t* want; };
    const Case cases[] = {
        {"location.href = 'vx-exec:#0?\"q r\" 50%'", u"vx-exec:#0?\"q r\" 50%"},
        {"location.href = 'vx-exec:#0?a\\\\ b<c>'", u"vx-exec:#0?a\\ b<c>"},
        {"location.href = 'vx-vi:Meter:61'", u"vx-vi:Meter:61"},
    };
    for (const Case& c : cases) {
        Eval(view, QString::fromUtf8(c.script) + QStringLiteral("; return 1"));
        ASSERT_TRUE(AfxPumpUntil([&] { return !view->links.empty(); }, 10000)) << c.script;
        EXPECT_EQ(view->links, (std::vector<CString>{c.want})) << c.script;
        view->links.clear();
    }

    // the LMS is trusted: the program's navigation to it may redirect to a program link
    web->Page("/lms", "<html><body>lms</body></html>");
    web->Redirect("/start", "vx-exec:#0?%22q%20r%22");
    HtmlSetLmsOrigin(web->SysUrl("/"));
    CloseFrame(frame);
    view = MakeView<LinkView>(frame);
    ASSERT_TRUE(view->Load(web->SysUrl("/lms")));
    view->Navigate2(web->SysUrl("/start").GetString());
    ASSERT_TRUE(AfxPumpUntil([&] { return !view->links.empty(); }, 10000));
    EXPECT_EQ(view->links, (std::vector<CString>{u"vx-exec:#0?\"q r\""}));
}

}  // namespace

/*
 * Gives browser tests a temporary package folder, a small local web server, and a framed view
 * whose page can be scripted. Loads and script results arrive through callbacks, so the helpers
 * run the event loop until a condition holds or time runs out. A test usually writes its files,
 * registers the folder, makes the view, navigates and then evaluates script. The frame pointer
 * filled in by MakeView is what CloseFrame later takes.
 */
#pragma once
// A real browser view in a frame window, with helpers to run script in its page and wait.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/dispatch.h"
#include "platform/mshtml/htmlview.h"
#include "platform/mshtml/origins.h"
#include "platform/mshtml/packagescheme.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace webtest {

inline QString Q(const CString& s) { return QString::fromUtf16(s.GetString(), s.GetLength()); }

inline void WriteFile(const std::filesystem::path& p, const std::string& text)
{
    // Parent folders are made first because opening a stream does not create them; binary mode
    // keeps the bytes exactly as given.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A folder of its own for each test, registered as a package folder.
struct PackageFolder
{
    std::filesystem::path root;
    CString host;
    PackageFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "praxium-pkg-XXXXXX").string();
        root = mkdtemp(tmpl.data());
    }
    // Runs even if Register was never called. The error_code overload is used because an exception
    // leaving a destructor would end the process.
    ~PackageFolder()
    {
        HtmlUnregisterPackageRoot(CString::FromUtf8(root.string()));
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void Register() { host = HtmlRegisterPackageRoot(CString::FromUtf8(root.string())); }
    // The name is not percent-encoded, so pass only names that are valid in a URL as they stand.
    CString FileUrl(const std::string& rel) const { return CString::FromUtf8("file://" + (root / rel).string()); }
};

// A loopback HTTP server answering every GET with one page.
class LoopbackServer : public QObject
{
public:
    explicit LoopbackServer(QByteArray page) : m_page(std::move(page))
    {
        // Port 0 lets the system choose a free port, which Url reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all are taken.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    QByteArray body = m_page;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closing waits until the queued reply has been written.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString Url(const char* path = "/") const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }

private:
    QTcpServer m_server;
    QByteArray m_page;
};

class Frame : public CFrameWnd
{
};

// Runs script in the page's main frame (the page's own world) and gives the result as JSON.
inline std::string Eval(CHtmlView* view, const QString& script, DWORD timeoutMs = 10000)
{
    auto* w = static_cast<QWebEngineView*>(view->GetBrowserWidget());
    bool done = false;
    // No JSON value starts with this character, so a timeout cannot be mistaken for a result.
    std::string out = "<timeout>";
    // The script becomes a function body, so it needs a return to give a value. Strings come back
    // with their JSON quotes, while true comes back as the bare word.
    w->page()->runJavaScript(QStringLiteral("JSON.stringify((function(){") + script + QStringLiteral("})())"),
                             QWebEngineScript::MainWorld, [&](const QVariant& v) {
                                 out = v.toString().toStdString();
                                 done = true;
                             });
    AfxPumpUntil([&] { return done; }, timeoutMs);
    return out;
}

inline bool PumpFor(DWORD ms)
{
    // The condition never holds, so the full time passes; this gives unwanted events a chance to
    // show up.
    return AfxPumpUntil([] { return false; }, ms);
}

// Makes a frame with the view in it and shows it.
template <class View>
View* MakeView(Frame*& frame)
{
    frame = new Frame;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(frame->CreateEx(0, nullptr, u"web", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr));
    auto* view = new View;
    EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), frame, AFX_IDW_PANE_FIRST));
    frame->SetActiveView(view);
    frame->ShowWindow(SW_SHOW);
    frame->RecalcLayout();
    return view;
}

inline void CloseFrame(Frame* frame)
{
    if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    MSG m;
    // Messages still queued are removed without being dispatched, so they do not carry over into
    // the next test.
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
}

}  // namespace webtest

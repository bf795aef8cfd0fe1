// The help windows and the help scheme. Topics are served from the help file itself: the
// scheme's host names an open help file, its path the file inside.
#include "platform/htmlhelp/htmlhelp.h"

#include "platform/htmlhelp/helpfile.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/codepage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMimeDatabase>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>

#include <map>
#include <memory>
#include <utility>

namespace {

constexpr char kScheme[] = "praxium-help";

struct OpenHelp
{
    std::unique_ptr<htmlhelp::HelpFile> file;
    QString host;
    QPointer<QWidget> window;
    QWebEngineView* view = nullptr;
    bool loaded = false;
};

// keyed by the file's path as given (without topic and window name)
std::map<std::u16string, OpenHelp>& openFiles()
{
    static std::map<std::u16string, OpenHelp> files;
    return files;
}

OpenHelp* byHost(const QString& host)
{
    for (auto& [path, h] : openFiles())
        if (h.host.compare(host, Qt::CaseInsensitive) == 0) return &h;
    return nullptr;
}

class HelpSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        if (job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        OpenHelp* h = byHost(job->requestUrl().host());
        std::string bytes;
        const QString path = job->requestUrl().path(QUrl::FullyDecoded);
        if (!h || !h->file->Read(path.toStdString(), bytes)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        buffer->open(QIODevice::ReadOnly);
        QMimeDatabase mime;
        QByteArray type = mime.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
        if (path.endsWith(".htm", Qt::CaseInsensitive) || path.endsWith(".html", Qt::CaseInsensitive)) type = "text/html";
        job->reply(type, buffer);
    }
};

HelpSchemeHandler* handler()
{
    static HelpSchemeHandler* h = [] {
        auto* made = new HelpSchemeHandler(qApp);
        QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(kScheme, made);
        return made;
    }();
    return h;
}

void report(const std::u16string& text) { AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION); }

// "file.chm::/topic.htm>window" into its parts
void splitName(std::u16string name, std::u16string& file, std::u16string& topic)
{
    if (size_t gt = name.find(u'>'); gt != std::u16string::npos) name.resize(gt);
    if (size_t sep = name.find(u"::"); sep != std::u16string::npos) {
        topic = name.substr(sep + 2);
        name.resize(sep);
    }
    file = name;
}

OpenHelp* open(const std::u16string& file)
{
    auto& files = openFiles();
    auto it = files.find(file);
    if (it != files.end()) return &it->second;
    auto hf = htmlhelp::HelpFile::Open(win32::Utf16ToUtf8(file));
    if (!hf) {
        report(u"The help file \"" + file + u"\" cannot be opened.");
        return nullptr;
    }
    static int next = 0;
    OpenHelp& h = files[file];
    h.file = std::move(hf);
    h.host = QStringLiteral("f%1").arg(++next);
    return &h;
}

HWND show(OpenHelp& h, std::u16string topic)
{
    if (!QCoreApplication::instance()) return nullptr;
    handler();
    while (!topic.empty() && (topic[0] == u'/' || topic[0] == u'\\')) topic.erase(0, 1);
    std::string probe;
    if (!h.file->Read(win32::Utf16ToUtf8(topic), probe, 0) && !h.file->Read(win32::Utf16ToUtf8(topic), probe)) {
        report(u"The help topic \"" + topic + u"\" is not in the help file.");
        return nullptr;
    }
    if (!h.window) {
        auto* w = new QWidget(nullptr, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        h.view = new QWebEngineView(w);
        layout->addWidget(h.view);
        w->resize(760, 560);
        const QString title = QString::fromStdString(h.file->Title());
        w->setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
        OpenHelp* self = &h;
        QObject::connect(h.view, &QWebEngineView::loadFinished, w, [self](bool) { self->loaded = true; });
        h.window = w;
    }
    h.loaded = false;
    QUrl url;
    url.setScheme(kScheme);
    url.setHost(h.host);
    url.setPath(QLatin1Char('/') + QString::fromStdU16String(topic));
    h.view->setUrl(url);
    h.window->show();
    h.window->raise();
    h.window->activateWindow();
    return reinterpret_cast<HWND>(h.window.data());
}

}  // namespace

void HtmlHelpRegisterScheme()
{
    static bool registered = false;
    if (std::exchange(registered, true)) return;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // its own origin per help file, read-only, no access to anything else
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The scheme must be known before the toolkit's application object starts the engine.
static const bool g_schemeHooked = (AfxAddToolkitStartupHook(&HtmlHelpRegisterScheme), true);

HWND HtmlHelp(HWND, const char16_t* name, UINT command, DWORD_PTR data)
{
    if (command == HH_CLOSE_ALL) {
        for (auto& [path, h] : openFiles())
            if (h.window) h.window->close();
        openFiles().clear();
        return nullptr;
    }
    std::u16string file, topic;
    splitName(name ? name : u"", file, topic);
    if (command == HH_DISPLAY_TOPIC) {
        if (data) topic = reinterpret_cast<const char16_t*>(data);
    } else if (command != HH_HELP_CONTEXT) {
        return nullptr;
    }
    OpenHelp* h = open(file);
    if (!h) return nullptr;
    if (command == HH_HELP_CONTEXT) {
        const std::string t = h->file->TopicOf(static_cast<uint32_t>(data));
        if (t.empty()) {
            report(u"The help file \"" + file + u"\" has no topic for the context id " +
                   win32::Utf8ToUtf16(std::to_string(static_cast<uint32_t>(data))) + u".");
            return nullptr;
        }
        topic = win32::Utf8ToUtf16(t);
    }
    if (topic.empty()) topic = win32::Utf8ToUtf16(h->file->DefaultTopic());
    if (topic.empty()) {
        report(u"The help file \"" + file + u"\" names no default topic.");
        return nullptr;
    }
    return show(*h, topic);
}

namespace htmlhelp {

std::u16string ShownAddress(const char16_t* file)
{
    auto it = openFiles().find(file);
    if (it == openFiles().end() || !it->second.window) return {};
    return it->second.view->url().toString().toStdU16String();
}

std::u16string ShownTitle(const char16_t* file)
{
    auto it = openFiles().find(file);
    if (it == openFiles().end() || !it->second.window) return {};
    return it->second.view->title().toStdU16String();
}

int OpenWindowCount()
{
    int n = 0;
    for (auto& [path, h] : openFiles())
        if (h.window) ++n;
    return n;
}

bool WaitForLoad(const char16_t* file, int timeoutMs)
{
    auto it = openFiles().find(file);
    if (it == openFiles().end()) return false;
    QElapsedTimer t;
    t.start();
    while (!it->second.loaded && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return it->second.loaded;
}

void* WindowWidget(const char16_t* file)
{
    auto it = openFiles().find(file);
    return it == openFiles().end() ? nullptr : it->second.window.data();
}

}  // namespace htmlhelp

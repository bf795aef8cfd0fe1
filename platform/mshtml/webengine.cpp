// The engine's start-up, the user's profile and the URL scheme handlers: package folders, built-in
// pages, and the reserved path of both that carries the page scripts' synchronous calls.
#include "platform/mfc/ui/app.h"
#include "platform/mshtml/qtstrings.h"
#include "platform/mshtml/origins.h"
#include "platform/mshtml/packagescheme.h"
#include "platform/mshtml/webhost.h"
#include "platform/resources/chain.h"
#include "platform/resources/module.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

#include <pwd.h>
#include <unistd.h>

extern const char kInjectedScript[];

namespace mshtml {

namespace {

constexpr char kReservedPath[] = "/__vx_external__";
bool g_ephemeral = false;

QString OriginText(const QUrl& u)
{
    QString s = u.scheme().toLower() + QStringLiteral("://") + u.host().toLower();
    if (u.port() != -1) s += QLatin1Char(':') + QString::number(u.port());
    return s;
}


// A synchronous call from a page of this scheme: same origin as the page, trusted, known view.
void ServeCall(QWebEngineUrlRequestJob* job)
{
    QUrl url = job->requestUrl();
    QUrl initiator = job->initiator();
    if (job->requestMethod() != "GET" || OriginText(initiator) != OriginText(url) ||
        !HtmlIsTrustedUrl(C(url.toString()))) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    auto call = std::make_shared<WebHost::Call>();
    if (!WebHost::ParseCall(QByteArray::fromPercentEncoding(url.query(QUrl::FullyEncoded).toLatin1()), *call)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    QPointer<QWebEngineUrlRequestJob> p(job);
    // answered from the program's own loop, so a call may open modal windows while it runs
    QMetaObject::invokeMethod(
        job,
        [p, call]() {
            if (!p) return;
            WebHost* host = WebHost::FromToken(call->msg.value(QStringLiteral("t")).toString());
            if (!host) {
                p->fail(QWebEngineUrlRequestJob::RequestDenied);
                return;
            }
            QByteArray reply = host->HandleCall(*call, true);
            if (!p) return;
            auto* buf = new QBuffer(p);
            buf->setData(reply);
            p->reply("application/json", buf);
        },
        Qt::QueuedConnection);
}

class PackageHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        QUrl url = job->requestUrl();
        if (url.path() == QLatin1String(kReservedPath)) return ServeCall(job);
        if (job->requestMethod() != "GET") return job->fail(QWebEngineUrlRequestJob::RequestDenied);
        // decoded once here; the resolver refuses what would leave the folder
        std::string path = HtmlPercentDecode(url.path(QUrl::FullyEncoded).toStdString());
        HtmlPackageFile f;
        switch (HtmlResolvePackagePath(url.host().toLower().toStdString(), path, f)) {
        case HtmlPackageError::None: break;
        case HtmlPackageError::NotFound:
        case HtmlPackageError::NotAFile: return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        default: return job->fail(QWebEngineUrlRequestJob::RequestDenied);
        }
        QFile file(QString::fromStdString(f.native));
        if (!file.open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        // pages and pictures go in one piece; large media files stream from the disk
        if (f.size <= (8u << 20)) {
            auto* buf = new QBuffer(job);
            buf->setData(file.readAll());
            buf->open(QIODevice::ReadOnly);
            return job->reply(QByteArray(f.mime.c_str()), buf);
        }
        auto* stream = new QFile(QString::fromStdString(f.native), job);
        if (!stream->open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        job->reply(QByteArray(f.mime.c_str()), stream);
    }
};

class BuiltinHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        QUrl url = job->requestUrl();
        if (url.path() == QLatin1String(kReservedPath)) return ServeCall(job);
        if (job->requestMethod() != "GET" || url.host().toLower() != QString::fromUtf16(HtmlBuiltInHost().GetString()))
            return job->fail(QWebEngineUrlRequestJob::RequestDenied);
        QString name = url.path(QUrl::FullyDecoded).mid(1);
        CString cname = C(name);
        // the satellite of the user's language first, then the program
        HMODULE module = AfxFindResourceHandle(cname.GetString(), RT_HTML);
        HRSRC res = module ? FindResource(module, cname.GetString(), RT_HTML) : nullptr;
        if (!res) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        std::span<const BYTE> bytes = ResourceBytes(module, res);
        auto* buf = new QBuffer(job);
        buf->setData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        job->reply(QByteArray(HtmlMimeTypeOf(name.toStdString())), buf);
    }
};

// Program links never load anything. A link a page let through ends here, where the engine names
// who started it; aborted, it leaves the page as it is.
class ProgramLinkHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl(), initiator = job->initiator();
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
        WebHost::ProgramLinkRequested(url, initiator);
    }
};

const char* const kLinkSchemes[] = {"vx-vi", "vx-exec", "vx-hlp"};

}  // namespace

void RegisterSchemes()
{
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* name : {kPackageScheme, "res"}) {
        QWebEngineUrlScheme s(name);
        s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        s.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                   QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(s);
    }
    for (const char* name : kLinkSchemes) {
        QWebEngineUrlScheme s(name);
        s.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::registerScheme(s);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // the engine's sandbox cannot run as root (tests, scripts/run.sh); everyone else keeps it
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void UseEphemeralProfile(bool ephemeral) { g_ephemeral = ephemeral; }

QWebEngineProfile* Profile()
{
    static QWebEngineProfile* profile = nullptr;
    if (profile) return profile;
    if (g_ephemeral) {
        profile = new QWebEngineProfile(qApp);
    } else {
        const passwd* pw = ::getpwuid(::geteuid());
        QString user = pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("user");
        profile = new QWebEngineProfile(QStringLiteral("praxium-") + user, qApp);
    }
    profile->installUrlSchemeHandler(kPackageScheme, new PackageHandler(profile));
    profile->installUrlSchemeHandler("res", new BuiltinHandler(profile));
    for (const char* name : kLinkSchemes) profile->installUrlSchemeHandler(name, new ProgramLinkHandler(profile));
    QWebEngineSettings* s = profile->settings();
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // a page's own files come through the package scheme
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    return profile;
}

QString InjectedScriptSource() { return QString::fromUtf8(kInjectedScript); }

}  // namespace mshtml

void HtmlUseMemoryProfile(bool memoryOnly) { mshtml::UseEphemeralProfile(memoryOnly); }

// Schemes must be known before the toolkit's application object starts the engine.
static const bool g_schemesHooked = (AfxAddToolkitStartupHook(&mshtml::RegisterSchemes), true);

// Trusted origins and the built-in page addresses.
#include "platform/mshtml/origins.h"
#include "platform/mshtml/qtstrings.h"

#include "platform/mshtml/packagescheme.h"
#include "platform/resources/chain.h"
#include "platform/resources/module.h"

#include <QString>
#include <QUrl>

#include <mutex>

namespace {

// Guards g_lms, which is read and replaced as a whole.
std::mutex g_lock;
QString g_lms;  // normalised origin

// Gives empty for an address without a host. The default port is dropped, so https with :443 and
// without it are one origin, while :8443 stays in the text; other schemes keep any port they name.
QString OriginOf(const QUrl& u)
{
    if (!u.isValid() || u.host().isEmpty()) return {};
    QString s = u.scheme().toLower() + QStringLiteral("://") + u.host().toLower();
    int port = u.port();
    int def = u.scheme() == QLatin1String("https") ? 443 : u.scheme() == QLatin1String("http") ? 80 : -1;
    if (port != -1 && port != def) s += QLatin1Char(':') + QString::number(port);
    return s;
}


}  // namespace

void HtmlSetLmsOrigin(const CString& url)
{
    std::lock_guard lk(g_lock);
    // An address without a host also leaves g_lms empty, and no LMS origin is then trusted.
    g_lms = url.IsEmpty() ? QString() : OriginOf(QUrl(Q(url)));
}

CString HtmlGetLmsOrigin()
{
    std::lock_guard lk(g_lock);
    return CString(reinterpret_cast<const char16_t*>(g_lms.utf16()), static_cast<int>(g_lms.size()));
}

CString HtmlBuiltInHost()
{
    // the program's module names the pages' host; a satellite has the same base name
    CString name = u"praxium";
    if (CResourceModule* m = ResourceModuleFromHandle(AfxGetInstanceHandle()))
        if (!m->GetName().IsEmpty()) name = m->GetName();
    name.MakeLower();
    return name;
}

CString GetBuiltInPageUrl(LPCTSTR name) { return CString(u"res://") + HtmlBuiltInHost() + u"/" + CString(name); }

bool HtmlIsTrustedUrl(const CString& url)
{
    QUrl u(Q(url));
    QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String(kPackageScheme)) {
        HtmlPackageFile f;
        // a registered host is enough; the path need not exist
        return HtmlResolvePackagePath(u.host().toLower().toStdString(), "/", f) != HtmlPackageError::UnknownRoot;
    }
    if (scheme == QLatin1String("res")) return Q(HtmlBuiltInHost()) == u.host().toLower();
    std::lock_guard lk(g_lock);
    // OriginOf gives empty for an address without a host, which would equal an unset g_lms; the
    // isEmpty test keeps such addresses from matching.
    return !g_lms.isEmpty() && OriginOf(u) == g_lms;
}

bool HtmlIsProgramLink(const CString& url)
{
    CString lower = url;
    lower.MakeLower();
    // The scheme must stand at position 0, so a web address that merely carries one in its query
    // is no program link.
    return lower.Find(u"vx-vi:") == 0 || lower.Find(u"vx-exec:") == 0 || lower.Find(u"vx-hlp:") == 0;
}

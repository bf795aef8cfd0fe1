// The help windows and the help scheme. Topics are served from the help file itself: the
// scheme's host names an open help file, its path the file inside.
#include "platform/htmlhelp/htmlhelp.h"

#include "platform/htmlhelp/helpfile.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/htmlview.h"
#include "platform/mshtml/webhost.h"
#include "platform/win32/codepage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr char kScheme[] = "praxium-help";

class CHelpFrame;
class CHelpView;

// One entry per help file, kept after its window closes, so the next call reuses the parsed file.
// frame and view are set and cleared together. std::map keeps its entries in place, so references
// to an entry stay valid while other files are added; HH_CLOSE_ALL is what removes them.
struct OpenHelp
{
    std::unique_ptr<htmlhelp::HelpFile> file;
    QString host;
    CHelpFrame* frame = nullptr;  // null while the file has no window
    CHelpView* view = nullptr;
    bool loaded = false;
};

// keyed by the file's path as given (without topic and window name)
std::map<std::u16string, OpenHelp>& openFiles()
{
    static std::map<std::u16string, OpenHelp> files;
    return files;
}

// Finds the entry behind a URL's host. Views and frames keep the host and not a pointer to the
// entry, so a callback that comes after the entry is gone finds null.
OpenHelp* byHost(const QString& host)
{
    for (auto& [path, h] : openFiles())
        if (h.host.compare(host, Qt::CaseInsensitive) == 0) return &h;
    return nullptr;
}

bool isHelpUrl(const QUrl& u) { return u.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0; }

// The topic view: the course view's browser, without window.external (help pages are not
// trusted) and without the program's links.
class CHelpView : public CHtmlView
{
public:
    explicit CHelpView(QString host) : m_host(std::move(host)) {}
    void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR target, CByteArray& post, LPCTSTR headers, BOOL* cancel) override
    {
        CHtmlView::OnBeforeNavigate2(url, flags, target, post, headers, cancel);
        // Following a link inside a page comes through here too, not just calls from show, so
        // loaded speaks of the page now being fetched.
        if (OpenHelp* h = byHost(m_host)) h->loaded = false;
    }
    void OnDocumentComplete(LPCTSTR) override
    {
        if (OpenHelp* h = byHost(m_host)) h->loaded = true;
    }
    // a topic that asks for a new window shows in this one
    void OnNewWindow(LPCTSTR url) override
    {
        // Pages of the help scheme stay in this view; any other address takes the course view's
        // usual way.
        if (isHelpUrl(QUrl(QString::fromUtf16(url)))) Navigate2(url);
        else CHtmlView::OnNewWindow(url);
    }

private:
    QString m_host;
};

class CHelpFrame : public CFrameWnd
{
public:
    explicit CHelpFrame(QString host) : m_host(std::move(host)) {}
    void PostNcDestroy() override
    {
        // The entry is cleared before the base runs, because in MFC that call deletes the frame
        // object. A frame whose setup failed was never stored in the entry, so the comparison
        // leaves the entry alone.
        if (OpenHelp* h = byHost(m_host); h && h->frame == this) {
            h->frame = nullptr;
            h->view = nullptr;
        }
        CFrameWnd::PostNcDestroy();
    }

private:
    QString m_host;
};

class HelpSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // Answers one request of the web engine: the host picks the open help file, the decoded path
    // the file inside. Pages, pictures and styles all take this way. An unknown host, a missing
    // file or one above Read's default limit is answered as not found.
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        if (job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        OpenHelp* h = byHost(job->requestUrl().host());
        std::string bytes;
        // Decoded because names inside the help file are plain text: "/my%20topic.htm" must be
        // looked up as "/my topic.htm".
        const QString path = job->requestUrl().path(QUrl::FullyDecoded);
        if (!h || !h->file->Read(path.toStdString(), bytes)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The engine reads the buffer after this method has returned, so it belongs to the job and
        // goes with it. setData gets its own copy, since bytes ends here.
        auto* buffer = new QBuffer(job);
        buffer->setData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        buffer->open(QIODevice::ReadOnly);
        QMimeDatabase mime;
        QByteArray type = mime.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
        // The type comes from the name's extension alone; HTML topics are fixed to text/html
        // whatever the database answers, so that they are shown as pages.
        if (path.endsWith(".htm", Qt::CaseInsensitive) || path.endsWith(".html", Qt::CaseInsensitive)) type = "text/html";
        job->reply(type, buffer);
    }
};

// The help scheme goes into the course view's profile, so both share one engine.
void installHandler()
{
    static bool done = false;
    // A second handler for the same scheme is not wanted, so later calls return here. The profile
    // is the handler's parent and deletes it.
    if (std::exchange(done, true)) return;
    QWebEngineProfile* profile = mshtml::Profile();
    profile->installUrlSchemeHandler(kScheme, new HelpSchemeHandler(profile));
}

void report(const std::u16string& text) { AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION); }

// "file.chm::/topic.htm>window" into its parts
void splitName(std::u16string name, std::u16string& file, std::u16string& topic)
{
    // The window name is cut first, so it cannot end up in the topic. "help.chm::/scope.htm>main"
    // becomes "help.chm::/scope.htm", then file "help.chm" and topic "/scope.htm".
    if (size_t gt = name.find(u'>'); gt != std::u16string::npos) name.resize(gt);
    if (size_t sep = name.find(u"::"); sep != std::u16string::npos) {
        topic = name.substr(sep + 2);
        name.resize(sep);
    }
    file = name;
}

// Returns the entry of a file, opening it on first use. The lookup is by the exact text, so two
// spellings of one path give two entries and two windows. The entry is added after the file has
// opened; a path that failed is tried again at the next call.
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
    // Hosts are f1, f2 and so on. The counter goes on after HH_CLOSE_ALL, so an address from an
    // earlier round does not match a file opened later.
    h.host = QStringLiteral("f%1").arg(++next);
    return &h;
}

bool makeWindow(OpenHelp& h)
{
    const QString title = QString::fromStdString(h.file->Title());
    const CString caption = title.isEmpty() ? CString(u"Help") : CString(reinterpret_cast<const char16_t*>(title.utf16()), static_cast<int>(title.size()));
    auto* frame = new CHelpFrame(h.host);
    // a window of its own, not owned by the caller: it stays when the caller goes
    if (!frame->CreateEx(0, nullptr, caption.GetString(), WS_OVERLAPPEDWINDOW, 80, 60, 760, 560,
                         nullptr, nullptr))
        return false;  // the frame deleted itself
    auto* view = new CHelpView(h.host);
    // AFX_IDW_PANE_FIRST marks the view as the frame's main pane, which RecalcLayout then fits to
    // the client area; the rectangle here is just a start size.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 760, 560), frame, AFX_IDW_PANE_FIRST)) {
        frame->DestroyWindow();
        return false;
    }
    frame->SetActiveView(view);
    frame->RecalcLayout();
    // Stored last: when a step above fails, the entry still says that the file has no window.
    h.frame = frame;
    h.view = view;
    return true;
}

// Shows a topic in the file's window, making the window when there is none. Leading slashes and
// backslashes are dropped, so "/scope.htm" and "scope.htm" lead to the same address.
HWND show(OpenHelp& h, std::u16string topic)
{
    while (!topic.empty() && (topic[0] == u'/' || topic[0] == u'\\')) topic.erase(0, 1);
    // The topic is looked up before a window is made or changed, so a wrong name gives a message
    // and leaves a shown page as it was.
    std::string probe;
    if (!h.file->Read(win32::Utf16ToUtf8(topic), probe, 0) && !h.file->Read(win32::Utf16ToUtf8(topic), probe)) {
        report(u"The help topic \"" + topic + u"\" is not in the help file.");
        return nullptr;
    }
    if (!h.frame && !makeWindow(h)) {
        report(u"The help window cannot be opened.");
        return nullptr;
    }
    installHandler();  // the window made the toolkit's application object the profile needs
    // Reset before the navigation starts; otherwise WaitForLoad could return at once on the flag
    // of the page before.
    h.loaded = false;
    QUrl url;
    url.setScheme(kScheme);
    url.setHost(h.host);
    // setPath takes the plain name and FullyEncoded escapes it, the reverse of the decoding in
    // requestStarted: "my topic.htm" travels as "my%20topic.htm".
    url.setPath(QLatin1Char('/') + QString::fromStdU16String(topic));
    const QString text = url.toString(QUrl::FullyEncoded);
    h.view->Navigate2(CString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size())).GetString());
    // SW_RESTORE brings a minimized window back to its former size; SW_SHOW leaves size and state
    // of the others alone.
    h.frame->ShowWindow(h.frame->IsIconic() ? SW_RESTORE : SW_SHOW);
    h.frame->BringWindowToTop();
    h.frame->SetForegroundWindow();
    return h.frame->m_hWnd;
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
    // Qt takes this attribute just before the application object is built, so it is set together
    // with the scheme.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The scheme must be known before the toolkit's application object starts the engine.
static const bool g_schemeHooked = (AfxAddToolkitStartupHook(&HtmlHelpRegisterScheme), true);

// Works out file and topic, then hands over to show. For HH_DISPLAY_TOPIC the topic in data wins
// over the one in the name, and the default topic comes last. For HH_HELP_CONTEXT the id's topic
// replaces one carried in the name.
HWND HtmlHelp(HWND, const char16_t* name, UINT command, DWORD_PTR data)
{
    if (command == HH_CLOSE_ALL) {
        // Gathered first, because DestroyWindow runs PostNcDestroy, which looks through the same
        // map and writes to its entries.
        std::vector<CHelpFrame*> frames;
        for (auto& [path, h] : openFiles())
            if (h.frame) frames.push_back(h.frame);
        for (CHelpFrame* f : frames)
            if (::IsWindow(f->m_hWnd)) f->DestroyWindow();
        // Cleared after the windows are gone, since their last callbacks still look up the
        // entries. The help files close here too.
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
    if (file.empty()) {
        report(u"No help file is given.");
        return nullptr;
    }
    OpenHelp* h = open(file);
    if (!h) return nullptr;
    if (command == HH_HELP_CONTEXT) {
        const std::string t = h->file->TopicOf(static_cast<uint32_t>(data));
        // TopicOf answers empty for an unknown id and for an id with an empty name; both are
        // reported the same way.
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

namespace {
// The entry of a file that has a window, else null. The name must be the bare path used as the
// map's key: "help.chm>context" is not split here and finds nothing.
OpenHelp* shown(const char16_t* file)
{
    auto it = openFiles().find(file ? file : u"");
    return it == openFiles().end() || !it->second.frame ? nullptr : &it->second;
}
}  // namespace

std::u16string ShownAddress(const char16_t* file)
{
    OpenHelp* h = shown(file);
    return h ? std::u16string(h->view->GetLocationURL().GetString()) : std::u16string();
}

std::u16string ShownTitle(const char16_t* file)
{
    OpenHelp* h = shown(file);
    return h ? std::u16string(h->view->GetLocationName().GetString()) : std::u16string();
}

std::u16string ShownText(const char16_t* file, int timeoutMs)
{
    OpenHelp* h = shown(file);
    if (!h) return {};
    bool done = false;
    std::string json;
    h->view->RunIsolatedScript(u"JSON.stringify(document.body ? document.body.innerText : '')", [&](const std::string& j) {
        json = j;
        done = true;
    });
    AfxPumpUntil([&] { return done; }, static_cast<DWORD>(timeoutMs));
    // When time runs out the answer is empty, the same as for a page without text.
    if (!done) return {};
    // Qt's parser takes an array or object as a document, not a bare value. The brackets turn "Hi"
    // into ["Hi"], and element 0 gives Hi; a value that is no string gives an empty text.
    const QJsonValue v = QJsonDocument::fromJson("[" + QByteArray::fromStdString(json) + "]").array().at(0);
    return v.toString().toStdU16String();
}

int OpenWindowCount()
{
    int n = 0;
    for (auto& [path, h] : openFiles())
        if (h.frame) ++n;
    return n;
}

bool WaitForLoad(const char16_t* file, int timeoutMs)
{
    auto it = openFiles().find(file ? file : u"");
    if (it == openFiles().end()) return false;
    OpenHelp& h = it->second;
    // A window closed during the wait ends it early, so the caller does not sit out the full
    // timeout.
    AfxPumpUntil([&] { return h.loaded || !h.frame; }, static_cast<DWORD>(timeoutMs));
    return h.loaded && h.frame;
}

HWND WindowOf(const char16_t* file)
{
    OpenHelp* h = shown(file);
    return h ? h->frame->m_hWnd : nullptr;
}

void* WindowWidget(const char16_t* file)
{
    OpenHelp* h = shown(file);
    return h ? h->view->GetBrowserWidget() : nullptr;
}

}  // namespace htmlhelp

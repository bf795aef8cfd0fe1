// The browser behind CHtmlView: navigation requests, the script channels, context menus, new
// windows and printing.
#include "platform/mshtml/webhost.h"
#include "platform/mshtml/qtstrings.h"

#include "platform/mfc/ui/dispatch.h"
#include "platform/mfc/ui/nativehost.h"
#include "platform/mshtml/origins.h"
#include "platform/mshtml/packagescheme.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>

// Connects a CHtmlView with the web engine's page in both directions. Navigations pass through
// Decide, which consults the approvals left by Load and by page calls, and asks the owner about
// other main-frame navigations except redirects. Script calls arrive as JSON through ParseCall,
// and HandleCall turns their arguments into VARIANTs, invokes the target object and builds a JSON
// reply. Documents travel with those calls as snapshots, some expressed against a base the host
// kept earlier. The load signals depend on flags that the navigation decision set just before, so
// the order of decision, start and finish matters.
const IID IID_IHtmlPageSnapshot{0x5b0c3e41, 0x2f7d, 0x4a8e, {0x91, 0x0b, 0x6d, 0x44, 0x3a, 0x7e, 0x12, 0xc9}};

namespace {

// While this is null, documents are wrapped in SnapshotDocument, no bases are kept and replies
// carry no journal.
HtmlDocumentFactory* g_factory = nullptr;
std::map<QString, mshtml::WebHost*>& Hosts()
{
    // Built on first use, so static initialisation order does not matter. The map holds plain
    // pointers: the host's constructor adds its entry and its destructor removes it, so a result
    // must not be kept across a return to the event loop.
    static std::map<QString, mshtml::WebHost*> hosts;
    return hosts;
}


// The leading control character keeps ordinary page text from matching. The prompt marker must
// equal the whole message, with the call in the prompt's default value; the async marker is a
// prefix, with the call's text directly behind it.
const QString kPromptMarker = QStringLiteral("\u0001vx-external");
const QString kAsyncMarker = QStringLiteral("\u0001vx-async");

// A document argument without a DOM port: the snapshot as the page sent it.
class SnapshotDocument final : public IHtmlPageSnapshot
{
public:
    explicit SnapshotDocument(std::string json) : m_json(std::move(json)) {}
    const std::string& SnapshotJson() const override { return m_json; }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The three interface ids share one pointer. Any other id yields null and E_NOINTERFACE,
        // which is how HtmlIsPageDocument tells a snapshot from other objects.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHtmlPageSnapshot)) {
            *out = static_cast<IHtmlPageSnapshot*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is copied because m_refs no longer exists after the delete.
        ULONG r = --m_refs;
        if (!r) delete this;
        return r;
    }
    // No name resolves, so scripting this object fails; its content is reached through
    // SnapshotJson.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    virtual ~SnapshotDocument() = default;
    std::string m_json;
    // Starts at zero, so the creator must take the first reference. DocumentFromSnapshot does so
    // by putting the new object into a CComPtr.
    std::atomic<ULONG> m_refs{0};
};

// A page object other than a document: the program can only see that it is there.
class ForeignObject final : public IDispatch
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG r = --m_refs;
        if (!r) delete this;
        return r;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    virtual ~ForeignObject() = default;
    // Also starts at zero; ToVariant calls AddRef right after creating the object, and that
    // reference belongs to the VARIANT.
    std::atomic<ULONG> m_refs{0};
};

// Bytes of UTF-8 text for one snapshot sent in pieces: 16 << 20 is 16,777,216. HandleCall checks
// the sum before it appends a piece.
constexpr size_t kSnapshotLimit = 16u << 20;
// the reason a snapshot that names its base cannot be read: the page then sends it whole
constexpr char kBaseGone[] = "the snapshot's base is gone";
// A snapshot that uses the full 64 pieces and the full size limit averages 256 KiB a piece.
constexpr int kMaxPieces = 64;

// The snapshot travels as JSON text inside the call, so that it is read once, by the port; a
// large one came ahead in pieces.
CComPtr<IDispatch> DocumentFromSnapshot(mshtml::WebHost* host, const QJsonValue& snap, std::string& error,
                                        std::map<qint64, mshtml::WebHost::Pieces>* pieces = nullptr,
                                        const std::vector<std::string>* snapshots = nullptr)
{
    // The text comes from one of three places: an entry of the call's snapshot list named by "s",
    // a finished set of pieces named by "pieces", or the JSON string itself. The test for "s"
    // comes first, because pieces are also named by an object.
    std::string json;
    if (snap.isObject() && snapshots && snap.toObject().contains(QStringLiteral("s"))) {
        // a snapshot that came after the call's JSON
        const double k = snap.toObject().value(QStringLiteral("s")).toDouble(-1);
        // Written as a negated range so that NaN fails too. With two snapshots, 0 and 1 pass and 2
        // is refused; an absent or non-numeric index becomes -1 and is refused.
        if (!(k >= 0 && k < static_cast<double>(snapshots->size()))) {
            error = "the snapshot is missing";
            return {};
        }
        json = (*snapshots)[static_cast<size_t>(k)];
    } else if (snap.isObject() && pieces) {
        qint64 sid = static_cast<qint64>(snap.toObject().value(QStringLiteral("pieces")).toDouble(-1));
        auto it = pieces->find(sid);
        // A set is complete when the next expected index equals the announced count: after pieces
        // 0, 1 and 2 of 3, next is 3. An unfinished set is an error rather than a shortened
        // document.
        if (it == pieces->end() || it->second.next != it->second.of) {
            error = "the snapshot's pieces are missing";
            return {};
        }
        // The text is moved out and the entry erased, so one set of pieces serves one document.
        json = std::move(it->second.text);
        pieces->erase(it);
    } else {
        json = snap.toString().toStdString();
    }
    if (g_factory) {
        // The factory's document may ask for a control after the host is gone. The weak pointer
        // then gives it a null control instead of a dangling host. Attach takes over the returned
        // reference without adding another.
        QPointer<mshtml::WebHost> live(host);
        auto controls = [live](const CString& hostId) {
            CComPtr<IDispatch> control;
            if (live) control.Attach(live->owner->GetHostObject(hostId));
            return control;
        };
        // a document's script may name its key (keep this one as its base) or a base it sent before
        const QJsonObject ref = snap.isObject() ? snap.toObject() : QJsonObject();
        const QString key = ref.value(QStringLiteral("dk")).toString();
        // Without a usable key the snapshot is still read, but it neither uses nor becomes a base.
        if (key.isEmpty() || key.size() > 64) return g_factory->FromSnapshot(json, error, controls);
        if (ref.contains(QStringLiteral("base"))) {
            auto it = host->bases.find(key);
            // Key and number must both match. If the host holds number 7 for a key and the page
            // names 6, the difference cannot be applied, and HandleCall turns this error into a
            // request to send the document whole.
            if (it == host->bases.end() || it->second.sid != static_cast<qint64>(ref.value(QStringLiteral("base")).toDouble(-1))) {
                error = kBaseGone;
                return {};
            }
            // Marks the base as most recently used. The base itself stays as it was, so later
            // differences still refer to the same number.
            it->second.used = ++host->baseClock;
            return g_factory->FromSnapshot(json, error, controls, it->second.text);
        }
        // Read before the stored bases are touched, so a snapshot the factory rejects leaves the
        // earlier base under this key in place.
        CComPtr<IDispatch> d = g_factory->FromSnapshot(json, error, controls);
        if (d) {
            // the port read it, so it is a sound base
            const double sid = ref.value(QStringLiteral("sid")).toDouble(-1);
            // The upper bound is 2 to the power 53, up to which a double holds whole numbers
            // exactly. A number outside the range stops the snapshot from being kept, but the
            // document is still returned.
            if (sid >= 0 && sid <= 9007199254740992.0) {
                // at most so many documents and bytes: the least recently used go first
                host->bases.erase(key);
                // The count starts with the new text, and the old base under the same key is
                // already erased, so it is not counted twice. The loop below makes room before the
                // insertion, hence >= for the number of bases. A text larger than the byte limit
                // empties the map and is then stored alone.
                size_t bytes = json.size();
                for (const auto& [k, b] : host->bases) bytes += b.text.size();
                while (!host->bases.empty() &&
                       (host->bases.size() >= mshtml::WebHost::kMaxBases || bytes > mshtml::WebHost::kMaxBaseBytes)) {
                    auto oldest = std::min_element(host->bases.begin(), host->bases.end(),
                                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
                    // The size must be taken off before erase, which invalidates the iterator.
                    bytes -= oldest->second.text.size();
                    host->bases.erase(oldest);
                }
                host->bases[key] = mshtml::WebHost::Base{static_cast<qint64>(sid), std::move(json), ++host->baseClock};
                // Tells HandleCall to report this number as "kept", so the page learns which base
                // it can refer to.
                host->keptSid = static_cast<qint64>(sid);
            }
        }
        return d;
    }
    return CComPtr<IDispatch>(new SnapshotDocument(std::move(json)));
}

QString ErrorText(HRESULT hr)
{
    switch (hr) {
    case DISP_E_UNKNOWNNAME:
    case DISP_E_MEMBERNOTFOUND: return QStringLiteral("Object doesn't support this property or method");
    case DISP_E_TYPEMISMATCH: return QStringLiteral("Type mismatch");
    case DISP_E_BADPARAMCOUNT: return QStringLiteral("Wrong number of arguments or invalid property assignment");
    case DISP_E_OVERFLOW: return QStringLiteral("Overflow");
    case DISP_E_PARAMNOTFOUND: return QStringLiteral("Parameter not found");
    // The cast to unsigned prints a negative HRESULT as its bit pattern, padded to eight digits:
    // E_FAIL gives "The call failed (0x80004005)".
    default: return QStringLiteral("The call failed (0x%1)").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'));
    }
}

}  // namespace

// The pointer is stored without ownership, so the factory must outlive its use by the hosts. Null
// returns to plain snapshots.
void HtmlSetDocumentFactory(HtmlDocumentFactory* factory) { g_factory = factory; }

namespace {
std::map<QString, HtmlHostControlFactory>& Controls()
{
    static std::map<QString, HtmlHostControlFactory> controls;
    return controls;
}
}  // namespace

void HtmlRegisterHostControl(const CString& classId, HtmlHostControlFactory factory)
{
    // Trimmed and lower-cased, as in the lookup in HandleCall; a change to one must be made to the
    // other. Registering the same id again replaces the factory.
    Controls()[Q(classId).trimmed().toLower()] = std::move(factory);
}

// Controls already created stay alive, because the hosts hold their own references to them.
void HtmlUnregisterHostControl(const CString& classId) { Controls().erase(Q(classId).trimmed().toLower()); }

bool HtmlIsPageDocument(IDispatch* object)
{
    if (!object) return false;
    void* p = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IHtmlPageSnapshot, &p)) && p) {
        // A successful query added a reference. Only the answer matters here, so it is given back
        // at once.
        static_cast<IUnknown*>(p)->Release();
        return true;
    }
    return g_factory && g_factory->IsDocument(object);
}

namespace mshtml {

// ---- page -------------------------------------------------------------------------------------

Page::Page(WebHost* h, QWebEngineProfile* profile) : QWebEnginePage(profile, h), host(h) {}

// Decide says whether the engine may go on. Its passed flag marks a program link that goes on
// merely to reach its scheme handler, where it is aborted. For the page's load state that counts
// as a stopped navigation, although the engine gets true.
bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    bool passed = false;
    bool ok = Decide(url, type, isMainFrame, passed);
    // A subframe's result must not touch rejectPending, because that flag describes the next
    // loadStarted of the main frame.
    if (!isMainFrame) return ok;
    // the engine reports a stopped main-frame navigation as a load that started and failed; a
    // program link let through to its handler ends the same way
    host->rejectPending = !ok || passed;
    // A navigation let through while that stopped one still shows as loading takes its place:
    // the engine reports no failure for the stopped one and no new start, only this one's end.
    if (ok && !passed && std::exchange(host->inPhantom, false)) host->BeginLoad();
    return ok;
}

namespace {

// Program links on their way from a page's navigation to the scheme handler, oldest first.
struct PassedLink
{
    // The fully encoded form, because ProgramLinkRequested finds the entry by exact comparison
    // with the same form.
    QString url;
    // Weak, since the view may close between the navigation and the scheme handler's request.
    QPointer<WebHost> host;
    // Stands in for the initiator that the engine does not name for a redirect of the program's
    // own navigation.
    bool fromProgram;
};
std::deque<PassedLink>& PassedLinks()
{
    static std::deque<PassedLink> links;
    return links;
}
// An entry whose request never arrives is not removed by anything else, so a seventeenth link
// pushes out the oldest.
constexpr size_t kMaxPassedLinks = 16;

// A program link as the page wrote it, from the URL's encoded form: the engine encoded it once.
// A lone "%" in the engine's text makes the URL class encode every "%" once more; such a text
// has nothing but "%25" escapes, and it is decoded twice.
std::string LinkText(const std::string& encoded)
{
    // True for a "%" that does not begin a valid escape: in "50%" nothing follows, in "%zz" no hex
    // digits do. The casts are needed because isxdigit is undefined for negative char values.
    auto lone = [](const std::string& s, size_t i) {
        return i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
               !std::isxdigit(static_cast<unsigned char>(s[i + 2]));
    };
    bool only25 = true;
    for (size_t i = encoded.find('%'); i != std::string::npos && only25; i = encoded.find('%', i + 1))
        only25 = encoded.compare(i, 3, "%25") == 0;
    std::string once = HtmlPercentDecode(encoded);
    bool hasLone = false;
    for (size_t i = once.find('%'); i != std::string::npos && !hasLone; i = once.find('%', i + 1)) hasLone = lone(once, i);
    // Both signs are needed. "100%25&a%2520b" has only "%25" escapes and decodes to "100%&a%20b",
    // whose first "%" is lone, so a second pass turns "%20" into a space. "a%2520b" decodes to
    // "a%20b" with no lone "%", so it stays there: the page really wrote an escaped percent sign.
    return only25 && hasLone ? HtmlPercentDecode(once) : once;
}

}  // namespace

// The order of the tests matters. Hops are recorded first because the link test needs them;
// program links come before approvals, so an approval cannot let one load; subframes leave before
// the owner is asked. What remains is either put to the owner at once or stopped until the
// snapshot is in.
bool Page::Decide(const QUrl& url, NavigationType type, bool isMainFrame, bool& passed)
{
    if (isMainFrame) {
        // a redirect adds a hop to the navigation; anything else starts a new one
        if (type == NavigationTypeRedirect) {
            // Checks the hop being left, not the new address. For A redirecting to B and B to a
            // program link, the first redirect checks A and the second checks B, so the link finds
            // the whole chain judged.
            hopsTrusted = hopsTrusted && HtmlIsTrustedUrl(C(lastHop.toString()));
        } else {
            hopsTrusted = true;
            fromProgram = false;
        }
        lastHop = url;
    }
    if (HtmlIsProgramLink(C(url.toString()))) {
        // Only the main frame of a trusted page may start the program's links, and only when the
        // frame that started the navigation and every hop on its way are trusted; from anywhere
        // else the link does nothing. The engine names the initiator to the scheme handler only:
        // the link goes on to it and ends there.
        if (!isMainFrame || !hopsTrusted || !HtmlIsTrustedUrl(C(this->url().toString()))) return false;
        auto& links = PassedLinks();
        // Dropping the oldest entry only makes that link do nothing: its handler finds no match
        // and returns.
        if (links.size() >= kMaxPassedLinks) links.pop_front();
        // a redirect of the program's own navigation has no initiator: the program started it
        links.push_back(PassedLink{url.toString(QUrl::FullyEncoded), QPointer<WebHost>(host),
                                   type == NavigationTypeRedirect && fromProgram});
        passed = true;
        return true;
    }
    if (!isMainFrame) return true;
    CString sys = WebHost::PageToSystem(url);
    // Load and a page's "nav" call leave an entry here. It is erased on use, so it lets one
    // navigation through without asking the owner again.
    auto it = host->approved.find(url.toString());
    if (it != host->approved.end()) {
        host->approved.erase(it);
        auto again = host->reissued.find(url.toString());
        // A navigation the page began is issued again through Load and then looks typed. The entry
        // in reissued keeps it from being taken for the program's own, which would spare a later
        // program link the initiator check.
        const bool pages = again != host->reissued.end();
        if (pages) host->reissued.erase(again);
        fromProgram = type == NavigationTypeTyped && !pages;
        return true;
    }
    // The navigation was already let through at its first hop, so its redirects are not put to the
    // owner.
    if (type == NavigationTypeRedirect) return true;
    BOOL cancel = FALSE;
    CByteArray post;
    // No snapshot is needed or possible in these cases, so the owner can be asked directly and its
    // answer returned to the engine.
    if (type == NavigationTypeBackForward || type == NavigationTypeReload || !HtmlIsTrustedUrl(C(this->url().toString()))) {
        // the program's own history steps took the page's snapshot before they started
        host->owner->OnBeforeNavigate2(sys.GetString(), 0, u"", post, u"", &cancel);
        return !cancel;
    }
    // a trusted page leaves by script or markup: take its inputs first, then go again
    QPointer<WebHost> h(host);
    host->WithSnapshot([h, url, sys] {
        if (!h) return;
        BOOL cancel = FALSE;
        CByteArray post;
        h->owner->OnBeforeNavigate2(sys.GetString(), 0, u"", post, u"", &cancel);
        if (cancel) return;
        // Recorded before Load, so that Decide finds both entries when the engine asks about the
        // new request.
        h->reissued.insert(url.toString());
        h->Load(url);
    }, true);
    // The engine needs its answer now, while the snapshot arrives later. This request is therefore
    // stopped, its load signals are swallowed as a phantom load, and the callback starts the
    // navigation anew if the owner agrees.
    return false;
}

bool Page::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                            QString* result)
{
    // A prompt blocks the page's script until it is answered, which makes it usable as a
    // synchronous call: the reply comes back as the prompt's return value. Other prompts keep
    // their normal dialog.
    if (msg != kPromptMarker) return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    // the channel of pages on another origin (the LMS): the engine names the caller's origin
    WebHost::Call call;
    // The caller's origin, the call's form and the token must all hold. The token ties the call to
    // this host. Returning false looks to the page like a cancelled prompt.
    if (!HtmlIsTrustedUrl(C(securityOrigin.toString())) || !WebHost::ParseCall(defaultValue.toUtf8(), call) ||
        call.msg.value(QStringLiteral("t")).toString() != QString::fromStdString(host->token))
        return false;
    *result = QString::fromUtf8(host->HandleCall(call, true));
    return true;
}

void Page::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                    const QString& sourceId)
{
    if (message.startsWith(kAsyncMarker)) {
        // a call made while the page goes: no answer is possible any more
        WebHost::Call call;
        // A call that fails a test here is dropped without reaching the console log. The checks
        // use the page's address, as this signal carries no security origin.
        if (WebHost::ParseCall(message.mid(kAsyncMarker.size()).toUtf8(), call) &&
            call.msg.value(QStringLiteral("t")).toString() == QString::fromStdString(host->token) &&
            HtmlIsTrustedUrl(C(url().toString())))
            host->HandleCall(call, false);
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, sourceId);
}

// Takes the first navigation of a new window and decides where it goes.
class NewWindowCatcher : public QWebEnginePage
{
public:
    // The host is the parent, so a catcher whose window never navigates is deleted with it.
    NewWindowCatcher(WebHost* h, QWebEngineProfile* p) : QWebEnginePage(p, h), host(h) {}
    WebHost* host;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // An empty address is refused without using up the catcher, which goes on waiting for the
        // real one.
        if (isMainFrame && !url.isEmpty()) {
            QPointer<WebHost> h(host);
            QString text = url.toString();
            // Deletion is deferred because the engine is still inside a call to this page.
            deleteLater();
            if (h && !HtmlIsProgramLink(C(text))) h->owner->OnNewWindow(WebHost::PageToSystem(url).GetString());
        }
        return false;
    }
};

// The engine needs a page object to go on with the new window. This one loads nothing and merely
// passes the address to the owner's OnNewWindow.
QWebEnginePage* Page::createWindow(WebWindowType) { return new NewWindowCatcher(host, profile()); }

// ---- view -------------------------------------------------------------------------------------

View::View(WebHost* h) : host(h) {}

void View::contextMenuEvent(QContextMenuEvent* e) { host->ReportContextMenu(e); }

void WebHost::ReportContextMenu(QContextMenuEvent* e)
{
    QWebEngineContextMenuRequest* req = view->lastContextMenuRequest();
    DWORD kind = CONTEXT_MENU_DEFAULT;
    if (req) {
        // The first match wins, so an editable field outranks selected text, which outranks a link
        // and then an image. A picture inside a link is therefore reported as an anchor.
        if (req->isContentEditable()) kind = CONTEXT_MENU_CONTROL;
        else if (!req->selectedText().isEmpty()) kind = CONTEXT_MENU_TEXTSELECT;
        else if (req->linkUrl().isValid() && !req->linkUrl().isEmpty()) kind = CONTEXT_MENU_ANCHOR;
        else if (req->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage) kind = CONTEXT_MENU_IMAGE;
    }
    POINT pt{e->globalPos().x(), e->globalPos().y()};
    // S_OK means the owner dealt with the menu. Otherwise the engine's standard menu is shown;
    // popup returns at once, so the menu has to delete itself on closing.
    if (owner->OnShowContextMenu(kind, &pt, nullptr, nullptr) == S_OK) return;
    QMenu* menu = view->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// ---- host -------------------------------------------------------------------------------------

WebHost::WebHost(CHtmlView* o) : owner(o)
{
    // Two 64-bit numbers from the system generator, written in base 36, at most 13 characters
    // each. Calls are matched to their host by this token, so it must be hard to guess and must
    // not repeat.
    quint64 a = QRandomGenerator::system()->generate64(), b = QRandomGenerator::system()->generate64();
    token = QString::number(a, 36).toStdString() + QString::number(b, 36).toStdString();
    Hosts()[QString::fromStdString(token)] = this;
    view = new View(this);
    page = new Page(this, Profile());
    view->setPage(page);
    // Needs both the token and the page to exist, and must run before the first load, since
    // scripts are injected when a document is created.
    InstallScripts();
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        // Consumes the flag left by acceptNavigationRequest. A stopped navigation becomes a
        // phantom load: its progress and its end are hidden from the owner, and the current page's
        // objects and bases survive.
        if (std::exchange(rejectPending, false)) {
            inPhantom = true;
            return;
        }
        BeginLoad();
    });
    connect(page, &QWebEnginePage::loadProgress, this, [this](int p) {
        if (busy && !inPhantom) owner->OnProgressChange(p, 100);
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        if (std::exchange(inPhantom, false)) return;
        // Cleared before the owner is told, so that a snapshot requested from OnDocumentComplete
        // is really taken. The result flag is ignored: failed loads complete in the same way.
        busy = false;
        approved.clear();  // what was allowed for this load is used up
        reissued.clear();
        UpdateCommandState();
        CString url = PageToSystem(page->url());
        owner->OnNavigateComplete2(url.GetString());
        owner->OnDocumentComplete(url.GetString());
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl&) { UpdateCommandState(); });
    connect(page, &QWebEnginePage::titleChanged, this,
            [this](const QString& t) { owner->OnTitleChange(C(t).GetString()); });
    connect(page, &QWebEnginePage::linkHovered, this,
            [this](const QString& t) { owner->OnStatusTextChange(C(t).GetString()); });
}

WebHost::~WebHost()
{
    // Removed first, so that FromToken cannot hand out a host that is being destroyed.
    Hosts().erase(QString::fromStdString(token));
    delete view;  // the page goes with the view's parent chain only when it is its own: delete it
    delete page;
}

WebHost* WebHost::FromToken(const QString& t)
{
    auto it = Hosts().find(t);
    // Null is an ordinary result: a queued call may arrive after its view has closed.
    return it == Hosts().end() ? nullptr : it->second;
}

void WebHost::ProgramLinkRequested(const QUrl& url, const QUrl& initiator)
{
    auto& links = PassedLinks();
    const QString key = url.toString(QUrl::FullyEncoded);
    // The oldest entry with the same address is taken and then erased, so one permitted navigation
    // starts the link once.
    auto it = std::find_if(links.begin(), links.end(), [&](const PassedLink& l) { return l.url == key; });
    // not a navigation a page of ours let through (a picture, a frame's own link)
    if (it == links.end()) return;
    QPointer<WebHost> h = it->host;
    const bool fromProgram = it->fromProgram;
    links.erase(it);
    // This completes the checks begun in Decide, where the initiator was not known yet. An entry
    // marked fromProgram passes without one.
    if (!h || !(fromProgram || HtmlIsTrustedUrl(C(initiator.toString())))) return;
    CString text = C(QString::fromUtf8(LinkText(key.toStdString())));
    // carried out from the program's own loop, so that it may open modal windows
    QMetaObject::invokeMethod(
        h.data(),
        [h, text] {
            if (!h) return;
            BOOL cancel = FALSE;
            CByteArray post;
            // Nothing is left to load at this point, so the owner's cancel answer has no effect.
            h->owner->OnBeforeNavigate2(text.GetString(), 0, u"", post, u"", &cancel);
        },
        Qt::QueuedConnection);
}

void WebHost::InstallScripts()
{
    // the external object's members, so that properties read as values and methods as functions
    QJsonObject members;
    IDispatch* ext = nullptr;
    if (owner->OnGetExternal(&ext) == S_OK && ext) {
        if (CCmdTarget* t = CCmdTarget::FromIDispatch(ext)) {
            // Walks from the most derived class to its bases. Since a name already present is
            // skipped, a derived member hides a base member of the same name.
            for (const AFX_DISPMAP* map = t->GetDispatchMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
                for (const AFX_DISPMAP_ENTRY* e = map->lpEntries; e->lpszName; ++e) {
                    QString name = Q(e->lpszName);
                    // Keys are lower-cased so that names differing only in case meet. A property
                    // Score that needs no document becomes "score":["Score","p",0]; the original
                    // spelling is kept as the first element.
                    if (!members.contains(name.toLower()))
                        members.insert(name.toLower(), QJsonArray{name, e->kind == afxDispProperty ? "p" : "m",
                                                                  owner->CallNeedsDocument(e->lpszName) ? 1 : 0});
                }
            }
        }
        ext->Release();
    }
    QString src = InjectedScriptSource();
    src.replace(QLatin1String("@TOKEN@"), QString::fromStdString(token));
    // Compact JSON is also a valid script literal, so the table can stand directly in the source.
    src.replace(QLatin1String("@MEMBERS@"), QString::fromUtf8(QJsonDocument(members).toJson(QJsonDocument::Compact)));
    src.replace(QLatin1String("@LMS@"), Q(HtmlGetLmsOrigin()));
    QWebEngineScript s;
    s.setName(QStringLiteral("vx-external"));
    s.setSourceCode(src);
    // At document creation and in the main world, so the object is there before the page's own
    // scripts run and is visible to them; subframes get it too.
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(true);
    // Clearing first makes a repeated call replace the script instead of adding a second copy.
    page->scripts().clear();
    page->scripts().insert(s);
}

// Reached from loadStarted, or from acceptNavigationRequest when a real navigation replaces a
// phantom one. Object ids are not restarted, so an id from the old page cannot name a control of
// the new one. A page that names a cleared base is told to send its document again.
void WebHost::BeginLoad()
{
    busy = true;
    hostObjects.clear();  // the controls of the page that goes
    bases.clear();
    owner->OnProgressChange(0, 100);
}

void WebHost::Load(const QUrl& url)
{
    // Must come before load, and in the same text form that Decide looks up.
    approved.insert(url.toString());
    busy = true;  // busy from the request on, as the program's waits expect
    page->load(url);
}

void WebHost::WithSnapshot(std::function<void()> then, bool navigation)
{
    // Tested before the busy check, so a step that arrives during a snapshot keeps its place
    // behind the earlier ones. A newer navigation disarms older ones but not other steps: with a
    // print, A and B waiting, the print and B run.
    if (!waiting.empty()) {
        if (navigation)
            for (WaitingStep& w : waiting)
                if (w.navigation) w.run = nullptr;
        waiting.push_back({std::move(then), navigation});
        return;
    }
    // A page that is loading or fails the address check gives no snapshot, so the step runs at
    // once with the document as it stands.
    if (busy || !HtmlIsTrustedUrl(C(page->url().toString()))) {
        then();
        return;
    }
    waiting.push_back({std::move(then), navigation});
    const unsigned serial = ++snapshotSerial;
    QPointer<WebHost> self(this);
    auto finish = [self, serial] {
        // The page's answer and the timer both call this, and the first one does the work. The
        // serial stops a late timer of snapshot 5 from releasing the steps that wait for snapshot
        // 6.
        if (!self || self->snapshotSerial != serial || self->waiting.empty()) return;
        // The queue is emptied before the steps run, so a step that calls WithSnapshot starts a
        // new one instead of growing the list being walked.
        std::vector<WaitingStep> steps = std::exchange(self->waiting, {});
        for (WaitingStep& w : steps)
            if (w.run) w.run();
    };
    // A page without the function yields an empty string, which leaves the last document in place.
    page->runJavaScript(QStringLiteral("typeof __vxSnapshot === 'function' ? __vxSnapshot() : ''"),
                        QWebEngineScript::MainWorld, [self, finish](const QVariant& v) {
                            if (!self) return;
                            if (!v.toString().isEmpty()) {
                                std::string error;
                                if (CComPtr<IDispatch> d = DocumentFromSnapshot(self, QJsonValue(v.toString()), error))
                                    self->document = d;
                            }
                            finish();
                        });
    QTimer::singleShot(2000, this, finish);  // a page that does not answer does not hold the program up
}

std::string WebHost::Journal() const { return g_factory && document ? g_factory->Journal(document) : std::string(); }

QUrl WebHost::SystemToPage(const CString& url) const { return QUrl(Q(HtmlMapUrl(url, HtmlUrlForm::Package))); }

CString WebHost::PageToSystem(const QUrl& url) { return HtmlMapUrl(C(url.toString()), HtmlUrlForm::File); }

void WebHost::UpdateCommandState()
{
    bool back = page->history()->canGoBack(), fwd = page->history()->canGoForward();
    // Stored before the owner is notified, so a handler that reads the flags sees the new values.
    canBack = back;
    canForward = fwd;
    owner->OnCommandStateChange(CSC_NAVIGATEFORWARD, fwd);
    owner->OnCommandStateChange(CSC_NAVIGATEBACK, back);
    // the browser's events reach the program outside its message queue: a message behind them
    // lets the idle pass bring the commands' buttons and menus up to date
    if (owner->m_hWnd) ::PostMessage(owner->m_hWnd, WM_NULL, 0, 0);
}

namespace {

void ToVariant(mshtml::WebHost* host, const QJsonValue& v, CComVariant& out, std::vector<CComPtr<IDispatch>>& docs,
               const std::map<int, CComPtr<IDispatch>>& objects, std::string& error,
               std::map<qint64, mshtml::WebHost::Pieces>& pieces, const std::vector<std::string>& snapshots)
{
    // Leaves VT_EMPTY as the result for whatever is not set below, such as undefined, an array or
    // an unknown object id.
    VariantClear(&out);
    switch (v.type()) {
    case QJsonValue::Bool:
        out.vt = VT_BOOL;
        out.boolVal = v.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case QJsonValue::Double: {
        double d = v.toDouble();
        if (d == static_cast<double>(static_cast<LONG>(d)) && d >= -2147483648.0 && d <= 2147483647.0) {
            out.vt = VT_I4;
            out.lVal = static_cast<LONG>(d);
        } else {
            out.vt = VT_R8;
            out.dblVal = d;
        }
        break;
    }
    case QJsonValue::String: {
        QString s = v.toString();
        out.vt = VT_BSTR;
        // Allocated by length, so embedded null characters survive; the VARIANT owns the string.
        out.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.utf16()), static_cast<UINT>(s.size()));
        break;
    }
    case QJsonValue::Null: out.vt = VT_NULL; break;
    case QJsonValue::Object: {
        QJsonObject o = v.toObject();
        if (o.contains(QStringLiteral("doc"))) {
            CComPtr<IDispatch> d = DocumentFromSnapshot(host, o.value(QStringLiteral("doc")), error, &pieces, &snapshots);
            // The error text is already set, and HandleCall stops on it before anything is
            // invoked.
            if (!d) return;
            // HandleCall needs the document after the call for its journal, so docs holds one
            // reference and the VARIANT gets its own below.
            docs.push_back(d);
            out.vt = VT_DISPATCH;
            out.pdispVal = d.p();
            out.pdispVal->AddRef();
        } else if (o.contains(QStringLiteral("foreign"))) {
            out.vt = VT_DISPATCH;
            out.pdispVal = new ForeignObject;
            out.pdispVal->AddRef();
        } else if (o.contains(QStringLiteral("obj"))) {
            auto it = objects.find(o.value(QStringLiteral("obj")).toInt());
            if (it != objects.end()) {
                out.vt = VT_DISPATCH;
                out.pdispVal = it->second.p();
                out.pdispVal->AddRef();
            }
        }
        break;
    }
    default: break;
    }
}

}  // namespace

bool WebHost::ParseCall(QByteArrayView utf8, Call& out)
{
    out = Call{};
    // The call is a JSON head followed by snapshots, with byte 1 in front of each. JSON must
    // escape control characters inside strings, so the byte cannot occur within the head. A head
    // followed by \x01 A \x01 B gives the snapshots A and B.
    qsizetype cut = utf8.indexOf('\x01');
    QJsonParseError error{};
    const QJsonDocument head = QJsonDocument::fromJson(cut < 0 ? utf8.toByteArray() : utf8.first(cut).toByteArray(), &error);
    // The head must be an object; on failure the caller gets false and an emptied call without
    // snapshots.
    if (error.error != QJsonParseError::NoError || !head.isObject()) return false;
    out.msg = head.object();
    while (cut >= 0) {
        const qsizetype from = cut + 1;
        cut = utf8.indexOf('\x01', from);
        const QByteArrayView part = cut < 0 ? utf8.sliced(from) : utf8.sliced(from, cut - from);
        out.snapshots.emplace_back(part.data(), static_cast<size_t>(part.size()));
    }
    return true;
}

QByteArray WebHost::HandleCall(const Call& call, bool wantReply)
{
    const QJsonObject& msg = call.msg;
    auto fail = [](const QString& text) {
        // A JSON document cannot be a bare string here, so the text is quoted inside a one-element
        // array and the brackets are cut off: ["a"] becomes "a", giving {"x":"a"}.
        return QByteArray("{\"x\":") + QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + "}";
    };
    if (msg.contains(QStringLiteral("piece"))) {
        // one piece of a large snapshot: in order, bounded in number and size
        QJsonObject p = msg.value(QStringLiteral("piece")).toObject();
        qint64 sid = static_cast<qint64>(p.value(QStringLiteral("sid")).toDouble(-1));
        int k = p.value(QStringLiteral("k")).toInt(-1), of = p.value(QStringLiteral("of")).toInt(-1);
        Pieces& got = pieces[sid];
        // Piece 0 starts the set afresh, discarding an unfinished one under the same number.
        if (k == 0) got = Pieces{of, 0, {}};
        std::string text = p.value(QStringLiteral("text")).toString().toStdString();
        // For a count of 3 the indexes must come as 0, 1, 2 with the same count each time. A gap,
        // a repeat or too much text erases the set, so the page must begin again at piece 0.
        if (of < 1 || of > kMaxPieces || got.of != of || k != got.next || got.text.size() + text.size() > kSnapshotLimit) {
            pieces.erase(sid);
            return fail(QStringLiteral("The page's document could not be sent."));
        }
        got.text += text;
        ++got.next;
        return "{\"r\":{\"u\":1}}";
    }
    QString kind = msg.value(QStringLiteral("k")).toString();
    std::vector<CComPtr<IDispatch>> docs;
    // The destructor covers the many returns below. It stands after the branch for pieces, because
    // those messages must leave the map intact for the call that follows them.
    struct DropPieces
    {
        std::map<qint64, Pieces>& p;
        ~DropPieces() { p.clear(); }  // pieces no call claimed go with the call
    } dropPieces{pieces};
    std::vector<CComVariant> args;
    std::string error;
    // Reset for this call; DocumentFromSnapshot sets it if it stores a new base.
    keptSid = -1;
    auto unread = [&] {
        // nothing was called yet: the page sends its document again, whole
        if (error == kBaseGone) return QByteArray("{\"resend\":1}");
        return fail(QStringLiteral("The page's document could not be read: ") + QString::fromStdString(error));
    };
    for (const QJsonValue& a : msg.value(QStringLiteral("a")).toArray()) {
        args.emplace_back();
        ToVariant(this, a, args.back(), docs, hostObjects, error, pieces, call.snapshots);
        // Arguments are read completely before the target is invoked, so asking the page to repeat
        // the call cannot run it twice.
        if (!error.empty()) return unread();
    }
    if (msg.contains(QStringLiteral("d"))) {
        CComPtr<IDispatch> d = DocumentFromSnapshot(this, msg.value(QStringLiteral("d")), error, &pieces, &call.snapshots);
        if (!d) return unread();
        docs.push_back(d);
    }
    // Copied because the invoked program code may let another call in, and that call would reset
    // the member.
    const qint64 kept = keptSid;
    // Set before the invocation, so the program sees the state the page had when it called. A
    // document among the arguments comes before the one in "d".
    if (!docs.empty()) document = docs.front();

    QByteArray value;
    if (kind == QLatin1String("host")) {
        // an object element asks for its control: only registered class ids get one
        auto it = Controls().find(msg.value(QStringLiteral("c")).toString().trimmed().toLower());
        CComPtr<IDispatch> control = it == Controls().end() ? CComPtr<IDispatch>() : it->second();
        // An unregistered class id is not an error: the page gets null in place of an object
        // number.
        if (!control) return "{\"r\":null}";
        int hid = nextHostObject++;
        hostObjects[hid] = control;
        return "{\"r\":" + QByteArray::number(hid) + "}";
    }
    if (kind == QLatin1String("nav")) {
        QString raw = msg.value(QStringLiteral("u")).toString();
        QUrl u(raw);
        // A program link is passed on as the page wrote it; other addresses are converted to the
        // owner's form.
        CString sys = HtmlIsProgramLink(C(raw)) ? C(raw) : PageToSystem(u);
        CString target = C(msg.value(QStringLiteral("tf")).toString());
        BOOL cancel = FALSE;
        CByteArray post;
        owner->OnBeforeNavigate2(sys.GetString(), 0, target.GetString(), post, u"", &cancel);
        // The page navigates after this reply, and the approval keeps Decide from asking the owner
        // a second time. Program links get none, since Decide treats them separately.
        if (!cancel && !HtmlIsProgramLink(sys)) approved.insert(u.toString());
        value = cancel ? "false" : "true";
    } else {
        CComPtr<IDispatch> target;
        int id = msg.value(QStringLiteral("o")).toInt();
        // Zero means the external object, and is also what an absent "o" yields. Other numbers
        // come from hostObjects and stop working when a new load begins.
        if (id == 0) {
            IDispatch* ext = nullptr;
            if (owner->OnGetExternal(&ext) == S_OK && ext) target.Attach(ext);
        } else if (auto it = hostObjects.find(id); it != hostObjects.end()) {
            target = it->second;
        }
        if (!target) return fail(QStringLiteral("The object is not available."));
        // Anything other than get or put may resolve to a method or to a property read, so
        // properties with parameters can be written as calls.
        WORD flags = kind == QLatin1String("get") ? DISPATCH_PROPERTYGET
                     : kind == QLatin1String("put") ? DISPATCH_PROPERTYPUT
                                                    : static_cast<WORD>(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
        CString name = C(msg.value(QStringLiteral("n")).toString());
        CComVariant result;
        CString message;
        HRESULT hr = AfxDispatchInvoke(target, name.GetString(), flags, args, &result, &message);
        if (hr == DISP_E_EXCEPTION) return fail(Q(message));
        if (FAILED(hr)) return fail(ErrorText(hr));
        if (!wantReply) return {};
        switch (result.vt) {
        // An object with "u" stands for undefined, which JSON cannot express and which must stay
        // distinct from null.
        case VT_EMPTY: value = "{\"u\":1}"; break;
        case VT_NULL: value = "null"; break;
        case VT_BOOL: value = result.boolVal ? "true" : "false"; break;
        case VT_I2: value = QByteArray::number(result.iVal); break;
        case VT_I4:
        case VT_INT: value = QByteArray::number(result.lVal); break;
        case VT_UI1: value = QByteArray::number(result.bVal); break;
        case VT_R8: value = QJsonDocument(QJsonArray{result.dblVal}).toJson(QJsonDocument::Compact).mid(1).chopped(1); break;
        case VT_BSTR: {
            // A null BSTR counts as an empty string: its length is 0 and the literal replaces the
            // pointer.
            QString s = QString::fromUtf16(result.bstrVal ? result.bstrVal : u"", SysStringLen(result.bstrVal));
            value = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            break;
        }
        case VT_DISPATCH:
            if (!result.pdispVal) value = "null";
            else {
                // The host keeps a reference until the next load, so the page can call the object
                // by number. Returning the same object twice gives two numbers.
                int hid = nextHostObject++;
                hostObjects[hid] = result.pdispVal;
                value = "{\"obj\":" + QByteArray::number(hid) + "}";
            }
            break;
        default: value = "{\"u\":1}"; break;
        }
    }
    if (!wantReply) return {};
    // The reply is assembled as text: a result of 5 with base 12 kept gives {"r":5,"kept":12}.
    QByteArray reply = "{\"r\":" + value;
    if (kept >= 0) reply += ",\"kept\":" + QByteArray::number(kept);
    if (g_factory) {
        for (auto& d : docs) {
            // Journals are inserted unquoted, so they must be valid JSON. The first one that is
            // not empty ends the loop.
            std::string j = g_factory->Journal(d);
            if (!j.empty()) {
                reply += ",\"journal\":";
                reply += QByteArray::fromStdString(j);
                break;
            }
        }
    }
    reply += '}';
    return reply;
}

// ---- printing ---------------------------------------------------------------------------------

namespace {

// The template's style sheets and its header and footer markup, with the page's title, address
// and the date filled in.
QString TemplateScript(const QString& path, const QString& title, const QString& url)
{
    QFile f(path);
    // An empty script makes Print go on without a template.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString html = QString::fromUtf8(f.readAll());
    QString css;
    // The lazy match ends each block at its own closing tag, and the dot option lets a block span
    // lines.
    QRegularExpression style(QStringLiteral("<style[^>]*>(.*?)</style>"),
                             QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    for (auto it = style.globalMatch(html); it.hasNext();) css += it.next().captured(1);
    auto part = [&](const char* id) {
        QRegularExpression re(QStringLiteral("<template[^>]*id=\"%1\"[^>]*>(.*?)</template>").arg(QLatin1String(id)),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        // Without a matching template element this is empty, and the script then adds no header or
        // footer.
        QString s = re.match(html).captured(1);
        // Title and address become part of markup, so characters such as "<" are escaped first.
        s.replace(QLatin1String("{title}"), title.toHtmlEscaped());
        s.replace(QLatin1String("{url}"), url.toHtmlEscaped());
        s.replace(QLatin1String("{date}"), QDate::currentDate().toString(Qt::ISODate));
        return s;
    };
    // Passed to the script as a JSON array, which takes care of quotes and line breaks in the
    // markup.
    QJsonArray parts{css, part("vx-print-header"), part("vx-print-footer")};
    return QStringLiteral(
               "(function(p){var d=document;function add(tag,html,where){var e=d.createElement(tag);"
               "e.setAttribute('data-vx-print','');e.innerHTML=html;"
               "if(where==='head')(d.head||d.documentElement).appendChild(e);"
               "else if(where==='top')d.body.insertBefore(e,d.body.firstChild);else d.body.appendChild(e);}"
               "add('style',p[0],'head');if(p[1])add('div',p[1],'top');if(p[2])add('div',p[2],'end');})(%1)")
        .arg(QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact)));
}

// Finds the added elements by the attribute that the insertion script puts on them.
const char kRemoveTemplate[] =
    "Array.prototype.forEach.call(document.querySelectorAll('[data-vx-print]'),function(e){e.remove();})";

}  // namespace

void WebHost::Print(DWORD command, DWORD option, const CString* templatePath)
{
    // Set back to TRUE by finish, which therefore has to be reached on each way out, cancelled
    // dialogs included.
    owner->m_printDone = FALSE;
    QString script = templatePath ? TemplateScript(Q(*templatePath), page->title(), page->url().toString()) : QString();
    bool templated = !script.isEmpty();
    auto finish = [this, templated] {
        if (templated) page->runJavaScript(QString::fromLatin1(kRemoveTemplate), QWebEngineScript::ApplicationWorld);
        owner->m_printDone = TRUE;
    };
    QEventLoop wait;
    if (templated) {
        // the copy that prints carries the template; the page the user sees gets it back off after
        page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&wait](const QVariant&) { wait.quit(); });
        wait.exec();
    }
    if (!owner->m_printFile.IsEmpty()) {
        QString out = Q(owner->m_printFile);
        // Single shot, so that this job's finish does not run again for a later one.
        connect(page, &QWebEnginePage::pdfPrintingFinished, this, [finish](const QString&, bool) { finish(); },
                Qt::SingleShotConnection);
        page->printToPdf(out);
        return;
    }
    // Shared, because printing goes on after this method returns; the printFinished connection
    // below holds the printer until then.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (command == OLECMDID_PRINTPREVIEW) {
        QPrintPreviewDialog dlg(printer.get(), view);
        // The preview expects the pages to be drawn when this handler returns, and it can ask
        // repeatedly, for example after a change of paper. The local loop therefore waits for each
        // asynchronous print.
        connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
            QEventLoop loop;
            auto c = connect(view, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
            view->print(p);
            loop.exec();
            disconnect(c);
        });
        dlg.exec();
        // The template comes off only after the dialog closes, since repaints need it until then.
        finish();
        return;
    }
    if (option == OLECMDEXECOPT_PROMPTUSER) {
        QPrintDialog dlg(printer.get(), view);
        if (dlg.exec() != QDialog::Accepted) {
            // A cancelled dialog still has to remove the template and mark the job as done.
            finish();
            return;
        }
    }
    connect(view, &QWebEngineView::printFinished, this, [printer, finish](bool) { finish(); }, Qt::SingleShotConnection);
    view->print(printer.get());
}

}  // namespace mshtml

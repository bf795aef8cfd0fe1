// CHtmlView over the browser host.
#include "platform/mshtml/htmlview.h"
#include "platform/mshtml/qtstrings.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/nativehost.h"
#include "platform/mshtml/origins.h"
#include "platform/mshtml/packagescheme.h"
#include "platform/mshtml/webhost.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickWidget>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace {

// Keys that editing in a page needs go to the page before the frame's accelerators see them.
bool EditingKey(const MSG* m)
{
    if (m->message != WM_KEYDOWN) return false;  // Alt combinations come as system keys
    bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    UINT vk = static_cast<UINT>(m->wParam);
    if (ctrl) return vk == 'A' || vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Z' || vk == 'Y' || vk == VK_LEFT ||
                     vk == VK_RIGHT || vk == VK_HOME || vk == VK_END || vk == VK_BACK || vk == VK_DELETE;
    if (vk >= VK_F1 && vk <= VK_F12) return false;
    return true;
}
}  // namespace

namespace mshtml {

struct HostStart
{
    // The scheduled start goes with it. Deleted later when the start itself is running, since
    // the toolkit is still delivering the start's event to it then.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    bool running = false;
    std::function<void()> navigation;  // the last one asked for before the browser was made
    // Stands in for the browser's own texture widget until it comes, so that the window holding
    // the view is made for such children when it is first shown: a shown window would be made
    // again, and stacked over the dialogs already shown above it.
    QPointer<QWidget> placeholder;

    ~HostStart()
    {
        delete placeholder.data();
        if (running) context.release()->deleteLater();
    }
};

}  // namespace mshtml

IMPLEMENT_DYNAMIC(CHtmlView, CObject)

BEGIN_MESSAGE_MAP(CHtmlView, CView)
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() = default;

CHtmlView::~CHtmlView()
{
    m_start.reset();
    m_host.reset();
}

BOOL CHtmlView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       void* context)
{
    if (!CView::Create(className, windowName, style | WS_CLIPCHILDREN, rect, parent, id, context)) return FALSE;
    // The browser engine's cold start is long: the program's window shows first and the browser
    // comes on the event loop's next turn, unless a member needs it sooner.
    m_start = std::make_unique<mshtml::HostStart>();
    if (auto* host = static_cast<QWidget*>(AfxGetHostWidget(m_hWnd))) {
        m_start->placeholder = new QQuickWidget(host);
        m_start->placeholder->setVisible(false);
    }
    mshtml::HostStart* start = m_start.get();  // lives while its context does, or has run
    QTimer::singleShot(0, start->context.get(), [this, start] {
        start->running = true;
        Host();
    });
    return TRUE;
}

mshtml::WebHost* CHtmlView::Host() const
{
    if (m_host || !m_start) return m_host.get();
    std::unique_ptr<mshtml::HostStart> start = std::move(m_start);
    if (!::IsWindow(m_hWnd)) return nullptr;
    auto* self = const_cast<CHtmlView*>(this);
    m_host = std::make_unique<mshtml::WebHost>(self);
    AfxHostChildWidget(m_hWnd, static_cast<QWidget*>(m_host->view));
    if (::GetFocus() == m_hWnd) m_host->view->setFocus();
    if (start->navigation) start->navigation();
    return m_host.get();
}

void CHtmlView::OnSize(UINT, int, int)
{
    if (m_host) AfxFitHostedWidget(m_hWnd, static_cast<QWidget*>(m_host->view));
}

void CHtmlView::OnSetFocus(CWnd*)
{
    if (m_host) m_host->view->setFocus();
}

LRESULT CHtmlView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
        // input meant for the page: the browser gets the toolkit's own event
        if (AfxRedeliverNativeInput(m_hWnd, message)) return 0;
        break;
    default: break;
    }
    return CView::WindowProc(message, wParam, lParam);
}

BOOL CHtmlView::PreTranslateMessage(MSG* msg)
{
    if (EditingKey(msg)) {
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        return TRUE;
    }
    return CView::PreTranslateMessage(msg);
}

void CHtmlView::Navigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, LPCTSTR headers, LPVOID postedData,
                          DWORD postedDataLen)
{
    if (!url || (!m_host && !m_start)) return;
    BOOL cancel = FALSE;
    CByteArray post;
    if (postedData && postedDataLen) {
        post.SetSize(static_cast<INT_PTR>(postedDataLen));
        memcpy(post.GetData(), postedData, postedDataLen);
    }
    CString target = targetFrameName ? targetFrameName : u"", head = headers ? headers : u"";
    if (HtmlIsProgramLink(CString(url))) {
        // a program link leaves nothing: no snapshot needed
        OnBeforeNavigate2(url, flags, target.GetString(), post, head.GetString(), &cancel);
        return;
    }
    CString address = url;
    if (!m_host) {
        // asked before the browser is made: issued then, the last request winning as in a browser
        std::vector<BYTE> data(post.GetData(), post.GetData() + post.GetSize());
        m_start->navigation = [this, address, flags, target, head, data]() mutable {
            Navigate2(address.GetString(), flags, target.GetString(), head.GetString(),
                      data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()));
        };
        return;
    }
    auto started = std::make_shared<bool>(false);
    m_host->WithSnapshot([this, address, flags, target, head, post, started]() mutable {
        *started = true;
        BOOL cancel = FALSE;
        OnBeforeNavigate2(address.GetString(), flags, target.GetString(), post, head.GetString(), &cancel);
        if (cancel) {
            m_host->busy = false;
            return;
        }
        m_host->Load(m_host->SystemToPage(address));
    }, true);
    if (!*started) m_host->busy = true;  // busy while the page's snapshot is taken
}

void CHtmlView::GoBack()
{
    if (!Host()) return;
    QWebEngineHistory* h = m_host->page->history();
    if (!h->canGoBack()) return;
    m_host->WithSnapshot([this] { m_host->page->history()->back(); }, true);
}

void CHtmlView::GoForward()
{
    if (!Host()) return;
    QWebEngineHistory* h = m_host->page->history();
    if (!h->canGoForward()) return;
    m_host->WithSnapshot([this] { m_host->page->history()->forward(); }, true);
}

void CHtmlView::Refresh()
{
    if (!Host()) return;
    m_host->WithSnapshot([this] { m_host->page->triggerAction(QWebEnginePage::Reload); }, true);
}

void CHtmlView::Stop()
{
    if (Host()) m_host->page->triggerAction(QWebEnginePage::Stop);
}

BOOL CHtmlView::GetBusy() const { return Host() && m_host->busy; }

CString CHtmlView::GetLocationURL() const
{
    return Host() ? mshtml::WebHost::PageToSystem(m_host->page->url()) : CString();
}

CString CHtmlView::GetLocationName() const
{
    if (!Host()) return CString();
    QString t = m_host->page->title();
    return t.isEmpty() ? GetLocationURL() : C(t);
}

BOOL CHtmlView::LoadFromResource(LPCTSTR resource)
{
    if (!resource || (!m_host && !m_start)) return FALSE;
    CString url = GetBuiltInPageUrl(resource);
    if (!m_host) {
        m_start->navigation = [this, url] { m_host->Load(QUrl(Q(url))); };
        return TRUE;
    }
    m_host->Load(QUrl(Q(url)));
    return TRUE;
}

IDispatch* CHtmlView::GetHtmlDocument() const
{
    if (!Host() || !m_host->document) return nullptr;
    m_host->document->AddRef();
    return m_host->document;
}

void CHtmlView::RefreshHtmlDocument(std::function<void()> then)
{
    if (!Host()) {
        if (then) then();
        return;
    }
    m_host->WithSnapshot(std::move(then));
}

void CHtmlView::ApplyHtmlDocumentChanges(std::function<void(int)> done)
{
    std::string journal = Host() ? m_host->Journal() : std::string();
    if (journal.empty()) {
        if (done) done(-1);
        return;
    }
    QString script = QStringLiteral("typeof __vxApply === 'function' ? __vxApply(%1) : -1")
                         .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(journal)})
                                                    .toJson(QJsonDocument::Compact)
                                                    .mid(1)
                                                    .chopped(1)));
    m_host->page->runJavaScript(script, QWebEngineScript::MainWorld, [done](const QVariant& v) {
        if (done) done(v.isValid() ? v.toInt() : -1);
    });
}

BOOL CHtmlView::HasDocument() const { return Host() && !m_host->busy && !m_host->page->url().isEmpty(); }

BOOL CHtmlView::ExecDocumentCommand(DWORD command, DWORD option, const CString* templatePath)
{
    if (!HasDocument() || (command != OLECMDID_PRINT && command != OLECMDID_PRINTPREVIEW)) return FALSE;
    m_host->Print(command, option, templatePath);
    return TRUE;
}

void CHtmlView::RunIsolatedScript(const CString& script, std::function<void(const std::string&)> done)
{
    if (!Host()) return;
    m_host->page->runJavaScript(Q(script), QWebEngineScript::ApplicationWorld, [done](const QVariant& v) {
        if (done) done(v.toString().toStdString());
    });
}

IDispatch* CHtmlView::GetHostObject(const CString& hostId) const
{
    if (!Host()) return nullptr;
    auto it = m_host->hostObjects.find(Q(hostId).toInt());
    if (it == m_host->hostObjects.end() || !it->second) return nullptr;
    it->second->AddRef();
    return it->second;
}

void* CHtmlView::GetBrowserWidget() const { return Host() ? static_cast<QWidget*>(m_host->view) : nullptr; }

void CHtmlView::OnBeforeNavigate2(LPCTSTR, DWORD, LPCTSTR, CByteArray&, LPCTSTR, BOOL* cancel)
{
    if (cancel) *cancel = FALSE;
}

HRESULT CHtmlView::OnShowContextMenu(DWORD, LPPOINT, IUnknown*, IDispatch*) { return S_FALSE; }

HRESULT CHtmlView::OnGetExternal(IDispatch** external)
{
    if (external) *external = nullptr;
    return S_FALSE;
}

void CHtmlView::OnNewWindow(LPCTSTR url)
{
    QUrl u(QString::fromUtf16(url));
    QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        QDesktopServices::openUrl(u);
        return;
    }
    if (!HtmlIsTrustedUrl(CString(url))) return;
    // pages of the program in a plain window: no window.external there
    auto* w = new QWebEngineView();
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* p = new QWebEnginePage(mshtml::Profile(), w);
    w->setPage(p);
    w->resize(800, 600);
    p->load(QUrl(Q(HtmlMapUrl(CString(url), HtmlUrlForm::Package))));
    w->show();
}

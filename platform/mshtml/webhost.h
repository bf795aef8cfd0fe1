#pragma once
// Platform-internal: the browser behind a CHtmlView (QtWebEngine types). Never included by
// system code.
#include "platform/mshtml/htmlview.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class QWebEngineProfile;

namespace mshtml {

// The one profile of the desktop user, with the schemes installed.
QWebEngineProfile* Profile();
// Registers the URL schemes; runs before the toolkit's application object exists.
void RegisterSchemes();
// Tests: profile data in memory only.
void UseEphemeralProfile(bool ephemeral);
// The injected script's text with its placeholders.
QString InjectedScriptSource();

class WebHost;

class Page : public QWebEnginePage
{
public:
    Page(WebHost* host, QWebEngineProfile* profile);
    WebHost* host;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& sourceId) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    // passed: a program link let through to its scheme handler, which ends it there
    bool Decide(const QUrl& url, NavigationType type, bool isMainFrame, bool& passed);
    // the main frame's navigation so far: its last hop, whether every hop before it is trusted, and
    // whether the program started it (not on a page's behalf)
    QUrl lastHop;
    bool hopsTrusted = true;
    bool fromProgram = false;
};

class View : public QWebEngineView
{
public:
    explicit View(WebHost* host);
    WebHost* host;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
};

class WebHost : public QObject
{
public:
    explicit WebHost(CHtmlView* owner);
    ~WebHost() override;

    CHtmlView* owner;
    View* view = nullptr;
    Page* page = nullptr;
    std::string token;
    bool busy = false;
    bool canBack = false, canForward = false;
    bool rejectPending = false, inPhantom = false;  // the engine's report of a stopped navigation
    CComPtr<IDispatch> document;  // the current page's document as the last snapshot gave it
    std::multiset<QString> approved;  // navigations the program has already allowed
    std::multiset<QString> reissued;  // those of them issued again on a page's behalf
    struct WaitingStep
    {
        std::function<void()> run;  // empty once a newer navigation replaced it
        bool navigation;
    };
    std::vector<WaitingStep> waiting;  // steps waiting for the snapshot on its way; empty: none is
    unsigned snapshotSerial = 0;  // which snapshot the replies and time-outs belong to

    void Load(const QUrl& url);
    // A main-frame load of the program's has started: the page that goes takes its controls along.
    void BeginLoad();
    // Takes the current trusted page's snapshot (as GetHtmlDocument's document) and then runs the
    // step; at once when there is no such page. Never waits longer than two seconds. Steps asked
    // for while a snapshot is on its way wait for it too and run in order, except that a newer
    // navigation replaces an older one still waiting: the last request wins, as in a browser.
    void WithSnapshot(std::function<void()> then, bool navigation = false);
    void InstallScripts();
    // The journal of the changes made to the current document; empty when none.
    std::string Journal() const;
    // A call as the page's script sends it: the call as JSON, then the text of each snapshot it
    // carries after a U+0001 (which JSON text never holds raw), so snapshots are not escaped twice.
    struct Call
    {
        QJsonObject msg;
        std::vector<std::string> snapshots;  // the call names them as {"s": index}
    };
    // False when the call's JSON is malformed.
    static bool ParseCall(QByteArrayView utf8, Call& out);
    // A call from the page; the reply is the JSON text the script reads.
    QByteArray HandleCall(const Call& call, bool wantReply);
    // A call that came through the reserved path or the prompt channel, origin already checked.
    static WebHost* FromToken(const QString& token);
    // A program link's request as its scheme handler sees it, with the origin that started the
    // navigation (only the handler learns that): carried out when a trusted page of ours let it
    // through and a trusted frame started it, else dropped.
    static void ProgramLinkRequested(const QUrl& url, const QUrl& initiator);
    void UpdateCommandState();
    void ReportContextMenu(QContextMenuEvent* e);
    void Print(DWORD command, DWORD option, const CString* templatePath);
    QUrl SystemToPage(const CString& url) const;
    static CString PageToSystem(const QUrl& url);

    // snapshot pieces that came ahead of their call, by snapshot id
    struct Pieces
    {
        int of = 0, next = 0;
        std::string text;
    };
    std::map<qint64, Pieces> pieces;
    // The last whole snapshot of each document of the page whose script asked the program to
    // keep it (by the document's key): later calls from that document send only the state of
    // its controls while its tree stays as it was. Bounded; the page sends the whole snapshot
    // again when its base is gone.
    struct Base
    {
        qint64 sid = -1;
        std::string text;
        quint64 used = 0;
    };
    std::map<QString, Base> bases;
    quint64 baseClock = 0;
    static constexpr size_t kMaxBases = 16;
    static constexpr size_t kMaxBaseBytes = 32u << 20;
    qint64 keptSid = -1;  // the snapshot the current call's reply says was kept
    std::map<int, CComPtr<IDispatch>> hostObjects;  // id -> object, for proxies the page holds
    int nextHostObject = 1;
};

}  // namespace mshtml

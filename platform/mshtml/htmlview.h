#pragma once
// The framework's HTML view: a view whose client area is a browser (QtWebEngine). Navigation,
// history and the browser's events reach the class as the framework's virtuals; the page's
// scripts reach OnGetExternal's object as window.external, synchronously.
//
// The browser is made after the view's window: on the event loop's first turn after Create, or
// sooner by the first member that needs it. Navigations asked for before then (the last one wins)
// are made then, with the usual events.
//
// Only pages of trusted origins (registered package folders, built-in pages, the configured LMS
// address) get window.external and reach OnBeforeNavigate2 with the program's own link schemes;
// see the README of this module.
#include "platform/com/com.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/ui/frame.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Browser commands of OnCommandStateChange.
constexpr long CSC_NAVIGATEFORWARD = 1;
constexpr long CSC_NAVIGATEBACK = 2;
// Context menu kinds of OnShowContextMenu.
constexpr DWORD CONTEXT_MENU_DEFAULT = 0;
constexpr DWORD CONTEXT_MENU_IMAGE = 1;
constexpr DWORD CONTEXT_MENU_CONTROL = 2;
constexpr DWORD CONTEXT_MENU_TABLE = 3;
constexpr DWORD CONTEXT_MENU_TEXTSELECT = 4;
constexpr DWORD CONTEXT_MENU_ANCHOR = 5;
// Document command target commands and options.
constexpr DWORD OLECMDID_PRINT = 6;
constexpr DWORD OLECMDID_PRINTPREVIEW = 7;
constexpr DWORD OLECMDEXECOPT_PROMPTUSER = 1;
constexpr DWORD OLECMDEXECOPT_DONTPROMPTUSER = 2;

namespace mshtml {
class WebHost;
struct HostStart;
}

// A page document as a call hands it to the program: the snapshot the page's script took. The
// DOM port turns it into the browser's document interfaces (HtmlSetDocumentFactory).
extern const IID IID_IHtmlPageSnapshot;
struct IHtmlPageSnapshot : IDispatch
{
    virtual const std::string& SnapshotJson() const = 0;

protected:
    ~IHtmlPageSnapshot() = default;
};

// Turns the snapshot of a document argument into the document object the called member gets,
// and collects what the call changed as a journal for the page. Installed by the DOM port.
struct HtmlDocumentFactory
{
    virtual ~HtmlDocumentFactory() = default;
    // Null with the reason for a malformed snapshot. hostObject gives the control of an object
    // element by the host id the snapshot names (null once the page or its view is gone). A
    // snapshot that carries only its controls' state comes with the text of its base.
    virtual CComPtr<IDispatch> FromSnapshot(const std::string& json, std::string& error,
                                            std::function<CComPtr<IDispatch>(const CString& hostId)> hostObject,
                                            std::string_view base = {}) = 0;
    // The journal of the changes made to a document this factory made; empty when none.
    virtual std::string Journal(IDispatch* document) = 0;
    virtual bool IsDocument(IDispatch* object) = 0;
};
void HtmlSetDocumentFactory(HtmlDocumentFactory* factory);
// A page document as calls hand them over (a snapshot, or the DOM port's document).
bool HtmlIsPageDocument(IDispatch* object);

// Controls that trusted pages embed as object elements, by the class id text pages write
// ("CLSID:1D036673-..."; compared without regard to case). The page's script then reaches the
// control's automation interface as the element's "object".
using HtmlHostControlFactory = std::function<CComPtr<IDispatch>()>;
void HtmlRegisterHostControl(const CString& classId, HtmlHostControlFactory factory);
void HtmlUnregisterHostControl(const CString& classId);

// Keeps the browser's profile data (cache, cookies, storage) in memory only; call before the first
// view is made (tests, runs that must leave nothing behind).
void HtmlUseMemoryProfile(bool memoryOnly);

class CHtmlView : public CView
{
    DECLARE_DYNAMIC(CHtmlView)

public:
    CHtmlView();
    ~CHtmlView() override;

    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                void* context = nullptr) override;

    // Navigation. Addresses are given and reported in the system's form: local pages as file
    // URLs, built-in pages as "res://<module>/<name>".
    void Navigate2(LPCTSTR url, DWORD flags = 0, LPCTSTR targetFrameName = nullptr, LPCTSTR headers = nullptr,
                   LPVOID postedData = nullptr, DWORD postedDataLen = 0);
    void GoBack();
    void GoForward();
    void Refresh();
    void Stop();
    BOOL GetBusy() const;
    CString GetLocationURL() const;
    CString GetLocationName() const;
    // Shows an HTML resource of the resource chain.
    BOOL LoadFromResource(LPCTSTR resource);
    // The current page's document as the last call or snapshot gave it; null before the first
    // completed load.
    IDispatch* GetHtmlDocument() const;
    // For steps the program starts itself: takes a fresh snapshot of a trusted page as
    // GetHtmlDocument's document, then runs then (at once without such a page; within 2 s).
    void RefreshHtmlDocument(std::function<void()> then);
    // Sends what the program changed in GetHtmlDocument's document to the page; done gets the
    // number of changes the page could not make (-1: nothing sent, or the page did not answer).
    void ApplyHtmlDocumentChanges(std::function<void(int dropped)> done);
    BOOL HasDocument() const;
    // The document's command target: print (6) and print preview (7), with prompt-user and an
    // optional template path. FALSE when there is no document.
    BOOL ExecDocumentCommand(DWORD command, DWORD option, const CString* templatePath);

    // Printing without dialogs: print and preview write a PDF file here (tests, batch runs).
    void SetPrintToFile(const CString& pdfPath) { m_printFile = pdfPath; }
    // The last print job finished (or failed) since the last print command.
    BOOL IsPrintDone() const { return m_printDone; }

    // Runs script in the page's main frame in a world of its own, and gives the result as JSON
    // text to done (on the user-interface thread, later).
    void RunIsolatedScript(const CString& script, std::function<void(const std::string& json)> done);
    // The control of an object element of the current page, by the host id its snapshot names;
    // with a reference, or null.
    IDispatch* GetHostObject(const CString& hostId) const;
    // The toolkit widget of the browser (platform-internal users: tests, host objects).
    void* GetBrowserWidget() const;

    // Browser events.
    virtual void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, CByteArray& postedData,
                                   LPCTSTR headers, BOOL* cancel);
    virtual void OnNavigateComplete2(LPCTSTR url) {}
    virtual void OnDocumentComplete(LPCTSTR url) {}
    virtual void OnProgressChange(long progress, long progressMax) {}
    virtual void OnCommandStateChange(long command, BOOL enable) {}
    virtual void OnTitleChange(LPCTSTR title) {}
    virtual void OnStatusTextChange(LPCTSTR text) {}
    // S_OK: handled, no menu; S_FALSE: the browser's own menu.
    virtual HRESULT OnShowContextMenu(DWORD id, LPPOINT pt, IUnknown* commandTarget, IDispatch* reserved);
    // The object window.external reaches; S_FALSE and null: no external object.
    virtual HRESULT OnGetExternal(IDispatch** external);
    // A page asked for a new window at that address; the default opens web addresses in the
    // desktop's browser and pages of the program in a plain page window.
    virtual void OnNewWindow(LPCTSTR url);
    // Members of the external object whose calls carry the calling frame's document (so that
    // GetHtmlDocument has it during the call).
    virtual BOOL CallNeedsDocument(LPCTSTR member) { return FALSE; }

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnSetFocus(CWnd* old);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnDraw(CDC*) override {}

    DECLARE_MESSAGE_MAP()

private:
    friend class mshtml::WebHost;
    // The browser: made on the first turn of the event loop after Create, or at once by the first
    // member that needs it; null before Create and for a view whose window is gone without one.
    mshtml::WebHost* Host() const;
    mutable std::unique_ptr<mshtml::WebHost> m_host;
    // Until the browser is made: its scheduled start and the navigation asked for meanwhile.
    mutable std::unique_ptr<mshtml::HostStart> m_start;
    CString m_printFile;
    BOOL m_printDone = FALSE;
};

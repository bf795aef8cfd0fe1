#pragma once
// The browser DOM interfaces the system code calls, over a port of one page document.
//
// The port is built from a snapshot the page's script sends (see SNAPSHOT.md). Reads answer from
// the port; every change is made in the port, so later reads in the same call see it, and is
// recorded in a journal that the page's script applies when the call returns. Collections are
// live: an element removed from the port leaves every collection taken before.
#include "platform/com/com.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct IHTMLElement;
struct IHTMLElementCollection;

extern const IID IID_IHTMLDocument2;
extern const IID IID_IHTMLElement;
extern const IID IID_IHTMLDOMNode;
extern const IID IID_IHTMLElementCollection;
extern const IID IID_IHTMLFormElement;
extern const IID IID_IHTMLInputElement;
extern const IID IID_IHTMLTextAreaElement;
extern const IID IID_IHTMLSelectElement;
extern const IID IID_IHTMLOptionElement;
extern const IID IID_IHTMLObjectElement;
extern const IID IID_IHTMLButtonElement;
extern const IID IID_IDHTMLSafe;

// A collection's item(name, index): a number as name is a position; a text as name gives the
// index-th element whose id or name is that text (index empty: the only one, or a collection
// of all of them when there are several).
struct IHTMLElementCollection : IDispatch
{
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;
    // The elements of that tag name (any letter case), as a live collection.
    virtual HRESULT tags(VARIANT tagName, IDispatch** collection) = 0;

protected:
    ~IHTMLElementCollection() = default;
};

struct IHTMLDocument2 : IDispatch
{
    virtual HRESULT get_all(IHTMLElementCollection** all) = 0;
    virtual HRESULT get_forms(IHTMLElementCollection** forms) = 0;
    virtual HRESULT get_body(IHTMLElement** body) = 0;
    virtual HRESULT get_URL(BSTR* url) = 0;

protected:
    ~IHTMLDocument2() = default;
};

// Flags of getAttribute: 2 gives the value as written (the port always does: it holds no
// resolved addresses).
struct IHTMLElement : IDispatch
{
    virtual HRESULT get_id(BSTR* id) = 0;
    virtual HRESULT put_id(BSTR id) = 0;
    virtual HRESULT get_tagName(BSTR* tag) = 0;
    virtual HRESULT get_className(BSTR* name) = 0;
    virtual HRESULT put_className(BSTR name) = 0;
    virtual HRESULT get_parentElement(IHTMLElement** parent) = 0;
    // An absent attribute gives VT_NULL.
    virtual HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) = 0;
    virtual HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) = 0;
    virtual HRESULT removeAttribute(BSTR name, LONG flags, VARIANT_BOOL* removed) = 0;
    virtual HRESULT get_innerHTML(BSTR* html) = 0;
    virtual HRESULT put_innerHTML(BSTR html) = 0;
    virtual HRESULT get_innerText(BSTR* text) = 0;
    virtual HRESULT put_innerText(BSTR text) = 0;
    virtual HRESULT get_outerHTML(BSTR* html) = 0;
    // where: "beforeBegin", "afterBegin", "beforeEnd", "afterEnd" (any letter case).
    virtual HRESULT insertAdjacentHTML(BSTR where, BSTR html) = 0;
    virtual HRESULT insertAdjacentText(BSTR where, BSTR text) = 0;
    // The descendants as a live collection.
    virtual HRESULT get_all(IDispatch** all) = 0;

protected:
    ~IHTMLElement() = default;
};

struct IHTMLDOMNode : IDispatch
{
    // deep: the node goes with its subtree; else its children take its place.
    virtual HRESULT removeNode(VARIANT_BOOL deep, IHTMLDOMNode** removed) = 0;

protected:
    ~IHTMLDOMNode() = default;
};

struct IHTMLFormElement : IDispatch
{
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;
    virtual HRESULT get_elements(IDispatch** elements) = 0;

protected:
    ~IHTMLFormElement() = default;
};

struct IHTMLInputElement : IDispatch
{
    virtual HRESULT get_type(BSTR* type) = 0;
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(BSTR* value) = 0;
    virtual HRESULT put_value(BSTR value) = 0;
    virtual HRESULT get_checked(VARIANT_BOOL* checked) = 0;
    virtual HRESULT put_checked(VARIANT_BOOL checked) = 0;
    virtual HRESULT get_disabled(VARIANT_BOOL* disabled) = 0;
    virtual HRESULT put_disabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT get_size(LONG* size) = 0;

protected:
    ~IHTMLInputElement() = default;
};

struct IHTMLTextAreaElement : IDispatch
{
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(BSTR* value) = 0;
    virtual HRESULT put_value(BSTR value) = 0;
    virtual HRESULT get_rows(LONG* rows) = 0;
    virtual HRESULT get_disabled(VARIANT_BOOL* disabled) = 0;

protected:
    ~IHTMLTextAreaElement() = default;
};

struct IHTMLSelectElement : IDispatch
{
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_selectedIndex(LONG* index) = 0;
    virtual HRESULT put_selectedIndex(LONG index) = 0;
    virtual HRESULT get_size(LONG* size) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get_value(BSTR* value) = 0;
    // The options, by position.
    virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** option) = 0;
    virtual HRESULT get_disabled(VARIANT_BOOL* disabled) = 0;

protected:
    ~IHTMLSelectElement() = default;
};

struct IHTMLOptionElement : IDispatch
{
    virtual HRESULT get_selected(VARIANT_BOOL* selected) = 0;
    virtual HRESULT put_selected(VARIANT_BOOL selected) = 0;
    virtual HRESULT get_value(BSTR* value) = 0;
    virtual HRESULT get_text(BSTR* text) = 0;

protected:
    ~IHTMLOptionElement() = default;
};

struct IHTMLObjectElement : IDispatch
{
    virtual HRESULT get_classid(BSTR* classid) = 0;
    // The automation interface of the embedded control; S_FALSE and null when there is none.
    virtual HRESULT get_object(IDispatch** control) = 0;

protected:
    ~IHTMLObjectElement() = default;
};

struct IHTMLButtonElement : IDispatch
{
    virtual HRESULT get_value(BSTR* value) = 0;
    virtual HRESULT get_disabled(VARIANT_BOOL* disabled) = 0;
    virtual HRESULT put_disabled(VARIANT_BOOL disabled) = 0;

protected:
    ~IHTMLButtonElement() = default;
};

// The HTML editing control's document. Only the page's editing frames offer it: frames that are
// sandboxed without scripts, so stored HTML put into them runs nothing.
struct IDHTMLSafe : IDispatch
{
    virtual HRESULT get_DocumentHTML(BSTR* html) = 0;
    virtual HRESULT put_DocumentHTML(BSTR html) = 0;

protected:
    ~IDHTMLSafe() = default;
};

namespace mshtml {

// Whether a class id (as an object element writes it, any letter case, with or without
// "clsid:") names the HTML editing control.
bool IsHtmlEditingClassId(std::u16string_view classid);

class PortDocument;

// Finds the automation interface of the control that an object element embeds: hostId is the
// view's id for the host object (empty when the page gave none), classid the element's class id.
using ObjectResolver = std::function<CComPtr<IDispatch>(std::u16string_view hostId, std::u16string_view classid)>;

// One page document built from a snapshot, and what was done to it.
class DomPort
{
public:
    DomPort(const DomPort&) = delete;
    DomPort& operator=(const DomPort&) = delete;
    ~DomPort();

    // Reads a snapshot; null with the reason on any malformed or oversized input. A snapshot
    // that names a base (only the live state of its controls) is read on that base's text.
    static std::unique_ptr<DomPort> FromSnapshot(std::string_view json, std::string& error, std::string_view base = {});
    // A document whose body holds that HTML, parsed here (for pages the program makes itself
    // and for tests); live state as the markup gives it.
    static std::unique_ptr<DomPort> FromHtml(std::u16string_view bodyHtml, std::u16string_view url = u"",
                                             int64_t sid = 1);

    // The document, for the system code. Its objects keep the port's tree alive.
    CComPtr<IHTMLDocument2> Document() const;
    void SetObjectResolver(ObjectResolver resolver);

    int64_t SnapshotId() const;
    bool HasChanges() const;
    // The journal of every change so far (SNAPSHOT.md), in UTF-8.
    std::string Journal() const;
    // Applies a journal the way the page's script does; false with a reason when it is malformed
    // or names another snapshot. Changes whose target check fails are counted in dropped.
    bool ApplyJournal(std::string_view json, std::string& error, int* dropped = nullptr);

    // The document as it stands now, as a snapshot (same sid), and as the document element's HTML.
    std::string ToSnapshot() const;
    std::u16string OuterHtml() const;

private:
    DomPort();
    static std::unique_ptr<DomPort> FromSnapshotAndBase(std::string_view json, std::string_view base, std::string& error);
    std::shared_ptr<PortDocument> m_doc;
};

}  // namespace mshtml

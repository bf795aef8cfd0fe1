#pragma once
// The small family of page-document operations the course view, the page inputs, the stores,
// page freezing and the quiz engine share. Each takes an interface (null is allowed and gives
// none, empty or false) and answers a text or an interface.
#include "platform/mfc/cstring.h"
#include "platform/mshtml/dom_port.h"

// The object's interface iid; null when it has none (or for no object).
template <class T>
CComPtr<T> HtmlQuery(IUnknown* object, REFIID iid)
{
    CComPtr<T> p;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}
// A string the document interfaces hand out; a null one is empty.
inline CString HtmlText(BSTR b) { return b ? CString(std::u16string_view(b, SysStringLen(b))) : CString(); }

CComPtr<IHTMLElementCollection> HtmlDocumentGetAll(IHTMLDocument2* document);
CComPtr<IHTMLElementCollection> HtmlDocumentGetForms(IHTMLDocument2* document);
// All descendants of an element; none when the element gives no collection.
CComPtr<IHTMLElementCollection> HtmlElementGetAll(IHTMLElement* element);
// The sub-collection of the elements with that tag name (live, as its source).
CComPtr<IHTMLElementCollection> GetTaggedElements(IHTMLElementCollection* collection, const char16_t* tag);

long HtmlCollectionLength(IHTMLElementCollection* collection);
CComPtr<IHTMLElement> HtmlCollectionItem(IHTMLElementCollection* collection, long index);
// The index-th element whose id or name is the name.
CComPtr<IHTMLElement> HtmlCollectionNamedItem(IHTMLElementCollection* collection, const CString& name, long index = 0);
// The first element of the page whose id or name is the name.
CComPtr<IHTMLElement> HtmlFindElementById(IHTMLDocument2* document, const CString& name);

// An attribute as text, empty when missing; flags 2 give the value as written in the page.
CString HtmlGetAttribute(IHTMLElement* element, const char16_t* name, long flags = 0);
bool HtmlSetAttribute(IHTMLElement* element, const char16_t* name, const CString& value, long flags = 0);
CString HtmlGetInnerHtml(IHTMLElement* element);
CString HtmlGetInnerText(IHTMLElement* element);
CComPtr<IHTMLElement> HtmlGetParentElement(IHTMLElement* element);
// where: "beforeBegin", "afterBegin", "beforeEnd", "afterEnd".
bool HtmlInsertAdjacentHtml(IHTMLElement* element, const char16_t* where, const CString& html);
bool HtmlInsertAdjacentText(IHTMLElement* element, const char16_t* where, const CString& text);
// Takes the element and its subtree out of the page.
bool HtmlRemoveElement(IHTMLElement* element);

// The "type" of an input element; for an object element its class id.
CString HtmlGetInputType(IHTMLElement* element);
CString HtmlGetInputValue(IHTMLElement* element);
bool HtmlTextAreaSetValue(IHTMLElement* element, const CString& text);
// The automation interface of the control an object element embeds.
CComPtr<IDispatch> HtmlGetObject(IHTMLElement* element);

// "&", "<" and ">" as entities; quotes stay as they are.
CString HtmlEscapeText(const CString& text);

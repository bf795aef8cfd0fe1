/*
 * Wraps the MSHTML calls that walk, read and change a page, so that callers deal in smart pointers
 * and CString rather than HRESULTs and BSTRs. Out parameters start null or zero, and where a
 * getter drops the HRESULT a failed call simply leaves that start value to be returned.
 * Collections and items that arrive as IDispatch go through HtmlQuery to the interface the caller
 * needs, and strings go through HtmlText. The functions that change the page return true only when
 * the element was there and the call succeeded.
 */
#include "shell/htmldoc.h"

namespace {

CComVariant index(long i) { return CComVariant(static_cast<LONG>(i)); }

}  // namespace

CComPtr<IHTMLElementCollection> HtmlDocumentGetAll(IHTMLDocument2* document)
{
    CComPtr<IHTMLElementCollection> all;
    if (document) document->get_all(&all);
    return all;
}

CComPtr<IHTMLElementCollection> HtmlDocumentGetForms(IHTMLDocument2* document)
{
    CComPtr<IHTMLElementCollection> forms;
    if (document) document->get_forms(&forms);
    return forms;
}

CComPtr<IHTMLElementCollection> HtmlElementGetAll(IHTMLElement* element)
{
    CComPtr<IDispatch> all;
    if (element) element->get_all(&all);
    return HtmlQuery<IHTMLElementCollection>(all, IID_IHTMLElementCollection);
}

CComPtr<IHTMLElementCollection> GetTaggedElements(IHTMLElementCollection* collection, const char16_t* tag)
{
    CComPtr<IDispatch> sub;
    if (collection) collection->tags(CComVariant(tag), &sub);
    return HtmlQuery<IHTMLElementCollection>(sub, IID_IHTMLElementCollection);
}

long HtmlCollectionLength(IHTMLElementCollection* collection)
{
    LONG n = 0;
    // A failed count reads as an empty collection, so a loop up to the length does nothing.
    if (!collection || FAILED(collection->get_length(&n))) return 0;
    return n;
}

CComPtr<IHTMLElement> HtmlCollectionItem(IHTMLElementCollection* collection, long i)
{
    CComPtr<IDispatch> d;
    // A number as the first argument is the zero-based position; the second argument counts only
    // when the first is a name.
    if (collection) collection->item(index(i), index(0), &d);
    return HtmlQuery<IHTMLElement>(d, IID_IHTMLElement);
}

CComPtr<IHTMLElement> HtmlCollectionNamedItem(IHTMLElementCollection* collection, const CString& name, long i)
{
    CComPtr<IDispatch> d;
    // With a name first, the second argument picks among several matches, from zero: i = 1 gives
    // the second one.
    if (collection) collection->item(CComVariant(name.GetString()), index(i), &d);
    return HtmlQuery<IHTMLElement>(d, IID_IHTMLElement);
}

CComPtr<IHTMLElement> HtmlFindElementById(IHTMLDocument2* document, const CString& name)
{
    return HtmlCollectionNamedItem(HtmlDocumentGetAll(document), name, 0);
}

CString HtmlGetAttribute(IHTMLElement* element, const char16_t* name, long flags)
{
    if (!element) return {};
    CComVariant v;
    // A missing attribute, a failed call and an empty text all look the same to the caller.
    if (FAILED(element->getAttribute(CComBSTR(name), flags, &v)) || v.vt == VT_NULL || v.vt == VT_EMPTY) return {};
    CComVariant s;
    // The value may be a number or a boolean, so it is converted: a VT_I4 of 5 becomes "5".
    if (FAILED(VariantChangeType(&s, &v, 0, VT_BSTR))) return {};
    return HtmlText(s.bstrVal);
}

bool HtmlSetAttribute(IHTMLElement* element, const char16_t* name, const CString& value, long flags)
{
    return element && SUCCEEDED(element->setAttribute(CComBSTR(name), CComVariant(value.GetString()), flags));
}

CString HtmlGetInnerHtml(IHTMLElement* element)
{
    CComBSTR b;
    if (element) element->get_innerHTML(&b);
    return HtmlText(b);
}

CString HtmlGetInnerText(IHTMLElement* element)
{
    CComBSTR b;
    if (element) element->get_innerText(&b);
    return HtmlText(b);
}

CComPtr<IHTMLElement> HtmlGetParentElement(IHTMLElement* element)
{
    CComPtr<IHTMLElement> parent;
    if (element) element->get_parentElement(&parent);
    return parent;
}

bool HtmlInsertAdjacentHtml(IHTMLElement* element, const char16_t* where, const CString& html)
{
    return element && SUCCEEDED(element->insertAdjacentHTML(CComBSTR(where), CComBSTR(html.GetString())));
}

bool HtmlInsertAdjacentText(IHTMLElement* element, const char16_t* where, const CString& value)
{
    return element && SUCCEEDED(element->insertAdjacentText(CComBSTR(where), CComBSTR(value.GetString())));
}

bool HtmlRemoveElement(IHTMLElement* element)
{
    auto node = HtmlQuery<IHTMLDOMNode>(element, IID_IHTMLDOMNode);
    // VARIANT_TRUE takes the children along; otherwise they would stay in the page in the
    // element's place.
    return node && SUCCEEDED(node->removeNode(VARIANT_TRUE, nullptr));
}

CString HtmlGetInputType(IHTMLElement* element)
{
    CComBSTR b;
    // The object interface is asked for only when the element is no input.
    if (auto input = HtmlQuery<IHTMLInputElement>(element, IID_IHTMLInputElement)) input->get_type(&b);
    else if (auto object = HtmlQuery<IHTMLObjectElement>(element, IID_IHTMLObjectElement)) object->get_classid(&b);
    return HtmlText(b);
}

CString HtmlGetInputValue(IHTMLElement* element)
{
    CComBSTR b;
    if (auto input = HtmlQuery<IHTMLInputElement>(element, IID_IHTMLInputElement)) input->get_value(&b);
    return HtmlText(b);
}

bool HtmlTextAreaSetValue(IHTMLElement* element, const CString& value)
{
    auto area = HtmlQuery<IHTMLTextAreaElement>(element, IID_IHTMLTextAreaElement);
    return area && SUCCEEDED(area->put_value(CComBSTR(value.GetString())));
}

CComPtr<IDispatch> HtmlGetObject(IHTMLElement* element)
{
    CComPtr<IDispatch> control;
    if (auto object = HtmlQuery<IHTMLObjectElement>(element, IID_IHTMLObjectElement)) object->get_object(&control);
    return control;
}

CString HtmlEscapeText(const CString& value)
{
    std::u16string out;
    const char16_t* s = value.GetString();
    out.reserve(static_cast<size_t>(value.GetLength()));
    // One pass over the source, so the ampersand of an added entity is not escaped again: "a<b&c"
    // becomes "a&lt;b&amp;c".
    for (int i = 0; i < value.GetLength(); ++i) {
        switch (s[i]) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += s[i];
        }
    }
    return CString(std::move(out));
}

#include "assessment/htmlqa.h"

namespace {

CString text(const CComBSTR& b) { return b ? CString(std::u16string_view(b, SysStringLen(b))) : CString(); }

template <class T>
CComPtr<T> query(IUnknown* u, REFIID iid)
{
    CComPtr<T> p;
    if (u) u->QueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}

}  // namespace

CString GetElementId(IHTMLElement* element)
{
    CComBSTR b;
    if (element) element->get_id(&b);
    return text(b);
}

CString GetElementTagName(IHTMLElement* element)
{
    CComBSTR b;
    if (element) element->get_tagName(&b);
    return text(b).MakeUpper();
}

CString GetElementValue(IHTMLElement* element)
{
    CComBSTR b;
    if (auto input = query<IHTMLInputElement>(element, IID_IHTMLInputElement)) input->get_value(&b);
    else if (auto area = query<IHTMLTextAreaElement>(element, IID_IHTMLTextAreaElement)) area->get_value(&b);
    else if (auto select = query<IHTMLSelectElement>(element, IID_IHTMLSelectElement)) select->get_value(&b);
    return text(b);
}

CString GetFormName(IHTMLElement* form)
{
    CComBSTR b;
    if (auto f = query<IHTMLFormElement>(form, IID_IHTMLFormElement)) f->get_name(&b);
    return text(b);
}

CString GetDocumentUrl(IHTMLDocument2* document)
{
    CComBSTR b;
    if (document) document->get_URL(&b);
    return text(b);
}

bool SetElementContent(IHTMLDocument2* document, const CString& name, const CString& innerHtml, const char16_t* cls)
{
    CComPtr<IHTMLElement> element = HtmlFindElementById(document, name);
    if (!element) return false;
    element->put_innerHTML(CComBSTR(innerHtml.GetString()));
    if (cls) element->put_className(CComBSTR(cls));
    return true;
}

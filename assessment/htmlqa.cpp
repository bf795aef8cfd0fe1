/*
 * Turns single reads and writes on the page's COM interfaces into plain string calls for the quiz
 * code: each getter starts with an empty BSTR, calls the interface only when there is one, and
 * converts whatever came back with HtmlText.
 */
#include "assessment/htmlqa.h"

CString GetElementId(IHTMLElement* element)
{
    CComBSTR b;
    if (element) element->get_id(&b);
    return HtmlText(b);
}

CString GetElementTagName(IHTMLElement* element)
{
    CComBSTR b;
    if (element) element->get_tagName(&b);
    // In XML documents a tag name keeps its written case, so it is raised here for comparison with
    // upper-case names.
    return HtmlText(b).MakeUpper();
}

CString GetElementValue(IHTMLElement* element)
{
    CComBSTR b;
    // For a select this is the chosen option's value, not the option index that
    // CItemQA::ReadAnswersFromForm records.
    if (auto input = HtmlQuery<IHTMLInputElement>(element, IID_IHTMLInputElement)) input->get_value(&b);
    else if (auto area = HtmlQuery<IHTMLTextAreaElement>(element, IID_IHTMLTextAreaElement)) area->get_value(&b);
    else if (auto select = HtmlQuery<IHTMLSelectElement>(element, IID_IHTMLSelectElement)) select->get_value(&b);
    return HtmlText(b);
}

CString GetFormName(IHTMLElement* form)
{
    CComBSTR b;
    if (auto f = HtmlQuery<IHTMLFormElement>(form, IID_IHTMLFormElement)) f->get_name(&b);
    return HtmlText(b);
}

CString GetDocumentUrl(IHTMLDocument2* document)
{
    CComBSTR b;
    if (document) document->get_URL(&b);
    return HtmlText(b);
}

bool SetElementContent(IHTMLDocument2* document, const CString& name, const CString& innerHtml, const char16_t* cls)
{
    CComPtr<IHTMLElement> element = HtmlFindElementById(document, name);
    if (!element) return false;
    element->put_innerHTML(CComBSTR(innerHtml.GetString()));
    if (cls) element->put_className(CComBSTR(cls));
    return true;
}

#pragma once
// The small page-element helpers of the quiz engine, beside the shared page-document ones.
// Each takes an interface (null allowed) and answers empty or none when the page has nothing.
#include "platform/mfc/cstring.h"
#include "shell/htmldoc.h"

CString GetElementId(IHTMLElement* element);
// The tag name as the browser reports it: upper case.
CString GetElementTagName(IHTMLElement* element);
// The value of an input, text area or select element.
CString GetElementValue(IHTMLElement* element);
CString GetFormName(IHTMLElement* form);
CString GetDocumentUrl(IHTMLDocument2* document);

// The first element of the page for the name gets the inner HTML and, when cls is not null, the
// class (empty clears it). False when the page has no such element.
bool SetElementContent(IHTMLDocument2* document, const CString& name, const CString& innerHtml, const char16_t* cls);

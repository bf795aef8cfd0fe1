#pragma once
// The learner's inputs of one page: which elements count as inputs, and the stream they are
// kept in (CUserDataBase::WritePageInputs and ReadPageInputs).
#include "platform/mfc/cstring.h"
#include "platform/mshtml/dom_port.h"

// Record kinds of the page-input stream; 0 ends it.
enum PageInputKind : uint32_t {
    kPageInputEnd = 0,
    kPageInputText = 1,
    kPageInputTextArea = 2,
    kPageInputControl = 3,
    kPageInputOption = 5,
    kPageInputButton = 6,
    kPageInputSelect = 7,
    kPageInputHtmlEdit = 8,
};

// The kind an element id (already in lower case) marks, 0 for none. The first text the id
// contains decides: "txta", "txt", "opt", "btn", "pict", "table", "select", "htmledit".
uint32_t ClassifyPageInputId(const CString& lowerId);

// The element of a stored id: the first whose id or name is it, else the first whose id is it
// without regard to case (ids are stored in lower case).
CComPtr<IHTMLElement> FindPageInputElement(IHTMLDocument2* document, const CString& id);

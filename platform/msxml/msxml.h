#pragma once
// The XML DOM the system reads and writes its XML with: documents, nodes, node lists and parse
// errors behind automation-style interfaces, XPath 1.0 selection, load and save.
//
// Stored XML is parsed without network access and without loading anything from outside the
// document (no external DTD, no external entities).
#include "platform/com/com.h"

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMNode;
struct IXMLDOMElement;
struct IXMLDOMNodeList;
struct IXMLDOMDocument;
struct IXMLDOMParseError;

// Node kinds without members of their own are reached through the node interface.
using IXMLDOMText = IXMLDOMNode;
using IXMLDOMCDATASection = IXMLDOMNode;
using IXMLDOMComment = IXMLDOMNode;
using IXMLDOMProcessingInstruction = IXMLDOMNode;
using IXMLDOMAttribute = IXMLDOMNode;

extern const IID IID_IXMLDOMNode;
extern const IID IID_IXMLDOMElement;
extern const IID IID_IXMLDOMNodeList;
extern const IID IID_IXMLDOMDocument;
extern const IID IID_IXMLDOMDocument2;
extern const IID IID_IXMLDOMParseError;
// The document class ("Msxml2.DOMDocument").
extern const CLSID CLSID_DOMDocument;

// Parse-error codes of our parser: 0xC00CE000 plus the parser's own error number; a file that
// cannot be read gives the system error as an HRESULT.
constexpr HRESULT XML_E_PARSE_BASE = static_cast<HRESULT>(0xC00CE000);

struct IXMLDOMNode : IDispatch
{
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** node) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** node) = 0;
    // refChild: a VT_DISPATCH variant holding the reference node, or empty/null to append.
    virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNew) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** outOld) = 0;
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNew) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** doc) = 0;
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT put_text(BSTR text) = 0;
    virtual HRESULT get_xml(BSTR* xml) = 0;
    virtual HRESULT selectNodes(BSTR query, IXMLDOMNodeList** list) = 0;
    virtual HRESULT selectSingleNode(BSTR query, IXMLDOMNode** node) = 0;
    virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT get_prefix(BSTR* prefix) = 0;
    virtual HRESULT get_baseName(BSTR* name) = 0;

protected:
    ~IXMLDOMNode() = default;
};

struct IXMLDOMElement : IXMLDOMNode
{
    virtual HRESULT get_tagName(BSTR* name) = 0;
    // An absent attribute gives VT_NULL and S_FALSE.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;
    virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attr) = 0;
    virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) = 0;

protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMNodeList : IDispatch
{
    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT reset() = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

struct IXMLDOMParseError : IDispatch
{
    virtual HRESULT get_errorCode(LONG* code) = 0;
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_reason(BSTR* reason) = 0;
    virtual HRESULT get_srcText(BSTR* text) = 0;
    virtual HRESULT get_line(LONG* line) = 0;
    virtual HRESULT get_linepos(LONG* pos) = 0;
    virtual HRESULT get_filepos(LONG* pos) = 0;

protected:
    ~IXMLDOMParseError() = default;
};

struct IXMLDOMDocument : IXMLDOMNode
{
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    virtual HRESULT createElement(BSTR tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT createComment(BSTR data, IXMLDOMComment** comment) = 0;
    virtual HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) = 0;
    virtual HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) = 0;
    virtual HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attr) = 0;
    // type: a numeric variant (DOMNodeType) or its name ("element", "attribute", ...).
    virtual HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) = 0;
    virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) = 0;
    // source: a VT_BSTR path (or "file://" URL). Missing files and parse errors give S_FALSE
    // and VARIANT_FALSE, with the details in the parse error.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* success) = 0;
    virtual HRESULT loadXML(BSTR text, VARIANT_BOOL* success) = 0;
    // Our addition: the bytes of an XML file held in memory (encoding from the bytes).
    virtual HRESULT loadMemory(const void* data, ULONG size, VARIANT_BOOL* success) = 0;
    virtual HRESULT save(VARIANT destination) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_async(VARIANT_BOOL* async) = 0;
    virtual HRESULT put_async(VARIANT_BOOL async) = 0;
    virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;

protected:
    ~IXMLDOMDocument() = default;
};

struct IXMLDOMDocument2 : IXMLDOMDocument
{
    // "SelectionLanguage": "XSLPattern" (the default) matches element and attribute names by
    // their qualified names as written, except prefixes that SelectionNamespaces declares;
    // "XPath" is XPath 1.0. "SelectionNamespaces": "xmlns:a='uri' xmlns:b='uri'".
    virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;

protected:
    ~IXMLDOMDocument2() = default;
};

#pragma once
// Thin value wrappers over the XML DOM. Each holds one interface pointer; copying shares it.
// Failing DOM calls that matter throw CComException; the few "unchecked" operations never throw
// and answer null, empty or false instead.
#include "platform/com/com.h"
#include "platform/mfc/exceptions.h"
#include "platform/msxml/msxml.h"
#include "resources/praxium/ids/framework_xml.h"

class XmlNode;
class XmlElement;
class XmlNodeList;
class XmlParseError;
class XmlDocument;

// A failed DOM call, with its result code.
class CComException : public CException
{
public:
    explicit CComException(HRESULT hr) : m_hr(hr) {}
    BOOL GetErrorMessage(CString& message, UINT* helpContext = nullptr) const override;

    HRESULT m_hr;
};

// The result of the last checked DOM call (success codes too) and of the last Save.
HRESULT XmlGetLastResult();

// Stores hr as the last result and throws it when it is a failure.
void XmlCheck(HRESULT hr);

class XmlNodeList
{
public:
    XmlNodeList() = default;
    explicit XmlNodeList(IXMLDOMNodeList* p) : m_p(p) {}
    IXMLDOMNodeList* GetInterface() const { return m_p; }
    bool IsNull() const { return !m_p; }

    long GetLength() const;
    XmlNode GetItem(long index) const;

private:
    CComPtr<IXMLDOMNodeList> m_p;
};

class XmlParseError
{
public:
    XmlParseError() = default;
    explicit XmlParseError(IXMLDOMParseError* p) : m_p(p) {}
    bool IsNull() const { return !m_p; }

    long GetErrorCode() const;
    CString GetReason() const;
    CString GetUrl() const;
    long GetLine() const;

private:
    CComPtr<IXMLDOMParseError> m_p;
};

class XmlElement
{
public:
    XmlElement() = default;
    explicit XmlElement(IXMLDOMElement* p) : m_p(p) {}
    IXMLDOMElement* GetInterface() const { return m_p; }
    bool IsNull() const { return !m_p; }
    XmlNode AsNode() const;

    CString GetAttribute(const char16_t* name, const char16_t* defaultValue = nullptr) const;
    // Decimal text only; an absent or empty attribute gives the default.
    int GetAttributeInt(const char16_t* name, int defaultValue = 0) const;
    bool SetAttribute(const char16_t* name, const CString& value);
    void SetAttributeVariant(const char16_t* name, const VARIANT& value);
    bool SetAttributeInt(const char16_t* name, int value);
    bool SetAttributeBool(const char16_t* name, bool value);
    void RemoveAttribute(const char16_t* name);

private:
    CComPtr<IXMLDOMElement> m_p;
};

class XmlNode
{
public:
    XmlNode() = default;
    explicit XmlNode(IXMLDOMNode* p) : m_p(p) {}
    IXMLDOMNode* GetInterface() const { return m_p; }
    bool IsNull() const { return !m_p; }

    // Unchecked: no match, a bad expression or any failure gives a null node.
    XmlNode SelectSingleNode(const char16_t* xpath) const;
    XmlNodeList SelectNodes(const char16_t* xpath) const;
    XmlNode AppendChild(const XmlNode& child);
    XmlNode InsertBefore(const XmlNode& newChild, const XmlNode& refChild);
    // The unchecked form: a null node on failure.
    XmlNode InsertBeforeNoThrow(const XmlNode& newChild, const XmlNode& refChild);
    XmlNode RemoveChild(const XmlNode& child);
    void RemoveAll(const XmlNodeList& list);
    void RemoveNodes(const char16_t* xpath);
    // Never throws: a null node or a failing call gives the empty string.
    CString GetText() const;
    void SetText(const CString& text);
    CString GetXml() const;
    CString GetNamespaceUri() const;
    CString GetPrefix() const;
    XmlDocument GetOwnerDocument() const;
    XmlNode GetParentNode() const;
    XmlElement QueryElement() const;

    CString GetAttribute(const char16_t* name, const char16_t* defaultValue = nullptr) const;
    // Unsigned reading with base detection (decimal, 0x hexadecimal, leading-0 octal).
    int GetAttributeInt(const char16_t* name, int defaultValue = 0) const;
    bool GetAttributeBool(const char16_t* name, bool defaultValue = false) const;
    bool SetAttribute(const char16_t* name, const CString& value);
    bool SetAttributeInt(const char16_t* name, int value);
    bool SetAttributeBool(const char16_t* name, bool value);

protected:
    CComPtr<IXMLDOMNode> m_p;
};

class XmlDocument : public XmlNode
{
public:
    XmlDocument() = default;
    explicit XmlDocument(IXMLDOMDocument2* p);
    IXMLDOMDocument2* GetDocument() const { return m_doc; }

    void Create();
    bool LoadFile(const char16_t* path, bool async = false);
    // Unchecked: false on any failure.
    bool LoadXml(const CString& text);
    // An XML text resource (UTF-16) of the program module; callers use type 301.
    bool LoadResource(const char16_t* name, const char16_t* type);
    bool Save(const char16_t* path);
    void SetAsync(bool async);
    void SetPreserveWhiteSpace(bool preserve);
    void SetProperty(const char16_t* name, const VARIANT& value);
    XmlParseError GetParseError() const;
    CString GetUrl() const;
    XmlElement CreateElement(const char16_t* tagName);
    XmlNode CreateNode(int type, const char16_t* name, const char16_t* namespaceUri);
    XmlNode CreateCDataSection(const CString& text);
    XmlNode CreateProcessingInstruction(const char16_t* target, const char16_t* data);
    CString FormatParseError(UINT messageId = 0) const;
    void ShowParseError(UINT messageId = 0) const;

private:
    void Attach(IXMLDOMDocument2* p);
    CComPtr<IXMLDOMDocument2> m_doc;
};

// Calls an automation member by name. args are passed as given (the last parameter first).
HRESULT DispatchInvokeByName(IDispatch* dispatch, WORD flags, VARIANT* result, const char16_t* name,
                             UINT argCount, const VARIANT* args);


// Attribute number readings shared with the XML archive.
// Unsigned conversion with base detection; a leading minus negates, a value beyond 32 bits
// gives 0xFFFFFFFF; the 32 bits taken as int.
int XmlParseIntAuto(std::u16string_view text);
// Leading sign and decimal digits; stops at the first other character.
int XmlParseIntDecimal(std::u16string_view text);

#pragma once
// Exchanges an object's fields with an XML element in both directions with one routine: the
// same calls write when storing and read back when loading.
#include "framework/xmldocument.h"

class XmlArchive
{
public:
    XmlArchive(bool storing, const XmlNode& node);
    // An archive for a sub-object, positioned at the current node of the given one.
    static XmlArchive CreateChildContext(const XmlArchive& archive);

    bool IsStoring() const { return m_storing; }
    bool IsLoading() const { return !m_storing; }
    const XmlNode& GetParentNode() const { return m_parent; }
    const XmlNode& GetCurrentNode() const { return m_current; }
    const XmlElement& GetCurrentElement() const { return m_element; }

    // Makes the first child of that name current (created when storing and absent).
    bool EnterChild(const char16_t* name);
    // Appends a new child element of that name and makes it current.
    void AddChild(const char16_t* name);

    void ExchangeByte(const char16_t* name, BYTE& value);
    void ExchangeInt(const char16_t* name, int& value);
    void ExchangeUInt(const char16_t* name, UINT& value);
    void ExchangeUIntDefault(const char16_t* name, UINT& value, UINT defaultValue);
    void ExchangeString(const char16_t* name, CString& value);
    void ExchangeBool(const char16_t* name, bool& value);
    void ExchangeYesNo(const char16_t* name, bool& value);
    void ExchangeChildText(const char16_t* name, CString& text);
    void ExchangeChildInt(const char16_t* name, int& value, int defaultValue);
    void ExchangeText(CString& text);
    void ExchangeCData(CString& text);
    void ExchangeBinary(void* buffer, UINT length);

private:
    void SetCurrent(const XmlNode& node);
    XmlDocument OwnerDocument() const;

    bool m_storing;
    XmlNode m_parent;
    XmlNode m_current;
    XmlElement m_element;
};

// Upper-case hexadecimal, two digits per byte. capacity: in, the room of the output; out, the
// characters (encode, without the terminator the caller adds) or bytes (decode) written.
bool HexEncode(const BYTE* data, UINT length, char* output, UINT& capacity);
bool HexDecode(const char* text, UINT count, BYTE* output, UINT& capacity);

/*
 * Moves values between variables and the attributes, child elements, text or CDATA of a DOM node,
 * the storing flag choosing the direction in each exchange. The parent node is set at
 * construction, while EnterChild and AddChild move the current node among its children. Attribute
 * and text exchanges act on the current node, so the right child must be entered first; the child
 * exchanges search from the parent and leave the current node alone. The hexadecimal routines at
 * the end serve the binary exchange.
 */
#include "framework/xmlarchive.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <limits>
#include <vector>

XmlArchive::XmlArchive(bool storing, const XmlNode& node) : m_storing(storing), m_parent(node)
{
    // Parent and current start as the same node, so its own attributes can be exchanged before any
    // child is entered.
    SetCurrent(node);
}

XmlArchive XmlArchive::CreateChildContext(const XmlArchive& archive)
{
    return XmlArchive(archive.m_storing, archive.m_current);
}

void XmlArchive::SetCurrent(const XmlNode& node)
{
    m_current = node;
    // Null when the node is null or not an element; attribute reads then give their defaults and
    // attribute writes do nothing.
    m_element = node.QueryElement();
}

XmlDocument XmlArchive::OwnerDocument() const
{
    // the parent may be the document itself
    CComPtr<IXMLDOMDocument2> doc;
    // The DOM gives a document node no owner document, so the parent is first asked for the
    // document interface itself.
    if (m_parent.GetInterface() && SUCCEEDED(CComPtr<IXMLDOMNode>(m_parent.GetInterface())
                                                 .QueryInterface(IID_IXMLDOMDocument2, &doc)))
        return XmlDocument(doc);
    return m_parent.GetOwnerDocument();
}

bool XmlArchive::EnterChild(const char16_t* name)
{
    XmlNode child = m_parent.SelectSingleNode(name);
    // The search starts at the parent, so successive calls move between siblings, not deeper;
    // going deeper takes CreateChildContext. When loading, an absent child leaves the current node
    // null and the result false.
    if (child.IsNull() && m_storing) child = m_parent.AppendChild(OwnerDocument().CreateElement(name).AsNode());
    SetCurrent(child);
    return !m_current.IsNull();
}

void XmlArchive::AddChild(const char16_t* name)
{
    // There is no search first, so repeated calls store a list of equally named elements, where
    // EnterChild would return to the first.
    SetCurrent(m_parent.AppendChild(OwnerDocument().CreateElement(name).AsNode()));
}

void XmlArchive::ExchangeByte(const char16_t* name, BYTE& value)
{
    if (m_storing) m_element.SetAttributeInt(name, value);
    else value = static_cast<BYTE>(m_element.GetAttributeInt(name, 0));
}

void XmlArchive::ExchangeInt(const char16_t* name, int& value)
{
    if (m_storing) m_element.SetAttributeInt(name, value);
    else value = m_element.GetAttributeInt(name, 0);
}

void XmlArchive::ExchangeUInt(const char16_t* name, UINT& value)
{
    // Values above INT_MAX are written as negative numbers and come back by the reverse cast:
    // 3000000000 is stored as -1294967296.
    if (m_storing) m_element.SetAttributeInt(name, static_cast<int>(value));
    else value = static_cast<UINT>(m_element.GetAttributeInt(name, 0));
}

void XmlArchive::ExchangeUIntDefault(const char16_t* name, UINT& value, UINT defaultValue)
{
    // The default counts only when loading; storing writes the value even when it equals the
    // default.
    if (m_storing) m_element.SetAttributeInt(name, static_cast<int>(value));
    else value = static_cast<UINT>(m_element.GetAttributeInt(name, static_cast<int>(defaultValue)));
}

void XmlArchive::ExchangeString(const char16_t* name, CString& value)
{
    if (!m_storing) {
        value = m_element.GetAttribute(name);
    } else if (value.IsEmpty()) {
        // RemoveAttribute throws on a null element where SetAttribute merely returns false, hence
        // the check.
        if (!m_element.IsNull()) m_element.RemoveAttribute(name);
    } else {
        m_element.SetAttribute(name, value);
    }
}

void XmlArchive::ExchangeBool(const char16_t* name, bool& value)
{
    // Reading takes decimal digits only, so "2" is true while the word "true" reads as 0 and gives
    // false.
    if (m_storing) m_element.SetAttributeBool(name, value);
    else value = m_element.GetAttributeInt(name, 0) != 0;
}

void XmlArchive::ExchangeYesNo(const char16_t* name, bool& value)
{
    if (m_storing) m_element.SetAttribute(name, value ? u"Yes" : u"No");
    else value = m_element.GetAttribute(name).CompareNoCase(u"yes") == 0;
}

void XmlArchive::ExchangeChildText(const char16_t* name, CString& text)
{
    XmlNode child = m_parent.SelectSingleNode(name);
    if (!m_storing) {
        text = child.IsNull() ? CString() : child.GetText();
        return;
    }
    if (text.IsEmpty()) {
        // The name is used as an XPath expression and may match below the direct children, so the
        // removal goes through the match's real parent.
        if (!child.IsNull()) child.GetParentNode().RemoveChild(child);
        return;
    }
    if (child.IsNull()) {
        XmlDocument doc = OwnerDocument();
        CString ns = m_parent.GetNamespaceUri();
        // without a prefix the child joins the parent's (default) namespace
        if (CString(name).Find(u':') >= 0) child = doc.CreateElement(name).AsNode();
        else child = doc.CreateNode(NODE_ELEMENT, name, ns);
        child = m_parent.AppendChild(child);
    }
    child.SetText(text);
}

void XmlArchive::ExchangeChildInt(const char16_t* name, int& value, int defaultValue)
{
    if (m_storing) {
        CString text;
        // The default is stored as an absent child: the text stays empty and ExchangeChildText
        // removes the element. Loading must therefore pass the same default as storing did.
        if (value != defaultValue) text.Format(u"%d", value);
        ExchangeChildText(name, text);
    } else {
        CString text;
        ExchangeChildText(name, text);
        value = text.IsEmpty() ? defaultValue : XmlParseIntAuto(text);
    }
}

void XmlArchive::ExchangeText(CString& text)
{
    if (m_storing) m_current.SetText(text);
    else text = m_current.GetText();
}

void XmlArchive::ExchangeCData(CString& text)
{
    // The section is added after whatever the node already holds; nothing is replaced.
    if (m_storing) m_current.AppendChild(OwnerDocument().CreateCDataSection(text));
    else text = m_current.GetText();
}

void XmlArchive::ExchangeBinary(void* buffer, UINT length)
{
    auto* bytes = static_cast<BYTE*>(buffer);
    if (m_storing) {
        // Keeps 2 * length + 1 within a UINT: the largest accepted length, 2147483647, needs
        // 4294967295 characters.
        if (length > (std::numeric_limits<UINT>::max() - 1) / 2) throw CSimpleException();
        std::vector<char> hex(2 * static_cast<size_t>(length) + 1);
        UINT capacity = static_cast<UINT>(hex.size());
        HexEncode(bytes, length, hex.data(), capacity);
        hex[2 * static_cast<size_t>(length)] = 0;
        XmlNode cdata;
        try {
            cdata = OwnerDocument().CreateCDataSection(CString(std::string_view(hex.data(), capacity)));
        } catch (const CComException&) {
            // the creation is not checked; the append below reports the failure
        }
        m_current.AppendChild(cdata);
        return;
    }
    std::string text = m_current.GetText().ToCodePage(win32::CP_ACP);
    std::vector<BYTE> block(text.size() / 2);
    UINT capacity = static_cast<UINT>(block.size());
    // Decoding stops at the first pair that is not hexadecimal, and capacity then counts the bytes
    // before it. With length 4 and the text "0AFFZZ", two bytes are copied and the buffer's last
    // two keep their values.
    HexDecode(text.data(), static_cast<UINT>(text.size()), block.data(), capacity);
    std::copy_n(block.begin(), std::min<size_t>(capacity, length), bytes);
}

bool HexEncode(const BYTE* data, UINT length, char* output, UINT& capacity)
{
    static const char digits[] = "0123456789ABCDEF";
    // Room for a terminator is demanded although none is written here. The 64-bit product cannot
    // wrap for a large length.
    if (!data || !output || capacity < 2ull * length + 1) return false;
    for (UINT i = 0; i < length; ++i) {
        output[2 * i] = digits[data[i] >> 4];
        output[2 * i + 1] = digits[data[i] & 15];
    }
    capacity = 2 * length;
    return true;
}

bool HexDecode(const char* text, UINT count, BYTE* output, UINT& capacity)
{
    if (!text || !output || capacity < count / 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    UINT written = 0;
    // An odd last character is ignored: "ABC" gives the one byte 0xAB and true.
    for (UINT i = 0; i + 1 < count; i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) {
            capacity = written;
            return false;
        }
        output[written++] = static_cast<BYTE>(hi << 4 | lo);
    }
    capacity = written;
    return true;
}

/*
 * Wraps MSXML interfaces so that DOM calls exchange CString values and wrapper objects, and turns
 * failure codes into exceptions. Checked calls pass through XmlCheck, which records the result
 * before it throws; the unchecked ones, Save apart, leave the recorded result as it was. A
 * document must exist, through Create, a load or the constructor, before nodes can be made from
 * it, and a new node joins the tree only when appended or inserted. DispatchInvokeByName at the
 * end calls automation objects by member name and uses none of the wrappers.
 */
#include "framework/xmldocument.h"

#include "framework/resourcedata.h"

#include <atomic>
#include <climits>
#include <vector>

namespace {

// Shared by all threads without a lock, as the classes are used on the UI thread only.
std::atomic<HRESULT> g_lastResult{S_OK};

// A string argument as a BSTR; allocation failure is the framework's out-of-memory exception.
class Bstr
{
public:
    explicit Bstr(const char16_t* s)
    {
        // A null argument stays a null BSTR and is not taken for a failed allocation.
        if (!s) return;
        m_s = SysAllocString(s);
        if (!m_s) AfxThrowMemoryException();
    }
    explicit Bstr(const CString& s)
    {
        // The length is passed along, so zero characters inside the text survive.
        m_s = SysAllocStringLen(s.GetString(), static_cast<UINT>(s.GetLength()));
        if (!m_s) AfxThrowMemoryException();
    }
    ~Bstr() { SysFreeString(m_s); }
    // A copy would free the same string a second time.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    // Lets a temporary Bstr stand as a call argument: it lives until the full expression ends, so
    // the string is freed only after the DOM call returns.
    operator BSTR() const { return m_s; }

private:
    BSTR m_s = nullptr;
};

// A null BSTR is a valid way to say empty string, so it is no error here.
CString fromBstr(BSTR s) { return s ? CString(s, static_cast<int>(SysStringLen(s))) : CString(); }

// Takes the string out of a BSTR result and frees it.
CString take(BSTR& s)
{
    CString r = fromBstr(s);
    SysFreeString(s);
    s = nullptr;
    return r;
}

void requirePointer(const void* p)
{
    // A null wrapper is reported like a failed DOM call: E_POINTER becomes the last result and is
    // thrown as CComException.
    if (!p) XmlCheck(E_POINTER);
}

CComVariant stringVariant(const char16_t* s)
{
    CComVariant v(s ? s : u"");
    // Even an empty string has a non-null BSTR once allocated, so null here means that the
    // allocation failed.
    if (!v.bstrVal) AfxThrowMemoryException();
    return v;
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

BOOL CComException::GetErrorMessage(CString& message, UINT* helpContext) const
{
    if (helpContext) *helpContext = 0;
    message.Format(u"The XML operation failed (error 0x%08X).", static_cast<UINT>(m_hr));
    return TRUE;
}

HRESULT XmlGetLastResult() { return g_lastResult.load(std::memory_order_relaxed); }

void XmlCheck(HRESULT hr)
{
    // Stored before the throw, so a handler can still read it through XmlGetLastResult. Success
    // codes other than S_OK, such as S_FALSE, are recorded and do not throw.
    g_lastResult.store(hr, std::memory_order_relaxed);
    if (FAILED(hr)) throw CComException(hr);
}

int XmlParseIntAuto(std::u16string_view t)
{
    size_t i = 0;
    while (i < t.size() && isSpace(t[i])) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    unsigned base = 10;
    auto digit = [](char16_t c) -> unsigned {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'z') return c - u'a' + 10;
        if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
        // Larger than either base, so any other character ends the number.
        return 99;
    };
    if (i < t.size() && t[i] == u'0') {
        // The prefix counts only with a hexadecimal digit behind it. "0x1F" gives 31; a bare "0x"
        // is read as octal, stops at the x and gives 0. In the same way "010" gives 8.
        if (i + 2 < t.size() && (t[i + 1] == u'x' || t[i + 1] == u'X') && digit(t[i + 2]) < 16) {
            base = 16;
            i += 2;
        } else {
            base = 8;
        }
    }
    uint64_t v = 0;
    bool overflow = false;
    for (; i < t.size() && digit(t[i]) < base; ++i) {
        v = v * base + digit(t[i]);
        if (v > 0xFFFFFFFFull) {
            overflow = true;
            // Holding the value at 32 bits keeps the next multiplication within 64 bits, however
            // many digits follow.
            v = 0xFFFFFFFFull;
        }
    }
    uint32_t r = static_cast<uint32_t>(v);
    // Overflow wins over the sign: "-4294967296" gives 0xFFFFFFFF, that is -1 as an int. Without
    // overflow the negation wraps in 32 bits, so "-5" becomes 0xFFFFFFFB and returns as -5.
    if (overflow) r = 0xFFFFFFFFu;
    else if (negative) r = 0u - r;
    return static_cast<int>(r);
}

int XmlParseIntDecimal(std::u16string_view t)
{
    size_t i = 0;
    while (i < t.size() && isSpace(t[i])) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    int64_t v = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        v = v * 10 + (t[i] - u'0');
        // The bound is one above INT_MAX so that a negative number can still reach INT_MIN; a
        // positive one is cut to INT_MAX below. "-9999999999" gives -2147483648 and "3000000000"
        // gives 2147483647.
        if (v > 2147483648LL) v = 2147483648LL;  // saturates, like the run-time library
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

// ---- node list, parse error ---------------------------------------------------------------------

long XmlNodeList::GetLength() const
{
    // A null list counts as empty, whereas GetItem throws on it.
    if (!m_p) return 0;
    LONG n = 0;
    XmlCheck(m_p->get_length(&n));
    return n;
}

XmlNode XmlNodeList::GetItem(long index) const
{
    requirePointer(m_p);
    CComPtr<IXMLDOMNode> node;
    // An index past the end is no failure to MSXML, which answers S_FALSE, so the result is a null
    // node and not an exception.
    XmlCheck(m_p->get_item(static_cast<LONG>(index), &node));
    return XmlNode(node);
}

long XmlParseError::GetErrorCode() const
{
    requirePointer(m_p);
    LONG v = 0;
    XmlCheck(m_p->get_errorCode(&v));
    return v;
}

CString XmlParseError::GetReason() const
{
    requirePointer(m_p);
    BSTR s = nullptr;
    // When this throws, take is not reached; on success take copies the text and frees the BSTR.
    XmlCheck(m_p->get_reason(&s));
    return take(s);
}

CString XmlParseError::GetUrl() const
{
    requirePointer(m_p);
    BSTR s = nullptr;
    XmlCheck(m_p->get_url(&s));
    return take(s);
}

long XmlParseError::GetLine() const
{
    requirePointer(m_p);
    LONG v = 0;
    XmlCheck(m_p->get_line(&v));
    return v;
}

// ---- element ----------------------------------------------------------------------------------

XmlNode XmlElement::AsNode() const { return XmlNode(m_p ? static_cast<IXMLDOMNode*>(m_p.p()) : nullptr); }

CString XmlElement::GetAttribute(const char16_t* name, const char16_t* defaultValue) const
{
    if (!m_p) return CString(defaultValue);
    CComVariant v;
    // The result code is not looked at: after a failure the variant is still empty, and a missing
    // attribute comes back as VT_NULL, so both lead to the default. An attribute that is present
    // but empty gives the empty string instead.
    m_p->getAttribute(Bstr(name), &v);
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return CString(defaultValue);
    if (v.vt != VT_BSTR) return CString(defaultValue);
    // The variant still owns the string and frees it, so it is copied here and not passed to take,
    // which would free it too.
    return fromBstr(v.bstrVal);
}

int XmlElement::GetAttributeInt(const char16_t* name, int defaultValue) const
{
    CString s = GetAttribute(name);
    // Only missing or empty text gives the default; text without leading digits, such as "abc",
    // gives 0.
    return s.IsEmpty() ? defaultValue : XmlParseIntDecimal(s);
}

bool XmlElement::SetAttribute(const char16_t* name, const CString& value)
{
    if (!m_p) return false;
    CComVariant v;
    v.vt = VT_BSTR;
    // From here the variant owns the string and frees it on every way out, also when the Bstr for
    // the name throws.
    v.bstrVal = SysAllocStringLen(value.GetString(), static_cast<UINT>(value.GetLength()));
    if (!v.bstrVal) AfxThrowMemoryException();
    return m_p->setAttribute(Bstr(name), v) == S_OK;
}

void XmlElement::SetAttributeVariant(const char16_t* name, const VARIANT& value)
{
    requirePointer(m_p);
    XmlCheck(m_p->setAttribute(Bstr(name), value));
}

bool XmlElement::SetAttributeInt(const char16_t* name, int value)
{
    return SetAttribute(name, CString::Formatted(u"%d", value));
}

bool XmlElement::SetAttributeBool(const char16_t* name, bool value) { return SetAttribute(name, value ? u"1" : u"0"); }

void XmlElement::RemoveAttribute(const char16_t* name)
{
    requirePointer(m_p);
    XmlCheck(m_p->removeAttribute(Bstr(name)));
}

// ---- node -------------------------------------------------------------------------------------

XmlNode XmlNode::SelectSingleNode(const char16_t* xpath) const
{
    if (!m_p) return XmlNode();
    CComPtr<IXMLDOMNode> node;
    // Nothing is recorded or thrown, so a caller cannot tell a bad expression from a missing node.
    if (FAILED(m_p->selectSingleNode(Bstr(xpath), &node))) return XmlNode();
    return XmlNode(node);
}

XmlNodeList XmlNode::SelectNodes(const char16_t* xpath) const
{
    requirePointer(m_p);
    CComPtr<IXMLDOMNodeList> list;
    XmlCheck(m_p->selectNodes(Bstr(xpath), &list));
    return XmlNodeList(list);
}

XmlNode XmlNode::AppendChild(const XmlNode& child)
{
    requirePointer(m_p);
    CComPtr<IXMLDOMNode> out;
    // By the DOM rules a child that already has a place in the tree is moved, not copied.
    XmlCheck(m_p->appendChild(child.m_p, &out));
    return XmlNode(out);
}

XmlNode XmlNode::InsertBefore(const XmlNode& newChild, const XmlNode& refChild)
{
    requirePointer(m_p);
    // The DOM method takes the reference node as a variant, so the pointer is wrapped as its
    // IDispatch base.
    CComVariant ref(static_cast<IDispatch*>(refChild.m_p.p()));
    CComPtr<IXMLDOMNode> out;
    XmlCheck(m_p->insertBefore(newChild.m_p, ref, &out));
    return XmlNode(out);
}

XmlNode XmlNode::InsertBeforeNoThrow(const XmlNode& newChild, const XmlNode& refChild)
{
    if (!m_p) return XmlNode();
    CComVariant ref(static_cast<IDispatch*>(refChild.m_p.p()));
    CComPtr<IXMLDOMNode> out;
    // The result code is dropped; out stays null when the call fails, which is the caller's only
    // sign of it.
    m_p->insertBefore(newChild.m_p, ref, &out);
    return XmlNode(out);
}

XmlNode XmlNode::RemoveChild(const XmlNode& child)
{
    requirePointer(m_p);
    CComPtr<IXMLDOMNode> out;
    XmlCheck(m_p->removeChild(child.m_p, &out));
    return XmlNode(out);
}

void XmlNode::RemoveAll(const XmlNodeList& list)
{
    long n = list.GetLength();
    // Each node must be a direct child of this one, as the DOM refuses to remove others and
    // RemoveChild then throws. The count is taken once and the index runs forward, so the list
    // must not shrink while its nodes are removed.
    for (long i = 0; i < n; ++i) RemoveChild(list.GetItem(i));
}

// Because of that rule the expression should select direct children: "a" works, while "a/b" finds
// grandchildren and ends in an exception.
void XmlNode::RemoveNodes(const char16_t* xpath) { RemoveAll(SelectNodes(xpath)); }

CString XmlNode::GetText() const
{
    if (!m_p) return CString();
    BSTR s = nullptr;
    if (FAILED(m_p->get_text(&s))) {
        SysFreeString(s);
        return CString();
    }
    return take(s);
}

void XmlNode::SetText(const CString& text)
{
    requirePointer(m_p);
    // On an element this replaces the whole content, child elements included, with the text.
    XmlCheck(m_p->put_text(Bstr(text)));
}

CString XmlNode::GetXml() const
{
    requirePointer(m_p);
    BSTR s = nullptr;
    XmlCheck(m_p->get_xml(&s));
    return take(s);
}

CString XmlNode::GetNamespaceUri() const
{
    requirePointer(m_p);
    BSTR s = nullptr;
    // A node outside any namespace has a null URI, which take turns into the empty string.
    XmlCheck(m_p->get_namespaceURI(&s));
    return take(s);
}

CString XmlNode::GetPrefix() const
{
    requirePointer(m_p);
    BSTR s = nullptr;
    XmlCheck(m_p->get_prefix(&s));
    return take(s);
}

XmlDocument XmlNode::GetOwnerDocument() const
{
    requirePointer(m_p);
    CComPtr<IXMLDOMDocument> doc;
    XmlCheck(m_p->get_ownerDocument(&doc));
    CComPtr<IXMLDOMDocument2> doc2;
    // For a document node the owner is null, so a null XmlDocument is returned; its Create methods
    // for nodes then throw E_POINTER.
    if (doc) doc.QueryInterface(IID_IXMLDOMDocument2, &doc2);
    return XmlDocument(doc2);
}

XmlNode XmlNode::GetParentNode() const
{
    requirePointer(m_p);
    CComPtr<IXMLDOMNode> parent;
    XmlCheck(m_p->get_parentNode(&parent));
    return XmlNode(parent);
}

XmlElement XmlNode::QueryElement() const
{
    if (!m_p) return XmlElement();
    CComPtr<IXMLDOMElement> e;
    // Text, comment and document nodes lack this interface and give a null element, which is why
    // the attribute readers below answer with defaults for them.
    if (FAILED(m_p.QueryInterface(IID_IXMLDOMElement, &e))) return XmlElement();
    return XmlElement(e);
}

CString XmlNode::GetAttribute(const char16_t* name, const char16_t* defaultValue) const
{
    return QueryElement().GetAttribute(name, defaultValue);
}

int XmlNode::GetAttributeInt(const char16_t* name, int defaultValue) const
{
    CString s = GetAttribute(name);
    // Differs from the XmlElement reader of the same name, which is decimal only: "010" is 8 here
    // and 10 there, "0x1F" is 31 here and 0 there.
    return s.IsEmpty() ? defaultValue : XmlParseIntAuto(s);
}

bool XmlNode::GetAttributeBool(const char16_t* name, bool defaultValue) const
{
    CString s = GetAttribute(name);
    if (s.IsEmpty()) return defaultValue;
    // The words are matched in this exact case. Other text is read as a number, so "2" is true,
    // while "True" parses to 0 and gives false whatever the default.
    if (s == u"true") return true;
    if (s == u"false") return false;
    return GetAttributeInt(name, 0) != 0;
}

bool XmlNode::SetAttribute(const char16_t* name, const CString& value)
{
    XmlElement e = QueryElement();
    return !e.IsNull() && e.SetAttribute(name, value);
}

bool XmlNode::SetAttributeInt(const char16_t* name, int value)
{
    return SetAttribute(name, CString::Formatted(u"%d", value));
}

bool XmlNode::SetAttributeBool(const char16_t* name, bool value) { return SetAttribute(name, value ? u"1" : u"0"); }

// ---- document ---------------------------------------------------------------------------------

XmlDocument::XmlDocument(IXMLDOMDocument2* p) { Attach(p); }

void XmlDocument::Attach(IXMLDOMDocument2* p)
{
    // Both members point to the same document, m_doc for document calls and the inherited m_p for
    // node calls, and must change together.
    m_doc = p;
    m_p = p ? static_cast<IXMLDOMNode*>(p) : nullptr;
}

void XmlDocument::Create()
{
    CComPtr<IXMLDOMDocument2> doc;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument2,
                                  reinterpret_cast<void**>(&doc));
    // Thrown directly and not through XmlCheck, so the last result does not show this failure. COM
    // must already be initialised on the calling thread.
    if (hr != S_OK) throw CComException(hr);
    Attach(doc);
}

bool XmlDocument::LoadFile(const char16_t* path, bool async)
{
    if (!m_doc) {
        Create();
        // Set before the load it is to govern. A document that already exists keeps its own
        // setting, and the async argument is then ignored.
        XmlCheck(m_doc->put_async(async ? VARIANT_TRUE : VARIANT_FALSE));
    }
    if (!m_doc) AfxThrowInvalidArgException();
    VARIANT_BOOL ok = VARIANT_FALSE;
    XmlCheck(m_doc->load(stringVariant(path), &ok));
    // A file that is missing or not well-formed usually ends here as false, not as an exception;
    // GetParseError then has the reason.
    return ok == VARIANT_TRUE;
}

bool XmlDocument::LoadXml(const CString& text)
{
    try {
        if (!m_doc) {
            Create();
            // With synchronous loading the text is fully parsed by the time loadXML returns, so ok
            // is final.
            m_doc->put_async(VARIANT_FALSE);
        }
    } catch (const CComException&) {
        return false;
    }
    VARIANT_BOOL ok = VARIANT_FALSE;
    HRESULT hr = m_doc->loadXML(Bstr(text), &ok);
    return SUCCEEDED(hr) && ok == VARIANT_TRUE;
}

bool XmlDocument::LoadResource(const char16_t* name, const char16_t* type)
{
    try {
        if (!m_doc) {
            Create();
            m_doc->put_async(VARIANT_FALSE);
            // White space is dropped or kept during parsing, so this has to come before the load.
            // Creating the document here also means that LoadXml finds one and leaves the settings
            // alone.
            m_doc->put_preserveWhiteSpace(VARIANT_TRUE);
        }
    } catch (const CComException&) {
        return false;
    }
    CResourceData data;
    CString text;
    // When the resource cannot be loaded the text stays empty, which is no well-formed document,
    // so LoadXml answers false.
    if (data.Load(name, type)) text = data.GetText();
    return LoadXml(text);
}

bool XmlDocument::Save(const char16_t* path)
{
    if (!m_doc) return false;
    HRESULT hr = m_doc->save(stringVariant(path));
    // Recorded by hand, since XmlCheck would throw; the caller gets false and can fetch the code
    // with XmlGetLastResult. Without a document the last result is left untouched.
    g_lastResult.store(hr, std::memory_order_relaxed);
    return XmlGetLastResult() == S_OK;
}

void XmlDocument::SetAsync(bool async)
{
    requirePointer(m_doc);
    XmlCheck(m_doc->put_async(async ? VARIANT_TRUE : VARIANT_FALSE));
}

void XmlDocument::SetPreserveWhiteSpace(bool preserve)
{
    requirePointer(m_doc);
    XmlCheck(m_doc->put_preserveWhiteSpace(preserve ? VARIANT_TRUE : VARIANT_FALSE));
}

void XmlDocument::SetProperty(const char16_t* name, const VARIANT& value)
{
    requirePointer(m_doc);
    // Second-level MSXML settings go this way, for example SelectionNamespaces, which declares the
    // prefixes used in XPath expressions.
    XmlCheck(m_doc->setProperty(Bstr(name), value));
}

XmlParseError XmlDocument::GetParseError() const
{
    requirePointer(m_doc);
    CComPtr<IXMLDOMParseError> err;
    XmlCheck(m_doc->get_parseError(&err));
    return XmlParseError(err);
}

CString XmlDocument::GetUrl() const
{
    requirePointer(m_doc);
    BSTR s = nullptr;
    XmlCheck(m_doc->get_url(&s));
    return take(s);
}

XmlElement XmlDocument::CreateElement(const char16_t* tagName)
{
    requirePointer(m_doc);
    CComPtr<IXMLDOMElement> e;
    // The element has no namespace of its own choosing; CreateNode is the call that takes a
    // namespace URI.
    XmlCheck(m_doc->createElement(Bstr(tagName), &e));
    return XmlElement(e);
}

XmlNode XmlDocument::CreateNode(int type, const char16_t* name, const char16_t* namespaceUri)
{
    requirePointer(m_doc);
    CComVariant t{static_cast<LONG>(type)};
    CComPtr<IXMLDOMNode> n;
    XmlCheck(m_doc->createNode(t, Bstr(name), Bstr(namespaceUri), &n));
    return XmlNode(n);
}

XmlNode XmlDocument::CreateCDataSection(const CString& text)
{
    requirePointer(m_doc);
    CComPtr<IXMLDOMCDATASection> n;
    XmlCheck(m_doc->createCDATASection(Bstr(text), &n));
    return XmlNode(n);
}

XmlNode XmlDocument::CreateProcessingInstruction(const char16_t* target, const char16_t* data)
{
    requirePointer(m_doc);
    CComPtr<IXMLDOMProcessingInstruction> n;
    XmlCheck(m_doc->createProcessingInstruction(Bstr(target), Bstr(data), &n));
    return XmlNode(n);
}

CString XmlDocument::FormatParseError(UINT messageId) const
{
    XmlParseError err = GetParseError();
    CString url = err.GetUrl();
    long line = err.GetLine();
    CString reason = err.GetReason();
    CString result;
    if (messageId) {
        CString fmt;
        fmt.LoadString(messageId);
        // The caller's message receives the URL, the line and the reason in this order, so its
        // placeholders must be %s, %d, %s. A missing or empty string resource leaves the result
        // empty and leads to the general message.
        if (!fmt.IsEmpty()) result.Format(fmt, url, static_cast<int>(line), reason);
    }
    if (result.IsEmpty()) {
        CString fmt;
        fmt.LoadString(IDS_XML_OPEN_FAILED);
        fmt += u"\n\n%s\n\n%d: %s";
        result.Format(fmt, url, static_cast<int>(line), reason);
    }
    return result;
}

void XmlDocument::ShowParseError(UINT messageId) const { CException::Report(FormatParseError(messageId), MB_OK); }

// ---- automation -------------------------------------------------------------------------------

HRESULT DispatchInvokeByName(IDispatch* dispatch, WORD flags, VARIANT* result, const char16_t* name,
                             UINT argCount, const VARIANT* args)
{
    if (!dispatch) return E_INVALIDARG;
    // GetIDsOfNames takes a writable string pointer, so the name is copied.
    std::u16string member(name ? name : u"");
    LPOLESTR names[] = {member.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> block(argCount);
    for (UINT i = 0; i < argCount; ++i) {
        // VariantCopy clears its destination first, so that must already be a valid variant.
        VariantInit(&block[i]);
        hr = VariantCopy(&block[i], &args[i]);
        if (FAILED(hr)) {
            // Only the copies completed so far are freed; the caller's arguments stay untouched.
            for (UINT j = 0; j < i; ++j) VariantClear(&block[j]);
            return hr;
        }
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = block.empty() ? nullptr : block.data();
    params.cArgs = argCount;
    if (flags & DISPATCH_PROPERTYPUT) {
        // Automation expects the new value of a property put to carry this special id. It names
        // the first entry of the block, which is the last parameter.
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    hr = dispatch->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags, &params, result, nullptr, nullptr);
    // The copies are released whether or not the call succeeded; the result variant belongs to the
    // caller.
    for (VARIANT& v : block) VariantClear(&v);
    return hr;
}

// The DOM over libxml2.
//
// libxml2 owns the tree; our wrappers are small reference-counted objects that point into it.
// Each wrapper keeps the tree's owner (DocCore) alive. Nodes cut out of the tree stay allocated
// while a wrapper or a node list still points into them and are freed when the last one goes.
#include "platform/msxml/msxml.h"
#include "platform/msxml/pattern.h"

#include "platform/win32/codepage.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

const IID IID_IXMLDOMNode{0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMElement{0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMNodeList{0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMDocument{0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMDocument2{0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMParseError{0x3EFAA426, 0x272F, 0x11D2, {0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82}};
const CLSID CLSID_DOMDocument{0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};

namespace {

// Private interface id through which a node passed in is recognised as one of ours.
const IID IID_NodeHolder{0x5C1D0A51, 0x3E2B, 0x4F60, {0x9A, 0x11, 0x70, 0x72, 0x61, 0x78, 0x69, 0x75}};

// ---- libxml2 set-up ---------------------------------------------------------------------------

void silentGeneric(void*, const char*, ...) {}
// Both silent handlers take the place of libxml2's default, which prints to stderr. A parse that
// wants to know its errors installs captureFirst for its own duration.
void silentStructured(void*, xmlErrorPtr) {}

// libxml2 asks this loader for each external entity it is about to open, and null makes that load
// fail. The failure is reported as an error, which parse() counts against the document.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;  // nothing is ever loaded from outside the document
}

// The first error of a parse; the parser goes on reporting after it.
struct FirstError
{
    bool set = false;
    int code = 0, line = 0, column = 0;
    std::string message;
};

// Warnings are passed over, and once an error is held the later ones are ignored. libxml2 delivers
// the column in int2. The message is copied because its buffer belongs to the library; it may end
// in a line break, which parse() trims.
void captureFirst(void* ctx, xmlErrorPtr e)
{
    auto* f = static_cast<FirstError*>(ctx);
    if (f->set || !e || e->level < XML_ERR_ERROR) return;
    f->set = true;
    f->code = e->code;
    f->line = e->line;
    f->column = e->int2;
    f->message = e->message ? e->message : "";
}

// Internal entities are expanded where they are referenced. A small document can reference
// large entities many times over (in text or in attribute values) and grow to gigabytes while it
// loads; the text that references produce is counted, and a document whose references produce
// more than this in all fails to load.
constexpr uint64_t kMaxEntityText = 8u << 20;

struct EntityBudget
{
    // One budget lives on the stack of each parse() and is reached through the parser context's
    // _private. The total in spent runs over the whole document, while sizes keeps each entity's
    // measured length, so an entity is walked once however often it is referenced.
    FirstError* first = nullptr;
    uint64_t spent = 0;
    std::unordered_map<xmlEntityPtr, uint64_t> sizes;  // the text each entity expands to
    std::unordered_set<xmlEntityPtr> open;            // being measured: a loop counts nothing

    // The length of the entity's text with the references in it expanded, at most just past the limit.
    uint64_t expanded(xmlDocPtr doc, xmlEntityPtr ent)
    {
        // With a = "xx" and b = "&a;&a;", measuring b adds the 2 of a twice and stores 4; the
        // second time a's size comes from this map.
        if (auto it = sizes.find(ent); it != sizes.end()) return it->second;
        // An entity still in open is being measured further up the recursion, so it refers to
        // itself; giving 0 here ends the recursion. An entity without content also has no length.
        if (!ent->content || !open.insert(ent).second) return 0;
        uint64_t n = 0;
        for (const xmlChar* c = ent->content; *c && n <= kMaxEntityText;) {
            if (*c != '&') {
                ++n, ++c;
                continue;
            }
            const xmlChar* end = c + 1;
            while (*end && *end != ';') ++end;
            // An ampersand with no semicolon after it is no reference. The rest of the text counts
            // as it stands, the ampersand included, and the walk is over.
            if (!*end) {
                n += static_cast<uint64_t>(end - c);
                break;
            }
            const std::string name(reinterpret_cast<const char*>(c + 1), static_cast<size_t>(end - c - 1));
            xmlEntityPtr inner = name.empty() || name[0] == '#' ? nullptr : xmlGetDocEntity(doc, BAD_CAST name.c_str());
            // Only entities with text declared in the document are followed. Character references,
            // predefined entities and undeclared names count as one character, so "x&#65;y"
            // measures 3.
            n += inner && inner->etype == XML_INTERNAL_GENERAL_ENTITY ? expanded(doc, inner) : 1;
            c = end + 1;
        }
        open.erase(ent);
        // The loop stops soon after the limit is passed, so for a larger entity n is not its true
        // length. Cutting it to the limit plus one still says "too much" and keeps the sums of
        // enclosing entities small.
        n = std::min<uint64_t>(n, kMaxEntityText + 1);
        sizes[ent] = n;
        return n;
    }
};

// Hooked in as the parser's entity lookup; it runs libxml2's own lookup first and then charges the
// entity's full expanded length. Nine lookups of an entity of 1,000,000 characters come to
// 9,000,000, over the limit of 8,388,608, so the ninth stops the parse while the eighth still
// passes.
xmlEntityPtr countedEntity(void* ctx, const xmlChar* name)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    xmlEntityPtr ent = xmlSAX2GetEntity(ctx, name);
    auto* budget = static_cast<EntityBudget*>(ctxt->_private);
    // Not charged: predefined and external entities, lookups made while the DTD is being read, and
    // parsers that carry no budget.
    if (!ent || !budget || ent->etype != XML_INTERNAL_GENERAL_ENTITY || ctxt->inSubset) return ent;
    budget->spent += budget->expanded(ctxt->myDoc, ent);
    if (budget->spent <= kMaxEntityText) return ent;
    // An error captured earlier stays the reported one. Filling the record here, before the parser
    // is stopped, makes this message win over whatever the stop itself reports.
    if (!budget->first->set) {
        budget->first->set = true;
        budget->first->code = XML_ERR_ENTITY_LOOP;
        budget->first->line = ctxt->input ? ctxt->input->line : 0;
        budget->first->column = ctxt->input ? ctxt->input->col : 0;
        budget->first->message = "The entity references of the document expand to more than 8 MB of text.";
    }
    // not well-formed from here on, so the parser neither falls back to its own lookup nor goes on
    ctxt->wellFormed = 0;
    xmlStopParser(ctxt);
    return nullptr;
}

// The constructor, parse() and select() call this before they use libxml2. The process-wide part
// runs once; the handlers are set again at each call, because the calling thread may be a new one.
void prepareThread()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternal);
    });
    // error handlers are per thread in libxml2; errors reach us through the contexts
    xmlSetGenericErrorFunc(nullptr, silentGeneric);
    xmlSetStructuredErrorFunc(nullptr, silentStructured);
}

// X points into the string it is given, so with a temporary, as in X(u8(data)), the pointer is
// good only until the end of that full expression. C turns a null from libxml2 into an empty
// string.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
const char* C(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// A null BSTR means an empty string in COM. Both helpers keep to that, so their callers need no
// null test.
std::u16string_view view(BSTR s) { return std::u16string_view(s ? s : u"", SysStringLen(s)); }
std::string u8(BSTR s) { return win32::Utf16ToUtf8(view(s)); }

// A node's (element's or attribute's) qualified name as written equals name ("prefix:local" or "local").
bool hasQualifiedName(xmlNodePtr e, const std::string& name)
{
    // For prefix "a" and local name "b", "a:b" matches: it is longer than the prefix, starts with
    // it, has the colon at index 1 and "b" from index 2. A node in a default namespace has no
    // prefix and is compared by its local name alone.
    const char* local = C(e->name);
    const char* prefix = e->ns && e->ns->prefix ? C(e->ns->prefix) : nullptr;
    if (!prefix) return name == local;
    const size_t p = std::strlen(prefix);
    return name.size() > p && name.compare(0, p, prefix) == 0 && name[p] == ':' && name.compare(p + 1, std::string::npos, local) == 0;
}


// The caller owns the string and frees it with SysFreeString. An empty text still gives an
// allocated, empty BSTR, so null here means that memory ran out.
HRESULT outString(const std::u16string& s, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT outString(std::string_view utf8, BSTR* out) { return outString(win32::Utf8ToUtf16(utf8), out); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Null and empty content count as blank too. Only the four XML white-space characters qualify; a
// no-break space is text.
bool allBlank(const xmlChar* s)
{
    for (; s && *s; ++s)
        if (!isBlank(static_cast<char>(*s))) return false;
    return true;
}

// _private of a node: wrapper count in steps of 4, two flags in the low bits.
constexpr intptr_t kBlankBefore = 1;  // white space was stripped before this node
constexpr intptr_t kBlankAtEnd = 2;   // white space was stripped at the end of this element
// Each wrapper or list entry adds 4, so counting leaves the two flag bits alone. A value of 9 is
// two references (8) plus kBlankBefore (1), and any value from 4 up means something still points
// at the node.
constexpr intptr_t kRef = 4;
intptr_t priv(xmlNodePtr n) { return reinterpret_cast<intptr_t>(n->_private); }
void addPriv(xmlNodePtr n, intptr_t d) { n->_private = reinterpret_cast<void*>(priv(n) + d); }
void setFlag(xmlNodePtr n, intptr_t f) { n->_private = reinterpret_cast<void*>(priv(n) | f); }

// The whole subtree is searched, attributes included, because freeing a node frees everything
// below it. The children of an entity reference belong to the entity's declaration and not to this
// subtree, so the walk does not enter them.
bool referenced(xmlNodePtr n)
{
    if (priv(n) >= kRef) return true;
    if (n->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = n->properties; a; a = a->next)
            if (referenced(reinterpret_cast<xmlNodePtr>(a))) return true;
    if (n->type != XML_ENTITY_REF_NODE)
        for (xmlNodePtr c = n->children; c; c = c->next)
            if (referenced(c)) return true;
    return false;
}

// Drops counts and flags of a whole subtree. Use it only on nodes no wrapper points at, such as a
// fresh copy; on others the later unref would take the count below zero.
void clearPriv(xmlNodePtr n)
{
    n->_private = nullptr;
    if (n->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = n->properties; a; a = a->next) clearPriv(reinterpret_cast<xmlNodePtr>(a));
    if (n->type != XML_ENTITY_REF_NODE)
        for (xmlNodePtr c = n->children; c; c = c->next) clearPriv(c);
}

void freeAny(xmlNodePtr n)
{
    if (n->type == XML_ATTRIBUTE_NODE) xmlFreeProp(reinterpret_cast<xmlAttrPtr>(n));
    else xmlFreeNode(n);
}

// Owns one libxml2 document and the nodes cut out of it.
struct DocCore
{
    // One reference belongs to the DomDocument showing this tree, and one to each wrapper and node
    // list made from it. A new load makes the document let go, but the old tree lives until the
    // last of the others is gone.
    std::atomic<int> refs{1};
    xmlDocPtr doc = nullptr;
    // Top nodes of the pieces outside the tree. A node is listed here or linked below a parent,
    // not both, since the destructor frees these pieces in addition to the tree.
    std::unordered_set<xmlNodePtr> floating;

    explicit DocCore(xmlDocPtr d) : doc(d) {}
    ~DocCore()
    {
        // The loose pieces go before the document: freeing a node looks up the name dictionary of
        // the document it belongs to, so that must still exist.
        for (xmlNodePtr n : floating) freeAny(n);
        xmlFreeDoc(doc);
    }
    void addRef() { ++refs; }
    void release()
    {
        if (--refs == 0) delete this;
    }
    // A node that left the tree: freed now unless something still points into it.
    void discard(xmlNodePtr n)
    {
        // The node must be unlinked already. Because referenced() looks at the whole subtree, a
        // wrapper on one text deep inside keeps the entire piece allocated.
        if (referenced(n)) floating.insert(n);
        else freeAny(n);
    }
    // Gives back one reference and climbs to the top of the piece the node is in. For a node in
    // the tree that top is the document itself, which is not in floating, so nothing is freed. For
    // a loose piece the last reference frees all of it, and n must not be used afterwards.
    void unref(xmlNodePtr n)
    {
        addPriv(n, -kRef);
        xmlNodePtr root = n;
        while (root->parent) root = root->parent;
        auto it = floating.find(root);
        if (it != floating.end() && !referenced(root)) {
            floating.erase(it);
            freeAny(root);
        }
    }
};

xmlDocPtr newEmptyDoc()
{
    xmlDocPtr d = xmlNewDoc(BAD_CAST "1.0");
    return d;
}

// ---- text and serialisation -------------------------------------------------------------------

// Text of a subtree with the DOM's white-space rules: without preservation, runs of white space
// in text become one blank, stripped white space between nodes counts as a blank, and the
// result is trimmed; CDATA sections are taken as they are.
struct TextBuilder
{
    std::string out;
    // A blank that is owed but not written yet. It is written only when more text follows and the
    // output is not empty, which trims both ends: "  a \n b " comes out as "a b".
    bool pending = false;
    void breakHere() { pending = true; }
    // The section's own white space is kept; only a blank owed from before is put in front. An
    // empty section changes nothing, so the owed blank stays owed.
    void literal(const char* s)
    {
        if (!*s) return;
        if (pending && !out.empty()) out += ' ';
        pending = false;
        out += s;
    }
    void collapse(const char* s)
    {
        for (; *s; ++s) {
            if (isBlank(*s)) {
                pending = true;
                continue;
            }
            if (pending && !out.empty()) out += ' ';
            pending = false;
            out += *s;
        }
    }
};

// Fills raw when white space is preserved and tb when it is not; the caller picks the matching
// one. Comments and processing instructions add nothing.
void collectText(xmlNodePtr n, bool preserve, TextBuilder& tb, std::string& raw)
{
    for (xmlNodePtr c = n->children; c; c = c->next) {
        // In "<a><b>x</b> <c>y</c></a>" the blank between b and c was stripped at load and left
        // its flag on c. Without this step the text would read "xy" instead of "x y".
        if (priv(c) & kBlankBefore) tb.breakHere();
        switch (c->type) {
        case XML_TEXT_NODE:
            if (preserve) raw += C(c->content);
            else tb.collapse(C(c->content));
            break;
        case XML_CDATA_SECTION_NODE:
            if (preserve) raw += C(c->content);
            else tb.literal(C(c->content));
            break;
        case XML_ELEMENT_NODE:
        case XML_ENTITY_REF_NODE:
            collectText(c, preserve, tb, raw);
            break;
        default: break;
        }
    }
    // The same for white space that stood after the last child: it has no following node to carry
    // the flag, so the parent does, and text after this element is then set off by a blank.
    if (priv(n) & kBlankAtEnd) tb.breakHere();
}

int appendOut(void* ctx, const char* data, int len)
{
    static_cast<std::string*>(ctx)->append(data, static_cast<size_t>(len));
    return len;
}

// With a null encoding handler the bytes come out as UTF-8, which get_xml and the UTF-16 branch of
// save() rely on when they convert the result.
std::string dumpNode(xmlDocPtr doc, xmlNodePtr n, xmlCharEncodingHandlerPtr enc, const char* encName)
{
    std::string s;
    xmlOutputBufferPtr buf = xmlOutputBufferCreateIO(appendOut, nullptr, &s, enc);
    if (!buf) return s;
    // Level and format are 0, so no indentation or line breaks are added inside a node and its
    // white space is written as the tree holds it.
    auto one = [&](xmlNodePtr x) { xmlNodeDumpOutput(buf, doc, x, 0, 0, encName); };
    if (n->type == XML_DOCUMENT_NODE) {
        // top-level nodes one per line, as the platform writes them
        for (xmlNodePtr c = n->children; c; c = c->next) {
            one(c);
            xmlOutputBufferWrite(buf, 2, "\r\n");
        }
    } else {
        one(n);
    }
    // The buffer may still hold output until it is closed; s is complete only after this call.
    xmlOutputBufferClose(buf);
    // libxml2 writes an attribute together with the blank that parts it from the element's name,
    // so ' a="1"' is cut to 'a="1"'.
    if (n->type == XML_ATTRIBUTE_NODE && !s.empty() && s[0] == ' ') s.erase(0, 1);
    return s;
}

// The encoding named by a declaration's data ("version='1.0' encoding='x'").
std::string declaredEncoding(const std::string& data)
{
    // From version="1.0" encoding="windows-1251" this returns windows-1251: it takes the first
    // quote after the word and reads up to the next quote of the same kind. A missing word or an
    // unclosed quote gives an empty string.
    size_t p = data.find("encoding");
    if (p == std::string::npos) return std::string();
    p = data.find_first_of("'\"", p);
    if (p == std::string::npos) return std::string();
    size_t e = data.find(data[p], p + 1);
    if (e == std::string::npos) return std::string();
    return data.substr(p + 1, e - p - 1);
}

// ---- nodes ------------------------------------------------------------------------------------

class DomDocument;
HRESULT wrapNode(DomDocument* owner, DocCore* core, xmlNodePtr n, IXMLDOMNode** out);

// What every node object holds; reached through IID_NodeHolder.
struct NodeHolder
{
    DomDocument* owner = nullptr;  // referenced by the node object
    DocCore* core = nullptr;       // referenced by the node object
    virtual xmlNodePtr xnode() const = 0;

protected:
    // Protected and not virtual, so nothing can delete an object through a holder pointer; objects
    // die through Release.
    ~NodeHolder() = default;
};

// Null when p is null or an object of another implementation. The holder is borrowed: holderQuery
// adds no reference, so it must not be released and is valid only while the caller keeps p alive.
NodeHolder* holderOf(IUnknown* p)
{
    if (!p) return nullptr;
    void* h = nullptr;
    if (FAILED(p->QueryInterface(IID_NodeHolder, &h))) return nullptr;
    return static_cast<NodeHolder*>(h);
}

// Reference counting of the DOM's objects; the last Release deletes the object as its own class.
template <class Base, class Self>
class RefCounted : public Base
{
public:
    // A new object starts with one reference, which belongs to whoever created it. The factory
    // methods pass that one straight to their caller and therefore do not call AddRef.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because m_refs is gone once the object has deleted itself.
        ULONG r = --m_refs;
        if (r == 0) delete static_cast<Self*>(this);
        return r;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

// A fixed snapshot, not a live view: later changes to the tree do not add or drop entries. Nodes
// removed from the tree stay allocated, because the list holds a reference on each entry. A node
// is wrapped anew at each get_item, so asking twice gives two objects for the same node.
class NodeList final : public RefCounted<IXMLDOMNodeList, NodeList>
{
public:
    NodeList(DomDocument* owner, DocCore* core, std::vector<xmlNodePtr> nodes);
    ~NodeList();
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IXMLDOMNodeList) {
            *out = static_cast<IXMLDOMNodeList*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT get_item(LONG index, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        // An index outside the list is not an error here: the answer is S_FALSE with a null node.
        if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return S_FALSE;
        return wrapNode(m_owner, m_core, m_nodes[static_cast<size_t>(index)], node);
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(m_nodes.size());
        return S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** node) override
    {
        HRESULT hr = get_item(static_cast<LONG>(m_next), node);
        // Only a delivered node moves the position. At the end it stays where it is, so further
        // calls give S_FALSE until reset().
        if (hr == S_OK) ++m_next;
        return hr;
    }
    HRESULT reset() override
    {
        m_next = 0;
        return S_OK;
    }

private:
    DomDocument* m_owner;
    DocCore* m_core;
    std::vector<xmlNodePtr> m_nodes;
    size_t m_next = 0;
};

// A plain record filled in by DomDocument::setError. A later load creates a new object instead of
// changing this one, so a caller that kept it still sees the error of its own load. Code 0 means
// the load went well.
class ParseError final : public RefCounted<IXMLDOMParseError, ParseError>
{
public:
    LONG code = 0, line = 0, linepos = 0, filepos = 0;
    std::u16string url, reason, srcText;

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IXMLDOMParseError) {
            *out = static_cast<IXMLDOMParseError*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT get_errorCode(LONG* v) override { return put(v, code); }
    HRESULT get_url(BSTR* v) override { return outString(url, v); }
    HRESULT get_reason(BSTR* v) override { return outString(reason, v); }
    HRESULT get_srcText(BSTR* v) override { return outString(srcText, v); }
    HRESULT get_line(LONG* v) override { return put(v, line); }
    HRESULT get_linepos(LONG* v) override { return put(v, linepos); }
    HRESULT get_filepos(LONG* v) override { return put(v, filepos); }

private:
    static HRESULT put(LONG* v, LONG x)
    {
        if (!v) return E_POINTER;
        *v = x;
        return S_OK;
    }
};

// The operations every node has, shared by elements, other nodes and the document.
template <class Base, class Self>
class NodeImpl : public RefCounted<Base, Self>, public NodeHolder
{
public:
    // The ids given out here are the ones Invoke accepts, so the two must change together. Names
    // are compared with their exact case. An unknown name does not end the loop: the remaining
    // ones still get their ids, while the call as a whole reports the failure.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (!names || !ids) return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            std::u16string_view n = names[i] ? names[i] : u"";
            if (n == u"text") ids[i] = 1;
            else if (n == u"xml") ids[i] = 2;
            else if (n == u"nodeName") ids[i] = 3;
            else {
                ids[i] = DISPID_UNKNOWN;
                hr = DISP_E_UNKNOWNNAME;
            }
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        if (id < 1 || id > 3) return DISP_E_MEMBERNOTFOUND;
        // Only "text" can be set. The argument is converted first, so a number such as 5 is stored
        // as "5".
        if (flags & DISPATCH_PROPERTYPUT) {
            if (id != 1) return DISP_E_MEMBERNOTFOUND;
            if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            CComVariant text;
            HRESULT hr = VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR);
            if (FAILED(hr)) return hr;
            return put_text(text.bstrVal);
        }
        if (params && params->cArgs) return DISP_E_BADPARAMCOUNT;
        BSTR s = nullptr;
        HRESULT hr = id == 1 ? get_text(&s) : id == 2 ? get_xml(&s) : get_nodeName(&s);
        if (FAILED(hr)) return hr;
        if (result) {
            // The old value is cleared before it is overwritten, so the caller must pass an
            // initialised VARIANT. The string then belongs to the result; when no result is wanted
            // it is freed here.
            VariantClear(result);
            result->vt = VT_BSTR;
            result->bstrVal = s;
        } else {
            SysFreeString(s);
        }
        return S_OK;
    }

    // Elements and attributes give their name with the prefix, and the fixed names follow the DOM.
    // The default branch serves kinds such as processing instructions, whose libxml2 name is the
    // target.
    HRESULT get_nodeName(BSTR* name) override
    {
        xmlNodePtr n = xnode();
        switch (n->type) {
        case XML_TEXT_NODE: return outString(std::u16string(u"#text"), name);
        case XML_CDATA_SECTION_NODE: return outString(std::u16string(u"#cdata-section"), name);
        case XML_COMMENT_NODE: return outString(std::u16string(u"#comment"), name);
        case XML_DOCUMENT_NODE: return outString(std::u16string(u"#document"), name);
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: return outString(qname(n), name);
        default: return outString(std::string_view(C(n->name)), name);
        }
    }
    HRESULT get_nodeValue(VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        xmlNodePtr n = xnode();
        switch (n->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
        case XML_ATTRIBUTE_NODE: {
            // xmlNodeGetContent returns a new copy that must go back through xmlFree; it is
            // converted before that.
            xmlChar* c = xmlNodeGetContent(n);
            std::u16string s = win32::Utf8ToUtf16(C(c));
            xmlFree(c);
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
            return S_OK;
        }
        // Elements, the document and the other kinds have no value in the DOM, which is told by
        // VT_NULL together with S_FALSE.
        default: value->vt = VT_NULL; return S_FALSE;
        }
    }
    HRESULT put_nodeValue(VARIANT value) override
    {
        xmlNodePtr n = xnode();
        // Refused in line with get_nodeValue, which gives no value for these kinds. An element's
        // content is replaced through put_text instead.
        if (n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE) return E_FAIL;
        CComVariant s;
        HRESULT hr = VariantChangeType(&s, &value, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        return setRaw(n, u8(s.bstrVal));
    }
    HRESULT get_nodeType(DOMNodeType* type) override
    {
        if (!type) return E_POINTER;
        switch (xnode()->type) {
        case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
        case XML_ATTRIBUTE_NODE: *type = NODE_ATTRIBUTE; break;
        case XML_TEXT_NODE: *type = NODE_TEXT; break;
        case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
        case XML_ENTITY_REF_NODE: *type = NODE_ENTITY_REFERENCE; break;
        case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
        case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
        case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
        case XML_DTD_NODE: *type = NODE_DOCUMENT_TYPE; break;
        case XML_DOCUMENT_FRAG_NODE: *type = NODE_DOCUMENT_FRAGMENT; break;
        default: *type = NODE_INVALID; break;
        }
        return S_OK;
    }
    HRESULT get_parentNode(IXMLDOMNode** parent) override
    {
        xmlNodePtr n = xnode();
        // libxml2 links an attribute to its element as parent, but in the DOM an attribute has no
        // parent and no siblings, so S_FALSE is given; the child and sibling getters make the same
        // test. For a top-level node the parent is the document, for which wrapNode returns the
        // document object.
        return wrap(n->type == XML_ATTRIBUTE_NODE ? nullptr : n->parent, parent);
    }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override
    {
        if (!children) return E_POINTER;
        std::vector<xmlNodePtr> v;
        xmlNodePtr n = xnode();
        // An attribute keeps its value as child nodes in libxml2. They are hidden here, so the
        // list is empty.
        if (n->type != XML_ATTRIBUTE_NODE)
            for (xmlNodePtr c = n->children; c; c = c->next) v.push_back(c);
        *children = new NodeList(owner, core, std::move(v));
        return S_OK;
    }
    HRESULT get_firstChild(IXMLDOMNode** child) override
    {
        xmlNodePtr n = xnode();
        return wrap(n->type == XML_ATTRIBUTE_NODE ? nullptr : n->children, child);
    }
    HRESULT get_lastChild(IXMLDOMNode** child) override
    {
        xmlNodePtr n = xnode();
        return wrap(n->type == XML_ATTRIBUTE_NODE ? nullptr : n->last, child);
    }
    HRESULT get_previousSibling(IXMLDOMNode** node) override
    {
        xmlNodePtr n = xnode();
        return wrap(n->type == XML_ATTRIBUTE_NODE ? nullptr : n->prev, node);
    }
    HRESULT get_nextSibling(IXMLDOMNode** node) override
    {
        xmlNodePtr n = xnode();
        return wrap(n->type == XML_ATTRIBUTE_NODE ? nullptr : n->next, node);
    }
    HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNew) override
    {
        if (outNew) *outNew = nullptr;
        xmlNodePtr ref = nullptr;
        // A reference child must be one of our nodes and a direct child of this one. An empty or
        // null VARIANT means there is none, and the new child goes to the end.
        if (refChild.vt == VT_DISPATCH || refChild.vt == VT_UNKNOWN) {
            NodeHolder* h = holderOf(refChild.vt == VT_DISPATCH ? static_cast<IUnknown*>(refChild.pdispVal)
                                                                : refChild.punkVal);
            if (!h) return E_INVALIDARG;
            ref = h->xnode();
            if (ref->parent != xnode() || ref->type == XML_ATTRIBUTE_NODE) return E_INVALIDARG;
        } else if (refChild.vt != VT_EMPTY && refChild.vt != VT_NULL) {
            return E_INVALIDARG;
        }
        return link(newChild, ref, outNew);
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** outOld) override
    {
        if (outOld) *outOld = nullptr;
        NodeHolder* h = holderOf(child);
        if (!h) return E_INVALIDARG;
        xmlNodePtr c = h->xnode();
        // The child must hang directly below this node. Attributes are turned away because libxml2
        // gives them a parent pointer too; they are removed by name through removeAttribute.
        if (c->type == XML_ATTRIBUTE_NODE || c->parent != xnode() || h->core != core) return E_INVALIDARG;
        xmlUnlinkNode(c);
        // The piece may use namespaces declared on the ancestors it has just left. This call gives
        // it declarations of its own, so its namespace pointers do not lead into nodes that can be
        // freed before it.
        if (c->type == XML_ELEMENT_NODE) xmlReconciliateNs(core->doc, c);
        core->floating.insert(c);  // the caller holds a wrapper of it
        if (outOld) {
            *outOld = child;
            // The caller gets the same object back, now with a second reference to release.
            child->AddRef();
        }
        return S_OK;
    }
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNew) override
    {
        if (outNew) *outNew = nullptr;
        return link(newChild, nullptr, outNew);
    }
    HRESULT hasChildNodes(VARIANT_BOOL* has) override
    {
        if (!has) return E_POINTER;
        xmlNodePtr n = xnode();
        bool any = n->type != XML_ATTRIBUTE_NODE && n->children;
        *has = any ? VARIANT_TRUE : VARIANT_FALSE;
        return any ? S_OK : S_FALSE;
    }
    HRESULT get_ownerDocument(IXMLDOMDocument** doc) override;
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override
    {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        xmlNodePtr n = xnode();
        if (n->type == XML_DOCUMENT_NODE) return E_NOTIMPL;
        // The value 2 tells libxml2 to copy the node with its attributes and namespaces but
        // without children, so a shallow clone of an element still has its attributes; 1 copies
        // the whole subtree. An attribute needs its own copy call.
        xmlNodePtr c = n->type == XML_ATTRIBUTE_NODE
                           ? reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(n)))
                           : xmlDocCopyNode(n, core->doc, deep ? 1 : 2);
        if (!c) return E_OUTOFMEMORY;
        // The copy must start at a count of zero. Anything left over in _private would make
        // referenced() true for good, and the copy would stay until the document goes.
        clearPriv(c);
        // Listed as a loose piece before it is wrapped, so that releasing the last wrapper finds
        // it here and frees it, unless link() has put it into a tree by then.
        core->floating.insert(c);
        return wrap(c, clone);
    }
    HRESULT get_text(BSTR* text) override
    {
        if (!text) return E_POINTER;
        xmlNodePtr n = xnode();
        switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE: {
            // Decided once, for the node asked, and applied to the whole subtree. The text then
            // comes from raw, exactly as stored, or from the builder with its runs collapsed.
            bool preserve = preserving(n);
            TextBuilder tb;
            std::string raw;
            collectText(n, preserve, tb, raw);
            return outString(preserve ? raw : tb.out, text);
        }
        case XML_ATTRIBUTE_NODE: {
            xmlChar* c = xmlNodeGetContent(n);
            std::string s = C(c);
            xmlFree(c);
            // An attribute's value is only trimmed at its ends; runs inside stay, so " a  b "
            // gives "a  b".
            if (!preserving(n)) {
                size_t b = 0, e = s.size();
                while (b < e && isBlank(s[b])) ++b;
                while (e > b && isBlank(s[e - 1])) --e;
                s = s.substr(b, e - b);
            }
            return outString(s, text);
        }
        case XML_DTD_NODE: return outString(std::string_view(), text);
        // Text, CDATA, comment and processing instruction nodes give their content unchanged, even
        // where their parent's text would have it collapsed.
        default: return outString(std::string_view(C(n->content)), text);
        }
    }
    HRESULT put_text(BSTR text) override { return setRaw(xnode(), u8(text)); }
    HRESULT get_xml(BSTR* xml) override
    {
        if (!xml) return E_POINTER;
        return outString(dumpNode(core->doc, xnode(), nullptr, nullptr), xml);
    }
    HRESULT selectNodes(BSTR query, IXMLDOMNodeList** list) override
    {
        if (!list) return E_POINTER;
        *list = nullptr;
        std::vector<xmlNodePtr> v;
        HRESULT hr = select(query, false, v);
        if (FAILED(hr)) return hr;
        *list = new NodeList(owner, core, std::move(v));
        return S_OK;
    }
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        std::vector<xmlNodePtr> v;
        HRESULT hr = select(query, true, v);
        if (FAILED(hr)) return hr;
        // No match is S_FALSE with a null node, which still passes a SUCCEEDED test; callers have
        // to look at the pointer or compare with S_OK.
        if (v.empty()) return S_FALSE;
        return wrap(v.front(), node);
    }
    HRESULT get_namespaceURI(BSTR* uri) override
    {
        // Without a namespace the URI and the prefix come back as empty strings with S_OK, not as
        // null.
        xmlNsPtr ns = nsOf(xnode());
        return outString(std::string_view(ns ? C(ns->href) : ""), uri);
    }
    HRESULT get_prefix(BSTR* prefix) override
    {
        xmlNsPtr ns = nsOf(xnode());
        return outString(std::string_view(ns && ns->prefix ? C(ns->prefix) : ""), prefix);
    }
    HRESULT get_baseName(BSTR* name) override
    {
        xmlNodePtr n = xnode();
        if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE || n->type == XML_PI_NODE)
            return outString(std::string_view(C(n->name)), name);
        return outString(std::string_view(), name);
    }

protected:
    HRESULT holderQuery(REFIID iid, void** out)
    {
        // Breaks with the usual QueryInterface rule on purpose of its one user, holderOf: no
        // reference is added, so none may be released.
        if (iid == IID_NodeHolder) {
            *out = static_cast<NodeHolder*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT wrap(xmlNodePtr n, IXMLDOMNode** out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Passing a null node is normal and means there is nothing there: the getters rely on it
        // for S_FALSE and a null result.
        if (!n) return S_FALSE;
        return wrapNode(owner, core, n, out);
    }
    static xmlNsPtr nsOf(xmlNodePtr n)
    {
        // The ns field exists only in the element and attribute structures, so it must not be read
        // from a node of another kind.
        if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) return n->ns;
        return nullptr;
    }
    static std::string qname(xmlNodePtr n)
    {
        std::string s;
        if (n->ns && n->ns->prefix) {
            s = C(n->ns->prefix);
            s += ':';
        }
        s += C(n->name);
        return s;
    }
    bool preserving(xmlNodePtr n) const;

    // Replaces the content of a node by plain text (no entity parsing).
    HRESULT setRaw(xmlNodePtr n, const std::string& text)
    {
        switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: {
            // Each old child is unlinked before discard() sees it. A child someone still holds a
            // wrapper of lives on as a loose piece with its text intact; the others are freed at
            // once.
            while (xmlNodePtr c = n->children) {
                xmlUnlinkNode(c);
                core->discard(c);
            }
            if (n->type == XML_ELEMENT_NODE) n->last = nullptr;
            // An element set to empty text ends up without children and is written as an empty
            // tag. An attribute gets an empty text node instead.
            if (text.empty() && n->type == XML_ELEMENT_NODE) return S_OK;
            // xmlNewDocText takes its text literally, so "a&amp;b" stays those seven characters
            // and is escaped again when written. The node is hung in by hand, as the only child.
            xmlNodePtr t = xmlNewDocText(core->doc, X(text));
            if (!t) return E_OUTOFMEMORY;
            t->parent = n;
            n->children = n->last = t;
            return S_OK;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            // The old content is cleared and the new one appended with its length, so the text is
            // not parsed for entity references.
            xmlNodeSetContent(n, nullptr);
            xmlNodeAddContentLen(n, X(text), static_cast<int>(text.size()));
            return S_OK;
        default: return E_FAIL;
        }
    }

    // Inserts newChild before ref (or at the end), moving it when it is in the tree already.
    HRESULT link(IXMLDOMNode* newChild, xmlNodePtr ref, IXMLDOMNode** outNew)
    {
        // Wrappers made before the last load carry the old core. The comparison below turns them
        // away from the new tree just as it does nodes of another document.
        NodeHolder* h = holderOf(newChild);
        if (!h) return E_INVALIDARG;
        if (h->core != core) return E_INVALIDARG;  // nodes of another document
        xmlNodePtr parent = xnode();
        xmlNodePtr c = h->xnode();
        // Putting a node before itself changes nothing. It has to be caught here, since the code
        // below would unlink the very node it then uses as its position.
        if (c == ref) return S_OK;
        // Only containers can take children. Without this a text node or comment could be given
        // some.
        if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE &&
            parent->type != XML_DOCUMENT_FRAG_NODE)
            return E_FAIL;
        switch (c->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
        case XML_ENTITY_REF_NODE: break;
        default: return E_INVALIDARG;
        }
        for (xmlNodePtr a = parent; a; a = a->parent)
            if (a == c) return E_INVALIDARG;  // a node cannot go below itself
        if (parent->type == XML_DOCUMENT_NODE) {
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) return E_FAIL;
            if (c->type == XML_ELEMENT_NODE) {
                xmlNodePtr root = xmlDocGetRootElement(core->doc);
                // The root itself may pass, so it can be moved to another place among the
                // top-level comments and instructions.
                if (root && root != c) return E_FAIL;  // only one top-level element
            }
        }
        // From here on the tree owns the node. Left in floating, it would be freed once with the
        // loose pieces and again with the tree.
        core->floating.erase(c);
        // Unlinking comes before the neighbours are read, because c may be one of them. Moving B
        // before C in A, B, C first leaves A, C, so ref->prev below is A and not B.
        xmlUnlinkNode(c);
        // The links are set by hand because libxml2's own insert calls may merge neighbouring text
        // nodes and free the one passed in, while a wrapper still points at it.
        c->parent = parent;
        c->doc = core->doc;
        if (ref) {
            c->next = ref;
            c->prev = ref->prev;
            if (ref->prev) ref->prev->next = c;
            else parent->children = c;
            ref->prev = c;
        } else {
            c->prev = parent->last;
            c->next = nullptr;
            if (parent->last) parent->last->next = c;
            else parent->children = c;
            parent->last = c;
        }
        // Done after linking, since the search for declarations in scope starts at the new parent.
        if (c->type == XML_ELEMENT_NODE) dropRedundantNs(c);
        if (outNew) {
            *outNew = newChild;
            newChild->AddRef();
        }
        return S_OK;
    }

    // Moves every use of one declaration in the subtree, on elements and on attributes, to an
    // equal one. It must run before the old declaration is freed, or those nodes would point at
    // freed memory.
    static void repointNs(xmlNodePtr n, xmlNsPtr from, xmlNsPtr to)
    {
        if (n->ns == from) n->ns = to;
        for (xmlAttrPtr a = n->properties; a; a = a->next)
            if (a->ns == from) a->ns = to;
        for (xmlNodePtr c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) repointNs(c, from, to);
    }
    // A declaration that repeats one already in scope at the new place is dropped.
    void dropRedundantNs(xmlNodePtr c)
    {
        // The pointer addresses the link that leads to the current declaration, so one can be cut
        // out without special care for the first. Only declarations on c itself are looked at, not
        // those further down.
        xmlNsPtr* link = &c->nsDef;
        while (xmlNsPtr d = *link) {
            // Both prefix and URI have to agree. An element with xmlns="u" placed below a parent
            // where "u" is the default namespace loses its own declaration, while one with
            // xmlns="v" keeps it. Directly below the document nothing is in scope.
            xmlNsPtr inScope = c->parent && c->parent->type == XML_ELEMENT_NODE
                                   ? xmlSearchNs(core->doc, c->parent, d->prefix)
                                   : nullptr;
            if (inScope && xmlStrEqual(inScope->href, d->href)) {
                *link = d->next;
                d->next = nullptr;
                repointNs(c, d, inScope);
                xmlFreeNs(d);
            } else {
                link = &d->next;
            }
        }
    }

    HRESULT select(BSTR query, bool single, std::vector<xmlNodePtr>& out);
};

// One class serves every kind of node except the document. Each object has the element interface
// in its layout, but QueryInterface offers that interface only for real elements, and the element
// methods check the node's type themselves. The wrapper counts as one reference on its node, its
// core and its document.
class DomNode final : public NodeImpl<IXMLDOMElement, DomNode>
{
public:
    DomNode(DomDocument* o, DocCore* c, xmlNodePtr n);
    ~DomNode();
    xmlNodePtr xnode() const override { return m_node; }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IXMLDOMNode ||
            (iid == IID_IXMLDOMElement && m_node->type == XML_ELEMENT_NODE)) {
            *out = static_cast<IXMLDOMElement*>(this);
            AddRef();
            return S_OK;
        }
        return holderQuery(iid, out);
    }

    HRESULT get_tagName(BSTR* name) override
    {
        if (m_node->type != XML_ELEMENT_NODE) return E_FAIL;
        return outString(qname(m_node), name);
    }
    HRESULT getAttribute(BSTR name, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        xmlAttrPtr a = findAttr(name);
        // A missing attribute gives VT_NULL with S_FALSE, which sets it apart from one that is
        // there with an empty value. Nodes that are not elements end up here too, since findAttr
        // finds nothing on them.
        if (!a) {
            value->vt = VT_NULL;
            return S_FALSE;
        }
        std::u16string s;
        // A value in several pieces, or in none, takes the slower way below, where libxml2 joins
        // it into a copy.
        if (xmlNodePtr t = a->children; t && !t->next && t->type == XML_TEXT_NODE) {
            s = win32::Utf8ToUtf16(C(t->content));  // the usual value: one text, no copy of it
        } else {
            xmlChar* c = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
            s = win32::Utf8ToUtf16(C(c));
            xmlFree(c);
        }
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return value->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT setAttribute(BSTR name, VARIANT value) override
    {
        if (m_node->type != XML_ELEMENT_NODE) return E_FAIL;
        std::string n = u8(name);
        // xmlValidateQName returns 0 for a well-formed name. Checking before anything is created
        // keeps names that could not be written as XML out of the tree.
        if (n.empty() || xmlValidateQName(X(n), 0) != 0) return E_INVALIDARG;
        CComVariant s;
        HRESULT hr = VariantChangeType(&s, &value, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        std::string v = u8(s.bstrVal);
        // An existing attribute keeps its node and only its content changes, so wrappers of the
        // attribute stay attached and see the new value.
        if (xmlAttrPtr a = findAttr(name)) {
            return setRaw(reinterpret_cast<xmlNodePtr>(a), v);
        }
        // xmlns declarations are attributes to the platform, namespaces to libxml2
        if (n == "xmlns" || n.rfind("xmlns:", 0) == 0) {
            // "xmlns" has 5 characters and declares the default namespace, for which libxml2 wants
            // a null prefix. For "xmlns:a" the prefix starts at index 6 and is "a".
            const char* prefix = n.size() > 5 ? n.c_str() + 6 : nullptr;
            return xmlNewNs(m_node, X(v), prefix ? BAD_CAST prefix : nullptr) ? S_OK : E_FAIL;
        }
        xmlAttrPtr a = nullptr;
        size_t colon = n.find(':');
        if (colon != std::string::npos) {
            // The temporary strings live until the end of each call, which is long enough. The
            // attribute is created without a value, because setRaw below puts the value in as
            // literal text.
            xmlNsPtr ns = xmlSearchNs(core->doc, m_node, X(n.substr(0, colon)));
            if (ns) a = xmlNewNsProp(m_node, ns, X(n.substr(colon + 1)), nullptr);
        }
        // Reached for a plain name, and for a prefix with no declaration in scope. In the second
        // case the whole "p:a" becomes the local name, which findAttr still finds, as it compares
        // nodes without a namespace by their full name.
        if (!a) a = xmlNewProp(m_node, X(n), nullptr);
        if (!a) return E_OUTOFMEMORY;
        return setRaw(reinterpret_cast<xmlNodePtr>(a), v);
    }
    HRESULT removeAttribute(BSTR name) override
    {
        if (m_node->type != XML_ELEMENT_NODE) return E_FAIL;
        xmlAttrPtr a = findAttr(name);
        if (!a) return S_FALSE;
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(a));
        // If someone holds the attribute through getAttributeNode, it survives as a loose piece
        // with its value; otherwise it is freed here.
        core->discard(reinterpret_cast<xmlNodePtr>(a));
        return S_OK;
    }
    HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attr) override
    {
        // findAttr gives null for a missing attribute, which wrap() turns into S_FALSE.
        return wrap(reinterpret_cast<xmlNodePtr>(findAttr(name)), attr);
    }
    HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) override
    {
        if (!list) return E_POINTER;
        std::vector<xmlNodePtr> v;
        std::string n = u8(name);
        collectByName(m_node, n, v);
        *list = new NodeList(owner, core, std::move(v));
        return S_OK;
    }

    // Parents come before their children, so the list is in document order, and the start node is
    // not part of it. "*" takes every element; any other name is compared with the qualified name,
    // prefix included. The document's method uses this too.
    static void collectByName(xmlNodePtr n, const std::string& name, std::vector<xmlNodePtr>& v)
    {
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            if (name == "*" || qname(c) == name) v.push_back(c);
            collectByName(c, name, v);
        }
    }

private:
    xmlAttrPtr findAttr(BSTR name)
    {
        if (m_node->type != XML_ELEMENT_NODE) return nullptr;
        const std::string n = u8(name);
        for (xmlAttrPtr a = m_node->properties; a; a = a->next)
            if (hasQualifiedName(reinterpret_cast<xmlNodePtr>(a), n)) return a;
        return nullptr;
    }

    xmlNodePtr m_node;
};

class DomDocument final : public NodeImpl<IXMLDOMDocument2, DomDocument>
{
public:
    // The core is never null after this: every document, even one that has loaded nothing, shows
    // an empty tree. That is why no method tests it.
    DomDocument()
    {
        prepareThread();
        core = new DocCore(newEmptyDoc());
        owner = this;  // not referenced: the document is its own owner
    }
    ~DomDocument()
    {
        // Wrappers and lists hold a reference on the document, so by now none is left. Having the
        // document count itself as owner would have kept this destructor from ever running.
        core->release();
        if (m_error) m_error->Release();
    }
    xmlNodePtr xnode() const override { return reinterpret_cast<xmlNodePtr>(core->doc); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IXMLDOMNode ||
            iid == IID_IXMLDOMDocument || iid == IID_IXMLDOMDocument2) {
            *out = static_cast<IXMLDOMDocument2*>(this);
            AddRef();
            return S_OK;
        }
        return holderQuery(iid, out);
    }

    bool preserveWhiteSpace() const { return m_preserve; }
    const std::vector<std::pair<std::string, std::string>>& selectionNamespaces() const { return m_namespaces; }
    const std::u16string& selectionLanguage() const { return m_language; }

    HRESULT get_documentElement(IXMLDOMElement** element) override
    {
        if (!element) return E_POINTER;
        *element = nullptr;
        xmlNodePtr root = xmlDocGetRootElement(core->doc);
        if (!root) return S_FALSE;
        *element = new DomNode(this, core, root);
        return S_OK;
    }
    HRESULT createElement(BSTR tagName, IXMLDOMElement** element) override
    {
        if (!element) return E_POINTER;
        *element = nullptr;
        std::string n = u8(tagName);
        if (n.empty() || xmlValidateQName(X(n), 0) != 0) return E_FAIL;
        xmlNodePtr e = xmlNewDocNode(core->doc, nullptr, X(n), nullptr);
        if (!e) return E_OUTOFMEMORY;
        // A created element belongs to no parent yet. As a loose piece it is freed with its last
        // wrapper unless it has been linked in by then.
        core->floating.insert(e);
        *element = new DomNode(this, core, e);
        return S_OK;
    }
    HRESULT createTextNode(BSTR data, IXMLDOMText** text) override
    {
        return floatNew(xmlNewDocText(core->doc, X(u8(data))), text);
    }
    HRESULT createComment(BSTR data, IXMLDOMComment** comment) override
    {
        return floatNew(xmlNewDocComment(core->doc, X(u8(data))), comment);
    }
    HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override
    {
        std::string d = u8(data);
        // CDATA is created with an explicit length, which is why the text is kept in a local here:
        // both the pointer and the size come from it.
        return floatNew(xmlNewCDataBlock(core->doc, X(d), static_cast<int>(d.size())), cdata);
    }
    HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override
    {
        std::string t = u8(target);
        if (t.empty()) return E_FAIL;
        return floatNew(xmlNewDocPI(core->doc, X(t), X(u8(data))), pi);
    }
    HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attr) override
    {
        std::string n = u8(name);
        if (n.empty()) return E_FAIL;
        return floatNew(reinterpret_cast<xmlNodePtr>(xmlNewDocProp(core->doc, X(n), nullptr)), attr);
    }
    HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        LONG t = 0;
        // The type may be a name or something that converts to a number. An unknown name leaves t
        // at 0, which falls to the default branch below and gives E_INVALIDARG.
        if (type.vt == VT_BSTR) {
            std::u16string_view s = view(type.bstrVal);
            static const std::pair<std::u16string_view, LONG> names[] = {
                {u"element", 1}, {u"attribute", 2}, {u"text", 3}, {u"cdatasection", 4},
                {u"processinginstruction", 7}, {u"comment", 8}};
            for (auto& [k, v] : names)
                if (s == k) t = v;
        } else {
            CComVariant i;
            if (FAILED(VariantChangeType(&i, &type, 0, VT_I4))) return E_INVALIDARG;
            t = i.lVal;
        }
        std::string n = u8(name), uri = u8(namespaceURI);
        switch (t) {
        case NODE_ELEMENT: {
            if (n.empty() || xmlValidateQName(X(n), 0) != 0) return E_FAIL;
            // With a URI, "p:a" is split into prefix "p" and local name "a", and the element gets
            // a real namespace. Without one the name is kept whole, and hasQualifiedName still
            // matches it as "p:a".
            size_t colon = n.find(':');
            std::string prefix = colon == std::string::npos ? std::string() : n.substr(0, colon);
            std::string local = colon == std::string::npos ? n : n.substr(colon + 1);
            xmlNodePtr e = xmlNewDocNode(core->doc, nullptr, X(uri.empty() ? n : local), nullptr);
            if (!e) return E_OUTOFMEMORY;
            if (!uri.empty()) {
                // declared on the element itself; dropped again when its new parent has it
                xmlNsPtr ns = xmlNewNs(e, X(uri), prefix.empty() ? nullptr : X(prefix));
                xmlSetNs(e, ns);
            }
            return floatNew(e, node);
        }
        case NODE_ATTRIBUTE: return createAttribute(name, node);
        // For text, CDATA and comments the name argument is used as the content.
        case NODE_TEXT: return createTextNode(name, node);
        case NODE_CDATA_SECTION: return createCDATASection(name, node);
        case NODE_PROCESSING_INSTRUCTION: return createProcessingInstruction(name, nullptr, node);
        case NODE_COMMENT: return createComment(name, node);
        default: return E_INVALIDARG;
        }
    }
    HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) override
    {
        if (!list) return E_POINTER;
        std::vector<xmlNodePtr> v;
        DomNode::collectByName(xnode(), u8(name), v);
        *list = new NodeList(this, core, std::move(v));
        return S_OK;
    }

    HRESULT load(VARIANT source, VARIANT_BOOL* success) override
    {
        // Failure is set first, so each early return leaves it standing. A document that cannot be
        // read or parsed is S_FALSE, with the details in the parse error; error codes are for
        // wrong arguments.
        if (success) *success = VARIANT_FALSE;
        if (source.vt != VT_BSTR) return E_INVALIDARG;
        std::u16string url(view(source.bstrVal));
        std::string path = win32::Utf16ToUtf8(url);
        if (path.rfind("file://", 0) == 0) path.erase(0, 7);
        for (char& ch : path)
            if (ch == '\\') ch = '/';
        std::string bytes;
        if (int err = readWholeFile(path, bytes)) {
            // A failed load also drops the former tree, so the document is empty afterwards and
            // does not go on showing old content.
            resetTree();
            setError(HRESULT_FROM_WIN32(err == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND), url,
                     err == EACCES ? u"Access is denied." : u"The system cannot locate the object specified.", 0, 0);
            return S_FALSE;
        }
        bool ok = parse(bytes, nullptr, url, path);
        if (success) *success = ok ? VARIANT_TRUE : VARIANT_FALSE;
        return ok ? S_OK : S_FALSE;
    }
    HRESULT loadXML(BSTR text, VARIANT_BOOL* success) override
    {
        if (success) *success = VARIANT_FALSE;
        std::string bytes = u8(text);
        // The text has just been converted to UTF-8, so that encoding is forced on the parser; an
        // encoding named in the declaration describes bytes that no longer exist.
        bool ok = parse(bytes, "UTF-8", std::u16string(), std::string());
        if (success) *success = ok ? VARIANT_TRUE : VARIANT_FALSE;
        return ok ? S_OK : S_FALSE;
    }
    HRESULT loadMemory(const void* data, ULONG size, VARIANT_BOOL* success) override
    {
        if (success) *success = VARIANT_FALSE;
        if (!data && size) return E_POINTER;
        std::string bytes(static_cast<const char*>(data), size);
        // Neither an encoding nor a path is known here, so libxml2 works out the encoding from the
        // byte order mark or the declaration.
        bool ok = parse(bytes, nullptr, std::u16string(), std::string());
        if (success) *success = ok ? VARIANT_TRUE : VARIANT_FALSE;
        return ok ? S_OK : S_FALSE;
    }
    HRESULT save(VARIANT destination) override
    {
        if (destination.vt != VT_BSTR) return E_INVALIDARG;
        std::string path = u8(destination.bstrVal);
        if (path.rfind("file://", 0) == 0) path.erase(0, 7);
        for (char& ch : path)
            if (ch == '\\') ch = '/';
        std::string enc = "UTF-8";
        // The declaration is an ordinary processing instruction named "xml" among the top-level
        // nodes, put there by parse() or by the program. Its encoding decides the bytes written;
        // without one the file is UTF-8.
        for (xmlNodePtr c = core->doc->children; c; c = c->next)
            if (c->type == XML_PI_NODE && xmlStrcasecmp(c->name, BAD_CAST "xml") == 0) {
                std::string d = declaredEncoding(C(c->content));
                if (!d.empty()) enc = d;
            }
        std::string bytes;
        bool utf16 = xmlStrcasecmp(X(enc), BAD_CAST "UTF-16") == 0;
        if (utf16) {
            std::u16string text = win32::Utf8ToUtf16(dumpNode(core->doc, xnode(), nullptr, nullptr));
            // Written by hand as a byte order mark and then the low byte before the high one:
            // U+0416 becomes 16 04.
            bytes = "\xFF\xFE";
            for (char16_t ch : text) {
                bytes += static_cast<char>(ch & 0xFF);
                bytes += static_cast<char>(ch >> 8);
            }
        } else {
            xmlCharEncodingHandlerPtr h = nullptr;
            if (xmlStrcasecmp(X(enc), BAD_CAST "UTF-8") != 0) {
                h = xmlFindCharEncodingHandler(enc.c_str());
                // An unknown encoding fails before the file is opened. Opening truncates it, so
                // all the bytes are made ready first and an existing file survives this error.
                if (!h) return E_FAIL;
            }
            bytes = dumpNode(core->doc, xnode(), h, h ? enc.c_str() : nullptr);
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return HRESULT_FROM_WIN32(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing writes out what the stream still buffers, so a full disk may show only now; the
        // state is tested after it.
        out.close();
        if (!out) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        return S_OK;
    }
    HRESULT get_parseError(IXMLDOMParseError** error) override
    {
        if (!error) return E_POINTER;
        // Before the first load there is no error object yet; the one made here has code 0 and
        // empty texts.
        if (!m_error) m_error = new ParseError();
        *error = m_error;
        m_error->AddRef();
        return S_OK;
    }
    HRESULT get_url(BSTR* url) override
    {
        if (!url) return E_POINTER;
        // Empty for a document that was never loaded, or was loaded from text or memory.
        if (m_url.empty()) {
            *url = nullptr;
            return S_FALSE;
        }
        return outString(m_url, url);
    }
    HRESULT get_async(VARIANT_BOOL* async) override
    {
        if (!async) return E_POINTER;
        *async = m_async ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_async(VARIANT_BOOL async) override
    {
        m_async = async != VARIANT_FALSE;  // loads finish before they return either way
        return S_OK;
    }
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) override
    {
        if (!preserve) return E_POINTER;
        *preserve = m_preserve ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) override
    {
        // Takes effect in two places: the next load decides by it whether blank text nodes are
        // stripped, and get_text uses it at once for the tree already loaded. Blanks stripped
        // earlier do not come back.
        m_preserve = preserve != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT setProperty(BSTR name, VARIANT value) override
    {
        std::u16string_view n = view(name);
        if (n == u"SelectionLanguage") {
            if (value.vt != VT_BSTR) return E_INVALIDARG;
            std::u16string_view v = view(value.bstrVal);
            // Only these two spellings are taken. select() treats everything but "XPath" as the
            // pattern language, so nothing else may get into m_language.
            if (v != u"XPath" && v != u"XSLPattern") return E_FAIL;
            m_language = std::u16string(v);
            return S_OK;
        }
        if (n == u"SelectionNamespaces") {
            if (value.vt != VT_BSTR) return E_INVALIDARG;
            // Parsed into a local list, because parseNamespaces may have added some entries before
            // it meets a mistake. A refused text leaves the former namespaces in force.
            std::vector<std::pair<std::string, std::string>> ns;
            if (!parseNamespaces(u8(value.bstrVal), ns)) return E_FAIL;
            m_namespaces = std::move(ns);
            m_namespaceText = std::u16string(view(value.bstrVal));
            return S_OK;
        }
        if (n == u"ProhibitDTD" || n == u"ResolveExternals") return S_OK;  // externals never load
        return E_FAIL;
    }
    HRESULT getProperty(BSTR name, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        std::u16string_view n = view(name);
        // The namespace text is returned as it was set, with any default declaration that the
        // parsed list leaves out.
        const std::u16string* s = n == u"SelectionLanguage" ? &m_language
                                  : n == u"SelectionNamespaces" ? &m_namespaceText
                                                                : nullptr;
        if (!s) return E_FAIL;
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocStringLen(s->data(), static_cast<UINT>(s->size()));
        return S_OK;
    }

private:
    // Takes over the node just created. When there is nowhere to return it, it is freed here,
    // since no other owner knows of it; a null node means its creation ran out of memory.
    HRESULT floatNew(xmlNodePtr n, IXMLDOMNode** out)
    {
        if (!out) {
            if (n) freeAny(n);
            return E_POINTER;
        }
        *out = nullptr;
        if (!n) return E_OUTOFMEMORY;
        core->floating.insert(n);
        *out = static_cast<IXMLDOMElement*>(new DomNode(this, core, n));
        return S_OK;
    }

    void resetTree(xmlDocPtr d = nullptr)
    {
        // Only the document's reference is dropped. Wrappers and lists of the old tree keep their
        // own and go on working on that tree, apart from the new one.
        core->release();
        core = new DocCore(d ? d : newEmptyDoc());
    }

    void setError(LONG code, const std::u16string& url, const std::u16string& reason, LONG line, LONG pos)
    {
        // Replaced, not changed in place, because a caller may still hold the former object. A
        // successful load comes through here too, with code 0, and records its URL.
        if (m_error) m_error->Release();
        m_error = new ParseError();
        m_error->code = code;
        m_error->url = url;
        m_error->reason = reason;
        m_error->line = line;
        m_error->linepos = pos;
        m_url = url;
    }

    // The file's bytes in one read of its size; 0 or the error number.
    static int readWholeFile(const std::string& path, std::string& bytes)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat st {};
        int err = ::fstat(fd, &st) != 0 ? errno : 0;
        // a folder reads as no bytes, which then fails to parse
        if (!err && !S_ISDIR(st.st_mode)) {
            bytes.resize(static_cast<size_t>(st.st_size));
            size_t got = 0;
            for (;;) {
                // A file of 100 bytes is read in one go; then got equals the size, 4096 bytes are
                // added and the next read returns 0, which ends the loop. The buffer is cut back
                // to 100 below. Without the extra room read() would be asked for 0 bytes and a
                // file that grew would look finished.
                if (got == bytes.size()) bytes.resize(got + 4096);  // a file that grew, or a pipe
                const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
                // A signal interrupted the call before anything was read; it is simply tried
                // again.
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) err = errno;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            bytes.resize(got);
        }
        ::close(fd);
        return err;
    }

    // Removes text nodes of pure white space unless xml:space="preserve" holds, and leaves a flag
    // where each one stood. In "<a> <b/> </a>" the first blank marks b with kBlankBefore and the
    // last marks a with kBlankAtEnd. CDATA sections stay, blank or not. Nodes are freed directly,
    // so this may run only before a wrapper exists.
    static void stripBlanks(xmlNodePtr n, bool preserve)
    {
        for (xmlNodePtr c = n->children; c;) {
            // Read ahead, because c may be freed below.
            xmlNodePtr next = c->next;
            if (c->type == XML_ELEMENT_NODE) {
                // libxml2 looks up the ancestors for the nearest xml:space, so an inner "default"
                // switches an outer "preserve" off again. Only the answer 1 means preserve.
                int sp = xmlNodeGetSpacePreserve(c);
                stripBlanks(c, sp == 1);
            } else if (c->type == XML_TEXT_NODE && !preserve && allBlank(c->content)) {
                if (next) setFlag(next, kBlankBefore);
                else setFlag(n, kBlankAtEnd);
                xmlUnlinkNode(c);
                xmlFreeNode(c);
            }
            c = next;
        }
    }

    // The declaration at the start of the source, if any, as the platform shows it: a
    // processing instruction "xml" ahead of the other top-level nodes.
    static std::string declarationOf(const std::string& bytes)
    {
        std::string head;
        // With a UTF-16 byte order mark, every second byte is taken: from index 2 when the low
        // byte comes first, from index 3 when it comes second. That is enough because a
        // declaration is plain ASCII. In the last case a UTF-8 mark of 3 bytes is skipped.
        if (bytes.size() >= 2 && ((unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE)) {
            for (size_t i = 2; i + 1 < bytes.size() && head.size() < 512; i += 2) head += bytes[i];
        } else if (bytes.size() >= 2 && ((unsigned char)bytes[0] == 0xFE && (unsigned char)bytes[1] == 0xFF)) {
            for (size_t i = 3; i < bytes.size() && head.size() < 512; i += 2) head += bytes[i];
        } else {
            head = bytes.substr(bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0, 512);
        }
        // The character after "<?xml" must be white space, so "<?xml-stylesheet ...?>" is not
        // mistaken for the declaration. For <?xml version="1.0"?> the result is version="1.0". A
        // declaration that does not end within the first 512 characters counts as none.
        if (head.rfind("<?xml", 0) != 0 || head.size() < 6 || !isBlank(head[5])) return std::string();
        size_t end = head.find("?>");
        if (end == std::string::npos) return std::string();
        std::string data = head.substr(6, end - 6);
        while (!data.empty() && isBlank(data.back())) data.pop_back();
        size_t b = 0;
        while (b < data.size() && isBlank(data[b])) ++b;
        return data.substr(b);
    }

    // All three load methods end here. On success the new tree replaces the old one; on failure
    // the document is left empty. Either way setError runs, so the parse error and the URL always
    // belong to the latest load.
    bool parse(const std::string& bytes, const char* encoding, const std::u16string& url, const std::string& path)
    {
        prepareThread();
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (!ctxt) {
            resetTree();
            setError(E_OUTOFMEMORY, url, u"Out of memory.", 0, 0);
            return false;
        }
        const int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
        FirstError first;
        EntityBudget budget;
        budget.first = &first;
        // The budget and the lookup must be in place before the read starts, as the parser calls
        // countedEntity while it runs. Both records live on this stack frame and are used only
        // during that call.
        ctxt->_private = &budget;
        if (ctxt->sax) ctxt->sax->getEntity = countedEntity;
        xmlSetStructuredErrorFunc(&first, captureFirst);
        xmlDocPtr d = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()),
                                        path.empty() ? nullptr : path.c_str(), encoding, options);
        // The handler's context is the local record above, so it has to be taken out before this
        // method returns; a later libxml2 error on this thread would otherwise write into a dead
        // frame.
        xmlSetStructuredErrorFunc(nullptr, silentStructured);
        // any error counts, a refused external entity and a namespace error included
        bool ok = d && ctxt->wellFormed && !first.set;
        if (!ok) {
            std::string reason = first.set ? first.message : "The document is not well-formed.";
            while (!reason.empty() && isBlank(reason.back())) reason.pop_back();
            // libxml2's code goes into the low 12 bits of the result: a mismatched end tag, code
            // 76, gives the base with 0x04C. When no error was recorded the low part is 1, so the
            // code is never mistaken for success.
            LONG code = XML_E_PARSE_BASE | (first.set ? (first.code & 0xFFF) : 1);
            LONG line = first.line;
            LONG col = first.column;
            // The parser can hand back a document even though the load counts as failed, for
            // example after a namespace error. Nobody else would free it.
            if (d) xmlFreeDoc(d);
            xmlFreeParserCtxt(ctxt);
            resetTree();
            setError(code, url, win32::Utf8ToUtf16(reason), line, col);
            return false;
        }
        xmlFreeParserCtxt(ctxt);
        // the DOM's version and encoding come from the declaration node, not from libxml2's fields
        std::string decl = declarationOf(bytes);
        if (!decl.empty()) {
            xmlNodePtr pi = xmlNewDocPI(d, BAD_CAST "xml", X(decl));
            if (pi) {
                // Hung in by hand as the first top-level node. The old first node must point back
                // to it; in a document without children it is the last node as well.
                pi->parent = reinterpret_cast<xmlNodePtr>(d);
                pi->next = d->children;
                if (d->children) d->children->prev = pi;
                else d->last = pi;
                d->children = pi;
            }
        }
        // Runs while d is still private to this method. After resetTree wrappers can exist, and
        // stripping would free nodes under them.
        if (!m_preserve) stripBlanks(reinterpret_cast<xmlNodePtr>(d), false);
        resetTree(d);
        setError(0, url, std::u16string(), 0, 0);
        return true;
    }

    // Reads declarations separated by white space: xmlns:a='urn:x' xmlns='urn:y' yields the one
    // pair a and urn:x. Both kinds of quote are accepted. On a mistake it returns false and may
    // leave entries in out.
    static bool parseNamespaces(const std::string& text, std::vector<std::pair<std::string, std::string>>& out)
    {
        size_t p = 0;
        auto skip = [&] {
            while (p < text.size() && isBlank(text[p])) ++p;
        };
        for (skip(); p < text.size(); skip()) {
            if (text.compare(p, 5, "xmlns") != 0) return false;
            p += 5;
            std::string prefix;
            if (p < text.size() && text[p] == ':') {
                size_t s = ++p;
                while (p < text.size() && text[p] != '=' && !isBlank(text[p])) ++p;
                prefix = text.substr(s, p - s);
                if (prefix.empty()) return false;
            }
            skip();
            if (p >= text.size() || text[p] != '=') return false;
            ++p;
            skip();
            if (p >= text.size() || (text[p] != '\'' && text[p] != '"')) return false;
            char q = text[p++];
            size_t e = text.find(q, p);
            if (e == std::string::npos) return false;
            std::string uri = text.substr(p, e - p);
            p = e + 1;
            if (!prefix.empty()) out.emplace_back(prefix, uri);  // XPath 1.0 has no default namespace
        }
        return true;
    }

    // Stored only so that get_async gives back what was set.
    bool m_async = true;
    bool m_preserve = false;
    // The pattern language is in force until the program asks for XPath through setProperty.
    std::u16string m_language = u"XSLPattern";
    // The text as set, for getProperty; the parsed pairs next to it are what queries use.
    // setProperty changes both together.
    std::u16string m_namespaceText;
    std::vector<std::pair<std::string, std::string>> m_namespaces;
    std::u16string m_url;
    ParseError* m_error = nullptr;
};

// ---- out-of-line members ----------------------------------------------------------------------

NodeList::NodeList(DomDocument* owner, DocCore* core, std::vector<xmlNodePtr> nodes)
    : m_owner(owner), m_core(core), m_nodes(std::move(nodes))
{
    // The document is held as well as the tree, because get_item hands it to each wrapper it
    // makes.
    m_owner->AddRef();
    m_core->addRef();
    for (xmlNodePtr n : m_nodes) addPriv(n, kRef);
}

NodeList::~NodeList()
{
    // The nodes are given back while the core is still held: releasing it first could free the
    // tree these pointers lead into. The document goes last.
    for (xmlNodePtr n : m_nodes) m_core->unref(n);
    m_core->release();
    m_owner->Release();
}

DomNode::DomNode(DomDocument* o, DocCore* c, xmlNodePtr n) : m_node(n)
{
    owner = o;
    core = c;
    owner->AddRef();
    core->addRef();
    addPriv(n, kRef);
}

DomNode::~DomNode()
{
    // Same order as in the list: the node first, then the core that owns it, then the document.
    core->unref(m_node);
    core->release();
    owner->Release();
}

HRESULT wrapNode(DomDocument* owner, DocCore* core, xmlNodePtr n, IXMLDOMNode** out)
{
    // The document has no DomNode of its own; its one object is handed out again with another
    // reference. Every other node gets a new wrapper, so comparing interface pointers does not
    // tell whether two of them are the same node.
    if (n->type == XML_DOCUMENT_NODE) {
        *out = owner;
        owner->AddRef();
        return S_OK;
    }
    *out = static_cast<IXMLDOMElement*>(new DomNode(owner, core, n));
    return S_OK;
}

template <class Base, class Self>
HRESULT NodeImpl<Base, Self>::get_ownerDocument(IXMLDOMDocument** doc)
{
    if (!doc) return E_POINTER;
    *doc = nullptr;
    // A document is owned by no other document, so there is nothing to return.
    if (xnode()->type == XML_DOCUMENT_NODE) return S_FALSE;
    *doc = owner;
    owner->AddRef();
    return S_OK;
}

template <class Base, class Self>
bool NodeImpl<Base, Self>::preserving(xmlNodePtr n) const
{
    // The document's setting wins; otherwise xml:space on the element or an ancestor decides. An
    // attribute asks its element, and one not attached to any does not preserve. The document node
    // itself has no xml:space, so only the setting counts for it.
    if (owner->preserveWhiteSpace()) return true;
    xmlNodePtr e = n->type == XML_ATTRIBUTE_NODE ? n->parent : n;
    return e && e->type == XML_ELEMENT_NODE && xmlNodeGetSpacePreserve(e) == 1;
}

// Compiled queries, per thread: the system asks the same few queries again and again (one per
// item of a large manifest), and compiling costs more than evaluating them.
struct CompiledQueries
{
    static constexpr size_t kMax = 128;
    struct Entry
    {
        // Two documents on one thread may give the same query different meanings, so the language
        // and the prefixes have to be part of the key.
        std::string key;  // language, declared prefixes and the query
        xmlXPathCompExprPtr expr;
    };
    std::vector<Entry> entries;  // most recently used last
    ~CompiledQueries()
    {
        for (auto& e : entries) xmlXPathFreeCompExpr(e.expr);
    }
    // compiled without a document, so no expression holds on to a document's name dictionary
    template <class MakeXPath>
    xmlXPathCompExprPtr get(const std::string& key, MakeXPath&& makeXPath)
    {
        // Searched from the back, where the latest queries are. A hit moves to the end, so the
        // entry at the front is the one unused for longest.
        for (size_t i = entries.size(); i-- > 0;)
            if (entries[i].key == key) {
                if (i + 1 != entries.size()) {
                    Entry e = std::move(entries[i]);
                    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                    entries.push_back(std::move(e));
                }
                // The cache keeps ownership: callers must not free the expression, nor keep it
                // past another get(), which may drop it.
                return entries.back().expr;
            }
        xmlXPathContextPtr bare = xmlXPathNewContext(nullptr);
        if (!bare) return nullptr;
        bare->error = silentStructured;
        // The translation runs only when the query is not in the cache.
        const std::string xpath = makeXPath();
        xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(bare, X(xpath));
        xmlXPathFreeContext(bare);
        // Failed queries are not stored, so a wrong one is compiled again each time it is asked.
        if (!comp) return nullptr;
        // At 128 entries the front one is freed before the new one is added, so the list never
        // grows beyond that.
        if (entries.size() >= kMax) {
            xmlXPathFreeCompExpr(entries.front().expr);
            entries.erase(entries.begin());
        }
        entries.push_back({key, comp});
        return comp;
    }
};

// Takes children of the start whose name is names[0], then their children named names[1], and so
// on; only nodes reached by the last step are results. With a and b as names, every a below the
// start gives its b children. The list of names must not be empty, as the first is read without a
// test.
void selectChildPath(xmlNodePtr from, const std::vector<std::string>& names, bool single, std::vector<xmlNodePtr>& out)
{
    // depth first over the steps: the matches come in document order
    auto walk = [&](auto& self, xmlNodePtr parent, size_t step) -> bool {
        for (xmlNodePtr c = parent->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE || !hasQualifiedName(c, names[step])) continue;
            if (step + 1 == names.size()) {
                out.push_back(c);
                // True travels up through all steps, so a search for a single node ends at the
                // first match.
                if (single) return true;
            } else if (self(self, c, step + 1)) {
                return true;
            }
        }
        return false;
    };
    walk(walk, from, 0);
}

template <class Base, class Self>
HRESULT NodeImpl<Base, Self>::select(BSTR query, bool single, std::vector<xmlNodePtr>& out)
{
    prepareThread();
    static thread_local CompiledQueries cache;
    std::string q = u8(query);
    if (q.empty()) return E_FAIL;
    // The key starts with "P" or "X" for the language, then lists each prefix and URI, then a line
    // break and the query: for XPath with a bound to urn:x it reads "Xa=urn:x ", a line break, and
    // "//a:b".
    const bool pattern = owner->selectionLanguage() != u"XPath";
    std::string key = pattern ? "P" : "X";
    for (auto& [prefix, uri] : owner->selectionNamespaces()) key += prefix + '=' + uri + ' ';
    key += '\n';
    key += q;
    // one evaluation context per thread: making one registers every XPath function anew
    struct Context
    {
        xmlXPathContextPtr ctx = xmlXPathNewContext(nullptr);
        ~Context()
        {
            if (ctx) xmlXPathFreeContext(ctx);
        }
    };
    static thread_local Context reused;
    xmlXPathContextPtr ctx = reused.ctx;
    // The context is made once per thread, so if that failed, this thread's queries go on giving
    // E_OUTOFMEMORY.
    if (!ctx) return E_OUTOFMEMORY;
    ctx->error = silentStructured;
    // The context is shared by all documents of the thread. Prefixes left by the previous query
    // have to go, or they would resolve in a document that never declared them.
    xmlXPathRegisteredNsCleanup(ctx);
    for (auto& [prefix, uri] : owner->selectionNamespaces()) xmlXPathRegisterNs(ctx, X(prefix), X(uri));
    ctx->doc = core->doc;
    ctx->node = xnode();
    HRESULT hr = S_OK;
    std::vector<std::string> names;
    bool fromRoot = false;
    const xmlNodePtr start = xnode();
    // PatternChildPath decides whether the query is simple enough and fills in the names. The
    // start must be an element or the document, since only those have child elements to walk.
    if (pattern && (start->type == XML_ELEMENT_NODE || start->type == XML_DOCUMENT_NODE) &&
        msxml::PatternChildPath(q, owner->selectionNamespaces(), names, fromRoot)) {
        // plain child steps by qualified name, in document order, without the XPath machinery
        ctx->doc = nullptr;
        ctx->node = nullptr;
        selectChildPath(fromRoot ? reinterpret_cast<xmlNodePtr>(core->doc) : start, names, single, out);
        return S_OK;
    }
    xmlXPathCompExprPtr comp =
        cache.get(key, [&] { return pattern ? msxml::PatternToXPath(q, owner->selectionNamespaces()) : q; });
    if (!comp) {
        hr = E_FAIL;
    } else {
        xmlXPathObjectPtr r = xmlXPathCompiledEval(comp, ctx);
        // A query such as count(//a) is valid but yields a number, so it fails here. A query that
        // matches nothing is still a node set and succeeds with an empty list.
        if (!r || r->type != XPATH_NODESET) {
            hr = E_FAIL;  // the expression does not give nodes
        } else if (r->nodesetval) {
            for (int i = 0; i < r->nodesetval->nodeNr; ++i) {
                xmlNodePtr n = r->nodesetval->nodeTab[i];
                // Namespace results are separate structures cast to nodes and are not part of the
                // tree, so they cannot carry a reference count or be wrapped.
                if (n->type == XML_NAMESPACE_DECL) continue;
                out.push_back(n);
                if (single) break;
            }
        }
        if (r) xmlXPathFreeObject(r);
    }
    // The context outlives this call and the tree may not, so it must not keep pointers into it.
    ctx->doc = nullptr;
    ctx->node = nullptr;
    return hr;
}

HRESULT createDocument(IUnknown* outer, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // These objects cannot be made part of an outer COM object.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* d = new DomDocument();
    // The new object has one reference and QueryInterface adds the caller's. Releasing the first
    // leaves the caller as sole owner, or deletes the object when the interface is not supported.
    HRESULT hr = d->QueryInterface(iid, out);
    d->Release();
    return hr;
}

struct Registrar
{
    // Runs during static initialisation, so the class can be created by its id without an explicit
    // set-up call.
    Registrar() { CoRegisterBuiltinClass(CLSID_DOMDocument, createDocument); }
} g_registrar;

}  // namespace

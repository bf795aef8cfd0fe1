// The script-facing objects of the port: the document, its elements and live collections.
#include "platform/mshtml/dom_internal.h"

#include <atomic>

// Hands the port's node tree to scripts as COM objects with hand-kept reference counts. Reads go
// to node fields or to PortDocument methods, and changes go through PortDocument. A collection
// holds no fixed members: Items() works them out again once a stamp of the document has moved on,
// and shares the result through the document's lists map. ElementOf() reuses the object recorded
// in node->wrapper, while documents, collections and editor objects are made anew for each
// request. The objects share ownership of the document, whose arena owns the nodes, so their raw
// node pointers stay valid.
const IID IID_IHTMLDocument2{0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
const IID IID_IHTMLElement{0x3050F1FF, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLDOMNode{0x3050F5DA, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLElementCollection{0x3050F21F, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLFormElement{0x3050F1F7, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLInputElement{0x3050F5D2, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLTextAreaElement{0x3050F2AA, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLSelectElement{0x3050F244, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLOptionElement{0x3050F211, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLObjectElement{0x3050F24F, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLButtonElement{0x3050F2BB, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IDHTMLSafe{0xCE04B590, 0x2B1F, 0x11D2, {0x8D, 0x1E, 0x00, 0xA0, 0xC9, 0x59, 0xBC, 0x0A}};

namespace mshtml {

namespace {

// Common exit for string getters. The caller owns the new BSTR and frees it with SysFreeString.
// The length is passed along, so embedded nulls survive, and an empty text becomes a zero-length
// BSTR.
HRESULT outString(BSTR* out, std::u16string_view s)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
}

// A null BSTR counts as the empty string, as is usual in COM. The result borrows the BSTR's
// memory, so it must not outlive the argument.
std::u16string_view view(BSTR s) { return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view(); }

// A number variant (or a text of digits) as an index; false for anything else.
bool indexOf(const VARIANT& v, LONG& index)
{
    // Only these plain types count as positions; index is left unset when the answer is false, so
    // callers must test the result before using it.
    switch (v.vt) {
    case VT_I2: index = v.iVal; return true;
    case VT_I4: index = v.lVal; return true;
    case VT_INT: index = v.intVal; return true;
    case VT_UI1: index = v.bVal; return true;
    // The cast cuts the fraction toward zero, so 2.9 gives 2.
    case VT_R8: index = static_cast<LONG>(v.dblVal); return true;
    // Strings end up here too, even one that reads "3", so item() looks it up as a name and not as
    // a position.
    default: return false;
    }
}

// Tells an argument that was left empty from one of an unusable type; item() answers the first
// with null and the second with an error.
bool isNone(const VARIANT& v) { return v.vt == VT_EMPTY || v.vt == VT_NULL; }

// Shared reference count and the empty automation part.
template <class Self, class... Ifaces>
struct ComBase : Ifaces...
{
    // Starts at 0, not 1: whoever creates an object must call AddRef or put it in a CComPtr before
    // handing it out.
    std::atomic<ULONG> refs{0};
    // This one override serves every interface base, so references taken through different
    // interfaces of an object share a single count.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The new count is kept in a local because the object may be gone by the time it is
        // returned.
        ULONG n = --refs;
        // Deletes as the concrete type, so objects that are reference counted must come from new.
        if (n == 0) delete static_cast<Self*>(this);
        return n;
    }
    // Lookup by name is not offered here: callers must use the typed interfaces, as Invoke refuses
    // every call as well.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    virtual ~ComBase() = default;
};

// Decides how Items() gathers members and which stamp it watches. The value is also part of the
// key in the document's lists map, so two scopes over the same node never share an entry.
enum class Scope { All, Tags, Forms, FormElements, Options, Named };

}  // namespace

// A live collection: its members are worked out again whenever the tree changed shape.
struct CollectionObj final : ComBase<CollectionObj, IHTMLElementCollection>
{
    std::shared_ptr<PortDocument> doc;
    Node* top;  // whose descendants (or the form, or the select)
    Scope scope;
    std::u16string key;  // tag (upper case) or name
    // 0 means never worked out: both document counters start at 1, so the first Items() call
    // cannot take the empty list for a current one.
    mutable uint64_t stamp = 0;
    // Filled by Items() only; the other methods go through it so that they never see an outdated
    // list.
    mutable std::vector<Node*> items;

    CollectionObj(std::shared_ptr<PortDocument> d, Node* t, Scope s, std::u16string k = {})
        : doc(std::move(d)), top(t), scope(s), key(std::move(k))
    {
    }

    static bool named(const Node* n, std::u16string_view name)
    {
        // The id is tried first and then the name attribute; both comparisons are exact, including
        // case.
        const auto* id = n->Attr(u"id");
        if (id && *id == name) return true;
        const auto* nm = n->Attr(u"name");
        return nm && *nm == name;
    }

    // the form lists are kept across changes that touch no form and no control
    uint64_t Stamp() const { return scope == Scope::Forms || scope == Scope::FormElements ? doc->formStamp : doc->stamp; }

    // Looks in three places, cheapest first: this object's own list, the document's shared list,
    // then a walk of the tree. The returned reference is to the member list, which a later call
    // may refill.
    const std::vector<Node*>& Items() const
    {
        if (stamp == Stamp()) return items;
        // Creates an entry with stamp 0 if there is none, which cannot equal a live stamp. The
        // reference stays good while the FormElements case adds further entries, because std::map
        // does not move its elements.
        auto& cached = doc->lists[PortDocument::ListKey{top, static_cast<int>(scope), key}];
        if (cached.first == Stamp()) {
            items = cached.second;
            stamp = cached.first;
            return items;
        }
        // The old members must go first, since the cases below append.
        items.clear();
        switch (scope) {
        case Scope::All: ForEachElement(top, [&](Node* n) { items.push_back(n); }); break;
        case Scope::Tags:
            ForEachElement(top, [&](Node* n) {
                // Exact comparison, so key has to be in upper case like the stored tags; tags()
                // sees to that.
                if (n->tag == key) items.push_back(n);
            });
            break;
        case Scope::Forms:
            ForEachElement(top, [&](Node* n) {
                if (n->Is(u"FORM")) items.push_back(n);
            });
            break;
        case Scope::FormElements: {
            // one walk gives every form of the tree its list, so reading all the forms of a page
            // walks it once, not once per form
            Node* root = doc->TreeRoot(top);
            std::map<Node*, std::vector<Node*>> controls;
            ForEachElement(root, [&](Node* n) {
                // Naming the key alone creates an empty list, so a form without controls is cached
                // too and does not cause another walk.
                if (n->Is(u"FORM")) controls[n];
                // Controls are grouped by their owner form and not by position in the tree, so one
                // that lies outside its form's subtree is still listed. Image inputs are left out,
                // as in browsers.
                if (n->form && n->kind == Node::Element && !(n->Is(u"INPUT") && n->type == u"image")) controls[n->form].push_back(n);
            });
            for (auto& [form, list] : controls) {
                // only the forms of this tree: a control may name a form elsewhere
                if (form == top || doc->TreeRoot(form) != root) continue;
                auto& entry = doc->lists[PortDocument::ListKey{form, static_cast<int>(scope), key}];
                // The list is moved only into an outdated entry. The form asked for was skipped
                // above because its list is still needed for items.
                if (entry.first != Stamp()) entry = {Stamp(), std::move(list)};
            }
            // If the walk found nothing for this form, the lookup makes an empty list, which is
            // the right answer.
            items = std::move(controls[top]);
            break;
        }
        case Scope::Options: items = doc->Options(top); break;
        case Scope::Named:
            ForEachElement(top, [&](Node* n) {
                if (named(n, key)) items.push_back(n);
            });
            break;
        }
        // the document element itself belongs to the document's all collection
        if (scope == Scope::All && top == doc->root) items.insert(items.begin(), top);
        // Same for a tag list: asking the whole document for "HTML" finds the root only through
        // this line, and only if its tag matches.
        if (scope == Scope::Tags && top == doc->root && top->tag == key) items.insert(items.begin(), top);
        // Set after the list is complete, then stored with it, so other collections over the same
        // top, scope and key can skip the walk.
        stamp = Stamp();
        cached = {stamp, items};
        return items;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        // All three ids get the same pointer, which COM needs for comparing object identity
        // through IUnknown.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLElementCollection)) {
            *out = static_cast<IHTMLElementCollection*>(this);
            // The reference belongs to the caller, who must release it.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT get_length(LONG* length) override
    {
        // The length is that of the moment: if a script changes the tree inside a loop, the next
        // call may give another number.
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(Items().size());
        return S_OK;
    }
    HRESULT item(VARIANT name, VARIANT index, IDispatch** element) override;
    HRESULT tags(VARIANT tagName, IDispatch** collection) override;
};

// The document of an editing frame the page hosts.
struct EditorObj final : ComBase<EditorObj, IDHTMLSafe>
{
    std::shared_ptr<PortDocument> doc;
    Node* node;
    EditorObj(std::shared_ptr<PortDocument> d, Node* n) : doc(std::move(d)), node(n) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !IsEqualIID(iid, IID_IDHTMLSafe))
            return E_NOINTERFACE;
        *out = static_cast<IDHTMLSafe*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT get_DocumentHTML(BSTR* html) override { return outString(html, node->editorHtml); }
    HRESULT put_DocumentHTML(BSTR html) override
    {
        // Written through the document and not straight into the node, because the document's
        // change methods record what they do in its journal.
        doc->SetEditorHtml(node, view(html));
        return S_OK;
    }
};

// One class serves every tag, so a method such as get_name or get_length has a single body for all
// interfaces that declare it. QueryInterface() is what limits an element to the interfaces of its
// tag.
struct ElementObj final : ComBase<ElementObj, IHTMLElement, IHTMLDOMNode, IHTMLFormElement, IHTMLInputElement,
                                  IHTMLTextAreaElement, IHTMLSelectElement, IHTMLOptionElement, IHTMLObjectElement,
                                  IHTMLButtonElement>
{
    std::shared_ptr<PortDocument> doc;
    Node* node;

    // Registers itself as the node's only script object. Create it through ElementOf(), which
    // checks for an existing one first; a second object would overwrite this pointer.
    ElementObj(std::shared_ptr<PortDocument> d, Node* n) : doc(std::move(d)), node(n) { node->wrapper = this; }
    // The node can outlive its script object, so the pointer is cleared here; the next ElementOf()
    // call then makes a new object.
    ~ElementObj() override { node->wrapper = nullptr; }

    bool is(std::u16string_view t) const { return node->Is(t); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        // Stays null if the id is unknown or belongs to another tag, as when a DIV is asked for
        // IHTMLFormElement.
        void* p = nullptr;
        // IUnknown and IDispatch are reachable through many bases. Always going by way of
        // IHTMLElement avoids an ambiguous cast and gives one pointer for identity.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLElement))
            p = static_cast<IHTMLElement*>(this);
        else if (IsEqualIID(iid, IID_IHTMLDOMNode)) p = static_cast<IHTMLDOMNode*>(this);
        else if (IsEqualIID(iid, IID_IHTMLFormElement) && is(u"FORM")) p = static_cast<IHTMLFormElement*>(this);
        else if (IsEqualIID(iid, IID_IHTMLInputElement) && is(u"INPUT")) p = static_cast<IHTMLInputElement*>(this);
        else if (IsEqualIID(iid, IID_IHTMLTextAreaElement) && is(u"TEXTAREA")) p = static_cast<IHTMLTextAreaElement*>(this);
        else if (IsEqualIID(iid, IID_IHTMLSelectElement) && is(u"SELECT")) p = static_cast<IHTMLSelectElement*>(this);
        else if (IsEqualIID(iid, IID_IHTMLOptionElement) && is(u"OPTION")) p = static_cast<IHTMLOptionElement*>(this);
        else if (IsEqualIID(iid, IID_IHTMLObjectElement) && is(u"OBJECT")) p = static_cast<IHTMLObjectElement*>(this);
        else if (IsEqualIID(iid, IID_IHTMLButtonElement) && is(u"BUTTON")) p = static_cast<IHTMLButtonElement*>(this);
        *out = p;
        if (!p) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // ---- element
    HRESULT get_id(BSTR* id) override { return outString(id, node->Id()); }
    HRESULT put_id(BSTR id) override
    {
        doc->SetAttr(node, u"id", view(id));
        return S_OK;
    }
    HRESULT get_tagName(BSTR* tag) override { return outString(tag, node->tag); }
    HRESULT get_className(BSTR* name) override
    {
        // A missing attribute reads as an empty string, so a script cannot tell it from class=""
        // here; getAttribute() does make that difference.
        const auto* a = node->Attr(u"class");
        return outString(name, a ? *a : std::u16string());
    }
    HRESULT put_className(BSTR name) override
    {
        doc->SetAttr(node, u"class", view(name));
        return S_OK;
    }
    HRESULT get_parentElement(IHTMLElement** parent) override
    {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        // A node without a parent, such as the top of a tree, is no error: the caller gets success
        // and null.
        if (!node->parent) return S_OK;
        *parent = ElementOf(doc, node->parent).Detach();
        return S_OK;
    }
    // platform property names that differ from their attribute
    static std::u16string_view attributeName(std::u16string_view name)
    {
        // "className" is looked up as "class", while "class" itself passes through unchanged. The
        // result is a literal or the caller's own view, so the name passed in must stay alive
        // while it is used.
        if (name == u"className") return u"class";
        if (name == u"htmlFor") return u"for";
        return name;
    }
    HRESULT getAttribute(BSTR name, LONG, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        // Overwrites the result without freeing anything in it, so callers should pass a variant
        // that holds no value yet.
        VariantInit(value);
        const auto* a = node->Attr(attributeName(view(name)));
        if (!a) {
            // A missing attribute gives VT_NULL, while one present with no text gives an empty
            // string.
            value->vt = VT_NULL;
            return S_OK;
        }
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocStringLen(a->data(), static_cast<UINT>(a->size()));
        return S_OK;
    }
    HRESULT setAttribute(BSTR name, VARIANT value, LONG) override
    {
        // Also catches a null name, since view() turns null into an empty text.
        if (view(name).empty()) return E_INVALIDARG;
        CComVariant text;
        // Numbers and the like are stored as text, so 12 becomes "12". CComVariant frees the
        // converted string on every way out.
        if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
        doc->SetAttr(node, attributeName(view(name)), view(text.bstrVal));
        return S_OK;
    }
    HRESULT removeAttribute(BSTR name, LONG, VARIANT_BOOL* removed) override
    {
        bool r = doc->RemoveAttr(node, attributeName(view(name)));
        // The result pointer is optional here, unlike in the getters.
        if (removed) *removed = r ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_innerHTML(BSTR* html) override { return outString(html, doc->InnerHtml(node)); }
    HRESULT put_innerHTML(BSTR html) override
    {
        // These elements hold no content, so the change is refused before the document is touched.
        if (isVoid()) return E_FAIL;
        doc->SetInnerHtml(node, view(html));
        return S_OK;
    }
    HRESULT get_innerText(BSTR* text) override { return outString(text, doc->InnerText(node)); }
    HRESULT put_innerText(BSTR text) override
    {
        if (isVoid()) return E_FAIL;
        doc->SetText(node, view(text));
        return S_OK;
    }
    HRESULT get_outerHTML(BSTR* html) override { return outString(html, doc->OuterHtml(node)); }
    HRESULT insertAdjacentHTML(BSTR where, BSTR html) override { return adjacent(where, html, true); }
    HRESULT insertAdjacentText(BSTR where, BSTR text) override { return adjacent(where, text, false); }
    HRESULT adjacent(BSTR where, BSTR content, bool asHtml)
    {
        Where w;
        // An unknown position word is an argument error, whereas E_FAIL below means that the
        // document declined the insertion.
        if (!ParseWhere(view(where), w)) return E_INVALIDARG;
        return doc->InsertAdjacent(node, w, view(content), asHtml) ? S_OK : E_FAIL;
    }
    bool isVoid() const
    {
        return node->Is(u"INPUT") || node->Is(u"IMG") || node->Is(u"BR") || node->Is(u"HR") || node->Is(u"META") ||
               node->Is(u"LINK");
    }
    HRESULT get_all(IDispatch** all) override
    {
        if (!all) return E_POINTER;
        auto* c = new CollectionObj(doc, node, Scope::All);
        // Brings the count from 0 to 1; that reference goes to the caller.
        c->AddRef();
        *all = c;
        return S_OK;
    }

    // ---- node
    HRESULT removeNode(VARIANT_BOOL deep, IHTMLDOMNode** removed) override
    {
        // Cleared first, so that a failed removal does not leave the caller with a stray pointer.
        if (removed) *removed = nullptr;
        // Any nonzero value counts as deep, not just VARIANT_TRUE.
        if (!doc->Remove(node, deep != VARIANT_FALSE)) return E_FAIL;
        if (removed) {
            *removed = static_cast<IHTMLDOMNode*>(this);
            // The returned pointer is this same object, usable after the removal because the arena
            // keeps the node. It needs its own reference next to the one the caller already holds.
            AddRef();
        }
        return S_OK;
    }

    // ---- form, input, text area, select, option, object
    HRESULT get_name(BSTR* name) override
    {
        const auto* a = node->Attr(u"name");
        return outString(name, a ? *a : std::u16string());
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_POINTER;
        LONG n = 0;
        // For a SELECT the length is its number of options; otherwise it is the number of controls
        // owned by the form.
        if (is(u"SELECT")) n = static_cast<LONG>(doc->Options(node).size());
        else {
            // Lives on the stack, so it must never be given to a CComPtr: the last Release would
            // try to delete it. It still profits from the document's shared lists.
            CollectionObj c(doc, node, Scope::FormElements);
            n = static_cast<LONG>(c.Items().size());
        }
        *length = n;
        return S_OK;
    }
    HRESULT item(VARIANT name, VARIANT index, IDispatch** element) override
    {
        // The CComPtr frees this helper on return. What item() hands out carries its own reference
        // and does not depend on it.
        CComPtr<CollectionObj> c(new CollectionObj(doc, node, is(u"SELECT") ? Scope::Options : Scope::FormElements));
        return c->item(name, index, element);
    }
    HRESULT get_elements(IDispatch** elements) override
    {
        if (!elements) return E_POINTER;
        auto* c = new CollectionObj(doc, node, Scope::FormElements);
        c->AddRef();
        *elements = c;
        return S_OK;
    }
    HRESULT get_type(BSTR* type) override
    {
        if (is(u"INPUT")) return outString(type, node->type);
        // Only the presence of the attribute counts, so even multiple="" reports
        // "select-multiple".
        if (is(u"SELECT")) return outString(type, node->Attr(u"multiple") ? u"select-multiple" : u"select-one");
        if (is(u"TEXTAREA")) return outString(type, u"textarea");
        return outString(type, u"");
    }
    HRESULT get_value(BSTR* value) override { return outString(value, doc->Value(node)); }
    HRESULT put_value(BSTR value) override
    {
        doc->SetValue(node, view(value));
        return S_OK;
    }
    HRESULT get_checked(VARIANT_BOOL* checked) override
    {
        if (!checked) return E_POINTER;
        *checked = node->checked ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_checked(VARIANT_BOOL checked) override
    {
        // Turns any nonzero value into true, so both -1 and 1 work.
        doc->SetChecked(node, checked != VARIANT_FALSE);
        return S_OK;
    }
    HRESULT get_disabled(VARIANT_BOOL* disabled) override
    {
        if (!disabled) return E_POINTER;
        *disabled = node->disabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_disabled(VARIANT_BOOL disabled) override
    {
        doc->SetDisabled(node, disabled != VARIANT_FALSE);
        return S_OK;
    }
    // size and rows as written (a written 0 stays 0); the browser's defaults when missing
    LONG number(std::u16string_view attr, LONG fallback) const
    {
        // Reads a leading whole number and ignores what follows: " -12px" skips the blank, notes
        // the sign, collects 12, stops at "p" and returns -12.
        const auto* a = node->Attr(attr);
        if (!a) return fallback;
        size_t i = 0;
        while (i < a->size() && ((*a)[i] == u' ' || (*a)[i] == u'\t')) ++i;
        bool neg = i < a->size() && (*a)[i] == u'-';
        if (i < a->size() && ((*a)[i] == u'-' || (*a)[i] == u'+')) ++i;
        // Without a digit at this point, as in "", "-" or "px", the default applies.
        if (i >= a->size() || (*a)[i] < u'0' || (*a)[i] > u'9') return fallback;
        long long v = 0;
        // The cap is applied at each digit, so v never passes 2147483647 and the next
        // multiplication by ten fits in a long long. "99999999999" gives 2147483647, with a minus
        // sign -2147483647.
        for (; i < a->size() && (*a)[i] >= u'0' && (*a)[i] <= u'9'; ++i) v = std::min(v * 10 + ((*a)[i] - u'0'), 0x7FFFFFFFLL);
        return static_cast<LONG>(neg ? -v : v);
    }
    HRESULT get_size(LONG* size) override
    {
        // Without a usable size attribute an INPUT reports 20 and other tags 0.
        if (!size) return E_POINTER;
        *size = number(u"size", is(u"INPUT") ? 20 : 0);
        return S_OK;
    }
    HRESULT get_rows(LONG* rows) override
    {
        if (!rows) return E_POINTER;
        *rows = number(u"rows", 2);
        return S_OK;
    }
    HRESULT get_selectedIndex(LONG* index) override
    {
        // -1 is the node's starting value and stands for no chosen option.
        if (!index) return E_POINTER;
        *index = node->selectedIndex;
        return S_OK;
    }
    HRESULT put_selectedIndex(LONG index) override
    {
        doc->SetSelectedIndex(node, index);
        return S_OK;
    }
    HRESULT get_selected(VARIANT_BOOL* selected) override
    {
        if (!selected) return E_POINTER;
        *selected = node->selected ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_selected(VARIANT_BOOL selected) override
    {
        doc->SetSelected(node, selected != VARIANT_FALSE);
        return S_OK;
    }
    HRESULT get_text(BSTR* text) override { return outString(text, doc->InnerText(node)); }
    HRESULT get_classid(BSTR* classid) override
    {
        const auto* a = node->Attr(u"classid");
        return outString(classid, a ? *a : std::u16string());
    }
    HRESULT get_object(IDispatch** control) override
    {
        // Success does not promise an object: S_FALSE comes with null and passes a FAILED() test,
        // so callers must check the pointer.
        if (!control) return E_POINTER;
        *control = nullptr;
        if (node->editor) {
            // the page hosts the editing control itself: nothing of the view's is asked
            auto* e = new EditorObj(doc, node);
            e->AddRef();
            *control = static_cast<IDHTMLSafe*>(e);
            return S_OK;
        }
        // With no resolver set, there is nobody to supply a control for the element.
        if (!doc->resolver) return S_FALSE;
        const auto* a = node->Attr(u"classid");
        // The resolver gets the node's hostId and its classid; a missing classid is passed as an
        // empty view.
        CComPtr<IDispatch> d = doc->resolver(node->hostId, a ? std::u16string_view(*a) : std::u16string_view());
        *control = d.Detach();
        return *control ? S_OK : S_FALSE;
    }
};

// Finds members by position or by name. A number picks one directly; a string matches id or name,
// and the second argument may then choose among the matches. The caller can get an element, a
// collection or null, all as IDispatch.
HRESULT CollectionObj::item(VARIANT name, VARIANT index, IDispatch** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    const auto& all = Items();
    LONG pos;
    if (indexOf(name, pos)) {
        // Out of range is success with null: with 3 members, positions 0 to 2 give an element and
        // 3 gives null.
        if (pos < 0 || static_cast<size_t>(pos) >= all.size()) return S_OK;
        *element = ElementOf(doc, all[static_cast<size_t>(pos)]).Detach();
        return S_OK;
    }
    // An absent argument yields null, while any other type that is neither number nor string is an
    // error.
    if (name.vt != VT_BSTR) return isNone(name) ? S_OK : E_INVALIDARG;
    const std::u16string_view key = view(name.bstrVal);
    std::vector<Node*> hits;
    for (Node* n : all)
        if (named(n, key)) hits.push_back(n);
    LONG which;
    if (indexOf(index, which)) {
        // Counts within the matches and not within the collection: item("color", 1) gives the
        // second member called "color", or null if there is just one.
        if (which >= 0 && static_cast<size_t>(which) < hits.size())
            *element = ElementOf(doc, hits[static_cast<size_t>(which)]).Detach();
        return S_OK;
    }
    // A single match is returned as the element itself; with no match the result stays null.
    if (hits.size() == 1) *element = ElementOf(doc, hits[0]).Detach();
    else if (hits.size() > 1) {
        // several of one name: the live collection of them within this one's scope
        auto* c = new CollectionObj(doc, top, Scope::Named, std::u16string(key));
        c->AddRef();
        *element = c;
    }
    return S_OK;
}

HRESULT CollectionObj::tags(VARIANT tagName, IDispatch** collection)
{
    if (!collection) return E_POINTER;
    *collection = nullptr;
    if (tagName.vt != VT_BSTR) return E_INVALIDARG;
    std::u16string tag(view(tagName.bstrVal));
    // Stored tags are upper case and compared exactly, so "input" has to become "INPUT". Only
    // ASCII letters change.
    for (auto& c : tag)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    // within the scope of this collection: the document's or an element's descendants
    auto* c = new CollectionObj(doc, scope == Scope::All || scope == Scope::Tags ? top : doc->root, Scope::Tags, tag);
    c->AddRef();
    *collection = c;
    return S_OK;
}

// Entry object for scripts. It is not recorded anywhere, so two requests for the same document
// give two objects with different pointers over the same tree.
struct DocumentObj final : ComBase<DocumentObj, IHTMLDocument2>
{
    std::shared_ptr<PortDocument> doc;
    explicit DocumentObj(std::shared_ptr<PortDocument> d) : doc(std::move(d)) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLDocument2)) {
            *out = static_cast<IHTMLDocument2*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT collection(IHTMLElementCollection** out, Scope scope)
    {
        if (!out) return E_POINTER;
        // Starts at the root, which Items() recognises and adds to the All list itself.
        auto* c = new CollectionObj(doc, doc->root, scope);
        c->AddRef();
        *out = c;
        return S_OK;
    }
    HRESULT get_all(IHTMLElementCollection** all) override { return collection(all, Scope::All); }
    HRESULT get_forms(IHTMLElementCollection** forms) override { return collection(forms, Scope::Forms); }
    HRESULT get_body(IHTMLElement** body) override
    {
        if (!body) return E_POINTER;
        // A document without a body gives null and success.
        Node* b = doc->Body();
        *body = b ? ElementOf(doc, b).Detach() : nullptr;
        return S_OK;
    }
    HRESULT get_URL(BSTR* url) override { return outString(url, doc->url); }
};

// Gives the script object of an element, making it when needed. While some reference to the object
// lives, further calls return the same pointer, so scripts can compare elements.
CComPtr<IHTMLElement> ElementOf(const std::shared_ptr<PortDocument>& doc, Node* n)
{
    // Text and comment nodes have no script object, and neither has a null node; callers get an
    // empty pointer.
    if (!n || n->kind != Node::Element) return {};
    if (n->wrapper) return CComPtr<IHTMLElement>(static_cast<IHTMLElement*>(n->wrapper));
    // The CComPtr takes the first reference; the constructor has already stored the object in
    // n->wrapper.
    return CComPtr<IHTMLElement>(static_cast<IHTMLElement*>(new ElementObj(doc, n)));
}

CComPtr<IHTMLDocument2> DocumentOf(const std::shared_ptr<PortDocument>& doc)
{
    return CComPtr<IHTMLDocument2>(new DocumentObj(doc));
}

}  // namespace mshtml

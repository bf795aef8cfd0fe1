// The port's tree: reading snapshots, changes with their journal, reads and serialisation.
#include "platform/mshtml/dom_internal.h"
#include "platform/mshtml/json_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace mshtml {

namespace {

// Bounds the node list and the state list of a snapshot and the form indices in it. ApplyJournal
// allows twice this number for the indices an operation may claim.
constexpr size_t kMaxNodes = 200000;
// Tested before a pair is added, so an element with exactly 1000 attributes is still read and the
// next pair fails the snapshot.
constexpr size_t kMaxAttributes = 1000;
// The root has depth 0 and a node at depth 1024 is still accepted. serialize and textInto recurse
// once per level, so this also bounds their stack use on a tree read from a snapshot.
constexpr int kMaxTreeDepth = 1024;
// A journal with more operations than this is refused before the first one is applied.
constexpr size_t kMaxOps = 200000;

// Folds ASCII letters only and ignores the locale. One code unit gives one code unit, which is why
// equalNoCase may compare the lengths first.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool equalNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::u16string lowerCopy(std::u16string_view s)
{
    std::u16string r(s);
    for (auto& c : r) c = lower(c);
    return r;
}

// The match is exact, so it relies on tags being held in upper case. Serialisation ends such an
// element after its start tag, and InsertAdjacent refuses to put content inside one.
bool isVoid(std::u16string_view tag)
{
    static const std::u16string_view kVoid[] = {u"AREA", u"BASE", u"BASEFONT", u"BGSOUND", u"BR", u"COL",
                                                u"EMBED", u"FRAME", u"HR", u"IMG", u"INPUT", u"KEYGEN",
                                                u"LINK", u"META", u"PARAM", u"SOURCE", u"TRACK", u"WBR"};
    return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

// Text under these tags is written out unescaped, and SetInnerHtml stores markup given to them as
// one text node instead of parsing it. The two must agree, or a round trip would change script
// text.
bool isRawText(std::u16string_view tag)
{
    return tag == u"SCRIPT" || tag == u"STYLE" || tag == u"XMP" || tag == u"IFRAME" || tag == u"NOEMBED" ||
           tag == u"NOFRAMES" || tag == u"PLAINTEXT";
}

// Elements that a form's elements collection lists.
bool isListed(const Node* n)
{
    if (n->kind != Node::Element) return false;
    // An image button is left out of the list, though isFormAssociated still lets it have an
    // owning form.
    if (n->tag == u"INPUT") return n->type != u"image";
    return n->tag == u"SELECT" || n->tag == u"TEXTAREA" || n->tag == u"BUTTON" || n->tag == u"FIELDSET" ||
           n->tag == u"OBJECT" || n->tag == u"OUTPUT";
}

bool isFormAssociated(const Node* n) { return isListed(n) || n->Is(u"INPUT"); }

// Maps the type attribute to a known type without regard to case: "CheckBox" gives "checkbox",
// while an unknown "foo", an empty value or no attribute gives "text".
std::u16string inputType(const Node* n)
{
    static const std::u16string_view kTypes[] = {
        u"hidden", u"text",   u"search", u"tel",   u"url",      u"email",    u"password", u"date",
        u"month",  u"week",   u"time",   u"datetime-local",     u"number",   u"range",    u"color",
        u"checkbox", u"radio", u"file",  u"submit", u"image",   u"reset",    u"button"};
    const auto* a = n->Attr(u"type");
    if (a) {
        std::u16string t = lowerCopy(*a);
        if (std::find(std::begin(kTypes), std::end(kTypes), t) != std::end(kTypes)) return t;
    }
    return u"text";
}

// Ampersands and no-break spaces are escaped everywhere. Double quotes are escaped only in
// attribute values, which serialize wraps in double quotes, and angle brackets only in text.
void escapeInto(std::u16string& out, std::u16string_view s, bool attribute)
{
    for (char16_t c : s) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case 0xA0: out += u"&nbsp;"; break;
        case u'"':
            if (attribute) out += u"&quot;";
            else out += c;
            break;
        case u'<':
            if (!attribute) out += u"&lt;";
            else out += c;
            break;
        case u'>':
            if (!attribute) out += u"&gt;";
            else out += c;
            break;
        default: out += c;
        }
    }
}

// Appends the node and its subtree in document order. Attributes keep their stored order, and the
// tag is lowered because the tree holds it in upper case.
void serialize(std::u16string& out, const Node* n)
{
    switch (n->kind) {
    case Node::Text:
        if (n->parent && isRawText(n->parent->tag)) out += n->data;
        else escapeInto(out, n->data, false);
        return;
    case Node::Comment:
        out += u"<!--";
        out += n->data;
        out += u"-->";
        return;
    case Node::Element: break;
    }
    const std::u16string tag = lowerCopy(n->tag);
    out += u'<';
    out += tag;
    for (const auto& [k, v] : n->attrs) {
        out += u' ';
        out += k;
        out += u"=\"";
        escapeInto(out, v, true);
        out += u'"';
    }
    out += u'>';
    // Returns before the children and the end tag, so a void element is written as a start tag
    // alone.
    if (isVoid(n->tag)) return;
    for (const Node* c : n->children) serialize(out, c);
    out += u"</";
    out += tag;
    out += u'>';
}

// Joins the raw text data in document order without collapsing white space. A BR adds a newline,
// so "a", BR, "b" gives three characters; other elements add no break. Script and style content is
// skipped.
void textInto(std::u16string& out, const Node* n)
{
    if (n->kind == Node::Text) {
        out += n->data;
        return;
    }
    if (n->kind != Node::Element || n->tag == u"SCRIPT" || n->tag == u"STYLE") return;
    if (n->tag == u"BR") out += u'\n';
    for (const Node* c : n->children) textInto(out, c);
}

void appendInt(std::string& out, int64_t v) { out += std::to_string(v); }

}  // namespace

// The pointer leads into attrs, so it must not be kept across a change of the attributes. An
// attribute with an empty value gives a pointer to an empty string, not null; with duplicate names
// the first one counts.
const std::u16string* Node::Attr(std::u16string_view name) const
{
    for (const auto& [k, v] : attrs)
        if (equalNoCase(k, name)) return &v;
    return nullptr;
}

// The four names match without regard to case. On any other text the result is false and where
// keeps its old value.
bool ParseWhere(std::u16string_view text, Where& where)
{
    if (equalNoCase(text, u"beforeBegin")) where = Where::BeforeBegin;
    else if (equalNoCase(text, u"afterBegin")) where = Where::AfterBegin;
    else if (equalNoCase(text, u"beforeEnd")) where = Where::BeforeEnd;
    else if (equalNoCase(text, u"afterEnd")) where = Where::AfterEnd;
    else return false;
    return true;
}

// ---- tree -------------------------------------------------------------------------------------

void PortDocument::ReserveNodes(size_t count)
{
    // Only the last block is looked at, because NewNode takes nodes from there alone. Free slots
    // in earlier blocks stay unused once another block follows.
    if (!arena.empty() && arena.back().size - arena.back().used >= count) return;
    // A block is allocated at its full size and is not resized, so Node pointers stay valid as the
    // arena grows: moving a NodeBlock moves the pointer to its array, not the nodes.
    arena.push_back(NodeBlock{std::make_unique<Node[]>(count), count, 0});
}

Node* PortDocument::NewNode(Node::Kind kind)
{
    // The first block made here holds 16 nodes. Later ones repeat the size of the last block, held
    // between 64 and 4096, so 16 is followed by 64 and a reserved block of 500 by another 500.
    if (arena.empty() || arena.back().used == arena.back().size)
        ReserveNodes(arena.empty() ? 16 : std::clamp<size_t>(arena.back().size, 64, 4096));
    NodeBlock& b = arena.back();
    Node* n = &b.nodes[b.used++];
    n->kind = kind;
    return n;
}

// Gives a subtree the next free indices in document order. With 10 entries in byIndex, a node with
// children A and B gets 10, A gets 11 and B gets 12. Journals name nodes by these indices, so the
// order of the walk must not change.
void PortDocument::Number(Node* top)
{
    std::vector<Node*> stack{top};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->index = static_cast<int>(byIndex.size());
        byIndex.push_back(n);
        // Pushed in reverse so that the first child is popped, and numbered, first.
        stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
    }
}

// For a detached node this is the top of its own subtree, so comparing two results tells whether
// two nodes are still in the same tree.
Node* PortDocument::TreeRoot(Node* n) const
{
    while (n->parent) n = n->parent;
    return n;
}

// Detached nodes keep their place in byIndex, so finding a node by index does not show that it is
// still in the document; this does.
bool PortDocument::Connected(const Node* n) const
{
    while (n->parent) n = n->parent;
    return n == root;
}

Node* PortDocument::Body() const
{
    // Only direct children of the root are considered, and the first BODY or FRAMESET wins. The
    // result is null while there is no root.
    if (!root) return nullptr;
    for (Node* c : root->children)
        if (c->Is(u"BODY") || c->Is(u"FRAMESET")) return c;
    return nullptr;
}

namespace {

// Whether a subtree holds a form or a control that belongs to one: only then do the form lists
// change when it comes or goes.
bool TouchesForms(const Node* top)
{
    std::vector<const Node*> stack{top};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (n->kind != Node::Element) continue;
        if (n->Is(u"FORM") || isFormAssociated(n)) return true;
        stack.insert(stack.end(), n->children.begin(), n->children.end());
    }
    return false;
}

}  // namespace

// Cuts the whole subtree loose from its parent. The nodes keep their indices, their byIndex
// entries and their form links, and a node without a parent is left as it is.
void PortDocument::Detach(Node* n)
{
    if (!n->parent) return;
    auto& sib = n->parent->children;
    // Relies on the rule that a node with a parent is in that parent's child list; the search
    // result is erased without a test.
    sib.erase(std::find(sib.begin(), sib.end(), n));
    n->parent = nullptr;
    // the collections hold elements only: text and comments come and go without changing them
    if (n->kind == Node::Element) ++stamp;
    if (TouchesForms(n)) ++formStamp;
}

// Puts the nodes in as one run and points them at the new parent. They must already be out of
// their former parent's list, since that list is not touched here. A position past the end means
// the end.
void PortDocument::InsertAt(Node* parent, size_t pos, const std::vector<Node*>& nodes)
{
    auto& sib = parent->children;
    sib.insert(sib.begin() + static_cast<std::ptrdiff_t>(std::min(pos, sib.size())), nodes.begin(), nodes.end());
    for (Node* n : nodes) n->parent = parent;
    if (std::any_of(nodes.begin(), nodes.end(), [](const Node* n) { return n->kind == Node::Element; })) ++stamp;
    for (Node* n : nodes)
        if (TouchesForms(n)) {
            // One step covers the whole batch, so the search stops at the first subtree that
            // touches a form.
            ++formStamp;
            break;
        }
}

// New controls belong to the nearest form around them.
void PortDocument::SetOwner(Node* top, Node* context)
{
    Node* form = nullptr;
    // The search starts at the context itself, so content put directly into a FORM belongs to that
    // form.
    for (Node* a = context; a; a = a->parent)
        if (a->Is(u"FORM")) {
            form = a;
            break;
        }
    // The form travels with each stack entry, so leaving a nested form's subtree brings back the
    // outer form without any undo step.
    std::vector<std::pair<Node*, Node*>> stack{{top, form}};
    while (!stack.empty()) {
        auto [n, f] = stack.back();
        stack.pop_back();
        if (n->kind != Node::Element) continue;
        if (isFormAssociated(n)) n->form = f;
        // A form inside the subtree takes over for its own descendants.
        Node* inner = n->Is(u"FORM") ? n : f;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.emplace_back(*it, inner);
    }
}

// ---- journal ----------------------------------------------------------------------------------

void PortDocument::BeginOp(const char* op, const Node* n)
{
    // Writes the opening of an operation and leaves the object open; the caller adds its own
    // members and then calls EndOp. It must run before the change, because ApplyJournal compares
    // the tag and id with its tree as it stands before the operation. Setting an id from "a" to
    // "b" therefore records the id "a".
    if (!journal.empty()) journal += ',';
    journal += "{\"op\":\"";
    // Appended without escaping, so op has to be a plain literal name.
    journal += op;
    journal += "\",\"i\":";
    appendInt(journal, n->index);
    journal += ",\"t\":";
    json::AppendString(journal, n->kind == Node::Element ? std::u16string_view(n->tag)
                                : n->kind == Node::Text  ? std::u16string_view(u"#text")
                                                         : std::u16string_view(u"#comment"));
    journal += ",\"id\":";
    json::AppendString(journal, n->kind == Node::Element ? n->Id() : std::u16string());
}

void PortDocument::EndOp()
{
    journal += '}';
    // HasChanges rests on this count, so an operation made while journaling is off leaves it
    // alone.
    ++opCount;
}

// ---- changes ----------------------------------------------------------------------------------

void PortDocument::SetAttr(Node* n, std::u16string_view name, std::u16string_view value)
{
    // Recorded first, while the element still has the id it had before the call.
    if (journaling) {
        BeginOp("attr", n);
        journal += ",\"n\":";
        json::AppendString(journal, name);
        journal += ",\"v\":";
        json::AppendString(journal, value);
        EndOp();
    }
    // named items and form lists depend on these
    if (equalNoCase(name, u"id") || equalNoCase(name, u"name") || equalNoCase(name, u"type")) ++stamp, ++formStamp;
    // An existing attribute keeps its place and the spelling of its name and gets the new value. A
    // new one goes to the end under its lower-case name.
    auto it = std::find_if(n->attrs.begin(), n->attrs.end(), [&](const auto& a) { return equalNoCase(a.first, name); });
    if (it != n->attrs.end()) it->second = value;
    else n->attrs.emplace_back(lowerCopy(name), value);
    // Has to follow the store above, since inputType reads the attribute back.
    if (n->Is(u"INPUT") && equalNoCase(name, u"type")) n->type = inputType(n);
}

bool PortDocument::RemoveAttr(Node* n, std::u16string_view name)
{
    // Looked up before journaling, so removing an absent attribute returns false and leaves no
    // operation behind.
    auto it = std::find_if(n->attrs.begin(), n->attrs.end(), [&](const auto& a) { return equalNoCase(a.first, name); });
    if (it == n->attrs.end()) return false;
    if (journaling) {
        BeginOp("rmattr", n);
        journal += ",\"n\":";
        json::AppendString(journal, name);
        EndOp();
    }
    n->attrs.erase(it);
    if (equalNoCase(name, u"id") || equalNoCase(name, u"name") || equalNoCase(name, u"type")) ++stamp, ++formStamp;
    // With the attribute gone the control falls back to "text".
    if (n->Is(u"INPUT") && equalNoCase(name, u"type")) n->type = inputType(n);
    return true;
}

void PortDocument::SetValue(Node* n, std::u16string_view value)
{
    if (journaling) {
        BeginOp("value", n);
        journal += ",\"v\":";
        json::AppendString(journal, value);
        EndOp();
    }
    if (n->Is(u"SELECT")) {
        // the first option of that value becomes the selection
        int i = 0;
        // Cleared first because the loop uses a negative index to mean that no match was found
        // yet. If no option has the value, the select ends with index -1 and no option selected.
        n->selectedIndex = -1;
        for (Node* o : Options(n)) {
            // Only the first match is taken: for options a, b, b and the value "b", the index
            // becomes 1 and the third option is left unselected.
            o->selected = n->selectedIndex < 0 && Value(o) == value;
            if (o->selected) n->selectedIndex = i;
            ++i;
        }
        return;
    }
    n->value = value;
    // From here on Value returns the stored string, even an empty one, instead of the value
    // attribute or the text content.
    n->hasValue = true;
}

void PortDocument::SetChecked(Node* n, bool on)
{
    if (journaling) {
        BeginOp("checked", n);
        journal += on ? ",\"v\":true" : ",\"v\":false";
        EndOp();
    }
    n->checked = on;
    // Unchecking touches no other control, and only option buttons form groups. The journal holds
    // just this one operation, as replaying it through this method clears the rest of the group
    // again.
    if (!on || n->type != u"radio") return;
    // a checked option button unchecks the others of its group
    const auto* name = n->Attr(u"name");
    if (!name || name->empty()) return;
    // Walks the tree the button is in, attached or not. A group is the same owning form, where two
    // buttons without a form match as well, and the same name, compared with case.
    ForEachElement(TreeRoot(n), [&](Node* o) {
        if (o != n && o->Is(u"INPUT") && o->type == u"radio" && o->form == n->form) {
            const auto* on2 = o->Attr(u"name");
            if (on2 && *on2 == *name) o->checked = false;
        }
    });
}

void PortDocument::SetSelected(Node* n, bool on)
{
    if (journaling) {
        BeginOp("selected", n);
        journal += on ? ",\"v\":true" : ",\"v\":false";
        EndOp();
    }
    n->selected = on;
    Node* select = n->parent;
    // An option may sit one OPTGROUP below its select, the same depth that Options looks into.
    if (select && select->Is(u"OPTGROUP")) select = select->parent;
    if (!select || !select->Is(u"SELECT")) return;
    int i = 0;
    // The index is worked out again from the flags as the first selected option. In a multiple
    // select with options 1 and 3 selected, turning off 1 makes it 3; turning off the last
    // selected one leaves -1.
    select->selectedIndex = -1;
    for (Node* o : Options(select)) {
        // Runs before the test of the flag below, so a stale selection earlier in the list cannot
        // become the index. The mere presence of the multiple attribute keeps the other options
        // selected.
        if (on && o != n && !select->Attr(u"multiple")) o->selected = false;
        if (o->selected && select->selectedIndex < 0) select->selectedIndex = i;
        ++i;
    }
}

void PortDocument::SetSelectedIndex(Node* n, int index)
{
    if (journaling) {
        BeginOp("index", n);
        journal += ",\"v\":";
        appendInt(journal, index);
        EndOp();
    }
    auto options = Options(n);
    // An index outside the options becomes -1, which the next line turns into no selection. The
    // journal keeps the number that was asked for.
    n->selectedIndex = index >= 0 && static_cast<size_t>(index) < options.size() ? index : -1;
    for (size_t i = 0; i < options.size(); ++i) options[i]->selected = static_cast<int>(i) == n->selectedIndex;
}

void PortDocument::SetDisabled(Node* n, bool on)
{
    if (journaling) {
        BeginOp("disabled", n);
        journal += on ? ",\"v\":true" : ",\"v\":false";
        EndOp();
    }
    // Changes the state flag alone; the attributes and the stamps stay as they were.
    n->disabled = on;
}

void PortDocument::SetEditorHtml(Node* n, std::u16string_view html)
{
    if (journaling) {
        BeginOp("edhtml", n);
        journal += ",\"v\":";
        json::AppendString(journal, html);
        EndOp();
    }
    // The markup is kept as a string and makes no nodes, so this operation carries no starting
    // index in the journal.
    n->editorHtml = html;
}

// Blanks and tabs are dropped, letters are lowered and a leading "clsid:" is optional, so
// differently written forms of the same identifier compare equal.
bool IsHtmlEditingClassId(std::u16string_view classid)
{
    std::u16string c;
    for (char16_t ch : classid)
        if (ch != u' ' && ch != u'\t') c += ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch;
    if (c.starts_with(u"clsid:")) c.erase(0, 6);
    return c == u"2d360200-fff5-11d1-8d03-00a0c959bc0a" || c == u"2d360201-fff5-11d1-8d03-00a0c959bc0a";
}

void PortDocument::SetInnerHtml(Node* n, std::u16string_view html)
{
    std::vector<Node*> made;
    // These elements hold plain text, so the markup becomes a single text node as it stands, or no
    // node when it is empty.
    if (isRawText(n->tag) || n->Is(u"TEXTAREA") || n->Is(u"TITLE")) {
        if (!html.empty()) {
            made.push_back(NewNode(Node::Text));
            made.back()->data = html;
        }
    } else {
        made = ParseFragment(html, n);
    }
    if (journaling) {
        BeginOp("html", n);
        journal += ",\"v\":";
        json::AppendString(journal, html);
        journal += ",\"n0\":";
        // The number of entries so far is the index the first new node gets from Number below.
        // With 120 entries it is 120, and ApplyJournal uses it to keep its numbering in step.
        appendInt(journal, static_cast<int64_t>(byIndex.size()));
        EndOp();
    }
    while (!n->children.empty()) Detach(n->children.back());
    // The new nodes go in after the old children are detached, at the start of the now empty list.
    InsertAt(n, 0, made);
    for (Node* m : made) {
        // Numbering the top nodes in their order gives the same indices when the journal is
        // replayed.
        Number(m);
        SetOwner(m, n);
    }
}

void PortDocument::SetText(Node* n, std::u16string_view text)
{
    if (journaling) {
        BeginOp("text", n);
        journal += ",\"v\":";
        json::AppendString(journal, text);
        journal += ",\"n0\":";
        appendInt(journal, static_cast<int64_t>(byIndex.size()));
        EndOp();
    }
    while (!n->children.empty()) Detach(n->children.back());
    // Empty text leaves the element without children. The operation was recorded all the same, and
    // no index is used up.
    if (text.empty()) return;
    Node* t = NewNode(Node::Text);
    t->data = text;
    InsertAt(n, 0, {t});
    Number(t);
}

bool PortDocument::InsertAdjacent(Node* n, Where where, std::u16string_view content, bool asHtml)
{
    // The two outer positions put content beside n, the two inner ones inside it. For the outer
    // ones a node without a parent, such as the root, is refused before anything is recorded.
    Node* parent = where == Where::BeforeBegin || where == Where::AfterEnd ? n->parent : n;
    if (!parent || (n->kind != Node::Element)) return false;
    if ((where == Where::AfterBegin || where == Where::BeforeEnd) && isVoid(n->tag)) return false;
    std::vector<Node*> made;
    if (asHtml) {
        // Parsed in the context of the element that will hold the content, which for the outer
        // positions is not n.
        made = ParseFragment(content, parent);
    } else {
        // Text mode makes a node even for empty content, unlike SetText.
        made.push_back(NewNode(Node::Text));
        made.back()->data = content;
    }
    // Indexed by the value of Where, so the order here has to follow the order of that
    // enumeration.
    static const char* const kWhere[] = {"beforebegin", "afterbegin", "beforeend", "afterend"};
    if (journaling) {
        BeginOp(asHtml ? "adj" : "adjtext", n);
        journal += ",\"w\":\"";
        journal += kWhere[static_cast<int>(where)];
        journal += "\",\"v\":";
        json::AppendString(journal, content);
        journal += ",\"n0\":";
        appendInt(journal, static_cast<int64_t>(byIndex.size()));
        EndOp();
    }
    size_t pos = 0;
    if (where == Where::AfterBegin) pos = 0;
    else if (where == Where::BeforeEnd) pos = n->children.size();
    else {
        auto& sib = parent->children;
        // With n as the second of three children its position is 1, so content before it goes in
        // at 1 and content after it at 2.
        pos = static_cast<size_t>(std::find(sib.begin(), sib.end(), n) - sib.begin()) + (where == Where::AfterEnd ? 1 : 0);
    }
    InsertAt(parent, pos, made);
    for (Node* m : made) {
        Number(m);
        SetOwner(m, parent);
    }
    return true;
}

bool PortDocument::Remove(Node* n, bool deep)
{
    // The root and nodes that are already detached are refused without a journal entry.
    if (!n->parent || n == root) return false;
    if (journaling) {
        BeginOp("remove", n);
        journal += deep ? ",\"deep\":true" : ",\"deep\":false";
        EndOp();
    }
    Node* parent = n->parent;
    if (!deep) {
        auto& sib = parent->children;
        size_t pos = static_cast<size_t>(std::find(sib.begin(), sib.end(), n) - sib.begin());
        // The children leave n before Detach, so n goes out alone and empty. Their parent pointers
        // still name n until InsertAt sets them.
        std::vector<Node*> kids = std::move(n->children);
        n->children.clear();
        Detach(n);
        // Taking n out frees its position, so the children land where it stood: parent A, n, B
        // with n holding X and Y becomes A, X, Y, B.
        InsertAt(parent, pos, kids);
    } else {
        Detach(n);
    }
    // controls that leave the document leave their form, unless it goes with them
    ForEachElement(deep ? n : parent, [&](Node* e) {
        // If a form is removed without its content, its controls stay in the document while the
        // form does not, so the roots differ and the link is cleared. If it is removed with its
        // content, both share a root and the link stays.
        if (e->form && TreeRoot(e) != TreeRoot(e->form)) e->form = nullptr;
    });
    // Covers n itself, which after a shallow removal is no longer under the parent that was
    // walked.
    if (n->form && TreeRoot(n) != TreeRoot(n->form)) n->form = nullptr;
    return true;
}

// ---- reads ------------------------------------------------------------------------------------

std::vector<Node*> PortDocument::Options(const Node* select) const
{
    // Lists direct options and those one OPTGROUP down, in document order. selectedIndex counts
    // positions in this list.
    std::vector<Node*> out;
    for (Node* c : select->children) {
        if (c->Is(u"OPTION")) out.push_back(c);
        else if (c->Is(u"OPTGROUP"))
            for (Node* o : c->children)
                if (o->Is(u"OPTION")) out.push_back(o);
    }
    return out;
}

std::u16string PortDocument::Value(const Node* n) const
{
    // A value set by script or stated by a snapshot outranks everything the markup says.
    if (n->hasValue) return n->value;
    if (n->Is(u"TEXTAREA")) {
        std::u16string t;
        for (const Node* c : n->children)
            if (c->kind == Node::Text) t += c->data;
        return t;
    }
    if (n->Is(u"SELECT")) {
        auto options = Options(n);
        // The stored index may lie past the options, as a snapshot can state any number up to its
        // clamp or options may have gone since, so it is tested here.
        if (n->selectedIndex >= 0 && static_cast<size_t>(n->selectedIndex) < options.size())
            return Value(options[static_cast<size_t>(n->selectedIndex)]);
        return {};
    }
    // An option's value attribute goes before its text, even when the attribute is empty.
    if (const auto* a = n->Attr(u"value")) return *a;
    if (n->Is(u"OPTION")) return InnerText(n);
    if (n->Is(u"INPUT") && (n->type == u"checkbox" || n->type == u"radio")) return u"on";
    return {};
}

std::u16string PortDocument::InnerText(const Node* n) const
{
    std::u16string out;
    // Starts with the children, so asking a SCRIPT element for its own text returns it, though
    // scripts further down are skipped.
    for (const Node* c : n->children) textInto(out, c);
    return out;
}

std::u16string PortDocument::InnerHtml(const Node* n) const
{
    std::u16string out;
    for (const Node* c : n->children) serialize(out, c);
    return out;
}

std::u16string PortDocument::OuterHtml(const Node* n) const
{
    std::u16string out;
    serialize(out, n);
    return out;
}

// ---- snapshot ---------------------------------------------------------------------------------

namespace {

// On a missing or non-integer value out keeps what the caller put there, such as -1 for an absent
// index.
bool intOf(const json::Value* v, int64_t& out)
{
    if (!v || !v->IsInteger()) return false;
    out = static_cast<int64_t>(v->number);
    return true;
}

// One node of a snapshot: [parent, tag, attributes, state, form, host] for an element, [parent,
// 3, data] for a text and [parent, 8, data] for a comment (SNAPSHOT.md).
struct SnapshotReader
{
    json::Cursor& in;
    PortDocument& d;
    // Runs parallel to byIndex, one entry for each node read, so a node's depth is its parent's
    // entry plus one.
    std::vector<int> depth;
    // Controls with the form index they name. They are resolved after the last node is read, since
    // the form may come later in the list.
    std::vector<std::pair<Node*, int64_t>> owners;
    std::u16string scratch;

    bool fail(const char* why) { return in.Fail(why); }

    bool state(Node* n)
    {
        if (in.Null()) return true;
        if (!in.BeginArray()) return false;
        return stateItems(n);
    }

    // The items of a state array up to its end; the array's opening was read.
    bool stateItems(Node* n)
    {
        // Items go by position. A control has its value, or the index for a select, then flags,
        // then the type for an input; an object has its editor markup alone.
        const bool input = n->tag == u"INPUT", select = n->tag == u"SELECT", object = n->tag == u"OBJECT";
        const bool control = input || select || n->tag == u"TEXTAREA" || n->tag == u"OPTION" || n->tag == u"BUTTON";
        for (int k = 0; in.More(); ++k) {
            if (!control && !(object && k == 0)) {
                if (!in.Skip()) return false;  // state of other elements: room for later additions
            } else if (object) {
                if (!in.String(n->editorHtml)) return false;
                // The presence of the item, not its content, marks the object as an editor; even
                // an empty string does so.
                n->editor = true;
            } else if (k == 0 && select) {
                int64_t si;
                if (!in.Integer(si)) return false;
                // Clamped before the cast so that a huge number cannot overflow int. Whether the
                // index fits the options is tested where it is used.
                n->selectedIndex = static_cast<int>(std::clamp<int64_t>(si, -1, 1000000000));
            } else if (k == 0) {
                if (!in.String(n->value)) return false;
                n->hasValue = true;
            } else if (k == 1) {
                int64_t flags;
                if (!in.Integer(flags)) return false;
                // Bit 1 stands for checked on an input and selected on an option, so both fields
                // are set from it; bit 2 is disabled. Flags of 3 mean a checked, disabled control.
                n->checked = n->selected = (flags & 1) != 0;
                n->disabled = (flags & 2) != 0;
            } else if (k == 2 && input) {
                if (!in.String(scratch)) return false;
                n->type = lowerCopy(scratch);
            } else if (!in.Skip()) {
                return false;
            }
        }
        return !in.Failed();
    }

    bool element(Node* n)
    {
        // the type the attribute gives, unless the state names another
        bool stated = false;
        // Starts at 2 because node has read the parent and the tag. The items after those are
        // optional, and ones past the known positions are skipped.
        for (int k = 2; in.More(); ++k) {
            if (k == 2) {
                if (in.Null()) continue;
                if (!in.BeginArray()) return fail("bad attributes");
                std::u16string name, value;
                size_t m = 0;
                for (; in.More(); ++m) {
                    // Names and values alternate in one flat array: even positions are names, and
                    // an odd position completes a pair.
                    if (!in.String(m % 2 ? value : name)) return fail("bad attribute");
                    if (m % 2 == 0) continue;
                    if (n->attrs.size() >= kMaxAttributes) return fail("too many attributes");
                    n->attrs.emplace_back(std::move(name), std::move(value));
                }
                if (in.Failed()) return false;
                // An odd count means the last name has no value.
                if (m % 2) return fail("bad attribute");
            } else if (k == 3) {
                // Provisional: a type given in the state replaces it, and without a state
                // inputType below decides. It stands when the state ends before its type item.
                if (n->tag == u"INPUT") n->type = n->Attr(u"type") ? lowerCopy(*n->Attr(u"type")) : u"text";
                stated = !in.Null();
                if (stated && !state(n)) return in.Failed() ? false : fail("bad state");
            } else if (k == 4) {
                if (in.Null()) continue;
                int64_t form;
                // a control may name a form that comes after it (its form attribute)
                if (!in.Integer(form) || form < 0 || form >= static_cast<int64_t>(kMaxNodes)) return fail("bad form index");
                owners.emplace_back(n, form);
            } else if (k == 5) {
                if (in.Null()) continue;
                if (!in.String(n->hostId)) return false;
            } else if (!in.Skip()) {
                return false;
            }
        }
        if (in.Failed()) return false;
        // Without a state the markup decides: the type goes through the list of known types, and
        // an option is selected when it has the attribute.
        if (!stated) {
            if (n->tag == u"INPUT") n->type = inputType(n);
            if (n->tag == u"OPTION") n->selected = n->Attr(u"selected") != nullptr;
        }
        return true;
    }

    // One entry of a snapshot that names its base: [index, state items...]. The state replaces
    // the base's whole state of that element.
    bool restate()
    {
        if (!in.BeginArray()) return fail("bad state");
        int64_t i = -1;
        if (!in.More() || !in.Integer(i)) return fail("bad state");
        if (i < 0 || i >= static_cast<int64_t>(d.byIndex.size()) || d.byIndex[static_cast<size_t>(i)]->kind != Node::Element)
            return fail("state of no element");
        Node* n = d.byIndex[static_cast<size_t>(i)];
        // Cleared before the items are read because the list may be short; an item that is left
        // out then means the default, not the base's value.
        n->value.clear();
        n->hasValue = n->checked = n->selected = n->disabled = false;
        n->selectedIndex = -1;
        if (n->tag == u"INPUT") n->type = n->Attr(u"type") ? lowerCopy(*n->Attr(u"type")) : u"text";
        return stateItems(n);
    }

    bool node(size_t i)
    {
        if (in.Peek() != json::Value::Array) return fail("a node is an array");
        if (!in.BeginArray()) return false;
        int64_t parent = -2;
        if (!in.More() || !in.Integer(parent)) return fail("node without parent index");
        // The first node must have parent -1, and any other must name a node before it: node 3 may
        // name 0, 1 or 2. This keeps the lookup below in range and rules out cycles.
        if (i == 0 ? parent != -1 : (parent < 0 || parent >= static_cast<int64_t>(i))) return fail("bad parent index");
        Node* p = i == 0 ? nullptr : d.byIndex[static_cast<size_t>(parent)];
        if (p && p->kind != Node::Element) return fail("parent is not an element");
        depth.push_back(p ? depth[static_cast<size_t>(parent)] + 1 : 0);
        if (depth.back() > kMaxTreeDepth) return fail("tree too deep");
        if (!in.More()) return fail("node of unknown kind");
        Node* n;
        // The type of the second item tells the kinds apart: a string is an element's tag, a
        // number is text or a comment.
        if (in.Peek() == json::Value::String) {
            n = d.NewNode(Node::Element);
            if (!in.String(n->tag) || n->tag.empty()) return fail("bad tag");
            if (!element(n)) return false;
        } else {
            int64_t kind = 0;
            if (!in.Integer(kind) || (kind != 3 && kind != 8)) return fail("node of unknown kind");
            n = d.NewNode(kind == 3 ? Node::Text : Node::Comment);
            if (!in.More() || !in.String(n->data)) return fail(kind == 3 ? "bad text" : "bad comment");
            // Further items of a text or comment are read over, not refused.
            while (in.More())
                if (!in.Skip()) return false;
            if (in.Failed()) return false;
        }
        if (i == 0 && n->kind != Node::Element) return fail("the first node is the document element");
        // The position in the list is the index, and it has to equal the node's place in byIndex.
        n->index = static_cast<int>(i);
        n->parent = p;
        // Siblings take the order in which the list names them.
        if (p) p->children.push_back(n);
        d.byIndex.push_back(n);
        return true;
    }
};

}  // namespace

DomPort::DomPort() : m_doc(std::make_shared<PortDocument>()) {}
DomPort::~DomPort() = default;

namespace {

// The members both snapshot forms begin with: format version, snapshot id and URL.
struct SnapshotHeader
{
    // Zero means not yet read, so a second "v" member is reported as no header member and the
    // caller skips it. The two flags do the same for the other members.
    int64_t version = 0;
    bool haveSid = false, haveUrl = false;
    enum Result { NotHeader, Read, Failed };
    // Reads the member named key when it is one of the header's; why says what failed.
    Result Member(json::Cursor& in, const std::u16string& key, PortDocument& d, const char*& why)
    {
        if (key == u"v" && !version) {
            why = "unknown snapshot version";
            return in.Integer(version) && version == 2 ? Read : Failed;
        }
        if (key == u"sid" && !haveSid) {
            why = "missing snapshot id";
            haveSid = true;
            // The id is written straight into the document; a negative one is refused.
            return in.Integer(d.sid) && d.sid >= 0 ? Read : Failed;
        }
        if (key == u"url" && !haveUrl) {
            why = "missing document URL";
            haveUrl = true;
            return in.String(d.url) ? Read : Failed;
        }
        return NotHeader;
    }
    // Null when all of it was there, else what is missing.
    const char* Missing() const
    {
        if (version != 2) return "unknown snapshot version";
        if (!haveSid) return "missing snapshot id";
        if (!haveUrl) return "missing document URL";
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<DomPort> DomPort::FromSnapshot(std::string_view text, std::string& error, std::string_view base)
{
    if (!base.empty()) return FromSnapshotAndBase(text, base, error);
    json::Cursor in(text);
    std::unique_ptr<DomPort> port(new DomPort);
    PortDocument& d = *port->m_doc;
    // about one node in 32 bytes of text: one block of nodes for most pages
    d.ReserveNodes(std::min<size_t>(text.size() / 32 + 16, 4096));
    SnapshotReader r{in, d, {}, {}, {}};
    // A message the cursor already holds is closer to the cause and wins over the general one.
    auto fail = [&](const char* why) -> std::unique_ptr<DomPort> {
        error = in.Failed() ? in.Error() : why;
        return nullptr;
    };
    SnapshotHeader header;
    bool haveNodes = false;
    if (in.Peek() != json::Value::Object || !in.BeginObject()) return fail("a snapshot is an object");
    std::u16string key;
    // the members in any order; the node list is read in place, so its form is checked against
    // the version once the whole object is read
    while (in.More()) {
        if (!in.Key(key)) return fail("bad snapshot");
        const char* why = nullptr;
        if (const auto h = header.Member(in, key, d, why); h != SnapshotHeader::NotHeader) {
            if (h == SnapshotHeader::Failed) return fail(why);
        } else if (key == u"n" && !haveNodes) {
            if (in.Peek() != json::Value::Array || !in.BeginArray()) return fail("missing nodes");
            for (size_t i = 0; in.More(); ++i) {
                // Exactly 200000 nodes pass; one more fails the snapshot.
                if (i >= kMaxNodes) return fail("too many nodes");
                if (!r.node(i)) return fail("bad node");
            }
            if (in.Failed()) return fail("bad node");
            if (d.byIndex.empty()) return fail("missing nodes");
            haveNodes = true;
        } else if (!in.Skip()) {
            return fail("bad snapshot");
        }
    }
    // Text after the closing brace is an error too.
    if (!in.AtEnd()) return fail("bad snapshot");
    if (const char* missing = header.Missing()) return fail(missing);
    if (!haveNodes) return fail("missing nodes");
    // The indices can be checked now that the node count is known: each must lie inside the list
    // and name a FORM.
    for (auto [n, f] : r.owners) {
        if (f >= static_cast<int64_t>(d.byIndex.size())) return fail("bad form index");
        Node* form = d.byIndex[static_cast<size_t>(f)];
        if (!form->Is(u"FORM")) return fail("form index names no form");
        n->form = form;
    }
    d.root = d.byIndex[0];
    return port;
}

std::unique_ptr<DomPort> DomPort::FromSnapshotAndBase(std::string_view text, std::string_view base, std::string& error)
{
    // The base is read first and as a full snapshot, so it has to carry the nodes itself. The
    // states are then laid over its tree, whose indices stay as they were.
    std::unique_ptr<DomPort> port = FromSnapshot(base, error);
    if (!port) return nullptr;
    PortDocument& d = *port->m_doc;
    json::Cursor in(text);
    SnapshotReader r{in, d, {}, {}, {}};
    auto fail = [&](const char* why) -> std::unique_ptr<DomPort> {
        error = in.Failed() ? in.Error() : why;
        return nullptr;
    };
    SnapshotHeader header;
    int64_t baseSid = -1;
    bool haveStates = false;
    if (in.Peek() != json::Value::Object || !in.BeginObject()) return fail("a snapshot is an object");
    std::u16string key;
    while (in.More()) {
        if (!in.Key(key)) return fail("bad snapshot");
        const char* why = nullptr;
        // The header members overwrite the id and URL taken from the base, so the document goes on
        // under the new snapshot's id.
        if (const auto h = header.Member(in, key, d, why); h != SnapshotHeader::NotHeader) {
            if (h == SnapshotHeader::Failed) return fail(why);
        } else if (key == u"base" && baseSid < 0) {
            if (!in.Integer(baseSid) || baseSid < 0) return fail("bad base");
        } else if (key == u"st" && !haveStates) {
            if (in.Peek() != json::Value::Array || !in.BeginArray()) return fail("bad states");
            for (size_t k = 0; in.More(); ++k) {
                if (k >= kMaxNodes) return fail("too many states");
                if (!r.restate()) return fail("bad state");
            }
            if (in.Failed()) return fail("bad state");
            haveStates = true;
        } else if (key == u"n") {
            // The nodes come from the base alone; a second list would contradict its indices.
            return fail("a snapshot on a base has no nodes");
        } else if (!in.Skip()) {
            return fail("bad snapshot");
        }
    }
    if (!in.AtEnd()) return fail("bad snapshot");
    if (const char* missing = header.Missing()) return fail(missing);
    if (!haveStates) return fail("missing states");
    if (baseSid < 0) return fail("missing base");
    return port;
}

std::unique_ptr<DomPort> DomPort::FromHtml(std::u16string_view bodyHtml, std::u16string_view url, int64_t sid)
{
    std::unique_ptr<DomPort> port(new DomPort);
    PortDocument& d = *port->m_doc;
    d.sid = sid;
    d.url = url;
    // Building the tree is not a change, so it must leave the journal and the operation count
    // empty.
    d.journaling = false;
    d.root = d.NewNode(Node::Element);
    d.root->tag = u"HTML";
    Node* head = d.NewNode(Node::Element);
    head->tag = u"HEAD";
    Node* body = d.NewNode(Node::Element);
    body->tag = u"BODY";
    for (Node* c : {head, body}) {
        c->parent = d.root;
        d.root->children.push_back(c);
    }
    d.InsertAdjacent(body, Where::BeforeEnd, bodyHtml, true);
    // the page's script hosts editing frames for these, empty at first
    ForEachElement(d.root, [](Node* n) {
        const auto* c = n->Is(u"OBJECT") ? n->Attr(u"classid") : nullptr;
        if (c && IsHtmlEditingClassId(*c)) {
            n->editor = true;
            n->editorHtml = u"<html><head></head><body></body></html>";
        }
    });
    // The insertion above numbered the content before HTML, HEAD and BODY had indices. Starting
    // over gives those 0, 1 and 2 and the body's content the numbers from 3 on.
    d.byIndex.clear();
    d.Number(d.root);
    d.journaling = true;
    return port;
}

CComPtr<IHTMLDocument2> DomPort::Document() const { return DocumentOf(m_doc); }
void DomPort::SetObjectResolver(ObjectResolver resolver) { m_doc->resolver = std::move(resolver); }
int64_t DomPort::SnapshotId() const { return m_doc->sid; }
// Counts operations, not differences, so a change that was undone by another still counts.
bool DomPort::HasChanges() const { return m_doc->opCount != 0; }

std::string DomPort::Journal() const
{
    std::string out = "{\"v\":1,\"sid\":";
    appendInt(out, m_doc->sid);
    out += ",\"ops\":[";
    // The operations already have commas between them and need only the array around them.
    out += m_doc->journal;
    out += "]}";
    return out;
}

std::u16string DomPort::OuterHtml() const { return m_doc->OuterHtml(m_doc->root); }

std::string DomPort::ToSnapshot() const
{
    const PortDocument& d = *m_doc;
    std::string out = "{\"v\":2,\"sid\":";
    appendInt(out, d.sid);
    out += ",\"url\":";
    json::AppendString(out, d.url);
    out += ",\"n\":[";
    // renumbered in document order, as the page would walk it now; a form may come after its
    // controls, so every index is known before any node is written
    std::unordered_map<const Node*, int> index;
    {
        std::vector<Node*> walk{d.root};
        int next = 0;
        while (!walk.empty()) {
            Node* n = walk.back();
            walk.pop_back();
            index[n] = next++;
            walk.insert(walk.end(), n->children.rbegin(), n->children.rend());
        }
    }
    // Holds a node with its parent's new index. This walk visits nodes in the same order as the
    // one above, so an entry's place in the output equals its number in the map.
    std::vector<std::pair<Node*, int>> stack{{d.root, -1}};
    bool first = true;
    while (!stack.empty()) {
        auto [n, p] = stack.back();
        stack.pop_back();
        if (!first) out += ',';
        first = false;
        out += '[';
        appendInt(out, p);
        if (n->kind != Node::Element) {
            out += n->kind == Node::Text ? ",3," : ",8,";
            json::AppendString(out, n->data);
        } else {
            out += ',';
            json::AppendString(out, n->tag);
            // the optional items, written up to the last one present
            std::string attrs = "null", state = "null", form = "null", host = "null";
            if (!n->attrs.empty()) {
                attrs = "[";
                for (size_t i = 0; i < n->attrs.size(); ++i) {
                    if (i) attrs += ',';
                    json::AppendString(attrs, n->attrs[i].first);
                    attrs += ',';
                    json::AppendString(attrs, n->attrs[i].second);
                }
                attrs += ']';
            }
            const bool input = n->Is(u"INPUT"), option = n->Is(u"OPTION"), select = n->Is(u"SELECT");
            if (input || option || select || n->Is(u"TEXTAREA") || n->Is(u"BUTTON")) {
                state = "[";
                // Value gives the effective value, so one that came from an attribute or from text
                // is written as state and read back as a set value.
                if (select) appendInt(state, n->selectedIndex);
                else json::AppendString(state, d.Value(n));
                state += ',';
                // The same bits that stateItems reads. A checked and disabled checkbox gives 1 | 2
                // = 3; the disabled bit is not written for an option.
                appendInt(state, ((input ? n->checked : option ? n->selected : false) ? 1 : 0) |
                                     (!option && n->disabled ? 2 : 0));
                if (input) {
                    state += ',';
                    json::AppendString(state, n->type);
                }
                state += ']';
            } else if (n->editor) {
                state = "[";
                json::AppendString(state, n->editorHtml);
                state += ']';
            }
            if (n->form) {
                auto it = index.find(n->form);
                // A form outside the walked tree has no number here, so the item stays null.
                if (it != index.end()) {
                    form.clear();
                    appendInt(form, it->second);
                }
            }
            if (!n->hostId.empty()) {
                host.clear();
                json::AppendString(host, n->hostId);
            }
            const std::string* items[] = {&attrs, &state, &form, &host};
            // Trailing nulls are cut but inner ones stay to hold their positions: no attributes,
            // no state and form 4 gives null,null,4. A present item cannot equal "null", since it
            // starts with a bracket, a quote or a digit.
            size_t last = 4;
            while (last > 0 && *items[last - 1] == "null") --last;
            for (size_t i = 0; i < last; ++i) {
                out += ',';
                out += *items[i];
            }
        }
        out += ']';
        const int me = index[n];
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.emplace_back(*it, me);
    }
    out += "]}";
    return out;
}

bool DomPort::ApplyJournal(std::string_view text, std::string& error, int* droppedOut)
{
    json::Value v;
    if (!json::Parse(text, v, error)) return false;
    int64_t version = 0, sid = -1;
    if (v.kind != json::Value::Object || !intOf(v.Find(u"v"), version) || version != 1) {
        error = "unknown journal version";
        return false;
    }
    // Indices mean something only against the snapshot they were recorded on, so the ids must
    // agree.
    if (!intOf(v.Find(u"sid"), sid) || sid != m_doc->sid) {
        error = "journal of another snapshot";
        return false;
    }
    const json::Value* ops = v.Find(u"ops");
    if (!ops || ops->kind != json::Value::Array || ops->items.size() > kMaxOps) {
        error = "bad operation list";
        return false;
    }
    PortDocument& d = *m_doc;
    // Replayed operations must not enter this document's own journal. Each way out of the loop
    // below has to turn journaling on again.
    d.journaling = false;
    int dropped = 0;
    for (const auto& op : ops->items) {
        const json::Value* name = op.Find(u"op");
        const json::Value* t = op.Find(u"t");
        const json::Value* id = op.Find(u"id");
        int64_t i = -1;
        if (op.kind != json::Value::Object || !name || name->kind != json::Value::String || !intOf(op.Find(u"i"), i) ||
            !t || t->kind != json::Value::String || !id || id->kind != json::Value::String) {
            // An operation of the wrong shape ends the replay with an error; those before it stay
            // applied.
            d.journaling = true;
            error = "bad operation";
            return false;
        }
        // Null for an index out of range and for the empty slots that the resize below can leave.
        Node* n = i >= 0 && i < static_cast<int64_t>(d.byIndex.size()) ? d.byIndex[static_cast<size_t>(i)] : nullptr;
        // The node must still be in the document and have the tag and id recorded before the
        // operation. Text and comments are matched by kind alone.
        const bool matches = n && d.Connected(n) &&
                             (n->kind == Node::Element ? n->tag == t->string && n->Id() == id->string
                                                       : t->string == (n->kind == Node::Text ? u"#text" : u"#comment"));
        const json::Value* val = op.Find(u"v");
        const json::Value* n0 = op.Find(u"n0");
        int64_t first = -1;
        const std::u16string& o = name->string;
        // nodes an operation makes take the indices it names, as the page numbers them
        const bool makes = o == u"html" || o == u"text" || o == u"adj" || o == u"adjtext";
        // When the counts agree the new nodes get the recorded indices without further work.
        if (makes && (!intOf(n0, first) || first != static_cast<int64_t>(d.byIndex.size()))) {
            // If the recorded start lies ahead, the gap is filled with null slots: with 50 entries
            // and a start of 53, slots 50 to 52 stay empty and the new nodes begin at 53. A start
            // that lies behind cannot be met, as those indices are taken, so the operation is
            // dropped.
            if (matches && intOf(n0, first) && first > static_cast<int64_t>(d.byIndex.size()) &&
                first <= static_cast<int64_t>(kMaxNodes) * 2)
                d.byIndex.resize(static_cast<size_t>(first), nullptr);
            else {
                ++dropped;
                continue;
            }
        }
        // The changes below work on elements, so an operation on a text or comment is dropped even
        // when it matches.
        if (!matches || n->kind != Node::Element) {
            ++dropped;
            continue;
        }
        auto str = [&](const json::Value* x) { return x && x->kind == json::Value::String; };
        auto boolean = [&](const json::Value* x) { return x && x->kind == json::Value::Bool; };
        bool ok = true;
        // An unknown name, or a member that is missing or of the wrong type, falls through to the
        // last branch and counts as dropped without ending the replay.
        if (o == u"attr" && str(op.Find(u"n")) && str(val)) d.SetAttr(n, op.Find(u"n")->string, val->string);
        else if (o == u"rmattr" && str(op.Find(u"n"))) d.RemoveAttr(n, op.Find(u"n")->string);
        else if (o == u"value" && str(val)) d.SetValue(n, val->string);
        else if (o == u"checked" && boolean(val)) d.SetChecked(n, val->boolean);
        else if (o == u"selected" && boolean(val)) d.SetSelected(n, val->boolean);
        else if (o == u"index" && val && val->IsInteger()) d.SetSelectedIndex(n, static_cast<int>(std::clamp(val->number, -1.0, 1e9)));
        else if (o == u"disabled" && boolean(val)) d.SetDisabled(n, val->boolean);
        else if (o == u"edhtml" && str(val) && n->editor) d.SetEditorHtml(n, val->string);
        else if (o == u"html" && str(val)) d.SetInnerHtml(n, val->string);
        else if (o == u"text" && str(val)) d.SetText(n, val->string);
        else if ((o == u"adj" || o == u"adjtext") && str(val) && str(op.Find(u"w"))) {
            Where w;
            ok = ParseWhere(op.Find(u"w")->string, w) && d.InsertAdjacent(n, w, val->string, o == u"adj");
        } else if (o == u"remove" && boolean(op.Find(u"deep"))) ok = d.Remove(n, op.Find(u"deep")->boolean);
        else ok = false;
        if (!ok) ++dropped;
    }
    d.journaling = true;
    // Dropped operations do not make the result false, so a caller that needs a full replay has to
    // look at this count.
    if (droppedOut) *droppedOut = dropped;
    return true;
}

}  // namespace mshtml

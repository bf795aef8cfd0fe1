#pragma once
// The port's own tree: nodes in an arena that lives as long as the document, so a node taken
// out of the tree stays valid for whoever still holds it.
#include "platform/mshtml/dom_port.h"

#include <cstdint>
#include <string>
#include <utility>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace mshtml {

struct ElementObj;

struct Node
{
    enum Kind : uint8_t { Element, Text, Comment };
    Kind kind = Element;
    int index = -1;
    Node* parent = nullptr;
    std::vector<Node*> children;
    std::u16string tag;  // upper case for HTML elements
    std::vector<std::pair<std::u16string, std::u16string>> attrs;
    std::u16string data;  // text and comment nodes

    // live state of form controls
    std::u16string type;  // INPUT, lower case
    std::u16string value;
    bool hasValue = false;  // value given by the page (else taken from the attribute or text)
    bool checked = false, disabled = false, selected = false;
    int selectedIndex = -1;
    Node* form = nullptr;
    std::u16string hostId;
    bool editor = false;  // an object element the page hosts as an editing frame
    std::u16string editorHtml;

    ElementObj* wrapper = nullptr;  // the one script object of this node while it lives

    const std::u16string* Attr(std::u16string_view name) const;
    std::u16string Id() const
    {
        const auto* a = Attr(u"id");
        return a ? *a : std::u16string();
    }
    bool Is(std::u16string_view t) const { return kind == Element && tag == t; }
};

enum class Where { BeforeBegin, AfterBegin, BeforeEnd, AfterEnd };
bool ParseWhere(std::u16string_view text, Where& where);

class PortDocument
{
public:
    int64_t sid = 0;
    std::u16string url;
    Node* root = nullptr;
    // the nodes, in blocks: a snapshot's nodes come in one allocation
    struct NodeBlock
    {
        std::unique_ptr<Node[]> nodes;
        size_t size = 0, used = 0;
    };
    std::vector<NodeBlock> arena;
    // Room for that many more nodes in one block.
    void ReserveNodes(size_t count);
    std::vector<Node*> byIndex;  // index -> node
    uint64_t stamp = 1;          // bumped by every change of the tree's shape
    uint64_t formStamp = 1;      // bumped by the changes that can touch forms or their controls
    // The members of live collections by (top, kind, key), with the stamp they were worked out at:
    // scripts fetch the same collection anew for every item they look at.
    struct ListKey
    {
        const Node* top;
        int scope;
        std::u16string key;
        bool operator<(const ListKey& o) const { return std::tie(top, scope, key) < std::tie(o.top, o.scope, o.key); }
    };
    std::map<ListKey, std::pair<uint64_t, std::vector<Node*>>> lists;
    bool journaling = true;
    std::string journal;  // the operations so far, comma separated
    size_t opCount = 0;
    ObjectResolver resolver;

    Node* NewNode(Node::Kind kind);
    // Gives the nodes of a new subtree their indices in document order.
    void Number(Node* top);
    bool Connected(const Node* n) const;
    Node* TreeRoot(Node* n) const;

    // Changes, each recorded in the journal.
    void SetAttr(Node* n, std::u16string_view name, std::u16string_view value);
    bool RemoveAttr(Node* n, std::u16string_view name);
    void SetValue(Node* n, std::u16string_view value);
    void SetChecked(Node* n, bool on);
    void SetSelected(Node* n, bool on);
    void SetSelectedIndex(Node* n, int index);
    void SetDisabled(Node* n, bool on);
    void SetEditorHtml(Node* n, std::u16string_view html);
    void SetInnerHtml(Node* n, std::u16string_view html);
    void SetText(Node* n, std::u16string_view text);
    bool InsertAdjacent(Node* n, Where where, std::u16string_view content, bool asHtml);
    bool Remove(Node* n, bool deep);

    // Reads.
    std::u16string Value(const Node* n) const;
    std::u16string InnerText(const Node* n) const;
    std::u16string InnerHtml(const Node* n) const;
    std::u16string OuterHtml(const Node* n) const;
    std::vector<Node*> Options(const Node* select) const;
    Node* Body() const;

    // Parses HTML in the context of parent (for the form owner of new controls); the new
    // top-level nodes, not yet in the tree or numbered.
    std::vector<Node*> ParseFragment(std::u16string_view html, Node* parent);

private:
    void BeginOp(const char* op, const Node* n);
    void EndOp();
    void Detach(Node* n);
    void InsertAt(Node* parent, size_t pos, const std::vector<Node*>& nodes);
    void SetOwner(Node* top, Node* context);
};

// Walks the elements under (not including) top in document order.
template <class F>
void ForEachElement(Node* top, F&& f)
{
    std::vector<Node*> stack(top->children.rbegin(), top->children.rend());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->kind != Node::Element) continue;
        f(n);
        stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
    }
}

// The script object of a node (made on first use) and of a live collection.
CComPtr<IHTMLElement> ElementOf(const std::shared_ptr<PortDocument>& doc, Node* n);
CComPtr<IHTMLDocument2> DocumentOf(const std::shared_ptr<PortDocument>& doc);

}  // namespace mshtml

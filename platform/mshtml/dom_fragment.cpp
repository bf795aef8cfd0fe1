// HTML fragments inserted into the port, parsed with libxml2's HTML parser so that later reads
// in the same call see their elements.
#include "platform/mshtml/dom_internal.h"
#include "platform/win32/codepage.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace mshtml {

namespace {

// Turns a piece of HTML into nodes of the document's arena. The text is wrapped in a body and
// parsed by libxml2, then the body's content is copied depth first into Node objects, and the
// libxml2 tree is freed. A last pass settles the chosen option of each SELECT, which has to wait
// until the options are attached. The resulting top-level nodes have no parent yet; placing them
// is up to the caller.
std::u16string fromXml(const xmlChar* s)
{
    return s ? win32::Utf8ToUtf16(reinterpret_cast<const char*>(s)) : std::u16string();
}

// Changes ASCII letters only. Needed because Node::Is() compares tags exactly and in upper case,
// while libxml2 reports HTML names in lower case.
std::u16string upperCopy(std::u16string s)
{
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

}  // namespace

std::vector<Node*> PortDocument::ParseFragment(std::u16string_view html, Node* parent)
{
    std::vector<Node*> out;
    if (html.empty()) return out;
    // the body wrapper keeps the parser from adding paragraphs around bare text
    std::string text = "<html><body>";
    // libxml2 works on UTF-8, and the call below names that encoding explicitly.
    text += win32::Utf16ToUtf8(html);
    text += "</body></html>";
    // Messages are silenced because the parser repairs malformed markup by itself, and NONET keeps
    // it off the network.
    htmlDocPtr doc = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                        HTML_PARSE_NODEFDTD | HTML_PARSE_NOIMPLIED);
    if (!doc) return out;
    xmlNodePtr body = nullptr;
    // Takes the first body found, also looking under siblings of the root element. Without one,
    // the result is empty.
    for (xmlNodePtr top = xmlDocGetRootElement(doc); top && !body; top = top->next)
        for (xmlNodePtr c = top->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrcasecmp(c->name, BAD_CAST "body") == 0) {
                body = c;
                break;
            }
    // converts libxml2's nodes under x, depth first, with an explicit stack
    struct Item
    {
        xmlNodePtr x;
        Node* into;
    };
    // Makes one node without its children. Kinds other than elements, text, CDATA and comments
    // give null, and the loop below then drops them with all they contain.
    auto convert = [&](xmlNodePtr x) -> Node* {
        Node* n = nullptr;
        if (x->type == XML_ELEMENT_NODE) {
            n = NewNode(Node::Element);
            n->tag = upperCopy(fromXml(x->name));
            for (xmlAttrPtr a = x->properties; a; a = a->next) {
                // libxml2 allocates this copy, so it must go back through xmlFree.
                xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
                n->attrs.emplace_back(fromXml(a->name), fromXml(v));
                xmlFree(v);
            }
            if (n->tag == u"INPUT") {
                const auto* t = n->Attr(u"type");
                std::u16string type = t ? *t : u"text";
                // Lower case makes later exact comparisons work, such as the one with "image" when
                // form controls are listed.
                for (auto& c : type)
                    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
                n->type = type.empty() ? u"text" : type;
                n->checked = n->Attr(u"checked") != nullptr;
            }
            if (n->tag == u"OPTION") n->selected = n->Attr(u"selected") != nullptr;
            // the property reflects the attribute, as in the page
            if (n->tag == u"INPUT" || n->tag == u"BUTTON" || n->tag == u"SELECT" || n->tag == u"TEXTAREA")
                n->disabled = n->Attr(u"disabled") != nullptr;
        } else if (x->type == XML_TEXT_NODE || x->type == XML_CDATA_SECTION_NODE) {
            n = NewNode(Node::Text);
            n->data = fromXml(x->content);
        } else if (x->type == XML_COMMENT_NODE) {
            n = NewNode(Node::Comment);
            n->data = fromXml(x->content);
        }
        return n;
    };
    std::vector<Item> stack;
    // Pushed from last to first, so that popping yields document order.
    if (body)
        for (xmlNodePtr c = body->last; c; c = c->prev) stack.push_back({c, nullptr});
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        Node* n = convert(it.x);
        if (!n) continue;
        if (it.into) {
            n->parent = it.into;
            it.into->children.push_back(n);
        } else {
            out.push_back(n);
        }
        if (n->kind == Node::Element)
            for (xmlNodePtr c = it.x->last; c; c = c->prev) stack.push_back({c, n});
    }
    // Possible only now that all strings have been copied; no Node points into the libxml2 tree.
    xmlFreeDoc(doc);
    // selections as the page would show them
    for (Node* top : out) {
        auto fix = [&](Node* s) {
            if (!s->Is(u"SELECT")) return;
            auto options = Options(s);
            s->selectedIndex = -1;
            for (size_t i = 0; i < options.size(); ++i)
                if (options[i]->selected) s->selectedIndex = static_cast<int>(i);
            // a drop-down list shows its first option; a list box may show none chosen
            const auto* size = s->Attr(u"size");
            int rows = 0;
            if (size)
                for (char16_t c : *size) {
                    // Stops at the first non-digit, so "5px" gives 5, and once past 1000, so rows
                    // cannot exceed 10009 or overflow.
                    if (c < u'0' || c > u'9' || rows > 1000) break;
                    rows = rows * 10 + (c - u'0');
                }
            const bool listBox = s->Attr(u"multiple") || rows > 1;
            // With three options, none selected and no size, the index becomes 0 and the first
            // option is marked; with size="4" it stays -1.
            if (s->selectedIndex < 0 && !options.empty() && !listBox) {
                s->selectedIndex = 0;
                options[0]->selected = true;
            }
        };
        // ForEachElement skips its starting node, so a SELECT at the top level needs this separate
        // call.
        fix(top);
        ForEachElement(top, fix);
    }
    (void)parent;
    return out;
}

}  // namespace mshtml

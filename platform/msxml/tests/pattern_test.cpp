/*
 * Checks the default selection language from two sides: the hits that queries give on loaded
 * documents, and the results of the two functions that rewrite a query to XPath or recognise a
 * plain child path. The child path test joins both, running each query directly and again in its
 * rewritten form and expecting the same nodes in the same order. The selection language and the
 * declared prefixes are properties of the document, so a test that changes them affects the
 * queries that follow on it.
 */
#include "platform/msxml/msxml.h"
#include "platform/msxml/pattern.h"

#include <gtest/gtest.h>

namespace {

CComPtr<IXMLDOMDocument2> loaded(const char16_t* text)
{
    CComPtr<IXMLDOMDocument2> doc;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument2,
                               reinterpret_cast<void**>(&doc)),
              S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(CComBSTR(text), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return doc;
}

// Gives -1 when the query itself fails, which keeps a refused query apart from one that matches
// nothing.
long count(IXMLDOMDocument2* doc, const char16_t* query)
{
    CComPtr<IXMLDOMNodeList> list;
    if (FAILED(doc->selectNodes(CComBSTR(query), &list))) return -1;
    LONG n = 0;
    list->get_length(&n);
    return n;
}

// A real manifest declares a default namespace, and our prefix may be bound to any URI.
const char16_t* kManifest =
    u"<manifest xmlns='http://www.imsglobal.org/xsd/imscp_v1p1' xmlns:praxium='urn:somewhere:else'"
    u" xmlns:other='urn:o'>"
    u"<organizations default='A'><organization identifier='A'><item identifier='i1' praxium:toolset='3'>"
    u"<item identifier='i2'/></item></organization></organizations>"
    u"<praxium:project><praxium:exam pages='5'/><exam/></praxium:project>"
    u"<resources><resource identifier='r1' xml:base='pages/' href='p1.htm'/><other:resource/></resources>"
    u"</manifest>";

}  // namespace

TEST(SelectionPattern, NamesMatchAsWrittenWithoutNamespaces)
{
    // The manifest's elements are in a default namespace, where plain XPath 1.0 would find none of
    // them by an unprefixed name; the hits below therefore depend on names being compared as
    // written.
    auto doc = loaded(kManifest);
    struct Case
    {
        const char16_t* query;
        long hits;
    } cases[] = {
        {u"/manifest/organizations", 1},
        {u"/manifest/organizations/organization[@identifier='A']", 1},
        {u"//item", 2},
        {u"//item[@praxium:toolset]", 1},
        {u"//item[@praxium:toolset = 3 and @identifier != 'x']", 1},
        {u"/manifest/praxium:project", 1},
        {u"/manifest/praxium:project/praxium:exam[@pages=5]", 1},
        {u"/manifest/praxium:project/exam", 1},
        {u"/manifest/resources/resource[@xml:base='pages/']", 1},
        {u"/manifest/resources/other:*", 1},
        {u"/manifest/resources/*", 2},
        {u"/manifest/*[2]/*", 2},
        {u"//item[1]/@identifier", 2},  // each is the first item of its parent
        {u"count(//item)", -1},  // gives no nodes
        {u"(//item)[position() = 2 * 1 - 1]", 1},
        {u"descendant::item | //resource", 3},
        {u"/imscp:manifest", 0},
    };
    // The query is narrowed character by character only to name the failing case; the queries are
    // plain ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(count(doc, c.query), c.hits) << std::string(c.query, c.query + std::char_traits<char16_t>::length(c.query));
}

TEST(SelectionPattern, XPathAndDeclaredPrefixesResolveNamespaces)
{
    auto doc = loaded(kManifest);
    // Declares a prefix that the document itself does not use, so a hit can only come from
    // resolving it to the namespace.
    doc->setProperty(CComBSTR(u"SelectionNamespaces"), CComVariant(u"xmlns:ims='http://www.imsglobal.org/xsd/imscp_v1p1'"));
    EXPECT_EQ(count(doc, u"/ims:manifest/ims:organizations"), 1);
    EXPECT_EQ(count(doc, u"/manifest/organizations"), 1);  // undeclared names still as written
    // From here on unprefixed names follow XPath 1.0 and mean elements in no namespace, of which
    // this manifest has none.
    doc->setProperty(CComBSTR(u"SelectionLanguage"), CComVariant(u"XPath"));
    EXPECT_EQ(count(doc, u"/manifest/organizations"), 0);
    EXPECT_EQ(count(doc, u"/ims:manifest/ims:organizations"), 1);
}

TEST(SelectionPattern, RewritesOnlyNameTests)
{
    // Only the names a, b:c and d are rewritten; the operator "and", the node test text() and the
    // quoted string must come through untouched.
    EXPECT_EQ(msxml::PatternToXPath("a/b:c[@d and text()='e f']", {}),
              "*[name()='a']/*[name()='b:c'][@*[name()='d'] and text()='e f']");
    // Here "*", "div" and "mod" stand where an operator is expected, so they are not name tests,
    // and the explicit axis stays in front of the rewritten name.
    EXPECT_EQ(msxml::PatternToXPath("child::x[2 * 3 div 1 mod 2]/..", {}), "child::*[name()='x'][2 * 3 div 1 mod 2]/..");
    // A variable keeps its name, and so does a test whose prefix is declared, because that one
    // resolves by namespace.
    EXPECT_EQ(msxml::PatternToXPath("$v/q:x", {{"q", "urn:q"}}), "$v/q:x");
}

namespace {

// Each node's markup, in the order the query gives them.
std::vector<std::u16string> markup(IXMLDOMNode* from, const std::u16string& query)
{
    std::vector<std::u16string> out;
    CComPtr<IXMLDOMNodeList> list;
    // A failure gives one marker entry, so it cannot pass for an empty result.
    if (FAILED(from->selectNodes(CComBSTR(query.c_str()), &list)) || !list) return {u"<failed>"};
    LONG n = 0;
    list->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
        CComPtr<IXMLDOMNode> node;
        list->get_item(i, &node);
        CComBSTR text;
        node->get_xml(&text);
        // The length is passed along, so the copy does not depend on a terminator.
        out.emplace_back(static_cast<BSTR>(text), text.Length());
    }
    return out;
}

}  // namespace

TEST(SelectionPattern, ChildPathsSelectWhatTheirXPathFormSelects)
{
    auto doc = loaded(
        u"<manifest xmlns='urn:m' xmlns:praxium='urn:x' xmlns:p2='urn:x'><organizations>"
        u"<organization identifier='A'><item identifier='i1'><title>One</title><metadata><icon id='1'/></metadata>"
        u"<metadata><icon id='2'/><icon id='3'/></metadata><item identifier='i2'><title>Two</title></item></item>"
        u"<praxium:title>Ours</praxium:title><p2:title>Other prefix</p2:title></organization>"
        u"<organization identifier='B'/></organizations><praxium:project><praxium:exam pages='2'/></praxium:project>"
        u"</manifest>");
    CComPtr<IXMLDOMNode> item;
    // This is the outer item i1, since i2 is a child of i1 and not of the organization. The
    // relative queries below start from it or from the first organization, A.
    ASSERT_EQ(doc->selectSingleNode(CComBSTR(u"/manifest/organizations/organization/item"), &item), S_OK);
    CComPtr<IXMLDOMNode> org;
    ASSERT_EQ(doc->selectSingleNode(CComBSTR(u"/manifest/organizations/organization"), &org), S_OK);
    struct Case
    {
        IXMLDOMNode* from;
        const char16_t* query;
        size_t hits;
    } cases[] = {
        {doc, u"/manifest/organizations/organization", 2},
        {doc, u"manifest/organizations", 1},
        {doc, u"/manifest/praxium:project/praxium:exam", 1},
        {doc, u"/organizations", 0},
        {item, u"title", 1},
        {item, u"metadata/icon", 3},  // in document order across both metadata elements
        {item, u"item/title", 1},
        {item, u"praxium:title", 0},
        {org, u"praxium:title", 1},  // the prefix as written, not its namespace
        {org, u"p2:title", 1},
        {org, u"title", 0},
        {org, u"item/metadata/icon", 3},
    };
    std::vector<std::pair<std::string, std::string>> none;
    for (const auto& c : cases) {
        const std::u16string q = c.query;
        SCOPED_TRACE(std::string(q.begin(), q.end()));
        std::vector<std::string> names;
        bool fromRoot = false;
        // Confirms first that the query counts as a plain child path; otherwise the comparison
        // below would not cover that route.
        EXPECT_TRUE(msxml::PatternChildPath(std::string(q.begin(), q.end()), none, names, fromRoot));
        doc->setProperty(CComBSTR(u"SelectionLanguage"), CComVariant(u"XSLPattern"));
        const auto direct = markup(c.from, q);
        EXPECT_EQ(direct.size(), c.hits);
        // The rewritten text is run with the language set to XPath, so it is evaluated as it
        // stands and serves as the reference for the direct result.
        const std::string x = msxml::PatternToXPath(std::string(q.begin(), q.end()), none);
        doc->setProperty(CComBSTR(u"SelectionLanguage"), CComVariant(u"XPath"));
        EXPECT_EQ(markup(c.from, std::u16string(x.begin(), x.end())), direct);
        // the single node is the first of them
        doc->setProperty(CComBSTR(u"SelectionLanguage"), CComVariant(u"XSLPattern"));
        CComPtr<IXMLDOMNode> first;
        c.from->selectSingleNode(CComBSTR(q.c_str()), &first);
        // With no hits the pointer must stay null; a path such as "/organizations" covers that
        // case.
        EXPECT_EQ(first != nullptr, c.hits > 0);
    }
}

TEST(SelectionPattern, OnlyPlainChildPathsSkipXPath)
{
    // The list holds one prefix, which makes "/ims:manifest" fail to qualify while the undeclared
    // "praxium:project" does. The prefix xml is refused without being listed; the XML namespaces
    // standard binds it in advance.
    const std::vector<std::pair<std::string, std::string>> declared = {{"ims", "urn:ims"}};
    struct Case
    {
        const char* query;
        bool plain;
        size_t steps;
        bool fromRoot;
    } cases[] = {
        {"title", true, 1, false},
        {"metadata/icon", true, 2, false},
        {"/manifest/praxium:project", true, 2, true},
        {"a.b-c/_d", true, 2, false},
        {"/ims:manifest", false, 0, false},  // declared: resolved by namespace
        {"xml:base", false, 0, false},
        {"//item", false, 0, false},
        {"item//title", false, 0, false},
        {"item/", false, 0, false},
        {"/", false, 0, false},
        {"", false, 0, false},
        {"*", false, 0, false},
        {"item[1]", false, 0, false},
        {"@id", false, 0, false},
        {"a/..", false, 0, false},
        {"a:", false, 0, false},
        {"a:b:c", false, 0, false},
        {"a | b", false, 0, false},
        {" a", false, 0, false},
        {"1a", false, 0, false},
        {"text()", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> names;
        bool fromRoot = false;
        EXPECT_EQ(msxml::PatternChildPath(c.query, declared, names, fromRoot), c.plain);
        // The names and the root flag are compared only for accepted paths; the zeros and false
        // values in the other rows are fillers.
        if (!c.plain) continue;
        EXPECT_EQ(names.size(), c.steps);
        EXPECT_EQ(fromRoot, c.fromRoot);
    }
}

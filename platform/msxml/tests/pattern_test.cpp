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
    for (const auto& c : cases)
        EXPECT_EQ(count(doc, c.query), c.hits) << std::string(c.query, c.query + std::char_traits<char16_t>::length(c.query));
}

TEST(SelectionPattern, XPathAndDeclaredPrefixesResolveNamespaces)
{
    auto doc = loaded(kManifest);
    doc->setProperty(CComBSTR(u"SelectionNamespaces"), CComVariant(u"xmlns:ims='http://www.imsglobal.org/xsd/imscp_v1p1'"));
    EXPECT_EQ(count(doc, u"/ims:manifest/ims:organizations"), 1);
    EXPECT_EQ(count(doc, u"/manifest/organizations"), 1);  // undeclared names still as written
    doc->setProperty(CComBSTR(u"SelectionLanguage"), CComVariant(u"XPath"));
    EXPECT_EQ(count(doc, u"/manifest/organizations"), 0);
    EXPECT_EQ(count(doc, u"/ims:manifest/ims:organizations"), 1);
}

TEST(SelectionPattern, RewritesOnlyNameTests)
{
    EXPECT_EQ(msxml::PatternToXPath("a/b:c[@d and text()='e f']", {}),
              "*[name()='a']/*[name()='b:c'][@*[name()='d'] and text()='e f']");
    EXPECT_EQ(msxml::PatternToXPath("child::x[2 * 3 div 1 mod 2]/..", {}), "child::*[name()='x'][2 * 3 div 1 mod 2]/..");
    EXPECT_EQ(msxml::PatternToXPath("$v/q:x", {{"q", "urn:q"}}), "$v/q:x");
}

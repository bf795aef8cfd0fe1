/*
 * Checks DOM behaviour through the COM-style interfaces by loading small documents from strings or
 * fixture bytes, changing or querying them and comparing the resulting markup, text or saved
 * bytes. Each test makes its own document through the helpers below, so the tests share no
 * document. The two tests that write files use the test temp directory and remove their file at
 * the end. Fixtures are read from the source tree, whose root the build must supply as
 * PRAXIUM_TEST_SOURCE_DIR.
 */
#include "platform/msxml/msxml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A failed creation is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value; the caller then gets whatever pointer there is.
CComPtr<IXMLDOMDocument2> newDoc()
{
    CComPtr<IXMLDOMDocument2> doc;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument2,
                               reinterpret_cast<void**>(&doc)),
              S_OK);
    return doc;
}

// Success is judged by the flag alone. It starts as false, so a call that never sets it counts as
// a failed load.
bool loadXml(IXMLDOMDocument2* doc, const char16_t* text)
{
    CComBSTR b(text);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(b, &ok);
    return ok == VARIANT_TRUE;
}

// A null string from get_xml becomes an empty one, so that a comparison fails plainly instead of
// reading through null.
std::u16string xmlOf(IXMLDOMNode* n)
{
    CComBSTR s;
    EXPECT_EQ(n->get_xml(&s), S_OK);
    return s ? std::u16string(s) : std::u16string();
}

std::string tempPath(const char* name) { return std::string(::testing::TempDir()) + name; }

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Dom, RemovedNodeStaysUsableAfterItsDocumentIsGone)
{
    // Declared outside the inner block so that it outlives every other pointer to the document and
    // its nodes; the last check then reads a node whose tree has no other holder here.
    CComPtr<IXMLDOMNode> removed;
    {
        auto doc = newDoc();
        ASSERT_TRUE(loadXml(doc, u"<r><a x='1'><b/></a></r>"));
        CComPtr<IXMLDOMNode> a;
        ASSERT_EQ(doc->selectSingleNode(CComBSTR(u"r/a"), &a), S_OK);
        CComPtr<IXMLDOMElement> root;
        doc->get_documentElement(&root);
        ASSERT_EQ(root->removeChild(a, &removed), S_OK);
        // The markup of a whole document ends in a line break, while that of a single node, as
        // checked below, does not.
        EXPECT_EQ(xmlOf(doc), u"<r/>\r\n");
    }
    EXPECT_EQ(xmlOf(removed), u"<a x=\"1\"><b/></a>");
}

TEST(Dom, AppendedTextNodesAreNotMerged)
{
    auto doc = newDoc();
    ASSERT_TRUE(loadXml(doc, u"<r/>"));
    CComPtr<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    CComPtr<IXMLDOMText> t1, t2;
    doc->createTextNode(CComBSTR(u"a"), &t1);
    doc->createTextNode(CComBSTR(u"b"), &t2);
    ASSERT_EQ(root->appendChild(t1, nullptr), S_OK);
    ASSERT_EQ(root->appendChild(t2, nullptr), S_OK);
    CComBSTR v;
    // Had the second append been merged into the first node, this would read "ab" and the child
    // count below would be 1.
    t1->get_text(&v);
    EXPECT_EQ(std::u16string(v), u"a");
    CComPtr<IXMLDOMNodeList> kids;
    root->get_childNodes(&kids);
    LONG n = 0;
    kids->get_length(&n);
    EXPECT_EQ(n, 2);
}

TEST(Dom, CreatedNamespacedElementTakesParentDeclaration)
{
    auto doc = newDoc();
    ASSERT_TRUE(loadXml(doc, u"<r xmlns='urn:x'/>"));
    CComPtr<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    CComPtr<IXMLDOMNode> item;
    CComVariant type{LONG(NODE_ELEMENT)};
    ASSERT_EQ(doc->createNode(type, CComBSTR(u"item"), CComBSTR(u"urn:x"), &item), S_OK);
    ASSERT_EQ(root->appendChild(item, nullptr), S_OK);
    // The item is in the namespace its parent already declares as default, so its markup must not
    // repeat the declaration.
    EXPECT_EQ(xmlOf(root), u"<r xmlns=\"urn:x\"><item/></r>");
    CComBSTR uri;
    item->get_namespaceURI(&uri);
    EXPECT_EQ(std::u16string(uri), u"urn:x");
}

TEST(Dom, ExternalEntitiesAreNotLoaded)
{
    std::string secret = tempPath("dom_secret.txt");
    std::ofstream(secret) << "SECRET";
    auto doc = newDoc();
    std::u16string text = u"<!DOCTYPE r [<!ENTITY e SYSTEM 'file://";
    for (char c : secret) text += static_cast<char16_t>(c);
    text += u"'>]><r>&e;</r>";
    bool ok = loadXml(doc, text.c_str());
    // Either outcome passes: the load may succeed without the file's text, or fail with a parse
    // error. What must not happen is that the text reaches the document.
    if (ok) {
        CComBSTR t;
        doc->get_text(&t);
        EXPECT_EQ(std::u16string(t ? t : u"").find(u"SECRET"), std::u16string::npos);
    } else {
        CComPtr<IXMLDOMParseError> err;
        doc->get_parseError(&err);
        LONG code = 0;
        err->get_errorCode(&code);
        EXPECT_NE(code, 0);
    }
    std::remove(secret.c_str());
}

TEST(Dom, InternalEntitiesAreExpanded)
{
    auto doc = newDoc();
    ASSERT_TRUE(loadXml(doc, u"<!DOCTYPE r [<!ENTITY e 'inner'>]><r>a&e;b</r>"));
    CComBSTR t;
    doc->get_text(&t);
    EXPECT_EQ(std::u16string(t), u"ainnerb");
}

// Small documents whose internal entities are referenced over and over, in attribute values, in
// text or through entities that reference entities, would expand to gigabytes as they load
// (fuzz_xml_loader; a 200 kB file took 4 GB). They fail to load with a parse error; a document
// that uses entities moderately still loads.
TEST(Dom, EntityExpansionIsBounded)
{
    for (const char* name : {"entity-amplification-attributes.xml", "entity-amplification-text.xml",
                             "entity-amplification-nested.xml"}) {
        std::string bytes = readBytes(std::string(PRAXIUM_TEST_SOURCE_DIR) + "/platform/msxml/tests/fixtures/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        auto doc = newDoc();
        // Starts as true, so the check below proves that the failed load itself sets it to false.
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ(doc->loadMemory(bytes.data(), static_cast<ULONG>(bytes.size()), &ok), S_FALSE) << name;
        EXPECT_EQ(ok, VARIANT_FALSE) << name;
        CComPtr<IXMLDOMParseError> err;
        doc->get_parseError(&err);
        LONG code = 0;
        err->get_errorCode(&code);
        EXPECT_NE(code, 0) << name;
        CComPtr<IXMLDOMElement> root;
        doc->get_documentElement(&root);
        EXPECT_FALSE(root) << name << ": a failed load leaves an empty document";
    }

    // a thousand references to a 1000-character entity: a megabyte, well within the bound
    std::u16string text = u"<!DOCTYPE r [<!ENTITY e '" + std::u16string(1000, u'y') + u"'>]><r>";
    for (int i = 0; i < 1000; ++i) text += u"<a t='&e;'/>";
    text += u"</r>";
    auto doc = newDoc();
    ASSERT_TRUE(loadXml(doc, text.c_str()));
    CComPtr<IXMLDOMNode> last;
    // XPath positions count from 1, so this is the last of the thousand elements; its full length
    // shows that expansion did not stop part way.
    doc->selectSingleNode(CComBSTR(u"/r/a[1000]/@t"), &last);
    ASSERT_TRUE(last);
    CComBSTR t;
    last->get_text(&t);
    EXPECT_EQ(SysStringLen(t), 1000u);
}

TEST(Dom, SaveUsesDeclaredEncoding)
{
    // Expected bytes per declared encoding: in ISO-8859-1 U+00E4 is the byte E4, and U+20AC, which
    // it lacks, becomes the reference &#8364;. Without a declaration the output is UTF-8. The
    // UTF-16 case has embedded zero bytes, so its length is given: a 2-byte mark and six 2-byte
    // units make 14.
    struct Case {
        const char16_t* xml;
        std::string bytes;
    } cases[] = {
        {u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u00e4\u20ac</r>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<r>\xE4&#8364;</r>\r\n"},
        {u"<r>\u00e4</r>", "<r>\xC3\xA4</r>\r\n"},
        {u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>",
         std::string("\xFF\xFE<\0?\0x\0m\0l\0 \0", 14)},
    };
    std::string path = tempPath("dom_save.xml");
    for (auto& c : cases) {
        auto doc = newDoc();
        ASSERT_TRUE(loadXml(doc, c.xml));
        std::u16string wpath(path.begin(), path.end());
        CComVariant dest(wpath.c_str());
        ASSERT_EQ(doc->save(dest), S_OK);
        std::string got = readBytes(path);
        // Only the start is compared, since the UTF-16 case lists just the beginning of the file.
        EXPECT_EQ(got.substr(0, c.bytes.size()), c.bytes);
    }
    std::remove(path.c_str());
}

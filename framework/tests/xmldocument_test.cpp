/*
 * Runs the XML wrapper classes against small documents that are parsed from literals, read from
 * temporary files or built node by node. Most tests get their document from load() and then check
 * a table of rows with one shared set of assertions, streaming the input into the failure message.
 * Selection, text, attributes and saving are checked through the wrappers, while the last test
 * calls objects by name through IDispatch. XmlGetLastResult and the exception reporter are state
 * outside the test objects, so the result is read right after the call it belongs to and the
 * reporter is reset after use.
 */
#include "framework/xmldocument.h"

#include "framework/tests/test_strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The name is appended directly, so this relies on TempDir() ending in a path separator.
CString tempFile(const char* name) { return CString((std::string(::testing::TempDir()) + name).c_str()); }

XmlDocument load(const char16_t* text, bool preserve = false)
{
    XmlDocument doc;
    doc.Create();
    // The flag has to be set before LoadXml, because white space between elements is dropped
    // during parsing and cannot be brought back afterwards.
    doc.SetPreserveWhiteSpace(preserve);
    // EXPECT is used because ASSERT cannot return from a function with a result; a failed parse is
    // reported and the caller goes on with an empty document.
    EXPECT_TRUE(doc.LoadXml(text)) << CString(text);
    return doc;
}

}  // namespace

TEST(XmlDocument, XPathWithAndWithoutNamespaces)
{
    // The ids tell the items apart by namespace: 1 and 2 have none, 3 is in urn:quiz through a
    // prefix, and 4 is in urn:def through the default namespace of its parent.
    XmlDocument doc = load(
        u"<cfg xmlns:q='urn:quiz'>"
        u"<item id='1'>a</item><item id='2'>b</item>"
        u"<q:item id='3'>c</q:item>"
        u"<grp xmlns='urn:def'><item id='4'>d</item></grp>"
        u"</cfg>");
    doc.SetProperty(u"SelectionLanguage", CComVariant(u"XPath"));
    // Prefixes in expressions are looked up here and not in the document. The document never
    // declares d, yet //d:item finds item 4 because the URI matches.
    doc.SetProperty(u"SelectionNamespaces", CComVariant(u"xmlns:q='urn:quiz' xmlns:d='urn:def'"));
    struct Case {
        const char16_t* xpath;
        long count;
        const char16_t* firstText;
    } cases[] = {
        {u"/cfg/item", 2, u"a"},
        {u"cfg/item[@id='2']", 1, u"b"},
        {u"//item", 2, u"a"},              // unprefixed names have no namespace
        {u"/cfg/q:item", 1, u"c"},
        {u"//d:item", 1, u"d"},
        {u"/cfg/grp/item", 0, nullptr},    // the default namespace needs a prefix in XPath
        {u"//item/@id", 2, u"1"},
        {u"/cfg/*[local-name()='item']", 3, u"a"},
        {u"/nothing", 0, nullptr},
    };
    for (const Case& c : cases) {
        XmlNodeList list = doc.SelectNodes(c.xpath);
        EXPECT_EQ(list.GetLength(), c.count) << CString(c.xpath);
        // The single-node query must agree with the list query: null exactly when the count is 0,
        // otherwise the first match in document order.
        XmlNode first = doc.SelectSingleNode(c.xpath);
        EXPECT_EQ(first.IsNull(), c.count == 0) << CString(c.xpath);
        if (c.firstText) {
            EXPECT_EQ(first.GetText(), c.firstText) << CString(c.xpath);
        }
    }
    // relative to a node
    XmlNode grp = doc.SelectSingleNode(u"cfg/*[local-name()='grp']");
    // The prefixes set on the document also hold for a query that starts from one of its nodes.
    EXPECT_EQ(grp.SelectSingleNode(u"d:item").GetAttributeInt(u"id"), 4);
    EXPECT_EQ(grp.GetNamespaceUri(), u"urn:def");
    EXPECT_EQ(doc.SelectSingleNode(u"cfg/q:item").GetPrefix(), u"q");
}

TEST(XmlDocument, BadExpressions)
{
    XmlDocument doc = load(u"<r><a><b/></a></r>");
    // The single-node query answers null both for a malformed expression and for one that yields a
    // number instead of nodes. SelectNodes throws on the same malformed string.
    EXPECT_TRUE(doc.SelectSingleNode(u"r/[").IsNull());
    EXPECT_TRUE(doc.SelectSingleNode(u"count(r)").IsNull());
    EXPECT_THROW(doc.SelectNodes(u"r/["), CComException);
    // only direct children can be removed
    XmlNode r = doc.SelectSingleNode(u"r");
    // b is a grandchild of r, so the call throws, and the failure can still be read as a negative
    // result after the exception is caught.
    EXPECT_THROW(r.RemoveNodes(u"a/b"), CComException);
    EXPECT_LT(XmlGetLastResult(), 0);
    r.RemoveNodes(u"a");
    EXPECT_EQ(r.GetXml(), u"<r/>");
    // Default-constructed wrappers hold no node, yet they can be queried: the list has length 0
    // and the selection is null.
    EXPECT_EQ(XmlNodeList().GetLength(), 0);
    EXPECT_TRUE(XmlNode().SelectSingleNode(u"r").IsNull());
}

TEST(XmlDocument, ParseErrorsCarryLineAndReason)
{
    // These are the texts behind the two ways of formatting: id 0 falls back to the open-failed
    // text followed by path, line and reason, while 900 names a string that is itself the format.
    TestStrings strings({{IDS_XML_OPEN_FAILED, u"Failed to open document."}, {900, u"Bad %s at %d (%s)"}});
    struct Case {
        const char16_t* xml;
        long line;
        const char16_t* reasonPart;
    } cases[] = {
        {u"<r>\n<a></b>\n</r>", 2, u"mismatch"},
        {u"<r>\n\n<a x='1' x='2'/></r>", 3, u"redefined"},
        {u"<r>", 1, u"end"},
        {u"<r>&undefined;</r>", 1, u"undefined"},
        {u"<p:r/>", 1, u"Namespace prefix"},
        {u"", 1, u"empty"},
    };
    for (const Case& c : cases) {
        XmlDocument doc;
        doc.Create();
        EXPECT_FALSE(doc.LoadXml(c.xml)) << CString(c.xml);
        XmlParseError err = doc.GetParseError();
        EXPECT_NE(err.GetErrorCode(), 0);
        EXPECT_EQ(err.GetLine(), c.line) << CString(c.xml);
        EXPECT_NE(err.GetReason().Find(c.reasonPart), -1) << err.GetReason() << " / " << CString(c.xml);
        EXPECT_TRUE(doc.SelectSingleNode(u"*").IsNull());  // a failed load leaves an empty document
    }

    CString path = tempFile("broken.xml");
    std::ofstream(path.ToUtf8()) << "<cfg>\n  <item>\n</cfg>\n";
    XmlDocument doc;
    EXPECT_FALSE(doc.LoadFile(path));
    XmlParseError err = doc.GetParseError();
    CString expected;
    expected.Format(u"Failed to open document.\n\n%s\n\n%d: %s", path, 3, err.GetReason());
    EXPECT_EQ(doc.FormatParseError(0), expected);
    EXPECT_EQ(doc.FormatParseError(900), CString::Formatted(u"Bad %s at %d (%s)", path, 3, err.GetReason()));
    CString shown;
    // The lambda refers to a local variable, so the reporter must be reset before the test
    // returns.
    CException::SetReporter([&](const CString& text, UINT) {
        shown = text;
        return 1;
    });
    doc.ShowParseError(0);
    CException::SetReporter(nullptr);
    EXPECT_EQ(shown, expected);
    std::remove(path.ToUtf8().c_str());

    XmlDocument missing;
    // A file that cannot be opened also leaves a non-zero error code, although there was no text
    // to parse.
    EXPECT_FALSE(missing.LoadFile(tempFile("no-such-file.xml")));
    EXPECT_NE(missing.GetParseError().GetErrorCode(), 0);
}

TEST(XmlDocument, TextWhiteSpaceRules)
{
    // Without preserving, the ends are trimmed and a run of white space becomes one space. Dropped
    // white space between elements still counts as one space, giving "x y", whereas adjacent
    // elements give "xy". CDATA keeps its own spaces, so " a ", "  c  d " and " e " join to "a   c
    // d  e". An xml:space='preserve' attribute wins over the document's flag.
    struct Case {
        const char16_t* xml;
        bool preserve;
        const char16_t* xpath;
        const char16_t* text;
    } cases[] = {
        {u"<r>  a  b  </r>", false, u"r", u"a b"},
        {u"<r>  a  b  </r>", true, u"r", u"  a  b  "},
        {u"<r>\n  <a>x</a>\n  <b>y</b>\n</r>", false, u"r", u"x y"},
        {u"<r>\n  <a>x</a>\n  <b>y</b>\n</r>", true, u"r", u"\n  x\n  y\n"},
        {u"<r><a>x</a><b>y</b></r>", false, u"r", u"xy"},
        {u"<r> a <![CDATA[  c  d ]]> e </r>", false, u"r", u"a   c  d  e"},
        {u"<r xml:space='preserve'>  a  </r>", false, u"r", u"  a  "},
        {u"<r><!-- note --><?pi data?>t</r>", false, u"r", u"t"},
        {u"<r a='  v  '/>", false, u"r/@a", u"v"},
        {u"<r>x&amp;y&#65;</r>", false, u"r", u"x&yA"},
    };
    for (const Case& c : cases) {
        XmlDocument doc = load(c.xml, c.preserve);
        EXPECT_EQ(doc.SelectSingleNode(c.xpath).GetText(), c.text) << CString(c.xml);
    }
    // white space between elements is dropped on loading unless preserved
    XmlDocument doc = load(u"<r>\n  <a/>\n</r>");
    EXPECT_EQ(doc.SelectNodes(u"r/node()").GetLength(), 1);
    // The document's XML ends with CR LF, unlike that of a single node, which has no line end.
    EXPECT_EQ(doc.GetXml(), u"<r><a/></r>\r\n");
    XmlDocument kept = load(u"<r>\n  <a/>\n</r>", true);
    // The three nodes are the white space before the element, the element itself and the white
    // space after it.
    EXPECT_EQ(kept.SelectNodes(u"r/node()").GetLength(), 3);
    EXPECT_EQ(XmlNode().GetText(), u"");
}

TEST(XmlDocument, AttributeReadings)
{
    XmlDocument doc = load(
        u"<r hex='0x10' oct='010' neg='-5' big='4294967296' lead=' 12abc' text='abc' empty=''"
        u" t='true' T='True' one='1' f='false' two='2'/>");
    XmlNode node = doc.SelectSingleNode(u"r");
    XmlElement element = node.QueryElement();
    // The two wrappers read the same attribute differently. The node form honours prefixes, so
    // 0x10 is 16 and 010 is 8, and gives -1 for 4294967296. The element form reads 0 and 10, and
    // stops at 2147483647. Both accept leading space and trailing letters, and both use the
    // default for an empty or absent value.
    struct Case {
        const char16_t* name;
        int nodeForm;
        int elementForm;
    } ints[] = {
        {u"hex", 16, 0}, {u"oct", 8, 10}, {u"neg", -5, -5}, {u"big", -1, 2147483647},
        {u"lead", 12, 12}, {u"text", 0, 0}, {u"empty", 77, 77}, {u"absent", 77, 77},
    };
    for (const Case& c : ints) {
        EXPECT_EQ(node.GetAttributeInt(c.name, 77), c.nodeForm) << CString(c.name);
        EXPECT_EQ(element.GetAttributeInt(c.name, 77), c.elementForm) << CString(c.name);
    }
    // The default is the opposite of the wanted value wherever the attribute's text must decide,
    // so a reading that merely returned the default would fail. Matching is case-sensitive: "True"
    // gives false.
    struct BoolCase {
        const char16_t* name;
        bool def;
        bool want;
    } bools[] = {
        {u"t", false, true}, {u"T", true, false}, {u"one", false, true}, {u"f", true, false},
        {u"two", false, true}, {u"absent", true, true}, {u"empty", true, true}, {u"text", true, false},
    };
    for (const BoolCase& c : bools) EXPECT_EQ(node.GetAttributeBool(c.name, c.def), c.want) << CString(c.name);

    // A present but empty attribute is returned as empty text; unlike the integer and bool
    // readings, it does not fall back to the default.
    EXPECT_EQ(node.GetAttribute(u"empty", u"d"), u"");
    EXPECT_EQ(node.GetAttribute(u"absent", u"d"), u"d");
    EXPECT_EQ(node.GetAttribute(u"absent"), u"");
    // An attribute node is not an element: the query gives null, reading gives the default, and
    // writing returns false instead of throwing.
    XmlNode text = doc.SelectSingleNode(u"r/@hex");
    EXPECT_TRUE(text.QueryElement().IsNull());
    EXPECT_EQ(text.GetAttribute(u"x", u"d"), u"d");
    EXPECT_FALSE(text.SetAttribute(u"x", u"1"));

    // Values are written through both wrappers and read back through the node, which shows that
    // they share one DOM element. Removing an absent attribute is accepted quietly.
    EXPECT_TRUE(node.SetAttributeInt(u"n", -3));
    EXPECT_TRUE(element.SetAttributeBool(u"b", true));
    element.RemoveAttribute(u"hex");
    element.RemoveAttribute(u"absent");
    element.SetAttributeVariant(u"v", CComVariant(LONG(12)));
    EXPECT_EQ(node.GetAttribute(u"n"), u"-3");
    EXPECT_EQ(node.GetAttribute(u"b"), u"1");
    EXPECT_EQ(node.GetAttribute(u"v"), u"12");
    EXPECT_EQ(node.GetAttribute(u"hex", u"gone"), u"gone");
}

TEST(XmlDocument, MissingResourceLoadsNothing)
{
    XmlDocument doc;
    // The type is a number carried in a pointer, the way MAKEINTRESOURCE does it. The load fails,
    // yet the wrapper still holds a document object.
    EXPECT_FALSE(doc.LoadResource(u"NO_SUCH_TABLE", reinterpret_cast<const char16_t*>(uintptr_t(301))));
    EXPECT_FALSE(doc.GetDocument() == nullptr);
}

TEST(XmlDocument, BuildAndSave)
{
    XmlDocument doc;
    doc.Create();
    doc.AppendChild(doc.CreateProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"UTF-8\""));
    XmlElement root = doc.CreateElement(u"cfg");
    XmlNode r = doc.AppendChild(root.AsNode());
    XmlNode b = r.AppendChild(doc.CreateElement(u"b").AsNode());
    // a is created after b but placed before it, and the expected XML below depends on that order.
    r.InsertBefore(doc.CreateElement(u"a").AsNode(), b);
    b.AppendChild(doc.CreateCDataSection(u"x<y"));
    // The xmlns:p declaration in the output comes from the URI given here; no attribute is set for
    // it.
    XmlNode ns = r.AppendChild(doc.CreateNode(NODE_ELEMENT, u"p:c", u"urn:p"));
    ns.SetText(u"1 & 2");
    EXPECT_EQ(doc.GetXml(),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              u"<cfg><a/><b><![CDATA[x<y]]></b><p:c xmlns:p=\"urn:p\">1 &amp; 2</p:c></cfg>\r\n");
    // Neither the document nor a text node inside p:c is a child of r, so neither can serve as the
    // reference. One form reports this with a null node, the other by throwing, and b must stay
    // under cfg.
    EXPECT_TRUE(r.InsertBeforeNoThrow(b, XmlNode(doc.GetInterface())).IsNull());
    EXPECT_THROW(r.InsertBefore(b, ns.SelectSingleNode(u"text()")), CComException);
    EXPECT_EQ(b.GetParentNode().GetXml().Left(5), u"<cfg>");
    EXPECT_FALSE(b.GetOwnerDocument().IsNull());

    CString path = tempFile("saved.xml");
    EXPECT_TRUE(doc.Save(path));
    EXPECT_EQ(XmlGetLastResult(), S_OK);
    XmlDocument back;
    ASSERT_TRUE(back.LoadFile(path));
    EXPECT_EQ(back.SelectSingleNode(u"cfg/b").GetText(), u"x<y");
    EXPECT_EQ(back.GetUrl(), path);
    std::remove(path.ToUtf8().c_str());

    EXPECT_FALSE(doc.Save(tempFile("no-such-dir/x.xml")));
    EXPECT_LT(XmlGetLastResult(), 0);
    // The document already has its root element, and a second one is refused.
    EXPECT_THROW(doc.AppendChild(doc.CreateElement(u"second").AsNode()), CComException);
}

namespace {

// Records the call it gets.
struct RecordingDispatch : IDispatch
{
    DISPID lastId = 0;
    WORD lastFlags = 0;
    // Kept in the order of rgvarg, where IDispatch expects the last argument first.
    std::vector<LONG> args;
    std::vector<DISPID> named;
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = this;
        return S_OK;
    }
    // Fixed counts, because the object lives on the test's stack and must not be destroyed by a
    // Release.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        if (std::u16string_view(names[0]) != u"Value") return DISP_E_UNKNOWNNAME;
        // An arbitrary id; finding it again in lastId proves that the looked-up id was passed on
        // to Invoke.
        ids[0] = 7;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        lastId = id;
        lastFlags = flags;
        args.clear();
        for (UINT i = 0; i < p->cArgs; ++i) args.push_back(p->rgvarg[i].lVal);
        named.assign(p->rgdispidNamedArgs, p->rgdispidNamedArgs + p->cNamedArgs);
        // The property put below passes no result, so the pointer may be null.
        if (result) {
            result->vt = VT_I4;
            result->lVal = 99;
        }
        return S_OK;
    }
};

}  // namespace

TEST(XmlDocument, DispatchInvokeByName)
{
    RecordingDispatch d;
    VARIANT args[2];
    args[0].vt = VT_I4;
    args[0].lVal = 2;
    args[1].vt = VT_I4;
    args[1].lVal = 1;
    CComVariant result;
    // The array goes through unchanged, so {2, 1} stands for the call Value(1, 2).
    EXPECT_EQ(DispatchInvokeByName(&d, DISPATCH_METHOD, &result, u"Value", 2, args), S_OK);
    EXPECT_EQ(d.lastId, 7);
    EXPECT_EQ(d.args, (std::vector<LONG>{2, 1}));
    EXPECT_TRUE(d.named.empty());
    EXPECT_EQ(result.lVal, 99);
    // IDispatch requires the new value of a property to be named DISPID_PROPERTYPUT, and the
    // helper adds that name itself.
    EXPECT_EQ(DispatchInvokeByName(&d, DISPATCH_PROPERTYPUT, nullptr, u"Value", 1, args), S_OK);
    EXPECT_EQ(d.named, (std::vector<DISPID>{DISPID_PROPERTYPUT}));
    EXPECT_EQ(DispatchInvokeByName(&d, DISPATCH_METHOD, nullptr, u"Other", 0, nullptr), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(DispatchInvokeByName(nullptr, DISPATCH_METHOD, nullptr, u"Value", 0, nullptr), E_INVALIDARG);

    // the DOM's own nodes answer by name too
    XmlDocument doc = load(u"<r>old</r>");
    XmlNode r = doc.SelectSingleNode(u"r");
    CComVariant text(u"new");
    EXPECT_EQ(DispatchInvokeByName(r.GetInterface(), DISPATCH_PROPERTYPUT, nullptr, u"text", 1, &text), S_OK);
    CComVariant name;
    EXPECT_EQ(DispatchInvokeByName(r.GetInterface(), DISPATCH_PROPERTYGET, &name, u"nodeName", 0, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name.bstrVal), u"r");
    EXPECT_EQ(r.GetText(), u"new");
}

/*
 * Checks that an XmlArchive moves values between variables and an XML element in either direction,
 * with the direction fixed by the flag given to its constructor. One Exchange method on a sample
 * structure serves both storing and loading, so the two cannot drift apart in names or defaults.
 * The tests compare the stored XML, reload it from text, and then cover loading conventions,
 * removal of empty values, namespaces, repeated elements and the hex helpers.
 */
#include "framework/xmlarchive.h"

#include <gtest/gtest.h>

namespace {

struct Settings
{
    BYTE level = 0;
    int offset = 0;
    UINT mask = 0;
    UINT port = 0;
    CString name;
    bool enabled = false;
    bool visible = false;
    CString title;
    int retries = 3;
    CString note;
    BYTE key[3] = {};

    // The first seven calls work on attributes, the rest on child elements. Defaults such as 8080
    // and 3 are part of the format: they are what a load yields when the value is missing.
    void Exchange(XmlArchive& ar)
    {
        ar.ExchangeByte(u"level", level);
        ar.ExchangeInt(u"offset", offset);
        ar.ExchangeUInt(u"mask", mask);
        ar.ExchangeUIntDefault(u"port", port, 8080);
        ar.ExchangeString(u"name", name);
        ar.ExchangeBool(u"enabled", enabled);
        ar.ExchangeYesNo(u"visible", visible);
        ar.ExchangeChildText(u"Title", title);
        ar.ExchangeChildInt(u"Retries", retries, 3);
        if (ar.EnterChild(u"Note")) {
            XmlArchive sub = XmlArchive::CreateChildContext(ar);
            sub.ExchangeCData(note);
        }
        // EnterChild starts from the archive's own element again, not from the child entered
        // before, so Key ends up beside Note and not inside it.
        if (ar.EnterChild(u"Key")) ar.ExchangeBinary(key, sizeof key);
    }
};

// EXPECT is used because the ASSERT macros return without a value, which a function with a result
// cannot do.
XmlDocument loaded(const char16_t* xml)
{
    XmlDocument doc;
    doc.Create();
    EXPECT_TRUE(doc.LoadXml(xml));
    return doc;
}

}  // namespace

TEST(XmlArchive, StoresWhatItLoadsAndLoadsWhatItStores)
{
    Settings out;
    out.level = 200;
    out.offset = -7;
    // Stored as a signed number: all 32 bits set become "-1", and loading turns that back into
    // 4294967295.
    out.mask = 4294967295u;
    out.port = 9000;
    out.name = u"Bench A";
    out.enabled = true;
    out.visible = true;
    out.title = u"Scope <1>";
    out.retries = 5;
    // A CDATA section cannot contain "]]>", so storing splits it: the first section ends after "a
    // ]]" and the second begins with "> b". Loading joins them again.
    out.note = u"a ]]> b";
    out.key[0] = 0x00;
    out.key[1] = 0xAB;
    out.key[2] = 0x10;

    XmlDocument doc = loaded(u"<cfg/>");
    XmlArchive store(true, doc.SelectSingleNode(u"cfg"));
    out.Exchange(store);
    EXPECT_EQ(doc.SelectSingleNode(u"cfg").GetXml(),
              u"<cfg level=\"200\" offset=\"-7\" mask=\"-1\" port=\"9000\" name=\"Bench A\" enabled=\"1\" "
              u"visible=\"Yes\"><Title>Scope &lt;1&gt;</Title><Retries>5</Retries>"
              u"<Note><![CDATA[a ]]]]><![CDATA[> b]]></Note><Key><![CDATA[00AB10]]></Key></cfg>");

    Settings in;
    // Reloading from the text, not the live document, puts escaping and CDATA through the parser
    // as well.
    XmlDocument back = loaded(doc.GetXml());
    XmlArchive load(false, back.SelectSingleNode(u"cfg"));
    in.Exchange(load);
    EXPECT_EQ(in.level, 200);
    EXPECT_EQ(in.offset, -7);
    EXPECT_EQ(in.mask, 4294967295u);
    EXPECT_EQ(in.port, 9000u);
    EXPECT_EQ(in.name, u"Bench A");
    EXPECT_TRUE(in.enabled);
    EXPECT_TRUE(in.visible);
    EXPECT_EQ(in.title, u"Scope <1>");
    EXPECT_EQ(in.retries, 5);
    EXPECT_EQ(in.note, u"a ]]> b");
    EXPECT_EQ(std::vector<BYTE>(in.key, in.key + 3), (std::vector<BYTE>{0x00, 0xAB, 0x10}));
}

// Loading is more tolerant than storing: "YES" matches in any case, the number 2 counts as true,
// 0x1F is read as hexadecimal 31, and lower-case hex digits are accepted.
TEST(XmlArchive, LoadingReadsTheStoredConventions)
{
    XmlDocument doc = loaded(
        u"<cfg visible='YES' enabled='2' port='' name='x'><Retries>0x1F</Retries>"
        u"<Key>00ab1</Key></cfg>");
    Settings in;
    XmlArchive load(false, doc.SelectSingleNode(u"cfg"));
    in.Exchange(load);
    EXPECT_TRUE(in.visible);
    EXPECT_TRUE(in.enabled);
    EXPECT_EQ(in.port, 8080u);  // empty gives the default
    EXPECT_EQ(in.level, 0);     // absent gives 0
    EXPECT_EQ(in.retries, 31);
    EXPECT_EQ(in.title, u"");
    EXPECT_EQ(in.note, u"");
    EXPECT_EQ(in.key[0], 0x00);
    EXPECT_EQ(in.key[1], 0xAB);  // the odd digit is left out

    XmlDocument other = loaded(u"<cfg visible='1'/>");
    XmlArchive again(false, other.SelectSingleNode(u"cfg"));
    // The same structure is loaded again, so values from the first document must be overwritten:
    // visible goes from true to false and retries from 31 to 3.
    in.Exchange(again);
    EXPECT_FALSE(in.visible);  // only "yes" counts
    EXPECT_EQ(in.retries, 3);

    // a missing child: attribute reads give their defaults
    XmlArchive nav(false, other.SelectSingleNode(u"cfg"));
    EXPECT_FALSE(nav.EnterChild(u"Absent"));
    // The starting values differ from the expected ones, so the checks prove that the reads assign
    // even without an element.
    int v = 5;
    UINT u = 1;
    nav.ExchangeInt(u"x", v);
    nav.ExchangeUIntDefault(u"y", u, 42);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(u, 42u);
}

TEST(XmlArchive, StoringEmptyValuesRemoves)
{
    XmlDocument doc = loaded(u"<cfg name='old'><Title>t</Title><Retries>7</Retries></cfg>");
    XmlArchive store(true, doc.SelectSingleNode(u"cfg"));
    CString empty;
    // Equal to the default passed below, so the stored 7 is removed instead of being replaced by
    // 3.
    int retries = 3;
    store.ExchangeString(u"name", empty);
    store.ExchangeChildText(u"Title", empty);
    store.ExchangeChildInt(u"Retries", retries, 3);
    EXPECT_EQ(doc.SelectSingleNode(u"cfg").GetXml(), u"<cfg/>");
}

TEST(XmlArchive, ChildrenTakeTheParentNamespaceOrTheirPrefix)
{
    XmlDocument doc = loaded(u"<cfg xmlns='urn:c' xmlns:p='urn:p'/>");
    // An unprefixed name in XPath matches elements without a namespace, so "cfg" would find
    // nothing here; the wildcard does.
    XmlArchive store(true, doc.SelectSingleNode(u"*"));
    CString a = u"1", b = u"2";
    store.ExchangeChildText(u"Plain", a);
    store.ExchangeChildText(u"p:Prefixed", b);
    EXPECT_EQ(doc.SelectSingleNode(u"*").GetXml(),
              u"<cfg xmlns=\"urn:c\" xmlns:p=\"urn:p\"><Plain>1</Plain><p:Prefixed>2</p:Prefixed></cfg>");
    XmlDocument back = loaded(doc.GetXml());
    // The query needs prefixes of its own. Here c is bound to the document's default namespace, so
    // finding c:Plain proves that the child took over its parent's namespace.
    back.SetProperty(u"SelectionNamespaces", CComVariant(u"xmlns:c='urn:c' xmlns:p='urn:p'"));
    EXPECT_EQ(back.SelectSingleNode(u"c:cfg/c:Plain").GetText(), u"1");
    EXPECT_EQ(back.SelectSingleNode(u"c:cfg/p:Prefixed").GetText(), u"2");
}

TEST(XmlArchive, ListsOfLikeElements)
{
    XmlDocument doc = loaded(u"<list/>");
    XmlArchive store(true, doc.SelectSingleNode(u"list"));
    for (int i = 1; i <= 3; ++i) {
        // AddChild appends a new element even when one of that name exists, and the following
        // exchange writes to it.
        store.AddChild(u"item");
        store.ExchangeInt(u"n", i);
    }
    EXPECT_EQ(doc.SelectNodes(u"list/item").GetLength(), 3);
    // XPath counts from 1, so item[3] is the last one added.
    EXPECT_EQ(doc.SelectSingleNode(u"list/item[3]").GetAttributeInt(u"n"), 3);
}

// The capacity goes in as the room available and comes out as the length used. Encoding three
// bytes needs 7 characters with the terminator but reports 6; decoding six digits needs and
// reports 3 bytes. It is set anew before calls that depend on it.
TEST(XmlArchive, HexHelpers)
{
    const BYTE data[] = {0x00, 0xAB, 0x10};
    char out[7];
    UINT capacity = 6;
    EXPECT_FALSE(HexEncode(data, 3, out, capacity));  // no room for the terminator
    capacity = 7;
    ASSERT_TRUE(HexEncode(data, 3, out, capacity));
    EXPECT_EQ(capacity, 6u);
    EXPECT_EQ(std::string(out, 6), "00AB10");

    BYTE back[3] = {};
    capacity = 2;
    EXPECT_FALSE(HexDecode("00ab10", 6, back, capacity));
    capacity = 3;
    ASSERT_TRUE(HexDecode("00ab10", 6, back, capacity));
    EXPECT_EQ(capacity, 3u);
    EXPECT_EQ(back[1], 0xAB);
    capacity = 3;
    // G is not a hex digit, so decoding fails although there is room; a null source is refused in
    // the same way.
    EXPECT_FALSE(HexDecode("0G", 2, back, capacity));
    EXPECT_FALSE(HexDecode(nullptr, 2, back, capacity));
}

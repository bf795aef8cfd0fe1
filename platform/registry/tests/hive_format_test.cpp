/*
 * Checks the hive text format in both directions without going through the registry calls: text is
 * parsed into a tree of Key and Value objects, and a tree is written back as text. The reading
 * tests start from a fixture file or from literal text, and the writing tests build their tree by
 * hand. Round trips parse what was just written and compare it with the source, so the writer and
 * the parser have to agree. The tests use root keys of their own and share no state.
 */
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace win32::reg;

namespace {

// Registry text as raw bytes, low byte of each UTF-16 unit first: u"a" becomes 61 00 00 00, of
// which the last two are the terminator. With terminate false the terminator is left out, which
// gives the writer test its malformed string.
std::vector<BYTE> wide(std::u16string_view s, bool terminate = true)
{
    std::vector<BYTE> out;
    for (char16_t c : s) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    if (terminate) out.insert(out.end(), {0, 0});
    return out;
}

std::string fixture(const char* name) { return TempRegistry::Read(std::string(REGISTRY_TEST_DATA "/") + name); }

// Follows the names down from root. At the first missing one k turns null and stays null for the
// rest; an empty list gives root itself.
const Key* path(const Key& root, std::initializer_list<std::u16string_view> parts)
{
    const Key* k = &root;
    for (auto p : parts) {
        k = k ? k->FindSubkey(p) : nullptr;
    }
    return k;
}

}  // namespace

TEST(HiveText, HandWrittenFileGivesItsValues)
{
    Key root;
    ParseError error;
    ASSERT_TRUE(ParseHiveText(fixture("settings.reg"), u"HKEY_CURRENT_USER", root, error)) << error.line << ": " << error.what;

    const Key* s = path(root, {u"Software", u"VARONEX", u"Pr@xium", u"Settings"});
    ASSERT_NE(s, nullptr);
    struct Expect
    {
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Numbers are little-endian as stored: LangID 07 04 00 00 is 0x0407, and Big is 42 in eight
    // bytes. List holds the strings "a" and "bc", each with its own zero, and one more zero that
    // ends the list.
    const Expect expected[] = {
        {u"", REG_SZ, wide(u"default text")},
        {u"Language", REG_SZ, wide(u"german")},
        {u"LangID", REG_DWORD, {0x07, 0x04, 0x00, 0x00}},
        {u"Path", REG_SZ, wide(u"C:\\Program Files\\VARONEX")},
        {u"Quote", REG_SZ, wide(u"say \"hi\"")},
        {u"FontStyle", REG_BINARY, {0xf4, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0}},
        {u"Home", REG_EXPAND_SZ, wide(u"%HOME%")},
        {u"List", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
        {u"Nothing", REG_NONE, {}},
        {u"Big", REG_QWORD, {42, 0, 0, 0, 0, 0, 0, 0}},
        {u"Gr\u00FC\u00DFe", REG_SZ, wide(u"Gr\u00F6\u00DFe")},
    };
    // The count is compared first, so a surplus value fails the test even though the loop looks up
    // expected names only.
    ASSERT_EQ(s->values.size(), std::size(expected));
    for (const auto& e : expected) {
        const Value* v = s->FindValue(e.name);
        ASSERT_NE(v, nullptr) << CString(e.name);
        EXPECT_EQ(v->type, e.type) << CString(e.name);
        EXPECT_EQ(v->data, e.data) << CString(e.name);
    }
    EXPECT_NE(s->FindValue(u"LANGUAGE"), nullptr);  // names fold case

    // an empty section is a key; a section spelled in other case is the same key
    const Key* empty = path(root, {u"software", u"varonex", u"empty"});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->name, u"Empty");
    EXPECT_TRUE(empty->values.empty());
    const Key* dev = path(root, {u"Software", u"VARONEX", u"Nodexa", u"Devices", u"MK5100-A0"});
    ASSERT_NE(dev, nullptr);
    // The bytes 90 1f are 0x1f90, which is port 8080.
    EXPECT_EQ(dev->FindValue(u"Port")->data, (std::vector<BYTE>{0x90, 0x1f, 0, 0}));
    // Sections that spell the path in different case must have merged, or Software would hold more
    // than one subkey.
    EXPECT_EQ(path(root, {u"Software"})->subkeys.size(), 1u);
}

TEST(HiveText, Utf16WithCrLfReadsLikeUtf8)
{
    std::string utf8 = fixture("settings.reg");
    std::u16string text = win32::Utf8ToUtf16(utf8);
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : text) {
        // The length 2 is needed because the literal contains a zero byte, at which a plain C
        // string would end and leave half a UTF-16 unit.
        if (c == u'\n') utf16 += std::string("\r\0", 2);
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    Key a, b;
    ParseError error;
    ASSERT_TRUE(ParseHiveText(utf8, u"HKEY_CURRENT_USER", a, error));
    ASSERT_TRUE(ParseHiveText(utf16, u"HKEY_CURRENT_USER", b, error)) << error.line << ": " << error.what;
    // Both trees are written out and compared as text, which covers names, types, data and order
    // at once.
    EXPECT_EQ(WriteHiveText(a, u"HKEY_CURRENT_USER"), WriteHiveText(b, u"HKEY_CURRENT_USER"));
}

TEST(HiveText, WritesTheExportForm)
{
    Key root;
    // AddSubkey gives back a child that exists: Software is asked for again further down, yet the
    // expected text has one section for it. Subkeys come out sorted, so Alpha precedes Test
    // although it was added later. Values keep the order they were set in, except that the default
    // value goes first, as @.
    Key* t = root.AddSubkey(u"Software")->AddSubkey(u"Test");
    t->SetValue(u"s", REG_SZ, wide(u"a\\b\"c"));
    t->SetValue(u"", REG_SZ, wide(u"x"));
    t->SetValue(u"n", REG_DWORD, {1, 0, 0, 0});
    t->SetValue(u"b", REG_BINARY, {0x00, 0xff});
    t->SetValue(u"e", REG_EXPAND_SZ, wide(u"%A%"));
    t->SetValue(u"m", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0});
    t->SetValue(u"nl", REG_SZ, wide(u"a\n"));             // a line break cannot stand in quotes
    t->SetValue(u"odd", REG_SZ, wide(u"ab", false));      // nor text without its terminator
    t->SetValue(u"short", REG_DWORD, {1, 2});               // nor a number of the wrong size
    t->SetValue(u"q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0});
    t->SetValue(u"z", REG_NONE, {});
    root.AddSubkey(u"Software")->AddSubkey(u"Alpha");

    const char* expected =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Alpha]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Test]\n"
        "@=\"x\"\n"
        "\"s\"=\"a\\\\b\\\"c\"\n"
        "\"n\"=dword:00000001\n"
        "\"b\"=hex:00,ff\n"
        "\"e\"=hex(2):25,00,41,00,25,00,00,00\n"
        "\"m\"=hex(7):61,00,00,00,00,00\n"
        "\"nl\"=hex(1):61,00,0a,00,00,00\n"
        "\"odd\"=hex(1):61,00,62,00\n"
        "\"short\"=hex(4):01,02\n"
        "\"q\"=hex(b):01,00,00,00,00,00,00,00\n"
        "\"z\"=hex(0):\n";
    EXPECT_EQ(WriteHiveText(root, u"HKEY_CURRENT_USER"), expected);
}

TEST(HiveText, LongDataWrapsAndReadsBack)
{
    Key root;
    Key* k = root.AddSubkey(u"Software")->AddSubkey(u"Long");
    // At three characters a byte, 300 bytes need about 900 characters, so this value has to be
    // broken over many lines.
    std::vector<BYTE> blob(300);
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<BYTE>(i * 7);
    k->SetValue(u"Blob", REG_BINARY, blob);
    // The explicit length 36 keeps the embedded zeros: 16 characters and a zero, then 18 and a
    // zero. The zero that wide adds ends the list.
    k->SetValue(u"Paths", REG_MULTI_SZ, wide(std::u16string(u"/opt/praxium/bin\0/usr/share/praxium\0", 36)));
    k->SetValue(u"Text", REG_SZ, wide(u"\u65E5\u672C\u8A9E \U0001F600 tab\there"));

    std::string text = WriteHiveText(root, u"HKEY_CURRENT_USER");
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        EXPECT_LE(nl - start, 80u) << text.substr(start, nl - start);
        start = nl + 1;
    }
    Key back;
    ParseError error;
    ASSERT_TRUE(ParseHiveText(text, u"HKEY_CURRENT_USER", back, error)) << error.line << ": " << error.what;
    const Key* b = back.FindSubkey(u"Software")->FindSubkey(u"Long");
    for (const auto& v : k->values) {
        ASSERT_NE(b->FindValue(v.name), nullptr);
        EXPECT_EQ(b->FindValue(v.name)->type, v.type);
        EXPECT_EQ(b->FindValue(v.name)->data, v.data);
    }
}

TEST(HiveText, DamagedTextIsRefused)
{
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n";
    struct Case
    {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n", 1},
        {"Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\\\Software]\n", 2},
        {head + "\"a\"=dword:xyz\n", 4},
        {head + "\"a\"=dword:123456789\n", 4},
        {head + "\"a\"=\"open\n", 4},
        {head + "\"a=\"b\"\n", 4},
        {head + "\"a\"=hex:0g\n", 4},
        {head + "\"a\"=hex:01,,02\n", 4},
        {head + "\"a\"=hex(z):01\n", 4},
        {head + "\"a\"\n", 4},
        {head + "just words\n", 4},
        {head + "\"a\"=\"caf\xE9\"\n", 4},  // Latin-1, not UTF-8
    };
    for (const auto& c : cases) {
        // A fresh error for each case keeps the line number of one case from satisfying the next.
        Key root;
        ParseError error;
        EXPECT_FALSE(ParseHiveText(c.text, u"HKEY_CURRENT_USER", root, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_FALSE(error.what.empty());
    }
}

// A key nested deeper than the platform allows (found by fuzz_registry_hive, where a path of a
// few hundred thousand levels overflowed the stack while the tree was written): the file is
// damaged, at the key's line; 512 levels still read and write back.
TEST(HiveText, KeyDeeperThan512LevelsIsDamage)
{
    Key root;
    ParseError error;
    EXPECT_FALSE(ParseHiveText(fixture("deep-key.reg"), u"HKEY_CURRENT_USER", root, error));
    EXPECT_EQ(error.line, 3);
    EXPECT_FALSE(error.what.empty());

    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER";
    std::string huge = head;
    for (int i = 0; i < 200000; ++i) huge += "\\k";
    Key hugeRoot;
    EXPECT_FALSE(ParseHiveText(huge + "]\n", u"HKEY_CURRENT_USER", hugeRoot, error));

    // deleting such a key deletes nothing and keeps the file readable
    std::string deletion = "Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER";
    // 600 levels are past the limit, yet the parse succeeds: the limit refuses keys to be made,
    // not keys to be deleted.
    for (int i = 0; i < 600; ++i) deletion += "\\k";
    Key kept;
    EXPECT_TRUE(ParseHiveText(deletion + "]\n", u"HKEY_CURRENT_USER", kept, error)) << error.what;

    std::string deepest = head;
    // The root is not counted: kMaxKeyDepth names below HKEY_CURRENT_USER are still accepted.
    for (size_t i = 0; i < kMaxKeyDepth; ++i) deepest += "\\k";
    Key deep;
    ASSERT_TRUE(ParseHiveText(deepest + "]\n", u"HKEY_CURRENT_USER", deep, error)) << error.what;
    const std::string written = WriteHiveText(deep, u"HKEY_CURRENT_USER");
    Key back;
    EXPECT_TRUE(ParseHiveText(written, u"HKEY_CURRENT_USER", back, error)) << error.what;
}

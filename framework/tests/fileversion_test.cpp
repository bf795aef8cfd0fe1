/*
 * Checks the reading of version information and the turning of floating point flags into
 * exceptions. For the first, a small tree of blocks is built in memory, turned into bytes and
 * given to the reader, both whole and damaged in chosen places. The floating point test works on
 * flags that belong to the thread, so the order of its steps matters.
 */
#include "framework/fileversion.h"
#include "framework/fpexception.h"

#include "framework/tests/test_strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds a version block in the published layout: length, value length, type, key, padding
// to 32 bits, value, padding, children.
struct VersionBlock
{
    std::u16string key;
    bool text = false;
    std::vector<BYTE> value;  // bytes as stored
    UINT valueLength = 0;     // characters for text, bytes otherwise
    std::vector<VersionBlock> children;

    // Builds the block from the inside out: the first six bytes stay empty until the children have
    // been added, because the length covers them too. Padding before a child counts for the parent
    // and not for the child before it. The alignment works at any depth because each child starts
    // at a multiple of 4.
    std::vector<BYTE> bytes() const
    {
        std::vector<BYTE> b(6, 0);
        auto put16 = [&](char16_t c) {
            b.push_back(static_cast<BYTE>(c & 0xFF));
            b.push_back(static_cast<BYTE>(c >> 8));
        };
        for (char16_t c : key) put16(c);
        put16(0);
        while (b.size() % 4) b.push_back(0);
        b.insert(b.end(), value.begin(), value.end());
        for (const VersionBlock& c : children) {
            while (b.size() % 4) b.push_back(0);
            std::vector<BYTE> cb = c.bytes();
            b.insert(b.end(), cb.begin(), cb.end());
        }
        b[0] = static_cast<BYTE>(b.size() & 0xFF);
        b[1] = static_cast<BYTE>(b.size() >> 8);
        b[2] = static_cast<BYTE>(valueLength & 0xFF);
        b[3] = static_cast<BYTE>(valueLength >> 8);
        b[4] = text ? 1 : 0;
        return b;
    }
};

VersionBlock str(const char16_t* key, const char16_t* text)
{
    VersionBlock b;
    b.key = key;
    b.text = true;
    std::u16string t = text;
    for (char16_t c : t) {
        b.value.push_back(static_cast<BYTE>(c & 0xFF));
        b.value.push_back(static_cast<BYTE>(c >> 8));
    }
    b.value.push_back(0);
    b.value.push_back(0);
    // Counted in characters with the final zero: "PRAXIUM" gives 8, while its value takes 16
    // bytes.
    b.valueLength = static_cast<UINT>(t.size() + 1);
    return b;
}

std::vector<BYTE> sampleVersion()
{
    VersionBlock table;
    // The table's name is the language and the code page in hexadecimal, 0407 and 04b0. It has to
    // match the translation below, which the reader uses to find the table.
    table.key = u"040704b0";
    table.text = true;
    table.children = {str(u"ProductName", u"PRAXIUM"), str(u"FileDescription", u"Laboratory"),
                      str(u"LegalCopyright", u"\u00a9 VARONEX"), str(u"ProductVersion", u"5.2.0")};
    VersionBlock sfi;
    sfi.key = u"StringFileInfo";
    sfi.text = true;
    sfi.children = {table};
    VersionBlock var;
    var.key = u"Translation";
    // Two 16-bit numbers with the low byte first: 07 04 is 0x0407 and B0 04 is 0x04B0.
    var.value = {0x07, 0x04, 0xB0, 0x04};  // German, code page 1200
    var.valueLength = 4;
    VersionBlock vfi;
    vfi.key = u"VarFileInfo";
    vfi.text = true;
    vfi.children = {var};
    VersionBlock root;
    root.key = u"VS_VERSION_INFO";
    root.value.assign(52, 0);
    root.value[0] = 0xBD;
    root.value[1] = 0x04;
    root.value[2] = 0xEF;
    root.value[3] = 0xFE;
    root.valueLength = 52;
    root.children = {sfi, vfi};
    return root.bytes();
}

}  // namespace

TEST(FileVersion, ReadsStringsInTheFirstTranslation)
{
    std::vector<BYTE> data = sampleVersion();
    CFileVersion v;
    ASSERT_TRUE(v.OpenData(data.data(), data.size()));
    CString s;
    ASSERT_TRUE(v.GetProductName(s));
    EXPECT_EQ(s, u"PRAXIUM");
    ASSERT_TRUE(v.GetFileDescription(s));
    EXPECT_EQ(s, u"Laboratory");
    ASSERT_TRUE(v.GetLegalCopyright(s));
    EXPECT_EQ(s, u"\u00a9 VARONEX");
    ASSERT_TRUE(v.GetProductVersion(s));
    EXPECT_EQ(s, u"5.2.0");
    // The table has no such entry, so the call must report failure.
    EXPECT_FALSE(v.GetString(u"Comments", s));

    const BYTE* value = nullptr;
    UINT length = 0;
    bool text = true;
    // A single backslash asks for the value of the root block, the 52 bytes of fixed information.
    ASSERT_TRUE(v.QueryValue(u"\\", value, length, text));
    EXPECT_EQ(length, 52u);
    EXPECT_FALSE(text);
    EXPECT_EQ(value[3], 0xFE);  // the fixed information's signature 0xFEEF04BD
    // The path differs from the stored keys in upper and lower case, so the lookup must ignore
    // case.
    ASSERT_TRUE(v.QueryValue(u"\\stringfileinfo\\040704B0\\productname", value, length, text));
    EXPECT_TRUE(text);
    EXPECT_EQ(length, 8u);
}

TEST(FileVersion, RefusesWhatIsNoVersionBlock)
{
    CFileVersion v;
    CString s;
    EXPECT_FALSE(v.GetProductName(s));
    std::vector<BYTE> data = sampleVersion();
    // Five bytes are fewer than the six of the three leading fields.
    EXPECT_FALSE(v.OpenData(data.data(), 5));
    // Byte 6 is the first one after those fields, the V of VS_VERSION_INFO.
    data[6] = 'X';  // another key
    EXPECT_FALSE(v.OpenData(data.data(), data.size()));
    std::vector<BYTE> cut = sampleVersion();
    cut[0] = 0xFF;  // longer than the data
    cut[1] = 0xFF;
    EXPECT_FALSE(v.OpenData(cut.data(), cut.size()));
    EXPECT_FALSE(v.GetProductName(s));

    std::vector<BYTE> truncated = sampleVersion();
    // The translation is the last block, 36 bytes long with its 4-byte value at the end. Without
    // 10 bytes the value and the end of the key are missing.
    truncated.resize(truncated.size() - 10);  // the translation is cut off
    // The root's length is corrected so that opening succeeds; the damage is then met only when a
    // string is looked up.
    truncated[0] = static_cast<BYTE>(truncated.size() & 0xFF);
    truncated[1] = static_cast<BYTE>(truncated.size() >> 8);
    ASSERT_TRUE(v.OpenData(truncated.data(), truncated.size()));
    EXPECT_FALSE(v.GetProductName(s));
}

TEST(FileVersion, FilesWithoutVersionInformation)
{
    CFileVersion v;
    EXPECT_FALSE(v.Open(u"/nonexistent/praxium.res"));
    std::string path = std::string(::testing::TempDir()) + "not-a-resource-file.res";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("plain text", f);
    std::fclose(f);
    EXPECT_FALSE(v.Open(CString(path.c_str())));
    std::remove(path.c_str());
    CString s;
    EXPECT_FALSE(v.GetProductName(s));
}

TEST(FloatingPoint, RaisedFlagsBecomeTheFrameworkException)
{
    TestStrings strings({{IDS_FLOATING_POINT_ERROR, u"Floating point error."}});
    InstallFPExceptionHandler();
    // Nothing has been raised yet, so this shows that the call does not throw by itself.
    EXPECT_NO_THROW(ThrowIfFPException());
    // Volatile keeps the compiler from working out the division in advance; it has to happen at
    // run time to raise the flag.
    volatile double zero = 0;
    volatile double r = 1 / zero;
    EXPECT_TRUE(std::isinf(r));  // the result itself is IEEE
    try {
        // The division itself only sets a flag; the exception comes from this call, which looks at
        // the flags afterwards.
        ThrowIfFPException();
        FAIL() << "no exception";
    } catch (const CFPException& e) {
        EXPECT_EQ(e.m_nSubCode, FPE_DIVIDE_BY_ZERO);
        CString text;
        UINT help = 0;
        EXPECT_TRUE(e.GetErrorMessage(text, &help));
        EXPECT_EQ(text, u"Floating point error.");
        EXPECT_EQ(help, 1010u);
    }
    EXPECT_NO_THROW(ThrowIfFPException());  // the flags were cleared
    // The argument is -0 - 1 = -1, and the root of a negative number raises the invalid flag, a
    // different one from the division's.
    volatile double invalid = std::sqrt(-zero - 1);
    (void)invalid;
    EXPECT_THROW(ThrowIfFPException(), CFPException);
}

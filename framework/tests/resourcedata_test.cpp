/*
 * Looks up single resources by name or id and type, and reads them back as raw bytes, as text and
 * as an archive stream. The modules are built in memory: entries go into a builder, its bytes
 * become a module, and that module is made the program's before a lookup. The fixture does this in
 * its set-up and also counts error reports, so a test can show that a failed lookup stays silent.
 * The archive test stands apart and frees its own module.
 */
#include "framework/resourcedata.h"

#include "platform/mfc/exceptions.h"
#include "platform/resources/chain.h"
#include "platform/resources/tests/resbuilder.h"

#include <gtest/gtest.h>

namespace {

using B = ResBuilder;

// Writes each unit low byte first, so ü (0x00FC) becomes FC 00 and the byte order mark becomes FF
// FE. The string is taken by value because the mark is inserted into it.
std::vector<BYTE> utf16(std::u16string s, bool bom)
{
    std::vector<BYTE> out;
    if (bom) s.insert(s.begin(), u'\uFEFF');
    for (char16_t c : s) {
        out.push_back(static_cast<BYTE>(c));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    return out;
}

class ResourceData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        B b;
        b.Entry(B::Ord(301), B::Str(u"WITHMARK"), 0, utf16(u"<a>ü</a>", true));
        b.Entry(B::Ord(301), B::Str(u"Plain"), 0, utf16(u"<b/>", false));
        auto odd = utf16(u"xy", false);
        // Two characters give 4 bytes; this one makes 5, half a character too many.
        odd.push_back('z');
        b.Entry(B::Ord(301), B::Str(u"Odd"), 0, odd);
        // Id 10001 goes in before id 2, so the name list test can tell ascending order from the
        // order of insertion.
        b.Entry(B::Ord(301), B::Ord(10001), 0, {1});
        b.Entry(B::Ord(301), B::Ord(2), 0, {1});
        b.Entry(B::Ord(304), B::Ord(1), 0, {1});
        std::string error;
        program = AdoptResourceModule(CResourceModule::FromBytes(u"prog", b.bytes, error));
        AfxSetProgramModule(program);
        // The reporter holds the fixture's address, so TearDown must take it out before the
        // fixture goes.
        CException::SetReporter([this](const CString&, UINT) { return ++reports; });
    }
    void TearDown() override
    {
        CException::SetReporter(nullptr);
        for (HMODULE m : AfxGetResourceChain()) FreeResourceModule(m);
    }
    HMODULE program = nullptr;
    int reports = 0;
};

}  // namespace

TEST_F(ResourceData, TextWithAndWithoutByteOrderMark)
{
    const struct
    {
        const char16_t* name;
        const char16_t* text;
        DWORD size;
    } cases[] = {
        {u"WithMark", u"<a>ü</a>", 18},
        {u"plain", u"<b/>", 8},
        {u"ODD", u"xy", 5},  // the last odd byte is left out
    };
    for (const auto& c : cases) {
        CResourceData d;
        // The names differ in case from the stored ones (WithMark for WITHMARK), so the lookup has
        // to ignore case.
        ASSERT_TRUE(d.Load(c.name, MAKEINTRESOURCE(301))) << CString(c.name);
        // The size counts the raw bytes, mark and odd byte included: 8 characters and the mark
        // make 9 * 2 = 18. The text leaves both out.
        EXPECT_EQ(d.GetSize(), c.size);
        EXPECT_EQ(d.GetText(), CString(c.text));
    }
    CResourceData empty;
    EXPECT_TRUE(empty.GetText().IsEmpty());
}

TEST_F(ResourceData, MissingIsQuietAndOnlyTheCurrentModuleCounts)
{
    CResourceData d;
    // Loads something first, so the failed load below also shows that the earlier data is dropped.
    ASSERT_TRUE(d.Load(MAKEINTRESOURCE(2), MAKEINTRESOURCE(301)));
    EXPECT_FALSE(d.Load(MAKEINTRESOURCE(3), MAKEINTRESOURCE(301)));
    EXPECT_EQ(d.GetSize(), 0u);
    EXPECT_EQ(d.GetData(), nullptr);
    EXPECT_EQ(reports, 0);

    // a module further along the chain is not searched
    B other;
    other.Entry(B::Ord(301), B::Ord(3), 0, {1});
    std::string error;
    HMODULE added = AdoptResourceModule(CResourceModule::FromBytes(u"other", other.bytes, error));
    AfxAddResourceModule(added);
    EXPECT_FALSE(d.Load(MAKEINTRESOURCE(3), MAKEINTRESOURCE(301)));
    AfxSetResourceHandle(added);
    EXPECT_TRUE(d.Load(MAKEINTRESOURCE(3), MAKEINTRESOURCE(301)));
}

TEST_F(ResourceData, NameListHoldsIdsAndStringCopies)
{
    CPtrArray list;
    list.Add(reinterpret_cast<void*>(uintptr_t(77)));  // emptied first
    EnumResourceNameList(list, program, MAKEINTRESOURCE(301));
    ASSERT_EQ(list.GetSize(), 5);
    EXPECT_EQ(CString(static_cast<const char16_t*>(list[0])), CString(u"Odd"));
    EXPECT_EQ(CString(static_cast<const char16_t*>(list[1])), CString(u"Plain"));
    EXPECT_EQ(CString(static_cast<const char16_t*>(list[2])), CString(u"WITHMARK"));
    // An id is stored as the pointer value itself and must not be dereferenced, unlike the strings
    // before it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list[3]), 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list[4]), 10001u);
    FreeResourceNameList(list);
    EXPECT_TRUE(list.IsEmpty());

    EnumResourceNameList(list, program, MAKEINTRESOURCE(999));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(ResourceArchive, ReadsAResourceLikeAFile)
{
    // an archive stream: a 32-bit value, a 16-bit value and a wide string with its markers
    std::vector<BYTE> stream = {0x78, 0x56, 0x34, 0x12, 0x01, 0x03, 0xFF, 0xFE, 0xFF, 0x02, 'O', 0, 'K', 0};
    ResBuilder b;
    b.Entry(B::Ord(301), B::Ord(10001), 0, stream);
    b.Entry(B::Ord(304), B::Str(u"GRAY"), 0, {7});
    std::string error;
    HMODULE h = AdoptResourceModule(CResourceModule::FromBytes(u"prog", b.bytes, error));
    AfxSetProgramModule(h);
    {
        CResourceArchive ar(10001, 301);
        EXPECT_TRUE(ar.IsLoading());
        EXPECT_EQ(ar.GetResourceData().GetSize(), stream.size());
        DWORD d = 0;
        WORD w = 0;
        CString s;
        // Takes the 14 bytes in order: 78 56 34 12 gives 0x12345678, 01 03 gives 0x0301, then the
        // marker FF FE FF, the length 2 and two wide characters.
        ar >> d >> w >> s;
        EXPECT_EQ(d, 0x12345678u);
        EXPECT_EQ(w, 0x0301);
        EXPECT_EQ(s, CString(u"OK"));
        EXPECT_THROW(ar >> d, CArchiveException);  // nothing after the end of the resource
    }
    {
        CResourceArchive ar(u"gray", MAKEINTRESOURCE(304));
        BYTE v = 0;
        ar >> v;
        EXPECT_EQ(v, 7);
    }
    // A constructor can't return false as Load does, so a missing resource throws.
    EXPECT_THROW(CResourceArchive(10002, 301), CInvalidArgException);
    // GRAY exists under type 304 but not under 301; the type has to match as well.
    EXPECT_THROW(CResourceArchive(u"GRAY", MAKEINTRESOURCE(301)), CInvalidArgException);
    // Both archives have ended with their blocks, so none still reads from the module here.
    FreeResourceModule(h);
}

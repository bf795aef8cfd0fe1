/*
 * Checks the learner's stored records against exact bytes in a real stream, and the store classes
 * and the ready-state wait without a file. A record test writes through the shell's functions and
 * inspects the stream, or puts hand-built bytes in it and reads them back; the fixture rewinds in
 * between, since writing and reading share one stream position. The history test goes on from the
 * visits it read to the XML built from them. The wait test runs on a simulated clock installed
 * through hooks, which stay in force until it clears them.
 */
#include "shell/userdatabase.h"
#include "shell/userrecords.h"

#include "platform/storage/storage.h"
#include "platform/win32/codepage.h"

#include "shell/tests/le32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A stream of a real compound file, rewound before reading.
class StreamFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/praxium-rec-XXXXXX";
        dir = mkdtemp(tmpl);
        std::u16string path = win32::Utf8ToUtf16(dir + "/u.dat");
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        ASSERT_EQ(root->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream), S_OK);
    }
    void TearDown() override
    {
        stream->Release();
        root->Release();
        std::filesystem::remove_all(dir);
    }
    void put(const std::string& bytes)
    {
        ULARGE_INTEGER zero{};
        // Cutting the stream to nothing first keeps the tail of a longer earlier record from
        // following the new bytes.
        stream->SetSize(zero);
        rewind();
        stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
        rewind();
    }
    std::string bytes()
    {
        STATSTG st;
        stream->Stat(&st, STATFLAG_NONAME);
        rewind();
        std::string b(st.cbSize.QuadPart, '\0');
        stream->Read(b.data(), ULONG(b.size()), nullptr);
        rewind();
        return b;
    }
    void rewind()
    {
        LARGE_INTEGER z{};
        stream->Seek(z, STREAM_SEEK_SET, nullptr);
    }
    std::string dir;
    IStorage* root = nullptr;
    IStream* stream = nullptr;
};


// A field holding the text with every unit inverted, as the old records keep it.
std::string invertedField(const std::u16string& text, size_t size)
{
    // The unused rest of the field stays zero and is not inverted. The field must hold at least
    // two bytes for each unit of the text. The low byte goes first: 'p' is 0x0070, inverted
    // 0xFF8F, stored as 8F FF.
    std::string f(size, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = char16_t(~text[i]);
        f[2 * i] = char(c);
        f[2 * i + 1] = char(c >> 8);
    }
    return f;
}

constexpr uint64_t kEpoch = 116444736000000000ull;
// File times count 100 ns steps from 1601, and kEpoch is 1970 on that scale. ft(1010) - ft(1000)
// is 100000000, ten seconds.
uint64_t ft(int64_t unixSeconds) { return kEpoch + uint64_t(unixSeconds) * 10000000ull; }

}  // namespace

using Records = StreamFixture;

TEST_F(Records, CountedStringsHaveTheirCountTextAndTerminator)
{
    ASSERT_TRUE(WriteCountedString(stream, u"Ab"));
    // The count is in bytes and includes the terminator: two letters and a zero of two bytes each
    // make 6.
    EXPECT_EQ(bytes(), le32(6) + std::string("A\0b\0\0\0", 6));
    CString t;
    ASSERT_TRUE(ReadCountedString(stream, t));
    EXPECT_EQ(t, CString(u"Ab"));

    struct Case { std::string bytes; bool ok; const char* why; };
    // A count of 0 reads as success, since a missing string is no error. The limit case is 1048576
    // + 2, an even number, so the odd-count rule cannot be what refuses it.
    const Case cases[] = {
        {le32(0), true, "missing string"},
        {le32(1) + "x", false, "count 1"},
        {le32(1048578) + std::string(8, 'x'), false, "above 1 MB"},
        {le32(5) + std::string("A\0b\0\0", 5), false, "odd count"},
        {le32(4) + std::string("A\0b\0", 4), false, "no terminator"},
        {le32(6) + std::string("A\0", 2), false, "short"},
    };
    for (const Case& c : cases) {
        put(c.bytes);
        EXPECT_EQ(ReadCountedString(stream, t), c.ok) << c.why;
    }
}

TEST_F(Records, LogonRecordsOfEveryKind)
{
    // written: size 264, kind 3, a hash in the field, the last book
    ASSERT_TRUE(WriteLogonRecord(stream, u"geheim", u"Basics"));
    std::string b = bytes();
    // Header 8, password field 256, then the last book as a counted string: 4 for the count and 7
    // units of 2 bytes for Basics with its terminator. The 264 in the header covers the header and
    // the field, not the book.
    ASSERT_EQ(b.size(), 8u + 256u + 4u + 14u);
    EXPECT_EQ(b.substr(0, 8), le32(264) + le32(3));
    EXPECT_EQ(b.substr(8, 10), "$argon2id$");
    EXPECT_EQ(b.find("geheim"), std::string::npos);  // never in the clear
    LogonRecord r;
    ASSERT_TRUE(ReadLogonRecord(stream, r));
    EXPECT_FALSE(IsOldLogonRecord(r));
    EXPECT_EQ(r.lastBook, CString(u"Basics"));
    EXPECT_TRUE(VerifyLogonPassword(r, u"geheim"));
    EXPECT_FALSE(VerifyLogonPassword(r, u"Geheim"));

    struct Case { std::string bytes; bool readable; const char16_t* password; const char16_t* lastBook; };
    // Kind 1 ends after the password field, kind 2 goes on with the last book. Size 136 is 8 +
    // 128, with one inverted byte for each letter. In the last two rows a size of 200 and a
    // missing field make the read fail.
    const Case cases[] = {
        {le32(264) + le32(1) + invertedField(u"pw1", 256), true, u"pw1", u""},
        {le32(264) + le32(2) + invertedField(u"pw2", 256) + le32(4) + std::string("C\0\0\0", 4), true, u"pw2", u"C"},
        {le32(136) + le32(1) + std::string{char(~'p'), char(~'w'), 0} + std::string(125, '\0'), true, nullptr, u""},
        {le32(200) + le32(3) + std::string(256, '\0'), false, nullptr, u""},
        {le32(264) + le32(3), false, nullptr, u""},
    };
    for (const Case& c : cases) {
        put(c.bytes);
        bool ok = ReadLogonRecord(stream, r);
        EXPECT_EQ(ok, c.readable) << c.bytes.size();
        if (!ok) continue;
        EXPECT_TRUE(IsOldLogonRecord(r));
        if (c.password) {
            EXPECT_TRUE(VerifyLogonPassword(r, c.password));
            EXPECT_FALSE(VerifyLogonPassword(r, u"other"));
        }
        EXPECT_EQ(r.lastBook, CString(c.lastBook));
    }
}

TEST_F(Records, HistoryGroupsVisitsAndEscapesPageIds)
{
    const VisitRecord visits[] = {
        {u"Basics", u"p1.htm", ft(1000), ft(1010)},
        {u"basics", u"p1.htm", ft(1000), ft(1010)},  // identical: counted once
        {u"BASICS", u"p1.htm", ft(2000), ft(2030)},
        {u"Other", u"p1.htm", ft(3000), ft(3100)},
        {u"Basics", u"a&b<\"c\".htm", ft(0), ft(5)},
    };
    for (const auto& v : visits) ASSERT_TRUE(WriteVisitRecord(stream, v));
    stream->Write("\x03\x00", 2, nullptr);  // a torn record at the end ends the reading
    rewind();
    auto read = ReadVisitRecords(stream);
    ASSERT_EQ(read.size(), 5u);

    std::string xml = win32::Utf16ToUtf8(BuildHistoryXml(read, u"basics").GetString());
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<history>\r\n", 0), 0u);
    // Course names match without regard to case: 10 s for the first visit, nothing for its repeat,
    // 30 s for the third, 40 together. The empty course below adds the 100 s of Other, hence 140.
    EXPECT_NE(xml.find("  <item ident=\"p1.htm\" seconds=\"40\" />\r\n"), std::string::npos) << xml;
    EXPECT_NE(xml.find("ident=\"a&amp;b&lt;&quot;c&quot;.htm\" seconds=\"5\""), std::string::npos) << xml;
    EXPECT_EQ(xml.substr(xml.size() - 12), "</history>\r\n");
    xml = win32::Utf16ToUtf8(BuildHistoryXml(read, u"").GetString());
    EXPECT_NE(xml.find("ident=\"p1.htm\" seconds=\"140\""), std::string::npos) << xml;  // every course summed
}

TEST(UserData, DisplayNameAndTheStoresThatKeepNothing)
{
    struct Case { const char16_t *first, *last, *login, *shown; };
    const Case cases[] = {{u"Anna", u"Berg", u"ab", u"Anna Berg"},
                          {u"Anna", u"", u"ab", u"Anna "},
                          {u"", u"Berg", u"ab", u"Berg"},
                          {u"", u"", u"ab", u"ab"},
                          {u"", u"", u"", u""}};
    for (const Case& c : cases) {
        // The space comes after a first name whether or not a last name follows; the login name
        // serves when both are empty.
        CUserDataNUL s;
        s.m_strFirstName = c.first;
        s.m_strLastName = c.last;
        s.m_strLoginName = c.login;
        EXPECT_EQ(s.GetDisplayName(), CString(c.shown));
    }
    CUserDataLms lms;
    CUserDataBase& store = lms;
    EXPECT_TRUE(store.LogIn(nullptr));
    EXPECT_TRUE(store.m_strLoginName.IsEmpty());
    EXPECT_TRUE(store.GetLastBook().IsEmpty());
    EXPECT_TRUE(store.GetHistoryXml(u"").IsEmpty());
    EXPECT_FALSE(store.ReadScores(u"c", nullptr));
    EXPECT_FALSE(store.SaveWorkspace(u"w", nullptr));
    store.SetToolset(12);
    EXPECT_EQ(store.m_nToolset, 12);
    store.StartPageVisit();
    EXPECT_GT(store.m_visitStart, ft(1700000000));
}

namespace {

// A control whose ready state climbs by one at each read, or that has no such property.
class FakeControl : public IDispatch
{
public:
    FakeControl(bool hasProperty, LONG reachAt) : m_has(hasProperty), m_reach(reachAt) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The fakes live on the test's stack, so the counts are constants and Release never deletes.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override
    {
        if (!m_has) return DISP_E_UNKNOWNNAME;
        ids[0] = 7;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        ++reads;
        result->vt = VT_I4;
        // With reachAt 3 the first two reads give 1 and the third gives 4, the value of
        // READYSTATE_COMPLETE.
        result->lVal = reads >= m_reach ? 4 : 1;
        return S_OK;
    }
    int reads = 0;

private:
    bool m_has;
    LONG m_reach;
};

}  // namespace

TEST(UserData, WaitForReadyStateIsBounded)
{
    uint64_t clock = 0;
    unsigned pumps = 0;
    SetReadyStateWaitHooks({[&] { return clock; }, [&](unsigned ms) { clock += ms; }, [&] { ++pumps; }});
    FakeControl none(false, 0), soon(true, 3), never(true, 1000000);
    EXPECT_TRUE(WaitForReadyState(&none));
    EXPECT_TRUE(WaitForReadyState(&soon));
    EXPECT_EQ(soon.reads, 3);
    EXPECT_EQ(clock, 200u);
    // Back to 0, so the 10000 ms below is the time of this one wait. The state does not reach 4
    // within it, and the wait gives up with false.
    clock = 0;
    EXPECT_FALSE(WaitForReadyState(&never));
    EXPECT_EQ(clock, 10000u);
    EXPECT_GT(pumps, 100u);
    // The hooks hold references to this function's locals and must be gone before it returns.
    SetReadyStateWaitHooks({});
}

// The blob stream and the error report of the data access, without a database.
#include "shell/oledbaccess.h"

#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<std::string> g_boxes;

struct Boxes
{
    Boxes()
    {
        g_boxes.clear();
        AfxSetMessageBoxHook([](const MessageBoxRequest& r) {
            g_boxes.push_back(win32::Utf16ToUtf8(r.text.GetString()));
            return IDOK;
        });
    }
    ~Boxes() { AfxSetMessageBoxHook(nullptr); }
};

// A stream of n bytes that counts its reads.
class Source final : public ISequentialStream
{
public:
    explicit Source(size_t n) : left(n) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void* buf, ULONG n, ULONG* got) override
    {
        ++reads;
        size_t k = std::min<size_t>(n, left);
        std::memset(buf, 'b', k);
        left -= k;
        *got = ULONG(k);
        return fail ? E_FAIL : (k == n ? S_OK : S_FALSE);
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    size_t left;
    int reads = 0;
    bool fail = false;
};

}  // namespace

// The blob's stream contract: reads past the end give S_FALSE with what remained, null buffers
// are refused, its count of references never frees it, and loading reads in 4096-byte chunks
// until a read gives less (a value of exactly 4096 bytes takes a second, empty read).
TEST(SqlBlob, StreamContract)
{
    CSqlBlob blob;
    ULONG n = 99;
    EXPECT_EQ(blob.Write("0123456789", 10, &n), S_OK);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(blob.Write(nullptr, 1, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(blob.Write("x", 0, &n), S_OK);
    EXPECT_EQ(n, 0u);
    LARGE_INTEGER to{};
    to.QuadPart = 4;
    ULARGE_INTEGER pos{};
    EXPECT_EQ(blob.Seek(to, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 4u);
    char buf[32] = {};
    EXPECT_EQ(blob.Read(buf, 20, &n), S_FALSE);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::string(buf, n), "456789");
    EXPECT_EQ(blob.Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(blob.Read(buf, 0, nullptr), S_OK);
    EXPECT_EQ(blob.GetLength(), 10u);
    EXPECT_EQ(blob.SetSize(ULARGE_INTEGER{}), E_NOTIMPL);
    EXPECT_EQ(blob.Clone(nullptr), E_NOTIMPL);

    IStream* s = nullptr;
    ASSERT_EQ(blob.QueryInterface(IID_IStream, reinterpret_cast<void**>(&s)), S_OK);
    EXPECT_EQ(s, static_cast<IStream*>(&blob));
    EXPECT_EQ(blob.AddRef(), 2u);
    EXPECT_EQ(blob.Release(), 1u);
    EXPECT_EQ(blob.Release(), 0u);  // still alive: its owner frees it
    void* other = &blob;
    EXPECT_EQ(blob.QueryInterface(IID_IPersistStreamInit, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    struct Case
    {
        size_t size;
        int reads;
    };
    for (Case c : {Case{0, 1}, Case{100, 1}, Case{4095, 1}, Case{4096, 2}, Case{5000, 2}, Case{8192, 3}}) {
        CSqlBlob b;
        Source src(c.size);
        b.LoadFromStream(&src);
        EXPECT_EQ(src.reads, c.reads) << c.size;
        EXPECT_EQ(b.GetLength(), c.size);
        EXPECT_EQ(b.File().GetPosition(), 0u);
    }
    CSqlBlob b;
    Source bad(10);
    bad.fail = true;
    EXPECT_THROW(b.LoadFromStream(&bad), COleDbFailure);
}

// The report: nothing for 0; without an error object the code with the system's text; with one,
// a box per record in order (the source first when there is one); at most 2048 characters.
TEST(OleDbReport, MessagesPerRecord)
{
    Boxes boxes;
    EXPECT_FALSE(ReportOleDbError(S_OK));
    EXPECT_TRUE(g_boxes.empty());

    SetErrorInfo(0, nullptr);
    EXPECT_TRUE(ReportOleDbError(E_FAIL));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("OLE DB Error Information: hr = 0x80004005\n\n", 0), 0u) << g_boxes[0];
    EXPECT_GT(g_boxes[0].size(), 45u);

    g_boxes.clear();
    SetErrorInfo(0, oledb::MakeErrorObject({{u"First", u"one"}, {u"", u"two"}, {u"Third", std::u16string(3000, u'x')}}));
    EXPECT_TRUE(ReportOleDbError(DB_E_ERRORSINCOMMAND));
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0], "First:\n\none");
    EXPECT_EQ(g_boxes[1], "two");
    EXPECT_EQ(g_boxes[2].size(), 2048u);
    EXPECT_EQ(g_boxes[2].rfind("Third:\n\nxxx", 0), 0u);
    // the report took the error object: a second report has none
    g_boxes.clear();
    ReportOleDbError(E_FAIL);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("OLE DB Error Information", 0), 0u);
}

// Statements and queries refuse a missing data source and a key longer than its column.
TEST(OleDbAccess, RefusesWhatCannotBeRight)
{
    EXPECT_EQ(ExecuteStatement(nullptr, u"DELETE FROM Users"), E_INVALIDARG);
    EXPECT_THROW(CSqlQuery(nullptr), COleDbFailure);
    CComPtr<IDBInitialize> ds;
    EXPECT_TRUE(FAILED(OpenDataSource(u"Provider=SQLOLEDB;Data Source=x", &ds)));
    EXPECT_FALSE(ds);
}

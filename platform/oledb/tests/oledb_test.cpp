/*
 * Drives the OLE DB layer through its COM interfaces, with the same value, refusal and error
 * checks run against an SQLite file and a PostgreSQL database. The fixture makes a new database
 * with one table T per test, opens it through open() and keeps the data source; command() then
 * builds a session and a command on it. Rows travel in both directions through one buffer layout,
 * Row, described by rowBindings(): put() writes through an updatable rowset and all() reads back.
 * Failures are checked through the thread's error object, which takeErrorRecords() turns into text
 * and which has to be read right after the failing call. Two tests outside the fixture cover
 * connection texts and servers that do not answer.
 */
#include "platform/oledb/oledb.h"
#include "platform/oledb/testing/pgserver.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <tuple>
#include <cstddef>
#include <filesystem>

namespace fs = std::filesystem;
using oledb::testing::PgServer;

namespace {

std::string u8(const std::u16string& s) { return win32::Utf16ToUtf8(s); }

// What open() gives back: hr is the result of the last step tried, ds is set only when all steps
// succeeded, and records are filled only for a failure after the initialisation service was
// created.
struct Opened
{
    HRESULT hr = E_FAIL;
    CComPtr<IDBInitialize> ds;
    std::vector<std::string> records;  // "source: description" of the thread's error object
};

// GetErrorInfo hands over the thread's error object and clears it, so a second call without a new
// error gives an empty list. This keeps one failure's records out of the next check.
std::vector<std::string> takeErrorRecords()
{
    std::vector<std::string> out;
    CComPtr<IErrorInfo> info;
    // With no error object the call returns S_FALSE, which is a success code, so the test is
    // against S_OK and not FAILED().
    if (GetErrorInfo(0, &info) != S_OK) return out;
    CComPtr<IErrorRecords> records;
    info->QueryInterface(IID_IErrorRecords, reinterpret_cast<void**>(&records));
    ULONG n = 0;
    records->GetRecordCount(&n);
    for (ULONG i = 0; i < n; ++i) {
        CComPtr<IErrorInfo> r;
        records->GetErrorInfo(i, 0, &r);
        CComBSTR src, desc;
        r->GetSource(&src);
        r->GetDescription(&desc);
        // Source "PostgreSQL" with description "SQL state 23505" becomes "PostgreSQL: SQL state
        // 23505", the form the tests compare with.
        out.push_back(u8(std::u16string(src, src.Length())) + ": " + u8(std::u16string(desc, desc.Length())));
    }
    return out;
}

// Goes from connection text to initialised data source in steps, each run only if the one before
// succeeded, so hr keeps the first failure. A text may be refused at GetDataSource or at
// Initialize; callers see both the same way.
Opened open(const std::u16string& init)
{
    Opened o;
    CComPtr<IDataInitialize> service;
    o.hr = CoCreateInstance(CLSID_MSDAINITIALIZE, nullptr, CLSCTX_INPROC_SERVER, IID_IDataInitialize,
                            reinterpret_cast<void**>(&service));
    if (FAILED(o.hr)) return o;
    CComPtr<IUnknown> unk;
    o.hr = service->GetDataSource(nullptr, CLSCTX_INPROC_SERVER, init.c_str(), IID_IDBInitialize, &unk);
    if (SUCCEEDED(o.hr)) o.hr = unk->QueryInterface(IID_IDBInitialize, reinterpret_cast<void**>(&o.ds));
    if (SUCCEEDED(o.hr)) o.hr = o.ds->Initialize();
    if (FAILED(o.hr)) {
        // Read before anything else is called, since a later COM call may replace the thread's
        // error object.
        o.records = takeErrorRecords();
        // Leaves ds null after a failure, also when the object was created and only Initialize
        // failed.
        o.ds.Release();
    }
    return o;
}

// Walks data source, session, command, with a new session for each call. The local session pointer
// goes at return; the command stays usable because an OLE DB command holds its session. Nothing is
// executed here, so the tests look for statement errors at Execute.
CComPtr<ICommandText> command(IDBInitialize* ds, const char16_t* text)
{
    CComPtr<IDBCreateSession> cs;
    ds->QueryInterface(IID_IDBCreateSession, reinterpret_cast<void**>(&cs));
    CComPtr<IUnknown> session;
    EXPECT_EQ(cs->CreateSession(nullptr, IID_IOpenRowset, &session), S_OK);
    CComPtr<IDBCreateCommand> cc;
    session->QueryInterface(IID_IDBCreateCommand, reinterpret_cast<void**>(&cc));
    CComPtr<IUnknown> c;
    EXPECT_EQ(cc->CreateCommand(nullptr, IID_ICommandText, &c), S_OK);
    CComPtr<ICommandText> ct;
    c->QueryInterface(IID_ICommandText, reinterpret_cast<void**>(&ct));
    ct->SetCommandText(DBGUID_DEFAULT, text);
    return ct;
}

// Asks for a rowset that offers IRowsetChange. It has to run before Execute, as the properties
// shape the rowset that Execute creates. The function returns void because ASSERT_EQ needs that; a
// failed assertion leaves this function but not its caller.
void makeUpdatable(ICommandText* c)
{
    DBPROP p[2];
    p[0].dwPropertyID = DBPROP_IRowsetChange;
    p[0].vValue.vt = VT_BOOL;
    p[0].vValue.boolVal = VARIANT_TRUE;
    p[1].dwPropertyID = DBPROP_UPDATABILITY;
    p[1].vValue.vt = VT_I4;
    p[1].vValue.lVal = 7;
    DBPROPSET set{p, 2, DBPROPSET_ROWSET};
    CComPtr<ICommandProperties> props;
    c->QueryInterface(IID_ICommandProperties, reinterpret_cast<void**>(&props));
    ASSERT_EQ(props->SetProperties(1, &set), S_OK);
}

// A row of the test table: a key, a 5-character text, an integer and a blob.
struct Row
{
    // Room for 20 units and a terminator, matching varchar(20). The zero fill terminates whatever
    // put() copies in.
    char16_t key[21]{};
    // Holds 5 units and a terminator, deliberately less than the column can store, so that reading
    // can show truncation.
    char16_t text[6]{};
    int32_t number = 0;
    // When writing, this points to the test's BytesStream; when reading, the provider puts a
    // stream here that the reader must release.
    ISequentialStream* data = nullptr;
    DBLENGTH dataLength = 0;
    DBSTATUS dataStatus = 0;
    // Zero is DBSTATUS_S_OK, so put() stores an empty text as an empty string and not as NULL.
    DBSTATUS textStatus = 0;
};
// The blob binding keeps a pointer to this object, so it has to outlive rowBindings() and the
// accessors made from its result.
DBOBJECT streamObject{0, IID_ISequentialStream};

// Describes Row to the provider for GetData, SetData and InsertRow alike. Ordinals count from 1
// and follow the column order of the CREATE TABLE texts, so a changed column order, or a query
// other than "SELECT *", would put values in the wrong fields.
std::vector<DBBINDING> rowBindings()
{
    std::vector<DBBINDING> b(4);
    b[0].iOrdinal = 1, b[0].obValue = offsetof(Row, key), b[0].cbMaxLen = sizeof(Row::key), b[0].wType = DBTYPE_WSTR;
    b[1].iOrdinal = 2, b[1].obValue = offsetof(Row, text), b[1].cbMaxLen = sizeof(Row::text), b[1].wType = DBTYPE_WSTR;
    // The status is bound so that all() can tell a cut text from a complete one.
    b[1].obStatus = offsetof(Row, textStatus), b[1].dwPart = DBPART_VALUE | DBPART_STATUS;
    b[2].iOrdinal = 3, b[2].obValue = offsetof(Row, number), b[2].cbMaxLen = 4, b[2].wType = DBTYPE_I4;
    // The blob is bound as an interface pointer, not as bytes in the buffer, so its size is not
    // limited by Row; the length travels beside it.
    b[3].iOrdinal = 4, b[3].obValue = offsetof(Row, data), b[3].obLength = offsetof(Row, dataLength);
    b[3].obStatus = offsetof(Row, dataStatus), b[3].pObject = &streamObject, b[3].wType = DBTYPE_IUNKNOWN;
    b[3].dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
    return b;
}

// A stream over bytes the test owns.
class BytesStream final : public ISequentialStream
{
public:
    explicit BytesStream(std::string b) : bytes(std::move(b)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = (iid == IID_IUnknown || iid == IID_ISequentialStream) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The count is constant because the stream lives on the test's stack: a Release by the
    // provider must not delete it, and the test must keep it alive while a put() uses it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // S_FALSE marks a short read. For 5256 bytes read in blocks of 4096, the first call gives 4096
    // with S_OK, the second 1160 with S_FALSE, and a third would give 0 with S_FALSE.
    HRESULT Read(void* buf, ULONG n, ULONG* got) override
    {
        size_t k = std::min<size_t>(n, bytes.size() - pos);
        std::memcpy(buf, bytes.data() + pos, k);
        pos += k;
        if (got) *got = ULONG(k);
        return k == n ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    std::string bytes;
    // Moves forward with each Read and is not rewound by put(), so a stream used twice has to be
    // set back to 0 first.
    size_t pos = 0;
};

// Reads blocks of 1000 until one comes back short: 5256 bytes take five full blocks and one of
// 256. A length that is an exact multiple of 1000 costs one more read, which gets 0. The stream is
// not released here.
std::string drain(ISequentialStream* s)
{
    std::string out;
    char buf[1000];
    ULONG got = 0;
    do {
        s->Read(buf, sizeof buf, &got);
        out.append(buf, got);
    } while (got == sizeof buf);
    return out;
}

// Both tables have the same names and column order, so the bindings and statements serve both
// databases. The primary key on K is what put() and the duplicate test rely on.
const char* kSqliteTable = "CREATE TABLE T (K TEXT PRIMARY KEY, Txt TEXT, N INTEGER, Data BLOB);";
const char* kPgTable = "CREATE TABLE T (K varchar(20) PRIMARY KEY, Txt varchar(40), N integer, Data bytea);";

// The parameter picks the database: "sqlite" gives a file in a folder of its own, the other value
// a database on the shared PostgreSQL server.
class Provider : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        // Process id and counter keep names apart between parallel test processes and between
        // tests of one process. The result, such as "t4711_2", has only the characters
        // CreateDatabase accepts.
        std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        if (GetParam() == "sqlite") {
            dir = fs::temp_directory_path() / ("praxium-oledb-" + name);
            fs::create_directories(dir);
            std::string error;
            ASSERT_TRUE(oledb::testing::CreateSqliteDatabase((dir / "t.db").string(), kSqliteTable, error)) << error;
            // The file has to exist before it is opened: a connection text for a missing one is an
            // error, as InitialisationStrings checks.
            init = u"Data Source=" + win32::Utf8ToUtf16((dir / "t.db").string());
        } else {
            std::string error;
            server = oledb::testing::SharedPgServer(error);
            ASSERT_NE(server, nullptr) << error;
            ASSERT_TRUE(server->CreateDatabase(name, error)) << error;
            ASSERT_TRUE(server->RunScript(name, kPgTable, error)) << error;
            init = server->ConnectionString(name);
        }
        Opened o = open(init);
        ASSERT_EQ(o.hr, S_OK) << (o.records.empty() ? "" : o.records[0]);
        ds = o.ds;
    }
    void TearDown() override
    {
        // The connection is given up before the folder that holds its SQLite file is removed. For
        // PostgreSQL dir is empty and there is nothing to remove; the database stays until the
        // server's folders go.
        ds.Release();
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Inserts or updates the row of the key in one operation.
    HRESULT put(const std::u16string& key, const std::u16string& text, int32_t n, BytesStream* data)
    {
        // K is the primary key, so this finds one row or none, and that decides at the end between
        // changing and inserting.
        CComPtr<ICommandText> c = command(ds, u"SELECT * FROM T WHERE K = ?");
        makeUpdatable(c);
        struct P
        {
            char16_t k[21];
        } p{};
        // Copies no terminator; the zeroed buffer supplies it, which limits a key to 20 units.
        std::copy(key.begin(), key.end(), p.k);
        DBBINDING pb;
        pb.iOrdinal = 1, pb.cbMaxLen = sizeof p.k, pb.wType = DBTYPE_WSTR, pb.eParamIO = DBPARAMIO_INPUT;
        CComPtr<IAccessor> pa;
        c->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(&pa));
        HACCESSOR ph = 0;
        EXPECT_EQ(pa->CreateAccessor(DBACCESSOR_PARAMETERDATA, 1, &pb, sizeof p, &ph, nullptr), S_OK);
        DBPARAMS params{&p, 1, ph};
        CComPtr<IUnknown> unk;
        HRESULT hr = c->Execute(nullptr, IID_IRowset, &params, nullptr, &unk);
        if (FAILED(hr)) return hr;
        CComPtr<IRowset> rs;
        unk->QueryInterface(IID_IRowset, reinterpret_cast<void**>(&rs));
        CComPtr<IAccessor> ra;
        rs->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(&ra));
        HACCESSOR rh = 0;
        auto b = rowBindings();
        EXPECT_EQ(ra->CreateAccessor(DBACCESSOR_ROWDATA, b.size(), b.data(), sizeof(Row), &rh, nullptr), S_OK);
        // A non-null array pointer makes GetNextRows write the handle into this variable instead
        // of allocating an array.
        HROW row = 0, *rows = &row;
        DBCOUNTITEM got = 0;
        rs->GetNextRows(0, 0, 1, &got, &rows);
        Row r;
        std::copy(key.begin(), key.end(), r.key);
        // Cuts at 5 units to keep the terminator, without regard to surrogate pairs.
        std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), 5), r.text);
        r.number = n;
        r.data = data;
        r.dataLength = data ? data->bytes.size() : 0;
        // No stream means NULL, while a stream of no bytes means an empty blob; the two must stay
        // distinct in the database.
        r.dataStatus = data ? DBSTATUS_S_OK : DBSTATUS_S_ISNULL;
        CComPtr<IRowsetChange> change;
        EXPECT_EQ(rs->QueryInterface(IID_IRowsetChange, reinterpret_cast<void**>(&change)), S_OK);
        // With a row found, got is 1 and its values are overwritten, the key with the same key;
        // with got 0 a new row is inserted from the same buffer.
        return got ? change->SetData(row, rh, &r) : change->InsertRow(0, rh, &r, nullptr);
    }

    // Every row, fetched through the test's row layout.
    std::vector<std::tuple<std::u16string, std::u16string, DBSTATUS, int32_t, std::string, DBSTATUS>> all(
        const char16_t* sql = u"SELECT * FROM T")
    {
        std::vector<std::tuple<std::u16string, std::u16string, DBSTATUS, int32_t, std::string, DBSTATUS>> out;
        CComPtr<ICommandText> c = command(ds, sql);
        CComPtr<IUnknown> unk;
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value;
        // the null check after it prevents use of a missing rowset.
        EXPECT_EQ(c->Execute(nullptr, IID_IRowset, nullptr, nullptr, &unk), S_OK);
        if (!unk) return out;
        CComPtr<IRowset> rs;
        unk->QueryInterface(IID_IRowset, reinterpret_cast<void**>(&rs));
        CComPtr<IAccessor> ra;
        rs->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(&ra));
        HACCESSOR rh = 0;
        auto b = rowBindings();
        ra->CreateAccessor(DBACCESSOR_ROWDATA, b.size(), b.data(), sizeof(Row), &rh, nullptr);
        for (;;) {
            HROW row = 0, *rows = &row;
            DBCOUNTITEM got = 0;
            rs->GetNextRows(0, 0, 1, &got, &rows);
            if (!got) break;
            // A new Row per pass, so no pointer, text or status carries over from the row before.
            Row r;
            EXPECT_EQ(rs->GetData(row, rh, &r), S_OK);
            std::string data;
            // The pointer stays null for a NULL blob. Otherwise the stream belongs to this code,
            // which reads it to the end, compares with the reported length and releases it.
            if (r.data) {
                data = drain(r.data);
                EXPECT_EQ(data.size(), r.dataLength);
                r.data->Release();
            }
            out.emplace_back(r.key, r.text, r.textStatus, r.number, data, r.dataStatus);
            // The handle is released before the next fetch, because an OLE DB rowset may refuse to
            // fetch while earlier rows are still held.
            rs->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
        }
        return out;
    }

    fs::path dir;
    // Borrowed from SharedPgServer and null for SQLite, so tests may use it only in their
    // PostgreSQL branch.
    PgServer* server = nullptr;
    std::u16string init;
    CComPtr<IDBInitialize> ds;
};

}  // namespace

// Values go in and come back exactly: text cut at the column's buffer but never inside a
// surrogate pair, blobs byte for byte (all 256 byte values, and empty), the insert-or-update
// by key through the updatable rowset.
TEST_P(Provider, ValuesRoundTrip)
{
    // 5256 bytes in all. The zero bytes expose code that treats a blob as a terminated string, and
    // the length forces several reads in drain().
    std::string every;
    for (int i = 0; i < 256; ++i) every += char(i);
    every += std::string(5000, '\0');
    BytesStream big(every), empty("");
    // "abcd" then a character outside the basic plane: 6 units, the buffer holds 5
    std::u16string pair = u"abcd\U0001F600";
    ASSERT_EQ(put(u"k1", u"ok", 7, &big), S_OK);
    ASSERT_EQ(put(u"k2", u"x", -1, &empty), S_OK);
    ASSERT_EQ(put(u"k3", u"", 0, nullptr), S_OK);
    // a second put of a key changes its row instead of adding one
    big.pos = 0;
    // The first put left the stream at its end. Without the rewind the announced length would
    // still be 5256, but no bytes would follow.
    ASSERT_EQ(put(u"k1", u"new", 8, &big), S_OK);
    auto rows = all(u"SELECT * FROM T WHERE K <> 'k4'");
    ASSERT_EQ(rows.size(), 3u);
    // The query has no ORDER BY, so rows may come in any order and are looked up by key.
    std::map<std::u16string, size_t> at;
    for (size_t i = 0; i < rows.size(); ++i) at[std::get<0>(rows[i])] = i;
    const auto& k1 = rows[at[u"k1"]];
    EXPECT_EQ(std::get<1>(k1), u"new");
    EXPECT_EQ(std::get<3>(k1), 8);
    EXPECT_EQ(std::get<4>(k1), every);
    const auto& k2 = rows[at[u"k2"]];
    EXPECT_EQ(std::get<4>(k2), "");
    // An empty blob and NULL both arrive as an empty string in all(), so only the status tells k2
    // from k3.
    EXPECT_EQ(std::get<5>(k2), DBSTATUS_S_OK);
    EXPECT_EQ(std::get<3>(k2), -1);
    EXPECT_EQ(std::get<5>(rows[at[u"k3"]]), DBSTATUS_S_ISNULL);
    // a longer stored text arrives cut, the pair whole or not at all
    CComPtr<ICommandText> c = command(ds, u"UPDATE T SET Txt = ? WHERE K = 'k2'");
    struct P
    {
        char16_t t[10];
    } p{};
    // Written through a parameter because put() would cut the 6 units to 5 and store half of the
    // surrogate pair.
    std::copy(pair.begin(), pair.end(), p.t);
    DBBINDING pb;
    pb.iOrdinal = 1, pb.cbMaxLen = sizeof p.t, pb.wType = DBTYPE_WSTR;
    CComPtr<IAccessor> pa;
    c->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(&pa));
    HACCESSOR ph = 0;
    pa->CreateAccessor(DBACCESSOR_PARAMETERDATA, 1, &pb, sizeof p, &ph, nullptr);
    DBPARAMS params{&p, 1, ph};
    ASSERT_EQ(c->Execute(nullptr, IID_NULL, &params, nullptr, nullptr), S_OK);
    rows = all(u"SELECT * FROM T WHERE K = 'k2'");
    ASSERT_EQ(rows.size(), 1u);
    // Of the 5 usable units, "abcd" takes 4 and the fifth would be the first half of the pair, so
    // the cut moves back to 4.
    EXPECT_EQ(std::get<1>(rows[0]), u"abcd");
    EXPECT_EQ(std::get<2>(rows[0]), DBSTATUS_S_TRUNCATED);
}

// Only a single table's "SELECT *" can change rows; a statement needs all its parameters.
TEST_P(Provider, RefusesWhatItCannotDoSafely)
{
    // One text per rule: a column list, two tables, and a second statement behind an acceptable
    // first one.
    for (const char16_t* sql : {u"SELECT K FROM T", u"SELECT * FROM T a, T b", u"SELECT * FROM T; DELETE FROM T"}) {
        CComPtr<ICommandText> c = command(ds, sql);
        makeUpdatable(c);
        CComPtr<IUnknown> unk;
        EXPECT_EQ(c->Execute(nullptr, IID_IRowset, nullptr, nullptr, &unk), DB_E_ERRORSINCOMMAND) << u8(sql);
        // Also empties the thread's error object, so the count of one holds for each statement
        // separately.
        auto records = takeErrorRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(records[0].find("can be changed"), std::string::npos);
    }
    CComPtr<ICommandText> c = command(ds, u"DELETE FROM T WHERE K = ?");
    EXPECT_EQ(c->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr), DB_E_PARAMNOTOPTIONAL);
    // two statements in one text never run
    CComPtr<ICommandText> two = command(ds, u"INSERT INTO T (K) VALUES ('a'); INSERT INTO T (K) VALUES ('b')");
    EXPECT_TRUE(FAILED(two->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr)));
    // The table was empty from the start, so this shows that the first INSERT did not run either,
    // not just that the second failed.
    EXPECT_TRUE(all().empty());
}

// A refused row gives the provider's own records: SQLite's code and message; PostgreSQL's SQL
// state, message and detail, each a record. The connection's password is in none of them.
TEST_P(Provider, ErrorRecords)
{
    ASSERT_EQ(put(u"dup", u"a", 1, nullptr), S_OK);
    CComPtr<ICommandText> c = command(ds, u"INSERT INTO T (K) VALUES ('dup')");
    EXPECT_EQ(c->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr), DB_E_INTEGRITYVIOLATION);
    // Taken directly after the failed Execute, before another call can replace the error.
    auto records = takeErrorRecords();
    if (GetParam() == "sqlite") {
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(records[0].find("UNIQUE constraint failed"), std::string::npos) << records[0];
        EXPECT_NE(records[0].find("SQLite code 1555"), std::string::npos) << records[0];
    } else {
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0], "PostgreSQL: SQL state 23505");
        EXPECT_NE(records[1].find("duplicate key"), std::string::npos) << records[1];
        EXPECT_NE(records[2].find("already exists"), std::string::npos) << records[2];
        for (const auto& r : records) EXPECT_EQ(r.find(server->Password()), std::string::npos);
    }
}

// The strings are the values SetUp branches on, and the lambda also uses them as test name
// suffixes, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Both, Provider, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// What a connection text can ask for, and the clear error for what it cannot.
TEST(OleDbConnection, InitialisationStrings)
{
    struct Case
    {
        std::u16string init;
        HRESULT hr;
        std::string text;
    };
    // None of these needs a running server or an existing file. The text is a part of the message
    // that tells the user what to correct, such as the provider name to use instead.
    const Case cases[] = {
        {u"Provider=SQLOLEDB.1;Data Source=server;Initial Catalog=db", REGDB_E_CLASSNOTREG, "\"Provider=PostgreSQL\""},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb", REGDB_E_CLASSNOTREG, "\"Provider=SQLite\""},
        {u"Data Source=/nonexistent/folder/x.db", E_FAIL, "must exist"},
        {u"Provider=SQLite", E_INVALIDARG, "names no database file"},
        {u"Provider=SQLite;Data Source=x.db;Extensions=1", E_INVALIDARG, "\"extensions\" does not apply"},
        {u"Provider=PostgreSQL;Host=127.0.0.1;sslmodex=require", E_INVALIDARG, "\"sslmodex\" is not known"},
        {u"Data Source=\"x.db", E_INVALIDARG, "closing quote"},
        {u"Data Source", E_INVALIDARG, "has no value"},
    };
    for (const Case& c : cases) {
        Opened o = open(c.init);
        EXPECT_EQ(o.hr, c.hr) << u8(c.init);
        // Stops the test on a wrong count, as the next line reads the first record.
        ASSERT_EQ(o.records.size(), 1u) << u8(c.init);
        EXPECT_NE(o.records[0].find(c.text), std::string::npos) << o.records[0];
    }
}

// A server that is down, or one that takes the connection and never answers, gives an error
// within the connection time-out; a wrong password is refused without being repeated.
TEST(OleDbConnection, UnreachableServerWithinTimeOut)
{
    std::string error;
    PgServer* server = oledb::testing::SharedPgServer(error);
    ASSERT_NE(server, nullptr) << error;
    // a listener that never accepts: the handshake completes in the kernel, then silence
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(s, 4), 0);
    // Binding to port 0 lets the kernel choose a free port; this reads back which one. The socket
    // stays open to the end of the test so that the port keeps accepting handshakes.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int silent = ntohs(a.sin_port);
    int closed = 0;
    {
        int t = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in b{};
        b.sin_family = AF_INET;
        b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t l = sizeof b;
        bind(t, reinterpret_cast<sockaddr*>(&b), sizeof b);
        getsockname(t, reinterpret_cast<sockaddr*>(&b), &l);
        // Bound but not listening, then closed, so a connection to this port is refused at once.
        closed = ntohs(b.sin_port);
        ::close(t);
    }
    // A wrong password with a recognisable form, so that the records can be searched for it.
    const std::string secret = "Secret-" + server->Password().substr(0, 6);
    auto with = [&](int port, const std::string& password) {
        return win32::Utf8ToUtf16("Provider=PostgreSQL;Server=127.0.0.1;Port=" + std::to_string(port) +
                                  ";Database=postgres;User ID=" + server->User() + ";Password=" + password +
                                  ";Connect Timeout=1");
    };
    struct Case
    {
        int port;
        std::string password;
        HRESULT hr;
    };
    for (const Case& c : {Case{silent, secret, E_FAIL}, Case{closed, secret, E_FAIL},
                          Case{server->Port(), secret, DB_SEC_E_AUTH_FAILED}}) {
        auto t0 = std::chrono::steady_clock::now();
        Opened o = open(with(c.port, c.password));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(o.hr, c.hr) << c.port;
        // The connection text sets a time-out of 1 second; the limit of 3 seconds leaves room for
        // a slow machine but still catches a hang or repeated attempts that add up.
        EXPECT_LT(ms, 3000) << c.port;
        // Without this check the password search below would pass on an empty list.
        ASSERT_FALSE(o.records.empty());
        for (const auto& r : o.records) EXPECT_EQ(r.find(secret), std::string::npos) << r;
    }
    ::close(s);
}

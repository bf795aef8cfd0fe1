// The server provider: a PostgreSQL database reached through libpq.
#include "platform/oledb/backend.h"

#include "platform/win32/codepage.h"

#include <libpq-fe.h>

#include <cstring>
#include <set>

namespace oledb {
namespace {

// Seconds. Used when the settings give no timeout, or one that is not a whole number above zero.
constexpr int kDefaultConnectTimeoutS = 10;
// Longer waits are cut to this: a setting of 900 becomes 300.
constexpr int kMaxConnectTimeoutS = 300;
// A statement that waits longer (for a lock another client holds) fails instead.
constexpr const char* kStatementTimeout = "SET statement_timeout = 30000";

// Type ids of the server's built-in types that the stores' tables use.
enum : Oid {
    // Run picks a decoder for each cell by these ids, and kBytea is also declared as the type of
    // blob parameters. A non-NULL cell of a type outside this list makes Run fail, so a new column
    // type needs an id here and a case there.
    kBool = 16,
    kBytea = 17,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kUnknown = 705,
    kBpchar = 1042,
    kVarchar = 1043,
};

uint64_t bigEndian(const char* p, int n)
{
    // Binary results arrive in network byte order: 00 00 01 02 gives 258. The uint8_t cast matters
    // where char is signed, since a byte such as FF would otherwise set all the higher bits. The
    // value comes back without a sign; the caller narrows it to the column's width to get one.
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | uint8_t(p[i]);
    return v;
}

std::u16string u16(const char* s) { return win32::Utf8ToUtf16(s ? s : ""); }

// libpq ends its error messages with a line break, which would show up inside an error record.
std::u16string trimmed(const char* s)
{
    std::string t = s ? s : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return win32::Utf8ToUtf16(t);
}

// "?" outside quoted text and identifiers becomes "$n".
std::string numberPlaceholders(const std::u16string& sql)
{
    std::string in = win32::Utf16ToUtf8(sql), out;
    // Holds the quote character that is open, or 0 outside quotes. "a = ? AND b = '?' AND c = ?"
    // becomes "a = $1 AND b = '?' AND c = $2". A doubled quote inside a text closes and reopens it
    // at once, so 'it''s ?' stays whole. Going byte by byte through UTF-8 works because no byte of
    // a multi-byte character equals an ASCII one.
    char quote = 0;
    int n = 0;
    for (char c : in) {
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') out += "$" + std::to_string(++n);
        else out += c;
    }
    return out;
}

// Owns one libpq connection. Open must come first; after that Run, Commit and the commands sent
// through simple() call alive() before they touch the server. Rows are identified by their ctid,
// passed around as text.
class PostgresConnection final : public Connection
{
public:
    PostgresConnection(std::vector<std::string> keys, std::vector<std::string> values)
        : m_keys(std::move(keys)), m_values(std::move(values))
    {
    }
    ~PostgresConnection() override
    {
        // libpq hands back an object even for a failed attempt, and that too must be released, so
        // Open leaves it in m_conn and it is finished here.
        if (m_conn) PQfinish(m_conn);
        for (std::string& v : m_values) std::fill(v.begin(), v.end(), '\0');
    }

    std::optional<Failure> Open() override
    {
        // libpq takes two parallel arrays, each ended by a null pointer. The pointers refer to the
        // strings in m_keys and m_values, which outlive the call.
        std::vector<const char*> k, v;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            k.push_back(m_keys[i].c_str());
            v.push_back(m_values[i].c_str());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        // expand_dbname 0: a database name is only a name, never a connection text of its own
        m_conn = PQconnectdbParams(k.data(), v.data(), 0);
        // A null pointer means that libpq had no memory for the object; other failures return an
        // object in a bad state that carries the error text. connectFailure() handles both.
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) return connectFailure();
        // the server's notices are not errors and go nowhere
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        // This is a setting of the session, so alive() has to send it again after a reconnect.
        PGresult* r = PQexec(m_conn, kStatementTimeout);
        PQclear(r);
        return std::nullopt;
    }

    std::optional<Failure> Run(const std::u16string& sql, const std::vector<Value>& params, ResultSet* result,
                               int64_t* affected) override
    {
        if (auto f = alive()) return f;
        std::string text = numberPlaceholders(sql);
        // Owns the converted text that the pointers in values refer to. It has its full size from
        // the start, so no string moves while the loop runs.
        std::vector<std::string> holders(params.size());
        std::vector<const char*> values(params.size());
        // Format 0 is text and 1 is binary. A type id left at 0 lets the server infer the type
        // from the context, so the number 5 travels as the text "5" and takes the type of the
        // column it is compared with.
        std::vector<int> lengths(params.size()), formats(params.size());
        std::vector<Oid> types(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const Value& p = params[i];
            switch (p.kind) {
            case Value::Null: values[i] = nullptr; break;
            case Value::Int: holders[i] = std::to_string(p.i); break;
            case Value::Real: holders[i] = std::to_string(p.d); break;
            case Value::Text: holders[i] = win32::Utf16ToUtf8(p.text); break;
            case Value::Blob:
                // Blobs go as raw bytes with a declared type, so nothing needs escaping. The
                // continue moves on to the next parameter, past the lines below that would replace
                // the pointer and length with those of the unused holder.
                types[i] = kBytea;
                formats[i] = 1;
                lengths[i] = int(p.Bytes().size());
                values[i] = reinterpret_cast<const char*>(p.Bytes().data());
                // data() of an empty vector may be null, which libpq reads as SQL NULL. A pointer
                // to "" with length 0 keeps the value an empty blob.
                if (p.Bytes().empty()) values[i] = "";
                continue;
            }
            if (p.kind != Value::Null) values[i] = holders[i].c_str();
            lengths[i] = int(holders[i].size());
        }
        // The last argument asks for all result columns in binary form, on which the decoding
        // below depends. This call accepts a single statement; scripts go through simple().
        PGresult* r = PQexecParams(m_conn, text.c_str(), int(params.size()), types.data(), values.data(),
                                   lengths.data(), formats.data(), 1);
        // Frees the result on every return below, also the one from the middle of the rows. A
        // Failure being returned is built before this runs, so resultFailure() can still read from
        // the result.
        struct Clear
        {
            PGresult* r;
            ~Clear() { PQclear(r); }
        } clear{r};
        // A null result means that the command could not be sent or memory ran out; it is handled
        // like a fatal error of the server.
        ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) return resultFailure(r);
        if (affected) {
            // libpq gives the count as text, and an empty text for commands that have none, which
            // becomes 0.
            const char* n = PQcmdTuples(r);
            *affected = n && *n ? std::atoll(n) : 0;
        }
        if (!result) return std::nullopt;
        result->columns.clear();
        result->rows.clear();
        // A command without a row set, such as an UPDATE without RETURNING, leaves the result
        // empty but succeeds.
        if (st != PGRES_TUPLES_OK) return std::nullopt;
        int cols = PQnfields(r), rows = PQntuples(r);
        for (int c = 0; c < cols; ++c) result->columns.push_back(u16(PQfname(r, c)));
        for (int row = 0; row < rows; ++row) {
            std::vector<Value> out(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c) {
                // A NULL cell keeps its default-constructed Value. The check comes before the type
                // switch, so a NULL in a column of an unlisted type does not fail.
                if (PQgetisnull(r, row, c)) continue;
                const char* p = PQgetvalue(r, row, c);
                int n = PQgetlength(r, row, c);
                Value& v = out[size_t(c)];
                switch (PQftype(r, c)) {
                case kBool: v = Value::MakeInt(n > 0 && p[0] ? 1 : 0); break;
                // Narrowing to the column's width restores the sign: FF FE is 65534, and as
                // int16_t -2. An OID is unsigned and is widened without one.
                case kInt2: v = Value::MakeInt(int16_t(bigEndian(p, 2))); break;
                case kInt4: v = Value::MakeInt(int32_t(bigEndian(p, 4))); break;
                case kOid: v = Value::MakeInt(uint32_t(bigEndian(p, 4))); break;
                case kInt8: v = Value::MakeInt(int64_t(bigEndian(p, 8))); break;
                case kFloat4: {
                    // Going through an integer puts the bytes into the machine's order before the
                    // bits are copied: 3F C0 00 00 becomes 1.5.
                    uint32_t bits = uint32_t(bigEndian(p, 4));
                    float f;
                    std::memcpy(&f, &bits, 4);
                    v.kind = Value::Real;
                    v.d = f;
                    break;
                }
                case kFloat8: {
                    uint64_t bits = bigEndian(p, 8);
                    std::memcpy(&v.d, &bits, 8);
                    v.kind = Value::Real;
                    break;
                }
                case kText:
                case kVarchar:
                case kBpchar:
                case kName:
                case kUnknown: v = Value::MakeText(win32::Utf8ToUtf16(std::string_view(p, size_t(n)))); break;
                case kBytea: v = Value::MakeBlob(std::vector<uint8_t>(p, p + n)); break;
                default:
                    // The statement has already run on the server by now, and result holds the
                    // rows read before this one.
                    return Failure{DB_E_CANTCONVERTVALUE,
                                   {{u"PostgreSQL", u"The column \"" + result->columns[size_t(c)] +
                                                        u"\" has a type this program does not read."}}};
                }
            }
            result->rows.push_back(std::move(out));
        }
        return std::nullopt;
    }

    // The argument has no effect here; IdentitySelect locks the rows it reads instead.
    std::optional<Failure> Begin(bool) override { return simple("BEGIN"); }
    // When a statement has failed inside the transaction, the server answers COMMIT by rolling
    // back and still reports PGRES_COMMAND_OK, with the command tag "ROLLBACK". Comparing the tag
    // keeps such a commit from passing as a success.
    std::optional<Failure> Commit() override
    {
        if (auto f = alive()) return f;
        PGresult* r = PQexec(m_conn, "COMMIT");
        bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK && std::strcmp(PQcmdStatus(r), "COMMIT") == 0;
        std::optional<Failure> f;
        if (!ok) f = resultFailure(r);
        PQclear(r);
        return f;
    }
    // Does nothing when no transaction is open. It does not reconnect either: the server drops the
    // transaction of a lost session by itself.
    void Rollback() override
    {
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            PQclear(PQexec(m_conn, "ROLLBACK"));
    }
    // The text may hold several statements and goes out as it is, with no renumbering of "?".
    // Unless the script controls transactions itself, the server runs it as one, so an error
    // undoes the whole script.
    std::optional<Failure> RunScript(const std::string& utf8) override { return simple(utf8.c_str()); }

    // The identity is the first column, before the table's own. It is cast to text because Run has
    // no decoder for the tid type.
    std::u16string IdentitySelect(const std::u16string& table, const std::u16string& where) override
    {
        // the physical row id stays put while the operation's transaction holds the row lock
        return u"SELECT ctid::text, * FROM " + table + (where.empty() ? u"" : u" WHERE " + where) +
               u" FOR UPDATE";
    }
    // The counterpart of IdentitySelect: a text such as "(0,5)" is cast back to a tid. After
    // numbering, the condition reads ctid = $1::tid when it holds the first placeholder.
    std::u16string IdentityCondition() override { return u"ctid = ?::tid"; }
    std::u16string InsertReturning() override { return u" RETURNING ctid::text"; }
    // The identity of a new row comes from the RETURNING clause above, as a result row of the
    // INSERT itself.
    std::optional<Value> LastInsertIdentity() override { return std::nullopt; }

private:
    // A connection that broke since the last operation is opened again once.
    std::optional<Failure> alive()
    {
        // PQstatus tells what libpq last saw and does not ask the server. A connection that was
        // lost unnoticed shows when a command fails, and the operation after that one reconnects.
        if (PQstatus(m_conn) == CONNECTION_OK) return std::nullopt;
        PQreset(m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK) return connectFailure();
        PQclear(PQexec(m_conn, kStatementTimeout));
        return std::nullopt;
    }

    // For commands without parameters whose rows nobody needs. An empty text counts as a success.
    // The Failure is built before PQclear, which frees the strings it is made from.
    std::optional<Failure> simple(const char* sql)
    {
        if (auto f = alive()) return f;
        PGresult* r = PQexec(m_conn, sql);
        std::optional<Failure> f;
        ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) f = resultFailure(r);
        PQclear(r);
        return f;
    }

    // A failed connection attempt leaves no result with an SQL state, so a wrong password is told
    // from other causes by the wording of the message. A server that words it differently gives
    // E_FAIL.
    Failure connectFailure() const
    {
        Failure f;
        f.hr = E_FAIL;
        std::u16string msg = m_conn ? trimmed(PQerrorMessage(m_conn)) : u"Out of memory.";
        if (msg.find(u"password authentication failed") != std::u16string::npos) f.hr = DB_SEC_E_AUTH_FAILED;
        f.records.push_back({u"PostgreSQL", u"The database server cannot be reached: " + msg});
        return f;
    }

    // SQL state, message, detail and hint, each a record of its own.
    Failure resultFailure(const PGresult* r) const
    {
        // The first two characters of the SQL state are its class. 23505 (a duplicate key) gives
        // "23" and an integrity violation, 42P01 (no such table) gives "42" and an error in the
        // command, and 57014 (cancelled, as by the statement timeout) gives E_FAIL.
        Failure f;
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const char* detail = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL) : nullptr;
        const char* hint = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_HINT) : nullptr;
        std::string cls = state ? std::string(state, std::min<size_t>(2, std::strlen(state))) : "";
        f.hr = cls == "23" ? DB_E_INTEGRITYVIOLATION
               : cls == "42" ? DB_E_ERRORSINCOMMAND
               : cls == "28" ? DB_SEC_E_AUTH_FAILED
                             : E_FAIL;
        if (state) f.records.push_back({u"PostgreSQL", u"SQL state " + u16(state)});
        // Without a result, as after a lost connection, the message comes from the connection
        // instead, so there is at least one record.
        if (primary) f.records.push_back({u"PostgreSQL", u16(primary)});
        else f.records.push_back({u"PostgreSQL", trimmed(PQerrorMessage(m_conn))});
        if (detail) f.records.push_back({u"PostgreSQL", u16(detail)});
        if (hint) f.records.push_back({u"PostgreSQL", u16(hint)});
        return f;
    }

    // Parallel to m_values: the setting at one index has its value at the same index there.
    std::vector<std::string> m_keys;
    std::vector<std::string> m_values;
    PGconn* m_conn = nullptr;
};

// Asks the library itself which settings it accepts, so the list fits the libpq in use. The array
// ends at a null keyword. Without memory libpq returns null and the set stays empty.
std::set<std::string> libpqKeywords()
{
    std::set<std::string> k;
    if (PQconninfoOption* opts = PQconndefaults()) {
        for (PQconninfoOption* o = opts; o->keyword; ++o) k.insert(o->keyword);
        PQconninfoFree(opts);
    }
    return k;
}

}  // namespace

// Translates the settings into libpq's keywords without connecting; that happens in Open. Names
// are compared as they stand, so the entries must have theirs in lower case. An unknown name
// returns null with failure filled in.
std::unique_ptr<Connection> MakePostgresConnection(const InitEntries& entries, Failure& failure)
{
    static const std::set<std::string> known = libpqKeywords();
    std::vector<std::string> keys, values;
    // Keeps each key once, with the last value given: "server=a" followed by "host=b" leaves the
    // single entry host=b.
    auto put = [&](const std::string& key, const std::u16string& value) {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) {
                values[i] = win32::Utf16ToUtf8(value);
                return;
            }
        keys.push_back(key);
        values.push_back(win32::Utf16ToUtf8(value));
    };
    int timeout = kDefaultConnectTimeoutS;
    for (const auto& [k, v] : entries) {
        std::string key;
        if (k == u"provider" || k == u"persist security info") continue;
        if (k == u"integrated security") continue;  // libpq finds its own way (peer, password file)
        if (k == u"data source" || k == u"server" || k == u"host") key = "host";
        else if (k == u"port") key = "port";
        else if (k == u"initial catalog" || k == u"database") key = "dbname";
        else if (k == u"user id" || k == u"uid" || k == u"user") key = "user";
        else if (k == u"password" || k == u"pwd") key = "password";
        else if (k == u"connect timeout" || k == u"connection timeout" || k == u"connect_timeout") {
            // The whole text must be a number above zero: "15" gives 15, while "15s", "0" and "-1"
            // leave the timeout as it was.
            std::string s = win32::Utf16ToUtf8(v);
            char* end = nullptr;
            long n = std::strtol(s.c_str(), &end, 10);
            // 0 would wait for ever
            if (!s.empty() && end && *end == 0 && n > 0) timeout = int(std::min<long>(n, kMaxConnectTimeoutS));
            continue;
        } else if (k == u"client_encoding") continue;
        else {
            // Other names pass through when libpq knows them, for example sslmode.
            key = win32::Utf16ToUtf8(k);
            if (!known.count(key)) {
                failure = {E_INVALIDARG, {{u"PostgreSQL", u"The connection setting \"" + k + u"\" is not known."}}};
                return nullptr;
            }
        }
        put(key, v);
    }
    put("connect_timeout", win32::Utf8ToUtf16(std::to_string(timeout)));
    // asking for Kerberos credentials first costs a connection much time where none exist
    bool gss = false;
    // A gssencmode given in the settings is kept.
    for (const std::string& k : keys) gss = gss || k == "gssencmode";
    if (!gss) put("gssencmode", u"disable");
    // Run converts all text to and from UTF-8, so the session must use it. These calls come after
    // the loop, so an application_name from the settings is replaced as well.
    put("client_encoding", u"UTF8");
    put("application_name", u"praxium");
    return std::make_unique<PostgresConnection>(std::move(keys), std::move(values));
}

}  // namespace oledb

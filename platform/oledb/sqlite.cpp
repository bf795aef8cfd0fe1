// The embedded provider: one SQLite database file.
#include "platform/oledb/backend.h"

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <sqlite3.h>

namespace oledb {
namespace {

// How long a statement waits for a file that another program (or machine) is writing.
constexpr int kBusyTimeoutMs = 5000;

// Owns one SQLite handle. The other methods need a successful Open before them; m_db is null until
// then. Rows are identified by their rowid.
class SqliteConnection final : public Connection
{
public:
    explicit SqliteConnection(std::string path) : m_path(std::move(path)) {}
    ~SqliteConnection() override
    {
        if (m_db) sqlite3_close_v2(m_db);
    }

    std::optional<Failure> Open() override
    {
        std::string path = m_path;
        // never read as a URI, whatever the library's defaults
        if (path.rfind("file:", 0) == 0) path = "./" + path;
        // Without SQLITE_OPEN_CREATE a missing file is an error rather than a new, empty database.
        // SQLITE_OPEN_NOFOLLOW refuses a path that is a symbolic link.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
        int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open usually still returns a handle that carries the message, so the text
            // is read before the handle is closed. Setting m_db to null then keeps the destructor
            // from closing it a second time.
            Failure f = failure(rc);
            f.records.front().description += u" The database file must exist; see how to create it in the "
                                             u"administrator's notes.";
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return f;
        }
        // Results now say more than the basic code: a broken UNIQUE rule is 2067 instead of 19.
        // failure() masks them back to choose the HRESULT.
        sqlite3_extended_result_codes(m_db, 1);
        // These three turn off the loading of extensions, refuse SQL features that can damage the
        // file on purpose, and keep views and triggers stored in the file from calling functions
        // not marked as harmless.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        // Set before the first statement, since even the check below may meet a file locked by
        // another program.
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // a file that is no database fails here, not at the first operation
        if (auto f = exec("SELECT count(*) FROM sqlite_schema")) return f;
        // the file serves one machine: a write-ahead log lets readers go on while a learner's
        // change is written, and a change waits for no disk flush (a power cut may lose the last
        // changes, never the file)
        if (auto f = exec("PRAGMA journal_mode=WAL")) return f;
        if (auto f = exec("PRAGMA synchronous=NORMAL")) return f;
        // freed pages are cleared where that costs no extra writes (a replaced workspace frees a megabyte)
        if (auto f = exec("PRAGMA secure_delete=FAST")) return f;
        return std::nullopt;
    }

    // Prepares, binds and steps one statement to its end. Nothing is executed before the checks
    // for an empty command and for a second statement are through.
    std::optional<Failure> Run(const std::u16string& sql, const std::vector<Value>& params, ResultSet* result,
                               int64_t* affected) override
    {
        std::string text = win32::Utf16ToUtf8(sql);
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        // tail is set to the first byte after the statement and points into text, which has to
        // stay alive for the check below.
        int rc = sqlite3_prepare_v2(m_db, text.c_str(), int(text.size()), &st, &tail);
        if (rc != SQLITE_OK) return failure(rc);
        struct Finalizer
        {
            sqlite3_stmt* s;
            ~Finalizer() { sqlite3_finalize(s); }
        } fin{st};
        // Preparing succeeds but gives no statement when the text is empty or holds just a
        // comment.
        if (!st) return Failure{DB_E_NOCOMMAND, {{u"SQLite", u"The command holds no statement."}}};
        // Blanks and semicolons may follow the statement, so "DELETE FROM t; " passes. Anything
        // else is refused, a trailing comment included.
        for (const char* p = tail; p && *p; ++p)
            if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';')
                return Failure{DB_E_ERRORSINCOMMAND, {{u"SQLite", u"A command holds one statement only."}}};
        // Gives an empty blob an address, because a null pointer would bind NULL instead of a blob
        // of length 0.
        static const unsigned char empty = 0;
        for (size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            // SQLite counts parameters from 1. Text lengths are in bytes, two for each UTF-16
            // unit.
            int at = int(i + 1);
            switch (v.kind) {
            case Value::Null: rc = sqlite3_bind_null(st, at); break;
            case Value::Int: rc = sqlite3_bind_int64(st, at, v.i); break;
            case Value::Real: rc = sqlite3_bind_double(st, at, v.d); break;
            // the values outlive the statement: no copies
            case Value::Text: rc = sqlite3_bind_text16(st, at, v.text.data(), int(v.text.size() * 2), SQLITE_STATIC); break;
            case Value::Blob:
                rc = sqlite3_bind_blob64(st, at, v.Bytes().empty() ? &empty : v.Bytes().data(), v.Bytes().size(),
                                         SQLITE_STATIC);
                break;
            }
            // More values than placeholders end here with a range error; placeholders that get no
            // value stay NULL.
            if (rc != SQLITE_OK) return failure(rc);
        }
        int columns = sqlite3_column_count(st);
        // The names are filled in before the first step, so a query without rows still reports its
        // columns.
        if (result) {
            result->columns.clear();
            result->rows.clear();
            for (int c = 0; c < columns; ++c) {
                const char* name = sqlite3_column_name(st, c);
                result->columns.push_back(win32::Utf8ToUtf16(name ? name : ""));
            }
        }
        // Steps to the end even when the caller wants no rows, because the statement has completed
        // only at SQLITE_DONE.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!result) continue;
            std::vector<Value> row(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                Value& v = row[size_t(c)];
                // SQLite types each value, not the column, so cells of one column may differ. The
                // type is read before the calls that may convert the value, since it is undefined
                // after a conversion.
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: v = Value::MakeInt(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT:
                    v.kind = Value::Real;
                    v.d = sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT: {
                    // The text is fetched before its length, so that the length is that of the
                    // UTF-16 form. It is in bytes without the terminator: 10 bytes are 5 units.
                    auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, c));
                    int n = sqlite3_column_bytes16(st, c);
                    v = Value::MakeText(p ? std::u16string(p, size_t(n) / 2) : std::u16string());
                    break;
                }
                case SQLITE_BLOB: {
                    // SQLite returns a null pointer for a blob of length 0, which becomes an empty
                    // vector.
                    auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, c));
                    int n = sqlite3_column_bytes(st, c);
                    v = Value::MakeBlob(p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>());
                    break;
                }
                // A NULL keeps the default-constructed Value.
                default: break;
                }
            }
            result->rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) return failure(rc);
        // Counts the rows that the latest INSERT, UPDATE or DELETE changed directly, not those
        // changed by triggers.
        if (affected) *affected = sqlite3_changes64(m_db);
        return std::nullopt;
    }

    // IMMEDIATE takes the write lock at the start, where the busy timeout can wait for it. A
    // transaction that begins by reading may be refused at once when it later tries to write.
    std::optional<Failure> Begin(bool write) override { return exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    std::optional<Failure> Commit() override { return exec("COMMIT"); }
    // Autocommit is on when no transaction is open. SQLite ends a transaction by itself after some
    // errors, such as a full disk, and a ROLLBACK would then fail.
    void Rollback() override
    {
        if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    std::optional<Failure> RunScript(const std::string& utf8) override { return exec(utf8.c_str()); }

    // The rowid comes first, before the table's own columns. There is no row lock to ask for:
    // SQLite lets one writer at a time into the whole file.
    std::u16string IdentitySelect(const std::u16string& table, const std::u16string& where) override
    {
        return u"SELECT _rowid_, * FROM " + table + (where.empty() ? u"" : u" WHERE " + where);
    }
    std::u16string IdentityCondition() override { return u"_rowid_ = ?"; }
    std::u16string InsertReturning() override { return u""; }
    // The value belongs to this connection's latest insert, so it must be read before the next
    // one. It stands in for the RETURNING clause that InsertReturning leaves empty.
    std::optional<Value> LastInsertIdentity() override { return Value::MakeInt(sqlite3_last_insert_rowid(m_db)); }

private:
    // Runs all statements in the text, drops their rows and stops at the first error.
    std::optional<Failure> exec(const char* sql)
    {
        int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return failure(rc);
        return std::nullopt;
    }

    // The message is that of the latest call on the handle, so this must run before any other. In
    // Run the Failure is built before the statement is finalized. The low byte is the basic code:
    // 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
    Failure failure(int rc) const
    {
        Failure f;
        int primary = rc & 0xFF;
        f.hr = primary == SQLITE_CONSTRAINT ? DB_E_INTEGRITYVIOLATION
               : primary == SQLITE_ERROR    ? DB_E_ERRORSINCOMMAND
                                            : E_FAIL;
        std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        f.records.push_back({u"SQLite", win32::Utf8ToUtf16(msg + " (SQLite code " + std::to_string(rc) + ")")});
        return f;
    }

    std::string m_path;
    sqlite3* m_db = nullptr;
};

}  // namespace

// Takes the file from "data source", the last one if there are several, and skips settings that
// mean nothing for a file. Others, such as a port or password, are refused so that a mistaken
// connection text is noticed. The file is not touched until Open.
std::unique_ptr<Connection> MakeSqliteConnection(const InitEntries& entries, Failure& failure)
{
    std::u16string path;
    for (const auto& [k, v] : entries) {
        if (k == u"data source") path = v;
        else if (k != u"provider" && k != u"persist security info" && k != u"integrated security") {
            failure = {E_INVALIDARG, {{u"SQLite", u"The connection setting \"" + k + u"\" does not apply to a database file."}}};
            return nullptr;
        }
    }
    if (path.empty()) {
        failure = {E_INVALIDARG, {{u"SQLite", u"The connection names no database file (\"Data Source\")."}}};
        return nullptr;
    }
    return std::make_unique<SqliteConnection>(win32::NativePath(path));
}

}  // namespace oledb

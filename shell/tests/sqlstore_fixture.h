/*
 * Builds a throwaway classroom database from the administrator's schema script and puts test
 * answers in place of the program's message boxes and login prompt. A test first calls Create,
 * which leaves a connection string; Run and Count then open connections of their own from it, so
 * they see what the program has really stored. Answers are queued in the dialog object before the
 * program asks, and the texts it showed are read back afterwards. Two small serialisable types
 * carry plain bytes through the archive code, so that stored scores and workspaces can be compared
 * byte for byte.
 */
#pragma once
// A classroom database for a test: an SQLite file or a database on the test's own PostgreSQL
// server, made from the schema scripts the administrator uses, and the holder that points at it.
#include "shell/configdocument.h"
#include "shell/oledbaccess.h"
#include "shell/userdatabase.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/oledb/testing/pgserver.h"
#include "platform/win32/codepage.h"
#include "resources/praxium.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace sqltest {

inline std::string u8(const CString& s) { return win32::Utf16ToUtf8(s.GetString()); }
inline std::u16string u16(const std::string& s) { return win32::Utf8ToUtf16(s); }

// The schema without its keys, for the cases that need duplicate rows.
inline std::string withoutKeys(std::string script)
{
    std::string out;
    size_t pos = 0;
    while (pos < script.size()) {
        size_t end = script.find('\n', pos);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(pos, end - pos);
        pos = end + 1;
        // Constraints on a line of their own are dropped whole. This test must come before the
        // inline one below, which would otherwise cut " PRIMARY KEY" out and leave the column list
        // in brackets behind.
        if (line.find("UNIQUE (") != std::string::npos || line.find("PRIMARY KEY (") != std::string::npos) {
            // the column before ends with a comma that must go
            while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
            if (!out.empty() && out.back() == ',') out.pop_back();
            out += "\n";
            continue;
        }
        size_t k = line.find(" PRIMARY KEY");
        if (k != std::string::npos) line.erase(k, 12);
        // An inline key loses just its 12 characters: "ID TEXT PRIMARY KEY," becomes "ID TEXT,".
        out += line + "\n";
    }
    return out;
}

class Database
{
public:
    // kind "sqlite" or "postgresql"; keyed false: the schema without keys.
    bool Create(const std::string& kind, bool keyed, std::string& error)
    {
        // Process id and counter together keep names apart, both between tests of one run and
        // between test processes running at once.
        static int counter = 0;
        m_kind = kind;
        std::string name = "s" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        std::string schema = oledb::testing::ReadTextFile(std::string(PRAXIUM_TEST_SOURCE_DIR) + "/resources/sql/" +
                                                          (kind == "sqlite" ? "sqlite.sql" : "postgresql.sql"));
        if (schema.empty()) {
            error = "schema script missing";
            return false;
        }
        if (!keyed) schema = withoutKeys(schema);
        if (kind == "sqlite") {
            m_dir = std::filesystem::temp_directory_path() / ("praxium-sql-" + name);
            std::filesystem::create_directories(m_dir);
            std::string file = (m_dir / "classroom.db").string();
            if (!oledb::testing::CreateSqliteDatabase(file, schema, error)) return false;
            m_init = u"Provider=SQLite;Data Source=\"" + u16(file) + u"\"";
            return true;
        }
        m_server = oledb::testing::SharedPgServer(error);
        if (!m_server) return false;
        m_db = name;
        if (!m_server->CreateDatabase(name, error) || !m_server->RunScript(name, schema, error)) return false;
        m_init = m_server->ConnectionString(name);
        return true;
    }
    ~Database()
    {
        // Set for SQLite alone. The error_code overload keeps a failed removal from throwing out
        // of the destructor.
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    // Statements of the test's own, outside the program's code.
    void Run(const std::string& sql)
    {
        // A failed ASSERT here leaves Run but not the calling test, which goes on with the failure
        // recorded.
        CComPtr<IDBInitialize> ds;
        ASSERT_EQ(OpenDataSource(CString(m_init.c_str()), &ds), S_OK);
        ASSERT_EQ(oledb::ExecuteScript(ds, sql.c_str()), S_OK) << sql;
    }
    // How many rows a query gives.
    int Count(const std::u16string& where)
    {
        CComPtr<IDBInitialize> ds;
        EXPECT_EQ(OpenDataSource(CString(m_init.c_str()), &ds), S_OK);
        // Despite its name the parameter is a whole SELECT. The layout is empty because rows are
        // counted, not read.
        CSqlQuery q(ds);
        q.Open(where.c_str(), {}, CRowLayout());
        int n = 0;
        char buf[8];
        while (q.Fetch(buf)) ++n;
        return n;
    }
    const std::u16string& Init() const { return m_init; }
    const std::string& Kind() const { return m_kind; }
    oledb::testing::PgServer* Server() const { return m_server; }

private:
    std::string m_kind, m_db;
    std::filesystem::path m_dir;
    std::u16string m_init;
    // Shared with other tests and not deleted here; null for SQLite.
    oledb::testing::PgServer* m_server = nullptr;
};

// Message boxes and the login dialog answered by the test.
class Dialogs
{
public:
    Dialogs()
    {
        // Both hooks capture this, so the object must stay where it is, and the destructor must
        // unset them before the members are gone.
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            shown.push_back(u8(r.text));
            return IDOK;
        });
        SetPromptLoginHook([this](CString& name, CString& password) {
            ++prompts;
            // An empty queue acts as Cancel, yet the prompt has already been counted.
            if (typed.empty()) return false;
            name = typed.front().first.c_str();
            password = typed.front().second.c_str();
            typed.pop_front();
            return true;
        });
    }
    ~Dialogs()
    {
        AfxSetMessageBoxHook(nullptr);
        SetPromptLoginHook(nullptr);
    }
    bool Shown(const std::string& part) const
    {
        for (const auto& s : shown)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    std::string All() const
    {
        std::string a;
        for (const auto& s : shown) a += "[" + s + "] ";
        return a;
    }
    std::vector<std::string> shown;
    std::deque<std::pair<std::u16string, std::u16string>> typed;
    int prompts = 0;
};

struct Scores : CObject
{
    std::string bytes;
    void Serialize(CArchive& ar) override
    {
        // The format is a DWORD length and then the bytes; serialised() in the tests builds the
        // same layout by hand.
        if (ar.IsStoring()) {
            ar << DWORD(bytes.size());
            ar.Write(bytes.data(), UINT(bytes.size()));
        } else {
            DWORD n = 0;
            ar >> n;
            bytes.assign(n, '\0');
            ar.Read(bytes.data(), n);
        }
    }
};

struct BlobDocument : CDocument
{
    std::string bytes;
    void Serialize(CArchive& ar) override
    {
        // Works in both directions: storing copies the same bytes back, loading replaces them with
        // what was read.
        Scores s;
        s.bytes = bytes;
        s.Serialize(ar);
        bytes = s.bytes;
    }
};

}  // namespace sqltest

#pragma once
// A throwaway PostgreSQL server for tests and benchmarks: its own data and socket folders under
// the temporary folder, a free port on loopback, a role with a password. Never the machine's own
// cluster. Run as root, the server runs as the "postgres" system user (the server refuses root).
// The server dies with the process that started it, also when that process is killed.
#include <string>

namespace oledb::testing {

class PgServer
{
public:
    PgServer() = default;
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;
    ~PgServer() { Stop(); }

    // Creates the cluster and starts the server; false with the reason when it cannot.
    bool Start(std::string& error);
    // Fast shutdown, then the folders go.
    void Stop();
    bool Running() const { return m_pid > 0; }

    int Port() const { return m_port; }
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }

    // A new, empty database of that name (letters, digits and '_').
    bool CreateDatabase(const std::string& name, std::string& error);
    // Runs a script in a database of this server.
    bool RunScript(const std::string& database, const std::string& script, std::string& error);
    // The configuration's connection text for a database of this server.
    std::u16string ConnectionString(const std::string& database) const;

private:
    std::string m_base;
    std::string m_user = "praxium_test";
    std::string m_password;
    int m_port = 0;
    int m_pid = 0;
};

// One server per test process, started at the first call and stopped at exit. Fails the
// caller's test (by an empty error text check) when it cannot start.
PgServer* SharedPgServer(std::string& error);

// Runs a script in an SQLite database file, creating the file.
bool CreateSqliteDatabase(const std::string& path, const std::string& script, std::string& error);

// A text file's content ("" when it cannot be read).
std::string ReadTextFile(const std::string& path);

}  // namespace oledb::testing

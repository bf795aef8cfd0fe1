/*
 * Runs a throwaway PostgreSQL server on the loopback address for tests, and creates SQLite files
 * for them. Start builds a private folder under /tmp, fills it with a copy of a cached cluster or
 * a fresh initdb, launches the server on a free port and gives its role a random password.
 * CreateDatabase, RunScript and ConnectionString depend on the port and password that Start has
 * set. Stop ends the server and then deletes the folder. SharedPgServer keeps one server for the
 * whole process.
 */
#include "platform/oledb/testing/pgserver.h"

#include "platform/oledb/oledb.h"
#include "platform/win32/codepage.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace oledb::testing {
namespace {

std::string findBin()
{
    // Paths are compared as text, so .../16/bin wins over .../15/bin. Without the folder the
    // result is empty, which Start reports as not installed.
    std::string best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        fs::path bin = e.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "postgres") && bin.string() > best) best = bin.string();
    }
    return best;
}

// The account for child processes; while switchUser is false they keep the caller's own.
struct RunAs
{
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// initdb and postgres refuse to run as root, so a root process picks another account for them. Any
// other user runs them as itself.
RunAs runAs()
{
    RunAs r;
    if (geteuid() != 0) return r;
    for (const char* name : {"postgres", "nobody"})
        if (passwd* pw = getpwnam(name)) {
            r.switchUser = true;
            r.uid = pw->pw_uid;
            r.gid = pw->pw_gid;
            return r;
        }
    return r;
}

// Starts the program as the server's user with its output in the log; the child gets SIGQUIT
// (the server's immediate shutdown) when this process ends.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, const RunAs& as)
{
    // Taken before the fork, so the child can tell below whether its parent is still the same.
    pid_t parent = getpid();
    pid_t pid = fork();
    // The parent returns here, also with -1 when the fork failed. All below runs in the child,
    // which must end in execv or _exit and not return into the caller's code.
    if (pid != 0) return pid;
    // Opened before the change of user, with the caller's rights, since the other account may not
    // be allowed to write there.
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (as.switchUser && (setgroups(0, nullptr) != 0 || setgid(as.gid) != 0 || setuid(as.uid) != 0)) _exit(126);
    // set after the change of user, which clears it
    prctl(PR_SET_PDEATHSIG, SIGQUIT);
    // If the parent ended before prctl took effect, no signal would come, and the child would run
    // on alone.
    if (getppid() != parent) _exit(125);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // There is no search through PATH, so the first argument must be a full path. execv returns
    // only when it fails, and 127 then reports that.
    execv(args[0], args.data());
    _exit(127);
}

// Waits at most the time given; the child is killed when it takes longer.
int waitFor(pid_t pid, std::chrono::milliseconds limit)
{
    // Returns the exit code, 128 plus the signal number for a child ended by a signal (137 for
    // SIGKILL), or -1 when time ran out.
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise stay as a zombie.
    waitpid(pid, &status, 0);
    return -1;
}

// Binding to port 0 lets the kernel choose a free port, which is then read back. The socket is
// closed before the server binds the port, so another program can take it in between; Start
// therefore makes several attempts. Returns 0 on failure.
int freePort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

std::string randomHex(size_t n)
{
    // Each character takes the low four bits of one random byte: A7 gives "7". With hex digits
    // alone, the result needs no escaping in SQL or in a connection string.
    std::ifstream r("/dev/urandom", std::ios::binary);
    std::string out;
    static const char* hex = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) out += hex[uint8_t(r.get()) & 15];
    return out;
}

// Folders of earlier runs whose process is gone.
void removeStale()
{
    // The cluster templates share the name prefix but are kept, since later runs copy them.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/tmp", ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind("praxium-pg-", 0) != 0 || name.rfind("praxium-pg-template-", 0) == 0) continue;
        std::ifstream in(e.path() / "owner.pid");
        int pid = 0;
        // Signal 0 sends nothing and just tests whether the process exists. An error other than
        // ESRCH, such as a lack of permission, means that it is alive. A folder without a readable
        // process id counts as stale.
        if (!(in >> pid) || pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) fs::remove_all(e.path(), ec);
    }
}

// A cluster made once and copied for every server (initdb takes seconds, a copy a fraction).
// It lives in the temporary folder under the server user's id; a folder of that name that the
// user does not own alone is not used.
std::string clusterTemplate(const std::string& bin, const RunAs& as, const std::string& user)
{
    // The template belongs to the account that runs the server, the lock file to the one running
    // this process.
    uid_t uid = as.switchUser ? as.uid : geteuid();
    // The name ends in the server's version folder: /usr/lib/postgresql/16/bin with user id 1000
    // gives /tmp/praxium-pg-template-1000-16. Clusters of different major versions are not
    // interchangeable.
    std::string dir = "/tmp/praxium-pg-template-" + std::to_string(uid) + "-" + fs::path(bin).parent_path().filename().string();
    // The lock is a file beside the folder, because the folder itself may be deleted and made
    // again while the lock is held.
    int fd = open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return "";
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        close(fd);
        return "";
    }
    // Longer than the 90 seconds that initdb gets below, so a waiting process can outlast another
    // one that is building the template.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool locked = false;
    while (!(locked = flock(fd, LOCK_EX | LOCK_NB) == 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Stays empty when no template can be had; Start then runs initdb for its own folder.
    std::string result;
    if (locked) {
        struct stat d{};
        bool exists = lstat(dir.c_str(), &d) == 0;
        // lstat does not follow a link, so a link in the folder's place fails the directory test.
        // Mode 0700 & 077 is 0 and passes; 0755 & 077 is 055 and does not.
        bool trusted = exists && S_ISDIR(d.st_mode) && d.st_uid == uid && (d.st_mode & 077) == 0;
        if (trusted && fs::exists(dir + "/praxium-ready")) result = dir;
        else if (!exists || trusted) {
            std::error_code ec;
            fs::remove_all(dir, ec);
            // No password goes into the template; Start sets one after copying. A folder that
            // fails the ownership test above is neither used nor deleted.
            pid_t init = spawn({bin + "/initdb", "-D", dir, "-U", user, "--auth-local=trust", "--auth-host=scram-sha-256",
                                "-E", "UTF8", "--no-locale", "-N", "--no-instructions"},
                               "/dev/null", as);
            if (waitFor(init, std::chrono::seconds(90)) == 0) {
                // Written after initdb has succeeded, so a folder left half made by an interrupted
                // run lacks the mark and is built again.
                std::ofstream(dir + "/praxium-ready") << "1\n";
                result = dir;
            }
        }
        flock(fd, LOCK_UN);
    }
    close(fd);
    return result;
}

// The name is put into SQL without quotes, which is why so few characters are allowed. The server
// would fold capitals to lower case, and it cuts names longer than 63 bytes.
bool validName(const std::string& n)
{
    if (n.empty() || n.size() > 60) return false;
    for (char c : n)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

// A file that cannot be opened gives an empty text, so error messages can be put together without
// a check.
std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A second call on a running server returns true at once. After a failure part of the folder may
// remain; Stop removes it, as SharedPgServer does.
bool PgServer::Start(std::string& error)
{
    if (m_pid > 0) return true;
    std::string bin = findBin();
    if (bin.empty()) {
        error = "The PostgreSQL server programs are not installed (initdb, postgres): run scripts/install-deps.sh.";
        return false;
    }
    removeStale();
    // mkdtemp replaces the X's in place and creates the folder with access for its owner alone.
    char tmpl[] = "/tmp/praxium-pg-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error = "No temporary folder for the test server.";
        return false;
    }
    m_base = tmpl;
    // Lets removeStale in a later run see whether this process is still alive.
    std::ofstream(m_base + "/owner.pid") << getpid() << "\n";
    RunAs as = runAs();
    std::string sock = m_base + "/sock", data = m_base + "/data", pw = m_base + "/pw", log = m_base + "/server.log";
    fs::create_directories(sock);
    m_password = randomHex(20);
    {
        // The block closes the stream, so the password is in the file before initdb reads it.
        std::ofstream(pw) << m_password << "\n";
    }
    chmod(pw.c_str(), 0600);
    // Root created the folder for itself alone, so the server's account could not enter it without
    // this.
    if (as.switchUser) {
        for (const std::string& p : {m_base, sock, pw}) {
            if (chown(p.c_str(), as.uid, as.gid) != 0) {
                error = "Cannot hand the test server's folder to its user.";
                return false;
            }
        }
    }
    std::string templ = clusterTemplate(bin, as, m_user);
    bool copied = false;
    if (!templ.empty()) {
        // Copying as the server's user makes that user the owner of the files, and -a keeps their
        // modes. postgres refuses a data folder that belongs to someone else or is open to others.
        pid_t cp = spawn({"/bin/cp", "-a", templ, data}, m_base + "/initdb.log", as);
        copied = waitFor(cp, std::chrono::seconds(60)) == 0;
    }
    if (!copied) {
        std::error_code ec;
        // initdb refuses a folder that is not empty, so the remains of a failed copy have to go
        // first.
        fs::remove_all(data, ec);
        pid_t init = spawn({bin + "/initdb", "-D", data, "-U", m_user, "--pwfile=" + pw, "--auth-local=trust",
                            "--auth-host=scram-sha-256", "-E", "UTF8", "--no-locale", "-N", "--no-instructions"},
                           m_base + "/initdb.log", as);
        int rc = waitFor(init, std::chrono::seconds(60));
        if (rc != 0) {
            fs::remove(pw);
            error = "initdb failed (" + std::to_string(rc) + "): " + ReadTextFile(m_base + "/initdb.log");
            return false;
        }
    }
    fs::remove(pw);
    for (int attempt = 0; attempt < 3 && m_pid <= 0; ++attempt) {
        m_port = freePort();
        // The data is thrown away after the tests, so everything that protects it from a crash is
        // turned off for speed. The Unix socket goes into the private folder.
        pid_t pid = spawn({bin + "/postgres", "-D", data, "-p", std::to_string(m_port), "-k", sock, "-c",
                           "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "synchronous_commit=off", "-c",
                           "full_page_writes=off", "-c", "shared_buffers=16MB", "-c", "max_connections=30", "-c",
                           "max_wal_senders=0", "-c", "wal_level=minimal", "-c", "autovacuum=off"},
                          log, as);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string port = std::to_string(m_port);
        const char* keys[] = {"host", "port", "dbname", "connect_timeout", nullptr};
        const char* values[] = {"127.0.0.1", port.c_str(), "postgres", "2", nullptr};
        bool up = false, died = false;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // Collects a server that ended early, for example because its port was taken. died
            // then prevents a signal to a process id that may already belong to another process.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                died = true;
                break;
            }
            // A ping tests whether the server accepts connections and needs no user or password.
            if (PQpingParams(keys, values, 0) == PQPING_OK) {
                up = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (up) m_pid = pid;
        else if (!died) {
            // Still running but not ready after 30 seconds. It must be gone before the next
            // attempt, since two servers cannot share one data folder.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (m_pid <= 0) {
        error = "The test server did not start: " + ReadTextFile(log);
        return false;
    }
    if (copied) {
        // the copied cluster's role gets this server's own password, over the private socket
        std::string port = std::to_string(m_port);
        const char* keys[] = {"host", "port", "dbname", "user", "connect_timeout", nullptr};
        // A host that begins with a slash is the folder of a Unix socket. The cluster was made
        // with trust for local connections, so this works before the role has a password; TCP
        // connections need one.
        const char* values[] = {sock.c_str(), port.c_str(), "postgres", m_user.c_str(), "5", nullptr};
        PGconn* c = PQconnectdbParams(keys, values, 0);
        bool ok = PQstatus(c) == CONNECTION_OK;
        if (ok) {
            PGresult* r = PQexec(c, ("ALTER ROLE " + m_user + " PASSWORD '" + m_password + "'").c_str());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        // The message belongs to the connection, so it is copied before PQfinish.
        if (!ok) error = std::string("Cannot set the test role's password: ") + PQerrorMessage(c);
        PQfinish(c);
        if (!ok) {
            Stop();
            return false;
        }
    }
    return true;
}

// The server goes first because it still writes to the folder. With m_pid and m_base reset, a
// second call finds nothing to do.
void PgServer::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGINT);  // fast shutdown: the sessions end, nothing is kept
        // A server that has not ended after ten seconds is killed by waitFor.
        if (waitFor(m_pid, std::chrono::seconds(10)) < 0) {}
        m_pid = 0;
    }
    if (!m_base.empty()) {
        std::error_code ec;
        fs::remove_all(m_base, ec);
        m_base.clear();
    }
}

namespace {

// Closes the connection on every way out of a function, also after a failed attempt.
struct PgConn
{
    PGconn* c = nullptr;
    ~PgConn()
    {
        if (c) PQfinish(c);
    }
};

// Connects over TCP with the password, the same way as the connection string does. conn receives
// the handle even on failure and releases it.
bool connectTo(const PgServer& s, const std::string& db, PgConn& conn, std::string& error)
{
    std::string port = std::to_string(s.Port());
    const char* keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", nullptr};
    const char* values[] = {"127.0.0.1", port.c_str(), db.c_str(), s.User().c_str(), s.Password().c_str(), "5", nullptr};
    conn.c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn.c) != CONNECTION_OK) {
        error = PQerrorMessage(conn.c);
        return false;
    }
    // Without this, notices such as the one for dropping a database that does not exist would be
    // printed to stderr.
    PQclear(PQexec(conn.c, "SET client_min_messages = warning"));
    return true;
}

// The text may hold several statements; an empty one counts as a success.
bool exec(PGconn* c, const std::string& sql, std::string& error)
{
    PGresult* r = PQexec(c, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
    return ok;
}

}  // namespace

bool PgServer::CreateDatabase(const std::string& name, std::string& error)
{
    if (!validName(name)) {
        error = "bad database name";
        return false;
    }
    // Connects to the "postgres" database, since a session cannot drop the one it is connected to.
    PgConn conn;
    if (!connectTo(*this, "postgres", conn, error)) return false;
    // Sent as two commands because neither may run inside a transaction, and several statements in
    // one text would form one.
    return exec(conn.c, "DROP DATABASE IF EXISTS " + name, error) && exec(conn.c, "CREATE DATABASE " + name, error);
}

bool PgServer::RunScript(const std::string& database, const std::string& script, std::string& error)
{
    PgConn conn;
    return connectTo(*this, database, conn, error) && exec(conn.c, script, error);
}

// Needs a started server, for the port and the password. MakePostgresConnection translates these
// names into libpq's.
std::u16string PgServer::ConnectionString(const std::string& database) const
{
    std::string s = "Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + std::to_string(m_port) +
                    ";Initial Catalog=" + database + ";User ID=" + m_user + ";Password=\"" + m_password +
                    "\";Connect Timeout=5";
    return win32::Utf8ToUtf16(s);
}

PgServer* SharedPgServer(std::string& error)
{
    static std::unique_ptr<PgServer> server;
    static std::string startError;
    // One attempt is made per process. After a failure, later calls return null with the
    // remembered error instead of waiting for another start.
    static bool tried = false;
    if (!tried) {
        tried = true;
        server = std::make_unique<PgServer>();
        if (!server->Start(startError)) {
            server->Stop();
            server.reset();
        }
    }
    error = startError;
    return server.get();
}

bool CreateSqliteDatabase(const std::string& path, const std::string& script, std::string& error)
{
    {
        // The provider does not create files, so this does. Append mode leaves the content of an
        // existing file alone, and SQLite accepts an empty file as an empty database.
        std::ofstream create(path, std::ios::binary | std::ios::app);
        if (!create) {
            error = "cannot create " + path;
            return false;
        }
    }
    // The quotes keep a semicolon in the path from ending the value.
    std::u16string init = u"Provider=SQLite;Data Source=\"" + win32::Utf8ToUtf16(path) + u"\"";
    CComPtr<IDataInitialize> service;
    CComPtr<IUnknown> ds;
    CComPtr<IDBInitialize> dbInit;
    HRESULT hr = CoCreateInstance(CLSID_MSDAINITIALIZE, nullptr, CLSCTX_INPROC_SERVER, IID_IDataInitialize,
                                  reinterpret_cast<void**>(&service));
    // Each step runs only if the one before succeeded, so hr keeps the first failure.
    if (SUCCEEDED(hr)) hr = service->GetDataSource(nullptr, CLSCTX_INPROC_SERVER, init.c_str(), IID_IDBInitialize, &ds);
    if (SUCCEEDED(hr)) hr = ds->QueryInterface(IID_IDBInitialize, reinterpret_cast<void**>(&dbInit));
    if (SUCCEEDED(hr)) hr = dbInit->Initialize();
    if (SUCCEEDED(hr)) hr = ExecuteScript(dbInit, script.c_str());
    if (FAILED(hr)) {
        // Takes the error object that the failed call left for this thread. Without one, or
        // without a description, the message ends after the fixed text.
        CComPtr<IErrorInfo> info;
        GetErrorInfo(0, &info);
        CComBSTR d;
        if (info) info->GetDescription(&d);
        error = "SQLite script failed: " + (d ? win32::Utf16ToUtf8(std::u16string_view(d, d.Length())) : std::string());
        return false;
    }
    return true;
}

}  // namespace oledb::testing

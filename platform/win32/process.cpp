/*
 * Starts child processes with posix_spawn and follows them by polling waitpid, without a signal
 * handler or a helper thread. A command line is split into arguments, these are converted to UTF-8
 * and spawned, and the record returned keeps the pid and later the exit code. Waiting, asking for
 * the code, terminating and closing all learn the child's state through the same poll. A handle
 * closed while its child runs leaves the pid in a locked list that later spawns and closes sweep.
 * Records have no lock, so calls on one handle must not overlap, and none may follow its closing.
 */
#include "platform/win32/process.h"

#include "platform/win32/codepage.h"
#include "platform/win32/kernel.h"

#include <chrono>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace win32 {

struct ProcessRecord
{
    pid_t pid = 0;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
};

namespace {

std::mutex g_orphanLock;
std::vector<pid_t> g_orphans;

// Children whose handles were closed while they ran are collected whenever we spawn or close.
void ReapOrphans()
{
    std::lock_guard lk(g_orphanLock);
    for (auto it = g_orphans.begin(); it != g_orphans.end();) {
        int status = 0;
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        // A result of 0 means still running and keeps the entry. ECHILD means that there is no
        // such child left to collect, so the entry goes too.
        if (r == *it || (r < 0 && errno == ECHILD)) it = g_orphans.erase(it);
        else ++it;
    }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view s)
{
    std::vector<std::u16string> out;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && IsBlank(s[i])) ++i;
    if (i >= n) return out;
    // the program name: quotes delimit it and backslashes are plain
    std::u16string first;
    if (s[i] == u'"') {
        ++i;
        while (i < n && s[i] != u'"') first += s[i++];
        // The closing quote ends the program name even without a blank after it: "a b"c gives the
        // program a b and a first argument c.
        if (i < n) ++i;
    } else {
        while (i < n && !IsBlank(s[i])) first += s[i++];
    }
    out.push_back(first);
    while (true) {
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n) break;
        std::u16string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(s[i]))) {
            if (s[i] == u'\\') {
                size_t slashes = 0;
                while (i < n && s[i] == u'\\') ++slashes, ++i;
                if (i < n && s[i] == u'"') {
                    // Half of the backslashes are kept. After an even number the quote is left for
                    // the next round, where it opens or closes a group; after an odd number it is
                    // taken here as text. So a\\\"b, with three backslashes, becomes a\"b.
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, u'\\');
                }
                continue;
            }
            if (s[i] == u'"') {
                if (quoted && i + 1 < n && s[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                    continue;
                }
                // Quotes may switch grouping in the middle of an argument: ab"c d"e is the single
                // argument abc de. A pair with nothing inside still yields an empty argument.
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += s[i++];
        }
        out.push_back(arg);
    }
    return out;
}

std::vector<std::u16string> SplitArguments(std::u16string_view arguments)
{
    // a placeholder program name, so that the first argument follows the arguments' rules
    std::u16string line = u"x ";
    line += arguments;
    std::vector<std::u16string> out = SplitCommandLine(line);
    // The placeholder guarantees a first entry, so the erase is valid even for empty arguments,
    // and the result is then empty.
    out.erase(out.begin());
    return out;
}

HPROCESS CreateProcess(std::u16string_view commandLine, DWORD* error)
{
    return CreateProcessIn(commandLine, {}, error);
}

HPROCESS CreateProcessIn(std::u16string_view commandLine, std::u16string_view directory, DWORD* error)
{
    return CreateProcessWithArguments(SplitCommandLine(commandLine), directory, error);
}

HPROCESS CreateProcessWithArguments(const std::vector<std::u16string>& args, std::u16string_view directory, DWORD* error)
{
    ReapOrphans();
    auto fail = [&](DWORD code) -> HPROCESS {
        if (error) *error = code;
        return nullptr;
    };
    if (args.empty() || args[0].empty()) return fail(2);
    std::vector<std::string> utf8;
    for (auto& a : args) utf8.push_back(Utf16ToUtf8(a));
    // paths from stored settings may use backslashes
    for (char& c : utf8[0])
        if (c == '\\') c = '/';
    // argv points into the strings of utf8, which must not be changed or resized from here until
    // the spawn returns.
    std::vector<char*> argv;
    for (auto& a : utf8) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // only the standard streams reach the child, whatever a library left open
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string folder = Utf16ToUtf8(directory);
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (!folder.empty()) {
        // Checked before the spawn because a failed change of folder would come back as the same
        // kind of error as a missing program, and the caller could not tell 3 from 2.
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            posix_spawn_file_actions_destroy(&actions);
            return fail(3);
        }
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // A signal mask and ignored signals survive an exec, so without these flags the child would
    // inherit whatever the calling thread had blocked or the process ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // glibc runs the child until its exec and returns the exec's error, so a program that cannot
    // start gives an error here and never a handle to a failed child
    int rc = utf8[0].find('/') == std::string::npos
                 ? ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                 : ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        return fail(rc == ENOENT || rc == ENOTDIR ? 2 : rc == EACCES || rc == EPERM ? 5 : rc == ENOEXEC ? 193 : 2);
    }
    auto* p = new ProcessRecord;
    p->pid = pid;
    if (error) *error = 0;
    return p;
}

// Asks without blocking whether the child has ended and reaps it if so. Reaping frees the pid for
// reuse by the system, so once ended is set the pid is not touched again.
static bool Poll(ProcessRecord* p)
{
    if (p->ended) return true;
    int status = 0;
    pid_t r = ::waitpid(p->pid, &status, WNOHANG);
    if (r == p->pid) {
        p->ended = true;
        // An exit with 3 gives 3, and a child ended by SIGKILL, signal 9, gives 137. Both forms
        // stay below 259, so an ended child is not mistaken for STILL_ACTIVE.
        p->exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                        : WIFSIGNALED(status) ? 128 + static_cast<DWORD>(WTERMSIG(status)) : 1;
    } else if (r < 0 && errno == ECHILD) {
        p->ended = true;
        // The status was collected elsewhere and is lost, so a plain failure code is given.
        p->exitCode = 1;
    }
    return p->ended;
}

DWORD WaitForProcess(HPROCESS p, DWORD ms)
{
    if (!p) return WAIT_OBJECT_0;
    const auto start = std::chrono::steady_clock::now();
    // The pause in microseconds doubles from 200 to 6400 and stays there, so short waits end
    // quickly and long ones cost little; a timeout can be overrun by about one pause. With ms 0
    // the child is polled once, and 0xFFFFFFFF waits without limit.
    useconds_t pause = 200;
    while (!Poll(p)) {
        if (ms != 0xFFFFFFFF &&
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms))
            return WAIT_TIMEOUT;
        ::usleep(pause);
        if (pause < 5000) pause *= 2;
    }
    return WAIT_OBJECT_0;
}

DWORD GetExitCodeProcess(HPROCESS p)
{
    if (!p) return 1;
    Poll(p);
    return p->exitCode;
}

int GetProcessId(HPROCESS p) { return p ? p->pid : 0; }

BOOL TerminateProcess(HPROCESS p, UINT)
{
    // The poll comes first: a child not yet reaped still holds its pid, so the kill below reaches
    // that child and not a later process of the same number.
    if (!p || Poll(p)) return FALSE;
    return ::kill(p->pid, SIGKILL) == 0 ? TRUE : FALSE;
}

void CloseProcessHandle(HPROCESS p)
{
    if (!p) return;
    // The lock must be released at the end of this block, since ReapOrphans takes the same
    // non-recursive mutex.
    if (!Poll(p)) {
        std::lock_guard lk(g_orphanLock);
        g_orphans.push_back(p->pid);
    }
    delete p;
    ReapOrphans();
}

}  // namespace win32

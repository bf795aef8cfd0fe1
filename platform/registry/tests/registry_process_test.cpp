// Several processes share the hive files.
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace win32;

namespace {

LONG putText(HKEY k, const std::u16string& name, const std::u16string& s)
{
    return RegSetValueEx(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                         static_cast<DWORD>((s.size() + 1) * sizeof(char16_t)));
}

std::u16string readText(HKEY k, const char16_t* name)
{
    char16_t buf[64] = {};
    DWORD size = sizeof buf - 2;
    if (RegQueryValueEx(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS) return u"<none>";
    return buf;
}

std::u16string num(int i) { return win32::Utf8ToUtf16(std::to_string(i)); }

// Runs body in a child process; its result is the child's exit status (0: all went well).
// A child that does not end within the time-out is killed and counts as failed.
int inChild(const std::function<int()>& body, int startFd = -1)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (startFd >= 0) {
            char c;
            if (::read(startFd, &c, 1) != 1) ::_exit(100);
        }
        ::_exit(body());
    }
    return pid;
}

int waitChild(pid_t pid)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

constexpr int kWrites = 40;

int writeMany(const char16_t* prefix)
{
    HKEY k = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return 1;
    for (int i = 0; i < kWrites; ++i) {
        if (putText(k, prefix + num(i), num(i)) != ERROR_SUCCESS) return 2;
        HKEY sub = nullptr;
        if (RegCreateKeyEx(k, (prefix + num(i)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) !=
            ERROR_SUCCESS)
            return 3;
        RegCloseKey(sub);
    }
    RegCloseKey(k);
    return 0;
}

// The test program doubles as a writer of its own: started with REGISTRY_TEST_WRITER=user or
// machine, it sets Software\Coherent\v to each line of its standard input and answers each
// with a line once the write has returned.
const bool g_writerProcess = [] {
    const char* which = std::getenv("REGISTRY_TEST_WRITER");
    if (!which) return false;
    HKEY root = std::strcmp(which, "machine") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY k = nullptr;
    if (RegCreateKeyEx(root, u"Software\\Coherent", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        ::_exit(1);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\n")] = 0;
        std::puts(putText(k, u"v", win32::Utf8ToUtf16(line)) == ERROR_SUCCESS ? "ok" : "failed");
        std::fflush(stdout);
    }
    ::_exit(0);
}();

// A writer in a process of its own (the test program started again), fed through pipes.
class WriterProcess
{
public:
    explicit WriterProcess(const char* which)
    {
        int in[2], out[2];
        // close-on-exec: the writer must hold no end of its input but its own, or it never sees the end
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::setenv("REGISTRY_TEST_WRITER", which, 1);
            char self[] = "/proc/self/exe";
            char* argv[] = {self, nullptr};
            ::execv(self, argv);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_to = ::fdopen(in[1], "w");
        m_from = ::fdopen(out[0], "r");
    }
    ~WriterProcess()
    {
        if (m_to) std::fclose(m_to);  // the writer ends at the end of its input
        if (m_pid > 0) waitChild(m_pid);
        if (m_from) std::fclose(m_from);
    }
    // Returns once the other process has written the value.
    bool Write(const std::string& value)
    {
        if (!m_to || !m_from) return false;
        std::fprintf(m_to, "%s\n", value.c_str());
        std::fflush(m_to);
        char answer[16] = {};
        return std::fgets(answer, sizeof answer, m_from) && std::strcmp(answer, "ok\n") == 0;
    }

private:
    pid_t m_pid = -1;
    std::FILE* m_to = nullptr;
    std::FILE* m_from = nullptr;
};

}  // namespace

// Reads that find the hive unchanged make no system call; a value that another process has
// written is still seen by the very next read, through an open handle and through a new one.
TEST(RegistryProcesses, AValueAnotherProcessWroteIsSeenAtTheNextRead)
{
    ProgramLooks looks;  // the change counter alone tells
    for (const char* which : {"user", "machine"}) {
        SCOPED_TRACE(which);
        TempRegistry reg;
        HKEY root = std::strcmp(which, "machine") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyEx(root, u"Software\\Coherent", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(putText(k, u"v", u"start"), ERROR_SUCCESS);
        WriterProcess writer(which);
        for (int i = 0; i < 100; ++i) {
            for (int warm = 0; warm < 3; ++warm) ASSERT_EQ(readText(k, u"v"), i ? num(i - 1) : u"start");
            ASSERT_TRUE(writer.Write(std::to_string(i)));
            ASSERT_EQ(readText(k, u"v"), num(i)) << "round " << i;
            HKEY fresh = nullptr;
            ASSERT_EQ(RegOpenKeyEx(root, u"Software\\Coherent", 0, KEY_READ, &fresh), ERROR_SUCCESS);
            EXPECT_EQ(readText(fresh, u"v"), num(i));
            RegCloseKey(fresh);
        }
        RegCloseKey(k);
    }
}

TEST(RegistryProcesses, ConcurrentWritersKeepEachOthersChanges)
{
    TempRegistry reg;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t a = inChild([] { return writeMany(u"a"); }, start[0]);
    pid_t b = inChild([] { return writeMany(u"b"); }, start[0]);
    ASSERT_EQ(::write(start[1], "go", 2), 2);  // both start at once
    EXPECT_EQ(waitChild(a), 0);
    EXPECT_EQ(waitChild(b), 0);
    ::close(start[0]);
    ::close(start[1]);

    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD subs = 0, values = 0;
    ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, &subs, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kWrites);
    EXPECT_EQ(subs, 2u * kWrites);
    EXPECT_EQ(readText(k, u"a17"), u"17");
    EXPECT_EQ(readText(k, u"b39"), u"39");
    RegCloseKey(k);
}

TEST(RegistryProcesses, AnOpenHandleSeesWhatAnotherProcessWrote)
{
    TempRegistry reg;
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Seen", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(putText(k, u"v", u"mine"), ERROR_SUCCESS);
    for (int round = 0; round < 3; ++round) {
        std::u16string value = u"theirs" + num(round);
        pid_t pid = inChild([&] {
            HKEY c = nullptr;
            if (RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Seen", 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) return 1;
            return putText(c, u"v", value) == ERROR_SUCCESS ? 0 : 2;
        });
        ASSERT_EQ(waitChild(pid), 0);
        // same size, same second: the change is still noticed
        EXPECT_EQ(readText(k, u"v"), value);
    }
    ASSERT_EQ(putText(k, u"w", u"after"), ERROR_SUCCESS);
    EXPECT_EQ(readText(k, u"v"), u"theirs2");  // the parent's write did not undo the child's
    RegCloseKey(k);
}

TEST(RegistryProcesses, MachineHiveFollowsItsFilePermissions)
{
    TempRegistry reg;
    TempRegistry::Write(reg.MachineFile(),
                        "Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Common\\Virtual Instruments]\n"
                        "\"ZoomNom\"=dword:00000096\n");
    ASSERT_EQ(::chmod(reg.Dir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(reg.MachineFile().c_str(), 0644), 0);
    bool root = ::geteuid() == 0;
    if (!root) {
        ASSERT_EQ(::chmod(reg.MachineFile().c_str(), 0444), 0);
        ASSERT_EQ(::chmod(reg.Dir().c_str(), 0555), 0);
    }
    // as an ordinary user: root drops to "nobody" in the child
    pid_t pid = inChild([&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        HKEY k = nullptr;
        const char16_t* path = u"Software\\VARONEX\\Common\\Virtual Instruments";
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &k) != ERROR_ACCESS_DENIED) return 1;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\New", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
            ERROR_ACCESS_DENIED)
            return 2;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return 3;
        DWORD zoom = 0, size = sizeof zoom;
        if (RegQueryValueEx(k, u"ZoomNom", nullptr, nullptr, reinterpret_cast<BYTE*>(&zoom), &size) != ERROR_SUCCESS ||
            zoom != 150)
            return 4;
        return 0;
    });
    EXPECT_EQ(waitChild(pid), 0);
    ::chmod(reg.Dir().c_str(), 0755);
}

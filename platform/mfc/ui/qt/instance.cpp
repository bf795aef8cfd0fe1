// One instance per user: a process that shows a top-level window of a class it registered listens
// on a Unix-domain socket named after the class, in a folder only the user can enter. FindWindow
// in another process of the same user finds that window through the socket and gets a handle
// whose IsIconic, ShowWindow, GetLastActivePopup and SetForegroundWindow travel over it.
#include "platform/mfc/ui/qt/core.h"

#include "platform/mfc/cstring.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace mfcui {

namespace {

// How long the running instance may take to read a request: it serves on its interface thread,
// between its messages.
constexpr int kTimeoutMs = 1000;
// How long a second start waits for the running instance's answer. A dead instance refuses the
// connection at once; a live one on a loaded machine may take a while to come round to it, and a
// start that gave up too soon would become a second instance.
constexpr int kAnswerTimeoutMs = 15000;

// $XDG_RUNTIME_DIR/praxium, else /tmp/praxium-<uid>; made with mode 0700 and refused unless it
// is a real folder of ours that nobody else may enter.
std::string InstanceFolder()
{
    std::string base;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) base = std::string(r) + "/praxium";
    else base = "/tmp/praxium-" + std::to_string(::getuid());
    ::mkdir(base.c_str(), 0700);
    struct stat st{};
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return base;
}

std::string SocketPath(const std::u16string& className)
{
    std::string folder = InstanceFolder();
    if (folder.empty()) return {};
    std::string name;
    for (char16_t c : className) name += (c < 0x80 && c > 0x20 && c != '/' && c != '\\') ? static_cast<char>(c) : '_';
    std::string path = folder + "/" + name + ".sock";
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return {};
    return path;
}

bool FillAddress(sockaddr_un& a, const std::string& path)
{
    std::memset(&a, 0, sizeof(a));
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof(a.sun_path)) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size());
    return true;
}

// A connected socket with the time-outs set, or -1.
int Connect(const std::string& path)
{
    sockaddr_un a;
    if (!FillAddress(a, path)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval tv{kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request, one answer line; empty when the other side does not answer in time.
std::string Ask(const std::string& path, const std::string& request)
{
    int fd = Connect(path);
    if (fd < 0) return {};
    std::string line = request + "\n";
    std::string answer;
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        char buf[256];
        while (answer.find('\n') == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) break;
            answer.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (auto nl = answer.find('\n'); nl != std::string::npos) answer.resize(nl);
    return answer;
}

struct Remote
{
    std::string path;
};

std::mutex g_remoteLock;
std::vector<Remote> g_remotes;
constexpr uintptr_t kRemoteBase = 0x7E000000;

// ---- the listening side ----------------------------------------------------------------------

struct Listener
{
    std::u16string className;
    std::string path;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
};
// for the life of the process; the notifiers belong to the application object
std::vector<std::unique_ptr<Listener>> g_listeners;

Window* TopWindowOfClass(const std::u16string& cls)
{
    HWND h = ::FindWindow(cls.c_str(), nullptr);
    return h ? W(h) : nullptr;
}

void Record(const char* what)
{
    // lets a test see from outside what a second start asked of this one
    if (const char* log = std::getenv("PRAXIUM_INSTANCE_LOG"); log && *log)
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", what);
            std::fclose(f);
        }
}

std::string Answer(const Listener& l, const std::string& request)
{
    Window* w = TopWindowOfClass(l.className);
    if (!w) return "0";
    HWND h = w->h;
    if (request == "ICONIC") return ::IsIconic(h) ? "1" : "0";
    if (request == "RESTORE") {
        Record("restore");
        ::ShowWindow(h, SW_RESTORE);
        return "1";
    }
    if (request == "POPUP") return "1";
    if (request.rfind("RAISE", 0) == 0) {
        std::string token = request.size() > 6 ? request.substr(6) : std::string();
        // under Wayland the launcher's token lets the compositor raise the window
        if (!token.empty()) ::setenv("XDG_ACTIVATION_TOKEN", token.c_str(), 1);
        Record("raise");
        HWND target = ::GetLastActivePopup(h);
        ::SetForegroundWindow(target ? target : h);
        if (Window* t = W(target ? target : h)) QApplication::alert(t->host);
        return "1";
    }
    return "0";
}

void Serve(Listener* l)
{
    int c = ::accept4(l->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    ucred cred{};
    socklen_t len = sizeof(cred);
    // only the same user may ask anything of this process
    if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
        ::close(c);
        return;
    }
    timeval tv{kTimeoutMs / 1000, (kTimeoutMs % 1000) * 1000};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    std::string request;
    char buf[512];
    while (request.find('\n') == std::string::npos && request.size() < 4096) {
        ssize_t n = ::recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
    }
    if (auto nl = request.find('\n'); nl != std::string::npos) {
        request.resize(nl);
        std::string answer = Answer(*l, request) + "\n";
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    ::close(c);
}

void RemoveSockets()
{
    for (const auto& l : g_listeners)
        if (l->fd >= 0) ::unlink(l->path.c_str());
}

}  // namespace

void ListenForInstance(const std::u16string& className)
{
    for (const auto& known : g_listeners)
        if (known->className == className) return;
    // also remembers a class that could not listen, so it is tried once
    Listener* l = g_listeners.emplace_back(std::make_unique<Listener>()).get();
    l->className = className;  // also remembers a class that could not listen, so it is tried once
    l->path = SocketPath(className);
    if (l->path.empty()) return;
    sockaddr_un a;
    if (!FillAddress(a, l->path)) return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        // a socket nobody answers on was left by an instance that died
        int probe = errno == EADDRINUSE ? Connect(l->path) : -2;
        if (probe >= 0 || probe == -2) {
            if (probe >= 0) ::close(probe);
            ::close(fd);
            return;
        }
        ::unlink(l->path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            ::close(fd);
            return;
        }
    }
    ::chmod(l->path.c_str(), 0600);
    if (::listen(fd, 4) != 0) {
        ::close(fd);
        ::unlink(l->path.c_str());
        return;
    }
    l->fd = fd;
    l->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(l->notifier, &QSocketNotifier::activated, l->notifier, [l] { Serve(l); });
    static bool cleanup = (std::atexit(&RemoveSockets), true);
    (void)cleanup;
}

HWND FindRemoteWindow(const std::u16string& className)
{
    // our own listener is no other instance
    for (const auto& l : g_listeners)
        if (l->className == className && l->fd >= 0) return nullptr;
    std::string path = SocketPath(className);
    if (path.empty()) return nullptr;
    if (Ask(path, "POPUP") != "1") return nullptr;
    std::lock_guard lk(g_remoteLock);
    for (size_t i = 0; i < g_remotes.size(); ++i)
        if (g_remotes[i].path == path) return reinterpret_cast<HWND>(kRemoteBase + i);
    g_remotes.push_back({path});
    return reinterpret_cast<HWND>(kRemoteBase + g_remotes.size() - 1);
}

bool IsRemoteWindow(HWND h)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    std::lock_guard lk(g_remoteLock);
    return v >= kRemoteBase && v < kRemoteBase + g_remotes.size();
}

// The answer of the other instance as a BOOL.
BOOL AskRemote(HWND h, const char* what)
{
    std::string path;
    {
        std::lock_guard lk(g_remoteLock);
        path = g_remotes[reinterpret_cast<uintptr_t>(h) - kRemoteBase].path;
    }
    std::string request = what;
    if (request == "RAISE")
        if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token && *token) request += std::string(" ") + token;
    return Ask(path, request) == "1" ? TRUE : FALSE;
}

}  // namespace mfcui

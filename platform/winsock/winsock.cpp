/*
 * Offers a Winsock-style interface on top of POSIX sockets. Start-up only checks versions and
 * keeps its failures per thread, while CSocketClient keeps the errors of its own calls in m_error.
 * Connect, Send and Receive each turn their time-out into one deadline at entry. The socket is
 * non-blocking, so they try the system call first and go to WaitFor only when it would block, then
 * try again with the time that is left. A connection has to be made with Connect before data can
 * move, and Close may be called at any time between calls.
 */
#include "platform/winsock/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace winsock {

namespace {
std::atomic<int> g_startupFailure{0};
// A successful start-up leaves the old value in place, so it tells something only straight after a
// failure.
thread_local int t_lastError = 0;
}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data)
{
    if (const int fail = g_startupFailure.load()) return t_lastError = fail;
    // The major version is the low byte: MAKEWORD(1, 1) asks for 1.1 and passes, while 1.0 is
    // turned down.
    const int major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
    if (major < 1 || (major == 1 && minor < 1)) return t_lastError = WSAVERNOTSUPPORTED;
    if (data) {
        // A request for 1.1 or 2.1 is echoed as it came; 2.2 and 3.0 both get 2.2.
        data->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? MAKEWORD(2, 2) : versionRequested;
        data->wHighVersion = MAKEWORD(2, 2);
    }
    return 0;
}

int WSACleanup() { return 0; }
int WSAGetLastError() { return t_lastError; }
void SetStartupFailure(int code) { g_startupFailure = code; }

}  // namespace winsock

namespace {

using Clock = std::chrono::steady_clock;

// With 0.2 ms left this gives 1, so WaitFor polls once more; at or past the deadline it gives 0,
// which WaitFor takes as time up.
int MsLeft(Clock::time_point end)
{
    // rounded up, so a wait never ends before its time
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits until the socket is ready for the event or the time is up.
bool WaitFor(int fd, short events, Clock::time_point end)
{
    while (true) {
        // Worked out anew on each round, so a signal that interrupts poll does not lengthen the
        // wait.
        const int left = MsLeft(end);
        if (left == 0) return false;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, left);
        // poll also reports errors and hang-ups that were not asked for, so true means only that
        // the caller's next call will not block; that call finds the error.
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

int ToWsaError(int err)
{
    // Linux numbers these socket errors differently: ECONNREFUSED is 111, and 10000 + 111 would
    // not be 10061. For older codes the sum fits, as EINVAL 22 gives WSAEINVAL 10022.
    switch (err) {
    case ECONNREFUSED: return winsock::WSAECONNREFUSED;
    case ETIMEDOUT: return winsock::WSAETIMEDOUT;
    case ECONNRESET:
    case EPIPE: return winsock::WSAECONNRESET;
    default: return 10000 + err;
    }
}

// Name resolution has no time-out of its own; it runs aside so the caller can stop waiting.
bool ResolveIPv4(const std::string& host, DWORD timeoutMs, in_addr& out)
{
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool ok = false;
        in_addr addr{};
    };
    // Shared by caller and thread, because after a time-out the thread goes on alone and still
    // writes its result here; the last owner frees it. The host name is copied for the same
    // reason.
    auto state = std::make_shared<State>();
    std::thread([state, host] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        bool ok = false;
        in_addr a{};
        if (getaddrinfo(host.c_str(), nullptr, &hints, &res) == 0 && res) {
            a = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
            ok = true;
        }
        if (res) freeaddrinfo(res);
        std::lock_guard lock(state->m);
        state->done = true;
        state->ok = ok;
        state->addr = a;
        state->cv.notify_all();
    }).detach();
    std::unique_lock lock(state->m);
    // The condition is tested before the first wait, so an answer that came earlier is not missed.
    // On a time-out the output address stays untouched.
    if (!state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->done; })) return false;
    out = state->addr;
    return state->ok;
}

}  // namespace

CSocketClient::~CSocketClient() { Close(); }

void CSocketClient::Close()
{
    // Taking the descriptor out in one step keeps two calls from closing the same number twice.
    // m_error is kept, so the reason can still be read after closing.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) close(fd);
    m_peerClosed = false;
}

bool CSocketClient::ParseDottedAddress(const CString& text, DWORD& address)
{
    const std::string s = text.ToUtf8();
    int parts = 0;
    DWORD value = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t digits = 0;
        unsigned octet = 0;
        // Up to four digits are read so that "1234" is seen as too long, while the octet cannot
        // overflow. Leading zeros stay decimal: "010" is 10.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) {
            octet = octet * 10 + static_cast<unsigned>(s[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || octet > 255) return false;
        value = (value << 8) | octet;
        ++parts;
        if (parts < 4) {
            if (i >= s.size() || s[i] != '.') return false;
            ++i;
        }
    }
    if (i != s.size()) return false;
    address = htonl(value);
    return true;
}

CString CSocketClient::HostPart(const CString& address)
{
    const auto& s = address.str();
    const auto at = s.rfind(u'@');
    return at == std::u16string::npos ? address : CString(s.substr(at + 1));
}

bool CSocketClient::Connect(const CString& address, WORD port, DWORD timeoutMs)
{
    Close();
    // The lookup uses up part of this time, and the connection attempt gets only what is left.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    DWORD dotted = 0;
    const CString host = HostPart(address);
    if (ParseDottedAddress(host, dotted)) {
        sa.sin_addr.s_addr = dotted;
    } else if (host.IsEmpty() || !ResolveIPv4(host.ToUtf8(), timeoutMs, sa.sin_addr)) {
        m_error = winsock::WSAHOST_NOT_FOUND;
        return false;
    }

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = ToWsaError(errno);
        return false;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            m_error = ToWsaError(errno);
            close(fd);
            return false;
        }
        // Preset so that a wait that runs out falls into the failure branch; otherwise getsockopt
        // replaces it with the real outcome, 0 for success.
        int soError = ETIMEDOUT;
        socklen_t len = sizeof soError;
        if (WaitFor(fd, POLLOUT, end)) getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError != 0) {
            m_error = ToWsaError(soError);
            close(fd);
            return false;
        }
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Stored only once connected, so IsConnected stays false during the attempt.
    m_fd = fd;
    m_error = 0;
    m_peerClosed = false;
    return true;
}

bool CSocketClient::Send(const void* data, size_t n, DWORD timeoutMs)
{
    if (m_fd < 0) {
        m_error = winsock::WSAENOTCONN;
        return false;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a signal that
        // would end the process. After a failure part of the data may already have gone out.
        const ssize_t r = send(m_fd, p + done, n - done, MSG_NOSIGNAL);
        if (r > 0) {
            done += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(m_fd, POLLOUT, end)) {
                m_error = winsock::WSAETIMEDOUT;
                return false;
            }
            continue;
        }
        m_error = ToWsaError(errno);
        return false;
    }
    return true;
}

size_t CSocketClient::Receive(void* data, size_t n, DWORD timeoutMs)
{
    if (m_fd < 0) {
        m_error = winsock::WSAENOTCONN;
        return 0;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = recv(m_fd, p + done, n - done, 0);
        if (r > 0) {
            done += static_cast<size_t>(r);
            continue;
        }
        // The server closed in an orderly way; bytes that arrived before still count in the
        // result.
        if (r == 0) {
            m_peerClosed = true;
            m_error = winsock::WSAECONNRESET;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(m_fd, POLLIN, end)) {
                m_error = winsock::WSAETIMEDOUT;
                break;
            }
            continue;
        }
        m_error = ToWsaError(errno);
        break;
    }
    return done;
}

bool CSocketClient::IsDataWaiting() const
{
    if (m_fd < 0) return false;
    int n = 0;
    // A closed connection also has 0 bytes waiting, so only a receive can tell the two apart.
    return ioctl(m_fd.load(), FIONREAD, &n) == 0 && n > 0;
}

// Returns 0 when nothing is there yet and -1 after a close or an error; a close sets m_peerClosed
// but leaves m_error alone. n must be above 0, since a 0 from recv is taken as a close.
int CSocketClient::ReceiveWaiting(void* data, size_t n)
{
    if (m_fd < 0) return -1;
    const ssize_t r = recv(m_fd, data, n, MSG_DONTWAIT);
    if (r > 0) return static_cast<int>(r);
    if (r == 0) {
        m_peerClosed = true;
        return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    m_error = ToWsaError(errno);
    return -1;
}

/*
 * Serves the simulated unit to one TCP client at a time, as framed messages or as raw bytes. One
 * thread accepts, receives, parses, feeds the unit and sends back its output, up to what the
 * client has asked for. That thread owns the connection while it runs; Stop and DropClient reach
 * it through a flag and a byte in the wake pipe. The records that tests read are guarded by
 * m_recMutex. CloseClient can run deep inside a call, so callers check m_client or a returned bool
 * before they go on.
 */
#include "tests/peer/device_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace peer {

namespace {

constexpr std::size_t kMaxMessage = 1 << 20;  // a larger write is a broken client
// Upper limit on one wait in Run, after which m_stop is looked at again even without any event.
constexpr int kPollMs = 200;

std::uint16_t LE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t LE32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

DeviceServer::DeviceServer(InterfaceUnit& unit, ServerConfig config) : m_unit(unit), m_config(std::move(config)) {}

DeviceServer::~DeviceServer() { Stop(); }

void DeviceServer::Start()
{
    // A second call while the thread exists does nothing.
    if (m_thread.joinable()) return;
    // The read end must not block, because the loops that drain it read until read fails.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) throw std::runtime_error("socket failed");
    int one = 1;
    // Lets a restarted server bind the port while old connections still linger in TIME_WAIT.
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_config.port);
    if (inet_pton(AF_INET, m_config.bindAddress.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("bad bind address " + m_config.bindAddress);
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 4) != 0) {
        // Saved before close, which may change errno.
        const std::string why = std::strerror(errno);
        close(m_listen);
        m_listen = -1;
        throw std::runtime_error("cannot listen on port " + std::to_string(m_config.port) + ": " + why);
    }
    // With port 0 the system picks a free port, so the real number is asked for here.
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Has to be cleared before the thread starts, or Run would return at once after an earlier
    // Stop.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void DeviceServer::Stop()
{
    // The flag is set before the byte is written, so the woken loop finds it.
    m_stop = true;
    if (m_wake[1] >= 0) {
        const char c = 's';
        [[maybe_unused]] auto r = write(m_wake[1], &c, 1);
    }
    // The thread polls these descriptors, so they are closed after it has ended. Setting them to
    // -1 makes a second Stop harmless.
    if (m_thread.joinable()) m_thread.join();
    if (m_client >= 0) CloseClient();
    for (int* fd : {&m_listen, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void DeviceServer::DropClient()
{
    m_dropRequest = true;
    const char c = 'd';
    if (m_wake[1] >= 0) [[maybe_unused]] auto r = write(m_wake[1], &c, 1);
}

void DeviceServer::Notify() { m_recChanged.notify_all(); }

// Waits before a delayed reply while still noticing a stop, a drop request or a client that hangs
// up. False means there is nothing to send to: the connection was closed or the server is
// stopping.
bool DeviceServer::HoldBack(int ms)
{
    // the client may give up meanwhile; then the connection ends at once
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool watchClient = true;
    while (!m_stop) {
        // Rounded up, since rounding down would turn the last part of a millisecond into 0 and end
        // the delay early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_client, POLLIN, 0}};
        if (poll(fds, watchClient ? 2 : 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            char buf[16];
            while (read(m_wake[0], buf, sizeof buf) > 0) {
            }
        }
        if (m_dropRequest.exchange(false)) {
            CloseClient();
            return false;
        }
        if (watchClient && fds[1].revents) {
            std::uint8_t b;
            // MSG_PEEK leaves the byte in the socket for Receive. A result of 0 means the client
            // has closed its side.
            if (recv(m_client, &b, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
                CloseClient();
                return false;
            }
            // With unread data the socket stays readable, and polling it further would spin until
            // the delay ends.
            watchClient = false;  // more requests are waiting; they are read after the delay
        }
    }
    return !m_stop;
}

void DeviceServer::Run()
{
    while (!m_stop) {
        pollfd fds[2];
        fds[0] = {m_wake[0], POLLIN, 0};
        // one connection at a time; others wait in the backlog
        fds[1] = {m_client >= 0 ? m_client : m_listen, POLLIN, 0};
        if (poll(fds, 2, kPollMs) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            char buf[16];
            while (read(m_wake[0], buf, sizeof buf) > 0) {
            }
        }
        if (m_stop) break;
        // The request is used up even when no client is connected, so it does not hit the next
        // connection. After a close, fds[1] describes the old socket, hence the new round.
        if (m_dropRequest.exchange(false) && m_client >= 0) {
            CloseClient();
            continue;
        }
        if (fds[1].revents == 0) continue;
        if (m_client < 0)
            Accept();
        else
            Receive();
    }
}

void DeviceServer::Accept()
{
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Split into seconds and microseconds: 1500 ms is 1 s and 500000 us. A client that stops
    // reading makes send fail after this time, and SendAll then closes the connection.
    timeval tv{m_config.sendTimeoutMs / 1000, (m_config.sendTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    m_client = fd;
    m_in.clear();
    m_loggedIn = false;
    m_outstanding = 0;
    m_pendingDelayMs = 0;
    // The unit's link state is reset before the connection is announced, so a waiting test sees
    // the new link.
    m_unit.ResetLink();
    {
        std::lock_guard lock(m_recMutex);
        ++m_connections;
        m_connected = true;
    }
    Notify();
}

// Needs an open m_client. The login flag and the pending delay stay as they are until Accept
// resets them for the next client.
void DeviceServer::CloseClient()
{
    m_dropWhenServed = false;
    close(m_client);
    m_client = -1;
    m_in.clear();
    m_outstanding = 0;
    {
        std::lock_guard lock(m_recMutex);
        m_connected = false;
    }
    Notify();
}

void DeviceServer::Receive()
{
    std::uint8_t buf[65536];
    const ssize_t n = recv(m_client, buf, sizeof buf, 0);
    if (n <= 0) {
        // Nothing is lost here; Run simply polls again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        CloseClient();
        return;
    }
    {
        std::lock_guard lock(m_recMutex);
        m_received.insert(m_received.end(), buf, buf + n);
        TrimRecord(m_received, m_config.recordWindow * 64);
    }
    if (m_config.protocol == ServerProtocol::Raw) {
        FeedUnit({buf, static_cast<std::size_t>(n)});
        if (m_client >= 0) {
            // Raw clients send no read requests, so all output now available counts as asked for.
            m_outstanding = m_unit.Available();
            Serve();
        }
    } else {
        m_in.insert(m_in.end(), buf, buf + n);
        ParseMessages();
    }
    Notify();
}

// Handles every complete message in m_in and keeps an incomplete tail for the next Receive. TCP
// may split or join messages at any byte.
void DeviceServer::ParseMessages()
{
    std::size_t pos = 0;
    while (m_client >= 0 && m_in.size() - pos >= msg::HeaderSize) {
        const std::uint8_t* h = m_in.data() + pos;
        Message m;
        m.type = LE16(h);
        m.reserved = LE16(h + 2);
        m.length = LE32(h + 4);
        // In other types the length is not followed by data; for Read it is the number of bytes
        // wanted.
        const bool carriesData = m.type == msg::Write || m.type == msg::Login;
        // Refused from the header alone, before the buffer grows to hold the data.
        if (carriesData && m.length > kMaxMessage) {
            CloseClient();
            return;
        }
        const std::size_t dataLength = carriesData ? m.length : 0;
        if (m_in.size() - pos < msg::HeaderSize + dataLength) break;
        m.data.assign(h + msg::HeaderSize, h + msg::HeaderSize + dataLength);
        pos += msg::HeaderSize + dataLength;
        {
            std::lock_guard lock(m_recMutex);
            m_messages.push_back(m);
            TrimRecord(m_messages, m_config.recordWindow);
        }
        HandleMessage(m);
    }
    // After a close m_in is already empty and pos no longer fits it, so the erase is skipped.
    if (m_client >= 0) m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(pos));
}

void DeviceServer::HandleMessage(const Message& m)
{
    if (!m_loggedIn && m.type != msg::Login && m.type != msg::Close) {
        // nothing is relayed before a login was accepted
        CloseClient();
        return;
    }
    switch (m.type) {
    case msg::Login:
        HandleLogin(m);
        break;
    case msg::Write:
        FeedUnit(m.data, true);
        // A Read may come before the Write that brings its answer; what it asked for is still
        // outstanding and is served now.
        if (m_client >= 0 && m_outstanding) Serve();
        break;
    case msg::Read:
        // Requests add up: reads of 4 and 6 bytes with no output yet leave 10 outstanding.
        m_outstanding += m.length;
        Serve();
        break;
    case msg::Close:
        CloseClient();
        break;
    default:
        CloseClient();
        break;
    }
}

void DeviceServer::HandleLogin(const Message& m)
{
    // The exact size is required because the fields below are read at fixed offsets.
    if (m.length != msg::LoginRecordSize) {
        CloseClient();
        return;
    }
    LoginRecord rec;
    const std::uint8_t* p = m.data.data();
    rec.raw = m.data;
    rec.version = LE16(p);
    rec.product = LE16(p + 2);
    rec.userMode = p[4];
    rec.reserved = p[5];
    // The name is 16-bit little-endian characters from byte 6, ending at a zero or at the end of
    // the record.
    for (std::size_t i = 6; i + 1 < msg::LoginRecordSize; i += 2) {
        const char16_t c = LE16(p + i);
        if (c == 0) break;
        rec.name.push_back(c);
    }
    rec.status = m_unit.LoginStatus();
    {
        std::lock_guard lock(m_recMutex);
        m_logins.push_back(rec);
        TrimRecord(m_logins, m_config.recordWindow);
    }
    Bytes reply(msg::LoginReplySize, 0);
    reply[msg::LoginStatusOffset] = static_cast<std::uint8_t>(rec.status);
    reply[msg::LoginStatusOffset + 1] = static_cast<std::uint8_t>(rec.status >> 8);
    // A refused login is answered and leaves the connection open, so the client may try again;
    // other messages except Close still end it.
    if (SendAll(reply)) m_loggedIn = rec.status == 0;
}

void DeviceServer::FeedUnit(std::span<const std::uint8_t> bytes, bool oneMessage)
{
    m_unit.Feed(bytes, oneMessage);
    const TransportActions a = m_unit.TakeTransportActions();
    // An immediate drop discards output not yet sent, while dropWhenServed lets Serve deliver it
    // first.
    if (a.drop) {
        CloseClient();
        return;
    }
    if (a.dropWhenServed) m_dropWhenServed = true;
    // Delays do not add up: 100 and 300 ms waiting together make 300.
    m_pendingDelayMs = std::max(m_pendingDelayMs, a.delayMs);
}

// Relays what the unit has produced, up to what was asked for; the rest of a request is served
// as soon as the unit has more.
void DeviceServer::Serve()
{
    if (m_outstanding == 0 || m_client < 0) return;
    if (m_pendingDelayMs > 0) {
        // Cleared as it is taken, so a delay holds back one reply and not the later ones.
        const int delay = std::exchange(m_pendingDelayMs, 0);
        if (!HoldBack(delay)) return;
    }
    const Bytes out = m_unit.TakeOutput(m_outstanding);
    if (!out.empty()) {
        m_outstanding -= out.size();
        if (!SendAll(out)) return;
    }
    // The close waits until the unit has no output left, which can take several reads.
    if (m_dropWhenServed && m_unit.Available() == 0) CloseClient();
}

// Sends everything or closes the connection and returns false. send may accept just part of the
// data, so the loop continues from done.
bool DeviceServer::SendAll(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and by default end the process.
        const ssize_t n = send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            CloseClient();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns a copy, so the caller can go through it while the server thread records more.
std::vector<Message> DeviceServer::Messages() const
{
    std::lock_guard lock(m_recMutex);
    return m_messages;
}

Bytes DeviceServer::ReceivedBytes() const
{
    std::lock_guard lock(m_recMutex);
    return m_received;
}

std::vector<LoginRecord> DeviceServer::Logins() const
{
    std::lock_guard lock(m_recMutex);
    return m_logins;
}

int DeviceServer::ConnectionCount() const
{
    std::lock_guard lock(m_recMutex);
    return m_connections;
}

bool DeviceServer::Connected() const
{
    std::lock_guard lock(m_recMutex);
    return m_connected;
}

// Empties the recorded lists; the connection count and the connected state carry on.
void DeviceServer::ClearRecords()
{
    std::lock_guard lock(m_recMutex);
    m_messages.clear();
    m_received.clear();
    m_logins.clear();
}

bool DeviceServer::WaitFor(const std::function<bool()>& pred, int timeoutMs) const
{
    // The deadline is fixed once, so frequent wake-ups do not extend the wait. pred is tried
    // before the first wait, so a condition already met returns at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m_recMutex);
    while (true) {
        lock.unlock();
        const bool ok = pred();
        lock.lock();
        if (ok) return true;
        // pred may look at the unit too, so wake up now and then even without a record
        if (m_recChanged.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= end)
            return pred();
    }
}

}  // namespace peer

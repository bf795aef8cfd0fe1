/*
 * Drives the device server over real loopback TCP connections and compares what comes back, and
 * what the server and the unit recorded, with bytes built by hand. In the message protocol a login
 * record goes first and is answered by 260 bytes ending in a status. After that, write messages
 * carry command bytes to the simulated unit, and read messages ask for a number of bytes of its
 * output. The tests also cover refused and malformed input, faults armed on the unit, closing from
 * either side, the raw protocol and the limits on kept records.
 */
#include "tests/peer/device_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using peer::Bytes;
using peer::FaultKind;

namespace {

constexpr int kTimeoutMs = 3000;

// A bare client that speaks the messages by hand, so the server is checked against bytes written
// here and not against our own stream.
class Client
{
public:
    explicit Client(std::uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect leaves m_fd at -1, which Ok() reports and the destructor skips.
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd >= 0) close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    // MSG_NOSIGNAL turns a send on a closed connection into an error return; without it SIGPIPE
    // would end the whole test program. The assertion leaves only Send, so the calling test
    // carries on after a failure.
    void Send(const Bytes& b) { ASSERT_EQ(send(m_fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
    // Receives exactly n bytes; fewer when the time runs out or the server closes.
    Bytes Receive(std::size_t n, int timeoutMs = kTimeoutMs)
    {
        Bytes out;
        // The deadline is fixed once, so a reply arriving in several pieces shares one timeout
        // instead of restarting it with each piece.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
            std::uint8_t buf[4096];
            // Asking for no more than is still missing leaves later bytes in the socket, where the
            // next Receive finds them. Tests rely on this to check that nothing follows a reply.
            const ssize_t r = recv(m_fd, buf, std::min(sizeof buf, n - out.size()), 0);
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as closed. Running out of time does not, so Closed() can tell a quiet server from
            // one that hung up.
            if (r <= 0) {
                m_closed = true;
                break;
            }
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }
    // True when the server has closed the connection.
    bool Closed()
    {
        // Reads on until the close shows up, throwing away replies still pending, so anything of
        // interest must be received before this call.
        if (!m_closed) Receive(1 << 20, kTimeoutMs);
        return m_closed;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
};

// Eight bytes: type in two, two reserved zeros, length in four, low byte first. Header(1, 5), a
// request for five bytes, is 1 0 0 0 5 0 0 0.
Bytes Header(std::uint16_t type, std::uint32_t length)
{
    return {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8), 0, 0,
            static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

Bytes Login(std::uint16_t product, std::uint8_t userMode, const std::u16string& name)
{
    Bytes b = Header(3, 518);
    // The name starts at byte 6 as UTF-16, low byte first, and the rest stays zero. That leaves
    // 512 bytes, so a name may have at most 256 code units.
    Bytes rec(518, 0);
    rec[0] = 1;
    rec[2] = static_cast<std::uint8_t>(product);
    rec[3] = static_cast<std::uint8_t>(product >> 8);
    rec[4] = userMode;
    for (std::size_t i = 0; i < name.size(); ++i) {
        rec[6 + 2 * i] = static_cast<std::uint8_t>(name[i]);
        rec[7 + 2 * i] = static_cast<std::uint8_t>(name[i] >> 8);
    }
    b.insert(b.end(), rec.begin(), rec.end());
    return b;
}

Bytes Write(const Bytes& data)
{
    Bytes b = Header(2, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The status is the last two bytes of the 260-byte reply, low byte first: 0x02 then 0x01 reads as
// 0x0102. Callers check the reply's size before indexing into it.
std::uint16_t StatusOf(const Bytes& loginReply) { return loginReply[258] | (loginReply[259] << 8); }

struct Server : ::testing::Test {
    // Declared before the server so that it is destroyed after it; the server is built on this
    // unit.
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    void SetUp() override { server.Start(); }

    void LogIn(Client& c)
    {
        ASSERT_TRUE(c.Ok());
        c.Send(Login(0x1234, 1, u"Lab"));
        const Bytes reply = c.Receive(260);
        ASSERT_EQ(reply.size(), 260u);
        ASSERT_EQ(StatusOf(reply), 0);
    }
};

}  // namespace

TEST_F(Server, LoginRecordIsReadAndAccepted)
{
    ASSERT_NE(server.Port(), 0);
    Client c(server.Port());
    LogIn(c);
    const auto logins = server.Logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].version, 1);
    EXPECT_EQ(logins[0].product, 0x1234);
    EXPECT_EQ(logins[0].userMode, 1);
    EXPECT_EQ(logins[0].name, u"Lab");
    // header bytes exactly as sent: type 3, reserved 0, length 518 = 0x206
    const Bytes raw = server.ReceivedBytes();
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 8), (Bytes{3, 0, 0, 0, 0x06, 0x02, 0, 0}));
}

TEST_F(Server, ReadRequestsGetExactlyTheBytesAskedFor)
{
    Client c(server.Port());
    LogIn(c);
    c.Send(Write({2}));
    c.Send(Header(1, 5));
    EXPECT_EQ(c.Receive(5), (Bytes{'M', 'K', '5', '1', '0'}));
    EXPECT_TRUE(c.Receive(1, 100).empty());  // nothing beyond the request
    // The reply to command 2 is longer than the five bytes requested; the rest waits in the unit
    // until another request fetches it.
    c.Send(Header(1, 1));
    EXPECT_EQ(c.Receive(1), Bytes{'0'});

    // a request larger than what the unit has is served as the unit answers
    unit.TakeOutput(1 << 20);
    // This request for two bytes arrives while there are none. Command 11 supplies the first and
    // command 14 the second, each passed on as soon as it exists.
    c.Send(Header(1, 2));
    c.Send(Write({11}));
    EXPECT_EQ(c.Receive(1), Bytes{2});
    c.Send(Write({14, 1}));
    EXPECT_EQ(c.Receive(1), Bytes{'!'});

    const auto msgs = server.Messages();
    ASSERT_GE(msgs.size(), 4u);
    // Index 0 is the login message, so the first write is at 1 and the first read at 2.
    EXPECT_EQ(msgs[1].type, peer::msg::Write);
    EXPECT_EQ(msgs[1].data, Bytes{2});
    EXPECT_EQ(msgs[2].type, peer::msg::Read);
    EXPECT_EQ(msgs[2].length, 5u);
}

TEST_F(Server, RefusedLoginRelaysNothing)
{
    unit.ArmFault({.kind = FaultKind::RefuseLogin, .amount = 0x0102});
    Client c(server.Port());
    c.Send(Login(0, 0, u""));
    const Bytes reply = c.Receive(260);
    ASSERT_EQ(reply.size(), 260u);
    EXPECT_EQ(StatusOf(reply), 0x0102);
    // Sent after the refusal to show that the command neither reaches the unit nor keeps the
    // connection open.
    c.Send(Write({2}));
    EXPECT_TRUE(c.Closed());
    EXPECT_TRUE(unit.ReceivedBytes().empty());
}

TEST_F(Server, MessagesBeforeLoginOrMalformedEndTheConnection)
{
    {
        Client c(server.Port());
        c.Send(Write({2}));
        EXPECT_TRUE(c.Closed());
    }
    {
        Client c(server.Port());
        // The login type with a length of 10 instead of 518.
        c.Send(Header(3, 10));
        c.Send(Bytes(10, 0));
        EXPECT_TRUE(c.Closed());
    }
    {
        Client c(server.Port());
        LogIn(c);
        // Type 9 is not a known message, and even a logged-in client loses its connection over it.
        c.Send(Header(9, 0));
        EXPECT_TRUE(c.Closed());
    }
    EXPECT_TRUE(unit.ReceivedBytes().empty());
}

TEST_F(Server, CloseMessageEndsTheConnectionAndTheNextOneIsServed)
{
    {
        Client c(server.Port());
        LogIn(c);
        c.Send(Header(4, 0));
        EXPECT_TRUE(c.Closed());
    }
    Client c(server.Port());
    LogIn(c);
    c.Send(Write({11}));
    c.Send(Header(1, 1));
    EXPECT_EQ(c.Receive(1), Bytes{2});
    EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST_F(Server, LateReplyIsHeldBack)
{
    unit.ArmFault({.kind = FaultKind::LateReply, .opcode = 11, .amount = 300});
    Client c(server.Port());
    LogIn(c);
    // Taken before the command is sent, so the measured time covers the whole 300 ms delay.
    const auto start = std::chrono::steady_clock::now();
    c.Send(Write({11}));
    c.Send(Header(1, 1));
    EXPECT_TRUE(c.Receive(1, 100).empty());
    EXPECT_EQ(c.Receive(1), Bytes{2});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(Server, DroppedConnectionOnACommand)
{
    // skip = 1 lets the first command 14 through and the fault strikes on the second. Only
    // sub-device 1 is then created, as the dropped command has no effect on the unit.
    unit.ArmFault({.kind = FaultKind::DropConnection, .opcode = 14, .skip = 1});
    Client c(server.Port());
    LogIn(c);
    c.Send(Write({14, 1}));
    c.Send(Header(1, 1));
    EXPECT_EQ(c.Receive(1), Bytes{'!'});
    c.Send(Write({14, 2}));
    c.Send(Header(1, 1));
    EXPECT_TRUE(c.Closed());
    // Waits because the client may notice the close before the server's own state has changed.
    EXPECT_TRUE(server.WaitFor([&] { return !server.Connected(); }, kTimeoutMs));
    EXPECT_EQ(unit.CreatedSubDevices(), std::set<int>{1});
}

TEST_F(Server, DropFromTheTestSideAndStopWithAClientConnected)
{
    Client c(server.Port());
    LogIn(c);
    server.DropClient();
    EXPECT_TRUE(c.Closed());

    Client d(server.Port());
    LogIn(d);
    const auto start = std::chrono::steady_clock::now();
    // Stop must end the open connection itself; the client is still connected and would otherwise
    // keep it waiting.
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(d.Closed());
}

TEST(ServerRaw, RelaysBytesWithoutMessages)
{
    peer::InterfaceUnit unit;
    peer::DeviceServer server(unit, {.protocol = peer::ServerProtocol::Raw});
    server.Start();
    Client c(server.Port());
    ASSERT_TRUE(c.Ok());
    c.Send({11, 14, 3});
    EXPECT_EQ(c.Receive(2), (Bytes{2, '!'}));
}

TEST(ServerPort, SettablePortAndBusyPortIsReported)
{
    peer::InterfaceUnit unit;
    peer::DeviceServer first(unit);
    first.Start();
    // Takes the port the first server is still listening on, so the second cannot bind it.
    peer::DeviceServer second(unit, {.port = first.Port()});
    EXPECT_THROW(second.Start(), std::runtime_error);
}

TEST(ServerWindow, ARunOfManyConnectionsKeepsOnlyTheLastRecords)
{
    // what the stand-alone program keeps: the unit's and the server's records stay within twice
    // the window however many connections and commands came, the newest always among them
    constexpr std::size_t kWindow = 4;
    peer::UnitConfig unitConfig;
    unitConfig.recordWindow = kWindow;
    peer::InterfaceUnit unit(unitConfig);
    peer::ServerConfig serverConfig;
    serverConfig.recordWindow = kWindow;
    peer::DeviceServer server(unit, serverConfig);
    server.Start();
    constexpr int kConnections = 40;
    for (int i = 0; i < kConnections; ++i) {
        Client c(server.Port());
        ASSERT_TRUE(c.Ok());
        // The letter changes with each connection so the newest login can be recognised: the last
        // i is 39, 39 % 26 is 13, and the name is LabN.
        const std::u16string name = u"Lab" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        c.Send(Login(0x1234, 1, name));
        ASSERT_EQ(c.Receive(260).size(), 260u);
        for (int k = 0; k < 3; ++k) {
            c.Send(Write({11}));
            c.Send(Header(1, 1));
            ASSERT_EQ(c.Receive(1), Bytes{2});
        }
        c.Send(Header(4, 0));
        // Waiting for the close in each round keeps the connections in sequence, so the last
        // records are those of the final one.
        ASSERT_TRUE(c.Closed());
    }
    ASSERT_TRUE(server.WaitFor([&] { return server.ConnectionCount() == kConnections && !server.Connected(); }, 30000));
    const auto logins = server.Logins();
    ASSERT_GE(logins.size(), 1u);
    EXPECT_LE(logins.size(), 2 * kWindow);
    EXPECT_EQ(logins.back().name, u"Lab" + std::u16string(1, static_cast<char16_t>(u'A' + (kConnections - 1) % 26)));
    const auto messages = server.Messages();
    // Each connection sends 8 messages (login, three writes, three reads, close), 320 in the run,
    // of which at most 8 may remain.
    EXPECT_LE(messages.size(), 2 * kWindow);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().type, peer::msg::Close);
    // The limit is 512 bytes, while one connection sends 585, so older bytes must have been
    // discarded.
    EXPECT_LE(server.ReceivedBytes().size(), 2 * kWindow * 64);
    const auto commands = unit.Commands();
    EXPECT_LE(commands.size(), 2 * kWindow);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().Opcode(), 11);
    EXPECT_LE(unit.ReceivedBytes().size(), 2 * kWindow * 64);
}

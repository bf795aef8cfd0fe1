/*
 * Checks the socket client against real loopback connections: startup, address parsing,
 * connecting, receiving with a time-out and draining waiting data. Listener plays the server in
 * the same thread. That works because the system completes a connection in the listen queue, so a
 * test calls Connect first and Accept afterwards.
 */
#include "platform/winsock/winsock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// A listening socket on loopback; accepts one connection on demand.
struct Listener {
    int fd = -1;
    // -1 means no connection, and the destructor then has nothing to close.
    int conn = -1;
    WORD port = 0;
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the system picks a free one, which getsockname reads back
        // below.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // Blocks until a client has connected.
    void Accept() { conn = accept(fd, nullptr, nullptr); }
    ~Listener()
    {
        if (conn >= 0) close(conn);
        close(fd);
    }
};

}  // namespace

TEST(Winsock, StartupAnswersVersion22AndCanBeMadeToFail)
{
    winsock::WSADATA d;
    EXPECT_EQ(winsock::WSAStartup(MAKEWORD(2, 2), &d), 0);
    EXPECT_EQ(d.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(winsock::WSAStartup(MAKEWORD(1, 0), &d), winsock::WSAVERNOTSUPPORTED);
    winsock::SetStartupFailure(10091);
    EXPECT_EQ(winsock::WSAStartup(MAKEWORD(2, 2), &d), 10091);
    // The injected failure stays in force until it is reset with 0.
    winsock::SetStartupFailure(0);
    EXPECT_EQ(winsock::WSAStartup(MAKEWORD(2, 2), &d), 0);
}

TEST(Winsock, DottedAddressesAndHostPart)
{
    struct Case {
        const char16_t* text;
        bool ok;
    } cases[] = {{u"127.0.0.1", true}, {u"10.1.2.255", true}, {u"256.0.0.1", false}, {u"1.2.3", false},
                 {u"1.2.3.4.5", false}, {u"host", false},        {u"1..2.3", false},    {u"", false}};
    // Exactly four parts from 0 to 255 are accepted; an empty part is refused.
    for (const auto& c : cases) {
        DWORD a = 0;
        EXPECT_EQ(CSocketClient::ParseDottedAddress(c.text, a), c.ok) << CString(c.text).ToUtf8();
    }
    DWORD a = 0;
    ASSERT_TRUE(CSocketClient::ParseDottedAddress(u"127.0.0.1", a));
    // The parsed address is in network byte order.
    EXPECT_EQ(a, htonl(INADDR_LOOPBACK));
    // The host starts after the last @, so a user name may contain one.
    EXPECT_EQ(CSocketClient::HostPart(u"user@lab@server"), CString(u"server"));
    EXPECT_EQ(CSocketClient::HostPart(u"server"), CString(u"server"));
}

TEST(Winsock, ConnectsByAddressNameAndUserAtHost)
{
    Listener l;
    // Nothing is accepted here; the queue of 4 has room for these three connections.
    for (const char16_t* addr : {u"127.0.0.1", u"localhost", u"someone@localhost"}) {
        CSocketClient c;
        EXPECT_TRUE(c.Connect(addr, l.port, 2000)) << CString(addr).ToUtf8();
        EXPECT_TRUE(c.IsConnected());
    }
}

TEST(Winsock, RefusedAndUnknownHostFail)
{
    WORD freePort;
    {
        Listener l;
        // The listener closes at the end of this block, leaving a port that was free a moment ago
        // and has no one listening.
        freePort = l.port;
    }
    CSocketClient c;
    EXPECT_FALSE(c.Connect(u"127.0.0.1", freePort, 2000));
    EXPECT_EQ(c.GetLastError(), winsock::WSAECONNREFUSED);
    EXPECT_FALSE(c.IsConnected());
    // The .invalid domain is reserved and never resolves.
    EXPECT_FALSE(c.Connect(u"no-such-host.invalid", 80, 2000));
    EXPECT_EQ(c.GetLastError(), winsock::WSAHOST_NOT_FOUND);
}

TEST(Winsock, ReceiveIsBoundedByItsTimeOutAndSeesClosing)
{
    Listener l;
    CSocketClient c;
    ASSERT_TRUE(c.Connect(u"127.0.0.1", l.port, 2000));
    l.Accept();
    ASSERT_GE(l.conn, 0);

    ASSERT_TRUE(c.Send("abc", 3, 1000));
    char buf[8] = {};
    // MSG_WAITALL because a stream may deliver the three bytes in pieces.
    ASSERT_EQ(recv(l.conn, buf, 3, MSG_WAITALL), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");

    send(l.conn, "xy", 2, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Receive(buf, 4, 150), 2u);  // a silent server: two bytes, then the time-out
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(c.GetLastError(), winsock::WSAETIMEDOUT);
    EXPECT_FALSE(c.PeerClosed());

    send(l.conn, "z", 1, 0);
    close(l.conn);
    // Keeps the destructor from closing the same descriptor again.
    l.conn = -1;
    // The close ends the wait early with the one byte that came.
    EXPECT_EQ(c.Receive(buf, 4, 2000), 1u);
    EXPECT_TRUE(c.PeerClosed());
}

TEST(Winsock, WaitingDataCanBeDrained)
{
    Listener l;
    CSocketClient c;
    ASSERT_TRUE(c.Connect(u"127.0.0.1", l.port, 2000));
    l.Accept();
    EXPECT_FALSE(c.IsDataWaiting());
    char buf[256];
    EXPECT_EQ(c.ReceiveWaiting(buf, sizeof buf), 0);
    send(l.conn, "12345", 5, 0);
    // Arrival may take a moment: polls for up to 200 * 5 ms, one second.
    for (int i = 0; i < 200 && !c.IsDataWaiting(); ++i) usleep(5000);
    EXPECT_TRUE(c.IsDataWaiting());
    EXPECT_EQ(c.ReceiveWaiting(buf, sizeof buf), 5);
    EXPECT_FALSE(c.IsDataWaiting());
}

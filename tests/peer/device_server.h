#pragma once
// A network device server on loopback in front of a simulated interface unit. It speaks the
// server's messages (login record, read requests, writes, close) or, in raw mode, relays bytes.
#include "tests/peer/interface_unit.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace peer {

enum class ServerProtocol { DeviceServer, Raw };

struct ServerConfig {
    std::uint16_t port = 0;  // 0: an ephemeral port
    std::string bindAddress = "127.0.0.1";
    ServerProtocol protocol = ServerProtocol::DeviceServer;
    int sendTimeoutMs = 5000;
    // 0 keeps every record (the tests); N keeps the last N messages and logins and the last
    // N x 64 received bytes (the stand-alone program)
    std::size_t recordWindow = 0;
};

namespace msg {
constexpr std::uint16_t Read = 1;
constexpr std::uint16_t Write = 2;
constexpr std::uint16_t Login = 3;
constexpr std::uint16_t Close = 4;
constexpr std::size_t HeaderSize = 8;
constexpr std::size_t LoginRecordSize = 518;
constexpr std::size_t LoginReplySize = 260;
constexpr std::size_t LoginStatusOffset = 258;
}  // namespace msg

// One message as received: its header fields and, for writes and logins, the data.
struct Message {
    std::uint16_t type = 0;
    std::uint16_t reserved = 0;
    std::uint32_t length = 0;
    Bytes data;
};

struct LoginRecord {
    std::uint16_t version = 0;
    std::uint16_t product = 0;
    std::uint8_t userMode = 0;
    std::uint8_t reserved = 0;
    std::u16string name;
    Bytes raw;                // the 518 bytes as received
    std::uint16_t status = 0;  // what the server answered
};

class DeviceServer
{
public:
    explicit DeviceServer(InterfaceUnit& unit, ServerConfig config = {});
    ~DeviceServer();
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    // Binds, listens and starts the server thread; throws std::runtime_error when it cannot.
    void Start();
    // Ends the connection and the thread; safe to call twice.
    void Stop();
    std::uint16_t Port() const { return m_port; }

    // Closes the current connection from the server's side.
    void DropClient();

    // Records.
    std::vector<Message> Messages() const;
    Bytes ReceivedBytes() const;  // every byte of every connection, as it came
    std::vector<LoginRecord> Logins() const;
    int ConnectionCount() const;  // connections accepted so far
    bool Connected() const;
    void ClearRecords();
    // Waits until pred holds (checked whenever the server records something) or the time is up.
    bool WaitFor(const std::function<bool()>& pred, int timeoutMs) const;

private:
    void Run();
    void Accept();
    void Receive();
    void ParseMessages();
    void HandleMessage(const Message& m);
    void HandleLogin(const Message& m);
    void FeedUnit(std::span<const std::uint8_t> bytes, bool oneMessage = false);
    void Serve();
    bool SendAll(std::span<const std::uint8_t> bytes);
    void CloseClient();
    // Waits before a late reply; false when the connection ended or the server stops meanwhile.
    bool HoldBack(int ms);
    void Notify();

    InterfaceUnit& m_unit;
    ServerConfig m_config;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dropRequest{false};

    // server thread only
    int m_client = -1;
    Bytes m_in;
    bool m_loggedIn = false;
    std::size_t m_outstanding = 0;
    int m_pendingDelayMs = 0;
    bool m_dropWhenServed = false;

    mutable std::mutex m_recMutex;
    mutable std::condition_variable m_recChanged;
    std::vector<Message> m_messages;
    Bytes m_received;
    std::vector<LoginRecord> m_logins;
    int m_connections = 0;
    bool m_connected = false;
};

}  // namespace peer

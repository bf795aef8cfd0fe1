#pragma once
// Sockets for the device-server link: the socket library's start-up and a TCP client in which
// every wait (connect, send, receive) has a time-out, so a silent server cannot hang the caller.
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

#include <atomic>
#include <cstddef>

namespace winsock {

struct WSADATA {
    WORD wVersion = 0;
    WORD wHighVersion = 0;
};

constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAECONNRESET = 10054;

// 0 on success. Versions above 2.2 are answered with 2.2; below 1.1 is not supported.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
// The error of the last failed call on this thread.
int WSAGetLastError();
// For tests: the next start-ups fail with this code (0: they succeed again).
void SetStartupFailure(int code);

}  // namespace winsock

// A TCP client over IPv4.
class CSocketClient
{
public:
    CSocketClient() = default;
    ~CSocketClient();
    CSocketClient(const CSocketClient&) = delete;
    CSocketClient& operator=(const CSocketClient&) = delete;

    // Connects to a dotted IPv4 address or a host name. A name may carry a user part before an
    // at-sign: only the text after the last at-sign is resolved; the first IPv4 address of the
    // host is used. False when the name cannot be resolved, the server refuses or the time runs
    // out (the error is in GetLastError).
    bool Connect(const CString& address, WORD port, DWORD timeoutMs);
    // May be asked from another thread than the one that uses the connection.
    bool IsConnected() const { return m_fd.load() >= 0; }
    void Close();

    // Sends every byte; false when the connection fails or the time runs out.
    bool Send(const void* data, size_t n, DWORD timeoutMs);
    // Receives until n bytes have arrived, the server closes, or the time runs out; returns the
    // number received.
    size_t Receive(void* data, size_t n, DWORD timeoutMs);
    // True when received data is waiting to be read.
    bool IsDataWaiting() const;
    // Reads what is waiting now, up to n bytes, without waiting; -1 when the connection failed.
    int ReceiveWaiting(void* data, size_t n);
    // True once the server has closed its side (seen by a receive).
    bool PeerClosed() const { return m_peerClosed; }

    int GetLastError() const { return m_error; }

    // "a.b.c.d" to an address in network byte order; false for anything else.
    static bool ParseDottedAddress(const CString& text, DWORD& address);
    // The part of an address that is resolved: after the last at-sign.
    static CString HostPart(const CString& address);

private:
    std::atomic<int> m_fd{-1};
    int m_error = 0;
    bool m_peerClosed = false;
};

#pragma once
// The link over TCP: CStreamSocket relays the interface's bytes over a plain connection;
// CStreamSocketUsb speaks the network device server's messages (login record, read requests,
// writes, close) for a device configured in the registry.
#include "hardware/streamio.h"
#include "platform/winsock/winsock.h"

#include <vector>

class CStreamSocket : public CStreamIO
{
public:
    static constexpr WORD kDefaultPort = 8080;
    static constexpr UINT kBlockSize = 4095;
    // The link waits no longer than this for the server (the platform's connect had no limit).
    static constexpr DWORD kConnectTimeoutMs = 5000;
    static constexpr DWORD kReadTimeoutMs = 10000;
    static constexpr DWORD kSendTimeoutMs = 5000;

    CStreamSocket();
    ~CStreamSocket() override;

    int OnConnectFailed(bool offerSimulation, bool offerExit) override;
    bool Open() override;
    void Close() override;
    bool IsOpen() override;
    void Read(void* buffer, UINT n) override;
    void Write(const void* buffer, UINT n) override;
    void Purge() override;
    int GetAvailable() override { return 0; }
    void BeginBlock() override;
    void EndBlock() override;
    bool ResetDevice() override;

    void SetServer(const CString& address, WORD port);
    const CString& GetAddress() const { return m_address; }
    WORD GetPort() const { return m_port; }
    void SetTimeouts(DWORD connectMs, DWORD readMs, DWORD sendMs);

protected:
    // Connects the socket (socket library, address, connection); false when it did not.
    bool Connect();
    // Sends bytes that belong to the interface's stream: as they are here, in a write message
    // for the device server.
    virtual bool Transmit(const BYTE* data, UINT n);
    // Transmit, or drop the link and raise the write error.
    void TransmitOrThrow(const BYTE* data, UINT n);
    // Receives exactly n bytes or ends the link and throws 20018.
    void ReceiveOrThrow(void* buffer, UINT n);
    bool SendRaw(const void* data, size_t n);
    // Ends the connection at once (after a failed read the stream is out of step).
    void DropLink();
    // Called after the dialog's "Repeat Initialising" with the address and port entered.
    virtual void OnServerChanged() {}

    CSocketClient m_socket;
    CString m_address;
    WORD m_port = kDefaultPort;
    DWORD m_connectTimeout = kConnectTimeoutMs;
    DWORD m_readTimeout = kReadTimeoutMs;
    DWORD m_sendTimeout = kSendTimeoutMs;

private:
    bool m_inBlock = false;
    std::vector<BYTE> m_block;
};

class CStreamSocketUsb : public CStreamSocket
{
public:
    static constexpr UINT kLoginRecordSize = 518;
    static constexpr UINT kLoginReplySize = 260;
    static constexpr UINT kLoginStatusOffset = 258;
    static constexpr UINT kMaxNameLength = 255;

    enum MessageType : WORD { msgRead = 1, msgWrite = 2, msgLogin = 3, msgClose = 4 };

    // Reads the server and login settings from the device key.
    explicit CStreamSocketUsb(const CString& deviceKeyName);
    ~CStreamSocketUsb() override;

    bool Open() override;
    void Close() override;
    void Read(void* buffer, UINT n) override;

    const CString& GetDeviceKeyName() const { return m_deviceKey; }
    const CString& GetDeviceName() const { return m_deviceName; }
    WORD GetProduct() const { return m_product; }
    BYTE GetUserMode() const { return m_userMode; }

    // The 8-byte message header, little-endian.
    static std::vector<BYTE> Header(WORD type, DWORD length);
    // The login record that follows a login header.
    static std::vector<BYTE> LoginRecord(WORD product, BYTE userMode, const CString& deviceName);

protected:
    bool Transmit(const BYTE* data, UINT n) override;
    void OnServerChanged() override;

private:
    void SendClose();

    CString m_deviceKey;
    CString m_deviceName;
    WORD m_product = 0;
    BYTE m_userMode = 0;
};

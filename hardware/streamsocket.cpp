/*
 * Carries the interface unit's byte stream over a network socket. CStreamSocket sends the bytes
 * bare, while CStreamSocketUsb logs in first and then puts an eight-byte header before each write,
 * read request and close. Both share the socket, the nesting count and the block buffer. A failed
 * read drops the link before it throws, so the stream then reports itself as not open.
 */
#include "hardware/streamsocket.h"

#include "hardware/devicekey.h"
#include "hardware/linkprompts.h"
#include "platform/mfc/exceptions.h"
#include "resources/praxium/ids/hardware.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr UINT kPurgeChunk = 256;
// With 256-byte chunks this ends one purge after at most 1,048,576 bytes.
constexpr int kPurgeLimit = 4096;  // chunks; a server that keeps sending cannot hold us forever
}  // namespace

// ---- CStreamSocket --------------------------------------------------------------------------

CStreamSocket::CStreamSocket() = default;

CStreamSocket::~CStreamSocket() { m_socket.Close(); }

void CStreamSocket::SetServer(const CString& address, WORD port)
{
    m_address = address;
    m_port = port;
}

void CStreamSocket::SetTimeouts(DWORD connectMs, DWORD readMs, DWORD sendMs)
{
    m_connectTimeout = connectMs;
    m_readTimeout = readMs;
    m_sendTimeout = sendMs;
}

// Only IDREPEAT takes over the address and port from the dialog, and it does so before
// OnServerChanged, which in CStreamSocketUsb stores those members. Any other answer leaves the
// server as it was.
int CStreamSocket::OnConnectFailed(bool offerSimulation, bool offerExit)
{
    CSocketLoginChoice choice(offerSimulation, offerExit, m_address, m_port);
    const int r = AskServerLogin(choice);
    if (r == IDREPEAT) {
        SetServer(choice.GetAddress(), choice.GetPort());
        OnServerChanged();
    }
    return r;
}

bool CStreamSocket::Connect()
{
    winsock::WSADATA data;
    if (winsock::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        CString text;
        text.LoadString(IDS_SOCKETS_INIT_FAILED);
        ShowLinkMessage(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (m_address.IsEmpty()) return false;
    LinkWaitCursor wait;
    if (!m_socket.Connect(m_address, m_port, m_connectTimeout)) {
        m_socket.Close();
        return false;
    }
    return true;
}

bool CStreamSocket::Open()
{
    if (IsOpen()) {
        IncOpenCount();
        return true;
    }
    if (!Connect()) return false;
    IncOpenCount();
    return true;
}

// Two Opens need two Closes: the count goes 2, 1, 0 and the socket closes at 0. After DropLink the
// stream is not open, so the outstanding Closes change nothing.
void CStreamSocket::Close()
{
    if (IsOpen() && DecOpenCount() == 0) m_socket.Close();
}

bool CStreamSocket::IsOpen() { return m_socket.IsConnected(); }

// Clears the nesting however deep it was, so that the next successful Open starts again at 1.
void CStreamSocket::DropLink()
{
    m_socket.Close();
    m_nOpenCount = 0;
}

bool CStreamSocket::SendRaw(const void* data, size_t n) { return m_socket.Send(data, n, m_sendTimeout); }

bool CStreamSocket::Transmit(const BYTE* data, UINT n) { return SendRaw(data, n); }

void CStreamSocket::ReceiveOrThrow(void* buffer, UINT n)
{
    // A short count means timeout or a broken link. Keeping the link would let late bytes be taken
    // for the answer to the next command.
    if (m_socket.Receive(buffer, n, m_readTimeout) < n) {
        DropLink();
        ThrowStreamError(IDS_NET_READ_FAILED);
    }
}

void CStreamSocket::Read(void* buffer, UINT n)
{
    if (!IsOpen()) {
        if (buffer && n) std::memset(buffer, 0, n);
        return;
    }
    ReceiveOrThrow(buffer, n);
}

void CStreamSocket::Write(const void* buffer, UINT n)
{
    if (!IsOpen() || n == 0) return;
    const auto* p = static_cast<const BYTE*>(buffer);
    if (!m_inBlock) {
        Transmit(p, n);
        return;
    }
    for (UINT i = 0; i < n; ++i) {
        // The full buffer is sent only when another byte arrives. Exactly kBlockSize bytes
        // therefore wait for EndBlock, and one byte more sends a full block here and leaves that
        // byte for EndBlock.
        if (m_block.size() >= kBlockSize) {
            Transmit(m_block.data(), static_cast<UINT>(m_block.size()));
            m_block.clear();
        }
        m_block.push_back(p[i]);
    }
}

void CStreamSocket::BeginBlock() { m_inBlock = true; }

void CStreamSocket::EndBlock()
{
    m_inBlock = false;
    if (!m_block.empty() && IsOpen()) Transmit(m_block.data(), static_cast<UINT>(m_block.size()));
    // Cleared even when the link has gone, so that old bytes cannot lead the next block.
    m_block.clear();
}

void CStreamSocket::Purge()
{
    BYTE chunk[kPurgeChunk];
    // Asking for waiting data first keeps the purge from blocking on a quiet link; a result of 0
    // or less ends it early.
    for (int i = 0; i < kPurgeLimit && m_socket.IsDataWaiting(); ++i)
        if (m_socket.ReceiveWaiting(chunk, sizeof chunk) <= 0) break;
}

bool CStreamSocket::ResetDevice()
{
    Close();
    return true;
}

// ---- CStreamSocketUsb -----------------------------------------------------------------------

CStreamSocketUsb::CStreamSocketUsb(const CString& deviceKeyName) : m_deviceKey(deviceKeyName)
{
    // Each value missing from the key gets a default. An empty address makes Connect fail without
    // trying the socket.
    m_address = devicekey::ReadString(m_deviceKey, u"Address").value_or(CString());
    m_port = static_cast<WORD>(devicekey::ReadDword(m_deviceKey, u"Port").value_or(kDefaultPort));
    m_product = static_cast<WORD>(devicekey::ReadDword(m_deviceKey, u"Product").value_or(0));
    m_userMode = devicekey::ReadDword(m_deviceKey, u"UserMode").value_or(0) != 0 ? 1 : 0;
    m_deviceName = devicekey::ReadString(m_deviceKey, u"Name").value_or(CString());
}

CStreamSocketUsb::~CStreamSocketUsb()
{
    // The close message goes out whatever the nesting count is, and must precede closing the
    // socket.
    if (IsOpen()) SendClose();
    m_socket.Close();
}

// Type and length go low byte first with two zero bytes between them. A length of 300 (0x012C) is
// sent as 2C 01 00 00.
std::vector<BYTE> CStreamSocketUsb::Header(WORD type, DWORD length)
{
    return {static_cast<BYTE>(type),        static_cast<BYTE>(type >> 8),         0, 0,
            static_cast<BYTE>(length),      static_cast<BYTE>(length >> 8),
            static_cast<BYTE>(length >> 16), static_cast<BYTE>(length >> 24)};
}

// The record has a fixed size and starts zeroed, so a short name is padded with zeros and a long
// one is cut at kMaxNameLength. Each character takes two bytes, low byte first: the second one (i
// = 1) lands in bytes 8 and 9.
std::vector<BYTE> CStreamSocketUsb::LoginRecord(WORD product, BYTE userMode, const CString& deviceName)
{
    std::vector<BYTE> rec(kLoginRecordSize, 0);
    rec[0] = 1;
    rec[2] = static_cast<BYTE>(product);
    rec[3] = static_cast<BYTE>(product >> 8);
    rec[4] = userMode ? 1 : 0;
    const auto& name = deviceName.str();
    const size_t n = std::min<size_t>(name.size(), kMaxNameLength);
    for (size_t i = 0; i < n; ++i) {
        rec[6 + 2 * i] = static_cast<BYTE>(name[i]);
        rec[7 + 2 * i] = static_cast<BYTE>(name[i] >> 8);
    }
    return rec;
}

bool CStreamSocketUsb::Open()
{
    if (IsOpen()) {
        IncOpenCount();
        return true;
    }
    if (!Connect()) return false;

    std::vector<BYTE> login = Header(msgLogin, kLoginRecordSize);
    const std::vector<BYTE> rec = LoginRecord(m_product, m_userMode, m_deviceName);
    // Header and record are joined so that the login leaves in one send.
    login.insert(login.end(), rec.begin(), rec.end());
    BYTE reply[kLoginReplySize];
    if (!SendRaw(login.data(), login.size()) || m_socket.Receive(reply, sizeof reply, m_readTimeout) < sizeof reply) {
        DropLink();
        return false;
    }
    const WORD status = static_cast<WORD>(reply[kLoginStatusOffset] | (reply[kLoginStatusOffset + 1] << 8));
    if (status != 0) {
        // a refused login leaves nothing open behind it
        DropLink();
        CString text;
        text.LoadString(IDS_NO_INTERFACE_NAMED);
        text.Replace(u"%1", m_deviceName);
        ShowLinkMessage(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Counted only once the login is accepted; each failure path above returns with the count at
    // 0.
    IncOpenCount();
    return true;
}

void CStreamSocketUsb::SendClose()
{
    const std::vector<BYTE> h = Header(msgClose, 0);
    SendRaw(h.data(), h.size());
}

void CStreamSocketUsb::Close()
{
    if (IsOpen() && DecOpenCount() == 0) {
        SendClose();
        m_socket.Close();
    }
}

// The far end sends data only on request, so each read first asks for exactly n bytes and then
// takes them without a header. The request bypasses the block buffer: a command collected in a
// block must be ended with EndBlock before its answer is read.
void CStreamSocketUsb::Read(void* buffer, UINT n)
{
    if (!IsOpen()) {
        if (buffer && n) std::memset(buffer, 0, n);
        return;
    }
    const std::vector<BYTE> h = Header(msgRead, n);
    if (!SendRaw(h.data(), h.size())) {
        DropLink();
        ThrowStreamError(IDS_NET_READ_FAILED);
    }
    ReceiveOrThrow(buffer, n);
}

bool CStreamSocketUsb::Transmit(const BYTE* data, UINT n)
{
    // The length counts the payload alone; 5 data bytes make a 13-byte message.
    std::vector<BYTE> msg = Header(msgWrite, n);
    msg.insert(msg.end(), data, data + n);
    return SendRaw(msg.data(), msg.size());
}

// Keeps the newly chosen server in the device key, where the constructor reads it for the next
// object.
void CStreamSocketUsb::OnServerChanged()
{
    devicekey::WriteString(m_deviceKey, u"Address", m_address);
    devicekey::WriteDword(m_deviceKey, u"Port", m_port);
}

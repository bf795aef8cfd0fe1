// The device-server stream against the simulated unit behind its device server.
#include "hardware/cardbusframe.h"
#include "hardware/devicekey.h"
#include "hardware/streamsocket.h"
#include "fake_prompts.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/win32/kernel.h"
#include "tests/peer/device_server.h"

#include <gtest/gtest.h>

#include <chrono>

using peer::Bytes;
using peer::FaultKind;

namespace {

const CString kDevice = u"MK5100-A0";


// A running device server on the local machine, with its settings in a temporary registry that the
// streams read. The server holds a reference to the unit, so the unit is declared first and
// destroyed last.
struct DeviceServerLink : ::testing::Test {
    TempRegistry registry;
    LinkTexts texts;
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    FakePrompts prompts;

    void SetUp() override
    {
        // Started first because the port written below is the one the server is listening on.
        server.Start();
        devicekey::WriteDword(kDevice, u"Enabled", 1);
        devicekey::WriteString(kDevice, u"Address", u"127.0.0.1");
        devicekey::WriteDword(kDevice, u"Port", server.Port());
        devicekey::WriteDword(kDevice, u"Product", 0x0102);
        // Stored as 5 but reported and sent as 1, so the tests can tell the stream's value from
        // the raw registry one.
        devicekey::WriteDword(kDevice, u"UserMode", 5);
        devicekey::WriteString(kDevice, u"Name", u"Lab unit");
    }

    // Time-outs far beyond any answer of the local server, however loaded the machine; the
    // tests of the time-outs themselves give short ones.
    std::unique_ptr<CStreamSocketUsb> MakeStream(DWORD connectMs = 30000, DWORD readMs = 30000)
    {
        auto s = std::make_unique<CStreamSocketUsb>(kDevice);
        s->SetTimeouts(connectMs, readMs, 30000);
        return s;
    }
    // Picks the messages of one type out of the server's record, in the order they arrived, so
    // login and close messages do not disturb the counts.
    std::vector<peer::Message> MessagesOf(std::uint16_t type)
    {
        std::vector<peer::Message> out;
        for (auto& m : server.Messages())
            if (m.type == type) out.push_back(m);
        return out;
    }
    // Gives the code of the stream exception, or 0 when nothing was thrown. The two cannot be
    // confused, because CStreamException turns a code of 0 into 1505. Other exceptions pass
    // through and fail the test.
    UINT CodeOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const CStreamException& e) {
            return e.GetCode();
        }
        return 0;
    }
};

}  // namespace

TEST_F(DeviceServerLink, SettingsComeFromTheDeviceKey)
{
    auto s = MakeStream();
    EXPECT_EQ(s->GetAddress(), CString(u"127.0.0.1"));
    EXPECT_EQ(s->GetPort(), server.Port());
    EXPECT_EQ(s->GetProduct(), 0x0102);
    EXPECT_EQ(s->GetUserMode(), 1);
    EXPECT_EQ(s->GetDeviceName(), CString(u"Lab unit"));
    EXPECT_TRUE(IsNetworkDeviceEnabled(kDevice));
    // A device without a key counts as disabled.
    EXPECT_FALSE(IsNetworkDeviceEnabled(u"other"));
    devicekey::WriteDword(kDevice, u"Enabled", 0);
    EXPECT_FALSE(IsNetworkDeviceEnabled(kDevice));

    // No key exists for this name, so these are the built-in values: port 8080 and no address.
    CStreamSocketUsb defaults(u"Unconfigured");
    EXPECT_EQ(defaults.GetPort(), 8080);
    EXPECT_TRUE(defaults.GetAddress().IsEmpty());
}

TEST_F(DeviceServerLink, LoginRecordGoldenBytes)
{
    auto s = MakeStream();
    ASSERT_TRUE(s->Open());
    EXPECT_TRUE(s->IsOpen());
    // header: type 3, reserved 0, length 518 (0x206); record: 1, product 0x0102, user mode 1,
    // reserved 0, "Lab unit" in UTF-16 little-endian, zero-filled to 518 bytes
    Bytes expected{3, 0, 0, 0, 0x06, 0x02, 0, 0, 1, 0, 0x02, 0x01, 1, 0};
    for (char c : std::string("Lab unit")) {
        // The name is plain ASCII, so each UTF-16 unit is the character followed by a zero byte.
        expected.push_back(static_cast<std::uint8_t>(c));
        expected.push_back(0);
    }
    // 8 header bytes and the 518-byte record make 526; the unused part of the name field must be
    // zero.
    expected.resize(8 + 518, 0);
    const Bytes raw = server.ReceivedBytes();
    // Checked before the first 526 bytes are cut out, since the iterator below would otherwise run
    // past the end.
    ASSERT_GE(raw.size(), expected.size());
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + static_cast<long>(expected.size())), expected);
    ASSERT_EQ(server.Logins().size(), 1u);
    EXPECT_EQ(server.Logins()[0].name, u"Lab unit");
}

TEST_F(DeviceServerLink, LongNamesAreCutTo255Characters)
{
    // The record is 6 bytes of fields and 256 UTF-16 units, 6 + 512 = 518. Of the 300 characters
    // 255 fit: the last starts at byte 514, and the terminator takes bytes 516 and 517.
    const std::vector<BYTE> rec = CStreamSocketUsb::LoginRecord(7, 0, CString(std::u16string(300, u'x')));
    ASSERT_EQ(rec.size(), 518u);
    EXPECT_EQ(rec[6 + 2 * 254], 'x');
    EXPECT_EQ(rec[6 + 2 * 255], 0);  // the terminator fits
    EXPECT_EQ(rec[7 + 2 * 255], 0);
}

TEST_F(DeviceServerLink, EveryReadIsARequestForExactlyThatManyBytes)
{
    unit.SetIdentification("MK5100-A0X");  // ten characters
    auto s = MakeStream();
    ASSERT_TRUE(s->Open());
    const BYTE identify = 2;
    s->Write(&identify, 1);
    EXPECT_EQ(s->ReadCString(), CString(u"MK5100-A0X"));
    const auto reads = MessagesOf(peer::msg::Read);
    // Ten characters and the terminator, each asked for separately. The string's length is unknown
    // in advance, and a request for more than the unit sends would wait until the time-out.
    ASSERT_EQ(reads.size(), 11u);
    for (const auto& m : reads) EXPECT_EQ(m.length, 1u);
    const auto writes = MessagesOf(peer::msg::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, Bytes{2});
}

TEST_F(DeviceServerLink, BlocksGoOutAsOneMessageOrIn4095BytePieces)
{
    auto s = MakeStream();
    ASSERT_TRUE(s->Open());
    // Between BeginBlock and EndBlock writes are gathered. The 3000 bytes and the first 1095 of
    // the next write fill one message of 4095, and the remaining 905 go out in the second.
    s->BeginBlock();
    const std::vector<BYTE> big(5000, 0x11);
    s->Write(big.data(), 3000);
    s->Write(big.data(), 2000);
    s->EndBlock();
    const BYTE cmd[] = {14, 1};
    s->Write(cmd, 1);  // outside a block each write is a message
    s->Write(cmd + 1, 1);
    s->ReadAckByte();
    // A write returns before the server has taken the bytes in, so the record is read once four
    // messages have arrived.
    ASSERT_TRUE(server.WaitFor([&] { return MessagesOf(peer::msg::Write).size() >= 4; }, 30000));
    const auto writes = MessagesOf(peer::msg::Write);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].length, 4095u);
    EXPECT_EQ(writes[1].length, 905u);
    EXPECT_EQ(writes[2].data, Bytes{14});
    EXPECT_EQ(writes[3].data, Bytes{1});
}

TEST_F(DeviceServerLink, NestedOpensAndTheCloseMessage)
{
    auto s = MakeStream();
    ASSERT_TRUE(s->Open());
    ASSERT_TRUE(s->Open());
    // The second open just raises the count; a new connection would also mean a second login.
    EXPECT_EQ(server.ConnectionCount(), 1);
    s->Close();
    EXPECT_TRUE(s->IsOpen());
    s->Close();
    EXPECT_FALSE(s->IsOpen());
    // The connection ends with the last Close, and the server notices it a little later.
    ASSERT_TRUE(server.WaitFor([&] { return !server.Connected(); }, 30000));
    const auto msgs = server.Messages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().type, peer::msg::Close);
    EXPECT_EQ(msgs.back().length, 0u);
}

TEST_F(DeviceServerLink, AWriteThatCannotBeSentRaisesTheWriteError)
{
    auto s = MakeStream();
    ASSERT_TRUE(s->Open());
    server.Stop();
    // the first sends may still land in the socket buffer; within a bounded number the closed
    // connection must show, as the write error, never as success
    std::vector<BYTE> chunk(4096, 0x55);
    UINT code = 0;
    // Stops at the first error. 2000 chunks of 4096 bytes are about 8 MB, which bounds the test if
    // the closed connection never showed.
    for (int i = 0; i < 2000 && code == 0; ++i) code = CodeOf([&] { s->Write(chunk.data(), static_cast<UINT>(chunk.size())); });
    EXPECT_EQ(code, 20019u);
    // A failed write also closes the stream, so later calls do not go on using a dead connection.
    EXPECT_FALSE(s->IsOpen());
}

TEST_F(DeviceServerLink, RefusedLoginShowsTheDeviceNameAndLeavesTheStreamClosed)
{
    unit.ArmFault({.kind = FaultKind::RefuseLogin});
    auto s = MakeStream();
    EXPECT_FALSE(s->Open());
    EXPECT_FALSE(s->IsOpen());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], CString(u"20006|Lab unit|%2"));  // names the configured device
}

TEST_F(DeviceServerLink, NoAddressMeansNoConnectionAndTheLoginDialogAsks)
{
    devicekey::WriteString(kDevice, u"Address", u"");
    // Deliberately not the server's port, so the dialog can be seen offering the stored value and
    // the retry has to use the newly entered one.
    devicekey::WriteDword(kDevice, u"Port", 9000);
    auto s = MakeStream();
    EXPECT_FALSE(s->Open());
    EXPECT_EQ(server.ConnectionCount(), 0);
    // Open fails silently here, because asking for an address is left to OnConnectFailed.
    EXPECT_TRUE(prompts.messages.empty());

    const WORD port = server.Port();
    prompts.loginAnswer = [&](CSocketLoginChoice& c) {
        // the user types a user name, an at-sign and the host
        return c.OnRepeat(u"student@localhost", CString::Formatted(u"%u", port), prompts).value_or(-1);
    };
    EXPECT_EQ(s->OnConnectFailed(true, false), IDREPEAT);
    ASSERT_EQ(prompts.loginDialogs.size(), 1u);
    EXPECT_EQ(prompts.loginDialogs[0].GetPort(), 9000);  // the stored port is offered
    EXPECT_TRUE(prompts.loginDialogs[0].IsEnabled(IDSIMULATE));
    EXPECT_FALSE(prompts.loginDialogs[0].IsEnabled(IDEXITPROGRAM));
    // both are stored in the device key and the retry connects
    EXPECT_EQ(devicekey::ReadString(kDevice, u"Address"), CString(u"student@localhost"));
    EXPECT_EQ(devicekey::ReadDword(kDevice, u"Port"), port);
    EXPECT_TRUE(s->Open());
}

TEST_F(DeviceServerLink, SocketLibraryFailureIsShown)
{
    winsock::SetStartupFailure(10091);
    auto s = MakeStream();
    EXPECT_FALSE(s->Open());
    // The failure is a global setting; it is cleared before the checks so that it cannot reach
    // later tests.
    winsock::SetStartupFailure(0);
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(DeviceServerLink, InjectedFaultsGiveTheLinksErrors)
{
    // The frame exchange below addresses bus address 5, which needs a card there to answer.
    unit.AddCard({.cardId = 60, .busAddress = 5});
    const BYTE create[] = {14, 1};
    const BYTE revision = 11;

    // refused command: "?" for "!" is 20014, and the link stays usable
    unit.ArmFault({.kind = FaultKind::Refuse, .opcode = 14});
    {
        auto s = MakeStream();
        ASSERT_TRUE(s->Open());
        s->Write(create, 2);
        EXPECT_EQ(CodeOf([&] { s->ReadAckByte(); }), 20014u);
        EXPECT_TRUE(s->IsOpen());
        // The fault applies once. The same command now succeeds, which also shows that the refused
        // reply left no bytes behind.
        s->Write(create, 2);
        EXPECT_NO_THROW(s->ReadAckByte());

        // a card reply with a bad checksum: the frame exchange fails, the stream stays in step
        unit.ArmFault({.kind = FaultKind::BadChecksum, .cardCommand = 244});
        CardBusFrame frame(s.get(), 5);
        EXPECT_FALSE(frame.Ping());
        // The second ping works only if the whole bad reply was consumed; leftover bytes would be
        // taken for the start of this answer.
        EXPECT_TRUE(frame.Ping());
    }

    struct Case {
        const char* name;
        peer::Fault fault;
    } cases[] = {
        {"short reply", {.kind = FaultKind::ShortReply, .opcode = 11}},
        {"late reply", {.kind = FaultKind::LateReply, .opcode = 11, .amount = 1500}},
        {"dropped connection", {.kind = FaultKind::DropConnection, .opcode = 11}},
    };
    for (const auto& c : cases) {
        // A fault that did not fire in the previous case must not spill into this one.
        unit.ClearFaults();
        unit.ArmFault(c.fault);
        // The read limit of 500 ms is well below the 1500 of the late reply, yet leaves the local
        // server time for the login.
        auto s = MakeStream(2000, 500);
        ASSERT_TRUE(s->Open()) << c.name;
        s->Write(&revision, 1);
        BYTE b = 0;
        const auto start = std::chrono::steady_clock::now();
        // A reply that is short, late or cut off looks the same to the reader: the byte does not
        // come, and the code is 20018.
        EXPECT_EQ(CodeOf([&] { s->Read(&b, 1); }), 20018u) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
        // out of step after a failed read: the link is gone, not left half-read
        EXPECT_FALSE(s->IsOpen()) << c.name;
    }
}

TEST_F(DeviceServerLink, UnreachableServerFailsWithinTheConnectTimeOut)
{
    // Taken while the server is running; afterwards nothing listens on this port.
    const WORD port = server.Port();
    server.Stop();
    devicekey::WriteDword(kDevice, u"Port", port);
    auto s = MakeStream(2000, 500);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s->Open());
    // The connect limit is 2000 ms, and the extra second allows for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(DeviceServerLink, PlainSocketStreamRelaysTheInterfaceBytes)
{
    peer::InterfaceUnit raw;
    // In the raw protocol there is no login and no message header, so the command byte reaches the
    // unit just as it is written.
    peer::DeviceServer rawServer(raw, {.protocol = peer::ServerProtocol::Raw});
    rawServer.Start();
    CStreamSocket s;
    s.SetServer(u"127.0.0.1", rawServer.Port());
    s.SetTimeouts(2000, 500, 1000);
    ASSERT_TRUE(s.Open());
    const BYTE revision = 11;
    s.Write(&revision, 1);
    BYTE b = 0;
    s.Read(&b, 1);
    EXPECT_EQ(b, 2);
    // The answer is a single byte; anything still waiting would mean that framing had leaked into
    // the data.
    EXPECT_EQ(s.GetAvailable(), 0);
    s.Close();
    EXPECT_FALSE(s.IsOpen());
}

// The interface object against the simulated unit: the probe, the fallbacks, the faults.
#include "hardware/devicekey.h"
#include "hardware/streamsocket.h"
#include "hardware/streamusb.h"
#include "hardware/verface.h"
#include "fake_prompts.h"
#include "fakes.h"
#include "platform/registry/tests/temp_registry.h"
#include "tests/peer/device_server.h"

#include <gtest/gtest.h>

#include <cstring>

using peer::Bytes;
using peer::FaultKind;

namespace {

const CString kUnitDevice = u"MK5100-A0";
// Counting from 0, the firmware number starts at column 18. The text has 21 characters, so reading
// it with its closing zero takes 22 bytes.
constexpr const char* kIdent = "MK5100-A0 Rev. 2  512";

// Short time-outs, so a fault costs the test little.
class TestVerface : public CVerface
{
public:
    // The base chooses the kind of stream; each cast matches one kind and leaves the others alone.
    // The counter shows whether a retry made a new stream.
    StreamHandle CreateLinkStream() override
    {
        StreamHandle s = CVerface::CreateLinkStream();
        if (auto* socket = dynamic_cast<CStreamSocket*>(s.get())) socket->SetTimeouts(2000, 400, 1000);
        if (auto* usb = dynamic_cast<CStreamUSB*>(s.get())) usb->SetSettleDelay(0);
        ++streamsCreated;
        return s;
    }
    CString GetUpdaterPath() override { return updater; }
    void NoUpdateWait() { m_updateSettleMs = 0; }

    // By default the path leads nowhere, so a test that wants an update has to name a library
    // itself.
    CString updater = u"/nonexistent/libquillon.so";
    int streamsCreated = 0;
};

// No USB device at all unless a test adds one.
struct NoUsb : usb::ITransport {
    // With an empty list the probe finds no unit; claims fail and transfers return -1 should one
    // be tried all the same.
    std::vector<usb::DeviceInfo> ListDevices() override { return {}; }
    bool Claim(const std::string&) override { return false; }
    void Release(const std::string&) override {}
    int Bulk(const std::string&, BYTE, BYTE*, int, DWORD) override { return -1; }
    bool Reset(const std::string&) override { return true; }
};

// Each test gets its own registry, unit and server, with a device key that enables the server. USB
// stays empty, so a connection can come about only through the socket unless a test changes this.
struct Probe : ::testing::Test {
    TempRegistry registry;
    LinkTexts texts;
    NoUsb usbTransport;
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};

    void SetUp() override
    {
        // The transport is global, so it is set before any probe and taken back in TearDown,
        // before the member it points to is destroyed.
        usb::SetTransport(&usbTransport);
        unit.SetIdentification(kIdent);
        server.Start();
        devicekey::WriteDword(kUnitDevice, u"Enabled", 1);
        devicekey::WriteString(kUnitDevice, u"Address", u"127.0.0.1");
        // The server has a port to give only after Start, so the key is written after it.
        devicekey::WriteDword(kUnitDevice, u"Port", server.Port());
        devicekey::WriteString(kUnitDevice, u"Name", u"Lab");
    }
    void TearDown() override { usb::SetTransport(nullptr); }

    // What the main frame does: probe with a generic object, take its stream, hand it on.
    std::unique_ptr<TestVerface> ProbeAndHandOver()
    {
        // Declared outside the block, so the connection outlives the generic object that opened
        // it.
        StreamHandle stream;
        {
            TestVerface generic;
            EXPECT_EQ(generic.Connect(true, false), CVerface::kConnected);
            // The release needs the stream, so it is sent before the stream is detached.
            generic.SendRelease();
            stream = generic.DetachStream();
        }
        auto card = std::make_unique<TestVerface>();
        // Attaching identifies the unit again on the same connection, which is why the
        // identification appears twice in the byte sequence.
        EXPECT_TRUE(card->AttachStream(stream));
        return card;
    }
};

// The device server's messages, written out by hand.
void AddHeader(Bytes& b, std::uint16_t type, std::uint32_t length)
{
    // Eight bytes, type and length each lowest byte first. The length is written to 16 bits,
    // enough here: 518 is 0x0206 and becomes 06 02 00 00.
    const Bytes h{static_cast<std::uint8_t>(type), 0, 0, 0, static_cast<std::uint8_t>(length),
                  static_cast<std::uint8_t>(length >> 8), 0, 0};
    b.insert(b.end(), h.begin(), h.end());
}
void AddWrite(Bytes& b, Bytes data)
{
    AddHeader(b, 2, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
}
void AddReads(Bytes& b, int count)
{
    // Each byte read is requested by itself, so a count of 22 makes 22 headers of length 1,
    // without data.
    for (int i = 0; i < count; ++i) AddHeader(b, 1, 1);
}
// Identification: opcode 2, one read per character and the zero; revision: opcode 11, one read.
void AddIdentify(Bytes& b)
{
    AddWrite(b, {2});
    AddReads(b, static_cast<int>(std::strlen(kIdent)) + 1);
    AddWrite(b, {11});
    AddReads(b, 1);
}

// Gives the code of a stream error thrown by f, or 0 when f returns normally. Other exceptions
// pass through.
UINT CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CStreamException& e) {
        return e.GetCode();
    }
    return 0;
}

}  // namespace

// Builds the whole expected conversation by hand and compares it with the bytes the server
// received, so an added, lost or reordered command shows up.
TEST_F(Probe, SequenceOverTheDeviceServerByteForByte)
{
    auto card = ProbeAndHandOver();
    card->CreateDevices();
    // The card goes now because its release and the closing of the stream are part of the expected
    // bytes.
    card.reset();

    Bytes expected;
    AddHeader(expected, 3, 518);
    // The name starts at offset 6 with two bytes per character, low byte first; the zeros already
    // in the buffer serve as the high bytes and the end.
    Bytes login(518, 0);
    login[0] = 1;
    login[6] = 'L';
    login[8] = 'a';
    login[10] = 'b';
    expected.insert(expected.end(), login.begin(), login.end());
    AddIdentify(expected);     // the generic object
    AddWrite(expected, {17});  // release
    AddIdentify(expected);     // the card object, on the same connection
    // Each of the seven sub-devices is created by opcode 14 with its number and answered by one
    // byte.
    for (std::uint8_t n = 1; n <= 7; ++n) {
        AddWrite(expected, {14, n});
        AddReads(expected, 1);
    }
    AddWrite(expected, {17});  // the card object goes: release
    AddHeader(expected, 4, 0);  // the stream goes: close
    // The server takes the last bytes on its own time, so the test waits for the full length. The
    // comparison after it also catches surplus bytes.
    ASSERT_TRUE(server.WaitFor([&] { return server.ReceivedBytes().size() >= expected.size(); }, 3000));
    EXPECT_EQ(server.ReceivedBytes(), expected);
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(Probe, IdentificationRevisionAndFirmware)
{
    auto card = ProbeAndHandOver();
    EXPECT_EQ(card->GetIdentification(), CString(kIdent));
    EXPECT_EQ(card->GetRevision(), 2);
    EXPECT_EQ(card->GetFirmwareVersion(), 512);
    EXPECT_TRUE(card->IsInstrumentCommandEnabled(10200));
}

TEST_F(Probe, OldUnitAnswersTheRevisionWithARefusal)
{
    unit.SetRevision(1);
    auto card = ProbeAndHandOver();
    EXPECT_EQ(card->GetRevision(), 1);
    // Commands 10200 to 10899 are off for revision 1. Both ends are checked, and so are the
    // neighbours 10199 and 10900, which stay on.
    EXPECT_FALSE(card->IsInstrumentCommandEnabled(10200));
    EXPECT_FALSE(card->IsInstrumentCommandEnabled(10899));
    EXPECT_TRUE(card->IsInstrumentCommandEnabled(10199));
    EXPECT_TRUE(card->IsInstrumentCommandEnabled(10900));
}

TEST_F(Probe, FirmwareVersionFromColumn18)
{
    // From column 18 on, leading blanks are skipped and digits are read up to the first other
    // character: "   42abc" gives 42 and "0007" gives 7. A text that ends earlier, or has a letter
    // there, gives 0.
    struct Case {
        const char* ident;
        int version;
    } cases[] = {{"MK5100-A0 Rev. 2  512", 512}, {"MK5100-A0xxxxxxxxx   42abc", 42}, {"MK5100-A0", 0},
                 {"MK5100-A0123456789x", 0},      {"MK5100-A0 Rev. 2  0007", 7}};
    for (const auto& c : cases) {
        unit.SetIdentification(c.ident);
        // A new object for each case makes a new connection and so reads the changed
        // identification.
        TestVerface v;
        ASSERT_EQ(v.Connect(false, false), CVerface::kConnected) << c.ident;
        EXPECT_EQ(v.GetFirmwareVersion(), c.version) << c.ident;
    }
}

TEST_F(Probe, WrongDeviceIsNamedAndRefused)
{
    FakePrompts prompts;
    unit.SetIdentification("MK5200-B0 Rev. 2  512");
    TestVerface v;
    EXPECT_EQ(v.Connect(true, false), CVerface::kSimulation);
    ASSERT_FALSE(prompts.messages.empty());
    // The first place takes what the unit answered, the second what was expected.
    EXPECT_EQ(prompts.messages[0], CString(u"20007|MK5200-B0 Rev. 2  512|MK5100-A0"));

    // an empty answer is refused without a message
    prompts.messages.clear();
    unit.SetIdentification("");
    TestVerface quiet;
    EXPECT_EQ(quiet.Connect(true, false), CVerface::kSimulation);
    // The list was cleared before this second attempt, so an empty list means that it added no
    // message.
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(Probe, WithoutHardwareTheNullStreamTakesOver)
{
    devicekey::WriteDword(kUnitDevice, u"Enabled", 0);  // USB, and no unit on it
    {
        FakePrompts prompts;  // the user chooses simulation
        TestVerface v;
        EXPECT_EQ(v.Connect(true, false), CVerface::kSimulation);
        ASSERT_EQ(prompts.usbDialogs.size(), 1u);
        EXPECT_EQ(prompts.usbDialogs[0].DialogId(), 20003u);
        EXPECT_TRUE(v.HasStream());
        EXPECT_FALSE(v.IsConnected());
        // The simulated unit counts as firmware 500 and has the newer commands enabled, although
        // IsConnected is false.
        EXPECT_EQ(v.GetFirmwareVersion(), 500);
        EXPECT_TRUE(v.IsInstrumentCommandEnabled(10200));
        v.CreateDevices();  // the program runs on: commands go nowhere
        v.SendRelease();
        // Even with a required version of 0x200 the result is 0: no version can be read, so there
        // is nothing to update.
        EXPECT_EQ(v.CheckCardFirmware(60, 0, 1, 0x200), 0);
    }
    {
        // no dialog can be shown: given up, nothing attached; the caller goes on in simulation
        TestVerface v;
        // No prompts object exists in this block, which sets it apart from the one above: there
        // the user chose simulation, here nobody could choose.
        EXPECT_EQ(v.Connect(true, false), CVerface::kGaveUp);
        EXPECT_FALSE(v.HasStream());
    }
    EXPECT_EQ(server.ConnectionCount(), 0);  // no socket was touched
}

TEST_F(Probe, RetryAfterARefusedLoginConnects)
{
    FakePrompts prompts;
    unit.ArmFault({.kind = FaultKind::RefuseLogin});
    // Plays a user who repeats with address and port unchanged. When OnRepeat has no result, -1 is
    // returned.
    prompts.loginAnswer = [&](CSocketLoginChoice& c) {
        return c.OnRepeat(c.GetAddress(), CString::Formatted(u"%u", c.GetPort()), prompts).value_or(-1);
    };
    TestVerface v;
    EXPECT_EQ(v.Connect(true, false), CVerface::kConnected);
    ASSERT_EQ(prompts.loginDialogs.size(), 1u);
    // This text is given one argument, the name, so %2 stays as it is.
    EXPECT_EQ(prompts.messages.at(0), CString(u"20006|Lab|%2"));
    EXPECT_EQ(v.streamsCreated, 2);  // a new stream for the retry
    // The refused login is counted along with the one that succeeded.
    EXPECT_EQ(server.Logins().size(), 2u);
}

TEST_F(Probe, FaultsDuringIdentificationOfferTheChoice)
{
    // Three ways to fail in mid-identification. The late reply is held back by 1000 against a read
    // time-out of 400, so the read gives up first; the short reply leaves a read waiting until the
    // same time-out.
    struct Case {
        const char* name;
        peer::Fault fault;
    } cases[] = {
        {"dropped", {.kind = FaultKind::DropConnection, .opcode = 2}},
        {"late", {.kind = FaultKind::LateReply, .opcode = 11, .amount = 1000}},
        {"short", {.kind = FaultKind::ShortReply, .opcode = 2, .amount = 1}},
    };
    for (const auto& c : cases) {
        FakePrompts prompts;
        prompts.loginAnswer = [](CSocketLoginChoice&) { return IDSIMULATE; };
        // Drops what the case before may have left, so each case meets its own fault alone.
        unit.ClearFaults();
        unit.ArmFault(c.fault);
        TestVerface v;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(v.Connect(true, false), CVerface::kSimulation) << c.name;
        // The limit shows that a fault ends by the short time-outs and does not hang.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
        EXPECT_EQ(prompts.loginDialogs.size(), 1u) << c.name;
        EXPECT_FALSE(v.IsConnected()) << c.name;
    }
}

TEST_F(Probe, RefusedSubDeviceIsReportedAndTheRestGoOn)
{
    ReportRecorder reports;
    unit.ArmFault({.kind = FaultKind::Refuse, .opcode = 14, .skip = 2});  // the third: sub-device 3
    // The handover itself sends no opcode 14, so the skip counts only the commands of
    // CreateDevices.
    auto card = ProbeAndHandOver();
    card->CreateDevices();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.texts[0], CString(u"20014|%1|%2"));
    // The refused number 3 is missing, yet 4 to 7 were still created.
    EXPECT_EQ(unit.CreatedSubDevices(), (std::set<int>{1, 2, 4, 5, 6, 7}));
    card->DestroySubDevice(4);
    EXPECT_EQ(unit.CreatedSubDevices(), (std::set<int>{1, 2, 5, 6, 7}));
}

TEST_F(Probe, CardFirmwareCheck)
{
    // The card sits at bus address 3 with version 0x0105; the checks below ask for versions on
    // both sides of that.
    unit.AddCard({.cardId = 60, .busAddress = 3, .firmwareVersion = 0x0105});
    auto card = ProbeAndHandOver();
    card->NoUpdateWait();
    card->updater = CString(FAKE_QUILLON_PATH);
    FakePrompts prompts;
    // Counts the version queries the unit saw. The size is tested first because byte 7 holds the
    // card command and shorter commands have none.
    auto versionQueries = [&] {
        int n = 0;
        for (auto& c : unit.Commands())
            if (c.Opcode() == 'R' && c.bytes.size() > 7 && c.bytes[7] == 243) ++n;
        return n;
    };
    auto updates = [&] {
        int n = 0;
        for (auto& c : unit.Commands()) n += c.bytes == Bytes{60};  // what the stand-in library writes
        return n;
    };

    EXPECT_EQ(card->CheckCardFirmware(60, 0, 3, 0), 0x0105);       // only reads
    EXPECT_EQ(card->CheckCardFirmware(60, 0, 3, 0x0105), 0x0105);  // new enough
    EXPECT_EQ(card->CheckCardFirmware(61, 0, 4, 0x0200), 0);       // no such card: no update
    EXPECT_EQ(updates(), 0);
    // One query for each of the three calls, also for the card that does not exist.
    EXPECT_EQ(versionQueries(), 3);

    EXPECT_EQ(card->CheckCardFirmware(60, 0, 3, 0x0200), 0x0105);  // too old: update, read again
    EXPECT_EQ(updates(), 1);
    EXPECT_EQ(versionQueries(), 5);
    EXPECT_EQ(prompts.mainWindowEnabled, 1);

    // a bad reply checksum is no answer
    unit.ArmFault({.kind = FaultKind::BadChecksum, .cardCommand = 243});
    // An answer of 0 is also below 0x0200, but it means that nothing was read, so it must not
    // start an update.
    EXPECT_EQ(card->CheckCardFirmware(60, 0, 3, 0x0200), 0);  // the read fails: no update
    EXPECT_EQ(updates(), 1);
}

TEST_F(Probe, DroppedConnectionDuringAPassEndsItCleanly)
{
    // an instrument whose step sends a command, as a meter asking for its status does
    class CommandingSink : public FakeSink
    {
    public:
        bool OnEvent(int code, CStreamIO* stream) override
        {
            // Only the step event sends; other events, such as the closing one, go straight to the
            // base and do not touch a lost stream.
            if (code == kStepEvent) {
                const BYTE cmd[] = {14, 1};
                stream->Write(cmd, 2);
                stream->ReadAckByte();
            }
            return FakeSink::OnEvent(code, stream);
        }
    };
    ReportRecorder reports;
    FakeShell shell;
    auto card = ProbeAndHandOver();
    card->SetShell(&shell);
    // Three commands pass and the fourth loses the connection, so at least three steps are
    // complete by then.
    unit.ArmFault({.kind = FaultKind::DropConnection, .opcode = 14, .skip = 3});
    CommandingSink sink;
    sink.Activate();
    card->RegisterInstrument(&sink);
    // The sink can be closed a little before the loop has ended, so the two are waited for
    // separately.
    ASSERT_TRUE(WaitFor([&] { return sink.GetState() == CVIEventSink::Closed; }));
    EXPECT_TRUE(WaitFor([&] { return !card->IsLoopRunning(); }));
    EXPECT_FALSE(card->IsConnected());
    EXPECT_GE(sink.steps.load(), 3);
    // the error is shown on the user-interface thread
    EXPECT_TRUE(WaitFor([&] { return shell.Pending() > 0; }));
    shell.Pump();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.texts[0], CString(u"20018|%1|%2"));
    // commands after the loss go nowhere, as in simulation
    EXPECT_EQ(CodeOf([&] { card->CreateDevices(); }), 0u);
    // Creating the devices after the loss added no second report.
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(Probe, UsbIsUsedWhenNoDeviceServerIsEnabled)
{
    // With the device server switched off in the key, the probe turns to USB.
    devicekey::WriteDword(kUnitDevice, u"Enabled", 0);
    // a unit on USB: writes go to the simulated unit, reads take its answer in packets
    struct UnitOnUsb : NoUsb {
        peer::InterfaceUnit* unit;
        std::vector<usb::DeviceInfo> ListDevices() override { return {{"1-3", 0x1234, 0x930c, u"VARONEX Verdanta Interface"}}; }
        bool Claim(const std::string&) override { return true; }
        int Bulk(const std::string&, BYTE ep, BYTE* data, int length, DWORD) override
        {
            // The high bit of an endpoint address marks the direction towards the host, so this is
            // a read. It may return fewer bytes than asked for, and the count tells how many.
            if (ep & 0x80) {
                const auto b = unit->TakeOutput(static_cast<size_t>(length));
                std::copy(b.begin(), b.end(), data);
                return static_cast<int>(b.size());
            }
            // A write hands its bytes to the simulated unit and counts as taken in full.
            unit->Feed(std::span<const std::uint8_t>(data, static_cast<size_t>(length)));
            return length;
        }
    } onUsb;
    peer::InterfaceUnit usbUnit;
    // The unit is set before the transport is installed, since Bulk uses the pointer unchecked.
    onUsb.unit = &usbUnit;
    usb::SetTransport(&onUsb);
    {
        TestVerface v;
        EXPECT_EQ(v.Connect(true, false), CVerface::kConnected);
        EXPECT_EQ(v.GetRevision(), 2);
    }
    // Identification, revision query and release. The 17 is sent when v is destroyed, so the
    // comparison stands after the block.
    EXPECT_EQ(usbUnit.ReceivedBytes(), (Bytes{2, 11, 17}));
    EXPECT_EQ(server.ConnectionCount(), 0);
    // The local transport ends with this test, so the global pointer goes back to the fixture's
    // own.
    usb::SetTransport(&usbTransport);
}

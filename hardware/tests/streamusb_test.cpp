// The USB stream against a scripted transport behind the USB platform functions.
#include "hardware/streamusb.h"
#include "fake_prompts.h"
#include "tests/peer/interface_unit.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace {

// Plays packets to reads, records every device transfer; with a unit attached, what is written
// goes to the simulated unit and reads take its answer in packets of up to 64 bytes.
struct ScriptedUsb : usb::ITransport {
    std::vector<usb::DeviceInfo> devices;
    std::set<std::string> claimed, busy;
    std::deque<std::vector<BYTE>> packets;
    std::vector<std::vector<BYTE>> writes;
    std::vector<std::string> claimsMade, resets;
    peer::InterfaceUnit* unit = nullptr;
    bool failReads = false, failWrites = false;
    int shortWriteBy = 0;

    std::vector<usb::DeviceInfo> ListDevices() override { return devices; }
    // A key can be held once. A busy device refuses as if another program had it, and a second
    // claim without a Release fails because the set already contains the key.
    bool Claim(const std::string& key) override
    {
        if (busy.count(key)) return false;
        claimsMade.push_back(key);
        return claimed.insert(key).second;
    }
    void Release(const std::string& key) override { claimed.erase(key); }
    // Returns the number of bytes moved, 0 when a read finds nothing, or -1 for a failed transfer,
    // so a test can set each outcome with a flag.
    int Bulk(const std::string&, BYTE ep, BYTE* data, int length, DWORD) override
    {
        // The top bit of a USB endpoint address gives the direction; set means from the device to
        // the host.
        if (ep & 0x80) {
            if (failReads) return -1;
            if (unit) {
                const auto b = unit->TakeOutput(static_cast<size_t>(length));
                std::copy(b.begin(), b.end(), data);
                return static_cast<int>(b.size());
            }
            if (packets.empty()) return 0;
            const auto p = packets.front();
            packets.pop_front();
            std::copy(p.begin(), p.end(), data);
            return static_cast<int>(p.size());
        }
        if (failWrites) return -1;
        writes.emplace_back(data, data + length);
        if (unit) unit->Feed(std::span<const std::uint8_t>(data, static_cast<size_t>(length)));
        // Reports fewer bytes than were recorded, which imitates an incomplete transfer.
        return length - shortWriteBy;
    }
    bool Reset(const std::string& key) override
    {
        resets.push_back(key);
        return true;
    }
};

// The transport is declared before the stream and so outlives it. Each test starts with a closed
// stream and a fresh record of transfers.
struct UsbLink : ::testing::Test {
    ScriptedUsb t;
    CVerUsb stream;

    void SetUp() override
    {
        // Both units share a vendor id and differ in the product id. The wrong one comes first, so
        // code that takes the first device found would be caught.
        t.devices = {{"1-1", 0x1234, 0x930d, u"Other unit", true}, {"1-2", 0x1234, 0x930c, u"VARONEX Verdanta Interface", true}};
        usb::SetTransport(&t);
        usb::SetVendorId(0);
        // The waits meant for real hardware are set to zero to keep the tests quick.
        stream.SetSettleDelay(0);
        stream.SetResetWait(0);
        stream.SetInterfaceWait(0);
    }
    void TearDown() override
    {
        while (stream.IsOpen()) stream.Close();
        usb::SetTransport(nullptr);
    }
    std::vector<size_t> WriteSizes()
    {
        std::vector<size_t> out;
        for (auto& w : t.writes) out.push_back(w.size());
        return out;
    }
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

TEST_F(UsbLink, OnlyTheInterfacesProductIdIsOpened)
{
    ASSERT_TRUE(stream.Open());
    // the probe, then the pipes; never the other unit
    EXPECT_EQ(t.claimsMade, (std::vector<std::string>{"1-2", "1-2"}));
    // Leaves just the unit with the other product id, which must not be opened as a substitute.
    t.devices.erase(t.devices.begin() + 1);
    CVerUsb other;
    EXPECT_FALSE(other.Open());
}

TEST_F(UsbLink, BlockWritesGoOutIn64BytePackets)
{
    ASSERT_TRUE(stream.Open());
    std::vector<BYTE> data(600, 0x55);
    stream.BeginBlock();
    stream.Write(data.data(), 100);
    stream.Write(data.data(), 50);
    // 150 bytes fill two packets of 64, which leave at once; the last 22 wait in the buffer until
    // EndBlock.
    EXPECT_EQ(WriteSizes(), (std::vector<size_t>{64, 64}));
    stream.EndBlock();
    EXPECT_EQ(WriteSizes(), (std::vector<size_t>{64, 64, 22}));

    t.writes.clear();
    stream.Write(data.data(), 600);  // outside a block: device writes of at most 256 bytes
    // 256 + 256 + 88 = 600, with nothing held back.
    EXPECT_EQ(WriteSizes(), (std::vector<size_t>{256, 256, 88}));
}

TEST_F(UsbLink, ReadsAreServedFromPackets)
{
    ASSERT_TRUE(stream.Open());
    t.packets = {{1, 2}, {3, 4, 5}};
    BYTE b[3] = {};
    // The request spans two packets: all of the first and one byte of the second. The other two
    // bytes stay in the stream's buffer, and GetAvailable counts them.
    stream.Read(b, 3);
    EXPECT_EQ(std::vector<BYTE>(b, b + 3), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(stream.GetAvailable(), 2);
    stream.Purge();
    EXPECT_EQ(stream.GetAvailable(), 0);
    EXPECT_TRUE(t.packets.empty());  // purge drops the buffer and reads nothing from the device
}

TEST_F(UsbLink, NestedOpensNeedAsManyCloses)
{
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(stream.Open());
    stream.Close();
    EXPECT_TRUE(stream.IsOpen());
    // Two opens share one claim, so the first Close must not release the device.
    EXPECT_EQ(t.claimed.size(), 1u);
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_TRUE(t.claimed.empty());
}

TEST_F(UsbLink, TransferFailuresRaiseTheUsbErrors)
{
    ASSERT_TRUE(stream.Open());
    const BYTE cmd = 2;
    BYTE b = 0;
    t.failWrites = true;
    EXPECT_EQ(CodeOf([&] { stream.Write(&cmd, 1); }), 20010u);
    t.failWrites = false;
    t.shortWriteBy = 1;
    // One byte was written and 0 reported, which counts as a failure just like the -1 above.
    EXPECT_EQ(CodeOf([&] { stream.Write(&cmd, 1); }), 20010u);
    t.shortWriteBy = 0;
    t.failReads = true;
    EXPECT_EQ(CodeOf([&] { stream.Read(&b, 1); }), 20009u);
    t.failReads = false;
    // a unit that never answers: a bounded number of empty reads, then the read error
    EXPECT_EQ(CodeOf([&] { stream.Read(&b, 1); }), 20009u);
    EXPECT_TRUE(stream.IsOpen());  // the handles stay open; the caller decides
}

TEST_F(UsbLink, BusyDeviceAsksTheUser)
{
    FakePrompts prompts;
    t.busy.insert("1-2");
    // The claim is refused and Open simply fails; the user is asked in OnConnectFailed.
    EXPECT_FALSE(stream.Open());
    prompts.usbAnswers = {IDSIMULATE};
    EXPECT_EQ(stream.OnConnectFailed(true, false), IDSIMULATE);
    ASSERT_EQ(prompts.usbDialogs.size(), 1u);
    const auto& dlg = prompts.usbDialogs[0];
    EXPECT_EQ(dlg.DialogId(), 20003u);
    EXPECT_EQ(dlg.GetDeviceDescription(), CString(u"VARONEX Verdanta Interface"));
    // Cancelling gives no answer, so the user has to choose one of the offered actions.
    EXPECT_FALSE(dlg.OnCancel().has_value());
}

TEST_F(UsbLink, ResetEjectsTheUnitByItsName)
{
    ASSERT_TRUE(stream.Open());
    EXPECT_TRUE(stream.ResetDevice());
    // The handles are given up as part of the reset, so the caller has to open the stream again.
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(t.resets, std::vector<std::string>{"1-2"});

    // Emptied so that the next check sees the eject by name alone. That match ignores case and
    // accepts a trailing asterisk.
    t.resets.clear();
    EXPECT_EQ(EjectDeviceByName(u"varonex verdanta*"), usb::CR_SUCCESS);
    EXPECT_EQ(t.resets, std::vector<std::string>{"1-2"});
    EXPECT_EQ(EjectDeviceByName(u"*"), usb::CR_FAILURE);  // matches the root first: not removable
    EXPECT_EQ(EjectDeviceByName(u"No such unit"), usb::CR_NO_SUCH_DEVNODE);
}

TEST_F(UsbLink, TheSimulatedUnitAnswersThroughThePipes)
{
    peer::InterfaceUnit unit;
    // 9 + 80 = 89 characters and a terminator make 90 bytes, so the string arrives in packets of
    // 64 and 26 and must be joined across them.
    unit.SetIdentification(std::string("MK5100-A0") + std::string(80, '.'));  // longer than a packet
    t.unit = &unit;
    ASSERT_TRUE(stream.Open());
    const BYTE identify = 2, revision = 11;
    stream.Write(&identify, 1);
    EXPECT_EQ(stream.ReadCString().GetLength(), 89);
    stream.Write(&revision, 1);
    BYTE r = 0;
    stream.Read(&r, 1);
    EXPECT_EQ(r, 2);
    // Opening the stream sent the unit nothing of its own, and each command arrived once.
    EXPECT_EQ(unit.ReceivedBytes(), (peer::Bytes{2, 11}));
}

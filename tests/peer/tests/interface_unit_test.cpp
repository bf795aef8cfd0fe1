/*
 * Checks the simulated interface unit by feeding it raw command bytes, comparing the bytes it
 * hands back and then looking at what it recorded. The fixture's tests send through Ask, so a
 * reply belongs to the bytes just sent plus any earlier partial command they complete. Commands
 * for cards on the bus are wrapped by CardCommand, which adds the lengths and the checksum. Each
 * test starts with a fresh unit, but within a test the cards, armed faults, sub-devices and
 * recorded commands carry over, so the order of the statements matters.
 */
#include "tests/peer/interface_unit.h"

#include <gtest/gtest.h>

using peer::Bytes;
using peer::Fault;
using peer::FaultKind;

namespace {

// With zero set, the 0 that ends an identification reply is appended: Str("XY", true) gives 58 59
// 00.
Bytes Str(const std::string& s, bool zero = false)
{
    Bytes b(s.begin(), s.end());
    if (zero) b.push_back(0);
    return b;
}

struct Unit : ::testing::Test {
    peer::InterfaceUnit unit;

    // An empty result means that no reply is due yet: the command is incomplete, has no reply, or
    // the link is down.
    Bytes Ask(const Bytes& in)
    {
        unit.Feed(in);
        return unit.TakeOutput(1 << 20);
    }
    // "R", frame length, reply length, then the frame with its checksum
    static Bytes CardCommand(std::uint8_t address, Bytes body, std::uint16_t replyLength)
    {
        // The length byte counts the address and the body, but not the start byte, itself or the
        // checksum: the body {F4} gives 2.
        Bytes frame{0x02, static_cast<std::uint8_t>(body.size() + 1), address};
        frame.insert(frame.end(), body.begin(), body.end());
        // The checksum covers every byte so far, start byte included, so it has to be computed
        // before it is appended: 02^02^05^F4 = F1.
        frame.push_back(peer::XorOf(frame));
        // The frame size has one byte and is the body plus 4, so a body may have at most 251
        // bytes. The reply length has two, high byte first, and leaves out the acknowledgement.
        Bytes cmd{'R', static_cast<std::uint8_t>(frame.size()), static_cast<std::uint8_t>(replyLength >> 8),
                  static_cast<std::uint8_t>(replyLength)};
        cmd.insert(cmd.end(), frame.begin(), frame.end());
        return cmd;
    }
};

}  // namespace

TEST_F(Unit, IdentificationStartsWithTheModelCodeAndCarriesTheFirmwareAtColumn18)
{
    const Bytes reply = Ask({2});
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back(), 0);
    const std::string id(reply.begin(), reply.end() - 1);
    EXPECT_EQ(id.substr(0, 9), "MK5100-A0");
    EXPECT_EQ(id.substr(18), "512");

    unit.SetFirmware(7);
    unit.SetRevision(1);
    // The two spaces bring the firmware to index 18: nine characters of model code, a space,
    // "Rev.", a space, the revision digit, two spaces.
    EXPECT_EQ(Ask({2}), Str("MK5100-A0 Rev. 1  7", true));
    unit.SetIdentification("XY");
    EXPECT_EQ(Ask({2}), Str("XY", true));
}

TEST_F(Unit, RevisionByteOrRefusalForOldUnits)
{
    EXPECT_EQ(Ask({11}), Bytes{2});
    unit.SetRevision(1);
    EXPECT_EQ(Ask({11}), Bytes{'?'});
}

TEST_F(Unit, SubDevicesAreCreatedDeletedAndReleased)
{
    // Four two-byte commands in one write, each answered by one byte in order: 5 and 1 are
    // created, 9 and 0 refused. Those two are the refusals counted at the end.
    EXPECT_EQ(Ask({14, 5, 14, 1, 14, 9, 14, 0}), Str("!!??"));
    EXPECT_EQ(unit.CreatedSubDevices(), (std::set<int>{1, 5}));
    EXPECT_EQ(Ask({15, 5}), Str("!"));
    EXPECT_EQ(unit.CreatedSubDevices(), (std::set<int>{1}));
    EXPECT_EQ(Ask({17}), Bytes{});  // release has no reply
    EXPECT_TRUE(unit.CreatedSubDevices().empty());
    EXPECT_EQ(unit.ReleaseCount(), 1);
    EXPECT_EQ(unit.RefusedCount(), 2);
}

TEST_F(Unit, CommandsSplitOverSeveralWritesAreJoined)
{
    EXPECT_EQ(Ask({14}), Bytes{});
    // The 3 completes the 14 from the write before, while 'R' and its frame length already begin
    // the next command.
    EXPECT_EQ(Ask({3, 'R', 5}), Str("!"));
    // The reply length is complete now, but only two of the frame's five bytes are there, so
    // nothing is answered and the 'R' command is not yet recorded.
    EXPECT_EQ(Ask({0, 5, 0x02, 0x02}), Bytes{});
    const auto cmds = unit.Commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].bytes, (Bytes{14, 3}));
}

TEST_F(Unit, UnknownOpcodeIsRefusedAndTheNextByteIsACommand)
{
    // The refused opcode takes no parameter with it; otherwise 11 would be swallowed and its
    // answer 2 would be missing.
    const Bytes reply = Ask({0xEE, 11});
    EXPECT_EQ(reply, (Bytes{'?', 2}));
}

TEST_F(Unit, PingFrameGoldenBytes)
{
    unit.AddCard({.cardId = 11, .busAddress = 5, .pingReply = 0x3C});
    // written by hand: "R", frame length 5, reply length 5, 02 02 05 F4 F1
    const Bytes ping{'R', 0x05, 0x00, 0x05, 0x02, 0x02, 0x05, 0xF4, 0xF1};
    // The builder is held against the handwritten bytes here, as the other card tests rely on it.
    EXPECT_EQ(CardCommand(5, {0xF4}, 5), ping);
    // reply frame 02 02 05 3C with XOR 02^02^05^3C = 39, then the acknowledgement
    EXPECT_EQ(Ask(ping), (Bytes{0x02, 0x02, 0x05, 0x3C, 0x39, '!'}));
}

TEST_F(Unit, VersionQueryAssignsTheBusAddressAndAnswersBigEndian)
{
    unit.AddCard({.cardId = 60, .identByte = 1, .busAddress = 1, .firmwareVersion = 0x0203});
    EXPECT_EQ(Ask(CardCommand(255, {240}, 0)), Str("!"));
    // card id 60, identifier 1, new address 7; one reply byte
    const Bytes assigned = Ask(CardCommand(255, {241, 60, 1, 7}, 5));
    // Five announced bytes (start, length, address, one data byte, checksum) and the
    // acknowledgement make six.
    ASSERT_EQ(assigned.size(), 6u);
    EXPECT_EQ(assigned.back(), '!');
    EXPECT_EQ(Ask(CardCommand(255, {242}, 0)), Str("!"));
    // The card answers at 7, so the assignment took effect. Its length byte 3 counts the address
    // and the two version bytes, high byte first.
    EXPECT_EQ(Ask(CardCommand(7, {243}, 6)), (Bytes{0x02, 0x03, 0x07, 0x02, 0x03, 0x02 ^ 0x03 ^ 0x07 ^ 0x02 ^ 0x03, '!'}));
    // the old address is free now
    EXPECT_EQ(Ask(CardCommand(1, {243}, 6)), (Bytes{0, 0, 0, 0, 0, 0, '?'}));
}

TEST_F(Unit, SilentOrBrokenFramesKeepTheReplyLengthAndAreRefused)
{
    EXPECT_EQ(Ask(CardCommand(255, {240}, 0)), Str("?"));  // empty bus
    unit.AddCard({.cardId = 11, .busAddress = 5});
    Bytes bad = CardCommand(5, {244}, 5);
    bad.back() ^= 1;  // wrong checksum
    // The five announced bytes still come, as zeros, before the '?', so the reply has the same
    // size as a good one.
    EXPECT_EQ(Ask(bad), (Bytes{0, 0, 0, 0, 0, '?'}));
    Bytes badLength = CardCommand(5, {244}, 5);
    // Index 5 is the frame's own length byte, behind the four bytes of the 'R' header and the
    // start byte.
    badLength[5] = 9;
    EXPECT_EQ(Ask(badLength), (Bytes{0, 0, 0, 0, 0, '?'}));
    EXPECT_EQ(Ask(CardCommand(9, {244}, 5)), (Bytes{0, 0, 0, 0, 0, '?'}));  // nobody at 9
}

TEST_F(Unit, MemoryBlocksAreReadAndWrittenByOffset)
{
    Bytes mem(500);
    for (std::size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<std::uint8_t>(i * 7);
    unit.AddCard({.cardId = 11, .busAddress = 3, .memories = {{.readCommand = 0x30, .writeCommand = 0x31, .bytes = mem}}});

    // offset 480 little-endian, 20 bytes
    const Bytes read = Ask(CardCommand(3, {0x30, 0xE0, 0x01, 20}, 24));
    // 24 announced bytes are 3 of header, 20 of data and the checksum; the acknowledgement is the
    // 25th.
    ASSERT_EQ(read.size(), 25u);
    EXPECT_EQ(Bytes(read.begin() + 3, read.begin() + 23), Bytes(mem.begin() + 480, mem.end()));
    EXPECT_EQ(read[23], peer::XorOf(std::span(read).first(23)));

    EXPECT_EQ(Ask(CardCommand(3, {0x31, 0x02, 0x00, 0xAA, 0xBB}, 5)).back(), '!');
    unit.WithCards([](peer::CardBus& bus) {
        const auto& b = bus.FindByAddress(3)->Config().memories[0].bytes;
        EXPECT_EQ(b[2], 0xAA);
        EXPECT_EQ(b[3], 0xBB);
    });
    // past the end the card stays silent
    EXPECT_EQ(Ask(CardCommand(3, {0x30, 0xE0, 0x01, 21}, 25)).back(), '?');
}

TEST_F(Unit, ArmedFaults)
{
    unit.AddCard({.cardId = 11, .busAddress = 5});

    unit.ArmFault({.kind = FaultKind::Refuse, .opcode = 14, .skip = 1});
    // The skip of 1 lets the first 14 pass, the second is struck, and the fault is then used up.
    EXPECT_EQ(Ask({14, 1, 14, 2, 14, 3}), Str("!?!"));

    unit.ArmFault({.kind = FaultKind::BadChecksum, .cardCommand = 244});
    const Bytes bad = Ask(CardCommand(5, {244}, 5));
    ASSERT_EQ(bad.size(), 6u);
    EXPECT_NE(bad[4], peer::XorOf(std::span(bad).first(4)));
    EXPECT_EQ(bad[5], '!');
    // 05 is the right checksum for the reply 02 02 05 00.
    EXPECT_EQ(Ask(CardCommand(5, {244}, 5))[4], 0x05);  // struck once only

    unit.ArmFault({.kind = FaultKind::ShortReply, .opcode = 2, .amount = 3});
    EXPECT_EQ(Ask({2}).size(), unit.Identification().size() + 1 - 3);
    // Without an amount the whole one-byte reply is lost.
    unit.ArmFault({.kind = FaultKind::ShortReply, .opcode = 11});
    EXPECT_EQ(Ask({11}), Bytes{});

    unit.ArmFault({.kind = FaultKind::LateReply, .opcode = 11, .amount = 300});
    EXPECT_EQ(Ask({11}), Bytes{2});
    // The delay is only reported to the transport, the reply itself being ready at once. Taking it
    // clears it, so the second call gives 0.
    EXPECT_EQ(unit.TakeTransportActions().delayMs, 300);
    EXPECT_EQ(unit.TakeTransportActions().delayMs, 0);

    unit.ArmFault({.kind = FaultKind::RefuseLogin, .amount = 3});
    EXPECT_EQ(unit.LoginStatus(), 3);
    EXPECT_EQ(unit.LoginStatus(), 0);
}

TEST_F(Unit, DroppedLinkSwallowsEverythingUntilReset)
{
    unit.ArmFault({.kind = FaultKind::DropConnection, .opcode = 14});
    EXPECT_EQ(Ask({11, 14, 1, 2}), Bytes{2});
    EXPECT_TRUE(unit.TakeTransportActions().drop);
    EXPECT_TRUE(unit.CreatedSubDevices().empty());  // the striking command did not run
    EXPECT_EQ(Ask({11}), Bytes{});
    unit.ResetLink();
    EXPECT_EQ(Ask({11}), Bytes{2});
    // Bytes are recorded even while the link is down: the fifth one was swallowed, the sixth
    // answered after the reset.
    EXPECT_EQ(unit.ReceivedBytes(), (Bytes{11, 14, 1, 2, 11, 11}));
}

TEST_F(Unit, HandlersCanBeAdded)
{
    // a sub-device command with a 16-bit parameter and a data reply
    unit.SetHandler(200, 3, [](std::span<const std::uint8_t> cmd, peer::Reply& out) {
        // The length 3 given to SetHandler includes the opcode at cmd[0]. 0x1234 + 1 = 0x1235 goes
        // out as 12 35.
        out.BE16(static_cast<std::uint16_t>((cmd[1] << 8 | cmd[2]) + 1));
        out.Ack();
    });
    EXPECT_EQ(Ask({200, 0x12}), Bytes{});
    EXPECT_EQ(Ask({0x34}), (Bytes{0x12, 0x35, '!'}));
}

// A table header is acknowledged, then its body is taken whole as data (not as opcodes) and
// acknowledged again; a body that never came is forgotten by a new connection.
TEST_F(Unit, TableBodyFollowsItsHeadersAcknowledgement)
{
    unit.SetRevision(2);
    EXPECT_EQ(Ask({203, 0, 2}), Str("!"));
    // 0xC0 0x00 would be opcode 192 if it were read as a command
    EXPECT_EQ(Ask({0xC0, 0x00}), Bytes{});
    // The header's count of 2 stands for four body bytes, so the acknowledgement is due only now.
    EXPECT_EQ(Ask({0x01, 0xFF}), Str("!"));
    const auto cmds = unit.Commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].bytes, (Bytes{203, 0, 2, 0xC0, 0x00, 0x01, 0xFF}));
    EXPECT_TRUE(unit.Violations().empty());

    // A count of 4 needs eight bytes and two came, so the unit still waits for the body when the
    // link is reset.
    EXPECT_EQ(Ask({203, 0, 4, 1, 2}), Str("!"));
    unit.ResetLink();
    EXPECT_EQ(Ask({192}), Str("!"));
    // and the other generation's table is refused
    EXPECT_EQ(Ask({197, 0, 1}), Str("?"));
    EXPECT_FALSE(unit.Violations().empty());
}

TEST(UnitWindow, CommandsAndViolationsKeepTheirNewestWithinTwiceTheWindow)
{
    peer::UnitConfig config;
    config.recordWindow = 3;
    peer::InterfaceUnit unit(config);
    // the other generation's command is a violation each time
    for (int i = 0; i < 100; ++i) {
        unit.Feed(Bytes{11});
        unit.Feed(Bytes{100});
    }
    unit.Feed(Bytes{14, 5});
    const auto commands = unit.Commands();
    ASSERT_FALSE(commands.empty());
    // Six is twice the window of 3; the lists may grow that far, and the newest record must
    // survive the trimming.
    EXPECT_LE(commands.size(), 6u);
    EXPECT_EQ(commands.back().bytes, (Bytes{14, 5}));
    EXPECT_LE(unit.Violations().size(), 6u);
    EXPECT_FALSE(unit.Violations().empty());
    EXPECT_LE(unit.ReceivedBytes().size(), 6u * 64);

    // without a window every record stays, as the tests read them
    peer::InterfaceUnit all;
    for (int i = 0; i < 100; ++i) all.Feed(Bytes{11});
    EXPECT_EQ(all.Commands().size(), 100u);
}

/*
 * Checks CardBusFrame against a scripted stream, which holds the bytes expected from the frame
 * code and the replies to play back. Carried builds the bytes one card frame should put on the
 * link and Reply builds the card's answer, so a test names little more than address, data and
 * reply size. The tests then look at the result, at whether the script was used up, and at the
 * logged transfers. They cover checksums, acknowledgements, length limits, splitting into pieces,
 * card queries and a failing stream.
 */
#include "hardware/cardbusframe.h"
#include "hardware/tests/scripted_stream.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// XOR over all bytes given, start byte included: 02 02 05 F4 gives F1.
BYTE Xor(const Bytes& b)
{
    BYTE x = 0;
    for (BYTE v : b) x ^= v;
    return x;
}

// What the interface receives for one card frame: "R", total length, reply length, frame.
Bytes Carried(BYTE address, const Bytes& commandAndData, WORD replyData)
{
    // The second byte counts the data and the checksum but not the address, so a lone command byte
    // gives 2.
    Bytes frame{0x02, static_cast<BYTE>(commandAndData.size() + 1), address};
    frame.insert(frame.end(), commandAndData.begin(), commandAndData.end());
    frame.push_back(Xor(frame));
    // A reply frame adds four bytes to its data: start, length, address and checksum. One data
    // byte makes 5 and 240 make 244; 0 stays 0, because then only the acknowledgement comes back.
    const WORD replyLength = replyData ? replyData + 4 : 0;
    Bytes out{'R', static_cast<BYTE>(frame.size()), static_cast<BYTE>(replyLength >> 8), static_cast<BYTE>(replyLength)};
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// A card's reply frame with a correct checksum, followed by the acknowledgement.
Bytes Reply(BYTE address, const Bytes& data)
{
    Bytes r{0x02, static_cast<BYTE>(data.size() + 1), address};
    r.insert(r.end(), data.begin(), data.end());
    r.push_back(Xor(r));
    // The acknowledgement follows the checksum and is not covered by it.
    r.push_back('!');
    return r;
}

}  // namespace

TEST(CardBusFrame, PingSendsTheDocumentedBytesInOneTransfer)
{
    ScriptedStream s;
    // Written out by hand, so that this case does not depend on the helpers: "R", 5 frame bytes, a
    // reply length of 0x0005, then the frame with checksum F1. The reply's checksum is 02 ^ 02 ^
    // 05 ^ 00 = 05.
    s.Then({'R', 0x05, 0x00, 0x05, 0x02, 0x02, 0x05, 0xF4, 0xF1}, {0x02, 0x02, 0x05, 0x00, 0x05, '!'});
    CardBusFrame f(&s, 5);
    EXPECT_TRUE(f.Ping());
    EXPECT_TRUE(s.Done()) << s.Error();
    ASSERT_EQ(s.m_transfers.size(), 1u);  // written inside one block
    EXPECT_EQ(s.m_transfers[0].size(), 9u);
}

TEST(CardBusFrame, WrongReplyChecksumFailsDespiteAcknowledgement)
{
    ScriptedStream s;
    // The right checksum would be 05. The final "!" is kept, so only the checksum can cause the
    // failure.
    s.Then({'R', 0x05, 0x00, 0x05, 0x02, 0x02, 0x05, 0xF4, 0xF1}, {0x02, 0x02, 0x05, 0x00, 0x06, '!'});
    CardBusFrame f(&s, 5);
    EXPECT_FALSE(f.Ping());
    EXPECT_EQ(s.m_purges, 0);  // the stream is left as it is
}

TEST(CardBusFrame, MissingAcknowledgementFailsWithoutException)
{
    ScriptedStream s;
    Bytes reply = Reply(5, {0x00});
    // Frame and checksum stay correct; only the acknowledgement is wrong.
    reply.back() = '?';
    s.Then(Carried(5, {0xF4}, 1), reply);
    CardBusFrame f(&s, 5);
    EXPECT_FALSE(f.Ping());
}

TEST(CardBusFrame, TransactWithoutReplyReadsOnlyTheAcknowledgement)
{
    ScriptedStream s;
    // The extra 0x77 shows whether more than the acknowledgement is read; it must still be
    // available afterwards.
    s.Then(Carried(9, {0x30, 0xAA}, 0), {'!', 0x77});
    CardBusFrame f(&s, 9);
    f.Begin();
    f.AppendBytes("\x30\xAA", 2);
    EXPECT_TRUE(f.Transact(0));
    EXPECT_TRUE(s.Done()) << s.Error();
    EXPECT_EQ(s.GetAvailable(), 1);
    EXPECT_EQ(s.m_log.back(), "read 1");
}

TEST(CardBusFrame, AppendsAreBigAndLittleEndianAsNamed)
{
    ScriptedStream s;
    // 0x12345678 travels high byte first, 0xABCD as CD AB.
    s.Then(Carried(1, {0x50, 0x12, 0x34, 0x56, 0x78, 0xCD, 0xAB}, 0), {'!'});
    CardBusFrame f(&s, 1);
    f.Begin();
    f.AppendByte(0x50);
    f.AppendBE32(0x12345678);
    f.AppendLE16(0xABCD);
    EXPECT_TRUE(f.Transact(0));
    EXPECT_TRUE(s.Done()) << s.Error();
}

TEST(CardBusFrame, TooLongFrameIsRefusedWithoutSending)
{
    ScriptedStream s;
    CardBusFrame f(&s, 1);
    Bytes data(252, 0x11);  // 3 + 252 = 255 bytes before the checksum
    f.Begin();
    f.AppendBytes(data.data(), static_cast<UINT>(data.size()));
    // The checksum would make 256 bytes, one more than the single length byte can express.
    EXPECT_FALSE(f.Transact(0));
    EXPECT_TRUE(s.m_log.empty());

    Bytes huge(400, 0x22);  // more than the buffer holds: dropped, not overrun
    f.Begin();
    f.AppendBytes(huge.data(), static_cast<UINT>(huge.size()));
    EXPECT_FALSE(f.Transact(0));
    EXPECT_TRUE(s.m_log.empty());

    // The frame itself is short and valid here, so the refusal can come only from the reply size.
    f.Begin();
    f.AppendByte(1);
    EXPECT_FALSE(f.Transact(257));  // a reply that cannot fit the buffer
    EXPECT_TRUE(s.m_log.empty());
}

TEST(CardBusFrame, LongestFrameGoesThrough)
{
    ScriptedStream s;
    // 3 + 251 + 1 = 255, the largest total the length byte holds.
    Bytes data(251, 0x33);
    s.Then(Carried(2, data, 0), {'!'});
    CardBusFrame f(&s, 2);
    f.Begin();
    f.AppendBytes(data.data(), static_cast<UINT>(data.size()));
    EXPECT_TRUE(f.Transact(0));
    EXPECT_EQ(s.m_transfers[0][1], 255);  // the total length, checksum included
}

TEST(CardBusFrame, ReadBlockIsSplitInPiecesOf240)
{
    Bytes source(500);
    // The values wrap at 256, so the pieces begin with 0, 240 and 224, and a piece stored at the
    // wrong place shows in the comparison.
    std::iota(source.begin(), source.end(), 0);
    ScriptedStream s;
    s.Then(Carried(3, {0x60, 0x00, 0x00, 240}, 240), Reply(3, Bytes(source.begin(), source.begin() + 240)));
    s.Then(Carried(3, {0x60, 240, 0x00, 240}, 240), Reply(3, Bytes(source.begin() + 240, source.begin() + 480)));
    // The offset goes low byte first: 480 is 0x01E0, sent as E0 01, followed by the remaining
    // count, 500 - 480 = 20.
    s.Then(Carried(3, {0x60, 0xE0, 0x01, 20}, 20), Reply(3, Bytes(source.begin() + 480, source.end())));
    CardBusFrame f(&s, 3);
    Bytes dest(500, 0xEE);
    EXPECT_TRUE(f.ReadBlock(0x60, 500, dest.data()));
    EXPECT_TRUE(s.Done()) << s.Error();
    EXPECT_EQ(dest, source);
}

TEST(CardBusFrame, ReadBlockOfNothingSendsOneEmptyPiece)
{
    ScriptedStream s;
    // A length of zero still sends one request, with offset and count 0. No data comes back, so a
    // null destination must do.
    s.Then(Carried(3, {0x60, 0x00, 0x00, 0x00}, 0), {'!'});
    CardBusFrame f(&s, 3);
    EXPECT_TRUE(f.ReadBlock(0x60, 0, nullptr));
    EXPECT_TRUE(s.Done()) << s.Error();
}

TEST(CardBusFrame, ReadBlockStopsAtABadPiece)
{
    ScriptedStream s;
    Bytes bad = Reply(3, Bytes(240, 1));
    bad[bad.size() - 2] ^= 0xFF;  // checksum
    s.Then(Carried(3, {0x60, 0x00, 0x00, 240}, 240), bad);
    CardBusFrame f(&s, 3);
    // 300 bytes would need a second piece at offset 240, which the script does not offer.
    Bytes dest(300);
    EXPECT_FALSE(f.ReadBlock(0x60, 300, dest.data()));
    EXPECT_TRUE(s.Done()) << s.Error();  // no second piece was asked for
}

TEST(CardBusFrame, WriteBlockStopsAtFirstUnacknowledgedPiece)
{
    Bytes source(250, 0x5A);
    // Each piece is the command, the offset with its low byte first, and the data: 240 bytes at
    // offset 0, then 10 at offset 240. The card answers each with one data byte.
    Bytes first{0x70, 0x00, 0x00};
    first.insert(first.end(), source.begin(), source.begin() + 240);
    Bytes second{0x70, 240, 0x00};
    second.insert(second.end(), source.begin() + 240, source.end());

    {
        ScriptedStream s;
        s.Then(Carried(4, first, 1), Reply(4, {0}));
        s.Then(Carried(4, second, 1), Reply(4, {0}));
        CardBusFrame f(&s, 4);
        EXPECT_TRUE(f.WriteBlock(0x70, 250, source.data()));
        EXPECT_TRUE(s.Done()) << s.Error();
    }
    {
        ScriptedStream s;
        Bytes nak = Reply(4, {0});
        nak.back() = '?';
        s.Then(Carried(4, first, 1), nak);
        CardBusFrame f(&s, 4);
        EXPECT_FALSE(f.WriteBlock(0x70, 250, source.data()));
        EXPECT_TRUE(s.Done()) << s.Error();
        EXPECT_EQ(s.m_transfers.size(), 1u);
    }
}

TEST(CardBusFrame, QueryValueOfSilentCardIsZeroAndKeepsTheAddress)
{
    ScriptedStream s;
    // The query goes to address 255 although the frame was made for 7, so the old address has to
    // be restored on this early way out too.
    s.Then(Carried(255, {240}, 0), {'?'});
    CardBusFrame f(&s, 7);
    EXPECT_EQ(f.QueryValue(60, 1), 0);
    EXPECT_EQ(f.GetBusAddress(), 7);
    EXPECT_TRUE(s.Done()) << s.Error();
}

TEST(CardBusFrame, QueryValuesReadsEachCardAtItsAddress)
{
    ScriptedStream s;
    // The expected order is 240 once, 241 for each item with its first three fields, then 242, all
    // to address 255. After that 243 goes to each item's own address to fetch two bytes.
    s.Then(Carried(255, {240}, 0), {'!'});
    s.Then(Carried(255, {241, 60, 1, 7}, 1), Reply(255, {0}));
    s.Then(Carried(255, {241, 61, 2, 8}, 1), Reply(255, {0}));
    s.Then(Carried(255, {242}, 0), {'!'});
    s.Then(Carried(7, {243}, 2), Reply(7, {0x01, 0x0B}));
    s.Then(Carried(8, {243}, 2), Reply(8, {0x02, 0x00}));
    CardBusFrame f(&s, 3);
    // The values start at 99, so one that is never filled in would be noticed.
    CardQueryItem items[2] = {{60, 1, 7, 99}, {61, 2, 8, 99}};
    EXPECT_TRUE(f.QueryValues(items, 2));
    EXPECT_TRUE(s.Done()) << s.Error();
    // The two reply bytes 01 0B are read high byte first.
    EXPECT_EQ(items[0].value, 0x010B);
    EXPECT_EQ(items[1].value, 0x0200);
    EXPECT_EQ(f.GetBusAddress(), 3);
}

TEST(CardBusFrame, StreamFailurePassesOnAndEndsTheBlock)
{
    ScriptedStream s;  // no reply: the read fails like a time-out
    s.Then(Carried(5, {0xF4}, 1));
    CardBusFrame f(&s, 5);
    BYTE address = 0;
    try {
        f.Ping();
        // Reached only if Ping returns instead of throwing.
        FAIL();
    } catch (const CStreamException&) {
        address = f.GetBusAddress();
    }
    EXPECT_EQ(address, 5);
    EXPECT_EQ(s.m_log[0], "begin");
    // The end must be logged despite the exception, or later writes would still be gathered in the
    // open block.
    EXPECT_EQ(s.m_log[3], "end");
}

/*
 * Checks the helpers that the stream base class builds on single reads and writes, the counting of
 * nested opens, and the exceptions with their message texts. A ScriptedStream supplies the input
 * bytes and keeps counts and a log of what reached the link, so the tests see not just results but
 * how many reads and purges were needed. The message tests install a string loader shared by all
 * CString objects, which the WithStrings fixture removes again.
 */
#include "hardware/streamio.h"
#include "hardware/tests/scripted_stream.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Answers every id with a text naming it, so tests see which string was looked up.
BOOL NamingLoader(UINT id, CString& out)
{
    // The one failing id, used to see what a message becomes when its text cannot be loaded.
    if (id == 4242) return FALSE;  // an id without text
    out.Format(u"text %u", id);
    return TRUE;
}

// The loader is static state, so TearDown takes it out again; the test of the generic text relies
// on none being installed.
class WithStrings : public ::testing::Test
{
protected:
    void SetUp() override { CString::SetStringLoader(&NamingLoader); }
    void TearDown() override { CString::SetStringLoader(nullptr); }
};

}  // namespace

TEST(StreamIO, AckByteAccepted)
{
    ScriptedStream s;
    // The extra byte shows that an accepted acknowledgement consumes exactly one byte and does not
    // purge what follows.
    s.Feed({'!', 'x'});
    s.ReadAckByte();
    EXPECT_EQ(s.GetAvailable(), 1);
    EXPECT_EQ(s.m_purges, 0);
}

TEST(StreamIO, AckByteRefusedPurgesAndThrows20014)
{
    ScriptedStream s;
    // The three bytes after the refusal belong to an answer nobody will read. They must go, or the
    // next command would take them for its own reply.
    s.Feed({'?', 1, 2, 3});
    try {
        s.ReadAckByte();
        FAIL() << "no exception";
    } catch (const CStreamException& e) {
        EXPECT_EQ(e.GetCode(), 20014u);
    }
    EXPECT_EQ(s.m_purges, 1);
    EXPECT_EQ(s.GetAvailable(), 0);
    EXPECT_TRUE(s.IsOpen());  // the stream stays usable
}

TEST(StreamIO, AckByteAndStringSkippedWhenNotOpen)
{
    ScriptedStream s;
    s.m_open = false;
    // A question mark would raise 20014 if it were read, so the lack of an exception shows that
    // the closed stream was not touched.
    s.Feed({'?', 'A', 0});
    EXPECT_NO_THROW(s.ReadAckByte());
    EXPECT_TRUE(s.ReadCString().IsEmpty());
    EXPECT_EQ(s.GetAvailable(), 3);  // nothing was read
}

TEST(StreamIO, NullStreamRunsEveryHelperWithoutHardware)
{
    CStreamNUL s;
    EXPECT_TRUE(s.Open());
    // Open succeeds yet the stream never counts as open, which is why the two read helpers below
    // return at once.
    EXPECT_FALSE(s.IsOpen());
    EXPECT_NO_THROW(s.ReadAckByte());
    EXPECT_TRUE(s.ReadCString().IsEmpty());
    // Filled with other values first, so the zeros afterwards must have been written by Read.
    BYTE buf[5] = {1, 2, 3, 4, 5};
    s.Read(buf, 5);
    for (BYTE b : buf) EXPECT_EQ(b, 0);
    EXPECT_EQ(s.ReadBE32(), 0u);
    s.WriteBE32(0x12345678);
    s.DrainInput();
    EXPECT_EQ(s.GetAvailable(), 0);
    EXPECT_TRUE(s.ResetDevice());
    EXPECT_EQ(s.OnConnectFailed(true, false), 6);
}

TEST(StreamIO, BigEndianHelpers)
{
    ScriptedStream s;
    s.Feed({0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF});
    EXPECT_EQ(s.ReadBE16(), 0x1234);
    EXPECT_EQ(s.ReadBE32(), 0xDEADBEEFu);
    // Must come back as 65535; a signed 16-bit result would compare as -1.
    EXPECT_EQ(s.ReadBE16(), 0xFFFF);

    s.Then({0x01, 0x02, 0x03, 0x04});
    s.WriteBE32(0x01020304);
    ASSERT_EQ(s.m_writeCalls.size(), 1u);  // one write, most significant byte first
    EXPECT_EQ(s.m_writeCalls[0], (Bytes{0x01, 0x02, 0x03, 0x04}));
    EXPECT_TRUE(s.Done()) << s.Error();
}

TEST(StreamIO, ReadCStringTakesBytesAsCharacterCodes)
{
    ScriptedStream s;
    // 0xE4 has to become U+00E4 by plain widening. Sign extension would give 0xFFE4, and a UTF-8
    // decoder would reject the byte.
    s.Feed({0x41, 0xE4, 0x00, 0x42, 0x00});
    CString first = s.ReadCString();
    ASSERT_EQ(first.GetLength(), 2);
    EXPECT_EQ(first[0], u'A');
    EXPECT_EQ(first[1], u'\u00E4');
    EXPECT_EQ(s.ReadCString(), CString(u"B"));  // stopped at the first zero byte
    s.Feed({0x00});
    EXPECT_TRUE(s.ReadCString().IsEmpty());
}

TEST(StreamIO, ReadCStringWithoutTerminatorFailsLikeATimeOut)
{
    ScriptedStream s;
    // No zero follows, so the third read finds nothing and its exception passes through
    // ReadCString.
    s.Feed({'a', 'b'});
    EXPECT_THROW(s.ReadCString(), CStreamException);
}

// A far end that keeps sending characters without the terminator (found by fuzz_cardbus_link):
// the reader gives up after 1024 characters instead of reading for as long as bytes come.
TEST(StreamIO, ReadCStringRefusesAnEndlessString)
{
    ScriptedStream s;
    s.Feed(Bytes(5000, 'M'));
    try {
        s.ReadCString();
        FAIL() << "no exception";
    } catch (const CStreamException& e) {
        EXPECT_EQ(e.GetCode(), 20011u);
    }
    // 1024 characters are accepted and one more read looks for the terminator. Since that byte is
    // another M the string is refused, and the purge drops the remaining 3975 bytes.
    EXPECT_EQ(std::count(s.m_log.begin(), s.m_log.end(), "read 1"), 1025);
    EXPECT_EQ(s.m_purges, 1);
    EXPECT_EQ(s.GetAvailable(), 0);

    // The longest string still accepted: the 1025th read finds the zero.
    Bytes longest(1024, 'M');
    longest.push_back(0);
    s.Feed(longest);
    EXPECT_EQ(s.ReadCString().GetLength(), 1024);
}

TEST(StreamIO, DrainInput)
{
    ScriptedStream s;
    s.DrainInput();
    EXPECT_EQ(s.m_purges, 0);  // nothing available: no purge
    EXPECT_TRUE(s.m_log.empty());

    s.Feed({1, 2, 3});
    s.DrainInput();
    EXPECT_EQ(s.GetAvailable(), 0);
    EXPECT_EQ(s.m_purges, 1);
    // The waiting bytes are read one at a time until none is left, and a single purge follows.
    EXPECT_EQ(s.m_log, (std::vector<std::string>{"read 1", "read 1", "read 1", "purge"}));
}

TEST(StreamIO, NestedOpenAndClose)
{
    ScriptedStream s;
    // Starts closed, so the first Open has to reach the link; the second merely raises the count.
    s.m_open = false;
    EXPECT_TRUE(s.Open());
    EXPECT_TRUE(s.Open());
    EXPECT_EQ(s.m_linkOpens, 1);
    EXPECT_EQ(s.GetOpenCount(), 2);
    s.Close();
    EXPECT_TRUE(s.IsOpen());
    EXPECT_EQ(s.m_linkCloses, 0);
    s.Close();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.m_linkCloses, 1);
    s.Close();  // one close too many does not go below zero
    EXPECT_EQ(s.GetOpenCount(), 0);
    EXPECT_EQ(s.m_linkCloses, 1);
}

TEST_F(WithStrings, ExceptionMessageIsTheStringOfItsCode)
{
    CStreamException e(20014);
    CString text;
    UINT help = 0;
    EXPECT_TRUE(e.GetErrorMessage(text, &help));
    EXPECT_EQ(text, CString(u"text 20014"));
    // The help id is the code itself, so help and text are found under the same number.
    EXPECT_EQ(help, 20014u);
}

TEST_F(WithStrings, CodeZeroReportsTheGenericCode)
{
    CStreamException e(0);
    // Zero is replaced on construction, which means a caught CStreamException never reports code
    // 0.
    EXPECT_EQ(e.GetCode(), 1505u);
    CString text;
    UINT help = 0;
    EXPECT_TRUE(e.GetErrorMessage(text, &help));
    EXPECT_EQ(help, 1505u);
    EXPECT_EQ(text, CString(u"text 1505"));
}

TEST_F(WithStrings, MissingTextGivesFalseAndEmptyMessage)
{
    CStreamException e(4242);
    // The old content must be cleared, or a caller ignoring the return value would show a stale
    // message.
    CString text = u"old";
    EXPECT_FALSE(e.GetErrorMessage(text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(StreamIO, GenericTextWithoutStringTable)
{
    CStreamException e;
    CString text;
    // With no loader installed the text has to come from the class itself.
    EXPECT_TRUE(e.GetErrorMessage(text));
    EXPECT_FALSE(text.IsEmpty());
}

TEST(StreamIO, ThrowStreamErrorThrowsByValue)
{
    try {
        ThrowStreamError(20018);
    } catch (const CException& e) {
        // The object is caught through its base by reference, so its real type survives and the
        // code can be reached. A thrown pointer would not match this handler.
        auto* se = dynamic_cast<const CStreamException*>(&e);
        ASSERT_NE(se, nullptr);
        EXPECT_EQ(se->GetCode(), 20018u);
    }
}

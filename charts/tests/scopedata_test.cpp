// A trace of a scope view: defaults, assignment, the stored form with its class record, and
// the reader's snapshot against a writer thread.
#include "charts/scopedata.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The lowest byte goes first, so 0x00112233 is stored as 33 22 11 00.
void Put32(Bytes& v, DWORD w)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(w >> (8 * i)));
}
void PutDouble(Bytes& v, double d)
{
    // The bits are copied into an integer of the same size, so the shifts set the byte order and
    // not the host. For example -25.0 is 0xC039000000000000 and ends in 39 C0.
    ULONGLONG u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<BYTE>(u >> (8 * i)));
}

Bytes ClassRecord(WORD schema)
{
    // FF FF announces a new class, followed by the schema and the name length as 16-bit values,
    // low byte first. The length 10 must match the name below. The schema's high byte is fixed at
    // 0, so only values up to 255 can be expressed.
    Bytes v{0xFF, 0xFF, static_cast<BYTE>(schema), 0, 10, 0};
    for (char c : std::string("CScopeData")) v.push_back(static_cast<BYTE>(c));
    return v;
}

// Pen dash (1), 3 x 4, colour 0x00112233, position -25, gain 50, channel 1.
Bytes SettingsBody()
{
    Bytes v;
    Put32(v, 1);
    Put32(v, 3);
    Put32(v, 4);
    Put32(v, 0x00112233);
    PutDouble(v, -25.0);
    PutDouble(v, 50.0);
    Put32(v, 1);
    return v;
}

// The last index is written as the count less one, so the list needs at least one sample: an empty
// one would wrap to 0xFFFFFFFF. The scale starts at byte 12, after three 32-bit fields, and each
// sample takes two bytes, so -2 becomes FE FF.
Bytes BufferBody(std::initializer_list<SHORT> samples)
{
    Bytes v;
    Put32(v, 2);
    Put32(v, static_cast<DWORD>(samples.size()));
    Put32(v, static_cast<DWORD>(samples.size() - 1));
    PutDouble(v, 0.5);
    for (SHORT s : samples) {
        v.push_back(static_cast<BYTE>(s));
        v.push_back(static_cast<BYTE>(static_cast<WORD>(s) >> 8));
    }
    return v;
}

Bytes StoreObject(const CObject* o)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(o);
        // Closing flushes what the archive still buffers, so it has to come before GetBytes reads
        // the file.
        ar.Close();
    }
    return file.GetBytes();
}

// The caller owns the object that ReadObject creates from the class record. An archive exception
// passes through to the caller, which the test of damaged records relies on.
std::unique_ptr<CScopeData> LoadObject(const Bytes& bytes)
{
    CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CObject* o = ar.ReadObject(RUNTIME_CLASS(CScopeData));
    return std::unique_ptr<CScopeData>(static_cast<CScopeData*>(o));
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes v;
    for (const Bytes& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

}  // namespace

// Assignment takes over the settings but leaves the target's buffer alone: other keeps its three
// samples and the 9, although d holds 1024.
TEST(ScopeData, ChannelDefaultsAndAssignmentKeepsTheSamples)
{
    CScopeData d(1);
    EXPECT_EQ(d.m_pen.style, 0u);
    EXPECT_EQ(d.m_pen.widthX, 2);
    EXPECT_EQ(d.m_pen.color, 0u);
    EXPECT_EQ(d.m_gain, 100.0);
    EXPECT_EQ(d.m_channel, 1u);
    EXPECT_TRUE(d.m_shown);
    EXPECT_EQ(d.m_buffer.GetCount(), 1024);
    EXPECT_EQ(d.m_buffer.GetLastIndex(), 1023);
    EXPECT_EQ(CScopeData().m_buffer.GetCount(), 0);

    CScopeData other(0);
    other.m_buffer.SetSize(3);
    other.m_buffer.GetCurrent()[0] = 9;
    d.m_position = 12.5;
    d.m_inverted = true;
    d.m_reserved = 7;
    other = d;
    EXPECT_EQ(other.m_position, 12.5);
    EXPECT_TRUE(other.m_inverted);
    EXPECT_EQ(other.m_reserved, 7);
    EXPECT_EQ(other.m_channel, 1u);
    EXPECT_EQ(other.m_buffer.GetCount(), 3);
    EXPECT_EQ(other.m_buffer.GetCurrent()[0], 9);
    // Assigning an object to itself, here through an alias, must leave its values as they were.
    CScopeData& same = other;
    other = same;
    EXPECT_EQ(other.m_position, 12.5);
}

TEST(ScopeData, SchemaThreeBytesAndRoundTrip)
{
    CScopeData d(1);
    d.m_pen = {1, 3, 4, 0x00112233};
    d.m_position = -25;
    d.m_gain = 50;
    d.m_reserved = 80;
    d.m_inverted = true;
    d.m_buffer.SetSize(2);
    d.m_buffer.SetScale(0.5);
    d.m_buffer.GetCurrent()[0] = 0x1234;
    d.m_buffer.GetCurrent()[1] = -2;
    // Schema 3 puts the reserved double after the samples, at the very end of the record. The
    // three flag bytes in the expected form are shown, inverted and the reserved flag, in that
    // order.
    Bytes reserved;
    PutDouble(reserved, 80);
    const Bytes expected = Cat({ClassRecord(3), SettingsBody(), {1, 1, 0}, BufferBody({0x1234, -2}), reserved});
    ASSERT_EQ(StoreObject(&d), expected);

    auto back = LoadObject(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_pen.style, 1u);
    EXPECT_EQ(back->m_pen.widthY, 4);
    EXPECT_EQ(back->m_pen.color, 0x00112233u);
    EXPECT_EQ(back->m_position, -25);
    EXPECT_EQ(back->m_gain, 50);
    EXPECT_EQ(back->m_reserved, 80);
    EXPECT_TRUE(back->m_shown);
    EXPECT_TRUE(back->m_inverted);
    EXPECT_FALSE(back->m_reservedFlag);
    EXPECT_EQ(back->m_buffer.GetScale(), 0.5);
    EXPECT_EQ(back->m_buffer.GetLastIndex(), 1);
    EXPECT_EQ(back->m_buffer.GetCurrent()[1], -2);
    // The record holds the samples once, yet loading has to fill the inactive array as well as the
    // current one.
    EXPECT_EQ(back->m_buffer.GetInactive()[0], 0x1234);
}

// Each schema extends the one before. The settings take 36 bytes, schema 2 adds 3 flag bytes and
// the buffer (20 bytes plus 2 per sample), and schema 3 adds 8 more for the reserved value.
TEST(ScopeData, OlderSchemasReadWhatTheyCarry)
{
    // schema 1: settings only, the buffer stays empty
    auto one = LoadObject(Cat({ClassRecord(1), SettingsBody()}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->m_channel, 1u);
    EXPECT_EQ(one->m_gain, 50);
    EXPECT_EQ(one->m_buffer.GetCount(), 0);
    EXPECT_TRUE(one->m_shown);

    // schema 2: flags (any non-zero byte is true) and samples, the reserved value as it was
    auto two = LoadObject(Cat({ClassRecord(2), SettingsBody(), {0, 2, 5}, BufferBody({7, 8, 9})}));
    ASSERT_TRUE(two);
    EXPECT_FALSE(two->m_shown);
    EXPECT_TRUE(two->m_inverted);
    EXPECT_TRUE(two->m_reservedFlag);
    EXPECT_EQ(two->m_buffer.GetCount(), 3);
    EXPECT_EQ(two->m_buffer.GetCurrent()[2], 9);
    EXPECT_EQ(two->m_reserved, 100.0);
}

TEST(ScopeData, DamagedRecordsAreRefused)
{
    Bytes nanPosition = SettingsBody();
    // The first 16 bytes are the pen's four 32-bit fields. They are kept, and everything from the
    // position on is written anew.
    nanPosition.resize(16);
    PutDouble(nanPosition, std::numeric_limits<double>::quiet_NaN());
    PutDouble(nanPosition, 50.0);
    Put32(nanPosition, 1);
    Bytes wide = SettingsBody();
    // Bytes 4 to 7 hold the horizontal width. Its upper two bytes are zero already, so 00 10 makes
    // 0x1000.
    wide[4] = 0x00, wide[5] = 0x10;  // width x 4096
    Bytes infiniteScale = BufferBody({1});
    // Bytes 12 to 19 are the scale. Cleared and then ended with F0 7F they read
    // 0x7FF0000000000000, which is positive infinity.
    std::fill(infiniteScale.begin() + 12, infiniteScale.begin() + 20, BYTE(0));
    infiniteScale[18] = 0xF0, infiniteScale[19] = 0x7F;
    const Bytes cases[] = {
        Cat({ClassRecord(4), SettingsBody(), {1, 0, 0}, BufferBody({1})}),  // a schema from the future
        Cat({ClassRecord(0), SettingsBody()}),
        Cat({ClassRecord(1), nanPosition}),
        Cat({ClassRecord(1), wide}),
        Cat({ClassRecord(2), SettingsBody(), {1, 0, 0}, infiniteScale}),
        Cat({ClassRecord(3), SettingsBody(), {1, 0, 0}, BufferBody({1, 2})}),  // cut before the reserved value
    };
    int i = 0;
    for (const Bytes& c : cases) EXPECT_THROW(LoadObject(c), CArchiveException) << i++;
}

// The writer holds the lock while it resizes, publishes or appends, but fills the inactive array
// without it. That works because there is one writer and the snapshots are expected to come from
// the current array.
TEST(ScopeData, SnapshotsSeeWholeCapturesWhileAWriterFlipsAndResizes)
{
    CScopeBuffer b;
    b.SetSize(256);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int round = 1; !stop.load(); ++round) {
            // The size runs from 64 to 255: round 1 gives 65, round 191 gives 255 and round 192
            // gives 64 again.
            const int n = 64 + round % 192;
            {
                std::lock_guard<std::mutex> l(b.GetLock());
                b.SetSize(n);
            }
            // a capture fills the inactive array with one value, then publishes it
            std::fill_n(b.GetInactive(), n, static_cast<SHORT>(round));
            {
                std::lock_guard<std::mutex> l(b.GetLock());
                // The capture's range and the flip share one lock, so that no holder of the lock
                // sees one without the other.
                b.SetCapture(0, n);
                b.FlipCurrent();
            }
            {
                std::lock_guard<std::mutex> l(b.GetLock());
                // The appended sample repeats the value of the capture just published, so it does
                // not count as torn.
                b.AppendSample(static_cast<SHORT>(round));
            }
        }
    });
    // A sample counts as torn when it differs from the first one and neither is zero: 5 5 0
    // passes, 5 6 counts once.
    int torn = 0;
    for (int i = 0; i < 2000; ++i) {
        const ScopeSnapshot s = b.TakeSnapshot();
        ASSERT_EQ(static_cast<int>(s.samples.size()), s.count);
        // every sample of a snapshot comes from one capture (or the zeros of a resize)
        for (SHORT v : s.samples)
            if (v != s.samples.front() && v != 0 && s.samples.front() != 0) ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}

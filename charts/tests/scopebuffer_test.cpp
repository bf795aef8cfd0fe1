// The channel buffer of a scope recording: appending, resizing and the stored form.
#include "charts/scopebuffer.h"
#include "platform/mfc/file.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The buffer is taken by non-const reference because the same Serialize both stores and loads.
std::vector<BYTE> Store(CScopeBuffer& b)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        b.Serialize(ar);
        ar.Close();
    }
    return file.GetBytes();
}

void Load(CScopeBuffer& b, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    b.Serialize(ar);
}

// Builds the 20 bytes before the samples: version, count and last index as little-endian 32-bit
// values, then the scale. The last index therefore starts at byte 8.
std::vector<BYTE> Header(DWORD version, LONG count, LONG last)
{
    std::vector<BYTE> v;
    for (DWORD w : {version, static_cast<DWORD>(count), static_cast<DWORD>(last)})
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(w >> (8 * i)));
    // scale 1.0 as a little-endian double
    for (BYTE b : {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}) v.push_back(b);
    return v;
}

}  // namespace

TEST(ScopeBuffer, AppendFillsAnEmptyBufferAndScrollsAFullOne)
{
    CScopeBuffer b;
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetLastIndex(), -1);

    b.SetSize(4);
    // SetSize leaves the last index at the end of the buffer, as if it were full. Setting it to -1
    // empties it, so the first sample lands at index 0.
    b.SetLastIndex(-1);
    b.AppendSample(7);
    EXPECT_EQ(b.GetLastIndex(), 0);
    EXPECT_EQ(b.GetCurrent()[0], 7);

    // a resized buffer is full: every append scrolls
    b.SetSize(4);
    // Five samples go into four places: each append drops the oldest, so 1 is gone and 2 to 5
    // remain.
    for (SHORT s : {1, 2, 3, 4, 5}) b.AppendSample(s);
    EXPECT_EQ(b.GetLastIndex(), 3);
    EXPECT_EQ(std::vector<SHORT>(b.GetCurrent(), b.GetCurrent() + 4), (std::vector<SHORT>{2, 3, 4, 5}));
    // the other array is untouched
    EXPECT_EQ(std::vector<SHORT>(b.GetInactive(), b.GetInactive() + 4), (std::vector<SHORT>{0, 0, 0, 0}));
}

TEST(ScopeBuffer, FlipPublishesTheWrittenArray)
{
    CScopeBuffer b;
    b.SetSize(3);
    SHORT* next = b.GetInactive();
    next[0] = 100;
    b.FlipCurrent();
    EXPECT_FALSE(b.IsCurrentA());
    // The pointers are equal because the flip only changes which array is current and copies no
    // samples.
    EXPECT_EQ(b.GetCurrent(), next);
    EXPECT_EQ(b.GetCurrent()[0], 100);
}

TEST(ScopeBuffer, StoredFormBytesAndRoundTrip)
{
    CScopeBuffer b;
    b.SetSize(2);
    b.SetScale(1.0);
    b.GetCurrent()[0] = 0x1234;
    // In two's complement -2 is 0xFFFE, stored low byte first as FE FF.
    b.GetCurrent()[1] = -2;
    std::vector<BYTE> expected = Header(2, 2, 1);
    for (BYTE x : {0x34, 0x12, 0xFE, 0xFF}) expected.push_back(x);
    EXPECT_EQ(Store(b), expected);

    CScopeBuffer c;
    c.FlipCurrent();  // B current before reading: reading makes A current
    std::vector<BYTE> stored = expected;
    stored[8] = 0;  // a stored last index of 0 is not kept
    Load(c, stored);
    EXPECT_TRUE(c.IsCurrentA());
    EXPECT_EQ(c.GetCount(), 2);
    // The last index is derived from the count, 2 - 1 = 1, whatever the record says.
    EXPECT_EQ(c.GetLastIndex(), 1);
    EXPECT_EQ(c.GetCurrent()[0], 0x1234);
    EXPECT_EQ(c.GetCurrent()[1], -2);
    // Loading fills both arrays, so a flip right afterwards shows the same samples.
    EXPECT_EQ(c.GetInactive()[0], 0x1234);
    EXPECT_EQ(c.GetInactive()[1], -2);
}

TEST(ScopeBuffer, VersionOneSamplesAreHighBytes)
{
    std::vector<BYTE> bytes = Header(1, 2, 1);
    bytes.push_back(0x01);
    bytes.push_back(0xFF);
    CScopeBuffer b;
    Load(b, bytes);
    // Each sample is one signed byte scaled by 256: 0x01 gives 256, and 0xFF is -1 and gives -256.
    EXPECT_EQ(b.GetCurrent()[0], 256);
    EXPECT_EQ(b.GetCurrent()[1], -256);
}

TEST(ScopeBuffer, CountsTheArraysCannotHoldAreRefused)
{
    // One count below the valid range, the first one above it and the largest 32-bit value.
    for (LONG count : {-1, CScopeBuffer::kCapacity + 1, 0x7FFFFFFF}) {
        CScopeBuffer b;
        b.SetSize(5);
        EXPECT_THROW(Load(b, Header(2, count, 0)), CArchiveException) << count;
        // The count is checked before anything is changed, so a refused record leaves the old size
        // of 5.
        EXPECT_EQ(b.GetCount(), 5);
    }
    // a record cut short ends with the archive's end-of-file
    std::vector<BYTE> cut = Header(2, 10, 9);
    cut.push_back(1);
    CScopeBuffer b;
    EXPECT_THROW(Load(b, cut), CArchiveException);
}

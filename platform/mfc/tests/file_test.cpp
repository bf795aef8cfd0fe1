#include "platform/mfc/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Bytes = std::vector<BYTE>;

template <class F>
int fileCause(F f)
{
    try {
        f();
    } catch (const CFileException& e) {
        return e.m_cause;
    }
    return CFileException::none;
}

}  // namespace

TEST(MemFile, GrowsAndReadsBack)
{
    CMemFile f(16);
    const char text[] = "0123456789abcdefXYZ";
    f.Write(text, 19);
    EXPECT_EQ(f.GetLength(), 19u);
    EXPECT_EQ(f.GetPosition(), 19u);
    EXPECT_EQ(f.Seek(-3, CFile::end), 16u);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 3u);
    EXPECT_STREQ(buf, "XYZ");
    EXPECT_EQ(f.Read(buf, 8), 0u);

    // writing past the end fills the gap with zeros
    f.Seek(25, CFile::begin);
    f.Write("!", 1);
    Bytes all = f.GetBytes();
    ASSERT_EQ(all.size(), 26u);
    EXPECT_EQ(all[20], 0);
    EXPECT_EQ(all[25], '!');

    f.SetLength(4);
    EXPECT_EQ(f.GetLength(), 4u);
    EXPECT_EQ(f.GetPosition(), 4u);
    f.SetLength(6);
    EXPECT_EQ(f.GetBytes(), (Bytes{'0', '1', '2', '3', 0, 0}));

    EXPECT_EQ(fileCause([&] { f.Seek(-1, CFile::begin); }), CFileException::badSeek);
}

TEST(MemFile, AttachedBlocks)
{
    // growBytes 0: the block is the file and cannot grow
    BYTE block[4] = {1, 2, 3, 4};
    CMemFile fixed(block, 4);
    EXPECT_EQ(fixed.GetLength(), 4u);
    fixed.Seek(2, CFile::begin);
    fixed.Write("\x09", 1);
    EXPECT_EQ(block[2], 9);
    EXPECT_THROW(fixed.Write("abc", 3), CMemoryException);

    // growable: starts empty in the block and moves to its own memory when it outgrows it
    BYTE small[4] = {};
    CMemFile growing(small, 4, 8);
    EXPECT_EQ(growing.GetLength(), 0u);
    growing.Write("ab", 2);
    EXPECT_EQ(small[0], 'a');
    growing.Write("cdefg", 5);
    EXPECT_EQ(growing.GetBytes(), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
    BYTE* owned = growing.Detach();
    ASSERT_NE(owned, small);
    EXPECT_EQ(std::memcmp(owned, "abcdefg", 7), 0);
    std::free(owned);
    EXPECT_EQ(growing.GetLength(), 0u);

    // read-only view
    const BYTE data[3] = {7, 8, 9};
    CMemFile view(data, 3);
    BYTE b[3];
    EXPECT_EQ(view.Read(b, 3), 3u);
    EXPECT_EQ(b[2], 9);
    EXPECT_EQ(fileCause([&] { view.Write("x", 1); }), CFileException::accessDenied);
    EXPECT_EQ(fileCause([&] { view.SetLength(1); }), CFileException::accessDenied);
    EXPECT_EQ(view.Detach(), data);
}

TEST(MemFile, ManySmallWritesStayCheap)
{
    // growth is geometric: a megabyte in 1-byte writes does not copy the file once per step
    CMemFile f(16);
    for (int i = 0; i < (1 << 20); ++i) {
        BYTE b = static_cast<BYTE>(i);
        f.Write(&b, 1);
    }
    EXPECT_EQ(f.GetLength(), 1u << 20);
}

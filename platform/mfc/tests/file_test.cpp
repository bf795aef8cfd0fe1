/*
 * Exercises memory files, disk files, text files and a loading archive through the CFile
 * interface. Memory tests look at lengths, positions and who owns the block. Disk tests run in a
 * temporary folder created for each test, and use plain standard streams to prepare or inspect
 * bytes, so that CFile is not checked against itself alone. Failures are compared by cause code,
 * which a small helper extracts from the thrown exception.
 */
#include "platform/mfc/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Bytes = std::vector<BYTE>;

// Runs f and turns a CFileException into its cause code. When f does not throw, the result is
// none, so a failure that did not happen shows up as a mismatch in the caller's EXPECT_EQ. Other
// exception types, such as CMemoryException, pass through.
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
    // Seek returns the new absolute position: 19 - 3 = 16.
    EXPECT_EQ(f.Seek(-3, CFile::end), 16u);
    char buf[8] = {};
    // A read across the end is cut short, not refused. The zeroed buffer supplies the terminator
    // that EXPECT_STREQ needs after the three bytes.
    EXPECT_EQ(f.Read(buf, 8), 3u);
    EXPECT_STREQ(buf, "XYZ");
    EXPECT_EQ(f.Read(buf, 8), 0u);

    // writing past the end fills the gap with zeros
    f.Seek(25, CFile::begin);
    // One byte at position 25 makes the length 26, and the bytes from 19 to 24 are the gap.
    f.Write("!", 1);
    Bytes all = f.GetBytes();
    ASSERT_EQ(all.size(), 26u);
    EXPECT_EQ(all[20], 0);
    EXPECT_EQ(all[25], '!');

    // The position stood at 26 after the write, so cutting the file to 4 has to pull it back as
    // well.
    f.SetLength(4);
    EXPECT_EQ(f.GetLength(), 4u);
    EXPECT_EQ(f.GetPosition(), 4u);
    // Growing again must give zeros at 4 and 5, not the old characters '4' and '5' that stood
    // there before the cut.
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
    // The position is 3 after the one-byte write, so three more bytes would need 6 where the block
    // has 4. This is a memory failure, not a CFileException.
    EXPECT_THROW(fixed.Write("abc", 3), CMemoryException);

    // growable: starts empty in the block and moves to its own memory when it outgrows it
    BYTE small[4] = {};
    CMemFile growing(small, 4, 8);
    EXPECT_EQ(growing.GetLength(), 0u);
    growing.Write("ab", 2);
    EXPECT_EQ(small[0], 'a');
    // 2 + 5 = 7 bytes no longer fit the 4-byte block, so the first two must be carried over to the
    // new memory.
    growing.Write("cdefg", 5);
    EXPECT_EQ(growing.GetBytes(), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
    // Detach hands the memory to the caller, who releases it with std::free, and leaves the file
    // empty.
    BYTE* owned = growing.Detach();
    ASSERT_NE(owned, small);
    EXPECT_EQ(std::memcmp(owned, "abcdefg", 7), 0);
    std::free(owned);
    EXPECT_EQ(growing.GetLength(), 0u);

    // read-only view
    const BYTE data[3] = {7, 8, 9};
    // The pointer to const selects the read-only form, whose length is the whole block from the
    // start.
    CMemFile view(data, 3);
    BYTE b[3];
    EXPECT_EQ(view.Read(b, 3), 3u);
    EXPECT_EQ(b[2], 9);
    EXPECT_EQ(fileCause([&] { view.Write("x", 1); }), CFileException::accessDenied);
    EXPECT_EQ(fileCause([&] { view.SetLength(1); }), CFileException::accessDenied);
    // The caller's own array comes back here, so unlike the grown block above it must not be
    // freed.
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

// ---- files on disk ----

#include "platform/mfc/archive.h"
#include "platform/win32/codepage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Gives each test a fresh folder holding Data/Sub and removes the whole tree afterwards. Relative
// names passed to the helpers start with a separator, because m_root has none at its end.
class DiskFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/praxium-file-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        std::filesystem::create_directories(m_root + "/Data/Sub");
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // A path in the test folder, given in the platform's form (UTF-16, any separators).
    CString path(const char16_t* rel) const { return CString(win32::Utf8ToUtf16(m_root)) + rel; }
    std::string native(const char* rel) const { return m_root + rel; }

    void put(const char* rel, const std::string& bytes) const
    {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // when put returns.
        std::ofstream(native(rel), std::ios::binary) << bytes;
    }
    std::string get(const char* rel) const
    {
        // Binary mode keeps line ends as stored. A file that cannot be opened reads as an empty
        // string.
        std::ifstream in(native(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_root;
};

}  // namespace

TEST_F(DiskFile, ReadWriteSeekAndLength)
{
    CFile f;
    ASSERT_TRUE(f.Open(path(u"\\Data\\new.bin"), CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite));
    EXPECT_EQ(f.GetFilePath(), path(u"/Data/new.bin"));
    EXPECT_EQ(f.GetFileName(), CString(u"new.bin"));
    EXPECT_EQ(f.GetFileTitle(), CString(u"new"));
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    EXPECT_EQ(f.GetPosition(), 11u);
    f.SeekToBegin();
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 5), 5u);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
    // Asks for 16 bytes from position 6 and gets the five of "world"; the next read returns 0 at
    // the end instead of throwing.
    EXPECT_EQ(f.Read(buf, 16), 5u);
    EXPECT_EQ(f.Read(buf, 16), 0u);
    f.SetLength(4);
    EXPECT_EQ(f.GetLength(), 4u);
    EXPECT_EQ(f.SeekToEnd(), 4u);
    f.Flush();
    CFileStatus st;
    ASSERT_TRUE(f.GetStatus(st));
    EXPECT_EQ(st.m_size, 4u);
    EXPECT_EQ(fileCause([&] { f.Seek(-10, CFile::begin); }), CFileException::badSeek);
    f.Close();
    EXPECT_EQ(get("/Data/new.bin"), "hell");
    // A closed file reports invalidFile, which differs from the accessDenied given for an open
    // file in the wrong mode.
    EXPECT_EQ(fileCause([&] { f.Write("x", 1); }), CFileException::invalidFile);
}

TEST_F(DiskFile, OpenModesAndFailures)
{
    put("/Data/keep.txt", "content");
    {
        // modeNoTruncate keeps the seven bytes of "content"; the same open without it, below,
        // empties the file, which is why the text is put back afterwards.
        CFile f(path(u"/Data/keep.txt"), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        EXPECT_EQ(f.GetLength(), 7u);
    }
    {
        CFile f(path(u"/Data/keep.txt"), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(f.GetLength(), 0u);
    }
    put("/Data/keep.txt", "content");

    // Pairs the platform cause with the errno behind it. The two are not one to one: ENOENT means
    // fileNotFound when the folder exists and badPath when the folder itself is absent.
    struct Case {
        const char16_t* rel;
        UINT flags;
        int cause;
        int err;
    } cases[] = {
        {u"/Data/missing.txt", CFile::modeRead, CFileException::fileNotFound, ENOENT},
        {u"/Nowhere/x.txt", CFile::modeCreate | CFile::modeWrite, CFileException::badPath, ENOENT},
        {u"/Data/Sub", CFile::modeRead, CFileException::accessDenied, EISDIR},
        {u"/Data/keep.txt/x", CFile::modeRead, CFileException::badPath, ENOTDIR},
    };
    for (const Case& c : cases) {
        CFile f;
        CFileException e;
        EXPECT_FALSE(f.Open(path(c.rel), c.flags, &e)) << CString(c.rel);
        EXPECT_EQ(e.m_cause, c.cause) << CString(c.rel);
        EXPECT_EQ(e.m_lOsError, c.err) << CString(c.rel);
        EXPECT_EQ(e.m_strFileName, path(c.rel));
    }
    CFileException e;
    CFile f;
    EXPECT_FALSE(f.Open(u"C:\\Data\\keep.txt", CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::badPath);
    EXPECT_THROW(CFile(path(u"/Data/missing.txt"), CFile::modeRead), CFileException);

    CFile reader(path(u"/Data/keep.txt"), CFile::modeRead);
    EXPECT_EQ(fileCause([&] { reader.Write("x", 1); }), CFileException::accessDenied);
    // Opening for writing without modeCreate is enough here because the file exists.
    CFile writer(path(u"/Data/keep.txt"), CFile::modeWrite);
    char b;
    EXPECT_EQ(fileCause([&] { writer.Read(&b, 1); }), CFileException::accessDenied);
}

TEST_F(DiskFile, NamesFromStoredDataAreFoundWithoutRegardToCase)
{
    put("/Data/Sub/Page.HTM", "x");
    CFile f;
    ASSERT_TRUE(f.Open(path(u"\\data\\SUB\\page.htm"), CFile::modeRead));
    // The reported path has the spelling found on disk, not the one asked for.
    EXPECT_EQ(f.GetFilePath(), path(u"/Data/Sub/Page.HTM"));
    f.Close();

    // a new file goes into the folder found, under the name as written
    CFile n(path(u"\\DATA\\sub\\Fresh.txt"), CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(n.GetFilePath(), path(u"/Data/Sub/Fresh.txt"));
}

TEST_F(DiskFile, StatusRemoveAndRename)
{
    put("/Data/a.txt", "12345");
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(path(u"\\DATA\\A.TXT"), st));
    EXPECT_EQ(st.m_size, 5u);
    EXPECT_EQ(st.m_szFullName, path(u"/Data/a.txt"));
    // A plain file has exactly this value, whereas a directory is recognised by its bit.
    EXPECT_EQ(st.m_attribute, CFile::normal);
    EXPECT_GT(st.m_mtime, 0);
    ASSERT_TRUE(CFile::GetStatus(path(u"/Data/Sub"), st));
    EXPECT_TRUE(st.m_attribute & CFile::directory);
    EXPECT_FALSE(CFile::GetStatus(path(u"/Data/none"), st));

    put("/Data/b.txt", "b");
    // The target is matched without regard to case, so B.TXT hits the existing b.txt. The rename
    // is refused and both files stay as they were.
    EXPECT_EQ(fileCause([&] { CFile::Rename(path(u"/Data/a.txt"), path(u"/Data/B.TXT")); }), CFileException::accessDenied);
    EXPECT_EQ(get("/Data/b.txt"), "b");
    EXPECT_EQ(fileCause([&] { CFile::Rename(path(u"/Data/none"), path(u"/Data/c.txt")); }), CFileException::fileNotFound);
    CFile::Rename(path(u"/Data/a.txt"), path(u"/Data/c.txt"));
    EXPECT_EQ(get("/Data/c.txt"), "12345");

    CFile::Remove(path(u"\\data\\C.txt"));
    EXPECT_FALSE(CFile::GetStatus(path(u"/Data/c.txt"), st));
    // Caught by hand because fileCause returns the cause alone, and the errno is checked here too.
    try {
        CFile::Remove(path(u"/Data/c.txt"));
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_lOsError, ENOENT);
    }
    EXPECT_EQ(fileCause([&] { CFile::Remove(path(u"/Data/Sub")); }), CFileException::accessDenied);
}

TEST_F(DiskFile, LoadingArchiveGivesBackWhatItDidNotConsume)
{
    {
        CFile f(path(u"/Data/ar.bin"), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&f, CArchive::store);
        ar << DWORD(1) << CString(u"two") << WORD(3);
        ar.Close();
        // 4 for the DWORD, 4 ahead of the string's text, 6 for three UTF-16 units and 2 for the
        // WORD, 16 in all. Close has to push out the archive's buffer before the length is right.
        EXPECT_EQ(f.GetLength(), 4u + 4u + 6u + 2u);
    }
    CFile f(path(u"/Data/ar.bin"), CFile::modeRead);
    {
        CArchive ar(&f, CArchive::load);
        DWORD one;
        CString two;
        ar >> one >> two;
        EXPECT_EQ(two, CString(u"two"));
        // The archive may have read ahead, so Close moves the file back to the first byte not
        // consumed, 4 + 4 + 6 = 14. The WORD can then be read from the file directly.
        ar.Close();
    }
    EXPECT_EQ(f.GetPosition(), 14u);
    WORD three = 0;
    EXPECT_EQ(f.Read(&three, 2), 2u);
    EXPECT_EQ(three, 3);
}

TEST_F(DiskFile, TextFileEncodingsAndLineEnds)
{
    // The active code page outlives the test, so the old one is kept and put back at the end.
    const UINT acp = win32::GetACP();
    win32::SetACP(1252);
    struct Case {
        UINT type;
        // The expected file content. UTF-16 rows need an explicit length because their zero bytes
        // would end a plain literal: six units make 12 bytes, and the binary row has 10 because
        // "\n" gets no "\r".
        std::string bytes;
    } cases[] = {
        {0, "a\r\nb \xE9"},
        {CFile::typeText, "a\r\nb \xE9"},
        {CFile::typeUtf8, "a\r\nb \xC3\xA9"},
        {CFile::typeUnicode, std::string("a\0\r\0\n\0b\0 \0\xE9\0", 12)},
        {CFile::typeBinary, std::string("a\0\n\0b\0 \0\xE9\0", 10)},
    };
    for (const Case& c : cases) {
        {
            CStdioFile f(path(u"/Data/t.txt"), CFile::modeCreate | CFile::modeWrite | c.type);
            f.WriteString(u"a\nb ");
            f.WriteString(u"\u00e9");
        }
        // The writer's scope has ended, so its buffered text is on disk by now.
        EXPECT_EQ(get("/Data/t.txt"), c.bytes) << c.type;
        CStdioFile f(path(u"/Data/t.txt"), CFile::modeRead | c.type);
        CString line;
        EXPECT_TRUE(f.ReadString(line));
        EXPECT_EQ(line, CString(u"a"));
        EXPECT_TRUE(f.ReadString(line));
        EXPECT_EQ(line, CString(u"b \u00e9"));
        EXPECT_FALSE(f.ReadString(line));
        EXPECT_TRUE(line.IsEmpty());
    }
    win32::SetACP(acp);
}

TEST_F(DiskFile, TextFileReadsMixedLineEnds)
{
    put("/Data/lines.txt", "one\r\ntwo\n\r\nlone\rcr\nlast");
    CStdioFile f(path(u"/Data/lines.txt"), CFile::modeRead | CFile::typeText);
    // Both "\r\n" and "\n" end a line, but a "\r" alone stays in the text.
    const char16_t* want[] = {u"one", u"two", u"", u"lone\rcr", u"last"};
    CString line;
    for (const char16_t* w : want) {
        ASSERT_TRUE(f.ReadString(line));
        EXPECT_EQ(line, CString(w));
    }
    EXPECT_FALSE(f.ReadString(line));

    // the buffer form keeps "\n" and gives a long line in pieces
    f.SeekToBegin();
    // Room for three characters and the terminator. "one" fills it, so its line end arrives as a
    // piece of its own.
    char16_t buf[4];
    ASSERT_NE(f.ReadString(buf, 4), nullptr);
    EXPECT_EQ(std::u16string(buf), u"one");
    ASSERT_NE(f.ReadString(buf, 4), nullptr);
    EXPECT_EQ(std::u16string(buf), u"\n");
    ASSERT_NE(f.ReadString(buf, 4), nullptr);
    EXPECT_EQ(std::u16string(buf), u"two");

    // the position is where reading stands, not where the read-ahead went
    f.SeekToBegin();
    ASSERT_TRUE(f.ReadString(line));
    // "one" and its two-byte line end take 5 bytes, and the raw Read below goes on from there.
    EXPECT_EQ(f.GetPosition(), 5u);
    char raw[3] = {};
    EXPECT_EQ(f.Read(raw, 3), 3u);
    EXPECT_EQ(std::string(raw, 3), "two");

    EXPECT_THROW(CStdioFile(path(u"/Data/none.txt"), CFile::modeRead), CFileException);
}

/*
 * Checks that paths with backslashes and the wrong case are resolved to the names really on disk,
 * and that the file functions built on this report the expected error codes. The Paths fixture
 * creates a fresh directory tree for each test and removes it afterwards; in() turns a path
 * relative to that tree into a full UTF-16 one. The PathNames tests need no tree, since they look
 * only at the text of a path or at folders of the running process.
 */
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class Paths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/praxium-paths-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        for (const char* d : {"/Courses/Intro", "/dup", "/\xC3\x9Cmlaut"}) std::filesystem::create_directories(m_root + d);
        // The names in /dup differ only in case, so the tree needs a case-sensitive file system.
        for (const char* f : {"/Courses/Intro/Page1.HTM", "/Courses/Intro/page2.htm", "/dup/a.txt", "/dup/A.txt",
                              "/dup/b.TXT", "/dup/B.txt", "/\xC3\x9Cmlaut/Datei.txt", "/.hidden"})
            std::ofstream(m_root + f) << "x";
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Plain concatenation: rel must start with a separator.
    std::u16string in(const char16_t* rel) const { return win32::Utf8ToUtf16(m_root) + rel; }

    std::string m_root;
};

}  // namespace

TEST_F(Paths, ResolvesSeparatorsAndCase)
{
    struct Case {
        const char16_t* rel;
        DWORD result;
        const char* native;
    } cases[] = {
        {u"/Courses/Intro/Page1.HTM", ERROR_SUCCESS, "/Courses/Intro/Page1.HTM"},
        {u"\\courses\\INTRO\\page1.htm", ERROR_SUCCESS, "/Courses/Intro/Page1.HTM"},
        {u"\\Courses\\.\\intro\\..\\INTRO\\\\PAGE2.htm", ERROR_SUCCESS, "/Courses/Intro/page2.htm"},
        {u"\\courses\\intro\\", ERROR_SUCCESS, "/Courses/Intro"},
        {u"/dup/a.txt", ERROR_SUCCESS, "/dup/a.txt"},  // the exact name wins
        {u"/dup/A.txt", ERROR_SUCCESS, "/dup/A.txt"},
        {u"/dup/A.TXT", ERROR_SUCCESS, "/dup/A.txt"},  // several matches: first in byte order
        {u"/DUP/b.txt", ERROR_SUCCESS, "/dup/B.txt"},
        {u"\\\u00fcMLAUT\\datei.TXT", ERROR_SUCCESS, "/\xC3\x9Cmlaut/Datei.txt"},
        {u"\\Courses\\Intro\\missing.htm", ERROR_FILE_NOT_FOUND, "/Courses/Intro/missing.htm"},
        {u"\\courses\\NotThere\\x.htm", ERROR_PATH_NOT_FOUND, "/Courses/NotThere/x.htm"},
        {u"/Courses/Intro/Page1.HTM/x", ERROR_PATH_NOT_FOUND, "/Courses/Intro/Page1.HTM/x"},
    };
    // The native path is filled on failure too: parts that exist get their stored spelling and the
    // rest stays as typed, so \courses\NotThere\x.htm becomes /Courses/NotThere/x.htm. A missing
    // last part is FILE_NOT_FOUND; a missing earlier part, or a file in a directory's place, is
    // PATH_NOT_FOUND.
    for (const Case& c : cases) {
        std::string native;
        EXPECT_EQ(win32::ResolvePath(in(c.rel), native), c.result) << win32::Utf16ToUtf8(c.rel);
        EXPECT_EQ(native, m_root + c.native) << win32::Utf16ToUtf8(c.rel);
    }
}

TEST_F(Paths, DrivesSharesAndEmptyNamesAreRefused)
{
    for (const char16_t* p : {u"C:\\Courses\\x.htm", u"c:x", u"Z:", u"\\\\server\\share\\x", u""}) {
        // Starts non-empty to show that a refused name clears the output.
        std::string native = "unchanged";
        EXPECT_EQ(win32::ResolvePath(p, native), ERROR_INVALID_NAME) << win32::Utf16ToUtf8(p);
        EXPECT_TRUE(native.empty());
        std::u16string full;
        EXPECT_FALSE(win32::GetFullPathName(p, full));
        EXPECT_EQ(win32::GetLastError(), ERROR_INVALID_NAME);
    }
    std::string native;
    // The explicit length 3 keeps the embedded zero, at which the constructor would otherwise
    // stop.
    EXPECT_EQ(win32::ResolvePath(std::u16string(u"a\0b", 3), native), ERROR_INVALID_NAME);
}

TEST_F(Paths, RelativePathsStartAtTheCurrentDirectory)
{
    // The current directory belongs to the whole process, so it is put back before TearDown
    // removes the tree it points into.
    const std::u16string before = win32::GetCurrentDirectory();
    ASSERT_TRUE(win32::SetCurrentDirectory(in(u"\\COURSES")));
    EXPECT_EQ(win32::GetCurrentDirectory(), in(u"/Courses"));
    std::string native;
    EXPECT_EQ(win32::ResolvePath(u"intro\\PAGE1.htm", native), ERROR_SUCCESS);
    EXPECT_EQ(native, m_root + "/Courses/Intro/Page1.HTM");
    std::u16string full;
    // Starting in /Courses, ".." leads to the root, "." is dropped, and x and y are appended
    // although neither exists.
    ASSERT_TRUE(win32::GetFullPathName(u"..\\x\\.\\y", full));
    EXPECT_EQ(full, in(u"/x/y"));
    EXPECT_FALSE(win32::SetCurrentDirectory(in(u"/none")));
    EXPECT_EQ(win32::GetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(win32::SetCurrentDirectory(before));
}

TEST(PathNames, FullPathNameIsLexical)
{
    struct Case {
        const char16_t* path;
        const char16_t* full;
    } cases[] = {
        {u"/a/b/../c", u"/a/c"},
        {u"\\a\\.\\b\\", u"/a/b"},
        {u"//a///b", u"/a/b"},
        {u"/..", u"/"},
        {u"/", u"/"},
        {u"/no/such/place/../file.txt", u"/no/such/file.txt"},
    };
    // Nothing here has to exist. Repeated and trailing separators vanish, and ".." at the root
    // stays at the root.
    for (const Case& c : cases) {
        std::u16string full;
        ASSERT_TRUE(win32::GetFullPathName(c.path, full));
        EXPECT_EQ(full, c.full);
    }
}

TEST_F(Paths, FileSystemFunctions)
{
    EXPECT_TRUE(win32::PathFileExists(in(u"\\courses\\intro\\page2.HTM")));
    EXPECT_FALSE(win32::FileExists(in(u"\\courses\\intro\\page3.htm")));
    EXPECT_EQ(win32::GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(win32::GetFileAttributes(in(u"/Courses")), win32::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(win32::GetFileAttributes(in(u"/dup/a.txt")), win32::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(win32::GetFileAttributes(in(u"/.hidden")), win32::FILE_ATTRIBUTE_HIDDEN);
    // Without write permission the file counts as read-only. DeleteFile below still removes it,
    // since unlinking needs write access to the directory, not to the file.
    chmod((m_root + "/dup/B.txt").c_str(), 0444);
    EXPECT_EQ(win32::GetFileAttributes(in(u"/dup/B.txt")), win32::FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(win32::GetFileAttributes(in(u"/none")), win32::INVALID_FILE_ATTRIBUTES);

    // The existing parent is found as Courses, while the new last part keeps the case it was
    // given.
    EXPECT_TRUE(win32::CreateDirectory(in(u"\\COURSES\\New")));
    EXPECT_TRUE(std::filesystem::is_directory(m_root + "/Courses/New"));
    // "new" collides with the "New" just created, because the check for an existing name ignores
    // case too.
    EXPECT_FALSE(win32::CreateDirectory(in(u"/courses/new")));
    EXPECT_EQ(win32::GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(win32::CreateDirectory(in(u"/none/deeper")));
    EXPECT_EQ(win32::GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(win32::RemoveDirectory(in(u"/Courses/NEW")));

    EXPECT_FALSE(win32::DeleteFile(in(u"/Courses")));
    EXPECT_EQ(win32::GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(win32::DeleteFile(in(u"\\dup\\b.txt")));  // the exact b.TXT is not there: B.txt goes
    EXPECT_FALSE(std::filesystem::exists(m_root + "/dup/B.txt"));

    // B.txt is gone by now, but b.TXT still matches the target name.
    EXPECT_FALSE(win32::MoveFile(in(u"/dup/a.txt"), in(u"/dup/b.txt")));
    EXPECT_EQ(win32::GetLastError(), ERROR_ALREADY_EXISTS);
    // A rename that changes only the case: the target matches the source itself, which must not
    // count as already existing.
    EXPECT_TRUE(win32::MoveFile(in(u"/Courses/Intro/Page1.HTM"), in(u"/Courses/Intro/page1.htm")));
    EXPECT_TRUE(std::filesystem::exists(m_root + "/Courses/Intro/page1.htm"));
    EXPECT_FALSE(std::filesystem::exists(m_root + "/Courses/Intro/Page1.HTM"));
    EXPECT_TRUE(win32::MoveFile(in(u"/dup/a.txt"), in(u"/COURSES/moved.txt")));
    EXPECT_TRUE(std::filesystem::exists(m_root + "/Courses/moved.txt"));
}

TEST(PathNames, ProgramAndTemporaryFolders)
{
    std::u16string exe = win32::GetModuleFileName();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), u'/');
    // Holds only while the path of the test program contains this name.
    EXPECT_NE(exe.find(u"win32_tests"), std::u16string::npos);

    std::u16string tmp = win32::GetTempPath();
    ASSERT_FALSE(tmp.empty());
    // The closing slash lets a file name be appended directly.
    EXPECT_EQ(tmp.back(), u'/');
}

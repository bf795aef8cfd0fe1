/*
 * Checks the path helpers and CFilePath mostly with tables of inputs and expected results, where
 * both slash directions are accepted. Tests that need real files work in a TempFolder that
 * disappears with its scope, or remove what they created. Some helpers depend on process-wide
 * state: the random generator, the string loader, the exception reporter and the document path
 * source. Tests seed the generator where they need a known sequence, and set the three hooks back
 * to null before they end, so that nothing leaks into the next test.
 */
#include "framework/filepath.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Asks the Linux kernel for the path of the running program, which gives the tests a value that
// does not come from the code under test.
CString programFile() { return CString(fs::read_symlink("/proc/self/exe").u16string()); }

// Owns a fresh folder for one test. The destructor removes it with its contents, even when a
// failed ASSERT leaves the test early.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the six X in place, so it needs a writable string and not a literal.
        std::string tmpl = (fs::temp_directory_path() / "praxium-paths-XXXXXX").string();
        m_dir = ::mkdtemp(tmpl.data());
    }
    ~TempFolder()
    {
        // With an error code remove_all reports failure without throwing, as an exception leaving
        // a destructor would end the program.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    CString Dir() const { return CString(m_dir.c_str()); }
    // Creates an empty file, or empties an existing one. The temporary stream closes at the end of
    // the statement, so the file is there for the next call; its folder must exist already.
    void Touch(const CString& path) const { std::ofstream(path.ToUtf8()) << ""; }

private:
    std::string m_dir;
};

}  // namespace

TEST(Paths, SplitAndMake)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* name;
        const char16_t* ext;
    };
    // The last separator ends the folder and the last dot after it starts the extension: "/a.d/b"
    // has none, and "arch.tar.gz" has "gz". The root is the one folder that keeps its slash.
    const Case cases[] = {
        {u"/opt/praxium/b.txt", u"/opt/praxium", u"b", u"txt"},
        {u"/b.txt", u"/", u"b", u"txt"},
        {u"b.txt", u"", u"b", u"txt"},
        {u"\\Data\\Course\\p.htm", u"/Data/Course", u"p", u"htm"},
        {u"/Data\\Course/p.htm", u"/Data/Course", u"p", u"htm"},
        {u"/a/b/", u"/a/b", u"", u""},
        {u"/a.d/b", u"/a.d", u"b", u""},
        {u"/a/arch.tar.gz", u"/a", u"arch.tar", u"gz"},
        {u"/home/u/.config", u"/home/u", u"", u"config"},  // as the run-time library splits
        {u"C:\\x\\y.exe", u"C:/x", u"y", u"exe"},           // no drives: "C:" is a folder name
        {u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        // The drive starts as "?" to show that SplitPath really clears it and does not just leave
        // it alone.
        CString drive = u"?", folder, name, ext;
        SplitPath(c.path, &drive, &folder, &name, &ext);
        EXPECT_EQ(drive, u"") << CString(c.path);
        EXPECT_EQ(folder, c.folder) << CString(c.path);
        EXPECT_EQ(name, c.name) << CString(c.path);
        EXPECT_EQ(ext, c.ext) << CString(c.path);
    }
    SplitPath(u"/a/b.c", nullptr, nullptr, nullptr, nullptr);  // every output may be left out

    struct Make
    {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* ext;
        const char16_t* path;
    };
    // Exactly one slash and one dot join the parts, whether or not the caller supplied them, and
    // an empty folder adds no slash.
    const Make makes[] = {
        {u"/a", u"b", u"txt", u"/a/b.txt"},
        {u"/a/", u"b", u".txt", u"/a/b.txt"},
        {u"\\a\\", u"b", u"c", u"/a/b.c"},
        {u"", u"b", u"", u"b"},
        {u"/", u"b", u"", u"/b"},
    };
    for (const auto& m : makes) {
        CString path;
        // A drive is passed every time and must not show up in any result.
        MakePath(path, u"C", m.folder, m.name, m.ext);
        EXPECT_EQ(path, m.path);
    }
}

TEST(Paths, SmallStringHelpers)
{
    struct Case
    {
        const char16_t* in;
        const char16_t* added;
        const char16_t* removed;
    };
    // Adding leaves an empty text and one that already ends in either separator alone. Removing
    // takes off one character at most, so "a//" becomes "a/", and it keeps a lone "/", which would
    // otherwise turn the root into an empty path.
    const Case cases[] = {
        {u"", u"/", u""},        {u"/", u"/", u"/"},         {u"/a", u"/a/", u"/a"},
        {u"/a/", u"/a/", u"/a"}, {u"a\\", u"a\\", u"a"},     {u"a//", u"a//", u"a/"},
    };
    for (const auto& c : cases) {
        CString a = c.in, r = c.in;
        AddBackslash(a);
        RemoveBackslash(r);
        EXPECT_EQ(a, c.added) << CString(c.in);
        EXPECT_EQ(r, c.removed) << CString(c.in);
    }
    CString s = u"a;b;";
    RemoveTrailingChar(s, u';');
    EXPECT_EQ(s, u"a;b");
    RemoveTrailingChar(s, u';');
    EXPECT_EQ(s, u"a;b");
    s = u".txt";
    RemoveLeadingDot(s);
    EXPECT_EQ(s, u"txt");
    RemoveLeadingDot(s);
    EXPECT_EQ(s, u"txt");
    // The length can be cut but not extended: 2 shortens the text to "tx", and 10 then changes
    // nothing.
    SetStringLength(s, 2);
    EXPECT_EQ(s, u"tx");
    SetStringLength(s, 10);
    EXPECT_EQ(s, u"tx");
}

TEST(Paths, RandomHexName)
{
    win32::srand15(12345);
    for (int i = 0; i < 50; ++i) {
        CString name = MakeRandomHexName(8);
        ASSERT_EQ(name.GetLength(), 8);
        for (int k = 0; k < 8; ++k) EXPECT_NE(CString(u"0123456789abcdef").Find(name[k]), -1) << name;
        // Each group of four digits comes from a 15-bit number, so it is at most 7fff, and the
        // first and fifth digits do not go above 7.
        EXPECT_LE(std::stoi(name.Left(4).ToUtf8(), nullptr, 16), 0x7fff);
        EXPECT_LE(std::stoi(name.Mid(4).ToUtf8(), nullptr, 16), 0x7fff);
    }
    EXPECT_EQ(MakeRandomHexName(20).GetLength(), 20);
    // Names are limited to 20 digits; asking for more gives 20 and no error.
    EXPECT_EQ(MakeRandomHexName(30).GetLength(), 20);
    EXPECT_EQ(MakeRandomHexName(0), u"");
}

TEST(Paths, FilePathParts)
{
    // Backslashes are turned into slashes when the path is set, so the parts below are found with
    // "/" alone.
    CFilePath p(u"\\opt\\praxium\\b.txt");
    EXPECT_EQ(p.GetPath(), u"/opt/praxium/b.txt");
    EXPECT_EQ(p.GetFolder(), u"/opt/praxium");
    EXPECT_EQ(p.GetFolder(true), u"/opt/praxium/");
    EXPECT_EQ(p.GetFileName(), u"b.txt");
    EXPECT_EQ(p.GetTitle(), u"b");

    // at the root there is no drive to hold on to: the folder is "/" either way
    EXPECT_EQ(CFilePath(u"/b.txt").GetFolder(), u"/");
    EXPECT_EQ(CFilePath(u"/b.txt").GetFolder(true), u"/");
    // Without a folder no slash is added, because "/" would turn a relative name into one at the
    // root.
    EXPECT_EQ(CFilePath(u"b.txt").GetFolder(true), u"");

    struct Change
    {
        std::function<void(CFilePath&)> change;
        const char16_t* result;
    };
    // Each change starts from the same path and must leave the other parts as they were. The last
    // two first assign a bare name, to show that a path without a folder gains no slash.
    const Change changes[] = {
        {[](CFilePath& f) { f.SetFolder(u"/x"); }, u"/x/b.txt"},
        {[](CFilePath& f) { f.SetFolder(u"\\x\\"); }, u"/x/b.txt"},
        {[](CFilePath& f) { f.SetTitle(u"c"); }, u"/opt/praxium/c.txt"},
        {[](CFilePath& f) { f.SetFileName(u"d.htm"); }, u"/opt/praxium/d.htm"},
        {[](CFilePath& f) { f.SetFileName(u""); }, u"/opt/praxium/"},
        {[](CFilePath& f) { f.SetExtension(u"ini"); }, u"/opt/praxium/b.ini"},
        {[](CFilePath& f) { f.SetExtension(u".config"); }, u"/opt/praxium/b.config"},
        {[](CFilePath& f) { f = u"praxium"; f.SetExtension(u"config"); }, u"praxium.config"},
        {[](CFilePath& f) { f = u"b.txt"; f.SetTitle(u"c"); }, u"c.txt"},
    };
    for (const auto& c : changes) {
        CFilePath f(u"/opt/praxium/b.txt");
        c.change(f);
        EXPECT_EQ(f.GetPath(), c.result);
    }
}

TEST(Paths, WellKnownFolders)
{
    CString exe = programFile();
    EXPECT_EQ(CFilePath(CFilePath::ModuleFile).GetPath(), exe);
    // Folder values end in a slash, so a file name can be appended directly.
    EXPECT_EQ(CFilePath(CFilePath::ModuleFolder).GetPath(), CFilePath(exe).GetFolder(true));
    EXPECT_EQ(CFilePath(CFilePath::ModuleConfigFile).GetPath(), exe + u".config");  // the program has no extension
    EXPECT_EQ(CFilePath(CFilePath::CurrentDirectory).GetPath(), CString(fs::current_path().u16string()) + u"/");
    CString temp = CFilePath(CFilePath::TempFolder).GetPath();
    EXPECT_EQ(temp[temp.GetLength() - 1], u'/');

    // A new temporary file is really created on disk, empty, which is why both exist at once under
    // different names and have to be removed below.
    CFilePath a(CFilePath::NewTempFile), b(CFilePath::NewTempFile);
    EXPECT_TRUE(a.Exists());
    EXPECT_TRUE(b.Exists());
    EXPECT_NE(a.GetPath(), b.GetPath());
    EXPECT_EQ(a.GetTitle().Left(3), u"TMP");
    EXPECT_EQ(a.GetFolder(true), temp);
    EXPECT_EQ(fs::file_size(a.GetPath().ToUtf8()), 0u);
    fs::remove(a.GetPath().ToUtf8());
    fs::remove(b.GetPath().ToUtf8());
}

TEST(Paths, UniqueNames)
{
    TempFolder dir;
    CFilePath p(dir.Dir() + u"/base.tmp");
    // With no tries allowed the call fails and leaves the path as it was.
    EXPECT_FALSE(p.MakeUniqueName(true, 0));
    EXPECT_EQ(p.GetPath(), dir.Dir() + u"/base.tmp");

    // Success replaces the title with 8 hex digits and keeps folder and extension. The name is
    // merely free at this moment: no file is created for it.
    ASSERT_TRUE(p.MakeUniqueName(true, 1000));
    EXPECT_EQ(p.GetFolder(), dir.Dir());
    EXPECT_EQ(p.GetTitle().GetLength(), 8);
    EXPECT_EQ(p.GetFileName().Right(4), u".tmp");
    EXPECT_FALSE(p.Exists());

    // every name the generator will give next is taken already
    win32::srand15(99);
    CString last;
    for (int i = 0; i < 3; ++i) {
        last = dir.Dir() + u"/" + MakeRandomHexName(8) + u".tmp";
        dir.Touch(last);
    }
    // The same seed replays the three names just created, so each of the three tries hits an
    // existing file. The call then fails with the path left at the last name tried.
    win32::srand15(99);
    EXPECT_FALSE(p.MakeUniqueName(true, 3));
    EXPECT_EQ(p.GetPath(), last);
    win32::srand15(99);
    EXPECT_TRUE(p.MakeUniqueName(false, 3));  // without the check the first name is taken
}

TEST(Paths, RelativePaths)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* base;
        bool allowParent;
        bool result;
        const char16_t* after;
    };
    // With parents allowed, each folder left over in the base becomes one "..": from
    // /Data/Course/Deep to /Data/p.htm takes two. Without them, a path outside the base fails and
    // stays unchanged. If either side is relative there is nothing to compare, which counts as
    // success with the path kept.
    const Case cases[] = {
        {u"/Data/Course/p.htm", u"/Data/", true, true, u"Course/p.htm"},
        {u"/Data/Course/p.htm", u"/Data", false, true, u"Course/p.htm"},
        {u"/Data/Course/p.htm", u"/Data/Other", true, true, u"../Course/p.htm"},
        {u"/Data/Course/p.htm", u"/Data/Other", false, false, u"/Data/Course/p.htm"},
        {u"/Data/p.htm", u"/Data/Course/Deep", true, true, u"../../p.htm"},
        {u"\\Data\\Course\\p.htm", u"\\Data\\", true, true, u"Course/p.htm"},
        {u"/Data/course/p.htm", u"/Data/Course", true, true, u"../course/p.htm"},  // names keep their case
        {u"Course/p.htm", u"/Data", true, true, u"Course/p.htm"},  // cannot be related: kept
        {u"/Data/Course/p.htm", u"Data", false, true, u"/Data/Course/p.htm"},
    };
    for (const auto& c : cases) {
        CString path = c.path;
        EXPECT_EQ(MakeRelativePath(path, c.base, 0, c.allowParent), c.result) << CString(c.path) << " " << CString(c.base);
        EXPECT_EQ(path, c.after) << CString(c.path) << " " << CString(c.base);
    }

    // a failure with a message id shows that string
    CString::SetStringLoader([](UINT id, CString& out) -> BOOL {
        // Just one id is known here, so the message shown below can have come from no other.
        out = id == 4711 ? u"The file must lie inside the course folder." : u"";
        return !out.IsEmpty();
    });
    CString shown;
    // Catches the message text in place of a real box and answers with 1.
    CException::SetReporter([&](const CString& text, UINT) {
        shown = text;
        return 1;
    });
    CString path = u"/elsewhere/p.htm";
    EXPECT_FALSE(MakeRelativePath(path, u"/Data", 4711, false));
    EXPECT_EQ(shown, u"The file must lie inside the course folder.");
    EXPECT_EQ(path, u"/elsewhere/p.htm");
    // The reporter refers to the local variable shown, so it must be gone before the test returns.
    CException::SetReporter(nullptr);
    CString::SetStringLoader(nullptr);
}

TEST(Paths, Macros)
{
    EXPECT_EQ(GetPathMacroName(0), u"$(DocDrive)");
    EXPECT_EQ(GetPathMacroName(5), u"$(AppDir)");
    EXPECT_EQ(GetPathMacroName(7), u"$(AppNameExt)");
    EXPECT_EQ(GetPathMacroName(8), u"");
    EXPECT_EQ(GetPathMacroName(-1), u"");

    CString exe = programFile();
    CString dir = CFilePath(exe).GetFolder();
    CString text = u"$(AppDir)\\Tools\\x.exe";
    ExpandAppMacros(text);
    EXPECT_EQ(text, dir + u"\\Tools\\x.exe");  // no doubled separator

    text = u"[$(AppDrive)] $(AppName) $(AppNameExt) $(appdir) $(AppDir) $(AppDir)";
    ExpandAppMacros(text);
    // One call replaces the first occurrence of each macro, so the second $(AppDir) stays. Names
    // are case-sensitive, the drive is empty, and $(AppName) is the full path without extension,
    // here equal to $(AppNameExt) because the program has none.
    EXPECT_EQ(text, u"[] " + exe + u" " + exe + u" $(appdir) " + dir + u" $(AppDir)");

    SetDocumentPathSource(nullptr);
    text = u"$(DocDir) $(AppDir)";
    ExpandPathMacros(text);
    EXPECT_EQ(text, u"$(DocDir) " + dir);  // no document: its macros stay

    SetDocumentPathSource([] { return CString(u"/home/u/work/lab.vxw"); });
    text = u"$(DocName)|$(DocName)|$(DocDir)|$(DocNameExt)|$(DocDrive)";
    ExpandPathMacros(text);
    // $(DocName) includes the folder and drops the extension. Its second occurrence stays, and the
    // drive at the end is empty.
    EXPECT_EQ(text, u"/home/u/work/lab|$(DocName)|/home/u/work|/home/u/work/lab.vxw|");
    // A source that returns an empty path counts as having no document, so the macro is left in
    // the text and not replaced by nothing.
    SetDocumentPathSource([] { return CString(); });
    text = u"$(DocNameExt)";
    ExpandPathMacros(text);
    EXPECT_EQ(text, u"$(DocNameExt)");
    SetDocumentPathSource(nullptr);

    text = u"a $(X) b";
    EXPECT_TRUE(ReplaceMacro(text, u"$(X)", u"y"));
    EXPECT_EQ(text, u"a y b");
    // The result tells whether the macro was found; after the first replacement there is none
    // left.
    EXPECT_FALSE(ReplaceMacro(text, u"$(X)", u"z"));
}

TEST(Paths, FilesAndFolders)
{
    TempFolder dir;
    CString file = dir.Dir() + u"/f.txt";
    dir.Touch(file);
    EXPECT_TRUE(IsDirectory(dir.Dir()));
    EXPECT_TRUE(FileExists(dir.Dir()));  // a folder counts
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(IsDirectory(file));
    EXPECT_TRUE(CFilePath(file).Exists());
    CString backslashed = file;
    backslashed.Replace(u'/', u'\\');
    EXPECT_TRUE(FileExists(backslashed));
    // names from stored files may differ in case from the file on disk
    fs::create_directory(dir.Dir().ToUtf8() + "/Course");
    dir.Touch(dir.Dir() + u"/Course/page.htm");
    // Both the folder and the file name differ in case from the disk here, so the lookup has to
    // match each part of the path and not just the last one.
    EXPECT_TRUE(FileExists(dir.Dir() + u"\\COURSE\\Page.HTM"));
    EXPECT_TRUE(IsDirectory(dir.Dir() + u"/course"));
    EXPECT_TRUE(CFilePath(dir.Dir() + u"/course/PAGE.htm").Exists());
    EXPECT_FALSE(FileExists(dir.Dir() + u"/missing"));
    EXPECT_FALSE(FileExists(u""));
    EXPECT_FALSE(IsDirectory(u""));
}

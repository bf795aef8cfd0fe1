/*
 * Exercises compound files on the real file system, each test in a temporary folder of its own.
 * The fixture's create and open hand out the root, and the free helpers go from a root or
 * sub-storage to the elements below it. Roots are opened with exclusive sharing, so a test has to
 * release its root before it opens the same path again; the inner blocks are there for that. Where
 * the library's own reading would prove too little, a Python script reads the file, or a forked
 * child opens it or is killed while writing it.
 */
#include "platform/storage/storage.h"
#include "platform/storage/tests/deepfile.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/olestreamfile.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Deleter for Ptr: it gives back one reference instead of deleting, so an object that others still
// hold lives on.
struct Release
{
    void operator()(IUnknown* p) const
    {
        if (p) p->Release();
    }
};
template <class T>
using Ptr = std::unique_ptr<T, Release>;

// Owns the temporary folder and the path of the one file most checks work on. Roots are locals of
// the test body, so they are released before TearDown removes the folder.
class Storage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/praxium-stg-XXXXXX";
        dir = mkdtemp(tmpl);
        file = dir + "/anna.dat";
    }
    void TearDown() override
    {
        std::error_code ec;
        // Rights a test took from the folder are given back first, or its contents could not be
        // removed. The error codes keep both calls from throwing out of the teardown.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    std::u16string path() const { return win32::Utf8ToUtf16(file); }

    // Extra mode bits, such as STGM_TRANSACTED, are added to the usual ones. A failure is recorded
    // but does not stop the test, because ASSERT cannot be used in a function that returns a
    // value.
    Ptr<IStorage> create(DWORD extra = 0)
    {
        IStorage* s = nullptr;
        EXPECT_EQ(StgCreateDocfile(path().c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | extra, 0, &s), S_OK);
        return Ptr<IStorage>(s);
    }
    HRESULT open(DWORD mode, Ptr<IStorage>& out)
    {
        IStorage* s = nullptr;
        HRESULT hr = StgOpenStorage(path().c_str(), nullptr, mode, nullptr, 0, &s);
        // The old content of out is released here, after the attempt to open. A root on the same
        // file that is still in out therefore keeps its lock during the call and has to be reset
        // beforehand.
        out.reset(s);
        return hr;
    }

    std::string dir, file;
};

// Replaces an existing stream of that name, since STGM_CREATE is set. A failed ASSERT leaves this
// helper but not the test that called it.
void writeStream(IStorage* parent, const char16_t* name, const std::string& bytes)
{
    IStream* s = nullptr;
    ASSERT_EQ(parent->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
    ULONG put = 0;
    ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &put), S_OK);
    EXPECT_EQ(put, bytes.size());
    s->Release();
}

std::string readStream(IStorage* parent, const char16_t* name)
{
    IStream* s = nullptr;
    // A marker instead of an empty string, so that a missing stream can be told from an empty one.
    if (FAILED(parent->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &s))) return "<missing>";
    std::string out;
    char buf[1000];
    // A short read returns S_FALSE, which still counts as success, so the end shows in the count:
    // 5000 bytes come as five full buffers and then a read of 0.
    ULONG got = 0;
    while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got) out.append(buf, got);
    s->Release();
    return out;
}

// With create false the storage is opened for reading only, so tests that go on to change a
// sub-storage keep the one they created.
Ptr<IStorage> sub(IStorage* parent, const char16_t* name, bool create)
{
    IStorage* s = nullptr;
    HRESULT hr = create ? parent->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s)
                        : parent->OpenStorage(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &s);
    EXPECT_EQ(hr, S_OK);
    return Ptr<IStorage>(s);
}

// The bytes differ from one another, so a field stored in the wrong byte order would not compare
// equal.
const CLSID kClass{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Returns what the command printed, or an empty string when it could not be started. The exit
// status is not passed on, so callers judge by the text and print it when a check fails.
std::string run(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string olefileScript() { return std::string(PRAXIUM_TEST_SOURCE_DIR) + "/platform/storage/tests/olefile_check.py"; }

}  // namespace

TEST_F(Storage, TreeOfStoragesAndStreamsSurvivesReopening)
{
    {
        auto root = create();
        auto user = sub(root.get(), u"User", true);
        // The length is given because the bytes contain zeros; without it the string would end
        // after the second byte.
        writeStream(user.get(), u"Data", std::string("\x08\x01\x00\x00\x03\x00\x00\x00", 8));
        auto course = sub(root.get(), u"Course1", true);
        ASSERT_EQ(course->SetClass(kClass), S_OK);
        writeStream(course.get(), u" ScoreDbg5", std::string(5000, 'x'));  // beyond the small-block limit
        auto empty = sub(course.get(), u"page.htm", true);
        // The commit comes while the sub-storages are still held. The end of the block then
        // releases them and the root, so everything below is read back from the disk.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    Ptr<IStorage> root;
    ASSERT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), S_OK);
    auto user = sub(root.get(), u"User", false);
    EXPECT_EQ(readStream(user.get(), u"Data"), std::string("\x08\x01\x00\x00\x03\x00\x00\x00", 8));
    IStorage* c = nullptr;
    ASSERT_EQ(root->OpenStorage(u"Course1", STGM_READ | STGM_SHARE_EXCLUSIVE, &c), S_OK);
    Ptr<IStorage> course(c);
    EXPECT_EQ(readStream(course.get(), u" ScoreDbg5"), std::string(5000, 'x'));
    EXPECT_EQ(readStream(course.get(), u"ScoreDbg5"), "<missing>");  // the leading blank is part of the name
    STATSTG st;
    ASSERT_EQ(course->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_TRUE(st.clsid == kClass);
    std::vector<STATSTG> list;
    ASSERT_EQ(course->EnumElements(&list), S_OK);
    ASSERT_EQ(list.size(), 2u);
    // An alphabetical order would put the leading blank first; by length, "page.htm" with 8 units
    // comes before " ScoreDbg5" with 10.
    EXPECT_EQ(list[0].name, u"page.htm");  // the format's order: shorter names first
    EXPECT_EQ(list[0].type, DWORD(STGTY_STORAGE));
    EXPECT_EQ(list[1].name, u" ScoreDbg5");
    EXPECT_EQ(list[1].cbSize.QuadPart, 5000u);
}

TEST_F(Storage, ElementNamesFollowTheFormatsRules)
{
    auto root = create();
    writeStream(root.get(), u"History2", "abc");
    // found whatever the case, and replaced rather than doubled
    EXPECT_EQ(readStream(root.get(), u"HISTORY2"), "abc");
    writeStream(root.get(), u"history2", "xyz");
    std::vector<STATSTG> list;
    root->EnumElements(&list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(readStream(root.get(), u"History2"), "xyz");
    EXPECT_EQ(readStream(root.get(), u"hIsToRy2"), "xyz");
    // umlauts too compare without case
    writeStream(root.get(), u"Übung", "1");
    EXPECT_EQ(readStream(root.get(), u"ÜBUNG"), "1");

    IStream* s = nullptr;
    // The two sides of the limit: 31 units are accepted, 32 are refused.
    const std::u16string thirtyOne(31, u'a'), thirtyTwo(32, u'a');
    EXPECT_EQ(root->CreateStream(thirtyOne.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
    if (s) s->Release();
    for (const char16_t* bad : {thirtyTwo.c_str(), u"a/b", u"a\\b", u"a:b", u"a!b", u""}) {
        // The successful create above left a released pointer here. Clearing it lets the check
        // below show that a refused create hands out nothing.
        s = nullptr;
        EXPECT_EQ(root->CreateStream(bad, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), STG_E_INVALIDNAME)
            << win32::Utf16ToUtf8(bad);
        EXPECT_EQ(s, nullptr);
        IStorage* g = nullptr;
        EXPECT_EQ(root->CreateStorage(bad, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &g), STG_E_INVALIDNAME);
    }
    // creating without the create flag refuses an existing element
    EXPECT_EQ(root->CreateStream(u"HISTORY2", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), STG_E_FILEALREADYEXISTS);
}

TEST_F(Storage, DestroyRenameAndCopyMergeElements)
{
    auto root = create();
    {
        auto ws = sub(root.get(), u"Workspaces1", true);
        writeStream(ws.get(), u"one", "1");
        writeStream(ws.get(), u"two", "2");
        // The old name is found without regard to case, and the new one is stored as written. The
        // next rename then fails because "First" equals the "first" just made.
        EXPECT_EQ(ws->RenameElement(u"ONE", u"first"), S_OK);
        EXPECT_EQ(ws->RenameElement(u"two", u"First"), STG_E_FILEALREADYEXISTS);
        EXPECT_EQ(ws->RenameElement(u"gone", u"x"), STG_E_FILENOTFOUND);
        EXPECT_EQ(ws->DestroyElement(u"TWO"), S_OK);
        EXPECT_EQ(ws->DestroyElement(u"two"), STG_E_FILENOTFOUND);
        std::vector<STATSTG> list;
        ws->EnumElements(&list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, u"first");
    }
    // an open stream of a destroyed storage says so instead of touching freed data
    IStorage* c = nullptr;
    root->CreateStorage(u"C", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &c);
    IStream* s = nullptr;
    c->CreateStream(u"s", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s);
    // Only the stream is still held when its parent storage is destroyed.
    c->Release();
    EXPECT_EQ(root->DestroyElement(u"c"), S_OK);
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_REVERTED);
    s->Release();

    // a second file merged into the first: streams replaced, storages merged
    std::string other = dir + "/solution.dat";
    IStorage* o = nullptr;
    ASSERT_EQ(StgCreateDocfile(win32::Utf8ToUtf16(other).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &o), S_OK);
    {
        auto ws = sub(o, u"Workspaces1", true);
        // Matches the "first" already in the target, so it replaces that content and adds no
        // element. With "second" as the one new name, the merged storage holds two.
        writeStream(ws.get(), u"FIRST", "new");
        writeStream(ws.get(), u"second", "2");
    }
    ASSERT_EQ(o->CopyTo(root.get()), S_OK);
    o->Release();
    auto ws = sub(root.get(), u"Workspaces1", false);
    std::vector<STATSTG> list;
    ws->EnumElements(&list);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(readStream(ws.get(), u"first"), "new");
    EXPECT_EQ(readStream(ws.get(), u"second"), "2");
}

TEST_F(Storage, StreamsSeekGrowAndShrink)
{
    auto root = create();
    IStream* s = nullptr;
    ASSERT_EQ(root->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
    s->Write("hello", 5, nullptr);
    ULARGE_INTEGER pos{};
    LARGE_INTEGER move{};
    // The 5 bytes of "hello", a gap at 5 to 7 and one byte at 8 make the size 9.
    move.QuadPart = 8;
    ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, &pos), S_OK);
    s->Write("!", 1, nullptr);  // past the end: the gap is zero-filled
    STATSTG st;
    s->Stat(&st, STATFLAG_NONAME);
    EXPECT_EQ(st.cbSize.QuadPart, 9u);
    // A position before the start is refused. The next seek counts from the end: 9 - 4 = 5, the
    // first byte of the gap, which leaves 4 bytes for a read of 8.
    move.QuadPart = -1;
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    move.QuadPart = -4;
    s->Seek(move, STREAM_SEEK_END, &pos);
    EXPECT_EQ(pos.QuadPart, 5u);
    char buf[8] = {};
    ULONG got = 0;
    EXPECT_EQ(s->Read(buf, 8, &got), S_FALSE);  // short read at the end
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), std::string("\0\0\0!", 4));
    ULARGE_INTEGER size{};
    size.QuadPart = 2;
    s->SetSize(size);
    s->Release();
    EXPECT_EQ(readStream(root.get(), u"data"), "he");
}

TEST_F(Storage, OpeningReportsTheCause)
{
    Ptr<IStorage> root;
    EXPECT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), STG_E_FILENOTFOUND);
    EXPECT_EQ(StgIsStorageFile(path().c_str()), STG_E_FILENOTFOUND);
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the next call looks at it.
    std::ofstream(file) << "not a compound file, but long enough to have a header of its own";
    EXPECT_EQ(StgIsStorageFile(path().c_str()), S_FALSE);
    EXPECT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), STG_E_FILEALREADYEXISTS);
    IStorage* s = nullptr;
    // Without STGM_CREATE an existing file is refused even when it is no compound file.
    EXPECT_EQ(StgCreateDocfile(path().c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s), STG_E_FILEALREADYEXISTS);
    // a compound file cut short is damaged, not foreign
    {
        // Nothing commits here; releasing the root in direct mode is enough to put the file on
        // disk.
        auto r = create();
        writeStream(r.get(), u"big", std::string(20000, 'q'));
    }
    EXPECT_EQ(StgIsStorageFile(path().c_str()), S_OK);
    // Keeps the header and two sectors of 512 bytes. The file can still be recognised by its
    // signature, but most of the 20000 bytes of the stream are gone.
    fs::resize_file(file, 1536);
    EXPECT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), STG_E_DOCFILECORRUPT);
    // Only the presence of a text is checked, not its wording.
    EXPECT_FALSE(StgErrorText(STG_E_SHAREVIOLATION).empty());
    EXPECT_FALSE(StgErrorText(STG_E_ACCESSDENIED).empty());
}

TEST_F(Storage, ReadOnlyFileOpensForReadingOnly)
{
    {
        auto r = create();
        writeStream(r.get(), u"Data", "keep");
    }
    // The folder stays writable, and renaming a new file over the old one needs only the folder's
    // rights. The refusal below thus has to come from the rights of the file itself.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    Ptr<IStorage> root;
    EXPECT_EQ(open(STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root), STG_E_ACCESSDENIED);
    ASSERT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), S_OK);
    IStream* s = nullptr;
    // A root opened for reading passes the limit on to its elements: neither a new stream nor an
    // existing one can be had for writing.
    EXPECT_EQ(root->CreateStream(u"x", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStream(u"Data", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), STG_E_ACCESSDENIED);
    EXPECT_EQ(readStream(root.get(), u"Data"), "keep");
}

TEST_F(Storage, DirectModeReachesTheDiskWhenTheOperationEnds)
{
    auto root = create();
    {
        auto user = sub(root.get(), u"User", true);
        writeStream(user.get(), u"History2", "visit");
    }
    // no commit of the root: the release of the last element wrote the file
    std::string out = run("/usr/bin/python3 " + olefileScript() + " " + file);
    // The script prints contents in hexadecimal: 76 69 73 69 74 is "visit".
    EXPECT_NE(out.find("stream User/History2 " + std::string("7669736974")), std::string::npos) << out;
}

TEST_F(Storage, TransactedRootRevertsToItsLastCommit)
{
    // In transacted mode changes belong to the root until it commits, so Revert can drop "b",
    // written after the commit, and keep "a", written before it.
    auto root = create(STGM_TRANSACTED);
    writeStream(root.get(), u"a", "1");
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    writeStream(root.get(), u"b", "2");
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(readStream(root.get(), u"a"), "1");
    EXPECT_EQ(readStream(root.get(), u"b"), "<missing>");
}

TEST_F(Storage, ExclusiveSharingKeepsAnotherProcessOut)
{
    auto root = create();
    Ptr<IStorage> second;
    // The lock also holds against a second open within the same process; the child below shows the
    // same for another process and for a milder sharing mode.
    EXPECT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, second), STG_E_SHAREVIOLATION);
    pid_t child = fork();
    if (child == 0) {
        IStorage* s = nullptr;
        HRESULT hr = StgOpenStorage(path().c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &s);
        // _exit skips the exit handlers and the output buffers inherited from the parent. The
        // child must not return from the test either, or its teardown would remove the folder the
        // parent is still using.
        _exit(hr == STG_E_SHAREVIOLATION ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit status has a meaning only if the child ended by itself, so that is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    root.reset();
    EXPECT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, second), S_OK);
}

TEST_F(Storage, IndependentReaderSeesOurNamesAndBytes)
{
    {
        auto root = create();
        ASSERT_EQ(root->SetClass(kClass), S_OK);
        auto course = sub(root.get(), u"Grundlagen", true);
        writeStream(course.get(), u" ScoreDbg5", "\x01\x02\x03");
        auto page = sub(course.get(), u"seite1.htm", true);
        writeStream(page.get(), u"Data", std::string("\x02\x00\x00\x00", 4));
        auto ws = sub(root.get(), u"Workspaces10", true);
        // Large enough to need more than one sector of the table: 70000 bytes fill 137 sectors of
        // 512, and one table sector describes 128.
        writeStream(ws.get(), u"Messung", std::string(70000, '\x5a'));
    }
    std::string out = run("/usr/bin/python3 " + olefileScript() + " " + file);
    EXPECT_NE(out.find("root 12345678-9ABC-DEF0-0102-030405060708"), std::string::npos) << out;
    EXPECT_NE(out.find("stream Grundlagen/ ScoreDbg5 010203\n"), std::string::npos) << out;
    EXPECT_NE(out.find("storage Grundlagen/seite1.htm"), std::string::npos) << out;
    EXPECT_NE(out.find("stream Grundlagen/seite1.htm/Data 02000000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("stream Workspaces10/Messung 5a5a5a5a5a5a"), std::string::npos);

    // the other reader changes a stream in its own way; we read its file
    run("/usr/bin/python3 " + olefileScript() + " " + file + " 'Grundlagen/ ScoreDbg5' 0a0b0c");
    Ptr<IStorage> root;
    ASSERT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), S_OK);
    auto course = sub(root.get(), u"GRUNDLAGEN", false);
    EXPECT_EQ(readStream(course.get(), u" scoredbg5"), "\x0a\x0b\x0c");
}

TEST_F(Storage, KilledDuringCommitsLeavesTheOldOrTheNewFile)
{
    {
        auto root = create();
        writeStream(root.get(), u"Data", std::string(30000, 'A'));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    // A fixed seed gives the same series of delays in each run, though the moment a kill strikes
    // still depends on the machine.
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        pid_t child = fork();
        if (child == 0) {
            IStorage* root = nullptr;
            if (FAILED(StgOpenStorage(path().c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root)))
                _exit(2);
            // This loop has no end, so the child cannot run on into the parent's code below; the
            // kill is what stops it.
            for (int i = 0;; ++i) {
                IStream* s = nullptr;
                root->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s);
                // Each version is one letter repeated: 30000 times A, then 31000 times B, and so
                // on. Neighbouring versions differ in letter and length, so a file mixed from two
                // of them would show.
                std::string content(30000 + (i % 7) * 1000, i % 2 ? 'B' : 'A');
                s->Write(content.data(), ULONG(content.size()), nullptr);
                s->Release();
                root->Commit(STGC_DEFAULT);
            }
        }
        // Waits between 2000 and 21999 microseconds, so that the kills fall at different points of
        // the child's work.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        // The child has to be gone before the file is opened, because a process that still lives
        // could still hold the lock.
        waitpid(child, &status, 0);
        Ptr<IStorage> root;
        ASSERT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), S_OK) << "round " << round;
        std::string data = readStream(root.get(), u"Data");
        // Also stops a "<missing>" of 9 characters here, and makes sure that data[0] below exists.
        ASSERT_GE(data.size(), 30000u);
        EXPECT_EQ(data.find_first_not_of(data[0]), std::string::npos);
    }
}

TEST_F(Storage, ArchiveReadsAndWritesThroughAStorageStream)
{
    auto root = create();
    {
        IStream* s = nullptr;
        ASSERT_EQ(root->CreateStream(u" ScoreDbg5", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
        COleStreamFile file;
        file.Attach(s);
        // Declared after the file and so destroyed before it; the archive works through the file's
        // address.
        CArchive ar(&file, CArchive::store, 4096);
        ar << CString(u"Grundlagen") << LONG(-7);
        for (int i = 0; i < 3000; ++i) ar << WORD(i);  // more than one buffer
        // Writes out what is still in the archive's buffer while the file and its stream are there
        // to take it.
        ar.Close();
    }
    IStream* s = nullptr;
    ASSERT_EQ(root->OpenStream(u" ScoreDbg5", STGM_READ | STGM_SHARE_EXCLUSIVE, &s), S_OK);
    COleStreamFile file;
    file.Attach(s);
    // The marker and the length byte take 4 bytes, ten UTF-16 units 20, the LONG 4 and 3000 WORDs
    // 6000, together 6028.
    EXPECT_EQ(file.GetLength(), 4u + 20u + 4u + 6000u);  // the Unicode string marker FF FE FF and the length
    CArchive ar(&file, CArchive::load, 4096);
    CString name;
    LONG v = 0;
    ar >> name >> v;
    EXPECT_EQ(name, CString(u"Grundlagen"));
    EXPECT_EQ(v, -7);
    WORD w = 0;
    for (int i = 0; i < 3000; ++i) ar >> w;
    EXPECT_EQ(w, 2999);
    // All 6028 bytes have been used up, so one more WORD has to raise an exception and not return
    // leftover data.
    EXPECT_THROW(ar >> w, CArchiveException);
}

TEST_F(Storage, StoragesNestedBeyondAnyLearnersFileAreDamaged)
{
    struct Case { uint32_t depth; HRESULT opened; };
    // 64 levels are the deepest accepted and 65 the first refused. 52000 would cost a reader that
    // recurses without a limit one stack frame per level.
    for (Case c : {Case{64, S_OK}, Case{65, STG_E_DOCFILECORRUPT}, Case{52000, STG_E_DOCFILECORRUPT}}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << stgtest::NestedStoragesFile(c.depth);
        Ptr<IStorage> root;
        ASSERT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), c.opened) << c.depth;
        if (!root) continue;
        uint32_t levels = 0;
        // Walks down one level at a time. The child is opened before at lets go of its parent, so
        // each storage has to work without a reference to the one above it; the innermost has no
        // "S" and ends the loop.
        for (Ptr<IStorage> at = std::move(root);;) {
            IStorage* next = nullptr;
            if (FAILED(at->OpenStorage(u"S", STGM_READ | STGM_SHARE_EXCLUSIVE, &next))) break;
            at.reset(next);
            ++levels;
        }
        EXPECT_EQ(levels, c.depth);
    }
}

// Writes fail while the guard lives: the file-size limit is zero, and its signal ignored.
struct NoRoomToWrite
{
    rlimit old{};
    void (*oldHandler)(int);
    // The signal is ignored before the limit drops, because by default SIGXFSZ ends the process;
    // ignored, it lets the write fail with an error. The limit holds for the whole process, so the
    // guard should live just around the call under test.
    NoRoomToWrite()
    {
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit none = old;
        // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
        // limit again without special rights.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    // Undone in reverse order, so the signal stays ignored until writing is possible again.
    ~NoRoomToWrite()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }
};

TEST_F(Storage, EveryCommitTellsWhetherTheFileWasWritten)
{
    auto root = create();
    auto course = sub(root.get(), u"Basics", true);
    writeStream(course.get(), u" ScoreDbg5", "old");
    // a sub-storage's commit writes the file at once, while its elements are still held
    ASSERT_EQ(course->Commit(STGC_DEFAULT), S_OK);
    std::string out = run("/usr/bin/python3 " + olefileScript() + " " + file);
    // 6f6c64 is "old" in hexadecimal.
    EXPECT_NE(out.find("stream Basics/ ScoreDbg5 6f6c64\n"), std::string::npos) << out;

    IStream* s = nullptr;
    ASSERT_EQ(course->CreateStream(u" ScoreDbg5", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
    Ptr<IStream> scores(s);
    ASSERT_EQ(scores->Write("new, and longer", 15, nullptr), S_OK);
    {
        NoRoomToWrite full;
        // Committing the stream alone already tries to write the file, and so reports the full
        // medium itself.
        EXPECT_EQ(scores->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
    }
    // what the open file shows is what the disk holds; elements held across the failure are gone
    EXPECT_EQ(scores->Write("x", 1, nullptr), STG_E_REVERTED);
    EXPECT_EQ(course->Commit(STGC_DEFAULT), STG_E_REVERTED);
    scores.reset();
    // The root outlives the failed write and hands out the storage anew; the handles from before
    // stay reverted.
    course = sub(root.get(), u"Basics", false);
    EXPECT_EQ(readStream(course.get(), u" ScoreDbg5"), "old");
    course.reset();

    // the same for a rename, committed at the root, and for the sub-storage's commit
    auto ws = sub(root.get(), u"Workspaces10", true);
    writeStream(ws.get(), u"Erste", "w");
    ASSERT_EQ(ws->Commit(STGC_DEFAULT), S_OK);
    // The name "Erste" is already on disk from the commit above, so the failed commit below has a
    // state to fall back to.
    ASSERT_EQ(ws->RenameElement(u"Erste", u"Zweite"), S_OK);
    {
        NoRoomToWrite full;
        EXPECT_EQ(ws->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
    }
    ws = sub(root.get(), u"Workspaces10", false);
    EXPECT_EQ(readStream(ws.get(), u"Erste"), "w");
    ws.reset();
    ASSERT_EQ(root->RenameElement(u"Basics", u"Other"), S_OK);
    {
        NoRoomToWrite full;
        EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
    }
    // The limit is lifted by now, so a rename still pending in the root could reach the disk with
    // this release. Finding "Basics" afterwards shows that the failed commit had dropped it.
    root.reset();
    ASSERT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), S_OK);
    course = sub(root.get(), u"Basics", false);
    EXPECT_EQ(readStream(course.get(), u" ScoreDbg5"), "old");
    ws = sub(root.get(), u"Workspaces10", false);
    EXPECT_EQ(readStream(ws.get(), u"Erste"), "w");
}

TEST_F(Storage, AWriterRemovesWhatAnUnfinishedCommitLeftBeside)
{
    { create(); }
    // Leftovers are known by a dot, the file's name, another dot and six characters. Of these
    // four, "left" fits; "other" belongs to another file, "longer" has seven characters at the
    // end, and "folder" fits by name but is a directory.
    const std::string left = dir + "/.anna.dat.Ab12Cd", other = dir + "/.bert.dat.Ab12Cd",
                      longer = dir + "/.anna.dat.Ab12Cd7", folder = dir + "/.anna.dat.Zz99Yy";
    for (const std::string& p : {left, other, longer}) std::ofstream(p) << "partial";
    fs::create_directory(folder);
    Ptr<IStorage> root;
    ASSERT_EQ(open(STGM_READ | STGM_SHARE_EXCLUSIVE, root), S_OK);
    root.reset();
    EXPECT_TRUE(fs::exists(left));  // a reader changes nothing beside the file
    // Opening for writing is enough to remove the leftover; nothing has been changed or committed
    // when the checks below run.
    ASSERT_EQ(open(STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root), S_OK);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(longer));
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(file));
}

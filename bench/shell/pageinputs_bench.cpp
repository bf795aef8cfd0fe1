// Leaving and entering a course page of 20 inputs on a learner file of 1 MB, and the flush of
// such a file to the device on its own.
#include "shell/userdatastorage.h"

#include "platform/mfc/archive.h"
#include "platform/mshtml/dom_port.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/storage/storage.h"
#include "platform/win32/codepage.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A quiz's score collection of a few kilobytes.
struct Scores : CObject
{
    // The size is fixed at construction and not changed afterwards, which both directions of
    // Serialize rely on.
    std::vector<BYTE> data = std::vector<BYTE>(4096, 0x3C);
    void Serialize(CArchive& ar) override
    {
        // No length goes into the archive. Loading asks for as many bytes as the vector already
        // holds, so writer and reader must be built with the same size, here 4096.
        if (ar.IsStoring()) ar.Write(data.data(), UINT(data.size()));
        else ar.EnsureRead(data.data(), UINT(data.size()));
    }
};

// Text fields, text areas, option buttons, buttons and lists: 20 inputs.
std::u16string PageOf20()
{
    std::u16string html = u"<form>";
    // The loops make 6 + 4 + 5 + 2 + 3 = 20 inputs. Each id ends in one character made from u'0' +
    // i, so a loop must stay at ten rounds or fewer to keep its ids digits.
    for (int i = 0; i < 6; ++i) html += u"<input id='txtAnswer" + std::u16string(1, char16_t(u'0' + i)) + u"' value='4.7 kOhm'>";
    for (int i = 0; i < 4; ++i)
        html += u"<textarea id='txtaNote" + std::u16string(1, char16_t(u'0' + i)) +
                u"'>The voltage across R2 doubles when the load is removed.</textarea>";
    // The five buttons share the name q and so form one group; none of them starts out checked.
    for (int i = 0; i < 5; ++i) html += u"<input type='radio' name='q' id='optQ" + std::u16string(1, char16_t(u'0' + i)) + u"'>";
    for (int i = 0; i < 2; ++i) html += u"<input type='button' id='btnCheck" + std::u16string(1, char16_t(u'0' + i)) + u"'>";
    for (int i = 0; i < 3; ++i)
        html += u"<select id='selectRange" + std::u16string(1, char16_t(u'0' + i)) +
                u"'><option>1 V</option><option selected>10 V</option><option>100 V</option></select>";
    return html + u"</form>";
}

// The fixture both page benchmarks build before their loop: a temporary folder, an open store and
// a parsed page. The page is set by its member initialiser, so it already exists when the
// constructor body saves its inputs.
struct Learner
{
    std::string dir;
    std::u16string file;
    CUserDataStorage store;
    std::unique_ptr<mshtml::DomPort> page = mshtml::DomPort::FromHtml(PageOf20());
    Scores scores;

    Learner()
    {
        // Every message box is answered with IDNO, so a prompt from the store cannot halt the run.
        // The hook is set before the first call on the store.
        AfxSetMessageBoxHook([](const MessageBoxRequest&) { return IDNO; });
        // mkdtemp writes the final name over the X characters, so it needs a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/praxium-bench-inputs-XXXXXX";
        dir = mkdtemp(tmpl);
        file = win32::Utf8ToUtf16(dir + "/anna.dat");
        store.OpenUserFile(file.c_str(), u"pw");
        // a file of 1 MB: another course's stored data, this course's scores
        store.Close();
        // The root storage is opened for exclusive use, which is why the store was closed just
        // before and is opened again only after the root has been released.
        IStorage* root = nullptr;
        StgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root);
        IStorage* other = nullptr;
        root->CreateStorage(u"Other", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &other);
        IStream* s = nullptr;
        other->CreateStream(u"Filler", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s);
        // 1 << 20 is 1,048,576 bytes, so this one stream makes up nearly all of the file. The
        // storages are opened without the transacted flag, so no Commit is needed before the
        // releases.
        std::vector<char> filler(1 << 20, 'x');
        s->Write(filler.data(), ULONG(filler.size()), nullptr);
        s->Release();
        other->Release();
        root->Release();
        store.OpenUserFile(file.c_str(), u"pw");
        // Scores and inputs are stored under the same course and page names that the benchmarks
        // use, so the first timed restore already finds something to read.
        store.WriteScores(u"Basics", &scores);
        store.SavePageInputs(u"Basics", u"page07.htm", page->Document());
    }
    ~Learner()
    {
        // The store is closed before its folder is deleted, and the hook is taken away only after
        // that, so a message box during the close is still answered.
        store.Close();
        AfxSetMessageBoxHook(nullptr);
        std::filesystem::remove_all(dir);
    }
};

void BM_LeavePage(benchmark::State& state)
{
    Learner l;
    for (auto _ : state) {
        // The page is not edited between passes, so each pass saves the same values under the same
        // name.
        l.store.SavePageInputs(u"Basics", u"page07.htm", l.page->Document());
        l.store.RecordPageVisit(u"Basics", u"page07.htm");
    }
    // This must be read while l is alive, because its destructor removes the folder.
    state.counters["file_bytes"] = double(std::filesystem::file_size(l.dir + "/anna.dat"));
}
BENCHMARK(BM_LeavePage)->Unit(benchmark::kMillisecond);

void BM_EnterPage(benchmark::State& state)
{
    Learner l;
    for (auto _ : state) {
        state.PauseTiming();
        // Restoring writes into the document, so each pass gets a newly parsed page. The parsing
        // is kept out of the measured time.
        auto fresh = mshtml::DomPort::FromHtml(PageOf20());
        state.ResumeTiming();
        l.store.RestorePageInputs(u"Basics", u"page07.htm", fresh->Document());
        // Reading the scores belongs to the timed work and overwrites the same 4096 bytes on every
        // pass.
        l.store.ReadScores(u"Basics", &l.scores);
        benchmark::DoNotOptimize(fresh->HasChanges());
    }
}
BENCHMARK(BM_EnterPage)->Unit(benchmark::kMillisecond);

// What each of the two file writes of a page leave costs at the device: 1 MB written beside
// the file, flushed and renamed over it.
void BM_FlushOneMegabyteFile(benchmark::State& state)
{
    char tmpl[] = "/tmp/praxium-bench-flush-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::vector<char> bytes(1 << 20, 'y');
    for (auto _ : state) {
        // The temporary file lies in the same folder as its target, because rename works only
        // within one file system.
        std::string tmp = dir + "/.f.tmp";
        // The rename at the end of a pass takes the temporary name away, so the next pass creates
        // a new file here. From the second pass on, the rename replaces an existing f.dat.
        int fd = ::open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        // A short write counts as a failure as well as a return of -1, since either would mean
        // that less than the full megabyte was measured.
        if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) state.SkipWithError("write failed");
        ::fsync(fd);
        ::close(fd);
        ::rename(tmp.c_str(), (dir + "/f.dat").c_str());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FlushOneMegabyteFile)->Unit(benchmark::kMillisecond);

}  // namespace

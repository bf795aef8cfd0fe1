// Saving and opening a workspace in the learner's compound file: a card set-up, four view
// slots with the data of their windows, the plug-in section.
#include "shell/thedoc.h"
#include "shell/userdatastorage.h"

#include "platform/mfc/ui/doctemplate.h"
#include "platform/win32/codepage.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Windows whose data are 8 KB each (a chart's settings and traces), a card set-up of 2 KB.
struct BenchHost : IWorkspaceHost
{
    // Borrowed, not owned: the benchmark sets it once its store is open, and the store must stay
    // alive while the document uses this host.
    CUserDataBase* store = nullptr;
    std::vector<BYTE> window = std::vector<BYTE>(8192, 0x5A);
    std::vector<BYTE> card = std::vector<BYTE>(2048, 0xA5);

    CUserDataBase* GetUserDataStore() override { return store; }
    bool HasCardObject() override { return true; }
    // One method serves both directions; the archive's mode decides whether the bytes are written
    // or read back.
    void SerializeCardSetup(CArchive& ar) override { exchange(ar, card); }
    UINT GetCurrentViewId() override { return 0xE901; }
    int GetViewSlotCount() override { return 4; }
    int GetCurrentSlotIndex() override { return 1; }
    void SerializeSlotWindows(int, CArchive& ar) override
    {
        // The same buffer stands for two windows, which makes 16 KB per slot and 64 KB for four
        // slots. On loading, the second read overwrites the first.
        exchange(ar, window);
        exchange(ar, window);
    }
    void ShowViewAt(int) override {}
    void SerializePlugins(CArchive& ar) override
    {
        // The value is written as a LONG and read as one. A different type on either side would
        // shift everything that follows in the archive.
        if (ar.IsStoring()) ar << LONG(0);
        else {
            LONG n;
            ar >> n;
        }
    }
    bool IsMeasuring() override { return false; }
    CString GetTemplatesFolder() override { return CString(); }
    CString GetSolutionsFolder() override { return CString(); }
    void SetSolutionsFolder(const CString&) override {}

    // No length is stored, so the buffer must have the same size when reading as when writing.
    // Both buffers keep the size they were built with.
    static void exchange(CArchive& ar, std::vector<BYTE>& b)
    {
        if (ar.IsStoring()) ar.Write(b.data(), UINT(b.size()));
        else ar.EnsureRead(b.data(), UINT(b.size()));
    }
};

void SaveAndOpenWorkspace(benchmark::State& state)
{
    char tmpl[] = "/tmp/praxium-bench-ws-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    // Declared before the document, so it is destroyed after it and the document's pointer to it
    // stays valid.
    CSingleDocTemplate docTemplate(0, RUNTIME_CLASS(CTheDoc), nullptr, nullptr);
    // Seven fields separated by line feeds, in the order MFC gives them. The second is empty, but
    // its separator must stay or the later fields, such as the .prxl extension, would move up a
    // place.
    docTemplate.m_strDocStrings = u"VARONEX Praxium\n\nPraxium\nSettings\n.prxl\nPr@xium\nVARONEX Praxium";
    CTheDoc doc;
    // The document is built directly and not by the template, so the link between the two is set
    // by hand.
    doc.m_pDocTemplate = &docTemplate;
    BenchHost host;
    CUserDataStorage store;
    if (!store.OpenUserFile(CString(win32::Utf8ToUtf16(dir + "/bench.dat").c_str()), u"pw", true)) {
        state.SkipWithError("the learner's file cannot be made");
        return;
    }
    store.SetToolset(10);
    host.store = &store;
    doc.SetHost(&host);
    for (auto _ : state) {
        // The opening is tried only if the saving succeeded. Each pass saves under the same name,
        // so from the second pass on the workspace is already there.
        if (!store.SaveWorkspace(u"Messung", &doc) || !store.OpenWorkspace(u"Messung", &doc)) {
            state.SkipWithError("the workspace did not round-trip");
            break;
        }
    }
    // The store gives up its file before the folder is deleted.
    store.Close();
    std::filesystem::remove_all(dir);
}
BENCHMARK(SaveAndOpenWorkspace)->Unit(benchmark::kMillisecond);

}  // namespace

// This defines main for the benchmark program. The other benchmark files only register their
// functions, so a second such line in the same program would clash when linking.
BENCHMARK_MAIN();

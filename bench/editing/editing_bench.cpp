// The editor's building blocks: the property grid, the undo drop-down and its mouse capture, and
// the text-file reader.
#include "framework/propertygrid.h"
#include "framework/resourcelanguagemanager.h"
#include "framework/textfilereader.h"
#include "framework/undohistorypopup.h"
#include "platform/mfc/ui/app.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/framework_editing.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Runs during static initialisation, before main, so the platform is chosen before any benchmark
// can start Qt. The final 0 leaves a value already set in the environment alone.
const bool g_offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

// Each benchmark that opens windows calls this first. The static's initialiser does the work on
// the first call only, and the pump clears start-up messages so that they don't fall into a timed
// loop.
void Setup()
{
    static bool done = [] {
        RegisterPraxiumResources();
        GetResourceLanguageManager();
        AfxPumpPendingMessages();
        return true;
    }();
    (void)done;
}

class TextItem : public CGridItemBase
{
public:
    using CGridItemBase::CGridItemBase;
    void Draw(CDC* dc, const CRect& row, const CRect& name, const CRect& value) override
    {
        // DrawText takes a rectangle it may change, so the const cells are copied. Vertical
        // centring works only together with DT_SINGLELINE.
        CRect r = name;
        dc->DrawText(GetText(), &r, DT_SINGLELINE | DT_VCENTER);
        r = value;
        dc->DrawText(u"value", &r, DT_SINGLELINE | DT_VCENTER);
    }
};

// A populated grid in a visible parent window: 100 groups of one header and 19 items, 2000 entries
// in all. Building it is outside the timed loops.
struct Grid
{
    CWnd parent;
    CPropertyGrid* grid = new CPropertyGrid;
    Grid()
    {
        Setup();
        parent.CreateEx(0, nullptr, u"grid", WS_POPUP | WS_VISIBLE, 0, 0, 420, 620, nullptr, nullptr);
        grid->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 600), &parent, 1);
        for (int g = 0; g < 100; ++g) {
            grid->AddItem(new CGridItemTab(u"Group"));
            for (int i = 0; i < 19; ++i) grid->AddItem(new TextItem(u"Snippet"));
        }
        // Headers sit at multiples of 20, so a step of 40 opens every second group: 0, 40, 80 and
        // so on.
        for (int g = 0; g < grid->GetItemCount(); g += 40) grid->ExpandGroup(g, true);
        AfxPumpPendingMessages();
    }
    ~Grid()
    {
        // Destroying the parent takes the child window with it. The grid object must still exist
        // at that moment, so it is deleted afterwards.
        parent.DestroyWindow();
        delete grid;
    }
};

void BM_PropertyGridPaint2000(benchmark::State& state)
{
    Grid g;
    g.grid->SetTopRow(30);
    for (auto _ : state) {
        g.grid->Invalidate(FALSE);
        // Invalidate only marks the window; UpdateWindow paints it at once, which places the whole
        // paint inside the timed pass.
        g.grid->UpdateWindow();
    }
}
BENCHMARK(BM_PropertyGridPaint2000)->Unit(benchmark::kMillisecond);

void BM_PropertyGridToggleGroup(benchmark::State& state)
{
    Grid g;
    bool open = false;
    for (auto _ : state) {
        open = !open;
        // Entry 1000 is the header of group 50, as 1000 / 20 = 50. Passes alternate between
        // opening and closing, so the result is a mean of both.
        g.grid->ExpandGroup(1000, open);
    }
}
BENCHMARK(BM_PropertyGridToggleGroup)->Unit(benchmark::kMicrosecond);

void BM_UndoPopupOpen1000(benchmark::State& state)
{
    Setup();
    CWnd owner;
    owner.CreateEx(0, nullptr, u"editor", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
    CStringArray names;
    for (int i = 0; i < 1000; ++i) names.Add(CString(u"Typing in line"));
    for (auto _ : state) {
        CUndoHistoryPopup popup;
        popup.SetItems(names);
        // the first message the loop takes ends it: the time is the opening and the first paint
        ::PostMessage(owner.m_hWnd, WM_NULL, 0, 0);
        // Being static, this pointer can be used by the filter without a capture. It is set for
        // each popup and cleared before that popup goes out of scope, so the filter can't reach a
        // dead one.
        static CUndoHistoryPopup* current;
        current = &popup;
        QueueMessageFilter previous = AfxSetQueueMessageFilter([](MSG& m) {
            if (m.message == WM_NULL && current) current->EndTracking(false);
            return false;
        });
        // Track returns only once tracking has ended, so the message and the filter that ends it
        // must both be in place before this call.
        popup.Track(CPoint(20, 20), &owner, IDS_UNDO_ONE_ACTION);
        AfxSetQueueMessageFilter(std::move(previous));
        current = nullptr;
    }
    owner.DestroyWindow();
}
BENCHMARK(BM_UndoPopupOpen1000)->Unit(benchmark::kMillisecond);

// Sends mouse moves to one window while another holds the thread's mouse capture, and times
// posting, fetching and dispatching together.
void BM_MouseFilterPerEvent(benchmark::State& state)
{
    Setup();
    CWnd target, other;
    target.CreateEx(0, nullptr, u"popup", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr);
    other.CreateEx(0, nullptr, u"other", WS_POPUP | WS_VISIBLE, 300, 0, 200, 200, nullptr, nullptr);
    CaptureThreadMouse(&target);
    MSG m;
    for (auto _ : state) {
        ::PostMessage(other.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&m);
    }
    // The capture refers to target, so it is released while that window still exists.
    ReleaseThreadMouse();
    other.DestroyWindow();
    target.DestroyWindow();
}
BENCHMARK(BM_MouseFilterPerEvent)->Unit(benchmark::kMicrosecond);

void BM_ReadSourceFile5MB(benchmark::State& state)
{
    char path[] = "/tmp/editing-bench-XXXXXX";
    // mkstemp writes the unique name over the X's, so path has to be a writable array, and the
    // name is only valid after this call.
    const int fd = mkstemp(path);
    std::string text;
    while (text.size() < 5u * 1024 * 1024) text += "    value = value * 3 + lookup[index]; // a line of source\r\n";
    (void)!write(fd, text.data(), text.size());
    close(fd);
    // Each byte is widened to one UTF-16 unit, which is enough for this ASCII path; the - 1 leaves
    // out the terminating zero.
    const CString name(std::u16string(path, path + sizeof path - 1));
    for (auto _ : state) {
        // A new reader per pass starts again at the top of the file, so opening is timed too. At
        // 60 bytes a line the text has 87382 lines.
        CTextFileReader reader;
        reader.Open(name);
        CString line;
        size_t lines = 0;
        while (reader.ReadLine(line)) ++lines;
        benchmark::DoNotOptimize(lines);
    }
    unlink(path);
}
BENCHMARK(BM_ReadSourceFile5MB)->Unit(benchmark::kMillisecond);

}  // namespace

// The item-object tree view with many items, and the please-wait windows.
#include "framework/animdialog.h"
#include "framework/kttreeview.h"
#include "framework/resourcelanguagemanager.h"
#include "platform/mfc/ui/app.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/framework_busy.h"
#include "resources/praxium/ids/shell.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Runs during static initialisation, before any window exists. The last argument 0 leaves a
// platform already set in the environment untouched, so the benchmarks can also be run on a real
// display.
const bool g_offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

void Setup()
{
    // A function-local static is initialised once, so the set-up runs a single time however many
    // benchmarks call it.
    static bool done = [] {
        RegisterPraxiumResources();
        GetResourceLanguageManager();
        AfxPumpPendingMessages();
        return true;
    }();
    (void)done;
}

// An item with a number to search by. Its images come in pairs: collapsed it gives 0 and, when
// selected, 2; expanded it gives 1 and 3.
struct Item : CTreeItem
{
    int key;
    explicit Item(int k) : key(k) {}
    void GetImages(int& image, int& selected, bool expanded) override
    {
        image = expanded ? 1 : 0;
        selected = image + 2;
    }
};

class View : public CKTTreeView
{
public:
    // The key must point to an int, as the cast is unchecked. An item without an object counts as
    // no match.
    bool IsItemMatch(HTREEITEM item, const void* key) override
    {
        auto* o = static_cast<Item*>(GetItemObject(item));
        return o && o->key == *static_cast<const int*>(key);
    }
};

// A shown 300 by 600 window filled by the tree view. Setup has to come before the first window is
// created; destroying the parent window at the end takes the view's window with it.
struct Tree
{
    CWnd parent;
    View* view = nullptr;
    Tree()
    {
        Setup();
        parent.CreateEx(0, nullptr, u"tree", WS_POPUP, 0, 0, 300, 600, nullptr, nullptr);
        view = new View;
        view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 600), &parent, 1);
        view->LoadImageList(IDB_CONTENT_TREE);
        parent.ShowWindow(SW_SHOW);
    }
    ~Tree() { parent.DestroyWindow(); }
    // groups of 100 items under roots
    void Fill(int count, bool expand)
    {
        HTREEITEM root = nullptr;
        for (int i = 0; i < count; ++i) {
            TVINSERTSTRUCT is;
            // Every hundredth item becomes a root and the 99 after it become its children: item
            // 250 goes under item 200, and 10000 items make 100 roots.
            is.hParent = i % 100 == 0 ? TVI_ROOT : root;
            is.hInsertAfter = TVI_LAST;
            is.item.mask = TVIF_TEXT;
            // The label goes from A to Z and round again, so item 27 is "Page B". The buffer lives
            // only until the end of this pass.
            std::u16string text = u"Page " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
            is.item.pszText = text.data();
            HTREEITEM h = view->InsertItemObject(new Item(i), is);
            if (i % 100 == 0) root = h;
            // Expands a group after its last child is in, as an item without children has nothing
            // to expand. A last group of fewer than 100 items stays collapsed.
            if (expand && i % 100 == 99) view->Expand(root, TVE_EXPAND);
        }
    }
};

void BM_InsertTenThousand(benchmark::State& state)
{
    Tree t;
    for (auto _ : state) {
        t.Fill(10000, false);
        // Clearing the tree is kept out of the time, yet needed so that each pass inserts into an
        // empty tree.
        state.PauseTiming();
        t.view->RemoveAllItems();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertTenThousand)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindItemThroughTenThousand(benchmark::State& state)
{
    Tree t;
    t.Fill(10000, false);
    // The key of the item inserted last, at the bottom of the last group, so a search from the top
    // meets it after all others. IsItemMatch reads it through the pointer.
    const int last = 9999;
    for (auto _ : state) benchmark::DoNotOptimize(t.view->FindItem(&last));
}
BENCHMARK(BM_FindItemThroughTenThousand)->Unit(benchmark::kMillisecond);

void BM_RemoveAllTenThousand(benchmark::State& state)
{
    Tree t;
    for (auto _ : state) {
        // The reverse of the insertion benchmark: the filling is paused and only the removal is
        // timed.
        state.PauseTiming();
        t.Fill(10000, false);
        state.ResumeTiming();
        t.view->RemoveAllItems();
    }
}
BENCHMARK(BM_RemoveAllTenThousand)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RepaintExpandedTwoThousand(benchmark::State& state)
{
    Tree t;
    // Filled with the groups expanded, so the children count as rows of the view and not just the
    // 20 roots.
    t.Fill(2000, true);
    ::UpdateWindow(t.view->m_hWnd);
    for (auto _ : state) {
        ::InvalidateRect(t.view->m_hWnd, nullptr, TRUE);
        ::UpdateWindow(t.view->m_hWnd);
        // Handles messages still queued after the repaint within the same pass, so that their cost
        // is counted and doesn't carry over to the next.
        AfxPumpPendingMessages();
    }
}
BENCHMARK(BM_RepaintExpandedTwoThousand)->Unit(benchmark::kMillisecond);

void BM_AnimDialogSetText(benchmark::State& state)
{
    Setup();
    CAnimDialog dlg(IDD_LOADING_CONTENT, IDR_CLIP_LOADING);
    int n = 0;
    // The number rises with each pass, so the text is different every time and no call repeats the
    // one before.
    for (auto _ : state) dlg.SetText(u"Course %d of %d", ++n, 1000);
}
BENCHMARK(BM_AnimDialogSetText)->Unit(benchmark::kMicrosecond);

void BM_BusyAnimationStart(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        // Held by pointer so that the destruction can be placed in the pause below; only the
        // construction and the IsRunning query are timed.
        auto busy = std::make_unique<CBusyAnimation>(IDD_CALIBRATING, IDR_CLIP_CALIBRATING);
        benchmark::DoNotOptimize(busy->IsRunning());
        state.PauseTiming();
        busy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BusyAnimationStart)->Unit(benchmark::kMillisecond);

void BM_BusyAnimationStop(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        // Here the start is paused, and the reset, which destroys the running animation, is what
        // gets timed.
        state.PauseTiming();
        auto busy = std::make_unique<CBusyAnimation>(IDD_CALIBRATING, IDR_CLIP_CALIBRATING);
        state.ResumeTiming();
        busy.reset();
    }
}
BENCHMARK(BM_BusyAnimationStop)->Unit(benchmark::kMillisecond);

}  // namespace

// The list editor and the Tools dialog under load: opening the dialog with 49 tools, repainting a
// list of 1000 entries; and the browse edit's frame with its button drawn again.
#include "framework/browseedit.h"
#include "framework/resourcelanguagemanager.h"
#include "framework/toolsdialog.h"
#include "framework/usertools.h"
#include "framework/vslistbox.h"
#include "platform/mfc/ui/app.h"
#include "platform/resources/chain.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/framework_tools.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Does the common set-up once and remembers the outcome, so after a failure every later benchmark
// is skipped as well. Both environment variables are set before anything that might read them.
bool Prepare()
{
    static bool ready = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::string reg = (std::filesystem::temp_directory_path() / "praxium-bench-reg").string();
        std::filesystem::create_directories(reg);
        // The 1 replaces any value already set, so settings written by the benchmarks go to the
        // temporary directory. The platform above uses 0 and gives way to the user's choice.
        setenv("PRAXIUM_REGISTRY_DIR", reg.c_str(), 1);
        if (!RegisterPraxiumResources()) return false;
        GetResourceLanguageManager();
        AfxInstallStringLoader();
        AfxPumpPendingMessages();
        return true;
    }();
    return ready;
}

void BM_ToolsDialogWith49Tools(benchmark::State& state)
{
    if (!Prepare()) return state.SkipWithError("no resources");
    CWinApp app{u"Lab"};
    app.SetRegistryKey(u"VARONEX");
    CUserToolsManager manager(ID_TOOLS_PLACEHOLDER, ID_USER_TOOL_FIRST, ID_USER_TOOL_LAST, RUNTIME_CLASS(CUserTool));
    CUserToolList tools = manager.GetUserTools();
    for (int i = 0; i < 49; ++i) {
        CUserTool* t = manager.CreateNewTool(tools);
        t->m_strLabel = CString::Formatted(u"Tool %d", i);
        t->SetCommand(u"/bin/true");
        t->m_strArguments = u"$(DocNameExt)";
    }
    // The new tools are handed back to the manager before timing starts, so each dialog opens with
    // the same 49 entries.
    manager.SetUserTools(tools);
    for (auto _ : state) {
        CMFCToolsDialog dlg;
        // DoModal would otherwise wait for a user. The hook sends Cancel to the dialog, so a pass
        // covers opening and closing it. It holds dlg by reference and is therefore set again for
        // each new dialog.
        AfxSetModalHook([&](HWND) { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); });
        dlg.DoModal();
    }
    // The last hook still refers to a dialog that no longer exists, so it is removed before
    // anything else can run modally.
    AfxSetModalHook(nullptr);
}
BENCHMARK(BM_ToolsDialogWith49Tools)->Unit(benchmark::kMillisecond);

struct Notifier : IVSListBoxNotifier
{
    // Hands the caller a newly allocated item. The benchmark itself fills the list through
    // AddItem.
    CVSListCtrlItem* OnCreateNewItem() override { return new CVSListCtrlTextItem(u"new"); }
};

void BM_ListEditorRepaint1000(benchmark::State& state)
{
    if (!Prepare()) return state.SkipWithError("no resources");
    CWnd parent;
    parent.CreateEx(0, AfxRegisterWndClass(0), u"list", WS_POPUP | WS_VISIBLE, 0, 0, 320, 400, nullptr, nullptr);
    CVSListBox box;
    Notifier notifier;
    box.Create(u"Menu &Contents:", WS_VISIBLE, CRect(10, 10, 300, 380), &parent, 901);
    box.SetStandardButtons();
    box.GetList().SetNotifier(&notifier);
    for (int i = 0; i < 1000; ++i) box.GetList().AddItem(new CVSListCtrlTextItem(CString::Formatted(u"Entry %d", i)));
    // Selecting an entry in the middle means the list is not simply showing its untouched start.
    box.GetList().SelectItem(500);
    // RDW_UPDATENOW paints before the call returns; with RDW_INVALIDATE alone the paint would wait
    // for the message loop and escape the timing.
    for (auto _ : state) box.GetList().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Closes the child window along with its parent while box and notifier, both locals, are still
    // alive.
    parent.DestroyWindow();
}
BENCHMARK(BM_ListEditorRepaint1000)->Unit(benchmark::kMicrosecond);

void BM_BrowseEditFrame(benchmark::State& state)
{
    if (!Prepare()) return state.SkipWithError("no resources");
    CWnd parent;
    parent.CreateEx(0, AfxRegisterWndClass(0), u"edit", WS_POPUP | WS_VISIBLE, 0, 0, 320, 60, nullptr, nullptr);
    CBrowseEdit edit;
    edit.Create(BES_OPENFILE, WS_EX_CLIENTEDGE, u"/home/learner/chart.emf", WS_CHILD | WS_VISIBLE, CRect(10, 10, 300, 34),
                &parent, 151);
    // A wParam of 1 asks for the whole frame instead of a clipped region. SendMessage returns
    // after the handler has run, so the frame's drawing is timed without the edit's client area.
    for (auto _ : state) edit.SendMessage(WM_NCPAINT, 1, 0);
    parent.DestroyWindow();
}
BENCHMARK(BM_BrowseEditFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

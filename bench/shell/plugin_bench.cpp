// Creating the sample plug-in by class id: the class registry read, the server's class object
// and the object itself, with the library loaded (warm) and loaded again each time (cold); and
// a toolset's two plug-ins loaded by the host with their menus built.
#include "shell/pluginhost.h"
#include "tests/plugins/sampleplugin.h"

#include "platform/win32/codepage.h"
#include "platform/win32/library.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A frame with no window, no card and no instruments, just enough to construct the plug-in host
// without the program's main window.
struct NoFrame : IPlugInFrame
{
    HWND GetMainWindowHandle() override { return nullptr; }
    bool HasCardObject() override { return false; }
    bool ShowCardInstrument(UINT) override { return false; }
    int GetCardInstrumentCount() override { return 0; }
    bool AnyCardInstrumentVisible() override { return false; }
    void ShowCardInstruments(bool) override {}
    void ToggleCardInstrument(int) override {}
    bool IsCardToolset() override { return false; }
    void ShowHelpFile(const CString&) override {}
};

// The sample library registered once in a registry of the benchmark's own.
bool Registered()
{
    // The lambda runs on the first call only. Its result, failure included, is kept, so the
    // benchmarks share one registration whichever of them runs first.
    static const bool ok = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "praxium-bench-reg-XXXXXX").string();
        if (!mkdtemp(dir.data())) return false;
        // The variable is set before the library is loaded and its registration function called,
        // so that the entries go to the temporary folder. It stays set for the rest of the
        // process.
        setenv("PRAXIUM_REGISTRY_DIR", dir.c_str(), 1);
        // canonical gives an absolute path with links resolved, so what gets registered does not
        // depend on the current directory. It throws if the file does not exist.
        const std::u16string path = win32::Utf8ToUtf16(std::filesystem::canonical(SAMPLE_PLUGIN_PATH).string());
        win32::HLIBRARY lib = win32::LoadLibraryFromPath(path);
        if (!lib) return false;
        auto doRegister = reinterpret_cast<LPFNREGISTERSERVER>(win32::GetProcAddress(lib, kDllRegisterServer));
        // A missing entry point gives false without a call, and any result other than S_OK counts
        // as failure, S_FALSE included.
        const bool registered = doRegister && doRegister() == S_OK;
        win32::FreeLibrary(lib);
        return registered;
    }();
    return ok;
}

// Creates one object, initialises it and releases it again. A failed creation leaves nothing to
// release and returns false.
bool CreateOnce()
{
    IPraxiumPlugIn* p = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SampleScope, nullptr, CLSCTX_ALL, IID_IPraxiumPlugIn,
                                reinterpret_cast<void**>(&p))))
        return false;
    // The result is kept in a local because p must not be used after Release, which may destroy
    // the object.
    const bool ok = p->Initialize();
    p->Release();
    return ok;
}

void BM_CreateSamplePlugIn(benchmark::State& state)
{
    // The trial creation also brings the library into memory. Nothing in this benchmark asks for
    // unused libraries to be freed, so the loop measures creation alone.
    if (!Registered() || !CreateOnce()) {
        state.SkipWithError("sample plug-in not registered");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(CreateOnce());
}
BENCHMARK(BM_CreateSamplePlugIn)->Unit(benchmark::kMicrosecond);

void BM_CreateSamplePlugInLoadingTheLibrary(benchmark::State& state)
{
    if (!Registered()) {
        state.SkipWithError("sample plug-in not registered");
        return;
    }
    // One creation followed by freeing shows whether the library can be unloaded at all. If it
    // stayed in memory, the loop would measure the warm case under the cold one's name.
    CreateOnce();
    CoFreeUnusedLibraries();
    // RTLD_NOLOAD returns a handle only if the library is already in memory and does not load it.
    // A handle so obtained adds a reference, which dlclose gives back.
    void* still = dlopen(SAMPLE_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (still) {
        dlclose(still);
        state.SkipWithError("the library stays loaded");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CreateOnce());
        // The unloading has to happen in the loop so that the next pass loads again; the reported
        // time therefore covers both loading and unloading.
        CoFreeUnusedLibraries();
    }
}
BENCHMARK(BM_CreateSamplePlugInLoadingTheLibrary)->Unit(benchmark::kMicrosecond);

void BM_LoadToolsetPlugInsAndMenus(benchmark::State& state)
{
    if (!Registered()) {
        state.SkipWithError("sample plug-in not registered");
        return;
    }
    // A class id as text has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all, and the
    // terminating null makes 39.
    OLECHAR a[39], b[39];
    StringFromGUID2(CLSID_SampleScope, a, 39);
    StringFromGUID2(CLSID_SampleMeter, b, 39);
    XmlDocument doc;
    doc.LoadXml(CString(u"<Toolset><PlugIn>") + a + u"</PlugIn><PlugIn SubMenu=\"0\">" + b +
                u"</PlugIn></Toolset>");
    const XmlNode toolset = doc.SelectSingleNode(u"Toolset");
    NoFrame frame;
    for (auto _ : state) {
        // A new host for each pass starts without plug-ins. The frame is declared outside the loop
        // and so outlives every host that was given it.
        CPlugInHost host(frame);
        benchmark::DoNotOptimize(host.LoadPlugIns(toolset));
        // The menu returned is destroyed here by the caller, before the plug-ins it was built from
        // are unloaded.
        DestroyMenu(host.BuildPlugInMenus(nullptr));
        host.UnloadPlugIns();
    }
}
BENCHMARK(BM_LoadToolsetPlugInsAndMenus)->Unit(benchmark::kMicrosecond);

}  // namespace

/*
 * Measures three parts of the program's start: a whole launch as a separate process, repeated
 * reads of one setting, and the parsing of a long response file. Each benchmark writes its input
 * into a temporary folder of its own, loops over it and then removes the folder. The registry
 * folder is passed on through the environment, which a child process inherits, so it has to be set
 * before the process or the application object is created.
 */
#include "framework/cmdlineparser.h"
#include "framework/winappex.h"
#include "platform/resources/chain.h"
#include "platform/win32/heap.h"
#include "platform/win32/kernel.h"
#include "platform/win32/process.h"
#include "resources/praxium.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The program's heap set-up, as its start makes it before the command line is read.
const bool g_heap = (win32::RetainFreedHeapMemory(), true);

fs::path TempFolder()
{
    // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
    // characters in place.
    char t[] = "/tmp/praxium-bench-XXXXXX";
    return mkdtemp(t);
}

// The program ends itself once its main window is shown (PRAXIUM_EXIT_WHEN_SHOWN).
void BM_StartToMainWindow(benchmark::State& state)
{
    fs::path dir = TempFolder();
    fs::create_directories(dir / "reg");
    fs::create_directories(dir / "run");
    // The runtime directory has to be accessible to its owner alone, which is mode 0700.
    fs::permissions(dir / "run", fs::perms::owner_all);
    ::setenv("PRAXIUM_REGISTRY_DIR", (dir / "reg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("PRAXIUM_EXIT_WHEN_SHOWN", "1", 1);
    // the sample installation: the start runs to the main window, before the login
    std::ofstream(dir / "reg" / "machine.reg") << "Windows Registry Editor Version 5.00\n\n"
                                                  "[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\n"
                                                  "\"ConfigFile\"=\""
                                               << (fs::path(PRAXIUM_BIN_DIR).parent_path() / "praxium-sample" / "Praxium.config").string()
                                               << "\"\n";
    // The quotes keep the program path together as one argument even if it contains spaces.
    std::u16string line = u"\"" + CString::FromUtf8(std::string(PRAXIUM_BIN_DIR) + "/praxium").str() + u"\" /lang 1033";
    for (auto _ : state) {
        // Each pass covers a full process life, from creation to exit, so the shutdown counts as
        // well. The wait gives up after 20000 ms.
        win32::HPROCESS p = win32::CreateProcess(line);
        if (!p || win32::WaitForProcess(p, 20000) != WAIT_OBJECT_0) state.SkipWithError("the program did not start");
        win32::CloseProcessHandle(p);
    }
    ::unsetenv("PRAXIUM_EXIT_WHEN_SHOWN");
    fs::remove_all(dir);
}
// The count is fixed at 10, so the library doesn't choose one itself by repeated trial runs of
// whole launches.
BENCHMARK(BM_StartToMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SettingsReadsThroughMachineFallback(benchmark::State& state)
{
    fs::path dir = TempFolder();
    ::setenv("PRAXIUM_REGISTRY_DIR", dir.c_str(), 1);
    // The unnamed stream is destroyed at the end of the statement, which closes the file, so its
    // text is complete before the settings are read.
    std::ofstream(dir / "machine.reg") << "Windows Registry Editor Version 5.00\n\n"
                                          "[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\n"
                                          "\"ConfigFile\"=\"/opt/praxium/Praxium.config\"\n";
    // The user's value is present but empty, while the machine file holds a path under the same
    // value name.
    std::ofstream(dir / "user.reg") << "Windows Registry Editor Version 5.00\n\n"
                                       "[HKEY_CURRENT_USER\\software\\VARONEX\\Pr@xium\\Settings]\n"
                                       "\"ConfigFile\"=\"\"\n";
    RegisterPraxiumResources();
    CWinAppEx app(u"bench");
    app.SetRegistryKey(u"VARONEX");
    // One pass makes 10000 reads, so a result of 1 ms means 100 ns per read.
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(app.GetSettingsString(u"ConfigFile"));
    fs::remove_all(dir);
}
BENCHMARK(BM_SettingsReadsThroughMachineFallback)->Unit(benchmark::kMillisecond);

void BM_ParseResponseFile(benchmark::State& state)
{
    fs::path dir = TempFolder();
    fs::path file = dir / "args.rsp";
    {
        // The inner block closes the stream, and so flushes the file, before the first Parse.
        std::ofstream out(file);
        // Mixes a comment, a switch with a value, a quoted path with a space and an argument with
        // quotes in its middle. Whole chunks are added until the file reaches 102400 bytes, so it
        // ends less than one chunk above that.
        std::string chunk = "; a comment line\n/lang 1031\n\"/opt/my courses/course 1.prx\"\nplain-argument x\"y z\"\n";
        while (out.tellp() < 100 * 1024) out << chunk;
    }
    std::vector<CString> argv{u"praxium", CString(u"@") + CString::FromUtf8(file.string())};
    for (auto _ : state) {
        // Made anew in each pass so that results of earlier passes don't pile up in it.
        CCommandLineInfo info;
        benchmark::DoNotOptimize(info.Parse(argv));
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ParseResponseFile)->Unit(benchmark::kMicrosecond);

}  // namespace

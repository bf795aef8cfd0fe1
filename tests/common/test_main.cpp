#include "platform/win32/languages.h"
#include "platform/win32/runtimelocale.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The run-time locale and the thread's languages are process-wide: every test starts with the
// ones the process started with, whatever the test before it chose.
class LocaleReset : public ::testing::EmptyTestEventListener
{
public:
    LocaleReset() : m_locale(win32::GetThreadLocale()), m_ui(win32::GetThreadUILanguage()) {}
    void OnTestStart(const ::testing::TestInfo&) override
    {
        win32::SetRuntimeLocale(u"C");
        win32::SetThreadLocale(m_locale);
        win32::SetThreadUILanguage(m_ui);
    }

private:
    LCID m_locale;
    LANGID m_ui;
};

}  // namespace

// Widget tests run headless; discovery runs the binaries at build time too. Every test process
// gets registry hives of its own, so no test reads or writes the user's real settings.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // tests write hive files directly and read them at once: the registry looks at every call
    setenv("PRAXIUM_REGISTRY_LOOK_ALWAYS", "1", 0);
    std::string registryDir;
    if (!getenv("PRAXIUM_REGISTRY_DIR")) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "praxium-test-reg-XXXXXX").string();
        if (mkdtemp(tmpl.data())) {
            registryDir = tmpl;
            setenv("PRAXIUM_REGISTRY_DIR", registryDir.c_str(), 1);
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LocaleReset);
    int rc = RUN_ALL_TESTS();
    if (!registryDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(registryDir, ec);
    }
    return rc;
}

// The engine behind the course views reads quiz files and page sources only inside the page's
// registered course package.
#include "assessment/quizengine.h"

#include "assessment/pageqa.h"
#include "platform/mshtml/packagescheme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Builds a course folder with a file beside it, registers only the course, and checks which
// addresses lead to a file.
TEST(QuizEngine, PageFilesAreReadOnlyInsideTheirPackage)
{
    std::string tmpl = (fs::temp_directory_path() / "praxium-quizpkg-XXXXXX").string();
    // mkdtemp writes the final name into its argument, so it needs the writable string and not a
    // literal.
    fs::path root = mkdtemp(tmpl.data());
    fs::create_directories(root / "course" / "pages");
    fs::create_directories(root / "course" / "common");
    // secret.xml really exists next to the course folder, so an empty answer for it comes from the
    // package limit and not from a missing file.
    for (const char* f : {"course/pages/p.htm", "course/common/quiz.xml", "secret.xml"})
        std::ofstream(root / f) << "<quiz/>";
    const std::string course = (root / "course").string();
    // The returned name is the host part of the package's addresses.
    const std::string host = HtmlRegisterPackageRoot(CString::FromUtf8(course)).ToUtf8();
    const std::string pkg = "vxpkg://" + host;

    struct Case { std::string url; std::string file; };
    const Case cases[] = {
        {pkg + "/pages/p.htm", course + "/pages/p.htm"},
        {pkg + "/pages/../common/quiz.xml", course + "/common/quiz.xml"},
        {pkg + "/pages/./P.HTM?x=1#top", course + "/pages/p.htm"},
        {"file://" + course + "/common/quiz.xml", course + "/common/quiz.xml"},
        {pkg + "/pages/../../secret.xml", ""},
        {pkg + "/pages/%2e%2e/%2e%2e/secret.xml", ""},
        {"file://" + (root / "secret.xml").string(), ""},
        {(root / "secret.xml").string(), ""},
        {"vxpkg://unknown/pages/p.htm", ""},
        {pkg + "/pages/missing.xml", ""},
    };
    // An empty file means refusal. Dot segments, letter case, query and fragment still resolve
    // while the path stays in the course; climbing out fails, also when the dots are
    // percent-encoded, as do an unknown host and a file that is absent.
    for (const Case& c : cases) EXPECT_EQ(ResolvePackageFile(CString::FromUtf8(c.url)).ToUtf8(), c.file) << c.url;

    CQuizEngine engine;
    // From here until RemovePackageSource the shared page source answers through the package
    // lookup.
    CQuizEngine::InstallPackageSource();
    CString source;
    EXPECT_TRUE(GetQuizPageSource().readSource(CString::FromUtf8(pkg + "/pages/p.htm"), source));
    EXPECT_EQ(source.ToUtf8(), "<quiz/>");
    EXPECT_FALSE(GetQuizPageSource().readSource(CString::FromUtf8("file://" + (root / "secret.xml").string()), source));
    EXPECT_TRUE(GetQuizPageSource().resolve(CString::FromUtf8(pkg + "/../secret.xml")).IsEmpty());
    EXPECT_NE(engine.NewQuizState(), nullptr);
    CQuizEngine::RemovePackageSource();

    // Undoes the registration before the folder it names is deleted.
    HtmlUnregisterPackageRoot(CString::FromUtf8(course));
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace

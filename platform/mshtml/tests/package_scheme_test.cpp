// Package folders: path resolution that cannot leave the folder, and the mapping between the
// file URLs the system knows pages by and the package URLs the browser loads.
#include "platform/mshtml/origins.h"
#include "platform/mshtml/packagescheme.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder whose package root sits one level down. That leaves a
// real file beside the root, so a path that climbs out has something to hit and a refusal cannot
// be confused with a missing file.
struct Folder : ::testing::Test
{
    fs::path base, root;
    std::string host;
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "praxium-pkgtest-XXXXXX").string();
        // mkdtemp fills in the X characters in place, hence the writable string. Resolving links
        // in the temporary path matters because the tests compare resolved paths as text, which
        // would differ if the temporary directory were itself reached through a link.
        base = fs::canonical(mkdtemp(tmpl.data()));
        root = base / "course";
        fs::create_directories(root / "Pages");
        std::ofstream(root / "Pages/Intro.html") << "<html></html>";
        std::ofstream(root / "a b.html") << "x";
        std::ofstream(base / "secret.txt") << "secret";
        fs::create_symlink(base / "secret.txt", root / "leak.txt");
        fs::create_symlink(root / "Pages/Intro.html", root / "alias.html");
        // The name returned by registration is the host part of package URLs and the key by which
        // the resolver finds the folder.
        host = HtmlRegisterPackageRoot(CString::FromUtf8(root.string())).ToUtf8();
    }
    void TearDown() override
    {
        // Registrations are not tied to the fixture object, so they are dropped here before the
        // folder they point to disappears.
        HtmlClearPackageRoots();
        fs::remove_all(base);
    }
};

TEST_F(Folder, PathsResolveInsideTheFolderOnly)
{
    // A null file marks a case that must fail; for those only the error code is compared.
    struct Case { std::string path; HtmlPackageError want; const char* file; };
    // Percent escapes are decoded before resolving, so %2e%2e arrives as two dots. The NUL case
    // passes its length, 17 characters of path plus the NUL and the x, because a plain literal
    // would end at the NUL and name a valid file.
    const Case cases[] = {
        {"/Pages/Intro.html", HtmlPackageError::None, "Pages/Intro.html"},
        {"/pages/INTRO.HTML", HtmlPackageError::None, "Pages/Intro.html"},   // other letter case
        {"\\Pages\\Intro.html", HtmlPackageError::None, "Pages/Intro.html"},  // the platform's separator
        {"/./Pages//Intro.html", HtmlPackageError::None, "Pages/Intro.html"},
        {"/alias.html", HtmlPackageError::None, "Pages/Intro.html"},          // a link that stays inside
        {"/../secret.txt", HtmlPackageError::BadPath, nullptr},
        {HtmlPercentDecode("/%2e%2e/secret.txt"), HtmlPackageError::BadPath, nullptr},
        {"\\..\\secret.txt", HtmlPackageError::BadPath, nullptr},
        {"/Pages/../../secret.txt", HtmlPackageError::BadPath, nullptr},
        {"/C:/secret.txt", HtmlPackageError::BadPath, nullptr},
        {std::string("/Pages/Intro.html\0x", 19), HtmlPackageError::BadPath, nullptr},
        {"/leak.txt", HtmlPackageError::OutsideRoot, nullptr},                // a link out of the folder
        {base.string() + "/secret.txt", HtmlPackageError::NotFound, nullptr}, // absolute: still inside
        {"/missing.html", HtmlPackageError::NotFound, nullptr},
        {"/Pages", HtmlPackageError::NotAFile, nullptr},
    };
    for (const Case& c : cases) {
        HtmlPackageFile f;
        EXPECT_EQ(HtmlResolvePackagePath(host, c.path, f), c.want) << c.path;
        if (c.file) {
            // The result is the real file's path, not the requested spelling: /pages/INTRO.HTML
            // and /alias.html both give Pages/Intro.html under the root.
            EXPECT_EQ(f.native, (root / c.file).string()) << c.path;
            EXPECT_EQ(f.mime, "text/html");
            EXPECT_GT(f.modified, 0);
        }
    }
    HtmlPackageFile f;
    // The path exists in the registered folder, so only the unknown host can cause this error.
    EXPECT_EQ(HtmlResolvePackagePath("pffffffffffff", "/Pages/Intro.html", f), HtmlPackageError::UnknownRoot);
}

TEST_F(Folder, FileUrlsAndPackageUrlsMapBothWays)
{
    std::string pkg = std::string(kPackageScheme) + "://" + host;
    struct Case { std::string file; std::string package; };
    // The second pair shows that the escape, the query and the fragment all survive the mapping
    // unchanged.
    const Case cases[] = {
        {"file://" + root.string() + "/Pages/Intro.html", pkg + "/Pages/Intro.html"},
        {"file://" + root.string() + "/a%20b.html?x=1#top", pkg + "/a%20b.html?x=1#top"},
    };
    // Checking each pair in both directions makes the mapping a round trip.
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlMapUrl(CString::FromUtf8(c.file), HtmlUrlForm::Package).ToUtf8(), c.package);
        EXPECT_EQ(HtmlMapUrl(CString::FromUtf8(c.package), HtmlUrlForm::File).ToUtf8(), c.file);
    }
    // a plain path with the platform's separators maps too
    EXPECT_EQ(HtmlMapUrl(CString::FromUtf8(root.string() + "\\Pages\\Intro.html"), HtmlUrlForm::Package).ToUtf8(),
              pkg + "/Pages/Intro.html");
    // nothing to map: unchanged
    for (std::string u : {"file://" + base.string() + "/secret.txt", std::string("http://example.org/x"),
                          std::string(kPackageScheme) + "://punknown/x"}) {
        EXPECT_EQ(HtmlMapUrl(CString::FromUtf8(u), HtmlUrlForm::Package).ToUtf8(), u);
        EXPECT_EQ(HtmlMapUrl(CString::FromUtf8(u), HtmlUrlForm::File).ToUtf8(), u);
    }
    // the same folder always gets the same origin; the innermost registered folder wins
    EXPECT_EQ(HtmlRegisterPackageRoot(CString::FromUtf8(root.string())).ToUtf8(), host);
    // This comes last because it changes the mapping: once Pages is a root of its own, its files
    // belong to the inner host and the URL path loses that folder, so /Pages/Intro.html becomes
    // /Intro.html.
    std::string inner = HtmlRegisterPackageRoot(CString::FromUtf8((root / "Pages").string())).ToUtf8();
    EXPECT_NE(inner, host);
    EXPECT_EQ(HtmlMapUrl(CString::FromUtf8("file://" + root.string() + "/Pages/Intro.html"), HtmlUrlForm::Package).ToUtf8(),
              std::string(kPackageScheme) + "://" + inner + "/Intro.html");
}

TEST_F(Folder, TrustedOriginsAreRegisteredFoldersBuiltInPagesAndTheExactLmsOrigin)
{
    HtmlSetLmsOrigin(u"https://lms.example.org/start/index.html");
    struct Case { std::string url; bool trusted; };
    // Only scheme, host and port count for the LMS, so another path on it is trusted. Port 443 is
    // the https default and therefore the same origin, while 8443 or plain http is a different
    // one. A page in a registered folder is trusted by its package URL but not by its file URL.
    const Case cases[] = {
        {std::string(kPackageScheme) + "://" + host + "/any", true},
        {std::string(kPackageScheme) + "://punknown/any", false},
        {"res://praxium/intro.html", true},
        {"res://other/intro.html", false},
        {"https://lms.example.org/other/page", true},
        {"https://lms.example.org:443/x", true},
        {"https://lms.example.org:8443/x", false},
        {"http://lms.example.org/x", false},
        {"https://evil.example.org/x", false},
        {"data:text/html,x", false},
        {"about:blank", false},
        {"file://" + root.string() + "/Pages/Intro.html", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlIsTrustedUrl(CString::FromUtf8(c.url)), c.trusted) << c.url;
    // Setting the origin again replaces the earlier one, so a URL accepted above is now refused.
    // TearDown does not reset this setting.
    HtmlSetLmsOrigin(u"");
    EXPECT_FALSE(HtmlIsTrustedUrl(u"https://lms.example.org/x"));
    EXPECT_EQ(GetBuiltInPageUrl(u"intro.html"), CString(u"res://praxium/intro.html"));
}

TEST(MimeTypes, ByExtensionWithoutRegardToCase)
{
    EXPECT_STREQ(HtmlMimeTypeOf("a/PAGE.HTM"), "text/html");
    EXPECT_STREQ(HtmlMimeTypeOf("logo.gif"), "image/gif");
    EXPECT_STREQ(HtmlMimeTypeOf("s.css"), "text/css");
    // The dot belongs to the directory, so the file has no extension and gets the general binary
    // type.
    EXPECT_STREQ(HtmlMimeTypeOf("dir.x/noext"), "application/octet-stream");
}

}  // namespace

// Any bytes as the path of a package URL, as a page can ask for it. Whatever the path, a file
// that resolves lies inside the package folder, and the URL forms map without failing.
#include "platform/mshtml/packagescheme.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Package
{
    fs::path base, root;
    std::string host;
    Package()
    {
        std::string tmpl = (fs::temp_directory_path() / "praxium-fuzz-pkg-XXXXXX").string();
        base = fs::canonical(mkdtemp(tmpl.data()));
        root = base / "course";
        fs::create_directories(root / "Pages");
        std::ofstream(root / "Pages/Intro.html") << "in";
        std::ofstream(base / "secret.txt") << "out";
        fs::create_symlink(base / "secret.txt", root / "leak.txt");
        fs::create_symlink(base, root / "up");
        host = HtmlRegisterPackageRoot(CString::FromUtf8(root.string())).ToUtf8();
    }
    ~Package() { fs::remove_all(base); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Package pkg;
    if (size > 4096) return 0;
    const std::string path(reinterpret_cast<const char*>(data), size);
    HtmlPackageFile f;
    if (HtmlResolvePackagePath(pkg.host, HtmlPercentDecode(path), f) == HtmlPackageError::None) {
        const std::string inside = pkg.root.string() + "/";
        if (f.native.compare(0, inside.size(), inside) != 0) abort();  // a file outside the folder
    }
    CString url = CString::FromUtf8("vxpkg://" + pkg.host + "/" + path);
    (void)HtmlMapUrl(HtmlMapUrl(url, HtmlUrlForm::File), HtmlUrlForm::Package);
    return 0;
}

// Package folders, the mapping between file URLs and package URLs, and path resolution that
// cannot leave a folder.
#include "platform/mshtml/packagescheme.h"

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Root
{
    // Derived from folder by HostFor, so it need not be stored between runs.
    std::string host;
    std::string folder;  // real path, no trailing separator
};

// Guards g_roots; pointers and references into the vector hold only while it is locked.
std::mutex g_lock;
std::vector<Root> g_roots;

std::string HostFor(const std::string& folder)
{
    // FNV-1a of the real path: the same folder gets the same origin in every run
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : folder) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[24];
    // The low 48 bits make twelve hex digits, padded with zeros, after the p. They are lower case
    // because HtmlMapUrl lower-cases a host before it compares.
    std::snprintf(buf, sizeof buf, "p%012llx", static_cast<unsigned long long>(h & 0xFFFFFFFFFFFFull));
    return buf;
}

// Empty for a folder that does not exist or is no directory. canonical resolves links and dots, so
// different spellings of one folder give the same text, which Inside and the comparisons of roots
// rely on.
std::string RealFolder(const CString& folder)
{
    std::string native = win32::NativePath(std::u16string_view(folder.GetString(), folder.GetLength()));
    if (native.empty()) return {};
    std::error_code ec;
    fs::path p = fs::canonical(native, ec);
    if (ec || !fs::is_directory(p, ec)) return {};
    return p.string();
}

bool Inside(const std::string& path, const std::string& folder)
{
    // The root folder is its own slash, so the general test below would look for a second one.
    if (folder == "/") return !path.empty() && path[0] == '/';
    // The slash test keeps /data/pkg from holding /data/pkg2/a.htm. The folder itself does not
    // count as inside.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

int Hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Escapes ? and # so that a file name cannot start a query or fragment. A % becomes %25, so s must
// be a decoded path. Bytes from 0x80 up are escaped one by one.
std::string PercentEncodePath(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// prefix must be lower case, as only s is folded.
bool StartsNoCase(const std::string& s, const char* prefix)
{
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// Splits "path?query#fragment" into the path and the rest (the rest starts with ? or #).
void SplitTail(const std::string& s, std::string& path, std::string& tail)
{
    size_t cut = s.find_first_of("?#");
    path = s.substr(0, cut);
    tail = cut == std::string::npos ? std::string() : s.substr(cut);
}

}  // namespace

// A % without two hex digits after it stays as it is. Decoding is a single pass: %2541 gives %41,
// not A.
std::string HtmlPercentDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int a = Hex(s[i + 1]), b = Hex(s[i + 2]);
            if (a >= 0 && b >= 0) {
                out += static_cast<char>(a * 16 + b);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

CString HtmlRegisterPackageRoot(const CString& folder)
{
    std::string real = RealFolder(folder);
    if (real.empty()) return CString();
    std::lock_guard lk(g_lock);
    // Registering a folder again gives the host it already has and adds no second entry.
    for (const Root& r : g_roots)
        if (r.folder == real) return CString::FromUtf8(r.host);
    g_roots.push_back({HostFor(real), real});
    return CString::FromUtf8(g_roots.back().host);
}

void HtmlUnregisterPackageRoot(const CString& folder)
{
    std::string real = RealFolder(folder);
    std::lock_guard lk(g_lock);
    std::erase_if(g_roots, [&](const Root& r) { return r.folder == real; });
}

void HtmlClearPackageRoots()
{
    std::lock_guard lk(g_lock);
    g_roots.clear();
}

// An address of another form, or one that no root covers, comes back unchanged. The lock is held
// throughout because best points into g_roots. With /data/pkg registered, the file URL of
// /data/pkg/a%20b.htm#x loses its #x, is decoded, cut to "/a b.htm", encoded again behind the
// folder's host and given back its #x.
CString HtmlMapUrl(const CString& url, HtmlUrlForm to)
{
    std::string u = url.ToUtf8();
    std::lock_guard lk(g_lock);
    if (to == HtmlUrlForm::Package) {
        std::string path, tail;
        if (StartsNoCase(u, "file://")) {
            // The tail comes off before decoding; otherwise a %23 in a file name would turn into
            // the start of a fragment.
            SplitTail(u.substr(7), path, tail);
            if (!path.empty() && path[0] != '/') {
                size_t slash = path.find('/');  // "file://localhost/x"
                if (slash == std::string::npos || path.compare(0, slash, "localhost") != 0) return url;
                path = path.substr(slash);
            }
            path = HtmlPercentDecode(path);
        } else if (!u.empty() && (u[0] == '/' || u[0] == '\\')) {
            path = u;  // a plain path: no query or fragment
        } else {
            return url;
        }
        std::replace(path.begin(), path.end(), '\\', '/');
        std::u16string full;
        if (!win32::GetFullPathName(win32::Utf8ToUtf16(path), full)) return url;
        std::string abs = win32::Utf16ToUtf8(full);
        const Root* best = nullptr;
        // With nested roots the longest folder wins, so files below /data/pkg/sub go to that root
        // and not to /data/pkg.
        for (const Root& r : g_roots)
            if (Inside(abs, r.folder) && (!best || r.folder.size() > best->folder.size())) best = &r;
        if (!best) return url;
        std::string rel = best->folder == "/" ? abs : abs.substr(best->folder.size());
        return CString::FromUtf8(std::string(kPackageScheme) + "://" + best->host + PercentEncodePath(rel) + tail);
    }
    std::string prefix = std::string(kPackageScheme) + "://";
    if (!StartsNoCase(u, prefix.c_str())) return url;
    std::string rest = u.substr(prefix.size());
    size_t slash = rest.find_first_of("/?#");
    std::string host = rest.substr(0, slash);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string path, tail;
    SplitTail(slash == std::string::npos ? std::string() : rest.substr(slash), path, tail);
    for (const Root& r : g_roots) {
        if (r.host != host) continue;
        if (path.empty()) path = "/";
        std::string folder = r.folder == "/" ? std::string() : r.folder;
        // path is still encoded from the URL, so only the folder is encoded here; doing both would
        // turn %20 into %2520.
        return CString::FromUtf8("file://" + PercentEncodePath(folder) + path + tail);
    }
    return url;
}

// host must be in lower case and decodedPath already percent-decoded. The path is checked as text
// first and again once links are resolved. out is filled only on success.
HtmlPackageError HtmlResolvePackagePath(const std::string& host, const std::string& decodedPath, HtmlPackageFile& out)
{
    std::string folder;
    {
        // The folder is copied out so that the file system calls below run without the lock.
        std::lock_guard lk(g_lock);
        for (const Root& r : g_roots)
            if (r.host == host) folder = r.folder;
    }
    if (folder.empty()) return HtmlPackageError::UnknownRoot;
    if (decodedPath.find('\0') != std::string::npos) return HtmlPackageError::BadPath;
    std::string p = decodedPath;
    std::replace(p.begin(), p.end(), '\\', '/');
    // segment by segment: "." is dropped, ".." and drives are refused
    std::string rel;
    size_t i = 0;
    // "/a//.\b.htm" comes out as "/a/b.htm".
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string seg = p.substr(i, j - i);
        i = j + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") return HtmlPackageError::BadPath;
        if (seg.size() >= 2 && seg[1] == ':') return HtmlPackageError::BadPath;
        rel += '/';
        rel += seg;
    }
    // The folder itself is no file. HtmlIsTrustedUrl asks for "/" and needs this answer to differ
    // from UnknownRoot.
    if (rel.empty()) return HtmlPackageError::NotAFile;
    std::string joined = (folder == "/" ? std::string() : folder) + rel;
    std::string native;
    DWORD r = win32::ResolvePath(win32::Utf8ToUtf16(joined), native);
    if (r != 0) return HtmlPackageError::NotFound;
    std::error_code ec;
    fs::path real = fs::canonical(native, ec);
    if (ec) return HtmlPackageError::NotFound;
    // A link within the folder may lead out of it, which only the resolved path shows.
    if (!Inside(real.string(), folder)) return HtmlPackageError::OutsideRoot;
    struct stat st{};
    if (::stat(real.c_str(), &st) != 0) return HtmlPackageError::NotFound;
    if (!S_ISREG(st.st_mode)) return HtmlPackageError::NotAFile;
    out.native = real.string();
    out.mime = HtmlMimeTypeOf(out.native);
    out.modified = st.st_mtime;
    out.created = st.st_ctime;
    out.size = static_cast<uint64_t>(st.st_size);
    return HtmlPackageError::None;
}

const char* HtmlMimeTypeOf(const std::string& name)
{
    static const std::map<std::string, const char*> types = {
        {"htm", "text/html"}, {"html", "text/html"}, {"xhtml", "application/xhtml+xml"},
        {"css", "text/css"}, {"js", "text/javascript"}, {"json", "application/json"},
        {"xml", "text/xml"}, {"xsl", "text/xml"}, {"txt", "text/plain"}, {"svg", "image/svg+xml"},
        {"gif", "image/gif"}, {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"bmp", "image/bmp"}, {"ico", "image/x-icon"}, {"webp", "image/webp"},
        {"pdf", "application/pdf"}, {"mp4", "video/mp4"}, {"webm", "video/webm"}, {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"}, {"ogg", "audio/ogg"}, {"woff", "font/woff"}, {"woff2", "font/woff2"},
        {"ttf", "font/ttf"}, {"swf", "application/x-shockwave-flash"},
    };
    // Looking for a dot or slash together finds a dot only in the last segment: in /a.b/readme the
    // slash comes last, so there is no extension.
    size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return "application/octet-stream";
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

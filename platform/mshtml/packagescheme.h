#pragma once
// The package scheme: course package folders served to the browser read-only under an origin of
// their own ("vxpkg://<root id>/<path>"). The shell registers the folders pages may load from;
// nothing outside a registered folder can be reached through the scheme.
//
// Pages and the content tree know local pages by their file URL ("file:///courses/x/a.html"), as
// the platform's browser reported them; HtmlMapUrl turns one form into the other.
#include "platform/mfc/cstring.h"

#include <cstdint>
#include <ctime>
#include <string>

inline constexpr char kPackageScheme[] = "vxpkg";

// Registers a folder (it must exist); returns the host name of its origin, which is stable for
// the folder's path. Registering a folder again returns the same host.
CString HtmlRegisterPackageRoot(const CString& folder);
void HtmlUnregisterPackageRoot(const CString& folder);
void HtmlClearPackageRoots();

enum class HtmlUrlForm { Package, File };
// Maps a file URL or a plain path under a registered folder to the package form, or a package URL
// to the file URL. Query and fragment are kept. Anything that has no counterpart (another
// scheme, a file outside every folder, an unknown host) comes back unchanged.
CString HtmlMapUrl(const CString& url, HtmlUrlForm to);

struct HtmlPackageFile
{
    std::string native;   // the file on disk
    std::string mime;     // by extension
    time_t modified = 0;
    time_t created = 0;   // the status change time where the file system keeps no birth time
    uint64_t size = 0;
};

enum class HtmlPackageError { None, UnknownRoot, BadPath, OutsideRoot, NotFound, NotAFile };
// Resolves the decoded path of a package URL ("/a/b.html", "\" read as "/") inside its folder:
// "." segments are dropped, ".." segments, embedded zeros and drives are refused, names are
// matched without regard to case when the exact name is missing, and the real file (symbolic
// links followed) must lie inside the folder.
HtmlPackageError HtmlResolvePackagePath(const std::string& host, const std::string& decodedPath, HtmlPackageFile& out);

// MIME type of a file name by its extension; "application/octet-stream" when unknown.
const char* HtmlMimeTypeOf(const std::string& name);

// Percent-decoding of URL text (UTF-8 in, UTF-8 out); invalid escapes stay as written.
std::string HtmlPercentDecode(const std::string& s);

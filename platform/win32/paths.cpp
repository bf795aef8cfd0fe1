/*
 * Turns UTF-16 paths of mixed spelling into names that exist on disk and runs the POSIX file calls
 * on them. A path is first cut into clean absolute components without touching the disk, then each
 * component is looked up, exactly at first and without regard to case after that. The file
 * operations choose their course by the result of that lookup, and ERROR_FILE_NOT_FOUND is the
 * wanted answer where something new is to be made. Relative paths depend on the process's current
 * directory, which is shared by all threads.
 */
#include "platform/win32/paths.h"

#include "platform/win32/codepage.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace win32 {

namespace {

bool fail(DWORD error)
{
    SetLastError(error);
    return false;
}

BOOL failErrno()
{
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
}

// Splits a path into absolute, folded components; false for the forms that have no meaning here.
bool normalise(std::u16string_view path, std::vector<std::u16string>& parts)
{
    parts.clear();
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return false;  // network share
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
        return false;  // drive letter

    // A relative path is put behind the current directory before splitting, so its ".." can climb
    // out of it: with /home/u current, "../v/./x" gives home, v, x.
    std::u16string full;
    if (path[0] != u'/' && path[0] != u'\\') {
        full = GetCurrentDirectory();
        full += u'/';
    }
    full += path;

    std::u16string part;
    auto flush = [&] {
        if (part.empty() || part == u".") {
        } else if (part == u"..") {
            // At the root there is nothing left to drop, so "/../a" is the same as "/a". The
            // folding goes by the text alone: a component that is a symbolic link is dropped like
            // any other.
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char16_t ch : full) {
        if (ch == u'/' || ch == u'\\') flush();
        else part += ch;
    }
    flush();
    return true;
}

// Maps one UTF-16 unit to one unit, which lets equalNoCase reject names of different length at
// once. Surrogates stay as they are, so characters beyond the BMP match only exactly, and a letter
// whose capital takes two characters is not expanded: "ß" does not match "SS".
char16_t fold(char16_t ch)
{
    if (ch < 0x80) return (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 32) : ch;
    if (ch >= 0xD800 && ch <= 0xDFFF) return ch;
    UChar32 up = u_toupper(ch);
    return up <= 0xFFFF ? static_cast<char16_t>(up) : ch;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The entry of dir whose name matches name without regard to case; empty when none.
std::string findNoCase(const std::string& dir, const std::u16string& name)
{
    // ResolvePath passes an empty string for the root, because its prefix carries no trailing
    // slash.
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return {};
    std::vector<std::string> matches;
    while (dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (equalNoCase(Utf8ToUtf16(entry), name)) matches.emplace_back(entry);
    }
    closedir(d);
    if (matches.empty()) return {};
    // Directory order is arbitrary, so sorting makes the choice repeatable: for "readme" with both
    // "Readme" and "README" present, "README" wins, as "E" sorts before "e".
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

bool exists(const std::string& p)
{
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

}  // namespace

DWORD ResolvePath(std::u16string_view path, std::string& native)
{
    native.clear();
    std::vector<std::u16string> parts;
    if (!normalise(path, parts)) return ERROR_INVALID_NAME;

    // the common case: the name is exact
    std::string exact;
    // One lstat of the whole path settles an exactly spelled name without reading any directory.
    for (const auto& p : parts) exact += "/" + Utf16ToUtf8(p);
    if (exact.empty()) exact = "/";
    if (exists(exact)) {
        native = exact;
        return ERROR_SUCCESS;
    }

    std::string cur;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string candidate = cur + "/" + Utf16ToUtf8(parts[i]);
        if (exists(candidate)) {
            cur = std::move(candidate);
            continue;
        }
        // Kept at once, since the directory search below makes calls that change errno. Only
        // ENOENT leads to that search; other errors, such as a file standing where a folder is
        // needed, are reported as they are.
        const int err = errno;
        std::string match = err == ENOENT ? findNoCase(cur, parts[i]) : std::string();
        if (!match.empty()) {
            cur += "/" + match;
            continue;
        }
        // missing from here on: the rest stays as written
        native = cur;
        for (size_t k = i; k < parts.size(); ++k) native += "/" + Utf16ToUtf8(parts[k]);
        if (err != ENOENT) return ErrorFromErrno(err);
        // With only /data present, "/data/x" lacks its last component and gives
        // ERROR_FILE_NOT_FOUND, while "/data/x/y" already fails at x and gives
        // ERROR_PATH_NOT_FOUND.
        return i + 1 == parts.size() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    native = cur.empty() ? "/" : cur;
    return ERROR_SUCCESS;
}

std::string NativePath(std::u16string_view path)
{
    std::string native;
    ResolvePath(path, native);
    return native;
}

BOOL GetFullPathName(std::u16string_view path, std::u16string& full)
{
    full.clear();
    std::vector<std::u16string> parts;
    if (!normalise(path, parts)) return fail(ERROR_INVALID_NAME);
    for (const auto& p : parts) full += u"/" + p;
    if (full.empty()) full.push_back(u'/');
    return TRUE;
}

BOOL PathFileExists(std::u16string_view path)
{
    std::string native;
    DWORD r = ResolvePath(path, native);
    SetLastError(r);
    return r == ERROR_SUCCESS;
}

DWORD GetFileAttributes(std::u16string_view path)
{
    std::string native;
    DWORD r = ResolvePath(path, native);
    if (r != ERROR_SUCCESS) {
        SetLastError(r);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    // stat follows links, so a link reports the attributes of its target. A link without a target
    // resolves above but ends here as invalid.
    if (stat(native.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attrs = 0;
    if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
    size_t slash = native.rfind('/');
    if (slash != std::string::npos && slash + 1 < native.size() && native[slash + 1] == '.') attrs |= FILE_ATTRIBUTE_HIDDEN;
    SetLastError(ERROR_SUCCESS);
    // The normal bit stands only alone: a writable file "notes.txt" gives 0x80, a writable
    // ".notes" just 0x02.
    return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectory(std::u16string_view path)
{
    std::string native;
    DWORD r = ResolvePath(path, native);
    if (r == ERROR_SUCCESS) return fail(ERROR_ALREADY_EXISTS);
    // Going on needs exactly this result: every component but the last was found, and native names
    // the place for the new folder.
    if (r != ERROR_FILE_NOT_FOUND) return fail(r);
    if (mkdir(native.c_str(), 0777) != 0) return failErrno();
    return TRUE;
}

BOOL RemoveDirectory(std::u16string_view path)
{
    std::string native;
    DWORD r = ResolvePath(path, native);
    if (r != ERROR_SUCCESS) return fail(r);
    if (rmdir(native.c_str()) != 0) return failErrno();
    return TRUE;
}

BOOL DeleteFile(std::u16string_view path)
{
    std::string native;
    DWORD r = ResolvePath(path, native);
    if (r != ERROR_SUCCESS) return fail(r);
    struct stat st;
    // Checked with lstat so that a link to a directory is not taken for one: unlink then removes
    // the link and leaves its target alone.
    if (lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    if (unlink(native.c_str()) != 0) return failErrno();
    return TRUE;
}

BOOL MoveFile(std::u16string_view from, std::u16string_view to)
{
    std::string src, dst;
    DWORD r = ResolvePath(from, src);
    if (r != ERROR_SUCCESS) return fail(r);
    r = ResolvePath(to, dst);
    if (r == ERROR_SUCCESS) {
        // a new name that differs only in case finds the file itself: that rename is allowed
        struct stat a, b;
        bool same = lstat(src.c_str(), &a) == 0 && lstat(dst.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        if (!same) return fail(ERROR_ALREADY_EXISTS);
        std::vector<std::u16string> parts;
        normalise(to, parts);
        size_t slash = dst.rfind('/');
        // Resolution gave dst the old spelling, so the last component is put back as the caller
        // wrote it. Moving "/a/readme" to "/a/README" resolves both to "/a/readme"; only this step
        // makes the target "/a/README".
        dst = dst.substr(0, slash + 1) + Utf16ToUtf8(parts.empty() ? std::u16string() : parts.back());
        if (::rename(src.c_str(), dst.c_str()) != 0) return failErrno();
        return TRUE;
    }
    if (r != ERROR_FILE_NOT_FOUND) return fail(r);
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    // These two errors mean that the flag or the call is not supported. Any other, including a
    // target that appeared since it was resolved, is the real result.
    if (errno != EINVAL && errno != ENOSYS) return failErrno();
    // file systems without the no-replace rename: link, then drop the old name
    if (link(src.c_str(), dst.c_str()) != 0) return failErrno();
    // link refuses an existing target, so nothing is replaced on this way either. If the old name
    // cannot be removed, the new one is taken back, and errno is saved first because the second
    // unlink may change it.
    if (unlink(src.c_str()) != 0) {
        int err = errno;
        unlink(dst.c_str());
        return fail(ErrorFromErrno(err));
    }
    return TRUE;
}

std::u16string GetCurrentDirectory()
{
    std::vector<char> buf(PATH_MAX);
    // ERANGE means that the buffer is too short, so it is doubled and the call repeated. Any other
    // failure falls back to the root.
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return u"/";
        buf.resize(buf.size() * 2);
    }
    return Utf8ToUtf16(buf.data());
}

BOOL SetCurrentDirectory(std::u16string_view path)
{
    std::string native;
    DWORD r = ResolvePath(path, native);
    // The last component is itself a folder here, so its absence is reported as a missing path.
    if (r != ERROR_SUCCESS) return fail(r == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : r);
    if (chdir(native.c_str()) != 0) return failErrno();
    return TRUE;
}

std::u16string GetTempPath()
{
    const char* env = std::getenv("TMPDIR");
    std::u16string p = Utf8ToUtf16(env && *env ? env : "/tmp");
    if (p.empty() || p.back() != u'/') p += u'/';
    return p;
}

std::u16string GetModuleFileName()
{
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink neither ends the text with a zero nor reports that it was cut. A result that
        // fills the buffer may be cut, so only a shorter one is accepted.
        if (static_cast<size_t>(n) < buf.size()) return Utf8ToUtf16(std::string_view(buf.data(), static_cast<size_t>(n)));
        buf.resize(buf.size() * 2);
    }
}

}  // namespace win32

/*
 * Opens documents and URLs, starts programs, finds executables along PATH and resolves shortcuts,
 * with Qt and the file system doing the work. ShellExecute hands non-file URLs straight to the
 * desktop; other input becomes an absolute path that must exist and be readable, and is then
 * started as a program or opened as a document. A bare name missing from the working folder goes
 * through SearchPath first. The two shortcut functions stand apart from this: one judges a path by
 * its kind, the other yields the target of a symbolic link or of a desktop entry that links to a
 * local file.
 */
#include "platform/mfc/ui/shell.h"

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/qt/core.h"
#include "platform/win32/process.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// "http:", "mailto:" and the like; a single letter before the colon is no scheme.
bool HasScheme(const CString& s)
{
    // Find gives -1 without a colon, so the test below also drops plain names. "C:\a" has its
    // colon at 1 and stays a path; "mailto:x" has it at 6 and goes on to the letter check.
    int colon = s.Find(u':');
    if (colon < 2) return false;
    for (int i = 0; i < colon; ++i) {
        char16_t c = s[i];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
              c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

}  // namespace

// By the shell's convention a result above 32 means success, hence 42; the SE_ERR_ values lie
// below that. The window and the show command are ignored.
INT_PTR ShellExecute(HWND, LPCTSTR operation, LPCTSTR file, LPCTSTR parameters, LPCTSTR directory, int)
{
    mfcui::EnsureApp();
    // A null operation counts as "open"; other verbs, such as "print", are turned down before the
    // file is looked at.
    if (operation && CString(operation).CompareNoCase(u"open") != 0) return SE_ERR_NOASSOC;
    if (!file || !*file) return SE_ERR_FNF;
    CString target(file);
    // "file:" URLs are held back here so that they pass the same existence, access and program
    // checks as plain paths.
    if (HasScheme(target) && target.Left(5).CompareNoCase(u"file:") != 0)
        return QDesktopServices::openUrl(QUrl(QString::fromUtf16(target.GetString(), target.GetLength()))) ? 42
                                                                                                             : SE_ERR_NOASSOC;
    std::string path;
    if (HasScheme(target)) path = QUrl(QString::fromUtf16(target.GetString(), target.GetLength())).toLocalFile().toStdString();
    else path = target.ToUtf8();
    // "docs\a.txt" becomes "docs/a.txt". This must come before the search for '/' below, which
    // tells a bare name from a path.
    for (char& c : path)
        if (c == '\\') c = '/';
    std::error_code ec;
    // The given folder wins over PATH. If neither has the name, path stays as it is and the
    // existence check below reports it.
    if (path.find('/') == std::string::npos && !fs::exists(fs::path(directory && *directory ? CString(directory).ToUtf8() : ".") / path, ec)) {
        CString found = SearchPath(CString::FromUtf8(path).GetString());
        if (!found.IsEmpty()) path = found.ToUtf8();
    }
    if (!path.empty() && path[0] != '/' && directory && *directory) path = CString(directory).ToUtf8() + "/" + path;
    path = fs::absolute(path, ec).string();
    // With "/a/b.txt", a missing /a gives SE_ERR_PNF, while a missing b.txt inside an existing /a
    // gives SE_ERR_FNF.
    if (!fs::exists(path, ec)) {
        fs::path parent = fs::path(path).parent_path();
        return !parent.empty() && !fs::exists(parent, ec) ? SE_ERR_PNF : SE_ERR_FNF;
    }
    if (::access(path.c_str(), R_OK) != 0) return SE_ERR_ACCESSDENIED;
    // Folders carry the execute bit too, so the regular-file test keeps them on the way to
    // openUrl.
    if (fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0) {
        // a program is started, as the shell runs executables; its path is one argument, whatever
        // it holds
        std::vector<std::u16string> args{CString::FromUtf8(path).str()};
        if (parameters)
            for (std::u16string& a : win32::SplitArguments(parameters)) args.push_back(std::move(a));
        DWORD error = 0;
        std::u16string folder = directory ? std::u16string(directory) : std::u16string();
        win32::HPROCESS p = win32::CreateProcessWithArguments(args, folder, &error);
        if (!p) return error == 5 ? SE_ERR_ACCESSDENIED : error == 3 ? SE_ERR_PNF : error == 193 ? SE_ERR_BADFORMAT : SE_ERR_FNF;
        // ShellExecute does not wait for the program; the handle has served once the start is
        // known to have worked.
        win32::CloseProcessHandle(p);
        return 42;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))) ? 42 : SE_ERR_NOASSOC;
}

CString SearchPath(LPCTSTR name)
{
    if (!name || !*name) return CString();
    std::string n = CString(name).ToUtf8();
    std::error_code ec;
    // A name with a slash is not searched for: it comes back unchanged if it exists, executable or
    // not.
    if (n.find('/') != std::string::npos) return fs::exists(n, ec) ? CString(name) : CString();
    const char* env = std::getenv("PATH");
    std::string all = env ? env : "";
    size_t start = 0;
    // The <= lets a trailing colon count as an empty entry: for "/bin:" start reaches 5, the size,
    // and "." is tried before the loop ends.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (dir.empty()) dir = ".";
        fs::path candidate = fs::path(dir) / n;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return CString::FromUtf8(candidate.string());
        start = end + 1;
    }
    return CString();
}

namespace {

bool EndsWithDesktop(const QString& p) { return p.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive); }

// The URL of the [Desktop Entry] group of a "Link" entry; empty otherwise.
QString DesktopLinkUrl(const QString& path)
{
    QFile f(path);
    // Files above 64 KiB are not parsed.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || f.size() > 64 * 1024) return {};
    bool inEntry = false, isLink = false;
    QString url;
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith('[')) {
            // Each group header sets this anew, so a URL key in another group is passed over.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        if (line.startsWith(QLatin1String("Type=")) && line.mid(5).trimmed() == QLatin1String("Link")) isLink = true;
        else if (line.startsWith(QLatin1String("URL="))) url = line.mid(4).trimmed();
    }
    // Decided after the loop because Type= may follow URL=; of several URL= lines the last one
    // counts.
    return isLink ? url : QString();
}

}  // namespace

bool AfxIsShortcut(LPCTSTR path)
{
    if (!path || !*path) return false;
    QString p = mfcui::QStr(path);
    // The name alone is enough for a desktop entry, so this can be true where AfxResolveShortcut
    // finds no target.
    return QFileInfo(p).isSymLink() || EndsWithDesktop(p);
}

std::optional<CString> AfxResolveShortcut(LPCTSTR path)
{
    if (!path || !*path) return std::nullopt;
    QString p = mfcui::QStr(path);
    QFileInfo fi(p);
    if (fi.isSymLink()) {
        QString target = fi.symLinkTarget();  // absolute, relative links taken from the link's folder
        // A link whose target is gone counts as unresolved. For desktop entries the existence of
        // the target is not checked.
        if (target.isEmpty() || !QFileInfo::exists(target)) return std::nullopt;
        return CString(mfcui::U16(target));
    }
    if (!EndsWithDesktop(p)) return std::nullopt;
    QUrl url(DesktopLinkUrl(p));
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    return CString(mfcui::U16(url.toLocalFile()));
}

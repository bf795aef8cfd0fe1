/*
 * Takes paths apart, rebuilds them and fills in path macros, with "/" as the separator it
 * produces. Most operations go through split, which normalizes backslashes and cuts a path into
 * three parts that join up to the same path again; CFilePath applies this to its one stored
 * string. Drives do not exist here, so they come out empty and are ignored on input. Macro
 * expansion takes the program's path from the module and the document's path from a callback that
 * has to be set beforehand and is guarded by a mutex.
 */
#include "framework/filepath.h"

#include "platform/mfc/exceptions.h"
#include "platform/win32/kernel.h"
#include "platform/win32/paths.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

namespace {

bool isSep(char16_t c) { return c == u'/' || c == u'\\'; }

std::u16string normalized(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out)
        if (c == u'\\') c = u'/';
    return out;
}

CString moduleFileName() { return CString(win32::GetModuleFileName()); }

struct Parts
{
    std::u16string dir;   // with its trailing separator, as the run-time library splits
    std::u16string name;
    std::u16string ext;   // with its "."
};

// "/a/b.tar.gz" gives dir "/a/", name "b.tar" and ext ".gz"; a name such as ".config" is all
// extension. The dot is sought after the last slash, so a dot in a folder name does not count.
Parts split(std::u16string_view path)
{
    Parts p;
    std::u16string s = normalized(path);
    size_t slash = s.rfind(u'/');
    size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    p.dir = s.substr(0, nameStart);
    std::u16string rest = s.substr(nameStart);
    size_t dot = rest.rfind(u'.');
    if (dot == std::u16string::npos) {
        p.name = rest;
    } else {
        p.name = rest.substr(0, dot);
        p.ext = rest.substr(dot);
    }
    return p;
}

std::u16string folderOf(const Parts& p)
{
    std::u16string f = p.dir;
    // The length test keeps the root: "/a/" becomes "/a", but "/" stays.
    if (f.size() > 1 && isSep(f.back())) f.pop_back();
    return f;
}

std::mutex g_docMutex;
DocumentPathSource g_docSource;

CString documentPath()
{
    // The callback runs with the lock held, so it must not call SetDocumentPathSource or
    // ExpandPathMacros, which would wait for the same mutex.
    std::lock_guard<std::mutex> g(g_docMutex);
    return g_docSource ? g_docSource() : CString();
}

// The order matters: replaceGroup takes four neighbours as drive, folder, path without extension
// and full path. The document group starts at 0, the program group at 4.
const char16_t* const kMacros[] = {u"$(DocDrive)", u"$(DocDir)", u"$(DocName)", u"$(DocNameExt)",
                                   u"$(AppDrive)", u"$(AppDir)", u"$(AppName)", u"$(AppNameExt)"};

// Replaces the four macros from first on with the parts of full.
void replaceGroup(CString& text, int first, const CString& full)
{
    Parts p = split(full.str());
    std::u16string folder = folderOf(p);
    std::u16string name = folder;
    // For "/opt/app/tool.bin" the folder is "/opt/app" and the name macro gets "/opt/app/tool". A
    // file in the root already has its slash and gets no second one.
    if (!name.empty() && name.back() != u'/') name += u'/';
    name += p.name;
    ReplaceMacro(text, kMacros[first], CString());  // no drives
    ReplaceMacro(text, kMacros[first + 1], CString(folder));
    ReplaceMacro(text, kMacros[first + 2], CString(name));
    ReplaceMacro(text, kMacros[first + 3], full);
}

std::vector<std::u16string> components(std::u16string_view path)
{
    std::vector<std::u16string> out;
    std::u16string s = normalized(path);
    size_t start = 0;
    while (start <= s.size()) {
        size_t slash = s.find(u'/', start);
        std::u16string part = s.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
        // Empty parts are dropped, so "/a//b/" gives "a" and "b". Parts named "." or ".." are kept
        // like others and not resolved.
        if (!part.empty()) out.push_back(part);
        if (slash == std::u16string::npos) break;
        start = slash + 1;
    }
    return out;
}

}  // namespace

void SplitPath(const CString& path, CString* drive, CString* folder, CString* name, CString* extension)
{
    // The parts are copied out before an output is written, so path itself may be one of the
    // outputs. Null outputs are skipped, and the extension comes without its dot.
    Parts p = split(path.str());
    if (drive) drive->Empty();
    if (folder) *folder = CString(folderOf(p));
    if (name) *name = CString(p.name);
    if (extension) *extension = CString(p.ext.empty() ? p.ext : p.ext.substr(1));
}

void MakePath(CString& path, const CString& drive, const CString& folder, const CString& name, const CString& extension)
{
    // The result is built apart and assigned last, because an argument may refer to path itself.
    // Folder "/a", name "b" and extension "txt" or ".txt" both give "/a/b.txt".
    std::u16string out = normalized(folder.str());
    if (!out.empty() && out.back() != u'/') out += u'/';
    out += name.str();
    if (!extension.IsEmpty()) {
        if (extension[0] != u'.') out += u'.';
        out += extension.str();
    }
    path = CString(std::move(out));
}

void AddBackslash(CString& path)
{
    // An empty path becomes "/", the root, so callers that want to keep it empty must test first.
    if (path.IsEmpty() || !isSep(path[path.GetLength() - 1])) path += u'/';
}

void RemoveBackslash(CString& path)
{
    if (path.GetLength() > 1 && isSep(path[path.GetLength() - 1])) path.Delete(path.GetLength() - 1);
}

void RemoveTrailingChar(CString& text, char16_t ch)
{
    if (!text.IsEmpty() && text[text.GetLength() - 1] == ch) text.Delete(text.GetLength() - 1);
}

void RemoveLeadingDot(CString& text)
{
    if (!text.IsEmpty() && text[0] == u'.') text.Delete(0);
}

void SetStringLength(CString& text, int length)
{
    // Shortens only; a negative length or one beyond the end changes nothing.
    if (length >= 0 && length < text.GetLength()) text = text.Left(length);
}

CString MakeRandomHexName(int n)
{
    int r[5];
    for (int& v : r) v = win32::rand15();
    CString s;
    // Each number fills at least four digits, so the string has 20 or more before it is cut to n.
    // A larger n does not lengthen it.
    s.Format(u"%.4x%.4x%.4x%.4x%.4x", r[0], r[1], r[2], r[3], r[4]);
    SetStringLength(s, n < 0 ? 0 : n);
    return s;
}

bool MakeRelativePath(CString& path, const CString& baseFolder, UINT messageId, bool allowParent)
{
    const CString saved = path;
    std::u16string to = normalized(path.str());
    std::u16string from = normalized(baseFolder.str());
    // only two absolute paths can be related; another one is kept as it is
    if (to.empty() || from.empty() || to[0] != u'/' || from[0] != u'/') return true;

    // Path "/a/b/c.txt" against base "/a/d" shares one component. One "../" climbs out of "d" and
    // the rest of the path follows: "../b/c.txt". The comparison is case-sensitive.
    std::vector<std::u16string> base = components(from);
    std::vector<std::u16string> target = components(to);
    size_t common = 0;
    while (common < base.size() && common < target.size() && base[common] == target[common]) ++common;
    std::u16string rel;
    for (size_t i = common; i < base.size(); ++i) rel += u"../";
    for (size_t i = common; i < target.size(); ++i) {
        rel += target[i];
        if (i + 1 < target.size()) rel += u'/';
    }
    // Path and base are the same folder.
    if (rel.empty()) rel = u".";
    // A result that climbs out of the base is refused here: the message is shown if one was given,
    // and the caller's path stays as it was.
    if (!allowParent && rel.rfind(u"../", 0) == 0) {
        if (messageId != 0) {
            CString message;
            if (message.LoadString(messageId)) CException::Report(message, MB_OK | MB_ICONEXCLAMATION);
        }
        path = saved;
        return false;
    }
    path = CString(std::move(rel));
    return true;
}

// ---------------------------------------------------------------------------------------------

CFilePath::CFilePath(const CString& path) : m_strPath(normalized(path.str())) {}

CFilePath& CFilePath::operator=(const CString& path)
{
    m_strPath = CString(normalized(path.str()));
    return *this;
}

CFilePath::CFilePath(FolderKind kind)
{
    // Kinds that name a folder break out of the switch and get a trailing slash below; kinds that
    // name a file return before that.
    switch (kind) {
    case CurrentDirectory: m_strPath = CString(win32::GetCurrentDirectory()); break;
    case WindowsDirectory: m_strPath = u"/etc"; break;
    case SystemDirectory: m_strPath = u"/usr/lib"; break;
    // Set twice because GetFolder works on m_strPath, which must hold the module's file name
    // first.
    case ModuleFolder: m_strPath = moduleFileName(); m_strPath = GetFolder(); break;
    case TempFolder: m_strPath = CString(win32::GetTempPath()); break;
    case ModuleFile: m_strPath = moduleFileName(); return;
    case ModuleConfigFile:
        m_strPath = moduleFileName();
        SetExtension(u".config");
        return;
    case NewTempFile: {
        std::u16string dir = win32::GetTempPath();
        std::random_device rd;
        // A name already taken makes fopen fail and another is tried. After 100 failures the path
        // stays empty, which is how the caller learns of it. On success an empty file exists on
        // disk and is left to the caller.
        for (int attempt = 0; attempt < 100; ++attempt) {
            CString candidate;
            candidate.Format(u"%sTMP%06X.tmp", dir, static_cast<unsigned>(rd() & 0xFFFFFF));
            std::string native = win32::NativePath(candidate.str());
            // "x": created here and now, or not at all
            if (std::FILE* f = native.empty() ? nullptr : std::fopen(native.c_str(), "wx")) {
                std::fclose(f);
                m_strPath = candidate;
                return;
            }
        }
        return;
    }
    }
    if (!m_strPath.IsEmpty()) AddBackslash(m_strPath);
}

CString CFilePath::GetFolder(bool withBackslash) const
{
    CString folder;
    SplitPath(m_strPath, nullptr, &folder, nullptr, nullptr);
    // The root is its own trailing slash, so "/" is returned with or without the flag.
    if (withBackslash && !folder.IsEmpty() && folder != u"/") folder += u'/';
    return folder;
}

CString CFilePath::GetFileName() const
{
    Parts p = split(m_strPath.str());
    return CString(p.name + p.ext);
}

CString CFilePath::GetTitle() const { return CString(split(m_strPath.str()).name); }

void CFilePath::SetFolder(const CString& folder)
{
    CString f = folder;
    AddBackslash(f);
    Parts p = split(m_strPath.str());
    MakePath(m_strPath, CString(), f, CString(p.name), CString(p.ext));
}

void CFilePath::SetTitle(const CString& name)
{
    Parts p = split(m_strPath.str());
    // p.dir still ends in its slash and p.ext starts with its dot, so MakePath adds neither. An
    // empty dir stays empty and a bare file name stays relative.
    MakePath(m_strPath, CString(), CString(p.dir), name, CString(p.ext));
}

void CFilePath::SetFileName(const CString& fileName)
{
    Parts p = split(m_strPath.str());
    // Replaces name and extension together; slashes inside fileName become part of the folder.
    m_strPath = CString(p.dir + normalized(fileName.str()));
}

void CFilePath::SetExtension(const CString& extension)
{
    std::u16string ext = extension.str();
    // The dot is optional in the argument: "config" and ".config" both turn "a.txt" into
    // "a.config".
    if (ext.empty() || ext[0] != u'.') ext.insert(ext.begin(), u'.');
    Parts p = split(m_strPath.str());
    m_strPath = CString(p.dir + p.name + ext);
}

bool CFilePath::Exists() const { return FileExists(m_strPath); }

bool CFilePath::MakeUniqueName(bool checkExistence, int tries)
{
    for (int i = 0; i < tries; ++i) {
        // Folder and extension are kept. No file is created, and after a failure the path holds
        // the last name tried.
        SetTitle(MakeRandomHexName(8));
        if (!checkExistence || !Exists()) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

CString GetPathMacroName(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kMacros))) return CString();
    return kMacros[index];
}

bool ReplaceMacro(CString& text, const CString& macro, const CString& value)
{
    if (macro.IsEmpty()) return false;
    // Replaces the first occurrence only; later ones stay in the text.
    size_t at = text.str().find(macro.str());
    if (at == std::u16string::npos) return false;
    text.str().replace(at, macro.str().size(), value.str());
    return true;
}

void ExpandAppMacros(CString& text) { replaceGroup(text, 4, moduleFileName()); }

void ExpandPathMacros(CString& text)
{
    CString doc = documentPath();
    // Without a document its macros stay in the text unexpanded, while the program's are still
    // replaced.
    if (!doc.IsEmpty()) replaceGroup(text, 0, CString(normalized(doc.str())));
    ExpandAppMacros(text);
}

void SetDocumentPathSource(DocumentPathSource source)
{
    std::lock_guard<std::mutex> g(g_docMutex);
    g_docSource = std::move(source);
}

bool IsDirectory(const CString& path)
{
    DWORD attributes = win32::GetFileAttributes(path.str());
    // The failure value has every bit set, so without the first test a missing path would pass as
    // a directory.
    return attributes != win32::INVALID_FILE_ATTRIBUTES && (attributes & win32::FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const CString& path) { return win32::PathFileExists(path.str()) != FALSE; }

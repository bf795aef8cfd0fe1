#pragma once
// Building and taking apart file paths, the well-known folders, relative paths, random names,
// and the path macros ($(AppDir), $(DocName), ...) of user tools.
//
// Paths are POSIX paths with "/" between folders; "\" in a path given to these functions is read
// as a separator too. There are no drives: a drive part is always empty (see README.md).
#include "platform/mfc/cstring.h"

#include <functional>

// Splits a path into drive (always empty), folder without its trailing separator (the root "/"
// stays), name, and extension without its leading ".". Each output may be null.
void SplitPath(const CString& path, CString* drive, CString* folder, CString* name, CString* extension);
// Builds path from its parts: the folder gets a separator when it has none, the extension a "."
// when it has none. The drive is not used.
void MakePath(CString& path, const CString& drive, const CString& folder, const CString& name, const CString& extension);

// Appends "/" when the path is empty or does not end in "/" or "\".
void AddBackslash(CString& path);
// Removes one trailing separator when the path is longer than one character.
void RemoveBackslash(CString& path);
void RemoveTrailingChar(CString& text, char16_t ch);
void RemoveLeadingDot(CString& text);
void SetStringLength(CString& text, int length);

// The first n characters of five random numbers (0 to 0x7FFF) as four lower-case hex digits each.
CString MakeRandomHexName(int n);

// Makes path relative to baseFolder. False when it would have to climb out of the base folder
// and allowParent is off; the path is then restored and, with a messageId, that string shown.
// A path that cannot be related (one of the two is not absolute) stays as it is, with true.
bool MakeRelativePath(CString& path, const CString& baseFolder, UINT messageId = 0, bool allowParent = true);

class CFilePath
{
public:
    enum FolderKind {
        CurrentDirectory = 0,  // with a trailing "/"
        WindowsDirectory = 1,  // "/etc/": where the system keeps its configuration
        SystemDirectory = 2,   // "/usr/lib/": where the system keeps its libraries
        ModuleFolder = 3,      // the program module's folder, with a trailing "/"
        TempFolder = 4,        // with a trailing "/"
        ModuleFile = 5,        // the program module's full path
        ModuleConfigFile = 6,  // the module's path with the extension ".config"
        NewTempFile = 7,       // a new empty file "TMPxxxxxx.tmp" in the temporary folder
    };

    CFilePath() = default;
    // Every "\" becomes "/".
    CFilePath(const CString& path);
    CFilePath(const char16_t* path) : CFilePath(CString(path)) {}
    explicit CFilePath(FolderKind kind);

    const CString& GetPath() const { return m_strPath; }
    operator const CString&() const { return m_strPath; }
    operator const char16_t*() const { return m_strPath.GetString(); }
    CFilePath& operator=(const CString& path);
    CFilePath& operator=(const char16_t* path) { return *this = CString(path); }

    // The folder; with withBackslash a trailing "/" when the result is not empty. The root
    // folder is "/" either way.
    CString GetFolder(bool withBackslash = false) const;
    CString GetFileName() const;  // name and extension
    CString GetTitle() const;     // name only

    void SetFolder(const CString& folder);
    void SetTitle(const CString& name);
    void SetFileName(const CString& fileName);
    void SetExtension(const CString& extension);

    bool Exists() const;
    // Gives the file random 8-character names (folder and extension kept) until one does not
    // exist, or without checkExistence the first one; false after tries names that all exist.
    bool MakeUniqueName(bool checkExistence, int tries);

    CString m_strPath;
};

// The macro text of an index 0 to 7 ("$(DocDrive)" ... "$(AppNameExt)"); empty for others.
CString GetPathMacroName(int index);
// Replaces the first occurrence of each document macro (when there is a document with a path)
// and then of each program macro.
void ExpandPathMacros(CString& text);
void ExpandAppMacros(CString& text);
// Replaces the first occurrence of macro (letter case counts); true when there was one.
bool ReplaceMacro(CString& text, const CString& macro, const CString& value);

// The window layer tells where the active document lives (empty: no document with a path).
using DocumentPathSource = std::function<CString()>;
void SetDocumentPathSource(DocumentPathSource source);

// Files and folders, read with "\" as a separator.
bool IsDirectory(const CString& path);
bool FileExists(const CString& path);  // a folder counts

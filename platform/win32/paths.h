#pragma once
// Paths at the platform edge.
//
// Paths inside the system are UTF-16; on disk they are POSIX paths in UTF-8. Paths that come
// from stored files, configuration and course content may use "\" as well as "/"; both are
// separators. When a name is not found exactly, each path component is matched against its
// directory without regard to case (the exact name always wins; among several matches that
// differ only in case the first in byte order is taken).
//
// There are no drive letters: a path that begins with a drive ("C:\x", "C:x") or a network
// share ("\\server\share") is refused with ERROR_INVALID_NAME rather than mapped to some other
// place of the root file system.
//
// Functions that return BOOL leave the reason of a failure in win32::GetLastError().
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

#include <string>
#include <string_view>

namespace win32 {

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Resolves a path to the file on disk. Returns ERROR_SUCCESS when it exists (native holds its
// real name), ERROR_FILE_NOT_FOUND when only the last component is missing and
// ERROR_PATH_NOT_FOUND when a folder on the way is missing (native then holds the resolved part
// followed by the rest as written, which is where a new file would go), ERROR_INVALID_NAME
// for an empty path, an embedded zero, a drive or a share. Relative paths start at the current
// directory.
DWORD ResolvePath(std::u16string_view path, std::string& native);

// The native (UTF-8) path to use for a path: the existing file when resolution finds one, else
// where it would be created; empty for an invalid path.
std::string NativePath(std::u16string_view path);

// Absolute path with "/" separators, "." and ".." folded and repeated separators dropped,
// without looking at the disk. FALSE (ERROR_INVALID_NAME) for the invalid forms above.
BOOL GetFullPathName(std::u16string_view path, std::u16string& full);

BOOL PathFileExists(std::u16string_view path);
inline BOOL FileExists(std::u16string_view path) { return PathFileExists(path); }
// INVALID_FILE_ATTRIBUTES when missing. Directories, read-only files (no owner write bit) and
// hidden files (name beginning with ".") carry those bits; other files FILE_ATTRIBUTE_NORMAL.
DWORD GetFileAttributes(std::u16string_view path);
BOOL CreateDirectory(std::u16string_view path);
BOOL RemoveDirectory(std::u16string_view path);
BOOL DeleteFile(std::u16string_view path);
// Fails with ERROR_ALREADY_EXISTS when the new name exists.
BOOL MoveFile(std::u16string_view from, std::u16string_view to);

std::u16string GetCurrentDirectory();
BOOL SetCurrentDirectory(std::u16string_view path);
// $TMPDIR, else /tmp; always with a trailing "/".
std::u16string GetTempPath();
// The running program's file (/proc/self/exe).
std::u16string GetModuleFileName();

}  // namespace win32

#pragma once
// The shell's "open": web addresses and files through the desktop's opener, programs started
// directly. Results keep the platform's codes: above 32 is success; 2 file not found, 3 path not
// found, 5 access denied, 11 not a program, 31 no application associated.
#include "platform/mfc/ui/user.h"

#include <optional>

constexpr int SE_ERR_FNF = 2, SE_ERR_PNF = 3, SE_ERR_ACCESSDENIED = 5, SE_ERR_OOM = 8, SE_ERR_SHARE = 26,
              SE_ERR_ASSOCINCOMPLETE = 27, SE_ERR_DDETIMEOUT = 28, SE_ERR_DDEFAIL = 29, SE_ERR_DDEBUSY = 30,
              SE_ERR_NOASSOC = 31, SE_ERR_BADFORMAT = 11;

// operation null or "open". A program name without a slash is searched along PATH; a program
// runs in directory when one is given. The result as an integer (the platform hands it out as a handle).
INT_PTR ShellExecute(HWND owner, LPCTSTR operation, LPCTSTR file, LPCTSTR parameters, LPCTSTR directory, int show);

// The first file of that name in the folders of PATH (a name with a slash is returned as it is
// when it exists); empty when there is none.
CString SearchPath(LPCTSTR name);

// Shortcuts of the desktop: a symbolic link, or a ".desktop" entry of type "Link" whose URL is a
// local file. IsShortcut looks at the file itself; ResolveShortcut gives the target as a path, or
// nothing when the shortcut cannot be read (a broken link, no file URL, another entry type).
bool AfxIsShortcut(LPCTSTR path);
std::optional<CString> AfxResolveShortcut(LPCTSTR path);

#pragma once
// Compound files: storages and streams in one file, in the structured-storage format that other
// programs read.
//
// The open file's tree lives in memory. A commit of the root (and the release of the last
// reference to a root opened for writing in direct mode, when something changed) writes a
// complete new file beside the old one, flushes it to the device and renames it over the old
// one: a crash at any moment leaves the old file or the new one, never a torn one.
//
// Sharing: a lock on "<folder>/.<file name>.lock" keeps other openers out (exclusive sharing
// takes it exclusively, the other modes shared). Where no lock file can be made (a read-only
// folder) the lock is taken on the file itself, which then is never rewritten.
//
// Element names hold at most 31 UTF-16 units and none of "/", "\", ":", "!"; they are compared
// without regard to case, as the format compares them. Other names are refused with
// STG_E_INVALIDNAME.
#include "platform/com/streams.h"

#include <string>
#include <string_view>

// Creates a compound file for writing. Without STGM_CREATE an existing file gives
// STG_E_FILEALREADYEXISTS; with it, the file is replaced at the first commit.
HRESULT StgCreateDocfile(LPCOLESTR path, DWORD mode, DWORD reserved, IStorage** out);

// Opens an existing compound file. A missing file gives STG_E_FILENOTFOUND, a file of another
// kind STG_E_FILEALREADYEXISTS (as the platform says it), a damaged one STG_E_DOCFILECORRUPT.
HRESULT StgOpenStorage(LPCOLESTR path, IStorage* priority, DWORD mode, void* exclude, DWORD reserved,
                       IStorage** out);

// S_OK for a compound file, S_FALSE for a file of another kind, STG_E_FILENOTFOUND when missing.
HRESULT StgIsStorageFile(LPCOLESTR path);

// True when the format can hold this element name.
bool StgIsValidElementName(std::u16string_view name);

// Element names compared as the format compares them (case-insensitively).
bool StgNamesEqual(std::u16string_view a, std::u16string_view b);

// The message text of a storage result code (or any other result code the system knows).
std::u16string StgErrorText(HRESULT hr);

#pragma once
// Resources of the program module as data: one resource found and locked, and the names of all
// resources of a type.
#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"
#include "platform/resources/module.h"

#include <span>

class CResourceData
{
public:
    // Finds the resource in the framework's current resource module (not along the language
    // chain). A missing resource gives false quietly; one that cannot be loaded reports message
    // 61706 first.
    BOOL Load(LPCTSTR name, LPCTSTR type);
    // The bytes as UTF-16 text of size / 2 characters, without a leading byte-order mark.
    CString GetText() const;

    DWORD GetSize() const { return m_dwSize; }
    const BYTE* GetData() const { return m_pData; }
    std::span<const BYTE> GetBytes() const { return {m_pData, m_dwSize}; }

private:
    DWORD m_dwSize = 0;
    const BYTE* m_pData = nullptr;  // the module's bytes; nothing to free
};

// Fills list with the names of every resource of type in module, in the platform's enumeration
// order: ids as integer resources, string names as copies the list owns.
void EnumResourceNameList(CPtrArray& list, HMODULE module, LPCTSTR type);
// Frees the copies and empties the list.
void FreeResourceNameList(CPtrArray& list);

#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"

namespace resource_detail {
// Built before the archive that reads from it.
struct CResourceArchiveSource
{
    CResourceArchiveSource(LPCTSTR name, LPCTSTR type);
    CResourceData m_data;
    CMemFile m_file{1024};
};
}  // namespace resource_detail

// Reads a resource of the current resource module through the framework's loading archive, as
// if it were a file. A resource that cannot be found or loaded throws CInvalidArgException.
class CResourceArchive : private resource_detail::CResourceArchiveSource, public CArchive
{
public:
    CResourceArchive(UINT resourceId, UINT typeId);
    CResourceArchive(LPCTSTR resourceName, LPCTSTR typeName);
    ~CResourceArchive();

    const CResourceData& GetResourceData() const { return m_data; }
};

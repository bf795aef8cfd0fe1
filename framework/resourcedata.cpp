/*
 * Gives access to resources of a module as plain bytes, as text, as lists of names and as an
 * archive to read from. Loading only records a pointer and a size in the module's own memory, so
 * whatever uses them needs that module to stay loaded. The archive builds on this: its source base
 * loads the resource and wraps the bytes in a memory file, and the archive base then reads from
 * that file.
 */
#include "framework/resourcedata.h"

#include "platform/mfc/exceptions.h"
#include "platform/resources/chain.h"
#include "resources/praxium/ids/afx.h"

#include <algorithm>
#include <cstring>

BOOL CResourceData::Load(LPCTSTR name, LPCTSTR type)
{
    m_dwSize = 0;
    m_pData = nullptr;
    HMODULE module = AfxGetResourceHandle();
    HRSRC res = FindResource(module, name, type);
    if (!res) return FALSE;
    DWORD size = SizeofResource(module, res);
    HGLOBAL loaded = LoadResource(module, res);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        CString text;
        text.LoadString(AFX_IDP_FAILED_MEMORY_ALLOC);
        CException::Report(text, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_dwSize = size;
    m_pData = static_cast<const BYTE*>(data);
    return TRUE;
}

CString CResourceData::GetText() const
{
    if (!m_pData) return CString();
    // An odd last byte is dropped. Bytes FF FE 41 00 give count 2; the first unit is the mark
    // 0xFEFF, so first becomes 1 and the text is "A".
    size_t count = m_dwSize / 2;
    size_t first = 0;
    auto at = [&](size_t i) { return static_cast<char16_t>(m_pData[2 * i] | (m_pData[2 * i + 1] << 8)); };
    if (count > 0 && at(0) == 0xFEFF) first = 1;
    std::u16string s;
    s.reserve(count - first);
    for (size_t i = first; i < count; ++i) s += at(i);
    return CString(std::move(s));
}

// Entries already in list are dropped without being freed, so a list filled earlier must go
// through FreeResourceNameList first.
void EnumResourceNameList(CPtrArray& list, HMODULE module, LPCTSTR type)
{
    list.RemoveAll();
    EnumResourceNames(
        module, type,
        [](HMODULE, LPCTSTR, LPCTSTR name, LONG_PTR param) {
            auto* out = reinterpret_cast<CPtrArray*>(param);
            if (IS_INTRESOURCE(name)) {
                out->Add(const_cast<char16_t*>(name));
            } else {
                size_t n = std::char_traits<char16_t>::length(name);
                auto* copy = new char16_t[n + 1];
                std::copy_n(name, n + 1, copy);
                out->Add(copy);
            }
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&list));
}

void FreeResourceNameList(CPtrArray& list)
{
    for (void* p : list)
        if (!IS_INTRESOURCE(static_cast<LPCTSTR>(p))) delete[] static_cast<char16_t*>(p);
    list.RemoveAll();
    list.vec().shrink_to_fit();
}

resource_detail::CResourceArchiveSource::CResourceArchiveSource(LPCTSTR name, LPCTSTR type)
{
    if (!m_data.Load(name, type)) AfxThrowInvalidArgException();
    // read only: the bytes are the module's
    m_file.Attach(m_data.GetData(), m_data.GetSize());
}

CResourceArchive::CResourceArchive(UINT resourceId, UINT typeId)
    : CResourceArchive(MAKEINTRESOURCE(resourceId), MAKEINTRESOURCE(typeId))
{
}

CResourceArchive::CResourceArchive(LPCTSTR resourceName, LPCTSTR typeName)
    : resource_detail::CResourceArchiveSource(resourceName, typeName),
      CArchive(&m_file, CArchive::load | CArchive::bNoFlushOnDelete, 4096)
{
}

CResourceArchive::~CResourceArchive()
{
    // Both bases still exist here; after this body the archive base is destroyed first and the
    // source with its file last.
    m_file.Close();
    Abort();
}

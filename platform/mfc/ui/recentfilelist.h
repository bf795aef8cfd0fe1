#pragma once
// The framework's list of recently used files, kept in a settings section as "File1", "File2", ...
#include "platform/mfc/cstring.h"

#include <vector>

class CWinApp;

class CRecentFileList
{
public:
    CRecentFileList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int size, int maxDisplayLength = 128);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return m_size; }
    const CString& operator[](int index) const { return m_names[static_cast<size_t>(index)]; }
    // Puts the file first (a name already in the list moves up); the oldest falls off.
    virtual void Add(LPCTSTR path);
    virtual void Remove(int index);
    // The name as a menu shows it: shortened in the middle to the display length.
    CString GetDisplayName(int index) const;
    void ReadList(const CWinApp& app);
    void WriteList(CWinApp& app) const;

    UINT m_nStart;
    CString m_strSectionName, m_strEntryFormat;
    int m_nMaxDisplayLength;

private:
    int m_size;
    std::vector<CString> m_names;
};

/*
 * Holds recent paths in a fixed number of slots, newest first, with empty strings in the unused
 * ones. Adding and removing shift the slots in memory; the settings change when WriteList runs,
 * and ReadList replaces what the slots held.
 */
#include "platform/mfc/ui/recentfilelist.h"

#include "platform/mfc/ui/app.h"

CRecentFileList::CRecentFileList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int size, int maxDisplayLength)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(entryFormat), m_nMaxDisplayLength(maxDisplayLength),
      m_size(size < 0 ? 0 : size), m_names(static_cast<size_t>(m_size))
{
}

void CRecentFileList::Add(LPCTSTR path)
{
    if (!path || !*path || m_size == 0) return;
    // Copied before the shift, because path may point into one of the slots about to be
    // overwritten.
    CString p(path);
    // A new path shifts the whole list and drops the last slot. A match, ignoring case, limits the
    // shift to the slots before it: adding c to A, B, C gives c, A, B.
    int at = m_size - 1;
    for (int i = 0; i < m_size; ++i)
        if (m_names[i].CompareNoCase(p) == 0) {
            at = i;
            break;
        }
    for (int i = at; i > 0; --i) m_names[i] = m_names[i - 1];
    m_names[0] = p;
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_size) return;
    for (int i = index; i + 1 < m_size; ++i) m_names[i] = m_names[i + 1];
    m_names[m_size - 1].Empty();
}

CString CRecentFileList::GetDisplayName(int index) const
{
    if (index < 0 || index >= m_size) return CString();
    const CString& n = m_names[index];
    if (n.GetLength() <= m_nMaxDisplayLength || m_nMaxDisplayLength < 8) return n;
    // keep the file name and as much of the front of the path as fits
    int keepTail = m_nMaxDisplayLength / 2;
    // The three dots count towards the limit: 128 gives a tail of 64 and a head of 61.
    int keepHead = m_nMaxDisplayLength - keepTail - 3;
    return n.Left(keepHead) + CString(u"...") + n.Right(keepTail);
}

void CRecentFileList::ReadList(const CWinApp& app)
{
    for (int i = 0; i < m_size; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        m_names[i] = app.GetProfileString(m_strSectionName, entry, u"");
    }
}

void CRecentFileList::WriteList(CWinApp& app) const
{
    for (int i = 0; i < m_size; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        // In MFC's profile call a null value deletes the entry, so slots emptied by Remove leave
        // no stale path behind.
        app.WriteProfileString(m_strSectionName, entry, m_names[i].IsEmpty() ? nullptr : m_names[i].GetString());
    }
}

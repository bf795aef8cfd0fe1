/*
 * Records Windows metafiles in memory and hands them on as clipboard pictures or placeable files.
 * CreateDC gives a recording context, the caller draws on it, and Close turns it into the metafile
 * that m_hMetaFile owns. SaveAs writes that metafile and leaves it in place, while CopyToClipboard
 * gives it away through DetachMetaFilePict. The size in millimetres is kept apart from the drawing
 * and goes into the picture record and the file header.
 */
#include "framework/metafile.h"

#include "framework/windowhelpers.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/framework_export.h"
#include "resources/praxium/ids/framework_misc.h"

#include <cstring>
#include <vector>

// ---- CMetaFileDC

CMetaFileDC::~CMetaFileDC()
{
    if (m_hDC) {
        HMETAFILE h = Close();
        if (h) ::DeleteMetaFile(h);
    }
    if (m_ownAttrib) ::DeleteDC(m_ownAttrib);
}

BOOL CMetaFileDC::Create(LPCTSTR fileName)
{
    HDC dc = ::CreateMetaFileW(fileName);
    if (!dc) return FALSE;
    m_hDC = dc;
    m_ownAttrib = ::CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    m_hAttribDC = m_ownAttrib;
    return TRUE;
}

// A null handle goes back to the screen context. A handle passed in stays the caller's to delete.
void CMetaFileDC::SetAttribDC(HDC h) { m_hAttribDC = h ? h : m_ownAttrib; }

HMETAFILE CMetaFileDC::Close()
{
    if (!m_hDC) return nullptr;
    HMETAFILE h = ::CloseMetaFile(m_hDC);
    // Cleared so that the destructor does not close the recording twice.
    m_hDC = nullptr;
    return h;
}

CMetaFileDC* CreateMetaFileDC()
{
    auto* dc = new CMetaFileDC;
    if (!dc->Create()) {
        delete dc;
        AfxMessageBox(IDS_CANNOT_CREATE_METAFILE);
        return nullptr;
    }
    return dc;
}

// ---- CMetaFile

CMetaFile::~CMetaFile()
{
    if (m_hMetaFile) ::DeleteMetaFile(m_hMetaFile);
}

CMetaFileDC* CMetaFile::CreateDC() { return CreateMetaFileDC(); }

void CMetaFile::Close(CDC* dc)
{
    if (!dc) return;
    auto* meta = dynamic_cast<CMetaFileDC*>(dc);
    // A plain CDC is detached first, so that deleting it does not touch the closed handle.
    HMETAFILE h = meta ? meta->Close() : ::CloseMetaFile(dc->Detach());
    // A failed recording leaves the earlier metafile in place.
    if (h) {
        if (m_hMetaFile) ::DeleteMetaFile(m_hMetaFile);
        m_hMetaFile = h;
    }
    delete dc;
}

HGLOBAL CMetaFile::MakePict(HMETAFILE mf)
{
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    if (!h) return nullptr;
    METAFILEPICT pict{MM_ANISOTROPIC, m_width * 100, m_height * 100, mf};
    std::memcpy(::GlobalLock(h), &pict, sizeof pict);
    ::GlobalUnlock(h);
    return h;
}

HGLOBAL CMetaFile::GetMetaFilePict()
{
    HMETAFILE copy = m_hMetaFile ? ::CopyMetaFileW(m_hMetaFile, nullptr) : nullptr;
    HGLOBAL h = MakePict(copy);
    // Without a record nobody would own the copy.
    if (!h && copy) ::DeleteMetaFile(copy);
    return h;
}

HGLOBAL CMetaFile::DetachMetaFilePict()
{
    HGLOBAL h = MakePict(m_hMetaFile);
    if (h) m_hMetaFile = nullptr;
    return h;
}

bool CMetaFile::PlaceableHeader(int widthMM, int heightMM, BYTE out[22])
{
    // 1440 units per inch: 56.7 per millimetre
    double right = widthMM * 56.7 + 0.5, bottom = heightMM * 56.7 + 0.5;
    // The largest side that fits is 1155 mm: 1155 * 56.7 + 0.5 is 65489, while 1156 gives 65545.7.
    if (widthMM < 0 || heightMM < 0 || right >= 65536.0 || bottom >= 65536.0) return false;
    auto put16 = [&](int at, unsigned v) {
        out[at] = static_cast<BYTE>(v & 0xFF);
        out[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
    };
    std::memset(out, 0, 22);
    put16(0, ALDUS_PLACEABLE_KEY & 0xFFFF);
    put16(2, ALDUS_PLACEABLE_KEY >> 16);
    // The box's left and top stay 0; 100 mm gives a right edge of 5670.
    put16(10, static_cast<unsigned>(right));
    put16(12, static_cast<unsigned>(bottom));
    put16(14, 1440);
    // Last, because the checksum is taken over the fields before it.
    put16(20, GdiPlaceableChecksum(out));
    return true;
}

BOOL CMetaFile::SaveAs(LPCTSTR path, BOOL report)
{
    CString chosen;
    if (!path) {
        CString filter;
        filter.LoadString(IDS_METAFILE_FILTER);
        CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER, filter);
        if (dlg.DoModal() != IDOK) return FALSE;
        chosen = dlg.GetPathName();
        // path points into chosen, which therefore has to outlive this block.
        path = chosen;
    }
    BYTE head[22];
    // Checked before the file is opened, because modeCreate would empty an existing one.
    if (!PlaceableHeader(m_width, m_height, head)) {
        // the header's box would wrap and name a wrong size
        if (report) AfxMessageBox(IDS_METAFILE_TOO_LARGE);
        return FALSE;
    }
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &error)) {
        if (report) error.ReportError();
        return FALSE;
    }
    std::vector<BYTE> bits;
    if (m_hMetaFile) {
        bits.resize(::GetMetaFileBitsEx(m_hMetaFile, 0, nullptr));
        ::GetMetaFileBitsEx(m_hMetaFile, static_cast<UINT>(bits.size()), bits.data());
    }
    try {
        file.Write(head, sizeof head);
        if (!bits.empty()) file.Write(bits.data(), static_cast<UINT>(bits.size()));
        file.Close();
    } catch (const CFileException&) {
        if (report) AfxMessageBox(IDS_CANNOT_WRITE_FILE);
        return FALSE;
    }
    return TRUE;
}

BOOL CMetaFile::CopyToClipboard(BOOL emptyFirst, CWnd* owner)
{
    if (!owner) owner = AfxGetMainWnd();
    if (!::OpenClipboard(owner ? owner->m_hWnd : nullptr)) {
        AfxMessageBox(IDS_CLIPBOARD_BUSY);
        return FALSE;
    }
    if (emptyFirst) ::EmptyClipboard();
    // From here the object no longer holds the metafile, unless the record could not be allocated.
    HGLOBAL pict = m_hMetaFile ? DetachMetaFilePict() : nullptr;
    BOOL ok = FALSE;
    if (!pict) {
        AfxMessageBox(IDS_CLIPBOARD_NO_MEMORY);
    } else if (::SetClipboardData(CF_METAFILEPICT, pict)) {
        ok = TRUE;
    } else {
        // not taken: freed rather than lost
        auto* mp = static_cast<METAFILEPICT*>(::GlobalLock(pict));
        // GlobalFree releases only the record, so the metafile it names is deleted first.
        if (mp) ::DeleteMetaFile(mp->hMF);
        ::GlobalFree(pict);
    }
    ::CloseClipboard();
    return ok;
}

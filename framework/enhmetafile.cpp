/*
 * Records pictures into enhanced metafiles, loads them from memory or resources in three formats,
 * and saves them or puts them on the clipboard. A recording starts in CreateDC, is drawn through
 * the returned context and becomes the held picture in CloseDC; until then GetHandle still gives
 * the earlier picture. CEnhMetaFile owns the recording context and the picture handle until Detach
 * or CopyToClipboard gives the handle away. The clipboard guard opens on demand and closes in its
 * destructor, so one object can place several formats in a single session.
 */
#include "framework/enhmetafile.h"

#include "framework/resourcedata.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/framework_export.h"

#include <cstring>

// ---- CEnhMetaFileDC

CEnhMetaFileDC::~CEnhMetaFileDC()
{
    // a recording still under way is closed and its picture thrown away
    if (m_hDC) {
        HENHMETAFILE h = CloseEnhanced();
        if (h) ::DeleteEnhMetaFile(h);
    }
}

BOOL CEnhMetaFileDC::CreateEnhanced(CDC* reference, LPCTSTR fileName, const RECT* frame, LPCTSTR description)
{
    HDC ref = reference ? reference->GetSafeHdc() : nullptr;
    HDC dc = ::CreateEnhMetaFileW(ref, fileName, frame, description);
    if (!dc) return FALSE;
    m_hDC = dc;
    // A caller's context is borrowed and must stay valid while recording. Without one, a screen
    // information context is made here and kept in m_ownAttrib, which is how CloseEnhanced knows
    // what it may delete.
    if (ref) {
        m_hAttribDC = ref;
    } else {
        m_ownAttrib = ::CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
        m_hAttribDC = m_ownAttrib;
    }
    return TRUE;
}

// Ends the recording and hands the picture to the caller, who must delete it or pass it on. The
// handles are cleared, so a second call returns null and the destructor finds nothing left to
// close.
HENHMETAFILE CEnhMetaFileDC::CloseEnhanced()
{
    if (!m_hDC) return nullptr;
    HENHMETAFILE h = ::CloseEnhMetaFile(m_hDC);
    m_hDC = nullptr;
    m_hAttribDC = nullptr;
    if (m_ownAttrib) ::DeleteDC(m_ownAttrib);
    m_ownAttrib = nullptr;
    return h;
}

int CEnhMetaFileDC::GetClipBox(RECT* rc) const { return ::GetClipBox(m_hAttribDC, rc); }
BOOL CEnhMetaFileDC::PtVisible(int x, int y) const { return ::PtVisible(m_hAttribDC, x, y); }

// ---- CEnhMetaFile

CEnhMetaFile::CEnhMetaFile()
{
    // HORZSIZE and VERTSIZE are in millimetres, so a screen 500 mm wide is kept as 50000 units of
    // 0.01 mm.
    HDC screen = ::CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    m_screenHimetric = {::GetDeviceCaps(screen, HORZSIZE) * 100, ::GetDeviceCaps(screen, VERTSIZE) * 100};
    m_screenPixels = {::GetDeviceCaps(screen, HORZRES), ::GetDeviceCaps(screen, VERTRES)};
    ::DeleteDC(screen);
}

CEnhMetaFile::~CEnhMetaFile() { Release(); }

CEnhMetaFileDC* CEnhMetaFile::CreateDC(const RECT& frameHimetric, CDC* reference, LPCTSTR description)
{
    auto* dc = new CEnhMetaFileDC;
    // The new context is opened before the old one is dropped, so a failure leaves an earlier
    // recording running and m_pDC unchanged.
    if (!dc->CreateEnhanced(reference, nullptr, &frameHimetric, description)) {
        delete dc;
        AfxMessageBox(IDS_CANNOT_CREATE_METAFILE);
        return nullptr;
    }
    delete m_pDC;  // an earlier recording is dropped
    m_pDC = dc;
    m_description = description ? CString(description) : CString();
    return dc;
}

void CEnhMetaFile::CloseDC()
{
    if (!m_pDC) return;
    HENHMETAFILE h = m_pDC->CloseEnhanced();
    delete m_pDC;
    m_pDC = nullptr;
    // The held picture is replaced only when closing gave a new one. The frames are zeroed because
    // they described the old picture; they are not worked out for a recorded one.
    if (h) {
        if (m_hMetaFile) ::DeleteEnhMetaFile(m_hMetaFile);
        m_hMetaFile = h;
        m_rcFramePixels = RECT{};
        m_rcFrameHimetric = RECT{};
    }
}

void CEnhMetaFile::Release()
{
    delete m_pDC;  // closes and discards a recording under way
    m_pDC = nullptr;
    if (m_hMetaFile) ::DeleteEnhMetaFile(m_hMetaFile);
    m_hMetaFile = nullptr;
    m_rcFramePixels = RECT{};
    m_rcFrameHimetric = RECT{};
}

// The caller becomes the owner of the handle. The frames and the description stay as they were, so
// they can still be read afterwards.
HENHMETAFILE CEnhMetaFile::Detach()
{
    HENHMETAFILE h = m_hMetaFile;
    m_hMetaFile = nullptr;
    return h;
}

void CEnhMetaFile::FramePixelsFromHimetric()
{
    // Scales by screen size: with 1920 pixels over 50000 units, 2500 becomes 2500 * 1920 / 50000 =
    // 96 pixels. The product is formed in 64 bits because it can exceed a LONG, and a screen size
    // of zero gives 0 instead of a division by zero.
    auto px = [](LONG v, LONG pixels, LONG himetric) { return himetric ? static_cast<LONG>(static_cast<long long>(v) * pixels / himetric) : 0; };
    m_rcFramePixels = RECT{px(m_rcFrameHimetric.left, m_screenPixels.cx, m_screenHimetric.cx),
                           px(m_rcFrameHimetric.top, m_screenPixels.cy, m_screenHimetric.cy),
                           px(m_rcFrameHimetric.right, m_screenPixels.cx, m_screenHimetric.cx),
                           px(m_rcFrameHimetric.bottom, m_screenPixels.cy, m_screenHimetric.cy)};
}

namespace {
// Reads byte by byte, so the position in the data need not be aligned.
uint32_t Le32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

HENHMETAFILE CEnhMetaFile::LoadFromMemory(const BYTE* data, size_t size)
{
    // The old picture goes first, so a null return means that the object holds no picture.
    if (m_hMetaFile) ::DeleteEnhMetaFile(m_hMetaFile);
    m_hMetaFile = nullptr;
    if (!data) return nullptr;

    // 1. an enhanced metafile: no more bytes than were given
    if (size >= 52 && Le32(data + 40) == ENHMETA_SIGNATURE) {
        uint32_t claimed = Le32(data + 48);
        if (claimed > size) return nullptr;
        m_description.Empty();
        m_hMetaFile = ::SetEnhMetaFileBits(claimed, data);
        if (!m_hMetaFile) return nullptr;
        ENHMETAHEADER h;
        ::GetEnhMetaFileHeader(m_hMetaFile, sizeof h, &h);
        m_rcFrameHimetric = h.rclFrame;
        FramePixelsFromHimetric();
        if (h.nDescription && h.offDescription) {
            // The buffer is one character longer than the description and zeroed, so the text is
            // terminated in any case. Going through c_str() keeps what precedes the first null:
            // "app\0picture\0\0" leaves "app".
            std::vector<char16_t> text(h.nDescription + 1, 0);
            UINT n = ::GetEnhMetaFileDescriptionW(m_hMetaFile, h.nDescription, text.data());
            if (n != static_cast<UINT>(GDI_ERROR)) m_description = CString(std::u16string(text.data(), std::min<size_t>(n, h.nDescription)).c_str());
        }
        return m_hMetaFile;
    }

    // 2. a placeable Windows metafile
    PLACEABLEHEADER ph;
    if (GdiReadPlaceableHeader(data, size, &ph)) {
        // The placeable header takes 22 bytes, and the size field of the metafile header behind it
        // ends 10 bytes further on. This check also keeps size - 22 below from wrapping around.
        if (ph.inch == 0 || size < 22 + 10) return nullptr;  // no scale: the picture cannot be sized
        // The metafile header counts its size in 16-bit words, hence the doubling.
        size_t bytes = size_t(Le32(data + 22 + 6)) * 2;
        if (bytes > size - 22) return nullptr;
        m_hMetaFile = ::SetWinMetaFileBits(static_cast<UINT>(bytes), data + 22, nullptr, nullptr);
        if (!m_hMetaFile) return nullptr;
        m_description = u"WMF - Aldus Format";
        // inch is the number of units per inch, and an inch is 2540 units of 0.01 mm. A width of
        // 2880 at 1440 per inch gives 2880 * 2540 / 1440 = 5080, or 50.8 mm.
        m_rcFrameHimetric = RECT{0, 0, (ph.right - ph.left) * 2540 / ph.inch, (ph.bottom - ph.top) * 2540 / ph.inch};
        FramePixelsFromHimetric();
        return m_hMetaFile;
    }

    // 3. a metafile picture record names a metafile handle, which data from outside never does
    // here; then a plain Windows metafile
    if (size < 10) return nullptr;
    size_t bytes = size_t(Le32(data + 6)) * 2;
    if (bytes > size) return nullptr;
    m_hMetaFile = ::SetWinMetaFileBits(static_cast<UINT>(bytes), data, nullptr, nullptr);
    if (!m_hMetaFile) return nullptr;
    m_description = u"Windows 3.x MetaFile";
    // A plain metafile carries no physical size, so the whole screen serves as its frame.
    m_rcFramePixels = RECT{0, 0, m_screenPixels.cx, m_screenPixels.cy};
    m_rcFrameHimetric = RECT{0, 0, m_screenHimetric.cx, m_screenHimetric.cy};
    return m_hMetaFile;
}

HENHMETAFILE CEnhMetaFile::LoadFromResource(UINT id, LPCTSTR type) { return LoadFromResource(MAKEINTRESOURCE(id), type); }

HENHMETAFILE CEnhMetaFile::LoadFromResource(LPCTSTR name, LPCTSTR type)
{
    CResourceData res;
    if (!res.Load(name, type)) return nullptr;  // a resource that cannot be loaded reported 61706
    return LoadFromMemory(res.GetData(), res.GetSize());
}

BOOL CEnhMetaFile::SaveToFile(LPCTSTR path, BOOL report)
{
    // Declared outside the block because path points into its text until the file is opened.
    CString chosen;
    if (!path) {
        CString filter;
        filter.LoadString(IDS_METAFILE_FILTER);
        CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
        if (dlg.DoModal() != IDOK) return FALSE;
        chosen = dlg.GetPathName();
        path = chosen;
    }
    std::vector<BYTE> bytes;
    if (m_hMetaFile) {
        // The first call, without a buffer, asks for the size; the second fetches the bytes. With
        // no picture held the vector stays empty and a file of zero length is written.
        bytes.resize(::GetEnhMetaFileBits(m_hMetaFile, 0, nullptr));
        ::GetEnhMetaFileBits(m_hMetaFile, static_cast<UINT>(bytes.size()), bytes.data());
    }
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &error)) {
        if (report) error.ReportError();
        return FALSE;
    }
    // Open reports failure by its result, Write and Close by an exception. Close is inside the
    // block because buffered data may fail to reach the file only then.
    try {
        if (!bytes.empty()) file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        file.Close();
    } catch (const CFileException&) {
        if (report) AfxMessageBox(IDS_CANNOT_WRITE_FILE);
        return FALSE;
    }
    return TRUE;
}

BOOL CEnhMetaFile::CopyToClipboard(BOOL emptyFirst, CWnd* owner)
{
    // Once SetData succeeds the system owns the handle, so this object must not keep it and delete
    // it later. With no picture the clipboard is not even opened.
    HENHMETAFILE h = Detach();
    if (!h) return FALSE;
    CClipboard clip;
    if (!clip.Open(owner) || !clip.SetData(CF_ENHMETAFILE, h, emptyFirst)) {
        // not taken: the picture is gone either way, and not leaked
        ::DeleteEnhMetaFile(h);
        return FALSE;
    }
    return TRUE;
}

// ---- CClipboard

CClipboard::~CClipboard()
{
    if (m_open) ::CloseClipboard();
}

BOOL CClipboard::Open(CWnd* wnd)
{
    if (m_open) return TRUE;
    if (!wnd) wnd = AfxGetMainWnd();
    m_open = ::OpenClipboard(wnd ? wnd->m_hWnd : nullptr) != FALSE;
    return m_open;
}

// Passing emptyFirst clears the formats already there, so when several are placed only the first
// call may set it. On success the system owns data; on failure the caller still has to free it.
BOOL CClipboard::SetData(UINT format, void* data, BOOL emptyFirst)
{
    if (!m_open && !Open()) return FALSE;
    if (emptyFirst) ::EmptyClipboard();
    return ::SetClipboardData(format, data) != nullptr;
}

BOOL CClipboard::GetText(CString& text)
{
    if (!m_open && !Open()) return FALSE;
    if (::IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        if (HGLOBAL h = ::GetClipboardData(CF_UNICODETEXT)) {
            auto* p = static_cast<const char16_t*>(::GlobalLock(h));
            // GlobalSize counts bytes, so half of it bounds the search for the terminator, and a
            // block without one is read to its end. The handle belongs to the clipboard and is
            // therefore unlocked but not freed.
            size_t n = ::GlobalSize(h) / 2, len = 0;
            while (p && len < n && p[len]) ++len;
            text = CString(std::u16string(p, len).c_str());
            ::GlobalUnlock(h);
            return TRUE;
        }
    }
    if (::IsClipboardFormatAvailable(CF_TEXT)) {
        if (HGLOBAL h = ::GetClipboardData(CF_TEXT)) {
            auto* p = static_cast<const char*>(::GlobalLock(h));
            size_t len = p ? strnlen(p, ::GlobalSize(h)) : 0;
            text = CString::FromCodePage(std::string_view(p, len), 0);
            ::GlobalUnlock(h);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CClipboard::SetText(const CString& text, BOOL alsoAnsi)
{
    // Empty text is refused before the clipboard is opened, so its contents survive.
    if (text.IsEmpty()) return FALSE;
    if (!m_open && !Open()) return FALSE;
    const std::u16string& s = text.str();
    // Room for the terminator is included: "ab" takes (2 + 1) * 2 = 6 bytes.
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, (s.size() + 1) * 2);
    if (!h) return FALSE;
    std::memcpy(::GlobalLock(h), s.c_str(), (s.size() + 1) * 2);
    ::GlobalUnlock(h);
    BOOL ok = SetData(CF_UNICODETEXT, h, TRUE);
    if (!ok) ::GlobalFree(h);
    if (ok && alsoAnsi) {
        std::string a = text.ToCodePage(0);
        HGLOBAL ha = ::GlobalAlloc(GMEM_MOVEABLE, a.size() + 1);
        std::memcpy(::GlobalLock(ha), a.c_str(), a.size() + 1);
        ::GlobalUnlock(ha);
        // FALSE here, or the Unicode text placed just before would be emptied again.
        ok = SetData(CF_TEXT, ha, FALSE);
        if (!ok) ::GlobalFree(ha);
    }
    return ok;
}

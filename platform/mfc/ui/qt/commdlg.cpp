// Common dialogs over the toolkit's dialogs, and the clipboard.
#include "platform/mfc/ui/commdlg.h"

#include "platform/gdi/metafile.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/qt/core.h"

#include <algorithm>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>
#include <map>
#include <mutex>

using namespace mfcui;

namespace {
// Runs the file, colour and folder dialogs and provides the Windows clipboard and global memory
// calls on top of Qt. Each dialog asks g_hook first when one is set and takes its answer instead
// of showing a window. Memory handles are the addresses of registered blocks, and clipboard text
// and picture records travel in them. SetClipboardData turns a Windows format into MIME data for
// the Qt clipboard; GetClipboardData turns it back into a handle, which g_clipData keeps until the
// clipboard is emptied or the same format is read again. Both need OpenClipboard first.
CommonDialogHook g_hook;
}

// Replaces the earlier hook; an empty one brings the toolkit's dialogs back.
void AfxSetCommonDialogHook(CommonDialogHook hook) { g_hook = std::move(hook); }
// Gives out the stored hook itself, not a copy, so a caller sees later replacements too.
CommonDialogHook& CommonDialogHookRef() { return g_hook; }

// Shared by the colour dialogs that keep the constructor's pointer, so colours mixed in one are
// offered in the next.
COLORREF CColorDialog::c_CustColors[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                           RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                           RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                           RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};

// Splits at the bars and pairs the parts up. "Text|*.txt|All|*.*||" gives five parts, the last one
// empty, and so two pairs; a part left without a partner is dropped. Null gives an empty list.
std::vector<std::pair<CString, CString>> CFileDialog::ParseFilter(LPCTSTR filter)
{
    std::vector<std::pair<CString, CString>> out;
    if (!filter) return out;
    CString f = filter;
    int start = 0;
    std::vector<CString> parts;
    for (;;) {
        int bar = f.Find(u'|', start);
        if (bar < 0) {
            if (start < f.GetLength()) parts.push_back(f.Mid(start));
            break;
        }
        parts.push_back(f.Mid(start, bar - start));
        start = bar + 1;
    }
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].IsEmpty() && parts[i + 1].IsEmpty()) break;  // "||" ends the list
        out.push_back({parts[i], parts[i + 1]});
    }
    return out;
}

// Null strings become empty ones, so the later code tests just for emptiness. The filter stays
// unparsed until DoModal.
CFileDialog::CFileDialog(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent)
    : m_bOpen(open), m_defExt(defExt ? defExt : u""), m_fileName(fileName ? fileName : u""), m_filter(filter ? filter : u""),
      m_pParent(parent)
{
    m_ofn.Flags = flags;
}

// Builds Qt's form of the filter list: "Text (*.txt)" with the patterns "*.txt;*.log" becomes
// "Text (*.txt *.log)". Text from the first parenthesis on is cut and written anew from the
// patterns, since Qt reads them from there.
static QString QtFilter(const std::vector<std::pair<CString, CString>>& f)
{
    QStringList list;
    for (auto& [desc, pat] : f) {
        QString p = QStr(pat.str());
        p.replace(';', ' ');
        QString d = QStr(desc.str());
        // a description that already shows its patterns keeps them
        list << (d.contains('(') ? d.left(d.indexOf('(')).trimmed() : d) + " (" + p + ")";
    }
    return list.join(";;");
}

INT_PTR CFileDialog::DoModal()
{
    EnsureApp();
    // Cleared before anything is shown, so after a cancel the path getters return empty strings
    // instead of the previous choice.
    m_files.clear();
    auto filters = ParseFilter(m_filter);
    CString title = m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : CString();
    CString initial = m_ofn.lpstrInitialDir ? CString(m_ofn.lpstrInitialDir) : CString();
    // The folder and the proposed name are joined into one path, "/a" and "b.txt" to "/a/b.txt"; a
    // name alone is used as it is.
    if (!m_fileName.IsEmpty()) {
        CString f = m_fileName;
        f.Replace(u'\\', u'/');
        initial = initial.IsEmpty() ? f : initial + u"/" + f;
    }
    bool multi = m_ofn.Flags & OFN_ALLOWMULTISELECT;
    m_curSpec.Empty();
    m_curFolder.Empty();
    if (g_hook) {
        CommonDialogRequest r;
        r.kind = m_bOpen ? u"open" : u"save";
        r.title = title;
        r.initial = initial;
        r.filters = filters;
        r.multiSelect = multi;
        r.flags = m_ofn.Flags;
        r.defExt = m_defExt;
        CommonDialogAnswer a;
        // Set beforehand, so a hook that does not touch the filter index leaves it as it was.
        a.filterIndex = static_cast<int>(m_ofn.nFilterIndex);
        // An accepted answer without files counts as a cancel.
        if (!g_hook(r, a) || a.files.empty()) return IDCANCEL;
        // Lets OnFileNameChange run as it would for a choice in the real dialog, with m_curSpec
        // and m_curFolder filled while m_files is still empty.
        SelectionChanged(a.files);
        m_files = a.files;
        m_ofn.nFilterIndex = static_cast<DWORD>(a.filterIndex);
    } else {
        QFileDialog d(TopWidgetForOwner(m_pParent ? m_pParent->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr)));
        d.setWindowTitle(QStr(title.str()));
        d.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        d.setFileMode(m_bOpen ? (multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile) : QFileDialog::AnyFile);
        if (!filters.empty()) {
            d.setNameFilters(QtFilter(filters).split(";;"));
            // The Windows index counts from 1, so 1 selects element 0. Zero or an index past the
            // end leaves the dialog's own selection.
            int idx = static_cast<int>(m_ofn.nFilterIndex) - 1;
            if (idx >= 0 && idx < static_cast<int>(filters.size())) d.selectNameFilter(d.nameFilters()[idx]);
        }
        if (!m_defExt.IsEmpty()) d.setDefaultSuffix(QStr(m_defExt.str()));
        // Qt asks before overwriting unless told not to, so the option is set when the flag is
        // missing.
        if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) d.setOption(QFileDialog::DontConfirmOverwrite);
        if (m_ofn.Flags & OFN_NODEREFERENCELINKS) d.setOption(QFileDialog::DontResolveSymlinks);
        // Keeps m_curSpec and m_curFolder up to date while the user moves through the files, so an
        // override of OnFileNameChange can read them.
        QObject::connect(&d, &QFileDialog::currentChanged, [this](const QString& path) {
            SelectionChanged({CString(U16(path))});
        });
        if (!initial.IsEmpty()) {
            // The initial path may be a folder or a file: a folder is opened, a file has its
            // folder opened and its name proposed.
            QFileInfo fi(QStr(initial.str()));
            if (fi.isDir()) d.setDirectory(fi.absoluteFilePath());
            else {
                d.setDirectory(fi.absolutePath());
                d.selectFile(fi.fileName());
            }
        }
        if (d.exec() != QDialog::Accepted) return IDCANCEL;
        for (const QString& f : d.selectedFiles()) m_files.push_back(CString(U16(f)));
        // Back to counting from 1; a filter that is not found gives -1 + 1 = 0.
        m_ofn.nFilterIndex = static_cast<DWORD>(d.nameFilters().indexOf(d.selectedNameFilter()) + 1);
    }
    // a saved name without an extension gets the default one
    if (!m_bOpen && !m_defExt.IsEmpty())
        for (CString& f : m_files) {
            // The dot is looked for after the last slash, so one in a folder name does not count:
            // "/a.b/name" with "txt" becomes "/a.b/name.txt". This covers the hook's answers too.
            int slash = f.ReverseFind(u'/');
            if (f.Mid(slash + 1).Find(u'.') < 0) f += u"." + m_defExt;
        }
    return m_files.empty() ? IDCANCEL : IDOK;
}

// Reports no error, so a caller that asks after IDCANCEL takes it as the user's cancel.
DWORD CommDlgExtendedError() { return 0; }

// Rebuilds the current selection in the Windows form. The paths "/a/x.txt" and "/a/y.txt" give the
// folder "/a" and the names "x.txt" "y.txt", each in quotes; a single name stays without them. The
// folder comes from the first path that yields one, and a file directly in the root gives "/".
void CFileDialog::SelectionChanged(const std::vector<CString>& paths)
{
    m_curSpec.Empty();
    m_curFolder.Empty();
    for (const CString& p : paths) {
        int slash = p.ReverseFind(u'/');
        if (m_curFolder.IsEmpty() && slash >= 0) m_curFolder = slash == 0 ? CString(u"/") : p.Left(slash);
        CString name = p.Mid(slash + 1);
        if (paths.size() > 1) name = u"\"" + name + u"\"";
        if (!m_curSpec.IsEmpty()) m_curSpec += u" ";
        m_curSpec += name;
    }
    OnFileNameChange();
}

CString CFileDialog::GetPathName() const { return m_files.empty() ? CString() : m_files.front(); }
CString CFileDialog::GetFileName() const
{
    CString p = GetPathName();
    return p.Mid(p.ReverseFind(u'/') + 1);
}
// Takes what follows the last dot: "a.tar.gz" gives "gz", and GetFileTitle gives "a.tar". A name
// without a dot has an empty extension and is its own title.
CString CFileDialog::GetFileExt() const
{
    CString n = GetFileName();
    int dot = n.ReverseFind(u'.');
    return dot < 0 ? CString() : n.Mid(dot + 1);
}
CString CFileDialog::GetFileTitle() const
{
    CString n = GetFileName();
    int dot = n.ReverseFind(u'.');
    return dot < 0 ? n : n.Left(dot);
}
CString CFileDialog::GetFolderPath() const
{
    CString p = GetPathName();
    int slash = p.ReverseFind(u'/');
    return slash < 0 ? CString() : p.Left(slash);
}
// A position is the file's index counted from 1 and stored as a pointer, so that null can mean the
// end.
void* CFileDialog::GetStartPosition() const { return m_files.empty() ? nullptr : reinterpret_cast<void*>(uintptr_t(1)); }
// With three files the position runs 1, 2, 3 and then null, set together with the last name. A
// null position or one past the end returns an empty string and leaves null.
CString CFileDialog::GetNextPathName(void*& pos) const
{
    auto i = reinterpret_cast<uintptr_t>(pos);
    if (i == 0 || i > m_files.size()) {
        pos = nullptr;
        return CString();
    }
    CString r = m_files[i - 1];
    pos = i < m_files.size() ? reinterpret_cast<void*>(i + 1) : nullptr;
    return r;
}

CColorDialog::CColorDialog(COLORREF init, DWORD flags, CWnd* parent) : m_pParent(parent)
{
    // The initial colour also stays as the result when the dialog is cancelled.
    m_cc.rgbResult = init;
    m_cc.Flags = flags | CC_RGBINIT;
    m_cc.lpCustColors = c_CustColors;
}

INT_PTR CColorDialog::DoModal()
{
    EnsureApp();
    // The caller's array must hold 16 colours, as it is read and written in full; null falls back
    // to the shared one.
    COLORREF* cust = m_cc.lpCustColors ? m_cc.lpCustColors : c_CustColors;
    if (g_hook) {
        CommonDialogRequest r;
        r.kind = u"color";
        CommonDialogAnswer a;
        a.colour = m_cc.rgbResult;
        std::copy_n(cust, 16, a.customColours);
        bool ok = g_hook(r, a);
        // Custom colours are copied back before the cancel test, so they are kept even when no
        // colour was chosen. The toolkit path does the same.
        std::copy_n(a.customColours, 16, cust);
        if (!ok) return IDCANCEL;
        m_cc.rgbResult = a.colour;
        return IDOK;
    }
    // Qt keeps one set of custom colours for the whole program, so the set is loaded before the
    // dialog runs and read back afterwards.
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, FromColorRef(cust[i]));
    QColorDialog d(FromColorRef(m_cc.rgbResult), TopWidgetForOwner(m_pParent ? m_pParent->m_hWnd : nullptr));
    int r = d.exec();
    for (int i = 0; i < 16; ++i) cust[i] = ToColorRef(QColorDialog::customColor(i));
    if (r != QDialog::Accepted) return IDCANCEL;
    m_cc.rgbResult = ToColorRef(d.selectedColor());
    return IDOK;
}

// Returns the chosen folder, or no value on cancel or when nothing was selected. The hook gets the
// title and the initial folder, but not the root.
std::optional<CString> AfxChooseFolder(HWND owner, const CString& title, const CString& initial, const CString& root,
                                       bool allowNewFolder)
{
    EnsureApp();
    if (g_hook) {
        CommonDialogRequest r;
        r.kind = u"folder";
        r.title = title;
        r.initial = initial;
        CommonDialogAnswer a;
        if (!g_hook(r, a) || a.files.empty()) return std::nullopt;
        return a.files.front();
    }
    QFileDialog d(TopWidgetForOwner(owner));
    d.setWindowTitle(QStr(title.str()));
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly);
    d.setOption(QFileDialog::DontUseNativeDialog, !allowNewFolder);
    if (!root.IsEmpty()) d.setDirectory(QStr(root.str()));
    // Set after the root, so an initial folder wins as the place where the dialog opens.
    if (!initial.IsEmpty()) d.setDirectory(QStr(initial.str()));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    return CString(U16(d.selectedFiles().front()));
}

// ---- memory blocks and the clipboard ------------------------------------------------------------

namespace {
struct Block
{
    std::vector<BYTE> bytes;
};
// Guards g_blocks, since the memory calls, unlike OpenClipboard, do not ask for the UI thread. The
// contents of a block are not guarded.
std::mutex g_memLock;
std::map<void*, std::unique_ptr<Block>> g_blocks;

HWND g_clipOwner = nullptr;
bool g_clipOpen = false;
// One handle per format at most. Closing the clipboard does not free them.
std::map<UINT, void*> g_clipData;  // what we handed out, owned by the clipboard
}  // namespace

// Gives a zeroed block whose data address serves as the handle. A size of 0 becomes 1, so that
// there is an address to use as the key. Moving the owner into the map leaves the buffer where it
// is, so the address stays valid.
HGLOBAL GlobalAlloc(UINT, size_t n)
{
    auto b = std::make_unique<Block>();
    b->bytes.assign(std::max<size_t>(n, 1), 0);
    void* key = b->bytes.data();
    std::lock_guard lk(g_memLock);
    g_blocks[key] = std::move(b);
    return key;
}
// The handle is already the address, so locking just checks that it is registered; an unknown or
// freed handle gives null. There is no lock count to balance.
void* GlobalLock(HGLOBAL m)
{
    std::lock_guard lk(g_memLock);
    return g_blocks.count(m) ? m : nullptr;
}
BOOL GlobalUnlock(HGLOBAL) { return TRUE; }
size_t GlobalSize(HGLOBAL m)
{
    std::lock_guard lk(g_memLock);
    auto it = g_blocks.find(m);
    return it == g_blocks.end() ? 0 : it->second->bytes.size();
}
// As in Windows, null means success; a handle that is unknown or already freed comes back
// unchanged.
HGLOBAL GlobalFree(HGLOBAL m)
{
    std::lock_guard lk(g_memLock);
    return g_blocks.erase(m) ? nullptr : m;
}

namespace {

// Media types other desktop programs know the pictures by; the picture record's mapping travels
// beside the Windows metafile under a type of our own.
const QString kEmfType = QStringLiteral("image/emf");
const QString kWmfType = QStringLiteral("image/wmf");
const QString kPictType = QStringLiteral("application/x-praxium-metafilepict");

// Releases a handle in the way its format needs. A metafile picture is a block that holds a second
// handle, which has to be deleted before the block that names it is gone.
void FreeClip(UINT fmt, void* p)
{
    if (fmt == CF_BITMAP) ::DeleteObject(static_cast<HGDIOBJ>(p));
    else if (fmt == CF_ENHMETAFILE) DeleteEnhMetaFile(static_cast<HENHMETAFILE>(p));
    else {
        if (fmt == CF_METAFILEPICT) {
            if (auto* mp = static_cast<METAFILEPICT*>(GlobalLock(p)); mp && GlobalSize(p) >= sizeof(METAFILEPICT))
                DeleteMetaFile(mp->hMF);
        }
        GlobalFree(p);
    }
}

// Asks for the size first and then for the bytes. An empty result is the sign of failure that
// SetClipboardData tests for.
QByteArray EnhBytesOf(HENHMETAFILE emf)
{
    UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
    QByteArray a(static_cast<qsizetype>(n), '\0');
    GetEnhMetaFileBits(emf, n, reinterpret_cast<BYTE*>(a.data()));
    return a;
}

// The picture as pixels for programs that take no metafiles: its frame at the screen's resolution.
QImage RenderEnh(HENHMETAFILE emf)
{
    ENHMETAHEADER h;
    if (!GetEnhMetaFileHeader(emf, sizeof h, &h)) return QImage();
    // The frame is in hundredths of a millimetre, 2540 to the inch: a width of 10000 at 96 dpi
    // gives 377 pixels. Empty frames and sides over 8192 pixels give a null image, and the callers
    // then offer the picture without pixels.
    int dpi = GdiGetScreenDpi();
    int w = static_cast<int>((h.rclFrame.right - h.rclFrame.left) * dpi / 2540);
    int hh = static_cast<int>((h.rclFrame.bottom - h.rclFrame.top) * dpi / 2540);
    if (w <= 0 || hh <= 0 || w > 8192 || hh > 8192) return QImage();
    QImage img(w, hh, QImage::Format_RGB32);
    // A metafile may leave its background unpainted, so the image starts out white.
    img.fill(Qt::white);
    HDC dc = QtCreateImageDC(&img);
    RECT rc{0, 0, w, hh};
    PlayEnhMetaFile(dc, emf, &rc);
    DeleteDC(dc);
    return img;
}

// A Windows metafile from an enhanced one: its records played into a Windows-metafile recorder,
// in hundredths of a millimetre.
HMETAFILE EnhToWmf(HENHMETAFILE emf, LONG* xExt, LONG* yExt)
{
    ENHMETAHEADER h;
    if (!GetEnhMetaFileHeader(emf, sizeof h, &h)) return nullptr;
    *xExt = h.rclFrame.right - h.rclFrame.left;
    *yExt = h.rclFrame.bottom - h.rclFrame.top;
    HDC dc = CreateMetaFileW(nullptr);
    // The mapping mode comes before the extents, because a fixed mode would ignore them. Window
    // and target rectangle both have the frame's size, so one logical unit is a hundredth of a
    // millimetre.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, *xExt, *yExt, nullptr);
    RECT rc{0, 0, *xExt, *yExt};
    PlayEnhMetaFile(dc, emf, &rc);
    // Closing ends the recording and uses up the device context; the caller owns the metafile.
    return CloseMetaFile(dc);
}

}  // namespace

static void DropClipData()
{
    for (auto& [fmt, p] : g_clipData) FreeClip(fmt, p);
    g_clipData.clear();
}

// Fails while the clipboard is already open, even for the same owner, and outside the UI thread,
// so each success needs one CloseClipboard.
BOOL OpenClipboard(HWND owner)
{
    EnsureApp();
    if (g_clipOpen || !IsUiThread()) return FALSE;
    g_clipOpen = true;
    g_clipOwner = owner;
    return TRUE;
}

BOOL CloseClipboard()
{
    if (!g_clipOpen) return FALSE;
    g_clipOpen = false;
    return TRUE;
}

// Handles given out earlier by GetClipboardData are freed here and must not be used afterwards.
BOOL EmptyClipboard()
{
    if (!g_clipOpen) return FALSE;
    QGuiApplication::clipboard()->clear();
    DropClipData();
    return TRUE;
}

// On success the data is consumed and freed here, and its handle comes back just as a sign of
// success. On null the caller still owns it.
void* SetClipboardData(UINT format, void* data)
{
    if (!g_clipOpen || !data) return nullptr;
    QClipboard* cb = QGuiApplication::clipboard();
    auto* mime = new QMimeData;
    // Setting new MIME data replaces the old as a whole, so the existing formats are copied over
    // first. That lets a program offer text and a picture one after the other.
    if (const QMimeData* old = cb->mimeData()) {
        for (const QString& f : old->formats()) mime->setData(f, old->data(f));
        if (old->hasImage()) mime->setImageData(old->imageData());
    }
    switch (format) {
    case CF_UNICODETEXT: {
        // The text ends at its terminator or at the end of the block, whichever comes first, so a
        // missing terminator does not read past the block.
        size_t n = GlobalSize(data) / 2;
        auto* p = static_cast<const char16_t*>(GlobalLock(data));
        size_t len = 0;
        while (len < n && p[len]) ++len;
        mime->setText(QString::fromUtf16(p, static_cast<qsizetype>(len)));
        GlobalFree(data);
        break;
    }
    case CF_TEXT: {
        size_t n = GlobalSize(data);
        auto* p = static_cast<const char*>(GlobalLock(data));
        size_t len = strnlen(p, n);
        CString t = CString::FromCodePage(std::string_view(p, len), 0);
        mime->setText(QStr(t.str()));
        GlobalFree(data);
        break;
    }
    case CF_BITMAP: {
        QImage* img = QtBitmapImage(static_cast<HBITMAP>(data));
        if (!img) {
            delete mime;
            return nullptr;
        }
        mime->setImageData(*img);
        ::DeleteObject(static_cast<HGDIOBJ>(data));
        break;
    }
    case CF_ENHMETAFILE: {
        auto emf = static_cast<HENHMETAFILE>(data);
        QByteArray bytes = EnhBytesOf(emf);
        if (bytes.isEmpty()) {
            delete mime;
            return nullptr;
        }
        mime->setData(kEmfType, bytes);
        // The Windows-metafile forms carried over belong to an earlier picture, and
        // GetClipboardData would prefer them when asked for CF_METAFILEPICT.
        mime->removeFormat(kWmfType);
        mime->removeFormat(kPictType);
        QImage img = RenderEnh(emf);
        if (!img.isNull()) mime->setImageData(img);
        DeleteEnhMetaFile(emf);
        break;
    }
    case CF_METAFILEPICT: {
        auto* mp = static_cast<METAFILEPICT*>(GlobalLock(data));
        // A handle that is no block, a block that is too small and a metafile without bytes all
        // end up as 0 and are refused.
        UINT n = mp && GlobalSize(data) >= sizeof(METAFILEPICT) ? GetMetaFileBitsEx(mp->hMF, 0, nullptr) : 0;
        if (!n) {
            delete mime;
            return nullptr;
        }
        std::vector<BYTE> wmf(n);
        GetMetaFileBitsEx(mp->hMF, n, wmf.data());
        // other programs read a Windows metafile with the placeable header
        LONG inch = 1440;
        // Converts hundredths of a millimetre to units of 1440 to the inch: 2540 becomes 1440.
        // Extents of zero or less give no size and are written as 0.
        LONG right = mp->xExt > 0 ? mp->xExt * inch / 2540 : 0, bottom = mp->yExt > 0 ? mp->yExt * inch / 2540 : 0;
        BYTE head[22] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0};
        head[10] = static_cast<BYTE>(right & 0xFF);
        head[11] = static_cast<BYTE>((right >> 8) & 0xFF);
        head[12] = static_cast<BYTE>(bottom & 0xFF);
        head[13] = static_cast<BYTE>((bottom >> 8) & 0xFF);
        head[14] = static_cast<BYTE>(inch & 0xFF);
        head[15] = static_cast<BYTE>(inch >> 8);
        // Computed once the other header fields are filled in, as it depends on them.
        WORD sum = GdiPlaceableChecksum(head);
        head[20] = static_cast<BYTE>(sum & 0xFF);
        head[21] = static_cast<BYTE>(sum >> 8);
        QByteArray placeable(reinterpret_cast<const char*>(head), 22);
        placeable.append(reinterpret_cast<const char*>(wmf.data()), static_cast<qsizetype>(wmf.size()));
        mime->setData(kWmfType, placeable);
        // Keeps the mapping mode and the exact extents, which the placeable header cannot carry.
        // The three values make the 12 bytes that GetClipboardData checks for.
        int32_t rec[3] = {static_cast<int32_t>(mp->mm), static_cast<int32_t>(mp->xExt), static_cast<int32_t>(mp->yExt)};
        mime->setData(kPictType, QByteArray(reinterpret_cast<const char*>(rec), sizeof rec));
        mime->removeFormat(kEmfType);
        // A temporary enhanced metafile serves to render the pixels. It needs the picture record,
        // so the record is freed after this.
        HENHMETAFILE emf = SetWinMetaFileBits(n, wmf.data(), nullptr, mp);
        if (emf) {
            QImage img = RenderEnh(emf);
            if (!img.isNull()) mime->setImageData(img);
            DeleteEnhMetaFile(emf);
        }
        DeleteMetaFile(mp->hMF);
        GlobalFree(data);
        break;
    }
    default: delete mime; return nullptr;
    }
    // The clipboard takes ownership of the MIME data here; the failing paths before this delete it
    // themselves.
    cb->setMimeData(mime);
    return data;
}

// Works without opening the clipboard and looks at the formats without converting anything.
BOOL IsClipboardFormatAvailable(UINT format)
{
    EnsureApp();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return FALSE;
    if (format == CF_UNICODETEXT || format == CF_TEXT) return m->hasText();
    if (format == CF_BITMAP || format == CF_DIB) return m->hasImage();
    // each metafile form is also given as the other
    if (format == CF_ENHMETAFILE || format == CF_METAFILEPICT) return m->hasFormat(kEmfType) || m->hasFormat(kWmfType);
    return FALSE;
}

// Returns a handle that the clipboard owns: the caller copies what it needs and does not free it.
// Null means the clipboard is closed, the format is absent or the conversion failed.
void* GetClipboardData(UINT format)
{
    if (!g_clipOpen) return nullptr;
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return nullptr;
    // Records the new handle and frees the one given out before for this format, so reading a
    // format again ends the life of the earlier handle.
    auto keep = [&](void* p) {
        auto it = g_clipData.find(format);
        if (it != g_clipData.end()) FreeClip(format, it->second);
        g_clipData[format] = p;
        return p;
    };
    if ((format == CF_UNICODETEXT || format == CF_TEXT) && m->hasText()) {
        std::u16string t = U16(m->text());
        if (format == CF_UNICODETEXT) {
            // One extra character of two bytes holds the terminator, which c_str supplies to the
            // copy.
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (t.size() + 1) * 2);
            std::memcpy(GlobalLock(h), t.c_str(), (t.size() + 1) * 2);
            return keep(h);
        }
        std::string a = CString(t).ToCodePage(0);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, a.size() + 1);
        std::memcpy(GlobalLock(h), a.c_str(), a.size() + 1);
        return keep(h);
    }
    if (format == CF_ENHMETAFILE || format == CF_METAFILEPICT) {
        QByteArray emfBytes = m->data(kEmfType), wmfBytes = m->data(kWmfType), pictBytes = m->data(kPictType);
        METAFILEPICT pict{MM_ANISOTROPIC, 0, 0, nullptr};
        // Our own record, when present with its full 12 bytes, takes precedence over sizes worked
        // out from the placeable header.
        if (pictBytes.size() == 12) {
            int32_t rec[3];
            std::memcpy(rec, pictBytes.constData(), 12);
            pict = METAFILEPICT{rec[0], rec[1], rec[2], nullptr};
        }
        // the Windows metafile without its placeable header
        const BYTE* w = reinterpret_cast<const BYTE*>(wmfBytes.constData());
        size_t wn = static_cast<size_t>(wmfBytes.size());
        PLACEABLEHEADER ph;
        // Without our record the size comes from the header: a width of 1440 at 1440 units to the
        // inch gives 2540 hundredths of a millimetre. An inch value of 0 is skipped, as it would
        // be a division by zero.
        if (GdiReadPlaceableHeader(w, wn, &ph)) {
            if (pictBytes.size() != 12 && ph.inch)
                pict = METAFILEPICT{MM_ANISOTROPIC, (ph.right - ph.left) * 2540 / ph.inch, (ph.bottom - ph.top) * 2540 / ph.inch, nullptr};
            w += 22;
            wn -= 22;
        }
        // Each request prefers the form stored in its own kind and converts from the other when
        // that is missing.
        if (format == CF_ENHMETAFILE) {
            HENHMETAFILE emf = nullptr;
            if (!emfBytes.isEmpty())
                emf = SetEnhMetaFileBits(static_cast<UINT>(emfBytes.size()), reinterpret_cast<const BYTE*>(emfBytes.constData()));
            else if (wn)
                emf = SetWinMetaFileBits(static_cast<UINT>(wn), w, nullptr, &pict);
            return emf ? keep(emf) : nullptr;
        }
        HMETAFILE mf = nullptr;
        if (wn) mf = SetMetaFileBitsEx(static_cast<UINT>(wn), w);
        else if (!emfBytes.isEmpty()) {
            HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(emfBytes.size()), reinterpret_cast<const BYTE*>(emfBytes.constData()));
            if (emf) {
                // The extents are taken from the enhanced metafile's frame and replace those in
                // the record, matching the units the new metafile was recorded in.
                mf = EnhToWmf(emf, &pict.xExt, &pict.yExt);
                pict.mm = MM_ANISOTROPIC;
                DeleteEnhMetaFile(emf);
            }
        }
        if (!mf) return nullptr;
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
        // From here the block holds the metafile, and FreeClip later deletes both.
        pict.hMF = mf;
        std::memcpy(GlobalLock(h), &pict, sizeof pict);
        return keep(h);
    }
    if (format == CF_BITMAP && m->hasImage()) {
        QImage img = qvariant_cast<QImage>(m->imageData());
        return keep(QtCreateBitmapFromImage(img));
    }
    return nullptr;
}

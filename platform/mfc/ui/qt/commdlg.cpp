// Common dialogs over the toolkit's dialogs, and the clipboard.
#include "platform/mfc/ui/commdlg.h"

#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/ui/qt/core.h"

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
CommonDialogHook g_hook;
}

void AfxSetCommonDialogHook(CommonDialogHook hook) { g_hook = std::move(hook); }

COLORREF CColorDialog::c_CustColors[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                           RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                           RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                           RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};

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

CFileDialog::CFileDialog(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent)
    : m_bOpen(open), m_defExt(defExt ? defExt : u""), m_fileName(fileName ? fileName : u""), m_filter(filter ? filter : u""),
      m_pParent(parent)
{
    m_ofn.Flags = flags;
}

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
    m_files.clear();
    auto filters = ParseFilter(m_filter);
    CString title = m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : CString();
    CString initial = m_ofn.lpstrInitialDir ? CString(m_ofn.lpstrInitialDir) : CString();
    if (!m_fileName.IsEmpty()) {
        CString f = m_fileName;
        f.Replace(u'\\', u'/');
        initial = initial.IsEmpty() ? f : initial + u"/" + f;
    }
    bool multi = m_ofn.Flags & OFN_ALLOWMULTISELECT;
    if (g_hook) {
        CommonDialogRequest r;
        r.kind = m_bOpen ? u"open" : u"save";
        r.title = title;
        r.initial = initial;
        r.filters = filters;
        r.multiSelect = multi;
        CommonDialogAnswer a;
        a.filterIndex = static_cast<int>(m_ofn.nFilterIndex);
        if (!g_hook(r, a) || a.files.empty()) return IDCANCEL;
        m_files = a.files;
        m_ofn.nFilterIndex = static_cast<DWORD>(a.filterIndex);
    } else {
        QFileDialog d(TopWidgetForOwner(m_pParent ? m_pParent->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr)));
        d.setWindowTitle(QStr(title.str()));
        d.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        d.setFileMode(m_bOpen ? (multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile) : QFileDialog::AnyFile);
        if (!filters.empty()) {
            d.setNameFilters(QtFilter(filters).split(";;"));
            int idx = static_cast<int>(m_ofn.nFilterIndex) - 1;
            if (idx >= 0 && idx < static_cast<int>(filters.size())) d.selectNameFilter(d.nameFilters()[idx]);
        }
        if (!m_defExt.IsEmpty()) d.setDefaultSuffix(QStr(m_defExt.str()));
        if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) d.setOption(QFileDialog::DontConfirmOverwrite);
        if (!initial.IsEmpty()) {
            QFileInfo fi(QStr(initial.str()));
            if (fi.isDir()) d.setDirectory(fi.absoluteFilePath());
            else {
                d.setDirectory(fi.absolutePath());
                d.selectFile(fi.fileName());
            }
        }
        if (d.exec() != QDialog::Accepted) return IDCANCEL;
        for (const QString& f : d.selectedFiles()) m_files.push_back(CString(U16(f)));
        m_ofn.nFilterIndex = static_cast<DWORD>(d.nameFilters().indexOf(d.selectedNameFilter()) + 1);
    }
    // a saved name without an extension gets the default one
    if (!m_bOpen && !m_defExt.IsEmpty())
        for (CString& f : m_files) {
            int slash = f.ReverseFind(u'/');
            if (f.Mid(slash + 1).Find(u'.') < 0) f += u"." + m_defExt;
        }
    return m_files.empty() ? IDCANCEL : IDOK;
}

CString CFileDialog::GetPathName() const { return m_files.empty() ? CString() : m_files.front(); }
CString CFileDialog::GetFileName() const
{
    CString p = GetPathName();
    return p.Mid(p.ReverseFind(u'/') + 1);
}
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
void* CFileDialog::GetStartPosition() const { return m_files.empty() ? nullptr : reinterpret_cast<void*>(uintptr_t(1)); }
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
    m_cc.rgbResult = init;
    m_cc.Flags = flags | CC_RGBINIT;
    m_cc.lpCustColors = c_CustColors;
}

INT_PTR CColorDialog::DoModal()
{
    EnsureApp();
    COLORREF* cust = m_cc.lpCustColors ? m_cc.lpCustColors : c_CustColors;
    if (g_hook) {
        CommonDialogRequest r;
        r.kind = u"color";
        CommonDialogAnswer a;
        a.colour = m_cc.rgbResult;
        if (!g_hook(r, a)) return IDCANCEL;
        m_cc.rgbResult = a.colour;
        return IDOK;
    }
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, FromColorRef(cust[i]));
    QColorDialog d(FromColorRef(m_cc.rgbResult), TopWidgetForOwner(m_pParent ? m_pParent->m_hWnd : nullptr));
    int r = d.exec();
    for (int i = 0; i < 16; ++i) cust[i] = ToColorRef(QColorDialog::customColor(i));
    if (r != QDialog::Accepted) return IDCANCEL;
    m_cc.rgbResult = ToColorRef(d.selectedColor());
    return IDOK;
}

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
std::mutex g_memLock;
std::map<void*, std::unique_ptr<Block>> g_blocks;

HWND g_clipOwner = nullptr;
bool g_clipOpen = false;
std::map<UINT, void*> g_clipData;  // what we handed out, owned by the clipboard
}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t n)
{
    auto b = std::make_unique<Block>();
    b->bytes.assign(std::max<size_t>(n, 1), 0);
    void* key = b->bytes.data();
    std::lock_guard lk(g_memLock);
    g_blocks[key] = std::move(b);
    return key;
}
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
HGLOBAL GlobalFree(HGLOBAL m)
{
    std::lock_guard lk(g_memLock);
    return g_blocks.erase(m) ? nullptr : m;
}

static void DropClipData()
{
    for (auto& [fmt, p] : g_clipData) {
        if (fmt == CF_BITMAP) ::DeleteObject(static_cast<HGDIOBJ>(p));
        else GlobalFree(p);
    }
    g_clipData.clear();
}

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

BOOL EmptyClipboard()
{
    if (!g_clipOpen) return FALSE;
    QGuiApplication::clipboard()->clear();
    DropClipData();
    return TRUE;
}

void* SetClipboardData(UINT format, void* data)
{
    if (!g_clipOpen || !data) return nullptr;
    QClipboard* cb = QGuiApplication::clipboard();
    auto* mime = new QMimeData;
    if (const QMimeData* old = cb->mimeData()) {
        for (const QString& f : old->formats()) mime->setData(f, old->data(f));
        if (old->hasImage()) mime->setImageData(old->imageData());
    }
    switch (format) {
    case CF_UNICODETEXT: {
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
    default: delete mime; return nullptr;
    }
    cb->setMimeData(mime);
    return data;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    EnsureApp();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return FALSE;
    if (format == CF_UNICODETEXT || format == CF_TEXT) return m->hasText();
    if (format == CF_BITMAP || format == CF_DIB) return m->hasImage();
    return FALSE;
}

void* GetClipboardData(UINT format)
{
    if (!g_clipOpen) return nullptr;
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return nullptr;
    auto keep = [&](void* p) {
        auto it = g_clipData.find(format);
        if (it != g_clipData.end()) {
            if (format == CF_BITMAP) ::DeleteObject(static_cast<HGDIOBJ>(it->second));
            else GlobalFree(it->second);
        }
        g_clipData[format] = p;
        return p;
    };
    if ((format == CF_UNICODETEXT || format == CF_TEXT) && m->hasText()) {
        std::u16string t = U16(m->text());
        if (format == CF_UNICODETEXT) {
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (t.size() + 1) * 2);
            std::memcpy(GlobalLock(h), t.c_str(), (t.size() + 1) * 2);
            return keep(h);
        }
        std::string a = CString(t).ToCodePage(0);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, a.size() + 1);
        std::memcpy(GlobalLock(h), a.c_str(), a.size() + 1);
        return keep(h);
    }
    if (format == CF_BITMAP && m->hasImage()) {
        QImage img = qvariant_cast<QImage>(m->imageData());
        return keep(QtCreateBitmapFromImage(img));
    }
    return nullptr;
}

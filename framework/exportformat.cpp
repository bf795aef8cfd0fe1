#include "framework/exportformat.h"

#include "framework/dlgvalues.h"
#include "framework/helpers.h"
#include "resources/praxium/ids/framework_export.h"

// ---- formats

CExportFormat::~CExportFormat() = default;

void CExportFormat::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(1);
        ar << m_strPath;
    } else {
        LONG version;
        ar >> version;
        ar >> m_strPath;
    }
}

void CExportFormat::EditOptions(CWnd*) {}

namespace {

// One layout for both sizes: version 2 carries the base record, version 1 ends after the size.
void SerializeSized(CExportFormat& f, CArchive& ar, int& width, int& height)
{
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(2) << static_cast<LONG>(width) << static_cast<LONG>(height);
        f.CExportFormat::Serialize(ar);
        return;
    }
    LONG version, w, h;
    ar >> version >> w >> h;
    width = w;
    height = h;
    if (version >= 2) f.CExportFormat::Serialize(ar);
}

void EditSize(CWnd* parent, int kind, int& width, int& height)
{
    CExpSizeDialog dlg(kind, width, height, parent);
    if (dlg.DoModal() != IDOK) return;
    width = dlg.m_nWidth;
    height = dlg.m_nHeight;
}

}  // namespace

CExportFormatBmp::CExportFormatBmp(UINT nameId) { m_nNameId = nameId; }
void CExportFormatBmp::Serialize(CArchive& ar) { SerializeSized(*this, ar, m_nWidth, m_nHeight); }
void CExportFormatBmp::EditOptions(CWnd* parent) { EditSize(parent, 0, m_nWidth, m_nHeight); }

CExportFormatWmf::CExportFormatWmf(UINT nameId) { m_nNameId = nameId; }
void CExportFormatWmf::Serialize(CArchive& ar) { SerializeSized(*this, ar, m_nWidth, m_nHeight); }
void CExportFormatWmf::EditOptions(CWnd* parent) { EditSize(parent, 1, m_nWidth, m_nHeight); }

// ---- the export setup

CExport::~CExport()
{
    for (CExportFormat* f : m_formats) delete f;
    m_formats.clear();
}

void CExport::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(1) << static_cast<LONG>(m_nDestination) << static_cast<LONG>(m_nFormat);
    } else {
        LONG version, dest, index;
        ar >> version >> dest >> index;
        m_nDestination = dest;
        m_nFormat = index;
    }
    for (CExportFormat* f : m_formats) f->Serialize(ar);
}

CString GetName(const CExportFormat& format)
{
    CString s;
    s.LoadString(format.m_nNameId);
    int bar = s.Find(u'|');
    return bar < 0 ? s : s.Left(bar);
}

CString GetDefaultExtension(const CExportFormat& format)
{
    CString s;
    s.LoadString(format.m_nNameId);
    int bar = s.Find(u'|');
    if (bar < 0) return CString();
    CString rest = s.Mid(bar + 3);  // after "|*."
    int end = rest.Find(u'|');
    return end < 0 ? rest : rest.Left(end);
}

// ---- picture size

CExpSizeDialog::CExpSizeDialog(int kind, int width, int height, CWnd* parent)
    : CDialog(kind == 0 ? IDD_EXPORT_SIZE_PIXELS : IDD_EXPORT_SIZE_MM, parent), m_nKind(kind), m_nWidth(width), m_nHeight(height)
{
}

BOOL CExpSizeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemInt(IDC_EXPORT_WIDTH, static_cast<UINT>(m_nWidth), FALSE);
    SetDlgItemInt(IDC_EXPORT_HEIGHT, static_cast<UINT>(m_nHeight), FALSE);
    return TRUE;
}

void CExpSizeDialog::OnOK()
{
    int w = m_nWidth, h = m_nHeight;
    const UINT flags = RANGE_LOWER | RANGE_UPPER | RANGE_SELECT_ON_FAIL;
    if (!GetDlgInt(this, IDC_EXPORT_WIDTH, w, 10, 10, GetUpperLimit(), flags)) return;
    if (!GetDlgInt(this, IDC_EXPORT_HEIGHT, h, 10, 10, GetUpperLimit(), flags)) return;
    m_nWidth = w;
    m_nHeight = h;
    EndDialog(IDOK);
}

// ---- text writers

CTextOStream& InsertCString(CTextOStream& out, const CString& text)
{
    const std::u16string& s = text.str();
    return out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

CTextOStream& WriteTab(CTextOStream& out) { return out.put(u'\t').flush(); }
CTextOStream& WriteCrLf(CTextOStream& out) { return out.put(u'\r').put(u'\n').flush(); }

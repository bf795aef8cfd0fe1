/*
 * Keeps a view's export choices in live objects that the dialog edits directly and an archive
 * stores. CExport writes its own record and then has the formats write theirs in list order; the
 * same order gives the combo box index its meaning. CExportDialog puts a click or selection
 * straight into CExport and then calls UpdateData(FALSE), which brings the controls back in step
 * through DoDataExchange. Such changes are in effect before OK is pressed.
 */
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
        // The qualified name calls the base version directly. A virtual call would land in the
        // derived Serialize, which calls this function again without end.
        f.CExportFormat::Serialize(ar);
        return;
    }
    LONG version, w, h;
    ar >> version >> w >> h;
    width = w;
    height = h;
    // A version 1 record has no path, so m_strPath keeps its value and nothing beyond the record
    // is read.
    if (version >= 2) f.CExportFormat::Serialize(ar);
}

// Cancelling leaves width and height as they were.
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
        // The index is taken as stored; GetSelected checks its range and returns null when no such
        // format exists.
        m_nFormat = index;
    }
    // Neither a count nor a type is stored, so a list that differs from the one saved would read
    // the wrong records.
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
    // In "Chart as Picture|*.emf|" the bar is at 16, so the rest from 19 is "emf|", and cutting at
    // its bar leaves "emf".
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
    // Both values go into locals first, so a rejected height does not leave a new width behind. A
    // failed check returns without EndDialog and the dialog stays open.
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
    // Written by count, so a null character inside the text does not end the output.
    return out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

CTextOStream& WriteTab(CTextOStream& out) { return out.put(u'\t').flush(); }
CTextOStream& WriteCrLf(CTextOStream& out) { return out.put(u'\r').put(u'\n').flush(); }

// ---- the export dialog -----------------------------------------------------------------------

CExportDialog::CExportDialog(CExport* exportSetup, CWnd* parent) : CDialog(IDD_EXPORT, parent), m_pExport(exportSetup)
{
    m_wndFile.SetFileMode(0, nullptr, FALSE);
}

BOOL CExportDialog::OnInitDialog()
{
    // The list is filled before the base call, because that call runs DoDataExchange, and
    // DDX_CBIndex can select an entry only once it exists. Entries follow m_formats, so an entry's
    // position is its format index.
    if (CWnd* list = GetDlgItem(IDC_EXPORT_FORMAT))
        for (CExportFormat* f : m_pExport->m_formats)
            list->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(GetName(*f))));
    return CDialog::OnInitDialog();
}

void CExportDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_EXPORT_NAME, m_wndFile);
    DDX_CBIndex(dx, IDC_EXPORT_FORMAT, m_pExport->m_nFormat);
    DDX_Radio(dx, IDC_EXPORT_CLIPBOARD, m_pExport->m_nDestination);
    // Fetched after the index has been exchanged, so that on saving the path goes to the format
    // chosen in the list and not to the previous one.
    CExportFormat* format = m_pExport->GetSelected();
    bool toFile = m_pExport->m_nDestination == 1;
    if (!dx->m_bSaveAndValidate) {
        if (CWnd* w = GetDlgItem(IDC_EXPORT_SETTINGS)) w->EnableWindow(format && format->m_bHasOptions);
        if (CWnd* w = GetDlgItem(IDC_EXPORT_NAME_LABEL)) w->EnableWindow(toFile);
        m_wndFile.EnableWindow(toFile);
    }
    if (!format) return;
    DDX_Text(dx, IDC_EXPORT_NAME, format->m_strPath);
    // An export to the clipboard needs no file name, so none is demanded for it.
    if (toFile && dx->m_bSaveAndValidate) DDV_FileName(dx, format->m_strPath, FALSE);
}

BOOL CExportDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if ((id == IDC_EXPORT_CLIPBOARD || id == IDC_EXPORT_FILE) && code == BN_CLICKED) {
        m_pExport->m_nDestination = id == IDC_EXPORT_FILE ? 1 : 0;
        // Refreshes the enabled state of the name field and its label, which follow the
        // destination.
        UpdateData(FALSE);
        return TRUE;
    }
    if (id == IDC_EXPORT_FORMAT && code == CBN_SELCHANGE) {
        int sel = static_cast<int>(GetDlgItem(IDC_EXPORT_FORMAT)->SendMessage(CB_GETCURSEL));
        // CB_GETCURSEL gives -1 when nothing is selected; the earlier choice is then kept.
        if (sel >= 0) m_pExport->m_nFormat = sel;
        UpdateData(FALSE);
        return TRUE;
    }
    if (id == IDC_EXPORT_SETTINGS && code == BN_CLICKED) {
        if (CExportFormat* f = m_pExport->GetSelected()) f->EditOptions(this);
        // Clicking the settings button made it the default button. OK gets that role back, the
        // settings button is drawn as a plain one again, and the focus moves to the format list.
        SetDefID(IDOK);
        if (CWnd* b = GetDlgItem(IDC_EXPORT_SETTINGS)) b->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        GotoDlgCtrl(GetDlgItem(IDC_EXPORT_FORMAT));
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CExportDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // The mode is set at each browse request, since the selected format may have changed since the
    // last one.
    if (hdr && hdr->idFrom == IDC_EXPORT_NAME && hdr->code == BEN_BROWSE) {
        // the file dialog saves with the selected format's filter and extension
        if (CExportFormat* f = m_pExport->GetSelected()) m_wndFile.SetFileMode(f->m_nNameId, GetDefaultExtension(*f), FALSE);
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

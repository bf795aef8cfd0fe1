/*
 * Fills the About box from the module's version information. OnInitDialog writes the control
 * texts, then lets the base class bind the link, and last sets the extra text that the constructor
 * fetched from the application.
 */
#include "framework/aboutdlg.h"

#include "framework/fileversion.h"
#include "framework/winappex.h"
#include "resources/praxium/ids/framework_app.h"

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent)
{
    if (auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp())) m_strExtra = app->GetAboutText();
}

void CAboutDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ABOUT_COPYRIGHT, m_link);
}

BOOL CAboutDlg::OnInitDialog()
{
    CFileVersion version;
    if (version.OpenModule()) {
        CString value, text;
        GetWindowText(text);
        // The template's caption stays as a prefix, as the version label does below. A value that
        // cannot be read leaves its control unchanged.
        if (version.GetProductName(value)) SetWindowText(text + value);
        if (version.GetFileDescription(value)) SetDlgItemText(IDC_ABOUT_DESCRIPTION, value);
        GetDlgItemText(IDC_ABOUT_VERSION, text);
        if (version.GetProductVersion(value)) SetDlgItemText(IDC_ABOUT_VERSION, text + value);
        if (version.GetLegalCopyright(value)) SetDlgItemText(IDC_ABOUT_COPYRIGHT, value);
    }
    if (auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp())) m_link.SetURL(app->GetWebAddress());
    // the link takes its text and size when it is bound
    CDialog::OnInitDialog();
    // The extra control is optional in the template.
    if (GetDlgItem(IDC_ABOUT_EXTRA)) SetDlgItemText(IDC_ABOUT_EXTRA, m_strExtra);
    return TRUE;
}

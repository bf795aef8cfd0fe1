#pragma once
// The About box: the program's name, description, version and copyright from its version
// information, the copyright as a link to the maker's web address.
#include "framework/hyperlink.h"
#include "platform/mfc/ui/dialog.h"

class CAboutDlg : public CDialog
{
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    CHyperLink m_link;
    CString m_strExtra;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};

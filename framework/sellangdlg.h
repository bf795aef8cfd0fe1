#pragma once
// The language dialog: the languages the program has resources for (its own module and the
// satellite folders), by native name, a duplicated name shown with its country.
#include "framework/resourcelanguagemanager.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dialog.h"

#include <vector>

class CSelLangDlg : public CDialog
{
public:
    // withCheckBox: the start-up form (template 3010), which cannot be cancelled; else 3011.
    explicit CSelLangDlg(bool withCheckBox, CWnd* parent = nullptr);

    LANGID m_wLanguage = 0;  // in: preselected; out: chosen
    int m_nSelected = -1;
    BOOL m_bDontShowAgain = FALSE;
    bool m_bWithCheckBox;

    struct Entry
    {
        LANGID language;
        CString text;
    };
    // The list the dialog offers, in order (also for tests).
    std::vector<Entry> CollectLanguages() const;
    // Where satellites are looked for, and the module whose own dialogs count; the program's by
    // default.
    CResourceLanguageManager::Location m_location;
    HMODULE m_hProgramModule = nullptr;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    CComboBox m_list;
    std::vector<LANGID> LanguagesFound(bool filtered) const;
};

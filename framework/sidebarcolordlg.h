#pragma once
// Lists measured-value signals with check boxes and lets the user choose each one's colour.
#include "framework/checklistboxedit.h"
#include "framework/colorcontrol.h"

#include <vector>

class CSideBarColorDlg : public CDialog
{
public:
    // colors: one per signal, replaced on OK; shown and available: bit i for signal i.
    CSideBarColorDlg(COLORREF* colors, int count, UINT firstNameId, DWORD shown, DWORD available,
                     CWnd* parent = nullptr);
    // After OK: the signals whose boxes are checked.
    DWORD m_dwShown;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The signal behind list item k: the k-th set bit of the available mask, or -1.
    static int SignalOfItem(DWORD available, int item);
    CCheckListBoxEdit& List() { return m_list; }

protected:
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    COLORREF* m_pColors;
    std::vector<COLORREF> m_work;
    int m_count;
    UINT m_firstNameId;
    DWORD m_dwAvailable;
    CCheckListBoxEdit m_list;
    int m_sel = -1;
};

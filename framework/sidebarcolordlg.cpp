/*
 * Edits the colors and the visibility of a set of signals through one checked list and one color
 * control. Changes gather in a working copy, and only OK writes the colors back to the caller's
 * array and the checks to m_dwShown. The list skips unavailable signals, so a row number has to be
 * mapped to its signal's bit number before use.
 */
#include "framework/sidebarcolordlg.h"

#include "resources/praxium/ids/framework_pickers.h"

CSideBarColorDlg::CSideBarColorDlg(COLORREF* colors, int count, UINT firstNameId, DWORD shown, DWORD available,
                                   CWnd* parent)
    : CDialog(IDD_SIGNAL_COLORS, parent), m_dwShown(shown), m_pColors(colors),
      m_work(colors ? colors : nullptr, colors ? colors + std::max(count, 0) : nullptr), m_count(std::max(count, 0)),
      m_firstNameId(firstNameId), m_dwAvailable(available)
{
}

int CSideBarColorDlg::SignalOfItem(DWORD available, int item)
{
    if (item < 0) return -1;
    // Counts item down over the set bits: with available 0xA, item 0 gives bit 1, item 1 gives bit
    // 3 and item 2 gives -1.
    for (int bit = 0; bit < 32; ++bit) {
        if (!(available & (1u << bit))) continue;
        if (item-- == 0) return bit;
    }
    return -1;
}

BOOL CSideBarColorDlg::OnInitDialog()
{
    RegisterColorControlClass();
    m_list.SubclassDlgItem(IDC_SIGNAL_LIST, this);
    for (int i = 0; i < m_count && i < 32; ++i) {
        if (!(m_dwAvailable & (1u << i))) continue;
        CString name;
        name.LoadString(m_firstNameId + static_cast<UINT>(i));
        int br = name.Find(u'\n');
        if (br >= 0) name = name.Mid(br + 1);
        int at = m_list.AddString(name);
        if (at >= 0 && (m_dwShown & (1u << i))) m_list.SetCheck(at, 1);
    }
    m_list.SetCurSel(0);
    // The base call below runs DoDataExchange, which needs m_sel to know whose color to show.
    m_sel = m_list.GetCurSel();
    return CDialog::OnInitDialog();
}

void CSideBarColorDlg::DoDataExchange(CDataExchange* dx)
{
    int signal = SignalOfItem(m_dwAvailable, m_sel);
    if (signal >= 0 && signal < m_count) DDX_ColorControl(dx, IDC_SIGNAL_COLOR, m_work[static_cast<size_t>(signal)]);
}

BOOL CSideBarColorDlg::OnCommand(WPARAM wp, LPARAM lp)
{
    if (LOWORD(wp) == IDC_SIGNAL_LIST && HIWORD(wp) == LBN_SELCHANGE) {
        // The list has already moved but m_sel still names the old row, so this saves the shown
        // color to the old signal; only then may m_sel change and the new color be loaded.
        UpdateData(TRUE);
        m_sel = m_list.GetCurSel();
        UpdateData(FALSE);
        return TRUE;
    }
    return CDialog::OnCommand(wp, lp);
}

void CSideBarColorDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    // Built from zero, so signals without a row in the list end up cleared.
    DWORD shown = 0;
    for (int k = 0; k < m_list.GetCount(); ++k) {
        int signal = SignalOfItem(m_dwAvailable, k);
        if (signal >= 0 && m_list.GetCheck(k) == 1) shown |= 1u << signal;
    }
    m_dwShown = shown;
    if (m_pColors) std::copy(m_work.begin(), m_work.end(), m_pColors);
    EndDialog(IDOK);
}

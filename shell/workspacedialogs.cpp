/*
 * Runs the workspace dialogs: choosing or naming a workspace, deleting and renaming entries,
 * picking template or solution files, and entering a new password. Delete and Rename are written
 * once in the base class and reach the list box or combo box through the virtual Refill,
 * Selection, Select, Count and SelectedText. The controls must be subclassed in OnInitDialog
 * before any of these is used. Refilling drops the selection, so the handlers refill first, then
 * select, then update the buttons. Results stay in public members for the caller to read after
 * DoModal.
 */
#include "shell/workspacedialogs.h"

#include "framework/uihelpers.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "resources/praxium/ids/userdata.h"
#include "resources/praxium/ids/workspace.h"
#include "shell/userdatabase.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Either slash counts as an ending. An empty folder stays empty, since a lone backslash would name
// a root.
CString withBackslash(CString folder)
{
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'\\' && folder[folder.GetLength() - 1] != u'/')
        folder += u'\\';
    return folder;
}

// Does nothing when the dialog has no control with this id.
void enable(CWnd* dlg, int id, bool on)
{
    if (CWnd* w = dlg->GetDlgItem(id)) w->EnableWindow(on);
}

}  // namespace

// The character test comes first, so a name that is both malformed and too long gets only the
// character message. Two dots in a row are refused anywhere, as in "a..b"; a single dot passes.
CString WorkspaceNameProblem(const CString& name, int maxLength)
{
    CString text;
    if (name.FindOneOf(u"/\\:!") >= 0 || name.Find(u"..") >= 0) {
        text.LoadString(IDS_WS_NAME_CHARACTERS);
    } else if (name.GetLength() > maxLength) {
        CString format;
        format.LoadString(IDS_WS_NAME_TOO_LONG);
        // The format string must take the limit first and the actual length second, both as
        // integers.
        text.Format(format, maxLength, name.GetLength());
    }
    return text;
}

// Failures are not reported: a path that cannot be resolved gives an empty list, and an error
// during the walk ends it with the names gathered so far.
std::vector<CString> ListFolderFiles(const CString& folder)
{
    std::vector<CString> names;
    if (folder.IsEmpty()) return names;
    std::string native;
    if (win32::ResolvePath(folder.str(), native) != ERROR_SUCCESS) return names;
    std::error_code ec;
    for (fs::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
        // An entry whose type cannot be read is skipped too; the increment then sets ec afresh, so
        // the walk goes on.
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        // hidden files (the stores' lock files among them) are no one's templates
        if (name.empty() || name[0] == '.') continue;
        names.push_back(CString::FromUtf8(name));
    }
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    return names;
}

// ---- Delete and Rename ----

BEGIN_MESSAGE_MAP(CWorkspaceListDlg, CDialog)
ON_BN_CLICKED(IDC_WS_DELETE, OnDelete)
ON_BN_CLICKED(IDC_WS_RENAME, OnRename)
END_MESSAGE_MAP()

CWorkspaceListDlg::CWorkspaceListDlg(UINT templateId, CUserDataBase* store, CWnd* parent)
    : CDialog(templateId, parent), m_pStore(store)
{
}

void CWorkspaceListDlg::UpdateButtons()
{
    bool selected = Selection() >= 0;
    enable(this, IDC_WS_DELETE, selected);
    enable(this, IDC_WS_RENAME, selected);
}

// The index is read before the deletion because Refill loses it.
void CWorkspaceListDlg::OnDelete()
{
    int sel = Selection();
    if (sel < 0 || !m_pStore) return;
    if (AfxMessageBox(IDS_WS_DELETE_ASK, m_nDeleteAskType) != IDYES) return;
    m_pStore->DeleteWorkspace(SelectedText());
    Refill();
    int count = Count();
    // Selects the entry before the deleted one: deleting index 2 of 4 leaves 3 entries and selects
    // 1. Deleting index 0 selects the new first entry.
    if (count > 0) Select(std::min(std::max(sel - 1, 0), count - 1));
    UpdateButtons();
}

// A refused name and a failed rename both end up in problem, which then decides the message and
// which name is looked for in the refilled list.
void CWorkspaceListDlg::OnRename()
{
    int sel = Selection();
    if (sel < 0 || !m_pStore) return;
    CString oldName = SelectedText();
    CString newName = oldName;
    // The prompt starts with the old name; cancelling or leaving it unchanged ends here. A change
    // of case alone still counts as a new name.
    if (!PromptForText(IDS_WS_RENAME, IDS_WS_NEW_NAME, newName) || newName == oldName) return;
    CString problem = WorkspaceNameProblem(newName, m_pStore->GetMaxWorkspaceName());
    if (problem.IsEmpty() && !m_pStore->RenameWorkspace(oldName, newName)) {
        CString format;
        format.LoadString(IDS_WS_RENAME_FAILED);
        problem.Format(format, newName.GetString());
    }
    if (!problem.IsEmpty()) AfxMessageBox(problem, MB_OK | MB_ICONEXCLAMATION);
    Refill();
    // the renamed workspace, or the old one when it kept its name, stays selected
    const CString keep = problem.IsEmpty() ? newName : oldName;
    // SelectedText reads only the current selection, so each entry is selected in turn to compare
    // it. If even the last one does not match, the old index is used, cut to the list's length:
    // index 4 in a list of 3 becomes 2.
    for (int i = 0; i < Count(); ++i) {
        Select(i);
        if (SelectedText().CompareNoCase(keep) == 0) break;
        if (i == Count() - 1) Select(std::min(sel, Count() - 1));
    }
    UpdateButtons();
}

// ---- Open Workspace ----

BEGIN_MESSAGE_MAP(COpenWorkspaceDlg, CWorkspaceListDlg)
ON_LBN_SELCHANGE(IDC_WS_LIST, OnSelectionChange)
ON_LBN_DBLCLK(IDC_WS_LIST, OnDoubleClick)
ON_BN_CLICKED(IDC_WS_LOAD_TEMPLATE, OnLoadTemplate)
END_MESSAGE_MAP()

COpenWorkspaceDlg::COpenWorkspaceDlg(CUserDataBase* store, const CString& name, CWnd* parent)
    : CWorkspaceListDlg(IDD_OPEN_WORKSPACE, store, parent)
{
    m_strName = name;
    // No is the default button here, so pressing Enter at the question does not delete.
    m_nDeleteAskType = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
}

BOOL COpenWorkspaceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_WS_LIST, this);
    Refill();
    if (m_list.GetCount() > 0) m_list.SetCurSel(0);
    UpdateButtons();
    return TRUE;
}

// Leaves nothing selected; callers choose an entry afterwards.
void COpenWorkspaceDlg::Refill()
{
    m_list.ResetContent();
    if (m_pStore) m_pStore->FillWorkspaceList(&m_list);
}

CString COpenWorkspaceDlg::SelectedText() const
{
    CString text;
    int sel = m_list.GetCurSel();
    if (sel >= 0) m_list.GetText(sel, text);
    return text;
}

// OK needs a selection here, unlike in the save dialog, where a new name may be typed.
void COpenWorkspaceDlg::UpdateButtons()
{
    CWorkspaceListDlg::UpdateButtons();
    enable(this, IDOK, Selection() >= 0);
}

// Double-clicks arrive here as well, so the selection is checked again. The name is copied out
// before the base class closes the dialog.
void COpenWorkspaceDlg::OnOK()
{
    if (Selection() < 0) return;
    m_strName = SelectedText();
    CDialog::OnOK();
}

void COpenWorkspaceDlg::OnLoadTemplate()
{
    CLoadTemplatesDlg dlg(m_strTemplatesFolder, this);
    if (dlg.DoModal() != IDOK || dlg.m_selected.empty()) return;
    {
        // The inner block ends the wait cursor once the last template is added, before the list is
        // refilled.
        CWaitCursor wait;
        // Joining folder and name works because the file dialog's OnOK ends the folder with a
        // backslash.
        for (const CString& name : dlg.m_selected)
            if (m_pStore) m_pStore->AddWorkspaceTemplate(dlg.m_strFolder + name);
    }
    Refill();
    if (m_list.GetCount() > 0 && m_list.GetCurSel() < 0) m_list.SetCurSel(0);
    UpdateButtons();
}

// ---- Save Workspace ----

BEGIN_MESSAGE_MAP(CSaveWorkspaceDlg, CWorkspaceListDlg)
ON_CBN_SELCHANGE(IDC_WS_COMBO, OnComboSelection)
ON_CBN_DBLCLK(IDC_WS_COMBO, OnComboDoubleClick)
END_MESSAGE_MAP()

CSaveWorkspaceDlg::CSaveWorkspaceDlg(CUserDataBase* store, const CString& name, CWnd* parent)
    : CWorkspaceListDlg(IDD_SAVE_WORKSPACE, store, parent)
{
    m_strName = name;
}

BOOL CSaveWorkspaceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_combo.SubclassDlgItem(IDC_WS_COMBO, this);
    Refill();
    m_combo.SetWindowText(m_strName);
    UpdateButtons();
    return TRUE;
}

// Resetting a combo box also clears its edit field, so the typed text is saved first and put back
// after filling.
void CSaveWorkspaceDlg::Refill()
{
    CString text;
    m_combo.GetWindowText(text);
    m_combo.ResetContent();
    if (m_pStore) m_pStore->FillWorkspaceCombo(&m_combo);
    m_combo.SetWindowText(text);
}

// Gives the chosen list entry, not the typed text; Delete and Rename therefore act only on entries
// picked from the list.
CString CSaveWorkspaceDlg::SelectedText() const
{
    CString text;
    int sel = m_combo.GetCurSel();
    if (sel >= 0) m_combo.GetLBText(sel, text);
    return text;
}

// m_strName is overwritten even when the name is refused, so it holds an accepted name only after
// the dialog closes with OK.
void CSaveWorkspaceDlg::OnOK()
{
    m_combo.GetWindowText(m_strName);
    // a name the store cannot keep is refused here, with the reason, and can be mended
    CString problem = WorkspaceNameProblem(m_strName, m_pStore ? m_pStore->GetMaxWorkspaceName() : 49);
    if (!problem.IsEmpty()) {
        AfxMessageBox(problem, MB_OK | MB_ICONEXCLAMATION);
        m_combo.SetFocus();
        return;
    }
    CDialog::OnOK();
}

// ---- template and solution files ----

BEGIN_MESSAGE_MAP(CFileChoiceDlg, CDialog)
ON_BN_CLICKED(IDC_WS_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CFileChoiceDlg::CFileChoiceDlg(UINT templateId, UINT browsePromptId, bool selectAll, const CString& folder, CWnd* parent)
    : CDialog(templateId, parent), m_strFolder(folder), m_nBrowsePrompt(browsePromptId), m_bSelectAll(selectAll)
{
}

BOOL CFileChoiceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_WS_LIST, this);
    Fill();
    return TRUE;
}

// Runs at start and after each browse, so earlier choices are dropped and the select-all setting
// is applied anew. With an empty folder the list stays empty.
void CFileChoiceDlg::Fill()
{
    m_list.ResetContent();
    if (CWnd* text = GetDlgItem(IDC_WS_FOLDER)) text->SetWindowText(m_strFolder);
    if (m_strFolder.IsEmpty()) return;
    for (const CString& name : ListFolderFiles(m_strFolder)) m_list.AddString(name);
    // Index -1 addresses every entry of a multiple-selection list box.
    if (m_bSelectAll && m_list.GetCount() > 0) m_list.SetSel(-1, TRUE);
}

void CFileChoiceDlg::OnBrowse()
{
    // Browsing works on a copy, so cancelling leaves the current folder and list alone.
    CString folder = m_strFolder;
    if (!BrowseForFolder(this, folder, m_nBrowsePrompt)) return;
    m_strFolder = folder;
    Fill();
}

// Closes even when nothing is chosen; the caller has to check m_selected for being empty.
void CFileChoiceDlg::OnOK()
{
    m_strFolder = withBackslash(m_strFolder);
    m_selected.clear();
    for (int i = 0; i < m_list.GetCount(); ++i) {
        // GetSel gives a positive value for a selected entry, 0 for an unselected one and a
        // negative value on error; the last two are skipped.
        if (m_list.GetSel(i) <= 0) continue;
        CString name;
        m_list.GetText(i, name);
        m_selected.push_back(name);
    }
    CDialog::OnOK();
}

// Templates start unselected, so the user picks each one to load.
CLoadTemplatesDlg::CLoadTemplatesDlg(const CString& folder, CWnd* parent)
    : CFileChoiceDlg(IDD_LOAD_TEMPLATES, IDS_WS_TEMPLATES_BROWSE, false, folder, parent)
{
}

// Solutions start all selected, so the user removes those not wanted.
CAddSolutionsDlg::CAddSolutionsDlg(const CString& folder, CWnd* parent)
    : CFileChoiceDlg(IDD_ADD_SOLUTIONS, IDS_WS_SOLUTIONS_BROWSE, true, folder, parent)
{
}

// ---- password ----

CChangePasswordDlg::CChangePasswordDlg(CWnd* parent) : CDialog(IDD_CHANGE_PASSWORD, parent) {}

// Runs in both directions: filling the controls at the start and reading them on OK. The
// comparison comes after both fields are read and only when saving; Fail then throws, which keeps
// the dialog open. Two empty fields count as equal.
void CChangePasswordDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_WS_PASSWORD, m_strPassword);
    DDX_Text(dx, IDC_WS_CONFIRM, m_strConfirm);
    if (dx->m_bSaveAndValidate && m_strPassword != m_strConfirm) {
        AfxMessageBox(IDS_PASSWORDS_DIFFER, MB_OK | MB_ICONEXCLAMATION);
        dx->Fail();
    }
}

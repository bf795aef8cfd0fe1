#pragma once
// The dialogs of the workspace commands: open, save, load templates, add solutions and the
// password change.
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dialog.h"

#include <vector>

class CUserDataBase;

// Why the name cannot be a workspace's (its characters, or more than maxLength of them); empty
// when it can.
CString WorkspaceNameProblem(const CString& name, int maxLength);

// The names of the files (no folders, no hidden files) in a folder, sorted without regard to case; empty for
// an empty or missing folder.
std::vector<CString> ListFolderFiles(const CString& folder);

// Delete and Rename of both workspace dialogs, over the store's list of the current toolset.
class CWorkspaceListDlg : public CDialog
{
public:
    CWorkspaceListDlg(UINT templateId, CUserDataBase* store, CWnd* parent);
    CString m_strName;

protected:
    virtual void Refill() = 0;
    virtual int Selection() const = 0;
    virtual void Select(int index) = 0;
    virtual int Count() const = 0;
    virtual CString SelectedText() const = 0;
    virtual void UpdateButtons();
    void OnDelete();
    void OnRename();
    void OnDoubleClick() { OnOK(); }
    void OnSelectionChange() { UpdateButtons(); }

    CUserDataBase* m_pStore;
    UINT m_nDeleteAskType = MB_YESNO | MB_ICONQUESTION;
    DECLARE_MESSAGE_MAP()
};

class COpenWorkspaceDlg : public CWorkspaceListDlg
{
public:
    COpenWorkspaceDlg(CUserDataBase* store, const CString& name, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Set by the Load Template button: the folder whose templates may be loaded.
    CString m_strTemplatesFolder;

protected:
    void Refill() override;
    int Selection() const override { return m_list.GetCurSel(); }
    void Select(int index) override { m_list.SetCurSel(index); }
    int Count() const override { return m_list.GetCount(); }
    CString SelectedText() const override;
    void UpdateButtons() override;
    void OnLoadTemplate();

    CListBox m_list;
    DECLARE_MESSAGE_MAP()
};

class CSaveWorkspaceDlg : public CWorkspaceListDlg
{
public:
    CSaveWorkspaceDlg(CUserDataBase* store, const CString& name, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void Refill() override;
    int Selection() const override { return m_combo.GetCurSel(); }
    void Select(int index) override { m_combo.SetCurSel(index); }
    int Count() const override { return m_combo.GetCount(); }
    CString SelectedText() const override;
    void OnComboDoubleClick() { OnOK(); }
    void OnComboSelection() { UpdateButtons(); }

    CComboBox m_combo;
    DECLARE_MESSAGE_MAP()
};

// A folder with a list of its files to choose from: the templates and the solutions.
class CFileChoiceDlg : public CDialog
{
public:
    CFileChoiceDlg(UINT templateId, UINT browsePromptId, bool selectAll, const CString& folder, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

    CString m_strFolder;              // out: with a trailing backslash
    std::vector<CString> m_selected;  // in list order

protected:
    void Fill();
    void OnBrowse();

    UINT m_nBrowsePrompt;
    bool m_bSelectAll;
    CListBox m_list;
    DECLARE_MESSAGE_MAP()
};

class CLoadTemplatesDlg : public CFileChoiceDlg
{
public:
    explicit CLoadTemplatesDlg(const CString& folder, CWnd* parent = nullptr);
};

class CAddSolutionsDlg : public CFileChoiceDlg
{
public:
    explicit CAddSolutionsDlg(const CString& folder, CWnd* parent = nullptr);
};

class CChangePasswordDlg : public CDialog
{
public:
    explicit CChangePasswordDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    CString m_strPassword;
    CString m_strConfirm;
};

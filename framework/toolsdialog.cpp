/*
 * Lets the user edit the list of user tools and fill path fields from pop-up menus. List items
 * point at CUserTool objects: OnSelectionChanged copies the selected one into the fields, and
 * StoreIntoTool writes edits straight back into it. Because existing tools are changed in place,
 * OnCancel deletes them and has the manager load its saved state, while OnOK hands the list over
 * and saves it. A plain menu button sends its choice to the parent, where OnCommand finds the
 * matching edit; CFolderButton handles the choice itself.
 */
#include "framework/toolsdialog.h"

#include "framework/filepath.h"
#include "framework/uihelpers.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/doctemplate.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mfc/ui/msgmap.h"
#include "platform/resources/chain.h"
#include "resources/praxium/ids/framework_tools.h"

#include <algorithm>

void InsertPathMacro(CEdit* edit, int index)
{
    CString macro = GetPathMacroName(index);
    if (!edit || macro.IsEmpty()) return;
    int start = 0, end = 0;
    edit->GetSel(start, end);
    // Collapsing the selection to its end makes ReplaceSel insert instead of overwrite: a
    // selection from 2 to 5 becomes a caret at 5. The TRUE below lets the user undo the insertion.
    edit->SetSel(end, end);
    edit->ReplaceSel(macro, TRUE);
}

bool PromptForDocumentFile(CString& path, CWnd* parent)
{
    // The document manager's own prompt is preferred, and the plain file dialog serves programs
    // without one. In the plain dialog, path is changed only after OK.
    if (CDocManager* documents = AfxGetDocManager())
        return documents->DoPromptFileName(path, IDS_SELECT_FILE_NAME, OFN_HIDEREADONLY, TRUE, nullptr, parent) != FALSE;
    CString filter, title;
    filter.LoadString(IDS_ALL_FILES_FILTER);
    title.LoadString(IDS_SELECT_FILE_NAME);
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter, parent);
    // The structure keeps only a pointer, so title has to live until DoModal returns.
    dlg.m_ofn.lpstrTitle = title;
    if (dlg.DoModal() != IDOK) return false;
    path = dlg.GetPathName();
    return true;
}

BEGIN_MESSAGE_MAP(CMenuButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

void CMenuButton::ShowMenu()
{
    HMENU menu = ::LoadMenu(nullptr, m_nMenu);
    if (!menu) return;
    HMENU sub = ::GetSubMenu(menu, m_nSubMenu);
    CRect r;
    GetWindowRect(&r);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting it, and 0 when the menu
    // is dismissed. The submenu belongs to the loaded menu and is destroyed with it.
    UINT id = sub ? static_cast<UINT>(::TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD, r.left, r.top,
                                                        0, m_hWnd, nullptr))
                  : 0;
    ::DestroyMenu(menu);
    if (id) OnMenuCommand(id);
}

void CMenuButton::OnMenuCommand(UINT id)
{
    // The button's window handle travels in lParam, which is how the parent learns which button's
    // menu was used.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, id, reinterpret_cast<LPARAM>(m_hWnd));
}

void CFolderButton::PreSubclassWindow()
{
    CMenuButton::PreSubclassWindow();
    SetFolderPicture();
}

BOOL CFolderButton::SetFolderPicture()
{
    if (!m_hWnd) return FALSE;
    auto picture = std::make_unique<CDib>();
    HMODULE module = AfxFindResourceHandle(MAKEINTRESOURCE(IDB_FOLDER_BUTTON), RT_BITMAP);
    if (!module || !picture->LoadResourceBitmap(module, MAKEINTRESOURCE(IDB_FOLDER_BUTTON))) return FALSE;
    ModifyStyle(0, BS_BITMAP);
    // The button only borrows the bitmap, so m_picture must keep it alive. The old picture is
    // released after the button has been given the new one.
    SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture->m_hObject));
    m_picture = std::move(picture);
    return TRUE;
}

CEdit* CFolderButton::GetTargetEdit() const
{
    // The target is the preceding sibling window, so the dialog template must place the edit
    // directly before its button.
    HWND prev = ::GetWindow(m_hWnd, GW_HWNDPREV);
    return prev ? static_cast<CEdit*>(CWnd::FromHandle(prev)) : nullptr;
}

void CFolderButton::OnMenuCommand(UINT id)
{
    CEdit* edit = GetTargetEdit();
    if (!edit) return;
    if (id >= ID_PATH_MACRO_FIRST && id <= ID_PATH_MACRO_LAST) {
        InsertPathMacro(edit, static_cast<int>(id - ID_PATH_MACRO_FIRST));
        return;
    }
    if (id != ID_PATH_BROWSE) return;
    CString chosen;
    // The source of the path is chosen in order: a folder, then a file dialog if a filter is set
    // and loads, then the document prompt. Cancelling any of them returns before the edit is
    // touched.
    if (m_bFolderMode) {
        if (!BrowseForFolder(GetParent(), chosen, IDS_SELECT_FOLDER, 0, true)) return;
    } else if (CString filter; m_nFilter && filter.LoadString(m_nFilter)) {
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, const_cast<CFolderButton*>(this));
        if (dlg.DoModal() != IDOK) return;
        chosen = dlg.GetPathName();
    } else if (!PromptForDocumentFile(chosen, const_cast<CFolderButton*>(this))) {
        return;
    }
    edit->SetWindowText(chosen);
}

CMFCToolsDialog::CMFCToolsDialog(CWnd* parent) : CDialog(IDD_USER_TOOLS, parent) {}
CMFCToolsDialog::~CMFCToolsDialog() = default;

BOOL CMFCToolsDialog::OnInitDialog()
{
    if (!afxUserToolsManager) return FALSE;
    m_wndToolsList.SubclassDlgItem(IDC_TOOL_LIST, this);
    m_commandButton.SubclassDlgItem(IDC_TOOL_COMMAND_MENU, this);
    m_argumentsButton.SubclassDlgItem(IDC_TOOL_ARGUMENTS_MENU, this);
    m_directoryButton.SubclassDlgItem(IDC_TOOL_DIRECTORY_MENU, this);
    CDialog::OnInitDialog();
    m_wndToolsList.SetStandardButtons();
    CVSListCtrl& list = m_wndToolsList.GetList();
    // The notifier is set before the items are added and the first is selected, so that selection
    // can already fill the fields. With an empty list they are cleared and disabled by the direct
    // call instead.
    list.SetNotifier(this);
    for (CUserTool* t : afxUserToolsManager->GetUserTools()) list.AddItem(new CVSListCtrlToolItem(t, false));
    if (list.GetCount() > 0) list.SelectItem(0);
    else OnSelectionChanged(nullptr);
    return TRUE;
}

void CMFCToolsDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_TOOL_COMMAND, m_strCommand);
    DDX_Text(dx, IDC_TOOL_ARGUMENTS, m_strArguments);
    DDX_Text(dx, IDC_TOOL_DIRECTORY, m_strInitialDirectory);
    DDX_Check(dx, IDC_TOOL_PROMPT, &m_bPromptForArguments);
}

CUserTool* CMFCToolsDialog::GetSelTool() const
{
    auto* item = static_cast<CVSListCtrlToolItem*>(const_cast<CVSListBox&>(m_wndToolsList).GetList().GetCurrent());
    return item ? item->m_pTool : nullptr;
}

CUserToolList CMFCToolsDialog::ListTools() const
{
    // Tools are collected in list order, and OnOK passes that order on to the manager.
    CUserToolList tools;
    CVSListCtrl& list = const_cast<CVSListBox&>(m_wndToolsList).GetList();
    for (int i = 0; i < list.GetCount(); ++i) tools.push_back(static_cast<CVSListCtrlToolItem*>(list.GetItem(i))->m_pTool);
    return tools;
}

CUserToolList CMFCToolsDialog::TakeListTools()
{
    CVSListCtrl& list = m_wndToolsList.GetList();
    // Clears the items' claim on their tools, so from here on the caller must delete them or pass
    // them on.
    for (int i = 0; i < list.GetCount(); ++i) static_cast<CVSListCtrlToolItem*>(list.GetItem(i))->m_bOwnsTool = false;
    return ListTools();
}

void CMFCToolsDialog::EnableControls()
{
    BOOL on = GetSelTool() != nullptr;
    for (int id : {IDC_TOOL_COMMAND, IDC_TOOL_ARGUMENTS, IDC_TOOL_DIRECTORY, IDC_TOOL_PROMPT, IDC_TOOL_COMMAND_MENU,
                   IDC_TOOL_ARGUMENTS_MENU, IDC_TOOL_DIRECTORY_MENU})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

void CMFCToolsDialog::OnSelectionChanged(CVSListCtrlItem*)
{
    CUserTool* t = GetSelTool();
    m_strCommand = t ? t->GetCommand() : CString();
    m_strArguments = t ? t->m_strArguments : CString();
    m_strInitialDirectory = t ? t->m_strInitialDirectory : CString();
    m_bPromptForArguments = t ? t->m_bPromptForArguments : FALSE;
    // Filling the edits raises EN_UPDATE. Without the flag, writing the command would make
    // StoreIntoTool read the other fields too early and put the previous tool's arguments into the
    // newly selected one.
    m_bUpdating = true;
    UpdateData(FALSE);
    m_bUpdating = false;
    EnableControls();
}

void CMFCToolsDialog::StoreIntoTool()
{
    UpdateData(TRUE);
    CUserTool* t = GetSelTool();
    // With nothing selected there is no tool to write to, so the text just read is dropped.
    if (!t) {
        m_strCommand.Empty();
        m_strArguments.Empty();
        m_strInitialDirectory.Empty();
        return;
    }
    t->SetCommand(m_strCommand);
    t->m_strArguments = m_strArguments;
    t->m_strInitialDirectory = m_strInitialDirectory;
    t->m_bPromptForArguments = m_bPromptForArguments;
}

CVSListCtrlItem* CMFCToolsDialog::OnCreateNewItem()
{
    // The limit is checked against the list and not the manager, which hears of new and removed
    // tools only on OK.
    CUserToolList tools = ListTools();
    int max = afxUserToolsManager->GetMaxTools();
    if (static_cast<int>(tools.size()) >= max) {
        CString text, fmt;
        fmt.LoadString(IDS_TOOL_LIMIT);
        text.Format(fmt, max);
        AfxMessageBox(text);
        return nullptr;
    }
    CUserTool* tool = afxUserToolsManager->CreateNewTool(tools);
    return tool ? new CVSListCtrlToolItem(tool, true) : nullptr;
}

BOOL CMFCToolsDialog::OnBeforeRemoveItem(CVSListCtrlItem* item)
{
    auto* ti = static_cast<CVSListCtrlToolItem*>(item);
    // A new tool is unknown to the manager and can go at once. An existing one is still listed
    // there, so it waits in m_removed until OK or Cancel. The item's pointer is then cleared so
    // that it no longer refers to the tool.
    if (ti->m_bNew) delete ti->m_pTool;
    else m_removed.push_back(ti->m_pTool);
    ti->m_pTool = nullptr;
    ti->m_bOwnsTool = false;
    return TRUE;
}

BOOL CMFCToolsDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if ((id == IDC_TOOL_COMMAND || id == IDC_TOOL_ARGUMENTS || id == IDC_TOOL_DIRECTORY) && code == EN_UPDATE) {
        // Each keystroke is stored right away, so changing the selection needs no saving step.
        // Updates raised by OnSelectionChanged itself are skipped.
        if (!m_bUpdating) StoreIntoTool();
        return TRUE;
    }
    // Commands from menus and accelerators carry a zero lParam, so a non-zero one marks a choice
    // sent on by a button. The single range test needs ID_PATH_BROWSE to come after the macro ids.
    if (id >= ID_PATH_MACRO_FIRST && id <= ID_PATH_BROWSE && lParam) {
        OnMenuChoice(static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(lParam))), id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CMFCToolsDialog::OnMenuChoice(UINT buttonId, UINT command)
{
    // An unknown button gives 0, for which no edit is found, and the method returns below.
    UINT editId = buttonId == IDC_TOOL_COMMAND_MENU     ? IDC_TOOL_COMMAND
                  : buttonId == IDC_TOOL_ARGUMENTS_MENU ? IDC_TOOL_ARGUMENTS
                  : buttonId == IDC_TOOL_DIRECTORY_MENU ? IDC_TOOL_DIRECTORY
                                                        : 0;
    auto* edit = static_cast<CEdit*>(GetDlgItem(static_cast<int>(editId)));
    if (!edit) return;
    if (command != ID_PATH_BROWSE) {
        // The index counts from the first macro id, so ID_PATH_MACRO_FIRST itself gives 0.
        // OnCommand has already limited the range.
        InsertPathMacro(edit, static_cast<int>(command - ID_PATH_MACRO_FIRST));
        return;
    }
    CString chosen;
    if (editId == IDC_TOOL_DIRECTORY) {
        if (!BrowseForFolder(this, chosen, IDS_SELECT_FOLDER)) return;
    } else if (editId == IDC_TOOL_COMMAND) {
        CFileDialog dlg(TRUE, afxUserToolsManager->GetDefExt(), nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                        afxUserToolsManager->GetFilter(), this);
        CString title;
        title.LoadString(IDS_SELECT_FILE_NAME);
        dlg.m_ofn.lpstrTitle = title;
        if (dlg.DoModal() != IDOK) return;
        chosen = dlg.GetPathName();
    } else if (!PromptForDocumentFile(chosen, this)) {
        return;
    }
    edit->SetWindowText(chosen);
    // Stored explicitly, so the tool gets the new path without relying on SetWindowText to raise
    // EN_UPDATE.
    StoreIntoTool();
}

void CMFCToolsDialog::OnOK()
{
    // The fields go into the selected tool before the list is handed over.
    StoreIntoTool();
    for (CUserTool* t : m_removed) {
        // a tool still held by the manager goes with its toolbar buttons
        if (!afxUserToolsManager->RemoveTool(t)) delete t;
    }
    m_removed.clear();
    // Removed tools are taken out first, then the manager receives the new list, and only then is
    // the state saved, so that the saved state matches the list.
    afxUserToolsManager->SetUserTools(TakeListTools());
    afxUserToolsManager->SaveState();
    CDialog::OnOK();
}

void CMFCToolsDialog::OnCancel()
{
    // A copy is taken before the manager's list is emptied, because it is needed afterwards to
    // find tools that the dialog no longer lists.
    CUserToolList keep = afxUserToolsManager->GetUserTools();
    CUserToolList all = TakeListTools();
    all.insert(all.end(), m_removed.begin(), m_removed.end());
    // the manager still lists the old tools; give it none so nothing is deleted twice
    afxUserToolsManager->SetUserTools({});
    for (CUserTool* t : all) delete t;
    // Deletes what the manager held but the dialog did not show. Tools found in all are already
    // gone; only their addresses are compared.
    for (CUserTool* t : keep)
        if (std::find(all.begin(), all.end(), t) == all.end()) delete t;
    m_removed.clear();
    // the list's items point at deleted tools: it is emptied first
    m_wndToolsList.GetList().SetNotifier(nullptr);
    m_wndToolsList.GetList().RemoveAll();
    // Loading the saved state comes last and replaces the discarded tools, which also undoes edits
    // made directly in them.
    afxUserToolsManager->LoadState();
    CDialog::OnCancel();
}

BOOL ShowToolsDialog(CWnd* parent)
{
    CMFCToolsDialog dlg(parent);
    return dlg.DoModal() == IDOK;
}

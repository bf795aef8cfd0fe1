#pragma once
// The "Tools" dialog that edits the user tools, the menu button that drops down a menu of path
// macros, and the insertion of a macro into an edit.
#include "framework/dib.h"
#include "framework/usertools.h"
#include "framework/vslistbox.h"

// The framework's file prompt (title "Select file name") over the application's document types.
bool PromptForDocumentFile(CString& path, CWnd* parent);
// Inserts macro index (0 to 7) at the end of the edit's selection.
void InsertPathMacro(CEdit* edit, int index);

// A push button that drops down one submenu of a menu resource when clicked; the chosen command
// goes to the button's parent.
class CMenuButton : public CButton
{
public:
    CMenuButton(UINT menuId = 0, int subMenu = 0) : m_nMenu(menuId), m_nSubMenu(subMenu) {}
    virtual void ShowMenu();
    void SetMenu(UINT menuId, int subMenu)
    {
        m_nMenu = menuId;
        m_nSubMenu = subMenu;
    }
    int GetSubMenu() const { return m_nSubMenu; }

protected:
    virtual void OnMenuCommand(UINT id);
    void OnClicked() { ShowMenu(); }
    UINT m_nMenu;
    int m_nSubMenu;
    DECLARE_MESSAGE_MAP()
};

// The menu button behind a path field (the window before it in the dialog's order): macros are
// inserted into the field, "Browse..." puts a chosen file or folder there.
class CFolderButton : public CMenuButton
{
public:
    explicit CFolderButton(int subMenu = 0, UINT filterId = 0, bool folderMode = false)
        : CMenuButton(25344, subMenu), m_nFilter(filterId), m_bFolderMode(folderMode) {}
    CEdit* GetTargetEdit() const;
    void OnMenuCommand(UINT id) override;
    // Shows the folder picture (bitmap 4098) in place of the button's text; done when attached.
    BOOL SetFolderPicture();
    UINT m_nFilter;
    bool m_bFolderMode;

protected:
    void PreSubclassWindow() override;

private:
    std::unique_ptr<CDib> m_picture;
};

class CVSListCtrlToolItem : public CVSListCtrlItem
{
public:
    CVSListCtrlToolItem(CUserTool* tool, bool isNew) : m_pTool(tool), m_bNew(isNew), m_bOwnsTool(isNew) {}
    // a new tool that never got its name goes with its item
    ~CVSListCtrlToolItem() override
    {
        if (m_bOwnsTool) delete m_pTool;
    }
    CString GetText() const override { return m_pTool->m_strLabel; }
    void SetText(const CString& text) override { m_pTool->m_strLabel = text; }
    CUserTool* m_pTool;
    bool m_bNew;
    bool m_bOwnsTool;  // until the list has taken the item or the dialog hands the tool on
};

class CMFCToolsDialog : public CDialog, public IVSListBoxNotifier
{
public:
    explicit CMFCToolsDialog(CWnd* parent = nullptr);
    ~CMFCToolsDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CVSListCtrlItem* OnCreateNewItem() override;
    void OnSelectionChanged(CVSListCtrlItem* item) override;
    void OnAfterAddItem(CVSListCtrlItem* item) override
    {
        static_cast<CVSListCtrlToolItem*>(item)->m_bOwnsTool = false;
        OnSelectionChanged(item);
    }
    BOOL OnBeforeRemoveItem(CVSListCtrlItem* item) override;

    CVSListBox& GetToolList() { return m_wndToolsList; }
    CUserTool* GetSelTool() const;
    // A macro item or "Browse..." chosen from the menu of button 205, 206 or 207.
    void OnMenuChoice(UINT buttonId, UINT command);

    CString m_strCommand, m_strArguments, m_strInitialDirectory;
    BOOL m_bPromptForArguments = FALSE;

private:
    void StoreIntoTool();
    void EnableControls();
    CUserToolList ListTools() const;
    // The list's tools, which the items no longer own.
    CUserToolList TakeListTools();
    CVSListBox m_wndToolsList;
    CMenuButton m_commandButton{IDR_MENU_TOOLS, 0}, m_argumentsButton{IDR_MENU_TOOLS, 2},
        m_directoryButton{IDR_MENU_TOOLS, 0};
    CUserToolList m_removed;
    bool m_bUpdating = false;
    static constexpr UINT IDR_MENU_TOOLS = 25344;
};

// Shows the Tools dialog; true when it ended with OK.
BOOL ShowToolsDialog(CWnd* parent = nullptr);

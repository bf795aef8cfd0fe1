#pragma once
// User tools: the user's own programs on the tools menu, with path macros in command, arguments
// and folder, kept per user with a machine-wide fallback.
#include "platform/gdi/icon.h"
#include "platform/mfc/object.h"
#include "platform/mfc/ui/dialog.h"

#include <vector>

class CUserTool : public CObject
{
    DECLARE_SERIAL(CUserTool)

public:
    CUserTool() = default;
    ~CUserTool() override;
    CUserTool(const CUserTool&) = delete;
    CUserTool& operator=(const CUserTool&) = delete;

    void Serialize(CArchive& ar) override;
    virtual void ExpandMacros(CString& text);
    // Runs the tool; false when it has no command, the arguments dialog was cancelled or the shell
    // failed (then reported).
    virtual BOOL Invoke();
    virtual HICON SetToolIcon();
    virtual HICON LoadDefaultIcon();
    virtual void DeleteIcon();

    const CString& GetCommand() const { return m_strCommand; }
    // A changed command gets its icon anew.
    void SetCommand(LPCTSTR command);
    UINT GetCommandId() const { return m_uiCmdId; }
    void SetCommandId(UINT id) { m_uiCmdId = id; }
    HICON GetIcon() const { return m_hIcon; }

    CString m_strLabel;
    CString m_strArguments;
    CString m_strInitialDirectory;
    BOOL m_bPromptForArguments = FALSE;

protected:
    CString m_strCommand;
    UINT m_uiCmdId = 0;
    HICON m_hIcon = nullptr;
};

using CUserToolList = std::vector<CUserTool*>;

class CUserToolsManager : public CObject
{
public:
    // Invalid-argument error for a second manager, a class not derived from CUserTool, a last id
    // below the first or a missing filter string.
    CUserToolsManager(UINT dummyId, UINT firstId, UINT lastId, CRuntimeClass* toolClass, UINT argMenuId = 0,
                      UINT dirMenuId = 0);
    ~CUserToolsManager() override;

    CUserTool* FindTool(UINT id) const;
    BOOL InvokeTool(UINT id);
    // A tool with the lowest id that none of tools uses, appended to them; null when full.
    CUserTool* CreateNewTool(CUserToolList& tools) const;
    // Deletes the tool and takes its command off every toolbar.
    BOOL RemoveTool(CUserTool* tool);
    BOOL LoadState();
    BOOL SaveState();
    // Puts the tools, each with its label and icon, in place of the tools entry of the menu (a
    // separator right after the entry goes with it when there are no tools); false when the
    // menu has no tools entry.
    BOOL ReplaceToolsEntry(HMENU menu) const;

    const CUserToolList& GetUserTools() const { return m_tools; }
    // Hands the tools over in this order (the manager owns them afterwards).
    void SetUserTools(const CUserToolList& tools) { m_tools = tools; }
    void DeleteAllTools();
    int GetMaxTools() const { return static_cast<int>(m_lastId - m_firstId + 1); }
    UINT GetToolsEntryCmd() const { return m_dummyId; }
    UINT GetFirstId() const { return m_firstId; }
    UINT GetLastId() const { return m_lastId; }
    BOOL IsUserToolCmd(UINT id) const { return id >= m_firstId && id <= m_lastId; }
    const CString& GetFilter() const { return m_filter; }
    LPCTSTR GetDefExt() const { return u"exe"; }
    CRuntimeClass* GetToolClass() const { return m_toolClass; }

    // The settings section, under the application's workspace section.
    static LPCTSTR GetSection() { return u"Workspace\\UserTools"; }

private:
    CUserToolList m_tools;
    UINT m_dummyId, m_firstId, m_lastId;
    CRuntimeClass* m_toolClass;
    UINT m_argMenuId, m_dirMenuId;
    CString m_filter;
};

// The one manager, or null before the application enables user tools.
extern CUserToolsManager* afxUserToolsManager;

// Edits the arguments before a tool runs.
class CArgsDialog : public CDialog
{
public:
    explicit CArgsDialog(CString* arguments, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CString* m_pArgs;
};

// The text of the shell's failure code (below 32).
CString ShellErrorText(INT_PTR result);

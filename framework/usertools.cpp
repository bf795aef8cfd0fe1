/*
 * Runs programs the user has put on a menu and keeps their list in the settings. LoadState fills
 * the manager's list from the registry, ReplaceToolsEntry swaps a placeholder menu item for the
 * tools, and InvokeTool later maps the chosen command id back to a tool and starts it through the
 * shell. The manager owns the tools as raw pointers, and one manager at a time registers itself in
 * afxUserToolsManager. Tools own their icons, apart from a default icon they all share. Because
 * commands are stored with their macros unexpanded, expansion happens afresh at each run and icon
 * lookup.
 */
#include "framework/usertools.h"

#include "framework/filepath.h"
#include "framework/hyperlink.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/icons.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/mfctoolbar.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mfc/ui/shell.h"
#include "platform/registry/registry.h"
#include "platform/win32/process.h"
#include "resources/praxium/ids/afx.h"
#include "resources/praxium/ids/framework_app.h"
#include "resources/praxium/ids/framework_tools.h"

#include <algorithm>


IMPLEMENT_SERIAL(CUserTool, CObject, VERSIONABLE_SCHEMA | 1)

CUserToolsManager* afxUserToolsManager = nullptr;

namespace {

// Loaded on first need and shared between tools, so DeleteIcon must recognise it and leave it
// alone.
HICON g_defaultIcon = nullptr;

}  // namespace

CUserTool::~CUserTool() { DeleteIcon(); }

// Both branches must keep the same field order and widths: the prompt flag travels as one byte and
// the id as a DWORD, whatever their types in memory.
void CUserTool::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsLoading()) {
        CString command;
        BYTE prompt = 0;
        DWORD id = 0;
        ar >> m_strLabel >> command >> m_strArguments >> prompt >> m_strInitialDirectory >> id;
        // Going through SetCommand also fetches the icon, which is not stored. An empty command
        // equals that of a fresh tool, so such a tool stays without an icon.
        SetCommand(command);
        m_bPromptForArguments = prompt != 0;
        m_uiCmdId = id;
    } else {
        ar << m_strLabel << m_strCommand << m_strArguments << static_cast<BYTE>(m_bPromptForArguments ? 1 : 0)
           << m_strInitialDirectory << static_cast<DWORD>(m_uiCmdId);
    }
}

void CUserTool::ExpandMacros(CString& text) { ExpandPathMacros(text); }

// Codes without a case of their own, and codes not listed at all, end up with the unknown-error
// text.
CString ShellErrorText(INT_PTR result)
{
    UINT id = IDS_HYPERLINK_UNKNOWN;
    switch (result) {
    case 0: id = AFX_IDS_OUT_OF_MEMORY; break;
    case SE_ERR_FNF: id = IDS_HYPERLINK_NOT_FOUND; break;
    case SE_ERR_PNF: id = IDS_HYPERLINK_PATH_NOT_FOUND; break;
    case SE_ERR_ACCESSDENIED: id = IDS_HYPERLINK_ACCESS_DENIED; break;
    case SE_ERR_OOM: id = IDS_HYPERLINK_OUT_OF_MEMORY; break;
    case SE_ERR_BADFORMAT: id = IDS_HYPERLINK_BAD_FORMAT; break;
    case SE_ERR_SHARE: id = IDS_HYPERLINK_SHARING; break;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: id = IDS_HYPERLINK_NO_ASSOCIATION; break;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: id = IDS_HYPERLINK_DDE; break;
    default: break;
    }
    CString text;
    text.LoadString(id);
    return text;
}

// The arguments split first and each one expanded: a macro's value stays one argument, whatever
// blanks or quotes it holds. Quoted again so that the platform's split gives them back unchanged.
static CString ExpandEachArgument(CUserTool& tool, const CString& arguments)
{
    CString line;
    for (const std::u16string& a : win32::SplitArguments(arguments.str())) {
        CString arg(a);
        tool.ExpandMacros(arg);
        if (!line.IsEmpty()) line += u" ";
        line += QuoteCommandLineArgument(arg);
    }
    return line;
}

// Arguments are expanded before the prompt, so the user edits the final text and what is typed
// there is not expanded again. The edit goes to a local copy and lasts for this run;
// m_strArguments keeps its macros.
BOOL CUserTool::Invoke()
{
    if (m_strCommand.IsEmpty()) return FALSE;
    CString args = ExpandEachArgument(*this, m_strArguments);
    if (m_bPromptForArguments) {
        CArgsDialog dlg(&args, AfxGetMainWnd());
        if (dlg.DoModal() != IDOK) return FALSE;
    }
    CString dir = m_strInitialDirectory;
    ExpandMacros(dir);
    CString command = m_strCommand;
    ExpandMacros(command);
    CWnd* main = AfxGetMainWnd();
    INT_PTR result = ::ShellExecute(main ? main->GetSafeHwnd() : nullptr, nullptr, command, args, dir, SW_SHOWNORMAL);
    if (result >= 32) return TRUE;
    AfxMessageBox(ShellErrorText(result) + u"\n\n" + command);
    return FALSE;
}

// A null command counts as empty. The new command must be stored before SetToolIcon, which reads
// m_strCommand, and the old icon released before its handle is overwritten.
void CUserTool::SetCommand(LPCTSTR command)
{
    CString c(command ? command : u"");
    if (c == m_strCommand) return;
    m_strCommand = c;
    DeleteIcon();
    m_hIcon = SetToolIcon();
}

// Returns the icon without storing it. A bare name such as "tool.exe" is looked up with
// SearchPath, while "C:\Bin\tool.exe" counts as a path and becomes "C:/Bin/tool.exe" for the file
// check. A file that is not found or has no icon gets the default one.
HICON CUserTool::SetToolIcon()
{
    CString path = m_strCommand;
    ExpandMacros(path);
    if (path.FindOneOf(u"\\/:") < 0) path = SearchPath(path);
    else path.Replace(u'\\', u'/');
    HICON icon = !path.IsEmpty() && FileExists(path) ? ::GetFileTypeSmallIcon(path) : nullptr;
    return icon ? icon : LoadDefaultIcon();
}

// A failed load leaves the handle null, so the next call tries again.
HICON CUserTool::LoadDefaultIcon()
{
    if (!g_defaultIcon)
        g_defaultIcon = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE_UI(IDI_DEFAULT_TOOL), IMAGE_ICON, 16, 16, 0));
    return g_defaultIcon;
}

void CUserTool::DeleteIcon()
{
    if (m_hIcon && m_hIcon != g_defaultIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
}

// The global is set after all checks have passed, so a constructor that throws leaves an already
// registered manager in place.
CUserToolsManager::CUserToolsManager(UINT dummyId, UINT firstId, UINT lastId, CRuntimeClass* toolClass, UINT argMenuId,
                                     UINT dirMenuId)
    : m_dummyId(dummyId), m_firstId(firstId), m_lastId(lastId), m_toolClass(toolClass), m_argMenuId(argMenuId),
      m_dirMenuId(dirMenuId)
{
    if (afxUserToolsManager || !toolClass || !toolClass->IsDerivedFrom(RUNTIME_CLASS(CUserTool)) || lastId < firstId ||
        !m_filter.LoadString(IDS_TOOL_FILTER))
        AfxThrowInvalidArgException();
    afxUserToolsManager = this;
}

CUserToolsManager::~CUserToolsManager()
{
    DeleteAllTools();
    if (afxUserToolsManager == this) afxUserToolsManager = nullptr;
}

// Frees the tools but leaves toolbar buttons alone, unlike RemoveTool.
void CUserToolsManager::DeleteAllTools()
{
    for (CUserTool* t : m_tools) delete t;
    m_tools.clear();
}

// Ids outside the range are refused even if a loaded tool carries one. With duplicate ids the
// first tool in the list wins.
CUserTool* CUserToolsManager::FindTool(UINT id) const
{
    if (!IsUserToolCmd(id)) return nullptr;
    for (CUserTool* t : m_tools)
        if (t->GetCommandId() == id) return t;
    return nullptr;
}

BOOL CUserToolsManager::InvokeTool(UINT id)
{
    CUserTool* t = FindTool(id);
    return t ? t->Invoke() : FALSE;
}

// Works on the caller's list, not on m_tools, so a dialog can edit a copy. With a first id of 100
// and ids 100 and 102 taken, the new tool gets 101.
CUserTool* CUserToolsManager::CreateNewTool(CUserToolList& tools) const
{
    if (!m_toolClass || static_cast<int>(tools.size()) >= GetMaxTools()) return nullptr;
    UINT id = m_firstId;
    for (; id <= m_lastId; ++id)
        if (std::none_of(tools.begin(), tools.end(), [id](CUserTool* t) { return t->GetCommandId() == id; })) break;
    if (id > m_lastId) return nullptr;
    auto* tool = static_cast<CUserTool*>(m_toolClass->CreateObject());
    if (!tool) return nullptr;
    tool->SetCommandId(id);
    tools.push_back(tool);
    return tool;
}

// A tool that is not in the list is neither deleted nor touched. The id is read first because the
// toolbars need it after the tool is gone.
BOOL CUserToolsManager::RemoveTool(CUserTool* tool)
{
    auto it = std::find(m_tools.begin(), m_tools.end(), tool);
    if (it == m_tools.end()) return FALSE;
    UINT id = tool->GetCommandId();
    m_tools.erase(it);
    delete tool;
    CMFCToolBar::RemoveCommandEverywhere(id);
    return TRUE;
}

namespace {

// Depth-first search that reports the menu directly holding the item and its index there, since
// positions count within one menu. Nesting deeper than 16 levels is not searched.
bool FindCommand(HMENU menu, UINT id, HMENU& owner, int& position, int depth = 0)
{
    if (depth > 16) return false;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            if (FindCommand(sub, id, owner, position, depth + 1)) return true;
        } else if (::GetMenuItemID(menu, i) == id) {
            owner = menu;
            position = i;
            return true;
        }
    }
    return false;
}

}  // namespace

// The placeholder is consumed, so the menu must be a fresh one each time the tools are put in.
BOOL CUserToolsManager::ReplaceToolsEntry(HMENU menu) const
{
    HMENU owner = nullptr;
    int position = 0;
    if (!menu || !FindCommand(menu, m_dummyId, owner, position)) return FALSE;
    ::DeleteMenu(owner, static_cast<UINT>(position), MF_BYPOSITION);
    // After the deletion, position refers to the item that followed the entry, so the separator is
    // looked for at that same index.
    if (m_tools.empty()) {
        if (position < ::GetMenuItemCount(owner) &&
            (::GetMenuState(owner, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR))
            ::DeleteMenu(owner, static_cast<UINT>(position), MF_BYPOSITION);
        return TRUE;
    }
    // Inserting at a rising position keeps list order: an entry found at 3 is replaced by tools at
    // 3, 4 and 5.
    for (CUserTool* t : m_tools) {
        ::InsertMenu(owner, static_cast<UINT>(position++), MF_BYPOSITION | MF_STRING, t->GetCommandId(), t->m_strLabel);
        if (t->GetIcon()) AfxSetMenuItemIcon(owner, t->GetCommandId(), t->GetIcon());
    }
    return TRUE;
}

namespace {

// All or nothing: if the archive throws midway, the tools read so far are deleted and the list is
// emptied. Callers must pass an empty list, as its whole content is freed on failure.
bool ReadTools(const std::vector<BYTE>& bytes, CRuntimeClass* cls, CUserToolList& out)
{
    try {
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        DWORD_PTR n = ar.ReadCount();
        ar.CheckCount(n, 1);
        for (DWORD_PTR i = 0; i < n; ++i) {
            // ReadObject checks the stored class against cls, which is what the cast below relies
            // on.
            CObject* o = ar.ReadObject(cls);
            if (o) out.push_back(static_cast<CUserTool*>(o));
        }
        return true;
    } catch (CArchiveException&) {
    } catch (CException&) {
    }
    for (CUserTool* t : out) delete t;
    out.clear();
    return false;
}

// Asks for the size first, then for the data. The second resize trims the buffer if the value
// shrank in between; if it grew, the query fails and the caller ignores the bytes.
bool MachineBytes(std::vector<BYTE>& bytes)
{
    CWinApp* app = AfxGetApp();
    if (!app) return false;
    CString path;
    path.Format(u"Software\\%s\\%s\\%s", app->m_pszRegistryKey.GetString(), app->m_pszProfileName.GetString(),
                CUserToolsManager::GetSection());
    HKEY key = nullptr;
    if (win32::RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    bool ok = win32::RegQueryValueEx(key, u"Tools", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY;
    if (ok) {
        bytes.resize(size);
        ok = win32::RegQueryValueEx(key, u"Tools", nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS;
        bytes.resize(size);
    }
    win32::RegCloseKey(key);
    return ok;
}

}  // namespace

// The current tools are dropped even if nothing can be loaded. User data that cannot be read falls
// through to the machine-wide list, but a stored list of zero tools counts as loaded and hides it.
BOOL CUserToolsManager::LoadState()
{
    DeleteAllTools();
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    LPBYTE data = nullptr;
    UINT size = 0;
    if (app->GetProfileBinary(GetSection(), u"Tools", &data, &size)) {
        std::vector<BYTE> bytes(data, data + size);
        delete[] data;
        if (ReadTools(bytes, m_toolClass, m_tools)) return TRUE;
    }
    std::vector<BYTE> machine;
    if (MachineBytes(machine) && ReadTools(machine, m_toolClass, m_tools)) return TRUE;
    return FALSE;
}

// Writes the count and then the objects, the order ReadTools expects, and to the user's settings
// alone.
BOOL CUserToolsManager::SaveState()
{
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteCount(m_tools.size());
        for (CUserTool* t : m_tools) ar.WriteObject(t);
        // Closing flushes the archive's buffer into the memory file; without it GetBytes could
        // miss the tail.
        ar.Close();
    }
    std::vector<BYTE> bytes = file.GetBytes();
    return app->WriteProfileBinary(GetSection(), u"Tools", bytes.data(), static_cast<UINT>(bytes.size()));
}

// Keeps the caller's pointer, so the string must outlive the dialog. It is written back on OK;
// cancelling leaves it as it was.
CArgsDialog::CArgsDialog(CString* arguments, CWnd* parent) : CDialog(IDD_PROGRAM_ARGUMENTS, parent), m_pArgs(arguments) {}

BOOL CArgsDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ARGS_EDIT, *m_pArgs);
    return TRUE;
}

void CArgsDialog::OnOK()
{
    GetDlgItemText(IDC_ARGS_EDIT, *m_pArgs);
    CDialog::OnOK();
}

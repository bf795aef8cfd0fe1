/*
 * Carries a workspace between the program and the learner's data store, and handles the document's
 * menu commands. Saving and opening go through the store, which is handed the document; Serialize
 * then writes or reads the header, the toolset number and the frame section, taking the live state
 * from the host. Host and store may both be missing, so the handlers test for them before use. The
 * modified flag links saving, opening and closing: it is cleared once the store has accepted a
 * workspace or the user has declined to save.
 */
#include "shell/thedoc.h"

#include "framework/apphelpers.h"
#include "framework/filepath.h"
#include "framework/usertools.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/workspace.h"
#include "shell/userdatabase.h"
#include "shell/workspacedialogs.h"

IMPLEMENT_DYNCREATE(CTheDoc, CDocument)

BEGIN_MESSAGE_MAP(CTheDoc, CDocument)
ON_COMMAND(ID_WORKSPACE_OPEN, OnOpenWorkspace)
ON_COMMAND(ID_WORKSPACE_SAVE, OnSaveWorkspace)
ON_UPDATE_COMMAND_UI(ID_WORKSPACE_OPEN, OnUpdateWorkspaceCommand)
ON_UPDATE_COMMAND_UI(ID_WORKSPACE_SAVE, OnUpdateWorkspaceCommand)
ON_COMMAND(ID_CHANGE_PASSWORD, OnChangePassword)
ON_COMMAND(ID_READ_SOLUTIONS, OnReadSolutions)
ON_COMMAND_RANGE(ID_USER_TOOL_FIRST, ID_USER_TOOL_LAST, OnUserTool)
END_MESSAGE_MAP()

void SerializeWorkspaceFrame(CArchive& ar, IWorkspaceHost& host)
{
    // No marker records whether this section was written, so a card object must be present on
    // reading exactly when it was on writing; otherwise the fields below are read from the wrong
    // position.
    if (host.HasCardObject()) host.SerializeCardSetup(ar);
    if (ar.IsStoring()) {
        int slots = host.GetViewSlotCount();
        ar << LONG(kWorkspaceFrameVersion) << DWORD(host.GetCurrentViewId()) << LONG(slots)
           << LONG(host.GetCurrentSlotIndex());
        for (int i = 0; i < slots; ++i) host.SerializeSlotWindows(i, ar);
        host.SerializePlugins(ar);
        return;
    }
    LONG version = 0, slots = 0, current = 0;
    DWORD viewId = 0;  // the view follows from the slot index
    ar >> version >> viewId >> slots >> current;
    // a count the frame cannot hold ends the read before any slot is touched
    if (slots < 0 || slots > host.GetViewSlotCount())
        AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFile() ? ar.GetFile()->GetFilePath() : CString());
    // A smaller stored count is accepted: with 3 stored and 5 in the frame, slots 0 to 2 are read
    // and 3 and 4 keep their windows' data.
    for (int i = 0; i < slots; ++i) host.SerializeSlotWindows(i, ar);
    host.ShowViewAt(current);
    // Version 3 is written with a plug-in section; a stored version 2 ends after the slots, so
    // reading on would run past its data.
    if (version > 2) host.SerializePlugins(ar);
}

CTheDoc::CTheDoc()
{
    // user tools see the document's path in their path macros
    SetDocumentPathSource([this] { return GetPathName(); });
}

// The path source captures this document, so it must be cleared before the object is gone.
CTheDoc::~CTheDoc() { SetDocumentPathSource(nullptr); }

CUserDataBase* CTheDoc::Store() const { return m_pHost ? m_pHost->GetUserDataStore() : nullptr; }

void CTheDoc::Serialize(CArchive& ar)
{
    CUserDataBase* store = Store();
    int toolset = store ? store->m_nToolset : 0;
    if (ar.IsStoring()) {
        WriteArchiveHeader(ar, this, kWorkspaceVersion);
        ar << LONG(toolset);
        if (m_pHost) SerializeWorkspaceFrame(ar, *m_pHost);
        return;
    }
    // Reset before the header is read, so that an exception there cannot leave the result of an
    // earlier read.
    m_bOtherToolset = false;
    ReadArchiveHeader(ar, this, kWorkspaceVersion);
    LONG stored = 0;
    ar >> stored;
    // With 2 stored and 1 current, the frame section stays unread and no exception is thrown. The
    // caller sees a normal return; WasOtherToolset tells the difference.
    if (stored != toolset) {
        m_bOtherToolset = true;
        AfxMessageBox(IDS_WS_OTHER_TOOLSET, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (m_pHost) SerializeWorkspaceFrame(ar, *m_pHost);
}

void CTheDoc::OnCloseDocument()
{
    if (CUserDataBase* store = Store()) store->SetLastBook(m_strPageLocation);
    DeleteContents();
}

BOOL CTheDoc::SaveModified()
{
    if (IsModified()) {
        int answer = AfxMessageBox(IDS_WS_SAVE_CHANGES, MB_YESNO | MB_ICONQUESTION);
        // Yes followed by a cancelled or failed save stops the caller and keeps the flag; No falls
        // through and gives up the changes.
        if (answer == IDYES && !SaveWorkspace()) return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

bool CTheDoc::SaveWorkspace()
{
    CUserDataBase* store = Store();
    CSaveWorkspaceDlg dlg(store, m_strWorkspaceName);
    if (dlg.DoModal() != IDOK) return false;
    m_strWorkspaceName = dlg.m_strName.IsEmpty() ? CString(u"Default") : dlg.m_strName;
    // a workspace the store did not take is still unsaved: the next question must come
    if (!store || !store->SaveWorkspace(m_strWorkspaceName, this)) return false;
    SetModifiedFlag(FALSE);
    return true;
}

void CTheDoc::OnOpenWorkspace()
{
    CUserDataBase* store = Store();
    COpenWorkspaceDlg dlg(store, m_strWorkspaceName);
    if (m_pHost) dlg.m_strTemplatesFolder = m_pHost->GetTemplatesFolder();
    // The question about unsaved changes comes after a workspace is chosen, so cancelling the
    // dialog costs nothing. SaveModified may itself set m_strWorkspaceName, which is why the
    // chosen name is assigned after it.
    if (dlg.DoModal() != IDOK || !SaveModified()) return;
    m_strWorkspaceName = dlg.m_strName;
    if (store) store->OpenWorkspace(m_strWorkspaceName, this);
    UpdateAllViews(nullptr, HINT_WORKSPACE_OPENED, nullptr);
}

void CTheDoc::OnSaveWorkspace() { SaveWorkspace(); }

void CTheDoc::OnUpdateWorkspaceCommand(CCmdUI* cmd) { cmd->Enable(!(m_pHost && m_pHost->IsMeasuring())); }

void CTheDoc::OnChangePassword()
{
    CChangePasswordDlg dlg;
    if (dlg.DoModal() != IDOK) return;
    if (CUserDataBase* store = Store()) store->ChangePassword(dlg.m_strPassword);
}

void CTheDoc::OnReadSolutions()
{
    CAddSolutionsDlg dlg(m_pHost ? m_pHost->GetSolutionsFolder() : CString());
    if (dlg.DoModal() != IDOK) return;
    // The folder is remembered even when no solution was selected.
    if (m_pHost) m_pHost->SetSolutionsFolder(dlg.m_strFolder);
    if (!dlg.m_selected.empty()) {
        CWaitCursor wait;
        if (CUserDataBase* store = Store())
            for (const CString& name : dlg.m_selected) store->ImportSolution(dlg.m_strFolder + name);
    }
    UpdateAllViews(nullptr, HINT_RESTORE_INPUTS, nullptr);
}

// The path source set in the constructor calls GetPathName at the time of asking, so the page
// location stands in as the document's path while the tool is invoked. FALSE keeps both changes
// out of the recent file list.
void CTheDoc::OnUserTool(UINT id)
{
    if (!afxUserToolsManager) return;
    CString previous = GetPathName();
    SetPathName(m_strPageLocation, FALSE);
    afxUserToolsManager->InvokeTool(id);
    SetPathName(previous, FALSE);
}

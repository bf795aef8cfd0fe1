#pragma once
// The program's one document: the state of the current toolset (the card's instrument set-up,
// the frame's views, the plug-ins), kept as named workspaces in the learner's data store, and
// the location of the course page on screen.
#include "platform/mfc/archive.h"
#include "platform/mfc/ui/frame.h"

class CUserDataBase;

// What the document needs of the main frame and the application. The frame implements it; the
// tests fake it.
class IWorkspaceHost
{
public:
    virtual ~IWorkspaceHost() = default;

    // The learner's store (null before the login).
    virtual CUserDataBase* GetUserDataStore() = 0;

    // The current card object's instrument set-up section, in both directions; only asked
    // for when a card object exists.
    virtual bool HasCardObject() = 0;
    virtual void SerializeCardSetup(CArchive& ar) = 0;

    virtual UINT GetCurrentViewId() = 0;
    virtual int GetViewSlotCount() = 0;
    virtual int GetCurrentSlotIndex() = 0;
    // The slot's left window's data, then the right window's, for the windows that exist.
    virtual void SerializeSlotWindows(int slot, CArchive& ar) = 0;
    // Shows the view of the view table's entry at the index.
    virtual void ShowViewAt(int index) = 0;
    // The plug-ins' section (CPlugInHost::SerializePlugIns).
    virtual void SerializePlugins(CArchive& ar) = 0;

    // While the card's measurement loop runs the workspace commands are disabled.
    virtual bool IsMeasuring() = 0;

    // The folders of the template and solution files (settings of the application).
    virtual CString GetTemplatesFolder() = 0;
    virtual CString GetSolutionsFolder() = 0;
    virtual void SetSolutionsFolder(const CString& folder) = 0;
};

// The version of the workspace document and of its frame section.
constexpr int kWorkspaceVersion = 4;
constexpr int kWorkspaceFrameVersion = 3;

// The main frame's part of a workspace: the card's set-up, the frame section with every slot's
// windows, the plug-ins. A stored slot count beyond the frame's slots fails the archive before
// any slot is read.
void SerializeWorkspaceFrame(CArchive& ar, IWorkspaceHost& host);

class CTheDoc : public CDocument
{
    DECLARE_DYNCREATE(CTheDoc)

public:
    CTheDoc();
    ~CTheDoc() override;

    void SetHost(IWorkspaceHost* host) { m_pHost = host; }
    IWorkspaceHost* GetHost() const { return m_pHost; }

    void Serialize(CArchive& ar) override;
    // The page location becomes the learner's last course position, then the document closes.
    virtual void OnCloseDocument();
    BOOL SaveModified() override;
    // Asks for a name and stores the document under it; false when cancelled or when the store
    // did not take it (the document then stays modified).
    virtual bool SaveWorkspace();
    virtual void SetPageLocation(const CString& location) { m_strPageLocation = location; }
    CString GetPageLocation() const { return m_strPageLocation; }

    const CString& GetWorkspaceName() const { return m_strWorkspaceName; }
    // True when the last read met a workspace of another toolset (the document stayed as it was).
    bool WasOtherToolset() const { return m_bOtherToolset; }

    void OnOpenWorkspace();
    void OnSaveWorkspace();
    void OnUpdateWorkspaceCommand(CCmdUI* cmd);
    void OnChangePassword();
    void OnReadSolutions();
    void OnUserTool(UINT id);

protected:
    CUserDataBase* Store() const;

    IWorkspaceHost* m_pHost = nullptr;
    CString m_strWorkspaceName;
    CString m_strPageLocation;
    bool m_bOtherToolset = false;

    DECLARE_MESSAGE_MAP()
};

#pragma once
// The user-data store: everything kept per learner (scores, page inputs and embedded-control
// states, visit history, last course, workspaces, password) behind one interface, with the
// null store of a preview run and the store of a learning-management system.
#include "platform/com/streams.h"
#include "platform/mfc/cstring.h"

#include <cstdint>
#include <functional>

class CConfigDocument;
class CObject;
class CDocument;
class CFile;
class CComboBox;
class CListBox;
struct IHTMLDocument2;
struct IHTMLElement;

// What both stores of a learner's data say to him.
namespace userdata {
// The text of a string resource.
CString LoadText(UINT id);
// Message id with "%1" replaced by arg, as a message box of that type; its answer.
int Ask(UINT id, const CString& arg, UINT type);
}  // namespace userdata

class CUserDataBase
{
public:
    virtual ~CUserDataBase() = 0;

    virtual bool ReadScores(const CString& courseId, CObject* scores) { return false; }
    virtual bool WriteScores(const CString& courseId, CObject* scores) { return false; }
    virtual void RestorePageInputs(const CString& courseId, const CString& pageId, IHTMLDocument2* document) = 0;
    virtual bool RestoreAllPageInputs(const CString& courseId, IHTMLDocument2* document) { return false; }
    virtual CString GetHistoryXml(const CString& courseFilter) { return CString(); }
    virtual bool HasScores(const CString& courseId) { return false; }
    virtual bool LogIn(CConfigDocument* config) = 0;
    virtual void SetLastBook(const CString& courseId) = 0;
    virtual CString GetLastBook() = 0;
    virtual void SavePageInputs(const CString& courseId, const CString& pageId, IHTMLDocument2* document) = 0;
    virtual void RecordPageVisit(const CString& courseId, const CString& pageId) = 0;
    virtual bool SaveWorkspace(const CString& name, CDocument* document) = 0;
    virtual bool OpenWorkspace(const CString& name, CDocument* document) = 0;
    virtual void FillWorkspaceCombo(CComboBox* combo) = 0;
    virtual void FillWorkspaceList(CListBox* list) = 0;
    virtual bool DeleteWorkspace(const CString& name) = 0;
    virtual bool RenameWorkspace(const CString& oldName, const CString& newName) = 0;
    // The longest workspace name the store keeps.
    virtual int GetMaxWorkspaceName() const { return 49; }
    virtual bool ImportSolution(const CString& filePath) = 0;
    virtual bool AddWorkspaceTemplate(const CString& filePath) = 0;
    virtual bool ChangePassword(const CString& newPassword) = 0;
    virtual bool WritePageStream(const CString& elementId, IUnknown* control, IStream* pageStream) = 0;
    virtual bool ReadPageWhenReady(IHTMLDocument2* document, IStream* pageStream) = 0;

    // First name, a blank when there is one, last name; the login name when that is empty.
    CString GetDisplayName() const;
    void StartPageVisit();
    void SetToolset(int toolset) { m_nToolset = toolset; }

    // The page-input stream of a page (shell/pageinputs.h). Has: any element below the body
    // with an input id. Write: true when the end marker went out. Read: false for a stream of
    // a later version or one that is damaged, which then leaves the page as it was; throws the
    // invalid-argument exception without a document.
    static bool HasPageInputs(IHTMLDocument2* document);
    bool WritePageInputs(IStream* stream, IHTMLDocument2* document);
    // within, when given, takes the values into that element's descendants only.
    bool ReadPageInputs(IStream* stream, IHTMLDocument2* document, IHTMLElement* within = nullptr);

    // Reads a stored workspace into the document; its errors are shown, and false then. The
    // file carries the workspace's name for the archive's messages.
    static bool LoadWorkspaceDocument(CFile& file, const CString& name, CDocument* document);

    CString m_strLoginName;
    CString m_strFirstName;
    CString m_strLastName;
    CString m_strGroup;
    CString m_strUserPath;
    bool m_bTestMode = false;
    bool m_bGroupSelectAllowed = true;
    CString m_strLastBook;
    int32_t m_nToolset = 0;
    uint64_t m_visitStart = 0;
    uint64_t m_visitEnd = 0;
};

// The current time as a file time (100-ns units since 1601-01-01 UTC).
uint64_t CurrentFileTime();

// Waits until an embedded control's "GetReadyState" property is 4, pumping messages between
// reads and sleeping 100 ms after each read that is not 4; false after 10 s. A control without
// the property counts as ready at once.
bool WaitForReadyState(IUnknown* control);

// Test seams of the wait: the clock (milliseconds), the sleep and the message pump.
struct ReadyStateWaitHooks
{
    std::function<uint64_t()> now;
    std::function<void(unsigned ms)> sleep;
    std::function<void()> pump;
};
void SetReadyStateWaitHooks(ReadyStateWaitHooks hooks);

// Asks for name and password with the Registration dialog, the name preset to the setting
// "LastUser"; false on Cancel. Tests and automation answer in place of the user with the hook.
bool PromptLogin(CString& name, CString& password);
using PromptLoginHook = std::function<bool(CString& name, CString& password)>;
void SetPromptLoginHook(PromptLoginHook hook);
// The setting "LastUser" of the program's settings.
CString GetLastUserSetting();
void SetLastUserSetting(const CString& name);

// Keeps nothing: a preview run. LogIn succeeds at once with every user field empty.
class CUserDataNUL : public CUserDataBase
{
public:
    void RestorePageInputs(const CString&, const CString&, IHTMLDocument2*) override {}
    bool LogIn(CConfigDocument*) override { return true; }
    void SetLastBook(const CString&) override {}
    CString GetLastBook() override { return CString(); }
    void SavePageInputs(const CString&, const CString&, IHTMLDocument2*) override {}
    void RecordPageVisit(const CString&, const CString&) override {}
    bool SaveWorkspace(const CString&, CDocument*) override { return false; }
    bool OpenWorkspace(const CString&, CDocument*) override { return false; }
    void FillWorkspaceCombo(CComboBox*) override {}
    void FillWorkspaceList(CListBox*) override {}
    bool DeleteWorkspace(const CString&) override { return false; }
    bool RenameWorkspace(const CString&, const CString&) override { return false; }
    bool ImportSolution(const CString&) override { return false; }
    bool AddWorkspaceTemplate(const CString&) override { return false; }
    bool ChangePassword(const CString&) override { return false; }
    bool WritePageStream(const CString&, IUnknown*, IStream*) override { return false; }
    bool ReadPageWhenReady(IHTMLDocument2*, IStream*) override { return false; }
};

// The learning-management system keeps the learner's data itself.
class CUserDataLms : public CUserDataNUL
{
public:
    CString GetLastBook() override { return CString(); }
};

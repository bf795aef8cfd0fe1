#pragma once
// The store of one learner's data in his own compound file "<login>.dat".
#include "shell/userdatabase.h"
#include "shell/userrecords.h"

class CUserDataStorage : public CUserDataBase
{
public:
    ~CUserDataStorage() override;

    bool ReadScores(const CString& courseId, CObject* scores) override;
    bool WriteScores(const CString& courseId, CObject* scores) override;
    void RestorePageInputs(const CString& courseId, const CString& pageId, IHTMLDocument2* document) override;
    bool RestoreAllPageInputs(const CString& courseId, IHTMLDocument2* document) override;
    CString GetHistoryXml(const CString& courseFilter) override;
    bool HasScores(const CString& courseId) override;
    bool LogIn(CConfigDocument* config) override;
    void SetLastBook(const CString& courseId) override;
    CString GetLastBook() override { return m_strLastBook; }
    void SavePageInputs(const CString& courseId, const CString& pageId, IHTMLDocument2* document) override;
    void RecordPageVisit(const CString& courseId, const CString& pageId) override;
    bool SaveWorkspace(const CString& name, CDocument* document) override;
    bool OpenWorkspace(const CString& name, CDocument* document) override;
    void FillWorkspaceCombo(CComboBox* combo) override;
    void FillWorkspaceList(CListBox* list) override;
    bool DeleteWorkspace(const CString& name) override;
    bool RenameWorkspace(const CString& oldName, const CString& newName) override;
    int GetMaxWorkspaceName() const override { return 31; }  // a compound file's element name
    bool ImportSolution(const CString& filePath) override;
    bool AddWorkspaceTemplate(const CString& filePath) override;
    bool ChangePassword(const CString& newPassword) override;
    bool WritePageStream(const CString& elementId, IUnknown* control, IStream* pageStream) override;
    bool ReadPageWhenReady(IHTMLDocument2* document, IStream* pageStream) override;
    virtual void Close();

    // Opens (or creates) the file for the password; createdNow: the login has just made the
    // account, so a file without a logon record gets one for this password.
    bool OpenUserFile(const CString& file, const CString& password, bool createdNow = false);
    // Message 9138 for a storage failure; Yes gives up the file and asks the main window to close.
    void ReportStorageError(HRESULT hr);
    void ReportStorageError(const CString& reason);

    // Opens another learner's file for reading only (a solution or a template); no password.
    bool OpenReadOnly(const CString& file);
    IStorage* GetRoot() const { return m_pRoot; }

    bool IsOpen() const { return m_pRoot != nullptr; }
    bool IsReadOnly() const { return m_bReadOnly; }

private:
    bool SavePageInputsUnder(const CString& courseId, const CString& pageId, IHTMLDocument2* document);
    bool ReadLogon();
    bool WriteLogon();
    bool CopyElements(IStorage* source, const char16_t* except);
    // Commits; a failure is reported (message 9138) and gives false.
    bool CommitReported(IStorage* storage);
    CString WorkspacesName() const;

    IStorage* m_pRoot = nullptr;
    IStorage* m_pPageStorage = nullptr;
    bool m_bReadOnly = false;
    LogonRecord m_record;
    bool m_bRecordReadable = false;
};

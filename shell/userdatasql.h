#pragma once
// The store of all learners' data in one classroom database (mode 1, and mode 3 whose catalogue
// comes from the same database): scores, page inputs and embedded-control states, visit history,
// last course, workspaces and the learners' password hashes.
#include "shell/userdatabase.h"

#include "platform/oledb/oledb.h"

#include <functional>
#include <vector>

struct IHTMLElement;
class CSqlBlob;

// The page-input stream's reader and writer; the store moves the stream without knowing the
// page's elements. By default the stream the file store keeps; tests put their own in, and an
// empty codec puts the default back.
struct PageInputCodec
{
    std::function<bool(IHTMLDocument2* document)> hasInputs;
    std::function<bool(CUserDataBase& store, IHTMLDocument2* document, IStream* stream)> write;
    // within: the element whose descendants take the values; null for the whole page.
    std::function<bool(CUserDataBase& store, IHTMLDocument2* document, IHTMLElement* within, IStream* stream)> read;
};
void SetSqlPageInputCodec(PageInputCodec codec);

class CUserDataSql : public CUserDataBase
{
public:
    ~CUserDataSql() override;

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
    bool ImportSolution(const CString& filePath) override;
    bool AddWorkspaceTemplate(const CString& filePath) override;
    bool ChangePassword(const CString& newPassword) override;
    bool WritePageStream(const CString& elementId, IUnknown* control, IStream* pageStream) override;
    bool ReadPageWhenReady(IHTMLDocument2* document, IStream* pageStream) override;

    bool IsConnected() const { return m_pDataSource != nullptr; }
    const CString& GetCurrentCourse() const { return m_strCourse; }
    const CString& GetCurrentPage() const { return m_strPage; }

private:
    // The learner's workspaces of the current toolset, by name.
    std::vector<CString> WorkspaceNames();
    // One login attempt with a name and password; 0 failed (asked again), 1 done, -1 give up.
    int TryLogIn(CString name, const CString& password, bool trusted, CConfigDocument* config);
    void ReleaseDataSource();
    // The Results row's blob; false when there is no row or its blob is empty.
    bool ReadResult(const CString& course, const CString& page, const CString& stream, CSqlBlob& blob);
    void WriteResult(const CString& course, const CString& page, const CString& stream, CSqlBlob& blob);
    void WriteWorkspace(const CString& name, CSqlBlob& blob);
    void WritePasswordHash(const std::string& hash);

    IDBInitialize* m_pDataSource = nullptr;
    CString m_strCourse;
    CString m_strPage;
};

// A name longer than the column that keeps it is refused with this message (false).
bool CheckLoginNameLength(const CString& name);
bool CheckWorkspaceNameLength(const CString& name);

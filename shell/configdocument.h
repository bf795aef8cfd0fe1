#pragma once
// The configuration holder: the loaded configuration file and its settings.
#include "framework/xmlarchive.h"
#include "framework/xmldocument.h"
#include "shell/praxiumconfig.h"

#include <memory>

class CUserDataBase;

class CConfigDocument : public XmlDocument
{
public:
    CConfigDocument();
    ~CConfigDocument();

    // Finds and loads the configuration file; on failure shows message 9134 with the cause: the
    // parse error's line and reason when the file exists, "File not found." when it does not.
    bool Open();
    // Loads the file (a null path: GetConfigFilePath) and reads the settings of "Config".
    // Shows no message.
    bool Load(const char16_t* path);
    void ExchangeSettings(XmlArchive& ar);

    // The first "Toolset" whose "Ident" is the identifier in decimal.
    XmlNode GetToolsetNode(int ident) const;
    // The given folder text (or the UserPath setting when null) with "%CONFIG%" expanded.
    CString GetUserPath(const char16_t* userPath = nullptr) const;
    // The configuration interface of the mode, opened; null when it cannot be.
    std::unique_ptr<CPraxiumConfig> CreateConfig() const;
    // The document's interface is released; the settings stay.
    void ReleaseDocument() { XmlDocument::operator=(XmlDocument()); }

    // The store for the mode (the null store for a preview): the SQL store for modes 1 and 3
    // (mode 3 takes its catalogue from the same database); false for an unknown mode.
    bool CreateUserDataStore(bool preview);
    // Logs in through the store, then fills the categories and courses of the user's group, or
    // selects an examinee's first exam without scores.
    bool LogInAndLoadLists();

    CUserDataBase* GetStore() const { return m_pStore.get(); }
    const CStringArray& GetCategories() const { return m_categories; }
    const CCourseArray& GetCourses() const { return m_courses; }
    const CExam& GetSelectedExam() const { return m_exam; }

    const CString& GetFilePath() const { return m_strFilePath; }
    int GetMode() const { return m_nMode; }

    CString m_strFilePath;
    SHORT m_nVersion = 100;
    UINT m_nLogin = 0;
    CString m_strBooksPath;
    CString m_strUserPath;
    int m_nMode = 0;
    CString m_strConnection;
    CString m_strLmsUrl;
    bool m_bNoUnregUser = false;

    std::unique_ptr<CUserDataBase> m_pStore;
    CStringArray m_categories;
    CCourseArray m_courses;
    CExam m_exam;

    // What the last Open showed: the file's parse error, or that it was not found.
    CString m_strLastError;
};

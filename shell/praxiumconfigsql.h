#pragma once
// The configuration from the classroom database (mode 3): courses, tests, groups, registrations
// and users from its tables instead of the configuration file.
#include "shell/praxiumconfig.h"

#include "platform/oledb/oledb.h"

class CConfigDocument;

class CPraxiumConfigSql : public CPraxiumConfig
{
public:
    ~CPraxiumConfigSql() override;

    // Opens the data source of the holder's "Connection"; a failure is reported.
    bool Open(const CConfigDocument* config);
    bool OpenConnection(const CString& initString);

    void GetCourseGroups(CStringArray& groups, const char16_t* group) override;
    bool GetCourses(CCourseArray& courses, const char16_t* group) override;
    void GetExams(CExamArray& exams, const char16_t* group) override;
    void GetGroups(CUserGroupArray& groups) override;
    void GetUsers(CUserArray& users) override;
    bool SetCourse(const CString& name, const CString& title, const CString& group, int toolset,
                   const CString& location) override;
    bool RemoveCourse(const CString&) override { return false; }
    bool AddGroupCourse(const CString& course, const CString& group) override;
    bool AddGroupExam(const CString& exam, const CString& group) override;
    bool Save() override { return true; }
    void Close() override;

    bool IsOpen() const { return m_pDataSource != nullptr; }

private:
    // The registered identifiers of the group (every registration without one), in row order.
    CStringArray Registrations(bool exams, const char16_t* group);

    IDBInitialize* m_pDataSource = nullptr;
};

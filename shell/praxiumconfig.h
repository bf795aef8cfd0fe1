#pragma once
// The product configuration file "Praxium.config": its records, the configuration interface with
// its implementation over the file, and the queries the logins and the setup program share.
#include "framework/xmldocument.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"

#include <memory>
#include <vector>

class CCourse
{
public:
    CString m_strName;
    CString m_strTitle;
    CString m_strGroup;
    int m_nToolset = -1;
    CString m_strLocation;

    // Location with "%CONFIG%" and the environment markers expanded.
    CString GetLocation() const;
    // GetLocation, with "imsmanifest.xml" appended to a folder.
    CString GetManifestPath() const;

    // Reads the five attributes of a "Course" or "Test" element; false for a null node.
    bool LoadXml(const XmlNode& node);
    // Writes this record into the container ("Courses" or "Tests") under the element name given:
    // an element of the same Name is updated in place, a new one goes before the first greater Name.
    bool SaveXml(XmlNode container, const char16_t* elementName = u"Course") const;
};

class CExam : public CCourse
{
};

class CUser
{
public:
    CString m_strLoginName;
    CString m_strFirstName;
    CString m_strLastName;
    CString m_strMemberOf;
    CString m_strUserPath;

    bool LoadXml(const XmlNode& node);
};

class CUserGroup
{
public:
    CString m_strName;
    CString m_strDescription;
    bool m_bTestMode = false;
    bool m_bNoGroupSelect = false;
    CStringArray m_RegCourses;
    CStringArray m_RegTests;

    bool LoadXml(const XmlNode& node);
    // Replaces a "Group" of the same Name in the "Groups" container by a new element at its end.
    bool SaveXml(XmlNode groups) const;
    // Inserted before the first greater name; an equal name is not added.
    void AddCourseName(const CString& name) { AddSorted(m_RegCourses, name); }
    void AddExamName(const CString& name) { AddSorted(m_RegTests, name); }

    static void AddSorted(CStringArray& list, const CString& name);
};

// Owning arrays with the order rules of their records.
template <class T>
class COwningArray
{
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    T* GetAt(INT_PTR i) const { return m_items.at(static_cast<size_t>(i)).get(); }
    T* operator[](INT_PTR i) const { return GetAt(i); }
    void RemoveAll() { m_items.clear(); }
    void RemoveAt(INT_PTR i) { m_items.erase(m_items.begin() + i); }

protected:
    std::vector<std::unique_ptr<T>> m_items;
};

// Ascending by Name code unit by code unit; a duplicate Name is dropped (false, record deleted).
class CCourseArray : public COwningArray<CCourse>
{
public:
    bool Add(std::unique_ptr<CCourse> course);
};

// Ascending by Name; equal Names all kept, a new one after those present.
class CExamArray : public COwningArray<CExam>
{
public:
    void Add(std::unique_ptr<CExam> exam);
};

// Ascending by LoginName ignoring case; a duplicate is dropped.
class CUserArray : public COwningArray<CUser>
{
public:
    bool Add(std::unique_ptr<CUser> user);
};

// In the order of the source.
class CUserGroupArray : public COwningArray<CUserGroup>
{
public:
    void Add(std::unique_ptr<CUserGroup> group) { m_items.push_back(std::move(group)); }
};

class CPraxiumConfig
{
public:
    virtual ~CPraxiumConfig() = default;
    virtual void GetCourseGroups(CStringArray& groups, const char16_t* group) = 0;
    virtual bool GetCourses(CCourseArray& courses, const char16_t* group) = 0;
    virtual void GetExams(CExamArray& exams, const char16_t* group) = 0;
    virtual void GetGroups(CUserGroupArray& groups) = 0;
    virtual void GetUsers(CUserArray& users) = 0;
    virtual bool SetCourse(const CString& name, const CString& title, const CString& group, int toolset,
                           const CString& location) = 0;
    virtual bool RemoveCourse(const CString& name) = 0;
    virtual bool AddGroupCourse(const CString& course, const CString& group) = 0;
    virtual bool AddGroupExam(const CString& exam, const CString& group) = 0;
    virtual bool Save() = 0;
    virtual void Close() = 0;
};

class CPraxiumConfigXml : public CPraxiumConfig
{
public:
    // Loads its own copy of the file (a null path: GetConfigFilePath). A file that does not load
    // shows message 9134 with the parse error unless quiet.
    bool Open(const char16_t* path, bool quiet = false);

    void GetCourseGroups(CStringArray& groups, const char16_t* group) override;
    bool GetCourses(CCourseArray& courses, const char16_t* group) override;
    void GetExams(CExamArray& exams, const char16_t* group) override;
    void GetGroups(CUserGroupArray& groups) override;
    void GetUsers(CUserArray& users) override;
    bool SetCourse(const CString& name, const CString& title, const CString& group, int toolset,
                   const CString& location) override;
    bool RemoveCourse(const CString& name) override;
    bool AddGroupCourse(const CString& course, const CString& group) override;
    bool AddGroupExam(const CString& exam, const CString& group) override;
    bool Save() override;
    void Close() override;

    bool IsOpen() const { return m_bOpen; }
    const XmlDocument& GetDocument() const { return m_doc; }

private:
    void FillCourses();
    void FillGroups();
    void RewriteGroups();
    void RewriteCourses();

    XmlDocument m_doc;
    CString m_strPath;
    bool m_bOpen = false;
    CCourseArray m_courses;
    bool m_bCoursesFilled = false;
    CUserGroupArray m_groups;
    bool m_bGroupsFilled = false;
};

// Where the configuration file is: the machine setting "ConfigFile" when it names an existing
// file, else the installed configuration component's folder + "Praxium.config"; empty otherwise.
CString GetConfigFilePath();
CString GetConfigComponentPath();
CString GetHelpComponentPath();

// The folder of a file, without a trailing separator ("" for a file in the root).
CString GetConfigFolder(const CString& filePath);
// Every "%CONFIG%" replaced by the folder of the configuration file.
CString ExpandConfigMarker(const CString& text, const CString& configFilePath);

// The desktop account's name without its domain; empty when it cannot be found.
CString GetWindowsUserName();

// The first "User" whose LoginName equals the name ignoring case.
bool FindUser(const XmlDocument& doc, const CString& loginName, CUser& user);
// The first "Group" whose Name equals the name exactly; the record keeps the name either way.
bool FindUserGroup(const XmlDocument& doc, const CString& groupName, CUserGroup& group);
// The first "Course" ("Test") whose Name equals the name exactly; a null node when none.
XmlNode FindCourseNode(const XmlDocument& doc, const CString& name, bool test = false);

// Child elements of the element at path whose attribute equals the value (exactly or ignoring
// case), compared in code so that no value becomes part of an expression.
XmlNode FindChildByAttribute(const XmlNode& parent, const char16_t* path, const char16_t* attribute,
                             const CString& value, bool ignoreCase);

/*
 * Serves the configuration interface from database tables over one OLE DB data source, which
 * OpenConnection obtains and Close releases. Course and exam reads take two steps: Registrations
 * collects identifiers from a link table, then each identifier is looked up in its own table.
 * Nothing is cached, so each call queries again, and writes go straight to the tables without
 * waiting for Save. The reading methods and SetCourse catch COleDbFailure and report it; the two
 * registration inserts and OpenConnection test an HRESULT instead.
 */
#include "shell/praxiumconfigsql.h"

#include "shell/configdocument.h"
#include "shell/oledbaccess.h"

#include <algorithm>

namespace {

// Values longer than their column are refused before they reach a statement.
bool fits(const CString& value, int width) { return value.GetLength() <= width; }

}  // namespace

CPraxiumConfigSql::~CPraxiumConfigSql() { Close(); }

// A null holder gives false without a report and leaves a connection that is already open as it
// was.
bool CPraxiumConfigSql::Open(const CConfigDocument* config)
{
    return config && OpenConnection(config->m_strConnection);
}

bool CPraxiumConfigSql::OpenConnection(const CString& initString)
{
    // Releases the earlier data source first, since its pointer is about to be overwritten.
    Close();
    HRESULT hr = OpenDataSource(initString, &m_pDataSource);
    if (FAILED(hr)) {
        ReportOleDbError(hr);
        return false;
    }
    return true;
}

// Resetting the pointer lets Close run repeatedly, as it does when the destructor follows an
// explicit call, and makes IsOpen false.
void CPraxiumConfigSql::Close()
{
    if (m_pDataSource) m_pDataSource->Release();
    m_pDataSource = nullptr;
}

// Catches nothing itself, so a COleDbFailure ends in the calling method's handler. Only a null
// group drops the WHERE clause; an empty string still filters by GroupID. The group travels as a
// parameter, so quotes in it never become part of the statement text.
CStringArray CPraxiumConfigSql::Registrations(bool exams, const char16_t* group)
{
    CStringArray ids;
    CSqlQuery q(m_pDataSource);
    const char16_t* table = exams ? u"GroupExams" : u"GroupCourses";
    if (group) {
        CString text = CString(u"SELECT * FROM ") + table + u" WHERE GroupID=?";
        q.Open(text.GetString(), {CSqlParam(CString(group), kIdWidth)}, RegistrationLayout());
    } else {
        CString text = CString(u"SELECT * FROM ") + table;
        q.Open(text.GetString(), {}, RegistrationLayout());
    }
    CRegistrationRow row;
    while (q.Fetch(&row)) ids.Add(CString(row.ItemID));
    return ids;
}

// Lists each distinct Category once, in the order its first course appears. An empty Category
// counts as a value. The result of GetCourses is ignored, so after a failure the list covers the
// courses read until then.
void CPraxiumConfigSql::GetCourseGroups(CStringArray& groups, const char16_t* group)
{
    groups.RemoveAll();
    CCourseArray courses;
    GetCourses(courses, group);
    for (INT_PTR i = 0; i < courses.GetSize(); ++i) {
        const CString& category = courses[i]->m_strGroup;
        bool listed = false;
        for (INT_PTR j = 0; j < groups.GetSize() && !listed; ++j) listed = groups[j] == category;
        if (!listed) groups.Add(category);
    }
}

// With a null group, a course registered in two groups is looked up twice, but CCourseArray::Add
// drops the second record by Name.
bool CPraxiumConfigSql::GetCourses(CCourseArray& courses, const char16_t* group)
{
    try {
        if (group && !fits(CString(group), kIdWidth)) RefuseLongValue(CString(group), kIdWidth);
        CStringArray ids = Registrations(false, group);
        for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
            CSqlQuery q(m_pDataSource);
            q.Open(u"SELECT * FROM Courses WHERE CourseID=?", {CSqlParam(ids[i], kIdWidth)}, CoursesLayout());
            CCoursesRow row;
            // A registration whose course has no row in Courses is skipped, not treated as an
            // error.
            if (!q.Fetch(&row)) continue;
            auto c = std::make_unique<CCourse>();
            c->m_strName = row.CourseID;
            c->m_strTitle = row.Title;
            c->m_strGroup = row.Category;
            c->m_nToolset = row.ToolsetID;
            c->m_strLocation = row.Location;
            courses.Add(std::move(c));
        }
        return true;
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
}

// Works like GetCourses, except that CExamArray keeps equal Names: with a null group, an exam
// registered in two groups is returned twice. The Category field stays empty.
void CPraxiumConfigSql::GetExams(CExamArray& exams, const char16_t* group)
{
    try {
        if (group && !fits(CString(group), kIdWidth)) RefuseLongValue(CString(group), kIdWidth);
        CStringArray ids = Registrations(true, group);
        for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
            CSqlQuery q(m_pDataSource);
            q.Open(u"SELECT * FROM Exams WHERE ExamID=?", {CSqlParam(ids[i], kIdWidth)}, ExamsLayout());
            CExamsRow row;
            if (!q.Fetch(&row)) continue;
            auto e = std::make_unique<CExam>();
            e->m_strName = row.ExamID;
            e->m_strTitle = row.Title;
            e->m_strLocation = row.Location;
            e->m_nToolset = -1;
            exams.Add(std::move(e));
        }
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
    }
}

void CPraxiumConfigSql::GetGroups(CUserGroupArray& groups)
{
    groups.RemoveAll();
    std::vector<std::unique_ptr<CUserGroup>> sorted;
    try {
        CSqlQuery q(m_pDataSource);
        q.Open(u"SELECT * FROM Groups", {}, GroupsLayout());
        CGroupsRow row;
        while (q.Fetch(&row)) {
            auto g = std::make_unique<CUserGroup>();
            g->m_strName = row.GroupID;
            g->m_strDescription = row.Description;
            g->m_bTestMode = row.TestMode != 0;
            g->m_bNoGroupSelect = row.NoGroupSelect != 0;
            g->m_RegCourses = Registrations(false, g->m_strName.GetString());
            g->m_RegTests = Registrations(true, g->m_strName.GetString());
            // Finds the place before the first name that is not smaller: with "B" and "D" present,
            // "C" stops at "D" and goes in before it. A second "B" stops at the equal name and is
            // dropped, so the first row wins.
            auto it = sorted.begin();
            bool dup = false;
            for (; it != sorted.end(); ++it) {
                int c = (*it)->m_strName.Compare(g->m_strName);
                if (c == 0) dup = true;
                if (c >= 0) break;
            }
            if (!dup) sorted.insert(it, std::move(g));
        }
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
    }
    // Runs after a failure too, handing over the groups completed before it. A group whose
    // registrations could not be read is not among them.
    for (auto& g : sorted) groups.Add(std::move(g));
}

// The array's own order and duplicate rule apply, so of two LoginNames differing only in case the
// first row read stays. The user path is left empty.
void CPraxiumConfigSql::GetUsers(CUserArray& users)
{
    users.RemoveAll();
    try {
        CSqlQuery q(m_pDataSource);
        q.Open(u"SELECT * FROM Users", {}, UsersLayout());
        CUsersRow row;
        while (q.Fetch(&row)) {
            auto u = std::make_unique<CUser>();
            u->m_strLoginName = row.UserID;
            u->m_strMemberOf = row.MemberOf;
            u->m_strFirstName = row.FirstName;
            u->m_strLastName = row.LastName;
            users.Add(std::move(u));
        }
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
    }
}

// Updates the row with this CourseID or inserts a new one. The group argument is stored as
// Category and registers nothing: GetCourses returns a new course only once AddGroupCourse has
// linked it to a group.
bool CPraxiumConfigSql::SetCourse(const CString& name, const CString& title, const CString& group, int toolset,
                                  const CString& location)
{
    try {
        if (!fits(name, kIdWidth)) RefuseLongValue(name, kIdWidth);
        for (const CString* v : {&title, &group, &location})
            if (!fits(*v, kTextWidth)) RefuseLongValue(*v, kTextWidth);
        CSqlQuery q(m_pDataSource);
        q.Open(u"SELECT * FROM Courses WHERE CourseID=?", {CSqlParam(name, kIdWidth)}, CoursesLayout(), true);
        CCoursesRow row;
        bool found = q.Fetch(&row);
        SetColumn(row.CourseID, name);
        SetColumn(row.Title, title);
        SetColumn(row.Category, group);
        row.ToolsetID = toolset;
        SetColumn(row.Location, location);
        if (found) q.SetData(&row);
        else q.Insert(&row);
        return true;
    } catch (const COleDbFailure& f) {
        ReportOleDbError(f.hr);
        return false;
    }
}

bool CPraxiumConfigSql::AddGroupCourse(const CString& course, const CString& group)
{
    // The parameters follow the column list, GroupID first, which is the reverse of this method's
    // argument order.
    HRESULT hr = ExecuteStatement(m_pDataSource, u"INSERT INTO GroupCourses (GroupID, CourseID) VALUES (?, ?)",
                                  {CSqlParam(group, kIdWidth), CSqlParam(course, kIdWidth)});
    if (FAILED(hr)) {
        ReportOleDbError(hr);
        return false;
    }
    return true;
}

bool CPraxiumConfigSql::AddGroupExam(const CString& exam, const CString& group)
{
    // Same parameter order as in AddGroupCourse: group before exam.
    HRESULT hr = ExecuteStatement(m_pDataSource, u"INSERT INTO GroupExams (GroupID, ExamID) VALUES (?, ?)",
                                  {CSqlParam(group, kIdWidth), CSqlParam(exam, kIdWidth)});
    if (FAILED(hr)) {
        ReportOleDbError(hr);
        return false;
    }
    return true;
}

/*
 * Reads and edits an XML configuration of courses, tests, users and groups. Its path comes from
 * the registry or, failing that, from the installed component. The record types convert between an
 * element and its fields, and the sorted arrays own the records. CPraxiumConfigXml must be opened
 * first: its queries read the document, while removals and group changes load the course or group
 * list once, edit it and write the elements again from it. Edits stay in the document in memory
 * until Save writes it to the path given at Open.
 */
#include "shell/praxiumconfig.h"

#include "framework/registrykey.h"
#include "platform/msi/msi.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/account.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "resources/praxium/ids/userdata.h"

#include <unistd.h>
#include <unordered_map>

extern char** environ;

namespace {

constexpr const char16_t* kConfigComponent = u"{B04014D9-3C7E-4563-8EC8-4CA03F119763}";
constexpr const char16_t* kHelpComponent = u"{36902446-7DD5-417E-9205-6210C5A9B42E}";

bool lessExact(const CString& a, const CString& b) { return a.Compare(b) < 0; }

XmlNode configRoot(const XmlDocument& doc) { return doc.SelectSingleNode(u"/Config"); }

// The container under "Config", made when the file has none so that a write has a place.
XmlNode container(XmlDocument& doc, const char16_t* name)
{
    XmlNode root = configRoot(doc);
    // A document without the root gets nothing added; the null node then makes SaveXml refuse the
    // write.
    if (root.IsNull()) return XmlNode();
    XmlNode c = root.SelectSingleNode(name);
    if (c.IsNull()) c = root.AppendChild(doc.CreateElement(name).AsNode());
    return c;
}

// The elements of a list by their "Name" (the first of equal names), for lookups of many names.
std::unordered_map<std::u16string, XmlNode> indexByName(const XmlDocument& doc, const char16_t* path)
{
    // One pass over the list serves many lookups, where FindChildByAttribute would walk the
    // elements again for each name.
    std::unordered_map<std::u16string, XmlNode> index;
    XmlNodeList list = doc.SelectNodes(path);
    for (long i = 0; i < list.GetLength(); ++i) {
        XmlNode n = list.GetItem(i);
        CString name = n.GetAttribute(u"Name");
        // try_emplace leaves an existing key alone, so the first of equal names wins, as it does
        // in FindChildByAttribute.
        index.try_emplace(std::u16string(name.GetString(), size_t(name.GetLength())), n);
    }
    return index;
}

XmlNode lookup(const std::unordered_map<std::u16string, XmlNode>& index, const CString& name)
{
    auto it = index.find(std::u16string(name.GetString(), size_t(name.GetLength())));
    // An unknown name gives a null node, which LoadXml answers with false. In this way names
    // registered in a group without a matching element drop out of the queries.
    return it == index.end() ? XmlNode() : it->second;
}

}  // namespace

// ---- records ----

CString CCourse::GetLocation() const
{
    CString loc = m_strLocation;
    // This marker is replaced before the environment is walked, so a variable that happens to be
    // called CONFIG cannot take its place. The configuration path is looked up only when the
    // marker occurs.
    if (loc.Find(u"%CONFIG%") >= 0) loc = ExpandConfigMarker(loc, GetConfigFilePath());
    for (char** e = environ; e && *e; ++e) {
        std::u16string entry = win32::Utf8ToUtf16(*e);
        size_t eq = entry.find(u'=');
        // An entry without a name would give the marker "%%" and replace that text in a location;
        // one without an equals sign has no value to insert.
        if (eq == 0 || eq == std::u16string::npos) continue;
        std::u16string marker = u"%" + entry.substr(0, eq) + u"%";
        // With DATA=/srv/data in the environment, "%DATA%/c1/" becomes "/srv/data/c1/". A marker
        // without a matching variable stays in the text.
        loc.Replace(marker.c_str(), entry.substr(eq + 1).c_str());
    }
    return loc;
}

CString CCourse::GetManifestPath() const
{
    CString path = GetLocation();
    // A location ending in a separator is a folder and gets the manifest's name; any other is
    // taken as the file itself. An empty location stays empty, so it does not turn into a bare
    // file name.
    if (!path.IsEmpty() && (path.Right(1) == u"\\" || path.Right(1) == u"/")) path += u"imsmanifest.xml";
    return path;
}

bool CCourse::LoadXml(const XmlNode& node)
{
    if (node.IsNull()) return false;
    m_strName = node.GetAttribute(u"Name");
    m_strTitle = node.GetAttribute(u"Title");
    m_strGroup = node.GetAttribute(u"Group");
    m_strLocation = node.GetAttribute(u"Location");
    // A course without a toolset number gets -1, which keeps it apart from toolset 0.
    m_nToolset = node.GetAttributeInt(u"Toolset", -1);
    return true;
}

bool CCourse::SaveXml(XmlNode parent, const char16_t* elementName) const
{
    if (parent.IsNull()) return false;
    // An element of the same name is updated where it stands, so its position and any other
    // content survive. Only a new element is placed by name.
    XmlNode existing = FindChildByAttribute(parent, elementName, u"Name", m_strName, false);
    XmlNode node = existing;
    if (node.IsNull()) node = parent.GetOwnerDocument().CreateElement(elementName).AsNode();
    node.SetAttribute(u"Name", m_strName);
    node.SetAttribute(u"Title", m_strTitle);
    node.SetAttribute(u"Group", m_strGroup);
    node.SetAttribute(u"Location", m_strLocation);
    node.SetAttributeInt(u"Toolset", m_nToolset);
    if (existing.IsNull()) {
        XmlNodeList list = parent.SelectNodes(elementName);
        XmlNode before;
        for (long i = 0; i < list.GetLength() && before.IsNull(); ++i) {
            XmlNode n = list.GetItem(i);
            // The new element goes in front of the first one with a greater name: B is put between
            // A and C. If none is greater it is appended.
            if (m_strName.Compare(n.GetAttribute(u"Name")) < 0) before = n;
        }
        if (before.IsNull()) parent.AppendChild(node);
        else parent.InsertBefore(node, before);
    }
    return true;
}

bool CUser::LoadXml(const XmlNode& node)
{
    if (node.IsNull()) return false;
    m_strLoginName = node.GetAttribute(u"LoginName");
    m_strFirstName = node.GetAttribute(u"FirstName");
    m_strLastName = node.GetAttribute(u"LastName");
    m_strMemberOf = node.GetAttribute(u"MemberOf");
    m_strUserPath = node.GetAttribute(u"UserPath");
    return true;
}

void CUserGroup::AddSorted(CStringArray& list, const CString& name)
{
    // The list has to be in ascending order already, because the search for a duplicate ends at
    // the first greater name. Adding B to A, C gives A, B, C; adding it again changes nothing.
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        int c = list.GetAt(i).Compare(name);
        if (c == 0) return;
        if (c > 0) {
            list.InsertAt(i, name);
            return;
        }
    }
    list.Add(name);
}

bool CUserGroup::LoadXml(const XmlNode& node)
{
    if (node.IsNull()) return false;
    m_strName = node.GetAttribute(u"Name");
    m_strDescription = node.GetAttribute(u"Description");
    m_bTestMode = node.GetAttributeBool(u"TestMode", false);
    m_bNoGroupSelect = node.GetAttributeBool(u"NoGroupSelect", false);
    auto readList = [&](const char16_t* path, CStringArray& out) {
        // Emptying first lets a record be loaded twice without mixing the old names with the new
        // ones.
        out.RemoveAll();
        XmlNodeList list = node.SelectNodes(path);
        for (long i = 0; i < list.GetLength(); ++i) {
            CString name = list.GetItem(i).GetAttribute(u"Name");
            bool seen = false;
            // Repeated names are dropped and the first keeps its place, so A, B, A is read as A, B
            // in document order.
            for (INT_PTR j = 0; j < out.GetSize() && !seen; ++j) seen = out.GetAt(j) == name;
            if (!seen) out.Add(name);
        }
    };
    readList(u"RegCourses/*", m_RegCourses);
    readList(u"RegTests/*", m_RegTests);
    return true;
}

bool CUserGroup::SaveXml(XmlNode groups) const
{
    if (groups.IsNull()) return false;
    XmlDocument doc = groups.GetOwnerDocument();
    XmlNode old = FindChildByAttribute(groups, u"Group", u"Name", m_strName, false);
    // Unlike a course, a group is replaced as a whole: whatever else the old element held is lost,
    // and the new one goes to the end of the container.
    if (!old.IsNull()) groups.RemoveChild(old);
    XmlNode g = doc.CreateElement(u"Group").AsNode();
    g.SetAttribute(u"Name", m_strName);
    g.SetAttribute(u"Description", m_strDescription);
    g.SetAttribute(u"TestMode", m_bTestMode ? u"1" : u"0");
    g.SetAttribute(u"NoGroupSelect", m_bNoGroupSelect ? u"1" : u"0");
    auto writeList = [&](const char16_t* listName, const char16_t* itemName, const CStringArray& names) {
        // The list element is written even when there are no names in it.
        XmlNode list = g.AppendChild(doc.CreateElement(listName).AsNode());
        for (INT_PTR i = 0; i < names.GetSize(); ++i) {
            XmlNode item = list.AppendChild(doc.CreateElement(itemName).AsNode());
            item.SetAttribute(u"Name", names.GetAt(i));
        }
    };
    writeList(u"RegCourses", u"RegCourse", m_RegCourses);
    writeList(u"RegTests", u"RegTest", m_RegTests);
    groups.AppendChild(g);
    return true;
}

bool CCourseArray::Add(std::unique_ptr<CCourse> course)
{
    auto it = m_items.begin();
    for (; it != m_items.end(); ++it) {
        // The order is by exact name, and the position found is also where the new course goes. A
        // duplicate is refused with false and destroyed with the parameter, so the caller must not
        // keep a raw pointer to it.
        int c = (*it)->m_strName.Compare(course->m_strName);
        if (c == 0) return false;
        if (c > 0) break;
    }
    m_items.insert(it, std::move(course));
    return true;
}

void CExamArray::Add(std::unique_ptr<CExam> exam)
{
    auto it = m_items.begin();
    while (it != m_items.end() && (*it)->m_strName.Compare(exam->m_strName) <= 0) ++it;
    // Exams of equal name are all kept; the loop passes the equal ones, so a later exam stands
    // behind the earlier.
    m_items.insert(it, std::move(exam));
}

bool CUserArray::Add(std::unique_ptr<CUser> user)
{
    auto it = m_items.begin();
    for (; it != m_items.end(); ++it) {
        // Login names that differ only in case count as the same user, just as FindUser compares
        // them.
        int c = (*it)->m_strLoginName.CompareNoCase(user->m_strLoginName);
        if (c == 0) return false;
        if (c > 0) break;
    }
    m_items.insert(it, std::move(user));
    return true;
}

// ---- queries ----

XmlNode FindChildByAttribute(const XmlNode& parent, const char16_t* path, const char16_t* attribute,
                             const CString& value, bool ignoreCase)
{
    if (parent.IsNull()) return XmlNode();
    XmlNodeList list = parent.SelectNodes(path);
    for (long i = 0; i < list.GetLength(); ++i) {
        XmlNode n = list.GetItem(i);
        CString v = n.GetAttribute(attribute);
        // The first match in document order is returned, and a null node if there is none, which
        // callers can pass straight to LoadXml.
        if (ignoreCase ? v.CompareNoCase(value) == 0 : v == value) return n;
    }
    return XmlNode();
}

bool FindUser(const XmlDocument& doc, const CString& loginName, CUser& user)
{
    return user.LoadXml(FindChildByAttribute(doc, u"/Config/Users/User", u"LoginName", loginName, true));
}

bool FindUserGroup(const XmlDocument& doc, const CString& groupName, CUserGroup& group)
{
    // The name is set before the search, so the record carries it even when the group is missing.
    // In that case the other fields keep what they held, and a fresh record has empty lists.
    group.m_strName = groupName;
    return group.LoadXml(FindChildByAttribute(doc, u"Config/Groups/Group", u"Name", groupName, false));
}

XmlNode FindCourseNode(const XmlDocument& doc, const CString& name, bool test)
{
    return FindChildByAttribute(doc, test ? u"/Config/Tests/Test" : u"/Config/Courses/Course", u"Name", name, false);
}

// ---- locating ----

CString GetConfigComponentPath()
{
    std::u16string path;
    // Only a component installed locally counts; other states, such as one run from its source,
    // give an empty path just like a missing one.
    if (MsiLocateComponent(kConfigComponent, path) != INSTALLSTATE_LOCAL || path.empty()) return CString();
    return CString(path.c_str());
}

CString GetHelpComponentPath()
{
    std::u16string path;
    if (MsiLocateComponent(kHelpComponent, path) != INSTALLSTATE_LOCAL || path.empty()) return CString();
    return CString(path.c_str());
}

CString GetConfigFilePath()
{
    CString path = ReadMachineString(u"Software\\VARONEX\\Pr@xium\\Settings", u"ConfigFile");
    // The cut comes before the existence test, so a longer value is tested and returned as its
    // first 260 characters.
    if (path.GetLength() > 260) path = path.Left(260);
    if (!path.IsEmpty()) {
        if (win32::PathFileExists(path.GetString())) return path;
        // a value naming a missing file falls through to the component, as an absent one does
        path.Empty();
    }
    CString folder = GetConfigComponentPath();
    // The file name is joined on directly, so the component path must end in a separator. This
    // result is not tested for existence; a missing file shows up when Open loads it. Without a
    // component the path stays empty.
    if (!folder.IsEmpty()) path = folder + u"Praxium.config";
    return path;
}

CString GetConfigFolder(const CString& filePath)
{
    // Both separators are accepted and the later one counts. The folder comes back without it:
    // "C:\P\Praxium.config" gives "C:\P", and a bare file name gives an empty text.
    int slash = std::max(filePath.ReverseFind(u'/'), filePath.ReverseFind(u'\\'));
    return slash < 0 ? CString() : filePath.Left(slash);
}

CString ExpandConfigMarker(const CString& text, const CString& configFilePath)
{
    CString out = text;
    // The folder has no trailing separator, so the text must bring its own after the marker:
    // "%CONFIG%\A\" becomes "C:\P\A\" for a configuration in C:\P.
    out.Replace(u"%CONFIG%", GetConfigFolder(configFilePath).GetString());
    return out;
}

CString GetWindowsUserName()
{
    std::u16string full;
    if (!win32::GetUserNameEx(win32::NameDnsDomain, full) && !win32::GetUserNameEx(win32::NameSamCompatible, full))
        return CString();
    size_t first = full.find(u'\\');
    if (first == std::u16string::npos) return CString();
    size_t second = full.find(u'\\', first + 1);
    return CString(full.substr(first + 1, second == std::u16string::npos ? std::u16string::npos : second - first - 1).c_str());
}

// ---- the XML implementation ----

bool CPraxiumConfigXml::Open(const char16_t* path, bool quiet)
{
    m_strPath = path ? CString(path) : GetConfigFilePath();
    if (m_strPath.IsEmpty()) return false;
    try {
        m_doc = XmlDocument();
        m_doc.Create();
        // With a synchronous load the result of LoadFile is final and can be stored as the open
        // state.
        m_doc.SetAsync(false);
        // Keeping white space preserves the layout of the file for elements that are not rewritten
        // before Save.
        m_doc.SetPreserveWhiteSpace(true);
        m_bOpen = m_doc.LoadFile(m_strPath.GetString());
    } catch (const CException&) {
        m_bOpen = false;
    }
    if (!m_bOpen) {
        // The parse error belongs to the document, so it is shown before the document is replaced.
        // The test covers the case in which creating the document failed.
        if (!quiet && m_doc.GetDocument()) m_doc.ShowParseError(IDS_CONFIG_LOAD_FAILED);
        m_doc = XmlDocument();
    }
    return m_bOpen;
}

void CPraxiumConfigXml::Close()
{
    m_doc = XmlDocument();
    m_bOpen = false;
}

void CPraxiumConfigXml::FillCourses()
{
    if (m_bCoursesFilled || !m_bOpen) return;
    // The flag is set so that later calls do not read the document again; from then on edits must
    // go into this list as well.
    m_bCoursesFilled = true;
    XmlNodeList list = m_doc.SelectNodes(u"/Config/Courses/Course");
    for (long i = 0; i < list.GetLength(); ++i) {
        auto c = std::make_unique<CCourse>();
        // Add refuses a second course of the same name, so a later rewrite from this list leaves
        // just the first of them in the document.
        if (c->LoadXml(list.GetItem(i))) m_courses.Add(std::move(c));
    }
}

void CPraxiumConfigXml::FillGroups()
{
    if (m_bGroupsFilled || !m_bOpen) return;
    m_bGroupsFilled = true;
    GetGroups(m_groups);
}

void CPraxiumConfigXml::GetCourseGroups(CStringArray& groups, const char16_t* group)
{
    // Emptying comes before the open check, so a closed configuration gives an empty list and not
    // the caller's old one.
    groups.RemoveAll();
    auto addGroup = [&](const CString& g) {
        for (INT_PTR i = 0; i < groups.GetSize(); ++i)
            if (groups.GetAt(i) == g) return;
        groups.Add(g);
    };
    if (!m_bOpen) return;
    if (group) {
        CUserGroup g;
        // The result can be ignored: for an unknown group the lists in g are empty and the loop
        // below adds nothing.
        FindUserGroup(m_doc, group, g);
        auto index = indexByName(m_doc, u"/Config/Courses/Course");
        for (INT_PTR i = 0; i < g.m_RegCourses.GetSize(); ++i) {
            CCourse c;
            if (c.LoadXml(lookup(index, g.m_RegCourses.GetAt(i)))) addGroup(c.m_strGroup);
        }
        return;
    }
    FillCourses();
    for (INT_PTR i = 0; i < m_courses.GetSize(); ++i) addGroup(m_courses[i]->m_strGroup);
}

bool CPraxiumConfigXml::GetCourses(CCourseArray& courses, const char16_t* group)
{
    // True is returned here too, so the result does not tell whether a configuration is open.
    // Courses are added to whatever the array already holds.
    if (!m_bOpen) return true;
    if (!group) {
        XmlNodeList list = m_doc.SelectNodes(u"/Config/Courses/Course");
        for (long i = 0; i < list.GetLength(); ++i) {
            auto c = std::make_unique<CCourse>();
            if (c->LoadXml(list.GetItem(i))) courses.Add(std::move(c));
        }
        return true;
    }
    CUserGroup g;
    FindUserGroup(m_doc, group, g);
    auto index = indexByName(m_doc, u"/Config/Courses/Course");
    for (INT_PTR i = 0; i < g.m_RegCourses.GetSize(); ++i) {
        auto c = std::make_unique<CCourse>();
        // The array sorts by name, so the order of registration in the group is not kept.
        if (c->LoadXml(lookup(index, g.m_RegCourses.GetAt(i)))) courses.Add(std::move(c));
    }
    return true;
}

void CPraxiumConfigXml::GetExams(CExamArray& exams, const char16_t* group)
{
    if (!m_bOpen) return;
    if (!group) {
        XmlNodeList list = m_doc.SelectNodes(u"/Config/Tests/Test");
        for (long i = 0; i < list.GetLength(); ++i) {
            auto e = std::make_unique<CExam>();
            if (e->LoadXml(list.GetItem(i))) exams.Add(std::move(e));
        }
        return;
    }
    CUserGroup g;
    FindUserGroup(m_doc, group, g);
    auto index = indexByName(m_doc, u"/Config/Tests/Test");
    for (INT_PTR i = 0; i < g.m_RegTests.GetSize(); ++i) {
        auto e = std::make_unique<CExam>();
        // Works like GetCourses on the list of tests, except that CExamArray does not refuse equal
        // names.
        if (e->LoadXml(lookup(index, g.m_RegTests.GetAt(i)))) exams.Add(std::move(e));
    }
}

void CPraxiumConfigXml::GetGroups(CUserGroupArray& groups)
{
    if (!m_bOpen) return;
    XmlNodeList list = m_doc.SelectNodes(u"Config/Groups/Group");
    for (long i = 0; i < list.GetLength(); ++i) {
        auto g = std::make_unique<CUserGroup>();
        if (g->LoadXml(list.GetItem(i))) groups.Add(std::move(g));
    }
}

void CPraxiumConfigXml::GetUsers(CUserArray& users)
{
    if (!m_bOpen) return;
    XmlNodeList list = m_doc.SelectNodes(u"Config/Users/User");
    for (long i = 0; i < list.GetLength(); ++i) {
        auto u = std::make_unique<CUser>();
        if (u->LoadXml(list.GetItem(i))) users.Add(std::move(u));
    }
}

bool CPraxiumConfigXml::SetCourse(const CString& name, const CString& title, const CString& group, int toolset,
                                  const CString& location)
{
    if (!m_bOpen) return false;
    CCourse c;
    c.m_strName = name;
    c.m_strTitle = title;
    c.m_strGroup = group;
    c.m_nToolset = toolset;
    c.m_strLocation = location;
    if (!c.SaveXml(container(m_doc, u"Courses"))) return false;
    // the list a later RemoveCourse rewrites from must hold this course too
    if (m_bCoursesFilled) {
        // If the list has not been filled there is nothing to do, since FillCourses will read the
        // course from the document just changed.
        for (INT_PTR i = 0; i < m_courses.GetSize(); ++i)
            if (m_courses[i]->m_strName == name) {
                *m_courses[i] = c;
                return true;
            }
        m_courses.Add(std::make_unique<CCourse>(c));
    }
    return true;
}

void CPraxiumConfigXml::RewriteGroups()
{
    // m_groups has to be filled before this call. All group elements are removed and written again
    // from the list, so an unfilled list would leave the document without groups.
    XmlNode groups = container(m_doc, u"Groups");
    XmlNodeList old = groups.SelectNodes(u"Group");
    for (long i = 0; i < old.GetLength(); ++i) groups.RemoveChild(old.GetItem(i));
    for (INT_PTR i = 0; i < m_groups.GetSize(); ++i) m_groups[i]->SaveXml(groups);
}

void CPraxiumConfigXml::RewriteCourses()
{
    // The same condition holds for m_courses. The list is sorted by name, so each course is
    // appended behind the one before and the elements end up in that order.
    XmlNode courses = container(m_doc, u"Courses");
    XmlNodeList old = courses.SelectNodes(u"Course");
    for (long i = 0; i < old.GetLength(); ++i) courses.RemoveChild(old.GetItem(i));
    for (INT_PTR i = 0; i < m_courses.GetSize(); ++i) m_courses[i]->SaveXml(courses);
}

bool CPraxiumConfigXml::RemoveCourse(const CString& name)
{
    if (!m_bOpen) return false;
    // Both lists are loaded before anything changes, because both rewrites below delete what is
    // not in them.
    FillCourses();
    FillGroups();
    INT_PTR found = -1;
    for (INT_PTR i = 0; i < m_courses.GetSize() && found < 0; ++i)
        if (m_courses[i]->m_strName.CompareNoCase(name) == 0) found = i;
    // An unknown course leaves before the first change, so the document and the lists stay as they
    // were.
    if (found < 0) return false;
    for (INT_PTR g = 0; g < m_groups.GetSize(); ++g) {
        CStringArray& reg = m_groups[g]->m_RegCourses;
        for (INT_PTR i = 0; i < reg.GetSize(); ++i)
            if (reg.GetAt(i) == name) {
                // LoadXml dropped repeated names, so the search can stop after one removal.
                reg.RemoveAt(i);
                break;
            }
    }
    m_courses.RemoveAt(found);
    // Both parts are written: the groups lose their registration and the course list loses the
    // element. The file itself changes at Save.
    RewriteGroups();
    RewriteCourses();
    return true;
}

bool CPraxiumConfigXml::AddGroupCourse(const CString& course, const CString& group)
{
    if (!m_bOpen) return false;
    FillGroups();
    for (INT_PTR g = 0; g < m_groups.GetSize(); ++g)
        if (m_groups[g]->m_strName == group) {
            // The name is not checked against the courses; a registration without a course is
            // passed over by the queries.
            m_groups[g]->AddCourseName(course);
            RewriteGroups();
            return true;
        }
    return false;
}

bool CPraxiumConfigXml::AddGroupExam(const CString& exam, const CString& group)
{
    if (!m_bOpen) return false;
    FillGroups();
    for (INT_PTR g = 0; g < m_groups.GetSize(); ++g)
        if (m_groups[g]->m_strName == group) {
            m_groups[g]->AddExamName(exam);
            RewriteGroups();
            return true;
        }
    return false;
}

bool CPraxiumConfigXml::Save()
{
    if (!m_bOpen) return false;
    try {
        // A failure is reported as false for either cause, and the document stays open with its
        // edits, so saving can be tried again.
        return m_doc.Save(m_strPath.GetString());
    } catch (const CException&) {
        return false;
    }
}

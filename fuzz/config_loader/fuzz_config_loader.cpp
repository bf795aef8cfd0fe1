// Any bytes as the configuration file: loaded by the holder and by the configuration interface,
// every list read, a course and a group written and the file saved.
#include "shell/configdocument.h"

#include "platform/mfc/exceptions.h"
#include "platform/win32/codepage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Both loaders take a path, so the input travels through a real file. A refusal by the first
// loader does not end the run; a refusal by the second does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once per process: one directory serves every input, and the reporter is in place before
    // the first load.
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz-cfg-XXXXXX";
        CException::SetReporter([](const CString&, UINT) { return 1; });
        return std::string(mkdtemp(tmpl)) + "/Praxium.config";
    }();
    // Mode "wb" truncates, so a shorter input keeps no tail of a longer one before it.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes; the loaders below would otherwise see a short file.
    std::fclose(f);
    std::u16string p = win32::Utf8ToUtf16(path);
    CConfigDocument doc;
    if (doc.Load(p.c_str())) {
        doc.GetToolsetNode(10);
        doc.GetUserPath();
    }
    CPraxiumConfigXml config;
    if (!config.Open(p.c_str(), true)) return 0;
    CStringArray cats;
    config.GetCourseGroups(cats, nullptr);
    CCourseArray courses;
    config.GetCourses(courses, nullptr);
    CExamArray exams;
    config.GetExams(exams, nullptr);
    CUserArray users;
    config.GetUsers(users);
    CUserGroupArray groups;
    config.GetGroups(groups);
    if (groups.GetSize() > 0) {
        config.GetCourses(courses, groups[0]->m_strName.GetString());
        config.AddGroupCourse(u"X", groups[0]->m_strName);
    }
    config.SetCourse(u"X", u"T", u"G", 1, u"L");
    // The array was last passed to the group's query if a group exists, otherwise to the query
    // with nullptr.
    if (courses.GetSize() > 0) config.RemoveCourse(courses[0]->m_strName);
    config.Save();
    return 0;
}

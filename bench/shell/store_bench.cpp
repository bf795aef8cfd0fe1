// The configuration's load and login lists for a large installation, and one password check.
#include "shell/configdocument.h"

#include "platform/crypt/crypt.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/codepage.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string MakeConfig()
{
    char tmpl[] = "/tmp/praxium-bench-cfg-XXXXXX";
    // mkdtemp returns its own argument, a local array, so the path is copied into a string before
    // the function ends.
    std::string path = std::string(mkdtemp(tmpl)) + "/Praxium.config";
    // The stream is closed when the function returns, so the file is complete by the time the
    // caller has its path.
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<Config UserPath=\"%CONFIG%/Users/\">\n  <Courses>\n";
    // Course 47 becomes C47 in group Cat7 with toolset 12. Each of the 20 groups holds 50 courses.
    for (int i = 0; i < 1000; ++i)
        out << "    <Course Name=\"C" << i << "\" Title=\"Course " << i << "\" Group=\"Cat" << i % 20
            << "\" Location=\"%CONFIG%/Courses/C" << i << "/\" Toolset=\"" << 10 + i % 5 << "\"/>\n";
    out << "  </Courses>\n  <Users>\n";
    // Ten users share each group; user499, the one looked up below, belongs to G49.
    for (int i = 0; i < 500; ++i)
        out << "    <User LoginName=\"user" << i << "\" FirstName=\"F\" LastName=\"L\" MemberOf=\"G" << i % 50 << "\"/>\n";
    out << "  </Users>\n  <Groups>\n";
    for (int g = 0; g < 50; ++g) {
        out << "    <Group Name=\"G" << g << "\" TestMode=\"0\"><RegCourses>";
        // Group 49 starts at C980, goes on with C987 and C994 and wraps round to C1. As 7 and 1000
        // have no common factor, the 100 courses of a group are all different.
        for (int c = 0; c < 100; ++c) out << "<RegCourse Name=\"C" << (g * 20 + c * 7) % 1000 << "\"/>";
        out << "</RegCourses><RegTests/></Group>\n";
    }
    out << "  </Groups>\n</Config>\n";
    return path;
}

void BM_ConfigLoadAndLoginLists(benchmark::State& state)
{
    // The reporter returns at once without showing anything, so an exception reported during the
    // load cannot stop the run with a message.
    CException::SetReporter([](const CString&, UINT) { return 1; });
    const std::u16string path = win32::Utf8ToUtf16(MakeConfig());
    for (auto _ : state) {
        CConfigDocument doc;
        if (!doc.Load(path.c_str())) state.SkipWithError("load failed");
        auto config = doc.CreateConfig();
        CUser user;
        // This is the last user written, so a search from the front would have to pass all the
        // others. The group found here decides both lists that follow.
        FindUser(doc, u"user499", user);
        CStringArray cats;
        config->GetCourseGroups(cats, user.m_strMemberOf.GetString());
        CCourseArray courses;
        config->GetCourses(courses, user.m_strMemberOf.GetString());
        config->Close();
        benchmark::DoNotOptimize(courses.GetSize());
    }
}
BENCHMARK(BM_ConfigLoadAndLoginLists)->Unit(benchmark::kMillisecond);

void BM_PasswordCheck(benchmark::State& state)
{
    // The hash is made once before the loop, so only the check is timed, and with the matching
    // password.
    const std::string hash = cryptsvc::HashPassword(u"Passwort-1");
    for (auto _ : state) benchmark::DoNotOptimize(cryptsvc::VerifyPassword(hash, u"Passwort-1"));
}
// A fixed count of 10 replaces the library's own search for a suitable number of passes.
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

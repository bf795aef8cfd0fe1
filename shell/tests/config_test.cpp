/*
 * Exercises reading, lookup and rewriting of the configuration file, and the search for where that
 * file lies. The fixture puts one sample XML text into a fresh temporary folder; a test then loads
 * it, or first overwrites it with text of its own, and compares the records, the rewritten text or
 * the collected messages. Messages reach the tests through a reporter callback that appends to the
 * fixture's list, so it is set before a test and cleared after it. The last test needs no file and
 * looks at the account name alone.
 */
#include "shell/configdocument.h"
#include "shell/praxiumconfig.h"

#include "platform/mfc/exceptions.h"
#include "resources/praxium.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The sample mixes spellings and duplicates so that the reading rules show: hexadecimal and octal
// numbers, a leading blank, names given twice, names differing in case alone, and an element the
// reader does not know. The XML declaration follows the opening parenthesis directly, because XML
// allows nothing before it.
const char* kConfig = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- written by setup -->
<Config Version="65539" UserPath="%CONFIG%/Users/" database="1x" Login="true" NoUnregUser=" 2" LmsUrl="http://lms">
  <Unknown keep="yes"><Inner/></Unknown>
  <Courses>
    <Course Name="B" Title="Bee" Group="Basics" Location="%CONFIG%/Courses/B/" Toolset="0x10"/>
    <Course Name="A" Title="First A" Group="Drives" Location="/srv/a/index.xml"/>
    <Course Name="A" Title="Second A" Group="X"/>
    <Course Name="C" Title="Sea" Group="Basics" Toolset="010"/>
  </Courses>
  <Tests>
    <Test Name="T1" Title="one"/>
    <Test Name="T1" Title="two"/>
  </Tests>
  <Users>
    <User LoginName="anna" FirstName="Anna" MemberOf="Class1"/>
    <User LoginName="ANNA" FirstName="Other"/>
    <User LoginName="bert"/>
  </Users>
  <Groups>
    <Group Name="Class1" TestMode="true" NoGroupSelect="yes">
      <RegCourses><RegCourse Name="C"/><Any Name="B"/><RegCourse Name="C"/></RegCourses>
      <RegTests><RegTest Name="T1"/></RegTests>
    </Group>
    <Group Name="O'Brien" TestMode="0x1" NoGroupSelect="false"/>
    <Group Name="Hex" TestMode="maybe"/>
  </Groups>
  <Toolsets>
    <Toolset Ident="10" Base="1"/>
    <Toolset Ident="0x10"/>
  </Toolsets>
</Config>
)";

class Config : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal. The string member copies the result before the array goes out of scope.
        char tmpl[] = "/tmp/praxium-cfg-XXXXXX";
        dir = mkdtemp(tmpl);
        file = dir + "/Praxium.config";
        ASSERT_TRUE(RegisterPraxiumResources());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test opens it.
        std::ofstream(file) << kConfig;
        CException::SetReporter([this](const CString& text, UINT) {
            reports.push_back(win32::Utf16ToUtf8(text.GetString()));
            return 1;
        });
    }
    void TearDown() override
    {
        // The callback holds a pointer to this fixture, so it has to go before the fixture does.
        CException::SetReporter(nullptr);
        fs::remove_all(dir);
    }
    CString path() const { return CString(win32::Utf8ToUtf16(file).c_str()); }
    // Returns the whole file as text. A file that cannot be opened gives an empty string, which
    // then fails the searches made in it.
    static std::string read(const std::string& p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir, file;
    std::vector<std::string> reports;
};

std::string u8(const CString& s) { return win32::Utf16ToUtf8(s.GetString()); }

}  // namespace

TEST_F(Config, SettingsAndRecordsReadByTheirOwnRules)
{
    CConfigDocument doc;
    ASSERT_TRUE(doc.Load(path().GetString()));
    // 65539 is 65536 + 3, so the low half is 3.
    EXPECT_EQ(doc.m_nVersion, 3);  // low 16 bits
    EXPECT_EQ(doc.m_nLogin, 0u);   // "true" converts like the C library: 0
    EXPECT_EQ(doc.m_nMode, 1);     // digits up to the first other character
    // The text is " 2": the blank in front is skipped and the non-zero number counts as true.
    EXPECT_TRUE(doc.m_bNoUnregUser);
    EXPECT_EQ(u8(doc.m_strLmsUrl), "http://lms");
    // %CONFIG% stands for the folder holding the configuration file, so "%CONFIG%/Users/" becomes
    // the temporary folder plus "/Users/".
    EXPECT_EQ(u8(doc.GetUserPath()), dir + "/Users/");
    EXPECT_EQ(u8(doc.GetUserPath(u"")), "");
    EXPECT_EQ(doc.GetToolsetNode(10).GetAttribute(u"Base"), CString(u"1"));
    // 16 is searched as the text "16". The sample holds "10" and "0x10", and the latter is not
    // converted before comparing.
    EXPECT_TRUE(doc.GetToolsetNode(16).IsNull());  // looked up by decimal text

    CPraxiumConfigXml config;
    ASSERT_TRUE(config.Open(path().GetString()));
    CCourseArray courses;
    config.GetCourses(courses, nullptr);
    // Four elements give three courses since A occurs twice. They come back ordered by name, A, B,
    // C, although the file starts with B; the indexes below rely on that.
    ASSERT_EQ(courses.GetSize(), 3);
    EXPECT_EQ(u8(courses[0]->m_strTitle), "First A");  // the first of two equal names
    EXPECT_EQ(courses[0]->m_nToolset, -1);
    EXPECT_EQ(courses[1]->m_nToolset, 16);  // hexadecimal
    EXPECT_EQ(courses[2]->m_nToolset, 8);   // octal
    EXPECT_EQ(u8(courses[0]->GetManifestPath()), "/srv/a/index.xml");

    CExamArray exams;
    config.GetExams(exams, nullptr);
    ASSERT_EQ(exams.GetSize(), 2);  // equal names all listed, in document order
    EXPECT_EQ(u8(exams[0]->m_strTitle), "one");

    CUserArray users;
    config.GetUsers(users);
    // "anna" and "ANNA" are one user because login names ignore case, and the first record wins.
    // "bert" is the second.
    ASSERT_EQ(users.GetSize(), 2);
    EXPECT_EQ(u8(users[0]->m_strFirstName), "Anna");
    CUser found;
    ASSERT_TRUE(FindUser(config.GetDocument(), u"aNnA", found));
    EXPECT_EQ(u8(found.m_strFirstName), "Anna");

    CUserGroupArray groups;
    config.GetGroups(groups);
    ASSERT_EQ(groups.GetSize(), 3);
    // Group 0 has TestMode "true", group 1 "0x1" and group 2 "maybe". The word "true" is accepted
    // here, whereas Login above turns the same word into 0.
    struct { int index; bool testMode; bool noSelect; } cases[] = {{0, true, false}, {1, true, false}, {2, false, false}};
    for (auto c : cases) {
        EXPECT_EQ(groups[c.index]->m_bTestMode, c.testMode) << c.index;
        EXPECT_EQ(groups[c.index]->m_bNoGroupSelect, c.noSelect) << c.index;  // "yes" converts to 0
    }
    ASSERT_EQ(groups[0]->m_RegCourses.GetSize(), 2);  // duplicates skipped, any element name read
    EXPECT_EQ(u8(groups[0]->m_RegCourses[1]), "B");

    // a name with an apostrophe is compared, never pasted into an expression
    CUserGroup obrien;
    EXPECT_TRUE(FindUserGroup(config.GetDocument(), u"O'Brien", obrien));
    EXPECT_TRUE(obrien.m_bTestMode);

    CStringArray cats;
    config.GetCourseGroups(cats, u"Class1");
    ASSERT_EQ(cats.GetSize(), 1);
    // Class1 registers C and B, both in Basics, so the category is listed once.
    EXPECT_EQ(u8(cats[0]), "Basics");
    config.GetCourseGroups(cats, nullptr);
    // The second A is dropped as a duplicate, so its category X does not appear.
    EXPECT_EQ(cats.GetSize(), 2);  // Drives, Basics
    CCourseArray mine;
    config.GetCourses(mine, u"Class1");
    EXPECT_EQ(mine.GetSize(), 2);
}

TEST_F(Config, LocationsExpandTheConfigFolderAndTheEnvironment)
{
    CCourse c;
    // The location ends in a slash, so the manifest's standard file name is appended. A location
    // that already names a file, such as /srv/a/index.xml above, is used as it stands.
    c.m_strLocation = u"%PRAXIUM_TEST_ROOT%/x/%praxium_test_root%/";
    setenv("PRAXIUM_TEST_ROOT", "/data", 1);
    EXPECT_EQ(u8(c.GetManifestPath()), "/data/x/%praxium_test_root%/imsmanifest.xml");  // case-sensitive
    unsetenv("PRAXIUM_TEST_ROOT");
    EXPECT_EQ(u8(ExpandConfigMarker(u"%CONFIG%\\Courses", u"/srv/Praxium.config")), "/srv\\Courses");
    // For a file in the root the folder part is empty, which gives "/C" and not "//C".
    EXPECT_EQ(u8(ExpandConfigMarker(u"%CONFIG%/C", u"/Praxium.config")), "/C");
}

TEST_F(Config, RewriteKeepsWhatItDoesNotRewrite)
{
    {
        CPraxiumConfigXml config;
        ASSERT_TRUE(config.Open(path().GetString()));
        CCourseArray all;
        CStringArray cats;
        config.GetCourseGroups(cats, nullptr);  // fills the list
        ASSERT_TRUE(config.SetCourse(u"AB", u"New", u"Basics", 7, u""));
        // Two rules meet here: the course is found without regard to case, but registrations are
        // compared exactly, so the "C" in Class1 does not match "c" and stays.
        ASSERT_TRUE(config.RemoveCourse(u"c"));  // case differs: course gone, registrations kept
        ASSERT_TRUE(config.AddGroupCourse(u"AB", u"Class1"));
        // An unknown group makes the call fail; no group is created for it.
        EXPECT_FALSE(config.AddGroupCourse(u"AB", u"Nobody"));
        EXPECT_FALSE(config.RemoveCourse(u"missing"));
        ASSERT_TRUE(config.Save());
    }
    std::string text = read(file);
    EXPECT_NE(text.find("<!-- written by setup -->"), std::string::npos);
    EXPECT_NE(text.find("<Unknown keep=\"yes\"><Inner/></Unknown>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Toolset Ident=\"0x10\"/>"), std::string::npos);
    CPraxiumConfigXml again;
    ASSERT_TRUE(again.Open(path().GetString()));
    CCourseArray courses;
    again.GetCourses(courses, nullptr);
    ASSERT_EQ(courses.GetSize(), 3);  // A, AB (survived the rewrite), B
    EXPECT_EQ(u8(courses[1]->m_strName), "AB");
    EXPECT_EQ(courses[1]->m_nToolset, 7);
    // The original record of A had no Toolset. The rewritten one spells out the default, -1.
    EXPECT_NE(text.find("Name=\"A\" Title=\"First A\" Group=\"Drives\" Location=\"/srv/a/index.xml\" Toolset=\"-1\""),
              std::string::npos) << text;
    CUserGroup g;
    ASSERT_TRUE(FindUserGroup(again.GetDocument(), u"Class1", g));
    ASSERT_EQ(g.m_RegCourses.GetSize(), 3);  // C kept (exact match only), B, AB inserted in order
    EXPECT_EQ(u8(g.m_RegCourses[0]), "AB");
    // Flags are written back as numbers: "true" becomes 1, and "yes", which was read as false,
    // becomes 0.
    EXPECT_NE(text.find("TestMode=\"1\" NoGroupSelect=\"0\""), std::string::npos);
}

TEST_F(Config, MissingContainersAreMadeBeforeWriting)
{
    // Opening for output truncates the file, so nothing of the fixture's sample is left.
    std::ofstream(file) << "<Config>\n</Config>\n";
    CPraxiumConfigXml config;
    ASSERT_TRUE(config.Open(path().GetString()));
    ASSERT_TRUE(config.SetCourse(u"A", u"T", u"G", -1, u"L"));
    EXPECT_FALSE(config.AddGroupCourse(u"A", u"G"));
    ASSERT_TRUE(config.Save());
    // The search text has no gap between the two tags, so the new container must directly enclose
    // the course.
    EXPECT_NE(read(file).find("<Courses><Course Name=\"A\""), std::string::npos) << read(file);
}

TEST_F(Config, OpenNamesTheRealCause)
{
    // Courses is never closed, so the end tag of Config does not match and parsing fails.
    std::ofstream(file) << "<Config>\n  <Courses>\n</Config>\n";
    CConfigDocument doc;
    EXPECT_FALSE(doc.Load(path().GetString()));
    CPraxiumConfigXml config;
    EXPECT_FALSE(config.Open(path().GetString()));
    // Two loads have failed by now, yet there is one message.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Unable to load configuration file"), std::string::npos);
    // The number after the blank line is the position of the fault; 0 would mean that none was
    // known.
    EXPECT_EQ(reports[0].find("\n\n0: "), std::string::npos) << reports[0];  // the line of the fault
    EXPECT_FALSE(config.IsOpen());
}

TEST_F(Config, ConfigFileIsFoundThroughTheMachineSetting)
{
    std::string regDir = dir + "/reg";
    fs::create_directory(regDir);
    // The environment belongs to the whole process, so the earlier value is kept and put back at
    // the end. An empty value is treated like an unset one.
    const char* prev = getenv("PRAXIUM_REGISTRY_DIR");
    std::string saved = prev ? prev : "";
    setenv("PRAXIUM_REGISTRY_DIR", regDir.c_str(), 1);
    // Writes the machine's registry as a text file with the single value under test, replacing
    // what the previous call wrote.
    auto hive = [&](const std::string& value) {
        std::ofstream(regDir + "/machine.reg") << "Windows Registry Editor Version 5.00\r\n\r\n"
                                                  "[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\r\n"
                                               << "\"ConfigFile\"=\"" << value << "\"\r\n";
    };
    hive(file);
    EXPECT_EQ(u8(GetConfigFilePath()), file);
    hive(dir + "/missing.config");
    // The setting is still there but names no existing file, so the path is not handed out.
    EXPECT_EQ(u8(GetConfigFilePath()), "");  // no installed component either
    fs::remove(regDir + "/machine.reg");
    EXPECT_EQ(u8(GetConfigFilePath()), "");
    // the program-path fallback and its message naming the path
    CConfigDocument doc;
    EXPECT_FALSE(doc.Open());
    ASSERT_EQ(reports.size(), 1u);
    // Nothing was parsed, so the position in this message is 0, unlike the syntax fault in the
    // test above.
    EXPECT_NE(reports[0].find(".config\n\n0: File not found."), std::string::npos) << reports[0];
    if (saved.empty()) unsetenv("PRAXIUM_REGISTRY_DIR");
    else setenv("PRAXIUM_REGISTRY_DIR", saved.c_str(), 1);
}

TEST(Account, WindowsUserNameIsTheAccountWithoutItsDomain)
{
    const std::string saved = getenv("USER") ? getenv("USER") : "";
    // The variable is changed just around the call, to show that the name comes from the account
    // and not from the environment.
    setenv("USER", "intruder", 1);
    CString name = GetWindowsUserName();
    setenv("USER", saved.c_str(), 1);
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_NE(u8(name), "intruder");
    EXPECT_EQ(name.Find(u'\\'), -1);
}

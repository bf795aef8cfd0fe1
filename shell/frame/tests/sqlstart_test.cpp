// The real start-up with the learners' data in a classroom database: mode 1 (the users and their
// data in SQL, the catalogue from the configuration file) and mode 3 (the catalogue from the
// database too), on an SQLite file and on the test's own PostgreSQL server. Login, catalogue, a
// page's inputs and a quiz's answers kept in the database across a restart.
#include "shell/frame/tests/shellrun.h"

#include "resources/praxium/ids/shell.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseview.h"
#include "shell/tests/sqlstore_fixture.h"
#include "shell/userdatabase.h"
#include "shell/userdatasql.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using shelltest::ShellRun;

namespace {

struct Case {
    const char* kind;  // "sqlite" or "postgresql"
    int mode;          // 1 or 3
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.kind << " mode " << c.mode; }

std::string Name(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.kind) + "_mode" + std::to_string(info.param.mode);
}

std::string XmlAttribute(const std::u16string& value)
{
    std::string out;
    for (char c : sqltest::u8(CString(value.c_str()))) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        default: out += c;
        }
    }
    return out;
}

bool Has(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// The titles the catalogue has in the database, to tell it from the configuration file's.
constexpr const char* kDbCategoryBasics = "Measurement (database)";
constexpr const char* kDbCategoryLogic = "Logic (database)";

class SqlStartUp : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(db.Create(GetParam().kind, true, error)) << error;
        db.Run("INSERT INTO Users VALUES ('ANNA', '', 'Anna', 'Berg', '');");
        const std::string connection = XmlAttribute(db.Init());
        if (GetParam().mode == 1) {
            run.EditConfig("database=\"0\"", "database=\"1\" Connection=\"" + connection + "\"");
            return;
        }
        // mode 3: the file keeps the settings and the toolsets; courses, tests and groups are the database's
        db.Run(std::string("INSERT INTO Courses VALUES ('Basics', 'Basics of electrical measurement', '") + kDbCategoryBasics +
               "', 10, '%CONFIG%\\Courses\\Basics\\');"
               "INSERT INTO Courses VALUES ('Logic', 'Introduction to digital logic', '" + kDbCategoryLogic +
               "', 0, '%CONFIG%\\Courses\\Logic\\');"
               "INSERT INTO Groups VALUES ('ALL', 'Every learner', 0, 0);"
               "INSERT INTO GroupCourses VALUES ('ALL', 'Basics');"
               "INSERT INTO GroupCourses VALUES ('ALL', 'Logic');");
        std::ofstream(run.ConfigPath()) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<Config Version=\"1\" database=\"3\" Connection=\"" + connection +
                                               "\" Login=\"0\" NoUnregUser=\"0\" UserPath=\"%CONFIG%\\Users\\\">\n"
                                               "<Toolsets><Toolset Ident=\"10\" Base=\"10\"/><Toolset Ident=\"0\"/></Toolsets>\n"
                                               "</Config>\n";
    }

    // The category of the course "Basics" in the list the dialog showed.
    int BasicsCategory(const std::vector<std::string>& list) const
    {
        const std::string wanted = GetParam().mode == 3 ? kDbCategoryBasics : "Electrical Engineering";
        auto at = std::find(list.begin(), list.end(), wanted);
        return at == list.end() ? -1 : static_cast<int>(at - list.begin());
    }

    int Rows(const std::string& where)
    {
        return db.Count(sqltest::u16("SELECT * FROM Results WHERE UserID='ANNA' AND " + where));
    }

    ShellRun run;  // first: the registry the database's holder reads
    sqltest::Database db;
};

TEST_P(SqlStartUp, LoginCatalogueAndTheLearnersDataAcrossARestart)
{
    run.logins = {{u"anna", u"secret"}};
    run.category = 0;
    ASSERT_TRUE(run.Start()) << ::testing::PrintToString(run.messages);
    ASSERT_NE(dynamic_cast<CUserDataSql*>(run.App().Config().GetStore()), nullptr);
    EXPECT_EQ(run.App().Config().GetStore()->m_strLoginName.ToUtf8(), "ANNA");
    // the first login chose the password: its hash is the learner's row
    EXPECT_EQ(db.Count(u"SELECT * FROM UserPasswords WHERE UserID='ANNA'"), 1);
    ASSERT_EQ(run.categoryLists.size(), 1u);
    const std::vector<std::string> categories = run.categoryLists[0];
    ASSERT_EQ(categories.size(), 2u) << ::testing::PrintToString(categories);
    if (GetParam().mode == 3) {
        EXPECT_NE(std::find(categories.begin(), categories.end(), kDbCategoryLogic), categories.end());
    }
    if (BasicsCategory(categories) != 0) {
        // the start showed the other category: choose Basics' through the command
        run.category = BasicsCategory(categories);
        ASSERT_GE(run.category, 0) << ::testing::PrintToString(categories);
        run.Frame()->SendMessage(WM_COMMAND, ID_SHELL_COURSE_CATEGORY);
    }
    ASSERT_TRUE(run.Item("Your notes"));
    EXPECT_FALSE(run.Item("Logic gates"));

    // a page's inputs typed, a quiz answered, then the page left
    ASSERT_TRUE(run.ShowItem("Your notes"));
    EXPECT_EQ(run.Eval("document.getElementById('txtVoltage').value = '4.5';"
                       "document.getElementById('txtaConnection').value = 'across R1, red to +';"
                       "document.getElementById('optChecked').checked = true;"
                       "document.getElementById('selectBoard').selectedIndex = 2; return true;"),
              "true");
    ASSERT_TRUE(run.ShowItem("Quiz"));
    EXPECT_EQ(run.Eval("document.getElementById('Q1a').checked = true; document.getElementById('Q2a').checked = true;"
                       "return external.EvalQA('Q1') && external.EvalQA('Q2');"),
              "true");
    ASSERT_TRUE(run.ShowItem("Welcome"));
    EXPECT_GE(Rows("PageID='inputs'"), 1);
    EXPECT_EQ(Rows("StreamID='Score.qadb'"), 1);
    run.Stop();

    // the restart: a wrong password is refused, the right one (any case of the name) logs in
    run.logins = {{u"anna", u"wrong"}, {u"Anna", u"secret"}};
    run.messages.clear();
    run.categoryLists.clear();
    run.category = BasicsCategory(categories);
    const int promptsBefore = run.loginPrompts;
    ASSERT_TRUE(run.Start()) << ::testing::PrintToString(run.messages);
    EXPECT_EQ(run.loginPrompts - promptsBefore, 2);
    EXPECT_TRUE(Has(run.messages, "The password is invalid.")) << ::testing::PrintToString(run.messages);
    // the last page shown before the close is the learner's last book
    HTREEITEM selected = run.Tree()->GetSelectedItem();
    ASSERT_TRUE(selected);
    EXPECT_EQ(run.Tree()->GetItemText(selected).ToUtf8(), "Welcome");

    ASSERT_TRUE(run.ShowItem("Your notes"));
    EXPECT_EQ(run.Eval("return [document.getElementById('txtVoltage').value, document.getElementById('txtaConnection').value,"
                       "document.getElementById('optChecked').checked, document.getElementById('selectBoard').selectedIndex]"),
              "[\"4.5\",\"across R1, red to +\",true,2]");
    ASSERT_TRUE(run.ShowItem("Quiz"));
    EXPECT_EQ(run.Eval("return [document.getElementById('Q1a').checked, document.getElementById('Q2a').checked]"),
              "[true,true]");
    EXPECT_EQ(run.Eval("return external.ScoLoadScore()"), "true");
    run.Stop();
}

TEST_P(SqlStartUp, ALearnerTheDatabaseDoesNotListEndsTheStart)
{
    run.logins = {{u"bob", u"x"}};
    run.category = 0;
    EXPECT_FALSE(run.Start());
    EXPECT_TRUE(Has(run.messages, "The user \"BOB\" is not currently registered")) << ::testing::PrintToString(run.messages);
    EXPECT_EQ(db.Count(u"SELECT * FROM UserPasswords"), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, SqlStartUp,
                         ::testing::Values(Case{"sqlite", 1}, Case{"sqlite", 3}, Case{"postgresql", 1}, Case{"postgresql", 3}),
                         Name);

}  // namespace

// The sample installation as the program reads it: the configuration and its login lists, every
// course package with its pages, the quiz, and the two help files beside the program.
#include "assessment/pageqa.h"
#include "assessment/resultqa.h"
#include "platform/htmlhelp/helpfile.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/dom_port.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/storage/storage.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "resources/praxium.h"
#include "shell/configdocument.h"
#include "shell/coursemanifest.h"
#include "shell/htmldoc.h"
#include "shell/userdatabase.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The built sample is only copied from, so a test that writes accounts cannot spoil it for the
// next one.
const fs::path kSample = fs::path(PRAXIUM_TEST_BINARY_DIR) / "praxium-sample";
const fs::path kBin = fs::path(PRAXIUM_TEST_BINARY_DIR) / "bin";

CString u16(const fs::path& p) { return CString(win32::Utf8ToUtf16(p.string()).c_str()); }

// Read in binary so that line ends and encoded bytes stay as they are on disk. A file that cannot
// be opened gives an empty text, and the searches for expected content then fail.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sample copied to a folder of its own, found through the machine setting as "run.sh" does.
class Sample : public ::testing::Test
{
protected:
    TempRegistry reg;
    fs::path dir;
    // Each login prompt takes the pair at the front. Once the queue is empty the prompt counts as
    // cancelled, so an unexpected second prompt does not leave the test waiting.
    std::deque<std::pair<std::u16string, std::u16string>> typed;
    std::vector<CString> shown;

    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        // mkdtemp writes the unique name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char t[] = "/tmp/praxium-sample-XXXXXX";
        dir = mkdtemp(t);
        fs::copy(kSample, dir, fs::copy_options::recursive);
        std::string config = (dir / "Praxium.config").string();
        std::string escaped;
        // A backslash has to be doubled inside a quoted string of a registry file; the other
        // characters pass unchanged.
        for (char c : config) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        // The stream is a temporary that closes at the end of the statement, so the setting is
        // complete on disk before a test loads the configuration.
        std::ofstream(fs::path(reg.Dir()) / "machine.reg")
            << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\r\n\"ConfigFile\"=\"" << escaped << "\"\r\n";
        // Every message box is answered with Yes and its text is kept. This is how the question
        // about a new account gets its answer without a user.
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            shown.push_back(r.text);
            return IDYES;
        });
        SetPromptLoginHook([this](CString& name, CString& password) {
            if (typed.empty()) return false;
            name = typed.front().first.c_str();
            password = typed.front().second.c_str();
            typed.pop_front();
            return true;
        });
    }
    void TearDown() override
    {
        // Both hooks hold a pointer to this fixture, so they have to go before it is destroyed.
        AfxSetMessageBoxHook(nullptr);
        SetPromptLoginHook(nullptr);
        // With an error code, a folder that cannot be removed does not throw out of the clean-up.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The items of an organisation, depth first.
    static void Items(const XmlNode& parent, std::vector<XmlNode>& out)
    {
        XmlNodeList list = parent.SelectNodes(u"item");
        for (long i = 0; i < list.GetLength(); ++i) {
            // The parent goes in before its children, so the list has the order in which the items
            // stand in the manifest.
            out.push_back(list.GetItem(i));
            Items(list.GetItem(i), out);
        }
    }
};

}  // namespace

// Logs in twice over the same copy, first as an unknown learner and then as a listed examinee, and
// compares which lists each of them gets.
TEST_F(Sample, ConfigurationAndTheLoginLists)
{
    CConfigDocument config;
    ASSERT_TRUE(config.Load(u16(dir / "Praxium.config").GetString()));
    EXPECT_EQ(config.m_nMode, 0);
    EXPECT_EQ(config.m_nLogin, 0u);
    EXPECT_FALSE(config.m_bNoUnregUser);
    // The folder itself keeps the form of the host system; only the part added by the
    // configuration has backslashes.
    EXPECT_EQ(config.GetUserPath(), u16(dir) + u"\\Users\\");
    for (int toolset : {10, 0}) {
        XmlNode node = config.GetToolsetNode(toolset);
        // Has to stop the test here, because the next line reads from the node.
        ASSERT_FALSE(node.IsNull()) << toolset;
        EXPECT_TRUE(node.SelectNodes(u"PlugIn").GetLength() == 0) << toolset;
    }
    EXPECT_EQ(config.GetToolsetNode(10).GetAttribute(u"Base"), CString(u"10"));

    // a learner nobody listed: the Registration dialog, Yes to the new account, group "ALL"
    // with both courses in two categories
    ASSERT_TRUE(config.CreateUserDataStore(false));
    typed = {{u"anna", u"secret"}};
    ASSERT_TRUE(config.LogInAndLoadLists());
    EXPECT_EQ(config.GetStore()->m_strGroup, CString(u"ALL"));
    EXPECT_EQ(config.GetCategories().GetSize(), 2);
    ASSERT_EQ(config.GetCourses().GetSize(), 2);
    // Shows that the account was really written, and below the copied folder.
    EXPECT_TRUE(fs::exists(dir / "Users" / "anna" / "anna.dat"));

    // the listed examinee gets his test
    CConfigDocument exam;
    ASSERT_TRUE(exam.Load(u16(dir / "Praxium.config").GetString()));
    ASSERT_TRUE(exam.CreateUserDataStore(false));
    typed = {{u"examinee", u"secret"}};
    ASSERT_TRUE(exam.LogInAndLoadLists());
    EXPECT_TRUE(exam.GetStore()->m_bTestMode);
    EXPECT_EQ(exam.GetSelectedExam().m_strName, CString(u"Exam1"));
}

// Goes from the configuration to the manifests, from there to the items and at last to the page
// files, so a broken link anywhere on that way is reported with its manifest.
TEST_F(Sample, EveryPackageReadsAndEveryPageExists)
{
    CConfigDocument config;
    ASSERT_TRUE(config.Load(u16(dir / "Praxium.config").GetString()));
    auto lists = config.CreateConfig();
    ASSERT_TRUE(lists);
    CCourseArray courses;
    CExamArray exams;
    lists->GetCourses(courses, nullptr);
    lists->GetExams(exams, nullptr);
    std::vector<CString> manifests;
    for (INT_PTR i = 0; i < courses.GetSize(); ++i) manifests.push_back(courses[i]->GetManifestPath());
    for (INT_PTR i = 0; i < exams.GetSize(); ++i) manifests.push_back(exams[i]->GetManifestPath());
    // Courses and exams counted together. An empty list would let the loop below pass without
    // checking a thing.
    ASSERT_EQ(manifests.size(), 3u);

    // Counted over all packages together: a hidden item, an item with parameters and a chapter
    // with toolset 10 need to occur only once in the whole sample.
    int hidden = 0, withParameters = 0, chaptersWithToolset = 0;
    for (const CString& path : manifests) {
        SCOPED_TRACE(path.ToUtf8());
        CCourseManifest m;
        ASSERT_TRUE(m.ReadManifest(path));
        XmlNode org = m.GetOrganization();
        ASSERT_FALSE(org.IsNull());
        std::vector<XmlNode> items;
        Items(org, items);
        ASSERT_FALSE(items.empty());
        for (const XmlNode& item : items) {
            if (!CCourseManifest::IsItemVisible(item)) ++hidden;
            if (!CCourseManifest::GetItemParameters(item).IsEmpty()) ++withParameters;
            // An item that contains other items counts as a chapter.
            bool chapter = item.SelectNodes(u"item").GetLength() > 0;
            if (chapter && CCourseManifest::GetItemToolset(item) == 10) ++chaptersWithToolset;
            CString page = m.GetItemPath(item);
            // Items may go without a page of their own; there is no file to look for then.
            if (page.IsEmpty()) continue;
            // Joined with nothing in between, so the separator has to come from one of the two
            // parts.
            CString file = m.GetPackageFolder() + page;
            EXPECT_TRUE(win32::PathFileExists(file.str())) << file.ToUtf8();
        }
        CCourseProject project;
        // A package without a readable project is passed over, but one that has it must be the
        // exam, with exactly these settings.
        if (project.Read(m)) {
            EXPECT_TRUE(project.m_exam);
            EXPECT_EQ(project.m_pages, 3u);
            EXPECT_EQ(project.m_duration, 600u);
            EXPECT_TRUE(project.m_shuffle);
        }
    }
    EXPECT_GE(hidden, 1);
    EXPECT_GE(withParameters, 1);
    EXPECT_GE(chaptersWithToolset, 1);
}

TEST_F(Sample, PagesCarryWhatTheRoadNeeds)
{
    const fs::path basics = dir / "Courses" / "Basics";
    struct Case
    {
        const char* page;
        std::vector<const char*> contains;
    };
    // The parts are searched for letter by letter, quotes and spaces included, so even
    // reformatting a page without changing its meaning can fail here.
    const Case cases[] = {
        {"title.htm", {"id=\"VERDANTA\""}},
        {"pages/voltmeter.htm", {"href=\"vx-vi:61\"", "window.external.SetToolset(10)"}},
        {"pages/faultsim.htm", {"<meta name=\"FAULTSIM\" content=\"1,5\">"}},
        {"pages/quiz.htm", {"window.external.EvalQA(q)", "<xml id=\"xmlQA\" style=\"display: none\">", "watchTiles('Q8', 'images/Q8/')"}},
        {"pages/progress.htm", {"window.external.ScoInit()", "window.external.ScoFinish()", "window.external.GetHistory(",
                                "<table id=\"history\"", "DOMParser"}},
    };
    for (const Case& c : cases) {
        std::string text = ReadAll(basics / c.page);
        for (const char* part : c.contains) EXPECT_NE(text.find(part), std::string::npos) << c.page << ": " << part;
    }
    std::string start = ReadAll(dir / "Tests" / "Exam1" / "start.htm"), last = ReadAll(dir / "Tests" / "Exam1" / "q3.htm");
    // the exam bar drives the test: a page that started a page test would refuse its Next
    EXPECT_EQ(start.find("ScoStartExam"), std::string::npos);
    EXPECT_NE(last.find("window.external.ScoFinishExam()"), std::string::npos);

    // the inputs page holds one input of every kind, each found by its id's kind
    std::string text = ReadAll(basics / "pages" / "inputs.htm");
    // The page is parsed and not just searched, because the lookup by id and the tag name need a
    // document.
    auto port = mshtml::DomPort::FromHtml(win32::Utf8ToUtf16(text), u16(basics / "pages" / "inputs.htm").str());
    ASSERT_TRUE(port);
    struct Input
    {
        const char16_t* id;
        const char16_t* tag;
    };
    // The start of the id stands for the kind: "txt" goes with INPUT, "txta" with TEXTAREA,
    // "select" with SELECT and "htmledit" with OBJECT.
    for (Input in : {Input{u"txtVoltage", u"INPUT"}, Input{u"txtaConnection", u"TEXTAREA"}, Input{u"optRange2", u"INPUT"},
                     Input{u"btnDone", u"INPUT"}, Input{u"selectBoard", u"SELECT"}, Input{u"htmleditSketch", u"OBJECT"}}) {
        CComPtr<IHTMLElement> e = HtmlFindElementById(port->Document(), in.id);
        ASSERT_TRUE(e) << CString(in.id).ToUtf8();
        BSTR tag = nullptr;
        e->get_tagName(&tag);
        // Compared without regard to case, so the spelling of the tag in the page does not matter.
        EXPECT_EQ(CString(tag).CompareNoCase(in.tag), 0) << CString(in.id).ToUtf8();
        // The string belongs to the caller once get_tagName has returned it, and is freed only
        // after its last use.
        SysFreeString(tag);
    }
}

// Plays the learner by changing the parsed document directly, then has CPageQA score one question
// at a time. The changes stay in the shared document, so each evaluation sees them all.
TEST_F(Sample, QuizPageEvaluatesItsItems)
{
    const fs::path page = dir / "Courses" / "Basics" / "pages" / "quiz.htm";
    std::u16string url = u"file://" + win32::Utf8ToUtf16(page.string());
    auto port = mshtml::DomPort::FromHtml(win32::Utf8ToUtf16(ReadAll(page)), url);
    ASSERT_TRUE(port);
    struct Case
    {
        const char16_t* check;  // the radio button ticked, or none
        const char16_t* ident;
        int score;
    };
    // One right and one wrong choice: ticking Q1a earns a point, ticking Q2a none.
    for (Case c : {Case{u"Q1a", u"Q1", 1}, Case{u"Q2a", u"Q2", 0}}) {
        CComPtr<IHTMLInputElement> input;
        HtmlFindElementById(port->Document(), c.check)->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
        input->put_checked(VARIANT_TRUE);
        // A new object for each question, so a result found afterwards comes from this evaluation.
        CPageQA quiz;
        ASSERT_TRUE(quiz.Evaluate(port->Document(), c.ident)) << CString(c.ident).ToUtf8();
        CResultQA* result = quiz.FindResult(c.ident);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->m_score, c.score);
    }
    // the puzzle as it comes is scrambled; the truth table right in every row
    for (const char16_t* id : {u"Q10_1", u"Q10_3", u"Q10_5", u"Q10_8"}) {
        CComPtr<IHTMLInputElement> input;
        HtmlFindElementById(port->Document(), id)->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
        input->put_checked(VARIANT_TRUE);
    }
    // a gap filled in, a unit chosen wrong, the left LED shown, a sentence written
    CComPtr<IHTMLInputElement> gap;
    HtmlFindElementById(port->Document(), u"Q3_1")->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&gap));
    gap->put_value(CComBSTR(u"5"));
    CComPtr<IHTMLSelectElement> unit;
    HtmlFindElementById(port->Document(), u"Q4_1")->QueryInterface(IID_IHTMLSelectElement, reinterpret_cast<void**>(&unit));
    // Entries count from 0, so this is the third one.
    unit->put_selectedIndex(2);
    // No click is simulated; the picture's source is set directly, and Q6 scores 1 for the left
    // LED below.
    HtmlSetAttribute(HtmlFindElementById(port->Document(), u"IQ6"), u"src", u"images/led_left.png", 2);
    HtmlTextAreaSetValue(HtmlFindElementById(port->Document(), u"Q5_1"), u"It lets current pass one way.");
    // The scores are not just 0 or 1: Q10 is expected to give 2. Q8 was not touched above and
    // gives 0 in its scrambled state.
    for (Case c : {Case{nullptr, u"Q3", 0}, Case{nullptr, u"Q4", 0}, Case{nullptr, u"Q6", 1}, Case{nullptr, u"Q5", 1},
                   Case{nullptr, u"Q8", 0}, Case{nullptr, u"Q10", 2}}) {
        CPageQA quiz;
        ASSERT_TRUE(quiz.Evaluate(port->Document(), c.ident)) << CString(c.ident).ToUtf8();
        ASSERT_TRUE(quiz.FindResult(c.ident)) << CString(c.ident).ToUtf8();
        EXPECT_EQ(quiz.FindResult(c.ident)->m_score, c.score) << CString(c.ident).ToUtf8();
    }
    // The page builds the puzzle from numbered pictures, so a missing one would show only when the
    // page is opened.
    for (int tile = 1; tile <= 6; ++tile)
        EXPECT_TRUE(fs::exists(page.parent_path() / "images" / "Q8" / (std::to_string(tile) + ".jpg"))) << tile;
    for (const char* led : {"led_off.png", "led_left.png", "led_right.png"}) EXPECT_TRUE(fs::exists(page.parent_path() / "images" / led)) << led;
}

TEST_F(Sample, HelpFilesBesideTheProgram)
{
    auto program = htmlhelp::HelpFile::Open((kBin / "praxium.chm").string());
    ASSERT_TRUE(program);
    EXPECT_EQ(program->DefaultTopic(), "index.htm");
    // Help numbers for commands are the command id plus 0x10000: 8052 opens a workspace and 12000
    // customizes the tools.
    EXPECT_EQ(program->TopicOf(0x10000 + 8052), "commands.htm");
    EXPECT_EQ(program->TopicOf(0x10000 + 12000), "commands.htm");
    // F1 in the main window over the course page
    EXPECT_EQ(program->TopicOf(0x20000 + 59648), "mainwindow.htm");
    std::string bytes;
    EXPECT_TRUE(program->Read("commands.htm", bytes));
    EXPECT_NE(bytes.find("Save Workspace"), std::string::npos);

    auto instruments = htmlhelp::HelpFile::Open((kBin / "KR6100.chm").string());
    ASSERT_TRUE(instruments);
    EXPECT_EQ(instruments->DefaultTopic(), "index.htm");
    // every instrument the program builds has its topic, with its controls; the others have none
    for (uint32_t id = 10057; id <= 10072; ++id) {
        // In this range 10058 and 10059 are the ones expected to have no topic.
        const bool built = id == 10057 || id >= 10060;
        std::string topic = instruments->TopicOf(id);
        // Checks both directions: a missing topic fails, and so does one for an instrument that is
        // not built.
        ASSERT_EQ(!topic.empty(), built) << id;
        if (!built) continue;
        EXPECT_TRUE(instruments->Read(topic, bytes)) << id;
        // 10057 has to have a readable topic too, but is not asked for the section on controls.
        if (id != 10057) EXPECT_NE(bytes.find("<h2>Controls</h2>"), std::string::npos) << id;
    }
    for (uint32_t id : {10021u, 10031u, 10051u}) EXPECT_TRUE(instruments->TopicOf(id).empty()) << id;
    EXPECT_TRUE(instruments->Read(instruments->TopicOf(10061), bytes));
    EXPECT_NE(bytes.find("A/D"), std::string::npos);
}

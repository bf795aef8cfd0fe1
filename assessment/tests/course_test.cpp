// The test course package's pages, as a learner answers them.
#include "quizfixture.h"

#include <sstream>

namespace {

using quiztest::ClassOf;
using quiztest::Inner;
using quiztest::QuizTest;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The page's body as the browser holds it; its address is the package file.
std::unique_ptr<mshtml::DomPort> CoursePage(const char* name)
{
    const std::string path = std::string(QUIZ_COURSE_DIR) + "/" + name;
    const std::string html = ReadFile(path);
    const size_t open = html.find('>', html.find("<body")) + 1;
    const std::string body = html.substr(open, html.find("</body>") - open);
    return mshtml::DomPort::FromHtml(CString(body.c_str()).str(), CString(("file://" + path).c_str()).str());
}

void Click(IHTMLDocument2* doc, const char16_t* id)
{
    CComPtr<IHTMLInputElement> input;
    HtmlFindElementById(doc, id)->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
    input->put_checked(VARIANT_TRUE);
}

class CourseTest : public QuizTest
{
};

TEST_F(CourseTest, TheQuizPageScoresItsGroup)
{
    auto port = CoursePage("quiz.htm");
    auto doc = port->Document();
    Click(doc, u"Q1_2");
    Click(doc, u"Q2_1");
    CPageQA page;
    ASSERT_TRUE(page.Evaluate(doc, u"G1"));
    EXPECT_EQ(Inner(doc, u"HQ1"), "Correct!");
    EXPECT_EQ(ClassOf(doc, u"HQ1"), "qaRight");
    EXPECT_EQ(Inner(doc, u"HQ2"), "Your answers are right, but not complete.");
    EXPECT_EQ(ClassOf(doc, u"HQ2"), "qaPart");
    EXPECT_EQ(page.FindResult(u"Q1")->m_score, 1);
    EXPECT_EQ(page.FindResult(u"Q2")->m_score, 0);

    Click(doc, u"Q2_3");
    ASSERT_TRUE(page.Evaluate(doc, u"G1"));
    EXPECT_EQ(page.FindResult(u"Q2")->m_score, 2);
    EXPECT_EQ(page.FindResult(u"Q2")->m_retries, 2);
    EXPECT_EQ(Inner(doc, u"HQ2"), "Correct!");
    EXPECT_TRUE(messages.empty());
}

TEST_F(CourseTest, EveryItemTypeOfTheQuizPageScoresAndComesBack)
{
    auto port = CoursePage("quiz.htm");
    auto doc = port->Document();
    auto select = [&](IHTMLDocument2* d, const char16_t* id, long i) {
        CComPtr<IHTMLSelectElement> s;
        HtmlFindElementById(d, id)->QueryInterface(IID_IHTMLSelectElement, reinterpret_cast<void**>(&s));
        s->put_selectedIndex(i);
    };
    CComPtr<IHTMLInputElement> gap;
    HtmlFindElementById(doc, u"Q3_1")->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&gap));
    gap->put_value(CComBSTR(u"5"));
    select(doc, u"Q3_2", 2);
    for (auto [id, i] : {std::pair{u"Q4_1", 1}, {u"Q4_2", 3}, {u"Q4_3", 2}}) select(doc, id, i);
    Click(doc, u"Q9_1");
    HtmlSetAttribute(HtmlFindElementById(doc, u"IQ6"), u"src", u"images/led_left.png", 2);  // what the area's script does
    HtmlTextAreaSetValue(HtmlFindElementById(doc, u"Q5_1"), u"It conducts one way.");
    CPageQA page;
    ASSERT_TRUE(page.Evaluate(doc, u"G1"));
    EXPECT_EQ(Inner(doc, u"HQ3"), "Correct!");
    EXPECT_EQ(Inner(doc, u"HQ4"), "<span class=\"qaLine\">One unit is wrong.</span><span class=\"qaLine\">One unit is wrong.</span>");
    EXPECT_EQ(Inner(doc, u"HQ9"), "Please choose one answer in every row.");
    EXPECT_EQ(Inner(doc, u"HQ6"), "Correct!");
    EXPECT_EQ(Inner(doc, u"HQ5"), "A diode lets current flow in one direction only.");
    EXPECT_EQ(ClassOf(doc, u"HQ5"), "qahint");
    EXPECT_EQ(page.FindResult(u"Q3")->m_score, 2);
    EXPECT_EQ(page.FindResult(u"Q4")->m_score, 0);
    EXPECT_EQ(page.FindResult(u"Q6")->m_score, 1);

    auto fresh = CoursePage("quiz.htm");
    page.ProcessForms(fresh->Document());
    EXPECT_EQ(GetElementValue(HtmlFindElementById(fresh->Document(), u"Q3_1")), u"5");
    EXPECT_EQ(GetElementValue(HtmlFindElementById(fresh->Document(), u"Q4_2")), u"ampere");
    EXPECT_EQ(HtmlGetAttribute(HtmlFindElementById(fresh->Document(), u"IQ6"), u"src", 2), u"images/led_left.png");
    EXPECT_EQ(GetElementValue(HtmlFindElementById(fresh->Document(), u"Q5_1")), u"It conducts one way.");
    EXPECT_EQ(Inner(fresh->Document(), u"HQ4"), "<span class=\"qaLine\">One unit is wrong.</span><span class=\"qaLine\">One unit is wrong.</span>");
    EXPECT_TRUE(messages.empty());
}

TEST_F(CourseTest, TheUnitsPageLoadsItsQuizFile)
{
    auto port = CoursePage("units.htm");
    Click(port->Document(), u"Q3_1");
    CPageQA page;
    ASSERT_TRUE(page.LoadAndEvaluate(port->Document(), u"Q3", u"quiz.xml"));
    EXPECT_EQ(Inner(port->Document(), u"HQ3"), "Right: the farad, F.");
    EXPECT_EQ(page.FindResult(u"Q3")->m_score, 1);
    EXPECT_TRUE(messages.empty());
}

}  // namespace

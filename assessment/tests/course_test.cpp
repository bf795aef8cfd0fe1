// The test course package's pages, as a learner answers them.
#include "assessment/freetextqa.h"
#include "assessment/matrixqa.h"
#include "platform/win32/kernel.h"
#include "quizfixture.h"

#include <sstream>

namespace {

using quiztest::ClassOf;
using quiztest::Inner;
using quiztest::QuizTest;

// Reads in binary mode, so line ends reach the caller as they stand in the file. A file that
// cannot be opened gives an empty string, not an error.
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
    // The inner search finds the body tag and the outer one its closing bracket, so attributes of
    // the tag are skipped and the text starts right behind it.
    const size_t open = html.find('>', html.find("<body")) + 1;
    const std::string body = html.substr(open, html.find("</body>") - open);
    return mshtml::DomPort::FromHtml(CString(body.c_str()).str(), CString(("file://" + path).c_str()).str());
}

// Sets the checked state directly. The element must exist and be an input, as neither the lookup
// nor the QueryInterface is checked.
void Click(IHTMLDocument2* doc, const char16_t* id)
{
    CComPtr<IHTMLInputElement> input;
    HtmlFindElementById(doc, id)->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
    input->put_checked(VARIANT_TRUE);
}

// Adds nothing to QuizTest; TEST_F takes the suite name from the class, so these tests get a name
// of their own.
class CourseTest : public QuizTest
{
};

TEST_F(CourseTest, TheQuizPageScoresItsGroup)
{
    auto port = CoursePage("quiz.htm");
    auto doc = port->Document();
    Click(doc, u"Q1_2");
    // One of the two right answers of Q2. The first evaluation therefore finds it right but
    // incomplete, which scores 0.
    Click(doc, u"Q2_1");
    CPageQA page;
    ASSERT_TRUE(page.Evaluate(doc, u"G1"));
    EXPECT_EQ(Inner(doc, u"HQ1"), "Correct!");
    EXPECT_EQ(ClassOf(doc, u"HQ1"), "qaRight");
    EXPECT_EQ(Inner(doc, u"HQ2"), "Your answers are right, but not complete.");
    EXPECT_EQ(ClassOf(doc, u"HQ2"), "qaPart");
    EXPECT_EQ(page.FindResult(u"Q1")->m_score, 1);
    EXPECT_EQ(page.FindResult(u"Q2")->m_score, 0);

    // Q2_1 is still checked from before, so the answer is now complete. The same page object is
    // evaluated again, because it holds the results in which the retries are counted.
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
    // Selects by index, counted from 0, as the user's choice in a drop-down list would.
    auto select = [&](IHTMLDocument2* d, const char16_t* id, long i) {
        CComPtr<IHTMLSelectElement> s;
        HtmlFindElementById(d, id)->QueryInterface(IID_IHTMLSelectElement, reinterpret_cast<void**>(&s));
        s->put_selectedIndex(i);
    };
    CComPtr<IHTMLInputElement> gap;
    HtmlFindElementById(doc, u"Q3_1")->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&gap));
    gap->put_value(CComBSTR(u"5"));
    select(doc, u"Q3_2", 2);
    // Only the first element names std::pair; the list takes its type from it and the other braces
    // are converted to that.
    for (auto [id, i] : {std::pair{u"Q4_1", 1}, {u"Q4_2", 3}, {u"Q4_3", 2}}) select(doc, id, i);
    // Answers a single row of Q9, enough to make it incomplete but not unanswered.
    Click(doc, u"Q9_1");
    HtmlSetAttribute(HtmlFindElementById(doc, u"IQ6"), u"src", u"images/led_left.png", 2);  // what the area's script does
    HtmlTextAreaSetValue(HtmlFindElementById(doc, u"Q5_1"), u"It conducts one way.");
    CPageQA page;
    ASSERT_TRUE(page.Evaluate(doc, u"G1"));
    EXPECT_EQ(Inner(doc, u"HQ3"), "Correct!");
    // The same text stands here twice, each in its own span: equal feedback lines are joined, not
    // merged into one.
    EXPECT_EQ(Inner(doc, u"HQ4"), "<span class=\"qaLine\">One unit is wrong.</span><span class=\"qaLine\">One unit is wrong.</span>");
    EXPECT_EQ(Inner(doc, u"HQ9"), "Please choose one answer in every row.");
    EXPECT_EQ(Inner(doc, u"HQ6"), "Correct!");
    EXPECT_EQ(Inner(doc, u"HQ5"), "A diode lets current flow in one direction only.");
    // The free text gets a model answer in the hint class, not a verdict of right or wrong.
    EXPECT_EQ(ClassOf(doc, u"HQ5"), "qahint");
    EXPECT_EQ(page.FindResult(u"Q3")->m_score, 2);
    EXPECT_EQ(page.FindResult(u"Q4")->m_score, 0);
    EXPECT_EQ(page.FindResult(u"Q6")->m_score, 1);

    // A second parse of the same file holds none of the answers set above, so whatever is found in
    // it after ProcessForms came from the results kept in page.
    auto fresh = CoursePage("quiz.htm");
    page.ProcessForms(fresh->Document());
    EXPECT_EQ(GetElementValue(HtmlFindElementById(fresh->Document(), u"Q3_1")), u"5");
    // The value of the chosen option, not its index: entry 3 selected above is the ampere.
    EXPECT_EQ(GetElementValue(HtmlFindElementById(fresh->Document(), u"Q4_2")), u"ampere");
    // In MSHTML the flag 2 asks for the attribute as written, so the relative path can be compared
    // without a base address.
    EXPECT_EQ(HtmlGetAttribute(HtmlFindElementById(fresh->Document(), u"IQ6"), u"src", 2), u"images/led_left.png");
    EXPECT_EQ(GetElementValue(HtmlFindElementById(fresh->Document(), u"Q5_1")), u"It conducts one way.");
    EXPECT_EQ(Inner(fresh->Document(), u"HQ4"), "<span class=\"qaLine\">One unit is wrong.</span><span class=\"qaLine\">One unit is wrong.</span>");
    EXPECT_TRUE(messages.empty());
}

// The item of that ident from the page's island, as the quiz page makes it.
std::unique_ptr<CItemQA> IslandItem(const std::string& html, const std::string& ident)
{
    // The closing quote belongs to the search text; without it Q1 would also match Q10.
    const size_t at = html.find("<item ident=\"" + ident + "\"");
    // 7 is the length of the closing item tag, which the cut has to include for the XML to load.
    const std::string xml = html.substr(at, html.find("</item>", at) + 7 - at);
    XmlDocument doc;
    EXPECT_TRUE(doc.LoadXml(CString(xml.c_str()))) << xml;
    XmlNode node = doc.SelectSingleNode(u"item");
    std::unique_ptr<CItemQA> item(CreateItemQA(node.GetAttributeInt(u"type", 0)));
    // false makes this a reading archive: ExchangeXml then fills the item from the node.
    XmlArchive ar(false, node);
    // An unknown type makes no item. The null pointer goes back to the caller, who asserts on it.
    if (item) item->ExchangeXml(ar);
    return item;
}

// Writes the value as a script would, which also reaches hidden fields. The element must exist and
// be an input.
void SetValue(IHTMLDocument2* doc, const char16_t* id, const char16_t* value)
{
    CComPtr<IHTMLInputElement> input;
    HtmlFindElementById(doc, id)->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
    input->put_value(CComBSTR(value));
}

TEST_F(CourseTest, TheUnscrambleAndTruthTableLayoutsFollowTheirItems)
{
    const std::string html = ReadFile(std::string(QUIZ_COURSE_DIR) + "/quiz.htm");
    auto port = CoursePage("quiz.htm");
    auto doc = port->Document();

    // the tiles stand in the page as the item's markup lays them out (generator seeded 1): row
    // by row, each cell's picture and hidden field naming the same tile
    auto puzzle = IslandItem(html, "Q8");
    ASSERT_TRUE(puzzle);
    // The cast relies on the type attribute in the island, since CreateItemQA picks the class by
    // it.
    auto& unscramble = static_cast<CUnscrambleQA&>(*puzzle);
    EXPECT_EQ(unscramble.m_rows, 2u);
    EXPECT_EQ(unscramble.m_columns, 3u);
    // WriteMarkup draws the order of the tiles from this generator. Seeding must come directly
    // before it, because another draw in between would shift the order away from the one in the
    // page.
    win32::srand15(1);
    CString markup;
    puzzle->WriteMarkup(markup);
    std::vector<std::string> cells;
    // Steps from one cell command to the next until Find returns a negative index. 18 is the
    // length of the command with its blank, so the name taken runs from there to the line end.
    for (int at = markup.Find(u"@qaunscramblecell "); at >= 0; at = markup.Find(u"@qaunscramblecell ", at + 1))
        cells.push_back(markup.Mid(at + 18, markup.Find(u"\r\n", at) - at - 18).ToUtf8());
    ASSERT_EQ(cells.size(), 6u);
    for (int k = 1; k <= 6; ++k) {
        const CString n = CString::Formatted(u"%d", k);
        // The hidden field holds the bare tile number and the markup the file name: a cell 4.jpg
        // needs the field value 4 and the picture images/Q8/4.jpg.
        const std::string tile = GetElementValue(HtmlFindElementById(doc, CString(u"Q8_" + n))).ToUtf8();
        EXPECT_EQ(tile + ".jpg", cells[k - 1]) << k;
        EXPECT_EQ(HtmlGetAttribute(HtmlFindElementById(doc, CString(u"Q8_t" + n)), u"src", 2).ToUtf8(), "images/Q8/" + cells[k - 1]);
    }

    // the truth table: one row per statement and one radio button per column, row by row, so
    // cell (r, c) is answer r * columns + c + 1 as the item counts them
    auto table = IslandItem(html, "Q10");
    ASSERT_TRUE(table);
    auto& grid = static_cast<CTableQA&>(*table);
    // Fatal checks, because the loop below computes element ids from these sizes, with 2 columns
    // written into the formula.
    ASSERT_EQ(grid.m_columns.size(), 2u);
    ASSERT_EQ(grid.m_rows.size(), 4u);
    CString tableMarkup;
    table->WriteMarkup(tableMarkup);
    EXPECT_GE(tableMarkup.Find(u"@qatable images/TruthTable.cely\r\n"), 0);
    CComPtr<IHTMLElement> formElement = HtmlCollectionNamedItem(HtmlDocumentGetForms(doc), u"Q10", 0);
    ASSERT_TRUE(formElement);
    CComPtr<IHTMLFormElement> form;
    formElement->QueryInterface(IID_IHTMLFormElement, reinterpret_cast<void**>(&form));
    ASSERT_TRUE(form);
    LONG count = 0;
    form->get_length(&count);
    // Four rows of two cells, so the form holds nothing but the radio buttons.
    EXPECT_EQ(count, 8);
    for (size_t r = 0; r < grid.m_rows.size(); ++r)
        for (size_t c = 0; c < grid.m_columns.size(); ++c) {
            // For the last cell, r = 3 and c = 1, this gives 3 * 2 + 1 + 1 = 8.
            const CString id = CString::Formatted(u"Q10_%d", static_cast<int>(r * 2 + c + 1));
            CComPtr<IHTMLInputElement> cell;
            ASSERT_TRUE(HtmlFindElementById(doc, id)) << id.ToUtf8();
            HtmlFindElementById(doc, id)->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&cell));
            CComBSTR name;
            cell->get_name(&name);
            // The name is shared within a row and differs between rows, which makes the browser
            // allow one choice per row.
            EXPECT_EQ(CString(name), CString::Formatted(u"Q10r%d", static_cast<int>(r + 1))) << id.ToUtf8();
        }

    // scored: the scrambled picture is wrong, the tiles in order right; three rows of the table
    // are incomplete, all four right
    for (int k : {1, 2, 3}) Click(doc, CString::Formatted(u"Q10_%d", 2 * k - 1));
    // The clicks above set answers 1, 3 and 5, the first column of rows 1 to 3; row 4 is still
    // open.
    CPageQA page;
    ASSERT_TRUE(page.Evaluate(doc, u"G1"));
    EXPECT_EQ(Inner(doc, u"HQ8"), "Not yet: some tiles are still out of place.");
    EXPECT_EQ(Inner(doc, u"HQ10"), "Please choose one answer in every row.");
    EXPECT_EQ(page.FindResult(u"Q8")->m_score, 0);
    EXPECT_EQ(page.FindResult(u"Q10")->m_score, 0);
    // The puzzle is solved when place k holds tile k.
    for (int k = 1; k <= 6; ++k) SetValue(doc, CString::Formatted(u"Q8_%d", k), CString::Formatted(u"%d", k));
    // Answer 8 is the second column of row 4, the one row that had no choice.
    Click(doc, u"Q10_8");
    ASSERT_TRUE(page.Evaluate(doc, u"G1"));
    EXPECT_EQ(Inner(doc, u"HQ8"), "Correct!");
    EXPECT_EQ(Inner(doc, u"HQ10"), "Correct!");
    EXPECT_EQ(page.FindResult(u"Q8")->m_score, 2);
    EXPECT_EQ(page.FindResult(u"Q10")->m_score, 2);
    EXPECT_EQ(page.FindResult(u"Q10")->m_retries, 2);

    // and back on a fresh page: the tile numbers and the chosen cells
    auto fresh = CoursePage("quiz.htm");
    page.ProcessForms(fresh->Document());
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(GetElementValue(HtmlFindElementById(fresh->Document(), CString::Formatted(u"Q8_%d", k))), CString::Formatted(u"%d", k));
    CComPtr<IHTMLInputElement> last;
    HtmlFindElementById(fresh->Document(), u"Q10_8")->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&last));
    VARIANT_BOOL on = VARIANT_FALSE;
    last->get_checked(&on);
    // Compared with VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
    EXPECT_NE(on, VARIANT_FALSE);
    EXPECT_EQ(Inner(fresh->Document(), u"HQ10"), "Correct!");
    EXPECT_TRUE(messages.empty());
}

// Here the item comes from a separate quiz file named in the call. Its Q3 gives another text and 1
// point, where the Q3 of the quiz page gives 2.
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

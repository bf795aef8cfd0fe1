/*
 * Runs quiz pages built from HTML strings through CPageQA and checks what reaches the page, the
 * message boxes and the stored results. Each evaluation works on a new CPageQA that is filled from
 * the fake store and written back only on success, so answers, retries and the source path pass
 * from one call to the next only as archive bytes. A test builds a quiz and its forms, ticks
 * radios, evaluates, then reads the page back by element id and the store through Stored. The last
 * test needs no page and feeds raw source text to the island search.
 */
#include "assessment/choiceqa.h"
#include "quizfixture.h"

#include <map>

namespace {

using quiztest::ClassOf;
using quiztest::Inner;
using quiztest::QuizTest;

// Conditions name these texts by ident with a leading #, so the idents here must match the refs in
// SingleItem.
const std::string kPageGlobals = R"(<global>
  <feedback ident="qafb001" class="none">Please answer.</feedback>
  <feedback ident="qafb500" class="right">Right!</feedback>
  <feedback ident="qafb300" class="wrong">Wrong.</feedback>
</global>)";

// The first answer is the right one. Only the CHECK(1) condition carries a score, so answer 1
// gives 1 and "Right!", while a tick on answer 2 falls to OTHER and gives 0 and "Wrong.".
std::string SingleItem(const std::string& ident)
{
    return R"(<item ident=")" + ident + R"(" type="1" score="1"><answer sel="1">A</answer><answer>B</answer><resprocessing>
      <condition><eval>UNANSWERED</eval><ref>#qafb001</ref></condition>
      <condition score="1"><eval>CHECK(1)</eval><ref>#qafb500</ref></condition>
      <condition><eval>OTHER</eval><ref>#qafb300</ref></condition></resprocessing></item>)";
}

std::string Quiz(const std::string& items) { return "<quiz>" + kPageGlobals + items + "</quiz>"; }

// All ids derive from the name: "Q1" gives the form Q1, the radios Q1a and Q1b sharing the group
// rQ1, and the feedback paragraph HQ1. The a radio stands for the first, right answer. attrs is
// pasted straight after the closing quote of the name, so it must begin with a space.
std::string Radios(const std::string& name, const std::string& attrs = "")
{
    return "<form name=\"" + name + "\"" + attrs + "><input type=\"radio\" id=\"" + name + "a\" name=\"r" + name +
           "\"><input type=\"radio\" id=\"" + name + "b\" name=\"r" + name + "\"></form><p id=\"H" + name + "\"></p>";
}

// The id must belong to an input in the document, as the element is used without a null test.
void Check(IHTMLDocument2* doc, const char16_t* id, bool on)
{
    CComPtr<IHTMLInputElement> input;
    HtmlFindElementById(doc, id)->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
    input->put_checked(on ? VARIANT_TRUE : VARIANT_FALSE);
}

bool Checked(IHTMLDocument2* doc, const char16_t* id)
{
    CComPtr<IHTMLInputElement> input;
    HtmlFindElementById(doc, id)->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
    VARIANT_BOOL b = VARIANT_FALSE;
    input->get_checked(&b);
    return b != VARIANT_FALSE;
}

using quiztest::FakeUserDataBase;

class PageTest : public QuizTest
{
protected:
    // What the course view does for the page's script methods.
    bool EvalQA(IHTMLDocument2* doc, const char16_t* ident)
    {
        CPageQA page;
        // The result is ignored because a course with nothing stored simply leaves the page empty,
        // as on a first evaluation.
        store.ReadScores(u"course", page);
        const bool ok = page.Evaluate(doc, ident);
        // A refused evaluation leaves the stored bytes as they were, which the tests see as
        // store.writes staying 0.
        if (ok) store.WriteScores(u"course", page);
        return ok;
    }
    bool EvalQA2(IHTMLDocument2* doc, const char16_t* ident, const char16_t* file)
    {
        CPageQA page;
        store.ReadScores(u"course", page);
        const bool ok = page.LoadAndEvaluate(doc, ident, file);
        if (ok) store.WriteScores(u"course", page);
        return ok;
    }
    // A null ident asks for every form on the page.
    bool ScoSaveScore(IHTMLDocument2* doc) { return EvalQA(doc, nullptr); }
    bool ScoLoadScore(IHTMLDocument2* doc)
    {
        CPageQA page;
        store.ReadScores(u"course", page);
        // Puts stored answers and feedback back into the page; nothing is evaluated and nothing is
        // written to the store.
        page.ProcessForms(doc);
        return true;
    }
    // Reads the store afresh on each call. The pointer belongs to loaded, so use it before the
    // next call, which removes the results it points into.
    const CResultQA* Stored(const char16_t* ident)
    {
        loaded.RemoveAllResults();
        // Loading keeps a path that is already set, so without this the path of an earlier read
        // would hide the stored one.
        loaded.m_sourcePath.Empty();
        if (!store.ReadScores(u"course", loaded)) return nullptr;
        return loaded.FindResult(ident);
    }
    std::string Island(const std::string& items) { return "<xml id=\"xmlQA\">" + Quiz(items) + "</xml>"; }

    FakeUserDataBase store;
    CPageQA loaded;
};

TEST_F(PageTest, FormsInADivAreEvaluatedTogetherAndTheFeedbackShows)
{
    auto port = Page(Island(SingleItem("Q1") + SingleItem("Q2")) + "<div id=\"G1\">" + Radios("Q1") + Radios("Q2") + "</div>");
    auto doc = port->Document();
    Check(doc, u"Q1a", true);
    Check(doc, u"Q2b", true);
    ASSERT_TRUE(EvalQA(doc, u"G1"));
    EXPECT_EQ(Inner(doc, u"HQ1"), "Right!");
    EXPECT_EQ(ClassOf(doc, u"HQ1"), "right");
    EXPECT_EQ(Inner(doc, u"HQ2"), "Wrong.");
    EXPECT_EQ(ClassOf(doc, u"HQ2"), "wrong");
    ASSERT_TRUE(Stored(u"Q1"));
    EXPECT_EQ(Stored(u"Q1")->m_score, 1);
    EXPECT_EQ(Stored(u"Q2")->m_score, 0);
    // A first evaluation already counts as one, whether the answer is right or wrong.
    EXPECT_EQ(Stored(u"Q2")->m_retries, 1);
    EXPECT_EQ(loaded.m_sourcePath.str(), Url("c/p.htm"));  // an island's document has the page's address
    EXPECT_TRUE(messages.empty());
}

TEST_F(PageTest, ChangesReachThePageThroughTheJournal)
{
    auto shown = Page(Island(SingleItem("Q1")) + "<div id=\"G1\">" + Radios("Q1") + "</div>");
    // Ticked before the snapshot is taken, so the checked state has to travel inside it.
    Check(shown->Document(), u"Q1a", true);
    std::string error;
    // The evaluation runs on a copy made from the snapshot, and the shown page changes only when
    // the copy's journal is applied to it.
    auto port = mshtml::DomPort::FromSnapshot(shown->ToSnapshot(), error);
    ASSERT_TRUE(port) << error;
    ASSERT_TRUE(EvalQA(port->Document(), u"G1"));
    // Starts at -1 so that the 0 expected below proves ApplyJournal set it.
    int dropped = -1;
    ASSERT_TRUE(shown->ApplyJournal(port->Journal(), error, &dropped)) << error;
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(Inner(shown->Document(), u"HQ1"), "Right!");
    EXPECT_EQ(ClassOf(shown->Document(), u"HQ1"), "right");
}

TEST_F(PageTest, AnIdentNamesADivAFormOrFormIdsThatContainIt)
{
    // Q10 is there because its ident contains Q1 as text, while Q2 does not.
    const std::string quiz = Island(SingleItem("Q1") + SingleItem("Q10") + SingleItem("Q2"));
    {
        // no div of that id: the form of that name
        auto port = Page(quiz + "<div id=\"G1\">" + Radios("Q1") + Radios("Q2") + "</div>");
        Check(port->Document(), u"Q2a", true);
        Check(port->Document(), u"Q1a", true);
        ASSERT_TRUE(EvalQA(port->Document(), u"Q1"));
        EXPECT_TRUE(Stored(u"Q1"));
        EXPECT_FALSE(Stored(u"Q2"));
    }
    // Results from the block before would otherwise satisfy or spoil the checks on the next page.
    store.m_scores.clear();
    {
        auto port = Page(quiz + Radios("x1", " id=\"FQ1\"") + Radios("x2", " id=\"FQ10\"") + Radios("x3", " id=\"FQ2\""));
        for (const char16_t* id : {u"x1a", u"x2a", u"x3a"}) Check(port->Document(), id, true);
        ASSERT_TRUE(EvalQA(port->Document(), u"Q1"));
        // the ids name the items; "FQ10" contains Q1 and is evaluated as Q10
        EXPECT_FALSE(Stored(u"Q2"));
        // its forms are named x1 and x2, so the items find no form and leave no result
        EXPECT_FALSE(Stored(u"Q1"));
    }
    store.m_scores.clear();
    {
        auto port = Page(quiz + Radios("Q1", " id=\"FQ1\"") + Radios("Q10", " id=\"FQ10\"") + Radios("Q2", " id=\"FQ2\""));
        // Q10 gets its wrong answer, so its score of 0 and "Wrong." show that it was judged as its
        // own item and not as Q1.
        for (const char16_t* id : {u"Q1a", u"Q10b", u"Q2a"}) Check(port->Document(), id, true);
        ASSERT_TRUE(EvalQA(port->Document(), u"Q1"));
        ASSERT_TRUE(Stored(u"Q1") && Stored(u"Q10"));
        EXPECT_EQ(Stored(u"Q10")->m_score, 0);
        EXPECT_EQ(Inner(port->Document(), u"HQ10"), "Wrong.");
        EXPECT_FALSE(Stored(u"Q2"));
    }
    EXPECT_TRUE(messages.empty());
    // nothing of that ident: the form message
    auto port = Page(quiz + Radios("Q1"));
    // G7 matches no div, form name or form id, so the call fails with one message.
    EXPECT_FALSE(EvalQA(port->Document(), u"G7"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The requested form does not exist.");
}

TEST_F(PageTest, RetriesCountUpToTheFirstFullScore)
{
    auto port = Page(Island(SingleItem("Q1")) + "<div id=\"G1\">" + Radios("Q1") + "</div>");
    auto doc = port->Document();
    ASSERT_TRUE(EvalQA(doc, u"G1"));  // nothing answered: no result
    EXPECT_EQ(Inner(doc, u"HQ1"), "Please answer.");
    EXPECT_FALSE(Stored(u"Q1"));
    struct Step
    {
        bool right;
        int retries;
    };
    // The count rises unless the result stored before had the full score. The right answer at step
    // three makes it 3; the next wrong one leaves it at 3 but stores score 0, so the wrong one
    // after that makes it 4 and the last right one 5.
    for (Step s : {Step{false, 1}, Step{false, 2}, Step{true, 3}, Step{false, 3}, Step{false, 4}, Step{true, 5}}) {
        Check(doc, s.right ? u"Q1a" : u"Q1b", true);
        // The other radio is cleared explicitly so that exactly one answer is ticked at each step.
        Check(doc, s.right ? u"Q1b" : u"Q1a", false);
        ASSERT_TRUE(EvalQA(doc, u"G1"));
        ASSERT_TRUE(Stored(u"Q1"));
        EXPECT_EQ(Stored(u"Q1")->m_retries, s.retries);
        EXPECT_EQ(Stored(u"Q1")->m_score, s.right ? 1 : 0);
    }
}

TEST_F(PageTest, SavingEveryFormNeedsEveryFormToBeAnItems)
{
    // The second form has no name and so belongs to no item. That refuses the whole save, and even
    // the answered Q1 is not stored.
    auto port = Page(Island(SingleItem("Q1")) + Radios("Q1") + "<form><input type=\"text\" id=\"free\" value=\"x\"></form>");
    Check(port->Document(), u"Q1a", true);
    EXPECT_FALSE(ScoSaveScore(port->Document()));
    EXPECT_EQ(store.writes, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The requested form does not exist.");

    // a form whose name is no item: the record message, and the form still counts
    messages.clear();
    auto other = Page(Island(SingleItem("Q1")) + Radios("Q1") + Radios("Q9"));
    Check(other->Document(), u"Q1a", true);
    EXPECT_TRUE(ScoSaveScore(other->Document()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The specified database record does not exist.");
    EXPECT_TRUE(Stored(u"Q1"));
}

TEST_F(PageTest, StoredAnswersAndFeedbackComeBack)
{
    const std::string body = Island(SingleItem("Q1") + SingleItem("Q2")) + "<div id=\"G1\">" + Radios("Q1") + Radios("Q2") + "</div>";
    {
        auto port = Page(body);
        Check(port->Document(), u"Q1b", true);
        ASSERT_TRUE(EvalQA(port->Document(), u"G1"));
    }
    // The markup is the same and carries no ticks, so whatever appears after loading must come
    // from the store.
    auto fresh = Page(body);  // the page entered again
    EXPECT_TRUE(ScoLoadScore(fresh->Document()));
    EXPECT_TRUE(Checked(fresh->Document(), u"Q1b"));
    EXPECT_FALSE(Checked(fresh->Document(), u"Q1a"));
    EXPECT_EQ(Inner(fresh->Document(), u"HQ1"), "Wrong.");
    EXPECT_EQ(ClassOf(fresh->Document(), u"HQ1"), "wrong");
    EXPECT_EQ(Inner(fresh->Document(), u"HQ2"), "");  // never answered, nothing stored
    EXPECT_TRUE(messages.empty());
}

TEST_F(PageTest, IslandsReadExactlyAsWritten)
{
    // Covers what a reader of the island could alter: an entity in an attribute must be decoded,
    // one inside CDATA must stay as written, and the empty second answer must still count.
    const std::string item = R"(<item ident="Q1" type="1" score="1" WizGen="Yes" title="Tom &amp; Jerry">
        <text><![CDATA[Is <b>1 &lt; 2</b>?]]></text><hint/><answer sel="1">Yes</answer><answer sel="0"/>
        <resprocessing><condition score="1"><eval>CHECK(1) &amp; ~CHECK(2)</eval><ref>#qafb500</ref></condition></resprocessing></item>)";
    // The commented xml element comes first in the source and must not be taken for the island.
    auto port = Page("<!-- <xml>not this</xml> -->" + Island(item) + Radios("Q1"));
    CPageQA page;
    ASSERT_TRUE(page.LoadQuizXml(port->Document(), u"Q1"));
    // The caller owns the item that CreateItem returns.
    std::unique_ptr<CItemQA> q(page.CreateItem(u"Q1"));
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->m_wizGen);
    EXPECT_EQ(q->m_title, u"Tom & Jerry");
    EXPECT_EQ(q->m_text, u"Is <b>1 &lt; 2</b>?");
    EXPECT_EQ(q->m_conditions[0]->m_eval, u"CHECK(1) & ~CHECK(2)");
    // The cast relies on an item of type 1 being created as a CChoiceQA.
    EXPECT_EQ(static_cast<CChoiceQA*>(q.get())->m_answers.size(), 2u);

    Check(port->Document(), u"Q1a", true);
    EXPECT_TRUE(EvalQA(port->Document(), u"Q1"));
    EXPECT_EQ(Stored(u"Q1")->m_score, 1);
}

TEST_F(PageTest, AMalformedIslandShowsTheReasonAndEvaluatesNothing)
{
    // The item element is never closed, so the quiz cannot be parsed.
    auto port = Page("<xml id=\"xmlQA\"><quiz><item ident=\"Q1\" type=\"1\"></quiz></xml>" + Radios("Q1"));
    Check(port->Document(), u"Q1a", true);
    EXPECT_FALSE(EvalQA(port->Document(), u"Q1"));
    ASSERT_EQ(messages.size(), 1u);
    // Only the presence of a reason is checked, not its wording.
    EXPECT_FALSE(messages[0].empty());
    EXPECT_EQ(store.writes, 0);

    // no quiz anywhere: false without a message
    messages.clear();
    auto bare = Page(Radios("Q1"));
    EXPECT_FALSE(EvalQA(bare->Document(), u"Q1"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PageTest, QuizFilesBesideThePage)
{
    WriteFile("c/quiz.xml", Quiz(SingleItem("Q1")));
    auto port = Page(Radios("Q1"));
    Check(port->Document(), u"Q1a", true);
    ASSERT_TRUE(EvalQA2(port->Document(), u"Q1", u"quiz.xml"));
    EXPECT_EQ(Stored(u"Q1")->m_score, 1);
    // Naming a file without an ident is an error of the caller and throws, unlike EvalQA, where a
    // null ident means all forms.
    EXPECT_THROW(CPageQA().LoadAndEvaluate(port->Document(), nullptr, u"quiz.xml"), CInvalidArgException);

    // the same page written with backslashes
    std::u16string url = Url("c/p.htm");
    std::replace(url.begin() + 7, url.end(), u'/', u'\\');
    // Built directly because Page would make the address with forward slashes. The quiz file
    // written above is still in the folder.
    auto back = mshtml::DomPort::FromHtml(CString(Radios("Q1").c_str()).str(), url);
    Check(back->Document(), u"Q1b", true);
    ASSERT_TRUE(EvalQA2(back->Document(), u"Q1", u"quiz.xml"));
    EXPECT_EQ(Stored(u"Q1")->m_score, 0);
    EXPECT_EQ(Stored(u"Q1")->m_retries, 1);  // the first evaluation had the full score

    // an island that names its file, and the stored source path for a page without one
    store.m_scores.clear();
    // The island is empty and only points to the file, so the path stored with the results is the
    // file's address and not the page's.
    auto src = Page("<xml id=\"xmlQA\" src=\"quiz.xml\"></xml>" + Radios("Q1"));
    Check(src->Document(), u"Q1a", true);
    ASSERT_TRUE(EvalQA(src->Document(), u"Q1"));
    ASSERT_TRUE(Stored(u"Q1"));
    EXPECT_EQ(loaded.m_sourcePath.str(), Url("c/quiz.xml"));
    // This page has neither an island nor a file name in the call; the quiz is found through the
    // source path stored by the evaluation just before.
    auto plain = Page(Radios("Q1"), "c/q.htm");
    Check(plain->Document(), u"Q1a", true);
    EXPECT_TRUE(EvalQA(plain->Document(), u"Q1"));
    // Still 1, because the result stored from the page before already had the full score.
    EXPECT_EQ(Stored(u"Q1")->m_retries, 1);
    EXPECT_TRUE(messages.empty());
}

TEST(DataIslandText, NthElementOfTheSource)
{
    // Three elements count: the upper-case one with an unquoted id, the self-closed one with empty
    // text, and the one whose quoted title holds a > that must not end the tag. The commented
    // element and the word "xmlish" do not count.
    const CString source(u"<html><XML id=a><a/></XML><!-- <xml>x</xml> --><p>xmlish</p><xml src='q.xml'/>"
                         u"<xml id=\"b\" title=\"a>b\"><![CDATA[<c>]]></xml></html>");
    CString text;
    ASSERT_TRUE(FindDataIslandText(source, 0, text));
    EXPECT_EQ(text, u"<a/>");
    ASSERT_TRUE(FindDataIslandText(source, 1, text));
    EXPECT_EQ(text, u"");
    ASSERT_TRUE(FindDataIslandText(source, 2, text));
    EXPECT_EQ(text, u"<![CDATA[<c>]]>");
    // An index past the last element gives false.
    EXPECT_FALSE(FindDataIslandText(source, 3, text));
}

}  // namespace

/*
 * Follows quiz items from the page's form to score and feedback, and back. ReadAnswersFromForm
 * turns form elements into records, EvaluateConditions runs the item's conditions over them in
 * order and writes text and class to the page, and RestoreAnswers puts a stored result into a form
 * again. Feedback and macros named with a hash come from the quiz document that the fixture gives
 * to its page object. The rest covers saving and loading items as XML and what choice items
 * generate: default conditions, markup, texts for translation and solutions.
 */
#include "assessment/choiceqa.h"
#include "assessment/conditionqa.h"
#include "quizfixture.h"

namespace {

using quiztest::ClassOf;
using quiztest::Inner;
using quiztest::QuizTest;

// The entries serve two uses: as feedback a condition refers to, and as text put into a condition
// in place of its name. limit holds an expression for that reason, and loop names itself to show
// whether inserted text is expanded again.
const char* kGlobals = R"(<quiz><global>
  <feedback ident="qafb001" class="none">Please answer.</feedback>
  <feedback ident="g2" class="good">Global two.</feedback>
  <feedback ident="limit" class="">CHECK(1)</feedback>
  <feedback ident="loop" class="">#loop</feedback>
</global></quiz>)";

class ItemTest : public QuizTest
{
protected:
    void SetUp() override
    {
        QuizTest::SetUp();
        XmlDocument doc;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the global entries.
        ASSERT_TRUE(doc.LoadXml(CString(kGlobals)));
        page.SetQuizDocument(doc);
    }
    // A bare item of type 2, a CChoiceQA, with neither conditions nor answers. Tests that cast the
    // result depend on this type.
    std::unique_ptr<CItemQA> Item(const char16_t* ident)
    {
        std::unique_ptr<CItemQA> item(CreateItemQA(2));
        item->m_ident = ident;
        return item;
    }
    CPageQA page;
};

TEST_F(ItemTest, AnswersFollowTheFormsElementsInOrder)
{
    auto port = Page(R"(<form name="Q1">
        <input type="radio" id="a1" name="r"><input type="hidden" id="h" value="x">
        <input type="button" value="Check"><select id="s"><option>-</option><option>a</option><option selected>b</option></select>
        <select id="s0"><option>-</option><option>a</option></select>
        <textarea id="t">hi</textarea><input type="checkbox" id="c" checked><input type="text" id="n"></form>)");
    auto item = Item(u"Q1");
    CResultQA result(u"Q1", 2);
    ASSERT_TRUE(item->ReadAnswersFromForm(port->Document(), result));
    struct Expected
    {
        const char16_t* id;
        const char16_t* value;
        bool answered;
    };
    // One record per element in document order, the button included, and that order gives the
    // numbers conditions use: the checkbox c is answer 7. A list yields the index of its
    // selection, not its text, so "b" reads 2; its first entry counts as no answer and reads
    // empty. A cleared radio button reads "0" but is not answered.
    const Expected expected[] = {{u"a1", u"0", false}, {u"h", u"x", true}, {u"", u"Check", true}, {u"s", u"2", true},
                                 {u"s0", u"", false},  {u"t", u"hi", true}, {u"c", u"1", true},     {u"n", u"", false}};
    // Fatal, because GetRecord returns null past the end and the loop would dereference it.
    ASSERT_EQ(result.GetRecordCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(result.GetRecord(i)->m_id, expected[i].id) << i;
        EXPECT_EQ(result.GetRecord(i)->m_value, expected[i].value) << i;
        EXPECT_EQ(result.GetRecord(i)->m_answered, expected[i].answered) << i;
    }
    EXPECT_EQ(result.GetRecord(8), nullptr);
    EXPECT_THROW(result.GetRecord(-1), CInvalidArgException);

    CResultQA none(u"Q2", 2);
    // Without a form of the item's name the read fails and leaves the result without records.
    EXPECT_FALSE(Item(u"Q2")->ReadAnswersFromForm(port->Document(), none));
    EXPECT_EQ(none.GetRecordCount(), 0);
}

TEST_F(ItemTest, RestoreWritesStoredAnswersAndFeedbackBack)
{
    auto port = Page(R"(<form name="Q1"><input type="checkbox" id="c1"><input type="checkbox" id="c2" checked>
        <input type="text" id="n"><textarea id="t"></textarea><select id="s"><option>-</option><option>a</option><option>b</option></select>
        <input type="checkbox" id="other" checked></form><p id="HQ1" class="old">old</p>)");
    // Type -1 is the default of a result; restoring works from the records and does not need the
    // type to match the item.
    CResultQA stored(u"Q1", -1);
    stored.AddRecord(new CResultRec(u"c1", true));
    // c2 starts checked in the page, so a stored "0" has to clear the box and not merely leave it
    // alone.
    stored.AddRecord(new CResultRec(u"c2", false));
    stored.AddRecord(new CResultRec(u"n", u"3,5"));
    stored.AddRecord(new CResultRec(u"t", u"text"));
    stored.AddRecord(new CResultRec(u"s", u"2"));
    stored.m_text = u"<b>Right</b>";
    stored.m_class = u"good";
    ASSERT_TRUE(Item(u"Q1")->RestoreAnswers(port->Document(), stored));

    // Reading the form back with the function that normally fills a result checks both directions
    // with the same records.
    CResultQA read(u"Q1", 2);
    ASSERT_TRUE(Item(u"Q1")->ReadAnswersFromForm(port->Document(), read));
    const char16_t* values[] = {u"1", u"0", u"3,5", u"text", u"2", u"1"};  // "other" has no record: untouched
    for (int i = 0; i < 6; ++i) EXPECT_EQ(read.GetRecord(i)->m_value, values[i]) << i;
    EXPECT_EQ(Inner(port->Document(), u"HQ1"), "<b>Right</b>");
    EXPECT_EQ(ClassOf(port->Document(), u"HQ1"), "good");
    EXPECT_TRUE(port->HasChanges());
}

TEST_F(ItemTest, ConditionsDecideScoreFeedbackAndClass)
{
    // The answers read from this form are 1, 0, 1. The port is shared by all rows, so each
    // evaluation replaces the feedback the row before it left in HQ1.
    auto port = Page(R"(<form name="Q1"><input type="checkbox" id="c1" checked><input type="checkbox" id="c2">
        <input type="checkbox" id="c3" checked></form><div id="HQ1" class="x">old</div>)");
    struct Cond
    {
        const char16_t* eval;
        const char16_t* ref;
        UINT score;
        bool cont;
    };
    struct Case
    {
        const char* name;
        std::vector<Cond> conditions;
        int score;
        const char* text;
        const char* cls;
        size_t messages;
    };
    // The first true condition decides unless it says continue; then later true ones add their
    // score and text, and the last class stands. In "continue adds" that is 2 + 3 = 5, as CHECK(2)
    // is false and its 7 is not counted. A reference with a hash means the global entry; a plain
    // one is sought in the item first, then among the globals. An entry that does not exist costs
    // the text but not the score.
    const Case cases[] = {
        {"none", {}, 0, "", "", 0},
        {"first decides", {{u"CHECK(1)", u"own", 2, false}, {u"OTHER", u"#g2", 5, false}}, 2, "Own {X}", "mine", 0},
        {"continue adds", {{u"CHECK(1)", u"own", 2, true}, {u"CHECK(2)", u"own", 7, true}, {u"CHECK(3)", u"#g2", 3, false}},
         5, "Own {X}Global two.", "good", 0},
        {"global by hash", {{u"OTHER", u"#qafb001", 0, false}}, 0, "Please answer.", "none", 0},
        {"global fallback", {{u"OTHER", u"g2", 1, false}}, 1, "Global two.", "good", 0},
        {"missing entry", {{u"OTHER", u"nowhere", 1, false}}, 1, "", "", 0},
        {"registers", {{u"CHECK(2) | CHECK(3)", u"regs", 1, false}}, 1, "ft 3 ff 2 fc 3", "", 0},
        {"macro", {{u"#limit & ~CHECK(2)", u"#g2", 4, false}}, 4, "Global two.", "good", 0},
    };
    for (const Case& c : cases) {
        auto item = Item(u"Q1");
        item->m_feedback.push_back(new CFeedback{u"own", u"Own {X}", u"mine"});
        // The placeholders take the evaluator's registers: first true, first false and current
        // answer. An unknown one such as {X} stays as it is.
        item->m_feedback.push_back(new CFeedback{u"regs", u"ft {FT} ff {FF} fc {FC}", u""});
        for (const Cond& k : c.conditions) item->m_conditions.push_back(new CRespRec(k.eval, k.ref, k.score, k.cont));
        CResultQA result(u"Q1", 2);
        // Old content in the result shows that evaluation replaces the text and does not append to
        // it.
        result.m_text = u"stale";
        result.m_class = u"stale";
        ASSERT_TRUE(item->ReadAnswersFromForm(port->Document(), result));
        EXPECT_EQ(item->EvaluateConditions(page, port->Document(), result), c.score) << c.name;
        EXPECT_EQ(result.m_text.ToUtf8(), c.text) << c.name;
        EXPECT_EQ(Inner(port->Document(), u"HQ1"), c.text) << c.name;
        // With no conditions the text is still emptied, but no entry supplies a class, so the one
        // already in the result goes to the page.
        if (c.conditions.empty()) EXPECT_EQ(ClassOf(port->Document(), u"HQ1"), "stale") << c.name;
        else EXPECT_EQ(ClassOf(port->Document(), u"HQ1"), c.cls) << c.name;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ItemTest, AnInvalidConditionKeepsTheScoreSoFarAndShowsNothing)
{
    auto port = Page(R"(<form name="Q1"><input type="checkbox" id="c1" checked></form><div id="HQ1">old</div>)");
    auto item = Item(u"Q1");
    // True and marked to continue, so its 2 points and text are already gathered when the next
    // condition fails. The third would be true as well but is not reached.
    item->m_conditions.push_back(new CRespRec(u"OTHER", u"#g2", 2, true));
    item->m_conditions.push_back(new CRespRec(u"CHECK(1", u"#g2", 5, false));
    item->m_conditions.push_back(new CRespRec(u"OTHER", u"#g2", 7, false));
    CResultQA result(u"Q1", 2);
    item->ReadAnswersFromForm(port->Document(), result);
    EXPECT_EQ(item->EvaluateConditions(page, port->Document(), result), 2);
    EXPECT_EQ(result.m_text, u"Global two.");
    // Feedback reaches the page after the last condition, so an abort leaves the old text standing
    // although the result already holds the new one.
    EXPECT_EQ(Inner(port->Document(), u"HQ1"), "old");
    ASSERT_EQ(messages.size(), 1u);
    // 34 characters take in the reason and its line end, and leave out the quoted expression that
    // follows.
    EXPECT_EQ(messages[0].substr(0, 34), "Invalid expression: ')' expected.\n");

    // an answer number below 1 ends the evaluation silently
    messages.clear();
    auto silent = Item(u"Q1");
    silent->m_conditions.push_back(new CRespRec(u"CHECK(0)", u"#g2", 5, false));
    CResultQA r2(u"Q1", 2);
    silent->ReadAnswersFromForm(port->Document(), r2);
    EXPECT_EQ(silent->EvaluateConditions(page, port->Document(), r2), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ItemTest, MacrosExpandOnceAndDoubledHashStays)
{
    // Each occurrence of a known name is replaced, not just the first one.
    EXPECT_EQ(ExpandMacros(page, u"#limit & ##x | #limit"), u"CHECK(1) & ##x | CHECK(1)");
    EXPECT_EQ(ExpandMacros(page, u"#loop & #loop"), u"#loop & #loop");  // inserted text is not rescanned
    // An unknown name is replaced by nothing, whereas a hash with no name behind it stays.
    EXPECT_EQ(ExpandMacros(page, u"#nothing = # 1"), u" = # 1");
}

TEST_F(ItemTest, ItemXmlRoundTrips)
{
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXml(u"<quiz/>"));
    XmlNode root = doc.SelectSingleNode(u"quiz");
    auto item = Item(u"it's");  // an apostrophe in the ident must not break the selection
    // The values set here differ from what an absent field reads, so one that is lost on the way
    // shows up below.
    item->m_score = 3;
    item->m_duration = 90;
    item->m_version = 2;
    item->m_wizGen = true;
    item->m_text = u"Question?";
    item->m_hint = u"A hint";
    item->m_conditions.push_back(new CRespRec(u"CHECK(1)", u"#qafb500", 3, true));
    item->m_conditions.push_back(new CRespRec(u"OTHER", u"own", 0, false));
    item->m_feedback.push_back(new CFeedback{u"own", u"Wrong", u"bad"});
    static_cast<CChoiceQA*>(item.get())->m_answers.push_back(new CItemChoiceQA{u"Yes", true});
    static_cast<CChoiceQA*>(item.get())->m_answers.push_back(new CItemChoiceQA{u"No", false});
    ASSERT_TRUE(item->SaveXml(root));
    ASSERT_TRUE(item->SaveXml(root));  // the same element again, not a second one
    // 150 times the letter L: a long ident has to come back at full length.
    const CString longIdent(u'L', 150);
    auto other = Item(longIdent);
    ASSERT_TRUE(other->SaveXml(root));
    ASSERT_EQ(root.SelectNodes(u"item").GetLength(), 2);
    XmlNode element = root.SelectNodes(u"item").GetItem(0);
    // The title was not set, and an empty one is not written as an attribute, so the default given
    // here comes back. On loading it reads empty again.
    EXPECT_TRUE(element.GetAttribute(u"title", u"absent") == u"absent");
    EXPECT_EQ(element.SelectNodes(u"resprocessing/condition").GetLength(), 2);
    EXPECT_EQ(root.SelectNodes(u"item").GetItem(1).GetAttribute(u"ident"), longIdent);

    // A second page object on the same document, so the item below is built from the XML and not
    // taken from the one in memory.
    CPageQA withQuiz;
    withQuiz.SetQuizDocument(doc);
    std::unique_ptr<CItemQA> back(withQuiz.CreateItem(u"it's"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_type, 2);
    EXPECT_EQ(back->m_score, 3);
    EXPECT_EQ(back->m_duration, 90u);
    EXPECT_EQ(back->m_version, 2);
    EXPECT_TRUE(back->m_wizGen);
    EXPECT_EQ(back->m_title, u"");
    EXPECT_EQ(back->m_text, u"Question?");
    EXPECT_EQ(back->m_hint, u"A hint");
    ASSERT_EQ(back->m_conditions.size(), 2u);
    EXPECT_EQ(back->m_conditions[0]->m_eval, u"CHECK(1)");
    EXPECT_EQ(back->m_conditions[0]->m_ref, u"#qafb500");
    EXPECT_EQ(back->m_conditions[0]->m_score, 3u);
    EXPECT_TRUE(back->m_conditions[0]->m_continue);
    EXPECT_FALSE(back->m_conditions[1]->m_continue);
    ASSERT_EQ(back->m_feedback.size(), 1u);
    EXPECT_EQ(back->m_feedback[0]->m_text, u"Wrong");
    EXPECT_EQ(back->m_feedback[0]->m_class, u"bad");
    auto* choice = static_cast<CChoiceQA*>(back.get());
    ASSERT_EQ(choice->m_answers.size(), 2u);
    EXPECT_TRUE(choice->m_answers[0]->m_correct);
    EXPECT_FALSE(choice->m_answers[1]->m_correct);
    EXPECT_EQ(choice->m_answers[1]->m_text, u"No");
    // The ident must match as a whole; a beginning of it finds nothing.
    EXPECT_FALSE(withQuiz.CreateItem(u"it"));
    // The quotes and the or are part of the ident sought, not of the query, so no item matches.
    EXPECT_FALSE(withQuiz.CreateItem(u"it's' or @ident='x"));
}

TEST(ItemFactory, OnlyKnownTypesMakeItems)
{
    for (int type : {1, 2, 3, 4, 5, 6, 8, 9, 10}) {
        std::unique_ptr<CItemQA> item(CreateItemQA(type));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->m_type, type);
    }
    // The known numbers have a gap at 7. The result here is null, so nothing has to be released.
    for (int type : {0, 7, 11, -1}) EXPECT_FALSE(CreateItemQA(type));
}

// Writes each condition as "expression -> reference score", with " c" added if it continues, so
// that a whole list with its order is compared at once.
std::vector<std::string> Conditions(const CItemQA& item)
{
    std::vector<std::string> out;
    for (const CRespRec* c : item.m_conditions)
        out.push_back(c->m_eval.ToUtf8() + " -> " + c->m_ref.ToUtf8() + " " + std::to_string(c->m_score) + (c->m_continue ? " c" : ""));
    return out;
}

// The type must be one that CreateItemQA makes a CChoiceQA, as 1 and 2 are, because the cast is
// not checked. The score of 4 makes visible which conditions receive the item's points.
std::unique_ptr<CChoiceQA> Choice(int type, std::initializer_list<bool> correct)
{
    std::unique_ptr<CChoiceQA> item(static_cast<CChoiceQA*>(CreateItemQA(type)));
    item->m_score = 4;
    int i = 0;
    for (bool c : correct) item->m_answers.push_back(new CItemChoiceQA{CString::Formatted(u"A%d", ++i), c});
    return item;
}

TEST(ChoiceItems, DefaultConditions)
{
    using V = std::vector<std::string>;
    auto multi = Choice(2, {true, false, true});
    ASSERT_TRUE(multi->CreateDefaultConditions());
    // The order carries the meaning, since the first true condition decides. The complete answer
    // is sought before the partial one, which would otherwise take it: with 1 and 3 checked,
    // (CHECK(1) | CHECK(3)) & ~(CHECK(2)) is true as well. Then comes a mix of right and wrong,
    // and OTHER takes what is left, wrong answers only.
    EXPECT_EQ(Conditions(*multi), (V{"UNANSWERED -> #qafb001 0", "CHECK(1) & ~CHECK(2) & CHECK(3) -> #qafb500 4",
                                     "(CHECK(1) | CHECK(3))& ~(CHECK(2)) -> #qafb200 0",
                                     "(CHECK(1) | CHECK(3)) & (CHECK(2)) -> #qafb210 0", "OTHER -> #qafb300 0"}));
    auto all = Choice(2, {true, true});
    all->CreateDefaultConditions();
    // With no wrong answers there is nothing to exclude and no mix, so the exclusion and the mixed
    // condition are left out.
    EXPECT_EQ(Conditions(*all), (V{"UNANSWERED -> #qafb001 0", "CHECK(1) & CHECK(2) -> #qafb500 4",
                                   "(CHECK(1) | CHECK(2)) -> #qafb200 0", "OTHER -> #qafb300 0"}));
    // If no answer is right, checking nothing is the solution and earns the full score.
    for (int type : {1, 2}) {
        auto none = Choice(type, {false, false});
        none->CreateDefaultConditions();
        EXPECT_EQ(Conditions(*none), (V{"UNANSWERED -> #qafb500 4", "OTHER -> #qafb300 0"})) << type;
    }
    auto single = Choice(1, {false, true, true});
    // An earlier condition, to show that the defaults replace the list. Only the first right
    // answer enters the expression, as one radio button at most can be chosen.
    single->m_conditions.push_back(new CRespRec(u"old", u"", 1, true));
    single->CreateDefaultConditions();
    EXPECT_EQ(Conditions(*single), (V{"UNANSWERED -> #qafb001 0", "CHECK(2) -> #qafb500 4", "OTHER -> #qafb300 0"}));
}

TEST(ChoiceItems, MarkupTextsAndSolution)
{
    auto single = Choice(1, {true, false});
    single->m_ident = u"Q1";
    single->m_text = u"Pick";
    CString markup;
    single->WriteMarkup(markup);
    EXPECT_EQ(markup, u"\r\n@qaContainer Q1 |\r\nPick |\r\n\r\n@qaRadio A1\r\n@qaRadio A2\r\n");
    auto multi = Choice(2, {true});
    CString m2;
    multi->WriteMarkup(m2);
    EXPECT_NE(m2.Find(u"@qaCheck A1\r\n"), -1);

    CStringArray texts;
    single->CollectTexts(texts);
    ASSERT_EQ(texts.GetSize(), 4);  // title and hint are both empty: one entry
    EXPECT_EQ(texts[3], u"A2");
    CStringArray target;
    // Source and target texts are paired by position: the empty entry for title and hint, the
    // question, then the answers in order.
    for (const char16_t* t : {u"", u"Wähle", u"B1", u"B2"}) target.Add(t);
    single->TranslateTexts(texts, target);
    EXPECT_EQ(single->m_text, u"Wähle");
    EXPECT_EQ(single->m_answers[1]->m_text, u"B2");

    CResultQA result(u"Q1", 1);
    // The two records are the reverse of the solution, so filling it in has to change both.
    result.AddRecord(new CResultRec(u"a", false));
    result.AddRecord(new CResultRec(u"b", true));
    EXPECT_FALSE(single->FillSolution(result));  // only wizard-made items know their solution
    single->m_wizGen = true;
    ASSERT_TRUE(single->FillSolution(result));
    EXPECT_EQ(result.GetRecord(0)->m_value, u"1");
    EXPECT_EQ(result.GetRecord(1)->m_value, u"0");
    // Three records for two answers: the solution is refused when the counts differ, and the
    // records keep their values.
    result.AddRecord(new CResultRec(u"c", true));
    EXPECT_FALSE(single->FillSolution(result));
    EXPECT_EQ(result.GetRecord(2)->m_value, u"1");
}

TEST(ChoiceItems, AnswerWithoutSelIsWrong)
{
    XmlDocument doc;
    // The first answer has no sel attribute and must read as wrong, not as an error.
    ASSERT_TRUE(doc.LoadXml(u"<item ident=\"Q\" type=\"1\"><answer>x</answer><answer sel=\"1\">y</answer></item>"));
    std::unique_ptr<CItemQA> item(CreateItemQA(1));
    XmlArchive ar(false, doc.SelectSingleNode(u"item"));
    item->ExchangeXml(ar);
    auto* c = static_cast<CChoiceQA*>(item.get());
    ASSERT_EQ(c->m_answers.size(), 2u);
    EXPECT_FALSE(c->m_answers[0]->m_correct);
    EXPECT_TRUE(c->m_answers[1]->m_correct);
    EXPECT_EQ(item->m_duration, 0u);  // absent reads 0
}

}  // namespace

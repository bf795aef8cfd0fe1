/*
 * Runs selection lists, gap texts, matrices, image switches and free texts through simulated quiz
 * pages, from filled-in form to feedback, stored score and restored answers. Builder functions
 * make the items, Island turns them into the XML a page carries, and small helpers set or read the
 * form fields through the MSHTML interfaces. EvalQA scores the fields and keeps the results in the
 * fixture's store, from which ScoLoadScore fills a newly made page. That order matters: a fresh
 * page shows the answers that were evaluated last.
 */
#include "assessment/comboboxqa.h"
#include "assessment/freetextqa.h"
#include "assessment/gaptextqa.h"
#include "assessment/imageswitchqa.h"
#include "assessment/matrixqa.h"
#include "quizfixture.h"

namespace {

using quiztest::ClassOf;
using quiztest::FakeUserDataBase;
using quiztest::Inner;
using quiztest::QuizTest;

// Default conditions point at these idents, as in #qafb500. The texts all differ, so the feedback
// found on a page tells which condition fired.
const char16_t* kTypeGlobals = uR"(<quiz><global>
  <feedback ident="qafb001" class="none">Choose a picture.</feedback>
  <feedback ident="qafb005" class="none">Fill in the gap.</feedback>
  <feedback ident="qafb006" class="none">Fill in every gap.</feedback>
  <feedback ident="qafb007" class="none">One choice per row.</feedback>
  <feedback ident="qafb010" class="none">Choose an option.</feedback>
  <feedback ident="qafb011" class="none">Choose for every statement.</feedback>
  <feedback ident="qafb210" class="part">Partly right.</feedback>
  <feedback ident="qafb300" class="wrong">Wrong.</feedback>
  <feedback ident="qafb310" class="wrong">[wrong one]</feedback>
  <feedback ident="qafb500" class="right">Right!</feedback>
  <feedback ident="qafb700" class="right">Thank you.</feedback>
</global></quiz>)";

CComPtr<IHTMLElement> Element(IHTMLDocument2* doc, const char16_t* id) { return HtmlFindElementById(doc, id); }

// Gives an empty pointer when the element is null or lacks the interface. Helpers such as Select
// and SetInput call through the result without a test, so the ids passed to them must exist on the
// page.
template <class T>
CComPtr<T> As(IHTMLElement* e, REFIID iid)
{
    CComPtr<T> p;
    if (e) e->QueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}

void Select(IHTMLDocument2* doc, const char16_t* id, long index) { As<IHTMLSelectElement>(Element(doc, id), IID_IHTMLSelectElement)->put_selectedIndex(index); }
long Selected(IHTMLDocument2* doc, const char16_t* id)
{
    LONG i = -1;
    As<IHTMLSelectElement>(Element(doc, id), IID_IHTMLSelectElement)->get_selectedIndex(&i);
    return i;
}
void SetInput(IHTMLDocument2* doc, const char16_t* id, const char16_t* v) { As<IHTMLInputElement>(Element(doc, id), IID_IHTMLInputElement)->put_value(CComBSTR(v)); }
std::string Value(IHTMLDocument2* doc, const char16_t* id) { return GetElementValue(Element(doc, id)).ToUtf8(); }
void CheckInput(IHTMLDocument2* doc, const char16_t* id, bool on = true) { As<IHTMLInputElement>(Element(doc, id), IID_IHTMLInputElement)->put_checked(on ? VARIANT_TRUE : VARIANT_FALSE); }
bool InputChecked(IHTMLDocument2* doc, const char16_t* id)
{
    VARIANT_BOOL b = VARIANT_FALSE;
    As<IHTMLInputElement>(Element(doc, id), IID_IHTMLInputElement)->get_checked(&b);
    // VARIANT_TRUE is -1, so the flag is compared with VARIANT_FALSE and not with 1.
    return b != VARIANT_FALSE;
}

class ItemPageTest : public QuizTest
{
protected:
    // The island of a quiz holding these items, each with its default conditions unless it
    // already has some.
    std::string Island(std::initializer_list<CItemQA*> items)
    {
        // Takes over the items: each is deleted once its XML is written, so a caller must not use
        // it afterwards. The returned string is independent of them and can serve several pages.
        XmlDocument doc;
        EXPECT_TRUE(doc.LoadXml(CString(kTypeGlobals)));
        for (CItemQA* item : items) {
            // Conditions have to exist before SaveXml if the page is to score by them. Type 5 is
            // passed over because a free text without conditions is a case of its own, which shows
            // the model answer.
            if (item->m_conditions.empty() && item->m_type != 5) item->CreateDefaultConditions();
            item->SaveXml(doc.SelectSingleNode(u"quiz"));
            delete item;
        }
        return "<xml id=\"xmlQA\">" + doc.SelectSingleNode(u"quiz").GetXml().ToUtf8() + "</xml>";
    }
    // Each call starts with a new CPageQA, so earlier results reach it through the store alone. A
    // failed evaluation leaves the store as it was. The ident may be a form's name, such as Q3, or
    // the id of an element around several forms, such as G1.
    bool EvalQA(IHTMLDocument2* doc, const char16_t* ident)
    {
        CPageQA page;
        store.ReadScores(u"course", page);
        const bool ok = page.Evaluate(doc, ident);
        if (ok) store.WriteScores(u"course", page);
        return ok;
    }
    // Plays the return to a page: ProcessForms puts stored answers and feedback into a document
    // whose fields still hold their markup defaults.
    void ScoLoadScore(IHTMLDocument2* doc)
    {
        CPageQA page;
        store.ReadScores(u"course", page);
        EXPECT_TRUE(page.ProcessForms(doc));
    }
    // Tells a missing result, -1, from a stored score of 0.
    int Score(const char16_t* ident)
    {
        CPageQA page;
        if (!store.ReadScores(u"course", page)) return -1;
        const CResultQA* r = page.FindResult(ident);
        return r ? r->m_score : -1;
    }

    // Google Test builds a new fixture for each test, so results last across the pages of one test
    // but not into the next.
    FakeUserDataBase store;
};

// The values in m_correct are positions in m_options, where 0 is the dash that counts as no
// choice; 1, 2, 3 therefore means R, U, I. Mode 1 reports each wrong statement separately.
CComboBoxQA* Lists(const char16_t* ident, int mode)
{
    auto* item = static_cast<CComboBoxQA*>(CreateItemQA(4));
    item->m_ident = ident;
    item->m_evalMode = mode;
    item->m_statements = {u"R in ohm", u"U in volt", u"I in ampere"};
    item->m_correct = {1, 2, 3};
    item->m_options = {u"-", u"R", u"U", u"I"};
    return item;
}

// Names tie the markup to the item: the form is called after the ident, and feedback lands in the
// element H plus ident. The options must keep the order of m_options, since answers are compared
// by index.
std::string SelectForm(const std::string& ident)
{
    std::string form = "<form name=\"" + ident + "\">";
    for (int s = 1; s <= 3; ++s) {
        form += "<select id=\"" + ident + "s" + std::to_string(s) + "\"><option>-</option><option>R</option><option>U</option><option>I</option></select>";
    }
    return form + "</form><p id=\"H" + ident + "\"></p>";
}

TEST_F(ItemPageTest, SelectionListsScoreTheWholeItemOrEachWrongStatement)
{
    auto port = Page(Island({Lists(u"Q4", 0), Lists(u"Q41", 1)}) + "<div id=\"G1\">" + SelectForm("Q4") + SelectForm("Q41") + "</div>");
    auto doc = port->Document();
    struct Case
    {
        long s1, s2, s3;
        const char* whole;  // mode 0
        const char* each;   // mode 1
        int score;
    };
    // With 1, 0, 2 the second statement is open, so the incomplete text wins although the third is
    // wrong. With 1, 3, 2 only the first statement fits: mode 0 gives partial feedback without
    // points, while mode 1 adds one text each for statements 2 and 3.
    const Case cases[] = {
        {0, 0, 0, "Choose for every statement.", "Choose for every statement.", 0},
        {1, 0, 2, "Choose for every statement.", "Choose for every statement.", 0},
        {1, 2, 3, "Right!", "Right!", 1},
        {1, 3, 2, "Partly right.", "[wrong one][wrong one]", 0},
        {2, 3, 1, "Wrong.", "[wrong one][wrong one][wrong one]", 0},
    };
    for (const Case& c : cases) {
        for (const char16_t* form : {u"Q4", u"Q41"}) {
            const CString f(form);
            Select(doc, (f + u"s1").GetString(), c.s1);
            Select(doc, (f + u"s2").GetString(), c.s2);
            Select(doc, (f + u"s3").GetString(), c.s3);
        }
        ASSERT_TRUE(EvalQA(doc, u"G1"));
        EXPECT_EQ(Inner(doc, u"HQ4"), c.whole) << c.s1 << c.s2 << c.s3;
        EXPECT_EQ(Inner(doc, u"HQ41"), c.each) << c.s1 << c.s2 << c.s3;
        if (c.s1) EXPECT_EQ(Score(u"Q4"), c.score);
    }
    // A new page has its lists back at the first option, so the indexes 2 and 1 below can come
    // only from the stored last row, 2, 3, 1.
    auto fresh = Page(Island({Lists(u"Q4", 0), Lists(u"Q41", 1)}) + "<div id=\"G1\">" + SelectForm("Q4") + SelectForm("Q41") + "</div>");
    ScoLoadScore(fresh->Document());
    EXPECT_EQ(Selected(fresh->Document(), u"Q41s1"), 2);
    EXPECT_EQ(Selected(fresh->Document(), u"Q41s3"), 1);
    EXPECT_EQ(Inner(fresh->Document(), u"HQ41"), "[wrong one][wrong one][wrong one]");
}

// Placeholders count the gaps from 1. The last piece of the list gap is the number of the right
// option and not an option itself, so red;green;blue;2 expects green. Kind 1 compares text without
// regard to case.
CGapTextQA* Gaps()
{
    auto* item = static_cast<CGapTextQA*>(CreateItemQA(3));
    item->m_ident = u"Q3";
    item->m_score = 2;
    item->m_gapText = u"R is measured in {1}; a LED glows {2}.";
    auto* text = new CItemGapTextQA;
    text->m_kind = 1;
    text->m_text = u"Ohm";
    auto* list = new CItemGapTextQA;
    list->m_kind = 4;
    list->m_text = u"red;green;blue;2";
    item->m_gaps = {text, list};
    return item;
}

TEST_F(ItemPageTest, GapTextsReadTextAndListGapsOfOneForm)
{
    const std::string body = Island({Gaps()}) +
                             R"(<form name="Q3">R is measured in <input type="text" id="g1" size="3">; a LED glows
        <select id="g2"><option></option><option>red</option><option>green</option><option>blue</option></select>.</form><p id="HQ3"></p>)";
    auto port = Page(body);
    auto doc = port->Document();
    struct Case
    {
        const char16_t* text;
        long index;
        const char* feedback;
        int score;
    };
    // A filled text gap with the list still at its blank option is incomplete. OHM passes because
    // case is ignored, so it is blue at index 3 that makes that row wrong.
    const Case cases[] = {{u"", 0, "Fill in every gap.", 0}, {u"ohm", 0, "Fill in every gap.", 0}, {u"OHM", 3, "Wrong.", 0}, {u"ohm", 2, "Right!", 2}};
    for (const Case& c : cases) {
        SetInput(doc, u"g1", c.text);
        Select(doc, u"g2", c.index);
        ASSERT_TRUE(EvalQA(doc, u"Q3"));
        EXPECT_EQ(Inner(doc, u"HQ3"), c.feedback) << c.index;
    }
    EXPECT_EQ(Score(u"Q3"), 2);
    auto fresh = Page(body);
    ScoLoadScore(fresh->Document());
    EXPECT_EQ(Value(fresh->Document(), u"g1"), "ohm");
    EXPECT_EQ(Selected(fresh->Document(), u"g2"), 2);
    EXPECT_EQ(Inner(fresh->Document(), u"HQ3"), "Right!");
}

// Correct columns count from 0, so 10 ohm belongs to low and 1 Mohm to high. Counting cells row by
// row from 0, the right ones are 0 and 3 + 2 = 5.
CMatrixQA* Matrix()
{
    auto* item = static_cast<CMatrixQA*>(CreateItemQA(9));
    item->m_ident = u"Q9";
    for (const char16_t* t : {u"low", u"mid", u"high"}) item->m_columns.push_back(new CColMatrixQA{t, {}});
    item->m_rows.push_back(new CItemMatrixQA{u"10 ohm", 0});
    item->m_rows.push_back(new CItemMatrixQA{u"1 Mohm", 2});
    return item;
}

TEST_F(ItemPageTest, OneCheckedCellAnswersItsMatrixRow)
{
    // the cells carry no ids
    const std::string body = Island({Matrix()}) + R"(<form name="Q9">
        <input type="radio" name="r1"><input type="radio" name="r1"><input type="radio" name="r1">
        <input type="radio" name="r2"><input type="radio" name="r2"><input type="radio" name="r2"></form><p id="HQ9"></p>)";
    auto port = Page(body);
    auto doc = port->Document();
    // Finds a cell by its place among the document's input elements, which works because the page
    // has no other inputs.
    auto cell = [](IHTMLDocument2* d, int i) {
        CComPtr<IHTMLElementCollection> all = GetTaggedElements(HtmlDocumentGetAll(d), u"input");
        CComPtr<IHTMLElement> e = HtmlCollectionItem(all, i);
        return As<IHTMLInputElement>(e, IID_IHTMLInputElement);
    };
    cell(doc, 0)->put_checked(VARIANT_TRUE);
    ASSERT_TRUE(EvalQA(doc, u"Q9"));
    EXPECT_EQ(Inner(doc, u"HQ9"), "One choice per row.");  // row 2 still open
    cell(doc, 5)->put_checked(VARIANT_TRUE);
    ASSERT_TRUE(EvalQA(doc, u"Q9"));
    EXPECT_EQ(Inner(doc, u"HQ9"), "Right!");  // the unchecked cells of both rows count as answered
    EXPECT_EQ(Score(u"Q9"), 1);

    auto fresh = Page(body);
    auto fdoc = fresh->Document();
    ScoLoadScore(fdoc);
    for (int i = 0; i < 6; ++i) {
        VARIANT_BOOL b = VARIANT_FALSE;
        cell(fdoc, i)->get_checked(&b);
        EXPECT_EQ(b != VARIANT_FALSE, i == 0 || i == 5) << i;
    }
}

TEST_F(ItemPageTest, MatrixAnswersComeBackByPositionAmongTheCheckElements)
{
    auto port = Page(R"(<form name="Q9"><input type="checkbox" id="a"><input type="checkbox" id="b">
        <input type="text" id="note" value="n"><input type="checkbox" id="c"><input type="checkbox" id="d"></form>)");
    auto doc = port->Document();
    std::unique_ptr<CItemQA> item(Matrix());
    CResultQA result(u"Q9", 9);
    for (const char16_t* v : {u"0", u"1", u"1"}) result.AddRecord(new CResultRec(u"other", v));  // ids match nothing
    // Three records meet four check boxes: a, b and c take 0, 1, 1 in document order, and the
    // shortage does not make the restore fail.
    ASSERT_TRUE(item->RestoreAnswers(doc, result));
    EXPECT_FALSE(InputChecked(doc, u"a"));
    EXPECT_TRUE(InputChecked(doc, u"b"));
    EXPECT_TRUE(InputChecked(doc, u"c"));  // the text field took no record
    EXPECT_FALSE(InputChecked(doc, u"d"));  // no record left
    EXPECT_EQ(Value(doc, u"note"), "n");
}

// The first area is the picture shown at the start and has no shape or coordinates. The choices
// follow it, and the last one is correct.
CImageSwitchQA* Picture()
{
    auto* item = static_cast<CImageSwitchQA*>(CreateItemQA(6));
    item->m_ident = u"Q6";
    item->m_areas.push_back(new CItemAreaQA{u"img/board.gif", u"", u"", false});
    item->m_areas.push_back(new CItemAreaQA{u"img/r1.gif", u"rect", u"0,0,50,50", false});
    item->m_areas.push_back(new CItemAreaQA{u"img/r2.gif", u"rect", u"50,0,100,50", true});
    return item;
}

TEST_F(ItemPageTest, TheImageLeftShowingIsTheAnswer)
{
    const std::string body = Island({Picture()}) + R"(<form name="Q6"><img id="IQ6" src="img/board.gif" usemap="#MQ6"></form>
        <map name="MQ6"><area shape="rect" coords="0,0,50,50" href="#"><area shape="rect" coords="50,0,100,50" href="#"></map><p id="HQ6"></p>)";
    auto port = Page(body);
    auto doc = port->Document();
    CComPtr<IHTMLElement> img = Element(doc, u"IQ6");
    struct Case
    {
        const char16_t* src;  // what the page's script put there
        const char* feedback;
    };
    // The start picture is no answer, and neither is img/R2.gif: it differs in case from the
    // area's source and so matches none.
    const Case cases[] = {{u"img/board.gif", "Choose a picture."}, {u"img/R2.gif", "Choose a picture."}, {u"img/r1.gif", "Wrong."}, {u"img/r2.gif", "Right!"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(HtmlSetAttribute(img, u"src", c.src, 2));
        ASSERT_TRUE(EvalQA(doc, u"Q6"));
        EXPECT_EQ(Inner(doc, u"HQ6"), c.feedback) << CString(c.src).ToUtf8();
    }
    EXPECT_EQ(Score(u"Q6"), 1);

    auto fresh = Page(body);
    ScoLoadScore(fresh->Document());
    EXPECT_EQ(HtmlGetAttribute(Element(fresh->Document(), u"IQ6"), u"src", 2), u"img/r2.gif");

    // without the picture nothing is read
    auto bare = Page(Island({Picture()}) + R"(<form name="Q6"></form><p id="HQ6"></p>)");
    // An ident is enough here, because both calls give up when the element IQ6 is not found.
    CImageSwitchQA item;
    item.m_ident = u"Q6";
    CResultQA result(u"Q6", 6);
    EXPECT_FALSE(item.ReadAnswersFromForm(bare->Document(), result));
    EXPECT_FALSE(item.RestoreAnswers(bare->Document(), result));
    EXPECT_EQ(result.GetRecordCount(), 0);
}

TEST_F(ItemPageTest, TheSwappedPictureReachesTheEngineThroughTheSnapshot)
{
    auto shown = Page(Island({Picture()}) + R"(<form name="Q6"><img id="IQ6" src="img/board.gif"></form><p id="HQ6"></p>)");
    // Changed before the snapshot is taken, while the markup still names board.gif, so the right
    // feedback proves that the snapshot carries the current attribute.
    ASSERT_TRUE(HtmlSetAttribute(Element(shown->Document(), u"IQ6"), u"src", u"img/r2.gif", 2));
    std::string error;
    auto port = mshtml::DomPort::FromSnapshot(shown->ToSnapshot(), error);
    ASSERT_TRUE(port) << error;
    ASSERT_TRUE(EvalQA(port->Document(), u"Q6"));
    EXPECT_EQ(Inner(port->Document(), u"HQ6"), "Right!");

    auto reentered = Page(Island({Picture()}) + R"(<form name="Q6"><img id="IQ6" src="img/board.gif"></form><p id="HQ6"></p>)");
    auto copy = mshtml::DomPort::FromSnapshot(reentered->ToSnapshot(), error);
    ASSERT_TRUE(copy) << error;
    ScoLoadScore(copy->Document());
    // The restore changed only the copy; its journal carries the new src back to the original
    // page.
    ASSERT_TRUE(reentered->ApplyJournal(copy->Journal(), error)) << error;
    EXPECT_EQ(HtmlGetAttribute(Element(reentered->Document(), u"IQ6"), u"src", 2), u"img/r2.gif");
}

// The flag picks the ident too, so both variants fit on one page.
CFreeTextQA* FreeText(bool conditions)
{
    auto* item = static_cast<CFreeTextQA*>(CreateItemQA(5));
    item->m_ident = conditions ? u"Q5" : u"Q51";
    item->m_score = 3;
    item->m_modelAnswer = u"The <b>diode</b> blocks.";
    if (conditions) item->CreateDefaultConditions();
    return item;
}

TEST_F(ItemPageTest, FreeTextsScoreAnyAnswerOrShowTheModelAnswer)
{
    const std::string body = Island({FreeText(true), FreeText(false)}) +
                             R"(<div id="G1"><form name="Q5"><textarea id="t5"></textarea></form><p id="HQ5"></p>
        <form name="Q51"><textarea id="t51"></textarea></form><p id="HQ51" class="old"></p></div>)";
    auto port = Page(body);
    auto doc = port->Document();
    // Both fields are still empty. Q5 gets its unanswered text, while Q51 has no condition to test
    // and shows the model answer with its markup, and its class old is replaced.
    ASSERT_TRUE(EvalQA(doc, u"G1"));
    EXPECT_EQ(Inner(doc, u"HQ5"), "Fill in the gap.");
    EXPECT_EQ(Inner(doc, u"HQ51"), "The <b>diode</b> blocks.");
    EXPECT_EQ(ClassOf(doc, u"HQ51"), "qahint");
    HtmlTextAreaSetValue(Element(doc, u"t5"), u"It conducts one way.");
    HtmlTextAreaSetValue(Element(doc, u"t51"), u"It blocks.");
    ASSERT_TRUE(EvalQA(doc, u"G1"));
    EXPECT_EQ(Inner(doc, u"HQ5"), "Thank you.");
    EXPECT_EQ(Score(u"Q5"), 3);
    // This item's m_score is 3 as well, but without a condition nothing awards it.
    EXPECT_EQ(Score(u"Q51"), 0);

    auto fresh = Page(body);
    ScoLoadScore(fresh->Document());
    EXPECT_EQ(Value(fresh->Document(), u"t5"), "It conducts one way.");
    // An answer that earns no points is stored and restored all the same.
    EXPECT_EQ(Value(fresh->Document(), u"t51"), "It blocks.");
}

}  // namespace

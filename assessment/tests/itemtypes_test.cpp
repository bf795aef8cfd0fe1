/*
 * Checks the item types without a page, each as an object loaded from a short piece of XML or
 * built in code. Load makes the item, and Markup, ConditionsOf and Stored turn its state into
 * strings that tables of cases can compare. This covers the authoring markup, the default
 * conditions and storage, where a stored item must load back to the same result. Further tests
 * take data from wizard nodes, collect and replace texts for translation, and fill solutions into
 * result records. Unscramble items draw from a seeded random generator, so a test that expects a
 * certain tile order sets the seed first.
 */
#include "assessment/choiceqa.h"
#include "assessment/comboboxqa.h"
#include "assessment/freetextqa.h"
#include "assessment/gaptextqa.h"
#include "assessment/imageswitchqa.h"
#include "assessment/matrixqa.h"
#include "platform/win32/kernel.h"
#include "quizfixture.h"

#include <algorithm>
#include <chrono>

namespace {

// An item as the quiz page makes it from its "item" element.
std::unique_ptr<CItemQA> Load(const std::string& xml)
{
    XmlDocument doc;
    EXPECT_TRUE(doc.LoadXml(CString(xml.c_str()))) << xml;
    XmlNode node = doc.SelectSingleNode(u"item");
    std::unique_ptr<CItemQA> item(CreateItemQA(node.GetAttributeInt(u"type", 0)));
    EXPECT_TRUE(item) << xml;
    // EXPECT_TRUE only records the failure, so this return keeps ExchangeXml from running on a
    // null item. Callers have to test the pointer before using it.
    if (!item) return item;
    XmlArchive ar(false, node);
    item->ExchangeXml(ar);
    return item;
}

// An unscramble item draws new random numbers on each call, so two calls agree only if the
// generator is seeded alike before both.
std::string Markup(CItemQA& item)
{
    CString out;
    item.WriteMarkup(out);
    return out.ToUtf8();
}

// eval | ref | score | continue, one line per condition
std::string ConditionsOf(const CItemQA& item)
{
    // An evaluation can contain the separator itself, as in SEL(1, 8) | SEL(2, 2), so the result
    // is for comparing whole and not for splitting. The closing c marks a condition after which
    // evaluation goes on.
    std::string out;
    for (const CRespRec* c : item.m_conditions)
        out += c->m_eval.ToUtf8() + " | " + c->m_ref.ToUtf8() + " | " + std::to_string(c->m_score) + (c->m_continue ? " | c" : "") + "\n";
    return out;
}

// The stored "item" element.
std::string Stored(CItemQA& item)
{
    // SaveXml adds the item below the node it is given, so an empty quiz element has to exist
    // first.
    XmlDocument doc;
    EXPECT_TRUE(doc.LoadXml(u"<quiz/>"));
    EXPECT_TRUE(item.SaveXml(doc.SelectSingleNode(u"quiz")));
    return doc.SelectSingleNode(u"quiz/item").GetXml().ToUtf8();
}

struct MarkupCase
{
    const char* name;
    std::string xml;
    std::string markup;
};

// Opening lines shared by the types that use the general container. Selection lists, gap texts and
// free texts open with form tags of their own.
const std::string kHead = "\r\n@qaContainer Q |\r\nAsk |\r\nHint\r\n";

// Each statement of a selection list repeats all options, so without statements the options
// vanish. In a gap text {1} becomes a gap wherever it appears, while {3} stays as text because
// there is no third gap. A list gap drops its last piece, the number of the right option:
// a:b;green;blue;2 leaves three options, with the colon escaped because :: separates them. For the
// same reason red alone leaves no option.
TEST(ItemMarkup, EachTypeWritesItsLines)
{
    // A matrix column without a width takes the one before it, so 20, none, 30 becomes 20, 20, 30;
    // with no widths at all each gets 10. The 3 after a row's text is the number of columns. An
    // image item writes its first area as the start picture and again as the last map entry. A
    // free text without conditions gets another tag and loses its hint.
    const MarkupCase cases[] = {
        {"selection list, 2 statements x 3 options",
         R"(<item ident="Q" type="4"><text>Ask</text><hint>Hint</hint><left sel="1">a</left><left sel="2">b</left><right>x</right><right>y</right><right>z</right></item>)",
         "\r\n@qaselform Q |\r\nAsk |\r\nHint\r\n@qasel a\r\n@qaselopt x\r\n@qaselopt y\r\n@qaselopt z\r\n"
         "@qasel b\r\n@qaselopt x\r\n@qaselopt y\r\n@qaselopt z\r\n"},
        {"selection list without statements", R"(<item ident="Q" type="4"><text>Ask</text><hint>Hint</hint><right>x</right></item>)",
         "\r\n@qaselform Q |\r\nAsk |\r\nHint\r\n"},
        {"gap text: input, list with colon, twice used, unknown placeholder",
         R"(<item ident="Q" type="3"><text>Ask</text><hint>Hint</hint><answer>R={1} {2}, {1}, {3}</answer><wizard><gap type="0" width="3">Ohm</gap><gap type="4">a:b;green;blue;2</gap></wizard></item>)",
         "\r\n@qagapform Q |\r\nAsk |\r\nHint |\r\nR=<qatext 1::3> <qaGapSel a\\:b::green::blue>, <qatext 1::3>, {3}\r\n"},
        {"gap text: list without separator, no placeholders",
         R"(<item ident="Q" type="3"><answer>{1} and plain</answer><wizard><gap type="4">red</gap></wizard></item>)",
         "\r\n@qagapform Q |\r\n |\r\n |\r\n<qaGapSel > and plain\r\n"},
        {"matrix: widths carry over, empty title",
         R"(<item ident="Q" type="9"><text>Ask</text><hint>Hint</hint><col width="20">A</col><col></col><col width="30">C</col><answer sel="2">r1</answer><answer sel="0">r2</answer></item>)",
         kHead + "@qamatrix\r\n@qamatrixcol 20\r\n@qamatrixcol 20\r\n@qamatrixcol 30\r\n@qamatrixtitle A\r\n@qamatrixtitle <nbsp>\r\n"
                 "@qamatrixtitle C\r\n@qamatrixitem r1|3\r\n@qamatrixitem r2|3\r\n\r\n"},
        {"matrix without widths", R"(<item ident="Q" type="9"><text>Ask</text><hint>Hint</hint><col>A</col><col>B</col></item>)",
         kHead + "@qamatrix\r\n@qamatrixcol 10\r\n@qamatrixcol 10\r\n@qamatrixtitle A\r\n@qamatrixtitle B\r\n\r\n"},
        {"truth table", R"(<item ident="Q" type="10"><text>Ask</text><hint>Hint</hint><col>A</col><answer>r</answer></item>)",
         kHead + "@qatable images/TruthTable.cely\r\n"},
        {"image areas: start picture, choices, start entry last",
         R"(<item ident="Q" type="6"><text>Ask</text><hint>Hint</hint><map><area src="s.gif" shape="rect" coords="0,0,1,1"/><area src="a.gif" shape="circle" coords="5,5,3" sel="1"/><area src="b.gif" shape="rect" coords="2,2,4,4"/></map></item>)",
         kHead + "@qahotimg s.gif\r\n\r\n@qamapentry a.gif | circle | 5,5,3\r\n\r\n@qamapentry b.gif | rect | 2,2,4,4\r\n"
                 "\r\n@qamapentry s.gif | rect | 0,0,1,1\r\n"},
        {"image without areas", R"(<item ident="Q" type="6"><text>Ask</text><hint>Hint</hint></item>)", kHead},
        {"free text with conditions",
         R"(<item ident="Q" type="5"><text>Ask</text><hint>Hint</hint><input height="4">model</input><resprocessing><condition><eval>OTHER</eval><ref>x</ref></condition></resprocessing></item>)",
         "@qatxtaform Q|4|\r\nAsk|\r\nHint\r\n"},
        {"free text without conditions", R"(<item ident="Q" type="5"><text>Ask</text><hint>Hint</hint><input height="4">model</input></item>)",
         "@qatxtaformnf Q|4|\r\nAsk\r\n"},
        {"unscramble, rows without columns", R"(<item ident="Q" type="8"><text>Ask</text><hint>Hint</hint><unscramble rows="2" cols="0"/></item>)",
         kHead + "@qaunscramble\r\n@qaunscramblerow\r\n@qaunscramblerow\r\n"},
        {"unscramble, no rows", R"(<item ident="Q" type="8"><text>Ask</text><hint>Hint</hint><unscramble rows="0" cols="5"/></item>)",
         kHead + "@qaunscramble\r\n"},
    };
    for (const MarkupCase& c : cases) {
        auto item = Load(c.xml);
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(Markup(*item), c.markup) << c.name;
    }
}

TEST(ItemMarkup, UnscrambleNamesEveryTileOnceInTheGeneratorsOrder)
{
    auto item = Load(R"(<item ident="Q" type="8"><text>Ask</text><hint>Hint</hint><unscramble img="p.jpg" rows="2" cols="3"/></item>)");
    // seed 1 draws 41, 18467, 6334, 26500, 19169, 15724: each picks among the tiles left
    win32::srand15(1);
    // The order fits taking each draw modulo the tiles left and moving the last tile into the
    // freed place. 41 % 6 = 5 picks tile 6; 18467 % 5 = 2 picks 3, and 5 moves into its place;
    // 6334 % 4 = 2 therefore picks 5. Closing the gap in another way would still name each tile
    // once but break this exact text.
    EXPECT_EQ(Markup(*item), kHead + "@qaunscramble\r\n@qaunscramblerow\r\n@qaunscramblecell 6.jpg\r\n@qaunscramblecell 3.jpg\r\n"
                                     "@qaunscramblecell 5.jpg\r\n@qaunscramblerow\r\n@qaunscramblecell 2.jpg\r\n"
                                     "@qaunscramblecell 4.jpg\r\n@qaunscramblecell 1.jpg\r\n");
    // any seed: each of 1.jpg to 6.jpg once
    win32::srand15(77);
    std::string m = Markup(*item);
    for (int t = 1; t <= 6; ++t) {
        const std::string cell = "@qaunscramblecell " + std::to_string(t) + ".jpg\r\n";
        const size_t at = m.find(cell);
        EXPECT_NE(at, std::string::npos) << t;
        // For a missing tile, at + 1 wraps to 0 and this search finds nothing either, so only the
        // first check fails.
        EXPECT_EQ(m.find(cell, at + 1), std::string::npos) << t;
    }
}

// A 15-bit generator has 32768 different values, so with more tiles some could never be drawn. The
// product needs care as well: 65536 x 65536 is exactly 2 to the power of 32 and would wrap to 0 in
// 32 bits, passing for an empty puzzle.
TEST(ItemMarkup, UnscrambleRefusesTileCountsTheGeneratorCannotCover)
{
    struct Case
    {
        UINT rows, cols;
        size_t cells;
    };
    // 181 x 181 = 32761 tiles all come out; more than 32768, or a product past 32 bits, writes none
    const Case cases[] = {{181, 181, 32761}, {128, 256, 32768}, {129, 256, 0}, {65536, 65536, 0}, {4000000000u, 3, 0}};
    for (const Case& c : cases) {
        CUnscrambleQA item;
        item.m_rows = c.rows;
        item.m_columns = c.cols;
        const auto start = std::chrono::steady_clock::now();
        const std::string m = Markup(item);
        // A loop over 4000000000 rows could also end with zero cells, only far too late; the time
        // limit catches that.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.rows;
        size_t cells = 0;
        for (size_t at = 0; (at = m.find("@qaunscramblecell ", at)) != std::string::npos; ++at) ++cells;
        EXPECT_EQ(cells, c.cells) << c.rows << "x" << c.cols;
        // Tiles are numbered from 1, so the highest number equals the count and must turn up too.
        if (c.cells) EXPECT_NE(m.find("@qaunscramblecell " + std::to_string(c.cells) + ".jpg\r\n"), std::string::npos);
    }
}

struct ConditionCase
{
    const char* name;
    std::string xml;
    std::string conditions;
};

// Conditions begin with the unanswered test, and with several statements, gaps or rows an
// INCOMPLETE test follows. After the line for the full score, mode 1 adds one continuing condition
// per part, so several errors can be reported at once, while mode 0 ends in OTHER. A single part
// in mode 1 differs by type: the selection list has nothing after the score line, but the gap text
// still gets OTHER.
TEST(ItemDefaults, EachTypeBuildsItsConditions)
{
    // Numbers accept C notation: eval 0x1 is mode 1, and sel 010 is octal, hence SEL(1, 8). Matrix
    // cells count row by row from 1: with three columns, sel 2 in the first row is CHECK(3) and
    // sel 0 in the second is 3 + 0 + 1, CHECK(4). Image choices count from 1 after the start
    // picture, whose own sel is ignored, so b is CHECK(2), and c loses to it as the later correct
    // one. A numeric gap puts a ~NUM test with its own feedback ahead of the score line.
    const ConditionCase cases[] = {
        {"selection list, one statement, mode 1", R"(<item type="4" score="2" eval="1"><left sel="3">a</left></item>)",
         "UNANSWERED | #qafb010 | 0\nSEL(1, 3) | #qafb500 | 2\n"},
        {"selection list, one statement", R"(<item type="4" score="2"><left sel="3">a</left></item>)",
         "UNANSWERED | #qafb010 | 0\nSEL(1, 3) | #qafb500 | 2\nOTHER | #qafb300 | 0\n"},
        {"selection list, three statements, mode 1 (written in hex)",
         R"(<item type="4" score="3" eval="0x1"><left sel="1">a</left><left sel="2">b</left><left>c</left></item>)",
         "UNANSWERED | #qafb011 | 0\nINCOMPLETE | #qafb011 | 0\nSEL(1, 1) & SEL(2, 2) & SEL(3, 0) | #qafb500 | 3\n"
         "~SEL(1, 1) | #qafb310 | 0 | c\n~SEL(2, 2) | #qafb310 | 0 | c\n~SEL(3, 0) | #qafb310 | 0 | c\n"},
        {"selection list, two statements", R"(<item type="4" score="1"><left sel="010">a</left><left sel="2">b</left></item>)",
         "UNANSWERED | #qafb011 | 0\nINCOMPLETE | #qafb011 | 0\nSEL(1, 8) & SEL(2, 2) | #qafb500 | 1\n"
         "SEL(1, 8) | SEL(2, 2) | #qafb210 | 0\nOTHER | #qafb300 | 0\n"},
        {"gap text, text and numeric gap",
         R"(<item type="3" score="2"><answer>{1} {2}</answer><wizard><gap>Ohm</gap><gap type="2">NUM(2) &gt; 5</gap></wizard></item>)",
         "UNANSWERED | #qafb006 | 0\nINCOMPLETE | #qafb006 | 0\n~NUM(2) | #qafb020 | 0\nCMP(1, \"Ohm\") & (NUM(2) > 5) | #qafb500 | 2\n"
         "OTHER | #qafb300 | 0\n"},
        {"gap text, mode 1, ignoring case, expression, list",
         R"(<item type="3" score="1"><answer/><wizard type="1"><gap type="1">ohm</gap><gap type="3">CHECK(2)</gap><gap type="4">r;g;b;2</gap></wizard></item>)",
         "UNANSWERED | #qafb006 | 0\nINCOMPLETE | #qafb006 | 0\nCMPI(1, \"ohm\") & (CHECK(2)) & SEL(3, 2) | #qafb500 | 1\n"
         "~CMPI(1, \"ohm\") | #qafb310 | 0 | c\n~(CHECK(2)) | #qafb310 | 0 | c\n~SEL(3, 2) | #qafb310 | 0 | c\n"},
        {"gap text, one gap in mode 1 still ends in OTHER; list index not a number",
         R"(<item type="3" score="1"><answer/><wizard type="1"><gap type="4">r;g;x</gap></wizard></item>)",
         "UNANSWERED | #qafb005 | 0\nSEL(1, 0) | #qafb500 | 1\nOTHER | #qafb300 | 0\n"},
        {"gap text, empty gaps", R"(<item type="3" score="1"><answer/><wizard><gap/><gap/></wizard></item>)",
         "UNANSWERED | #qafb006 | 0\nINCOMPLETE | #qafb006 | 0\n | #qafb500 | 1\nOTHER | #qafb300 | 0\n"},
        {"gap text, a quote in the expected answer is doubled",
         R"(<item type="3" score="1"><answer/><wizard><gap>12"</gap></wizard></item>)",
         "UNANSWERED | #qafb005 | 0\nCMP(1, \"12\"\"\") | #qafb500 | 1\nOTHER | #qafb300 | 0\n"},
        {"matrix, 2 x 3", R"(<item type="9" score="2"><col/><col/><col/><answer sel="2">a</answer><answer sel="0">b</answer></item>)",
         "UNANSWERED | #qafb007 | 0\nINCOMPLETE | #qafb007 | 0\nCHECK(3) & CHECK(4) | #qafb500 | 2\nOTHER | #qafb300 | 0\n"},
        {"matrix, one row without sel", R"(<item type="9" score="1"><col/><col/><answer>a</answer></item>)",
         "UNANSWERED | #qafb007 | 0\nCHECK(1) | #qafb500 | 1\nOTHER | #qafb300 | 0\n"},
        {"image areas, first correct choice", R"(<item type="6" score="2"><map><area src="s" sel="1"/><area src="a"/><area src="b" sel="1"/><area src="c" sel="1"/></map></item>)",
         "UNANSWERED | #qafb001 | 0\nCHECK(2) | #qafb500 | 2\nOTHER | #qafb300 | 0\n"},
        {"image areas, none correct", R"(<item type="6" score="2"><map><area src="s"/><area src="a"/></map></item>)",
         "UNANSWERED | #qafb001 | 0\n | #qafb500 | 2\nOTHER | #qafb300 | 0\n"},
        {"free text", R"(<item type="5" score="4"><input>m</input></item>)", "UNANSWERED | #qafb005 | 0\nOTHER | #qafb700 | 4\n"},
    };
    for (const ConditionCase& c : cases) {
        auto item = Load(c.xml);
        ASSERT_TRUE(item) << c.name;
        ASSERT_TRUE(item->CreateDefaultConditions()) << c.name;
        // Order counts, because evaluation stops at the first condition that holds unless it is
        // marked to continue; OTHER ahead of the score line would hide it.
        EXPECT_EQ(ConditionsOf(*item), c.conditions) << c.name;
    }
    auto unscramble = Load(R"(<item type="8"><resprocessing><condition><eval>OTHER</eval><ref>x</ref></condition></resprocessing></item>)");
    EXPECT_FALSE(unscramble->CreateDefaultConditions());  // it keeps the conditions it carries
    EXPECT_EQ(unscramble->m_conditions.size(), 1u);
}

TEST(ItemStore, EachTypeStoresWhatItLoads)
{
    // Some elements lack sel, width or type, so values that default on loading have to survive the
    // round trip too.
    const char* items[] = {
        R"(<item ident="Q" type="4" eval="1"><left sel="2">a</left><left>b</left><right>x</right><right>y</right></item>)",
        R"(<item ident="Q" type="3"><answer>{1} {2}</answer><wizard type="1"><gap ident="7" type="4" width="5">a;b;1</gap><gap>Ohm</gap></wizard></item>)",
        R"(<item ident="Q" type="9"><col width="20">A</col><col>B</col><answer sel="1">r1</answer><answer>r2</answer></item>)",
        R"(<item ident="Q" type="6"><map><area src="s.gif"/><area src="a.gif" shape="rect" coords="1,2,3,4" sel="1"/></map></item>)",
        R"(<item ident="Q" type="5"><input height="3">model</input></item>)",
        R"(<item ident="Q" type="8"><unscramble img="p.jpg" rows="2" cols="3"/></item>)",
    };
    for (const char* xml : items) {
        auto first = Load(xml);
        ASSERT_TRUE(first) << xml;
        first->CreateDefaultConditions();
        const std::string stored = Stored(*first);
        auto again = Load(stored);
        ASSERT_TRUE(again) << stored;
        // Both items must start from the same seed, or the unscramble tiles would come out in
        // different orders.
        win32::srand15(5);
        const std::string markup = Markup(*first);
        win32::srand15(5);
        EXPECT_EQ(Markup(*again), markup) << stored;
        EXPECT_EQ(ConditionsOf(*again), ConditionsOf(*first)) << stored;
        // Storing the reloaded item must give the same text, so repeated saving cannot drift. The
        // source xml is no yardstick, since storing adds the default conditions.
        EXPECT_EQ(Stored(*again), stored);
    }
}

TEST(ItemStore, WhatEachTypeLeavesOutOrDefaults)
{
    auto gaps = Load(R"(<item ident="Q" type="3"><answer>plain</answer><wizard type="1"/></item>)");
    EXPECT_EQ(Stored(*gaps).find("wizard"), std::string::npos);  // no gaps, no wizard
    CGapTextQA emptyText;
    EXPECT_NE(Stored(emptyText).find("<answer"), std::string::npos);

    // Type 10 loads rows and columns but does not store them, so the reloaded item is empty. Its
    // default conditions then have no INCOMPLETE test and an empty evaluation on the score line.
    auto table = Load(R"(<item ident="Q" type="10" score="1"><col>A</col><col>B</col><answer sel="1">r1</answer><answer>r2</answer></item>)");
    auto& grid = static_cast<CTableQA&>(*table);
    EXPECT_EQ(grid.m_rows.size(), 2u);
    auto reloaded = Load(Stored(*table));
    auto& empty = static_cast<CTableQA&>(*reloaded);
    EXPECT_TRUE(empty.m_rows.empty());
    EXPECT_TRUE(empty.m_columns.empty());
    reloaded->CreateDefaultConditions();
    EXPECT_EQ(ConditionsOf(*reloaded), "UNANSWERED | #qafb007 | 0\n | #qafb500 | 1\nOTHER | #qafb300 | 0\n");

    // The constructor sets 5, but loading without a height attribute overwrites that with 0.
    CFreeTextQA fresh;
    EXPECT_EQ(fresh.m_height, 5u);
    auto noHeight = Load(R"(<item ident="Q" type="5"><input>m</input></item>)");
    EXPECT_EQ(static_cast<CFreeTextQA&>(*noHeight).m_height, 0u);

    CItemGapTextQA gap;
    EXPECT_EQ(gap.m_width, 3);
    // A row made in code starts with no correct column; 0 would already mean the first one.
    CItemMatrixQA row;
    EXPECT_EQ(row.m_correct, -1);
}

TEST(ItemWizard, WizardNodesFillTheTypesData)
{
    XmlDocument doc;
    // One node carries children for several types, so each call shows that a type picks out its
    // own and skips the rest.
    ASSERT_TRUE(doc.LoadXml(u"<w score=\"3\"><text>T</text><hint>H</hint><answer>{1}</answer><left sel=\"2\">a</left>"
                            u"<right>x</right><col>C</col><gap>g</gap></w>"));
    XmlNode w = doc.SelectSingleNode(u"w");
    CGapTextQA gaps;
    gaps.LoadWizardXml(w);
    EXPECT_EQ(gaps.m_gapText, u"{1}");
    EXPECT_TRUE(gaps.m_gaps.empty());  // the wizard gives the text only
    CComboBoxQA lists;
    lists.LoadWizardXml(w);
    ASSERT_EQ(lists.m_statements.size(), 1u);
    EXPECT_EQ(lists.m_correct[0], 2);
    EXPECT_EQ(lists.m_options.size(), 1u);
    CMatrixQA matrix;
    matrix.LoadWizardXml(w);
    EXPECT_EQ(matrix.m_columns.size(), 1u);
    EXPECT_EQ(matrix.m_rows.size(), 1u);  // the "answer" child is a row
    // Loading from a wizard node also marks the item as wizard-made, the state that FillSolution
    // asks for.
    EXPECT_TRUE(matrix.m_wizGen);
    EXPECT_EQ(matrix.m_score, 3);
}

TEST(ItemTexts, TypesCollectAndTranslateTheirOwnTexts)
{
    // Of the four items only this one has a title, yet each must give three common entries before
    // its own: an absent title keeps its place.
    auto lists = Load(R"(<item ident="Q" type="4"><title>Ti</title><text>Te</text><hint>Hi</hint><left>s1</left><right>o1</right><right>o2</right></item>)");
    auto gaps = Load(R"(<item ident="Q" type="3"><text>Te</text><hint>Hi</hint><answer>{1}</answer><wizard><gap>g1</gap></wizard></item>)");
    auto matrix = Load(R"(<item ident="Q" type="9"><text>Te</text><hint>Hi</hint><col>c1</col><answer>r1</answer></item>)");
    auto free = Load(R"(<item ident="Q" type="5"><text>Te</text><hint>Hi</hint><input>m1</input></item>)");
    struct Case
    {
        CItemQA* item;
        std::vector<std::string> own;
    };
    const Case cases[] = {{lists.get(), {"s1", "o1", "o2"}}, {gaps.get(), {"{1}", "g1"}}, {matrix.get(), {"c1", "r1"}}, {free.get(), {"m1"}}};
    for (const Case& c : cases) {
        CStringArray texts;
        c.item->CollectTexts(texts);
        ASSERT_EQ(texts.GetSize(), static_cast<INT_PTR>(3 + c.own.size()));
        CStringArray target;
        for (INT_PTR i = 0; i < texts.GetSize(); ++i) {
            if (i >= 3) EXPECT_EQ(texts[i].ToUtf8(), c.own[i - 3]);
            target.Add(u"DE " + texts[i]);
        }
        c.item->TranslateTexts(texts, target);
        CStringArray after;
        c.item->CollectTexts(after);
        // Starts at 1, which leaves the first common entry unchecked. The others must come back
        // translated and in the same order.
        for (INT_PTR i = 1; i < after.GetSize(); ++i) EXPECT_EQ(after[i], target[i]) << texts[i].ToUtf8();
    }
}

// FillSolution overwrites existing records and adds none, so their number has to match the
// answers. The choice item writes 1 or 0 for each answer, the lists write the option index, here 2
// and 1. The item called plain lacks WizGen and is refused in spite of its two records.
TEST(ItemSolution, FillSolutionNeedsAWizardItemAndOneRecordPerAnswer)
{
    auto choice = Load(R"(<item ident="Q" type="2" WizGen="Yes"><answer sel="1">a</answer><answer>b</answer></item>)");
    auto lists = Load(R"(<item ident="Q" type="4" WizGen="Yes"><left sel="2">a</left><left sel="1">b</left></item>)");
    auto plain = Load(R"(<item ident="Q" type="4"><left sel="2">a</left><left sel="1">b</left></item>)");
    struct Case
    {
        CItemQA* item;
        int records;
        bool filled;
        std::vector<std::string> values;
    };
    const Case cases[] = {{choice.get(), 2, true, {"1", "0"}},    {choice.get(), 3, false, {"x", "x", "x"}},
                          {lists.get(), 2, true, {"2", "1"}},     {lists.get(), 1, false, {"x"}},
                          {lists.get(), 3, false, {"x", "x", "x"}}, {plain.get(), 2, false, {"x", "x"}}};
    for (const Case& c : cases) {
        CResultQA result(u"Q", c.item->m_type);
        // Starting from x shows that a refused call changes no record, not even those it could
        // have filled.
        for (int i = 0; i < c.records; ++i) result.AddRecord(new CResultRec(u"r", u"x"));
        EXPECT_EQ(c.item->FillSolution(result), c.filled) << c.item->m_type << " " << c.records;
        for (int i = 0; i < c.records; ++i) {
            EXPECT_EQ(result.GetRecord(i)->m_value.ToUtf8(), c.values[i]);
            // This also runs for refused rows, so a record made with an id and a value must count
            // as answered from the start.
            if (c.item != choice.get()) EXPECT_TRUE(result.GetRecord(i)->m_answered);  // an index is an answer
        }
    }
}

}  // namespace

// The quiz engine: one evaluation call over a page snapshot, the condition evaluator, and the
// score database's stored form.
#include "assessment/choiceqa.h"
#include "assessment/comboboxqa.h"
#include "assessment/freetextqa.h"
#include "assessment/gaptextqa.h"
#include "assessment/imageswitchqa.h"
#include "assessment/matrixqa.h"
#include "assessment/conditionqa.h"
#include "assessment/pageqa.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/dom_port.h"
#include "resources/praxium.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Builds synthetic quiz pages and times the engine on them. A page is generated once, as the full
// source text and as a DOM snapshot, with the quiz XML produced by the item classes' own SaveXml.
// RunRoundTrip then restores the DOM and the stored database, evaluates the div G1 and stores the
// database again, passing the bytes on to its next iteration. The other benchmarks time the
// condition evaluator, the database archive, the snapshot restore and the quiz loading separately.
// The ids in the generated forms have to follow the item identifiers, since both are built from
// the same Q number.
std::u16string Num(int i) { return CString::Formatted(u"%d", i).str(); }

// 50 multiple-choice items of 10 answers in one div, with prose around them.
struct QuizPage
{
    // Both forms come from one body string, so the quiz text handed out as page source and the
    // elements in the DOM describe the same items.
    std::u16string source;
    std::string snapshot;
};

QuizPage MakePage()
{
    std::u16string quiz = u"<quiz><global><feedback ident=\"qafb001\" class=\"none\">Answer.</feedback>"
                          u"<feedback ident=\"qafb500\" class=\"right\">Right.</feedback>"
                          u"<feedback ident=\"qafb200\" class=\"part\">Some.</feedback>"
                          u"<feedback ident=\"qafb210\" class=\"mixed\">Mixed.</feedback>"
                          u"<feedback ident=\"qafb300\" class=\"wrong\">Wrong.</feedback></global>";
    std::u16string forms;
    for (int q = 1; q <= 50; ++q) {
        const std::u16string id = u"Q" + Num(q);
        CMultiChoiceQA item;
        item.m_ident = id;
        item.m_type = 2;
        item.m_score = 1;
        // Answers 0, 3, 6 and 9 are the correct ones, while the form below checks 0, 4 and 8. Only
        // answer 0 is both, so every item is answered partly right and partly wrong.
        for (int a = 0; a < 10; ++a) item.m_answers.push_back(new CItemChoiceQA{CString(u"Answer " + Num(a)), a % 3 == 0});
        // Comes after the answers are filled in and before SaveXml, so the saved item includes the
        // conditions made here.
        item.CreateDefaultConditions();
        XmlDocument doc;
        // The r element is only a parent for SaveXml to write under; the item is read back as
        // r/item, so the wrapper does not reach the quiz text.
        doc.LoadXml(u"<r/>");
        item.SaveXml(doc.SelectSingleNode(u"r"));
        quiz += doc.SelectSingleNode(u"r/item").GetXml().str();
        forms += u"<h3>Question " + Num(q) + u"</h3><p>Some <b>text</b> and <i>more</i> of it.</p><form name=\"" + id + u"\"><table>";
        for (int a = 0; a < 10; ++a) {
            // Checkbox ids count from zero behind the item's identifier, Q1_0 to Q1_9 for the
            // first item.
            const std::u16string e = id + u"_" + Num(a);
            forms += u"<tr><td><input type=\"checkbox\" id=\"" + e + u"\"" + (a % 4 == 0 ? u" checked" : u"") +
                     u"></td><td><label>Answer " + Num(a) + u"</label></td></tr>";
        }
        forms += u"</table></form><div id=\"H" + id + u"\"></div>";
    }
    quiz += u"</quiz>";
    // The quiz travels inside the page as an XML island beside the div whose id, G1, is later
    // passed to Evaluate.
    const std::u16string body = u"<xml id=\"xmlQA\">" + quiz + u"</xml><div id=\"G1\">" + forms + u"</div>";
    QuizPage page;
    page.source = u"<html><body>" + body + u"</body></html>";
    page.snapshot = mshtml::DomPort::FromHtml(body, u"pkg://course/quiz.htm")->ToSnapshot();
    return page;
}

// A CPageQA can be passed here as well as a plain database, as RunRoundTrip does, because it
// converts to CResultDbQA.
std::vector<BYTE> StoreDb(CResultDbQA& db)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, 4096);
        db.Serialize(ar);
        // Closing flushes the archive's 4096-byte buffer into the file; without it the bytes taken
        // below could lack the tail.
        ar.Close();
    }
    return file.GetBytes();
}

// The same Serialize call serves both directions; the load flag on the archive makes it read what
// StoreDb wrote.
void LoadDb(CResultDbQA& db, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load, 4096);
    db.Serialize(ar);
}

// The page source handler keeps a reference to page, so the argument must outlive this call; both
// callers pass a function-local static.
void RunRoundTrip(benchmark::State& state, const QuizPage& page)
{
    RegisterPraxiumResources();
    // Answers each message box with OK at once, so that no iteration waits for a person.
    AfxSetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });
    // The requested path is ignored: whatever page is asked for, the handler supplies this source
    // and reports success.
    SetQuizPageSource({[&page](const CString&, CString& source) {
                           source = CString(page.source);
                           return true;
                       },
                       nullptr});
    // Seeds the loop with the stored form of an empty page, so the first iteration already loads a
    // well-formed archive.
    std::vector<BYTE> stored;
    {
        CPageQA empty;
        stored = StoreDb(empty);
    }
    size_t journal = 0;
    // Each iteration starts from the database the previous one stored, so only the first runs
    // without earlier results. Restoring the DOM, loading, evaluating and storing are all inside
    // the timing.
    for (auto _ : state) {
        std::string error;
        auto port = mshtml::DomPort::FromSnapshot(page.snapshot, error);
        CPageQA quiz;
        LoadDb(quiz, stored);
        if (!quiz.Evaluate(port->Document(), u"G1")) state.SkipWithError("not evaluated");
        stored = StoreDb(quiz);
        // Overwritten on every pass, so the counter reports the journal of the last iteration, not
        // a sum.
        journal = port->Journal().size();
        benchmark::DoNotOptimize(journal);
    }
    // Counts from a fresh load of the final bytes, so a result is counted only if it survived
    // storing as well as evaluation.
    CPageQA last;
    LoadDb(last, stored);
    int results = 0;
    for (int q = 1; q <= 50; ++q) results += last.FindResult(CString(u"Q" + Num(q))) ? 1 : 0;
    state.counters["results"] = results;  // every item answered leaves one
    state.counters["journal_bytes"] = static_cast<double>(journal);
    state.counters["snapshot_bytes"] = static_cast<double>(page.snapshot.size());
}
void EvalQARoundTrip(benchmark::State& state)
{
    // The benchmark library may call this function several times while settling the iteration
    // count; the static keeps the page from being rebuilt.
    static const QuizPage page = MakePage();
    RunRoundTrip(state, page);
}
BENCHMARK(EvalQARoundTrip)->Unit(benchmark::kMillisecond);

// 50 items cycling through every type a page shows (choice, gap text, selection list, free text,
// image area, unscramble, matrix and truth table), each with its default conditions (the
// unscramble with conditions on its tiles) and a form as the page lays it out.
QuizPage MakeMixedPage()
{
    std::u16string quiz = u"<quiz><global><feedback ident=\"qafb500\" class=\"right\">Right.</feedback>"
                          u"<feedback ident=\"qafb300\" class=\"wrong\">Wrong.</feedback></global>";
    std::u16string forms;
    const int types[] = {1, 2, 3, 4, 5, 6, 8, 9, 10};
    for (int q = 1; q <= 50; ++q) {
        // With nine types and 50 items, types 1 to 5 occur six times each and types 6, 8, 9 and 10
        // five times each.
        const int type = types[(q - 1) % std::size(types)];
        const std::u16string id = u"Q" + Num(q);
        // The factory's class must match the type number, because the cases below downcast with
        // static_cast and check nothing.
        std::unique_ptr<CItemQA> item(CreateItemQA(type));
        item->m_ident = id;
        item->m_score = 1;
        std::u16string form = u"<form name=\"" + id + u"\">";
        // Appends a five-entry list to the current form; selected is the zero-based index of the
        // marked option.
        auto select = [&](const std::u16string& e, int selected) {
            form += u"<select id=\"" + e + u"\">";
            for (int o = 0; o < 5; ++o) form += std::u16string(u"<option") + (o == selected ? u" selected" : u"") + u">opt " + Num(o) + u"</option>";
            form += u"</select>";
        };
        switch (type) {
        case 1:
        case 2: {
            auto& choice = static_cast<CChoiceQA&>(*item);
            for (int a = 0; a < 6; ++a) {
                // Answer 2 is both the correct and the checked one. The shared name puts an item's
                // radio buttons in one group.
                choice.m_answers.push_back(new CItemChoiceQA{CString(u"Answer " + Num(a)), a == 2});
                form += u"<input type=\"" + std::u16string(type == 1 ? u"radio" : u"checkbox") + u"\" id=\"" + id + u"_" + Num(a) +
                        u"\" name=\"r" + id + u"\"" + (a == 2 ? u" checked" : u"") + u">";
            }
            break;
        }
        case 3: {
            auto& gaps = static_cast<CGapTextQA&>(*item);
            gaps.m_gapText = u"{1} and {2} and {3}";
            for (int g = 0; g < 3; ++g) {
                auto* gap = new CItemGapTextQA;
                gap->m_kind = g == 2 ? 4 : g;
                // The first two fields are filled to suit these texts: Ohm matches literally and 7
                // is greater than 5. Field ids count from 1 here, unlike the choices.
                gap->m_text = g == 2 ? u"a;b;c;d;2" : g == 1 ? u"NUM(2) > 5" : u"Ohm";
                gaps.m_gaps.push_back(gap);
            }
            form += u"<input type=\"text\" id=\"" + id + u"_1\" value=\"Ohm\"><input type=\"text\" id=\"" + id + u"_2\" value=\"7\">";
            select(id + u"_3", 2);
            break;
        }
        case 4: {
            auto& lists = static_cast<CComboBoxQA&>(*item);
            // Type 4 falls on items 4, 13, 22, 31, 40 and 49, so the mode alternates 0, 1, 0, 1,
            // 0, 1.
            lists.m_evalMode = q % 2;
            for (int st = 0; st < 4; ++st) {
                lists.m_statements.push_back(CString(u"Statement " + Num(st)));
                lists.m_correct.push_back(st + 1);
                // The stored numbers are 1, 2, 3, 4 and the selected indexes 1, 2, 3, 1, so only
                // the last list disagrees.
                select(id + u"_" + Num(st), st == 3 ? 1 : st + 1);
            }
            for (int o = 0; o < 5; ++o) lists.m_options.push_back(CString(u"opt " + Num(o)));
            break;
        }
        case 5:
            static_cast<CFreeTextQA&>(*item).m_modelAnswer = u"A model answer.";
            form += u"<textarea id=\"" + id + u"_1\">An answer.</textarea>";
            break;
        case 6: {
            auto& image = static_cast<CImageSwitchQA&>(*item);
            // Area 1 is the correct one, and the form's image already shows its picture, p1.png.
            for (int a = 0; a < 4; ++a) image.m_areas.push_back(new CItemAreaQA{CString(u"img/p" + Num(a) + u".png"), u"rect", u"0,0,9,9", a == 1});
            form += u"<img id=\"I" + id + u"\" src=\"img/p1.png\">";
            break;
        }
        case 8: {
            // six tiles in three places wrong; the condition wants them in order
            auto& puzzle = static_cast<CUnscrambleQA&>(*item);
            puzzle.m_rows = 2;
            puzzle.m_columns = 3;
            CString all;
            for (int t = 1; t <= 6; ++t) {
                // Swaps the first and last tiles: the hidden fields 1 to 6 hold 6, 2, 3, 4, 5, 1.
                const int shown = t == 6 ? 1 : t == 1 ? 6 : t;
                form += u"<img src=\"img/" + Num(shown) + u".jpg\"><input type=\"hidden\" id=\"" + id + u"_" + Num(t) + u"\" value=\"" + Num(shown) + u"\">";
                // Joins one comparison per place, starting CMP(1, "1") & CMP(2, "2"). The swapped
                // tiles fail the first and the last of them.
                all += CString::Formatted(u"%sCMP(%d, \"%d\")", t > 1 ? u" & " : u"", t, t);
            }
            item->m_conditions.push_back(new CRespRec(all, u"#qafb500", 1, false));
            item->m_conditions.push_back(new CRespRec(u"OTHER", u"#qafb300", 0, false));
            break;
        }
        case 9:
        case 10: {
            auto& grid = static_cast<CGridQA&>(*item);
            for (int c = 0; c < 3; ++c) grid.m_columns.push_back(new CColMatrixQA{CString(u"col " + Num(c)), {}});
            for (int r = 0; r < 4; ++r) {
                // The correct columns for rows 0 to 3 are 0, 1, 2, 0, and the form checks the same
                // ones. The radios have no id, only a name per row.
                grid.m_rows.push_back(new CItemMatrixQA{CString(u"row " + Num(r)), r % 3});
                for (int c = 0; c < 3; ++c)
                    form += u"<input type=\"radio\" name=\"" + id + u"r" + Num(r) + u"\"" + (c == r % 3 ? u" checked" : u"") + u">";
            }
            break;
        }
        }
        if (type != 8) item->CreateDefaultConditions();
        XmlDocument doc;
        doc.LoadXml(u"<r/>");
        item->SaveXml(doc.SelectSingleNode(u"r"));
        if (type == 10) {
            // a stored truth table keeps no grid: the page's island carries it
            XmlNode node = doc.SelectSingleNode(u"r/item");
            auto& grid = static_cast<CGridQA&>(*item);
            for (const CColMatrixQA* c : grid.m_columns) node.AppendChild(doc.CreateElement(u"col").AsNode()).SetText(c->m_title);
            for (const CItemMatrixQA* r : grid.m_rows) {
                XmlNode row = node.AppendChild(doc.CreateElement(u"answer").AsNode());
                row.SetText(r->m_text);
                row.SetAttribute(u"sel", CString::Formatted(u"%d", r->m_correct));
            }
        }
        quiz += doc.SelectSingleNode(u"r/item").GetXml().str();
        forms += u"<h3>Question " + Num(q) + u"</h3><p>Some <b>text</b> and <i>more</i> of it.</p>" + form + u"</form><div id=\"H" + id + u"\"></div>";
    }
    quiz += u"</quiz>";
    const std::u16string body = u"<xml id=\"xmlQA\">" + quiz + u"</xml><div id=\"G1\">" + forms + u"</div>";
    QuizPage page;
    page.source = u"<html><body>" + body + u"</body></html>";
    page.snapshot = mshtml::DomPort::FromHtml(body, u"pkg://course/quiz.htm")->ToSnapshot();
    return page;
}

void EvalQAMixedTypes(benchmark::State& state)
{
    static const QuizPage page = MakeMixedPage();
    RunRoundTrip(state, page);
}
BENCHMARK(EvalQAMixedTypes)->Unit(benchmark::kMillisecond);

// Setting the expression is inside the loop, so its cost is timed with each evaluation. The first
// three records are true, false, true, which satisfies the CHECK terms joined by &.
void ConditionEvaluation(benchmark::State& state)
{
    CResultQA answers(u"Q", 2);
    answers.AddRecord(new CResultRec(u"a", true));
    answers.AddRecord(new CResultRec(u"b", false));
    answers.AddRecord(new CResultRec(u"c", true));
    answers.AddRecord(new CResultRec(u"d", u"9,7"));
    const CString text(u"CHECK(1) & ~CHECK(2) & CHECK(3) | NEARLY(4, 10, 5 %)");
    CConditionQA evaluator;
    for (auto _ : state) {
        evaluator.SetExpression(text.str());
        benchmark::DoNotOptimize(evaluator.Evaluate(answers));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConditionEvaluation);

// The database of 1000 results with ten records each is built before the loop; an iteration stores
// it and loads it into a new object.
void ScoreDatabase(benchmark::State& state)
{
    CResultDbQA db;
    db.m_sourcePath = u"pkg://course/quiz.htm";
    for (int i = 0; i < 1000; ++i) {
        auto* r = new CResultQA(u"Q" + CString(Num(i)), 2);
        r->m_score = i % 3;
        r->m_retries = i % 7;
        r->m_text = u"Some feedback text.";
        r->m_class = u"right";
        for (int k = 0; k < 10; ++k) r->AddRecord(new CResultRec(CString(u"Q" + Num(i) + u"_" + Num(k)), k % 2 == 0));
        db.SetResult(r);
    }
    for (auto _ : state) {
        const std::vector<BYTE> bytes = StoreDb(db);
        CResultDbQA back;
        LoadDb(back, bytes);
        benchmark::DoNotOptimize(back.m_results.size());
    }
}
BENCHMARK(ScoreDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Parts of the call on their own.
void PhaseSnapshot(benchmark::State& state)
{
    static const QuizPage page = MakePage();
    for (auto _ : state) {
        std::string error;
        auto port = mshtml::DomPort::FromSnapshot(page.snapshot, error);
        benchmark::DoNotOptimize(port.get());
    }
}
BENCHMARK(PhaseSnapshot)->Unit(benchmark::kMillisecond);
// The DOM is restored once before the loop and reused, while each iteration loads the quiz into a
// new CPageQA.
void PhaseLoadQuiz(benchmark::State& state)
{
    static const QuizPage page = MakePage();
    // Installs its own page source, so the benchmark does not depend on which one ran before it.
    // The lambda needs no capture because page is static.
    SetQuizPageSource({[](const CString&, CString& source) { source = CString(page.source); return true; }, nullptr});
    std::string error;
    auto port = mshtml::DomPort::FromSnapshot(page.snapshot, error);
    for (auto _ : state) {
        CPageQA quiz;
        benchmark::DoNotOptimize(quiz.LoadQuizXml(port->Document(), u"G1"));
    }
}
BENCHMARK(PhaseLoadQuiz)->Unit(benchmark::kMillisecond);
}  // namespace

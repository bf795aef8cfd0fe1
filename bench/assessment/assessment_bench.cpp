// The quiz engine: one evaluation call over a page snapshot, the condition evaluator, and the
// score database's stored form.
#include "assessment/choiceqa.h"
#include "assessment/conditionqa.h"
#include "assessment/pageqa.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/dom_port.h"
#include "resources/praxium.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::u16string Num(int i) { return CString::Formatted(u"%d", i).str(); }

// 50 multiple-choice items of 10 answers in one div, with prose around them.
struct QuizPage
{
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
        for (int a = 0; a < 10; ++a) item.m_answers.push_back(new CItemChoiceQA{CString(u"Answer " + Num(a)), a % 3 == 0});
        item.CreateDefaultConditions();
        XmlDocument doc;
        doc.LoadXml(u"<r/>");
        item.SaveXml(doc.SelectSingleNode(u"r"));
        quiz += doc.SelectSingleNode(u"r/item").GetXml().str();
        forms += u"<h3>Question " + Num(q) + u"</h3><p>Some <b>text</b> and <i>more</i> of it.</p><form name=\"" + id + u"\"><table>";
        for (int a = 0; a < 10; ++a) {
            const std::u16string e = id + u"_" + Num(a);
            forms += u"<tr><td><input type=\"checkbox\" id=\"" + e + u"\"" + (a % 4 == 0 ? u" checked" : u"") +
                     u"></td><td><label>Answer " + Num(a) + u"</label></td></tr>";
        }
        forms += u"</table></form><div id=\"H" + id + u"\"></div>";
    }
    quiz += u"</quiz>";
    const std::u16string body = u"<xml id=\"xmlQA\">" + quiz + u"</xml><div id=\"G1\">" + forms + u"</div>";
    QuizPage page;
    page.source = u"<html><body>" + body + u"</body></html>";
    page.snapshot = mshtml::DomPort::FromHtml(body, u"pkg://course/quiz.htm")->ToSnapshot();
    return page;
}

std::vector<BYTE> StoreDb(CResultDbQA& db)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, 4096);
        db.Serialize(ar);
        ar.Close();
    }
    return file.GetBytes();
}

void LoadDb(CResultDbQA& db, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load, 4096);
    db.Serialize(ar);
}

void EvalQARoundTrip(benchmark::State& state)
{
    RegisterPraxiumResources();
    AfxSetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });
    static const QuizPage page = MakePage();
    SetQuizPageSource({[](const CString&, CString& source) {
                           source = CString(page.source);
                           return true;
                       },
                       nullptr});
    std::vector<BYTE> stored;
    {
        CPageQA empty;
        stored = StoreDb(empty);
    }
    size_t journal = 0;
    for (auto _ : state) {
        std::string error;
        auto port = mshtml::DomPort::FromSnapshot(page.snapshot, error);
        CPageQA quiz;
        LoadDb(quiz, stored);
        if (!quiz.Evaluate(port->Document(), u"G1")) state.SkipWithError("not evaluated");
        stored = StoreDb(quiz);
        journal = port->Journal().size();
        benchmark::DoNotOptimize(journal);
    }
    state.counters["journal_bytes"] = static_cast<double>(journal);
    state.counters["snapshot_bytes"] = static_cast<double>(page.snapshot.size());
}
BENCHMARK(EvalQARoundTrip)->Unit(benchmark::kMillisecond);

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
void PhaseLoadQuiz(benchmark::State& state)
{
    static const QuizPage page = MakePage();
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

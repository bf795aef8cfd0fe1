/*
 * Evaluates condition texts with CConditionQA against a fixed set of thirteen answers and compares
 * value, answer registers, error id, error position and message. Most table rows pass through Run,
 * which sets the text, evaluates it against the shared answers and turns a CConditionAbort into an
 * Outcome. The other refusal, CInvalidArgException, passes through Run uncaught, so its test
 * drives an evaluator of its own. Reported texts gather in the fixture's messages, which tests
 * clear before they count them. The last test covers how a CResultRec reads as a number, as
 * checked and as answered.
 */
#include "assessment/conditionqa.h"
#include "quizfixture.h"

namespace {

using quiztest::QuizTest;

// What one evaluation left behind. After an abort the value stays false while the registers still
// hold what was reached; after a success error and position stay 0.
struct Outcome
{
    bool value = false;
    int current = 0, firstTrue = 0, firstFalse = 0;
    UINT error = 0;
    std::string message;
    size_t position = 0;
};

class ConditionTest : public QuizTest
{
protected:
    void SetUp() override
    {
        QuizTest::SetUp();
        // Expressions count answers from 1, so "9,5" is answer 4 and "3.5 " answer 13. The tables
        // below depend on these positions. Answer 5 is empty, which is why INCOMPLETE is true and
        // UNANSWERED false for this set.
        const char16_t* values[] = {u"1", u"0", u"1", u"9,5", u"", u"2", u"a \"q\" b", u"a (b) c", u"4", u"6", u"10.5", u"11", u"3.5 "};
        int i = 0;
        for (const char16_t* v : values) {
            auto* r = new CResultRec(CString::Formatted(u"e%d", ++i), CString(v));
            // The text constructor counts "0" as answered because it is not empty. Answer 2 stands
            // for a cleared check box, so it is set through SetChecked instead.
            if (i == 2) r->SetChecked(false);
            answers.AddRecord(r);
        }
    }
    // Builds a new evaluator for each call, so nothing held in the object itself carries over from
    // one text to the next.
    Outcome Run(const char16_t* text)
    {
        Outcome o;
        CConditionQA c;
        c.SetExpression(text);
        try {
            o.value = c.Evaluate(answers);
        } catch (const CConditionAbort& a) {
            // Only the id comes from the exception. Message and position are asked of the
            // evaluator, which therefore has to outlive the throw.
            o.error = a.errorId;
            o.message = c.GetErrorText().ToUtf8();
            o.position = c.GetErrorPosition();
        }
        // Read after the try block so that an aborted evaluation reports its registers too.
        o.current = c.GetCurrent();
        o.firstTrue = c.GetFirstTrue();
        o.firstFalse = c.GetFirstFalse();
        return o;
    }
    CResultQA answers{u"Q", 1};
};

// The current register holds the answer read last; firstTrue and firstFalse hold the first answer
// whose own test gave that result, 0 if there was none. CHECK(1) & ~CHECK(2) leaves 2, 1, 2.
// Reading a plain value as in {9} + {10} moves only the current one.
TEST_F(ConditionTest, ValuesAndAnswerRegisters)
{
    struct Case
    {
        const char16_t* text;
        bool value;
        int current, firstTrue, firstFalse;
    };
    // A percentage in NEARLY is taken of the expected number: 5 % of 10 allows 9.5 to 10.5, both
    // ends included, so answer 12 with 11 fails, yet passes with the plain tolerance 1. Two whole
    // numbers divide to a whole number, 7 / 2 = 3, while 7.0 / 2 keeps 3.5. Comparison binds
    // tighter than &, so the last row is three comparisons joined: 1 + 6 - 2 = 5, 3 * 3 = 9 and (6
    // > 5) = (1 < 2).
    const Case cases[] = {
        {u"CHECK(1) & ~CHECK(2)", true, 2, 1, 2},
        {u"check(1)", true, 1, 1, 0},
        {u"NOT CHECK(1)", false, 1, 1, 0},  // registers take the result before the negation
        {u"~CHECK(1)", false, 1, 1, 0},
        {u"~~CHECK(2)", false, 2, 0, 2},
        {u"SEL(6, 2)", true, 6, 6, 0},
        {u"EQ(8, a (b) c)", true, 8, 8, 0},
        {u"EQNC(8,A (B) C )", true, 8, 8, 0},
        {u"CMP(7, \"a \"\"q\"\" b\")", true, 7, 7, 0},
        {u"CMPI(7, \"A \"\"Q\"\" B\")", true, 7, 7, 0},
        {u"CMP(7, \"A \"\"Q\"\" B\")", false, 7, 0, 7},
        {u"NEARLY(4, 10, 5 %)", true, 4, 4, 0},
        {u"NEARLY(11, 10, 5%)", true, 11, 11, 0},
        {u"NEARLY(12, 10, 5 %)", false, 12, 0, 12},
        {u"NEARLY(12, 10, 1)", true, 12, 12, 0},
        {u"GT(5, 3)", false, 5, 0, 5},
        {u"NE(5, 3)", true, 5, 5, 0},
        {u"GE(13, 3.5) & LE(13, 3.5) & LT(6, 2.5)", true, 6, 13, 0},
        {u"{9} + {10} = 10", true, 10, 0, 0},
        {u"1 + 2.5 = 3.5", true, 0, 0, 0},
        {u"7 / 2 = 3", true, 0, 0, 0},
        {u"7.0 / 2 = 3.5", true, 0, 0, 0},
        {u"\"ab\" + \"cd\" = \"abcd\"", true, 0, 0, 0},
        {u"\"a\" < \"b\"", false, 0, 0, 0},
        {u"\"a\" <> 1", false, 0, 0, 0},
        {u"CHECK(1) = CHECK(3)", true, 3, 1, 0},
        {u"EMPTY(5) AND NUM(4) AND NOT NUM(8)", true, 8, 5, 8},
        {u"OTHER", true, 0, 0, 0},
        {u"UNANSWERED", false, 0, 0, 0},
        {u"INCOMPLETE", true, 0, 0, 0},
        {u"LT(4, 10) | CHECK(2)", true, 2, 4, 2},  // the right operand is evaluated too
        {u"ABS(-2) = 2 & SQRT(16) >= 4 & LOG10(100) <= 2", true, 0, 0, 0},
        {u"-(1 - 3) * 2 = 4", true, 0, 0, 0},
        {u"2.5E1 = 25 & 1e-1 < 1", true, 0, 0, 0},
        {u"3", true, 0, 0, 0},
        {u"256", false, 0, 0, 0},  // an integer's truth is its low byte
        {u"7 \\ 2 = 7", true, 0, 0, 0},
        {u"2147483647 + 1 < 0", true, 0, 0, 0},  // wraps as 32-bit arithmetic does
        {u"7. = 7 & 3e2 = 300 & 0012 = 12", true, 0, 0, 0},
        {u"Check(3) and Not cHeCk(2) Or unanswered", true, 2, 3, 2},  // keywords in any case
        {u"1 + 2 * 3 - 4 / 2 = 5 & (1 + 2) * 3 = 9 & 2 * 3 > 5 = (1 < 2)", true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Outcome o = Run(c.text);
        const std::string text = CString(c.text).ToUtf8();
        EXPECT_EQ(o.error, 0u) << text << ": " << o.message;
        EXPECT_EQ(o.value, c.value) << text;
        EXPECT_EQ(o.current, c.current) << text;
        EXPECT_EQ(o.firstTrue, c.firstTrue) << text;
        EXPECT_EQ(o.firstFalse, c.firstFalse) << text;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConditionTest, InvalidExpressionsAreReportedWithTheirPosition)
{
    struct Case
    {
        const char16_t* text;
        UINT error;
        const char* reason;
        size_t position;
    };
    // A position is where the refused token begins, its leading blank included: in "1 + #" it is
    // 3, not 4. Faults of a value show up after its argument or operand has been read, so
    // CHECK(99) is reported at its closing parenthesis, 19, and 7 / 0 at the end of the text, 5.
    const Case cases[] = {
        {u"CHECK(1) CHECK(2)", 4004, "Syntax error", 8},
        {u"CHECK(9) | CHECK(99)", 4015, "Missing field for evaluation.", 19},
        {u"CHECK 1", 4010, "'(' expected.", 5},
        {u"(CHECK(1)", 4011, "')' expected.", 9},
        {u"{1 + 1", 4011, "')' expected.", 6},
        {u"1 + #", 4012, "Symbol expected.", 3},
        {u"$", 4012, "Symbol expected.", 0},
        {u"FOO(1)", 4012, "Symbol expected.", 0},
        {u"1 ^ 2", 4004, "Syntax error", 1},
        {u"SEL(1 2)", 4013, "Comma expected.", 5},
        {u"EQ(1, a", 4011, "')' expected.", 7},
        {u"1E+", 4007, "Wrong character in number.", 0},
        {u"CMP(7, \"abc", 4009, "Unterminated string.", 6},
        {u"CMP(7, \"ab\nc\")", 4009, "Unterminated string.", 6},
        {u"CMP(1, 2)", 4008, "The used variable is not a string.", 8},
        // faults a page could provoke: none may take the program down
        {u"7 / 0", 4005, "Division by zero.", 5},
        {u"(-2147483647 - 1) / -1", 4006, "Number out of range.", 22},
        {u"99999999999 > 1", 4006, "Number out of range.", 0},
        {u"CHECK(1) \u00e4", 4012, "Symbol expected.", 8},
        // words that only look like keywords: a prefix, one letter more, past ten letters
        {u"CHEC(1)", 4012, "Symbol expected.", 0},
        {u"OTHERS", 4012, "Symbol expected.", 0},
        {u"UNANSWEREDX", 4012, "Symbol expected.", 0},
        {u"1 & INCOMPLETENESS", 4012, "Symbol expected.", 3},
        {u"2147483648 > 1", 4006, "Number out of range.", 0},
    };
    for (const Case& c : cases) {
        // Cleared for each row, since exactly one report per failure is expected.
        messages.clear();
        const Outcome o = Run(c.text);
        const std::string text = CString(c.text).ToUtf8();
        ASSERT_EQ(o.error, c.error) << text;
        EXPECT_EQ(o.position, c.position) << text;
        // The position counts UTF-16 units but the expected text is UTF-8, so the part before it
        // is converted and its byte length used as the offset. A position at the very end gives an
        // empty tail, which substr allows.
        const std::string expected = std::string("Invalid expression: ") + c.reason + "\n\nExpression is: " + text +
                                     "\nError at: " + text.substr(CString(CString(c.text).Left(static_cast<int>(c.position))).ToUtf8().size());
        EXPECT_EQ(o.message, expected) << text;
        ASSERT_EQ(messages.size(), 1u) << text;
        EXPECT_EQ(messages[0], expected);
    }
}

// Nesting from a package is bounded: too deep is a reported error where the level begins, and
// the message quotes only a short stretch of a long expression.
TEST_F(ConditionTest, DeepAndLongExpressionsAreReportedShortly)
{
    // The deduced return type drops the reference that += yields, so the caller gets a string of
    // its own.
    auto repeat = [](std::u16string_view part, size_t n, std::u16string_view tail = {}) {
        std::u16string s;
        s.reserve(part.size() * n + tail.size());
        for (size_t i = 0; i < n; ++i) s += part;
        return s += tail;
    };
    struct Case
    {
        std::u16string text;
        UINT error;
        size_t position;
    };
    // 256 levels are accepted and the next one is refused where it begins: after 256 times the
    // four characters of ABS( that is 1024. The last row is long but flat, a million parts of 11
    // characters, and so must be read to its end without meeting the depth limit.
    const Case cases[] = {
        {repeat(u"ABS(", 100000), 4016, 256 * 4},
        {repeat(u"{", 100000), 4016, 256},
        {repeat(u"CHECK(", 100000), 4016, 256 * 6},
        {repeat(u"(", 1000000), 4016, 256},
        {repeat(u"~(", 100000), 4016, 256 * 2},
        {repeat(u"CHECK(1) & ", 1000000, u"$"), 4012, 11000000 - 1},  // the token begins at its blank
    };
    for (const Case& c : cases) {
        messages.clear();
        const Outcome o = Run(c.text.c_str());
        const std::string head = CString(c.text.substr(0, 12)).ToUtf8();
        ASSERT_EQ(o.error, c.error) << head;
        EXPECT_EQ(o.position, c.position) << head;
        ASSERT_EQ(messages.size(), 1u) << head;
        EXPECT_LT(messages[0].size(), 500u) << head;
        // substr stops at the end of the text, so the last row compares just the blank and the $.
        const std::string at = CString(c.text.substr(c.position, 20)).ToUtf8();
        EXPECT_NE(messages[0].find("\nError at: " + at), std::string::npos) << messages[0];
    }
    // messages still holds the report of the last row here, so the long flat expression has to
    // stay last in the table. The ellipsis marks that the start of the quotation was cut.
    EXPECT_NE(messages[0].find("Expression is: \u2026"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("& $\nError at:  $"), std::string::npos) << messages[0];

    // nesting a course may hold still reads
    EXPECT_TRUE(Run(repeat(u"(", 200, u"CHECK(1)") .append(200, u')').c_str()).value);
    // 100 calls and four braces stay under the 256 levels. The temporary string lives until the
    // whole statement ends, so the pointer from c_str holds while Run reads it.
    EXPECT_TRUE(Run(repeat(u"ABS(", 100, u"{{{{1}}}}").append(100, u')').append(u" = 1").c_str()).value);
    // the next expression starts at the top again
    EXPECT_EQ(Run(repeat(u"(", 300).c_str()).error, 4016u);
    EXPECT_TRUE(Run(repeat(u"(", 250, u"1").append(250, u')').c_str()).value);
}

TEST_F(ConditionTest, AnswerNumberBelowOneAbandonsWithoutMessage)
{
    // a real answer number that is no number at all (0 / 0) abandons alike
    for (const char16_t* text : {u"CHECK(0)", u"OTHER & EMPTY(-1)", u"{0} = 0", u"CHECK(0.0 / 0)", u"{0 / {5}} = 1"}) {
        // Run is not used because the same evaluator must take a second text after the exception.
        CConditionQA c;
        c.SetExpression(text);
        EXPECT_THROW(c.Evaluate(answers), CInvalidArgException) << CString(text).ToUtf8();
        // the evaluator starts afresh with the next expression
        c.SetExpression(u"CHECK(3)");
        EXPECT_TRUE(c.Evaluate(answers));
        EXPECT_EQ(c.GetFirstTrue(), 3);
    }
    EXPECT_TRUE(messages.empty());
}

// A text evaluated before is read from its recorded tokens: the same outcome, against the answers
// of the moment.
TEST_F(ConditionTest, EvaluatedAgainWithOtherAnswers)
{
    for (const char16_t* text : {u"CHECK(1) & ~CHECK(2)", u"NEARLY(4, 10, 5 %)", u"Check(3) and Not cHeCk(2) Or unanswered",
                                 u"GE(13, 3.5) & LE(13, 3.5) & LT(6, 2.5)", u"2.5E1 = 25 & 1e-1 < 1", u"7 \\ 2 = 7",
                                 u"{9} + {10} = 10", u"CMP(7, \"a \"\"q\"\" b\")", u"EQ(8, a (b) c)"}) {
        // The two declarators are evaluated in order, each with its own evaluator, so recorded
        // tokens that serve the second one must be kept outside the first.
        const Outcome first = Run(text), again = Run(text);
        const std::string t = CString(text).ToUtf8();
        EXPECT_EQ(again.value, first.value) << t;
        EXPECT_EQ(again.current, first.current) << t;
        EXPECT_EQ(again.firstTrue, first.firstTrue) << t;
        EXPECT_EQ(again.firstFalse, first.firstFalse) << t;
        EXPECT_EQ(again.error, 0u) << t;
    }
    // the answers change between evaluations of one text
    answers.GetRecord(1)->SetChecked(true);
    // GetRecord counts from 0, expressions from 1: records 1, 3 and 8 are answers 2, 4 and 9.
    // Answer 4 becomes 12, beyond 10.5, and {9} + {10} becomes 1 + 6 = 7.
    answers.GetRecord(3)->m_value = u"12";
    answers.GetRecord(8)->m_value = u"1";
    EXPECT_FALSE(Run(u"CHECK(1) & ~CHECK(2)").value);
    EXPECT_FALSE(Run(u"NEARLY(4, 10, 5 %)").value);
    EXPECT_FALSE(Run(u"{9} + {10} = 10").value);
    EXPECT_TRUE(Run(u"{9} + {10} = 7").value);

    // an answer set too short for a text read before: the error where the parse reaches it
    ASSERT_EQ(Run(u"CHECK(1) | CHECK(13)").error, 0u);
    CResultQA shorter(u"Q", 1);
    // Twelve answers leave CHECK(13) without a field, although the full set has just evaluated the
    // same text without error.
    for (int i = 0; i < 12; ++i) shorter.AddRecord(new CResultRec(CString::Formatted(u"e%d", i + 1), true));
    CConditionQA c;
    c.SetExpression(u"CHECK(1) | CHECK(13)");
    messages.clear();
    try {
        c.Evaluate(shorter);
        // Without this line an evaluation that does not throw would pass over the checks in the
        // handler unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const CConditionAbort& a) {
        EXPECT_EQ(a.errorId, 4015u);
        EXPECT_EQ(c.GetErrorPosition(), 19u);
        // CHECK(1) was evaluated before the abort, and its register survives it.
        EXPECT_EQ(c.GetFirstTrue(), 1);
    }
    EXPECT_EQ(messages.size(), 1u);
}

// With no records, nothing is answered and nothing is left open either: UNANSWERED is true and
// INCOMPLETE false.
TEST_F(ConditionTest, NoAnswersAtAll)
{
    CResultQA none(u"Q", 1);
    CConditionQA c;
    c.SetExpression(u"UNANSWERED & ~INCOMPLETE");
    EXPECT_TRUE(c.Evaluate(none));
}

TEST(ResultRecNumbers, CommaOrPointReadsTheSame)
{
    struct Case
    {
        const char16_t* value;
        double number;
        bool isNumber;
    };
    // White space around a number is accepted, a second separator is not. 1e999 is beyond the
    // range of a double: it still counts as a number but reads 0.
    const Case cases[] = {
        {u"3,5", 3.5, true}, {u"3.5", 3.5, true}, {u" 2 \t", 2, true}, {u"", 0, false},
        {u"abc", 0, false}, {u"3,5,1", 0, false}, {u"1e999", 0, true}, {u"-0,25", -0.25, true},
    };
    for (const Case& c : cases) {
        CResultRec r(u"x", CString(c.value));
        EXPECT_DOUBLE_EQ(r.GetNumber(), c.number) << CString(c.value).ToUtf8();
        EXPECT_EQ(r.IsNumber(), c.isNumber) << CString(c.value).ToUtf8();
    }
    // The literal takes the const char16_t* constructor. Without that overload it would convert to
    // bool and become a checked box. Checked and answered are separate: empty text is the first
    // but not the second.
    CResultRec empty(u"x", u"");
    EXPECT_TRUE(empty.IsChecked());
    EXPECT_FALSE(empty.m_answered);
    CResultRec off(u"x", false);
    EXPECT_FALSE(off.IsChecked());
    EXPECT_FALSE(off.m_answered);
    // SetIndex stores the index as decimal text and marks the record answered.
    off.SetIndex(2);
    EXPECT_EQ(off.m_value, u"2");
    EXPECT_TRUE(off.m_answered);
}

}  // namespace

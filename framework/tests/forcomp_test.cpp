/*
 * Exercises a formula compiler that turns text into a byte program and runs it on a value stack.
 * One CForComp object is usually reused for many texts: each Compile replaces the program and the
 * error state, and Evaluate is allowed only after a Compile that succeeded, otherwise it throws.
 * The tests compare the bytes, the computed values, and the error codes with their positions and
 * messages. They also pin the limits on stack depth and nesting, the handling of floating-point
 * flags over a range, the completion of names, and the virtual functions through which a subclass
 * adds to the language.
 */
#include "framework/forcomp.h"
#include "framework/fpexception.h"

#include "framework/tests/test_strings.h"
#include "platform/mfc/exceptions.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// A constant takes nine bytes: opcode 2, then the double in the machine's own byte order. The
// vector is filled with 2 throughout and the copy overwrites bytes 1 to 8, leaving the opcode at
// the front.
std::vector<BYTE> constant(double v)
{
    std::vector<BYTE> b(9, 2);
    std::memcpy(&b[1], &v, 8);
    return b;
}

std::vector<BYTE> program(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// The code is postfix. For "2*X+1" the constant 2 and X (0) are pushed, 5 multiplies, the constant
// 1 is pushed, 3 adds and 42 ends the program. A minus before a number is folded into the
// constant, while "-X" needs the negation 41.
TEST(Formula, CompilesToTheByteProgram)
{
    CForComp f;
    struct Case {
        const char16_t* text;
        std::vector<BYTE> code;
    } cases[] = {
        {u"2*X+1", program({constant(2), {0, 5}, constant(1), {3, 42}})},
        {u"-X", {0, 41, 42}},
        {u"-2", program({constant(-2), {42}})},
        {u"", {42}},
        {u"SIN( X )", {0, 7, 42}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.Compile(c.text)) << CString(c.text);
        // The program length includes the closing 42, so an empty formula is one byte long.
        EXPECT_EQ(std::vector<BYTE>(f.GetProgram(), f.GetProgram() + f.GetProgramLength()), c.code) << CString(c.text);
    }
}

TEST(Formula, Evaluates)
{
    // The rows also fix less obvious rules. Subtraction and division group from the left (10-4-3
    // is 3), the degree sign converts to radians, and SGN(0) has to be 1 to cancel SGN(-3). IN
    // takes just its two limits and tests X against them: 1.5 lies within 1 and 2, 2.5 does not.
    CForComp f;
    struct Case {
        const char16_t* text;
        double x;
        double want;
    } cases[] = {
        {u"2*X+1", 3, 7},
        {u"", 5, 0},
        {u"10-4-3", 0, 3},
        {u"12/3/2", 0, 2},
        {u"90\u00B0", 0, kPi / 2},
        {u"90 \u00B0", 0, kPi / 2},
        {u"SIN(90\u00B0)", 0, 1},
        {u"-(X+1)*2", 1, -4},
        {u"SQR(X)", 3, 9},
        {u"SQRT(X)", 9, 3},
        {u"PI", 0, kPi},
        {u"DEG(PI)", 0, 180},
        {u"INT(-2.7)+FRC(-2.5)", 0, -2.5},
        {u"SGN(0)+SGN(-3)", 0, 0},
        {u"POS(X)+NEG(X)", -2, -2},
        {u"IN(1;2)", 1.5, 1},
        {u"IN(1;2)", 2.5, 0},
        {u"GE(1)+GT(1)+LE(1)+LT(1)", 1, 2},
        {u"PWM(X;0.25)", 0.5, 1},
        {u"PWM(X;0.25)", -0.5, 1},
        {u"PWM(X;0.25)", 2, 0},
        {u"PWM(X;-0.25)", 0.5, -1},
        {u"SQU(X)", 1, 1},
        {u"SQU(X)", 4, -1},
        {u"SQU(-X)", 1, -1},
        {u"SAW(X)", kPi / 2, 0.5},
        {u"SAW(X)", 3 * kPi / 2, -0.5},
        {u"TRI(X)", kPi / 4, 0.5},
        {u"TRI(X)", kPi, 0},
        {u"TRI(X)", 7 * kPi / 4, -0.5},
        {u"PUL(X;1)", kPi / 2, 1},
        {u"PUL(X;1)", 3 * kPi / 2, -1},
        {u"PUL(X;1)", 0.1, 0},
        {u"PHA(X;1)", 0.5, 0},
        {u"PHA(X;1)", 2, std::sin(2.0)},
        {u"LOG(1000)+LN(EXP(2))", 0, 5},
        {u"1/X", 0, HUGE_VAL},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.Compile(c.text)) << CString(c.text) << " error " << f.GetErrorCode();
        double got = f.Evaluate(c.x);
        // Infinity minus infinity is not a number and would fail any tolerance, so an infinite
        // result is compared for equality.
        if (std::isinf(c.want)) {
            EXPECT_EQ(got, c.want) << CString(c.text);
        } else {
            EXPECT_NEAR(got, c.want, 1e-12) << CString(c.text) << " at " << c.x;
        }
    }
    // The values are random, so only their range can be checked, here over 100 draws.
    ASSERT_TRUE(f.Compile(u"RND(2)"));
    for (int i = 0; i < 100; ++i) {
        double r = f.Evaluate(0);
        EXPECT_GE(r, -1);
        EXPECT_LE(r, 1);
    }
}

TEST(Formula, CompileErrorsWithTheirMessages)
{
    // Each string id is 1732 plus the error code: code 3, for instance, reads string 1735.
    TestStrings strings({
        {1733, u"Out of memory."}, {1735, u"\"(\" expected."}, {1736, u"Unknown function."},
        {1737, u"\")\" expected."}, {1738, u"Constant, \"X\" or function expected."},
        {1739, u"Invalid constant."}, {1740, u"Syntax error."}, {1743, u"\";\" expected."},
    });
    std::u16string deep(41, u'(');
    deep += u"X";
    deep += std::u16string(41, u')');
    std::u16string wide = u"1";
    // Each round leaves one more 1 waiting on the stack for its right operand. 45 rounds need 46
    // places, more than the 40 that the stack depth test finds allowed.
    for (int i = 0; i < 45; ++i) wide = u"1+(" + wide + u")";
    struct Case {
        std::u16string text;
        int code;
        // Counted from 1. In "PWM(X,1)" the comma is character 6; when the text ends too early,
        // the position is its length, as 2 for "X+". A 0 in the table means that the position is
        // not compared.
        int position;
        const char16_t* message;
    } cases[] = {
        {u"SIN (X)", 3, 4, u"\"(\" expected."},
        {u"sin(X)", 6, 1, u"Constant, \"X\" or function expected."},
        {u"FOO(X)", 4, 4, u"Unknown function."},
        {u"1 2", 8, 3, u"Syntax error."},
        {u"(X", 5, 2, u"\")\" expected."},
        {u"PWM(X,1)", 11, 6, u"\";\" expected."},
        {u"--X", 6, 2, u"Constant, \"X\" or function expected."},
        {u"1e999", 7, 1, u"Invalid constant."},
        {u"X+", 6, 2, u"Constant, \"X\" or function expected."},
        {u"-", 6, 1, u"Constant, \"X\" or function expected."},
        {u"X*", 6, 2, u"Constant, \"X\" or function expected."},
        {u"SIN()", 6, 5, u"Constant, \"X\" or function expected."},
        {deep, 0, 0, nullptr},  // nesting alone needs no stack
        {wide, 1, 0, u"Out of memory."},
    };
    CForComp f;
    for (const Case& c : cases) {
        bool ok = f.Compile(c.text.c_str());
        EXPECT_EQ(ok, c.code == 0) << CString(c.text);
        EXPECT_EQ(f.GetErrorCode(), c.code) << CString(c.text);
        if (c.code == 0) continue;
        if (c.position) {
            EXPECT_EQ(f.GetErrorPosition(), c.position) << CString(c.text);
        }
        CString text;
        f.GetErrorText(text);
        EXPECT_EQ(text, c.message) << CString(c.text);
        // A failed Compile must not leave the previous program runnable. The last row shows it:
        // the formula before it compiled, yet Evaluate throws.
        EXPECT_THROW(f.Evaluate(1), CInvalidArgException) << CString(c.text);
    }
    CString shown;
    // Takes the place of the message box. The lambda refers to a local variable, so the reporter
    // is removed again before the test ends.
    CException::SetReporter([&](const CString& t, UINT) {
        shown = t;
        return 1;
    });
    f.Compile(u"FOO(X)");
    f.ShowError();
    CException::SetReporter(nullptr);
    EXPECT_EQ(shown, u"Unknown function.");
}

TEST(Formula, StackDepthIsBoundedAtCompileTime)
{
    // right-nested sums keep one value per level on the stack
    auto nested = [](int levels) {
        std::u16string t = u"X";
        for (int i = 0; i < levels; ++i) t = u"X+(" + t + u")";
        return t;
    };
    CForComp f;
    // 39 values of X wait while the innermost one is pushed, which makes 40 on the stack. With X =
    // 1 the sum is 40 as well.
    EXPECT_TRUE(f.Compile(nested(39).c_str()));
    EXPECT_DOUBLE_EQ(f.Evaluate(1), 40);
    // One level more needs 41 places and is refused while compiling, so Evaluate never meets a
    // stack that is too small.
    EXPECT_FALSE(f.Compile(nested(40).c_str()));
    EXPECT_EQ(f.GetErrorCode(), 1);
    CForComp fresh;
    EXPECT_THROW(fresh.Evaluate(0), CInvalidArgException);
}

TEST(Formula, NestingIsBoundedAtCompileTime)
{
    // Parentheses alone keep nothing on the stack, so these texts reach the nesting limit without
    // touching the stack limit. The function calls in the next helper behave the same, as each
    // replaces its argument by its result.
    auto parens = [](int n, const char16_t* inner) {
        return std::u16string(static_cast<size_t>(n), u'(') + inner + std::u16string(static_cast<size_t>(n), u')');
    };
    auto calls = [](int n) {
        std::u16string t = u"X";
        for (int i = 0; i < n; ++i) t = u"ABS(" + t + u")";
        return t;
    };
    CForComp f;
    // The limit is inclusive: exactly kMaxNesting levels still compile and run.
    EXPECT_TRUE(f.Compile(parens(CForComp::kMaxNesting, u"X").c_str()));
    EXPECT_DOUBLE_EQ(f.Evaluate(3), 3);
    EXPECT_TRUE(f.Compile(calls(CForComp::kMaxNesting).c_str()));
    EXPECT_DOUBLE_EQ(f.Evaluate(-3), 3);
    // The third text has two characters before its parentheses, hence kMaxNesting + 3. In the
    // fourth each level adds the four characters "ABS(", hence the factor 4.
    struct Case {
        std::u16string text;
        int position;  // just past the "(" that went one level too deep
    } cases[] = {
        {parens(CForComp::kMaxNesting + 1, u"X"), CForComp::kMaxNesting + 1},
        {parens(20000, u"X"), CForComp::kMaxNesting + 1},  // fits in the dialog's edit
        {u"1+" + parens(45000, u"X"), CForComp::kMaxNesting + 3},
        {calls(CForComp::kMaxNesting + 1), 4 * (CForComp::kMaxNesting + 1)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(f.Compile(c.text.c_str())) << c.text.size();
        EXPECT_EQ(f.GetErrorCode(), 8) << c.text.size();
        EXPECT_EQ(f.GetErrorPosition(), c.position) << c.text.size();
    }
}

TEST(Formula, FloatingPointFaultsFailTheRangeAndLeaveNoFlags)
{
    CForComp f;
    double out[4];
    // The four samples are 0, 0.25, 0.5 and 0.75. 1/X and LN(X) fail at 0 and SQRT(X-1) fails
    // throughout. EXP(X*1000) overflows only at the last sample, since e^750 exceeds the range of
    // a double and e^500 does not.
    for (const char16_t* text : {u"1/X", u"SQRT(X-1)", u"LN(X)", u"EXP(X*1000)"}) {
        // Starts each round without flags, so whatever the next checks find was left by this call.
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_FALSE(f.EvaluateRange(text, 4, 0, 1, out)) << CString(text);
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << CString(text);
        // Flags left standing would make a later, unrelated check throw.
        EXPECT_NO_THROW(ThrowIfFPException()) << CString(text);
    }
    // flags raised before by someone else do not fail a clean range, and are gone after it
    volatile double zero = 0;
    volatile double inf = 1 / zero;
    (void)inf;
    EXPECT_TRUE(f.EvaluateRange(u"X*2", 4, 0, 1, out));
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO), 0);
}

TEST(Formula, EvaluateRangeAndCompletion)
{
    CForComp f;
    double out[4];
    ASSERT_TRUE(f.EvaluateRange(u"X", 4, 0, 2 * kPi, out));
    // The step is the width divided by the count, and the end point is not sampled: four samples
    // over 2 pi lie at 0, pi/2, pi and 3 pi/2.
    EXPECT_DOUBLE_EQ(out[1], kPi / 2);
    EXPECT_DOUBLE_EQ(out[3], 3 * kPi / 2);
    ASSERT_TRUE(f.EvaluateRange(u"X", 2, 1, -1, out));  // always ascending from x0
    // The width is taken without its sign: 2 / 2 gives a step of 1, so the samples are 1 and 2 and
    // never approach -1.
    EXPECT_DOUBLE_EQ(out[1], 2);
    EXPECT_FALSE(f.EvaluateRange(u"X+", 4, 0, 1, out));

    // The caret lands just after the "(" where the first argument goes, or after the name when
    // there are no arguments. An unknown name returns false and leaves both text and caret as they
    // were.
    struct Case {
        const char16_t* in;
        bool ok;
        const char16_t* out;
        int caret;
    } cases[] = {
        {u"SIN", true, u"SIN()", 4}, {u"PWM", true, u"PWM(;)", 4}, {u"PI", true, u"PI", 2}, {u"X", false, u"X", -1},
    };
    for (const Case& c : cases) {
        CString name = c.in;
        int caret = -1;
        EXPECT_EQ(f.CompleteName(name, caret), c.ok);
        EXPECT_EQ(name, c.out);
        EXPECT_EQ(caret, c.caret);
    }
}

namespace {

// A language extension: "TWICE(a)" doubles through a user opcode.
class Extended : public CForComp
{
public:
    // The compiler asks here for the meaning of a name. KIND_UNARY makes it expect one argument in
    // parentheses; other names go to the base class, or the built-in functions would be lost.
    void FindVariable(const CString& name, BYTE& opcode, int& kind) override
    {
        if (name == u"TWICE") {
            opcode = 43;
            kind = KIND_UNARY;
        } else {
            CForComp::FindVariable(name, opcode, kind);
        }
    }
    void ExecuteUserOpcode() override
    {
        // Replaces the top of the stack in place. A unary operation leaves the depth unchanged, so
        // m_top must not move.
        if (GetProgram()[m_pc] == 43) m_stack[m_top] *= 2;
    }
};

}  // namespace

TEST(Formula, SubclassesAddNamesAndOpcodes)
{
    Extended f;
    ASSERT_TRUE(f.Compile(u"TWICE(X)+1"));
    // 4 is doubled to 8 by the new opcode, then the built-in addition makes 9.
    EXPECT_DOUBLE_EQ(f.Evaluate(4), 9);
}

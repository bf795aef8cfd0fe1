/*
 * Turns a formula text into a byte program and runs it on a small stack of doubles. Compile drives
 * a recursive-descent parser (expression, term, factor) over one current character, m_ch, and
 * emits operands before their operator: "1+X*2" becomes 1, X, 2, multiply, add. Emit tracks the
 * stack depth during compilation, which is why Evaluate runs its opcodes without bounds checks. A
 * parse error travels as a thrown CompileError, which Compile turns into a code and a position.
 * Compile must succeed before Evaluate; EvaluateRange does both for a row of points.
 */
#include "framework/forcomp.h"

#include "platform/mfc/exceptions.h"
#include "platform/win32/kernel.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <optional>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The opcode and kind are plain numbers that must agree with CForComp::Opcode and Kind: SIN has 7
// and 2, which are OP_SIN and KIND_UNARY.
struct FunctionRow
{
    const char16_t* name;
    BYTE opcode;
    int kind;
};

// Sorted by name for the binary search.
const FunctionRow kFunctions[] = {
    {u"ABS", 21, 2},  {u"ACOS", 11, 2}, {u"ASIN", 10, 2}, {u"ATAN", 12, 2}, {u"COS", 8, 2},
    {u"COSH", 14, 2}, {u"DEG", 30, 2},  {u"EXP", 16, 2},  {u"FRC", 35, 2},  {u"GE", 36, 2},
    {u"GT", 37, 2},   {u"IN", 40, 3},   {u"INT", 34, 2},  {u"LE", 38, 2},   {u"LN", 17, 2},
    {u"LOG", 18, 2},  {u"LT", 39, 2},   {u"NEG", 32, 2},  {u"PHA", 24, 3},  {u"PI", 1, 1},
    {u"POS", 31, 2},  {u"PUL", 25, 3},  {u"PWM", 23, 3},  {u"RAD", 29, 2},  {u"RND", 28, 2},
    {u"SAW", 26, 2},  {u"SGN", 33, 2},  {u"SIN", 7, 2},   {u"SINH", 13, 2}, {u"SQR", 19, 2},
    {u"SQRT", 20, 2}, {u"SQU", 22, 2},  {u"TAN", 9, 2},   {u"TANH", 15, 2}, {u"TRI", 27, 2},
};

const FunctionRow* findFunction(const CString& name)
{
    const FunctionRow* begin = std::begin(kFunctions);
    const FunctionRow* end = std::end(kFunctions);
    // The search yields the first name not less than the wanted one, so equality still has to be
    // tested afterwards.
    const FunctionRow* it = std::lower_bound(begin, end, name, [](const FunctionRow& r, const CString& n) {
        return std::u16string_view(r.name) < std::u16string_view(n);
    });
    return it != end && std::u16string_view(it->name) == std::u16string_view(name) ? it : nullptr;
}

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2 * kPi;

// Remainder of a after whole turns, with the sign of a: 7 gives about 0.717 and -7 about -0.717.
// The wave functions that need 0 to 2 pi pass fabs(a).
double phase(double a)
{
    double q = a / kTwoPi;
    return (q - std::trunc(q)) * kTwoPi;
}
// Zero counts as positive.
double sign(double a) { return a >= 0 ? 1.0 : -1.0; }

struct CompileError
{
    int code;
};

}  // namespace

// One level of parentheses or of a function's argument list; the recursive parser must not
// run off the thread's stack on a text of nothing but "(".
struct CForComp::NestingGuard
{
    explicit NestingGuard(CForComp& c) : comp(c)
    {
        // When this throws, the destructor does not run and the count stays raised; Compile resets
        // it before the next parse.
        if (++comp.m_nesting > kMaxNesting) comp.RaiseError(8);
    }
    ~NestingGuard() { --comp.m_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    CForComp& comp;
};

CForComp::CForComp()
{
    try {
        m_program.assign(kProgramSize, 0);
        m_capacity = kProgramSize;
    } catch (const std::bad_alloc&) {
        m_capacity = 0;  // every compile then fails with error 1
    }
}

CForComp::~CForComp() = default;

bool CForComp::CompleteName(CString& name, int& caretOffset)
{
    const FunctionRow* f = findFunction(name);
    if (!f) return false;
    if (f->kind == KIND_UNARY) {
        name += u"()";
        // "SIN" becomes "SIN()" with offset 4, between the parentheses.
        caretOffset = name.GetLength() - 1;
    } else if (f->kind == KIND_BINARY) {
        name += u"(;)";
        // "IN" becomes "IN(;)" with offset 3, in front of the semicolon.
        caretOffset = name.GetLength() - 2;
    } else {
        caretOffset = name.GetLength();
    }
    return true;
}

void CForComp::ExecuteUserOpcode() {}

// Other names leave opcode and kind untouched, so the KIND_UNKNOWN set by ParseFactor survives and
// leads to error 4.
void CForComp::FindVariable(const CString& name, BYTE& opcode, int& kind)
{
    if (name == u"X") {
        opcode = OP_X;
        kind = KIND_VALUE;
    }
}

void CForComp::ParseOtherFactor()
{
    // The end of the text is let through here. A missing operand is noticed later, when Emit finds
    // too few values for the operator; an empty formula has no operator and so compiles.
    if (m_ch != 0) RaiseError(6);
}

void CForComp::NextRawChar()
{
    m_ch = *m_pos;
    // m_pos stays on the terminating zero, so further calls at the end keep giving 0 instead of
    // reading past it.
    if (m_ch) ++m_pos;
}

void CForComp::NextChar()
{
    while (*m_pos == u' ') ++m_pos;
    NextRawChar();
}

void CForComp::RaiseError(int code) { throw CompileError{code}; }

void CForComp::Emit(BYTE opcode, int pops, int pushes)
{
    if (m_length >= m_capacity) RaiseError(1);
    // an operator without its operands: a text that ends where an operand belongs
    if (m_depth < pops) RaiseError(6);
    // "1+1+1" never needs more than two values, while "1+(1+(1+1))" gains one with each level.
    m_depth += pushes - pops;
    if (m_depth > kStackSize) RaiseError(1);  // nested deeper than the evaluation stack
    m_program[static_cast<size_t>(m_length++)] = opcode;
}

void CForComp::EmitConstant(double value)
{
    // Opcode and double need nine bytes together; in a program of 1024 bytes the last start that
    // fits is 1015.
    if (m_length + 8 >= m_capacity) RaiseError(1);
    Emit(OP_CONST, 0, 1);
    std::memcpy(&m_program[static_cast<size_t>(m_length)], &value, sizeof value);
    m_length += 8;
}

// On entry the current character is already used up (an operator, "(" or ";"), and ParseFactor
// steps past it; on return m_ch is the first character not consumed. Emitting right after each
// right operand makes "5-2-1" mean (5-2)-1.
void CForComp::ParseExpression()
{
    ParseTerm();
    for (;;) {
        if (m_ch == u' ') NextChar();
        if (m_ch != u'+' && m_ch != u'-') return;
        BYTE op = m_ch == u'+' ? OP_ADD : OP_SUB;
        ParseTerm();
        Emit(op, 2, 1);
    }
}

// Products are complete before ParseExpression emits the sum that uses them, which gives * and /
// their precedence.
void CForComp::ParseTerm()
{
    ParseFactor();
    for (;;) {
        if (m_ch == u' ') NextChar();
        if (m_ch != u'*' && m_ch != u'/') return;
        BYTE op = m_ch == u'*' ? OP_MUL : OP_DIV;
        ParseFactor();
        Emit(op, 2, 1);
    }
}

void CForComp::ParseFactor()
{
    NextChar();
    bool negate = false;
    // One minus is taken per factor, so "2*-3" compiles, while the second minus of "--3" falls to
    // ParseOtherFactor.
    if (m_ch == u'-') {
        negate = true;
        NextChar();
    }
    if (m_ch == u'(') {
        NestingGuard nest(*this);
        ParseExpression();
        if (m_ch != u')') RaiseError(5);
        NextChar();
    } else if (m_ch >= u'0' && m_ch <= u'9') {
        // m_pos is already one past the digit. The loop gathers a generous run and strtod_l
        // decides where the number ends: of "2e3-1" only "2e3" is read, and m_pos goes back to the
        // "-".
        const char16_t* start = m_pos - 1;
        std::string narrow;
        for (const char16_t* p = start; (*p >= u'0' && *p <= u'9') || *p == u'.' || *p == u'e' || *p == u'E' ||
                                        *p == u'+' || *p == u'-';
             ++p)
            narrow += static_cast<char>(*p);
        // formula text always has a "." whatever the language
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        char* end = nullptr;
        errno = 0;
        double value = strtod_l(narrow.c_str(), &end, cLocale);
        // Only overflow is refused; a number too small also sets ERANGE but is kept as the tiny or
        // zero result.
        if (errno == ERANGE && std::isinf(value)) RaiseError(7);
        m_pos = start + (end - narrow.c_str());
        while (*m_pos == u' ' || *m_pos == u'\t') ++m_pos;
        NextChar();
        // A degree sign converts the constant to radians: 180 becomes about 3.14159.
        if (m_ch == u'\u00B0') {
            NextChar();
            value *= 0.017453292519943295;
        }
        if (negate) value = -value;
        // The sign is now in the constant; clearing the flag prevents a second negation at the
        // end.
        negate = false;
        EmitConstant(value);
    } else if (m_ch >= u'A' && m_ch <= u'Z') {
        CString name;
        while (m_ch >= u'A' && m_ch <= u'Z') {
            // Letters beyond the 19th are dropped from the name but still consumed.
            if (name.GetLength() < 19) name += m_ch;
            NextRawChar();
        }
        while (*m_pos == u' ') ++m_pos;  // the character after the name stays current
        BYTE opcode = 0;
        int kind = KIND_UNKNOWN;
        if (const FunctionRow* f = findFunction(name)) {
            opcode = f->opcode;
            kind = f->kind;
        } else {
            FindVariable(name, opcode, kind);
        }
        // Lives outside the switch so that the level counts until the call is finished, both
        // arguments included.
        std::optional<NestingGuard> nest;
        if (kind == KIND_UNARY || kind == KIND_BINARY) nest.emplace(*this);
        switch (kind) {
        case KIND_VALUE: Emit(opcode, 0, 1); break;
        case KIND_UNARY:
            if (m_ch != u'(') RaiseError(3);
            // the argument is the parenthesised factor that begins at "("
            ParseExpression();
            if (m_ch != u')') RaiseError(5);
            NextChar();
            Emit(opcode, 1, 1);
            break;
        case KIND_BINARY:
            if (m_ch != u'(') RaiseError(3);
            ParseExpression();
            if (m_ch != u';') RaiseError(11);
            ParseExpression();
            if (m_ch != u')') RaiseError(5);
            NextChar();
            Emit(opcode, 2, 1);
            break;
        default: RaiseError(4);
        }
    } else {
        ParseOtherFactor();
    }
    if (negate) Emit(OP_NEGATE, 1, 1);
}

// Overwrites the previous program, and m_compiled stays false until the end, so after a failure
// there is nothing to evaluate. A null or empty text compiles to OP_END alone.
bool CForComp::Compile(const char16_t* formula)
{
    m_error = 0;
    m_errorPos = 0;
    m_length = 0;
    m_depth = 0;
    m_nesting = 0;
    m_compiled = false;
    m_text = formula ? formula : u"";
    m_pos = m_text;
    m_ch = 0;
    try {
        ParseExpression();
        Emit(OP_END, 0, 0);
        // The expression stopped before the end of the text, as at the ")" of "X)".
        if (m_ch != 0) RaiseError(8);
    } catch (const CompileError& e) {
        m_error = e.code;
        // m_pos lies beyond the current character: "X)" reports position 2.
        m_errorPos = static_cast<int>(m_pos - m_text);
        return false;
    }
    m_compiled = true;
    return true;
}

// Works in m_stack, m_pc, m_top and m_x, so one object cannot run two evaluations at the same
// time.
double CForComp::Evaluate(double x)
{
    if (!m_compiled) throw CInvalidArgException(u"No formula has been compiled.");
    const BYTE* prog = m_program.data();
    double* st = m_stack;
    int top = -1;
    int pc = 0;
    // An empty program pushes nothing, and OP_END then returns this 0.
    st[0] = 0;
    m_x = x;
    for (;; ++pc) {
        BYTE op = prog[pc];
        // Alias of the top value, so one-argument functions work in place; before the first push
        // it refers to slot 0.
        double& a = st[top < 0 ? 0 : top];
        switch (op) {
        case OP_X: st[++top] = x; break;
        case OP_PI: st[++top] = kPi; break;
        case OP_CONST:
            std::memcpy(&st[++top], prog + pc + 1, sizeof(double));
            // Skips the inline double; the loop's ++pc then moves past the last byte.
            pc += 8;
            break;
        case OP_ADD: st[top - 1] += st[top]; --top; break;
        case OP_SUB: st[top - 1] -= st[top]; --top; break;
        case OP_MUL: st[top - 1] *= st[top]; --top; break;
        case OP_DIV: st[top - 1] /= st[top]; --top; break;
        case OP_SIN: a = std::sin(a); break;
        case OP_COS: a = std::cos(a); break;
        case OP_TAN: a = std::tan(a); break;
        case OP_ASIN: a = std::asin(a); break;
        case OP_ACOS: a = std::acos(a); break;
        case OP_ATAN: a = std::atan(a); break;
        case OP_SINH: a = std::sinh(a); break;
        case OP_COSH: a = std::cosh(a); break;
        case OP_TANH: a = std::tanh(a); break;
        case OP_EXP: a = std::exp(a); break;
        case OP_LN: a = std::log(a); break;
        case OP_LOG: a = std::log10(a); break;
        case OP_SQR: a = a * a; break;
        case OP_SQRT: a = std::sqrt(a); break;
        case OP_ABS: a = std::fabs(a); break;
        // Odd square wave: 1 in the first half turn and -1 in the second, so 4 gives -1 and -4
        // gives 1.
        case OP_SQU: a = (phase(std::fabs(a)) < kPi ? 1.0 : -1.0) * sign(a); break;
        case OP_SAW: {
            double p = phase(std::fabs(a));
            // Rises from 0 to 1 in the first half turn, then from -1 to 0: pi/2 gives 0.5 and 3
            // pi/2 gives -0.5.
            a = (p < kPi ? p / kPi : (p - kPi) / kPi - 1) * sign(a);
            break;
        }
        case OP_TRI: {
            double p = phase(std::fabs(a));
            const double k = 2 / kPi;
            // Three straight pieces through 0, 1 at pi/2, 0 at pi, -1 at 3 pi/2 and back towards
            // 0.
            double v = p < kPi / 2 ? p * k : p < 3 * kPi / 2 ? (kPi / 2 - p) * k + 1 : (p - 3 * kPi / 2) * k - 1;
            a = v * sign(a);
            break;
        }
        // A draw of 0 gives -a/2 and one of 32767 gives a/2, so repeated evaluations differ.
        case OP_RND: a = (win32::rand15() / 32767.0 - 0.5) * a; break;
        case OP_RAD: a *= 0.017453292519943295; break;
        case OP_DEG: a *= 57.29577951308232; break;
        case OP_POS: a = a > 0 ? a : 0; break;
        case OP_NEG: a = a < 0 ? a : 0; break;
        // Zero gives 1.
        case OP_SGN: a = a < 0 ? -1 : 1; break;
        case OP_INT: a = std::trunc(a); break;
        case OP_FRC: a = a - std::trunc(a); break;
        // The comparisons test X against their single argument: GE(2) is 1 from X = 2 upwards.
        case OP_GE: a = x >= a ? 1 : 0; break;
        case OP_GT: a = x > a ? 1 : 0; break;
        case OP_LE: a = x <= a ? 1 : 0; break;
        case OP_LT: a = x < a ? 1 : 0; break;
        case OP_PWM: {
            double b = st[top--];
            double& l = st[top];
            double q = std::fabs(l) / kTwoPi;
            double f = q - std::trunc(q);
            // b is the share of the turn that is on, and its sign is the output level: PWM(1;0.25)
            // is 1 because 1/(2 pi) is about 0.159, while PWM(2;0.25) is 0.
            l = f >= std::fabs(b) ? 0 : sign(b);
            break;
        }
        case OP_PHA: {
            double b = st[top--];
            double& l = st[top];
            double p = phase(l);
            // Blanks the first b radians of each half wave: with b = pi/2, phase 1 gives 0 and
            // phase 2 gives sin(2), about 0.909.
            l = (p < b || (p >= kPi && p < kPi + b)) ? 0 : std::sin(p);
            break;
        }
        case OP_PUL: {
            double b = st[top--];
            double& l = st[top];
            // Pulses of width b are centred on pi/2 (1) and 3 pi/2 (-1); the tests against pi keep
            // wide pulses inside their own half turn.
            double p = phase(l), w = b / 2;
            if (p < kPi && p >= kPi / 2 - w && p < kPi / 2 + w) l = 1;
            else if (p >= kPi && p >= 3 * kPi / 2 - w && p < 3 * kPi / 2 + w) l = -1;
            else l = 0;
            break;
        }
        case OP_IN: {
            double b = st[top--];
            double& l = st[top];
            // Both limits belong to the interval: IN(1;3) is 1 at X = 3.
            l = (l <= x && x <= b) ? 1 : 0;
            break;
        }
        case OP_NEGATE: a = -a; break;
        case OP_END: return st[0];
        default:
            // A handler works on m_pc and m_top. The loop still adds 1 to m_pc, so a handler with
            // inline operand bytes advances it only by their number.
            m_pc = pc;
            m_top = top;
            ExecuteUserOpcode();
            pc = m_pc;
            top = m_top;
            break;
        }
    }
}

bool CForComp::EvaluateRange(const char16_t* formula, WORD count, double x0, double x1, double* output)
{
    // On a compile error output is untouched; a floating-point fault is found only after the
    // points have been written.
    if (!Compile(formula)) return false;
    // a division by zero or an invalid operation in any point fails the range; the flags are
    // left clear so that no later, unrelated check reports them
    std::feclearexcept(FE_ALL_EXCEPT);
    bool ok = true;
    try {
        double span = std::fabs(x1 - x0);
        // The end point is left out: 0 to 2 with count 4 gives 0, 0.5, 1 and 1.5. The cast keeps i
        // / count from being an integer division.
        for (int i = 0; i < count; ++i) output[i] = Evaluate(x0 + static_cast<double>(i) / count * span);
    } catch (const CException&) {
        ok = false;
    }
    if (std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) ok = false;
    std::feclearexcept(FE_ALL_EXCEPT);
    return ok;
}

// The message strings must be numbered consecutively, with error code n at base + n.
void CForComp::GetErrorText(CString& text) const { text.LoadString(IDS_FORMULA_ERROR_BASE + m_error); }

void CForComp::ShowError() const
{
    CString text;
    GetErrorText(text);
    win32::Beep();
    CException::Report(text, MB_OK);
}

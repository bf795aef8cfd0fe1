#pragma once
// Compiles a formula of the variable X into a byte program for a stack machine of doubles and
// evaluates it. Subclasses extend the language through the virtual operations.
#include "platform/mfc/cstring.h"
#include "resources/praxium/ids/framework_formula.h"

#include <vector>

class CForComp
{
public:
    enum Opcode : BYTE {
        OP_X = 0, OP_PI = 1, OP_CONST = 2, OP_ADD = 3, OP_SUB = 4, OP_MUL = 5, OP_DIV = 6,
        OP_SIN = 7, OP_COS, OP_TAN, OP_ASIN, OP_ACOS, OP_ATAN, OP_SINH, OP_COSH, OP_TANH, OP_EXP,
        OP_LN, OP_LOG, OP_SQR, OP_SQRT, OP_ABS, OP_SQU, OP_PWM, OP_PHA, OP_PUL, OP_SAW, OP_TRI,
        OP_RND, OP_RAD, OP_DEG, OP_POS, OP_NEG, OP_SGN, OP_INT, OP_FRC, OP_GE, OP_GT, OP_LE, OP_LT,
        OP_IN = 40, OP_NEGATE = 41, OP_END = 42,
    };
    // Kinds of names: 0 unknown, 1 value, 2 one argument, 3 two arguments.
    enum Kind { KIND_UNKNOWN = 0, KIND_VALUE = 1, KIND_UNARY = 2, KIND_BINARY = 3 };
    static constexpr int kProgramSize = 1024;
    static constexpr int kStackSize = 40;
    // Parentheses and function arguments nest at most this deep; deeper is a syntax error.
    static constexpr int kMaxNesting = 256;

    CForComp();
    virtual ~CForComp();
    CForComp(const CForComp&) = delete;
    CForComp& operator=(const CForComp&) = delete;

    // Name completion for the formula dialog's function buttons.
    virtual bool CompleteName(CString& name, int& caretOffset);
    // Called for opcodes above OP_END with the program counter on the opcode.
    virtual void ExecuteUserOpcode();
    // Asked for a name that is not a function; the base knows "X".
    virtual void FindVariable(const CString& name, BYTE& opcode, int& kind);
    // An operand that begins with neither "(", a digit nor a capital letter.
    virtual void ParseOtherFactor();

    bool Compile(const char16_t* formula);
    // Runs the compiled program; without a successfully compiled one it throws
    // CInvalidArgException.
    double Evaluate(double x);
    bool EvaluateRange(const char16_t* formula, WORD count, double x0, double x1, double* output);
    void GetErrorText(CString& text) const;
    void ShowError() const;
    int GetErrorCode() const { return m_error; }
    int GetErrorPosition() const { return m_errorPos; }
    const BYTE* GetProgram() const { return m_program.data(); }
    int GetProgramLength() const { return m_length; }

protected:
    // Scanner: the next character after blanks, or the raw next one. 0 at the end.
    void NextChar();
    void NextRawChar();
    [[noreturn]] void RaiseError(int code);
    // Emits an opcode that takes `pops` values and pushes `pushes` (0 or 1); refuses a program
    // that would take more values than there are or need more than the stack holds.
    void Emit(BYTE opcode, int pops, int pushes);
    void EmitConstant(double value);

    char16_t m_ch = 0;           // the current character
    const char16_t* m_pos = nullptr;  // the character after it
    const char16_t* m_text = nullptr;
    // Evaluation state, for ExecuteUserOpcode.
    int m_pc = 0;
    int m_top = -1;
    double m_stack[kStackSize] = {};
    double m_x = 0;

private:
    struct NestingGuard;
    void ParseExpression();
    void ParseTerm();
    void ParseFactor();

    int m_error = 0;
    int m_errorPos = 0;
    std::vector<BYTE> m_program;
    int m_length = 0;
    int m_capacity = 0;
    int m_depth = 0;  // values on the stack at this point of the program
    int m_nesting = 0;
    bool m_compiled = false;
};

#pragma once
// The evaluator of quiz condition expressions: a one-pass lexer and a recursive-descent parser
// that computes while it parses. Answer n of an expression is record n - 1 of the answer set.
#include "assessment/resultqa.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

// A value of an expression. Its string lives in the evaluator's pool (index str), so values stay
// plain data of 16 bytes, which pass through the parser's levels in two registers.
struct ConditionValue
{
    enum Kind : uint8_t { None, Integer, Real, String, Truth };
    Kind kind = None;
    bool truth = false;
    union {
        int32_t integer = 0;  // Integer
        uint32_t str;         // String
    };
    double real = 0;

    static ConditionValue MakeInt(int32_t v) { ConditionValue r; r.kind = Integer; r.integer = v; return r; }
    static ConditionValue MakeReal(double v) { ConditionValue r; r.kind = Real; r.real = v; return r; }
    static ConditionValue MakeTruth(bool v) { ConditionValue r; r.kind = Truth; r.truth = v; return r; }
    static ConditionValue MakeString(uint32_t index) { ConditionValue r; r.kind = String; r.str = index; return r; }
    double Numeric() const { return kind == Integer ? integer : kind == Real ? real : 0.0; }
};

// Thrown after an invalid expression has been reported; the item evaluation catches it.
struct CConditionAbort
{
    UINT errorId;
};

class CConditionQA
{
public:
    CConditionQA();

    // The text must outlive the evaluation.
    void SetExpression(const char16_t* text);
    void SetExpression(std::u16string_view text);
    // Reports an invalid expression in a message box and throws CConditionAbort; an answer
    // number below 1 throws CInvalidArgException without a message.
    bool Evaluate(const CResultQA& answers);

    int GetCurrent() const { return m_current; }
    int GetFirstTrue() const { return m_firstTrue; }
    int GetFirstFalse() const { return m_firstFalse; }
    // The full message of the last reported error, and where its token began.
    const CString& GetErrorText() const { return m_errorText; }
    size_t GetErrorPosition() const { return m_errorPos; }

    enum Token : uint8_t {
        tkUnknown, tkEnd, tkInt, tkReal, tkString, tkMul, tkPlus, tkMinus, tkOpen, tkClose, tkComma,
        tkPercent, tkAnd, tkOr, tkNot, tkCompare, tkCloseBrace, tkNoOp, tkMath, tkTest, tkCmpStr,
        tkCmpNum, tkCmpText, tkIncomplete, tkNearly, tkOther, tkUnanswered
    };
    enum Op : uint8_t {
        opNone, opMul, opDiv, opAdd, opSub, opAnd, opOr, opNot, opEq, opNe, opLt, opLe, opGt, opGe,
        opAbs, opAcos, opAsin, opAtan, opCos, opCosh, opExp, opLog, opLog10, opSin, opSinh, opSqrt,
        opTan, opTanh, opCheck, opEmpty, opNum, opCmp, opCmpi, opEq2, opEqnc, opSel, opLtA, opLeA,
        opGtA, opGeA, opNeA
    };

    // A text's tokens do not depend on the answers, so a text evaluated once is read again from
    // its recorded tokens (a thread's table of recent texts). Texts whose tokens carry strings,
    // raw text or an answer's value in braces are always read afresh.
    struct CachedToken
    {
        Token token;
        Op op;
        ConditionValue value;
        size_t start, end;
    };
    using TokenList = std::vector<CachedToken>;

    // Drops the recorded tokens of this thread's texts.
    static void ForgetTokens();

private:
    static const TokenList* FindTokens(std::u16string_view text);
    static void KeepTokens(std::u16string_view text, TokenList&& tokens);

    char16_t GetChar();
    void StepBack() { --m_pos; }
    // A recorded token is read in place; the lexer proper stays out of line.
    void Next()
    {
        if (m_replay) {
            // past the end the text keeps giving its last token, the end
            const CachedToken& k = m_replay[m_replayAt < m_replayCount ? m_replayAt++ : m_replayCount - 1];
            m_token = k.token;
            m_op = k.op;
            m_value = k.value;
            m_tokenStart = k.start;
            m_pos = k.end;
            return;
        }
        LexNext();
    }
    [[gnu::noinline]] void LexNext();
    void Lex();
    void ReadNumber(char16_t first);
    void ReadString();
    [[noreturn]] void Fail(UINT id);

    // One level of nesting (an expression inside another, an answer value): past the deepest
    // allowed, the expression is reported as too deep.
    struct Level
    {
        explicit Level(CConditionQA& c);
        ~Level() { --m_c.m_depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        CConditionQA& m_c;
    };
    ConditionValue Expression();
    ConditionValue ExpressionBody();
    ConditionValue Climb(int minLevel, ConditionValue left);
    bool Compare(Op op, const ConditionValue& left, const ConditionValue& right) const;
    void Add(Op op, ConditionValue& left, const ConditionValue& right);
    void Multiply(Op op, ConditionValue& left, const ConditionValue& right);
    ConditionValue Unary();
    ConditionValue Primary();
    ConditionValue AnswerFunction();
    // Reads "(" and the answer number; gives the record.
    const CResultRec& AnswerArgument();
    void Expect(Token token, UINT error);
    void NoteResult(bool result);
    std::u16string ReadRawText();
    bool IsTrue(const ConditionValue& v) const;
    const std::u16string& Str(const ConditionValue& v) const { return m_strings[v.str]; }

    std::u16string_view m_text;
    size_t m_pos = 0;
    size_t m_tokenStart = 0;
    char16_t m_char = u' ';
    bool m_eol = false;

    const CachedToken* m_replay = nullptr;  // the text's recorded tokens, when it has them
    size_t m_replayCount = 0;
    size_t m_replayAt = 0;
    bool m_recording = false;
    TokenList m_record;

    Token m_token = tkUnknown;
    Op m_op = opNone;
    ConditionValue m_value;  // number and string literals
    std::vector<std::u16string> m_strings;  // the strings of this expression's values
    size_t m_stringCount = 0;                // entries of m_strings in use (the rest keep their room)
    uint32_t NewString();

    const CResultQA* m_answers = nullptr;
    int m_n = 0;  // the answer number of the function being read
    int m_current = 0;
    int m_firstTrue = 0;
    int m_firstFalse = 0;
    CString m_errorText;
    size_t m_errorPos = 0;
    int m_depth = 0;  // expressions being read inside one another
};

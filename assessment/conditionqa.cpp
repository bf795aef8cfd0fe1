/*
 * Decides whether a condition such as "CHECK(1) & ~CHECK(2)" holds for a set of answers.
 * SetExpression takes the text and resets the state; Evaluate then reads tokens through Lex and
 * computes while it parses, from Expression through Climb and Unary down to Primary, without
 * building a tree. The tokens of a finished evaluation are kept per thread and replayed when the
 * same text comes again, unless they held something bound to that one evaluation. Errors leave by
 * exception: Fail shows a message and throws CConditionAbort, an answer number below 1 throws
 * CInvalidArgException without a message.
 */
#include "assessment/conditionqa.h"

#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/assessment.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// What Lex does with a character depends on its class. clOther must stay first, with the value 0,
// because characters the table does not list keep it and are refused.
enum Class : uint8_t { clOther, clLetter, clDigit, clOperator, clQuote, clEquals, clLess, clGreater, clOpenBrace, clCloseBrace, clEnd };

struct OpEntry
{
    CConditionQA::Token token;
    CConditionQA::Op op;
};

constexpr std::array<Class, 128> kClasses = [] {
    std::array<Class, 128> t{};
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = clLetter;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = clLetter;
    t['_'] = clLetter;
    for (int c = '0'; c <= '9'; ++c) t[c] = clDigit;
    for (char c : std::string_view("+-*/\\(),%&|~[]^;")) t[static_cast<unsigned char>(c)] = clOperator;
    t['"'] = clQuote;
    t['='] = clEquals;
    t['<'] = clLess;
    t['>'] = clGreater;
    t['{'] = clOpenBrace;
    t['}'] = clCloseBrace;
    t[0] = clEnd;
    return t;
}();

using T = CConditionQA::Token;
using O = CConditionQA::Op;

constexpr std::array<OpEntry, 128> kOperators = [] {
    std::array<OpEntry, 128> t{};
    for (auto& e : t) e = {T::tkNoOp, O::opNone};  // "[", "]", "^", ";" and the backslash's operand
    t['*'] = {T::tkMul, O::opMul};
    t['/'] = {T::tkMul, O::opDiv};
    t['\\'] = {T::tkMul, O::opNone};
    t['+'] = {T::tkPlus, O::opAdd};
    t['-'] = {T::tkMinus, O::opSub};
    t['('] = {T::tkOpen, O::opNone};
    t[')'] = {T::tkClose, O::opNone};
    t[','] = {T::tkComma, O::opNone};
    t['%'] = {T::tkPercent, O::opNone};
    t['&'] = {T::tkAnd, O::opAnd};
    t['|'] = {T::tkOr, O::opOr};
    t['~'] = {T::tkNot, O::opNot};
    return t;
}();

struct Keyword
{
    std::u16string_view word;
    T token;
    O op;
};

// Sorted for bisection.
constexpr Keyword kKeywords[] = {
    {u"ABS", T::tkMath, O::opAbs},        {u"ACOS", T::tkMath, O::opAcos},
    {u"AND", T::tkAnd, O::opAnd},         {u"ASIN", T::tkMath, O::opAsin},
    {u"ATAN", T::tkMath, O::opAtan},      {u"CHECK", T::tkTest, O::opCheck},
    {u"CMP", T::tkCmpStr, O::opCmp},      {u"CMPI", T::tkCmpStr, O::opCmpi},
    {u"COS", T::tkMath, O::opCos},        {u"COSH", T::tkMath, O::opCosh},
    {u"EMPTY", T::tkTest, O::opEmpty},    {u"EQ", T::tkCmpText, O::opEq2},
    {u"EQNC", T::tkCmpText, O::opEqnc},   {u"EXP", T::tkMath, O::opExp},
    {u"GE", T::tkCmpNum, O::opGeA},       {u"GT", T::tkCmpNum, O::opGtA},
    {u"INCOMPLETE", T::tkIncomplete, O::opNone},
    {u"LE", T::tkCmpNum, O::opLeA},       {u"LOG", T::tkMath, O::opLog},
    {u"LOG10", T::tkMath, O::opLog10},    {u"LT", T::tkCmpNum, O::opLtA},
    {u"NE", T::tkCmpNum, O::opNeA},       {u"NEARLY", T::tkNearly, O::opNone},
    {u"NOT", T::tkNot, O::opNot},         {u"NUM", T::tkTest, O::opNum},
    {u"OR", T::tkOr, O::opOr},            {u"OTHER", T::tkOther, O::opNone},
    {u"SEL", T::tkCmpText, O::opSel},     {u"SIN", T::tkMath, O::opSin},
    {u"SINH", T::tkMath, O::opSinh},      {u"SQRT", T::tkMath, O::opSqrt},
    {u"TAN", T::tkMath, O::opTan},        {u"TANH", T::tkMath, O::opTanh},
    {u"UNANSWERED", T::tkUnanswered, O::opNone},
};

// Digits, then letters (upper-cased), then "_": the order of the characters' codes.
constexpr uint64_t PackChar(char16_t c)
{
    // Codes start at 1, so 0 is left for "no character", and the highest, 37, fits in six bits.
    if (c >= u'0' && c <= u'9') return 1 + (c - u'0');
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (c >= u'A' && c <= u'Z') return 11 + (c - u'A');
    return 37;
}

// The six-bit code of each character a word may hold, 0 for the others.
constexpr std::array<uint8_t, 128> kWordCodes = [] {
    std::array<uint8_t, 128> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(PackChar(static_cast<char16_t>(c)));
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<uint8_t>(PackChar(static_cast<char16_t>(c)));
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(PackChar(static_cast<char16_t>(c)));
    t['_'] = static_cast<uint8_t>(PackChar(u'_'));
    return t;
}();

// The first character takes bits 54 to 59, the next 48 to 53, down to bit 0 for the tenth. "OR" is
// 25 and 28, so 25 << 54 | 28 << 48. Unused places stay 0, so the numbers sort as the words do;
// characters past the tenth are ignored.
constexpr uint64_t Pack(std::u16string_view w)
{
    uint64_t key = 0;
    for (size_t i = 0; i < w.size() && i < 10; ++i) key |= PackChar(w[i]) << (54 - 6 * i);
    return key;
}

constexpr std::array<uint64_t, std::size(kKeywords)> kKeys = [] {
    std::array<uint64_t, std::size(kKeywords)> k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = Pack(kKeywords[i].word);
    return k;
}();
static_assert(std::is_sorted(kKeys.begin(), kKeys.end()));

// A perfect hash of the packed keywords into 256 slots: one multiply and one compare find a word
// (a bisection's branches are hard to predict).
constexpr uint64_t kHashStep = 0x9E3779B97F4A7C15ull;
// The product wraps at 64 bits and its top eight bits give the slot, 0 to 255.
constexpr size_t HashSlot(uint64_t key, uint64_t multiplier) { return static_cast<size_t>((key * multiplier) >> 56); }

// Runs while compiling: tries odd multipliers until each keyword has a slot of its own. After a
// change to the keywords the search simply runs again, and 0, for no multiplier found, trips the
// static_assert below.
constexpr uint64_t FindMultiplier()
{
    for (uint64_t m = kHashStep, tries = 0; tries < 100000; m += 2 * kHashStep, ++tries) {
        bool used[256] = {};
        bool ok = true;
        for (uint64_t k : kKeys) {
            const size_t slot = HashSlot(k, m | 1);
            if (used[slot]) {
                ok = false;
                break;
            }
            used[slot] = true;
        }
        if (ok) return m | 1;
    }
    return 0;
}

constexpr uint64_t kMultiplier = FindMultiplier();
static_assert(kMultiplier != 0);

struct HashEntry
{
    uint64_t key = 0;  // 0: no keyword (no word packs to 0)
    uint8_t index = 0;
};

constexpr std::array<HashEntry, 256> kHashed = [] {
    std::array<HashEntry, 256> t{};
    // No entry overwrites another, as kMultiplier was chosen without collisions. index finds the
    // word in kKeywords, so its one byte limits that table to 256 words.
    for (size_t i = 0; i < kKeys.size(); ++i) t[HashSlot(kKeys[i], kMultiplier)] = {kKeys[i], static_cast<uint8_t>(i)};
    return t;
}();

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Folds A to Z only; accented letters must match in their case as well.
bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Wrapping arithmetic: 32-bit results as the two's complement machine gives them.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

bool IsBlank(char16_t c) { return c == u' '; }

// An answer number computed in real: "0 / 0" gives no number at all, which abandons the expression
// as a number below 1 does (as the machine's conversion gives the smallest integer for it).
int RealAnswerNumber(double v)
{
    if (std::isnan(v)) return -1;
    // Clamps before the cast, because converting a double outside the range of int is undefined.
    // 2.9 becomes 2, 0.5 becomes 0, -7 becomes -1, and 1e12 becomes 1e9.
    return static_cast<int>(std::clamp(std::trunc(v), -1.0, 1e9));
}

}  // namespace

bool CConditionQA::IsTrue(const ConditionValue& v) const
{
    switch (v.kind) {
    case ConditionValue::Truth: return v.truth;
    // Looks at the low byte alone: 256 counts as false, 257 and -1 as true.
    case ConditionValue::Integer: return (v.integer & 0xFF) != 0;
    case ConditionValue::Real: return v.real != 0;
    case ConditionValue::String: return !Str(v).empty();
    default: return false;
    }
}

uint32_t CConditionQA::NewString()
{
    // Reuses the strings of earlier evaluations and adds one when they run out. Values hold the
    // index, not the address, so they stay valid when the pool grows.
    if (m_stringCount == m_strings.size()) m_strings.emplace_back();
    m_strings[m_stringCount].clear();
    return static_cast<uint32_t>(m_stringCount++);
}

CConditionQA::CConditionQA() = default;

void CConditionQA::SetExpression(const char16_t* text)
{
    SetExpression(text ? std::u16string_view(text) : std::u16string_view());
}

// Evaluate does not rewind the text, the findings such as m_firstTrue or the string pool itself,
// so SetExpression has to come before each call of it.
void CConditionQA::SetExpression(std::u16string_view text)
{
    m_text = text;
    m_pos = 0;
    m_tokenStart = 0;
    m_char = u' ';
    m_eol = false;
    m_token = tkUnknown;
    m_op = opNone;
    m_current = m_firstTrue = m_firstFalse = 0;
    m_stringCount = 0;
    m_replay = nullptr;
    m_recording = false;
    m_depth = 0;
}

namespace {

struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};

struct TokenTable
{
    std::unordered_map<std::u16string, CConditionQA::TokenList, TextHash, std::equal_to<>> texts;
    // the last text found: the same condition is usually evaluated again and again
    const std::u16string* lastText = nullptr;
    // Both pointers lead into entries of texts. Entries do not move when the map grows, so the
    // pointers hold until the map is cleared, and ForgetTokens drops all three together.
    const CConditionQA::TokenList* lastTokens = nullptr;
};

// Each thread has its own table, so no lock is needed, and ForgetTokens empties just the table of
// the thread that calls it.
TokenTable& Tokens()
{
    thread_local TokenTable table;
    return table;
}

// a page's conditions, many times over; past this the table starts again
constexpr size_t kMaxTexts = 1024;

}  // namespace

// Returns null for a text not yet kept. The list found belongs to the table and lasts until the
// table is cleared, so a replay must not outlive a ForgetTokens on its thread.
const CConditionQA::TokenList* CConditionQA::FindTokens(std::u16string_view text)
{
    TokenTable& t = Tokens();
    // compared as bytes: the traits' compare of char16_t goes a character at a time
    if (t.lastText && t.lastText->size() == text.size() &&
        std::memcmp(t.lastText->data(), text.data(), text.size() * sizeof(char16_t)) == 0)
        return t.lastTokens;
    auto it = t.texts.find(text);
    if (it == t.texts.end()) return nullptr;
    t.lastText = &it->first;
    t.lastTokens = &it->second;
    return t.lastTokens;
}

void CConditionQA::ForgetTokens()
{
    TokenTable& t = Tokens();
    t.texts.clear();
    t.lastText = nullptr;
    t.lastTokens = nullptr;
}

// Only called once an evaluation has ended, so no evaluation reads an entry that goes.
void CConditionQA::KeepTokens(std::u16string_view text, TokenList&& tokens)
{
    TokenTable& t = Tokens();
    // A full table is emptied as a whole; the 1025th text starts a new one.
    if (t.texts.size() >= kMaxTexts) ForgetTokens();
    auto [it, added] = t.texts.emplace(std::u16string(text), std::move(tokens));
    t.lastText = &it->first;
    t.lastTokens = &it->second;
}

char16_t CConditionQA::GetChar()
{
    // A NUL ends the text as its real end does. m_pos stays where it is, so further calls return 0
    // again.
    if (m_pos >= m_text.size() || m_text[m_pos] == 0) {
        m_eol = true;
        m_token = tkEnd;
        return m_char = 0;
    }
    char16_t c = m_text[m_pos++];
    if (c < 32) {
        // Control characters read as blanks; a line feed is remembered in m_eol as well, which is
        // how ReadString notices that a string runs over a line.
        if (c == u'\n') m_eol = true;
        c = u' ';
    }
    return m_char = c;
}

namespace {

// A message box quotes no more of a long expression than a reader can take in.
constexpr size_t kQuoteBefore = 60;
constexpr size_t kQuoteAfter = 60;

std::u16string QuoteAround(std::u16string_view text, size_t pos)
{
    // Up to 120 characters are quoted whole. For 500 characters and an error at 200 the quote
    // holds 140 to 259, with an ellipsis on both sides.
    if (text.size() <= kQuoteBefore + kQuoteAfter) return std::u16string(text);
    const size_t from = pos > kQuoteBefore ? pos - kQuoteBefore : 0;
    const size_t to = std::min(text.size(), pos + kQuoteAfter);
    std::u16string quoted;
    if (from > 0) quoted += u"\u2026";
    quoted += text.substr(from, to - from);
    if (to < text.size()) quoted += u"\u2026";
    return quoted;
}

std::u16string QuoteFrom(std::u16string_view text, size_t pos)
{
    const std::u16string_view rest = text.substr(pos);
    if (rest.size() <= kQuoteAfter) return std::u16string(rest);
    return std::u16string(rest.substr(0, kQuoteAfter)) + u"\u2026";
}

}  // namespace

// Does not return: once the message box is closed, it throws. Callers rely on this and use the
// checked value, such as a record number, straight after the test.
void CConditionQA::Fail(UINT id)
{
    CString reason, frame;
    reason.LoadString(id);
    frame.LoadString(IDS_QA_INVALID_EXPRESSION);
    frame.Replace(u"%1", reason.GetString());
    m_errorPos = std::min(m_tokenStart, m_text.size());
    m_errorText = frame + u"\n\nExpression is: " + CString(QuoteAround(m_text, m_errorPos)) + u"\nError at: " +
                  CString(QuoteFrom(m_text, m_errorPos));
    AfxMessageBox(m_errorText.GetString(), MB_OK);
    throw CConditionAbort{id};
}

// Far deeper than any condition a course holds, and shallow enough for any thread's stack.
constexpr int kMaxDepth = 256;

CConditionQA::Level::Level(CConditionQA& c) : m_c(c)
{
    // Tested before the count goes up: a constructor that throws gets no destructor call, so a
    // count raised first would not come down again.
    if (c.m_depth >= kMaxDepth) c.Fail(IDS_QA_TOO_DEEP);
    ++c.m_depth;
}

void CConditionQA::LexNext()
{
    Lex();
    // m_recording is tested after Lex because Lex itself turns it off for strings and answer
    // values. From then on the list has a gap, and Evaluate does not keep it.
    if (m_recording) m_record.push_back({m_token, m_op, m_value, m_tokenStart, m_pos});
}

void CConditionQA::Lex()
{
    // the common case inline, on locals: printable characters need none of GetChar's care
    const char16_t* const text = m_text.data();
    const size_t size = m_text.size();
    size_t pos = m_pos;
    m_tokenStart = pos;
    while (pos < size && text[pos] == u' ') ++pos;
    char16_t c;
    if (pos < size && text[pos] > 32) {
        c = m_char = text[pos];
        m_pos = pos + 1;
    } else {
        m_pos = pos;
        do c = GetChar();
        while (IsBlank(c));
    }
    const Class cls = c < 128 ? kClasses[c] : clOther;
    // operators, the usual token between two words, without the jump through the switch
    if (cls == clOperator) {
        m_token = kOperators[c].token;
        m_op = kOperators[c].op;
        return;
    }
    switch (cls) {
    case clLetter: {
        // words are packed six bits a character into one number, found by its hash; no keyword is
        // longer than ten characters
        uint64_t key = uint64_t(kWordCodes[c]) << 54;
        const char16_t* p = m_text.data() + m_pos;
        const char16_t* const end = m_text.data() + m_text.size();
        const char16_t* const first = p;
        for (; p < end && *p < 128 && kWordCodes[*p]; ++p) {
            const size_t at = static_cast<size_t>(p - first) + 1;
            if (at < 10) key |= uint64_t(kWordCodes[*p]) << (54 - 6 * at);
        }
        const size_t len = static_cast<size_t>(p - first) + 1;
        m_pos += len - 1;
        const HashEntry& hit = kHashed[HashSlot(key, kMultiplier)];
        // Both tests are needed. Another word can fall into the same slot with a different key,
        // and "UNANSWEREDX" has the key of "UNANSWERED", as the eleventh character is not packed.
        if (len <= 10 && hit.key == key) {
            const Keyword& k = kKeywords[hit.index];
            m_token = k.token;
            m_op = k.op;
        } else {
            m_token = tkUnknown;
            m_op = opNone;
        }
        return;
    }
    case clDigit: ReadNumber(c); return;
    case clOperator:
        m_token = kOperators[c].token;
        m_op = kOperators[c].op;
        return;
    case clQuote: ReadString(); return;
    case clEquals: m_token = tkCompare; m_op = opEq; return;
    case clLess: {
        const char16_t d = GetChar();
        m_token = tkCompare;
        if (d == u'=') m_op = opLe;
        else if (d == u'>') m_op = opNe;
        else {
            m_op = opLt;
            // At the end of the text GetChar has not moved m_pos, so there is nothing to step back
            // over.
            if (d) StepBack();
        }
        return;
    }
    case clGreater: {
        const char16_t d = GetChar();
        m_token = tkCompare;
        if (d == u'=') m_op = opGe;
        else {
            m_op = opGt;
            if (d) StepBack();
        }
        return;
    }
    case clOpenBrace: {
        const Level level(*this);  // an answer value nests as a parenthesis does
        m_recording = false;  // the token's value is an answer's
        Next();
        // The number in braces is an expression of its own: "{1 + 1}" stands for the number in
        // answer 2. A value that is neither Integer nor Real gives 0 and is abandoned as a number
        // below 1.
        const ConditionValue v = Expression();
        const int n = v.kind == ConditionValue::Integer ? v.integer
                      : v.kind == ConditionValue::Real   ? RealAnswerNumber(v.real)
                                                         : 0;
        m_current = n;
        if (n < 1) throw CInvalidArgException();
        if (n > m_answers->GetRecordCount()) Fail(IDS_QA_MISSING_FIELD);
        const double number = m_answers->GetRecord(n - 1)->GetNumber();
        // The closing brace is checked but not stepped over: the real number takes its place as
        // the current token, and the parser's next step reads on behind it.
        if (m_token != tkCloseBrace) Fail(IDS_QA_CLOSE_EXPECTED);
        m_token = tkReal;
        m_value = ConditionValue::MakeReal(number);
        return;
    }
    case clCloseBrace: m_token = tkCloseBrace; return;
    case clEnd: m_token = tkEnd; return;
    default: Fail(IDS_QA_SYMBOL_EXPECTED);
    }
}

void CConditionQA::ReadNumber(char16_t first)
{
    const size_t start = m_pos - 1;
    {
        // plain digits, the usual case: read as they are scanned, the range checked as they come
        const char16_t* const text = m_text.data();
        const size_t size = m_text.size();
        size_t pos = m_pos;
        int64_t v = first - u'0';
        bool range = false;
        for (; pos < size && text[pos] >= u'0' && text[pos] <= u'9'; ++pos) {
            // Past the range v stops growing, so it cannot overflow, but the digits are still
            // scanned, for a point may follow: "3000000000" fails while "3000000000.5" is read as
            // a real.
            if (range) continue;
            v = v * 10 + (text[pos] - u'0');
            range = v > INT32_MAX;
        }
        const char16_t next = pos < size ? text[pos] : char16_t(0);
        m_pos = pos;
        if (next != u'.' && next != u'E' && next != u'e') {
            if (range) Fail(IDS_QA_NUMBER_RANGE);
            m_token = tkInt;
            m_value = ConditionValue::MakeInt(static_cast<int32_t>(v));
            return;
        }
    }
    auto peek = [this] { return m_pos < m_text.size() ? m_text[m_pos] : char16_t(0); };
    auto digits = [&] {
        while (peek() >= u'0' && peek() <= u'9') ++m_pos;
    };
    // a point or an exponent follows: a real
    if (peek() == u'.') {
        ++m_pos;
        digits();
    }
    if (peek() == u'E' || peek() == u'e') {
        ++m_pos;
        if (peek() == u'+' || peek() == u'-') ++m_pos;
        // An exponent needs at least one digit, so "2E+" fails, while "2." passes without digits
        // after the point.
        if (!(peek() >= u'0' && peek() <= u'9')) Fail(IDS_QA_WRONG_NUMBER_CHAR);
        digits();
    }
    const size_t len = m_pos - start;
    // ASCII only; converted without regard to the locale, so "2.5" reads the same wherever the
    // program runs
    char buf[64];
    if (len >= sizeof buf) Fail(IDS_QA_NUMBER_RANGE);
    for (size_t i = 0; i < len; ++i) buf[i] = static_cast<char>(m_text[start + i]);
    double d = 0;
    const auto r = std::from_chars(buf, buf + len, d);
    if (r.ec != std::errc()) Fail(IDS_QA_NUMBER_RANGE);
    m_token = tkReal;
    m_value = ConditionValue::MakeReal(d);
}

void CConditionQA::ReadString()
{
    m_recording = false;  // the value lives in this evaluation's string pool
    const uint32_t index = NewString();
    m_value = ConditionValue::MakeString(index);
    m_eol = false;
    for (;;) {
        const char16_t c = GetChar();
        if (c == 0 || m_eol) Fail(IDS_QA_UNTERMINATED_STRING);
        if (c == u'"') {
            // A doubled quote stands for one quote inside the string: "a""b" holds a, a quote and
            // b.
            if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
                ++m_pos;
                m_strings[index].push_back(u'"');
                continue;
            }
            break;
        }
        m_strings[index].push_back(c);
    }
    m_token = tkString;
}

bool CConditionQA::Evaluate(const CResultQA& answers)
{
    // Set before the first token is read, since "{...}" fetches an answer while lexing.
    m_answers = &answers;
    m_replay = nullptr;
    if (const TokenList* tokens = FindTokens(m_text)) {
        m_replay = tokens->data();
        m_replayCount = tokens->size();
        m_replayAt = 0;
    } else {
        m_recording = true;
        m_record.clear();
    }
    Next();
    const ConditionValue v = Expression();
    // The whole text must be used up: "CHECK(1) CHECK(2)" stops after the first call and fails
    // here.
    if (m_token != tkEnd) Fail(IDS_QA_SYNTAX_ERROR);
    // An expression with an error has left by exception before this point, so a text that fails is
    // not added to the table.
    if (m_recording) {
        m_recording = false;
        KeepTokens(m_text, std::move(m_record));
        m_record = {};
    }
    return IsTrue(v);
}

void CConditionQA::Expect(Token token, UINT error)
{
    if (m_token != token) Fail(error);
    Next();
}

namespace {

// How tightly a binary operator binds: "|", "&", the comparisons, "+" "-", "*" "/"; 0 for none.
constexpr std::array<uint8_t, CConditionQA::tkUnanswered + 1> kLevels = [] {
    std::array<uint8_t, CConditionQA::tkUnanswered + 1> t{};
    t[CConditionQA::tkOr] = 1;
    t[CConditionQA::tkAnd] = 2;
    t[CConditionQA::tkCompare] = 3;
    t[CConditionQA::tkPlus] = t[CConditionQA::tkMinus] = 4;
    t[CConditionQA::tkMul] = 5;
    return t;
}();

// Indexes with the token itself, so tkUnanswered has to remain the highest token; one added after
// it would read past the table.
int LevelOf(CConditionQA::Token t) { return kLevels[t]; }

}  // namespace

ConditionValue CConditionQA::Expression()
{
    // Parentheses, function arguments and braces come through here at each nesting, so the depth
    // limit bounds the recursion. A long chain such as 1 + 1 + 1 does not add to it.
    const Level level(*this);
    return ExpressionBody();
}

ConditionValue CConditionQA::ExpressionBody()
{
    // a plain number (an answer number, a tolerance) needs no descent through the unary levels
    if (m_token == tkInt) {
        const ConditionValue v = m_value;
        Next();
        return Climb(1, v);
    }
    return Climb(1, Unary());
}

// The binary levels in one loop (precedence climbing): every operator is left-associative, so
// this reads and computes exactly as one function per level would, with far fewer calls for
// the plain operands that make up most conditions.
ConditionValue CConditionQA::Climb(int minLevel, ConditionValue left)
{
    // In "8 - 3 - 2 * 2" the first "-" has level 4 and its right side may take level 5 and up, so
    // it gets 3 and left becomes 5. The second "-" gets 2 * 2 through the nested call, and the
    // result is 1.
    for (int level; (level = LevelOf(m_token)) >= minLevel;) {
        const Op op = m_op;
        Next();
        const ConditionValue right = Climb(level + 1, Unary());
        switch (level) {
        // Both sides are computed already: reading the right side is what evaluates it. An error
        // there therefore counts even when the left side decides the result.
        case 1: left = ConditionValue::MakeTruth(IsTrue(left) || IsTrue(right)); break;
        case 2: left = ConditionValue::MakeTruth(IsTrue(left) && IsTrue(right)); break;
        case 3: left = ConditionValue::MakeTruth(Compare(op, left, right)); break;
        case 4: Add(op, left, right); break;
        default: Multiply(op, left, right); break;
        }
    }
    return left;
}

bool CConditionQA::Compare(Op op, const ConditionValue& left, const ConditionValue& right) const
{
    using K = ConditionValue;
    // Kinds that do not match give false for each operator, so even 1 <> "1" is false. Strings and
    // truth values know equality and inequality alone.
    const bool numbers = (left.kind == K::Integer || left.kind == K::Real) && (right.kind == K::Integer || right.kind == K::Real);
    if (numbers) {
        const double a = left.Numeric(), b = right.Numeric();
        switch (op) {
        case opEq: return a == b;
        case opNe: return a != b;
        case opLt: return a < b;
        case opLe: return a <= b;
        case opGt: return a > b;
        case opGe: return a >= b;
        default: return false;
        }
    }
    if (left.kind == K::String && right.kind == K::String)
        return op == opEq ? Str(left) == Str(right) : op == opNe ? Str(left) != Str(right) : false;
    if (left.kind == K::Truth && right.kind == K::Truth)
        return op == opEq ? left.truth == right.truth : op == opNe ? left.truth != right.truth : false;
    return false;
}

void CConditionQA::Add(Op op, ConditionValue& left, const ConditionValue& right)
{
    using K = ConditionValue;
    // Two integers stay an integer and wrap: 2147483647 + 1 is -2147483648. With one real the sum
    // is real. Kinds that fit no branch leave left unchanged, without an error.
    if (left.kind == K::Integer && right.kind == K::Integer)
        left.integer = Wrap(op == opAdd ? int64_t(left.integer) + right.integer : int64_t(left.integer) - right.integer);
    else if ((left.kind == K::Integer || left.kind == K::Real) && (right.kind == K::Integer || right.kind == K::Real))
        left = ConditionValue::MakeReal(op == opAdd ? left.Numeric() + right.Numeric() : left.Numeric() - right.Numeric());
    else if (op == opAdd && left.kind == K::String && right.kind == K::String) {
        const uint32_t joined = NewString();
        m_strings[joined] = Str(left) + Str(right);
        left.str = joined;
    }
}

void CConditionQA::Multiply(Op op, ConditionValue& left, const ConditionValue& right)
{
    using K = ConditionValue;
    if (op == opNone) return;  // the backslash has no operation
    if (left.kind == K::Integer && right.kind == K::Integer) {
        if (op == opMul) {
            left.integer = Wrap(int64_t(left.integer) * right.integer);
        } else {
            // a quotient the machine cannot form is an invalid expression, not a trap
            if (right.integer == 0) Fail(IDS_QA_DIVISION_BY_ZERO);
            if (left.integer == INT32_MIN && right.integer == -1) Fail(IDS_QA_NUMBER_RANGE);
            // Cuts towards zero: 7 / 2 is 3 and -7 / 2 is -3. With a real on either side 7 / 2.0
            // is 3.5, and there division by zero gives infinity or NaN instead of failing.
            left.integer /= right.integer;
        }
    } else if ((left.kind == K::Integer || left.kind == K::Real) && (right.kind == K::Integer || right.kind == K::Real)) {
        left = ConditionValue::MakeReal(op == opMul ? left.Numeric() * right.Numeric() : left.Numeric() / right.Numeric());
    }
}

ConditionValue CConditionQA::Unary()
{
    const Token t = m_token;
    // Takes one sign; Primary accepts one more "~", so "~~CHECK(1)" parses and "--1" does not. The
    // sign applies before any binary operator: "~CHECK(1) & CHECK(2)" negates the first call
    // alone.
    if (t == tkPlus || t == tkMinus || t == tkNot) Next();
    // a parenthesis or a primary, in place
    ConditionValue v;
    if (m_token == tkOpen) {
        Next();
        v = Expression();
        Expect(tkClose, IDS_QA_CLOSE_EXPECTED);
    } else {
        v = Primary();
    }
    if (t == tkMinus) {
        if (v.kind == ConditionValue::Integer) v.integer = Wrap(-int64_t(v.integer));
        else if (v.kind == ConditionValue::Real) v.real = -v.real;
    } else if (t == tkNot) {
        v = ConditionValue::MakeTruth(!IsTrue(v));
    }
    return v;
}

void CConditionQA::NoteResult(bool result)
{
    // Answer numbers start at 1, so 0 can mean that no call has come out true, or false, yet.
    if (result && m_firstTrue == 0) m_firstTrue = m_n;
    if (!result && m_firstFalse == 0) m_firstFalse = m_n;
}

// Starts on the function's name and ends on the token after the first argument, a comma or ")"
// that the caller has to check. Anything but a number as argument gives 0 and abandons the
// expression.
const CResultRec& CConditionQA::AnswerArgument()
{
    Next();
    Expect(tkOpen, IDS_QA_OPEN_EXPECTED);
    const ConditionValue v = Expression();
    int n = 0;
    if (v.kind == ConditionValue::Integer) n = v.integer;
    else if (v.kind == ConditionValue::Real) n = RealAnswerNumber(v.real);
    m_current = m_n = n;
    if (n < 1) throw CInvalidArgException();
    if (n > m_answers->GetRecordCount()) Fail(IDS_QA_MISSING_FIELD);
    return *m_answers->GetRecord(n - 1);
}

// Takes characters straight from m_pos, so it may be called only while the comma is the current
// token and nothing after it has been lexed. For "EQ(1, f(x) )" it returns "f(x)": the inner pair
// nests and the outer blanks are cut.
std::u16string CConditionQA::ReadRawText()
{
    m_recording = false;  // read past the tokens
    // everything up to the ")" that closes the call; inner parentheses nest
    std::u16string raw;
    int depth = 0;
    for (;;) {
        if (m_pos >= m_text.size() || m_text[m_pos] == 0) {
            m_tokenStart = m_pos;
            Fail(IDS_QA_CLOSE_EXPECTED);
        }
        const char16_t c = m_text[m_pos++];
        if (c == u'(') ++depth;
        else if (c == u')' && depth-- == 0) break;
        raw.push_back(c);
    }
    const auto first = raw.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    const auto last = raw.find_last_not_of(u' ');
    return raw.substr(first, last - first + 1);
}

ConditionValue CConditionQA::AnswerFunction()
{
    const Token kind = m_token;
    const Op op = m_op;
    const CResultRec& rec = AnswerArgument();
    // A later argument may hold a call of its own, as in GT(1, CHECK(2)), and set m_n to 2; n
    // brings this call's number back for NoteResult.
    const int n = m_n;
    bool r = false;
    if (kind == tkTest) {
        r = op == opCheck ? rec.IsChecked() : op == opEmpty ? !rec.m_answered : rec.IsNumber();
        m_n = n;
        Expect(tkClose, IDS_QA_CLOSE_EXPECTED);
    } else if (kind == tkCmpText) {
        // Checked without Expect, which would lex the first word of the raw text and move m_pos
        // past it.
        if (m_token != tkComma) Fail(IDS_QA_COMMA_EXPECTED);
        const std::u16string raw = ReadRawText();
        // EQ compares exactly; EQNC and SEL ignore ASCII case.
        r = op == opEq2 ? rec.m_value.str() == raw : EqualNoCase(rec.m_value.str(), raw);
        Next();
    } else {
        Expect(tkComma, IDS_QA_COMMA_EXPECTED);
        if (kind == tkCmpStr) {
            const ConditionValue arg = Expression();
            if (arg.kind != ConditionValue::String) Fail(IDS_QA_NOT_A_STRING);
            r = op == opCmp ? rec.m_value.str() == Str(arg) : EqualNoCase(rec.m_value.str(), Str(arg));
        } else if (kind == tkCmpNum) {
            const double a = rec.GetNumber(), b = Expression().Numeric();
            switch (op) {
            case opLtA: r = a < b; break;
            case opLeA: r = a <= b; break;
            case opGtA: r = a > b; break;
            case opGeA: r = a >= b; break;
            default: r = a != b; break;  // NaN on either side differs too
            }
        } else {  // NEARLY
            const double target = Expression().Numeric();
            Expect(tkComma, IDS_QA_COMMA_EXPECTED);
            double tolerance = Expression().Numeric();
            if (m_token == tkPercent) {
                // NEARLY(1, 200, 5%) gives 5 * 200 / 100 = 10 and accepts 190 to 210, both
                // included. fabs keeps the range valid for a negative target. An answer that is
                // NaN fails both comparisons below.
                tolerance = std::fabs(tolerance * target / 100.0);
                Next();
            }
            const double a = rec.GetNumber();
            r = a >= target - tolerance && a <= target + tolerance;
        }
        Expect(tkClose, IDS_QA_CLOSE_EXPECTED);
    }
    m_n = n;
    NoteResult(r);
    return ConditionValue::MakeTruth(r);
}

ConditionValue CConditionQA::Primary()
{
    bool negate = false;
    if (m_token == tkNot) {
        negate = true;
        Next();
    }
    ConditionValue v;
    switch (m_token) {
    case tkInt:
    case tkReal:
    case tkString:
        v = m_value;
        Next();
        break;
    case tkMath: {
        const Op op = m_op;
        Next();
        Expect(tkOpen, IDS_QA_OPEN_EXPECTED);
        // Results are real even for an integer argument, angles are in radians, and a value
        // outside the function's domain, such as SQRT(-1), gives NaN instead of an error.
        const double x = Expression().Numeric();
        Expect(tkClose, IDS_QA_CLOSE_EXPECTED);
        double y = 0;
        switch (op) {
        case opAbs: y = std::fabs(x); break;
        case opAcos: y = std::acos(x); break;
        case opAsin: y = std::asin(x); break;
        case opAtan: y = std::atan(x); break;
        case opCos: y = std::cos(x); break;
        case opCosh: y = std::cosh(x); break;
        case opExp: y = std::exp(x); break;
        case opLog: y = std::log(x); break;
        case opLog10: y = std::log10(x); break;
        case opSin: y = std::sin(x); break;
        case opSinh: y = std::sinh(x); break;
        case opSqrt: y = std::sqrt(x); break;
        case opTan: y = std::tan(x); break;
        default: y = std::tanh(x); break;
        }
        v = ConditionValue::MakeReal(y);
        break;
    }
    case tkUnanswered:
        v = ConditionValue::MakeTruth(!m_answers->HasAnswers());
        Next();
        break;
    case tkIncomplete: {
        bool some = false;
        // One record without an answer is enough, so this holds for an item with no answer at all
        // too; without records it is false.
        for (const CResultRec* r : m_answers->m_records) some = some || !r->m_answered;
        v = ConditionValue::MakeTruth(some);
        Next();
        break;
    }
    case tkOther:
        v = ConditionValue::MakeTruth(true);
        Next();
        break;
    case tkTest:
    case tkCmpStr:
    case tkCmpNum:
    case tkCmpText:
    case tkNearly: v = AnswerFunction(); break;
    default: Fail(IDS_QA_SYMBOL_EXPECTED);
    }
    if (negate) v = ConditionValue::MakeTruth(!IsTrue(v));
    return v;
}

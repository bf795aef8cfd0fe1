#pragma once
// Typed access to the values of one source line, with errors naming the line.
#include "tools/vicompile/source.h"

#include <limits>

namespace vic {

class Args
{
public:
    explicit Args(const Line& line) : m_line(line) {}

    const Line& GetLine() const { return m_line; }
    size_t Count() const { return m_line.args.size(); }
    [[noreturn]] void Fail(const std::string& message) const { throw SourceError(m_line.lineNo, m_line.key + ": " + message); }

    void Expect(size_t n) const
    {
        if (Count() != n) Fail("expects " + std::to_string(n) + " value" + (n == 1 ? "" : "s") + ", got " + std::to_string(Count()));
    }
    void ExpectAtLeast(size_t n) const
    {
        if (Count() < n) Fail("expects at least " + std::to_string(n) + " values");
    }

    int64_t Number(size_t i, int64_t lo, int64_t hi) const
    {
        const Token& t = At(i);
        if (t.kind != Token::Number) Fail("value " + std::to_string(i + 1) + " is not a number: '" + t.text + "'");
        if (t.number < lo || t.number > hi) Fail("value " + std::to_string(i + 1) + " out of range: " + t.text);
        return t.number;
    }
    // A decimal or whole number.
    double Real(size_t i) const
    {
        const Token& t = At(i);
        if (t.kind == Token::Real) return t.real;
        if (t.kind == Token::Number) return static_cast<double>(t.number);
        Fail("value " + std::to_string(i + 1) + " is not a number: '" + t.text + "'");
    }
    // Any 32-bit value, signed or not.
    DWORD Dword(size_t i) const { return static_cast<DWORD>(Number(i, std::numeric_limits<int32_t>::min(), 0xFFFFFFFFll)); }
    LONG Long(size_t i) const { return static_cast<LONG>(Dword(i)); }
    WORD Word(size_t i) const { return static_cast<WORD>(Number(i, 0, 0xFFFF)); }
    BYTE Byte(size_t i) const { return static_cast<BYTE>(Number(i, 0, 0xFF)); }
    CString String(size_t i) const
    {
        const Token& t = At(i);
        if (t.kind != Token::String) Fail("value " + std::to_string(i + 1) + " must be a quoted string");
        return CString::FromUtf8(t.text);
    }
    std::string WordAt(size_t i) const
    {
        const Token& t = At(i);
        if (t.kind != Token::Word) Fail("value " + std::to_string(i + 1) + " must be a name");
        return t.text;
    }
    bool IsNumber(size_t i) const { return i < Count() && m_line.args[i].kind == Token::Number; }

private:
    const Token& At(size_t i) const
    {
        if (i >= Count()) Fail("missing value " + std::to_string(i + 1));
        return m_line.args[i];
    }
    const Line& m_line;
};

// "font <face> [key value]...": the face, then any of the LOGFONT fields by name.
void ParseFont(const Args& a, FontRecord& font);
// Six values of an indicator state starting at index first.
IndicatorLook ParseLook(const Args& a, size_t first);
// One property of a display control's record; false when the record has no such property.
bool SetDisplayProperty(CControlRecord& rec, const Args& a);

}  // namespace vic

/*
 * Breaks source text into lines of a key and typed tokens, the input of both the layout and the
 * skin parser. Tokenize handles blanks, comments and quoted strings itself and passes each run of
 * word characters to MakeWord, which decides between word, integer and real. Bad input ends the
 * work with a SourceError that carries the line number.
 */
#include "tools/vicompile/source.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace vic {

namespace {
// Dots and signs are included so that radio.checked, -12 and 1.5e+3 each stay one token. The cast
// is needed because isalnum is undefined for negative char values.
bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '+';
}

// A digit at the start, after an optional sign, commits the token to being a number: 12px is an
// error, while -abc and .5 are plain words.
Token MakeWord(int line, const std::string& w)
{
    Token t;
    t.text = w;
    const char* p = w.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) return t;  // a plain word
    int base = 10;
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    // Hex is ruled out first, since the E in 0x1E is a digit and not an exponent.
    if (!hex && std::string_view(p).find_first_of(".eE") != std::string_view::npos) {
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        // Leftover characters, as in 12e, and overflow to infinity, as in 1e999, are both refused.
        if (*end || !std::isfinite(v)) throw SourceError(line, "bad number '" + w + "'");
        t.kind = Token::Real;
        t.real = v;
        return t;
    }
    if (hex) {
        base = 16;
        p += 2;
        if (!*p) throw SourceError(line, "bad number '" + w + "'");
    }
    uint64_t v = 0;
    for (; *p; ++p) {
        int d;
        if (std::isdigit(static_cast<unsigned char>(*p))) d = *p - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(*p))) d = std::tolower(*p) - 'a' + 10;
        else throw SourceError(line, "bad number '" + w + "'");
        if (d >= base) throw SourceError(line, "bad number '" + w + "'");
        v = v * base + d;
        // Testing after every digit keeps v small enough that the next multiplication cannot
        // overflow 64 bits. The sign is applied later, so tokens range from -4294967295 to
        // 4294967295.
        if (v > 0xFFFFFFFFull) throw SourceError(line, "number out of range '" + w + "'");
    }
    t.kind = Token::Number;
    t.number = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return t;
}
}  // namespace

std::vector<Line> Tokenize(const std::string& text)
{
    std::vector<Line> lines;
    int lineNo = 0;
    size_t pos = 0;
    // With <=, a last line without a newline is handled like the others; after a final newline
    // there is one more, empty line, which is dropped below.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        // Dropped lines count too, so the numbers in messages match the source.
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();

        Line line;
        line.lineNo = lineNo;
        std::vector<Token> tokens;
        size_t i = 0;
        while (i < raw.size()) {
            char c = raw[i];
            if (c == ' ' || c == '\t') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                Token t;
                t.kind = Token::String;
                ++i;
                bool closed = false;
                while (i < raw.size()) {
                    char d = raw[i];
                    if (d == '"') {
                        closed = true;
                        ++i;
                        break;
                    }
                    // A string that ends in a backslash has to double it, or its closing quote is
                    // taken as a character.
                    if (d == '\\' && i + 1 < raw.size() && (raw[i + 1] == '"' || raw[i + 1] == '\\')) {
                        t.text += raw[i + 1];
                        i += 2;
                        continue;
                    }
                    t.text += d;
                    ++i;
                }
                if (!closed) throw SourceError(lineNo, "string without its closing quote");
                tokens.push_back(std::move(t));
            } else if (IsWordChar(c)) {
                size_t j = i;
                while (j < raw.size() && IsWordChar(raw[j])) ++j;
                tokens.push_back(MakeWord(lineNo, raw.substr(i, j - i)));
                i = j;
            } else {
                throw SourceError(lineNo, std::string("unexpected character '") + c + "'");
            }
        }
        if (tokens.empty()) continue;
        if (tokens[0].kind != Token::Word) throw SourceError(lineNo, "a line starts with a key");
        line.key = tokens[0].text;
        line.args.assign(tokens.begin() + 1, tokens.end());
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace vic

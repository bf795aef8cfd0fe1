#pragma once
// The readable source forms of instrument layouts and skins: lines of a key followed by numbers,
// words and quoted strings; "#" starts a comment. Strings are UTF-8; inside quotes \" is a quote
// and \\ a backslash, every other backslash stays as it is.
#include "instruments/layoutreader.h"
#include "instruments/viskin.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vic {

struct Token
{
    enum Kind { Word, Number, String, Real } kind = Word;
    std::string text;     // the word, the string's characters, or the number as written
    int64_t number = 0;
    double real = 0;      // a decimal number with a point or an exponent
};

struct Line
{
    int lineNo = 0;
    std::string key;
    std::vector<Token> args;
};

class SourceError : public std::runtime_error
{
public:
    SourceError(int line, const std::string& message) : std::runtime_error(message), m_line(line) {}
    int GetLine() const { return m_line; }

private:
    int m_line;
};

// Splits the text into lines with their tokens; empty and comment-only lines are dropped.
std::vector<Line> Tokenize(const std::string& text);

// The source of a layout into its resource data.
void ParseLayout(const std::string& text, LayoutDocument& doc);
// The source of a skin into its values; every field must be given.
void ParseSkin(const std::string& text, CVISkin& skin);

// The resource bytes, checked by reading them back with the program's reader: an error that
// says what the reader would do with them throws std::runtime_error.
std::vector<BYTE> CompileLayout(const std::string& text);
std::vector<BYTE> CompileSkin(const std::string& text);

}  // namespace vic

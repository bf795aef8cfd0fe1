#pragma once
// A small JSON reader for the text pages send: bounded in size and nesting, strings kept as
// UTF-16. Numbers are kept as doubles (integers up to 2^53 exactly).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mshtml::json {

struct Member;

struct Value
{
    enum Kind : uint8_t { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::u16string string;
    std::vector<Value> items;                               // Array
    std::vector<Member> members;  // Object, in text order

    // The first member of that name, or nullptr.
    const Value* Find(std::u16string_view name) const;
    bool IsInteger() const;
};

struct Member
{
    std::u16string name;
    Value value;
};

struct Limits
{
    size_t maxBytes = 16u << 20;
    int maxDepth = 8;
};

// The token reader under Parse and Cursor: p moves on over what was read; the first failure's
// reason stays in error.
struct Scanner
{
    const char* p;
    const char* end;
    std::string error;

    bool fail(const char* why);
    void skipWs();
    bool hex4(unsigned& u);
    bool utf8(std::u16string& s);
    bool string(std::u16string& s);  // at the opening quote; appends
    bool number(double& d);
    bool literal(std::string_view word);
};

// Reads a text value by value, for formats read straight into their own structures (no value
// tree in between), with the same checks and limits as Parse. After the first failure every
// call returns false and error() holds the reason.
class Cursor : private Scanner
{
public:
    explicit Cursor(std::string_view text, const Limits& limits = {});
    // The kind of the next value (Null on failure, with the error set).
    Value::Kind Peek();
    bool BeginArray() { return open('['); }
    bool BeginObject() { return open('{'); }
    // Inside the array or object begun last: true when another item follows (then read it, for
    // an object first its Key), false at its end (which it reads) or on failure.
    bool More();
    bool Key(std::u16string& name);
    bool String(std::u16string& s);
    bool Number(double& d);
    bool Integer(int64_t& v);  // a number that is an integer up to 2^53
    bool Bool(bool& b);
    // Reads a null when one comes next; false, and nothing read, otherwise.
    bool Null();
    bool Skip();  // any one value
    // Only white space is left and every array and object was closed.
    bool AtEnd();
    bool Failed() const { return !error.empty(); }
    const std::string& Error() const { return error; }
    bool Fail(const char* why) { return fail(why); }

private:
    bool open(char c);
    int m_maxDepth;
    std::vector<bool> m_first;  // per open list: no item read yet
    std::vector<char> m_close;  // per open list: the character that ends it
};

// Parses the whole text; false with a reason on malformed, invalid UTF-8, too big or too deep text.
bool Parse(std::string_view text, Value& out, std::string& error, const Limits& limits = {});

// Appends s as a JSON string literal (with quotes) in UTF-8.
void AppendString(std::string& out, std::u16string_view s);

}  // namespace mshtml::json

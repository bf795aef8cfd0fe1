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

// Parses the whole text; false with a reason on malformed, invalid UTF-8, too big or too deep text.
bool Parse(std::string_view text, Value& out, std::string& error, const Limits& limits = {});

// Appends s as a JSON string literal (with quotes) in UTF-8.
void AppendString(std::string& out, std::u16string_view s);

}  // namespace mshtml::json

/*
 * Rewrites selection queries that match names as written into XPath 1.0, and picks out those that
 * are nothing more than a path of child names. The two functions share just the name-character
 * tests and keep no state between calls. They have to agree on names: both leave xml and declared
 * prefixes to namespace matching and take every other name as its literal qualified text. A change
 * to one side's naming rules needs the same change on the other.
 */
#include "platform/msxml/pattern.h"

namespace msxml {

namespace {

// Bytes from 0x80 up count as name bytes, so a multi-byte character is never split. The parameter
// is unsigned because a negative char would fail that comparison.
bool nameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
// "-" continues a name, so a-b is one name while a - b is a subtraction. The colon is left out
// because callers handle prefixes themselves.
bool nameChar(unsigned char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// What came before, for the rules that tell a name test from an operator name and "*" from a
// multiplication.
enum class Prev { None, OpensStep, Operator, Other };

}  // namespace

// A single pass: each branch consumes one token, appends its output and sets prev for the next.
// With nothing declared, a/@id becomes *[name()='a']/@*[name()='id'].
std::string PatternToXPath(const std::string& q, const std::vector<std::pair<std::string, std::string>>& declared)
{
    auto isDeclared = [&](const std::string& prefix) {
        if (prefix == "xml") return true;
        for (const auto& [p, uri] : declared)
            if (p == prefix) return true;
        return false;
    };
    std::string out;
    out.reserve(q.size() + 32);
    Prev prev = Prev::None;
    size_t i = 0;
    const size_t n = q.size();
    auto nameAllowed = [&] { return prev == Prev::None || prev == Prev::OpensStep || prev == Prev::Operator; };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(q[i]);
        // Blanks leave prev untouched, so the token before them still decides how the next one is
        // read.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            out += q[i++];
            continue;
        }
        if (c == '\'' || c == '"') {
            size_t e = q.find(static_cast<char>(c), i + 1);
            if (e == std::string::npos) e = n - 1;  // left for the XPath compiler to refuse
            out.append(q, i, e - i + 1);
            i = e + 1;
            prev = Prev::Other;
            continue;
        }
        if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < n && q[i + 1] >= '0' && q[i + 1] <= '9')) {
            size_t s = i;
            while (i < n && ((q[i] >= '0' && q[i] <= '9') || q[i] == '.')) ++i;
            out.append(q, s, i - s);
            prev = Prev::Other;
            continue;
        }
        if (c == '$') {
            // a variable reference: its name is no name test
            size_t s = i++;
            while (i < n && (nameChar(static_cast<unsigned char>(q[i])) || q[i] == ':')) ++i;
            out.append(q, s, i - s);
            prev = Prev::Other;
            continue;
        }
        if (c == '*') {
            out += '*';
            ++i;
            prev = nameAllowed() ? Prev::Other : Prev::Operator;
            continue;
        }
        if (nameStart(c)) {
            size_t s = i;
            while (i < n && nameChar(static_cast<unsigned char>(q[i]))) ++i;
            std::string name = q.substr(s, i - s);
            bool prefixWildcard = false;
            // A double colon is an axis and stays out of the name. For p:* the name keeps only p,
            // while i moves past the star.
            if (i + 1 < n && q[i] == ':' && q[i + 1] != ':') {
                if (q[i + 1] == '*') {
                    prefixWildcard = true;
                    i += 2;
                } else if (nameStart(static_cast<unsigned char>(q[i + 1]))) {
                    size_t l = i + 1;
                    while (l < n && nameChar(static_cast<unsigned char>(q[l]))) ++l;
                    name = q.substr(s, l - s);
                    i = l;
                }
            }
            // Position decides: "div div div" gives a name test, the operator, then another name
            // test.
            if (!nameAllowed() && (name == "and" || name == "or" || name == "mod" || name == "div")) {
                out += name;
                prev = Prev::Operator;
                continue;
            }
            size_t k = i;
            while (k < n && (q[k] == ' ' || q[k] == '\t' || q[k] == '\n' || q[k] == '\r')) ++k;
            if (!prefixWildcard && k < n && q[k] == '(') {
                out += name;  // a function or node type
                prev = Prev::Other;
                continue;
            }
            if (!prefixWildcard && k + 1 < n && q[k] == ':' && q[k + 1] == ':') {
                out += name;  // an axis
                prev = Prev::Other;
                continue;
            }
            const size_t colon = name.find(':');
            const std::string prefix = prefixWildcard ? name : colon == std::string::npos ? std::string() : name.substr(0, colon);
            // Passed through for matching by namespace, so the evaluator must have the same
            // prefixes bound.
            if (!prefix.empty() && isDeclared(prefix)) {
                out += name;
                if (prefixWildcard) out += ":*";
            } else if (prefixWildcard) {
                out += "*[starts-with(name(),'" + name + ":')]";
            } else {
                // A later predicate still counts correctly: a[1] becomes *[name()='a'][1], which
                // numbers only the a elements.
                out += "*[name()='" + name + "']";
            }
            prev = Prev::Other;
            continue;
        }
        // punctuation and operators
        auto two = [&](const char* t) { return i + 1 < n && q[i] == t[0] && q[i + 1] == t[1]; };
        // Taken as a pair so that a step opens: in child::div, the div must be read as a name, not
        // an operator.
        if (two("::")) {
            out += "::";
            i += 2;
            prev = Prev::OpensStep;
        } else if (two("//") || two("!=") || two("<=") || two(">=")) {
            out.append(q, i, 2);
            i += 2;
            prev = Prev::Operator;
        } else if (two("..")) {
            out += "..";
            i += 2;
            prev = Prev::Other;
        } else {
            out += q[i];
            switch (c) {
            case '@':
            case '(':
            case '[':
            case ',': prev = Prev::OpensStep; break;
            case '/':
            case '|':
            case '+':
            case '-':
            case '=':
            case '<':
            case '>': prev = Prev::Operator; break;
            default: prev = Prev::Other; break;
            }
            ++i;
        }
    }
    return out;
}

// Splits "/a/p:b" into "a" and "p:b" with fromRoot set. Blanks, predicates, axes, wildcards, an
// empty query and a lone "/" give false, and names may then hold a partial result.
bool PatternChildPath(const std::string& q, const std::vector<std::pair<std::string, std::string>>& declared,
                      std::vector<std::string>& names, bool& fromRoot)
{
    names.clear();
    size_t i = 0;
    const size_t n = q.size();
    fromRoot = n > 0 && q[0] == '/';
    if (fromRoot) ++i;
    while (i < n) {
        const size_t s = i;
        if (!nameStart(static_cast<unsigned char>(q[i]))) return false;
        while (i < n && nameChar(static_cast<unsigned char>(q[i]))) ++i;
        if (i < n && q[i] == ':') {
            const std::string prefix = q.substr(s, i - s);
            // PatternToXPath treats xml as declared too, so such names are not compared as text.
            if (prefix == "xml") return false;
            for (const auto& [p, uri] : declared)
                if (p == prefix) return false;  // resolved by namespace: left to XPath
            if (++i >= n || !nameStart(static_cast<unsigned char>(q[i]))) return false;
            while (i < n && nameChar(static_cast<unsigned char>(q[i]))) ++i;
        }
        names.push_back(q.substr(s, i - s));
        if (i == n) break;
        if (q[i] != '/' || i + 1 == n) return false;  // "//", a trailing "/", or anything else
        ++i;
    }
    return !names.empty();
}

}  // namespace msxml

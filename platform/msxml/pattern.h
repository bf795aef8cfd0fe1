#pragma once
// The document's default selection language: XPath 1.0 syntax whose element and attribute name
// tests match qualified names exactly as written in the document, without namespace resolution.
// A prefix that the SelectionNamespaces property declares still resolves by its namespace.
#include <string>
#include <utility>
#include <vector>

namespace msxml {

// The query as XPath 1.0, name tests rewritten into comparisons of name().
std::string PatternToXPath(const std::string& pattern, const std::vector<std::pair<std::string, std::string>>& declared);

}  // namespace msxml

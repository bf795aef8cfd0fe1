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

// A query that is only a path of child steps by qualified name ("title", "metadata/icon",
// "/manifest/organizations"), none with a declared prefix: its names and whether it starts at
// the document. Such a path selects the same nodes without an XPath evaluation. False for
// anything else.
bool PatternChildPath(const std::string& pattern, const std::vector<std::pair<std::string, std::string>>& declared,
                      std::vector<std::string>& names, bool& fromRoot);

}  // namespace msxml

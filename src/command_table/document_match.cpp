#include "command_table/document_match.h"

#include <string>

#include "base/text.h"

namespace varlo::command_table {
namespace {

std::string RouteForm(std::string_view text) {
  std::string out = base::LowerAscii(text);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

void TrimOneSlash(std::string& route) {
  if (!route.empty() && route.front() == '/') route.erase(0, 1);
  if (!route.empty() && route.back() == '/') route.pop_back();
}

}  // namespace

bool HasTrimmedSuffix(std::string_view lower_document,
                      std::string_view suffix) {
  std::string_view t = base::TrimBlanks(lower_document);
  return t.size() >= 4 && t.ends_with(suffix);
}

bool HasSuffix(std::string_view lower_document, std::string_view suffix) {
  return lower_document.size() >= 4 && lower_document.ends_with(suffix);
}

bool SameRoute(std::string_view a, std::string_view b) {
  std::string left = RouteForm(a);
  std::string right = RouteForm(b);
  if (!left.empty() && !right.empty()) {
    TrimOneSlash(left);
    TrimOneSlash(right);
  }
  return left == right;
}

}  // namespace varlo::command_table

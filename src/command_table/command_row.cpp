#include "command_table/command_row.h"

#include "command_table/document_match.h"

namespace varlo::command_table {

bool DocumentTest::Matches(std::string_view lower_document) const {
  for (std::string_view literal : literals) {
    switch (kind) {
      case Kind::kExact:
        if (lower_document == literal) return true;
        break;
      case Kind::kTrimmedSuffix:
        if (HasTrimmedSuffix(lower_document, literal)) return true;
        break;
      case Kind::kSuffix:
        if (HasSuffix(lower_document, literal)) return true;
        break;
      case Kind::kRoute:
        if (SameRoute(lower_document, literal)) return true;
        break;
    }
  }
  return false;
}

DocumentTest Exact(std::initializer_list<std::string_view> literals) {
  return {DocumentTest::Kind::kExact, literals};
}
DocumentTest Route(std::string_view literal) {
  return {DocumentTest::Kind::kRoute, {literal}};
}
DocumentTest TrimmedSuffix(std::string_view suffix) {
  return {DocumentTest::Kind::kTrimmedSuffix, {suffix}};
}
DocumentTest Suffix(std::string_view suffix) {
  return {DocumentTest::Kind::kSuffix, {suffix}};
}

std::string ParameterRule::Describe() const {
  std::vector<int> counts;
  for (int n = 0; n < 64; ++n) {
    if (Holds(static_cast<std::size_t>(n))) counts.push_back(n);
  }
  if (open_ended_) {
    // Open-ended rules accept every count from their first one on.
    if (counts.front() == 0) return "any number";
    return std::to_string(counts.front()) + " or more";
  }
  if (counts.size() == 1) return "exactly " + std::to_string(counts.front());
  std::string text;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) text += i + 1 == counts.size() ? " or " : ", ";
    text += std::to_string(counts[i]);
  }
  return text;
}

CommandRow Row(int number, DocumentTest document, ParameterRule rule,
               WhenRuleFails when_rule_fails, Lane lane, Operation operation,
               std::string_view answers) {
  return CommandRow{number,
                    std::move(document),
                    rule,
                    when_rule_fails,
                    lane,
                    std::move(operation),
                    answers,
                    Secret::kNone,
                    /*shareable=*/false,
                    std::nullopt,
                    std::nullopt,
                    std::nullopt};
}

std::size_t MaskedItem(Secret secret) {
  return secret == Secret::kPasswordInItem2 ? 2 : 0;
}

}  // namespace varlo::command_table

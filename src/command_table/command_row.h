// One row of the command table, as data: which documents it answers, how
// many items it takes and what a wrong count does, the lane it runs in, the
// item the request log masks, its operation with the readers of its
// arguments, and a few words on what it answers.
//
// Immutable and thread-safe once built.
#ifndef VARLO_COMMAND_TABLE_COMMAND_ROW_H_
#define VARLO_COMMAND_TABLE_COMMAND_ROW_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/dispatcher.h"
#include "command/request.h"
#include "command_table/operation.h"

namespace varlo::command_table {

using command::Lane;
using command::Secret;

// Which documents a row answers. Every test works on the lower-cased
// document D.
struct DocumentTest {
  enum class Kind {
    kExact,          // D equals one of the literals
    kTrimmedSuffix,  // D, blanks trimmed, has 4+ characters and the suffix
    kSuffix,         // D, untrimmed, has 4+ characters and the suffix
    kRoute,          // SameRoute(D, literal)
  };
  Kind kind;
  std::vector<std::string_view> literals;

  bool Matches(std::string_view lower_document) const;
};

DocumentTest Exact(std::initializer_list<std::string_view> literals);
DocumentTest Route(std::string_view literal);
// Any document ending in `suffix`, blanks at both ends trimmed first.
DocumentTest TrimmedSuffix(std::string_view suffix);
// Any document ending in `suffix`, untrimmed.
DocumentTest Suffix(std::string_view suffix);

// How many items (parameter pieces) a row accepts.
class ParameterRule {
 public:
  static constexpr ParameterRule Any() { return ParameterRule(~0ULL, true); }
  static constexpr ParameterRule Exactly(int n) {
    return ParameterRule(1ULL << n, false);
  }
  static constexpr ParameterRule OneOf(std::initializer_list<int> counts) {
    std::uint64_t bits = 0;
    for (int n : counts) bits |= 1ULL << n;
    return ParameterRule(bits, false);
  }
  static constexpr ParameterRule MoreThan(int n) {
    return ParameterRule(~0ULL << (n + 1), true);
  }
  constexpr bool Holds(std::size_t count) const {
    return count < 64 ? ((counts_ >> count) & 1) != 0 : open_ended_;
  }
  // "any number", "exactly 2", "2 or 3", "6 or more".
  std::string Describe() const;

 private:
  constexpr ParameterRule(std::uint64_t counts, bool open_ended)
      : counts_(counts), open_ended_(open_ended) {}
  std::uint64_t counts_;  // bit n: exactly n parameters are accepted
  bool open_ended_;       // 64 parameters or more are accepted
};

// What a row whose document matches does when its rule fails.
enum class WhenRuleFails {
  kFallThrough,  // the next rows are tried
  kStatusPage,   // the search stops: the default answer goes out
};

struct CommandRow {
  int number;
  DocumentTest document;
  ParameterRule rule;
  WhenRuleFails when_rule_fails;
  // Where the row runs once its turn comes: kRead only when its operation
  // only reads the database and writes no file.
  Lane lane;
  Operation operation;
  // What the command answers, in a few words (the protocol reference).
  std::string_view answers;
  // The item whose value the request log masks.
  Secret secret = Secret::kNone;
  // Identical requests waiting next to each other may share one run: the
  // row only reads, and its answer depends on nothing but its items.
  bool shareable = false;
  // The answer put in place before the arguments are read, so that an
  // argument that does not convert (or a failure after) answers it.
  std::optional<std::string_view> answer_first;
  // The answer when an argument does not convert: the operation does not
  // run, and the request ends as answered.
  std::optional<std::string_view> answer_when_unreadable;
  // The answer once the operation has run.
  std::optional<std::string_view> answer_after;

  // The optional columns, for the row declarations.
  CommandRow Masking(Secret item) && {
    secret = item;
    return std::move(*this);
  }
  CommandRow Shareable() && {
    shareable = true;
    return std::move(*this);
  }
  CommandRow AnswerFirst(std::string_view text) && {
    answer_first = text;
    return std::move(*this);
  }
  CommandRow AnswerWhenUnreadable(std::string_view text) && {
    answer_when_unreadable = text;
    return std::move(*this);
  }
  CommandRow AnswerAfter(std::string_view text) && {
    answer_after = text;
    return std::move(*this);
  }
};

CommandRow Row(int number, DocumentTest document, ParameterRule rule,
               WhenRuleFails when_rule_fails, Lane lane, Operation operation,
               std::string_view answers);

// The number of the item a secret masks; 0 for none.
std::size_t MaskedItem(Secret secret);

}  // namespace varlo::command_table

#endif  // VARLO_COMMAND_TABLE_COMMAND_ROW_H_

// The command table: one row per document the server answers, in the order
// the rows are tried. A row holds its document test (exact, file suffix or
// route), its parameter rule, what happens when the rule fails, which of the
// request's items hold a secret, and its step: the few lines that read the
// row's arguments by position, in table order, and call the operation.
//
// The first row whose document test and parameter rule hold runs, and no
// later row is tried. A row whose rule fails either lets the next rows try
// (none of which can match, so the default answer goes out) or stops the
// search at once; both leave the default answer.
//
// Operations have the form
//   void Operation(CommandContext& ctx, <arguments in table order>, Answer&);
// (rows 1 and 2 return true when they served the file, rows 66 and 67 their
// integer result and rows 68 to 70 their boolean result). An operation that
// is not built yet is `kNotBuilt<R>`: the row still reads and converts its
// arguments, then the operation fails and the default answer goes out.
// Wiring an operation is replacing `kNotBuilt<...>` in its row.
//
// The table is immutable and thread-safe; a RowCall lives for one request.
#ifndef VARLO_COMMAND_TABLE_COMMAND_TABLE_H_
#define VARLO_COMMAND_TABLE_COMMAND_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "command/answer.h"
#include "command/command_context.h"
#include "command/dispatcher.h"
#include "command/parameter_list.h"
#include "command/request.h"

namespace varlo::command_table {

using command::Answer;
using command::CommandContext;
using command::DateTime;
using command::ParameterError;
using command::ParameterList;
using command::ReadingFormats;
using command::Request;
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

// How many parameters a row accepts.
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

 private:
  constexpr ParameterRule(std::uint64_t counts, bool open_ended)
      : counts_(counts), open_ended_(open_ended) {}
  std::uint64_t counts_;  // bit n: exactly n parameters are accepted
  bool open_ended_;       // 64 parameters or more are accepted
};

enum class WhenRuleFails { kFallThrough, kStatusPage };

// Thrown by an operation that is not built yet.
class OperationNotBuilt : public std::logic_error {
 public:
  OperationNotBuilt() : std::logic_error("operation not built yet") {}
};

template <class R = void>
struct NotBuiltOperation {
  template <class... Args>
  R operator()(CommandContext&, const Args&...) const {
    throw OperationNotBuilt();
  }
};
// Stands for the operation of a row until it is built; R is what the
// operation returns.
template <class R = void>
inline constexpr NotBuiltOperation<R> kNotBuilt{};

// What one row sees of the request while it runs: the arguments read by
// position and the answer. Every reading throws ParameterError when the
// position is missing or its text does not convert.
class RowCall {
 public:
  // REQUIRES: ctx.request is set.
  RowCall(CommandContext& ctx, std::string_view lower_document, Answer& answer)
      : ctx_(ctx),
        request_(*ctx.request),
        lower_document_(lower_document),
        formats_(ctx.formats),
        answer_(answer) {}

  std::size_t Count() const { return request_.parameters.size(); }
  const ParameterList& Parameters() const { return request_.parameters; }
  const std::string& Document() const { return request_.document; }
  std::string_view LowerDocument() const { return lower_document_; }
  Answer& answer() { return answer_; }

  std::string Item(std::size_t k) const { return request_.parameters.Item(k); }
  std::string Value(std::size_t k) const {
    return std::string(request_.parameters.Value(k));
  }
  int Integer(std::size_t k) const { return request_.parameters.Integer(k); }
  int IntegerOfItem(std::size_t k) const {
    return request_.parameters.IntegerOfItem(k);
  }
  // Integer k, or `fallback` when value k is not an integer.
  int IntegerOr(std::size_t k, int fallback) const;
  // Integer k written back in decimal ("007" gives "7").
  std::string IntegerText(std::size_t k) const {
    return std::to_string(Integer(k));
  }
  double Real(std::size_t k) const {
    return request_.parameters.Real(k, formats_);
  }
  DateTime DateTimeAt(std::size_t k) const {
    return request_.parameters.DateTimeAt(k);
  }
  bool Flag(std::size_t k) const { return request_.parameters.Flag(k); }
  bool YesWord(std::size_t k) const { return request_.parameters.YesWord(k); }

  // Calls op(ctx, args..., answer) and returns what it returns. The
  // arguments come as a tuple built with braces, so that they are read and
  // converted in table order.
  template <class Op, class... Args>
  decltype(auto) Run(const Op& op, std::tuple<Args...> args) {
    if (trace_ != nullptr) TraceArguments(args);
    return std::apply(
        [&](auto&... a) -> decltype(auto) { return op(ctx_, a..., answer_); },
        args);
  }

  // Tests only: the arguments of each Run replace the contents of `trace`
  // ("1|7|true", texts quoted) before the operation is called.
  void SetArgumentTrace(std::string* trace) { trace_ = trace; }

 private:
  template <class... Args>
  void TraceArguments(const std::tuple<Args...>& args) {
    trace_->clear();
    std::apply([&](const auto&... a) { (AppendTrace(a), ...); }, args);
  }
  void AppendTrace(int v);
  void AppendTrace(std::size_t v);
  void AppendTrace(bool v);
  void AppendTrace(double v);
  void AppendTrace(const std::string& v);
  void AppendTrace(const DateTime& v);
  void AppendTrace(std::reference_wrapper<const ParameterList> v);
  void AppendTraceText(std::string text);

  CommandContext& ctx_;
  const Request& request_;
  std::string_view lower_document_;
  const ReadingFormats& formats_;
  Answer& answer_;
  std::string* trace_ = nullptr;
};

struct CommandRow {
  int number;
  DocumentTest document;
  ParameterRule rule;
  WhenRuleFails when_rule_fails;
  Secret secret;
  // Reads the arguments, runs the operation and writes what the row itself
  // answers. Returns false when the row declines after all (a file that does
  // not exist) and the next rows are to be tried.
  bool (*step)(RowCall& call);
  // The row only reads, and its answer depends on nothing but its
  // arguments: identical requests waiting together may share one run.
  bool shareable = false;
};

// The 73 rows, in order.
const std::vector<CommandRow>& CommandTable();

// The first row whose document test holds, whatever its parameter rule;
// null when none does. Used to find the secrets to mask in the log.
const CommandRow* FindDocumentRow(const std::vector<CommandRow>& table,
                                  std::string_view lower_document);

// What the search through the table did.
struct DispatchTrace {
  int row_run = 0;     // the last row whose step was called; 0 for none
  int stopped_at = 0;  // the row whose failed rule stopped the search
};

// Goes down the table for the call's document and runs the first row that
// applies. Exceptions of the step (conversion errors, operation failures)
// leave this function; `trace` then still tells which row was running.
void Dispatch(const std::vector<CommandRow>& table, RowCall& call,
              DispatchTrace& trace);

// The key under which requests for the row that would run share one run:
// the row's number and every item as received (names included); "" when no
// row would run or that row is not shareable.
std::string ShareKey(const std::vector<CommandRow>& table,
                     std::string_view lower_document, const Request& request);

// The table as the request frame sees it: the secret of a document, the
// share key of a request and the run of a request, over CommandTable().
command::Dispatcher TableDispatcher();

}  // namespace varlo::command_table

#endif  // VARLO_COMMAND_TABLE_COMMAND_TABLE_H_

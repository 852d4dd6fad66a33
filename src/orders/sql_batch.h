// The rows a pack command queues for the point-of-sale system, as one batch:
// statements with their bound values, written down in a trace file with the
// values as SQL literals, and run in one transaction, so that a pack is
// written whole or not at all.
//
// The batch time is the transaction's: statements write LOCALTIMESTAMP,
// which PostgreSQL keeps for the whole transaction, so every row of a batch
// carries the same moment.
//
// Not thread-safe; built and run inside one request.
#ifndef VARLO_ORDERS_SQL_BATCH_H_
#define VARLO_ORDERS_SQL_BATCH_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/answer.h"
#include "database/pg.h"

namespace varlo::orders {

// The trace file of the last transfer, exclusion or order batch, and the one
// of the last payment batch, both in the current folder.
inline constexpr std::string_view kOrderBatchTraceFile = "pedi_pack.txt";
inline constexpr std::string_view kPaymentBatchTraceFile = "pagamento_pack.txt";

// One bound value of a statement and how the trace shows it.
struct BatchValue {
  enum class Shown {
    kText,    // between apostrophes, inner apostrophes doubled
    kBare,    // as it is: numbers and booleans
    kHidden,  // '***': a secret that must not reach the trace
  };
  db::Param param;  // std::nullopt binds NULL (shown as NULL)
  Shown shown = Shown::kText;

  // A text; NULL when absent.
  static BatchValue Text(std::optional<std::string> text) {
    return {std::move(text), Shown::kText};
  }
  // A number: an integer, or a decimal written with "." ("12.5").
  static BatchValue Number(long long value) {
    return {std::to_string(value), Shown::kBare};
  }
  static BatchValue Number(std::optional<std::string> decimal) {
    return {std::move(decimal), Shown::kBare};
  }
  static BatchValue Flag(bool value) {
    return {value ? "true" : "false", Shown::kBare};
  }
  // A secret, bound as it is; NULL when absent.
  static BatchValue Hidden(std::optional<std::string> text) {
    return {std::move(text), Shown::kHidden};
  }
};

class SqlBatch {
 public:
  // Appends a statement whose values are $1, $2, ... in `values`' order.
  void Add(std::string sql, std::vector<BatchValue> values);

  bool empty() const { return statements_.empty(); }
  std::size_t size() const { return statements_.size(); }

  // The batch as the trace shows it: "BEGIN;", each statement on its own
  // line with every $n replaced by its value as a literal and ";" after it,
  // and "COMMIT;", the lines joined with "\n".
  std::string TraceText() const;

  // Writes TraceText() to `file` (replacing it; lines end in CR LF, string
  // values of pack secrets masked). Throws std::runtime_error naming the
  // file when it cannot be written.
  void WriteTrace(const std::filesystem::path& file) const;

  // Runs the statements in order inside one transaction on `conn` and
  // commits. Throws db::SqlError at the first statement that fails (or when
  // the commit fails), after rolling back: nothing of the batch stays.
  // REQUIRES: no transaction open on `conn`.
  void Run(db::Connection& conn) const;

 private:
  struct Statement {
    std::string sql;
    std::vector<BatchValue> values;
  };
  std::vector<Statement> statements_;
};

// The database's own message of an error: its first line, without the
// severity ("ERROR:  ") and without the context lines that follow.
std::string DatabaseMessage(const db::SqlError& e);

// Runs `batch` on `conn` and answers the result answer:
// {"Result":true,"Message":"<success>"} when it committed, or
// {"Result":false,"Message":"<the database's message>"} (DatabaseMessage)
// when it was rolled back, a failure that is also noted in the program log
// under `what`, in full.
// Throws only what is not a database error.
void RunAndAnswer(db::Connection& conn, const SqlBatch& batch,
                  std::string_view what, std::string_view success,
                  command::Answer& answer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_SQL_BATCH_H_

// The command table: one row per command the server answers, in the order
// the rows are tried (command_row.h says what a row holds).
//
// The first row whose document test and parameter rule hold runs: its
// arguments are read and converted in order, then its operation runs and
// leaves the answer, and no later row is tried. Only the file rows (1 and
// 2) may decline after all (no such file), and the next rows are tried. A
// row whose rule fails either lets the next rows try (none of which can
// match, so the default answer goes out) or stops the search at once; both
// leave the default answer.
//
// The table is immutable and thread-safe.
#ifndef VARLO_COMMAND_TABLE_COMMAND_TABLE_H_
#define VARLO_COMMAND_TABLE_COMMAND_TABLE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "command/answer.h"
#include "command/command_context.h"
#include "command/dispatcher.h"
#include "command/request.h"
#include "command_table/command_row.h"

namespace varlo::command_table {

// The 73 rows, in order.
const std::vector<CommandRow>& CommandTable();

// The first row whose document test holds, whatever its parameter rule;
// null when none does. Used to find the secrets to mask in the log.
const CommandRow* FindDocumentRow(const std::vector<CommandRow>& table,
                                  std::string_view lower_document);

// The row that takes a request of `count` items for the document: the
// first whose document test and rule hold; null when none does, or when a
// failed rule stops the search first. (A file row found here may still
// decline when it runs.)
const CommandRow* RowFor(const std::vector<CommandRow>& table,
                         std::string_view lower_document, std::size_t count);

// What the search through the table did.
struct DispatchTrace {
  int row_run = 0;     // the last row whose operation was called; 0 for none
  int stopped_at = 0;  // the row whose failed rule stopped the search
};

// Goes down the table for the document of `ctx.request` (already
// lower-cased in `lower_document`) and runs the first row that applies.
// Exceptions of the readers and the operation leave this function;
// `trace` then still tells which row was running.
// REQUIRES: ctx.request is set.
void Dispatch(const std::vector<CommandRow>& table,
              std::string_view lower_document, CommandContext& ctx,
              Answer& answer, DispatchTrace& trace);

// The key under which requests for the row that would run share one run:
// the row's number and every item as received (names included); "" when no
// row would run or that row is not shareable.
std::string ShareKey(const std::vector<CommandRow>& table,
                     std::string_view lower_document,
                     const command::Request& request);

// The lane of the row that would run; kWrite when none would.
Lane LaneOf(const std::vector<CommandRow>& table,
            std::string_view lower_document, const command::Request& request);

// The table as the request frame sees it: the secret of a document, the
// share key and lane of a request and the run of a request, over `table`
// (which must outlive the dispatcher).
command::Dispatcher TableDispatcher(
    const std::vector<CommandRow>& table = CommandTable());

}  // namespace varlo::command_table

#endif  // VARLO_COMMAND_TABLE_COMMAND_TABLE_H_

// The one way a command answers a query with a list envelope or a grid
// envelope: the empty list envelope (for a grid, the empty text) goes into
// the answer before the query runs, so a query that fails leaves it there
// for the frame to send.
//
// Not thread-safe: runs on the connection it is given, inside the request
// order.
#ifndef VARLO_COMMAND_LIST_ANSWER_H_
#define VARLO_COMMAND_LIST_ANSWER_H_

#include <string_view>
#include <vector>

#include "database/pg.h"
#include "command/answer.h"

namespace varlo::command {

// Sets `answer` to the empty list envelope named `name`, runs `sql` with
// `params` on `conn` and, on success, replaces the answer with the list
// envelope of its rows (the empty one when there are none). Throws SqlError
// when the query fails; the answer then holds the empty list envelope.
void AnswerList(db::Connection& conn, std::string_view name,
                std::string_view sql, const std::vector<db::Param>& params,
                Answer& answer);

// The same with a statement prepared once per connection.
void AnswerList(db::Connection& conn, std::string_view name,
                const db::Statement& statement,
                const std::vector<db::Param>& params, Answer& answer);

// Sets `answer` to the empty text, runs `statement` with `params` on `conn`
// and, on success, replaces the answer with the grid envelope named `name`
// of its rows (Windows-1252 bytes). Throws SqlError when the query fails;
// the answer then holds the empty text.
void AnswerGrid(db::Connection& conn, std::string_view name,
                const db::Statement& statement,
                const std::vector<db::Param>& params, Answer& answer);

}  // namespace varlo::command

#endif  // VARLO_COMMAND_LIST_ANSWER_H_

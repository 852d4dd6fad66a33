// The one way the catalogue commands answer a query with a list envelope:
// the empty list envelope goes into the answer before the query runs, so a
// query that fails leaves it there for the frame to send.
//
// Not thread-safe: runs on the connection it is given, inside the request
// order.
#ifndef VARLO_CATALOG_LIST_ANSWER_H_
#define VARLO_CATALOG_LIST_ANSWER_H_

#include <string_view>
#include <vector>

#include "database/pg.h"
#include "server/answer.h"

namespace varlo::catalog {

// Sets `answer` to the empty list envelope named `name`, runs `sql` with
// `params` on `conn` and, on success, replaces the answer with the list
// envelope of its rows (the empty one when there are none). Throws SqlError
// when the query fails; the answer then holds the empty list envelope.
void AnswerList(db::Connection& conn, std::string_view name,
                std::string_view sql, const std::vector<db::Param>& params,
                server::Answer& answer);

}  // namespace varlo::catalog

#endif  // VARLO_CATALOG_LIST_ANSWER_H_
